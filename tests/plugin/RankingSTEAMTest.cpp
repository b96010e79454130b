/*
 * Runs the ranking functions of script package 1 and checks what a script would see of them:
 * status, totals, positions, result tables, log lines and the board files. The fixture backs the
 * engine's table and hash table calls with one static store, so what the plug-in writes through
 * the engine can be read back as plain containers. A test starts the game, seeds boards through
 * SteamStandIn, starts an operation and calls Finish(), which pumps updates until the status
 * leaves 0. Scripts give a board by number, and the same board is named B000, B001 and so on in
 * seeds and files.
 */
#include "KessumTestSupport.h"
#include "RecordingReplayStore.h"
#include "platform/steam/SteamAPI.h"
#include "plugin/Kessum.h"
#include "plugin/save/ReplayBlobStore.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace RankingSTEAMTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;
using KessumTestSupport::Text;
using KVRX::AIVariable;

// Uploads made by the plug-in land on a board under this id, so the board file checks build their
// expected rows from it.
constexpr uint64_t kLocal = 76561197960287930ull;
constexpr uint64_t kTomas = 76561197960287931ull;
constexpr uint64_t kInes = 76561197960287932ull;
constexpr uint64_t kStranger = 76561197960287999ull;

// Tables and hash tables of the recording engine: a table is a list of
// values, a hash table a map; both are handles to entries kept here.
struct Containers
{
    // Handles are the addresses of these entries. A deque keeps its elements in place when it
    // grows at the end, whereas a vector would move them and break handles already given out.
    std::deque<std::vector<AIVariable>> aTables;
    std::deque<std::map<std::string, AIVariable>> aHashTables;
};

// The engine callbacks below are lambdas without captures, so they reach the containers through
// this function instead of through the fixture.
Containers &Store()
{
    static Containers containers;
    return containers;
}

// Finds a table by comparing the handle with the address of each stored table. A value that is no
// handle, a hash table's handle or an unknown one gives null, so the caller has to allow for that:
// table_getSize, for one, then answers 0.
std::vector<AIVariable> *TableOf(AIVariable const &v)
{
    for (auto &table : Store().aTables)
        if (v.IsHandle() && v.GetHandleValue() == &table)
            return &table;
    return nullptr;
}

std::map<std::string, AIVariable> *HashTableOf(AIVariable const &v)
{
    for (auto &table : Store().aHashTables)
        if (v.IsHandle() && v.GetHandleValue() == &table)
            return &table;
    return nullptr;
}

// Builds a blob of the full size with the packed frame count in its first 4 bytes and a mark in
// byte 4, the first byte after the count. Different marks let a test tell which blob reached the
// replay store.
std::vector<unsigned char> ReplayBlob(uint32_t count, unsigned char mark)
{
    std::vector<unsigned char> blob(ReplayBlobStore::kBlobSize, 0);
    memcpy(blob.data(), &count, 4);
    blob[4] = mark;
    return blob;
}

