// Two player programs over 127.0.0.1: this test starts a second copy of its
// own executable as the server, and plays the client itself. Each program
// has its kernel, a game "Duel" whose user runs the "Duel" AI model, a
// network link and a game session, stepped frame by frame as the player
// does. Both games meet only through QMBIN frames.

#include "NetTestSupport.h"
#include "ServerProcessFixture.h"
#include "TwoGamesProgram.h"

#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/QMBINConnectionManager.h"
#include "foundation/Crc32.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "script/AIModel.h"
#include "script/AIScriptTestSupport.h"
#include "script/AIStack.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Tovarin::ClientCore;
using namespace Tovarin::EngineCore;
namespace fs = std::filesystem;

namespace {

constexpr char const *kRoleVariable = "VANTILE_QMBIN_TWO_GAMES_ROLE";
constexpr char const *kPortVariable = "VANTILE_QMBIN_TWO_GAMES_PORT";
constexpr char const *kFolderVariable = "VANTILE_QMBIN_TWO_GAMES_FOLDER";
using NetTest::TwoGames::kScene;
using NetTest::TwoGames::Program;
using NetTest::TwoGames::RunServer;

class QMBINTwoGames : public NetTest::ServerProcessFixture<Program>
{
protected:
    QMBINTwoGames() : ServerProcessFixture("vantile_two_games", kRoleVariable, kPortVariable, kFolderVariable)
    {
    }
};

} // namespace

TEST_F(QMBINTwoGames, AClientJoinsAServerBothSeeEachOtherAndScriptEventsCross)
{
    uint16_t serverPort = 0;
    fs::path serverFolder;
    if (IsServerRole(serverPort, serverFolder)) {
        RunServer(serverPort, serverFolder);
        return;
    }
    uint16_t const port = NetTest::UnusedLoopbackPort();
    StartServer(port);
    // The server registered its own user with itself: the first ID handed
    // out.
    ASSERT_TRUE(ServerSaid("ready user 6"));

    Program client(oFolder / "client");
    // What a script does to join: choose the server and its "Default"
    // session in the kernel's record; the link connects and joins.
    Kernel::NetworkInfos *infos = client.pKernel->GetNetworkInfos();
    ASSERT_NE(infos, nullptr);
    NetTest::ChooseLoopbackServer(infos, port);

    bool const joined = client.RunUntil([&] {
        GamePlayer *remote = client.RemoteUser();
        return infos->iCurrentSessionStatus == 2 && remote != nullptr && remote->GetSceneID() == kScene;
    });
    ASSERT_TRUE(joined) << "server status " << infos->iCurrentServerStatus << ", session status "
                        << infos->iCurrentSessionStatus;
    EXPECT_EQ(infos->iCurrentServerStatus, 2);
    // The server handed the client's user the next ID; the server's user is
    // the remote one here.
    EXPECT_EQ(client.User()->GetID(), 7u);
    EXPECT_EQ(client.RemoteUser()->GetID(), 6u);
    EXPECT_EQ(client.oLink.GetCurrentServerInfos()->hSessions.GetCount(), 1u);
    ASSERT_TRUE(ServerSaid("remote 7 scene 7", &client));

    // A host event runs the client's "onSend": its event to the remote user
    // runs that user's handler in the server's game with the arguments, and
    // its scene broadcast reaches the users of the scene in both games.
    KVRX::AIVariable to;
    to.SetNumberValue(6.0f);
    ASSERT_TRUE(client.oSession.SendEventToCurrentUser(client.User()->GetID(), "Duel", "onSend", 1, &to));
    EXPECT_TRUE(ServerSaid("hello 2.5,left,true", &client));
    EXPECT_TRUE(ServerSaid("horn 3", &client));
    EXPECT_TRUE(client.RunUntil([&] { return client.Traced("horn 3"); }));
    // The message went to the server: the client's own game never ran it.
    EXPECT_FALSE(client.Traced("hello 2.5,left,true"));

    // Disconnecting as a script does: the server drops the client's user.
    client.pKernel->NetworkDisconnect();
    EXPECT_TRUE(ServerSaid("remote left", &client));
    EXPECT_EQ(client.RemoteUser(), nullptr);
    EXPECT_EQ(infos->iCurrentServerStatus, 0);
    EXPECT_EQ(infos->iCurrentSessionStatus, 0);
}
