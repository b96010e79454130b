#pragma once

// A reader over an open level or car file (little-endian). A read that
// finds the file ended early logs the assertion "nNumRead == nNumBytes" and
// marks the reader failed; later reads then fail quietly. Counts read from
// the file are checked against the bytes left before anything is sized
// from them.

#include <cstdint>
#include <cstdio>

// What reading a level or car file came to.
enum class VornakFileResult
{
    kOk,
    kWrongVersion,
    kCorrupt,
};

class VornakFile
{
public:
    explicit VornakFile(FILE *file);

    bool ReadBytes(void *buffer, uint32_t count);
    bool ReadU8(uint8_t &value);
    bool ReadU16(uint16_t &value);
    bool ReadU32(uint32_t &value);
    bool ReadI32(int32_t &value);
    bool ReadF32(float &value);
    // The 8-byte header: 4 unchecked bytes and the version.
    bool ReadHeader(uint32_t &version);
    // The u32 and the four tag bytes; each byte that differs from the
    // expected tag logs "Vornak: wrong chunk read; expecting %s". Reading
    // goes on either way.
    bool ReadChunkHeader(char const *tag);
    // A u32 length, the text and zero padding to a multiple of 4, dropped.
    bool SkipCountedString();
    // True when count records of recordSize bytes can still be in the file.
    bool Holds(uint64_t count, uint64_t recordSize) const;
    bool HasFailed() const { return m_failed; }

private:
    FILE *m_file;
    uint64_t m_left = 0;
    bool m_failed = false;
};

// Writes "Assert in %s:%d\n\n%s" to the engine's error log.
void VornakAssert(char const *unit, int line, char const *expression);
