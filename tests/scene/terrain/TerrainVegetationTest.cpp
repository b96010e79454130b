/*
 * Tests how a terrain picks, orders, fades and packs the vegetation anchors a camera sees. Each
 * test builds a grid of chunks, adds vegetation layers, gives chunks an influence of a layer
 * before adding anchors to it, places a camera, runs an update and then reads the visible anchors
 * per layer. One test compares whole updates with a second, plain implementation of the rules kept
 * here; the others check single rules against numbers worked out by hand. The fixture owns the
 * cameras, while terrains are local to the test bodies and so are gone before the cameras are
 * released.
 */
#include "foundation/Frustum.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using TerrainTest::BuildGrid;

class TerrainVegetation : public ::testing::Test
{
protected:
    // Runs after the test body, also when an ASSERT ended it early, so the cameras are released on
    // every path.
    void TearDown() override
    {
        for (Object *camera : aCameras)
            camera->Release();
    }

    // The box is in world space and is set on the camera directly. Placing the camera later moves
    // the eye while the tests go on counting on the same box. The fixture keeps the pointer for
    // the release, so callers must not release it.
    Object *NewCamera(Vector3 const &lo, Vector3 const &hi)
    {
        Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
        EXPECT_NE(camera, nullptr);
        camera->GetCameraAttributes()->SetFrustum(TerrainTest::BoxFrustum(lo, hi));
        aCameras.push_back(camera);
        return camera;
    }

    static void Place(Object *camera, Vector3 const &p)
    {
        camera->GetTransform().SetTranslation(p, Transform::kSpaceGlobal);
    }

    // The order of the cameras is kept, and it matters: the flight test expects the first one
    // alone to decide what is visible.
    static void Update(Terrain &terrain, std::vector<Object *> const &cameras)
    {
        Array<Object *> list;
        for (Object *camera : cameras)
            list.Add(camera);
        terrain.Update(list);
    }

    // Adds an anchor with an unrotated basis and a default colour; p is relative to the chunk. A
    // failed ASSERT here leaves just this helper, and the calling test runs on with the failure
    // recorded.
    static void AddAnchor(Terrain &terrain, uint32_t chunk, uint32_t l, Vector3 const &p, float scale = 1.0f)
    {
        ASSERT_TRUE(terrain.AddChunkVegetationAnchor(chunk, l, p, Vector3(1.0f, 0.0f, 0.0f),
                                                     Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f),
                                                     scale, GFXColor()));
    }

    std::vector<Object *> aCameras;
};

// ---------------------------------------------------------------------------
// The visible anchors against a reference written from the rules

struct ReferenceAnchor
{
    Vector3 position; // relative to the chunk
    // Axes as signed bytes, -127 to 127 for -1 to 1. The reference works from these rounded
    // values, since the exact floats would differ from the stored ones by up to nearly 1/127.
    int8_t right[3], up[3], front[3];
    // The low byte holds the anchor's scale, 0 to 255 for 0 to 1, and not an opacity.
    uint32_t rgba;
};

struct ReferenceLayer
{
    float viewDistance;
    Vector2 size;
};

// The cast drops the fraction towards zero: 0.5 gives 63.5 and so 63, -0.25 gives -31.75 and so
// -31. The input has to lie in -1 to 1 to fit the byte.
int8_t TerrainVegetationByte(float c) { return static_cast<int8_t>(c * 127.0f); }

