#include "script/AIScriptTestSupport.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using namespace Tovarin::EngineCore;
using PluginTestSupport::Manifest;
using PluginTestSupport::PluginHooks;
using PluginTestSupport::PluginsFolder;
using PluginTestSupport::StackHost;

namespace {

class NativePluginLua : public ScriptTest::ScriptFixture
{
protected:
    // Runs a chunk in the stack's Lua state and gives its results joined by
    // "|" (strings quoted), or the error text.
    std::string Run(std::string const &chunk)
    {
        lua_State *state = pStack->GetLuaState();
        int const base = lua_gettop(state);
        if (luaL_dostring(state, chunk.c_str()) != 0) {
            std::string error = lua_tostring(state, -1);
            lua_settop(state, base);
            return "error: " + error;
        }
        std::string joined;
        for (int i = base + 1; i <= lua_gettop(state); ++i) {
            if (!joined.empty())
                joined += "|";
            if (lua_type(state, i) == LUA_TSTRING)
                joined += "'" + std::string(lua_tostring(state, i)) + "'";
            else if (lua_isboolean(state, i))
                joined += lua_toboolean(state, i) ? "true" : "false";
            else if (lua_isnumber(state, i))
                joined += std::to_string(lua_tonumber(state, i));
            else
                joined += luaL_typename(state, i);
        }
        lua_settop(state, base);
        return joined;
    }

