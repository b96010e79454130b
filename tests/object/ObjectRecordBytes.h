#pragma once

// A small writer of the engine's binary encoding, for building stored
// records and files of old versions (and damaged ones) byte by byte.

#include "LogLineRecorder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

class RecordBytes
{
public:
    RecordBytes &U8(uint8_t v) { return Raw(&v, 1); }
    RecordBytes &U16(uint16_t v) { return Raw(&v, 2); }
    RecordBytes &U32(uint32_t v) { return Raw(&v, 4); }
    RecordBytes &I32(int32_t v) { return Raw(&v, 4); }
    RecordBytes &F32(float v) { return Raw(&v, 4); }
    RecordBytes &Str(std::string const &s)
    {
        U32(uint32_t(s.size()));
        return Raw(s.data(), s.size());
    }
    RecordBytes &Vec3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    RecordBytes &Quat(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
    // A section: its length is filled in by End, unless `lie` gives one.
    RecordBytes &Begin()
    {
        aOpen.push_back(aBytes.size());
        return U32(0);
    }
    RecordBytes &End(int64_t lie = -1)
    {
        size_t start = aOpen.back();
        aOpen.pop_back();
        uint32_t size = lie >= 0 ? uint32_t(lie) : uint32_t(aBytes.size() - start - 4);
        std::memcpy(&aBytes[start], &size, 4);
        return *this;
    }
    RecordBytes &EmptySection() { return U32(0); }
    RecordBytes &Bytes(RecordBytes const &other) { return Raw(other.aBytes.data(), other.aBytes.size()); }

    // A dummy's record of the given version: the header, the fields that
    // version has, no model, no controllers, and for v >= 44 no linked
    // resources. The kind is stored as given (a number for v <= 7).
    RecordBytes &Object(uint8_t version, uint32_t kind, uint32_t id, uint32_t config = 0x1)
    {
        U32(kind).U8(version).U8(0).U16(0).U32(id).U32(config);
        if (version <= 16)
            Str("old name");
        if (version >= 21)
            F32(100.0f);
        if (version >= 22)
            F32(100.0f);
        if (version >= 26)
            F32(125.0f).F32(0.5f);
        if (version >= 10)
            U32(0x1F0000);
        Vec3(1.0f, 2.0f, 3.0f).Quat(0.0f, 0.0f, 0.0f, 1.0f).Vec3(1.0f, 1.0f, 1.0f);
        if (version >= 35)
            Vec3(0.0f, 0.0f, 0.0f);
        Str("").EmptySection();
        return *this;
    }
    RecordBytes &NoLinkedResources() { return Begin().U32(0).End(); }

    std::string String() const { return std::string(aBytes.begin(), aBytes.end()); }
    size_t Size() const { return aBytes.size(); }

private:
    RecordBytes &Raw(void const *data, size_t n)
    {
        auto const *p = static_cast<unsigned char const *>(data);
        aBytes.insert(aBytes.end(), p, p + n);
        return *this;
    }

    std::vector<unsigned char> aBytes;
    std::vector<size_t> aOpen;
};

// The bytes of a file, to compare what was written.
inline std::string ReadWholeFile(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a recorded warning contains the text.
inline bool HasWarningContaining(std::vector<LogLine> const &lines, std::string const &part)
{
    for (LogLine const &line : lines)
        if (line.level == 'W' && line.text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace TestSupport
