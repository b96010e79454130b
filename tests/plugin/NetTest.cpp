// The game networking service over real ENet hosts on 127.0.0.1: two
// plug-in instances (one in a child process) confirm their connection and
// pass a script message; a raw ENet client sends the host malformed packets.

#include "NetTestSupport.h"

#include "plugin/net/ScriptPacket.h"
#include "plugin/net/ScriptSend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace NetTests {

using namespace NetTestSupport;

using KessumNet = NetTest;

TEST_F(KessumNet, TwoInstancesConfirmTheirConnectionAndPassAScriptMessage)
{
    PortA();
    ChildPeer child([] {
        // The client, Tomas: opens the connection and sends once it is
        // confirmed, then pings the server.
        StartServices(kSteamTomas, PortB());
        Net::RegisterMessageType("Hit", "Game");
        if (!gNet->StartHost())
            return std::string("host=0");
        uint32_t const server = UserIDOf(kSteamRhea);
        Room()->EnterRoom(server);
        Room()->AddMember(server, 10000, true);
        Room()->SetMemberHost(server, PortA());
        TestMatching::Connect(PortA());
        bool const handshake =
            RunUntil([server] { return Room()->Find(server)->iStatus == Matching::kConnected; }, 8000);
        uint32_t const peer = Room()->Find(server)->iPeerID;
        KVRX::AIVariable const values[] = {KVRX::AIVariable(), KVRX::AIVariable(1.5f),
                                           KVRX::AIVariable("abc"), KVRX::AIVariable(true)};
        uint32_t length = 0;
        unsigned char const *packet = EncodeScriptPacket(values, 4, KVRX::AIVariable("Hit"), length);
        if (packet != nullptr)
            gNet->Send(peer, 1, true, packet, length);
        gNet->SetIsClient(server);
        bool const ping = RunUntil([] { return gNet->GetPingResponseCount() > 0; }, 2000);
        RunUntil([] { return false; }, 200);
        char line[128];
        snprintf(line, sizeof(line), "handshake=%d peer=%u ping=%d", handshake ? 1 : 0, peer, ping ? 1 : 0);
        return std::string(line);
    });

    // The server, Rhea.
    StartServices(kSteamRhea, PortA());
    Net::RegisterMessageType("Hit", "Game");
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(tomas, 10000, false);
    Room()->SetMemberHost(tomas, PortB());
    gNet->SetIsServer();
    EXPECT_TRUE(RunUntil([] { return CountEvents("onRcvHit") == 1; }, 10000));
    // Answers the client's pings until it ends.
    RunUntil([&child] { return !child.Running(); }, 5000);
    EXPECT_EQ(child.Finish(), "handshake=1 peer=1 ping=1");

    ASSERT_NE(Room()->Find(tomas), nullptr);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
    EXPECT_EQ(Room()->Find(tomas)->iPeerID, 1u);
    ASSERT_EQ(gNet->GetPeers().count(1), 1u);
    EXPECT_EQ(gNet->GetPeers().at(1).iUserID, tomas);
    EXPECT_STREQ(gKessnet->GetUserIDString(tomas), "22203");

    Delivered hit;
    for (Delivered const &d : DeliveredEvents())
        if (d.sEvent == "onRcvHit")
            hit = d;
    EXPECT_EQ(hit.sModel, "Game");
    ASSERT_EQ(hit.aValues.size(), 4u);
    EXPECT_TRUE(hit.aValues[0].IsNil());
    EXPECT_TRUE(hit.aValues[1].IsNumber());
    EXPECT_EQ(hit.aValues[1].GetNumberValue(), 1.5f);
    EXPECT_TRUE(hit.aValues[2].IsString());
    EXPECT_EQ(hit.aTexts[2], "abc");
    EXPECT_TRUE(hit.aValues[3].IsBoolean());
    EXPECT_TRUE(hit.aValues[3].GetBooleanValue());
    EXPECT_EQ(hit.iSender, tomas);
    // The room raised the member's connection once, to the model with the
    // handler.
    EXPECT_EQ(CountEvents("onPeerConnected"), 1);
}

