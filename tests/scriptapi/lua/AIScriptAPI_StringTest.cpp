/*
 * Checks the `string` package by evaluating Lua expressions in a script model and comparing the
 * results, written as text, with expected values. The fixture builds one model with a table and a
 * hash table variable for the functions that write into tables. Most tests are lists of expression
 * and expected text; the others use record() in a chunk, where each call yields one text with its
 * values separated by spaces. Tests on bad formats also count warnings in the log, which they
 * clear before each case.
 */
#include "script/AIScriptTestSupport.h"
#include "scriptapi/lua/PackageRunFixture.h"

#include "scriptapi/lua/AIScriptAPI.h"
#include "scriptapi/lua/AIScriptAPI_String.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_StringTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

class StringPackageTest : public PackageRunFixture
{
protected:
    void SetUp() override
    {
        PackageRunFixture::SetUp();
        // The script looks up each of the 34 functions without calling any: Lua keeps the first
        // value in `_` and drops the rest.
        MakeModel("local _ = string.isEmpty, string.getLength, string.getByte, string.format, "
                  "string.replace, string.contains, string.findFirst, string.findFirstMatching, "
                  "string.explode, string.lower, string.upper, string.toNumber, string.getSubString, "
                  "string.crc32, string.md5, string.sha1, string.hmacsha1, string.reverse, "
                  "string.compare, string.encodeHTML, string.decodeHTML, string.encodeURL, "
                  "string.decodeURL, string.encodeBase64, string.encodeUTF8, string.len, string.sub, "
                  "string.char, string.rep, string.byte, string.dump, string.find, string.gfind, "
                  "string.gsub",
                  [this](AIModel *model) {
                      // `vt` receives the exploded pieces; `vh` serves as a valid handle of the
                      // wrong kind.
                      AddVariable(model, "vt", AIVariable::eTypeTable);
                      AddVariable(model, "vh", AIVariable::eTypeHashTable);
                  });
    }
};

TEST_F(StringPackageTest, TheTableListsTheEngineEntriesThenLuasOwnAndIsRegistered)
{
    // The order matters, as the loop compares by index: 25 engine functions come first, then Lua's
    // own nine from `len` on.
    ScriptAPIPackage &package = AIScriptAPI_String::GetPackage();
    char const *const names[] = {"isEmpty",      "getLength", "getByte",   "format",
                                 "replace",      "contains",  "findFirst", "findFirstMatching",
                                 "explode",      "lower",     "upper",     "toNumber",
                                 "getSubString", "crc32",     "md5",       "sha1",
                                 "hmacsha1",     "reverse",   "compare",   "encodeHTML",
                                 "decodeHTML",   "encodeURL", "decodeURL", "encodeBase64",
                                 "encodeUTF8",   "len",       "sub",       "char",
                                 "rep",          "byte",      "dump",      "find",
                                 "gfind",        "gsub"};
    EXPECT_STREQ(package.GetName(), "string");
    EXPECT_EQ(package.GetConstantCount(), 0u);
    // Stops the test on a wrong count, since the loop and the fixed indices below rely on 34
    // entries.
    ASSERT_EQ(package.GetFunctionCount(), 34u);
    for (uint32_t i = 0; i < 34; ++i) {
        ScriptAPIFunction const *f = package.GetFunctionAt(i);
        EXPECT_STREQ(f->pName, names[i]);
        EXPECT_NE(f->pFunction, nullptr) << names[i];
        EXPECT_STREQ(f->pNote, "");
        // Lua's own functions start at index 25 and are the ones flagged 1; they also carry no
        // result or parameter text.
        EXPECT_EQ(f->iFlags, i >= 25 ? 1u : 0u) << names[i];
        if (i >= 25) {
            EXPECT_STREQ(f->pResults, "");
            EXPECT_STREQ(f->pParameters, "");
        }
    }
    EXPECT_STREQ(package.GetFunctionAt(3)->pParameters, "sFormat, ...");
    EXPECT_STREQ(package.GetFunctionAt(7)->pResults, "nIndex, nLength");
    // Compares addresses, so the kernel must list this very package object, and at index 30:
    // registering another package ahead of it breaks the check.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(30), &package);
    // Lua's own functions act as Lua's library does.
    EXPECT_EQ(Run("record(string.len('abc'), string.sub('hello', 2, 3), string.rep('ab', 2), "
                  "string.byte('A'), string.char(72, 105), string.find('hello', 'l'), "
                  "(string.gsub('a.b', '%.', '-'))) "
                  "local words = '' for w in string.gfind('one two', '%a+') do words = words .. w .. ';' end "
                  "record(words, type(string.dump(function() end)))"),
              (Texts{"3 'el' 'abab' 65 'Hi' 3 'a-b'", "'one;two;' 'string'"}));
}

