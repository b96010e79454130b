#include "scene/ocean/IFFTransform.h"

#include "foundation/Memory.h"

#include <cmath>
#include <immintrin.h>

namespace Tovarin::EngineCore {

namespace {

constexpr float kIFFTransformNormalizeStart = 10000000.0f;
constexpr float kIFFTransformScaleEpsilon = 1e-6f;
// Side of the square tiles the transposes walk, so that both the rows read
// and the rows written stay in the cache.
constexpr int kIFFTransformTile = 16;
// Columns a pass takes through all its stages at once.
constexpr int kIFFTransformBlock = 64;

} // namespace

IFFTransform::~IFFTransform() { FreeArrays(); }

void IFFTransform::FreeArrays()
{
    Memory::FreeArray(pReal);
    Memory::FreeArray(pImaginary);
    Memory::FreeArray(pTransposedReal);
    Memory::FreeArray(pTransposedImaginary);
    Memory::FreeArray(pTwiddleCos);
    Memory::FreeArray(pTwiddleSin);
    Memory::FreeArray(pReversed);
}

bool IFFTransform::HasWideButterflies() { return __builtin_cpu_supports("avx2") != 0; }

void IFFTransform::UseWideButterflies(bool wide) { bWide = wide && HasWideButterflies(); }

bool IFFTransform::isPowerOf2(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p == n;
}

bool IFFTransform::Initialize(int n)
{
    if (!isPowerOf2(n))
        return false;
    FreeArrays();
    iSize = n;
    uint32_t const count = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
    uint32_t const half = n > 1 ? static_cast<uint32_t>(n / 2) : 1u;
    if (!Memory::AllocArray(count, pReal) || !Memory::AllocArray(count, pImaginary) ||
        !Memory::AllocArray(count, pTransposedReal) || !Memory::AllocArray(count, pTransposedImaginary) ||
        !Memory::AllocArray(half, pTwiddleCos) || !Memory::AllocArray(half, pTwiddleSin) ||
        !Memory::AllocArray(static_cast<uint32_t>(n), pReversed)) {
        FreeArrays();
        return false;
    }
    // Positive sines make the transform the inverse one.
    double const turn = 6.283185307179586 / double(n);
    for (uint32_t k = 0; k < half; ++k) {
        pTwiddleCos[k] = float(std::cos(turn * double(k)));
        pTwiddleSin[k] = float(std::sin(turn * double(k)));
    }
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < bits; ++bit)
            reversed |= ((i >> bit) & 1) << (bits - 1 - bit);
        pReversed[i] = reversed;
    }
    return true;
}

bool IFFTransform::SetSource(Vector2 const *source)
{
    if (source == nullptr)
        return false;
    pSource = source;
    return true;
}

