// The game plug-in's network service as peers reach it: a sequence of
// actions that the input chooses, over real ENet hosts on the loopback
// network. Room members (Tomas, Ines, Kai) and strangers open connections
// to the service's host, from 127.0.0.1 (where the room places members'
// hosts) or 127.0.0.2 (where no member can be), confirm or not, send room
// control messages naming any user, pings, script messages, frame updates,
// packets too short or too large, floods of small packets and bare UDP
// datagrams, and go away; between the actions the plug-in's frame step runs
// (the online service, the network service, the room service, then the
// event queue) with a frame time the input chooses, which ENet's clock
// follows too. A member's host that dials the service's while the member
// is still to connect is a joiner: it confirms as soon as its connection
// is up, and dials again as the room's back end does. The local user, Rhea,
// owns the room and serves the game, or is a client of Tomas's or Ines's
// server. Script handlers may answer, close the host, open it again or
// leave the room while the service is receiving.
//
// Whatever arrives, the harness checks after each frame (and in each
// delivery) that:
// - every confirmed connection is a room member's other than the local user,
//   once, from the address the room gave that member, and its ENet peer is
//   one of the host's;
// - script handlers and frame-update events see a confirmed sender, a frame
//   update only while its packet is the current one, and no current packet
//   outside them;
// - no connection hears anything but the host's own confirmation before it
//   has confirmed;
// - the local user leaves the room on a "_PeerLeave" only when the room's
//   owner sent it;
// - the room's members are each listed once with a known status;
// - while nothing but honest members has acted (each from its own host where
//   the room places it, confirming as itself, sending messages, with frames
//   of little time), every member that confirmed two frames ago or earlier
//   holds a confirmed connection, a member that this machine did not dial
//   is connected in the room, and every whole script message that a
//   confirmed member sent two frames ago or earlier has reached its handler;
// - a connection from 127.0.0.2 whose handshake completed is gone by the
//   end of the frame;
// - whatever strangers and other members send, a joiner that stays honest
//   is confirmed within its time to connect (counted from its dial), when
//   that leaves it a few seconds after its last long frame or stop, and an
//   honest member's whole script messages reach their handler within two
//   frames (up to what the service's socket takes) and it keeps its
//   connection (see NetServiceFuzzCheckPromises).
// It also checks that no stranger shuts the members out and no member
// speaks for another: the room owner asks a member to leave only once its own
// link to that member is gone; a ping response counts only from a machine
// that was asked for one; a frame update larger than the largest message
// the service builds (4,096 bytes) reaches no handler; a connection from
// 127.0.0.2 holds none of the host's slots from one frame to the next.
// After each frame it checks what the service bounds: what ENet holds for
// each connection (the service's counts, and ENet's own queues against
// them), and the frame's work in datagrams, commands, packets, events and
// failed servicing calls. ENet datagrams from a stranger at 127.0.0.2 (a
// few a frame of them too long for ENet to read) leave the members honest:
// their messages still arrive.
//
// Input: two set-up bytes, then actions, each an action byte and its
// operands (bytes past the end read as 0). At most kMaxActions actions and
// kMaxFrames frames run, and the actors send at most kMaxPackets packets of
// kMaxBytes in all, so that an input takes a few hundred milliseconds at
// most.
// Set-up byte 0: bits 0-1 the role (0 the owner and server, 1 a client whose
// server is the owner Tomas, 2 a client whose server is Ines while Tomas
// owns the room, 3 the owner without a role); bit 2 the owner kicks the
// members it loses; bits 3-5 the members (Tomas, Ines, Kai) whose hosts this
// machine dials; bit 6 Kai is not in the room at first.
// Set-up byte 1: members' time to connect, (1 + byte) * 100 ms of frame
// time.
// Actions (action byte % 16; "slot" is an operand byte % 6 naming an actor):
//  0 open slot: operand bits 0-2 slot, 3-5 identity (% 5: Tomas, Ines, Kai,
//    Mallory the platform knows but the room does not, and someone nobody
//    met), 6 from 127.0.0.2, 7 not where the room places that member
//  1 another connection from the slot's host
//  2 confirm: slot, form (% 4: own identity, identity byte 2 % 5, the own
//    identity cut to byte 2 % 8 bytes, own identity and a trailing byte)
//  3 control message: slot, kind (bits 0-1 % 3: _PeerConnectionConfirmed,
//    _PeerDisconnected, _PeerLeave; bits 2-3 form: whole, cut to byte 3 / 32
//    bytes, with a trailing byte, the id alone; bits 4-5 channel % 3; bit 6
//    unreliable), named user (% 6: the five identities, then Rhea)
//  4 ping: slot, bit 0 response, bit 1 with a trailing byte, bit 2
//    reliable, bits 3-4 channel % 3
//  5 script message: slot, type (% 4: Hit, Move, the byte as an id,
//    internal id 1 + byte / 4 % 8), length, that many body bytes
//  6 frame update: slot, bit 0 server's, bit 1 reliable, length, body bytes
//  7 raw packet: slot, channel, length (2 bytes), that many bytes
//  8 oversized packet: slot, size (% 7 of a table), type (% 5), reliable
//  9 flood: slot, count - 1, message byte (% 11 as the id), bit 7 of the
//    count byte: reliable
// 10 goodbye: slot, how (% 4: disconnect, at once, host vanishes, later)
// 11 frames: bits 0-2 count - 1, bits 3-5 frame time (of a table)
// 12 silence: slot; the host stops (or starts again) answering ENet
// 13 datagram: kind (bit 0 a forged ENet connect request, else raw bytes;
//    bit 1 from 127.0.0.2; bits 2-3 from an actor's socket when 3, an ENet
//    datagram built command by command when 2), for a connect the connect
//    id and channel count bytes, for raw bytes the length and bytes; for an
//    ENet datagram see NetServiceFuzzENetDatagram
// 14 room: what (% 9: add member, remove member, become server, become
//    client of a member, start the host again, leave the room, enter it
//    again, the service broadcasts, owner kicks toggles), member (% 4)
// 15 script reaction (% 8): what handlers do from now on (nothing, answer
//    the sender, broadcast, close the host, leave the room, open the host
//    again, the room drops the sender, change role)

#include "plugin/Kessum.h"
#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/kessnet/KessnetSTEAM.h"
#include "plugin/matching/Matching.h"
#include "plugin/matching/MatchingSTEAM.h"
#include "plugin/net/Net.h"
#include "plugin/net/ScriptPacket.h"
#include "script/plugin/KVRX.h"
#include "tests/plugin/NetConnectRequest.h"
#include "tests/plugin/QuietMatching.h"

#include <enet/enet.h>
#include <enet/protocol.h>
#include <enet/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kMaxActions = 96;
constexpr int kMaxFrames = 200;
constexpr int kActorCount = 6;
// Events taken from one client host in one go (a flood waits for the next).
constexpr int kMaxEventsPerService = 512;
// What the actors of one input may send in all.
constexpr int kMaxPackets = 1500;
constexpr size_t kMaxBytes = 512 * 1024;
// ENet's clock, which every host of the process shares, follows the room's:
// it starts here with each input and moves on by each frame's time at
// least, as if every machine's frame took as long.
constexpr uint32_t kENetClockStart = 1000000;
// A frame longer than this is a long frame of every machine (a level
// loading), and a stop of a joiner's host lasts as long as its silence.
constexpr int kLongFrame = 250;
// Room time a published joiner may take to get in after its last long
// frame or stop: an attempt under way is given up and made again within
// the back end's kDialAttemptTime and kRedialDelay, then the handshake and
// confirmation take a few frames.
constexpr int kJoinGrace = 6000;
// What the service's socket takes between two frames whatever the service
// does: the service asks for a receive buffer of Net::kReceiveBufferSize,
// which the kernel caps at what the system allows (208 KiB on a fresh
// machine, doubled to 416 KiB; more where the system allows more) and spends
// on each datagram's bytes and its own share, rounded up (measured on
// loopback: 832 bytes for a datagram of up to a few hundred bytes, 2,309 for
// 1,400, 8,456 for 4,200). Past a margin under the least a fresh machine
// grants, a member's datagram may be lost there and wait for ENet to send
// it again.
constexpr size_t kSocketLoad = 320 * 1024;

// What a datagram of `bytes` costs the service's socket, a little more than
// measured.
size_t NetServiceFuzzSocketCost(size_t bytes) { return std::bit_ceil(bytes + 320) + 320; }

// An actor's host dials the service's: it waits for acknowledgements as
// long as a member's service does, as the member's game would.
ENetPeer *NetServiceFuzzConnect(ENetHost *host, ENetAddress const &service)
{
    ENetPeer *peer = enet_host_connect(host, &service, Net::kChannelCount, 0);
    if (peer != nullptr)
        enet_peer_timeout(peer, Net::kPeerTimeoutLimit, Net::kPeerTimeoutMinimum, Net::kPeerTimeoutMaximum);
    return peer;
}

void NetServiceFuzzCheck(bool condition, char const *what)
{
    if (!condition) {
        std::fprintf(stderr, "NetServiceFuzz: check failed: %s\n", what);
        std::abort();
    }
}

// ---- Who plays ----

enum Identity
{
    kTomas,
    kInes,
    kKai,
    kMallory, // known to the platform, not in the room
    kNobody,  // never met
    kRhea,    // the local user
    kIdentityCount
};

constexpr uint64_t kSteamIDs[kIdentityCount] = {76561197960287931ull, 76561197960287932ull,
                                                76561197960287933ull, 76561197960287934ull,
                                                76561197960299999ull, 76561197960287930ull};
constexpr int kMemberCount = 3; // Tomas, Ines, Kai

std::vector<unsigned char> NetServiceFuzzIdentity(int who)
{
    std::vector<unsigned char> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = static_cast<unsigned char>(kSteamIDs[who] >> (8 * i));
    return bytes;
}

bool gLogs = false;

// ---- The input ----

class NetServiceFuzzInput
{
public:
    NetServiceFuzzInput(uint8_t const *data, size_t size) : pData(data), iSize(size) {}
    uint8_t Byte()
    {
        if (iSize == 0)
            return 0;
        --iSize;
        return *pData++;
    }
    std::vector<unsigned char> Bytes(size_t n)
    {
        n = n < iSize ? n : iSize;
        std::vector<unsigned char> bytes(pData, pData + n);
        pData += n;
        iSize -= n;
        return bytes;
    }
    bool Empty() const { return iSize == 0; }

private:
    uint8_t const *pData;
    size_t iSize;
};

