#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/IntegerHashTable128.h"
#include "foundation/PointerHashTable.h"
#include "foundation/RefCounter.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/Vector3.h"
#include "kernel/CommandBuffer.h"
#include "object/Object.h"
#include "scene/SceneSettings.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Frustum;
class GFXIndexBuffer;
class GFXMeshInstance;
class GFXVertexBuffer;
class IFFTransform;
class SceneSensorsGrid;
class GFXPixelMap;
class GFXTexture;
class MessageManager;
class ObjectFactory;
class ObjectModel;
class ObjectModelList;
class ObjectModelFactory;
class ResourceFactory;
class SceneDynamicsManager;
class SceneFactory;
class SceneLightmapManager;
class SceneNavigationManager;
class SceneSectorManager;
class SceneSoundManager;
class Ray3;
class Terrain;

// The world a game runs: its objects by ascending ID (one reference each),
// their tags, activation zones and per-kind caches, the settings it is
// drawn with, and the managers of navigation, sectors, sound, dynamics and
// lightmaps. Each frame it activates and runs its objects.
class Scene : public RefCounter
{
public:
    // A named box; objects with zone auto-activation are active only inside
    // an enabled one.
    struct ActivationZone
    {
        static constexpr uint32_t kFlagEnabled = 0x1;
        uint32_t iFlags = 0;
        Vector3 vMin{0.0f, 0.0f, 0.0f};
        Vector3 vMax{0.0f, 0.0f, 0.0f};
    };

    // Scripts add and remove runtime objects one at a time, to any number:
    // the object tables and caches leave holes where objects left, closed
    // once they outnumber the objects.
    using ObjectCache = SparsePointerTable<Object *>;

    // State flags.
    static constexpr uint32_t kStateLoaded = 0x2;
    static constexpr uint32_t kStatePersistent = 0x4;
    static constexpr uint32_t kStateModified = 0x8;
    static constexpr uint32_t kStatePaused = 0x10;
    static constexpr uint32_t kStateBackupPending = 0x20;
    static constexpr uint32_t kStateClearedByClear = 0x1 | 0x2 | 0x8 | 0x10 | 0x20 | 0x40;

    // Caches 0 to 9 hold the objects of one kind bit each; then come the
    // controller caches in this order.
    static constexpr uint32_t kCacheAI = 10;
    static constexpr uint32_t kCacheAnimation = 11;
    static constexpr uint32_t kCacheDynamics = 12;
    static constexpr uint32_t kCacheNavigation = 13;
    static constexpr uint32_t kCacheSound = 14;
    static constexpr uint32_t kCacheCount = 15;

    static constexpr uint32_t kAnyFrame = 0xFFFFFFFF;

    Scene();
    explicit Scene(String const &name);
    ~Scene() override;
    Scene(Scene const &) = delete;
    Scene &operator=(Scene const &) = delete;

    void Release() override { ReleaseObject(this); }

    // ---- Identity ---------------------------------------------------------
    static SceneFactory *GetFactory();
    static ResourceFactory *GetResourceFactory();
    static ObjectFactory *GetObjectFactory();
    static ObjectModelFactory *GetObjectModelFactory();
    String const &GetName() const { return sName; }
    void SetName(String const &name);
    uint32_t GetID() const { return iID; }
    bool IsLoaded() const { return HasState(kStateLoaded); }
    bool IsPersistant() const { return HasState(kStatePersistent); }
    void SetPersistantFlag() { iState |= kStatePersistent; }
    // Asks the scene factory to keep the scene under the name, with the
    // scene's data profile; false when the factory refuses.
    bool SetPersistant(String const &name);
    bool IsPaused() const { return HasState(kStatePaused); }
    bool HasBeenModified() const { return false; }
    void SetModified(bool) {}
    void BlockModified(bool) {}
    void Optimize() {}
    // The name's folder part, with its slash unless dropSlash; empty when
    // the name has none.
    String ExtractPackName(bool dropSlash) const { return sName.TrimAfterLastSlash(dropSlash, true); }
    String GetDataProfileName() const { return String(); }
    String GetLoadedDataProfileName() const { return String(); }
    void SetDataProfileName(String const &) {}
    void *GetEditionManager() const { return nullptr; }

    // ---- Scene file ---------------------------------------------------------
    // "Scenes/<name>.scn" under the kernel's work path, the name's folder
    // part first. Every older version is read; only the current one is
    // written, and loading never writes.
    static constexpr unsigned char kFileVersion = 42;
    // Reads the scene's file (false when it is missing, not a scene file or
    // damaged; the scene is then empty). The flag is not used.
    bool Load(bool = true);
    bool Reload();
    // Writes the scene to the path, or to its own path when empty; a named
    // path is written quietly.
    bool Save(String const &fileName);
    // The path of the scene's file.
    String GetFilePath() const;

