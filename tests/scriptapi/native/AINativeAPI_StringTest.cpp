/*
 * Calls the script package's string functions by numeric id and compares each answer, turned into
 * text, with an expected text. Most tests are tables of cases: ExpectCases walks a table, Value
 * makes one call and insists on exactly one result, and Shown makes that result printable.
 * Functions with two results, and the table that explode fills, are checked by hand through
 * CallWith and the records it leaves behind. The cases put most weight on odd input: missing
 * values, wrong types, fractions, positions out of range and bytes outside ASCII.
 */
#include "tests/scriptapi/native/NativeUserFixture.h"

#include "script/AIVariable.h"
#include "scriptapi/lua/AIScriptAPI_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_StringTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeUserFixtureSupport;
using Var = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;

namespace StringId {
constexpr unsigned int isEmpty = 0x15025591u;
constexpr unsigned int getLength = 0x0b56f67du;
constexpr unsigned int getByte = 0xef7286d4u;
constexpr unsigned int format = 0xbd71835cu;
constexpr unsigned int replace = 0x784f3d2eu;
constexpr unsigned int contains = 0x54ee00b7u;
constexpr unsigned int findFirst = 0x39c875d4u;
constexpr unsigned int findFirstMatching = 0x48eb519bu;
constexpr unsigned int explode = 0x20a135e6u;
constexpr unsigned int lower = 0xc307213eu;
constexpr unsigned int upper = 0xa3c28581u;
constexpr unsigned int toNumber = 0xca2cad07u;
constexpr unsigned int getSubString = 0x6405f622u;
constexpr unsigned int crc32 = 0x62368943u;
constexpr unsigned int md5 = 0x6b475f85u;
constexpr unsigned int sha1 = 0x796e9edfu;
constexpr unsigned int hmacsha1 = 0x59153ddfu;
constexpr unsigned int reverse = 0xdea5887cu;
constexpr unsigned int compare = 0xc91b1136u;
constexpr unsigned int encodeHTML = 0x193f2749u;
constexpr unsigned int decodeHTML = 0x74a8d2aau;
constexpr unsigned int encodeURL = 0x69d8efcfu;
constexpr unsigned int decodeURL = 0x23c9e7dau;
constexpr unsigned int encodeBase64 = 0x82f2c94au;
constexpr unsigned int encodeUTF8 = 0x0fd0c4e5u;
} // namespace StringId

// Texts travel as pointers in their records: the texts given to S() must
// outlive the call.
Var S(char const *text)
{
    Var record;
    record.SetStringValue(text);
    return record;
}

// Records can be made from a bool as well as from a float; spelling numbers as N() keeps the two
// apart in the case tables.
Var N(float value) { return Var(value); }

class NativeStringPackage : public NativeUserFixture
{
protected:
    void SetUp() override
    {
        // The scene fixture is set up before SetUpNative receives the package under test.
        SceneEventFixture::SetUp();
        SetUpNative(AIScriptAPI_String::GetPackage());
    }

    // Returns the number of results the function reports and leaves the results in aResults. The
    // arguments are copied into a member, so they stay alive after the call, until the next one.
    int CallWith(unsigned int id, std::vector<Var> const &arguments)
    {
        aArguments = arguments;
        // Every result record is preset to 7, so one that a function left alone shows as 7 and not
        // as the previous call's answer.
        for (Var &result : aResults)
            result.SetNumberValue(7.0f);
        return pCall(id, int(aArguments.size()), aArguments.data(), aResults);
    }
    // Quotes keep a text apart from other types: the text 12 shows as '12' and the number as 12,
    // an empty text as '' and a missing value as nil. Types without a readable form, such as
    // handles, show as a question mark.
    static std::string Shown(Var const &result)
    {
        switch (result.GetType()) {
        case Var::eTypeNil:
            return "nil";
        case Var::eTypeBoolean:
            return result.GetBooleanValue() ? "true" : "false";
        case Var::eTypeNumber: {
            char text[32];
            // %g prints six significant digits and drops trailing zeros, so 1000 shows as 1000 and
            // -2.5 as -2.5; expected texts have to be written that way.
            snprintf(text, sizeof(text), "%g", double(result.GetNumberValue()));
            return text;
        }
        case Var::eTypeString:
            return std::string("'") + (result.GetStringValue() != nullptr ? result.GetStringValue() : "") + "'";
        default:
            return "?";
        }
    }
    // The one result of a call, shown as Lua would print it (texts quoted).
    std::string Value(unsigned int id, std::vector<Var> const &arguments)
    {
        // A wrong count does not stop the test; the first record is still shown, which helps to
        // see what came back.
        EXPECT_EQ(CallWith(id, arguments), 1);
        return Shown(aResults[0]);
    }

