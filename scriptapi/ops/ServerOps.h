#pragma once

#include "kernel/Kernel.h"
#include "scriptapi/ops/ObjectOps.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GamePlayer;

// The operations of the script server package, shared by its faces. A
// server handle carries a server key; every question is answered for the
// current server only, so a key that is not current gets the neutral
// answer.
class ServerOps
{
public:
    // Whether the key is the current server's (0 while none is current).
    static bool IsCurrent(uint32_t key);
    // The current server's record when the key is current and listed.
    static Kernel::ServerInfos const *GetCurrentServer(uint32_t key);
    // The session at a position of the current server's list (ascending
    // key); null when the key is not current or past the list.
    static Kernel::SessionInfos const *GetSessionAt(uint32_t key, uint32_t index);

    // Chooses the current session of the current server by name (see the
    // package); a key that is not current changes nothing and warns.
    static void SetCurrentSession(uint32_t key, char const *name);

    // The user of an event: a user the current game still has, local or
    // remote; null otherwise.
    static GamePlayer *FindEventUser(void const *user);
    // Queues the event for the user's model, delivered at the current
    // game's next message delivery: the event's name, then what `push`
    // pushes. Nothing without a user, a model name or a current game.
    static void SendEvent(GamePlayer const *user, char const *model, char const *event, EventArgumentPusher push,
                          void *context);
};

} // namespace Tovarin::EngineCore
