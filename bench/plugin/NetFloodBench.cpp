#include "plugin/Kessum.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/kessnet/KessnetSTEAM.h"
#include "plugin/net/Net.h"
#include "plugin/net/ScriptPacket.h"
#include "tests/plugin/NetConnectRequest.h"
#include "tests/plugin/QuietMatching.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <enet/protocol.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace NetFloodBenchs {

// Three members confirmed on the service's host, each an ENet host of its
// own on 127.0.0.1, and a stranger's socket on 127.0.0.2.
class FloodRoom : public QuietMatching
{
public:
    void SetHost(uint32_t userID, uint16_t port) { mHosts[userID] = port; }
    void Enter(uint32_t owner)
    {
        bInRoom = true;
        iRoomOwner = owner;
    }
    void Add(uint32_t userID, int timeOut) { AddMember(userID, timeOut, false, "member"); }
};

struct Member
{
    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr;
    uint16_t iGroup = 0; // the next unsequenced group it sends
};

struct World
{
    std::vector<Member> aMembers;
    ENetSocket iStranger = ENET_SOCKET_NULL;
    ENetAddress oService{};
    bool bReady = false;
};

// The engine's last frame time, as the stand-in engine answers it.
float gFrameSeconds = 0.016f;

uint16_t Port(ENetHost *host)
{
    ENetAddress bound{};
    return enet_socket_get_address(host->socket, &bound) == 0 ? bound.port : 0;
}

void ServiceMembers(World &world)
{
    for (Member &member : world.aMembers) {
        ENetEvent event{};
        while (enet_host_service(member.pHost, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
    }
}

void Frame(World &world)
{
    gNet->Update();
    gMatching->Update();
    ServiceMembers(world);
}

void CloseWorld();

// The services of a game with a room of three members, and their hosts
// connected and confirmed; made once for the program, closed at its end.
World &TheWorld()
{
    static World world;
    if (world.bReady)
        return world;
    world.bReady = true;
    SetWindowThread();
    EnableVisualLog(false);
    setenv("VANTILE_STEAM_USER_ID", "76561197960287930", 1);
    setenv("VANTILE_STEAM_ROOT", ("/tmp/netfloodbench_" + std::to_string(getpid())).c_str(), 1);
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    KVRX::__pKVRXEAPIMI = api;
    api->application_getLastFrameTime = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(gFrameSeconds);
        return 1;
    };
    api->user_hasAIEventHandler = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(true);
        return 1;
    };
    api->user_sendEventImmediate = [](int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; };
    gKessnet = new KessnetSTEAM();
    gKessnet->Init();
    Net::Create();
    auto *room = new FloodRoom();
    gMatching = room;
    Net::RegisterMessageType("Hit", "Game");
    gNet->SetPort(ENET_PORT_ANY);
    if (!gNet->StartHost())
        return world;
    enet_address_set_host(&world.oService, "127.0.0.1");
    world.oService.port = uint16_t(gNet->GetHostPort());
    room->Enter(gKessnet->GetMyID());
    for (int i = 0; i < Net::kMaxPeers; ++i) {
        uint64_t steamID = 76561197960287931ull + uint64_t(i);
        uint32_t userID = 0;
        gKessnet->GetUserIDFromData(userID, &steamID);
        room->Add(userID, 1000000);
        Member member;
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        local.port = ENET_PORT_ANY;
        member.pHost = enet_host_create(&local, 1, Net::kChannelCount, 0, 0);
        member.pPeer = enet_host_connect(member.pHost, &world.oService, Net::kChannelCount, 0);
        room->SetHost(userID, Port(member.pHost));
        world.aMembers.push_back(member);
        for (int frame = 0; frame < 200 && member.pPeer->state != ENET_PEER_STATE_CONNECTED; ++frame)
            Frame(world);
        unsigned char confirm[10] = {3, 0};
        memcpy(confirm + 2, &steamID, sizeof(steamID));
        // A packet ENet refuses (the member did not connect) is the
        // sender's to free.
        ENetPacket *packet = enet_packet_create(confirm, sizeof(confirm), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(member.pPeer, 0, packet) < 0)
            enet_packet_destroy(packet);
        for (int frame = 0; frame < 20; ++frame)
            Frame(world);
    }
    ENetAddress elsewhere{};
    enet_address_set_host(&elsewhere, "127.0.0.2");
    elsewhere.port = ENET_PORT_ANY;
    world.iStranger = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_bind(world.iStranger, &elsewhere);
    // After the statics the services made, so that it runs before they go.
    std::atexit(CloseWorld);
    return world;
}

void CloseWorld()
{
    World &world = TheWorld();
    for (Member &member : world.aMembers)
        enet_host_destroy(member.pHost);
    world.aMembers.clear();
    if (world.iStranger != ENET_SOCKET_NULL)
        enet_socket_destroy(world.iStranger);
    world.iStranger = ENET_SOCKET_NULL;
    if (gMatching != nullptr)
        gMatching->Shutdown();
    delete gMatching;
    gMatching = nullptr;
    Net::Destroy();
    delete gKessnet;
    gKessnet = nullptr;
}

