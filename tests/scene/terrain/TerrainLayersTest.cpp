/*
 * Checks the weight maps that blend a layer over a chunk, and the link between a terrain's layers
 * and its chunks. The link is looked at from both ends: the layer keys each chunk lists, and the
 * affected chunks each layer lists with one mask apiece. Most tests build a small flat grid, add
 * layers, attach them to chunks, then remove, swap or copy and compare both ends. Layers have to
 * exist before chunks can refer to them, because the reference is the layer's index, and that
 * index shifts when an earlier layer is removed.
 */
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainMaskMap.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using TerrainTest::BuildGrid;

TEST(TerrainMaskMap, InterpolatesItsWeights)
{
    // A map that was never given a size reads as full weight: 255 as a byte, and 255 / 255 = 1.0
    // when interpolated.
    TerrainMaskMap empty;
    EXPECT_EQ(empty.GetValue(0, 0), 255);
    EXPECT_EQ(empty.GetInterpolatedValue(0.3f, 0.7f), 1.0f);

    // value(0, y) = 0 and value(1, y) = 255.
    TerrainMaskMap map;
    ASSERT_TRUE(map.SetSize(2));
    map.Clear(0);
    map.SetValue(1, 0, 255);
    map.SetValue(1, 1, 255);
    struct Case
    {
        // The grid position is u * size, clamped to 0..size - 1, and the blended byte is divided
        // by 255. With size 2, u = 0.25 lands on 0.5, halfway between 0 and 255, so 0.5 comes out;
        // u = 0.75 lands on 1.5 and is clamped to column 1, so 1.0. In the last row both
        // coordinates are out of range: u is clamped to column 0, which holds 0 whatever v is.
        float u, v, expected;
    } const cases[] = {{0.0f, 0.0f, 0.0f},  {0.25f, 0.25f, 0.5f}, {0.1f, 0.9f, 0.2f}, {0.5f, 0.5f, 1.0f},
                       {0.75f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f},   {-1.0f, 2.0f, 0.0f}};
    for (Case const &c : cases)
        EXPECT_NEAR(map.GetInterpolatedValue(c.u, c.v), c.expected, 1e-5f) << c.u << ", " << c.v;

    // 4 x 4 with value(x, y) = 10 x + 40 y: tx, ty follow the fractions.
    TerrainMaskMap ramp;
    ASSERT_TRUE(ramp.SetSize(4));
    // The largest value is 10 * 3 + 40 * 3 = 150, so the ramp fits in a byte without wrapping.
    for (uint8_t y = 0; y < 4; ++y)
        for (uint8_t x = 0; x < 4; ++x)
            ramp.SetValue(x, y, uint8_t(10 * x + 40 * y));
    // x = 0.375 * 4 = 1.5 gives 15 and y = 0.125 * 4 = 0.5 gives 20. A ramp that differs in x and
    // y would show the two axes being mixed up.
    EXPECT_NEAR(ramp.GetInterpolatedValue(0.375f, 0.125f), (15.0f + 20.0f) / 255.0f, 1e-5f);
    // x = 0.9 * 4 = 3.6 is clamped to the last column, giving 30, while y = 0.3 * 4 = 1.2 stays
    // fractional and gives 48.
    EXPECT_NEAR(ramp.GetInterpolatedValue(0.9f, 0.3f), (30.0f + 40.0f * 1.2f) / 255.0f, 1e-5f);
}

TEST(TerrainMaskMap, ResizingClearsAndCopyTakesTheValues)
{
    TerrainMaskMap map;
    ASSERT_TRUE(map.SetSize(3));
    map.Clear(200);
    // Asking for the size the map already has keeps its values, so the 200 is still there.
    ASSERT_TRUE(map.SetSize(3));
    EXPECT_EQ(map.GetValue(2, 2), 200);
    ASSERT_TRUE(map.SetSize(2));
    // A different size starts again from 0. Cell (1, 1) lies inside the new 2 x 2 grid and reads
    // 0, whereas (2, 0) lies outside it and reads 255.
    EXPECT_EQ(map.GetValue(1, 1), 0);
    EXPECT_EQ(map.GetValue(2, 0), 255);
    map.SetValue(1, 0, 9);
    TerrainMaskMap copy;
    EXPECT_TRUE(copy.Copy(map));
    EXPECT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetValue(1, 0), 9);
    // Size 0 is accepted and empties the map. The write that follows is dropped, so the read gives
    // the empty map's 255 and not 1.
    ASSERT_TRUE(map.SetSize(0));
    map.SetValue(0, 0, 1);
    EXPECT_EQ(map.GetValue(0, 0), 255);
}

