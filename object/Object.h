#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"
#include "object/Transform.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIController;
class AnimController;
class DYNController;
class File;
class Frustum;
class Game;
class NAVController;
class ObjectAttributes;
class ObjectCameraAttributes;
class ObjectColliderAttributes;
class ObjectFactory;
class ObjectGroupAttributes;
class ObjectLightAttributes;
class ObjectModel;
class ObjectModelList;
class ObjectOccluderAttributes;
class ObjectProjectorAttributes;
class ObjectReflectorAttributes;
class ObjectSensorAttributes;
class ObjectShapeAttributes;
class ObjectSfxAttributes;
class Scene;
class SoundController;

// Everything that lives in a scene. Its kind is a set of bits with one
// attribute object per bit, it may have up to five controllers that give it
// behaviour, and its transform sits in the hierarchy whose links are the
// sub-object lists of group attributes. Shared by counted references; the
// object factory makes and recycles objects.
class Object
{
public:
    enum Type : uint32_t
    {
        kTypeDummy = 0,
        kTypeCamera = 0x001,
        kTypeGroup = 0x002,
        kTypeLight = 0x004,
        kTypeSfx = 0x008,
        kTypeShape = 0x010,
        kTypeSensor = 0x020,
        kTypeOccluder = 0x040,
        kTypeCollider = 0x080,
        kTypeReflector = 0x100,
        kTypeProjector = 0x200,
        kTypeAny = 0x7FFFFFFF
    };
    static constexpr uint32_t kTypeBitCount = 10;
    static constexpr uint32_t kTypeAll = (1u << kTypeBitCount) - 1;

    // The order of the scene's controller tables.
    enum ControllerType : uint32_t
    {
        kControllerTypeAI = 0,
        kControllerTypeAnimation = 1,
        kControllerTypeDynamics = 2,
        kControllerTypeNavigation = 3,
        kControllerTypeSound = 4
    };
    static constexpr uint32_t kControllerTypeCount = 5;

    // Configuration word; the controller bits are kept with the controllers.
    static constexpr uint32_t kConfigVisible = 0x00001;
    static constexpr uint32_t kConfigDistanceAutoActivation = 0x00002;
    static constexpr uint32_t kConfigTemporary = 0x00004;
    static constexpr uint32_t kConfigUseDistanceClipping = 0x00008;
    static constexpr uint32_t kConfigEditionSpecific = 0x00010;
    static constexpr uint32_t kConfigHasParent = 0x00020;
    static constexpr uint32_t kConfigHasAIController = 0x00040;
    static constexpr uint32_t kConfigHasAnimController = 0x00080;
    static constexpr uint32_t kConfigHasNAVController = 0x00100;
    static constexpr uint32_t kConfigHasDYNController = 0x00200;
    static constexpr uint32_t kConfigHasSoundController = 0x00400;
    static constexpr uint32_t kConfigNotOccludable = 0x00800;
    static constexpr uint32_t kConfigNotReflectable = 0x01000;
    static constexpr uint32_t kConfigNotRefractable = 0x02000;
    static constexpr uint32_t kConfigFrustumAutoActivation = 0x04000;
    static constexpr uint32_t kConfigCanHandleCustomAIEventsWhenInactive = 0x08000;
    static constexpr uint32_t kConfigLinkedToParentSkeletonJoint = 0x10000;
    static constexpr uint32_t kConfigNeverActive = 0x20000;
    static constexpr uint32_t kConfigZoneAutoActivation = 0x40000;
    // Objects with effects or any of these controllers run each frame.
    static constexpr uint32_t kConfigRunnableControllers = 0x5C0;

    // State word.
    static constexpr uint32_t kStateActive = 0x1;
    static constexpr uint32_t kStateToBeDeleted = 0x2;
    static constexpr uint32_t kStateBoundingVolumesOutOfDate = 0x4;

    static constexpr uint32_t kRuntimeIDFlag = 0x80000000;