class KessumRanking : public KessumTest
{
protected:
    // Emptying the store makes each test start without the tables of the one before; handles from
    // an earlier test are invalid from here on.
    void SetUp() override
    {
        KessumTest::SetUp();
        Store().aTables.clear();
        Store().aHashTables.clear();
        gReplayBlobStore = &oReplays;
        KVRX::AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
        // In these callbacks the return value is the number of results written to r: 1 where r[0]
        // is set, 0 where nothing is.
        api->table_newInstance = [](int, AIVariable const *, AIVariable *r) {
            Store().aTables.emplace_back();
            r[0].SetHandleValue(&Store().aTables.back());
            return 1;
        };
        api->table_getSize = [](int, AIVariable const *a, AIVariable *r) {
            std::vector<AIVariable> *table = TableOf(a[0]);
            r[0] = AIVariable(table != nullptr ? int(table->size()) : 0);
            return 1;
        };
        // Indexes count from 0. An index outside the table returns no result and leaves r[0] as it
        // was, so nothing is read past the vector.
        api->table_getAt = [](int, AIVariable const *a, AIVariable *r) {
            std::vector<AIVariable> *table = TableOf(a[0]);
            int const i = int(a[1]);
            if (table == nullptr || i < 0 || i >= int(table->size()))
                return 0;
            r[0] = (*table)[size_t(i)];
            return 1;
        };
        api->table_add = [](int, AIVariable const *a, AIVariable *) {
            if (std::vector<AIVariable> *table = TableOf(a[0]))
                table->push_back(a[1]);
            return 0;
        };
        api->hashtable_newInstance = [](int, AIVariable const *, AIVariable *r) {
            Store().aHashTables.emplace_back();
            r[0].SetHandleValue(&Store().aHashTables.back());
            return 1;
        };
        // The key is stored as text, and adding a key twice keeps the later value.
        api->hashtable_add = [](int, AIVariable const *a, AIVariable *) {
            if (auto *table = HashTableOf(a[0]))
                (*table)[Text(a[1])] = a[2];
            return 0;
        };
    }
    // The global points at a member of this fixture, so it must be cleared before the fixture goes
    // away. The base is torn down first, while the replay store is still in place.
    void TearDown() override
    {
        KessumTest::TearDown();
        gReplayBlobStore = nullptr;
    }

    static std::vector<AIVariable> Ranking(char const *name, std::vector<AIVariable> const &arguments = {})
    {
        return KessumTestSupport::CallPackage(1, name, arguments);
    }
    // As the tests use them, 0 means an operation is running, 4 that it succeeded, and 2 both that
    // one failed and that none has run yet.
    static int Status() { return int(Ranking("getOperationStatus")[0]); }

    // Pumps kessnet.update as a game's frames do until the operation ends.
    static int Finish()
    {
        // The limit keeps a stuck operation from hanging the run: after 10 seconds the status is
        // still 0, which fails the caller's comparison with 2 or 4.
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Status() == 0 && std::chrono::steady_clock::now() < until) {
            KessumTestSupport::CallPackage(6, "update");
            usleep(5000);
        }
        return Status();
    }

    // Makes a table as a script would pass it, with numbers held as floats. An empty one serves as
    // the output argument of enumResults, which appends its entries to it.
    static AIVariable NewTable(std::vector<float> const &values)
    {
        Store().aTables.emplace_back();
        for (float value : values)
            Store().aTables.back().push_back(AIVariable(value));
        AIVariable handle;
        handle.SetHandleValue(&Store().aTables.back());
        return handle;
    }

    std::filesystem::path AppFile(std::string const &relative) const { return oFolder / "480" / relative; }
    // Reads the whole board file, one row per score: user id, score, content number, count of
    // custom integers, then the integers. A file that does not exist reads as an empty string.
    std::string BoardText(char const *board) const
    {
        std::ifstream file(AppFile("leaderboards/" + std::string(board)));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Four levels, 0 to 3, so board 3 is the last one with a replay slot and board 5 has none.
    KessumTestSupport::RecordingReplayStore oReplays{4};
};

// Before any operation the status is already 2, the position is -1 for unknown and the total is 0.
// The order of the names matters as well, since each is compared at its index.
TEST_F(KessumRanking, PackageTableAndStatusBeforeAnyOperation)
{
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(1);
    ASSERT_EQ(package->GetFunctionCount(), 8u);
    char const *const names[] = {"getTotalScores", "getMyPosition",     "uploadScore",
                                 "downloadTop",    "downloadFriends",   "downloadMyPosition",
                                 "enumResults",    "getOperationStatus"};
    for (unsigned int i = 0; i < 8; ++i)
        EXPECT_STREQ(package->GetFunctionAt(i)->pName, names[i]);
    KessumTestSupport::StartGame();
    EXPECT_EQ(Status(), 2);
    EXPECT_EQ(int(Ranking("getMyPosition")[0]), -1);
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 0);
}