TEST_F(StringPackageTest, TestsLengthsAndBytes)
{
    // A table counts as empty because it is no string, while 0 is taken as the text '0' and 12.5
    // as four characters. The length stops at the first zero byte, hence 2 for 'ab\0cd'. getByte
    // counts from 0, truncates the index (1.9 reads 'b', 98) and returns a signed byte: 233 - 256
    // = -23. An index outside the text gives -1.
    ExpectCases({
        {"string.isEmpty('')", "true"},
        {"string.isEmpty(nil)", "true"},
        {"string.isEmpty({})", "true"},
        {"string.isEmpty(' ')", "false"},
        {"string.isEmpty(0)", "false"},
        {"string.getLength('hello')", "5"},
        {"string.getLength('ab\\0cd')", "2"},
        {"string.getLength(nil)", "0"},
        {"string.getLength(12.5)", "4"},
        {"string.getByte('A', 0)", "65"},
        {"string.getByte('\\233x', 0)", "-23"},
        {"string.getByte('abc', 2)", "99"},
        {"string.getByte('abc', 3)", "-1"},
        {"string.getByte('abc', -1)", "-1"},
        {"string.getByte(nil, 0)", "-1"},
        {"string.getByte('abc', 1.9)", "98"},
    });
}

TEST_F(StringPackageTest, FormatConvertsEachItemWithItsSpec)
{
    // A missing value prints as 0 for %d and as nothing for %s, and so do booleans and nil under
    // %s. Integer conversions drop the fraction (-7.9 gives -7) and work on 32 bits: -1 in hex is
    // ffffffff, and 2147483648 wraps to -2147483648.
    ExpectCases({
        {"string.format('%5.2f|%d|%s', 3.14159, '12', 'x')", "' 3.14|12|x'"},
        {"string.format('%d')", "'0'"},
        {"string.format('%s')", "''"},
        {"string.format('%c', 65)", "'A'"},
        {"string.format('%x', -1)", "'ffffffff'"},
        {"string.format('%X|%o|%u', 255, 8, 7.9)", "'FF|10|7'"},
        {"string.format('%i|%d', -7.9, 2147483648)", "'-7|-2147483648'"},
        {"string.format('%e|%G', 1.5, 0.0001)", "'1.500000e+00|0.0001'"},
        {"string.format('100%% %s', 12)", "'100% 12'"},
        {"string.format('[%-4s][%4s][%.2s]', 'ab', 'ab', 'abc')", "'[ab  ][  ab][ab]'"},
        {"string.format('%+05d|%#x', 42, 255)", "'+0042|0xff'"},
        {"string.format('%s|%s', true, nil)", "'|'"},
        {"string.format(nil, 1)", "''"},
        {"string.format('plain')", "'plain'"},
    });
    // A text of 100 bytes or more without a precision is added whole; with a
    // precision it is cut by it.
    EXPECT_EQ(Run("local long = string.rep('x', 150) "
                  "record(string.format('%5s', long) == long, string.format('%.10s', long))"),
              (Texts{"true 'xxxxxxxxxx'"}));
}

TEST_F(StringPackageTest, FormatLogsBadConversionsAndGoesOn)
{
    struct BadCase
    {
        char const *pExpression;
        char const *pExpected;
        char const *pWarning;
    };
    // A bad conversion prints nothing but still uses up its value: in 'a%qb%d' the %q takes 1, so
    // %d prints 2. Width and precision keep two digits, so 123 acts as 12: eleven spaces and the
    // 5, or twelve decimals.
    BadCase const cases[] = {
        {"string.format('%q', 'x')", "''", "invalid option to `format'"},
        {"string.format('a%qb%d', 1, 2)", "'ab2'", "invalid option to `format'"},
        {"string.format('ab%')", "'ab'", "invalid option to `format'"},
        {"string.format('%123d|', 5)", "'           5|'", "invalid format (width or precision too long)"},
        {"string.format('%.123f|', 1)", "'1.000000000000|'", "invalid format (width or precision too long)"},
        // '%', 19 flags and the conversion make 21 characters: nothing is
        // printed for it, and the next conversion reads the next value.
        {"string.format('%-------------------d|%d', 5, 6)", "'|6'", "invalid format (too long)"},
    };
    // sizeof counts the closing zero, so 22 means 21 characters. This guards the number of dashes,
    // which is hard to see by eye.
    static_assert(sizeof("%-------------------d") == 22, "19 flags");
    for (BadCase const &c : cases) {
        // Clears the log so that the count of exactly one warning belongs to this case alone.
        Lines().clear();
        EXPECT_EQ(Value(c.pExpression), c.pExpected) << c.pExpression;
        EXPECT_EQ(CountLines('W', c.pWarning), 1) << c.pExpression;
    }
    // Twenty characters still fit.
    Lines().clear();
    static_assert(sizeof("%------------------d") == 21, "18 flags");
    // Repeated '-' flags act as one, and without a width there is nothing to pad.
    EXPECT_EQ(Value("string.format('%------------------d', 5)"), "'5'");
    // This shorter text is part of both the "too long" messages above, so neither may appear.
    EXPECT_EQ(CountLines('W', "invalid format"), 0);
}

