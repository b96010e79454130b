/*
 * Keeps one record per joypad slot, fills it from joysticks, controllers or a host's External
 * calls, and answers queries from it. EnableJoypadHandling scans the joysticks, which take the
 * first slots, and then fixes iStandardPadCount; controllers are read into the slots after them.
 * UpdateJoypads refreshes the values and sends changed rumble strengths, and ScanDevices repeats
 * the setup when the joysticks differ from the last scan. INPBackend holds the device side of a
 * slot, so a record and its device are cleared together when a pad goes away.
 */
#include "devices/INPBackend.h"
#include "devices/INPDevice.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "platform/input/JoypadSystem.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

using Platform::JoypadSystem;

namespace {

constexpr char const *kRule = "--------------------------------------------";
constexpr float kAxisScale = 1.0f / float(JoypadSystem::kAxisRange);
// Dividing by 32767 puts a reading of -32768 just below -1, so the result still has to go through
// Clamp1.
constexpr float kThumbRange = 32767.0f;
constexpr float kTriggerRange = 255.0f;
// Trigger values up to this one read as released.
constexpr uint8_t kTriggerThreshold = 30;
// Down means strictly more than this. The 0 of a released button is not down, while the weakest
// trigger reading that is kept, 31 / 255 or about 0.12, is.
constexpr float kPressedPressure = 0.000001f;
// Force feedback magnitudes: 1 is this many units; SDL's motors take 0 to
// 0xFFFF.
constexpr int32_t kMagnitudeUnits = 10000;
constexpr uint32_t kMotorMaximum = 0xFFFF;

// One bit per kind of axis, so that the set found by a scan can be compared whole with a known
// layout.
constexpr uint32_t kAxisX = 0x01;
constexpr uint32_t kAxisY = 0x02;
constexpr uint32_t kAxisZ = 0x04;
constexpr uint32_t kAxisRx = 0x08;
constexpr uint32_t kAxisRy = 0x10;
constexpr uint32_t kAxisRz = 0x20;
constexpr uint32_t kAxisSlider = 0x40;
// Two layouts of six-axis pads whose second stick is known.
constexpr uint32_t kMaskTwoSticksRotations = kAxisX | kAxisY | kAxisZ | kAxisRx | kAxisRy;
constexpr uint32_t kMaskTwoSticksZ = kAxisX | kAxisY | kAxisZ | kAxisRz;

// Axes in the joystick's order, with the name and type identifier the
// scan logs.
struct AxisKind
{
    char const *pName;
    uint32_t iType;
    uint32_t iBit;
};

// Indexed by the joystick's axis number. Both sliders share one bit, so the mask tells that there
// is a slider but not whether there are two.
constexpr AxisKind kAxisKinds[] = {
    {"X Axis", 0xA36D02E0, kAxisX},      {"Y Axis", 0xA36D02E1, kAxisY},
    {"Z Axis", 0xA36D02E2, kAxisZ},      {"X Rotation", 0xA36D02F4, kAxisRx},
    {"Y Rotation", 0xA36D02F5, kAxisRy}, {"Z Rotation", 0xA36D02E3, kAxisRz},
    {"Slider", 0xA36D02E4, kAxisSlider}, {"Slider", 0xA36D02E4, kAxisSlider},
};

enum EffectKind : uint8_t
{
    kEffectConstantForce = 0,
};

// Buttons of a pad with the controller layout.
constexpr struct
{
    uint16_t iBit;
    uint32_t iButton;
} kControllerButtons[] = {
    {JoypadSystem::kButtonA, 0},
    {JoypadSystem::kButtonB, 1},
    {JoypadSystem::kButtonY, 2},
    {JoypadSystem::kButtonX, 3},
    {JoypadSystem::kButtonLeftShoulder, 4},
    {JoypadSystem::kButtonRightShoulder, 6},
    {JoypadSystem::kButtonUp, 7},
    {JoypadSystem::kButtonDown, 8},
    {JoypadSystem::kButtonLeft, 9},
    {JoypadSystem::kButtonRight, 10},
    {JoypadSystem::kButtonBack, 11},
    {JoypadSystem::kButtonStart, 12},
    {JoypadSystem::kButtonLeftThumb, 15},
    {JoypadSystem::kButtonRightThumb, 16},
};
// The triggers are not in the table because they carry a pressure instead of a bit. Their indices,
// 13 and 14, fill the gap it leaves between 12 and 15.
constexpr uint32_t kLeftTriggerButton = 13;
constexpr uint32_t kRightTriggerButton = 14;
// A joystick's own buttons take indices 0 to 27 and the hat's directions follow at 28 to 31. With
// a larger count here the hat would overwrite real buttons.
constexpr uint32_t kOwnButtonCount = 28;
constexpr uint32_t kHatUpButton = 28;
constexpr uint32_t kHatDownButton = 29;
constexpr uint32_t kHatLeftButton = 30;
constexpr uint32_t kHatRightButton = 31;

float Clamp1(float value) { return std::clamp(value, -1.0f, 1.0f); }

float AxisValue(int32_t value) { return Clamp1(float(value) * kAxisScale); }

// Both ends are inclusive, which lets one hat angle fall into two neighbouring ranges.
bool InRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

// The attached devices after a fresh look, -1 when joysticks cannot run.
int32_t ListJoypadDevices()
{
    // Joysticks must be running before the refresh and the count. Callers treat -1 as a failure,
    // while 0 is an ordinary answer with nothing plugged in.
    if (!JoypadSystem::StartJoysticks())
        return -1;
    JoypadSystem::Refresh();
    return JoypadSystem::GetDeviceCount();
}

// Pads with the controller layout are read as controllers, never as plain
// joysticks too.
bool IsReadAsController(int32_t device)
{
    // While controllers are not started this is false for every device, so such a pad can still
    // take a joystick slot.
    return JoypadSystem::AreControllersStarted() && JoypadSystem::IsController(device);
}

} // namespace

