/*
 * Checks how the dynamics manager turns mesh subsets and terrain chunks into ODE geoms, and how
 * long those geoms live. Fake mesh and terrain sources supply small hand-made data, so vertices,
 * indices and positions can be compared with known numbers. Colliders hold IDs, the manager maps
 * an ID to its record, and the record leads to the ODE geom and the object. Later tests follow
 * enabling, rebuilding, leaving the scene and clearing the world, and the last runs a whole scene
 * twice to see that memory use comes back to the same level.
 */
#include "tests/scene/SceneDynamicsTestSupport.h"

#include "foundation/Ray3.h"
#include "tests/LogLineRecorder.h"

#include <ode/ode.h>

#include <string>

namespace Tovarin::EngineCore::DynamicsTest {
namespace {

using SceneStaticGeom = DynamicsFixture;

// Counts recorded warnings whose whole text matches; lines of another level are passed over. The
// recorder's lines stay readable after Stop, which is when the tests call this.
uint32_t CountWarnings(std::string const &text)
{
    uint32_t n = 0;
    for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
        n += line.level == 'W' && line.text == text;
    return n;
}

TEST_F(SceneStaticGeom, EachTriangleListSubsetBecomesOneGeomWithoutNullTriangles)
{
    // Ten triangles, two of them degenerate (a repeated vertex, three points in
    // a line).
    FakeMeshSource::Subset fan;
    // Vertices 0 to 2 lie in a line on the x axis, and the loop adds vertices 3 to 12 along z = 1.
    // Triangle i is then (0, 3 + i, 4 + i), for example (0, 3, 4) for the first.
    fan.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    for (int i = 0; i < 10; ++i) {
        fan.positions.insert(fan.positions.end(), {float(i), 0.0f, 1.0f});
        fan.indices.insert(fan.indices.end(), {0, uint16_t(3 + i), uint16_t(i == 9 ? 3 : 4 + i)});
    }
    fan.positions.insert(fan.positions.end(), {5, 0, 5});
    // Triangle 8 was (0, 11, 12) and becomes (0, 11, 11).
    fan.indices[3 * 8 + 2] = 3 + 8; // triangle 8 repeats a vertex
    fan.indices[3 * 9 + 0] = 0;     // triangle 9: three points on the x axis
    fan.indices[3 * 9 + 1] = 1;
    fan.indices[3 * 9 + 2] = 2;
    FakeMeshSource::Subset strip = FakeMeshSource::Square(1.0f, 0.0f);
    strip.triangleList = false;
    FakeMeshSource::Subset checked = fan;
    // This subset holds the same two bad triangles but is marked as already checked, so all ten
    // are kept and no second warning appears.
    checked.nullAreaChecked = true;

    TestSupport::LogLineRecorder::Start();
    Object *object = AddCollider({FakeMeshSource::Square(1.0f, 0.0f), strip, fan, checked});
    TestSupport::LogLineRecorder::Stop();

    ObjectColliderAttributes *collider = object->GetColliderAttributes();
    // Four subsets go in and three geoms come out, because the strip is refused.
    ASSERT_EQ(collider->GetSceneStaticGeomIDCount(), 3u);
    EXPECT_EQ(CountWarnings("Cannot build collision mesh from non triangle mesh primitives"), 1u);
    EXPECT_EQ(CountWarnings("2 null area polygon(s) detected in collision mesh 'Floor' : ignored."), 1u);
    struct Case
    {
        // The record keeps the subset's place in the mesh, so the refused strip leaves a gap at 1.
        // The plain fan loses two of its ten triangles and the checked one loses none.
        uint32_t subset, triangles;
    } const cases[] = {{0, 2}, {2, 8}, {3, 10}};
    for (uint32_t i = 0; i < 3; ++i) {
        auto const *record = Manager().GetObjectStaticGeom(collider->GetSceneStaticGeomIDAt(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->iIndex, cases[i].subset);
        EXPECT_EQ(record->aIndices.GetCount(), 3 * cases[i].triangles) << cases[i].subset;
        EXPECT_EQ(record->pObject, object);
        // The geom's user data points to the object, so code that holds only the ODE geom can get
        // back to it.
        EXPECT_EQ(dGeomGetData(record->pGeom), object);
    }
}

TEST_F(SceneStaticGeom, ScaleAndShearAreBakedWhileTranslationAndRotationPlaceTheGeom)
{
    Object *object =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 1);
    Transform &transform = object->GetTransform();
    transform.SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    transform.SetRotation(Quaternion().SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.0f),
                          Transform::kSpaceGlobal);
    transform.SetScale(Vector3(2.0f, 3.0f, 4.0f));
    transform.SetShear(Vector3(0.5f, 0.0f, 0.0f));
    object->Update(true);
    FakeMeshSource::Subset one;
    one.positions = {0, 0, 0, 1, 1, 1, 1, 0, 1};
    // The mesh is registered under the object before AddObject, since the geom is built from it as
    // the object enters the scene.
    oMeshes.meshes[object] = {one};
    pScene->AddObject(object);
    object->Release();

