/*
 * Gives scene objects their kinds, controllers, model link, place in a hierarchy and per-frame
 * work. An object's type is a bit mask, and a set bit goes with an attribute object in the slot of
 * the same number, made and freed through one table and notified through ForEachAttribute.
 * Sub-objects are listed by the group attribute; walks over them keep their own list of pending
 * objects instead of recursing, so a deep hierarchy does not exhaust the call stack. Changes mark
 * transforms and bounding volumes out of date, and Update later refreshes transforms from the
 * parent down and volumes from the children up.
 */
#include "object/Object.h"

#include "foundation/Array.h"
#include "foundation/Frustum.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/WorkList.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectOccluderAttributes.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"
#include "object/controllers/DYNController.h"
#include "object/controllers/NAVController.h"
#include "object/controllers/SoundController.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"

#include <atomic>

namespace Tovarin::EngineCore {

namespace {

// A frame no longer than this counts as no time for navigation, and a fade time no longer than
// this makes distance clipping switch at once.
constexpr float kObjectFrameTimeEpsilon = 1e-6f;

template <class T> ObjectAttributes *ObjectNewAttributes()
{
    T *attributes = nullptr;
    return Memory::New(attributes);
}

// The slot holds a base pointer, so the cast restores the type the object was made as before it is
// freed. The table below pairs this with the creator for the same type.
template <class T> void ObjectDeleteAttributes(ObjectAttributes *attributes)
{
    T *typed = static_cast<T *>(attributes);
    Memory::Delete(typed);
}

// Per kind bit, in bit order: how its attribute object is made and freed.
struct ObjectAttributeKind
{
    ObjectAttributes *(*create)();
    void (*destroy)(ObjectAttributes *);
};

template <class T> constexpr ObjectAttributeKind ObjectKindOf()
{
    return {&ObjectNewAttributes<T>, &ObjectDeleteAttributes<T>};
}

// Indexed by bit number, so the order must follow the bits of Object::Type. CreateAttributes fills
// slot n from entry n, and the typed getters cast that slot to a fixed class without checking. A
// new kind needs an entry at its own bit.
constexpr ObjectAttributeKind kObjectAttributeKinds[Object::kTypeBitCount] = {
    ObjectKindOf<ObjectCameraAttributes>(),    ObjectKindOf<ObjectGroupAttributes>(),
    ObjectKindOf<ObjectLightAttributes>(),     ObjectKindOf<ObjectSfxAttributes>(),
    ObjectKindOf<ObjectShapeAttributes>(),     ObjectKindOf<ObjectSensorAttributes>(),
    ObjectKindOf<ObjectOccluderAttributes>(),  ObjectKindOf<ObjectColliderAttributes>(),
    ObjectKindOf<ObjectReflectorAttributes>(), ObjectKindOf<ObjectProjectorAttributes>(),
};

// The kinds asked for boxes, in this order; camera and collider occupy no
// space of their own.
constexpr Object::Type kObjectBoxOrder[] = {
    Object::kTypeShape, Object::kTypeOccluder,  Object::kTypeGroup,     Object::kTypeSensor,
    Object::kTypeLight, Object::kTypeReflector, Object::kTypeProjector, Object::kTypeSfx};

// Shifts until only the top bit is left: 4 goes 4, 2, 1 and gives 2. With several bits set the
// highest one counts, so 6 also gives 2. Zero, or a bit beyond the known kinds, gives
// kTypeBitCount, which callers must not use as an index.
uint32_t ObjectBitIndex(uint32_t kind)
{
    uint32_t index = 0;
    while (index < Object::kTypeBitCount && (kind >> index) != 1u)
        ++index;
    return index;
}

// Adds an object's sub-objects to a walk's pending list, last first so that
// they come off it in their order; false, with a log line, when the list
// cannot grow.
bool ObjectPushChildren(Object const *object, Array<Object *> &pending)
{
    for (uint32_t i = object->GetChildCount(); i-- > 0;)
        if (!WorkListPush(pending, object->GetChildAt(i))) {
            Log::Warning(LogCategory::kNone, "Object hierarchy walk stopped: out of memory");
            return false;
        }
    return true;
}

// Calls `visit` on every object below `top`, depth first.
template <class Visit> void ObjectVisitBelow(Object const *top, Visit visit)
{
    // The top object itself is not visited. An object's children are fetched after its own visit,
    // so a change the visit makes to them is seen.
    Array<Object *> pending;
    ObjectPushChildren(top, pending);
    while (!pending.IsEmpty()) {
        Object *object = pending.GetLast();
        pending.RemoveLast();
        visit(object);
        ObjectPushChildren(object, pending);
    }
}

// Opens a frame of a depth-first walk that does work after the children.
bool ObjectEnter(Array<Object::WalkFrame> &frames, Object *object, bool force)
{
    // A frame starts at child 0. Its two flags say whether the object's own transform was
    // refreshed and whether anything at or below the object changed; both start as the force the
    // caller asks for.
    if (WorkListPush(frames, Object::WalkFrame{object, 0, force, force}))
        return true;
    Log::Warning(LogCategory::kNone, "Object hierarchy walk stopped: out of memory");
    return false;
}

// Creates a controller owned by the object; false when memory runs out.
template <class T> bool ObjectCreateController(Object *object, T *&controller)
{
    if (Memory::New(controller) == nullptr)
        return false;
    controller->SetObject(object);
    return true;
}

} // namespace

Object::FrameTraceCallback Object::pFrameTraceCallback = nullptr;
void *Object::pFrameTraceOwner = nullptr;

Object::Object() = default;

uint64_t Object::NextSerial()
{
    // Objects may be made by loader threads as well as the window thread.
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough, because callers need distinct numbers and nothing else is published
    // through the counter. Counting starts at 1.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object()
{
    // The model goes first, because leaving it notifies the attributes, which must still exist.
    // Bounding volumes are not recomputed for an object on its way out.
    DetachModel();
    DestroyAttributes(kTypeAll, false);
    RemoveAllLinkedResources();
    Memory::Delete(pAIController);
    Memory::Delete(pAnimController);
    Memory::Delete(pNAVController);
    Memory::Delete(pDYNController);
    Memory::Delete(pSoundController);
    aLinkedResources.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Life and identity

void Object::Release()
{
    if (--iRefCount != 0)
        return;
    // Destroying a group lets go of its sub-objects, which may destroy
    // theirs in turn: objects whose last reference goes while another is
    // being destroyed wait, linked through the objects themselves (so that
    // waiting needs no memory), and a chain is destroyed one object after
    // another rather than inside one another.
    struct Dying
    {
        Object *waiting = nullptr; // the last to wait
        bool destroying = false;
    };
    static thread_local Dying dying;
    // Reached when this object's last reference goes inside another's Destroy. If destroying a
    // group releases A and then B, both wait here and B is destroyed first. The list is per
    // thread, so it needs no lock.
    if (dying.destroying) {
        pNextDying = dying.waiting;
        dying.waiting = this;
        return;
    }
    dying.destroying = true;
    Destroy();
    while (dying.waiting != nullptr) {
        // Unlinked before Destroy, which frees the object together with its link and may put
        // further objects on the list. The loop takes those up too.
        Object *next = dying.waiting;
        dying.waiting = next->pNextDying;
        next->Destroy();
    }
    dying.destroying = false;
}

void Object::Destroy()
{
    // An object the factory manages must leave through it, so that the factory does not keep a
    // pointer to freed memory. Without a factory the object deletes itself. The kernel instance
    // must exist in both cases.
    if (ObjectFactory *factory = GetFactory()) {
        factory->RemoveObject(this);
        return;
    }
    Object *self = this;
    Memory::Delete(self);
}

ObjectFactory *Object::GetFactory() { return Kernel::GetInstance()->GetObjectFactory(); }

bool Object::IsReady() const { return pModel == nullptr || pModel->IsReady(); }

bool Object::IsTypeKindOf(uint32_t type, uint32_t kinds)
{
    // Tested before the mask, so that an object with no kind at all matches as well. For other
    // masks one shared bit is enough: a shape that is also a light matches a request for lights. A
    // mask of 0 asks for objects of no kind.
    if (kinds == kTypeAny)
        return true;
    if (kinds == 0)
        return type == 0;
    return (type & kinds) != 0;
}

template <class Visit> void Object::ForEachAttribute(Visit visit) const
{
    // Visits in bit order and skips a kind whose attribute object is missing, so visitors need no
    // null check.
    for (uint32_t bit = 0; bit < kTypeBitCount; ++bit)
        if ((iType & (1u << bit)) != 0 && aAttributes[bit] != nullptr)
            visit(aAttributes[bit]);
}

void Object::Reinit()
{
    // The animation controller is not reset here. Attributes come after the controllers.
    if (pNAVController != nullptr)
        pNAVController->Reinit();
    if (pDYNController != nullptr)
        pDYNController->Reinit();
    if (pSoundController != nullptr)
        pSoundController->Reinit();
    if (pAIController != nullptr)
        pAIController->Reinit();
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectReinit(); });
}

bool Object::CheckIntegrity(bool)
{
    // Looks for kinds whose bit is set without an attribute object behind it. DestroyAttributes
    // then has nothing to free, but clears the bit and refreshes the scene cache and the bounding
    // volumes.
    for (uint32_t bit = 0; bit < kTypeBitCount; ++bit)
        if ((iType & (1u << bit)) != 0 && aAttributes[bit] == nullptr)
            DestroyAttributes(1u << bit, true);
    return true;
}

void Object::UpdateSceneCache()
{
    if (pScene != nullptr)
        pScene->UpdateFastAccessCacheForObject(this);
}

// ---------------------------------------------------------------------------
// Kinds

bool Object::CreateAttributes(uint32_t kinds, bool updateBoundingVolumes)
{
    for (uint32_t bit = 0; bit < kTypeBitCount; ++bit) {
        uint32_t const kind = 1u << bit;
        // Kinds already present are kept with their settings, so asking for one twice does no
        // harm.
        if ((kinds & kind) == 0 || aAttributes[bit] != nullptr)
            continue;
        ObjectAttributes *attributes = kObjectAttributeKinds[bit].create();
        // Out of memory for one kind leaves its bit clear and goes on with the next. The method
        // still returns true, so a caller that depends on a kind must ask for its attributes.
        if (attributes == nullptr)
            continue;
        // The slot and the bit are set before SetObject, so whatever that call asks of this object
        // already finds the new kind.
        aAttributes[bit] = attributes;
        iType |= kind;
        attributes->SetObject(this);
    }
    UpdateSceneCache();
    if (updateBoundingVolumes)
        UpdateBoundingVolumesInternal();
    return true;
}

void Object::DestroyAttributes(uint32_t kinds, bool updateBoundingVolumes)
{
    for (uint32_t bit = 0; bit < kTypeBitCount; ++bit) {
        uint32_t const kind = 1u << bit;
        if ((kinds & kind) == 0 || (iType & kind) == 0)
            continue;
        if (ObjectAttributes *attributes = aAttributes[bit]) {
            kObjectAttributeKinds[bit].destroy(attributes);
            aAttributes[bit] = nullptr;
        }
        // Cleared even when the slot was empty; CheckIntegrity relies on this to drop a kind
        // without attributes.
        iType &= ~kind;
    }
    UpdateSceneCache();
    if (updateBoundingVolumes)
        UpdateBoundingVolumesInternal();
}

ObjectAttributes *Object::GetAttributes(Type kind) const
{
    // Expects a single kind. The answer comes from the slot alone, and an absent or unknown kind
    // gives null.
    uint32_t const index = ObjectBitIndex(kind);
    return index < kTypeBitCount ? aAttributes[index] : nullptr;
}

// The unchecked cast holds because CreateAttributes fills a slot only from the table entry of the
// same bit. The result is null when the object is not of that kind.
#define OBJECT_ATTRIBUTE_GETTER(Name, Kind)                                                                  \
    Object##Name##Attributes *Object::Get##Name##Attributes() const                                          \
    {                                                                                                        \
        return static_cast<Object##Name##Attributes *>(GetAttributes(Kind));                                 \
    }
OBJECT_ATTRIBUTE_GETTER(Camera, kTypeCamera)
OBJECT_ATTRIBUTE_GETTER(Group, kTypeGroup)
OBJECT_ATTRIBUTE_GETTER(Light, kTypeLight)
OBJECT_ATTRIBUTE_GETTER(Sfx, kTypeSfx)
OBJECT_ATTRIBUTE_GETTER(Shape, kTypeShape)
OBJECT_ATTRIBUTE_GETTER(Sensor, kTypeSensor)
OBJECT_ATTRIBUTE_GETTER(Occluder, kTypeOccluder)
OBJECT_ATTRIBUTE_GETTER(Collider, kTypeCollider)
OBJECT_ATTRIBUTE_GETTER(Reflector, kTypeReflector)
OBJECT_ATTRIBUTE_GETTER(Projector, kTypeProjector)
#undef OBJECT_ATTRIBUTE_GETTER

// ---------------------------------------------------------------------------
// Controllers

bool Object::CreateAIController()
{
    // A second create keeps the controller there rather than losing it.
    if (pAIController != nullptr)
        return true;
    // The AI controller gets its object on construction, unlike the others, which get it from
    // SetObject; that is why this method is not made by the macro below.
    if (Memory::New(pAIController, this) == nullptr) {
        SetConfig(kConfigHasAIController, false);
        return false;
    }
    SetConfig(kConfigHasAIController, true);
    UpdateSceneCache();
    return true;
}

// Keeps the configuration bit in step with the pointer: set once the controller exists, cleared
// when memory runs out. Creating a controller that is already there succeeds and changes nothing,
// so its settings survive.
#define OBJECT_CONTROLLER_CREATE(Name, Bit)                                                                  \
    bool Object::Create##Name()                                                                              \
    {                                                                                                        \
        if (p##Name != nullptr)                                                                              \
            return true;                                                                                     \
        if (!ObjectCreateController(this, p##Name)) {                                                        \
            SetConfig(Bit, false);                                                                           \
            return false;                                                                                    \
        }                                                                                                    \
        SetConfig(Bit, true);                                                                                \
        UpdateSceneCache();                                                                                  \
        return true;                                                                                         \
    }
OBJECT_CONTROLLER_CREATE(AnimController, kConfigHasAnimController)
OBJECT_CONTROLLER_CREATE(NAVController, kConfigHasNAVController)
OBJECT_CONTROLLER_CREATE(DYNController, kConfigHasDYNController)
OBJECT_CONTROLLER_CREATE(SoundController, kConfigHasSoundController)
#undef OBJECT_CONTROLLER_CREATE

#define OBJECT_CONTROLLER_DESTROY(Name, Bit)                                                                 \
    void Object::Destroy##Name()                                                                             \
    {                                                                                                        \
        Memory::Delete(p##Name);                                                                             \
        SetConfig(Bit, false);                                                                               \
        UpdateSceneCache();                                                                                  \
    }
OBJECT_CONTROLLER_DESTROY(AIController, kConfigHasAIController)
OBJECT_CONTROLLER_DESTROY(AnimController, kConfigHasAnimController)
OBJECT_CONTROLLER_DESTROY(DYNController, kConfigHasDYNController)
OBJECT_CONTROLLER_DESTROY(SoundController, kConfigHasSoundController)
#undef OBJECT_CONTROLLER_DESTROY

void Object::DestroyNAVController()
{
    // Written out instead of made by the macro, because the controller is reset and its path nodes
    // are removed before it is deleted.
    if (pNAVController != nullptr) {
        pNAVController->Reinit();
        pNAVController->RemoveAllPathNodes();
    }
    Memory::Delete(pNAVController);
    SetConfig(kConfigHasNAVController, false);
    UpdateSceneCache();
}

bool Object::HasController(ControllerType controller) const
{
    switch (controller) {
    case kControllerTypeAI:
        return HasAIController();
    case kControllerTypeAnimation:
        return HasAnimController();
    case kControllerTypeDynamics:
        return HasDYNController();
    case kControllerTypeNavigation:
        return HasNAVController();
    case kControllerTypeSound:
        return HasSoundController();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Hierarchy

bool Object::IsAncestorOf(Object const *other) const
{
    // Every child's transform is linked under its parent's: an object
    // without linked children is nobody's ancestor, which spares the walk
    // up a deep chain when a new leaf joins it.
    if (oTransform.pFirstChild == nullptr)
        return false;
    // Starts at the other object's parent, so an object does not count as its own ancestor. A null
    // object has no ancestors.
    for (Object const *up = other != nullptr ? other->GetParent() : nullptr; up != nullptr;
         up = up->GetParent())
        if (up == this)
            return true;
    return false;
}

bool Object::IsParentKindOf(uint32_t kinds) const
{
    Object const *parent = GetParent();
    // An object without a parent gives false whatever the kinds, even for kTypeAny.
    return parent != nullptr && IsTypeKindOf(parent->iType, kinds);
}

uint32_t Object::GetChildCount() const
{
    ObjectGroupAttributes const *group = GetGroupAttributes();
    // Only a group has sub-objects. The 0 for other objects lets the walks treat them as leaves
    // without asking their kind.
    return group != nullptr ? group->GetSubObjectCount() : 0;
}

Object *Object::GetChildAt(uint32_t i) const
{
    ObjectGroupAttributes const *group = GetGroupAttributes();
    return group != nullptr && i < group->GetSubObjectCount() ? group->GetSubObjectAt(i) : nullptr;
}

void Object::InvalidateChildTransforms()
{
    // Marks the direct children only. Update reaches the deeper ones, since refreshing an object's
    // transform forces its children's.
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        GetChildAt(i)->oTransform.Invalidate();
}

void Object::SetParent(Object *parent, bool keepGlobalTransform)
{
    // Returns early only when the flag agrees with the pointer as well.
    if (parent == pParent && HasParent() == (parent != nullptr))
        return;
    // Must come before pParent changes: the joint's record is looked up through the old parent,
    // and the transform would otherwise stay bound to that parent's skeleton.
    if (IsTransformLinkedToParentSkeletonJoint())
        SetTransformLinkedToParentSkeletonJoint(kNoSkeletonJoint);
    pParent = parent;
    if (parent != nullptr) {
        // The parent link keeps this object alive; the reference is given back when the parent is
        // set to null.
        AddRef();
        SetConfig(kConfigHasParent, true);
        oTransform.SetParent(&parent->oTransform, keepGlobalTransform);
        OnParentChanged();
    } else {
        SetConfig(kConfigHasParent, false);
        oTransform.SetParent(nullptr, keepGlobalTransform);
        OnParentChanged();
        // Last, because it may destroy this object; no member may be touched after it.
        Release();
    }
}

void Object::SetTransformLinkedToParentSkeletonJoint(uint32_t jointKey)
{
    if (jointKey == iParentSkeletonJointKey)
        return;
    // A parent showing a skinned mesh drives the transform from the joint:
    // the joint's skinning record writes its pose into the transform.
    ObjectShapeAttributes const *shape =
        pParent != nullptr && pParent->IsKindOf(kTypeShape) ? pParent->GetShapeAttributes() : nullptr;
    GFXMeshInstance const *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXSkinningData *skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    GFXSkeleton const *skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton != nullptr) {
        unsigned char joint = 0;
        // The old joint lets go of the transform before the new one takes it, so that two joints
        // do not both write to it. A joint must be known to the skeleton and also lie within the
        // skinning's own joint count.
        if (iParentSkeletonJointKey != kNoSkeletonJoint &&
            skeleton->GetJointIndex(iParentSkeletonJointKey, joint) && joint < skinning->GetJointsCount())
            skinning->RemoveJointBoundTransform(joint, &oTransform);
        if (jointKey != kNoSkeletonJoint && skeleton->GetJointIndex(jointKey, joint) &&
            joint < skinning->GetJointsCount())
            skinning->AddJointBoundTransform(joint, &oTransform);
    }
    // Recorded even when the parent shows no skinned mesh. In that case nothing was bound above,
    // and the key only says which joint was asked for.
    iParentSkeletonJointKey = jointKey;
    SetConfig(kConfigLinkedToParentSkeletonJoint, jointKey != kNoSkeletonJoint);
}

// ---------------------------------------------------------------------------
// Model link and linked resources

bool Object::IsModelDefaultObject() const { return pModel != nullptr && pModel->IsDefaultObject(this); }

bool Object::SetModel(ObjectModel *model)
{
    if (model == pModel)
        return true;
    ObjectModel *previous = pModel;
    // Asked while the previous model is still in place, because it decides whether a reference was
    // held and so whether one is to be given back.
    bool const heldPrevious = previous != nullptr && !previous->IsDefaultObject(this);
    pModel = model;
    // A model's default object does not hold its own model, or the model
    // would never go.
    if (model != nullptr && !model->IsDefaultObject(this))
        model->AddRef();
    // Released after the new model has its reference and pModel has moved on, so that nothing run
    // by the release finds the old model through this object.
    if (heldPrevious)
        previous->Release();
    oTransform.Invalidate();
    InvalidateChildTransforms();
    OnModelChanged();
    return true;
}

void Object::DetachModel()
{
    if (pModel != nullptr)
        SetModel(nullptr);
}

bool Object::AddLinkedResource(Resource *resource)
{
    // A resource is listed once and holds one reference. Null, a duplicate and a list that cannot
    // grow give false, and the reference is taken only once the resource is in the list.
    if (resource == nullptr || aLinkedResources.Contains(resource) ||
        aLinkedResources.Add(resource) == Array<Resource *>::kInvalidIndex)
        return false;
    resource->AddRef();
    return true;
}

bool Object::RemoveLinkedResource(Resource *resource)
{
    if (resource == nullptr || !aLinkedResources.Remove(resource))
        return false;
    resource->Release();
    return true;
}

bool Object::RemoveLinkedResourceAt(uint32_t i)
{
    if (i >= aLinkedResources.GetCount())
        return false;
    // Fetched first, because the entry is gone after the removal and the release must come last.
    Resource *resource = aLinkedResources[i];
    aLinkedResources.RemoveAt(i, 1);
    resource->Release();
    return true;
}

void Object::RemoveAllLinkedResources()
{
    // Each resource leaves the list before it is released, so the list does not hold a pointer the
    // release may have made invalid.
    while (!aLinkedResources.IsEmpty()) {
        Resource *resource = aLinkedResources.GetLast();
        aLinkedResources.RemoveLast();
        resource->Release();
    }
}

template <class Own> bool Object::SearchWithSubObjects(Own own) const
{
    // Each object's own references come before its group's sub-objects'
    // and the rest after them, as the group's place among the attributes
    // has it; the open groups are kept in a list, whatever the depth.
    bool added = own(this, true);
    if (GetChildCount() == 0)
        return own(this, false) || added;
    // For a group G with sub-objects A and B the calls run: G before, A before, A after, B before,
    // B after, G after. Here and below, own is called ahead of the "or", because the other way
    // round a first success would skip later searches.
    Array<WalkFrame> open;
    if (open.Add({const_cast<Object *>(this), 0, false, false}) == Array<WalkFrame>::kInvalidIndex) {
        Log::Warning(LogCategory::kNone, "Sub-objects' references left out: out of memory");
        return own(this, false) || added;
    }
    while (!open.IsEmpty()) {
        // This reference is good only until the list grows: Add may move the frames, so the child
        // index is advanced before the call and the frame is not used after it.
        WalkFrame &frame = open.GetLast();
        if (frame.next < frame.object->GetChildCount()) {
            Object *subObject = frame.object->GetChildAt(frame.next++);
            added = own(subObject, true) || added;
            if (open.Add({subObject, 0, false, false}) == Array<WalkFrame>::kInvalidIndex) {
                Log::Warning(LogCategory::kNone, "Sub-objects' references left out: out of memory");
                added = own(subObject, false) || added;
            }
            continue;
        }
        Object const *done = frame.object;
        open.RemoveLast();
        added = own(done, false) || added;
    }
    return added;
}

bool Object::SearchOwnReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                          bool skipModel, bool beforeGroup) const
{
    bool added = false;
    // The camera is the one kind before the group.
    auto attributes = [&](bool before) {
        // Leaves the group out of both passes, because SearchWithSubObjects walks the sub-objects
        // itself and asking the group too would search them again.
        ForEachAttribute([&](ObjectAttributes *a) {
            if (a != aAttributes[ObjectBitIndex(kTypeGroup)] &&
                (a == aAttributes[ObjectBitIndex(kTypeCamera)]) == before)
                added = a->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
        });
    };
    if (beforeGroup) {
        // A deferred default object would be an empty one: it refers to nothing.
        if (pModel != nullptr && !IsModelDefaultObject() && !skipModel &&
            pModel->PeekDefaultObject() != nullptr)
            added = pModel->PeekDefaultObject()->SearchReferencedResources(type, out, onlyModified, false);
        if (pAIController != nullptr)
            added = pAIController->SearchReferencedResources(type, out, onlyModified) || added;
        if (pAnimController != nullptr)
            added = pAnimController->SearchReferencedResources(type, out, onlyModified) || added;
        if (pSoundController != nullptr)
            added = pSoundController->SearchReferencedResources(type, out, onlyModified) || added;
        attributes(true);
        return added;
    }
    attributes(false);
    for (uint32_t i = 0; i < aLinkedResources.GetCount(); ++i) {
        Resource const *resource = aLinkedResources[i];
        // With onlyModified, an unmodified resource is not reported itself, but the loop below
        // still searches what it refers to.
        if ((type != Resource::kTypeAny && resource->GetType() != type) ||
            (onlyModified && !resource->HasBeenModified()))
            continue;
        if (out.AddIfNotPresent(ResourceRef(resource->GetType(), resource->GetName())))
            added = true;
    }
    // What the linked resources use in turn.
    for (uint32_t i = 0; i < aLinkedResources.GetCount(); ++i)
        if (aLinkedResources[i] != nullptr)
            added =
                aLinkedResources[i]->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
    return added;
}

bool Object::SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                       bool skipModel) const
{
    // The callback covers one object without its sub-objects and runs twice for it, once with
    // beforeGroup and once without.
    return SearchWithSubObjects([&](Object const *object, bool beforeGroup) {
        return object->SearchOwnReferencedResources(type, out, onlyModified, skipModel, beforeGroup);
    });
}

bool Object::SearchOwnReferencedObjectModels(uint32_t kinds, ObjectModelList &out, bool beforeGroup) const
{
    bool added = false;
    // A model's default object skips its own model; following it would lead back to this same
    // object.
    if (beforeGroup && pModel != nullptr && !IsModelDefaultObject()) {
        if (out.AddIfNotPresent(pModel))
            added = true;
        // A model whose file could not be read has no default object.
        added = pModel->SearchReferencedObjectModels(kinds, out) || added;
    }
    // The camera is the one kind before the group.
    ForEachAttribute([&](ObjectAttributes *a) {
        if (a != aAttributes[ObjectBitIndex(kTypeGroup)] &&
            (a == aAttributes[ObjectBitIndex(kTypeCamera)]) == beforeGroup)
            added = a->SearchReferencedObjectModels(kinds, out) || added;
    });
    return added;
}

bool Object::SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const
{
    return SearchWithSubObjects([&](Object const *object, bool beforeGroup) {
        return object->SearchOwnReferencedObjectModels(kinds, out, beforeGroup);
    });
}

bool Object::Copy(Object const &source, bool withModel)
{
    if (withModel)
        SetModel(source.pModel);
    iState = source.iState;
    // Volumes copied out of date mark this object's ancestors too.
    if (!AreBoundingVolumesUpToDate())
        InvalidateBoundingVolumesInternal(true, false);
    fDistanceAutoActivationThresholdIn = source.fDistanceAutoActivationThresholdIn;
    fDistanceAutoActivationThresholdOut = source.fDistanceAutoActivationThresholdOut;
    fDistanceClippingThresholdIn = source.fDistanceClippingThresholdIn;
    fDistanceClippingThresholdOut = source.fDistanceClippingThresholdOut;
    fDistanceClippingFadeTime = source.fDistanceClippingFadeTime;
    fDistanceClippingFadeCursor = source.fDistanceClippingFadeCursor;
    fDistanceClippingFadeOpacity = source.fDistanceClippingFadeOpacity;
    oBoundingBox = source.oBoundingBox;
    oBoundingSphere = source.oBoundingSphere;
    // The pose and options are copied; this object's own place in the
    // hierarchy stays, so that a parent's or child's links are never left
    // pointing at a transform that no longer lists them.
    Transform const &from = source.oTransform;
    // The out-of-date bit changes only through the transform, which keeps
    // its place among its siblings with it.
    uint32_t const kept = Transform::kFlagHasParent | Transform::kFlagOutOfDate;
    // Takes the source's option bits but keeps these two as they are here. A copy of a parentless
    // object thus stays attached to its own parent, and an object at the root does not claim one.
    oTransform.iFlags = (from.iFlags & ~kept) | (oTransform.iFlags & kept);
    oTransform.vTranslation = from.vTranslation;
    oTransform.qRotation = from.qRotation;
    oTransform.vScale = from.vScale;
    oTransform.vShear = from.vShear;
    oTransform.Invalidate();
    CopyStatusFlags(source);
    CopyControllers(source);
    CopyAttributes(source);
    CopyLinkedResources(source);
    return true;
}

void Object::CopyStatusFlags(Object const &source)
{
    // The bits left out, such as those for a parent, a joint link or a controller, describe what
    // this object itself holds and are kept by the methods that change those things.
    constexpr uint32_t kCopied = kConfigVisible | kConfigTemporary | kConfigEditionSpecific |
                                 kConfigDistanceAutoActivation | kConfigFrustumAutoActivation |
                                 kConfigZoneAutoActivation | kConfigUseDistanceClipping |
                                 kConfigNotOccludable | kConfigNotReflectable | kConfigNotRefractable |
                                 kConfigCanHandleCustomAIEventsWhenInactive | kConfigNeverActive;
    iConfig = (iConfig & ~kCopied) | (source.iConfig & kCopied);
}

void Object::CopyControllers(Object const &source)
{
    // First make this object hold exactly the source's controllers, then
    // copy each one's settings, in the same order.
    if (source.pAIController == nullptr)
        DestroyAIController();
    else if (pAIController == nullptr)
        CreateAIController();
    if (source.pAnimController == nullptr)
        DestroyAnimController();
    else if (pAnimController == nullptr)
        CreateAnimController();
    if (source.pNAVController == nullptr)
        DestroyNAVController();
    else if (pNAVController == nullptr)
        CreateNAVController();
    if (source.pDYNController == nullptr)
        DestroyDYNController();
    else if (pDYNController == nullptr)
        CreateDYNController();
    if (source.pSoundController == nullptr)
        DestroySoundController();
    else if (pSoundController == nullptr)
        CreateSoundController();

    // Both sides are checked, because creating a controller above may have failed for lack of
    // memory; its settings are then left out.
    if (source.pAIController != nullptr && pAIController != nullptr)
        pAIController->Copy(source.pAIController);
    if (source.pAnimController != nullptr && pAnimController != nullptr)
        pAnimController->Copy(source.pAnimController);
    if (source.pNAVController != nullptr && pNAVController != nullptr)
        pNAVController->Copy(source.pNAVController);
    if (source.pDYNController != nullptr && pDYNController != nullptr)
        pDYNController->Copy(source.pDYNController);
    if (source.pSoundController != nullptr && pSoundController != nullptr)
        pSoundController->Copy(source.pSoundController);
}

void Object::CopyAttributes(Object const &source)
{
    // A target that is a shape and a light, copied from a shape and a sensor, loses the light,
    // gains a sensor and keeps its shape object, which the copy below overwrites.
    DestroyAttributes(iType & ~source.iType, false);
    CreateAttributes(source.iType, false);
    // The bounding volumes stay as copied (or as the caller's update
    // makes them).
    ForEachAttribute([&source](ObjectAttributes *a) { a->Copy(&source); });
}

void Object::CopyLinkedResources(Object const &source)
{
    // Emptied before the source is read, so the source must be another object.
    RemoveAllLinkedResources();
    // The source lists each resource once: they are taken over without a
    // search of the list for each.
    aLinkedResources.Reserve(source.aLinkedResources.GetCount());
    for (uint32_t i = 0; i < source.aLinkedResources.GetCount(); ++i) {
        Resource *resource = source.aLinkedResources[i];
        // The reference is taken only when the entry was stored, so that the releases on removal
        // match.
        if (resource != nullptr && aLinkedResources.Add(resource) != Array<Resource *>::kInvalidIndex)
            resource->AddRef();
    }
}

bool Object::CreateModel()
{
    ObjectModelFactory *factory = Kernel::GetInstance()->GetObjectModelFactory();
    ObjectModel *model = factory != nullptr ? factory->CreateObjectModel(iType) : nullptr;
    if (model == nullptr)
        return false;
    // The factory's reference becomes this object's.
    SetModel(model);
    // Safe for the model only after SetModel, which has taken a reference of its own; released
    // earlier, the model could be gone before UpdateDefaultObject.
    model->Release();
    return model->UpdateDefaultObject(this);
}

bool Object::UpdateFromModel()
{
    Object const *from = pModel != nullptr ? pModel->GetDefaultObject() : nullptr;
    // The default object must not be refreshed from itself: CopyLinkedResources would empty the
    // very list it is about to read.
    if (from == nullptr || from == this)
        return false;
    // Unlike Copy, this leaves the transform, the state bits and the current fade alone, so an
    // object placed in a scene keeps its pose. Sizes may differ afterwards, which is why the final
    // update is forced.
    CopyStatusFlags(*from);
    fDistanceAutoActivationThresholdIn = from->fDistanceAutoActivationThresholdIn;
    fDistanceAutoActivationThresholdOut = from->fDistanceAutoActivationThresholdOut;
    fDistanceClippingThresholdIn = from->fDistanceClippingThresholdIn;
    fDistanceClippingThresholdOut = from->fDistanceClippingThresholdOut;
    fDistanceClippingFadeTime = from->fDistanceClippingFadeTime;
    CopyAttributes(*from);
    CopyControllers(*from);
    CopyLinkedResources(*from);
    return Update(true);
}

// ---------------------------------------------------------------------------
// Running and notifications

void Object::SetFrameTraceCallback(FrameTraceCallback callback, void *owner)
{
    // There is one callback for the whole program, so a second call replaces the first, and null
    // turns tracing off. The owner is handed back to the callback as it was given.
    pFrameTraceCallback = callback;
    pFrameTraceOwner = owner;
}

void Object::Trace(char const *step) const
{
    if (pFrameTraceCallback != nullptr)
        pFrameTraceCallback(this, step, pFrameTraceOwner);
}

void Object::RunOneFrame(float dt, Object const *camera)
{
    // Navigation is the only step skipped when no time has passed; the others run with whatever
    // time they get. The order is fixed: animation runs after sound, and the AI sees the results
    // of the steps before it in the same frame.
    if (pNAVController != nullptr && dt > kObjectFrameTimeEpsilon) {
        Trace("navigation");
        pNAVController->RunOneFramePathFinding(dt);
    }
    if (pSoundController != nullptr) {
        Trace("sound");
        pSoundController->RunOneFrame(dt);
    }
    if (pAnimController != nullptr) {
        Trace("animation");
        pAnimController->RunOneFrame(dt, camera, false);
    }
    if (pAIController != nullptr) {
        Trace("ai");
        pAIController->RunOneFrame(dt);
    }
    if (ObjectAttributes *sfx = GetAttributes(kTypeSfx)) {
        Trace("sfx");
        sfx->OnObjectRunOneFrame(dt);
    }
}

// Answers from the type and configuration bits alone, without touching the controllers.
bool Object::IsRunnable() const { return (iType & kTypeSfx) != 0 || HasConfig(kConfigRunnableControllers); }

void Object::OnActivate()
{
    if (pAIController != nullptr)
        pAIController->OnObjectActivate();
    // Lifts the automatic pause that OnDeactivate puts on the sounds.
    if (pSoundController != nullptr)
        pSoundController->AutoPauseAllSounds(false);
    if (ObjectAttributes *collider = GetAttributes(kTypeCollider))
        collider->OnObjectActivate();
}

void Object::OnDeactivate()
{
    if (pAIController != nullptr)
        pAIController->OnObjectDeactivate();
    if (pSoundController != nullptr)
        pSoundController->AutoPauseAllSounds(true);
    if (ObjectAttributes *collider = GetAttributes(kTypeCollider))
        collider->OnObjectDeactivate();
}

void Object::OnModelChanged()
{
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectModelChanged(); });
}

void Object::OnParentChanged()
{
    // The new global pose must be computed before the volumes, which read it, and the attributes
    // are told last, when both are current.
    oTransform.Invalidate();
    InvalidateChildTransforms();
    oTransform.Update();
    UpdateBoundingVolumesInternal();
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectParentChanged(); });
}

