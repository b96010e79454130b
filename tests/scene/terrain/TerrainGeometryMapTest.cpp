/*
 * Checks the terrain's height grid on small maps: interpolated heights, normals, extremes, relaxed
 * UVs and the binary record. Many tests build a map from a height function, run an operation and
 * compare the result with values worked out by hand. The record tests go through files, loading
 * either bytes that a map saved or bytes put together field by field. Saving changes the map it
 * writes, so some tests look at the source map again afterwards.
 */
#include "scene/terrain/TerrainGeometryMap.h"
#include "LogLineRecorder.h"
#include "TempFolder.h"
#include "files/File.h"
#include "object/ObjectRecordBytes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace Tovarin::EngineCore {

namespace {

using TestSupport::RecordBytes;
using Map = TerrainGeometryMap;

class TerrainGeometryMapTest : public ::testing::Test
{
protected:
    // The map is taken by non-const reference because Save rounds its heights in place and sets
    // the flag for the height form it picked.
    std::string Saved(Map &map)
    {
        std::string const path = oFolder / "saved.bin";
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(map.Save(file));
        EXPECT_TRUE(file.Close());
        return TestSupport::ReadWholeFile(path);
    }
    // Returns the result of the load instead of expecting success, since the test of damaged
    // records needs the failure. That test also looks for the name map.bin in the warnings.
    bool Load(Map &map, std::string const &bytes)
    {
        std::string const path = oFolder.Put("map.bin", bytes);
        File file;
        EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
        return map.Load(file);
    }
    // A map of side n whose heights come from f(a, b), with normals tilted
    // by (a, b) so that each element's bytes differ.
    static Map Make(uint8_t n, std::function<float(int, int)> const &f)
    {
        Map map;
        EXPECT_TRUE(map.SetSize(n));
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) {
                map.SetHeight(uint8_t(a), uint8_t(b), f(a, b));
                map.SetNormal(uint8_t(a), uint8_t(b), Vector3(0.1f * a, 0.8f, -0.05f * b).Normalize());
            }
        return map;
    }

    TestSupport::TempFolder oFolder;
};

