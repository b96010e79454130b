#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The byte layout of pack files (".kpx"), shared by the engine's reader and
// the pack writer so that both scramble, check and encode alike.
//
// A pack starts at some offset of its file; every offset below counts from
// there. All numbers are little-endian.
//   0   u8   version (low nibble) and header flags (high nibble; bits 0x30
//            select the compressor from version 3 on)
//   1   u32  length of the next field, always 8
//   5   8    opaque bytes
//   13  u32  check word: CRC-32 of the unscrambled index from version 2 on,
//            and the scrambling key (its bytes in file order)
//   17  u32  entry count
//   21  u32  index end (offset of the first data byte)
//   25       index: records of u32 name length N, N name bytes, u32 data
//            offset (from the index end), u32 stored size, u32 size, u32
//            CRC-32 of the stored bytes, u16 flags
class PakFormat
{
public:
    static constexpr uint32_t kHeaderSize = 25;
    static constexpr uint32_t kOpaqueFieldLength = 8;
    // u32 name length + u32 offset + u32 stored size + u32 size + u32 CRC +
    // u16 flags, around the name.
    static constexpr uint32_t kRecordFixedSize = 22;
    static constexpr uint32_t kRecordTailSize = 18;
    static constexpr uint32_t kKeySize = 4;

    static constexpr uint8_t kVersionMask = 0x0F;
    static constexpr uint8_t kHeaderFlagsMask = 0xF0;
    static constexpr uint8_t kCompressorMask = 0x30;
    static constexpr uint8_t kCompressorZLIB = 0x00;
    static constexpr uint8_t kCompressorLZMA = 0x10;
    static constexpr uint8_t kLatestVersion = 6;

    // Versions from which the format gains a feature.
    static constexpr uint8_t kFirstCheckedIndexVersion = 2;
    static constexpr uint8_t kFirstSelectableCompressorVersion = 3;
    static constexpr uint8_t kFirstRawEntryVersion = 4;
    static constexpr uint8_t kFirstStreamingVersion = 5;
    static constexpr uint8_t kFirstStoredFlagsVersion = 6;

    // A raw entry (stored uncompressed) is scrambled in its first bytes only.
    static constexpr uint32_t kRawScrambledSize = 4096;

    // Entry flags: the CRC identifies the contents; the pack is in memory.
    static constexpr uint16_t kFlagUniqueCRC = 0x04;
    static constexpr uint16_t kFlagInMemory = 0x10;

    // Added to the index CRC by the variant check.
    static constexpr uint32_t kVariantCheckConstant = 0x4B565258;
    // Combined with the CRC-32 of a plug-in manifest's digest text to give
    // the key of its signatures' scrambled bytes.
    static constexpr uint32_t kSignatureKeyMask = 0x5AC3E71B;
    // Signature bytes before this many are stored as they are.
    static constexpr uint32_t kSignatureClearBytes = 5;

    struct Header
    {
        uint8_t iVersionAndFlags = kLatestVersion;
        uint8_t aOpaque[kOpaqueFieldLength] = {};
        uint32_t iCheckWord = 0;
        uint32_t iEntryCount = 0;
        uint32_t iIndexEnd = kHeaderSize;

        uint8_t GetVersion() const { return iVersionAndFlags & kVersionMask; }
        uint8_t GetFlags() const { return iVersionAndFlags & kHeaderFlagsMask; }
    };

    struct Record
    {
        uint32_t iNameOffset = 0; // of the name within the index
        uint32_t iNameLength = 0;
        uint32_t iDataOffset = 0;
        uint32_t iStoredSize = 0;
        uint32_t iSize = 0;
        uint32_t iCRC = 0;
        uint16_t iFlags = 0;
    };

    // Decodes the 25 header bytes; false when the length field is not 8.
    static bool ReadHeader(unsigned char const *bytes, Header &header);
    static void WriteHeader(Header const &header, unsigned char *bytes);

    // Decodes the record at `position` of the (unscrambled) index and moves
    // past it; false, with the position unchanged, when it does not fit.
    static bool ReadRecord(unsigned char const *index, uint32_t indexSize, uint32_t &position,
                           Record &record);
    // Encodes a record into kRecordFixedSize + nameLength bytes.
    static void WriteRecord(unsigned char *bytes, char const *name, uint32_t nameLength,
                            Record const &record);

    // XOR of `size` bytes with the key bytes of `checkWord` in file order,
    // byte j using key byte (j + phase) mod 4. Its own inverse.
    static void Scramble(unsigned char *bytes, uint64_t size, uint32_t checkWord, uint64_t phase);

    // The check word that the index CRC must equal.
    static uint32_t ExpectedCheckWord(uint32_t indexCRC, bool variant);

    // Phase of an entry's first byte: below version 4 the position counted
    // from the first index byte, else 0.
    static uint32_t GetEntryPhase(uint8_t version, uint32_t indexEnd, uint32_t dataOffset);

    // Whether an entry's stored bytes can give its size: an entry that
    // unpacks to any byte at all stores at least one. Loading and validation
    // both refuse a pack holding a record that fails this, so no decoder is
    // ever handed an empty source for a non-empty result.
    static bool CanProduceSize(uint32_t storedSize, uint32_t size) { return size == 0 || storedSize > 0; }

    // How many first bytes of a raw entry are scrambled.
    static uint32_t GetRawScrambledSize(uint32_t storedSize)
    {
        return storedSize < kRawScrambledSize ? storedSize : kRawScrambledSize;
    }

    // Key of the scrambled bytes of a plug-in signature.
    static uint32_t GetSignatureKey(char const *digest, uint32_t digestLength);

    static uint32_t ReadU32(unsigned char const *bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
    }
    static uint16_t ReadU16(unsigned char const *bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
    static void WriteU32(unsigned char *bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(value >> (8 * i));
    }
};

} // namespace Tovarin::EngineCore
