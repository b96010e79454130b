#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The scripts' "application" package: the running game seen from its
// scripts. Each function does nothing when no game is current.
class AIScriptAPI_Application
{
public:
    static ScriptAPIPackage &GetPackage();

    // Asks the current game to stop at the start of its next frame.
    static int quit(lua_State *state);
};

} // namespace Tovarin::EngineCore
