#pragma once

#include "files/PakFile.h"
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
    using GameCallback = void (*)(String const &name, void *user);

    // The listed game of that name with one more reference, or else a new
    // game loaded from its description file; null when it cannot be loaded
    // (or listed).
    Game *GetGame(String const &name);
    // A new game holding the reference it was created with; null when
    // memory runs out.
    Game *CreateEmptyGame();

    uint32_t GetGameCount() const { return aGames.GetCount(); }
    // Null past the end.
    Game *GetGameAt(uint32_t index) const { return index < aGames.GetCount() ? aGames[index] : nullptr; }

    // Each runs on the games in list order; the count is read again after
    // every game, which may leave the list during its own call.
    bool RunAllGames();
    void PauseAllGames();
    void ResumeAllGames();
    void StopAllGames();
    void RestartAllGames();
    // Logs the listed games (category 0).
    void DumpContent() const;

    // The folder under the kernel's work path that holds ".gam" files.
    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // Stored for authoring tools; the player never calls them.
    void SetGameLoadedCallback(GameCallback callback, void *user) { oGameLoaded = {callback, user}; }
    void SetGameUnloadedCallback(GameCallback callback, void *user) { oGameUnloaded = {callback, user}; }
    void SetGameModifiedCallback(GameCallback callback, void *user) { oGameModified = {callback, user}; }
    void SetGameReloadedCallback(GameCallback callback, void *user) { oGameReloaded = {callback, user}; }
    void SetGameSavedCallback(GameCallback callback, void *user) { oGameSaved = {callback, user}; }
    void SetGameWillSaveCallback(GameCallback callback, void *user) { oGameWillSave = {callback, user}; }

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

    void OnGameLoaded(String const &) {}
    void OnGameUnloaded(String const &) {}
    void OnGameModified(String const &) {}
    void OnGameReloaded(String const &) {}
    void OnGameSaved(String const &) {}
    void OnGameWillSave(String const &) {}

private:
    struct Hook
    {
        GameCallback pCallback = nullptr;
        void *pUser = nullptr;
    };

    Array<Game *> aGames;
    String sRootDirectory = PakFile::kGameFolder;
    Hook oGameLoaded;
    Hook oGameUnloaded;
    Hook oGameModified;
    Hook oGameReloaded;
    Hook oGameSaved;
    Hook oGameWillSave;
};

} // namespace Tovarin::EngineCore
