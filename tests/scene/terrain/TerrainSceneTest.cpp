/*
 * Checks how a terrain works with the parts of the engine around it: sector tree, scene copying,
 * vegetation resources, chunk materials, sector visibility and static collision. The tests lay out
 * small grids with BuildGrid, whose heights come from a lambda of x and z, so the expected numbers
 * can be worked out by hand. Order matters in several of them: a sector tree must be built or
 * loaded before chunks are filed under sectors, and collision is gathered by a Reinit that follows
 * the collider setting. Reference counts are read before a terrain takes hold of a resource and
 * compared again after it is destroyed.
 */
#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Frustum.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneTestSupport.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TerrainTest::BuildGrid;

// Adds nothing to SceneFixture; it gives these tests a suite name of their own while they keep
// using the inherited kernel and NewScene.
class TerrainInScene : public SceneFixture
{
};

// The sector tree takes its root from the terrain's chunks, with at least a
// tenth of the terrain's height range added above and below.
TEST_F(TerrainInScene, SectorsSpanTheTerrain)
{
    Scene *scene = NewScene("Hills");
    ASSERT_TRUE(scene->CreateTerrain());
    // Four chunks of 16 units along X and two along Z give a 64 by 32 terrain. The height is
    // lowest at the origin, 0, and highest at the far corner: 0.1 * 64 + 0.05 * 32 = 8.
    BuildGrid(*scene->GetTerrain(), 4, 2, 16.0f, 5, [](float x, float z) { return 0.1f * x + 0.05f * z; });
    Box const &terrain = scene->GetTerrain()->GetBoundingBox();
    // The sector checks below derive their margins from these two heights, so the test stops here
    // if the grid is not the expected one.
    ASSERT_EQ(terrain.GetMin().y, 0.0f);
    ASSERT_NEAR(terrain.GetMax().y, 8.0f, 1e-5f);
    SceneSectorManager *sectors = scene->GetSectorManager();
    sectors->SetMaxDepth(2);
    ASSERT_TRUE(sectors->Sectorize());
    Box const &root = sectors->GetSectorBoundingBox(0);
    // The margin applies to height alone: along X and Z the root must match the terrain's edges
    // exactly.
    EXPECT_EQ(root.GetMin().x, 0.0f);
    EXPECT_EQ(root.GetMin().z, 0.0f);
    EXPECT_EQ(root.GetMax().x, 64.0f);
    EXPECT_EQ(root.GetMax().z, 32.0f);
    // A tenth of the height range of 8 is 0.8, so the root must reach down to at least -0.8 and up
    // to at least 8.8. A larger margin also passes.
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
    // The copied terrain must point back at the scene that now owns it, not at the source scene.
    EXPECT_EQ(copy->GetTerrain()->GetScene(), copy);
    EXPECT_EQ(copy->GetTerrain()->GetChunkCount(), 4u);
    float height = 0.0f;
    // Vertices are 4 units apart, so x 13 falls a quarter of the way from 12 to 16 in chunk 1: 12
    // + 0.25 * 4 = 13. This shows that the height fields came across as well as the chunk count.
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
    // Baselines are taken instead of assuming a count of one, so the later checks measure just
    // what the terrains add and drop.
    uint32_t const textureRefs = texture->GetRefCount();
    int32_t const modelRefs = model->GetRefCount();
    Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    {
        // The inner scope destroys both terrains before the final count checks, which is how their
        // destructors are shown to give the references back.
        Terrain terrain;
        BuildGrid(terrain, 1, 1, 8.0f, 2, [](float, float) { return 0.0f; });
        uint32_t grass = 0, trees = 0;
        ASSERT_TRUE(terrain.AddVegetationLayer(grass));
        ASSERT_TRUE(terrain.AddVegetationLayer(trees));
        terrain.SetVegetationLayerTypeAt(trees, TerrainVegetationLayer::kTypeMesh);
        terrain.SetVegetationLayerGrassTextureAt(grass, static_cast<GFXTexture *>(texture));
        // Setting the same texture a second time must not count it twice; the check below expects
        // one reference more than the baseline.
        terrain.SetVegetationLayerGrassTextureAt(grass, static_cast<GFXTexture *>(texture));
        terrain.SetVegetationLayerMeshModelAt(trees, model);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
        EXPECT_EQ(model->GetRefCount(), modelRefs + 1);
        // Both layers get the same distance, influence and anchor on chunk 0, so the difference in
        // what they draw comes from their type and resources.
        for (uint32_t l : {grass, trees}) {
            terrain.SetVegetationLayerGrassViewDistanceAt(l, 100.0f);
            ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, l));
            ASSERT_TRUE(terrain.AddChunkVegetationAnchor(0, l, Vector3(1.0f, 0.0f, 1.0f),
                                                         Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                                         Vector3(0.0f, 0.0f, 1.0f), 1.0f, GFXColor()));
        }
        camera->GetTransform().SetTranslation(Vector3(4.0f, 2.0f, -3.0f), Transform::kSpaceGlobal);
        // The box reaches 100 units each way, well past the 8 unit chunk, so the frustum does not
        // cull the anchor.
        camera->GetCameraAttributes()->SetFrustum(TerrainTest::BoxFrustum(Vector3(-100.0f), Vector3(100.0f)));
        Array<Object *> cameras;
        cameras.Add(camera);
        terrain.Update(cameras);
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(grass).GetCount(), 1u);
        // The model's default object has no mesh instance yet, so the tree layer yields no visible
        // anchor although its anchor is in range.
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(trees).GetCount(), 0u);
        ASSERT_TRUE(model->GetDefaultObject()->GetShapeAttributes()->CreateMeshInstance(
            static_cast<GFXMesh *>(mesh)));
        // The visible anchors are refreshed by Update, so it has to run again before the new mesh
        // can have an effect.
        terrain.Update(cameras);
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(trees).GetCount(), 1u);

        ResourceRefList found;
        EXPECT_TRUE(terrain.SearchReferencedResources(Resource::kTypeAny, found, false, false));
        EXPECT_TRUE(found.Contains(ResourceRef(Resource::kTypeTexture, texture->GetName())));
        // The mesh is not set on the terrain directly: the search has to reach it through the tree
        // layer's model.
        EXPECT_TRUE(found.Contains(ResourceRef(Resource::kTypeMesh, mesh->GetName())));
        ObjectModelList models;
        EXPECT_TRUE(terrain.SearchReferencedObjectModels(Object::kTypeAny, models));
        EXPECT_EQ(models.GetCount(), 1u);
        EXPECT_TRUE(models.Contains(model));

        Terrain copy;
        ASSERT_TRUE(copy.Copy(&terrain));
        EXPECT_EQ(copy.GetVegetationLayerGrassTextureAt(grass), static_cast<GFXTexture *>(texture));
        EXPECT_EQ(copy.GetVegetationLayerMeshModelAt(trees), model);
        // The copy shares the texture and model with the source but holds its own reference to
        // each, which makes two above the baseline.
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 2);
        EXPECT_EQ(model->GetRefCount(), modelRefs + 2);
        // Removing the layer must drop its texture reference at once. The copy's reference
        // remains, leaving one above the baseline.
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

