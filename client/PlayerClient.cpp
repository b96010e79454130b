#include "client/PlayerClient.h"

#include "client/ClientDeviceOptions.h"
#include "client/ClientOptionSet.h"
#include "client/SystemInformation.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"

#include <new>
#include <sys/stat.h>
#include <thread>

namespace Tovarin::ClientCore {

using EngineCore::Crc32;
using EngineCore::FileUtils;
using EngineCore::GameFactory;
using EngineCore::Log;
using EngineCore::Memory;

namespace {

constexpr int kPackCategory = 102;
constexpr int kSystemCategory = 110;
constexpr int kApplicationCategory = 113;
constexpr int kGraphicsCategory = 114;

// The folder games are looked up in, inside packs; a pack without a game
// description leaves the game name at this text.
constexpr char const *kGamesFolder = "Games/";
constexpr char const *kGameSuffix = "gam";
constexpr char const *kFileScheme = "file://";
// The last characters of a pack name that its additional packs replace:
// Vantile.kpx is followed by Vantile.s01 ... Vantile.s09, Vantile.s10 ...
constexpr uint32_t kAdditionalPackSuffixLength = 3;
constexpr uint32_t kMaxAdditionalPacks = 99;

PlayerClient *gCurrentClient = nullptr;

bool IsReadableFile(char const *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The folder part of a path, with its "/" ("./" when there is none);
// backslashes count as separators.
String FolderOf(String const &path)
{
    int slash = path.FindLast('/');
    int backslash = path.FindLast('\\');
    int cut = slash > backslash ? slash : backslash;
    return cut < 0 ? String("./") : path.Left(uint32_t(cut) + 1);
}

} // namespace

// The timer calibrates itself once per process on first use.
PlayerClient::PlayerClient() { oStartTimer.Reset(); }

PlayerClient::~PlayerClient()
{
    bStopRequested = true;
    if (pKernel != nullptr)
        pKernel->SetWillShutdown();
    if (pGame != nullptr)
        ReleaseGame(false);
    SetGameFolderName(String());
    if (pKernel != nullptr)
        pKernel->SetPackLaunchCallback(nullptr, nullptr);
    Memory::Delete(pNetLink);
    // The option set closes the log file.
    Memory::Delete(pOptions);
    if (pKernel != nullptr) {
        sMainPackURL.Empty();
        sEnvironmentSource.Empty();
        sLoadingPackURL.Empty();
        sExitURL.Empty();
        sStartupEnvironment.Empty();
        sDeliveredStartupEnvironment.Empty();
        if (pKernel->IsInitialized())
            pKernel->Shutdown();
    }
    if (gCurrentClient == this)
        gCurrentClient = nullptr;
}

PlayerClient *PlayerClient::GetCurrent() { return gCurrentClient; }

void PlayerClient::SetCurrent(PlayerClient *client) { gCurrentClient = client; }

// ---------------------------------------------------------------------------
// Start-up

bool PlayerClient::Init()
{
    pKernel = Kernel::GetInstance();
    if (!pKernel->IsInitialized() && !pKernel->Init(Kernel::kModeRuntime))
        return false;
    iFailedRenderFrames = 0;

    bool const embedded = iClientType == kClientTypeEmbedded;
    String folder = !sWorkingDirectory.IsEmpty() && !embedded ? sWorkingDirectory : GetPlayerDataFolder();
    if (!folder.IsEmpty() && !embedded && !folder.EndsBy("/"))
        folder += '/';
    if (!folder.IsEmpty())
        FileUtils::CreateDirectoryA(folder);
    pKernel->SetWorkPath(folder);

    pKernel->SetPackLaunchCallback(&PlayerClient::OnLoadPackRequest, this);

    if (!CreateOptions())
        return false;
    if (bStopRequested || bFinished)
        return false;
    if (Memory::New(pNetLink) == nullptr)
        return false;
    pNetLink->Init(pKernel, nullptr);
    pNetLink->SetClientType(uint32_t(iClientType));
    LogSystem();
    return true;
}

bool PlayerClient::CreateOptions()
{
    if (Memory::New(pOptions) == nullptr)
        return false;
    pOptions->SetClient(this);
    pOptions->SetDefaultPaths();
    pOptions->DetectSystem();
    String config = pOptions->GetConfigFilePath();
    if (!config.IsEmpty())
        pOptions->SetConfigFile(config);
    return true;
}

bool PlayerClient::IsFullscreen() const { return pOptions != nullptr && pOptions->IsFullscreen(); }

void PlayerClient::SetGameOption(Game *game, uint32_t option, uint32_t value, bool apply)
{
    if (game != nullptr)
        game->SetOption(option, value, apply);
}

void PlayerClient::SetFileCacheOptions(bool, bool) {}

HTTPConnectionManager *PlayerClient::GetHTTPManager() const
{
    return pNetLink != nullptr ? pNetLink->GetHTTPManager() : nullptr;
}

void PlayerClient::LogSystem() const
{
    unsigned int processors = std::thread::hardware_concurrency();
    for (unsigned int i = 0; i < processors; ++i) {
        Log::MessageF(kSystemCategory, "Processor %i :", int(i));
        Log::MessageF(kSystemCategory, "Processor Type : %s", GetProcessorName(int(i)).GetBuffer());
        Log::MessageF(kSystemCategory, "Processor Speed : %s", GetProcessorSpeedText(int(i)).GetBuffer());
    }
    Log::MessageF(kSystemCategory, "Display Settings : %s", GetDisplayModeText().GetBuffer());
    Log::MessageF(kSystemCategory, "OSVersion : %s", GetOperatingSystemName().GetBuffer());
    Log::MessageF(kSystemCategory, "Plugin Version release : %s", kEngineVersion);
}

void PlayerClient::SetClientType(int32_t type)
{
    iClientType = type;
    if (pNetLink != nullptr)
        pNetLink->SetClientType(uint32_t(type));
}

void PlayerClient::SetInputRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    aInputRectangle[0] = top;
    aInputRectangle[1] = left;
    aInputRectangle[2] = bottom;
    aInputRectangle[3] = right;
}

void PlayerClient::SetQuitCallback(QuitCallback callback, void *userData)
{
    pQuitCallback = callback;
    pQuitUserData = userData;
}

void PlayerClient::SetPlayOverlayMovieCallback(PlayOverlayMovieCallback callback, void *userData)
{
    pPlayOverlayMovieCallback = callback;
    pPlayOverlayMovieUserData = userData;
}

void PlayerClient::SetStopOverlayMovieCallback(StopOverlayMovieCallback callback, void *userData)
{
    pStopOverlayMovieCallback = callback;
    pStopOverlayMovieUserData = userData;
}

// ---------------------------------------------------------------------------
// Packs

String PlayerClient::GetLocalFileName(String const &url)
{
    return url.BeginsBy(String(kFileScheme)) ? url.Mid(7, url.GetLength() - 7) : url;
}

float PlayerClient::GetPackStatus(String const &url) const
{
    // Local packs are complete as soon as they exist; an address the player
    // cannot fetch is reported as unavailable rather than left pending.
    if (url.IsEmpty())
        return -1.0f;
    String local = GetLocalFileName(url);
    if (url.FindFirst("://") >= 0 && !url.BeginsBy(String(kFileScheme)))
        return -1.0f;
    return IsReadableFile(local.GetBuffer()) ? 1.0f : -1.0f;
}

bool PlayerClient::StartLoading()
{
    bFinished = false;
    bRestartRequested = false;
    if (pKernel == nullptr)
        return false;
    if (sLoadingPackURL.IsEmpty()) {
        Log::Message(kPackCategory, "No Loading Pack");
        eState = kStateWaitingForMainPack;
        return true;
    }
    if (pNetLink != nullptr)
        pNetLink->UpdateSourcePage(sLoadingPackURL);
    eState = kStateFetchingLoadingPack;
    return true;
}

bool PlayerClient::OpenPack(String const &localPath, String &gameName, String &pluginsFolder, bool mainPack)
{
    EngineCore::FileManager *files = pKernel->GetFileManager();
    if (files == nullptr)
        return false;
    // The file manager owns the packs handed to it and deletes them.
    auto *pack = new (std::nothrow) PakFile;
    if (pack == nullptr)
        return false;
    if (!pack->LoadPakFile(localPath, false, &gameName, String(kGameSuffix), 0, &pluginsFolder, false)) {
        delete pack;
        return false;
    }
    (void)mainPack;
    pack->SetUsePakSystem(true);
    files->AddPakFile(pack);
    return true;
}

void PlayerClient::OpenAdditionalPacks(String const &url, String const &localPath)
{
    (void)url;
    String base = localPath;
    if (base.GetLength() <= kAdditionalPackSuffixLength)
        return;
    String stem = base.Left(base.GetLength() - kAdditionalPackSuffixLength);
    for (uint32_t n = 1; n <= kMaxAdditionalPacks; ++n) {
        String name = stem;
        String suffix;
        suffix.Format(n < 10 ? "s0%u" : "s%u", n);
        name += suffix;
        if (GetPackStatus(name) != 1.0f)
            return;
        String gameName(kGamesFolder);
        String pluginsFolder = FolderOf(name);
        if (!OpenPack(name, gameName, pluginsFolder, false)) {
            Log::MessageF(kPackCategory, "%s failed to load", name.GetBuffer());
            return;
        }
        Log::MessageF(kPackCategory, "%s loaded", name.GetBuffer());
    }
}

Game *PlayerClient::CreateGame(String const &gameName)
{
    GameFactory *factory = pKernel->GetGameFactory();
    if (factory == nullptr || gameName.IsEmpty() || gameName == kGamesFolder)
        return nullptr;
    return factory->GetGame(gameName);
}

void PlayerClient::InstallGameHooks(Game *game, String const &localPath)
{
    game->SetOptionCallback(OnGameOptionChanged, this);
    game->SetPackPath(localPath);
    game->SetPlayOverlayExternalMovieCallback(
        pPlayOverlayMovieCallback != nullptr ? OnPlayOverlayMovie : nullptr, this);
    game->SetStopOverlayExternalMovieCallback(
        pStopOverlayMovieCallback != nullptr ? OnStopOverlayMovie : nullptr, this);
    // The game's stop hook has no result; the quit request's is only for the host.
    game->SetStopCallback([](Game *stopped, void *client) { OnQuitRequest(stopped, client); }, this);
}

void PlayerClient::SetGameWorkingFolder(String const &url)
{
    bool const embedded = iClientType == kClientTypeEmbedded;
    String folder = sWorkingDirectory.IsEmpty() || embedded ? GetMakerDataFolder() : sWorkingDirectory;
    if (!folder.IsEmpty() && !folder.EndsBy("/"))
        folder += '/';
    String gameFolder;
    gameFolder.Format("%.8x/", Crc32::Compute(url.GetBuffer(), 0));
    SetGameFolderName(gameFolder);
    folder += gameFolder;
    FileUtils::CreateDirectoryA(folder);
    pKernel->SetWorkPath(folder);
}

bool PlayerClient::StartDevices()
{
    EngineCore::GFXDevice *device = pKernel->GetGFXDevice();
    if (device != nullptr && !device->IsInitialized()) {
        if (CreateGraphicsDevice(pOptions, static_cast<SDL_Window *>(pGraphicContainer)) == nullptr) {
            Log::ErrorF(kGraphicsCategory, "%s[HTTP]VENDOR=%s", "Cannot create Graphics Device",
                        GetDisplayModeText().GetBuffer());
            return false;
        }
        ApplyDisplaySettings(pOptions);
    }
    ApplySoundLevels(pOptions);
    return true;
}

void PlayerClient::FailStart(String const &url, char const *reason)
{
    bStartFailed = true;
    sStartFailure.Format("%s: %s", GetLocalFileName(url).GetBuffer(), reason);
}

bool PlayerClient::LoadAndStartPack(String const &url)
{
    Log::MessageF(kPackCategory, "Loading %s", url.GetBuffer());
    if (pNetLink != nullptr)
        pNetLink->UpdateSourcePage(sLoadingPackURL);
    if (pKernel == nullptr || !pKernel->IsInitialized()) {
        FailStart(url, "the engine is not running");
        return false;
    }

    if (!StartDevices()) {
        FailStart(url, "the graphics device cannot be created");
        return false;
    }

    String localPath = GetLocalFileName(url);
    String pluginsFolder = pKernel->GetWorkPath();
    if (PakFile::ExternalPluginsEnabled()) {
        String slashed = localPath;
        slashed.Replace('\\', '/');
        pluginsFolder = FolderOf(slashed);
    }

    String gameName(kGamesFolder);
    if (!OpenPack(localPath, gameName, pluginsFolder, true)) {
        Log::MessageF(kPackCategory, "%s failed to load", url.GetBuffer());
        FailStart(url, "the file is not a readable pack");
        pGame = nullptr;
        return false;
    }
    Log::MessageF(kPackCategory, "%s loaded", url.GetBuffer());

    if (iClientType == kClientTypeGame)
        OpenAdditionalPacks(url, localPath);

    Game *game = CreateGame(gameName);
    if (game == nullptr) {
        Log::ErrorF(kApplicationCategory, "%s : %s", "Cannot load Application", gameName.GetBuffer());
        FailStart(url, "the pack holds no game");
        return false;
    }
    pGame = game;
    ApplyStoredGameOptions(pOptions);
    SetGameWorkingFolder(url);
    InstallGameHooks(game, localPath);
    ApplyCacheAndNetworkOptions(pOptions);
    StartGame(url);
    if (pOptions != nullptr)
        pOptions->ForwardClientOptions(pOptions->GetConfigFilePath());
    return true;
}

void PlayerClient::StartGame(String const &url)
{
    (void)url;
    pGame->Stop();
    pGame->Run();
}

void PlayerClient::DestroyGame(Game *game)
{
    if (game == nullptr)
        return;
    if (game->IsRunning() || game->IsPaused()) {
        game->Stop();
        game->SetPlayOverlayExternalMovieCallback(nullptr, nullptr);
        game->SetStopOverlayExternalMovieCallback(nullptr, nullptr);
    }
    game->Release();
}

bool PlayerClient::ReleaseGame(bool restarting)
{
    (void)restarting;
    Game *game = pGame;
    pGame = nullptr;
    eState = kStateIdle;
    DestroyGame(game);
    sMainPackURL.Empty();
    sEnvironmentSource.Empty();
    return true;
}

// ---------------------------------------------------------------------------
// Frame step

void PlayerClient::HandleStartFailure()
{
    bStopRequested = true;
    if (pKernel != nullptr)
        pKernel->SetWillShutdown();
    OnQuitRequest(nullptr, this);
}

bool PlayerClient::StepLoadingPack()
{
    float status = GetPackStatus(sLoadingPackURL);
    if (status < 0.0f) {
        Log::MessageF(kPackCategory, "%s failed to load", sLoadingPackURL.GetBuffer());
        FailStart(sLoadingPackURL, "the file cannot be opened");
        HandleStartFailure();
        return false;
    }
    if (status != 1.0f)
        return true;
    if (!LoadAndStartPack(sLoadingPackURL)) {
        HandleStartFailure();
        return false;
    }
    if (!sStartupEnvironment.IsEmpty()) {
        Log::Message(kApplicationCategory, sStartupEnvironment.GetBuffer());
        sDeliveredStartupEnvironment = sStartupEnvironment;
        sStartupEnvironment.Empty();
    }
    eState = kStateLoadingPackRuns;
    return true;
}

bool PlayerClient::StepMainPack()
{
    float status = GetPackStatus(sMainPackURL);
    if (status < 0.0f) {
        Log::MessageF(kPackCategory, "%s failed to load", sMainPackURL.GetBuffer());
        FailStart(sMainPackURL, "the file cannot be opened");
        HandleStartFailure();
        return false;
    }
    if (status != 1.0f)
        return true;
    if (pGame != nullptr) {
        Game *game = pGame;
        pGame = nullptr;
        DestroyGame(game);
    }
    if (!LoadAndStartPack(sMainPackURL)) {
        HandleStartFailure();
        return false;
    }
    eState = kStateWaitingForEnvironment;
    return true;
}

bool PlayerClient::StepEnvironment()
{
    // Inline and fetched environments reach the game through the game
    // session; without one there is nothing to wait for.
    sEnvironmentSource.Empty();
    eState = kStateMainPackRuns;
    return true;
}

bool PlayerClient::StepGame()
{
    if (pGame == nullptr)
        return false;
    if (bStopRequested || bFinished)
        return false;
    if (pGame->IsRunning() || pGame->IsPaused())
        pKernel->RunOneFrame();
    if (eState == kStateMainPackRuns)
        bFinished = !pGame->IsRunning() && !pGame->IsPaused();
    return true;
}

bool PlayerClient::RunOneFrame()
{
    if (bRestartRequested) {
        if (eState != kStateIdle && eState != kStateWaitingForMainPack)
            ReleaseGame(true);
        StartLoading();
        return false;
    }
    if (bStopRequested || bFinished) {
        ReleaseGame(false);
        return false;
    }
    if (pNetLink != nullptr) {
        pNetLink->RunOneFrame();
        if (pKernel != nullptr && pKernel->GetFileManager() != nullptr)
            pKernel->GetFileManager()->Update();
    }

    if (eState == kStateFetchingLoadingPack && !StepLoadingPack())
        return false;
    if (eState == kStateWaitingForMainPack && !sMainPackURL.IsEmpty() && !StepMainPack())
        return false;
    if (eState == kStateWaitingForEnvironment) {
        if (!sEnvironmentSource.IsEmpty())
            return StepEnvironment();
        eState = kStateMainPackRuns;
    }

    if (!StepGame())
        return false;
    if (bStopRequested || bFinished)
        return false;
    if (pKernel->GetLastRenderingError() && ++iFailedRenderFrames > kMaxFailedRenderFrames) {
        OnQuitRequest(pGame, this);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Hooks

bool PlayerClient::OnLoadPackRequest(String const &packURL, String const &environmentSource, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self == nullptr)
        return false;
    self->sMainPackURL = packURL;
    self->sEnvironmentSource = environmentSource == "none" ? String() : environmentSource;
    self->eState = kStateWaitingForMainPack;
    return true;
}

int PlayerClient::OnQuitRequest(Game *, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self == nullptr || self->eState != kStateMainPackRuns)
        return 0;
    ApplyDisplayMode(self->pOptions, false);
    if (self->pNetLink != nullptr && !self->sExitURL.IsEmpty() && self->pKernel != nullptr)
        self->pKernel->OpenURL(self->sExitURL, String("_self"));
    return self->pQuitCallback != nullptr ? self->pQuitCallback(self->pQuitUserData) : 0;
}

bool PlayerClient::OnPlayOverlayMovie(Game *, String const &movieAddress, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self == nullptr || self->pPlayOverlayMovieCallback == nullptr)
        return false;
    return self->pPlayOverlayMovieCallback(movieAddress.GetBuffer(), self->pPlayOverlayMovieUserData);
}