// ---------------------------------------------------------------------------
// Records

void INPDevice::ResetJoypad(uint32_t slot, bool clearType, bool clearValues)
{
    if (slot >= kJoypadCount)
        return;
    Joypad &pad = aJoypads[slot];
    if (clearType)
        pad.eType = kJoypadTypeNone;
    // With clearValues false the last readings stay in the slot, whatever happened to its type.
    if (!clearValues)
        return;
    pad.iBatteryLevel = 255;
    pad.bExtensionAttached = false;
    for (Vector2 &stick : pad.aSticks)
        stick = Vector2(0.0f, 0.0f);
    // The resting axis and the IR point below equal what GetJoypadAxis and GetJoypadIRPoint answer
    // to a request they refuse, so a reset slot and a refused request read alike.
    for (Vector3 &axis : pad.aAxes)
        axis = Vector3(0.0f, 0.0f, 1.0f);
    for (float &pressure : pad.aButtonPressures)
        pressure = 0.0f;
    for (Vector3 &point : pad.aIRPoints)
        point = Vector3(0.0f, 0.0f, -1.0f);
    pad.vIRPointerPos = Vector2(0.0f, 0.0f);
    pad.bMotionAxesAvailable = false;
    // SetForceFeedbackMagnitude tests this flag and not bJoypadHandled, so an emptied slot would
    // go on accepting magnitudes if it stayed set.
    pad.bForceFeedbackAvailable = false;
    pad.bForceFeedbackMagnitudeChanged = false;
    pad.fForceFeedbackMagnitude = 0.0f;
}

void INPDevice::ResetJoypads(bool clearType, bool clearValues)
{
    for (uint32_t slot = 0; slot < kJoypadCount; ++slot)
        ResetJoypad(slot, clearType, clearValues);
}

INPDevice::JoypadType INPDevice::GetJoypadType(uint32_t slot) const
{
    return bJoypadHandled && slot < kJoypadCount ? aJoypads[slot].eType : kJoypadTypeNone;
}

bool INPDevice::IsJoypadExtensionAttached(uint32_t slot) const
{
    return bJoypadHandled && slot < kJoypadCount && aJoypads[slot].bExtensionAttached;
}

float INPDevice::GetJoypadBatteryLevel(uint32_t slot) const
{
    if (!bJoypadHandled || slot >= kJoypadCount || aJoypads[slot].eType == kJoypadTypeNone)
        return 0.0f;
    // The stored byte maps to 0 to 1: 255 gives 1 and 51 gives 0.2.
    return float(aJoypads[slot].iBatteryLevel) / 255.0f;
}

bool INPDevice::IsJoypadButtonDown(uint32_t slot, uint32_t button) const
{
    return GetJoypadButtonPressure(slot, button) > kPressedPressure;
}

float INPDevice::GetJoypadButtonPressure(uint32_t slot, uint32_t button) const
{
    if (!bJoypadHandled || slot >= kJoypadCount || button >= kJoypadButtonCount)
        return 0.0f;
    return aJoypads[slot].aButtonPressures[button];
}