    // ---- Preloading --------------------------------------------------------
    // Prepares the scene's file, the named models' files and the scene's
    // resources over several steps; at most perStep resources are finished
    // a step (0 counts as 1), and at most one texture, sound or music.
    bool StartPreloading(Array<String> const &modelNames, unsigned char perStep);
    // One step: the progress in 0..1, or -1 when preloading failed and
    // stopped.
    float StepPreloading();
    void StopPreloading(bool releaseKeptModels);
    float GetPreloadingStatus() const;
    uint32_t GetPreloadedResourceCount() const { return aPreloadedResources.GetCount(); }
    uint32_t GetPendingPreloadResourceCount() const { return aPendingResources.GetCount(); }
    uint32_t GetInFlightPreloadResourceCount() const { return aInFlightResources.GetCount(); }
    // How many resource files a step may start.
    uint32_t GetPreloadFilesPerStep() const { return iPreloadPerStep; }
    uint32_t GetKeptObjectModelCount() const { return aKeptModels.GetCount(); }

    // ---- Managers and parts ----------------------------------------------
    SceneSectorManager *GetSectorManager() const { return pSectorManager; }
    SceneNavigationManager *GetNavigationManager() const { return pNavigationManager; }
    SceneSoundManager *GetSoundManager() const { return pSoundManager; }
    SceneDynamicsManager *GetDynamicsManager() const { return pDynamicsManager; }
    SceneLightmapManager *GetLightmapManager() const { return pLightmapManager; }
    Terrain *GetTerrain() const { return pTerrain; }
    bool CreateTerrain();
    void DestroyTerrain();

    // ---- Players -----------------------------------------------------------
    void AddPlayer(uint32_t id) { hPlayers.Add(id, id); }
    void RemovePlayer(uint32_t id) { hPlayers.Remove(id); }
    void RemoveAllPlayers() { hPlayers.RemoveAll(true); }
    bool ContainsPlayer(uint32_t id) const { return hPlayers.Contains(id); }
    uint32_t GetPlayerCount() const { return hPlayers.GetCount(); }
    uint32_t GetPlayerIDAt(uint32_t i) const { return *hPlayers.GetKeyAt(i); }
    void RemovePlayerAt(uint32_t i) { hPlayers.RemoveAt(i); }

    // ---- Cameras ------------------------------------------------------------
    // The camera that drives activation and distances, referenced.
    void SetActiveCamera(Object *camera);
    Object *GetActiveCamera() const { return pActiveCamera; }
    void AddLocalPlayersActiveCamera(Object *camera) { aLocalPlayersActiveCameras.Add(camera); }
    void ClearLocalPlayersActiveCameras() { aLocalPlayersActiveCameras.RemoveAll(false); }
    Array<Object *> const &GetLocalPlayersActiveCameras() const { return aLocalPlayersActiveCameras; }

    // ---- Frame and bulk updates ---------------------------------------------
    void SetPaused(bool paused);
    // Runs once per frame ID (kAnyFrame runs every time): dynamics, the
    // object pass, the colour-grading crossfade, sensors and ocean, then
    // sound; while paused only sound.
    void RunOneFrame(float dt, uint32_t frameID);
    void Reinit();
    void DeactivateAllObjects();
    void UpdateAllObjects();
    void ForceDistanceClippingHardUpdate();
    void ForceUpdateAllObjectsSectors();
    void Clear();
    CommandBuffer const &GetObjectMessageBackup() const { return oObjectMessageBackup; }
    Array<Object *> const &GetFrameSensorObjects() const { return aFrameSensorObjects; }

    // ---- Objects --------------------------------------------------------------
    // Adds with a new ID, or with its own when that is a runtime ID.
    bool AddObject(Object *object);
    // Adds with the object's own ID.
    bool RestoreObject(Object *object) { return AddObject(object, false); }
    // Adds with the next ID (newID) or the object's own; false when the ID
    // is 0 or taken. The object learns its scene and gains its reference.
    bool AddObject(Object *object, bool newID);
    // New objects that the scene holds; a failed add leaves the caller
    // with the creation reference.
    Object *CreateObject(Object::Type kinds);
    Object *CreateObject(Object *source);
    Object *CreateObject(ObjectModel *model);
    // A model made from the scene's saved top-level objects: a group model
    // holding them when there are several, a model of the one object's kinds
    // (which becomes its model) when there is one; null with a warning when
    // there are none or the model cannot be made. The caller owns a reference.
    ObjectModel *CreateObjectModel() const;
    bool RemoveObject(Object *object, bool recursive);
    bool RemoveAllObjects();
    bool RemoveAllTemporaryObjects();
    uint32_t GetObjectCount() const { return hObjects.GetCount(); }
    Object *GetObjectAt(uint32_t index) const { return *hObjects.GetAt(index); }
    Object *GetObjectWithID(uint32_t id) const;
    uint32_t GetNextObjectID() const { return iNextObjectID; }
    bool CheckIntegrity(bool correct);

