/*
 * Works out which sectors each leaf of the sector tree can see, by casting sampled lines of sight
 * between pairs of leaves. RebuildPVS drives it: it sectorizes, gives the leaves empty sets,
 * gathers the static occluder triangles into a temporary octree, tests the leaf pairs, then folds
 * the leaf bits up into their ancestors' bits. The octree lives only while lines are being cast,
 * whereas the sets stay in the sectors for the visibility queries. Progress and cancellation go
 * through the manager's own progress record.
 */
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/Ray3.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "scene/Octree.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneSectorManager.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kPVSShapeCache = 4;
constexpr uint32_t kPVSReservedPoints = 4096;
constexpr uint32_t kPVSOctreeMaxDepth = 32;
// Triangles smaller than this are not occluders.
constexpr float kPVSMinTriangleArea = 1e-6f;
// A line of sight stops this short of the sector it looks at.
constexpr float kPVSTargetGap = 0.1f;
// The terrain march's step in world units.
constexpr float kPVSTerrainStep = 1.0f;

// Appends the world-space corners of one subset's triangles of a static
// occluder to the point list.
void PVSCollectSubsetTriangles(Object const *object, GFXVertexBuffer *vb, GFXIndexBuffer *ib,
                               Array<Vector3> &points)
{
    bool const lockedVB = vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    if (!lockedVB)
        return;
    bool const lockedIB =
        ib != nullptr && ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
    uint32_t const vertices = vb->GetVertexCount();
    // Without an index buffer the vertices are read in order, three per triangle. An index buffer
    // that exists but could not be locked gives zero corners, so the subset adds nothing.
    uint32_t const corners = lockedIB ? ib->GetIndexCount() : (ib != nullptr ? 0 : vertices);
    // Leftover corners are dropped: 8 corners give triangles at k = 0 and 3, and k = 6 stops
    // because 9 > 8.
    for (uint32_t k = 0; k + 3 <= corners; k += 3) {
        uint32_t index[3] = {k, k + 1, k + 2};
        if (lockedIB)
            for (uint32_t &i : index)
                i = ib->GetIndex(i);
        // An index past the vertices names no triangle.
        if (index[0] >= vertices || index[1] >= vertices || index[2] >= vertices)
            continue;
        Vector3 p[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = vb->GetPosition(index[c]);
            object->GetTransform().LocalToGlobal(p[c], true, true, true, true);
        }
        float const flat[9] = {p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z};
        if (Math::Calculate3DPolygonArea(flat, 3) > kPVSMinTriangleArea) {
            points.Add(p[0]);
            points.Add(p[1]);
            points.Add(p[2]);
        }
    }
    if (lockedIB)
        ib->Unlock();
    vb->Unlock();
}

// The boxes must overlap, otherwise a minimum ends up above its maximum; ComputeLeafVisibility
// tests that before the clip is reached. On one axis, 0..10 clipped to 4..20 gives 4..10.
Box PVSClip(Box const &box, Box const &area)
{
    Vector3 min = box.GetMin();
    Vector3 max = box.GetMax();
    for (int a = 0; a < 3; ++a) {
        if (min[a] < area.GetMin()[a])
            min[a] = area.GetMin()[a];
        if (max[a] > area.GetMax()[a])
            max[a] = area.GetMax()[a];
    }
    return Box(min, max);
}

} // namespace

// False means there is nothing to test lines against. Without a scene the new octree is still
// allocated at that point, so the caller has to call DestroyOctree whatever the result, as
// RebuildPVS does.
bool SceneSectorManager::CreateOctree()
{
    DestroyOctree();
    if (Memory::New(pOctree) == nullptr || pScene == nullptr)
        return false;
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    Array<Vector3> points;
    points.Reserve(kPVSReservedPoints);
    Scene::ObjectCache const &shapes = pScene->GetFastAccessCache(kPVSShapeCache);
    for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
        Object const *object = *shapes.GetAt(i);
        if (!object->IsVisible() || !access.HasMesh(object) ||
            !access.GetRenderOption(object, SceneGeometryAccess::kRenderOptionStaticOccluder))
            continue;
        for (uint32_t s = 0; s < access.GetSubsetCount(object); ++s)
            if (GFXVertexBuffer *vb = access.GetSubsetVB(object, s))
                PVSCollectSubsetTriangles(object, vb, access.GetSubsetIB(object, s), points);
    }
    // An octree without triangles is deleted here, and the return below relies on the deletion
    // resetting the pointer.
    if (points.IsEmpty())
        DestroyOctree();
    else
        pOctree->Build(points, kPVSOctreeMaxDepth);
    return pOctree != nullptr;
}

void SceneSectorManager::DestroyOctree() { Memory::Delete(pOctree); }