// ---- The room back end ----

// A room whose members' hosts are on 127.0.0.1, each at the port the harness
// gives it; it dials the members this machine initiates to, as a platform
// back end does, once a frame until they connect.
class NetServiceFuzzRoom : public QuietMatching
{
public:
    std::set<uint32_t> aKicked; // members the owner sent away on losing its link
    void PlatformUpdate() override
    {
        if (gNet == nullptr || gNet->GetHost() == nullptr)
            return;
        if (gNet->GetHostPort() != iDialHostPort) {
            aDialled.clear();
            iDialHostPort = gNet->GetHostPort();
        }
        for (Member const &member : aMembers) {
            auto const host = mHosts.find(member.iUserID);
            if (!member.bInitiator || member.iStatus != kConnecting || host == mHosts.end() ||
                aDialled.count({member.iUserID, host->second}) != 0)
                continue;
            ENetAddress address{};
            address.host = ENET_HOST_TO_NET_32(0x7f000001);
            address.port = host->second;
            if (gNet->Dial(address) != nullptr)
                aDialled.insert({member.iUserID, host->second});
        }
    }
    // The owner's own link to the member was lost: it is sent away, and a
    // "_PeerLeave" naming it may arrive after it has connected again.
    void PlatformKickMember(uint32_t userID) override
    {
        aKicked.insert(userID);
        RequestLeave(userID);
    }
    void PlatformLeaveRoom() override
    {
        // Asked by a message (not by the harness or a script): only the
        // owner may send the local user away.
        if (iHarnessCalls == 0 && gNet != nullptr)
            NetServiceFuzzCheck(gNet->GetSenderID() == iRoomOwner && iRoomOwner != 0,
                                "only the room's owner sends the local user away");
    }
    bool PlatformMayBeMemberAt(uint32_t host, uint16_t port) override
    {
        return bInRoom && port != 0 && QuietMatching::PlatformMayBeMemberAt(host, port);
    }

    // The platform places the user's host at this port of 127.0.0.1.
    void SetHost(uint32_t userID, uint16_t port)
    {
        mHosts[userID] = port;
        aEverAt.insert({userID, port});
    }
    bool WasEverAt(uint32_t userID, uint16_t port) const { return aEverAt.count({userID, port}) != 0; }
    // The port the platform places the user's host at now (0: none).
    uint16_t PublishedPort(uint32_t userID) const
    {
        auto const found = mHosts.find(userID);
        return found != mHosts.end() ? found->second : 0;
    }
    void Enter(uint32_t owner)
    {
        bInRoom = true;
        iRoomOwner = owner;
    }
    void Add(uint32_t userID, int timeOut, bool initiator)
    {
        ++iHarnessCalls;
        AddMember(userID, timeOut, initiator, "member");
        --iHarnessCalls;
    }
    void Remove(uint32_t userID)
    {
        ++iHarnessCalls;
        RemoveMember(userID);
        --iHarnessCalls;
    }
    void Leave(int reason)
    {
        ++iHarnessCalls;
        PlatformLeaveRoom();
        LeaveRoom(reason);
        --iHarnessCalls;
    }
    void SetOwnerKicks(bool kicks) { bOwnerKicks = kicks; }
    bool OwnerKicks() const { return bOwnerKicks; }

    int iHarnessCalls = 0; // > 0 while the harness (or a script) acts on the room

private:
    std::set<std::pair<uint32_t, uint16_t>> aEverAt;
    std::set<std::pair<uint32_t, uint16_t>> aDialled;
    int iDialHostPort = 0;
};

NetServiceFuzzRoom *Room() { return static_cast<NetServiceFuzzRoom *>(gMatching); }

// ---- One input's world ----

// A remote machine: an ENet host on 127.0.0.1 or 127.0.0.2 with up to three
// connections to the service (or one the service dialled).
struct NetServiceFuzzActor
{
    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr; // the connection it sends on
    int iIdentity = kNobody;
    bool bElsewhere = false; // on 127.0.0.2
    bool bSilent = false;    // answers nothing, not even ENet's handshake
    uint16_t iPort = 0;
    int iConfirmedAtFrame = -1; // when it sent its own confirmation
    // A member on its own host where the room places it, the only one with
    // its identity.
    bool bHonest = false;
    std::vector<int> aMessageFrames; // when it sent whole script messages
    // A member's host that dials the service's, as a joiner's back end
    // does: it confirms as soon as its connection is up, gives an attempt
    // unanswered for kDialAttemptTime up and dials again kRedialDelay after
    // an attempt ended (in room time), until the service holds its
    // confirmed connection.
    bool bJoiner = false;
    bool bJoined = false;    // the service held its confirmed connection
    bool bAdmission = false; // its way in is checked
    uint64_t iDeadline = 0;  // room time its time to connect ends
    uint64_t iLastLong = 0;  // room time its last long frame or stop ended
    uint64_t iAttemptStart = 0;
    uint64_t iAttemptEnd = 0;
    bool bAttemptEnded = false;
    // Its whole script messages are checked to arrive (it never went
    // silent), and the frames it sent them in while its connection was
    // confirmed (the windows a stranger filled the socket in aside).
    bool bHeard = true;
    bool bHeardConfirmed = false; // the service held its confirmed connection
    std::vector<int> aHeardFrames;
    int iDeliveredBefore = 0; // its member's deliveries when it opened
    // The socket took more than it holds since it last had every reliable
    // packet acknowledged: what it sends waits behind a lost one until ENet
    // sends that again.
    bool bBlocked = false;
    // The time its own host's connect request first went unanswered past
    // its resend time, while ENet still keeps it as the connection's oldest
    // unacknowledged command (0: none). ENet clears that time only on an
    // acknowledgement, and the answer to a connect request is none: it
    // stays until the service acknowledges the first reliable packet the
    // connection sends, which the service reads in its next frame at the
    // earliest, after this host has checked its time-outs again.
    uint32_t iHandshakeTimeout = 0;

    ~NetServiceFuzzActor()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }
};

struct NetServiceFuzzWorld
{
    std::array<std::unique_ptr<NetServiceFuzzActor>, kActorCount> aActors;
    ENetSocket aSockets[2] = {ENET_SOCKET_NULL, ENET_SOCKET_NULL}; // bare sockets on .1 and .2
    uint32_t aUserIDs[kIdentityCount] = {};
    int iRole = 0;
    uint8_t iSetup = 0;
    int iTimeOut = 100;
    int iReaction = 0;
    int iFrames = 0;
    // Ping responses sent, by the sender's user, and the users that were this
    // machine's server at some point. A response is a bare id: one sent
    // before its sender's user became the server, or before the request it
    // answers was heard, may count once it arrives, so any response of a
    // user that was ever the server may count, and no other.
    std::map<uint32_t, uint32_t> mPingResponsesBy;
    std::set<uint32_t> aServersSeen;
    int iPacketsSent = 0;
    size_t iBytesSent = 0;
    size_t iDatagramBytesSent = 0; // ENet datagrams built command by command
    int iStrangerDatagrams = 0;    // of them from 127.0.0.2 since the last frame
    int iStrangerOversized = 0;    // of those, longer than ENet reads
    // Actor addresses (host in network order, port) that held a confirmed
    // connection at some point.
    std::set<std::pair<uint32_t, uint16_t>> aConfirmedAddresses;
    // Members the owner asked to leave on a report while its own link to
    // them was lost, by their id's text: such a "_PeerLeave" may arrive after
    // the member connected again later in the same frame.
    std::set<std::string> aSentAwayOnReport;
    // Members the room timed out, by their id's text: a connection of theirs
    // after it is owed nothing.
    std::set<std::string> aTimedOut;
    // The host's slots held by 127.0.0.2 after the last frame (slot, connect
    // id).
    std::set<std::pair<size_t, uint32_t>> aHeldElsewhere;
    // Only honest members have acted so far, with little frame time.
    bool bHonest = true;
    float fHonestSeconds = 0.0f;
    std::map<uint32_t, int> mDelivered; // script messages delivered, by sender
    uint64_t iRoomClock = 0;            // frame time the room counted
    // What was sent to the service's socket since the last frame (see
    // NetServiceFuzzSocketCost).
    size_t iSocketLoad = 0;
    // The harness, a script or a member changed the room, its host or
    // what the room thinks of its members since the last frame.
    bool bRoomChanged = false;

    ~NetServiceFuzzWorld()
    {
        for (ENetSocket &socket : aSockets)
            if (socket != ENET_SOCKET_NULL)
                enet_socket_destroy(socket);
    }
};

NetServiceFuzzWorld *gWorld = nullptr;

void NetServiceFuzzNoteServer()
{
    if (gNet != nullptr && gNet->GetServerID() != 0)
        gWorld->aServersSeen.insert(gNet->GetServerID());
}

// The actor's machine goes away (its host closes without a word).
void NetServiceFuzzRetire(int slot)
{
    std::unique_ptr<NetServiceFuzzActor> &actor = gWorld->aActors[size_t(slot)];
    actor.reset();
}
float gFrameSeconds = 0.016f;

uint32_t NetServiceFuzzLoopback(bool elsewhere)
{
    return ENET_HOST_TO_NET_32(elsewhere ? 0x7f000002 : 0x7f000001);
}

// ---- The engine ----

// The scene a frame update is applied to: two players (the first this
// machine's), two dynamic objects (the first held by player 1) and two
// bullets.
struct NetServiceFuzzThing
{
    bool bLocal = false;
    int iOwner = -1;
    float aValues[4] = {};
};
struct NetServiceFuzzList
{
    int iFirst = 0;
};
NetServiceFuzzThing gThings[6];
NetServiceFuzzList gPlayers{0}, gObjects{2}, gBullets{4};

KVRX::AIVariable NetServiceFuzzHandle(void *p)
{
    KVRX::AIVariable v;
    v.SetHandleValue(p);
    return v;
}

NetServiceFuzzList *NetServiceFuzzListOf(KVRX::AIVariable const &v)
{
    if (!v.IsHandle())
        return nullptr;
    for (NetServiceFuzzList *list : {&gPlayers, &gObjects, &gBullets})
        if (v.GetHandleValue() == list)
            return list;
    return nullptr;
}

