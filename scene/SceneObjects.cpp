/*
 * Puts objects into a scene and takes them out, keeping the ID table, the two tag tables and the
 * fast-access caches in step. AddObject enters an object, then its sub-objects, and finishes them
 * from the deepest up; RemoveObject walks the same way with TakeOutObject and LetGoOfObject. Copy
 * rebuilds another scene on top of this: IDs are written into a copied hierarchy before it is
 * added, tags and lightmaps after, because those are stored under the new scene's objects.
 * Activation zones and the making of an object model from the scene's content are handled here
 * too.
 */
#include "scene/Scene.h"

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/controllers/AnimController.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/SceneFactory.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSoundManager.h"
#include "scene/terrain/Terrain.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// A step of 1000 s completes any distance-clipping fade at once.
constexpr float kSceneObjectsHardClippingStep = 1000.0f;

// Cache numbers run over two ranges: the first kTypeBitCount stand for type bits, the rest for
// controllers.
bool SceneObjectsHasCacheBit(Object const *object, uint32_t cache)
{
    // The range check also keeps the shift within the type bits.
    if (cache < Object::kTypeBitCount)
        return (object->GetType() & (1u << cache)) != 0;
    // Controllers are numbered from 0 after the type bits, so cache kTypeBitCount asks for
    // controller 0 and the next cache for controller 1.
    return object->HasController(Object::ControllerType(cache - Object::kTypeBitCount));
}

} // namespace

// ---------------------------------------------------------------------------
// Adding, creating and removing

bool Scene::AddObject(Object *object) { return object != nullptr && AddObject(object, !object->IsRuntime()); }

// Enters one object without its sub-objects and without updating it; AddObject does both around
// this call. With newID false the object keeps the ID it carries, which is how runtime objects and
// scene copies are added.
bool Scene::AddObjectItself(Object *object, bool newID)
{
    uint32_t const id = newID ? GenerateValidObjectID() : object->GetID();
    // ID 0 means no ID, whether it was carried by the object or came from the generator.
    if (id == 0) {
        Log::Warning(LogCategory::kNone, "Skipping object with invalid ID");
        return false;
    }
    // The ID is written to the object after the table has accepted it, so a refused object keeps
    // its old ID.
    if (!hObjects.Add(id, object))
        return false;
    object->SetID(id);
    // A sub-object may already refer to this scene without being in the table, in which case the
    // scene is not set again.
    if (object->GetScene() != this)
        object->SetScene(this);
    // Nothing computed before the object joined is relied on. The transforms are marked out of
    // date here and computed again in FinishAddingObject.
    object->GetTransform().Invalidate();
    object->InvalidateChildTransforms();
    UpdateFastAccessCacheForObject(object);
    return true;
}

void Scene::FinishAddingObject(Object *object)
{
    // A step of zero seconds applies the animation's current pose without advancing it. It runs
    // before the update below so that the transforms and bounding volumes follow that pose.
    if (object->IsRuntime() && object->GetAnimController() != nullptr)
        object->GetAnimController()->RunOneFrame(0.0f, nullptr, true);
    // The sub-objects were finished before: only the object itself is
    // left, so that adding a hierarchy costs in proportion to its size.
    // A sub-object out of date since (one the scene held already, or one
    // its group's animation moved) has the whole hierarchy brought up to
    // date with the object.
    bool subObjectsUpToDate = true;
    // Stops at the first child found out of date, since one is enough to call for the full update.
    for (uint32_t i = 0; subObjectsUpToDate && i < object->GetChildCount(); ++i) {
        Object const *child = object->GetChildAt(i);
        subObjectsUpToDate = child->GetTransform().IsUpToDate() && child->AreBoundingVolumesUpToDate();
    }
    if (subObjectsUpToDate)
        object->UpdateAlone(true);
    else
        object->Update(true);
    // Without an active camera there is no distance to clip by, and the object is left as it is.
    if (object->UseDistanceClipping() && pActiveCamera != nullptr)
        object->UpdateDistanceClipping(DistanceToActiveCamera(object), kSceneObjectsHardClippingStep);
}

