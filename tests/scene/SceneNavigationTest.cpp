/*
 * Checks loading, saving, path finding and nearest-node queries of SceneNavigationManager on small
 * meshes whose results can be worked out by hand. Section bytes are built in memory, written to a
 * temporary file and loaded, so the tests go through the real reader. In the grids, node (i, j)
 * has the index i * rows + j, with i along x and j along z. Neighbour turns the eight link getters
 * into one numbered lookup, which the path and linking checks build on.
 */
#include "LogLineRecorder.h"
#include "TempFolder.h"
#include "files/File.h"
#include "foundation/Box.h"
#include "foundation/Math.h"
#include "object/ObjectRecordBytes.h"
#include "scene/NavigationTestSupport.h"
#include "scene/SceneNavigationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Nav = SceneNavigationManager;
using TestSupport::GridNodes;
using TestSupport::GridSectionV6;
using TestSupport::NavNode;
using TestSupport::RecordBytes;
constexpr uint32_t kNoNode = Nav::kNone;

// An old section (version 3: precision, straight links only, no clusters)
// holding the nodes in the given order with every link missing.
RecordBytes SectionV3(std::vector<NavNode> const &nodes, float p, uint32_t lookupEntries = 0)
{
    // A node is its flags, its position and four links of -1, with no diagonals and no cluster
    // index. The lookup entries are fillers, so a correct table after loading must have been built
    // anew.
    RecordBytes b;
    b.U8(3).F32(p).U32(uint32_t(nodes.size()));
    for (NavNode const &n : nodes)
        b.U16(0x0400).Vec3(n.x, n.y, n.z).I32(-1).I32(-1).I32(-1).I32(-1);
    b.U32(lookupEntries);
    for (uint32_t i = 0; i < lookupEntries; ++i)
        b.F32(0.0f).U32(0).U32(1);
    return b;
}

class SceneNavigationTest : public ::testing::Test
{
protected:
    bool Load(Nav &nav, RecordBytes const &bytes)
    {
        std::string const path = oFolder.Put("nav.bin", bytes.String());
        File file;
        EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
        return nav.Load(file);
    }
    std::string Saved(Nav const &nav)
    {
        std::string const path = oFolder / "saved.bin";
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(nav.Save(file));
        // The file is closed before it is read back, so that everything written has reached it.
        EXPECT_TRUE(file.Close());
        return TestSupport::ReadWholeFile(path);
    }
    static uint32_t Neighbour(Nav const &nav, uint32_t n, uint32_t d)
    {
        // 0 to 3 are the straight links and 4 to 7 the diagonals. A larger d would also give SW,
        // so callers stop at 8.
        return d == 0   ? nav.GetNodeNConnectedNodeAt(n)
               : d == 1 ? nav.GetNodeSConnectedNodeAt(n)
               : d == 2 ? nav.GetNodeEConnectedNodeAt(n)
               : d == 3 ? nav.GetNodeWConnectedNodeAt(n)
               : d == 4 ? nav.GetNodeNEConnectedNodeAt(n)
               : d == 5 ? nav.GetNodeSEConnectedNodeAt(n)
               : d == 6 ? nav.GetNodeNWConnectedNodeAt(n)
                        : nav.GetNodeSWConnectedNodeAt(n);
    }
    // Goal first, start last, each step between linked usable nodes.
    static void ExpectWalkable(Nav const &nav, std::vector<uint32_t> const &path, uint32_t from, uint32_t to)
    {
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), to);
        EXPECT_EQ(path.back(), from);
        // The path runs from goal to start, so a step is walked from path[k + 1] to path[k] and
        // the link is looked up in that direction. The start node is not checked for being
        // disabled.
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            bool linked = false;
            for (uint32_t d = 0; d < 8; ++d)
                linked = linked || Neighbour(nav, path[k + 1], d) == path[k];
            EXPECT_TRUE(linked) << "step " << k;
            EXPECT_FALSE(nav.IsNodeDisabledAt(path[k])) << "step " << k;
        }
    }
    static std::vector<uint32_t> Path(Nav &nav, uint32_t from, uint32_t to, bool *found = nullptr)
    {
        Array<uint32_t> path;
        bool const ok = nav.FindPath(from, to, path);
        if (found != nullptr)
            *found = ok;
        return std::vector<uint32_t>(path.GetData(), path.GetData() + path.GetCount());
    }

    TestSupport::TempFolder oFolder;
};