void Send(ENetSocket socket, ENetAddress const &to, std::vector<unsigned char> const &bytes)
{
    ENetBuffer buffer{};
    buffer.data = const_cast<unsigned char *>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(socket, &to, &buffer, 1);
}

// A datagram of 32 unsequenced "Hit" messages (one number each), addressed
// as the member's host addresses the service.
std::vector<unsigned char> HitDatagram(Member &member)
{
    uint16_t const word = uint16_t(member.pPeer->outgoingPeerID |
                                   (member.pPeer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    std::vector<unsigned char> bytes = {uint8_t(word >> 8), uint8_t(word)};
    unsigned char const hit[8] = {9, 0, 1, 1, 0, 0, 0x80, 0x3f};
    for (int i = 0; i < int(ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS); ++i) {
        uint16_t const group = member.iGroup++;
        unsigned char const command[8] = {uint8_t(int(ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) |
                                                  int(ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED)),
                                          1,
                                          0,
                                          0,
                                          uint8_t(group >> 8),
                                          uint8_t(group),
                                          0,
                                          sizeof(hit)};
        bytes.insert(bytes.end(), command, command + sizeof(command));
        bytes.insert(bytes.end(), hit, hit + sizeof(hit));
    }
    return bytes;
}

// One Net::Update with what the bounds let in a frame and more: each member
// sends sixteen datagrams of 32 messages (the service reads them from his
// allowance, hands out 128 of them for the frame's 16 ms and keeps the rest
// until what it holds for him is full, then passes over what comes), and
// a stranger the strangers' share of a frame:
// sixteen datagrams longer than ENet reads and small ones for the rest (the
// share the system's grant to the socket gave). The host's socket is let
// hold them all, as it would when they come while the frame reads.
void NetUpdateFlood_Project(benchmark::State &state)
{
    World &world = TheWorld();
    std::vector<unsigned char> const oversized(4200, 0x5a);
    std::vector<unsigned char> const small = {0x0f, 0xff, 0, 0, 0, 0, 0, 0};
    int buffer = 32 << 20;
    if (setsockopt(gNet->GetHost()->socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer)) != 0)
        setsockopt(gNet->GetHost()->socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    int const oversizedCount = 16;
    for (auto _ : state) {
        state.PauseTiming();
        for (Member &member : world.aMembers)
            for (int d = 0; d < Net::kMaxDatagramsPerUpdate; ++d)
                Send(member.pHost->socket, world.oService, HitDatagram(member));
        for (int d = 0; d < oversizedCount; ++d)
            Send(world.iStranger, world.oService, oversized);
        for (int d = oversizedCount; d < gNet->GetStrangerShare(); ++d)
            Send(world.iStranger, world.oService, small);
        state.ResumeTiming();
        gNet->Update();
        state.PauseTiming();
        ServiceMembers(world);
        state.ResumeTiming();
    }
    state.counters["peers"] = double(gNet->GetPeers().size());
    state.counters["events"] = double(gNet->GetLastWork().iEvents);
    state.counters["strangers"] = double(gNet->GetLastWork().iStrangers);
}
BENCHMARK(NetUpdateFlood_Project)->Name("KessumNetUpdateFlood/Project")->Unit(benchmark::kMicrosecond);

// One Net::Update with the members' datagrams as above and the strangers'
// share of a frame in connection requests from 64 ports of 127.0.0.1, where
// a member's host may be: each one is checked against the room.
void NetUpdateRequestFlood_Project(benchmark::State &state)
{
    World &world = TheWorld();
    int buffer = 32 << 20;
    if (setsockopt(gNet->GetHost()->socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer)) != 0)
        setsockopt(gNet->GetHost()->socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    std::vector<ENetSocket> ports;
    for (int i = 0; i < 64; ++i) {
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        local.port = ENET_PORT_ANY;
        ENetSocket const socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (socket != ENET_SOCKET_NULL && enet_socket_bind(socket, &local) == 0)
            ports.push_back(socket);
        else if (socket != ENET_SOCKET_NULL)
            enet_socket_destroy(socket);
    }
    uint32_t request = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (Member &member : world.aMembers)
            for (int d = 0; d < Net::kMaxDatagramsPerUpdate; ++d)
                Send(member.pHost->socket, world.oService, HitDatagram(member));
        for (int d = 0; d < gNet->GetStrangerShare() && !ports.empty(); ++d, ++request)
            Send(ports[request % ports.size()], world.oService,
                 NetConnectRequest(0x7e000000u + request, uint16_t(request), Net::kChannelCount));
        state.ResumeTiming();
        gNet->Update();
        state.PauseTiming();
        ServiceMembers(world);
        state.ResumeTiming();
    }
    for (ENetSocket socket : ports)
        enet_socket_destroy(socket);
    state.counters["peers"] = double(gNet->GetPeers().size());
    state.counters["strangers"] = double(gNet->GetLastWork().iStrangers);
}
BENCHMARK(NetUpdateRequestFlood_Project)
    ->Name("KessumNetUpdateRequestFlood/Project")
    ->Unit(benchmark::kMicrosecond);

// One Net::Update of the same room with nothing arriving.
void NetUpdateFlood_Bare(benchmark::State &state)
{
    World &world = TheWorld();
    for (auto _ : state) {
        gNet->Update();
        state.PauseTiming();
        ServiceMembers(world);
        state.ResumeTiming();
    }
    state.counters["peers"] = double(gNet->GetPeers().size());
}
BENCHMARK(NetUpdateFlood_Bare)->Name("KessumNetUpdateFlood/Bare")->Unit(benchmark::kMicrosecond);
BENCHMARK(NetUpdateFlood_Bare)->Name("KessumNetUpdateRequestFlood/Bare")->Unit(benchmark::kMicrosecond);

// A burst of script messages one sender hands ENet in one frame, as a game
// sends them: kBurst reliable "Hit" messages of two numbers.
constexpr int kBurst = 2000;

void SendBurst(ENetHost *host, ENetPeer *peer)
{
    unsigned char const hit[13] = {9, 0, 2, 1, 0, 0, 0x80, 0x3f, 1, 0, 0, 0, 0x40};
    for (int i = 0; i < kBurst; ++i) {
        ENetPacket *packet = enet_packet_create(hit, sizeof(hit), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, 1, packet) < 0)
            enet_packet_destroy(packet);
    }
    enet_host_flush(host);
}

