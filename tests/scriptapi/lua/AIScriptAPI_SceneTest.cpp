#include "scene/SceneDynamicsTestSupport.h"
#include "scene/terrain/TerrainTestSupport.h"

#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/terrain/Terrain.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/PackageScriptFixture.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_SceneTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using Tovarin::EngineCore::DynamicsTest::FakeMeshSource;

namespace {

using Texts = std::vector<std::string>;
using TestSupport::PackageScriptFixture;

// A scene seen from a running game's Lua state as the table "scene", with
// collider, sensor and terrain fixtures.
class ScenePackageTest : public PackageScriptFixture
{
protected:
    void SetUp() override
    {
        PackageScriptFixture::SetUp();
        pNumberFormat = "%.5g";
        fZeroBelow = 1e-6;
        ASSERT_NE(Memory::New(pScene, String("Rays")), nullptr);
        pScene->GetDynamicsManager()->SetCollisionMeshSource(&oMeshes);
        SetUpPackage(AIScriptAPI_Scene::GetPackage());
    }

    void TearDown() override
    {
        if (pScene != nullptr)
            pScene->Release();
        PackageScriptFixture::TearDown();
    }

    size_t Keep(Object *object)
    {
        pScene->AddObject(object);
        object->Release();
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    size_t AddCollider(FakeMeshSource::Subset subset, Vector3 const &at)
    {
        Object *object =
            ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        oMeshes.meshes[object] = {std::move(subset)};
        return Keep(object);
    }
    // An object with one sensor sphere of radius 1 about its origin.
    size_t AddSensor(Vector3 const &at, uint8_t id)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSensor, 0);
        uint32_t index = 0;
        EXPECT_TRUE(object->GetSensorAttributes()->CreateSensor(index));
        object->GetSensorAttributes()->SetSensorIDAt(index, id);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        return Keep(object);
    }

    FakeMeshSource oMeshes;
};

// ---------------------------------------------------------------------------
// The package table

TEST_F(ScenePackageTest, PackageListsItsEntriesInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_Scene::GetPackage();
    EXPECT_STREQ(package.GetName(), "scene");
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(23), &package);
    char const *names[] = {"getFirstHitCollider",
                           "getFirstHitColliderEx",
                           "getFirstHitColliderWithID",
                           "getFirstHitColliderWithIDEx",
                           "getFirstHitSensor",
                           "getFirstHitSensorWithID",
                           "getFirstHitSensorWithIDInRange",
                           "getFirstHitTerrainChunk",
                           "launchRay"};
    uint32_t position = 0;
    for (char const *name : names) {
        // Rows of other entries may stand between them, never out of order.
        while (position < package.GetFunctionCount() &&
               std::string(package.GetFunctionAt(position)->pName) != name)
            ++position;
        ASSERT_LT(position, package.GetFunctionCount()) << name;
        EXPECT_EQ(package.GetFunctionAt(position)->iFlags, std::string(name) == "launchRay" ? 1u : 0u)
            << name;
    }
}

// ---------------------------------------------------------------------------
// Collider casts

