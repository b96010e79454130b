#pragma once

// The "store" script package: content packs.

#include "plugin/core/ScriptPackage.h"

class storePackage : public ScriptPackage
{
public:
    storePackage();
};