// A chunk's mesh goes on its object with a material of its own that casts
// and receives dynamic shadows.
TEST_F(TerrainInScene, ChunkMeshesGetAShadowMaterial)
{
    Resource *mesh = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh);
    ASSERT_NE(mesh, nullptr);
    // The test reads material 0 of the mesh instance further down, so the mesh is given a subset
    // before it goes on the chunk.
    ASSERT_NE(static_cast<GFXMesh *>(mesh)->CreateSubset(), nullptr);
    {
        Terrain terrain;
        uint32_t chunk = 0;
        ASSERT_TRUE(terrain.AddChunk(chunk));
        EXPECT_EQ(terrain.GetChunkMeshAt(chunk), nullptr);
        terrain.SetChunkMeshAt(chunk, static_cast<GFXMesh *>(mesh));
        EXPECT_EQ(terrain.GetChunkMeshAt(chunk), static_cast<GFXMesh *>(mesh));
        GFXMeshInstance const *instance =
            terrain.GetChunkObjectAt(chunk)->GetShapeAttributes()->GetMeshInstance();
        ASSERT_NE(instance, nullptr);
        GFXMaterial const *material = instance->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(material->IsDynLightingShadowCaster());
        EXPECT_TRUE(material->IsDynLightingShadowReceiver());
        // The instance holds the only reference to the material.
        EXPECT_EQ(material->GetRefCount(), 1u);
    }
    mesh->Release();
}

