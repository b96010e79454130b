#pragma once

// The leaderboard service (gRanking); it keeps no boards yet.
class Ranking
{
public:
    virtual ~Ranking() = default;

protected:
    Ranking();
};

extern Ranking *gRanking;
