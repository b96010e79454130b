/*
 * Checks the Script class in two halves. The first feeds literal Lua text to the static analyses,
 * the blank and comment stripper and the two rewriters, mostly through tables of cases run in one
 * loop. The second writes .lua and .lub files into a temporary work folder, loads them by name
 * through the resource factory, and looks at what the script then holds: source text, compiled
 * chunk, or neither. Warnings are read back through a LogRecorder created before the call under
 * test.
 */
#include "script/Script.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Tovarin::EngineCore;
using ResourceTestSupport::LogRecorder;
using ScriptTestSupport::CompileLua;
using ScriptTestSupport::TemplateText;

// Copies the engine array into a standard vector, so that one EXPECT_EQ compares length, order and
// content and prints both lists on failure.
std::vector<std::string> ToVector(Array<String> const &list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list[i].GetBuffer());
    return out;
}

// What each analysis finds in one text; a null name or owner means the
// analysis answers false.
struct AnalysisCase
{
    // Empty lists and a return count of 0 also stand for a false answer: the loop derives the
    // expected bool from them, so no case can ask for true with nothing found.
    char const *sLabel;
    std::string sText;
    char const *sName;
    char const *sOwner;
    std::vector<std::string> aParameters;
    uint32_t iReturns;
    std::vector<std::string> aLocals;
    int iBodyEmpty; // -1: cannot tell, 0: not empty, 1: empty
};

TEST(ScriptAnalysis, FindsTheDeclarationParametersReturnsLocalsAndEmptyBodies)
{
    // With no body text, the template leaves only dashed comment lines and tabs between the
    // signature and the end, and this must still count as an empty body.
    std::string const handler =
        TemplateText("--  Handler.......... : ", "onHit", "me", "Ship", "onHit ( nX, nY )\n", "");
    std::string const state = TemplateText("--  State............ : ", "Idle", "me", "Ship",
                                           "Idle_onLoop ( )\n", "\tlocal t = this.nTime ( )\n");
    // The header comment of the state template says "Idle", but the expected name is
    // "Idle_onLoop", so the name has to come from the function line. Returns count the top-level
    // values of the longest return: "return 1" and "return a, b, c" give 3, while "return g(a, b)"
    // gives 1. A text without a closing end, such as "function T.f(x)", yields a name and
    // parameters but no verdict on its body.
    AnalysisCase const cases[] = {
        {"template handler, empty body", handler, "onHit", "Ship", {"nX", "nY"}, 0, {}, 1},
        {"template state hook with a statement", state, "Idle_onLoop", "Ship", {}, 0, {"t"}, 0},
        {"name directly followed by its parenthesis",
         "function Ship.go( a )\n  return a, b\nend\n",
         "go",
         "Ship",
         {"a"},
         2,
         {},
         0},
        {"no blank after the dot", "function T.f(x)", "f", "T", {"x"}, 0, {}, -1},
        {"vararg and a bare return", "function T.f (...)\nreturn\nend", "f", "T", {}, 0, {}, 0},
        {"commas inside a call count once", "function T.f ( )\n return g(a, b)\nend", "f", "T", {}, 1, {}, 0},
        {"a string with commas is one value",
         "function T.f ( )\n return \"a,b\"\nend",
         "f",
         "T",
         {},
         1,
         {},
         0},
        {"the largest return wins",
         "function T.f ( )\nif x then return 1 end\nreturn a, b, c\nend",
         "f",
         "T",
         {},
         3,
         {},
         0},
        {"two locals then a loop variable",
         "function T.f ( )\nlocal a, b = 1, 2\nfor i = 1, 10 do end\nend",
         "f",
         "T",
         {},
         0,
         {"a", "b", "i"},
         0},
        {"a local function gives the keyword",
         "local function helper ( ) end",
         nullptr,
         nullptr,
         {},
         0,
         {"function"},
         1},
        {"a word ending in local is no local", "xlocal y = 1", nullptr, nullptr, {}, 0, {}, -1},
        {"no declaration", "print ( 1 )", nullptr, nullptr, {}, 0, {}, -1},
        {"empty text", "", nullptr, nullptr, {}, 0, {}, -1},
    };
    for (AnalysisCase const &c : cases) {
        SCOPED_TRACE(c.sLabel);
        String const text(c.sText.c_str());

        String name;
        EXPECT_EQ(Script::FindFunctionName(text, name), c.sName != nullptr);
        EXPECT_STREQ(name.GetBuffer(), c.sName != nullptr ? c.sName : "");

        String owner;
        EXPECT_EQ(Script::FindFunctionMetatable(text, owner), c.sOwner != nullptr);
        EXPECT_STREQ(owner.GetBuffer(), c.sOwner != nullptr ? c.sOwner : "");

        Array<String> parameters;
        EXPECT_EQ(Script::FindFunctionParameters(text, parameters), !c.aParameters.empty());
        EXPECT_EQ(ToVector(parameters), c.aParameters);

        // Starts at a value no case expects, so an analysis that answers false without writing 0
        // is caught.
        uint32_t returns = 99;
        EXPECT_EQ(Script::FindFunctionReturns(text, returns), c.iReturns > 0);
        EXPECT_EQ(returns, c.iReturns);

        Array<String> locals;
        EXPECT_EQ(Script::FindLocalVariables(text, locals), !c.aLocals.empty());
        EXPECT_EQ(ToVector(locals), c.aLocals);

        // Starts true because a false answer must also set it to false; for the -1 cases the last
        // check would fail if it were left alone.
        bool empty = true;
        EXPECT_EQ(Script::FindIfBodyIsEmpty(text, empty), c.iBodyEmpty >= 0);
        EXPECT_EQ(empty, c.iBodyEmpty == 1);
    }
}

