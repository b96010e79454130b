/*
 * Keeps leaderboards and shared content as plain files in the application's folder and serves the
 * requests on them. Requests that give a call handle do their file work at once and then queue the
 * finished result, so only its delivery waits for the pump. FindLeaderboard comes first, since the
 * other board requests take the handle it makes; a download in turn makes a handle through which
 * its entries are fetched. Handles of boards and downloads live in this process's memory behind
 * one mutex, while scores and content stay on disk and outlive a shutdown.
 */
#include "platform/steam/SteamAPI.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The most details a score may carry: an upload with more is refused, and a line of a board file
// that claims more is skipped.
constexpr int kMaxDetails = 64;

struct Score
{
    uint64_t iSteamID = 0;
    int32_t iScore = 0;
    UGCHandle_t iContent = k_UGCHandleInvalid;
    std::vector<int32_t> aDetails;
};

// What the process remembers between calls. Scores are not cached here: board requests read the
// file again, so they also see what another process wrote.
struct BoardsState
{
    // Also held from reading a board to writing it back, so that two threads uploading at once
    // cannot lose one of the scores. It is not recursive, which is why the helpers that need it
    // expect the caller to hold it.
    std::mutex oMutex;
    // In the order the names were first asked for, so a handle has a meaning only within this
    // process. Entries must not be removed or reordered singly, as that would shift the handles
    // already given out.
    std::vector<std::string> aBoards; // handle - 1
    std::set<std::string> mMissing;
    // Copies taken at download time; a later upload does not change the ranks or scores in them.
    std::map<SteamLeaderboardEntries_t, std::vector<std::pair<int, Score>>> mDownloads; // rank, score
    // Starts at 1, so that 0 in a result means no entries were kept.
    SteamLeaderboardEntries_t iNextEntries = 1;
};

BoardsState &Boards()
{
    static BoardsState state;
    return state;
}

// The application's folder, shared by its users.
std::filesystem::path AppFolder()
{
    // The storage folder belongs to one user; its parent is common to the users of the
    // application.
    std::string const folder = SteamStandIn::GetStorageFolder();
    return folder.empty() ? std::filesystem::path() : std::filesystem::path(folder).parent_path();
}

// The name is used directly as a file name, so a slash or a leading dot (as in "..") could lead
// out of the boards' folder. Refusing empty names also lets BoardName use "" for an unknown
// handle.
bool IsPlainName(std::string const &name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::filesystem::path BoardFile(std::string const &name) { return AppFolder() / "leaderboards" / name; }
std::filesystem::path ContentFile(UGCHandle_t content)
{
    return AppFolder() / "ugc" / std::to_string(content);
}

// A board's scores, best first: "steamid score content n details..." a line.
std::vector<Score> ReadBoard(std::string const &name)
{
    // The order of the lines is taken as the ranking and is not sorted again, so writers must keep
    // the best score first. A missing file gives an empty board.
    std::vector<Score> scores;
    std::ifstream file(BoardFile(name));
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Score score;
        int count = 0;
        // The count is checked before it sizes the vector, so a damaged line cannot ask for a huge
        // allocation. Such a line is dropped and the ranks below it move up.
        if (!(fields >> score.iSteamID >> score.iScore >> score.iContent >> count) || count < 0 ||
            count > kMaxDetails)
            continue;
        score.aDetails.resize(size_t(count));
        for (int32_t &detail : score.aDetails)
            fields >> detail;
        scores.push_back(score);
    }
    return scores;
}

// Replaces the whole file with the scores in the order given.
bool WriteBoard(std::string const &name, std::vector<Score> const &scores)
{
    std::error_code error;
    // With an error code this does not throw; if the folder could not be made, the file fails to
    // open and the result is false.
    std::filesystem::create_directories(BoardFile(name).parent_path(), error);
    std::ofstream file(BoardFile(name), std::ios::trunc);
    for (Score const &score : scores) {
        file << score.iSteamID << ' ' << score.iScore << ' ' << score.iContent << ' '
             << score.aDetails.size();
        for (int32_t detail : score.aDetails)
            file << ' ' << detail;
        file << '\n';
    }
    return bool(file);
}

// Puts the score at its place (after the scores not below it); gives its
// 1-based rank.
int Insert(std::vector<Score> &scores, Score const &score)
{
    // The strict comparison puts a tie behind the earlier scores: 70 put into 90, 70, 50 lands
    // before the 50, at rank 3.
    auto const at = std::find_if(scores.begin(), scores.end(),
                                 [&](Score const &other) { return other.iScore < score.iScore; });
    // Taken before the insertion, which may invalidate the iterator.
    int const rank = int(at - scores.begin()) + 1;
    scores.insert(at, score);
    return rank;
}