// What one update must produce for the first camera at `eye` looking
// through the box [lo, hi], the anchors sorted afresh (every step of the
// flight moves far enough for that).
std::vector<std::vector<GFXEntityAnchor>>
TerrainVegetationReference(Terrain const &terrain, std::vector<ReferenceLayer> const &layers,
                           std::vector<std::vector<std::vector<ReferenceAnchor>>> const &anchors,
                           Vector3 const &eye, Vector3 const &lo, Vector3 const &hi)
{
    std::vector<std::vector<GFXEntityAnchor>> out(layers.size());
    struct Kept
    {
        // Squared distance from the eye to the chunk's position, height included.
        float distance;
        // True when the chunk's box lies fully inside the view box; its anchors then skip their
        // own test against that box.
        bool wholly;
        uint32_t chunk;
    };
    std::vector<Kept> kept;
    for (uint32_t j = 0; j < terrain.GetChunkCount(); ++j) {
        Box const &b = terrain.GetChunkBoundingBoxAt(j);
        bool disjoint = false, wholly = true;
        for (int k = 0; k < 3; ++k) {
            // One separating axis is enough to drop the chunk. Boxes that just touch count as
            // overlapping, because both comparisons are strict.
            disjoint = disjoint || b.GetMax()[k] < lo[k] || b.GetMin()[k] > hi[k];
            wholly = wholly && b.GetMin()[k] >= lo[k] && b.GetMax()[k] <= hi[k];
        }
        if (!disjoint)
            kept.push_back({(eye - terrain.GetChunkPositionAt(j)).SqrLength(), wholly, j});
    }
    // Farthest chunk first, which together with the sort inside each chunk gives the order of the
    // output. It is not a global sort of the anchors: chunks follow one another as blocks.
    std::sort(kept.begin(), kept.end(), [](Kept const &a, Kept const &b) { return a.distance > b.distance; });
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_NE(kept[i - 1].distance, kept[i].distance) << "chunks tie: their order is not defined";
    for (Kept const &k : kept) {
        Vector3 const t = terrain.GetChunkPositionAt(k.chunk);
        Box const &b = terrain.GetChunkBoundingBoxAt(k.chunk);
        // A lower bound for the distance to anything in the box: the distance to the chunk less
        // half the box's diagonal, and 0 when the eye is nearer than that. For a flat 8 x 8 box 16
        // away it is 16 - 5.66 = 10.34, so a layer with a view distance of 10 skips the chunk.
        float const gap = std::max(std::sqrt(k.distance) - 0.5f * (b.GetMax() - b.GetMin()).Length(), 0.0f);
        for (uint32_t l = 0; l < layers.size(); ++l) {
            // A copy, so that sorting for this eye leaves the caller's lists in the order they
            // were added.
            std::vector<ReferenceAnchor> list = anchors[k.chunk][l];
            if (list.empty() || layers[l].viewDistance < gap)
                continue;
            float const v2 = layers[l].viewDistance * layers[l].viewDistance;
            // Margin around the view box for testing an anchor by its position alone. A layer of
            // size (1, 2) gets 2 * sqrt(5), about 4.47, whatever the scale of the single anchor.
            float const radius =
                2.0f * std::sqrt(layers[l].size.x * layers[l].size.x + layers[l].size.y * layers[l].size.y);
            std::sort(list.begin(), list.end(), [&](ReferenceAnchor const &a, ReferenceAnchor const &c) {
                return (eye - (t + a.position)).SqrLength() > (eye - (t + c.position)).SqrLength();
            });
            for (ReferenceAnchor const &a : list) {
                Vector3 const w = t + a.position;
                float const d2 = (eye - w).SqrLength();
                // An anchor exactly at the view distance stays in the list, with alpha 0.
                if (d2 > v2)
                    continue;
                bool inside = true;
                for (int axis = 0; axis < 3; ++axis)
                    inside = inside && w[axis] >= lo[axis] - radius && w[axis] <= hi[axis] + radius;
                if (!k.wholly && !inside)
                    continue;
                // Undoes both packings at once: the low byte over 255 is the scale, and 1/127
                // brings the byte axes back to unit length.
                float const s = float(a.rgba & 0xFF) / 255.0f / 127.0f;
                // The layer's x size stretches both right and front, its y size stretches up.
                float const r = layers[l].size.x * s, h = layers[l].size.y * s;
                GFXEntityAnchor e;
                // Columns: the axes, then the place.
                e.mTransform.Set(a.right[0] * r, a.up[0] * h, a.front[0] * r, w.x, a.right[1] * r,
                                 a.up[1] * h, a.front[1] * r, w.y, a.right[2] * r, a.up[2] * h,
                                 a.front[2] * r, w.z, 0.0f, 0.0f, 0.0f, 1.0f);
                // Full up to half the squared view distance, then falling in a straight line over
                // the squared distance to 0 at the end. With a view distance of 0 the first branch
                // takes the one anchor position that can get here, d2 = 0, so there is no division
                // by zero.
                float const fade = d2 <= v2 * 0.5f ? 1.0f : 1.0f - (d2 - v2 * 0.5f) / (v2 * 0.5f);
                int const alpha = std::clamp(int(fade * 255.0f), 0, 255);
                // The fade takes the place of the scale in the low byte; the scale is already part
                // of the matrix by now.
                e.oColor.SetR8G8B8A8((a.rgba & 0xFFFFFF00u) | uint32_t(alpha));
                out[l].push_back(e);
            }
        }
    }
    return out;
}