void Object::OnSceneWillChange()
{
    // Runs while pScene is still the old scene, so that attributes and navigation can let go of
    // what they hold there.
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectSceneWillChange(); });
    if (pNAVController != nullptr)
        pNAVController->Reinit();
}

void Object::OnSceneChanged()
{
    // pScene is already the new scene here, or null when the object has left. Navigation is not
    // reset again, since OnSceneWillChange has done it.
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectSceneChanged(); });
    if (pAIController != nullptr)
        pAIController->Reinit();
    if (pDYNController != nullptr)
        pDYNController->Reinit();
    if (pSoundController != nullptr)
        pSoundController->Reinit();
}

void Object::OnUpdate()
{
    ForEachAttribute([](ObjectAttributes *a) { a->OnObjectUpdate(); });
    if (pSoundController != nullptr)
        pSoundController->OnObjectUpdate();
    if (pDYNController != nullptr)
        pDYNController->OnObjectUpdate();
}

void Object::SetScene(Scene *scene)
{
    if (scene == pScene)
        return;
    // The first notification needs the old scene pointer and the second the new one, so the
    // assignment stays between them.
    OnSceneWillChange();
    pScene = scene;
    if (scene != nullptr) {
        AddRef();
        OnSceneChanged();
    } else {
        OnSceneChanged();
        // As with the parent link, being in a scene holds a reference. Giving it back may destroy
        // this object, so it comes last.
        Release();
    }
}

