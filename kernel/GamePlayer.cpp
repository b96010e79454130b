/*
 * Holds what belongs to one user of a game: cameras and main object, scene, HUD, stored
 * environment and voice diffusion list. SetScene carries the main object and main camera from the
 * old scene to the new one, then rebuilds the scene's user list and notifies the game. Environment
 * operations go out through the game's callbacks and may end later, when UpdateEnvironmentStatus
 * finds the storage no longer busy. Objects and the current scene are held as counted references,
 * while the scene being preloaded is a bare pointer.
 */
#include "kernel/GamePlayer.h"

#include "devices/SNDDevice.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "scene/Scene.h"

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

// A destroyed user waits this long for a pending save or load of its
// environment; storage that never answers must not hang the engine.
constexpr float kPendingEnvironmentWaitSeconds = 5.0f;
constexpr int kPendingEnvironmentPollMilliseconds = 10;

// Sets the object's active flag; an object that was inactive tells its
// controllers, so that its AI hears "onActivate" (or initialises).
void ActivateGamePlayerObject(Object *object)
{
    if (object->IsActive())
        return;
    // The flag goes first so that whatever OnActivate sets off finds the object active.
    object->SetActive(true);
    object->OnActivate();
}

} // namespace

GamePlayer::GamePlayer()
{
    Memory::New(pAIController, this);
    CreateHUDTree();
}

// The pending operation is settled first, while iID is still there for its warning. The references
// are then dropped directly and not through SetScene, so no scene callback runs and no object is
// taken out of the scene.
GamePlayer::~GamePlayer()
{
    FinishPendingEnvironmentOperation();
    DestroyHUDTree();
    iID = kInvalidID;
    pGame = nullptr;
    ReplaceCountedReference(pActiveCamera, static_cast<Object *>(nullptr));
    ReplaceCountedReference(pMainCamera, static_cast<Object *>(nullptr));
    ReplaceCountedReference(pMainObject, static_cast<Object *>(nullptr));
    ReplaceCountedReference(pSoundSourceObject, static_cast<Object *>(nullptr));
    ReplaceCountedReference(pScene, static_cast<Scene *>(nullptr));
    EmptySoundDiffusionList();
    Memory::Delete(pAIController);
}

// Waits, bounded, for a pending save or load; what is still pending then is
// given up with a warning.
void GamePlayer::FinishPendingEnvironmentOperation()
{
    Timer timer;
    timer.Reset();
    while (iEnvironmentStatus == kEnvironmentLoadPending || iEnvironmentStatus == kEnvironmentSavePending) {
        // This loop blocks its thread, so it has to poll the storage itself to see the status
        // change.
        UpdateEnvironmentStatus();
        if (iEnvironmentStatus != kEnvironmentLoadPending && iEnvironmentStatus != kEnvironmentSavePending)
            break;
        timer.Update();
        if (timer.GetElapsed() >= kPendingEnvironmentWaitSeconds) {
            Log::WarningF(LogCategory::kGame, "Gave up waiting for the environment of user %d", int(iID));
            // Only the player stops waiting; the storage operation isn't cancelled here. With 10
            // ms of sleep between checks this comes after about 500 rounds at most.
            iEnvironmentStatus = kEnvironmentIdle;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPendingEnvironmentPollMilliseconds));
    }
}

bool GamePlayer::CreateHUDTree()
{
    if (pHUDTree == nullptr && Memory::New(pHUDTree) != nullptr)
        pHUDTree->SetPlayer(this);
    return pHUDTree != nullptr;
}

void GamePlayer::DestroyHUDTree()
{
    if (pHUDTree == nullptr)
        return;
    pHUDTree->Release();
    pHUDTree = nullptr;
}

void GamePlayer::SetLocal(bool local)
{
    if (local == IsLocal())
        return;
    // The flag marks the remote case, so making the player local clears it. It has to change
    // before the game rebuilds its list of local players.
    iFlags = local ? (iFlags & ~kFlagRemote) : (iFlags | kFlagRemote);
    if (pGame != nullptr)
        pGame->RebuildLocalPlayerList();
}

void GamePlayer::SetRenderingEnabled(bool enabled)
{
    iFlags = enabled ? (iFlags | kFlagRenderingEnabled) : (iFlags & ~kFlagRenderingEnabled);
}

// ---------------------------------------------------------------------------
// Objects and cameras

