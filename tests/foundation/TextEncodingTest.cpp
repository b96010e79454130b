/*
 * Checks text conversions against tables of byte strings: URL and HTML escaping in both
 * directions, escapes read through a caller's format, and UTF-8 encoding and decoding of single
 * characters. The table tests wrap each input in a String, run one conversion and compare the
 * resulting bytes. The URL and HTML methods of String change the object in place, while
 * URLEncodePath and UTF8Encode hand back their result. The Unicode tests work on raw bytes and
 * check the returned byte count along with the code point.
 */
#include "foundation/String.h"
#include "foundation/URLEncoding.h"
#include "foundation/Unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Tovarin::EngineCore;

namespace {

// The explicit length keeps a zero byte inside the text visible to the comparison; building from
// the pointer alone would stop at it.
std::string Bytes(String const &text) { return std::string(text.GetBuffer(), text.GetLength()); }

struct Conversion
{
    char const *sInput;
    char const *sExpected;
};

// Runs convert on a fresh String for each row, so no row sees the result of another. convert must
// leave its result in its argument. The expected text ends at its first zero byte, so a row cannot
// ask for one in the output.
template <class Convert> void CheckAll(std::initializer_list<Conversion> cases, Convert convert)
{
    for (Conversion const &c : cases) {
        String text(c.sInput);
        convert(text);
        EXPECT_EQ(Bytes(text), std::string(c.sExpected)) << "input: " << c.sInput;
    }
}

TEST(TextEncoding, URLEncodeEscapesEverythingButLettersAndDigits)
{
    // Only the space has a short form, "+"; the other escaped bytes become "%" and two uppercase
    // hex digits. Byte 0xE9 is escaped as it stands, without a conversion to UTF-8 first.
    CheckAll({{"a b/c", "a+b%2Fc"},
              {"\xE9", "%E9"},
              {"-_.~", "%2D%5F%2E%7E"},
              {"Az09", "Az09"},
              {"\x01\xFF", "%01%FF"},
              {"", ""}},
             [](String &s) { s.URLEncode(); });
}

// In an address path the separator and the unreserved marks stay, and a
// space is "%20", not "+".
TEST(TextEncoding, URLEncodePathKeepsSeparatorsAndUnreservedMarks)
{
    CheckAll({{"a b/c", "a%20b/c"},
              {"-_.~", "-_.~"},
              {"Az09", "Az09"},
              {"?#&+=%:", "%3F%23%26%2B%3D%25%3A"},
              {"\xE9\x01\xFF", "%E9%01%FF"},
              {"", ""}},
             [](String &s) { s = URLEncodePath(s); });
}

TEST(TextEncoding, URLDecodeReadsPlusAndEscapesOfEitherCase)
{
    // Malformed escapes such as "%zz" or a cut-off "%4" stay as text, and "%00" vanishes instead
    // of putting a zero byte into the string. Decoding is a single pass: "%25" in "%2541" gives
    // "%", and the "%41" that results is not read again.
    CheckAll({{"a+b%2fc%41", "a b/cA"},
              {"100%", "100%"},
              {"%zz", "%zz"},
              {"%4", "%4"},
              {"a+b", "a b"},
              {"x%00y", "xy"},
              {"%e9%E9", "\xE9\xE9"},
              {"%2541", "%41"}},
             [](String &s) { s.URLDecode(); });
}

TEST(TextEncoding, HTMLEncodeWritesNumericReferences)
{
    // Every second space of a run becomes a no-break space, so four spaces give two of each. A
    // valid UTF-8 sequence is written as one code point, C3 A9 as 233. A byte that starts no valid
    // sequence is written by its own value, so C3 followed by 28 gives 195 and 40.
    CheckAll({{"a<b", "a&#60;b"},
              {"x  y", "x &#160;y"},
              {"x    y", "x &#160; &#160;y"},
              {" a", " a"},
              {"\xC3\xA9", "&#233;"},
              {"\xE9", "&#233;"},
              {"\xE2\x82\xAC!", "&#8364;&#33;"},
              {"\xC3\x28", "&#195;&#40;"},
              {"tab\there\n", "tab\there\n"}},
             [](String &s) { s.HTMLEncode(); });
}

TEST(TextEncoding, HTMLDecodeReadsNumericAndNamedReferences)
{
    // The numeric and the named form can differ: "&#255;" gives the UTF-8 pair C3 BF, "&yuml;" the
    // single byte FF. Unknown or unterminated names stay as text, whereas "&#0;" and the
    // hexadecimal form are removed. The output is not decoded again, so "&amp;lt;" stops at
    // "&lt;".
    CheckAll({{"&lt;b&gt; &amp;amp;", "<b> &amp;"},
              {"&#233;", "\xE9"},
              {"&#8364;", "\xE2\x82\xAC"},
              {"&#255;", "\xC3\xBF"},
              {"&yuml;", "\xFF"},
              {"&unknown;", "&unknown;"},
              {"&amp", "&amp"},
              {"&#0;", ""},
              {"&#x41;", ""},
              {"a&#160;b", "a b"},
              {"&nbsp;&quot;&euro;&mdash;&Agrave;&agrave;", " \"\x80\x96\xC0\xE0"},
              {"&times;&THORN;&curren;", "&times;&THORN;&curren;"},
              {"&amp;lt;", "&lt;"},
              {"&#65;&#66;", "AB"},
              {"&#0;&lt;", "&lt;"},
              {"&lt", "&lt"},
              {"&ampl;", "&ampl;"},
              {"&       ;", "&       ;"}},
             [](String &s) { s.HTMLDecode(); });
}

// "&#160" counts only as the whole reference "&#160;": "&#1600;" is the
// character U+0640, not a space followed by "0;".
TEST(TextEncoding, HTMLDecodeTakesOnlyAWholeNoBreakSpaceReference)
{
    String text("&#1600;");
    text.HTMLDecode();
    // 1600 is 0x640: its upper five bits, 0x19, give the lead byte D9 and its lower six, all zero,
    // give 80.
    EXPECT_EQ(Bytes(text), "\xD9\x80");
}

TEST(TextEncoding, HTMLEncodeAndDecodeRoundTripUTF8)
{
    String text("caf\xC3\xA9 <\xE2\x82\xAC>  ok");
    // Both calls work on text itself. The second of the two spaces travels as "&#160;" and decodes
    // to a plain space again.
    text.HTMLEncode().HTMLDecode();
    // References of 1 to 254 decode to single bytes, so é comes back as
    // its Windows-1252 byte and the euro sign as UTF-8.
    EXPECT_EQ(Bytes(text), "caf\xE9 <\xE2\x82\xAC>  ok");
}

TEST(TextEncoding, UTF8EncodeReplacesEscapesTheFormatReads)
{
    struct Case
    {
        char const *sText;
        char const *sFormat;
        char const *sExpected;
    } const cases[] = {
        {"caf&#233;", "&#%d;", "caf\xC3\xA9"},
        {"\\u20AC=\\u41", "\\u%4x", "\xE2\x82\xAC=A"},
        {"&#233", "&#%d;", "&#233"},
        {"plain", nullptr, "plain"},
        {"plain", "", "plain"},
        {"x&#65536;", "&#%u;", "x\xF0\x90\x80\x80"},
    };
    for (Case const &c : cases) {
        String text(c.sText);
        String encoded = text.UTF8Encode(c.sFormat);
        EXPECT_EQ(Bytes(encoded), std::string(c.sExpected)) << c.sText;
        // UTF8Encode returns a new text and must leave its source untouched.
        EXPECT_EQ(Bytes(text), std::string(c.sText));
    }
}

// The format comes from scripts: one that would make sscanf write
// anything but one integer is refused and the text comes back unchanged.
TEST(TextEncoding, UTF8EncodeRefusesFormatsThatWriteMoreThanOneInteger)
{
    // The text holds a number so that an integer conversion would find something to read. "%*d"
    // stores nothing and "%ld" stores a long, so both break the one-integer rule as surely as
    // "%d%d" does.
    String text("abc 12 def");
    for (char const *format : {"%s", "%d%d", "%n", "%c", "%*d", "%ld", "%"})
        EXPECT_EQ(Bytes(text.UTF8Encode(format)), "abc 12 def") << format;
}

TEST(Unicode, CountsBytesByLeadByteAndCodePoint)
{
    // Continuation bytes, 0x80 to 0xBF, and the bytes 0xFE and 0xFF cannot start a character and
    // count as 0.
    struct Case
    {
        unsigned char iLead;
        uint32_t iCount;
    } const leads[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
                       {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                       {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0}};
    for (auto const &c : leads)
        EXPECT_EQ(Unicode::UTF8CharByteCount(&c.iLead), c.iCount) << int(c.iLead);

    // The argument type picks the overload: a pointer is read as a lead byte, an integer as a code
    // point. The values sit at the length limits, such as 0x7FF, the last code point to fit in two
    // bytes.
    EXPECT_EQ(Unicode::UTF8CharByteCount((unsigned short)0x7F), 1u);
    EXPECT_EQ(Unicode::UTF8CharByteCount((unsigned short)0x80), 2u);
    EXPECT_EQ(Unicode::UTF8CharByteCount((unsigned short)0x800), 3u);
    EXPECT_EQ(Unicode::UTF8CharByteCount(0x7FFu), 2u);
    EXPECT_EQ(Unicode::UTF8CharByteCount(0xFFFFu), 3u);
    EXPECT_EQ(Unicode::UTF8CharByteCount(0x10000u), 4u);
}

TEST(Unicode, EncodesAndDecodesSequences)
{
    struct Case
    {
        unsigned int iCode;
        char const *sBytes;
    } const cases[] = {{0x41, "A"},
                       {0xE9, "\xC3\xA9"},
                       {0x7FF, "\xDF\xBF"},
                       {0x20AC, "\xE2\x82\xAC"},
                       {0xFFFF, "\xEF\xBF\xBF"},
                       {0x10000, "\xF0\x90\x80\x80"},
                       {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (auto const &c : cases) {
        unsigned char out[4];
        uint32_t n = Unicode::UCS4toUTF8(c.iCode, out);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), c.sBytes);
        // Starts at a value no row expects, so a decoder that failed to write the code would be
        // noticed.
        unsigned int code = 1;
        EXPECT_EQ(Unicode::UTF8toUCS4(reinterpret_cast<unsigned char const *>(c.sBytes), &code), n);
        EXPECT_EQ(code, c.iCode);
    }
    unsigned char out[4];
    EXPECT_EQ(Unicode::UCS2toUTF8(0x20AC, out), 3u);
    EXPECT_EQ(out[0], 0xE2);
    // The sequence is U+10001, and the 16-bit result keeps only its low half.
    EXPECT_EQ(Unicode::UTF8toUCS2(reinterpret_cast<unsigned char const *>("\xF0\x90\x80\x81")), 0x0001);
}

TEST(Unicode, RejectsInvalidLeadsAndContinuations)
{
    unsigned int code = 7;
    auto bytes = [](char const *s) { return reinterpret_cast<unsigned char const *>(s); };
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xC3\x28"), &code), 0u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xE2\x82\xAC"), &code), 3u);
    EXPECT_EQ(code, 0x20ACu);
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\x80"), &code), 0u);
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xFE\x80"), &code), 0u);
    // The text ends after two of three bytes; its terminating zero is no continuation byte, so the
    // sequence is refused.
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xE2\x82")), 0u);
    // Five- and six-byte forms are read, overlong forms are not refused.
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xF8\x88\x80\x80\x80"), &code), 5u);
    // The second byte, 0x88, carries the bits 0x08, and shifting them left by 18 gives 0x200000.
    EXPECT_EQ(code, 0x200000u);
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xFD\xBF\xBF\xBF\xBF\xBF"), &code), 6u);
    EXPECT_EQ(code, 0x7FFFFFFFu);
    // The code is 0 here as it is after a failure; only the returned count of 2 tells the two
    // apart.
    EXPECT_EQ(Unicode::UTF8toUCS4(bytes("\xC0\x80"), &code), 2u);
    EXPECT_EQ(code, 0u);
}

TEST(Unicode, CountsCharactersOfAText)
{
    EXPECT_EQ(Unicode::UTF8StringCharCount(reinterpret_cast<unsigned char const *>("a\xC3\xA9\xE2\x82\xAC")),
              3u);
    EXPECT_EQ(Unicode::UTF8StringCharCount(nullptr), 0u);
    EXPECT_EQ(Unicode::UTF8StringCharCount(reinterpret_cast<unsigned char const *>("")), 0u);
}

} // namespace
