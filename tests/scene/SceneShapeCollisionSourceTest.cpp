/*
 * Runs static collision on real mesh resources, from vertex and index buffers to ray hits and a
 * resting body. The fixture's AddCollider puts a mesh on a shape object, places it and adds it to
 * the scene, after which the dynamics manager holds one static geom for each usable subset. The
 * tests then look at the stored triangles, cast rays at them and let a dynamic sphere fall on
 * them. Objects must be fully set up before they enter the scene, since their geometry is taken
 * with the scale they have at that point.
 */
#include "tests/graphics/resources/MeshTestSupport.h"

#include "foundation/Ray3.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/DYNController.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "tests/LogLineRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovarin::EngineCore::MeshTest {
namespace {

// Static collision of a scene that reads its colliders' shape meshes
// itself, as the running player does: no source is installed.
class SceneShapeCollision : public ResourceFixture
{
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Colliders")), nullptr);
    }
    void TearDown() override
    {
        // GoogleTest still calls TearDown when SetUp stops at a failed ASSERT, so the scene may
        // not exist here.
        if (pScene != nullptr)
            pScene->Release();
        ResourceFixture::TearDown();
    }
    SceneDynamicsManager &Manager() { return *pScene->GetDynamicsManager(); }

    // A collider shape wearing the mesh, placed and scaled, then added to
    // the scene.
    Object *AddCollider(GFXMesh *mesh, Vector3 const &at, Vector3 const &scale)
    {
        Object *object =
            ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
        // IDs start at 1 and grow with each object a test makes, so no two objects in a scene
        // share one.
        object->SetID(++iNextID);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().SetScale(scale);
        // Mesh, position and scale are brought up to date before AddObject, because the geom has
        // to exist with the scale baked in as soon as the object is in the scene.
        object->Update(true);
        pScene->AddObject(object);
        // The scene now keeps the object alive. The returned pointer is borrowed and stays good
        // only while the object is in the scene.
        object->Release();
        return object;
    }

    Scene *pScene = nullptr;
    uint32_t iNextID = 0;
};

// A horizontal square of side 2 at height 0, two triangles over 16-bit
// indices, vertices of the position-normal-texture layout (32 bytes each),
// with one degenerate triangle after them.
GFXMeshSubset *AddSquare(GFXMesh *mesh)
{
    GFXMeshSubset *subset = mesh->CreateSubset();
    GFXVertexBuffer *vb =
        MakeVB({Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(1, 0, 1), Vector3(-1, 0, 1)});
    // The last triple, 0 0 1, names one vertex twice and so has no area. It is there to be dropped
    // and reported.
    GFXIndexBuffer *ib = MakeIB({0, 2, 1, 0, 3, 2, 0, 0, 1});
    subset->SetVB(vb);
    subset->SetIB(ib);
    // The subset keeps the buffers, so the references from MakeVB and MakeIB are given back here.
    vb->Release();
    ib->Release();
    return subset;
}

TEST_F(SceneShapeCollision, ColliderShapesGetTheirMeshGeometryWithTheObjectScaleBakedIn)
{
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    AddSquare(mesh);
    GFXMeshSubset *strip = AddSquare(mesh);
    // The buffers are the same as the first square's, so the primitive type alone is what rules
    // this subset out.
    strip->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleStrip);
    GFXVertexBuffer *empty = MakeVB({});
    // The third subset has a vertex buffer without vertices and no index buffer.
    mesh->CreateSubset()->SetVB(empty);
    empty->Release();
    mesh->ComputeBoundingVolumes();

    // Recording starts once the mesh is complete, so only lines logged while the collider enters
    // the scene are counted.
    TestSupport::LogLineRecorder::Start();
    Object *object = AddCollider(mesh, Vector3(0, 1, 0), Vector3(3, 1, 2));
    TestSupport::LogLineRecorder::Stop();

    ObjectColliderAttributes *collider = object->GetColliderAttributes();
    ASSERT_EQ(collider->GetSceneStaticGeomIDCount(), 1u) << "the strip and the empty subset yield nothing";
    auto const *record = Manager().GetObjectStaticGeom(collider->GetSceneStaticGeomIDAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->iIndex, 0u);
    // The corners at 1 and -1 are multiplied by the scale (3, 1, 2). The height stays 0 although
    // the object stands at y = 1, because the translation belongs to the geom and not to its
    // vertices.
    Vector3 const scaled[4] = {Vector3(-3, 0, -2), Vector3(3, 0, -2), Vector3(3, 0, 2), Vector3(-3, 0, 2)};
    ASSERT_EQ(record->aVertices.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(record->aVertices[i], scaled[i]) << i;
    // Nine indices went in and six remain, in their old order, since the triangle without area is
    // left out.
    uint32_t const triangles[6] = {0, 2, 1, 0, 3, 2};
    ASSERT_EQ(record->aIndices.GetCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(record->aIndices[i], triangles[i]) << i;

    int strips = 0, nulls = 0, empties = 0;
    std::string const nullLine = "1 null area polygon(s) detected in collision mesh '" +
                                 std::string(mesh->GetName().GetBuffer()) + "' : ignored.";
    for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines()) {
        // Each comparison adds 1 for an exact match of the whole text and 0 otherwise.
        strips += line.text == "Cannot build collision mesh from non triangle mesh primitives";
        nulls += line.text == nullLine;
        empties += line.text == "Locking an empty vertex buffer";
    }
    EXPECT_EQ(strips, 1);
    EXPECT_EQ(empties, 1) << "said once, by the manager";
    EXPECT_EQ(nulls, 1);
    // The buffers were handed back.
    EXPECT_FALSE(mesh->GetSubsetAt(0)->GetVB()->IsLockedForReading());
    EXPECT_FALSE(mesh->GetSubsetAt(0)->GetIB(0)->IsLockedForReading());
}

