#include "plugin/net/netPackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kNetFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kNetConstants[] = {
    {"kConnecting", KVRX::AIVariable(0), "", nullptr},
    {"kConnected", KVRX::AIVariable(1), "", nullptr},
    {"kDisconnected", KVRX::AIVariable(2), "", nullptr},
};

} // namespace

netPackage::netPackage()
    : ScriptPackage("net", kNetFunctions, KESSUM_TABLE_SIZE(kNetFunctions), kNetConstants,
                    KESSUM_TABLE_SIZE(kNetConstants))
{
}
