/*
 * Checks one-, two- and three-dimensional noise and the turbulence sum built on it. Perlin keeps
 * its state in static members, so the fixture calls Init once and the tests then read that shared
 * state; one test calls Init again and expects identical values. Comparisons are exact where both
 * sides must reach the same lattice cell and offset, and use a tolerance where an expected sum is
 * rounded differently. The tests move from the permutation table to single noise values, then to
 * periodicity, huge inputs, statistics and octaves.
 */
#include "foundation/Perlin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

class PerlinTest : public ::testing::Test
{
protected:
    // GoogleTest runs this once, before the first test of the suite, so a test can sample noise
    // without calling Init itself.
    static void SetUpTestSuite() { Perlin::Init(); }
};

TEST_F(PerlinTest, InitIsRepeatableAndLeavesTheLibraryGeneratorAlone)
{
    std::vector<float> before;
    for (int i = 0; i < 50; ++i) {
        float v = 0.37f * static_cast<float>(i) - 7.0f;
        before.push_back(Perlin::Noise(v) + Perlin::Noise(v, 2.0f * v) + Perlin::Noise(v, 0.5f, -v));
    }
    std::srand(12345);
    int expected = std::rand();
    // Seeding again with the same value makes the next rand() return the first draw again. It
    // equals expected only if Init neither draws from the library generator nor reseeds it.
    std::srand(12345);
    EXPECT_TRUE(Perlin::Init());
    EXPECT_EQ(std::rand(), expected);
    for (int i = 0; i < 50; ++i) {
        float v = 0.37f * static_cast<float>(i) - 7.0f;
        EXPECT_EQ(Perlin::Noise(v) + Perlin::Noise(v, 2.0f * v) + Perlin::Noise(v, 0.5f, -v), before[i]);
    }
}

TEST_F(PerlinTest, PermutationHoldsEveryIndexOnceAndRepeats)
{
    std::vector<int> seen(Perlin::kTableSize, 0);
    for (int i = 0; i < Perlin::kTableSize; ++i) {
        int v = Perlin::GetPermutationAt(i);
        // The range is asserted before v is used as an index; an ASSERT leaves the test, so a bad
        // entry never writes outside seen.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, Perlin::kTableSize);
        ++seen[v];
    }
    for (int count : seen) {
        ASSERT_EQ(count, 1);
    }
    // Reads up to index 2 * kTableSize + 1, two entries past a full second copy, and expects the
    // sequence to wrap there as well.
    for (int i = 0; i < Perlin::kTableSize + 2; ++i) {
        ASSERT_EQ(Perlin::GetPermutationAt(Perlin::kTableSize + i), Perlin::GetPermutationAt(i));
    }
    // The shuffle moved things.
    int fixed = 0;
    for (int i = 0; i < Perlin::kTableSize; ++i) {
        fixed += Perlin::GetPermutationAt(i) == i ? 1 : 0;
    }
    EXPECT_LT(fixed, 20);
}

TEST_F(PerlinTest, NoiseIsZeroAtLatticePoints)
{
    // At whole-number coordinates the offset inside the cell is zero, so each result must be
    // exactly 0, for negative and large values too.
    for (float a : {-4096.0f, -17.0f, 0.0f, 3.0f, 255.0f, 1000.0f}) {
        EXPECT_EQ(Perlin::Noise(a), 0.0f) << a;
        EXPECT_EQ(Perlin::Noise(a, 5.0f), 0.0f) << a;
        EXPECT_EQ(Perlin::Noise(-2.0f, a, 9.0f), 0.0f) << a;
    }
}

// Coordinates on a 1/64 grid keep v + 4096 exact, so the period shows
// without rounding.
TEST_F(PerlinTest, NoiseRepeatsEvery256UnitsOnEachAxis)
{
    std::mt19937 engine(256);
    // The integers run from -19200 to 19200; divided by 64 they give -300 to 300, so samples fall
    // on both sides of a period boundary.
    std::uniform_int_distribution<int> grid(-64 * 300, 64 * 300);
    auto sample = [&]() { return static_cast<float>(grid(engine)) / 64.0f; };
    for (int n = 0; n < 300; ++n) {
        float x = sample(), y = sample(), z = sample();
        EXPECT_EQ(Perlin::Noise(x + 256.0f), Perlin::Noise(x));
        EXPECT_EQ(Perlin::Noise(x + 256.0f, y), Perlin::Noise(x, y));
        EXPECT_EQ(Perlin::Noise(x, y + 256.0f), Perlin::Noise(x, y));
        EXPECT_EQ(Perlin::Noise(x + 256.0f, y, z), Perlin::Noise(x, y, z));
        EXPECT_EQ(Perlin::Noise(x, y + 256.0f, z), Perlin::Noise(x, y, z));
        EXPECT_EQ(Perlin::Noise(x, y, z + 256.0f), Perlin::Noise(x, y, z));
    }
}

