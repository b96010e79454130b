#pragma once

// Online play in the plug-in's tests: the online, network and room services
// over the recording engine, with a room back end of the tests' own that
// adds members and opens connections to other hosts on 127.0.0.1, and a
// port chosen per host so that two hosts run on one machine (a second
// plug-in instance runs in a child process).

#include "KessumTestSupport.h"
#include "NetConnectRequest.h"
#include "QuietMatching.h"

#include "plugin/core/Events.h"
#include "plugin/kessnet/KessnetSTEAM.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"

#include <enet/protocol.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <thread>
#include <vector>

namespace NetTestSupport {

using namespace KessumTestSupport;

// The stand-in's users of these tests and their ID texts (low 32 bits).
constexpr uint64_t kSteamRhea = 76561197960287930ull;  // "22202"
constexpr uint64_t kSteamTomas = 76561197960287931ull; // "22203"
constexpr uint64_t kSteamInes = 76561197960287932ull;  // "22204"

class TestMatching : public QuietMatching
{
public:
    void PlatformKickMember(uint32_t userID) override { aKicked.push_back(userID); }
    void PlatformLeaveRoom() override { ++iPlatformLeaves; }
    void PlatformJoinRoom(Room const &room) override { aJoined.push_back(room.sName); }

    // The platform knows the member's host at this port of 127.0.0.1 (it
    // may not be a member of the room yet).
    void SetMemberHost(uint32_t userID, int port) { mHosts[userID] = uint16_t(port); }
    // The platform also places the member's host at this second port.
    void SetSecondMemberHost(uint32_t userID, int port) { mSecondHosts[userID] = uint16_t(port); }
    bool PlatformIsMemberAt(uint32_t userID, uint32_t host, uint16_t port) override
    {
        auto const second = mSecondHosts.find(userID);
        return QuietMatching::PlatformIsMemberAt(userID, host, port) ||
               (PlatformMayBeMemberAt(host, port) && second != mSecondHosts.end() && second->second == port);
    }
    void PlatformListPublished(std::vector<std::pair<uint32_t, uint16_t>> &hosts) override
    {
        QuietMatching::PlatformListPublished(hosts);
        for (auto const &entry : mSecondHosts)
            hosts.emplace_back(ENET_HOST_TO_NET_32(0x7f000001), entry.second);
    }
    // With a time above 0, a member whose connection was lost waits that
    // long to connect again, as the Steam back end has it while the lobby
    // lists him; otherwise he stays lost.
    void PlatformMemberLost(uint32_t userID) override
    {
        if (iReconnectTime > 0)
            AwaitReconnect(userID, iReconnectTime);
    }

    // Enters a room owned by `owner` (a user ID).
    void EnterRoom(uint32_t owner)
    {
        bInRoom = true;
        iRoomOwner = owner;
    }
    // Adds a member waiting to connect; with `initiator` this machine opens
    // the connection.
    void AddMember(uint32_t userID, int timeOut, bool initiator, char const *name = "")
    {
        Member member;
        member.iUserID = userID;
        member.iTimeOut = timeOut;
        member.bInitiator = initiator;
        member.sName = name;
        aMembers.push_back(member);
        ++iPendingCount;
    }
    // Adds a member as a platform back end does (its time to connect
    // starts with the next step's frame).
    void AddMemberAsBackEnd(uint32_t userID, int timeOut, bool initiator)
    {
        Matching::AddMember(userID, timeOut, initiator, "");
    }
    // Has a lost member wait to connect again, as a back end whose lobby
    // still lists him does.
    void AwaitAgain(uint32_t userID, int timeOut) { AwaitReconnect(userID, timeOut); }
    // Forgets every member, as if none had been added.
    void ClearMembers()
    {
        aMembers.clear();
        iPendingCount = 0;
    }
    void AddRoom(char const *name, int32_t firstInt)
    {
        Room room;
        room.sName = name;
        room.aCustomInts[0] = firstInt;
        aRoomList.push_back(room);
    }
    void SetOwnerKicks(bool kicks) { bOwnerKicks = kicks; }
    void SetChatStatus(int status) { iChatStatus = status; }
    // Opens a connection from the local host to a host on 127.0.0.1.
    static bool Connect(int port)
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        return enet_host_connect(gNet->GetHost(), &address, Net::kChannelCount, 0) != nullptr;
    }
    Member const *Find(uint32_t userID) const
    {
        for (Member const &member : GetMembers())
            if (member.iUserID == userID)
                return &member;
        return nullptr;
    }

