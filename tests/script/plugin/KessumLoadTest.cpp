#include "plugin/CarkitWriter.h"
#include "script/AIScriptTestSupport.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Runs the game with Kessum loaded from the folder by the engine's own
    // loader, the Steam stand-in in a folder of its own; gives the
    // library's path.
    std::string RunGameWithKessum(PluginsFolder &folder)
    {
        oSteam = std::filesystem::temp_directory_path() / ("kessum_load_" + std::to_string(getpid()));
        setenv("VANTILE_STEAM_ROOT", oSteam.c_str(), 1);
        setenv("VANTILE_STEAM_USER_ID", "76561197960287930", 1);
        setenv("VANTILE_STEAM_USER_NAME", "Rhea", 1);
        pGame->AddNativePluginReference(String("Kessum"));
        std::string const library =
            folder.Add("Kessum", Manifest("Kessum", "libKessum.so"), "libKessum.so", VANTILE_KESSUM_PLUGIN);
        PakFile::EnableUnsignedPlugins(true);
        std::filesystem::path const previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Root());
        bool const ran = pGame->Run();
        std::filesystem::current_path(previous);
        PakFile::EnableUnsignedPlugins(false);
        EXPECT_TRUE(ran);
        return library;
    }
    void EndSteam()
    {
        std::filesystem::remove_all(oSteam);
        unsetenv("VANTILE_STEAM_ROOT");
        unsetenv("VANTILE_STEAM_USER_ID");
        unsetenv("VANTILE_STEAM_USER_NAME");
    }

    std::filesystem::path oSteam;
};

TEST_F(KessumLoad, TheGameLoadsKessumAndScriptsSeeItsPackages)
{
    PluginsFolder folder;
    std::string const library = RunGameWithKessum(folder);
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
    EndSteam();
}

// The game's Lua reaches the car world: a level file read from "carkit/"
// under the working folder, its checkpoints, the ray test, the replays.
TEST_F(KessumLoad, ScriptsReachTheCarWorld)
{
    PluginsFolder folder;
    std::string const library = RunGameWithKessum(folder);
    CarkitWriter::Level level;
    level.FlatGround(50);
    level.checkpoints = {{7, 0, 0, 0, 1, 2, 3}, {8, 0, 0, 0, 4, 5, 6}};
    std::vector<uint8_t> const bytes = level.Write();
    std::filesystem::create_directories(folder.Root() / "carkit");
    std::ofstream(folder.Root() / "carkit" / "flat.bin", std::ios::binary)
        .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));

    pKernel->SetCurrentGame(pGame);
    delete pStack;
    pStack = nullptr;
    AIStack *stack = pGame->GetAIStack();
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Root());
    EXPECT_EQ(Run(stack, "return vornak.testRaySceneCollision(0, 10, 0, 0, -10, 0)"),
              "nil|nil|nil|nil|nil|nil|nil");
    EXPECT_EQ(Run(stack, "vornak.loadScene('../flat') return vornak.getCheckpointCount()"), "0");
    EXPECT_EQ(CountLines('W', "KM: Vornak::LoadScene: refused name '../flat'"), 1);
    EXPECT_EQ(Run(stack, "vornak.loadScene('flat') return vornak.getCheckpointCount()"), "3");
    EXPECT_EQ(Run(stack, "return vornak.getCheckpoint(2)"), "'8'|4|5|6|0|0|0");
    EXPECT_EQ(Run(stack, "return vornak.testRaySceneCollision(2, 10, 3, 2, -10, 3)"), "2|0|3|0|1|0|10");
    EXPECT_EQ(Run(stack, "vornak.update(2, 1) return vornak.carGetNumWheelsOnGround(0)"), "0");
    EXPECT_EQ(Run(stack, "vornak.replayInitStorage(1) vornak.replayStartRecording() "
                         "vornak.replayRecord(1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4) "
                         "vornak.replaySaveRecording(0) return vornak.replayGetNumFrames(0, 0)"),
              "1");
    EXPECT_EQ(Run(stack, "vornak.replayStartReading(0, 0) local x, y, z, a, b, c, h, v, t, r, k, br, s = "
                         "vornak.replayRead(0) return s, vornak.replayRead(0)"),
              "4|nil|nil|nil|nil|nil|nil|nil|nil|nil|nil|nil|nil|nil");
    EXPECT_EQ(Run(stack, "vornak.unloadScene() return vornak.getCheckpointCount()"), "0");
    std::filesystem::current_path(previous);
    pKernel->SetCurrentGame(nullptr);
    pGame->Stop();
    EXPECT_FALSE(PluginTestSupport::IsLoaded(library));
    EndSteam();
}

} // namespace KessumLoadTests