    auto const *record =
        Manager().GetObjectStaticGeom(object->GetColliderAttributes()->GetSceneStaticGeomIDAt(0));
    ASSERT_NE(record, nullptr);
    // Vertex 1 started as (1, 1, 1), so x becomes 2 + 3 * 0.5 = 3.5. Neither the translation of 10
    // nor the rotation shows in it, as those go to the geom.
    Vector3 const v = record->aVertices[1];
    // (2, 3, 4) scaled, then x += y * 0.5.
    EXPECT_FLOAT_EQ(v.x, 3.5f);
    EXPECT_FLOAT_EQ(v.y, 3.0f);
    EXPECT_FLOAT_EQ(v.z, 4.0f);
    EXPECT_TRUE(record->aVertices[0].IsNull());
    dReal const *at = dGeomGetPosition(record->pGeom);
    EXPECT_EQ(at[0], 10.0);
    // The geom's rotation is the object's: both turn local x the same way.
    Vector3 x(1.0f, 0.0f, 0.0f);
    transform.LocalToGlobal(x, false, true, false, false);
    dReal const *r = dGeomGetRotation(record->pGeom);
    // ODE stores a rotation as three rows of four values, so elements 0, 4 and 8 form the first
    // column, which is where local x ends up.
    EXPECT_NEAR(r[0], x.x, 1e-5);
    EXPECT_NEAR(r[4], x.y, 1e-5);
    EXPECT_NEAR(r[8], x.z, 1e-5);

    // Moving the object moves its geom once the object updates.
    transform.SetTranslation(Vector3(0.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
    object->Update(false);
    at = dGeomGetPosition(record->pGeom);
    EXPECT_EQ(at[1], 5.0);
}

// A chunk's grid spans its width exactly, centred on its node, whatever
// the width: 10, 7 or 0.5 over two steps.
TEST_F(SceneStaticGeom, TerrainChunksBecomeGridsSpanningTheirWidth)
{
    // A terrain of two chunks with three samples a side, of which only chunk 0 has heights. The
    // width and the collider flag can be changed between rebuilds.
    struct FakeTerrain : SceneCollisionTerrainSource
    {
        float extent = 10.0f;
        bool collider = true;
        bool IsCollider() override { return collider; }
        uint32_t GetChunkCount() override { return 2; }
        bool HasHeightData(uint32_t chunk) override { return chunk == 0; }
        uint32_t GetResolution(uint32_t) override { return 3; }
        // The height is the sample's own index, so the y of a vertex tells which sample it was
        // made from.
        float GetHeight(uint32_t, uint32_t sample) override { return float(sample); }
        float GetExtentX(uint32_t) override { return extent; }
        Vector3 GetNodeTranslation(uint32_t) override { return Vector3(100.0f, 0.0f, 0.0f); }
    } terrain;
    Manager().SetCollisionTerrainSource(&terrain);
    struct Case
    {
        float extent;
        // Two steps of 5 across a width of 10 run from -5 to 5. The negative width below gives the
        // same grid as its positive twin.
        float coordinates[3];
    } const cases[] = {{10.0f, {-5.0f, 0.0f, 5.0f}},
                       {7.0f, {-3.5f, 0.0f, 3.5f}},
                       {-7.0f, {-3.5f, 0.0f, 3.5f}},
                       {0.5f, {-0.25f, 0.0f, 0.25f}}};
    for (Case const &c : cases) {
        terrain.extent = c.extent;
        // Reinit reads the terrain source again and replaces the earlier grid, so the count stays
        // at 1 through all the widths.
        Manager().Reinit();
        // The chunk without height data yields nothing.
        ASSERT_EQ(Manager().GetTerrainStaticGeomCount(), 1u);
        auto const *record = Manager().GetTerrainStaticGeom(0);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->aVertices.GetCount(), 9u);
        // Two by two cells with two triangles each make 8 triangles.
        EXPECT_EQ(record->aIndices.GetCount(), 8u * 3u);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t k = 0; k < 3; ++k) {
                // Vertices run along x first but samples run along z first. Vertex 1 (r = 0, k =
                // 1) therefore takes sample 1 * 3 + 0 = 3.
                Vector3 const &v = record->aVertices[r * 3 + k];
                EXPECT_EQ(v.x, c.coordinates[k]) << c.extent;
                EXPECT_EQ(v.z, c.coordinates[r]) << c.extent;
                EXPECT_EQ(v.y, float(k * 3 + r));
            }
        EXPECT_EQ(dGeomGetPosition(record->pGeom)[0], 100.0);
    }
    // The first triangle of the grid.
    auto const *record = Manager().GetTerrainStaticGeom(0);
    // The first cell is split along the diagonal from its corner, vertex 0, to the grid's centre,
    // vertex 4.
    EXPECT_EQ(record->aIndices[0], 0u);
    EXPECT_EQ(record->aIndices[1], 4u);
    EXPECT_EQ(record->aIndices[2], 1u);

