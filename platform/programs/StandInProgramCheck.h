#pragma once

// What the Direct3D stand-ins' compilers check before they accept a program
// text: they compile nothing, but refuse what any compiler would refuse at
// first sight, and give the code they write a digest of the text.

#include <cstdint>
#include <cstring>
#include <string>

namespace Tovarin::Platform::StandInProgram {

// Why the text cannot be compiled with that entry function, or null: an
// empty text, brackets that do not pair up, or no function of the entry's
// name (the name, then an opening parenthesis, not inside a longer name),
// or a rectangle sampler.
inline char const *Fault(std::string const &text, char const *entry)
{
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "error X3000: empty program";
    std::string open;
    for (char c : text) {
        if (c == '(' || c == '{' || c == '[') {
            open += c;
        } else if (c == ')' || c == '}' || c == ']') {
            char const wanted = c == ')' ? '(' : c == '}' ? '{' : '[';
            if (open.empty() || open.back() != wanted)
                return "error X3000: syntax error: unexpected closing bracket";
            open.pop_back();
        }
    }
    if (!open.empty())
        return "error X3000: syntax error: unexpected end of file";
    // HLSL has no rectangle samplers.
    if (text.find("samplerRECT") != std::string::npos || text.find("texRECT") != std::string::npos)
        return "error X3004: undeclared identifier";
    if (entry == nullptr || *entry == '\0')
        return "error X3501: no entry point given";
    size_t const length = std::strlen(entry);
    auto isName = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
        if (at > 0 && isName(text[at - 1]))
            continue;
        size_t after = at + length;
        if (after < text.size() && isName(text[after]))
            continue;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
            ++after;
        if (after < text.size() && text[after] == '(')
            return nullptr;
    }
    return "error X3501: entry point not found";
}

// A 32-bit FNV-1a digest of the text.
inline uint32_t Digest(std::string const &text)
{
    uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

// Reads "vs_<major>_<minor>" or "ps_<major>_<minor>" at the start of a
// profile (or of an assembly text after leading blanks); false when it is
// neither or the version is not one of those the compilers know.
inline bool ParseProfile(char const *profile, bool &pixel, uint32_t &major, uint32_t &minor)
{
    if (profile == nullptr)
        return false;
    while (*profile == ' ' || *profile == '\t' || *profile == '\r' || *profile == '\n')
        ++profile;
    if ((std::strncmp(profile, "vs_", 3) != 0 && std::strncmp(profile, "ps_", 3) != 0) || profile[3] < '1' ||
        profile[3] > '5' || profile[4] != '_' || profile[5] < '0' || profile[5] > '9')
        return false;
    pixel = profile[0] == 'p';
    major = uint32_t(profile[3] - '0');
    minor = uint32_t(profile[5] - '0');
    return true;
}

} // namespace Tovarin::Platform::StandInProgram