TEST_F(TerrainGeometryMapTest, EmptyMapReadsAsFlatGroundWithoutNormals)
{
    Map map;
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetUnitSize(), 1);
    EXPECT_EQ(map.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(map.GetInterpolatedNormal(0.5f, 0.5f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(map.GetNormal(0, 0), Vector3(0.0f, 0.0f, 0.0f));
    Vector2 const uv = map.GetInterpolatedRelaxedUV(0.5f, 0.5f);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(uv.y, 0.0f);
    // These are the usual starting values of a running minimum and maximum, so merging an empty
    // map's result with another map's changes nothing.
    EXPECT_EQ(map.ComputeMinHeight(), FLT_MAX);
    EXPECT_EQ(map.ComputeMaxHeight(), -FLT_MAX);
}

TEST_F(TerrainGeometryMapTest, BilinearHeightsMatchHandComputedValues)
{
    // 3 x 3: H(a, b) = a + 10 b, so the read is 2u + 20v, exact at the
    // corners and on the last row and column (fa = fb = 1 there).
    Map map = Make(3, [](int a, int b) { return float(a + 10 * b); });
    // The last two rows lie outside 0 to 1 and are clamped: u = 2 reads as 1, giving 2 + 10 = 12.
    struct Case
    {
        float u, v, expected;
    } const cases[] = {
        {0.0f, 0.0f, 0.0f},   {1.0f, 1.0f, 22.0f},  {0.25f, 0.0f, 0.5f}, {0.0f, 0.75f, 15.0f},
        {0.5f, 0.5f, 11.0f},  {0.75f, 0.25f, 6.5f}, {1.0f, 0.25f, 7.0f}, {0.25f, 1.0f, 20.5f},
        {-0.5f, -3.0f, 0.0f}, {2.0f, 0.5f, 12.0f},
    };
    for (Case const &c : cases)
        EXPECT_NEAR(map.GetInterpolatedHeight(c.u, c.v), c.expected, 1e-5f) << c.u << ", " << c.v;
}

TEST_F(TerrainGeometryMapTest, ComputedNormalsFollowTheSlopeInWorldAxes)
{
    // Heights rise by s per unit along the second index, that is along
    // world X: every normal, corners and edges included, is (-s, 1, 0)
    // normalised. Along the first index (world Z) it is (0, 1, -s).
    struct Case
    {
        bool alongX;
        float slope;
        uint8_t unit;
    } const cases[] = {
        {true, 0.0f, 1}, {true, 1.0f, 1}, {false, 1.0f, 1}, {true, -0.5f, 2}, {false, 2.0f, 4}};
    for (Case const &c : cases) {
        // Neighbours are one unit size apart, so heights grow by slope * unit per index. With
        // slope 2 and unit 4 that is 8 per step, and the normal is (0, 1, -2) normalised. The unit
        // size must be set before the normals are computed, as it is the distance behind each
        // height difference.
        Map map = Make(4, [&](int a, int b) { return c.slope * c.unit * float(c.alongX ? b : a); });
        map.SetUnitSize(c.unit);
        map.ComputeNormals(false);
        Vector3 const expected =
            (c.alongX ? Vector3(-c.slope, 1.0f, 0.0f) : Vector3(0.0f, 1.0f, -c.slope)).Normalize();
        for (uint8_t b = 0; b < 4; ++b)
            for (uint8_t a = 0; a < 4; ++a)
                EXPECT_TRUE(map.GetNormal(a, b).IsEqualTo(expected, 1.0f / 127.0f + 1e-4f))
                    << "slope " << c.slope << " at " << int(a) << ", " << int(b);
    }
}

TEST_F(TerrainGeometryMapTest, InnerOnlyNormalsLeaveTheBorder)
{
    Map map = Make(4, [](int a, int) { return float(a); });
    // The tilted normal from Make differs from the one the slope would give, so an overwritten
    // border would show.
    Vector3 const border = map.GetNormal(0, 2);
    map.ComputeNormals(true);
    EXPECT_EQ(map.GetNormal(0, 2), border);
    EXPECT_TRUE(map.GetNormal(1, 1).IsEqualTo(Vector3(0.0f, 1.0f, -1.0f).Normalize(), 0.01f));
}

TEST_F(TerrainGeometryMapTest, MinAndMaxOfNegativeHeights)
{
    // The heights run from -1 at (0, 0) to -4 at (1, 1), so a maximum that started from 0 would be
    // wrong.
    Map map = Make(2, [](int a, int b) { return -1.0f - float(a) - 2.0f * float(b); });
    EXPECT_EQ(map.ComputeMaxHeight(), -1.0f);
    EXPECT_EQ(map.ComputeMinHeight(), -4.0f);
}

TEST_F(TerrainGeometryMapTest, SaveRoundsHeightsToHundredthsWithHalvesDown)
{
    struct Case
    {
        float height, expected;
    } const cases[] = {
        {1.005f, 1.00f}, {1.0051f, 1.01f}, {-0.337f, -0.34f}, {2.0f, 2.0f}, {12.345678f, 12.35f}};
    for (Case const &c : cases) {
        Map map = Make(2, [&](int, int) { return c.height; });
        // This save alone must round the heights in memory. The second one below starts from
        // rounded heights and must leave them as they are.
        Saved(map);
        EXPECT_NEAR(map.GetHeight(1, 1), c.expected, 1e-6f) << c.height;
        Map loaded;
        ASSERT_TRUE(Load(loaded, Saved(map)));
        EXPECT_NEAR(loaded.GetHeight(1, 1), c.expected, 1e-5f) << c.height;
    }
}

// Loading an empty map's record over a map that held heights leaves it
// empty: nothing of the old heights is kept or written again.
TEST_F(TerrainGeometryMapTest, AnEmptyRecordEmptiesTheMap)
{
    Map empty;
    std::string const emptyRecord = Saved(empty);
    Map map = Make(3, [](int a, int b) { return float(a + b); });
    ASSERT_TRUE(Load(map, emptyRecord));
    EXPECT_EQ(map.GetSize(), 0);
    EXPECT_EQ(map.ComputeMaxHeight(), empty.ComputeMaxHeight());
    EXPECT_EQ(Saved(map), emptyRecord);
}

TEST_F(TerrainGeometryMapTest, RecordsRoundTripInEveryHeightForm)
{
    // The span from lowest to highest height picks the form. In hundredths, 2.53 is 253 steps and
    // fits one byte, 2.56 is 256 and needs two, 655.33 is 65533 and still fits two, and 655.37 is
    // 65537, so floats are stored and neither flag is set.
    struct Case
    {
        float span;
        uint8_t stepFlag;
        bool bordersOnly;
    } const cases[] = {
        {0.0f, Map::kFlag8BitHeights, false},
        {2.53f, Map::kFlag8BitHeights, false},
        {2.56f, Map::kFlag16BitHeights, false},
        {655.33f, Map::kFlag16BitHeights, true},
        {655.37f, 0, false},
        {2000.0f, 0, true},
        {1.0f, Map::kFlag8BitHeights, true},
    };
    for (Case const &c : cases) {
        // Heights step by hundredths from -3 up to -3 + span, so each one
        // survives the rounding of a save exactly.
        Map map = Make(5, [&](int a, int b) {
            // With a span of 2.56, i = 12 gives floor(128) / 100 = 1.28, a height of -1.72. The
            // last element, i = 24, takes the span itself, so that floor cannot make the range one
            // step short.
            int const i = a + 5 * b;
            return -3.0f + (i == 24 ? c.span : std::floor(c.span * 100.0f * float(i) / 24.0f) / 100.0f);
        });
        map.SetComputeNormalsAtLoadingTime(c.bordersOnly);
        map.SetSpareByte(0x5A);
        map.SetUnitSize(3);
        Map loaded;
        ASSERT_TRUE(Load(loaded, Saved(map))) << c.span;
        EXPECT_EQ(map.GetFlags() & (Map::kFlag8BitHeights | Map::kFlag16BitHeights), c.stepFlag) << c.span;
        EXPECT_EQ(loaded.GetFlags(), map.GetFlags());
        EXPECT_EQ(loaded.GetSize(), 5);
        EXPECT_EQ(loaded.GetUnitSize(), 3);
        EXPECT_EQ(loaded.GetSpareByte(), 0x5A);
        // With bordersOnly the file holds normals for the border alone and the loader computes the
        // rest. The same is done here on a copy, taken after the save so that it starts from the
        // rounded heights.
        Map inner = map;
        inner.ComputeNormals(true);
        for (uint8_t b = 0; b < 5; ++b) {
            for (uint8_t a = 0; a < 5; ++a) {
                EXPECT_NEAR(loaded.GetHeight(a, b), map.GetHeight(a, b), 1e-4f) << c.span;
                bool const border = a == 0 || b == 0 || a == 4 || b == 4;
                Vector3 const want = c.bordersOnly && !border ? inner.GetNormal(a, b) : map.GetNormal(a, b);
                Vector3 const got = loaded.GetNormal(a, b);
                EXPECT_EQ(got.x, want.x);
                EXPECT_EQ(got.z, want.z);
                // y comes back from x and z as the whole part of the rest
                // of the unit length.
                EXPECT_NEAR(got.y, want.y, 1.5f / 127.0f);
            }
        }
    }
}

TEST_F(TerrainGeometryMapTest, FlatMapSavesZeroStepsAboveItsHeight)
{
    Map map = Make(2, [](int, int) { return 7.25f; });
    map.SetNormal(0, 0, Vector3(0.0f, 1.0f, 0.0f));
    RecordBytes expected;
    // Version, size, unit size, flags, spare byte, lowest height and element count. The lowest
    // height is there because a step flag is set; with float heights the count follows the spare
    // byte directly.
    expected.U8(1).U8(2).U8(1).U8(Map::kFlag8BitHeights).U8(0).F32(7.25f).U16(4);
    int8_t const x0 = 0, z0 = 0;
    expected.U8(0).U8(uint8_t(x0)).U8(uint8_t(z0));
    std::string const bytes = Saved(map);
    EXPECT_EQ(bytes.substr(0, expected.Size()), expected.String());
    // The other three elements take three bytes each: one for the step and two for the normal's x
    // and z.
    EXPECT_EQ(bytes.size(), expected.Size() + 3 * 3);
}

TEST_F(TerrainGeometryMapTest, ReadsHandWrittenRecordsOfBothVersions)
{
    // Version 0: float heights, three normal bytes each.
    RecordBytes v0;
    v0.U8(0).U8(2).U8(2).U8(0).U8(9).U16(4);
    // The first index runs fastest, so heights[1] belongs to (1, 0) and heights[2] to (0, 1).
    float const heights[4] = {1.5f, -2.0f, 3.25f, 0.0f};
    for (float h : heights)
        v0.F32(h).U8(10).U8(uint8_t(int8_t(-100))).U8(20);
    Map map;
    ASSERT_TRUE(Load(map, v0.String()));
    EXPECT_EQ(map.GetUnitSize(), 2);
    EXPECT_EQ(map.GetSpareByte(), 9);
    EXPECT_EQ(map.GetHeight(1, 0), -2.0f);
    EXPECT_EQ(map.GetHeight(0, 1), 3.25f);
    EXPECT_EQ(map.GetNormal(1, 1), Vector3(10.0f / 127.0f, -100.0f / 127.0f, 20.0f / 127.0f));

    // Version 1 with 16-bit steps over a minimum; y rebuilt from x and z,
    // and x, z bytes that give no real y read as y = 0.
    RecordBytes v1;
    // Steps are hundredths above -5: 300 gives -5 + 3 = -2, and 65534 gives -5 + 655.34 = 650.34.
    v1.U8(1).U8(2).U8(1).U8(Map::kFlag16BitHeights).U8(0).F32(-5.0f).U16(4);
    v1.U16(0).U8(0).U8(0);
    v1.U16(300).U8(60).U8(uint8_t(int8_t(-60)));
    v1.U16(65534).U8(127).U8(127);
    v1.U16(1).U8(127).U8(0);
    ASSERT_TRUE(Load(map, v1.String()));
    EXPECT_NEAR(map.GetHeight(0, 0), -5.0f, 1e-5f);
    EXPECT_NEAR(map.GetHeight(1, 0), -2.0f, 1e-4f);
    EXPECT_NEAR(map.GetHeight(0, 1), 650.34f, 1e-2f);
    EXPECT_EQ(map.GetNormal(0, 0).y, 1.0f);
    // 16129 is 127 squared. Taking 3600 off twice leaves 8929, whose root is 94.49, cut to 94.
    EXPECT_EQ(map.GetNormal(1, 0).y * 127.0f, float(int(std::sqrt(16129.0f - 3600.0f - 3600.0f))));
    EXPECT_EQ(map.GetNormal(0, 1).y, 0.0f);
    EXPECT_EQ(map.GetNormal(1, 1).y, 0.0f);
}

TEST_F(TerrainGeometryMapTest, DamagedRecordsAreRefusedWithAWarning)
{
    struct Case
    {
        char const *name;
        RecordBytes bytes;
        char const *warning;
    };
    // The first two fail on the count: 3 x 3 needs 9 and has 4, 255 x 255 needs 65025 and has 1.
    // The third holds one element of four. In the border case nine bytes follow the count, one
    // step per element, which leaves none for the eight border normals. The version 2 record is
    // otherwise complete, so only its version number can get it refused.
    Case cases[] = {
        {"count not size squared", RecordBytes().U8(1).U8(3).U8(1).U8(0).U8(0).U16(4), "element count"},
        {"huge size, small count", RecordBytes().U8(1).U8(255).U8(1).U8(0).U8(0).U16(1), "element count"},
        {"cut heights", RecordBytes().U8(1).U8(2).U8(1).U8(0).U8(0).U16(4).F32(1.0f).U8(0).U8(0),
         "cut short"},
        {"cut border normals",
         RecordBytes()
             .U8(1)
             .U8(3)
             .U8(1)
             .U8(Map::kFlag8BitHeights | Map::kFlagComputeNormalsAtLoadingTime)
             .U8(0)
             .F32(0.0f)
             .U16(9)
             .U32(0)
             .U32(0)
             .U8(0),
         "cut short"},
        {"newer version", RecordBytes().U8(2).U8(1).U8(1).U8(0).U8(0).U16(1).F32(1.0f).U8(0).U8(0),
         "newer version"},
        {"cut header", RecordBytes().U8(1).U8(2), "read past the end"},
    };
    for (Case &c : cases) {
        Map map = Make(2, [](int, int) { return 4.0f; });
        // Only the load is recorded, so that setting up the map and its file adds no lines.
        TestSupport::LogLineRecorder::Start();
        bool const loaded = Load(map, c.bytes.String());
        TestSupport::LogLineRecorder::Stop();
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_TRUE(TestSupport::HasWarningContaining(TestSupport::LogLineRecorder::Lines(), c.warning))
            << c.name;
        EXPECT_TRUE(TestSupport::HasWarningContaining(TestSupport::LogLineRecorder::Lines(), "map.bin"))
            << c.name;
    }
}

TEST_F(TerrainGeometryMapTest, CopyKeepsRelaxedCoordinatesAndAssignmentTakesThem)
{
    Map source = Make(3, [](int a, int b) { return float(a * b); });
    source.SetFlags(0x40);
    source.ComputeRelaxedUVs(0);
    Map copy;
    // Copy takes the heights and flags but not the relaxed UVs, so the target still has none;
    // assignment takes them along.
    copy.Copy(source);
    EXPECT_EQ(copy.GetFlags(), 0x40);
    EXPECT_EQ(copy.GetHeight(2, 2), 4.0f);
    EXPECT_FALSE(copy.HasRelaxedUVs());
    Map assigned;
    assigned = source;
    EXPECT_TRUE(assigned.HasRelaxedUVs());
    EXPECT_EQ(assigned.GetRelaxedUV(2, 1).x, source.GetRelaxedUV(2, 1).x);
}

TEST_F(TerrainGeometryMapTest, RelaxedCoordinatesFollowTheSurfaceLength)
{
    // Along the first index the heights are 0, 0, 3, 3: the middle step is
    // sqrt(10) long against 1 for the others.
    Map ramp = Make(4, [](int a, int) { return a < 2 ? 0.0f : 3.0f; });
    ramp.ComputeRelaxedUVs(0);
    // The total is about 5.162, so the four points fall at 0, 0.194, 0.806 and 1: the steep step
    // gets the largest share.
    float const total = 2.0f + std::sqrt(10.0f);
    float const expectedU[4] = {0.0f, 1.0f / total, (1.0f + std::sqrt(10.0f)) / total, 1.0f};
    for (uint8_t a = 0; a < 4; ++a) {
        EXPECT_NEAR(ramp.GetRelaxedUV(a, 2).x, expectedU[a], 1e-5f) << int(a);
        // Heights do not change along the second index, so its three steps are equal and index 2
        // lies at 2 / 3.
        EXPECT_NEAR(ramp.GetRelaxedUV(a, 2).y, 2.0f / 3.0f, 1e-5f) << int(a);
    }
    // Flat ground stays a regular grid through any number of rounds.
    Map flat = Make(5, [](int, int) { return 1.0f; });
    flat.Clear(1.0f, Vector3(0.0f, 1.0f, 0.0f));
    flat.ComputeRelaxedUVs(6);
    for (uint8_t b = 0; b < 5; ++b)
        for (uint8_t a = 0; a < 5; ++a) {
            EXPECT_NEAR(flat.GetRelaxedUV(a, b).x, a / 4.0f, 1e-5f);
            EXPECT_NEAR(flat.GetRelaxedUV(a, b).y, b / 4.0f, 1e-5f);
        }
    // On a side of five, 0.375 is 0.375 * 4 = 1.5 steps, halfway between the points at 0.25 and
    // 0.5.
    Vector2 const mid = flat.GetInterpolatedRelaxedUV(0.375f, 0.5f);
    EXPECT_NEAR(mid.x, 0.375f, 1e-5f);
    EXPECT_NEAR(mid.y, 0.5f, 1e-5f);
}

} // namespace

} // namespace Tovarin::EngineCore