TEST_F(KessumNet, MalformedPacketsAreDroppedWithTheirLines)
{
    StartServices(kSteamRhea, PortA());
    Net::RegisterMessageType("Hit", "Game");
    ASSERT_TRUE(gNet->StartHost());
    RawClient client;
    // The platform knows Tomas's host there; he is not a member of the room
    // yet.
    Room()->SetMemberHost(UserIDOf(kSteamTomas), client.Port());
    std::string const address = "127.0.0.1:" + std::to_string(client.Port());
    // The host confirms the new connection with Rhea's identity.
    ASSERT_TRUE(client.PumpUntil([&client] { return client.bConnected && !client.aReceived.empty(); }));
    std::vector<unsigned char> confirm = {3, 0};
    for (unsigned char b : Identity(kSteamRhea))
        confirm.push_back(b);
    EXPECT_EQ(client.aReceived[0], confirm);

    auto expectLines = [&](std::vector<unsigned char> const &bytes, std::vector<std::string> const &lines) {
        Engine().aLog.clear();
        client.Send(bytes);
        EXPECT_TRUE(client.PumpUntil([&lines] { return Engine().aLog.size() >= lines.size(); }));
        EXPECT_EQ(Engine().aLog, lines);
    };
    // Before confirming, a script message is from an unknown peer, logged
    // once for the connection.
    expectLines({9, 0, 0},
                {"W KM: Received message from unknown peer: 0 (" + address + "); dropped until it confirms"});
    client.Send({9, 0, 0});
    client.Send({9});

    std::vector<unsigned char> tomas = {3, 0};
    for (unsigned char b : Identity(kSteamTomas))
        tomas.push_back(b);
    expectLines(tomas, {"M KM: Matching peer connected: 22203 (peerID=1)",
                        "M KM: ... waiting for matching to establish connection"});
    // The warnings about one connection come once a second of frame time:
    // a second passes with each frame here.
    FrameSeconds() = 1.0f;

    std::string const shortRead = "W KM: ByteArrayStream: reading beyond input data";
    expectLines({9}, {shortRead, "W KM: Received unknown message: 0"});
    expectLines({99, 0}, {"W KM: Received unknown message: 99"});
    expectLines({9, 0, 1, 4}, {"W KM: DecodeScriptPacket: invalid var type: 4"});
    expectLines({9, 0, 1, 3, 1, 0},
                {"W KM: DecodeScriptPacket: packet size mismatch; has=6; read=5 (onRcvHit)"});
    expectLines({9, 0, 1, 2},
                {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=4; read=5 (onRcvHit)"});
    // A second confirmation of the same connection is refused, logged once.
    expectLines(tomas, {"W KM: Received _ConnectConfirmed again from peer 1 (" + address + "); ignored"});
    client.Send(tomas);
    EXPECT_EQ(gNet->GetPeers().size(), 1u);
    EXPECT_EQ(CountEvents("onRcvHit"), 0);

    // Of two bad packets handled in one frame only the first is told; the
    // next warning a second later tells how many were held back.
    Engine().aLog.clear();
    client.Send({98, 0});
    client.Send({97, 0});
    ASSERT_TRUE(client.PumpUntil([] { return !Engine().aLog.empty(); }));
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Received unknown message: 98"});
    expectLines({96, 0}, {"W KM: 1 warnings about the connection from " + address + " were held back",
                          "W KM: Received unknown message: 96"});

    // A text whose terminator is missing at the packet's end is cut and
    // still delivered, from Tomas.
    client.Send({9, 0, 1, 2, 'a', 'b'});
    ASSERT_TRUE(client.PumpUntil([] { return CountEvents("onRcvHit") == 1; }));
    EXPECT_EQ(DeliveredEvents().back().aTexts, std::vector<std::string>{"a"});
    EXPECT_EQ(DeliveredEvents().back().iSender, UserIDOf(kSteamTomas));
}

// Tomas's machine, a member of Rhea's room with Ines, next to a stranger's
// host: only a member's host confirms, only as that member, once; nothing
// of another connection reaches a handler, and nobody but the owner makes
// Tomas leave.
TEST_F(KessumNet, OnlyRoomMembersConfirmAndOnlyAsThemselves)
{
    StartServices(kSteamTomas, PortA());
    Net::RegisterMessageType("Hit", "Game");
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const rhea = UserIDOf(kSteamRhea);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(rhea);
    Room()->AddMember(rhea, 60000, false);
    Room()->AddMember(ines, 60000, false);
    uint32_t const usersBefore = static_cast<KessnetSTEAM *>(gKessnet)->GetUserIDCount();
    std::vector<unsigned char> const hit = {9, 0, 1, 1, 0, 0, 0x80, 0x3f};
    std::vector<unsigned char> const sendTomasAway = WithIdentity(8, kSteamTomas);
    auto address = [](RawClient const &client) { return "127.0.0.1:" + std::to_string(client.Port()); };
    auto connect = [](RawClient &client) {
        return client.PumpUntil([&client] { return client.bConnected && !client.aReceived.empty(); });
    };

    struct Case
    {
        char const *name;
        uint64_t claimed;  // the identity the host claims
        uint32_t platform; // the member the platform knows at its port; 0 none
        std::string reason;
        bool bare = false; // the claim is the message's id alone
    };
    std::vector<Case> const cases = {
        {"a stranger's host claiming the owner", kSteamRhea, 0, "member 22202 is not there"},
        {"a stranger's host claiming a member's made-up friend", 0x0110000100abcdefull, 0,
         "its identity is no member's of the room"},
        {"Ines's host claiming the owner", kSteamRhea, ines, "member 22202 is not there"},
        {"a host of Tomas himself", kSteamTomas, gKessnet->GetMyID(),
         "its identity is no member's of the room"},
        {"Ines's host claiming nobody", kSteamInes, ines, "its identity is no member's of the room", true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client;
        if (c.platform != 0)
            Room()->SetMemberHost(c.platform, client.Port());
        ASSERT_TRUE(connect(client));
        // Before confirming: dropped, logged once for the connection.
        Engine().aLog.clear();
        client.Send(hit);
        client.Send({9});
        client.Send(hit);
        ASSERT_TRUE(client.PumpUntil([] { return !Engine().aLog.empty(); }));
        client.PumpUntil([] { return false; }, 100);
        EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Received message from unknown peer: 0 (" +
                                                  address(client) + "); dropped until it confirms"});
        // The claim is refused, logged once, and the connection goes; what
        // follows it reaches nothing.
        Engine().aLog.clear();
        std::vector<unsigned char> const claim =
            c.bare ? std::vector<unsigned char>{3, 0} : WithIdentity(3, c.claimed);
        // A second of frame time after that warning, those about the claim
        // are told.
        FrameSeconds() = 1.0f;
        client.Send(claim);
        client.Send(hit);
        client.Send(sendTomasAway);
        client.Send(claim);
        ASSERT_TRUE(client.PumpUntil([&client] { return client.bDisconnected; }));
        FrameSeconds() = 0.016f;
        client.PumpUntil([] { return false; }, 200);
        std::vector<std::string> refused = {"W KM: Refused the connection from " + address(client) + ": " +
                                            c.reason};
        if (c.bare)
            refused.insert(refused.begin(), "W KM: ByteArrayStream: reading beyond input data");
        EXPECT_EQ(Log(), refused);
        EXPECT_TRUE(gNet->GetPeers().empty());
        EXPECT_EQ(CountEvents("onRcvHit"), 0);
        EXPECT_TRUE(gMatching->IsInRoom());
        EXPECT_TRUE(gNet->IsHostOpen());
    }
    // No identity a peer sent was added to the user table.
    EXPECT_EQ(static_cast<KessnetSTEAM *>(gKessnet)->GetUserIDCount(), usersBefore);

    // Rhea's host confirms as Rhea; a second connection from another address
    // where the platform also places Rhea cannot confirm her again while the
    // first comes from where the platform places her too.
    RawClient owner;
    Room()->SetMemberHost(rhea, owner.Port());
    ASSERT_TRUE(connect(owner));
    owner.Send(WithIdentity(3, kSteamRhea));
    ASSERT_TRUE(owner.PumpUntil([rhea] { return Room()->Find(rhea)->iStatus == Matching::kConnected; }));
    RawClient again;
    Room()->SetSecondMemberHost(rhea, again.Port());
    ASSERT_TRUE(connect(again));
    Engine().aLog.clear();
    again.Send(WithIdentity(3, kSteamRhea));
    ASSERT_TRUE(again.PumpUntil([&again] { return again.bDisconnected; }));
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Refused the connection from " + address(again) +
                                              ": member 22202 is confirmed on another connection"});
    EXPECT_EQ(gNet->GetPeers().size(), 1u);

    // Ines confirms as herself: her messages reach the handler under her
    // name, but her leave message for Tomas is not the owner's.
    RawClient member;
    Room()->SetMemberHost(ines, member.Port());
    ASSERT_TRUE(connect(member));
    member.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(member.PumpUntil([ines] { return Room()->Find(ines)->iStatus == Matching::kConnected; }));
    member.Send(hit);
    ASSERT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 1; }));
    EXPECT_EQ(DeliveredEvents().back().iSender, ines);
    Engine().aLog.clear();
    member.Send(sendTomasAway);
    ASSERT_TRUE(member.PumpUntil([] { return !Engine().aLog.empty(); }));
    EXPECT_EQ(Log(),
              std::vector<std::string>{"W KM: Ignored _PeerLeave from 22204, who does not own the room"});
    EXPECT_TRUE(gMatching->IsInRoom());
    EXPECT_EQ(CountEvents("onLeftRoom"), 0);

    // The owner's own connection is the one that sends Tomas away.
    owner.Send(sendTomasAway);
    ASSERT_TRUE(owner.PumpUntil([] { return CountEvents("onLeftRoom") == 1; }));
    EXPECT_FALSE(gMatching->IsInRoom());
    EXPECT_EQ(Room()->iPlatformLeaves, 1);
}