// Chunks filed under sectors whose visible set leaves out the camera's
// sector show no vegetation; without a camera sector every chunk may show.
TEST_F(TerrainInScene, SectorVisibleSetsHideChunks)
{
    Scene *scene = NewScene("Valley");
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain &terrain = *scene->GetTerrain();
    BuildGrid(terrain, 3, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    // Nine sectors split along X: 0 at 12 into 1 (below) and 2; 1 at 8.5
    // into 3 and 4; 2 at 20 into 5 and 6; 3 at 4 into 7 and 8. Chunk 0
    // ([0, 8]) files under 3, chunk 1 ([8, 16]) under 0, chunk 2 under 2.
    // Sector 3 sees sector 4, sector 2 sees only sector 0, sector 0 has no
    // set (sees everything).
    struct SectorSpec
    {
        // Indices into this same table, with -1 for none: the root has no parent and a leaf has no
        // children.
        int32_t parent, upper, lower;
        float split, minX, maxX;
        // One bit per sector, lowest bit first: 0x01 in the first byte is sector 0 and 0x10 is
        // sector 4. Nine sectors need two bytes. An empty set means no restriction.
        std::vector<uint8_t> set;
    } const specs[] = {
        {-1, 2, 1, 12.0f, -1.0f, 25.0f, {}},
        {0, 4, 3, 8.5f, -1.0f, 12.0f, {}},
        {0, 6, 5, 20.0f, 12.0f, 25.0f, {0x01, 0x00}},
        {1, 8, 7, 4.0f, -1.0f, 8.5f, {0x10, 0x00}},
        {1, -1, -1, 0.0f, 8.5f, 12.0f, {}},
        {2, -1, -1, 0.0f, 12.0f, 20.0f, {}},
        {2, -1, -1, 0.0f, 20.0f, 25.0f, {}},
        {3, -1, -1, 0.0f, -1.0f, 4.0f, {}},
        {3, -1, -1, 0.0f, 4.0f, 8.5f, {}},
    };
    // The sectors are written by hand as a saved record and loaded, which fixes the splits and
    // visible sets exactly. The field order here must match what Load reads.
    TestSupport::RecordBytes bytes;
    bytes.U32(0x4).U16(10).U16(0).Vec3(16, 16, 16).U16(8).U16(0).Vec3(-1, -1, -1).Vec3(1, 1, 1).U32(9);
    for (SectorSpec const &s : specs) {
        bytes.I32(s.parent)
            .I32(s.upper)
            .I32(s.lower)
            .U8(s.upper < 0 ? 0 : 1)
            .F32(s.split)
            .U32(uint32_t(s.set.size()));
        for (uint8_t b : s.set)
            bytes.U8(b);
        bytes.Vec3(s.minX, -10.0f, -1.0f).Vec3(s.maxX, 10.0f, 9.0f);
    }
    bytes.Vec3(-9999, -9999, -9999).Vec3(9999, 9999, 9999);
    TestSupport::TempFolder folder;
    std::string const path = folder.Put("sectors.bin", bytes.String());
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(scene->GetSectorManager()->Load(file, 42));
    // Loading the sectors comes after the chunks were built, so the chunks must be filed again
    // before their sector numbers are read.
    terrain.GetChunkTree().UpdateNodesSectors();
    // A chunk goes down the tree until a split cuts its box. Chunk 0 lies below 12 and 8.5 but is
    // cut at 4, so it stays in sector 3; chunk 1 is cut at 12 and stays in the root; chunk 2 is
    // cut at 20 and stays in sector 2.
    EXPECT_EQ(terrain.GetChunkObjectAt(0)->GetSector(), 3u);
    EXPECT_EQ(terrain.GetChunkObjectAt(1)->GetSector(), 0u);
    EXPECT_EQ(terrain.GetChunkObjectAt(2)->GetSector(), 2u);

    uint32_t l = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(l));
    terrain.SetVegetationLayerGrassViewDistanceAt(l, 200.0f);
    for (uint32_t c = 0; c < 3; ++c) {
        ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(c, l));
        ASSERT_TRUE(terrain.AddChunkVegetationAnchor(c, l, Vector3(0.0f), Vector3(1.0f, 0.0f, 0.0f),
                                                     Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f),
                                                     1.0f, GFXColor()));
    }
    Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    // The frustum and the 200 unit view distance both take in all three chunks, so a missing
    // anchor can be put down to the sectors alone.
    camera->GetCameraAttributes()->SetFrustum(TerrainTest::BoxFrustum(Vector3(-1000.0f), Vector3(1000.0f)));
    Array<Object *> cameras;
    cameras.Add(camera);
    struct Case
    {
        Vector3 eye;
        std::vector<float> shownX; // chunk centres, far first
    } const cases[] = {
        {{10.0f, 2.0f, 4.0f}, {4.0f, 12.0f}},         // in sector 4
        {{10.0f, 2.0f, 50.0f}, {20.0f, 4.0f, 12.0f}}, // outside the root
    };
    // From x 10 the centres 4, 12 and 20 are 6, 2 and 10 units away along X, giving the far-first
    // order 20, 4, 12. In sector 4 chunk 2 drops out, since its sector sees only sector 0.
    for (Case const &c : cases) {
        camera->GetTransform().SetTranslation(c.eye, Transform::kSpaceGlobal);
        terrain.Update(cameras);
        Array<GFXEntityAnchor> const &shown = terrain.GetVegetationLayerVisibleAnchors(l);
        ASSERT_EQ(shown.GetCount(), c.shownX.size()) << c.eye.z;
        for (uint32_t i = 0; i < shown.GetCount(); ++i)
            EXPECT_EQ(shown[i].mTransform.GetAt(0, 3), c.shownX[i]) << c.eye.z;
    }
    camera->Release();
}

