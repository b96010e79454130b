/*
 * Keeps the player client's settings: it reads them from a configuration table, holds them within
 * their ranges, runs the log file and derives the fullscreen size and render level from them.
 * SetDefaultPaths supplies the file names that reading and logging fall back on, so it belongs
 * before a ReadConfigFile call without a path. DetectSystem supplies the desktop size that later
 * limits the configured resolution. Keys that are not the set's own go to the kernel through
 * ForwardClientOptions. The bound language and the list of started log files are shared by all
 * sets in the process.
 */
#include "client/ClientOptionSet.h"

#include "client/BuiltInTranslations.h"
#include "client/ClientConfigTable.h"
#include "client/ClientOptionHost.h"
#include "client/SystemInformation.h"
#include "files/CodeSigning.h"
#include "files/Localization.h"
#include "files/PakFile.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace Tovarin::ClientCore {

using EngineCore::Array;
using EngineCore::CodeSigning;
using EngineCore::GameFactory;
using EngineCore::GFXDevice;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::PakFile;

namespace {

constexpr uint32_t kGameOptionFullscreen = 0;

// Written by DetectSystem and read by GetBoundLanguage; being atomic, it can be read from another
// thread without a lock.
std::atomic<unsigned> iBoundLanguage{0};

// Log files this run has already started: opening one of them again appends
// to it, so that reading the configuration a second time keeps the log of
// the run so far.
Array<String> &StartedLogFiles()
{
    static Array<String> files;
    return files;
}

// The value of a level key when it lies in [0, highest], else fallback.
int32_t LevelOrDefault(int32_t value, int32_t highest, int32_t fallback)
{
    return value >= 0 && value <= highest ? value : fallback;
}

// A volume in percent: negative values count as their absolute value.
int32_t Volume(int32_t value)
{
    // The negation is done in 64 bits because -2147483648 has no positive counterpart in 32. It
    // becomes 2147483648 here and is then cut to kMaxVolume.
    int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    return magnitude > ClientOptionSet::kMaxVolume ? ClientOptionSet::kMaxVolume : int32_t(magnitude);
}

// Zero means unknown or not set on either side: no request gives the desktop size, and an unknown
// desktop leaves the request as it is. On a desktop 1920 wide, a request for 2560 gives 1920 and
// one for 1280 stays 1280.
uint16_t LimitedBy(uint16_t requested, uint16_t desktop)
{
    if (requested == 0)
        return desktop;
    if (desktop != 0 && requested >= desktop)
        return desktop;
    return requested;
}

} // namespace

ClientOptionSet::ClientOptionSet() = default;

// Closing here also detaches the file from Log, which would otherwise keep a pointer to it after
// the set is gone.
ClientOptionSet::~ClientOptionSet() { CloseLogFile(); }

void ClientOptionSet::SetDefaultPaths()
{
    String const &workPath = Kernel::GetInstance()->GetWorkPath();
    sLogFilePath = workPath + kLogFileName;
    String dataFolder = GetPlayerDataFolder();
    // Without a data folder the path stays empty; the bare file name would be looked up in the
    // current directory.
    sConfigFilePath = dataFolder.IsEmpty() ? String() : dataFolder + ClientConfigTable::kFileName;
    bShowLog = true;
}

// ---------------------------------------------------------------------------
// System

void ClientOptionSet::DetectSystem()
{
    Kernel *kernel = Kernel::GetInstance();
    // The built-in texts carry the language descriptions the language is
    // found by, so they go in first.
    if (EngineCore::Localization *localization = kernel->GetLocalization()) {
        RegisterBuiltInTranslations(*localization);
        iBoundLanguage = localization->FindLanguage();
    }
    if (GFXDevice *device = kernel->GetGFXDevice())
        device->DetectValidDisplayModes(aDisplayModes);
    SDL_DisplayMode mode;
    // SDL can report a display mode only once its video subsystem is running. If it is not, or the
    // query fails, the desktop size keeps its previous value.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetCurrentDisplayMode(0, &mode) == 0)
        SetDesktopSize(uint16_t(mode.w), uint16_t(mode.h));
}

unsigned ClientOptionSet::GetBoundLanguage() { return iBoundLanguage; }

void ClientOptionSet::SetDesktopSize(uint16_t width, uint16_t height)
{
    iDesktopWidth = width;
    iDesktopHeight = height;
    iDesktopPixelDensity = kKnownPixelDensity;
}

// ---------------------------------------------------------------------------
// Configuration file

