#include "client/PlayerClient.h"

#include "PlayerClientTestSupport.h"
#include "client/ClientFileCache.h"
#include "client/ClientGameSession.h"
#include "client/ClientOptionSet.h"
#include "client/KVRClient.h"
#include "foundation/Crc32.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using Tovarin::ClientCore::ClientGameSession;
using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::AIVariable;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

class PlayerClientFixture : public PlayerClientTest::RunningClientFixture
{
protected:
    std::string URL(std::string const &path) const { return "file://" + path; }
};

TEST_F(PlayerClientFixture, WithoutStartupPackTheMainPackStartsOnTheSecondFrame)
{
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    ASSERT_EQ(client->GetState(), PlayerClient::kStateWaitingForMainPack);

    // The first frame only starts loading: there is no loading pack.
    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_TRUE(HasLine('M', 102, "No Loading Pack"));
    EXPECT_EQ(client->GetState(), PlayerClient::kStateWaitingForMainPack);
    EXPECT_EQ(client->GetGame(), nullptr);

    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
    ASSERT_NE(client->GetGame(), nullptr);
    EXPECT_STREQ(client->GetGame()->GetName().GetBuffer(), "Demo");
    EXPECT_TRUE(client->GetGame()->IsRunning());
    EXPECT_TRUE(HasLine('M', 102, "Loading " + URL(pack)));
    EXPECT_TRUE(HasLine('M', 102, URL(pack) + " loaded"));
    EXPECT_EQ(KVRClient_GetCurrentFrame(), 1u);
    EXPECT_FALSE(KVRClient_Stopped());
}

// The client option "RevalidateCache" reaches the download cache when a
// pack starts: zero has it use its copies without asking the server.
TEST_F(PlayerClientFixture, TheRevalidateOptionReachesTheCache)
{
    ASSERT_NE(client->GetCache(), nullptr);
    EXPECT_TRUE(client->GetCache()->GetRevalidate());
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    client->RunOneFrame();
    client->RunOneFrame();
    ASSERT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
    EXPECT_TRUE(client->GetCache()->GetRevalidate());
    // The kernel keeps client options while a game is loaded.
    Kernel::GetInstance()->SetClientOption(String(PlayerClient::kRevalidateCacheOption), String("0"));
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    for (int frame = 0; frame < 4 && client->GetCache()->GetRevalidate(); ++frame)
        client->RunOneFrame();
    EXPECT_FALSE(client->GetCache()->GetRevalidate());
    Kernel::GetInstance()->SetClientOption(String(PlayerClient::kRevalidateCacheOption), String("1"));
}

TEST_F(PlayerClientFixture, StartupPackRunsFirstAndReceivesTheStartupEnvironment)
{
    std::string startup = WritePack("KVRStartup.kpx", {"Games/Loader.gam"});
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(startup.c_str(), pack.c_str(), nullptr);
    std::string environment = client->GetStartupEnvironment().GetBuffer();
    ASSERT_FALSE(environment.empty());

    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_EQ(client->GetState(), PlayerClient::kStateFetchingLoadingPack);
    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_EQ(client->GetState(), PlayerClient::kStateLoadingPackRuns);
    ASSERT_NE(client->GetGame(), nullptr);
    EXPECT_STREQ(client->GetGame()->GetName().GetBuffer(), "Loader");
    EXPECT_TRUE(client->GetStartupEnvironment().IsEmpty());
    EXPECT_EQ(environment, client->GetDeliveredStartupEnvironment().GetBuffer());
    EXPECT_TRUE(HasLine('M', 113, environment));
    // The session hands it to the loader's user in the same frame.
    GamePlayer *loaderUser = client->GetGame()->GetCurrentPlayer();
    ASSERT_NE(loaderUser, nullptr);
    AIVariable *packURI = loaderUser->GetEnvironmentVariable(String("KVRStartUpOptions.PackURI"));
    ASSERT_NE(packURI, nullptr);
    ASSERT_NE(packURI->GetStringValue(), nullptr);
    EXPECT_EQ(std::string(packURI->GetStringValue()->GetBuffer()), URL(pack));

    // The loading pack names the main pack through the kernel; the loader's
    // game is replaced by the main pack's.
    EXPECT_TRUE(Kernel::GetInstance()->Launch(URL(pack).c_str(), "none"));
    EXPECT_EQ(client->GetState(), PlayerClient::kStateWaitingForMainPack);
    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
    ASSERT_NE(client->GetGame(), nullptr);
    EXPECT_STREQ(client->GetGame()->GetName().GetBuffer(), "Demo");
    EXPECT_EQ(Kernel::GetInstance()->GetGameFactory()->GetGameCount(), 1u);
}

