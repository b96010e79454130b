#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IndexedArray.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Queue.h"
#include "foundation/RefCounter.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "foundation/uint128.h"
#include "script/AIVariable.h"
#include "script/plugin/NativePluginRegistry.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIModel;
class AIStack;
class File;
class GameEditionData;
class GameFactory;
class GamePlayer;
class MOVMovie;
class MessageManager;
class Object;
class ObjectModel;
class ObjectModelList;
class Renderer;
class Scene;

// One loaded game: what a game description file (".gam") is read into and
// what the kernel runs frame by frame. A game owns its users, its
// referenced scenes and resources, its runtime objects, its AI message
// manager and AI stack, its registered native plug-ins and its 96 numbered
// options. Games are made, named and released by the game factory.
//
// States: stopped (after construction and every reset), running, paused.
// Operations that run scripts or plug-ins make the game the kernel's
// current game for their duration.
class Game : public RefCounter, private NativePluginRegistry::Host
{
public:
    static constexpr uint32_t kOptionCount = 96;
    // Terrain texture detail, 0 to 4: which node levels stream their own maps.
    static constexpr uint32_t kOptionTerrainsQuality = 9;
    static constexpr uint32_t kFileVersion = 18;
    // Runtime object IDs carry this bit; 0x80000000 itself asks the game to
    // choose one.
    static constexpr uint32_t kRuntimeObjectIDFlag = 0x80000000;
    static constexpr uint32_t kFirstRuntimeObjectID = 0x80000008;
    // Asks CreatePlayer for a free user ID.
    static constexpr uint32_t kAnyPlayerID = 0xFFFFFFFF;

    // Engine events sent to native plug-ins.
    static constexpr uint32_t kEngineEventGameStarted = 0x7cbb0aef;
    static constexpr uint32_t kEngineEventGameStopping = 0x1802643e;
    static constexpr uint32_t kEngineEventPause = 0x3458cd8d;
    static constexpr uint32_t kEngineEventResume = 0x2d9073a7;
    static constexpr uint32_t kEngineEventFrameBegin = 0x9791c035;
    static constexpr uint32_t kEngineEventFrameEnd = 0x6a05f39a;
    static constexpr uint32_t kEngineEventRenderBegin = 0x7d99beb9;
    static constexpr uint32_t kEngineEventRenderEnd = 0x5eccbef5;

    // Referenced scene flags.
    static constexpr uint32_t kSceneFlagExternal = 0x1;
    static constexpr uint32_t kSceneFlagRuntime = 0x2;

    struct SceneRef
    {
        Scene *pScene = nullptr;
        uint32_t iFlags = 0;
    };

    struct ShaderInfo
    {
        unsigned char iCategory = 0;
        unsigned char iType = 0;
        uint64_t iID = 0;
    };

    struct ShaderLink
    {
        unsigned char iCategory = 0;
        uint128 iKey;
    };

    using PlayerCallback = void (*)(GamePlayer *player, void *owner);
    using PlayerSceneUnloadedCallback = void (*)(Scene *scene, void *owner);
    using PlayerEnvironmentCallback = bool (*)(GamePlayer *player, String const &environment, void *owner);
    using PlayerEnvironmentFindCallback = bool (*)(GamePlayer *player, Array<String> &names, void *owner);
    using PlayerEnvironmentVariableCallback = bool (*)(GamePlayer *player, String const &environment,
                                                       String const &variable, void *owner);
    using PlayerFileSaveCallback = bool (*)(GamePlayer *player, String const &fileName, Buffer const &data,
                                            void *owner);
    using StopCallback = void (*)(Game *game, void *owner);
    using PlayOverlayExternalMovieCallback = bool (*)(Game *game, String const &movie, void *owner);
    using StopOverlayExternalMovieCallback = void (*)(Game *game, void *owner);
    using OptionCallback = void (*)(Game *game, uint32_t option, uint32_t value, void *owner);
    // Called with the name of each step of the frame and of the life-cycle
    // operations as it runs; lets tests and tools watch the order.
    using StepTraceCallback = void (*)(char const *step, void *owner);

    // A game owns its users, objects and services, so it is not copied.
    Game(Game const &) = delete;
    Game &operator=(Game const &) = delete;

