#pragma once

#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "graphics/device/GFXDevice.h"

#include <cstdint>
#include <cstdio>

namespace Tovarin::ClientCore {

using EngineCore::String;

class ClientConfigTable;
class ClientOptionHost;

// Every display, quality, sound, cache and log setting of the player client,
// whatever set it: "KVRClient.cfg", the host through the C interface, the
// game through its option-change hook or the options pack. The client owns
// one, from its start to its destruction. Applying the settings to the
// devices is the work of ClientDeviceOptions.
class ClientOptionSet
{
public:
    static constexpr char const kLogFileName[] = "KVRClient.log";
    // The previous run's log keeps the name of the log with this suffix.
    static constexpr char const kPreviousLogSuffix[] = ".old";
    static constexpr int32_t kMaxVolume = 100;
    static constexpr int32_t kDefaultRenderLevel = 2;
    static constexpr uint32_t kDefaultDeviceSetting = 255;
    static constexpr int16_t kKnownPixelDensity = 96;
    // The accessibility flags the player expects; it never changes the
    // user's own setting.
    static constexpr uint32_t kStickyKeysFlags = 506;

    ClientOptionSet();
    // Closes the log file (and takes it from the log first).
    ~ClientOptionSet();
    ClientOptionSet(ClientOptionSet const &) = delete;
    ClientOptionSet &operator=(ClientOptionSet const &) = delete;

    // The owning client: reached for its game, state, cache and network.
    void SetClient(ClientOptionHost *client) { pClient = client; }
    ClientOptionHost *GetClient() const { return pClient; }

    // What the client sets at its start: the log file is the kernel's work
    // path followed by "KVRClient.log", the configuration file the player
    // data folder followed by "KVRClient.cfg", and the log is shown.
    void SetDefaultPaths();

    // Binds the language of the kernel's texts (after registering the
    // player's built-in ones), lists the display modes and reads the
    // current one.
    void DetectSystem();
    // The language bound by DetectSystem, kept process-wide; 0 before.
    static unsigned GetBoundLanguage();

    // Reads "KVRClient.cfg" (empty path: the option set's own) into the
    // options this set handles. False, with nothing changed, when the table
    // is empty and no path was given. The log file is opened when the log
    // is shown: truncated the first time the run opens that path, appended
    // to afterwards, so a second read keeps the run's log.
    bool ReadConfigFile(String const &path);
    // Stores the path and, when it is not empty, reads it.
    void SetConfigFile(String const &path);
    // Hands every key of the file that this set does not handle to the
    // kernel as a client option, each occurrence in file order.
    void ForwardClientOptions(String const &path);
    // Keys that ReadConfigFile handles and ForwardClientOptions keeps back.
    static bool IsOwnKey(String const &key);

    // Stored game options, kept in ascending id order; a stored id gets the
    // new value.
    void SetGameOption(uint32_t option, uint32_t value);
    EngineCore::IntegerHashTable<uint32_t> const &GetGameOptions() const { return hGameOptions; }

    // Stores the fullscreen request and tells the kernel's first game.
    void SetFullscreenRequest(bool fullscreen);

    // ResWidth, or the desktop width when ResWidth is 0 or at least the
    // (known) desktop width; the same for the height.
    uint16_t GetFullscreenWidth() const;
    uint16_t GetFullscreenHeight() const;
    // Fullscreen allowed and requested.
    bool IsFullscreen() const { return bFullscreenAllowed && bFullscreenRequested; }
    // 0 in fail-safe mode, at most 1 when the host caps it, else RenderLevel.
    int32_t GetRenderLevel() const;

    // ---- Rendering area (host container and C interface) ---------------
    void SetRenderingArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    void SetRenderingAreaX(uint16_t x) { iAreaX = x; }
    void SetRenderingAreaY(uint16_t y) { iAreaY = y; }
    void SetRenderingAreaWidth(uint16_t width) { iAreaWidth = width; }
    void SetRenderingAreaHeight(uint16_t height) { iAreaHeight = height; }
    uint16_t GetRenderingAreaX() const { return iAreaX; }
    uint16_t GetRenderingAreaY() const { return iAreaY; }
    uint16_t GetRenderingAreaWidth() const { return iAreaWidth; }
    uint16_t GetRenderingAreaHeight() const { return iAreaHeight; }

    // ---- Display --------------------------------------------------------
    void SetResWidth(uint16_t width) { iResWidth = width; }
    void SetResHeight(uint16_t height) { iResHeight = height; }
    uint16_t GetResWidth() const { return iResWidth; }
    uint16_t GetResHeight() const { return iResHeight; }
    // Codes 0 to 3 (0, -90, 180 and 90 degrees).
    void SetViewportRotation(uint32_t code) { iViewportRotation = code; }
    uint32_t GetViewportRotation() const { return iViewportRotation; }
    bool IsFullscreenRequested() const { return bFullscreenRequested; }
    void SetFullscreenAllowed(bool allowed) { bFullscreenAllowed = allowed; }
    bool IsFullscreenAllowed() const { return bFullscreenAllowed; }
    void SetRenderLevelCapped(bool capped) { bRenderLevelCapped = capped; }
    bool IsRenderLevelCapped() const { return bRenderLevelCapped; }
    void SetFailSafeForced(bool forced) { bFailSafeForced = forced; }
    bool IsFailSafeForced() const { return bFailSafeForced; }
    void SetAllowExperimentalRenderer(bool allow) { bAllowExperimentalRenderer = allow; }
    bool IsExperimentalRendererAllowed() const { return bAllowExperimentalRenderer; }
    void SetDeviceSetting(uint32_t setting) { iDeviceSetting = setting; }
    uint32_t GetDeviceSetting() const { return iDeviceSetting; }
    EngineCore::Array<EngineCore::GFXDevice::DisplayMode> const &GetDisplayModes() const
    {
        return aDisplayModes;
    }
    // The display's modes, as DetectSystem reads them from the device.
    void SetDisplayModes(EngineCore::Array<EngineCore::GFXDevice::DisplayMode> const &modes)
    {
        aDisplayModes.Copy(modes);
    }
    void SetDesktopSize(uint16_t width, uint16_t height);
    uint16_t GetDesktopWidth() const { return iDesktopWidth; }
    uint16_t GetDesktopHeight() const { return iDesktopHeight; }
    int16_t GetDesktopPixelDensity() const { return iDesktopPixelDensity; }