// The material layer keys of each chunk and the affected chunks of each
// layer, as sets.
std::vector<std::set<uint32_t>> MaterialKeys(Terrain const &terrain)
{
    // The outer index is the chunk, and a chunk without layers keeps an empty set. Using sets
    // makes the comparison independent of the order in which a chunk lists its layers.
    std::vector<std::set<uint32_t>> keys(terrain.GetChunkCount());
    for (uint32_t c = 0; c < terrain.GetChunkCount(); ++c)
        for (uint32_t i = 0; i < terrain.GetChunkMaterialLayerInfluenceCount(c); ++i)
            keys[c].insert(terrain.GetChunkMaterialLayerInfluenceAt(c, i));
    return keys;
}

std::vector<std::set<uint32_t>> VegetationKeys(Terrain const &terrain)
{
    // Gives the same shape as MaterialKeys, which lets one table of cases serve both kinds of
    // layer.
    std::vector<std::set<uint32_t>> keys(terrain.GetChunkCount());
    for (uint32_t c = 0; c < terrain.GetChunkCount(); ++c)
        for (uint32_t i = 0; i < terrain.GetChunkVegetationLayerInfluenceCount(c); ++i)
            keys[c].insert(terrain.GetChunkVegetationLayerInfluenceAt(c, i));
    return keys;
}

// One removal from a terrain with three layers and four chunks. Both vectors need exactly four
// sets, since the tests index them by chunk from 0 to 3.
struct RemoveCase
{
    std::vector<std::set<uint32_t>> before; // per chunk
    // May be 3 or more, which names no layer; `after` then equals `before`.
    uint32_t removed;
    std::vector<std::set<uint32_t>> after;
};

std::vector<RemoveCase> const &TerrainLayerRemoveCases()
{
    // Removing a layer drops its key and lowers every higher key by one: without layer 0, {0, 2}
    // becomes {1} and {0, 1, 2} becomes {0, 1}. In the last row no chunk holds the removed layer,
    // yet 2 still has to become 1.
    static std::vector<RemoveCase> const cases = {
        {{{0, 2}, {1}, {}, {0, 1, 2}}, 0, {{1}, {0}, {}, {0, 1}}},
        {{{0, 2}, {1}, {}, {0, 1, 2}}, 1, {{0, 1}, {}, {}, {0, 1}}},
        {{{0, 2}, {1}, {}, {0, 1, 2}}, 2, {{0}, {1}, {}, {0, 1}}},
        {{{0, 2}, {1}, {}, {0, 1, 2}}, 7, {{0, 2}, {1}, {}, {0, 1, 2}}},
        {{{2}, {2}, {2}, {2}}, 0, {{1}, {1}, {1}, {1}}},
    };
    return cases;
}

TEST(TerrainLayers, RemovingAMaterialLayerRenumbersTheChunks)
{
    for (RemoveCase const &c : TerrainLayerRemoveCases()) {
        Terrain terrain;
        BuildGrid(terrain, 2, 2, 8.0f, 2, [](float, float) { return 0.0f; });
        // The layers get the indices 0, 1 and 2 in the order they are added, and the influences
        // below refer to them by those indices.
        for (uint32_t l = 0; l < 3; ++l) {
            uint32_t index = 0;
            ASSERT_TRUE(terrain.AddMaterialLayer(index));
            terrain.SetMaterialLayerNameAt(index, String(l == 0 ? "rock" : l == 1 ? "grass" : "sand"));
        }
        for (uint32_t chunk = 0; chunk < 4; ++chunk)
            for (uint32_t l : c.before[chunk])
                ASSERT_TRUE(terrain.AddChunkMaterialLayerInfluence(chunk, l));
        terrain.RemoveMaterialLayerAt(c.removed);
        EXPECT_EQ(MaterialKeys(terrain), c.after) << "removing " << c.removed;
        EXPECT_EQ(terrain.GetMaterialLayerCount(), c.removed < 3 ? 2u : 3u);
        // Each layer's affected chunks are exactly the chunks holding it.
        for (uint32_t l = 0; l < terrain.GetMaterialLayerCount(); ++l) {
            std::set<uint32_t> affected;
            for (uint32_t i = 0; i < terrain.GetMaterialLayerAffectedChunkCountAt(l); ++i)
                affected.insert(terrain.GetMaterialLayerAffectedChunkAt(l, i));
            // Going through every chunk, not just the listed ones, catches a chunk left in the
            // list by mistake as well as one that is missing.
            for (uint32_t chunk = 0; chunk < 4; ++chunk) {
                EXPECT_EQ(affected.count(chunk) == 1, c.after[chunk].count(l) == 1) << l << " on " << chunk;
                EXPECT_EQ(terrain.IsChunkAffectedByMaterialLayer(chunk, l), c.after[chunk].count(l) == 1);
            }
        }
    }
}

