#include "KessumTestSupport.h"
#include "platform/steam/SteamAPI.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace SteamStandInTests {

using KessumTestSupport::KessumTest;

// Records what it receives as "callback <text>" or "result <text> <io>".
class RecordingHandler : public SteamCallbackHandler
{
public:
    // The payload is read as a zero-terminated text, so the size a test queues counts the
    // terminator: "stored" has six characters and is queued with 7.
    void Run(void const *data) override
    {
        aRuns.push_back("callback " + std::string(static_cast<char const *>(data)));
        // The hook runs after the record is made, so a handler that changes registrations from
        // inside its own run still shows that run.
        if (pOnRun)
            pOnRun();
    }
    // The call number goes on the end, so a test can tell which request was answered: a failed
    // "lost" is recorded as "result lost io #" and its number.
    void Run(void const *data, bool ioFailure, SteamAPICall_t call) override
    {
        aRuns.push_back("result " + std::string(static_cast<char const *>(data)) + (ioFailure ? " io" : "") +
                        " #" + std::to_string(call));
    }
    std::vector<std::string> aRuns;
    // A plain function pointer takes only lambdas without captures, so whatever the hook needs has
    // to be reachable as a global.
    void (*pOnRun)() = nullptr;
};

// Steam runs strictly inside the base fixture's lifetime: it is started after the base set-up and
// shut down before the base tear-down.
class SteamStandIn_ : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown.
        ASSERT_TRUE(SteamAPI_Init());
    }
    void TearDown() override
    {
        SteamAPI_Shutdown();
        KessumTest::TearDown();
    }
};

using SteamStandInIdentity = KessumTest;
using SteamStandInDelivery = SteamStandIn_;

TEST_F(SteamStandInIdentity, IdentityComesFromTheEnvironment)
{
    setenv("VANTILE_STEAM_APPID", "2200", 1);
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_NE(SteamUser(), nullptr);
    // Only the app ID is set by this test; the user ID and the names come from what the base
    // fixture prepared.
    EXPECT_EQ(SteamUser()->GetSteamID(), 76561197960287930ull);
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Rhea");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(76561197960287932ull), "Ines");
    // The local user's own ID gives the persona name, and the unknown ID 0 gives an empty text,
    // not null.
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(76561197960287930ull), "Rhea");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(0), "");
    EXPECT_EQ(SteamUtils()->GetAppID(), 2200u);
    EXPECT_NE(SteamUserStats(), nullptr);
    EXPECT_NE(SteamRemoteStorage(), nullptr);
    // The storage path is the base folder, then the app ID, then the user ID, so two games or two
    // users do not share files.
    EXPECT_EQ(SteamStandIn::GetStorageFolder(), oFolder.string() + "/2200/76561197960287930");
    SteamAPI_Shutdown();
    // The variable belongs to the whole process and would otherwise give later tests the app ID
    // 2200.
    unsetenv("VANTILE_STEAM_APPID");
    // After the shutdown these accessors answer null, so code must ask again after a new start and
    // not keep the pointers.
    EXPECT_EQ(SteamClient(), nullptr);
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
}

// With no ID configured the first start makes one and writes it to a file; the second start has to
// come up with the same ID.
TEST_F(SteamStandInIdentity, AnUnconfiguredUserIDIsMadeOnceAndKept)
{
    unsetenv("VANTILE_STEAM_USER_ID");
    ASSERT_TRUE(SteamAPI_Init());
    // Copied out before the shutdown, since SteamUser() gives null afterwards.
    uint64_t const first = SteamUser()->GetSteamID();
    SteamAPI_Shutdown();
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(SteamUser()->GetSteamID(), first);
    SteamAPI_Shutdown();
    // The file lies directly in the base folder, outside the app's own folder, and holds the ID as
    // decimal text.
    std::ifstream kept(oFolder / "user-id");
    uint64_t stored = 0;
    kept >> stored;
    EXPECT_EQ(stored, first);
}

TEST_F(SteamStandInIdentity, InitFailsWhenToldTo)
{
    setenv("VANTILE_STEAM_FAIL", "1", 1);
    EXPECT_FALSE(SteamAPI_Init());
    EXPECT_EQ(SteamUser(), nullptr);
    // Without a running Steam nothing is queued, and the call number 0 says so.
    EXPECT_EQ(SteamStandIn::QueueCallResult(1104, "x", 2), 0u);
}

