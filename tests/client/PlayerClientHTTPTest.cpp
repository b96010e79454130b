// Packs named by web addresses: the client fetches them into its download
// cache from a server on 127.0.0.1, then opens and starts them.
#include "client/PlayerClient.h"

#include "CacheTestSupport.h"
#include "PlayerClientTestSupport.h"
#include "client/KVRClient.h"
#include "client/network/ClientNetLink.h"
#include "kernel/Game.h"
#include "network/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using NetTest::Connection;
using NetTest::LoopbackServer;
using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::String;

namespace {

// Runs a client against a local server with a short network time-out. Frames are driven by the
// test itself, so nothing moves on in the client unless RunUntilSettled or a loop of the test
// calls RunOneFrame.
class PlayerClientHTTP : public PlayerClientTest::RunningClientFixture
{
protected:
    void SetUp() override
    {
        RunningClientFixture::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so client can still be null
        // when control returns here.
        if (client != nullptr)
            client->GetNetLink()->SetTimeoutSeconds(2.0f);
    }

    // Reads in binary mode, so that the size sent as Content-Length matches the bytes of the pack.
    // A file that cannot be opened gives an empty string, which the first test rejects.
    static std::string ReadWhole(std::string const &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Runs frames until the client leaves the states that wait for a pack
    // or gives up; false when that takes too long.
    bool RunUntilSettled()
    {
        // Ten seconds leave ample room for the time-out of two, so a server that fails to answer
        // ends in a stop request and not in this limit. The steady clock is not affected when the
        // system time is changed.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // The result of the frame is not used; the stop request and the state decide whether
            // the client has settled.
            client->RunOneFrame();
            if (client->IsStopRequested() || client->GetState() == PlayerClient::kStateMainPackRuns ||
                client->GetState() == PlayerClient::kStateLoadingPackRuns)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(PlayerClientHTTP, AWebPackIsFetchedThenStartedOrReportedWhenItCannotBe)
{
    std::string const pack = ReadWhole(WritePack("game.kpx"));
    ASSERT_FALSE(pack.empty());
    struct Case
    {
        char const *sName;
        std::string sReply;
        bool bStarts;
    } const cases[] = {
        {"served",
         CacheTest::ResponseHeader("200 OK", {"Content-Length: " + std::to_string(pack.size())}) + pack,
         true},
        {"missing", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Every row starts with a new client, since a game or a stop request from the row before
        // would carry over. The log is emptied after the shutdown, so the lines looked for below
        // belong to this row. The time-out has to be set again because the one from SetUp went to
        // the earlier client's link.
        KVRClient_Shutdown();
        PlayerClientTest::Lines().clear();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        client->GetNetLink()->SetTimeoutSeconds(2.0f);
        // The handler refers to the server that is still being built. That works because no
        // request is made until KVRClient_LoadPack is called further down.
        LoopbackServer server(
            [&](Connection &connection, int) {
                if (!connection.ReadRequest())
                    return;
                server.RecordRequest(connection.GetRequest());
                connection.Write(c.sReply);
            },
            1);
        // The port is known once the server exists, so the address cannot be part of the table
        // above.
        std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/games/game.kpx";
        KVRClient_LoadPack(nullptr, url.c_str(), nullptr);
        ASSERT_TRUE(RunUntilSettled());
        // One request and no more: the pack is neither fetched again to open it nor retried after
        // the 404.
        ASSERT_EQ(server.GetRequests().size(), 1u);
        // With position 0, rfind looks at the start of the text alone, so a result of 0 means that
        // the request begins with this line.
        EXPECT_EQ(server.GetRequests()[0].rfind("GET /games/game.kpx HTTP/1.0\r\n", 0), 0u);
        if (c.bStarts) {
            EXPECT_FALSE(client->IsStopRequested());
            ASSERT_NE(client->GetGame(), nullptr);
            EXPECT_STREQ(client->GetGame()->GetName().GetBuffer(), "Demo");
            EXPECT_TRUE(client->GetGame()->IsRunning());
            EXPECT_TRUE(HasLine('M', 102, url + " loaded"));
            EXPECT_TRUE(client->RunOneFrame());
        } else {
            EXPECT_TRUE(client->IsStopRequested());
            EXPECT_TRUE(client->HasStartFailed());
            EXPECT_EQ(std::string(client->GetStartFailure().GetBuffer()),
                      url + ": the file cannot be downloaded");
            // The failed load is logged as an ordinary message of level M, under the same category
            // as a successful one.
            EXPECT_TRUE(HasLine('M', 102, url + " failed to load"));
            EXPECT_EQ(client->GetGame(), nullptr);
            EXPECT_TRUE(KVRClient_Stopped());
        }
    }
}

// The options client's own pack may come from the web as well.
TEST_F(PlayerClientHTTP, AnOptionsPackIsFetchedBeforeItRuns)
{
    // The game in this pack comes from Games/Options.gam, which is why the name checked at the end
    // is "Options" and not "Demo".
    std::string const pack = ReadWhole(WritePack("options.kpx", {"Games/Options.gam"}));
    std::string const reply =
        CacheTest::ResponseHeader("200 OK", {"Content-Length: " + std::to_string(pack.size())}) + pack;
    LoopbackServer server(
        [&](Connection &connection, int) {
            if (connection.ReadRequest())
                connection.Write(reply);
        },
        1);
    std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/options.kpx";
    KVRClient_DisplayOption(url.c_str());
    ASSERT_TRUE(RunUntilSettled());
    // An options pack runs in the place of the loading pack, so the client settles in this state
    // and not in kStateMainPackRuns.
    EXPECT_EQ(client->GetState(), PlayerClient::kStateLoadingPackRuns);
    ASSERT_NE(client->GetGame(), nullptr);
    EXPECT_STREQ(client->GetGame()->GetName().GetBuffer(), "Options");
}

} // namespace

// A network configuration whose server never answers stops the client after
// twice the network time-out instead of keeping the game waiting.
TEST_F(PlayerClientHTTP, ANetworkConfigurationThatNeverArrivesStopsTheClient)
{
    std::string const pack = WritePack("game.kpx");
    // Twice 0.2 seconds is 0.4, far below the ten seconds the loop allows, so the client's own
    // limit is what ends the wait.
    client->GetNetLink()->SetTimeoutSeconds(0.2f);
    LoopbackServer server(
        [&](Connection &connection, int) {
            if (connection.ReadRequest())
                connection.ReadSome(); // holds the connection without a reply
        },
        1);
    std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/network.xml";
    client->RunOneFrame();
    // The pack is a local file, so the configuration is the one thing that has to come over the
    // network.
    ASSERT_TRUE(
        PlayerClient::OnLoadPackRequest(String(("file://" + pack).c_str()), String(url.c_str()), client));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop normally ends when RunOneFrame returns false because the client has stopped. If the
    // deadline ends it first, the check for a stop request below fails.
    while (client->RunOneFrame() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_NE(client->GetGame(), nullptr);
        // The game is already loaded but held back: its frame counter stays at 0 for as long as
        // the configuration is awaited.
        EXPECT_EQ(client->GetGame()->GetFrameCounter(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(client->IsStopRequested());
    EXPECT_TRUE(client->HasStartFailed());
    // The message names the address of the configuration, not that of the pack, which did load.
    EXPECT_EQ(std::string(client->GetStartFailure().GetBuffer()),
              url + ": the network configuration did not arrive");
}
