#include "scene/ocean/IFFTransform.h"

#include "foundation/Memory.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// The next value of a bit-reversed counter over n positions.
int IFFTransformNextReversed(int b, int n)
{
    int h = n / 2;
    while (h > 0 && b >= h) {
        b -= h;
        h /= 2;
    }
    return b + h;
}

constexpr float kIFFTransformNormalizeStart = 10000000.0f;
constexpr float kIFFTransformScaleEpsilon = 1e-6f;

} // namespace

IFFTransform::~IFFTransform() { FreeArrays(); }

void IFFTransform::FreeArrays()
{
    Memory::FreeArray(pReal);
    Memory::FreeArray(pImaginary);
}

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
    if (!Memory::AllocArray(count, pReal) || !Memory::AllocArray(count, pImaginary)) {
        FreeArrays();
        return false;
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

void IFFTransform::TransformLines(int stride, int step)
{
    int const n = iSize;
    for (int line = 0; line < n; ++line) {
        float *re = pReal + line * step;
        float *im = pImaginary + line * step;
        // Twiddle steps e^(i pi / span) from the half-angle recurrence:
        // positive sines make the transform the inverse one.
        float stepCos = -1.0f;
        float stepSin = 0.0f;
        for (int span = 1; span < n; span *= 2) {
            float wr = 1.0f;
            float wi = 0.0f;
            for (int m = 0; m < span; ++m) {
                for (int e = m; e < n; e += 2 * span) {
                    int const top = e * stride;
                    int const bottom = (e + span) * stride;
                    float const tr = wr * re[bottom] - wi * im[bottom];
                    float const ti = wr * im[bottom] + wi * re[bottom];
                    re[bottom] = re[top] - tr;
                    im[bottom] = im[top] - ti;
                    re[top] += tr;
                    im[top] += ti;
                }
                float const next = wr * stepCos - wi * stepSin;
                wi = wr * stepSin + wi * stepCos;
                wr = next;
            }
            stepSin = std::sqrt((1.0f - stepCos) * 0.5f);
            stepCos = std::sqrt((1.0f + stepCos) * 0.5f);
        }
    }
}

bool IFFTransform::Execute()
{
    if (pReal == nullptr || pImaginary == nullptr || pSource == nullptr)
        return false;
    int const n = iSize;
    // Rows in bit-reversed order, straight from the source.
    for (int l = 0, b = 0; l < n; ++l) {
        for (int c = 0; c < n; ++c) {
            pReal[l * n + c] = pSource[b * n + c].x;
            pImaginary[l * n + c] = pSource[b * n + c].y;
        }
        b = IFFTransformNextReversed(b, n);
    }
    // Columns in bit-reversed order, by exchanges.
    for (int l = 0, c = 0; l < n - 1; ++l) {
        if (l < c) {
            for (int row = 0; row < n; ++row) {
                std::swap(pReal[row * n + l], pReal[row * n + c]);
                std::swap(pImaginary[row * n + l], pImaginary[row * n + c]);
            }
        }
        c = IFFTransformNextReversed(c, n);
    }
    TransformLines(1, n);
    TransformLines(n, 1);
    // The spectrum is centred: every other result changes sign.
    for (int row = 0; row < n; ++row) {
        for (int c = (row & 1); c < n; c += 2)
            pReal[row * n + c] = -pReal[row * n + c];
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