namespace IFFTransformKernels {

// The butterfly loops are built twice: plainly (four values a step) and for
// AVX2 (eight values a step). The AVX2 build uses no fused multiply-add, so
// its arithmetic and rounding are those of the plain build, value by value.
// Each loop is written once and inlined into both builds.
#define IFFTRANSFORM_BODY inline __attribute__((always_inline))

// The butterflies of one stage between two rows, over count values of each.
IFFTRANSFORM_BODY void Butterflies(float *__restrict topRe, float *__restrict topIm,
                                   float *__restrict bottomRe, float *__restrict bottomIm, float wr, float wi,
                                   int count)
{
    for (int c = 0; c < count; ++c) {
        float const tr = wr * bottomRe[c] - wi * bottomIm[c];
        float const ti = wr * bottomIm[c] + wi * bottomRe[c];
        bottomRe[c] = topRe[c] - tr;
        bottomIm[c] = topIm[c] - ti;
        topRe[c] += tr;
        topIm[c] += ti;
    }
}

// Two stages at once over four rows r0..r3 (a span s apart): the stage of
// span s pairs (r0, r1) and (r2, r3) with twiddle w1, the stage of span 2s
// pairs (r0, r2) with w2 and (r1, r3) with w3. The same operations as the
// two stages one after the other, with each value loaded and stored once.
IFFTRANSFORM_BODY void TwoStages(float *__restrict re0, float *__restrict im0, float *__restrict re1,
                                 float *__restrict im1, float *__restrict re2, float *__restrict im2,
                                 float *__restrict re3, float *__restrict im3, float w1r, float w1i,
                                 float w2r, float w2i, float w3r, float w3i, int count)
{
    for (int c = 0; c < count; ++c) {
        float xr0 = re0[c], xi0 = im0[c], xr1 = re1[c], xi1 = im1[c];
        float xr2 = re2[c], xi2 = im2[c], xr3 = re3[c], xi3 = im3[c];
        float tr = w1r * xr1 - w1i * xi1;
        float ti = w1r * xi1 + w1i * xr1;
        xr1 = xr0 - tr;
        xi1 = xi0 - ti;
        xr0 += tr;
        xi0 += ti;
        tr = w1r * xr3 - w1i * xi3;
        ti = w1r * xi3 + w1i * xr3;
        xr3 = xr2 - tr;
        xi3 = xi2 - ti;
        xr2 += tr;
        xi2 += ti;
        tr = w2r * xr2 - w2i * xi2;
        ti = w2r * xi2 + w2i * xr2;
        re2[c] = xr0 - tr;
        im2[c] = xi0 - ti;
        re0[c] = xr0 + tr;
        im0[c] = xi0 + ti;
        tr = w3r * xr3 - w3i * xi3;
        ti = w3r * xi3 + w3i * xr3;
        re3[c] = xr1 - tr;
        im3[c] = xi1 - ti;
        re1[c] = xr1 + tr;
        im1[c] = xi1 + ti;
    }
}

#undef IFFTRANSFORM_BODY

using ButterfliesFunction = void (*)(float *__restrict, float *__restrict, float *__restrict,
                                     float *__restrict, float, float, int);
using TwoStagesFunction = void (*)(float *__restrict, float *__restrict, float *__restrict, float *__restrict,
                                   float *__restrict, float *__restrict, float *__restrict, float *__restrict,
                                   float, float, float, float, float, float, int);

#define IFFTRANSFORM_BUILD(suffix, attributes)                                                               \
    attributes void Butterflies##suffix(float *__restrict topRe, float *__restrict topIm,                    \
                                        float *__restrict bottomRe, float *__restrict bottomIm, float wr,    \
                                        float wi, int count)                                                 \
    {                                                                                                        \
        Butterflies(topRe, topIm, bottomRe, bottomIm, wr, wi, count);                                        \
    }                                                                                                        \
    attributes void TwoStages##suffix(float *__restrict re0, float *__restrict im0, float *__restrict re1,   \
                                      float *__restrict im1, float *__restrict re2, float *__restrict im2,   \
                                      float *__restrict re3, float *__restrict im3, float w1r, float w1i,    \
                                      float w2r, float w2i, float w3r, float w3i, int count)                 \
    {                                                                                                        \
        TwoStages(re0, im0, re1, im1, re2, im2, re3, im3, w1r, w1i, w2r, w2i, w3r, w3i, count);              \
    }

IFFTRANSFORM_BUILD(Plain, )
IFFTRANSFORM_BUILD(Wide, __attribute__((target("avx2"))))

#undef IFFTRANSFORM_BUILD

} // namespace IFFTransformKernels

