#include "platform/steam/SteamAPI.h"
#include "platform/steam/SteamLobbyFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace SteamMatchmakingLocal {

using SteamStandIn::LobbyMember;
using SteamStandIn::LobbyRecord;

// A lobby the local user is in, as last seen, and which version of its
// file that was.
struct JoinedLobby
{
    LobbyRecord oSeen;
    bool bFileKnown = false;
    ino_t iInode = 0;
    int64_t iModified = 0;
    off_t iSize = 0;
};

struct StringFilter
{
    std::string sKey;
    std::string sValue;
};

struct MatchmakingState
{
    std::mutex oMutex;
    std::map<SteamLobbyID_t, JoinedLobby> mJoined;
    std::map<SteamLobbyID_t, LobbyRecord> mFound; // the last search's lobbies
    std::vector<SteamLobbyID_t> aResults;
    std::vector<StringFilter> aStringFilters;
    int iSlotsFilter = 0;
    int iResultCountFilter = -1;
    std::map<uint64_t, std::string> mNames; // the first name each member had
    std::set<std::string> aWarned;          // bad files already reported, by path and version
    std::string sText;                      // the text a getter last gave
};

MatchmakingState &Matchmaking()
{
    static MatchmakingState state;
    return state;
}

ISteamMatchmaking gMatchmaking;

std::string LobbyFolder() { return SteamStandIn::GetAppFolder() + "/lobbies"; }

std::string LobbyPath(SteamLobbyID_t lobby) { return LobbyFolder() + "/" + std::to_string(lobby) + ".lobby"; }

