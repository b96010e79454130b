#pragma once

// Builders of QMBIN frames and AI message records for the protocol tests:
// well-formed ones from the fields, and bytes to break them with.

#include "client/network/QMBINFrame.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace QMBINTest {

using Tovarin::ClientCore::QMBINFrame;

inline void PutU16(std::string &out, uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

inline void PutU32(std::string &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

inline void PutString(std::string &out, std::string const &text)
{
    PutU32(out, uint32_t(text.size() + 1));
    out += text;
    out += '\0';
}

inline std::string Frame(char kind, uint32_t wordA, uint32_t wordB, std::string const &payload,
                         char const *marker = QMBINFrame::kMarkerNetwork)
{
    std::string out(marker, 4);
    out += kind;
    PutU32(out, uint32_t(payload.size()));
    PutU32(out, wordA);
    PutU32(out, wordB);
    return out + payload;
}

// The tagged arguments of a record after its handler name.
struct Arguments
{
    std::string sBytes;
    uint8_t iCount = 0;

    Arguments &Number(float value)
    {
        sBytes += char(8);
        uint32_t bits;
        memcpy(&bits, &value, 4);
        PutU32(sBytes, bits);
        ++iCount;
        return *this;
    }
    Arguments &Text(std::string const &value)
    {
        sBytes += char(9);
        PutString(sBytes, value);
        ++iCount;
        return *this;
    }
    Arguments &Boolean(bool value)
    {
        sBytes += char(1);
        sBytes += char(value ? 1 : 0);
        ++iCount;
        return *this;
    }
    Arguments &Raw(uint8_t tag, std::string const &value)
    {
        sBytes += char(tag);
        sBytes += value;
        ++iCount;
        return *this;
    }
};

// One AI message record: u16 size, type, u32 target, model, count, the
// handler name and the arguments.
inline std::string Record(uint8_t type, uint32_t target, std::string const &model, std::string const &handler,
                          Arguments const &arguments = {})
{
    std::string body;
    body += char(type);
    PutU32(body, target);
    PutString(body, model);
    body += char(1 + arguments.iCount);
    body += char(9);
    PutString(body, handler);
    body += arguments.sBytes;
    std::string out;
    PutU16(out, uint32_t(body.size()));
    return out + body;
}

inline std::string Control(uint32_t code, uint32_t user, std::string const &payload = {}, char kind = 'S',
                           char const *marker = QMBINFrame::kMarkerNetwork)
{
    return Frame(kind, user, code, payload, marker);
}

} // namespace QMBINTest
