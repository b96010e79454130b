/*
 * Holds the gStore pointer and builds pack names from a number padded to two digits: 3 gives
 * "dlc03.kpx" and "dlc03".
 */
#include "plugin/store/Store.h"

#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"

#include <cstdio>

Store *gStore = nullptr;

Store::Store() : iStatus(OperationStatus::kError) { LogMessage("Store: create"); }

std::string Store::GetDLCFileName(int number)
{
    char name[32];
    snprintf(name, sizeof(name), "dlc%02d.kpx", number);
    return name;
}

std::string Store::GetDLCName(int number)
{
    char name[32];
    snprintf(name, sizeof(name), "dlc%02d", number);
    return name;
}
