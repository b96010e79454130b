#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Single-character conversions between UTF-8 and code points, used by text
// rendering, text input and the string encodings. Sequences of up to six
// bytes are read; overlong forms and surrogates are not checked.
class Unicode
{
public:
    // 1 to 6 by the lead byte; 0 for a continuation byte, 0xFE and 0xFF.
    static uint32_t UTF8CharByteCount(unsigned char const *lead);
    // Bytes UCS2toUTF8 writes: 1 to 3.
    static uint32_t UTF8CharByteCount(unsigned short c);
    // Bytes UCS4toUTF8 writes: 1 to 4.
    static uint32_t UTF8CharByteCount(unsigned int c);

    // Writes 1 to 4 bytes, no terminator, and gives their number.
    static uint32_t UCS4toUTF8(unsigned int c, unsigned char *out);
    static uint32_t UCS2toUTF8(unsigned short c, unsigned char *out);

    // Decodes one sequence and gives its length; an invalid lead byte or a
    // following byte that is not a continuation byte gives 0 and *c = 0.
    static uint32_t UTF8toUCS4(unsigned char const *in, unsigned int *c);
    // The code point at `in`, 0 when invalid.
    static unsigned int UTF8toUCS4(unsigned char const *in);
    static unsigned short UTF8toUCS2(unsigned char const *in);

    // Characters of a zero-terminated text: the bytes that are not
    // continuation bytes. 0 for null.
    static uint32_t UTF8StringCharCount(unsigned char const *text);
};

} // namespace Tovarin::EngineCore