// Uploads twice to the same board and then reads the result back. The second upload replaces the
// first row instead of adding one, so the total stays 1.
TEST_F(KessumRanking, AnUploadedScoreCarriesItsReplayAndShowsInTheTopList)
{
    KessumTestSupport::StartGame();
    Ranking("uploadScore", {AIVariable(3), AIVariable(1200), AIVariable()});
    EXPECT_TRUE(Logged("M KM: Uploading score..."));
    EXPECT_EQ(Status(), 0);
    // The status was 0 just above because nothing had pumped updates yet; only the calls inside
    // Finish() let the upload end.
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("M KM: Ranking: replay uploaded"));
    EXPECT_EQ(int(Ranking("getMyPosition")[0]), 0);
    // Eight zero integers and the shared replay (content 1).
    EXPECT_EQ(BoardText("B003"), std::to_string(kLocal) + " 1200 1 8 0 0 0 0 0 0 0 0\n");
    std::ifstream content(AppFile("ugc/1"), std::ios::binary);
    std::vector<unsigned char> const shared{std::istreambuf_iterator<char>(content), {}};
    // The full blob size: a 4-byte count and room for 8100 frames of 12 bytes, 4 + 97200 = 97204.
    ASSERT_EQ(shared.size(), 97204u);
    // The recording store marks level L with L + 100, so 103 proves that the replay of level 3 was
    // the one shared.
    EXPECT_EQ(shared[4], 103);

    // The last value, 8.9, has to arrive as 8: custom integers are cut, not rounded.
    Ranking("uploadScore", {AIVariable(3), AIVariable(1500), NewTable({1, 2, 3, 4, 5, 6, 7, 8.9f})});
    EXPECT_EQ(Finish(), 4);
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 1);
    // The row has 17 digits of id and 26 more characters, 43 in all. Cutting at 46 therefore still
    // lets the start of an unwanted second row show up. The content number is 2 because the new
    // replay was shared as new content.
    EXPECT_EQ(BoardText("B003").substr(0, 46), std::to_string(kLocal) + " 1500 2 8 1 2 3 4 5 6 7 8\n");

    Ranking("downloadTop", {AIVariable(3), AIVariable(0), AIVariable(10)});
    // The range is logged with its last offset included: 0 + 10 - 1 = 9.
    EXPECT_TRUE(Logged("M KM: Downloading scores 0 -> 9; friends: 0; board: 3"));
    EXPECT_EQ(Finish(), 4);
    AIVariable const results = NewTable({});
    // enumResults returns how many entries it added, and each entry is a hash table whose
    // customInts value is a table of its own.
    ASSERT_EQ(int(Ranking("enumResults", {results})[0]), 1);
    std::vector<AIVariable> const &list = *TableOf(results);
    ASSERT_EQ(list.size(), 1u);
    auto const &entry = *HashTableOf(list[0]);
    EXPECT_EQ(int(entry.at("id")), 1);
    EXPECT_EQ(int(entry.at("position")), 0);
    EXPECT_EQ(int(entry.at("score")), 1500);
    std::vector<AIVariable> const &ints = *TableOf(entry.at("customInts"));
    ASSERT_EQ(ints.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(int(ints[size_t(i)]), i + 1);
}

// The check runs before anything starts, so the status keeps its initial 2 and the upload line is
// never logged. Eight values, as in the test above, are still accepted.
TEST_F(KessumRanking, MoreThanEightCustomIntsAreRefused)
{
    KessumTestSupport::StartGame();
    Ranking("uploadScore", {AIVariable(3), AIVariable(10), NewTable({1, 2, 3, 4, 5, 6, 7, 8, 9})});
    EXPECT_TRUE(Logged("W KM: API check failed: KVRX::table.getSize(tCustomInts) <= Ranking::MAX_CUSTOM_INTS "
                       "(Callback_ranking_uploadScore:71)"));
    EXPECT_EQ(Status(), 2);
    EXPECT_FALSE(Logged("M KM: Uploading score..."));
}

