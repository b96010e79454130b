/*
 * Unlocks achievements through Steam's user statistics and turns Steam's answers into the status
 * that scripts poll. StartInit requests the statistics, and OnUserStatsReceived reports how that
 * went. Unlock sets an achievement and asks Steam to store it, with the confirmation coming later
 * in OnUserStatsStored. The answers arrive when Steam's callbacks are run, so a successful request
 * is not yet a finished operation.
 */
#include "plugin/trophy/TrophySTEAM.h"

#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"

#include <cstdio>

TrophySTEAM::TrophySTEAM()
    : oStatsReceived(this, &TrophySTEAM::OnUserStatsReceived, kSteamCallbackUserStatsReceived),
      oStatsStored(this, &TrophySTEAM::OnUserStatsStored, kSteamCallbackUserStatsStored),
      oAchievementStored(this, &TrophySTEAM::OnUserAchievementStored, kSteamCallbackUserAchievementStored)
{
    oStatsReceived.Register();
    oStatsStored.Register();
    oAchievementStored.Register();
}

void TrophySTEAM::StartInit()
{
    // Set before the request: a failure below replaces it at once, otherwise it stands until
    // OnUserStatsReceived.
    iStatus = OperationStatus::kProcessing;
    LogMessage("Trophy: requesting stats");
    ISteamUserStats *stats = SteamUserStats();
    if (stats == nullptr) {
        LogError("Steam not initialized");
        iStatus = OperationStatus::kError;
    } else if (!stats->RequestCurrentStats()) {
        LogError("Trophy: RequestCurrentStats() failed");
        iStatus = OperationStatus::kError;
    }
}

void TrophySTEAM::Unlock(int n)
{
    LogMessage("Trophy: unlocking achievement %d", n);
    ISteamUserStats *stats = SteamUserStats();
    if (stats == nullptr) {
        LogError("Steam not initialized");
        iStatus = OperationStatus::kError;
        return;
    }
    char name[32];
    // The number is padded to three digits, so 7 gives "TROP007". It has to match the
    // achievement's API name on Steam.
    snprintf(name, sizeof(name), "TROP%03d", n);
    // An achievement Steam does not know (or before the statistics came)
    // would otherwise end in kSuccess once the statistics are stored.
    if (!stats->SetAchievement(name)) {
        LogError("Trophy: SetAchievement(%s) failed", name);
        iStatus = OperationStatus::kError;
        return;
    }
    // SetAchievement changes only the local statistics, and StoreStats sends them to Steam. When
    // the request is accepted the status is left alone here, as OnUserStatsStored sets kSuccess.
    if (!stats->StoreStats()) {
        LogError("Trophy: StoreStats() failed");
        iStatus = OperationStatus::kError;
    }
}

bool TrophySTEAM::IsOurGame(uint64_t gameID)
{
    ISteamUtils *utils = SteamUtils();
    // For an ordinary app the 64-bit game ID equals the app ID, so the widened values can be
    // compared. Without SteamUtils the answer is false and the callback is ignored.
    return utils != nullptr && gameID == uint64_t(utils->GetAppID());
}

void TrophySTEAM::OnUserStatsReceived(UserStatsReceived_t const *data)
{
    if (!IsOurGame(data->m_nGameID))
        return;
    // 1 is Steam's OK result; other values are error codes.
    if (data->m_eResult == 1) {
        LogMessage("Trophy: user stats received");
        iStatus = OperationStatus::kSuccess;
    } else {
        LogError("Trophy: request stats failed; error=%d", data->m_eResult);
        iStatus = OperationStatus::kError;
    }
}

void TrophySTEAM::OnUserStatsStored(UserStatsStored_t const *data)
{
    if (!IsOurGame(data->m_nGameID))
        return;
    if (data->m_eResult == 1) {
        LogMessage("Trophy: user stats stored");
        iStatus = OperationStatus::kSuccess;
    } else {
        LogWarning("Trophy: stats not stored; error=%d", data->m_eResult);
    }
}

void TrophySTEAM::OnUserAchievementStored(UserAchievementStored_t const *data)
{
    if (!IsOurGame(data->m_nGameID))
        return;
    // One byte longer than Steam's field, and the precision limits the read to that field, so a
    // name that fills it without a terminator is still copied whole and ended properly.
    char name[sizeof(data->m_rgchAchievementName) + 1] = {};
    snprintf(name, sizeof(name), "%.*s", int(sizeof(data->m_rgchAchievementName)),
             data->m_rgchAchievementName);
    LogMessage("Trophy: achievement saved: %s (%d/%d)", name, int(data->m_nCurProgress),
               int(data->m_nMaxProgress));
}