TEST_F(SceneNavigationTest, PathGoesRoundAWallAndSurvivesTheMarkerReset)
{
    Nav nav;
    ASSERT_TRUE(Load(nav, GridSectionV6(32, 32, 1.0f)));
    ASSERT_EQ(nav.GetNodeCount(), 1024u);
    // A wall at x = 16 from z = 0 to z = 27 leaves a gap at the far end.
    nav.EnableNodesInBox(Box(Vector3(15.5f, -1.0f, -1.0f), Vector3(16.5f, 1.0f, 27.0f)), false);
    // The start is (2, 5) and the goal (30, 5), on opposite sides of the wall, so a path has to
    // pass column 16 at z = 28 or beyond.
    uint32_t const from = 2 * 32 + 5;
    uint32_t const to = 30 * 32 + 5;
    bool found = false;
    std::vector<uint32_t> const first = Path(nav, from, to, &found);
    ASSERT_TRUE(found);
    ExpectWalkable(nav, first, from, to);
    bool throughGap = false;
    for (uint32_t n : first)
        throughGap =
            throughGap || (nav.GetNodePositionAt(n).x == 16.0f && nav.GetNodePositionAt(n).z >= 28.0f);
    EXPECT_TRUE(throughGap);

    // With the search above this makes 125, which brings the closed marker to 253. The next search
    // starts over at 2 and 3. Marks left on the nodes by older searches must not count then, so
    // the path has to stay the same.
    for (int search = 2; search <= 125; ++search)
        Path(nav, from, to);
    EXPECT_EQ(nav.GetClosedMarker(), 253);
    EXPECT_EQ(Path(nav, from, to), first);
    EXPECT_EQ(nav.GetOpenMarker(), 2);
    EXPECT_EQ(nav.GetClosedMarker(), 3);
    EXPECT_EQ(Path(nav, from, to), first);
}

TEST_F(SceneNavigationTest, PathSearchEdges)
{
    struct Case
    {
        char const *name;
        std::function<void(Nav &)> setUp;
        uint32_t from, to;
        bool found;
    };
    // 5 x 5 grid: node (i, j) is i * 5 + j.
    auto disableAround = [](Nav &nav, uint32_t n) {
        // Disables the neighbours but not the node itself; for corner 0 these are 1, 5 and 6.
        // Missing links are skipped because kNoNode is not an index.
        for (uint32_t d = 0; d < 8; ++d)
            if (uint32_t g = Neighbour(nav, n, d); g != kNoNode)
                nav.SetNodeDisabledAt(g, true);
    };
    // A goal in use can still be reached, but nodes in use on the way block. Column i = 2 is nodes
    // 10 to 14 and cuts the grid in two.
    std::vector<Case> const cases = {
        {"same node", [](Nav &) {}, 12, 12, true},
        {"isolated start", [&](Nav &nav) { disableAround(nav, 0); }, 0, 24, false},
        {"goal walled in", [&](Nav &nav) { disableAround(nav, 24); }, 0, 24, false},
        {"goal in use", [](Nav &nav) { nav.SetNodeInUseAt(24, true); }, 0, 24, true},
        {"column in use blocks",
         [](Nav &nav) {
             for (uint32_t j = 0; j < 5; ++j)
                 nav.SetNodeInUseAt(2 * 5 + j, true);
         },
         0, 24, false},
    };
    for (Case const &c : cases) {
        Nav nav;
        ASSERT_TRUE(Load(nav, GridSectionV6(5, 5, 1.0f)));
        c.setUp(nav);
        Array<uint32_t> path;
        // The 77 shows that FindPath appends to the array. On failure, or when start and goal are
        // the same node, nothing is added and the count stays 1.
        path.Add(77);
        EXPECT_EQ(nav.FindPath(c.from, c.to, path), c.found) << c.name;
        EXPECT_EQ(path[0], 77u) << c.name;
        if (!c.found || c.from == c.to) {
            EXPECT_EQ(path.GetCount(), 1u) << c.name;
            continue;
        }
        std::vector<uint32_t> const found(path.GetData() + 1, path.GetData() + path.GetCount());
        ExpectWalkable(nav, found, c.from, c.to);
    }
}

