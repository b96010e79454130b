#include "plugin/save/Save.h"

#include "plugin/core/Log.h"

Save *gSave = nullptr;

Save::Save() { LogMessage("Save: create"); }
