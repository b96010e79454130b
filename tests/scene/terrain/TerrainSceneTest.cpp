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

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
