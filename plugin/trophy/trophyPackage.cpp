#include "plugin/trophy/trophyPackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kTrophyFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kTrophyConstants[] = {
    {"kProcessing", KVRX::AIVariable(0), "", nullptr},
    {"kError", KVRX::AIVariable(2), "", nullptr},
    {"kSuccess", KVRX::AIVariable(4), "", nullptr},
};

} // namespace

trophyPackage::trophyPackage()
    : ScriptPackage("trophy", kTrophyFunctions, KESSUM_TABLE_SIZE(kTrophyFunctions),
                    kTrophyConstants, KESSUM_TABLE_SIZE(kTrophyConstants))
{
}