    // ---- Tags --------------------------------------------------------------------
    bool AddObjectTag(String const &tag, uint32_t id);
    bool RemoveObjectTag(String const &tag);
    void RemoveAllObjectTags();
    Object *GetTaggedObject(String const &tag) const;
    String const *GetObjectTag(Object const *object) const { return hObjectTags.Get(object); }
    uint32_t GetTaggedObjectCount() const { return hTaggedObjects.GetCount(); }
    Object *GetTaggedObjectAt(uint32_t index) const { return *hTaggedObjects.GetAt(index); }
    String const &GetObjectTagAt(uint32_t index) const { return *hTaggedObjects.GetKeyAt(index); }

    // ---- Activation zones ------------------------------------------------------------
    bool CreateActivationZone(String const &name, Vector3 const &min, Vector3 const &max);
    void SetActivationZoneMin(String const &name, Vector3 const &min);
    void SetActivationZoneMax(String const &name, Vector3 const &max);
    void SetActivationZoneEnabled(String const &name, bool enabled);
    bool GetActivationZoneEnabled(String const &name) const;
    void DestroyActivationZone(String const &name) { hActivationZones.Remove(name); }
    void DestroyAllActivationZones() { hActivationZones.RemoveAll(true); }
    uint32_t GetActivationZoneCount() const { return hActivationZones.GetCount(); }
    String const &GetActivationZoneNameAt(uint32_t i) const { return *hActivationZones.GetKeyAt(i); }
    Vector3 const &GetActivationZoneMinAt(uint32_t i) const { return hActivationZones.GetAt(i)->vMin; }
    Vector3 const &GetActivationZoneMaxAt(uint32_t i) const { return hActivationZones.GetAt(i)->vMax; }
    bool GetActivationZoneEnabledAt(uint32_t i) const
    {
        return (hActivationZones.GetAt(i)->iFlags & ActivationZone::kFlagEnabled) != 0;
    }

    // ---- Fast-access caches -------------------------------------------------------------
    // Files the object under each kind and controller it has and takes it
    // out of the others; called again whenever they change.
    void UpdateFastAccessCacheForObject(Object *object);
    void RemoveFastAccessCacheForObject(Object *object);
    void ClearFastAccessCacheForObject();
    // Cache 0..9 per kind bit, then AI, animation, dynamics, navigation,
    // sound; objects in address order.
    ObjectCache const &GetFastAccessCache(uint32_t index) const { return aFastAccessCaches[index]; }

    // ---- Copying --------------------------------------------------------------------------
    // Replaces the content with a copy of the source: objects with their IDs
    // and tags, active camera, music list and settings.
    bool Copy(Scene const &source);
    static void CopyRecursivelyObjectHierarchyIDs(Object const *source, Object *copy);
    static void CopyRecursivelyObjectHierarchyTags(Object const *source, Object *copy);
    static void CopyRecursivelyObjectHierarchyLightmaps(Object const *source, Object *copy);

    // ---- Queries ------------------------------------------------------------------------------
    // Every query takes a kind mask: 0x7FFFFFFF means every object (by
    // ascending ID), 0 the objects without attributes, any other mask the
    // objects with any of its kind bits (a single kind walks that kind's
    // cache, by address). None changes the scene, except that
    // ComputeBoundingSphere brings every object up to date first.
    bool ContainsObjectsOfType(uint32_t kinds) const;
    uint32_t SearchObjectCount(uint32_t kinds) const;
    // Temporary objects and objects with runtime IDs.
    uint32_t SearchTemporaryObjectCount(uint32_t kinds) const;
    // Objects with a parent.
    uint32_t SearchInGroupObjectCount(uint32_t kinds) const;
    // Objects a save writes: not temporary, no runtime ID, no parent.
    uint32_t SearchSaveableObjectCount(uint32_t kinds) const;
    // Each appends what it finds and is true when it found anything.
    bool SearchAllObjects(uint32_t kinds, Array<Object *> &out) const;
    // Bounding sphere, then bounding box, not wholly outside the frustum.
    bool SearchAllObjectsInFrustum(uint32_t kinds, Frustum const &frustum, Array<Object *> &out) const;
    // Bounding spheres that overlap (touching is not enough); the object
    // itself is found when it is of the kinds.
    bool SearchCollidingObjects(uint32_t kinds, Object const &object, Array<Object *> &out) const;
    bool SearchCollidingObjects(uint32_t kinds, Sphere const &sphere, Array<Object *> &out) const;
    // Bounding spheres the ray hits.
    bool SearchCollidingObjects(uint32_t kinds, Ray3 const &ray, Array<Object *> &out) const;

