/*
 * Checks a terrain's roads, its geometry modifiers and the resources it refers to. The road
 * searches run through tables of cases: layers are added, filled with curves and partly switched
 * off, then FindClosestRoad is asked for the nearest point on what remains. Those terrains have no
 * chunk grid, as road layers work without one. The modifier tests follow settings, chunk masks and
 * resource references through copying and removal. Only the reference test needs a running kernel,
 * because it gets its resources from the factory.
 */
#include "files/ResourceFactory.h"
#include "foundation/Curve3.h"
#include "kernel/KernelTestSupport.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using TerrainTest::BuildGrid;

// One curve and the layer it goes into. The points may be fewer than two, which gives a curve the
// search has to skip.
struct RoadSpec
{
    uint32_t layer;
    std::vector<Vector3> points;
};

// Road layers holding the given curves, in order; layers listed in
// `disabled` are switched off.
void TerrainRoadsFill(Terrain &terrain, uint32_t layers, std::vector<RoadSpec> const &roads,
                      std::vector<uint32_t> const &disabled = {})
{
    // All layers are created before any curve, so a road may name any of them, in any order. A
    // curve's index counts within its own layer, in the order the roads are listed.
    for (uint32_t l = 0; l < layers; ++l) {
        uint32_t index = 0;
        ASSERT_TRUE(terrain.AddRoadLayer(index));
    }
    for (RoadSpec const &road : roads) {
        uint32_t curve = 0;
        ASSERT_TRUE(terrain.AddRoadLayerCurveAt(road.layer, curve));
        for (Vector3 const &p : road.points)
            ASSERT_TRUE(terrain.AddRoadLayerCurvePointAt(road.layer, curve, p));
    }
    for (uint32_t l : disabled)
        terrain.SetRoadLayerEnabledAt(l, false);
}

// A straight road along X at height y and depth z, from x = 0 to 10.
std::vector<Vector3> TerrainRoadsStraight(float y, float z)
{
    // All three points share y and z, so the curve stays on that line, and for a query with x
    // between 0 and 10 the nearest point has the query's own x.
    return {Vector3(0.0f, y, z), Vector3(5.0f, y, z), Vector3(10.0f, y, z)};
}

