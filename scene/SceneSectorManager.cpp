/*
 * Divides a scene's space into a binary tree of boxes, so that objects can be tied to a region and
 * whole regions tested against a frustum at once. The tree lives in one array whose sectors link
 * to each other by index, with children stored after their parent; growing, loading and checking
 * it all rely on that order. Sectorize computes the root box, splits it recursively by the
 * settings and then has the scene reassign its objects, whose stored indices belong to the old
 * tree. Queries answer cautiously: a sector that is unknown counts as marked and overlapping, and
 * a missing visible set hides nothing. Load and Save must keep to one field order.
 */
#include "scene/SceneSectorManager.h"

#include "files/File.h"
#include "foundation/Frustum.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "scene/Octree.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Items count as inside a box with this much slack.
constexpr float kSectorMargin = 1e-6f;
// Adaptive splits never cut closer to a side than this share.
constexpr float kSectorMinSplitRatio = 0.05f;
constexpr float kSectorMaxSplitRatio = 0.95f;
// The terrain's box is widened by this share of its height above and below.
constexpr float kSectorTerrainHeightMargin = 0.1f;
// The extent of the inside-out box that gathering starts from: content nearer to the origin than
// this takes over both corners.
constexpr float kSectorEmptyBoxExtent = 9999.0f;
// The fast-access caches of shapes and lights (their kind bit numbers).
constexpr uint32_t kSectorShapeCache = 4;
constexpr uint32_t kSectorLightCache = 2;
// Sizes of a stored sector record without its visible set.
constexpr uint32_t kSectorRecordFixedSize = 4 * 3 + 1 + 4 + 4 + 4 * 6;
// A tree deeper than this reserves its sectors as it grows.
constexpr uint16_t kSectorMaxReservedDepth = 15;
// The most sectors a split makes: the room reserved for the full tree of
// the reserved depth. A deeper tree splits only where it stays within it;
// a full tree 20 levels deep would hold two million sectors, and growing
// them is what makes it take so long.
constexpr uint32_t kSectorMaxCount = 1u << (kSectorMaxReservedDepth + 1);

// One bit per sector, rounded up to whole bytes: 8 sectors take 1 byte, 9 take 2.
uint32_t SectorByteCount(uint32_t sectorCount) { return (sectorCount + 7) / 8; }

