#pragma once

// Room matching over Steam, where it is not available: the matching servers
// read as disconnected, no member is ever added and no connection opened.

#include "plugin/matching/Matching.h"

class MatchingSTEAM : public Matching
{
public:
    // Makes the service and stores it in gMatching.
    static MatchingSTEAM *Create();
    MatchingSTEAM() = default;

    void PlatformUpdate() override {}
    void PlatformShutdown() override {}
    void PlatformKickMember(uint32_t) override {}
    void PlatformLeaveRoom() override {}
    int PlatformGetConnectionStatus() override { return kDisconnected; }
    void PlatformCreateAndJoinRoom(int, bool, int32_t const *) override { iSearchJoinStatus = kDisconnected; }
    void PlatformSetRoomInfo(bool, int32_t const *) override {}
    void PlatformJoinRoom(Room const &) override {}
    void PlatformConnect(bool) override {}
    void PlatformSearchRooms() override {}
    bool PlatformGetConnectionInfo(uint32_t peerID, float &ping, unsigned &bandwidth, unsigned &packetLoss) override;
    void OnPlatformData(void const *data, int size) override;
    void PlatformReserved() override {}
    void PlatformStartChat() override { iChatStatus = kNotSupported; }
    void PlatformStopChat() override { iChatStatus = kNotSupported; }
    void PlatformSeeInvitations() override {}
    void PlatformSendInvitation(char const *, char const *, int32_t const *) override { iInvitationSendStatus = 1; }
    void PlatformLoadAcceptedInvitation() override {}
    void PlatformAdhocShutdown() override {}
};