uint64_t LobbyLocalUser()
{
    ISteamUser *user = SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

std::string LobbyLocalName()
{
    ISteamFriends *friends = SteamFriends();
    std::string name = friends != nullptr ? friends->GetPersonaName() : "";
    if (!SteamStandIn::IsValidLobbyText(name, SteamStandIn::kLobbyMaxNameLength))
        name.clear();
    return name;
}

// Whether the process that joined a lobby still runs on this machine. One
// that ended and that its parent has not waited for yet (a zombie) runs no
// more: a crashed game's launcher may take its time.
bool ProcessRuns(int process)
{
    if (process <= 0 || (kill(process, 0) != 0 && errno == ESRCH))
        return false;
    // "<pid> (<name>) <state> ...": the name may hold blanks and parentheses.
    FILE *file = fopen(("/proc/" + std::to_string(process) + "/stat").c_str(), "re");
    if (file == nullptr)
        return true;
    char text[512] = {};
    size_t const length = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    char const *end = strrchr(text, ')');
    return end == nullptr || size_t(end - text) + 2 >= length || end[2] != 'Z';
}

// Holds the lobbies folder's lock, so that one process at a time reads,
// changes and writes back a lobby.
class LobbyFolderLock
{
public:
    LobbyFolderLock()
    {
        std::error_code error;
        std::filesystem::create_directories(LobbyFolder(), error);
        iFile = open((LobbyFolder() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (iFile >= 0)
            while (flock(iFile, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~LobbyFolderLock()
    {
        if (iFile >= 0)
            close(iFile);
    }
    LobbyFolderLock(LobbyFolderLock const &) = delete;
    LobbyFolderLock &operator=(LobbyFolderLock const &) = delete;
    bool IsHeld() const { return iFile >= 0; }

private:
    int iFile = -1;
};

// Reports a file the stand-in refuses, once for each version of it.
void WarnBadLobby(std::string const &path, struct stat const &info, std::string const &problem)
{
    MatchmakingState &state = Matchmaking();
    std::string const version = path + "@" + std::to_string(info.st_ino) + ":" +
                                std::to_string(info.st_mtim.tv_sec) + "." +
                                std::to_string(info.st_mtim.tv_nsec);
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        if (!state.aWarned.insert(version).second)
            return;
    }
    SteamStandIn::QueueWarning(1, "Steam lobby file " + path + " ignored: " + problem);
}

enum class LobbyRead
{
    kMissing,
    kBad,
    kRead,
};

// Reads the lobby's file; `info` gets the file's version.
LobbyRead ReadLobby(SteamLobbyID_t lobby, LobbyRecord &record, struct stat &info)
{
    std::string const path = LobbyPath(lobby);
    int const file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return LobbyRead::kMissing;
    std::string text;
    bool readable = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    if (readable && size_t(info.st_size) > SteamStandIn::kLobbyMaxFileSize) {
        close(file);
        WarnBadLobby(path, info, "larger than " + std::to_string(SteamStandIn::kLobbyMaxFileSize) + " bytes");
        return LobbyRead::kBad;
    }
    char buffer[4096];
    for (ssize_t got = 0; readable && (got = read(file, buffer, sizeof(buffer))) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text.size() + size_t(got) > SteamStandIn::kLobbyMaxFileSize)
            readable = false;
        else
            text.append(buffer, size_t(got));
    }
    close(file);
    std::string problem;
    if (!readable)
        problem = "not a readable file";
    else if (!SteamStandIn::ParseLobbyFile(text, record, problem)) {
    } else if (record.iLobbyID != lobby)
        problem = "its id is not its name's";
    else
        return LobbyRead::kRead;
    WarnBadLobby(path, info, problem);
    return LobbyRead::kBad;
}

// Replaces the lobby's file as a whole: a reader sees the old file or the
// new one, never a part.
bool WriteLobby(LobbyRecord const &record)
{
    std::string const path = LobbyPath(record.iLobbyID);
    std::string const temporary = path + "." + std::to_string(getpid()) + ".tmp";
    std::string const text = SteamStandIn::FormatLobbyFile(record);
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool const written = fwrite(text.data(), 1, text.size(), file) == text.size();
    bool const closed = fclose(file) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        remove(temporary.c_str());
        return false;
    }
    return true;
}

// Drops members whose process ended; a lobby left without members goes.
// True when the lobby changed.
bool DropGoneMembers(LobbyRecord &record)
{
    size_t const before = record.aMembers.size();
    std::erase_if(record.aMembers, [](LobbyMember const &member) { return !ProcessRuns(member.iProcess); });
    if (record.aMembers.size() == before)
        return false;
    if (!record.aMembers.empty() && record.FindMember(record.iOwner) == nullptr)
        record.iOwner = record.aMembers.front().iSteamID;
    return true;
}

// Writes a changed lobby back, or removes it when nobody is left.
bool StoreLobby(LobbyRecord const &record)
{
    if (!record.aMembers.empty())
        return WriteLobby(record);
    remove(LobbyPath(record.iLobbyID).c_str());
    return true;
}

// Reads the lobby's file, under the folder's lock, and writes it back
// without the members whose process ended, if there were any.
LobbyRead ReadWithoutGoneMembers(SteamLobbyID_t lobby, LobbyRecord &record, struct stat &info)
{
    LobbyRead const read = ReadLobby(lobby, record, info);
    if (read == LobbyRead::kRead && DropGoneMembers(record))
        StoreLobby(record);
    return read;
}

void Remember(LobbyRecord const &record)
{
    MatchmakingState &state = Matchmaking();
    for (LobbyMember const &member : record.aMembers)
        state.mNames.emplace(member.iSteamID, member.sName);
}

// The local user's view of the lobby after its own change, so that the
// next look reports only what others did. `read` is the version of the file
// the record was read from; without it, the file's version now, which is
// the record's only under the folder's lock (another process may have
// written the lobby since an unlocked read).
void SetSeen(LobbyRecord const &record, struct stat const *read = nullptr)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    JoinedLobby &joined = state.mJoined[record.iLobbyID];
    joined.oSeen = record;
    struct stat info
    {
    };
    if (read != nullptr)
        info = *read;
    joined.bFileKnown = read != nullptr || stat(LobbyPath(record.iLobbyID).c_str(), &info) == 0;
    joined.iInode = info.st_ino;
    joined.iModified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    joined.iSize = info.st_size;
    Remember(record);
}

// A lobby as last seen by the local user, or as the last search found it.
LobbyRecord const *Known(MatchmakingState &state, SteamLobbyID_t lobby)
{
    auto joined = state.mJoined.find(lobby);
    if (joined != state.mJoined.end())
        return &joined->second.oSeen;
    auto found = state.mFound.find(lobby);
    return found != state.mFound.end() ? &found->second : nullptr;
}

// The entry of the member in the lobby that is the same entry as `member`
// (made by the same join); null when that entry is gone.
LobbyMember const *SameEntry(LobbyRecord const &lobby, LobbyMember const &member)
{
    LobbyMember const *found = lobby.FindMember(member.iSteamID);
    return found != nullptr && found->iJoin == member.iJoin ? found : nullptr;
}

void QueueChatUpdate(SteamLobbyID_t lobby, uint64_t member, uint32_t change)
{
    LobbyChatUpdate_t const update{lobby, member, member, change};
    SteamStandIn::QueueCallback(kSteamCallbackLobbyChatUpdate, &update, sizeof(update));
}

// Queues the callbacks for what changed between two views of a lobby. A
// member whose entry is another than before left and joined again between
// the two: he is reported as having left, and then as having entered.
void ReportChanges(LobbyRecord const &before, LobbyRecord const &after)
{
    for (LobbyMember const &member : before.aMembers)
        if (SameEntry(after, member) == nullptr)
            QueueChatUpdate(after.iLobbyID, member.iSteamID, k_EChatMemberStateChangeLeft);
    for (LobbyMember const &member : after.aMembers)
        if (SameEntry(before, member) == nullptr)
            QueueChatUpdate(after.iLobbyID, member.iSteamID, k_EChatMemberStateChangeEntered);
    LobbyRecord left = before, right = after;
    left.aMembers.clear();
    right.aMembers.clear();
    left.iJoins = right.iJoins = 0; // a join is reported as one, not as a data change
    bool const memberDataChanged = [&] {
        for (LobbyMember const &member : after.aMembers) {
            LobbyMember const *old = SameEntry(before, member);
            if (old != nullptr && old->mData != member.mData)
                return true;
        }
        return false;
    }();
    if (!(left == right) || memberDataChanged) {
        LobbyDataUpdate_t const update{after.iLobbyID, after.iLobbyID, 1};
        SteamStandIn::QueueCallback(kSteamCallbackLobbyDataUpdate, &update, sizeof(update));
    }
}

// Reads, changes and writes back a lobby under the folder's lock; the
// change answers whether it applies. The local user's view follows: what
// others changed since the last look (a member who joined while this
// process wrote) is reported as a look would, its own change is not.
// `written` gets the version of the file written.
template <class Change> bool ChangeLobby(SteamLobbyID_t lobby, Change change, struct stat *written = nullptr)
{
    if (SteamMatchmaking() == nullptr)
        return false;
    LobbyFolderLock lock;
    LobbyRecord record;
    struct stat info
    {
    };
    if (!lock.IsHeld() || ReadLobby(lobby, record, info) != LobbyRead::kRead)
        return false;
    DropGoneMembers(record);
    LobbyRecord const others = record;
    if (!change(record))
        return false;
    if (!StoreLobby(record))
        return false;
    // Under the lock: the file is the one just written (there is none when
    // the last member left).
    bool const stored = stat(LobbyPath(lobby).c_str(), &info) == 0;
    if (written != nullptr && stored)
        *written = info;
    bool joined = false;
    LobbyRecord seen;
    {
        std::lock_guard<std::mutex> guard(Matchmaking().oMutex);
        auto const found = Matchmaking().mJoined.find(lobby);
        joined = found != Matchmaking().mJoined.end();
        if (joined)
            seen = found->second.oSeen;
    }
    if (joined) {
        SetSeen(record, stored ? &info : nullptr);
        ReportChanges(seen, others);
    }
    return true;
}

template <class Data> void QueueBoth(int callbackID, Data const &data, SteamAPICall_t *call)
{
    if (call != nullptr)
        *call = SteamStandIn::QueueCallResult(callbackID, &data, sizeof(data));
    SteamStandIn::QueueCallback(callbackID, &data, sizeof(data));
}

SteamLobbyID_t NewLobbyID()
{
    std::random_device device;
    // The chat-room range of 64-bit ids, as a lobby's.
    return 0x0186000000000000ull | uint64_t(device());
}

bool Passes(LobbyRecord const &record, std::vector<StringFilter> const &filters, int slots)
{
    if (record.iType != k_ELobbyTypePublic && record.iType != k_ELobbyTypeInvisible)
        return false;
    if (!record.bJoinable || record.iMaxMembers - int(record.aMembers.size()) < slots)
        return false;
    for (StringFilter const &filter : filters) {
        auto value = record.mData.find(filter.sKey);
        if (value == record.mData.end() || value->second != filter.sValue)
            return false;
    }
    return true;
}

// The lobbies of the folder that pass the filters, in id order; members
// whose process ended are dropped from the files on the way.
std::vector<LobbyRecord> SearchLobbies(std::vector<StringFilter> const &filters, int slots)
{
    std::vector<LobbyRecord> matches;
    LobbyFolderLock lock;
    if (!lock.IsHeld())
        return matches;
    std::vector<SteamLobbyID_t> ids;
    if (DIR *folder = opendir(LobbyFolder().c_str())) {
        while (dirent const *entry = readdir(folder)) {
            SteamLobbyID_t id = 0;
            if (SteamStandIn::ParseLobbyFileName(entry->d_name, id))
                ids.push_back(id);
        }
        closedir(folder);
    }
    std::sort(ids.begin(), ids.end());
    for (SteamLobbyID_t id : ids) {
        LobbyRecord record;
        struct stat info
        {
        };
        if (ReadWithoutGoneMembers(id, record, info) != LobbyRead::kRead)
            continue;
        if (!record.aMembers.empty() && Passes(record, filters, slots))
            matches.push_back(record);
    }
    return matches;
}

char const *GiveText(MatchmakingState &state, std::string const &text)
{
    state.sText = text;
    return state.sText.c_str();
}

// Whether the local user's view of the lobby lists a member whose process
// ended.
bool SeesGoneMember(SteamLobbyID_t lobby)
{
    std::vector<int> processes;
    {
        MatchmakingState &state = Matchmaking();
        std::lock_guard<std::mutex> lock(state.oMutex);
        auto const joined = state.mJoined.find(lobby);
        if (joined == state.mJoined.end())
            return false;
        for (LobbyMember const &member : joined->second.oSeen.aMembers)
            processes.push_back(member.iProcess);
    }
    return std::any_of(processes.begin(), processes.end(), [](int process) { return !ProcessRuns(process); });
}

} // namespace SteamMatchmakingLocal

using namespace SteamMatchmakingLocal;

SteamAPICall_t ISteamMatchmaking::CreateLobby(int lobbyType, int maxMembers)
{
    LobbyCreated_t created{k_EResultFail, 0};
    uint64_t const user = LobbyLocalUser();
    if (lobbyType >= k_ELobbyTypePrivate && lobbyType <= k_ELobbyTypeInvisible && maxMembers >= 1 &&
        maxMembers <= SteamStandIn::kLobbyMaxMembers && user != 0) {
        LobbyRecord record;
        record.iOwner = user;
        record.iType = lobbyType;
        record.iMaxMembers = maxMembers;
        record.Join({user, int(getpid()), LobbyLocalName(), {}});
        LobbyFolderLock lock;
        struct stat info
        {
        };
        do {
            record.iLobbyID = NewLobbyID();
        } while (stat(LobbyPath(record.iLobbyID).c_str(), &info) == 0);
        if (lock.IsHeld() && WriteLobby(record)) {
            created = {k_EResultOK, record.iLobbyID};
            SetSeen(record);
        }
    }
    SteamAPICall_t const call =
        SteamStandIn::QueueCallResult(kSteamCallbackLobbyCreated, &created, sizeof(created));
    if (created.m_eResult == k_EResultOK) {
        LobbyEnter_t const entered{created.m_ulSteamIDLobby, 0, false, k_EChatRoomEnterResponseSuccess};
        QueueBoth(kSteamCallbackLobbyEnter, entered, nullptr);
    }
    return call;
}

SteamAPICall_t ISteamMatchmaking::JoinLobby(SteamLobbyID_t lobby)
{
    uint32_t response = k_EChatRoomEnterResponseDoesntExist;
    uint64_t const user = LobbyLocalUser();
    LobbyRecord joined;
    struct stat written
    {
    };
    bool const changed = ChangeLobby(
        lobby,
        [&](LobbyRecord &record) {
            if (record.FindMember(user) != nullptr) {
                response = k_EChatRoomEnterResponseSuccess;
                joined = record;
                return true;
            }
            if (!record.bJoinable) {
                response = k_EChatRoomEnterResponseNotAllowed;
                return false;
            }
            if (int(record.aMembers.size()) >= record.iMaxMembers) {
                response = k_EChatRoomEnterResponseFull;
                return false;
            }
            record.Join({user, int(getpid()), LobbyLocalName(), {}});
            response = k_EChatRoomEnterResponseSuccess;
            joined = record;
            return true;
        },
        &written);
    if (changed)
        SetSeen(joined, &written);
    else if (response == k_EChatRoomEnterResponseSuccess)
        response = k_EChatRoomEnterResponseError; // the file could not be written
    LobbyEnter_t const entered{lobby, 0, false, response};
    SteamAPICall_t call = 0;
    QueueBoth(kSteamCallbackLobbyEnter, entered, &call);
    return call;
}

void ISteamMatchmaking::LeaveLobby(SteamLobbyID_t lobby)
{
    uint64_t const user = LobbyLocalUser();
    ChangeLobby(lobby, [&](LobbyRecord &record) {
        size_t const before = record.aMembers.size();
        std::erase_if(record.aMembers, [&](LobbyMember const &member) { return member.iSteamID == user; });
        if (record.aMembers.size() == before)
            return false;
        if (record.iOwner == user && !record.aMembers.empty())
            record.iOwner = record.aMembers.front().iSteamID;
        return true;
    });
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.mJoined.erase(lobby);
}

void ISteamMatchmaking::AddRequestLobbyListStringFilter(char const *key, char const *value, int comparison)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    // Only equality is kept by this stand-in; other comparisons filter
    // nothing.
    if (key != nullptr && value != nullptr && comparison == k_ELobbyComparisonEqual)
        state.aStringFilters.push_back({key, value});
}

