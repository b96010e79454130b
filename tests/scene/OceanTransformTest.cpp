#include "scene/ocean/IFFTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// The transform's definition, straight from the sum: for a spectrum S
// centred on (n/2, n/2), result(r, c) = -(-1)^(r+c) Re sum S(k, l)
// e^(+2 pi i (r k + c l) / n).
std::vector<double> NaiveCentredInverse(std::vector<Vector2> const &spectrum, int n)
{
    std::vector<double> out(size_t(n) * n);
    double const twoPi = 6.283185307179586;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            std::complex<double> sum = 0.0;
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l)
                    sum += std::complex<double>(spectrum[k * n + l].x, spectrum[k * n + l].y) *
                           std::polar(1.0, twoPi * double(r * k + c * l) / n);
            out[r * n + c] = ((r + c) % 2 == 0 ? -1.0 : 1.0) * sum.real();
        }
    }
    return out;
}

// The same sum taken one index at a time (first over l for every k, then
// over k), for sizes where the plain sum takes too long.
std::vector<double> SeparableCentredInverse(std::vector<Vector2> const &spectrum, int n)
{
    double const twoPi = 6.283185307179586;
    std::vector<std::complex<double>> turn(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        turn[j] = std::polar(1.0, twoPi * double(j) / n);
    // inner(k, c) = sum over l of S(k, l) e^(2 pi i c l / n)
    std::vector<std::complex<double>> inner(size_t(n) * n);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < n; ++c)
            for (int l = 0; l < n; ++l)
                inner[k * n + c] +=
                    std::complex<double>(spectrum[k * n + l].x, spectrum[k * n + l].y) * turn[(c * l) % n];
    std::vector<double> out(size_t(n) * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            std::complex<double> sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += inner[k * n + c] * turn[(r * k) % n];
            out[r * n + c] = ((r + c) % 2 == 0 ? -1.0 : 1.0) * sum.real();
        }
    }
    return out;
}

std::vector<Vector2> Delta(int n, int row, int column)
{
    std::vector<Vector2> s(size_t(n) * n, Vector2(0.0f, 0.0f));
    s[row * n + column] = Vector2(1.0f, 0.0f);
    return s;
}

TEST(OceanTransform, SizesThatArePowersOfTwo)
{
    struct Case
    {
        int n;
        bool accepted;
    };
    for (Case const c : {Case{0, false}, Case{-4, false}, Case{1, true}, Case{2, true}, Case{6, false},
                         Case{96, false}, Case{64, true}, Case{512, true}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(IFFTransform::isPowerOf2(c.n), c.accepted);
        IFFTransform transform;
        EXPECT_EQ(transform.Initialize(c.n), c.accepted);
    }
}

TEST(OceanTransform, RefusesWorkWithoutArraysOrSource)
{
    IFFTransform transform;
    EXPECT_FALSE(transform.Execute());
    EXPECT_FALSE(transform.Normalize(0.0f));
    EXPECT_FALSE(transform.SetSource(nullptr));
    ASSERT_TRUE(transform.Initialize(4));
    EXPECT_FALSE(transform.Execute());
}

// Single-frequency spectra give the constant and the checkerboard.
TEST(OceanTransform, DeltaSpectra)
{
    struct Case
    {
        char const *what;
        int n, row, column;
        // Expected value where row + column is even, and where it is odd.
        float even, odd;
    };
    Case const cases[] = {
        {"one value", 1, 0, 0, -1.0f, -1.0f},       {"centre of 8", 8, 4, 4, -1.0f, -1.0f},
        {"centre of 64", 64, 32, 32, -1.0f, -1.0f}, {"corner of 8", 8, 0, 0, -1.0f, 1.0f},
        {"corner of 32", 32, 0, 0, -1.0f, 1.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vector2> const source = Delta(c.n, c.row, c.column);
        IFFTransform transform;
        ASSERT_TRUE(transform.Initialize(c.n));
        ASSERT_TRUE(transform.SetSource(source.data()));
        ASSERT_TRUE(transform.Execute());
        for (int r = 0; r < c.n; ++r)
            for (int k = 0; k < c.n; ++k)
                ASSERT_NEAR(transform.GetValue(r, k), (r + k) % 2 == 0 ? c.even : c.odd, 1e-5f)
                    << r << "," << k;
    }
}

// Random spectra against the sum itself, including an off-centre element
// that only a correct bit-reversal and twiddle sign put in place.
TEST(OceanTransform, RandomSpectrumEqualsTheNaiveSum)
{
    std::mt19937 engine(1234);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {2, 4, 8, 16, 32}) {
        SCOPED_TRACE(n);
        std::vector<Vector2> source(size_t(n) * n);
        for (Vector2 &v : source)
            v = Vector2(value(engine), value(engine));
        std::vector<double> const expected = NaiveCentredInverse(source, n);
        IFFTransform transform;
        ASSERT_TRUE(transform.Initialize(n));
        ASSERT_TRUE(transform.SetSource(source.data()));
        ASSERT_TRUE(transform.Execute());
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_NEAR(transform.GetValue(r, c), expected[r * n + c], 1e-4 * n) << r << "," << c;
        // Run again on the same arrays: nothing is left over from before.
        ASSERT_TRUE(transform.Execute());
        EXPECT_NEAR(transform.GetValue(n - 1, 1), expected[(n - 1) * n + 1], 1e-4 * n);
    }
}

// Sizes wider than the block of columns the transform works on at once,
// with an even and an odd count of stages.
TEST(OceanTransform, LargeRandomSpectraEqualTheSeparableSum)
{
    std::mt19937 engine(77);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {64, 128}) {
        SCOPED_TRACE(n);
        std::vector<Vector2> source(size_t(n) * n);
        for (Vector2 &v : source)
            v = Vector2(value(engine), value(engine));
        std::vector<double> const expected = SeparableCentredInverse(source, n);
        IFFTransform transform;
        ASSERT_TRUE(transform.Initialize(n));
        ASSERT_TRUE(transform.SetSource(source.data()));
        ASSERT_TRUE(transform.Execute());
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_NEAR(transform.GetValue(r, c), expected[r * n + c], 2e-4 * n) << r << "," << c;
    }
}