// ---------------------------------------------------------------------------
// Configuration

bool Object::IsVisible() const
{
    // Checks the whole chain up to the root, so hiding a group hides what is in it without
    // changing the flags of its sub-objects.
    for (Object const *o = this; o != nullptr; o = o->GetParent())
        if (!o->HasConfig(kConfigVisible))
            return false;
    return true;
}

bool Object::IsReflectable() const
{
    for (Object const *o = this; o != nullptr; o = o->GetParent())
        if (o->HasConfig(kConfigNotReflectable))
            return false;
    return true;
}

bool Object::IsRefractable() const
{
    for (Object const *o = this; o != nullptr; o = o->GetParent())
        if (o->HasConfig(kConfigNotRefractable))
            return false;
    return true;
}

void Object::SetNeverActive(bool on, bool recursive)
{
    SetConfig(kConfigNeverActive, on);
    // The walk starts below this object, whose own flag is set above.
    if (recursive)
        ObjectVisitBelow(this, [on](Object *object) { object->SetConfig(kConfigNeverActive, on); });
}

// ---------------------------------------------------------------------------
// Bounding volumes, distances and clipping

void Object::InvalidateBoundingVolumesInternal(bool parents, bool children)
{
    // Every transform change a script makes comes here. An object's volumes
    // are never up to date while a sub-object's are not, so the walk up
    // stops at the first ancestor already marked: a chain built one leaf at
    // a time costs no more per leaf at any depth.
    SetState(kStateBoundingVolumesOutOfDate, true);
    if (parents)
        for (Object *parent = GetParent(); parent != nullptr && parent->AreBoundingVolumesUpToDate();
             parent = parent->GetParent())
            parent->SetState(kStateBoundingVolumesOutOfDate, true);
    if (children)
        ObjectVisitBelow(this,
                         [](Object *object) { object->SetState(kStateBoundingVolumesOutOfDate, true); });
}

