#include "files/ResourceFactory.h"
#include "foundation/Frustum.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneTestSupport.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TerrainTest::BuildGrid;

class TerrainInScene : public SceneFixture
{
};

// The sector tree takes its root from the terrain's chunks, with at least a
// tenth of the terrain's height range added above and below.
TEST_F(TerrainInScene, SectorsSpanTheTerrain)
{
    Scene *scene = NewScene("Hills");
    ASSERT_TRUE(scene->CreateTerrain());
    BuildGrid(*scene->GetTerrain(), 4, 2, 16.0f, 5, [](float x, float z) { return 0.1f * x + 0.05f * z; });
    Box const &terrain = scene->GetTerrain()->GetBoundingBox();
    ASSERT_EQ(terrain.GetMin().y, 0.0f);
    ASSERT_NEAR(terrain.GetMax().y, 8.0f, 1e-5f);
    SceneSectorManager *sectors = scene->GetSectorManager();
    sectors->SetMaxDepth(2);
    ASSERT_TRUE(sectors->Sectorize());
    Box const &root = sectors->GetSectorBoundingBox(0);
    EXPECT_EQ(root.GetMin().x, 0.0f);
    EXPECT_EQ(root.GetMin().z, 0.0f);
    EXPECT_EQ(root.GetMax().x, 64.0f);
    EXPECT_EQ(root.GetMax().z, 32.0f);
    EXPECT_LE(root.GetMin().y, -0.8f + 1e-4f);
    EXPECT_GE(root.GetMax().y, 8.8f - 1e-4f);
}

// Copying a scene copies its terrain with its own chunk objects.
TEST_F(TerrainInScene, SceneCopiesTakeTheTerrain)
{
    Scene *source = NewScene("Source");
    ASSERT_TRUE(source->CreateTerrain());
    BuildGrid(*source->GetTerrain(), 2, 2, 8.0f, 3, [](float x, float) { return x; });
    Scene *copy = NewScene("Copy");
    ASSERT_TRUE(copy->Copy(*source));
    ASSERT_NE(copy->GetTerrain(), nullptr);
    EXPECT_EQ(copy->GetTerrain()->GetScene(), copy);
    EXPECT_EQ(copy->GetTerrain()->GetChunkCount(), 4u);
    float height = 0.0f;
    ASSERT_TRUE(copy->GetTerrain()->GetHeight(13.0f, 3.0f, height));
    EXPECT_NEAR(height, 13.0f, 1e-4f);
}

// Grass textures and mesh models are counted by the layers that hold them,
// searched, and a mesh layer draws once its model has a mesh.
TEST_F(TerrainInScene, VegetationLayersHoldTheirTextureAndModel)
{
    Resource *texture = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    Resource *mesh = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh);
    ObjectModel *model = kernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeShape);
    ASSERT_TRUE(texture != nullptr && mesh != nullptr && model != nullptr);
    uint32_t const textureRefs = texture->GetRefCount();
    int32_t const modelRefs = model->GetRefCount();
    Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    {
        Terrain terrain;
        BuildGrid(terrain, 1, 1, 8.0f, 2, [](float, float) { return 0.0f; });
        uint32_t grass = 0, trees = 0;
        ASSERT_TRUE(terrain.AddVegetationLayer(grass));
        ASSERT_TRUE(terrain.AddVegetationLayer(trees));
        terrain.SetVegetationLayerTypeAt(trees, TerrainVegetationLayer::kTypeMesh);
        terrain.SetVegetationLayerGrassTextureAt(grass, static_cast<GFXTexture *>(texture));
        terrain.SetVegetationLayerGrassTextureAt(grass, static_cast<GFXTexture *>(texture));
        terrain.SetVegetationLayerMeshModelAt(trees, model);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
        EXPECT_EQ(model->GetRefCount(), modelRefs + 1);
        for (uint32_t l : {grass, trees}) {
            terrain.SetVegetationLayerGrassViewDistanceAt(l, 100.0f);
            ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, l));
            ASSERT_TRUE(terrain.AddChunkVegetationAnchor(0, l, Vector3(1.0f, 0.0f, 1.0f),
                                                         Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                                         Vector3(0.0f, 0.0f, 1.0f), 1.0f, GFXColor()));
        }
        camera->GetTransform().SetTranslation(Vector3(4.0f, 2.0f, -3.0f), Transform::kSpaceGlobal);
        Frustum everything;
        Box const all(Vector3(-100.0f), Vector3(100.0f));
        for (uint8_t i = 0; i < Frustum::PlaneCount; ++i) {
            Plane plane;
            all.GetPlane(i, plane);
            everything.SetPlane(i, plane);
        }
        camera->GetCameraAttributes()->SetFrustum(everything);
        Array<Object *> cameras;
        cameras.Add(camera);
        terrain.Update(cameras);
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(grass).GetCount(), 1u);
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(trees).GetCount(), 0u);
        ASSERT_TRUE(model->GetDefaultObject()->GetShapeAttributes()->CreateMeshInstance(
            static_cast<GFXMesh *>(mesh)));
        terrain.Update(cameras);
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(trees).GetCount(), 1u);

        Array<ResourceRef> found;
        EXPECT_TRUE(terrain.SearchReferencedResources(Resource::kTypeAny, found, false, false));
        EXPECT_TRUE(found.Contains(ResourceRef(Resource::kTypeTexture, texture->GetName())));
        EXPECT_TRUE(found.Contains(ResourceRef(Resource::kTypeMesh, mesh->GetName())));
        Array<ObjectModel *> models;
        EXPECT_TRUE(terrain.SearchReferencedObjectModels(Object::kTypeAny, models));
        EXPECT_EQ(models.GetCount(), 1u);
        EXPECT_TRUE(models.Contains(model));

        Terrain copy;
        ASSERT_TRUE(copy.Copy(&terrain));
        EXPECT_EQ(copy.GetVegetationLayerGrassTextureAt(grass), static_cast<GFXTexture *>(texture));
        EXPECT_EQ(copy.GetVegetationLayerMeshModelAt(trees), model);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 2);
        EXPECT_EQ(model->GetRefCount(), modelRefs + 2);
        terrain.RemoveVegetationLayerAt(grass);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
    }
    EXPECT_EQ(texture->GetRefCount(), textureRefs);
    EXPECT_EQ(model->GetRefCount(), modelRefs);
    camera->Release();
    model->Release();
    mesh->Release();
    texture->Release();
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