TEST(TerrainLayers, RemovingAVegetationLayerMovesEntriesWithTheirAnchors)
{
    for (RemoveCase const &c : TerrainLayerRemoveCases()) {
        Terrain terrain;
        BuildGrid(terrain, 2, 2, 8.0f, 2, [](float, float) { return 0.0f; });
        for (uint32_t l = 0; l < 3; ++l) {
            uint32_t index = 0;
            ASSERT_TRUE(terrain.AddVegetationLayer(index));
        }
        // Each entry holds l + 1 anchors whose x is the layer index.
        for (uint32_t chunk = 0; chunk < 4; ++chunk)
            for (uint32_t l : c.before[chunk]) {
                ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(chunk, l));
                // The number of anchors and their x both tell which layer an entry was made for,
                // so its origin can still be recognised after renumbering.
                for (uint32_t a = 0; a <= l; ++a)
                    ASSERT_TRUE(terrain.AddChunkVegetationAnchor(
                        chunk, l, Vector3(float(l), float(a), 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                        Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), 1.0f, GFXColor()));
            }
        terrain.RemoveVegetationLayerAt(c.removed);
        EXPECT_EQ(VegetationKeys(terrain), c.after) << "removing " << c.removed;
        for (uint32_t chunk = 0; chunk < 4; ++chunk)
            for (uint32_t l : c.after[chunk]) {
                // Turns the new index back into the old one. After removing 0, the entry now under
                // 1 was made for layer 2, so it must hold 3 anchors, the last of them at index 2
                // with x = 2 and y = 2.
                uint32_t const original = c.removed < 3 && l >= c.removed ? l + 1 : l;
                // Has to stop the test on a mismatch, because the next lines read the anchor at
                // index `original`.
                ASSERT_EQ(terrain.GetChunkVegetationAnchorCount(chunk, l), original + 1);
                EXPECT_EQ(terrain.GetChunkVegetationAnchorPosition(chunk, l, original).x, float(original));
                EXPECT_EQ(terrain.GetChunkVegetationAnchorPosition(chunk, l, original).y, float(original));
            }
    }
}

TEST(TerrainLayers, SwappingVegetationLayersExchangesAnchorsAndRecords)
{
    Terrain terrain;
    BuildGrid(terrain, 3, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    // The names only make the loop run twice; the layers are told apart by their densities, 0.25
    // for the first and 0.75 for the second.
    for (char const *name : {"grass", "trees"}) {
        uint32_t index = 0;
        ASSERT_TRUE(terrain.AddVegetationLayer(index));
        terrain.SetVegetationLayerGrassDensityAt(index, index == 0 ? 0.25f : 0.75f);
        (void)name;
    }
    // The x value is the anchor's tag in the checks after the swap. The lambda returns nothing, as
    // the ASSERT macros require.
    auto const anchor = [&](uint32_t chunk, uint32_t l, float x) {
        ASSERT_TRUE(terrain.AddChunkVegetationAnchor(chunk, l, Vector3(x, 0.0f, 0.0f),
                                                     Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                                     Vector3(0.0f, 0.0f, 1.0f), 0.5f, GFXColor()));
    };
    // Chunk 0: only layer 0; chunk 1: both; chunk 2: only layer 1.
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, 0));
    anchor(0, 0, 1.0f);
    anchor(0, 0, 2.0f);
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(1, 0));
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(1, 1));
    anchor(1, 0, 3.0f);
    anchor(1, 1, 4.0f);
    anchor(1, 1, 5.0f);
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(2, 1));
    anchor(2, 1, 6.0f);

    terrain.SwapVegetationLayers(0, 1);
    struct Expected
    {
        uint32_t chunk, layer;
        // Where a chunk holds only one of the two layers, the entry moves to the other key and the
        // old key counts 0 anchors. Chunk 1 holds both, so its two lists change places.
        std::vector<float> xs;
    } const expected[] = {{0, 0, {}},     {0, 1, {1.0f, 2.0f}}, {1, 0, {4.0f, 5.0f}},
                          {1, 1, {3.0f}}, {2, 0, {6.0f}},       {2, 1, {}}};
    for (Expected const &e : expected) {
        ASSERT_EQ(terrain.GetChunkVegetationAnchorCount(e.chunk, e.layer), e.xs.size())
            << e.chunk << "/" << e.layer;
        for (uint32_t a = 0; a < e.xs.size(); ++a)
            EXPECT_EQ(terrain.GetChunkVegetationAnchorPosition(e.chunk, e.layer, a).x, e.xs[a]);
    }
    EXPECT_EQ(VegetationKeys(terrain), (std::vector<std::set<uint32_t>>{{1}, {0, 1}, {0}}));
    EXPECT_EQ(terrain.GetVegetationLayerGrassDensityAt(0), 0.75f);
    EXPECT_EQ(terrain.GetVegetationLayerGrassDensityAt(1), 0.25f);
}

