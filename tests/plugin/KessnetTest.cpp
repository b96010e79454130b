#include "KessumTestSupport.h"
#include "platform/steam/SteamAPI.h"
#include "plugin/Kessum.h"
#include "plugin/core/Events.h"
#include "plugin/kessnet/KessnetSTEAM.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"

#include <cstring>
#include <string>
#include <vector>

namespace KessnetTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;
using KessumTestSupport::Text;

using KessumKessnet = KessumTest;

// The ids the test environment configures.
constexpr uint64_t kLocalSteamID = 76561197960287930ull; // low 32 bits: 22202
// One above the local id, so its low 32 bits are 22203; the fixture lists it among the friends as
// Tomas.
constexpr uint64_t kTomasSteamID = 76561197960287931ull;

// Calls a kessnet function by name through the package table, as the engine
// does; gives its results.
std::vector<KVRX::AIVariable> Call(char const *name, std::vector<KVRX::AIVariable> const &arguments = {})
{
    // Index 6 is the place of kessnet in the package order that KessumEntryTest.cpp pins down.
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(6);
    for (unsigned int i = 0; i < package->GetFunctionCount(); ++i) {
        KVRX::AIFunction const *function = package->GetFunctionAt(i);
        if (strcmp(function->pName, name) != 0)
            continue;
        // The callback returns how many results it wrote and only those are copied out, so a
        // function called this way must write at most eight.
        KVRX::AIVariable results[8];
        int const n = function->pCallback(int(arguments.size()), arguments.data(), results);
        return std::vector<KVRX::AIVariable>(results, results + n);
    }
    // ADD_FAILURE records the failure and goes on; FAIL would not compile here, since it returns
    // without a value.
    ADD_FAILURE() << "no kessnet." << name;
    return {};
}

// gKessnet and the other service pointers stay null until this event has been handled.
void StartGame() { Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStarted, 0, nullptr); }

TEST_F(KessumKessnet, ConnectedWithTheConfiguredUser)
{
    // A user whose Steam id is 1 tells the names of Steam ids 0 and 1 apart.
    setenv("VANTILE_STEAM_FRIENDS", "1=Uno", 1);
    StartGame();
    EXPECT_EQ(SteamStandIn::GetOverlayNotificationPosition(), 1);
    // Just past the table (entries 0 and 1): the null identity and the name
    // of Steam id 0.
    uint64_t steamID = 99;
    // The 99 put in beforehand proves that the zero comes from the copied bytes.
    memcpy(&steamID, gKessnet->GetUserIDData(2), 8);
    EXPECT_EQ(steamID, 0u);
    std::string name = "?";
    gKessnet->GetUserName(name, 2);
    EXPECT_EQ(name, "");
    EXPECT_EQ(gKessnet->GetStatus(), Kessnet::kConnected);
    // Id 0 is kept for the null identity, so the local user, met first, gets 1.
    EXPECT_EQ(gKessnet->GetMyID(), 1u);
    EXPECT_EQ(gKessnet->GetMyName(), "Rhea");
    EXPECT_STREQ(gKessnet->GetUserIDString(1), "22202");
    EXPECT_EQ(Text(Call("getMyName")[0]), "Rhea");
    EXPECT_EQ(int(Call("getMyID")[0]), 1);
    EXPECT_EQ(int(Call("getStatus")[0]), 1);
    EXPECT_EQ(int(Call("getNetStatus")[0]), 1);
    // 2 is kDisconnected: a signed-in user is not yet connected to anything here, unlike the two
    // statuses above, which read 1 (kConnected).
    EXPECT_EQ(int(Call("getConnectionStatus")[0]), 2);
    EXPECT_EQ(Text(Call("getRegion")[0]), "eu");
    EXPECT_TRUE(Call("isOnlineParentalAllowed")[0] == true);
    EXPECT_TRUE(Call("isOnlineChatAllowed")[0] == true);
    EXPECT_FALSE(KessumTest::Logged("M KM: SteamAPI_Init() failed"));
}

