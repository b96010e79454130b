/*
 * Converts one character at a time between UTF-8 bytes and numeric code points. The lead byte
 * alone decides the length of a sequence, and each following byte carries six payload bits under
 * the marker 10. The 16-bit variants pass through the 32-bit ones, so the bit layout is written
 * down once for each direction. No state is kept between calls.
 */
#include "foundation/Unicode.h"

namespace Tovarin::EngineCore {

namespace {

bool IsContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

uint32_t Unicode::UTF8CharByteCount(unsigned char const *lead)
{
    unsigned char b = *lead;
    if (b < 0x80)
        return 1;
    // 0x80 to 0xBF can only continue a sequence, never start one.
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 0;
}

uint32_t Unicode::UTF8CharByteCount(unsigned short c) { return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3); }

uint32_t Unicode::UTF8CharByteCount(unsigned int c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    return c <= 0xFFFF ? 3 : 4;
}

// The caller provides room for up to 4 bytes. The value is split into groups of six bits from the
// top: 0x20AC becomes 0xE2 0x82 0xAC.
uint32_t Unicode::UCS4toUTF8(unsigned int c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    // Values past the Unicode range keep their high bits in the lead byte.
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t Unicode::UCS2toUTF8(unsigned short c, unsigned char *out) { return UCS4toUTF8(unsigned(c), out); }

// Reverses the split by shifting in six bits per byte: 0xE2 0x82 0xAC starts with 2, grows to 0x82
// and ends as 0x20AC.
uint32_t Unicode::UTF8toUCS4(unsigned char const *in, unsigned int *c)
{
    // Payload bits of the lead byte, by sequence length.
    static constexpr unsigned char kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t n = UTF8CharByteCount(in);
    if (n == 0) {
        *c = 0;
        return 0;
    }
    unsigned int value = in[0] & kLeadMask[n];
    for (uint32_t i = 1; i < n; ++i) {
        // A terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // text stops here and nothing past the zero is read.
        if (!IsContinuationByte(in[i])) {
            *c = 0;
            return 0;
        }
        value = (value << 6) | (in[i] & 0x3F);
    }
    *c = value;
    return n;
}

unsigned int Unicode::UTF8toUCS4(unsigned char const *in)
{
    // Needs no initial value, since the overload writes it on failure as well as on success.
    unsigned int c;
    UTF8toUCS4(in, &c);
    return c;
}

unsigned short Unicode::UTF8toUCS2(unsigned char const *in)
{
    // Keeps the low 16 bits only: 0x1F600 comes out as 0xF600.
    return static_cast<unsigned short>(UTF8toUCS4(in));
}

uint32_t Unicode::UTF8StringCharCount(unsigned char const *text)
{
    if (text == nullptr)
        return 0;
    uint32_t count = 0;
    for (; *text != 0; ++text) {
        // Counting lead bytes avoids decoding: 0xC3 0xA9 counts once. Malformed text is not
        // reported.
        if (!IsContinuationByte(*text))
            ++count;
    }
    return count;
}

} // namespace Tovarin::EngineCore