    // The stored record: the version written, and the header every version
    // begins with.
    static constexpr unsigned char kRecordVersion = 52;
    struct FileHeader
    {
        uint32_t iType = kTypeDummy;
        unsigned char iVersion = 0;
        unsigned char iReserved8 = 0;
        uint16_t iReserved16 = 0;
    };
    static constexpr uint32_t kNoSector = 0xFFFFFFFF;
    static constexpr uint32_t kNoSkeletonJoint = 0xFFFFFFFF;

    Object();
    ~Object();
    Object(Object const &) = delete;
    Object &operator=(Object const &) = delete;

    // Life and identity.
    void AddRef() { ++iRefCount; }
    // At zero the object goes back to the factory's pool, or is freed when
    // it was allocated apart.
    void Release();
    int32_t GetRefCount() const { return iRefCount; }
    uint32_t GetID() const { return iID; }
    // IDs are given by scenes, the game and the factory.
    void SetID(uint32_t id) { iID = id; }
    bool IsRuntime() const { return (iID & kRuntimeIDFlag) != 0; }
    // A number no other object of this run has had, also when one was freed
    // at the same address: what tables that outlive objects key them by.
    uint64_t GetSerial() const { return iSerial; }
    uint32_t GetType() const { return iType; }
    // 0x7FFFFFFF: any object; 0: dummies only; otherwise any shared bit.
    bool IsKindOf(uint32_t kinds) const { return IsTypeKindOf(iType, kinds); }
    Scene *GetScene() const { return pScene; }
    static ObjectFactory *GetFactory();
    void *GetUserData() const { return pUserData; }
    void SetUserData(void *data) { pUserData = data; }
    bool IsReady() const;
    void Reinit();
    // Makes the kind equal to the source's and copies the attributes, the
    // AI and, with withModel, the model link.
    bool Copy(Object const &source, bool withModel);
    bool CheckIntegrity(bool);

    // The stored record: Load replaces the kinds by those of the record and
    // reads any older version; Save writes the current one. A record that
    // runs past its bounds or nests too deep fails with false.
    bool Load(File &file);
    bool Save(File &file);
    // A new object (one reference for the caller) read from the record at
    // the file's position; null when no object can be made.
    static Object *CreateFromRecord(File &file);
    // Merges the meshes of the group's sub-objects, placed in the group's
    // space, into one new mesh shown by the target, which also takes their
    // sensors, a collider when every sub-object has one and the group's own
    // placement. With `temporary` the mesh is an unnamed temporary resource
    // (the target must be a runtime object), else a persistent mesh named
    // `meshName`. False, creating nothing, when the group holds anything
    // but plain static shapes; the sub-objects are left as they are.
    static bool CombineObjectsGroup(Object *group, Object *target, String const &meshName, bool temporary);

