#include "devices/SNDDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned kVAGHeaderSize = 64;
constexpr unsigned kVAGBlockSize = 16;
constexpr unsigned kVAGSamplesPerBlock = 28;
constexpr unsigned kVAGBlockOutputBytes = kVAGSamplesPerBlock * 2;
constexpr unsigned char kVAGEndFlags = 7;
constexpr int kVAGPredictorCount = 5;

// Filter coefficients (k0, k1) of each predictor.
constexpr double kVAGFilters[kVAGPredictorCount][2] = {
    {0.0, 0.0}, {0.9375, 0.0}, {1.796875, -0.8125}, {1.53125, -0.859375}, {1.90625, -0.9375}};

int16_t VAGToSample(double value) { return int16_t(std::trunc(std::clamp(value + 0.5, -32768.0, 32767.0))); }

} // namespace

// PS-ADPCM: a 64-byte header, then 16-byte blocks of a predictor/shift
// byte, a flags byte and 28 four-bit samples, low nibble first. An image
// too short for one block, a block cut short by the end of the data, an
// unknown predictor or a decode that yields nothing is refused; a full
// output stops at a block boundary and says so.
bool SNDDevice::DecompressVAG(char const *data, unsigned size, unsigned capacity, char *out,
                              unsigned &outSize, bool &tooSmall)
{
    outSize = 0;
    tooSmall = false;
    if (data == nullptr || out == nullptr || size < kVAGHeaderSize + kVAGBlockSize)
        return false;
    auto const *bytes = reinterpret_cast<unsigned char const *>(data);
    double s1 = 0.0;
    double s2 = 0.0;
    for (unsigned offset = kVAGHeaderSize; offset < size; offset += kVAGBlockSize) {
        if (size - offset < kVAGBlockSize)
            return false;
        unsigned char const *block = bytes + offset;
        int const predictor = block[0] >> 4;
        int const shift = block[0] & 0x0F;
        if (block[1] == kVAGEndFlags)
            break;
        if (predictor >= kVAGPredictorCount)
            return false;
        if (capacity - outSize < kVAGBlockOutputBytes) {
            tooSmall = true;
            break;
        }
        for (unsigned i = 0; i < kVAGSamplesPerBlock; ++i) {
            unsigned char const pair = block[2 + i / 2];
            int const nibble = (i & 1) != 0 ? pair >> 4 : pair & 0x0F;
            int const signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            double const sample = double((signedNibble * 4096) >> shift) + s1 * kVAGFilters[predictor][0] +
                                  s2 * kVAGFilters[predictor][1];
            s2 = s1;
            s1 = sample;
            int16_t const value = VAGToSample(sample);
            out[outSize++] = char(uint16_t(value) & 0xFF);
            out[outSize++] = char(uint16_t(value) >> 8);
        }
    }
    return outSize > 0;
}

} // namespace Tovarin::EngineCore
