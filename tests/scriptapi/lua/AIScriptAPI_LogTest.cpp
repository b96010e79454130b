/*
 * Checks the Lua log package by running short scripts and looking at the lines that come out of
 * the engine log. In the bare-state tests, callbacks for the three levels append each line to one
 * shared list, which the assertions then read. These tests cover joining values, cutting long text
 * and switching the log on and off. A second fixture works on a scripting state with engine
 * objects and checks how handles are written. The log's switch and callbacks are global, so they
 * are set before each bare-state test and put back after it.
 */
#include "scriptapi/lua/AIScriptAPI_Log.h"

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"
#include "tests/scriptapi/lua/ScriptAPILuaFixture.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_LogTests {

using namespace Tovarin::EngineCore;

namespace {

struct Line
{
    // 'M', 'W' or 'E', depending on which callback received the line.
    char cLevel;
    int iCategory;
    // An own copy of the text, so it stays readable after the callback has returned.
    std::string sText;
};

// The callbacks capture nothing and so cannot reach the fixture; a function-level static gives
// them a place to write. It outlives each test, which is why SetUp empties it.
std::vector<Line> &Lines()
{
    static std::vector<Line> lines;
    return lines;
}

class LogPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lines().clear();
        Log::Enable(true);
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
        state = luaL_newstate();
        luaL_openlibs(state);
        // The package's functions as the global table "log".
        ScriptAPIPackage &package = AIScriptAPI_Log::GetPackage();
        // A failed assertion here skips the test body, but TearDown still runs; the state already
        // exists by then, so it can be closed.
        ASSERT_STREQ(package.GetName(), "log");
        ASSERT_EQ(package.GetFunctionCount(), 5u);
        TestSupport::SetLuaPackageGlobal(state, package, "log");
    }

    void TearDown() override
    {
        lua_close(state);
        // A test may end with the log switched off, as EnableSwitchesTheWholeLog does, and that
        // would silence whatever runs next.
        Log::Enable(true);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    // On an error Lua leaves its message on top of the stack, where it is read for the report. The
    // assertion leaves only this helper, so the calling test carries on.
    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    lua_State *state = nullptr;
};

// Values are joined without separators. Tables and functions add no text, so the third case gives
// just "0.5false", while a nil is written even as the last argument: 3, nil gives "3nil".
TEST_F(LogPackageTest, JoinsValuesIntoOneLineOfTheScriptingCategory)
{
    struct Case
    {
        char const *sCode;
        char cLevel;
        char const *sExpected;
    } const cases[] = {
        {"log.message('a', 12, 'b', true)", 'M', "a12btrue"},
        {"log.warning(nil)", 'W', "nil"},
        {"log.error(0.5, false, {}, function() end)", 'E', "0.5false"},
        {"log.message('only')", 'M', "only"},
        {"log.message(3, nil)", 'M', "3nil"},
    };
    for (auto const &c : cases) {
        // Emptied for each case so that the count of one and index 0 refer to this case's line.
        Lines().clear();
        Run(c.sCode);
        ASSERT_EQ(Lines().size(), 1u) << c.sCode;
        EXPECT_EQ(Lines()[0].cLevel, c.cLevel) << c.sCode;
        EXPECT_EQ(Lines()[0].iCategory, AIScriptAPI_Log::kScriptingCategory);
        EXPECT_EQ(Lines()[0].sText, c.sExpected) << c.sCode;
    }
    // Nothing to write: the log skips empty lines.
    Lines().clear();
    Run("log.message({})");
    Run("log.message()");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(LogPackageTest, LongStringsAreWholeAloneAndCutAmongValues)
{
    // The global stays in the Lua state, so the later chunks can use it. Alone, the string passes
    // whole although it is longer than the line buffer; next to other values it is cut to 512
    // characters.
    Run("long = string.rep('x', 3000)");
    Run("log.message(long)");
    Run("log.message(long, 7)");
    Run("log.message(long, long, long, long, long)");
    ASSERT_EQ(Lines().size(), 3u);
    EXPECT_EQ(Lines()[0].sText, std::string(3000, 'x'));
    EXPECT_EQ(Lines()[1].sText, std::string(512, 'x') + "7");
    // Five pieces of 512 do not fit the line buffer: it is cut, not overrun.
    EXPECT_EQ(Lines()[2].sText, std::string(AIScriptAPI_Log::kLineBufferSize - 1, 'x'));
}

TEST_F(LogPackageTest, TenLongStringsMakeOneLineCutAtTheBuffer)
{
    // Each piece is 513 characters with the 'z' just past the 512 limit, so a piece cut one
    // character late would put a 'z' in the line.
    Run("piece = string.rep('y', 512) .. 'z'");
    Run("log.error(piece, piece, piece, piece, piece, piece, piece, piece, piece, piece)");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].cLevel, 'E');
    // Four whole pieces of 512 fill 2048 bytes less the terminating zero.
    EXPECT_EQ(Lines()[0].sText, std::string(AIScriptAPI_Log::kLineBufferSize - 1, 'y'));
}