    // The records hold pointers to their texts, so a case may use literals or strings that live
    // until ExpectCases returns, never a temporary string.
    struct Case
    {
        unsigned int iId;
        std::vector<Var> aArguments;
        char const *pExpected;
    };
    void ExpectCases(std::vector<Case> const &cases)
    {
        // The case number in a failure message counts from 0.
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(Value(cases[i].iId, cases[i].aArguments), cases[i].pExpected) << "case " << i;
    }
};

TEST_F(NativeStringPackage, FormatConvertsEachItemAndSkipsBadOnes)
{
    std::string const longText(150, 'x');
    // Whole-number conversions cut towards zero: 2.9 gives 2 and -2.9 gives -2. In hexadecimal, -1
    // appears as 32 bits, ffffffff. A text holding a number is converted, so "12" works for %i,
    // and a number given to %s is written out, so 1.5 is padded to four characters. Where values
    // run out, %d prints 0 and %s prints nothing.
    ExpectCases({
        {StringId::format, {S("%5.2f"), N(3.14159f)}, "' 3.14'"},
        {StringId::format, {S("%x|%x"), N(255.0f), N(-1.0f)}, "'ff|ffffffff'"},
        {StringId::format, {S("%d|%d|%i"), N(2.9f), N(-2.9f), S("12")}, "'2|-2|12'"},
        {StringId::format, {S("%X|%o|%u|%c"), N(255.0f), N(8.0f), N(7.9f), N(65.0f)}, "'FF|10|7|A'"},
        {StringId::format, {S("%e|%G"), N(1.5f), N(0.0001f)}, "'1.500000e+00|0.0001'"},
        {StringId::format, {S("100%% %s")}, "'100% '"},
        {StringId::format, {S("[%4s][%-4s][%.2s]"), S("ab"), N(1.5f), S("abc")}, "'[  ab][1.5 ][ab]'"},
        // No text (nil, a boolean, a handle) appends nothing, width or not.
        {StringId::format, {S("[%5s][%s]|%d"), Var(), Var(true), N(4.0f)}, "'[][]|4'"},
        {StringId::format, {S("%d|%s")}, "'0|'"},
        {StringId::format, {S(""), N(1.0f)}, "''"},
        {StringId::format, {Var()}, "''"},
        {StringId::format, {S("%.3s"), S(longText.c_str())}, "'xxx'"},
    });
    // A width is a minimum, never a limit: 150 characters come back whole from %5s, while %.3s in
    // the table above cuts the same text to three.
    EXPECT_EQ(Value(StringId::format, {S("%5s"), S(longText.c_str())}), "'" + longText + "'");

    struct BadCase
    {
        std::vector<Var> aArguments;
        char const *pExpected;
        char const *pWarning;
    };
    // A rejected conversion adds nothing to the output but still uses up its value. In the last
    // case the overlong run of flags consumes 5, so the following %d prints 6. A lone percent sign
    // at the end is dropped.
    BadCase const bad[] = {
        // "%q" takes its value: the next conversion reads the one after.
        {{S("a%qb%d"), N(1.0f), N(2.0f)}, "'ab2'", "invalid option to `format'"},
        {{S("ab%")}, "'ab'", "invalid option to `format'"},
        {{S("%-+ #0-+ #0-+ #0-+ #0d|%d"), N(5.0f), N(6.0f)}, "'|6'", "invalid format (too long)"},
    };
    for (BadCase const &c : bad) {
        // Clears the captured log, so that the count below covers this one call.
        Lines().clear();
        EXPECT_EQ(Value(StringId::format, c.aArguments), c.pExpected) << c.pExpected;
        EXPECT_EQ(CountExactLines('W', c.pWarning), 1) << c.pExpected;
    }
    // A third width or precision digit ends the spec: it is warned about,
    // then taken as an invalid conversion (which uses up its value), and
    // what follows is copied.
    struct DigitCase
    {
        char const *pFormat;
        char const *pExpected;
    } const digits[] = {
        {"%123d|%d", "'d|6'"},
        {"%.123f|%d", "'f|6'"},
        {"%12d|%d", "'           5|6'"},
    };
    // For "%123d|%d" the width stops at 12 and the 3 is taken as the conversion, which uses up the
    // 5; "d|" is then copied and the last %d prints 6. "%12d" is the valid counterpart: eleven
    // blanks and the 5.
    for (DigitCase const &c : digits) {
        Lines().clear();
        EXPECT_EQ(Value(StringId::format, {S(c.pFormat), N(5.0f), N(6.0f)}), c.pExpected) << c.pFormat;
        // Only the valid case has a blank right after the opening quote, and it expects no
        // warning; the other two expect each warning once.
        int const extra = c.pExpected[1] == ' ' ? 0 : 1;
        EXPECT_EQ(CountExactLines('W', "invalid format (width or precision too long)"), extra) << c.pFormat;
        EXPECT_EQ(CountExactLines('W', "invalid option to `format'"), extra) << c.pFormat;
    }
}

