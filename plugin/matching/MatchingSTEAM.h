#pragma once

// Room matching over Steam.

#include "plugin/matching/Matching.h"

class MatchingSTEAM : public Matching
{
public:
    // Makes the service and stores it in gMatching.
    static MatchingSTEAM *Create();
    MatchingSTEAM() = default;
};
