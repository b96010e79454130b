#include "graphics/resources/BufferTestSupport.h"

#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryTestSupport.h"
#include "scene/SceneSectorManager.h"

#include <atomic>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore::BufferTest {

namespace {

using SceneGeometryTest::FakeGeometry;
using SceneGeometryTest::FakeSubset;

// Two rooms, x from -40 to 0 and from 0 to 40, parted by a wall in the
// plane x = 0 that reaches past the rooms' height and depth. The tree has
// four slabs along X, each cut in two along Z: 15 sectors, 8 leaves.
class ScenePVS : public BufferFixture
{
protected:
    void TearDown() override
    {
        for (Scene *scene : aScenes)
            scene->Release();
        aScenes.clear();
        BufferFixture::TearDown();
    }

    Object *Add(Object::Type kinds, Vector3 const &at)
    {
        Object *object = pScene->CreateObject(kinds);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        return object;
    }

    void MakeRooms(FakeGeometry &geometry, bool wallOccludes)
    {
        Memory::New(pScene, String("Rooms"));
        aScenes.push_back(pScene);
        Add(Object::kTypeShape, Vector3(-39.5f, 0.5f, -9.5f));
        Add(Object::kTypeShape, Vector3(39.5f, 9.5f, 9.5f));
        Object *wall = Add(Object::kTypeShape, Vector3(0.0f, 5.0f, 0.0f));
        wall->SetVisible(true);
        FakeSubset subset;
        // Local to the wall's object, two triangles of one quad.
        subset.pVB = FakeGeometry::MakeVB(
            {{0, -6, -11}, {0, 6, -11}, {0, 6, 11}, {0, -6, -11}, {0, 6, 11}, {0, -6, 11}});
        geometry.Mesh(wall).aSubsets.push_back(subset);
        geometry.Mesh(wall).bStaticOccluder = wallOccludes;
        SceneSectorManager *sectors = pScene->GetSectorManager();
        sectors->SetMinLeafSize(Vector3(4.0f, 4.0f, 4.0f));
        sectors->SetMaxDepth(3);
        Math::SetRandomSeed(1234);
    }

    // Leaves wholly in the far part of each room.
    std::vector<uint32_t> FarLeaves(bool left) const
    {
        std::vector<uint32_t> leaves;
        SceneSectorManager const *sectors = pScene->GetSectorManager();
        for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i) {
            Box const &box = sectors->GetSectorBoundingBox(i);
            if (!sectors->DoSectorHasChildren(i) &&
                (left ? box.GetMax().x <= -20.0f : box.GetMin().x >= 20.0f))
                leaves.push_back(i);
        }
        return leaves;
    }

    Scene *pScene = nullptr;
    std::vector<Scene *> aScenes;
};

// Lets the computation reach a sector, then has another thread cancel it
// before the computation goes on.
struct ScenePVSCancelProbe
{
    SceneSectorManager *pSectors = nullptr;
    std::atomic<bool> bAsked{false};

    static void OnChange(void *user)
    {
        auto *probe = static_cast<ScenePVSCancelProbe *>(user);
        if (probe->pSectors->GetProgressPosition() != 3 || probe->bAsked.exchange(true))
            return;
        while (!probe->pSectors->GetProgressState())
            std::this_thread::yield();
    }
};

} // namespace

TEST_F(ScenePVS, RoomsPartedByAWallDoNotSeeEachOther)
{
    FakeGeometry geometry;
    MakeRooms(geometry, true);
    SceneSectorManager *sectors = pScene->GetSectorManager();
    ASSERT_TRUE(sectors->RebuildPVS());
    EXPECT_EQ(sectors->GetProgressAction(), String("Complete"));
    EXPECT_EQ(sectors->GetProgressPosition(), 15u);
    EXPECT_EQ(sectors->GetOctree(), nullptr);
    ASSERT_TRUE(sectors->HasPVS());
    ASSERT_EQ(sectors->GetSectorsCount(), 15u);
    std::vector<uint32_t> const left = FarLeaves(true);
    std::vector<uint32_t> const right = FarLeaves(false);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    for (uint32_t a : left)
        for (uint32_t b : right) {
            EXPECT_FALSE(sectors->AreSectorsMutuallyVisible(a, b)) << a << " " << b;
            EXPECT_FALSE(sectors->AreSectorsMutuallyVisible(b, a)) << b << " " << a;
        }
    // Neighbours, and leaves of one room, see each other; each leaf sees
    // itself.
    for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i) {
        if (sectors->DoSectorHasChildren(i))
            continue;
        EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(i, i));
        for (uint32_t j = 0; j < sectors->GetSectorsCount(); ++j) {
            Box const &a = sectors->GetSectorBoundingBox(i);
            Box const &b = sectors->GetSectorBoundingBox(j);
            bool const sameRoom = (a.GetMax().x <= 0.0f) == (b.GetMax().x <= 0.0f);
            if (!sectors->DoSectorHasChildren(j) && (a.Intersect(b) || sameRoom)) {
                EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(i, j)) << i << " " << j;
            }
        }
    }
    // An inner sector is seen when any leaf below it is: the root always,
    // the far right slab not from the far left.
    uint32_t const farRightSlab = sectors->GetSectorAt(right[0]).iParent;
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(left[0], 0));
    EXPECT_FALSE(sectors->AreSectorsMutuallyVisible(left[0], farRightSlab));
    EXPECT_GT(sectors->ComputePVSAverageGain(), 0.0f);
    EXPECT_LT(sectors->ComputePVSAverageGain(), 1.0f);
    // Out of any set, everything is visible.
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(SceneSectorManager::kNoSector, left[0]));
    sectors->ClearPVS();
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(left[0], right[0]));
}