TEST_F(SceneShapeCollision, RaysFindColliderShapesAndTheirSurfaceIDs)
{
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    AddSquare(mesh);
    mesh->ComputeBoundingVolumes();
    Object *floor = AddCollider(mesh, Vector3(0, 1, 0), Vector3(3, 1, 2));
    // The point (2.5, 1.5) is outside the unscaled square, which ends at 1, but inside the scaled
    // one, which ends at 3 and 2. Starting at height 5 over a floor at height 1, the ray meets it
    // after 4 of its 10 units.
    Ray3 const down(Vector3(2.5f, 5, 1.5f), Vector3(0, -1, 0), 10.0f);
    struct Case
    {
        int material; // -1: none at subset 0
        unsigned char surfaceID;
    } const cases[] = {{-1, 0}, {9, 9}};
    for (Case const &c : cases) {
        if (c.material >= 0) {
            GFXMaterial *material = Make<GFXMaterial>(Resource::kTypeMaterial);
            material->SetSurfaceID(uint8_t(c.material));
            // The floor is not added to the scene again, so the new surface ID has to reach the
            // next cast without a rebuild of its geom.
            floor->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        }
        Object *hit = nullptr;
        Vector3 point, normal;
        float distance = 0.0f;
        // Starting at 0xFF proves that the cast writes the 0 expected when there is no material.
        unsigned char surface = 0xFF;
        ASSERT_TRUE(Manager().LaunchRayOnObjectStaticGeom(down, hit, point, normal, distance, surface));
        EXPECT_EQ(hit, floor);
        EXPECT_NEAR(point.y, 1.0f, 1e-4f);
        EXPECT_NEAR(distance, 4.0f, 1e-4f);
        EXPECT_EQ(surface, c.surfaceID);
    }
    // Outside the scaled square (x beyond 3) nothing is hit.
    Object *hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    unsigned char surface = 0;
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeom(Ray3(Vector3(3.5f, 5, 0), Vector3(0, -1, 0), 10.0f),
                                                       hit, point, normal, distance, surface));
}

// A unit box scaled to 4 x 1 x 4 with its top at y = 0.5; a ball of
// radius 0.5 dropped from y = 3 comes to rest with its centre at y = 1.
TEST_F(SceneShapeCollision, ABallDroppedOnAColliderBoxRestsOnIt)
{
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->GenerateBox(mesh->CreateSubset(), Vector3(1, 1, 1),
                                                             Vector3(0, 0, 0)));
    mesh->ComputeBoundingVolumes();
    AddCollider(mesh, Vector3(0, 0, 0), Vector3(4, 1, 4));

    // Type 0 has neither shape nor collider attributes, so the ball collides only through the body
    // its controller gets below.
    Object *ball = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    ball->SetID(++iNextID);
    ball->GetTransform().SetTranslation(Vector3(0.3f, 3, -0.2f), Transform::kSpaceGlobal);
    ball->Update(true);
    ASSERT_TRUE(ball->CreateDYNController());
    DYNController *body = ball->GetDYNController();
    body->EnableDynamics(true);
    body->EnableCollisions(true);
    // The body is complete before the object enters the scene: dynamics and collisions are on, and
    // it has a sphere and a mass.
    body->CreateSphereBody(0.5f);
    body->SetMass(1.0f);
    pScene->AddObject(ball);
    ball->Release();
    // 120 steps of a sixtieth make two seconds, in which the ball has to fall 2 units and settle.
    for (int frame = 0; frame < 120; ++frame)
        pScene->RunOneFrame(1.0f / 60.0f, uint32_t(frame));
    // The box top at 0.5 plus the radius of 0.5 gives 1. The tolerance leaves room for the small
    // overlap a resting contact may have.
    EXPECT_NEAR(ball->GetTransform().GetTranslation(Transform::kSpaceGlobal).y, 1.0f, 0.02f);
}

} // namespace
} // namespace Tovarin::EngineCore::MeshTest