TEST(TerrainRoads, ClosestRoadFindsTheNearestPointWithTiesToTheEarliest)
{
    // Each row describes a terrain, a query and the one answer expected; the name is printed on
    // failure to tell which row broke.
    struct Case
    {
        char const *name;
        uint32_t layers;
        std::vector<RoadSpec> roads;
        std::vector<uint32_t> disabled;
        Vector3 query;
        bool ignoreHeight;
        uint32_t layer, curve;
        Vector3 closest;
    };
    // Ties go to the lowest layer index, not to the road added first: in "tie between layers" the
    // road of layer 1 is added first, yet layer 0 wins. With heights, the road at height 100 is
    // about 100 away and loses to the one at 5; without them it is 1 away and wins, and the result
    // keeps its real height of 100. In the last row a lone point sits exactly on the query, but a
    // single point is no road, so curve 3 at distance 6 is found.
    Case const cases[] = {
        {"one road",
         1,
         {{0, TerrainRoadsStraight(0.0f, 0.0f)}},
         {},
         {3.3f, 0.0f, 4.0f},
         false,
         0,
         0,
         {3.3f, 0.0f, 0.0f}},
        {"past the end",
         1,
         {{0, TerrainRoadsStraight(0.0f, 0.0f)}},
         {},
         {14.0f, 2.0f, 1.0f},
         false,
         0,
         0,
         {10.0f, 0.0f, 0.0f}},
        {"tie between layers",
         2,
         {{1, TerrainRoadsStraight(0.0f, -2.0f)}, {0, TerrainRoadsStraight(0.0f, 2.0f)}},
         {},
         {6.0f, 0.0f, 0.0f},
         false,
         0,
         0,
         {6.0f, 0.0f, 2.0f}},
        {"tie between curves",
         1,
         {{0, TerrainRoadsStraight(0.0f, -2.0f)}, {0, TerrainRoadsStraight(0.0f, 2.0f)}},
         {},
         {6.0f, 0.0f, 0.0f},
         false,
         0,
         0,
         {6.0f, 0.0f, -2.0f}},
        {"nearer later curve",
         1,
         {{0, TerrainRoadsStraight(0.0f, -3.0f)}, {0, TerrainRoadsStraight(0.0f, 2.0f)}},
         {},
         {6.0f, 0.0f, 0.0f},
         false,
         0,
         1,
         {6.0f, 0.0f, 2.0f}},
        {"heights count",
         2,
         {{0, TerrainRoadsStraight(0.0f, 5.0f)}, {1, TerrainRoadsStraight(100.0f, 1.0f)}},
         {},
         {4.0f, 0.0f, 0.0f},
         false,
         0,
         0,
         {4.0f, 0.0f, 5.0f}},
        {"heights ignored",
         2,
         {{0, TerrainRoadsStraight(0.0f, 5.0f)}, {1, TerrainRoadsStraight(100.0f, 1.0f)}},
         {},
         {4.0f, 0.0f, 0.0f},
         true,
         1,
         0,
         {4.0f, 100.0f, 1.0f}},
        {"disabled layer skipped",
         2,
         {{0, TerrainRoadsStraight(0.0f, 1.0f)}, {1, TerrainRoadsStraight(0.0f, 3.0f)}},
         {0},
         {4.0f, 0.0f, 0.0f},
         false,
         1,
         0,
         {4.0f, 0.0f, 3.0f}},
        {"short and empty curves skipped",
         1,
         {{0, {Vector3(4.0f, 0.0f, 0.0f)}},
          {0, {}},
          {0, {Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)}},
          {0, TerrainRoadsStraight(0.0f, 6.0f)}},
         {},
         {4.0f, 0.0f, 0.0f},
         false,
         0,
         3,
         {4.0f, 0.0f, 6.0f}},
    };
    for (Case const &c : cases) {
        Terrain terrain;
        TerrainRoadsFill(terrain, c.layers, c.roads, c.disabled);
        // No row expects 99, so an output the search failed to write would show up.
        uint32_t layer = 99, curve = 99;
        Vector3 closest(0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(terrain.FindClosestRoad(c.query, layer, curve, closest, 0.01f, c.ignoreHeight)) << c.name;
        EXPECT_EQ(layer, c.layer) << c.name;
        EXPECT_EQ(curve, c.curve) << c.name;
        // The point is found by approximation, so it is compared with a tolerance of 0.02, twice
        // the precision passed to the search.
        EXPECT_TRUE(closest.IsEqualTo(c.closest, 0.02f))
            << c.name << ": " << closest.x << ", " << closest.y << ", " << closest.z;
    }
}

TEST(TerrainRoads, ClosestRoadFailsCleanly)
{
    struct Case
    {
        char const *name;
        uint32_t layers;
        std::vector<RoadSpec> roads;
        std::vector<uint32_t> disabled;
        float precision;
    };
    // Either nothing is left to search or the precision is unusable. Two points in the same place
    // make a curve without length, which counts as no road. NaN needs its own row because it
    // compares false with everything, so a check for `precision <= 0` alone would let it through.
    Case const cases[] = {
        {"no layer", 0, {}, {}, 0.01f},
        {"every layer disabled",
         2,
         {{0, TerrainRoadsStraight(0.0f, 0.0f)}, {1, TerrainRoadsStraight(0.0f, 1.0f)}},
         {0, 1},
         0.01f},
        {"only short curves", 1, {{0, {Vector3(1.0f, 0.0f, 0.0f)}}, {0, {}}}, {}, 0.01f},
        {"coincident points", 1, {{0, {Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 3.0f)}}}, {}, 0.01f},
        {"zero precision", 1, {{0, TerrainRoadsStraight(0.0f, 0.0f)}}, {}, 0.0f},
        {"negative precision", 1, {{0, TerrainRoadsStraight(0.0f, 0.0f)}}, {}, -1.0f},
        {"not a number", 1, {{0, TerrainRoadsStraight(0.0f, 0.0f)}}, {}, std::nanf("")},
    };
    for (Case const &c : cases) {
        Terrain terrain;
        TerrainRoadsFill(terrain, c.layers, c.roads, c.disabled);
        // The outputs start with ordinary values, so the checks below show that a failed search
        // overwrites them with kNone and FLT_MAX instead of leaving them alone.
        uint32_t layer = 5, curve = 5;
        Vector3 closest(0.0f, 0.0f, 0.0f);
        EXPECT_FALSE(
            terrain.FindClosestRoad(Vector3(1.0f, 1.0f, 1.0f), layer, curve, closest, c.precision, false))
            << c.name;
        EXPECT_EQ(layer, Terrain::kNone) << c.name;
        EXPECT_EQ(curve, Terrain::kNone) << c.name;
        EXPECT_EQ(closest, Vector3(FLT_MAX, FLT_MAX, FLT_MAX)) << c.name;
    }
}

