#pragma once

// The "net" script package: game networking.

#include "plugin/core/ScriptPackage.h"

class netPackage : public ScriptPackage
{
public:
    netPackage();
};
