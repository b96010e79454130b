/*
 * Exercises the tree of sectors a scene is cut into: how it is built, how objects are filed in it,
 * how a frustum marks it and how it is stored. Tests either place unit boxes, choose settings and
 * call Sectorize, or write a section byte by byte and load it into a manager. Filing, point lookup
 * and marking depend on a tree being present, so several tests also check what happens before one
 * is built or after it is cleared or refused. Expected boxes and counts follow from the positions
 * and settings given in each test.
 */
#include "scene/SceneTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "foundation/Frustum.h"
#include "foundation/LogCategory.h"
#include "foundation/Matrix44.h"
#include "object/Object.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryTestSupport.h"
#include "scene/SceneSectorManager.h"

#include <array>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using SceneGeometryTest::FakeGeometry;
using TestSupport::RecordBytes;
constexpr uint32_t kNone = SceneSectorManager::kNoSector;

// Builds small scenes and moves sectoring sections through files in a temporary folder.
// LoadSection leaves the state of the file in bValidAfterLoad, because a load can refuse the tree
// and still leave the file readable; a test must read the flag before the next load overwrites it.
class SceneSectors : public SceneFixture
{
protected:
    Object *Add(Scene *scene, Object::Type kinds, Vector3 const &at)
    {
        Object *object = scene->CreateObject(kinds);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        // The update brings the bounding box to the new position, and files the object if the
        // scene already has sectors. A shape or dummy at p then covers p - 0.5 to p + 0.5 on each
        // axis.
        object->Update(true);
        return object;
    }

    // Shapes (unit boxes) spanning -40..40 by 0..10 by -10..10, with a tree
    // of four slabs along X, each cut in two along Z.
    Scene *Fixture(uint16_t maxDepth = 3)
    {
        // The two boxes touch opposite corners of the root: -39.5 - 0.5 = -40 and 39.5 + 0.5 = 40
        // along X. At depth 3 the 80 units are halved to 40 and then 20, and the last cut halves
        // the 20 units along Z, giving 1 + 2 + 4 + 8 = 15 sectors.
        Scene *scene = NewScene("Rooms");
        Add(scene, Object::kTypeShape, Vector3(-39.5f, 0.5f, -9.5f));
        Add(scene, Object::kTypeShape, Vector3(39.5f, 9.5f, 9.5f));
        SceneSectorManager *sectors = scene->GetSectorManager();
        sectors->SetMinLeafSize(Vector3(4.0f, 4.0f, 4.0f));
        sectors->SetMaxDepth(maxDepth);
        return scene;
    }

    // Loads one sectoring section of a scene version into the manager.
    bool LoadSection(SceneSectorManager *sectors, RecordBytes const &bytes, uint8_t version)
    {
        File file;
        std::string const path = oFolder.Put("section.bin", bytes.String());
        EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
        bool const loaded = sectors->Load(file, version);
        // Recorded apart from the result, so that a test can tell a tree dropped for bad links
        // from a read that broke the file.
        bValidAfterLoad = !file.HasError();
        return loaded;
    }

    std::string SaveSection(SceneSectorManager const *sectors)
    {
        std::string const path = oFolder / "saved.bin";
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(sectors->Save(file));
        // The file is closed before it is read back, so the returned string holds the complete
        // section.
        EXPECT_TRUE(file.Close());
        return TestSupport::ReadWholeFile(path);
    }

    TestSupport::TempFolder oFolder;
    bool bValidAfterLoad = true;
};

// Asserts that the sector is the deepest one whose box holds the box.
void ExpectBestSector(SceneSectorManager const *sectors, Box const &box, uint32_t sector)
{
    // An object filed nowhere carries kNone, which must not be used as an index below. The
    // assertion ends only this helper, not the calling test.
    ASSERT_LT(sector, sectors->GetSectorsCount());
    EXPECT_TRUE(sectors->GetSectorBoundingBox(sector).Contains(box, 1e-6f));
    SceneSectorManager::Sector const &s = sectors->GetSectorAt(sector);
    // A sector has two children or none, so testing the upper link is enough. The sector is the
    // deepest fit when it holds the box and neither child does.
    if (s.iUpperChild != kNone) {
        EXPECT_FALSE(sectors->GetSectorBoundingBox(s.iUpperChild).Contains(box, 1e-6f));
        EXPECT_FALSE(sectors->GetSectorBoundingBox(s.iLowerChild).Contains(box, 1e-6f));
    }
}

} // namespace