void Object::UpdateBoundingVolumes()
{
    // Children before their parent, whose volumes enclose theirs.
    if (GetChildCount() == 0) {
        // A leaf needs no list, so this common case works without allocating.
        if (!AreBoundingVolumesUpToDate())
            UpdateBoundingVolumesInternal();
        return;
    }
    Array<WalkFrame> frames;
    if (!ObjectEnter(frames, this, false))
        return;
    while (!frames.IsEmpty()) {
        WalkFrame &frame = frames.GetLast();
        if (frame.next < frame.object->GetChildCount()) {
            // The child index moves on before ObjectEnter, which may grow the list and move the
            // frame this reference points to.
            Object *child = frame.object->GetChildAt(frame.next++);
            if (!ObjectEnter(frames, child, false))
                return;
            continue;
        }
        Object *object = frame.object;
        frames.RemoveLast();
        if (!object->AreBoundingVolumesUpToDate())
            object->UpdateBoundingVolumesInternal();
    }
}

void Object::UpdateBoundingVolumesInternal()
{
    // Has one place per kind in kObjectBoxOrder. Kinds the object lacks stay as null entries, so
    // the places keep their order for the merge.
    ObjectAttributes *ordered[sizeof(kObjectBoxOrder) / sizeof(kObjectBoxOrder[0])];
    uint32_t count = 0;
    uint32_t kinds = 0;
    for (Object::Type kind : kObjectBoxOrder) {
        ordered[count++] = (iType & kind) != 0 ? GetAttributes(kind) : nullptr;
        kinds |= iType & kind;
    }
    // An object of none of these kinds (a bare body, say) has no box of its own.
    bool const obtained = kinds != 0 && ObjectAttributes::MergeBoundingBoxes(ordered, count, oBoundingBox);
    // Without a usable box the object gets a unit cube around its global position, so that it can
    // still be culled and placed in a sector. At (3, 0, 0) the cube runs from (2.5, -0.5, -0.5) to
    // (3.5, 0.5, 0.5).
    if (!obtained || oBoundingBox.IsZero()) {
        Vector3 const position = oTransform.GetTranslation(Transform::kSpaceGlobal);
        oBoundingBox.Set(position - Vector3(0.5f, 0.5f, 0.5f), position + Vector3(0.5f, 0.5f, 0.5f));
    }
    // The sphere through the corners of the box: for the unit cube above the diagonal is about
    // 1.732 and the radius 0.866.
    oBoundingSphere.SetCenter(oBoundingBox.GetCenter());
    oBoundingSphere.SetRadius(oBoundingBox.GetDiagonalLength() * 0.5f);
    fBoundingSphereCenterDistToOrigin = oBoundingSphere.GetCenter().Length();
    // A sub-object still out of date keeps this object marked too, for the
    // walk up that stops at the first marked ancestor.
    bool childOutOfDate = false;
    for (uint32_t i = 0, count = GetChildCount(); i < count && !childOutOfDate; ++i)
        childOutOfDate = !GetChildAt(i)->AreBoundingVolumesUpToDate();
    SetState(kStateBoundingVolumesOutOfDate, childOutOfDate);
    // Comes after the volumes are final, so that the sector manager sees the new ones.
    RefreshSectorFromScene();
}

