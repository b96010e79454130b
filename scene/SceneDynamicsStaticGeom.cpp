// Static (body-less) collision geometry of a scene and the ray casts against it.
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/Ray3.h"
#include "object/Object.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace Tovarin::EngineCore {

namespace {

// Triangles with an area below this are dropped while a subset's arrays are built, unless the mesh
// source says they were already checked.
constexpr float kSceneStaticGeomNullArea = 1e-6f;
// A nearest-hit cast needs a ray longer than this; a ray of exactly this length is turned away
// too.
constexpr float kSceneStaticGeomMinRayLength = 1e-6f;
// The library makes a turn unit, and stops the process on one it cannot scale.
constexpr double kSceneStaticGeomMinTurnNorm2 = 1e-6;

// The rotation has to go through ToODEQuaternion because the library puts w first and turns the
// opposite way. The engine identity (0, 0, 0, 1) becomes (-1, 0, 0, 0), which is still no turn.
// Callers check position and rotation beforehand, since nothing is checked here.
void SceneStaticGeomPlace(dGeomID geom, Vector3 const &position, Quaternion const &rotation)
{
    dGeomSetPosition(geom, position.x, position.y, position.z);
    double q[4];
    SceneDynamicsManager::ToODEQuaternion(rotation, q);
    dGeomSetQuaternion(geom, q);
}

// Inclusive overlap of two library boxes (minx, maxx, miny, maxy, minz, maxz).
bool SceneStaticGeomBoxesOverlap(double const a[6], double const b[6])
{
    // Touching counts as overlap, which matters for rays along an axis, whose box has no
    // thickness. A ray at y = 0 has the y range 0 to 0 and must still meet a mesh box that spans 0
    // to 5.
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] && b[4] <= a[5];
}

// An object that is null or has no collider attributes counts as disabled, so ray casts pass over
// its geometry.
bool SceneStaticGeomColliderEnabled(Object const *object)
{
    ObjectColliderAttributes const *collider = object != nullptr ? object->GetColliderAttributes() : nullptr;
    return collider != nullptr && collider->IsEnabled();
}

} // namespace

// ---------------------------------------------------------------------------
// Records

SceneDynamicsManager::ODEStaticGeom const *SceneDynamicsManager::GetObjectStaticGeom(uint32_t id) const
{
    // The table hands back a pointer to its slot, which holds the record pointer, hence the second
    // dereference. An unknown ID gives null. The record stays owned by the manager and is gone
    // once its geometry is removed or rebuilt.
    ODEStaticGeom *const *record = hObjectStaticGeoms.Get(id);
    return record != nullptr ? *record : nullptr;
}

// Terrain records are keyed by chunk index rather than by a counted ID, so a chunk has at most one
// record.
SceneDynamicsManager::ODEStaticGeom const *SceneDynamicsManager::GetTerrainStaticGeom(uint32_t chunk) const
{
    ODEStaticGeom *const *record = hTerrainStaticGeoms.Get(chunk);
    return record != nullptr ? *record : nullptr;
}