// Tomas as a client of Rhea, whose host is a raw peer: at half a second a
// frame the countdown of 2000 ms sends a request in the first frame and
// then in every fourth (0 - 500 <= 0, then 2000 - 4 x 500 = 0 <= 0).
TEST_F(KessumNet, PingsGoToTheConfirmedServerEveryTwoSecondsOfFrameTime)
{
    StartServices(kSteamTomas, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const rhea = UserIDOf(kSteamRhea);
    Room()->EnterRoom(rhea);
    Room()->AddMember(rhea, 60000, false);
    RawClient server;
    Room()->SetMemberHost(rhea, server.Port());
    FrameSeconds() = 0.5f;
    // One frame of the service, then what reached the raw peer in a while.
    auto frame = [&server] {
        Frame();
        int requests = 0;
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < end) {
            ENetEvent event{};
            while (enet_host_service(server.pHost, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                    server.bConnected = true;
                if (event.type != ENET_EVENT_TYPE_RECEIVE)
                    continue;
                std::vector<unsigned char> const bytes(event.packet->data,
                                                       event.packet->data + event.packet->dataLength);
                // Requests travel unreliably on channel 1.
                bool const request = bytes == std::vector<unsigned char>{1, 0};
                EXPECT_FALSE(request && (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
                requests += request && event.channelID == 1 ? 1 : 0;
                enet_packet_destroy(event.packet);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return requests;
    };

    // Before Rhea's connection confirms, the period passes with no request,
    // and no attempt to send one.
    gNet->SetIsClient(rhea);
    Engine().aLog.clear();
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(gNet->GetPingResponseCount(), 0u);
    for (int i = 0; i < 20 && !server.bConnected; ++i)
        frame();
    ASSERT_TRUE(server.bConnected);
    server.Send(WithIdentity(3, kSteamRhea));
    for (int i = 0; i < 20 && Room()->Find(rhea)->iPeerID == 0; ++i)
        frame();
    ASSERT_NE(Room()->Find(rhea)->iPeerID, 0u);

    gNet->SetIsClient(rhea); // the countdown starts again at 0
    std::vector<int> requests;
    for (int i = 0; i < 9; ++i)
        requests.push_back(frame());
    EXPECT_EQ(requests, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // At 1.9995 s a frame (-1999 ms, truncated), a countdown left at 1 ms
    // still waits a frame.
    FrameSeconds() = 1.9995f;
    gNet->SetIsClient(rhea);
    requests.clear();
    for (int i = 0; i < 3; ++i)
        requests.push_back(frame());
    EXPECT_EQ(requests, (std::vector<int>{1, 0, 1}));
    // After the request of the first frame, NaN and negative frames bring
    // the next no nearer; 1,999 ms leave 1 ms, which a frame too long for
    // the count ends, and so the next.
    FrameSeconds() = 0.5f;
    gNet->SetIsClient(rhea);
    requests.clear();
    for (float seconds : {0.5f, NAN, -1e6f, -INFINITY, 1.999f, 1e30f, 1e30f}) {
        FrameSeconds() = seconds;
        requests.push_back(frame());
    }
    EXPECT_EQ(requests, (std::vector<int>{1, 0, 0, 0, 0, 1, 1}));
    FrameSeconds() = 0.5f;

    // The answer gives the round trip: no longer than the time it took.
    auto const asked = std::chrono::steady_clock::now();
    gNet->SetIsClient(rhea);
    ASSERT_EQ(frame(), 1);
    SendPacket(server.pPeer, 1, {0x02, 0x00}, 0);
    enet_host_flush(server.pHost);
    for (int i = 0; i < 20 && gNet->GetPingResponseCount() == 0; ++i)
        frame();
    auto const answered = std::chrono::steady_clock::now();
    ASSERT_EQ(gNet->GetPingResponseCount(), 1u);
    EXPECT_GE(gNet->GetLastPing(), 0);
    EXPECT_LE(gNet->GetLastPing(),
              std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked).count() + 1);
    EXPECT_GE(gNet->GetLastPing(), 25); // at least the frame's wait for the raw peer
}

TEST_F(KessumNet, WithoutAHostNothingHappensAndNothingIsLogged)
{
    StartServices(kSteamRhea, PortA());
    Engine().aLog.clear();
    unsigned char const ping[2] = {1, 0};
    gNet->Update();
    gNet->Send(1, 1, false, ping, 2);
    gNet->Broadcast(1, false, ping, 2);
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumNet, AHostWhosePortIsTakenListensOnAFreeOne)
{
    StartServices(kSteamRhea, PortA());
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = uint16_t(PortA());
    ENetHost *other = enet_host_create(&address, 1, Net::kChannelCount, 0, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(gNet->GetHostPort(), 0);
    Engine().aLog.clear();
    ASSERT_TRUE(gNet->StartHost());
    int const port = gNet->GetHostPort();
    EXPECT_NE(port, 0);
    EXPECT_NE(port, PortA());
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"M KM: Creating host at port " + std::to_string(PortA()),
                                        "W KM: Port " + std::to_string(PortA()) +
                                            " is taken; host listening at port " + std::to_string(port)}));
    // Once the port is free again, the next host has it.
    enet_host_destroy(other);
    ASSERT_TRUE(gNet->StartHost());
    EXPECT_EQ(gNet->GetHostPort(), PortA());
}

TEST_F(KessumNet, SendingRefusesNullTypesAndUnknownPeers)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    struct Case
    {
        std::vector<unsigned char> bytes;
        std::vector<std::string> lines;
    };
    std::vector<Case> const cases = {
        {{1}, {"W KM: ByteArrayStream: reading beyond input data", "W KM: Send: type is null"}},
        {{0, 0}, {"W KM: Send: type is null"}},
        {{1, 0}, {"W KM: Send: invalid peer (message type=onRcv_PingRequest)"}},
        {{77, 0}, {"W KM: Send: invalid peer (message type=77)"}},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        gNet->Send(4, 1, true, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(Log(), c.lines);
    }
    Engine().aLog.clear();
    unsigned char const null[2] = {0, 0};
    gNet->Broadcast(0, true, null, 2);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Broadcast: type is null"});
}

TEST_F(KessumNet, TypesRegisterInOrderFromOneInEveryGame)
{
    for (int run = 0; run < 2; ++run) {
        StartServices(kSteamRhea, PortA());
        EXPECT_EQ(Net::GetMessageTypeID("_PingRequest"), 1);
        EXPECT_EQ(Net::GetMessageTypeID("_ClientFrameUpdate"), 5);
        EXPECT_EQ(Net::GetMessageTypeID("_PeerLeave"), 8);
        EXPECT_EQ(Net::RegisterMessageType("Hit", "Game"), 9);
        EXPECT_EQ(Net::GetMessageTypeID("hit"), 0); // case counts
        Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
    }
}

TEST_F(KessumNet, ScriptSendersAddressTheServerAClientOrEveryPeer)
{
    StartServices(kSteamRhea, PortA());
    Net::RegisterMessageType("Hit", "Game");
    KVRX::AIVariable const hit("Hit");
    // Without a host the senders do nothing.
    Engine().aLog.clear();
    Callback_net_peerBroadcast(1, &hit, nullptr);
    Callback_net_clientSend(1, &hit, nullptr);
    EXPECT_TRUE(Log().empty());

    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(tomas, 5000, false);
    RawClient client;
    Room()->SetMemberHost(tomas, client.Port());
    std::vector<unsigned char> confirm = {3, 0};
    for (unsigned char b : Identity(kSteamTomas))
        confirm.push_back(b);
    ASSERT_TRUE(client.PumpUntil([&client] { return client.bConnected; }));
    client.Send(confirm);
    // The host's confirmation, then the room's handshake answer (id 6).
    ASSERT_TRUE(client.PumpUntil([&client] { return client.aReceived.size() == 2; }));
    EXPECT_EQ(client.aReceived[1], (std::vector<unsigned char>{6, 0}));

    struct Case
    {
        char const *name;
        std::function<void()> send;
        std::vector<std::string> lines;
        std::vector<unsigned char> received; // empty: nothing sent
        int channel;
    };
    KVRX::AIVariable const toTomas[] = {KVRX::AIVariable(float(tomas)), hit, KVRX::AIVariable(2.0f)};
    KVRX::AIVariable const toNobody[] = {KVRX::AIVariable("x"), hit};
    KVRX::AIVariable const flag[] = {hit, KVRX::AIVariable(true)};
    std::vector<Case> const cases = {
        {"server send without the role",
         [&] { Callback_net_serverSend(3, toTomas, nullptr); },
         {"W KM: API check failed: gNet->IsServer() (Callback_net_serverSend:757)"},
         {},
         0},
        {"server broadcast without the role",
         [&] { Callback_net_serverBroadcast(1, &hit, nullptr); },
         {"W KM: API check failed: gNet->IsServer() (Callback_net_serverBroadcast:791)"},
         {},
         0},
        {"client send without the role",
         [&] { Callback_net_clientSend(1, &hit, nullptr); },
         {"W KM: API check failed: gNet->IsClient() (Callback_net_clientSend:701)"},
         {},
         0},
        {"server send",
         [&] {
             gNet->SetIsServer();
             Callback_net_serverSend(3, toTomas, nullptr);
         },
         {},
         {9, 0, 1, 1, 0, 0, 0, 0x40},
         1},
        {"server send to no member",
         [&] { Callback_net_serverSend(2, toNobody, nullptr); },
         {"M KM: Trying to convert invalid AIVariable to UserID",
          "W KM: serverSend: invalid client: NULL_ID"},
         {},
         0},
        {"server broadcast", [&] { Callback_net_serverBroadcast(1, &hit, nullptr); }, {}, {9, 0, 0}, 1},
        {"peer broadcast", [&] { Callback_net_peerBroadcast(2, flag, nullptr); }, {}, {9, 0, 1, 3, 1}, 0},
        {"client send",
         [&] {
             gNet->SetIsClient(tomas);
             Callback_net_clientSend(1, &hit, nullptr);
         },
         {},
         {9, 0, 0},
         1},
        {"client send without a server member",
         [&] {
             gNet->SetIsClient(0);
             Callback_net_clientSend(1, &hit, nullptr);
         },
         {"W KM: clientSend: invalid server: NULL_ID"},
         {},
         0},
        {"unknown type",
         [&] { Callback_net_peerBroadcast(0, nullptr, nullptr); },
         {"W KM: EncodeScriptPacket: message type is not a name (type=0)"},
         {},
         0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Engine().aLog.clear();
        size_t const before = client.aReceived.size();
        c.send();
        EXPECT_EQ(Log(), c.lines);
        if (c.received.empty())
            continue;
        // As a client the service also pings its server ({1, 0}).
        size_t found = 0;
        ASSERT_TRUE(client.PumpUntil([&] {
            for (size_t i = before; i < client.aReceived.size() && found == 0; ++i)
                found = client.aReceived[i] == c.received ? i : 0;
            return found != 0;
        }));
        EXPECT_EQ(client.aChannels[found], c.channel);
    }
    // Nothing arrived that a case did not send, besides pings.
    client.PumpUntil([] { return false; }, 300);
    size_t messages = 0;
    for (std::vector<unsigned char> const &packet : client.aReceived)
        messages += packet != std::vector<unsigned char>{1, 0} ? 1 : 0;
    EXPECT_EQ(messages, 2u + 4u);
}

// Tomas reports Ines lost: the owner, Rhea, asks her to leave only once its
// own connection to her is lost too.
TEST_F(KessumNet, TheOwnerAsksAMemberReportedLostToLeave)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(tomas, 60000, false);
    Room()->AddMember(ines, 60000, false);
    RawClient client;
    RawClient inesHost;
    Room()->SetMemberHost(tomas, client.Port());
    Room()->SetMemberHost(ines, inesHost.Port());
    auto both = [&](std::function<bool()> const &done, int milliseconds = 5000) {
        return PumpAll({&client, &inesHost}, done, milliseconds);
    };
    ASSERT_TRUE(both([&] { return client.bConnected && inesHost.bConnected; }));
    client.Send(WithIdentity(3, kSteamTomas));
    inesHost.Send(WithIdentity(3, kSteamInes));
    // Each has the host's confirmation and the room's handshake answer.
    ASSERT_TRUE(both([&] { return client.aReceived.size() == 2 && inesHost.aReceived.size() == 2; }));

    std::vector<unsigned char> const report = WithIdentity(7, kSteamInes);
    std::vector<unsigned char> const leave = WithIdentity(8, kSteamInes);
    // Ines's connection to the owner is live: nobody is sent away.
    Engine().aLog.clear();
    client.Send(report);
    ASSERT_TRUE(both([] { return !Engine().aLog.empty(); }));
    both([] { return false; }, 300);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Ignored _PeerDisconnected from 22203: the room owner's "
                                              "connection to 22204 is not lost"});
    EXPECT_EQ(client.aReceived.size(), 2u);
    EXPECT_EQ(inesHost.aReceived.size(), 2u);
    EXPECT_EQ(Room()->Find(ines)->iStatus, Matching::kConnected);

    // Once it is lost, the owner tells the others, and the same report
    // asks her to leave, to everyone, on channel 0.
    enet_peer_disconnect_now(inesHost.pPeer, 0);
    enet_host_flush(inesHost.pHost);
    ASSERT_TRUE(client.PumpUntil([&client] { return client.aReceived.size() == 3; }));
    EXPECT_EQ(client.aReceived[2], report);
    Engine().aLog.clear();
    client.Send(report);
    ASSERT_TRUE(client.PumpUntil([&client] { return client.aReceived.size() == 4; }));
    EXPECT_EQ(client.aReceived[3], leave);
    EXPECT_EQ(client.aChannels[3], 0);
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "M KM: Room owner received _PeerDisconnected -> requesting the peer 22204 to leave"});

    // A report of someone outside the room, of the owner, or of the
    // reporter itself sends nothing.
    std::vector<unsigned char> stranger = {7, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    client.Send(stranger);
    client.Send(WithIdentity(7, kSteamRhea));
    client.Send(WithIdentity(7, kSteamTomas));
    client.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(client.aReceived.size(), 4u);
}