TEST_F(StringPackageTest, ReplacesSearchesAndChangesCase)
{
    // Searching is case-sensitive. An empty or nil needle is contained in the text, yet findFirst
    // answers -1 for an empty one and replace changes nothing. The start index is inclusive, so
    // searching 'hello' for 'l' from 3 finds 3, and a negative start finds nothing. Lua's '\201'
    // is decimal and C++'s '\311' octal for the same byte, which lower leaves as it is.
    ExpectCases({
        {"string.replace('a-b-c', '-', '+=')", "'a+=b+=c'"},
        {"string.replace('abc', '', 'x')", "'abc'"},
        {"string.replace('abc', 'B', 'x')", "'abc'"},
        {"string.contains('hello', 'ell')", "true"},
        {"string.contains('hello', 'Ell')", "false"},
        {"string.contains('', '')", "true"},
        {"string.contains('hello', nil)", "true"},
        {"string.contains(nil, 'a')", "false"},
        {"string.findFirst('hello', 'l', 3)", "3"},
        {"string.findFirst('hello', 'l', 0)", "2"},
        {"string.findFirst('hello', 'z', 0)", "-1"},
        {"string.findFirst('hello', '', 0)", "-1"},
        {"string.findFirst('', 'a', 0)", "-1"},
        {"string.findFirst('hello', 'h', -1)", "-1"},
        {"string.lower('AbC-\\201')", "'abc-\311'"},
        {"string.upper('aBc1')", "'ABC1'"},
    });
    // The two results are an index from 0 and a length. The index counts from the start of the
    // text even when the search starts later: from 6, '45' is found at 7 with length 2.
    EXPECT_EQ(Run("record(string.findFirstMatching('abc123', '%d+', 0)) "
                  "record(string.findFirstMatching('abc123x45', '%d+', 6)) "
                  "record(string.findFirstMatching('abc', '%d+', 0)) "
                  "record(string.findFirstMatching('abc', nil, 0))"),
              (Texts{"3 3", "7 2", "-1 0", "-1 0"}));
}

TEST_F(StringPackageTest, ExplodeAppendsThePiecesToATable)
{
    // The reference stays in use through the whole test, so each step below adds to what the
    // earlier ones left.
    AIVariable::Table &table = *pInstance->GetVariable("vt")->GetTableValue();
    // Each piece ends in '|', which makes empty pieces visible; an element that is not a string
    // shows as '!'.
    auto pieces = [&table] {
        std::string text;
        for (uint32_t i = 0; i < table.GetCount(); ++i)
            text += table.GetAt(i).IsString()
                        ? std::string(table.GetAt(i).GetStringValue()->GetBuffer()) + "|"
                        : std::string("!|");
        return text;
    };
    EXPECT_EQ(Run("record(string.explode('a;b;;c;', this.vt(), ';'))"), (Texts{"true"}));
    // The two delimiters in a row give an empty piece, but the one at the end gives none: four
    // pieces, not five.
    EXPECT_EQ(pieces(), "a|b||c|");
    // Pieces go after the elements already there.
    EXPECT_EQ(Run("record(string.explode(',x', this.vt(), ','), string.explode('1<>2', this.vt(), '<>'))"),
              (Texts{"true true"}));
    // Unlike one at the end, a delimiter at the start does add an empty piece, seen here between
    // 'c' and 'x'.
    EXPECT_EQ(pieces(), "a|b||c||x|1|2|");
    // Nothing changes without a delimiter in the text, an empty text or
    // delimiter, or a handle that is not a table's.
    EXPECT_EQ(Run("record(string.explode('abc', this.vt(), ';'), string.explode('', this.vt(), ';'), "
                  "       string.explode('a;b', this.vt(), ''), string.explode('a;b', this.vh(), ';'), "
                  "       string.explode('a;b', nil, ';'))"),
              (Texts{"false false false false false"}));
    // Four pieces from the first call and two from each of the next two; the refused calls added
    // nothing.
    EXPECT_EQ(table.GetCount(), 8u);
    EXPECT_TRUE(pInstance->GetVariable("vh")->GetHashTableValue()->IsEmpty());
}

