/*
 * Lets a dynamics test build a small physical world by hand, with meshes kept in memory in place
 * of loaded ones. The fixture makes a scene and points its dynamics manager at the mesh source
 * before the test body runs. Collider helpers store an object's subsets under its pointer and then
 * add it to the scene. Body helpers add an object with a controller first, then give it a shape
 * and a mass. Both kinds draw their IDs from one counter.
 */
#pragma once

#include "foundation/Memory.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "object/controllers/DYNController.h"
#include "scene/Scene.h"
#include "scene/SceneCollisionSources.h"
#include "scene/SceneDynamicsManager.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace Tovarin::EngineCore::DynamicsTest {

// Meshes of shape objects, held in the test: one list of subsets per object.
class FakeMeshSource : public SceneCollisionMeshSource
{
public:
    struct Subset
    {
        std::vector<float> positions; // x, y, z per vertex
        std::vector<uint16_t> indices;
        bool triangleList = true;
        bool nullAreaChecked = false;
        int surfaceID = -1; // -1: no material
    };
    // Keyed by raw pointer, with no reference held on the object.
    std::map<Object const *, std::vector<Subset>> meshes;

    bool HasMesh(Object const *object) override { return meshes.count(object) != 0; }
    char const *GetMeshName(Object const *) override { return "Floor"; }
    // The index operator adds an empty list for an unknown object, after which HasMesh answers
    // true for it; ask HasMesh first.
    uint32_t GetSubsetCount(Object const *object) override { return uint32_t(meshes[object].size()); }
    bool GetSubset(Object const *object, uint32_t index, SceneCollisionMeshSubset &out) override
    {
        // The index is not checked and must be below GetSubsetCount. The pointers handed out below
        // lead into this stored subset, so its vectors must not change while they are in use.
        Subset const &s = meshes[object][index];
        out.bTriangleList = s.triangleList;
        out.bNullAreaChecked = s.nullAreaChecked;
        out.bHasVertexBuffer = true;
        out.pVertices = reinterpret_cast<unsigned char const *>(s.positions.data());
        out.iVertexCount = uint32_t(s.positions.size() / 3);
        // Three 4-byte floats, tightly packed.
        out.iVertexStride = 12;
        // A subset without indices gives a null pointer and a count of 0.
        out.pIndices =
            s.indices.empty() ? nullptr : reinterpret_cast<unsigned char const *>(s.indices.data());
        out.iIndexCount = uint32_t(s.indices.size());
        out.iIndexSize = 2;
        return true;
    }
    bool GetSubsetSurfaceID(Object const *object, uint32_t index, unsigned char &id) override
    {
        // Looks up with find, so asking about an unknown object adds no entry.
        auto found = meshes.find(object);
        if (found == meshes.end() || index >= found->second.size() || found->second[index].surfaceID < 0)
            return false;
        id = (unsigned char)found->second[index].surfaceID;
        return true;
    }

    // A horizontal square of side 2·half at height y, two triangles.
    static Subset Square(float half, float y, int surfaceID = -1)
    {
        Subset s;
        s.positions = {-half, y, -half, half, y, -half, half, y, half, -half, y, half};
        // Both triangles wind counter-clockwise seen from above, so their normals point to +y.
        s.indices = {0, 2, 1, 0, 3, 2};
        s.surfaceID = surfaceID;
        return s;
    }
    // A closed box of half side `half` about the origin, its faces turned
    // outwards, two triangles a face.
    static Subset Box(float half, int surfaceID = -1)
    {
        Subset s;
        // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5 (binary
        // 101) is (half, -half, half).
        for (int corner = 0; corner < 8; ++corner) {
            s.positions.push_back((corner & 1) != 0 ? half : -half);
            s.positions.push_back((corner & 2) != 0 ? half : -half);
            s.positions.push_back((corner & 4) != 0 ? half : -half);
        }
        // Each face's corners in turn, counter-clockwise seen from outside.
        uint16_t const faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        // Splits each face along its first diagonal: {0, 2, 3, 1} gives 0, 2, 3 and 0, 3, 1. Six
        // faces make 36 indices.
        for (auto const &f : faces)
            s.indices.insert(s.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
        s.surfaceID = surfaceID;
        return s;
    }
};

// A scene whose dynamics reads meshes from a fake source, with helpers to add
// collider shapes and dynamic bodies.
class DynamicsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Memory::New(pScene, String("Dynamics")), nullptr);
        Manager().SetCollisionMeshSource(&oMeshes);
    }
    void TearDown() override
    {
        // Still null if SetUp failed early, as gtest runs TearDown even then. The mesh source is a
        // member and outlives this release.
        if (pScene != nullptr)
            pScene->Release();
    }
    SceneDynamicsManager &Manager() { return *pScene->GetDynamicsManager(); }

    Object *AddCollider(std::vector<FakeMeshSource::Subset> subsets, Vector3 const &at = Vector3(0, 0, 0))
    {
        Object *object =
            ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
        object->SetID(++iNextID);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        // Stored before the object joins the scene, so the source can already answer for it.
        oMeshes.meshes[object] = std::move(subsets);
        pScene->AddObject(object);
        // Drops the creating reference; the returned pointer is borrowed, and callers must not
        // release it.
        object->Release();
        return object;
    }
    // A dynamic sphere: dynamics and collisions on, no damping.
    DYNController *AddSphere(Vector3 const &at, float radius, float mass = 1.0f)
    {
        Object *object = AddBodyObject(at);
        DYNController *c = object->GetDYNController();
        c->CreateSphereBody(radius);
        c->SetMass(mass);
        return c;
    }
    DYNController *AddBox(Vector3 const &at, Vector3 const &size, float mass = 1.0f)
    {
        Object *object = AddBodyObject(at);
        DYNController *c = object->GetDYNController();
        c->CreateBoxBody(size);
        c->SetMass(mass);
        return c;
    }
    Object *AddBodyObject(Vector3 const &at)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
        object->SetID(++iNextID);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        // EXPECT, because gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(object->CreateDYNController());
        DYNController *c = object->GetDYNController();
        c->EnableDynamics(true);
        c->EnableCollisions(true);
        // Without damping, no velocity is lost to it, and tests can compare motion with plain
        // formulas.
        c->SetLinearDamping(0, 0, 0);
        c->SetAngularDamping(0, 0, 0);
        pScene->AddObject(object);
        object->Release();
        return object;
    }
    static float GlobalY(DYNController const *c)
    {
        return c->GetObjectA()->GetTransform().GetTranslation(Transform::kSpaceGlobal).y;
    }

    Scene *pScene = nullptr;
    FakeMeshSource oMeshes;
    // Incremented before use, so the first object gets ID 1.
    uint32_t iNextID = 0;
};

} // namespace Tovarin::EngineCore::DynamicsTest
