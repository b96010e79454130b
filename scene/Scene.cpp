/*
 * Builds, steps and empties a game world by driving its managers and its table of objects.
 * RunOneFrame steps dynamics first, then runs each object through RunObjectPass, which decides who
 * is active, calls the objects' own frame code and gathers the sensor list; volumes, sensors and
 * ocean follow from the results. The pause bits in iState replace all of that with a single
 * message backup, which SetPaused hands back on resuming. Clear works through the managers, so
 * they must outlive it, and the destructor deletes them only afterwards. Most bulk methods are
 * plain walks over hObjects, while the object pass tolerates changes to that table as it goes.
 */
#include "scene/Scene.h"
#include "scene/SceneFactory.h"

#include "foundation/Crc32.h"
#include "foundation/Frustum.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSoundManager.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// The manager learns its scene only when the allocation succeeded; on failure there is nothing to
// link.
template <class T> void SceneCreateManager(T *&manager, Scene *scene)
{
    if (Memory::New(manager) != nullptr)
        manager->SetScene(scene);
}

// Null while no game is current, so callers test the result before using it.
MessageManager *SceneCurrentMessageManager()
{
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Life and identity

Scene::Scene() { CreateManagers(); }

Scene::Scene(String const &name)
{
    CreateManagers();
    SetName(name);
}

void Scene::CreateManagers()
{
    SceneCreateManager(pSoundManager, this);
    SceneCreateManager(pNavigationManager, this);
    SceneCreateManager(pDynamicsManager, this);
    SceneCreateManager(pLightmapManager, this);
    SceneCreateManager(pSectorManager, this);
}

Scene::~Scene()
{
    // Leaving the factory comes first, before any part of the scene is torn down.
    if (SceneFactory *factory = GetFactory())
        factory->RemoveScene(this);
    StopPreloading(true);
    // Clear calls into the sound, navigation, dynamics, lightmap and sector managers, so it has to
    // run before they are deleted below.
    Clear();
    SetTexture(pOceanNormalMap, nullptr);
    SetTexture(pOceanFoamMap, nullptr);
    Memory::Delete(pNavigationManager);
    Memory::Delete(pDynamicsManager);
    Memory::Delete(pLightmapManager);
    Memory::Delete(pSectorManager);
    Memory::Delete(pSoundManager);
    DestroySensorGrid();
    if (!sName.IsEmpty())
        Log::MessageF(LogCategory::kNone, "Closed Scene '%s'", sName.GetBuffer());
    aScratchObjects.RemoveAll(true);
    aFrameSensorObjects.RemoveAll(true);
    aLocalPlayersActiveCameras.RemoveAll(true);
}

void Scene::SetName(String const &name)
{
    sName = name;
    // The ID is a checksum of the name: renaming changes it, and two scenes with the same name
    // share one ID.
    iID = Crc32::Compute(name.GetLength(), name.GetBuffer(), 0);
}

SceneFactory *Scene::GetFactory() { return Kernel::GetInstance()->GetSceneFactory(); }
ResourceFactory *Scene::GetResourceFactory() { return Kernel::GetInstance()->GetResourceFactory(); }
ObjectFactory *Scene::GetObjectFactory() { return Kernel::GetInstance()->GetObjectFactory(); }
ObjectModelFactory *Scene::GetObjectModelFactory() { return Kernel::GetInstance()->GetObjectModelFactory(); }

// Replaces any terrain already there. When the allocation fails the scene is left with no terrain,
// since the old one is gone by then.
bool Scene::CreateTerrain()
{
    DestroyTerrain();
    if (Memory::New(pTerrain) == nullptr)
        return false;
    pTerrain->SetScene(this);
    // The dynamics manager is given a pointer into the terrain, which is why DestroyTerrain resets
    // the source before deleting it.
    pDynamicsManager->SetCollisionTerrainSource(&pTerrain->GetCollisionSource());
    return true;
}

void Scene::DestroyTerrain()
{
    if (pTerrain == nullptr)
        return;
    // The chunks' collision grids go with the terrain they were read from.
    for (uint32_t chunk = 0; chunk < pTerrain->GetChunkCount(); ++chunk)
        pDynamicsManager->RemoveTerrainStaticGeom(chunk);
    pDynamicsManager->SetCollisionTerrainSource(nullptr);
    Memory::Delete(pTerrain);
}

// ---------------------------------------------------------------------------
// Cameras

void Scene::SetActiveCamera(Object *camera)
{
    // Setting the same camera again must not reach the hard update below, which would cut short
    // every fade in progress.
    if (camera == pActiveCamera)
        return;
    ReplaceCountedReference(pActiveCamera, camera);
    // Clipping distances are now measured from another place, so fades are completed at once
    // instead of running on from the old camera's view.
    if (camera != nullptr)
        ForceDistanceClippingHardUpdate();
}

// Needs an active camera; the pointer is not tested here. The distance runs to the centre of the
// object's bounding sphere, not to its origin.
float Scene::DistanceToActiveCamera(Object const *object) const
{
    Vector3 const camera = pActiveCamera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    return object->GetBoundingSphere().GetCenter().DistTo(camera);
}

// ---------------------------------------------------------------------------
// Frame

void Scene::SetPaused(bool paused)
{
    if (paused == IsPaused())
        return;
    if (paused) {
        // Nothing is backed up here: the pending bit makes the next RunOneFrame do it.
        iState |= kStatePaused | kStateBackupPending;
        return;
    }
    iState &= ~(kStatePaused | kStateBackupPending);
    if (MessageManager *messages = SceneCurrentMessageManager())
        messages->RestoreObjectAIMessages(&oObjectMessageBackup);
}

void Scene::RunOneFrame(float dt, uint32_t frameID)
{
    // iLastFrameID starts as kAnyFrame, so the first real ID always passes. A kAnyFrame call
    // leaves the remembered ID alone.
    if (frameID != kAnyFrame) {
        if (frameID == iLastFrameID)
            return;
        iLastFrameID = frameID;
    }
    if (Kernel::GetInstance()->IsShuttingDown())
        return;
    if (IsPaused()) {
        // Only the first paused frame takes the backup. The bit is dropped even without a message
        // manager, so later paused frames do not try again.
        if (HasState(kStateBackupPending)) {
            if (MessageManager *messages = SceneCurrentMessageManager())
                messages->BackupObjectAIMessages(&oObjectMessageBackup);
            iState &= ~kStateBackupPending;
        }
    } else {
        pDynamicsManager->RunOneFrame(dt * oSettings.DynamicsFrameTimeFactor);
        aFrameSensorObjects.RemoveAll(false);
        RunObjectPass(dt);
        // The cursor stops exactly at the crossfade time: with a time of 2, a cursor of 1.9 and a
        // dt of 0.25, the sum 2.15 is cut to 2, and the next frame skips the step.
        if (oSettings.ColorGradingLUTCrossfadeTime > oSettings.ColorGradingLUTCrossfadeCursor)
            oSettings.ColorGradingLUTCrossfadeCursor = Math::Min(
                oSettings.ColorGradingLUTCrossfadeCursor + dt, oSettings.ColorGradingLUTCrossfadeTime);
        // Dynamics and scripts have moved objects: sensors and the frame's
        // drawing read their fresh volumes.
        UpdateAllObjects();
        UpdateSensors();
        UpdateOcean(dt);
    }
    pSoundManager->RunOneFrame(dt);
}

// Distances and the frustum test use the camera as it stood before the pass. The camera is left
// out of the walk, apart from its sensors, and runs last, after the other objects have moved.
void Scene::RunObjectPass(float dt)
{
    Object *camera = pActiveCamera;
    Vector3 cameraPosition(0.0f, 0.0f, 0.0f);
    Frustum const *frustum = nullptr;
    if (camera != nullptr) {
        // The camera stays ours for the pass even if a script drops it.
        camera->AddRef();
        cameraPosition = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
        if (ObjectCameraAttributes const *attributes = camera->GetCameraAttributes())
            frustum = &attributes->GetFrustum();
    }
    // Objects may come and go while others run: the pass walks on by ID
    // from the last one handled, and holds each object while it runs.
    uint32_t index = 0;
    while (index < hObjects.GetCount()) {
        Object *object = *hObjects.GetAt(index);
        // Read before the object runs, because the Release below may drop the last reference and
        // the object cannot be asked afterwards.
        uint32_t const id = object->GetID();
        if (!object->IsToBeDeleted()) {
            object->AddRef();
            if (object == camera)
                CollectSensorObject(object);
            else if (camera != nullptr)
                RunObjectWithCamera(object, dt, cameraPosition, frustum);
            else
                RunObjectWithoutCamera(object, dt);
            object->Release();
        }
        // If the slot still holds this ID, the next index follows; otherwise the table shifted and
        // the first greater ID is searched from the start. With IDs 3, 5, 8, if 5 removes 3 while
        // running, index 1 now holds 8; the search passes 5 and stops at 8, so 5 is not run twice
        // and 8 is not skipped. An object added with a higher ID still runs in this pass, one with
        // a lower ID does not.
        if (index < hObjects.GetCount() && *hObjects.GetKeyAt(index) == id)
            ++index;
        else
            for (index = 0; index < hObjects.GetCount() && *hObjects.GetKeyAt(index) <= id; ++index) {
            }
    }
    if (camera == nullptr)
        return;
    camera->RunOneFrame(dt, nullptr);
    camera->UpdateTopLevelParent(true);
    PlaceCameraInSector(camera);
    // Gives back the reference taken at the start of the pass.
    camera->Release();
}

// Chooses the activity in three cases: never-active objects are switched off, objects with an
// automatic rule or distance clipping are tested, and the rest are switched on. A rule the object
// does not use counts as met, so one with clipping alone stays active at any distance.
void Scene::RunObjectWithCamera(Object *object, float dt, Vector3 const &cameraPosition,
                                Frustum const *frustum)
{
    bool const wasActive = object->IsActive();
    float const distance = object->GetBoundingSphere().GetCenter().DistTo(cameraPosition);
    if (object->IsNeverActive()) {
        object->SetActive(false);
        ClipObject(object, distance, dt);
    } else if (object->UseDistanceAutoActivation() || object->UseFrustumAutoActivation() ||
               object->UseZoneAutoActivation() || object->UseDistanceClipping()) {
        // A camera without camera attributes gives no frustum, and the object then counts as in
        // view.
        bool const inFrustum =
            !object->UseFrustumAutoActivation() || frustum == nullptr || object->IsInFrustum(*frustum);
        bool const inZone = !object->UseZoneAutoActivation() || IsObjectInsideActivationZone(object);
        bool active = inFrustum && inZone;
        if (object->UseDistanceAutoActivation()) {
            // Separate thresholds keep an object near the border from flickering. With 40 in and
            // 50 out, at distance 45 an inactive object stays inactive (45 < 40 fails) and an
            // active one stays active (45 < 50 holds).
            float const threshold = wasActive ? object->GetDistanceAutoActivationThresholdOut()
                                              : object->GetDistanceAutoActivationThresholdIn();
            active = active && distance < threshold;
        }
        object->SetActive(active);
        ClipObject(object, distance, dt);
    } else
        object->SetActive(true);
    NotifyActivationChange(object, wasActive);
    // The object receives the camera active at this moment, which a script may have changed since
    // cameraPosition was taken.
    if (object->IsActive() && object->IsRunnable())
        object->RunOneFrame(dt, pActiveCamera);
    CollectSensorObject(object);
}

// With no camera there is nothing to measure from, so distance, frustum and zone rules and
// clipping are all passed over: whatever is not marked never active is switched on.
void Scene::RunObjectWithoutCamera(Object *object, float dt)
{
    bool const wasActive = object->IsActive();
    object->SetActive(!object->IsNeverActive());
    NotifyActivationChange(object, wasActive);
    if (object->IsActive())
        object->RunOneFrame(dt, nullptr);
    CollectSensorObject(object);
}

void Scene::ClipObject(Object *object, float distance, float dt)
{
    if (!object->UseDistanceClipping())
        return;
    object->Trace("clipping");
    object->UpdateDistanceClipping(distance, dt);
}

// Compares against the state the caller saved before calling SetActive; when the two agree,
// neither handler is called.
void Scene::NotifyActivationChange(Object *object, bool wasActive)
{
    if (wasActive && !object->IsActive()) {
        object->Trace("deactivate");
        object->OnDeactivate();
    } else if (!wasActive && object->IsActive()) {
        object->Trace("activate");
        object->OnActivate();
    }
}

// Called after the object has run, so activity and sensors are judged as its frame code left them.
void Scene::CollectSensorObject(Object *object)
{
    ObjectSensorAttributes const *sensors = object->GetSensorAttributes();
    if (sensors != nullptr && object->IsActive() && sensors->HasAtLeastOneActiveSensor())
        aFrameSensorObjects.Add(object);
}

void Scene::PlaceCameraInSector(Object *camera) { pSectorManager->UpdateObject(camera); }

void Scene::PlaceObjectInSector(Object *object) { PlaceCameraInSector(object); }

// ---------------------------------------------------------------------------
// Bulk updates

void Scene::Reinit()
{
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        object->Reinit();
        // Placed after its own Reinit, so the sector is chosen from the state Reinit leaves.
        PlaceObjectInSector(object);
    }
    pDynamicsManager->Reinit();
    pSoundManager->Reinit();
    Log::MessageF(LogCategory::kNone, "Scene '%s' reinitialized", sName.GetBuffer());
}