void GamePlayer::SetMainObject(Object *object)
{
    // Swaps the reference only. SetScene is what moves the main object between scenes, so a change
    // made inside a scene doesn't add or remove either object.
    if (object == pMainObject)
        return;
    ReplaceCountedReference(pMainObject, object);
}

void GamePlayer::SetMainCamera(Object *object)
{
    if (object != nullptr && !object->IsKindOf(Object::kTypeCamera))
        object = nullptr;
    if (object == pMainCamera)
        return;
    ReplaceCountedReference(pMainCamera, object);
}

// An object that isn't a camera counts as null and so clears the current one, as in SetMainCamera.
// The new camera is activated once its reference is held; the one it replaces is not deactivated.
void GamePlayer::SetActiveCamera(Object *object)
{
    if (object != nullptr && !object->IsKindOf(Object::kTypeCamera))
        object = nullptr;
    if (object == pActiveCamera)
        return;
    ReplaceCountedReference(pActiveCamera, object);
    if (object != nullptr)
        ActivateGamePlayerObject(object);
}

void GamePlayer::SetSoundSourceObject(Object *object) { ReplaceCountedReference(pSoundSourceObject, object); }

// Passes the object on to AI controllers only; the player's own counted references are left as
// they are.
void GamePlayer::InvalidateObjectReferences(Object const *object)
{
    if (pAIController != nullptr)
        pAIController->InvalidateObjectReferences(object);
    // The main camera's own AI may hold the object in its variables too.
    if (pMainCamera != nullptr && pMainCamera->GetAIController() != nullptr)
        pMainCamera->GetAIController()->InvalidateObjectReferences(object);
}

// ---------------------------------------------------------------------------
// Scenes

void GamePlayer::SetScene(Scene *scene)
{
    // Forgotten even when the scene stays the same, but not stopped; from here
    // GetScenePreloadingStatus returns -1.
    pPreloadingScene = nullptr;
    if (scene == pScene)
        return;
    // Both may belong to the scene being left, so they are let go before it is released.
    SetActiveCamera(nullptr);
    SetSoundSourceObject(nullptr);

    if (Scene *old = pScene) {
        // The ID is kept for the question below, while pScene and iSceneID are cleared first so
        // that this player no longer counts as a user of the old scene.
        uint32_t oldID = iSceneID;
        pScene = nullptr;
        iSceneID = 0;
        if (pMainObject != nullptr)
            old->RemoveObject(pMainObject, true);
        if (pMainCamera != nullptr)
            old->RemoveObject(pMainCamera, true);
        // Other local users may still be in the scene, so its objects are deactivated only when
        // none is left, or when there is no game to ask.
        if (pGame == nullptr || !pGame->IsSceneUsedByAtLeastOneLocalPlayer(oldID))
            old->DeactivateAllObjects();
        old->Release();
    }

    if (scene != nullptr) {
        scene->AddRef();
        pScene = scene;
        if (pMainObject != nullptr) {
            // The second argument is true for an ID without the runtime flag. The object joins the
            // scene before it is activated, so its AI starts with the scene in place.
            scene->AddObject(pMainObject, (pMainObject->GetID() & Game::kRuntimeObjectIDFlag) == 0);
            ActivateGamePlayerObject(pMainObject);
        }
        if (pMainCamera != nullptr) {
            scene->AddObject(pMainCamera, (pMainCamera->GetID() & Game::kRuntimeObjectIDFlag) == 0);
            // With a main camera the scene is made to show it, and the player's active camera is
            // left null by the reset above. Without one the player adopts the scene's own active
            // camera.
            if (scene->GetActiveCamera() != pMainCamera) {
                scene->SetActiveCamera(pMainCamera);
                scene->ForceDistanceClippingHardUpdate();
            }
        } else
            SetActiveCamera(scene->GetActiveCamera());
    }
    // Has to be set before the list is rebuilt, because users are matched by scene ID. 0 stands
    // for no scene.
    iSceneID = scene != nullptr ? scene->GetID() : 0;
    RebuildScenePlayerList();
    // Comes last so that the callback sees the finished change. It also runs when the player
    // leaves for no scene, but not when the scene was unchanged.
    if (pGame != nullptr && pGame->GetPlayerSceneChangedCallback() != nullptr)
        pGame->GetPlayerSceneChangedCallback()(this, pGame->GetPlayerSceneChangedCallbackOwner());
}

