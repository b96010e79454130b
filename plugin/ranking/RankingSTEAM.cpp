/*
 * Runs leaderboard operations on Steam: a public call stores its request, sets the status to
 * kProcessing and queues a job, and Process finds the board and starts the wanted request. Steam's
 * answers arrive in the On... handlers, which may start a further request or end the step. Two
 * states work together: iStep tells the waiting job how a step ended (0 still running, 4 done, 2
 * failed), and iStatus tells scripts about the whole operation. The waiting job does not dispatch
 * Steam callbacks itself, so they have to run on another thread.
 */
#include "plugin/ranking/RankingSTEAM.h"

#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"
#include "plugin/jobs/ThreadJobs.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/save/ReplayBlobStore.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

char const kReplayToUploadFile[] = "replayToUpload";

// The replay fetched from a leaderboard score.
unsigned char gDownloadedReplay[ReplayBlobStore::kBlobSize];

// Gives 0 when there is no network service to convert the ID.
uint32_t UserIDOfSteamID(uint64_t steamID)
{
    uint32_t user = 0;
    if (gKessnet != nullptr)
        gKessnet->GetUserIDFromData(user, &steamID);
    return user;
}

// A missing job service counts as stopping, so a wait cannot outlive it.
bool JobThreadStopping() { return gThreadJobs == nullptr || gThreadJobs->IsStopping(); }

} // namespace

RankingSTEAM::RankingSTEAM()
    : oBoardFound(this, &RankingSTEAM::OnBoardFound), oScoreUploaded(this, &RankingSTEAM::OnScoreUploaded),
      oScoresDownloaded(this, &RankingSTEAM::OnScoresDownloaded),
      oContentDownloaded(this, &RankingSTEAM::OnContentDownloaded),
      oFileShared(this, &RankingSTEAM::OnFileShared), oContentAttached(this, &RankingSTEAM::OnContentAttached)
{
}

// The pending calls are cancelled first because their handlers point to this object; an answer
// after its end would reach freed memory.
RankingSTEAM::~RankingSTEAM()
{
    oBoardFound.Cancel();
    oScoreUploaded.Cancel();
    oScoresDownloaded.Cancel();
    oContentDownloaded.Cancel();
    oFileShared.Cancel();
    oContentAttached.Cancel();
    std::lock_guard<std::mutex> lock(oMutex);
    aResults.clear();
}

// Tests gThreadJobs as well, because the callers use it for AddJob without another check. On null
// the status is already kError, so they can simply return.
ISteamUserStats *RankingSTEAM::StatsOrError()
{
    ISteamUserStats *stats = SteamUserStats();
    if (stats == nullptr || gThreadJobs == nullptr) {
        LogError("Steam not initialized");
        iStatus = OperationStatus::kError;
        return nullptr;
    }
    return stats;
}

void RankingSTEAM::UploadScore(int boardIndex, int score, int32_t const customInts[MAX_CUSTOM_INTS])
{
    LogMessage("Uploading score...");
    if (StatsOrError() == nullptr)
        return;
    iScore = score;
    memcpy(aUploadInts, customInts, sizeof(aUploadInts));
    iBoardIndex = boardIndex;
    // Set before the job is queued: set afterwards, it could overwrite the result of a job that
    // had already finished, and scripts would poll forever.
    iStatus = OperationStatus::kProcessing;
    gThreadJobs->AddJob(this, kJobUpload);
}

// Offsets count from 0 and ranks from 1: offset 10 with count 5 asks for ranks 11 to 15. The range
// test subtracts because offset + count could overflow; offset 2147483647 with count 1 is refused
// since 1 > 0. A refused range sets kError, so polling ends.
void RankingSTEAM::DownloadScores(bool friends, int boardIndex, int offset, int count)
{
    // Ranks are 32-bit: the range asked for must start at rank 1 or later
    // and end by the last one (a huge or NaN script number reads as an end
    // of the int range).
    if (offset < 0 || count < 1 || count > INT32_MAX - offset) {
        LogWarning("Ranking: download of %d scores from %d refused", count, offset);
        iStatus = OperationStatus::kError;
        return;
    }
    LogMessage("Downloading scores %d -> %d; friends: %d; board: %d", offset, offset + count - 1,
               friends ? 1 : 0, boardIndex);
    if (StatsOrError() == nullptr)
        return;
    iStatus = OperationStatus::kProcessing;
    {
        std::lock_guard<std::mutex> lock(oMutex);
        // Emptied before the job starts, so a failed download does not leave the scores of an
        // earlier one to be read.
        aResults.clear();
    }
    bFriends = friends;
    iBoardIndex = boardIndex;
    iOffset = offset;
    iCount = count;
    gThreadJobs->AddJob(this, kJobDownloadScores);
}

void RankingSTEAM::DownloadMyPosition(int boardIndex)
{
    LogMessage("Downloading my position");
    if (StatsOrError() == nullptr)
        return;
    iBoardIndex = boardIndex;
    iStatus = OperationStatus::kProcessing;
    gThreadJobs->AddJob(this, kJobDownloadMyPosition);
}

