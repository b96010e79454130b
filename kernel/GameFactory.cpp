#include "kernel/GameFactory.h"

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"

namespace Tovarin::EngineCore {

GameFactory::~GameFactory()
{
    DumpContent();
    RemoveAllGames();
    aGames.RemoveAll(true);
}

Game *GameFactory::CreateEmptyGame()
{
    Game *game = nullptr;
    if (Memory::New(game, this) == nullptr)
        return nullptr;
    if (aGames.Add(game) == Array<Game *>::kInvalidIndex) {
        // A game that cannot be listed would never be stepped nor freed.
        Log::Error(0, "Not enough memory to list a new game.");
        game->Release();
        return nullptr;
    }
    return game;
}

void GameFactory::StopAllGames()
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->Stop();
}

void GameFactory::DumpContent() const
{
    static char const *const kRule = "========================";
    Log::Message(0, kRule);
    Log::Message(0, "Dumping Game Factory :");
    Log::Message(0, kRule);
    Log::MessageF(0, "Games (%d) :", int(aGames.GetCount()));
    for (uint32_t i = 0; i < aGames.GetCount(); ++i) {
        String const &name = aGames[i]->GetName();
        Log::MessageF(0, "    -> '%s' (%d)", name.IsEmpty() ? "Unknown" : name.GetBuffer(),
                      int(aGames[i]->GetRefCount()));
    }
    Log::Message(0, kRule);
}

void GameFactory::RemoveAllGames()
{
    // Each release takes the game's whole count down, so that its destructor
    // removes it from the list.
    while (aGames.GetCount() > 0) {
        Game *game = aGames[0];
        uint32_t references = game->GetRefCount();
        for (uint32_t i = 0; i < references; ++i)
            game->Release();
    }
}

bool GameFactory::RemoveGame(Game *game) { return aGames.Remove(game); }

} // namespace Tovarin::EngineCore