TEST_F(KessumRanking, TheTopListSkipsZeroScoresAndOneScoreBringsItsReplay)
{
    KessumTestSupport::StartGame();
    SteamStandIn::SeedLeaderboardScore("B003", kTomas, 500, {7, 8}, ReplayBlob(2, 0xAB));
    SteamStandIn::SeedLeaderboardScore("B003", kInes, 300, {}, {});
    SteamStandIn::SeedLeaderboardScore("B003", kStranger, 0, {}, {});
    Ranking("downloadTop", {AIVariable(3), AIVariable(0), AIVariable(10)});
    EXPECT_EQ(Finish(), 4);
    // The total counts all three rows of the board, the zero score included, while enumResults
    // leaves that one out and returns 2.
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 3);
    AIVariable const results = NewTable({});
    EXPECT_EQ(int(Ranking("enumResults", {results})[0]), 2);
    auto const &first = *HashTableOf((*TableOf(results))[0]);
    auto const &second = *HashTableOf((*TableOf(results))[1]);
    EXPECT_EQ(int(first.at("score")), 500);
    EXPECT_EQ(int(first.at("position")), 0);
    EXPECT_EQ(int((*TableOf(first.at("customInts")))[1]), 8);
    EXPECT_EQ(int(second.at("score")), 300);
    EXPECT_EQ(int(second.at("position")), 1);
    EXPECT_NE(int(first.at("id")), int(second.at("id")));
    // More than one score: no replay.
    EXPECT_TRUE(oReplays.aDecoded.empty());

    // A range of exactly one score also fetches the attached replay and hands it to the replay
    // store.
    Ranking("downloadTop", {AIVariable(3), AIVariable(0), AIVariable(1)});
    EXPECT_EQ(Finish(), 4);
    AIVariable const one = NewTable({});
    ASSERT_EQ(int(Ranking("enumResults", {one})[0]), 1);
    int const tomas = int((*HashTableOf((*TableOf(one))[0])).at("id"));
    ASSERT_EQ(oReplays.aDecoded.size(), 1u);
    // Level 3, slot 1, and as owner the same id that the script finds in the result entry, so a
    // script can match a ghost to its score.
    EXPECT_EQ(oReplays.aDecoded[0], "3/1/" + std::to_string(tomas));
    EXPECT_EQ(oReplays.aLastDecoded, ReplayBlob(2, 0xAB));

    // The second score alone has no replay.
    Ranking("downloadTop", {AIVariable(3), AIVariable(1), AIVariable(1)});
    // Offset 1 is the 300 score, seeded without a replay. With a single score asked for, the
    // missing replay makes the whole operation fail.
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(Logged("W KM: Score has invalid attached UGC"));
}

// Positions count from 0. A player without a score is no failure: the operation ends in 4 and the
// position is -1.
TEST_F(KessumRanking, FriendsAndPositions)
{
    KessumTestSupport::StartGame();
    SteamStandIn::SeedLeaderboardScore("B001", kStranger, 900, {}, {});
    SteamStandIn::SeedLeaderboardScore("B001", kInes, 300, {}, {});
    Ranking("downloadMyPosition", {AIVariable(1)});
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("W KM: Ranking: my score not found"));
    EXPECT_EQ(int(Ranking("getMyPosition")[0]), -1);

    SteamStandIn::SeedLeaderboardScore("B001", kLocal, 400, {}, {});
    Ranking("downloadMyPosition", {AIVariable(1)});
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("M KM: My position = 1"));
    // 400 falls between 900 and 300, hence position 1.
    EXPECT_EQ(int(Ranking("getMyPosition")[0]), 1);

    Ranking("downloadFriends", {AIVariable(1), AIVariable(0), AIVariable(10)});
    EXPECT_EQ(Finish(), 4);
    AIVariable const results = NewTable({});
    // The 900 score is left out because its owner is no friend, yet the two others keep their
    // positions on the full board, 1 and 2, instead of being counted again from 0.
    ASSERT_EQ(int(Ranking("enumResults", {results})[0]), 2);
    EXPECT_EQ(int((*HashTableOf((*TableOf(results))[0])).at("position")), 1);
    EXPECT_EQ(int((*HashTableOf((*TableOf(results))[1])).at("position")), 2);
}

