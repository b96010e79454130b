#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `input` package: the kernel's input device as scripts drive it
// (joypad type, extension, battery and rumble, the virtual mouse,
// multi-touch, a rescan of the devices) and the binding of raw input events
// to an AI model of the current user. Its constants are the key codes,
// joypad types and buttons and event types that input handlers receive.
class AIScriptAPI_Input
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setJoypadVibrationsMagnitude(lua_State *state);
    static int getJoypadType(lua_State *state);
    static int isJoypadExtensionAttached(lua_State *state);
    static int getJoypadBatteryLevel(lua_State *state);
    // Also entry 5: motion sensors are not handled here.
    static int enableJoypadMotionSensors(lua_State *state);
    static int enableMultiTouch(lua_State *state);
    static int enableVirtualMouse(lua_State *state);
    static int setVirtualMousePosition(lua_State *state);
    static int setVirtualMouseButtonDown(lua_State *state);
    static int scanDevices(lua_State *state);
    static int bindEvent(lua_State *state);
};

} // namespace Tovarin::EngineCore