TEST_F(KessumKessnet, FailedSteamStartIsLoggedAndLeavesTheServiceDisconnected)
{
    setenv("VANTILE_STEAM_FAIL", "1", 1);
    StartGame();
    std::vector<std::string> const expected = {"M KM: ThreadJobs: create", "M KM: Kessnet: create",
                                               "M KM: SteamAPI_Init() failed", "M KM: Net: create"};
    // An ASSERT, because begin() + 4 below needs at least four lines to exist.
    ASSERT_GE(Log().size(), 4u);
    // The failure line stands between the creation of Kessnet and that of Net, so the start
    // carries on past it.
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 4), expected);
    EXPECT_EQ(gKessnet->GetStatus(), Kessnet::kDisconnected);
    EXPECT_EQ(gKessnet->GetMyID(), 0u);
    EXPECT_EQ(gKessnet->GetMyName(), "");
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamRemoteStorage(), nullptr);
    // Every later service is still created.
    EXPECT_NE(gNet, nullptr);
    // Vornak is created last, so its line shows that the start ran through to the end.
    EXPECT_TRUE(KessumTest::Logged("M KM: Vornak: create"));
    EXPECT_EQ(Text(Call("getMyName")[0]), "");
    EXPECT_EQ(int(Call("getStatus")[0]), 2);
    // The null id stays the null id: the first identity met gets 1.
    auto *kessnet = static_cast<KessnetSTEAM *>(gKessnet);
    EXPECT_STREQ(gKessnet->GetUserIDString(0), "NULL_ID");
    EXPECT_EQ(kessnet->GetUserID(kTomasSteamID), 1u);
    EXPECT_EQ(gKessnet->FindUserIDFromData(&kTomasSteamID), 1u);
}

TEST_F(KessumKessnet, UserIDsAreHandedOutOncePerSteamID)
{
    StartGame();
    auto *kessnet = static_cast<KessnetSTEAM *>(gKessnet);
    // The start already gave the local user 1, so asking again adds nothing. Tomas then takes 2,
    // and the repeats must give the same numbers.
    EXPECT_EQ(kessnet->GetUserID(kLocalSteamID), 1u);
    EXPECT_EQ(kessnet->GetUserID(kTomasSteamID), 2u);
    EXPECT_EQ(kessnet->GetUserID(kLocalSteamID), 1u);
    EXPECT_EQ(kessnet->GetUserID(kTomasSteamID), 2u);
    EXPECT_STREQ(gKessnet->GetUserIDString(0), "NULL_ID");
    EXPECT_STREQ(gKessnet->GetUserIDString(2), "22203");
    // Id 3 has not been handed out yet; the same id has a text further down, once the stranger
    // holds it.
    EXPECT_STREQ(gKessnet->GetUserIDString(3), "INVALID_ID");
    EXPECT_EQ(gKessnet->GetUserIDSize(), 8);

    uint64_t steamID = 0;
    memcpy(&steamID, gKessnet->GetUserIDData(2), 8);
    EXPECT_EQ(steamID, kTomasSteamID);
    // steamID still holds Tomas's id, so the zero shows that an id outside the table yields eight
    // zero bytes rather than leaving old ones.
    memcpy(&steamID, gKessnet->GetUserIDData(7), 8);
    EXPECT_EQ(steamID, 0u);

    uint32_t userID = 99;
    uint64_t const stranger = 0x0110000100abcdefull;
    gKessnet->GetUserIDFromData(userID, &stranger);
    EXPECT_EQ(userID, 3u);
    EXPECT_STREQ(gKessnet->GetUserIDString(3), "11259375"); // 0x00abcdef
    // Null data maps to the null identity and overwrites the 3 left in userID.
    gKessnet->GetUserIDFromData(userID, nullptr);
    EXPECT_EQ(userID, 0u);
    // The null identity, Rhea, Tomas and the stranger make four; the null data added no entry.
    EXPECT_EQ(kessnet->GetUserIDCount(), 4u);

    // What a peer sends only finds users already met; the null identity
    // and unknown ones give 0 and add nothing.
    uint64_t const invented = 0x0110000100fedcbaull;
    uint64_t const null = 0;
    EXPECT_EQ(gKessnet->FindUserIDFromData(&kTomasSteamID), 2u);
    EXPECT_EQ(gKessnet->FindUserIDFromData(&stranger), 3u);
    EXPECT_EQ(gKessnet->FindUserIDFromData(&invented), 0u);
    EXPECT_EQ(gKessnet->FindUserIDFromData(&null), 0u);
    EXPECT_EQ(gKessnet->FindUserIDFromData(nullptr), 0u);
    EXPECT_EQ(kessnet->GetUserIDCount(), 4u);

    std::string name;
    gKessnet->GetUserName(name, 2);
    EXPECT_EQ(name, "Tomas");
    gKessnet->GetUserName(name, 1);
    EXPECT_EQ(name, "Rhea");
    // The stranger has an id but is not among the configured friends, so the previous name is
    // replaced by an empty one.
    gKessnet->GetUserName(name, 3);
    EXPECT_EQ(name, "");
    gKessnet->GetUserName(name, 50);
    EXPECT_EQ(name, "");
}

