#include "platform/steam/SteamAPI.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kDefaultAppID = 480;

// One callback or call result waiting for delivery.
struct Pending
{
    int iCallbackID = 0;
    SteamAPICall_t iCall = 0; // 0 for a callback
    bool bIOFailure = false;
    int iPumpsLeft = 0;
    std::vector<unsigned char> aData;
};

struct Registration
{
    SteamCallbackHandler *pHandler;
    int iCallbackID;
};

struct State
{
    std::mutex oMutex;
    bool bRunning = false;
    uint32_t iAppID = kDefaultAppID;
    uint64_t iUserID = 0;
    std::string sUserName;
    std::map<uint64_t, std::string> mNames;
    std::string sFolder;
    std::string sAppFolder;
    int iDelayPumps = 0;
    SteamAPICall_t iNextCall = 1;
    std::vector<Pending> aPending;
    std::vector<std::pair<int, std::string>> aWarnings;
    std::vector<Registration> aCallbacks;
    std::multimap<SteamAPICall_t, SteamCallbackHandler *> mCallResults;
    SteamWarningHook pHook = nullptr;
    int iOverlayPosition = 0;
};

State &GetState()
{
    static State state;
    return state;
}

ISteamClient gClient;
ISteamUtils gUtils;
ISteamUser gUser;
ISteamFriends gFriends;
ISteamUserStats gUserStats;
ISteamRemoteStorage gRemoteStorage;

std::string Environment(char const *name, char const *fallback = "")
{
    char const *value = getenv(name);
    return value != nullptr ? value : fallback;
}

uint64_t ParseID(std::string const &text)
{
    char *end = nullptr;
    unsigned long long value = strtoull(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? value : 0;
}

std::string RootFolder()
{
    std::string root = Environment("VANTILE_STEAM_ROOT");
    if (!root.empty())
        return root;
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty())
        data = Environment("HOME", "/tmp") + "/.local/share";
    return data + "/steam-standin";
}

void MakeFolders(std::string const &path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// The local user's id when none is configured: made once and kept in the
// stand-in's folder, so that it stays the same from run to run.
uint64_t KeptUserID(std::string const &root)
{
    std::string const path = root + "/user-id";
    std::ifstream in(path);
    std::string text;
    if (in >> text && ParseID(text) != 0)
        return ParseID(text);
    std::random_device device;
    // The individual-account range of 64-bit ids.
    uint64_t id = 0x0110000100000000ull | (uint64_t(device()) & 0x7fffffffu);
    MakeFolders(root);
    std::string const temporary = path + ".tmp";
    std::ofstream(temporary) << id << "\n";
    rename(temporary.c_str(), path.c_str());
    return id;
}

// "id=name;id=name".
void ReadFriends(std::string const &list, std::map<uint64_t, std::string> &names)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string const item = list.substr(start, end - start);
        size_t const equals = item.find('=');
        if (equals != std::string::npos) {
            uint64_t const id = ParseID(item.substr(0, equals));
            if (id != 0)
                names[id] = item.substr(equals + 1);
        }
        start = end + 1;
    }
}

// Takes out of the queue what is due this pump; the rest waits one pump
// less.
std::vector<Pending> TakeDue(State &state)
{
    std::vector<Pending> due;
    std::vector<Pending> kept;
    for (Pending &item : state.aPending) {
        if (item.iPumpsLeft > 0) {
            --item.iPumpsLeft;
            kept.push_back(std::move(item));
        } else if (item.iCall != 0 && state.mCallResults.count(item.iCall) == 0) {
            kept.push_back(std::move(item)); // nobody registered for it yet
        } else {
            due.push_back(std::move(item));
        }
    }
    state.aPending = std::move(kept);
    return due;
}

bool IsRegisteredFor(State &state, SteamCallbackHandler *handler, int callbackID)
{
    return std::any_of(state.aCallbacks.begin(), state.aCallbacks.end(), [&](Registration const &r) {
        return r.pHandler == handler && r.iCallbackID == callbackID;
    });
}

void DeliverCallback(State &state, Pending const &item)
{
    std::vector<SteamCallbackHandler *> handlers;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        for (Registration const &r : state.aCallbacks)
            if (r.iCallbackID == item.iCallbackID)
                handlers.push_back(r.pHandler);
    }
    for (SteamCallbackHandler *handler : handlers) {
        // A handler may unregister itself or another one while we deliver.
        {
            std::lock_guard<std::mutex> lock(state.oMutex);
            if (!IsRegisteredFor(state, handler, item.iCallbackID))
                continue;
        }
        handler->Run(item.aData.data());
    }
}

void DeliverCallResult(State &state, Pending const &item)
{
    SteamCallbackHandler *handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        auto found = state.mCallResults.find(item.iCall);
        if (found == state.mCallResults.end())
            return;
        handler = found->second;
        state.mCallResults.erase(found);
    }
    handler->Run(item.aData.data(), item.bIOFailure, item.iCall);
}

} // namespace

void ISteamClient::SetWarningMessageHook(SteamWarningHook hook)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.pHook = hook;
}

void ISteamUtils::SetOverlayNotificationPosition(int position)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.iOverlayPosition = position;
}

uint32_t ISteamUtils::GetAppID() { return GetState().iAppID; }

uint64_t ISteamUser::GetSteamID() { return GetState().iUserID; }

char const *ISteamFriends::GetPersonaName() { return GetState().sUserName.c_str(); }

