#include "plugin/save/savePackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kSaveFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kSaveConstants[] = {
    {"kNotFound", KVRX::AIVariable(5), "", nullptr},
    {"kProcessing", KVRX::AIVariable(0), "", nullptr},
    {"kErrorUser", KVRX::AIVariable(1), "", nullptr},
    {"kError", KVRX::AIVariable(2), "", nullptr},
    {"kErrorNotEnoughSpace", KVRX::AIVariable(3), "", nullptr},
    {"kSuccess", KVRX::AIVariable(4), "", nullptr},
};

} // namespace

savePackage::savePackage()
    : ScriptPackage("save", kSaveFunctions, KESSUM_TABLE_SIZE(kSaveFunctions), kSaveConstants,
                    KESSUM_TABLE_SIZE(kSaveConstants))
{
}
