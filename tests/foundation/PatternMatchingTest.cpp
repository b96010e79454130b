#include "foundation/Log.h"
#include "foundation/String.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint32_t kWholeText = 0xFFFFFFFF;

// Collects the warnings of the engine log while a test runs.
class PatternTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        aWarnings.clear();
        Log::SetWarningCallback(OnWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }

    static void OnWarning(int category, char const *text)
    {
        aWarnings.push_back(std::to_string(category) + ":" + text);
    }

    static inline std::vector<std::string> aWarnings;
};

String MakeText(std::string const &bytes)
{
    String text;
    text.AddData(uint32_t(bytes.size()), bytes.data());
    return text;
}

struct Found
{
    bool bFound = false;
    int iStart = -1;
    int iEnd = -1;
    bool bError = false;

    bool operator==(Found const &other) const = default;
};

std::ostream &operator<<(std::ostream &out, Found const &found)
{
    if (found.bError)
        return out << "error";
    if (!found.bFound)
        return out << "no match";
    return out << "[" << found.iStart << ", " << found.iEnd << ")";
}

// Lua 5.1's string.find on the text cut at `to`, from `from`.
class LuaOracle
{
public:
    LuaOracle() : pState(luaL_newstate()) { luaL_openlibs(pState); }
    ~LuaOracle() { lua_close(pState); }

    Found Find(std::string const &subject, char const *pattern, uint32_t from, uint32_t to)
    {
        lua_getglobal(pState, "string");
        lua_getfield(pState, -1, "find");
        std::string window = subject.substr(0, to);
        lua_pushlstring(pState, window.data(), window.size());
        lua_pushstring(pState, pattern);
        lua_pushinteger(pState, lua_Integer(from) + 1);
        Found found;
        if (lua_pcall(pState, 3, 2, 0) != 0) {
            found.bError = true;
            lua_pop(pState, 2);
            return found;
        }
        if (lua_isnumber(pState, -2)) {
            found.bFound = true;
            found.iStart = int(lua_tointeger(pState, -2)) - 1;
            found.iEnd = int(lua_tointeger(pState, -1));
        }
        lua_pop(pState, 3);
        return found;
    }

private:
    lua_State *pState;
};

// The engine's search, with a warning counted as Lua's error.
Found EngineFind(std::vector<std::string> &warnings, std::string const &subject, char const *pattern,
                 uint32_t from, uint32_t to)
{
    warnings.clear();
    Found found;
    found.bFound = MakeText(subject).FindFirstMatching(pattern, found.iStart, found.iEnd, from, to);
    if (!found.bFound) {
        found.iStart = found.iEnd = -1;
        found.bError = !warnings.empty();
    }
    return found;
}

// Patterns of the language both matchers share (no "%f(...)", and not so
// deep that the recursion limit applies), the malformed ones included.
char const *const kSharedPatterns[] = {
    "%d+",
    "^%d",
    "c$",
    "%bxy",
    "%f[%w]%w+",
    "a",
    "ab",
    ".",
    ".-b",
    ".*b",
    "a*",
    "a+",
    "a-",
    "a?b",
    "a-b",
    "[abc]+",
    "[^abc]+",
    "[a-c]+",
    "[%a_][%w_]*",
    "[]]",
    "[^]]+",
    "[a-]+",
    "[-a]+",
    "[%]]",
    "[a%-z]+",
    "[%w%-]+",
    "[%d%s]+",
    "%a+",
    "%A+",
    "%c",
    "%l+",
    "%u+",
    "%p+",
    "%s+",
    "%S+",
    "%w+",
    "%W",
    "%x+",
    "%X+",
    "%z",
    "%Z+",
    "(a)(b)%2",
    "(%a+) %1",
    "()a()",
    "(()a)",
    "((a)(b))",
    "()a%1",
    "(.)%1",
    "%.",
    "%%",
    "a.c",
    "^$",
    "$",
    "^",
    "x*$",
    "%d*",
    "%f[%a]",
    "%f[%A]",
    "%f[%z]",
    "%f[^%z]",
    "^(.-)%s*$",
    "%b()",
    "%b((",
    "a$b",
    "^^",
    ".-$",
    "(.-)-(.-)",
    "[\xE9-\xFF]+",
    "\xE9",
    "[%z]",
    "[^%z]+",
    "%$",
    "[a-c-e]+",
    "%Bxy",
    "a?a?a?b",
    "(a*(.)%w(%s*))",
    "[",
    "[a",
    "[^",
    "a%",
    "%",
    "%b",
    "%ba",
    "%f",
    "%fx",
    "%f[a",
    "%1",
    "(a)%2",
    "%0",
    "(a%1)",
    "((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))))",
    "(((((((((((((((((((((((((((((((((a)))))))))))))))))))))))))))))))))",
};

