#include "scene/Octree.h"

#include <cfloat>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// The stored normal and the one the nearest query reports.
Vector3 OctreeTriangleNormal(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2)
{
    return (p1 - p0).Normalized().CrossProduct((p2 - p1).Normalized()).Normalized();
}

// Front-facing sphere hits need the centre clearly in front of the face.
constexpr float kOctreeFrontFacingLimit = -1e-10f;

// A segment's part is cut at a split with this margin (times one plus the
// split's distance from the origin, in world units) on each side, so that a
// hit the triangle test finds a rounding error away from its node's box is
// still reached.
constexpr float kOctreeSplitMargin = 1e-3f;

} // namespace

void Octree::Clear()
{
    aNodes.RemoveAll(true, true);
    aTriangles.RemoveAll(true, true);
    iDepth = 0;
}

void Octree::Build(Array<Vector3> const &points, uint32_t maxDepth)
{
    Clear();
    uint32_t const count = points.GetCount();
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
    iDepthTracker = maxDepth;
    Array<uint32_t> all;
    all.Reserve(aTriangles.GetCount());
    for (uint32_t i = 0; i < aTriangles.GetCount(); ++i)
        all.Add(i);
    BuildRecursive(0, maxDepth, all);
    // The tracker holds the smallest depth left at which a node was split.
    iDepth = maxDepth - iDepthTracker + 1;
}

Box Octree::ComputeRootNodeBoundingBox(Array<Vector3> const &points)
{
    Box box(points[0], points[0]);
    for (uint32_t i = 1; i < points.GetCount(); ++i)
        box.AddPoint(points[i]);
    return box;
}

Octree::SplitAxis Octree::FindBestSplitAxis(uint32_t node) const
{
    Vector3 const e = aNodes[node].oBox.GetSize();
    // Ties go to the later axis.
    if (e.y < e.x)
        return e.x > e.z ? kSplitAxisX : kSplitAxisZ;
    return e.z < e.y ? kSplitAxisY : kSplitAxisZ;
}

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

bool Octree::IsTriangleInside(uint32_t triangle, Box const &box) const
{
    for (Vector3 const &p : aTriangles[triangle].aPoints)
        if (!box.IsInside(p))
            return false;
    return true;
}

uint32_t Octree::AppendChild(uint32_t parent, Box const &box)
{
    uint32_t const index = aNodes.GetCount();
    if (aNodes.AddEmpty(1, true) == Array<Node>::kInvalidIndex)
        return kNone;
    aNodes[index].iParent = parent;
    aNodes[index].oBox = box;
    return index;
}

void Octree::BuildRecursive(uint32_t node, uint32_t depthLeft, Array<uint32_t> const &triangles)
{
    if (triangles.IsEmpty())
        return;
    if (depthLeft == 0 || triangles.GetCount() <= kMaxTrianglesPerLeaf) {
        aNodes[node].aTriangles.Append(triangles);
        return;
    }
    if (depthLeft < iDepthTracker)
        iDepthTracker = depthLeft;
    SplitAxis const splitAxis = FindBestSplitAxis(node);
    uint8_t const axis = uint8_t(splitAxis - 1);
    float const split = FindSplitValue(axis, triangles);
    aNodes[node].iSplitAxis = splitAxis;
    aNodes[node].fSplitValue = split;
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
    if ((s < origin || s < end) && (s < o + margin || s < e + margin))
        children[0] = node.iUpperChild;
    if ((s >= origin || s >= end) && (s >= o - margin || s >= e - margin))
        children[1] = node.iLowerChild;
    if (run == 0.0f)
        return;
    // Each side keeps its own piece, reaching the margin past the split.
    float const crossing = (s - origin) / run;
    float const slack = margin / std::fabs(run);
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
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i) {
        Triangle const &t = aTriangles[n.aTriangles[i]];
        if (segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, cullBackFaces)) {
            hits.Add(n.aTriangles[i]);
            hit = true;
        }
    }
    return hit;
}

bool Octree::FindNearestIntersection(Ray3 const &segment, bool cullBackFaces, float &distance) const
{
    Vector3 normal;
    return FindNearestIntersection(segment, cullBackFaces, distance, normal);
}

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

bool Octree::FindNearestIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                              bool cullBackFaces, float &distance, uint32_t &triangle) const
{
    Node const &n = aNodes[node];
    bool improved = false;
    uint32_t children[2];
    SegmentPart parts[2];
    GetSegmentChildren(n, segment, part, children, parts);
    for (int c = 0; c < 2; ++c)
        if (children[c] != kNone)
            improved = FindNearestIntersectionRecursive(children[c], segment, parts[c], cullBackFaces, distance,
                                                        triangle) ||
                       improved;
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i) {
        Triangle const &t = aTriangles[n.aTriangles[i]];
        float d2 = 0.0f;
        if (segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, d2, cullBackFaces) &&
            d2 < distance) {
            distance = d2;
            triangle = n.aTriangles[i];
            improved = true;
        }
    }
    return improved;
}

bool Octree::CheckIntersection(Ray3 const &segment, bool cullBackFaces) const
{
    float d2 = 0.0f;
    if (aNodes.IsEmpty() || !segment.Intersect(aNodes[0].oBox, d2))
        return false;
    return CheckIntersectionRecursive(0, segment, cullBackFaces);
}

bool Octree::CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, bool cullBackFaces) const
{
    return CheckIntersectionRecursive(node, segment, SegmentPart(), cullBackFaces);
}

bool Octree::CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                        bool cullBackFaces) const
{
    Node const &n = aNodes[node];
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i) {
        Triangle const &t = aTriangles[n.aTriangles[i]];
        if (segment.Intersect(t.aPoints[0], t.aPoints[1], t.aPoints[2], t.vNormal, cullBackFaces))
            return true;
    }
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

uint32_t Octree::GetMaxTriangleCountPerNode() const
{
    uint32_t most = 0;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
        if (aNodes[i].aTriangles.GetCount() > most)
            most = aNodes[i].aTriangles.GetCount();
    return most;
}

} // namespace Tovarin::EngineCore
