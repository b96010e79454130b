#pragma once

// Saved settings in Steam's remote storage.

#include "plugin/save/Save.h"

class SaveSTEAM : public Save
{
public:
    // Makes the service and stores it in gSave.
    static SaveSTEAM *Create();
    SaveSTEAM() = default;
};