// Returns false when the object, or a sub-object further down, cannot be entered. The sub-objects
// entered before such a failure are not taken out again.
bool Scene::AddObject(Object *object, bool newID)
{
    if (object == nullptr || !AddObjectItself(object, newID))
        return false;
    // A group's sub-objects join with it, each finished after its own
    // sub-objects; the open groups are kept in a list, whatever the depth.
    Array<Object::WalkFrame> open;
    // Each frame holds an object and the position of its next sub-object. For a group G holding A
    // and B the finishing order is A, B, G.
    if (open.Add({object, 0, false, false}) == Array<Object::WalkFrame>::kInvalidIndex) {
        Log::Warning(LogCategory::kNone, "Could not add group object sub objects");
        return false;
    }
    while (!open.IsEmpty()) {
        Object::WalkFrame &frame = open.GetLast();
        ObjectGroupAttributes const *group = frame.object->GetGroupAttributes();
        if (group != nullptr && frame.next < group->GetSubObjectCount()) {
            // The position is advanced before anything is added to the list. Adding can move the
            // list's storage, so the frame reference must not be used afterwards.
            Object *subObject = group->GetSubObjectAt(frame.next++);
            // A sub-object the scene holds already (added before its group)
            // is in place.
            if (subObject->GetScene() == this && GetObjectWithID(subObject->GetID()) == subObject)
                continue;
            if (!AddObjectItself(subObject, newID) ||
                open.Add({subObject, 0, false, false}) == Array<Object::WalkFrame>::kInvalidIndex) {
                Log::Warning(LogCategory::kNone, "Could not add group object sub objects");
                return false;
            }
            continue;
        }
        // The pointer is copied out first, because the frame is gone once the list drops it.
        Object *done = frame.object;
        open.RemoveLast();
        FinishAddingObject(done);
    }
    return true;
}

Object *Scene::CreateObject(Object::Type kinds)
{
    ObjectFactory *factory = GetObjectFactory();
    Object *object = factory != nullptr ? factory->CreateObject(kinds, 0) : nullptr;
    // Once the scene holds the object, the reference from its creation is given up and the pointer
    // returned is a borrowed one.
    if (object != nullptr && AddObject(object))
        object->Release();
    return object;
}

// Duplicates the source with its content. The copy gets an ID of its own when it is added, unless
// it counts as a runtime object.
Object *Scene::CreateObject(Object *source)
{
    if (source == nullptr)
        return nullptr;
    ObjectFactory *factory = GetObjectFactory();
    Object *object = factory != nullptr ? factory->CreateObject(source->GetType(), 0) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The content is copied before the object is added, so that the sub-objects enter the scene
    // along with it and the caches see its final types and controllers.
    object->Copy(*source, true);
    if (AddObject(object))
        object->Release();
    return object;
}

// Starts from a dummy and fills it from the model's default object. A null model, or one without a
// default object, gives the plain dummy.
Object *Scene::CreateObject(ObjectModel *model)
{
    ObjectFactory *factory = GetObjectFactory();
    Object *object = factory != nullptr ? factory->CreateObject(Object::kTypeDummy, 0) : nullptr;
    if (object == nullptr)
        return nullptr;
    if (model != nullptr && model->GetDefaultObject() != nullptr)
        object->Copy(*model->GetDefaultObject(), true);
    if (AddObject(object))
        object->Release();
    return object;
}