NetServiceFuzzThing *NetServiceFuzzThingOf(KVRX::AIVariable const &v)
{
    if (!v.IsHandle())
        return nullptr;
    for (NetServiceFuzzThing &thing : gThings)
        if (v.GetHandleValue() == &thing)
            return &thing;
    return nullptr;
}

std::string NetServiceFuzzText(KVRX::AIVariable const &v)
{
    char const *text = v.IsString() ? v.GetStringValue() : nullptr;
    return text != nullptr ? text : "";
}

KVRX::AIFunction const *NetServiceFuzzFunction(char const *package, char const *name)
{
    Kessum &kessum = Kessum::GetInstance();
    for (unsigned int p = 0; p < kessum.GetAIPackageCount(); ++p) {
        KVRX::AIPackage *found = kessum.GetAIPackageAt(p);
        if (found == nullptr || strcmp(found->GetName(), package) != 0)
            continue;
        for (unsigned int i = 0; i < found->GetFunctionCount(); ++i)
            if (strcmp(found->GetFunctionAt(i)->pName, name) == 0)
                return found->GetFunctionAt(i);
    }
    return nullptr;
}

// Calls a package function as a script does.
void NetServiceFuzzCall(char const *package, char const *name, std::vector<KVRX::AIVariable> const &arguments)
{
    static std::map<std::string, KVRX::AIFunction const *> functions;
    std::string const key = std::string(package) + "." + name;
    auto found = functions.find(key);
    if (found == functions.end())
        found = functions.emplace(key, NetServiceFuzzFunction(package, name)).first;
    NetServiceFuzzCheck(found->second != nullptr, "the package function exists");
    KVRX::AIVariable results[16];
    found->second->pCallback(int(arguments.size()), arguments.data(), results);
}

// The sender of the message being delivered is a confirmed room member.
void NetServiceFuzzCheckSender()
{
    NetServiceFuzzCheck(gNet != nullptr, "a delivery comes from the network service");
    uint32_t const sender = gNet->GetSenderID();
    bool confirmed = false;
    for (auto const &entry : gNet->GetPeers()) {
        confirmed = confirmed || (entry.second.iUserID == sender && sender != 0);
        // What a handler sends reaches these connections.
        gWorld->aConfirmedAddresses.insert(
            {entry.second.pPeer->address.host, entry.second.pPeer->address.port});
    }
    NetServiceFuzzCheck(confirmed, "what a handler receives comes from a confirmed member");
}

// What a script handler does with the event (the input's reaction).
void NetServiceFuzzReact(std::string const &event)
{
    if (gNet == nullptr || gMatching == nullptr)
        return;
    uint32_t const sender = gNet->GetSenderID();
    switch (gWorld->iReaction) {
    case 1:
        if (gNet->IsServer())
            NetServiceFuzzCall(
                "net", "serverSend",
                {KVRX::AIVariable(float(sender)), KVRX::AIVariable("Hit"), KVRX::AIVariable(1.0f)});
        else
            NetServiceFuzzCall("net", "clientSend", {KVRX::AIVariable("Move"), KVRX::AIVariable("back")});
        break;
    case 2:
        NetServiceFuzzCall("net", "peerBroadcast", {KVRX::AIVariable("Move"), KVRX::AIVariable(true)});
        NetServiceFuzzCall("net", "serverBroadcast", {KVRX::AIVariable("Hit")});
        break;
    case 3:
        gWorld->bRoomChanged = true;
        NetServiceFuzzCall("net", "shutdown", {});
        break;
    case 4:
        gWorld->bRoomChanged = true;
        ++Room()->iHarnessCalls;
        if (gMatching->IsInRoom())
            NetServiceFuzzCall("matching", "leaveRoom", {KVRX::AIVariable(event.size() % 2 == 0)});
        --Room()->iHarnessCalls;
        break;
    case 5:
        gWorld->bRoomChanged = true;
        NetServiceFuzzCall("net", "startHost", {});
        break;
    case 6:
        gWorld->bRoomChanged = true;
        if (sender != 0)
            Room()->Remove(sender);
        break;
    case 7:
        if (gNet->IsServer())
            NetServiceFuzzCall("net", "setIsClient", {KVRX::AIVariable(float(sender))});
        else
            NetServiceFuzzCall("net", "setIsServer", {});
        break;
    default:
        break;
    }
}

int NetServiceFuzzDeliver(int n, KVRX::AIVariable const *a, KVRX::AIVariable *)
{
    if (n < 3 || gWorld == nullptr)
        return 0;
    NetServiceFuzzCheck(n - 3 <= 11, "a handler gets at most 11 values");
    std::string const event = NetServiceFuzzText(a[2]);
    if (gLogs)
        std::fprintf(stderr, "[delivered %s.%s with %d values, sender %u]\n",
                     NetServiceFuzzText(a[1]).c_str(), event.c_str(), n - 3,
                     gNet != nullptr ? gNet->GetSenderID() : 0u);
    bool const server = event == "onIncomingClientFrameUpdate";
    bool const client = event == "onIncomingServerFrameUpdate";
    if (server || client) {
        NetServiceFuzzCheckSender();
        ENetPacket const *packet = gNet->GetCurrentPacket();
        NetServiceFuzzCheck(packet != nullptr && packet->dataLength >= 2,
                            "a frame update's event has its packet");
        uint16_t const id = uint16_t(packet->data[0] | (packet->data[1] << 8));
        NetServiceFuzzCheck(id == Net::GetMessageTypeID(server ? "_ClientFrameUpdate" : "_ServerFrameUpdate"),
                            "a frame update's event has a packet of its kind");
        NetServiceFuzzCheck(packet->dataLength <= 4096,
                            "a packet larger than the largest message reaches no handler");
        KVRX::AIVariable const objects = NetServiceFuzzHandle(&gObjects);
        KVRX::AIVariable const players = NetServiceFuzzHandle(&gPlayers);
        KVRX::AIVariable const bullets = NetServiceFuzzHandle(&gBullets);
        if (server)
            NetServiceFuzzCall("net", "serverProcessFrameUpdate", {objects, players});
        else
            NetServiceFuzzCall("net", "clientProcessFrameUpdate", {objects, players, bullets});
    } else if (event.rfind("onRcv", 0) == 0) {
        NetServiceFuzzCheckSender();
        ++gWorld->mDelivered[gNet->GetSenderID()];
        NetServiceFuzzCheck(gNet->GetCurrentPacket() == nullptr, "a script message has no current packet");
        // The values are read as a handler would.
        for (int i = 3; i < n; ++i)
            if (a[i].IsString())
                NetServiceFuzzCheck(strlen(a[i].GetStringValue()) < 4096, "a text fits its packet");
    }
    NetServiceFuzzReact(event);
    return 0;
}

void NetServiceFuzzFillEngine()
{
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    KVRX::__pKVRXEAPIMI = api;
    auto log = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        if (n <= 0)
            return 0;
        std::string const text = NetServiceFuzzText(a[0]);
        if (gLogs)
            std::fprintf(stderr, "%s\n", text.c_str());
        static std::string const sentAway = "Room owner received _PeerDisconnected -> requesting the peer ";
        size_t const at = text.find(sentAway);
        size_t const end = text.rfind(" to leave");
        if (gWorld != nullptr && at != std::string::npos && end != std::string::npos &&
            end >= at + sentAway.size())
            gWorld->aSentAwayOnReport.insert(text.substr(at + sentAway.size(), end - at - sentAway.size()));
        static std::string const timedOut = "Matching peer timed out: ";
        size_t const from = text.find(timedOut);
        size_t const to = text.find(" (", from == std::string::npos ? 0 : from);
        if (gWorld != nullptr && from != std::string::npos && to != std::string::npos)
            gWorld->aTimedOut.insert(text.substr(from + timedOut.size(), to - from - timedOut.size()));
        return 0;
    };
    api->log_message = log;
    api->log_warning = log;
    api->log_error = log;
    api->application_getLastFrameTime = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(gFrameSeconds);
        return 1;
    };
    api->application_getCurrentUser = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = NetServiceFuzzHandle(&gWorld);
        return 1;
    };
    api->user_getAIModelCount = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(2);
        return 1;
    };
    api->user_getAIModelNameAt = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(n > 1 && int(a[1]) == 0 ? "Game" : "Menu");
        return 1;
    };
    api->user_hasAIEventHandler = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(n > 1 && NetServiceFuzzText(a[1]) == "Game");
        return 1;
    };
    api->user_sendEventImmediate = NetServiceFuzzDeliver;
    // The scene of the frame updates.
    api->table_getSize = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(n > 0 && NetServiceFuzzListOf(a[0]) != nullptr ? 2 : 0);
        return 1;
    };
    api->table_getAt = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        NetServiceFuzzList *list = n > 1 ? NetServiceFuzzListOf(a[0]) : nullptr;
        int const i = n > 1 ? int(a[1]) : -1;
        if (list == nullptr || i < 0 || i >= 2)
            return 0;
        r[0] = NetServiceFuzzHandle(&gThings[list->iFirst + i]);
        return 1;
    };
    api->object_getChildCount = api->table_getSize;
    api->object_getChildAt = api->table_getAt;
    api->object_isEqualTo = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(n > 1 && NetServiceFuzzThingOf(a[0]) == NetServiceFuzzThingOf(a[1]));
        return 1;
    };
    api->object_getAIVariable = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        NetServiceFuzzThing *thing = n > 2 ? NetServiceFuzzThingOf(a[0]) : nullptr;
        if (thing == nullptr)
            return 0;
        std::string const variable = NetServiceFuzzText(a[2]);
        if (variable == "IsLocal")
            r[0] = KVRX::AIVariable(thing->bLocal);
        else if (variable == "hOwner" && thing->iOwner >= 0)
            r[0] = NetServiceFuzzHandle(&gThings[thing->iOwner]);
        else
            r[0] = KVRX::AIVariable();
        return 1;
    };
    api->object_getAIState = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable("Playing");
        return 1;
    };
    auto store = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        NetServiceFuzzThing *thing = n > 0 ? NetServiceFuzzThingOf(a[0]) : nullptr;
        NetServiceFuzzCheck(n <= 1 || thing != nullptr, "the frame update moves a thing of the scene");
        for (int i = 1; thing != nullptr && i < n && i <= 4; ++i)
            thing->aValues[i - 1] = a[i].IsNumber() ? a[i].GetNumberValue() : 0.0f;
        return 0;
    };
    api->object_setTranslation = store;
    api->object_setRotation = store;
    api->object_setAIVariable = store;
    api->dynamics_setLinearVelocity = store;
    api->dynamics_setAngularVelocity = store;
    gThings[0].bLocal = true;
    gThings[2].iOwner = 1;
}