// Builds the record in the order the library needs: mesh data object, own copies of the arrays,
// then the geom made from them. On success the record holds one reference to the object, which
// whoever removes the record must give back. The caller still has to place the geom and enter the
// record in a table.
SceneDynamicsManager::ODEStaticGeom *
SceneDynamicsManager::CreateStaticGeomRecord(Object *object, uint32_t index, Array<Vector3> const &vertices,
                                             Array<uint32_t> const &indices)
{
    if (pSpace == nullptr)
        return nullptr;
    ODEStaticGeom *record = nullptr;
    if (Memory::New(record) == nullptr)
        return nullptr;
    record->pData = dGeomTriMeshDataCreate();
    if (record->pData == nullptr) {
        Memory::Delete(record);
        return nullptr;
    }
    record->aVertices.Copy(vertices);
    record->aIndices.Copy(indices);
    // A copy that ran short shows only in its count. Going on with fewer vertices would leave
    // indices pointing past the end of the array the library reads.
    if (record->aVertices.GetCount() != vertices.GetCount() ||
        record->aIndices.GetCount() != indices.GetCount()) {
        DestroyStaticGeomRecord(record);
        return nullptr;
    }
    record->iIndex = index;
    record->pObject = object;
    if (object != nullptr)
        object->AddRef();
    static_assert(sizeof(Vector3) == 3 * sizeof(float), "vertex positions are handed over as packed floats");
    // The library keeps pointers to these arrays instead of copying them, so they live in the
    // record and must not be resized or freed while the data is in use. Both strides are 12 bytes:
    // three floats for a vertex, three 32-bit indices for a triangle. The count passed is that of
    // indices, not triangles.
    dGeomTriMeshDataBuildSingle(record->pData, record->aVertices.GetData(), int(sizeof(Vector3)),
                                int(record->aVertices.GetCount()), record->aIndices.GetData(),
                                int(record->aIndices.GetCount()), int(3 * sizeof(uint32_t)));
    // Passing the space files the geom there at once, at the library's default pose until the
    // caller places it.
    record->pGeom = dCreateTriMesh(pSpace, record->pData, nullptr, nullptr, nullptr);
    if (record->pGeom == nullptr) {
        DestroyStaticGeomRecord(record);
        return nullptr;
    }
    // The geom carries its object as user data; for a terrain chunk this is null.
    dGeomSetData(record->pGeom, object);
    return record;
}

// Frees a record with its geom and data; the object reference is the
// caller's business.
void SceneDynamicsManager::DestroyStaticGeomRecord(ODEStaticGeom *&record)
{
    // Copes with a half-built record, so the failure paths of CreateStaticGeomRecord can use it at
    // whatever stage they stop.
    if (record == nullptr)
        return;
    // The geom refers to the mesh data, and the data points into the record's arrays, so they are
    // freed in that order: geom, data, record.
    if (record->pGeom != nullptr)
        dGeomDestroy(record->pGeom);
    if (record->pData != nullptr)
        dGeomTriMeshDataDestroy(record->pData);
    Memory::Delete(record);
}

// Tests the box of the geom where it now stands, so it has to run after placing. A position inside
// the limit is not enough: a mesh placed at x = 9.9e7 that reaches 2e6 further ends at 1.01e8 and
// does not fit.
bool SceneDynamicsManager::StaticGeomFitsWorld(ODEStaticGeom const &record)
{
    double box[6];
    dGeomGetAABB(record.pGeom, box);
    // Written as a negated comparison so that a bound that is not a number fails as well.
    for (double bound : box)
        if (!(std::fabs(bound) <= double(kWorldLimit)))
            return false;
    return true;
}

// A collider placed where the library cannot collide its mesh (outside the
// world, or with a rotation that is no turn) stays out of collisions until
// it is placed back.
void SceneDynamicsManager::PlaceStaticGeom(ODEStaticGeom &record)
{
    // Terrain records have no object to take a pose from; CreateTerrainStaticGeom places them
    // itself.
    if (record.pObject == nullptr)
        return;
    Transform const &transform = record.pObject->GetTransform();
    Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
    Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
    double const x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    double const norm2 = x * x + y * y + z * z + w * w;
    // All of this must hold before the library sees the pose. The squared length of a proper
    // rotation is about 1, while one of all zeros gives 0 and is refused.
    bool const fits =
        IsWithinWorld(position) && std::isfinite(norm2) && norm2 >= kSceneStaticGeomMinTurnNorm2;
    if (fits)
        SceneStaticGeomPlace(record.pGeom, position, rotation);
    // The box is only looked at when the pose was applied. Otherwise the geom still stands at its
    // previous pose, and its box would say nothing about the new one.
    bool const outside = !fits || !StaticGeomFitsWorld(record);
    // Warns only on the change from inside to outside, so an object that keeps moving out there
    // does not fill the log.
    if (outside && !record.bOutsideWorld)
        Log::WarningF(LogCategory::kDebug,
                      "Object %u: collision mesh %u left out of collisions: it lies outside "
                      "the dynamics world",
                      record.pObject->GetID(), record.iIndex);
    record.bOutsideWorld = outside;
    // The geom collides only when it lies inside the world and bEnabled is set. Keeping the two
    // flags apart lets a collider that comes back inside resume the state last asked for.
    if (outside || !record.bEnabled)
        dGeomDisable(record.pGeom);
    else
        dGeomEnable(record.pGeom);
}