TEST_F(KessumNet, FrameUpdatesAndALostConnection)
{
    uint32_t const tomas = OpenRoomWithTomas(5000, false);
    ASSERT_NE(tomas, 0u);
    RawClient client;
    Room()->SetMemberHost(tomas, client.Port());
    std::vector<unsigned char> confirm = {3, 0};
    for (unsigned char b : Identity(kSteamTomas))
        confirm.push_back(b);
    ASSERT_TRUE(client.PumpUntil([&client] { return client.bConnected; }));
    client.Send(confirm);
    ASSERT_TRUE(client.PumpUntil([&client] { return client.aReceived.size() == 2; }));

    // Each frame update reaches every model with the handler, while the
    // packet is the current one.
    client.Send({4, 0, 1, 2, 3});
    client.Send({5, 0, 9});
    ASSERT_TRUE(client.PumpUntil([] { return CountEvents("onIncomingClientFrameUpdate") == 1; }));
    EXPECT_EQ(CountEvents("onIncomingServerFrameUpdate"), 1);
    for (Delivered const &d : DeliveredEvents()) {
        if (d.sEvent == "onIncomingServerFrameUpdate") {
            EXPECT_EQ(d.iCurrentPacket, 5u);
        }
        if (d.sEvent == "onIncomingClientFrameUpdate") {
            EXPECT_EQ(d.iCurrentPacket, 3u);
        }
    }
    EXPECT_EQ(gNet->GetCurrentPacket(), nullptr);

    // The client goes: the room hears of it, and its record goes with it,
    // so nothing more is sent to that slot.
    enet_peer_disconnect_now(client.pPeer, 0);
    enet_host_flush(client.pHost);
    ASSERT_TRUE(RunUntil([] { return CountEvents("onPeerDisconnected") == 1; }));
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    EXPECT_TRUE(gNet->GetPeers().empty());
    Engine().aLog.clear();
    unsigned char const ping[2] = {1, 0};
    gNet->Send(1, 1, false, ping, 2);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Send: invalid peer (message type=onRcv_PingRequest)"});
}