// What the client keeps in its download cache: the pack-in-progress mark
// cleared when loading starts, packs kept in the table except while the
// loading pack runs, and network streams following the option set and the
// game's option 10.
TEST_F(PlayerClientFixture, TheCacheFollowsTheLoadingStateAndTheNetworkStreamOption)
{
    Tovarin::ClientCore::ClientFileCache *cache = client->GetCache();
    ASSERT_NE(cache, nullptr);
    std::string startup = WritePack("KVRStartup.kpx", {"Games/Loader.gam"});
    std::string pack = WritePack("game.kpx");
    client->GetOptions()->SetNetworkStreamCount(0);
    cache->SetPackInProgress(true);
    cache->SetKeepPacksInTable(true);
    KVRClient_LoadPack(startup.c_str(), pack.c_str(), nullptr);

    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_FALSE(cache->IsPackInProgress());
    ASSERT_TRUE(client->RunOneFrame());
    ASSERT_EQ(client->GetState(), PlayerClient::kStateLoadingPackRuns);
    EXPECT_FALSE(cache->GetKeepPacksInTable());
    EXPECT_FALSE(cache->GetNetworkStreams());

    client->GetOptions()->SetNetworkStreamCount(4);
    ASSERT_TRUE(Kernel::GetInstance()->Launch(URL(pack).c_str(), "none"));
    ASSERT_TRUE(client->RunOneFrame());
    ASSERT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
    EXPECT_TRUE(cache->GetKeepPacksInTable());
    EXPECT_TRUE(cache->GetNetworkStreams());

    struct Case
    {
        uint32_t iValue;
        bool bStreams;
    } const cases[] = {{0, false}, {2, true}, {0xFFFF, false}, {0x10003, true}};
    for (Case const &c : cases) {
        client->GetGame()->SetOption(PlayerClient::kOptionNetworkStreams, c.iValue, true);
        EXPECT_EQ(cache->GetNetworkStreams(), c.bStreams) << c.iValue;
    }
}

TEST_F(PlayerClientFixture, GameThatStopsFinishesTheClient)
{
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    client->RunOneFrame();
    ASSERT_TRUE(client->RunOneFrame());
    client->GetGame()->Stop();
    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_TRUE(client->IsFinished());
    EXPECT_TRUE(KVRClient_Stopped());
    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_EQ(client->GetGame(), nullptr);
    EXPECT_EQ(client->GetState(), PlayerClient::kStateIdle);
    EXPECT_FALSE(client->HasStartFailed());
}

// Packs that cannot start stop the client with a log line naming the pack,
// and leave the reason for the program to print.
TEST_F(PlayerClientFixture, PacksThatCannotStartStopTheClient)
{
    std::string missing = Path("missing.kpx");
    std::string corrupt = Path("corrupt.kpx");
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "this is not a pack at all, only some text";
    }
    std::string gameless = WritePack("gameless.kpx", {"Resources/readme.txt"});
    struct Case
    {
        std::string sPath;
        char const *sReason;
        bool bNoGame;
    } const cases[] = {
        {missing, "the file cannot be opened", false},
        {corrupt, "the file is not a readable pack", false},
        {gameless, "the pack holds no game", true},
    };
    for (Case const &c : cases) {
        KVRClient_Shutdown();
        PlayerClientTest::Lines().clear();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        KVRClient_LoadPack(nullptr, c.sPath.c_str(), nullptr);
        EXPECT_FALSE(client->RunOneFrame());
        EXPECT_FALSE(client->RunOneFrame()) << c.sPath;
        EXPECT_TRUE(client->IsStopRequested()) << c.sPath;
        EXPECT_TRUE(client->HasStartFailed()) << c.sPath;
        EXPECT_EQ(std::string(client->GetStartFailure().GetBuffer()), c.sPath + ": " + c.sReason);
        EXPECT_TRUE(KVRClient_Stopped());
        if (c.bNoGame)
            EXPECT_TRUE(HasLine('E', 113, "Cannot load Application : Games/")) << c.sPath;
        else
            EXPECT_TRUE(HasLine('M', 102, URL(c.sPath) + " failed to load")) << c.sPath;
        EXPECT_FALSE(client->RunOneFrame());
        EXPECT_EQ(client->GetGame(), nullptr);
    }
}

// A pack is followed by its additional packs .s01, .s02 ... up to the first
// one missing.
TEST_F(PlayerClientFixture, AdditionalPacksStopAtTheFirstGap)
{
    std::string pack = WritePack("game.kpx");
    WritePack("game.s01", {"Resources/one.txt"});
    WritePack("game.s03", {"Resources/three.txt"});
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    client->RunOneFrame();
    ASSERT_TRUE(client->RunOneFrame());
    EXPECT_TRUE(HasLine('M', 102, Path("game.s01") + " loaded"));
    EXPECT_FALSE(HasLine('M', 102, Path("game.s03") + " loaded"));
    EXPECT_FALSE(HasLine('M', 102, Path("game.s02") + " failed to load"));
}