void Object::RefreshSectorFromScene()
{
    // Without a scene, or in a scene without sectors, the index keeps its
    // previous value.
    SceneSectorManager const *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    if (sectors != nullptr)
        sectors->UpdateObject(this);
}

void Object::UpdateOwnTransform(WalkFrame &frame)
{
    // The transform is refreshed when the parent's was or when it is out of date itself. The own
    // flag then forces the children, while changed may still be raised later by a child.
    if (frame.own || !oTransform.IsUpToDate()) {
        oTransform.Update();
        frame.own = true;
    }
    frame.changed = frame.own;
}

bool Object::UpdateOwnVolumes(bool changed)
{
    // A change also notifies attributes and controllers through OnUpdate, before the volumes are
    // computed. Volumes that are merely out of date are refreshed without a notification and do
    // not count as a change for the parent.
    if (changed) {
        OnUpdate();
        UpdateBoundingVolumesInternal();
    } else if (!AreBoundingVolumesUpToDate())
        UpdateBoundingVolumesInternal();
    return changed;
}

bool Object::Update(bool force)
{
    // Each object's transform before its children's, its volumes after
    // theirs; a changed transform forces its children's, and a changed child
    // counts as a change of its parent.
    WalkFrame root{this, 0, force, force};
    UpdateOwnTransform(root);
    // Leaves finish here, without a list to allocate.
    if (GetChildCount() == 0)
        return UpdateOwnVolumes(root.changed);
    Array<WalkFrame> frames;
    if (frames.Add(root) == Array<WalkFrame>::kInvalidIndex) {
        Log::Warning(LogCategory::kNone, "Object hierarchy left out of date: out of memory");
        return root.changed;
    }
    bool changed = false;
    while (!frames.IsEmpty()) {
        WalkFrame &frame = frames.GetLast();
        if (frame.next < frame.object->GetChildCount()) {
            // The child is forced by the parent's own transform, not by its changed flag: a moved
            // sub-object affects the volumes above it but must not force its siblings to
            // recompute.
            WalkFrame child{frame.object->GetChildAt(frame.next++), 0, frame.own, frame.own};
            child.object->UpdateOwnTransform(child);
            if (frames.Add(child) == Array<WalkFrame>::kInvalidIndex) {
                Log::Warning(LogCategory::kNone, "Object hierarchy left out of date: out of memory");
                return true;
            }
            continue;
        }
        // Copied, because the reference dies with RemoveLast and the flags are needed after it.
        WalkFrame const done = frame;
        frames.RemoveLast();
        changed = done.object->UpdateOwnVolumes(done.changed);
        // Hands the result to the parent before its volumes are done. If one child of an unmoved
        // group moved, the group is notified and gets new volumes although its own transform was
        // not touched.
        if (!frames.IsEmpty())
            frames.GetLast().changed = changed || frames.GetLast().changed;
    }
    return changed;
}

