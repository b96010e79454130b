#include "plugin/matching/matchingPackage.h"

namespace {

// The functions come with the service.
KVRX::AIFunction const kMatchingFunctions[] = {
    KESSUM_EMPTY_FUNCTIONS,
};

KVRX::AIConstant const kMatchingConstants[] = {
    {"kNotSupported", KVRX::AIVariable(6), "", nullptr},
    {"kRoomInvalid", KVRX::AIVariable(4), "", nullptr},
    {"kLeftRoomRequested", KVRX::AIVariable(0), "", nullptr},
    {"kLeftRoomKicked", KVRX::AIVariable(1), "", nullptr},
    {"kLeftRoomError", KVRX::AIVariable(2), "", nullptr},
    {"kConnecting", KVRX::AIVariable(0), "", nullptr},
    {"kConnected", KVRX::AIVariable(1), "", nullptr},
    {"kDisconnected", KVRX::AIVariable(2), "", nullptr},
    {"kRoomFull", KVRX::AIVariable(3), "", nullptr},
};

} // namespace

matchingPackage::matchingPackage()
    : ScriptPackage("matching", kMatchingFunctions, KESSUM_TABLE_SIZE(kMatchingFunctions), kMatchingConstants,
                    KESSUM_TABLE_SIZE(kMatchingConstants))
{
}
