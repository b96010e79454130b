#pragma once

#include "client/ClientCursor.h"
#include "client/ClientOptionHost.h"
#include "foundation/String.h"
#include "foundation/Timer.h"

#include <cstdint>

namespace Tovarin::EngineCore {
class Game;
class GamePlayer;
class Kernel;
class PakFile;
} // namespace Tovarin::EngineCore

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;

class ClientFileCache;
class ClientGameSession;
class ClientNetLink;
class ClientOptionSet;

// The one object that turns the engine kernel into a player. It binds the
// kernel, owns the client's network link and download cache, fetches the
// pack it is given (from disk, or over http(s) through the cache), opens it (and
// the pack's additional ".sNN" packs), creates and starts the game the pack
// holds, and runs the per-frame state machine that goes from the start-up
// pack to the main pack and steps the kernel. One client exists per
// process; the program entry and the exported C interface reach it through
// the process-wide current client. Everything runs on the frame thread.
class PlayerClient : public ClientOptionHost
{
public:
    enum State : int32_t
    {
        kStateIdle = 0,
        kStateFetchingLoadingPack = 1,
        kStateLoadingPackRuns = 2,
        kStateWaitingForMainPack = 3,
        kStateWaitingForEnvironment = 4,
        kStateMainPackRuns = 5
    };

    enum ClientType : int32_t
    {
        kClientTypeEmbedded = 0,
        kClientTypeGame = 1,
        kClientTypeOptions = 2,
        kClientTypeAbout = 3
    };

    // Game option ids the client reacts to (the application package's
    // kOption constants).
    static constexpr uint32_t kOptionFullscreen = 0;
    static constexpr uint32_t kOptionNetworkStreams = 10;
    static constexpr uint32_t kOptionViewportRotation = 12;
    static constexpr uint32_t kOptionFullscreenWidth = 14;
    static constexpr uint32_t kOptionFullscreenHeight = 15;
    static constexpr uint32_t kOptionNetworkStreamsUseBrowser = 26;
    static constexpr uint32_t kOptionNetworkSocketTimeout = 56;
    static constexpr uint32_t kOptionNetworkHTTPRedirectionEnabled = 73;

    // More frames than this with a rendering error make the client quit.
    static constexpr int32_t kMaxFailedRenderFrames = 3;
    static constexpr char const *kEngineVersion = "2.2.0.3";
    // The client type 0 keeps its window on top for this long after start.
    static constexpr float kRaiseWindowSeconds = 3.0f;

    using QuitCallback = int (*)(void *userData);
    using PlayOverlayMovieCallback = bool (*)(char const *movieAddress, void *userData);
    using StopOverlayMovieCallback = void (*)(void *userData);

    PlayerClient();
    ~PlayerClient() override;
    PlayerClient(PlayerClient const &) = delete;
    PlayerClient &operator=(PlayerClient const &) = delete;

    // The process-wide client shared by the entry and the C interface.
    static PlayerClient *GetCurrent();
    static void SetCurrent(PlayerClient *client);

    // Binds (and starts) the kernel, prepares the work folder, creates the
    // network link and logs the system. False leaves the client unusable.
    bool Init();
    bool StartLoading();
    bool LoadAndStartPack(String const &url);
    // Always true.
    bool ReleaseGame(bool restarting);
    // The client frame step: true while the client runs normally.
    bool RunOneFrame();

    // Hooks handed to the kernel and the game; the client is the last
    // argument.
    static bool OnLoadPackRequest(String const &packURL, String const &environmentSource, void *client);
    static int OnQuitRequest(Game *game, void *client);
    static bool OnPlayOverlayMovie(Game *game, String const &movieAddress, void *client);
    static void OnStopOverlayMovie(Game *game, void *client);
    static void OnGameOptionChanged(Game *game, uint32_t option, uint32_t value, void *client);

    // ---- State --------------------------------------------------------

    State GetState() const { return eState; }
    void SetState(State state) { eState = state; }
    Kernel *GetKernel() const { return pKernel; }
    Game *GetGame() const { return pGame; }
    ClientNetLink *GetNetLink() const { return pNetLink; }
    ClientOptionSet *GetOptions() const { return pOptions; }
    ClientFileCache *GetCache() const { return pCache; }
    ClientGameSession *GetSession() const { return pSession; }

    String const &GetMainPackURL() const { return sMainPackURL; }
    String const &GetEnvironmentSource() const { return sEnvironmentSource; }
    String const &GetLoadingPackURL() const { return sLoadingPackURL; }
    void SetLoadingPackURL(String const &url) { sLoadingPackURL = url; }
    String const &GetExitURL() const { return sExitURL; }
    void SetExitURL(String const &url) { sExitURL = url; }
    String const &GetStartupEnvironment() const { return sStartupEnvironment; }
    void SetStartupEnvironment(String const &xml) { sStartupEnvironment = xml; }
    // The last start-up environment handed to the loading pack's game.
    String const &GetDeliveredStartupEnvironment() const { return sDeliveredStartupEnvironment; }
    String const &GetWorkingDirectory() const { return sWorkingDirectory; }
    void SetWorkingDirectory(String const &directory) { sWorkingDirectory = directory; }

    bool IsStopRequested() const { return bStopRequested; }
    void SetStopRequested(bool stop) { bStopRequested = stop; }
    bool IsFinished() const { return bFinished; }
    bool IsRestartRequested() const { return bRestartRequested; }
    // Set when a pack could not be fetched, opened or started: the
    // program reports it and exits with an error.
    bool HasStartFailed() const { return bStartFailed; }
    // The pack that could not be started, and why.
    String const &GetStartFailure() const { return sStartFailure; }

    int32_t GetClientType() const { return iClientType; }
    // Also the network link's copy.
    void SetClientType(int32_t type);

