/*
 * Creates, looks up and destroys games, and keeps the list that the run, pause, resume, stop and
 * restart calls walk. GetGame hands out a listed game or loads and lists a new one, while
 * CreateEmptyGame lists a game without loading anything. Either way the caller owns one reference
 * to what it gets and has to release it. Teardown logs the list first, then releases the games
 * until the list is empty.
 */
#include "kernel/GameFactory.h"

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"

namespace Tovarin::EngineCore {

GameFactory::~GameFactory()
{
    // Logged before the games go, so the reference counts shown are those that other holders still
    // had.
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

Game *GameFactory::GetGame(String const &name)
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        if (aGames[i]->GetName() == name) {
            aGames[i]->AddRef();
            return aGames[i];
        }
    Game *game = nullptr;
    if (Memory::New(game, this) == nullptr)
        return nullptr;
    // Load builds the file path from the name, so the name has to be set first. The game is listed
    // only once loaded, so a failed load never shows up in a lookup.
    game->SetName(name);
    if (!game->Load()) {
        game->Release();
        return nullptr;
    }
    if (aGames.Add(game) == Array<Game *>::kInvalidIndex) {
        // A game that cannot be listed would never be stepped.
        Log::Error(0, "Not enough memory to list a new game.");
        game->Release();
        return nullptr;
    }
    return game;
}

bool GameFactory::RunAllGames()
{
    // A game that fails to run doesn't stop the later ones from running; it only turns the result
    // to false.
    bool result = true;
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        if (!aGames[i]->Run())
            result = false;
    return result;
}

void GameFactory::PauseAllGames()
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->Pause();
}

void GameFactory::ResumeAllGames()
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->Resume();
}

void GameFactory::StopAllGames()
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->Stop();
}

void GameFactory::RestartAllGames()
{
    for (uint32_t i = 0; i < aGames.GetCount(); ++i) {
        // Kept in a local so that Run reaches the game just stopped, even if the list moves during
        // Stop.
        Game *game = aGames[i];
        game->Stop();
        game->Run();
    }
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
        // Read once, before the loop, because the last release destroys the game and its count
        // with it. A count of 3 gives exactly three releases.
        uint32_t references = game->GetRefCount();
        for (uint32_t i = 0; i < references; ++i)
            game->Release();
    }
}

bool GameFactory::RemoveGame(Game *game) { return aGames.Remove(game); }

} // namespace Tovarin::EngineCore