// First half of a removal: takes the object out of the tag and ID tables but leaves it in the
// caches and attached to the scene. It adds a reference that LetGoOfObject releases, so a
// successful call must be followed by that one.
bool Scene::TakeOutObject(Object *object)
{
    // The pointer is compared as well as the ID, because an object from elsewhere may carry an ID
    // that is in use here.
    Object *const *held = hObjects.Get(object->GetID());
    if (held == nullptr || *held != object) {
        Log::WarningF(LogCategory::kNone, "Trying to remove an object which is not in the scene (ID:%x)",
                      object->GetID());
        return false;
    }
    // The object stays alive until it is let go of, whatever the tables
    // held.
    object->AddRef();
    if (String const *tag = hObjectTags.Get(object)) {
        // RemoveObjectTag erases the table entry that holds this string, so it is handed a copy
        // that outlives the entry.
        String const copy(*tag);
        RemoveObjectTag(copy);
    }
    hObjects.Remove(object->GetID());
    return true;
}

// Second half of a removal. The release balances the reference added by TakeOutObject and may
// destroy the object, so it comes last.
void Scene::LetGoOfObject(Object *object)
{
    RemoveFastAccessCacheForObject(object);
    DetachObjectFromScene(object);
    object->Release();
}

// Once the object itself has been taken out the result is true, even if some sub-objects were not
// in the scene or had to stay.
bool Scene::RemoveObject(Object *object, bool recursive)
{
    if (object == nullptr || !TakeOutObject(object))
        return false;
    ObjectGroupAttributes *group = object->GetGroupAttributes();
    if (group == nullptr || !recursive) {
        // A group removed without recursion is emptied first, so its sub-objects do not leave the
        // scene through this walk.
        if (group != nullptr)
            group->RemoveAllSubObjects(true);
        LetGoOfObject(object);
        return true;
    }
    // Sub-objects go before their group; the open groups are kept in a
    // list, whatever the depth.
    Array<Object::WalkFrame> open;
    bool listed = open.Add({object, 0, false, false}) != Array<Object::WalkFrame>::kInvalidIndex;
    while (listed && !open.IsEmpty()) {
        Object::WalkFrame &frame = open.GetLast();
        ObjectGroupAttributes const *openGroup = frame.object->GetGroupAttributes();
        if (openGroup != nullptr && frame.next < openGroup->GetSubObjectCount()) {
            Object *subObject = openGroup->GetSubObjectAt(frame.next++);
            // Listed before it is taken out, so that a sub-object the list
            // cannot hold stays in the scene whole.
            listed = open.Add({subObject, 0, false, false}) != Array<Object::WalkFrame>::kInvalidIndex;
            // A sub-object the scene does not hold was given no extra reference. It is dropped
            // from the list at once, so that LetGoOfObject does not release it.
            if (listed && !TakeOutObject(subObject))
                open.RemoveLast();
            continue;
        }
        Object *done = frame.object;
        open.RemoveLast();
        LetGoOfObject(done);
    }
    if (!listed) {
        // Out of memory for the list: what was taken out is let go of, the
        // deeper sub-objects staying in the scene.
        Log::Warning(LogCategory::kNone, "Object hierarchy partly removed from the scene: out of memory");
        // The list empty, the object itself could not be listed: it goes
        // alone.
        if (open.IsEmpty())
            LetGoOfObject(object);
        while (!open.IsEmpty()) {
            // Taken from the end, the open groups are let go of from the deepest up, as in the
            // normal walk.
            Object *done = open.GetLast().object;
            open.RemoveLast();
            LetGoOfObject(done);
        }
    }
    return true;
}

// The dynamics manager is told while the object still belongs to the scene. Clearing the scene may
// give up the last reference, so nothing touches the object after that.
void Scene::DetachObjectFromScene(Object *object)
{
    if (pDynamicsManager != nullptr)
        pDynamicsManager->ForgetObject(object);
    if (object->GetScene() != nullptr)
        object->SetScene(nullptr);
}