bool Object::UpdateAlone(bool force)
{
    // Leaves the children as they are. If one of them is out of date, this object's volumes are
    // computed but stay marked.
    WalkFrame frame{this, 0, force, force};
    UpdateOwnTransform(frame);
    return UpdateOwnVolumes(frame.changed);
}

bool Object::UpdateTopLevelParent(bool force)
{
    // Refreshes the whole tree this object belongs to, since the pose of an ancestor reaches it
    // through each level between.
    Object *root = this;
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    return root->Update(force);
}

bool Object::IsUpToDate(bool recursive) const
{
    if (!oTransform.IsUpToDate() || !AreBoundingVolumesUpToDate())
        return false;
    if (!recursive || GetChildCount() == 0)
        return true;
    Array<Object *> pending;
    // When the list cannot grow the answer is unknown, and false is the careful choice: it leads
    // at most to an update that was not needed.
    if (!ObjectPushChildren(this, pending))
        return false;
    while (!pending.IsEmpty()) {
        Object const *object = pending.GetLast();
        pending.RemoveLast();
        if (!object->oTransform.IsUpToDate() || !object->AreBoundingVolumesUpToDate() ||
            !ObjectPushChildren(object, pending))
            return false;
    }
    return true;
}

bool Object::IsInFrustum(Frustum const &frustum) const
{
    // Both volumes must pass, with the simpler sphere test first to spare the box test for most
    // distant objects. The stored volumes are used as they are, so they should be up to date.
    return frustum.IntersectFast(oBoundingSphere) && frustum.IntersectFast(oBoundingBox);
}