// A game works in a folder named after its network id, or after its pack's
// address when it has none.
TEST_F(PlayerClientFixture, GameWorksInAFolderNamedAfterItsNetworkIdOrItsPack)
{
    struct Case
    {
        char const *sPack;
        Tovarin::Kpx::Bytes aGame;
        char const *sFolder;
    } const cases[] = {
        {"game.kpx", {3, 0, 0, 0, 'N', 'c', 'X', 18}, nullptr},
        // Version 18 begins with the network id, little-endian.
        {"networked.kpx", {3, 0, 0, 0, 'N', 'c', 'X', 18, 0xCD, 0xAB, 0x34, 0x12}, "1234abcd/"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sPack);
        KVRClient_Shutdown();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        std::string pack = WriteGamePack(c.sPack, c.aGame);
        KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
        client->RunOneFrame();
        ASSERT_TRUE(client->RunOneFrame());
        char folder[16];
        std::string url = URL(pack);
        std::snprintf(folder, sizeof(folder), "%.8x/", Tovarin::EngineCore::Crc32::Compute(url.c_str(), 0));
        std::string expected = Path("work") + "/" + (c.sFolder != nullptr ? c.sFolder : folder);
        EXPECT_EQ(std::string(Kernel::GetInstance()->GetWorkPath().GetBuffer()), expected);
    }
}

TEST_F(PlayerClientFixture, HooksReachTheHostCallbacks)
{
    static int quits = 0;
    static std::string movie;
    quits = 0;
    client->SetQuitCallback([](void *) { return ++quits; }, nullptr);
    client->SetPlayOverlayMovieCallback(
        [](char const *address, void *) {
            movie = address;
            return true;
        },
        nullptr);
    // Quit requests count only while the main pack runs.
    EXPECT_EQ(PlayerClient::OnQuitRequest(nullptr, client), 0);
    client->SetState(PlayerClient::kStateMainPackRuns);
    EXPECT_EQ(PlayerClient::OnQuitRequest(nullptr, client), 1);
    EXPECT_TRUE(PlayerClient::OnPlayOverlayMovie(nullptr, "intro.ogv", client));
    EXPECT_EQ(movie, "intro.ogv");
    PlayerClient::OnStopOverlayMovie(nullptr, client); // no stop callback: nothing

    EXPECT_TRUE(PlayerClient::OnLoadPackRequest("file://next.kpx", "none", client));
    EXPECT_TRUE(client->GetEnvironmentSource().IsEmpty());
    EXPECT_EQ(client->GetState(), PlayerClient::kStateWaitingForMainPack);
}

// The host tells the player that its overlay movie has ended: the game
// forgets the movie, and the host hears the stop once, as for any stop.
TEST_F(PlayerClientFixture, TheEndOfTheHostsOverlayMovieStopsItInTheGame)
{
    static int stops = 0;
    stops = 0;
    KVRClient_OnOverlayMovieStopped(); // no game yet: nothing
    KVRClient_SetPlayOverlayMovieCallback([](char const *, void *) { return true; }, nullptr);
    KVRClient_SetStopOverlayMovieCallback([](void *) { ++stops; }, nullptr);
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    client->RunOneFrame();
    ASSERT_TRUE(client->RunOneFrame());
    Tovarin::EngineCore::Game *game = client->GetGame();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogv")));
    stops = 0;
    KVRClient_OnOverlayMovieStopped();
    EXPECT_FALSE(game->IsOverlayMoviePlaying());
    EXPECT_EQ(stops, 1);

    // A host whose stop callback reports the stop again, from inside the
    // stop: the report is the one being handled, not a new stop.
    KVRClient_SetStopOverlayMovieCallback(
        [](void *) {
            if (++stops < 100)
                KVRClient_OnOverlayMovieStopped();
        },
        nullptr);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogv")));
    stops = 0;
    KVRClient_OnOverlayMovieStopped();
    EXPECT_FALSE(game->IsOverlayMoviePlaying());
    EXPECT_EQ(stops, 1);
    // Later reports are handled again.
    stops = 0;
    KVRClient_OnOverlayMovieStopped();
    EXPECT_EQ(stops, 1);
}

