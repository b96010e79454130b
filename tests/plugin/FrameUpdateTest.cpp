// Frame updates between the network service's host and a raw ENet peer on
// 127.0.0.1: the packets a server and a client build from their script
// objects, compared with bytes written by hand, and what each side takes
// from the other's packets.

#include "FakeSceneSupport.h"
#include "NetTestSupport.h"

#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/World.h"
#include "plugin/net/FrameUpdate.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace FrameUpdateTests {

using namespace NetTestSupport;
using namespace FakeSceneSupport;
using KVRX::AIVariable;

constexpr unsigned char kServerFrameID = 4;
constexpr unsigned char kClientFrameID = 5;

// Little-endian bytes written by hand.
struct Bytes
{
    std::vector<unsigned char> b;
    Bytes &U8(unsigned v)
    {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Bytes &F(float v)
    {
        uint32_t const bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return *this;
    }
    Bytes &Fs(std::initializer_list<float> values)
    {
        for (float v : values)
            F(v);
        return *this;
    }
};

// What a test runs while the service raises a frame-update event.
std::function<void()> &Processor()
{
    static std::function<void()> processor;
    return processor;
}

struct Motion
{
    float x, y, heading, vx, vy, w;
};

void SetMotion(FakeObject &object, Motion const &m, float rotationX = 0, float rotationY = 0)
{
    float const t[3] = {m.x, m.y, 0}, r[3] = {rotationX, rotationY, m.heading}, l[3] = {m.vx, m.vy, 0},
                a[3] = {0, 0, m.w};
    for (int i = 0; i < 3; ++i) {
        object.translation[i] = t[i];
        object.rotation[i] = r[i];
        object.linear[i] = l[i];
        object.angular[i] = a[i];
    }
}

// The object's state as the frame updates see it: x, y, z angle,
// velocities and the z of the angular velocity, and the setter calls.
std::vector<float> StateOf(FakeObject const &o)
{
    return {o.translation[0], o.translation[1], o.rotation[2], o.linear[0], o.linear[1], o.angular[2]};
}

FakeObject &NewPlayer(bool local, char const *state)
{
    FakeObject &player = NewObject();
    player.variables["Player.IsLocal"] = Value(AIVariable(local));
    player.state = state;
    return player;
}

void Hold(FakeObject &object, FakeObject *owner)
{
    if (owner != nullptr)
        object.variables["Grabbable.hOwner"] = Value(HandleOf(owner));
}

float Number(FakeObject const &o, char const *variable)
{
    auto const found = o.variables.find(std::string("Player.") + variable);
    return found != o.variables.end() ? found->second.v.GetNumberValue() : -999.0f;
}

AIVariable TableOfObjects(std::vector<FakeObject *> const &objects)
{
    FakeTable &table = NewTable();
    for (FakeObject *o : objects)
        table.items.emplace_back(HandleOf(o));
    return HandleOf(&table);
}

class KessumFrameUpdate : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        FillSceneAPI();
        Processor() = nullptr;
        KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
        api->log_error = [](int, AIVariable const *a, AIVariable *) {
            Engine().aLog.push_back("E " + Text(a[0]));
            return 0;
        };
        static KVRX::AICallback recording = nullptr;
        recording = api->user_sendEventImmediate;
        api->user_sendEventImmediate = [](int n, AIVariable const *a, AIVariable *r) {
            int const result = recording(n, a, r);
            std::string const event = Text(a[2]);
            if ((event == "onIncomingClientFrameUpdate" || event == "onIncomingServerFrameUpdate") &&
                Processor())
                Processor()();
            return result;
        };
    }
    void TearDown() override
    {
        pClient.reset();
        NetTest::TearDown();
    }

    // This machine (Rhea) with an open host and a raw peer confirmed as
    // Tomas, a member of the room.
    void ConnectTomas()
    {
        StartServices(kSteamRhea, PortA());
        ASSERT_TRUE(gNet->StartHost());
        iTomas = UserIDOf(kSteamTomas);
        Room()->EnterRoom(gKessnet->GetMyID());
        Room()->AddMember(iTomas, 5000, false);
        pClient = std::make_unique<RawClient>();
        Room()->SetMemberHost(iTomas, pClient->Port());
        ASSERT_TRUE(pClient->PumpUntil([this] { return pClient->bConnected; }));
        std::vector<unsigned char> confirm = {3, 0};
        for (unsigned char b : Identity(kSteamTomas))
            confirm.push_back(b);
        pClient->Send(confirm);
        ASSERT_TRUE(pClient->PumpUntil([this] { return pClient->aReceived.size() == 2; }));
        pClient->aReceived.clear();
        pClient->aChannels.clear();
    }
    // The frame updates (channel 2) the raw peer receives within a short
    // while.
    std::vector<std::vector<unsigned char>> ReceiveAll(size_t expected)
    {
        pClient->PumpUntil(
            [this, expected] {
                size_t frames = 0;
                for (int channel : pClient->aChannels)
                    frames += channel == 2 ? 1 : 0;
                return frames >= expected;
            },
            1000);
        pClient->PumpUntil([] { return false; }, 50);
        // A client also pings its server, on channel 1.
        std::vector<std::vector<unsigned char>> received;
        for (size_t i = 0; i < pClient->aReceived.size(); ++i)
            if (pClient->aChannels[i] == 2)
                received.push_back(pClient->aReceived[i]);
        pClient->aReceived.clear();
        pClient->aChannels.clear();
        return received;
    }
    // Sends the bytes from the raw peer and runs the service until the
    // frame-update event ran.
    void Deliver(std::vector<unsigned char> const &bytes)
    {
        size_t const before = DeliveredEvents().size();
        // The warnings about one connection come once a second of frame
        // time: each packet here comes a second after the last.
        FrameSeconds() = 1.0f;
        pClient->Send(bytes);
        EXPECT_TRUE(pClient->PumpUntil([before] { return DeliveredEvents().size() > before; }, 2000));
        FrameSeconds() = 0.016f;
    }

    std::unique_ptr<RawClient> pClient;
    uint32_t iTomas = 0;
};

