// One player program of the two-program tests over 127.0.0.1: kernel, a
// game "Duel" whose user runs the "Duel" AI model, a network link and a
// game session, stepped frame by frame as the player does; and the
// server's side, which opens the server as a script does and reports what
// its game sees, one line per event.
#pragma once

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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NetTest::TwoGames {

using namespace Tovarin::ClientCore;
using namespace Tovarin::EngineCore;
namespace fs = std::filesystem;

inline constexpr uint32_t kScene = 7;

// What the handlers of this program's game saw, in order.
inline std::vector<std::string> &Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

inline int LuaTrace(lua_State *L)
{
    Trace().push_back(lua_tostring(L, 1));
    return 0;
}

// Pushes the Lua arguments from `first` on as message arguments.
inline void PushArguments(lua_State *L, int first, MessageManager *messages)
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
inline int LuaSendToUser(lua_State *L)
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
inline int LuaSendToScene(lua_State *L)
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
inline void RunServer(uint16_t port, fs::path const &folder)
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

} // namespace NetTest::TwoGames
