#include "scene/Octree.h"
#include "foundation/Array.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <random>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Triangle = std::vector<Vector3>;

Array<Vector3> OctreePoints(std::vector<Triangle> const &triangles)
{
    Array<Vector3> points;
    for (Triangle const &t : triangles)
        for (Vector3 const &p : t)
            points.Add(p);
    return points;
}

// Triangles whose x coordinates balance around 0, so that the root splits
// along X exactly at 0: one touching the plane from above, one lying in it,
// one touching it from below, one straddling it, and eight small ones far
// out on each side.
enum : uint32_t
{
    kAbove = 0,
    kInPlane = 1,
    kBelow = 2,
    kStraddling = 3
};

std::vector<Triangle> OctreeSplitAtZero()
{
    std::vector<Triangle> t = {
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
        {{0, 3, 1}, {0, 4, 1}, {0, 3, 2}},
        {{0, 0, 5}, {-2, 0, 5}, {0, 2, 5}},
        {{-1, 0, 2}, {1, 0, 2}, {0, 1, 2}},
    };
    for (int k = 0; k < 8; ++k) {
        float const x = 8.0f + 0.5f * float(k);
        float const z = 0.5f * float(k);
        t.push_back({{x, 0, z}, {x + 1, 0, z}, {x, 1, z}});
        t.push_back({{-x, 0, z + 0.25f}, {-x - 1, 0, z + 0.25f}, {-x, 1, z + 0.25f}});
    }
    return t;
}

// n small triangles in a row along X.
std::vector<Triangle> OctreeRow(int n)
{
    std::vector<Triangle> t;
    for (int i = 0; i < n; ++i) {
        float const x = 3.0f * float(i);
        t.push_back({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    }
    return t;
}

bool OctreeNodeHolds(Octree const &tree, uint32_t node, uint32_t triangle)
{
    Octree::Node const &n = tree.GetNodeAt(node);
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i)
        if (n.aTriangles[i] == triangle)
            return true;
    return false;
}

// The segment queries worked plainly over the tree's nodes: at each node the
// children the segment's ends reach (upper first), then every triangle of the
// node's own list in order. Hits are appended in that order and the nearest
// is the first strictly smallest squared distance met.
void OctreeWalk(Octree const &tree, uint32_t node, Ray3 const &segment, bool cull, std::vector<uint32_t> &hits,
                float &nearest, uint32_t &nearestTriangle)
{
    Octree::Node const &n = tree.GetNodeAt(node);
    if (n.iSplitAxis != Octree::kSplitAxisNone) {
        int const axis = n.iSplitAxis - 1;
        float const s = n.fSplitValue;
        float const o = segment.GetOrigin()[axis];
        float const e = segment.GetEndPoint()[axis];
        if ((s < o || s < e) && n.iUpperChild != Octree::kNone)
            OctreeWalk(tree, n.iUpperChild, segment, cull, hits, nearest, nearestTriangle);
        if ((s >= o || s >= e) && n.iLowerChild != Octree::kNone)
            OctreeWalk(tree, n.iLowerChild, segment, cull, hits, nearest, nearestTriangle);
    }
    for (uint32_t i = 0; i < n.aTriangles.GetCount(); ++i) {
        uint32_t const t = n.aTriangles[i];
        float d2 = 0.0f;
        if (segment.Intersect(tree.GetTrianglePointAt(t, 0), tree.GetTrianglePointAt(t, 1),
                              tree.GetTrianglePointAt(t, 2), tree.GetTriangleNormalAt(t), d2, cull)) {
            hits.push_back(t);
            if (d2 < nearest) {
                nearest = d2;
                nearestTriangle = t;
            }
        }
    }
}

} // namespace