    // ---- Quality levels (file and options pack) --------------------------
    void SetRenderLevel(int32_t level) { iRenderLevel = level; }
    void SetAALevel(int32_t level) { iAALevel = level; }
    void SetShadowLevel(int32_t level) { iShadowLevel = level; }
    void SetPostRELevel(int32_t level) { iPostRELevel = level; }
    void SetReflectLevel(int32_t level) { iReflectLevel = level; }
    int32_t GetRawRenderLevel() const { return iRenderLevel; }
    int32_t GetAALevel() const { return iAALevel; }
    int32_t GetShadowLevel() const { return iShadowLevel; }
    int32_t GetPostRELevel() const { return iPostRELevel; }
    int32_t GetReflectLevel() const { return iReflectLevel; }

    // ---- Host settings (C interface) -------------------------------------
    // -1 turns anti-aliasing off so that z-buffer post effects work.
    void SetHostAntialiasingLevel(int16_t level) { iHostAntialiasingLevel = level; }
    int16_t GetHostAntialiasingLevel() const { return iHostAntialiasingLevel; }
    void SetHostShadowsOff(int32_t off) { iHostShadowsOff = off; }
    int32_t GetHostShadowsOff() const { return iHostShadowsOff; }
    void SetHostPostEffectsOff(int32_t off) { iHostPostEffectsOff = off; }
    int32_t GetHostPostEffectsOff() const { return iHostPostEffectsOff; }
    void SetHostValue(int32_t value) { iHostValue = value; }
    int32_t GetHostValue() const { return iHostValue; }

    // ---- Sound -------------------------------------------------------------
    void SetMusicLevel(int32_t level) { iMusicLevel = level; }
    void SetSoundLevel(int32_t level) { iSoundLevel = level; }
    int32_t GetMusicLevel() const { return iMusicLevel; }
    int32_t GetSoundLevel() const { return iSoundLevel; }

    // ---- Files, log, cache and network -------------------------------------
    void SetLogFilePath(String const &path) { sLogFilePath = path; }
    String const &GetLogFilePath() const { return sLogFilePath; }
    FILE *GetLogFile() const { return pLogFile; }
    void SetUpdatePath(String const &path) { sUpdatePath = path; }
    String const &GetUpdatePath() const { return sUpdatePath; }
    void SetShowLog(bool show) { bShowLog = show; }
    bool IsLogShown() const { return bShowLog; }
    void SetEmptyCacheOnQuit(bool empty) { bEmptyCacheOnQuit = empty; }
    bool IsCacheEmptiedOnQuit() const { return bEmptyCacheOnQuit; }
    void SetNetworkStreamCount(int16_t count) { iNetworkStreamCount = count; }
    int16_t GetNetworkStreamCount() const { return iNetworkStreamCount; }
    void SetConfigFilePath(String const &path) { sConfigFilePath = path; }
    String const &GetConfigFilePath() const { return sConfigFilePath; }
    uint32_t GetStickyKeysFlags() const { return iStickyKeysFlags; }

private:
    void ReadOptions(ClientConfigTable const &table);
    void CheckStickyKeys();
    void OpenLogFile();
    void CloseLogFile();

    ClientOptionHost *pClient = nullptr;
    uint16_t iAreaX = 0;
    uint16_t iAreaY = 0;
    uint16_t iAreaWidth = 0;
    uint16_t iAreaHeight = 0;
    uint16_t iResWidth = 0;
    uint16_t iResHeight = 0;
    uint32_t iViewportRotation = 0;
    bool bFullscreenRequested = false;
    bool bFullscreenAllowed = true;
    bool bRenderLevelCapped = false;
    bool bFailSafeForced = false;
    bool bAllowExperimentalRenderer = false;
    int32_t iRenderLevel = kDefaultRenderLevel;
    int32_t iAALevel = 0;
    int32_t iShadowLevel = 0;
    int32_t iPostRELevel = 0;
    int32_t iReflectLevel = 0;
    int16_t iHostAntialiasingLevel = 1;
    int32_t iHostShadowsOff = 0;
    int32_t iHostPostEffectsOff = 0;
    int32_t iHostValue = 0;
    uint32_t iDeviceSetting = kDefaultDeviceSetting;
    EngineCore::Array<EngineCore::GFXDevice::DisplayMode> aDisplayModes;
    uint16_t iDesktopWidth = 0;
    uint16_t iDesktopHeight = 0;
    int16_t iDesktopPixelDensity = 0;
    int32_t iMusicLevel = kMaxVolume;
    int32_t iSoundLevel = kMaxVolume;
    String sLogFilePath;
    String sUpdatePath;
    bool bShowLog = false;
    FILE *pLogFile = nullptr;
    String sOpenLogFilePath;
    bool bEmptyCacheOnQuit = false;
    int16_t iNetworkStreamCount = 1;
    String sConfigFilePath;
    EngineCore::IntegerHashTable<uint32_t> hGameOptions;
    uint32_t iStickyKeysFlags = kStickyKeysFlags;
};

} // namespace Tovarin::ClientCore
