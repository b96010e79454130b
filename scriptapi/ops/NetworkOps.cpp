/*
 * Keeps the kernel's record of known servers and of the current one, and forwards connection
 * requests to the kernel. Servers are identified by a key computed from their name, so choosing
 * one by name means computing the key, storing it and adding a list entry if needed. The record is
 * shared with the code that carries out the connection, which learns of a new choice from the
 * pending status. Without a kernel, or without its record, the operations on it change nothing.
 */
#include "scriptapi/ops/NetworkOps.h"

#include "foundation/Crc32.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

namespace {

constexpr int32_t kNetworkServerStatusNone = 0;
constexpr int32_t kNetworkServerStatusPending = 1;

char const *NetworkTextOrEmpty(char const *text) { return text != nullptr ? text : ""; }

} // namespace

Kernel::NetworkInfos *NetworkOps::GetInfos()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetNetworkInfos() : nullptr;
}

uint32_t NetworkOps::GetKey(char const *name)
{
    // Null and empty names share the key 0, which SetCurrentServer reads as no server and does not
    // add to the list.
    return name != nullptr && name[0] != '\0' ? Crc32::Compute(name, 0) : 0;
}

Kernel::ServerInfos const *NetworkOps::GetServerAt(uint32_t index)
{
    Kernel::NetworkInfos const *infos = GetInfos();
    if (infos == nullptr || index >= infos->hServers.GetCount())
        return nullptr;
    // The position was checked against the count above; it is a place in the list, not a server
    // key.
    return infos->hServers.GetAt(index);
}

void NetworkOps::SetCurrentServer(char const *name)
{
    Kernel::NetworkInfos *infos = GetInfos();
    if (infos == nullptr)
        return;
    uint32_t const key = GetKey(name);
    infos->iCurrentServerID = key;
    // A server the list does not know yet is listed under its name; one it
    // knows keeps its record.
    if (key != 0 && !infos->hServers.Contains(key) && infos->hServers.AddEmpty(key))
        infos->hServers.Get(key)->sName = String(name);
    // The client's network layer connects and reports the outcome.
    infos->iCurrentServerStatus = kNetworkServerStatusPending;
}

void NetworkOps::CreateServer(uint32_t port)
{
    if (Kernel::NetworkInfos *infos = GetInfos())
        infos->iCurrentServerStatus = kNetworkServerStatusNone;
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->NetworkCreateHost(uint16_t(port));
}

void NetworkOps::SearchForServers(uint32_t port)
{
    // The port is cut to 16 bits as in CreateServer: 65616 is passed on as 80.
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->NetworkSearchLANServer(uint16_t(port));
}

void NetworkOps::Authenticate(char const *url, char const *login, char const *password)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return;
    // The password goes to the host only: it is never logged.
    kernel->NetworkAuthenticate(String(NetworkTextOrEmpty(url)), String(NetworkTextOrEmpty(login)),
                                String(NetworkTextOrEmpty(password)));
}

void NetworkOps::Disconnect()
{
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->NetworkDisconnect();
}

} // namespace Tovarin::EngineCore