// One run of the stripper: the two flags are passed straight through, and the output must match
// byte for byte, line ends included.
struct StripCase
{
    char const *sLabel;
    char const *sText;
    bool bStripStrings;
    bool bJoinLines;
    char const *sExpected;
};

TEST(ScriptAnalysis, StripsCommentsAndBlanksLuaDoesNotNeed)
{
    // Both flags change what survives. Without joining, a line break inside a block comment is
    // kept, so "a --[[ one\ntwo ]] b" gives "a \nb"; with joining it shrinks to the one blank that
    // keeps the two words apart. The lone dash case ends the text exactly where a second dash
    // would have to be looked for.
    StripCase const cases[] = {
        {"doubled blanks and blanks around '='", "a  =  b\n", false, false, "a=b\n"},
        {"a number before a comment keeps its blank", "x = 1 -- note\ny = 2\n", false, false, "x=1 \ny=2\n"},
        {"joined lines of one word each", "alpha\nbeta\n", false, true, "alpha beta"},
        {"an argument alone on its line", "print( \n value \n )\n", false, true, "print(value)"},
        {"strings kept", "s = 'a b' -- c\n", false, false, "s='a b'\n"},
        {"strings emptied", "s = 'a b' -- c\n", true, false, "s=''\n"},
        {"escaped quote stays inside the string", "s = \"a\\\" b\" t\n", true, false, "s=\"\"t\n"},
        {"block comment keeps its line breaks", "a --[[ one\ntwo ]] b\n", false, false, "a \nb\n"},
        {"block comment joined", "a --[[ one\ntwo ]] b\n", false, true, "a b"},
        {"CRLF line ends", "a\r\nb", false, false, "a\nb"},
        {"a lone dash at the very end", "a -", false, false, "a -"},
        {"empty", "", false, false, ""},
    };
    for (StripCase const &c : cases) {
        SCOPED_TRACE(c.sLabel);
        EXPECT_STREQ(Script::BuildStrippedText(String(c.sText), c.bStripStrings, c.bJoinLines).GetBuffer(),
                     c.sExpected);
    }
}

TEST(ScriptAnalysis, RewritesTheDeclaredNameAndOwner)
{
    Script *script = nullptr;
    ASSERT_TRUE(Script::Create(&script));
    script->SetText("function Ship.onHit ( n )\nend\n");
    // The second replacement works on the text the first one left: Ship.onHit becomes Ship.onBump,
    // then Boat.onBump. The parameter list and the body must come through unchanged.
    EXPECT_TRUE(script->ReplaceFunctionName("onBump"));
    EXPECT_TRUE(script->ReplaceFunctionMetatable("Boat"));
    EXPECT_STREQ(script->GetText().GetBuffer(), "function Boat.onBump ( n )\nend\n");

    // Without a declaration there is nothing to replace, so both calls answer false and leave the
    // text as it was.
    script->SetText("print ( 1 )");
    EXPECT_FALSE(script->ReplaceFunctionName("x"));
    EXPECT_FALSE(script->ReplaceFunctionMetatable("x"));
    EXPECT_STREQ(script->GetText().GetBuffer(), "print ( 1 )");
    script->Release();
}