// Looks every 100 ms whether a handler has ended the step. Only 4 gives true; a failure or a
// stopping job thread gives false, and Process turns that into kError.
bool RankingSTEAM::WaitForStep()
{
    while (iStep.load() == 0 && !JobThreadStopping())
        usleep(100 * 1000);
    return iStep.load() == 4;
}

// Ends the step as failed. `value` fills a %d in the format; for a format without one it is
// ignored.
void RankingSTEAM::Fail(char const *format, int value)
{
    LogError(format, value);
    iStep = 2;
}

// Blocks the job thread through two steps: finding the board, then the request itself. The second
// step may span several Steam calls, because iStep stays 0 until the last handler of the chain
// sets it.
void RankingSTEAM::Process(int kind)
{
    ISteamUserStats *stats = SteamUserStats();
    {
        std::lock_guard<std::mutex> lock(oMutex);
        // Reset first, so a failed search does not leave the total of another board.
        iTotal = 0;
    }
    // Must come before the request is made; a later reset could wipe out an answer that had
    // already arrived.
    iStep = 0;
    iJobKind = kind;
    char name[32];
    // The board's name comes from its index with at least three digits: 7 gives "B007".
    snprintf(name, sizeof(name), "B%03d", iBoardIndex);
    if (stats == nullptr) {
        iStatus = OperationStatus::kError;
        return;
    }
    oBoardFound.Set(stats->FindLeaderboard(name));
    if (!WaitForStep()) {
        iStatus = OperationStatus::kError;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(oMutex);
        iTotal = stats->GetLeaderboardEntryCount(hBoard);
    }
    // Still 4 from the board search; without the reset the next wait would return at once as a
    // success.
    iStep = 0;
    if (kind == kJobUpload) {
        oScoreUploaded.Set(stats->UploadLeaderboardScore(hBoard, k_ELeaderboardUploadScoreMethodKeepBest,
                                                         iScore, aUploadInts, MAX_CUSTOM_INTS));
    } else if (kind == kJobDownloadScores) {
        // Steam's rank range counts from 1 and includes both ends, hence offset + 1 to offset +
        // count. For friends Steam ignores the range, so there may be more entries than asked for.
        oScoresDownloaded.Set(stats->DownloadLeaderboardEntries(
            hBoard, bFriends ? k_ELeaderboardDataRequestFriends : k_ELeaderboardDataRequestGlobal,
            iOffset + 1, iOffset + iCount));
    } else {
        ISteamUser *user = SteamUser();
        uint64_t const me = user != nullptr ? user->GetSteamID() : 0;
        oScoresDownloaded.Set(stats->DownloadLeaderboardEntriesForUsers(hBoard, &me, 1));
    }
    // Written last, after the handlers have stored their results, so a script that sees the status
    // leave kProcessing can read them complete.
    iStatus = WaitForStep() ? OperationStatus::kSuccess : OperationStatus::kError;
}

void RankingSTEAM::OnBoardFound(LeaderboardFindResult_t const *result, bool ioFailure)
{
    if (ioFailure || result->m_bLeaderboardFound == 0) {
        Fail("Find leaderboard failed");
        return;
    }
    // Stored before the step ends, because Process uses the board as soon as its wait returns.
    hBoard = result->m_hSteamLeaderboard;
    iStep = 4;
}

// Serves two jobs and tells them apart by iJobKind: one's own position needs just the first entry,
// a score list needs them all. A list of exactly one entry also fetches the replay attached to it,
// and the step then ends in OnContentDownloaded.
void RankingSTEAM::OnScoresDownloaded(LeaderboardScoresDownloaded_t const *result, bool ioFailure)
{
    ISteamUserStats *stats = SteamUserStats();
    if (iJobKind.load() == kJobDownloadMyPosition) {
        // Having no score on the board is a valid answer: the position becomes -1 and the
        // operation succeeds.
        if (!ioFailure && result->m_cEntryCount == 0) {
            LogError("Ranking: my score not found");
            {
                std::lock_guard<std::mutex> lock(oMutex);
                iMyPosition = -1;
            }
            iStep = 4;
            return;
        }
        if (ioFailure || result->m_cEntryCount < 0 || stats == nullptr) {
            Fail("Download my score failed");
            return;
        }
        LeaderboardEntry_t entry{};
        if (!stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, 0, &entry, nullptr,
                                                  0)) {
            Fail("GetDownloadedLeaderboardEntry() failed");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(oMutex);
            // Steam's rank 1 is position 0.
            iMyPosition = entry.m_nGlobalRank - 1;
        }
        LogMessage("My position = %d", entry.m_nGlobalRank - 1);
        iStep = 4;
        return;
    }

    if (ioFailure || result->m_cEntryCount < 1 || stats == nullptr) {
        Fail("Download score failed");
        return;
    }
    UGCHandle_t content = k_UGCHandleInvalid;
    for (int i = 0; i < result->m_cEntryCount; ++i) {
        LeaderboardEntry_t entry{};
        Score score;
        if (!stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, i, &entry,
                                                  score.aCustomInts, MAX_CUSTOM_INTS))
            continue;
        score.iUser = UserIDOfSteamID(entry.m_steamIDUser);
        // Entries with a score of 0 are left out, so there may be fewer results than
        // m_cEntryCount.
        if (entry.m_nScore == 0)
            continue;
        score.iPosition = entry.m_nGlobalRank - 1;
        score.iScore = entry.m_nScore;
        {
            std::lock_guard<std::mutex> lock(oMutex);
            aResults.push_back(score);
        }
        if (i == 0)
            content = entry.m_hUGC;
    }
    // Tests the number of entries Steam returned, not the number kept. A lone entry that was
    // skipped above leaves `content` invalid and so fails below.
    if (result->m_cEntryCount != 1) {
        iStep = 4;
        return;
    }
    if (content == k_UGCHandleInvalid) {
        Fail("Score has invalid attached UGC");
        return;
    }
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    if (storage == nullptr) {
        Fail("Download UGC failed; result=%d", 0);
        return;
    }
    oContentDownloaded.Set(storage->UGCDownload(content, 0));
}

