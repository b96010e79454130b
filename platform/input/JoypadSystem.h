#pragma once

#include <cstdint>

namespace Tovarin::Platform {

// Joysticks and game controllers over SDL2. Plain joysticks are opened by
// the caller into numbered slots; game controllers (pads with a known
// button layout) are taken by the first free of four controller users as
// they come, and leave it when unplugged. Window thread only.
class JoypadSystem
{
public:
    static constexpr uint32_t kSlotCount = 8;
    static constexpr uint32_t kControllerUserCount = 4;
    // Joystick axes read from -kAxisRange to kAxisRange.
    static constexpr int32_t kAxisRange = 1024;
    static constexpr uint32_t kJoystickButtonCount = 32;
    // A hat's value when no direction is held.
    static constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

    // Starts SDL's joysticks; false when they cannot run.
    static bool StartJoysticks();
    // Starts SDL's game controllers (joysticks included); once started they
    // stay started for the process.
    static bool StartControllers();
    static bool AreControllersStarted();
    // While disabled, controllers read as connected and at rest.
    static void EnableControllers(bool enable);

    // Reads the devices' new states and notices devices coming and going.
    static void Refresh();
    // Attached devices, -1 when joysticks do not run.
    static int32_t GetDeviceCount();
    // Whether the device has a game-controller layout (only asked while
    // controllers are started).
    static bool IsController(int32_t device);

    // Plain joysticks by slot.
    static bool OpenJoystick(int32_t device, uint32_t slot);
    static void CloseJoystick(uint32_t slot);
    static bool IsJoystickOpen(uint32_t slot);
    static bool IsJoystickAttached(uint32_t slot);
    static char const *GetJoystickName(uint32_t slot);
    static uint32_t GetJoystickAxisCount(uint32_t slot);
    static bool HasRumble(uint32_t slot);
    // Both motors at this strength (0 to 0xFFFF) until changed.
    static bool Rumble(uint32_t slot, uint16_t strength);

    struct JoystickState
    {
        // X, Y, Z, X rotation, Y rotation, Z rotation and two sliders, in
        // axis order; missing axes read 0.
        int32_t aAxes[8] = {};
        // The first hat in hundredths of a degree clockwise from up, or
        // kHatCentred.
        uint32_t iHat = kHatCentred;
        uint8_t aButtons[kJoystickButtonCount] = {};
    };
    static bool ReadJoystick(uint32_t slot, JoystickState &state);

    // Controller buttons, one bit each.
    enum ControllerButton : uint16_t
    {
        kButtonUp = 0x0001,
        kButtonDown = 0x0002,
        kButtonLeft = 0x0004,
        kButtonRight = 0x0008,
        kButtonStart = 0x0010,
        kButtonBack = 0x0020,
        kButtonLeftThumb = 0x0040,
        kButtonRightThumb = 0x0080,
        kButtonLeftShoulder = 0x0100,
        kButtonRightShoulder = 0x0200,
        kButtonA = 0x1000,
        kButtonB = 0x2000,
        kButtonX = 0x4000,
        kButtonY = 0x8000,
    };

    struct ControllerState
    {
        uint16_t iButtons = 0;
        // 0 to 255.
        uint8_t iLeftTrigger = 0;
        uint8_t iRightTrigger = 0;
        // -32768 to 32767, y positive up.
        int16_t iLeftX = 0;
        int16_t iLeftY = 0;
        int16_t iRightX = 0;
        int16_t iRightY = 0;
    };
    // False when no controller holds the user.
    static bool ReadController(uint32_t user, ControllerState &state);
};

} // namespace Tovarin::Platform