Vector2 INPDevice::GetJoypadStickAxis(uint32_t slot, uint32_t stick) const
{
    if (!bJoypadHandled || slot >= kJoypadCount || stick >= kJoypadStickCount)
        return Vector2(0.0f, 0.0f);
    return aJoypads[slot].aSticks[stick];
}

Vector3 INPDevice::GetJoypadAxis(uint32_t slot, uint32_t axis) const
{
    if (!bJoypadHandled || slot >= kJoypadCount || axis >= kJoypadAxisCount ||
        !aJoypads[slot].bMotionAxesAvailable)
        return Vector3(0.0f, 0.0f, 1.0f);
    return aJoypads[slot].aAxes[axis];
}

Vector3 INPDevice::GetJoypadIRPoint(uint32_t slot, uint32_t source, uint32_t point) const
{
    // A slot stores a single set of points, so a source other than 0 gets the resting answer.
    if (!bJoypadHandled || slot >= kJoypadCount || source != 0 || point >= kJoypadIRPointCount)
        return Vector3(0.0f, 0.0f, -1.0f);
    return aJoypads[slot].aIRPoints[point];
}

Vector2 INPDevice::GetJoypadIRPointerPos(uint32_t slot, uint32_t source) const
{
    if (!bJoypadHandled || slot >= kJoypadCount || source != 0)
        return Vector2(0.0f, 0.0f);
    return aJoypads[slot].vIRPointerPos;
}

// Only records the request; PollStandardJoypads sends it to the motors at a later update. True
// means that the slot accepts force feedback, not that a motor has moved.
bool INPDevice::SetForceFeedbackMagnitude(uint32_t slot, float magnitude)
{
    if (slot >= kJoypadCount || !aJoypads[slot].bForceFeedbackAvailable)
        return false;
    Joypad &pad = aJoypads[slot];
    // Written so that a NaN always counts as a change.
    if (!(magnitude == pad.fForceFeedbackMagnitude)) {
        pad.fForceFeedbackMagnitude = magnitude;
        pad.bForceFeedbackMagnitudeChanged = true;
    }
    return true;
}

void INPDevice::ExternalSetJoypadType(uint32_t slot, JoypadType type)
{
    if (slot < kJoypadCount)
        aJoypads[slot].eType = type;
}

// Writes even while handling is off, but the queries test bJoypadHandled, so the value shows only
// once handling is enabled. If the slot also has an open joystick, its next successful read
// replaces the pressure.
void INPDevice::ExternalSetJoypadButtonPressure(uint32_t slot, uint32_t button, float pressure)
{
    if (slot < kJoypadCount && button < kJoypadButtonCount)
        aJoypads[slot].aButtonPressures[button] = pressure;
}

void INPDevice::ExternalSetJoypadStickAxis(uint32_t slot, uint32_t stick, Vector2 const &value)
{
    if (slot < kJoypadCount && stick < kJoypadStickCount)
        aJoypads[slot].aSticks[stick] = value;
}

void INPDevice::ExternalSetJoypadAxis(uint32_t slot, uint32_t axis, Vector3 const &value)
{
    if (slot >= kJoypadCount || axis >= kJoypadAxisCount)
        return;
    // Only x and y turn with the viewport; z is passed on unchanged.
    Vector2 const turned = RotateHostPoint(Vector2(value.x, value.y), iViewportRotation);
    aJoypads[slot].aAxes[axis] = Vector3(turned.x, turned.y, value.z);
    // A host that gives a pad's motion axes says the pad has them; desktop
    // pads never do and keep reading at rest.
    aJoypads[slot].bMotionAxesAvailable = true;
}

// ---------------------------------------------------------------------------
// Devices

void INPDevice::ReleaseJoypadDevice(uint32_t slot)
{
    if (slot >= INPBackend::kSlotCount)
        return;
    JoypadSystem::CloseJoystick(slot);
    INPBackend::JoypadDevice &device = INPBackend::Get().aJoypadDevices[slot];
    // The scan adds bits to the mask and appends to the effect list. Without this reset, the next
    // pad in the slot would inherit the axes and effects of the last one.
    device.iAxisMask = 0;
    device.iEffectCount = 0;
    device.bRumbleEffect = false;
}

void INPDevice::ReleaseJoypadDevices()
{
    for (uint32_t slot = 0; slot < INPBackend::kSlotCount; ++slot)
        ReleaseJoypadDevice(slot);
}