    // Kinds.
    bool CreateCameraAttributes() { return CreateAttributes(kTypeCamera, true); }
    bool CreateGroupAttributes() { return CreateAttributes(kTypeGroup, true); }
    bool CreateLightAttributes() { return CreateAttributes(kTypeLight, true); }
    bool CreateSfxAttributes() { return CreateAttributes(kTypeSfx, true); }
    bool CreateShapeAttributes() { return CreateAttributes(kTypeShape, true); }
    bool CreateSensorAttributes() { return CreateAttributes(kTypeSensor, true); }
    bool CreateOccluderAttributes() { return CreateAttributes(kTypeOccluder, true); }
    bool CreateColliderAttributes() { return CreateAttributes(kTypeCollider, true); }
    bool CreateReflectorAttributes() { return CreateAttributes(kTypeReflector, true); }
    bool CreateProjectorAttributes() { return CreateAttributes(kTypeProjector, true); }
    void DestroyCameraAttributes() { DestroyAttributes(kTypeCamera, true); }
    void DestroyGroupAttributes() { DestroyAttributes(kTypeGroup, true); }
    void DestroyLightAttributes() { DestroyAttributes(kTypeLight, true); }
    void DestroySfxAttributes() { DestroyAttributes(kTypeSfx, true); }
    void DestroyShapeAttributes() { DestroyAttributes(kTypeShape, true); }
    void DestroySensorAttributes() { DestroyAttributes(kTypeSensor, true); }
    void DestroyOccluderAttributes() { DestroyAttributes(kTypeOccluder, true); }
    void DestroyColliderAttributes() { DestroyAttributes(kTypeCollider, true); }
    void DestroyReflectorAttributes() { DestroyAttributes(kTypeReflector, true); }
    void DestroyProjectorAttributes() { DestroyAttributes(kTypeProjector, true); }
    ObjectCameraAttributes *GetCameraAttributes() const;
    ObjectGroupAttributes *GetGroupAttributes() const;
    ObjectLightAttributes *GetLightAttributes() const;
    ObjectSfxAttributes *GetSfxAttributes() const;
    ObjectShapeAttributes *GetShapeAttributes() const;
    ObjectSensorAttributes *GetSensorAttributes() const;
    ObjectOccluderAttributes *GetOccluderAttributes() const;
    ObjectColliderAttributes *GetColliderAttributes() const;
    ObjectReflectorAttributes *GetReflectorAttributes() const;
    ObjectProjectorAttributes *GetProjectorAttributes() const;
    // The attribute object of one kind bit, or null.
    ObjectAttributes *GetAttributes(Type kind) const;

    // Controllers. Creating one that is there keeps it; false when memory
    // runs out.
    bool CreateAIController();
    bool CreateAnimController();
    bool CreateNAVController();
    bool CreateDYNController();
    bool CreateSoundController();
    void DestroyAIController();
    void DestroyAnimController();
    void DestroyNAVController();
    void DestroyDYNController();
    void DestroySoundController();
    bool HasAIController() const { return HasConfig(kConfigHasAIController); }
    bool HasAnimController() const { return HasConfig(kConfigHasAnimController); }
    bool HasNAVController() const { return HasConfig(kConfigHasNAVController); }
    bool HasDYNController() const { return HasConfig(kConfigHasDYNController); }
    bool HasSoundController() const { return HasConfig(kConfigHasSoundController); }
    AIController *GetAIController() const { return pAIController; }
    AnimController *GetAnimController() const { return pAnimController; }
    NAVController *GetNAVController() const { return pNAVController; }
    DYNController *GetDYNController() const { return pDYNController; }
    SoundController *GetSoundController() const { return pSoundController; }
    // Whether the object has the controller of a scene controller table.
    bool HasController(ControllerType controller) const;

    // Hierarchy.
    Object *GetParent() const { return HasParent() ? pParent : nullptr; }
    bool HasParent() const { return HasConfig(kConfigHasParent); }
    bool IsAncestorOf(Object const *other) const;
    bool IsParentKindOf(uint32_t kinds) const;
    uint32_t GetChildCount() const;
    Object *GetChildAt(uint32_t i) const;
    void SetTransformLinkedToParentSkeletonJoint(uint32_t jointKey);
    bool IsTransformLinkedToParentSkeletonJoint() const
    {
        return HasConfig(kConfigLinkedToParentSkeletonJoint);
    }
    uint32_t GetParentSkeletonJointKey() const { return iParentSkeletonJointKey; }
    Transform &GetTransform() { return oTransform; }
    Transform const &GetTransform() const { return oTransform; }

    // Model link: a held model, except by the model's own default object.
    ObjectModel *GetModel() const { return pModel; }
    bool HasModel() const { return pModel != nullptr; }
    bool SetModel(ObjectModel *model);
    void DetachModel();
    bool IsModelDefaultObject() const;
    // A new model of the object's kind, made from the object.
    bool CreateModel();
    // Takes the flags, distances, attributes, controllers and linked
    // resources of the model's default object.
    bool UpdateFromModel();