TEST_F(KessumFrameUpdate, TheServerPacketHoldsEveryObjectPlayerAndBullet)
{
    ConnectTomas();
    gNet->SetIsServer();
    FakeObject &parent = NewObject();
    for (int i = 0; i < 3; ++i)
        parent.children.push_back(&NewObject());
    // Turned over about x and y, the heading is 180 minus the z angle.
    SetMotion(*parent.children[0], {1, 2, 30, 3, 4, 5}, 170, 170);
    SetMotion(*parent.children[1], {-1.5f, 0.25f, 30, 0, 0, -2}, 10, 170);
    SetMotion(*parent.children[2], {100, 0, 0, 0, 0, 0});
    FakeObject &p0 = NewPlayer(true, "");
    SetMotion(p0, {7, 8, 90, 1, 1, 0.5f});
    p0.variables["Player.nControlHorizontal"] = Value(AIVariable(1.0f));
    p0.variables["Player.nAimDirectionX"] = Value(AIVariable(-0.5f));
    p0.variables["Player.nAimDirectionY"] = Value(AIVariable(0.75f));
    FakeObject &p1 = NewPlayer(false, "Kicked"); // sent whatever its state
    SetMotion(p1, {-7, -8, 0, 0, 0, 0});
    p1.variables["Player.nControlHorizontal"] = Value(AIVariable("0.25"));
    FakeObject &bullet = NewObject();
    SetMotion(bullet, {11, 12, 45, -1, -2, 9});

    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&p0, &p1}), TableOfObjects({&bullet})};
    Engine().aLog.clear();
    EXPECT_EQ(Callback_net_serverBroadcastFrameUpdate(3, arguments, nullptr), 0);
    Bytes expected;
    expected.U8(kServerFrameID).U8(0).U8(3);
    expected.Fs({1, 2, 150, 3, 4, 5}).Fs({-1.5f, 0.25f, 30, 0, 0, -2}).Fs({100, 0, 0, 0, 0, 0});
    expected.U8(2).Fs({7, 8, 90, 1, 1, 0.5f, 1, -0.5f}).Fs({-7, -8, 0, 0, 0, 0, 0.25f, 0});
    expected.U8(1).Fs({11, 12, -1, -2});
    std::vector<std::vector<unsigned char>> const received = ReceiveAll(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 157u);
    EXPECT_EQ(received[0], expected.b);
    EXPECT_TRUE(Log().empty());

    // Only a server broadcasts; without a host nothing happens.
    gNet->SetIsClient(iTomas);
    EXPECT_EQ(Callback_net_serverBroadcastFrameUpdate(3, arguments, nullptr), 0);
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "W KM: API check failed: gNet->IsServer() (Callback_net_serverBroadcastFrameUpdate:365)"});
    gNet->Shutdown();
    Engine().aLog.clear();
    Callback_net_serverBroadcastFrameUpdate(3, arguments, nullptr);
    Callback_net_clientSendFrameUpdate(3, arguments, nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumFrameUpdate, TheServerTakesOnlyWhatTheClientControls)
{
    ConnectTomas();
    gNet->SetIsServer();
    FakeObject &mine = NewPlayer(true, "");          // the server's own player
    FakeObject &dead = NewPlayer(false, "Dead");     // still taken
    FakeObject &kicked = NewPlayer(false, "Kicked"); // not taken
    FakeObject &inactive = NewPlayer(false, "Inactive");
    FakeObject &parent = NewObject();
    for (int i = 0; i < 3; ++i)
        parent.children.push_back(&NewObject());
    Hold(*parent.children[0], &dead);
    Hold(*parent.children[1], &mine);
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&mine, &dead, &kicked, &inactive})};
    Processor() = [&arguments] {
        EXPECT_EQ(Callback_net_serverProcessFrameUpdate(2, arguments, nullptr), 0);
    };

    Bytes packet;
    packet.U8(kClientFrameID).U8(0).U8(4);
    for (unsigned index : {0u, 1u, 2u, 9u})
        packet.U8(index).Fs({5, 6, 45, 1, 2, 3});
    packet.U8(5);
    for (unsigned index : {0u, 1u, 2u, 3u, 200u})
        packet.U8(index).Fs({-5, -6, 10, -1, -2, -3, 0.5f, 0.25f, -1});
    packet.U8(0xee); // one byte too many
    Engine().aLog.clear();
    Deliver(packet.b);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: serverProcessFrameUpdate: received=290  read=289"});
    EXPECT_EQ(StateOf(*parent.children[0]), (std::vector<float>{5, 6, 45, 1, 2, 3}));
    EXPECT_EQ(parent.children[1]->sets, 0);
    EXPECT_EQ(parent.children[2]->sets, 0);
    EXPECT_EQ(StateOf(dead), (std::vector<float>{-5, -6, 10, -1, -2, -3}));
    EXPECT_EQ(Number(dead, "nControlHorizontal"), 0.5f);
    EXPECT_EQ(Number(dead, "nAimDirectionX"), 0.25f);
    EXPECT_EQ(Number(dead, "nAimDirectionY"), -1.0f);
    for (FakeObject const *kept : {&mine, &kicked, &inactive}) {
        EXPECT_EQ(kept->sets, 0);
        EXPECT_EQ(Number(*kept, "nControlHorizontal"), -999.0f);
    }

    // A short packet applies nothing; a packet of the other kind neither.
    Bytes shorter;
    shorter.U8(kClientFrameID).U8(0).U8(1).U8(0).Fs({9, 9});
    Bytes other;
    other.U8(kServerFrameID).U8(0).U8(0).U8(0).U8(0);
    struct Case
    {
        std::vector<unsigned char> bytes;
        std::string line;
    };
    std::vector<Case> const cases = {
        {shorter.b, "W KM: ByteArrayStream: reading beyond input data"},
        {other.b, "W KM: serverProcessFrameUpdate: called when processing different type of message"},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        Deliver(c.bytes);
        EXPECT_EQ(Log(), std::vector<std::string>{c.line});
        EXPECT_EQ(parent.children[0]->sets, 4);
    }
    // Outside the event there is no packet to process.
    Engine().aLog.clear();
    Callback_net_serverProcessFrameUpdate(2, arguments, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: API check failed: gNet->GetCurrentPacket() "
                                              "(Callback_net_serverProcessFrameUpdate:285)"});
}

