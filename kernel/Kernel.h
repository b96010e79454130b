#pragma once

#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/SlotList.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace KVRX {
struct AIFunction;
}

namespace Tovarin::EngineCore {

class AIInstance;
class AIModel;
class AINativeAPI;
class AIScriptAPI;
class Buffer;
class FileManager;
class GFXDevice;
class GFXIndexBuffer;
class GFXParticleSystemUpdater;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;

// The slot of a buffer or texture in the kernel's list of those rebuilt
// after a lost graphics context, kept in the object itself.
struct ContextLossSlot
{
    template <class T> static uint32_t Get(T const *object) { return object->iContextLossSlot; }
    template <class T> static void Set(T *object, uint32_t slot) { object->iContextLossSlot = slot; }
};
class Game;
class GamePlayer;
struct GFXViewport;
class GameFactory;
class HUDAction;
class INPDevice;
class Localization;
class LocationManager;
class MOVPlayer;
class ObjectFactory;
class ObjectModelFactory;
class Renderer;
class ResourceFactory;
class SNDDevice;
class Scene;
class SceneFactory;
class SceneOceanUpdater;
class Script;
class ScriptAPI;
class Timer;
class VIDDevice;

// The engine's one process-wide object, alive from program start to exit.
// It owns nothing until Init, which creates the timer, the factories, the
// devices, the worker updaters, the script API objects and the small
// services; Shutdown destroys them again. The front end calls RunOneFrame
// once per main-loop turn in between. The kernel also carries the hooks
// through which the host program provides what the engine cannot do alone
// (cache, pack installation, URLs, networking, script debugging), the
// client options and functions, and the objects that must be rebuilt after
// a lost graphics context. All of its state belongs to the main thread.
class Kernel
{
public:
    // 0: authoring (editor) mode; 1: runtime player mode.
    enum Mode : uint32_t
    {
        kModeAuthoring = 0,
        kModeRuntime = 1
    };

    enum ClientType : uint32_t
    {
        kClientTypeStandalone = 0,
        kClientTypeEmbedded = 1
    };

    // Cache file properties scripts can ask for; 3 to 5 are accepted and
    // answer nothing.
    enum FileProperty : uint32_t
    {
        kFilePropertyWidth = 1,
        kFilePropertyHeight = 2,
        kFilePropertySize = 6
    };

    struct SessionInfos
    {
        String sName;
        uint32_t iUserCount = 0;
    };

    struct ServerInfos
    {
        String sName;
        IntegerHashTable<SessionInfos> hSessions;
    };

    // What the client's network layer knows of servers and sessions; read
    // by the script API.
    struct NetworkInfos
    {
        IntegerHashTable<ServerInfos> hServers;
        int32_t iNetworkStatus = 0;
        uint32_t iCurrentServerID = 0;
        int32_t iCurrentServerStatus = 0;
        float fCurrentPingDelay = 0.0f;
        float fAveragePingDelay = 0.0f;
        uint32_t iCurrentSessionID = 0;
        int32_t iCurrentSessionStatus = 0;
        String sCurrentUserEnvironmentURL;
    };

    // Host hooks.
    using CacheAddFileCallback = void (*)(String const &cacheName, String const &url,
                                          String const &optionalHeader, bool stream, void *user);
    using CacheGetFileStatusCallback = float (*)(String const &cacheName, void *user);
    using CacheFileCallback = void (*)(String const &cacheName, void *user);
    using CacheGetFileHeaderCallback = String (*)(String const &cacheName, void *user);
    using CacheCreateFileCallback = bool (*)(String const &cacheName, Buffer const &content, void *user);
    using CacheDeleteFileCallback = bool (*)(String const &cacheName, void *user);
    using CacheSendFileCallback = bool (*)(String const &cacheName, String const &url, void *user);
    using CacheClearCallback = void (*)(void *user);
    using PackLaunchCallback = bool (*)(String const &packURI, String const &configURI, void *user);
    using OpenURLCallback = void (*)(String const &url, String const &target, void *user);
    using NetworkPortCallback = void (*)(unsigned short port, void *user);
    using NetworkAuthenticateCallback = void (*)(String const &url, String const &login,
                                                 String const &password, void *user);
    using NetworkDisconnectCallback = void (*)(void *user);
    using DataProfileGetUIDCallback = String (*)(String const &profileName);
    using RefreshEditorUICallback = void (*)();
    using SetEditorProgressCallback = void (*)(float progress);
    using DebugAIScriptCallback = void (*)(String const &, AIInstance const *, void *user);
    using BreakAIScriptCallback = bool (*)(String const &, AIInstance const *, void *user);
    using HUDActionSendMessageCallback = bool (*)(char const *message, HUDAction *action, void *user);
    using DisplayBindCallback = bool (*)(unsigned char display, void *user);

