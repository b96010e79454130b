/*
 * Gives scripts access to joypads, multi-touch, the virtual mouse and the binding of input events
 * to AI models. Most functions take a user as argument 1 and go through InputDeviceForUser, which
 * yields the input device for a local user and null otherwise; the rest of the arguments are then
 * read by position and passed to InputOps or to the device. Scanning and event binding go other
 * ways: the first asks for the device directly, the second works on the current game's player. The
 * constant table supplies the numbers that scripts pass in and compare results with.
 */
#include "scriptapi/lua/AIScriptAPI_Input.h"

#include "devices/INPDevice.h"
#include "foundation/Vector2.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/InputOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// A row ties a script name to its function, with texts for the result and the arguments; the
// functions read by position, so the texts and the code have to change together. Two names,
// enableJoypadMotionSensors and enableJoypadIRMotionSensors, lead to the same function, which
// cannot tell which of them the script used.
ScriptAPIFunction const aInputFunctions[] = {
    {"setJoypadVibrationsMagnitude", AIScriptAPI_Input::setJoypadVibrationsMagnitude, "",
     "hUser, nJoypad, nMagnitude", "", 0},
    {"getJoypadType", AIScriptAPI_Input::getJoypadType, "kType", "hUser, nJoypad", "", 0},
    {"isJoypadExtensionAttached", AIScriptAPI_Input::isJoypadExtensionAttached, "bYes", "hUser, nJoypad", "",
     0},
    {"getJoypadBatteryLevel", AIScriptAPI_Input::getJoypadBatteryLevel, "nLevel", "hUser, nJoypad", "", 0},
    {"enableJoypadMotionSensors", AIScriptAPI_Input::enableJoypadMotionSensors, "", "hUser, nJoypad, bEnable",
     "", 0},
    {"enableJoypadIRMotionSensors", AIScriptAPI_Input::enableJoypadMotionSensors, "",
     "hUser, nJoypad, bEnable", "", 0},
    {"enableMultiTouch", AIScriptAPI_Input::enableMultiTouch, "bOK", "hUser, bEnable", "", 0},
    {"enableVirtualMouse", AIScriptAPI_Input::enableVirtualMouse, "bOK", "hUser, bEnable", "", 0},
    {"setVirtualMousePosition", AIScriptAPI_Input::setVirtualMousePosition, "", "hUser, x, y", "", 0},
    {"setVirtualMouseButtonDown", AIScriptAPI_Input::setVirtualMouseButtonDown, "", "hUser, nButton, bDown",
     "", 0},
    {"scanDevices", AIScriptAPI_Input::scanDevices, "", "", "", 0},
    {"bindEvent", AIScriptAPI_Input::bindEvent, "",
     "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", "", 1},
};