// Three hosts connect and never confirm, taking every slot of the host;
// Tomas's host, a member of the room, knocks in vain until their time to
// confirm has run out in frame time, then gets a slot and confirms.
TEST_F(KessumNet, ConnectionsThatNeverConfirmAreDroppedAndAMemberStillJoins)
{
    uint32_t const tomas = OpenRoomWithTomas(60000, false);
    ASSERT_NE(tomas, 0u);
    std::vector<std::unique_ptr<RawClient>> strangers;
    std::unique_ptr<RawClient> member;
    // Runs frames with every raw host answering, until `done`.
    auto everyone = [&](std::function<bool()> const &done, int milliseconds) {
        return RunUntil(
            [&] {
                for (auto &stranger : strangers)
                    stranger->Service();
                if (member != nullptr)
                    member->Service();
                return done();
            },
            milliseconds);
    };
    auto allStrangers = [&](bool RawClient::*flag) {
        for (auto &stranger : strangers)
            if (!((*stranger).*flag))
                return false;
        return true;
    };

    // No frame time passes while the strangers connect. The platform knows
    // them as the hosts of three other users: addresses no member has
    // published hold one slot between them.
    FrameSeconds() = 0.0f;
    for (int i = 0; i < Net::kMaxPeers; ++i) {
        strangers.push_back(std::make_unique<RawClient>());
        Room()->SetMemberHost(UserIDOf(kSteamInes + 1 + uint64_t(i)), strangers.back()->Port());
    }
    ASSERT_TRUE(everyone([&] { return allStrangers(&RawClient::bConnected); }, 5000));
    member = std::make_unique<RawClient>();
    Room()->SetMemberHost(tomas, member->Port());
    Engine().aLog.clear();
    everyone([] { return false; }, 700);
    EXPECT_FALSE(member->bConnected);

    // 4,999 ms of frame time leave each stranger 1 ms; the next frame's
    // millisecond ends it. Each drop is logged once.
    FrameSeconds() = 4.999f;
    Frame();
    EXPECT_TRUE(Log().empty());
    FrameSeconds() = 0.001f;
    Frame();
    std::vector<std::string> dropped;
    for (auto &stranger : strangers)
        dropped.push_back("W KM: Dropped the connection from 127.0.0.1:" + std::to_string(stranger->Port()) +
                          ": it did not confirm within 5000 ms");
    std::vector<std::string> logged = Log();
    std::sort(dropped.begin(), dropped.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, dropped);
    EXPECT_TRUE(everyone([&] { return allStrangers(&RawClient::bDisconnected); }, 5000));

    // Tomas's host is let in at its next try, and confirms.
    FrameSeconds() = 0.016f;
    ASSERT_TRUE(everyone([&] { return member->bConnected; }, 20000));
    member->Send(WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(everyone([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }, 5000));
    // A confirmed connection has no time limit.
    Engine().aLog.clear();
    FrameSeconds() = 10.0f;
    everyone([] { return false; }, 100);
    EXPECT_EQ(gNet->GetPeers().size(), 1u);
    EXPECT_FALSE(member->bDisconnected);
    EXPECT_TRUE(Log().empty());
}

// The tests' room places every member's host on 127.0.0.1: a connection
// request from 127.0.0.2 is refused before it takes a slot, the stranger
// hears nothing, and the refusal is told once for its address.
TEST_F(KessumNet, AConnectionFromWhereNoMemberCanBeIsRefusedAtOnce)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    for (int i = 0; i < Net::kMaxPeers + 1; ++i) {
        RawClient elsewhere("127.0.0.2");
        Engine().aLog.clear();
        ASSERT_TRUE(elsewhere.PumpUntil([] { return !Engine().aLog.empty(); }));
        elsewhere.PumpUntil([] { return false; }, 100);
        EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Refused the connection from 127.0.0.2:" +
                                                  std::to_string(elsewhere.Port()) +
                                                  ": no member of the room can be there"});
        EXPECT_FALSE(elsewhere.bConnected);
        EXPECT_TRUE(elsewhere.aReceived.empty());
        EXPECT_EQ(HalfOpenSlots(), 0);
    }
    // Every slot is still free for members.
    RawClient member;
    ASSERT_TRUE(member.PumpUntil([&member] { return member.bConnected && !member.aReceived.empty(); }));
}