    // Called with the name of each service Init creates and Shutdown
    // destroys, in that order; lets tests and tools watch start-up.
    using ServiceTraceCallback = void (*)(char const *service, bool created, void *user);

    // Made on first use. Defined here: hot paths ask for it on every call.
    static Kernel *GetInstance()
    {
        static Kernel oTheKernel;
        return &oTheKernel;
    }

    // ---- Life cycle ---------------------------------------------------

    // True when the kernel is initialised, at once when it already was.
    // False, with an error line and nothing left created, when one of its
    // services could not be allocated.
    bool Init(Mode mode = kModeRuntime);
    // Nothing when not initialised.
    void Shutdown();
    bool IsInitialized() const { return bInitialized; }
    void SetWillShutdown() { bWillShutdown = true; }
    bool WillShutdown() const { return bWillShutdown; }
    // False when not initialised, when shutting down or when a game's frame
    // step failed.
    bool RunOneFrame();
    // Draws the current game (or, without one, the scene to render on the
    // main render target) and presents the frame; swapFirst presents the
    // previous frame before drawing.
    void Render(bool swapFirst);
    // The viewport turned by a viewport-rotation option value (0 to 3);
    // false for any other value.
    static bool RotateViewport(GFXViewport const &in, uint32_t rotation, GFXViewport &out);

    Mode GetMode() const { return eMode; }
    ClientType GetClientType() const { return eClientType; }
    // Standalone player or embedded in a host; the player client sets it
    // when it starts loading.
    void SetClientType(ClientType type) { eClientType = type; }
    uint32_t GetMainThreadID() const { return iMainThreadID; }

    // ---- Owned objects ------------------------------------------------

    Timer *GetMainTimer() const { return pMainTimer; }
    ObjectFactory *GetObjectFactory() const { return pObjectFactory; }
    ObjectModelFactory *GetObjectModelFactory() const { return pObjectModelFactory; }
    SceneFactory *GetSceneFactory() const { return pSceneFactory; }
    GameFactory *GetGameFactory() const { return pGameFactory; }
    ScriptAPI *GetAIScriptAPI() const;
    AINativeAPI *GetAINativeAPI() const { return pNativeAPI; }
    GFXDevice *GetGFXDevice() const { return pGFXDevice; }
    INPDevice *GetINPDevice() const { return pINPDevice; }
    SNDDevice *GetSNDDevice() const { return pSNDDevice; }
    MOVPlayer *GetMoviePlayer() const { return pMoviePlayer; }
    VIDDevice *GetVideoDevice() const { return pVideoDevice; }
    GFXParticleSystemUpdater *GetParticleSystemUpdater() const { return pParticleSystemUpdater; }
    SceneOceanUpdater *GetSceneOceanUpdater() const { return pSceneOceanUpdater; }
    LocationManager *GetLocationManager() const { return pLocationManager; }
    Localization *GetLocalization() const { return pLocalization; }
    // Null until the file manager exists.
    FileManager *GetFileManager() const { return pFileManager; }
    // Init and Shutdown make and destroy the one file manager; tools and
    // tests that run without the kernel's start-up use these. Creating it
    // again keeps the one that exists.
    bool CreateFileManager();
    void DestroyFileManager();

