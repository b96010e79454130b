#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `ai` package: what a model's generated Lua functions call to read and
// write the running instance's variables, reach its owner, send it events
// and state changes, and call native plug-in functions. It is the first
// package of the script API and is registered whole in every Lua state.
class AIScriptAPI_AI
{
public:
    static ScriptAPIPackage &GetPackage();

    // Also registered as setBaseVariable.
    static int setget(lua_State *state);
    static int getLinkedObject(lua_State *state);
    static int getLinkedUser(lua_State *state);
    // Also registered as sendStateChange.
    static int changeState(lua_State *state);
    static int postStateChange(lua_State *state);
    static int sendEvent(lua_State *state);
    static int postEvent(lua_State *state);
    static int callNativePluginFunction(lua_State *state);
};

} // namespace Tovarin::EngineCore
