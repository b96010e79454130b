/*
 * Computes repeatable gradient noise in one, two and three dimensions, and sums of it over several
 * frequencies. Init fills the shared static tables from a fixed seed and must run before the noise
 * functions, which only read them. Each coordinate goes through Setup, whose wrapped cell indices
 * pick gradients by way of the permutation table. The gradients' products with the corner offsets
 * are then blended by Lerp. Turbulence calls Noise once per frequency, halving it each time.
 */
#include "foundation/Perlin.h"

namespace Tovarin::EngineCore {

int32_t Perlin::aPermutation[kTableEntries];
float Perlin::aGradients1D[kTableEntries];
float Perlin::aGradients2D[kTableEntries][2];
Vector3 Perlin::aGradients3D[kTableEntries];

namespace {

constexpr int32_t kLatticeMask = 255;

// The C library's classic linear congruential generator, kept private so
// that the tables do not depend on the platform's rand and do not move its
// sequence. Draws lie in 0..32767.
class TableRandom
{
public:
    explicit TableRandom(uint32_t seed) : iState(seed) {}

    int32_t Draw()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        iState = iState * 1103515245u + 12345u;
        return static_cast<int32_t>((iState / 65536u) % 32768u);
    }
    // A value in [-1, 1) in steps of 1/4096.
    float DrawUnit() { return static_cast<float>(Draw() % 8192 - 4096) / 4096.0f; }

private:
    uint32_t iState;
};

// Lattice cell and offsets of one coordinate.
struct Lattice
{
    int32_t b0, b1;
    // Signed distances from the lower and upper corner, then the eased blend weight.
    float r0, r1;
    float s;
};

// Beyond 2^62 every float is a multiple of 256: its cell offset is 0.
constexpr float kPerlinWholeLimit = 4611686018427387904.0f;

Lattice Setup(float v)
{
    // The shift lets the truncating cast below round down for negative v as far as -kTableSize. As
    // an example, t = 258.25 gives n = 258, b0 = 2, b1 = 3, r0 = 0.25, r1 = -0.75 and s = 0.15625.
    float t = v + static_cast<float>(Perlin::kTableSize);
    // Only the low 8 bits of the cell are used: a 64-bit cell serves
    // coordinates far past 2^31 (where a 32-bit one would overflow), and
    // larger ones, infinities and NaN lie on a cell corner.
    int64_t n = 0;
    // NaN fails both comparisons and so takes the else branch.
    if (t > -kPerlinWholeLimit && t < kPerlinWholeLimit)
        n = static_cast<int64_t>(t);
    else
        t = 0.0f;
    Lattice l;
    l.b0 = int32_t(n & kLatticeMask);
    // Cell 255 wraps to neighbour 0, which keeps the noise continuous where the pattern repeats.
    l.b1 = int32_t((n + 1) & kLatticeMask);
    l.r0 = t - static_cast<float>(n);
    l.r1 = l.r0 - 1.0f;
    l.s = l.r0 * l.r0 * (3.0f - 2.0f * l.r0);
    return l;
}

float Lerp(float s, float a, float b) { return a + s * (b - a); }

} // namespace

bool Perlin::Init()
{
    // The order of draws determines every table entry, so adding or moving one changes all later
    // noise. The first draw is 0, which makes aGradients1D[0] equal to -1.
    TableRandom random(0);
    for (int32_t i = 0; i < kTableSize; ++i) {
        aPermutation[i] = i;
        aGradients1D[i] = random.DrawUnit();

        float a = random.DrawUnit();
        float b = random.DrawUnit();
        float s = a * a + b * b + Math::kSmall;
        // When a and b are both zero, s equals kSmall and the gradient stays zero instead of being
        // scaled up.
        float k = s > Math::kSmall ? 1.0f / Math::Sqrt(s) : 0.0f;
        aGradients2D[i][0] = a * k;
        aGradients2D[i][1] = b * k;

        // Separate locals fix the draw order, which constructor arguments would leave unspecified.
        float x = random.DrawUnit();
        float y = random.DrawUnit();
        float z = random.DrawUnit();
        aGradients3D[i] = Vector3(x, y, z).Normalize();
    }
    // Swapping keeps each index in the table exactly once. This must finish before the copy below.
    for (int32_t i = 0; i < kTableSize; ++i) {
        int32_t j = random.Draw() % kTableSize;
        int32_t held = aPermutation[i];
        aPermutation[i] = aPermutation[j];
        aPermutation[j] = held;
    }
    // Repeats the start of each table past kTableSize, so that a permutation value plus a cell
    // index needs no second wrap.
    for (int32_t i = 0; i < kTableSize + 2; ++i) {
        aPermutation[kTableSize + i] = aPermutation[i];
        aGradients1D[kTableSize + i] = aGradients1D[i];
        aGradients2D[kTableSize + i][0] = aGradients2D[i][0];
        aGradients2D[kTableSize + i][1] = aGradients2D[i][1];
        aGradients3D[kTableSize + i] = aGradients3D[i];
    }
    return true;
}