    // The game being operated on; null between frames.
    Game *GetCurrentGame() const { return pCurrentGame; }
    // Keeps a reference to the game and drops the one held before.
    void SetCurrentGame(Game *game);
    // Ignored while the kernel is not initialised.
    void SetSceneToRenderOnMainRenderTarget(Scene *scene)
    {
        if (bInitialized)
            pSceneToRenderOnMainRenderTarget = scene;
    }
    Scene *GetSceneToRenderOnMainRenderTarget() const { return pSceneToRenderOnMainRenderTarget; }
    // Created on first use once the graphics device is open; else whatever
    // is there, possibly null.
    Renderer *GetMainRenderer();
    GFXRenderTarget *GetMainRenderTarget() const { return pMainRenderTarget; }
    void SetMainRenderTarget(GFXRenderTarget *target);

    // ---- Paths and names ----------------------------------------------

    // A work path that is not empty always ends with "/" (or "\\" when the
    // caller gave one).
    void SetWorkPath(String const &path);
    String const &GetWorkPath() const { return sWorkPath; }
    void SetAlternativeWorkPath(String const &path) { sAlternativeWorkPath = path; }
    String const &GetAlternativeWorkPath() const { return sAlternativeWorkPath; }
    bool HasAlternativeWorkPath() const { return !sAlternativeWorkPath.IsEmpty(); }

    // ---- Resources and data profiles ----------------------------------

    // The one resource factory: made by Init (or on first use before it)
    // and destroyed by Shutdown.
    ResourceFactory *GetResourceFactory();
    // The stack of pack prefixes against which the resources loaded by a
    // loading resource resolve.
    void PushPackName(String const &packName);
    // Nothing on an empty stack.
    void PopPackName();
    // The prefix on top of the stack, or the default pack name ("") when it
    // is empty.
    String const &GetPackName() const;
    // A name as files written inside the pack on top of the stack store it:
    // without that pack's prefix, which their readers put in front again.
    // A name from another pack is kept whole.
    String StripPackName(String const &name) const;
    String const &GetStartupDataProfileName() const { return sStartupDataProfileName; }
    void SetStartupDataProfileName(String const &name) { sStartupDataProfileName = name; }
    String const &GetCurrentDataProfileName() const { return sDataProfileName; }
    void SetCurrentDataProfileName(String const &name) { sDataProfileName = name; }
    // The current profile when one is set, else the start-up one.
    String const &GetDataProfileName() const;
    void SetDataProfileName(String const &name) { sDataProfileName = name; }
    // The profile names passed through the host's UID hook when one is
    // installed, else the names themselves.
    String GetCurrentDataProfileUID() const;
    String GetStartupDataProfileUID() const;
    // Set while no new resource load may begin.
    bool IsShuttingDown() const { return bShuttingDown; }
    void SetShuttingDown(bool shuttingDown) { bShuttingDown = shuttingDown; }

    // ---- Diagnostics --------------------------------------------------

    void SetLastAIErrorScriptLine(uint32_t line) { iLastAIErrorScriptLine = line; }
    uint32_t GetLastAIErrorScriptLine() const { return iLastAIErrorScriptLine; }
    // Both keep a reference and drop the one held before.
    void SetLastAIErrorScript(Script *script);
    Script *GetLastAIErrorScript() const { return pLastAIErrorScript; }
    void SetLastAIErrorModel(AIModel *model);
    AIModel *GetLastAIErrorModel() const { return pLastAIErrorModel; }
    bool GetLastRenderingError() const { return bLastRenderingError; }

    // Ping times and the platform hooks below have no use on this platform.
    uint32_t GetConnectionPing() const { return 0; }
    uint32_t GetConnectionAveragePing() const { return 0; }
    void HaltAndRestartAllGames() {}
    void HaltAndStopAllGames() {}
    void HandleCorruptPakFile() {}
    void HandleNotEnoughSpace(unsigned) {}
    void RegisterAllocCategories() {}
    void RegisterCounters() {}
    void RegisterTimers() {}