// The test vectors of RFC 1321 (MD5), RFC 3174 (SHA-1), RFC 2202
// (HMAC-SHA1), RFC 4648 (Base64) and the CRC-32 check value.
TEST_F(NativeStringPackage, DigestsAndCodesMatchThePublishedVectors)
{
    // A message of many blocks, to check that the digest carries its state from one block to the
    // next.
    std::string const million(1000000, 'a');
    std::string const key11(20, '\x0b');
    std::string const key12(20, '\x0c');
    std::string const keyAA(20, '\xaa');
    // 80 bytes is longer than SHA-1's 64-byte block, so HMAC has to hash this key before using it;
    // the 20-byte keys are used as they are.
    std::string const keyAA80(80, '\xaa');
    std::string const dataDD(50, '\xdd');
    std::string const dataCD(50, '\xcd');
    // The bytes 1 to 25. There is no zero byte in any of these keys or messages, which matters
    // because they are passed as zero-terminated texts.
    std::string key25;
    for (char c = 1; c <= 25; ++c)
        key25 += c;
    // The second argument of encodeBase64 says that the text is hexadecimal: "616263" is read as
    // "abc" and gives the same code. The number 1 counts as true there, and an odd count of digits
    // gives an empty text. crc32 keeps its leading zeros, so an empty text gives eight of them.
    // encodeUTF8 finds escapes by the pattern in its second argument: %u00e9 becomes the two bytes
    // c3 a9.
    ExpectCases({
        {StringId::md5, {S("")}, "'d41d8cd98f00b204e9800998ecf8427e'"},
        {StringId::md5, {S("abc")}, "'900150983cd24fb0d6963f7d28e17f72'"},
        {StringId::md5, {S("message digest")}, "'f96b697d7cb7938d525a2f31aaf161d0'"},
        {StringId::sha1, {S("abc")}, "'a9993e364706816aba3e25717850c26c9cd0d89d'"},
        {StringId::sha1, {S("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")},
         "'84983e441c3bd26ebaae4aa1f95129e5e54670f1'"},
        {StringId::sha1, {S(million.c_str())}, "'34aa973cd4c4daa4f61eeb2bdbad27316534016f'"},
        {StringId::hmacsha1, {S("Hi There"), S(key11.c_str())}, "'b617318655057264e28bc0b6fb378c8ef146be00'"},
        {StringId::hmacsha1, {S("what do ya want for nothing?"), S("Jefe")},
         "'effcdf6ae5eb2fa2d27416d5f184df9c259a7c79'"},
        {StringId::hmacsha1, {S(dataDD.c_str()), S(keyAA.c_str())}, "'125d7342b9ac11cd91a39af48aa17b4f63f175d3'"},
        {StringId::hmacsha1, {S(dataCD.c_str()), S(key25.c_str())}, "'4c9007f4026250c6bc8414f9bf50c86c2d7235da'"},
        {StringId::hmacsha1, {S("Test With Truncation"), S(key12.c_str())},
         "'4c1a03424b55e07fe7f27be1d58bb9324a9a5a04'"},
        {StringId::hmacsha1, {S("Test Using Larger Than Block-Size Key - Hash Key First"), S(keyAA80.c_str())},
         "'aa4ae5e15272d00e95705637ce8a3b55ed402112'"},
        {StringId::hmacsha1,
         {S("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"), S(keyAA80.c_str())},
         "'e8e99d0f45237d786d6bbaa7965c7808bbff1a91'"},
        {StringId::crc32, {S("123456789")}, "'cbf43926'"},
        {StringId::crc32, {S("")}, "'00000000'"},
        {StringId::crc32, {Var()}, "'00000000'"},
        {StringId::encodeBase64, {S("abc")}, "'YWJj'"},
        {StringId::encodeBase64, {S("foobar"), Var(false)}, "'Zm9vYmFy'"},
        {StringId::encodeBase64, {S("616263"), Var(true)}, "'YWJj'"},
        {StringId::encodeBase64, {S("61626"), N(1.0f)}, "''"},
        {StringId::encodeBase64, {S(""), Var(true)}, "''"},
        {StringId::encodeURL, {S("a b&\xe9")}, "'a+b%26%E9'"},
        {StringId::decodeURL, {S("a+b%26%41")}, "'a b&A'"},
        {StringId::encodeHTML, {S("<a&b>")}, "'&#60;a&#38;b&#62;'"},
        {StringId::decodeHTML, {S("&#60;a&#38;b&#62;")}, "'<a&b>'"},
        {StringId::encodeUTF8, {S("x%u00e9y"), S("%%u%4x")}, "'x\xc3\xa9y'"},
    });

    // A 100 KB message is hashed whole: the HMAC of 102,400 'a' bytes with
    // the key "key", as Python's hmac module gives it.
    std::string const message(102400, 'a');
    // 102,400 bytes are exactly 1,600 blocks of 64, so the digest's padding needs a block of its
    // own.
    EXPECT_EQ(Value(StringId::hmacsha1, {S(message.c_str()), S("key")}), "'442697a2498a2447ffb5e854c57e8c655a05bec9'");
}