// A box of surface 7 stands 9 units ahead on +Z; a floor without material
// lies 5 units below.
TEST_F(ScenePackageTest, ColliderCastsReportTheBoxItsDistanceSurfaceAndFace)
{
    size_t const box = AddCollider(FakeMeshSource::Box(1.0f, 7), Vector3(0.0f, 0.0f, 10.0f));
    size_t const floor = AddCollider(FakeMeshSource::Square(20.0f, 0.0f), Vector3(0.0f, -5.0f, 0.0f));
    ASSERT_EQ(box, 0u);
    ASSERT_EQ(floor, 1u);
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        // The direction need not be unit.
        {"local h, d, s = scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 2, 20) record(same(h, 0), d, s)",
         {"true 9 7"}},
        {"record(select('#', scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 1, 20)))", {"3"}},
        {"local h, d, s, x, y, z, i, j, k = scene.getFirstHitColliderEx(scn(), 0, 0, 0, 0, 0, 1, 20) "
         "record(same(h, 0), d, s, x, y, z, i, j, k, select('#', scene.getFirstHitColliderEx(scn(), 0, 0, 0, "
         "0, 0, "
         "1, 20)))",
         {"true 9 7 0 0 9 0 0 -1 9"}},
        // The floor has no material: surface 0.
        {"local h, d, s = scene.getFirstHitCollider(scn(), 3, 0, 3, 0, -1, 0, 20) record(same(h, 1), d, s)",
         {"true 5 0"}},
        // Surface filters keep the low 8 bits: 263 is 7.
        {"local h, d = scene.getFirstHitColliderWithID(scn(), 0, 0, 0, 0, 0, 1, 20, 263) record(same(h, 0), "
         "d, "
         "select('#', scene.getFirstHitColliderWithID(scn(), 0, 0, 0, 0, 0, 1, 20, 7)))",
         {"true 9 2"}},
        {"record(scene.getFirstHitColliderWithID(scn(), 0, 0, 0, 0, 0, 1, 20, 8))", {"nil 0"}},
        // The floor is surface 0, and so is filter 256.
        {"local h, d = scene.getFirstHitColliderWithID(scn(), 0, 0, 0, 0, -1, 0, 20, 256) record(same(h, 1), "
         "d)",
         {"true 5"}},
        {"local h, d, x, y, z, i, j, k = scene.getFirstHitColliderWithIDEx(scn(), 0, 0, 0, 0, 0, 1, 20, '7') "
         "record(same(h, 0), d, x, y, z, i, j, k)",
         {"true 9 0 0 9 0 0 -1"}},
        {"record(scene.getFirstHitColliderWithIDEx(scn(), 0, 0, 0, 0, 0, 1, 20, 6))", {"nil 0 0 0 0 0 0 0"}},
        // Misses: away from everything, too short, exactly touching at the
        // end, a zero direction, no scene.
        {"record(scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 1, 0, 20))", {"nil 0 0"}},
        {"record(scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 1, 8))", {"nil 0 0"}},
        {"record(scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 1, 9))", {"nil 0 0"}},
        {"record(scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 0, 20))", {"nil 0 0"}},
        // Too short to have a direction of its own: no hit, and no fault.
        {"record(scene.getFirstHitCollider(scn(), 0, 0, 8.999997, 0, 0, 1, 0.000005))", {"nil 0 0"}},
        {"record(scene.getFirstHitColliderEx(nil, 0, 0, 0, 0, 0, 1, 20))", {"nil 0 0 0 0 0 0 0 0"}},
        {"record(scene.getFirstHitColliderEx(obj(0), 0, 0, 0, 0, 0, 1, 20))", {"nil 0 0 0 0 0 0 0 0"}},
        // A negative length casts the other way.
        {"local h, d = scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, -1, -20) record(same(h, 0), d)",
         {"true 9"}},
        {"record(scene.launchRay(scn(), 0, 0, 0, 0, 0, 1, 20))", {"true 0 0 9 0 0 -1 9"}},
        {"record(scene.launchRay(scn(), 0, 0, 0, 0, 1, 0, 20))", {"false 0 0 0 0 0 0 0"}},
        {"record(scene.launchRay(nil, 0, 0, 0, 0, 0, 1, 20))", {"false 0 0 0 0 0 0 0"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;

    // A collider switched off takes no part.
    aObjects[box]->GetColliderAttributes()->SetAlwaysDisabled(true);
    EXPECT_EQ(Run("record(scene.getFirstHitCollider(scn(), 0, 0, 0, 0, 0, 1, 20))"), (Texts{"nil 0 0"}));
}

// ---------------------------------------------------------------------------
// Sensor casts

// Sensor spheres of radius 1: ID 5 at 10 units on -Z, ID 255 at 20.
TEST_F(ScenePackageTest, SensorCastsReportTheNearestVolumeWithinTheLength)
{
    ASSERT_EQ(AddSensor(Vector3(0.0f, 0.0f, -10.0f), 5), 0u);
    ASSERT_EQ(AddSensor(Vector3(0.0f, 0.0f, -20.0f), 255), 1u);
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        {"local h, d, i = scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -3, 30) "
         "record(same(h, 0), d, i, select('#', scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, 30)))",
         {"true 9 5 3"}},
        // Filtered by ID: -1 is 255, and 261 is 5.
        {"local h, d = scene.getFirstHitSensorWithID(scn(), 0, 0, 0, 0, 0, -1, 30, -1) record(same(h, 1), d)",
         {"true 19"}},
        {"local h, d = scene.getFirstHitSensorWithID(scn(), 0, 0, 0, 0, 0, -1, 30, 261.7) record(same(h, 0), "
         "d, "
         "select('#', scene.getFirstHitSensorWithID(scn(), 0, 0, 0, 0, 0, -1, 30, 5)))",
         {"true 9 2"}},
        {"record(scene.getFirstHitSensorWithID(scn(), 0, 0, 0, 0, 0, -1, 30, 6))", {"nil 0"}},
        // Ranges include both ends; a reversed range matches nothing.
        {"local h, d, i = scene.getFirstHitSensorWithIDInRange(scn(), 0, 0, 0, 0, 0, -1, 30, 6, 255) "
         "record(same(h, 1), d, i)",
         {"true 19 255"}},
        {"local h, d, i = scene.getFirstHitSensorWithIDInRange(scn(), 0, 0, 0, 0, 0, -1, 30, 5, 5) "
         "record(same(h, 0), d, i)",
         {"true 9 5"}},
        {"record(scene.getFirstHitSensorWithIDInRange(scn(), 0, 0, 0, 0, 0, -1, 30, 255, 6))", {"nil 0 0"}},
        // Within the length, the end included; beyond it, nothing.
        {"local h, d = scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, 9) record(same(h, 0), d)",
         {"true 9"}},
        {"record(scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, 8.5))", {"nil 0 0"}},
        {"record(scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, -30))", {"nil 0 0"}},
        {"record(scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, 1, 30))", {"nil 0 0"}},
        {"record(scene.getFirstHitSensor(nil, 0, 0, 0, 0, 0, -1, 30))", {"nil 0 0"}},
        // A ray from inside a sphere meets it at once.
        {"local h, d, i = scene.getFirstHitSensor(scn(), 0, 0, -10.5, 0, 0, 1, 30) record(same(h, 0), d, i)",
         {"true 0 5"}},
        // A sphere 0.000004 ahead: the ray is built 0.00001 long and finds
        // it, but it lies beyond the length asked for.
        {"record(scene.getFirstHitSensor(scn(), 0, 0, -8.999996, 0, 0, -1, 0))", {"nil 0 0"}},
        {"record(scene.getFirstHitSensor(scn(), 0, 0, -8.999996, 0, 0, -1, 0.000001))", {"nil 0 0"}},
        {"local h = scene.getFirstHitSensor(scn(), 0, 0, -8.999996, 0, 0, -1, 0.00002) record(same(h, 0))",
         {"true"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;

    // Inactive volumes and inactive objects take no part.
    aObjects[0]->GetSensorAttributes()->SetSensorActiveAt(0, false);
    EXPECT_EQ(Run("local h, d = scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, 30) record(same(h, 1), d)"),
              (Texts{"true 19"}));
    aObjects[1]->SetActive(false);
    EXPECT_EQ(Run("record(scene.getFirstHitSensor(scn(), 0, 0, 0, 0, 0, -1, 30))"), (Texts{"nil 0 0"}));
}

// ---------------------------------------------------------------------------
// Terrain casts

// Two chunks of 8 units side by side along X, flat at height 2.
TEST_F(ScenePackageTest, TerrainCastsReportTheChunkAndItsDistance)
{
    ASSERT_TRUE(pScene->CreateTerrain());
    Terrain &terrain = *pScene->GetTerrain();
    TerrainTest::BuildGrid(terrain, 2, 1, 8.0f, 3, [](float, float) { return 2.0f; });
    terrain.SetCollider(true);
    pScene->GetDynamicsManager()->Reinit();
    ASSERT_EQ(pScene->GetDynamicsManager()->GetTerrainStaticGeomCount(), 2u);
    // A collider above the terrain is not a terrain hit.
    AddCollider(FakeMeshSource::Square(20.0f, 0.0f, 4), Vector3(0.0f, 6.0f, 0.0f));
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        {"record(scene.getFirstHitTerrainChunk(scn(), 4, 10, 4, 0, -1, 0, 20))", {"0 8 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 12, 10, 4, 0, -5, 0, 20))", {"1 8 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 12, 10, 4, 0, -1, 0, 8.01))", {"1 8 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 12, 10, 4, 0, -1, 0, 7.9))", {"nil 0 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 30, 10, 4, 0, -1, 0, 20))", {"nil 0 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 4, -10, 4, 0, 1, 0, -20))", {"nil 0 0"}},
        {"record(scene.getFirstHitTerrainChunk(scn(), 4, 10, 4, 0, 0, 0, 20))", {"nil 0 0"}},
        {"record(scene.getFirstHitTerrainChunk(nil, 4, 10, 4, 0, -1, 0, 20))", {"nil 0 0"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;
}

// ---------------------------------------------------------------------------
// Terrain queries and settings

// One chunk of 8 units with a hand-made 3 x 3 height map, samples 4 units
// apart: kTerrainHeights[row along Z][column along X].
constexpr float kTerrainHeights[3][3] = {{1.0f, 3.0f, 2.0f}, {5.0f, 0.0f, 4.0f}, {2.0f, 6.0f, 3.0f}};

TEST_F(ScenePackageTest, TerrainHeightsAnswerInsideTheBoxEdgesIncluded)
{
    ASSERT_TRUE(pScene->CreateTerrain());
    TerrainTest::BuildGrid(*pScene->GetTerrain(), 1, 1, 8.0f, 3,
                           [](float x, float z) { return kTerrainHeights[int(z / 4.0f)][int(x / 4.0f)]; });
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        // Corners and points along the four edges: the mean of the samples
        // on either side, weighted by nearness.
        {"record(scene.getTerrainHeight(scn(), 0, 0), scene.getTerrainHeight(scn(), 8, 8))", {"1 3"}},
        {"record(scene.getTerrainHeight(scn(), 2, 0), scene.getTerrainHeight(scn(), 7, 0))", {"2 2.25"}},
        {"record(scene.getTerrainHeight(scn(), 0, 1), scene.getTerrainHeight(scn(), 0, 6))", {"2 3.5"}},
        {"record(scene.getTerrainHeight(scn(), 8, 6), scene.getTerrainHeight(scn(), 8, 3))", {"3.5 3.5"}},
        {"record(scene.getTerrainHeight(scn(), 6, 8), scene.getTerrainHeight(scn(), '1', '8'))", {"4.5 3"}},
        // Outside the box, and without a scene: nil.
        {"record(scene.getTerrainHeight(scn(), 8.01, 4), scene.getTerrainHeight(scn(), 4, -0.01))",
         {"nil nil"}},
        {"record(scene.getTerrainHeight(nil, 4, 4), select('#', scene.getTerrainHeight(nil, 4, 4)))",
         {"nil 1"}},
        {"record(scene.getTerrainNormal(scn(), 9, 4))", {"0 1 0"}},
        {"record(scene.getTerrainNormal(nil, 4, 4))", {"0 1 0"}},
        {"record(scene.getTerrainVegetationLayerCount(scn()), scene.getTerrainVegetationLayerCount(nil))",
         {"0 0"}},
        {"record(scene.getTerrainStatus(nil))", {"-1"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;

    // A normal leaning towards +X everywhere is read back inside.
    TerrainGeometryMap &map = *pScene->GetTerrain()->GetChunkGeometryMapAt(0);
    for (uint8_t a = 0; a < 3; ++a)
        for (uint8_t b = 0; b < 3; ++b)
            map.SetNormal(a, b, Vector3(0.6f, 0.8f, 0.0f));
    // The map keeps normals to about two digits.
    EXPECT_EQ(Run("local i, j, k = scene.getTerrainNormal(scn(), 8, 8) "
                  "record((i - 0.6) * (i - 0.6) < 1e-4, (j - 0.8) * (j - 0.8) < 1e-4, k)"),
              (Texts{"true true 0"}));
}

// Without a scene or a terrain nothing changes; with one, the settings
// reach it, layer indices checked.
TEST_F(ScenePackageTest, TerrainSettingsReachTheTerrainAndItsLayers)
{
    EXPECT_EQ(
        Run("scene.setTerrainTextureFilteringMode(scn(), 1) scene.setTerrainLODSwitchThreshold(scn(), 3) "
            "scene.setTerrainVegetationLayerVisible(scn(), 0, true) "
            "record(scene.getTerrainStatus(scn()), scene.getTerrainVegetationLayerCount(scn()))"),
        (Texts{"-1 0"}));
    ASSERT_TRUE(pScene->CreateTerrain());
    Terrain &terrain = *pScene->GetTerrain();
    TerrainTest::BuildGrid(terrain, 1, 1, 8.0f, 3, [](float, float) { return 0.0f; });
    uint32_t layer = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(layer));
    ASSERT_TRUE(terrain.AddVegetationLayer(layer));
    uint32_t const instances = terrain.GetVegetationLayerMaxVisibleAnchors(0);
    uint8_t const filtering = terrain.GetVegetationLayerGrassTextureFilteringModeAt(0);

    // No node is chosen for display yet: all loaded.
    EXPECT_EQ(Run("record(scene.getTerrainStatus(scn()), scene.getTerrainVegetationLayerCount(scn()))"),
              (Texts{"1 2"}));
    Run("scene.setTerrainTextureFilteringMode(scn(), 257) scene.setTerrainLODSwitchThreshold(scn(), -3.5)");
    EXPECT_EQ(terrain.GetTextureFilteringMode(), 1);
    EXPECT_EQ(terrain.GetNodeScreenSizeThreshold(), -3.5f);
    Run("scene.setTerrainTextureFilteringMode(scn(), 2.9)");
    EXPECT_EQ(terrain.GetTextureFilteringMode(), 2);

    Run("scene.setTerrainVegetationLayerMaxVisibleInstances(scn(), 1, -1) "
        "scene.setTerrainVegetationLayerTextureFilteringMode(scn(), 1, 2.9) "
        "scene.setTerrainVegetationLayerVisible(scn(), 1)");
    EXPECT_EQ(terrain.GetVegetationLayerMaxVisibleAnchors(1), 4294967295u);
    EXPECT_EQ(terrain.GetVegetationLayerGrassTextureFilteringModeAt(1), 2);
    EXPECT_FALSE(terrain.IsVegetationLayerEnabledAt(1));
    EXPECT_TRUE(terrain.IsVegetationLayerEnabledAt(0));
    Run("scene.setTerrainVegetationLayerVisible(scn(), 1, 1)");
    EXPECT_TRUE(terrain.IsVegetationLayerEnabledAt(1));

    // Layer -1 and layer 2 are none: layer 0 keeps its values.
    Run("for _, l in ipairs({-1, 2}) do scene.setTerrainVegetationLayerMaxVisibleInstances(scn(), l, 7) "
        "scene.setTerrainVegetationLayerTextureFilteringMode(scn(), l, 1) "
        "scene.setTerrainVegetationLayerVisible(scn(), l, false) end "
        "scene.setTerrainVegetationLayerMaxVisibleInstances(nil, 0, 7)");
    EXPECT_EQ(terrain.GetVegetationLayerMaxVisibleAnchors(0), instances);
    EXPECT_EQ(terrain.GetVegetationLayerGrassTextureFilteringModeAt(0), filtering);
    EXPECT_TRUE(terrain.IsVegetationLayerEnabledAt(0));
    EXPECT_TRUE(terrain.IsVegetationLayerEnabledAt(1));
}

} // namespace

} // namespace AIScriptAPI_SceneTests