// ---- Running the world ----

uint16_t NetServiceFuzzServicePort() { return gNet != nullptr ? uint16_t(gNet->GetHostPort()) : 0; }

std::vector<unsigned char> NetServiceFuzzId(char const *type)
{
    uint16_t const id = Net::GetMessageTypeID(type);
    return {static_cast<unsigned char>(id & 0xff), static_cast<unsigned char>(id >> 8)};
}

void NetServiceFuzzAppend(std::vector<unsigned char> &to, std::vector<unsigned char> const &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Whether the actor's member is in: the service holds its confirmed
// connection from the actor's host, and the room counts it connected (a
// member the room timed out is owed nothing).
bool NetServiceFuzzHolds(NetServiceFuzzActor const &actor)
{
    if (gNet == nullptr || gMatching == nullptr || actor.iIdentity >= kMemberCount || actor.bElsewhere)
        return false;
    uint32_t const user = gWorld->aUserIDs[actor.iIdentity];
    bool counted = false;
    for (Matching::Member const &member : gMatching->GetMembers())
        counted = counted || (member.iUserID == user && member.iStatus == Matching::kConnected);
    for (auto const &entry : gNet->GetPeers())
        if (counted && entry.second.iUserID == user &&
            entry.second.pPeer->address.host == NetServiceFuzzLoopback(false) &&
            entry.second.pPeer->address.port == actor.iPort)
            return true;
    return false;
}

// A joiner's host confirms as its member as soon as its connection is up
// (outside the input's budgets: it is the joiner's own doing).
void NetServiceFuzzJoinerConfirms(NetServiceFuzzActor &actor)
{
    std::vector<unsigned char> bytes = NetServiceFuzzId("_ConnectConfirmed");
    NetServiceFuzzAppend(bytes, NetServiceFuzzIdentity(actor.iIdentity));
    ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr)
        return;
    if (enet_peer_send(actor.pPeer, 0, packet) < 0) {
        enet_packet_destroy(packet);
        return;
    }
    if (actor.iConfirmedAtFrame < 0)
        actor.iConfirmedAtFrame = gWorld->iFrames;
}

// A joiner not yet in dials again as the back end does, on the room's
// clock: an attempt still unanswered after kDialAttemptTime is given up, a
// new one is made kRedialDelay after the last ended.
void NetServiceFuzzJoinerDials(NetServiceFuzzActor &actor)
{
    if (!actor.bJoiner || actor.bJoined || actor.bSilent || actor.pHost == nullptr ||
        NetServiceFuzzServicePort() == 0)
        return;
    uint64_t const now = gWorld->iRoomClock;
    ENetPeer *peer = actor.pPeer;
    bool live = peer != nullptr && peer->state != ENET_PEER_STATE_DISCONNECTED;
    if (live && peer->state == ENET_PEER_STATE_CONNECTING &&
        now - actor.iAttemptStart >= MatchingSTEAM::kDialAttemptTime) {
        enet_peer_reset(peer);
        live = false;
    }
    if (live)
        return;
    if (!actor.bAttemptEnded) {
        actor.bAttemptEnded = true;
        actor.iAttemptEnd = now;
    }
    if (now - actor.iAttemptEnd < MatchingSTEAM::kRedialDelay)
        return;
    ENetAddress service{};
    service.host = NetServiceFuzzLoopback(false);
    service.port = NetServiceFuzzServicePort();
    ENetPeer *dialled = NetServiceFuzzConnect(actor.pHost, service);
    if (dialled == nullptr)
        return;
    actor.pPeer = dialled;
    actor.iAttemptStart = now;
    actor.bAttemptEnded = false;
    enet_host_flush(actor.pHost);
}

// One servicing call of the actor's host; whether it gave an event. Notes
// first whether an acknowledgement cleared the time its connect request
// left as the oldest unacknowledged.
bool NetServiceFuzzServiceActorHost(NetServiceFuzzActor &actor, ENetEvent &event)
{
    if (actor.pPeer == nullptr || actor.pPeer->earliestTimeout != actor.iHandshakeTimeout)
        actor.iHandshakeTimeout = 0;
    return enet_host_service(actor.pHost, &event, 0) > 0;
}

// The actor's own host ended its connection because the time its connect
// request left as the oldest unacknowledged reached the hosts' time-out. Two
// long frames in a row after the dial do that: at the start of the first
// this host finds the request past its resend time before it reads the
// service's answer, and keeps the request's time; the answer removes the
// request but not that time; at the start of the second it checks its
// time-outs again before it reads the acknowledgement of its first
// reliable packet, which the service could read only in that frame. No
// service could have kept the connection, and the member is owed nothing
// more on it.
void NetServiceFuzzCheckOwnTimeOut(NetServiceFuzzActor &actor, ENetEvent const &event)
{
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == actor.pPeer &&
        actor.iHandshakeTimeout != 0 &&
        ENET_TIME_DIFFERENCE(actor.pHost->serviceTime, actor.iHandshakeTimeout) >= Net::kPeerTimeoutMinimum)
        actor.bHeard = false;
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == actor.pPeer)
        actor.iHandshakeTimeout = 0;
}

// The actor hears everything waiting for it (and acknowledges it).
void NetServiceFuzzServiceActor(NetServiceFuzzActor &actor)
{
    if (actor.pHost == nullptr || actor.bSilent)
        return;
    ENetEvent event{};
    for (int i = 0; i < kMaxEventsPerService && NetServiceFuzzServiceActorHost(actor, event); ++i) {
        if (event.type == ENET_EVENT_TYPE_CONNECT &&
            (actor.pPeer == nullptr || actor.pPeer->state != ENET_PEER_STATE_CONNECTED))
            actor.pPeer = event.peer;
        if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == actor.pPeer)
            actor.iHandshakeTimeout = event.peer->earliestTimeout;
        if (event.type == ENET_EVENT_TYPE_CONNECT && actor.bJoiner && event.peer == actor.pPeer)
            NetServiceFuzzJoinerConfirms(actor);
        NetServiceFuzzCheckOwnTimeOut(actor, event);
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        ENetPacket *packet = event.packet;
        uint16_t const id = packet->dataLength >= 2 ? uint16_t(packet->data[0] | (packet->data[1] << 8)) : 0;
        bool const confirmed =
            gWorld->aConfirmedAddresses.count({NetServiceFuzzLoopback(actor.bElsewhere), actor.iPort}) != 0;
        NetServiceFuzzCheck(confirmed || id == Net::GetMessageTypeID("_ConnectConfirmed"),
                            "a connection hears nothing but the host's confirmation before it confirms");
        if (id == Net::GetMessageTypeID("_PeerLeave") && packet->dataLength >= 10 && gKessnet != nullptr &&
            gNet != nullptr) {
            uint32_t const named = gKessnet->FindUserIDFromData(packet->data + 2);
            bool const kicked = (Room() != nullptr && Room()->aKicked.count(named) != 0) ||
                                gWorld->aSentAwayOnReport.count(gKessnet->GetUserIDString(named)) != 0;
            for (auto const &entry : gNet->GetPeers())
                NetServiceFuzzCheck(kicked || entry.second.iUserID != named ||
                                        entry.second.pPeer->state != ENET_PEER_STATE_CONNECTED,
                                    "the owner sends away only a member whose link to it is lost");
        }
        enet_packet_destroy(packet);
    }
}

void NetServiceFuzzServiceActors()
{
    for (auto &actor : gWorld->aActors)
        if (actor != nullptr)
            NetServiceFuzzServiceActor(*actor);
}

// Notes the addresses of the confirmed connections, and checks them.
void NetServiceFuzzCheckPeers()
{
    if (gNet == nullptr)
        return;
    NetServiceFuzzCheck(gNet->GetCurrentPacket() == nullptr, "no current packet outside a delivery");
    std::set<uint32_t> users;
    for (auto const &entry : gNet->GetPeers()) {
        Net::PeerRecord const &record = entry.second;
        NetServiceFuzzCheck(entry.first != 0, "a confirmed connection has a peer ID");
        ENetHost const *host = gNet->GetHost();
        NetServiceFuzzCheck(host != nullptr, "records only while the host is open");
        NetServiceFuzzCheck(record.pPeer >= host->peers && record.pPeer < host->peers + host->peerCount,
                            "a record's peer is one of the host's");
        bool member = false;
        for (int i = 0; i < kMemberCount; ++i)
            member = member || record.iUserID == gWorld->aUserIDs[i];
        NetServiceFuzzCheck(member, "only a member of the room confirms");
        NetServiceFuzzCheck(users.insert(record.iUserID).second, "a member confirms once");
        NetServiceFuzzCheck(record.pPeer->address.host == NetServiceFuzzLoopback(false) &&
                                Room()->WasEverAt(record.iUserID, record.pPeer->address.port),
                            "a member confirms from where the room places it");
        gWorld->aConfirmedAddresses.insert({record.pPeer->address.host, record.pPeer->address.port});
    }
}

void NetServiceFuzzCheckRoom()
{
    std::set<uint32_t> users;
    for (Matching::Member const &member : gMatching->GetMembers()) {
        NetServiceFuzzCheck(member.iUserID != 0 && users.insert(member.iUserID).second,
                            "members are listed once");
        NetServiceFuzzCheck(member.iStatus == Matching::kConnecting ||
                                member.iStatus == Matching::kConnected ||
                                member.iStatus == Matching::kDisconnected,
                            "a member's status is known");
    }
}

