/*
 * Keeps SDL's joystick and game controller handles in one process-wide state and turns what SDL
 * reports into the ranges the callers use. The two start functions bring up the SDL subsystems.
 * Refresh then updates the device state and afterwards reassigns controller users, so the read
 * functions return what the last update saw. Joysticks enter and leave their slots only on the
 * caller's request, while controllers are opened and closed by Refresh alone. The state has no
 * lock.
 */
#include "platform/input/JoypadSystem.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Tovarin::Platform {

namespace {

struct Devices
{
    bool bJoysticksStarted = false;
    bool bControllersStarted = false;
    // Independent of the started flags, so it can be set before any controller runs and keeps its
    // value.
    bool bControllersEnabled = true;
    std::array<SDL_Joystick *, JoypadSystem::kSlotCount> aJoysticks{};
    // The index is the user number and a null entry is a free user.
    std::array<SDL_GameController *, JoypadSystem::kControllerUserCount> aControllers{};
};

Devices &State()
{
    // Built on the first call, with every handle null and both subsystems marked as not started.
    static Devices devices;
    return devices;
}

SDL_Joystick *JoystickAt(uint32_t slot)
{
    // An out-of-range slot gives the same null as an empty one, so callers need a single test for
    // both.
    return slot < JoypadSystem::kSlotCount ? State().aJoysticks[slot] : nullptr;
}

// Compares instance ids because a device index can shift when other devices come or go, while the
// id stays with a device as long as it is connected.
bool IsHeldByController(SDL_JoystickID id)
{
    for (SDL_GameController *controller : State().aControllers) {
        if (controller != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id)
            return true;
    }
    return false;
}

// Controllers unplugged leave their user; new ones take the first free.
void UpdateControllerUsers()
{
    Devices &devices = State();
    // Departed pads are closed before new ones are looked for, so a user freed here can be taken
    // again in the same pass. The others keep their numbers: if user 0 leaves while user 1 stays,
    // the next pad becomes user 0.
    for (SDL_GameController *&controller : devices.aControllers) {
        if (controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_FALSE) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
    }
    int const count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        if (SDL_IsGameController(device) == SDL_FALSE ||
            IsHeldByController(SDL_JoystickGetDeviceInstanceID(device)))
            continue;
        auto free = std::find(devices.aControllers.begin(), devices.aControllers.end(), nullptr);
        // With all users taken, the remaining devices are looked at again on a later Refresh.
        if (free == devices.aControllers.end())
            return;
        *free = SDL_GameControllerOpen(device);
    }
}

int32_t ToAxisRange(Sint16 value)
{
    // SDL's range is lopsided, -32768 to 32767. Dividing by 32767 makes full positive exactly
    // 1024, and -32768 gives about -1024.03, which rounds to -1024. A half push of 16384 gives
    // 512.
    long const scaled = std::lround(double(value) * JoypadSystem::kAxisRange / SDL_JOYSTICK_AXIS_MAX);
    return int32_t(std::clamp<long>(scaled, -JoypadSystem::kAxisRange, JoypadSystem::kAxisRange));
}

uint32_t HatAngle(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    // Covers the centred hat and any combination that is not one of the eight directions.
    default:
        return JoypadSystem::kHatCentred;
    }
}

// SDL's stick y grows downwards; controllers report it growing upwards.
int16_t Upwards(Sint16 value) { return int16_t(std::min<int32_t>(-int32_t(value), SDL_JOYSTICK_AXIS_MAX)); }

uint8_t TriggerByte(Sint16 value)
{
    // The product is formed in 32 bits, where 32767 * 255 fits. The division truncates, so 16384
    // gives 127 and only 32767 reaches 255; negative values become 0.
    return uint8_t(std::clamp<int32_t>(int32_t(value) * 255 / SDL_JOYSTICK_AXIS_MAX, 0, 255));
}

} // namespace

bool JoypadSystem::StartJoysticks()
{
    Devices &devices = State();
    // SDL counts subsystem starts, so repeated calls must not reach it again. After a failure the
    // flag stays false and the next call tries once more.
    if (devices.bJoysticksStarted)
        return true;
    // Pads are read whether or not a window of the program has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    devices.bJoysticksStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return devices.bJoysticksStarted;
}

bool JoypadSystem::StartControllers()
{
    Devices &devices = State();
    if (devices.bControllersStarted)
        return true;
    // Refresh does nothing unless the joystick flag is set, so controllers depend on this start
    // even though SDL could bring up joysticks by itself.
    if (!StartJoysticks())
        return false;
    devices.bControllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return devices.bControllersStarted;
}

bool JoypadSystem::AreControllersStarted() { return State().bControllersStarted; }

void JoypadSystem::EnableControllers(bool enable) { State().bControllersEnabled = enable; }

void JoypadSystem::Refresh()
{
    if (!State().bJoysticksStarted)
        return;
    // Must come before the user update, which relies on the attachment state and device list
    // refreshed here.
    SDL_JoystickUpdate();
    if (State().bControllersStarted)
        UpdateControllerUsers();
}

int32_t JoypadSystem::GetDeviceCount() { return State().bJoysticksStarted ? SDL_NumJoysticks() : -1; }