void ISteamMatchmaking::AddRequestLobbyListFilterSlotsAvailable(int slots)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.iSlotsFilter = std::max(0, slots);
}

void ISteamMatchmaking::AddRequestLobbyListResultCountFilter(int maxResults)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.iResultCountFilter = std::max(0, maxResults);
}

SteamAPICall_t ISteamMatchmaking::RequestLobbyList()
{
    MatchmakingState &state = Matchmaking();
    std::vector<StringFilter> filters;
    int slots = 0;
    int count = -1;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        filters.swap(state.aStringFilters);
        slots = state.iSlotsFilter;
        count = state.iResultCountFilter;
        state.iSlotsFilter = 0;
        state.iResultCountFilter = -1;
    }
    std::vector<LobbyRecord> matches = SearchLobbies(filters, slots);
    if (count >= 0 && matches.size() > size_t(count))
        matches.resize(size_t(count));
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        state.mFound.clear();
        state.aResults.clear();
        for (LobbyRecord const &record : matches) {
            state.aResults.push_back(record.iLobbyID);
            state.mFound[record.iLobbyID] = record;
            Remember(record);
        }
    }
    LobbyMatchList_t const list{uint32_t(matches.size())};
    return SteamStandIn::QueueCallResult(kSteamCallbackLobbyMatchList, &list, sizeof(list));
}

