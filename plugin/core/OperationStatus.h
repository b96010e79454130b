#pragma once

// The status values that scripts poll on the plug-in's asynchronous
// services, and the constant table of the packages that have just these.

#include "script/plugin/KVRX.h"

namespace OperationStatus {

constexpr int kProcessing = 0;
constexpr int kError = 2;
constexpr int kSuccess = 4;

// kProcessing, kError, kSuccess, in this order.
extern KVRX::AIConstant const kConstants[3];

} // namespace OperationStatus
