/*
 * Puts typed values into a Buffer and takes them back out through one read cursor. Values go in by
 * checked append, at a chosen offset that may grow the storage, or by the FastWrite forms, which
 * count on room reserved beforehand. Plain reads end in ReadBytes, which moves the cursor whatever
 * it finds; checked reads end in TryReadBytes, which moves it only on success. Strings of both
 * kinds are checked by GetStringAt.
 */
#include "kernel/CommandBuffer.h"

#include <bit>
#include <cstring>

namespace Tovarin::EngineCore {

// Values are copied byte for byte with no swapping: a uint16 of 0x0102 lands as 02 01 only on such
// a host.
static_assert(std::endian::native == std::endian::little,
              "the stream is stored in the host's little-endian order");

// The members start from their defaults, so the assignment works on an empty buffer.
CommandBuffer::CommandBuffer(CommandBuffer const &other) : Buffer() { *this = other; }

CommandBuffer &CommandBuffer::operator=(CommandBuffer const &other)
{
    if (&other != this) {
        Buffer::operator=(other);
        // The copy goes on reading where the source stood.
        iReadCursor = other.iReadCursor;
    }
    return *this;
}

bool CommandBuffer::WriteAt(uint32_t offset, uint32_t n, void const *bytes)
{
    return WriteDataAt(n, bytes, offset);
}

// Names and keys are mostly short: up to 32 bytes are copied by two
// overlapping fixed-width moves instead of a library call (handler names
// such as "onSensorCollision" pass 16 with their terminator).
static void CopyBytes(unsigned char *to, char const *from, uint32_t n)
{
    if (n > 32) {
        memcpy(to, from, n);
    } else if (n >= 16) {
        // For n = 20 the moves cover bytes 0 to 15 and 4 to 19; bytes 4 to 15 are written twice
        // with the same values.
        memcpy(to, from, 16);
        memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        memcpy(to, from, 8);
        memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        memcpy(to, from, 4);
        memcpy(to + n - 4, from + n - 4, 4);
    } else {
        // Null text arrives here with n = 0, so it is never read and never handed to memcpy.
        for (uint32_t i = 0; i < n; ++i)
            to[i] = static_cast<unsigned char>(from[i]);
    }
}

// The appending form: one growth check for the length word and the bytes.
bool CommandBuffer::Write_string(char const *text)
{
    // Null gives 0 and "" gives 1 for its terminator, which keeps the two apart on reading; "abc"
    // takes 4 + 4 = 8 bytes.
    size_t const length = text != nullptr ? strlen(text) + 1 : 0;
    if (length > UINT32_MAX - kStringLengthSize)
        return false;
    auto const n = static_cast<uint32_t>(length);
    // The size already includes the new room after this call, so both the length word and the
    // bytes must be filled in.
    unsigned char *at = AppendRoom(kStringLengthSize + n);
    if (at == nullptr)
        return false;
    memcpy(at, &n, kStringLengthSize);
    CopyBytes(at + kStringLengthSize, text, n);
    return true;
}

// Positioned writers.

bool CommandBuffer::Write_int8(uint32_t offset, int value)
{
    // The cast keeps the low bits without a range check: 300 is stored as 44.
    auto v = static_cast<int8_t>(value);
    return WriteAt(offset, sizeof(v), &v);
}

bool CommandBuffer::Write_uint8(uint32_t offset, unsigned value)
{
    auto v = static_cast<uint8_t>(value);
    return WriteAt(offset, sizeof(v), &v);
}

bool CommandBuffer::Write_int16(uint32_t offset, int value)
{
    auto v = static_cast<int16_t>(value);
    return WriteAt(offset, sizeof(v), &v);
}

bool CommandBuffer::Write_uint16(uint32_t offset, unsigned value)
{
    auto v = static_cast<uint16_t>(value);
    return WriteAt(offset, sizeof(v), &v);
}

bool CommandBuffer::Write_int32(uint32_t offset, int value) { return WriteAt(offset, sizeof(value), &value); }

bool CommandBuffer::Write_uint32(uint32_t offset, unsigned value)
{
    return WriteAt(offset, sizeof(value), &value);
}

bool CommandBuffer::Write_float(uint32_t offset, float value)
{
    return WriteAt(offset, sizeof(value), &value);
}

bool CommandBuffer::Write_pointer(uint32_t offset, void const *value)
{
    return WriteAt(offset, sizeof(value), &value);
}

bool CommandBuffer::Write_string(uint32_t offset, char const *text)
{
    // The first test below keeps the subtraction in the second from wrapping.
    size_t length = text != nullptr ? strlen(text) + 1 : 0;
    // The length word and the bytes are written together or not at all.
    if (length > UINT32_MAX - kStringLengthSize || offset > UINT32_MAX - kStringLengthSize - length)
        return false;
    auto n = static_cast<uint32_t>(length);
    // Growing to the full end before storing is what rules out a length word without its text. At
    // offset 10, "hi" needs 10 + 4 + 3 = 17 bytes.
    uint32_t end = offset + kStringLengthSize + n;
    if (end > GetSize() && !GrowForAppend(end))
        return false;
    if (offset == GetSize())
        return AddData(kStringLengthSize, &n) && (n == 0 || AddData(n, text));
    return WriteAt(offset, kStringLengthSize, &n) && (n == 0 || WriteAt(offset + kStringLengthSize, n, text));
}

// Unchecked appenders.

void CommandBuffer::FastWrite_int8(int value)
{
    // The reserved room must cover the sum of the widths: an int8, a uint32 and a float take 1 + 4
    // + 4 = 9 bytes.
    auto v = static_cast<int8_t>(value);
    AddDataFast(sizeof(v), &v);
}

void CommandBuffer::FastWrite_uint8(unsigned value)
{
    auto v = static_cast<uint8_t>(value);
    AddDataFast(sizeof(v), &v);
}

void CommandBuffer::FastWrite_int16(int value)
{
    auto v = static_cast<int16_t>(value);
    AddDataFast(sizeof(v), &v);
}

void CommandBuffer::FastWrite_uint16(unsigned value)
{
    auto v = static_cast<uint16_t>(value);
    AddDataFast(sizeof(v), &v);
}

void CommandBuffer::FastWrite_int32(int value) { AddDataFast(sizeof(value), &value); }

void CommandBuffer::FastWrite_uint32(unsigned value) { AddDataFast(sizeof(value), &value); }

void CommandBuffer::FastWrite_float(float value) { AddDataFast(sizeof(value), &value); }

void CommandBuffer::FastWrite_pointer(void const *value) { AddDataFast(sizeof(value), &value); }

// Plain readers.

void CommandBuffer::ReadBytes(uint32_t n, void *out)
{
    // At or past the end the bytes come from the start of the buffer; a
    // value that would run past the end gets zeros for its missing bytes, so
    // nothing outside the written bytes is ever touched.
    uint32_t size = GetSize();
    // With size 10 and cursor 8, a 4-byte read gives bytes 8 and 9, then two zeros, and leaves the
    // cursor at 12. The cursor itself is not wrapped, so the reads after that each start from byte
    // 0 again.
    uint32_t start = iReadCursor < size ? iReadCursor : 0;
    uint32_t available = size - start;
    uint32_t taken = n < available ? n : available;
    if (taken > 0)
        memcpy(out, GetData(start), taken);
    if (taken < n)
        memset(static_cast<unsigned char *>(out) + taken, 0, n - taken);
    iReadCursor += n;
}

int8_t CommandBuffer::Read_int8()
{
    // Left unset because ReadBytes fills every byte, with zeros where the buffer has none.
    int8_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

uint8_t CommandBuffer::Read_uint8()
{
    uint8_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

int16_t CommandBuffer::Read_int16()
{
    int16_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

uint16_t CommandBuffer::Read_uint16()
{
    uint16_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

int32_t CommandBuffer::Read_int32()
{
    int32_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

uint32_t CommandBuffer::Read_uint32()
{
    uint32_t v;
    ReadBytes(sizeof(v), &v);
    return v;
}

float CommandBuffer::Read_float()
{
    float v;
    ReadBytes(sizeof(v), &v);
    return v;
}

void *CommandBuffer::Read_pointer()
{
    void *v;
    ReadBytes(sizeof(v), &v);
    return v;
}

char const *CommandBuffer::GetStringAt(uint32_t offset, uint32_t length) const
{
    // Callers deal with length 0 first, since bytes[length - 1] needs at least one byte. Testing
    // the offset before subtracting keeps size - offset from wrapping.
    uint32_t size = GetSize();
    if (offset > size || length > size - offset)
        return nullptr;
    auto const *bytes = reinterpret_cast<char const *>(GetData(offset));
    return bytes[length - 1] == '\0' ? bytes : nullptr;
}

char const *CommandBuffer::Read_string()
{
    uint32_t length = Read_uint32();
    if (length == 0)
        return nullptr;
    // If the length word itself ran past the end, this offset lies past it as well, so the result
    // is "".
    uint32_t offset = iReadCursor;
    iReadCursor += length;
    char const *text = GetStringAt(offset, length);
    return text != nullptr ? text : "";
}

// Checked readers.

bool CommandBuffer::TryReadBytes(uint32_t n, void *out)
{
    if (GetReadableSize() < n)
        return false;
    memcpy(out, GetData(iReadCursor), n);
    iReadCursor += n;
    return true;
}

// On failure the caller's variable keeps its old value.
bool CommandBuffer::TryRead_int8(int8_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_uint8(uint8_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_int16(int16_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_uint16(uint16_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_int32(int32_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_uint32(uint32_t &value) { return TryReadBytes(sizeof(value), &value); }
bool CommandBuffer::TryRead_float(float &value) { return TryReadBytes(sizeof(value), &value); }

bool CommandBuffer::TryRead_string(char const *&text)
{
    // Kept because the length word is consumed before the text is checked; a bad text puts the
    // cursor back in front of the length.
    uint32_t start = iReadCursor;
    uint32_t length;
    if (!TryRead_uint32(length))
        return false;
    if (length == 0) {
        text = nullptr;
        return true;
    }
    char const *bytes = GetStringAt(iReadCursor, length);
    if (bytes == nullptr) {
        iReadCursor = start;
        return false;
    }
    iReadCursor += length;
    text = bytes;
    return true;
}

} // namespace Tovarin::EngineCore
