#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Game;

// The list of games loaded in the engine, in creation order. The list holds
// no references of its own: a game stays listed from its creation until its
// destructor removes it. Only the kernel creates the factory.
class GameFactory
{
public:
    // A new game holding the reference it was created with; null when
    // memory runs out.
    Game *CreateEmptyGame();

    uint32_t GetGameCount() const { return aGames.GetCount(); }
    // Null past the end.
    Game *GetGameAt(uint32_t index) const { return index < aGames.GetCount() ? aGames[index] : nullptr; }

    void StopAllGames();
    // Logs the listed games (category 0).
    void DumpContent() const;

protected:
    friend class Kernel;
    friend class Game;
    friend class Memory;

    GameFactory() = default;
    // Logs the list, then destroys every game, whatever references other
    // holders still have.
    ~GameFactory();

    void RemoveAllGames();
    bool RemoveGame(Game *game);

private:
    Array<Game *> aGames;
    String sRootDirectory = "Games/";
};

} // namespace Tovarin::EngineCore