// An honest member's confirmation is taken.
void NetServiceFuzzCheckHonest()
{
    if (!gWorld->bHonest)
        return;
    for (auto const &actor : gWorld->aActors) {
        if (actor == nullptr || actor->iConfirmedAtFrame < 0 ||
            gWorld->iFrames - actor->iConfirmedAtFrame < 2)
            continue;
        uint32_t const user = gWorld->aUserIDs[actor->iIdentity];
        bool confirmed = false;
        for (auto const &entry : gNet->GetPeers())
            confirmed = confirmed || entry.second.iUserID == user;
        NetServiceFuzzCheck(confirmed, "an honest member's confirmation is taken");
        for (Matching::Member const &member : gMatching->GetMembers())
            NetServiceFuzzCheck(member.iUserID != user || member.bInitiator ||
                                    member.iStatus == Matching::kConnected,
                                "an honest member that connected to this machine is connected in the room");
        int due = 0;
        for (int frame : actor->aMessageFrames)
            due += gWorld->iFrames - frame >= 2 ? 1 : 0;
        NetServiceFuzzCheck(gWorld->mDelivered[user] >= due,
                            "an honest member's script messages are delivered");
    }
}

// What ENet holds for each connection, and the frame's work, stay within
// what the service bounds.
void NetServiceFuzzCheckBounds()
{
    for (size_t slot = 0; slot < size_t(Net::kMaxPeers); ++slot) {
        Net::Held const held = Net::GetHeld(slot);
        NetServiceFuzzCheck(held.iAllocations <= Net::kMaxHeldAllocations,
                            "ENet holds no more blocks for a connection than its bound");
        NetServiceFuzzCheck(held.iBytes <= Net::kMaxHeldBytes,
                            "ENet holds no more bytes for a connection than its bound");
    }
    ENetHost *host = gNet->GetHost();
    for (size_t slot = 0; host != nullptr && slot < host->peerCount && slot < size_t(Net::kMaxPeers);
         ++slot) {
        // Each packet ENet queues from a connection's datagrams is its
        // command and the packet at least, both counted.
        ENetPeer *peer = &host->peers[slot];
        size_t queued = enet_list_size(&peer->dispatchedCommands);
        for (size_t channel = 0; peer->channels != nullptr && channel < peer->channelCount; ++channel)
            queued += enet_list_size(&peer->channels[channel].incomingReliableCommands) +
                      enet_list_size(&peer->channels[channel].incomingUnreliableCommands);
        NetServiceFuzzCheck(2 * queued <= Net::GetHeld(slot).iAllocations,
                            "ENet's queued packets are counted for their connection");
    }
    Net::Work const &work = gNet->GetLastWork();
    int const commands = int(ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS);
    // A long frame gives each unconfirmed connection a share for each
    // kShareFrame in it; a member's allowances hold at most what the
    // socket holds and kMemberPacketBurst.
    NetServiceFuzzCheck(work.iShares >= 1 && work.iShares <= Net::kMaxShares,
                        "a frame gives each connection a bounded number of shares");
    int const unconfirmed = Net::kMaxPeers * Net::kMaxDatagramsPerUpdate * work.iShares;
    NetServiceFuzzCheck(work.iMemberDatagrams <= Net::kMaxPeers * gNet->GetStrangerShare(),
                        "a frame reads no more of members' datagrams than their allowances hold");
    NetServiceFuzzCheck(work.iSends <= Net::kMaxPeers * Net::kMaxSendsPerUpdate * work.iShares +
                                           work.iMemberDatagrams * commands,
                        "a frame reads no more packets than the connections may send");
    NetServiceFuzzCheck(work.iCommands <= (unconfirmed + work.iMemberDatagrams) * commands,
                        "a frame reads no more commands than the connections may send");
    NetServiceFuzzCheck(work.iMemberEvents <= Net::kMaxPeers * Net::kMemberPacketBurst,
                        "a frame hands out no more of members' packets than their allowances hold");
    NetServiceFuzzCheck(work.iEvents - work.iMemberEvents <= Net::kMaxEventsPerUpdate * work.iShares,
                        "a frame handles a bounded number of other events");
    NetServiceFuzzCheck(work.iErrors <= Net::kMaxServicingErrors,
                        "a frame goes past a bounded number of servicing errors");
    // Each datagram read is counted in the strangers' share, a member's
    // allowance or an unconfirmed connection's datagrams a frame, and the
    // strangers' share ends the frame's reading.
    NetServiceFuzzCheck(work.iStrangers <= gNet->GetStrangerShare(),
                        "a frame reads up to the strangers' share");
    NetServiceFuzzCheck(work.iDatagrams <= work.iStrangers + work.iMemberDatagrams + unconfirmed,
                        "a frame reads a bounded number of datagrams");
}

// The two promises to honest members, whatever else the input sends:
// - a published joiner is confirmed before its time to connect ends, when
//   that time leaves it kJoinGrace after its last long frame or stop;
// - an honest member's whole script messages, sent while the service held
//   its confirmed connection, reach their handler within two frames (those
//   sent while more was sent than the socket holds, and until ENet had the
//   lost ones there acknowledged, aside), and the member keeps its
//   connection.
// A member is honest while its one host, where the room places it, has done
// nothing but confirm as itself, ping and send messages and frame updates
// of the game, any number a frame (a burst is read and handed out in the
// frame after); a change of the room or of its host (by the harness, a
// script or a member's word) ends both checks for every member it finds, a
// frame as long as the hosts wait for acknowledgements
// (Net::kPeerTimeoutMinimum) or longer, the room timing the member out, or
// the member's own host ending the connection while it still counts the
// connect request as unacknowledged (NetServiceFuzzCheckOwnTimeOut), the
// second.
void NetServiceFuzzCheckPromises(int milliseconds)
{
    bool const changed = gWorld->bRoomChanged;
    gWorld->bRoomChanged = false;
    uint64_t const now = gWorld->iRoomClock;
    for (auto const &held : gWorld->aActors) {
        if (held == nullptr || held->iIdentity >= kMemberCount)
            continue;
        NetServiceFuzzActor &actor = *held;
        uint32_t const user = gWorld->aUserIDs[actor.iIdentity];
        bool member = false;
        for (Matching::Member const &entry : gMatching->GetMembers())
            member = member || entry.iUserID == user;
        if (changed || !actor.bHonest || !member || Room()->PublishedPort(user) != actor.iPort) {
            actor.bAdmission = false;
            actor.bHeard = false;
        }
        // A frame as long as the hosts let a peer go unanswered may end any
        // connection; a shorter one, a level loading, ends none.
        if (gWorld->aTimedOut.count(gKessnet->GetUserIDString(user)) != 0 ||
            milliseconds >= int(Net::kPeerTimeoutMinimum))
            actor.bHeard = false;
        bool const confirmed = NetServiceFuzzHolds(actor);
        actor.bJoined = actor.bJoined || (actor.bJoiner && confirmed);
        if (milliseconds > kLongFrame || actor.bSilent)
            actor.iLastLong = now;
        if (actor.bAdmission && !actor.bJoined && now >= actor.iDeadline &&
            actor.iDeadline >= actor.iLastLong + kJoinGrace)
            NetServiceFuzzCheck(false, "a published joiner gets in within its time to connect");
        if (actor.bBlocked &&
            (actor.pPeer == nullptr || (enet_list_empty(&actor.pPeer->sentReliableCommands) &&
                                        enet_list_empty(&actor.pPeer->outgoingCommands))))
            actor.bBlocked = false;
        if (!actor.bHeard)
            continue;
        NetServiceFuzzCheck(confirmed || !actor.bHeardConfirmed, "an honest member keeps its connection");
        actor.bHeardConfirmed = actor.bHeardConfirmed || confirmed;
        int due = 0;
        for (int frame : actor.aHeardFrames)
            due += gWorld->iFrames - frame >= 2 ? 1 : 0;
        NetServiceFuzzCheck(gWorld->mDelivered[user] - actor.iDeliveredBefore >= due,
                            "an honest member's script messages arrive within two frames");
    }
}

// One frame of the plug-in (kessnet.update: the online service, the
// network service, the room service, the event queue), with the actors
// sending before and answering after.
void NetServiceFuzzFrame(float seconds)
{
    if (gWorld->iFrames >= kMaxFrames)
        return;
    // Messages sent since the last frame, when more was sent than the
    // socket takes, may have been lost there, and the later ones wait for
    // them.
    bool const full = gWorld->iSocketLoad > kSocketLoad;
    for (auto const &actor : gWorld->aActors) {
        if (actor != nullptr && full) {
            std::erase(actor->aHeardFrames, gWorld->iFrames);
            actor->bBlocked = true;
        }
    }
    gWorld->iSocketLoad = 0;
    ++gWorld->iFrames;
    gFrameSeconds = seconds;
    int const milliseconds = NetFrameMilliseconds();
    gWorld->iRoomClock += uint64_t(milliseconds);
    if (gLogs)
        std::fprintf(stderr, "[frame %d of %d ms, room time %llu]\n", gWorld->iFrames, milliseconds,
                     static_cast<unsigned long long>(gWorld->iRoomClock));
    uint32_t const clock = kENetClockStart + uint32_t(gWorld->iRoomClock);
    if (ENET_TIME_LESS(enet_time_get(), clock))
        enet_time_set(clock);
    // Members wait for their time-out, and connections for their time to
    // confirm, in frame time.
    gWorld->fHonestSeconds += seconds;
    if (!(seconds >= 0.0f && seconds <= 0.1f) ||
        gWorld->fHonestSeconds * 1000.0f >= float(std::min(gWorld->iTimeOut, Net::kConfirmDeadline)))
        gWorld->bHonest = false;
    NetServiceFuzzServiceActors();
    // The server the frame's ping goes to, which a room action or a script
    // may have set since the last frame and a handler may clear in it.
    NetServiceFuzzNoteServer();
    gKessnet->Update();
    gNet->Update();
    NetServiceFuzzCheckPeers();
    gMatching->Update();
    NetServiceFuzzCheckPeers();
    Events::ProcessAll();
    NetServiceFuzzCheckPeers();
    NetServiceFuzzCheckRoom();
    NetServiceFuzzCheckHonest();
    NetServiceFuzzCheckBounds();
    gWorld->iStrangerDatagrams = 0;
    gWorld->iStrangerOversized = 0;
    for (size_t i = 0; gNet->GetHost() != nullptr && i < gNet->GetHost()->peerCount; ++i) {
        ENetPeer const &peer = gNet->GetHost()->peers[i];
        NetServiceFuzzCheck(peer.state != ENET_PEER_STATE_CONNECTED ||
                                peer.address.host != NetServiceFuzzLoopback(true),
                            "a connection from where no member can be is gone by the end of the frame");
    }
    {
        // Every response counted came from the server.
        NetServiceFuzzNoteServer();
        uint32_t answers = 0;
        for (uint32_t server : gWorld->aServersSeen)
            answers += gWorld->mPingResponsesBy[server];
        NetServiceFuzzCheck(gNet->GetPingResponseCount() <= answers,
                            "a ping response counts only from the machine that was asked");
        std::set<std::pair<size_t, uint32_t>> held;
        ENetHost const *host = gNet->GetHost();
        for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
            ENetPeer const &peer = host->peers[i];
            if (peer.state != ENET_PEER_STATE_DISCONNECTED &&
                peer.address.host == NetServiceFuzzLoopback(true))
                held.insert({i, peer.connectID});
        }
        for (auto const &slot : held)
            NetServiceFuzzCheck(gWorld->aHeldElsewhere.count(slot) == 0,
                                "a connection from where no member can be holds no slot past a frame");
        gWorld->aHeldElsewhere = held;
    }
    NetServiceFuzzServiceActors();
    NetServiceFuzzCheckPromises(milliseconds);
    for (auto const &actor : gWorld->aActors)
        if (actor != nullptr)
            NetServiceFuzzJoinerDials(*actor);
}

