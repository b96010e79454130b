/*
 * Holds a triangle soup in a binary tree of axis-aligned splits and answers segment and sphere
 * queries against it. Build copies the corners, splits nodes recursively, keeps each triangle that
 * straddles a split in the node that was split, and then lays a flat 2D grid over the longer of
 * these per-node lists. Segment queries go down through GetSegmentChildren, which cuts the segment
 * at each split, and test a node's own triangles through VisitOwnTriangles, which uses the grid
 * where there is one. The sphere query prunes by node boxes and does not use the grids. Nodes,
 * triangles and grids refer to one another by array index, so they are valid only together and
 * until the next Build or Clear.
 */
#include "scene/Octree.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

// The stored normal and the one the nearest query reports.
Vector3 OctreeTriangleNormal(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2)
{
    // The edges are normalized before the cross product, so the triangle's size does not scale the
    // intermediate result. The corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) gives
    // (0,0,1), and swapping two corners flips it.
    return (p1 - p0).Normalized().CrossProduct((p2 - p1).Normalized()).Normalized();
}

// Front-facing sphere hits need the centre clearly in front of the face.
constexpr float kOctreeFrontFacingLimit = -1e-10f;

// A segment's part is cut at a split with this margin (times one plus the
// split's distance from the origin, in world units) on each side, so that a
// hit the triangle test finds a rounding error away from its node's box is
// still reached.
constexpr float kOctreeSplitMargin = 1e-3f;

// A node's own triangles get a grid when there are more of them than this.
constexpr uint32_t kOctreeGridMinTriangles = 4;
// About this many triangles a cell, and at most this many cells an axis.
constexpr uint32_t kOctreeGridTrianglesPerCell = 2;
// Bounds one grid to 64 * 64 cells, so a node takes at most 4097 entries of aGridStarts.
constexpr uint32_t kOctreeGridMaxCells = 64;
// A segment's piece crossing more cells than this tests the whole list.
constexpr uint32_t kOctreeGridMaxQueryCells = 16;

// The cell of a coordinate along one grid axis. Rising with the coordinate,
// so a triangle whose bounds meet a range has a cell within the range's.
uint32_t OctreeGridCell(float value, float origin, float scale, uint32_t cells)
{
    // With 6 cells over an extent of 10 the scale is 0.6, so an offset of 4 gives 2.4 and cell 2.
    // The upper bound itself gives 6, one past the end, and is clamped to cell 5.
    float const place = std::floor((value - origin) * scale);
    // Written as a negated comparison so that NaN also lands in cell 0, before the conversion to
    // an unsigned integer, which is undefined for NaN and for values out of range.
    if (!(place > 0.0f))
        return 0;
    return place >= float(cells - 1) ? cells - 1 : uint32_t(place);
}

} // namespace

// The arrays are emptied together because they index one another: aGridOfNode runs parallel to
// aNodes, and its values point into aGrids, whose iFirstStart points into aGridStarts.
void Octree::Clear()
{
    aNodes.RemoveAll(true, true);
    aTriangles.RemoveAll(true, true);
    aGridOfNode.RemoveAll(true, true);
    aGrids.RemoveAll(true, true);
    aGridStarts.RemoveAll(true, true);
    aGridEntries.RemoveAll(true, true);
    iDepth = 0;
}

// Takes three consecutive points per triangle, so triangle i is made of points 3i to 3i + 2, and i
// is the index the queries report. The former contents are dropped first, even when the new points
// are rejected.
void Octree::Build(Array<Vector3> const &points, uint32_t maxDepth)
{
    Clear();
    uint32_t const count = points.GetCount();
    // An empty list, or one such as 7 points that does not divide into triangles, leaves the tree
    // without nodes. The queries check for that before they touch the root.
    if (count == 0 || count % 3 != 0)
        return;
    aTriangles.Reserve(count / 3);
    for (uint32_t i = 0; i < count; i += 3) {
        Triangle triangle;
        triangle.aPoints[0] = points[i];
        triangle.aPoints[1] = points[i + 1];
        triangle.aPoints[2] = points[i + 2];
        triangle.vNormal = OctreeTriangleNormal(points[i], points[i + 1], points[i + 2]);
        aTriangles.Add(triangle);
    }
    aNodes.Reserve(2 * count);
    aNodes.AddEmpty(1, true);
    aNodes[0].oBox = ComputeRootNodeBoundingBox(points);
    // BuildRecursive only ever lowers this, so it has to start at the full depth. With maxDepth 8
    // and the deepest split made with 6 levels left, the depth comes out as 8 - 6 + 1 = 3; a root
    // that is never split gives 1.
    iDepthTracker = maxDepth;
    Array<uint32_t> all;
    all.Reserve(aTriangles.GetCount());
    for (uint32_t i = 0; i < aTriangles.GetCount(); ++i)
        all.Add(i);
    BuildRecursive(0, maxDepth, all);
    // Has to follow the recursion: the grids are made from the finished own lists, and aGridOfNode
    // is sized by the final node count.
    BuildOwnGrids();
    // The tracker holds the smallest depth left at which a node was split.
    iDepth = maxDepth - iDepthTracker + 1;
}

