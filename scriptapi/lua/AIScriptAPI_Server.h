#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `server` package: the state, name, ping delays and session list of
// the current server, the choice of its current session, and events sent
// to users (sendEvent is the user package's event sender).
class AIScriptAPI_Server
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getStatus(lua_State *state);
    static int getName(lua_State *state);
    static int getCurrentPingDelay(lua_State *state);
    static int getAveragePingDelay(lua_State *state);
    static int getSessionCount(lua_State *state);
    static int getSessionNameAt(lua_State *state);
    static int getSessionUserCountAt(lua_State *state);
    static int setCurrentSession(lua_State *state);
    static int getCurrentSession(lua_State *state);
    // (hUser, sAIModel, sEvent, ...): the event's handler call goes to that
    // model of the user, local or remote.
    static int sendEvent(lua_State *state);
};

} // namespace Tovarin::EngineCore
