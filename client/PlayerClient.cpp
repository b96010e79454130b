/*
 * Takes the player from start-up to exit. Init brings up the kernel, the options and the network
 * objects; StartLoading begins the loading pack; RunOneFrame then advances eState, from fetching
 * the loading pack through running it, waiting for the main pack and its environment, to running
 * the main pack. The step to the main pack comes from the kernel, which calls OnLoadPackRequest.
 * Both packs go through LoadAndStartPack, which tells them apart by eState. Steps and hooks share
 * pGame and the stop, finish and restart flags, which RunOneFrame checks again after calls that
 * may raise them.
 */
#include "client/PlayerClient.h"

#include "client/ClientDeviceOptions.h"
#include "client/ClientFileCache.h"
#include "client/ClientGameSession.h"
#include "client/ClientOptionSet.h"
#include "client/SystemInformation.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIVariable.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Tovarin::ClientCore {

using EngineCore::AIVariable;
using EngineCore::Crc32;
using EngineCore::FileUtils;
using EngineCore::GameFactory;
using EngineCore::GamePlayer;
using EngineCore::Log;
using EngineCore::Memory;

namespace {

// The scheme is 7 characters long, and the Mid(7, ...) calls below that strip it depend on this
// length.
constexpr char const *kFileScheme = "file://";
constexpr char const *kWebSchemes[] = {"http://", "https://"};
constexpr char const *kCacheFolderName = "Cache";
// An environment given in place rather than by address.
constexpr char const *kInlineEnvironmentStart = "<Env>";
// The last characters of a pack name that its additional packs replace:
// Vantile.kpx is followed by Vantile.s01 ... Vantile.s09, Vantile.s10 ...
constexpr uint32_t kAdditionalPackSuffixLength = 3;
// The suffix is an "s" and two digits, three characters like the ending it replaces, so 99 is the
// highest number that fits.
constexpr uint32_t kMaxAdditionalPacks = 99;

// The pointer does not own the client. SetCurrent sets it, and the destructor clears it if it
// still names the dying client.
PlayerClient *gCurrentClient = nullptr;

// Names of the variables exchanged with the options and about packs.
constexpr char const *kOptionOS = "KVROption.OS";
// These names are an agreement with the scripts inside the options and about packs; renaming one
// here cuts the pack off from that value.
constexpr char const *kOptionLanguage = "KVROption.Language";
constexpr char const *kOptionMode = "KVROption.Mode";
constexpr char const *kOptionVideo = "KVROption.Video";
constexpr char const *kOptionEngine = "KVROption.Engine";
constexpr char const *kOptionMemory = "KVROption.Memory";
constexpr char const *kOptionProcessor = "KVROption.Processor";
constexpr char const *kOptionFailSafeForced = "KVROption.FailSafeForced";
constexpr char const *kOptionAALevel = "KVROption.AALevel";
constexpr char const *kOptionPostRELevel = "KVROption.PostRELevel";
constexpr char const *kOptionShadowLevel = "KVROption.ShadowLevel";
constexpr char const *kOptionReflectLevel = "KVROption.ReflectLevel";
constexpr char const *kOptionRenderType = "KVROption.RenderType";
constexpr char const *kOptionFullWidth = "KVROption.FullWidth";
constexpr char const *kOptionFullHeight = "KVROption.FullHeight";
// A format, not a finished name: WriteOptionVariables fills in the index of the display mode,
// giving KVROption.Res0, KVROption.Res1 and so on.
constexpr char const *kOptionResolution = "KVROption.Res%i";
constexpr char const *kOptionSoundLevel = "KVROption.SoundLevel";
constexpr char const *kOptionMusicLevel = "KVROption.MusicLevel";
constexpr char const *kOptionEmptyCacheOnQuit = "KVROption.EmptyCacheOnQuit";
// The two message variables carry requests from the pack to the player. The pack sets them to true
// and ReadOptionVariables sets them back.
constexpr char const *kOptionQuitOnOK = "KVROption.Message_QuitOnOK";
constexpr char const *kOptionClearCacheNow = "KVROption.Message_ClearCacheNow";

// A null from AddEnvironmentVariable drops the value without a report, here and in the two setters
// that follow.
void SetText(GamePlayer *player, char const *name, String const &value)
{
    if (AIVariable *variable = player->AddEnvironmentVariable(String(name)))
        variable->SetStringValue(value);
}

void SetNumber(GamePlayer *player, char const *name, float value)
{
    if (AIVariable *variable = player->AddEnvironmentVariable(String(name)))
        variable->SetNumberValue(value);
}

void SetBoolean(GamePlayer *player, char const *name, bool value)
{
    if (AIVariable *variable = player->AddEnvironmentVariable(String(name)))
        variable->SetBooleanValue(value);
}

// Copies a number the options pack left into `apply`, truncated to an
// integer; nothing when the pack removed the variable.
template <typename Apply> void ReadNumber(GamePlayer *player, char const *name, Apply apply)
{
    if (AIVariable const *variable = player->GetEnvironmentVariable(String(name)))
        apply(int32_t(variable->GetNumberValue()));
}

// The primary display adapter as the window system names it.
String DescribeDisplayAdapter()
{
    // This text is also wanted when the graphics device could not be created, so SDL's video part
    // may not be running; asking it for names needs that part.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return String("Unknown");
    char const *driver = SDL_GetCurrentVideoDriver();
    char const *display = SDL_GetDisplayName(0);
    String text(driver != nullptr ? driver : "Unknown");
    // The display name is added after the driver when there is one: driver "x11" and display
    // "Main" give "x11 Main", and without a display name the text stays "x11".
    if (display != nullptr && display[0] != '\0') {
        text += ' ';
        text += display;
    }
    return text;
}

bool IsReadableFile(char const *path)
{
    struct stat info;
    // stat follows links, so a link to a pack counts as a file, while a folder or a device does
    // not.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The folder part of a path, with its "/" ("./" when there is none);
// backslashes count as separators.
String FolderOf(String const &path)
{
    int slash = path.FindLast('/');
    int backslash = path.FindLast('\\');
    // The later of the two separators wins. In "a/b\c.kpx" they stand at 1 and 3, so the first 4
    // characters, "a/b\", are the folder. Without one both searches give a negative position.
    int cut = slash > backslash ? slash : backslash;
    return cut < 0 ? String("./") : path.Left(uint32_t(cut) + 1);
}

} // namespace

namespace {

// Tells the user on standard error that `what` cannot be kept, when the
// folder (the current one when empty) does not take files.
void ReportUnwritableFolder(String const &folder, char const *what)
{
    // access fails on an empty path, so the current folder has to be named for the test and for
    // the message.
    char const *path = folder.IsEmpty() ? "." : folder.GetBuffer();
    if (access(path, W_OK) != 0)
        std::fprintf(stderr, "Vantile: cannot write in the folder %s (%s); %s are not kept\n", path,
                     std::strerror(errno), what);
}

} // namespace

// The timer calibrates itself once per process on first use.
PlayerClient::PlayerClient() { oStartTimer.Reset(); }

// Tear-down runs from the users of an object to the object itself: the game first, because
// ReleaseGame still needs the cache and the session, then the network objects, the options and
// finally the kernel. The pack launch callback holds this client's address, so it is removed
// before the client is gone.
PlayerClient::~PlayerClient()
{
    // Set before anything is released, so that code reached during the tear-down already sees the
    // stop.
    bStopRequested = true;
    if (pKernel != nullptr)
        pKernel->SetWillShutdown();
    if (pGame != nullptr)
        ReleaseGame(false);
    SetGameFolderName(String());
    if (pKernel != nullptr)
        pKernel->SetPackLaunchCallback(nullptr, nullptr);
    // The cache and the session stop their transfers through the network
    // link's HTTP manager, so they go first.
    Memory::Delete(pCache);
    // The link forgets the session before it goes, so that nothing the
    // link does later reaches it.
    if (pNetLink != nullptr)
        pNetLink->SetSession(nullptr);
    Memory::Delete(pSession);
    Memory::Delete(pNetLink);
    // The option set closes the log file.
    Memory::Delete(pOptions);
    // SDL keeps cursor visibility for the whole process, so a cursor left hidden here would stay
    // hidden for a host that goes on running.
    if (!oCursor.IsCursorShown() && SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowCursor(SDL_ENABLE);
    if (pKernel != nullptr) {
        // Members are destroyed after the destructor's body, which would be after the kernel's
        // shutdown. Emptying these strings here lets go of their contents while the engine is
        // still up.
        sMainPackURL.Empty();
        sEnvironmentSource.Empty();
        sLoadingPackURL.Empty();
        sExitURL.Empty();
        sStartupEnvironment.Empty();
        sDeliveredStartupEnvironment.Empty();
        if (pKernel->IsInitialized())
            pKernel->Shutdown();
    }
    // Another client may have been made current in the meantime, and that one must stay.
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
    // The kernel is one per process and may already be running, in which case it is used as it is.
    // When its Init fails the options and network objects stay null, which is why so many methods
    // below test for null.
    if (!pKernel->IsInitialized() && !pKernel->Init(Kernel::kModeRuntime))
        return false;
    iFailedRenderFrames = 0;

    bool const embedded = iClientType == kClientTypeEmbedded;
    // An embedded client uses the player's data folder even when a working directory is set.
    String folder = !sWorkingDirectory.IsEmpty() && !embedded ? sWorkingDirectory : GetPlayerDataFolder();
    // The names of files and folders are appended directly to the work path. Without the slash,
    // "/home/me/kvr" and "Cache" would join to "/home/me/kvrCache".
    if (!folder.IsEmpty() && !embedded && !folder.EndsBy("/"))
        folder += '/';
    if (!folder.IsEmpty())
        FileUtils::CreateDirectoryA(folder);
    ReportUnwritableFolder(folder, "the log and the cache");
    pKernel->SetWorkPath(folder);

    // The two file callbacks are static, so ones installed earlier in the process would still be
    // in force; they are cleared before this client has a cache of its own.
    EngineCore::File::SetOpenCacheFileCallback(nullptr, nullptr);
    EngineCore::File::SetCloseCacheFileCallback(nullptr, nullptr);
    pKernel->SetPackLaunchCallback(&PlayerClient::OnLoadPackRequest, this);

    // The options come before the network objects because CreateNetworkObjects reads pOptions
    // without testing it.
    if (!CreateOptions())
        return false;
    // A stop raised by now, for example while the options were being set up, ends the start before
    // any network object exists.
    if (bStopRequested || bFinished)
        return false;
    if (!CreateNetworkObjects())
        return false;
    LogSystem();
    return true;
}

bool PlayerClient::CreateNetworkObjects()
{
    // The chain ends at the first object that cannot be made. Those made before it stay in their
    // members until the destructor deletes them.
    if (Memory::New(pNetLink) == nullptr || Memory::New(pSession) == nullptr ||
        Memory::New(pCache) == nullptr)
        return false;
    // Link and session point at each other from here on, so one side has to be told to forget the
    // other before either is deleted.
    pNetLink->Init(pKernel, pSession);
    pSession->SetLink(pNetLink);
    pNetLink->SetClientType(uint32_t(iClientType));
    pCache->InstallCallbacks(pKernel, pNetLink);
    String folder(pKernel->GetWorkPath());
    folder += kCacheFolderName;
    pCache->SetCacheDirectory(folder);
    // The cache opens under an empty name for now; LoadAndStartPack opens it again under the main
    // pack's address.
    pCache->OpenCache(String());
    pCache->SetEmptyOnQuit(pOptions->IsCacheEmptiedOnQuit());
    return true;
}

bool PlayerClient::CreateOptions()
{
    if (Memory::New(pOptions) == nullptr)
        return false;
    // The option set knows its client before the configuration is read, so it can reach the client
    // while it does so.
    pOptions->SetClient(this);
    pOptions->SetDefaultPaths();
    pOptions->DetectSystem();
    String config = pOptions->GetConfigFilePath();
    // The file comes after the defaults and the detected values, so that they cannot overwrite
    // what it sets. With no path the earlier values stay.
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

void PlayerClient::SetFileCacheOptions(bool emptyOnQuit, bool networkStreams)
{
    // The options are created before the cache, so a call made while the configuration is read
    // finds no cache. CreateNetworkObjects passes on the choice to empty it later.
    if (pCache == nullptr)
        return;
    pCache->SetEmptyOnQuit(emptyOnQuit);
    pCache->SetNetworkStreams(networkStreams);
}

HTTPConnectionManager *PlayerClient::GetHTTPManager() const
{
    return pNetLink != nullptr ? pNetLink->GetHTTPManager() : nullptr;
}

void PlayerClient::LogSystem() const
{
    // The standard lets this return 0 when the number is unknown; the log then has no processor
    // lines.
    unsigned int processors = std::thread::hardware_concurrency();
    for (unsigned int i = 0; i < processors; ++i) {
        Log::MessageF(EngineCore::LogCategory::kClientSystem, "Processor %i :", int(i));
        // The buffer belongs to a temporary String, which lives until the end of this statement.
        // Keeping the pointer for a later line would leave it dangling.
        Log::MessageF(EngineCore::LogCategory::kClientSystem, "Processor Type : %s",
                      GetProcessorName(int(i)).GetBuffer());
        Log::MessageF(EngineCore::LogCategory::kClientSystem, "Processor Speed : %s",
                      GetProcessorSpeedText(int(i)).GetBuffer());
    }
    Log::MessageF(EngineCore::LogCategory::kClientSystem, "Display Settings : %s",
                  GetDisplayModeText().GetBuffer());
    Log::MessageF(EngineCore::LogCategory::kClientSystem, "OSVersion : %s",
                  GetOperatingSystemName().GetBuffer());
    Log::MessageF(EngineCore::LogCategory::kClientSystem, "Plugin Version release : %s", kEngineVersion);
}

// Works before Init, which passes the stored type to the new link, and after it, when the link is
// told here. The kernel's own type changes no sooner than the next StartLoading.
void PlayerClient::SetClientType(int32_t type)
{
    iClientType = type;
    if (pNetLink != nullptr)
        pNetLink->SetClientType(uint32_t(type));
}

void PlayerClient::SetInputRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The stored order is top, left, bottom, right and differs from the parameters: a call with
    // 10, 20, 810, 620 is kept as 20, 10, 620, 810.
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

// InstallGameHooks attaches the game's hook only if a callback is set when the game starts. A
// first callback set later does not reach the running game, while a replacement does, because the
// hook reads this member at the time of the call.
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

bool PlayerClient::IsWebAddress(String const &url)
{
    for (char const *scheme : kWebSchemes)
        if (url.BeginsBy(String(scheme)))
            return true;
    return false;
}

// Asks without starting a transfer. A negative value means the pack cannot be had, exactly 1 means
// it is complete, and other values mean it is still on its way. OpenAdditionalPacks relies on a
// probe that does not begin a download.
float PlayerClient::GetKnownPackStatus(String const &url)
{
    if (url.IsEmpty())
        return -1.0f;
    if (IsWebAddress(url))
        return pCache != nullptr ? pCache->GetFileStatus(url, false) : -1.0f;
    // Any other address with a scheme is one the player cannot fetch.
    if (url.FindFirst("://") >= 0 && !url.BeginsBy(String(kFileScheme)))
        return -1.0f;
    String local = url.BeginsBy(String(kFileScheme)) ? url.Mid(7, String::kDefaultEnd) : url;
    return IsReadableFile(local.GetBuffer()) ? 1.0f : -1.0f;
}

float PlayerClient::GetPackStatus(String const &url)
{
    // Local packs are complete as soon as they exist; web addresses are
    // fetched into the cache once, then watched until their bytes are on
    // disk. Packs are not opened by the cache: the client opens them.
    if (IsWebAddress(url) && pCache != nullptr && pCache->GetEntry(url) == nullptr) {
        // The entry is looked up under the address as given, and the absolute form is passed
        // beside it. Because a request is made just while no entry exists, the frame steps can
        // call this again and again without fetching twice.
        String absolute = pNetLink != nullptr ? pNetLink->MakeAbsoluteURL(String(), url) : url;
        pCache->RequestFile(url, absolute, String(), false, false);
    }
    return GetKnownPackStatus(url);
}

void PlayerClient::GetPackLocation(String const &url, String &localPath, uint32_t &startOffset)
{
    startOffset = 0;
    if (IsWebAddress(url) && pCache != nullptr) {
        CacheFileEntry *entry = pCache->GetEntry(url);
        // Without an entry the path is the one the cache would give the address, and the offset
        // stays 0.
        localPath = entry != nullptr ? entry->GetLocalPath() : pCache->GetLocalFileName(url);
        // A cached file starts with a header before the pack's own bytes. With a header of 512
        // bytes the pack is read from byte 512; a local pack is read from 0.
        if (entry != nullptr)
            startOffset = entry->GetHeaderLength();
        return;
    }
    localPath = url.BeginsBy(String(kFileScheme)) ? url.Mid(7, String::kDefaultEnd) : url;
}

// Starts or restarts the sequence. It clears the finished and restart flags but not
// bStopRequested, so a client that was told to stop stays stopped.
bool PlayerClient::StartLoading()
{
    bFinished = false;
    bRestartRequested = false;
    iDamagedEntries = PakFile::GetDamagedEntryCount();
    if (pKernel == nullptr)
        return false;
    // The options and about types have no case here and leave the kernel's type as it was.
    if (iClientType == kClientTypeEmbedded)
        pKernel->SetClientType(Kernel::kClientTypeEmbedded);
    else if (iClientType == kClientTypeGame)
        pKernel->SetClientType(Kernel::kClientTypeStandalone);
    if (sLoadingPackURL.IsEmpty()) {
        Log::Message(EngineCore::LogCategory::kClientTraffic, "No Loading Pack");
        // Without a loading pack the client waits at once for a main pack address, which
        // OnLoadPackRequest can supply.
        eState = kStateWaitingForMainPack;
        return true;
    }
    if (pCache != nullptr)
        pCache->SetPackInProgress(false);
    if (pNetLink != nullptr)
        pNetLink->UpdateSourcePage(sLoadingPackURL);
    // Called for its effect: it starts the download of a web address. The status is ignored, since
    // StepLoadingPack asks again on the next frame.
    if (pCache != nullptr)
        GetPackStatus(sLoadingPackURL);
    eState = kStateFetchingLoadingPack;
    return true;
}

// The game name goes in as PakFile::kGameFolder and comes back as the name found in the pack.
// CreateGame treats an unchanged name as a pack without a game.
bool PlayerClient::OpenPack(String const &localPath, uint32_t startOffset, String &gameName,
                            String &pluginsFolder)
{
    EngineCore::FileManager *files = pKernel->GetFileManager();
    if (files == nullptr)
        return false;
    // The file manager owns the packs handed to it and deletes them.
    auto *pack = new (std::nothrow) PakFile;
    if (pack == nullptr)
        return false;
    if (!pack->LoadPakFile(localPath, false, &gameName, String(PakFile::kGameExtension), startOffset,
                           &pluginsFolder, false)) {
        // Ownership passes to the file manager at AddPakFile, so a pack that fails before that has
        // to be deleted here.
        delete pack;
        return false;
    }
    pack->SetUsePakSystem(true);
    files->AddPakFile(pack);
    return true;
}

void PlayerClient::OpenAdditionalPacks(String const &url, String const &localPath)
{
    // The names follow the pack's own address, or the update folder when
    // the configuration names one.
    String base = url;
    // With the update folder "/upd/" a pack at "/games/Vantile.kpx" is continued by
    // "/upd/Vantile.s01". The folder is joined as it stands, so it needs its own trailing
    // separator. A path without a separator gives a cut of -1, and the whole name is used.
    if (pOptions != nullptr && !pOptions->GetUpdatePath().IsEmpty()) {
        int slash = localPath.FindLast('/');
        int backslash = localPath.FindLast('\\');
        int cut = slash > backslash ? slash : backslash;
        base = pOptions->GetUpdatePath();
        base += localPath.Mid(uint32_t(cut + 1), String::kDefaultEnd);
    }
    // A name this short has no stem, and the unsigned subtraction below would wrap round for one
    // under three characters.
    if (base.GetLength() <= kAdditionalPackSuffixLength)
        return;
    String stem = base.Left(base.GetLength() - kAdditionalPackSuffixLength);
    // The first missing number ends the search, so the packs must be numbered without gaps: with
    // s01 and s03 present, s03 is not opened.
    for (uint32_t n = 1; n <= kMaxAdditionalPacks; ++n) {
        String name = stem;
        String suffix;
        suffix.Format(n < 10 ? "s0%u" : "s%u", n);
        name += suffix;
        // A web pack counts when it is already complete in the cache; one that is still arriving
        // ends the search like a missing one.
        if (GetKnownPackStatus(name) != 1.0f)
            return;
        String path;
        uint32_t startOffset = 0;
        GetPackLocation(name, path, startOffset);
        // The name and plug-in folder are local to the loop and dropped afterwards, so an
        // additional pack cannot change which game starts.
        String gameName(PakFile::kGameFolder);
        String pluginsFolder = FolderOf(path);
        if (!OpenPack(path, startOffset, gameName, pluginsFolder)) {
            Log::MessageF(EngineCore::LogCategory::kClientTraffic, "%s failed to load", path.GetBuffer());
            return;
        }
        Log::MessageF(EngineCore::LogCategory::kClientTraffic, "%s loaded", path.GetBuffer());
    }
}

Game *PlayerClient::CreateGame(String const &gameName)
{
    GameFactory *factory = pKernel->GetGameFactory();
    if (factory == nullptr || gameName.IsEmpty() || gameName == PakFile::kGameFolder)
        return nullptr;
    return factory->GetGame(gameName);
}

void PlayerClient::InstallGameHooks(Game *game, String const &localPath)
{
    game->SetOptionCallback(OnGameOptionChanged, this);
    game->SetPackPath(localPath);
    // A null hook, rather than one that does nothing, is given when the host has no callback.
    game->SetPlayOverlayExternalMovieCallback(
        pPlayOverlayMovieCallback != nullptr ? OnPlayOverlayMovie : nullptr, this);
    game->SetStopOverlayExternalMovieCallback(
        pStopOverlayMovieCallback != nullptr ? OnStopOverlayMovie : nullptr, this);
    // The game's stop hook has no result; the quit request's is only for the host.
    game->SetStopCallback([](Game *stopped, void *client) { OnQuitRequest(stopped, client); }, this);
}

// Gives the game its own folder below the working or maker folder and makes it the kernel's work
// path. It needs pGame to be set, because the folder name can come from the game's network id.
void PlayerClient::SetGameWorkingFolder(String const &url)
{
    bool const embedded = iClientType == kClientTypeEmbedded;
    String folder = sWorkingDirectory.IsEmpty() || embedded ? GetMakerDataFolder() : sWorkingDirectory;
    if (!folder.IsEmpty() && !folder.EndsBy("/"))
        folder += '/';
    // Games with a network id share their folder whatever address they
    // come from.
    uint32_t const id = pGame->GetNetworkID();
    String gameFolder;
    // A network id of 4660, hexadecimal 1234, gives "00001234/". With an id of 0 the checksum of
    // the address takes its place, so the same pack under another address gets another folder.
    gameFolder.Format("%.8x/", id != 0 ? id : Crc32::Compute(url.GetBuffer(), 0));
    SetGameFolderName(gameFolder);
    folder += gameFolder;
    FileUtils::CreateDirectoryA(folder);
    ReportUnwritableFolder(folder, "the game's saves");
    // From here on the work path is the game's folder, so LoadAndStartPack reads the default
    // plug-in folder from it before this call.
    pKernel->SetWorkPath(folder);
}

bool PlayerClient::StartDevices()
{
    EngineCore::GFXDevice *device = pKernel->GetGFXDevice();
    // This runs for the loading pack and again for the main pack. The second time the device is
    // found ready, and window and display settings are left alone.
    if (device != nullptr && !device->IsInitialized()) {
        if (CreateGraphicsDevice(pOptions, static_cast<SDL_Window *>(pGraphicContainer)) == nullptr) {
            Log::ErrorF(EngineCore::LogCategory::kClientGraphics, "%s[HTTP]VENDOR=%s",
                        "Cannot create Graphics Device", DescribeDisplayAdapter().GetBuffer());
            return false;
        }
        ApplyDisplaySettings(pOptions);
    }
    StartInput();
    // A sound device that cannot open leaves the game silent, not stopped.
    EngineCore::SNDDevice *sound = pKernel->GetSNDDevice();
    if (sound != nullptr && !sound->IsInitialized())
        sound->Init();
    ApplySoundLevels(pOptions);
    return true;
}

void PlayerClient::StartInput()
{
    EngineCore::INPDevice *input = pKernel->GetINPDevice();
    if (input == nullptr)
        return;
    if (!input->IsInitialized())
        input->Init();
    // Without a host's input container the game's own window takes input.
    EngineCore::INPDevice::SetWindow(pInputContainer != nullptr ? pInputContainer : pGraphicContainer);
    input->EnableMouseHandling();
    input->EnableKeyboardHandling();
    input->EnableJoypadHandling();
}

// Compares the process-wide damage count with the last one seen, so a damaged entry is taken once.
// When several were counted since the last call, just the latest is described.
bool PlayerClient::TakeDamagedEntry(String &text)
{
    uint32_t const count = PakFile::GetDamagedEntryCount();
    if (count == iDamagedEntries)
        return false;
    iDamagedEntries = count;
    String pack, entry, reason;
    PakFile::GetLastDamagedEntry(pack, entry, reason);
    text.Format("entry '%s' of pack '%s' is damaged (%s)", entry.GetBuffer(), pack.GetBuffer(),
                reason.GetBuffer());
    return true;
}

// Records the failure and its text but does not stop anything; the frame steps follow up with
// HandleStartFailure.
void PlayerClient::FailStart(String const &url, char const *reason)
{
    bStartFailed = true;
    String shown = url.BeginsBy(String(kFileScheme)) ? url.Mid(7, String::kDefaultEnd) : url;
    // A damaged entry is the cause of whatever failed after it was read.
    String damage;
    // The condition is evaluated before either branch, so damage is already filled when its buffer
    // is taken.
    sStartFailure.Format("%s: %s", shown.GetBuffer(), TakeDamagedEntry(damage) ? damage.GetBuffer() : reason);
}

// Shared by both packs. While eState is kStateFetchingLoadingPack the pack is treated as the
// loading pack: the cache and the session get no name and packs are not kept in the cache's table.
// Callers must therefore change eState after this returns, not before.
bool PlayerClient::LoadAndStartPack(String const &url)
{
    Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Loading %s", url.GetBuffer());
    sRunningPackURL = url;
    // Damage counted before this point belongs to earlier packs and must not be blamed on this
    // one.
    iDamagedEntries = PakFile::GetDamagedEntryCount();
    bSceneEntered = false;
    if (pNetLink != nullptr)
        pNetLink->UpdateSourcePage(sLoadingPackURL);
    if (pKernel == nullptr || !pKernel->IsInitialized()) {
        FailStart(url, "the engine is not running");
        return false;
    }

    // The device has to exist before the pack is opened, because the pack's shaders are loaded
    // into it further down.
    if (!StartDevices()) {
        FailStart(url, "the graphics device cannot be created");
        return false;
    }
    oCursor.LoadSystemCursors();

    String localPath;
    uint32_t startOffset = 0;
    GetPackLocation(url, localPath, startOffset);
    String pluginsFolder = pKernel->GetWorkPath();
    if (PakFile::ExternalPluginsEnabled()) {
        String slashed = localPath;
        // The folder is passed on with forward slashes, whichever kind the pack's path used.
        slashed.Replace('\\', '/');
        pluginsFolder = FolderOf(slashed);
    }

    String gameName(PakFile::kGameFolder);
    if (!OpenPack(localPath, startOffset, gameName, pluginsFolder)) {
        Log::MessageF(EngineCore::LogCategory::kClientTraffic, "%s failed to load", url.GetBuffer());
        FailStart(url, "the file is not a readable pack");
        pGame = nullptr;
        if (pSession != nullptr)
            pSession->SetGame(nullptr, String());
        return false;
    }
    Log::MessageF(EngineCore::LogCategory::kClientTraffic, "%s loaded", url.GetBuffer());
    // The pack just opened is the file manager's newest; its shaders are
    // ready before the game's first frame.
    EngineCore::FileManager *files = pKernel->GetFileManager();
    EngineCore::GFXDevice *device = pKernel->GetGFXDevice();
    if (files != nullptr && device != nullptr && files->GetPakFileCount() != 0)
        device->PreloadShadersFromPackFile(files->GetPakFileAt(files->GetPakFileCount() - 1));

    // The additional packs are opened before the game is created, so their contents are available
    // by then. Other client types do not look for them.
    if (iClientType == kClientTypeGame)
        OpenAdditionalPacks(url, localPath);

    Game *game = CreateGame(gameName);
    if (game == nullptr) {
        Log::ErrorF(EngineCore::LogCategory::kClientApplication, "%s : %s", "Cannot load Application",
                    gameName.GetBuffer());
        FailStart(url, "the pack holds no game");
        return false;
    }
    // Set this early because the calls that follow, such as SetGameWorkingFolder, work on pGame.
    pGame = game;
    // The pack's plug-ins were extracted below the work folder, which is not
    // the current folder.
    if (!pluginsFolder.IsEmpty())
        game->SetNativePluginsDirectory(pluginsFolder);
    ApplyStoredGameOptions(pOptions);
    SetGameWorkingFolder(url);
    if (pCache != nullptr)
        pCache->OpenCache(eState == kStateFetchingLoadingPack ? String() : url);
    bool const embedded = iClientType == kClientTypeEmbedded;
    // These first values are set before InstallGameHooks attaches OnGameOptionChanged, so for a
    // newly made game they do not come back to the client as changes.
    game->SetOption(kOptionFullscreen, IsFullscreen() ? 1 : 0, false);
    game->SetOption(kOptionNetworkStreamsUseBrowser, embedded ? 1 : 0, false);
    if (GetHTTPManager() != nullptr)
        GetHTTPManager()->SetUseBrowser(embedded);
    InstallGameHooks(game, localPath);
    ApplyCacheAndNetworkOptions(pOptions);
    if (pCache != nullptr)
        pCache->SetKeepPacksInTable(eState != kStateFetchingLoadingPack);
    StartGame(url);
    if (pOptions != nullptr)
        pOptions->ForwardClientOptions(pOptions->GetConfigFilePath());
    // The revalidate option is read from the kernel's client options, so it is applied after the
    // configuration's options have been forwarded there.
    ApplyCacheRevalidateOption();
    return true;
}

// The client option "RevalidateCache" (configuration file or host): a
// positive value has the cache check its copies against the server before
// using them, zero or less uses them as they are. Unset keeps the cache's
// own setting.
void PlayerClient::ApplyCacheRevalidateOption()
{
    Kernel *kernel = Kernel::GetInstance();
    String const *value =
        kernel != nullptr ? kernel->GetClientOption(String(kRevalidateCacheOption)) : nullptr;
    // atoi gives 0 for text that does not begin with a number, so a word such as "yes" has the
    // same effect as "0".
    if (pCache != nullptr && value != nullptr)
        pCache->SetRevalidateOption(atoi(value->GetBuffer()));
}

void PlayerClient::StartGame(String const &url)
{
    // The session restarts the game once it has installed its hooks; the
    // loading pack keeps no pack name for its saves.
    if (pSession != nullptr) {
        pSession->SetGame(pGame, eState == kStateFetchingLoadingPack ? String() : url);
        return;
    }
    // Without a session nobody else restarts the game, so it is stopped and run here.
    pGame->Stop();
    pGame->Run();
}

void PlayerClient::LoadSessionDocument(String const &text)
{
    if (pSession == nullptr)
        return;
    EngineCore::XMLDoc &document = pSession->GetDocument();
    document.Empty();
    if (document.Parse(text.GetBuffer(), nullptr) == nullptr || document.Error()) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication, "Cannot read the environment document: %s",
                      document.ErrorDesc());
        // A parse that broke off can leave part of a tree behind; dropping it keeps the session
        // from importing half an environment.
        document.Empty();
    }
}

void PlayerClient::DestroyGame(Game *game)
{
    // The session lets go of the game first, even when there is no game to destroy, so it does not
    // step one that has been released.
    if (pSession != nullptr)
        pSession->SetGame(nullptr, String());
    if (game == nullptr)
        return;
    if (game->IsRunning() || game->IsPaused()) {
        game->Stop();
        // The movie hooks carry this client's address and are cleared in case the game outlives
        // this release.
        game->SetPlayOverlayExternalMovieCallback(nullptr, nullptr);
        game->SetStopOverlayExternalMovieCallback(nullptr, nullptr);
    }
    game->Release();
}

// Brings the client back to idle. The flag for restarting just goes on to the session. The main
// pack and environment addresses are dropped but the loading pack's is kept, so a restart begins
// again with the loading pack.
bool PlayerClient::ReleaseGame(bool restarting)
{
    Game *game = pGame;
    // Cleared before the game is destroyed, so that code called meanwhile finds no game instead of
    // a dying one. The idle state likewise makes OnQuitRequest do nothing.
    pGame = nullptr;
    eState = kStateIdle;
    if (pSession != nullptr)
        pSession->Reset(restarting);
    if (pCache != nullptr)
        pCache->OpenCache(String());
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
    // OnQuitRequest acts just in kStateMainPackRuns. A failure while a pack is being fetched
    // therefore ends through bStopRequested alone, while damage found in a main pack that already
    // runs does reach the host's callback.
    OnQuitRequest(nullptr, this);
}

bool PlayerClient::CheckFetch(String const &url, float status)
{
    // Zero and fractions pass, since they mean the transfer is still under way; the caller
    // compares with 1 itself.
    if (status >= 0.0f)
        return true;
    Log::MessageF(EngineCore::LogCategory::kClientTraffic, "%s failed to load", url.GetBuffer());
    FailStart(url, IsWebAddress(url) ? "the file cannot be downloaded" : "the file cannot be opened");
    HandleStartFailure();
    return false;
}

bool PlayerClient::StepLoadingPack()
{
    float status = GetPackStatus(sLoadingPackURL);
    if (!CheckFetch(sLoadingPackURL, status))
        return false;
    // Still arriving is not an error; the next frame asks again.
    if (status != 1.0f)
        return true;
    if (!LoadAndStartPack(sLoadingPackURL)) {
        HandleStartFailure();
        return false;
    }
    bool const optionsClient = iClientType == kClientTypeOptions || iClientType == kClientTypeAbout;
    // Options and about packs receive the player's settings as variables instead of the start-up
    // environment.
    if (optionsClient && pGame != nullptr && pGame->GetCurrentPlayer() != nullptr) {
        WriteOptionVariables(pGame->GetCurrentPlayer());
    } else if (!sStartupEnvironment.IsEmpty()) {
        Log::Message(EngineCore::LogCategory::kClientApplication, sStartupEnvironment.GetBuffer());
        LoadSessionDocument(sStartupEnvironment);
        // The text moves from the waiting string to the delivered one, so it is handed over once.
        sDeliveredStartupEnvironment = sStartupEnvironment;
        sStartupEnvironment.Empty();
    }
    eState = kStateLoadingPackRuns;
    return true;
}

bool PlayerClient::StepMainPack()
{
    float status = GetPackStatus(sMainPackURL);
    if (!CheckFetch(sMainPackURL, status))
        return false;
    if (status != 1.0f)
        return true;
    // The loading pack's game goes on running while the main pack arrives and is destroyed just
    // before its successor starts. Clearing pGame first hides it from code called during the
    // destruction.
    if (pGame != nullptr) {
        Game *game = pGame;
        pGame = nullptr;
        DestroyGame(game);
    }
    if (!LoadAndStartPack(sMainPackURL)) {
        HandleStartFailure();
        return false;
    }
    // Text that begins with the inline marker is parsed on the spot; other text is taken as the
    // address of a network configuration.
    if (sEnvironmentSource.BeginsBy(String(kInlineEnvironmentStart))) {
        LoadSessionDocument(sEnvironmentSource);
    } else if (!sEnvironmentSource.IsEmpty()) {
        // A network configuration is read from a file or requested from its
        // server; its reply is parsed into the session's document.
        if (pSession == nullptr || !pSession->LoadNetworkEnvironment(sEnvironmentSource)) {
            FailStart(sEnvironmentSource, "the network configuration cannot be loaded");
            HandleStartFailure();
            return false;
        }
    }
    oEnvironmentTimer.Reset();
    // RunOneFrame leaves this state at once when there is no environment source.
    eState = kStateWaitingForEnvironment;
    return true;
}

bool PlayerClient::StepEnvironment()
{
    // The session imports the parsed environment into the game and empties
    // its document; the game is not stepped until then.
    if (pSession == nullptr) {
        sEnvironmentSource.Empty();
        eState = kStateMainPackRuns;
        return true;
    }
    if (pSession->GetDocument().RootElement() == nullptr) {
        // The configuration has not arrived yet; a server that never answers
        // must not keep the game waiting forever.
        oEnvironmentTimer.Update();
        // The wait is twice the network timeout, so a timeout of 30 seconds allows 60 before the
        // start is given up.
        float const limit = 2.0f * (pNetLink != nullptr ? pNetLink->GetTimeoutSeconds()
                                                        : ClientNetLink::kDefaultTimeoutSeconds);
        if (oEnvironmentTimer.GetElapsed() >= limit) {
            FailStart(sEnvironmentSource, "the network configuration did not arrive");
            HandleStartFailure();
            return false;
        }
        return true;
    }
    pSession->RunOneFrame();
    // An emptied document is the sign that the import is done, and from the next frame the game is
    // stepped.
    if (pSession->GetDocument().RootElement() == nullptr) {
        sEnvironmentSource.Empty();
        eState = kStateMainPackRuns;
    }
    return true;
}

bool PlayerClient::StepGame()
{
    if (pGame == nullptr)
        return false;
    if (pSession != nullptr)
        pSession->RunOneFrame();
    // The session's step may have raised a stop, and the kernel should not run another frame after
    // it.
    if (bStopRequested || bFinished)
        return false;
    if (pGame->IsRunning() || pGame->IsPaused())
        pKernel->RunOneFrame();
    // The end of the main pack's game finishes the player. A loading pack that ends by itself does
    // not, since a main pack may still follow.
    if (eState == kStateMainPackRuns)
        bFinished = !pGame->IsRunning() && !pGame->IsPaused();
    return true;
}

bool PlayerClient::CheckDamagedPacks()
{
    // Damage found before the first scene makes the start fail; after that it is reported on
    // standard error and the game goes on.
    if (!bSceneEntered && PakFile::GetDamagedEntryCount() != iDamagedEntries) {
        // The empty reason is not shown, because the count has just been seen to differ and
        // FailStart puts the damage text in its place.
        FailStart(sRunningPackURL, "");
        HandleStartFailure();
        return false;
    }
    String damage;
    if (TakeDamagedEntry(damage))
        std::fprintf(stderr, "Vantile: %s\n", damage.GetBuffer());
    GamePlayer const *player = pGame != nullptr ? pGame->GetCurrentPlayer() : nullptr;
    // Once a scene has been seen this stays true, even between scenes, until LoadAndStartPack
    // resets it for the next pack.
    bSceneEntered = bSceneEntered || (player != nullptr && player->GetScene() != nullptr);
    return true;
}

// Collects what the cursor code needs into one record, so that oCursor decides without reaching
// into the client or the game.
void PlayerClient::UpdateClientCursor()
{
    CursorFrame frame;
    frame.iClientType = iClientType;
    frame.iState = int(eState);
    frame.bStopOrFinished = bStopRequested || bFinished;
    frame.bHasSession = pSession != nullptr;
    frame.bHasGame = pGame != nullptr;
    frame.bHasCurrentPlayer = pGame != nullptr && pGame->GetCurrentPlayer() != nullptr;
    SDL_Window *focus = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetKeyboardFocus() : nullptr;
    // Without an input container, focus on any window of this process is enough.
    frame.bInputHasFocus = focus != nullptr && (pInputContainer == nullptr || focus == pInputContainer);
    // A user's HUD tree controls the cursor: the cursor shows while the
    // HUD's cursor is visible, in the shape the HUD asks for.
    EngineCore::Array<CursorUser> users;
    for (uint32_t i = 0; pGame != nullptr && i < pGame->GetLocalPlayerCount(); ++i) {
        GamePlayer const *player = pGame->GetLocalPlayerAt(i);
        CursorUser user;
        user.bPresent = player != nullptr;
        user.bRemote = player != nullptr && !player->IsLocal();
        EngineCore::GFXViewport const *viewport = player != nullptr ? player->GetViewport() : nullptr;
        user.bViewportHasArea = viewport != nullptr && viewport->fWidth > 0.0f && viewport->fHeight > 0.0f;
        EngineCore::HUDTree const *tree = player != nullptr ? player->GetHUDTree() : nullptr;
        user.bHUDControlsCursor = tree != nullptr;
        user.bHUDCursorVisible = tree != nullptr && tree->IsCursorVisible();
        user.iHUDCursorKind = tree != nullptr ? tree->GetCursorShape() : 0;
        users.Add(user);
    }
    // The address is taken after the last Add, because adding can move the elements, and an empty
    // array has no first element to point at. The array must live until Update returns.
    frame.pUsers = users.IsEmpty() ? nullptr : &users[0];
    frame.iUserCount = users.GetCount();
    oCursor.Update(frame);
}

// False means that no full frame was run, which is also the case while a pack is being fetched or
// a restart begins, so by itself it does not mark the end. The state checks follow one another
// without else, so one call can pass through several states.
bool PlayerClient::RunOneFrame()
{
    UpdateClientCursor();
    // Tested before the stop flags, so a restart that was asked for wins over a game that has just
    // finished.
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
    if (!CheckDamagedPacks())
        return false;
    if (iClientType == kClientTypeEmbedded)
        RaiseWindow();
    // The game's step can set bFinished and hooks can set bStopRequested, so the flags are read
    // again before the host keys are handled.
    if (bStopRequested || bFinished)
        return false;
    StepHostKeys();
    if (bStopRequested || bFinished)
        return false;
    // A good frame leaves the counter as it is and Init sets it to zero, so the limit applies to
    // the total of failed frames, not to failures in a row. The quit comes with the first failure
    // above the limit.
    if (pKernel->GetLastRenderingError() && ++iFailedRenderFrames > kMaxFailedRenderFrames) {
        OnQuitRequest(pGame, this);
        return false;
    }
    return true;
}

void PlayerClient::RaiseWindow()
{
    // A host page may open other windows over the player while it starts;
    // the player keeps its window on top for its first seconds.
    if (oStartTimer.GetElapsed() >= kRaiseWindowSeconds)
        return;
    // The timer was reset in the constructor, so the seconds count from the client's creation. It
    // moves on just here, and the test above stops updating it once the time is over.
    oStartTimer.Update();
    if (oStartTimer.GetElapsed() < kRaiseWindowSeconds && pGraphicContainer != nullptr)
        SDL_RaiseWindow(static_cast<SDL_Window *>(pGraphicContainer));
}

void PlayerClient::StepHostKeys()
{
    if (iClientType == kClientTypeGame) {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        // The array belongs to SDL and must not be freed; it changes as SDL processes events.
        Uint8 const *keys = SDL_GetKeyboardState(nullptr);
        if (keys == nullptr)
            return;
        bool const alt = keys[SDL_SCANCODE_LALT] != 0;
        // Each press acts once, however many frames the keys are held.
        bool const altEnter = alt && keys[SDL_SCANCODE_RETURN] != 0;
        bool const altF4 = alt && keys[SDL_SCANCODE_F4] != 0;
        // The action needs the keys down now and not in the previous frame. Holding them for 30
        // frames toggles once, and releasing them arms the next press.
        if (altEnter && !bAltEnterHeld)
            ToggleFullscreen(pOptions);
        if (altF4 && !bAltF4Held)
            OnQuitRequest(pGame, this);
        bAltEnterHeld = altEnter;
        bAltF4Held = altF4;
        return;
    }
    bool const optionsClient = iClientType == kClientTypeOptions || iClientType == kClientTypeAbout;
    // The pack's variables are looked at in every such frame, since the pack signals by setting
    // one of its message variables.
    if (optionsClient && pCache != nullptr && pGame != nullptr && pGame->GetCurrentPlayer() != nullptr)
        ReadOptionVariables(pGame->GetCurrentPlayer());
}

// ---------------------------------------------------------------------------
// Options and about packs

void PlayerClient::WriteOptionVariables(GamePlayer *player) const
{
    if (player == nullptr || pOptions == nullptr)
        return;
    SetText(player, kOptionOS, GetOperatingSystemName());
    SetText(player, kOptionLanguage, String("US"));
    SetText(player, kOptionMode, String(iClientType == kClientTypeAbout ? "about" : "options"));
    if (pKernel != nullptr && pKernel->GetGFXDevice() != nullptr)
        SetText(player, kOptionVideo, DescribeDisplayAdapter());
    SetText(player, kOptionEngine, String(kEngineVersion));
    SetText(player, kOptionMemory, GetMemorySizeText());
    String processor = GetProcessorName(0);
    SetText(player, kOptionProcessor, processor.TrimLeft(" \t").TrimRight(" \t"));
    SetBoolean(player, kOptionFailSafeForced, pOptions->IsFailSafeForced());
    SetNumber(player, kOptionAALevel, float(pOptions->GetAALevel()));
    SetNumber(player, kOptionPostRELevel, float(pOptions->GetPostRELevel()));
    SetNumber(player, kOptionShadowLevel, float(pOptions->GetShadowLevel()));
    SetNumber(player, kOptionReflectLevel, float(pOptions->GetReflectLevel()));
    SetNumber(player, kOptionRenderType, float(pOptions->GetRenderLevel()));
    SetNumber(player, kOptionFullWidth, float(pOptions->GetFullscreenWidth()));
    SetNumber(player, kOptionFullHeight, float(pOptions->GetFullscreenHeight()));
    auto const &modes = pOptions->GetDisplayModes();
    for (uint32_t i = 0; i < modes.GetCount(); ++i) {
        String name;
        name.Format(kOptionResolution, int(i));
        String value;
        // With 1280 by 720 as the second mode, KVROption.Res1 holds "1280x720".
        value.Format("%ix%i", int(modes[i].iWidth), int(modes[i].iHeight));
        SetText(player, name.GetBuffer(), value);
    }
    SetNumber(player, kOptionSoundLevel, float(pOptions->GetSoundLevel()));
    SetNumber(player, kOptionMusicLevel, float(pOptions->GetMusicLevel()));
    SetBoolean(player, kOptionEmptyCacheOnQuit, pOptions->IsCacheEmptiedOnQuit());
    // Both requests start as false, so ReadOptionVariables does not act until the pack sets one.
    SetBoolean(player, kOptionQuitOnOK, false);
    SetBoolean(player, kOptionClearCacheNow, false);
}

void PlayerClient::ReadOptionVariables(GamePlayer *player)
{
    if (player == nullptr || pOptions == nullptr)
        return;
    AIVariable *clear = player->GetEnvironmentVariable(String(kOptionClearCacheNow));
    if (clear != nullptr && clear->GetBooleanValue()) {
        // Set back before the work is done, so one request clears the cache once and not on each
        // following frame.
        clear->SetBooleanValue(false);
        if (pCache != nullptr)
            pCache->DeleteCacheFiles();
    }
    AIVariable *quit = player->GetEnvironmentVariable(String(kOptionQuitOnOK));
    // Settings changed in the pack stay there until it confirms them; before that nothing but the
    // cache request is acted on.
    if (quit == nullptr || !quit->GetBooleanValue())
        return;
    quit->SetBooleanValue(false);
    ClientOptionSet *options = pOptions;
    // Width and height are kept in 16 bits, so they have to stay below 65536. A variable the pack
    // removed leaves its option unchanged.
    ReadNumber(player, kOptionFullWidth, [options](int32_t v) { options->SetResWidth(uint16_t(v)); });
    ReadNumber(player, kOptionFullHeight, [options](int32_t v) { options->SetResHeight(uint16_t(v)); });
    ReadNumber(player, kOptionRenderType, [options](int32_t v) { options->SetRenderLevel(v); });
    ReadNumber(player, kOptionAALevel, [options](int32_t v) { options->SetAALevel(v); });
    ReadNumber(player, kOptionShadowLevel, [options](int32_t v) { options->SetShadowLevel(v); });
    ReadNumber(player, kOptionPostRELevel, [options](int32_t v) { options->SetPostRELevel(v); });
    ReadNumber(player, kOptionReflectLevel, [options](int32_t v) { options->SetReflectLevel(v); });
    ReadNumber(player, kOptionMusicLevel, [options](int32_t v) { options->SetMusicLevel(v); });
    ReadNumber(player, kOptionSoundLevel, [options](int32_t v) { options->SetSoundLevel(v); });
    if (AIVariable const *empty = player->GetEnvironmentVariable(String(kOptionEmptyCacheOnQuit)))
        options->SetEmptyCacheOnQuit(empty->GetBooleanValue());
}

// ---------------------------------------------------------------------------
// Hooks

bool PlayerClient::OnLoadPackRequest(String const &packURL, String const &environmentSource, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self == nullptr)
        return false;
    // Only notes the request. The pack is fetched and the old game destroyed by a later
    // StepMainPack, so a game that asks for the next pack is not destroyed inside its own call.
    self->sMainPackURL = packURL;
    self->sEnvironmentSource = environmentSource == "none" ? String() : environmentSource;
    self->eState = kStateWaitingForMainPack;
    return true;
}

