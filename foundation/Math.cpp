/*
 * Provides scalar mathematics for the engine: fast approximations, rounding, powers of two,
 * splines, random numbers, polygon area and a box overlap test. Most functions depend on their
 * arguments alone. The shared state is the processor flags and two random seeds, which threads
 * advance through atomic operations. Init takes both seeds from the clock, so a caller who wants a
 * repeatable sequence sets its seed afterwards.
 */
#include "foundation/Math.h"

#include "foundation/Log.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace Tovarin::EngineCore {

// Neither seed may be 0, because both generators map 0 to 0 and would stay there; the setters and
// SeedFromClock turn 0 into 1.
int32_t Math::iRandomSeed = 1;
int32_t Math::iGaussianRandomSeed = 61829450;

namespace {

constexpr int32_t kRandomModulus = 2147483647; // 2^31 - 1
constexpr int32_t kRandomMultiplier = 16807;
constexpr int32_t kRandomQuotient = 127773; // modulus / multiplier
constexpr int kInitialRandomDiscards = 8;
constexpr double kGaussianScale = 1.0 / 2147483647.0;

// The product is taken in unsigned arithmetic, where overflow wraps modulo 2^32; overflow of a
// signed product would be undefined. WrapSub and WrapAdd do the same.
int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// One step of the minimal standard generator, in the exact signed 32-bit
// form that also defines the sequence of states set from outside.
int32_t ParkMillerStep(int32_t state)
{
    if (state > kRandomQuotient) {
        // Both products may wrap, but their true difference fits in 32 bits, so the wrapped
        // subtraction is exact. State 127774 gives 2147497618 - 1 * 2147483647 = 13971.
        int32_t t =
            WrapSub(WrapMul(state, kRandomMultiplier), WrapMul(state / kRandomQuotient, kRandomModulus));
        if (t <= 0) {
            t += kRandomModulus;
        }
        return t;
    }
    // For positive states up to 127773 the product is at most 2147480811, which fits in 31 bits,
    // so a plain remainder is enough.
    return WrapMul(state, kRandomMultiplier) % kRandomModulus;
}

// The value is unsigned so that the right shift brings in zeros rather than copies of the sign
// bit.
uint32_t XorShift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

int32_t SeedFromClock()
{
    // The mask clears the sign bit, so the seed is never negative.
    int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)) & 0x7FFFFFFFu);
    return seed == 0 ? 1 : seed;
}

float ClampUnit(float t) { return Math::Clamp(t, 0.0f, 1.0f); }

} // namespace

bool Math::Init() { return InitWithProcessorFeatures(DetectSSE()); }

bool Math::InitWithProcessorFeatures(bool bHasSSE)
{
    // The flag is only ever raised here; passing false leaves it as it was.
    if (bHasSSE) {
        bSupportSSE = true;
        Log::Message(0, "SSE Processor detected. Using fast math function");
    }
    std::atomic_ref<int32_t>(iRandomSeed).store(SeedFromClock());
    std::atomic_ref<int32_t>(iGaussianRandomSeed).store(SeedFromClock());
    // Clock seeds one second apart lead to first states only 16807 apart, which Rand would turn
    // into nearly equal values. The discarded steps spread them. The Gaussian generator is not
    // advanced.
    for (int i = 0; i < kInitialRandomDiscards; ++i) {
        NextRandom();
    }
    return true;
}

bool Math::DetectSSE()
{
#if defined(__x86_64__) || defined(__i386__)
    // Fills the data that __builtin_cpu_supports reads, in case this runs before static
    // constructors have.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse");
#else
    return false;
#endif
}

bool Math::SupportSSE_NotInline() { return bSupportSSE; }
bool Math::SupportVFP_NotInline() { return bSupportVFP; }
bool Math::SupportVFPU_NotInline() { return bSupportVFPU; }
bool Math::SupportNEON_NotInline() { return bSupportNEON; }

float Math::WrapBetweenMinusPiAndPi(float x)
{
    // fmod keeps the sign of x and leaves less than one full turn, so a single correction is
    // enough: 7 becomes about 0.717, and -4 becomes about 2.283.
    float r = std::fmod(x, kTwoPi);
    if (r < -kPi) {
        return r + kTwoPi;
    }
    if (r > kPi) {
        return r - kTwoPi;
    }
    return r;
}