bool Scene::RemoveAllObjects()
{
    // Flushed while the objects still exist, before any of them is let go of.
    if (GFXParticleSystemUpdater *particles = Kernel::GetInstance()->GetParticleSystemUpdater())
        particles->Flush();
    // Each object is taken out of the table before its scene reference
    // goes, so that nothing a destructor does finds it listed.
    Array<Object *> objects;
    // The list is reserved in full up front, so filling it cannot run out of memory halfway.
    if (objects.Reserve(hObjects.GetCount())) {
        for (uint32_t i = 0; i < hObjects.GetCount(); ++i)
            objects.Add(*hObjects.GetAt(i));
        hObjects.RemoveAll(true);
        // The caches hold plain entries for these objects and are emptied before the objects can
        // go.
        ClearFastAccessCacheForObject();
        for (uint32_t i = 0; i < objects.GetCount(); ++i)
            DetachObjectFromScene(objects[i]);
    } else {
        // Without memory for the list, the objects go a few at a time from
        // the end of the table, each few taken out before any is let go of.
        ClearFastAccessCacheForObject();
        constexpr uint32_t kFew = 64;
        Object *few[kFew];
        while (!hObjects.IsEmpty()) {
            uint32_t const count = hObjects.GetCount();
            uint32_t const n = count < kFew ? count : kFew;
            // Read from the end of the table: with 100 objects the first round takes positions 99
            // to 36 and the second 35 to 0.
            for (uint32_t i = 0; i < n; ++i)
                few[i] = *hObjects.GetAt(count - 1 - i);
            // The IDs are read while all the objects of the round are still alive; detaching
            // starts in the next loop.
            for (uint32_t i = 0; i < n; ++i)
                hObjects.Remove(few[i]->GetID());
            for (uint32_t i = 0; i < n; ++i)
                DetachObjectFromScene(few[i]);
        }
        hObjects.RemoveAll(true);
    }
    RemoveAllObjectTags();
    if (pActiveCamera != nullptr) {
        Object *camera = pActiveCamera;
        // The member is cleared before the release, so that nothing run by the camera's
        // destruction finds it as the active camera.
        pActiveCamera = nullptr;
        camera->Release();
    }
    // No ID is in use any more, so numbering starts over. 0 stays reserved as invalid.
    iNextObjectID = 1;
    return true;
}

// Collects first and removes afterwards, because removal changes the table being walked. Objects
// with a parent are passed over here; they go with their parent if it is temporary.
bool Scene::RemoveAllTemporaryObjects()
{
    aScratchObjects.RemoveAll(false);
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        if (object->IsTemporary() && !object->HasParent())
            aScratchObjects.Add(object);
    }
    bool removed = true;
    for (uint32_t i = 0; i < aScratchObjects.GetCount(); ++i)
        removed = RemoveObject(aScratchObjects[i], true) && removed;
    aScratchObjects.RemoveAll(false);
    return removed;
}

Object *Scene::GetObjectWithID(uint32_t id) const
{
    Object *const *object = hObjects.Get(id);
    return object != nullptr ? *object : nullptr;
}

bool Scene::ComputeNextValidObjectID()
{
    // Runtime IDs are left out: counting them would make every object
    // created later a runtime one, which is never saved.
    iNextObjectID = 1;
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        uint32_t const id = *hObjects.GetKeyAt(i);
        // With IDs 3 and 7 in the table the next one is 8; an empty table, or one with nothing but
        // runtime IDs, gives 1.
        if ((id & Object::kRuntimeIDFlag) == 0 && id >= iNextObjectID)
            iNextObjectID = id + 1;
    }
    return true;
}

// Compares each object's ID with the key it is stored under and takes the key as right. A mismatch
// that was corrected does not count against the result.
bool Scene::CheckIntegrity(bool correct)
{
    bool intact = true;
    for (uint32_t i = 0; i < hObjects.GetCount(); ++i) {
        Object *object = *hObjects.GetAt(i);
        uint32_t const key = *hObjects.GetKeyAt(i);
        if (object->GetID() == key)
            continue;
        if (correct) {
            object->SetID(key);
            Log::Warning(LogCategory::kLoadSave, "Found bad object SceneID, problem corrected");
        } else {
            Log::Warning(LogCategory::kLoadSave, "Found bad object SceneID, problem not corrected");
            intact = false;
        }
    }
    return intact;
}