TEST_F(KessumFrameUpdate, TheClientSendsWhatItControlsAndKeepsItsOwnState)
{
    ConnectTomas();
    gNet->SetIsClient(iTomas); // Tomas is the server
    FakeObject &local = NewPlayer(true, "Dead");
    FakeObject &remote = NewPlayer(false, "");
    FakeObject &localKicked = NewPlayer(true, "Kicked");
    FakeObject &parent = NewObject();
    parent.children = {&NewObject(), &NewObject()};
    Hold(*parent.children[0], &remote);
    SetMotion(local, {1, 2, 3, 4, 5, 6});
    local.variables["Player.nControlHorizontal"] = Value(AIVariable(-1.0f));
    local.variables["Player.nAimDirectionX"] = Value(AIVariable(0.5f));
    local.variables["Player.nAimDirectionY"] = Value(AIVariable(0.125f));
    SetMotion(*parent.children[1], {20, 21, 22, 23, 24, 25});
    AIVariable const players = TableOfObjects({&local, &remote, &localKicked});
    AIVariable const arguments[] = {HandleOf(&parent), players, TableOfObjects({&NewObject()})};

    // A dead local player and objects held by nobody or by others: the
    // packet is the id and two zero counts.
    Engine().aLog.clear();
    Callback_net_clientSendFrameUpdate(2, arguments, nullptr);
    std::vector<std::vector<unsigned char>> received = ReceiveAll(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<unsigned char>{kClientFrameID, 0, 0, 0}));

    // Alive, the local player and the object it holds are sent.
    local.state = "";
    Hold(*parent.children[1], &local);
    EXPECT_EQ(Callback_net_clientSendFrameUpdate(2, arguments, nullptr), 0); // no results
    Bytes expected;
    expected.U8(kClientFrameID).U8(0).U8(1).U8(1).Fs({20, 21, 22, 23, 24, 25});
    expected.U8(1).U8(0).Fs({1, 2, 3, 4, 5, 6, -1, 0.5f, 0.125f});
    received = ReceiveAll(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 66u);
    EXPECT_EQ(received[0], expected.b);
    EXPECT_TRUE(Log().empty());

    // The server's packet: one object more than this client has.
    Processor() = [&arguments] {
        EXPECT_EQ(Callback_net_clientProcessFrameUpdate(3, arguments, nullptr), 0);
    };
    Bytes packet;
    packet.U8(kServerFrameID).U8(0).U8(3);
    for (int i = 0; i < 3; ++i)
        packet.Fs({float(i), 1, 2, 3, 4, 5});
    packet.U8(3);
    for (int i = 0; i < 3; ++i)
        packet.Fs({-float(i), -1, -2, -3, -4, -5, 0.75f, -0.75f});
    packet.U8(1).Fs({30, 31, 32, 33});
    std::vector<float> const localObject = StateOf(*parent.children[1]);
    std::vector<float> const localPlayer = StateOf(local);
    Deliver(packet.b);
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "W KM: clientProcessFrameUpdate: dynamic object count doesn't match; got=3 expected=2"});
    EXPECT_EQ(StateOf(*parent.children[0]), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(StateOf(*parent.children[1]), localObject);
    EXPECT_EQ(StateOf(local), localPlayer);
    EXPECT_EQ(Number(local, "nControlHorizontal"), -1.0f);
    EXPECT_EQ(StateOf(remote), (std::vector<float>{-1, -1, -2, -3, -4, -5}));
    EXPECT_EQ(Number(remote, "nControlHorizontal"), 0.75f);
    EXPECT_EQ(Number(remote, "nAimDirectionX"), -0.75f);
    // A kicked local player is moved, its controls are not.
    EXPECT_EQ(StateOf(localKicked), (std::vector<float>{-2, -1, -2, -3, -4, -5}));
    EXPECT_EQ(Number(localKicked, "nControlHorizontal"), -999.0f);
    FakeObject const &bullet = *ObjectOf(TableOf(arguments[2])->items[0].v);
    EXPECT_EQ(StateOf(bullet), (std::vector<float>{30, 31, 0, 32, 33, 0}));

    // Without the server in the room nothing is sent.
    gNet->SetIsClient(99);
    Engine().aLog.clear();
    Callback_net_clientSendFrameUpdate(2, arguments, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: clientSendFrameUpdate: invalid server: INVALID_ID"});
    EXPECT_TRUE(ReceiveAll(0).empty());
}

// Two clients, Tomas and Ines, each move only their own player and what it
// holds. Tomas's player is named his by the game ("nUserID"); Ines's is hers
// because her records were the first the server took of it.
TEST_F(KessumFrameUpdate, AClientsRecordsMoveOnlyItsOwnPlayers)
{
    ConnectTomas();
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->AddMember(ines, 5000, false);
    auto inesClient = std::make_unique<RawClient>();
    Room()->SetMemberHost(ines, inesClient->Port());
    ASSERT_TRUE(inesClient->PumpUntil([&] { return inesClient->bConnected; }));
    inesClient->Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(
        inesClient->PumpUntil([ines] { return Room()->Find(ines)->iStatus == Matching::kConnected; }));
    gNet->SetIsServer();

    FakeObject &mine = NewPlayer(true, "");
    FakeObject &tomas = NewPlayer(false, "");
    tomas.variables["Player.nUserID"] = Value(AIVariable(float(iTomas)));
    FakeObject &inesPlayer = NewPlayer(false, "");
    FakeObject &parent = NewObject();
    parent.children = {&NewObject(), &NewObject()};
    Hold(*parent.children[0], &tomas);
    Hold(*parent.children[1], &inesPlayer);
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&mine, &tomas, &inesPlayer})};
    Processor() = [&arguments] { Callback_net_serverProcessFrameUpdate(2, arguments, nullptr); };

    // One object record and one player record.
    auto packet = [](unsigned object, unsigned player, float x) {
        Bytes b;
        b.U8(kClientFrameID).U8(0).U8(1).U8(object).Fs({x, 1, 2, 3, 4, 5});
        b.U8(1).U8(player).Fs({x, -1, -2, -3, -4, -5, 0.5f, 0.25f, -1});
        return b.b;
    };
    auto deliver = [](RawClient &client, std::vector<unsigned char> const &bytes) {
        int const before = CountEvents("onIncomingClientFrameUpdate");
        client.Send(bytes);
        EXPECT_TRUE(
            client.PumpUntil([before] { return CountEvents("onIncomingClientFrameUpdate") > before; }, 2000));
    };
    auto untouched = [](FakeObject const &o) {
        return o.sets == 0 && Number(o, "nControlHorizontal") == -999.0f;
    };

    // Ines sends records for Tomas's player and the thing it holds: nothing
    // moves; the refusal is logged once.
    Engine().aLog.clear();
    deliver(*inesClient, packet(0, 1, 7));
    deliver(*inesClient, packet(0, 1, 8));
    EXPECT_TRUE(untouched(tomas));
    EXPECT_EQ(parent.children[0]->sets, 0);
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "W KM: serverProcessFrameUpdate: player 1 is controlled by 22203; records from 22204 "
                  "ignored"});

    // Her own player, nobody's yet, and what it holds are hers.
    deliver(*inesClient, packet(1, 2, 9));
    EXPECT_EQ(StateOf(inesPlayer), (std::vector<float>{9, -1, -2, -3, -4, -5}));
    EXPECT_EQ(StateOf(*parent.children[1]), (std::vector<float>{9, 1, 2, 3, 4, 5}));

    // Tomas cannot take them from her; his own he moves.
    Engine().aLog.clear();
    deliver(*pClient, packet(1, 2, 11));
    EXPECT_EQ(StateOf(inesPlayer), (std::vector<float>{9, -1, -2, -3, -4, -5}));
    EXPECT_EQ(StateOf(*parent.children[1]), (std::vector<float>{9, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "W KM: serverProcessFrameUpdate: player 2 is controlled by 22204; records from 22203 "
                  "ignored"});
    deliver(*pClient, packet(0, 1, 12));
    EXPECT_EQ(StateOf(tomas), (std::vector<float>{12, -1, -2, -3, -4, -5}));
    EXPECT_EQ(Number(tomas, "nControlHorizontal"), 0.5f);
    EXPECT_EQ(StateOf(*parent.children[0]), (std::vector<float>{12, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(untouched(mine));

    // Once Ines's connection went, her player is free again.
    enet_peer_disconnect_now(inesClient->pPeer, 0);
    enet_host_flush(inesClient->pHost);
    ASSERT_TRUE(RunUntil([ines] { return Room()->Find(ines)->iStatus == Matching::kDisconnected; }));
    deliver(*pClient, packet(1, 2, 13));
    EXPECT_EQ(StateOf(inesPlayer), (std::vector<float>{13, -1, -2, -3, -4, -5}));
}

TEST_F(KessumFrameUpdate, OversizedFramesAreNeverSentCut)
{
    ConnectTomas();
    gNet->SetIsServer();
    auto parentWith = [](int children) {
        FakeObject &parent = NewObject();
        for (int i = 0; i < children; ++i)
            parent.children.push_back(&NewObject());
        return HandleOf(&parent);
    };
    std::vector<FakeObject *> bullets;
    for (int i = 0; i < 256; ++i)
        bullets.push_back(&NewObject());
    struct Case
    {
        int objects;
        int bullets;
        size_t received; // bytes, 0 for nothing
        std::string line;
    };
    std::vector<Case> const cases = {
        {170, 0, 4085, ""},
        {171, 0, 0,
         "W KM: serverBroadcastFrameUpdate: 4109 bytes do not fit the 4096-byte packet; nothing sent"},
        {0, 255, 4085, ""},
        {0, 256, 0, "count < 256"},
        {256, 0, 0, "count < 256"},
    };
    for (Case const &c : cases) {
        AIVariable const arguments[] = {
            parentWith(c.objects), TableOfObjects({}),
            TableOfObjects(std::vector<FakeObject *>(bullets.begin(), bullets.begin() + c.bullets))};
        Engine().aLog.clear();
        Callback_net_serverBroadcastFrameUpdate(3, arguments, nullptr);
        std::vector<std::vector<unsigned char>> const received = ReceiveAll(c.received > 0 ? 1 : 0);
        ASSERT_EQ(received.size(), c.received > 0 ? 1u : 0u) << c.objects << " " << c.bullets;
        if (c.received > 0) {
            EXPECT_EQ(received[0].size(), c.received);
        }
        if (c.line.empty()) {
            EXPECT_TRUE(Log().empty());
        } else {
            ASSERT_EQ(Log().size(), 1u);
            EXPECT_NE(Log()[0].find(c.line), std::string::npos) << Log()[0];
        }
    }
    // The client's table of players has the same limit.
    gNet->SetIsClient(iTomas);
    std::vector<FakeObject *> players;
    for (int i = 0; i < 256; ++i)
        players.push_back(&NewPlayer(true, ""));
    AIVariable const arguments[] = {parentWith(0), TableOfObjects(players)};
    Engine().aLog.clear();
    Callback_net_clientSendFrameUpdate(2, arguments, nullptr);
    EXPECT_TRUE(ReceiveAll(0).empty());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].rfind("E Assert in FrameUpdate:", 0), 0u);
    EXPECT_NE(Log()[0].find("\n\ncount < 256"), std::string::npos);
}

TEST_F(KessumFrameUpdate, TheCodecRefusesWhatItCannotCarryWhole)
{
    StartServices(kSteamRhea, PortA());
    unsigned char buffer[4096];
    FrameClientUpdate client;
    client.aPlayers.resize(256);
    Engine().aLog.clear();
    EXPECT_EQ(EncodeFrameClientUpdate(kClientFrameID, client, buffer, sizeof(buffer)), 0u);
    client.aPlayers.resize(2);
    client.aObjects.resize(1);
    // 2 + 1 + 25 + 1 + 2 * 37 bytes: one byte too many for 102.
    EXPECT_EQ(EncodeFrameClientUpdate(kClientFrameID, client, buffer, 102), 0u);
    EXPECT_EQ(EncodeFrameClientUpdate(kClientFrameID, client, buffer, 103), 103u);
    EXPECT_EQ(
        Log(),
        (std::vector<std::string>{
            "W KM: clientSendFrameUpdate: 256 records in one section, at most 255 are sent; nothing sent",
            "W KM: clientSendFrameUpdate: 103 bytes do not fit the 102-byte packet; nothing sent"}));

    // A server packet cut anywhere in its records is refused whole.
    FrameServerUpdate server;
    server.aObjects.resize(1);
    server.aPlayers.resize(1);
    server.aBullets.resize(1);
    server.aBullets[0].fVelocityY = 2.5f;
    uint32_t const length = EncodeFrameServerUpdate(kServerFrameID, server, buffer, sizeof(buffer));
    ASSERT_EQ(length, 2u + 1 + 24 + 1 + 32 + 1 + 16);
    for (uint32_t cut : {2u, 3u, 26u, 27u, 59u, 60u, length - 1}) {
        FrameServerUpdate decoded;
        uint32_t read = 0;
        EXPECT_FALSE(DecodeFrameServerUpdate(buffer, cut, decoded, read)) << cut;
    }
    FrameServerUpdate decoded;
    uint32_t read = 0;
    ASSERT_TRUE(DecodeFrameServerUpdate(buffer, length, decoded, read));
    EXPECT_EQ(read, length);
    ASSERT_EQ(decoded.aBullets.size(), 1u);
    EXPECT_EQ(decoded.aBullets[0].fVelocityY, 2.5f);
}

// An object's body in a running physics world: the engine's dynamics takes
// the object's state as the frame updates left it, steps, and gives the
// state back.
struct SteppedBody
{
    FakeObject &object;
    PK::CollisionObjectConvex box{{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}};
    PK::DynamicObject body;

    explicit SteppedBody(FakeObject &o) : object(o)
    {
        EXPECT_TRUE(body.Initialise(&box));
        body.AddToWorld(true);
    }
    // Five steps of 1/60 s; true when the body moved and all of its state
    // is still numbers.
    bool Steps(PK::World &world)
    {
        float const degrees = 3.14159265f / 180.0f;
        float const heading = object.rotation[2] * degrees;
        PK::Matrix3 rotation;
        rotation.x = {std::cos(heading), std::sin(heading), 0.0f};
        rotation.y = {-std::sin(heading), std::cos(heading), 0.0f};
        body.SetFrame(rotation, {object.translation[0], object.translation[1], object.translation[2]});
        body.SetLinearVelocity({object.linear[0], object.linear[1], object.linear[2]});
        body.SetAngularVelocity({0.0f, 0.0f, object.angular[2] * degrees});
        std::vector<float> const before = StateOf(object);
        for (int i = 0; i < 5; ++i)
            world.Step(1.0f / 60.0f);
        PK::Vector3 const p = body.GetPosition(), v = body.GetLinearVelocity(), w = body.GetAngularVelocity();
        float const after[] = {p.x, p.y, p.z, v.x, v.y, v.z, w.x, w.y, w.z};
        for (int i = 0; i < 3; ++i) {
            object.translation[i] = after[i];
            object.linear[i] = after[3 + i];
        }
        bool finite = true;
        for (float value : after)
            finite = finite && std::isfinite(value);
        return finite && StateOf(object) != before;
    }
};

// Values for the records' fields, one case a packet: each puts `value` into
// one field of every record (field `field` of the player record, the same
// field modulo the record's size in the others). A value out of range
// leaves every record of the packet unapplied.
struct OutOfRangeCase
{
    int field;
    float value;
    bool applied;
};

std::vector<OutOfRangeCase> const &OutOfRangeCases()
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    static std::vector<OutOfRangeCase> const cases = {
        {0, nan, false},        {1, inf, false},         {2, -inf, false}, {3, 1e30f, false},
        {4, -FLT_MAX, false},   {5, 16777218.0f, false}, {6, -nan, false}, {7, 3e8f, false},
        {0, 16777216.0f, true}, {4, -16777216.0f, true}, {7, 0.5f, true},
    };
    return cases;
}

