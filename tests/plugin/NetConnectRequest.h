#pragma once

// An ENet connection request as an ENet host sends it: a header for no peer
// with its sent time, then the connect command with the connection ID and
// channel count given and ENet's defaults for the rest.

#include <enet/enet.h>
#include <enet/protocol.h>

#include <cstdint>
#include <vector>

inline std::vector<unsigned char> NetConnectRequest(uint32_t connectID, uint16_t sentTime, uint32_t channels)
{
    ENetProtocolHeader header{};
    header.peerID = ENET_HOST_TO_NET_16(
        uint16_t(int(ENET_PROTOCOL_MAXIMUM_PEER_ID) | int(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
    header.sentTime = ENET_HOST_TO_NET_16(sentTime);
    ENetProtocolConnect connect{};
    connect.header.command =
        uint8_t(int(ENET_PROTOCOL_COMMAND_CONNECT) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    connect.header.channelID = 0xFF;
    connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    connect.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    connect.incomingSessionID = 0xFF;
    connect.outgoingSessionID = 0xFF;
    connect.mtu = ENET_HOST_TO_NET_32(ENET_HOST_DEFAULT_MTU);
    connect.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    connect.channelCount = ENET_HOST_TO_NET_32(channels);
    connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
    connect.connectID = ENET_HOST_TO_NET_32(connectID);
    unsigned char const *h = reinterpret_cast<unsigned char const *>(&header);
    unsigned char const *c = reinterpret_cast<unsigned char const *>(&connect);
    std::vector<unsigned char> bytes(h, h + sizeof(header));
    bytes.insert(bytes.end(), c, c + sizeof(connect));
    return bytes;
}