// The board's name for a handle, or "" (lock held).
std::string BoardName(BoardsState &state, SteamLeaderboard_t board)
{
    return board >= 1 && board <= state.aBoards.size() ? state.aBoards[size_t(board - 1)] : "";
}

// The result goes on as raw bytes, so Result must be a plain struct and the one that handlers of
// this callback id expect; the compiler cannot check that pairing.
template <class Result> SteamAPICall_t Answer(int callbackID, Result const &result)
{
    return SteamStandIn::QueueCallResult(callbackID, &result, sizeof(result));
}

// Writes the bytes under the first free number from 1 and the owner's id in "<number>.owner"
// beside them. Callers hold the lock, so two threads cannot choose the same number.
UGCHandle_t StoreContent(uint64_t owner, void const *data, size_t size)
{
    std::error_code error;
    std::filesystem::create_directories(AppFolder() / "ugc", error);
    UGCHandle_t content = 1;
    while (std::filesystem::exists(ContentFile(content), error))
        ++content;
    std::ofstream file(ContentFile(content), std::ios::binary);
    file.write(static_cast<char const *>(data), std::streamsize(size));
    std::ofstream(ContentFile(content).string() + ".owner") << owner << '\n';
    return file ? content : k_UGCHandleInvalid;
}

uint64_t LocalUser()
{
    ISteamUser *user = SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

// Lock held by the caller. The entries stay until ResetLeaderboards.
SteamLeaderboardEntries_t KeepDownload(BoardsState &state, std::vector<std::pair<int, Score>> entries)
{
    SteamLeaderboardEntries_t const handle = state.iNextEntries++;
    state.mDownloads[handle] = std::move(entries);
    return handle;
}

} // namespace

SteamAPICall_t ISteamUserStats::FindLeaderboard(char const *name)
{
    BoardsState &state = Boards();
    LeaderboardFindResult_t result{};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        if (name != nullptr && IsPlainName(name) && state.mMissing.count(name) == 0) {
            auto const known = std::find(state.aBoards.begin(), state.aBoards.end(), name);
            if (known == state.aBoards.end())
                state.aBoards.push_back(name);
            // Searched again because push_back may have invalidated `known`. The first board gets
            // handle 1, and asking for the same name again gives the same handle.
            result.m_hSteamLeaderboard =
                SteamLeaderboard_t(std::find(state.aBoards.begin(), state.aBoards.end(), name) -
                                   state.aBoards.begin()) +
                1;
            result.m_bLeaderboardFound = 1;
        }
    }
    return Answer(kSteamCallbackLeaderboardFindResult, result);
}

