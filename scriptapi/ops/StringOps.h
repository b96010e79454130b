#pragma once

#include "foundation/String.h"
#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The text operations of the script string package that both faces share:
// formatting, splitting, sub-strings and the byte, number, checksum and
// Base64 rules. A text argument is a zero-terminated text; null is no text,
// which counts as the empty text unless a function says otherwise.
class StringOps
{
public:
    // A conversion spec: '%', at most 18 scanned characters and the
    // conversion character, then the terminator.
    static constexpr uint32_t kFormatSpecSize = 21;
    // One converted item, terminator included.
    static constexpr uint32_t kFormatItemSize = 512;

    // What a third width or precision digit does, besides its warning: the
    // script face skips such digits; the native face ends the spec there,
    // so that the digit stands as the conversion character (an invalid
    // one) and what follows it is copied as text.
    enum class ExtraDigits
    {
        kSkip,
        kEndTheSpec,
    };

    // Reads the conversion spec that follows a '%': flags from "-+ #0", up
    // to two width digits, then '.' and up to two precision digits. Further
    // digits are warned about and handled as `extraDigits` says; they never
    // enter the spec. A spec that would not fit is left empty with a
    // warning. Returns where the conversion character stands (the
    // terminator when the format ends first); never reads past the format's
    // end.
    static char const *ScanFormatSpec(char const *text, char (&spec)[kFormatSpecSize], bool &hasPrecision,
                                      ExtraDigits extraDigits = ExtraDigits::kSkip);

    // Where a format reads the values of its conversions: value 0 is the
    // first value after the format. A missing value reads as 0 and as no
    // text.
    class FormatArguments
    {
    public:
        virtual ~FormatArguments() = default;
        virtual float GetNumber(uint32_t value) const = 0;
        virtual char const *GetText(uint32_t value) const = 0;
    };
    // printf-style formatting that never fails: every conversion uses up one
    // value; an unknown conversion is logged and adds nothing.
    static String Format(char const *format, FormatArguments const &arguments,
                         ExtraDigits extraDigits = ExtraDigits::kSkip);

    // The byte at a 0-based index as a signed value, or -1 past the end.
    static int GetByte(char const *text, uint32_t index);
    // Appends the pieces of the text between delimiters to the table; false,
    // and nothing added, when the text or the delimiter is empty or the
    // delimiter does not occur. An empty last piece is not added.
    static bool Explode(char const *text, AIVariable::Table &table, char const *delimiter);
    // "0x" and hexadecimal digits, or a decimal number; false for neither.
    static bool ToNumber(char const *text, float &value);
    // Up to `length` bytes from `start`; a negative start counts from the
    // end.
    static String GetSubString(char const *text, int32_t start, int32_t length);
    // The CRC-32 of the text as 8 lower-case hexadecimal digits.
    static String Crc32Text(char const *text);
    // Byte order as unsigned values: -1, 0 or 1. No text sorts as the empty
    // text.
    static int Compare(char const *text, char const *other);
    // Base64 of the text's bytes, or of the bytes its hexadecimal digit
    // pairs give (an odd count gives the empty text).
    static String EncodeBase64(char const *text, bool hexadecimal);
};

} // namespace Tovarin::EngineCore