// Needs at least one point, because the box is seeded with the first. Seeding with a real point
// keeps the origin out of the box when the geometry lies far from it.
Box Octree::ComputeRootNodeBoundingBox(Array<Vector3> const &points)
{
    Box box(points[0], points[0]);
    for (uint32_t i = 1; i < points.GetCount(); ++i)
        box.AddPoint(points[i]);
    return box;
}

// Picks the longest side of the node's box. Equal x and y with a shorter z give y, and a cube
// gives z.
Octree::SplitAxis Octree::FindBestSplitAxis(uint32_t node) const
{
    Vector3 const e = aNodes[node].oBox.GetSize();
    // Ties go to the later axis.
    if (e.y < e.x)
        return e.x > e.z ? kSplitAxisX : kSplitAxisZ;
    return e.z < e.y ? kSplitAxisY : kSplitAxisZ;
}

// Splits at an existing corner coordinate instead of the mean itself, so at least one corner lies
// exactly on the plane. For corners at 0, 1, 2, 3, 4 and 11 the mean is 3.5; 3 and 4 are equally
// near, and 3 wins when it comes first. The list must not be empty, since the code divides by its
// length and reads its first entry.
float Octree::FindSplitValue(uint8_t axis, Array<uint32_t> const &triangles) const
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < triangles.GetCount(); ++i)
        for (Vector3 const &p : aTriangles[triangles[i]].aPoints)
            sum += p[axis];
    float const mean = sum / float(3 * triangles.GetCount());
    // The corner coordinate nearest to the mean, the first one on ties.
    float split = aTriangles[triangles[0]].aPoints[0][axis];
    for (uint32_t i = 0; i < triangles.GetCount(); ++i)
        for (Vector3 const &p : aTriangles[triangles[i]].aPoints)
            if (Math::Abs(p[axis] - mean) < Math::Abs(split - mean))
                split = p[axis];
    return split;
}

// Testing the corners is enough: a box is convex, so it holds the whole triangle when it holds all
// three.
bool Octree::IsTriangleInside(uint32_t triangle, Box const &box) const
{
    for (Vector3 const &p : aTriangles[triangle].aPoints)
        if (!box.IsInside(p))
            return false;
    return true;
}

// Returns the new node's index, or kNone when the array cannot grow. The box is taken by
// reference, so it must not be one stored in aNodes, which may move while growing; BuildRecursive
// passes local copies.
uint32_t Octree::AppendChild(uint32_t parent, Box const &box)
{
    uint32_t const index = aNodes.GetCount();
    if (aNodes.AddEmpty(1, true) == Array<Node>::kInvalidIndex)
        return kNone;
    aNodes[index].iParent = parent;
    aNodes[index].oBox = box;
    return index;
}