int ISteamUserStats::GetLeaderboardEntryCount(SteamLeaderboard_t board)
{
    BoardsState &state = Boards();
    std::lock_guard<std::mutex> lock(state.oMutex);
    std::string const name = BoardName(state, board);
    return name.empty() ? 0 : int(ReadBoard(name).size());
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(SteamLeaderboard_t board, int request,
                                                           int firstRank, int lastRank)
{
    BoardsState &state = Boards();
    LeaderboardScoresDownloaded_t result{board, 0, 0};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        std::string const name = BoardName(state, board);
        // An unknown board still gets an answer, with no entries and entries handle 0.
        if (name.empty())
            return Answer(kSteamCallbackLeaderboardScoresDownloaded, result);
        std::vector<Score> const scores = ReadBoard(name);
        ISteamFriends *friends = SteamFriends();
        std::vector<std::pair<int, Score>> entries;
        int kept = 0;
        for (size_t i = 0; i < scores.size(); ++i) {
            // Relies on the friends interface giving "" rather than null for a stranger.
            bool const isFriend =
                scores[i].iSteamID == LocalUser() ||
                (friends != nullptr && friends->GetFriendPersonaName(scores[i].iSteamID)[0] != '\0');
            if (request == k_ELeaderboardDataRequestFriends && !isFriend)
                continue;
            // Friends' ranks count among the friends; global ranks among all.
            int const position = request == k_ELeaderboardDataRequestFriends ? ++kept : int(i) + 1;
            // The range is tested against `position`, but the entry keeps its global rank. With
            // friends at places 2, 5 and 9, a friends request for 1 to 2 gives the entries ranked
            // 2 and 5.
            if (position >= firstRank && position <= lastRank)
                entries.emplace_back(int(i) + 1, scores[i]);
        }
        result.m_cEntryCount = int(entries.size());
        result.m_hSteamLeaderboardEntries = KeepDownload(state, std::move(entries));
    }
    return Answer(kSteamCallbackLeaderboardScoresDownloaded, result);
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board,
                                                                   uint64_t const *users, int count)
{
    BoardsState &state = Boards();
    LeaderboardScoresDownloaded_t result{board, 0, 0};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        std::string const name = BoardName(state, board);
        if (name.empty() || users == nullptr || count < 0)
            return Answer(kSteamCallbackLeaderboardScoresDownloaded, result);
        std::vector<Score> const scores = ReadBoard(name);
        std::vector<std::pair<int, Score>> entries;
        // Goes through the board, not the list: entries come best first, users without a score are
        // left out, and an id listed twice gives one entry.
        for (size_t i = 0; i < scores.size(); ++i)
            if (std::find(users, users + count, scores[i].iSteamID) != users + count)
                entries.emplace_back(int(i) + 1, scores[i]);
        result.m_cEntryCount = int(entries.size());
        result.m_hSteamLeaderboardEntries = KeepDownload(state, std::move(entries));
    }
    return Answer(kSteamCallbackLeaderboardScoresDownloaded, result);
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index,
                                                    LeaderboardEntry_t *entry, int32_t *details,
                                                    int detailsMax)
{
    BoardsState &state = Boards();
    std::lock_guard<std::mutex> lock(state.oMutex);
    auto const download = state.mDownloads.find(entries);
    if (download == state.mDownloads.end() || index < 0 || size_t(index) >= download->second.size() ||
        entry == nullptr)
        return false;
    auto const &[rank, score] = download->second[size_t(index)];
    entry->m_steamIDUser = score.iSteamID;
    entry->m_nGlobalRank = rank;
    entry->m_nScore = score.iScore;
    // The full count, even when fewer fit: with 5 details and a detailsMax of 3, three are copied
    // and this says 5.
    entry->m_cDetails = int32_t(score.aDetails.size());
    entry->m_hUGC = score.iContent;
    if (details != nullptr)
        for (int i = 0; i < detailsMax && size_t(i) < score.aDetails.size(); ++i)
            details[i] = score.aDetails[size_t(i)];
    return true;
}

SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(SteamLeaderboard_t board, int method, int32_t score,
                                                       int32_t const *details, int detailsCount)
{
    BoardsState &state = Boards();
    LeaderboardScoreUploaded_t result{};
    result.m_hSteamLeaderboard = board;
    result.m_nScore = score;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        std::string const name = BoardName(state, board);
        if (name.empty() || detailsCount < 0 || detailsCount > kMaxDetails ||
            (details == nullptr && detailsCount > 0))
            return Answer(kSteamCallbackLeaderboardScoreUploaded, result);
        std::vector<Score> scores = ReadBoard(name);
        uint64_t const user = LocalUser();
        auto const mine =
            std::find_if(scores.begin(), scores.end(), [&](Score const &s) { return s.iSteamID == user; });
        // A rank of 0 means the user had no score on the board.
        result.m_nGlobalRankPrevious = mine == scores.end() ? 0 : int(mine - scores.begin()) + 1;
        // When the best is kept, an equal score does not replace the old one, so the user keeps
        // the earlier place among ties.
        bool const better =
            mine == scores.end() || method != k_ELeaderboardUploadScoreMethodKeepBest || score > mine->iScore;
        result.m_nGlobalRankNew = result.m_nGlobalRankPrevious;
        if (better) {
            Score entry;
            entry.iSteamID = user;
            entry.iScore = score;
            entry.aDetails.assign(details, details + detailsCount);
            if (mine != scores.end()) {
                // Content attached to the old score moves to the new one; it must be read before
                // the erase, which invalidates `mine`.
                entry.iContent = mine->iContent;
                scores.erase(mine);
            }
            // The old score is already gone, so the user is not ranked against himself: with 50,
            // 40 and his 30, uploading 45 moves him from rank 3 to 2.
            result.m_nGlobalRankNew = Insert(scores, entry);
            result.m_bScoreChanged = 1;
        }
        // Tells whether the file was written, not whether the score improved; a lower score that
        // was not taken can still succeed, with m_bScoreChanged 0.
        result.m_bSuccess = WriteBoard(name, scores) ? 1 : 0;
    }
    return Answer(kSteamCallbackLeaderboardScoreUploaded, result);
}

SteamAPICall_t ISteamUserStats::AttachLeaderboardUGC(SteamLeaderboard_t board, UGCHandle_t content)
{
    BoardsState &state = Boards();
    // Starts as a failure, which stands when the board is unknown or the user has no score on it.
    LeaderboardUGCSet_t result{2, board};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        std::string const name = BoardName(state, board);
        std::vector<Score> scores = name.empty() ? std::vector<Score>() : ReadBoard(name);
        uint64_t const user = LocalUser();
        for (Score &score : scores)
            if (score.iSteamID == user) {
                score.iContent = content;
                result.m_eResult = WriteBoard(name, scores) ? 1 : 2;
            }
    }
    return Answer(kSteamCallbackLeaderboardUGCSet, result);
}