NetServiceFuzzActor *NetServiceFuzzActorAt(uint8_t operand)
{
    return gWorld->aActors[operand % kActorCount].get();
}

// The actor does what no honest member does; the same actor.
NetServiceFuzzActor *NetServiceFuzzDishonest(NetServiceFuzzActor *actor)
{
    if (actor != nullptr)
        actor->bHonest = false;
    return actor;
}

// The actor's connection for sending, when it has one that is up.
ENetPeer *NetServiceFuzzSendPeer(NetServiceFuzzActor *actor)
{
    if (actor == nullptr || actor->pPeer == nullptr || actor->pPeer->state != ENET_PEER_STATE_CONNECTED)
        return nullptr;
    return actor->pPeer;
}

bool NetServiceFuzzSend(NetServiceFuzzActor *actor, int channel, bool reliable,
                        std::vector<unsigned char> const &bytes)
{
    ENetPeer *peer = NetServiceFuzzSendPeer(actor);
    if (peer == nullptr || gWorld->iPacketsSent >= kMaxPackets ||
        gWorld->iBytesSent + bytes.size() > kMaxBytes)
        return false;
    ++gWorld->iPacketsSent;
    gWorld->iBytesSent += bytes.size();
    // ENet sends a packet in datagrams of about 1,400 bytes at most.
    gWorld->iSocketLoad += (1 + bytes.size() / 1200) *
                           NetServiceFuzzSocketCost(std::min(bytes.size(), size_t(ENET_HOST_DEFAULT_MTU)));
    ENetPacket *packet = enet_packet_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr)
        return false;
    if (enet_peer_send(peer, uint8_t(channel % Net::kChannelCount), packet) < 0) {
        enet_packet_destroy(packet);
        return false;
    }
    // A ping response, however the bytes were chosen.
    NetServiceFuzzNoteServer();
    uint16_t const id = bytes.size() >= 2 ? uint16_t(bytes[0] | (bytes[1] << 8)) : 0;
    if (id != 0 && id == Net::GetMessageTypeID("_PingResponse") && actor->iIdentity >= 0 &&
        actor->iIdentity < kIdentityCount)
        ++gWorld->mPingResponsesBy[gWorld->aUserIDs[actor->iIdentity]];
    return true;
}

void NetServiceFuzzOpen(uint8_t operand)
{
    int const slot = (operand & 7) % kActorCount;
    int const identity = ((operand >> 3) & 7) % 5;
    bool const elsewhere = (operand & 0x40) != 0;
    bool const impostor = (operand & 0x80) != 0;
    bool honest =
        identity < kMemberCount && !elsewhere && !impostor && gWorld->aActors[size_t(slot)] == nullptr;
    for (auto const &other : gWorld->aActors)
        honest = honest && (other == nullptr || other->iIdentity != identity);
    if (!honest)
        gWorld->bHonest = false;
    NetServiceFuzzRetire(slot);
    auto actor = std::make_unique<NetServiceFuzzActor>();
    actor->iIdentity = identity;
    actor->bElsewhere = elsewhere;
    actor->bHonest = honest;
    ENetAddress local{};
    local.host = NetServiceFuzzLoopback(elsewhere);
    local.port = ENET_PORT_ANY;
    actor->pHost = enet_host_create(&local, Net::kMaxPeers, Net::kChannelCount, 0, 0);
    if (actor->pHost == nullptr)
        return;
    ENetAddress bound{};
    if (enet_socket_get_address(actor->pHost->socket, &bound) == 0)
        actor->iPort = bound.port;
    if (gLogs)
        std::fprintf(stderr, "[slot %d: identity %d at port %u]\n", slot, identity, unsigned(actor->iPort));
    bool dialled = false;
    if (identity < kMemberCount && !elsewhere && !impostor) {
        Room()->SetHost(gWorld->aUserIDs[identity], actor->iPort);
        dialled = (gWorld->iSetup >> (3 + identity)) & 1;
    }
    if (!dialled && NetServiceFuzzServicePort() != 0) {
        ENetAddress service{};
        service.host = NetServiceFuzzLoopback(false);
        service.port = NetServiceFuzzServicePort();
        actor->pPeer = NetServiceFuzzConnect(actor->pHost, service);
        enet_host_flush(actor->pHost);
        // A member of the room still to connect: its host joins, with what
        // is left of its time to connect from now.
        for (Matching::Member const &member : gMatching->GetMembers())
            if (honest && actor->pPeer != nullptr && gMatching->IsInRoom() &&
                member.iUserID == gWorld->aUserIDs[identity] && member.iStatus == Matching::kConnecting &&
                member.iTimeOut > 0) {
                actor->bJoiner = true;
                actor->bAdmission = true;
                actor->iDeadline = gWorld->iRoomClock + uint64_t(member.iTimeOut);
                actor->iLastLong = gWorld->iRoomClock;
                actor->iAttemptStart = gWorld->iRoomClock;
            }
    }
    if (identity < kMemberCount)
        actor->iDeliveredBefore = gWorld->mDelivered[gWorld->aUserIDs[identity]];
    gWorld->aActors[size_t(slot)] = std::move(actor);
}

void NetServiceFuzzConnectAgain(NetServiceFuzzActor *actor)
{
    if (actor == nullptr || NetServiceFuzzServicePort() == 0)
        return;
    ENetAddress service{};
    service.host = NetServiceFuzzLoopback(false);
    service.port = NetServiceFuzzServicePort();
    ENetPeer *peer = NetServiceFuzzConnect(actor->pHost, service);
    if (peer != nullptr && actor->pPeer == nullptr)
        actor->pPeer = peer;
    enet_host_flush(actor->pHost);
}

void NetServiceFuzzConfirm(NetServiceFuzzActor *actor, uint8_t form, uint8_t detail)
{
    if (actor == nullptr)
        return;
    std::vector<unsigned char> bytes = NetServiceFuzzId("_ConnectConfirmed");
    std::vector<unsigned char> identity = NetServiceFuzzIdentity(actor->iIdentity);
    switch (form % 4) {
    case 1:
        identity = NetServiceFuzzIdentity(detail % 5);
        break;
    case 2:
        identity.resize(detail % 8);
        break;
    case 3:
        identity.push_back(detail);
        break;
    default:
        break;
    }
    NetServiceFuzzAppend(bytes, identity);
    bool const sent = NetServiceFuzzSend(actor, 0, true, bytes);
    if (form % 4 != 0)
        actor->bHonest = false;
    if (!actor->bHonest)
        gWorld->bHonest = false;
    else if (sent && actor->iConfirmedAtFrame < 0)
        actor->iConfirmedAtFrame = gWorld->iFrames;
}

void NetServiceFuzzControl(NetServiceFuzzActor *actor, uint8_t kind, uint8_t named)
{
    static char const *const types[] = {"_PeerConnectionConfirmed", "_PeerDisconnected", "_PeerLeave"};
    std::vector<unsigned char> bytes = NetServiceFuzzId(types[(kind & 3) % 3]);
    std::vector<unsigned char> identity = NetServiceFuzzIdentity(named % kIdentityCount);
    switch ((kind >> 2) & 3) {
    case 1:
        identity.resize((named / 32) % 8);
        break;
    case 2:
        identity.push_back(named);
        break;
    case 3:
        identity.clear();
        break;
    default:
        break;
    }
    NetServiceFuzzAppend(bytes, identity);
    NetServiceFuzzSend(actor, (kind >> 4) & 3, (kind & 0x40) == 0, bytes);
}

void NetServiceFuzzOversized(NetServiceFuzzActor *actor, uint8_t size, uint8_t type, uint8_t reliable)
{
    static size_t const sizes[] = {4095, 4096, 4097, 8192, 32768, 65535, 65536};
    static char const *const types[] = {"Hit", "_ClientFrameUpdate", "_ServerFrameUpdate",
                                        "_PeerDisconnected", "_PingRequest"};
    std::vector<unsigned char> bytes(sizes[size % 7], 0x41);
    std::vector<unsigned char> const id = NetServiceFuzzId(types[type % 5]);
    bytes[0] = id[0];
    bytes[1] = id[1];
    // A script message of 255 texts running to the end.
    bytes[2] = 0xff;
    bytes[3] = 2;
    NetServiceFuzzSend(actor, type / 5, (reliable & 1) != 0, bytes);
}

void NetServiceFuzzFlood(NetServiceFuzzActor *actor, uint8_t count, uint8_t message)
{
    std::vector<unsigned char> const bytes = {static_cast<unsigned char>(message % 11), 0};
    for (int i = 0; i <= (count & 0x7f) * 2; ++i)
        NetServiceFuzzSend(actor, message / 11, (count & 0x80) != 0, bytes);
}