    void Release() override { ReleaseObject(this); }

    // ---- Life cycle (GameLifeCycle) ----------------------------------

    bool Run();
    void Pause();
    void Resume();
    void Stop();
    void RestartNextFrame() { bRestartNextFrame = true; }
    void StopNextFrame() { bStopNextFrame = true; }
    // The frame step; the kernel ANDs the results over its games.
    bool RunOneFrame();

    bool IsRunning() const { return bRunning; }
    bool IsPaused() const { return bPaused; }
    // Frames run since the game was last reset.
    uint32_t GetFrameCounter() const { return iFrameCounter; }

    String const &GetName() const { return sName; }
    void SetName(String const &name) { sName = name; }
    GameFactory *GetFactory() const;
    MessageManager *GetMessageManager() const { return pMessageManager; }
    AIStack *GetAIStack() const { return pAIStack; }
    Renderer *GetCurrentRenderer() const { return pCurrentRenderer; }
    void SetCurrentRenderer(Renderer *renderer) { pCurrentRenderer = renderer; }

    // ---- Frame timer --------------------------------------------------

    void UpdateFrameTimer();
    float GetLastFrameTime() const { return fLastFrameTime; }
    float GetAverageFrameTime() const { return fAverageFrameTime; }
    float GetTotalFrameTime() const { return fTotalFrameTime; }
    float GetFrameTimeFactor() const { return fFrameTimeFactor; }
    float GetMinFrameTime() const { return fMinFrameTime; }
    float GetMaxFrameTime() const { return fMaxFrameTime; }
    void SetMinFrameTime(float seconds);
    void SetMaxFrameTime(float seconds);
    void SetTotalFrameTime(float seconds);
    void SetFrameTimeFactor(float factor);
    // The number of samples averaged, clamped to 3..64.
    void ResetAverageFrameTimeSampleQueue(uint32_t count);
    uint32_t GetAverageFrameTimeSampleCount() const { return oFrameTimeSamples.GetSize(); }
    void SetUseAverageFrameTime(bool use);
    bool GetUseAverageFrameTime() const { return (iFlags & kFlagUseAverageFrameTime) != 0; }

    // ---- Identity, pack and profile -----------------------------------

    void SetPackPath(String const &path);
    String const &GetPackPath() const { return sPackPath; }
    String const &GetPackDirectory() const { return sPackDirectory; }
    String const &GetNativePluginsDirectory() const { return sNativePluginsDirectory; }
    void SetNativePluginsDirectory(String const &directory) { sNativePluginsDirectory = directory; }
    void SetNetworkID(uint32_t id) { iNetworkID = id; }
    uint32_t GetNetworkID() const { return iNetworkID; }
    // MD5 of the network ID's decimal text.
    String GetGUID() const;
    String const &GetProductID() const { return sProductID; }
    void SetProductID(String const &id) { sProductID = id; }
    // The game's name while no product name is set.
    String const &GetProductName() const { return sProductName.IsEmpty() ? sName : sProductName; }
    void SetProductName(String const &name) { sProductName = name; }
    unsigned char GetParentalLevel() const { return iParentalLevel; }
    void SetParentalLevel(unsigned char level) { iParentalLevel = level; }
    String const &GetStartupProfileName() const { return sStartupProfileName; }
    void SetStartupProfileName(String const &name) { sStartupProfileName = name; }
    String const &GetDataProfileName() const;
    void SetDataProfileName(String const &) {}
    bool HasBeenModified() const { return (iFlags & kFlagModified) != 0; }
    void SetModified(bool) {}
    void BlockModified(bool) {}

    // Authoring data; never present in the player.
    bool HasEditionData() const { return pEditionData != nullptr; }
    GameEditionData *GetEditionData() const { return pEditionData; }
    bool CreateEditionData() { return true; }
    void DestroyEditionData();
    bool PreloadReferencedShaders() { return true; }

    // ---- Overlay movie ------------------------------------------------

    bool PlayOverlayMovie(String const &name);
    bool PlayOverlayExternalMovie(String const &name);
    void StopOverlayMovie();
    void PauseOverlayMovie(bool) {}
    bool IsOverlayMoviePlaying() const { return !sOverlayMovieName.IsEmpty(); }
    MOVMovie *GetPlayingOverlayMovie() const { return pOverlayMovie; }

