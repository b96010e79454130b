#pragma once

#include "foundation/SharedLibrary.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "script/plugin/KVRX.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The native plug-ins a game has registered, keyed by plug-in folder name,
// and their loading. A plug-in folder P in the game's plug-ins directory D
// holds D + P + "/Manifest.xml" and the library
// D + P + "/Contents/Linux/" + L, L being named by the manifest. Registering
// reads and checks the manifest, opens the library, asks its "GetPlugin"
// entry for the plug-in object, hands the object what its SDK version
// allows and then registers it with the game's AI stack (its script
// packages and engine API object) and sound device through the Host. A
// failed registration leaves no entry behind and closes the library.
// Engine events reach registered plug-ins whose SDK version is above
// 0x01090008. Everything runs on the main thread.
class NativePluginRegistry
{
public:
    // What the game gives a registration.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The plug-in's packages and engine API object join the game's AI
        // stack; false when that fails.
        virtual bool RegisterWithAIStack(KVRX::Plugin *plugin) = 0;
        // Its audio back ends join the sound device.
        virtual bool RegisterWithSoundDevice(KVRX::Plugin *) { return true; }
        // The graphics device's Direct3D 9 device; null on this platform.
        virtual void *GetDirect3DDevice() { return nullptr; }
        // Unregistering: the sound device forgets the plug-ins' audio back
        // ends, the AI stack its plug-in list and their packages.
        virtual void UnregisterAllFromSoundDevice() {}
        virtual void UnregisterAllFromAIStack() {}
    };

    // One registered plug-in; the entry owns the library, the library owns
    // the plug-in object.
    struct PluginInfo
    {
        SharedLibrary oLibrary;
        KVRX::Plugin *pPlugin = nullptr;
        String sName;
    };

    // SDK versions from which a plug-in is given more: each threshold is
    // exclusive ("above").
    static constexpr unsigned int kSDKVersionJavaVM = 0x01090005;
    static constexpr unsigned int kSDKVersionEngineEvents = 0x01090008;
    static constexpr unsigned int kSDKVersionNaCl = 0x010900FF;
    static constexpr unsigned int kSDKVersionSoundDevice = 0x010901FF;
    static constexpr unsigned int kSDKVersionNewest = 0x01090201;

    static constexpr uint32_t kMaxStaticallyLinkedPlugins = 64;

    // This platform's names in manifests and plug-in folders.
    static constexpr char const *kPlatformName = "Linux";
    static constexpr char const *kArchitectureName = "x86_64";
    static constexpr char const *kManifestFileName = "Manifest.xml";
    static constexpr char const *kContentsFolderName = "Contents";
    static constexpr char const *kEntryPointName = "GetPlugin";

    // The engine events (OnEngineEvent codes).
    enum EngineEvent : unsigned int
    {
        eEventGameStarted = 0x7cbb0aef,
        eEventGameStopping = 0x1802643e,
        eEventGamePausing = 0x3458cd8d,
        eEventGameResuming = 0x2d9073a7,
        eEventFrameBegin = 0x9791c035,
        eEventFrameEnd = 0x6a05f39a,
        eEventRenderBegin = 0x7d99beb9,
        eEventRenderEnd = 0x5eccbef5,
    };

    NativePluginRegistry() = default;
    NativePluginRegistry(NativePluginRegistry const &) = delete;
    NativePluginRegistry &operator=(NativePluginRegistry const &) = delete;
    // Closes every library still registered (the game is gone).
    ~NativePluginRegistry();

    // The statically linked plug-ins, then each referenced folder in order;
    // true when every registration succeeded.
    bool RegisterAll(Array<String> const &folders, String const &pluginsDirectory, Host &host);
    // True at once when the folder is registered already.
    bool Register(String const &folder, String const &pluginsDirectory, Host &host);
    bool RegisterStaticallyLinkedAt(uint32_t index, String const &pluginsDirectory, Host &host);
    // Unless loading is forced: the sound device and the AI stack forget the
    // plug-ins, every library is closed (each logged) and the table ends
    // empty.
    void UnregisterAll(Host &host);
    // Keeps the plug-ins loaded while the game is reset or stopped: forcing
    // registers them all (the flag becomes that result); releasing clears
    // the flag and, unless the game is running or paused, unregisters them.
    // Returns the flag.
    bool ForceAllToBeLoaded(bool force, bool gameActive, Array<String> const &folders,
                            String const &pluginsDirectory, Host &host);
    bool IsLoadingForced() const { return bForceAllLoaded; }

    // Sends one of the eight engine events to every registered plug-in that
    // takes events, in table order; any other code is ignored.
    void SendEvent(unsigned int code) const;

    bool IsRegistered(String const &folder) const { return hPlugins.Contains(folder); }
    // The registered plug-in object, or null.
    KVRX::Plugin *Get(String const &folder) const;
    uint32_t GetCount() const { return hPlugins.GetCount(); }
    KVRX::Plugin *GetAt(uint32_t index) const { return (*hPlugins.GetAt(index))->pPlugin; }
    String const &GetNameAt(uint32_t index) const { return (*hPlugins.GetAt(index))->sName; }

    // Reads the manifest at `path`: the plug-in's display name and the file
    // name of its library for this platform and architecture. The manifest
    // must carry a certificate that validates against the trusted roots,
    // unless unsigned plug-ins are allowed (PakFile::EnableUnsignedPlugins).
    static bool ParseAndValidateManifest(String const &path, String &name, String &library);

    // A plug-in folder or library name as the game or manifest gives it must
    // name one entry inside its folder: not empty, no "/" or "\", not "." or
    // "..".
    static bool IsSimpleName(String const &name);

    // The table of plug-ins linked into the program itself; nothing in the
    // player fills it. False when the table is full.
    static bool AddStaticallyLinkedPlugin(KVRX::Plugin *plugin, char const *identifier);
    static void RemoveAllStaticallyLinkedPlugins() { iStaticallyLinkedCount = 0; }
    static uint32_t GetStaticallyLinkedPluginCount() { return iStaticallyLinkedCount; }

private:
    // Opens the library and takes its plug-in object into `info`.
    static bool OpenLibrary(PluginInfo &info, String const &libraryPath);
    // SetContentsDirectory and the setters the SDK version allows.
    static void HandOverServices(KVRX::Plugin *plugin, String const &contents, Host &host);
    static bool RegisterWithHost(KVRX::Plugin *plugin, String const &name, Host &host);
    void RemoveEntry(String const &folder);
    void CloseAll(bool log);

    StringHashTable<PluginInfo *> hPlugins;
    bool bForceAllLoaded = false;

    struct StaticallyLinkedPlugin
    {
        KVRX::Plugin *pPlugin;
        char const *pIdentifier;
    };
    static StaticallyLinkedPlugin aStaticallyLinked[kMaxStaticallyLinkedPlugins];
    static uint32_t iStaticallyLinkedCount;
};

} // namespace Tovarin::EngineCore