uint32_t SectorBytesLeft(File const &file)
{
    // The comparison keeps the unsigned subtraction from wrapping to a huge count when the offset
    // is past the end.
    return file.GetDataSize() > file.GetOffset() ? file.GetDataSize() - file.GetOffset() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Visible set

SceneSectorPVS &SceneSectorPVS::operator=(SceneSectorPVS const &other)
{
    // CopyFrom frees the own bits first, so copying a set onto itself would lose them.
    if (&other != this)
        CopyFrom(other);
    return *this;
}

void SceneSectorPVS::CopyFrom(SceneSectorPVS const &other)
{
    Destroy();
    // If the other set is empty or memory runs out, this one stays empty, and IsSectorVisible then
    // answers true for every sector.
    if (other.pBits == nullptr || !Memory::AllocArray(other.iByteCount, pBits))
        return;
    std::memcpy(pBits, other.pBits, other.iByteCount);
    iByteCount = other.iByteCount;
}

// Gives a set with all bits clear, so each sector is hidden until it is set visible. Below 8
// sectors no set is made; the old one is gone by then, which leaves everything visible.
bool SceneSectorPVS::Create(uint32_t sectorCount)
{
    Destroy();
    if (sectorCount < 8)
        return false;
    uint32_t const bytes = SectorByteCount(sectorCount);
    if (!Memory::AllocArray(bytes, pBits))
        return false;
    std::memset(pBits, 0, bytes);
    iByteCount = bytes;
    return true;
}

void SceneSectorPVS::Destroy()
{
    if (pBits != nullptr)
        Memory::FreeArray(pBits);
    pBits = nullptr;
    iByteCount = 0;
}

void SceneSectorPVS::SetSectorVisible(uint32_t i, bool visible)
{
    if (pBits == nullptr || i / 8 >= iByteCount)
        return;
    // Sector 10 is bit 2 of byte 1, so its mask is 4.
    unsigned char const bit = static_cast<unsigned char>(1u << (i % 8));
    pBits[i / 8] = visible ? (pBits[i / 8] | bit) : (pBits[i / 8] & ~bit);
}

bool SceneSectorPVS::IsSectorVisible(uint32_t i) const
{
    // Without a set, or past its end, nothing is known to be hidden, so the sector counts as
    // visible.
    if (pBits == nullptr || i / 8 >= iByteCount)
        return true;
    return (pBits[i / 8] & (1u << (i % 8))) != 0;
}

// ---------------------------------------------------------------------------
// Settings and tree

SceneSectorManager::~SceneSectorManager()
{
    DestroyOctree();
    Clear();
}

void SceneSectorManager::SetPVSComputationResolution(uint16_t resolution)
{
    if (resolution < 5)
        resolution = kMinPVSComputationResolution;
    if (resolution > kMaxPVSComputationResolution)
        resolution = kMaxPVSComputationResolution;
    iPVSComputationResolution = resolution;
}

// Drops the tree together with the flag that says it has visible sets; the other settings stay.
// RemoveSectors alone leaves the flag, which loading needs after it has read the flags word.
void SceneSectorManager::Clear()
{
    RemoveSectors();
    iFlags &= ~kFlagHasPVS;
}

void SceneSectorManager::RemoveSectors()
{
    aSectors.RemoveAll(true, true);
    iLeafSectorCount = 0;
}

// A terrain may exist without chunks; the root box and the statistics then rest on the objects
// alone.
bool SceneSectorManager::HasTerrainChunks() const
{
    return pScene != nullptr && pScene->GetTerrain() != nullptr &&
           SceneGeometryAccess::Get().GetTerrainChunkCount(*pScene) > 0;
}

Box SceneSectorManager::ComputeRootSectorBoundingBox() const
{
    Box box;
    if (pScene != nullptr) {
        SceneGeometryAccess const &access = SceneGeometryAccess::Get();
        Scene::ObjectCache const &shapes = pScene->GetFastAccessCache(kSectorShapeCache);
        if (HasTerrainChunks()) {
            box = access.GetTerrainBoundingBox(*pScene);
            // A terrain from y = 0 to y = 50 gives a margin of 5 and a box from -5 to 55.
            float const m = Math::Abs(box.GetMax().y - box.GetMin().y) * kSectorTerrainHeightMargin;
            box.Set(box.GetMin() - Vector3(0.0f, m, 0.0f), box.GetMax() + Vector3(0.0f, m, 0.0f));
            // With the constraint objects only raise or lower the box.
            bool const constrained = GetConstraintToTerrainHBounds();
            for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
                Box const &ob = (*shapes.GetAt(i))->GetBoundingBox();
                if (constrained) {
                    // The point takes x and z from the box's own corner, so y is the one
                    // coordinate that can grow.
                    box.AddPoint(Vector3(box.GetMax().x, ob.GetMax().y, box.GetMax().z));
                    box.AddPoint(Vector3(box.GetMin().x, ob.GetMin().y, box.GetMin().z));
                } else {
                    box.AddPoint(ob.GetMax());
                    box.AddPoint(ob.GetMin());
                }
            }
        } else {
            // Minimum above maximum on purpose: the first box added then sets both corners, where
            // a box starting at the origin would always include the origin.
            box.Set(Vector3(kSectorEmptyBoxExtent), Vector3(-kSectorEmptyBoxExtent));
            for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
                Object *object = *shapes.GetAt(i);
                if (!object->AreBoundingVolumesUpToDate())
                    object->UpdateBoundingVolumes();
                box.Extend(object->GetBoundingBox());
            }
            Scene::ObjectCache const &lights = pScene->GetFastAccessCache(kSectorLightCache);
            for (uint32_t i = 0; i < lights.GetCount(); ++i) {
                Object *object = *lights.GetAt(i);
                ObjectLightAttributes const *light = object->GetLightAttributes();
                // Of the lights, dynamic point lights alone widen the box.
                if (light == nullptr || !light->IsPoint() || !light->IsDynamic())
                    continue;
                if (!object->AreBoundingVolumesUpToDate())
                    object->UpdateBoundingVolumes();
                box.Extend(object->GetBoundingBox());
            }
            Vector3 const &lo = box.GetMin();
            Vector3 const &hi = box.GetMax();
            // Still inside out means nothing was added, so the box is reset instead of being taken
            // for a real extent.
            if (hi.x < lo.x || hi.y < lo.y || hi.z < lo.z)
                box.Reset();
        }
    }
    // A zero box is handed back as it is, without being grown to the minimum leaf size.
    if (box.IsZero())
        return box;
    Vector3 min = box.GetMin();
    Vector3 max = box.GetMax();
    for (int axis = 0; axis < 3; ++axis) {
        float const e = Math::Abs(max[axis] - min[axis]);
        if (e < vMinLeafSize[axis]) {
            // The missing size is shared between both sides: an extent of 4 with a minimum of 10
            // grows by 3 each way. The cut to the largest allowed area comes afterwards and wins,
            // so the result can be smaller than the minimum again.
            float const grow = (vMinLeafSize[axis] - e) * 0.5f;
            min[axis] -= grow;
            max[axis] += grow;
        }
        if (min[axis] < oMaxArea.GetMin()[axis])
            min[axis] = oMaxArea.GetMin()[axis];
        if (max[axis] > oMaxArea.GetMax()[axis])
            max[axis] = oMaxArea.GetMax()[axis];
    }
    return Box(min, max);
}

