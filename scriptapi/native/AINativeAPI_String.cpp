// The native string package: tests, search and replace, splitting into a
// table, case mapping, number parsing, formatting, digests and encodings.
// Texts are bytes; a number argument reads as its "%g" text and nil, a
// boolean or a handle as no text. Each callback calls the engine's text
// routines (through StringOps where the Lua face shares the rule) and
// copies its text result into the string pool.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Md5.h"
#include "foundation/Sha1.h"
#include "foundation/String.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/StringOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// An owned copy, for the routines that are members of String or take one. Routines that accept a
// plain C text read the argument directly and skip the copy.
String NativeStringCopy(int count, Record const *arguments, int index)
{
    return String(Args::String(count, arguments, index));
}

// Takes the text by reference so that a temporary result stays alive through the call; its buffer
// is read before the caller's return expression ends.
int NativeStringText(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// Lengths, positions and byte values all become floats here, which keeps whole numbers exact up to
// 16777216.
int NativeStringNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeStringBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// The values of a format call: value 0 is the record after the format.
// Records past the count read as nil; only a string or a number has text.
class NativeStringFormatArguments : public StringOps::FormatArguments
{
public:
    // Borrows the argument records without copying them, so the object must not outlive the
    // callback. string_format keeps it on the stack for the one Format call.
    NativeStringFormatArguments(int count, Record const *arguments) : iCount(count), pArguments(arguments) {}

    // The kind is not tested here, unlike in GetText: what a value that is no number counts as is
    // left to Args::Number.
    float GetNumber(uint32_t value) const override { return Args::Number(iCount, pArguments, Position(value)); }
    char const *GetText(uint32_t value) const override
    {
        // With a count of 3 (the format and two values), value 0 is record 1 and value 1 is record
        // 2. Value 2 gives 3, which equals the count and so lies past the last record, and any
        // larger value gives 3 too.
        int const position = Position(value);
        int const kind = Args::Kind(iCount, pArguments, position);
        // Null tells Format that the value has no text at all. Without this test a nil, boolean or
        // handle would look the same as an empty string.
        if (kind != kNativeArgumentString && kind != kNativeArgumentNumber)
            return nullptr;
        return Args::String(iCount, pArguments, position);
    }

private:
    // Past the count (or past what an int holds) reads as nil.
    int Position(uint32_t value) const { return value < uint32_t(iCount) ? int(value) + 1 : iCount; }

    // Counts all records of the call, the format included, which is why the count itself can serve
    // as the position past the end.
    int iCount;
    Record const *pArguments;
};

} // namespace

int AINativeAPI::string_isEmpty(int count, Record const *arguments, Record *results)
{
    // Looking at the first byte is enough, as the text ends at its first zero. An argument without
    // text is empty too, while the number 0 reads as "0" and is not.
    return NativeStringBoolean(results, Args::String(count, arguments, 0)[0] == '\0');
}

int AINativeAPI::string_getLength(int count, Record const *arguments, Record *results)
{
    // Counts bytes up to the ending zero, not characters: an accented letter stored as two UTF-8
    // bytes adds 2.
    return NativeStringNumber(results, float(strlen(Args::String(count, arguments, 0))));
}

int AINativeAPI::string_getByte(int count, Record const *arguments, Record *results)
{
    return NativeStringNumber(
        results, float(StringOps::GetByte(Args::String(count, arguments, 0), Args::Unsigned(count, arguments, 1))));
}

int AINativeAPI::string_format(int count, Record const *arguments, Record *results)
{
    NativeStringFormatArguments const values(count, arguments);
    return NativeStringText(
        results, StringOps::Format(Args::String(count, arguments, 0), values, StringOps::ExtraDigits::kEndTheSpec));
}

int AINativeAPI::string_replace(int count, Record const *arguments, Record *results)
{
    String text = NativeStringCopy(count, arguments, 0);
    // Replace changes `text` in place. That is the callback's own copy, so the script's argument
    // keeps its value.
    text.Replace(NativeStringCopy(count, arguments, 1), NativeStringCopy(count, arguments, 2));
    return NativeStringText(results, text);
}

int AINativeAPI::string_contains(int count, Record const *arguments, Record *results)
{
    return NativeStringBoolean(results,
                               NativeStringCopy(count, arguments, 0).Contains(NativeStringCopy(count, arguments, 1)));
}

int AINativeAPI::string_findFirst(int count, Record const *arguments, Record *results)
{
    String const text = NativeStringCopy(count, arguments, 0);
    // Argument 2 is read as unsigned and handed to the search with the pattern; it is not compared
    // with the text's length here.
    return NativeStringNumber(
        results, float(text.FindFirst(Args::String(count, arguments, 1), Args::Unsigned(count, arguments, 2))));
}

