/*
 * Defines the gTrophy pointer and the starting state of the service.
 */
#include "plugin/trophy/Trophy.h"

#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"

Trophy *gTrophy = nullptr;

Trophy::Trophy() : iStatus(OperationStatus::kError) { LogMessage("Trophy: create"); }