// The shape of the tree a point list gives.
TEST(Octree, BuildsTheTreeTheTrianglesCallFor)
{
    struct Case
    {
        char const *what;
        Array<Vector3> points;
        uint32_t maxDepth;
        uint32_t nodes;
        uint32_t depth;
        uint8_t rootAxis;
        bool upperChild, lowerChild;
    };
    Array<Vector3> cut = OctreePoints(OctreeRow(2));
    cut.RemoveLast();
    std::vector<Triangle> upperOnly;
    for (int i = 0; i < 17; ++i)
        upperOnly.push_back(
            {{0, 0.01f * float(i), 0}, {1, 0.01f * float(i), 0}, {0, 0.01f * float(i), 0.9f}});
    // As wide along X as along Z: the tie goes to Z, whose split at 0 puts
    // everything above it again.
    std::vector<Triangle> squareInXZ;
    for (int i = 0; i < 17; ++i)
        squareInXZ.push_back(
            {{0, 0.01f * float(i), 0}, {4, 0.01f * float(i), 0}, {0, 0.01f * float(i), 4}});
    Case const cases[] = {
        {"no points", Array<Vector3>(), 32, 0, 0, 0, false, false},
        {"one point", OctreePoints({{{1, 1, 1}}}), 32, 0, 0, 0, false, false},
        {"two points", OctreePoints({{{1, 1, 1}, {2, 2, 2}}}), 32, 0, 0, 0, false, false},
        {"four points", OctreePoints({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}}), 32, 0, 0, 0, false,
         false},
        {"a cut last triangle", cut, 32, 0, 0, 0, false, false},
        {"16 triangles stay in one leaf", OctreePoints(OctreeRow(16)), 32, 1, 1, 0, false, false},
        // The depth counts the levels of split nodes: 1 for a split root.
        {"17 triangles along a long box split", OctreePoints(OctreeRow(17)), 32, 3, 1, Octree::kSplitAxisX,
         true, true},
        {"a maximum depth of 0 keeps everything in the root", OctreePoints(OctreeRow(100)), 0, 1, 1, 0, false,
         false},
        // Every triangle starts at the split: each level has an upper child
        // only, down to the maximum depth.
        {"everything above the split: no lower child", OctreePoints(upperOnly), 32, 33, 32,
         Octree::kSplitAxisX, true, false},
        {"equal widest X and Z: split along Z", OctreePoints(squareInXZ), 32, 33, 32, Octree::kSplitAxisZ,
         true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Octree tree;
        tree.Build(c.points, c.maxDepth);
        if (c.nodes != 0) {
            EXPECT_EQ(tree.GetNodeCount(), c.nodes);
        }
        EXPECT_EQ(tree.GetDepth(), c.depth);
        if (c.depth == 0) {
            EXPECT_EQ(tree.GetNodeCount(), 0u);
            EXPECT_EQ(tree.GetTriangleCount(), 0u);
            EXPECT_EQ(tree.GetMinTriangleCountPerNode(), 0x7FFFFFFFu);
            EXPECT_EQ(tree.GetMaxTriangleCountPerNode(), 0u);
            continue;
        }
        Octree::Node const &root = tree.GetNodeAt(0);
        EXPECT_EQ(root.iSplitAxis, c.rootAxis);
        EXPECT_EQ(root.iUpperChild != Octree::kNone, c.upperChild);
        EXPECT_EQ(root.iLowerChild != Octree::kNone, c.lowerChild);
        // Every triangle is kept exactly once.
        uint32_t kept = 0;
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n)
            kept += tree.GetNodeAt(n).aTriangles.GetCount();
        EXPECT_EQ(kept, tree.GetTriangleCount());
        EXPECT_LE(tree.GetMaxTriangleCountPerNode(), c.maxDepth == 0 ? 100u : 17u);
    }
}

