#include "plugin/trophy/Trophy.h"

#include "plugin/core/Log.h"

Trophy *gTrophy = nullptr;

Trophy::Trophy() { LogMessage("Trophy: create"); }
