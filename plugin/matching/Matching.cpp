#include "plugin/matching/Matching.h"

#include "plugin/core/Log.h"

Matching *gMatching = nullptr;

Matching::Matching() { LogMessage("Matching: create"); }
