/*
 * Exposes leaderboard requests and their cached results to scripts. Each callback takes its
 * arguments through CallbackArguments, hands the work to gRanking, and returns the number of
 * values it wrote to results. A script starts an upload or a download, polls getOperationStatus
 * until it is no longer kProcessing, and then reads the total, its own position or the result
 * rows. Without a gRanking the getters answer with fallback values, while the callbacks that start
 * a request put the pointer through KESSUM_API_CHECK first.
 */
#include "plugin/ranking/rankingPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/OperationStatus.h"
#include "plugin/ranking/Ranking.h"

namespace {

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

int Callback_ranking_getTotalScores(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gRanking != nullptr ? gRanking->GetTotal() : 0);
    return 1;
}

int Callback_ranking_getMyPosition(int, AIVariable const *, AIVariable *results)
{
    // -1 marks the lack of a ranking object, so a script can tell it from position 0.
    results[0] = AIVariable(gRanking != nullptr ? gRanking->GetMyPosition() : -1);
    return 1;
}

int Callback_ranking_uploadScore(int count, AIVariable const *arguments, AIVariable *)
{
    // The pointer check has to come first, because the status check after it calls through
    // gRanking.
    KESSUM_API_CHECK(gRanking, "gRanking", "Callback_ranking_uploadScore", 69);
    // One request at a time: RankingSTEAM has a single set of fields for the board, score and
    // custom ints, which a second request would share with the running one.
    KESSUM_API_CHECK(gRanking->GetOperationStatus() != OperationStatus::kProcessing,
                     "gRanking->GetOperationStatus() != kProcessing", "Callback_ranking_uploadScore", 70);
    int const replayIndex = CallbackArguments::ReadInt(count, arguments, 0);
    int const score = CallbackArguments::ReadInt(count, arguments, 1);
    AIVariable table = CallbackArguments::At(count, arguments, 2);
    // The third argument is optional. A nil is swapped for a new table, so the size and element
    // calls below have a real table to work on.
    if (table.IsNil())
        table = CallEngine(&AIEngineAPI::table_newInstance, {});
    AIVariable const size = CallEngine(&AIEngineAPI::table_getSize, {table});
    KESSUM_API_CHECK(size.GetNumberValue() <= float(Ranking::MAX_CUSTOM_INTS),
                     "KVRX::table.getSize(tCustomInts) <= Ranking::MAX_CUSTOM_INTS",
                     "Callback_ranking_uploadScore", 71);
    int32_t customInts[Ranking::MAX_CUSTOM_INTS] = {};
    // Copies until the table or the array runs out. The size is asked for again on each pass, and
    // the negated comparison also stops on NaN. With 3 entries the pass for i = 3 breaks, since 3
    // > 3 is false, and the remaining ints stay 0.
    for (int i = 0; i < Ranking::MAX_CUSTOM_INTS; ++i) {
        if (!(CallEngine(&AIEngineAPI::table_getSize, {table}).GetNumberValue() > float(i)))
            break;
        // The checked truncation of script numbers: NaN and numbers out of
        // range read as the lowest int.
        customInts[i] = int32_t(int(CallEngine(&AIEngineAPI::table_getAt, {table, AIVariable(i)})));
    }
    // customInts lives on this stack frame, so an implementation that uploads later must copy the
    // values during the call.
    gRanking->UploadScore(replayIndex, score, customInts);
    return 0;
}

// Shared body of downloadTop and downloadFriends. The line argument is the number reported by the
// status check, and the null check reports one less: downloadTop passes 97, so its checks report
// 96 and 97.
int DownloadScores(bool friends, int count, AIVariable const *arguments, char const *callback, int line)
{
    KESSUM_API_CHECK(gRanking, "gRanking", callback, line - 1);
    KESSUM_API_CHECK(gRanking->GetOperationStatus() != OperationStatus::kProcessing,
                     "gRanking->GetOperationStatus() != kProcessing", callback, line);
    gRanking->DownloadScores(friends, CallbackArguments::ReadInt(count, arguments, 0),
                             CallbackArguments::ReadInt(count, arguments, 1),
                             CallbackArguments::ReadInt(count, arguments, 2));
    return 0;
}

int Callback_ranking_downloadTop(int count, AIVariable const *arguments, AIVariable *)
{
    return DownloadScores(false, count, arguments, "Callback_ranking_downloadTop", 97);
}

int Callback_ranking_downloadFriends(int count, AIVariable const *arguments, AIVariable *)
{
    return DownloadScores(true, count, arguments, "Callback_ranking_downloadFriends", 117);
}