float Object::SqrDistTo(Vector3 const &point) const
{
    // Measured from the object's global position, not from the centre of its box.
    return oTransform.GetTranslation(Transform::kSpaceGlobal).SqrDistTo(point);
}

float Object::DistTo(Vector3 const &point) const { return Math::Sqrt(SqrDistTo(point)); }

void Object::UpdateDistanceClipping(float distance, float dt)
{
    if (!UseDistanceClipping())
        return;
    float const fade = fDistanceClippingFadeTime;
    float const in = fDistanceClippingThresholdIn;
    float const out = fDistanceClippingThresholdOut;
    // Switches at once when there is no fade time. Between the two thresholds the opacity keeps
    // its value, so an object hovering near one of them does not flicker.
    if (fade <= kObjectFrameTimeEpsilon) {
        if (distance <= in)
            fDistanceClippingFadeOpacity = 1.0f;
        else if (distance >= out)
            fDistanceClippingFadeOpacity = 0.0f;
        return;
    }
    // Runs from -fade to fade: above zero the object is fading in, below zero it is fading out,
    // and at either end the fade is complete and the method returns early. Between the thresholds
    // a fade already under way is carried to its end, while a finished one rests.
    float &cursor = fDistanceClippingFadeCursor;
    if (distance <= in) {
        if (cursor >= fade)
            return;
        cursor = Math::Min(fade, Math::Max(0.0f, cursor) + dt);
    } else if (distance >= out) {
        if (cursor <= -fade)
            return;
        cursor = Math::Max(-fade, Math::Min(0.0f, cursor) - dt);
    } else if (cursor > 0.0f && cursor < fade)
        cursor = Math::Min(fade, cursor + dt);
    else if (cursor < 0.0f && cursor > -fade)
        cursor = Math::Max(-fade, cursor - dt);
    else
        return;
    // With a fade time of 2, a cursor of 0.5 while fading in gives 0.5 / 2 = 0.25, and 2 gives
    // full opacity. Fading out starts from the other side: -0.5 gives (2 - 0.5) / 2 = 0.75, and -2
    // gives 0.
    fDistanceClippingFadeOpacity = (cursor >= 0.0f ? cursor : fade + cursor) / fade;
}

} // namespace Tovarin::EngineCore