    std::vector<uint32_t> aKicked;
    std::vector<std::string> aJoined;
    int iPlatformLeaves = 0;
    int iReconnectTime = 0;
    std::map<uint32_t, uint16_t> mSecondHosts; // member -> a second port of its host on 127.0.0.1
};

// An event the engine received, with its values as they arrived and the
// network service's sender ID during the call.
struct Delivered
{
    std::string sModel;
    std::string sEvent;
    std::vector<KVRX::AIVariable> aValues;
    std::vector<std::string> aTexts; // the string values' texts
    uint32_t iSender = 0;
    size_t iCurrentPacket = 0; // the current packet's length during the call
};

inline std::vector<Delivered> &DeliveredEvents()
{
    static std::vector<Delivered> events;
    return events;
}

// The script message "Hit" (id 9) with the one number `value`.
inline std::vector<unsigned char> HitMessage(float value)
{
    std::vector<unsigned char> bytes = {9, 0, 1, 1, 0, 0, 0, 0};
    memcpy(bytes.data() + 4, &value, sizeof(value));
    return bytes;
}

// Frames of the first delivery of each numbered "Hit" from `sender` (-1:
// none yet); records the deliveries since `from` as made in `frame`.
inline void NoteHits(std::vector<int> &arrived, size_t from, int frame, uint32_t sender)
{
    for (size_t i = from; i < DeliveredEvents().size(); ++i) {
        Delivered const &event = DeliveredEvents()[i];
        if (event.sEvent != "onRcvHit" || event.iSender != sender || event.aValues.size() != 1)
            continue;
        int const number = int(event.aValues[0].GetNumberValue());
        if (number >= 0 && size_t(number) < arrived.size() && arrived[size_t(number)] < 0)
            arrived[size_t(number)] = frame;
    }
}

// The lines of the engine's log that start with `start`.
inline int CountLinesStartingWith(std::string const &start)
{
    int count = 0;
    for (std::string const &line : Engine().aLog)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

inline float &FrameSeconds()
{
    static float seconds = 0.016f;
    return seconds;
}

inline TestMatching *Room() { return static_cast<TestMatching *>(gMatching); }

// The user ID this machine gives a stand-in identity.
inline uint32_t UserIDOf(uint64_t steamID)
{
    uint32_t userID = 0;
    gKessnet->GetUserIDFromData(userID, &steamID);
    return userID;
}

class NetTest : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        DeliveredEvents().clear();
        FrameSeconds() = 0.016f;
        Engine().aModelsWithHandler = {"Game", "ModelA"};
        KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
        api->application_getLastFrameTime = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
            r[0] = KVRX::AIVariable(FrameSeconds());
            return 1;
        };
        api->user_sendEventImmediate = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
            Delivered event;
            event.sModel = Text(a[1]);
            event.sEvent = Text(a[2]);
            for (int i = 3; i < n; ++i) {
                event.aValues.push_back(a[i]);
                event.aTexts.push_back(a[i].IsString() ? Text(a[i]) : "");
            }
            event.iSender = gNet != nullptr ? gNet->GetSenderID() : 0;
            event.iCurrentPacket = gNet != nullptr && gNet->GetCurrentPacket() != nullptr
                                       ? gNet->GetCurrentPacket()->dataLength
                                       : 0;
            DeliveredEvents().push_back(event);
            return 0;
        };
    }

public:
    // The services of one machine, as a game start makes them, with the
    // test back end in place of the platform's; `steamID` is the local user.
    static void StartServices(uint64_t steamID, int port)
    {
        setenv("VANTILE_STEAM_USER_ID", std::to_string(steamID).c_str(), 1);
        SetWindowThread();
        gKessnet = new KessnetSTEAM();
        Net::Create();
        gMatching = new TestMatching();
        gKessnet->Init();
        gNet->SetPort(port);
    }

    // One frame of kessnet.update's network part.
    static void Frame()
    {
        gNet->Update();
        gMatching->Update();
        Events::ProcessAll();
    }

    // Runs frames (about 5 ms apart) until `done` or the time is up.
    static bool RunUntil(std::function<bool()> const &done, int milliseconds = 5000)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The game stops, with the services and what they queued, so that the
    // next case starts them afresh.
    static void EndGame()
    {
        Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
        Events::Clear();
        DeliveredEvents().clear();
    }

    static int CountEvents(char const *event)
    {
        int count = 0;
        for (Delivered const &d : DeliveredEvents())
            count += d.sEvent == event ? 1 : 0;
        return count;
    }

    // Rhea's host open, in a room she owns where Tomas is a member whose
    // connection has `timeOut` ms to come (this machine dials his host when
    // `initiator`); his user id, 0 when the host did not open.
    static uint32_t OpenRoomWithTomas(int timeOut, bool initiator)
    {
        StartServices(kSteamRhea, PortA());
        if (!gNet->StartHost())
            return 0;
        uint32_t const tomas = UserIDOf(kSteamTomas);
        Room()->EnterRoom(gKessnet->GetMyID());
        Room()->AddMember(tomas, timeOut, initiator);
        return tomas;
    }

    // The same, with the Steam back end's time to connect (20 s) and the
    // script message "Hit".
    static uint32_t OpenRoomToHearTomas()
    {
        uint32_t const tomas = OpenRoomWithTomas(20000, false);
        Net::RegisterMessageType("Hit", "Game");
        return tomas;
    }

    // Ports of this test program, apart from other test runs on the machine
    // (fixed at the first call, so that a child process uses its parent's).
    static int PortA()
    {
        static int const port = 20000 + int(getpid() % 20000);
        return port;
    }
    static int PortB() { return PortA() + 20000; }
};