SteamAPICall_t ISteamRemoteStorage::FileShare(char const *name)
{
    RemoteStorageFileShareResult_t result{};
    result.m_eResult = 2;
    result.m_hFile = k_UGCHandleInvalid;
    int32_t const size = GetFileSize(name);
    // A missing or empty file is not shared, and the result stays a failure.
    if (size > 0) {
        std::vector<unsigned char> bytes(size_t(size), 0);
        // A short read, such as one cut by SetRemoteReadLimit, fails the share instead of storing
        // part of the file. The stored bytes are a copy, so later writes to the remote file do not
        // reach them.
        if (FileRead(name, bytes.data(), size) == size) {
            std::lock_guard<std::mutex> lock(Boards().oMutex);
            result.m_hFile = StoreContent(LocalUser(), bytes.data(), bytes.size());
            result.m_eResult = result.m_hFile != k_UGCHandleInvalid ? 1 : 2;
            snprintf(result.m_rgchFilename, sizeof(result.m_rgchFilename), "%s", name);
        }
    }
    return Answer(kSteamCallbackRemoteStorageFileShareResult, result);
}

// Only looks up the content's size and owner; the bytes stay where they are, and UGCRead takes
// them from the same file.
SteamAPICall_t ISteamRemoteStorage::UGCDownload(UGCHandle_t content, uint32_t)
{
    RemoteStorageDownloadUGCResult_t result{};
    result.m_eResult = 9; // file not found
    result.m_hFile = content;
    std::error_code error;
    std::lock_guard<std::mutex> lock(Boards().oMutex);
    if (content != k_UGCHandleInvalid && std::filesystem::is_regular_file(ContentFile(content), error)) {
        result.m_eResult = 1;
        result.m_nSizeInBytes = int32_t(std::filesystem::file_size(ContentFile(content), error));
        std::ifstream(ContentFile(content).string() + ".owner") >> result.m_ulSteamIDOwner;
        ISteamUtils *utils = SteamUtils();
        result.m_nAppID = utils != nullptr ? utils->GetAppID() : 0;
    }
    return Answer(kSteamCallbackRemoteStorageDownloadUGCResult, result);
}

int32_t ISteamRemoteStorage::UGCRead(UGCHandle_t content, void *data, int32_t size, uint32_t offset, int)
{
    if (content == k_UGCHandleInvalid || data == nullptr || size <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(Boards().oMutex);
    std::ifstream file(ContentFile(content), std::ios::binary);
    file.seekg(std::streamoff(offset));
    file.read(static_cast<char *>(data), size);
    // Fewer bytes than asked near the end, 0 past it or for a missing file: 4 bytes from offset 8
    // of a 10-byte content give 2.
    return int32_t(file.gcount());
}

namespace SteamStandIn {

// Affects FindLeaderboard only; a handle given out earlier goes on working.
void SetLeaderboardMissing(std::string const &name)
{
    std::lock_guard<std::mutex> lock(Boards().oMutex);
    Boards().mMissing.insert(name);
}

// Writes straight to the board's file, so the board need not have been found first. Unlike an
// upload, it replaces the user's score whatever its value and does not carry over content attached
// before.
void SeedLeaderboardScore(std::string const &board, uint64_t steamID, int32_t score,
                          std::vector<int32_t> const &details, std::vector<unsigned char> const &content)
{
    std::lock_guard<std::mutex> lock(Boards().oMutex);
    std::vector<Score> scores = ReadBoard(board);
    // Keeps one score per user, which the upload relies on when it looks for the user's first
    // entry.
    scores.erase(
        std::remove_if(scores.begin(), scores.end(), [&](Score const &s) { return s.iSteamID == steamID; }),
        scores.end());
    Score entry;
    entry.iSteamID = steamID;
    entry.iScore = score;
    entry.aDetails = details;
    if (!content.empty())
        entry.iContent = StoreContent(steamID, content.data(), content.size());
    Insert(scores, entry);
    WriteBoard(board, scores);
}

// The files stay. Board handles start from 1 again, so boards must be found anew; iNextEntries
// runs on, so an old entries handle cannot match a later download.
void ResetLeaderboards()
{
    BoardsState &state = Boards();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.aBoards.clear();
    state.mMissing.clear();
    state.mDownloads.clear();
}

} // namespace SteamStandIn