TEST_F(KessumRanking, AStartWhileProcessingChangesNothing)
{
    KessumTestSupport::StartGame();
    SteamStandIn::SeedLeaderboardScore("B002", kInes, 300, {}, {});
    SteamStandIn::SeedLeaderboardScore("B002", kTomas, 200, {}, {});
    Ranking("downloadMyPosition", {AIVariable(2)});
    EXPECT_EQ(Finish(), 4);
    // A total of 2 is needed first, so that its drop to 0 shows that the next download has begun
    // its work.
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 2);
    Ranking("downloadTop", {AIVariable(2), AIVariable(0), AIVariable(5)});
    // The job clears the total while it looks the board up (the answer
    // waits for the next pump).
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // This loop must not pump updates as Finish() does: the download could then end, and the
    // starts below would no longer meet a running operation.
    while (int(Ranking("getTotalScores")[0]) != 0 && std::chrono::steady_clock::now() < until)
        usleep(5000);
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 0);
    Ranking("uploadScore", {AIVariable(2), AIVariable(10)});
    Ranking("downloadFriends", {AIVariable(2), AIVariable(0), AIVariable(5)});
    Ranking("downloadMyPosition", {AIVariable(2)});
    for (char const *line : {"W KM: API check failed: gRanking->GetOperationStatus() != kProcessing "
                             "(Callback_ranking_uploadScore:70)",
                             "W KM: API check failed: gRanking->GetOperationStatus() != kProcessing "
                             "(Callback_ranking_downloadFriends:117)",
                             "W KM: API check failed: gRanking->GetOperationStatus() != kProcessing "
                             "(Callback_ranking_downloadMyPosition:135)"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(Finish(), 4);
    EXPECT_EQ(int(Ranking("getTotalScores")[0]), 2);
    // No row with score 10 appears, so the refused upload left the board alone. The seeds had no
    // replay and no integers, which the rows show as the highest 64-bit number and a count of 0.
    EXPECT_EQ(BoardText("B002"), std::to_string(kInes) + " 300 18446744073709551615 0\n" +
                                     std::to_string(kTomas) + " 200 18446744073709551615 0\n");
}

TEST_F(KessumRanking, FailuresEndInError)
{
    KessumTestSupport::StartGame();
    SteamStandIn::SetLeaderboardMissing("B004");
    Ranking("downloadTop", {AIVariable(4), AIVariable(0), AIVariable(5)});
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(Logged("W KM: Find leaderboard failed"));

    Ranking("downloadTop", {AIVariable(2), AIVariable(0), AIVariable(5)});
    // Board 2 has no scores in this test, and the failure is reported by the download step, not by
    // the search for the board.
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(Logged("W KM: Download score failed"));

    // A stored replay that cannot be shared.
    SteamStandIn::SetRemoteWriteFailure("replayToUpload");
    Ranking("uploadScore", {AIVariable(2), AIVariable(10)});
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(Logged("W KM: Failed to write tmp replay file"));
    SteamStandIn::SetRemoteWriteFailure("");

    // A downloaded replay with no frames is not decoded.
    SteamStandIn::SeedLeaderboardScore("B000", kTomas, 10, {}, ReplayBlob(0, 1));
    Ranking("downloadTop", {AIVariable(0), AIVariable(0), AIVariable(1)});
    // A wrong frame count only costs the replay: the scores were downloaded, so the status is 4. A
    // wrong size, below, fails the read of the content and with it the operation.
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("W KM: Replay: replay 0 refused: 0 packed frames (1 to 8100)"));
    // A short one is refused by its size.
    SteamStandIn::SeedLeaderboardScore("B000", kTomas, 10, {}, std::vector<unsigned char>(100, 1));
    Ranking("downloadTop", {AIVariable(0), AIVariable(0), AIVariable(1)});
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(Logged("W KM: UGCRead(): expected 97204 bytes; got 100 bytes"));
    EXPECT_TRUE(oReplays.aDecoded.empty());
}