    // A ray straight down onto the grid finds the chunk.
    uint32_t chunk = 99;
    Vector3 point, normal;
    float distance = 0.0f;
    unsigned char surface = 5;
    // The last width was 0.5, so the grid covers x from 99.75 to 100.25 and z from -0.25 to 0.25.
    // The ray at (100.1, 0.1) falls inside it only if the node's translation is applied.
    ASSERT_TRUE(Manager().LaunchRayOnTerrainStaticGeom(
        Ray3(Vector3(100.1f, 50.0f, 0.1f), Vector3(100.1f, -50.0f, 0.1f)), chunk, point, normal, distance,
        surface));
    EXPECT_EQ(chunk, 0u);
    EXPECT_EQ(surface, 0);

    terrain.collider = false;
    Manager().Clear();
    Manager().Reinit();
    EXPECT_EQ(Manager().GetTerrainStaticGeomCount(), 0u);
}

TEST_F(SceneStaticGeom, ColliderSwitchesItsGeomsWithItsFlagsAndTheObjectsActivity)
{
    // Two subsets give two geoms, which lets the checks show that a collider switches all its
    // geoms together.
    Object *object = AddCollider({FakeMeshSource::Square(1.0f, 0.0f), FakeMeshSource::Square(1.0f, 1.0f)});
    ObjectColliderAttributes *collider = object->GetColliderAttributes();
    ASSERT_EQ(collider->GetSceneStaticGeomIDCount(), 2u);
    // Reads the state from ODE itself, demands that the geoms agree with each other and with the
    // collider's own flag, and returns that state. With no geoms both all and none would stay
    // true, so the count is asserted first.
    auto enabled = [&]() {
        bool all = true, none = true;
        for (uint32_t i = 0; i < collider->GetSceneStaticGeomIDCount(); ++i) {
            bool const on =
                dGeomIsEnabled(Manager().GetObjectStaticGeom(collider->GetSceneStaticGeomIDAt(i))->pGeom);
            all = all && on;
            none = none && !on;
        }
        EXPECT_TRUE(all || none);
        EXPECT_EQ(all, collider->IsEnabled());
        return all;
    };
    EXPECT_TRUE(enabled());

    // Always disabled wins over activation.
    collider->SetAlwaysDisabled(true);
    EXPECT_FALSE(enabled());
    // The activation callback runs while the collider is always disabled, and must not switch the
    // geoms back on.
    object->OnActivate();
    EXPECT_FALSE(enabled());
    collider->SetAlwaysDisabled(false);
    EXPECT_TRUE(enabled());

    // Following the object's activity.
    collider->SetDisableWhenObjectInactive(true);
    // The object is active at this point, so turning the option on changes nothing yet.
    EXPECT_TRUE(enabled());
    object->SetActive(false);
    // The test sets the activity flag and then calls the callback by hand; the geoms are checked
    // after both.
    object->OnDeactivate();
    EXPECT_FALSE(enabled());
    object->SetActive(true);
    object->OnActivate();
    EXPECT_TRUE(enabled());
    collider->SetDisableWhenObjectInactive(false);
    // With the option off, the deactivation callback leaves the geoms enabled.
    object->OnDeactivate();
    EXPECT_TRUE(enabled());
}

TEST_F(SceneStaticGeom, GeomsHoldTheirObjectAndGoWithItsScene)
{
    Object *object = AddCollider({FakeMeshSource::Square(1.0f, 0.0f)});
    ObjectColliderAttributes *collider = object->GetColliderAttributes();
    ASSERT_EQ(collider->GetSceneStaticGeomIDCount(), 1u);
    uint32_t const firstID = collider->GetSceneStaticGeomIDAt(0);
    // The scene and the geom hold it.
    EXPECT_EQ(object->GetRefCount(), 2);

    // Rebuilding gives a fresh ID: IDs are never handed out twice.
    collider->UpdateSceneStaticGeomData();
    ASSERT_EQ(collider->GetSceneStaticGeomIDCount(), 1u);
    EXPECT_NE(collider->GetSceneStaticGeomIDAt(0), firstID);
    EXPECT_FALSE(Manager().HasStaticGeom(firstID));
    // The count is still 2, so the old geom gave its reference back when the new one took its own.
    EXPECT_EQ(object->GetRefCount(), 2);

    // Clearing the world forgets the geoms; the collider's IDs then name
    // nothing, and leaving the scene drops them with their references.
    object->AddRef();
    Manager().Clear();
    EXPECT_EQ(Manager().GetObjectStaticGeomCount(), 0u);
    EXPECT_EQ(collider->GetSceneStaticGeomIDCount(), 1u);
    pScene->RemoveObject(object, false);
    EXPECT_EQ(collider->GetSceneStaticGeomIDCount(), 0u);
    EXPECT_EQ(object->GetRefCount(), 1);

    // Entering a scene again builds them again.
    pScene->AddObject(object);
    EXPECT_EQ(collider->GetSceneStaticGeomIDCount(), 1u);
    // The scene holds the object again, so the test's extra reference can go.
    object->Release();

    // A collider without a shape mesh gets nothing.
    Object *bare =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 50);
    pScene->AddObject(bare);
    bare->Release();
    EXPECT_EQ(bare->GetColliderAttributes()->GetSceneStaticGeomIDCount(), 0u);
    // Updating a collider that has no geoms must work too, as there is nothing to move.
    bare->Update(true);
}

