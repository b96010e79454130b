#pragma once

// The "save" script package: saved settings.

#include "plugin/core/ScriptPackage.h"

class savePackage : public ScriptPackage
{
public:
    savePackage();
};