// Hands each triangle of the list to one place only: the upper child, the lower child or this
// node's own list. This is why a query that goes down both sides does not report a triangle twice.
// Every triangle passed to a child lies wholly inside that child's box.
void Octree::BuildRecursive(uint32_t node, uint32_t depthLeft, Array<uint32_t> const &triangles)
{
    if (triangles.IsEmpty())
        return;
    // The depth limit also ends the recursion when a split sends the whole list to one side, as
    // the list alone would then not shrink.
    if (depthLeft == 0 || triangles.GetCount() <= kMaxTrianglesPerLeaf) {
        aNodes[node].aTriangles.Append(triangles);
        return;
    }
    if (depthLeft < iDepthTracker)
        iDepthTracker = depthLeft;
    SplitAxis const splitAxis = FindBestSplitAxis(node);
    // The split axis values are one above the component index, which leaves kSplitAxisNone apart
    // from x, y and z. GetSegmentChildren undoes the offset in the same way.
    uint8_t const axis = uint8_t(splitAxis - 1);
    float const split = FindSplitValue(axis, triangles);
    aNodes[node].iSplitAxis = splitAxis;
    aNodes[node].fSplitValue = split;
    // Both child boxes start as copies of the node's box and have one face moved to the split, so
    // they share that plane and together fill the parent. Upper means the side with the larger
    // coordinates.
    Box upperBox = aNodes[node].oBox;
    Box lowerBox = aNodes[node].oBox;
    Vector3 corner = upperBox.GetMin();
    corner[axis] = split;
    upperBox.SetMin(corner);
    corner = lowerBox.GetMax();
    corner[axis] = split;
    lowerBox.SetMax(corner);

    // A triangle lying in the splitting plane fits both: it goes up.
    Array<uint32_t> upper, lower, kept;
    for (uint32_t i = 0; i < triangles.GetCount(); ++i) {
        uint32_t const t = triangles[i];
        if (IsTriangleInside(t, upperBox))
            upper.Add(t);
        else if (IsTriangleInside(t, lowerBox))
            lower.Add(t);
        else
            kept.Add(t);
    }
    // What is left crosses the plane, so it belongs to neither child. A split node can therefore
    // own triangles as well, and the queries have to test own lists at every level, not just in
    // the leaves.
    aNodes[node].aTriangles.Append(kept);
    // Appending children may move the node array: nodes are addressed by
    // index only.
    if (!upper.IsEmpty()) {
        uint32_t const child = AppendChild(node, upperBox);
        if (child != kNone) {
            aNodes[node].iUpperChild = child;
            BuildRecursive(child, depthLeft - 1, upper);
        }
    }
    if (!lower.IsEmpty()) {
        uint32_t const child = AppendChild(node, lowerBox);
        if (child != kNone) {
            aNodes[node].iLowerChild = child;
            BuildRecursive(child, depthLeft - 1, lower);
        }
    }
}

void Octree::BuildOwnGrids()
{
    // Without room for them the queries test every triangle as before.
    if (!aGridOfNode.Reserve(aNodes.GetCount()))
        return;
    // The loop below writes each entry before it is read, and kNone is set first so that a node
    // whose grid is not built falls back to its plain list.
    aGridOfNode.AddEmpty(aNodes.GetCount(), false);
    for (uint32_t node = 0; node < aNodes.GetCount(); ++node) {
        aGridOfNode[node] = kNone;
        if (aNodes[node].aTriangles.GetCount() > kOctreeGridMinTriangles)
            BuildOwnGrid(node);
    }
}