// Straight steps cost 10 and diagonal ones 14, against a heuristic of 10 per
// unit on each axis: which node discovers the goal first depends on both.
// The paths were worked by following the search step by step, its heap and
// its ties included (node (i, j) of a w x h grid is i * h + j).
TEST_F(SceneNavigationTest, PathFollowsTheStepCosts)
{
    struct Case
    {
        char const *sName;
        uint32_t iSide;
        std::vector<uint32_t> aDisabled;
        uint32_t iFrom, iTo;
        // Goal first. In the first case {6, 2, 3, 4} is the walk from 4 to 3 to 2 for 10 each and
        // the diagonal to 6 for 14, which makes 34.
        std::vector<uint32_t> aPath;
    } const cases[] = {
        {"round a post, straight steps after a diagonal", 5, {7}, 4, 6, {6, 2, 3, 4}},
        {"diagonal run past three posts", 6, {21, 26, 28}, 8, 34, {34, 27, 20, 14, 8}},
        {"straight steps where cheaper diagonals would cut in", 5, {17, 23}, 5, 24, {24, 18, 12, 11, 5}},
        {"a row before the diagonals", 6, {14, 15}, 31, 9, {9, 8, 13, 19, 25, 31}},
        // Two open nodes of equal cost: the heap's layout decides which one
        // is taken first.
        {"the heap's order picks among equals", 5, {2}, 6, 3, {3, 7, 6}},
        {"a deeper heap: slot 1's children are slots 2 and 3", 5, {1}, 8, 0, {0, 6, 7, 8}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Nav nav;
        ASSERT_TRUE(Load(nav, GridSectionV6(c.iSide, c.iSide, 1.0f)));
        for (uint32_t n : c.aDisabled)
            nav.SetNodeDisabledAt(n, true);
        EXPECT_EQ(Path(nav, c.iFrom, c.iTo), c.aPath);
    }
}

TEST_F(SceneNavigationTest, OldSectionIsRemeshedIntoTheCurrentTables)
{
    float const p = 2.0f;
    Nav current;
    ASSERT_TRUE(Load(current, GridSectionV6(6, 5, p)));
    std::string const expected = GridSectionV6(6, 5, p).String();
    EXPECT_EQ(Saved(current), expected);

    // The same nodes shuffled, plus one 1.5 x p under a grid node, which
    // cleaning removes.
    std::vector<NavNode> nodes = GridNodes(6, 5, p);
    // The new order means that loading has to sort the nodes for the saved bytes to match. The
    // extra node lies at (4, -3, 6), 3 below grid node (2, 3).
    std::reverse(nodes.begin(), nodes.end());
    std::rotate(nodes.begin(), nodes.begin() + 7, nodes.end());
    nodes.push_back({4.0f, -1.5f * p, 6.0f});
    Nav old;
    TestSupport::LogLineRecorder::Start();
    bool const loaded = Load(old, SectionV3(nodes, p, 2));
    // Recording stops before the ASSERT, whose early return would otherwise leave it running.
    TestSupport::LogLineRecorder::Stop();
    ASSERT_TRUE(loaded);
    auto const &lines = TestSupport::LogLineRecorder::Lines();
    EXPECT_EQ(Saved(old), expected);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](TestSupport::LogLine const &line) {
        return line.text.find("Navigation mesh updated : 30 nodes (") == 0;
    }));
}

