#pragma once

// Achievements through Steam's user statistics.

#include "plugin/trophy/Trophy.h"

class TrophySTEAM : public Trophy
{
public:
    TrophySTEAM() = default;
};
