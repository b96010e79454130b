#pragma once

// A local stand-in for the Steam API library, with only the calls the game
// plug-in makes. Its identity and friends come from the environment:
//   VANTILE_STEAM_FAIL=1           SteamAPI_Init fails
//   VANTILE_STEAM_APPID            the application id (default 480)
//   VANTILE_STEAM_USER_ID          the local user's 64-bit id; by default one
//                                  made once and kept in the stand-in's folder
//   VANTILE_STEAM_USER_NAME        the local display name (default $USER)
//   VANTILE_STEAM_FRIENDS          other users, "id=name;id=name"
//   VANTILE_STEAM_ROOT             the stand-in's folder (default
//                                  $XDG_DATA_HOME/steam-standin, else
//                                  $HOME/.local/share/steam-standin)
//   VANTILE_STEAM_DELAY_PUMPS      how many SteamAPI_RunCallbacks calls a
//                                  queued callback or call result waits
//
// Lobbies live under <root>/<appid>/lobbies/, shared by the processes of
// this machine (see ISteamMatchmaking).
//
// Callbacks and call results are delivered only inside
// SteamAPI_RunCallbacks, on the thread that calls it, never inside the
// request that queued them. Registrations and queues are guarded, so
// requests may be made and results registered on another thread; a result
// that completes before anyone registers for it is kept until someone does.

#include <cstdint>
#include <string>
#include <vector>

using SteamAPICall_t = uint64_t;

// Callback ids the plug-in listens to.
constexpr int kSteamCallbackUserStatsReceived = 1101;
constexpr int kSteamCallbackUserStatsStored = 1102;
constexpr int kSteamCallbackUserAchievementStored = 1103;

// A handler of callbacks (by id) or of one call result (by call handle).
class SteamCallbackHandler
{
public:
    virtual ~SteamCallbackHandler() = default;
    // A callback of the id it is registered for.
    virtual void Run(void const *data) = 0;
    // The result of the call it is registered for; runs once.
    virtual void Run(void const *data, bool ioFailure, SteamAPICall_t call) = 0;
};

// A function of severity and text; severity above 0 is a warning.
using SteamWarningHook = void (*)(int severity, char const *text);

class ISteamClient
{
public:
    void SetWarningMessageHook(SteamWarningHook hook);
};

class ISteamUtils
{
public:
    // 1: the top right corner.
    void SetOverlayNotificationPosition(int position);
    uint32_t GetAppID();
};

class ISteamUser
{
public:
    uint64_t GetSteamID();
};

class ISteamFriends
{
public:
    char const *GetPersonaName();
    // The name of a user met through the configuration; "" for any other.
    char const *GetFriendPersonaName(uint64_t steamID);
};

// The callbacks of user statistics. Result code 1 is success; the game id
// is the application id.
struct UserStatsReceived_t
{
    uint64_t m_nGameID;
    int m_eResult;
    uint64_t m_steamIDUser;
};

struct UserStatsStored_t
{
    uint64_t m_nGameID;
    int m_eResult;
};

struct UserAchievementStored_t
{
    uint64_t m_nGameID;
    bool m_bGroupAchievement;
    char m_rgchAchievementName[128];
    uint32_t m_nCurProgress;
    uint32_t m_nMaxProgress;
};

using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
constexpr UGCHandle_t k_UGCHandleInvalid = ~uint64_t(0);

// Call results of leaderboards and shared content.
constexpr int kSteamCallbackLeaderboardFindResult = 1104;
constexpr int kSteamCallbackLeaderboardScoresDownloaded = 1105;
constexpr int kSteamCallbackLeaderboardScoreUploaded = 1106;
constexpr int kSteamCallbackLeaderboardUGCSet = 1111;
constexpr int kSteamCallbackRemoteStorageFileShareResult = 1307;
constexpr int kSteamCallbackRemoteStorageDownloadUGCResult = 1317;