void SceneSectorManager::ComputeBoxStatistics(Box const &box, bool collectCorners, BoxStatistics &out) const
{
    // Cleared before the scene is checked, so that a manager without a scene reports zeros rather
    // than the caller's old figures.
    out.iObjectCount = 0;
    out.iChunkCount = 0;
    out.aCorners.RemoveAll(false, true);
    if (pScene == nullptr)
        return;
    Scene::ObjectCache const &shapes = pScene->GetFastAccessCache(kSectorShapeCache);
    for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
        Box const &ob = (*shapes.GetAt(i))->GetBoundingBox();
        // Items that straddle the box's border are not counted, so the two halves of a split can
        // together count fewer items than the whole.
        if (!box.Contains(ob, kSectorMargin))
            continue;
        ++out.iObjectCount;
        // Both corners of each counted item become candidate positions for an adaptive split.
        if (collectCorners) {
            out.aCorners.Add(ob.GetMin());
            out.aCorners.Add(ob.GetMax());
        }
    }
    if (!HasTerrainChunks())
        return;
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    uint32_t const chunks = access.GetTerrainChunkCount(*pScene);
    for (uint32_t i = 0; i < chunks; ++i) {
        Box const cb = access.GetTerrainChunkBoundingBox(*pScene, i);
        if (!box.Contains(cb, kSectorMargin))
            continue;
        ++out.iChunkCount;
        if (collectCorners) {
            out.aCorners.Add(cb.GetMin());
            out.aCorners.Add(cb.GetMax());
        }
    }
}