// A second plug-in instance: runs `body` in a child process, which writes
// its findings as one line into a pipe; gives the line once the child ended.
class ChildPeer
{
public:
    explicit ChildPeer(std::function<std::string()> const &body)
    {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0)
            return;
        iPid = fork();
        if (iPid == 0) {
            close(fds[0]);
            std::string const line = body();
            ssize_t const written = write(fds[1], line.data(), line.size());
            _exit(written == ssize_t(line.size()) ? 0 : 1);
        }
        close(fds[1]);
        iRead = fds[0];
    }
    bool Running()
    {
        if (iPid <= 0 || bEnded)
            return false;
        int status = 0;
        if (waitpid(iPid, &status, WNOHANG) == iPid)
            bEnded = true;
        return !bEnded;
    }
    std::string Finish()
    {
        if (iPid > 0 && !bEnded) {
            int status = 0;
            waitpid(iPid, &status, 0);
            bEnded = true;
        }
        std::string line;
        char buffer[256];
        ssize_t got = 0;
        while (iRead >= 0 && (got = read(iRead, buffer, sizeof(buffer))) > 0)
            line.append(buffer, size_t(got));
        if (iRead >= 0)
            close(iRead);
        iRead = -1;
        return line;
    }
    // Ends a child past its time at once (Finish then reaps it).
    void Kill()
    {
        if (iPid > 0 && !bEnded)
            kill(iPid, SIGKILL);
    }
    ~ChildPeer() { Finish(); }

private:
    pid_t iPid = -1;
    int iRead = -1;
    bool bEnded = false;
};