// Tomas's host drops its connection and connects again, ten times: each
// connection confirms, and only the live one keeps a record.
TEST_F(KessumNet, AMemberThatReconnectsTenTimesLeavesOneRecord)
{
    uint32_t const tomas = OpenRoomWithTomas(60000, false);
    ASSERT_NE(tomas, 0u);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        RawClient client;
        Room()->SetMemberHost(tomas, client.Port());
        ASSERT_TRUE(client.PumpUntil([&client] { return client.bConnected; }));
        client.Send(WithIdentity(3, kSteamTomas));
        ASSERT_TRUE(client.PumpUntil([tomas] { return Room()->Find(tomas)->iPeerID != 0; }));
        EXPECT_EQ(Room()->Find(tomas)->iPeerID, uint32_t(i));
        if (i == 10)
            break;
        enet_peer_disconnect_now(client.pPeer, 0);
        enet_host_flush(client.pHost);
        ASSERT_TRUE(RunUntil([tomas] { return Room()->Find(tomas)->iPeerID == 0; }));
    }
    ASSERT_EQ(gNet->GetPeers().size(), 1u);
    EXPECT_EQ(gNet->GetPeers().begin()->first, 10u);
    EXPECT_EQ(gNet->GetPeers().begin()->second.iUserID, tomas);
}