// Far coordinates are whole numbers that are multiples of 256 (or lie on
// a cell corner): the noise there is the noise at 0 on that axis.
TEST_F(PerlinTest, CoordinatesPast2To31LieOnTheLattice)
{
    // From 2^31 on, neighbouring floats are at least 256 apart, and converting such a value to a
    // 32-bit int is undefined. Infinity has no cell of its own and must also act like 0.
    float const far[] = {2147483648.0f, 3.0e9f, -3.0e9f, 4294967296.0f, 1.0e20f, -1.0e20f, INFINITY};
    float const y = 0.3f, z = -1.7f;
    for (float x : far) {
        EXPECT_EQ(Perlin::Noise(x), 0.0f) << x;
        EXPECT_EQ(Perlin::Noise(x, y), Perlin::Noise(0.0f, y)) << x;
        EXPECT_EQ(Perlin::Noise(y, x), Perlin::Noise(y, 0.0f)) << x;
        EXPECT_EQ(Perlin::Noise(x, y, z), Perlin::Noise(0.0f, y, z)) << x;
        EXPECT_EQ(Perlin::Noise(y, z, x), Perlin::Noise(y, z, 0.0f)) << x;
        EXPECT_TRUE(std::isfinite(Perlin::Turbulence(x, y, z, 8.0f))) << x;
    }
}

TEST_F(PerlinTest, NoiseVariesSmoothlyWithinBounds)
{
    double sum = 0.0, sumSquares = 0.0;
    int const count = 4000;
    for (int i = 0; i < count; ++i) {
        float v = 0.173f * static_cast<float>(i);
        float values[3] = {Perlin::Noise(v), Perlin::Noise(v, 0.5f * v + 0.3f),
                           Perlin::Noise(0.7f * v, v + 0.1f, 0.3f * v + 0.2f)};
        for (float value : values) {
            // A loose limit that catches runaway values, not the exact maximum of the noise.
            ASSERT_LE(std::fabs(value), 1.5f);
            sum += value;
            sumSquares += double(value) * value;
        }
        // Continuous: a tiny step moves the value a little.
        ASSERT_NEAR(Perlin::Noise(v + 1e-3f), values[0], 0.01f);
    }
    double mean = sum / (3 * count);
    double variance = sumSquares / (3 * count) - mean * mean;
    EXPECT_LT(std::fabs(mean), 0.05);
    // A function that returned 0 everywhere would pass the bound, continuity and mean checks; the
    // minimum variance over the 12000 samples rules it out.
    EXPECT_GT(variance, 0.005);
}

TEST_F(PerlinTest, TurbulenceSumsOctavesWithTheirSigns)
{
    for (float x : {0.3f, 1.7f, -5.2f, 40.1f}) {
        float y = 0.5f * x + 1.3f, z = 2.1f - x;
        EXPECT_NEAR(Perlin::Turbulence(x, 8.0f),
                    Perlin::Noise(8 * x) / 8 + Perlin::Noise(4 * x) / 4 + Perlin::Noise(2 * x) / 2 +
                        Perlin::Noise(x),
                    1e-6f);
        // Octaves start at the given frequency and halve while it is at least 1, each divided by
        // its frequency. From 1.5 the next would be 0.75, so a single term remains, while 8 gives
        // 8, 4, 2 and 1.
        EXPECT_NEAR(Perlin::Turbulence(x, 1.5f), Perlin::Noise(1.5f * x) / 1.5f, 1e-7f);
        EXPECT_NEAR(Perlin::Turbulence(x, 1.0f), Perlin::Noise(x), 1e-7f);
        EXPECT_NEAR(Perlin::Turbulence(x, y, 2.0f), Perlin::Noise(2 * x, 2 * y) / 2 + Perlin::Noise(x, y),
                    1e-6f);
        EXPECT_NEAR(Perlin::Turbulence(x, y, z, 4.0f),
                    Perlin::Noise(4 * x, 4 * y, 4 * z) / 4 + Perlin::Noise(2 * x, 2 * y, 2 * z) / 2 +
                        Perlin::Noise(x, y, z),
                    1e-6f);
    }
}

} // namespace
