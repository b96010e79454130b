#pragma once

// The "trophy" script package: achievements.

#include "plugin/core/ScriptPackage.h"

class trophyPackage : public ScriptPackage
{
public:
    trophyPackage();
};
