#pragma once

// Leaderboards through Steam's user statistics. Each operation is a job on
// the job thread: it finds the board "B%03d", makes the request of its kind
// and waits for the results, which the Steam handlers take on the window
// thread while kessnet.update pumps them. An upload attaches the replay of
// the board's index; a download of exactly one score fetches the replay
// attached to it into replay slot 1 of that level.

#include "plugin/core/SteamCallbacks.h"
#include "plugin/jobs/IJobProcessor.h"
#include "plugin/ranking/Ranking.h"

class RankingSTEAM : public Ranking, public IJobProcessor
{
public:
    enum JobKind
    {
        kJobUpload = 0,
        kJobDownloadScores = 1,
        kJobDownloadMyPosition = 2,
    };

    RankingSTEAM();
    // Drops every pending call result.
    ~RankingSTEAM() override;

    void UploadScore(int boardIndex, int score, int32_t const customInts[MAX_CUSTOM_INTS]) override;
    void DownloadScores(bool friends, int boardIndex, int offset, int count) override;
    void DownloadMyPosition(int boardIndex) override;
    void Process(int kind) override;

private:
    // Statistics, or null with the failure logged and the status kError.
    ISteamUserStats *StatsOrError();
    // Waits while the step is 0 and the job thread runs; true when it is 4.
    bool WaitForStep();
    void Fail(char const *format, int value = 0);

    void OnBoardFound(LeaderboardFindResult_t const *result, bool ioFailure);
    void OnScoreUploaded(LeaderboardScoreUploaded_t const *result, bool ioFailure);
    void OnScoresDownloaded(LeaderboardScoresDownloaded_t const *result, bool ioFailure);
    void OnContentDownloaded(RemoteStorageDownloadUGCResult_t const *result, bool ioFailure);
    void OnFileShared(RemoteStorageFileShareResult_t const *result, bool ioFailure);
    void OnContentAttached(LeaderboardUGCSet_t const *result, bool ioFailure);

    int iBoardIndex = 0;
    SteamLeaderboard_t hBoard = 0;
    std::atomic<int> iStep{0};
    std::atomic<int> iJobKind{kJobUpload};
    bool bFriends = false;
    int iOffset = 0;
    int iCount = 0;
    int iScore = 0;
    int32_t aUploadInts[MAX_CUSTOM_INTS] = {};

    SteamCallResultMember<RankingSTEAM, LeaderboardFindResult_t> oBoardFound;
    SteamCallResultMember<RankingSTEAM, LeaderboardScoreUploaded_t> oScoreUploaded;
    SteamCallResultMember<RankingSTEAM, LeaderboardScoresDownloaded_t> oScoresDownloaded;
    SteamCallResultMember<RankingSTEAM, RemoteStorageDownloadUGCResult_t> oContentDownloaded;
    SteamCallResultMember<RankingSTEAM, RemoteStorageFileShareResult_t> oFileShared;
    SteamCallResultMember<RankingSTEAM, LeaderboardUGCSet_t> oContentAttached;
};