std::vector<float> RecordValues(size_t size, OutOfRangeCase const &c)
{
    std::vector<float> values(size);
    for (size_t i = 0; i < size; ++i)
        values[i] = 0.25f * float(i + 1);
    values[size_t(c.field) % size] = c.value;
    return values;
}

// Tomas, a client of Rhea's server, sends records for his player and the
// thing it holds with values that are no numbers or out of range: the
// server takes none of them, says so once, and its bodies keep stepping.
TEST_F(KessumFrameUpdate, TheServerRefusesClientRecordsOutOfRangeAndKeepsStepping)
{
    ConnectTomas();
    gNet->SetIsServer();
    FakeObject &tomas = NewPlayer(false, "");
    tomas.variables["Player.nUserID"] = Value(AIVariable(float(iTomas)));
    FakeObject &parent = NewObject();
    parent.children = {&NewObject()};
    FakeObject &held = *parent.children[0];
    Hold(held, &tomas);
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&tomas})};
    Processor() = [&arguments] { Callback_net_serverProcessFrameUpdate(2, arguments, nullptr); };
    PK::World world;
    SteppedBody playerBody(tomas);
    SteppedBody heldBody(held);

    Engine().aLog.clear();
    for (OutOfRangeCase const &c : OutOfRangeCases()) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " value " << c.value);
        SetMotion(tomas, {1, 2, 3, 0, 0, 0});
        SetMotion(held, {4, 5, 6, 0, 0, 0});
        int const sets = tomas.sets + held.sets;
        Bytes packet;
        packet.U8(kClientFrameID).U8(0).U8(1).U8(0);
        for (float v : RecordValues(6, c))
            packet.F(v);
        packet.U8(1).U8(0);
        for (float v : RecordValues(9, c))
            packet.F(v);
        Deliver(packet.b);
        if (c.applied) {
            std::vector<float> const player = RecordValues(9, c);
            EXPECT_EQ(StateOf(tomas), std::vector<float>(player.begin(), player.begin() + 6));
            EXPECT_EQ(Number(tomas, "nAimDirectionY"), player[8]);
            EXPECT_EQ(StateOf(held), RecordValues(6, c));
        } else {
            EXPECT_EQ(tomas.sets + held.sets, sets);
            EXPECT_EQ(StateOf(tomas), (std::vector<float>{1, 2, 3, 0, 0, 0}));
            EXPECT_EQ(StateOf(held), (std::vector<float>{4, 5, 6, 0, 0, 0}));
        }
        EXPECT_TRUE(playerBody.Steps(world));
        EXPECT_TRUE(heldBody.Steps(world));
    }
    EXPECT_EQ(Log(),
              std::vector<std::string>{"W KM: serverProcessFrameUpdate: a record from 22203 holds a value "
                                       "that is not a number or is beyond 16777216; such records are "
                                       "ignored"});
}

