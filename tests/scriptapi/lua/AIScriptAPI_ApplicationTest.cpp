#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "LogLineRecorder.h"
#include "TempFolder.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <lua5.1/lua.hpp>
#include <string>

using Tovarin::EngineCore::AIScriptAPI_Application;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Object;
using Tovarin::EngineCore::Scene;
using Tovarin::EngineCore::ScriptAPIPackage;
using Tovarin::EngineCore::String;
namespace LogCategory = Tovarin::EngineCore::LogCategory;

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

    // Runs a chunk that returns one value and gives it as a boolean.
    bool RunForBoolean(char const *code)
    {
        EXPECT_EQ(luaL_dostring(state, code), 0) << lua_tostring(state, -1);
        bool const result = lua_toboolean(state, -1) != 0;
        lua_settop(state, 0);
        return result;
    }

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

// The work path holds the scenes "Level" (three objects) and
// "Extra/Annex" (one object), both written by the engine's own writer.
class SceneChangeTest : public ApplicationPackageTest
{
protected:
    void SetUp() override
    {
        TestSupport::LogLineRecorder::Start();
        ApplicationPackageTest::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Scenes/.keep");
        oFolder.Put("Extra/Scenes/.keep");
        WriteScene("Level", 3);
        WriteScene("Extra/Annex", 1);
        kernel->SetCurrentGame(game);
        game->AddReferencedScene(String("Level"), 0);
        player = game->GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
    }

    void TearDown() override
    {
        ApplicationPackageTest::TearDown();
        TestSupport::LogLineRecorder::Stop();
    }

    static void WriteScene(char const *name, int objects)
    {
        Scene *scene = nullptr;
        ASSERT_NE(Memory::New(scene, String(name)), nullptr);
        for (int i = 0; i < objects; ++i)
            scene->CreateObject(Object::kTypeDummy);
        ASSERT_TRUE(scene->Save(""));
        scene->Release();
    }

    static int ChangeLines(std::string const &name)
    {
        int count = 0;
        for (auto const &line : TestSupport::LogLineRecorder::Lines())
            if (line.category == LogCategory::kScripting &&
                line.text == "Changing current user scene to : '" + name + "'")
                ++count;
        return count;
    }

    TestSupport::TempFolder oFolder;
    GamePlayer *player = nullptr;
};

// The named scene loads and becomes the user's; naming it again changes
// nothing and logs nothing; a name with a folder is registered first; an
// unknown name leaves the user without a scene.
TEST_F(SceneChangeTest, LoadsTheNamedSceneForTheCurrentUser)
{
    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene(\"Level\")"));
    ASSERT_NE(player->GetScene(), nullptr);
    EXPECT_TRUE(player->GetScene()->IsLoaded());
    EXPECT_EQ(player->GetScene(), game->GetReferencedScene(String("Level")));
    EXPECT_GE(player->GetScene()->GetObjectCount(), 3u);
    EXPECT_EQ(ChangeLines("Level"), 1);

    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene(\"Level\")"));
    EXPECT_EQ(ChangeLines("Level"), 1);

    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene(\"Extra/Annex\")"));
    ASSERT_NE(player->GetScene(), nullptr);
    EXPECT_EQ(player->GetScene(), game->GetReferencedScene(String("Extra/Annex")));
    for (uint32_t i = 0; i < game->GetReferencedScenesCount(); ++i)
        EXPECT_EQ(game->GetReferencedSceneFlagsAt(i),
                  game->GetReferencedSceneAt(i) == player->GetScene() ? 3u : 0u);

    EXPECT_FALSE(RunForBoolean("return application.setCurrentUserScene(\"Nowhere\")"));
    EXPECT_EQ(player->GetScene(), nullptr);
    EXPECT_EQ(ChangeLines("Nowhere"), 1);
    // With no scene and an unknown name, the user already has "that" scene.
    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene(\"Nowhere\")"));
}

TEST_F(SceneChangeTest, AReferencedSceneWhoseFileIsMissingIsRefused)
{
    std::filesystem::remove(oFolder.Path() + "/Scenes/Level.scn");
    EXPECT_FALSE(RunForBoolean("return application.setCurrentUserScene(\"Level\")"));
    EXPECT_EQ(player->GetScene(), nullptr);
    kernel->SetCurrentGame(nullptr);
    EXPECT_FALSE(RunForBoolean("return application.setCurrentUserScene(\"Level\")"));
}

} // namespace
