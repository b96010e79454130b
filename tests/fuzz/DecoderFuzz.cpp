// Each decoder over any stream: byte 0 picks the decoder (NRV2B, zlib,
// LZMA), the next four give the size the caller expects, the rest is the
// stream. A success must produce exactly that size; zlib also compresses
// the stream's bytes and must give them back.
#include "FuzzSupport.h"
#include "files/Compressor.h"

#include <vector>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

namespace {

// Larger sizes only slow the search: every output is cleared first.
constexpr uint32_t kDecoderFuzzLargestOutput = 1u << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    uint8_t const decoder = input.TakeByte() % 3;
    uint32_t const expected = input.TakeU32() % (kDecoderFuzzLargestOutput + 1);
    // An exact copy, so that a read past the stream is seen.
    std::vector<unsigned char> stream(input.Data(), input.Data() + input.Size());
    unsigned char const *source = stream.empty() ? nullptr : stream.data();
    uint32_t const sourceLength = uint32_t(stream.size());
    std::vector<unsigned char> out(expected);
    unsigned char *destination = out.empty() ? nullptr : out.data();
    uint32_t produced = expected;
    bool decoded = false;
    switch (decoder) {
    case 0:
        decoded = Compressor::DecompressUCL(source, sourceLength, destination, &produced);
        break;
    case 1:
        decoded = Compressor::DecompressZLIB(source, sourceLength, destination, &produced);
        break;
    default:
        decoded = Compressor::DecompressLZMA(source, sourceLength, destination, &produced);
        break;
    }
    FUZZ_CHECK(produced <= expected);
    if (decoded)
        FUZZ_CHECK(produced == expected);

    if (decoder == 1 && sourceLength > 0 && sourceLength <= kDecoderFuzzLargestOutput) {
        std::vector<unsigned char> packed(sourceLength + sourceLength / 1000 + 64);
        uint32_t packedLength = uint32_t(packed.size());
        FUZZ_CHECK(Compressor::CompressZLIB(source, sourceLength, packed.data(), &packedLength));
        std::vector<unsigned char> back(sourceLength);
        uint32_t backLength = sourceLength;
        FUZZ_CHECK(Compressor::DecompressZLIB(packed.data(), packedLength, back.data(), &backLength));
        FUZZ_CHECK(backLength == sourceLength && back == stream);
    }
    return 0;
}