TEST_F(StringPackageTest, ReadsNumbersAndSubStrings)
{
    // Only a lowercase '0x' marks hex. Values above 32 bits stop at the largest one, so
    // 0x1FFFFFFFF reads like 0xFFFFFFFF. Bad digits after '0x' give 0, while other unreadable text
    // gives nil. For getSubString a negative start counts from the end (-3 in 'hello' is 5 - 3 =
    // 2, so 'll') and stops at 0 when it reaches too far. A length past the end is cut, and
    // fractions are dropped.
    ExpectCases({
        {"string.toNumber('0x10')", "16"},
        {"string.toNumber('0xFFFFFFFF')", "4.2949673e+09"},
        {"string.toNumber('0x1FFFFFFFF')", "4.2949673e+09"},
        {"string.toNumber('0x7fffff')", "8388607"},
        {"string.toNumber('0xZZ')", "0"},
        {"string.toNumber('0X10')", "nil"},
        {"string.toNumber('12.5')", "12.5"},
        {"string.toNumber('-3')", "-3"},
        {"string.toNumber('abc')", "nil"},
        {"string.toNumber('')", "nil"},
        {"string.toNumber(nil)", "nil"},
        {"string.getSubString('hello', -3, 2)", "'ll'"},
        {"string.getSubString('hello', 1, 100)", "'ello'"},
        {"string.getSubString('hello', 5, 1)", "''"},
        {"string.getSubString('hello', -10, 2)", "'he'"},
        {"string.getSubString('hello', -4, 2)", "'el'"},
        {"string.getSubString('hello', 0, 0)", "''"},
        {"string.getSubString('', 0, 1)", "''"},
        {"string.getSubString('hello', 1.9, 2.9)", "'el'"},
    });
}

// The test vectors of RFC 1321 (MD5), RFC 3174 (SHA-1), RFC 2202
// (HMAC-SHA1), RFC 4648 (Base64) and the CRC-32 check value.
TEST_F(StringPackageTest, ChecksumsAndDigestsMatchThePublishedVectors)
{
    // Lua escapes are decimal, so the vectors' bytes 0x0b, 0xaa, 0xdd and 0xcd appear as 11, 170,
    // 221 and 205. hmacsha1 takes the text first and the key second; the 80-byte keys exceed
    // SHA-1's 64-byte block and are hashed first. A true second argument makes encodeBase64 read
    // its text as pairs of hex digits: an odd length gives an empty result, and a pair is read up
    // to its first bad digit, so '1g' is byte 1 and 'g1' is byte 0.
    ExpectCases({
        {"string.md5('')", "'d41d8cd98f00b204e9800998ecf8427e'"},
        {"string.md5('a')", "'0cc175b9c0f1b6a831c399e269772661'"},
        {"string.md5('abc')", "'900150983cd24fb0d6963f7d28e17f72'"},
        {"string.md5('message digest')", "'f96b697d7cb7938d525a2f31aaf161d0'"},
        {"string.md5('abcdefghijklmnopqrstuvwxyz')", "'c3fcd3d76192e4007dfb496cca67e13b'"},
        {"string.md5('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789')",
         "'d174ab98d277d9f5a5611c2c9f419d9f'"},
        {"string.md5(string.rep('1234567890', 8))", "'57edf4a22be3c955ac49da2e2107b67a'"},
        {"string.sha1('abc')", "'a9993e364706816aba3e25717850c26c9cd0d89d'"},
        {"string.sha1('abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq')",
         "'84983e441c3bd26ebaae4aa1f95129e5e54670f1'"},
        {"string.sha1(string.rep('a', 1000000))", "'34aa973cd4c4daa4f61eeb2bdbad27316534016f'"},
        {"string.sha1(string.rep('01234567', 80))", "'dea356a2cddd90c7a7ecedc5ebb563934f460452'"},
        {"string.hmacsha1('Hi There', string.rep('\\11', 20))", "'b617318655057264e28bc0b6fb378c8ef146be00'"},
        {"string.hmacsha1('what do ya want for nothing?', 'Jefe')",
         "'effcdf6ae5eb2fa2d27416d5f184df9c259a7c79'"},
        {"string.hmacsha1(string.rep('\\221', 50), string.rep('\\170', 20))",
         "'125d7342b9ac11cd91a39af48aa17b4f63f175d3'"},
        {"string.hmacsha1(string.rep('\\205', 50), '\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16"
         "\\17\\18\\19\\20\\21\\22\\23\\24\\25')",
         "'4c9007f4026250c6bc8414f9bf50c86c2d7235da'"},
        {"string.hmacsha1('Test With Truncation', string.rep('\\12', 20))",
         "'4c1a03424b55e07fe7f27be1d58bb9324a9a5a04'"},
        {"string.hmacsha1('Test Using Larger Than Block-Size Key - Hash Key First', string.rep('\\170', 80))",
         "'aa4ae5e15272d00e95705637ce8a3b55ed402112'"},
        {"string.hmacsha1('Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data', "
         "string.rep('\\170', 80))",
         "'e8e99d0f45237d786d6bbaa7965c7808bbff1a91'"},
        {"string.crc32('123456789')", "'cbf43926'"},
        {"string.crc32('')", "'00000000'"},
        {"string.crc32(nil)", "'00000000'"},
        {"string.crc32('a')", "'e8b7be43'"},
        {"string.encodeBase64('')", "''"},
        {"string.encodeBase64('f')", "'Zg=='"},
        {"string.encodeBase64('fo')", "'Zm8='"},
        {"string.encodeBase64('foobar', false)", "'Zm9vYmFy'"},
        {"string.encodeBase64('616263', true)", "'YWJj'"},
        {"string.encodeBase64('616263', true) == string.encodeBase64('abc')", "true"},
        {"string.encodeBase64('61626', true)", "''"},
        {"string.encodeBase64('', true)", "''"},
        {"string.encodeBase64('1g', 1)", "'AQ=='"},
        {"string.encodeBase64('g1FF', true)", "'AP8='"},
    });
}