TEST_F(TerrainVegetation, VisibleAnchorsMatchAReferenceAlongAFlight)
{
    Terrain terrain;
    BuildGrid(terrain, 3, 2, 8.0f, 3, [](float x, float z) { return 0.1f * x - 0.05f * z; });
    std::vector<ReferenceLayer> const layers = {{14.0f, Vector2(1.0f, 2.0f)}, {30.0f, Vector2(0.5f, 0.25f)}};
    for (ReferenceLayer const &layer : layers) {
        uint32_t l = 0;
        ASSERT_TRUE(terrain.AddVegetationLayer(l));
        terrain.SetVegetationLayerGrassViewDistanceAt(l, layer.viewDistance);
        terrain.SetVegetationLayerGrassSizeAt(l, layer.size);
    }
    // Anchors from a small fixed generator, on every chunk but chunk 4 for
    // layer 0, with tilted bases, scales and colours.
    uint32_t seed = 12345;
    // The top 24 bits over 2^24 give a float in [0, 1), exactly representable. The seed is fixed,
    // so every run on one build gets the same anchors.
    auto const next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    std::vector<std::vector<std::vector<ReferenceAnchor>>> anchors(
        6, std::vector<std::vector<ReferenceAnchor>>(2));
    for (uint32_t c = 0; c < 6; ++c) {
        for (uint32_t l = 0; l < 2; ++l) {
            if (c == 4 && l == 0)
                continue;
            // Has to come before the anchors: a chunk refuses anchors for a layer it has no
            // influence of. The skipped pair keeps an empty list in the reference too.
            ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(c, l));
            for (int i = 0; i < 12; ++i) {
                // Spans the cell, as the chunk stands at its centre: -4 to 4 along X and Z, and 0
                // to 1 in height.
                Vector3 const p(next() * 8.0f - 4.0f, next(), next() * 8.0f - 4.0f);
                Vector3 const right = Vector3(1.0f, next() * 0.2f, 0.0f).Normalize();
                Vector3 const up = Vector3(next() * 0.3f, 1.0f, -next() * 0.3f).Normalize();
                Vector3 const front = right.CrossProduct(up).Normalize();
                // Stays within 0.3 to 1, so the scale fits the alpha byte without being clamped.
                float const scale = 0.3f + next() * 0.7f;
                GFXColor color;
                color.SetR8G8B8A8((uint32_t(next() * 255) << 24) | (uint32_t(next() * 255) << 16) | 0x4200u);
                ASSERT_TRUE(terrain.AddChunkVegetationAnchor(c, l, p, right, up, front, scale, color));
                ReferenceAnchor a;
                a.position = p;
                for (int k = 0; k < 3; ++k) {
                    a.right[k] = TerrainVegetationByte(right[k]);
                    a.up[k] = TerrainVegetationByte(up[k]);
                    a.front[k] = TerrainVegetationByte(front[k]);
                }
                GFXColor stored = color;
                // Mirrors what the terrain is expected to store: the colour given, with the scale
                // written over its alpha.
                stored.SetAF(scale);
                a.rgba = stored.GetR8G8B8A8();
                anchors[c][l].push_back(a);
            }
        }
    }
    // The first camera sees part of the terrain: some chunks wholly, some
    // partly, some not at all. The second one sees everything and must not
    // count.
    Vector3 const lo(8.5f, -20.0f, -5.0f), hi(30.5f, 20.0f, 12.5f);
    // The grid covers 0 to 24 by 0 to 16. Chunks 0 and 3 end at X = 8, short of 8.5, and are out;
    // chunk 2 (16 to 24 by 0 to 8) is wholly inside; chunks 1, 4 and 5 cross the box's border.
    Object *first = NewCamera(lo, hi);
    Object *second = NewCamera(Vector3(-1000.0f), Vector3(1000.0f));
    // Every two stops lie farther apart than a chunk's diagonal, so each
    // update sorts the anchors of every chunk it visits afresh; no two
    // chunks lie at the same distance from a stop.
    Vector3 const flight[] = {{12.7f, 3.0f, -6.0f}, {26.0f, 2.0f, 4.3f}, {6.2f, 1.5f, 14.0f},
                              {20.3f, 4.0f, 26.0f}, {-8.0f, 2.0f, 6.1f}, {17.5f, 0.5f, 12.5f}};
    for (Vector3 const &eye : flight) {
        Place(first, eye);
        Place(second, eye + Vector3(40.0f, 0.0f, 40.0f));
        Update(terrain, {first, second});
        auto const expected = TerrainVegetationReference(terrain, layers, anchors, eye, lo, hi);
        for (uint32_t l = 0; l < 2; ++l) {
            Array<GFXEntityAnchor> const &got = terrain.GetVegetationLayerVisibleAnchors(l);
            // Has to end the test on a mismatch, because the loop below indexes both lists with
            // the same counter.
            ASSERT_EQ(got.GetCount(), expected[l].size())
                << "layer " << l << " at " << eye.x << ", " << eye.z;
            for (uint32_t i = 0; i < got.GetCount(); ++i) {
                // Compared index by index, so a wrong order fails as well as a wrong matrix. The
                // tolerance covers float rounding; the colours below must match exactly.
                for (int e = 0; e < 16; ++e)
                    ASSERT_NEAR(got[i].mTransform.m[e], expected[l][i].mTransform.m[e], 1e-4f)
                        << "layer " << l << " anchor " << i << " element " << e;
                ASSERT_EQ(got[i].oColor.GetR8G8B8A8(), expected[l][i].oColor.GetR8G8B8A8())
                    << "layer " << l << " anchor " << i;
            }
        }
    }
    // Something was seen, and faded, along the way.
    Place(first, Vector3(12.0f, 3.0f, 4.0f));
    Update(terrain, {first});
    // From here the whole grid lies within layer 1's view distance of 30, so just the view box
    // limits what is counted.
    EXPECT_GT(terrain.GetVegetationLayerVisibleAnchors(1).GetCount(), 20u);

    // No camera: nothing changes, not even the visible anchors.
    uint32_t const before = terrain.GetVegetationLayerVisibleAnchors(1).GetCount();
    Update(terrain, {});
    EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(1).GetCount(), before);
}