SteamLobbyID_t ISteamMatchmaking::GetLobbyByIndex(int index)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    return index >= 0 && size_t(index) < state.aResults.size() ? state.aResults[size_t(index)] : 0;
}

int ISteamMatchmaking::GetNumLobbyMembers(SteamLobbyID_t lobby)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    return record != nullptr ? int(record->aMembers.size()) : 0;
}

uint64_t ISteamMatchmaking::GetLobbyMemberByIndex(SteamLobbyID_t lobby, int index)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    if (record == nullptr || index < 0 || size_t(index) >= record->aMembers.size())
        return 0;
    return record->aMembers[size_t(index)].iSteamID;
}

uint64_t ISteamMatchmaking::GetLobbyOwner(SteamLobbyID_t lobby)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    return record != nullptr ? record->iOwner : 0;
}

int ISteamMatchmaking::GetLobbyMemberLimit(SteamLobbyID_t lobby)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    return record != nullptr ? record->iMaxMembers : 0;
}

char const *ISteamMatchmaking::GetLobbyData(SteamLobbyID_t lobby, char const *key)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    if (record == nullptr || key == nullptr)
        return "";
    auto value = record->mData.find(key);
    return value != record->mData.end() ? GiveText(state, value->second) : "";
}

char const *ISteamMatchmaking::GetLobbyMemberData(SteamLobbyID_t lobby, uint64_t member, char const *key)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    LobbyMember const *found = record != nullptr ? record->FindMember(member) : nullptr;
    if (found == nullptr || key == nullptr)
        return "";
    auto value = found->mData.find(key);
    return value != found->mData.end() ? GiveText(state, value->second) : "";
}

