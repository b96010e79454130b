#include "KessumTestSupport.h"
#include "platform/steam/SteamAPI.h"
#include "plugin/Kessum.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace TrophySTEAMTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;
using KVRX::AIVariable;

class KessumTrophy : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        unsetenv("VANTILE_STEAM_ACHIEVEMENTS");
    }
    void TearDown() override
    {
        KessumTest::TearDown();
        unsetenv("VANTILE_STEAM_ACHIEVEMENTS");
    }

    static std::vector<AIVariable> Trophy(char const *name, std::vector<AIVariable> const &arguments = {})
    {
        return KessumTestSupport::CallPackage(2, name, arguments);
    }
    static void Update() { KessumTestSupport::CallPackage(6, "update"); }
    static int Status() { return int(Trophy("getOperationStatus")[0]); }

    // Init, pumped until the statistics came.
    static void Init()
    {
        // Asserts inside a void helper leave only the helper, so a failed start is reported here
        // while the calling test goes on.
        Trophy("startInit");
        Update();
        ASSERT_EQ(Status(), 4);
    }

    // The path is made of the app ID 480 and the fixture's user ID, and the file holds one name
    // per line. A file that does not exist reads as an empty text.
    std::string AchievementsFile() const
    {
        std::ifstream file(oFolder / "480" / "76561197960287930" / "achievements");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

// The status is 2 before any request, 0 while the answer is awaited and 4 once the statistics have
// come in a pump.
TEST_F(KessumTrophy, InitReachesSuccessWhenTheStatsArrive)
{
    KessumTestSupport::StartGame();
    EXPECT_EQ(Status(), 2);
    Trophy("startInit");
    EXPECT_EQ(Status(), 0);
    EXPECT_TRUE(Logged("M KM: Trophy: requesting stats"));
    EXPECT_FALSE(Logged("M KM: Trophy: user stats received"));
    Update();
    EXPECT_EQ(Status(), 4);
    EXPECT_TRUE(Logged("M KM: Trophy: user stats received"));
    // The flag stays false on Steam: init may run again.
    Trophy("startInit");
    EXPECT_EQ(Status(), 0);
}

TEST_F(KessumTrophy, AnUnlockedAchievementIsStoredAndReported)
{
    KessumTestSupport::StartGame();
    Init();
    Engine().aLog.clear();
    // The number is cut to 7 and padded to three digits, which gives the name TROP007.
    Trophy("unlock", {AIVariable(7.9f)});
    EXPECT_TRUE(Logged("M KM: Trophy: unlocking achievement 7"));
    // The status keeps its value until Steam answers.
    EXPECT_EQ(Status(), 4);
    // The file is written by the unlock itself, before the pump; only the reports of it wait for
    // the callbacks.
    EXPECT_EQ(AchievementsFile(), "TROP007\n");
    Update();
    EXPECT_TRUE(Logged("M KM: Trophy: user stats stored"));
    EXPECT_TRUE(Logged("M KM: Trophy: achievement saved: TROP007 (0/0)"));

    // Kept over a restart; unlocking it again reports no new achievement.
    KessumTestSupport::StopGame();
    KessumTestSupport::StartGame();
    Init();
    bool achieved = false;
    // The return value says whether Steam knows the name, the flag whether it is unlocked: TROP008
    // is known but still locked.
    EXPECT_TRUE(SteamUserStats()->GetAchievement("TROP007", &achieved));
    EXPECT_TRUE(achieved);
    EXPECT_TRUE(SteamUserStats()->GetAchievement("TROP008", &achieved));
    EXPECT_FALSE(achieved);
    Engine().aLog.clear();
    Trophy("unlock", {AIVariable(7)});
    Update();
    EXPECT_TRUE(Logged("M KM: Trophy: user stats stored"));
    // Storing is reported again, but the callback for a single achievement comes only when it is
    // newly unlocked.
    EXPECT_FALSE(Logged("M KM: Trophy: achievement saved: TROP007 (0/0)"));
}

TEST_F(KessumTrophy, AnAchievementSteamDoesNotKnowIsAnError)
{
    setenv("VANTILE_STEAM_ACHIEVEMENTS", "TROP001;TROP003", 1);
    KessumTestSupport::StartGame();
    // Before the statistics came, nothing can be set.
    Trophy("unlock", {AIVariable(1)});
    // The refused unlock leaves the status at 2 without waiting for a frame.
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: SetAchievement(TROP001) failed"));
    Init();
    Trophy("unlock", {AIVariable(2)});
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: SetAchievement(TROP002) failed"));
    Trophy("unlock", {AIVariable(3)});
    // The stored callback for TROP003 brings the status back from 2 to 4, so an earlier refusal
    // does not stick.
    Update();
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(AchievementsFile(), "TROP003\n");
}

TEST_F(KessumTrophy, CallbacksOfAnotherGameAreIgnored)
{
    KessumTestSupport::StartGame();
    Trophy("startInit");
    // The second ID equals 480 in its low 32 bits, so a comparison cut to 32 bits would take it
    // for this game.
    struct
    {
        uint64_t gameID;
        char const *what;
    } const others[] = {{481, "another id"}, {480 | (uint64_t(1) << 32), "high bits set"}};
    for (auto const &other : others) {
        UserStatsReceived_t received{other.gameID, 1, 0};
        UserStatsStored_t stored{other.gameID, 1};
        // Zeroed so that the progress fields read 0, which the log prints as (0/0).
        UserAchievementStored_t achievement{};
        achievement.m_nGameID = other.gameID;
        strcpy(achievement.m_rgchAchievementName, "TROP009");
        SteamStandIn::QueueCallback(kSteamCallbackUserStatsReceived, &received, sizeof(received));
        SteamStandIn::QueueCallback(kSteamCallbackUserStatsStored, &stored, sizeof(stored));
        SteamStandIn::QueueCallback(kSteamCallbackUserAchievementStored, &achievement, sizeof(achievement));
    }
    // The stand-in's own answer to startInit is queued first.
    Engine().aLog.clear();
    // This one pump delivers the game's own answer and the six foreign callbacks; only the first
    // may change the status or be logged.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(Status(), 4);
    EXPECT_FALSE(Logged("M KM: Trophy: user stats stored"));
    EXPECT_FALSE(Logged("M KM: Trophy: achievement saved: TROP009 (0/0)"));
    Trophy("startInit");
    for (auto const &other : others) {
        UserStatsReceived_t failed{other.gameID, 2, 0};
        SteamStandIn::QueueCallback(kSteamCallbackUserStatsReceived, &failed, sizeof(failed));
    }
    // The stand-in's answer succeeds; the failures of the others do not count.
    Update();
    EXPECT_EQ(Status(), 4);
    // The same error under the game's own ID does get through, which shows that the foreign ones
    // were dropped for their ID and not for their content.
    UserStatsReceived_t ours{480, 2, 0};
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsReceived, &ours, sizeof(ours));
    Update();
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: request stats failed; error=2"));
}