// ---------------------------------------------------------------------------
// Re-sorting thresholds

TEST_F(TerrainVegetation, AnchorsAreResortedOnlyPastTheThresholds)
{
    // One chunk of 8 x 8 whose object stands at (4, 0, 4): near it means a
    // horizontal squared distance below 128.
    struct Case
    {
        char const *name;
        // Camera positions for the two updates. The far cases start 12 from the chunk, squared 144
        // and so past 128, and their turns keep that distance: 20 degrees leads to (4 + 12 cos 20,
        // 4 + 12 sin 20) = (15.2763, 8.1042). Both turns move less than the diagonal of 11.31, so
        // the angle decides; the last far case moves 12 straight outwards, so the distance does.
        Vector3 from, to;
        // The origin case expects a sort although the camera does not move between the updates.
        bool resorted;
    } const cases[] = {
        {"near, moved 0.005", {4.0f, 1.0f, 4.0f}, {4.005f, 1.0f, 4.0f}, false},
        {"near, moved 0.02", {4.0f, 1.0f, 4.0f}, {4.02f, 1.0f, 4.0f}, true},
        {"near, only higher", {4.0f, 1.0f, 4.0f}, {4.0f, 60.0f, 4.0f}, false},
        {"far, slid a little", {16.0f, 1.0f, 4.0f}, {16.0f, 1.0f, 6.0f}, false},
        {"far, turned 20 degrees", {16.0f, 1.0f, 4.0f}, {15.2763f, 1.0f, 8.1042f}, false},
        {"far, turned 30 degrees", {16.0f, 1.0f, 4.0f}, {14.3923f, 1.0f, 10.0f}, true},
        {"far, moved past the diagonal", {16.0f, 1.0f, 4.0f}, {28.0f, 1.0f, 4.0f}, true},
        {"at the origin", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true},
    };
    for (Case const &c : cases) {
        // A new terrain for each case, so no sorting state is carried over from the one before.
        Terrain terrain;
        BuildGrid(terrain, 1, 1, 8.0f, 2, [](float, float) { return 0.0f; });
        uint32_t l = 0;
        ASSERT_TRUE(terrain.AddVegetationLayer(l));
        terrain.SetVegetationLayerGrassViewDistanceAt(l, 1000.0f);
        ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, l));
        Object *camera = NewCamera(Vector3(-1000.0f), Vector3(1000.0f));
        Place(camera, c.from);
        // This update runs with no anchors yet; it makes `from` the place the next move is
        // measured against.
        Update(terrain, {camera});
        // Put the anchors back nearest first for the new position: only a
        // re-sort brings the farthest to the front.
        std::vector<Vector3> positions = {
            {-3.0f, 0.0f, -3.0f}, {3.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 3.0f}, {-2.0f, 0.0f, 2.5f}};
        Vector3 const t(4.0f, 0.0f, 4.0f);
        std::sort(positions.begin(), positions.end(), [&](Vector3 const &a, Vector3 const &b) {
            return (c.to - (t + a)).SqrLength() < (c.to - (t + b)).SqrLength();
        });
        // The cases without a re-sort count on this refill not causing one by itself.
        terrain.ClearChunkVegetationAnchorList(0, l);
        for (Vector3 const &p : positions)
            AddAnchor(terrain, 0, l, p);
        Place(camera, c.to);
        Update(terrain, {camera});
        Vector3 const front = terrain.GetChunkVegetationAnchorPosition(0, l, 0);
        // The two checks go together: the first anchor must be either the farthest or the nearest,
        // so any other order fails in both kinds of case.
        EXPECT_EQ(front == positions.back(), c.resorted) << c.name;
        EXPECT_EQ(front == positions.front(), !c.resorted) << c.name;
        // The draw records follow the list.
        ASSERT_EQ(terrain.GetVegetationLayerVisibleAnchors(l).GetCount(), 4u) << c.name;
        EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(l)[0].mTransform.GetAt(0, 3), t.x + front.x)
            << c.name;
    }
}