    // ---- Audio --------------------------------------------------------

    // Keeps a reference and drops the one held before.
    void SetGlobalAudioListenerObject(Object *object);
    Object *GetGlobalAudioListenerObject() const { return pGlobalAudioListenerObject; }

    // ---- Options (GameOptions) ----------------------------------------

    // Numbers of kOptionCount or more are refused with a warning.
    void SetOption(uint32_t option, uint32_t value, bool apply);
    // 0 for numbers of kOptionCount or more.
    uint32_t GetOption(uint32_t option) const;
    void SetOptionCallback(OptionCallback callback, void *owner);

    // ---- Description file (GameFile) ----------------------------------

    // Reads "<work path><factory folder><name>.gam".
    bool Load();
    // Writes to the path, or to the game's own file when it is empty.
    bool Save(String const &path);
    bool Reload();
    // The path Load reads.
    String GetFilePath() const;

    // ---- Users (GameUsers) --------------------------------------------

    GamePlayer *CreatePlayer(uint32_t id, uint32_t mainObjectID, uint32_t mainCameraID);
    void DestroyPlayer(uint32_t id);
    void DestroyAllPlayers();
    bool SetPlayerID(uint32_t oldID, uint32_t newID);
    bool SetDefaultPlayerID(uint32_t id);
    uint32_t GetDefaultPlayerID() const { return iDefaultPlayerID; }
    GamePlayer *GetCurrentPlayer() const { return GetPlayer(iDefaultPlayerID); }
    GamePlayer *GetPlayer(uint32_t id) const;
    uint32_t GetPlayerCount() const { return hPlayers.GetCount(); }
    GamePlayer *GetPlayerAt(uint32_t i) const { return *hPlayers.GetAt(i); }
    uint32_t GetLocalPlayerCount() const { return aLocalPlayers.GetCount(); }
    GamePlayer *GetLocalPlayerAt(uint32_t i) const { return aLocalPlayers[i]; }
    GamePlayer *GetLocalPlayerSortedByRenderPriorityAt(uint32_t i) const { return aLocalPlayersSorted[i]; }
    void RebuildLocalPlayerList();
    bool IsSceneUsedByAtLeastOneLocalPlayer(uint32_t sceneID) const;

    bool AddDefaultPlayerAIModel(AIModel *model);
    void RemoveDefaultPlayerAIModelAt(uint32_t i);
    void RemoveAllDefaultPlayerAIModels();
    void SwapDefaultPlayerAIModels(uint32_t i, uint32_t j);
    AIModel *GetDefaultPlayerAIModelAt(uint32_t i) const { return aDefaultPlayerAIModels[i]; }
    uint32_t GetDefaultPlayerAIModelCount() const { return aDefaultPlayerAIModels.GetCount(); }
    void SetDefaultPlayerMainObjectModel(ObjectModel *model);
    void SetDefaultPlayerMainCameraModel(ObjectModel *model);
    ObjectModel *GetDefaultPlayerMainObjectModel() const { return pDefaultPlayerMainObjectModel; }
    ObjectModel *GetDefaultPlayerMainCameraModel() const { return pDefaultPlayerMainCameraModel; }
    bool HasDefaultPlayerMainObjectModel() const { return pDefaultPlayerMainObjectModel != nullptr; }
    bool HasDefaultPlayerMainCameraModel() const { return pDefaultPlayerMainCameraModel != nullptr; }

    // The variables every new default user starts with.
    AIVariable *AddPlayerInitialEnvironmentVariable(String const &name);
    AIVariable *SetPlayerInitialEnvironmentVariable(String const &name, AIVariable const &value);
    AIVariable *GetPlayerInitialEnvironmentVariable(String const &name);
    AIVariable *GetPlayerInitialEnvironmentVariableAt(uint32_t i)
    {
        return hPlayerInitialEnvironment.GetAt(i);
    }
    String const &GetPlayerInitialEnvironmentVariableNameAt(uint32_t i) const
    {
        return *hPlayerInitialEnvironment.GetKeyAt(i);
    }
    uint32_t GetPlayerInitialEnvironmentVariableCount() const { return hPlayerInitialEnvironment.GetCount(); }
    void RemovePlayerInitialEnvironmentVariable(String const &name)
    {
        hPlayerInitialEnvironment.Remove(name);
    }
    void RemovePlayerInitialEnvironmentVariableAt(uint32_t i) { hPlayerInitialEnvironment.RemoveAt(i); }
    void RemoveAllPlayerInitialEnvironmentVariables() { hPlayerInitialEnvironment.RemoveAll(true); }
    // Gives the user a copy of the initial environment, replacing its own
    // variables.
    void AffectPlayerInitialEnvironment(GamePlayer *player);