// Fits a parabola through 0, a peak of 1 at pi/2 and 0 at pi, then bends it towards the sine. For
// pi/6 the parabola gives 0.5556 and the correction brings it to about 0.5. It holds only for x
// from -pi to pi, so wrap other angles first.
float Math::FastSin(float x)
{
    float ax = std::fabs(x);
    float y =
        static_cast<float>(1.2732395 * static_cast<double>(x) - static_cast<double>(0.4052847f * x * ax));
    return y + 0.225f * (y * std::fabs(y) - y);
}

float Math::FastCos(float x)
{
    // The sine a quarter turn ahead is the cosine. For x = pi the sum 3pi/2 leaves FastSin's range
    // and is brought back to -pi/2, giving -1.
    float a = x + kHalfPi;
    if (a > kPi) {
        a -= kTwoPi;
    }
    return FastSin(a);
}

void Math::FastSinCos(float x, float *s, float *c)
{
    *s = FastSin(x);
    *c = FastCos(x);
}

// Shifting the float's bits right halves its exponent, and the subtraction negates it, which gives
// a first guess; one Newton step then refines it. Needs x above 0. memcpy reads the bits without
// breaking the aliasing rules.
float Math::FastRSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof(i));
    int32_t bits = static_cast<int32_t>(0x5F375A86u - static_cast<uint32_t>(i >> 1));
    float y;
    std::memcpy(&y, &bits, sizeof(y));
    return y * (1.5f - 0.5f * x * y * y);
}

float Math::GetNearestInteger(float x)
{
    float f = std::floor(x);
    // An exact half goes down: 2.5 gives 2 and -2.5 gives -3.
    return x - f > 0.5f ? f + 1.0f : f;
}

float Math::Round(float x, uint32_t n)
{
    if (n == 0) {
        return GetNearestInteger(x);
    }
    // Moves n decimals in front of the point, rounds, and moves them back: 1.26 with n = 1 goes
    // through 12.6 and 13 to 1.3.
    float p = Power(10.0f, static_cast<float>(n));
    float y = x * p;
    float f = std::floor(y);
    float r = y - f > 0.5f ? f + 1.0f : f;
    return r / p;
}

float Math::Trunc(float x, uint32_t n)
{
    if (n == 0) {
        return x >= 0.0f ? std::floor(x) : std::ceil(x);
    }
    float p = Power(10.0f, static_cast<float>(n));
    float y = x * p;
    // Cuts towards zero on both sides: -1.29 with n = 1 becomes -12.9, then -12, then -1.2.
    return (x >= 0.0f ? std::floor(y) : std::ceil(y)) / p;
}

bool Math::IsInteger(float x)
{
    float f = x > 0.0f ? x - std::floor(x) : x - std::ceil(x);
    return std::fabs(f) < kEpsilon;
}

// Beyond 2^31 there is no representable next power: the result is 0.
uint32_t Math::GetNextPowerOf2(uint32_t n)
{
    // Without this exit p would be shifted out to 0, and 0 <= n would keep the loop running
    // forever.
    if (n >= 0x80000000u) {
        return 0;
    }
    // The result is strictly greater than n: 8 gives 16, while 0 and 1 give 2.
    uint32_t p = 2;
    while (p <= n) {
        p <<= 1;
    }
    return p;
}

// Beyond 2^31 the largest power below n is 2^31 itself.
uint32_t Math::GetPrevPowerOf2(uint32_t n)
{
    if (n <= 2) {
        return 1;
    }
    // Above 2^31 the doubled p would wrap to 0 and stay below n, so the loop would not end.
    if (n > 0x80000000u) {
        return 0x80000000u;
    }
    uint32_t p = 1;
    // Strictly below n: 9 gives 8, but 8 gives 4.
    while ((p << 1) < n) {
        p <<= 1;
    }
    return p;
}