// ---------------------------------------------------------------------------
// Tags

bool Scene::AddObjectTag(String const &tag, uint32_t id)
{
    // A tag names one object. Giving an object the tag it already has succeeds without change,
    // while a tag held by another object is refused.
    if (Object *const *tagged = hTaggedObjects.Get(tag)) {
        if ((*tagged)->GetID() == id)
            return true;
        Log::WarningF(LogCategory::kDebug, "Tag '%s' already in use", tag.GetBuffer());
        return false;
    }
    Object *object = GetObjectWithID(id);
    if (object == nullptr)
        return false;
    // An object has at most one tag, so a new one replaces the old. The tagging holds one
    // reference to the object, which passes from the old tag to the new one.
    bool const hadTag = hObjectTags.Contains(object);
    if (hadTag) {
        // Copied because the string lives in hObjectTags, whose entry is removed two lines below.
        String const old(*hObjectTags.Get(object));
        hTaggedObjects.Remove(old);
        hObjectTags.Remove(object);
    }
    if (!hTaggedObjects.Add(tag, object)) {
        // The old tag is already gone and the new one was not stored, so the reference that went
        // with the old tag is released.
        if (hadTag)
            object->Release();
        return false;
    }
    if (!hObjectTags.Add(object, tag)) {
        // Both tables must agree, so the half already entered is taken back.
        hTaggedObjects.Remove(tag);
        if (hadTag)
            object->Release();
        return false;
    }
    // A first tag takes the reference here; a replaced one has it already.
    if (!hadTag)
        object->AddRef();
    return true;
}

bool Scene::RemoveObjectTag(String const &tag)
{
    Object *const *tagged = hTaggedObjects.Get(tag);
    if (tagged == nullptr)
        return false;
    // The pointer is copied before its entry is removed. The release comes after both tables have
    // forgotten the object, since it may destroy it.
    Object *object = *tagged;
    hTaggedObjects.Remove(tag);
    hObjectTags.Remove(object);
    object->Release();
    return true;
}

void Scene::RemoveAllObjectTags()
{
    // Both tables are emptied before the references go.
    Array<Object *> tagged;
    tagged.Reserve(hTaggedObjects.GetCount());
    for (uint32_t i = 0; i < hTaggedObjects.GetCount(); ++i)
        tagged.AddDoubling(*hTaggedObjects.GetAt(i));
    // A release can destroy an object and run code that looks at the tags; by then both tables are
    // empty.
    hTaggedObjects.RemoveAll(true);
    hObjectTags.RemoveAll(true);
    for (uint32_t i = 0; i < tagged.GetCount(); ++i)
        tagged[i]->Release();
}

Object *Scene::GetTaggedObject(String const &tag) const
{
    Object *const *object = hTaggedObjects.Get(tag);
    return object != nullptr ? *object : nullptr;
}

// ---------------------------------------------------------------------------
// Activation zones

bool Scene::CreateActivationZone(String const &name, Vector3 const &min, Vector3 const &max)
{
    // A new zone is enabled from the start. The corners are stored as given, without being put in
    // order.
    ActivationZone zone;
    zone.iFlags = ActivationZone::kFlagEnabled;
    zone.vMin = min;
    zone.vMax = max;
    return hActivationZones.Add(name, zone);
}

// The setters for the corners and the enabled state ignore a name that no zone has.
void Scene::SetActivationZoneMin(String const &name, Vector3 const &min)
{
    if (ActivationZone *zone = hActivationZones.Get(name))
        zone->vMin = min;
}

void Scene::SetActivationZoneMax(String const &name, Vector3 const &max)
{
    if (ActivationZone *zone = hActivationZones.Get(name))
        zone->vMax = max;
}