bool SceneSectorManager::RebuildPVS()
{
    if (!Sectorize())
        return false;
    uint32_t const count = aSectors.GetCount();
    if (count < 8)
        return false;
    // Each set has room for all sectors, not just leaves, because RecursivelyUpdatePVS later
    // writes the bits of inner sectors too.
    for (uint32_t i = 0; i < count; ++i)
        if (IsLeaf(i))
            aSectors[i].oPVS.Create(count);
    bool const ok = CreateOctree();
    bool cancelled = false;
    if (ok) {
        SetProgressMaxPosition(count);
        for (uint32_t i = 0; i < count && !cancelled; ++i) {
            if (GetProgressState()) {
                cancelled = true;
                break;
            }
            SetProgressPosition(i);
            SetProgressAction(String().Format("Sector %d of %d", int(i), int(count)));
            if (IsLeaf(i))
                ComputeLeafVisibility(i, count, cancelled);
        }
    }
    DestroyOctree();
    // This counts as success although no sets result, so a true return alone does not mean that
    // sets exist.
    if (!ok) {
        // Nothing occludes: no sets are kept.
        Sectorize();
        SetProgressPosition(count);
        SetProgressAction(String("Complete"));
        return true;
    }
    // A cancelled run leaves sets partly filled, whose zero bits would read as hidden sectors;
    // sectorizing again replaces them.
    if (cancelled) {
        Sectorize();
        SetProgressAction(String("Cancelled"));
        return false;
    }
    // Has to wait until every leaf pair is decided, since the ancestors' bits are derived from the
    // leaf bits.
    RecursivelyUpdatePVS(0);
    iFlags |= kFlagHasPVS;
    SetProgressPosition(count);
    SetProgressAction(String("Complete"));
    return true;
}

// Starting at i + 1 visits each pair once and settles both directions: leaves 3 and 5 are handled
// when i is 3. A leaf outside the computation area gets no bits for other leaves, only its own.
void SceneSectorManager::ComputeLeafVisibility(uint32_t i, uint32_t count, bool &cancelled)
{
    aSectors[i].oPVS.SetSectorVisible(i, true);
    for (uint32_t j = i + 1; j < count; ++j) {
        if (GetProgressState()) {
            cancelled = true;
            return;
        }
        if (!IsLeaf(j))
            continue;
        // Sectors outside the area are not viewers; each direction is
        // decided on its own.
        if (aSectors[i].oBox.Intersect(oPVSComputationArea))
            aSectors[i].oPVS.SetSectorVisible(j, ComputeIfSectorIsVisible(i, j));
        if (aSectors[j].oBox.Intersect(oPVSComputationArea))
            aSectors[j].oPVS.SetSectorVisible(i, ComputeIfSectorIsVisible(j, i));
    }
}

// Samples the line once per step, so a length of 2.5 is tested at 0, 1 and 2. A false result does
// not mean hidden: the caller goes on to the octree.
bool SceneSectorManager::IsTerrainMarchClear(Vector3 const &from, Vector3 const &to) const
{
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    Box const terrain = access.GetTerrainBoundingBox(*pScene);
    Vector3 const dir = (to - from).Normalized();
    float const length = from.DistTo(to);
    bool crossed = false;
    for (float s = 0.0f; s < length; s += kPVSTerrainStep) {
        Vector3 const p = from + dir * s;
        if (p.x < terrain.GetMin().x || p.x > terrain.GetMax().x || p.z < terrain.GetMin().z ||
            p.z > terrain.GetMax().z)
            continue;
        crossed = true;
        // Under the ground the occluders decide.
        if (p.y <= access.GetTerrainVertexHeight(*pScene, p.x, p.z))
            return false;
    }
    // A march that never met the terrain decides nothing either.
    return crossed;
}

