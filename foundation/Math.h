#pragma once

#include <cmath>
#include <cstdint>

namespace Tovarin::EngineCore {

// The engine's scalar helpers: single-precision wrappers of the C library,
// tolerant comparisons, rounding, powers of two, fast approximations, cubic
// curve segments, the two random generators and the processor-feature flags
// that select the packed code paths. Never instantiated.
class Math
{
public:
    // The engine-wide tolerance and the threshold for degenerate lengths.
    static constexpr float kEpsilon = 1e-6f;
    static constexpr float kSmall = 1e-10f;
    static constexpr float kPi = 3.14159265358979323846f;
    static constexpr float kTwoPi = 6.28318530717958647692f;
    static constexpr float kHalfPi = 1.57079632679489661923f;

    // Processor features; written once by Init, read everywhere.
    static inline bool bSupportSSE = false;
    static inline bool bSupportVFP = false;
    static inline bool bSupportVFPU = false;
    static inline bool bSupportNEON = false;

    Math() = delete;

    static bool Init();
    // Init with the processor query already answered, so that start-up on a
    // processor without SSE can be exercised on any machine.
    static bool InitWithProcessorFeatures(bool bHasSSE);

    static bool DetectSSE();
    static bool DetectVFP() { return false; }
    static bool DetectVFPU() { return false; }
    static bool DetectNEON() { return false; }
    static bool SupportSSE() { return bSupportSSE; }
    static bool SupportVFP() { return bSupportVFP; }
    static bool SupportVFPU() { return bSupportVFPU; }
    static bool SupportNEON() { return bSupportNEON; }
    static bool SupportSSE_NotInline();
    static bool SupportVFP_NotInline();
    static bool SupportVFPU_NotInline();
    static bool SupportNEON_NotInline();

    // C library wrappers.
    static float Abs(float x) { return std::fabs(x); }
    static float Sqrt(float x) { return std::sqrt(x); }
    static float Sin(float x) { return std::sin(x); }
    static float Cos(float x) { return std::cos(x); }
    static float Tan(float x) { return std::tan(x); }
    static float ASin(float x) { return std::asin(x); }
    static float ACos(float x) { return std::acos(x); }
    static float ATan(float x) { return std::atan(x); }
    static float ATan2(float y, float x) { return std::atan2(y, x); }
    static float Log(float x) { return std::log(x); }
    static float Log10(float x) { return std::log10(x); }
    static float Power(float x, float y) { return std::pow(x, y); }
    static float Mod(float x, float y) { return std::fmod(x, y); }
    static float Ceil(float x) { return std::ceil(x); }
    static float Floor(float x) { return std::floor(x); }
    static void SinCos(float angle, float *s, float *c)
    {
        *s = std::sin(angle);
        *c = std::cos(angle);
    }

    static float Sqr(float x) { return x * x; }
    static float Inv(float x) { return 1.0f / x; }
    static float Mad(float a, float b, float c) { return a * b + c; }
    static float InvIfNotNull(float x) { return std::fabs(x) < kEpsilon ? 0.0f : 1.0f / x; }
    static float RSqrt(float x) { return x > kSmall ? 1.0f / std::sqrt(x) : 0.0f; }
    static bool IsEqualEps(float a, float b, float eps) { return std::fabs(a - b) < eps; }
    static bool IsNullEps(float x, float eps) { return std::fabs(x) < eps; }

    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static float Min(float a, float b, float c) { return Min(Min(a, b), c); }
    static float Max(float a, float b, float c) { return Max(Max(a, b), c); }
    static float Min(float a, float b, float c, float d) { return Min(Min(a, b), Min(c, d)); }
    static float Max(float a, float b, float c, float d) { return Max(Max(a, b), Max(c, d)); }
    static float Avg(float a, float b) { return (a + b) * 0.5f; }
    static float Avg(float a, float b, float c) { return (a + b + c) * 0.33333334f; }
    static float Avg(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }
    // A value that is not a number clamps to lo.
    static float Clamp(float x, float lo, float hi)
    {
        if (!(x > lo)) {
            return lo;
        }
        return x < hi ? x : hi;
    }
    static float Sgn(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
    static float DegToRad(float x) { return x * 0.017453292f; }
    static float RadToDeg(float x) { return x * 57.29578f; }
    static float WrapBetweenMinusPiAndPi(float x);

    // Approximations valid on [-pi, pi]; callers wrap first.
    static float FastSin(float x);
    static float FastCos(float x);
    static void FastSinCos(float x, float *s, float *c);
    static float FastRSqrt(float x);
    static float FastSqrt(float x) { return 1.0f / FastRSqrt(x); }

    static float GetNearestInteger(float x);
    static float Round(float x, uint32_t n);
    static float Trunc(float x, uint32_t n);
    static bool IsInteger(float x);

    static bool IsPowerOf2(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }
    static uint32_t GetNextPowerOf2(uint32_t n);
    static uint32_t GetPrevPowerOf2(uint32_t n);
    static uint32_t GetNearestPowerOf2(uint32_t n, bool bTieUp);

    // Four-point cubic segments; t is clamped to [0, 1].
    static float EvaluateBSpline(float p0, float p1, float p2, float p3, float t);
    static float EvaluateBezier(float p0, float p1, float p2, float p3, float t);
    static float EvaluateCatmullRom(float p0, float p1, float p2, float p3, float t);
    // The same curves over an array of control values: t in [0, 1] runs over
    // the whole array and selects the segment it falls in.
    static float EvaluateBSpline(float const *points, uint32_t count, float t);
    static float EvaluateBezier(float const *points, uint32_t count, float t);
    static float EvaluateCatmullRom(float const *points, uint32_t count, float t);

    // Uniform generator (minimal standard Park-Miller), values in (0, 1].
    static void SetRandomSeed(int32_t seed);
    static int32_t GetRandomSeed();
    static float Rand();
    static float Rand(float x) { return x * Rand(); }
    static float Rand(float a, float b);
    // A generator of the same sequence with a state of its own, for work
    // that must not draw from (or disturb) the shared one, such as the
    // particle updater thread.
    class RandomGenerator
    {
    public:
        explicit RandomGenerator(int32_t seed = 1) { SetSeed(seed); }
        void SetSeed(int32_t seed) { iState = seed == 0 ? 1 : seed; }
        int32_t GetSeed() const { return iState; }
        // Values in (0, 1], as Math::Rand.
        float Rand();
        float Rand(float a, float b);

    private:
        int32_t iState;
    };

    // Bell-shaped values in [mean - spread, mean + spread] (xorshift based).
    static void SetGaussianRandomSeed(int32_t seed);
    static int32_t GetGaussianRandomSeed();
    static float GaussianRand(float mean, float spread);

    static float Calculate3DPolygonArea(float const *points, uint32_t count);
    static bool TestOBBIntersection(float const *aHalfSize, float const *aCenter, float const *aAxes,
                                    float const *bHalfSize, float const *bCenter, float const *bAxes);

private:
    static int32_t NextRandom();

    // The generators' states. They are shared by every thread (the particle
    // updater draws from the same sequence as the main thread) and are
    // updated atomically, so concurrent draws never lose or repeat a step.
    static int32_t iRandomSeed;
    static int32_t iGaussianRandomSeed;
};

} // namespace Tovarin::EngineCore