// Sorts the node's own triangles into a 2D grid by their bounds on two axes. A triangle is entered
// in each cell its bounds meet, so it may appear several times. On an early return aGridOfNode
// keeps kNone for this node.
void Octree::BuildOwnGrid(uint32_t node)
{
    Array<uint32_t> const &list = aNodes[node].aTriangles;
    uint32_t const count = list.GetCount();
    OwnGrid grid;
    // The bounds come from the own triangles, not from the node's box, which can be much larger
    // than the strip of triangles around the split.
    grid.oBounds = Box(aTriangles[list[0]].aPoints[0], aTriangles[list[0]].aPoints[0]);
    for (uint32_t i = 0; i < count; ++i)
        for (Vector3 const &p : aTriangles[list[i]].aPoints)
            grid.oBounds.AddPoint(p);
    // The two widest axes of the bounds; across a split the third is thin.
    Vector3 const size = grid.oBounds.GetSize();
    uint8_t thin = 0;
    for (uint8_t axis = 1; axis < 3; ++axis)
        if (size[axis] < size[thin])
            thin = axis;
    // The two axes other than the thin one, in rising order: thin x gives y and z, thin y gives x
    // and z, thin z gives x and y.
    grid.iAxisU = thin == 0 ? 1 : 0;
    grid.iAxisV = thin == 2 ? 1 : 2;
    float const extentU = size[grid.iAxisU];
    float const extentV = size[grid.iAxisV];
    // Cells shaped like the bounds, about two triangles each.
    float const wanted = float(count / kOctreeGridTrianglesPerCell);
    // Solves cellsU * cellsV = wanted with cellsU / cellsV equal to the ratio of the extents. For
    // 40 triangles over 10 by 5, wanted is 20, cellsU is sqrt(40), rounded to 6, and cellsV is 20
    // / 6, rounded to 3. An axis without extent gets a single cell, which also keeps the divisions
    // away from zero.
    float cellsU = extentV > 0.0f ? std::sqrt(wanted * extentU / extentV) : wanted;
    cellsU = extentU > 0.0f ? std::fmin(std::fmax(std::round(cellsU), 1.0f), float(kOctreeGridMaxCells)) : 1.0f;
    float cellsV = extentV > 0.0f ? std::round(wanted / cellsU) : 1.0f;
    cellsV = std::fmin(std::fmax(cellsV, 1.0f), float(kOctreeGridMaxCells));
    grid.iCellsU = uint32_t(cellsU);
    grid.iCellsV = uint32_t(cellsV);
    grid.fOriginU = grid.oBounds.GetMin()[grid.iAxisU];
    grid.fOriginV = grid.oBounds.GetMin()[grid.iAxisV];
    // A zero scale puts each finite coordinate in cell 0, which fits the single cell of a flat
    // axis.
    grid.fScaleU = extentU > 0.0f ? float(grid.iCellsU) / extentU : 0.0f;
    grid.fScaleV = extentV > 0.0f ? float(grid.iCellsV) / extentV : 0.0f;
    // Kept for the queries, which scale their margin by the largest coordinate in play.
    for (int axis = 0; axis < 3; ++axis)
        grid.fLargest = Math::Max(grid.fLargest, std::fabs(grid.oBounds.GetMin()[axis]),
                                  std::fabs(grid.oBounds.GetMax()[axis]));

    // Counted, then filled in list order so that every cell lists ascending
    // places.
    uint32_t const cells = grid.iCellsU * grid.iCellsV;
    grid.iFirstStart = aGridStarts.GetCount();
    uint32_t const firstEntry = aGridEntries.GetCount();
    // Room in aGrids is secured here too, before anything is written, so that the Add at the end
    // has its place ready. The extra start lets the last cell find its end the way the others do.
    if (!aGridStarts.Reserve(grid.iFirstStart + cells + 1) || !aGrids.Reserve(aGrids.GetCount() + 1))
        return;
    aGridStarts.AddEmpty(cells + 1, false);
    // This raw pointer holds only as long as aGridStarts does not grow; the code below adds to
    // aGridEntries and aGrids alone.
    uint32_t *starts = aGridStarts.GetData() + grid.iFirstStart;
    for (uint32_t c = 0; c <= cells; ++c)
        starts[c] = 0;
    // Shared by the counting and the filling pass. Both must get the same cells, or the filling
    // would run past the space counted for a cell.
    auto cellRange = [&grid](Triangle const &t, uint32_t (&range)[4]) {
        Vector3 const &p0 = t.aPoints[0];
        Vector3 const &p1 = t.aPoints[1];
        Vector3 const &p2 = t.aPoints[2];
        uint8_t const u = grid.iAxisU;
        uint8_t const v = grid.iAxisV;
        range[0] = OctreeGridCell(Math::Min(p0[u], p1[u], p2[u]), grid.fOriginU, grid.fScaleU, grid.iCellsU);
        range[1] = OctreeGridCell(Math::Max(p0[u], p1[u], p2[u]), grid.fOriginU, grid.fScaleU, grid.iCellsU);
        range[2] = OctreeGridCell(Math::Min(p0[v], p1[v], p2[v]), grid.fOriginV, grid.fScaleV, grid.iCellsV);
        range[3] = OctreeGridCell(Math::Max(p0[v], p1[v], p2[v]), grid.fOriginV, grid.fScaleV, grid.iCellsV);
    };
    uint32_t range[4];
    // Counts go one slot up, so that the running sum turns them into starts. With counts 2, 0, 3
    // and firstEntry 100 the starts become 100, 102, 102, 105, and an empty cell has equal start
    // and end.
    for (uint32_t i = 0; i < count; ++i) {
        cellRange(aTriangles[list[i]], range);
        for (uint32_t cv = range[2]; cv <= range[3]; ++cv)
            for (uint32_t cu = range[0]; cu <= range[1]; ++cu)
                ++starts[cv * grid.iCellsU + cu + 1];
    }
    starts[0] = firstEntry;
    for (uint32_t c = 1; c <= cells; ++c)
        starts[c] += starts[c - 1];
    // The starts are absolute positions in aGridEntries, so the last one is the total size needed.
    // On failure the block of starts just added is taken out again, and the node goes without a
    // grid.
    if (!aGridEntries.Reserve(starts[cells])) {
        aGridStarts.RemoveAt(grid.iFirstStart, cells + 1);
        return;
    }
    aGridEntries.AddEmpty(starts[cells] - firstEntry, false);
    // Each cell's start serves as its next free entry while filling, so
    // it ends at the next cell's start; shifted back after.
    for (uint32_t i = 0; i < count; ++i) {
        // The entries hold places in the node's own list, not triangle indices; VisitOwnTriangles
        // maps them back through that list.
        cellRange(aTriangles[list[i]], range);
        for (uint32_t cv = range[2]; cv <= range[3]; ++cv)
            for (uint32_t cu = range[0]; cu <= range[1]; ++cu)
                aGridEntries[starts[cv * grid.iCellsU + cu]++] = i;
    }
    // After filling, the starts of the example read 102, 102, 105, 105. Going down from the top
    // moves each value up one slot before it is overwritten, and firstEntry then restores the
    // first.
    for (uint32_t c = cells; c > 0; --c)
        starts[c] = starts[c - 1];
    starts[0] = firstEntry;
    // Set last, so queries see a grid only once its starts and entries are complete.
    aGridOfNode[node] = aGrids.Add(grid);
}

