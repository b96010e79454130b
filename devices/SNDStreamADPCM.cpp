// The engine's ADPCM voice format: IMA ADPCM codes, two to a byte with the
// earlier sample in the high nibble, and an in-band block header (marker,
// step index, predictor) before the first data byte and after every 256.
#include "devices/SNDStream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr int16_t kStepTable[SNDStream::kMaxStepIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// A header met with fewer samples than this left to decode is passed over
// and decoding ends there.
constexpr uint32_t kMinSamplesAfterHeader = 9;

// The encoder's input gain in 16.16: G = 6g / (1 + g^2) - 0.2g with
// g = 1024 / 8912, every product and the quotient truncated.
constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t FixedMul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 16); }
constexpr int32_t FixedDiv(int32_t a, int32_t b) { return int32_t((int64_t(a) << 16) / b); }
constexpr int32_t kGainG = int32_t(int64_t(1024) * kFixedOne / 8912);
constexpr int32_t kFixedPointTwo = 13107;
// In numbers: kGainG is 7530, the quotient of 45180 and 66401 is 44591, and taking off 1505 leaves
// 43086, a gain of about 0.657.
constexpr int32_t kEncoderTargetGain =
    FixedDiv(FixedMul(6 * kFixedOne, kGainG), kFixedOne + FixedMul(kGainG, kGainG)) -
    FixedMul(kFixedPointTwo, kGainG);

// Above this the noise floor is not followed any more.
constexpr float kNoiseFloorLimit = 16000.0f;
constexpr float kNoiseFloorKeep = 0.8f;
constexpr float kNoiseFloorFollow = 0.2f;
constexpr float kNoiseFloorLift = 1.5f;

// A decode pass never asks for more than this many samples, whatever the
// clocks say (about six minutes at 48 kHz).
constexpr double kMaxDueSamples = double(1 << 24);

int ClampSample(int value) { return std::clamp(value, -32768, 32767); }

// The sign bit is masked off: codes 0 to 3 move one step down the table and 4 to 7 move 2 to 8 up.
// The clamp keeps the result a valid index into kStepTable.
uint8_t AdjustIndex(uint8_t index, int code)
{
    return uint8_t(std::clamp(int(index) + kIndexAdjust[code & 7], 0, int(SNDStream::kMaxStepIndex)));
}

int16_t TruncateTo16Bits(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Values past 16 bits wrap instead of saturating: 40000 becomes -25536. The clamp comes first
    // because converting a number outside the int32_t range is undefined.
    double const clamped = std::clamp(double(value), -2147483648.0, 2147483647.0);
    return int16_t(uint16_t(uint32_t(int32_t(clamped)) & 0xFFFF));
}

uint32_t SmallestPowerOfTwoNotBelow(uint32_t value)
{
    uint32_t power = 1;
    // The loop stops at the top bit, since one more shift would give 0 and it would never end. 5
    // gives 8, and 0 gives 1.
    while (power < value && power < 0x80000000u)
        power <<= 1;
    return power;
}

} // namespace

// ---------------------------------------------------------------------------
// Decoding

int SNDStream::DecodeCode(int code)
{
    // The step is read before the index moves, as in EncodeSample; another order would part the
    // decoder from the encoder. From predictor 0 and index 0, code 7 adds 49 >> 2 = 12 plus 7 >> 3
    // = 0, so the predictor becomes 12 and the index 8.
    int const step = kStepTable[iStepIndex];
    iStepIndex = AdjustIndex(iStepIndex, code);
    int const diff = ((step * (code & 7)) >> 2) + (step >> 3);
    int const predictor = ClampSample((code & 8) != 0 ? iPredictor - diff : iPredictor + diff);
    iPredictor = int16_t(predictor);
    uint16_t const magnitude = uint16_t(std::abs(predictor));
    iPeak = std::max(iPeak, magnitude);
    unsigned char const bytes[2] = {uint8_t(predictor & 0xFF), uint8_t((predictor >> 8) & 0xFF)};
    oOutput.oBuffer.AddData(2, bytes);
    return predictor;
}

