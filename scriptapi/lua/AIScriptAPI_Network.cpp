/*
 * Exposes the kernel's networking to scripts as the `network` package. Requests such as
 * authenticating, creating a server or searching are passed to NetworkOps and return nothing, so a
 * script learns how they went by calling getStatus and the server queries later. Those queries
 * read the kernel's network infos afresh on each call and answer with 0, nil or a string without
 * content when there is nothing to read.
 */
#include "scriptapi/lua/AIScriptAPI_Network.h"

#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/NetworkOps.h"

#include <cstdint>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aNetworkFunctions[] = {
    {"authenticate", AIScriptAPI_Network::authenticate, "", "sURL, sLogin, sPassword", "", 1},
    {"disconnect", AIScriptAPI_Network::disconnect, "", "", "", 0},
    {"getStatus", AIScriptAPI_Network::getStatus, "nStatus", "", "", 0},
    {"getServerCount", AIScriptAPI_Network::getServerCount, "nCount", "", "", 0},
    {"getServerNameAt", AIScriptAPI_Network::getServerNameAt, "sName", "nIndex", "", 0},
    {"setCurrentServer", AIScriptAPI_Network::setCurrentServer, "", "sName", "", 0},
    {"getCurrentServer", AIScriptAPI_Network::getCurrentServer, "hServer", "", "", 0},
    {"createServer", AIScriptAPI_Network::createServer, "", "nPort", "", 0},
    {"searchForServers", AIScriptAPI_Network::searchForServers, "", "nPort", "", 0},
};

// The status numbers are what getStatus returns unconverted, so they must match the values of
// iNetworkStatus. They are written as floats, which hold whole numbers of this size, 5354
// included, exactly.
ScriptAPIConstant const aNetworkConstants[] = {
    {"kStatusAuthenticated", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kStatusPending", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kStatusNone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kStatusSearchFinished", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kDefaultServerPort", ScriptAPIConstant::eKindNumber, 5354.0f, nullptr},
    {"kBluetoothServerPort", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
};

} // namespace

ScriptAPIPackage &AIScriptAPI_Network::GetPackage()
{
    static ScriptAPIPackage package("network", "", aNetworkFunctions, aNetworkConstants);
    return package;
}

int AIScriptAPI_Network::authenticate(lua_State *state)
{
    // Each text is read before the next, as a number argument's slot is
    // replaced by its text.
    char const *url = ScriptAPILua::ToString(state, 1);
    char const *login = ScriptAPILua::ToString(state, 2);
    char const *password = ScriptAPILua::ToString(state, 3);
    NetworkOps::Authenticate(url, login, password);
    return 0;
}

int AIScriptAPI_Network::disconnect(lua_State *)
{
    NetworkOps::Disconnect();
    return 0;
}

int AIScriptAPI_Network::getStatus(lua_State *state)
{
    // The infos may be missing, and the answer is then 0, which a script reads as kStatusNone.
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    ScriptAPILua::PushUnsigned(state, infos != nullptr ? uint32_t(infos->iNetworkStatus) : 0);
    return 1;
}

int AIScriptAPI_Network::getServerCount(lua_State *state)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    ScriptAPILua::PushUnsigned(state, infos != nullptr ? infos->hServers.GetCount() : 0);
    return 1;
}

int AIScriptAPI_Network::getServerNameAt(lua_State *state)
{
    Kernel::ServerInfos const *server = NetworkOps::GetServerAt(ScriptAPILua::ToInteger(state, 1));
    // Both branches of the conditional give a String, so the name is copied into a temporary that
    // lives until the push is done. A bad index therefore still yields a string, not nil.
    ScriptAPILua::PushString(state, server != nullptr ? server->sName : String());
    return 1;
}

int AIScriptAPI_Network::setCurrentServer(lua_State *state)
{
    NetworkOps::SetCurrentServer(ScriptAPILua::ToString(state, 1));
    return 0;
}

int AIScriptAPI_Network::getCurrentServer(lua_State *state)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    // The key is widened to pointer size before the cast below. The resulting handle is a number
    // in a pointer's place, so code that receives it must look the server up by key and never
    // follow it as an address.
    uint32_t const key = infos != nullptr ? infos->iCurrentServerID : 0;
    // The handle carries the key itself; key 0 pushes nil.
    ScriptAPILua::PushHandle(state, AIStack::eHandleServerInfos, reinterpret_cast<void *>(uintptr_t(key)));
    return 1;
}

int AIScriptAPI_Network::createServer(lua_State *state)
{
    NetworkOps::CreateServer(ScriptAPILua::ToInteger(state, 1));
    return 0;
}

int AIScriptAPI_Network::searchForServers(lua_State *state)
{
    NetworkOps::SearchForServers(ScriptAPILua::ToInteger(state, 1));
    return 0;
}

} // namespace Tovarin::EngineCore