// Rhea, a client of Tomas's server, gets records for a player, an object
// and a bullet with values that are no numbers or out of range: she takes
// none of them, says so once, and her bodies keep stepping.
TEST_F(KessumFrameUpdate, AClientRefusesServerRecordsOutOfRangeAndKeepsStepping)
{
    ConnectTomas();
    gNet->SetIsClient(iTomas);
    FakeObject &remote = NewPlayer(false, "");
    FakeObject &parent = NewObject();
    parent.children = {&NewObject()};
    FakeObject &free = *parent.children[0];
    FakeObject &bullet = NewObject();
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&remote}), TableOfObjects({&bullet})};
    Processor() = [&arguments] { Callback_net_clientProcessFrameUpdate(3, arguments, nullptr); };
    PK::World world;
    SteppedBody playerBody(remote);
    SteppedBody freeBody(free);
    SteppedBody bulletBody(bullet);

    Engine().aLog.clear();
    for (OutOfRangeCase const &c : OutOfRangeCases()) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " value " << c.value);
        for (FakeObject *o : {&remote, &free, &bullet})
            SetMotion(*o, {1, 2, 3, 0, 0, 0});
        int const sets = remote.sets + free.sets + bullet.sets;
        Bytes packet;
        packet.U8(kServerFrameID).U8(0).U8(1);
        for (float v : RecordValues(6, c))
            packet.F(v);
        packet.U8(1);
        for (float v : RecordValues(8, c))
            packet.F(v);
        packet.U8(1);
        for (float v : RecordValues(4, c))
            packet.F(v);
        Deliver(packet.b);
        if (c.applied) {
            std::vector<float> const player = RecordValues(8, c), b = RecordValues(4, c);
            EXPECT_EQ(StateOf(remote), std::vector<float>(player.begin(), player.begin() + 6));
            EXPECT_EQ(Number(remote, "nAimDirectionX"), player[7]);
            EXPECT_EQ(StateOf(free), RecordValues(6, c));
            EXPECT_EQ(StateOf(bullet), (std::vector<float>{b[0], b[1], 3, b[2], b[3], 0}));
        } else {
            EXPECT_EQ(remote.sets + free.sets + bullet.sets, sets);
            for (FakeObject *o : {&remote, &free, &bullet})
                EXPECT_EQ(StateOf(*o), (std::vector<float>{1, 2, 3, 0, 0, 0}));
        }
        EXPECT_TRUE(playerBody.Steps(world));
        EXPECT_TRUE(freeBody.Steps(world));
        EXPECT_TRUE(bulletBody.Steps(world));
    }
    EXPECT_EQ(Log(),
              std::vector<std::string>{"W KM: clientProcessFrameUpdate: a record from 22203 holds a value "
                                       "that is not a number or is beyond 16777216; such records are "
                                       "ignored"});
}

