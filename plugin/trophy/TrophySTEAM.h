#pragma once

// Achievements through Steam's user statistics: the statistics are requested
// first, then achievement n ("TROP%03d") is set and the statistics stored.
// The answers come as Steam callbacks while kessnet.update pumps them.

#include "plugin/core/SteamCallbacks.h"
#include "plugin/trophy/Trophy.h"

class TrophySTEAM : public Trophy
{
public:
    // Registers the three statistics callbacks.
    TrophySTEAM();

    void StartInit() override;
    void Unlock(int n) override;

private:
    // Callbacks of another game are ignored.
    static bool IsOurGame(uint64_t gameID);
    void OnUserStatsReceived(UserStatsReceived_t const *data);
    void OnUserStatsStored(UserStatsStored_t const *data);
    void OnUserAchievementStored(UserAchievementStored_t const *data);

    SteamCallbackMember<TrophySTEAM, UserStatsReceived_t> oStatsReceived;
    SteamCallbackMember<TrophySTEAM, UserStatsStored_t> oStatsStored;
    SteamCallbackMember<TrophySTEAM, UserAchievementStored_t> oAchievementStored;
};
