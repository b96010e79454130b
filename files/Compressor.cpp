/*
 * Unpacks UCL, ZLIB and LZMA blocks held wholly in memory, and packs ZLIB only. The length pointer
 * works in both directions: a decompressor reads from it the exact size the caller expects, which
 * is also the room in the destination, and writes back the number of bytes produced. Success means
 * that the library accepted the stream and that it gave exactly the expected size, so a shorter
 * result is a failure even if the stream was intact. After a failure the destination may hold
 * partial data. The calls share no state except the one-time start of UCL.
 */
#include "files/Compressor.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Tovarin::EngineCore {

namespace {

// The highest zlib level, which trades packing time for size; unpacking does not depend on it.
constexpr int kZLIBLevel = 9;
// This equals liblzma's own minimum dictionary size, so the cap in DecompressLZMA never goes below
// it.
constexpr uint32_t kLZMAMinimumDictionary = 4096;

// Threads that arrive during the first call wait for it, so each reads a settled result. A failed
// start is remembered and not tried again.
bool InitUCL()
{
    static std::once_flag initialised;
    static bool bAvailable = false;
    std::call_once(initialised, [] { bAvailable = ucl_init() == UCL_E_OK; });
    return bAvailable;
}

char const *UCLErrorText(int code)
{
    switch (code) {
    case UCL_E_INPUT_OVERRUN:
        return "stream truncated";
    case UCL_E_OUTPUT_OVERRUN:
        return "data larger than expected";
    case UCL_E_LOOKBEHIND_OVERRUN:
        return "corrupt stream (match before the start of the data)";
    case UCL_E_INPUT_NOT_CONSUMED:
        return "bytes after the end of the stream";
    default:
        return "corrupt stream";
    }
}

// This is also used for errors from decoding the properties, before any data is read, hence the
// text about unsupported properties.
char const *LZMAErrorText(lzma_ret code)
{
    switch (code) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return "out of memory";
    case LZMA_OPTIONS_ERROR:
        return "unsupported properties";
    case LZMA_BUF_ERROR:
        return "stream truncated";
    default:
        return "corrupt stream";
    }
}

void LogSizeMismatch(char const *format, uint32_t produced, uint32_t expected)
{
    Log::WarningF(LogCategory::kNone, "%s decompression produced %u bytes instead of %u", format, produced,
                  expected);
}

} // namespace

bool Compressor::DecompressUCL(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                               uint32_t *destinationLength)
{
    uint32_t const expected = *destinationLength;
    if (!InitUCL()) {
        *destinationLength = 0;
        Log::Warning(LogCategory::kNone, "UCL decompression failed: library not usable");
        return false;
    }
    // The library takes this as the room available and replaces it with the count written. The
    // bounds-checked decoder is needed because damaged input could otherwise read or write outside
    // the buffers.
    ucl_uint produced = expected;
    int const result = ucl_nrv2b_decompress_safe_8(source, sourceLength, destination, &produced, nullptr);
    *destinationLength = static_cast<uint32_t>(produced);
    if (result != UCL_E_OK) {
        Log::WarningF(LogCategory::kNone, "UCL decompression failed: %s (%u bytes produced)",
                      UCLErrorText(result), *destinationLength);
        return false;
    }
    if (*destinationLength != expected) {
        LogSizeMismatch("UCL", *destinationLength, expected);
        return false;
    }
    return true;
}

// Unlike a failed CompressZLIB, this leaves the length as the caller set it, so only the result
// tells of the failure.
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
    // The call replaces consumed with the number of source bytes it read. That count is not
    // compared with sourceLength, so bytes after the end of the stream do not cause a failure
    // here, whereas UCL reports them as an error.
    int const result = uncompress2(destination, &produced, source, &consumed);
    *destinationLength = static_cast<uint32_t>(produced);
    if (result != Z_OK) {
        // A full destination with the stream still going is a buffer error;
        // a stream that ends early or is damaged is a data error.
        char const *reason = result == Z_BUF_ERROR ? "data larger than expected" : zError(result);
        Log::WarningF(LogCategory::kNone, "ZLIB decompression failed: %s (%u bytes produced)", reason,
                      *destinationLength);
        return false;
    }
    // For example, with 1000 bytes expected, an intact stream of 900 gets past the check above and
    // is refused here, with 900 left in the length.
    if (*destinationLength != expected) {
        LogSizeMismatch("ZLIB", *destinationLength, expected);
        return false;
    }
    return true;
}

