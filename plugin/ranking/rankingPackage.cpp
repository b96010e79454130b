#include "plugin/ranking/rankingPackage.h"

#include "plugin/core/OperationStatus.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kRankingFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

} // namespace

rankingPackage::rankingPackage()
    : ScriptPackage("ranking", kRankingFunctions, KESSUM_TABLE_SIZE(kRankingFunctions),
                    OperationStatus::kConstants, KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
