/*
 * Text operations for scripts: formatting, byte access, splitting, number reading, substrings,
 * comparison, checksums and Base64. Format copies plain text through and, at each percent sign,
 * has ScanFormatSpec rebuild the conversion in a small bounded spec, which AppendStringFormatItem
 * gives to snprintf with an argument of the matching type. The other functions do not depend on
 * one another.
 */
#include "scriptapi/ops/StringOps.h"

#include "foundation/Base64.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

bool IsStringFormatDigit(char c) { return c >= '0' && c <= '9'; }

// The number truncated toward zero, its low 32 bits; NaN and values no
// integer holds give 0 instead of an undefined conversion.
uint32_t TruncateStringFormatNumber(float number)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    // The bound lies just below 2 to the 63rd, the limit of the signed 64-bit type.
    if (!(std::fabs(number) < 9.2e18f))
        return 0;
    // Passing through the signed type keeps negative numbers defined: -1.5 becomes -1, whose low
    // 32 bits are 0xFFFFFFFF.
    return uint32_t(uint64_t(int64_t(number)));
}

void WarnInvalidStringFormatOption() { Log::Warning(LogCategory::kScripting, "invalid option to `format'"); }

// Prints one conversion with its spec and appends what was printed.
void AppendStringFormatItem(String &result, char const *spec, char conversion, bool hasPrecision,
                            float number, char const *text)
{
    char item[StringOps::kFormatItemSize];
    item[0] = '\0';
    switch (conversion) {
    case 'c':
    case 'd':
    case 'i':
        // The casts turn 0xFFFFFFFF back into -1 and give snprintf the int these conversions read.
        // Output longer than the item is cut, not written past its end.
        snprintf(item, sizeof(item), spec, int(int32_t(TruncateStringFormatNumber(number))));
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        snprintf(item, sizeof(item), spec, unsigned(TruncateStringFormatNumber(number)));
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        snprintf(item, sizeof(item), spec, double(number));
        break;
    default: // 's'
        if (text == nullptr)
            return;
        // A long text without a precision needs no formatting and would not
        // fit the item.
        if (!hasPrecision && strlen(text) >= 100) {
            // Nothing is lost by ignoring the width: the scan keeps at most two digits of it, and
            // a width of 99 cannot pad 100 characters.
            result.AddData(text);
            return;
        }
        snprintf(item, sizeof(item), spec, text);
        break;
    }
    result.AddData(item);
}

} // namespace

// Takes the text just after the percent sign and returns the position of the conversion character,
// which may be the terminator and is left for the caller to check. An empty spec tells the caller
// that it did not fit.
char const *StringOps::ScanFormatSpec(char const *text, char (&spec)[kFormatSpecSize], bool &hasPrecision,
                                      ExtraDigits extraDigits)
{
    hasPrecision = false;
    spec[0] = '\0';
    // Room for the scanned characters between the '%' and the conversion.
    char scanned[kFormatSpecSize - 3];
    uint32_t count = 0;
    bool tooLong = false;
    bool tooManyDigits = false;
    auto keep = [&](char c) {
        if (count < sizeof(scanned))
            scanned[count++] = c;
        else
            tooLong = true;
    };
    auto digits = [&](char const *p) {
        // Keeps two digits. For "%123d", kEndTheSpec stops at the 3, which is then taken as the
        // conversion and refused by Format; otherwise the 3 is dropped and the spec becomes
        // "%12d".
        for (uint32_t n = 0; IsStringFormatDigit(*p); ++p, ++n) {
            if (n < 2) {
                keep(*p);
                continue;
            }
            tooManyDigits = true;
            if (extraDigits == ExtraDigits::kEndTheSpec)
                break;
        }
        return p;
    };
    char const *p = text;
    // The terminator is tested first because strchr would find it in the flag list too.
    while (*p != '\0' && strchr("-+ #0", *p) != nullptr)
        keep(*p++);
    p = digits(p);
    if (*p == '.') {
        hasPrecision = true;
        keep(*p++);
        p = digits(p);
    }
    if (tooManyDigits)
        Log::Warning(LogCategory::kScripting, "invalid format (width or precision too long)");
    if (tooLong) {
        Log::Warning(LogCategory::kScripting, "invalid format (too long)");
        // The position is still returned, so the caller can step past the conversion it does not
        // print.
        return p;
    }
    spec[0] = '%';
    memcpy(spec + 1, scanned, count);
    // At most kFormatSpecSize - 3 characters were kept, so the terminator lands no further than
    // the last element.
    spec[count + 1] = *p;
    spec[count + 2] = '\0';
    return p;
}

String StringOps::Format(char const *format, FormatArguments const &arguments, ExtraDigits extraDigits)
{
    String result;
    if (format == nullptr)
        return result;
    uint32_t nextValue = 0;
    char const *p = format;
    while (*p != '\0') {
        char const *percent = strchr(p, '%');
        if (percent == nullptr) {
            result.AddData(p);
            break;
        }
        result.AddData(uint32_t(percent - p), p);
        // A doubled percent sign prints one and uses up no value.
        if (percent[1] == '%') {
            result += '%';
            p = percent + 2;
            continue;
        }
        // Every conversion uses up a value, valid or not.
        uint32_t const value = nextValue++;
        char spec[kFormatSpecSize];
        bool hasPrecision;
        char const *conversion = ScanFormatSpec(percent + 1, spec, hasPrecision, extraDigits);
        char const c = *conversion;
        if (c == '\0' || strchr("cdiouxXeEfgGs", c) == nullptr) {
            WarnInvalidStringFormatOption();
            // The format ended inside a conversion; stepping past the terminator would read beyond
            // the text.
            if (c == '\0')
                break;
            p = conversion + 1;
            continue;
        }
        p = conversion + 1;
        // A spec too long to keep prints nothing.
        if (spec[0] == '\0')
            continue;
        // Only the form the conversion needs is asked of the arguments: text for s, a number for
        // the others.
        AppendStringFormatItem(result, spec, c, hasPrecision, c == 's' ? 0.0f : arguments.GetNumber(value),
                               c == 's' ? arguments.GetText(value) : nullptr);
    }
    return result;
}