    // Containers are opaque window handles (the player's SDL window).
    void *GetInputContainer() const { return pInputContainer; }
    void SetInputContainer(void *window) { pInputContainer = window; }
    void *GetGraphicContainer() const { return pGraphicContainer; }
    void SetGraphicContainer(void *window) { pGraphicContainer = window; }
    // Top, left, bottom, right.
    void SetInputRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t const *GetInputRectangle() const { return aInputRectangle; }
    // The option set's fullscreen state; false without one.
    bool IsFullscreen() const;

    void SetQuitCallback(QuitCallback callback, void *userData);
    void SetPlayOverlayMovieCallback(PlayOverlayMovieCallback callback, void *userData);
    void SetStopOverlayMovieCallback(StopOverlayMovieCallback callback, void *userData);
    int32_t GetFailedRenderFrames() const { return iFailedRenderFrames; }
    ClientCursor const &GetCursor() const { return oCursor; }

    // What the option set needs of its client.
    void SetGameOption(Game *game, uint32_t option, uint32_t value, bool apply) override;
    Game *GetClientGame() const override { return pGame; }
    uint32_t GetClientState() const override { return uint32_t(eState); }
    void SetFileCacheOptions(bool emptyOnQuit, bool networkStreams) override;
    static constexpr char const *kRevalidateCacheOption = "RevalidateCache";
    HTTPConnectionManager *GetHTTPManager() const override;

    // The "KVROption." variables the options and about packs read from
    // their current user: the system, the option set's values and the
    // display modes.
    void WriteOptionVariables(EngineCore::GamePlayer *player) const;
    // Answers the options pack's two requests, each once: emptying the
    // cache, and taking its values back into the option set.
    void ReadOptionVariables(EngineCore::GamePlayer *player);

private:
    // The pack's fetch progress: 1 when it is complete on disk, below 0
    // when it cannot be had. A web address is fetched through the cache,
    // which is asked for it the first time.
    float GetPackStatus(String const &url);
    // Like GetPackStatus, without asking for anything.
    float GetKnownPackStatus(String const &url);
    // Where the pack's bytes are on disk, and where they begin there (a
    // cached download starts behind its cache header).
    void GetPackLocation(String const &url, String &localPath, uint32_t &startOffset);
    static bool IsWebAddress(String const &url);
    bool CreateOptions();
    bool StartDevices();
    // Opens the input device on the input container.
    void StartInput();
    bool OpenPack(String const &localPath, uint32_t startOffset, String &gameName, String &pluginsFolder);
    void OpenAdditionalPacks(String const &url, String const &localPath);
    bool CreateNetworkObjects();
    void StepHostKeys();
    // Shows, hides and shapes the system cursor as the users' HUDs ask.
    void UpdateClientCursor();
    void RaiseWindow();
    Game *CreateGame(String const &gameName);
    // The game's hooks into this client and the path of the pack it came from.
    void InstallGameHooks(Game *game, String const &localPath);
    void SetGameWorkingFolder(String const &url);
    void StartGame(String const &url);
    void ApplyCacheRevalidateOption();
    // Makes the session forget its game, then stops and destroys the game.
    void DestroyGame(Game *game);
    // Parses an environment document into the session's document.
    void LoadSessionDocument(String const &text);
    // Names the pack and the reason it did not start; a pack entry found
    // damaged since the pack started is given as the reason.
    void FailStart(String const &url, char const *reason);
    // True, with a text naming the entry and its pack, when a pack entry was
    // found damaged since the last call or the pack's start.
    bool TakeDamagedEntry(String &text);
    void HandleStartFailure();
    // False, after stopping the client, when the fetch has failed.
    bool CheckFetch(String const &url, float status);
    void LogSystem() const;
    bool StepLoadingPack();
    bool StepMainPack();
    bool StepEnvironment();
    bool StepGame();
    // A pack entry found damaged before the game entered its first scene
    // stops the start (false); later ones are reported on standard error.
    bool CheckDamagedPacks();

    State eState = kStateIdle;
    String sMainPackURL;
    String sEnvironmentSource;
    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    ClientNetLink *pNetLink = nullptr;
    ClientOptionSet *pOptions = nullptr;
    ClientGameSession *pSession = nullptr;
    ClientFileCache *pCache = nullptr;
    void *pInputContainer = nullptr;
    void *pGraphicContainer = nullptr;
    int32_t aInputRectangle[4] = {0, 0, 0, 0};
    String sLoadingPackURL;
    String sExitURL;
    String sStartupEnvironment;
    String sDeliveredStartupEnvironment;
    String sWorkingDirectory;
    bool bStopRequested = false;
    bool bFinished = false;
    bool bRestartRequested = true;
    bool bStartFailed = false;
    String sStartFailure;
    // The pack that runs, the damaged-entry count when it started, and
    // whether its game has entered a scene since.
    String sRunningPackURL;
    uint32_t iDamagedEntries = 0;
    bool bSceneEntered = false;
    int32_t iClientType = kClientTypeGame;
    QuitCallback pQuitCallback = nullptr;
    void *pQuitUserData = nullptr;
    int32_t iFailedRenderFrames = 0;
    PlayOverlayMovieCallback pPlayOverlayMovieCallback = nullptr;
    void *pPlayOverlayMovieUserData = nullptr;
    StopOverlayMovieCallback pStopOverlayMovieCallback = nullptr;
    void *pStopOverlayMovieUserData = nullptr;
    ClientCursor oCursor;
    EngineCore::Timer oStartTimer;
    // How long the network configuration has been awaited.
    EngineCore::Timer oEnvironmentTimer;
    bool bAltEnterHeld = false;
    bool bAltF4Held = false;
};

} // namespace Tovarin::ClientCore