// A collider terrain hands its chunks' height fields to the scene's static
// collision; destroying the terrain takes their grids away.
TEST_F(TerrainInScene, ColliderChunksBecomeStaticCollision)
{
    Scene *scene = NewScene("Ground");
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain &terrain = *scene->GetTerrain();
    BuildGrid(terrain, 2, 1, 8.0f, 3, [](float x, float z) { return x + 0.5f * z; });
    SceneDynamicsManager &dynamics = *scene->GetDynamicsManager();
    // With the collider flag still off, gathering the static collision must find nothing in the
    // terrain.
    dynamics.Reinit();
    EXPECT_EQ(dynamics.GetTerrainStaticGeomCount(), 0u);
    terrain.SetCollider(true);
    // The flag is followed by a second Reinit, after which each of the two chunks has a geometry.
    dynamics.Reinit();
    ASSERT_EQ(dynamics.GetTerrainStaticGeomCount(), 2u);
    auto const *record = dynamics.GetTerrainStaticGeom(1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->aVertices.GetCount(), 9u);
    // Chunk 1 spans x 8..16 and z 0..8 around its centre (12, 0, 4).
    for (uint32_t i = 0; i < 9; ++i) {
        Vector3 const &v = record->aVertices[i];
        // The vertices are relative to the chunk's centre, so 12 and 4 are added back to get the
        // height function's x and z. The corner at (-4, -4) is world (8, 0), with height 8.
        EXPECT_FLOAT_EQ(v.y, (12.0f + v.x) + 0.5f * (4.0f + v.z)) << i;
    }
    scene->DestroyTerrain();
    // The count must fall without a Reinit in between; the Reinit after it shows that nothing is
    // picked up again.
    EXPECT_EQ(dynamics.GetTerrainStaticGeomCount(), 0u);
    dynamics.Reinit();
    EXPECT_EQ(dynamics.GetTerrainStaticGeomCount(), 0u);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
