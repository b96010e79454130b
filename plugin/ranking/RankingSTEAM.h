#pragma once

// Leaderboards through Steam's user statistics.

#include "plugin/ranking/Ranking.h"

class RankingSTEAM : public Ranking
{
public:
    RankingSTEAM() = default;
};