// Calls visit with the index of each own triangle the segment might hit, until visit returns true.
// With or without a grid the order is that of the own list, so results that depend on order, such
// as ties for the nearest hit, do not change with the grid.
template <typename Visit>
void Octree::VisitOwnTriangles(uint32_t node, Ray3 const &segment, Visit &&visit) const
{
    Array<uint32_t> const &list = aNodes[node].aTriangles;
    // The bounds check covers the case where aGridOfNode could not be reserved and stayed empty.
    uint32_t const gridIndex = node < aGridOfNode.GetCount() ? aGridOfNode[node] : kNone;
    bool whole = gridIndex == kNone;
    uint32_t range[4] = {0, 0, 0, 0};
    if (!whole) {
        OwnGrid const &grid = aGrids[gridIndex];
        // The piece of the segment within the bounds, with a margin: no
        // triangle outside it can be hit. The margin is that of the splits,
        // scaled by the largest coordinate in play so that it outweighs the
        // rounding of the crossings worked out below.
        Vector3 const &origin = segment.GetOrigin();
        Vector3 const &endPoint = segment.GetEndPoint();
        Vector3 const run = endPoint - origin;
        // Taking the segment's coordinates into account matters for a small node hit from afar:
        // with a largest coordinate of 999 the margin is 0.001 * 1000 = 1.
        float largest = grid.fLargest;
        bool finite = true;
        for (int axis = 0; axis < 3; ++axis) {
            largest = Math::Max(largest, std::fabs(origin[axis]), std::fabs(endPoint[axis]));
            finite = finite && std::isfinite(origin[axis]) && std::isfinite(endPoint[axis]) &&
                     std::isfinite(run[axis]);
        }
        float const margin = kOctreeSplitMargin * (1.0f + largest);
        // Not a finite segment: every triangle is tested, as without a grid.
        whole = !finite || !(margin < FLT_MAX);
        float start = 0.0f;
        float end = 1.0f;
        // Narrows the range of fractions along the segment, one axis at a time. From origin 0 with
        // run 10, a slab from 2 to 4 leaves 0.2 to 0.4; from 10 with run -10 the crossings come
        // out as 0.8 and 0.6 and are swapped.
        for (int axis = 0; axis < 3 && !whole; ++axis) {
            float const lo = grid.oBounds.GetMin()[axis] - margin;
            float const hi = grid.oBounds.GetMax()[axis] + margin;
            // Parallel to the slab there is no crossing to divide for: the segment is either
            // outside for its whole length or not limited by this axis.
            if (run[axis] == 0.0f) {
                if (origin[axis] < lo || origin[axis] > hi)
                    return;
                continue;
            }
            float t0 = (lo - origin[axis]) / run[axis];
            float t1 = (hi - origin[axis]) / run[axis];
            if (t0 > t1)
                std::swap(t0, t1);
            start = Math::Max(start, t0);
            end = Math::Min(end, t1);
        }
        if (!whole && start > end)
            return;
        // The cells the piece's coordinates reach, with the margin.
        float spans[2][2];
        uint8_t const axes[2] = {grid.iAxisU, grid.iAxisV};
        for (int k = 0; k < 2 && !whole; ++k) {
            uint8_t const axis = axes[k];
            // The piece is straight, so its two ends bound the coordinates it takes on this axis.
            float const a = origin[axis] + run[axis] * start;
            float const b = origin[axis] + run[axis] * end;
            spans[k][0] = Math::Min(a, b) - margin;
            spans[k][1] = Math::Max(a, b) + margin;
        }
        if (!whole) {
            range[0] = OctreeGridCell(spans[0][0], grid.fOriginU, grid.fScaleU, grid.iCellsU);
            range[1] = OctreeGridCell(spans[0][1], grid.fOriginU, grid.fScaleU, grid.iCellsU);
            range[2] = OctreeGridCell(spans[1][0], grid.fOriginV, grid.fScaleV, grid.iCellsV);
            range[3] = OctreeGridCell(spans[1][1], grid.fOriginV, grid.fScaleV, grid.iCellsV);
            // Also what keeps the fixed arrays below large enough, as each cell in the range takes
            // at most one slot. A range of 4 by 5 cells makes 20, above 16, and falls back to the
            // whole list.
            whole = (range[1] - range[0] + 1) * (range[3] - range[2] + 1) > kOctreeGridMaxQueryCells;
        }
    }
    if (whole) {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (visit(list[i]))
                return;
        return;
    }
    // The cells' lists merged: every place once, in ascending order.
    OwnGrid const &grid = aGrids[gridIndex];
    uint32_t next[kOctreeGridMaxQueryCells];
    uint32_t last[kOctreeGridMaxQueryCells];
    uint32_t lists = 0;
    for (uint32_t cv = range[2]; cv <= range[3]; ++cv)
        for (uint32_t cu = range[0]; cu <= range[1]; ++cu) {
            uint32_t const cell = grid.iFirstStart + cv * grid.iCellsU + cu;
            if (aGridStarts[cell] < aGridStarts[cell + 1]) {
                next[lists] = aGridStarts[cell];
                last[lists] = aGridStarts[cell + 1];
                ++lists;
            }
        }
    // Each round takes the smallest place at the heads of the lists and moves on every list
    // showing it. Lists 0, 3 and 3, 5 give 0, 3, 5, with 3 visited once. kNone serves as the
    // starting maximum, so it has to be larger than any place.
    for (;;) {
        uint32_t place = kNone;
        for (uint32_t k = 0; k < lists; ++k)
            if (next[k] < last[k] && aGridEntries[next[k]] < place)
                place = aGridEntries[next[k]];
        if (place == kNone)
            return;
        for (uint32_t k = 0; k < lists; ++k)
            if (next[k] < last[k] && aGridEntries[next[k]] == place)
                ++next[k];
        if (visit(list[place]))
            return;
    }
}