void Scene::DeactivateAllObjects()
{
    // Object::OnDeactivate is left out on purpose: the scene tells the
    // three listeners itself.
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        // Objects already inactive get no second OnDeactivate. Nothing here keeps the others off:
        // the next object pass may switch them on again.
        if (!object->IsActive())
            continue;
        object->SetActive(false);
        object->OnDeactivate();
    }
}

void Scene::UpdateAllObjects()
{
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        // Objects with a parent get no call of their own from here.
        if (!object->HasParent())
            object->Update(false);
    }
}

void Scene::ForceDistanceClippingHardUpdate()
{
    // A step of 1000 s completes any fade at once.
    constexpr uint32_t kClippedKinds = 0x31E;
    constexpr float kHardUpdateStep = 1000.0f;
    // DistanceToActiveCamera below reads the camera without testing it.
    if (pActiveCamera == nullptr)
        return;
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        // One shared bit with the mask is enough.
        if ((object->GetType() & kClippedKinds) != 0 && object->UseDistanceClipping())
            object->UpdateDistanceClipping(DistanceToActiveCamera(object), kHardUpdateStep);
    }
}

void Scene::ForceUpdateAllObjectsSectors()
{
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i)
        PlaceObjectInSector(*hObjects.GetAt(i));
}

void Scene::Clear()
{
    DestroyAllActivationZones();
    RemoveAllPlayers();
    // A null camera releases the held one and skips the hard clipping update, so no fades are
    // stepped on objects about to be removed.
    SetActiveCamera(nullptr);
    SetBackgroundTexture(nullptr);
    SetBackgroundPixelMap(nullptr);
    // The loop variable refers to the array slot itself, so SetTexture resets the member and not a
    // copy of the pointer.
    for (GFXTexture *&texture : aSkyBoxTextures)
        SetTexture(texture, nullptr);
    SetCloudsShadowMap(nullptr);
    oSettings.SkyBoxColor = SceneSettingColor(0x7F7F7FFFu);
    DestroyOcean(false);
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->GetSceneToRenderOnMainRenderTarget() == this)
        kernel->SetSceneToRenderOnMainRenderTarget(nullptr);
    pLightmapManager->Clear();
    pSectorManager->Clear();
    pSoundManager->Reinit();
    pSoundManager->RemoveAllReferencedMusics();
    RemoveAllObjects();
    // Must precede the dynamics manager's Clear in this order of teardown, as it removes the
    // chunks' collision grids through that manager one by one.
    DestroyTerrain();
    ClearFastAccessCacheForObject();
    pDynamicsManager->Clear();
    pNavigationManager->Clear();
    ResetSettingsForClear();
    RemoveAllObjectTags();
    aScratchObjects.RemoveAll(false);
    aFrameSensorObjects.RemoveAll(false);
    hSensorContacts.RemoveAll(true);
    aLocalPlayersActiveCameras.RemoveAll(false);
    // The persistent bit is not in the mask and survives. The paused and backup bits are dropped
    // directly, without the message restore that SetPaused(false) performs.
    iState &= ~kStateClearedByClear;
}

} // namespace Tovarin::EngineCore