TEST(TerrainRoads, RoadLayersAndTheirCurves)
{
    Terrain terrain;
    TerrainRoadsFill(terrain, 3, {{1, TerrainRoadsStraight(0.0f, 0.0f)}});
    EXPECT_EQ(terrain.GetRoadLayerInnerWidthAt(0), 2.0f);
    EXPECT_EQ(terrain.GetRoadLayerOuterWidthAt(0), 8.0f);
    EXPECT_TRUE(terrain.IsRoadLayerEnabledAt(0));
    terrain.SetRoadLayerNameAt(1, String("Highway"));
    terrain.SetRoadLayerInnerWidthAt(1, 3.0f);
    // There are only layers 0 to 2, so this call has no layer to change.
    terrain.SetRoadLayerOuterWidthAt(7, 3.0f);
    ASSERT_EQ(terrain.GetRoadLayerCurveCountAt(1), 1u);
    // The pointer leads to the terrain's own curve, so the edits made through the terrain below
    // can be seen through it.
    Curve3 *curve = terrain.GetRoadLayerPositionCurveAt(1, 0);
    EXPECT_EQ(curve->GetType(), Curve3::CatmullRom);
    EXPECT_EQ(curve->GetPointCount(), 3u);
    EXPECT_TRUE(terrain.SetRoadLayerCurvePointAt(1, 0, 2, Vector3(10.0f, 0.0f, 6.0f)));
    // The bounding box follows both edits: moving the last point to z = 6 widens it, and removing
    // that point shrinks it back to 0. A box that could only grow would fail the second check.
    EXPECT_EQ(curve->GetBoundingBox().GetMax().z, 6.0f);
    terrain.RemoveRoadLayerCurvePointAt(1, 0, 2);
    EXPECT_EQ(curve->GetPointCount(), 2u);
    EXPECT_EQ(curve->GetBoundingBox().GetMax().z, 0.0f);

    // The whole record changes places: name, width and curves go from 1 to 0, and layer 1 is left
    // with no curves.
    terrain.SwapRoadLayers(0, 1);
    EXPECT_EQ(terrain.GetRoadLayerNameAt(0), String("Highway"));
    EXPECT_EQ(terrain.GetRoadLayerInnerWidthAt(0), 3.0f);
    EXPECT_EQ(terrain.GetRoadLayerCurveCountAt(1), 0u);
    // Swapping a layer with itself must leave it intact.
    terrain.SwapRoadLayers(0, 0);
    EXPECT_EQ(terrain.GetRoadLayerNameAt(0), String("Highway"));

    Terrain copy;
    ASSERT_TRUE(copy.Copy(&terrain));
    ASSERT_EQ(copy.GetRoadLayerCount(), 3u);
    EXPECT_EQ(copy.GetRoadLayerNameAt(0), String("Highway"));
    ASSERT_EQ(copy.GetRoadLayerCurveCountAt(0), 1u);
    // The copy has to own a separate curve with equal points; sharing the pointer would tie the
    // two terrains together.
    EXPECT_NE(copy.GetRoadLayerPositionCurveAt(0, 0), terrain.GetRoadLayerPositionCurveAt(0, 0));
    EXPECT_EQ(copy.GetRoadLayerPositionCurveAt(0, 0)->GetPointAt(1), Vector3(5.0f, 0.0f, 0.0f));

    terrain.RemoveRoadLayerCurveAt(0, 0);
    EXPECT_EQ(terrain.GetRoadLayerCurveCountAt(0), 0u);
    // Index 9 names no layer and removes nothing, so only the next call brings the count from 3 to
    // 2.
    terrain.RemoveRoadLayerAt(9);
    terrain.RemoveRoadLayerAt(1);
    EXPECT_EQ(terrain.GetRoadLayerCount(), 2u);
    terrain.RemoveAllRoadLayers();
    EXPECT_EQ(terrain.GetRoadLayerCount(), 0u);
}

