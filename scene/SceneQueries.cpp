/*
 * Answers questions about a scene's contents: which objects of given kinds it holds, which of them
 * meet a sphere, ray or frustum, which resources and models they refer to, and which sensor a ray
 * hits first. One helper walks the objects, and the counting, collecting and reference searches
 * are built on it by handing it a small test or visitor. Searches that fill a list append to it
 * and report whether they added something. The reference searches by name run the full search
 * first and then filter the caller's list in place.
 */
#include "scene/Scene.h"

#include "foundation/Frustum.h"
#include "foundation/Quaternion.h"
#include "foundation/Ray3.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/SceneObjectIterator.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/SceneSoundManager.h"
#include "scene/terrain/Terrain.h"

#include <cfloat>

namespace Tovarin::EngineCore {

namespace {

// Walks the scene's objects of the kinds.
template <class Visit> void SceneQueriesForEach(Scene const *scene, uint32_t kinds, Visit visit)
{
    SceneObjectIterator iterator(scene);
    for (Object *object = iterator.GetFirstObject(Object::Type(kinds)); object != nullptr;
         object = iterator.GetNextObject())
        visit(object);
}

template <class Test> uint32_t SceneQueriesCount(Scene const *scene, uint32_t kinds, Test test)
{
    uint32_t count = 0;
    SceneQueriesForEach(scene, kinds, [&count, &test](Object const *object) {
        if (test(object))
            ++count;
    });
    return count;
}

// Appends to `out` without clearing it or looking for duplicates. The result speaks of this call
// alone, so it can be false while `out` holds earlier entries.
template <class Test>
bool SceneQueriesCollect(Scene const *scene, uint32_t kinds, Array<Object *> &out, Test test)
{
    bool found = false;
    SceneQueriesForEach(scene, kinds, [&out, &found, &test](Object *object) {
        if (test(object)) {
            out.Add(object);
            found = true;
        }
    });
    return found;
}

// Appends a reference to the resource when its type is wanted and, with
// onlyModified, it changed since loading; once only.
bool SceneQueriesAddResource(Resource const *resource, Resource::Type kind, Resource::Type type,
                             ResourceRefList &out, bool onlyModified)
{
    // Null is refused here so that callers can pass members that may be unset.
    if (resource == nullptr || (type != kind && type != Resource::kTypeAny) ||
        (onlyModified && !resource->HasBeenModified()))
        return false;
    // The reference is built from kind and name, not from the pointer, so two resources sharing
    // both end up as one entry.
    ResourceRef const reference(static_cast<unsigned char>(kind), resource->GetName());
    return out.AddIfNotPresent(reference);
}

// Whether the name passes a filter text (already lower-cased unless the
// comparison is case-sensitive): by prefix, or anywhere.
bool SceneQueriesNameMatches(String name, String const &text, bool caseSensitive, bool prefix)
{
    // `name` is a copy taken by value, so lower-casing it leaves the owner's name alone.
    if (!caseSensitive)
        name.ToLower();
    return prefix ? name.BeginsBy(text) : name.Contains(text);
}

// After a search that found `found`: takes out of the list the entries
// whose non-empty name does not match the text. False, changing nothing,
// when the search found nothing or the text is empty.
template <class T, class NameOf>
bool SceneQueriesKeepMatching(bool found, Array<T> &list, String text, bool caseSensitive, bool prefix,
                              NameOf nameOf)
{
    // The search has already run by now, so an empty text gives false while the list keeps all
    // that was found.
    if (!found || text.IsEmpty())
        return false;
    if (!caseSensitive)
        text.ToLower();
    // One pass: each kept entry moves once, to the end of those kept before it.
    uint32_t kept = 0;
    // With four entries of which the second fails, entry 0 stays, entry 2 swaps into place 1 and
    // entry 3 into place 2. The failing entry has then drifted to place 3, where the cut below
    // removes it.
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        String const &name = nameOf(list[i]);
        if (!name.IsEmpty() && !SceneQueriesNameMatches(name, text, caseSensitive, prefix))
            continue;
        if (kept != i)
            list.Swap(kept, i);
        ++kept;
    }
    if (kept < list.GetCount())
        list.RemoveAt(kept, list.GetCount() - kept);
    // True even when the filter has emptied the list, so the list's count has to be looked at too.
    return true;
}

// The ray's squared distance to the sensor, when it hits an active
// collision sphere or box; boxes are met in their owner's turned frame.
bool SceneQueriesHitSensor(Object const *object, ObjectSensorAttributes const &sensors, uint32_t i,
                           Ray3 const &ray, float &d2)
{
    if (!sensors.IsSensorActiveAt(i) || sensors.GetSensorTypeAt(i) != kObjectSensorTypeCollision)
        return false;
    switch (sensors.GetSensorShapeTypeAt(i)) {
    case kObjectSensorShapeTypeSphere:
        return ray.Intersect(sensors.GetSensorSphereAt(i), d2);
    case kObjectSensorShapeTypeBox: {
        // The ray is moved to the box, not the box to the ray: both ends lose the owner's position
        // and are then turned. A shift and a rotation keep lengths, so `d2` stays comparable with
        // distances to spheres. The owner's scale comes in through the scaled box instead.
        Transform const &transform = object->GetTransform();
        Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
        Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
        Ray3 const local(rotation.TransformVector(ray.GetOrigin() - position),
                         rotation.TransformVector(ray.GetEndPoint() - position));
        return local.Intersect(sensors.GetSensorLocalBoxScaledAt(i), d2);
    }
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Counting and listing

bool Scene::ContainsObjectsOfType(uint32_t kinds) const
{
    // Stops at the first object found, which spares the full walk that a count would need.
    SceneObjectIterator iterator(this);
    return iterator.GetFirstObject(Object::Type(kinds)) != nullptr;
}

uint32_t Scene::SearchObjectCount(uint32_t kinds) const
{
    return SceneQueriesCount(this, kinds, [](Object const *) { return true; });
}

uint32_t Scene::SearchTemporaryObjectCount(uint32_t kinds) const
{
    return SceneQueriesCount(this, kinds, [](Object const *object) { return object->IsTemporary(); });
}

uint32_t Scene::SearchInGroupObjectCount(uint32_t kinds) const
{
    return SceneQueriesCount(this, kinds, [](Object const *object) { return object->HasParent(); });
}

// An object with a parent is left out even when it is not temporary, so no object is in both this
// count and the in-group count.
uint32_t Scene::SearchSaveableObjectCount(uint32_t kinds) const
{
    return SceneQueriesCount(
        this, kinds, [](Object const *object) { return !object->IsTemporary() && !object->HasParent(); });
}

bool Scene::SearchAllObjects(uint32_t kinds, Array<Object *> &out) const
{
    return SceneQueriesCollect(this, kinds, out, [](Object const *) { return true; });
}

bool Scene::SearchAllObjectsInFrustum(uint32_t kinds, Frustum const &frustum, Array<Object *> &out) const
{
    // The sphere test spares the box test for objects it already rejects; an object must pass
    // both.
    return SceneQueriesCollect(this, kinds, out, [&frustum](Object const *object) {
        return frustum.IntersectFast(object->GetBoundingSphere()) &&
               frustum.IntersectFast(object->GetBoundingBox());
    });
}

// The object's bounding sphere stands in for its shape. The object itself is not skipped: if it is
// in this scene, of a wanted kind and has a radius above zero, it appears in the result.
bool Scene::SearchCollidingObjects(uint32_t kinds, Object const &object, Array<Object *> &out) const
{
    return SearchCollidingObjects(kinds, object.GetBoundingSphere(), out);
}

bool Scene::SearchCollidingObjects(uint32_t kinds, Sphere const &sphere, Array<Object *> &out) const
{
    return SceneQueriesCollect(this, kinds, out, [&sphere](Object const *object) {
        Sphere const &other = object->GetBoundingSphere();
        float const reach = sphere.GetRadius() + other.GetRadius();
        // Comparing squares saves a square root. Radii 2 and 3 give a reach of 5, so centres at a
        // squared distance of 24 collide, while at 25 the spheres just touch and do not count.
        return reach * reach > sphere.GetCenter().SqrDistTo(other.GetCenter());
    });
}

// Tests bounding spheres alone and lists hits in the order of the walk, not by distance along the
// ray.
bool Scene::SearchCollidingObjects(uint32_t kinds, Ray3 const &ray, Array<Object *> &out) const
{
    return SceneQueriesCollect(this, kinds, out, [&ray](Object const *object) {
        return ray.Intersect(object->GetBoundingSphere());
    });
}

// ---------------------------------------------------------------------------
// Names

Object *Scene::SearchObjectWithName(uint32_t, String const &, bool) const { return nullptr; }

bool Scene::SearchObjectsWitchNameContains(uint32_t, String const &, Array<Object *> &, bool) const
{
    return false;
}

// Gives the base name by cutting at the last " (", so "Door (2)" becomes "Door" and "Lamp (old)
// (3)" becomes "Lamp (old)". What follows the bracket is not examined, and the scene is not
// searched for the name.
String Scene::GenerateValidObjectName(String const &name)
{
    if (name.IsEmpty())
        return String("New Object");
    // Fewer than three characters cannot hold the two-character marker and a base name before it.
    if (name.GetLength() < 3)
        return name;
    int const suffix = name.FindLast(" (");
    return suffix < 0 ? name : name.Left(uint32_t(suffix));
}

// ---------------------------------------------------------------------------
// What the scene refers to

bool Scene::SearchReferencedResources(uint32_t kinds, Resource::Type type, ResourceRefList &out,
                                      bool onlyModified, bool skip, bool skipTerrain) const
{
    // In the steps below the search stands to the left of `||`, so it runs even when something was
    // added before. With the operands swapped, the first success would stop the later searches.
    bool added = false;
    // `kinds` narrows the objects alone; the scene's own sounds, background, sky box, cloud map,
    // terrain and ocean are searched whatever it says.
    SceneQueriesForEach(this, kinds, [&](Object const *object) {
        added = object->SearchReferencedResources(type, out, onlyModified, skip) || added;
    });
    added = pSoundManager->SearchReferencedResources(type, out, onlyModified) || added;
    added = SceneQueriesAddResource(pBackgroundPixelMap, Resource::kTypePixelMap, type, out, onlyModified) ||
            added;
    // Unset textures may stand in this table, because SceneQueriesAddResource passes over null.
    GFXTexture const *const textures[] = {pBackgroundTexture,          GetSkyBoxTextureNegativeX(),
                                          GetSkyBoxTexturePositiveX(), GetSkyBoxTextureNegativeY(),
                                          GetSkyBoxTexturePositiveY(), GetSkyBoxTextureNegativeZ(),
                                          GetSkyBoxTexturePositiveZ(), pCloudsShadowMap};
    for (GFXTexture const *texture : textures)
        added = SceneQueriesAddResource(texture, Resource::kTypeTexture, type, out, onlyModified) || added;
    if (!skipTerrain && pTerrain != nullptr)
        added = pTerrain->SearchReferencedResources(type, out, onlyModified, skip) || added;
    if (HasOcean())
        added =
            SceneQueriesAddResource(pOceanFoamMap, Resource::kTypeTexture, type, out, onlyModified) || added;
    return added;
}

// `skipObjects` leaves out the objects but not the terrain, whose models are still gathered.
// `kinds` selects the objects to walk and is also handed on to the nested searches.
bool Scene::SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out, bool skipObjects) const
{
    bool added = false;
    if (!skipObjects)
        SceneQueriesForEach(this, kinds, [&](Object const *object) {
            added = object->SearchReferencedObjectModels(kinds, out) || added;
        });
    if (pTerrain != nullptr)
        added = pTerrain->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

namespace {

// These two accessors let one filter serve both models and references.
String const &SceneQueriesModelName(ObjectModel *const &model) { return model->GetName(); }
String const &SceneQueriesReferenceName(ResourceRef const &reference) { return reference.GetName(); }

// The scene's search into a plain list: what the list holds already is not
// added again.
bool SceneQueriesSearchInto(Scene const *scene, uint32_t kinds, Resource::Type type, Array<ResourceRef> &out)
{
    // The caller's entries pass through a ResourceRefList because that list can refuse an entry it
    // already holds.
    ResourceRefList list;
    list.TakeFrom(out);
    bool const found = scene->SearchReferencedResources(kinds, type, list, false, false, false);
    // Runs whether or not something was found, since `out` has to get its earlier entries back
    // either way.
    list.GiveTo(out);
    return found;
}

bool SceneQueriesSearchModelsInto(Scene const *scene, uint32_t kinds, Array<ObjectModel *> &out)
{
    ObjectModelList list;
    list.TakeFrom(out);
    bool const found = scene->SearchReferencedObjectModels(kinds, list, false);
    list.GiveTo(out);
    return found;
}

} // namespace

// The search is an argument, so it has filled `out` before the filter's body starts. The filter
// sees the whole array: once the search has added something, entries the caller had there
// beforehand are dropped too if their names fail the text.
bool Scene::SearchReferencedObjectModelsWitchNameBeginsWith(uint32_t kinds, String const &text,
                                                            Array<ObjectModel *> &out,
                                                            bool caseSensitive) const
{
    return SceneQueriesKeepMatching(SceneQueriesSearchModelsInto(this, kinds, out), out, text, caseSensitive,
                                    true, SceneQueriesModelName);
}

// Differs from the prefix search in the flag before the accessor: false accepts the text anywhere
// in the name.
bool Scene::SearchReferencedObjectModelsWitchNameContains(uint32_t kinds, String const &text,
                                                          Array<ObjectModel *> &out, bool caseSensitive) const
{
    return SceneQueriesKeepMatching(SceneQueriesSearchModelsInto(this, kinds, out), out, text, caseSensitive,
                                    false, SceneQueriesModelName);
}

// Unmodified resources and those of the terrain take part as well, since the search below is run
// with its three restricting flags off.
bool Scene::SearchReferencedResourcesWitchNameBeginsWith(uint32_t kinds, Resource::Type type,
                                                         String const &text, Array<ResourceRef> &out,
                                                         bool caseSensitive) const
{
    return SceneQueriesKeepMatching(SceneQueriesSearchInto(this, kinds, type, out), out, text, caseSensitive,
                                    true, SceneQueriesReferenceName);
}

bool Scene::SearchReferencedResourcesWitchNameContains(uint32_t kinds, Resource::Type type,
                                                       String const &text, Array<ResourceRef> &out,
                                                       bool caseSensitive) const
{
    return SceneQueriesKeepMatching(SceneQueriesSearchInto(this, kinds, type, out), out, text, caseSensitive,
                                    false, SceneQueriesReferenceName);
}

// ---------------------------------------------------------------------------
// Volumes and rays

Sphere Scene::ComputeBoundingSphere(uint32_t kinds, bool excludeActiveCamera)
{
    // Has to come first, as both passes below read bounding spheres without refreshing them.
    UpdateAllObjects();
    // When null, it matches no object, since the walk never hands out null.
    Object const *skipped = excludeActiveCamera ? pActiveCamera : nullptr;
    Vector3 sum(0.0f, 0.0f, 0.0f);
    uint32_t count = 0;
    SceneQueriesForEach(this, kinds, [&](Object const *object) {
        if (object == skipped)
            return;
        sum += object->GetBoundingSphere().GetCenter();
        ++count;
    });
    // Starts as a point at the mean of the centres and grows in a second pass, because the mean is
    // known only after the first. Spheres centred at x = 0 and x = 10 start it at x = 5. The
    // result need not be the smallest sphere possible. Without objects it is a point at the
    // origin, and the division by zero is avoided.
    Sphere sphere(count > 0 ? sum / float(count) : sum, 0.0f);
    SceneQueriesForEach(this, kinds, [&](Object const *object) {
        if (object != skipped)
            sphere.Extend(object->GetBoundingSphere());
    });
    return sphere;
}

namespace {

// The nearest hit over the active sensor objects; `accept` chooses the
// sensor IDs that count.
template <class Accept>
bool SceneQueriesFirstHitSensor(Scene const *scene, Ray3 const &ray, Object *&object, float &distance,
                                uint8_t *sensorID, Accept accept)
{
    // The outputs are set before the walk, so a miss leaves null, FLT_MAX and ID 0 rather than the
    // caller's old values.
    object = nullptr;
    distance = FLT_MAX;
    if (sensorID != nullptr)
        *sensorID = 0;
    SceneQueriesForEach(scene, Object::kTypeSensor, [&](Object *candidate) {
        if (!candidate->IsActive())
            return;
        // Stale volumes would make the sphere test below reject or accept the wrong objects.
        if (!candidate->AreBoundingVolumesUpToDate())
            candidate->UpdateBoundingVolumes();
        float d2 = FLT_MAX;
        // A bounding sphere met no nearer than the best hit so far rules out the whole object.
        // This counts on an object's sensors lying inside its bounding sphere.
        if (!ray.Intersect(candidate->GetBoundingSphere(), d2) || d2 >= distance)
            return;
        ObjectSensorAttributes const *sensors = candidate->GetSensorAttributes();
        for (uint32_t i = 0; sensors != nullptr && i < sensors->GetSensorCount(); ++i) {
            // The order matters: the cheap ID test spares the geometry, and `d2` is compared only
            // after a hit has filled it. Of two hits equally far away, the earlier one stays.
            if (!accept(sensors->GetSensorIDAt(i)) ||
                !SceneQueriesHitSensor(candidate, *sensors, i, ray, d2) || d2 >= distance)
                continue;
            object = candidate;
            // This is a squared distance, both during the search and when it returns: a sensor hit
            // 5 units away gives 25.
            distance = d2;
            if (sensorID != nullptr)
                *sensorID = sensors->GetSensorIDAt(i);
        }
    });
    return object != nullptr;
}

} // namespace

// Accepts sensors of any ID. A miss also sets `sensorID` to 0, so the result, not the ID, tells
// whether something was hit.
bool Scene::GetFirstHitSensorObject(Ray3 const &ray, Object *&object, float &distance,
                                    uint8_t &sensorID) const
{
    return SceneQueriesFirstHitSensor(this, ray, object, distance, &sensorID, [](uint8_t) { return true; });
}

// No ID is handed back, since a hit can carry only the one asked for.
bool Scene::GetFirstHitSensorObjectWithID(Ray3 const &ray, Object *&object, float &distance, uint8_t id) const
{
    return SceneQueriesFirstHitSensor(this, ray, object, distance, nullptr,
                                      [id](uint8_t sensor) { return sensor == id; });
}

// Both ends of the range count: 3 to 5 accepts 3, 4 and 5. With `minID` above `maxID` nothing is
// accepted.
bool Scene::GetFirstHitSensorObjectWithIDInRange(Ray3 const &ray, Object *&object, float &distance,
                                                 uint8_t &sensorID, uint8_t minID, uint8_t maxID) const
{
    return SceneQueriesFirstHitSensor(this, ray, object, distance, &sensorID, [minID, maxID](uint8_t sensor) {
        return minID <= sensor && sensor <= maxID;
    });
}

} // namespace Tovarin::EngineCore
