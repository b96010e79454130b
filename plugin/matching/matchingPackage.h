#pragma once

// The "matching" script package: room matching.

#include "plugin/core/ScriptPackage.h"

class matchingPackage : public ScriptPackage
{
public:
    matchingPackage();
};