// Every read stays inside the input: a header cut by its end waits for the
// rest, and a header whose step index is past the table is no header.
void SNDStream::DecodeSamples(uint32_t samples)
{
    unsigned char const *input = oInput.GetData();
    uint32_t const end = oInput.GetDataSize();
    uint32_t position = iConsumed;
    while (samples >= 2 && position < end) {
        // The counter has 8 bits and wraps after 256 data bytes, which is where the next header is
        // due. When no valid header is found it goes back to 0: the byte is decoded as data and
        // the following one is tested too, until a header turns up.
        if (iBlockByteCounter++ == 0) {
            if (input[position] == kBlockMarker) {
                if (end - position < kBlockHeaderBytes) {
                    iBlockByteCounter = 0;
                    break;
                }
                if (samples < kMinSamplesAfterHeader) {
                    position += kBlockHeaderBytes;
                    break;
                }
                if (input[position + 1] <= kMaxStepIndex) {
                    iStepIndex = input[position + 1];
                    iPredictor = int16_t(uint16_t(input[position + 2] | (input[position + 3] << 8)));
                    position += kBlockHeaderBytes;
                    if (position >= end)
                        break;
                } else
                    iBlockByteCounter = 0;
            } else
                iBlockByteCounter = 0;
        }
        uint8_t const byte = input[position++];
        DecodeCode(byte >> 4);
        DecodeCode(byte & 0x0F);
        samples -= 2;
    }
    iConsumed = position;
}

// Turns elapsed clock time into samples to decode. With no input pending, a pass just records what
// waits and sets fCursor to the clock. Later passes decode what has come due since, or start over
// in that way when too little input is left.
void SNDStream::DecodeStep()
{
    if (iKind != kKindADPCM || (iModeFlags & kModeDecode) == 0)
        return;
    LockInputAudioBuffer();
    int64_t const available = int64_t(oInput.GetDataSize()) - int64_t(iConsumed);
    if (iPendingInput > 0) {
        double const due = std::clamp(std::trunc(double(fClock - fCursor + fDrift) * double(iFrequency)),
                                      -1.0, kMaxDueSamples);
        // Less than one byte's worth is due; fCursor stays put, so the time adds up for a later
        // pass.
        if (due < 2.0) {
            UnlockInputAudioBuffer();
            return;
        }
        int64_t const bytes = int64_t(due) / 2;
        // At 8000 Hz, 1/32 second after the last pass and without drift, 250 samples or 125 bytes
        // are due; with 4 more for headers, at least 130 bytes must wait.
        if (available > bytes + 4 * (bytes / 64)) {
            // The input lock is already held. EncodeStep nests the two in the same order; taking
            // them the other way round elsewhere could deadlock.
            LockOutputAudioBuffer();
            // One pass writes at most its due samples, two bytes each,
            // whatever input waits.
            uint32_t const samples = uint32_t(due) & ~1u;
            oOutput.oBuffer.Reserve(oOutput.oBuffer.GetDataSize() + 2 * samples);
            DecodeSamples(samples);
            iPendingInput = int32_t(std::max<int64_t>(int64_t(oInput.GetDataSize()) - iConsumed, 0));
            bHasDecoded = true;
            // Passes that come late are made up for by decoding ahead.
            float const late = fClock - fCursor;
            // If the last gap was 0.02 s and this one is 0.05 s, fDrift grows by 0.03 s, and that
            // much more is due on the next pass. It stays until a pass runs short of input.
            if (fLastStep > 0.0f && 2.0f * fLastStep < late + fDrift)
                fDrift += late - fLastStep;
            fLastStep = late;
            fCursor = fClock;
            UnlockOutputAudioBuffer();
            UnlockInputAudioBuffer();
            return;
        }
        fDrift = 0.0f;
    }
    iPendingInput = int32_t(std::clamp<int64_t>(available, 0, INT32_MAX));
    fCursor = fClock;
    UnlockInputAudioBuffer();
}

