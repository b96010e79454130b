/*
 * Checks a standalone terrain through its public queries and setters: grid counts, neighbours,
 * point lookups, interpolated heights and normals, border unification, bounding boxes, splat
 * vertices and copying. Most tests build a grid with BuildGrid, change height fields or settings,
 * and compare against values worked out by hand or by a simple reference. Chunks are numbered
 * along X first, then Z, so a chunk's index is its column plus the column count times its row.
 * Within a chunk's geometry map the first coordinate runs along Z and the second along X. Output
 * arguments start with odd values so that a failed query can be seen to leave them alone.
 */
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include "graphics/resources/GFXVertexV1N1T2.h"
#include "object/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Tovarin::EngineCore {

namespace {

using TerrainTest::BuildGrid;

// A bilinear surface: reproduced exactly by bilinear reads of any grid that
// samples it, so every query has a value computed by hand.
float TerrainTestSurface(float x, float z) { return 0.5f * x + 0.25f * z + x * z / 16.0f + 1.0f; }

// With no chunks, each lookup must report failure and leave its output as it was: index stays 77,
// the height -3 and the normal (1, 2, 3). Callers can therefore keep a default in the variable
// they pass.
TEST(Terrain, EmptyTerrainAnswersNothing)
{
    Terrain terrain;
    EXPECT_TRUE(terrain.RebuildChunkTree() == false);
    EXPECT_EQ(terrain.GetChunkCountInX(), 0);
    EXPECT_EQ(terrain.GetChunkCountInZ(), 0);
    EXPECT_TRUE(terrain.GetBoundingBox().IsZero());
    uint32_t index = 77;
    EXPECT_FALSE(terrain.GetNearestChunk(index, Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(terrain.GetContainingChunk(index, Vector3(0.0f, 0.0f, 0.0f), true));
    EXPECT_EQ(index, 77u);
    float height = -3.0f;
    Vector3 normal(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(terrain.GetHeight(1.0f, 1.0f, height));
    EXPECT_FALSE(terrain.GetHeightAndNormal(0.0f, 0.0f, height, normal));
    EXPECT_EQ(height, -3.0f);
    EXPECT_EQ(normal, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(terrain.GetChunkNAdjacentChunk(0, index));
}

TEST(Terrain, DefaultsAndSettings)
{
    Terrain terrain;
    // Defaults are read from a fresh terrain before any setter runs. The chunk size of 32 also
    // sets the box of a newly added chunk, as a later test shows.
    EXPECT_EQ(terrain.GetChunkSize(), 32);
    EXPECT_EQ(terrain.GetTextureFilteringMode(), 1);
    EXPECT_EQ(terrain.GetChunkAlbedoMapSize(), 1024);
    EXPECT_EQ(terrain.GetMaterialAmbient().GetR8G8B8A8(), 0x404040FFu);
    EXPECT_EQ(terrain.GetMaterialDiffuse().GetR8G8B8A8(), 0x808080FFu);
    EXPECT_EQ(terrain.GetMaterialEmissive().GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(terrain.GetNodeScreenSizeThreshold(), 0.5f);
    terrain.SetNodeScreenSizeThreshold(0.25f);
    // The threshold set on the terrain must reach its chunk tree, which keeps a value that can be
    // read separately.
    EXPECT_EQ(terrain.GetChunkTree().GetScreenSizeThreshold(), 0.25f);

    struct Case
    {
        // A URL that is not empty gains a final slash unless it already ends in one, while an
        // empty one stays empty instead of turning into a lone slash.
        char const *url, *expected;
    } const urls[] = {
        {"", ""}, {"http://host/data", "http://host/data/"}, {"http://host/data/", "http://host/data/"}};
    for (Case const &c : urls) {
        terrain.SetDatasURL(String(c.url));
        // EXPECT_STREQ treats a null pointer and an empty string as different, so a null buffer is
        // turned into an empty string before the comparison.
        EXPECT_STREQ(terrain.GetDatasURL().GetBuffer() ? terrain.GetDatasURL().GetBuffer() : "", c.expected);
    }

    struct Flag
    {
        // Each row ties one bit of GetFlags to its setter and getter, so changing a bit's value in
        // the terrain breaks this test.
        uint32_t bit;
        void (Terrain::*set)(bool);
        bool (Terrain::*get)() const;
    } const flags[] = {
        {0x002, &Terrain::SetStaticLightingReceiver, &Terrain::IsStaticLightingReceiver},
        {0x004, &Terrain::SetDynamicShadowReceiver, &Terrain::IsDynamicShadowReceiver},
        {0x008, &Terrain::SetDynamicShadowCaster, &Terrain::IsDynamicShadowCaster},
        {0x010, &Terrain::SetDynamicLightingReceiver, &Terrain::IsDynamicLightingReceiver},
        {0x020, &Terrain::SetCollider, &Terrain::IsCollider},
        {0x040, &Terrain::SetComputeNormalsAtLoadingTime, &Terrain::ComputeNormalsAtLoadingTime},
        {0x080, &Terrain::SetExcludeTexturesFromPack, &Terrain::ExcludeTexturesFromPack},
        {0x100, &Terrain::SetUsePerPixelDynamicLighting, &Terrain::UsePerPixelDynamicLighting},
    };
    for (Flag const &f : flags) {
        (terrain.*f.set)(true);
        // The whole flag word is compared, not just the one bit, so a setter that touches another
        // flag fails here. Each round ends with zero, which lets the next one start from a clear
        // word.
        EXPECT_EQ(terrain.GetFlags(), f.bit);
        EXPECT_TRUE((terrain.*f.get)());
        (terrain.*f.set)(false);
        EXPECT_EQ(terrain.GetFlags(), 0u);
    }
}

// North is one column up in X and east is one row up in Z. Chunk 5, at column 1 and row 1, has 6
// to the north, 9 to the east, 10 to the north-east and 0 to the south-west.
TEST(Terrain, NeighboursOfAFourByThreeGridFollowTheGrid)
{
    Terrain terrain;
    BuildGrid(terrain, 4, 3, 8.0f, 3, [](float, float) { return 0.0f; });
    ASSERT_EQ(terrain.GetChunkCountInX(), 4);
    ASSERT_EQ(terrain.GetChunkCountInZ(), 3);
    using Query = bool (Terrain::*)(uint32_t, uint32_t &) const;
    struct Direction
    {
        char const *name;
        Query query;
        // Steps in columns (X) and rows (Z) that the reference below uses to find the expected
        // chunk.
        int dx, dz;
    } const directions[] = {
        {"N", &Terrain::GetChunkNAdjacentChunk, 1, 0},    {"S", &Terrain::GetChunkSAdjacentChunk, -1, 0},
        {"E", &Terrain::GetChunkEAdjacentChunk, 0, 1},    {"W", &Terrain::GetChunkWAdjacentChunk, 0, -1},
        {"NE", &Terrain::GetChunkNEAdjacentChunk, 1, 1},  {"SE", &Terrain::GetChunkSEAdjacentChunk, -1, 1},
        {"NW", &Terrain::GetChunkNWAdjacentChunk, 1, -1}, {"SW", &Terrain::GetChunkSWAdjacentChunk, -1, -1},
    };
    // The reference: the chunk one column and row over, when the grid has
    // one there.
    for (uint32_t i = 0; i < 12; ++i) {
        for (Direction const &d : directions) {
            int const column = int(i % 4) + d.dx, row = int(i / 4) + d.dz;
            // Column and row are checked separately because index arithmetic alone would wrap:
            // chunk 3 ends its row, so it has no north neighbour even though chunk 4 exists.
            bool const exists = column >= 0 && column < 4 && row >= 0 && row < 3;
            uint32_t neighbour = 99;
            EXPECT_EQ((terrain.*d.query)(i, neighbour), exists) << d.name << " of " << i;
            // When there is no neighbour the output must still hold 99.
            EXPECT_EQ(neighbour, exists ? uint32_t(column + 4 * row) : 99u) << d.name << " of " << i;
        }
    }
}

// Two chunks share a row, the second shifted along X by the overhang. A shift of up to and
// including 0.5 still counts as one column and does not widen the terrain; at 0.6 there are two
// columns and the box reaches 8.6.
TEST(Terrain, GridCountsTolerateHalfAUnitOfOverlap)
{
    struct Case
    {
        float overhang;
        uint16_t columns;
        float maxX;
    } const cases[] = {{0.5f, 1, 8.0f}, {0.25f, 1, 8.0f}, {0.6f, 2, 8.6f}, {8.0f, 2, 16.0f}};
    for (Case const &c : cases) {
        Terrain terrain;
        uint32_t a = 0, b = 0;
        ASSERT_TRUE(terrain.AddChunk(a));
        ASSERT_TRUE(terrain.AddChunk(b));
        terrain.SetChunkBoundingBoxAt(a, Box(Vector3(0.0f, 0.0f, 0.0f), Vector3(8.0f, 1.0f, 8.0f)));
        terrain.SetChunkBoundingBoxAt(
            b, Box(Vector3(c.overhang, -2.0f, 0.0f), Vector3(8.0f + c.overhang, 3.0f, 8.0f)));
        // The counts and the terrain's box are derived when the tree is rebuilt, so this has to
        // follow the box setters.
        terrain.RebuildChunkTree();
        EXPECT_EQ(terrain.GetChunkCountInX(), c.columns) << c.overhang;
        EXPECT_EQ(terrain.GetChunkCountInZ(), 1) << c.overhang;
        EXPECT_EQ(terrain.GetBoundingBox().GetMax().x, c.maxX) << c.overhang;
        // Heights widen the box whatever the overlap.
        EXPECT_EQ(terrain.GetBoundingBox().GetMin().y, -2.0f);
        EXPECT_EQ(terrain.GetBoundingBox().GetMax().y, 3.0f);
    }
}

// The column and row come from the point's offset into an 8 unit grid. Point (9, 17) is column 1,
// row 2, which gives 1 + 4 * 2 = 9. A point on an inner border belongs to the higher chunk, as (8,
// 8) does to chunk 5.
TEST(Terrain, ContainingChunkNeverReadsPastTheGrid)
{
    Terrain terrain;
    BuildGrid(terrain, 4, 3, 8.0f, 3, [](float, float) { return 1.0f; });
    ASSERT_EQ(terrain.GetBoundingBox().GetMax().z, 24.0f);
    struct Case
    {
        Vector3 point;
        // When set, only X and Z decide. The grid is flat at height 1, so a point at height 500 or
        // -80 is found with the flag, while without it the one at 500 is rejected.
        bool ignoreHeight;
        bool found;
        uint32_t index;
    } const cases[] = {
        {{1.0f, 1.0f, 1.0f}, false, true, 0},
        {{9.0f, 1.0f, 17.0f}, false, true, 9},
        {{31.9f, 1.0f, 23.9f}, false, true, 11},
        {{8.0f, 1.0f, 8.0f}, false, true, 5},
        // The far Z edge lands one row past the grid.
        {{4.0f, 1.0f, 24.0f}, false, false, 0},
        {{31.0f, 1.0f, 24.0f}, true, false, 0},
        // The far X edge lands on the next row's first column.
        {{32.0f, 1.0f, 4.0f}, false, false, 0},
        {{-0.1f, 1.0f, 4.0f}, false, false, 0},
        {{4.0f, 500.0f, 4.0f}, false, false, 0},
        {{4.0f, 500.0f, 4.0f}, true, true, 0},
        {{20.0f, -80.0f, 12.0f}, true, true, 6},
    };
    for (Case const &c : cases) {
        uint32_t index = 99;
        EXPECT_EQ(terrain.GetContainingChunk(index, c.point, c.ignoreHeight), c.found)
            << c.point.x << ", " << c.point.y << ", " << c.point.z;
        // A point outside must leave the index at 99, so a caller cannot mistake a computed but
        // rejected index for a result.
        EXPECT_EQ(index, c.found ? c.index : 99u);
    }
}

// Point (8, 4) is as close to chunk 0 as to chunk 1, and (8, 8) is as close to all four, so chunk
// 0 wins both. At (8, 12) the tie is between 2 and 3. A point outside the terrain still has a
// nearest chunk.
TEST(Terrain, NearestChunkPrefersTheLowerIndexOnTies)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 2, [](float, float) { return 0.0f; });
    struct Case
    {
        Vector3 point;
        uint32_t expected;
    } const cases[] = {{{8.0f, 0.0f, 4.0f}, 0},
                       {{8.0f, 0.0f, 8.0f}, 0},
                       {{8.0f, 0.0f, 12.0f}, 2},
                       {{30.0f, 0.0f, 30.0f}, 3}};
    for (Case const &c : cases) {
        uint32_t index = 99;
        EXPECT_TRUE(terrain.GetNearestChunk(index, c.point));
        EXPECT_EQ(index, c.expected);
    }
}

// Five vertices per 8 unit chunk put them 2 units apart. The points cover corners, shared borders
// and spots just either side of one, such as x 7.99 and 8.01, where a wrong choice of chunk would
// show as a jump.
TEST(Terrain, HeightsAreBilinearAcrossChunksAndBorders)
{
    Terrain terrain;
    BuildGrid(terrain, 4, 3, 8.0f, 5, TerrainTestSurface);
    struct Case
    {
        float x, z;
    } const inside[] = {
        {0.0f, 0.0f},  {32.0f, 24.0f}, {8.0f, 8.0f},   {7.99f, 3.0f}, {8.01f, 3.0f},  {1.0f, 1.0f},
        {13.3f, 5.7f}, {31.0f, 0.5f},  {0.5f, 23.75f}, {16.0f, 9.0f}, {24.0f, 16.0f}, {32.0f, 0.0f},
    };
    for (Case const &c : inside) {
        float height = 0.0f;
        // The far edges count as inside here: (32, 24) must give 16 + 6 + 48 + 1 = 71, although
        // GetContainingChunk finds no chunk for a point on the far edge.
        EXPECT_TRUE(terrain.GetHeight(c.x, c.z, height)) << c.x << ", " << c.z;
        EXPECT_NEAR(height, TerrainTestSurface(c.x, c.z), 1e-3f) << c.x << ", " << c.z;
    }
    Case const outside[] = {
        {-0.01f, 5.0f}, {32.01f, 5.0f}, {5.0f, -0.01f}, {5.0f, 24.01f}, {-100.0f, -100.0f}};
    for (Case const &c : outside) {
        float height = 12345.0f;
        Vector3 normal(9.0f, 9.0f, 9.0f);
        // A hundredth of a unit beyond any edge is already outside. All three queries must refuse
        // such a point and leave both outputs untouched.
        EXPECT_FALSE(terrain.GetHeight(c.x, c.z, height));
        EXPECT_FALSE(terrain.GetNormal(c.x, c.z, normal));
        EXPECT_FALSE(terrain.GetHeightAndNormal(c.x, c.z, height, normal));
        EXPECT_EQ(height, 12345.0f);
        EXPECT_EQ(normal, Vector3(9.0f, 9.0f, 9.0f));
    }
}

// Grid vertex queries at points far beyond the terrain take its nearest
// edge; a point that is not a number, or infinitely far, lies on no chunk.
TEST(Terrain, VertexQueriesAtFarOrNaNPointsStayOnTheGrid)
{
    Terrain terrain;
    // 2x2 chunks of 8 units, vertices 4 units apart, height x + 2z.
    BuildGrid(terrain, 2, 2, 8.0f, 3, [](float x, float z) { return x + 2.0f * z; });
    TerrainChunkTree const &tree = terrain.GetChunkTree();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, z;
        // Without interpolation the nearest vertex is read: at z 5 that is z 4, so the first
        // column gives 0 + 2 * 4 = 8. Interpolating in z gives 0 + 2 * 5 = 10.
        float vertex;      // the grid vertex's height
        float interpolated;
    } const cases[] = {
        {1e30f, 0.0f, 16.0f, 16.0f},  // last column, its far edge (x 16, z 0)
        {-1e30f, 5.0f, 8.0f, 10.0f},  // first column, x 0; z 5 is near vertex z 4
        {5.0f, 1e30f, 36.0f, 37.0f},  // last row, z 16; x 5 is near vertex x 4
        {1e30f, -1e30f, 16.0f, 16.0f},
        {nan, 3.0f, 0.0f, 0.0f},
        {3.0f, -nan, 0.0f, 0.0f},
        {inf, 3.0f, 0.0f, 0.0f},
        {3.0f, -inf, 0.0f, 0.0f},
    };
    for (Case const &c : cases) {
        // Names the point in any failure below, which the plain height and normal checks would not
        // show.
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_EQ(tree.GetVertexHeight(c.x, c.z, false), c.vertex);
        EXPECT_NEAR(tree.GetVertexHeight(c.x, c.z, true), c.interpolated, 1e-4f);
        // The surface slopes, yet the expected normal points straight up, because this test never
        // computes normals from the heights.
        EXPECT_EQ(tree.GetVertexNormal(c.x, c.z, false), Vector3(0.0f, 1.0f, 0.0f));
        EXPECT_TRUE(tree.GetVertexNormal(c.x, c.z, true).IsEqualTo(Vector3(0.0f, 1.0f, 0.0f), 1e-5f));
    }
}

// For a plane y = 0.5x - 0.25z the normal is (-0.5, 1, 0.25) scaled to unit length, the same at
// every point.
TEST(Terrain, NormalsOfATiltedPlane)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 5, [](float x, float z) { return 0.5f * x - 0.25f * z; });
    // Normals are not derived from the heights until asked for, so each chunk computes its own
    // before the queries.
    for (uint32_t c = 0; c < terrain.GetChunkCount(); ++c)
        terrain.GetChunkGeometryMapAt(c)->ComputeNormals(false);
    Vector3 const expected = Vector3(-0.5f, 1.0f, 0.25f).Normalize();
    // The points include (8, 8), where all four chunks meet, and the far corner (16, 16), so
    // picking a chunk at a border is covered along with plain interpolation.
    float const points[][2] = {{0.0f, 0.0f}, {3.0f, 11.0f}, {8.0f, 8.0f}, {16.0f, 16.0f}, {12.5f, 1.5f}};
    for (auto const &p : points) {
        float height = 0.0f;
        Vector3 normal;
        ASSERT_TRUE(terrain.GetHeightAndNormal(p[0], p[1], height, normal));
        EXPECT_NEAR(height, 0.5f * p[0] - 0.25f * p[1], 1e-4f);
        // The tolerance is much wider than the one for the height; the normal only has to match to
        // within 0.02.
        EXPECT_TRUE(normal.IsEqualTo(expected, 0.02f)) << p[0] << ", " << p[1];
    }
}

TEST(Terrain, UnifiedBordersAgreeInHeightAndNormal)
{
    // Two chunks side by side along X with different border heights and
    // normals: the shared column ends halfway, with the normalised sum.
    Terrain terrain;
    // The border at x 8 is not below 8, so both chunks start there with height 4. The loop below
    // puts the south side back to 2 to make the two sides differ.
    BuildGrid(terrain, 2, 1, 8.0f, 3, [](float x, float) { return x < 8.0f ? 2.0f : 4.0f; });
    TerrainGeometryMap &south = *terrain.GetChunkGeometryMapAt(0);
    TerrainGeometryMap &north = *terrain.GetChunkGeometryMapAt(1);
    // South's last column (second coordinate 2) and north's first (0) are the same line in the
    // world, at x 8.
    for (uint8_t a = 0; a < 3; ++a) {
        south.SetHeight(a, 2, 2.0f);
        south.SetNormal(a, 2, Vector3(1.0f, 0.0f, 0.0f));
        north.SetNormal(a, 0, Vector3(0.0f, 1.0f, 0.0f));
    }
    // One vertex differs from its neighbours, so a mix-up of rows would show: (6 + 4) / 2 = 5 in
    // the middle, against (2 + 4) / 2 = 3 at both ends.
    south.SetHeight(1, 2, 6.0f);
    terrain.UnifyChunksBorders();
    Vector3 const blended = Vector3(1.0f, 1.0f, 0.0f).Normalize();
    float const expected[3] = {3.0f, 5.0f, 3.0f};
    for (uint8_t a = 0; a < 3; ++a) {
        EXPECT_EQ(south.GetHeight(a, 2), expected[a]);
        EXPECT_EQ(north.GetHeight(a, 0), expected[a]);
        // The two sides must hold exactly the same normal, while the blended direction itself is
        // compared with a small tolerance.
        EXPECT_EQ(south.GetNormal(a, 2), north.GetNormal(a, 0));
        EXPECT_TRUE(north.GetNormal(a, 0).IsEqualTo(blended, 1.0f / 127.0f));
        // The far borders have no neighbour and stay.
        EXPECT_EQ(south.GetHeight(a, 0), 2.0f);
        EXPECT_EQ(north.GetHeight(a, 2), 4.0f);
    }
    // The query at the border reads the unified heights from either side.
    float height = 0.0f;
    // z 4 is the middle vertex of the border, which was unified to 5.
    ASSERT_TRUE(terrain.GetHeight(8.0f, 4.0f, height));
    EXPECT_EQ(height, 5.0f);
}

// Covers borders in both directions on a grid of three by two chunks, where the smaller test above
// has a single shared column.
TEST(Terrain, UnifyingAGridMakesEverySharedEdgeVertexAgree)
{
    Terrain terrain;
    BuildGrid(terrain, 3, 2, 8.0f, 4, [](float, float) { return 0.0f; });
    for (uint32_t c = 0; c < terrain.GetChunkCount(); ++c) {
        TerrainGeometryMap &map = *terrain.GetChunkGeometryMapAt(c);
        for (uint8_t b = 0; b < 4; ++b)
            for (uint8_t a = 0; a < 4; ++a)
                map.SetHeight(a, b, float(c * 16 + a * 4 + b));
    }
    terrain.UnifyChunksBorders();
    for (uint32_t c = 0; c < terrain.GetChunkCount(); ++c) {
        uint32_t n = 0;
        TerrainGeometryMap const &own = *terrain.GetChunkGeometryMapAt(c);
        // Corners are averaged again by later chunks; the inner edge
        // vertices of each shared edge must agree.
        if (terrain.GetChunkNAdjacentChunk(c, n)) {
            // A northern border joins this chunk's last column to the neighbour's first; the
            // eastern one below does the same with rows.
            for (uint8_t a = 1; a < 3; ++a)
                EXPECT_EQ(own.GetHeight(a, 3), terrain.GetChunkGeometryMapAt(n)->GetHeight(a, 0));
        }
        if (terrain.GetChunkEAdjacentChunk(c, n)) {
            // The ends 0 and 3 are left out here too, since those corners can be shared by more
            // than two chunks.
            for (uint8_t b = 1; b < 3; ++b)
                EXPECT_EQ(own.GetHeight(3, b), terrain.GetChunkGeometryMapAt(n)->GetHeight(0, b));
        }
    }
}

// Every vertex meets its pairs north, south, east, then west: a corner
// shared with a south and an east neighbour is averaged with the south one
// first. The values follow that order by hand on a 2 x 2 grid of 2 x 2
// maps, chunk c's vertex i starting at 4c + i / 2.
TEST(Terrain, CornersAreUnifiedNorthSouthEastThenWest)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 2, [](float, float) { return 0.0f; });
    // The expected table has four rows, one per chunk, so the grid must have exactly that many.
    ASSERT_EQ(terrain.GetChunkCount(), 4u);
    for (uint32_t c = 0; c < 4; ++c)
        for (uint8_t b = 0; b < 2; ++b)
            for (uint8_t a = 0; a < 2; ++a)
                terrain.GetChunkGeometryMapAt(c)->SetHeight(a, b, 4.0f * float(c) + 0.5f * float(a + 2 * b));
    terrain.UnifyChunksBorders();
    // Take the centre corner of chunk 0. It starts at 1.5, meets chunk 1's 4.5 to give 3, then
    // chunk 2's 9 to give 6. Chunk 1 later averages it with its own 3, giving 4.5, and chunk 2
    // averages it with 7.125, giving 5.8125. Each pass uses values already changed, so a different
    // order gives other numbers.
    float const expected[4][4] = {{0.0f, 4.25f, 2.5f, 5.8125f},
                                  {2.5f, 7.359375f, 5.0f, 9.25f},
                                  {4.25f, 8.5f, 6.46875f, 11.0f},
                                  {7.359375f, 11.0f, 9.25f, 13.5f}};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint8_t i = 0; i < 4; ++i)
            EXPECT_EQ(terrain.GetChunkGeometryMapAt(c)->GetHeight(i % 2, i / 2), expected[c][i])
                << "chunk " << c << ", vertex " << int(i);
}

