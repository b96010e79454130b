/*
 * Tests environment saves and loads that go over HTTP to a loopback server instead of to a file.
 * The session asks the fixture's Lookup for the server address, and the link's HTTP manager
 * carries the transfer. A save or load call returns while the operation is pending; Settle then
 * pumps the manager and updates the user's status until the operation ends. The tests compare the
 * recorded requests and the final result, which is 1 for success and -1 for failure. Link, lookup
 * callback and url must be in place before an operation starts.
 */
#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "network/LoopbackServer.h"
#include "network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Tovarin::ClientCore;
using namespace NetTest;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::Kernel;
namespace fs = std::filesystem;

namespace {

// A running game whose session sends environments to an environment server
// on 127.0.0.1.
class SessionServer : public ::testing::Test
{
protected:
    // The manager takes the address of link, so link has to stay declared before it: members are
    // built in that order and destroyed in reverse. The short timeout limits how long an
    // unanswered transfer can hold up a test.
    SessionServer() : manager(&link) { link.SetTimeoutSeconds(1.0f); }

    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vantile_session_server_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        link.SetHTTPManager(&manager);
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        oldWorkPath = kernel->GetWorkPath();
        kernel->SetWorkPath(String(root.c_str()));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(nullptr, game);
        session = new ClientGameSession();
        session->SetLink(&link);
        session->SetServerLookupCallback(Lookup, this);
        session->SetGame(game, String("Server.kpx"));
        user = game->GetCurrentPlayer();
        ASSERT_NE(nullptr, user);
    }

    void TearDown() override
    {
        // Transfers are stopped first, so that none is still under way for the session when it is
        // deleted.
        manager.StopAndClear(false);
        delete session;
        game->Stop();
        game->Release();
        kernel->SetWorkPath(oldWorkPath);
        kernel->Shutdown();
        fs::remove_all(root);
    }

    static bool Lookup(ClientGameSession::ServerRole role, ClientServerAddress &address, void *owner)
    {
        auto *self = static_cast<SessionServer *>(owner);
        // Returning false tells the session that there is no server for this role. The current url
        // is read on each call, so a test can change it between two operations.
        if (role != ClientGameSession::kEnvironmentServer || self->url.empty())
            return false;
        address.sHost = self->url.c_str();
        address.sDefaultSession = "sid=1";
        return true;
    }

    // Pumps transfers and the user's status until the operation ends.
    bool Settle(uint32_t status)
    {
        // The caller passes the pending status to wait out. The update inside the loop is needed
        // because pumping moves the transfer along, while the user's status is read from the user.
        return PumpUntil(manager, [&] {
            user->UpdateEnvironmentStatus();
            return user->GetEnvironmentStatus() != status;
        });
    }

    void Set(char const *name, AIVariable const &value) { user->SetEnvironmentVariable(String(name), value); }

    fs::path root;
    ClientNetLink link;
    HTTPConnectionManager manager;
    std::string url;
    String oldWorkPath;
    Kernel *kernel = nullptr;
    Tovarin::EngineCore::Game *game = nullptr;
    ClientGameSession *session = nullptr;
    GamePlayer *user = nullptr;
};

std::string Decode(std::string const &text)
{
    String decoded(text.c_str());
    decoded.URLDecode();
    return decoded.GetBuffer();
}