int PlayerClient::OnQuitRequest(Game *, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    // Outside the main pack's run a quit request is dropped and 0 is returned, without leaving
    // fullscreen or calling the host.
    if (self == nullptr || self->eState != kStateMainPackRuns)
        return 0;
    // Fullscreen is left first, so that the exit page and the host's callback find the normal
    // desktop.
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
    // The text is the buffer of the game's string and is lent for the call; a host that needs it
    // afterwards must copy it.
    return self->pPlayOverlayMovieCallback(movieAddress.GetBuffer(), self->pPlayOverlayMovieUserData);
}

void PlayerClient::OnStopOverlayMovie(Game *, void *client)
{
    auto *self = static_cast<PlayerClient *>(client);
    if (self != nullptr && self->pStopOverlayMovieCallback != nullptr)
        self->pStopOverlayMovieCallback(self->pStopOverlayMovieUserData);
}

// Runs when a game option changes and passes the new value to the part of the client that acts on
// it. The members are tested because the network objects and options can be absent.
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
        // The value is read as a signed 16-bit number: 4 turns network streams on, while 0 and
        // 65535, which reads as -1, turn them off.
        if (self->pCache != nullptr)
            self->pCache->SetNetworkStreams(int16_t(value) > 0);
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
        // A value of 0 selects 60 seconds instead of no waiting time at all.
        if (self->pNetLink != nullptr)
            self->pNetLink->SetTimeoutSeconds(float(value == 0 ? 60 : value));
        break;
    // Other options need nothing from the client.
    default:
        break;
    }
}

} // namespace Tovarin::ClientCore