// ---------------------------------------------------------------------------
// Objects

bool SceneDynamicsManager::BuildObjectSubsetArrays(Object *object, SceneCollisionMeshSubset const &subset,
                                                   Array<Vector3> &vertices, Array<uint32_t> &indices)
{
    if (!subset.bTriangleList) {
        Log::Warning(LogCategory::kDebug, "Cannot build collision mesh from non triangle mesh primitives");
        return false;
    }
    if (!subset.bHasVertexBuffer)
        return false;
    if (subset.iVertexCount == 0) {
        Log::Warning(LogCategory::kDebug, "Locking an empty vertex buffer");
        return false;
    }
    if (subset.pVertices == nullptr)
        return false;

    // A library geom carries only a position and a rotation, so scale and shear have to be worked
    // into the vertices here. UpdateStaticGeomTransform merely moves the geom; a changed scale or
    // shear needs UpdateObjectStaticGeomData to show in collisions.
    Transform const &transform = object->GetTransform();
    Object const *parent = object->GetParent();
    bool const parentTurns = parent != nullptr && transform.InheritsRotation();
    if (!vertices.Reserve(subset.iVertexCount))
        return false;
    for (uint32_t i = 0; i < subset.iVertexCount; ++i) {
        float p[3];
        // Copied bytewise because the stride and offset of the source buffer need not leave the
        // position aligned for floats.
        memcpy(p, subset.pVertices + size_t(i) * subset.iVertexStride + subset.iPositionOffset, sizeof(p));
        Vector3 v(p[0], p[1], p[2]);
        if (!v.IsNull()) {
            if (transform.HasScale())
                v *= transform.GetScale();
            if (transform.HasShear()) {
                Vector3 const &h = transform.GetShear();
                // x is sheared first because it needs y as it was before its own shear. With a
                // shear of (0.5, 0, 0), the point (1, 2, 0) moves to (2, 2, 0).
                v.x += v.y * h.x + v.z * h.y;
                v.y += v.z * h.z;
            }
            if (parentTurns)
                parent->GetTransform().LocalToGlobal(v, false, false, transform.InheritsScale(), true);
        }
        vertices.Add(v);
    }

    if (subset.pIndices != nullptr) {
        if (!indices.Reserve(subset.iIndexCount))
            return false;
        for (uint32_t i = 0; i < subset.iIndexCount; ++i) {
            // An index size other than 2 or 4 leaves this value in place, which lies outside the
            // vertex array, so the range check below drops the triangle.
            uint32_t index = 0xFFFFFFFF;
            if (subset.iIndexSize == 2) {
                uint16_t small = 0;
                memcpy(&small, subset.pIndices + size_t(i) * 2, 2);
                index = small;
            } else if (subset.iIndexSize == 4)
                memcpy(&index, subset.pIndices + size_t(i) * 4, 4);
            indices.Add(index);
        }
    } else {
        // Without an index buffer the vertices are taken in order, each three in a row making one
        // triangle.
        if (!indices.Reserve(subset.iVertexCount))
            return false;
        for (uint32_t i = 0; i < subset.iVertexCount; ++i)
            indices.Add(i);
    }

    // Whole triangles only, each pointing inside the vertex array; the library
    // reads every index it is given.
    uint32_t const count = indices.GetCount() - indices.GetCount() % 3;
    // Kept triangles are moved to the front of the same array. This is sound because kept never
    // passes t, so no index is overwritten before it has been read.
    uint32_t kept = 0, dropped = 0, outside = 0;
    for (uint32_t t = 0; t < count; t += 3) {
        uint32_t const a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Has to come before the corners are looked up. Triangles dropped here are counted in
        // neither warning.
        if (a >= vertices.GetCount() || b >= vertices.GetCount() || c >= vertices.GetCount())
            continue;
        // A corner that is not a number, or lies beyond the world, cannot
        // be collided by the library.
        if (!IsWithinWorld(vertices[a]) || !IsWithinWorld(vertices[b]) || !IsWithinWorld(vertices[c])) {
            ++outside;
            continue;
        }
        if (!subset.bNullAreaChecked) {
            float const points[9] = {vertices[a].x, vertices[a].y, vertices[a].z,
                                     vertices[b].x, vertices[b].y, vertices[b].z,
                                     vertices[c].x, vertices[c].y, vertices[c].z};
            if (Math::Calculate3DPolygonArea(points, 3) < kSceneStaticGeomNullArea) {
                ++dropped;
                continue;
            }
        }
        indices[kept] = a;
        indices[kept + 1] = b;
        indices[kept + 2] = c;
        kept += 3;
    }
    // Cuts off the places freed by dropped triangles along with an incomplete last one. Of 8
    // indices, 6 are examined, and if one triangle is dropped, 3 remain.
    indices.RemoveAt(kept, indices.GetCount() - kept);
    if (outside > 0)
        Log::WarningF(LogCategory::kDebug,
                      "Object %u: %u collision triangle(s) outside the dynamics world ignored",
                      object->GetID(), outside);
    if (dropped > 0) {
        char const *name = pMeshSource->GetMeshName(object);
        Log::WarningF(LogCategory::kNone,
                      "%d null area polygon(s) detected in collision mesh '%s' : ignored.", int(dropped),
                      name != nullptr ? name : "");
    }
    return !vertices.IsEmpty() && !indices.IsEmpty();
}