// The cases run in sequence on one terrain, each starting from the boxes the previous one left.
// They cover the terrain's height range growing and shrinking at both ends.
TEST(Terrain, ChunkBoxesFollowTheirHeightFields)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 1, 8.0f, 3, [](float x, float) { return x < 8.0f ? 1.0f : 2.0f; });
    EXPECT_EQ(terrain.GetBoundingBox().GetMin().y, 1.0f);
    EXPECT_EQ(terrain.GetBoundingBox().GetMax().y, 2.0f);
    struct Case
    {
        uint32_t chunk;
        float height;
        // Chunk 1 keeps height 2 through the first two cases, so the top stays 2. Chunk 0 stays at
        // 1.5 afterwards, so the bottom stays 1.5.
        float terrainMin, terrainMax;
    } const cases[] = {
        {0, -5.0f, -5.0f, 2.0f}, {0, 1.5f, 1.5f, 2.0f}, {1, 9.0f, 1.5f, 9.0f}, {1, 1.75f, 1.5f, 1.75f}};
    for (Case const &c : cases) {
        TerrainGeometryMap &map = *terrain.GetChunkGeometryMapAt(c.chunk);
        map.Clear(c.height, Vector3(0.0f, 1.0f, 0.0f));
        // Changing the map does not stand alone: this call brings the chunk's box, the terrain's
        // box and the tree's box in line with the new heights.
        terrain.UpdateChunkBoundingBoxAt(c.chunk);
        EXPECT_EQ(terrain.GetChunkBoundingBoxAt(c.chunk).GetMin().y, c.height);
        // Going from -5 to 1.5 must raise the minimum again, so the terrain's box has to be worked
        // out anew from its chunks instead of only being widened.
        EXPECT_EQ(terrain.GetBoundingBox().GetMin().y, c.terrainMin);
        EXPECT_EQ(terrain.GetBoundingBox().GetMax().y, c.terrainMax);
        EXPECT_EQ(terrain.GetChunkTree().GetBoundingBox().GetMax().y, c.terrainMax);
    }
}

