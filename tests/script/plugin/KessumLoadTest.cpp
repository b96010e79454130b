#include "script/AIScriptTestSupport.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace KessumLoadTests {

using namespace Tovarin::EngineCore;
using PluginTestSupport::Manifest;
using PluginTestSupport::PluginHooks;
using PluginTestSupport::PluginsFolder;

// The game plug-in, loaded by the engine's own loader from a game's
// plug-ins folder: its packages reach Lua and its services live while the
// game runs.
class KessumLoad : public ScriptTest::ScriptFixture
{
protected:
    // Runs a chunk in the game's Lua state; gives its results joined by "|"
    // (numbers as integers, strings quoted), or the error text.
    std::string Run(AIStack *stack, std::string const &chunk)
    {
        lua_State *state = stack->GetLuaState();
        int const base = lua_gettop(state);
        if (luaL_dostring(state, chunk.c_str()) != 0) {
            std::string error = lua_tostring(state, -1);
            lua_settop(state, base);
            return "error: " + error;
        }
        std::string joined;
        for (int i = base + 1; i <= lua_gettop(state); ++i) {
            joined += i > base + 1 ? "|" : "";
            if (lua_type(state, i) == LUA_TSTRING)
                joined += "'" + std::string(lua_tostring(state, i)) + "'";
            else if (lua_type(state, i) == LUA_TNUMBER)
                joined += std::to_string(static_cast<long long>(lua_tonumber(state, i)));
            else
                joined += lua_isboolean(state, i) ? (lua_toboolean(state, i) ? "true" : "false")
                                                  : luaL_typename(state, i);
        }
        lua_settop(state, base);
        return joined;
    }
};

TEST_F(KessumLoad, TheGameLoadsKessumAndScriptsSeeItsPackages)
{
    std::filesystem::path const steam =
        std::filesystem::temp_directory_path() / ("kessum_load_" + std::to_string(getpid()));
    setenv("VANTILE_STEAM_ROOT", steam.c_str(), 1);
    setenv("VANTILE_STEAM_USER_ID", "76561197960287930", 1);
    setenv("VANTILE_STEAM_USER_NAME", "Rhea", 1);
    pGame->AddNativePluginReference(String("Kessum"));
    PluginsFolder folder;
    std::string const library =
        folder.Add("Kessum", Manifest("Kessum", "libKessum.so"), "libKessum.so", VANTILE_KESSUM_PLUGIN);
    PakFile::EnableUnsignedPlugins(true);
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Root());
    bool const ran = pGame->Run();
    std::filesystem::current_path(previous);
    PakFile::EnableUnsignedPlugins(false);
    ASSERT_TRUE(ran);
    EXPECT_EQ(CountLines('M', "Registered native plugin : Kessum"), 1);
    EXPECT_GE(CountLines('M', "Registered 1605 native API functions"), 1);

    // Scripts run in the game's own stack while their game is the current
    // one; the fixture's own stack would answer for the game.
    pKernel->SetCurrentGame(pGame);
    delete pStack;
    pStack = nullptr;
    AIStack *stack = pGame->GetAIStack();
    EXPECT_EQ(Run(stack, "return type(vornak), type(ranking), type(trophy), type(store), type(save), "
                         "type(matching), type(kessnet), type(net)"),
              "'table'|'table'|'table'|'table'|'table'|'table'|'table'|'table'");
    EXPECT_EQ(Run(stack, "return ranking.kSuccess, save.kNotFound, save.kErrorNotEnoughSpace, "
                         "matching.kNotSupported, matching.kRoomFull, kessnet.kSignedIn, net.kDisconnected, "
                         "trophy.kError, store.kProcessing"),
              "4|5|3|6|3|5|2|2|0");
    // The services started with the game: the online service knows the
    // configured user.
    EXPECT_EQ(
        Run(stack, "return kessnet.getStatus(), kessnet.getMyID(), kessnet.getMyName(), kessnet.getRegion()"),
        "1|1|'Rhea'|'eu'");
    EXPECT_EQ(Run(stack, "kessnet.update() return kessnet.getConnectionStatus()"), "2");
    // Online play: no role yet, and the Steam back end offers no matching.
    EXPECT_EQ(Run(stack, "return net.isServer(), net.isClient(), net.getConnectionInfo(1)"), "false|false|0|1000|0");
    EXPECT_EQ(Run(stack, "return matching.getConnectionStatus(), matching.getSearchRoomsStatus(), "
                         "matching.isInRoom(), matching.getInvitationInfo()"),
              "2|2|false|nil");
    pKernel->SetCurrentGame(nullptr);

    pGame->Stop();
    EXPECT_FALSE(pGame->IsNativePluginRegistered(String("Kessum")));
    EXPECT_FALSE(PluginTestSupport::IsLoaded(library));
    std::filesystem::remove_all(steam);
    unsetenv("VANTILE_STEAM_ROOT");
    unsetenv("VANTILE_STEAM_USER_ID");
    unsetenv("VANTILE_STEAM_USER_NAME");
}

} // namespace KessumLoadTests