// Sends `bytes` on the peer's channel as one packet; a packet ENet refuses
// (the peer not connected, too large) is freed here. Whether it was taken.
inline bool SendPacket(ENetPeer *peer, int channel, std::vector<unsigned char> const &bytes,
                       uint32_t flags = ENET_PACKET_FLAG_RELIABLE)
{
    ENetPacket *packet = enet_packet_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), flags);
    if (packet == nullptr)
        return false;
    if (peer == nullptr || enet_peer_send(peer, uint8_t(channel), packet) < 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

// An ENet host of `peers` connections bound at once to a free port of the
// loopback address `localHost`, so that its port is known before it sends.
inline ENetHost *OpenLoopbackHost(char const *localHost, size_t peers, int port = ENET_PORT_ANY)
{
    ENetAddress local{};
    enet_address_set_host(&local, localHost);
    local.port = uint16_t(port);
    return enet_host_create(&local, peers, Net::kChannelCount, 0, 0);
}

// The port a host is bound to; 0 when it is not.
inline int HostPort(ENetHost const *host)
{
    ENetAddress bound{};
    return host != nullptr && enet_socket_get_address(host->socket, &bound) == 0 ? bound.port : 0;
}

// The slot of the service's host that holds the member's confirmed
// connection; null when none does.
inline ENetPeer *MemberOnHost(uint32_t userID)
{
    for (auto const &entry : gNet->GetPeers())
        if (entry.second.iUserID == userID)
            return entry.second.pPeer;
    return nullptr;
}

// A raw ENet client of the service's host: sends what a test builds by hand.
class RawClient
{
public:
    // `localHost`: the loopback address it sends from; `port`: its port,
    // any free one by default.
    explicit RawClient(char const *localHost = "127.0.0.1", size_t peers = 1, int port = ENET_PORT_ANY)
        : pHost(OpenLoopbackHost(localHost, peers, port))
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(gNet->GetPort());
        pPeer = enet_host_connect(pHost, &address, Net::kChannelCount, 0);
    }
    ~RawClient()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }
    // The port of its host on 127.0.0.1, where the service sees it.
    int Port() const { return HostPort(pHost); }
    // Queues the bytes as a reliable packet on channel 1; false (and nothing
    // kept) when ENet refuses it.
    bool Send(std::vector<unsigned char> const &bytes) { return SendPacket(pPeer, 1, bytes); }
    // Takes what arrived (and answers the host's acknowledgements).
    void Service()
    {
        ENetEvent event{};
        while (enet_host_service(pHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                bConnected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                bDisconnected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                aReceived.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                aChannels.push_back(event.channelID);
                aReliable.push_back((event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
                enet_packet_destroy(event.packet);
            }
        }
    }
    // Steps the service and the client until `done`.
    bool PumpUntil(std::function<bool()> const &done, int milliseconds = 5000)
    {
        return NetTest::RunUntil(
            [this, &done] {
                Service();
                return done();
            },
            milliseconds);
    }

    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr;
    bool bConnected = false;
    bool bDisconnected = false;
    std::vector<std::vector<unsigned char>> aReceived;
    std::vector<int> aChannels;
    std::vector<bool> aReliable; // whether each packet came reliably
};

// Steps the service and each of `clients` until `done`.
inline bool PumpAll(std::initializer_list<RawClient *> clients, std::function<bool()> const &done,
                    int milliseconds = 5000)
{
    return NetTest::RunUntil(
        [&clients, &done] {
            for (RawClient *client : clients)
                client->Service();
            return done();
        },
        milliseconds);
}

// Sends bytes from `socket` to the service's host as one datagram.
inline void SendToServiceHost(ENetSocket socket, void const *bytes, size_t length)
{
    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = static_cast<enet_uint16>(gNet->GetHostPort());
    ENetBuffer buffer{};
    buffer.data = const_cast<void *>(bytes);
    buffer.dataLength = length;
    enet_socket_send(socket, &host, &buffer, 1);
}

// A UDP socket of its own on a loopback address that sends any bytes to the
// service's host.
class RawSocket
{
public:
    explicit RawSocket(char const *localHost)
    {
        ENetAddress local{};
        enet_address_set_host(&local, localHost);
        local.port = ENET_PORT_ANY;
        iSocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (iSocket != ENET_SOCKET_NULL && enet_socket_bind(iSocket, &local) != 0) {
            enet_socket_destroy(iSocket);
            iSocket = ENET_SOCKET_NULL;
        }
    }
    ~RawSocket()
    {
        if (iSocket != ENET_SOCKET_NULL)
            enet_socket_destroy(iSocket);
    }
    RawSocket(RawSocket const &) = delete;
    RawSocket &operator=(RawSocket const &) = delete;
    bool Open() const { return iSocket != ENET_SOCKET_NULL; }
    int Port() const
    {
        ENetAddress bound{};
        return iSocket != ENET_SOCKET_NULL && enet_socket_get_address(iSocket, &bound) == 0 ? bound.port : 0;
    }
    void Send(std::vector<unsigned char> const &bytes) const
    {
        SendToServiceHost(iSocket, bytes.data(), bytes.size());
    }

protected:
    ENetSocket iSocket = ENET_SOCKET_NULL;
};

// A stranger that sends ENet connection requests from a UDP socket of its
// own and never acknowledges the host's answer: each request it sends leaves
// a handshake half open.
class HalfOpenStranger : public RawSocket
{
public:
    explicit HalfOpenStranger(char const *localHost) : RawSocket(localHost) {}
    // One request, with a connection ID of its own, as an ENet host sends
    // it: a header for no peer with its sent time, then the connect command.
    void Request()
    {
        ++iRequests;
        std::vector<unsigned char> const bytes =
            NetConnectRequest(0x5a000000u + iRequests, uint16_t(iRequests), Net::kChannelCount);
        SendToServiceHost(iSocket, bytes.data(), bytes.size());
    }

private:
    uint32_t iRequests = 0;
};

// ENet datagrams written command by command, addressed as a client's own
// host addresses them to the service's host (its slot there and the
// session), and sent from that host's socket.
class RawDatagram
{
public:
    explicit RawDatagram(ENetPeer const *peer)
    {
        uint16_t const word =
            uint16_t(peer->outgoingPeerID | (peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT) |
                     ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
        Put16(word);
        Put16(1);
    }
    // An unreliable packet of `length` zero bytes that waits for the
    // channel's reliable packet `reliable`.
    void Unreliable(int channel, uint16_t reliable, uint16_t unreliable, uint16_t length = 0)
    {
        Unreliable(channel, reliable, unreliable, std::vector<unsigned char>(length, 0));
    }
    // The same with the bytes `packet`.
    void Unreliable(int channel, uint16_t reliable, uint16_t unreliable,
                    std::vector<unsigned char> const &packet)
    {
        Command(ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, channel, reliable);
        Put16(unreliable);
        Put16(uint16_t(packet.size()));
        aBytes.insert(aBytes.end(), packet.begin(), packet.end());
    }
    // A reliable packet of `length` zero bytes, numbered `reliable` in its
    // channel.
    void Reliable(int channel, uint16_t reliable, uint16_t length = 0)
    {
        Reliable(channel, reliable, std::vector<unsigned char>(length, 0));
    }
    // The same with the bytes `packet`.
    void Reliable(int channel, uint16_t reliable, std::vector<unsigned char> const &packet)
    {
        Command(int(ENET_PROTOCOL_COMMAND_SEND_RELIABLE) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE),
                channel, reliable);
        Put16(uint16_t(packet.size()));
        aBytes.insert(aBytes.end(), packet.begin(), packet.end());
    }
    void Unsequenced(int channel, uint16_t group, uint16_t length = 0)
    {
        Command(int(ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) | int(ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED),
                channel, 0);
        Put16(group);
        Put16(length);
        aBytes.insert(aBytes.end(), length, 0);
    }
    // The first fragment of an unreliable packet of `total` bytes in
    // `count` fragments, waiting for the channel's reliable packet
    // `reliable`, with `length` zero bytes.
    void UnreliableFragment(int channel, uint16_t reliable, uint16_t start, uint32_t count, uint32_t total,
                            uint16_t length)
    {
        Fragment(ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT, channel, reliable, start, count, total,
                 length);
    }
    // The first fragment, numbered `reliable` in its channel, of a reliable
    // packet of `total` bytes in `count` fragments whose first fragment is
    // numbered `start`, with `length` zero bytes.
    void ReliableFragment(int channel, uint16_t reliable, uint16_t start, uint32_t count, uint32_t total,
                          uint16_t length)
    {
        Fragment(int(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE),
                 channel, reliable, start, count, total, length);
    }
    void Send(ENetHost *from) const { SendToServiceHost(from->socket, aBytes.data(), aBytes.size()); }
    size_t Size() const { return aBytes.size(); }

private:
    void Put16(uint16_t value)
    {
        aBytes.push_back(uint8_t(value >> 8));
        aBytes.push_back(uint8_t(value));
    }
    void Put32(uint32_t value)
    {
        Put16(uint16_t(value >> 16));
        Put16(uint16_t(value));
    }
    void Command(int command, int channel, uint16_t reliable)
    {
        aBytes.push_back(uint8_t(command));
        aBytes.push_back(uint8_t(channel));
        Put16(reliable);
    }
    void Fragment(int command, int channel, uint16_t reliable, uint16_t start, uint32_t count, uint32_t total,
                  uint16_t length)
    {
        Command(command, channel, reliable);
        Put16(start);
        Put16(length);
        Put32(count);
        Put32(0);
        Put32(total);
        Put32(0);
        aBytes.insert(aBytes.end(), length, 0);
    }
    std::vector<unsigned char> aBytes;
};

// The slots of the service's host whose handshake another host left half
// open.
inline int HalfOpenSlots()
{
    int count = 0;
    ENetHost const *host = gNet->GetHost();
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i)
        count += host->peers[i].state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                         host->peers[i].state == ENET_PEER_STATE_CONNECTION_PENDING
                     ? 1
                     : 0;
    return count;
}

inline std::vector<unsigned char> Identity(uint64_t steamID)
{
    std::vector<unsigned char> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = static_cast<unsigned char>(steamID >> (8 * i));
    return bytes;
}

// The message `id` followed by the identity.
inline std::vector<unsigned char> WithIdentity(unsigned char id, uint64_t steamID)
{
    std::vector<unsigned char> bytes = {id, 0};
    for (unsigned char b : Identity(steamID))
        bytes.push_back(b);
    return bytes;
}

// The room places member `steamID`'s host at `client`: the client connects,
// confirms as that member, and the service counts the member connected.
inline bool JoinAsMember(RawClient &client, uint64_t steamID)
{
    uint32_t const userID = UserIDOf(steamID);
    Room()->SetMemberHost(userID, client.Port());
    if (!client.PumpUntil([&client] { return client.bConnected; }))
        return false;
    client.Send(WithIdentity(3, steamID));
    return client.PumpUntil([userID] { return Room()->Find(userID)->iStatus == Matching::kConnected; });
}

} // namespace NetTestSupport
