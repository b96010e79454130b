#pragma once

// A room service whose platform does nothing, for tests and harnesses that
// drive the room by hand: it knows where each member's host is (a port of
// 127.0.0.1), and a subclass overrides what it wants to watch.

#include "plugin/matching/Matching.h"

#include <enet/enet.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QuietMatching : public Matching
{
public:
    void PlatformUpdate() override {}
    void PlatformShutdown() override {}
    void PlatformKickMember(uint32_t) override {}
    void PlatformLeaveRoom() override {}
    int PlatformGetConnectionStatus() override { return kConnected; }
    void PlatformCreateAndJoinRoom(int, bool, int32_t const *) override {}
    void PlatformSetRoomInfo(bool, int32_t const *) override {}
    void PlatformJoinRoom(Room const &) override {}
    void PlatformConnect(bool) override {}
    void PlatformSearchRooms() override {}
    bool PlatformGetConnectionInfo(uint32_t, float &, unsigned &, unsigned &) override { return false; }
    void OnPlatformData(void const *, int) override {}
    void PlatformReserved() override {}
    void PlatformStartChat() override {}
    void PlatformStopChat() override {}
    void PlatformSeeInvitations() override {}
    void PlatformSendInvitation(char const *, char const *, int32_t const *) override {}
    void PlatformLoadAcceptedInvitation() override {}
    void PlatformAdhocShutdown() override {}
    bool PlatformIsMemberAt(uint32_t userID, uint32_t host, uint16_t port) override
    {
        auto const found = mHosts.find(userID);
        return PlatformMayBeMemberAt(host, port) && found != mHosts.end() && found->second == port;
    }
    // Members' hosts are all on 127.0.0.1.
    bool PlatformMayBeMemberAt(uint32_t host, uint16_t) override
    {
        return host == ENET_HOST_TO_NET_32(0x7f000001);
    }
    // Every host the platform knows, members of the room or not yet.
    void PlatformListPublished(std::vector<std::pair<uint32_t, uint16_t>> &hosts) override
    {
        ++iPublishedLooks;
        hosts.clear();
        for (auto const &entry : mHosts)
            hosts.emplace_back(ENET_HOST_TO_NET_32(0x7f000001), entry.second);
    }

    // How many times the room's list of hosts was read.
    int iPublishedLooks = 0;

protected:
    std::map<uint32_t, uint16_t> mHosts; // member -> port of its host on 127.0.0.1
};