void IFFTransform::TransformAcrossRows(float *re, float *im) const
{
    int const n = iSize;
    // A block of columns at a time goes through every stage while it stays
    // in the cache; the stages go two at a time, after a single first one
    // when their count is odd.
    int stages = 0;
    while ((1 << stages) < n)
        ++stages;
    using namespace IFFTransformKernels;
    ButterfliesFunction const butterflies = bWide ? ButterfliesWide : ButterfliesPlain;
    TwoStagesFunction const twoStages = bWide ? TwoStagesWide : TwoStagesPlain;
    for (int block = 0; block < n; block += kIFFTransformBlock) {
        int const width = n - block < kIFFTransformBlock ? n - block : kIFFTransformBlock;
        int span = 1;
        if (stages % 2 != 0) {
            for (int e = 0; e < n; e += 2) {
                int const top = e * n + block;
                int const bottom = top + n;
                butterflies(re + top, im + top, re + bottom, im + bottom, pTwiddleCos[0], pTwiddleSin[0],
                            width);
            }
            span = 2;
        }
        for (; span < n; span *= 4) {
            int const step = n / (2 * span);
            int const nextStep = n / (4 * span);
            for (int m = 0; m < span; ++m) {
                int const w1 = m * step;
                int const w2 = m * nextStep;
                int const w3 = (m + span) * nextStep;
                for (int e = m; e < n; e += 4 * span) {
                    float *r0 = re + e * n + block;
                    float *i0 = im + e * n + block;
                    int const s1 = span * n;
                    twoStages(r0, i0, r0 + s1, i0 + s1, r0 + 2 * s1, i0 + 2 * s1, r0 + 3 * s1, i0 + 3 * s1,
                              pTwiddleCos[w1], pTwiddleSin[w1], pTwiddleCos[w2], pTwiddleSin[w2],
                              pTwiddleCos[w3], pTwiddleSin[w3], width);
                }
            }
        }
    }
}

static_assert(sizeof(Vector2) == 2 * sizeof(float), "a spectrum value is its two parts, nothing else");