    // Runs the game in a folder whose plug-ins folder holds the test
    // plug-in (unsigned plug-ins allowed meanwhile); gives the library's
    // path.
    std::string RunGameWithTestPlugin(PluginsFolder &folder, bool &ran)
    {
        PakFile::EnableUnsignedPlugins(true);
        std::string const library =
            folder.Add("TestPlugin", Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
        std::filesystem::path const previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Root());
        ran = pGame->Run();
        std::filesystem::current_path(previous);
        PakFile::EnableUnsignedPlugins(false);
        return library;
    }
};

TEST_F(NativePluginLua, LuaCallsReachTheLoadedPluginAndItsResultsComeBack)
{
    PakFile::EnableUnsignedPlugins(true);
    PluginsFolder folder;
    std::string const library = folder.Add("TestPlugin", Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
    PluginHooks hooks(library);
    ASSERT_NE(hooks.pHandle, nullptr);
    // Only what this registration logs counts (the game's own stack filled
    // its API object when the game was made).
    Lines().clear();
    StackHost host(pStack);
    NativePluginRegistry registry;
    bool const registered = registry.Register(String("TestPlugin"), String(folder.Directory().c_str()), host);
    PakFile::EnableUnsignedPlugins(false);
    ASSERT_TRUE(registered);

    EXPECT_EQ(CountLines('M', "Registered 1605 native API functions"), 1);
    EXPECT_EQ(hooks.RegisterCallCount(), 1605) << "the plug-in's API object was handed every engine callback";
    EXPECT_EQ(Run("return testplugin.add(2, '3.5')"), "5.500000|'5.5'");
    EXPECT_EQ(Run("return testplugin.describe(true, 'x', 1.5)"), "'3,2,1'|true|'x'|1.500000");
    EXPECT_EQ(Run("return testplugin.describe({}, print)"), "'0,0'|nil|nil")
        << "other Lua values arrive as nil";
    EXPECT_EQ(Run("return testplugin.engineLog('hello')"), "true")
        << "the plug-in calls back into the engine";
    EXPECT_EQ(Run("return testplugin.kAnswer, testplugin.kGreeting, testplugin.kNothing"),
              "42.000000|'hello'|nil");

    registry.UnregisterAll(host);
    EXPECT_EQ(pStack->GetNativePluginFunctionCount(), 0u);
    EXPECT_EQ(Run("return ai.callNativePluginFunction(0, 1, 2)"), "")
        << "an unregistered function answers nothing";
}

} // namespace

namespace {

// The whole road: a game that references the test plug-in registers it when
// it runs, scripts call it, it hears the game's events in frame order, and
// stopping the game unloads it.
TEST_F(NativePluginLua, AGameRegistersItsPluginWhenItRuns)
{
    pGame->AddNativePluginReference(String("TestPlugin"));
    pGame->AddNativePluginReference(String("../Elsewhere"));
    PluginsFolder folder;
    bool ran = false;
    std::string const library = RunGameWithTestPlugin(folder, ran);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(pGame->IsNativePluginRegistered(String("TestPlugin")));
    EXPECT_EQ(CountLines('M', "Registered native plugin : Test"), 1);
    EXPECT_EQ(
        CountLines('W', "Refused native plugin folder name that leaves the plugins folder : ../Elsewhere"),
        1);
    EXPECT_EQ(CountLines('W', "Could not register all referenced native plugins !"), 1);

    PluginHooks hooks(library, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(hooks.pHandle, nullptr);
    EXPECT_EQ(pGame->GetRegisteredNativePlugin(String("TestPlugin")),
              hooks.Get<KVRX::Plugin *(*)()>("GetPlugin")());
    // Scripts run in the game's own stack while their game is the current one.
    pKernel->SetCurrentGame(pGame);
    // The fixture's own stack would answer for the game: this test uses the
    // game's.
    delete pStack;
    pStack = pGame->GetAIStack();
    EXPECT_EQ(Run("return testplugin.add(40, 2)"), "42.000000|'42'");
    pStack = nullptr;
    pKernel->SetCurrentGame(nullptr);

    pGame->RunOneFrame();
    pGame->Pause();
    pGame->Resume();
    pGame->Stop();
    EXPECT_EQ(hooks.Events(),
              (std::vector<unsigned int>{
                  NativePluginRegistry::eEventGameStarted, NativePluginRegistry::eEventFrameBegin,
                  NativePluginRegistry::eEventFrameEnd, NativePluginRegistry::eEventGamePausing,
                  NativePluginRegistry::eEventGameResuming, NativePluginRegistry::eEventGameStopping}));
    EXPECT_FALSE(pGame->IsNativePluginRegistered(String("TestPlugin")));
    EXPECT_EQ(CountLines('M', "Unregistered native plugin file : Test"), 1);
    dlclose(hooks.pHandle);
    hooks.pHandle = nullptr;
    EXPECT_FALSE(PluginTestSupport::IsLoaded(library));
}

// The game's list of plug-in folders: only what is still listed when the
// game runs is loaded.
TEST_F(NativePluginLua, RemovedReferencesAreNotLoaded)
{
    for (char const *name : {"Missing", "TestPlugin", "Gone", "Other"})
        pGame->AddNativePluginReference(String(name));
    pGame->AddNativePluginReference(String("Gone"));
    EXPECT_EQ(pGame->GetNativePluginReferenceCount(), 4u);
    pGame->RemoveNativePluginReference(String("Gone"));
    pGame->RemoveNativePluginReference(String("Unknown"));
    pGame->RemoveNativePluginReferenceAt(2);
    pGame->RemoveNativePluginReferenceAt(9);
    EXPECT_FALSE(pGame->HasNativePluginReference(String("Gone")));
    EXPECT_FALSE(pGame->HasNativePluginReference(String("Other")));
    EXPECT_TRUE(pGame->HasNativePluginReference(String("Missing")));
    pGame->RemoveNativePluginReferenceAt(0);
    ASSERT_EQ(pGame->GetNativePluginReferenceCount(), 1u);
    EXPECT_STREQ(pGame->GetNativePluginReferenceNameAt(0).GetBuffer(), "TestPlugin");

    PluginsFolder folder;
    bool ran = false;
    RunGameWithTestPlugin(folder, ran);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(pGame->IsNativePluginRegistered(String("TestPlugin")));
    EXPECT_EQ(CountLines('W', "Could not register all referenced native plugins !"), 0);
    pGame->Stop();
}

} // namespace