// Puts the fetched replay into slot 1 of the board's level, under its owner's user ID.
void RankingSTEAM::OnContentDownloaded(RemoteStorageDownloadUGCResult_t const *result, bool ioFailure)
{
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    if (ioFailure || result->m_eResult != 1 || storage == nullptr) {
        Fail("Download UGC failed; result=%d", result->m_eResult);
        return;
    }
    int32_t const read =
        storage->UGCRead(result->m_hFile, gDownloadedReplay, int32_t(ReplayBlobStore::kBlobSize), 0, 2);
    // A blob has a fixed size, so any other number of bytes is refused before decoding.
    if (read != int32_t(ReplayBlobStore::kBlobSize)) {
        LogError("UGCRead(): expected %d bytes; got %d bytes", int(ReplayBlobStore::kBlobSize), int(read));
        iStep = 2;
        return;
    }
    uint32_t const owner = UserIDOfSteamID(result->m_ulSteamIDOwner);
    // Slot 1 exists only when the level has at least 2 slots. The blob has to pass IsSoundBlob for
    // this level before it is decoded.
    if (iBoardIndex < 0 || gReplayBlobStore == nullptr || iBoardIndex >= gReplayBlobStore->GetLevelCount() ||
        gReplayBlobStore->GetSlotCount(iBoardIndex) < 2)
        LogError("Replay: replay to decode index out of bounds (index=%d, subindex=%d)", iBoardIndex, 1);
    else if (ReplayBlobStore::IsSoundBlob(gDownloadedReplay, ReplayBlobStore::kBlobSize, iBoardIndex))
        gReplayBlobStore->DecodeIntoSlot(iBoardIndex, 1, gDownloadedReplay, owner);
    // Reached even when the replay was not decoded: the score itself has arrived, so the operation
    // counts as a success.
    iStep = 4;
}

// First link of the replay upload: write the file, share it, then attach the shared handle to the
// score. Each link needs the result of the one before, and a failure in any of them fails the
// whole upload.
void RankingSTEAM::OnScoreUploaded(LeaderboardScoreUploaded_t const *result, bool ioFailure)
{
    if (ioFailure || result->m_bSuccess == 0) {
        Fail("Upload score failed");
        return;
    }
    // The board keeps the best score, so a lower one changes nothing and the known position stays.
    // The lock ends with this block and is not held during the file work.
    if (result->m_bScoreChanged != 0) {
        std::lock_guard<std::mutex> lock(oMutex);
        iMyPosition = result->m_nGlobalRankNew - 1;
    }
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    bool written = false;
    if (storage != nullptr && gReplayBlobStore != nullptr && iBoardIndex >= 0 &&
        iBoardIndex < gReplayBlobStore->GetLevelCount())
        written = storage->FileWrite(kReplayToUploadFile, gReplayBlobStore->EncodeLevel(iBoardIndex),
                                     int32_t(ReplayBlobStore::kBlobSize));
    if (!written) {
        Fail("Failed to write tmp replay file");
        return;
    }
    // `written` can be true only with a storage, so the pointer is valid here.
    oFileShared.Set(storage->FileShare(kReplayToUploadFile));
}

void RankingSTEAM::OnFileShared(RemoteStorageFileShareResult_t const *result, bool ioFailure)
{
    ISteamUserStats *stats = SteamUserStats();
    if (ioFailure || result->m_eResult != 1 || stats == nullptr) {
        Fail("Upload UGC failed; result=%d", result->m_eResult);
        return;
    }
    oContentAttached.Set(stats->AttachLeaderboardUGC(hBoard, result->m_hFile));
}

void RankingSTEAM::OnContentAttached(LeaderboardUGCSet_t const *result, bool ioFailure)
{
    if (ioFailure || result->m_eResult != 1) {
        Fail("Attach UGC failed; result=%d", result->m_eResult);
        return;
    }
    LogMessage("Ranking: replay uploaded");
    // Ends the step that began with the score upload; until now the job has been waiting on the
    // same iStep.
    iStep = 4;
}