// In Lua 0 and the empty string are true. The empty sArgument builds log.enable() with no
// argument, which counts as false.
TEST_F(LogPackageTest, EnableTakesTheTruthOfAnyValue)
{
    struct Case
    {
        char const *sArgument;
        bool bEnabled;
    } const cases[] = {
        {"0", true},    {"''", true},     {"{}", true}, {"true", true},
        {"nil", false}, {"false", false}, {"", false},
    };
    for (auto const &c : cases) {
        // Starts from the opposite setting, so a call that did nothing would fail.
        Log::Enable(!c.bEnabled);
        Run(std::string("log.enable(") + c.sArgument + ")");
        EXPECT_EQ(Log::IsEnabled(), c.bEnabled) << c.sArgument;
    }
}

TEST_F(LogPackageTest, EnableSwitchesTheWholeLog)
{
    Run("log.enable(false) state = log.isEnabled() log.message('hidden')");
    EXPECT_FALSE(Log::IsEnabled());
    // Logged from C++ rather than Lua, to show that the script's switch also silences the engine's
    // own lines.
    Log::Message(0, "engine line");
    EXPECT_TRUE(Lines().empty());
    Run("log.enable(true) again = log.isEnabled() log.message('shown')");
    // A failing Lua assert raises an error, which Run reports as a test failure.
    Run("assert(state == false and again == true)");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].sText, "shown");
    Run("log.enable()");
    EXPECT_FALSE(Log::IsEnabled());
}

// Without a running game a handle refers to nothing.
TEST_F(LogPackageTest, HandleWithoutGameShowsTheNullPointer)
{
    // The number is wrapped as a light userdata, the form a handle has in Lua. With no game to
    // look it up in, the line shows a null pointer and not the 3.
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(3)));
    lua_setglobal(state, "h");
    Run("log.message('at ', h)");
    ASSERT_EQ(Lines().size(), 1u);
    char expected[32];
    // How %p prints null differs between C libraries, so the expected text is made with the same
    // format.
    std::snprintf(expected, sizeof(expected), "at %p", static_cast<void *>(nullptr));
    EXPECT_EQ(Lines()[0].sText, expected);
}

// Handles in a running game show what they refer to.
class LogHandleTest : public TestSupport::ScriptAPILuaFixture
{
protected:
    void SetUp() override
    {
        // Must come first, since the next line needs the Lua state L.
        ScriptAPILuaFixture::SetUp();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Log::GetPackage(), "log");
    }
    void SetHandle(char const *name, uint32_t kind, void *target)
    {
        // Leaves the handle on top of the stack, from where lua_setglobal takes it off again.
        ScriptAPILua::PushHandle(L, kind, target);
        lua_setglobal(L, name);
    }
    std::string LastLine() { return Lines().empty() ? std::string("(none)") : Lines().back().text; }
};

TEST_F(LogHandleTest, ObjectsShowTheirIdentifierAndScenesTheirName)
{
    Object *object = NewObject(1, 0x2A);
    // The identifier 0x2A is expected as eight lower-case hex digits padded with zeros,
    // 0x0000002a.
    object->SetID(0x2A);
    Scene *named = nullptr;
    Scene *unnamed = nullptr;
    ASSERT_NE(Memory::New(named), nullptr);
    ASSERT_NE(Memory::New(unnamed), nullptr);
    named->SetName(String("Harbour"));
    SetHandle("o", AIStack::eHandleObject, object);
    SetHandle("s", AIStack::eHandleScene, named);
    SetHandle("u", AIStack::eHandleScene, unnamed);
    // The same object under another handle kind: its identifier must not appear, since the kind
    // decides how a handle is written.
    SetHandle("t", AIStack::eHandleHUDTimer, object);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(999)));
    lua_setglobal(L, "gone");

    struct Case
    {
        char const *sCode;
        std::string sExpected;
    } const cases[] = {
        {"log.message('object ', o)", "object 0x0000002a"},
        {"log.message(o)", "0x0000002a"},
        {"log.message('scene ', s, '.')", "scene Harbour."},
        {"log.message('scene ', u, '.')", "scene ."},
    };
    for (auto const &c : cases) {
        ASSERT_EQ(luaL_dostring(L, c.sCode), 0) << lua_tostring(L, -1);
        EXPECT_EQ(LastLine(), c.sExpected) << c.sCode;
    }
    // Other kinds and handles to nothing show an address (its text is the C
    // library's): not the identifier, and nothing for no object.
    ASSERT_EQ(luaL_dostring(L, "log.message('[', t, ']')"), 0);
    EXPECT_NE(LastLine().find("[0x"), std::string::npos) << LastLine();
    ASSERT_EQ(luaL_dostring(L, "log.message('[', gone, ']')"), 0);
    char none[32];
    std::snprintf(none, sizeof(none), "[%p]", static_cast<void *>(nullptr));
    EXPECT_EQ(LastLine(), none);
    // The test created the scenes itself and releases them only after the last script that could
    // use their handles.
    named->Release();
    unnamed->Release();
}

} // namespace

}  // namespace AIScriptAPI_LogTests