// Picks an axis and a position for cutting the sector, or kSplitAxisNone when it should stay
// whole. `split` is written only together with a real axis.
SceneSectorManager::SplitAxis SceneSectorManager::FindBestSplitAxis(uint32_t sector, bool horizontal,
                                                                    bool vertical, float &split) const
{
    Box const box = aSectors[sector].oBox;
    Vector3 const e = box.GetSize();
    bool const adaptive = UseAdaptiveSplits();
    BoxStatistics stats;
    ComputeBoxStatistics(box, adaptive, stats);
    uint32_t const n = stats.iObjectCount + stats.iChunkCount;
    // A setting of 0 switches this limit off; plain splits then go on even in empty boxes, while
    // adaptive ones stop there for want of a corner.
    if (iMinLeafObjects != 0 && n <= iMinLeafObjects)
        return kSplitAxisNone;
    if (adaptive && n == 0)
        return kSplitAxisNone;
    SplitAxis axis = kSplitAxisNone;
    if (horizontal && vertical) {
        // The longest side is cut. On equal sides the later axis wins: sizes 10, 10, 4 give y, and
        // 10, 4, 10 give z.
        if (e.x > e.y && e.x > e.z)
            axis = kSplitAxisX;
        else if (e.y >= e.x && e.y > e.z)
            axis = kSplitAxisY;
        else
            axis = kSplitAxisZ;
    } else if (horizontal) {
        axis = e.x > e.z ? kSplitAxisX : kSplitAxisZ;
    } else if (vertical) {
        axis = kSplitAxisY;
    } else {
        return kSplitAxisNone;
    }
    // The axis values run from 1 for x to 3 for z, so one less is the vector index.
    int const a = axis - 1;
    float ratio = 0.5f;
    if (adaptive) {
        Vector3 const c = box.GetCenter();
        // The corner nearest the centre on this axis wins, which keeps the halves alike while
        // cutting along an item's side. In a box from 0 to 100 with corners at 20, 30, 60 and 90,
        // the one at 60 is nearest to 50 and gives a ratio of 0.6. The diagonal is a start value
        // that corners inside the box fall below.
        float best = box.GetDiagonalLength();
        for (uint32_t i = 0; i < stats.aCorners.GetCount(); ++i) {
            float const d = Math::Abs(stats.aCorners[i][a] - c[a]);
            if (d < best) {
                best = d;
                // On a flat axis this divides by zero. The range test below is written as a
                // negation so that a NaN fails it too.
                ratio = (stats.aCorners[i][a] - box.GetMin()[a]) / e[a];
            }
        }
        // A flat axis gives no ratio at all: no split either.
        if (!(ratio >= kSectorMinSplitRatio && ratio <= kSectorMaxSplitRatio))
            return kSplitAxisNone;
    }
    // Only the part below the split is held to the minimum size.
    if (vMinLeafSize[a] > ratio * e[a])
        return kSplitAxisNone;
    split = box.GetMin()[a] + ratio * e[a];
    return axis;
}

// Splits the sector, or counts it as a leaf when depth, content, size, the sector limit or memory
// allows no split. `depthLeft` is the number of levels that may still be added below it.
void SceneSectorManager::RecursivelySectorize(uint32_t sector, uint32_t depthLeft)
{
    if (depthLeft == 0) {
        ++iLeafSectorCount;
        return;
    }
    float split = 0.0f;
    SplitAxis axis;
    if (pScene != nullptr && pScene->GetTerrain() != nullptr) {
        // Over a terrain the sides are cut first, and the height only where no sideways cut is
        // possible.
        axis = FindBestSplitAxis(sector, true, false, split);
        if (axis == kSplitAxisNone)
            axis = FindBestSplitAxis(sector, false, true, split);
    } else {
        axis = FindBestSplitAxis(sector, true, true, split);
    }
    // The two children will stand side by side from this index on, behind all sectors made so far.
    uint32_t const first = aSectors.GetCount();
    // The count starts at 1 and grows by 2, so it stops at 65535: two more would make 65537, above
    // the limit of 65536. The warning is given once per sectorization.
    if (axis != kSplitAxisNone && first + 2 > kSectorMaxCount) {
        if (!bSectorLimitReached)
            Log::WarningF(LogCategory::kNone, "Scene '%s': sectorization stopped at %u sectors",
                          pScene != nullptr ? pScene->GetName().GetBuffer() : "", first);
        bSectorLimitReached = true;
        axis = kSplitAxisNone;
    }
    if (axis == kSplitAxisNone || aSectors.AddEmpty(2, true) != first) {
        // If adding failed halfway, what was added is taken back, so that no sector without a
        // parent stays in the array.
        if (aSectors.GetCount() > first)
            aSectors.RemoveAt(first, aSectors.GetCount() - first);
        ++iLeafSectorCount;
        aSectors[sector].iSplitAxis = kSplitAxisNone;
        aSectors[sector].fSplitValue = 0.0f;
        return;
    }
    int const a = axis - 1;
    for (uint32_t child = first; child < first + 2; ++child) {
        // The reference is taken after the array has grown, and sectors are indexed afresh
        // elsewhere here, because growing may move them.
        Sector &s = aSectors[child];
        s.iParent = sector;
        s.iDepth = uint16_t(aSectors[sector].iDepth + 1);
        s.oBox = aSectors[sector].oBox;
    }
    // The first child gets the part above the split, the second the part below. A box from 0 to 10
    // cut at 4 gives 4 to 10 and 0 to 4.
    Vector3 corner = aSectors[first].oBox.GetMin();
    corner[a] = split;
    aSectors[first].oBox.SetMin(corner);
    corner = aSectors[first + 1].oBox.GetMax();
    corner[a] = split;
    aSectors[first + 1].oBox.SetMax(corner);
    aSectors[sector].iUpperChild = first;
    aSectors[sector].iLowerChild = first + 1;
    aSectors[sector].iSplitAxis = axis;
    aSectors[sector].fSplitValue = split;
    // The upper half is finished before the lower one starts, so when the sector limit is near,
    // the upper half uses the remaining room first.
    RecursivelySectorize(first, depthLeft - 1);
    RecursivelySectorize(first + 1, depthLeft - 1);
}

