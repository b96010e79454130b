/*
 * Moves a single position through a fixed block of bytes, shared by writing and reading. Every
 * transfer is checked against the room left before the position advances, so the position never
 * passes the size and the subtraction in Fits cannot wrap. The fixed-size values go through the
 * private Write and Read, while ReadString and ReadBytes hand out pointers into the block itself.
 */
#include "plugin/core/ByteArrayStream.h"

#include "plugin/core/Log.h"

#include <cstdlib>
#include <cstring>

namespace {

unsigned char gPayloadBuffer[ByteArrayStream::kPayloadBufferSize];

// Values are kept in the machine's order, which is little-endian on every
// target.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

} // namespace

unsigned char *ByteArrayStream::GetPayloadBuffer() { return gPayloadBuffer; }

// A null block gets size 0 whatever the caller passed, so a transfer of one byte or more fails the
// bounds check instead of touching the null address.
ByteArrayStream::ByteArrayStream(unsigned char *data, uint32_t size, bool ownsData)
    : pData(data), iSize(data != nullptr ? size : 0), bOwnsData(ownsData)
{
}

ByteArrayStream::~ByteArrayStream()
{
    if (bOwnsData)
        free(pData);
}

bool ByteArrayStream::Write(void const *bytes, uint32_t count)
{
    // The whole block is tested before the copy, so a refused write leaves no partial data behind.
    if (!Fits(count)) {
        LogError("ByteArrayStream: writing too much data");
        return false;
    }
    // A count of 0 skips the copy, which lets a caller pass a null address with it.
    if (count > 0)
        memcpy(pData + iPosition, bytes, count);
    iPosition += count;
    return true;
}

bool ByteArrayStream::Read(void *bytes, uint32_t count)
{
    if (!Fits(count)) {
        LogError("ByteArrayStream: reading beyond input data");
        return false;
    }
    memcpy(bytes, pData + iPosition, count);
    iPosition += count;
    return true;
}

void ByteArrayStream::WriteUInt8(uint8_t value) { Write(&value, sizeof(value)); }

void ByteArrayStream::WriteUInt16(uint16_t value) { Write(&value, sizeof(value)); }

void ByteArrayStream::WriteFloat(float value) { Write(&value, sizeof(value)); }

void ByteArrayStream::WriteString(char const *text)
{
    if (text == nullptr)
        text = "";
    // The terminator is counted in, so "abc" takes 4 bytes and a null text takes 1.
    size_t const size = strlen(text) + 1;
    // Tested before the cast to 32 bits; a size of exactly 2^32 would otherwise become 0 and seem
    // to fit.
    if (size > UINT32_MAX) {
        LogError("ByteArrayStream: writing too much data");
        return;
    }
    Write(text, static_cast<uint32_t>(size));
}

void ByteArrayStream::WriteBytes(uint32_t count, void const *bytes) { Write(bytes, count); }

uint8_t ByteArrayStream::ReadUInt8()
{
    uint8_t value = 0;
    // A failed read and a stored 0 look the same to the caller; one that must tell them apart can
    // compare GetPosition before and after.
    return Read(&value, sizeof(value)) ? value : 0;
}

uint16_t ByteArrayStream::ReadUInt16()
{
    uint16_t value = 0;
    return Read(&value, sizeof(value)) ? value : 0;
}

float ByteArrayStream::ReadFloat()
{
    float value = 0.0f;
    return Read(&value, sizeof(value)) ? value : 0.0f;
}

char const *ByteArrayStream::ReadString()
{
    if (iPosition >= iSize)
        return "";
    char *text = reinterpret_cast<char *>(pData + iPosition);
    void const *end = memchr(text, 0, iSize - iPosition);
    if (end == nullptr) {
        // Ends the text by overwriting the block's last byte, so that character is lost: with
        // "abc" left and no terminator, the caller gets "ab". The caller's own buffer is changed
        // by this read.
        pData[iSize - 1] = 0;
        iPosition = iSize;
        return text;
    }
    // The extra 1 steps over the terminator: "hi" moves the position by 3.
    iPosition += static_cast<uint32_t>(static_cast<char const *>(end) - text) + 1;
    return text;
}

unsigned char const *ByteArrayStream::ReadBytes(uint32_t count)
{
    if (!Fits(count)) {
        LogError("ByteArrayStream: reading beyond input data");
        return nullptr;
    }
    // Points into the stream's block without a copy, so it is good only while that block lives; a
    // stream that owns its block frees it on destruction.
    unsigned char const *block = pData + iPosition;
    iPosition += count;
    return block;
}