    void SetServiceTraceCallback(ServiceTraceCallback callback, void *user);

    // ---- Client options and functions ---------------------------------

    // Ignored with a warning while no game is loaded; a name already set
    // keeps its first value.
    void SetClientOption(String name, String value);
    String const *GetClientOption(String name) const;
    bool RegisterClientFunction(String const &name, KVRX::AIFunction const *function);
    void UnregisterClientFunction(String const &name);
    KVRX::AIFunction const *GetClientFunction(String const &name) const;

    // ---- Graphic context loss -----------------------------------------

    // Each buffer and texture is listed once, from its construction to its
    // destruction, in the order of registration: registering a listed one
    // again changes nothing, and unregistering takes it out whatever number
    // of times it was registered, so that no destroyed object stays listed.
    // Both cost O(1), amortised: an object knows its slot in its list.
    void RegisterAsSensibleToGraphicContextLoss(GFXVertexBuffer *buffer);
    void RegisterAsSensibleToGraphicContextLoss(GFXIndexBuffer *buffer);
    void RegisterAsSensibleToGraphicContextLoss(GFXTexture *texture);
    void UnregisterAsSensibleToGraphicContextLoss(GFXVertexBuffer *buffer);
    void UnregisterAsSensibleToGraphicContextLoss(GFXIndexBuffer *buffer);
    void UnregisterAsSensibleToGraphicContextLoss(GFXTexture *texture);
    Array<GFXVertexBuffer *> const &GetVertexBuffersSensibleToGraphicContextLoss() const;
    Array<GFXIndexBuffer *> const &GetIndexBuffersSensibleToGraphicContextLoss() const;
    Array<GFXTexture *> const &GetTexturesSensibleToGraphicContextLoss() const;
    // Always true.
    bool HandleGraphicContextLoss();

    // ---- Cache --------------------------------------------------------

    // The name under which a file is kept in the client's cache; empty for
    // an invalid name.
    static String BuildCompleteFileNameForCaching(String const &name);
    void AddCacheFile(String const &name, String const &url, String const &optionalHeader, bool stream);
    void PauseCacheFileReceive(String const &name);
    void ResumeCacheFileReceive(String const &name);
    void CancelCacheFileReceive(String const &name);
    // Progress, 1 when complete; -1 without hook or with an invalid name.
    float GetCacheFileStatus(String const &name);
    float GetCacheFileSendStatus(String const &name);
    String GetCacheFileHeader(String const &name);
    bool CreateCacheFile(String const &name, Buffer const &content);
    bool DeleteCacheFile(String const &name);
    bool SendCacheFile(String const &name, String const &url);
    void ClearCache();
    bool GetCacheFileProperty(String const &name, FileProperty property, float &value);

    // ---- Packs --------------------------------------------------------

    void Install(String const &packURI);
    bool IsInstalled(String const &packURI);
    float GetInstallationStatus(String const &packURI);
    bool Launch(String const &packURI, String const &configURI);

    // ---- Other host services ------------------------------------------

    // Only http and https addresses are handed to the host.
    void OpenURL(String const &url, String const &target);
    void NetworkAuthenticate(String const &url, String const &login, String const &password);
    void NetworkCreateHost(unsigned short port);
    void NetworkDisconnect();
    void NetworkSearchLANServer(unsigned short port);
    NetworkInfos *GetNetworkInfos() const { return pNetworkInfos; }
    void RefreshEditorUI();
    void SetEditorProgress(float progress);
    bool IsDebugAIScriptActive() const
    {
        return pDebugAIScriptCallback != nullptr && pBreakAIScriptCallback != nullptr;
    }
    void DebugAIScript(String const &text, AIInstance const *instance);
    bool BreakAIScript(String const &text, AIInstance const *instance);
    bool HUDActionSendMessage(char const *message, HUDAction *action);
    bool DisplayBind(unsigned char display);