void GamePlayer::RebuildScenePlayerList()
{
    if (pGame == nullptr || pScene == nullptr)
        return;
    pScene->RemoveAllPlayers();
    for (uint32_t i = 0; i < pGame->GetPlayerCount(); ++i) {
        GamePlayer *other = pGame->GetPlayerAt(i);
        if (other->iSceneID != iSceneID)
            continue;
        pScene->AddPlayer(other->iID);
        if (other->IsLocal() && other != this)
            pGame->SendUserEvent(other, "onUserEnterScene", &iID, 1, true);
    }
}

// Meant for two calls in order. With announce true it only sends this user events for the
// differences between list and game; with announce false it only corrects the list. If user 3 has
// joined, the first call sends 3 and the second adds it. The other way round, no difference would
// be left to announce.
void GamePlayer::UpdateScenePlayerList(bool announce)
{
    if (pGame == nullptr || pScene == nullptr)
        return;
    for (uint32_t i = 0; i < pGame->GetPlayerCount(); ++i) {
        GamePlayer *other = pGame->GetPlayerAt(i);
        if (other->iSceneID != iSceneID || pScene->ContainsPlayer(other->iID))
            continue;
        if (!announce)
            pScene->AddPlayer(other->iID);
        else if (other != this)
            pGame->SendUserEvent(this, "onUserEnterScene", &other->iID, 1);
    }
    // The index moves on only past entries that stay. Removing one brings the next entry to the
    // same index, and stepping on would skip it.
    for (uint32_t i = 0; i < pScene->GetPlayerCount();) {
        uint32_t id = pScene->GetPlayerIDAt(i);
        // Null means the user is no longer in the game, which counts as leaving the scene.
        GamePlayer *other = pGame->GetPlayer(id);
        if (other != nullptr && other->iSceneID == iSceneID) {
            ++i;
            continue;
        }
        if (announce) {
            if (id != iID)
                pGame->SendUserEvent(this, "onUserLeaveScene", &id, 1);
            ++i;
        } else
            pScene->RemovePlayerAt(i);
    }
}

// Refuses null and the scene the player is already in. One preloading is tracked at a time, so
// starting another stops the one before.
bool GamePlayer::StartScenePreloading(Scene *scene, Array<String> const &names, unsigned char flags)
{
    if (scene == nullptr || scene == pScene)
        return false;
    if (scene == pPreloadingScene) {
        float status = scene->GetPreloadingStatus();
        // Strictly between 0 and 1 the preloading is still running and is left alone. With any
        // other status the same scene is stopped and started afresh.
        if (status > 0.0f && status < 1.0f)
            return true;
    }
    if (pPreloadingScene != nullptr)
        pPreloadingScene->StopPreloading(true);
    pPreloadingScene = scene;
    return scene->StartPreloading(names, flags);
}

float GamePlayer::GetScenePreloadingStatus() const
{
    return pPreloadingScene != nullptr ? pPreloadingScene->GetPreloadingStatus() : -1.0f;
}

void GamePlayer::SetupCamera()
{
    if (!IsLocal() || pScene == nullptr)
        return;
    Object *camera = GetActiveCamera();
    // Compared first, so the forced clipping update happens on a camera change and not on each
    // call.
    if (camera != pScene->GetActiveCamera()) {
        pScene->SetActiveCamera(camera);
        pScene->ForceDistanceClippingHardUpdate();
    }
}

// ---------------------------------------------------------------------------
// Rendering

void GamePlayer::SetViewport(GFXViewport const *viewport)
{
    oViewport = viewport != nullptr ? *viewport : GFXViewport();
}

void GamePlayer::SetRenderPriority(unsigned char priority)
{
    if (priority == iRenderPriority)
        return;
    // Stored before the game rebuilds its list, so the rebuild finds the new value; an unchanged
    // priority skips it.
    iRenderPriority = priority;
    if (pGame != nullptr)
        pGame->RebuildLocalPlayerList();
}

void GamePlayer::SetDisplay(unsigned char display)
{
    if (display == iDisplay)
        return;
    iDisplay = display;
    if (pGame != nullptr)
        pGame->RebuildLocalPlayerList();
}

// ---------------------------------------------------------------------------
// Environment

