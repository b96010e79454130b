// The native server and session packages: the server the engine is
// connected to, its sessions and the choice of the current session, and
// events sent to users' AI models (server.sendEvent, also user.sendEvent).
// Each callback reads its records, calls the ServerOps or SessionOps
// operation the Lua faces call too, and writes its results.

#include "scriptapi/native/AINativeAPI.h"

#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/ops/NetworkOps.h"
#include "scriptapi/ops/ServerOps.h"
#include "scriptapi/ops/SessionOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The key a server or session handle carries; a handle that names nothing,
// or one of another kind, reads as key 0.
uint32_t NativeNetworkKey(int count, Record const *arguments, uint32_t kind)
{
    return uint32_t(uintptr_t(Args::HandleTarget(count, arguments, 0, kind)));
}

uint32_t NativeServerKey(int count, Record const *arguments)
{
    return NativeNetworkKey(count, arguments, AIStack::eHandleServerInfos);
}

int NativeServerNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeServerText(Record *results, String const *text)
{
    Results::String(results[0], text != nullptr ? text->GetBuffer() : "");
    return 1;
}

} // namespace

int AINativeAPI::server_getStatus(int count, Record const *arguments, Record *results)
{
    bool const current = ServerOps::IsCurrent(NativeServerKey(count, arguments));
    return NativeServerNumber(results, current ? float(uint32_t(NetworkOps::GetInfos()->iCurrentServerStatus)) : 0.0f);
}

int AINativeAPI::server_getName(int count, Record const *arguments, Record *results)
{
    Kernel::ServerInfos const *server = ServerOps::GetCurrentServer(NativeServerKey(count, arguments));
    return NativeServerText(results, server != nullptr ? &server->sName : nullptr);
}

int AINativeAPI::server_getCurrentPingDelay(int count, Record const *arguments, Record *results)
{
    bool const current = ServerOps::IsCurrent(NativeServerKey(count, arguments));
    return NativeServerNumber(results, current ? NetworkOps::GetInfos()->fCurrentPingDelay : 0.0f);
}

int AINativeAPI::server_getAveragePingDelay(int count, Record const *arguments, Record *results)
{
    bool const current = ServerOps::IsCurrent(NativeServerKey(count, arguments));
    return NativeServerNumber(results, current ? NetworkOps::GetInfos()->fAveragePingDelay : 0.0f);
}

int AINativeAPI::server_getSessionCount(int count, Record const *arguments, Record *results)
{
    Kernel::ServerInfos const *server = ServerOps::GetCurrentServer(NativeServerKey(count, arguments));
    return NativeServerNumber(results, server != nullptr ? float(server->hSessions.GetCount()) : 0.0f);
}

int AINativeAPI::server_getSessionNameAt(int count, Record const *arguments, Record *results)
{
    Kernel::SessionInfos const *session =
        ServerOps::GetSessionAt(NativeServerKey(count, arguments), Args::Unsigned(count, arguments, 1));
    return NativeServerText(results, session != nullptr ? &session->sName : nullptr);
}

int AINativeAPI::server_getSessionUserCountAt(int count, Record const *arguments, Record *results)
{
    Kernel::SessionInfos const *session =
        ServerOps::GetSessionAt(NativeServerKey(count, arguments), Args::Unsigned(count, arguments, 1));
    return NativeServerNumber(results, session != nullptr ? float(session->iUserCount) : 0.0f);
}

int AINativeAPI::server_setCurrentSession(int count, Record const *arguments, Record *)
{
    ServerOps::SetCurrentSession(NativeServerKey(count, arguments), Args::String(count, arguments, 1));
    return 0;
}

int AINativeAPI::server_getCurrentSession(int count, Record const *arguments, Record *results)
{
    bool const current = ServerOps::IsCurrent(NativeServerKey(count, arguments));
    uint32_t const key = current ? NetworkOps::GetInfos()->iCurrentSessionID : 0;
    // The handle carries the key itself; key 0 gives nil.
    Results::Handle(results[0], AIStack::eHandleSessionInfos, reinterpret_cast<void *>(uintptr_t(key)));
    return 1;
}

int AINativeAPI::server_sendEvent(int count, Record const *arguments, Record *)
{
    // Only a user handle names a user: a server handle carries a key, which
    // must never be taken for a user.
    GamePlayer const *user =
        ServerOps::FindEventUser(Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
    ScriptAPIEventArguments::RecordSource tail{arguments, count, 3, {"", false}};
    ServerOps::SendEvent(user, Args::String(count, arguments, 1), Args::String(count, arguments, 2),
                         ScriptAPIEventArguments::PushRecords, &tail);
    return 0;
}

int AINativeAPI::user_sendEvent(int count, Record const *arguments, Record *results)
{
    return server_sendEvent(count, arguments, results);
}

int AINativeAPI::session_getStatus(int count, Record const *arguments, Record *results)
{
    int32_t const status = SessionOps::GetStatus(NativeNetworkKey(count, arguments, AIStack::eHandleSessionInfos));
    return NativeServerNumber(results, float(uint32_t(status)));
}

int AINativeAPI::session_getName(int count, Record const *arguments, Record *results)
{
    Kernel::SessionInfos const *session =
        SessionOps::GetCurrentSession(NativeNetworkKey(count, arguments, AIStack::eHandleSessionInfos));
    return NativeServerText(results, session != nullptr ? &session->sName : nullptr);
}

} // namespace Tovarin::EngineCore