// Numbers are unique within a group at most, so a value has meaning only with its context: button
// 0 is A on the Wiimote and Xbox 360 and Cross on the PSP and PS3, and key 0 is kKeyA.
// kJoypadTypeIPhone and kJoypadTypePhone are both 3 and cannot be told apart. The numbering has
// gaps: event types go from 2 to 4, and of the four pads only the Wiimote names a button 5. Rows
// are not sorted by value, as Space, Return and Escape are 36, 35 and 34, so a new key's number
// has to be checked against the whole key group.
ScriptAPIConstant const aInputConstants[] = {
    {"kJoypadTypeNone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kJoypadTypeStandard", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kJoypadTypeWiimote", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kJoypadTypeIPhone", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadTypePhone", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadTypePSP", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kJoypadTypePS3", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kJoypadTypeXbox360", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kJoypadButtonWiimoteA", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kJoypadButtonWiimoteB", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kJoypadButtonWiimoteOne", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kJoypadButtonWiimoteTwo", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadButtonWiimoteMinus", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kJoypadButtonWiimoteHome", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kJoypadButtonWiimotePlus", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kJoypadButtonWiimoteUp", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kJoypadButtonWiimoteDown", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kJoypadButtonWiimoteLeft", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kJoypadButtonWiimoteRight", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kJoypadButtonWiimoteZ", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kJoypadButtonWiimoteC", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kJoypadButtonPSPCross", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kJoypadButtonPSPCircle", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kJoypadButtonPSPTriangle", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kJoypadButtonPSPSquare", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadButtonPSPL", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kJoypadButtonPSPR", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kJoypadButtonPSPUp", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kJoypadButtonPSPDown", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kJoypadButtonPSPLeft", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kJoypadButtonPSPRight", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kJoypadButtonPSPSelect", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kJoypadButtonPSPStart", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kJoypadButtonPS3Cross", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kJoypadButtonPS3Circle", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kJoypadButtonPS3Triangle", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kJoypadButtonPS3Square", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadButtonPS3L1", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kJoypadButtonPS3R1", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kJoypadButtonPS3Up", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kJoypadButtonPS3Down", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kJoypadButtonPS3Left", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kJoypadButtonPS3Right", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kJoypadButtonPS3Select", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kJoypadButtonPS3Start", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kJoypadButtonPS3L2", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kJoypadButtonPS3R2", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kJoypadButtonPS3L3", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kJoypadButtonPS3R3", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kJoypadButtonXbox360A", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kJoypadButtonXbox360B", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kJoypadButtonXbox360Y", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kJoypadButtonXbox360X", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kJoypadButtonXbox360LShoulder", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kJoypadButtonXbox360RShoulder", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kJoypadButtonXbox360Up", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kJoypadButtonXbox360Down", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kJoypadButtonXbox360Left", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kJoypadButtonXbox360Right", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kJoypadButtonXbox360Back", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kJoypadButtonXbox360Start", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kJoypadButtonXbox360LTrigger", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kJoypadButtonXbox360RTrigger", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kJoypadButtonXbox360LThumb", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kJoypadButtonXbox360RThumb", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kEventTypeOnMouseMove", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kEventTypeOnMouseButtonDown", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kEventTypeOnMouseButtonUp", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kEventTypeOnKeyboardKeyDown", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kEventTypeOnKeyboardKeyUp", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kEventTypeOnJoypadStickMove", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kEventTypeOnJoypadButtonDown", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kEventTypeOnJoypadButtonUp", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kCurrentUserMainCamera", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kCurrentUserMainObject", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kCurrentUser", ScriptAPIConstant::eKindNumber, 255.0f, nullptr},
    {"kKeyUp", ScriptAPIConstant::eKindNumber, 30.0f, nullptr},
    {"kKeyDown", ScriptAPIConstant::eKindNumber, 31.0f, nullptr},
    {"kKeyRight", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kKeyLeft", ScriptAPIConstant::eKindNumber, 33.0f, nullptr},
    {"kKeySpace", ScriptAPIConstant::eKindNumber, 36.0f, nullptr},
    {"kKeyReturn", ScriptAPIConstant::eKindNumber, 35.0f, nullptr},
    {"kKeyEscape", ScriptAPIConstant::eKindNumber, 34.0f, nullptr},
    {"kKeyTab", ScriptAPIConstant::eKindNumber, 43.0f, nullptr},
    {"kKeyLControl", ScriptAPIConstant::eKindNumber, 26.0f, nullptr},
    {"kKeyRControl", ScriptAPIConstant::eKindNumber, 27.0f, nullptr},
    {"kKeyLShift", ScriptAPIConstant::eKindNumber, 28.0f, nullptr},
    {"kKeyRShift", ScriptAPIConstant::eKindNumber, 29.0f, nullptr},
    {"kKeyLAlt", ScriptAPIConstant::eKindNumber, 112.0f, nullptr},
    {"kKeyRAlt", ScriptAPIConstant::eKindNumber, 113.0f, nullptr},
    {"kKeyPageUp", ScriptAPIConstant::eKindNumber, 37.0f, nullptr},
    {"kKeyPageDown", ScriptAPIConstant::eKindNumber, 38.0f, nullptr},
    {"kKeyHome", ScriptAPIConstant::eKindNumber, 39.0f, nullptr},
    {"kKeyEnd", ScriptAPIConstant::eKindNumber, 40.0f, nullptr},
    {"kKeyInsert", ScriptAPIConstant::eKindNumber, 41.0f, nullptr},
    {"kKeyDelete", ScriptAPIConstant::eKindNumber, 42.0f, nullptr},
    {"kKeyBackspace", ScriptAPIConstant::eKindNumber, 76.0f, nullptr},
    {"kKeyA", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kKeyB", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kKeyC", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kKeyD", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kKeyE", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kKeyF", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kKeyG", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kKeyH", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kKeyI", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kKeyJ", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kKeyK", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kKeyL", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kKeyM", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kKeyN", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kKeyO", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kKeyP", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kKeyQ", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kKeyR", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kKeyS", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kKeyT", ScriptAPIConstant::eKindNumber, 19.0f, nullptr},
    {"kKeyU", ScriptAPIConstant::eKindNumber, 20.0f, nullptr},
    {"kKeyV", ScriptAPIConstant::eKindNumber, 21.0f, nullptr},
    {"kKeyW", ScriptAPIConstant::eKindNumber, 22.0f, nullptr},
    {"kKeyX", ScriptAPIConstant::eKindNumber, 23.0f, nullptr},
    {"kKeyY", ScriptAPIConstant::eKindNumber, 24.0f, nullptr},
    {"kKeyZ", ScriptAPIConstant::eKindNumber, 25.0f, nullptr},
    {"kKeyF1", ScriptAPIConstant::eKindNumber, 44.0f, nullptr},
    {"kKeyF2", ScriptAPIConstant::eKindNumber, 45.0f, nullptr},
    {"kKeyF3", ScriptAPIConstant::eKindNumber, 46.0f, nullptr},
    {"kKeyF4", ScriptAPIConstant::eKindNumber, 47.0f, nullptr},
    {"kKeyF5", ScriptAPIConstant::eKindNumber, 48.0f, nullptr},
    {"kKeyF6", ScriptAPIConstant::eKindNumber, 49.0f, nullptr},
    {"kKeyF7", ScriptAPIConstant::eKindNumber, 50.0f, nullptr},
    {"kKeyF8", ScriptAPIConstant::eKindNumber, 51.0f, nullptr},
    {"kKeyF9", ScriptAPIConstant::eKindNumber, 52.0f, nullptr},
    {"kKeyF10", ScriptAPIConstant::eKindNumber, 53.0f, nullptr},
    {"kKeyF11", ScriptAPIConstant::eKindNumber, 54.0f, nullptr},
    {"kKeyF12", ScriptAPIConstant::eKindNumber, 55.0f, nullptr},
    {"kKey0", ScriptAPIConstant::eKindNumber, 56.0f, nullptr},
    {"kKey1", ScriptAPIConstant::eKindNumber, 57.0f, nullptr},
    {"kKey2", ScriptAPIConstant::eKindNumber, 58.0f, nullptr},
    {"kKey3", ScriptAPIConstant::eKindNumber, 59.0f, nullptr},
    {"kKey4", ScriptAPIConstant::eKindNumber, 60.0f, nullptr},
    {"kKey5", ScriptAPIConstant::eKindNumber, 61.0f, nullptr},
    {"kKey6", ScriptAPIConstant::eKindNumber, 62.0f, nullptr},
    {"kKey7", ScriptAPIConstant::eKindNumber, 63.0f, nullptr},
    {"kKey8", ScriptAPIConstant::eKindNumber, 64.0f, nullptr},
    {"kKey9", ScriptAPIConstant::eKindNumber, 65.0f, nullptr},
    {"kKeyMenu", ScriptAPIConstant::eKindNumber, 115.0f, nullptr},
};
// Dividing the array's size by that of one row gives the row count at compile time. A row lost or
// added by accident stops the build, and a wanted change has to update the 146 here as well. A
// wrong value or a repeated name is not caught.
static_assert(sizeof(aInputConstants) / sizeof(aInputConstants[0]) == 146,
              "the input package has 146 constants");

// The input device when argument 1 names a local user (no fallback to the
// current user): a remote user drives no input here.
INPDevice *InputDeviceForUser(lua_State *state)
{
    // Null has two sources: argument 1 names no local user, or GetDevice itself has none to give.
    // Callers treat both alike. Those that call a method on the device test the pointer first, and
    // the others hand it to InputOps as it is.
    return ScriptAPILua::ToLocalUser(state, 1, false) != nullptr ? InputOps::GetDevice() : nullptr;
}

// Returns the result count along with pushing the value, so a caller can end with "return
// InputPushBoolean(...)" and the count cannot drift from what was pushed.
int InputPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Input::GetPackage()
{
    // Built on the first call from the two tables above and shared by later ones. The tables have
    // static storage, so they outlive the call.
    static ScriptAPIPackage package("input", "", aInputFunctions, aInputConstants);
    return package;
}

// A missing magnitude reads as 0.
int AIScriptAPI_Input::setJoypadVibrationsMagnitude(lua_State *state)
{
    // Stack positions follow the row's argument text: 1 the user, 2 the joypad number, 3 the
    // magnitude. The magnitude is passed on as read, without a range check at this point.
    InputOps::SetJoypadVibrationsMagnitude(InputDeviceForUser(state), ScriptAPILua::ToInteger(state, 2),
                                           ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Input::getJoypadType(lua_State *state)
{
    // The result is a number to compare with the kJoypadType constants: 5 matches kJoypadTypePS3,
    // while 3 matches both the IPhone and the Phone name. The value is pushed for a user without a
    // device too, so the script gets a result in that case as well.
    ScriptAPILua::PushUnsigned(
        state, InputOps::GetJoypadType(InputDeviceForUser(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Input::isJoypadExtensionAttached(lua_State *state)
{
    // The device may be null here and goes on to InputOps untested, so IsJoypadExtensionAttached
    // has to keep accepting null and answer with a boolean.
    return InputPushBoolean(state, InputOps::IsJoypadExtensionAttached(InputDeviceForUser(state),
                                                                       ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Input::getJoypadBatteryLevel(lua_State *state)
{
    // Pushed as a plain number, not as an unsigned one like the joypad type, so a level with a
    // fraction is not cut to a whole number at this step.
    ScriptAPILua::PushNumber(
        state, InputOps::GetJoypadBatteryLevel(InputDeviceForUser(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Input::enableJoypadMotionSensors(lua_State *state)
{
    // The test is needed because this is a method call on the device itself, not a call that takes
    // the device as an argument. Without a device the remaining arguments are not read. The joypad
    // number is read as a byte here, where the other joypad functions read an integer.
    if (INPDevice *device = InputDeviceForUser(state))
        device->EnableJoypadMotionSensors(ScriptAPILua::ToByte(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Input::enableMultiTouch(lua_State *state)
{
    // The switch is argument 2, not 3 as for the motion sensors, because this setting belongs to
    // the device and takes no joypad number. The boolean from InputOps is pushed for a null device
    // as well, so a script can test the result without first checking its user.
    return InputPushBoolean(
        state, InputOps::EnableMultiTouch(InputDeviceForUser(state), ScriptAPILua::ToBoolean(state, 2)));
}

int AIScriptAPI_Input::enableVirtualMouse(lua_State *state)
{
    // Works as enableMultiTouch does: the switch is argument 2, and the script gets the boolean
    // that InputOps answers with.
    return InputPushBoolean(
        state, InputOps::EnableVirtualMouse(InputDeviceForUser(state), ScriptAPILua::ToBoolean(state, 2)));
}

int AIScriptAPI_Input::setVirtualMousePosition(lua_State *state)
{
    // x and y come from arguments 2 and 3 and go to the device unchanged, with no clamping here.
    // Without a device nothing happens and the script is not told, as the function has no result.
    if (INPDevice *device = InputDeviceForUser(state))
        device->SetVirtualMousePos(
            Vector2(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3)));
    return 0;
}

int AIScriptAPI_Input::setVirtualMouseButtonDown(lua_State *state)
{
    // The button number goes to InputOps as read, with no check here that such a button exists,
    // and a null device goes with it. The function returns 0, so a refused button leaves no trace
    // for the script.
    InputOps::SetVirtualMouseButtonDown(InputDeviceForUser(state), ScriptAPILua::ToInteger(state, 2),
                                        ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Takes no arguments, hence the unnamed parameter. Having no user to check, it asks for the device
// directly and not through InputDeviceForUser, so a scan can be started without a local user; the
// null test covers the case of no device.
int AIScriptAPI_Input::scanDevices(lua_State *)
{
    if (INPDevice *device = InputOps::GetDevice())
        device->ScanDevices();
    return 0;
}

// The first argument is not read: events go to the current user's models.
int AIScriptAPI_Input::bindEvent(lua_State *state)
{
    // There may be no current game, so the player is taken from it under a null test below. Both
    // "no game" and "no player" reach BindEvent as a null player, which it has to accept.
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    // Reading starts at argument 2, since the user in position 1 is skipped; the position still
    // counts, and a script that leaves the user out would shift the other arguments by one.
    uint32_t const type = ScriptAPILua::ToInteger(state, 2);
    // What the filter means hangs on the event type, because the number ranges overlap: 7 is kKeyH
    // for a keyboard event and kJoypadButtonPS3Up for a joypad button event. The two have to
    // travel together.
    uint32_t const filter = ScriptAPILua::ToInteger(state, 3);
    // The target is a plain number, to be given as kCurrentUserMainCamera (0),
    // kCurrentUserMainObject (1) or kCurrentUser (255), and not as a handle.
    uint32_t const target = ScriptAPILua::ToInteger(state, 4);
    char const *model = ScriptAPILua::ToString(state, 5);
    // For kEventTypeOnKeyboardKeyDown, kKeyUp and kCurrentUser the call gets type 4, filter 30 and
    // target 255, with the model's name beside them. None of these is checked here, so unknown
    // numbers reach BindEvent as they are.
    InputOps::BindEvent(game != nullptr ? game->GetCurrentPlayer() : nullptr, type, filter, target, model);
    // No result is pushed, so a script cannot learn from the call whether the binding took hold.
    return 0;
}

} // namespace Tovarin::EngineCore