bool SceneSectorManager::Sectorize()
{
    if (pScene == nullptr)
        return false;
    Clear();
    uint16_t const reservedDepth = iMaxDepth < kSectorMaxReservedDepth ? iMaxDepth : kSectorMaxReservedDepth;
    // Depth 3 reserves 16 places, enough for the 15 sectors of a full tree.
    aSectors.Reserve(1u << (reservedDepth + 1));
    aSectors.AddEmpty(1, true);
    // If not even the root fits, the scene is left without sectors and the result is still true.
    if (aSectors.IsEmpty())
        return true;
    aSectors[0].oBox = ComputeRootSectorBoundingBox();
    bSectorLimitReached = false;
    RecursivelySectorize(0, iMaxDepth);
    // Must follow the splitting, since objects keep sector indices that mean nothing in the new
    // tree. The terrain's nodes need the same.
    pScene->ForceUpdateAllObjectsSectors();
    if (pScene->GetTerrain() != nullptr)
        SceneGeometryAccess::Get().UpdateTerrainNodesSectors(*pScene);
    Log::MessageF(LogCategory::kNone, "Scene '%s' successfully sectorized (%d sectors)",
                  pScene->GetName().GetBuffer(), int(aSectors.GetCount()));
    return true;
}

// Looks only at chunks lying whole inside the box. `top` is written even when the result is false.
bool SceneSectorManager::FindTerrainHeightMaxInBox(Box const &b, float &top) const
{
    float const start = 1.1754944e-38f;
    top = start;
    if (!HasTerrainChunks())
        return false;
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    for (uint32_t i = 0; i < access.GetTerrainChunkCount(*pScene); ++i) {
        Box const cb = access.GetTerrainChunkBoundingBox(*pScene, i);
        if (b.Contains(cb, kSectorMargin) && cb.GetMax().y > top)
            top = cb.GetMax().y;
    }
    return top != start;
}

// ---------------------------------------------------------------------------
// Queries

uint32_t SceneSectorManager::FindSector(Vector3 const &p) const
{
    if (aSectors.IsEmpty() || !aSectors[0].oBox.IsInside(p))
        return kNoSector;
    return RecursivelyFindSector(0, p);
}

// Walks down in a loop, following the child whose box holds the point, and stops where neither
// does. The upper child is asked first, so it takes a point that both boxes accept.
uint32_t SceneSectorManager::RecursivelyFindSector(uint32_t start, Vector3 const &p) const
{
    uint32_t current = start;
    while (current < aSectors.GetCount()) {
        Sector const &s = aSectors[current];
        if (s.iUpperChild != kNoSector && aSectors[s.iUpperChild].oBox.IsInside(p))
            current = s.iUpperChild;
        else if (s.iLowerChild != kNoSector && aSectors[s.iLowerChild].oBox.IsInside(p))
            current = s.iLowerChild;
        else
            return current;
    }
    return kNoSector;
}

// Finds the deepest sector that holds the box whole. With a split at 50, a box from 60 to 70 goes
// to the upper child, 10 to 50 to the lower, and 45 to 55 stays with the parent, so the answer
// need not be a leaf. Only split values are compared, so the caller must first check that the
// start sector contains the box.
uint32_t SceneSectorManager::RecursivelyFindBestSector(uint32_t start, Box const &b) const
{
    uint32_t current = start;
    while (current < aSectors.GetCount()) {
        Sector const &s = aSectors[current];
        if (s.iSplitAxis == kSplitAxisNone)
            return current;
        int const a = s.iSplitAxis - 1;
        if (s.fSplitValue <= b.GetMin()[a] + kSectorMargin)
            current = s.iUpperChild;
        else if (s.fSplitValue >= b.GetMax()[a] - kSectorMargin)
            current = s.iLowerChild;
        else
            return current;
    }
    return kNoSector;
}