// Slot 0 is the upper child and slot 1 the lower, with kNone for a side that is absent or not
// reached. The fractions in a part refer to the whole segment at every depth, so a part passes
// down without rescaling.
void Octree::GetSegmentChildren(Node const &node, Ray3 const &segment, SegmentPart part,
                                uint32_t (&children)[2], SegmentPart (&parts)[2]) const
{
    children[0] = kNone;
    children[1] = kNone;
    parts[0] = part;
    parts[1] = part;
    if (node.iSplitAxis == kSplitAxisNone)
        return;
    uint8_t const axis = uint8_t(node.iSplitAxis - 1);
    float const s = node.fSplitValue;
    // A child is visited when the whole segment reaches its side (a segment
    // lying in the plane goes to the lower child only) and the node's part
    // of it comes within the margin of that side: a child the part never
    // reaches holds nothing the segment can hit.
    float const origin = segment.GetOrigin()[axis];
    float const end = segment.GetEndPoint()[axis];
    float const run = end - origin;
    float const o = origin + run * part.fStart;
    float const e = origin + run * part.fEnd;
    float const margin = kOctreeSplitMargin * (1.0f + std::fabs(s));
    // The first test uses the whole segment without a margin, the second the node's part with one.
    // Both must hold, so the margin widens the part but cannot bring in a side the full segment
    // never reaches.
    if ((s < origin || s < end) && (s < o + margin || s < e + margin))
        children[0] = node.iUpperChild;
    if ((s >= origin || s >= end) && (s >= o - margin || s >= e - margin))
        children[1] = node.iLowerChild;
    // Here the segment runs parallel to the plane, so at most one side was chosen and it keeps the
    // full part. Returning also avoids dividing by zero.
    if (run == 0.0f)
        return;
    // Each side keeps its own piece, reaching the margin past the split.
    float const crossing = (s - origin) / run;
    float const slack = margin / std::fabs(run);
    // The direction decides which side is entered first. For a split at 5 and a segment from 0 to
    // 10 the margin is 0.006, the crossing 0.5 and the slack 0.0006: the lower piece ends at
    // 0.5006 and the upper starts at 0.4994. The overlap means a hit near the plane is reached
    // from either side.
    if (run > 0.0f) {
        parts[0].fStart = std::fmax(part.fStart, crossing - slack);
        parts[1].fEnd = std::fmin(part.fEnd, crossing + slack);
    } else {
        parts[0].fEnd = std::fmin(part.fEnd, crossing + slack);
        parts[1].fStart = std::fmax(part.fStart, crossing - slack);
    }
}

