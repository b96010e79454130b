/*
 * Turns a block of 8-bit or 16-bit samples into a scaled spectrum. FFTSampleIter delivers one
 * channel as floats, fftTransformMag loads them as the real parts with zero imaginary parts,
 * Transform works in place on both arrays, and the lower half of the result goes to pOutput. Init
 * must have succeeded first, since it allocates the three arrays. The cosine and sine tables are
 * shared by all transforms and filled when the first one is constructed.
 */
#include "devices/FFTransform.h"

#include "foundation/Memory.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kFastInverseSqrtMagic = 0x5f375a84;

struct QuarterTurnTables
{
    float aCos[FFTransform::kTableSize];
    float aSin[FFTransform::kTableSize];
};

QuarterTurnTables &Tables()
{
    static QuarterTurnTables tables;
    return tables;
}

void FillTablesOnce()
{
    static std::once_flag filled;
    // call_once makes threads that construct transforms at the same time wait until the tables are
    // complete; after that they are just read.
    std::call_once(filled, [] {
        QuarterTurnTables &tables = Tables();
        for (int32_t k = 0; k < FFTransform::kTableSize; ++k) {
            double const angle = double(k) * 2.0 * M_PI / double(FFTransform::kTurnSteps);
            tables.aCos[k] = float(std::cos(angle));
            tables.aSin[k] = float(std::sin(angle));
        }
    });
}

// A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4. Zero is ruled out by the
// first test.
bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

// ---------------------------------------------------------------------------
// Sample iterator

int32_t FFTSampleIter::GetFrameCount() const
{
    if (pData == nullptr || iSize <= 0 || (iBytesPerSample != 1 && iBytesPerSample != 2))
        return 0;
    // Incomplete samples and frames are dropped: 4097 bytes of 16-bit stereo give 2048 samples and
    // 1024 frames. The read position is not taken into account.
    int32_t const samples = iSize / iBytesPerSample;
    return bInterleavedStereo ? samples / 2 : samples;
}

float FFTSampleIter::ReadNextSample()
{
    int32_t at = iPosition;
    if (bInterleavedStereo && iChannelSelector == 1)
        at += iBytesPerSample;
    float value = 0.0f;
    // A read outside the block gives 0, yet the position still advances. 16-bit samples are signed
    // with the low byte first: 0x34, 0x12 is 4660.
    if (at >= 0 && at + iBytesPerSample <= iSize) {
        if (iBytesPerSample == 1)
            value = float(int8_t(pData[at]));
        else
            value = float(int16_t(uint16_t(pData[at] | (pData[at + 1] << 8))));
    }
    iPosition += bInterleavedStereo ? 2 * iBytesPerSample : iBytesPerSample;
    return value;
}

// ---------------------------------------------------------------------------
// Transform

FFTransform::FFTransform() { FillTablesOnce(); }

FFTransform::~FFTransform() { Free(); }

void FFTransform::Free()
{
    Memory::FreeArray(pOutput);
    Memory::FreeArray(pReal);
    Memory::FreeArray(pImaginary);
    pOutput = pReal = pImaginary = nullptr;
    iMaxSize = 0;
}

bool FFTransform::Init(int sampleRate, int maxSize)
{
    // Frees the arrays of an earlier Init. If an allocation fails, the ones already made are freed
    // too and the maximum size stays 0.
    Free();
    iSampleRate = sampleRate;
    iSize = 0;
    if (maxSize <= 0 || !Memory::AllocArray(uint32_t(maxSize), pOutput) ||
        !Memory::AllocArray(uint32_t(maxSize), pReal) || !Memory::AllocArray(uint32_t(maxSize), pImaginary)) {
        Free();
        return false;
    }
    iMaxSize = maxSize;
    return true;
}

// cos and sin of step x 2 pi / 8192 for steps below half a turn.
void FFTransform::Twiddle(int32_t step, float &c, float &s)
{
    QuarterTurnTables const &tables = Tables();
    if (step < kTableSize) {
        c = tables.aCos[step];
        s = tables.aSin[step];
    } else {
        // In the second quarter cos(a + 90°) is -sin(a) and sin(a + 90°) is cos(a). Step 3072, or
        // 135°, reads entry 1024 and gives about -0.707 and 0.707.
        c = -tables.aSin[step - kTableSize];
        s = tables.aCos[step - kTableSize];
    }
}

// Decimation in frequency over log2(count) stages, then the bit-reversal
// that puts X_m at index m.
void FFTransform::Transform(int32_t count)
{
    for (int32_t length = count; length >= 2; length >>= 1) {
        int32_t const half = length / 2;
        // Scales k to table steps; k * stride stays below 4096, as Twiddle requires. With length 8
        // the stride is 1024 and k = 3 gives step 3072.
        int32_t const stride = kTurnSteps / length;
        for (int32_t k = 0; k < half; ++k) {
            float c = 1.0f;
            float s = 0.0f;
            Twiddle(k * stride, c, s);
            for (int32_t start = k; start < count; start += length) {
                int32_t const other = start + half;
                float const dr = pReal[start] - pReal[other];
                float const di = pImaginary[start] - pImaginary[other];
                pReal[start] += pReal[other];
                pImaginary[start] += pImaginary[other];
                // Times e^(-i angle).
                pReal[other] = dr * c + di * s;
                pImaginary[other] = di * c - dr * s;
            }
        }
    }
    // j counts in bit-reversed order beside i, and i < j swaps each pair once. For 8 values that
    // exchanges 1 with 4 and 3 with 6.
    for (int32_t i = 1, j = 0; i < count; ++i) {
        int32_t bit = count >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            std::swap(pReal[i], pReal[j]);
            std::swap(pImaginary[i], pImaginary[j]);
        }
    }
}

float FFTransform::FastMagnitude(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // Halving the bits of the float gives a first guess at 1 / sqrt(x), so x must not be negative.
    // An x of 0 yields a tiny positive number instead of 0.
    bits = kFastInverseSqrtMagic - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    y = y * (1.5f - 0.5f * x * y * y);
    return 1.0f / y;
}

bool FFTransform::fftTransformMag(FFTSampleIter &iter, bool realPart)
{
    int32_t const count = iter.GetFrameCount();
    // Blocks above 2048 frames are refused even when Init allowed more, and so is an empty block,
    // since 0 is no power of two.
    if (pOutput == nullptr || pReal == nullptr || pImaginary == nullptr || count > iMaxSize ||
        !IsPowerOfTwo(count) || count > kTurnSteps / 4)
        return false;
    iSize = count;
    for (int32_t i = 0; i < count; ++i) {
        pReal[i] = iter.ReadNextSample();
        pImaginary[i] = 0.0f;
    }
    Transform(count);
    float const scale = 2.0f / float(count);
    for (int32_t m = 0; m < count / 2; ++m) {
        if (realPart)
            pOutput[m] = pReal[m] * scale;
        else {
            float const magnitude = FastMagnitude(pReal[m] * pReal[m] + pImaginary[m] * pImaginary[m]);
            // A sine of amplitude 100 in bin 1 of 8 frames has magnitude 400, and 400 * 2 / 8 is
            // 100. A constant 100 sums to 800 in bin 0, hence the division by 8 alone.
            pOutput[m] = m == 0 ? magnitude / float(count) : magnitude * scale;
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