int StringOps::GetByte(char const *text, uint32_t index)
{
    if (text == nullptr || index >= strlen(text))
        return -1;
    // The byte is read as signed, so 0xE9 gives -23.
    return int(static_cast<signed char>(text[index]));
}

bool StringOps::Explode(char const *text, AIVariable::Table &table, char const *delimiter)
{
    // An empty delimiter must be refused: it would be found again at the same place and the loop
    // would never advance.
    if (text == nullptr || text[0] == '\0' || delimiter == nullptr || delimiter[0] == '\0')
        return false;
    String const whole(text);
    int found = whole.FindFirst(delimiter, 0);
    if (found < 0)
        return false;
    uint32_t const delimiterLength = uint32_t(strlen(delimiter));
    uint32_t start = 0;
    auto addPiece = [&table](String const &piece) {
        // A text may hold millions of pieces: the table's room is reserved
        // ahead as it grows.
        table.ReserveAhead(1);
        uint32_t const index = table.AddEmpty(1, true);
        // A piece that finds no room is skipped.
        if (index != Array<AIVariable>::kInvalidIndex)
            table.GetAt(index).SetStringValue(piece);
    };
    // For "a,,b," split at commas this adds "a", an empty piece and "b". The text ends with the
    // delimiter, so nothing is left for the last piece below. Pieces go after whatever the table
    // already holds.
    while (found >= 0) {
        addPiece(whole.Mid(start, uint32_t(found) - start));
        start = uint32_t(found) + delimiterLength;
        found = whole.FindFirst(delimiter, start);
    }
    if (start < whole.GetLength())
        addPiece(whole.Mid(start, whole.GetLength() - start));
    return true;
}

bool StringOps::ToNumber(char const *text, float &value)
{
    if (text == nullptr)
        text = "";
    // The second character is only read when the first is '0', so an empty text is not overrun.
    if (text[0] == '0' && text[1] == 'x') {
        unsigned long number = strtoul(text, nullptr, 16);
        // Read as a 32-bit unsigned value: larger numbers saturate.
        if (number > 0xFFFFFFFFul)
            number = 0xFFFFFFFFul;
        // A float keeps 24 significant bits, so large values are rounded: 0xFFFFFFFF becomes
        // 4294967296.
        value = float(number);
        return true;
    }
    return String(text).IsFloat(&value);
}

String StringOps::GetSubString(char const *text, int32_t start, int32_t length)
{
    String const whole(text);
    int32_t const wholeLength = int32_t(whole.GetLength());
    if (wholeLength < 1 || length < 1 || start >= wholeLength)
        return String();
    if (start < 0) {
        // A negative start counts from the end: for "abcdef", -2 becomes 4, while -9 becomes -3
        // and is moved to 0.
        start += wholeLength;
        if (start < 1)
            start = 0;
    }
    // Compared with what remains instead of adding start and length, a sum that could overflow for
    // a huge length.
    if (length > wholeLength - start)
        length = wholeLength - start;
    return whole.Mid(uint32_t(start), uint32_t(length));
}

String StringOps::Crc32Text(char const *text)
{
    Crc32::Init();
    String result;
    // Padded to eight lower-case digits, so 0x1A reads "0000001a".
    result.Format("%08x", Crc32::Compute(text != nullptr ? text : "", 0));
    return result;
}

int StringOps::Compare(char const *text, char const *other)
{
    // Compared as unsigned bytes, so those from 0x80 up sort after ASCII whatever the sign of
    // char.
    auto const *a = reinterpret_cast<unsigned char const *>(text != nullptr ? text : "");
    auto const *b = reinterpret_cast<unsigned char const *>(other != nullptr ? other : "");
    // Testing one terminator is enough: if the other text ends first, the bytes differ. A text
    // that begins another sorts before it, as "ab" does before "abc".
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

String StringOps::EncodeBase64(char const *text, bool hexadecimal)
{
    if (text == nullptr)
        text = "";
    uint32_t const length = uint32_t(strlen(text));
    if (!hexadecimal)
        return Base64::Encode(length, text);
    // Each byte takes two digits, so an odd length cannot be split into pairs. "4142" gives the
    // bytes 0x41 and 0x42, encoded as "QUI=".
    if (length % 2 != 0 || length == 0)
        return String();
    Array<unsigned char> bytes;
    bytes.Reserve(length / 2);
    for (uint32_t i = 0; i < length; i += 2) {
        char const pair[3] = {text[i], text[i + 1], '\0'};
        // A pair that does not start with a hexadecimal digit gives 0.
        unsigned int byte = 0;
        if (sscanf(pair, "%x", &byte) != 1)
            byte = 0;
        bytes.Add((unsigned char)(byte & 0xFFu));
    }
    return Base64::Encode(bytes.GetCount(), bytes.GetData());
}

} // namespace Tovarin::EngineCore