void NetServiceFuzzGoodbye(uint8_t slot, uint8_t how)
{
    NetServiceFuzzActor *actor = NetServiceFuzzActorAt(slot);
    if (actor == nullptr || actor->pHost == nullptr)
        return;
    ENetPeer *peer = actor->pPeer;
    switch (how % 4) {
    case 0:
        if (peer != nullptr)
            enet_peer_disconnect(peer, 0);
        break;
    case 1:
        if (peer != nullptr)
            enet_peer_disconnect_now(peer, 0);
        actor->pPeer = nullptr;
        break;
    case 2:
        // The machine vanishes without a word.
        NetServiceFuzzRetire(slot % kActorCount);
        return;
    default:
        if (peer != nullptr)
            enet_peer_disconnect_later(peer, 0);
        break;
    }
    enet_host_flush(actor->pHost);
}

ENetSocket NetServiceFuzzBareSocket(bool elsewhere)
{
    ENetSocket &socket = gWorld->aSockets[elsewhere ? 1 : 0];
    if (socket != ENET_SOCKET_NULL)
        return socket;
    socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL)
        return socket;
    ENetAddress local{};
    local.host = NetServiceFuzzLoopback(elsewhere);
    local.port = ENET_PORT_ANY;
    if (enet_socket_bind(socket, &local) != 0) {
        enet_socket_destroy(socket);
        socket = ENET_SOCKET_NULL;
    }
    return socket;
}