// The fixture cuts into 8 leaves and every object lands in its best sector
// (the root for one across the first plane, none for one leaving the root).
TEST_F(SceneSectors, ObjectsLandInTheirBestSectors)
{
    Scene *scene = Fixture();
    Object *inLeaf = Add(scene, Object::kTypeDummy, Vector3(-30.0f, 5.0f, -5.0f));
    // This box runs from -0.5 to 0.5 along X, so neither side of the root's cut at 0 holds it and
    // it stays in the root.
    Object *acrossRootPlane = Add(scene, Object::kTypeDummy, Vector3(0.0f, 5.0f, 5.0f));
    Object *onPlane = Add(scene, Object::kTypeDummy, Vector3(0.5f, 5.0f, 5.0f)); // box starts at x = 0
    // The box reaches x = 40.5, half a unit past the root's side, so the object gets no sector
    // although its centre lies on the boundary.
    Object *outside = Add(scene, Object::kTypeDummy, Vector3(40.0f, 5.0f, 0.0f));
    EXPECT_EQ(inLeaf->GetSector(), kNone); // no sectors yet: nothing filed
    SceneSectorManager *sectors = scene->GetSectorManager();
    ASSERT_TRUE(sectors->Sectorize());
    EXPECT_EQ(sectors->GetSectorsCount(), 15u);
    EXPECT_EQ(sectors->GetLeafSectorsCount(), 8u);
    EXPECT_EQ(CountLines('M', 0, "Scene 'Rooms' successfully sectorized (15 sectors)"), 1);
    Box const &root = sectors->GetSectorBoundingBox(0);
    EXPECT_EQ(root.GetMin(), Vector3(-40.0f, 0.0f, -10.0f));
    EXPECT_EQ(root.GetMax(), Vector3(40.0f, 10.0f, 10.0f));
    EXPECT_EQ(sectors->GetSectorAt(0).iSplitAxis, SceneSectorManager::kSplitAxisX);
    EXPECT_EQ(sectors->GetSectorAt(0).fSplitValue, 0.0f);

    ExpectBestSector(sectors, inLeaf->GetBoundingBox(), inLeaf->GetSector());
    EXPECT_FALSE(sectors->DoSectorHasChildren(inLeaf->GetSector()));
    EXPECT_EQ(acrossRootPlane->GetSector(), 0u);
    ExpectBestSector(sectors, onPlane->GetBoundingBox(), onPlane->GetSector());
    EXPECT_EQ(sectors->GetSectorBoundingBox(onPlane->GetSector()).GetMin().x, 0.0f);
    EXPECT_EQ(outside->GetSector(), kNone);
    EXPECT_EQ(sectors->FindSector(Vector3(-30.0f, 5.0f, -5.0f)), inLeaf->GetSector());
    EXPECT_EQ(sectors->FindSector(Vector3(41.0f, 5.0f, 0.0f)), kNone);

    // The bounding-volume update files a moved object again: inside the
    // root by the best-sector search, partly outside as none.
    inLeaf->GetTransform().SetTranslation(Vector3(30.0f, 5.0f, 5.0f), Transform::kSpaceGlobal);
    inLeaf->Update(true);
    EXPECT_EQ(inLeaf->GetSector(), sectors->RecursivelyFindBestSector(0, inLeaf->GetBoundingBox()));
    ExpectBestSector(sectors, inLeaf->GetBoundingBox(), inLeaf->GetSector());
    // Only Z changes: the box now runs from 9.5 to 10.5 while the root ends at 10, which is enough
    // to lose the sector.
    inLeaf->GetTransform().SetTranslation(Vector3(30.0f, 5.0f, 10.0f), Transform::kSpaceGlobal);
    inLeaf->Update(true);
    EXPECT_EQ(inLeaf->GetSector(), kNone);
    inLeaf->GetTransform().SetTranslation(Vector3(-10.0f, 5.0f, 5.0f), Transform::kSpaceGlobal);
    inLeaf->Update(true);
    uint32_t const before = inLeaf->GetSector();
    ExpectBestSector(sectors, inLeaf->GetBoundingBox(), before);
    // Without sectors the index stays as it was.
    sectors->Clear();
    // The object moves to the other side of the root, where a tree would file it elsewhere. With
    // the tree gone the update has nothing to search, so the old index stays and must not be read
    // as a current position.
    inLeaf->GetTransform().SetTranslation(Vector3(30.0f, 5.0f, 5.0f), Transform::kSpaceGlobal);
    inLeaf->Update(true);
    EXPECT_EQ(inLeaf->GetSector(), before);

    // Ancestors overlap, cousins do not.
    ASSERT_TRUE(sectors->Sectorize());
    // Indices belong to the tree they were taken from, so both leaves are looked up again after
    // the rebuild.
    uint32_t const leaf = sectors->FindSector(Vector3(-30.0f, 5.0f, -5.0f));
    uint32_t const other = sectors->FindSector(Vector3(30.0f, 5.0f, 5.0f));
    EXPECT_TRUE(sectors->AreSectorsOverlapping(leaf, 0));
    EXPECT_TRUE(sectors->AreSectorsOverlapping(sectors->GetSectorAt(leaf).iParent, leaf));
    EXPECT_FALSE(sectors->AreSectorsOverlapping(leaf, other));
    // The upper child lies on the greater side of the cut, x from 0 to 40, so it shares nothing
    // with the leaf around x = -30.
    EXPECT_FALSE(sectors->AreSectorsOverlapping(sectors->GetSectorAt(0).iUpperChild, leaf));
    // No sector counts as overlapping any leaf, so an object outside the tree is not ruled out by
    // this test.
    EXPECT_TRUE(sectors->AreSectorsOverlapping(kNone, leaf));
}

