/*
 * Gives scripts the state of the current server and its sessions, and sends events to users. A
 * server handle carries a numeric key in place of a pointer; the getters check or look up that key
 * through ServerOps and answer just for the current server, falling back to 0, an empty string or
 * a nil handle. NetworkOps supplies the status, the ping delays and the current session's key.
 * sendEvent stands apart: it takes a user handle and forwards its remaining arguments through a
 * callback.
 */
#include "scriptapi/lua/AIScriptAPI_Server.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/NetworkOps.h"
#include "scriptapi/ops/ServerOps.h"

#include <cstdint>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The `...` of sendEvent stands for the arguments from position 4 on, which go out with the event.
ScriptAPIFunction const aServerFunctions[] = {
    {"getStatus", AIScriptAPI_Server::getStatus, "nStatus", "hServer", "", 0},
    {"getName", AIScriptAPI_Server::getName, "sName", "hServer", "", 0},
    {"getCurrentPingDelay", AIScriptAPI_Server::getCurrentPingDelay, "nDelay", "hServer", "", 0},
    {"getAveragePingDelay", AIScriptAPI_Server::getAveragePingDelay, "nDelay", "hServer", "", 0},
    {"getSessionCount", AIScriptAPI_Server::getSessionCount, "nCount", "hServer", "", 0},
    {"getSessionNameAt", AIScriptAPI_Server::getSessionNameAt, "sName", "hServer, nIndex", "", 0},
    {"getSessionUserCountAt", AIScriptAPI_Server::getSessionUserCountAt, "nCount", "hServer, nIndex", "", 0},
    {"setCurrentSession", AIScriptAPI_Server::setCurrentSession, "", "hServer, sName", "", 0},
    {"getCurrentSession", AIScriptAPI_Server::getCurrentSession, "hSession", "hServer", "", 0},
    {"sendEvent", AIScriptAPI_Server::sendEvent, "", "hServer, sAIModel, sEvent, ...", "", 1},
};

// kStatusNone is 0, the same number getStatus pushes for a server that is not the current one, so
// a script needs one test for both cases.
ScriptAPIConstant const aServerConstants[] = {
    {"kStatusConnected", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kStatusPending", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kStatusNone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
};

// The server key of argument 1: a missing handle, or one of another kind,
// reads as key 0.
uint32_t ServerKeyArgument(lua_State *state)
{
    // The pointer is not dereferenced: its value is the key. The step through uintptr_t is needed
    // because a 64-bit pointer cannot be cast directly to a 32-bit integer.
    return uint32_t(uintptr_t(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleServerInfos)));
}

int ServerPushNumber(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Server::GetPackage()
{
    static ScriptAPIPackage package("server", "", aServerFunctions, aServerConstants);
    return package;
}

int AIScriptAPI_Server::getStatus(lua_State *state)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    bool const current = ServerOps::IsCurrent(ServerKeyArgument(state));
    // `infos` is read only when the key matches the current server.
    ScriptAPILua::PushUnsigned(state, current ? uint32_t(infos->iCurrentServerStatus) : 0);
    return 1;
}

int AIScriptAPI_Server::getName(lua_State *state)
{
    Kernel::ServerInfos const *server = ServerOps::GetCurrentServer(ServerKeyArgument(state));
    // An empty string replaces the name when the key finds no server, so scripts get a string in
    // both cases.
    ScriptAPILua::PushString(state, server != nullptr ? server->sName : String());
    return 1;
}

int AIScriptAPI_Server::getCurrentPingDelay(lua_State *state)
{
    bool const current = ServerOps::IsCurrent(ServerKeyArgument(state));
    // 0 can mean a delay of zero or a server that is not current; getStatus helps to tell them
    // apart.
    return ServerPushNumber(state, current ? NetworkOps::GetInfos()->fCurrentPingDelay : 0.0f);
}

int AIScriptAPI_Server::getAveragePingDelay(lua_State *state)
{
    bool const current = ServerOps::IsCurrent(ServerKeyArgument(state));
    return ServerPushNumber(state, current ? NetworkOps::GetInfos()->fAveragePingDelay : 0.0f);
}

int AIScriptAPI_Server::getSessionCount(lua_State *state)
{
    Kernel::ServerInfos const *server = ServerOps::GetCurrentServer(ServerKeyArgument(state));
    // With no server the count is 0, so a script's loop over the sessions does not run.
    ScriptAPILua::PushUnsigned(state, server != nullptr ? server->hSessions.GetCount() : 0);
    return 1;
}

int AIScriptAPI_Server::getSessionNameAt(lua_State *state)
{
    // Key and index are resolved in one lookup; if it finds no session the name is empty.
    Kernel::SessionInfos const *session =
        ServerOps::GetSessionAt(ServerKeyArgument(state), ScriptAPILua::ToInteger(state, 2));
    ScriptAPILua::PushString(state, session != nullptr ? session->sName : String());
    return 1;
}

int AIScriptAPI_Server::getSessionUserCountAt(lua_State *state)
{
    Kernel::SessionInfos const *session =
        ServerOps::GetSessionAt(ServerKeyArgument(state), ScriptAPILua::ToInteger(state, 2));
    ScriptAPILua::PushUnsigned(state, session != nullptr ? session->iUserCount : 0);
    return 1;
}

int AIScriptAPI_Server::setCurrentSession(lua_State *state)
{
    // There is no result, so a script has to ask getCurrentSession or getStatus afterwards to see
    // what happened.
    ServerOps::SetCurrentSession(ServerKeyArgument(state), ScriptAPILua::ToString(state, 2));
    return 0;
}

int AIScriptAPI_Server::getCurrentSession(lua_State *state)
{
    bool const current = ServerOps::IsCurrent(ServerKeyArgument(state));
    // SessionKeyArgument in the session package turns this handle back into the same key.
    uint32_t const key = current ? NetworkOps::GetInfos()->iCurrentSessionID : 0;
    // The handle carries the key itself; key 0 pushes nil.
    ScriptAPILua::PushHandle(state, AIStack::eHandleSessionInfos, reinterpret_cast<void *>(uintptr_t(key)));
    return 1;
}

int AIScriptAPI_Server::sendEvent(lua_State *state)
{
    // Only a user handle names a user: a server handle carries a key, which
    // must never be taken for a user.
    GamePlayer *user = ServerOps::FindEventUser(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleUser));
    // Without a model name nothing is sent, and nothing is left pending.
    ScriptAPIEventArguments::Source arguments{state, 4, {"", false}};
    // The callback gets the address of a local, which is valid only until this function returns.
    // Its 4 is the first position after user, model and event name.
    ServerOps::SendEvent(user, ScriptAPILua::ToString(state, 2), ScriptAPILua::ToString(state, 3),
                         ScriptAPIEventArguments::PushSource, &arguments);
    return 0;
}

} // namespace Tovarin::EngineCore