// One Net::Update that reads a member's burst and hands each message to its
// script handler: what the service costs per packet it receives. The frame
// is long enough for the member's allowance to take the whole burst, and
// his host takes the acknowledgements before the next one.
void NetReceiveBurst_Project(benchmark::State &state)
{
    World &world = TheWorld();
    Member &member = world.aMembers.front();
    gFrameSeconds = 1.0f;
    for (int frame = 0; frame < 4; ++frame)
        Frame(world);
    for (auto _ : state) {
        state.PauseTiming();
        SendBurst(member.pHost, member.pPeer);
        state.ResumeTiming();
        gNet->Update();
        state.PauseTiming();
        ServiceMembers(world);
        state.ResumeTiming();
    }
    gFrameSeconds = 0.016f;
    state.counters["events"] = double(gNet->GetLastWork().iEvents);
    state.counters["heldOver"] = double(gNet->GetLastWork().iHeldOver);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(NetReceiveBurst_Project)->Name("KessumNetReceiveBurst/Project")->Unit(benchmark::kMicrosecond);

// Two bare ENet hosts on 127.0.0.1, connected as a game over plain ENet
// would have them (three peers, three channels, no bandwidth limits).
struct BarePair
{
    ENetHost *pReceiver = nullptr;
    ENetHost *pSender = nullptr;
    ENetPeer *pPeer = nullptr; // the sender's connection to the receiver
};

BarePair &TheBarePair()
{
    static BarePair pair;
    if (pair.pReceiver != nullptr)
        return pair;
    TheWorld();
    ENetAddress local{};
    enet_address_set_host(&local, "127.0.0.1");
    local.port = ENET_PORT_ANY;
    pair.pReceiver = enet_host_create(&local, Net::kMaxPeers, Net::kChannelCount, 0, 0);
    pair.pSender = enet_host_create(&local, Net::kMaxPeers, Net::kChannelCount, 0, 0);
    ENetAddress receiver = local;
    receiver.port = Port(pair.pReceiver);
    pair.pPeer = enet_host_connect(pair.pSender, &receiver, Net::kChannelCount, 0);
    // Before the services go.
    std::atexit([] {
        enet_host_destroy(TheBarePair().pSender);
        enet_host_destroy(TheBarePair().pReceiver);
    });
    for (int i = 0; i < 200 && pair.pPeer->state != ENET_PEER_STATE_CONNECTED; ++i) {
        ENetEvent event{};
        while (enet_host_service(pair.pReceiver, &event, 1) > 0) {
        }
        while (enet_host_service(pair.pSender, &event, 1) > 0) {
        }
    }
    return pair;
}

// The same burst read by a bare ENet host's loop, each message decoded and
// handed to its handler as a game over plain ENet does it.
void NetReceiveBurst_Bare(benchmark::State &state)
{
    BarePair &pair = TheBarePair();
    ENetEvent event{};
    for (auto _ : state) {
        state.PauseTiming();
        SendBurst(pair.pSender, pair.pPeer);
        state.ResumeTiming();
        while (enet_host_service(pair.pReceiver, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            KVRX::AIVariable model, handler;
            std::vector<KVRX::AIVariable> values;
            if (DecodeScriptPacket(event.packet->data, uint32_t(event.packet->dataLength), model, handler,
                                   values))
                SendEventImmediateToModel(int(values.size()), values.data(), GetCurrentUserVariable(), model,
                                          handler);
            enet_packet_destroy(event.packet);
        }
        state.PauseTiming();
        while (enet_host_service(pair.pSender, &event, 0) > 0) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(NetReceiveBurst_Bare)->Name("KessumNetReceiveBurst/Bare")->Unit(benchmark::kMicrosecond);

} // namespace NetFloodBenchs