TEST_F(KessumTrophy, SteamFailuresShowInTheStatus)
{
    KessumTestSupport::StartGame();
    // The first value is the result of the statistics request, the second that of storing. A third
    // argument of false makes the calls themselves fail.
    SteamStandIn::SetUserStatsResults(5, 1);
    Trophy("startInit");
    Update();
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: request stats failed; error=5"));

    SteamStandIn::SetUserStatsResults(1, 8);
    Init();
    Trophy("unlock", {AIVariable(4)});
    Update();
    EXPECT_TRUE(Logged("W KM: Trophy: stats not stored; error=8"));
    // A store that fails in its callback is logged but leaves the status at 4, and nothing was
    // written to the file.
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(AchievementsFile(), "");

    SteamStandIn::SetUserStatsResults(1, 1, false);
    Trophy("unlock", {AIVariable(4)});
    // When the call itself returns false, no callback is awaited: the status is 2 at once, without
    // a pump.
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: StoreStats() failed"));
    Trophy("startInit");
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Trophy: RequestCurrentStats() failed"));
}

// Two different lacks are tested: before a game starts there is no trophy object at all, and with
// Steam failing there is one that warns and refuses each request.
TEST_F(KessumTrophy, WithoutSteamOrAGame)
{
    Trophy("startInit");
    EXPECT_TRUE(Logged("W KM: API check failed: gTrophy (Callback_trophy_startInit:22)"));
    EXPECT_EQ(Status(), 2);
    setenv("VANTILE_STEAM_FAIL", "1", 1);
    KessumTestSupport::StartGame();
    Trophy("startInit");
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Steam not initialized"));
    // Cleared so that the second warning about Steam must come from the unlock and not from
    // startInit.
    Engine().aLog.clear();
    Trophy("unlock", {AIVariable(1)});
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("M KM: Trophy: unlocking achievement 1"));
    EXPECT_TRUE(Logged("W KM: Steam not initialized"));
}

} // namespace TrophySTEAMTests