TEST_F(SceneNavigationTest, CleaningAndLinkingThresholds)
{
    float const p = 2.0f;
    struct Case
    {
        char const *name;
        std::vector<NavNode> nodes;
        uint32_t count;
        bool linked; // node 0 to node 1 (E of it, or below it)
    };
    // With p = 2 the lower nodes are 3 and 3.4 down, and the steps up are 1.2 and 2. Both limits
    // lie somewhere between these pairs.
    std::vector<Case> const cases = {
        {"1.5 p below is cleaned", {{0, 0, 0}, {0, -1.5f * p, 0}}, 1, false},
        {"1.7 p below stays apart", {{0, 0, 0}, {0, -1.7f * p, 0}}, 2, false},
        {"0.6 p higher is linked", {{0, 0, 0}, {p, 0.6f * p, 0}}, 2, true},
        {"p higher is not linked", {{0, 0, 0}, {p, p, 0}}, 2, false},
    };
    for (Case const &c : cases) {
        Nav nav;
        ASSERT_TRUE(Load(nav, SectionV3(c.nodes, p))) << c.name;
        ASSERT_EQ(nav.GetNodeCount(), c.count) << c.name;
        // Where two nodes overlap, the upper one must be the one kept.
        EXPECT_EQ(nav.GetNodePositionAt(0).y, 0.0f) << c.name;
        if (c.count == 2) {
            bool linked = false;
            for (uint32_t d = 0; d < 8; ++d)
                linked = linked || Neighbour(nav, 0, d) == 1 || Neighbour(nav, 1, d) == 0;
            EXPECT_EQ(linked, c.linked) << c.name;
            // Linked nodes share a cluster, and nodes without a link get different ones.
            EXPECT_EQ(nav.GetNodeClusterAt(0) == nav.GetNodeClusterAt(1), c.linked) << c.name;
        }
    }
}

TEST_F(SceneNavigationTest, NearestAndRandomQueries)
{
    Nav nav;
    ASSERT_TRUE(Load(nav, GridSectionV6(4, 4, 1.0f)));
    struct Case
    {
        Vector3 p;
        uint32_t lookup;
    };
    // The point (1.5, 1.5) is midway both ways and takes column 2 and row 1, so the node is 2 * 4
    // + 1 = 9. The search without the table must agree, ties included.
    std::vector<Case> const cases = {
        {Vector3(-5.0f, 0.0f, 1.1f), 1}, // left of every column: the first
        {Vector3(9.0f, 0.0f, 2.9f), 15}, // right of every column: the last
        {Vector3(1.5f, 0.0f, 1.5f), 9},  // ties go to the second column, lower row
        {Vector3(2.2f, 0.0f, -3.0f), 8}, // before the first row
    };
    for (Case const &c : cases) {
        EXPECT_EQ(nav.FindNearestNodeUsingLookupTable(c.p), c.lookup) << c.p.x << "," << c.p.z;
        EXPECT_EQ(nav.FindNearestNode(c.p), c.lookup);
    }
    nav.SetNodeDisabledAt(15, true);
    // Node 14 at (3, 2) is the next best: its squared distance is 36.81, against 49.01 for node 11
    // at (2, 3).
    EXPECT_EQ(nav.FindNearestNode(Vector3(9.0f, 0.0f, 2.9f)), 14u);
    EXPECT_EQ(nav.FindNearestNodeInCluster(Vector3(9.0f, 0.0f, 2.9f), 0), 14u);
    EXPECT_EQ(nav.FindNearestNodeInCluster(Vector3(9.0f, 0.0f, 2.9f), 5), kNoNode);

    Vector3 point;
    ASSERT_TRUE(nav.FindNearestPoint(Vector3(1.4f, 3.0f, 1.0f), point));
    EXPECT_NEAR(point.x, 1.4f, 1e-5f);
    EXPECT_NEAR(point.z, 1.0f, 1e-5f);
    EXPECT_NEAR(nav.GetNodeNormalVector(5).y, 1.0f, 1e-5f);

    // The fixed seed makes the draws repeatable. Node 15 is still disabled here and must be drawn
    // all the same, since all 16 are expected.
    Math::SetRandomSeed(7);
    std::vector<bool> drawn(16, false);
    for (int k = 0; k < 2000; ++k) {
        uint32_t const n = nav.FindRandomNode();
        ASSERT_LT(n, 16u);
        drawn[n] = true;
        ASSERT_LT(nav.FindRandomNodeInCluster(0), 16u);
    }
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), true), 16);

    // The sum is the next float above 1, too small a change to count, so the mesh stays. Changing
    // the precision to 2 empties it, and the queries then answer kNoNode.
    nav.SetPrecision(1.0f + 1e-7f);
    EXPECT_EQ(nav.GetNodeCount(), 16u);
    nav.SetPrecision(2.0f);
    EXPECT_EQ(nav.GetNodeCount(), 0u);
    EXPECT_EQ(nav.FindRandomNode(), kNoNode);
    EXPECT_EQ(nav.FindNearestNode(Vector3(0, 0, 0)), kNoNode);

    Nav single;
    ASSERT_TRUE(Load(single, SectionV3({{1, 2, 3}}, 1.0f)));
    EXPECT_EQ(single.FindRandomNode(), 0u);
    // A lone node has no neighbours to take a slope from, so its normal points straight up.
    EXPECT_EQ(single.GetNodeNormalVector(0), Vector3(0.0f, 1.0f, 0.0f));
}

