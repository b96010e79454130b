/*
 * Pairs each status value that scripts poll with the name they read it by.
 */
#include "plugin/core/OperationStatus.h"

KVRX::AIConstant const OperationStatus::kConstants[3] = {
    {"kProcessing", KVRX::AIVariable(kProcessing), "", nullptr},
    {"kError", KVRX::AIVariable(kError), "", nullptr},
    {"kSuccess", KVRX::AIVariable(kSuccess), "", nullptr},
};