// An ENet datagram built command by command and sent 1 to 16 times, from
// a stranger's socket at 127.0.0.2 (kind bit 1) with the peer word the
// input gives, or from the socket of the actor kind >> 4 names, addressed as
// its own host addresses the service's (its slot there and the session).
// Operands: the copies - 1 (bits 0-3), bit 4 the header carries the sent
// time; for a stranger two bytes of the peer word; then command groups while
// the input lasts, at most 64: the command byte (its number and flags, any
// of them), the channel, the repeats - 1, the steps (bits 0-1 of the
// reliable sequence number, bits 2-3 of the command's first field: the
// same, up, down; bit 4 the payload its length field gives follows, as
// zeros, as far as it fits; bit 5 the group ends the datagram), the
// reliable sequence number (2 bytes) and the command's fields after its
// header (as many bytes as the command has), in network order. A datagram
// is cut at 4,200 bytes (ENet reads 4,096).
void NetServiceFuzzENetDatagram(NetServiceFuzzInput &in, uint8_t kind)
{
    static constexpr size_t kSizes[ENET_PROTOCOL_COMMAND_COUNT] = {
        sizeof(ENetProtocolCommandHeader),  sizeof(ENetProtocolAcknowledge),
        sizeof(ENetProtocolConnect),        sizeof(ENetProtocolVerifyConnect),
        sizeof(ENetProtocolDisconnect),     sizeof(ENetProtocolPing),
        sizeof(ENetProtocolSendReliable),   sizeof(ENetProtocolSendUnreliable),
        sizeof(ENetProtocolSendFragment),   sizeof(ENetProtocolSendUnsequenced),
        sizeof(ENetProtocolBandwidthLimit), sizeof(ENetProtocolThrottleConfigure),
        sizeof(ENetProtocolSendFragment),
    };
    constexpr size_t kLongest = 4200;
    uint8_t const how = in.Byte();
    bool const stranger = (kind & 2) != 0;
    NetServiceFuzzActor *actor = stranger ? nullptr : NetServiceFuzzActorAt(kind >> 4);
    uint16_t word = 0;
    if (stranger) {
        word = uint16_t(in.Byte() << 8);
        word = uint16_t(word | in.Byte());
    } else if (actor != nullptr && actor->pPeer != nullptr) {
        word = uint16_t(actor->pPeer->outgoingPeerID |
                        (actor->pPeer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    }
    if ((how & 0x10) != 0)
        word = uint16_t(word | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
    std::vector<unsigned char> bytes = {uint8_t(word >> 8), uint8_t(word)};
    if ((word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0) {
        bytes.push_back(uint8_t(gWorld->iFrames >> 8));
        bytes.push_back(uint8_t(gWorld->iFrames));
    }
    for (int group = 0; group < 64 && !in.Empty() && bytes.size() < kLongest; ++group) {
        uint8_t const command = in.Byte();
        uint8_t const channel = in.Byte();
        int const repeats = 1 + in.Byte();
        uint8_t const steps = in.Byte();
        uint16_t reliable = uint16_t(in.Byte() << 8);
        reliable = uint16_t(reliable | in.Byte());
        size_t const size = kSizes[(command & ENET_PROTOCOL_COMMAND_MASK) % ENET_PROTOCOL_COMMAND_COUNT];
        std::vector<unsigned char> fields = in.Bytes(size - sizeof(ENetProtocolCommandHeader));
        fields.resize(size - sizeof(ENetProtocolCommandHeader), 0);
        auto step = [](uint16_t value, int mode) {
            return mode == 1 ? uint16_t(value + 1) : mode == 2 ? uint16_t(value - 1) : value;
        };
        for (int r = 0; r < repeats && bytes.size() < kLongest; ++r) {
            bytes.push_back(command);
            bytes.push_back(channel);
            bytes.push_back(uint8_t(reliable >> 8));
            bytes.push_back(uint8_t(reliable));
            bytes.insert(bytes.end(), fields.begin(), fields.end());
            // The payload after a packet's fields, as long as its length
            // field says.
            unsigned const number = command & ENET_PROTOCOL_COMMAND_MASK;
            size_t at = 0;
            if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
                at = 0;
            else if (number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE ||
                     number == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED ||
                     number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
                     number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
                at = 2;
            else
                at = fields.size();
            if ((steps & 0x10) != 0 && at + 2 <= fields.size()) {
                size_t const length = size_t(fields[at]) << 8 | fields[at + 1];
                bytes.insert(bytes.end(), std::min(length, kLongest - std::min(kLongest, bytes.size())), 0);
            }
            reliable = step(reliable, steps & 3);
            if (fields.size() >= 2) {
                uint16_t const first = step(uint16_t(fields[0] << 8 | fields[1]), (steps >> 2) & 3);
                fields[0] = uint8_t(first >> 8);
                fields[1] = uint8_t(first);
            }
        }
        if ((steps & 0x20) != 0)
            break;
    }
    if (bytes.size() > kLongest)
        bytes.resize(kLongest);
    int const copies = 1 + (how & 15);
    if (NetServiceFuzzServicePort() == 0 ||
        gWorld->iDatagramBytesSent + copies * bytes.size() > 4 * kMaxBytes) {
        gWorld->bHonest = false;
        return;
    }
    gWorld->iDatagramBytesSent += copies * bytes.size();
    gWorld->iSocketLoad += size_t(copies) * NetServiceFuzzSocketCost(bytes.size());
    ENetSocket socket = ENET_SOCKET_NULL;
    if (stranger) {
        socket = NetServiceFuzzBareSocket(true);
        gWorld->iStrangerDatagrams += copies;
        if (bytes.size() > ENET_PROTOCOL_MAXIMUM_MTU)
            gWorld->iStrangerOversized += copies;
        // What the service's host reads of a stranger costs only that:
        // a few of them a frame leave the members' messages arriving.
        if (gWorld->iStrangerDatagrams > 64 || gWorld->iStrangerOversized > Net::kMaxServicingErrors / 2)
            gWorld->bHonest = false;
    } else {
        gWorld->bHonest = false;
        if (actor == nullptr || actor->pHost == nullptr)
            return;
        actor->bHonest = false;
        socket = actor->pHost->socket;
    }
    if (socket == ENET_SOCKET_NULL)
        return;
    ENetAddress service{};
    service.host = NetServiceFuzzLoopback(false);
    service.port = NetServiceFuzzServicePort();
    for (int copy = 0; copy < copies; ++copy) {
        ENetBuffer buffer{};
        buffer.data = bytes.data();
        buffer.dataLength = bytes.size();
        enet_socket_send(socket, &service, &buffer, 1);
    }
}

// A bare UDP datagram to the service's host: bytes of the input, or an ENet
// connect request that nothing will follow up.
void NetServiceFuzzDatagram(NetServiceFuzzInput &in)
{
    uint8_t const kind = in.Byte();
    std::vector<unsigned char> bytes;
    if (kind & 1) {
        uint8_t const connectID = in.Byte();
        uint8_t const channels = in.Byte();
        bytes = NetConnectRequest(0x5eed0000u | connectID, uint16_t(connectID * 7),
                                  uint32_t(channels % 4 == 0 ? channels : channels % 4));
    } else if (((kind >> 2) & 3) == 2) {
        NetServiceFuzzENetDatagram(in, kind);
        return;
    } else {
        bytes = in.Bytes(in.Byte() * 4u);
    }
    gWorld->bHonest = false;
    if (NetServiceFuzzServicePort() == 0 || bytes.empty())
        return;
    gWorld->iSocketLoad += NetServiceFuzzSocketCost(bytes.size());
    ENetSocket socket = ENET_SOCKET_NULL;
    if (((kind >> 2) & 3) == 3) {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(kind >> 4);
        if (actor == nullptr || actor->pHost == nullptr)
            return;
        actor->bHonest = false;
        socket = actor->pHost->socket;
    } else {
        socket = NetServiceFuzzBareSocket((kind & 2) != 0);
    }
    if (socket == ENET_SOCKET_NULL)
        return;
    ENetAddress service{};
    service.host = NetServiceFuzzLoopback(false);
    service.port = NetServiceFuzzServicePort();
    ENetBuffer buffer{};
    buffer.data = bytes.data();
    buffer.dataLength = bytes.size();
    enet_socket_send(socket, &service, &buffer, 1);
}

// The room as the set-up byte gives it: its owner, its members and the
// local role.
void NetServiceFuzzEnterRoom()
{
    int const role = gWorld->iRole;
    uint32_t const owner = role == 1 || role == 2 ? gWorld->aUserIDs[kTomas] : gWorld->aUserIDs[kRhea];
    Room()->Enter(owner);
    Room()->SetOwnerKicks((gWorld->iSetup & 4) != 0);
    for (int i = 0; i < kMemberCount; ++i)
        if (i != kKai || (gWorld->iSetup & 0x40) == 0)
            Room()->Add(gWorld->aUserIDs[i], gWorld->iTimeOut, ((gWorld->iSetup >> (3 + i)) & 1) != 0);
    if (role == 0)
        gNet->SetIsServer();
    else if (role == 1)
        gNet->SetIsClient(gWorld->aUserIDs[kTomas]);
    else if (role == 2)
        gNet->SetIsClient(gWorld->aUserIDs[kInes]);
}

void NetServiceFuzzRoomAction(uint8_t what, uint8_t who)
{
    uint32_t const user = gWorld->aUserIDs[who % 4];
    // Adding, removing, a new host, leaving and entering the room.
    if (what % 9 <= 1 || (what % 9 >= 4 && what % 9 <= 6))
        gWorld->bRoomChanged = true;
    switch (what % 9) {
    case 0:
        Room()->Add(user, gWorld->iTimeOut, (who & 4) != 0);
        break;
    case 1:
        Room()->Remove(user);
        break;
    case 2:
        gNet->SetIsServer();
        break;
    case 3:
        gNet->SetIsClient(user);
        break;
    case 4:
        gNet->StartHost();
        break;
    case 5:
        if (gMatching->IsInRoom())
            Room()->Leave(Matching::kLeftRoomRequested);
        break;
    case 6:
        if (!gNet->IsHostOpen())
            gNet->StartHost();
        if (!gMatching->IsInRoom())
            NetServiceFuzzEnterRoom();
        break;
    case 7: {
        unsigned char const message[] = {9, 0, 1, 1, 0, 0, 0x80, 0x3f};
        gNet->Broadcast(who % 3, (who & 4) != 0, message, sizeof(message));
        gNet->Send(who % 5, who % 3, false, message, sizeof(message));
        break;
    }
    default:
        Room()->SetOwnerKicks(!Room()->OwnerKicks());
        break;
    }
}

void NetServiceFuzzAction(NetServiceFuzzInput &in)
{
    uint8_t const action = in.Byte() % 16;
    if (gLogs)
        std::fprintf(stderr, "[action %d]\n", int(action));
    // Opening, confirming, pings, script messages of the game's types, frame
    // updates and frames may leave the world honest; nothing else does.
    if (action == 1 || action == 3 || (action >= 7 && action != 11 && action != 13))
        gWorld->bHonest = false;
    switch (action) {
    case 0:
        NetServiceFuzzOpen(in.Byte());
        break;
    case 1:
        NetServiceFuzzConnectAgain(NetServiceFuzzDishonest(NetServiceFuzzActorAt(in.Byte())));
        break;
    case 2: {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(in.Byte());
        uint8_t const form = in.Byte();
        NetServiceFuzzConfirm(actor, form, in.Byte());
        break;
    }
    case 3: {
        // A member's word about the room's members may change what the
        // room makes of any of them.
        gWorld->bRoomChanged = true;
        NetServiceFuzzActor *actor = NetServiceFuzzDishonest(NetServiceFuzzActorAt(in.Byte()));
        uint8_t const kind = in.Byte();
        NetServiceFuzzControl(actor, kind, in.Byte());
        break;
    }
    case 4: {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(in.Byte());
        uint8_t const how = in.Byte();
        std::vector<unsigned char> bytes = NetServiceFuzzId((how & 1) ? "_PingResponse" : "_PingRequest");
        if (how & 2)
            bytes.push_back(how);
        NetServiceFuzzSend(actor, (how >> 3) & 3, (how & 4) != 0, bytes);
        break;
    }
    case 5: {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(in.Byte());
        uint8_t const type = in.Byte();
        std::vector<unsigned char> bytes;
        switch (type % 4) {
        case 0:
            bytes = NetServiceFuzzId("Hit");
            break;
        case 1:
            bytes = NetServiceFuzzId("Move");
            break;
        case 2:
            bytes = {type, 0};
            gWorld->bHonest = false;
            NetServiceFuzzDishonest(actor);
            break;
        default:
            bytes = {static_cast<unsigned char>(1 + (type / 4) % 8), 0};
            gWorld->bHonest = false;
            NetServiceFuzzDishonest(actor);
            break;
        }
        NetServiceFuzzAppend(bytes, in.Bytes(in.Byte()));
        // A whole message of the game's types, from a member whose
        // confirmation went out in an earlier frame, is expected at its
        // handler.
        std::vector<unsigned char> copy = bytes;
        KVRX::AIVariable model, handler;
        std::vector<KVRX::AIVariable> values;
        bool const whole = type % 4 < 2 &&
                           DecodeScriptPacket(copy.data(), uint32_t(copy.size()), model, handler, values) &&
                           values.size() <= 11;
        // Whether the service holds the sender's confirmed connection as it
        // goes.
        bool const holds = actor != nullptr && NetServiceFuzzHolds(*actor);
        bool const sent = NetServiceFuzzSend(actor, 1, true, bytes);
        if (sent && whole && actor->iConfirmedAtFrame >= 0 && actor->iConfirmedAtFrame < gWorld->iFrames)
            actor->aMessageFrames.push_back(gWorld->iFrames);
        if (sent && whole && holds && actor->bHeard && !actor->bSilent && !actor->bBlocked)
            actor->aHeardFrames.push_back(gWorld->iFrames);
        break;
    }
    case 6: {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(in.Byte());
        uint8_t const how = in.Byte();
        std::vector<unsigned char> bytes =
            NetServiceFuzzId((how & 1) ? "_ServerFrameUpdate" : "_ClientFrameUpdate");
        NetServiceFuzzAppend(bytes, in.Bytes(in.Byte()));
        NetServiceFuzzSend(actor, 2, (how & 2) != 0, bytes);
        break;
    }
    case 7: {
        NetServiceFuzzActor *actor = NetServiceFuzzDishonest(NetServiceFuzzActorAt(in.Byte()));
        uint8_t const channel = in.Byte();
        size_t const length = in.Byte() | (size_t(in.Byte() & 0x0f) << 8);
        NetServiceFuzzSend(actor, channel, (channel & 0x80) == 0, in.Bytes(length));
        break;
    }
    case 8: {
        NetServiceFuzzActor *actor = NetServiceFuzzDishonest(NetServiceFuzzActorAt(in.Byte()));
        uint8_t const size = in.Byte();
        uint8_t const type = in.Byte();
        NetServiceFuzzOversized(actor, size, type, in.Byte());
        break;
    }
    case 9: {
        NetServiceFuzzActor *actor = NetServiceFuzzDishonest(NetServiceFuzzActorAt(in.Byte()));
        uint8_t const count = in.Byte();
        NetServiceFuzzFlood(actor, count, in.Byte());
        break;
    }
    case 10: {
        uint8_t const slot = in.Byte();
        NetServiceFuzzDishonest(NetServiceFuzzActorAt(slot));
        NetServiceFuzzGoodbye(slot, in.Byte());
        break;
    }
    case 11: {
        static float const times[] = {0.0f, 0.016f, 0.1f, 1.0f, 5.0f, 25.0f, -0.5f, NAN};
        uint8_t const how = in.Byte();
        for (int i = 0; i <= (how & 7); ++i)
            NetServiceFuzzFrame(times[(how >> 3) & 7]);
        break;
    }
    case 12: {
        NetServiceFuzzActor *actor = NetServiceFuzzActorAt(in.Byte());
        if (actor != nullptr) {
            actor->bSilent = !actor->bSilent;
            // What it sends waits while it is silent.
            actor->bHeard = false;
        }
        break;
    }
    case 13:
        NetServiceFuzzDatagram(in);
        break;
    case 14: {
        uint8_t const what = in.Byte();
        NetServiceFuzzRoomAction(what, in.Byte());
        break;
    }
    default:
        gWorld->iReaction = in.Byte() % 8;
        break;
    }
}

void NetServiceFuzzStart(NetServiceFuzzWorld &world)
{
    gWorld = &world;
    gFrameSeconds = 0.016f;
    enet_time_set(kENetClockStart);
    gKessnet = new KessnetSTEAM();
    gKessnet->Init();
    Net::Create();
    gMatching = new NetServiceFuzzRoom();
    Net::RegisterMessageType("Hit", "Game");
    Net::RegisterMessageType("Move", "Game");
    // The platform has met the room's members and Mallory; nobody else.
    for (int i = 0; i <= kMallory; ++i)
        gKessnet->GetUserIDFromData(world.aUserIDs[i], &kSteamIDs[i]);
    world.aUserIDs[kNobody] = 0;
    world.aUserIDs[kRhea] = gKessnet->GetMyID();
    NetServiceFuzzCheck(world.aUserIDs[kRhea] != 0, "the local user is known");
    // A free port, apart from other runs on the machine.
    gNet->SetPort(ENET_PORT_ANY);
    NetServiceFuzzCheck(gNet->StartHost(), "the service's host opens");
    NetServiceFuzzEnterRoom();
}

void NetServiceFuzzStop(NetServiceFuzzWorld &world)
{
    for (auto &actor : world.aActors)
        actor.reset();
    gMatching->Shutdown();
    delete gMatching;
    gMatching = nullptr;
    Net::Destroy();
    delete gKessnet;
    gKessnet = nullptr;
    Events::Clear();
    gWorld = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gLogs = std::getenv("VANTILE_FUZZ_LOGS") != nullptr;
    SetWindowThread();
    EnableVisualLog(false);
    // The platform stand-in: Rhea on this machine, its files (none are
    // written) in a folder of this process.
    setenv("VANTILE_STEAM_USER_ID", std::to_string(kSteamIDs[kRhea]).c_str(), 1);
    setenv("VANTILE_STEAM_USER_NAME", "Rhea", 1);
    setenv("VANTILE_STEAM_ROOT", ("/tmp/netservicefuzz_" + std::to_string(getpid())).c_str(), 1);
    unsetenv("VANTILE_STEAM_FAIL");
    unsetenv("VANTILE_STEAM_DELAY_PUMPS");
    NetServiceFuzzFillEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size > 65536)
        return 0;
    NetServiceFuzzInput in(data, size);
    NetServiceFuzzWorld world;
    world.iSetup = in.Byte();
    world.iRole = world.iSetup & 3;
    world.iTimeOut = (1 + in.Byte()) * 100;
    NetServiceFuzzStart(world);
    for (int i = 0; i < kMaxActions && !in.Empty(); ++i)
        NetServiceFuzzAction(in);
    // A few frames more, so that what was sent last arrives.
    for (int i = 0; i < 3; ++i)
        NetServiceFuzzFrame(0.016f);
    NetServiceFuzzStop(world);
    return 0;
}