namespace IFFTransformMoves {

// Data movement only, four values a step with SSE (part of every x86-64
// processor): moving and negating values changes no bit of them.

// Row l of the planes gets source row rows[l], split into its real and
// imaginary parts.
void SplitRows(Vector2 const *__restrict source, int const *rows, float *__restrict re, float *__restrict im,
               int n)
{
    for (int l = 0; l < n; ++l) {
        float const *from = &source[rows[l] * n].x;
        float *toRe = re + l * n;
        float *toIm = im + l * n;
        for (int c = 0; c < n; c += 4) {
            __m128 const a = _mm_loadu_ps(from + 2 * c);
            __m128 const b = _mm_loadu_ps(from + 2 * c + 4);
            _mm_storeu_ps(toRe + c, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(toIm + c, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
}

// to[rows[k]][r] = from[r][k]: columns become rows, in the order rows
// gives, a 4 x 4 square at a time inside tiles that stay in the cache. The
// squares of four columns go down the rows one after the other, so that
// the four rows written fill in order: taken across the columns instead,
// the rows written jump by the bit reversal and (at 128 and above) keep
// evicting each other from the cache.
void TransposeRows(float const *__restrict from, int const *rows, float *__restrict to, int n, int tile)
{
    for (int rowTile = 0; rowTile < n; rowTile += tile) {
        int const rowEnd = rowTile + tile < n ? rowTile + tile : n;
        for (int columnTile = 0; columnTile < n; columnTile += tile) {
            int const columnEnd = columnTile + tile < n ? columnTile + tile : n;
            for (int k = columnTile; k < columnEnd; k += 4) {
                for (int r = rowTile; r < rowEnd; r += 4) {
                    __m128 v0 = _mm_loadu_ps(from + r * n + k);
                    __m128 v1 = _mm_loadu_ps(from + (r + 1) * n + k);
                    __m128 v2 = _mm_loadu_ps(from + (r + 2) * n + k);
                    __m128 v3 = _mm_loadu_ps(from + (r + 3) * n + k);
                    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
                    _mm_storeu_ps(to + rows[k] * n + r, v0);
                    _mm_storeu_ps(to + rows[k + 1] * n + r, v1);
                    _mm_storeu_ps(to + rows[k + 2] * n + r, v2);
                    _mm_storeu_ps(to + rows[k + 3] * n + r, v3);
                }
            }
        }
    }
}

// to[r][c] = from[c][r], negated where r + c is even.
void TransposeBack(float const *__restrict from, float *__restrict to, int n, int tile)
{
    __m128 const evenFirst = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
    __m128 const oddFirst = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0));
    for (int rowTile = 0; rowTile < n; rowTile += tile) {
        int const rowEnd = rowTile + tile < n ? rowTile + tile : n;
        for (int columnTile = 0; columnTile < n; columnTile += tile) {
            int const columnEnd = columnTile + tile < n ? columnTile + tile : n;
            for (int r = rowTile; r < rowEnd; r += 4) {
                // r and c are multiples of 4: rows r and r + 2 start at an
                // even place, rows r + 1 and r + 3 at an odd one.
                for (int c = columnTile; c < columnEnd; c += 4) {
                    __m128 v0 = _mm_loadu_ps(from + c * n + r);
                    __m128 v1 = _mm_loadu_ps(from + (c + 1) * n + r);
                    __m128 v2 = _mm_loadu_ps(from + (c + 2) * n + r);
                    __m128 v3 = _mm_loadu_ps(from + (c + 3) * n + r);
                    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
                    _mm_storeu_ps(to + r * n + c, _mm_xor_ps(v0, evenFirst));
                    _mm_storeu_ps(to + (r + 1) * n + c, _mm_xor_ps(v1, oddFirst));
                    _mm_storeu_ps(to + (r + 2) * n + c, _mm_xor_ps(v2, evenFirst));
                    _mm_storeu_ps(to + (r + 3) * n + c, _mm_xor_ps(v3, oddFirst));
                }
            }
        }
    }
}

} // namespace IFFTransformMoves

bool IFFTransform::Execute()
{
    if (pReal == nullptr || pImaginary == nullptr || pSource == nullptr)
        return false;
    int const n = iSize;
    if (n >= 4) {
        // Rows in bit-reversed order, straight from the source, then the
        // transform along the row index; columns become rows, in bit-reversed
        // order, and go through the same pass, which transforms along the
        // column index; back in place, every other result changing sign as
        // the spectrum is centred. Only the real results are kept.
        IFFTransformMoves::SplitRows(pSource, pReversed, pReal, pImaginary, n);
        TransformAcrossRows(pReal, pImaginary);
        IFFTransformMoves::TransposeRows(pReal, pReversed, pTransposedReal, n, kIFFTransformTile);
        IFFTransformMoves::TransposeRows(pImaginary, pReversed, pTransposedImaginary, n, kIFFTransformTile);
        TransformAcrossRows(pTransposedReal, pTransposedImaginary);
        IFFTransformMoves::TransposeBack(pTransposedReal, pReal, n, kIFFTransformTile);
        return true;
    }
    // The same steps one value at a time for sizes 1 and 2.
    for (int l = 0; l < n; ++l) {
        Vector2 const *row = pSource + pReversed[l] * n;
        for (int c = 0; c < n; ++c) {
            pReal[l * n + c] = row[c].x;
            pImaginary[l * n + c] = row[c].y;
        }
    }
    TransformAcrossRows(pReal, pImaginary);
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < n; ++r) {
            pTransposedReal[j * n + r] = pReal[r * n + pReversed[j]];
            pTransposedImaginary[j * n + r] = pImaginary[r * n + pReversed[j]];
        }
    }
    TransformAcrossRows(pTransposedReal, pTransposedImaginary);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            float const value = pTransposedReal[c * n + r];
            pReal[r * n + c] = ((r + c) & 1) != 0 ? value : -value;
        }
    }
    return true;
}

bool IFFTransform::Normalize(float scale)
{
    if (pReal == nullptr || pImaginary == nullptr)
        return false;
    uint32_t const count = static_cast<uint32_t>(iSize) * static_cast<uint32_t>(iSize);
    if (scale == 0.0f) {
        float lowest = kIFFTransformNormalizeStart;
        float highest = -kIFFTransformNormalizeStart;
        for (uint32_t i = 0; i < count; ++i) {
            lowest = std::fmin(lowest, pReal[i]);
            highest = std::fmax(highest, pReal[i]);
        }
        float const magnitude = std::fmax(std::fabs(lowest), std::fabs(highest));
        fPeak = std::fmax(fPeak, magnitude);
        scale = fPeak + kIFFTransformScaleEpsilon;
    }
    float const range = 2.0f * scale;
    for (uint32_t i = 0; i < count; ++i) {
        float const v = (pReal[i] + scale) / range;
        pReal[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    return true;
}

} // namespace Tovarin::EngineCore