    // Shared by all games: the kernel's network record holds it.
    bool SetCurrentPlayerEnvironmentURL(String const &url);
    String const &GetCurrentPlayerEnvironmentURL() const;

    void SetPlayerSceneChangedCallback(PlayerCallback callback, void *owner);
    PlayerCallback GetPlayerSceneChangedCallback() const { return pPlayerSceneChangedCallback; }
    void *GetPlayerSceneChangedCallbackOwner() const { return pPlayerSceneChangedOwner; }
    void SetPlayerDestroyCallback(PlayerCallback callback, void *owner);
    PlayerCallback GetPlayerDestroyCallback() const { return pPlayerDestroyCallback; }
    void *GetPlayerDestroyCallbackOwner() const { return pPlayerDestroyOwner; }
    void SetPlayerSceneUnloadedCallback(PlayerSceneUnloadedCallback callback, void *owner);
    PlayerSceneUnloadedCallback GetPlayerSceneUnloadedCallback() const
    {
        return pPlayerSceneUnloadedCallback;
    }
    void *GetPlayerSceneUnloadedCallbackOwner() const { return pPlayerSceneUnloadedOwner; }
    void SetPlayerEnvironmentSaveCallback(PlayerEnvironmentCallback callback, void *owner);
    void SetPlayerEnvironmentLoadCallback(PlayerEnvironmentCallback callback, void *owner);
    void SetPlayerEnvironmentDeleteCallback(PlayerEnvironmentCallback callback, void *owner);
    void SetPlayerEnvironmentExistsCallback(PlayerEnvironmentCallback callback, void *owner);
    void SetPlayerEnvironmentFindCallback(PlayerEnvironmentFindCallback callback, void *owner);
    void SetPlayerEnvironmentVariableSaveCallback(PlayerEnvironmentVariableCallback callback, void *owner);
    void SetPlayerEnvironmentVariableLoadCallback(PlayerEnvironmentVariableCallback callback, void *owner);
    void SetPlayerFileSaveCallback(PlayerFileSaveCallback callback, void *owner);
    // Reads back the last frame of the main render target, resized when
    // both sizes are given and each differs from the frame's, turned by the
    // viewport rotation and encoded by the name's extension (".bmp", ".jpg"
    // or ".tga"); writes it into the cache (reloading a texture of the same
    // name) or hands it to the player file save callback.
    bool TakeScreenshot(String const &fileName, bool toCache, uint16_t width, uint16_t height);
    void SetStopCallback(StopCallback callback, void *owner);
    void SetPlayOverlayExternalMovieCallback(PlayOverlayExternalMovieCallback callback, void *owner);
    void SetStopOverlayExternalMovieCallback(StopOverlayExternalMovieCallback callback, void *owner);
    void SetStepTraceCallback(StepTraceCallback callback, void *owner);

    // ---- Scene and resource references (GameReferences) ---------------

