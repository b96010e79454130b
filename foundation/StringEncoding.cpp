// HTML character references, URL escapes and UTF-8 escapes of String.

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "foundation/URLEncoding.h"
#include "foundation/Unicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The converted text is built in one pass and assigned once, instead of
// editing the string at every reference.
class TextBuilder
{
public:
    explicit TextBuilder(uint32_t expected) { aBytes.Reserve(expected); }

    void Add(char c) { aBytes.Add(c); }
    void Add(char const *text, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            aBytes.Add(text[i]);
    }
    void Add(char const *text) { Add(text, uint32_t(strlen(text))); }

    void AddUTF8(unsigned int code)
    {
        unsigned char bytes[4];
        Add(reinterpret_cast<char const *>(bytes), Unicode::UCS4toUTF8(code, bytes));
    }

    // "&#" + the decimal value + ";"
    void AddReference(unsigned int code)
    {
        char text[16];
        int n = snprintf(text, sizeof(text), "&#%u;", code);
        Add(text, uint32_t(n));
    }

    bool EndsWith(char c) const { return !aBytes.IsEmpty() && aBytes.GetLast() == c; }
    char const *GetData() const { return aBytes.GetData(); }
    uint32_t GetCount() const { return aBytes.GetCount(); }

private:
    Array<char> aBytes;
};

struct NamedReference
{
    char const *sName;
    unsigned char iByte;
};