// Needs an attached window and started events. bJoypadHandled is set only at the end, so a failed
// attempt can be repeated. Success means that the scan ran, not that it found a pad.
bool INPDevice::EnableJoypadHandling()
{
    if (bJoypadHandled)
        return true;
    INPBackend &backend = INPBackend::Get();
    if (backend.pWindow == nullptr) {
        Log::Warning(LogCategory::kDebug, "Unable to handle Joypad : window must be attached first");
        return false;
    }
    if (!backend.bEventsStarted)
        return false;
    Log::Message(LogCategory::kNone, kRule);
    Log::Message(LogCategory::kNone, "Scanning for game controllers:");
    Log::Message(LogCategory::kNone, kRule);
    backend.iStandardPadCount = 0;
    backend.iSlotCounter = 0;
    // Controllers are started ahead of the enumeration, which asks IsReadAsController which pads
    // to leave out. The flag is set before the attempt, so a failure is logged once and not again
    // at each rescan.
    if (!backend.bControllersTried) {
        backend.bControllersTried = true;
        if (!JoypadSystem::StartControllers())
            Log::Warning(LogCategory::kNone, "XInput may not be installed (xinput1_*.dll not found)");
    }
    JoypadSystem::EnableControllers(true);
    if (!EnumerateJoypads())
        return false;
    // This is also the first controller slot: with two joysticks in slots 0 and 1, controller user
    // 0 is read into slot 2.
    backend.iStandardPadCount = backend.iSlotCounter;
    // A standard pad offers force feedback only if the scan found both rumble and an effect; for
    // the two other types the answer is fixed.
    for (uint32_t slot = 0; slot < kJoypadCount; ++slot) {
        Joypad &pad = aJoypads[slot];
        INPBackend::JoypadDevice const &device = backend.aJoypadDevices[slot];
        if (pad.eType == kJoypadTypeStandard)
            pad.bForceFeedbackAvailable = device.bRumbleEffect && device.iEffectCount > 0;
        else if (pad.eType == kJoypadTypeWiimote)
            pad.bForceFeedbackAvailable = true;
        else if (pad.eType == kJoypadTypeXbox360)
            pad.bForceFeedbackAvailable = false;
    }
    Log::Message(LogCategory::kNone, kRule);
    bJoypadHandled = true;
    return true;
}

void INPDevice::DisableJoypadHandling()
{
    JoypadSystem::EnableControllers(false);
    ResetJoypads(true, true);
    ReleaseJoypadDevices();
    bJoypadHandled = false;
}

// Having no devices is a success, and a joystick that will not open is passed over without failing
// the scan.
bool INPDevice::EnumerateJoypads()
{
    int32_t const count = ListJoypadDevices();
    if (count < 0)
        return false;
    for (int32_t device = 0; device < count; ++device)
        EnumJoypadDeviceCallback(device);
    return true;
}

void INPDevice::EnumJoypadDeviceCallback(int32_t device)
{
    INPBackend &backend = INPBackend::Get();
    if (IsReadAsController(device))
        return;
    if (backend.iSlotCounter >= kJoypadCount)
        return;
    uint32_t const slot = backend.iSlotCounter;
    // The counter moves only at the end of this method, so a device that fails to open leaves its
    // slot to the next one and the slots in use stay contiguous from 0.
    if (!JoypadSystem::OpenJoystick(device, slot))
        return;
    aJoypads[slot].eType = kJoypadTypeStandard;
    Log::Message(LogCategory::kNone, kRule);
    Log::MessageF(LogCategory::kNone, "Joypad device %d detected : %s", int(slot),
                  JoypadSystem::GetJoystickName(slot));
    Log::Message(LogCategory::kNone, "Scanning axis configuration :");
    EnumJoypadAxes(slot);
    if (JoypadSystem::HasRumble(slot)) {
        Log::Message(LogCategory::kNone, "Scanning force feedback effets :");
        EnumJoypadEffects(slot);
        if (backend.aJoypadDevices[slot].iEffectCount > 0)
            backend.aJoypadDevices[slot].bRumbleEffect = true;
        else
            Log::Warning(LogCategory::kNone, "Unable to enumerate force feedback effects...");
    } else {
        Log::Message(LogCategory::kNone, "Force feedback not supported");
    }
    ++backend.iSlotCounter;
}