AIVariable *GamePlayer::AddEnvironmentVariable(String const &name)
{
    // An existing variable comes back with its value untouched; null means that a new one couldn't
    // be added.
    if (AIVariable *variable = hEnvironmentVariables.Get(name))
        return variable;
    return hEnvironmentVariables.AddEmpty(name) ? hEnvironmentVariables.Get(name) : nullptr;
}

AIVariable *GamePlayer::SetEnvironmentVariable(String const &name, AIVariable const &value)
{
    AIVariable *variable = AddEnvironmentVariable(name);
    if (variable != nullptr)
        *variable = value;
    return variable;
}

uint32_t GamePlayer::GetEnvironmentVariableStatus(String const &name) const
{
    AIVariable const *variable = hEnvironmentVariables.Get(name);
    // An unknown name reports 1, the same as a variable whose flags are 1.
    return variable != nullptr ? variable->GetCustomFlags().GetBits() : 1;
}

void GamePlayer::SetEnvironmentVariableStatus(String const &name, uint32_t status)
{
    // Unknown names are ignored, not added. Only the low 16 bits survive: 0x10001 is stored as 1.
    if (AIVariable *variable = hEnvironmentVariables.Get(name))
        variable->SetCustomFlags(BitField16(uint16_t(status)));
}

// The callback starts the operation, and whether the storage is busy afterwards tells if it is
// still running. The matching result is 0 while pending and nonzero once the operation has ended.
bool GamePlayer::RunEnvironmentOperation(EnvironmentOperation operation)
{
    if (pGame == nullptr)
        return false;
    Game::PlayerEnvironmentCallback callback = nullptr;
    void *owner = nullptr;
    switch (operation) {
    case EnvironmentOperation::kSave:
        callback = pGame->pPlayerEnvironmentSaveCallback;
        owner = pGame->pPlayerEnvironmentSaveOwner;
        break;
    case EnvironmentOperation::kLoad:
        callback = pGame->pPlayerEnvironmentLoadCallback;
        owner = pGame->pPlayerEnvironmentLoadOwner;
        break;
    case EnvironmentOperation::kDelete:
        callback = pGame->pPlayerEnvironmentDeleteCallback;
        owner = pGame->pPlayerEnvironmentDeleteOwner;
        break;
    }
    // The storage is shared, so one operation has to end before the next begins. A refusal here
    // leaves the last result and the status as they were.
    if (callback == nullptr || FileUtils::IsPersistentPoolBusy())
        return false;
    // Cleared so that a result read after the callback belongs to this operation and not to an
    // earlier one.
    FileUtils::ClearPersistentPoolLastOperationResult();

    int32_t *result = operation == EnvironmentOperation::kSave   ? &iEnvironmentLastSaveResult
                      : operation == EnvironmentOperation::kLoad ? &iEnvironmentLastLoadResult
                                                                 : &iEnvironmentLastDeleteResult;
    uint32_t pending = operation == EnvironmentOperation::kSave   ? kEnvironmentSavePending
                       : operation == EnvironmentOperation::kLoad ? kEnvironmentLoadPending
                                                                  : kEnvironmentDeletePending;
    int storageResult = 0;
    if (callback(this, sEnvironmentName, owner)) {
        if (FileUtils::IsPersistentPoolBusy()) {
            *result = 0;
            iEnvironmentStatus = pending;
        } else {
            // The operation ended within the callback. A save records 1 whatever the storage
            // reports; a load or delete turns 0 into 1 and keeps other codes.
            storageResult = FileUtils::GetPersistentPoolLastOperationResult();
            *result = operation == EnvironmentOperation::kSave || storageResult == 0 ? 1 : storageResult;
            iEnvironmentStatus = kEnvironmentIdle;
        }
        return true;
    }
    storageResult = FileUtils::GetPersistentPoolLastOperationResult();
    *result = storageResult != 0 ? storageResult : -1;
    iEnvironmentStatus = kEnvironmentIdle;
    return false;
}

// Saves under the name that the latest load or delete left in sEnvironmentName, even if that
// operation was refused; the argument is ignored.
bool GamePlayer::SaveEnvironment(bool) { return RunEnvironmentOperation(EnvironmentOperation::kSave); }

bool GamePlayer::LoadEnvironment(String name)
{
    sEnvironmentName = name;
    return RunEnvironmentOperation(EnvironmentOperation::kLoad);
}

