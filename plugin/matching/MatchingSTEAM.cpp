#include "plugin/matching/MatchingSTEAM.h"

MatchingSTEAM *MatchingSTEAM::Create()
{
    MatchingSTEAM *service = new MatchingSTEAM();
    gMatching = service;
    return service;
}

bool MatchingSTEAM::PlatformGetConnectionInfo(uint32_t, float &ping, unsigned &bandwidth, unsigned &packetLoss)
{
    ping = 0.0f;
    bandwidth = 1000;
    packetLoss = 0;
    return true;
}

void MatchingSTEAM::OnPlatformData(void const *, int) { Assert("MatchingSTEAM", __LINE__, "NOT_IMPLEMENTED"); }
