/*
 * Holds the state shared by the leaderboard services; the getters lock oMutex and return copies,
 * so callers may keep a result while a job writes new ones.
 */
#include "plugin/ranking/Ranking.h"

#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"

Ranking *gRanking = nullptr;

// Starting as kError keeps a script that polls before the first operation from waiting for one.
Ranking::Ranking() : iStatus(OperationStatus::kError) { LogMessage("Ranking: create"); }

std::vector<Ranking::Score> Ranking::GetResults()
{
    std::lock_guard<std::mutex> lock(oMutex);
    return aResults;
}

int Ranking::GetMyPosition()
{
    std::lock_guard<std::mutex> lock(oMutex);
    return iMyPosition;
}

int Ranking::GetTotal()
{
    std::lock_guard<std::mutex> lock(oMutex);
    return iTotal;
}
