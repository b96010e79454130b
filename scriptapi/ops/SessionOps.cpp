#include "scriptapi/ops/SessionOps.h"

#include "scriptapi/ops/NetworkOps.h"

namespace Tovarin::EngineCore {

namespace {

// The network state while a server is current and the key is its current
// session's; null otherwise.
Kernel::NetworkInfos const *SessionInfosFor(uint32_t key)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    if (infos == nullptr || infos->iCurrentServerID == 0 || infos->iCurrentSessionID != key)
        return nullptr;
    return infos;
}

} // namespace

int32_t SessionOps::GetStatus(uint32_t key)
{
    Kernel::NetworkInfos const *infos = SessionInfosFor(key);
    return infos != nullptr ? infos->iCurrentSessionStatus : 0;
}

Kernel::SessionInfos const *SessionOps::GetCurrentSession(uint32_t key)
{
    Kernel::NetworkInfos const *infos = SessionInfosFor(key);
    if (infos == nullptr)
        return nullptr;
    Kernel::ServerInfos const *server = infos->hServers.Get(infos->iCurrentServerID);
    return server != nullptr ? server->hSessions.Get(key) : nullptr;
}

} // namespace Tovarin::EngineCore
