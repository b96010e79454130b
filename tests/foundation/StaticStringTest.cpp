/*
 * Checks a fixed-capacity string by editing it and comparing the text, the length and the memory
 * around it. The edit table gives each case a fresh string holding "abc" between guard bytes, so
 * no case sees the result of another. The other tests cover construction, larger capacities and
 * searches. The capacity counts the terminator: 8 bytes hold at most 7 characters, and a text
 * assigned or appended whole that does not fit leaves the old value instead of a cut one.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>

using Tovarin::EngineCore::StaticString;

namespace {

// Capacity 8 is placed between guard bytes, so any write past the capacity
// shows up in the guards (and in AddressSanitizer's view of the object).
struct Guarded
{
    char aBefore[8];
    StaticString<8, 0> oText;
    char aAfter[8];

    Guarded()
    {
        // 0x5A lies below 0x80, so comparing it with a char holds whether char is signed or not.
        memset(aBefore, 0x5A, sizeof(aBefore));
        memset(aAfter, 0x5A, sizeof(aAfter));
    }
    bool GuardsIntact() const
    {
        for (int i = 0; i < 8; ++i) {
            if (aBefore[i] != 0x5A || aAfter[i] != 0x5A)
                return false;
        }
        return true;
    }
};

TEST(StaticString, NeverWritesPastItsCapacity)
{
    struct Case
    {
        char const *label;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*edit)(StaticString<8, 0> &);
        char const *expected;
    };
    // Adding 4 characters to "abc" makes 7 and fits. Adding 5 makes 8, which leaves no byte for
    // the terminator, so none of them is added.
    Case const cases[] = {
        {"assign fits", [](StaticString<8, 0> &s) { s = "1234567"; }, "1234567"},
        {"assign too long keeps value", [](StaticString<8, 0> &s) { s = "12345678"; }, "abc"},
        {"assign null empties", [](StaticString<8, 0> &s) { s = static_cast<char const *>(nullptr); }, ""},
        {"assign empty empties", [](StaticString<8, 0> &s) { s = ""; }, ""},
        {"append fits", [](StaticString<8, 0> &s) { s += "defg"; }, "abcdefg"},
        {"append past capacity", [](StaticString<8, 0> &s) { s += "defgh"; }, "abc"},
        {"append empty", [](StaticString<8, 0> &s) { s += ""; }, "abc"},
        {"append null", [](StaticString<8, 0> &s) { s += static_cast<char const *>(nullptr); }, "abc"},
        {"append static", [](StaticString<8, 0> &s) { s += StaticString<8, 0>("de"); }, "abcde"},
        {"add data", [](StaticString<8, 0> &s) { s.AddData(2, "dexyz"); }, "abcde"},
        {"add data past capacity", [](StaticString<8, 0> &s) { s.AddData(5, "dexyz"); }, "abc"},
        {"add data from zero byte", [](StaticString<8, 0> &s) { s.AddData(2, "\0x"); }, "abc"},
        // Characters append while the new length stays below the capacity.
        {"chars",
         [](StaticString<8, 0> &s) {
             // The length field counts the terminator: it is 7 after "abcdef", and 'g' would make
             // it 8, which is not below the capacity. Single characters therefore stop at 6 where
             // a whole text may reach 7.
             for (char c : std::string("defgh"))
                 s += c;
         },
         "abcdef"},
        {"empty", [](StaticString<8, 0> &s) { s.Empty(); }, ""},
        {"assign self", [](StaticString<8, 0> &s) { s = s; }, "abc"},
        {"assign own tail", [](StaticString<8, 0> &s) { s = s.GetBuffer() + 1; }, "bc"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        Guarded g;
        g.oText = "abc";
        c.edit(g.oText);
        EXPECT_STREQ(g.oText.GetBuffer(), c.expected);
        EXPECT_EQ(g.oText.GetLength(), strlen(c.expected));
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(StaticString, ConstructionFromTextThatDoesNotFitGivesTheEmptyValue)
{
    StaticString<8, 0> fits("1234567");
    EXPECT_STREQ(fits.GetBuffer(), "1234567");
    // Construction has no old value to keep, so a refused text leaves the string empty.
    StaticString<8, 0> tooLong("12345678");
    EXPECT_TRUE(tooLong.IsEmpty());
    EXPECT_STREQ(tooLong.GetBuffer(), "");
    StaticString<8, 0> none(nullptr);
    EXPECT_EQ(none.GetLength(), 0u);
    StaticString<8, 0> copy(fits);
    EXPECT_STREQ(copy.GetBuffer(), "1234567");
}

TEST(StaticString, PathCapacityRefusesTextOfItsOwnSize)
{
    StaticString<1024, 0> path("base");
    std::string text(1024, 'p');
    path = text.c_str();
    EXPECT_STREQ(path.GetBuffer(), "base");
    path = text.substr(0, 1023).c_str();
    EXPECT_EQ(path.GetLength(), 1023u);
    path += "x"; // length field would be 1025
    EXPECT_EQ(path.GetLength(), 1023u);

    StaticString<512, 0> small;
    for (int i = 0; i < 600; ++i)
        small += 'c';
    // The length field stops at 511, one below the capacity, which is 510 characters and the
    // terminator.
    EXPECT_EQ(small.GetLength(), 510u);
}

TEST(StaticString, SearchesBehaveAsForString)
{
    StaticString<64, 0> s("Data/Textures/a cat.png");
    EXPECT_TRUE(s.BeginsBy("Data/"));
    EXPECT_TRUE(s.BeginsBy(""));
    EXPECT_FALSE(s.BeginsBy("data/"));
    EXPECT_EQ(s.FindFirst("/"), 4);
    EXPECT_EQ(s.FindFirst("textures", 0, StaticString<64, 0>::kDefaultEnd, false), 5);
    EXPECT_EQ(s.FindFirst("cat", 0, StaticString<64, 0>::kDefaultEnd, true, true), 16);
    // Both places where "at" occurs, in "Data" and in "cat", have a letter in front, so neither is
    // a whole word.
    EXPECT_EQ(s.FindFirst("at", 0, StaticString<64, 0>::kDefaultEnd, true, true), -1);
    EXPECT_STREQ(s.Right(3).GetBuffer(), "png");
    EXPECT_STREQ(s.Right(100).GetBuffer(), "Data/Textures/a cat.png");
    EXPECT_TRUE(s.Right(0).IsEmpty());
    EXPECT_EQ(s.GetAt(0), 'D');
    EXPECT_EQ(s.GetAt(500), '\0');
    EXPECT_EQ((StaticString<64, 0>().FindFirst("a")), -1);
}

} // namespace