    // Objects carry no names at run time: the name searches find nothing.
    Object *SearchObjectWithName(uint32_t kinds, String const &name, bool caseSensitive) const;
    bool SearchObjectsWitchNameContains(uint32_t kinds, String const &text, Array<Object *> &out,
                                        bool caseSensitive) const;
    void RebuildObjectsNames() {}
    bool RemoveAllImportedObjects() { return true; }
    // "New Object" for an empty name; otherwise the name without its last
    // " (" and what follows (a number in parentheses, say).
    static String GenerateValidObjectName(String const &name);

    // Collects what the scene refers to: what its objects of the kinds
    // refer to (skip tells them to leave their models' templates out), the
    // music, the background, sky box and clouds textures, the terrain's
    // (unless skipTerrain) and the ocean's foam map. Type
    // Resource::kTypeAny takes every type; with onlyModified only what
    // changed since loading. Each reference is appended once; true when
    // anything was appended.
    bool SearchReferencedResources(uint32_t kinds, Resource::Type type, ResourceRefList &out,
                                   bool onlyModified, bool skip, bool skipTerrain) const;
    // Collects the models the scene's objects of the kinds were made from
    // (unless skipObjects) and those of the terrain; true when anything was
    // appended.
    bool SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out, bool skipObjects) const;
    // The plain searches, then entries with non-empty names that do not
    // begin with (contain) the text are taken out again; both sides are
    // lower-cased unless caseSensitive. False when the plain search found
    // nothing or the text is empty.
    bool SearchReferencedObjectModelsWitchNameBeginsWith(uint32_t kinds, String const &text,
                                                         Array<ObjectModel *> &out, bool caseSensitive) const;
    bool SearchReferencedObjectModelsWitchNameContains(uint32_t kinds, String const &text,
                                                       Array<ObjectModel *> &out, bool caseSensitive) const;
    bool SearchReferencedResourcesWitchNameBeginsWith(uint32_t kinds, Resource::Type type, String const &text,
                                                      Array<ResourceRef> &out, bool caseSensitive) const;
    bool SearchReferencedResourcesWitchNameContains(uint32_t kinds, Resource::Type type, String const &text,
                                                    Array<ResourceRef> &out, bool caseSensitive) const;

    // A sphere around the objects of the kinds (the active camera left out
    // when asked): centred on the mean of their centres, then extended by
    // each of their bounding spheres. Brings every object up to date.
    Sphere ComputeBoundingSphere(uint32_t kinds, bool excludeActiveCamera);

    // The nearest active collision sensor, sphere or box, of an active
    // object that the ray hits: the object, the squared distance from the
    // ray's origin and the sensor's ID. The variants take only the sensors
    // with the given ID, or with IDs in minID..maxID. False, with a null
    // object, when none is hit.
    bool GetFirstHitSensorObject(Ray3 const &ray, Object *&object, float &distance, uint8_t &sensorID) const;
    bool GetFirstHitSensorObjectWithID(Ray3 const &ray, Object *&object, float &distance, uint8_t id) const;
    bool GetFirstHitSensorObjectWithIDInRange(Ray3 const &ray, Object *&object, float &distance,
                                              uint8_t &sensorID, uint8_t minID, uint8_t maxID) const;

    // ---- Environment and post-effect settings ---------------------------------------------
#define VANTILE_SCENE_PLAIN_ACCESSORS(Type, Name, construction, cleared, copied)                             \
    Type Get##Name() const { return oSettings.Name; }                                                        \
    void Set##Name(Type value) { oSettings.Name = value; }
#define VANTILE_SCENE_CLAMPED_ACCESSORS(Name, initial, lowest, highest, copied)                              \
    float Get##Name() const { return oSettings.Name; }                                                       \
    void Set##Name(float value) { oSettings.Name = SceneClampSetting(value, lowest, highest); }