struct LeaderboardFindResult_t
{
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8_t m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t
{
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int m_cEntryCount;
};

struct LeaderboardScoreUploaded_t
{
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int m_nGlobalRankNew;
    int m_nGlobalRankPrevious;
};

struct LeaderboardUGCSet_t
{
    int m_eResult;
    SteamLeaderboard_t m_hSteamLeaderboard;
};

struct LeaderboardEntry_t
{
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};

struct RemoteStorageFileShareResult_t
{
    int m_eResult;
    UGCHandle_t m_hFile;
    char m_rgchFilename[260];
};

struct RemoteStorageDownloadUGCResult_t
{
    int m_eResult;
    UGCHandle_t m_hFile;
    uint32_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    uint64_t m_ulSteamIDOwner;
};

// Leaderboard requests: 0 global ranks, 1 around the user, 2 friends (the
// user and the configured friends). Upload methods: 1 keep the best score,
// 2 force the new one.
constexpr int k_ELeaderboardDataRequestGlobal = 0;
constexpr int k_ELeaderboardDataRequestFriends = 2;
constexpr int k_ELeaderboardUploadScoreMethodKeepBest = 1;

// User statistics. Achievements are known from VANTILE_STEAM_ACHIEVEMENTS
// ("NAME;NAME"; every name when unset); unlocked ones are kept in the file
// "achievements" of the user's storage folder, one name a line. As on
// Steam, achievements can be set only after the statistics were requested,
// and reach the file when they are stored.
class ISteamUserStats
{
public:
    // Queues UserStatsReceived_t; false when it cannot be sent.
    bool RequestCurrentStats();
    // False before the statistics were requested or for an unknown name.
    bool SetAchievement(char const *name);
    bool GetAchievement(char const *name, bool *achieved);
    // Keeps the unlocked achievements; queues UserStatsStored_t and, for each
    // achievement unlocked since the last store, UserAchievementStored_t.
    // False before the statistics were requested.
    bool StoreStats();

    // Leaderboards of the application, shared by its users and kept in
    // files of the application's folder; a higher score ranks higher, ties
    // by the earlier score. Every name is found (an empty board is made)
    // unless the stand-in was told it is missing. The calls give a call
    // handle whose result comes through SteamAPI_RunCallbacks.
    SteamAPICall_t FindLeaderboard(char const *name);
    int GetLeaderboardEntryCount(SteamLeaderboard_t board);
    // Ranks are 1-based and inclusive.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int request, int firstRank,
                                              int lastRank);
    SteamAPICall_t DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board, uint64_t const *users,
                                                      int count);
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index,
                                       LeaderboardEntry_t *entry, int32_t *details, int detailsMax);
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int method, int32_t score,
                                          int32_t const *details, int detailsCount);
    // Attaches shared content to the local user's score on the board.
    SteamAPICall_t AttachLeaderboardUGC(SteamLeaderboard_t board, UGCHandle_t content);
};

// Remote storage: files of the application and user, kept one file per
// name in the "remote" folder under the user's storage folder (names with
// '/' or a leading '.' are refused). Sizes are in bytes.
class ISteamRemoteStorage
{
public:
    // Replaces the file with the bytes; false when it could not be written.
    bool FileWrite(char const *name, void const *data, int32_t size);
    // Reads up to `size` bytes from the start of the file; gives the count.
    int32_t FileRead(char const *name, void *data, int32_t size);
    bool FileExists(char const *name);
    // 0 for a missing file.
    int32_t GetFileSize(char const *name);
    bool FileDelete(char const *name);
    // Shares a remote file: its bytes become content of the application,
    // kept under a new handle with the local user as owner.
    SteamAPICall_t FileShare(char const *name);
    SteamAPICall_t UGCDownload(UGCHandle_t content, uint32_t priority);
    // Reads downloaded content from the offset; gives the count.
    int32_t UGCRead(UGCHandle_t content, void *data, int32_t size, uint32_t offset, int action);
};

// Lobbies (matchmaking). Lobbies are kept one file per lobby in the
// "lobbies" folder of the application's folder, so that players of the
// same application on this machine, in other processes, find and join
// each other. Results and callbacks come through SteamAPI_RunCallbacks,
// which also looks at the lobbies the local user is in and reports what
// other processes changed.
using SteamLobbyID_t = uint64_t;