TEST_F(SteamStandInDelivery, CallbacksRunOnlyInsideRunCallbacks)
{
    RecordingHandler handler;
    RecordingHandler other;
    SteamAPI_RegisterCallback(&handler, kSteamCallbackUserStatsStored);
    SteamAPI_RegisterCallback(&other, kSteamCallbackUserStatsReceived);
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsStored, "stored", 7);
    EXPECT_TRUE(handler.aRuns.empty());
    SteamAPI_RunCallbacks();
    std::vector<std::string> const expected = {"callback stored"};
    EXPECT_EQ(handler.aRuns, expected);
    EXPECT_TRUE(other.aRuns.empty());
    // Every callback of the id, until unregistered.
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsStored, "again", 6);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(handler.aRuns.size(), 2u);
    // Takes the handler alone, without an ID. The callback queued afterwards finds no receiver, so
    // the count stays at 2.
    SteamAPI_UnregisterCallback(&handler);
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsStored, "gone", 5);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(handler.aRuns.size(), 2u);
}

TEST_F(SteamStandInDelivery, ResultsWaitForTheirRegistrationAndRunOnce)
{
    RecordingHandler handler;
    SteamAPICall_t const call = SteamStandIn::QueueCallResult(1104, "found", 6);
    SteamAPICall_t const failed = SteamStandIn::QueueCallResult(1105, "lost", 5, true);
    EXPECT_NE(call, 0u);
    EXPECT_NE(failed, call);
    SteamAPI_RunCallbacks(); // nobody registered yet: kept
    EXPECT_EQ(SteamStandIn::GetPendingCount(), 2u);
    // One handler may wait for several calls at once; the earlier pump must not have thrown their
    // results away.
    SteamAPI_RegisterCallResult(&handler, call);
    SteamAPI_RegisterCallResult(&handler, failed);
    SteamAPI_RunCallbacks();
    std::vector<std::string> const expected = {"result found #" + std::to_string(call),
                                               "result lost io #" + std::to_string(failed)};
    EXPECT_EQ(handler.aRuns, expected);
    // The second pump shows that a delivered result is gone: the handler still has two runs and
    // nothing is pending.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(handler.aRuns.size(), 2u);
    EXPECT_EQ(SteamStandIn::GetPendingCount(), 0u);
}

TEST_F(SteamStandInDelivery, UnregisteredResultIsNotDelivered)
{
    RecordingHandler handler;
    SteamAPICall_t const call = SteamStandIn::QueueCallResult(1106, "uploaded", 9);
    SteamAPI_RegisterCallResult(&handler, call);
    SteamAPI_UnregisterCallResult(&handler, call);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(handler.aRuns.empty());
}

// Global because the hook of the first handler cannot capture the second one.
RecordingHandler *gSecondHandler = nullptr;

// The dispatch must look again whether a handler is still registered before it runs it. Walking a
// list fixed at the start would call the second handler although the first has just removed it.
TEST_F(SteamStandInDelivery, AHandlerMayUnregisterAnotherDuringADispatch)
{
    RecordingHandler first;
    RecordingHandler second;
    gSecondHandler = &second;
    first.pOnRun = [] { SteamAPI_UnregisterCallback(gSecondHandler); };
    SteamAPI_RegisterCallback(&first, kSteamCallbackUserAchievementStored);
    SteamAPI_RegisterCallback(&second, kSteamCallbackUserAchievementStored);
    SteamStandIn::QueueCallback(kSteamCallbackUserAchievementStored, "TROP001", 8);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.aRuns.size(), 1u);
    EXPECT_TRUE(second.aRuns.empty());
}

TEST_F(SteamStandInDelivery, ConfiguredDelayHoldsDeliveryForThatManyPumps)
{
    // The fixture has already started Steam without a delay, so it is restarted for the new
    // setting to take effect.
    SteamAPI_Shutdown();
    setenv("VANTILE_STEAM_DELAY_PUMPS", "2", 1);
    ASSERT_TRUE(SteamAPI_Init());
    RecordingHandler handler;
    SteamAPICall_t const call = SteamStandIn::QueueCallResult(1104, "late", 5);
    SteamAPI_RegisterCallResult(&handler, call);
    SteamAPI_RunCallbacks();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(handler.aRuns.empty());
    // With a delay of 2 the first two pumps deliver nothing and the third one does.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(handler.aRuns.size(), 1u);
}

TEST_F(SteamStandInDelivery, ResultsRegisteredOnAnotherThreadReachTheWindowThread)
{
    RecordingHandler handler;
    std::thread requester([&] {
        for (int i = 0; i < 50; ++i)
            SteamAPI_RegisterCallResult(&handler, SteamStandIn::QueueCallResult(1105, "entries", 8));
    });
    std::thread::id const self = std::this_thread::get_id();
    // The handler's list is filled by the pump on this same thread, so reading its size here needs
    // no lock.
    while (handler.aRuns.size() < 50) {
        SteamAPI_RunCallbacks();
        EXPECT_EQ(std::this_thread::get_id(), self);
    }
    requester.join();
    // One more pump after the join shows that no result is delivered twice.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(handler.aRuns.size(), 50u);
}

} // namespace SteamStandInTests