// Tomas's host confirms, then begins again without a word (his player
// left the room and joined it again, or opened its host anew), while
// Rhea's side of his connection still stands. His new host connects from
// where the room places him now, at a new port or at the very same one:
// the new connection takes the place of the stale one, which goes as a
// lost one does, and he is connected again with no error line. The room
// waits for him again as the Steam back end does while its lobby lists him.
TEST_F(KessumNet, ARejoinedMembersNewConnectionReplacesHisStaleOne)
{
    struct Case
    {
        char const *name;
        bool samePort;
        char const *dropped; // why the stale connection is dropped
    };
    Case const cases[] = {
        {"a new port", false, "a newer connection of its member replaces it"},
        {"the same port", true, "a new connection from there replaces it"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const tomas = OpenRoomWithTomas(60000, false);
        ASSERT_NE(tomas, 0u);
        Kessum::GetInstance().GetAIEngineAPI()->log_error = [](int, KVRX::AIVariable const *a,
                                                               KVRX::AIVariable *) {
            Engine().aLog.push_back("E " + Text(a[0]));
            return 0;
        };
        Room()->iReconnectTime = 60000;
        auto first = std::make_unique<RawClient>();
        int const oldPort = first->Port();
        ASSERT_TRUE(JoinAsMember(*first, kSteamTomas));
        uint32_t const oldPeer = Room()->Find(tomas)->iPeerID;
        // Gone without a word: Rhea's side still counts it up.
        enet_host_destroy(first->pHost);
        first->pHost = nullptr;
        first.reset();
        Engine().aLog.clear();
        RawClient again("127.0.0.1", 1, c.samePort ? oldPort : ENET_PORT_ANY);
        ASSERT_NE(again.pHost, nullptr);
        ASSERT_EQ(again.Port() == oldPort, c.samePort);
        Room()->SetMemberHost(tomas, again.Port());
        ASSERT_TRUE(again.PumpUntil([&again] { return again.bConnected; }));
        again.Send(WithIdentity(3, kSteamTomas));
        ASSERT_TRUE(again.PumpUntil([tomas, oldPeer] {
            Matching::Member const *member = Room()->Find(tomas);
            return member->iStatus == Matching::kConnected && member->iPeerID != oldPeer;
        }));
        again.PumpUntil([] { return false; }, 100);
        ASSERT_EQ(gNet->GetPeers().size(), 1u);
        EXPECT_EQ(gNet->GetPeers().begin()->second.iUserID, tomas);
        EXPECT_EQ(gNet->GetPeers().begin()->second.pPeer->address.port, again.Port());
        EXPECT_EQ(CountEvents("onPeerConnected"), 2);
        EXPECT_EQ(CountEvents("onPeerDisconnected"), 1);
        EXPECT_EQ(Room()->GetPendingCount(), 0u);
        EXPECT_TRUE(Logged("W KM: Dropped the connection from 127.0.0.1:" + std::to_string(oldPort) + ": " +
                           c.dropped));
        for (std::string const &line : Engine().aLog)
            EXPECT_NE(line.rfind("E ", 0), 0u) << line;
        StopGame();
        Events::Clear();
        DeliveredEvents().clear();
    }
}

// Tomas has confirmed; a stranger's host has connected and not confirmed
// yet. What the host broadcasts reaches Tomas only.
TEST_F(KessumNet, BroadcastsReachOnlyConfirmedConnections)
{
    uint32_t const tomas = OpenRoomWithTomas(60000, false);
    ASSERT_NE(tomas, 0u);
    RawClient member;
    Room()->SetMemberHost(tomas, member.Port());
    RawClient stranger;
    auto both = [&](std::function<bool()> const &done, int milliseconds = 5000) {
        return PumpAll({&member, &stranger}, done, milliseconds);
    };
    ASSERT_TRUE(both([&] { return member.bConnected && stranger.bConnected; }));
    member.Send(WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(both([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }));
    // The host's own confirmation is all the stranger has heard.
    ASSERT_TRUE(both([&] { return stranger.aReceived.size() == 1; }));
    std::vector<unsigned char> const message = {9, 0, 0};
    std::vector<unsigned char> const frame = {4, 0, 0, 0, 0};
    gNet->Broadcast(1, true, message.data(), uint32_t(message.size()));
    gNet->Broadcast(2, false, frame.data(), uint32_t(frame.size()));
    EXPECT_TRUE(both([&] {
        return std::find(member.aReceived.begin(), member.aReceived.end(), frame) != member.aReceived.end();
    }));
    EXPECT_NE(std::find(member.aReceived.begin(), member.aReceived.end(), message), member.aReceived.end());
    both([] { return false; }, 300);
    EXPECT_EQ(stranger.aReceived.size(), 1u);
}

// Ines's host confirms before she is a member of the room (an early
// connection); her "_PeerConnectionConfirmed" touches no member, though
// Tomas still waits for his. His own completes the handshake.
TEST_F(KessumNet, AHandshakeAnswerFromOutsideTheRoomTouchesNoMember)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(tomas, 60000, true);
    RawClient outside;
    Room()->SetMemberHost(ines, outside.Port());
    ASSERT_TRUE(outside.PumpUntil([&outside] { return outside.bConnected; }));
    outside.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(outside.PumpUntil([] { return !Room()->GetEarlyConnections().empty(); }));
    Engine().aLog.clear();
    outside.Send({6, 0});
    ASSERT_TRUE(outside.PumpUntil([] { return !Engine().aLog.empty(); }));
    outside.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "W KM: Received _PeerConnectionConfirmed from 22204, who is not in the room"});
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting);
    EXPECT_EQ(Room()->GetPendingCount(), 1u);
    EXPECT_EQ(Room()->Find(ines), nullptr);
    EXPECT_EQ(CountEvents("onPeerConnected"), 0);

    RawClient member;
    Room()->SetMemberHost(tomas, member.Port());
    ASSERT_TRUE(member.PumpUntil([&member] { return member.bConnected; }));
    member.Send(WithIdentity(3, kSteamTomas));
    member.Send({6, 0});
    ASSERT_TRUE(member.PumpUntil([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }));
    EXPECT_EQ(Room()->GetPendingCount(), 0u);
    EXPECT_EQ(CountEvents("onPeerConnected"), 1);
}

