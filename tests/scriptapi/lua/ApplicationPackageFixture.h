/*
 * Brings up a kernel in runtime mode with an empty running game for each test, then executes Lua
 * chunks against a fresh state. SetUp builds these in dependency order, and TearDown closes the
 * Lua state first, then lets go of the game and shuts the kernel down. The chunk helpers read the
 * result from the top of the Lua stack and then clear it, so globals set by one chunk stay visible
 * to the next while stack values do not. Log counters search the recorder, which starts before the
 * kernel so that startup lines are captured too.
 */
#pragma once

// A running kernel with one running game, its current user, and a Lua state
// that sees the whole application package, functions and constants, as the
// global table "application". Log lines are recorded.

#include "LogLineRecorder.h"
#include "foundation/LogCategory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>
#include <string>

namespace Tovarin::EngineCore::ApplicationTest {

// The game counts its stops in iStops.
class ApplicationPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::LogLineRecorder::Start();
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        // A lambda without captures converts to a plain function pointer, so the counter travels
        // through the owner argument. The pointer targets a fixture member, which is still alive
        // when TearDown releases the game.
        game->SetStopCallback([](Game *, void *owner) { ++*static_cast<int *>(owner); }, &iStops);
        ASSERT_TRUE(game->Run());
        kernel->SetCurrentGame(game);
        user = game->GetCurrentPlayer();
        ASSERT_NE(user, nullptr);
        state = luaL_newstate();
        ScriptAPIPackage &package = AIScriptAPI_Application::GetPackage();
        ASSERT_STREQ(package.GetName(), "application");
        TestSupport::SetLuaPackageGlobal(state, package, "application");
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal assertion in SetUp, so the state and the
        // game may still be null here.
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
        TestSupport::LogLineRecorder::Stop();
    }

    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
        lua_settop(state, 0);
    }

    // Runs a chunk that returns one value.
    bool RunForBoolean(std::string const &code)
    {
        EXPECT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
        bool const result = lua_toboolean(state, -1) != 0;
        lua_settop(state, 0);
        return result;
    }
    double RunForNumber(std::string const &code)
    {
        EXPECT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
        // Lua converts numeric strings, so "12" gives 12, and anything that cannot be converted
        // gives 0. A result of 0 therefore does not prove that the chunk returned a number.
        double const result = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return result;
    }
    // The returned value as text, "nil" for nil and "<type>" for others.
    std::string RunForText(std::string const &code)
    {
        EXPECT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
        std::string result;
        // Choosing by type first keeps Lua from turning numbers into strings: a chunk returning 5
        // gives "<number>", not "5". The string "nil" and a real nil give the same text.
        switch (lua_type(state, -1)) {
        case LUA_TSTRING:
            result = lua_tostring(state, -1);
            break;
        case LUA_TNIL:
            result = "nil";
            break;
        case LUA_TBOOLEAN:
            result = lua_toboolean(state, -1) ? "true" : "false";
            break;
        default:
            result = std::string("<") + lua_typename(state, lua_type(state, -1)) + ">";
        }
        lua_settop(state, 0);
        return result;
    }

    static int CountLines(char level, std::string const &text)
    {
        int count = 0;
        // The whole text must match, as must level and category, so a line that merely contains
        // the text is not counted.
        for (auto const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == level && line.category == LogCategory::kScripting && line.text == text)
                ++count;
        return count;
    }
    static int Messages(std::string const &text) { return CountLines('M', text); }
    static int Warnings(std::string const &text) { return CountLines('W', text); }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    GamePlayer *user = nullptr;
    lua_State *state = nullptr;
    int iStops = 0;
};

} // namespace Tovarin::EngineCore::ApplicationTest
