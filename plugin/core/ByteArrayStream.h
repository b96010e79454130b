#pragma once

// A bounded byte buffer for the plug-in's binary payloads (network
// messages, the settings blob), little-endian. It never grows: a write that
// does not fit is refused and logged, a read past the end gives a neutral
// value and is logged; in both cases the position stays where it was.

#include <cstdint>

class ByteArrayStream
{
public:
    // The shared payload buffer every packet and the settings blob are built
    // in; window thread only, and each payload is sent or stored before the
    // next one is built.
    static constexpr uint32_t kPayloadBufferSize = 4096;
    static unsigned char *GetPayloadBuffer();

    // Over `size` bytes at `data` (the capacity when writing, the valid bytes
    // when reading). With `ownsData`, the buffer is freed with free() when
    // the stream goes.
    ByteArrayStream(unsigned char *data, uint32_t size, bool ownsData = false);
    ~ByteArrayStream();
    ByteArrayStream(ByteArrayStream const &) = delete;
    ByteArrayStream &operator=(ByteArrayStream const &) = delete;

    void WriteUInt8(uint8_t value);
    void WriteUInt16(uint16_t value);
    void WriteFloat(float value);
    // The text and its terminator, or nothing when both do not fit.
    void WriteString(char const *text);
    void WriteBytes(uint32_t count, void const *bytes);

    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    float ReadFloat();
    // The text at the position, inside the buffer. A text without terminator
    // before the end is cut at the buffer's last byte, which becomes 0; with
    // no byte left the text is "".
    char const *ReadString();
    // The block at the position, inside the buffer; null past the end.
    unsigned char const *ReadBytes(uint32_t count);

    uint32_t GetPosition() const { return iPosition; }
    uint32_t GetSize() const { return iSize; }
    unsigned char const *GetData() const { return pData; }

private:
    bool Write(void const *bytes, uint32_t count);
    bool Read(void *bytes, uint32_t count);
    bool Fits(uint32_t count) const { return count <= iSize - iPosition; }

    unsigned char *pData;
    uint32_t iSize;
    uint32_t iPosition = 0;
    bool bOwnsData;
};