// ---------------------------------------------------------------------------
// Encoding

// Lifts the weakest part of the spectrum to the running noise floor, so
// that background noise sounds steady instead of pumping.
void SNDStream::ApplyNoiseFloor(int16_t *samples, uint32_t count)
{
    if (aWork.GetCount() < 2 * count)
        aWork.AddEmpty(2 * count - aWork.GetCount(), true);
    float *work = aWork.GetData();
    for (uint32_t i = 0; i < count; ++i)
        work[i] = float(samples[i]);
    // Neighbouring samples act as the real and imaginary parts of count / 2 complex values; zeros
    // fill the rest of the transform.
    std::fill(work + count, work + 2 * count, 0.0f);
    ComputeFFT(work, count, 1);
    float smallest = FLT_MAX;
    for (uint32_t k = 0; k < (count + 1) / 2; ++k)
        smallest = std::min(smallest, std::fabs(work[2 * k]));
    // The first block, or a floor out of range, just sets a new floor and leaves the samples
    // unchanged.
    if (!(fNoiseFloor > 0.0f && fNoiseFloor < kNoiseFloorLimit)) {
        fNoiseFloor = smallest;
        return;
    }
    // From a floor of 100 and a smallest value of 50 the floor moves to 90, and real parts below
    // 135 are raised to that size with their sign kept.
    fNoiseFloor = kNoiseFloorKeep * fNoiseFloor + kNoiseFloorFollow * smallest;
    float const lifted = kNoiseFloorLift * fNoiseFloor;
    for (uint32_t k = 0; k < count / 2; ++k)
        if (std::fabs(work[2 * k]) < lifted)
            work[2 * k] = std::signbit(work[2 * k]) ? -lifted : lifted;
    ComputeFFT(work, count, -1);
    // The division makes up for ComputeFFT not normalising.
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = TruncateTo16Bits(work[i] / float(count));
}

void SNDStream::EncodeSample(int sample, uint8_t &pending, bool &havePending)
{
    Buffer &output = oOutput.oBuffer;
    // The gain covers half the distance to its target at each sample: from 65536 it goes to 54311,
    // then 48698, and settles at 43086.
    iEncoderGain = (iEncoderGain + kEncoderTargetGain) >> 1;
    int const scaled = int((int64_t(sample) * iEncoderGain) >> 16);
    // This is tested when a new byte starts, so a header cannot split one. The header holds the
    // predictor and index from before this sample, which the decoder needs for the codes that
    // follow.
    if (!havePending && iBlockByteCounter++ == 0) {
        unsigned char const header[kBlockHeaderBytes] = {kBlockMarker, iStepIndex,
                                                         uint8_t(uint16_t(iPredictor) & 0xFF),
                                                         uint8_t(uint16_t(iPredictor) >> 8)};
        output.AddData(kBlockHeaderBytes, header);
    }
    int const step = kStepTable[iStepIndex];
    int const diff = scaled - iPredictor;
    // With step 7, predictor 0 and a scaled sample of 5, the code is 20 / 7 = 2 and delta is 14 >>
    // 2 = 3. The predictor becomes 3, the value the decoder will reach, and not 5, so rounding
    // errors do not build up.
    int code = std::min(4 * std::abs(diff) / step, 7);
    int const delta = ((step * code) >> 2) + (step >> 3);
    iPredictor = int16_t(ClampSample(diff < 0 ? iPredictor - delta : iPredictor + delta));
    if (diff < 0)
        code |= 8;
    iStepIndex = AdjustIndex(iStepIndex, code);
    if (!havePending) {
        pending = uint8_t(code << 4);
        havePending = true;
    } else {
        uint8_t const byte = uint8_t(pending | code);
        output.AddData(1, &byte);
        havePending = false;
    }
}

