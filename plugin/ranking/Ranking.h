#pragma once

// The leaderboard service (gRanking): one board per replay index. Each
// operation runs as a job; scripts poll the status and read the results
// once it has left kProcessing.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class Ranking
{
public:
    static constexpr int MAX_CUSTOM_INTS = 8;

    struct Score
    {
        uint32_t iUser = 0;
        int32_t iPosition = 0; // 0-based
        int32_t iScore = 0;
        int32_t aCustomInts[MAX_CUSTOM_INTS] = {};
    };

    virtual ~Ranking() = default;
    virtual void UploadScore(int boardIndex, int score, int32_t const customInts[MAX_CUSTOM_INTS]) = 0;
    virtual void DownloadScores(bool friends, int boardIndex, int offset, int count) = 0;
    virtual void DownloadMyPosition(int boardIndex) = 0;

    int GetOperationStatus() const { return iStatus.load(); }
    // The results, my position and the total are guarded: the job thread and
    // the Steam handlers write them while scripts may read.
    std::vector<Score> GetResults();
    int GetMyPosition();
    int GetTotal();

protected:
    Ranking();

    std::atomic<int> iStatus;
    std::mutex oMutex;
    std::vector<Score> aResults;
    int iMyPosition = -1;
    int iTotal = 0;
};

extern Ranking *gRanking;
