#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Walks 8-bit or 16-bit samples for a transform: one channel of an
// interleaved pair, or every sample of a mono block.
class FFTSampleIter
{
public:
    // 1 reads the second channel of an interleaved pair; any other value
    // the first.
    int32_t iChannelSelector = 0;
    unsigned char const *pData = nullptr;
    int32_t iSize = 0;
    int32_t iBytesPerSample = 0;
    bool bInterleavedStereo = false;
    int32_t iPosition = 0;

    int32_t GetFrameCount() const;
    // The sample at the read position, then one frame further.
    float ReadNextSample();
};

// The spectrum analyser's transform: a radix-2 FFT over at most a fixed
// number of samples, with its twiddles from shared quarter-turn tables.
class FFTransform
{
public:
    static constexpr int32_t kTableSize = 2048;
    // The tables hold a quarter of a turn of this many steps.
    static constexpr int32_t kTurnSteps = 8192;

    FFTransform();
    ~FFTransform();
    FFTransform(FFTransform const &) = delete;
    FFTransform &operator=(FFTransform const &) = delete;

    bool Init(int sampleRate, int maxSize);
    // Transforms the iterator's frames (a power of two, at most the maximum
    // size) into GetOutput(): for m below half the count, the real part of
    // X_m (realPart) or its magnitude, scaled so that a full-scale sine
    // reads its amplitude.
    bool fftTransformMag(FFTSampleIter &iter, bool realPart);

    float const *GetOutput() const { return pOutput; }
    int32_t GetSize() const { return iSize; }
    int32_t GetMaxSize() const { return iMaxSize; }

    // The magnitude as the analyser takes it: the reciprocal of one Newton
    // step of the fast inverse square root of x.
    static float FastMagnitude(float x);

private:
    void Free();
    void Transform(int32_t count);
    static void Twiddle(int32_t step, float &c, float &s);

    int32_t iSampleRate = 0;
    int32_t iSize = 0;
    int32_t iMaxSize = 0;
    float *pOutput = nullptr;
    float *pReal = nullptr;
    float *pImaginary = nullptr;
};

} // namespace Tovarin::EngineCore
