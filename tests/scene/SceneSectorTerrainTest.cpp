#include "graphics/resources/BufferTestSupport.h"

#include "TempFolder.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryTestSupport.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneTestSupport.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainChunkTree.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Tovarin::EngineCore::BufferTest {

namespace {

using SceneGeometryTest::FakeGeometry;
using SceneGeometryTest::FakeSubset;
using TerrainTest::BuildGrid;

constexpr uint32_t kNoSector = SceneSectorManager::kNoSector;

// Scenes over a real terrain: chunks with height fields and the chunk tree
// built over them, as a loaded scene has.
class SceneSectorTerrain : public KernelTest::SceneFixtureOn<BufferFixture>
{
protected:
    // A scene whose terrain is a grid of columns x rows chunks of `size`
    // units from the origin, with heights h(x, z).
    Scene *NewTerrainScene(uint32_t columns, uint32_t rows, float size, std::function<float(float, float)> h)
    {
        Scene *scene = NewScene("Ground");
        EXPECT_TRUE(scene->CreateTerrain());
        scene->GetTerrain()->SetChunkSize(4);
        BuildGrid(*scene->GetTerrain(), columns, rows, size, 5, h);
        return scene;
    }

    static Object *Add(Scene *scene, Object::Type kinds, Vector3 const &at)
    {
        Object *object = scene->CreateObject(kinds);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        return object;
    }
};

// Root box and first split over real chunks: the terrain's box, widened by
// a tenth of its height each way, then the settings.
TEST_F(SceneSectorTerrain, RootBoxAndFirstSplitFollowTheChunks)
{
    auto flat = [](float, float) { return 2.0f; };
    // 3.75 units up per unit along X: a 16-unit chunk rises to 60.
    auto cliff = [](float x, float) { return 3.75f * x; };
    struct Case
    {
        char const *what;
        uint32_t columns, rows;
        std::function<float(float, float)> h;
        bool constrain, adaptive;
        uint16_t maxDepth;
        Vector3 minLeafSize;
        std::vector<Vector3> shapes;
        Box root;
        uint8_t axis;
        float split;
    } const cases[] = {
        // Flat: no height to widen by, grown to the minimum leaf size.
        {"a grid wider along X is first split along X",
         4,
         2,
         flat,
         false,
         false,
         1,
         Vector3(16, 16, 16),
         {},
         Box({0, -6, 0}, {64, 10, 32}),
         SceneSectorManager::kSplitAxisX,
         32},
        {"a grid deeper along Z is first split along Z",
         2,
         4,
         flat,
         false,
         false,
         1,
         Vector3(16, 16, 16),
         {},
         Box({0, -6, 0}, {32, 10, 64}),
         SceneSectorManager::kSplitAxisZ,
         32},
        // Both horizontal halves would be 8 wide: the box is cut in height.
        {"refused horizontal splits try a vertical one",
         1,
         1,
         cliff,
         false,
         false,
         1,
         Vector3(16, 16, 16),
         {},
         Box({0, -6, 0}, {16, 66, 16}),
         SceneSectorManager::kSplitAxisY,
         30},
        {"a minimum leaf size refusing every axis leaves one leaf",
         1,
         1,
         cliff,
         false,
         false,
         1,
         Vector3(16, 40, 16),
         {},
         Box({0, -6, 0}, {16, 66, 16}),
         SceneSectorManager::kSplitAxisNone,
         0},
        // Chunk corners along X at 0, 16, 32 and 48: 16 is nearest the
        // centre first.
        {"adaptive splits cut at the chunk corner nearest the centre",
         3,
         1,
         flat,
         false,
         true,
         1,
         Vector3(8, 8, 8),
         {},
         Box({0, -2, 0}, {48, 6, 16}),
         SceneSectorManager::kSplitAxisX,
         16},
        {"a tall object outside the terrain raises the constrained box",
         4,
         2,
         flat,
         true,
         false,
         0,
         Vector3(16, 16, 16),
         {{100, 40, 16}},
         Box({0, 2, 0}, {64, 40.5f, 32}),
         SceneSectorManager::kSplitAxisNone,
         0},
        {"unconstrained, the same object widens the box",
         4,
         2,
         flat,
         false,
         false,
         0,
         Vector3(16, 16, 16),
         {{100, 40, 16}},
         Box({0, 2, 0}, {100.5f, 40.5f, 32}),
         SceneSectorManager::kSplitAxisNone,
         0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Scene *scene = NewTerrainScene(c.columns, c.rows, 16.0f, c.h);
        for (Vector3 const &at : c.shapes)
            Add(scene, Object::kTypeShape, at);
        SceneSectorManager *sectors = scene->GetSectorManager();
        sectors->SetConstraintToTerrainHBounds(c.constrain);
        sectors->SetUseAdaptiveSplits(c.adaptive);
        sectors->SetMaxDepth(c.maxDepth);
        sectors->SetMinLeafSize(c.minLeafSize);
        ASSERT_TRUE(sectors->Sectorize());
        Box const &root = sectors->GetSectorBoundingBox(0);
        EXPECT_TRUE(root.GetMin().IsEqualTo(c.root.GetMin(), 1e-4f))
            << root.GetMin().x << " " << root.GetMin().y;
        EXPECT_TRUE(root.GetMax().IsEqualTo(c.root.GetMax(), 1e-4f))
            << root.GetMax().x << " " << root.GetMax().y;
        EXPECT_EQ(sectors->GetSectorAt(0).iSplitAxis, c.axis);
        EXPECT_NEAR(sectors->GetSectorAt(0).fSplitValue, c.split, 1e-4f);
        EXPECT_EQ(sectors->GetSectorsCount(), c.axis == SceneSectorManager::kSplitAxisNone ? 1u : 3u);
    }
}

// After sectorizing, every chunk-tree node's object is filed under the
// deepest sector holding the node's box, or under none when the box leaves
// the root; sectorizing again with other settings files them again.
TEST_F(SceneSectorTerrain, SectorizingFilesTheChunkTreeNodes)
{
    Scene *scene = NewTerrainScene(4, 4, 16.0f, [](float x, float z) { return 0.1f * x + 0.2f * z; });
    TerrainChunkTree const &tree = scene->GetTerrain()->GetChunkTree();
    ASSERT_EQ(tree.GetNodeCount(), 21u);
    SceneSectorManager *sectors = scene->GetSectorManager();
    struct Case
    {
        char const *what;
        uint16_t maxDepth;
        float maxAreaX; // the root box is clipped to x <= this
        uint32_t nodesOutside;
    } const cases[] = {
        {"a deep tree", 6, 9999.0f, 0},
        {"one sector holds everything", 0, 9999.0f, 0},
        // Nodes reaching past x = 40 leave the clipped root: the root
        // node, its two quarters from x = 32 and the eight chunks of the
        // two columns from x = 32.
        {"a clipped root leaves nodes outside", 6, 40.0f, 1 + 2 + 8},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        sectors->SetMaxDepth(c.maxDepth);
        sectors->SetMinLeafSize(Vector3(8.0f, 8.0f, 8.0f));
        sectors->SetMaxArea(Box(Vector3(-9999.0f), Vector3(c.maxAreaX, 9999.0f, 9999.0f)));
        ASSERT_TRUE(sectors->Sectorize());
        uint32_t outside = 0, belowRoot = 0;
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            Box const &box = tree.GetNodeAABBoxAt(n);
            uint32_t const expected = sectors->GetSectorBoundingBox(0).Contains(box, 1e-6f)
                                          ? sectors->RecursivelyFindBestSector(0, box)
                                          : kNoSector;
            EXPECT_EQ(tree.GetNodeObjectAt(n)->GetSector(), expected) << "node " << n;
            outside += expected == kNoSector ? 1 : 0;
            belowRoot += expected != kNoSector && expected != 0 ? 1 : 0;
        }
        EXPECT_EQ(outside, c.nodesOutside);
        if (c.maxDepth > 0) {
            EXPECT_GT(belowRoot, 0u);
        }
    }
}

// Lines of sight over a real terrain between two rooms parted by a wall:
// a line that stays above the ground is clear even through the wall; one
// that dips under a hill is left to the occluders.
TEST_F(SceneSectorTerrain, TheGroundDecidesLinesThatStayAboveIt)
{
    struct Case
    {
        char const *what;
        float hill;    // ground height within 10 units of x = 40, else -1
        float wallLow; // the wall quad's height range, local to its object
        float wallHigh;
        bool farRoomsSeeEachOther;
    } const cases[] = {
        {"flat ground below every line, the wall in the way", -1.0f, -20.0f, 20.0f, true},
        {"a hill every line dips into, the wall in the way", 12.0f, -20.0f, 20.0f, false},
        {"a hill every line dips into, the wall below the rooms", 12.0f, -60.0f, -50.0f, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        FakeGeometry geometry;
        geometry.bSceneTerrain = true;
        float const hill = c.hill;
        // Rooms from x = 0 to 40 and 40 to 80, 20 deep, over four chunks.
        Scene *scene = NewTerrainScene(
            4, 1, 20.0f, [hill](float x, float) { return std::fabs(x - 40.0f) < 10.0f ? hill : -1.0f; });
        Add(scene, Object::kTypeShape, Vector3(0.5f, 0.5f, 0.5f));
        Add(scene, Object::kTypeShape, Vector3(79.5f, 9.5f, 19.5f));
        Object *wall = Add(scene, Object::kTypeShape, Vector3(40.0f, 5.0f, 10.0f));
        wall->SetVisible(true);
        FakeSubset subset;
        subset.pVB = FakeGeometry::MakeVB({{0, c.wallLow, -11},
                                           {0, c.wallHigh, -11},
                                           {0, c.wallHigh, 11},
                                           {0, c.wallLow, -11},
                                           {0, c.wallHigh, 11},
                                           {0, c.wallLow, 11}});
        geometry.Mesh(wall).aSubsets.push_back(subset);
        geometry.Mesh(wall).bStaticOccluder = true;
        SceneSectorManager *sectors = scene->GetSectorManager();
        sectors->SetMinLeafSize(Vector3(4.0f, 4.0f, 4.0f));
        sectors->SetMaxDepth(3);
        Math::SetRandomSeed(1234);
        ASSERT_TRUE(sectors->RebuildPVS());
        ASSERT_TRUE(sectors->HasPVS());
        // Four slabs along X, each cut in two along Z.
        ASSERT_EQ(sectors->GetSectorsCount(), 15u);
        std::vector<uint32_t> left, right;
        for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i) {
            Box const &box = sectors->GetSectorBoundingBox(i);
            if (sectors->DoSectorHasChildren(i))
                continue;
            if (box.GetMax().x <= 20.0f)
                left.push_back(i);
            else if (box.GetMin().x >= 60.0f)
                right.push_back(i);
        }
        ASSERT_EQ(left.size(), 2u);
        ASSERT_EQ(right.size(), 2u);
        for (uint32_t a : left)
            for (uint32_t b : right) {
                EXPECT_EQ(sectors->AreSectorsMutuallyVisible(a, b), c.farRoomsSeeEachOther) << a << " " << b;
                EXPECT_EQ(sectors->AreSectorsMutuallyVisible(b, a), c.farRoomsSeeEachOther) << b << " " << a;
            }
        // The scene's own chunk tree had its nodes filed.
        EXPECT_GE(geometry.iTerrainNodeUpdates, 1);
    }
}

// A scene loaded from its file files its chunk-tree nodes under the loaded
// sectors; one saved without sectors is sectorized on load first.
TEST_F(SceneSectorTerrain, LoadedScenesFileTheChunkTreeNodes)
{
    TestSupport::TempFolder folder;
    kernel->SetWorkPath((folder.Path() + "/").c_str());
    folder.Put("Scenes/.keep");
    for (bool sectorized : {true, false}) {
        SCOPED_TRACE(sectorized ? "saved with sectors" : "saved without sectors");
        Scene *scene = NewTerrainScene(4, 4, 16.0f, [](float x, float z) { return 0.1f * x + 0.2f * z; });
        SceneSectorManager *sectors = scene->GetSectorManager();
        sectors->SetMaxDepth(6);
        sectors->SetMinLeafSize(Vector3(8.0f, 8.0f, 8.0f));
        if (sectorized) {
            ASSERT_TRUE(sectors->Sectorize());
        }
        ASSERT_TRUE(scene->Save(""));
        Scene *loaded = NewScene("Ground");
        ASSERT_TRUE(loaded->Load());
        ASSERT_NE(loaded->GetTerrain(), nullptr);
        SceneSectorManager const *read = loaded->GetSectorManager();
        ASSERT_GT(read->GetSectorsCount(), 1u);
        TerrainChunkTree const &tree = loaded->GetTerrain()->GetChunkTree();
        ASSERT_EQ(tree.GetNodeCount(), 21u);
        uint32_t belowRoot = 0;
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            uint32_t const expected = read->RecursivelyFindBestSector(0, tree.GetNodeAABBoxAt(n));
            EXPECT_EQ(tree.GetNodeObjectAt(n)->GetSector(), expected) << "node " << n;
            belowRoot += expected != 0 ? 1 : 0;
        }
        EXPECT_GT(belowRoot, 0u);
    }
}

} // namespace
} // namespace Tovarin::EngineCore::BufferTest
