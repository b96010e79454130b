#pragma once

// The "vornak" script package: the car world.

#include "plugin/core/ScriptPackage.h"

class vornakPackage : public ScriptPackage
{
public:
    vornakPackage();
};
