// The native network package: the kernel's network state and the requests
// that go to the host's networking system through NetworkOps (the kernel
// warns "Networking system not available..." when the host has not
// installed the matching callback).

#include "scriptapi/native/AINativeAPI.h"

#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/NetworkOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;

} // namespace

// The login and password go to the host only; they are never logged.
int AINativeAPI::network_authenticate(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    NetworkOps::Authenticate(Args::String(count, arguments, 0), Args::String(count, arguments, 1),
                             Args::String(count, arguments, 2));
    return 0;
}

int AINativeAPI::network_disconnect(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    NetworkOps::Disconnect();
    return 0;
}

int AINativeAPI::network_getStatus(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    Results::Number(results[0], float(infos != nullptr ? uint32_t(infos->iNetworkStatus) : 0));
    return 1;
}

int AINativeAPI::network_getServerCount(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    Results::Number(results[0], float(infos != nullptr ? infos->hServers.GetCount() : 0));
    return 1;
}

int AINativeAPI::network_getServerNameAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    Kernel::ServerInfos const *server = NetworkOps::GetServerAt(Args::Unsigned(count, arguments, 0));
    Results::String(results[0], server != nullptr ? server->sName.GetBuffer() : "");
    return 1;
}

int AINativeAPI::network_setCurrentServer(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    NetworkOps::SetCurrentServer(Args::String(count, arguments, 0));
    return 0;
}

// The handle holds the server's key itself; no current server gives nil.
int AINativeAPI::network_getCurrentServer(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    uint32_t const key = infos != nullptr ? infos->iCurrentServerID : 0;
    Results::Handle(results[0], AIStack::eHandleServerInfos, reinterpret_cast<void *>(uintptr_t(key)));
    return 1;
}

int AINativeAPI::network_createServer(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    NetworkOps::CreateServer(Args::Word(count, arguments, 0));
    return 0;
}

int AINativeAPI::network_searchForServers(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    NetworkOps::SearchForServers(Args::Word(count, arguments, 0));
    return 0;
}

} // namespace Tovarin::EngineCore
