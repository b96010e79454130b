#include "files/Compressor.h"

#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Tovarin::EngineCore {

// The decoders log nothing: they run on the file thread too, and their
// callers know what the data was and report the failure with it.
namespace {

constexpr int kZLIBLevel = 9;
constexpr uint32_t kLZMAMinimumDictionary = 4096;

bool InitUCL()
{
    static std::once_flag initialised;
    static bool bAvailable = false;
    std::call_once(initialised, [] { bAvailable = ucl_init() == UCL_E_OK; });
    return bAvailable;
}

} // namespace

bool Compressor::DecompressUCL(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                               uint32_t *destinationLength)
{
    uint32_t const expected = *destinationLength;
    if (!InitUCL()) {
        *destinationLength = 0;
        return false;
    }
    // Even a stream for no bytes holds its end marker.
    if (source == nullptr || sourceLength == 0 || sourceLength == UINT32_MAX) {
        *destinationLength = 0;
        return false;
    }
    // The library's checked decoder loads its next bit byte before it checks
    // the input's end, so a truncated stream makes it read one byte past
    // the source: it is given a copy with one spare zero byte.
    Buffer padded;
    if (!padded.Reserve(sourceLength + 1) || !padded.AddData(sourceLength, source)) {
        *destinationLength = 0;
        return false;
    }
    padded.GetData()[sourceLength] = 0;
    ucl_uint produced = expected;
    int const result =
        ucl_nrv2b_decompress_safe_8(padded.GetData(), sourceLength, destination, &produced, nullptr);
    *destinationLength = static_cast<uint32_t>(produced);
    return result == UCL_E_OK && *destinationLength == expected;
}

bool Compressor::CompressUCL(unsigned char const *, uint32_t, unsigned char *, uint32_t *)
{
    Log::Warning(LogCategory::kNone, "UCL compression not supported anymore, use ZLIB instead...");
    return false;
}

bool Compressor::DecompressZLIB(unsigned char const *source, uint32_t sourceLength,
                                unsigned char *destination, uint32_t *destinationLength)
{
    uint32_t const expected = *destinationLength;
    uLongf produced = expected;
    uLong consumed = sourceLength;
    int const result = uncompress2(destination, &produced, source, &consumed);
    *destinationLength = static_cast<uint32_t>(produced);
    return result == Z_OK && *destinationLength == expected;
}

bool Compressor::CompressZLIB(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                              uint32_t *destinationLength)
{
    uLongf produced = *destinationLength;
    int const result = compress2(destination, &produced, source, sourceLength, kZLIBLevel);
    *destinationLength = result == Z_OK ? static_cast<uint32_t>(produced) : 0;
    return result == Z_OK;
}

bool Compressor::DecompressLZMA(unsigned char const *source, uint32_t sourceLength,
                                unsigned char *destination, uint32_t *destinationLength)
{
    uint32_t const expected = *destinationLength;
    *destinationLength = 0;
    if (sourceLength < kLZMAPropertiesSize || expected == 0)
        return false;

    // The stream carries no size of its own; decoding it against the size
    // the caller expects lets the decoder see a stream that is truncated or
    // runs on past that size. An end marker right after the data is allowed.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret result = lzma_properties_decode(&filters[0], nullptr, source, kLZMAPropertiesSize);
    if (result != LZMA_OK)
        return false;
    auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
    // No match reaches further back than the data itself, so a dictionary
    // larger than the expected size is never used; damaged properties then
    // cannot make the decoder reserve up to 4 GiB.
    options->dict_size = std::min(options->dict_size, std::max(expected, kLZMAMinimumDictionary));
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = expected;
    options->ext_size_high = 0;

    lzma_stream stream = LZMA_STREAM_INIT;
    result = lzma_raw_decoder(&stream, filters);
    free(filters[0].options);
    if (result == LZMA_OK) {
        stream.next_in = source + kLZMAPropertiesSize;
        stream.avail_in = sourceLength - kLZMAPropertiesSize;
        stream.next_out = destination;
        stream.avail_out = expected;
        result = lzma_code(&stream, LZMA_FINISH);
        *destinationLength = static_cast<uint32_t>(stream.total_out);
    }
    lzma_end(&stream);

    return result == LZMA_STREAM_END && *destinationLength == expected;
}

bool Compressor::CompressLZMA(unsigned char const *, uint32_t, unsigned char *, uint32_t *)
{
    Log::Warning(LogCategory::kNone, "LZMA compression not supported in this version...");
    return false;
}

} // namespace Tovarin::EngineCore
