#include "devices/SNDDevice.h"

#include "devices/sound/OGGDecompressor.h"
#include "devices/sound/OggMemoryReader.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Room added to the decoded size the header gives.
constexpr uint32_t kOutputMargin = 128;
// A header that promises more PCM than this many times the image's own
// size is not trusted with an allocation of that size.
constexpr uint32_t kMaxTrustedExpansion = 64;
// A growing decode starts with this many bytes per byte of image, and
// never holds more than the largest sound.
constexpr uint32_t kGrowingStartExpansion = 8;
constexpr uint32_t kMaxGrowingSoundSize = 256u << 20;
constexpr uint32_t kMinFreeRoom = 4096;

// Bytes of 16-bit PCM the whole stream decodes to, when it can say.
unsigned DecodedSizeOf(OggMemoryReader const &reader)
{
    int64_t const bytes = reader.GetTotalBytes();
    return bytes >= 0 && bytes < int64_t(SNDDevice::kUnknownDecodedSize) ? unsigned(bytes)
                                                                        : SNDDevice::kUnknownDecodedSize;
}

// Decodes the whole stream into a buffer that grows as it fills.
bool DecompressOGGGrowing(char const *data, unsigned size, Buffer &out, uint32_t &outSize)
{
    outSize = 0;
    OggMemoryReader reader;
    if (!reader.Open(data, size))
        return false;
    for (;;) {
        if (out.GetCapacity() - outSize < kMinFreeRoom) {
            uint32_t const grown =
                std::min(std::max(out.GetCapacity() * 2, kMinFreeRoom * 4), kMaxGrowingSoundSize);
            // The bytes decoded so far are the buffer's size: growing keeps them.
            out.SetDataSize(outSize);
            if (grown <= out.GetCapacity() || !out.Reserve(grown))
                return false;
        }
        uint32_t const before = outSize;
        char *base = reinterpret_cast<char *>(out.GetData());
        outSize += reader.Read(base + outSize, out.GetCapacity() - outSize);
        if (outSize < out.GetCapacity() || outSize == before)
            break;
    }
    out.SetDataSize(outSize);
    return outSize > 0;
}

} // namespace

bool SNDDevice::ReadHeaderInfosOGG(char const *data, unsigned size, unsigned &channels, unsigned &frequency,
                                   float &length, unsigned &decodedSize)
{
    OggMemoryReader reader;
    if (!reader.Open(data, size))
        return false;
    channels = reader.GetChannelCount();
    frequency = reader.GetRate();
    length = float(reader.GetTotalTime());
    decodedSize = DecodedSizeOf(reader);
    return true;
}

bool SNDDevice::DecompressOGG(char const *data, unsigned size, unsigned capacity, char *out,
                              unsigned &outSize, bool &tooSmall)
{
    outSize = 0;
    tooSmall = false;
    OggMemoryReader reader;
    if (!reader.Open(data, size))
        return false;
    unsigned const decodedSize = DecodedSizeOf(reader);
    if (decodedSize > 0 && capacity < decodedSize) {
        tooSmall = true;
        return false;
    }
    outSize = reader.Read(out, capacity);
    return outSize > 0;
}

// ---------------------------------------------------------------------------
// The decoder thread

SNDDevice::OGGDecompressor::OGGDecompressor()
{
    SetName(kThreadName);
    SetPriority(kThreadPriority);
}

bool SNDDevice::OGGDecompressor::Prepare(char const *data, uint32_t size, uint32_t decodedSize,
                                         uint32_t channels, uint32_t frequency)
{
    iChannelCount = channels;
    iFrequency = frequency;
    if (!oInput.AddData(size, data))
        return false;
    iInputSize = size;
    uint64_t const trusted = uint64_t(size) * kMaxTrustedExpansion;
    bOutputGrows = decodedSize == kUnknownDecodedSize || decodedSize > trusted;
    if (bOutputGrows)
        iOutputCapacity =
            uint32_t(std::min<uint64_t>(uint64_t(size) * kGrowingStartExpansion, kMaxGrowingSoundSize));
    else
        iOutputCapacity = decodedSize + kOutputMargin;
    return oOutput.Reserve(iOutputCapacity);
}

void SNDDevice::OGGDecompressor::Decode()
{
    char const *input = reinterpret_cast<char const *>(oInput.GetData());
    if (bOutputGrows)
        DecompressOGGGrowing(input, iInputSize, oOutput, iOutputSize);
    else
        DecompressOGG(input, iInputSize, iOutputCapacity, reinterpret_cast<char *>(oOutput.GetData()),
                      iOutputSize, bOutputTooSmall);
    iOutputCapacity = oOutput.GetCapacity();
}

unsigned int SNDDevice::OGGDecompressor::Run()
{
    Decode();
    return 0;
}

} // namespace Tovarin::EngineCore