// On entry the length is the room in the destination. If the packed data does not fit, compress2
// fails, the length becomes 0 and nothing is logged, so the caller has to act on the result.
bool Compressor::CompressZLIB(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                              uint32_t *destinationLength)
{
    uLongf produced = *destinationLength;
    int const result = compress2(destination, &produced, source, sourceLength, kZLIBLevel);
    *destinationLength = result == Z_OK ? static_cast<uint32_t>(produced) : 0;
    return result == Z_OK;
}

// The source starts with kLZMAPropertiesSize bytes of properties, followed directly by the raw
// stream. The length is set to 0 early, so the failures before decoding report no bytes produced.
bool Compressor::DecompressLZMA(unsigned char const *source, uint32_t sourceLength,
                                unsigned char *destination, uint32_t *destinationLength)
{
    uint32_t const expected = *destinationLength;
    *destinationLength = 0;
    if (sourceLength < kLZMAPropertiesSize) {
        Log::WarningF(LogCategory::kNone,
                      "LZMA decompression failed: %u bytes are too few for the properties", sourceLength);
        return false;
    }
    if (expected == 0) {
        LogSizeMismatch("LZMA", 0, expected);
        return false;
    }

    // The stream carries no size of its own; decoding it against the size
    // the caller expects lets the decoder see a stream that is truncated or
    // runs on past that size. An end marker right after the data is allowed.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // On success liblzma allocates the options, with malloc since no allocator is given, and they
    // become ours to free.
    lzma_ret result = lzma_properties_decode(&filters[0], nullptr, source, kLZMAPropertiesSize);
    if (result != LZMA_OK) {
        Log::WarningF(LogCategory::kNone, "LZMA decompression failed: %s", LZMAErrorText(result));
        return false;
    }
    // With 1000 bytes expected and a 64 MiB dictionary in the properties, the size below becomes
    // 4096; a dictionary already smaller than the expected size is kept.
    auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
    // No match reaches further back than the data itself, so a dictionary
    // larger than the expected size is never used; damaged properties then
    // cannot make the decoder reserve up to 4 GiB.
    options->dict_size = std::min(options->dict_size, std::max(expected, kLZMAMinimumDictionary));
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The size is a 64-bit value in two halves; the expected size has 32 bits, so the upper half
    // is zero.
    options->ext_size_low = expected;
    options->ext_size_high = 0;

    lzma_stream stream = LZMA_STREAM_INIT;
    result = lzma_raw_decoder(&stream, filters);
    // The decoder has taken what it needs from the options by now, and they are freed whether or
    // not it could be set up.
    free(filters[0].options);
    if (result == LZMA_OK) {
        stream.next_in = source + kLZMAPropertiesSize;
        stream.avail_in = sourceLength - kLZMAPropertiesSize;
        stream.next_out = destination;
        stream.avail_out = expected;
        // One call is enough because the whole input and the whole output are at hand. LZMA_OK
        // therefore means the decoder still wanted more input, which is reported below as
        // truncation; only LZMA_STREAM_END is a complete decode.
        result = lzma_code(&stream, LZMA_FINISH);
        *destinationLength = static_cast<uint32_t>(stream.total_out);
    }
    // This releases the decoder's memory, and is also valid when the setup failed, because the
    // stream began as LZMA_STREAM_INIT.
    lzma_end(&stream);

    if (result != LZMA_STREAM_END) {
        Log::WarningF(LogCategory::kNone, "LZMA decompression failed: %s (%u bytes produced)",
                      result == LZMA_OK ? "stream truncated" : LZMAErrorText(result), *destinationLength);
        return false;
    }
    if (*destinationLength != expected) {
        LogSizeMismatch("LZMA", *destinationLength, expected);
        return false;
    }
    return true;
}

// The destination and its length are left untouched.
bool Compressor::CompressLZMA(unsigned char const *, uint32_t, unsigned char *, uint32_t *)
{
    Log::Warning(LogCategory::kNone, "LZMA compression not supported in this version...");
    return false;
}

} // namespace Tovarin::EngineCore