class ScriptResourceTest : public ResourceTestSupport::ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        // Placing a file here makes the Scripts folder exist before luac5.1 writes into it, which
        // CompileLua requires.
        Put("Resources/Scripts/.keep", "");
    }
    void TearDown() override
    {
        // The callback is static and so outlives a test. Left in place, it would refuse chunks in
        // later tests and count into a local variable that is gone.
        Script::SetByteCodeTrustCallback(nullptr, nullptr);
        ResourceTest::TearDown();
    }

    std::string ScriptPath(std::string const &name, char const *extension) const
    {
        return sWork + "Resources/Scripts/" + name + "." + extension;
    }

    // The name carries no folder or extension. The cast keeps null as null, and a script that is
    // returned must be released by the test.
    Script *Get(char const *name)
    {
        return static_cast<Script *>(Factory()->GetResource(Resource::kTypeScript, String(name)));
    }

    // The owner pointer is the int given at registration; it counts how often the loader asks.
    static bool RefuseAll(String const &, void *owner)
    {
        ++*static_cast<int *>(owner);
        return false;
    }
};

TEST_F(ScriptResourceTest, FindsPackageAndFunctionNamesInACompiledChunk)
{
    ASSERT_TRUE(CompileLua(oFolder,
                           "function Ship.onInit ( )\n"
                           "  local v = object.getTranslation ( hud.getComponent ( ab ) )\n"
                           "  my_var = 1\n"
                           "end\n",
                           ScriptPath("Ship_Handler_onInit", "lub")));
    Script *script = Get("Ship_Handler_onInit");
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->HasByteCode());

    StringHashTable<uint32_t> words;
    // The 3 is the shortest word kept, which is why "ab" is missing below. Underscores are dropped
    // rather than splitting the word, so my_var is found as "myvar".
    uint32_t const count = script->FindStringsInByteCode(3, 64, words);
    EXPECT_EQ(count, words.GetCount());
    for (char const *word : {"object", "getTranslation", "hud", "getComponent", "myvar", "Ship", "onInit"})
        EXPECT_TRUE(words.Contains(String(word))) << word;
    EXPECT_FALSE(words.Contains(String("ab")));
    EXPECT_FALSE(words.Contains(String("my_var")));

    EXPECT_GE(script->FindTextInByteCode("getTranslation", 0, -1), 0);
    int const at = script->FindTextInByteCode("hud", 0, -1);
    // A match at 0 is ruled out because a compiled chunk opens with its own header.
    ASSERT_GT(at, 0);
    // The result counts from the given start, not from the beginning of the chunk: searching from
    // the match itself gives 0. The length bounds the search, so 3 bytes hold "hud" and 2 do not.
    EXPECT_EQ(script->FindTextInByteCode("hud", uint32_t(at), 3), 0);
    EXPECT_EQ(script->FindTextInByteCode("hud", uint32_t(at), 2), -1);
    EXPECT_EQ(script->FindTextInByteCode("nowhere", 0, -1), -1);
    EXPECT_EQ(script->FindTextInByteCode("hud", script->GetByteCode().GetDataSize(), -1), -1);

    script->UnloadByteCode();
    EXPECT_FALSE(script->HasByteCode());
    script->Release();
}

TEST_F(ScriptResourceTest, GathersOnlyLettersAndDigitsBetweenZeroBytes)
{
    // The length is passed because the zero bytes inside would otherwise end the string at
    // "\x04object".
    std::string const code("\x04object\0\x07getTranslation\0hud\0ab\0my_var\0", 38);
    Put("Resources/Scripts/Raw.lub", code);
    Script *script = Get("Raw");
    ASSERT_NE(script, nullptr);
    StringHashTable<uint32_t> words;
    EXPECT_EQ(script->FindStringsInByteCode(3, 64, words), 4u);
    for (char const *word : {"object", "getTranslation", "hud", "myvar"})
        EXPECT_TRUE(words.Contains(String(word))) << word;
    // Byte 0 is \x04 and "object" fills bytes 1 to 6, so the first zero byte is at 7. That is
    // where the empty text is found, not at 0.
    EXPECT_EQ(script->FindTextInByteCode("", 0, -1), 7);
    script->Release();
}

