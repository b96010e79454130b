#include "plugin/matching/MatchingSTEAM.h"

MatchingSTEAM *MatchingSTEAM::Create()
{
    MatchingSTEAM *service = new MatchingSTEAM();
    gMatching = service;
    return service;
}