void INPDevice::EnumJoypadAxes(uint32_t slot)
{
    INPBackend::JoypadDevice &device = INPBackend::Get().aJoypadDevices[slot];
    // The mask follows from the number of axes alone, in table order: two axes give 0x03 and five
    // give 0x1F. Axes beyond the table are ignored, which keeps the index inside it.
    uint32_t const count =
        std::min<uint32_t>(JoypadSystem::GetJoystickAxisCount(slot), std::size(kAxisKinds));
    for (uint32_t i = 0; i < count; ++i) {
        Log::MessageF(LogCategory::kNone, "    - found axis : %s (0x%#.8x)", kAxisKinds[i].pName,
                      kAxisKinds[i].iType);
        device.iAxisMask |= kAxisKinds[i].iBit;
    }
}

void INPDevice::EnumJoypadEffects(uint32_t slot)
{
    // SDL's rumble is the one effect a joystick offers: a constant force.
    INPBackend::JoypadDevice &device = INPBackend::Get().aJoypadDevices[slot];
    // Keeps the append below inside aEffectKinds.
    if (device.iEffectCount >= INPBackend::kMaxEffectKinds)
        return;
    Log::MessageF(LogCategory::kNone, "    - %.2d. ConstantForce", int(device.iEffectCount));
    device.aEffectKinds[device.iEffectCount++] = kEffectConstantForce;
}

void INPDevice::UpdateRumbleEffect(uint32_t slot)
{
    Joypad &pad = aJoypads[slot];
    // The force's sign is its direction; motors only have a strength. A
    // magnitude that is not a number stops them.
    float const magnitude =
        std::isnan(pad.fForceFeedbackMagnitude) ? 0.0f : std::clamp(pad.fForceFeedbackMagnitude, -1.0f, 1.0f);
    // A magnitude of 0.5 becomes 5000 units and then 5000 * 65535 / 10000 = 32767; -0.5 gives the
    // same. The largest product, 10000 * 65535, still fits in 32 bits.
    int32_t const units = std::abs(int32_t(magnitude * float(kMagnitudeUnits)));
    uint32_t const strength = uint32_t(units) * kMotorMaximum / uint32_t(kMagnitudeUnits);
    // The change flag is cleared only when the call succeeds, so a failed update is tried again at
    // the next poll.
    if (JoypadSystem::Rumble(slot, uint16_t(strength)))
        pad.bForceFeedbackMagnitudeChanged = false;
    else
        Log::Warning(LogCategory::kRendering, "Error while updating force feedback effect...");
}

void INPDevice::UpdateJoypads()
{
    JoypadSystem::Refresh();
    PollStandardJoypads();
    if (JoypadSystem::AreControllersStarted())
        PollControllerJoypads();
}

void INPDevice::PollStandardJoypads()
{
    INPBackend &backend = INPBackend::Get();
    for (uint32_t slot = 0; slot < kJoypadCount; ++slot) {
        if (!JoypadSystem::IsJoystickOpen(slot))
            continue;
        if (!JoypadSystem::IsJoystickAttached(slot)) {
            // Losing its type makes the slot drop out of the count in HaveJoypadDevicesChanged,
            // which then differs from iStandardPadCount and leads to a rescan.
            ResetJoypad(slot, true, true);
            ReleaseJoypadDevice(slot);
            continue;
        }
        JoypadSystem::JoystickState state;
        // A failed read keeps the last values instead of dropping the pad to rest.
        if (!JoypadSystem::ReadJoystick(slot, state))
            continue;
        Joypad &pad = aJoypads[slot];
        int32_t const *axes = state.aAxes;
        // The vertical axis changes sign here, whereas PollControllerJoypads keeps the sign it is
        // given.
        pad.aSticks[0] = Vector2(AxisValue(axes[0]), -AxisValue(axes[1]));
        // The mask must match a layout exactly. Five axes give 0x1F, which puts the second stick
        // on axes 3 and 4 and axis 2 in the x of a third stick; one axis more gives 0x3F and takes
        // the last branch.
        uint32_t const mask = backend.aJoypadDevices[slot].iAxisMask;
        if (mask == kMaskTwoSticksRotations) {
            pad.aSticks[1] = Vector2(AxisValue(axes[3]), -AxisValue(axes[4]));
            pad.aSticks[2].x = AxisValue(axes[2]);
        } else if (mask == kMaskTwoSticksZ) {
            pad.aSticks[1] = Vector2(AxisValue(axes[2]), -AxisValue(axes[5]));
        } else {
            pad.aSticks[1] = Vector2(AxisValue(axes[5]), -AxisValue(axes[6]));
        }
        for (uint32_t button = 0; button < kOwnButtonCount; ++button)
            pad.aButtonPressures[button] = state.aButtons[button] != 0 ? 1.0f : 0.0f;
        // The hat in hundredths of a degree; a diagonal presses both of its
        // directions.
        uint32_t const hat = state.iHat;
        bool const centred = (hat & 0xFFFF) == 0xFFFF;
        // Up lies on both sides of zero and so needs a range at each end of the circle. An angle
        // of 4500 presses up and right, 31500 up and left, and 9000 right alone.
        pad.aButtonPressures[kHatUpButton] =
            !centred && (hat <= 4500 || InRange(hat, 31500, 36000)) ? 1.0f : 0.0f;
        pad.aButtonPressures[kHatDownButton] = !centred && InRange(hat, 13500, 22500) ? 1.0f : 0.0f;
        pad.aButtonPressures[kHatLeftButton] = !centred && InRange(hat, 22500, 31500) ? 1.0f : 0.0f;
        pad.aButtonPressures[kHatRightButton] = !centred && InRange(hat, 4500, 13500) ? 1.0f : 0.0f;
        if (pad.bForceFeedbackAvailable && pad.bForceFeedbackMagnitudeChanged)
            UpdateRumbleEffect(slot);
    }
}