#define VANTILE_SCENE_OCEAN_ACCESSORS(Type, Name, construction)                                              \
    Type GetOcean##Name() const { return oSettings.Ocean##Name; }                                            \
    void SetOcean##Name(Type value) { oSettings.Ocean##Name = value; }
#define VANTILE_SCENE_OCEAN_GETTER(Type, Name, construction)                                                 \
    Type GetOcean##Name() const { return oSettings.Ocean##Name; }
    VANTILE_SCENE_PLAIN_SETTINGS(VANTILE_SCENE_PLAIN_ACCESSORS)
    VANTILE_SCENE_CLAMPED_SETTINGS(VANTILE_SCENE_CLAMPED_ACCESSORS)
    VANTILE_SCENE_OCEAN_SETTINGS(VANTILE_SCENE_OCEAN_ACCESSORS)
    VANTILE_SCENE_OCEAN_READ_SETTINGS(VANTILE_SCENE_OCEAN_GETTER)
#undef VANTILE_SCENE_PLAIN_ACCESSORS
#undef VANTILE_SCENE_CLAMPED_ACCESSORS
#undef VANTILE_SCENE_OCEAN_ACCESSORS
#undef VANTILE_SCENE_OCEAN_GETTER

    bool UseDistanceFog() const { return (oSettings.FogFlags & kFogDistance) != 0; }
    void SetUseDistanceFog(bool on) { SetFogFlag(kFogDistance, on); }
    bool UseHeightFog() const { return (oSettings.FogFlags & kFogHeight) != 0; }
    void SetUseHeightFog(bool on) { SetFogFlag(kFogHeight, on); }
    bool UseModulatedDistanceAndHeightFog() const { return (oSettings.FogFlags & kFogModulated) != 0; }
    void SetUseModulatedDistanceAndHeightFog(bool on) { SetFogFlag(kFogModulated, on); }
    float GetSSAOSamples() const { return oSettings.SSAOSamples; }
    // Snaps to 8, 16, 24 or 32.
    void SetSSAOSamples(float samples);

    // A volume texture; another kind is refused with a warning. The held
    // one becomes the previous and the crossfade starts again.
    void SetColorGradingLUT(GFXTexture *texture);
    GFXTexture *GetColorGradingLUT() const { return pColorGradingLUT; }
    GFXTexture *GetColorGradingPreviousLUT() const { return pColorGradingPreviousLUT; }
    GFXTexture *GetSkyBoxTexturePositiveX() const { return aSkyBoxTextures[0]; }
    GFXTexture *GetSkyBoxTextureNegativeX() const { return aSkyBoxTextures[1]; }
    GFXTexture *GetSkyBoxTexturePositiveY() const { return aSkyBoxTextures[2]; }
    GFXTexture *GetSkyBoxTextureNegativeY() const { return aSkyBoxTextures[3]; }
    GFXTexture *GetSkyBoxTexturePositiveZ() const { return aSkyBoxTextures[4]; }
    GFXTexture *GetSkyBoxTextureNegativeZ() const { return aSkyBoxTextures[5]; }
    void SetSkyBoxTexturePositiveX(GFXTexture *texture) { SetTexture(aSkyBoxTextures[0], texture); }
    void SetSkyBoxTextureNegativeX(GFXTexture *texture) { SetTexture(aSkyBoxTextures[1], texture); }
    void SetSkyBoxTexturePositiveY(GFXTexture *texture) { SetTexture(aSkyBoxTextures[2], texture); }
    void SetSkyBoxTextureNegativeY(GFXTexture *texture) { SetTexture(aSkyBoxTextures[3], texture); }
    void SetSkyBoxTexturePositiveZ(GFXTexture *texture) { SetTexture(aSkyBoxTextures[4], texture); }
    void SetSkyBoxTextureNegativeZ(GFXTexture *texture) { SetTexture(aSkyBoxTextures[5], texture); }
    GFXTexture *GetCloudsShadowMap() const { return pCloudsShadowMap; }
    void SetCloudsShadowMap(GFXTexture *texture) { SetTexture(pCloudsShadowMap, texture); }
    GFXTexture *GetBackgroundTexture() const { return pBackgroundTexture; }
    void SetBackgroundTexture(GFXTexture *texture) { SetTexture(pBackgroundTexture, texture); }
    GFXPixelMap *GetBackgroundPixelMap() const { return pBackgroundPixelMap; }
    void SetBackgroundPixelMap(GFXPixelMap *pixelMap);

    // 1 above the fade size, 0 below the clip size, linear between.
    float GetSpecularLightingFactorFromScreenSize(float size) const;
    float GetNormalMappingFactorFromScreenSize(float size) const;

    // ---- Ocean ------------------------------------------------------------------------------
    // A square grid of gridSize vertices a side (1 or a power of two, at
    // most kOceanMaxGridSize) unitSize apart, its waves repeating every
    // wavesTiling, with a reflector object and, where programmable shading
    // is in use, an animated normal map. Any ocean before is destroyed
    // first (its foam map kept). A unit size or tiling that is not a
    // finite positive distance is refused. True when the ocean exists
    // afterwards.
    static constexpr uint16_t kOceanMaxGridSize = 512;
    bool CreateOcean(uint16_t gridSize, float unitSize, float wavesTiling);
    // Waits while the ocean updater works on the ocean, then frees it.
    void DestroyOcean(bool keepFoamMap);
    Vector3 const &GetOceanOrigin() const { return vOceanOrigin; }
    float GetOceanWavesMeanHeight() const { return vOceanOrigin.y; }
    void SetOceanWavesMeanHeight(float height) { vOceanOrigin.y = height; }
    // The surface is a mesh instance of a temporary mesh with one subset
    // holding the grid's vertex and index buffers; the ocean exists while
    // the instance does.
    bool HasOcean() const { return pOceanMeshInstance != nullptr; }
    GFXMeshInstance *GetOceanMeshInstance() const { return pOceanMeshInstance; }
    // The grid's buffers, read through the mesh instance; null without them.
    GFXVertexBuffer *GetOceanVertexBuffer() const;
    GFXIndexBuffer *GetOceanIndexBuffer() const;
    bool GetOceanReceiveFog() const { return (iOceanFlags & kOceanReceiveFog) != 0; }
    void SetOceanReceiveFog(bool on)
    {
        iOceanFlags = on ? (iOceanFlags | kOceanReceiveFog) : (iOceanFlags & ~kOceanReceiveFog);
    }
    bool GetOceanUseFramebufferForRefraction() const { return (iOceanFlags & kOceanUseFramebuffer) != 0; }
    // Drops the reflector's refraction render map (true) or gives it a new
    // one where programmable shading is in use (false).
    void SetOceanUseFramebufferForRefraction(bool use);
    Object *GetOceanReflector() const { return pOceanReflector; }
    GFXTexture *GetOceanNormalMap() const { return pOceanNormalMap; }
    GFXTexture *GetOceanFoamMap() const { return pOceanFoamMap; }
    void SetOceanFoamMap(GFXTexture *texture) { SetTexture(pOceanFoamMap, texture); }
    // A value below 1e-6 in magnitude flattens the surface at once.
    void SetOceanWavesAmplitude(float amplitude);
    // Each also goes to the reflector's clear colours, fog colour or fog
    // density.
    void SetOceanReflectionColor(GFXColor color);
    void SetOceanUnderwaterFogColor(GFXColor color);
    void SetOceanUnderwaterFogDensity(float density);
    // The surface's height and normal under a point, blended from the four
    // nearest vertices; the mean height and (0, 1, 0) off the grid.
    float GetOceanHeightAtPoint(float x, float z) const;
    Vector3 GetOceanNormalAtPoint(float x, float z) const;
    Vector2 const &GetOceanWind() const { return vOceanWind; }
    float GetOceanWaveTime() const { return fOceanWaveTime.load(); }
    // The height results of the last spectral step, in [0, 1].
    IFFTransform const *GetOceanHeightTransform() const { return pOceanHeightTransform; }
    // The normal map's pixels, 4 bytes each, every level after the first.
    unsigned char const *GetOceanNormalMapPixels() const { return pOceanNormalMapPixels; }
    // Set while the ocean updater owns the ocean's data.
    bool IsOceanBusy() const { return iOceanBusy.load(std::memory_order_acquire) != 0; }
    void SetOceanBusy(bool busy) { iOceanBusy.store(busy ? 1 : 0, std::memory_order_release); }
    // Once a frame: moves the grid under the camera, lays the last height
    // field over it and queues the next spectral step on the ocean updater.
    void UpdateOcean(float dt);
    // The spectral step: evolves the spectrum to the wave time, transforms
    // it to heights and builds the normal map; clears busy. The position is
    // not used.
    void UpdateOceanPrimaryData(Vector3 const &position);
    // Finds which collision sensors of different objects of the frame's
    // sensor list touch and tells the objects' AI when each contact begins
    // ("onSensorCollisionBegin"), lasts ("onSensorCollision") and ends
    // ("onSensorCollisionEnd"). Nothing happens without a current game
    // with a message manager.
    void UpdateSensors();