void PlayerClient::OnStopOverlayMovie(Game *, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self != nullptr && self->pStopOverlayMovieCallback != nullptr)
        self->pStopOverlayMovieCallback(self->pStopOverlayMovieUserData);
}

void PlayerClient::OnGameOptionChanged(Game *, uint32_t option, uint32_t value, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self == nullptr)
        return;
    switch (option) {
    case kOptionFullscreen:
        ApplyDisplayMode(self->pOptions, value != 0);
        break;
    case kOptionViewportRotation:
        if (self->pOptions != nullptr)
            self->pOptions->SetViewportRotation(value);
        break;
    case kOptionFullscreenWidth:
        if (self->pOptions != nullptr)
            self->pOptions->SetResWidth(uint16_t(value));
        break;
    case kOptionFullscreenHeight:
        if (self->pOptions != nullptr)
            self->pOptions->SetResHeight(uint16_t(value));
        break;
    case kOptionNetworkStreams:
        if (self->pNetLink != nullptr)
            self->pNetLink->SetMaxHTTPConnections(int16_t(value));
        break;
    case kOptionNetworkStreamsUseBrowser:
        if (self->GetHTTPManager() != nullptr)
            self->GetHTTPManager()->SetUseBrowser(value != 0);
        break;
    case kOptionNetworkHTTPRedirectionEnabled:
        if (self->GetHTTPManager() != nullptr)
            self->GetHTTPManager()->SetRedirectsEnabled(value != 0);
        break;
    case kOptionNetworkSocketTimeout:
        if (self->pNetLink != nullptr)
            self->pNetLink->SetTimeoutSeconds(float(value == 0 ? 60 : value));
        break;
    default:
        break;
    }
}

} // namespace Tovarin::ClientCore