// Rhea dials Tomas's host, and her next two frames each take 25 s (ENet's
// clock jumped for both hosts). Her connection came up in the first; what
// she sent then is 25 s old at the second, under the 30 s ENet waits for
// an acknowledgement, so the connection stays, however long ago she first
// asked for it.
TEST_F(KessumNet, AConnectionThisHostDialledOutlivesTwoLongFramesAfterTheDial)
{
    uint32_t const tomas = OpenRoomWithTomas(60000, true);
    ASSERT_NE(tomas, 0u);
    ENetHost *host = OpenLoopbackHost("127.0.0.1", 1);
    ASSERT_NE(host, nullptr);
    Room()->SetMemberHost(tomas, HostPort(host));
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = uint16_t(HostPort(host));
    ENetPeer *dialled = gNet->Dial(address);
    ASSERT_NE(dialled, nullptr);
    bool tomasConnected = false;
    auto serviceTomas = [&] {
        // Loopback datagrams arrive within the sleep.
        for (int i = 0; i < 20; ++i) {
            ENetEvent event{};
            while (enet_host_service(host, &event, 0) > 0) {
                // He confirms as the member he is.
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                    SendPacket(event.peer, 0, WithIdentity(3, kSteamTomas));
                tomasConnected = tomasConnected || event.type == ENET_EVENT_TYPE_CONNECT;
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    auto longFrame = [] {
        enet_time_set(enet_time_get() + 25000);
        FrameSeconds() = 25.0f;
        Frame();
    };
    Frame(); // the request goes
    serviceTomas();
    longFrame(); // the answer is read: the connection is up, "_ConnectConfirmed" goes
    ASSERT_EQ(dialled->state, ENET_PEER_STATE_CONNECTED);
    serviceTomas();
    EXPECT_TRUE(tomasConnected);
    longFrame();
    EXPECT_EQ(dialled->state, ENET_PEER_STATE_CONNECTED);
    ASSERT_EQ(gNet->GetPeers().size(), 1u);
    EXPECT_EQ(gNet->GetPeers().begin()->second.iUserID, tomas);
    enet_host_destroy(host);
    StopGame();
}

} // namespace NetTests