protected:
    friend class SceneFactory;

    void SetID(uint32_t id) { iID = id; }
    bool OpenForLoadAndCheckHeader(File &file, unsigned char &version, unsigned char);
    bool Load(File &file, unsigned char version);
    bool Save(File &file);
    bool LoadReferencedResources(File &file, unsigned char version);
    bool SkipReferencedResources(File &file, unsigned char version);
    bool SaveReferencedResources(File &file);
    bool LoadVisibilitySettings(File &file, unsigned char version);
    bool SaveVisibilitySettings(File &file);
    bool LoadFogSettings(File &file, unsigned char version);
    bool SaveFogSettings(File &file);
    bool LoadLevelsSettings(File &file, unsigned char version);
    bool SaveLevelsSettings(File &file);
    bool LoadSaturationSettings(File &file, unsigned char version);
    bool SaveSaturationSettings(File &file);
    bool LoadContrastSettings(File &file, unsigned char version);
    bool SaveContrastSettings(File &file);
    bool LoadGammaSettings(File &file, unsigned char version);
    bool SaveGammaSettings(File &file);
    bool LoadBloomSettings(File &file, unsigned char version);
    bool SaveBloomSettings(File &file);
    bool LoadMonochromeSettings(File &file, unsigned char version);
    bool SaveMonochromeSettings(File &file);
    bool LoadSSAOSettings(File &file, unsigned char version);
    bool SaveSSAOSettings(File &file);
    bool LoadDepthOutlineSettings(File &file, unsigned char version);
    bool SaveDepthOutlineSettings(File &file);
    bool LoadAmbientSettings(File &file, unsigned char version);
    bool SaveAmbientSettings(File &file);
    bool LoadBackgroundSettings(File &file, unsigned char version);
    bool SaveBackgroundSettings(File &file);
    bool LoadSkyBoxSettings(File &file, unsigned char version);
    bool SaveSkyBoxSettings(File &file);
    bool LoadShadowSettings(File &file, unsigned char version);
    bool SaveShadowSettings(File &file);
    bool LoadObjects(File &file, unsigned char version);
    bool SaveObjects(File &file);
    bool LoadObjectTags(File &file, unsigned char version);
    bool SaveObjectTags(File &file);
    bool LoadSoundData(File &file, unsigned char version);
    bool SaveSoundData(File &file);
    bool LoadEditionData(File &file, unsigned char version);
    bool LoadOceanSettings(File &file, unsigned char version);
    bool SaveOceanSettings(File &file);
    void FlattenOcean();
    bool ComputeNextValidObjectID();
    uint32_t GenerateValidObjectID() { return iNextObjectID++; }
    // Adding one object, before and after its sub-objects are added.
    bool AddObjectItself(Object *object, bool newID);
    void FinishAddingObject(Object *object);
    // Removing one object: taking it out before its sub-objects, letting
    // it go after them.
    bool TakeOutObject(Object *object);
    void LetGoOfObject(Object *object);
    bool IsObjectInsideActivationZone(Object const *object) const;