    // ---- Hook setters ---------------------------------------------------

    void SetCacheAddFileCallback(CacheAddFileCallback callback, void *user);
    void SetCacheGetFileStatusCallback(CacheGetFileStatusCallback callback, void *user);
    void SetCachePauseFileReceiveCallback(CacheFileCallback callback, void *user);
    void SetCacheResumeFileReceiveCallback(CacheFileCallback callback, void *user);
    void SetCacheGetFileSendStatusCallback(CacheGetFileStatusCallback callback, void *user);
    void SetCacheGetFileHeaderCallback(CacheGetFileHeaderCallback callback, void *user);
    void SetCacheCreateFileCallback(CacheCreateFileCallback callback, void *user);
    void SetCacheDeleteFileCallback(CacheDeleteFileCallback callback, void *user);
    void SetCacheSendFileCallback(CacheSendFileCallback callback, void *user);
    void SetCacheClearCallback(CacheClearCallback callback, void *user);
    void SetPackLaunchCallback(PackLaunchCallback callback, void *user);
    void SetOpenURLCallback(OpenURLCallback callback, void *user);
    void SetNetworkCreateHostCallback(NetworkPortCallback callback, void *user);
    void SetNetworkSearchLANServerCallback(NetworkPortCallback callback, void *user);
    void SetNetworkAuthenticateCallback(NetworkAuthenticateCallback callback, void *user);
    void SetNetworkDisconnectCallback(NetworkDisconnectCallback callback, void *user);
    void SetDataProfileGetUIDCallback(DataProfileGetUIDCallback callback)
    {
        pDataProfileGetUIDCallback = callback;
    }
    void SetRefreshEditorUICallback(RefreshEditorUICallback callback) { pRefreshEditorUICallback = callback; }
    void SetSetEditorProgressCallback(SetEditorProgressCallback callback)
    {
        pSetEditorProgressCallback = callback;
    }
    void SetDebugAIScriptCallback(DebugAIScriptCallback debug, BreakAIScriptCallback breakHook, void *user);
    void SetHUDActionSendMessageCallback(HUDActionSendMessageCallback callback, void *user);
    void SetDisplayBindCallback(DisplayBindCallback callback, void *user);

protected:
    void RegisterLogCategories();

private:
    template <class Callback> struct Hook
    {
        Callback pCallback = nullptr;
        void *pUser = nullptr;
        bool IsSet() const { return pCallback != nullptr; }
        void Set(Callback callback, void *user)
        {
            pCallback = callback;
            pUser = user;
        }
    };

    Kernel();
    ~Kernel();
    // The game part of Render, run under its guard.
    void RenderGame(Renderer *renderer, bool swapFirst);
    void CollectPlayersCameras(Game *game, GamePlayer *player, Scene *scene);
    void HandleRenderFailure(Renderer *renderer);
    Kernel(Kernel const &) = delete;
    Kernel &operator=(Kernel const &) = delete;

    void TraceService(char const *service, bool created) const;
    template <class T, class... Args> void CreateService(T *&pointer, char const *service, Args &&...args);
    template <class T> void DestroyService(T *&pointer, char const *service);
    // False when one of them could not be allocated.
    bool CreateServices();
    void WaitForPendingResources();
    void DestroyServices();
    void ClearNamesAndOptions();
    // False when the name is invalid (the warning is logged).
    static bool BuildValidCacheName(String const &name, String &complete);
    String BuildResourceCacheName(String const &name, String const &extension) const;
    bool IsMovieFileName(String const &name) const;
    bool GetCacheImageProperty(String const &name, FileProperty property, float &value) const;
    // The resource root and the texture folder under it.
    String GetTextureFolder() const;

