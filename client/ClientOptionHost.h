#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {
class Game;
}

namespace Tovarin::ClientCore {

class HTTPConnectionManager;

// What the option set and the operations that apply it need of the client
// that owns them: its game, its state, its download cache and its HTTP
// manager. The player client implements it; tests give a recording one.
class ClientOptionHost
{
public:
    // The client state in which the loading pack is being started.
    static constexpr uint32_t kStateStartingLoadingPack = 1;

    virtual ~ClientOptionHost() = default;

    // Game::SetOption(option, value, apply) on the game.
    virtual void SetGameOption(EngineCore::Game *game, uint32_t option, uint32_t value, bool apply) = 0;
    // The game the client runs; null when none.
    virtual EngineCore::Game *GetClientGame() const = 0;
    virtual uint32_t GetClientState() const = 0;
    // Sets the download cache's empty-on-quit and network-streams flags;
    // nothing when the client has no cache.
    virtual void SetFileCacheOptions(bool emptyOnQuit, bool networkStreams) = 0;
    // The HTTP manager of the client's network link; null without a link.
    virtual HTTPConnectionManager *GetHTTPManager() const = 0;
};

} // namespace Tovarin::ClientCore