private:
    static constexpr uint8_t kFogDistance = 0x1;
    static constexpr uint8_t kFogHeight = 0x2;
    static constexpr uint8_t kFogModulated = 0x4;
    static constexpr uint16_t kOceanReceiveFog = 0x1;
    static constexpr uint16_t kOceanUseFramebuffer = 0x2;

    bool HasState(uint32_t bit) const { return (iState & bit) != 0; }
    void SetFogFlag(uint8_t bit, bool on)
    {
        oSettings.FogFlags = on ? (oSettings.FogFlags | bit) : (oSettings.FogFlags & ~bit);
    }
    static void SetTexture(GFXTexture *&held, GFXTexture *texture);
    void CreateManagers();
    void ResetSettingsForClear();
    void CopySettings(Scene const &source);
    void CopyOceanSettings(Scene const &source);
    bool CreateOceanSpectra();
    bool CreateOceanGeometry(bool perPixel);
    bool FillOceanGrid(GFXVertexBuffer *vb, GFXIndexBuffer *ib, bool perPixel) const;
    bool CreateOceanReflector(bool perPixel);
    bool CreateOceanNormalMapData();
    void FreeOceanNormalMapData();
    void UpdateOceanVertices(Vector3 const &camera, Object const *cameraObject);
    bool ComputeOceanSlopes();
    void RunObjectPass(float dt);
    void RunObjectWithCamera(Object *object, float dt, Vector3 const &cameraPosition, Frustum const *frustum);
    void RunObjectWithoutCamera(Object *object, float dt);
    void ClipObject(Object *object, float distance, float dt);
    void NotifyActivationChange(Object *object, bool wasActive);
    void CollectSensorObject(Object *object);
    void DetectSensorContacts();
    void FindSensorContacts(Object const *a, Object const *b);
    void SendSensorEvents(MessageManager &messages);
    void DestroySensorGrid();
    void PlaceCameraInSector(Object *camera);
    void PlaceObjectInSector(Object *object);
    float DistanceToActiveCamera(Object const *object) const;
    void DetachObjectFromScene(Object *object);

    String sName;
    uint32_t iID = 0;
    uint32_t iNextObjectID = 1;
    Object *pActiveCamera = nullptr;
    SparseOrderedTable<uint32_t, Object *, UnsignedKeyOrder<uint32_t>> hObjects;
    SparseStringTable<Object *> hTaggedObjects;
    SparsePointerTable<String> hObjectTags;
    Array<Object *> aScratchObjects;
    Array<Object *> aFrameSensorObjects;
    // Sensor contacts by the two objects' IDs and sensor IDs, with their
    // state since the last event pass.
    IntegerHashTable128<uint8_t> hSensorContacts;
    // The sensor pass's working arrays, kept from frame to frame.
    SceneSensorsGrid *pSensorGrid = nullptr;
    IntegerHashTable<uint32_t> hPlayers;
    Array<Object *> aLocalPlayersActiveCameras;
    SparseStringTable<ActivationZone> hActivationZones;
    ObjectCache aFastAccessCaches[kCacheCount];
    SceneNavigationManager *pNavigationManager = nullptr;
    SceneSectorManager *pSectorManager = nullptr;
    SceneSoundManager *pSoundManager = nullptr;
    SceneDynamicsManager *pDynamicsManager = nullptr;
    SceneLightmapManager *pLightmapManager = nullptr;
    Terrain *pTerrain = nullptr;
    Vector3 vOceanOrigin{0.0f, 0.0f, 0.0f};
    GFXMeshInstance *pOceanMeshInstance = nullptr;
    uint16_t iOceanFlags = 0;
    Vector2 vOceanWind{0.70710677f, 0.70710677f};
    // Written by the window thread while the updater may read it.
    std::atomic<float> fOceanWaveTime{0.7853982f};
    IFFTransform *pOceanHeightTransform = nullptr;
    Vector2 *pOceanInitialSpectrum = nullptr;
    Vector2 *pOceanCurrentSpectrum = nullptr;
    float *pOceanAngularFrequencies = nullptr;
    IFFTransform *aOceanSlopeTransforms[2] = {};
    Vector2 *aOceanSlopeSpectra[2] = {};
    unsigned char *pOceanNormalMapPixels = nullptr;
    std::atomic<uint8_t> iOceanBusy{0};
    Object *pOceanReflector = nullptr;
    GFXTexture *pOceanNormalMap = nullptr;
    GFXTexture *pOceanFoamMap = nullptr;
    SceneSettings oSettings;
    GFXTexture *pColorGradingLUT = nullptr;
    GFXTexture *pColorGradingPreviousLUT = nullptr;
    GFXTexture *aSkyBoxTextures[6] = {};
    GFXTexture *pCloudsShadowMap = nullptr;
    GFXPixelMap *pBackgroundPixelMap = nullptr;
    GFXTexture *pBackgroundTexture = nullptr;
    uint32_t iLastFrameID = kAnyFrame;
    uint32_t iState = 0;
    // Preloading.
    struct PreloadStatistics
    {
        static constexpr uint32_t kTypeCount = 25;
        float aSeconds[kTypeCount] = {};
        uint32_t aFiles[kTypeCount] = {};
    };
    // `missing` (when given) tells whether no file was found for the
    // reference: its file was rejected, or no file of its name is in the
    // open packs.
    bool IsPreloadReferenceReady(ResourceRef const &reference, String const &packName,
                                 bool *missing = nullptr);
    void LogPreloadingStatistics() const;
    bool bPreloadResourcesSorted = false;
    unsigned char iPreloadFileVersion = 0;
    String sPendingSceneFile;
    File *pSceneFile = nullptr;
    uint32_t iPreloadPerStep = 1;
    PreloadStatistics oPreloadStatistics;
    Array<ResourceRef> aPendingResources;
    Array<ResourceRef> aInFlightResources;
    Array<Resource *> aPreloadedResources;
    Array<String> aModelsToScan;
    Array<String> aModelsToKeep;
    Array<ObjectModel *> aKeptModels;
    CommandBuffer oObjectMessageBackup;
};

} // namespace Tovarin::EngineCore
