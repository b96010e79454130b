#include "plugin/trophy/trophyPackage.h"

#include "plugin/core/OperationStatus.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kTrophyFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

} // namespace

trophyPackage::trophyPackage()
    : ScriptPackage("trophy", kTrophyFunctions, KESSUM_TABLE_SIZE(kTrophyFunctions),
                    OperationStatus::kConstants, KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