// The (name, value) pairs of a form body, decoded.
std::vector<std::pair<std::string, std::string>> FormFields(std::string const &body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // Splitting comes before decoding, so an encoded '&' or '=' inside a value does not act as a
    // separator. "a=1&b" gives (a, 1) and (b, empty). The test is <= so that a trailing '&' or an
    // empty body still yields one empty pair, which a comparison with the expected fields would
    // reveal.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        std::string field = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = field.find('=');
        fields.emplace_back(Decode(field.substr(0, equals)),
                            equals == std::string::npos ? std::string() : Decode(field.substr(equals + 1)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// Takes the pointer by reference because the handler is created before the server it records into.
// The caller sets the pointer once the server exists and before the first request, and must keep
// that variable alive as long as the server. The response is copied into the handler.
LoopbackServer::Handler Reply(LoopbackServer *&server, std::string response)
{
    return [&server, response](Connection &connection, int) {
        if (!connection.ReadRequest())
            return;
        // Recorded before the reply is written, so a client that has the reply can count on
        // finding its request in the list.
        server->RecordRequest(connection.GetRequest());
        connection.Write(response);
    };
}

} // namespace

TEST_F(SessionServer, SaveStaysPendingUntilTheReplyAndEscapesItsFields)
{
    LoopbackServer *server = nullptr;
    LoopbackServer instance(Reply(server, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"), 2);
    server = &instance;
    url = Url(instance.GetPort(), "/env");
    AIVariable text;
    text.SetStringValue(String("x&PLAYER=7"));
    Set("s", text);
    game->SetOption(ClientGameSession::kOptionDistantEnvironmentSendMethod, 1, false);

    ASSERT_TRUE(user->SaveEnvironment(false));
    EXPECT_EQ(uint32_t(GamePlayer::kEnvironmentSavePending), user->GetEnvironmentStatus());
    // Starting the save counts as success for the call itself; the result stays 0 until the reply
    // decides it.
    EXPECT_EQ(0, user->GetEnvironmentLastSaveResult());
    ASSERT_TRUE(Settle(GamePlayer::kEnvironmentSavePending));
    EXPECT_EQ(1, user->GetEnvironmentLastSaveResult());
    auto requests = instance.GetRequests();
    ASSERT_EQ(1u, requests.size());
    // A value holding "&PLAYER=7" stays one value: it cannot add a field.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"SAVE_ENVNAME", "Default"}, {"SAVE_PLAYER", "0"}, {"s", "x&PLAYER=7"}};
    EXPECT_EQ(expected, FormFields(BodyOf(requests[0])));
    EXPECT_NE(std::string::npos, HeaderOf(requests[0]).find("sid=1"));

    // The XML method posts the escaped environment text as "qmm".
    game->SetOption(ClientGameSession::kOptionDistantEnvironmentSendMethod, 0, false);
    ASSERT_TRUE(user->SaveEnvironment(false));
    ASSERT_TRUE(Settle(GamePlayer::kEnvironmentSavePending));
    requests = instance.GetRequests();
    ASSERT_EQ(2u, requests.size());
    String body(BodyOf(requests[1]).c_str());
    body.URLDecode();
    // The ampersand was escaped for XML and then encoded for the form. Decoding the body removes
    // the outer layer, so "&amp;" is still there.
    EXPECT_EQ(String("qmm=<VE i=\"0\" n=\"Default\"><V t=\"2\" n=\"s\" >x&amp;PLAYER=7</V></VE>"), body);
}

TEST_F(SessionServer, FailedServerSaveIsReportedAsFailed)
{
    LoopbackServer *server = nullptr;
    LoopbackServer instance(Reply(server, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"),
                            1);
    server = &instance;
    url = Url(instance.GetPort(), "/env");
    Set("a", AIVariable());
    // True even though the server will answer 500: the failure shows up later, in the last save
    // result.
    ASSERT_TRUE(user->SaveEnvironment(false));
    ASSERT_TRUE(Settle(GamePlayer::kEnvironmentSavePending));
    EXPECT_EQ(-1, user->GetEnvironmentLastSaveResult());

    // A server nobody answers on fails the same way.
    url = "http://127.0.0.1:1/env";
    ASSERT_TRUE(user->SaveEnvironment(false));
    ASSERT_TRUE(Settle(GamePlayer::kEnvironmentSavePending));
    EXPECT_EQ(-1, user->GetEnvironmentLastSaveResult());
}

TEST_F(SessionServer, LoadReplacesTheVariablesOnlyWhenTheReplyArrives)
{
    LoopbackServer *server = nullptr;
    std::string reply = "<VE i=\"0\" n=\"Net\"><V t=\"1\" n=\"score\">7</V></VE>";
    LoopbackServer instance(Reply(server, "HTTP/1.0 200 OK\r\nContent-Length: " +
                                              std::to_string(reply.size()) + "\r\n\r\n" + reply),
                            2);
    server = &instance;
    url = Url(instance.GetPort(), "/env");
    AIVariable keep;
    keep.SetNumberValue(1);
    Set("old", keep);

    ASSERT_TRUE(user->LoadEnvironment(String("Net")));
    EXPECT_EQ(uint32_t(GamePlayer::kEnvironmentLoadPending), user->GetEnvironmentStatus());
    // The old variable is still readable while the load is pending, so a slow server does not
    // leave the user without values.
    EXPECT_NE(nullptr, user->GetEnvironmentVariable(String("old")));
    ASSERT_TRUE(Settle(GamePlayer::kEnvironmentLoadPending));
    EXPECT_EQ(1, user->GetEnvironmentLastLoadResult());
    EXPECT_EQ(nullptr, user->GetEnvironmentVariable(String("old")));
    ASSERT_NE(nullptr, user->GetEnvironmentVariable(String("score")));
    EXPECT_EQ(7.0f, user->GetEnvironmentVariable(String("score"))->GetNumberValue());
    auto requests = instance.GetRequests();
    ASSERT_EQ(1u, requests.size());
    // A load sends just the environment name and the user number; the user's current variables are
    // not part of the request.
    std::vector<std::pair<std::string, std::string>> expected = {{"ENVNAME", "Net"}, {"PLAYER", "0"}};
    EXPECT_EQ(expected, FormFields(BodyOf(requests[0])));
}