// How the root box and the splits come out of the scene and the settings.
TEST_F(SceneSectors, RootBoxAndSplitsFollowTheSettings)
{
    // Stands in for the terrain's chunks, so a case can give plain boxes instead of building
    // height fields.
    FakeGeometry geometry;
    struct Case
    {
        char const *what;
        std::vector<Box> chunks; // a terrain when not empty
        bool constrain, adaptive;
        uint16_t maxDepth, minLeafObjects;
        std::vector<Vector3> shapes;
        uint32_t sectors;
        Box root;
        // An unsplit root has axis 0 and split value 0, which the one-sector cases expect.
        uint8_t rootAxis;
        float rootSplit;
    };
    Vector3 const none(0.0f, 0.0f, 0.0f);
    std::vector<Box> const wideGrid = {Box({0, 0, 0}, {32, 4, 32}), Box({32, 0, 0}, {64, 6, 32})};
    // The unit shapes are 1 high and 1 deep, and growing to 16 about the centre gives -8 to 8.
    // Along X the middle of -0.5 to 100 is 49.75. With adaptive splits the corner nearest to that
    // is 30.5, from the shape at 30. With the shape at 2 it is 2.5, which would leave a part only
    // 3 wide, so the root stays whole. The terrain is 6 high, and a tenth each way gives -0.6 to
    // 6.6; growing that 7.2 to 16 about the middle, 3, gives -5 to 11.
    Case const cases[] = {
        {"an empty scene keeps the zero root and one leaf",
         {},
         false,
         false,
         10,
         0,
         {},
         1,
         Box(none, none),
         0,
         0},
        {"max depth 0 gives one leaf",
         {},
         false,
         false,
         0,
         0,
         {{0, 0, 0}, {99.5f, 0, 0}},
         1,
         Box({-0.5f, -8, -8}, {100, 8, 8}),
         0,
         0},
        {"a thin box grows to the minimum leaf size",
         {},
         false,
         false,
         1,
         0,
         {{0, 0, 0}, {99.5f, 0, 0}},
         3,
         Box({-0.5f, -8, -8}, {100, 8, 8}),
         SceneSectorManager::kSplitAxisX,
         49.75f},
        {"too few objects are not split",
         {},
         false,
         false,
         10,
         2,
         {{0, 0, 0}, {99.5f, 0, 0}},
         1,
         Box({-0.5f, -8, -8}, {100, 8, 8}),
         0,
         0},
        {"adaptive splits cut at the item corner nearest the centre",
         {},
         false,
         true,
         1,
         0,
         {{0, 0, 0}, {30, 0, 0}, {99.5f, 0, 0}},
         3,
         Box({-0.5f, -8, -8}, {100, 8, 8}),
         SceneSectorManager::kSplitAxisX,
         30.5f},
        {"adaptive splits refuse a cut near a side",
         {},
         false,
         true,
         1,
         0,
         {{0, 0, 0}, {2, 0, 0}, {99.5f, 0, 0}},
         1,
         Box({-0.5f, -8, -8}, {100, 8, 8}),
         0,
         0},
        // 7.2 high, grown to the minimum leaf size of 16.
        {"a terrain wider along X splits along X first",
         wideGrid,
         false,
         false,
         1,
         0,
         {},
         3,
         Box({0, -5, 0}, {64, 11, 32}),
         SceneSectorManager::kSplitAxisX,
         32},
        {"a tall object outside the terrain raises the constrained box",
         wideGrid,
         true,
         false,
         0,
         0,
         {{100, 40, 16}},
         1,
         Box({0, -0.6f, 0}, {64, 40.5f, 32}),
         0,
         0},
        {"unconstrained, the same object widens the box",
         wideGrid,
         false,
         false,
         0,
         0,
         {{100, 40, 16}},
         1,
         Box({0, -0.6f, 0}, {100.5f, 40.5f, 32}),
         0,
         0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Scene *scene = NewScene("Cases");
        // The chunks are replaced for each case, and before the terrain is created, so none from
        // the previous case can reach this root box.
        geometry.aChunks = c.chunks;
        if (!c.chunks.empty()) {
            ASSERT_TRUE(scene->CreateTerrain());
        }
        for (Vector3 const &at : c.shapes)
            Add(scene, Object::kTypeShape, at);
        // The minimum leaf size is left at the manager's own 16 units per axis, which the expected
        // boxes rely on.
        SceneSectorManager *sectors = scene->GetSectorManager();
        sectors->SetConstraintToTerrainHBounds(c.constrain);
        sectors->SetUseAdaptiveSplits(c.adaptive);
        sectors->SetMaxDepth(c.maxDepth);
        sectors->SetMinLeafObjects(c.minLeafObjects);
        ASSERT_TRUE(sectors->Sectorize());
        EXPECT_EQ(sectors->GetSectorsCount(), c.sectors);
        Box const &root = sectors->GetSectorBoundingBox(0);
        // Compared with a tolerance because values such as 0.6 have no exact float form.
        EXPECT_TRUE(root.GetMin().IsEqualTo(c.root.GetMin(), 1e-4f));
        EXPECT_TRUE(root.GetMax().IsEqualTo(c.root.GetMax(), 1e-4f));
        EXPECT_EQ(sectors->GetSectorAt(0).iSplitAxis, c.rootAxis);
        EXPECT_NEAR(sectors->GetSectorAt(0).fSplitValue, c.rootSplit, 1e-4f);
    }
}

// With a terrain whose cells are too narrow to split across, the split
// goes vertical; a dynamic point light counts in a terrain-less root.
TEST_F(SceneSectors, TerrainsSplitVerticallyWhenHorizontalSplitsAreRefused)
{
    FakeGeometry geometry;
    geometry.aChunks = {Box({0, 0, 0}, {20, 60, 20})};
    Scene *scene = NewScene("Cliff");
    ASSERT_TRUE(scene->CreateTerrain());
    SceneSectorManager *sectors = scene->GetSectorManager();
    // Halving the 20-unit sides would give parts 10 wide, below the minimum of 16. The height, 60
    // widened by 6 each way, is 72 and can be cut into parts of 36, so Y is chosen.
    sectors->SetMaxDepth(1);
    sectors->SetMinLeafSize(Vector3(16.0f, 16.0f, 16.0f));
    ASSERT_TRUE(sectors->Sectorize());
    ASSERT_EQ(sectors->GetSectorsCount(), 3u);
    EXPECT_EQ(sectors->GetSectorAt(0).iSplitAxis, SceneSectorManager::kSplitAxisY);
    EXPECT_EQ(geometry.iTerrainNodeUpdates, 1);

    Scene *lit = NewScene("Lit");
    Object *light = Add(lit, Object::kTypeLight, Vector3(10.0f, 0.0f, 0.0f));
    light->GetLightAttributes()->SetType(ObjectLightAttributes::kLightTypePoint);
    light->GetLightAttributes()->SetBaseRange(20.0f);
    light->GetLightAttributes()->SetDynamic(true);
    // The range was set after Add had updated the object, so a second update is needed before the
    // box covers the light's reach. From x = 10 a range of 20 reaches 30, and it reaches 20 along
    // Y and Z.
    light->Update(true);
    lit->GetSectorManager()->SetMaxDepth(0);
    ASSERT_TRUE(lit->GetSectorManager()->Sectorize());
    EXPECT_EQ(lit->GetSectorManager()->GetSectorBoundingBox(0).GetMax(), Vector3(30.0f, 20.0f, 20.0f));
}

// The frustum mark is a wrapping counter.
// The deepest setting with no minimum leaf size would split into two
// million sectors: splitting stops once 65536 would be passed. Sectors come
// in pairs after the root, so the tree ends at 65535 sectors, of which
// 32768 are leaves.
TEST_F(SceneSectors, DeepTreesStopAtTheReservedRoom)
{
    Scene *scene = Fixture(SceneSectorManager::kMaxMaxDepth);
    SceneSectorManager *sectors = scene->GetSectorManager();
    // With no minimum size, only the depth setting and the sector limit can end the splitting.
    sectors->SetMinLeafSize(Vector3(0.0f, 0.0f, 0.0f));
    // Earlier lines are dropped so that the count below covers this one call.
    Lines().clear();
    ASSERT_TRUE(sectors->Sectorize());
    EXPECT_EQ(sectors->GetSectorsCount(), 65535u);
    EXPECT_EQ(sectors->GetLeafSectorsCount(), 32768u);
    EXPECT_EQ(CountLines('W', LogCategory::kNone, "Scene 'Rooms': sectorization stopped at 65535 sectors"), 1);
    // The tree that fits is left as it was.
    sectors->SetMaxDepth(15);
    Lines().clear();
    ASSERT_TRUE(sectors->Sectorize());
    EXPECT_EQ(sectors->GetSectorsCount(), 65535u);
    EXPECT_EQ(CountLines('W', LogCategory::kNone, "Scene 'Rooms': sectorization stopped at 65535 sectors"), 0);
}

TEST_F(SceneSectors, FrustumMarksWrapAfter256Calls)
{
    Scene *scene = Fixture();
    SceneSectorManager *sectors = scene->GetSectorManager();
    Frustum nothing;
    // Without sectors there is nothing to mark, and the call says so by returning false.
    EXPECT_FALSE(sectors->MarkSectorsInFrustum(nothing));
    ASSERT_TRUE(sectors->Sectorize());
    Matrix44 view;
    // This view reaches 100 units each way and so encloses the whole root; the second one starts
    // at 1000 and misses it.
    view.CreateOrtho(Vector2(-100.0f, -100.0f), Vector2(100.0f, 100.0f), -100.0f, 100.0f, false);
    Frustum const all(view);
    Matrix44 far;
    far.CreateOrtho(Vector2(1000.0f, 1000.0f), Vector2(1100.0f, 1100.0f), -100.0f, 100.0f, false);
    Frustum const elsewhere(far);
    EXPECT_TRUE(sectors->MarkSectorsInFrustum(all));
    for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i)
        EXPECT_TRUE(sectors->IsSectorMarkedInFrustum(i));
    // The call returns true although the root is out of view, so the result must not be taken to
    // mean that something is visible.
    EXPECT_TRUE(sectors->MarkSectorsInFrustum(elsewhere));
    EXPECT_FALSE(sectors->IsSectorMarkedInFrustum(0));
    // A sector keeps the counter value of the last call that saw it and is not reset when a later
    // call misses it. If the first call used m, these bring the counter to m + 255, still
    // different; the next call makes it m + 256, which is m again in 8 bits.
    for (int i = 0; i < 254; ++i)
        sectors->MarkSectorsInFrustum(elsewhere);
    EXPECT_FALSE(sectors->IsSectorMarkedInFrustum(0));
    // 256 calls after the first the counter has its value again, and the
    // sectors it marked count as marked.
    sectors->MarkSectorsInFrustum(elsewhere);
    EXPECT_TRUE(sectors->IsSectorMarkedInFrustum(0));
    // The index for no sector counts as marked whatever the frustum, so objects outside the tree
    // are not dropped by this check.
    EXPECT_TRUE(sectors->IsSectorMarkedInFrustum(kNone));
}