bool ISteamMatchmaking::SetLobbyData(SteamLobbyID_t lobby, char const *key, char const *value)
{
    if (key == nullptr || value == nullptr || !SteamStandIn::IsValidLobbyKey(key) ||
        !SteamStandIn::IsValidLobbyText(value, SteamStandIn::kLobbyMaxValueLength))
        return false;
    uint64_t const user = LobbyLocalUser();
    return ChangeLobby(lobby, [&](LobbyRecord &record) {
        if (record.iOwner != user)
            return false;
        if (record.mData.count(key) == 0 && record.mData.size() >= SteamStandIn::kLobbyMaxDataEntries)
            return false;
        record.mData[key] = value;
        return true;
    });
}

void ISteamMatchmaking::SetLobbyMemberData(SteamLobbyID_t lobby, char const *key, char const *value)
{
    if (key == nullptr || value == nullptr || !SteamStandIn::IsValidLobbyKey(key) ||
        !SteamStandIn::IsValidLobbyText(value, SteamStandIn::kLobbyMaxValueLength))
        return;
    uint64_t const user = LobbyLocalUser();
    ChangeLobby(lobby, [&](LobbyRecord &record) {
        LobbyMember *member = record.FindMember(user);
        if (member == nullptr ||
            (member->mData.count(key) == 0 && member->mData.size() >= SteamStandIn::kLobbyMaxDataEntries))
            return false;
        member->mData[key] = value;
        return true;
    });
}