    void AddReferencedScene(String const &name, uint32_t flags);
    void RemoveReferencedScene(String const &name);
    void RemoveReferencedSceneAt(uint32_t i);
    void RemoveAllReferencedScenes();
    uint32_t GetReferencedScenesCount() const { return hReferencedScenes.GetCount(); }
    Scene *GetReferencedSceneAt(uint32_t i) const { return hReferencedScenes.GetAt(i)->pScene; }
    uint32_t GetReferencedSceneIDAt(uint32_t i) const { return *hReferencedScenes.GetKeyAt(i); }
    // Null without a scene.
    char const *GetReferencedSceneNameAt(uint32_t i) const;
    uint32_t GetReferencedSceneFlagsAt(uint32_t i) const { return hReferencedScenes.GetAt(i)->iFlags; }
    bool IsReferencedSceneExternalAt(uint32_t i) const
    {
        return (GetReferencedSceneFlagsAt(i) & kSceneFlagExternal) != 0;
    }
    bool IsReferencedSceneRuntimeAt(uint32_t i) const
    {
        return (GetReferencedSceneFlagsAt(i) & kSceneFlagRuntime) != 0;
    }
    void SetReferencedSceneExternalAt(uint32_t i, bool external);
    Scene *GetReferencedScene(String const &name) const;
    Scene *GetReferencedScene(uint32_t id) const;
    bool LoadAllReferencedScenes();
    void UnloadAllReferencedScenes();
    // Queues the scene for unloading at the end of the frame.
    void UnloadReferencedScene(uint32_t id);

    void AddAdditionalResourceReference(Resource::Type type, String const &name);
    void RemoveAdditionalResourceReference(Resource::Type type, String const &name);
    void RemoveAdditionalResourceReferenceAt(uint32_t i);
    bool HasAdditionalResourceReference(Resource::Type type, String const &name, bool) const;
    uint32_t GetAdditionalResourceReferenceCount() const { return aAdditionalResourceReferences.GetCount(); }
    Resource::Type GetAdditionalResourceReferenceTypeAt(uint32_t i) const
    {
        return aAdditionalResourceReferences[i].GetType();
    }
    String const &GetAdditionalResourceReferenceNameAt(uint32_t i) const
    {
        return aAdditionalResourceReferences[i].GetName();
    }
    void AddAdditionalObjectModelReference(String const &name);
    void RemoveAdditionalObjectModelReference(String const &name);
    void RemoveAdditionalObjectModelReferenceAt(uint32_t i);
    bool HasAdditionalObjectModelReference(String const &name) const;
    uint32_t GetAdditionalObjectModelReferenceCount() const
    {
        return aAdditionalObjectModelReferences.GetCount();
    }
    String const &GetAdditionalObjectModelReferenceNameAt(uint32_t i) const
    {
        return aAdditionalObjectModelReferences[i];
    }

    void ForceObjectModelToBeLoaded(String const &name, bool force);
    void ForceResourceToBeLoaded(Resource::Type type, String const &name, bool force);
    void RemoveAllObjectModelsForcedToBeLoaded();
    void RemoveAllResourcesForcedToBeLoaded();
    uint32_t GetObjectModelForcedToBeLoadedCount() const { return aObjectModelsForcedToBeLoaded.GetCount(); }
    uint32_t GetResourceForcedToBeLoadedCount() const { return aResourcesForcedToBeLoaded.GetCount(); }