// A single chunk exists, so index 5 is out of range; setters and removal must do nothing with it,
// and the chunk count stays 1.
TEST(Terrain, ChunkSettersIgnoreIndicesOutOfRange)
{
    Terrain terrain;
    uint32_t index = 0;
    ASSERT_TRUE(terrain.AddChunk(index));
    // A new chunk's box is centred on the origin and half the default chunk size of 32 wide to
    // each side.
    EXPECT_EQ(terrain.GetChunkBoundingBoxAt(0).GetMin(), Vector3(-16.0f, -16.0f, -16.0f));
    EXPECT_EQ(terrain.GetChunkObjectAt(0)->GetType(), uint32_t(Object::kTypeShape | Object::kTypeCollider));
    terrain.SetChunkPositionAt(5, Vector3(1.0f, 2.0f, 3.0f));
    terrain.SetChunkBoundingBoxAt(5, Box());
    terrain.SetChunkAlbedoMapNameAt(5, String("x"));
    terrain.SetChunkGeometryModifiedFlagAt(5, true);
    terrain.RemoveChunkAt(5);
    EXPECT_EQ(terrain.GetChunkCount(), 1u);
    // The same setters must still work on the valid index 0, otherwise ignoring every call would
    // pass the checks above.
    terrain.SetChunkPositionAt(0, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(terrain.GetChunkPositionAt(0), Vector3(1.0f, 2.0f, 3.0f));
    terrain.SetChunkNormalMapNameAt(0, String("Normal0"));
    EXPECT_EQ(terrain.GetChunkNormalMapNameAt(0), String("Normal0"));
    terrain.SetChunkLightMapModifiedFlagAt(0, true);
    EXPECT_TRUE(terrain.GetChunkLightMapModifiedFlagAt(0));
    terrain.SetChunkLightMapModifiedFlagAt(0, false);
    EXPECT_FALSE(terrain.GetChunkLightMapModifiedFlagAt(0));
    // No mesh was set on this chunk, so the getter gives null.
    EXPECT_EQ(terrain.GetChunkMeshAt(0), nullptr);
}

// The first component of each argument goes to Z and the second to X. With centre (10, 2) and size
// (4, 6), X runs from 2 - 3 = -1 to 5 and Z from 10 - 2 = 8 to 12.
TEST(Terrain, SplatVerticesSwapTheAxesOfTheirArguments)
{
    Terrain terrain;
    Array<GFXVertexV1N1T2> vertices;
    ASSERT_TRUE(terrain.ComputeSplatVertices(Vector2(10.0f, 2.0f), Vector2(4.0f, 6.0f), 0.0f, vertices));
    ASSERT_EQ(vertices.GetCount(), 4u);
    // Each row holds position x, position z and the two texture coordinates. The coordinates run
    // from -1 to 1, the first along Z and the second along X.
    float const expected[4][4] = {{-1.0f, 8.0f, -1.0f, -1.0f},
                                  {5.0f, 8.0f, -1.0f, 1.0f},
                                  {5.0f, 12.0f, 1.0f, 1.0f},
                                  {-1.0f, 12.0f, 1.0f, -1.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].vPosition, Vector3(expected[i][0], 0.0f, expected[i][1]));
        EXPECT_EQ(vertices[i].aTexCoords[0].x, expected[i][2]);
        EXPECT_EQ(vertices[i].aTexCoords[0].y, expected[i][3]);
    }
}