// Texts are handled as bytes, not characters. The accented letter in getLength counts as two, so
// the answer is 3, and reverse swaps the two bytes of such a letter. getByte returns a signed
// value: e9 is 233, less 256 is -23. compare takes bytes as unsigned, so e9 sorts after z.
TEST_F(NativeStringPackage, TestsSearchesAndBytes)
{
    // A nil or a boolean reads as an empty text, but the number 0 reads as "0" and is not empty.
    // An empty search text is contained in everything, yet findFirst gives -1 for it and replace
    // changes nothing. In getSubString a negative start counts from the end: -3 in "hello" is 5 -
    // 3 = 2, giving "ll", and -10 is held at 0. Fractions are cut, so 1.9 and 2.9 act as 1 and 2.
    ExpectCases({
        {StringId::isEmpty, {S("")}, "true"},
        {StringId::isEmpty, {Var()}, "true"},
        {StringId::isEmpty, {Var(true)}, "true"},
        {StringId::isEmpty, {N(0.0f)}, "false"},
        {StringId::getLength, {S("h\xc3\xa9")}, "3"},
        {StringId::getLength, {N(1.5f)}, "3"},
        {StringId::getByte, {S("a\xe9"), N(1.0f)}, "-23"},
        {StringId::getByte, {S("a\xe9"), N(0.0f)}, "97"},
        {StringId::getByte, {S("a\xe9"), N(2.0f)}, "-1"},
        {StringId::getByte, {S("a\xe9"), N(-1.0f)}, "-1"},
        {StringId::replace, {S("a-b-c"), S("-"), S("+=")}, "'a+=b+=c'"},
        {StringId::replace, {S("abc"), S(""), S("x")}, "'abc'"},
        {StringId::contains, {S("hello"), S("ell")}, "true"},
        {StringId::contains, {S("hello"), S("Ell")}, "false"},
        {StringId::contains, {S("hello"), Var()}, "true"},
        {StringId::findFirst, {S("hello"), S("l"), N(3.0f)}, "3"},
        {StringId::findFirst, {S("hello"), S("l"), N(0.0f)}, "2"},
        {StringId::findFirst, {S("hello"), S("l"), N(9.0f)}, "-1"},
        {StringId::findFirst, {S("hello"), S(""), N(0.0f)}, "-1"},
        {StringId::lower, {S("AbC-1")}, "'abc-1'"},
        {StringId::upper, {S("aBc1")}, "'ABC1'"},
        {StringId::reverse, {S("ab\xc3\xa9")}, "'\xa9\xc3\x62\x61'"},
        {StringId::compare, {S("\xe9"), S("z")}, "1"},
        {StringId::compare, {S("a"), S("ab")}, "-1"},
        {StringId::compare, {Var(), S("")}, "0"},
        {StringId::toNumber, {S("0x1F")}, "31"},
        {StringId::toNumber, {S("0X1F")}, "nil"},
        {StringId::toNumber, {S(" 12")}, "nil"},
        {StringId::toNumber, {S("1e3")}, "1000"},
        {StringId::toNumber, {S("-2.5")}, "-2.5"},
        {StringId::toNumber, {Var()}, "nil"},
        {StringId::getSubString, {S("hello"), N(-3.0f), N(2.0f)}, "'ll'"},
        {StringId::getSubString, {S("hello"), N(-10.0f), N(2.0f)}, "'he'"},
        {StringId::getSubString, {S("hello"), N(1.0f), N(100.0f)}, "'ello'"},
        {StringId::getSubString, {S("hello"), N(5.0f), N(1.0f)}, "''"},
        {StringId::getSubString, {S("hello"), N(0.0f), N(-1.0f)}, "''"},
        {StringId::getSubString, {S("hello"), N(1.9f), N(2.9f)}, "'el'"},
    });
    // Gives two results, position and length, so Value cannot be used. The search starts at 6,
    // past the digits at 3 to 5, and finds "45" at position 7 with length 2.
    EXPECT_EQ(CallWith(StringId::findFirstMatching, {S("abc123x45"), S("%d+"), N(6.0f)}), 2);
    EXPECT_EQ(Shown(aResults[0]) + " " + Shown(aResults[1]), "7 2");
    EXPECT_EQ(CallWith(StringId::findFirstMatching, {S("abc"), S("%d+"), N(0.0f)}), 2);
    // Without a match both results are still delivered: position -1 and length 0.
    EXPECT_EQ(Shown(aResults[0]) + " " + Shown(aResults[1]), "-1 0");
}

