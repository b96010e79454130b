/*
 * Answers script questions about the current server from the shared network state, and records a
 * script's choice of session there. Each server method fetches that state anew from NetworkOps and
 * compares the key with the current server id before it touches a record. Choosing a session marks
 * it pending in the state; no connection is opened here. Event users and event messages go through
 * the current game instead and do not depend on the network state.
 */
#include "scriptapi/ops/ServerOps.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/MessageManager.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/NetworkOps.h"

namespace Tovarin::EngineCore {

namespace {

constexpr int32_t kServerSessionStatusPending = 1;
constexpr int32_t kServerStatusPending = 1;
char const kServerNotConnected[] = "You must connect to a server in order to create or connect to a session";

} // namespace

bool ServerOps::IsCurrent(uint32_t key)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    return infos != nullptr && infos->iCurrentServerID == key;
}

Kernel::ServerInfos const *ServerOps::GetCurrentServer(uint32_t key)
{
    Kernel::NetworkInfos const *infos = NetworkOps::GetInfos();
    if (infos == nullptr || infos->iCurrentServerID != key)
        return nullptr;
    return infos->hServers.Get(key);
}

Kernel::SessionInfos const *ServerOps::GetSessionAt(uint32_t key, uint32_t index)
{
    Kernel::ServerInfos const *server = GetCurrentServer(key);
    if (server == nullptr || index >= server->hSessions.GetCount())
        return nullptr;
    return server->hSessions.GetAt(index);
}

void ServerOps::SetCurrentSession(uint32_t key, char const *name)
{
    Kernel::NetworkInfos *infos = NetworkOps::GetInfos();
    if (infos == nullptr)
        return;
    // A missing network state returns silently above; only a key that is not current warns.
    if (infos->iCurrentServerID != key) {
        Log::Warning(LogCategory::kScripting, kServerNotConnected);
        return;
    }
    uint32_t const sessionKey = NetworkOps::GetKey(name);
    // Id and status are set together, so a new choice does not keep the status of the session
    // before it.
    infos->iCurrentSessionID = sessionKey;
    infos->iCurrentSessionStatus = kServerSessionStatusPending;
    // Leaving the session: the server is asked for again.
    if (sessionKey == 0) {
        infos->iCurrentServerStatus = kServerStatusPending;
        return;
    }
    Kernel::ServerInfos *server = infos->hServers.Get(key);
    // A record is made only for a key the list does not hold, so a listed session keeps its name
    // and user count. If the add fails, the choice still stands, without a record.
    if (server != nullptr && !server->hSessions.Contains(sessionKey) &&
        server->hSessions.AddEmpty(sessionKey)) {
        Kernel::SessionInfos *session = server->hSessions.Get(sessionKey);
        session->sName = String(name);
        session->iUserCount = 0;
    }
}

GamePlayer *ServerOps::FindEventUser(void const *user)
{
    Kernel *kernel = Kernel::GetInstance();
    return ApplicationOps::FindUser(kernel != nullptr ? kernel->GetCurrentGame() : nullptr, user);
}

void ServerOps::SendEvent(GamePlayer const *user, char const *model, char const *event, EventArgumentPusher push,
                          void *context)
{
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    if (user == nullptr || model == nullptr || manager == nullptr)
        return;
    ObjectOps::QueueEventMessage(*manager, user, model, MessageManager::eAIMessageTypeUserHandler, event, push,
                                 context);
}

} // namespace Tovarin::EngineCore