bool ISteamMatchmaking::SetLobbyType(SteamLobbyID_t lobby, int lobbyType)
{
    if (lobbyType < k_ELobbyTypePrivate || lobbyType > k_ELobbyTypeInvisible)
        return false;
    uint64_t const user = LobbyLocalUser();
    return ChangeLobby(lobby, [&](LobbyRecord &record) {
        record.iType = lobbyType;
        return record.iOwner == user;
    });
}

bool ISteamMatchmaking::SetLobbyJoinable(SteamLobbyID_t lobby, bool joinable)
{
    uint64_t const user = LobbyLocalUser();
    return ChangeLobby(lobby, [&](LobbyRecord &record) {
        record.bJoinable = joinable;
        return record.iOwner == user;
    });
}

void ISteamMatchmaking::SetLobbyGameServer(SteamLobbyID_t lobby, uint32_t ip, uint16_t port, uint64_t server)
{
    uint64_t const user = LobbyLocalUser();
    ChangeLobby(lobby, [&](LobbyRecord &record) {
        record.iServerIP = ip;
        record.iServerPort = port;
        record.iServerID = server;
        return record.iOwner == user;
    });
}

bool ISteamMatchmaking::GetLobbyGameServer(SteamLobbyID_t lobby, uint32_t *ip, uint16_t *port,
                                           uint64_t *server)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    LobbyRecord const *record = Known(state, lobby);
    if (record == nullptr || (record->iServerIP == 0 && record->iServerPort == 0 && record->iServerID == 0))
        return false;
    if (ip != nullptr)
        *ip = record->iServerIP;
    if (port != nullptr)
        *port = record->iServerPort;
    if (server != nullptr)
        *server = record->iServerID;
    return true;
}

