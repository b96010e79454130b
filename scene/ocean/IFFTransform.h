#pragma once

#include "foundation/Vector2.h"

namespace Tovarin::EngineCore {

// A square, power-of-two, inverse two-dimensional Fourier transform of a
// centred complex spectrum, worked in place on two float arrays kept from
// one call to the next. Its real results can be mapped to [0, 1] against
// the largest magnitude seen so far, so that heights stay steady from frame
// to frame. One thread at a time.
class IFFTransform
{
public:
    IFFTransform() = default;
    ~IFFTransform();
    IFFTransform(IFFTransform const &) = delete;
    IFFTransform &operator=(IFFTransform const &) = delete;

    // True when n is 1, 2, 4, ...; 0 is not.
    static bool isPowerOf2(int n);

    // Allocates the arrays for n x n values; false when n is not a power of
    // two or memory runs out.
    bool Initialize(int n);
    // The spectrum to transform, n x n (re, im) values row by row; not
    // owned. False for null.
    bool SetSource(Vector2 const *source);
    // Transforms the source; false without arrays or source.
    bool Execute();
    // Maps every real result v to (v + scale) / (2 scale), clamped to
    // [0, 1]. Scale 0 uses the largest magnitude seen so far (plus 1e-6).
    bool Normalize(float scale);

    // The butterflies run eight values a step where the processor has AVX2
    // (the default there) and four otherwise; both give the same bits.
    // UseWideButterflies(false) keeps to the plain build; true takes the
    // AVX2 one only where the processor has it.
    static bool HasWideButterflies();
    void UseWideButterflies(bool wide);
    bool UsesWideButterflies() const { return bWide; }

    float GetValue(int row, int column) const { return pReal[column + row * iSize]; }
    float const *GetValues() const { return pReal; }
    int GetSize() const { return iSize; }
    float GetPeak() const { return fPeak; }

private:
    void FreeArrays();
    // Transforms along the row index of n x n values whose rows stand in
    // bit-reversed order: each butterfly combines two whole rows, so every
    // inner loop walks contiguous values.
    void TransformAcrossRows(float *re, float *im) const;

    Vector2 const *pSource = nullptr;
    float *pReal = nullptr;
    float *pImaginary = nullptr;
    // The transposed values between the two passes.
    float *pTransposedReal = nullptr;
    float *pTransposedImaginary = nullptr;
    // e^(2 pi i k / n) for k < n / 2, and the bit reversal of 0 .. n - 1.
    float *pTwiddleCos = nullptr;
    float *pTwiddleSin = nullptr;
    int *pReversed = nullptr;
    int iSize = -1;
    bool bWide = HasWideButterflies();
    float fPeak = -1.0f;
};

} // namespace Tovarin::EngineCore
