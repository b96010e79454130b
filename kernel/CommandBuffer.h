#pragma once

#include "foundation/Buffer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A typed byte stream over a Buffer: AI message queues, server protocol
// records, host event records and HUD action commands are written here and
// read back in the same order of types. Values are little-endian with no
// padding, tags or alignment; a string is a 32-bit length that counts its
// stored terminator, then its bytes (a null string is the length 0 alone).
// A pointer is pointer-sized and only means something inside this process.
//
// The plain readers never fail and never leave the storage: a read at or
// past the end takes its bytes from the start of the buffer (missing bytes
// read as 0) and the cursor still advances. Readers of data that comes from
// outside (network frames) use the TryRead forms, which check the remaining
// size first and fail without moving the cursor.
class CommandBuffer : public Buffer
{
public:
    static constexpr uint32_t kStringLengthSize = 4;

    CommandBuffer() = default;
    CommandBuffer(CommandBuffer const &other);
    ~CommandBuffer() override = default;

    CommandBuffer &operator=(CommandBuffer const &other);

    uint32_t GetSize() const { return GetDataSize(); }
    uint32_t GetReadCursorPosition() const { return iReadCursor; }
    // Bytes between the read cursor and the end (0 once the cursor is past it).
    uint32_t GetReadableSize() const { return iReadCursor < GetSize() ? GetSize() - iReadCursor : 0; }
    void IncReadCursorPosition(uint32_t n) { iReadCursor += n; }
    void DecReadCursorPosition(uint32_t n) { iReadCursor = n < iReadCursor ? iReadCursor - n : 0; }

    // Appending writers: when the buffer cannot grow nothing is written.
    // Defined here so that a record written field by field costs a store
    // per field when the room is there (Buffer::AddData's constant-width
    // copy).
    bool Write_int8(int value) { return AppendValue(static_cast<int8_t>(value)); }
    bool Write_uint8(unsigned value) { return AppendValue(static_cast<uint8_t>(value)); }
    bool Write_int16(int value) { return AppendValue(static_cast<int16_t>(value)); }
    bool Write_uint16(unsigned value) { return AppendValue(static_cast<uint16_t>(value)); }
    bool Write_int32(int value) { return AppendValue(value); }
    bool Write_uint32(unsigned value) { return AppendValue(value); }
    bool Write_float(float value) { return AppendValue(value); }
    bool Write_pointer(void const *value) { return AppendValue(value); }
    bool Write_string(char const *text);
    // Room for n more bytes at the end, growing as appends do: where they
    // start (the caller writes them all), or null when the buffer cannot
    // grow, which leaves it unchanged.
    unsigned char *AppendRoom(uint32_t n)
    {
        uint32_t const size = GetSize();
        if (n > UINT32_MAX - size || !GrowForAppend(size + n))
            return nullptr;
        SetDataSize(size + n);
        return GetData() + size;
    }

    // Positioned writers: overwrite at offset, growing the buffer when the
    // value ends past it; the size becomes the larger of the old size and
    // offset + width. Skipped bytes keep whatever the storage held.
    bool Write_int8(uint32_t offset, int value);
    bool Write_uint8(uint32_t offset, unsigned value);
    bool Write_int16(uint32_t offset, int value);
    bool Write_uint16(uint32_t offset, unsigned value);
    bool Write_int32(uint32_t offset, int value);
    bool Write_uint32(uint32_t offset, unsigned value);
    bool Write_float(uint32_t offset, float value);
    bool Write_pointer(uint32_t offset, void const *value);
    bool Write_string(uint32_t offset, char const *text);

    // Unchecked appenders: the caller reserved the room (Buffer::Reserve).
    void FastWrite_int8(int value);
    void FastWrite_uint8(unsigned value);
    void FastWrite_int16(int value);
    void FastWrite_uint16(unsigned value);
    void FastWrite_int32(int value);
    void FastWrite_uint32(unsigned value);
    void FastWrite_float(float value);
    void FastWrite_pointer(void const *value);

    // Readers at the cursor; they advance it by the value's width.
    int8_t Read_int8();
    uint8_t Read_uint8();
    int16_t Read_int16();
    uint16_t Read_uint16();
    int32_t Read_int32();
    uint32_t Read_uint32();
    float Read_float();
    void *Read_pointer();
    // The string's bytes inside the buffer, valid until the buffer changes;
    // null for a null string. A length that runs past the end, or bytes that
    // do not end with their terminator, give "" (the cursor still advances
    // by 4 plus the length).
    char const *Read_string();

    // Checked readers for outside data: false, with the cursor unchanged,
    // when the value does not lie wholly before the end. A string must also
    // end with its terminator; a null string reads as true with null.
    bool TryRead_int8(int8_t &value);
    bool TryRead_uint8(uint8_t &value);
    bool TryRead_int16(int16_t &value);
    bool TryRead_uint16(uint16_t &value);
    bool TryRead_int32(int32_t &value);
    bool TryRead_uint32(uint32_t &value);
    bool TryRead_float(float &value);
    bool TryRead_string(char const *&text);

private:
    template <class T> bool AppendValue(T value) { return AddData(sizeof(value), &value); }

    bool WriteAt(uint32_t offset, uint32_t n, void const *bytes);
    void ReadBytes(uint32_t n, void *out);
    bool TryReadBytes(uint32_t n, void *out);
    // Where a string's bytes would lie if they are whole and terminated.
    char const *GetStringAt(uint32_t offset, uint32_t length) const;

    uint32_t iReadCursor = 0;
};

} // namespace Tovarin::EngineCore