    // Linked resources, one reference each.
    bool AddLinkedResource(Resource *resource);
    bool RemoveLinkedResource(Resource *resource);
    void RemoveAllLinkedResources();
    bool RemoveLinkedResourceAt(uint32_t i);
    uint32_t GetLinkedResourceCount() const { return aLinkedResources.GetCount(); }
    Resource *GetLinkedResourceAt(uint32_t i) const { return aLinkedResources[i]; }

    // Collects what the object refers to: its model's default object
    // (unless skipModel), its AI models, its attributes (with a group's
    // sub-objects) and its linked resources, each reference once; true when
    // anything was appended. Type Resource::kTypeAny takes every type.
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                   bool skipModel) const;
    // Collects the models the object and its sub-objects were made from,
    // with those their default objects were made from.
    bool SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const;

    // Running and activation.
    void RunOneFrame(float dt, Object const *camera);
    bool IsRunnable() const;
    void SetActive(bool active) { SetState(kStateActive, active); }
    bool IsActive() const { return (iState & kStateActive) != 0; }
    // The scene tells an object it became active or inactive: its AI and
    // sound controllers and its collider hear of it.
    void OnActivate();
    void OnDeactivate();

    // Configuration.
    void SetVisible(bool on) { SetConfig(kConfigVisible, on); }
    bool IsVisible() const;
    void SetDistanceAutoActivation(bool on) { SetConfig(kConfigDistanceAutoActivation, on); }
    bool UseDistanceAutoActivation() const { return HasConfig(kConfigDistanceAutoActivation); }
    void SetTemporary(bool on) { SetConfig(kConfigTemporary, on); }
    bool IsTemporary() const { return HasConfig(kConfigTemporary) || IsRuntime(); }
    void SetUseDistanceClipping(bool on) { SetConfig(kConfigUseDistanceClipping, on); }
    bool UseDistanceClipping() const { return HasConfig(kConfigUseDistanceClipping); }
    void SetEditionSpecific(bool on) { SetConfig(kConfigEditionSpecific, on); }
    bool IsEditionSpecific() const { return HasConfig(kConfigEditionSpecific); }
    void SetOccludable(bool on) { SetConfig(kConfigNotOccludable, !on); }
    bool IsOccludable() const { return !HasConfig(kConfigNotOccludable); }
    void SetReflectable(bool on) { SetConfig(kConfigNotReflectable, !on); }
    bool IsReflectable() const;
    void SetRefractable(bool on) { SetConfig(kConfigNotRefractable, !on); }
    bool IsRefractable() const;
    void SetFrustumAutoActivation(bool on) { SetConfig(kConfigFrustumAutoActivation, on); }
    bool UseFrustumAutoActivation() const { return HasConfig(kConfigFrustumAutoActivation); }
    void SetCanHandleCustomAIEventsWhenInactive(bool on)
    {
        SetConfig(kConfigCanHandleCustomAIEventsWhenInactive, on);
    }
    bool CanHandleCustomAIEventsWhenInactive() const
    {
        return HasConfig(kConfigCanHandleCustomAIEventsWhenInactive);
    }
    void SetNeverActive(bool on, bool recursive);
    bool IsNeverActive() const { return HasConfig(kConfigNeverActive); }
    void SetZoneAutoActivation(bool on) { SetConfig(kConfigZoneAutoActivation, on); }
    bool UseZoneAutoActivation() const { return HasConfig(kConfigZoneAutoActivation); }
    // Only runtime objects can be marked; false always clears the mark.
    void SetToBeDeleted(bool on) { SetState(kStateToBeDeleted, on && IsRuntime()); }
    bool IsToBeDeleted() const { return (iState & kStateToBeDeleted) != 0; }

    // Bounding volumes (global space), sector and distances.
    Box const &GetBoundingBox() const { return oBoundingBox; }
    Sphere const &GetBoundingSphere() const { return oBoundingSphere; }
    float GetBoundingSphereCenterDistToOrigin() const { return fBoundingSphereCenterDistToOrigin; }
    uint32_t GetSector() const { return iSector; }
    bool AreBoundingVolumesUpToDate() const { return (iState & kStateBoundingVolumesOutOfDate) == 0; }
    void InvalidateBoundingVolumes(bool children) { InvalidateBoundingVolumesInternal(true, children); }
    void UpdateBoundingVolumes();
    // Brings the transforms and volumes of the hierarchy below up to date;
    // true when anything changed.
    bool Update(bool force);
    bool UpdateTopLevelParent(bool force);
    // Brings this object alone up to date, its sub-objects left as they
    // are: for walks that reach every object of a hierarchy themselves.
    bool UpdateAlone(bool force);
    bool IsUpToDate(bool recursive) const;
    bool IsInFrustum(Frustum const &frustum) const;
    float SqrDistTo(Vector3 const &point) const;
    float DistTo(Vector3 const &point) const;
    float FastDistTo(Vector3 const &point) const { return DistTo(point); }

    // Distance clipping and activation thresholds.
    void SetDistanceClippingThresholdIn(float value) { fDistanceClippingThresholdIn = value; }
    float GetDistanceClippingThresholdIn() const { return fDistanceClippingThresholdIn; }
    void SetDistanceClippingThresholdOut(float value) { fDistanceClippingThresholdOut = value; }
    float GetDistanceClippingThresholdOut() const { return fDistanceClippingThresholdOut; }
    void SetDistanceClippingFadeTime(float value) { fDistanceClippingFadeTime = value; }
    float GetDistanceClippingFadeTime() const { return fDistanceClippingFadeTime; }
    void SetDistanceClippingFadeCursor(float value) { fDistanceClippingFadeCursor = value; }
    float GetDistanceClippingFadeCursor() const { return fDistanceClippingFadeCursor; }
    float GetDistanceClippingFadeOpacity() const { return fDistanceClippingFadeOpacity; }
    void SetDistanceAutoActivationThresholdIn(float value) { fDistanceAutoActivationThresholdIn = value; }
    float GetDistanceAutoActivationThresholdIn() const { return fDistanceAutoActivationThresholdIn; }
    void SetDistanceAutoActivationThresholdOut(float value) { fDistanceAutoActivationThresholdOut = value; }
    float GetDistanceAutoActivationThresholdOut() const { return fDistanceAutoActivationThresholdOut; }
    // Moves the fade towards in or out from the distance between the
    // active camera and the bounding-sphere centre.
    void UpdateDistanceClipping(float distance, float dt);

    // A hook that hears each step of RunOneFrame, for tools that trace the
    // frame; null for none.
    using FrameTraceCallback = void (*)(Object const *object, char const *step, void *owner);
    static void SetFrameTraceCallback(FrameTraceCallback callback, void *owner);

    // One object of a hierarchy walk kept in a list: the next child to
    // visit, whether its transform is forced and whether anything changed.
    struct WalkFrame
    {
        Object *object;
        uint32_t next;
        bool own;
        bool changed;
    };