    void AddReferencedShader(unsigned char category, unsigned char type, unsigned long long id);
    void AddReferencedShaderLink(unsigned char category, uint128 key);
    void RemoveAllReferencedShaders();
    uint32_t GetReferencedShaderCount() const { return aReferencedShaders.GetCount(); }
    unsigned char GetReferencedShaderCategoryAt(uint32_t i) const { return aReferencedShaders[i].iCategory; }
    unsigned char GetReferencedShaderTypeAt(uint32_t i) const { return aReferencedShaders[i].iType; }
    unsigned long long GetReferencedShaderIDAt(uint32_t i) const { return aReferencedShaders[i].iID; }
    uint32_t GetReferencedShaderLinkCount() const { return aReferencedShaderLinks.GetCount(); }
    unsigned char GetReferencedShaderLinkCategoryAt(uint32_t i) const
    {
        return aReferencedShaderLinks[i].iCategory;
    }
    uint128 GetReferencedShaderLinkIDAt(uint32_t i) const { return aReferencedShaderLinks[i].iKey; }

    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified, bool deep);
    bool SearchReferencedObjectModels(uint32_t objectType, ObjectModelList &out, bool deep);

    // ---- Native plug-ins ----------------------------------------------

    uint32_t GetNativePluginReferenceCount() const { return aNativePluginReferences.GetCount(); }
    String const &GetNativePluginReferenceNameAt(uint32_t i) const { return aNativePluginReferences[i]; }
    // Adds a plug-in folder name; empty and repeated names are ignored.
    void AddNativePluginReference(String const &folder);
    // Drops a folder name from the list; the plug-in itself stays loaded
    // until the plug-ins are unregistered.
    void RemoveNativePluginReference(String const &folder) { aNativePluginReferences.Remove(folder); }
    // Nothing for an index beyond the list.
    void RemoveNativePluginReferenceAt(uint32_t i) { aNativePluginReferences.RemoveAt(i); }
    bool HasNativePluginReference(String const &folder) const
    {
        return aNativePluginReferences.Contains(folder);
    }
    void RemoveAllNativePluginReferences() { aNativePluginReferences.RemoveAll(); }
    bool IsNativePluginRegistered(String const &folder) const { return oNativePlugins.IsRegistered(folder); }
    KVRX::Plugin *GetRegisteredNativePlugin(String const &folder) const { return oNativePlugins.Get(folder); }
    // Registers the statically linked plug-ins and those of the referenced
    // folders; false when one of them could not be registered.
    bool RegisterAllNativePlugins();
    // Registers one plug-in folder of the game's plug-ins directory; true at
    // once when it is registered already.
    bool RegisterNativePlugin(String const &folder);
    // Tells the registered plug-ins that the game's drawing begins or ends.
    void SendRenderEngineEvent(bool begin);
    // Nothing while loading is forced.
    void UnregisterAllNativePlugins();
    // Keeps the plug-ins loaded across resets; returns the flag.
    bool ForceAllNativePluginsToBeLoaded(bool force);

    // ---- Runtime objects (GameRuntimeObjects) -------------------------

    Object *CreateRuntimeObject(ObjectModel *model, uint32_t id);
    bool DestroyRuntimeObject(uint32_t id, bool deferred, bool withChildren);
    void DestroyAllRuntimeObjects();
    uint32_t GetRuntimeObjectCount() const { return hRuntimeObjects.GetCount(); }
    Object *GetRuntimeObjectAt(uint32_t i) const { return *hRuntimeObjects.GetAt(i); }
    Object *GetRuntimeObject(uint32_t id) const;
    uint32_t GetNextValidRuntimeObjectID() const { return iNextValidRuntimeObjectID; }
    uint32_t GetPendingRuntimeObjectDestructionCount() const
    {
        return aPendingRuntimeObjectDestructions.GetCount();
    }
    // With a scene ID, the loaded referenced scene's object; with 0, the
    // runtime object.
    Object *GetObjectA(uint32_t objectID, uint32_t sceneID) const;
    void InvalidateObjectReferences(Object const *object);
    // Lets messages and script values find the game's objects and users
    // (done by every game when it is made).
    static void InstallScriptTargetFinders();

protected:
    friend class GameFactory;
    friend class GamePlayer;
    friend class Memory;

    // Made by the game factory; the new game holds one reference.
    explicit Game(GameFactory *factory);
    ~Game() override;