TEST_F(NativeStringPackage, ExplodeAppendsPiecesToATableOnly)
{
    EngineValue::Table table;
    EngineValue::Table untouched;
    Var const tableHandle = H(&table, AIStack::eHandleTable);
    // Puts a bar after every entry so that empty pieces stay visible, and an exclamation mark in
    // place of an entry that is not a text.
    auto pieces = [&table] {
        std::string text;
        for (uint32_t i = 0; i < table.GetCount(); ++i)
            text += table.GetAt(i).IsString() ? std::string(table.GetAt(i).GetStringValue()->GetBuffer()) + "|"
                                              : std::string("!|");
        return text;
    };
    // Two separators in a row give an empty piece between them, but a separator at the very end
    // gives none: three pieces from "a,,b,".
    EXPECT_EQ(Value(StringId::explode, {S("a,,b,"), tableHandle, S(",")}), "true");
    EXPECT_EQ(pieces(), "a||b|");
    EXPECT_EQ(Value(StringId::explode, {S(",x"), tableHandle, S(",")}), "true");
    // The table is not emptied first: the empty piece before the comma and the "x" follow the
    // three entries already there.
    EXPECT_EQ(pieces(), "a||b||x|");
    // A text without the separator, an empty text, an empty separator and a target that is not a
    // plain table handle are all answered with false.
    ExpectCases({
        {StringId::explode, {S("abc"), tableHandle, S(",")}, "false"},
        {StringId::explode, {S(""), tableHandle, S(",")}, "false"},
        {StringId::explode, {S("a,b"), tableHandle, S("")}, "false"},
        {StringId::explode, {S("a,b"), H(&untouched, AIStack::eHandleHashTable), S(",")}, "false"},
        {StringId::explode, {S("a,b"), Var(), S(",")}, "false"},
    });
    // Still 3 + 2 entries, so the refused calls appended nothing, not even the undivided "abc".
    EXPECT_EQ(table.GetCount(), 5u);
    // This table was passed under the hash table handle type; the type alone must be enough to
    // refuse it.
    EXPECT_EQ(untouched.GetCount(), 0u);
}

} // namespace AINativeAPI_StringTests
