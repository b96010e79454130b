#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GamePlayer;
class INPDevice;

// The engine work behind the input package, shared by its Lua face and its
// native face: the kernel's one input device, which serves every local
// user, and the input event mappings of the current user's HUD. Joypad
// numbers are the low 8 bits of the script's integer; only 0 to 7 name a
// joypad.
class InputOps
{
public:
    // The kernel's input device; null before the kernel made it.
    static INPDevice *GetDevice();

    // The magnitude within -1 to 1: not above -1 (not a number included)
    // gives -1, not below 1 gives 1.
    static float ClampVibrationsMagnitude(float magnitude);
    // Hands the clamped magnitude to the joypad; a joypad that cannot
    // rumble, or a number above 7, changes nothing.
    static void SetJoypadVibrationsMagnitude(INPDevice *device, uint32_t joypad, float magnitude);
    // Neutral (0, false) without a device, while joypads are not handled and
    // for a number above 7.
    static uint8_t GetJoypadType(INPDevice const *device, uint32_t joypad);
    static bool IsJoypadExtensionAttached(INPDevice const *device, uint32_t joypad);
    static float GetJoypadBatteryLevel(INPDevice const *device, uint32_t joypad);

    // Multi-touch is not available here: enabling it answers false,
    // disabling it true.
    static bool EnableMultiTouch(INPDevice *device, bool enable);
    // Switches the virtual mouse; true with a device.
    static bool EnableVirtualMouse(INPDevice *device, bool enable);
    // Bit (button mod 32) of the 8-bit mask, button being the low 8 bits of
    // the integer: buttons 8 to 31 change nothing.
    static void SetVirtualMouseButtonDown(INPDevice *device, uint32_t button, bool down);

    // Hands matching input events of the user's HUD to the AI model of the
    // target: the mapping word is (type << 24) OR the whole filter. Nothing
    // without a user or HUD.
    static void BindEvent(GamePlayer *user, uint32_t eventType, uint32_t filter, uint32_t target,
                          char const *aiModel);
};

} // namespace Tovarin::EngineCore
