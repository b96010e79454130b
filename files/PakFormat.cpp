/*
 * Converts pack headers and index records between their stored bytes and plain structs, and does
 * the arithmetic shared by scrambling and checking. Nothing is kept between calls, and the buffers
 * belong to the caller. An index must be unscrambled before ReadRecord walks it, one record after
 * another, through the position it advances.
 */
#include "files/PakFormat.h"

#include "foundation/Crc32.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kLengthFieldOffset = 1;
constexpr uint32_t kOpaqueOffset = 5;
constexpr uint32_t kCheckWordOffset = 13;
constexpr uint32_t kEntryCountOffset = 17;
constexpr uint32_t kIndexEndOffset = 21;

} // namespace

bool PakFormat::ReadHeader(unsigned char const *bytes, Header &header)
{
    // No size is passed, so the caller must supply kHeaderSize readable bytes. Testing this field
    // first leaves the struct untouched when the header is refused.
    if (ReadU32(bytes + kLengthFieldOffset) != kOpaqueFieldLength)
        return false;
    header.iVersionAndFlags = bytes[0];
    memcpy(header.aOpaque, bytes + kOpaqueOffset, kOpaqueFieldLength);
    header.iCheckWord = ReadU32(bytes + kCheckWordOffset);
    header.iEntryCount = ReadU32(bytes + kEntryCountOffset);
    header.iIndexEnd = ReadU32(bytes + kIndexEndOffset);
    return true;
}

void PakFormat::WriteHeader(Header const &header, unsigned char *bytes)
{
    bytes[0] = header.iVersionAndFlags;
    WriteU32(bytes + kLengthFieldOffset, kOpaqueFieldLength);
    memcpy(bytes + kOpaqueOffset, header.aOpaque, kOpaqueFieldLength);
    WriteU32(bytes + kCheckWordOffset, header.iCheckWord);
    WriteU32(bytes + kEntryCountOffset, header.iEntryCount);
    WriteU32(bytes + kIndexEndOffset, header.iIndexEnd);
}

bool PakFormat::ReadRecord(unsigned char const *index, uint32_t indexSize, uint32_t &position, Record &record)
{
    uint64_t const start = position;
    if (start + 4 > indexSize)
        return false;
    uint32_t const nameLength = ReadU32(index + start);
    // The sums are 64-bit, so a name length near 2^32 fails the size test instead of wrapping to a
    // small offset. From position 0, a 3-byte name puts the tail at 7 and the next record at 25;
    // an index of 24 bytes is refused.
    uint64_t const tail = start + 4 + uint64_t(nameLength);
    if (tail + kRecordTailSize > indexSize)
        return false;
    unsigned char const *fields = index + tail;
    record.iNameOffset = uint32_t(start + 4);
    record.iNameLength = nameLength;
    record.iDataOffset = ReadU32(fields);
    record.iStoredSize = ReadU32(fields + 4);
    record.iSize = ReadU32(fields + 8);
    record.iCRC = ReadU32(fields + 12);
    record.iFlags = ReadU16(fields + 16);
    position = uint32_t(tail + kRecordTailSize);
    return true;
}

void PakFormat::WriteRecord(unsigned char *bytes, char const *name, uint32_t nameLength, Record const &record)
{
    WriteU32(bytes, nameLength);
    if (nameLength > 0)
        memcpy(bytes + 4, name, nameLength);
    unsigned char *fields = bytes + 4 + nameLength;
    WriteU32(fields, record.iDataOffset);
    WriteU32(fields + 4, record.iStoredSize);
    WriteU32(fields + 8, record.iSize);
    WriteU32(fields + 12, record.iCRC);
    fields[16] = uint8_t(record.iFlags);
    fields[17] = uint8_t(record.iFlags >> 8);
}

void PakFormat::Scramble(unsigned char *bytes, uint64_t size, uint32_t checkWord, uint64_t phase)
{
    if (size == 0)
        return;
    unsigned char key[kKeySize];
    WriteU32(key, checkWord);
    // Eight key bytes starting at the phase, so whole words can be XORed.
    unsigned char pattern[8];
    // Phase 6 starts at key byte 2, giving 2, 3, 0, 1 twice over.
    for (uint32_t i = 0; i < 8; ++i)
        pattern[i] = key[(phase + i) % kKeySize];
    // XOR treats each byte alone, so the host's byte order does not change the result, and memcpy
    // lets the buffer have any alignment.
    uint64_t word;
    memcpy(&word, pattern, 8);
    uint64_t j = 0;
    for (; j + 8 <= size; j += 8) {
        uint64_t value;
        memcpy(&value, bytes + j, 8);
        value ^= word;
        memcpy(bytes + j, &value, 8);
    }
    // j is a multiple of 8 here, so the pattern carries on without a break.
    for (; j < size; ++j)
        bytes[j] ^= pattern[j % 8];
}

uint32_t PakFormat::ExpectedCheckWord(uint32_t indexCRC, bool variant)
{
    return variant ? indexCRC + kVariantCheckConstant : indexCRC;
}

uint32_t PakFormat::GetEntryPhase(uint8_t version, uint32_t indexEnd, uint32_t dataOffset)
{
    if (version >= kFirstRawEntryVersion)
        return 0;
    // Only the phase modulo 4 matters, so the sum may wrap.
    return indexEnd - kHeaderSize + dataOffset;
}

uint32_t PakFormat::GetSignatureKey(char const *digest, uint32_t digestLength)
{
    return Crc32::Compute(digestLength, digest, 0) & kSignatureKeyMask;
}

} // namespace Tovarin::EngineCore
