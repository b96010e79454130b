#pragma once

// The "kessnet" script package: the online service's status, the local
// user, the visual log switch and the per-frame update of the plug-in.

#include "plugin/core/ScriptPackage.h"

class kessnetPackage : public ScriptPackage
{
public:
    kessnetPackage();
};