// ---------------------------------------------------------------------------
// Fades, view distances and stored anchors

TEST_F(TerrainVegetation, FadeFollowsTheSquaredViewDistance)
{
    Terrain terrain;
    BuildGrid(terrain, 1, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t l = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(l));
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, l));
    Object *camera = NewCamera(Vector3(-1000.0f), Vector3(1000.0f));
    // Right at the chunk's position, so an anchor's X offset is also its distance from the camera.
    Vector3 const eye(4.0f, 0.0f, 4.0f);
    Place(camera, eye);
    // View distance 4: V2 = 16, full alpha up to 8, zero at 16.
    struct Case
    {
        float viewDistance;
        float offset; // anchor distance along X from the camera
        bool shown;
        // Expected low byte, with the fraction dropped. Offset 3 gives d2 = 9 and 1 - (9 - 8) / 8
        // = 0.875, times 255 is 223.1, so 223; sqrt(12) gives half, 127.5, so 127.
        uint32_t alpha;
    } const cases[] = {
        {4.0f, 0.0f, true, 255}, {4.0f, 2.0f, true, 255},
        {4.0f, 2.8f, true, 255}, {4.0f, std::sqrt(12.0f), true, 127},
        {4.0f, 3.0f, true, 223}, {4.0f, 4.0f, true, 0},
        {4.0f, 3.999f, true, 0}, {4.0f, 4.01f, false, 0},
        {0.0f, 0.0f, true, 255}, {0.0f, 0.5f, false, 0},
    };
    for (Case const &c : cases) {
        terrain.SetVegetationLayerGrassViewDistanceAt(l, c.viewDistance);
        // Leaves exactly one anchor per case; the layer, chunk and camera are shared by all of
        // them.
        terrain.ClearChunkVegetationAnchorList(0, l);
        AddAnchor(terrain, 0, l, Vector3(c.offset, 0.0f, 0.0f));
        Update(terrain, {camera});
        Array<GFXEntityAnchor> const &shown = terrain.GetVegetationLayerVisibleAnchors(l);
        ASSERT_EQ(shown.GetCount(), c.shown ? 1u : 0u) << c.viewDistance << " / " << c.offset;
        if (c.shown) {
            EXPECT_EQ(shown[0].oColor.GetR8G8B8A8() & 0xFF, c.alpha) << c.viewDistance << " / " << c.offset;
        }
    }
}