// Names decoded to one byte of Windows-1252 ("mdash" gives its en dash,
// 0x96). The other names of the ISO 8859-1 range are left as they are.
constexpr NamedReference kNamedReferences[] = {
    {"gt", '>'},      {"lt", '<'},      {"amp", '&'},     {"quot", '"'},    {"nbsp", ' '},
    {"euro", 0x80},   {"mdash", 0x96},  {"iexcl", 0xA1},  {"cent", 0xA2},   {"pound", 0xA3},
    {"yen", 0xA5},    {"sect", 0xA7},   {"copy", 0xA9},   {"laquo", 0xAB},  {"reg", 0xAE},
    {"plusmn", 0xB1}, {"micro", 0xB5},  {"para", 0xB6},   {"middot", 0xB7}, {"raquo", 0xBB},
    {"iquest", 0xBF}, {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Atilde", 0xC3},
    {"Auml", 0xC4},   {"Aring", 0xC5},  {"AElig", 0xC6},  {"Ccedil", 0xC7}, {"Egrave", 0xC8},
    {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Euml", 0xCB},   {"Igrave", 0xCC}, {"Iacute", 0xCD},
    {"Icirc", 0xCE},  {"Iuml", 0xCF},   {"Ntilde", 0xD1}, {"Ograve", 0xD2}, {"Oacute", 0xD3},
    {"Ocirc", 0xD4},  {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"Oslash", 0xD8}, {"Ugrave", 0xD9},
    {"Uacute", 0xDA}, {"Ucirc", 0xDB},  {"Uuml", 0xDC},   {"szlig", 0xDF},  {"agrave", 0xE0},
    {"aacute", 0xE1}, {"acirc", 0xE2},  {"atilde", 0xE3}, {"auml", 0xE4},   {"aring", 0xE5},
    {"aelig", 0xE6},  {"ccedil", 0xE7}, {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"euml", 0xEB},   {"igrave", 0xEC}, {"iacute", 0xED}, {"icirc", 0xEE},  {"iuml", 0xEF},
    {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"otilde", 0xF5},
    {"ouml", 0xF6},   {"divide", 0xF7}, {"oslash", 0xF8}, {"ugrave", 0xF9}, {"uacute", 0xFA},
    {"ucirc", 0xFB},  {"uuml", 0xFC},   {"yuml", 0xFF},
};

// A reference is looked for only when a ";" lies within this many
// characters after the "&".
constexpr uint32_t kReferenceReach = 7;

// What one "&" of HTMLDecode becomes: `consumed` characters from the "&"
// are replaced by `bytes` (none when the reference stands for nothing).
struct Decoded
{
    uint32_t iConsumed = 0;
    unsigned char aBytes[4] = {};
    uint32_t iByteCount = 0;
};

// Reads the numeric reference "&#...;" whose ";" is at `semicolon`.
Decoded DecodeNumeric(char const *text, uint32_t semicolon)
{
    Decoded result;
    // "&#160;" is the no-break space the encoder writes for repeated
    // spaces; it becomes a plain space again.
    if (semicolon == 5 && strncmp(text + 2, "160", 3) == 0) {
        result.iConsumed = 6;
        result.aBytes[0] = ' ';
        result.iByteCount = 1;
        return result;
    }
    // Base 10 only, as C reads it: "&#x41;" reads 0.
    auto value = static_cast<unsigned int>(strtoul(text + 2, nullptr, 10));
    result.iConsumed = semicolon + 1;
    if (value == 0)
        return result;
    if (value < 255) {
        result.aBytes[0] = static_cast<unsigned char>(value);
        result.iByteCount = 1;
    } else {
        result.iByteCount = Unicode::UCS4toUTF8(value, result.aBytes);
    }
    return result;
}

// Reads a named reference: the run of letters after the "&" must be one of
// the known names; the name, the "&" and the character after the name go.
bool DecodeNamed(char const *text, Decoded &result)
{
    uint32_t letters = 0;
    while (IsAsciiLetter(static_cast<unsigned char>(text[1 + letters])))
        ++letters;
    for (NamedReference const &named : kNamedReferences) {
        if (strlen(named.sName) == letters && strncmp(text + 1, named.sName, letters) == 0) {
            result.iConsumed = letters + 2;
            result.aBytes[0] = named.iByte;
            result.iByteCount = 1;
            return true;
        }
    }
    return false;
}

// Scan formats for UTF8Encode may read one integer and nothing else: the
// format comes from scripts, and any other conversion would make sscanf
// write where it must not.
bool IsSafeEscapeFormat(char const *format, uint32_t &conversions)
{
    conversions = 0;
    for (char const *p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '\0' || strchr("diuxXo", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions <= 1;
}

} // namespace

// Letters and digits stay; a space after a space becomes "&#160;"; every
// other byte above 32 becomes a numeric reference, of the whole UTF-8
// sequence that starts there when there is one. The previous character is
// that of the text being written, so runs of spaces alternate.
String &String::HTMLEncode()
{
    uint32_t length = GetLength();
    if (length == 0)
        return *this;
    auto const *text = reinterpret_cast<unsigned char const *>(pBuffer);
    TextBuilder out(length + length / 2);
    for (uint32_t i = 0; i < length;) {
        unsigned char c = text[i];
        if (IsAsciiAlnum(c) || c <= ' ') {
            if (c == ' ' && out.EndsWith(' '))
                out.Add("&#160;");
            else
                out.Add(char(c));
            ++i;
            continue;
        }
        unsigned int code;
        uint32_t n = Unicode::UTF8toUCS4(text + i, &code);
        if (n == 0 || n > length - i) {
            code = c;
            n = 1;
        }
        out.AddReference(code);
        i += n;
    }
    Assign(out.GetData(), out.GetCount());
    return *this;
}

// Each "&" with a ";" within the next seven characters may start a
// reference. The search for the next "&" resumes one character after where
// this one stood, so a decoded "&" is not decoded again, and after a
// reference that stands for nothing the character that moves into its place
// is passed over.
String &String::HTMLDecode()
{
    uint32_t length = GetLength();
    if (length == 0)
        return *this;
    TextBuilder out(length);
    for (uint32_t i = 0; i < length;) {
        char const *at = pBuffer + i;
        if (*at != '&') {
            out.Add(*at);
            ++i;
            continue;
        }
        uint32_t reach = length - i - 1 < kReferenceReach ? length - i - 1 : kReferenceReach;
        uint32_t semicolon = 0;
        for (uint32_t k = 1; k <= reach && semicolon == 0; ++k) {
            if (at[k] == ';')
                semicolon = k;
        }
        Decoded decoded;
        bool found = semicolon != 0 && (at[1] == '#' ? (decoded = DecodeNumeric(at, semicolon), true)
                                                     : DecodeNamed(at, decoded));
        if (!found) {
            out.Add('&');
            ++i;
            continue;
        }
        i += decoded.iConsumed;
        if (decoded.iByteCount > 0) {
            out.Add(reinterpret_cast<char const *>(decoded.aBytes), decoded.iByteCount);
        } else if (i < length) {
            out.Add(pBuffer[i]);
            ++i;
        }
    }
    Assign(out.GetData(), out.GetCount());
    return *this;
}

namespace {

// Bytes `keep` accepts stay, a space becomes "+" when `plusForSpace` is set,
// and every other byte becomes "%XX".
void PercentEncode(char const *text, uint32_t length, bool (*keep)(unsigned char), bool plusForSpace,
                   TextBuilder &out)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (keep(c)) {
            out.Add(char(c));
        } else if (c == ' ' && plusForSpace) {
            out.Add('+');
        } else {
            char escape[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
            out.Add(escape, 3);
        }
    }
}

bool IsURLPathByte(unsigned char c)
{
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

// Letters and digits stay, a space becomes "+", every other byte "%XX".
String &String::URLEncode()
{
    uint32_t const length = GetLength();
    if (length == 0)
        return *this;
    TextBuilder out(length * 3);
    PercentEncode(pBuffer, length, IsAsciiAlnum, true, out);
    Assign(out.GetData(), out.GetCount());
    return *this;
}

String URLEncodePath(String const &text)
{
    uint32_t const length = text.GetLength();
    TextBuilder out(length * 3 + 1);
    PercentEncode(text.GetBuffer(), length, IsURLPathByte, false, out);
    // A zero byte is escaped like any other, so none ends the text early.
    out.Add('\0');
    return String(out.GetData());
}

// "+" becomes a space and "%XX" (either case) its byte; "%00" is dropped,
// and a "%" without two hexadecimal digits stays.
String &String::URLDecode()
{
    uint32_t length = GetLength();
    if (length == 0)
        return *this;
    TextBuilder out(length);
    for (uint32_t i = 0; i < length; ++i) {
        char c = pBuffer[i];
        if (c == '+') {
            out.Add(' ');
            continue;
        }
        int high = c == '%' && i + 2 < length ? HexValue(static_cast<unsigned char>(pBuffer[i + 1])) : -1;
        int low = high >= 0 ? HexValue(static_cast<unsigned char>(pBuffer[i + 2])) : -1;
        if (low < 0) {
            out.Add(c);
            continue;
        }
        if (high != 0 || low != 0)
            out.Add(char(high * 16 + low));
        i += 2;
    }
    Assign(out.GetData(), out.GetCount());
    return *this;
}

// At each position, sscanf with the escape format followed by "%n" tries to
// read a code point; a whole escape becomes the code point's UTF-8 bytes,
// any other byte is copied.
String String::UTF8Encode(char const *escapeFormat) const
{
    String result;
    uint32_t length = GetLength();
    if (escapeFormat == nullptr)
        escapeFormat = "";
    uint32_t conversions;
    if (!IsSafeEscapeFormat(escapeFormat, conversions)) {
        Log::WarningF(0, "UTF-8 escape format \"%s\" refused: it may read one integer only.", escapeFormat);
        result = *this;
        return result;
    }
    if (length == 0 || conversions == 0) {
        result = *this;
        return result;
    }

    String scanFormat(escapeFormat);
    scanFormat += "%n";
    // A format that starts with a plain character can only match where the
    // text has that character, which spares a scan at every other position.
    char first = escapeFormat[0];
    bool literalFirst = first != '%' && strchr(" \t\n\v\f\r", first) == nullptr;

    TextBuilder out(length);
    for (uint32_t i = 0; i < length;) {
        if (!literalFirst || pBuffer[i] == first) {
            unsigned int code = 0;
            int consumed = 0;
            // The consumed count is written only when the whole format
            // matched, so a half-matched escape stays as text.
            if (sscanf(pBuffer + i, scanFormat.GetBuffer(), &code, &consumed) >= 1 && consumed > 0) {
                out.AddUTF8(code);
                i += uint32_t(consumed);
                continue;
            }
        }
        out.Add(pBuffer[i]);
        ++i;
    }
    result.Assign(out.GetData(), out.GetCount());
    return result;
}

} // namespace Tovarin::EngineCore
