/*
 * Reads little-endian values from an open C file and keeps two pieces of state: the bytes left and
 * a failure flag that is not reset once set. The typed reads, the header, the chunk tags and the
 * skipped strings all go through ReadBytes, so the count and the flag are kept in one place. A
 * caller asks Holds whether a count from the file is plausible before sizing anything from it.
 */
#include "plugin/carkit/VornakFile.h"

#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"

#include <cstring>
#include <string>

namespace {
constexpr uint32_t kVornakTagLength = 4;
} // namespace

// Only logs. Control comes back to the caller, which has to report the failure itself.
void VornakAssert(char const *unit, int line, char const *expression)
{
    std::string const text =
        std::string("Assert in ") + unit + ":" + std::to_string(line) + "\n\n" + expression;
    CallEngine(&KVRX::AIEngineAPI::log_error, {KVRX::AIVariable(text.c_str())});
}

VornakFile::VornakFile(FILE *file) : m_file(file)
{
    // The size is measured from the current position, not the file's start, and the position is
    // then put back. If the position or the seek to the end fails, m_left stays 0 and Holds turns
    // down a count above 0 of records with a size.
    long const start = std::ftell(file);
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        long const end = std::ftell(file);
        m_left = end > start ? uint64_t(end - start) : 0;
        std::fseek(file, start, SEEK_SET);
    }
}

bool VornakFile::ReadBytes(void *buffer, uint32_t count)
{
    if (m_failed)
        return false;
    size_t const nNumRead = std::fread(buffer, 1, count, m_file);
    // The subtraction stops at 0. When the file could not be measured, m_left is already 0 while
    // reads still deliver bytes, and an unsigned difference would wrap to a huge value.
    m_left = nNumRead < m_left ? m_left - nNumRead : 0;
    if (nNumRead != count) {
        VornakAssert("File", __LINE__, "nNumRead == nNumBytes");
        m_failed = true;
        return false;
    }
    return true;
}

bool VornakFile::ReadU8(uint8_t &value) { return ReadBytes(&value, 1); }

bool VornakFile::ReadU16(uint16_t &value)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return false;
    // The lower byte comes first: bytes 0x34, 0x12 give 0x1234.
    value = uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool VornakFile::ReadU32(uint32_t &value)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4))
        return false;
    // Each byte is widened to unsigned before its shift; a byte of 0x80 or more shifted by 24 as a
    // signed int would run into the sign bit.
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool VornakFile::ReadI32(int32_t &value)
{
    uint32_t u;
    if (!ReadU32(u))
        return false;
    value = static_cast<int32_t>(u);
    return true;
}

bool VornakFile::ReadF32(float &value)
{
    uint32_t u;
    if (!ReadU32(u))
        return false;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(&value, &u, sizeof(value));
    return true;
}

bool VornakFile::ReadHeader(uint32_t &version)
{
    uint32_t unchecked;
    return ReadU32(unchecked) && ReadU32(version);
}

bool VornakFile::ReadChunkHeader(char const *tag)
{
    // Checked before a byte is read, so a tag of the wrong length leaves the file position and the
    // failure flag as they were.
    if (std::strlen(tag) != kVornakTagLength) {
        VornakAssert("VornakImpl", __LINE__, "strlen(chunkName) == 4");
        return false;
    }
    uint32_t unused;
    if (!ReadU32(unused))
        return false;
    for (uint32_t i = 0; i < kVornakTagLength; ++i) {
        char c;
        if (!ReadBytes(&c, 1))
            return false;
        if (c != tag[i])
            LogWarning("Vornak: wrong chunk read; expecting %s", tag);
    }
    return true;
}

bool VornakFile::SkipCountedString()
{
    uint32_t length;
    if (!ReadU32(length))
        return false;
    // Pads to the next multiple of 4: a length of 5 gives 3 padding bytes, so 8 are dropped, and a
    // length of 8 gives none.
    uint32_t const padding = length % 4 != 0 ? 4 - length % 4 : 0;
    char skipped[256];
    // The sum is 64-bit because a length near the 32-bit maximum plus its padding would wrap.
    // Reading in pieces rather than seeking keeps m_left right and notices an early end.
    for (uint64_t left = uint64_t(length) + padding; left > 0;) {
        uint32_t const part = left < sizeof(skipped) ? uint32_t(left) : uint32_t(sizeof(skipped));
        if (!ReadBytes(skipped, part))
            return false;
        left -= part;
    }
    return true;
}

bool VornakFile::Holds(uint64_t count, uint64_t recordSize) const
{
    // Divides instead of multiplying, so a huge count cannot overflow the test. With 100 bytes
    // left and 12-byte records, 8 records pass and 9 do not.
    return !m_failed && (recordSize == 0 || count <= m_left / recordSize);
}
