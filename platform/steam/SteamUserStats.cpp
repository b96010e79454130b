/*
 * Keeps the unlocked achievements in memory and in a text file with one name per line, and reports
 * outcomes through queued callbacks. RequestCurrentStats loads the file and has to succeed once
 * before achievements can be set, read or stored; SetAchievement changes memory only, and
 * StoreStats writes the whole set out. They share one StatsState under its mutex, which is
 * released before any callback is queued. The results can be preset to imitate failures.
 */
#include "platform/steam/SteamAPI.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct StatsState
{
    std::mutex oMutex;
    // Set by a request whose result is 1 and cleared only by ResetUserStats; a later failed
    // request leaves it true.
    bool bReceived = false;
    std::set<std::string> mUnlocked;
    // Set since the last store.
    std::vector<std::string> aNewlyUnlocked;
    // Both results are copied into the callbacks; a value other than 1 also skips the file access.
    int iRequestResult = 1;
    int iStoreResult = 1;
    // While false, requests and stores return false and queue no callback.
    bool bSendable = true;
};

StatsState &Stats()
{
    static StatsState state;
    return state;
}

std::string AchievementsFile() { return SteamStandIn::GetStorageFolder() + "/achievements"; }

// Semicolons around both list and name make only whole entries match: in "A1;A12" the name "A1" is
// found as ";A1;", but "A" is not. Without the variable, any non-empty name is accepted.
bool IsKnownAchievement(std::string const &name)
{
    char const *list = getenv("VANTILE_STEAM_ACHIEVEMENTS");
    if (list == nullptr)
        return !name.empty();
    std::string const names = std::string(";") + list + ";";
    return !name.empty() && names.find(";" + name + ";") != std::string::npos;
}

uint64_t GameID()
{
    ISteamUtils *utils = SteamUtils();
    return utils != nullptr ? utils->GetAppID() : 0;
}

} // namespace

bool ISteamUserStats::RequestCurrentStats()
{
    StatsState &state = Stats();
    UserStatsReceived_t received{};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        if (!state.bSendable)
            return false;
        received.m_eResult = state.iRequestResult;
        // A failing result still ends in a true return; the caller learns of it only from the
        // callback.
        if (received.m_eResult == 1) {
            state.bReceived = true;
            state.mUnlocked.clear();
            std::ifstream file(AchievementsFile());
            for (std::string line; std::getline(file, line);)
                if (!line.empty())
                    state.mUnlocked.insert(line);
        }
    }
    received.m_nGameID = GameID();
    ISteamUser *user = SteamUser();
    received.m_steamIDUser = user != nullptr ? user->GetSteamID() : 0;
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsReceived, &received, sizeof(received));
    return true;
}

bool ISteamUserStats::SetAchievement(char const *name)
{
    StatsState &state = Stats();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (!state.bReceived || name == nullptr || !IsKnownAchievement(name))
        return false;
    // Unlocking a name twice succeeds both times but lists it once, so it is announced once.
    if (state.mUnlocked.insert(name).second)
        state.aNewlyUnlocked.push_back(name);
    return true;
}

bool ISteamUserStats::GetAchievement(char const *name, bool *achieved)
{
    StatsState &state = Stats();
    std::lock_guard<std::mutex> lock(state.oMutex);
    if (!state.bReceived || name == nullptr || !IsKnownAchievement(name) || achieved == nullptr)
        return false;
    *achieved = state.mUnlocked.count(name) != 0;
    return true;
}

bool ISteamUserStats::StoreStats()
{
    StatsState &state = Stats();
    std::vector<std::string> newlyUnlocked;
    UserStatsStored_t stored{};
    {
        std::lock_guard<std::mutex> lock(state.oMutex);
        if (!state.bReceived || !state.bSendable)
            return false;
        stored.m_eResult = state.iStoreResult;
        if (stored.m_eResult == 1) {
            std::error_code error;
            std::filesystem::create_directories(SteamStandIn::GetStorageFolder(), error);
            std::ofstream file(AchievementsFile(), std::ios::trunc);
            // The file was truncated, so the full set is written, not just the new names.
            for (std::string const &name : state.mUnlocked)
                file << name << '\n';
            if (!file)
                stored.m_eResult = 2;
        }
        // Only a successful store takes the list; after a failure the names stay to be announced
        // by a later store.
        if (stored.m_eResult == 1)
            newlyUnlocked.swap(state.aNewlyUnlocked);
    }
    stored.m_nGameID = GameID();
    // The overall result is queued ahead of the callbacks for single achievements.
    SteamStandIn::QueueCallback(kSteamCallbackUserStatsStored, &stored, sizeof(stored));
    for (std::string const &name : newlyUnlocked) {
        UserAchievementStored_t achievement{};
        achievement.m_nGameID = stored.m_nGameID;
        // The struct starts zeroed and the last byte is never written, so a name too long for the
        // field is cut but still terminated.
        strncpy(achievement.m_rgchAchievementName, name.c_str(),
                sizeof(achievement.m_rgchAchievementName) - 1);
        SteamStandIn::QueueCallback(kSteamCallbackUserAchievementStored, &achievement, sizeof(achievement));
    }
    return true;
}

namespace SteamStandIn {

void SetUserStatsResults(int requestResult, int storeResult, bool sendable)
{
    StatsState &state = Stats();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.iRequestResult = requestResult;
    state.iStoreResult = storeResult;
    state.bSendable = sendable;
}

// Resets memory only; the achievements file stays and is loaded by the next successful request.
void ResetUserStats()
{
    StatsState &state = Stats();
    std::lock_guard<std::mutex> lock(state.oMutex);
    state.bReceived = false;
    state.mUnlocked.clear();
    state.aNewlyUnlocked.clear();
    state.iRequestResult = 1;
    state.iStoreResult = 1;
    state.bSendable = true;
}

} // namespace SteamStandIn