int Callback_ranking_downloadMyPosition(int count, AIVariable const *arguments, AIVariable *)
{
    KESSUM_API_CHECK(gRanking, "gRanking", "Callback_ranking_downloadMyPosition", 134);
    KESSUM_API_CHECK(gRanking->GetOperationStatus() != OperationStatus::kProcessing,
                     "gRanking->GetOperationStatus() != kProcessing", "Callback_ranking_downloadMyPosition",
                     135);
    gRanking->DownloadMyPosition(CallbackArguments::ReadInt(count, arguments, 0));
    return 0;
}

int Callback_ranking_enumResults(int count, AIVariable const *arguments, AIVariable *results)
{
    // Rows are added to the caller's own table. Nothing here empties it first, so a script that
    // reuses a table should clear it itself.
    AIVariable const target = CallbackArguments::At(count, arguments, 0);
    // A local copy of the results, so the rows added and the count returned come from the same set
    // even while engine calls run in between. With no ranking object it is empty and the count is
    // 0.
    std::vector<Ranking::Score> const scores =
        gRanking != nullptr ? gRanking->GetResults() : std::vector<Ranking::Score>();
    for (Ranking::Score const &score : scores) {
        AIVariable const entry = CallEngine(&AIEngineAPI::hashtable_newInstance, {});
        CallEngine(&AIEngineAPI::hashtable_add, {entry, AIVariable("id"), AIVariable(score.iUser)});
        CallEngine(&AIEngineAPI::hashtable_add, {entry, AIVariable("position"), AIVariable(score.iPosition)});
        // The score is handed over as unsigned, so a score of -1 would be converted to 4294967295.
        CallEngine(&AIEngineAPI::hashtable_add,
                   {entry, AIVariable("score"), AIVariable(static_cast<unsigned int>(score.iScore))});
        AIVariable const customInts = CallEngine(&AIEngineAPI::table_newInstance, {});
        // Adds all the ints of the score, including zeros that filled up a shorter table at
        // upload; the original table length is not kept.
        for (int32_t value : score.aCustomInts)
            CallEngine(&AIEngineAPI::table_add, {customInts, AIVariable(value)});
        CallEngine(&AIEngineAPI::hashtable_add, {entry, AIVariable("customInts"), customInts});
        CallEngine(&AIEngineAPI::table_add, {target, entry});
    }
    results[0] = AIVariable(int(scores.size()));
    return 1;
}

int Callback_ranking_getOperationStatus(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gRanking != nullptr ? gRanking->GetOperationStatus() : OperationStatus::kError);
    return 1;
}

// Each row gives the script name, the callback, the result names, the argument names and a help
// text. A row with an empty result name belongs to a callback that returns 0, so the two must be
// changed together.
KVRX::AIFunction const kRankingFunctions[] = {
    {"getTotalScores", &Callback_ranking_getTotalScores, "nCount", "",
     "Returns the number of score records returned by last query.", nullptr},
    {"getMyPosition", &Callback_ranking_getMyPosition, "nPosition", "",
     "Returns the position of the current player previously downloaded.", nullptr},
    {"uploadScore", &Callback_ranking_uploadScore, "", "replayIndex, score, tCustomInts",
     "Starts uploading the score.", nullptr},
    {"downloadTop", &Callback_ranking_downloadTop, "", "replayIndex, offset, count",
     "Starts downloading top scores.", nullptr},
    {"downloadFriends", &Callback_ranking_downloadFriends, "", "replayIndex, offset, count",
     "Starts downloading scores for friends of the current user.", nullptr},
    {"downloadMyPosition", &Callback_ranking_downloadMyPosition, "", "replayIndex",
     "Starts downloading position in the leaderboards.", nullptr},
    {"enumResults", &Callback_ranking_enumResults, "nCount", "tResults",
     "Fills the table with cached results from previous download operation. Each entry is a hashtable "
     "consisting "
     "of user ID (id), position in the board (position), score (score), custom data (customInts).",
     nullptr},
    {"getOperationStatus", &Callback_ranking_getOperationStatus, "nStatus", "", "", nullptr},
};

} // namespace

// Passes pointers to the tables with their sizes. kRankingFunctions has static storage, so the
// pointer stays valid for as long as the package needs it.
rankingPackage::rankingPackage()
    : ScriptPackage("ranking", kRankingFunctions, KESSUM_TABLE_SIZE(kRankingFunctions),
                    OperationStatus::kConstants, KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