// Rhea is a client of Tomas; Ines, another member, sends her a server
// packet: nothing is taken from it, and that is said once. Tomas's same
// packet is taken.
TEST_F(KessumFrameUpdate, AClientTakesServerPacketsOnlyFromItsServer)
{
    ConnectTomas();
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->AddMember(ines, 5000, false);
    RawClient inesClient;
    Room()->SetMemberHost(ines, inesClient.Port());
    ASSERT_TRUE(inesClient.PumpUntil([&] { return inesClient.bConnected; }));
    inesClient.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(inesClient.PumpUntil([ines] { return Room()->Find(ines)->iStatus == Matching::kConnected; }));
    gNet->SetIsClient(iTomas);
    FakeObject &remote = NewPlayer(false, "");
    FakeObject &parent = NewObject();
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&remote}), TableOfObjects({})};
    Processor() = [&arguments] { Callback_net_clientProcessFrameUpdate(3, arguments, nullptr); };
    Bytes packet;
    packet.U8(kServerFrameID).U8(0).U8(0).U8(1).Fs({7, 8, 9, 1, 2, 3, 0.5f, 0.25f}).U8(0);

    Engine().aLog.clear();
    for (int i = 0; i < 2; ++i) {
        int const before = CountEvents("onIncomingServerFrameUpdate");
        inesClient.Send(packet.b);
        ASSERT_TRUE(inesClient.PumpUntil(
            [before] { return CountEvents("onIncomingServerFrameUpdate") > before; }, 2000));
    }
    EXPECT_EQ(remote.sets, 0);
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "W KM: clientProcessFrameUpdate: update from 22204, who is not the server; ignored"});
    Deliver(packet.b);
    EXPECT_EQ(StateOf(remote), (std::vector<float>{7, 8, 9, 1, 2, 3}));
    EXPECT_EQ(Number(remote, "nControlHorizontal"), 0.5f);
}

} // namespace FrameUpdateTests