// ---------------------------------------------------------------------------
// Segment queries

bool Octree::FindAllIntersections(Ray3 const &segment, bool cullBackFaces, Array<uint32_t> &hits) const
{
    return !aNodes.IsEmpty() && FindAllIntersectionsRecursive(0, segment, SegmentPart(), cullBackFaces, hits);
}

// Appends to hits without clearing it, so a caller can gather several queries in one array.
// Triangles of the children come before the node's own.
bool Octree::FindAllIntersectionsRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                           bool cullBackFaces, Array<uint32_t> &hits) const
{
    Node const &n = aNodes[node];
    bool hit = false;
    uint32_t children[2];
    SegmentPart parts[2];
    GetSegmentChildren(n, segment, part, children, parts);
    for (int c = 0; c < 2; ++c)
        if (children[c] != kNone)
            hit = FindAllIntersectionsRecursive(children[c], segment, parts[c], cullBackFaces, hits) || hit;
    // Gets the whole segment, not the part: the part only chooses which nodes are visited, while
    // the hit test runs on the full segment.
    VisitOwnTriangles(node, segment, [&](uint32_t index) {
        Triangle const &t = aTriangles[index];
        if (segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, cullBackFaces)) {
            hits.Add(index);
            hit = true;
        }
        return false;
    });
    return hit;
}

bool Octree::FindNearestIntersection(Ray3 const &segment, bool cullBackFaces, float &distance) const
{
    Vector3 normal;
    return FindNearestIntersection(segment, cullBackFaces, distance, normal);
}

// On a miss distance is left at FLT_MAX and normal is not written. The distance is the value
// Intersect delivers, passed on unchanged.
bool Octree::FindNearestIntersection(Ray3 const &segment, bool cullBackFaces, float &distance,
                                     Vector3 &normal) const
{
    distance = FLT_MAX;
    uint32_t triangle = kNone;
    if (aNodes.IsEmpty() ||
        !FindNearestIntersectionRecursive(0, segment, SegmentPart(), cullBackFaces, distance, triangle))
        return false;
    Triangle const &t = aTriangles[triangle];
    normal = OctreeTriangleNormal(t.aPoints[0], t.aPoints[1], t.aPoints[2]);
    return true;
}

// The best distance and its triangle are shared by reference through the whole recursion, so each
// hit competes with those found so far. The triangle index means something only once a call has
// returned true. The strict comparison lets the first of equally near triangles win.
bool Octree::FindNearestIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                              bool cullBackFaces, float &distance, uint32_t &triangle) const
{
    Node const &n = aNodes[node];
    bool improved = false;
    uint32_t children[2];
    SegmentPart parts[2];
    GetSegmentChildren(n, segment, part, children, parts);
    // The recursive call stands to the left of the ||, so the second child is searched even when
    // the first has already improved the result.
    for (int c = 0; c < 2; ++c)
        if (children[c] != kNone)
            improved = FindNearestIntersectionRecursive(children[c], segment, parts[c], cullBackFaces, distance,
                                                        triangle) ||
                       improved;
    VisitOwnTriangles(node, segment, [&](uint32_t index) {
        Triangle const &t = aTriangles[index];
        float d2 = 0.0f;
        if (segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, d2, cullBackFaces) &&
            d2 < distance) {
            distance = d2;
            triangle = index;
            improved = true;
        }
        return false;
    });
    return improved;
}

