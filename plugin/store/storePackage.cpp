#include "plugin/store/storePackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kStoreFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kStoreConstants[] = {
    {"kProcessing", KVRX::AIVariable(0), "", nullptr},
    {"kError", KVRX::AIVariable(2), "", nullptr},
    {"kSuccess", KVRX::AIVariable(4), "", nullptr},
};

} // namespace

storePackage::storePackage()
    : ScriptPackage("store", kStoreFunctions, KESSUM_TABLE_SIZE(kStoreFunctions),
                    kStoreConstants, KESSUM_TABLE_SIZE(kStoreConstants))
{
}
