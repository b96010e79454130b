#include "plugin/store/storePackage.h"

#include "plugin/core/OperationStatus.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kStoreFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

} // namespace

storePackage::storePackage()
    : ScriptPackage("store", kStoreFunctions, KESSUM_TABLE_SIZE(kStoreFunctions), OperationStatus::kConstants,
                    KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