float Perlin::Noise(float x)
{
    Lattice lx = Setup(x);
    // On a lattice point r0 and s are both 0, so the result is 0.
    float u = lx.r0 * aGradients1D[aPermutation[lx.b0]];
    float v = lx.r1 * aGradients1D[aPermutation[lx.b1]];
    return Lerp(lx.s, u, v);
}

float Perlin::Noise(float x, float y)
{
    Lattice lx = Setup(x);
    Lattice ly = Setup(y);
    int32_t i = aPermutation[lx.b0];
    int32_t j = aPermutation[lx.b1];
    // Chains the lookups so that each corner's gradient depends on both x and y.
    int32_t b00 = aPermutation[i + ly.b0];
    int32_t b10 = aPermutation[j + ly.b0];
    int32_t b01 = aPermutation[i + ly.b1];
    int32_t b11 = aPermutation[j + ly.b1];
    auto dot = [](int32_t g, float rx, float ry) {
        return aGradients2D[g][0] * rx + aGradients2D[g][1] * ry;
    };

    float a = Lerp(lx.s, dot(b00, lx.r0, ly.r0), dot(b10, lx.r1, ly.r0));
    float b = Lerp(lx.s, dot(b01, lx.r0, ly.r1), dot(b11, lx.r1, ly.r1));
    return Lerp(ly.s, a, b);
}

float Perlin::Noise(float x, float y, float z)
{
    Lattice lx = Setup(x);
    Lattice ly = Setup(y);
    Lattice lz = Setup(z);
    int32_t i = aPermutation[lx.b0];
    int32_t j = aPermutation[lx.b1];
    int32_t b00 = aPermutation[i + ly.b0];
    int32_t b10 = aPermutation[j + ly.b0];
    int32_t b01 = aPermutation[i + ly.b1];
    int32_t b11 = aPermutation[j + ly.b1];
    auto dot = [](int32_t g, float rx, float ry, float rz) {
        return aGradients3D[g].DotProduct(Vector3(rx, ry, rz));
    };

    // Blends the four corners of one z face; bz shifts the gradient index directly, without
    // another permutation lookup.
    auto layer = [&](int32_t bz, float rz) {
        float a = Lerp(lx.s, dot(b00 + bz, lx.r0, ly.r0, rz), dot(b10 + bz, lx.r1, ly.r0, rz));
        float b = Lerp(lx.s, dot(b01 + bz, lx.r0, ly.r1, rz), dot(b11 + bz, lx.r1, ly.r1, rz));
        return Lerp(ly.s, a, b);
    };
    float c = layer(lz.b0, lz.r0);
    float d = layer(lz.b1, lz.r1);
    return Lerp(lz.s, c, d);
}

float Perlin::Turbulence(float x, float f)
{
    float sum = 0.0f;
    // Runs at least once, even for f below 1. Starting at f = 8, it adds frequencies 8, 4, 2 and 1
    // with weights 1/8, 1/4, 1/2 and 1. f must not be zero, as it divides.
    do {
        sum += Noise(x * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

float Perlin::Turbulence(float x, float y, float f)
{
    float sum = 0.0f;
    do {
        sum += Noise(x * f, y * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

float Perlin::Turbulence(float x, float y, float z, float f)
{
    float sum = 0.0f;
    do {
        sum += Noise(x * f, y * f, z * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

} // namespace Tovarin::EngineCore