ISteamMatchmaking *SteamMatchmaking() { return SteamUser() != nullptr ? &gMatchmaking : nullptr; }

namespace SteamStandIn {

namespace {

using namespace SteamMatchmakingLocal;

} // namespace

void PollLobbies()
{
    if (SteamMatchmaking() == nullptr)
        return;
    MatchmakingState &state = Matchmaking();
    std::vector<SteamLobbyID_t> lobbies;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        for (auto const &entry : state.mJoined)
            lobbies.push_back(entry.first);
    }
    for (SteamLobbyID_t lobby : lobbies) {
        struct stat info
        {
        };
        if (SeesGoneMember(lobby)) {
            // A process that ended (a crash) left no word: its member goes
            // from the file, and the look below finds him gone.
            LobbyFolderLock lock;
            LobbyRecord record;
            if (lock.IsHeld())
                ReadWithoutGoneMembers(lobby, record, info);
        }
        if (stat(LobbyPath(lobby).c_str(), &info) != 0)
            continue;
        int64_t const modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        {
            std::lock_guard<std::mutex> lock(state.oMutex);
            JoinedLobby const &joined = state.mJoined[lobby];
            if (joined.bFileKnown && joined.iInode == info.st_ino && joined.iModified == modified &&
                joined.iSize == info.st_size)
                continue;
        }
        LobbyRecord record;
        if (ReadLobby(lobby, record, info) != LobbyRead::kRead)
            continue;
        LobbyRecord before;
        {
            std::lock_guard<std::mutex> lock(state.oMutex);
            before = state.mJoined[lobby].oSeen;
        }
        SetSeen(record, &info);
        ReportChanges(before, record);
    }
}

void LeaveAllLobbies()
{
    std::vector<SteamLobbyID_t> lobbies;
    MatchmakingState &state = Matchmaking();
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        for (auto const &entry : state.mJoined)
            lobbies.push_back(entry.first);
    }
    if (ISteamMatchmaking *matchmaking = SteamMatchmaking())
        for (SteamLobbyID_t lobby : lobbies)
            matchmaking->LeaveLobby(lobby);
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.mJoined.clear();
    state.mFound.clear();
    state.aResults.clear();
    state.aStringFilters.clear();
    state.iSlotsFilter = 0;
    state.iResultCountFilter = -1;
}

std::string GetLobbyMemberName(uint64_t steamID)
{
    MatchmakingState &state = Matchmaking();
    std::lock_guard<std::mutex> lock(state.oMutex);
    auto found = state.mNames.find(steamID);
    return found != state.mNames.end() ? found->second : "";
}

} // namespace SteamStandIn