bool SceneSectorManager::RootSectorContains(Box const &b) const
{
    return !aSectors.IsEmpty() && aSectors[0].oBox.Contains(b, kSectorMargin);
}

void SceneSectorManager::UpdateObject(Object *object, Box const *b) const
{
    if (aSectors.IsEmpty() || object == nullptr)
        return;
    Box const &box = b != nullptr ? *b : object->GetBoundingBox();
    // An object that sticks out of the root gets kNoSector, which IsSectorMarkedInFrustum treats
    // as marked, so it is not lost from view.
    object->iSector = RootSectorContains(box) ? RecursivelyFindBestSector(0, box) : kNoSector;
}

bool SceneSectorManager::MarkSectorsInFrustum(Frustum const &frustum)
{
    if (aSectors.IsEmpty())
        return false;
    // Raising the counter makes all earlier marks stale at once, without a pass to clear them. The
    // marks therefore stand for the latest frustum alone.
    ++iFrustumMark;
    RecursivelyMarkSectorsInFrustum(0, frustum);
    return true;
}

void SceneSectorManager::RecursivelyMarkSectorsInFrustum(uint32_t sector, Frustum const &frustum)
{
    // The range test also ends the recursion at leaves, whose child links are kNoSector. A sector
    // outside the frustum takes its whole subtree with it, because children lie within their
    // parent's box.
    if (sector >= aSectors.GetCount() || !frustum.IntersectFast(aSectors[sector].oBox))
        return;
    aSectors[sector].iFrustumMark = iFrustumMark;
    RecursivelyMarkSectorsInFrustum(aSectors[sector].iUpperChild, frustum);
    RecursivelyMarkSectorsInFrustum(aSectors[sector].iLowerChild, frustum);
}

bool SceneSectorManager::IsSectorMarkedInFrustum(uint32_t i) const
{
    if (i == kNoSector || i >= aSectors.GetCount())
        return true;
    return aSectors[i].iFrustumMark == iFrustumMark;
}

// Two sectors overlap when they are the same or one is an ancestor of the other. The deeper one is
// climbed to the depth of the shallower: if that leads to the shallower itself, they overlap.
// Different sectors of equal depth never do.
bool SceneSectorManager::AreSectorsOverlapping(uint32_t a, uint32_t b) const
{
    if (a == b || a == kNoSector || b == kNoSector)
        return true;
    if (a >= aSectors.GetCount() || b >= aSectors.GetCount())
        return true;
    if (aSectors[a].iDepth == aSectors[b].iDepth)
        return false;
    uint32_t deep = aSectors[a].iDepth > aSectors[b].iDepth ? a : b;
    uint32_t const shallow = deep == a ? b : a;
    while (deep < aSectors.GetCount() && aSectors[deep].iDepth > aSectors[shallow].iDepth)
        deep = aSectors[deep].iParent;
    return deep == shallow;
}

// ---------------------------------------------------------------------------
// Persistence and copying

