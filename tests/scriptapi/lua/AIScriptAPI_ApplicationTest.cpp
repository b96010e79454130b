#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

using Tovarin::EngineCore::AIScriptAPI_Application;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::ScriptAPIPackage;

namespace {

// A running kernel with one running game and a Lua state that sees the
// package as the global table "application".
class ApplicationPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        game->SetStopCallback([](Game *, void *owner) { ++*static_cast<int *>(owner); }, &iStops);
        ASSERT_TRUE(game->Run());
        state = luaL_newstate();
        ScriptAPIPackage &package = AIScriptAPI_Application::GetPackage();
        ASSERT_STREQ(package.GetName(), "application");
        lua_newtable(state);
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            lua_pushcfunction(state, package.GetFunctionAt(i)->pFunction);
            lua_setfield(state, -2, package.GetFunctionAt(i)->pName);
        }
        lua_setglobal(state, "application");
    }

    void TearDown() override
    {
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
    }

    void Run(char const *code) { ASSERT_EQ(luaL_dostring(state, code), 0) << lua_tostring(state, -1); }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    lua_State *state = nullptr;
    int iStops = 0;
};

TEST_F(ApplicationPackageTest, QuitStopsTheCurrentGameAtItsNextFrame)
{
    kernel->SetCurrentGame(game);
    Run("application.quit()");
    // Nothing happens before the game's next frame.
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(iStops, 0);

    game->RunOneFrame();
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(iStops, 1);
}

TEST_F(ApplicationPackageTest, QuitWithoutACurrentGameDoesNothing)
{
    kernel->SetCurrentGame(nullptr);
    Run("application.quit()");
    game->RunOneFrame();
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(iStops, 0);
}

} // namespace