char const *ISteamFriends::GetFriendPersonaName(uint64_t steamID)
{
    State &state = GetState();
    if (steamID != 0 && steamID == state.iUserID)
        return state.sUserName.c_str();
    std::string const lobbyName = SteamStandIn::GetLobbyMemberName(steamID);
    std::lock_guard<std::mutex> lock(state.oMutex);
    auto found = state.mNames.find(steamID);
    if (found != state.mNames.end())
        return found->second.c_str();
    // Users met in a lobby are known by the name they joined with.
    if (steamID == 0 || lobbyName.empty())
        return "";
    return state.mNames.emplace(steamID, lobbyName).first->second.c_str();
}

bool SteamAPI_Init()
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (Environment("VANTILE_STEAM_FAIL") == "1")
        return false;
    uint64_t const appID = ParseID(Environment("VANTILE_STEAM_APPID"));
    state.iAppID = appID != 0 && appID <= UINT32_MAX ? uint32_t(appID) : kDefaultAppID;
    std::string const root = RootFolder();
    state.iUserID = ParseID(Environment("VANTILE_STEAM_USER_ID"));
    if (state.iUserID == 0)
        state.iUserID = KeptUserID(root);
    state.sUserName = Environment("VANTILE_STEAM_USER_NAME", getenv("USER") != nullptr ? getenv("USER") : "");
    state.mNames.clear();
    ReadFriends(Environment("VANTILE_STEAM_FRIENDS"), state.mNames);
    state.sAppFolder = root + "/" + std::to_string(state.iAppID);
    state.sFolder = state.sAppFolder + "/" + std::to_string(state.iUserID);
    state.iDelayPumps = std::max(0, atoi(Environment("VANTILE_STEAM_DELAY_PUMPS", "0").c_str()));
    state.bRunning = true;
    return true;
}

void SteamAPI_Shutdown()
{
    SteamStandIn::LeaveAllLobbies();
    SteamStandIn::ResetUserStats();
    SteamStandIn::ResetLeaderboards();
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.bRunning = false;
    state.iOverlayPosition = 0;
    state.aPending.clear();
    state.aWarnings.clear();
    state.aCallbacks.clear();
    state.mCallResults.clear();
    state.pHook = nullptr;
}

void SteamAPI_RunCallbacks()
{
    State &state = GetState();
    if (state.bRunning)
        SteamStandIn::PollLobbies();
    std::vector<Pending> due;
    std::vector<std::pair<int, std::string>> warnings;
    SteamWarningHook hook = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        if (!state.bRunning)
            return;
        due = TakeDue(state);
        warnings.swap(state.aWarnings);
        hook = state.pHook;
    }
    if (hook != nullptr)
        for (auto const &warning : warnings)
            hook(warning.first, warning.second.c_str());
    for (Pending const &item : due) {
        if (item.iCall == 0)
            DeliverCallback(state, item);
        else
            DeliverCallResult(state, item);
    }
}

void SteamAPI_RegisterCallback(SteamCallbackHandler *handler, int callbackID)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (handler != nullptr && !IsRegisteredFor(state, handler, callbackID))
        state.aCallbacks.push_back({handler, callbackID});
}

void SteamAPI_UnregisterCallback(SteamCallbackHandler *handler)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    std::erase_if(state.aCallbacks, [&](Registration const &r) { return r.pHandler == handler; });
}

void SteamAPI_RegisterCallResult(SteamCallbackHandler *handler, SteamAPICall_t call)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (handler != nullptr && call != 0)
        state.mCallResults.emplace(call, handler);
}

void SteamAPI_UnregisterCallResult(SteamCallbackHandler *handler, SteamAPICall_t call)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    auto range = state.mCallResults.equal_range(call);
    for (auto at = range.first; at != range.second; ++at)
        if (at->second == handler) {
            state.mCallResults.erase(at);
            return;
        }
}

ISteamClient *SteamClient() { return GetState().bRunning ? &gClient : nullptr; }
ISteamUtils *SteamUtils() { return GetState().bRunning ? &gUtils : nullptr; }
ISteamUser *SteamUser() { return GetState().bRunning ? &gUser : nullptr; }
ISteamFriends *SteamFriends() { return GetState().bRunning ? &gFriends : nullptr; }
ISteamUserStats *SteamUserStats() { return GetState().bRunning ? &gUserStats : nullptr; }
ISteamRemoteStorage *SteamRemoteStorage() { return GetState().bRunning ? &gRemoteStorage : nullptr; }

namespace SteamStandIn {

namespace {

SteamAPICall_t Queue(int callbackID, void const *data, uint32_t size, bool isCall, bool ioFailure)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (!state.bRunning)
        return 0;
    Pending item;
    item.iCallbackID = callbackID;
    item.iCall = isCall ? state.iNextCall++ : 0;
    item.bIOFailure = ioFailure;
    item.iPumpsLeft = state.iDelayPumps;
    if (data != nullptr && size > 0)
        item.aData.assign(static_cast<unsigned char const *>(data),
                          static_cast<unsigned char const *>(data) + size);
    SteamAPICall_t const call = item.iCall;
    state.aPending.push_back(std::move(item));
    return call;
}

} // namespace

void QueueCallback(int callbackID, void const *data, uint32_t size)
{
    Queue(callbackID, data, size, false, false);
}

SteamAPICall_t QueueCallResult(int callbackID, void const *data, uint32_t size, bool ioFailure)
{
    return Queue(callbackID, data, size, true, ioFailure);
}

void QueueWarning(int severity, std::string const &text)
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (state.bRunning)
        state.aWarnings.emplace_back(severity, text);
}

std::string GetStorageFolder()
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    return state.sFolder;
}

std::string GetAppFolder()
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    return state.sAppFolder;
}

uint32_t GetPendingCount()
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    return uint32_t(state.aPending.size());
}

int GetOverlayNotificationPosition()
{
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.oMutex);
    return state.iOverlayPosition;
}

} // namespace SteamStandIn