TEST(TerrainLayers, SwappingMaterialLayersKeepsTheChunkKeys)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(terrain.AddMaterialLayer(a));
    ASSERT_TRUE(terrain.AddMaterialLayer(b));
    terrain.SetMaterialLayerAlbedoMapNameAt(a, String("Rock"));
    terrain.SetMaterialLayerAlbedoMapNameAt(b, String("Sand"));
    ASSERT_TRUE(terrain.AddChunkMaterialLayerInfluence(1, a));
    terrain.SwapMaterialLayers(a, b);
    EXPECT_EQ(terrain.GetMaterialLayerAlbedoMapNameAt(0), String("Sand"));
    // Chunk 1 still lists key 0 after the swap, while the layer's record and its affected chunks
    // have moved to index 1. A vegetation swap differs here: it exchanges the chunks' keys too.
    EXPECT_EQ(MaterialKeys(terrain), (std::vector<std::set<uint32_t>>{{}, {0}}));
    EXPECT_TRUE(terrain.IsChunkAffectedByMaterialLayer(1, 1));
}

TEST(TerrainLayers, InfluencesAreAddedOnceWithOneMask)
{
    Terrain terrain;
    BuildGrid(terrain, 3, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t m = 0, v = 0;
    ASSERT_TRUE(terrain.AddMaterialLayer(m));
    ASSERT_TRUE(terrain.AddVegetationLayer(v));
    // Chunk 2 goes in before chunk 0, which makes the order of adding differ from the chunk order
    // in the checks below.
    for (uint32_t chunk : {2u, 0u}) {
        EXPECT_TRUE(terrain.AddChunkMaterialLayerInfluence(chunk, m));
        EXPECT_TRUE(terrain.AddChunkVegetationLayerInfluence(chunk, v));
    }
    // Adding a pair that already exists returns false and leaves the counts at 2. Chunk 3 is
    // refused as well, since the grid has only chunks 0 to 2.
    EXPECT_FALSE(terrain.AddChunkMaterialLayerInfluence(2, m));
    EXPECT_FALSE(terrain.AddChunkVegetationLayerInfluence(2, v));
    EXPECT_FALSE(terrain.AddChunkMaterialLayerInfluence(3, m));
    EXPECT_FALSE(terrain.AddChunkVegetationLayerInfluence(3, v));
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkCountAt(m), 2u);
    // The affected chunks keep the order of adding, so the first is chunk 2.
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkAt(m, 0), 2u);
    EXPECT_EQ(terrain.GetVegetationLayerAffectedChunkCountAt(v), 2u);
    // Masks: one per affected chunk, the table in chunk order.
    ASSERT_NE(terrain.GetMaterialLayerAffectedChunkMaskMap(m, 2), nullptr);
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkMaskMap(m, 1), nullptr);
    ASSERT_TRUE(terrain.GetMaterialLayerAffectedChunkMaskMap(m, 0)->SetSize(2));
    // Here the index follows chunk order: 0 is the mask of chunk 0, just sized to 2, and 1 is the
    // still empty mask of chunk 2. The same index can therefore mean another chunk than in the
    // affected chunk list.
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkMaskMapAt(m, 0)->GetSize(), 2);
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkMaskMapAt(m, 1)->GetSize(), 0);
    // Taking the influence away also takes its mask, so the lookup for chunk 0 gives null while
    // chunk 2 keeps its entry.
    terrain.RemoveChunkMaterialLayerInfluence(0, m);
    terrain.RemoveChunkVegetationLayerInfluence(0, v);
    EXPECT_EQ(terrain.GetMaterialLayerAffectedChunkMaskMap(m, 0), nullptr);
    EXPECT_EQ(terrain.GetVegetationLayerAffectedChunkMaskMap(v, 0), nullptr);
    EXPECT_EQ(MaterialKeys(terrain), (std::vector<std::set<uint32_t>>{{}, {}, {0}}));
    EXPECT_EQ(VegetationKeys(terrain), (std::vector<std::set<uint32_t>>{{}, {}, {0}}));
}