bool Octree::CheckIntersection(Ray3 const &segment, bool cullBackFaces) const
{
    float d2 = 0.0f;
    // A segment that misses the root box ends here, before any triangle is tested. The value
    // written to d2 is not used.
    if (aNodes.IsEmpty() || !segment.Intersect(aNodes[0].oBox, d2))
        return false;
    return CheckIntersectionRecursive(0, segment, cullBackFaces);
}

bool Octree::CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, bool cullBackFaces) const
{
    return CheckIntersectionRecursive(node, segment, SegmentPart(), cullBackFaces);
}

// Needs only a yes or no, so it tests own triangles before going down and stops at the first hit,
// unlike the two searches above, which have to see every candidate.
bool Octree::CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                        bool cullBackFaces) const
{
    Node const &n = aNodes[node];
    bool hit = false;
    VisitOwnTriangles(node, segment, [&](uint32_t index) {
        Triangle const &t = aTriangles[index];
        hit = segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, cullBackFaces);
        // Returning the result ends the visit at the first hit, so hit cannot be overwritten by a
        // later miss.
        return hit;
    });
    if (hit)
        return true;
    uint32_t children[2];
    SegmentPart parts[2];
    GetSegmentChildren(n, segment, part, children, parts);
    for (int c = 0; c < 2; ++c)
        if (children[c] != kNone && CheckIntersectionRecursive(children[c], segment, parts[c], cullBackFaces))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Sphere query

bool Octree::FindAllIntersections(Sphere const &sphere, bool frontFacingOnly, Array<uint32_t> &hits) const
{
    return !aNodes.IsEmpty() && FindAllIntersectionsRecursive(0, sphere, frontFacingOnly, hits);
}

// Skipping a node by its box drops its whole subtree, which is sound because child boxes lie
// within the parent's and hold all the triangles passed down. Hits are appended, as in the segment
// version.
bool Octree::FindAllIntersectionsRecursive(uint32_t node, Sphere const &sphere, bool frontFacingOnly,
                                           Array<uint32_t> &hits) const
{
    Node const &n = aNodes[node];
    if (!Sphere::IntersectBox(sphere, n.oBox))
        return false;
    Vector3 const &centre = sphere.GetCenter();
    float const r2 = sphere.GetRadius() * sphere.GetRadius();
    bool hit = false;
    // Own triangles first, children after.
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i) {
        Triangle const &t = aTriangles[n.aTriangles[i]];
        Vector3 const q = centre.ClosestPointOnTriangle(t.aPoints[0], t.aPoints[1], t.aPoints[2]);
        Vector3 const offset = q - centre;
        // The comparison is strict, so a triangle that just touches the sphere does not count:
        // radius 2 and distance 2 give 4 < 4. For the facing test, a normal of (0,1,0) with the
        // centre 1 above the face gives an offset of (0,-1,0) and a product of -1, which passes; a
        // centre in the plane gives 0 and fails.
        if (offset.SqrLength() < r2 &&
            (!frontFacingOnly || t.vNormal.DotProduct(offset) < kOctreeFrontFacingLimit)) {
            hits.Add(n.aTriangles[i]);
            hit = true;
        }
    }
    for (uint32_t child : {n.iUpperChild, n.iLowerChild})
        if (child != kNone)
            hit = FindAllIntersectionsRecursive(child, sphere, frontFacingOnly, hits) || hit;
    return hit;
}

// ---------------------------------------------------------------------------
// Statistics

uint32_t Octree::GetMinTriangleCountPerNode() const
{
    uint32_t least = 0x7FFFFFFF;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
        if (aNodes[i].aTriangles.GetCount() < least)
            least = aNodes[i].aTriangles.GetCount();
    return least;
}

// Counts own lists only, not the triangles below a node, and gives 0 for an empty tree. Leaves at
// the depth limit and split nodes with many straddling triangles can both exceed
// kMaxTrianglesPerLeaf.
uint32_t Octree::GetMaxTriangleCountPerNode() const
{
    uint32_t most = 0;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
        if (aNodes[i].aTriangles.GetCount() > most)
            most = aNodes[i].aTriangles.GetCount();
    return most;
}

} // namespace Tovarin::EngineCore