bool ClientOptionSet::ReadConfigFile(String const &path)
{
    ClientConfigTable table(path.IsEmpty() ? sConfigFilePath : path);
    // An empty default table ends the call before any setting changes. A path given by the caller
    // carries on even if its table is empty, so the log file is still opened and the result is
    // true.
    if (table.IsEmpty() && path.IsEmpty())
        return false;
    ReadOptions(table);
    CheckStickyKeys();
    // This comes after ReadOptions because the ShowLog key decides whether a log file is wanted.
    if (bShowLog && !sLogFilePath.IsEmpty())
        OpenLogFile();
    return true;
}

// The path also becomes the default for later ReadConfigFile and ForwardClientOptions calls that
// pass none. An empty path clears that default and reads nothing.
void ClientOptionSet::SetConfigFile(String const &path)
{
    sConfigFilePath = path;
    if (!path.IsEmpty())
        ReadConfigFile(path);
}

// A numeric key that GetInt does not deliver leaves its setting alone, so reading a second table
// changes only the numeric settings it provides.
void ClientOptionSet::ReadOptions(ClientConfigTable const &table)
{
    struct LevelKey
    {
        char const *sName;
        int32_t ClientOptionSet::*pField;
        int32_t iHighest;
        int32_t iFallback;
    };
    // Each row gives the key, its field, the highest valid level and the fallback. A value out of
    // range takes the fallback, not the nearest bound: AALevel 5 becomes 0, not 3.
    static LevelKey const kLevels[] = {
        {"RenderLevel", &ClientOptionSet::iRenderLevel, 2, kDefaultRenderLevel},
        {"AALevel", &ClientOptionSet::iAALevel, 3, 0},
        {"PostRELevel", &ClientOptionSet::iPostRELevel, 1, 0},
        {"ShadowLevel", &ClientOptionSet::iShadowLevel, 1, 0},
        {"ReflectLevel", &ClientOptionSet::iReflectLevel, 1, 0},
    };
    struct SizeKey
    {
        char const *sName;
        uint16_t ClientOptionSet::*pField;
    };
    static SizeKey const kSizes[] = {
        {"ResWidth", &ClientOptionSet::iResWidth},
        {"ResHeight", &ClientOptionSet::iResHeight},
    };

    int32_t value = 0;
    for (SizeKey const &size : kSizes)
        if (table.GetInt(size.sName, value)) {
            // Tested before the cast, which would wrap: 70000 would turn into 4464. The 0 stored
            // instead makes LimitedBy use the desktop size.
            if (value < 0 || value > UINT16_MAX) {
                Log::WarningF(EngineCore::LogCategory::kClientApplication,
                              "%s: %s %d is not a screen size, ignored.", table.GetPath().GetBuffer(),
                              size.sName, int(value));
                value = 0;
            }
            this->*size.pField = uint16_t(value);
        }
    for (LevelKey const &level : kLevels)
        if (table.GetInt(level.sName, value))
            this->*level.pField = LevelOrDefault(value, level.iHighest, level.iFallback);
    if (table.GetInt("SoundLevel", value))
        iSoundLevel = Volume(value);
    if (table.GetInt("MusicLevel", value))
        iMusicLevel = Volume(value);
    // Any positive number turns the log on, while the other switches in this function need exactly
    // 1.
    if (table.GetInt("ShowLog", value))
        bShowLog = value > 0;
    if (table.GetInt("EmptyCacheOnQuit", value))
        bEmptyCacheOnQuit = value == 1;
    table.GetText("UpdatePath", sUpdatePath);
    // The plug-in switches are passed straight to PakFile and are not stored in this set.
    if (table.GetInt("ExtractPlugins", value))
        PakFile::EnablePluginsExtraction(value == 1);
    if (table.GetInt("ExternalPlugins", value))
        PakFile::EnableExternalPlugins(value == 1);
    // Native plug-ins load when signed by a certificate of this PEM file;
    // unsigned or self-signed ones only where the user allows them.
    String roots;
    // The setter runs only when the key was found, so the warning appears for a rejected path and
    // not for an absent key.
    if (table.GetText("TrustedPluginRoots", roots) && !CodeSigning::SetTrustedRootsPath(roots.GetBuffer()))
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "%s: TrustedPluginRoots is too long, ignored.", table.GetPath().GetBuffer());
    if (table.GetInt("AllowUnsignedPlugins", value))
        PakFile::EnableUnsignedPlugins(value == 1);
    if (table.GetInt("AllowExperimentalRenderer", value))
        bAllowExperimentalRenderer = value == 1;
}

void ClientOptionSet::CheckStickyKeys()
{
    // The system's accessibility setting is the user's: nothing is read or
    // written, and the set keeps the flags it expects.
    iStickyKeysFlags = kStickyKeysFlags;
}