TEST(TerrainLayers, LayerDefaultsSettersAndCopies)
{
    Terrain source;
    BuildGrid(source, 2, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t m = 0, v = 0;
    ASSERT_TRUE(source.AddMaterialLayer(m));
    EXPECT_TRUE(source.IsMaterialLayerEnabledAt(m));
    EXPECT_EQ(source.GetMaterialLayerColorAt(m).GetR8G8B8A8(), 0xFFFFFFFFu);
    EXPECT_EQ(source.GetMaterialLayerHeightMinAt(m), -10000.0f);
    EXPECT_EQ(source.GetMaterialLayerSlopeMaxAt(m), 1.0f);
    EXPECT_EQ(source.GetMaterialLayerUVScaleAt(m).x, 1.0f);
    source.SetMaterialLayerEnabledAt(m, false);
    source.SetMaterialLayerDisappearUnderRoadsAt(m, true);
    source.SetMaterialLayerHeightRangeAt(m, 1.0f, 2.0f, 0.5f, 0.25f);
    source.SetMaterialLayerRelaxingIterationsAt(m, 7);
    source.SetMaterialLayerNameAt(9, String("ignored"));
    ASSERT_TRUE(source.AddChunkMaterialLayerInfluence(1, m));
    // A new mask has size 0 and would drop the write, so the size must be set before the value.
    ASSERT_TRUE(source.GetMaterialLayerAffectedChunkMaskMap(m, 1)->SetSize(2));
    source.GetMaterialLayerAffectedChunkMaskMap(m, 1)->SetValue(1, 1, 77);

    ASSERT_TRUE(source.AddVegetationLayer(v));
    EXPECT_EQ(source.GetVegetationLayerGrassColorAt(v).GetR8G8B8A8(), 0x808080FFu);
    EXPECT_EQ(source.GetVegetationLayerScaleRandomFactorAt(v), 0.7f);
    EXPECT_EQ(source.GetVegetationLayerGrassWindAmplitudeAt(v), 0.2f);
    EXPECT_EQ(source.GetVegetationLayerMaxVisibleAnchors(v), 1000000u);
    source.SetVegetationLayerGrassTextureFilteringModeAt(v, 3);
    source.SetVegetationLayerReflectableAt(v, true);
    source.SetVegetationLayerGrowOnRoadsAt(v, true);
    source.SetVegetationLayerGrassSizeAt(v, Vector2(2.0f, 3.0f));
    source.SetVegetationLayerMaxVisibleAnchors(v, 12);
    EXPECT_TRUE(source.IsVegetationLayerReflectableAt(v));
    EXPECT_FALSE(source.IsVegetationLayerRefractableAt(v));

    Terrain copy;
    ASSERT_TRUE(copy.Copy(&source));
    EXPECT_FALSE(copy.IsMaterialLayerEnabledAt(0));
    EXPECT_TRUE(copy.GetMaterialLayerDisappearUnderRoadsAt(0));
    EXPECT_EQ(copy.GetMaterialLayerHeightMaxAt(0), 2.0f);
    EXPECT_EQ(copy.GetMaterialLayerHeightMaxSoftnessAt(0), 0.25f);
    EXPECT_EQ(copy.GetMaterialLayerRelaxingIterationsAt(0), 7);
    ASSERT_NE(copy.GetMaterialLayerAffectedChunkMaskMap(0, 1), nullptr);
    EXPECT_EQ(copy.GetMaterialLayerAffectedChunkMaskMap(0, 1)->GetValue(1, 1), 77);
    // Not every setting reaches the copy. The source was given mode 3 and a limit of 12 anchors;
    // the copy reads 1 and 1000000, the latter being what a new layer starts with.
    EXPECT_EQ(copy.GetVegetationLayerGrassTextureFilteringModeAt(0), 1);
    EXPECT_EQ(copy.GetVegetationLayerMaxVisibleAnchors(0), 1000000u);
    EXPECT_TRUE(copy.IsVegetationLayerReflectableAt(0));
    EXPECT_TRUE(copy.GetVegetationLayerGrowOnRoadsAt(0));
    EXPECT_EQ(copy.GetVegetationLayerGrassSizeAt(0).y, 3.0f);
}

} // namespace

} // namespace Tovarin::EngineCore
