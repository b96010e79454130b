/*
 * Pins down the exact results of the owning string, the non-owning view, the number conversions
 * and arrays of strings, refusals included. Most tests walk a table: each row makes a fresh
 * string, applies one call and compares the result, under a trace that names the row. The length
 * field counts the terminator, which gives two empty forms, 0 and 1, that some tests tell apart.
 * Two tests compare the allocation counters shared through Memory, so they make the pools before
 * taking a baseline. The last test installs a warning callback and has to remove it again.
 */
#include "foundation/String.h"
#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
// Lets GoogleTest show strings in failure messages.
void PrintTo(String const &s, std::ostream *os)
{
    *os << '\'' << s.GetBuffer() << "' (" << s.GetLength() << ')';
}
} // namespace Tovarin::EngineCore

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::ConstString;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::String;

namespace {

// Serves as the open end of a search and as an oversized count. FindFirst refuses an end past the
// text, such as 4 for "abc", yet takes this value to mean the end of the text.
constexpr uint32_t kEnd = 0xFFFFFFFF;

// The two empty forms: length field 0 (no storage) and 1 (terminator only).
String EmptyWithStorage()
{
    // The string has to hold text first: one built from "" has no storage and would be the other
    // empty form. Removing all 3 characters keeps the storage with its terminator.
    String s("abc");
    s.RemoveData(0, 3);
    return s;
}

TEST(String, ConstructionGivesTextAndLength)
{
    struct Case
    {
        char const *label;
        // Builds the string only when the loop calls it, so a construction that goes wrong is
        // reported under the trace of its own row.
        std::function<String()> make;
        char const *text;
    };
    // A refused base gives the empty string, not a number in some default base. Floats carry six
    // decimals; the largest has 39 digits, a point and 6 decimals, so its conversion needs room
    // for 46 characters and a terminator.
    Case const cases[] = {
        {"default", [] { return String(); }, ""},
        {"null", [] { return String(static_cast<char const *>(nullptr)); }, ""},
        {"empty text", [] { return String(""); }, ""},
        {"text", [] { return String("abc"); }, "abc"},
        {"copy", [] { return String(String("xyz")); }, "xyz"},
        {"int -45", [] { return String(-45); }, "-45"},
        {"int 0", [] { return String(0); }, "0"},
        {"int max", [] { return String(INT_MAX); }, "2147483647"},
        {"int min", [] { return String(INT_MIN); }, "-2147483648"},
        {"unsigned 255 base 16", [] { return String(255u, 16); }, "ff"},
        {"unsigned 0 base 16", [] { return String(0u, 16); }, "0"},
        {"unsigned max base 10", [] { return String(4294967295u, 10); }, "4294967295"},
        {"unsigned max base 2", [] { return String(4294967295u, 2); }, "11111111111111111111111111111111"},
        {"unsigned base 8", [] { return String(8u, 8); }, "10"},
        {"unsigned base 1 refused", [] { return String(5u, 1); }, ""},
        {"unsigned base 0 refused", [] { return String(5u, 0); }, ""},
        {"unsigned base 17 refused", [] { return String(5u, 17); }, ""},
        {"float 1.5", [] { return String(1.5f); }, "1.500000"},
        {"float -0.25", [] { return String(-0.25f); }, "-0.250000"},
        {"float max", [] { return String(3.40282347e38f); },
         "340282346638528859811704183484516925440.000000"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        String s = c.make();
        EXPECT_STREQ(s.GetBuffer(), c.text);
        EXPECT_EQ(s.GetLength(), strlen(c.text));
        EXPECT_EQ(s.IsEmpty(), c.text[0] == '\0');
        EXPECT_TRUE(s == c.text);
    }
}

TEST(String, EmptyWithAndWithoutStorageDifferOnlyForExactComparison)
{
    String none;
    String none2("");
    String removed = EmptyWithStorage();
    EXPECT_TRUE(removed.IsEmpty());
    EXPECT_EQ(removed.GetLength(), 0u);
    EXPECT_STREQ(removed.GetBuffer(), "");
    EXPECT_TRUE(removed == "");
    // A null pointer compares as empty text, in line with construction and assignment from null.
    EXPECT_TRUE(removed == static_cast<char const *>(nullptr));
    EXPECT_TRUE(none == none2);
    // The exact comparisons look at the length field first.
    EXPECT_FALSE(removed == none);
    EXPECT_TRUE(removed != none);
    EXPECT_NE(removed.CompareFast(none), 0);
    // Everything else treats both as empty.
    EXPECT_EQ(removed.Compare(none), 0);
    EXPECT_EQ(removed.Compare(none, false), 0);
    EXPECT_TRUE(removed.Contains(none));
    EXPECT_EQ(removed.FindFirst("a"), -1);
    EXPECT_EQ(String(removed).GetLength(), 0u);
    String appended = EmptyWithStorage();
    // The new character has to replace the lone terminator. Placed behind it, the character would
    // never be seen and the text would still read as empty.
    appended += "x";
    EXPECT_TRUE(appended == "x");
    String empty;
    EXPECT_STREQ(empty.GetBuffer(), "");
    // Reads outside the text give the zero character, even when there is no storage to read from.
    EXPECT_EQ(empty.GetAt(0), '\0');
    EXPECT_EQ(empty.GetAt(5), '\0');
}

TEST(String, AssignmentAndAppending)
{
    struct Case
    {
        char const *label;
        char const *initial;
        std::function<void(String &)> edit;
        char const *expected;
    };
    // In "assign own tail", "append self" and "format own text" the source lies inside the
    // string's own storage, so it must be read before that storage is overwritten or given back.
    // AddData takes a source that starts with a zero byte as empty whatever count is passed, so 3
    // bytes from "\0cd" add nothing.
    Case const cases[] = {
        {"assign text", "abc", [](String &s) { s = "xy"; }, "xy"},
        {"assign same length", "abc", [](String &s) { s = "xyz"; }, "xyz"},
        {"assign empty", "abc", [](String &s) { s = ""; }, ""},
        {"assign null", "abc", [](String &s) { s = static_cast<char const *>(nullptr); }, ""},
        {"assign string", "abc", [](String &s) { s = String("hello"); }, "hello"},
        {"assign self", "abc", [](String &s) { s = s; }, "abc"},
        {"assign own tail", "abcdef", [](String &s) { s = s.GetBuffer() + 2; }, "cdef"},
        {"assign char", "abc", [](String &s) { s = 'z'; }, "z"},
        {"empty", "abc", [](String &s) { s.Empty(); }, ""},
        {"append text", "ab", [](String &s) { s += "cd"; }, "abcd"},
        {"append to empty", "", [](String &s) { s += "cd"; }, "cd"},
        {"append empty", "ab", [](String &s) { s += ""; }, "ab"},
        {"append null", "ab", [](String &s) { s += static_cast<char const *>(nullptr); }, "ab"},
        {"append string", "ab", [](String &s) { s += String("c"); }, "abc"},
        {"append self", "ab", [](String &s) { s += s; }, "abab"},
        {"append char", "ab", [](String &s) { s += 'c'; }, "abc"},
        {"append char to empty", "", [](String &s) { s += 'c'; }, "c"},
        {"add data", "ab", [](String &s) { s.AddData("cd"); }, "abcd"},
        {"add n bytes", "ab", [](String &s) { s.AddData(2, "cdef"); }, "abcd"},
        {"add 0 bytes", "ab", [](String &s) { s.AddData(0, "cd"); }, "ab"},
        {"add from null", "ab", [](String &s) { s.AddData(3, nullptr); }, "ab"},
        {"add from zero byte", "ab", [](String &s) { s.AddData(3, "\0cd"); }, "ab"},
        {"format", "ab", [](String &s) { s.Format("%d-%s", 42, "x"); }, "42-x"},
        {"format own text", "ab", [](String &s) { s.Format("<%s>", s.GetBuffer()); }, "<ab>"},
        {"format nothing", "ab", [](String &s) { s.Format("%s", ""); }, ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        String s(c.initial);
        c.edit(s);
        EXPECT_STREQ(s.GetBuffer(), c.expected);
        EXPECT_EQ(s.GetLength(), strlen(c.expected));
    }
}

TEST(String, AppendingPieceByPieceKeepsTheTextAndGivesBackEveryByte)
{
    // Appends fill the room of a pooled block, cross into heap storage past
    // 256 bytes and grow it there; every step gives back what it held. The
    // pools of every size exist first, since they are kept once made.
    for (uint32_t n : {10u, 20u, 40u, 100u, 200u})
        String(std::string(n, 'w').c_str());
    // The baseline is taken after the loop above because a pool stays allocated once it is made.
    // The five lengths need 11, 21, 41, 101 and 201 bytes with the terminator, one for each block
    // size from 16 to 256.
    uint32_t const count = Memory::GetAllocCount();
    uint32_t const size = Memory::GetAllocSize();
    {
        String text;
        std::string expected;
        // Each index divisible by 7 appends two characters as text, the others append one as a
        // character, so both append paths meet the same growth steps. There are 429 such indexes
        // below 3000, which gives 3000 + 429 = 3429 characters at the end.
        for (int i = 0; i < 3000; ++i) {
            char const c = char('a' + i % 26);
            if (i % 7 == 0) {
                text += "<>";
                expected += "<>";
            } else {
                text += c;
                expected += c;
            }
            // An assertion, not an expectation: it ends the test at the first wrong append, where
            // going on would report thousands of failures that follow from it.
            ASSERT_EQ(text.GetLength(), expected.size());
        }
        EXPECT_STREQ(text.GetBuffer(), expected.c_str());
        String copy(text);
        // Doubles the 3429 characters to 6858. The appended text is the string itself, so the old
        // storage must stay readable until both halves are in the new one.
        copy += copy;
        EXPECT_EQ(std::string(copy.GetBuffer()), expected + expected);
    }
    // Read after the inner scope has closed, when both strings are destroyed. Inside it their live
    // heap storage would count as growth.
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

// Every edit that moves the text to new storage of another size class
// leaves appends working inside that storage: characters appended one at a
// time past the old block's room land in the right place, and each block
// goes back to its own pool.
TEST(String, AppendsAfterEditsThatMoveTheTextStayInItsNewStorage)
{
    for (uint32_t n : {10u, 20u, 40u, 100u, 200u, 400u})
        String(std::string(n, 'w').c_str());
    uint32_t const count = Memory::GetAllocCount();
    uint32_t const size = Memory::GetAllocSize();
    // With its terminator this takes 21 bytes, which is the 32-byte class. The edits can then lead
    // down to the 16-byte class or up into larger storage.
    std::string const twenty(20, 't');
    struct Case
    {
        char const *label;
        std::string initial;
        // A std::function and not a function pointer, because the insert case captures the
        // twenty-character text. It captures by reference, which holds since that text outlives
        // the table.
        std::function<void(String &)> edit;
        std::string edited;
    };
    // The byte counts, terminator included, show the change of class: the removal goes from 21 to
    // 5, the insertion from 3 to 23, the replacement from 22 to 4. Formatting with a width of 300
    // needs 301 bytes, more than the largest pooled block of 256, so the result lies on the heap.
    Case const cases[] = {
        {"remove to a smaller block", twenty, [](String &s) { s.RemoveData(2, 16); }, "tttt"},
        {"insert to a larger block", "ab", [&](String &s) { s.InsertData(twenty.c_str(), 1); },
         "a" + twenty + "b"},
        {"replace to a smaller block", "x" + twenty, [](String &s) { s.Replace("tttttttttt", "u"); }, "xuu"},
        {"assign shorter text", twenty, [](String &s) { s = "short"; }, "short"},
        {"assign a character", twenty, [](String &s) { s = 'c'; }, "c"},
        {"format into heap storage", "ab", [](String &s) { s.Format("%0300d", 7); },
         std::string(299, '0') + "7"},
        {"empty", twenty, [](String &s) { s.Empty(); }, ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        {
            // Both neighbours have 16 characters, 17 bytes with the terminator, so they use the
            // same 32-byte class as the twenty-character texts. If the edited string kept a stale
            // idea of its room and wrote past its block, the bytes could land in one of these two,
            // which is why both are compared at the end.
            String before("neighbour before");
            String s(c.initial.c_str());
            String after("neighbour after!");
            c.edit(s);
            ASSERT_EQ(std::string(s.GetBuffer()), c.edited);
            std::string expected = c.edited;
            // 300 characters are enough to carry even the emptied string past 256 bytes, so each
            // case grows through the remaining pooled sizes and on into heap storage.
            for (int i = 0; i < 300; ++i) {
                s += char('a' + i % 26);
                expected += char('a' + i % 26);
                // The whole text is compared after each append, so the index printed on failure is
                // that of the first append that went to the wrong place.
                ASSERT_EQ(std::string(s.GetBuffer()), expected) << i;
            }
            EXPECT_STREQ(before.GetBuffer(), "neighbour before");
            EXPECT_STREQ(after.GetBuffer(), "neighbour after!");
        }
        // The three strings are gone here. A block returned to the wrong place, or heap storage
        // still held, would show up as a difference from the baseline.
        EXPECT_EQ(Memory::GetAllocCount(), count);
        EXPECT_EQ(Memory::GetAllocSize(), size);
    }
}

TEST(String, FormatIsBoundedToItsArea)
{
    std::string longText(5000, 'q');
    String s;
    // The 5000 characters must exceed the format area for this to test anything. The area includes
    // the terminator, so one character less than its size survives, and the last one sits at size
    // - 2.
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), String::kFormatAreaSize - 1);
    EXPECT_EQ(s.GetAt(String::kFormatAreaSize - 2), 'q');
}

TEST(String, EditsInPlaceAndOutOfRangeEditsAreClampedOrRefused)
{
    struct Case
    {
        char const *label;
        char const *initial;
        std::function<void(String &)> edit;
        char const *expected;
    };
    // Positions and counts are treated differently by each call. InsertData moves a position past
    // the end back to the end, so 99 in "ab" appends. RemoveData cuts the count to what is left,
    // so 50 from position 4 of "abcdef" removes 2. SetAt refuses instead: writing at index 3 of
    // "abc" would replace the terminator and leave the text without an end. Inserting "ab" into
    // itself at 1 gives "a" + "ab" + "b". ToUpper leaves the byte 0xE9 as it is.
    Case const cases[] = {
        {"insert middle", "abef", [](String &s) { s.InsertData("cd", 2); }, "abcdef"},
        {"insert front", "cd", [](String &s) { s.InsertData("ab", 0); }, "abcd"},
        {"insert end", "ab", [](String &s) { s.InsertData("cd", 2); }, "abcd"},
        {"insert past end appends", "ab", [](String &s) { s.InsertData("cd", 99); }, "abcd"},
        {"insert into empty", "", [](String &s) { s.InsertData("xy", 7); }, "xy"},
        {"insert empty", "ab", [](String &s) { s.InsertData("", 1); }, "ab"},
        {"insert self", "ab", [](String &s) { s.InsertData(s, 1); }, "aabb"},
        {"remove middle", "abcdef", [](String &s) { s.RemoveData(1, 2); }, "adef"},
        {"remove tail", "abcdef", [](String &s) { s.RemoveData(4, 2); }, "abcd"},
        {"remove count past end", "abcdef", [](String &s) { s.RemoveData(4, 50); }, "abcd"},
        {"remove at end", "abc", [](String &s) { s.RemoveData(3, 1); }, "abc"},
        {"remove past end", "abc", [](String &s) { s.RemoveData(70, 1); }, "abc"},
        {"remove none", "abc", [](String &s) { s.RemoveData(1, 0); }, "abc"},
        {"remove from empty", "", [](String &s) { s.RemoveData(0, 1); }, ""},
        {"replace char", "a.b.c", [](String &s) { s.Replace('.', '/'); }, "a/b/c"},
        {"reverse", "abcd", [](String &s) { s.Reverse(); }, "dcba"},
        {"reverse odd", "abc", [](String &s) { s.Reverse(); }, "cba"},
        {"upper", "aBc1-\xe9", [](String &s) { s.ToUpper(); }, "ABC1-\xe9"},
        {"lower", "AbC1-", [](String &s) { s.ToLower(); }, "abc1-"},
        {"set at", "abc", [](String &s) { s.SetAt(1, 'x'); }, "axc"},
        {"set at terminator refused", "abc", [](String &s) { s.SetAt(3, 'x'); }, "abc"},
        {"set at past end refused", "abc", [](String &s) { s.SetAt(300, 'x'); }, "abc"},
        {"set at on empty refused", "", [](String &s) { s.SetAt(0, 'x'); }, ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        String s(c.initial);
        c.edit(s);
        EXPECT_STREQ(s.GetBuffer(), c.expected);
        EXPECT_EQ(s.GetLength(), strlen(c.expected));
    }
}

TEST(String, TrimmingEverythingGivesTheEmptyString)
{
    struct Case
    {
        char const *initial;
        char const *set;
        bool left;
        char const *expected;
    };
    // The set is a list of characters, not a prefix: with "xy", trimming "xyabyx" from the right
    // drops 'x' and then 'y' and stops at 'b'. An empty or null set trims nothing.
    Case const cases[] = {
        {"  ab", " ", true, "ab"}, {"ab  ", " ", false, "ab"},     {"  ", " ", true, ""},
        {"  ", " ", false, ""},    {"xyabyx", "xy", true, "abyx"}, {"xyabyx", "xy", false, "xyab"},
        {" ab", "", true, " ab"},  {" ab", nullptr, true, " ab"},  {"ab", " ", true, "ab"},
        {"", " ", false, ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.initial) + (c.left ? " left" : " right"));
        String s(c.initial);
        if (c.left)
            s.TrimLeft(c.set);
        else
            s.TrimRight(c.set);
        EXPECT_STREQ(s.GetBuffer(), c.expected);
        if (c.expected[0] == '\0') {
            // String equality looks at the length field first, so this fails if trimming left the
            // storage with only a terminator. The text and the length read the same in both empty
            // forms and could not show it.
            EXPECT_TRUE(s == String());
        } // length 0, not 1
    }
}

TEST(String, ExtractionClampsToTheText)
{
    struct Case
    {
        char const *label;
        std::function<String(String const &)> extract;
        char const *expected;
    };
    // In "mid huge count" the start plus the count is 2 + 0xFFFFFFFF, which wraps to 1 in 32 bits.
    // Clamping must therefore compare the count with what is left after the start, here 1
    // character, and not rely on the sum.
    Case const cases[] = {
        {"left 0", [](String const &s) { return s.Left(0); }, ""},
        {"left 2", [](String const &s) { return s.Left(2); }, "ab"},
        {"left all", [](String const &s) { return s.Left(3); }, "abc"},
        {"left past end", [](String const &s) { return s.Left(10); }, "abc"},
        {"right 0", [](String const &s) { return s.Right(0); }, ""},
        {"right 2", [](String const &s) { return s.Right(2); }, "bc"},
        {"right past end", [](String const &s) { return s.Right(10); }, "abc"},
        {"mid at end", [](String const &s) { return s.Mid(3, 0); }, ""},
        {"mid 1 1", [](String const &s) { return s.Mid(1, 1); }, "b"},
        {"mid count past end", [](String const &s) { return s.Mid(1, 10); }, "bc"},
        {"mid past end", [](String const &s) { return s.Mid(10, 1); }, ""},
        {"mid huge count", [](String const &s) { return s.Mid(2, kEnd); }, "c"},
    };
    String const abc("abc");
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        String part = c.extract(abc);
        EXPECT_STREQ(part.GetBuffer(), c.expected);
        EXPECT_EQ(part.GetLength(), strlen(c.expected));
    }
    // A string without storage has nothing to copy from, and each extraction still has to give an
    // empty string for it.
    EXPECT_TRUE(String().Left(3).IsEmpty());
    EXPECT_TRUE(String().Right(3).IsEmpty());
    EXPECT_TRUE(String().Mid(0, 3).IsEmpty());
    EXPECT_EQ(abc.GetAt(1), 'b');
    EXPECT_EQ(abc.GetAt(3), '\0');
}

TEST(String, Comparisons)
{
    struct Case
    {
        char const *a;
        char const *b;
        bool caseSensitive;
        int expected;
    };
    // The results are exactly -1, 0 or 1, since they are compared by value and not by sign.
    // Ignoring case changes the order as well as equality: "a" comes before "B", though its byte
    // 97 is greater than 66. When one text begins the other, the shorter comes first.
    Case const cases[] = {
        {"Hello", "hello", false, 0},
        {"a", "B", false, -1},
        {"ab", "abc", false, -1},
        {"abc", "ab", false, 1},
        {"", "", false, 0},
        {"", "a", false, -1},
        {"Hello", "hello", true, -1},
        {"b", "a", true, 1},
        {"abc", "abc", true, 0},
        {"ab", "abc", true, -1},
        {"", "a", true, -1},
        // Bytes from 0x80 up sort before ASCII without case and after it with.
        {"\xe9", "a", false, -1},
        {"\xe9", "a", true, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + (c.caseSensitive ? " (case)" : ""));
        EXPECT_EQ(String(c.a).Compare(String(c.b), c.caseSensitive), c.expected);
    }
}

TEST(String, CompareFastOrdersByLengthThenBytes)
{
    struct Case
    {
        char const *a;
        char const *b;
        int expected;
    };
    // Length decides before any byte does, so "zz" comes before "aaa". This is a consistent order
    // but not an alphabetical one. Equal lengths go by unsigned bytes, which puts 0xE9, or 233,
    // after 'a', or 97.
    Case const cases[] = {
        {"zz", "aaa", -1}, {"aaa", "zz", 1}, {"abc", "abd", -1}, {"abd", "abc", 1},
        {"abc", "abc", 0}, {"\xe9", "a", 1}, {"", "a", -1},      {"", "", 0},
    };
    for (Case const &c : cases)
        EXPECT_EQ(String(c.a).CompareFast(String(c.b)), c.expected) << c.a << " / " << c.b;
}

TEST(String, PrefixSuffixAndContainment)
{
    String s("hello world");
    EXPECT_TRUE(s.BeginsBy("hello"));
    EXPECT_TRUE(s.BeginsBy(""));
    EXPECT_FALSE(s.BeginsBy("world"));
    EXPECT_FALSE(String("he").BeginsBy("hello"));
    EXPECT_TRUE(s.EndsBy("world"));
    EXPECT_TRUE(s.EndsBy(""));
    EXPECT_FALSE(s.EndsBy("hello"));
    EXPECT_FALSE(String("ld").EndsBy("world"));
    EXPECT_TRUE(String().BeginsBy(""));

    EXPECT_TRUE(s.Contains('w'));
    EXPECT_FALSE(s.Contains('z'));
    // The terminator is not part of the text for Contains, although FindFirst with the same
    // character does report its position.
    EXPECT_FALSE(s.Contains('\0'));
    EXPECT_TRUE(s.Contains(String("o w")));
    EXPECT_TRUE(s.Contains(String("")));
    EXPECT_TRUE(s.Contains(String("hello world")));
    // This has the same 11 characters as the subject up to the last one, so a search that stopped
    // comparing one byte early would wrongly report a match.
    EXPECT_FALSE(s.Contains(String("hello worle")));
    EXPECT_FALSE(String("ab").Contains(String("abc")));
    EXPECT_FALSE(String().Contains(String("a")));

    EXPECT_TRUE(String("1234").ContainsOnly("0123456789"));
    EXPECT_FALSE(String("12a4").ContainsOnly("0123456789"));
    // An empty string has no character outside the set, so the answer is true. With an empty or
    // null set, any character at all makes it false.
    EXPECT_TRUE(String().ContainsOnly("abc"));
    EXPECT_FALSE(String("a").ContainsOnly(""));
    EXPECT_FALSE(String("a").ContainsOnly(nullptr));
}

TEST(String, FindRules)
{
    enum Kind
    {
        kFirst,
        kLast,
        kFirstOf,
        kLastOf
    };
    struct Case
    {
        Kind kind;
        char const *subject;
        char const *text;
        // These bound the search from below and above for all four kinds, the backward ones too:
        // FindLastOf for 'a' in "abca" from 1 to 2 finds nothing, though an 'a' lies on each side
        // of that range.
        uint32_t start;
        uint32_t end;
        bool caseSensitive;
        bool wholeWord;
        int expected;
    };
    // The four searches read the end differently. FindFirst fails on 4 for "abc", while FindLast
    // cuts it to the length and finds 'c' at 2. With an end of 2, FindFirstOf stops before index 2
    // and FindLastOf still looks at it. For whole words an underscore or a dash is a border, so
    // "cat" is found in "a_cat-b". FindLast goes on backwards when a match is not bordered: in
    // "cat cats" it rejects the one at 4 and returns 0.
    Case const cases[] = {
        {kFirst, "a cat", "cat", 0, kEnd, true, true, 2},
        {kFirst, "concat", "cat", 0, kEnd, true, true, -1},
        {kFirst, "concat", "cat", 0, kEnd, true, false, 3},
        {kFirst, "abc", "c", 0, 4, true, false, -1}, // an end past the text is an error
        {kFirst, "abc", "c", 0, 3, true, false, 2},
        {kFirst, "abc", "c", 0, 2, true, false, -1}, // the match must end by `end`
        {kFirst, "abc", "", 0, kEnd, true, false, -1},
        {kFirst, "abc", nullptr, 0, kEnd, true, false, -1},
        {kFirst, "", "a", 0, kEnd, true, false, -1},
        {kFirst, "abc", "a", 3, kEnd, true, false, -1},
        {kFirst, "abc", "a", 2, 1, true, false, -1},
        {kFirst, "ABC abc", "abc", 0, kEnd, false, false, 0},
        {kFirst, "ABC abc", "abc", 1, kEnd, false, false, 4},
        {kFirst, "ABC abc", "abc", 0, kEnd, true, false, 4},
        // A match that ends at `end` is bordered even when the text goes on.
        {kFirst, "catalog", "cat", 0, 3, true, true, 0},
        {kFirst, "a_cat-b", "cat", 0, kEnd, true, true, 2},
        {kLast, "abc", "c", 0, 4, true, false, 2}, // clamped here
        {kLast, "cat cat", "cat", 0, kEnd, true, false, 4},
        {kLast, "cat cats", "cat", 0, kEnd, true, true, 0},
        {kLast, "cat cat", "cat", 0, 6, true, false, 0},
        {kLast, "abc", "abcd", 0, kEnd, true, false, -1},
        {kLast, "aXa", "x", 0, kEnd, false, false, 1},
        {kLast, "", "a", 0, kEnd, true, false, -1},
        {kFirstOf, "abc", "a", 0, kEnd, true, false, 0},
        {kFirstOf, "abc", "c", 0, 2, true, false, -1}, // end exclusive
        {kFirstOf, "abc", "cb", 0, kEnd, true, false, 1},
        {kFirstOf, "abc", "C", 0, kEnd, false, false, 2},
        {kFirstOf, "abc", "C", 0, kEnd, true, false, -1},
        {kFirstOf, "abc", "", 0, kEnd, true, false, -1},
        {kFirstOf, "abc", "a", 4, kEnd, true, false, -1},
        {kFirstOf, "abc", "a", 2, 1, true, false, -1},
        {kLastOf, "abc", "a", 0, kEnd, true, false, 0},
        {kLastOf, "abc", "c", 0, 2, true, false, 2}, // end inclusive
        {kLastOf, "abca", "a", 0, kEnd, true, false, 3},
        {kLastOf, "abca", "a", 1, 2, true, false, -1},
        {kLastOf, "abc", "B", 0, kEnd, false, false, 1},
        {kLastOf, "abc", "a", 3, kEnd, true, false, -1},
        {kLastOf, "", "a", 0, kEnd, true, false, -1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " / " + (c.text ? c.text : "(null)") + " kind " +
                     std::to_string(c.kind) + " from " + std::to_string(c.start) + " to " +
                     std::to_string(c.end));
        String s(c.subject);
        // No row expects -2, so a kind that reaches no case below fails instead of passing as "not
        // found".
        int found = -2;
        switch (c.kind) {
        case kFirst:
            found = s.FindFirst(c.text, c.start, c.end, c.caseSensitive, c.wholeWord);
            break;
        case kLast:
            found = s.FindLast(c.text, c.start, c.end, c.caseSensitive, c.wholeWord);
            break;
        case kFirstOf:
            found = s.FindFirstOf(c.text, c.start, c.end, c.caseSensitive);
            break;
        case kLastOf:
            found = s.FindLastOf(c.text, c.start, c.end, c.caseSensitive);
            break;
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST(String, FindCharacterSeesTheTerminator)
{
    String s("abca");
    EXPECT_EQ(s.FindFirst('a'), 0);
    EXPECT_EQ(s.FindLast('a'), 3);
    EXPECT_EQ(s.FindFirst('z'), -1);
    // The terminator sits at the index equal to the length, 4 here. A string without storage has
    // no terminator either, which is why the same search on it at the end of this test gives -1.
    EXPECT_EQ(s.FindFirst('\0'), 4);
    EXPECT_EQ(s.FindLast('\0'), 4);
    EXPECT_EQ(String().FindLast('a'), -1);
    EXPECT_EQ(String().FindFirst('\0'), -1);
}

TEST(String, ReplaceWholeWordsAndOverlappingBeginnings)
{
    struct Case
    {
        char const *subject;
        char const *what;
        char const *with;
        bool wholeWord;
        char const *wordChars;
        char const *expected;
    };
    char const *lower = "abcdefghijklmnopqrstuvwxyz";
    // After a partial match the search must resume one character on, not behind the compared part:
    // in "aaab" the attempt at 0 fails on its third character and the match starts at 1, giving
    // "aX". Accepted matches do not overlap, so "aaaa" holds two of "aa". Borders depend on the
    // given word characters only. In "cat9" the digit is not among the letters, so it is a border.
    // In "xcatcat" with "x", the first match follows 'x' and stays, while the second follows 't',
    // which is not listed, and is replaced.
    Case const cases[] = {
        {"cat concat cat", "cat", "dog", true, lower, "dog concat dog"},
        {"cat concat cat", "cat", "dog", false, "", "dog condog dog"},
        {"cats", "cat", "dog", true, lower, "cats"},
        {"cat9", "cat", "dog", true, lower, "dog9"},
        {"aaab", "aab", "X", false, "", "aX"},
        {"abab", "ab", "", false, "", ""},
        {"abc", "", "x", false, "", "abc"},
        {"abc", "abcd", "x", false, "", "abc"},
        {"a.b.c", ".", "--", false, "", "a--b--c"},
        {"aaaa", "aa", "b", false, "", "bb"},
        {"xcatcat", "cat", "-", true, "x", "xcat-"},
        {"cat", "cat", "dog", true, "", "dog"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " / " + c.what);
        String s(c.subject);
        s.Replace(String(c.what), String(c.with), c.wholeWord, String(c.wordChars));
        EXPECT_STREQ(s.GetBuffer(), c.expected);
        EXPECT_EQ(s.GetLength(), strlen(c.expected));
    }
    String self("abab");
    // The text searched for is the very string being changed, so its characters must stay readable
    // until the last match is handled.
    self.Replace(self, String("x"));
    EXPECT_STREQ(self.GetBuffer(), "x");
}

TEST(String, PathsSplitAtTheLastSlash)
{
    struct Case
    {
        char const *path;
        bool withoutSlash;
        bool emptyIfNone;
        char const *folder;
        char const *name;
    };
    // Without a slash both halves are the whole text, unless the last flag asks for empty ones.
    // For "/c" the folder is the slash alone, so dropping the slash leaves it empty.
    Case const cases[] = {
        {"a/b/c.txt", false, false, "a/b/", "c.txt"},
        {"a/b/c.txt", true, false, "a/b", "c.txt"},
        {"/c", true, false, "", "c"},
        {"a/", false, false, "a/", ""},
        {"name", false, false, "name", "name"},
        {"name", false, true, "", ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.path);
        String path(c.path);
        // Both trims return their result and leave the path as it was. Otherwise the second call
        // on "a/b/c.txt" would start from "a/b/" and give an empty name.
        EXPECT_STREQ(path.TrimAfterLastSlash(c.withoutSlash, c.emptyIfNone).GetBuffer(), c.folder);
        EXPECT_STREQ(path.TrimBeforeLastSlash(true, c.emptyIfNone).GetBuffer(), c.name);

        // Filled with a marker because a split without a slash returns false and must not write to
        // its outputs. Empty strings could not show whether it had cleared them.
        String folder("untouched"), name("untouched");
        bool hasSlash = strchr(c.path, '/') != nullptr;
        EXPECT_EQ(path.SplitAfterLastSlash(folder, name, c.withoutSlash), hasSlash);
        EXPECT_STREQ(folder.GetBuffer(), hasSlash ? c.folder : "untouched");
        EXPECT_STREQ(name.GetBuffer(), hasSlash ? c.name : "untouched");
    }
    // The outputs may be the string itself.
    String path("dir/file"), name;
    // The folder is written over the string being split. Both parts have to be taken before either
    // output is assigned, or "file" would be lost once the path holds "dir".
    path.SplitAfterLastSlash(path, name, true);
    EXPECT_STREQ(path.GetBuffer(), "dir");
    EXPECT_STREQ(name.GetBuffer(), "file");
}

TEST(String, IntegersInText)
{
    struct Case
    {
        char const *text;
        bool isInt;
        // Unsigned even for IsInt, whose result is the 32-bit pattern: -7 arrives as 0xFFFFFFF9.
        unsigned int intValue;
        bool isUint;
        unsigned int uintValue;
    };
    // The two checks differ in more than the sign. IsInt takes hexadecimal digits in upper case
    // only, so "0x1f" is refused there and is 31 for IsUint. IsInt also takes 4294967295, which is
    // above the largest signed value. Neither skips a leading space or accepts a plus sign.
    Case const cases[] = {
        {"123", true, 123, true, 123}, {"-7", true, 0xFFFFFFF9u, false, 0},
        {"0x1F", true, 31, true, 31},  {"0xAD", true, 0xAD, true, 0xAD},
        {"0x1f", false, 0, true, 31},  {"12a", false, 0, false, 0},
        {"", false, 0, false, 0},      {"-", true, 0, false, 0},
        {"0x", false, 0, false, 0},    {"4294967295", true, 4294967295u, true, 4294967295u},
        {" 1", false, 0, false, 0},    {"+1", false, 0, false, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        String s(c.text);
        // The marker makes an accepted text fail if no value was written. After a refusal the
        // value is not looked at, so these rows set no rule for it.
        unsigned int value = 12345;
        EXPECT_EQ(s.IsInt(&value), c.isInt);
        if (c.isInt) {
            EXPECT_EQ(value, c.intValue);
        }
        EXPECT_EQ(s.IsInt(), c.isInt);
        value = 12345;
        EXPECT_EQ(s.IsUint(&value), c.isUint);
        if (c.isUint) {
            EXPECT_EQ(value, c.uintValue);
        }
        EXPECT_EQ(s.IsUint(), c.isUint);
    }
}

TEST(String, FloatsInText)
{
    struct Case
    {
        char const *text;
        bool accepted;
        float value;
        bool looksNumeric; // IsFloat without a value
    };
    // The call without an output is a looser test than the conversion, so the two may disagree:
    // "5-3" looks numeric, yet converting it is refused. A second point starts another fraction,
    // which makes "1.2.5" equal to 1 + 0.2 + 0.5 = 1.7. The last exponent has 11 digits, more than
    // 32 bits can hold, and still has to end as infinity and not as some wrapped small power.
    Case const cases[] = {
        {"1.5e2", true, 150.0f, true},
        {"-0.25", true, -0.25f, true},
        {" 1", false, 0.0f, false},
        {"+-.", true, 0.0f, true},
        {"0-5", true, -5.0f, true},
        {"5-3", false, 0.0f, true},
        {"1e-2", true, 0.01f, true},
        {"2E1", true, 20.0f, true},
        {"+3", true, 3.0f, true},
        {"1.2.5", true, 1.7f, true},
        {"12abc", false, 0.0f, false},
        {"", false, 99.0f, false}, // untouched
        {"1e99999999999", true, INFINITY, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        String s(c.text);
        float value = 99.0f;
        EXPECT_EQ(s.IsFloat(&value), c.accepted);
        // Checked after refusals too: a refused text sets the value to 0, except the empty one,
        // which leaves the 99 in place.
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(s.IsFloat(), c.looksNumeric);
    }
}

TEST(String, ParseFloatStrictAndLenient)
{
    struct Case
    {
        char const *text;
        uint32_t length;
        bool strict;
        bool accepted;
        float value;
    };
    // The length bounds the read, so 2 characters of "12345" give 12. Lenient parsing skips
    // leading blanks and stops at the first character that does not belong, so " 12abc" gives 12
    // and three spaces give 0, both accepted. Strict parsing refuses that first text. A null text
    // or a length of 0 is refused even when lenient, and here the value does become 0, unlike
    // IsFloat on an empty string.
    Case const cases[] = {
        {" 12abc", 6, false, true, 12.0f}, {" 12abc", 6, true, false, 0.0f},
        {"   ", 3, false, true, 0.0f},     {"\t\n-3.5x", 7, false, true, -3.5f},
        {"12345", 2, true, true, 12.0f},   {"1", 0, false, false, 0.0f},
        {nullptr, 4, false, false, 0.0f},  {"7e1 junk", 8, false, true, 70.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        float value = 99.0f;
        EXPECT_EQ(String::ParseFloat(c.text, c.length, c.strict, &value), c.accepted);
        EXPECT_FLOAT_EQ(value, c.value);
    }
}

TEST(String, BooleansAreExactlyTrueOrFalse)
{
    struct Case
    {
        char const *text;
        bool accepted;
        bool value;
    };
    for (Case c : {Case{"true", true, true}, Case{"false", true, false}, Case{"TRUE", false, false},
                   Case{"", false, false}, Case{"true ", false, false}, Case{"1", false, false}}) {
        // Starts as the opposite of the expected value, so an accepted text passes only if the
        // call really wrote its result.
        bool value = !c.value;
        EXPECT_EQ(String(c.text).IsBoolean(&value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(String(c.text).IsBoolean(), c.accepted) << c.text;
    }
}

TEST(String, NumberToTextFunctions)
{
    struct Case
    {
        int value;
        int base;
        char const *itoa;
        char const *uitoa;
    };
    // _ITOA writes a minus sign in base 10 only; in other bases it gives the bare magnitude, so
    // -255 becomes "ff" and -1 becomes "1". _UITOA shows the bit pattern: 4294967296 - 255 =
    // 4294967041, or ffffff01. The magnitude of INT_MIN is 2147483648, which does not fit an int,
    // so it has to be formed as an unsigned value. A refused base writes an empty text.
    Case const cases[] = {
        {-255, 16, "ff", "ffffff01"},
        {-255, 10, "-255", "4294967041"},
        {255, 10, "255", "255"},
        {0, 2, "0", "0"},
        {5, 17, "", ""},
        {5, 1, "", ""},
        {5, 0, "", ""},
        {-1, 2, "1", "11111111111111111111111111111111"},
        {INT_MIN, 10, "-2147483648", "2147483648"},
        {INT_MIN, 2, "10000000000000000000000000000000", "10000000000000000000000000000000"},
        {INT_MIN, 16, "80000000", "80000000"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
        // The longest result is 32 binary digits, which with the terminator fills all 33 bytes.
        // The filling with 'x' exposes a conversion that forgets to end its text.
        char buffer[33];
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(_ITOA(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.itoa);
        // Reuses the buffer, which still holds the first text. For INT_MIN in base 10 that text is
        // one character longer, so the new one must bring its own terminator.
        EXPECT_STREQ(_UITOA(static_cast<unsigned int>(c.value), buffer, c.base), c.uitoa);
    }
}

TEST(ConstString, ViewsTextWithoutOwningIt)
{
    char text[] = "abc";
    ConstString view(text);
    // Compares addresses, not text: the view points at the caller's array, which must therefore
    // live as long as the view is used.
    EXPECT_EQ(view.GetBuffer(), text);
    EXPECT_EQ(view.GetLength(), 3u);
    EXPECT_FALSE(view.IsEmpty());
    EXPECT_EQ(view.GetAt(2), 'c');
    EXPECT_EQ(ConstString("").GetLength(), 0u);
    EXPECT_TRUE(ConstString("").IsEmpty());
    // The view hands a null pointer back as null, where String gives "" for it. Code that passes
    // the buffer on has to allow for that, although GetAt still answers with the zero character.
    EXPECT_EQ(ConstString(nullptr).GetBuffer(), nullptr);
    EXPECT_TRUE(ConstString(nullptr).IsEmpty());
    EXPECT_EQ(ConstString(nullptr).GetAt(0), '\0');
    // The second argument is a length field and counts the terminator, so 3 stands for 2
    // characters.
    ConstString part(text, 3);
    EXPECT_EQ(part.GetLength(), 2u);
}

TEST(String, ArraysOfStringsOwnTheirCopies)
{
    Array<String> source;
    source.Add(String("one"));
    source.Add(String("two"));
    source.InsertAt(0, String("zero"));
    Array<String> copy;
    copy.Add(String("old"));
    // Assignment drops "old" and takes the three elements in order. The source is then edited and
    // emptied, so copies that shared its text would show "one!" or nothing instead of "one".
    copy = source;
    source[1] += "!";
    source.RemoveAll();
    ASSERT_EQ(copy.GetCount(), 3u);
    EXPECT_STREQ(copy[0].GetBuffer(), "zero");
    EXPECT_STREQ(copy[1].GetBuffer(), "one");
    EXPECT_STREQ(copy[2].GetBuffer(), "two");
    EXPECT_TRUE(copy.Contains(String("two")));
    // Remove finds its element by value, so a separately built string with the same text is enough
    // to take one entry out.
    EXPECT_TRUE(copy.Remove(String("one")));
    EXPECT_EQ(copy.GetCount(), 2u);
}

} // namespace

namespace {

std::vector<std::string> gStringWarnings;
void CollectStringWarning(int category, char const *text)
{
    // The callback gets a category and a text but no context, so the messages go to a global list.
    // Joining both into one entry lets a single comparison check them together.
    gStringWarnings.push_back(std::to_string(category) + ":" + text);
}

// A string that finds no storage stays empty; the first such failure is
// logged, later ones are not, so a starved program does not flood its log.
TEST(String, OutOfMemoryIsLoggedOnceAndLeavesTheStringEmpty)
{
    // With the terminator this asks for 1001 bytes, which is beyond the pooled sizes and goes to
    // the heap. A short text could be served from a pool that already exists and would never meet
    // the failure.
    std::string const text(1000, 'x');
    gStringWarnings.clear();
    Tovarin::EngineCore::Log::SetWarningCallback(CollectStringWarning);
    for (int i = 0; i < 3; ++i) {
        // One failure is enough, as heap storage is asked for once. It is switched off right after
        // the construction, so that nothing else in the loop, such as building a failure message,
        // can run into it.
        Tovarin::EngineCore::Memory::FailAllocations(1);
        String starved(text.c_str());
        Tovarin::EngineCore::Memory::FailAllocations(0);
        EXPECT_TRUE(starved.IsEmpty()) << i;
    }
    Tovarin::EngineCore::Log::SetWarningCallback(nullptr);
    // Three failed constructions, one message. This counts on no earlier string in the same run
    // having failed this way, since only the first failure is logged.
    EXPECT_EQ(gStringWarnings,
              std::vector<std::string>{"0:Not enough memory to allocate a string of 1001 bytes."});
    // The same text fits once allocations succeed again, so a failure does not stop later strings
    // from getting storage.
    EXPECT_EQ(String(text.c_str()).GetLength(), 1000u);
}

} // namespace