TEST_F(SceneNavigationTest, LoadClearsRuntimeBitsAndMendsBadIndices)
{
    // Runtime bits in the stored flags are dropped on load.
    RecordBytes b;
    b.U8(6).F32(1.0f).U32(2);
    b.U16(0x0301).Vec3(0, 0, 0).U32(kNoNode).U32(1).U32(kNoNode).U32(kNoNode);
    b.U32(kNoNode).U32(kNoNode).U32(kNoNode).U32(kNoNode).U32(0);
    // A link to a missing node, and a cluster index past the table.
    b.U16(0x0001).Vec3(0, 0, 1).U32(0).U32(900).U32(kNoNode).U32(kNoNode);
    b.U32(kNoNode).U32(kNoNode).U32(kNoNode).U32(kNoNode).U32(4);
    b.U32(1).F32(0.0f).U32(0).U32(2);
    b.U32(1).U32(2).U32(0).U32(1);
    Nav nav;
    ASSERT_TRUE(Load(nav, b));
    // Of 0x0301 the bits 0x0300 are dropped. The link to 900 becomes kNoNode and cluster 4 becomes
    // 0, while the good link from node 1 to node 0 stays, so the path below is found.
    EXPECT_EQ(nav.GetNodeFlagsAt(0), 0x0001);
    EXPECT_EQ(nav.GetNodeSConnectedNodeAt(1), kNoNode);
    EXPECT_EQ(nav.GetNodeClusterAt(1), 0u);
    EXPECT_EQ(nav.GetClusterCount(), 1u);
    Array<uint32_t> path;
    EXPECT_TRUE(nav.FindPath(1, 0, path));

    RecordBytes lie;
    // A million nodes are announced and none follow. The load must fail and leave the mesh empty.
    lie.U8(6).F32(1.0f).U32(1000000);
    Nav damaged;
    EXPECT_FALSE(Load(damaged, lie));
    EXPECT_EQ(damaged.GetNodeCount(), 0u);
}

TEST_F(SceneNavigationTest, CopyTakesTheMeshAndClearEmptiesIt)
{
    Nav source;
    ASSERT_TRUE(Load(source, GridSectionV6(3, 3, 1.5f)));
    Nav copy;
    ASSERT_TRUE(copy.Copy(source));
    EXPECT_EQ(Saved(copy), Saved(source));
    std::vector<uint32_t> const path = Path(copy, 0, 8);
    EXPECT_EQ(path, Path(source, 0, 8));
    // The lookup table must go together with the nodes, or the query by table could return the
    // index of a node that is gone.
    copy.Clear();
    EXPECT_EQ(copy.GetNodeCount(), 0u);
    EXPECT_EQ(copy.GetLookupEntryCount(), 0u);
    EXPECT_EQ(copy.FindNearestNodeUsingLookupTable(Vector3(0, 0, 0)), kNoNode);
}

} // namespace

} // namespace Tovarin::EngineCore
