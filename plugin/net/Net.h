#pragma once

// The game networking service (gNet): one ENet host that listens on a UDP
// port with at most three connections and three channels (0 connection and
// room control, 1 pings and script messages, 2 frame updates). Each new
// connection confirms itself with the platform identity of its user
// ("_ConnectConfirmed") and then gets a peer ID (1, 2, ... since the host
// opened) and a user ID. Once a frame the service pings the server (as a
// client), receives every waiting packet and hands it to its consumer: the
// service itself, the room-matching service, the frame-update events or a
// script handler. Every packet starts with its 16-bit message-type id.
// Window thread only.

#include <enet/enet.h>

#include <cstdint>
#include <map>
#include <set>

class ByteArrayStream;

class Net
{
public:
    static constexpr int kDefaultPort = 1234;
    static constexpr int kMaxPeers = 3;
    static constexpr int kChannelCount = 3;
    static constexpr int kPingPeriod = 2000; // milliseconds between ping requests
    // Milliseconds of frame time a new connection has to confirm before it
    // is dropped. An honest host confirms in its first packet; this is as
    // long as ENet lets an established peer stay silent before it drops it
    // (ENET_PEER_TIMEOUT_MINIMUM), and well inside the time a room member
    // has to connect, so that hosts which connect and never confirm cannot
    // keep the members out by holding every slot.
    static constexpr int kConfirmDeadline = 5000;

    // A confirmed connection: its ENet peer and the user it confirmed. The
    // record goes with the connection.
    struct PeerRecord
    {
        ENetPeer *pPeer = nullptr;
        uint32_t iUserID = 0;
    };

    // Makes a fresh message-type registry, then the instance (logging
    // "Net: create"), and stores it in gNet.
    static Net *Create();
    // When gNet is set: shuts it down, logs "Net: destroy", deletes it and
    // clears gNet; then frees the registry.
    static void Destroy();

    // Opens the host on the port (closing an open one first); false when
    // ENet could not make it.
    bool StartHost();
    // Closes the host and forgets every connection and the role.
    void Shutdown();
    // The frame step of kessnet.update: the ping, then every waiting event.
    void Update();

    // Adds a message type handled by `model` (handler "onRcv" + name); the
    // caller has checked that the name is new.
    static uint16_t RegisterMessageType(char const *name, char const *model);
    // The id of a registered name; 0 for any other.
    static uint16_t GetMessageTypeID(char const *name);

    // One packet to one confirmed connection.
    void Send(uint32_t peerID, int channel, bool reliable, void const *data, uint32_t length);
    // One packet to every connected peer.
    void Broadcast(int channel, bool reliable, void const *data, uint32_t length);

    bool IsHostOpen() const { return pHost != nullptr; }
    // The open host, for a matching back end that opens connections.
    ENetHost *GetHost() const { return pHost; }
    // The port the next StartHost listens on; kDefaultPort unless a test or a
    // back end that runs two hosts on one machine chose another.
    void SetPort(int port) { iPort = port; }
    int GetPort() const { return iPort; }
    // The port the open host listens on: the port above, or one the system
    // picked when another host held it; 0 while closed.
    int GetHostPort() const;

    bool IsServer() const { return bIsServer; }
    bool IsClient() const { return bIsClient; }
    void SetIsServer();
    void SetIsClient(uint32_t serverID);
    void SetIsNotServerNorClient();
    uint32_t GetServerID() const { return iServerID; }
    uint32_t GetSenderID() const { return iSenderID; }
    int GetLastPing() const { return iLastPing; }
    // The ping responses received since the service was made: whether a
    // round trip was measured at all, which the last ping (0 on a fast link)
    // does not tell.
    uint32_t GetPingResponseCount() const { return iPingResponses; }
    ENetPacket *GetCurrentPacket() const { return pCurrentPacket; }

    // The member whose client controls the player at this index of the
    // game's players table, as the frame updates learnt it; 0 when none.
    // Forgotten when that member's connection goes and at shutdown.
    uint32_t GetPlayerOwner(uint32_t index) const;
    void SetPlayerOwner(uint32_t index, uint32_t userID);
    // True the first time records for the player at `index` from `userID`
    // are refused (each refusal is logged once).
    bool WarnOnceAboutPlayer(uint32_t index, uint32_t userID);

    std::map<uint32_t, PeerRecord> const &GetPeers() const { return aPeers; }
    // Disconnects a record's peer at once and forgets the record (a member
    // that timed out).
    void DropPeer(uint32_t peerID);

private:
    Net();
    ~Net();

    void OnConnect(ENetPeer *peer);
    void OnDisconnect(ENetPeer *peer);
    void OnReceive(ENetPeer *peer, ENetPacket *packet);
    // `elapsed`: this frame's milliseconds, negated.
    void Ping(int elapsed);
    // The round trip of the last ping request, measured as its answer came.
    void OnPingResponse();
    // Drops the connections whose time to confirm ran out, each with a
    // warning.
    void DropLateConnections();
    // The member a "_ConnectConfirmed" confirms: the one whose identity is
    // read from `stream`, when the room places that member's host at the
    // connection's address and no other connection confirmed it. Otherwise
    // 0, and the connection is refused.
    uint32_t ConfirmIdentity(ENetPeer *peer, ByteArrayStream &stream);
    // Logs the refusal with the peer's address and disconnects it at once.
    void Refuse(ENetPeer *peer, char const *reason);
    // What a connection is warned about, once each.
    enum Warning
    {
        kWarnUnconfirmed,
        kWarnConfirmedAgain,
    };
    // True the first time a connection is warned about this since it
    // connected.
    bool WarnOnce(ENetPeer *peer, Warning warning);
    // Forgets the warnings about the connection and its time to confirm (its
    // slot is reused).
    void ForgetConnection(ENetPeer const *peer);
    // Sends the bare 2-byte message `id`.
    void SendBare(uint32_t peerID, int channel, bool reliable, uint16_t id);

    std::map<uint32_t, PeerRecord> aPeers;
    std::set<std::pair<ENetPeer const *, int>> aWarned;      // (connection, warning) already logged
    std::map<ENetPeer const *, int> aUnconfirmed;            // connection -> milliseconds left to confirm
    std::map<uint32_t, uint32_t> aPlayerOwners;              // player index -> controlling member
    std::set<std::pair<uint32_t, uint32_t>> aPlayerWarnings; // (player index, member) warned about
    bool bIsServer = false;
    bool bIsClient = false;
    uint32_t iServerID = 0;
    uint32_t iSenderID = 0;
    ENetHost *pHost = nullptr;
    int iPort = kDefaultPort;
    uint32_t iLastPeerID = 0;
    ENetPacket *pCurrentPacket = nullptr;
    int iPingCountdown = 0;
    uint32_t iPingSendTime = 0;
    int iLastPing = 0;
    uint32_t iPingResponses = 0;
    bool bENetStarted = false;

    uint16_t iPingRequest = 0;
    uint16_t iPingResponse = 0;
    uint16_t iConnectConfirmed = 0;
    uint16_t iServerFrameUpdate = 0;
    uint16_t iClientFrameUpdate = 0;
};

extern Net *gNet;

// The engine's last frame time in milliseconds, negated and truncated toward
// zero: what a countdown adds once a frame.
int NetFrameMillisecondsNegated();
// Builds the message `id` followed by the user's platform identity in the
// shared packet buffer and gives its length (the id alone when both do not
// fit).
uint32_t NetBuildIdentityMessage(uint16_t id, uint32_t userID);

// The milliseconds of a monotonic clock, wrapped to 32 bits: the time base
// of ping round trips.
uint32_t NetTimeMilliseconds();