// The plain butterflies and the AVX2 ones give the same bits, with an odd
// and an even count of stages and a size wider than the column block. The
// plain ones also match the sum where the processor has no AVX2.
TEST(OceanTransform, PlainAndWideButterfliesAgreeBitForBit)
{
    std::mt19937 engine(2024);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int n : {8, 32, 64, 128}) {
        SCOPED_TRACE(n);
        std::vector<Vector2> source(size_t(n) * n);
        for (Vector2 &v : source)
            v = Vector2(value(engine), value(engine));
        IFFTransform plain;
        ASSERT_TRUE(plain.Initialize(n));
        ASSERT_TRUE(plain.SetSource(source.data()));
        plain.UseWideButterflies(false);
        EXPECT_FALSE(plain.UsesWideButterflies());
        ASSERT_TRUE(plain.Execute());
        std::vector<double> const expected = SeparableCentredInverse(source, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_NEAR(plain.GetValue(r, c), expected[r * n + c], 6e-4 * n) << r << "," << c;

        IFFTransform wide;
        ASSERT_TRUE(wide.Initialize(n));
        ASSERT_TRUE(wide.SetSource(source.data()));
        wide.UseWideButterflies(true);
        EXPECT_EQ(wide.UsesWideButterflies(), IFFTransform::HasWideButterflies());
        ASSERT_TRUE(wide.Execute());
        ASSERT_EQ(std::memcmp(plain.GetValues(), wide.GetValues(), sizeof(float) * size_t(n) * n), 0);
    }
}

TEST(OceanTransform, NormalizeWithAGivenScale)
{
    std::vector<Vector2> source(16, Vector2(0.0f, 0.0f));
    IFFTransform transform;
    ASSERT_TRUE(transform.Initialize(4));
    ASSERT_TRUE(transform.SetSource(source.data()));
    struct Case
    {
        float value, mapped;
    };
    for (Case const c : {Case{-2.0f, 0.0f}, Case{0.0f, 0.5f}, Case{2.0f, 1.0f}, Case{3.0f, 1.0f},
                         Case{-5.0f, 0.0f}, Case{1.0f, 0.75f}}) {
        SCOPED_TRACE(c.value);
        // The source's element (0, 0) gives value at (r, c) even and -value at odd.
        source[0] = Vector2(-c.value, 0.0f);
        ASSERT_TRUE(transform.Execute());
        ASSERT_TRUE(transform.Normalize(2.0f));
        EXPECT_FLOAT_EQ(transform.GetValue(0, 0), c.mapped);
        EXPECT_FLOAT_EQ(transform.GetValue(0, 1), 1.0f - c.mapped);
    }
}

// The automatic scale is the largest magnitude seen over the transform's
// life: it grows with a larger frame and stays after a smaller one.
TEST(OceanTransform, AutomaticScaleKeepsItsPeak)
{
    std::vector<Vector2> source(64, Vector2(0.0f, 0.0f));
    IFFTransform transform;
    ASSERT_TRUE(transform.Initialize(8));
    ASSERT_TRUE(transform.SetSource(source.data()));
    EXPECT_EQ(transform.GetPeak(), -1.0f);

    ASSERT_TRUE(transform.Execute());
    ASSERT_TRUE(transform.Normalize(0.0f));
    EXPECT_EQ(transform.GetPeak(), 0.0f);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_FLOAT_EQ(transform.GetValue(r, c), 0.5f);

    struct Frame
    {
        float amplitude, peak, evenValue;
    };
    // Amplitude a gives -a at even places and a at odd ones.
    for (Frame const f : {Frame{4.0f, 4.0f, (-4.0f + 4.000001f) / 8.000002f},
                          Frame{1.0f, 4.0f, (-1.0f + 4.000001f) / 8.000002f},
                          Frame{8.0f, 8.0f, (-8.0f + 8.000001f) / 16.000002f}}) {
        SCOPED_TRACE(f.amplitude);
        source[0] = Vector2(f.amplitude, 0.0f);
        ASSERT_TRUE(transform.Execute());
        ASSERT_TRUE(transform.Normalize(0.0f));
        EXPECT_EQ(transform.GetPeak(), f.peak);
        EXPECT_NEAR(transform.GetValue(2, 4), f.evenValue, 1e-6f);
        EXPECT_NEAR(transform.GetValue(2, 5), 1.0f - f.evenValue, 1e-6f);
    }
}

} // namespace

} // namespace Tovarin::EngineCore