TEST(TerrainRoads, GeometryModifiersKeepSettingsAndOneMaskPerChunk)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t m = 0;
    ASSERT_TRUE(terrain.AddGeometryModifier(m));
    EXPECT_TRUE(terrain.IsGeometryModifierEnabledAt(m));
    EXPECT_EQ(terrain.GetGeometryModifierAmountAt(m), 1.0f);
    EXPECT_EQ(terrain.GetGeometryModifierSoftnessAt(m), 0.5f);
    // This is FLT_MIN, the smallest positive normal float, and not the lowest float, which would
    // be -FLT_MAX.
    EXPECT_EQ(terrain.GetGeometryModifierHeightMinAt(m), 1.1754944e-38f);
    EXPECT_EQ(terrain.GetGeometryModifierHeightMaxAt(m), FLT_MAX);
    EXPECT_EQ(terrain.GetGeometryModifierDotMinAt(m), 1.1754944e-38f);
    EXPECT_EQ(terrain.GetGeometryModifierDotMaxAt(m), FLT_MAX);
    // Negative heights lie below a new modifier's range.
    EXPECT_LT(-1.0f, terrain.GetGeometryModifierHeightMinAt(m));
    // A modifier has eight parameters, 0 to 7, all starting at 0. Index 7, set just below, is the
    // last one.
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(terrain.GetGeometryModifierParameterAt(m, i), 0.0f);
    terrain.SetGeometryModifierParameterAt(m, 7, 2.5f);
    terrain.SetGeometryModifierTypeAt(m, 4);
    terrain.SetGeometryModifierOperatorTypeAt(m, 2);
    terrain.SetGeometryModifierEnabledAt(m, false);
    EXPECT_FALSE(terrain.IsGeometryModifierEnabledAt(m));

    // Adding chunk 1 twice counts once. The list keeps the order of adding, so chunk 1 comes
    // before chunk 0.
    terrain.AddGeometryModifierAffectedChunkAt(m, 1);
    terrain.AddGeometryModifierAffectedChunkAt(m, 1);
    terrain.AddGeometryModifierAffectedChunkAt(m, 0);
    EXPECT_EQ(terrain.GetGeometryModifierAffectedChunkCountAt(m), 2u);
    EXPECT_EQ(terrain.GetGeometryModifierAffectedChunkAt(m, 0), 1u);
    ASSERT_NE(terrain.GetGeometryModifierAffectedChunkMaskMap(m, 1), nullptr);
    // Giving the mask a size marks it, so that the copy below can be seen to carry masks and not
    // just chunk numbers.
    ASSERT_TRUE(terrain.GetGeometryModifierAffectedChunkMaskMap(m, 1)->SetSize(4));
    EXPECT_TRUE(terrain.IsChunkAffectedByGeometryModifier(0, m));

    Terrain copy;
    ASSERT_TRUE(copy.Copy(&terrain));
    ASSERT_EQ(copy.GetGeometryModifierCount(), 1u);
    EXPECT_FALSE(copy.IsGeometryModifierEnabledAt(0));
    EXPECT_EQ(copy.GetGeometryModifierTypeAt(0), 4);
    EXPECT_EQ(copy.GetGeometryModifierOperatorTypeAt(0), 2);
    EXPECT_EQ(copy.GetGeometryModifierParameterAt(0, 7), 2.5f);
    EXPECT_EQ(copy.GetGeometryModifierAffectedChunkCountAt(0), 2u);
    EXPECT_EQ(copy.GetGeometryModifierAffectedChunkMaskMap(0, 1)->GetSize(), 4);

    // Removal goes by chunk number, not by position in the list: chunk 1 goes and chunk 0 stays.
    terrain.RemoveGeometryModifierAffectedChunkAt(m, 1);
    EXPECT_FALSE(terrain.IsChunkAffectedByGeometryModifier(1, m));
    EXPECT_EQ(terrain.GetGeometryModifierAffectedChunkCountAt(m), 1u);
    terrain.RemoveGeometryModifierAllAffectedChunksAt(m);
    EXPECT_EQ(terrain.GetGeometryModifierAffectedChunkCountAt(m), 0u);
    EXPECT_FALSE(terrain.IsChunkAffectedByGeometryModifier(0, m));
    // With one modifier, index 3 matches nothing and the count stays at 1.
    terrain.RemoveGeometryModifierAt(3);
    EXPECT_EQ(terrain.GetGeometryModifierCount(), 1u);
    terrain.RemoveAllGeometryModifiers();
    EXPECT_EQ(terrain.GetGeometryModifierCount(), 0u);
}

// Creating resources takes the kernel's factory, so this test runs on the kernel fixture.
class TerrainReferences : public KernelTest::KernelFixture
{
protected:
    Resource *NewResource(Resource::Type type)
    {
        Resource *r = kernel->GetResourceFactory()->CreateTemporaryResource(type);
        // An ASSERT cannot be used in a function that returns a value, so a null is only reported
        // here and the caller has to stop on it.
        EXPECT_NE(r, nullptr);
        return r;
    }
};