TEST_F(ScenePVS, WithoutOccludersOrEnoughSectorsNoSetsAreKept)
{
    FakeGeometry geometry;
    MakeRooms(geometry, false);
    SceneSectorManager *sectors = pScene->GetSectorManager();
    EXPECT_TRUE(sectors->RebuildPVS());
    EXPECT_EQ(sectors->GetProgressAction(), String("Complete"));
    EXPECT_FALSE(sectors->HasPVS());
    EXPECT_EQ(sectors->GetSectorsCount(), 15u);
    for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i)
        EXPECT_TRUE(sectors->GetSectorAt(i).oPVS.IsEmpty());
    EXPECT_EQ(sectors->ComputePVSAverageGain(), 0.0f);

    // Two levels make 7 sectors: too few for sets.
    sectors->SetMaxDepth(2);
    geometry.Mesh(pScene->GetObjectAt(2)).bStaticOccluder = true;
    EXPECT_FALSE(sectors->RebuildPVS());
    EXPECT_EQ(sectors->GetSectorsCount(), 7u);
    EXPECT_FALSE(sectors->HasPVS());
    EXPECT_TRUE(sectors->AreSectorsMutuallyVisible(3, 6));
}

TEST_F(ScenePVS, CancellingFromAnotherThreadLeavesNoSets)
{
    FakeGeometry geometry;
    MakeRooms(geometry, true);
    SceneSectorManager *sectors = pScene->GetSectorManager();
    ScenePVSCancelProbe probe;
    probe.pSectors = sectors;
    sectors->SetProgressDataChangedCallBack(&ScenePVSCancelProbe::OnChange, &probe);
    std::thread canceller([&probe]() {
        while (!probe.bAsked.load())
            std::this_thread::yield();
        probe.pSectors->StopProgress();
    });
    bool const built = sectors->RebuildPVS();
    canceller.join();
    sectors->SetProgressDataChangedCallBack(nullptr, nullptr);
    EXPECT_FALSE(built);
    EXPECT_TRUE(probe.bAsked.load());
    EXPECT_EQ(sectors->GetProgressAction(), String("Cancelled"));
    EXPECT_FALSE(sectors->HasPVS());
    EXPECT_EQ(sectors->GetSectorsCount(), 15u);
    for (uint32_t i = 0; i < sectors->GetSectorsCount(); ++i)
        EXPECT_TRUE(sectors->GetSectorAt(i).oPVS.IsEmpty());
    EXPECT_EQ(sectors->GetOctree(), nullptr);
}

// Over a terrain, a line of sight that stays above the ground is clear
// whatever stands in the way; one that dips under it is left to the
// occluders.
TEST_F(ScenePVS, TerrainDecidesLinesThatStayAboveIt)
{
    struct Case
    {
        char const *what;
        float ground;
        bool farRoomsSeeEachOther;
    };
    Case const cases[] = {
        {"ground far below every line", -100.0f, true},
        {"ground above every line", 100.0f, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        FakeGeometry geometry;
        MakeRooms(geometry, true);
        geometry.aChunks = {Box({-40, 0, -10}, {0, 10, 10}), Box({0, 0, -10}, {40, 10, 10})};
        float const ground = c.ground;
        geometry.fHeight = [ground](float, float) { return ground; };
        ASSERT_TRUE(pScene->CreateTerrain());
        SceneSectorManager *sectors = pScene->GetSectorManager();
        ASSERT_TRUE(sectors->RebuildPVS());
        ASSERT_TRUE(sectors->HasPVS());
        std::vector<uint32_t> const left = FarLeaves(true);
        std::vector<uint32_t> const right = FarLeaves(false);
        ASSERT_EQ(left.size(), 2u);
        ASSERT_EQ(right.size(), 2u);
        for (uint32_t a : left)
            for (uint32_t b : right)
                EXPECT_EQ(sectors->AreSectorsMutuallyVisible(a, b), c.farRoomsSeeEachOther) << a << " " << b;
    }
}

} // namespace Tovarin::EngineCore::BufferTest
