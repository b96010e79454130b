#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `session` package: the state and name of the current session of the
// current server.
class AIScriptAPI_Session
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getStatus(lua_State *state);
    static int getName(lua_State *state);
};

} // namespace Tovarin::EngineCore