// Where triangles at the splitting plane go, and which child a segment on
// the plane visits.
TEST(Octree, SplitPlaneRulesForTrianglesAndSegments)
{
    Octree tree;
    tree.Build(OctreePoints(OctreeSplitAtZero()), 32);
    ASSERT_GT(tree.GetNodeCount(), 1u);
    Octree::Node const &root = tree.GetNodeAt(0);
    ASSERT_EQ(root.iSplitAxis, Octree::kSplitAxisX);
    ASSERT_EQ(root.fSplitValue, 0.0f);
    EXPECT_TRUE(OctreeNodeHolds(tree, 0, kStraddling));
    EXPECT_EQ(root.aTriangles.GetCount(), 1u);
    EXPECT_TRUE(OctreeNodeHolds(tree, root.iUpperChild, kInPlane));
    EXPECT_TRUE(OctreeNodeHolds(tree, root.iUpperChild, kAbove));
    EXPECT_TRUE(OctreeNodeHolds(tree, root.iLowerChild, kBelow));
    EXPECT_EQ(tree.GetNodeAt(root.iUpperChild).iParent, 0u);
    EXPECT_EQ(tree.GetDepth(), 1u);

    struct Case
    {
        char const *what;
        Vector3 from, to;
        std::vector<uint32_t> hits;
    };
    Case const cases[] = {
        // Both ends on the split value: only the lower child is visited, so
        // the triangle above the plane that the segment touches is missed.
        {"on the plane, touching the upper triangle's edge", {0, 0.5f, -1}, {0, 0.5f, 1}, {}},
        {"on the plane, touching the lower triangle's edge", {0, 0.5f, 4}, {0, 0.5f, 6}, {kBelow}},
        {"just above the plane", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {kAbove}},
        {"through the straddling triangle", {0, 0.5f, 1}, {0, 0.5f, 3}, {kStraddling}},
        // Starting on the plane and leaving it upwards, the lower child is
        // still visited: the lower triangle under the start is hit.
        {"from the plane upwards, starting on the lower triangle", {0, 0.5f, 5}, {1, 0.5f, 7}, {kBelow}},
        // Ending or starting a hair above the plane, through the triangle in it.
        {"up to just above the plane", {-5, 3.2f, 1.2f}, {0.0005f, 3.2f, 1.2f}, {kInPlane}},
        {"down from just above the plane", {0.0005f, 3.2f, 1.2f}, {-5, 3.2f, 1.2f}, {kInPlane}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Array<uint32_t> hits;
        hits.Add(999); // appended to, never cleared
        bool const hit = tree.FindAllIntersections(Ray3(c.from, c.to), false, hits);
        EXPECT_EQ(hit, !c.hits.empty());
        ASSERT_EQ(hits.GetCount(), c.hits.size() + 1);
        EXPECT_EQ(hits[0], 999u);
        for (uint32_t i = 0; i < c.hits.size(); ++i)
            EXPECT_EQ(hits[i + 1], c.hits[i]);
        EXPECT_EQ(tree.CheckIntersection(Ray3(c.from, c.to), false), !c.hits.empty());
    }
}

// Distances come back squared; empty trees answer false and leave the
// largest float.
TEST(Octree, NearestHitsReportSquaredDistancesAndNormals)
{
    Octree tree;
    tree.Build(OctreePoints(OctreeSplitAtZero()), 32);
    float distance = 0.0f;
    Vector3 normal;
    ASSERT_TRUE(
        tree.FindNearestIntersection(Ray3({0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}), false, distance, normal));
    EXPECT_FLOAT_EQ(distance, 9.0f);
    EXPECT_NEAR(Math::Abs(normal.z), 1.0f, 1e-6f);
    // Seen from behind with culling: the face points along the segment.
    EXPECT_FALSE(tree.FindNearestIntersection(Ray3({0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}), true, distance));
    EXPECT_EQ(distance, FLT_MAX);
    // From the other side the straddling triangle at z = 2 comes first.
    EXPECT_TRUE(tree.FindNearestIntersection(Ray3({0.5f, 0.5f, 3}, {0.5f, 0.5f, -3}), true, distance));
    EXPECT_FLOAT_EQ(distance, 1.0f);
    // A segment that misses the root box.
    EXPECT_FALSE(tree.CheckIntersection(Ray3({50, 50, 50}, {60, 60, 60}), false));

    Octree empty;
    empty.Build(Array<Vector3>(), 32);
    distance = 0.0f;
    Array<uint32_t> hits;
    EXPECT_FALSE(empty.FindNearestIntersection(Ray3({0, 0, -1}, {0, 0, 1}), false, distance));
    EXPECT_EQ(distance, FLT_MAX);
    EXPECT_FALSE(empty.FindAllIntersections(Ray3({0, 0, -1}, {0, 0, 1}), false, hits));
    EXPECT_FALSE(empty.FindAllIntersections(Sphere({0, 0, 0}, 100.0f), false, hits));
    EXPECT_FALSE(empty.CheckIntersection(Ray3({0, 0, -1}, {0, 0, 1}), false));
    EXPECT_EQ(hits.GetCount(), 0u);

    // A copy answers like the original.
    Octree copy;
    copy = tree;
    EXPECT_EQ(copy.GetNodeCount(), tree.GetNodeCount());
    EXPECT_TRUE(copy.FindNearestIntersection(Ray3({0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}), false, distance));
    EXPECT_FLOAT_EQ(distance, 9.0f);
}

// The sphere query: strictly inside the radius, and in front of the face
// when asked.
TEST(Octree, SphereQueryTakesNearbyFrontFacingTriangles)
{
    Octree tree;
    tree.Build(OctreePoints(OctreeSplitAtZero()), 32);
    struct Case
    {
        char const *what;
        Sphere sphere;
        bool frontOnly;
        bool hitsAbove;
    };
    // The nearest edge point is 0.5 across and 0.3 down: 0.34 squared.
    Case const cases[] = {
        {"in front, near enough", Sphere({0.5f, 0.5f, 0.3f}, 0.6f), true, true},
        {"behind, front-facing only", Sphere({0.5f, 0.5f, -0.3f}, 0.6f), true, false},
        {"behind, any side", Sphere({0.5f, 0.5f, -0.3f}, 0.6f), false, true},
        {"too small", Sphere({0.5f, 0.5f, 0.3f}, 0.5f), false, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Array<uint32_t> hits;
        tree.FindAllIntersections(c.sphere, c.frontOnly, hits);
        EXPECT_EQ(hits.Contains(kAbove), c.hitsAbove);
    }
}

// A deep tree over a cloud of small triangles answers every segment, long
// or short, as testing each triangle on its own does: no hit is lost where a
// segment's piece is cut at the splits it crosses.
TEST(Octree, SegmentsFindWhatEveryTriangleTestedAloneFinds)
{
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.5f, 3.0f);
    std::vector<Triangle> triangles;
    for (int i = 0; i < 600; ++i) {
        Vector3 const c(place(engine), place(engine), place(engine));
        triangles.push_back({c, c + Vector3(size(engine), 0.0f, size(engine) - 1.5f),
                             c + Vector3(size(engine) - 1.5f, size(engine), 0.0f)});
    }
    Octree tree;
    tree.Build(OctreePoints(triangles), 32);
    ASSERT_GT(tree.GetDepth(), 4u);

    uint32_t segmentsWithHits = 0;
    for (int k = 0; k < 400; ++k) {
        Vector3 const from(place(engine), place(engine), place(engine));
        // Long segments across the cloud, and short ones inside it.
        float const reach = k % 2 == 0 ? 2.0f : 0.2f;
        Vector3 const to = from + (Vector3(place(engine), place(engine), place(engine)) - from) * reach;
        Ray3 const segment(from, to);
        for (bool const cull : {false, true}) {
            std::vector<uint32_t> expected;
            float nearest = FLT_MAX;
            for (uint32_t t = 0; t < triangles.size(); ++t) {
                float d2 = 0.0f;
                if (segment.Intersect(triangles[t][0], triangles[t][1], triangles[t][2], d2, cull)) {
                    expected.push_back(t);
                    nearest = std::min(nearest, d2);
                }
            }
            Array<uint32_t> hits;
            EXPECT_EQ(tree.FindAllIntersections(segment, cull, hits), !expected.empty());
            std::vector<uint32_t> found(hits.GetCount());
            for (uint32_t i = 0; i < hits.GetCount(); ++i)
                found[i] = hits[i];
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected) << "segment " << k << (cull ? " culled" : "");
            float distance = 0.0f;
            EXPECT_EQ(tree.FindNearestIntersection(segment, cull, distance), !expected.empty());
            EXPECT_EQ(distance, nearest);
            EXPECT_EQ(tree.CheckIntersection(segment, cull), !expected.empty());
            segmentsWithHits += expected.empty() ? 0u : 1u;
        }
    }
    EXPECT_GT(segmentsWithHits, 60u);
}