void Scene::SetActivationZoneEnabled(String const &name, bool enabled)
{
    // Only the enabled bit changes; other bits in the flags are kept.
    if (ActivationZone *zone = hActivationZones.Get(name))
        zone->iFlags = enabled ? (zone->iFlags | ActivationZone::kFlagEnabled)
                               : (zone->iFlags & ~ActivationZone::kFlagEnabled);
}

bool Scene::GetActivationZoneEnabled(String const &name) const
{
    ActivationZone const *zone = hActivationZones.Get(name);
    // An unknown zone counts as disabled.
    return zone != nullptr && (zone->iFlags & ActivationZone::kFlagEnabled) != 0;
}

// Tests the object's bounding box against the enabled zones and stops at the first hit. An object
// partly in a zone therefore counts as inside.
bool Scene::IsObjectInsideActivationZone(Object const *object) const
{
    for (uint32_t i = 0; i < hActivationZones.GetCount(); ++i) {
        ActivationZone const *zone = hActivationZones.GetAt(i);
        if ((zone->iFlags & ActivationZone::kFlagEnabled) != 0 &&
            Box(zone->vMin, zone->vMax).Intersect(object->GetBoundingBox()))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fast-access caches

void Scene::UpdateFastAccessCacheForObject(Object *object)
{
    if (object == nullptr)
        return;
    // Visits all caches, removing as well as adding, so the call also serves an object whose types
    // or controllers have changed.
    for (uint32_t cache = 0; cache < kCacheCount; ++cache) {
        if (SceneObjectsHasCacheBit(object, cache))
            aFastAccessCaches[cache].Add(object, object);
        else
            aFastAccessCaches[cache].Remove(object);
    }
}

void Scene::RemoveFastAccessCacheForObject(Object *object)
{
    for (ObjectCache &cache : aFastAccessCaches)
        cache.Remove(object);
}

void Scene::ClearFastAccessCacheForObject()
{
    for (ObjectCache &cache : aFastAccessCaches)
        cache.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Copying

bool Scene::Copy(Scene const &source)
{
    if (&source == this)
        return true;
    StopPreloading(true);
    Clear();
    if (source.pTerrain != nullptr && CreateTerrain())
        pTerrain->Copy(source.pTerrain);
    pNavigationManager->Copy(*source.pNavigationManager);
    pSoundManager->Copy(source.pSoundManager);
    pSectorManager->Copy(*source.pSectorManager);

    ObjectFactory *factory = GetObjectFactory();
    for (uint32_t i = 0; factory != nullptr && i < source.hObjects.GetCount(); ++i) {
        Object const *original = *source.hObjects.GetAt(i);
        // Sub-objects come along with the copy of their topmost parent, so handling them here
        // would enter them twice.
        if (original->HasParent())
            continue;
        Object *copy = factory->CreateObject(original->GetType(), original->GetID());
        if (copy == nullptr)
            continue;
        copy->Copy(*original, true);
        // The hierarchy is added with its own IDs, so they must be in place on every matched
        // sub-object before AddObject reads them.
        CopyRecursivelyObjectHierarchyIDs(original, copy);
        if (AddObject(copy, false)) {
            if (source.pActiveCamera != nullptr) {
                // The camera is looked up by ID in this scene. The test makes it active when the
                // hierarchy that contains it has just been added, not again for later ones.
                Object *camera = GetObjectWithID(source.pActiveCamera->GetID());
                if (camera != nullptr && (camera == copy || copy->IsAncestorOf(camera)))
                    SetActiveCamera(camera);
            }
            // Both calls work through the copy's scene, which is set when the objects are added.
            CopyRecursivelyObjectHierarchyTags(original, copy);
            CopyRecursivelyObjectHierarchyLightmaps(original, copy);
        }
        copy->Update(true);
        copy->Release();
    }
    // The objects were added with given IDs, so the counter is moved past the highest of them
    // before new ones are handed out.
    ComputeNextValidObjectID();
    CopySettings(source);
    CopyOceanSettings(source);
    return true;
}

namespace {

// Calls visit on the source and copy, then on each pair of sub-objects at
// equal positions while both are groups.
template <class Visit> void SceneObjectsVisitHierarchyPairs(Object const *source, Object *copy, Visit visit)
{
    if (source == nullptr || copy == nullptr)
        return;
    // The pair is visited before its sub-objects, and also when one or both are not groups.
    visit(source, copy);
    ObjectGroupAttributes const *sourceGroup = source->GetGroupAttributes();
    ObjectGroupAttributes const *copyGroup = copy->GetGroupAttributes();
    if (sourceGroup == nullptr || copyGroup == nullptr)
        return;
    // With 3 sub-objects on one side and 2 on the other, the pairs at positions 0 and 1 are
    // visited and the third is left out.
    uint32_t const count = sourceGroup->GetSubObjectCount() < copyGroup->GetSubObjectCount()
                               ? sourceGroup->GetSubObjectCount()
                               : copyGroup->GetSubObjectCount();
    for (uint32_t i = 0; i < count; ++i)
        SceneObjectsVisitHierarchyPairs(sourceGroup->GetSubObjectAt(i), copyGroup->GetSubObjectAt(i), visit);
}

// A new buffer of the same format and size holding the same bytes; null
// when there is nothing to copy or it cannot be made.
GFXVertexBuffer *SceneObjectsDuplicateBuffer(GFXVertexBuffer *source)
{
    if (source == nullptr || source->GetVertexCount() == 0)
        return nullptr;
    GFXVertexBuffer *copy = nullptr;
    // A buffer may have been handed back even when creation fails, and it is released then.
    if (!GFXVertexBuffer::Create(source->GetVertexFormat(), source->GetUsage(), 0, source->GetVertexCount(),
                                 &copy)) {
        if (copy != nullptr)
            copy->Release();
        return nullptr;
    }
    // Remembers whether the read lock was taken here. A source that was already locked for reading
    // is used as it is and stays locked.
    bool const readLocked = !source->IsLockedForReading() &&
                            source->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    bool const copied = source->IsLockedForReading() &&
                        copy->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    if (copied) {
        std::memcpy(copy->GetLockedData(0), source->GetLockedData(0), copy->GetBufferSize());
        copy->Unlock();
    }
    if (readLocked)
        source->Unlock();
    // A buffer that could not be filled is given up, so the caller gets either a full copy, whose
    // reference it owns, or null.
    if (!copied)
        copy->Release();
    return copied ? copy : nullptr;
}

} // namespace

// Works by position in the hierarchy, so it relies on the copy having its sub-objects in the same
// order as the source.
void Scene::CopyRecursivelyObjectHierarchyIDs(Object const *source, Object *copy)
{
    SceneObjectsVisitHierarchyPairs(source, copy,
                                    [](Object const *from, Object *to) { to->SetID(from->GetID()); });
}

void Scene::CopyRecursivelyObjectHierarchyTags(Object const *source, Object *copy)
{
    SceneObjectsVisitHierarchyPairs(source, copy, [](Object const *from, Object *to) {
        Scene const *sourceScene = from->GetScene();
        String const *tag = sourceScene != nullptr ? sourceScene->GetObjectTag(from) : nullptr;
        // The tag is entered by ID, so the target has to be in its scene's table already. A tag in
        // use there is refused by AddObjectTag.
        if (tag != nullptr && to->GetScene() != nullptr)
            to->GetScene()->AddObjectTag(*tag, to->GetID());
    });
}

void Scene::CopyRecursivelyObjectHierarchyLightmaps(Object const *source, Object *copy)
{
    SceneObjectsVisitHierarchyPairs(source, copy, [](Object const *from, Object *to) {
        Scene const *sourceScene = from->GetScene();
        Scene *copyScene = to->GetScene();
        SceneGeometryAccess &access = SceneGeometryAccess::Get();
        // Both objects need a scene, shape attributes and a mesh; a pair that lacks any of these
        // is passed over and the walk goes on below it.
        if (sourceScene == nullptr || copyScene == nullptr || from->GetShapeAttributes() == nullptr ||
            to->GetShapeAttributes() == nullptr || !access.HasMesh(from) || !access.HasMesh(to))
            return;
        SceneLightmapManager::Lightmap const *lightmap =
            sourceScene->GetLightmapManager()->GetLightmap(from->GetID());
        // The vertex buffers are copied only after the lightmap itself has been stored under the
        // target's ID.
        if (lightmap == nullptr || !copyScene->GetLightmapManager()->AddLightmap(
                                       to->GetID(), SceneLightmapManager::LightmapFormat(lightmap->iFormat),
                                       lightmap->iWidth, lightmap->iHeight, lightmap->pPixels))
            return;
        uint32_t const fromCount = access.GetSubsetCount(from);
        uint32_t const toCount = access.GetSubsetCount(to);
        for (uint32_t i = 0; i < fromCount && i < toCount; ++i)
            if (GFXVertexBuffer *duplicate = SceneObjectsDuplicateBuffer(access.GetLightMapVB(from, i))) {
                access.SetLightMapVB(to, i, duplicate);
                // Gives up the reference from the duplication once the target's subset has been
                // given the buffer.
                duplicate->Release();
            }
    });
}

// Builds a model from the scene's top-level objects, leaving out temporary and edition-specific
// ones. Several objects are gathered under a group model, a single one becomes the model's default
// object itself, and none gives null.
ObjectModel *Scene::CreateObjectModel() const
{
    Array<Object *> saved;
    for (uint32_t i = 0; i < GetObjectCount(); ++i) {
        Object *object = GetObjectAt(i);
        if (object != nullptr && !object->IsTemporary() && !object->IsEditionSpecific() &&
            object->GetParent() == nullptr)
            saved.Add(object);
    }
    ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory();
    if (saved.GetCount() == 0) {
        Log::Warning(LogCategory::kDebug, "Cannot create an empty object model");
        return nullptr;
    }
    if (saved.GetCount() > 1) {
        ObjectModel *model = models != nullptr ? models->CreateObjectModel(Object::kTypeGroup) : nullptr;
        Object *group = model != nullptr ? model->GetDefaultObject() : nullptr;
        // The default object must really be a group before sub-objects are added to it.
        if (group == nullptr || group->GetGroupAttributes() == nullptr) {
            if (model != nullptr)
                model->Release();
            Log::Warning(LogCategory::kDebug, "Cannot create object model : unknown reason");
            return nullptr;
        }
        for (uint32_t i = 0; i < saved.GetCount(); ++i)
            group->GetGroupAttributes()->AddSubObject(saved[i], true, ObjectGroupAttributes::kAppend);
        return model;
    }
    Object *object = saved[0];
    // Applies to the single-object case, where the new model is set on the object and would
    // displace the one it has.
    if (object->GetModel() != nullptr) {
        Log::Warning(LogCategory::kDebug,
                     "Cannot create an object model for an object that already have one");
        return nullptr;
    }
    ObjectModel *model = models != nullptr ? models->CreateObjectModel(object->GetType()) : nullptr;
    if (model == nullptr)
        return nullptr;
    object->SetModel(model);
    if (!model->UpdateDefaultObject(object)) {
        model->Release();
        return nullptr;
    }
    return model;
}

// Hands the request to the scene factory with this scene's data profile name; without a factory
// the result is false.
bool Scene::SetPersistant(String const &name)
{
    SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory();
    return factory != nullptr && factory->SetScenePersistant(this, name, GetDataProfileName());
}

} // namespace Tovarin::EngineCore
