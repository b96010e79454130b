#include "plugin/ranking/RankingSTEAM.h"