uint32_t Math::GetNearestPowerOf2(uint32_t n, bool bTieUp)
{
    if (n == 0) {
        return 2;
    }
    // Both helpers skip n itself, so an exact power has to be returned before they are asked.
    if (IsPowerOf2(n)) {
        return n;
    }
    uint32_t lower = GetPrevPowerOf2(n);
    uint32_t upper = GetNextPowerOf2(n);
    if (upper == 0) {
        return lower;
    }
    // For n = 12 both distances are 4, and bTieUp chooses between 16 and 8.
    uint32_t below = n - lower;
    uint32_t above = upper - n;
    if (below == above) {
        return bTieUp ? upper : lower;
    }
    return below < above ? lower : upper;
}

// The curve is drawn towards its controls without passing through them in general: values 0, 6, 0
// at t = 0 give (0 + 24 + 0) / 6 = 4.
float Math::EvaluateBSpline(float p0, float p1, float p2, float p3, float t)
{
    t = ClampUnit(t);
    float const k = 0.16666667f;
    float c0 = (p0 + 4.0f * p1 + p2) * k;
    float c1 = (3.0f * p2 - 3.0f * p0) * k;
    float c2 = (3.0f * p0 - 6.0f * p1 + 3.0f * p2) * k;
    float c3 = (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * k;
    return c0 + t * c1 + t * t * c2 + t * t * t * c3;
}

// Starts at p0 and ends at p3; p1 and p2 only pull the curve towards themselves.
float Math::EvaluateBezier(float p0, float p1, float p2, float p3, float t)
{
    t = ClampUnit(t);
    float c1 = 3.0f * p1 - 3.0f * p0;
    float c2 = 3.0f * p0 - 6.0f * p1 + 3.0f * p2;
    float c3 = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    return p0 + t * c1 + t * t * c2 + t * t * t * c3;
}

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 shape only the slopes there.
float Math::EvaluateCatmullRom(float p0, float p1, float p2, float p3, float t)
{
    t = ClampUnit(t);
    float c1 = p2 - p0;
    float c2 = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
    float c3 = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    return 0.5f * (2.0f * p1 + t * c1 + t * t * c2 + t * t * t * c3);
}

namespace {

// Splits t in [0, 1] over `segments` equal pieces: the piece index and the
// local parameter within it.
uint32_t SelectSegment(uint32_t segments, float t, float *local)
{
    float s = ClampUnit(t) * static_cast<float>(segments);
    uint32_t index = static_cast<uint32_t>(s);
    // t = 1 lands one past the last piece and becomes its end, with local 1. With 4 segments, t =
    // 0.6 gives 2.4: piece 2, local 0.4. At least one segment is required.
    if (index >= segments) {
        index = segments - 1;
    }
    *local = s - static_cast<float>(index);
    return index;
}

// The control value at i, the first and last ones repeated past the ends.
float ClampedPoint(float const *points, uint32_t count, int64_t i)
{
    if (i < 0) {
        return points[0];
    }
    if (i >= static_cast<int64_t>(count)) {
        return points[count - 1];
    }
    return points[i];
}

// The control value at i; past the ends the first and last steps are
// continued, so evenly spaced values give a straight line to the very end.
float ExtendedPoint(float const *points, uint32_t count, int64_t i)
{
    // Reads two neighbouring values, so count must be at least 2. Values 1, 2, 3 continue to 0
    // before and 4 after.
    if (i < 0) {
        return 2.0f * points[0] - points[1];
    }
    if (i >= static_cast<int64_t>(count)) {
        return 2.0f * points[count - 1] - points[count - 2];
    }
    return points[i];
}

// For the splines that run between p1 and p2: one segment per pair of
// neighbouring values.
template <typename Segment>
float EvaluateInnerSegments(float const *points, uint32_t count, float t, Segment segment)
{
    if (points == nullptr || count == 0) {
        return 0.0f;
    }
    if (count == 1) {
        return points[0];
    }
    float local;
    // The index is at most count - 2, so points[i + 1] stays inside the array.
    int64_t i = SelectSegment(count - 1, t, &local);
    return segment(ExtendedPoint(points, count, i - 1), points[i], points[i + 1],
                   ExtendedPoint(points, count, i + 2), local);
}

} // namespace

float Math::EvaluateBSpline(float const *points, uint32_t count, float t)
{
    // The continued end steps make the curve start exactly at the first value and end exactly at
    // the last; inner values are generally only approached.
    return EvaluateInnerSegments(points, count, t, [](float a, float b, float c, float d, float u) {
        return EvaluateBSpline(a, b, c, d, u);
    });
}

float Math::EvaluateCatmullRom(float const *points, uint32_t count, float t)
{
    return EvaluateInnerSegments(points, count, t, [](float a, float b, float c, float d, float u) {
        return EvaluateCatmullRom(a, b, c, d, u);
    });
}

// Cubic Bezier pieces that share their end values: points 0-3, 3-6, 6-9 ...
// A shorter array uses its last value for the missing controls.
float Math::EvaluateBezier(float const *points, uint32_t count, float t)
{
    if (points == nullptr || count == 0) {
        return 0.0f;
    }
    if (count == 1) {
        return points[0];
    }
    // Rounded so that leftover values form one more piece: 4 values give 1 piece, 7 give 2, and 5
    // also give 2, the second using values 3, 4, 4, 4. The first index of a piece never exceeds
    // count - 2.
    uint32_t segments = (count + 1) / 3;
    float local;
    int64_t first = static_cast<int64_t>(SelectSegment(segments, t, &local)) * 3;
    return EvaluateBezier(points[first], ClampedPoint(points, count, first + 1),
                          ClampedPoint(points, count, first + 2), ClampedPoint(points, count, first + 3),
                          local);
}

int32_t Math::NextRandom()
{
    std::atomic_ref<int32_t> state(iRandomSeed);
    int32_t current = state.load(std::memory_order_relaxed);
    int32_t next;
    do {
        // A failed exchange reloads current, so the step is computed again from the newest state
        // and no two threads consume the same one. Relaxed order is enough because the seed guards
        // no other data.
        next = ParkMillerStep(current);
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

void Math::SetRandomSeed(int32_t seed) { std::atomic_ref<int32_t>(iRandomSeed).store(seed == 0 ? 1 : seed); }

int32_t Math::GetRandomSeed() { return std::atomic_ref<int32_t>(iRandomSeed).load(); }

float Math::Rand()
{
    uint32_t t = static_cast<uint32_t>(NextRandom());
    // For positive states the result is above 0 and at most 1: the largest states round up to 1
    // when cast to float.
    return static_cast<float>(static_cast<double>(t) * (1.0 / 2147483648.0));
}

float Math::Rand(float a, float b)
{
    // Nearly equal bounds return without drawing a number, so the shared sequence does not
    // advance.
    if (std::fabs(b - a) < kEpsilon) {
        return a;
    }
    return a + (b - a) * Rand();
}

float Math::RandomGenerator::Rand()
{
    // Takes the same step as the shared generator but on the object's own state, without atomics;
    // threads must not share one object unlocked.
    iState = ParkMillerStep(iState);
    return static_cast<float>(static_cast<double>(static_cast<uint32_t>(iState)) * (1.0 / 2147483648.0));
}

float Math::RandomGenerator::Rand(float a, float b)
{
    if (std::fabs(b - a) < kEpsilon) {
        return a;
    }
    return a + (b - a) * Rand();
}

void Math::SetGaussianRandomSeed(int32_t seed)
{
    std::atomic_ref<int32_t>(iGaussianRandomSeed).store(seed == 0 ? 1 : seed);
}

int32_t Math::GetGaussianRandomSeed() { return std::atomic_ref<int32_t>(iGaussianRandomSeed).load(); }

float Math::GaussianRand(float mean, float spread)
{
    std::atomic_ref<int32_t> state(iGaussianRandomSeed);
    int32_t s0 = state.load(std::memory_order_relaxed);
    int32_t s1, s2, s3;
    do {
        // Each call uses four consecutive states and stores only the last, which is also the first
        // state of the next call.
        s1 = static_cast<int32_t>(XorShift(static_cast<uint32_t>(s0)));
        s2 = static_cast<int32_t>(XorShift(static_cast<uint32_t>(s1)));
        s3 = static_cast<int32_t>(XorShift(static_cast<uint32_t>(s2)));
    } while (!state.compare_exchange_weak(s0, s3, std::memory_order_relaxed));

    // Each wrapped pair sum scales to about -1 to 1, so the three together span -3 to 3 and crowd
    // around 0. After the division by 3, mean 10 and spread 3 give values from 7 to 13.
    double sum = WrapAdd(s0, s1) * kGaussianScale + WrapAdd(s1, s2) * kGaussianScale +
                 WrapAdd(s2, s3) * kGaussianScale;
    float u = static_cast<float>(sum);
    // A pair sum of -2^31 scales to just below -1, and the products round:
    // keep the promise that the value never leaves the range.
    float reach = std::fabs(spread);
    return Clamp(mean + u * spread / 3.0f, mean - reach, mean + reach);
}

// Adds up signed trapezoids to get the outline's area as projected on each coordinate plane, then
// takes the length of those three. Points are packed as x, y, z and must follow the outline of a
// flat polygon; the direction does not matter, because the sums are squared.
float Math::Calculate3DPolygonArea(float const *points, uint32_t count)
{
    if (points == nullptr || count < 3) {
        return 0.0f;
    }
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    // Starting from the last point counts the closing edge.
    float const *p = points + 3 * (count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        float const *c = points + 3 * i;
        sx += (c[2] + p[2]) * (c[1] - p[1]) * 0.5f;
        sy += (c[1] + p[1]) * (c[0] - p[0]) * 0.5f;
        sz += (c[2] - p[2]) * (c[0] + p[0]) * 0.5f;
        p = c;
    }
    return std::sqrt(sx * sx + sy * sy + sz * sz);
}

namespace {

float Dot3(float const *a, float const *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// Looks for an axis on which the projections of the two boxes are apart; one is enough to rule out
// contact. Each axes array holds three unit vectors in sequence, perpendicular to each other.
// Touching boxes count as intersecting: aligned boxes of half size 1 meet at distance 2 and are
// apart at 2.1.
bool Math::TestOBBIntersection(float const *aHalfSize, float const *aCenter, float const *aAxes,
                               float const *bHalfSize, float const *bCenter, float const *bAxes)
{
    float d[3] = {bCenter[0] - aCenter[0], bCenter[1] - aCenter[1], bCenter[2] - aCenter[2]};
    float t[3];
    float r[3][3];
    float ar[3][3];
    for (int i = 0; i < 3; ++i) {
        // The centre offset and b's axes are expressed in a's frame, so the tests below need no
        // world coordinates.
        t[i] = Dot3(aAxes + 3 * i, d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Dot3(aAxes + 3 * i, bAxes + 3 * j);
            ar[i][j] = std::fabs(r[i][j]);
        }
    }
    float const *a = aHalfSize;
    float const *b = bHalfSize;

    for (int i = 0; i < 3; ++i) {
        if (a[i] + ar[i][0] * b[0] + ar[i][1] * b[1] + ar[i][2] * b[2] < std::fabs(t[i])) {
            return false;
        }
    }
    // Tests b's own axes, turning the offset into b's frame through the columns of r.
    for (int j = 0; j < 3; ++j) {
        float reach = b[j] + ar[0][j] * a[0] + ar[1][j] * a[1] + ar[2][j] * a[2];
        if (reach < std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j])) {
            return false;
        }
    }
    // Tests the nine cross products of an axis of a with an axis of b, which catch boxes that pass
    // edge to edge. Exactly parallel axes give 0 on both sides, and the strict comparison then
    // reports no gap.
    for (int i = 0; i < 3; ++i) {
        int k = (i + 1) % 3;
        int l = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int m = (j + 1) % 3;
            int n = (j + 2) % 3;
            float distance = std::fabs(t[l] * r[k][j] - t[k] * r[l][j]);
            float reach = a[k] * ar[l][j] + a[l] * ar[k][j] + b[m] * ar[i][n] + b[n] * ar[i][m];
            if (distance > reach) {
                return false;
            }
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
