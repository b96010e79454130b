#pragma once

// The "ranking" script package: leaderboards.

#include "plugin/core/ScriptPackage.h"

class rankingPackage : public ScriptPackage
{
public:
    rankingPackage();
};