void INPDevice::PollControllerJoypads()
{
    uint32_t const first = INPBackend::Get().iStandardPadCount;
    for (uint32_t user = 0; user < JoypadSystem::kControllerUserCount; ++user) {
        // A controller's place depends on its user number and not on who else is present: user 1
        // stays at first + 1 when user 0 is unplugged.
        uint32_t const slot = first + user;
        if (slot >= kJoypadCount)
            continue;
        Joypad &pad = aJoypads[slot];
        JoypadSystem::ControllerState state;
        if (!JoypadSystem::ReadController(user, state)) {
            // A slot that is already empty is left alone, so it is not reset again at each poll.
            if (pad.eType != kJoypadTypeNone) {
                ResetJoypad(slot, true, true);
                ReleaseJoypadDevice(slot);
            }
            continue;
        }
        // Set at each successful read, so a controller plugged in later appears without a rescan.
        pad.eType = kJoypadTypeXbox360;
        pad.aSticks[0] =
            Vector2(Clamp1(float(state.iLeftX) / kThumbRange), Clamp1(float(state.iLeftY) / kThumbRange));
        pad.aSticks[1] =
            Vector2(Clamp1(float(state.iRightX) / kThumbRange), Clamp1(float(state.iRightY) / kThumbRange));
        for (auto const &button : kControllerButtons)
            pad.aButtonPressures[button.iButton] = (state.iButtons & button.iBit) != 0 ? 1.0f : 0.0f;
        // The pressure jumps at the threshold and is not rescaled from it: a reading of 30 gives 0
        // and 31 gives about 0.12.
        pad.aButtonPressures[kLeftTriggerButton] =
            state.iLeftTrigger > kTriggerThreshold ? float(state.iLeftTrigger) / kTriggerRange : 0.0f;
        pad.aButtonPressures[kRightTriggerButton] =
            state.iRightTrigger > kTriggerThreshold ? float(state.iRightTrigger) / kTriggerRange : 0.0f;
    }
}

void INPDevice::ScanDevices()
{
    if (!HaveJoypadDevicesChanged())
        return;
    JoypadSystem::EnableControllers(false);
    ResetJoypads(true, true);
    ReleaseJoypadDevices();
    // EnableJoypadHandling returns at once while this is true, so it must be cleared for the new
    // scan to run.
    bJoypadHandled = false;
    EnableJoypadHandling();
}

// Compares counts in two steps. The records against the last scan reveal a pad that the poll has
// dropped; the attached joysticks against the records reveal one that was added or removed since.
bool INPDevice::HaveJoypadDevicesChanged() const
{
    INPBackend const &backend = INPBackend::Get();
    if (!backend.bEventsStarted)
        return false;
    uint32_t standard = 0;
    for (Joypad const &pad : aJoypads) {
        if (pad.eType == kJoypadTypeStandard || pad.eType == kJoypadTypeWiimote)
            ++standard;
    }
    if (standard != backend.iStandardPadCount)
        return true;
    int32_t const count = ListJoypadDevices();
    // Reporting a change here would only start a rescan that fails for the same reason.
    if (count < 0)
        return false;
    uint32_t attached = 0;
    for (int32_t device = 0; device < count; ++device) {
        if (!IsReadAsController(device))
            ++attached;
    }
    return attached != standard;
}

} // namespace Tovarin::EngineCore
