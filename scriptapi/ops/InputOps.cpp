/*
 * Carries script input requests to the kernel's input device, and event bindings to a user's HUD
 * tree. The device is passed in by the caller and may be null, as GetDevice can return it; each
 * call then does nothing or gives a neutral result. Joypad, button and event type numbers are cut
 * to 8 bits before use.
 */
#include "scriptapi/ops/InputOps.h"

#include "devices/INPDevice.h"
#include "foundation/String.h"
#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

// The joypad slot a script's number names; kJoypadCount and above name none.
uint32_t InputJoypadSlot(uint32_t joypad) { return uint8_t(joypad); }

constexpr uint32_t kVirtualMouseButtonBits = 32;

} // namespace

INPDevice *InputOps::GetDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetINPDevice() : nullptr;
}

float InputOps::ClampVibrationsMagnitude(float magnitude)
{
    // Negated so that NaN, which fails every comparison, ends here as -1 instead of reaching the
    // device.
    if (!(magnitude > -1.0f))
        return -1.0f;
    if (!(magnitude < 1.0f))
        return 1.0f;
    return magnitude;
}

void InputOps::SetJoypadVibrationsMagnitude(INPDevice *device, uint32_t joypad, float magnitude)
{
    uint32_t const slot = InputJoypadSlot(joypad);
    // The range test sees the cut number: 256 has become slot 0 and passes, 255 is dropped.
    if (device != nullptr && slot < INPDevice::kJoypadCount)
        device->SetForceFeedbackMagnitude(slot, ClampVibrationsMagnitude(magnitude));
}

uint8_t InputOps::GetJoypadType(INPDevice const *device, uint32_t joypad)
{
    // No range test here: the neutral answer for slots 8 to 255 comes from the device.
    return device != nullptr ? device->GetJoypadType(InputJoypadSlot(joypad)) : 0;
}

bool InputOps::IsJoypadExtensionAttached(INPDevice const *device, uint32_t joypad)
{
    return device != nullptr && device->IsJoypadExtensionAttached(InputJoypadSlot(joypad));
}

float InputOps::GetJoypadBatteryLevel(INPDevice const *device, uint32_t joypad)
{
    return device != nullptr ? device->GetJoypadBatteryLevel(InputJoypadSlot(joypad)) : 0.0f;
}

bool InputOps::EnableMultiTouch(INPDevice *device, bool enable)
{
    if (device == nullptr)
        return false;
    if (enable)
        return device->EnableMultiTouchHandling();
    device->DisableMultiTouchHandling();
    return true;
}

bool InputOps::EnableVirtualMouse(INPDevice *device, bool enable)
{
    if (device == nullptr)
        return false;
    if (enable)
        return device->EnableVirtualMouseHandling();
    device->DisableVirtualMouseHandling();
    return true;
}

void InputOps::SetVirtualMouseButtonDown(INPDevice *device, uint32_t button, bool down)
{
    // Button 256 is cut to 0, and 33 wraps to 1, so both act on low buttons.
    if (device != nullptr)
        device->SetVirtualMouseButtonState(uint8_t(uint8_t(button) % kVirtualMouseButtonBits), down);
}

void InputOps::BindEvent(GamePlayer *user, uint32_t eventType, uint32_t filter, uint32_t target,
                         char const *aiModel)
{
    HUDTree *tree = user != nullptr ? user->GetHUDTree() : nullptr;
    // A null model name is handed on as empty text.
    if (tree != nullptr)
        tree->ForwardInputEvent(uint8_t(eventType), filter, target,
                                String(aiModel != nullptr ? aiModel : ""));
}

} // namespace Tovarin::EngineCore