TEST_F(KessumKessnet, UserIDTextKeepsTheLowThirtyTwoBits)
{
    StartGame();
    auto *kessnet = static_cast<KessnetSTEAM *>(gKessnet);
    // The low half is all ones, which must print as unsigned; read as signed it would give -1.
    uint32_t const id = kessnet->GetUserID(0x01100001ffffffffull);
    EXPECT_STREQ(gKessnet->GetUserIDString(id), "4294967295");
}

TEST_F(KessumKessnet, RegionIsEmptyUntilInitialised)
{
    // Built by hand instead of through StartGame, so that the state between construction and Init
    // can be seen.
    auto *kessnet = new KessnetSTEAM();
    EXPECT_EQ(kessnet->GetRegion(), "");
    kessnet->Init();
    EXPECT_EQ(kessnet->GetRegion(), "eu");
    delete kessnet;
    // Without a game the package gives the neutral values.
    EXPECT_EQ(Text(Call("getRegion")[0]), "");
    EXPECT_EQ(int(Call("getMyID")[0]), 0);
}

TEST_F(KessumKessnet, EnableVisualLogReadsAMissingArgumentAsOff)
{
    // The fixture leaves the flag off and the calls alternate on, off, on, off, so a call that did
    // nothing would be noticed.
    Call("enableVisualLog", {KVRX::AIVariable(true)});
    EXPECT_TRUE(IsVisualLogEnabled());
    Call("enableVisualLog");
    EXPECT_FALSE(IsVisualLogEnabled());
    Call("enableVisualLog", {KVRX::AIVariable("yes")});
    EXPECT_TRUE(IsVisualLogEnabled());
    Call("enableVisualLog", {KVRX::AIVariable(false)});
    EXPECT_FALSE(IsVisualLogEnabled());
}

TEST_F(KessumKessnet, ConnectChecksTheStatus)
{
    StartGame();
    Engine().aLog.clear();
    EXPECT_TRUE(Call("connect").empty());
    std::vector<std::string> const expected = {
        "W KM: API check failed: gKessnet->GetStatus() != kConnected (Callback_kessnet_connect:222)"};
    EXPECT_EQ(Log(), expected);
    // Needed before the second start: a start while services are running keeps them, and the
    // failing Steam would never be tried.
    Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);

    setenv("VANTILE_STEAM_FAIL", "1", 1);
    StartGame();
    Engine().aLog.clear();
    Call("connect");
    // With Steam failed the status is kDisconnected, so the check passes silently.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(int(Call("getConnectionStatus")[0]), 2);
}

TEST_F(KessumKessnet, UpdateChecksItsServicesInOrder)
{
    Call("update");
    std::vector<std::string> expected = {"W KM: API check failed: gKessnet (Callback_kessnet_update:105)"};
    EXPECT_EQ(Log(), expected);

    StartGame();
    // The pointer is kept and put back, so that TearDown's stop event still finds the service to
    // destroy. The same goes for gMatching below.
    Net *const net = gNet;
    gNet = nullptr;
    Engine().aLog.clear();
    Call("update");
    expected = {"W KM: API check failed: gNet (Callback_kessnet_update:106)"};
    EXPECT_EQ(Log(), expected);
    gNet = net;

    Matching *const matching = gMatching;
    gMatching = nullptr;
    Engine().aLog.clear();
    // Queued so that a drain running ahead of the failed check would show as an empty queue.
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("onQueued"));
    Call("update");
    expected = {"W KM: API check failed: gMatching (Callback_kessnet_update:107)"};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(Events::GetCount(), 1); // nothing drained
    gMatching = matching;
}

TEST_F(KessumKessnet, UpdateRunsSteamCallbacksThenDrainsTheQueue)
{
    StartGame();
    Engine().aLog.clear();
    SteamStandIn::QueueWarning(1, "disk full");
    SteamStandIn::QueueWarning(0, "hello");
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("onQueued"));
    Call("update");
    std::vector<std::string> const log = {"M KM: STEAM ERROR: disk full", "M KM: STEAM INFO: hello"};
    EXPECT_EQ(Log(), log);
    std::vector<std::string> const sent = {"ModelA.onQueued()"};
    EXPECT_EQ(Engine().aSent, sent);
    EXPECT_EQ(Events::GetCount(), 0);
}

} // namespace KessnetTests