constexpr int kSteamCallbackLobbyEnter = 504;
constexpr int kSteamCallbackLobbyDataUpdate = 505;
constexpr int kSteamCallbackLobbyChatUpdate = 506;
constexpr int kSteamCallbackLobbyMatchList = 510;
constexpr int kSteamCallbackLobbyCreated = 513;

// Lobby types: private lobbies are joined only by id; public and
// invisible ones are found by searches.
constexpr int k_ELobbyTypePrivate = 0;
constexpr int k_ELobbyTypeFriendsOnly = 1;
constexpr int k_ELobbyTypePublic = 2;
constexpr int k_ELobbyTypeInvisible = 3;
constexpr int k_ELobbyComparisonEqual = 0;
// Answers to a join.
constexpr uint32_t k_EChatRoomEnterResponseSuccess = 1;
constexpr uint32_t k_EChatRoomEnterResponseDoesntExist = 2;
constexpr uint32_t k_EChatRoomEnterResponseNotAllowed = 3;
constexpr uint32_t k_EChatRoomEnterResponseFull = 4;
constexpr uint32_t k_EChatRoomEnterResponseError = 5;
// How a member's state changed.
constexpr uint32_t k_EChatMemberStateChangeEntered = 1;
constexpr uint32_t k_EChatMemberStateChangeLeft = 2;
constexpr int k_EResultOK = 1;
constexpr int k_EResultFail = 2;

struct LobbyCreated_t
{
    int m_eResult;
    SteamLobbyID_t m_ulSteamIDLobby;
};

struct LobbyEnter_t
{
    SteamLobbyID_t m_ulSteamIDLobby;
    uint32_t m_rgfChatPermissions;
    bool m_bLocked;
    uint32_t m_EChatRoomEnterResponse;
};

struct LobbyDataUpdate_t
{
    SteamLobbyID_t m_ulSteamIDLobby;
    uint64_t m_ulSteamIDMember; // the lobby's id when the lobby's own data changed
    uint8_t m_bSuccess;
};

struct LobbyChatUpdate_t
{
    SteamLobbyID_t m_ulSteamIDLobby;
    uint64_t m_ulSteamIDUserChanged;
    uint64_t m_ulSteamIDMakingChange;
    uint32_t m_rgfChatMemberStateChange;
};

struct LobbyMatchList_t
{
    uint32_t m_nLobbiesMatching;
};

class ISteamMatchmaking
{
public:
    // Makes a lobby owned by the local user, who is its first member:
    // LobbyCreated_t, then the callback LobbyEnter_t.
    SteamAPICall_t CreateLobby(int lobbyType, int maxMembers);
    // LobbyEnter_t (also as a callback) with the answer.
    SteamAPICall_t JoinLobby(SteamLobbyID_t lobby);
    // A leaving owner hands the lobby to the next member; the last member
    // out removes it.
    void LeaveLobby(SteamLobbyID_t lobby);
    // Filters of the next RequestLobbyList, forgotten once it is made.
    void AddRequestLobbyListStringFilter(char const *key, char const *value, int comparison);
    void AddRequestLobbyListFilterSlotsAvailable(int slots);
    void AddRequestLobbyListResultCountFilter(int maxResults);
    // Public and invisible joinable lobbies that pass the filters, by id:
    // LobbyMatchList_t with their count; GetLobbyByIndex gives them.
    SteamAPICall_t RequestLobbyList();
    SteamLobbyID_t GetLobbyByIndex(int index);
    // Members, owner and data of a lobby the local user is in or found by
    // the last search; texts stay valid until the next pump.
    int GetNumLobbyMembers(SteamLobbyID_t lobby);
    uint64_t GetLobbyMemberByIndex(SteamLobbyID_t lobby, int index);
    uint64_t GetLobbyOwner(SteamLobbyID_t lobby);
    int GetLobbyMemberLimit(SteamLobbyID_t lobby);
    char const *GetLobbyData(SteamLobbyID_t lobby, char const *key);
    char const *GetLobbyMemberData(SteamLobbyID_t lobby, uint64_t member, char const *key);
    // Changes by the owner only (member data: by the member itself). Keys
    // are 1 to 255 printable characters without blanks; values at most
    // 8,192 characters without control characters.
    bool SetLobbyData(SteamLobbyID_t lobby, char const *key, char const *value);
    void SetLobbyMemberData(SteamLobbyID_t lobby, char const *key, char const *value);
    bool SetLobbyType(SteamLobbyID_t lobby, int lobbyType);
    bool SetLobbyJoinable(SteamLobbyID_t lobby, bool joinable);
    // The game server of the lobby: an IPv4 address (host order) and a port.
    void SetLobbyGameServer(SteamLobbyID_t lobby, uint32_t ip, uint16_t port, uint64_t server);
    bool GetLobbyGameServer(SteamLobbyID_t lobby, uint32_t *ip, uint16_t *port, uint64_t *server);
};