// False means that the stream is not encoding or that its last output has not been taken yet. True
// also covers a pass that is still waiting for enough input.
bool SNDStream::EncodeStep()
{
    if ((iStateFlags & kStateClosed) != 0 || iKind != kKindADPCM || (iModeFlags & kModeEncode) == 0)
        return false;
    LockInputAudioBuffer();
    LockOutputAudioBuffer();
    bool const consumerBehind = !oOutput.oBuffer.IsEmpty();
    uint32_t const size = oInput.GetDataSize();
    uint32_t const available = size > iConsumed ? size - iConsumed : 0;
    // The chunk is a power of two at or above the waiting bytes, and half of it is encoded, so the
    // copy below stays inside the input. At 8000 Hz that half must exceed 1000, so encoding starts
    // at 1025 waiting bytes: chunk 2048, 1024 bytes, 512 samples.
    uint32_t const chunk = available < 3 ? 2 : std::max(SmallestPowerOfTwoNotBelow(available), 4u);
    if (consumerBehind || uint32_t(iFrequency) / 8 >= chunk / 2) {
        UnlockOutputAudioBuffer();
        UnlockInputAudioBuffer();
        return !consumerBehind;
    }
    uint32_t const count = chunk / 4;
    // The samples are worked on in place, so that the shaped ones are what
    // the codes describe.
    static_assert(sizeof(int16_t) == 2);
    Array<int16_t> samples;
    samples.AddEmpty(count, true);
    std::memcpy(samples.GetData(), oInput.GetData(iConsumed), count * 2);
    ApplyNoiseFloor(samples.GetData(), count);
    oInput.WriteDataAt(count * 2, samples.GetData(), iConsumed);
    uint8_t pending = 0;
    bool havePending = false;
    for (uint32_t i = 0; i < count; ++i)
        EncodeSample(samples[i], pending, havePending);
    if (havePending)
        oOutput.oBuffer.AddData(1, &pending);
    iConsumed += chunk / 2;
    fCursor += float(chunk / 2) / float(uint32_t(iChannelCount) * iFrequency * 2);
    UnlockOutputAudioBuffer();
    UnlockInputAudioBuffer();
    return true;
}

// ---------------------------------------------------------------------------
// The encoder's transform: bit-reversal reordering, then butterflies over
// spans 1, 2, 4 ... with the twiddle factor advanced by the trigonometric
// recurrence.

void SNDStream::ComputeFFT(float *data, uint32_t count, int sign)
{
    uint32_t const n = count << 1;
    uint32_t j = 1;
    for (uint32_t i = 1; i < n; i += 2) {
        // Both indices count floats from 1, and j follows i in bit-reversed order. Swapping when j
        // is the larger one keeps a pair from being swapped back.
        if (j > i) {
            std::swap(data[j - 1], data[i - 1]);
            std::swap(data[j], data[i]);
        }
        uint32_t m = count;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (uint32_t mmax = 2; n > mmax; mmax <<= 1) {
        uint32_t const istep = mmax << 1;
        double const theta = double(sign) * (2.0 * M_PI / double(mmax));
        double const half = std::sin(0.5 * theta);
        // This equals cos(theta) - 1, without the digits lost by subtracting 1 from a cosine close
        // to it.
        double const wpr = -2.0 * half * half;
        double const wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (uint32_t m = 1; m < mmax; m += 2) {
            for (uint32_t i = m; i <= n; i += istep) {
                uint32_t const k = i + mmax;
                float const tempr = float(wr * data[k - 1] - wi * data[k]);
                float const tempi = float(wr * data[k] + wi * data[k - 1]);
                data[k - 1] = data[i - 1] - tempr;
                data[k] = data[i] - tempi;
                data[i - 1] += tempr;
                data[i] += tempi;
            }
            // The update of wi needs wr as it was before this step.
            double const previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
}

} // namespace Tovarin::EngineCore
