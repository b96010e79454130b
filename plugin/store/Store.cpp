#include "plugin/store/Store.h"

#include "plugin/core/Log.h"

Store *gStore = nullptr;

Store::Store() { LogMessage("Store: create"); }