protected:
    friend class Game;
    friend class ObjectFactory;
    friend class ObjectGroupAttributes;
    friend class ObjectModel;
    friend class Scene;
    friend class SceneSectorManager;

    void SetScene(Scene *scene);
    void SetParent(Object *parent, bool keepGlobalTransform);

    bool LoadHeader(File &file, FileHeader &header);
    bool Load(File &file, unsigned char version);
    bool LoadLinkedResources(File &file, unsigned char version);
    bool SaveLinkedResources(File &file);
    // Reads the controllers of the configuration word; false when one
    // cannot be read, the rest of the record then being unreliable.
    bool LoadControllers(File &file, unsigned char version, uint32_t storedConfig);
    bool SaveControllers(File &file);

    void CopyStatusFlags(Object const &source);
    void CopyControllers(Object const &source);
    void CopyAttributes(Object const &source);
    void CopyLinkedResources(Object const &source);
    bool CreateAttributes(uint32_t kinds, bool updateBoundingVolumes);
    void DestroyAttributes(uint32_t kinds, bool updateBoundingVolumes);

    void OnModelChanged();
    void OnParentChanged();
    void OnSceneWillChange();
    void OnSceneChanged();
    void OnUpdate();

    void InvalidateBoundingVolumesInternal(bool parents, bool children);
    void UpdateBoundingVolumesInternal();