// Makes one record and one ID for each usable subset; a subset that fails is skipped and the
// others still get theirs. The object must be both a shape and a collider.
void SceneDynamicsManager::CreateObjectStaticGeom(Object *object)
{
    if (object == nullptr || (object->GetType() & (Object::kTypeShape | Object::kTypeCollider)) !=
                                 (Object::kTypeShape | Object::kTypeCollider))
        return;
    if (!pMeshSource->HasMesh(object))
        return;
    ObjectColliderAttributes *collider = object->GetColliderAttributes();
    if (collider == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(oObjectStaticGeomLock);
    // Creating again replaces the old geometry, so an object never has two sets in the space.
    if (collider->GetSceneStaticGeomIDCount() > 0)
        RemoveObjectStaticGeom(object);

    uint32_t const subsets = pMeshSource->GetSubsetCount(object);
    for (uint32_t i = 0; i < subsets; ++i) {
        SceneCollisionMeshSubset subset;
        if (!pMeshSource->GetSubset(object, i, subset))
            continue;
        Array<Vector3> vertices;
        Array<uint32_t> indices;
        bool const built = BuildObjectSubsetArrays(object, subset, vertices, indices);
        // The subset is given back whether or not the build worked. By now the arrays hold copies,
        // so the source's buffers are no longer needed.
        pMeshSource->ReleaseSubset(object, i);
        if (!built)
            continue;
        ODEStaticGeom *record = CreateStaticGeomRecord(object, i, vertices, indices);
        if (record == nullptr)
            continue;
        // Needs the geom but not the ID, so the record is already placed, and disabled if it lies
        // outside, when it enters the table.
        PlaceStaticGeom(*record);
        uint32_t const id = iNextStaticGeomID++;
        if (!hObjectStaticGeoms.Add(id, record)) {
            // Gives back the reference taken in CreateStaticGeomRecord, which
            // DestroyStaticGeomRecord leaves alone. The ID is spent all the same.
            object->Release();
            DestroyStaticGeomRecord(record);
            continue;
        }
        collider->AddSceneStaticGeomID(id);
    }
}

void SceneDynamicsManager::RemoveObjectStaticGeom(Object *object)
{
    ObjectColliderAttributes *collider = object != nullptr ? object->GetColliderAttributes() : nullptr;
    if (collider == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(oObjectStaticGeomLock);
    // Each ID releases one reference in the loop, and the last of these could be the object's
    // last. This extra one keeps the object and its collider attributes alive until the loop is
    // done.
    object->AddRef();
    // Takes the first ID each time, since removing it shortens the list. An ID whose record is
    // already gone, as after ODEClearSceneStaticGeom, is still dropped with its reference.
    while (collider->GetSceneStaticGeomIDCount() > 0) {
        uint32_t const id = collider->GetSceneStaticGeomIDAt(0);
        if (ODEStaticGeom **found = hObjectStaticGeoms.Get(id)) {
            // The record pointer is copied out before Remove, because found points into the table.
            ODEStaticGeom *record = *found;
            hObjectStaticGeoms.Remove(id);
            DestroyStaticGeomRecord(record);
        }
        collider->RemoveSceneStaticGeomID(id);
        // The reference this ID held.
        object->Release();
    }
    object->Release();
}

void SceneDynamicsManager::UpdateObjectStaticGeomData(Object *object)
{
    if (object == nullptr || object->GetColliderAttributes() == nullptr)
        return;
    // Between removal and creation the geometry holds no references to the object, so this one
    // carries it across.
    object->AddRef();
    RemoveObjectStaticGeom(object);
    CreateObjectStaticGeom(object);
    object->Release();
}

// Follows a moved object by placing the geom again, without touching its vertices. An unknown ID
// is ignored.
void SceneDynamicsManager::UpdateStaticGeomTransform(uint32_t id)
{
    if (ODEStaticGeom **found = hObjectStaticGeoms.Get(id))
        PlaceStaticGeom(**found);
}

void SceneDynamicsManager::EnableStaticGeom(uint32_t id, bool enable)
{
    if (ODEStaticGeom **found = hObjectStaticGeoms.Get(id)) {
        (*found)->bEnabled = enable;
        // The wish is stored even for a geom outside the world, which stays disabled for now;
        // PlaceStaticGeom acts on it once the geom fits again.
        if (enable && !(*found)->bOutsideWorld)
            dGeomEnable((*found)->pGeom);
        else
            dGeomDisable((*found)->pGeom);
    }
}

// ---------------------------------------------------------------------------
// Terrain

void SceneDynamicsManager::CreateTerrainStaticGeom(uint32_t chunk)
{
    if (pTerrainSource == nullptr || !pTerrainSource->IsCollider())
        return;
    // The old geometry goes before the new is checked, so a chunk that no longer has heights, or
    // fails a later check, ends up with none.
    RemoveTerrainStaticGeom(chunk);
    std::lock_guard<std::recursive_mutex> guard(oTerrainStaticGeomLock);
    if (chunk >= pTerrainSource->GetChunkCount() || !pTerrainSource->HasHeightData(chunk))
        return;
    uint32_t const n = pTerrainSource->GetResolution(chunk);
    // A single row of samples spans no cell, and n - 1 would be 0 in the division below.
    if (n < 2)
        return;
    Vector3 const origin = pTerrainSource->GetNodeTranslation(chunk);
    float const width = pTerrainSource->GetExtentX(chunk);
    // The grid spans the chunk exactly, centred on its node, as its drawn
    // mesh does: samples spaced by the width over the steps between them.
    float const spacing = std::fabs(width) / float(n - 1);
    // With 5 samples over a width of 8 the spacing is 2 and the first sample lies at -4, so the
    // samples run from -4 to 4 around the node.
    float const first = -0.5f * float(n - 1) * spacing;

    Array<Vector3> vertices;
    Array<uint32_t> indices;
    if (!vertices.Reserve(n * n) || !indices.Reserve((n - 1) * (n - 1) * 6))
        return;
    bool fits = IsWithinWorld(origin);
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t k = 0; k < n; ++k) {
            // Heights are read with the x step k as the major index, while vertices are stored
            // with the z step r as the major one. Swapping either would mirror the terrain across
            // its diagonal.
            Vector3 const v(first + spacing * float(k), pTerrainSource->GetHeight(chunk, k * n + r),
                            first + spacing * float(r));
            fits = fits && IsWithinWorld(v);
            vertices.Add(v);
        }
    if (!fits) {
        Log::WarningF(LogCategory::kDebug,
                      "Terrain chunk %u has no collision: its heights or place lie outside "
                      "the dynamics world",
                      chunk);
        return;
    }
    for (uint32_t k = 0; k + 1 < n; ++k)
        for (uint32_t r = 0; r + 1 < n; ++r) {
            // The four corners of a cell are a, a + 1, b and b + 1, where b is one z step further.
            // For n = 3, k = 1, r = 0 they are 1, 2, 4 and 5, giving the triangles 1, 5, 2 and 5,
            // 1, 4. Both wind so that their normals point up along +y.
            uint32_t const a = r * n + k, b = (r + 1) * n + k;
            uint32_t const triangles[6] = {a, b + 1, a + 1, b + 1, a, b};
            for (uint32_t index : triangles)
                indices.Add(index);
        }
    if (indices.IsEmpty())
        return;
    ODEStaticGeom *record = CreateStaticGeomRecord(nullptr, chunk, vertices, indices);
    if (record == nullptr)
        return;
    // Vertices are relative to the node, so only its position is set and the chunk is never
    // turned. The origin and the vertices each passed on their own, but their sum can still cross
    // the limit, so the box is tested next.
    dGeomSetPosition(record->pGeom, origin.x, origin.y, origin.z);
    if (!StaticGeomFitsWorld(*record)) {
        Log::WarningF(LogCategory::kDebug,
                      "Terrain chunk %u has no collision: it reaches outside the dynamics world", chunk);
        DestroyStaticGeomRecord(record);
        return;
    }
    if (!hTerrainStaticGeoms.Add(chunk, record))
        DestroyStaticGeomRecord(record);
}

void SceneDynamicsManager::RemoveTerrainStaticGeom(uint32_t chunk)
{
    // The lock is recursive, so callers that already hold it, such as ODEClearSceneStaticGeom, can
    // come through here.
    std::lock_guard<std::recursive_mutex> guard(oTerrainStaticGeomLock);
    if (ODEStaticGeom **found = hTerrainStaticGeoms.Get(chunk)) {
        ODEStaticGeom *record = *found;
        hTerrainStaticGeoms.Remove(chunk);
        DestroyStaticGeomRecord(record);
    }
}

void SceneDynamicsManager::ODEClearSceneStaticGeom()
{
    {
        // The records go, but the colliders keep their IDs and the object
        // references those IDs hold: removing the object's geometry later finds
        // none of its IDs and drops them with their references. IDs are never
        // handed out again, so none comes to name another record.
        std::lock_guard<std::recursive_mutex> guard(oObjectStaticGeomLock);
        for (uint32_t i = 0; i < hObjectStaticGeoms.GetCount(); ++i) {
            ODEStaticGeom *record = *hObjectStaticGeoms.GetAt(i);
            DestroyStaticGeomRecord(record);
        }
        hObjectStaticGeoms.RemoveAll(true);
    }
    std::lock_guard<std::recursive_mutex> guard(oTerrainStaticGeomLock);
    // Takes the first key each time because every removal shrinks the table.
    while (!hTerrainStaticGeoms.IsEmpty())
        RemoveTerrainStaticGeom(*hTerrainStaticGeoms.GetKeyAt(0));
}

// Only terrain is rebuilt here; object geometry comes back through CreateObjectStaticGeom.
void SceneDynamicsManager::ODERebuildSceneStaticGeom()
{
    if (pWorld == nullptr || pSpace == nullptr || pTerrainSource == nullptr)
        return;
    uint32_t const chunks = pTerrainSource->GetChunkCount();
    for (uint32_t c = 0; c < chunks; ++c)
        CreateTerrainStaticGeom(c);
}

// ---------------------------------------------------------------------------
// Ray casts

void SceneDynamicsManager::ResetRay()
{
    // Parks the shared ray at zero length between casts. The direction still has to be a real one,
    // since the library makes it unit.
    dGeomRaySet(pRay, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    dGeomRaySetLength(pRay, 0.0);
}

// Sets up the one ray that all casts share. With closestHit the library looks for the nearest
// triangle of a mesh, otherwise it may stop at the first it finds. Back faces count as hits in
// both cases.
void SceneDynamicsManager::AimRay(Vector3 const &origin, Vector3 const &direction, float length,
                                  bool closestHit, double box[6])
{
    dGeomRaySet(pRay, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(pRay, length);
    dGeomRaySetFirstContact(pRay, closestHit ? 0 : 1);
    dGeomRaySetBackfaceCull(pRay, 0);
    dGeomRaySetClosestHit(pRay, closestHit ? 1 : 0);
    // Read last, because the ray's box depends on its origin, direction and length.
    dGeomGetAABB(pRay, box);
}

// One contact of the aimed ray with the record's geom, tested only when
// their boxes meet.
bool SceneDynamicsManager::RayHitsStaticGeom(ODEStaticGeom const &record, double const rayBox[6], int flags,
                                             dContactGeom &contact) const
{
    double box[6];
    dGeomGetAABB(record.pGeom, box);
    // The low bits of the flags give the most contacts to return. One is asked for, so a single
    // dContactGeom is room enough.
    return SceneStaticGeomBoxesOverlap(rayBox, box) &&
           dCollide(pRay, record.pGeom, 1 | flags, &contact, sizeof(dContactGeom)) > 0;
}

// The library makes the direction unit, and stops the process on one it
// cannot scale; a ray with values that are not numbers finds nothing.
bool SceneDynamicsManager::RayIsUsable(Vector3 const &origin, Vector3 const &direction, float length)
{
    if (IsFinite(origin) && IsFinite(direction) && std::isfinite(length))
        return !direction.IsNull();
    Log::WarningF(LogCategory::kDebug,
                  "Ray cast from (%g, %g, %g) along (%g, %g, %g) for %g refused: not finite numbers",
                  double(origin.x), double(origin.y), double(origin.z), double(direction.x),
                  double(direction.y), double(direction.z), double(length));
    return false;
}

// Answers whether anything is hit, not what is nearest: the search ends at the first record hit in
// table order, and hitPoint may lie behind another surface. On a miss hitPoint is left as it was.
bool SceneDynamicsManager::LaunchRayOnObjectStaticGeomFast(Vector3 const &origin, Vector3 const &direction,
                                                           float length, Vector3 &hitPoint)
{
    if (pRay == nullptr || !RayIsUsable(origin, direction, length))
        return false;
    double rayBox[6];
    AimRay(origin, direction, length, false, rayBox);
    bool hit = false;
    for (uint32_t i = 0; i < hObjectStaticGeoms.GetCount() && !hit; ++i) {
        ODEStaticGeom const *record = *hObjectStaticGeoms.GetAt(i);
        dContactGeom contact;
        if (SceneStaticGeomColliderEnabled(record->pObject) &&
            RayHitsStaticGeom(*record, rayBox, CONTACTS_UNIMPORTANT, contact)) {
            hitPoint.Set(float(contact.pos[0]), float(contact.pos[1]), float(contact.pos[2]));
            hit = true;
        }
    }
    ResetRay();
    return hit;
}

SceneDynamicsManager::ODEStaticGeom const *
SceneDynamicsManager::LaunchRayOnStaticGeoms(IntegerHashTable<ODEStaticGeom *> const &table, Ray3 const &ray,
                                             bool objects, bool matchSurface, unsigned char surfaceID,
                                             Vector3 &hitPoint, Vector3 &hitNormal, float &hitDistance)
{
    float const length = ray.GetLength();
    // A ray too short for its direction to be made unit has none, and the
    // library refuses a ray without a direction.
    Vector3 const direction = ray.GetDirection();
    if (pRay == nullptr || !RayIsUsable(ray.GetOrigin(), direction, length) || table.IsEmpty() ||
        !(length > kSceneStaticGeomMinRayLength))
        return nullptr;
    // Starts as the ray's length and shrinks with each nearer hit, serving as the bound for the
    // next. After a cast that hits nothing it still holds the full length.
    hitDistance = length;
    double rayBox[6];
    AimRay(ray.GetOrigin(), direction, length, true, rayBox);
    ODEStaticGeom const *best = nullptr;
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        ODEStaticGeom const *record = *table.GetAt(i);
        if (objects && !SceneStaticGeomColliderEnabled(record->pObject))
            continue;
        if (matchSurface) {
            // Geometry without a material is surface 0.
            unsigned char id = 0;
            if (!pMeshSource->GetSubsetSurfaceID(record->pObject, record->iIndex, id))
                id = 0;
            if (id != surfaceID)
                continue;
        }
        dContactGeom contact;
        // For a ray the contact's depth is the distance from its origin. With a length of 10 and
        // hits at 7, 4 and 6, the records at 7 and then 4 are taken and the one at 6 is passed
        // over. On equal distances the earlier record stays.
        if (RayHitsStaticGeom(*record, rayBox, 0, contact) && float(contact.depth) < hitDistance) {
            best = record;
            hitPoint.Set(float(contact.pos[0]), float(contact.pos[1]), float(contact.pos[2]));
            hitNormal.Set(float(contact.normal[0]), float(contact.normal[1]), float(contact.normal[2]));
            hitDistance = float(contact.depth);
        }
    }
    ResetRay();
    return best;
}

bool SceneDynamicsManager::LaunchRayOnObjectStaticGeom(Ray3 const &ray, Object *&hitObject, Vector3 &hitPoint,
                                                       Vector3 &hitNormal, float &hitDistance,
                                                       unsigned char &surfaceID)
{
    ODEStaticGeom const *hit =
        LaunchRayOnStaticGeoms(hObjectStaticGeoms, ray, true, false, 0, hitPoint, hitNormal, hitDistance);
    if (hit == nullptr)
        return false;
    // The object is handed out without an added reference.
    hitObject = hit->pObject;
    unsigned char id = 0;
    surfaceID = pMeshSource->GetSubsetSurfaceID(hit->pObject, hit->iIndex, id) ? id : 0;
    return true;
}

bool SceneDynamicsManager::LaunchRayOnObjectStaticGeomWithSurfaceID(Ray3 const &ray, Object *&hitObject,
                                                                    Vector3 &hitPoint, Vector3 &hitNormal,
                                                                    float &hitDistance,
                                                                    unsigned char surfaceID)
{
    // Geometry of other surfaces is skipped before it is tested, so it does not block the ray: the
    // hit may lie behind a nearer collider with another surface ID.
    ODEStaticGeom const *hit = LaunchRayOnStaticGeoms(hObjectStaticGeoms, ray, true, true, surfaceID,
                                                      hitPoint, hitNormal, hitDistance);
    if (hit != nullptr)
        hitObject = hit->pObject;
    return hit != nullptr;
}

bool SceneDynamicsManager::LaunchRayOnTerrainStaticGeom(Ray3 const &ray, uint32_t &chunk, Vector3 &hitPoint,
                                                        Vector3 &hitNormal, float &hitDistance,
                                                        unsigned char &surfaceID)
{
    ODEStaticGeom const *hit =
        LaunchRayOnStaticGeoms(hTerrainStaticGeoms, ray, false, false, 0, hitPoint, hitNormal, hitDistance);
    if (hit == nullptr)
        return false;
    // For terrain records iIndex is the chunk index, and the surface is reported as 0.
    chunk = hit->iIndex;
    surfaceID = 0;
    return true;
}

} // namespace Tovarin::EngineCore