TEST_F(TerrainReferences, ModifierResourcesAreCountedAndSearched)
{
    Resource *first = NewResource(Resource::kTypeTerrainHeightMap);
    Resource *second = NewResource(Resource::kTypeTerrainHeightMap);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // Later counts are measured against this one, so the test does not depend on how many
    // references creation itself leaves.
    uint32_t const base = first->GetRefCount();
    {
        Terrain terrain;
        uint32_t m = 0;
        ASSERT_TRUE(terrain.AddGeometryModifier(m));
        terrain.SetGeometryModifierResourceAt(m, 0, first);
        // Setting the same resource in the same slot again must not add a second reference; the
        // count stays at base + 1.
        terrain.SetGeometryModifierResourceAt(m, 0, first);
        EXPECT_EQ(first->GetRefCount(), base + 1);
        terrain.SetGeometryModifierResourceAt(m, 1, second);
        // `second` now sits in two slots, yet the searches below must list it once.
        terrain.SetGeometryModifierResourceAt(m, 2, second);
        EXPECT_EQ(terrain.GetGeometryModifierResourceAt(m, 1), second);
        uint32_t l = 0;
        ASSERT_TRUE(terrain.AddMaterialLayer(l));
        terrain.SetMaterialLayerAlbedoMapNameAt(l, String("Rock"));
        terrain.SetMaterialLayerNormalMapNameAt(l, String("RockNormal"));

        // The expected order is part of the check: modifier resources by slot first, then the
        // layer's texture names. Type 23 marks the height maps and 1 the textures, as the filtered
        // rows show. Nothing is found when only modified resources are asked for, and
        // skipLayerSources leaves out the modifier resources along with the textures.
        struct Case
        {
            Resource::Type type;
            bool onlyModified, skipLayerSources;
            std::vector<ResourceRef> expected;
        } const cases[] = {
            {Resource::kTypeAny,
             false,
             false,
             {ResourceRef(23, first->GetName()), ResourceRef(23, second->GetName()),
              ResourceRef(1, String("Rock")), ResourceRef(1, String("RockNormal"))}},
            {Resource::kTypeTexture,
             false,
             false,
             {ResourceRef(1, String("Rock")), ResourceRef(1, String("RockNormal"))}},
            {Resource::kTypeTerrainHeightMap,
             false,
             false,
             {ResourceRef(23, first->GetName()), ResourceRef(23, second->GetName())}},
            {Resource::kTypeAny, true, false, {}},
            {Resource::kTypeAny, false, true, {}},
        };
        for (Case const &c : cases) {
            // Each row needs an empty list, because references already in it are not added again.
            ResourceRefList found;
            EXPECT_EQ(terrain.SearchReferencedResources(c.type, found, c.onlyModified, c.skipLayerSources),
                      !c.expected.empty());
            // Stops on a mismatch, since the loop below indexes the expected list by the number
            // found.
            ASSERT_EQ(found.GetCount(), c.expected.size());
            for (uint32_t i = 0; i < found.GetCount(); ++i)
                EXPECT_TRUE(found[i] == c.expected[i]) << i;
        }
        // Nothing is listed twice.
        ResourceRefList found;
        terrain.SearchReferencedResources(Resource::kTypeAny, found, false, false);
        // The return value says whether this call added anything. All four references are already
        // in the list, so it is false and the count stays at 4.
        EXPECT_FALSE(terrain.SearchReferencedResources(Resource::kTypeAny, found, false, false));
        EXPECT_EQ(found.GetCount(), 4u);

        Terrain copy;
        ASSERT_TRUE(copy.Copy(&terrain));
        // The copy takes its own reference, making base + 2, and gives it back as soon as its
        // modifier is removed.
        EXPECT_EQ(first->GetRefCount(), base + 2);
        copy.RemoveGeometryModifierAt(0);
        EXPECT_EQ(first->GetRefCount(), base + 1);
    }
    // Both terrains ended with the block above, so the counts must be back at base, also for
    // `second`, which was held in two slots.
    EXPECT_EQ(first->GetRefCount(), base);
    EXPECT_EQ(second->GetRefCount(), base);
    // Gives up the test's own hold on the two resources, which must outlast the count checks
    // above.
    first->Release();
    second->Release();
}

} // namespace

} // namespace Tovarin::EngineCore