// One unblocked line is enough for true; false needs every sample to fail. The target points are
// random, so narrow openings may be judged differently from run to run or between the two
// directions.
bool SceneSectorManager::ComputeIfSectorIsVisible(uint32_t from, uint32_t to) const
{
    Box const &a = aSectors[from].oBox;
    Box const &b = aSectors[to].oBox;
    // Neighbours: their bounding spheres touch.
    float const reach = (a.GetDiagonalLength() + b.GetDiagonalLength()) * 0.5f;
    // Diagonals of 10 and 6 give a reach of 8, so centres up to 8 apart count as visible without
    // any line being cast.
    if (a.GetCenter().SqrDistTo(b.GetCenter()) <= reach * reach)
        return true;
    // A resolution of 8 gives steps of 0.125 from 0.125 to 0.875, which is 7 values per axis and
    // up to 343 lines. The cost grows with the cube of the resolution.
    float const step = 1.0f / float(iPVSComputationResolution);
    float const top = 1.0f - step;
    Box const region = PVSClip(a, oPVSComputationArea);
    Vector3 const eS = region.GetMax() - region.GetMin();
    Vector3 const eB = b.GetMax() - b.GetMin();
    bool const terrain = HasTerrainChunks();
    for (float u = step; u <= top; u += step) {
        for (float v = step; v <= top; v += step) {
            for (float w = step; w <= top; w += step) {
                Vector3 const pa = region.GetMin() + Vector3(u * eS.x, v * eS.y, w * eS.z);
                float const r1 = Math::Rand(step, top);
                float const r2 = Math::Rand(step, top);
                float const r3 = Math::Rand(step, top);
                Vector3 const pb = b.GetMin() + Vector3(r1 * eB.x, r2 * eB.y, r3 * eB.z);
                Ray3 segment(pb, pa);
                float t = 0.0f;
                if (!segment.Intersect(a, t))
                    continue;
                // The hit value is a squared distance, hence the root. Cutting the segment at the
                // viewing box and reversing it makes the line of sight start on that box's
                // surface.
                segment.SetLength(Math::Sqrt(t));
                Ray3 sight = segment.GetInverse();
                float t2 = 0.0f;
                if (!sight.Intersect(b, t2))
                    continue;
                if (terrain && IsTerrainMarchClear(sight.GetOrigin(), pb))
                    return true;
                if (pOctree == nullptr)
                    continue;
                // The gap keeps geometry right at the target's boundary from blocking the line.
                // With t2 = 9 the length is 2.9; targets nearer than the gap get zero.
                float const length = Math::Sqrt(t2) - kPVSTargetGap;
                sight.SetLength(length > 0.0f ? length : 0.0f);
                float d2 = 0.0f;
                // The order matters: the node count guards the access to node 0, and a line that
                // misses the root box cannot hit an occluder, so the recursive search is skipped.
                if (pOctree->GetNodeCount() == 0 || !sight.Intersect(pOctree->GetNodeAt(0).oBox, d2) ||
                    !pOctree->CheckIntersectionRecursive(0, sight, false))
                    return true;
            }
        }
    }
    return false;
}

// Children go first because a parent's bit is the OR of its two children's bits: a leaf that sees
// only the upper child also sees the parent. This lets queries ask about inner sectors.
void SceneSectorManager::RecursivelyUpdatePVS(uint32_t sector)
{
    if (sector >= aSectors.GetCount() || IsLeaf(sector))
        return;
    uint32_t const upper = aSectors[sector].iUpperChild;
    uint32_t const lower = aSectors[sector].iLowerChild;
    RecursivelyUpdatePVS(upper);
    RecursivelyUpdatePVS(lower);
    for (uint32_t i = 0; i < aSectors.GetCount(); ++i) {
        SceneSectorPVS &pvs = aSectors[i].oPVS;
        if (IsLeaf(i) && !pvs.IsEmpty())
            pvs.SetSectorVisible(sector, pvs.IsSectorVisible(upper) || pvs.IsSectorVisible(lower));
    }
}

// The answer may differ when a and b are swapped. RebuildPVS gives sets to leaves only, so an
// inner sector as a sees everything.
bool SceneSectorManager::AreSectorsMutuallyVisible(uint32_t a, uint32_t b) const
{
    if (a == kNoSector || b == kNoSector || a >= aSectors.GetCount())
        return true;
    return aSectors[a].oPVS.IsSectorVisible(b);
}

// The tree itself stays; without sets, every sector counts as visible again.
void SceneSectorManager::ClearPVS()
{
    for (uint32_t i = 0; i < aSectors.GetCount(); ++i)
        aSectors[i].oPVS.Destroy();
}

// Counts ordered pairs, so each direction weighs separately: 8 leaves with sets make 56 pairs, and
// 14 hidden ones give 0.25. Inner sectors are left out because their bits only repeat what the
// leaves say.
float SceneSectorManager::ComputePVSAverageGain() const
{
    float visible = 0.0f;
    float hidden = 0.0f;
    for (uint32_t i = 0; i < aSectors.GetCount(); ++i) {
        if (!IsLeaf(i) || aSectors[i].oPVS.IsEmpty())
            continue;
        for (uint32_t j = 0; j < aSectors.GetCount(); ++j) {
            if (j == i || !IsLeaf(j))
                continue;
            if (aSectors[i].oPVS.IsSectorVisible(j))
                visible += 1.0f;
            else
                hidden += 1.0f;
        }
    }
    float const total = hidden + visible;
    // With no pairs counted the gain is 0 instead of a division by zero.
    return total < 1e-6f ? 0.0f : hidden / total;
}

} // namespace Tovarin::EngineCore