    bool bInitialized = false;
    bool bWillShutdown = false;
    Mode eMode = kModeRuntime;
    ClientType eClientType = kClientTypeStandalone;
    uint32_t iMainThreadID = 0;
    Timer *pMainTimer = nullptr;
    ObjectFactory *pObjectFactory = nullptr;
    ObjectModelFactory *pObjectModelFactory = nullptr;
    SceneFactory *pSceneFactory = nullptr;
    GameFactory *pGameFactory = nullptr;
    AIScriptAPI *pScriptAPI = nullptr;
    AINativeAPI *pNativeAPI = nullptr;
    ResourceFactory *pResourceFactory = nullptr;
    String sWorkPath;
    String sAlternativeWorkPath;
    String sDataProfileName;
    String sStartupDataProfileName;
    Array<String> aPackNames;
    String sDefaultPackName;
    GFXDevice *pGFXDevice = nullptr;
    INPDevice *pINPDevice = nullptr;
    SNDDevice *pSNDDevice = nullptr;
    MOVPlayer *pMoviePlayer = nullptr;
    VIDDevice *pVideoDevice = nullptr;
    GFXParticleSystemUpdater *pParticleSystemUpdater = nullptr;
    SceneOceanUpdater *pSceneOceanUpdater = nullptr;
    Game *pCurrentGame = nullptr;
    Scene *pSceneToRenderOnMainRenderTarget = nullptr;
    Renderer *pMainRenderer = nullptr;
    GFXRenderTarget *pMainRenderTarget = nullptr;
    FileManager *pFileManager = nullptr;
    Localization *pLocalization = nullptr;
    NetworkInfos *pNetworkInfos = nullptr;
    LocationManager *pLocationManager = nullptr;
    uint32_t iLastAIErrorScriptLine = 0;
    Script *pLastAIErrorScript = nullptr;
    AIModel *pLastAIErrorModel = nullptr;

    Hook<CacheAddFileCallback> oCacheAddFile;
    Hook<CacheGetFileStatusCallback> oCacheGetFileStatus;
    Hook<CacheFileCallback> oCachePauseFileReceive;
    Hook<CacheFileCallback> oCacheResumeFileReceive;
    Hook<CacheGetFileStatusCallback> oCacheGetFileSendStatus;
    Hook<CacheGetFileHeaderCallback> oCacheGetFileHeader;
    Hook<CacheCreateFileCallback> oCacheCreateFile;
    Hook<CacheDeleteFileCallback> oCacheDeleteFile;
    Hook<CacheSendFileCallback> oCacheSendFile;
    Hook<CacheClearCallback> oCacheClear;
    Hook<PackLaunchCallback> oPackLaunch;
    Hook<OpenURLCallback> oOpenURL;
    Hook<NetworkPortCallback> oNetworkCreateHost;
    Hook<NetworkPortCallback> oNetworkSearchLANServer;
    Hook<NetworkAuthenticateCallback> oNetworkAuthenticate;
    Hook<NetworkDisconnectCallback> oNetworkDisconnect;
    DataProfileGetUIDCallback pDataProfileGetUIDCallback = nullptr;
    RefreshEditorUICallback pRefreshEditorUICallback = nullptr;
    SetEditorProgressCallback pSetEditorProgressCallback = nullptr;
    DebugAIScriptCallback pDebugAIScriptCallback = nullptr;
    BreakAIScriptCallback pBreakAIScriptCallback = nullptr;
    void *pDebugAIScriptUser = nullptr;
    Hook<HUDActionSendMessageCallback> oHUDActionSendMessage;
    Hook<DisplayBindCallback> oDisplayBind;

    SlotList<GFXVertexBuffer, ContextLossSlot> aLossVertexBuffers;
    SlotList<GFXIndexBuffer, ContextLossSlot> aLossIndexBuffers;
    SlotList<GFXTexture, ContextLossSlot> aLossTextures;
    StringHashTable<String> hClientOptions;
    StringHashTable<KVRX::AIFunction const *> hClientFunctions;
    bool bLastRenderingError = false;
    bool bShuttingDown = false;

    ServiceTraceCallback pServiceTraceCallback = nullptr;
    void *pServiceTraceUser = nullptr;
};

} // namespace Tovarin::EngineCore
