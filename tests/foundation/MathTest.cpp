/*
 * Pins down the numeric results of Math's static functions, from the two random generators through
 * rounding, powers of two and cubic curves to polygon area and box intersection. The generators
 * keep their state in static seeds that a draw moves on, so their tests share a fixture that saves
 * and restores both seeds. Such a test sets a seed, draws, and reads the seed back to see which
 * steps were taken. The other tests depend on no seed; many run a table of inputs and expected
 * values, and edge cases such as NaN, zero, ties and overflow stand beside the ordinary ones.
 */
#include "foundation/Math.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Math;

namespace {

std::vector<std::string> gLogged;
void CaptureMessageText(int, char const *text) { gLogged.push_back(text); }

// Keeps the generators' shared state from leaking between tests.
class MathRandom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reading a seed does not advance its generator, so saving here leaves the sequence where
        // it was.
        savedUniform = Math::GetRandomSeed();
        savedGaussian = Math::GetGaussianRandomSeed();
    }
    void TearDown() override
    {
        Math::SetRandomSeed(savedUniform);
        Math::SetGaussianRandomSeed(savedGaussian);
    }
    int32_t savedUniform = 1;
    int32_t savedGaussian = 1;
};

TEST_F(MathRandom, MinimalStandardSequenceFromSeedOne)
{
    Math::SetRandomSeed(1);
    // Each state is 16807 times the one before, modulo 2^31 - 1. The square of 16807 is 282475249,
    // still below the modulus; the third product is the first to wrap.
    int32_t const expected[] = {16807, 282475249, 1622650073};
    for (int32_t state : expected) {
        float value = Math::Rand();
        EXPECT_EQ(Math::GetRandomSeed(), state);
        // Dividing by a power of two is exact in double, so the only rounding is the conversion to
        // float and exact equality can be demanded.
        EXPECT_EQ(value, static_cast<float>(state / 2147483648.0));
    }
}

TEST_F(MathRandom, SeedZeroBecomesOne)
{
    // Zero would be a dead end for both generators: multiplying it by 16807, or shifting and
    // xoring it, gives zero again. A seed of 0 is therefore replaced by 1.
    Math::SetRandomSeed(0);
    EXPECT_EQ(Math::GetRandomSeed(), 1);
    EXPECT_EQ(Math::Rand(), static_cast<float>(16807.0 / 2147483648.0));
    Math::SetGaussianRandomSeed(0);
    EXPECT_EQ(Math::GetGaussianRandomSeed(), 1);
}

TEST_F(MathRandom, TenThousandthStateMatchesTheExactModularProduct)
{
    // The reference value of the minimal standard generator: state 1 after
    // 10000 steps is 1043618065.
    Math::SetRandomSeed(1);
    // Every state is computed from the one before, so a slip in one step carries into those after
    // it and a single comparison at the end covers the run.
    for (int i = 0; i < 10000; ++i) {
        Math::Rand();
    }
    EXPECT_EQ(Math::GetRandomSeed(), 1043618065);
}

TEST_F(MathRandom, StatesSetFromOutsideFollowTheSameRule)
{
    // The expected values follow from the modulus 2147483647. 127773 * 16807 is 2147480811, just
    // below it; one seed more passes it by 13971, which is 16807 - 2836. The seed 2147483646
    // counts as -1, so its successor is the modulus less 16807, or 2147466840.
    struct Case
    {
        int32_t seed;
        int32_t next;
    };
    // Large states take the subtract-and-correct branch; the modulus maps to
    // itself.
    Case const cases[] = {
        {127773, 2147480811}, {127774, 16807 - 2836}, {2147483646, 2147466840}, {2147483647, 2147483647}};
    for (Case const &c : cases) {
        Math::SetRandomSeed(c.seed);
        Math::Rand();
        EXPECT_EQ(Math::GetRandomSeed(), c.next) << c.seed;
    }
}

TEST_F(MathRandom, ModulusStateAlwaysGivesOne)
{
    Math::SetRandomSeed(2147483647);
    for (int i = 0; i < 5; ++i) {
        // 2147483647 / 2^31 is closer to 1 than a float can tell apart, so it rounds to exactly 1.
        EXPECT_EQ(Math::Rand(), 1.0f);
    }
}