std::string const kSubjects[] = {
    "ab123c",   "axbxyyc",       "  hello world", std::string("hello\0world", 11),
    "a]b]]c",   "aab",           "abab",          "((a)(b)) (x",
    "x y\tz\n", "\xE9t\xE9\xFF", "Aa_09-.%$",     "aaaaaaaaaaaaab",
    "a-b-c",    "xaxbxcx",
};

// FindFirstMatching agrees with Lua 5.1's string.find on every pattern of
// the shared language, over whole texts and windows of them.
TEST_F(PatternTest, AgreesWithLuaStringFind)
{
    LuaOracle lua;
    ASSERT_EQ(lua.Find("ab123c", "%d+", 0, 6), (Found{true, 2, 5, false}));
    ASSERT_TRUE(lua.Find("ab123c", "[a", 0, 6).bError);
    int checked = 0;
    for (std::string const &subject : kSubjects) {
        auto length = uint32_t(subject.size());
        struct Window
        {
            uint32_t iFrom, iTo;
        } const windows[] = {{0, kWholeText}, {2, kWholeText}, {1, length - 1}, {length, kWholeText}};
        for (char const *pattern : kSharedPatterns) {
            for (Window window : windows) {
                uint32_t to = window.iTo == kWholeText ? length : window.iTo;
                Found expected = lua.Find(subject, pattern, window.iFrom, to);
                Found actual = EngineFind(aWarnings, subject, pattern, window.iFrom, window.iTo);
                EXPECT_EQ(actual, expected) << "pattern '" << pattern << "' in '" << subject << "' from "
                                            << window.iFrom << " to " << to;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(PatternTest, FindsTheDocumentedMatches)
{
    struct Case
    {
        char const *sText;
        char const *sPattern;
        uint32_t iFrom, iTo;
        bool bFound;
        int iStart, iEnd;
    } const cases[] = {
        {"ab123c", "%d+", 0, kWholeText, true, 2, 5},
        {"ab123c", "^%d", 0, kWholeText, false, -1, -1},
        {"ab123c", "c$", 0, kWholeText, true, 5, 6},
        {"axbxyyc", "%bxy", 0, kWholeText, true, 1, 6},
        {"  hello", "%f[%w]%w+", 0, kWholeText, true, 2, 7},
        {"ab123c", "%d+", 3, 5, true, 3, 5},
        // "^" anchors at `from`; "$" and frontiers see the window's end.
        {"ab123c", "^%d+", 3, kWholeText, true, 3, 5},
        {"ab123c", "%d$", 0, 4, true, 3, 4},
        {"ab123c", "%f[%z]", 0, 3, true, 3, 3},
        // An empty match at the end of the window.
        {"abc", "x*$", 3, kWholeText, true, 3, 3},
        // `to` beyond the text is cut to the text; `from` past it fails.
        {"abc", "c", 0, 100, true, 2, 3},
        {"abc", "x*", 4, kWholeText, false, -1, -1},
        {"abc", "b", 2, 1, false, -1, -1},
    };
    for (Case const &c : cases) {
        int start = -1, end = -1;
        EXPECT_EQ(String(c.sText).FindFirstMatching(c.sPattern, start, end, c.iFrom, c.iTo), c.bFound)
            << c.sPattern << " in " << c.sText;
        EXPECT_EQ(start, c.iStart) << c.sPattern << " in " << c.sText;
        EXPECT_EQ(end, c.iEnd) << c.sPattern << " in " << c.sText;
    }
    EXPECT_TRUE(aWarnings.empty());
}

TEST_F(PatternTest, EmptyPatternOrTextFindsNothing)
{
    int start = 7, end = 7;
    EXPECT_FALSE(String("abc").FindFirstMatching(nullptr, start, end, 0, kWholeText));
    EXPECT_FALSE(String("abc").FindFirstMatching("", start, end, 0, kWholeText));
    EXPECT_FALSE(String().FindFirstMatching("x*", start, end, 0, kWholeText));
    String edited("a");
    edited.RemoveData(0, 1);
    EXPECT_FALSE(edited.FindFirstMatching("x*", start, end, 0, kWholeText));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);
}

// Captures are recorded but not returned, so a capture left open does not
// stop a match (Lua's string.find fails only when it returns the captures).
TEST_F(PatternTest, OpenCaptureDoesNotStopAMatch)
{
    int start = -1, end = -1;
    EXPECT_TRUE(String("xab").FindFirstMatching("(a", start, end, 0, kWholeText));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    EXPECT_TRUE(String("xab").FindFirstMatching("(()b", start, end, 0, kWholeText));
    EXPECT_EQ(start, 2);
    EXPECT_TRUE(aWarnings.empty());
}

// "%f(sub)" matches where some match of the subpattern ends.
TEST_F(PatternTest, SubpatternFrontierMatchesWhereTheSubpatternEnds)
{
    struct Case
    {
        char const *sText;
        char const *sPattern;
        bool bFound;
        int iStart, iEnd;
    } const cases[] = {
        {"xabc", "%f(ab)c", true, 3, 4},
        {"xabc", "%f(ab)", true, 3, 3},
        {"xacbc", "%f(ab)c", false, -1, -1},
        // Any match of the subpattern counts, not only the first one found.
        {"aaab", "%f(a+)b", true, 3, 4},
        {"abab", "%f(%(?b)a", true, 2, 3},
        // Parentheses nest and "%" escapes inside the subpattern.
        {"x(y)z", "%f(%(y%))z", true, 4, 5},
        {"abcd", "%f((b)c)d", true, 3, 4},
        // Its "$" is the subject's end; "^" ties it to the subject's start.
        {"abc", "%f(c$)", true, 3, 3},
        {"abab", "%f(^ab)%w+", true, 2, 4},
        {"xab", "%f(^ab)", false, -1, -1},
        {"ab12", "%f(%a)%d+", true, 2, 4},
    };
    for (Case const &c : cases) {
        int start = -1, end = -1;
        EXPECT_EQ(String(c.sText).FindFirstMatching(c.sPattern, start, end, 0, kWholeText), c.bFound)
            << c.sPattern << " in " << c.sText;
        EXPECT_EQ(start, c.iStart) << c.sPattern << " in " << c.sText;
        EXPECT_EQ(end, c.iEnd) << c.sPattern << " in " << c.sText;
    }
    EXPECT_TRUE(aWarnings.empty());
}

// Each malformed pattern logs its own warning in category 0 and fails.
TEST_F(PatternTest, MalformedPatternsLogTheirWarning)
{
    std::string const tooManyCaptures = std::string(33, '(') + "a" + std::string(33, ')');
    struct Case
    {
        std::string sPattern;
        char const *sWarning;
    } const cases[] = {
        {"[a", "malformed pattern (missing `]')"},
        {"a%", "malformed pattern (ends with `%')"},
        {"%b", "unbalanced pattern"},
        {"%bx", "unbalanced pattern"},
        {tooManyCaptures, "too many captures"},
        {"%fx", "missing `[' or `(' after `%f' in pattern"},
        {"a%f", "missing `[' or `(' after `%f' in pattern"},
        {"%f(ab", "malformed pattern (missing `)')"},
        {"%f(a%)", "malformed pattern (missing `)')"},
        {"%f(a[b)", "malformed pattern (missing `]')"},
        {"(a)%2", "invalid capture index"},
        {"(a%1)", "invalid capture index"},
        {"a)", "invalid capture index"},
        {"%0", "invalid capture index"},
    };
    for (Case const &c : cases) {
        aWarnings.clear();
        int start = -1, end = -1;
        EXPECT_FALSE(String("ab123c").FindFirstMatching(c.sPattern.c_str(), start, end, 0, kWholeText))
            << c.sPattern;
        EXPECT_EQ(aWarnings, std::vector<std::string>{std::string("0:") + c.sWarning}) << c.sPattern;
        EXPECT_EQ(start, -1);
    }
}

// Nesting deeper than the matcher's limit fails with a warning instead of
// exhausting the stack, and so does a deep nest of subpattern frontiers.
TEST_F(PatternTest, HostilePatternsHitTheRecursionLimit)
{
    std::string optional;
    for (int i = 0; i < 20000; ++i)
        optional += "a?";
    std::string frontiers;
    for (int i = 0; i < 1000; ++i)
        frontiers = "%f(" + frontiers + "a)";
    for (std::string const &pattern : {optional + "b", frontiers}) {
        aWarnings.clear();
        int start = -1, end = -1;
        EXPECT_FALSE(
            MakeText(std::string(1000, 'a')).FindFirstMatching(pattern.c_str(), start, end, 0, kWholeText));
        EXPECT_EQ(aWarnings, std::vector<std::string>{"0:pattern too complex"});
    }

    // Long runs are walked in a loop, whatever the subject's length.
    int start = -1, end = -1;
    String text = MakeText(std::string(100000, 'a') + "b");
    EXPECT_TRUE(text.FindFirstMatching("a-b", start, end, 0, kWholeText));
    EXPECT_EQ(end, 100001);
    EXPECT_TRUE(text.FindFirstMatching("(a*)b", start, end, 0, kWholeText));
}

// Subpatterns that cannot be tabled (a back-reference, a table over its
// budget) still find their matches on long subjects; one whose search
// would take more than a bounded amount of work per subject byte fails
// with a warning instead of running for minutes.
TEST_F(PatternTest, UntabledSubpatternFrontiersStayBounded)
{
    std::string const overBudget = "%f(" + std::string(299, 'x') + "y)c";
    struct Case
    {
        std::string sText;
        std::string sPattern;
        bool bFound;
        int iStart, iEnd;
        bool bTooComplex;
    } const cases[] = {
        // "aa" ends at 16002, before the "b" at 16002.
        {std::string(16000, 'x') + "aab", "%f((a)%1)b", true, 16002, 16003, false},
        {std::string(16000, 'x') + "abb", "%f((a)%1)b", false, -1, -1, false},
        // Back-reference to a capture of the whole subpattern's run.
        {std::string(16000, 'x') + "abab.", "%f((ab)%1)%.", true, 16004, 16005, false},
        // 300 items over 120,002 positions is past the table's budget;
        // the only 299 "x" followed by "y" end at 120,001, before "c".
        {std::string(120000, 'x') + "yc", overBudget, true, 120001, 120002, false},
        {std::string(120000, 'x') + "yd", overBudget, false, -1, -1, false},
        // Every run of "a" is compared with the text after it: work that
        // grows with the square of the subject, stopped by the limit.
        {std::string(20000, 'a') + "c", "%f((a*)%1b)", false, -1, -1, true},
        {std::string(20000, '(') + "c", "%f((%b())%1)c", false, -1, -1, true},
    };
    for (Case const &c : cases) {
        aWarnings.clear();
        int start = -1, end = -1;
        EXPECT_EQ(MakeText(c.sText).FindFirstMatching(c.sPattern.c_str(), start, end, 0, kWholeText), c.bFound)
            << c.sPattern;
        EXPECT_EQ(start, c.iStart) << c.sPattern;
        EXPECT_EQ(end, c.iEnd) << c.sPattern;
        EXPECT_EQ(aWarnings,
                  c.bTooComplex ? std::vector<std::string>{"0:pattern too complex"} : std::vector<std::string>{})
            << c.sPattern;
    }
}

TEST_F(PatternTest, MatchTestsTheWholeTextWithStars)
{
    struct Case
    {
        char const *sText;
        char const *sPattern;
        uint32_t iStart;
        bool bCaseSensitive;
        bool bMatches;
    } const cases[] = {
        {"Data.XML", "*.xml", 0, false, true},
        {"Data.XML", "*.xml", 0, true, false},
        {"abc", "a*c", 0, true, true},
        {"abd", "a*c", 0, true, false},
        {"", "*", 0, true, false},
        {"abc", "**", 3, true, true},
        {"abc", "*x", 3, true, false},
        {"abc", "", 0, true, false},
        {"abc", "abc", 0, true, true},
        {"abc", "ab", 0, true, false},
        {"abc", "abcd", 0, true, false},
        {"abc", "bc", 1, true, true},
        {"abc", "*", 4, true, false},
        {"a.b.c", "*.*.c", 0, true, true},
        {"aXbXc", "*x*", 0, false, true},
        {"mississippi", "m*iss*ppi", 0, true, true},
        {"mississippi", "m*iss*ppx", 0, true, false},
        {"a?c", "a?c", 0, true, true},
        {"abc", "a?c", 0, true, false},
    };
    for (Case const &c : cases)
        EXPECT_EQ(String(c.sText).Match(c.sPattern, c.iStart, c.bCaseSensitive), c.bMatches)
            << c.sPattern << " on " << c.sText << " from " << c.iStart;
    EXPECT_FALSE(String("abc").Match(nullptr, 0, true));

    // Many stars against a long text that fails late: a loop, no recursion.
    std::string stars;
    for (int i = 0; i < 2000; ++i)
        stars += "*a";
    EXPECT_FALSE(MakeText(std::string(3000, 'a')).Match((stars + "b").c_str(), 0, true));
    EXPECT_TRUE(MakeText(std::string(3000, 'a')).Match(stars.c_str(), 0, true));
}

} // namespace