private:
    static constexpr uint8_t kFlagModified = 0x1;
    static constexpr uint8_t kFlagUseAverageFrameTime = 0x2;

    // The plug-in registry's view of the game.
    bool RegisterWithAIStack(KVRX::Plugin *plugin) override;
    void UnregisterAllFromAIStack() override;
    bool RegisterWithSoundDevice(KVRX::Plugin *plugin) override;
    void UnregisterAllFromSoundDevice() override;

    // Life cycle helpers.
    bool Reset();
    void MakeCurrent();
    void ClearCurrent();
    void SendEngineEvent(uint32_t event);
    void SendOnApplicationMessage(char const *name);
    void SendOnApplicationWillPause() { SendOnApplicationMessage("onApplicationWillPause"); }
    void SendOnApplicationHasResumed() { SendOnApplicationMessage("onApplicationHasResumed"); }
    void SendOnApplicationWillQuit() { SendOnApplicationMessage("onApplicationWillQuit"); }
    bool CreateMessageManager();
    void DestroyMessageManager();
    void Trace(char const *step) const;
    bool RunSteps();
    void SuspendGraphics() const;
    void CheckOverlayMovieEnd();
    void RunPlayersFrame(bool &result);
    void UpdateSoundListener();
    void DestroyPendingRuntimeObjects();
    void UnloadPendingScenes();
    void ApplyDefaultOptions();

    // Options.
    void ApplyOption(uint32_t option, uint32_t value);
    void ApplyShadowOption(uint32_t option, uint32_t value);
    void ApplyRenderingOption(uint32_t option, uint32_t value);
    void ApplyDeviceOption(uint32_t option, uint32_t value);
    void SwitchShadowsOff();

    // Description file.
    bool Load(File &file, unsigned char version);
    bool Save(File &file);
    bool LoadGeneralOptions(File &file, unsigned char version);
    bool SaveGeneralOptions(File &file);
    bool LoadDefaultPlayerAIModels(File &file, unsigned char version);
    bool SaveDefaultPlayerAIModels(File &file);
    bool LoadDefaultPlayerMainModels(File &file, unsigned char version);
    bool SaveDefaultPlayerMainModels(File &file);
    bool LoadReferencedScenes(File &file, unsigned char version);
    bool SaveReferencedScenes(File &file);
    bool LoadAdditionalResourcesReferences(File &file, unsigned char version);
    bool SaveAdditionalResourcesReferences(File &file);
    bool LoadAdditionalModelsReferences(File &file, unsigned char version);
    bool SaveAdditionalModelsReferences(File &file);
    bool LoadPlayerInitialEnvironment(File &file, unsigned char version);
    bool SavePlayerInitialEnvironment(File &file);
    bool LoadOptionsData(File &file, unsigned char version);
    bool SaveOptionsData(File &file);
    bool LoadEditionData(File &file, unsigned char version);
    bool SaveEditionData(File &file);
    bool LoadReferencedNativePlugins(File &file, unsigned char version);
    bool SaveReferencedNativePlugins(File &file);
    bool LoadReferencedShaders(File &file, unsigned char version);
    bool SaveReferencedShaders(File &file);
    void ReleaseDefaultPlayerModels();

    // Users.
    void HandleNewConnectedPlayers();
    void HandleNewDisconnectedPlayers();
    void UpdateScenesPlayerList();
    bool MovePlayerEntry(uint32_t oldID, uint32_t newID);
    // Sends (or, with `post`, posts without delay) the user event to the
    // handlers of the user's AI models; user IDs travel as numbers.
    void SendUserEvent(GamePlayer *player, char const *handler, uint32_t const *ids, uint32_t idCount,
                       bool post = false);

    // Runtime objects.
    bool AddRuntimeObjectRecursive(uint32_t id, Object *object);
    void AdjustNextValidRuntimeObjectID();
    bool DestroyRuntimeObjectNow(uint32_t id, bool withChildren);
    void DestroyRuntimeObjectDeferred(Object *object, bool withChildren);
    // The steps of destroying one runtime object, before and after its
    // children go.
    void BeginRuntimeObjectDestruction(Object *object);
    void EndRuntimeObjectDestruction(Object *object);
    void FinishDeferredRuntimeObjectDestruction(Object *object);
    void DestroyRuntimeObjectsOfScene(Scene *scene);

    GameFactory *pFactory = nullptr;
    String sName;
    bool bRunning = false;
    bool bPaused = false;
    bool bRestartNextFrame = false;
    bool bStopNextFrame = false;
    MessageManager *pMessageManager = nullptr;
    AIStack *pAIStack = nullptr;
    Renderer *pCurrentRenderer = nullptr;
    uint32_t iDefaultPlayerID = 0;
    IntegerHashTable<SceneRef> hReferencedScenes;
    IntegerHashTable<GamePlayer *> hPlayers;
    Array<GamePlayer *> aLocalPlayers;
    Array<GamePlayer *> aLocalPlayersSorted;
    // Scripts make and destroy runtime objects in any order of their ids.
    SparseOrderedTable<uint32_t, Object *, UnsignedKeyOrder<uint32_t>> hRuntimeObjects;
    uint32_t iNextValidRuntimeObjectID = kFirstRuntimeObjectID;
    IndexedArray<AIModel *, PointerHash> aDefaultPlayerAIModels;
    ObjectModel *pDefaultPlayerMainObjectModel = nullptr;
    ObjectModel *pDefaultPlayerMainCameraModel = nullptr;
    GameEditionData *pEditionData = nullptr;
    float fLastFrameTime = 0.03f;
    Timer oFrameTimer;
    float fAverageFrameTime = 0.03f;
    Queue<float> oFrameTimeSamples;
    float fTotalFrameTime = 0.0f;
    float fMinFrameTime = 0.0001f;
    float fMaxFrameTime = 0.1f;
    float fFrameTimeFactor = 1.0f;
    uint32_t iFrameCounter = 0;
    ResourceRefList aAdditionalResourceReferences;
    StringSet aAdditionalObjectModelReferences;
    StringSet aNativePluginReferences;
    Array<ShaderInfo> aReferencedShaders;
    Array<ShaderLink> aReferencedShaderLinks;
    Array<uint32_t> aPendingSceneUnloads;
    Array<uint32_t> aPendingRuntimeObjectDestructions;
    Array<ObjectModel *> aObjectModelsForcedToBeLoaded;
    StringSet oForcedObjectModelNames;
    Array<Resource *> aResourcesForcedToBeLoaded;
    ResourceRefList oForcedResourceRefs;
    AIVariable::HashTable hPlayerInitialEnvironment;
    NativePluginRegistry oNativePlugins;
    String sPackPath;
    String sPackDirectory;
    String sNativePluginsDirectory = "Plugins/";
    uint32_t aOptions[kOptionCount] = {};
    uint32_t iNetworkID = 0;
    String sProductID;
    String sProductName;
    String sOverlayMovieName;
    MOVMovie *pOverlayMovie = nullptr;
    unsigned char iParentalLevel = 0;
    uint8_t iFlags = 0;
    Object *pGlobalAudioListenerObject = nullptr;

    PlayerCallback pPlayerSceneChangedCallback = nullptr;
    void *pPlayerSceneChangedOwner = nullptr;
    PlayerCallback pPlayerDestroyCallback = nullptr;
    void *pPlayerDestroyOwner = nullptr;
    PlayerSceneUnloadedCallback pPlayerSceneUnloadedCallback = nullptr;
    void *pPlayerSceneUnloadedOwner = nullptr;
    PlayerEnvironmentCallback pPlayerEnvironmentSaveCallback = nullptr;
    void *pPlayerEnvironmentSaveOwner = nullptr;
    PlayerEnvironmentCallback pPlayerEnvironmentLoadCallback = nullptr;
    void *pPlayerEnvironmentLoadOwner = nullptr;
    PlayerEnvironmentCallback pPlayerEnvironmentDeleteCallback = nullptr;
    void *pPlayerEnvironmentDeleteOwner = nullptr;
    PlayerEnvironmentCallback pPlayerEnvironmentExistsCallback = nullptr;
    void *pPlayerEnvironmentExistsOwner = nullptr;
    PlayerEnvironmentFindCallback pPlayerEnvironmentFindCallback = nullptr;
    void *pPlayerEnvironmentFindOwner = nullptr;
    PlayerEnvironmentVariableCallback pPlayerEnvironmentVariableSaveCallback = nullptr;
    void *pPlayerEnvironmentVariableSaveOwner = nullptr;
    PlayerEnvironmentVariableCallback pPlayerEnvironmentVariableLoadCallback = nullptr;
    void *pPlayerEnvironmentVariableLoadOwner = nullptr;
    PlayerFileSaveCallback pPlayerFileSaveCallback = nullptr;
    void *pPlayerFileSaveOwner = nullptr;
    StopCallback pStopCallback = nullptr;
    void *pStopOwner = nullptr;
    PlayOverlayExternalMovieCallback pPlayOverlayExternalMovieCallback = nullptr;
    void *pPlayOverlayExternalMovieOwner = nullptr;
    StopOverlayExternalMovieCallback pStopOverlayExternalMovieCallback = nullptr;
    void *pStopOverlayExternalMovieOwner = nullptr;
    OptionCallback pOptionCallback = nullptr;
    void *pOptionOwner = nullptr;

    IntegerHashTable<uint32_t> hNewConnectedPlayers;
    IntegerHashTable<uint32_t> hNewDisconnectedPlayers;
    String sStartupProfileName;

    StepTraceCallback pStepTraceCallback = nullptr;
    void *pStepTraceOwner = nullptr;
};

} // namespace Tovarin::EngineCore