TEST_F(TerrainVegetation, StoredAnchorsPackTheirBasisAndScale)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t l = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(l));
    ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(0, l));
    // Chunk 1 has no influence of the layer and layer 5 does not exist: counting gives 0 for both.
    EXPECT_EQ(terrain.GetChunkVegetationAnchorCount(1, l), 0u);
    EXPECT_EQ(terrain.GetChunkVegetationAnchorCount(0, 5), 0u);
    // Refused for the missing influence here, and for a chunk index past the end in the next call.
    EXPECT_FALSE(terrain.AddChunkVegetationAnchor(1, l, Vector3(0.0f), Vector3(0.0f), Vector3(0.0f),
                                                  Vector3(0.0f), 1.0f, GFXColor()));
    EXPECT_FALSE(terrain.AddChunkVegetationAnchor(9, l, Vector3(0.0f), Vector3(0.0f), Vector3(0.0f),
                                                  Vector3(0.0f), 1.0f, GFXColor()));
    struct Case
    {
        float scale;
        // The scale clamped to 0 to 1, times 255, fraction dropped: 0.5 becomes 127, while 2 and
        // -1 end at the limits.
        uint32_t alpha;
    } const cases[] = {{2.0f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-1.0f, 0}};
    GFXColor color;
    color.SetR8G8B8A8(0x10203040);
    for (Case const &c : cases) {
        ASSERT_TRUE(terrain.AddChunkVegetationAnchor(0, l, Vector3(1.0f, 2.0f, 3.0f),
                                                     Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f),
                                                     Vector3(0.5f, 0.0f, -0.25f), c.scale, color));
        // New anchors go to the end of the list, so the last index is the one just added.
        uint32_t const a = terrain.GetChunkVegetationAnchorCount(0, l) - 1;
        // The colour's own low byte, 0x40, is lost to the scale; the other three bytes stay as
        // given.
        EXPECT_EQ(terrain.GetChunkVegetationAnchorColor(0, l, a).GetR8G8B8A8(), 0x10203000u | c.alpha);
        // The scale is read back from the byte, so 0.5 returns as 127 / 255, about 0.498.
        EXPECT_FLOAT_EQ(terrain.GetChunkVegetationAnchorScale(0, l, a), float(c.alpha) / 255.0f);
    }
    EXPECT_EQ(terrain.GetChunkVegetationAnchorPosition(0, l, 0), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(terrain.GetChunkVegetationAnchorBasisRight(0, l, 0), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(terrain.GetChunkVegetationAnchorBasisUp(0, l, 0), Vector3(0.0f, -1.0f, 0.0f));
    // The front axis was given shorter than unit length and comes back that way, rounded towards
    // zero but not normalised.
    EXPECT_EQ(terrain.GetChunkVegetationAnchorBasisFront(0, l, 0),
              Vector3(63.0f / 127.0f, 0.0f, -31.0f / 127.0f));
    terrain.ClearChunkVegetationAnchorList(0, l);
    EXPECT_EQ(terrain.GetChunkVegetationAnchorCount(0, l), 0u);
}

TEST_F(TerrainVegetation, MeshLayersWithoutAMeshAndFarChunksShowNothing)
{
    Terrain terrain;
    BuildGrid(terrain, 4, 1, 8.0f, 2, [](float, float) { return 0.0f; });
    uint32_t grass = 0, mesh = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(grass));
    ASSERT_TRUE(terrain.AddVegetationLayer(mesh));
    terrain.SetVegetationLayerTypeAt(mesh, TerrainVegetationLayer::kTypeMesh);
    // Both layers get the same view distance and anchors, so their type is the one difference
    // between them.
    for (uint32_t l : {grass, mesh}) {
        terrain.SetVegetationLayerGrassViewDistanceAt(l, 10.0f);
        for (uint32_t c = 0; c < 4; ++c) {
            ASSERT_TRUE(terrain.AddChunkVegetationLayerInfluence(c, l));
            AddAnchor(terrain, c, l, Vector3(0.0f, 0.0f, 0.0f));
        }
    }
    Object *camera = NewCamera(Vector3(-1000.0f), Vector3(1000.0f));
    Place(camera, Vector3(4.0f, 0.0f, 4.0f));
    Update(terrain, {camera});
    // Chunk 0 (distance 0) and chunk 1 (centre 8 away): within 10. Chunk 2
    // lies past the view distance from its nearest corner on.
    EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(grass).GetCount(), 2u);
    EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(mesh).GetCount(), 0u);
    // The farthest visible chunk comes first.
    EXPECT_EQ(terrain.GetVegetationLayerVisibleAnchors(grass)[0].mTransform.GetAt(0, 3), 12.0f);
}

} // namespace

} // namespace Tovarin::EngineCore