bool GamePlayer::DeleteEnvironment(String name)
{
    sEnvironmentName = name;
    return RunEnvironmentOperation(EnvironmentOperation::kDelete);
}

// Goes straight to the game's callback: this method changes neither the status nor the last
// results, and doesn't check whether the storage is busy.
bool GamePlayer::SaveEnvironmentVariable(String name)
{
    if (pGame == nullptr || pGame->pPlayerEnvironmentVariableSaveCallback == nullptr)
        return false;
    return pGame->pPlayerEnvironmentVariableSaveCallback(this, sEnvironmentName, name,
                                                         pGame->pPlayerEnvironmentVariableSaveOwner);
}

bool GamePlayer::LoadEnvironmentVariable(String name)
{
    if (pGame == nullptr || pGame->pPlayerEnvironmentVariableLoadCallback == nullptr)
        return false;
    return pGame->pPlayerEnvironmentVariableLoadCallback(this, sEnvironmentName, name,
                                                         pGame->pPlayerEnvironmentVariableLoadOwner);
}

void GamePlayer::UpdateEnvironmentStatus()
{
    if (iEnvironmentStatus != kEnvironmentLoadPending && iEnvironmentStatus != kEnvironmentSavePending &&
        iEnvironmentStatus != kEnvironmentDeletePending)
        return;
    if (FileUtils::IsPersistentPoolBusy())
        return;
    int storageResult = FileUtils::GetPersistentPoolLastOperationResult();
    // A code of 0 is recorded as -1 here, which keeps an ended operation apart from the 0 of a
    // pending one.
    int32_t value = storageResult != 0 ? storageResult : -1;
    if (iEnvironmentStatus == kEnvironmentLoadPending)
        iEnvironmentLastLoadResult = value;
    else if (iEnvironmentStatus == kEnvironmentSavePending)
        iEnvironmentLastSaveResult = value;
    else
        iEnvironmentLastDeleteResult = value;
    iEnvironmentStatus = kEnvironmentIdle;
}

// ---------------------------------------------------------------------------
// Voice diffusion

void GamePlayer::SetSoundDiffusionListModified(bool modified)
{
    iFlags =
        modified ? (iFlags | kFlagSoundDiffusionListModified) : (iFlags & ~kFlagSoundDiffusionListModified);
}

bool GamePlayer::AddUserToSoundDiffusionList(uint32_t id)
{
    // An ID already listed counts as success but leaves the modified flag alone; false means that
    // it couldn't be added.
    if (aSoundDiffusionList.Contains(id))
        return true;
    if (!aSoundDiffusionList.AddIfNotPresent(id))
        return false;
    SetSoundDiffusionListModified(true);
    return true;
}

void GamePlayer::RemoveUserFromSoundDiffusionList(uint32_t id)
{
    if (aSoundDiffusionList.Remove(id))
        SetSoundDiffusionListModified(true);
}

void GamePlayer::EmptySoundDiffusionList()
{
    if (aSoundDiffusionList.IsEmpty())
        return;
    aSoundDiffusionList.RemoveAll();
    SetSoundDiffusionListModified(true);
}

// Appends the captured audio to out and returns true only if data was added. Channels and
// frequency are left untouched when nothing was captured, so the caller must check the result
// first.
bool GamePlayer::FlushSoundDiffusionCaptureStream(Buffer &out, unsigned char &channels,
                                                  unsigned short &frequency)
{
    Kernel *kernel = Kernel::GetInstance();
    SNDDevice *sound = kernel != nullptr ? kernel->GetSNDDevice() : nullptr;
    if (sound == nullptr || !sound->IsRecordingForStream())
        return false;
    bool appended = false;
    // Held until the buffer is cleared, because captured refers to the device's own buffer. A
    // return between here and the unlock would leave it locked.
    sound->LockRecordingBuffer();
    Buffer const &captured = sound->GetRecordingBuffer();
    if (!captured.IsEmpty()) {
        appended = out.AddData(captured.GetDataSize(), captured.GetData());
        channels = 1;
        frequency = static_cast<unsigned short>(sound->GetAudioCaptureFrequency());
    }
    // Audio that could not be taken now is stale by the next frame.
    sound->ClearRecordingBuffer();
    sound->UnlockRecordingBuffer();
    return appended;
}

} // namespace Tovarin::EngineCore
