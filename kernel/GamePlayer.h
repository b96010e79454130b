#pragma once

#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IndexedArray.h"
#include "foundation/RefCounter.h"
#include "foundation/String.h"
#include "graphics/device/GFXViewport.h"
#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIController;
class Game;
class HUDTree;
class Object;
class Scene;

// One user of a game: the local user the game makes for itself, or a remote
// user of a network session. A user may be in one scene of its game and
// preload another, has a HUD tree, points at its main object, main camera
// and active camera, has a viewport and rendering settings, a named
// environment that the game's callbacks save and load, and a list of users
// its voice is sent to.
class GamePlayer : public RefCounter
{
public:
    // Environment status.
    static constexpr uint32_t kEnvironmentIdle = 0;
    static constexpr uint32_t kEnvironmentLoadPending = 2;
    static constexpr uint32_t kEnvironmentSavePending = 3;
    static constexpr uint32_t kEnvironmentDeletePending = 4;

    static constexpr uint32_t kFlagRemote = 0x2;
    static constexpr uint32_t kFlagSoundDiffusionListModified = 0x4;
    static constexpr uint32_t kFlagRenderingEnabled = 0x8;

    static constexpr uint32_t kInvalidID = 0xFFFFFFFF;

    GamePlayer();
    GamePlayer(GamePlayer const &) = delete;
    GamePlayer &operator=(GamePlayer const &) = delete;

    void Release() override { ReleaseObject(this); }

    uint32_t GetID() const { return iID; }
    void SetID(uint32_t id) { iID = id; }
    Game *GetGame() const { return pGame; }
    void SetGame(Game *game) { pGame = game; }
    bool IsLocal() const { return (iFlags & kFlagRemote) == 0; }
    void SetLocal(bool local);
    bool IsRenderingEnabled() const { return (iFlags & kFlagRenderingEnabled) != 0; }
    void SetRenderingEnabled(bool enabled);

    // ---- Scenes and cameras -------------------------------------------

    uint32_t GetSceneID() const { return iSceneID; }
    void SetSceneID(uint32_t id) { iSceneID = id; }
    Scene *GetScene() const { return pScene; }
    void SetScene(Scene *scene);
    Scene *GetPreloadingScene() const { return pPreloadingScene; }
    bool StartScenePreloading(Scene *scene, Array<String> const &names, unsigned char flags);
    // -1 while nothing preloads.
    float GetScenePreloadingStatus() const;
    // Before the user is drawn: its camera becomes the scene's current one.
    void SetupCamera();
    void InvalidateObjectReferences(Object const *object);

    AIController *GetAIController() const { return pAIController; }
    HUDTree *GetHUDTree() const { return pHUDTree; }
    Object *GetMainObject() const { return pMainObject; }
    void SetMainObject(Object *object);
    Object *GetMainCamera() const { return pMainCamera; }
    // A non-camera counts as null.
    void SetMainCamera(Object *object);
    // The active camera, or the main camera when none is active.
    Object *GetActiveCamera() const { return pActiveCamera != nullptr ? pActiveCamera : pMainCamera; }
    void SetActiveCamera(Object *object);

    // ---- Rendering ----------------------------------------------------

    // Null for a remote user.
    GFXViewport const *GetViewport() const { return IsLocal() ? &oViewport : nullptr; }
    // Null restores the whole screen.
    void SetViewport(GFXViewport const *viewport);
    unsigned char GetRenderPriority() const { return iRenderPriority; }
    void SetRenderPriority(unsigned char priority);
    unsigned char GetClearMode() const { return iClearMode; }
    void SetClearMode(unsigned char mode) { iClearMode = mode; }
    unsigned char GetDisplay() const { return iDisplay; }
    void SetDisplay(unsigned char display);

    // ---- Environment --------------------------------------------------

    uint32_t GetEnvironmentStatus() const { return iEnvironmentStatus; }
    int32_t GetEnvironmentLastSaveResult() const { return iEnvironmentLastSaveResult; }
    int32_t GetEnvironmentLastLoadResult() const { return iEnvironmentLastLoadResult; }
    int32_t GetEnvironmentLastDeleteResult() const { return iEnvironmentLastDeleteResult; }
    String const &GetEnvironmentName() const { return sEnvironmentName; }
    void SetEnvironmentName(String const &name) { sEnvironmentName = name; }
    String const &GetEnvironmentTitle() const { return sEnvironmentTitle; }
    void SetEnvironmentTitle(String const &title) { sEnvironmentTitle = title; }
    String const &GetEnvironmentDescription() const { return sEnvironmentDescription; }
    void SetEnvironmentDescription(String const &text) { sEnvironmentDescription = text; }
    uint32_t GetEnvironmentSystemUserID() const { return iEnvironmentSystemUserID; }
    void SetEnvironmentSystemUserID(uint32_t id) { iEnvironmentSystemUserID = id; }