int AINativeAPI::string_findFirstMatching(int count, Record const *arguments, Record *results)
{
    String const text = NativeStringCopy(count, arguments, 0);
    int start = -1;
    int end = -1;
    if (text.FindFirstMatching(Args::String(count, arguments, 1), start, end, Args::Unsigned(count, arguments, 2),
                               String::kDefaultEnd)) {
        Results::Number(results[0], float(start));
        // The script gets a start and a length, not the end: a match from 3 up to 7 is reported as
        // 3 and 4.
        Results::Number(results[1], float(end - start));
    } else {
        // The no-match answer is written out as -1 and 0 and not taken from `start` and `end`, so
        // it does not depend on what a failed search left in them.
        Results::Number(results[0], -1.0f);
        Results::Number(results[1], 0.0f);
    }
    return 2;
}

int AINativeAPI::string_explode(int count, Record const *arguments, Record *results)
{
    // Only a table handle names a table.
    auto *table = static_cast<AIVariable::Table *>(Args::HandleTarget(count, arguments, 1, AIStack::eHandleTable));
    // The null test must stay in front, because Explode takes the table by reference. Without a
    // table the answer is false and the text is not split.
    return NativeStringBoolean(results, table != nullptr && StringOps::Explode(Args::String(count, arguments, 0),
                                                                               *table,
                                                                               Args::String(count, arguments, 2)));
}

int AINativeAPI::string_lower(int count, Record const *arguments, Record *results)
{
    // The copy is a temporary that lasts until the return expression ends, so the mapped text is
    // still there when it is written to the result.
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).ToLower());
}

int AINativeAPI::string_upper(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).ToUpper());
}

int AINativeAPI::string_toNumber(int count, Record const *arguments, Record *results)
{
    float value = 0.0f;
    if (!StringOps::ToNumber(Args::String(count, arguments, 0), value)) {
        // Nil, not 0, marks a text that is no number, so a script can tell it from one that parses
        // to 0.
        Results::Nil(results[0]);
        return 1;
    }
    return NativeStringNumber(results, value);
}

int AINativeAPI::string_getSubString(int count, Record const *arguments, Record *results)
{
    // Both numbers are read as signed, unlike the unsigned positions of getByte and findFirst, so
    // negative values reach GetSubString as negative.
    return NativeStringText(results, StringOps::GetSubString(Args::String(count, arguments, 0),
                                                             Args::Integer(count, arguments, 1),
                                                             Args::Integer(count, arguments, 2)));
}

int AINativeAPI::string_crc32(int count, Record const *arguments, Record *results)
{
    // The checksum is returned as text. As a script number it would lose digits, because a float
    // holds 24 significant bits and a CRC-32 has 32.
    return NativeStringText(results, StringOps::Crc32Text(Args::String(count, arguments, 0)));
}

int AINativeAPI::string_md5(int count, Record const *arguments, Record *results)
{
    // The digest covers the bytes before the first zero, since the copy is made from a C text.
    return NativeStringText(results, Md5::Compute(NativeStringCopy(count, arguments, 0)));
}

int AINativeAPI::string_sha1(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, Sha1::Compute(NativeStringCopy(count, arguments, 0)));
}

int AINativeAPI::string_hmacsha1(int count, Record const *arguments, Record *results)
{
    // The second text selects the keyed form of Compute. HMAC treats key and message differently,
    // so swapping the two arguments would change the digest.
    return NativeStringText(
        results, Sha1::Compute(NativeStringCopy(count, arguments, 0), NativeStringCopy(count, arguments, 1)));
}

int AINativeAPI::string_reverse(int count, Record const *arguments, Record *results)
{
    // The copy is reversed in place, whatever its length.
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).Reverse());
}

int AINativeAPI::string_compare(int count, Record const *arguments, Record *results)
{
    // The comparison's result is passed on as a number, so a script should test it against 0.
    return NativeStringNumber(
        results, float(StringOps::Compare(Args::String(count, arguments, 0), Args::String(count, arguments, 1))));
}

int AINativeAPI::string_encodeHTML(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).HTMLEncode());
}

int AINativeAPI::string_decodeHTML(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).HTMLDecode());
}

int AINativeAPI::string_encodeURL(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).URLEncode());
}

int AINativeAPI::string_decodeURL(int count, Record const *arguments, Record *results)
{
    return NativeStringText(results, NativeStringCopy(count, arguments, 0).URLDecode());
}

int AINativeAPI::string_encodeBase64(int count, Record const *arguments, Record *results)
{
    // The boolean in argument 1 goes straight to EncodeBase64, which decides what it changes in
    // the output.
    return NativeStringText(
        results, StringOps::EncodeBase64(Args::String(count, arguments, 0), Args::Boolean(count, arguments, 1)));
}

int AINativeAPI::string_encodeUTF8(int count, Record const *arguments, Record *results)
{
    // Takes a second text, which is handed to UTF8Encode beside the copy; the other encoders of
    // the String class used here need the text alone.
    return NativeStringText(results,
                            NativeStringCopy(count, arguments, 0).UTF8Encode(Args::String(count, arguments, 1)));
}

} // namespace Tovarin::EngineCore
