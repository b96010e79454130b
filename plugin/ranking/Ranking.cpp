#include "plugin/ranking/Ranking.h"

#include "plugin/core/Log.h"

Ranking *gRanking = nullptr;

Ranking::Ranking() { LogMessage("Ranking: create"); }