bool SceneSectorManager::Load(File &file, unsigned char v)
{
    iLeafSectorCount = 0;
    if (v > 29)
        file >> iFlags;
    uint16_t maxDepth = iMaxDepth;
    file >> maxDepth >> iMinLeafObjects >> vMinLeafSize;
    SetMaxDepth(maxDepth);
    if (v > 34) {
        // Read and ignored; Save writes a word here, so skipping the read would shift all that
        // follows.
        uint16_t reserved = 0;
        Vector3 min, max;
        uint16_t resolution = iPVSComputationResolution;
        file >> resolution >> reserved >> min >> max;
        // Through the setter: a stored value outside 4..512 would give no
        // samples or an unbounded count of them.
        SetPVSComputationResolution(resolution);
        oPVSComputationArea.Set(min, max);
    }
    uint32_t count = 0;
    file >> count;
    if (file.HasError())
        return false;
    // Each record takes at least 45 bytes, so a larger count is rejected before memory is claimed
    // for it. The product is formed in 64 bits because 100 million records would already overflow
    // 32.
    if (uint64_t(count) * kSectorRecordFixedSize > SectorBytesLeft(file)) {
        file.MarkReadError("a sector count larger than its section");
        Clear();
        return false;
    }
    if (count > kSectorMaxCount) {
        // No split makes a tree this large: its records are passed over,
        // and the scene sectorizes again.
        Log::WarningF(LogCategory::kLoadSave, "Scene file '%s': sector tree dropped (%u sectors, more than %u)",
                      file.GetFilePath().GetBuffer(), count, kSectorMaxCount);
        Clear();
        // The records still have to be stepped through, since the largest allowed area may follow
        // them in the file.
        if (!SkipSectorRecords(file, count))
            return false;
    } else if (count > 0 && !ReadSectorRecords(file, count)) {
        return false;
    }
    if (v > 38) {
        Vector3 min, max;
        file >> min >> max;
        oMaxArea.Set(min, max);
    }
    return !file.HasError();
}

// Fails on read errors or lack of memory. A tree that reads well but cannot be used is dropped
// with a true result, as the file is then in the right place to read on.
bool SceneSectorManager::ReadSectorRecords(File &file, uint32_t count)
{
    // The flags word was just read: only the sectors are replaced.
    RemoveSectors();
    if (!aSectors.Reserve(count) || aSectors.AddEmpty(count, true) != 0) {
        RemoveSectors();
        return false;
    }
    uint32_t const setBytes = SectorByteCount(count);
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        Sector &s = aSectors[i];
        int32_t parent = 0, upper = 0, lower = 0;
        uint32_t bytes = 0;
        file >> parent >> upper >> lower >> s.iSplitAxis >> s.fSplitValue >> bytes;
        s.iParent = uint32_t(parent);
        s.iUpperChild = uint32_t(upper);
        s.iLowerChild = uint32_t(lower);
        // Checked before the copy below, which reads straight from the file's data.
        if (bytes > SectorBytesLeft(file)) {
            file.MarkReadError("a sector's visible set runs past its section");
            break;
        }
        if (bytes > 0 && s.oPVS.Create(count)) {
            // A stored set may be shorter or longer than the tree needs. For 20 sectors 3 bytes
            // are needed: of 5 stored, 3 are copied; of 2 stored, the last byte stays zero. The
            // file moves on by the stored size in any case, even when no set was created.
            uint32_t const kept = bytes < setBytes ? bytes : setBytes;
            std::memcpy(s.oPVS.GetBytes(), file.GetData(file.GetOffset()), kept);
        }
        file.Forward(bytes);
        Vector3 min, max;
        file >> min >> max;
        s.oBox.Set(min, max);
        // RecursivelyFindBestSector recognises a leaf by its axis; a leftover axis on a leaf would
        // lead it on to a missing child.
        if (s.iUpperChild == kNoSector && s.iLowerChild == kNoSector) {
            s.iSplitAxis = kSplitAxisNone;
            ++iLeafSectorCount;
        }
    }
    if (file.HasError()) {
        RemoveSectors();
        return false;
    }
    // Links that could lead out of the array or round in circles make the
    // tree unusable: it is dropped, and the scene sectorizes again.
    if (!AreSectorLinksValid()) {
        Log::WarningF(LogCategory::kLoadSave, "Scene file '%s': sector tree dropped (bad sector links)",
                      file.GetFilePath().GetBuffer());
        Clear();
        return true;
    }
    // The walks over the tree go as deep as it is; no split goes deeper
    // than the deepest setting.
    for (uint32_t i = 1; i < count; ++i) {
        // The depth is not stored, so it is rebuilt here. Parents stand before their children, so
        // the parent's depth is already final.
        uint32_t const depth = aSectors[aSectors[i].iParent].iDepth + 1u;
        if (depth > kMaxMaxDepth) {
            Log::WarningF(LogCategory::kLoadSave, "Scene file '%s': sector tree dropped (deeper than %u levels)",
                          file.GetFilePath().GetBuffer(), unsigned(kMaxMaxDepth));
            Clear();
            return true;
        }
        aSectors[i].iDepth = uint16_t(depth);
    }
    return true;
}