    // The existing variable or a new nil one; null when it cannot be added.
    AIVariable *AddEnvironmentVariable(String const &name);
    // Assigns, adding the variable when absent; null on failure.
    AIVariable *SetEnvironmentVariable(String const &name, AIVariable const &value);
    AIVariable *GetEnvironmentVariable(String const &name) { return hEnvironmentVariables.Get(name); }
    AIVariable *GetEnvironmentVariableAt(uint32_t i) { return hEnvironmentVariables.GetAt(i); }
    String const &GetEnvironmentVariableNameAt(uint32_t i) const
    {
        return *hEnvironmentVariables.GetKeyAt(i);
    }
    uint32_t GetEnvironmentVariableCount() const { return hEnvironmentVariables.GetCount(); }
    bool RemoveEnvironmentVariable(String const &name) { return hEnvironmentVariables.Remove(name); }
    void RemoveEnvironmentVariableAt(uint32_t i) { hEnvironmentVariables.RemoveAt(i); }
    void RemoveAllEnvironmentVariables() { hEnvironmentVariables.RemoveAll(true); }
    // The variable's 16-bit status word; 1 for an unknown variable.
    uint32_t GetEnvironmentVariableStatus(String const &name) const;
    void SetEnvironmentVariableStatus(String const &name, uint32_t status);

    // The argument has no effect.
    bool SaveEnvironment(bool);
    bool LoadEnvironment(String name);
    bool DeleteEnvironment(String name);
    bool SaveEnvironmentVariable(String name);
    bool LoadEnvironmentVariable(String name);
    void UpdateEnvironmentStatus();

    AIVariable::HashTable const &GetEnvironmentVariables() const { return hEnvironmentVariables; }

    // ---- Voice diffusion ----------------------------------------------

    bool AddUserToSoundDiffusionList(uint32_t id);
    void RemoveUserFromSoundDiffusionList(uint32_t id);
    void EmptySoundDiffusionList();
    bool IsUserInSoundDiffusionList(uint32_t id) const { return aSoundDiffusionList.Contains(id); }
    uint32_t GetSoundDiffusionListUserCount() const { return aSoundDiffusionList.GetCount(); }
    uint32_t GetSoundDiffusionListUserIDAt(uint32_t i) const { return aSoundDiffusionList[i]; }
    bool HasSoundDiffusionListBeenModified() const { return (iFlags & kFlagSoundDiffusionListModified) != 0; }
    void SetSoundDiffusionListModified(bool modified);
    // While the sound device records into a capture stream: appends what it
    // captured since the last call to `out` with its format (1 channel, the
    // capture rate) and empties the capture; false when nothing was waiting
    // or it could not be appended.
    bool FlushSoundDiffusionCaptureStream(Buffer &out, unsigned char &channels, unsigned short &frequency);

    // ---- Sound source -------------------------------------------------

    Object *GetSoundSourceObject() const { return pSoundSourceObject; }
    void SetSoundSourceObject(Object *object);
    float GetSoundSourceReferenceDistance() const { return fSoundSourceReferenceDistance; }
    void SetSoundSourceReferenceDistance(float distance)
    {
        fSoundSourceReferenceDistance = distance < 0 ? 0 : distance;
    }
    float GetSoundSourceRolloffFactor() const { return fSoundSourceRolloffFactor; }
    void SetSoundSourceRolloffFactor(float factor) { fSoundSourceRolloffFactor = factor < 0 ? 0 : factor; }

protected:
    friend class Game;
    friend class Memory;

    ~GamePlayer() override;

private:
    enum class EnvironmentOperation
    {
        kSave,
        kLoad,
        kDelete
    };

    bool CreateHUDTree();
    void DestroyHUDTree();
    void RebuildScenePlayerList();
    void UpdateScenePlayerList(bool announce);
    bool RunEnvironmentOperation(EnvironmentOperation operation);
    void FinishPendingEnvironmentOperation();

    uint32_t iFlags = kFlagRenderingEnabled;
    uint32_t iID = kInvalidID;
    uint32_t iSceneID = 0;
    Game *pGame = nullptr;
    AIController *pAIController = nullptr;
    Object *pMainObject = nullptr;
    Object *pMainCamera = nullptr;
    Object *pActiveCamera = nullptr;
    HUDTree *pHUDTree = nullptr;
    Scene *pScene = nullptr;
    Scene *pPreloadingScene = nullptr;
    uint32_t iEnvironmentStatus = kEnvironmentIdle;
    int32_t iEnvironmentLastSaveResult = 0;
    int32_t iEnvironmentLastLoadResult = 0;
    int32_t iEnvironmentLastDeleteResult = 0;
    String sEnvironmentName = "Default";
    String sEnvironmentTitle;
    String sEnvironmentDescription;
    uint32_t iEnvironmentSystemUserID = 0;
    AIVariable::HashTable hEnvironmentVariables;
    GFXViewport oViewport;
    unsigned char iRenderPriority = 127;
    unsigned char iClearMode = 0;
    unsigned char iDisplay = 0;
    Object *pSoundSourceObject = nullptr;
    float fSoundSourceReferenceDistance = 1.0f;
    float fSoundSourceRolloffFactor = 1.0f;
    struct UserIDHash
    {
        static uint32_t Of(uint32_t id) { return id; }
    };
    IndexedArray<uint32_t, UserIDHash> aSoundDiffusionList;
};

} // namespace Tovarin::EngineCore