// Copies a terrain whose settings differ from the defaults, then checks what carries over, what
// does not, and that the copy's chunks stand apart from the source's.
TEST(Terrain, CopyRebuildsChunksAndMarksThemModified)
{
    Terrain source;
    BuildGrid(source, 2, 2, 8.0f, 3, TerrainTestSurface);
    source.SetChunkAlbedoMapNameAt(3, String("Albedo3"));
    source.SetCollider(true);
    source.SetChunkSize(64);
    source.SetTextureFilteringMode(3);
    Terrain copy;
    ASSERT_TRUE(copy.Copy(&source));
    EXPECT_EQ(copy.GetChunkCount(), 4u);
    EXPECT_EQ(copy.GetChunkCountInX(), 2);
    EXPECT_TRUE(copy.IsCollider());
    EXPECT_EQ(copy.GetChunkSize(), 64);
    // The filtering mode is not carried over: the source has 3, while the copy reports the default
    // of 1.
    EXPECT_EQ(copy.GetTextureFilteringMode(), 1);
    EXPECT_EQ(copy.GetChunkAlbedoMapNameAt(3), String("Albedo3"));
    // The copy must own separate chunk objects, although their positions match the source's.
    EXPECT_NE(copy.GetChunkObjectAt(3), source.GetChunkObjectAt(3));
    EXPECT_EQ(copy.GetChunkPositionAt(3), source.GetChunkPositionAt(3));
    // Every chunk is marked modified, which the copied tree takes in: the
    // chunks' bits are cleared again and every node mesh is out of date.
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_FALSE(copy.GetChunkGeometryModifiedFlagAt(c));
        EXPECT_FALSE(copy.GetChunkAlbedoMapModifiedFlagAt(c));
        EXPECT_FALSE(copy.GetChunkNormalMapModifiedFlagAt(c));
        EXPECT_FALSE(copy.GetChunkLightMapModifiedFlagAt(c));
    }
    TerrainChunkTree const &tree = copy.GetChunkTree();
    // The loop below walks the copy's nodes, so it needs a tree of the same size as the source's
    // to be a meaningful check.
    ASSERT_EQ(tree.GetNodeCount(), source.GetChunkTree().GetNodeCount());
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n)
        EXPECT_NE(tree.GetNodeFlagsAt(n) & TerrainChunkTree::kFlagMeshOutOfDate, 0u);
    float height = 0.0f;
    // The point lies in chunk 3, between vertices, so a correct result needs that chunk's heights
    // and the rebuilt grid: 5.5 + 3.25 + 143 / 16 + 1 = 18.6875.
    ASSERT_TRUE(copy.GetHeight(11.0f, 13.0f, height));
    EXPECT_NEAR(height, TerrainTestSurface(11.0f, 13.0f), 1e-3f);
}

} // namespace

} // namespace Tovarin::EngineCore