bool SteamAPI_Init();
void SteamAPI_Shutdown();
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(SteamCallbackHandler *handler, int callbackID);
void SteamAPI_UnregisterCallback(SteamCallbackHandler *handler);
void SteamAPI_RegisterCallResult(SteamCallbackHandler *handler, SteamAPICall_t call);
void SteamAPI_UnregisterCallResult(SteamCallbackHandler *handler, SteamAPICall_t call);

// The interfaces; null before SteamAPI_Init succeeded and after
// SteamAPI_Shutdown.
ISteamClient *SteamClient();
ISteamUtils *SteamUtils();
ISteamUser *SteamUser();
ISteamFriends *SteamFriends();
ISteamUserStats *SteamUserStats();
ISteamRemoteStorage *SteamRemoteStorage();
ISteamMatchmaking *SteamMatchmaking();

// The stand-in's own side, for its services and for tests.
namespace SteamStandIn {

// Queues a callback of the id for every handler registered for it.
void QueueCallback(int callbackID, void const *data, uint32_t size);
// Starts a call whose result (of the id) is already known: returns its
// non-zero handle; the result waits for a registration and a pump.
SteamAPICall_t QueueCallResult(int callbackID, void const *data, uint32_t size, bool ioFailure = false);
// Queues a text for the warning hook.
void QueueWarning(int severity, std::string const &text);
// The folder of the running application's and user's files.
std::string GetStorageFolder();
// Callbacks and results still waiting for delivery.
uint32_t GetPendingCount();
// Where the notification pop-ups go (as last set; 0 when never set).
int GetOverlayNotificationPosition();
// Fault injection for remote storage: writes of files whose name begins with
// the prefix fail ("" fails none); reads give at most `limit` bytes (-1: no
// limit). Both stay until changed.
void SetRemoteWriteFailure(std::string const &namePrefix);
void SetRemoteReadLimit(int32_t limit);
// Fault injection for statistics: the result codes the next requests and
// stores report (1, success, by default); `sendable` false makes
// RequestCurrentStats and StoreStats refuse to send.
void SetUserStatsResults(int requestResult, int storeResult, bool sendable = true);
// Leaderboards: makes the board report "not found" (until reset).
void SetLeaderboardMissing(std::string const &name);
// Puts a score of a user on the board, with details and, when `content`
// is not empty, attached content owned by that user.
void SeedLeaderboardScore(std::string const &board, uint64_t steamID, int32_t score,
                          std::vector<int32_t> const &details, std::vector<unsigned char> const &content);
// Forgets the downloaded entries and missing boards (at shutdown).
void ResetLeaderboards();
// Forgets the statistics received and the results set (at shutdown).
void ResetUserStats();
// The folder of the running application's files shared by its users.
std::string GetAppFolder();
// Leaves every lobby of this process (at shutdown).
void LeaveAllLobbies();
// Reports what other processes changed in the lobbies the local user is in
// (each pump). A member whose process ended is dropped from the lobby's
// file first, so that he is reported gone.
void PollLobbies();
// A name of a user met in a lobby; "" for none.
std::string GetLobbyMemberName(uint64_t steamID);

} // namespace SteamStandIn