namespace FrameUpdateTests {

// The state as text, for a child process's report.
std::string Describe(FakeObject const &o)
{
    std::string text;
    char number[32];
    for (float v : StateOf(o)) {
        snprintf(number, sizeof(number), "%s%.9g", text.empty() ? "" : ",", double(v));
        text += number;
    }
    return text;
}

std::string Describe(std::vector<float> const &state)
{
    FakeObject o;
    SetMotion(o, {state[0], state[1], state[2], state[3], state[4], state[5]});
    return Describe(o);
}

TEST_F(KessumFrameUpdate, TwoPlayersExchangeFrameUpdates)
{
    PortA();
    // Motions of the game: Rhea's player and object on the server, Tomas's
    // player and the object it holds on the client.
    std::vector<float> const rheaPlayer = {1.1f, -2.2f, 33.3f, 0.1f, -0.2f, 0.3f};
    std::vector<float> const freeObject = {10.5f, 20.25f, 7.75f, -1.1f, 2.2f, -3.3f};
    std::vector<float> const tomasPlayer = {-4.4f, 5.5f, 66.6f, 0.7f, 0.8f, -0.9f};
    std::vector<float> const heldObject = {9.9f, 8.8f, 77.7f, 6.6f, 5.5f, 4.4f};
    std::vector<float> const stale = {0, 0, 0, 0, 0, 0};
    auto apply = [](FakeObject &o, std::vector<float> const &s) {
        SetMotion(o, {s[0], s[1], s[2], s[3], s[4], s[5]});
    };

    ChildPeer child([&] {
        // Tomas, the client: knows only its own player and the object it
        // holds; the rest it has to learn from the server.
        StartServices(kSteamTomas, PortB());
        FillSceneAPI();
        if (!gNet->StartHost())
            return std::string("host=0");
        uint32_t const rhea = UserIDOf(kSteamRhea);
        Room()->EnterRoom(rhea);
        Room()->AddMember(rhea, 10000, true);
        Room()->SetMemberHost(rhea, PortA());
        TestMatching::Connect(PortA());
        if (!RunUntil([rhea] { return Room()->Find(rhea)->iStatus == Matching::kConnected; }, 8000))
            return std::string("handshake=0");
        gNet->SetIsClient(rhea);
        FakeObject &p0 = NewPlayer(false, "");
        FakeObject &p1 = NewPlayer(true, "");
        FakeObject &parent = NewObject();
        parent.children = {&NewObject(), &NewObject()};
        Hold(*parent.children[1], &p1);
        apply(p0, stale);
        apply(*parent.children[0], stale);
        apply(p1, tomasPlayer);
        apply(*parent.children[1], heldObject);
        AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&p0, &p1}), TableOfObjects({})};
        Processor() = [&arguments] {
            EXPECT_EQ(Callback_net_clientProcessFrameUpdate(3, arguments, nullptr), 0);
        };
        // Sends every frame until the server's update arrived, and a while
        // after so that the server gets one too.
        bool const got = RunUntil(
            [&arguments] {
                Callback_net_clientSendFrameUpdate(2, arguments, nullptr);
                return CountEvents("onIncomingServerFrameUpdate") > 0;
            },
            8000);
        RunUntil(
            [&arguments] {
                Callback_net_clientSendFrameUpdate(2, arguments, nullptr);
                return false;
            },
            500);
        return "got=" + std::to_string(got ? 1 : 0) + " remote=" + Describe(p0) +
               " free=" + Describe(*parent.children[0]) + " local=" + Describe(p1) +
               " held=" + Describe(*parent.children[1]);
    });

    // Rhea, the server.
    uint32_t const tomas = OpenRoomWithTomas(10000, false);
    ASSERT_NE(tomas, 0u);
    Room()->SetMemberHost(tomas, PortB());
    gNet->SetIsServer();
    FakeObject &p0 = NewPlayer(true, "");
    FakeObject &p1 = NewPlayer(false, "");
    FakeObject &parent = NewObject();
    parent.children = {&NewObject(), &NewObject()};
    Hold(*parent.children[1], &p1);
    apply(p0, rheaPlayer);
    apply(p1, stale);
    apply(*parent.children[0], freeObject);
    apply(*parent.children[1], stale);
    AIVariable const arguments[] = {HandleOf(&parent), TableOfObjects({&p0, &p1}), TableOfObjects({})};
    Processor() = [&arguments] {
        EXPECT_EQ(Callback_net_serverProcessFrameUpdate(2, arguments, nullptr), 0);
    };
    EXPECT_TRUE(RunUntil([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }, 8000));
    EXPECT_TRUE(RunUntil(
        [&arguments, &child] {
            Callback_net_serverBroadcastFrameUpdate(3, arguments, nullptr);
            return !child.Running();
        },
        10000));
    EXPECT_GT(CountEvents("onIncomingClientFrameUpdate"), 0);
    EXPECT_EQ(child.Finish(), "got=1 remote=" + Describe(rheaPlayer) + " free=" + Describe(freeObject) +
                                  " local=" + Describe(tomasPlayer) + " held=" + Describe(heldObject));
    // The server took Tomas's player and the object it holds, and kept its
    // own player and the free object.
    EXPECT_EQ(StateOf(p1), tomasPlayer);
    EXPECT_EQ(StateOf(*parent.children[1]), heldObject);
    EXPECT_EQ(StateOf(p0), rheaPlayer);
    EXPECT_EQ(StateOf(*parent.children[0]), freeObject);
}

} // namespace FrameUpdateTests