// One whole life of a scene with static geometry, bodies, joints, steps and
// casts, ending with every object removed and the world cleared.
void RunOneDynamicsScenario(Scene *scene, FakeMeshSource &meshes)
{
    SceneDynamicsManager &manager = *scene->GetDynamicsManager();
    manager.SetCollisionMeshSource(&meshes);
    // Taken before anything is built, as the base for the growth check further down.
    uint32_t const before = Memory::GetAllocSize();
    Object *floor =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 1);
    // The last argument is the surface ID that the ray cast below expects to read back.
    meshes.meshes[floor] = {FakeMeshSource::Square(10.0f, 0.0f, 3)};
    scene->AddObject(floor);
    floor->Release();
    Object *bodies[2];
    for (int i = 0; i < 2; ++i) {
        bodies[i] = ObjectFactory::CreateObjectInCurrentFactory(0, uint32_t(2 + i));
        // The centres are 1 apart and the radii are 0.4, so the spheres start with a gap of 0.2
        // between them.
        bodies[i]->GetTransform().SetTranslation(Vector3(float(i), 2.0f, 0.0f), Transform::kSpaceGlobal);
        ASSERT_TRUE(bodies[i]->CreateDYNController());
        DYNController *c = bodies[i]->GetDYNController();
        c->CreateSphereBody(0.4f);
        c->EnableDynamics(true);
        c->EnableCollisions(true);
        scene->AddObject(bodies[i]);
        bodies[i]->Release();
    }
    // The joint is made once both bodies are in the scene, and the 30 steps that follow cover half
    // a second with it in place.
    ASSERT_TRUE(bodies[0]->GetDYNController()->CreateBallJoint(1, bodies[1]));
    for (int frame = 0; frame < 30; ++frame)
        scene->RunOneFrame(1.0f / 60.0f, frame);
    Object *hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    unsigned char surface = 0;
    // The ray runs down through the column where the first body started, but this cast looks only
    // at static geoms, so the surface comes from the floor.
    EXPECT_TRUE(manager.LaunchRayOnObjectStaticGeom(
        Ray3(Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, -5.0f, 0.0f)), hit, point, normal, distance, surface));
    EXPECT_EQ(surface, 3);
    // The library's own blocks are counted too: a trimesh alone is larger.
    EXPECT_GT(Memory::GetAllocSize(), before + 4096);
    // Objects leave first and take their geom IDs with them. Clearing the world first would leave
    // the colliders holding IDs that name nothing.
    scene->RemoveAllObjects();
    manager.Clear();
}

TEST_F(SceneStaticGeom, MemoryCountersReturnToTheirStartOnceTheWorldIsCleared)
{
    // The first run warms the library's lasting caches.
    RunOneDynamicsScenario(pScene, oMeshes);
    // The base is taken after the warm-up run, so blocks that the library keeps for good are
    // already part of it.
    uint32_t const count = Memory::GetAllocCount();
    uint32_t const size = Memory::GetAllocSize();
    RunOneDynamicsScenario(pScene, oMeshes);
    // Both numbers must match exactly: a single block left behind by the second run would raise
    // them.
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

} // namespace
} // namespace Tovarin::EngineCore::DynamicsTest
