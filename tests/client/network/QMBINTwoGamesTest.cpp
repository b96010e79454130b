// Two player programs over 127.0.0.1: this test starts a second copy of its
// own executable as the server, and plays the client itself. Each program
// has its kernel, a game "Duel" whose user runs the "Duel" AI model, a
// network link and a game session, stepped frame by frame as the player
// does. Both games meet only through QMBIN frames.

#include "NetTestSupport.h"
#include "ServerProcessFixture.h"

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
constexpr uint32_t kScene = 7;

// What the handlers of this program's game saw, in order.
std::vector<std::string> &Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

int LuaTrace(lua_State *L)
{
    Trace().push_back(lua_tostring(L, 1));
    return 0;
}

// Pushes the Lua arguments from `first` on as message arguments.
void PushArguments(lua_State *L, int first, MessageManager *messages)
{
    for (int i = first; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) == LUA_TNUMBER)
            messages->PushMessageArgument(float(lua_tonumber(L, i)));
        else if (lua_type(L, i) == LUA_TBOOLEAN)
            messages->PushMessageArgument(lua_toboolean(L, i) != 0);
        else
            messages->PushMessageArgument(lua_tostring(L, i));
    }
}

// sendToUser(userID, handler, ...): an event to a user's "Duel" model.
int LuaSendToUser(lua_State *L)
{
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    MessageManager *messages = MessageManager::GetGameMessageManager(game);
    GamePlayer *target = game != nullptr ? game->GetPlayer(uint32_t(lua_tonumber(L, 1))) : nullptr;
    if (messages == nullptr || target == nullptr)
        return 0;
    PushArguments(L, 2, messages);
    messages->SendAIMessage(target, "Duel", MessageManager::eAIMessageTypeUserHandler);
    return 0;
}

// sendToScene(handler, ...): an event to the "Duel" models of every user in
// the sending user's scene.
int LuaSendToScene(lua_State *L)
{
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    MessageManager *messages = MessageManager::GetGameMessageManager(game);
    GamePlayer *sender = game != nullptr ? game->GetCurrentPlayer() : nullptr;
    if (messages == nullptr || sender == nullptr)
        return 0;
    PushArguments(L, 1, messages);
    messages->SendAIMessage(sender, "Duel", MessageManager::eAIMessageTypeSceneUsersHandler);
    return 0;
}

// One player program: kernel, game, link and session, stepped as the
// player's frame does.
class Program
{
    std::unique_ptr<ClientGameSession> pSession = std::make_unique<ClientGameSession>();
    std::unique_ptr<ClientNetLink> pLink = std::make_unique<ClientNetLink>();

public:
    explicit Program(fs::path const &workPath)
    {
        pKernel = Kernel::GetInstance();
        EXPECT_TRUE(pKernel->Init(Kernel::kModeRuntime));
        pKernel->SetWorkPath(String((workPath.string() + "/").c_str()));
        Crc32::Init();

        EXPECT_TRUE(AIModel::Create(&pModel));
        pModel->SetName(String("Duel"));
        AddHandler("onHello", "a, b, c",
                   "trace('hello ' .. tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c))");
        AddHandler("onHorn", "n", "trace('horn ' .. tostring(n))");
        AddHandler("onSend", "to", "sendToUser(to, 'onHello', 2.5, 'left', true)\nsendToScene('onHorn', 3)");

        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        EXPECT_NE(pGame, nullptr);
        pGame->SetName(String("Duel"));

        oLink.Init(pKernel, &oSession);
        oSession.SetLink(&oLink);
        oSession.SetGame(pGame, String());
        // The model lives in memory only: the user gets its instance once
        // the game runs (a restart would reload default models from files).
        pGame->GetCurrentPlayer()->GetAIController()->AddAIInstance(pModel);
        pGame->GetCurrentPlayer()->SetSceneID(kScene);
        lua_State *L = AIStack::GetGameAIStack(pGame)->GetLuaState();
        lua_register(L, "trace", LuaTrace);
        lua_register(L, "sendToUser", LuaSendToUser);
        lua_register(L, "sendToScene", LuaSendToScene);
    }

    ~Program()
    {
        oSession.SetGame(nullptr, String());
        pLink.reset();
        pSession.reset();
        pGame->Stop();
        pGame->Release();
        pModel->Release();
        pKernel->SetWorkPath(String());
        pKernel->Shutdown();
    }

    void Frame()
    {
        oLink.RunOneFrame();
        oSession.RunOneFrame();
        pGame->RunOneFrame();
    }

    // Runs frames until the condition holds; false after the patience runs
    // out.
    bool RunUntil(std::function<bool()> const &done) { return NetTest::RunFramesUntil(*this, done); }

    GamePlayer *User() const { return pGame->GetCurrentPlayer(); }
    // The one remote user, null when there is none.
    GamePlayer *RemoteUser() const
    {
        for (uint32_t i = 0; i < pGame->GetPlayerCount(); ++i)
            if (!pGame->GetPlayerAt(i)->IsLocal())
                return pGame->GetPlayerAt(i);
        return nullptr;
    }
    bool Traced(std::string const &line) const
    {
        return std::find(Trace().begin(), Trace().end(), line) != Trace().end();
    }

    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    AIModel *pModel = nullptr;
    // Destroyed in this order, before the game and the kernel go.
    ClientGameSession &oSession = *pSession;
    ClientNetLink &oLink = *pLink;

private:
    void AddHandler(char const *name, char const *params, char const *body)
    {
        pModel->AddHandler(String(name), String(params), true, String(), String(body));
        std::string const source =
            std::string("function Duel.") + name + " ( " + params + " )\n" + body + "\nend\n";
        Script *script = oCompiler.MakeScript(source);
        pModel->GetHandler(String(name))->SetScript(script);
        script->Release();
    }

    ScriptTest::ChunkCompiler oCompiler;
};

// The server's side, run by the second program: it opens the server as a
// script does and writes what it sees, one line per event, to its report.
void RunServer(uint16_t port, fs::path const &folder)
{
    std::ofstream report(folder / "server.txt");
    auto say = [&](std::string const &line) { report << line << "\n" << std::flush; };
    {
        Program server(folder / "server");
        server.pKernel->NetworkCreateHost(port);
        if (!server.RunUntil([&] { return server.oLink.GetSessionStatus() == 2; }))
            say("no session");
        say("ready user " + std::to_string(server.User()->GetID()));
        std::vector<std::string> said;
        auto once = [&](std::string const &line) {
            if (std::find(said.begin(), said.end(), line) == said.end()) {
                said.push_back(line);
                say(line);
            }
        };
        server.RunUntil([&] {
            GamePlayer *remote = server.RemoteUser();
            if (remote != nullptr && remote->GetSceneID() == kScene)
                once("remote " + std::to_string(remote->GetID()) + " scene " + std::to_string(kScene));
            if (remote == nullptr && !said.empty())
                once("remote left");
            for (std::string const &line : Trace())
                once(line);
            return NetTest::IsServerDone(folder);
        });
    }
    say("end");
}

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