// Nodes that keep many triangles of their own (large ones crossing the
// splits, and full leaves) answer in the order the plain walk gives: every
// hit once, children's before the node's own, own ones in list order, and
// the same nearest triangle where several lie at one distance. Segments run
// along the axes too, start far away, or have no length.
TEST(Octree, SegmentQueriesKeepTheOrderOfThePlainWalk)
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.5f, 3.0f);
    std::uniform_real_distribution<float> wide(4.0f, 12.0f);
    std::vector<Triangle> triangles;
    for (int i = 0; i < 1500; ++i) {
        Vector3 const c(place(engine), place(engine), place(engine));
        // One in five is wide enough to cross several splits.
        float const reach = i % 5 == 0 ? wide(engine) : size(engine);
        triangles.push_back({c, c + Vector3(reach, 0.0f, size(engine) - 1.5f),
                             c + Vector3(size(engine) - 1.5f, reach, size(engine) - 1.5f)});
    }
    // Two copies of one triangle: both are hits at one distance, and the
    // first met stays the nearest.
    triangles.push_back({{-3, -3, 0.25f}, {3, -3, 0.25f}, {0, 3, 0.25f}});
    triangles.push_back(triangles.back());
    Octree built;
    built.Build(OctreePoints(triangles), 32);
    Octree tree;
    tree = built;
    uint32_t crowded = 0;
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n)
        crowded += tree.GetNodeAt(n).iSplitAxis != Octree::kSplitAxisNone &&
                   tree.GetNodeAt(n).aTriangles.GetCount() > 16;
    ASSERT_GT(crowded, 3u);

    std::vector<Ray3> segments;
    for (int k = 0; k < 200; ++k) {
        Vector3 const from(place(engine), place(engine), place(engine));
        Vector3 const to(place(engine), place(engine), place(engine));
        segments.emplace_back(from, k % 2 == 0 ? to : from + (to - from) * 0.1f);
        // Along each axis, so that the other two never change.
        Vector3 along = from;
        along[k % 3] = -from[k % 3];
        segments.emplace_back(from, along);
        // From far off, through the cloud.
        segments.emplace_back(from + (to - from) * 400.0f, from);
    }
    segments.emplace_back(Vector3(0.5f, 0.5f, -30.0f), Vector3(0.5f, 0.5f, 30.0f));
    segments.emplace_back(Vector3(0.5f, 0.5f, 30.0f), Vector3(0.5f, 0.5f, -30.0f));
    segments.emplace_back(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 3.0f));

    uint32_t withHits = 0;
    uint32_t withSeveral = 0;
    for (uint32_t k = 0; k < segments.size(); ++k) {
        Ray3 const &segment = segments[k];
        for (bool const cull : {false, true}) {
            std::vector<uint32_t> expected;
            float nearest = FLT_MAX;
            uint32_t nearestTriangle = Octree::kNone;
            OctreeWalk(tree, 0, segment, cull, expected, nearest, nearestTriangle);
            Array<uint32_t> hits;
            EXPECT_EQ(tree.FindAllIntersections(segment, cull, hits), !expected.empty());
            std::vector<uint32_t> const found(hits.GetData(), hits.GetData() + hits.GetCount());
            ASSERT_EQ(found, expected) << "segment " << k << (cull ? " culled" : "");
            float distance = 0.0f;
            Vector3 normal;
            EXPECT_EQ(tree.FindNearestIntersection(segment, cull, distance, normal), !expected.empty());
            EXPECT_EQ(distance, nearest) << "segment " << k;
            if (nearestTriangle != Octree::kNone) {
                Vector3 const &n = tree.GetTriangleNormalAt(nearestTriangle);
                EXPECT_TRUE(normal.x == n.x && normal.y == n.y && normal.z == n.z) << "segment " << k;
            }
            EXPECT_EQ(tree.CheckIntersection(segment, cull), !expected.empty()) << "segment " << k;
            withHits += expected.empty() ? 0u : 1u;
            withSeveral += expected.size() > 1 ? 1u : 0u;
        }
    }
    EXPECT_GT(withHits, 150u);
    EXPECT_GT(withSeveral, 50u);

    // A segment with no finite end hits nothing.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Ray3 const lost(Vector3(nan, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    Array<uint32_t> hits;
    float distance = 0.0f;
    EXPECT_FALSE(tree.FindAllIntersections(lost, false, hits));
    EXPECT_FALSE(tree.FindNearestIntersection(lost, false, distance));
    EXPECT_FALSE(tree.CheckIntersection(lost, false));
}

} // namespace Tovarin::EngineCore