// Ranks are 32-bit: a range that starts before rank 1, holds no score or
// ends past the last rank (a NaN offset reads as the lowest int) is
// refused with a warning, and the operation ends in error at once.
TEST_F(KessumRanking, DownloadRangesOutsideTheRanksAreRefused)
{
    KessumTestSupport::StartGame();
    float const nan = std::nanf("");
    struct Case
    {
        float fOffset;
        float fCount;
        char const *pWarning;
    } const cases[] = {
        {nan, 10.0f, "W KM: Ranking: download of 10 scores from -2147483648 refused"},
        {-1.0f, 10.0f, "W KM: Ranking: download of 10 scores from -1 refused"},
        {0.0f, 0.0f, "W KM: Ranking: download of 0 scores from 0 refused"},
        {0.0f, nan, "W KM: Ranking: download of -2147483648 scores from 0 refused"},
        {2147483520.0f, 128.0f, "W KM: Ranking: download of 128 scores from 2147483520 refused"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWarning);
        // Cleared for each case so that the count below sees only its own lines: 2, one from each
        // of the two functions.
        Engine().aLog.clear();
        for (char const *name : {"downloadTop", "downloadFriends"}) {
            Ranking(name, {AIVariable(3), AIVariable(c.fOffset), AIVariable(c.fCount)});
            // Read without Finish(), because a refused range must end in error before any update
            // is pumped.
            EXPECT_EQ(Status(), 2);
        }
        EXPECT_EQ(std::count(Engine().aLog.begin(), Engine().aLog.end(), std::string(c.pWarning)), 2);
        for (std::string const &line : Engine().aLog)
            EXPECT_EQ(line.find("M KM: Downloading scores"), std::string::npos) << line;
    }
    // The last rank still ends a range: 2147483520 + 127 - 1 = 2147483646.
    Ranking("downloadTop", {AIVariable(3), AIVariable(2147483520.0f), AIVariable(127.0f)});
    EXPECT_TRUE(Logged("M KM: Downloading scores 2147483520 -> 2147483646; friends: 0; board: 3"));
    Finish();
}

// Custom integers are script numbers truncated toward zero; NaN and numbers
// past the int range read as the lowest int.
TEST_F(KessumRanking, CustomIntsOutsideTheIntRangeReadAsTheLowest)
{
    KessumTestSupport::StartGame();
    // NaN and 3.0e9 lie outside the int range, -2.5 is cut to -2, and the five integers not given
    // are stored as 0 to make up eight.
    Ranking("uploadScore", {AIVariable(3), AIVariable(10), NewTable({std::nanf(""), 3.0e9f, -2.5f})});
    EXPECT_EQ(Finish(), 4);
    EXPECT_EQ(BoardText("B003"), std::to_string(kLocal) + " 10 1 8 -2147483648 -2147483648 -2 0 0 0 0 0\n");
}

TEST_F(KessumRanking, ReplaysOfTheFirstAndPastTheLastLevel)
{
    KessumTestSupport::StartGame();
    // Board 0 is a level like the others.
    Ranking("uploadScore", {AIVariable(0), AIVariable(42)});
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("M KM: Ranking: replay uploaded"));
    // The replay store has levels 0 to 3: a board past them has no slot to
    // fill, and the download still succeeds.
    SteamStandIn::SeedLeaderboardScore("B005", kTomas, 10, {}, ReplayBlob(2, 1));
    Ranking("downloadTop", {AIVariable(5), AIVariable(0), AIVariable(1)});
    EXPECT_EQ(Finish(), 4);
    EXPECT_TRUE(Logged("W KM: Replay: replay to decode index out of bounds (index=5, subindex=1)"));
    EXPECT_TRUE(oReplays.aDecoded.empty());
}

// The variable is set before StartGame() so that it is in place when the game starts. The
// operation announces itself, then ends in error without a pump.
TEST_F(KessumRanking, WithoutSteam)
{
    setenv("VANTILE_STEAM_FAIL", "1", 1);
    KessumTestSupport::StartGame();
    Ranking("downloadMyPosition", {AIVariable(1)});
    EXPECT_TRUE(Logged("M KM: Downloading my position"));
    EXPECT_TRUE(Logged("W KM: Steam not initialized"));
    EXPECT_EQ(Status(), 2);
}

} // namespace RankingSTEAMTests
