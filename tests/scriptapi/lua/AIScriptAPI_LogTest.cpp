#include "scriptapi/lua/AIScriptAPI_Log.h"

#include "foundation/Log.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using Tovarin::EngineCore::AIScriptAPI_Log;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::ScriptAPIPackage;

namespace {

struct Line
{
    char cLevel;
    int iCategory;
    std::string sText;
};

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
        ASSERT_STREQ(package.GetName(), "log");
        ASSERT_EQ(package.GetFunctionCount(), 5u);
        TestSupport::SetLuaPackageGlobal(state, package, "log");
    }

    void TearDown() override
    {
        lua_close(state);
        Log::Enable(true);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    lua_State *state = nullptr;
};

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

TEST_F(LogPackageTest, EnableSwitchesTheWholeLog)
{
    Run("log.enable(false) state = log.isEnabled() log.message('hidden')");
    EXPECT_FALSE(Log::IsEnabled());
    Log::Message(0, "engine line");
    EXPECT_TRUE(Lines().empty());
    Run("log.enable(true) again = log.isEnabled() log.message('shown')");
    Run("assert(state == false and again == true)");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].sText, "shown");
    Run("log.enable()");
    EXPECT_FALSE(Log::IsEnabled());
}

// Without a running game a handle refers to nothing.
TEST_F(LogPackageTest, HandleWithoutGameShowsTheNullPointer)
{
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(3)));
    lua_setglobal(state, "h");
    Run("log.message('at ', h)");
    ASSERT_EQ(Lines().size(), 1u);
    char expected[32];
    std::snprintf(expected, sizeof(expected), "at %p", static_cast<void *>(nullptr));
    EXPECT_EQ(Lines()[0].sText, expected);
}

} // namespace