TEST_F(StringPackageTest, ComparesAndReversesBytes)
{
    // The result is exactly -1, 0 or 1, and a text sorts after its own prefix. Bytes compare as
    // unsigned, so 200 comes after 'a' (97), although getByte would show it as negative. nil acts
    // as an empty text.
    ExpectCases({
        {"string.compare('a', 'b')", "-1"},
        {"string.compare('b', 'a')", "1"},
        {"string.compare('abc', 'abc')", "0"},
        {"string.compare('ab', 'abc')", "-1"},
        {"string.compare('abc', 'ab')", "1"},
        {"string.compare('\\200', 'a')", "1"},
        {"string.compare(nil, '')", "0"},
        {"string.compare(nil, 'a')", "-1"},
        {"string.reverse('abc')", "'cba'"},
        {"string.reverse('')", "''"},
        {"string.reverse(nil)", "''"},
    });
    // Longer texts than any work buffer are reversed whole.
    EXPECT_EQ(Value("string.reverse(string.rep('ab', 2500) .. 'z') == 'z' .. string.rep('ba', 2500)"),
              "true");
}

TEST_F(StringPackageTest, CodesHTMLURLAndUTF8)
{
    // The second argument of encodeUTF8 is a scan format that describes how a character code is
    // written in the text. 233 becomes the two bytes 195 169, 8364 the three bytes 226 130 172,
    // and with %x the 41 is hex for 'A'. Without a format the text stays as it is.
    ExpectCases({
        {"string.encodeURL('a b&c/\\233')", "'a+b%26c%2F%E9'"},
        {"string.decodeURL('a%20b+c%2f')", "'a b c/'"},
        {"string.encodeHTML('a<b')", "'a&#60;b'"},
        {"string.decodeHTML('a&lt;b&#65;')", "'a<bA'"},
        {"string.encodeUTF8('caf&#233;', '&#%d;') == 'caf\\195\\169'", "true"},
        {"string.encodeUTF8('&#8364;!', '&#%d;') == '\\226\\130\\172!'", "true"},
        {"string.encodeUTF8('&#233;')", "'&#233;'"},
        {"string.encodeUTF8('U+41', 'U+%x')", "'A'"},
    });
    // A format that reads anything but one integer is refused: the text
    // comes back unchanged rather than sscanf writing where it must not.
    for (char const *format : {"%s%s", "%s", "%d%d", "%f", "%n", "%[a]"}) {
        // Each format must log its own single refusal, so lines from the one before have to go.
        Lines().clear();
        // The text holds a reference that '&#%d;' would match, so an unchanged result shows that
        // no conversion took place.
        EXPECT_EQ(Value(std::string("string.encodeUTF8('ab &#65; cd', '") + format + "')"), "'ab &#65; cd'")
            << format;
        EXPECT_EQ(CountLines('W', "refused"), 1) << format;
    }
}

} // namespace

} // namespace AIScriptAPI_StringTests