bool JoypadSystem::IsController(int32_t device)
{
    return State().bControllersStarted && SDL_IsGameController(device) == SDL_TRUE;
}

bool JoypadSystem::OpenJoystick(int32_t device, uint32_t slot)
{
    if (slot >= kSlotCount || !State().bJoysticksStarted)
        return false;
    // The slot's previous joystick is released first, so a failed open leaves the slot empty
    // rather than holding the old device.
    CloseJoystick(slot);
    State().aJoysticks[slot] = SDL_JoystickOpen(device);
    return State().aJoysticks[slot] != nullptr;
}

void JoypadSystem::CloseJoystick(uint32_t slot)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    if (joystick == nullptr)
        return;
    // Rumble sets a strength without an end time, so the motors are stopped while the handle is
    // still valid.
    SDL_JoystickRumble(joystick, 0, 0, 0);
    SDL_JoystickClose(joystick);
    State().aJoysticks[slot] = nullptr;
}

bool JoypadSystem::IsJoystickOpen(uint32_t slot) { return JoystickAt(slot) != nullptr; }

bool JoypadSystem::IsJoystickAttached(uint32_t slot)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    return joystick != nullptr && SDL_JoystickGetAttached(joystick) == SDL_TRUE;
}

char const *JoypadSystem::GetJoystickName(uint32_t slot)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    char const *name = joystick != nullptr ? SDL_JoystickName(joystick) : nullptr;
    // Gives an empty string for an empty slot or a nameless device, so the result is never null.
    return name != nullptr ? name : "";
}

uint32_t JoypadSystem::GetJoystickAxisCount(uint32_t slot)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    int const count = joystick != nullptr ? SDL_JoystickNumAxes(joystick) : 0;
    // SDL reports an error as a negative count, which would become a huge number if converted
    // directly.
    return count > 0 ? uint32_t(count) : 0;
}

bool JoypadSystem::HasRumble(uint32_t slot)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    return joystick != nullptr && SDL_JoystickHasRumble(joystick) == SDL_TRUE;
}

bool JoypadSystem::Rumble(uint32_t slot, uint16_t strength)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    // A duration of 0 keeps the motors running until the next change.
    return joystick != nullptr && SDL_JoystickRumble(joystick, strength, strength, 0) == 0;
}

bool JoypadSystem::ReadJoystick(uint32_t slot, JoystickState &state)
{
    SDL_Joystick *joystick = JoystickAt(slot);
    // On failure the caller's state is left untouched.
    if (joystick == nullptr || SDL_JoystickGetAttached(joystick) == SDL_FALSE)
        return false;
    // Resetting first gives axes, hat and buttons the device lacks their resting values.
    state = JoystickState();
    // A device may have more axes than the state has room for; those past the eighth are ignored.
    int const axes = std::min<int>(SDL_JoystickNumAxes(joystick), int(std::size(state.aAxes)));
    for (int i = 0; i < axes; ++i)
        state.aAxes[i] = ToAxisRange(SDL_JoystickGetAxis(joystick, i));
    if (SDL_JoystickNumHats(joystick) > 0)
        state.iHat = HatAngle(SDL_JoystickGetHat(joystick, 0));
    int const buttons = std::min<int>(SDL_JoystickNumButtons(joystick), int(kJoystickButtonCount));
    // A held button reads 0x80, not 1, so test for nonzero or for the high bit.
    for (int i = 0; i < buttons; ++i)
        state.aButtons[i] = SDL_JoystickGetButton(joystick, i) != 0 ? 0x80 : 0;
    return true;
}

bool JoypadSystem::ReadController(uint32_t user, ControllerState &state)
{
    Devices &devices = State();
    SDL_GameController *controller = user < kControllerUserCount ? devices.aControllers[user] : nullptr;
    if (controller == nullptr)
        return false;
    state = ControllerState();
    // Returning true with the cleared state keeps the user connected while its input is muted.
    if (!devices.bControllersEnabled)
        return true;
    static constexpr struct
    {
        SDL_GameControllerButton eButton;
        uint16_t iBit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kButtonUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kButtonDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kButtonLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kButtonRight},
        {SDL_CONTROLLER_BUTTON_START, kButtonStart},
        {SDL_CONTROLLER_BUTTON_BACK, kButtonBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kButtonLeftThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kButtonRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kButtonLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kButtonRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kButtonA},
        {SDL_CONTROLLER_BUTTON_B, kButtonB},
        {SDL_CONTROLLER_BUTTON_X, kButtonX},
        {SDL_CONTROLLER_BUTTON_Y, kButtonY},
    };
    // Translates SDL's button numbering into the bit mask. A button missing from the table is
    // never reported.
    for (auto const &button : kButtons) {
        if (SDL_GameControllerGetButton(controller, button.eButton) != 0)
            state.iButtons = uint16_t(state.iButtons | button.iBit);
    }
    state.iLeftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.iRightTrigger =
        TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.iLeftX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    // Full up arrives as -32768, whose negation does not fit 16 bits, so it is capped at 32767;
    // full down becomes -32767.
    state.iLeftY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    state.iRightX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state.iRightY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

} // namespace Tovarin::Platform
