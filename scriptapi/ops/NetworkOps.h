#pragma once

#include "kernel/Kernel.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The operations of the script network package on the kernel's network
// state, shared by its faces: server and session keys, the server list and
// the choice of the current server. Requests to the host's networking
// system go through the kernel, which refuses them without a host.
class NetworkOps
{
public:
    // The kernel's network state; null before the kernel is initialised.
    static Kernel::NetworkInfos *GetInfos();

    // The key of a server or session name: its CRC-32, 0 for no name.
    static uint32_t GetKey(char const *name);

    // The server at a position of the list (ascending key); null past it.
    static Kernel::ServerInfos const *GetServerAt(uint32_t index);

    // Makes the named server current (listing it when it is new) and sets
    // the current server state to pending, the empty name included.
    static void SetCurrentServer(char const *name);

    // The host is asked to open a server on the port's low 16 bits; the
    // current server state is reset first, whether the host exists or not.
    static void CreateServer(uint32_t port);
    static void SearchForServers(uint32_t port);
    static void Authenticate(char const *url, char const *login, char const *password);
    static void Disconnect();
};

} // namespace Tovarin::EngineCore