// Mirrors ReadSectorRecords field by field, so that the file ends up just behind the last record.
bool SceneSectorManager::SkipSectorRecords(File &file, uint32_t count)
{
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        int32_t links[3] = {};
        uint8_t axis = 0;
        float split = 0.0f;
        uint32_t bytes = 0;
        file >> links[0] >> links[1] >> links[2] >> axis >> split >> bytes;
        if (bytes > SectorBytesLeft(file)) {
            file.MarkReadError("a sector's visible set runs past its section");
            break;
        }
        Vector3 min, max;
        file.Forward(bytes) >> min >> max;
    }
    return !file.HasError();
}

// Checks the links alone, not boxes or split values. The loops that go up or down the tree depend
// on these rules to come to an end.
bool SceneSectorManager::AreSectorLinksValid() const
{
    uint32_t const count = aSectors.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Sector const &s = aSectors[i];
        // A parent must have a smaller index than its child, so a climb always reaches the root
        // and cannot circle.
        if (i == 0 ? s.iParent != kNoSector : s.iParent >= i)
            return false;
        // Every sector but the root is one of its parent's two children.
        if (i > 0 && aSectors[s.iParent].iUpperChild != i && aSectors[s.iParent].iLowerChild != i)
            return false;
        bool const leaf = s.iUpperChild == kNoSector && s.iLowerChild == kNoSector;
        if (leaf)
            continue;
        // A sector has two children or none, as a single kNoSector fails the range test. The axis
        // is checked because it is later used as a vector index.
        if (s.iUpperChild <= i || s.iUpperChild >= count || s.iLowerChild <= i || s.iLowerChild >= count ||
            s.iUpperChild == s.iLowerChild || s.iSplitAxis < kSplitAxisX || s.iSplitAxis > kSplitAxisZ)
            return false;
        if (aSectors[s.iUpperChild].iParent != i || aSectors[s.iLowerChild].iParent != i)
            return false;
    }
    return true;
}

// Writes the newest layout, including the fields Load reads only from later versions. Depths and
// the leaf count are left out, as loading works them out again.
bool SceneSectorManager::Save(File &file) const
{
    uint16_t const reserved = 1;
    file << iFlags << iMaxDepth << iMinLeafObjects << vMinLeafSize;
    file << iPVSComputationResolution << reserved << oPVSComputationArea.GetMin()
         << oPVSComputationArea.GetMax();
    file << aSectors.GetCount();
    for (uint32_t i = 0; i < aSectors.GetCount(); ++i) {
        Sector const &s = aSectors[i];
        // The set's size is written even when it is 0, which tells the reader that no set bytes
        // follow.
        file << int32_t(s.iParent) << int32_t(s.iUpperChild) << int32_t(s.iLowerChild) << s.iSplitAxis
             << s.fSplitValue << s.oPVS.GetByteCount();
        if (!s.oPVS.IsEmpty())
            file.WriteBuffer(s.oPVS.GetBytes(), 1, s.oPVS.GetByteCount());
        file << s.oBox.GetMin() << s.oBox.GetMax();
    }
    file << oMaxArea.GetMin() << oMaxArea.GetMax();
    return true;
}

bool SceneSectorManager::Copy(SceneSectorManager const *other)
{
    // Without this test, Clear would empty the very tree that is to be copied.
    if (other == this)
        return true;
    Clear();
    // Copying from null just leaves the tree empty, with the settings as they were.
    if (other == nullptr)
        return true;
    iFlags = other->iFlags;
    iMinLeafObjects = other->iMinLeafObjects;
    iMaxDepth = other->iMaxDepth;
    vMinLeafSize = other->vMinLeafSize;
    iLeafSectorCount = other->iLeafSectorCount;
    iPVSComputationResolution = other->iPVSComputationResolution;
    oPVSComputationArea = other->oPVSComputationArea;
    oMaxArea = other->oMaxArea;
    aSectors.Copy(other->aSectors);
    // Marks have a meaning only against the counter of the manager that set them, so the other's
    // are not carried over.
    for (uint32_t i = 0; i < aSectors.GetCount(); ++i)
        aSectors[i].iFrustumMark = 0;
    return true;
}

} // namespace Tovarin::EngineCore