void ClientOptionSet::OpenLogFile()
{
    // Reading the configuration again with the same log path keeps the open file, so nothing is
    // closed or truncated.
    if (pLogFile != nullptr && sOpenLogFilePath == sLogFilePath)
        return;
    CloseLogFile();
    Array<String> &started = StartedLogFiles();
    bool startedBefore = started.Search(sLogFilePath);
    // The first opening in a run truncates what an earlier run left; later ones append.
    pLogFile = fopen(sLogFilePath.GetBuffer(), startedBefore ? "a" : "w");
    if (pLogFile == nullptr) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "Cannot open the log file '%s'; logging goes on without it.", sLogFilePath.GetBuffer());
        return;
    }
    // Recorded only after a successful opening, so a path that failed the first time still starts
    // with an empty file when it can be opened.
    if (!startedBefore)
        started.Add(sLogFilePath);
    sOpenLogFilePath = sLogFilePath;
    Log::SetOutputFile(pLogFile);
}

void ClientOptionSet::CloseLogFile()
{
    if (pLogFile == nullptr)
        return;
    // Log lets go of the file before fclose, since a message written in between would go to a
    // closed file.
    Log::SetOutputFile(nullptr);
    fclose(pLogFile);
    pLogFile = nullptr;
    sOpenLogFilePath.Empty();
}

// Tells ForwardClientOptions which keys to hold back from the kernel; the comparison is against
// whole key names.
bool ClientOptionSet::IsOwnKey(String const &key)
{
    static char const *const kOwnKeys[] = {
        "ResWidth",        "ResHeight",   "RenderLevel",      "AALevel",
        "PostRELevel",     "ShadowLevel", "ReflectLevel",     "SoundLevel",
        "MusicLevel",      "ShowLog",     "EmptyCacheOnQuit", "WindowResWidth",
        "WindowResHeight", "Fullscreen",  "UpdatePath",       "ExtractPlugins",
    };
    for (char const *own : kOwnKeys)
        if (key == own)
            return true;
    return false;
}

void ClientOptionSet::ForwardClientOptions(String const &path)
{
    // The file is loaded again here, independently of ReadOptions, so this works without an
    // earlier ReadConfigFile. An empty table forwards nothing.
    ClientConfigTable table(path.IsEmpty() ? sConfigFilePath : path);
    Kernel *kernel = Kernel::GetInstance();
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        if (!IsOwnKey(table.GetKeyAt(i)))
            kernel->SetClientOption(table.GetKeyAt(i), table.GetValueAt(i));
}

// ---------------------------------------------------------------------------
// Game options and display

void ClientOptionSet::SetGameOption(uint32_t option, uint32_t value)
{
    // An option already present is overwritten in place, so setting it twice keeps the last value.
    if (uint32_t *stored = hGameOptions.Get(option))
        *stored = value;
    else
        hGameOptions.Add(option, value);
}

// The request is remembered even when there is no game or client to tell. Otherwise only the
// factory's first game receives it, with the apply argument false.
void ClientOptionSet::SetFullscreenRequest(bool fullscreen)
{
    bFullscreenRequested = fullscreen;
    GameFactory *factory = Kernel::GetInstance()->GetGameFactory();
    EngineCore::Game *first = factory != nullptr ? factory->GetGameAt(0) : nullptr;
    if (first != nullptr && pClient != nullptr)
        pClient->SetGameOption(first, kGameOptionFullscreen, fullscreen ? 1 : 0, false);
}

void ClientOptionSet::SetRenderingArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height)
{
    iAreaX = x;
    iAreaY = y;
    iAreaWidth = width;
    iAreaHeight = height;
}

// Both fullscreen sizes are computed on each call, so they follow a change of the configured
// resolution or of the desktop size. Width and height are limited separately, which can alter the
// aspect ratio: 2560 by 1080 on a 1920 by 1200 desktop gives 1920 by 1080.
uint16_t ClientOptionSet::GetFullscreenWidth() const { return LimitedBy(iResWidth, iDesktopWidth); }

uint16_t ClientOptionSet::GetFullscreenHeight() const { return LimitedBy(iResHeight, iDesktopHeight); }

// Fail-safe mode wins over everything and gives 0. The cap comes next and only lowers: a
// configured 2 becomes 1, while 0 and 1 pass through. The stored level is not changed, so it
// applies again once neither flag is set.
int32_t ClientOptionSet::GetRenderLevel() const
{
    if (bFailSafeForced)
        return 0;
    if (bRenderLevelCapped && iRenderLevel > 1)
        return 1;
    return iRenderLevel;
}

} // namespace Tovarin::ClientCore
