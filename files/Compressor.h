#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The compressed formats the engine reads: NRV2B (entries of old packs),
// zlib (pack entries, compressed blocks of File, resources) and raw LZMA
// (pack entries). The player compresses only with zlib.
//
// Every function takes the source bytes and a destination; on entry
// `destinationLength` holds the room in the destination, on return the
// number of bytes produced. A decoder succeeds only when it filled the room
// exactly: callers always know the size of what they unpack, and a shorter
// or longer result means the stream is damaged.
class Compressor
{
public:
    static bool DecompressUCL(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                              uint32_t *destinationLength);
    static bool CompressUCL(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                            uint32_t *destinationLength);
    static bool DecompressZLIB(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                               uint32_t *destinationLength);
    static bool CompressZLIB(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                             uint32_t *destinationLength);
    // The source is the 5 LZMA property bytes (lc/lp/pb, then the dictionary
    // size as u32 little-endian) followed by the raw LZMA stream.
    static bool DecompressLZMA(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                               uint32_t *destinationLength);
    static bool CompressLZMA(unsigned char const *source, uint32_t sourceLength, unsigned char *destination,
                             uint32_t *destinationLength);

    static constexpr uint32_t kLZMAPropertiesSize = 5;

    // Deflate makes at most 1032 bytes of one stored byte: a zlib block
    // said to unpack to more than that many times its own size is damaged,
    // and its destination need not be allocated to find out.
    static constexpr uint32_t kZLIBMaxExpansion = 1032;
    static bool CanZLIBUnpackTo(uint32_t sourceLength, uint64_t destinationLength)
    {
        return destinationLength <= uint64_t(sourceLength) * kZLIBMaxExpansion;
    }
};

} // namespace Tovarin::EngineCore
