#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `network` package: requests to the host's networking system
// (authenticate, disconnect, create a server, search the local network),
// the network state, the known servers and the choice of the current one.
class AIScriptAPI_Network
{
public:
    static ScriptAPIPackage &GetPackage();

    static int authenticate(lua_State *state);
    static int disconnect(lua_State *state);
    static int getStatus(lua_State *state);
    static int getServerCount(lua_State *state);
    static int getServerNameAt(lua_State *state);
    static int setCurrentServer(lua_State *state);
    static int getCurrentServer(lua_State *state);
    static int createServer(lua_State *state);
    static int searchForServers(lua_State *state);
};

} // namespace Tovarin::EngineCore
