#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

// A name looked up among String keys without making a String of it: its
// bytes and its length without the terminator (null is the empty name).
// It compares in the string tables' order, by length first and then by the
// bytes as unsigned values (String::CompareFast), so that both empty forms
// of a String are the one empty key.
struct StringKeyProbe
{
    explicit StringKeyProbe(String const &key) : pText(key.GetBuffer()), iLength(key.GetLength()) {}
    explicit StringKeyProbe(char const *name)
        : pText(name != nullptr ? name : ""), iLength(name != nullptr ? uint32_t(strlen(name)) : 0)
    {
    }

    // Negative, zero or positive as the probe comes before, is, or comes
    // after the key.
    int CompareTo(String const &key) const
    {
        uint32_t const keyLength = key.GetLength();
        if (keyLength != iLength)
            return iLength < keyLength ? -1 : 1;
        return iLength == 0 ? 0 : memcmp(pText, key.GetBuffer(), iLength);
    }

    char const *pText;
    uint32_t iLength;
};

} // namespace Tovarin::EngineCore