private:
    static bool IsTypeKindOf(uint32_t type, uint32_t kinds);
    // Frees the object, its last reference gone.
    void Destroy();
    static uint64_t NextSerial();
    bool HasConfig(uint32_t bit) const { return (iConfig & bit) != 0; }
    void SetConfig(uint32_t bit, bool on) { iConfig = on ? (iConfig | bit) : (iConfig & ~bit); }
    void SetState(uint32_t bit, bool on) { iState = on ? (iState | bit) : (iState & ~bit); }
    void UpdateSceneCache();
    void Trace(char const *step) const;
    // Visits the present attributes in bit order.
    template <class Visit> void ForEachAttribute(Visit visit) const;
    // The searches of referenced things over the object and its
    // sub-objects: each object's own part before the group's place among
    // its attributes, then the sub-objects', then its own part after.
    template <class Own> bool SearchWithSubObjects(Own own) const;
    bool SearchOwnReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                      bool skipModel, bool beforeGroup) const;
    bool SearchOwnReferencedObjectModels(uint32_t kinds, ObjectModelList &out, bool beforeGroup) const;
    void InvalidateChildTransforms();
    void RefreshSectorFromScene();
    // The two halves of Update for one object: the transform on the way
    // down, the volumes and notifications on the way up.
    void UpdateOwnTransform(WalkFrame &frame);
    bool UpdateOwnVolumes(bool changed);

    static FrameTraceCallback pFrameTraceCallback;
    static void *pFrameTraceOwner;

    uint32_t iType = kTypeDummy;
    uint32_t iConfig = 0;
    uint32_t iState = kStateActive;
    int32_t iRefCount = 1;
    // While another object is being destroyed: the next of the objects
    // waiting to be (see Release).
    Object *pNextDying = nullptr;
    uint32_t iID = 0;
    uint64_t iSerial = NextSerial();
    uint32_t iSector = kNoSector;
    float fDistanceAutoActivationThresholdIn = 100.0f;
    float fDistanceAutoActivationThresholdOut = 100.0f;
    float fDistanceClippingThresholdIn = 100.0f;
    float fDistanceClippingThresholdOut = 125.0f;
    float fDistanceClippingFadeTime = 0.5f;
    float fDistanceClippingFadeCursor = 0.0f;
    float fDistanceClippingFadeOpacity = 0.0f;
    ObjectModel *pModel = nullptr;
    Object *pParent = nullptr;
    // Where the parent's group lists this object (see ObjectGroupAttributes).
    uint32_t iGroupSlot = 0;
    Scene *pScene = nullptr;
    Transform oTransform;
    Box oBoundingBox;
    Sphere oBoundingSphere;
    float fBoundingSphereCenterDistToOrigin = 0.0f;
    uint32_t iParentSkeletonJointKey = kNoSkeletonJoint;
    ObjectAttributes *aAttributes[kTypeBitCount] = {};
    AIController *pAIController = nullptr;
    AnimController *pAnimController = nullptr;
    NAVController *pNAVController = nullptr;
    DYNController *pDYNController = nullptr;
    SoundController *pSoundController = nullptr;
    Array<Resource *> aLinkedResources;
    void *pUserData = nullptr;
};

} // namespace Tovarin::EngineCore