// The sectoring section: what each scene version holds, byte-identical
// saving, and records that lie.
TEST_F(SceneSectors, SectoringSectionReadsEveryVersionAndWritesTheSameBytes)
{
    // Three sectors: a root cut along X at 0 into two leaves, the leaves
    // with visible sets of one byte.
    auto const section = [](uint8_t v, uint32_t count) {
        RecordBytes b;
        if (v > 29)
            b.U32(0x6);
        b.U16(7).U16(3).Vec3(4, 5, 6);
        if (v > 34)
            b.U16(16).U16(1).Vec3(-50, -50, -50).Vec3(50, 50, 50);
        b.U32(count);
        if (count == 3) {
            // A record holds the parent, upper child, lower child, split axis, split value, set
            // size, set bytes and box. Depth is not stored; the loader works it out from the
            // parents.
            b.I32(-1).I32(1).I32(2).U8(1).F32(0.0f).U32(0).Vec3(-8, 0, 0).Vec3(8, 4, 4);
            b.I32(0).I32(-1).I32(-1).U8(0).F32(0.0f).U32(1).U8(0x3).Vec3(0, 0, 0).Vec3(8, 4, 4);
            // Two set bytes are more than three sectors need. Both must still be consumed, or the
            // box and the max area after them would be read from the wrong place.
            b.I32(0).I32(-1).I32(-1).U8(0).F32(0.0f).U32(2).U8(0x5).U8(0xEE).Vec3(-8, 0, 0).Vec3(0, 4, 4);
        }
        if (v > 38)
            b.Vec3(-100, -100, -100).Vec3(100, 100, 100);
        return b;
    };
    struct Case
    {
        char const *what;
        uint8_t version;
        uint32_t count;
        uint32_t flags;
        uint16_t resolution;
        float maxArea;
    };
    // Versions 29, 34 and 38 are the last ones before a field appears, so an off-by-one in a
    // version check shows up here. A field the version lacks keeps the manager's default: flags 0,
    // resolution 8 or a max area of 9999.
    Case const cases[] = {
        {"v29: no flags", 29, 3, 0, 8, 9999},
        {"v34: no visible-set settings", 34, 3, 0x6, 8, 9999},
        {"v38: no max area", 38, 3, 0x6, 16, 9999},
        {"v42: everything", 42, 3, 0x6, 16, 100},
        {"v42 without sectors still has its max area", 42, 0, 0x6, 16, 100},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Scene *scene = NewScene("Stored");
        SceneSectorManager *sectors = scene->GetSectorManager();
        ASSERT_TRUE(LoadSection(sectors, section(c.version, c.count), c.version));
        EXPECT_EQ(sectors->GetFlags(), c.flags);
        EXPECT_EQ(sectors->GetMaxDepth(), 7);
        EXPECT_EQ(sectors->GetMinLeafObjects(), 3);
        EXPECT_EQ(sectors->GetMinLeafSize(), Vector3(4, 5, 6));
        EXPECT_EQ(sectors->GetPVSComputationResolution(), c.resolution);
        EXPECT_EQ(sectors->GetMaxArea().GetMax().x, c.maxArea);
        EXPECT_EQ(sectors->GetSectorsCount(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_EQ(sectors->GetLeafSectorsCount(), 2u);
        EXPECT_EQ(sectors->GetSectorAt(2).iDepth, 1);
        // A set of 3 sectors is smaller than 8: no set, every sector seen.
        EXPECT_TRUE(sectors->GetSectorAt(1).oPVS.IsEmpty());
        EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(1, 2));
    }

    // Eight sectors and real sets: written back byte for byte.
    RecordBytes eight;
    eight.U32(0x4)
        .U16(10)
        .U16(0)
        .Vec3(16, 16, 16)
        .U16(8)
        .U16(1)
        .Vec3(-9999, -9999, -9999)
        .Vec3(9999, 9999, 9999);
    eight.U32(9);
    // Root 0 -> 1, 2; 1 -> 3, 4; 2 -> 5, 6; 3 -> 7, 8.
    int32_t const children[9][2] = {{1, 2},   {3, 4},   {5, 6},   {7, 8},  {-1, -1},
                                    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    // Must mirror the child table above, since a link that holds in one direction only gets the
    // tree dropped.
    int32_t const parents[9] = {-1, 0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 9; ++i) {
        bool const leaf = children[i][0] < 0;
        eight.I32(parents[i])
            .I32(children[i][0])
            .I32(children[i][1])
            .U8(leaf ? 0 : 1)
            .F32(leaf ? 0.0f : 1.0f);
        if (leaf)
            eight.U32(2).U8(uint8_t(0x11 * i)).U8(0x1);
        else
            eight.U32(0);
        eight.Vec3(0, 0, 0).Vec3(1, 1, 1);
    }
    eight.Vec3(-9999, -9999, -9999).Vec3(9999, 9999, 9999);
    SceneSectorManager *sectors = NewScene("Eight")->GetSectorManager();
    ASSERT_TRUE(LoadSection(sectors, eight, 42));
    EXPECT_TRUE(sectors->HasPVS());
    // The path is 0, 1, 3, 7, three steps below the root.
    EXPECT_EQ(sectors->GetSectorAt(7).iDepth, 3);
    // The stored bit decides even for the leaf's own ancestor: bit 0 is clear, so the root is
    // reported as not visible.
    EXPECT_FALSE(sectors->AreSectorsMutuallyVisible(4, 0)); // 0x44: bits 2 and 6
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(4, 2));
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(4, 8));
    // Equal bytes mean that settings, record order, links and the raw set bytes all came through
    // the load unchanged.
    EXPECT_EQ(SaveSection(sectors), eight.String());
    // A copy holds the same tree and sets.
    SceneSectorManager *copy = NewScene("Copy")->GetSectorManager();
    ASSERT_TRUE(copy->Copy(sectors));
    EXPECT_EQ(SaveSection(copy), eight.String());
    // Copying takes over the tree but not the owner: the manager still belongs to its own scene.
    EXPECT_EQ(copy->GetScene()->GetName(), String("Copy"));
}

