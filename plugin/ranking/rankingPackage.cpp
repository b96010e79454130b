#include "plugin/ranking/rankingPackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kRankingFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kRankingConstants[] = {
    {"kProcessing", KVRX::AIVariable(0), "", nullptr},
    {"kError", KVRX::AIVariable(2), "", nullptr},
    {"kSuccess", KVRX::AIVariable(4), "", nullptr},
};

} // namespace

rankingPackage::rankingPackage()
    : ScriptPackage("ranking", kRankingFunctions, KESSUM_TABLE_SIZE(kRankingFunctions),
                    kRankingConstants, KESSUM_TABLE_SIZE(kRankingConstants))
{
}