TEST_F(MathRandom, RangeDrawsAndEmptyRangeDoesNotAdvance)
{
    Math::SetRandomSeed(1);
    // 5.0000005f is the next float above 5, about 4.8e-7 away. A range that narrow counts as
    // empty: the lower bound comes back and the seed stays at 1.
    EXPECT_EQ(Math::Rand(5.0f, 5.0000005f), 5.0f);
    EXPECT_EQ(Math::GetRandomSeed(), 1);

    // Since the empty range consumed nothing, this draw uses state 16807 and the next one
    // 282475249.
    float first = Math::Rand(2.0f, 4.0f);
    EXPECT_FLOAT_EQ(first, 2.0f + 2.0f * static_cast<float>(16807 / 2147483648.0));
    EXPECT_FLOAT_EQ(Math::Rand(10.0f), 10.0f * static_cast<float>(282475249 / 2147483648.0));
}

TEST_F(MathRandom, UniformValuesStayInTheHalfOpenUnitInterval)
{
    Math::SetRandomSeed(12345);
    for (int i = 0; i < 100000; ++i) {
        float v = Math::Rand();
        // The open end is at 0, because no state reached from a nonzero seed below the modulus is
        // 0. The closed end is at 1, because the largest states round up to 1.0f.
        ASSERT_GT(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST_F(MathRandom, GaussianStaysWithinSpreadOverAMillionDraws)
{
    Math::SetGaussianRandomSeed(61829450);
    float const mean = 3.0f;
    float const spread = 2.0f;
    // In float the running sum would approach three million, where neighbouring values are 0.25
    // apart, and the mean would drift.
    double sum = 0.0;
    int central = 0;
    float lowest = mean, highest = mean;
    int const draws = 1000000;
    for (int i = 0; i < draws; ++i) {
        float v = Math::GaussianRand(mean, spread);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        sum += v;
        // The band mean ± spread / 3 is a third of the full width. For a sum of three uniform
        // values about two thirds of the draws fall into it, well above the half demanded below.
        if (std::fabs(v - mean) < spread / 3.0f) {
            ++central;
        }
    }
    EXPECT_GE(lowest, mean - spread);
    EXPECT_LE(highest, mean + spread);
    EXPECT_NEAR(sum / draws, mean, 0.01);
    // Bell-shaped: far more than the uniform third falls in the middle third.
    EXPECT_GT(central, draws / 2);
}

TEST_F(MathRandom, GaussianFollowsThreeXorshiftSteps)
{
    Math::SetGaussianRandomSeed(1);
    // xorshift32 from 1: 270369, 67634689, 2647435461.
    uint32_t const s[] = {1u, 270369u, 67634689u, 2647435461u};
    // The unsigned sum may wrap and is then read as signed, which gives a value between about -1
    // and 1. For the last pair, 67634689 + 2647435461 = 2715070150 reads as -1579897146, or about
    // -0.736.
    auto pair = [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a + b) * (1.0 / 2147483647.0); };
    float u = static_cast<float>(pair(s[0], s[1]) + pair(s[1], s[2]) + pair(s[2], s[3]));
    // A mean of 0 and a spread of 3 leave the sum of the three values as it is, here about -0.704.
    EXPECT_FLOAT_EQ(Math::GaussianRand(0.0f, 3.0f), u);
    // The last state is above the int32_t range, so the seed is reported as the negative number
    // with the same bits.
    EXPECT_EQ(Math::GetGaussianRandomSeed(), static_cast<int32_t>(s[3]));
}

TEST_F(MathRandom, GaussianWithZeroSpreadReturnsMeanButAdvances)
{
    Math::SetGaussianRandomSeed(1);
    // Unlike the empty range of Rand, a zero spread still steps the generator.
    EXPECT_EQ(Math::GaussianRand(7.0f, 0.0f), 7.0f);
    EXPECT_NE(Math::GetGaussianRandomSeed(), 1);
}

TEST_F(MathRandom, DrawsFromTwoThreadsLoseNoStep)
{
    Math::SetRandomSeed(1);
    int const perThread = 20000;
    // perThread is a const int with a constant initializer, so the lambda may use it without
    // capturing it.
    auto draw = [] {
        for (int i = 0; i < perThread; ++i) {
            Math::Rand();
        }
    };
    std::thread a(draw), b(draw);
    a.join();
    b.join();
    // The threads may interleave in any order, since the final state depends only on the number of
    // steps. An update lost between them would leave it short of the 40000 steps repeated below on
    // one thread.
    int32_t together = Math::GetRandomSeed();

    Math::SetRandomSeed(1);
    for (int i = 0; i < 2 * perThread; ++i) {
        Math::Rand();
    }
    EXPECT_EQ(together, Math::GetRandomSeed());
}

TEST_F(MathRandom, InitSeedsFromTheClockAndReportsSSE)
{
    gLogged.clear();
    Log::SetMessageCallback(CaptureMessageText);
    bool savedSSE = Math::bSupportSSE;

    // Cleared first, so that the check after the call shows that initialising without the feature
    // does not set it.
    Math::bSupportSSE = false;
    EXPECT_TRUE(Math::InitWithProcessorFeatures(false));
    EXPECT_FALSE(Math::bSupportSSE);
    EXPECT_TRUE(gLogged.empty());
    // The clock values are not predictable, so the test can only demand that neither seed is 0,
    // the state a generator cannot leave.
    EXPECT_NE(Math::GetRandomSeed(), 0);
    EXPECT_NE(Math::GetGaussianRandomSeed(), 0);

    EXPECT_TRUE(Math::InitWithProcessorFeatures(true));
    EXPECT_TRUE(Math::bSupportSSE);
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_EQ(gLogged[0], "SSE Processor detected. Using fast math function");

    // Every x86-64 processor has SSE.
    EXPECT_TRUE(Math::DetectSSE());
    // NEON and VFP are ARM units, so these expectations hold for an x86-64 build.
    EXPECT_FALSE(Math::DetectNEON() || Math::DetectVFP() || Math::DetectVFPU());
    EXPECT_FALSE(Math::SupportNEON_NotInline() || Math::SupportVFP() || Math::SupportVFPU());
    // The fixture restores the seeds only; the flag and the callback are static as well and have
    // to be put back here.
    Math::bSupportSSE = savedSSE;
    Log::SetMessageCallback(nullptr);
}

TEST(Math, RoundingTable)
{
    struct Case
    {
        float x;
        uint32_t places;
        float round;
        float trunc;
    };
    // Round sends halves towards minus infinity: 2.5 gives 2 and -2.5 gives -3, while 2.51 is past
    // the half and gives 3. Trunc cuts towards zero, so -2.7 gives -2. With one decimal place the
    // same rules apply to tenths: 1.25 is 12.5 tenths, which rounds to 12 and gives 1.2.
    Case const cases[] = {
        {2.5f, 0, 2.0f, 2.0f},       {2.51f, 0, 3.0f, 2.0f}, {-2.5f, 0, -3.0f, -2.0f},
        {-2.7f, 0, -3.0f, -2.0f},    {1.25f, 1, 1.2f, 1.2f}, {-1.27f, 1, -1.3f, -1.2f},
        {3.14159f, 2, 3.14f, 3.14f}, {0.0f, 3, 0.0f, 0.0f},
    };
    for (Case const &c : cases) {
        EXPECT_FLOAT_EQ(Math::Round(c.x, c.places), c.round) << c.x << " " << c.places;
        EXPECT_FLOAT_EQ(Math::Trunc(c.x, c.places), c.trunc) << c.x << " " << c.places;
    }
    EXPECT_EQ(Math::GetNearestInteger(2.5f), 2.0f);
    EXPECT_EQ(Math::GetNearestInteger(2.51f), 3.0f);
    EXPECT_EQ(Math::GetNearestInteger(-2.5f), -3.0f);
}

TEST(Math, IsIntegerToleratesTinyExcessOnly)
{
    EXPECT_TRUE(Math::IsInteger(3.0f));
    EXPECT_TRUE(Math::IsInteger(3.0000001f));
    EXPECT_TRUE(Math::IsInteger(-3.0000001f));
    // The largest float below 3 is only about 2.4e-7 short of it and is still refused, so callers
    // cannot count on a value that falls just short of a whole number.
    EXPECT_FALSE(Math::IsInteger(std::nextafter(3.0f, 0.0f))); // 2.9999998
    EXPECT_FALSE(Math::IsInteger(0.5f));
}

TEST(Math, PowersOfTwoTable)
{
    struct Case
    {
        uint32_t n;
        bool isPower;
        uint32_t next;
        uint32_t prev;
        uint32_t nearestDown;
        uint32_t nearestUp;
    };
    // Next and previous are strict: 4 gives 8 and 2, not itself. At the low end the previous power
    // stops at 1, and 0 is no power but has 2 as its next and nearest. The two nearest columns
    // differ only for 3, 6 and 12, which lie midway between two powers; the flag decides those
    // ties.
    Case const cases[] = {
        {0, false, 2, 1, 2, 2},
        {1, true, 2, 1, 1, 1},
        {2, true, 4, 1, 2, 2},
        {3, false, 4, 2, 2, 4},
        {4, true, 8, 2, 4, 4},
        {5, false, 8, 4, 4, 4},
        {6, false, 8, 4, 4, 8},
        {7, false, 8, 4, 8, 8},
        {8, true, 16, 4, 8, 8},
        {12, false, 16, 8, 8, 16},
        {1000, false, 1024, 512, 1024, 1024},
        {0x40000001u, false, 0x80000000u, 0x40000000u, 0x40000000u, 0x40000000u},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Math::IsPowerOf2(c.n), c.isPower) << c.n;
        EXPECT_EQ(Math::GetNextPowerOf2(c.n), c.next) << c.n;
        EXPECT_EQ(Math::GetPrevPowerOf2(c.n), c.prev) << c.n;
        EXPECT_EQ(Math::GetNearestPowerOf2(c.n, false), c.nearestDown) << c.n;
        EXPECT_EQ(Math::GetNearestPowerOf2(c.n, true), c.nearestUp) << c.n;
    }
    // Past the last representable power: no next power, 2^31 as previous.
    EXPECT_EQ(Math::GetNextPowerOf2(0x80000000u), 0u);
    EXPECT_EQ(Math::GetPrevPowerOf2(0xFFFFFFFFu), 0x80000000u);
    // This value is nearer to 2^32 than to 2^31, but 2^32 does not fit in 32 bits, so 2^31 is the
    // answer.
    EXPECT_EQ(Math::GetNearestPowerOf2(0xC0000001u, true), 0x80000000u);
}

TEST(Math, GuardsAndComparisons)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // 1e-7 already counts as null, so the result is 0 and not ten million.
    EXPECT_EQ(Math::InvIfNotNull(1e-7f), 0.0f);
    EXPECT_EQ(Math::InvIfNotNull(4.0f), 0.25f);
    EXPECT_EQ(Math::RSqrt(0.0f), 0.0f);
    EXPECT_EQ(Math::RSqrt(4.0f), 0.5f);
    EXPECT_EQ(Math::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Math::Clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    // Every ordered comparison with NaN is false, so this result depends on how Clamp's
    // comparisons are arranged; turning them round could let the NaN through.
    EXPECT_EQ(Math::Clamp(nan, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Math::Clamp(0.5f, 0.0f, 1.0f), 0.5f);
    // The comparison is strict: a difference of 0 is not below an epsilon of 0, so even equal
    // values fail.
    EXPECT_FALSE(Math::IsEqualEps(1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Math::IsNullEps(-0.5e-6f, Math::kEpsilon));
    EXPECT_EQ(Math::Sgn(-0.0f), 0.0f);
    EXPECT_EQ(Math::Sgn(-3.0f), -1.0f);
    EXPECT_EQ(Math::Min(3.0f, 1.0f, 2.0f, 0.5f), 0.5f);
    EXPECT_EQ(Math::Max(3.0f, 1.0f, 4.0f), 4.0f);
    EXPECT_EQ(Math::Avg(1.0f, 2.0f, 3.0f, 6.0f), 3.0f);
    // The remainder takes the sign of the first argument, as fmod does: -7 is -2 * 3 - 1.
    EXPECT_EQ(Math::Mod(-7.0f, 3.0f), -1.0f);
    EXPECT_EQ(Math::Mad(2.0f, 3.0f, 1.0f), 7.0f);
}

TEST(Math, FastApproximationsStayClose)
{
    for (float x = -Math::kPi; x <= Math::kPi; x += 0.01f) {
        float s, c;
        Math::FastSinCos(x, &s, &c);
        EXPECT_NEAR(s, std::sin(x), 0.002f) << x;
        EXPECT_NEAR(c, std::cos(x), 0.002f) << x;
    }
    // Growing x by a factor covers five orders of magnitude in a few steps. The product and the
    // quotient below measure relative error, so one tolerance fits them all.
    for (float x = 0.01f; x < 1000.0f; x *= 1.7f) {
        EXPECT_NEAR(Math::FastRSqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
        EXPECT_NEAR(Math::FastSqrt(x) / std::sqrt(x), 1.0f, 0.002f) << x;
    }
}

TEST(Math, WrapBetweenMinusPiAndPi)
{
    struct Case
    {
        float x;
        float expected;
    };
    // Results are brought back by whole turns. One turn is not enough for -20: it takes three to
    // reach about -1.15.
    Case const cases[] = {{0.5f, 0.5f},
                          {4.0f, 4.0f - Math::kTwoPi},
                          {-4.0f, -4.0f + Math::kTwoPi},
                          {7.0f, 7.0f - Math::kTwoPi},
                          {-20.0f, -20.0f + 3.0f * Math::kTwoPi},
                          {3.0f, 3.0f}};
    for (Case const &c : cases) {
        EXPECT_NEAR(Math::WrapBetweenMinusPiAndPi(c.x), c.expected, 1e-5f) << c.x;
    }
}

TEST(Math, FourPointCubics)
{
    // A parameter beyond 1 is held at 1, so the curve ends on its last point and does not run on.
    EXPECT_EQ(Math::EvaluateBezier(0.0f, 1.0f, 2.0f, 3.0f, 2.0f), 3.0f);
    EXPECT_EQ(Math::EvaluateBezier(0.0f, 1.0f, 2.0f, 3.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Math::EvaluateBezier(0.0f, 1.0f, 2.0f, 3.0f, 0.5f), 1.5f);
    // The curve runs from the second point to the third; the outer values 7 and 9 shape it but are
    // not reached.
    EXPECT_EQ(Math::EvaluateCatmullRom(7.0f, 1.0f, 2.0f, 9.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Math::EvaluateCatmullRom(7.0f, 1.0f, 2.0f, 9.0f, 1.0f), 2.0f);
    // A NaN parameter acts like 0 and gives the second point.
    EXPECT_EQ(Math::EvaluateCatmullRom(7.0f, 1.0f, 2.0f, 9.0f, std::nanf("")), 1.0f);
    // The uniform B-spline starts at (p0 + 4 p1 + p2) / 6.
    EXPECT_FLOAT_EQ(Math::EvaluateBSpline(0.0f, 6.0f, 12.0f, 18.0f, 0.0f), 6.0f);
    // The end mirrors the start: (6 + 4 * 12 + 18) / 6 = 12.
    EXPECT_FLOAT_EQ(Math::EvaluateBSpline(0.0f, 6.0f, 12.0f, 18.0f, 1.0f), 12.0f);
}

TEST(Math, ArrayCubicsRunOverTheWholeArray)
{
    float const line[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    // On evenly spaced values every one of the three curves is the line.
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_NEAR(Math::EvaluateCatmullRom(line, 5, t), 4.0f * t, 1e-5f) << t;
        EXPECT_NEAR(Math::EvaluateBezier(line, 4, t), 3.0f * t, 1e-5f) << t;
    }
    // Over five points t = 0.25 is 0.25 * 4 = 1 whole segment, so the curve stands exactly on the
    // second value.
    EXPECT_EQ(Math::EvaluateCatmullRom(line, 5, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ(Math::EvaluateBSpline(line, 5, 0.5f), 2.0f);
    EXPECT_EQ(Math::EvaluateBezier(nullptr, 0, 0.5f), 0.0f);
    EXPECT_EQ(Math::EvaluateBSpline(line, 0, 0.5f), 0.0f);
    // A single value is a constant curve, while the empty arrays above give 0.
    EXPECT_EQ(Math::EvaluateCatmullRom(line + 2, 1, 0.5f), 2.0f);
    // Seven values make two cubic pieces that share the fourth: 0, 0, 0, 1 and 1, 1, 1, 5. The
    // joint lies at t = 0.5, hence 1, and t = 1 gives the last value.
    float const pieces[] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 5.0f};
    EXPECT_FLOAT_EQ(Math::EvaluateBezier(pieces, 7, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(Math::EvaluateBezier(pieces, 7, 1.0f), 5.0f);
}

TEST(Math, PolygonAreaInAnyOrientationAndWinding)
{
    float const square[] = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5};
    float const reversed[] = {0, 1, 5, 1, 1, 5, 1, 0, 5, 0, 0, 5};
    float const upright[] = {2, 0, 0, 2, 3, 0, 2, 3, 2}; // right triangle in x = 2, legs 3 and 2
    // This one lies in the plane z = x, with sides of length sqrt(2) and 1. A computation that
    // ignored z would give 1.
    float const tilted[] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0};
    EXPECT_FLOAT_EQ(Math::Calculate3DPolygonArea(square, 4), 1.0f);
    EXPECT_FLOAT_EQ(Math::Calculate3DPolygonArea(reversed, 4), 1.0f);
    EXPECT_FLOAT_EQ(Math::Calculate3DPolygonArea(upright, 3), 3.0f);
    EXPECT_FLOAT_EQ(Math::Calculate3DPolygonArea(tilted, 4), std::sqrt(2.0f));
    // Two points span no area, so the result is 0.
    EXPECT_EQ(Math::Calculate3DPolygonArea(square, 2), 0.0f);
}

TEST(Math, OrientedBoxesSeparateOnEveryAxisFamily)
{
    float const half[] = {0.5f, 0.5f, 0.5f};
    float const identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float const origin[] = {0, 0, 0};
    // Each row of three numbers in axes is one unit axis of box b in the coordinates of box a.
    struct Case
    {
        float center[3];
        float axes[9];
        bool intersects;
    };
    // The sine and cosine of 45 degrees; the 0.5 entries in the axes below are c * c.
    float const c = std::sqrt(0.5f);
    // Rotated 45 degrees about Z, then 45 degrees about the new X; at
    // (0.9, 0.9, 0) one of b's own face axes separates the two.
    float const tiltedAxes[9] = {c, c, 0, -0.5f, 0.5f, c, 0.5f, -0.5f, c};
    // Rotated 45 degrees about X, then 45 degrees about the new Y: at
    // (0, -1.2, 1.1) an edge of b passes by an edge of a, and no face axis
    // of either box separates them; only the cross axis of those edges
    // does. At (0, -1, 0.9) the edges cross and the boxes meet.
    float const skewAxes[9] = {c, 0.5f, -0.5f, 0, c, c, c, -0.5f, 0.5f};
    // Touching counts as meeting. The box turned about Z reaches 0.707 from its centre along Y, so
    // at 1.2 its corner is at 0.493, inside a's face at 0.5, and at 1.3 it is at 0.593, outside.
    // For the tilted box, the centre (0.9, 0.9, 0) lies 1.273 along b's X axis while the two boxes
    // together reach 1.207, so they part; (0.6, 0.6, 0) lies at only 0.849.
    Case const cases[] = {
        {{1.0f, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},     // touching faces
        {{1.0001f, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false}, // a hair apart
        {{0.3f, 0.2f, 0.1f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {{0, 1.2f, 0}, {c, c, 0, -c, c, 0, 0, 0, 1}, true}, // b's corner reaches into a
        {{0, 1.3f, 0}, {c, c, 0, -c, c, 0, 0, 0, 1}, false},
        {{0.9f, 0.9f, 0.0f},
         {tiltedAxes[0], tiltedAxes[1], tiltedAxes[2], tiltedAxes[3], tiltedAxes[4], tiltedAxes[5],
          tiltedAxes[6], tiltedAxes[7], tiltedAxes[8]},
         false},
        {{0.6f, 0.6f, 0.0f},
         {tiltedAxes[0], tiltedAxes[1], tiltedAxes[2], tiltedAxes[3], tiltedAxes[4], tiltedAxes[5],
          tiltedAxes[6], tiltedAxes[7], tiltedAxes[8]},
         true},
        {{0.0f, -1.2f, 1.1f},
         {skewAxes[0], skewAxes[1], skewAxes[2], skewAxes[3], skewAxes[4], skewAxes[5], skewAxes[6],
          skewAxes[7], skewAxes[8]},
         false},
        {{0.0f, -1.0f, 0.9f},
         {skewAxes[0], skewAxes[1], skewAxes[2], skewAxes[3], skewAxes[4], skewAxes[5], skewAxes[6],
          skewAxes[7], skewAxes[8]},
         true},
    };
    for (Case const &k : cases) {
        EXPECT_EQ(Math::TestOBBIntersection(half, origin, identity, half, k.center, k.axes), k.intersects)
            << k.center[0] << " " << k.center[1];
        // The answer must not depend on which box comes first. Swapping them also makes the turned
        // box the reference for the axis tests.
        EXPECT_EQ(Math::TestOBBIntersection(half, k.center, k.axes, half, origin, identity), k.intersects)
            << "swapped " << k.center[0] << " " << k.center[1];
    }
}

} // namespace