TEST_F(SceneSectors, LyingSectorRecordsAreRefused)
{
    // Writes a root with two leaves in the version 42 layout. The arguments (0, 1, 3, 0) would
    // give consistent links, and each case below departs from them. At most four set bytes are
    // written, so a claimed size of 5000 runs past the end of the file.
    auto const records = [](int32_t parent1, int32_t upper0, uint32_t count, uint32_t setBytes) {
        RecordBytes b;
        b.U32(0).U16(10).U16(0).Vec3(16, 16, 16).U16(8).U16(1).Vec3(-1, -1, -1).Vec3(1, 1, 1).U32(count);
        b.I32(-1).I32(upper0).I32(2).U8(1).F32(0).U32(0).Vec3(0, 0, 0).Vec3(1, 1, 1);
        b.I32(parent1).I32(-1).I32(-1).U8(0).F32(0).U32(setBytes);
        for (uint32_t i = 0; i < setBytes && i < 4; ++i)
            b.U8(0xFF);
        b.Vec3(0, 0, 0).Vec3(1, 1, 1);
        b.I32(0).I32(-1).I32(-1).U8(0).F32(0).U32(0).Vec3(0, 0, 0).Vec3(1, 1, 1);
        b.Vec3(-2, -2, -2).Vec3(2, 2, 2);
        return b;
    };
    struct Case
    {
        char const *what;
        RecordBytes bytes;
        bool fileStaysValid;
        char const *warning;
    };
    // Bad links are found in records that could be read, so the load succeeds with an empty tree.
    // A wrong count or set size makes the remaining bytes unreadable, so the load fails and the
    // file is marked as broken.
    Case const cases[] = {
        {"a parent after its child", records(2, 1, 3, 0), true, "sector tree dropped"},
        {"a child pointing back at the root", records(0, 0, 3, 0), true, "sector tree dropped"},
        {"a child past the end", records(0, 7, 3, 0), true, "sector tree dropped"},
        {"more records than bytes", records(0, 1, 1000, 0), false, "a sector count larger than its section"},
        {"a set running past the end", records(0, 1, 3, 5000), false, "visible set runs past"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        SceneSectorManager *sectors = NewScene("Lying")->GetSectorManager();
        EXPECT_EQ(LoadSection(sectors, c.bytes, 42), c.fileStaysValid);
        EXPECT_EQ(bValidAfterLoad, c.fileStaysValid);
        EXPECT_EQ(sectors->GetSectorsCount(), 0u);
        EXPECT_TRUE(TestSupport::HasWarningContaining(Lines(), c.warning));
        // The point lies inside the 0 to 1 box of the written records, so a tree that had survived
        // would have returned a sector.
        EXPECT_EQ(sectors->FindSector(Vector3(0.5f, 0.5f, 0.5f)), kNone);
    }
}

} // namespace Tovarin::EngineCore::KernelTest