// The main pack's environment given in place is imported into its user
// before the game takes its first step; any other source leaves the game
// to start without it.
TEST_F(PlayerClientFixture, AnEnvironmentGivenInPlaceOrByConfigurationReachesTheUserBeforeTheGameSteps)
{
    std::string pack = WritePack("game.kpx");
    std::string const configuration = Path("network.xml");
    {
        std::ofstream out(configuration, std::ios::binary);
        out << "<R><VE i=\"0\" n=\"Saved\"><V t=\"2\" n=\"Greeting\">from the configuration</V></VE></R>";
    }
    struct Case
    {
        std::string sSource;
        char const *sGreeting;
        // Frames the game has run after the client's first step with it.
        uint32_t iFirstFrames;
    } const cases[] = {
        {"<Env><VE i=\"0\" n=\"Saved\"><V t=\"2\" n=\"Greeting\">hi &amp; welcome</V></VE></Env>",
         "hi & welcome", 0},
        {"file://" + configuration, "from the configuration", 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sSource);
        KVRClient_Shutdown();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        client->RunOneFrame();
        ASSERT_TRUE(
            PlayerClient::OnLoadPackRequest(String(URL(pack).c_str()), String(c.sSource.c_str()), client));
        EXPECT_TRUE(client->RunOneFrame());
        ASSERT_NE(client->GetGame(), nullptr);
        EXPECT_EQ(client->GetGame()->GetFrameCounter(), c.iFirstFrames);
        EXPECT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
        EXPECT_TRUE(client->GetEnvironmentSource().IsEmpty());
        GamePlayer *user = client->GetGame()->GetCurrentPlayer();
        ASSERT_NE(user, nullptr);
        AIVariable *greeting = user->GetEnvironmentVariable(String("Greeting"));
        if (c.sGreeting == nullptr) {
            EXPECT_EQ(greeting, nullptr);
        } else {
            ASSERT_NE(greeting, nullptr);
            ASSERT_NE(greeting->GetStringValue(), nullptr);
            EXPECT_STREQ(greeting->GetStringValue()->GetBuffer(), c.sGreeting);
        }
        EXPECT_TRUE(client->RunOneFrame());
        EXPECT_EQ(client->GetGame()->GetFrameCounter(), c.iFirstFrames + 1);
    }
}

// A network configuration that cannot be read stops the client with a
// reason instead of leaving the game waiting for it.
TEST_F(PlayerClientFixture, AnUnreadableNetworkConfigurationStopsTheClient)
{
    std::string pack = WritePack("game.kpx");
    std::string const missing = Path("absent.xml");
    client->RunOneFrame();
    ASSERT_TRUE(PlayerClient::OnLoadPackRequest(String(URL(pack).c_str()),
                                                String(("file://" + missing).c_str()), client));
    EXPECT_FALSE(client->RunOneFrame());
    EXPECT_TRUE(client->IsStopRequested());
    EXPECT_TRUE(client->HasStartFailed());
    EXPECT_EQ(std::string(client->GetStartFailure().GetBuffer()),
              missing + ": the network configuration cannot be loaded");
}

// Host calls reach the game through the client's session: events wait in
// the session until they are flushed into the game's messages.
TEST_F(PlayerClientFixture, HostEventsAndHUDCallsGoThroughTheSession)
{
    ClientGameSession *session = client->GetSession();
    ASSERT_NE(session, nullptr);
    // Without a game there is no user to send to; HUD calls only queue.
    EXPECT_FALSE(KVRClient_SendEventToCurrentUser("Menu", "onApplicationWillPause", 0, nullptr));
    EXPECT_FALSE(KVRClient_FlushEvents());
    char const *arguments[] = {"one", "two"};
    EXPECT_TRUE(KVRClient_CallHUDAction("Menu.show", 2, arguments));
    EXPECT_FALSE(KVRClient_CallHUDAction("", 0, nullptr));
    ASSERT_EQ(session->GetHUDActionCalls().GetCount(), 1u);
    EXPECT_STREQ(session->GetHUDActionCalls()[0].sTag.GetBuffer(), "Menu.show");

    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
    client->RunOneFrame();
    ASSERT_TRUE(client->RunOneFrame());
    ASSERT_EQ(session->GetGame(), client->GetGame());

    EXPECT_TRUE(KVRClient_SendEventToCurrentUser("Menu", "onApplicationWillPause", 0, nullptr));
    bool const toggle = session->GetEventToggle();
    EXPECT_FALSE(session->GetEventBuffer(toggle ? 1 : 0).IsEmpty());
    EXPECT_TRUE(KVRClient_FlushEvents());
    EXPECT_TRUE(session->GetEventBuffer(0).IsEmpty());
    EXPECT_TRUE(session->GetEventBuffer(1).IsEmpty());
    EXPECT_EQ(Kernel::GetInstance()->GetCurrentGame(), nullptr);

    static int hookCalls = 0;
    auto hook = [](unsigned char, const void *, void *) { ++hookCalls; };
    EXPECT_TRUE(KVRClient_InstallCurrentUserEventHook("Menu", "onShow", hook, nullptr));
    EXPECT_FALSE(KVRClient_InstallCurrentUserEventHook("Menu", "onShow", hook, nullptr));
    KVRClient_UninstallCurrentUserEventHook("Menu", "onShow");
    EXPECT_TRUE(KVRClient_InstallCurrentUserEventHook("Menu", "onShow", hook, nullptr));
}

} // namespace