TEST_F(ScriptResourceTest, LoadsTheCompiledChunkAndTheSourceBesideIt)
{
    Put("Resources/Scripts/Both.lua", "function M.f ( ) end\n");
    ASSERT_TRUE(CompileLua(oFolder, "function M.f ( ) end\n", ScriptPath("Both", "lub")));
    Put("Resources/Scripts/SourceOnly.lua", "function M.g ( ) end\n");

    Script *both = Get("Both");
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->HasByteCode());
    EXPECT_STREQ(both->GetText().GetBuffer(), "function M.f ( ) end\n");

    Script *sourceOnly = Get("SourceOnly");
    ASSERT_NE(sourceOnly, nullptr);
    EXPECT_FALSE(sourceOnly->HasByteCode());
    EXPECT_STREQ(sourceOnly->GetText().GetBuffer(), "function M.g ( ) end\n");

    {
        LogRecorder log;
        EXPECT_EQ(Get("Missing"), nullptr);
        EXPECT_TRUE(LogRecorder::Warned("Could not load resource 'Missing'"));
    }
    both->Release();
    sourceOnly->Release();
}

TEST_F(ScriptResourceTest, RefusesCompiledChunksFromUntrustedPlacesAndKeepsTheSource)
{
    Put("Resources/Scripts/Both.lua", "function M.f ( ) end\n");
    ASSERT_TRUE(CompileLua(oFolder, "function M.f ( ) end\n", ScriptPath("Both", "lub")));
    ASSERT_TRUE(CompileLua(oFolder, "function M.h ( ) end\n", ScriptPath("ChunkOnly", "lub")));
    // One question is expected for each compiled chunk, two in all, whether or not a source file
    // lies beside it.
    int asked = 0;
    Script::SetByteCodeTrustCallback(RefuseAll, &asked);
    LogRecorder log;

    Script *both = Get("Both");
    ASSERT_NE(both, nullptr);
    EXPECT_FALSE(both->HasByteCode());
    EXPECT_STREQ(both->GetText().GetBuffer(), "function M.f ( ) end\n");
    EXPECT_TRUE(LogRecorder::Warned("Refused compiled script 'Both'"));

    // With its chunk refused and no .lua file to fall back on, the whole load fails.
    EXPECT_EQ(Get("ChunkOnly"), nullptr);
    EXPECT_EQ(asked, 2);
    both->Release();
}

TEST_F(ScriptResourceTest, SaveWritesTheSourceWithCarriageReturnsPaired)
{
    // The script needs its name here: Save is given an empty path and still has to arrive at
    // Saved.lua in the Scripts folder.
    Script *script = static_cast<Script *>(
        ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeScript, "Saved"));
    ASSERT_NE(script, nullptr);
    // Covers a lone carriage return in the middle, a pair that must not be doubled, and a lone one
    // at the very end. Save also changes the text in memory, so it matches the file afterwards.
    script->SetText("a\rb\r\nc\r");
    EXPECT_TRUE(script->Save(String()));
    EXPECT_EQ(FileTestSupport::ReadAll(ScriptPath("Saved", "lua")), "a\r\nb\r\nc\r\n");
    EXPECT_STREQ(script->GetText().GetBuffer(), "a\r\nb\r\nc\r\n");

    // The edit is never saved, so Reload has to discard it and bring back the file's text.
    script->SetText("changed");
    EXPECT_TRUE(script->Reload());
    EXPECT_STREQ(script->GetText().GetBuffer(), "a\r\nb\r\nc\r\n");
    script->Release();
}

TEST_F(ScriptResourceTest, SaveThatCannotOpenItsFileWarns)
{
    // Unlike the script in the save test above, this one is given no name, and Save gets no path
    // either, so there is no file to open.
    Script *script = nullptr;
    ASSERT_TRUE(Script::Create(&script));
    LogRecorder log;
    EXPECT_FALSE(script->Save(String()));
    EXPECT_TRUE(LogRecorder::Warned("Could not save script ''"));
    script->Release();
}

} // namespace