namespace Tovarin::EngineCore::KernelTest {

namespace {

// A sectoring section of the given records (parents and children per
// sector, leaves with a one-byte visible set when asked), then a max area of
// -2..2.
RecordBytes SectorTreeSection(std::vector<std::array<int32_t, 3>> const &links, bool leafSets)
{
    RecordBytes b;
    // The box written here is -1 to 1 and the one closing the section is -2 to 2, so a max area of
    // 2 proves that reading went on past the records to the end.
    b.U32(0).U16(20).U16(0).Vec3(16, 16, 16).U16(8).U16(1).Vec3(-1, -1, -1).Vec3(1, 1, 1);
    b.U32(uint32_t(links.size()));
    for (std::array<int32_t, 3> const &l : links) {
        bool const leaf = l[1] < 0;
        b.I32(l[0]).I32(l[1]).I32(l[2]).U8(leaf ? 0 : 1).F32(0);
        if (leaf && leafSets)
            b.U32(1).U8(0xFF);
        else
            b.U32(0);
        b.Vec3(0, 0, 0).Vec3(1, 1, 1);
    }
    b.Vec3(-2, -2, -2).Vec3(2, 2, 2);
    return b;
}

// Sector 2k splits into the leaf 2k + 1 and the sector 2k + 2, `levels`
// times: the last two sectors lie `levels` deep.
std::vector<std::array<int32_t, 3>> SectorChain(int32_t levels)
{
    std::vector<std::array<int32_t, 3>> links;
    for (int32_t i = 0; i <= 2 * levels; ++i) {
        // Two levels give sectors 0 to 4: 0 holds 1 and 2, and 2 holds 3 and 4. Odd sectors hang
        // from the one before them, even ones from two before. The total is 2 * levels + 1.
        int32_t const parent = i == 0 ? -1 : (i % 2 == 1 ? i - 1 : i - 2);
        bool const inner = i % 2 == 0 && i < 2 * levels;
        links.push_back({parent, inner ? i + 1 : -1, inner ? i + 2 : -1});
    }
    return links;
}

// Every sector below `inner` splits into 2i + 1 and 2i + 2.
std::vector<std::array<int32_t, 3>> SectorFullTree(int32_t count)
{
    std::vector<std::array<int32_t, 3>> links;
    for (int32_t i = 0; i < count; ++i) {
        // Both children must fit below the count. The count has to be odd: with 4, sector 3 would
        // name 1 as its parent while 1 holds no children.
        bool const inner = 2 * i + 2 < count;
        links.push_back({i == 0 ? -1 : (i - 1) / 2, inner ? 2 * i + 1 : -1, inner ? 2 * i + 2 : -1});
    }
    return links;
}

} // namespace

// No split makes more than 65536 sectors or goes deeper than 20 levels, and
// the walks over a tree recurse as deep as it goes: a stored tree beyond
// either is dropped (the scene sectorizes again) and the rest of its section
// still read.
TEST_F(SceneSectors, TreesLargerOrDeeperThanSplitsMakeAreDropped)
{
    // Sectors come in pairs after the root, so 65537 is the smallest well-linked tree above the
    // limit of 65536.
    std::vector<std::array<int32_t, 3>> oneTooMany = SectorFullTree(65537);
    std::vector<std::array<int32_t, 3>> orphan = SectorChain(2);
    orphan.push_back({2, -1, -1}); // a sixth sector its parent does not hold
    struct Case
    {
        char const *what;
        RecordBytes bytes;
        uint32_t sectorsKept; // 0: dropped
        char const *warning;
        uint16_t deepest;
    };
    // The chain of 20 levels has 2 * 20 + 1 = 41 sectors, so the chain cases test depth far from
    // the size limit. In the full tree level d starts at index 2^d - 1, so the last of 65535
    // sectors, 65534, lies on level 15.
    Case const cases[] = {
        {"a chain 20 levels deep", SectorTreeSection(SectorChain(20), true), 41, nullptr, 20},
        {"a chain 21 levels deep", SectorTreeSection(SectorChain(21), true), 0,
         "sector tree dropped (deeper than 20 levels)", 0},
        {"a sector outside its parent's children", SectorTreeSection(orphan, true), 0,
         "sector tree dropped (bad sector links)", 0},
        {"the full tree 15 levels deep", SectorTreeSection(SectorFullTree(65535), false), 65535, nullptr, 15},
        {"65537 sectors", SectorTreeSection(oneTooMany, true), 0, "sector tree dropped (65537 sectors, more than 65536)",
         0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        SceneSectorManager *sectors = NewScene("Stored")->GetSectorManager();
        // Dropping a tree is not a read failure: the load succeeds and the file stays valid in the
        // refused cases too.
        EXPECT_TRUE(LoadSection(sectors, c.bytes, 42));
        EXPECT_TRUE(bValidAfterLoad);
        EXPECT_EQ(sectors->GetMaxArea().GetMax(), Vector3(2, 2, 2));
        EXPECT_EQ(sectors->GetSectorsCount(), c.sectorsKept);
        // A wrong count has already been reported, and the index taken from sectorsKept below
        // could lie outside the tree that was loaded.
        if (sectors->GetSectorsCount() != c.sectorsKept)
            continue;
        if (c.warning != nullptr) {
            EXPECT_TRUE(TestSupport::HasWarningContaining(Lines(), c.warning));
            EXPECT_EQ(sectors->GetLeafSectorsCount(), 0u);
            EXPECT_EQ(sectors->FindSector(Vector3(0.5f, 0.5f, 0.5f)), kNone);
            continue;
        }
        EXPECT_FALSE(TestSupport::HasWarningContaining(Lines(), "sector tree dropped"));
        // Both builders put their last sector on the deepest level, so its depth is the depth of
        // the tree.
        EXPECT_EQ(sectors->GetSectorAt(c.sectorsKept - 1).iDepth, c.deepest);
        // With two children or none per sector, n sectors have (n + 1) / 2 leaves: 21 for 41 and
        // 32768 for 65535.
        EXPECT_EQ(sectors->GetLeafSectorsCount(), (c.sectorsKept + 1) / 2);
    }
}

} // namespace Tovarin::EngineCore::KernelTest
