#include "plugin/vornak/vornakPackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kVornakFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kVornakConstants[] = {
    KESSUM_EMPTY_CONSTANTS,
};

} // namespace

vornakPackage::vornakPackage()
    : ScriptPackage("vornak", kVornakFunctions, KESSUM_TABLE_SIZE(kVornakFunctions), kVornakConstants,
                    KESSUM_TABLE_SIZE(kVornakConstants))
{
}
