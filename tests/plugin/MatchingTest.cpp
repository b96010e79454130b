// The room service's base over the tests' own back end: member time-outs,
// lost connections, early connections and joining in one process; the
// handshake, the leave messages and leaving a room between two plug-in
// instances (one in a child process) over ENet on 127.0.0.1.

#include "NetTestSupport.h"

#include "platform/steam/SteamLobbyFile.h"
#include "plugin/matching/MatchingSTEAM.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace MatchingTests {

using namespace NetTestSupport;

class KessumMatching : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        RecordErrorLines();
    }
    // The values of the delivered events of that name.
    static std::vector<float> EventValues(char const *event)
    {
        std::vector<float> values;
        for (Delivered const &d : DeliveredEvents())
            if (d.sEvent == event)
                values.push_back(d.aValues.empty() ? -1.0f : d.aValues[0].GetNumberValue());
        return values;
    }
};

TEST_F(KessumMatching, TwoMembersTimeOutInConsecutiveFrames)
{
    StartServices(kSteamRhea, PortA());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(tomas, 20, false);
    Room()->AddMember(ines, 20, false);
    Engine().aLog.clear();
    // 20 ms - 16 ms leaves 4 ms; the next frame takes both below zero, but
    // only the first times out in it.
    Frame();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Room()->GetMembers()[0].iTimeOut, 4);
    Frame();
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Matching peer timed out: 22203 (peerID=0)",
                                               "M KM: Matching peer disconnected: 22203 (peerID=0)"}));
    EXPECT_EQ(Room()->GetPendingCount(), 1u);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    EXPECT_EQ(Room()->Find(ines)->iStatus, Matching::kConnecting);
    Engine().aLog.clear();
    Frame();
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Matching peer timed out: 22204 (peerID=0)",
                                               "M KM: Matching peer disconnected: 22204 (peerID=0)"}));
    EXPECT_EQ(Room()->GetPendingCount(), 0u);
    EXPECT_EQ(EventValues("onPeerDisconnected"), (std::vector<float>{float(tomas), float(ines)}));
    // Nothing waits any more.
    Engine().aLog.clear();
    Frame();
    EXPECT_TRUE(Log().empty());
}

// Rhea's level load (a frame of 19.5 s) ends; the lobby told of Tomas as
// it ended, or his connection went in it: his time to connect starts after
// that frame, whole, and later frames count in full.
TEST_F(KessumMatching, AMemberWaitedForAsALongFrameEndsHasHisWholeTimeToConnect)
{
    StartServices(kSteamRhea, PortA());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    Room()->EnterRoom(gKessnet->GetMyID());
    FrameSeconds() = 0.016f;
    Frame();
    Room()->AddMemberAsBackEnd(tomas, 20000, false);
    struct Step
    {
        float seconds;
        int left;
    };
    Step const steps[] = {{19.5f, 20000}, {0.016f, 19984}, {19.5f, 484}};
    for (Step const &step : steps) {
        FrameSeconds() = step.seconds;
        Frame();
        ASSERT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting);
        EXPECT_EQ(Room()->Find(tomas)->iTimeOut, step.left);
    }
    // Lost, then waited for again as a frame of 19.5 s ends.
    gMatching->OnPeerDisconnected(tomas, 0);
    ASSERT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    Room()->AwaitAgain(tomas, 20000);
    for (Step const &step : steps) {
        FrameSeconds() = step.seconds;
        Frame();
        ASSERT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting);
        EXPECT_EQ(Room()->Find(tomas)->iTimeOut, step.left);
    }
}

// A member's time to connect (20 s here) counts frame time down as the
// network service counts it: in whole milliseconds, none for a negative or
// NaN frame, all of it for a frame too long for the count, and no further
// than 0.
TEST_F(KessumMatching, FrameTimesOfAnyValueCountAMembersTimeDown)
{
    StartServices(kSteamRhea, PortA());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    Room()->EnterRoom(gKessnet->GetMyID());
    constexpr int kTimedOut = -1;
    struct Case
    {
        char const *name;
        std::vector<float> frames;
        int left; // milliseconds after the frames, or kTimedOut in the last one
    };
    Case const cases[] = {
        {"two 16 ms frames", {0.016f, 0.016f}, 19968},
        {"parts of a millisecond", {0.0169f}, 19984},
        {"negative frames", {-0.5f, -1e6f, -1e6f, -1e6f}, 20000},
        {"negative infinity", {-INFINITY, -INFINITY}, 20000},
        {"NaN", {NAN, NAN, NAN}, 20000},
        {"NaN after all but a millisecond", {19.999f, NAN}, 1},
        {"the last millisecond", {19.999f, 0.001f}, kTimedOut},
        {"a frame of a million seconds", {1e6f}, kTimedOut},
        // 2,147,483.75 s: 2^31 ms as a float, one past the largest int.
        {"a frame of 2^31 ms", {2147483.75f}, kTimedOut},
        {"a frame too long for the count", {1e30f}, kTimedOut},
        {"infinity", {INFINITY}, kTimedOut},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Room()->ClearMembers();
        Room()->AddMember(tomas, 20000, false);
        Engine().aLog.clear();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            ASSERT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting) << "before frame " << i;
            FrameSeconds() = c.frames[i];
            Frame();
        }
        if (c.left == kTimedOut) {
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
            EXPECT_TRUE(Logged("M KM: Matching peer timed out: 22203 (peerID=0)"));
        } else {
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting);
            EXPECT_EQ(Room()->Find(tomas)->iTimeOut, c.left);
            EXPECT_TRUE(Log().empty());
        }
    }
}

// Tomas's host, which this machine dials in the room, confirms its
// connection but never finishes the room's handshake: when his time to
// connect runs out, the connection goes too.
TEST_F(KessumMatching, AMemberThatTimesOutLosesItsConnection)
{
    uint32_t const tomas = OpenRoomWithTomas(1000, true);
    ASSERT_NE(tomas, 0u);
    RawClient client;
    Room()->SetMemberHost(tomas, client.Port());
    ASSERT_TRUE(client.PumpUntil([&client] { return client.bConnected; }));
    client.Send(WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(client.PumpUntil([tomas] { return Room()->Find(tomas)->iPeerID != 0; }));
    EXPECT_EQ(gNet->GetPeers().size(), 1u);
    FrameSeconds() = 1.0f;
    Frame();
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    EXPECT_TRUE(gNet->GetPeers().empty());
    FrameSeconds() = 0.016f;
    EXPECT_TRUE(client.PumpUntil([&client] { return client.bDisconnected; }));
}

TEST_F(KessumMatching, LostConnectionsEarlyConnectionsAndKicks)
{
    StartServices(kSteamRhea, PortA());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(gKessnet->GetMyID());
    // A connection confirmed before its user is a member is kept, and
    // forgotten when that user disconnects.
    gMatching->OnPeerConnected(ines, 3);
    EXPECT_EQ(Room()->GetEarlyConnections().size(), 1u);
    gMatching->OnPeerDisconnected(ines, 3);
    EXPECT_TRUE(Room()->GetEarlyConnections().empty());
    EXPECT_TRUE(Logged("M KM: ...already processed"));

    // A member that disconnects twice raises the event once.
    Room()->AddMember(tomas, 5000, true);
    gMatching->OnPeerConnected(tomas, 2);
    EXPECT_EQ(Room()->Find(tomas)->iPeerID, 2u); // initiator: waits for its confirmation
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnecting);
    Engine().aLog.clear();
    gMatching->OnPeerDisconnected(tomas, 2);
    gMatching->OnPeerDisconnected(tomas, 2);
    Events::ProcessAll();
    EXPECT_EQ(EventValues("onPeerDisconnected"), std::vector<float>{float(tomas)});
    EXPECT_EQ(Room()->Find(tomas)->iPeerID, 0u);
    EXPECT_EQ(Log().back(), "M KM: ...already processed");
    EXPECT_TRUE(Room()->aKicked.empty());

    // The owner with owner kicks on kicks a lost member instead of telling
    // the others.
    Room()->AddMember(ines, 5000, false);
    Room()->SetOwnerKicks(true);
    gMatching->OnPeerDisconnected(ines, 0);
    EXPECT_EQ(Room()->aKicked, std::vector<uint32_t>{ines});
    EXPECT_TRUE(Logged("M KM: Peer 22204 disconnected from me (room owner) -> kicking him out"));

    // A confirmation for a member no longer waiting writes the assertion
    // line and still marks it connected.
    Engine().aLog.clear();
    gMatching->OnPeerConnected(ines, 1);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1].rfind("E Assert in MatchingImpl:", 0), 0u);
    EXPECT_NE(Log()[1].find("\n\nrmember->status == kConnecting"), std::string::npos);
    EXPECT_EQ(Room()->Find(ines)->iStatus, Matching::kConnected);
}

TEST_F(KessumMatching, JoiningRoomsAndUserNames)
{
    StartServices(kSteamRhea, PortA());
    Room()->AddRoom("Harbour", 41);
    gMatching->JoinRoom(1);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kDisconnected);
    EXPECT_TRUE(Logged("W KM: Matching tried to join room with invalid index 1 (out of 1)"));
    gMatching->JoinRoom(0);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnecting);
    EXPECT_TRUE(Logged("M KM: Matching joining room Harbour"));
    EXPECT_EQ(gMatching->GetCurrentCustomInts()[0], 41);
    gMatching->JoinRoom(-1);
    EXPECT_TRUE(Logged("M KM: Joining invitation room"));
    EXPECT_EQ(gMatching->GetCurrentCustomInts()[0], 0);
    EXPECT_EQ(Room()->aJoined, (std::vector<std::string>{"Harbour", ""}));

    uint32_t const tomas = UserIDOf(kSteamTomas);
    Room()->AddMember(tomas, 5000, false, "Tomas");
    EXPECT_EQ(gMatching->GetUserName(gKessnet->GetMyID()), "Rhea");
    EXPECT_EQ(gMatching->GetUserName(tomas), "Tomas");
    EXPECT_EQ(gMatching->GetUserName(99), "INVALID");

    Engine().aLog.clear();
    EXPECT_EQ(GetUserIDFromAIVariable(KVRX::AIVariable(7.9f)), 7u);
    EXPECT_EQ(GetUserIDFromAIVariable(KVRX::AIVariable("7")), 0u);
    EXPECT_EQ(Log(), std::vector<std::string>{"M KM: Trying to convert invalid AIVariable to UserID"});
}

TEST_F(KessumMatching, LeavingTheRoomRaisesItsHandlerOnceAndClosesEveryConnection)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(UserIDOf(kSteamTomas), 5000, false);
    Room()->SetChatStatus(Matching::kConnected);
    Engine().aLog.clear();
    gMatching->LeaveRoom(Matching::kLeftRoomRequested);
    Frame();
    EXPECT_EQ(EventValues("onLeftRoom"), std::vector<float>{0.0f});
    EXPECT_FALSE(gNet->IsHostOpen());
    EXPECT_FALSE(gMatching->IsInRoom());
    EXPECT_TRUE(gMatching->GetMembers().empty());
    EXPECT_EQ(gMatching->GetRoomOwner(), 0u);
    EXPECT_EQ(gMatching->GetChatStatus(), Matching::kDisconnected);
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Left room; reason=0", "M KM: Net shutdown"}));
}

std::vector<unsigned char> LeaveMessage(uint64_t steamID)
{
    std::vector<unsigned char> bytes = {8, 0};
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(steamID >> (8 * i)));
    return bytes;
}

TEST_F(KessumMatching, HandshakeAndLeaveMessagesBetweenTwoInstances)
{
    PortA();
    ChildPeer child([] {
        // Tomas, a member of Rhea's room: waits for Rhea's connection,
        // then tries to send the owner away (ignored), and leaves when the
        // owner asks.
        StartServices(kSteamTomas, PortB());
        if (!gNet->StartHost())
            return std::string("host=0");
        uint32_t const rhea = UserIDOf(kSteamRhea);
        Room()->EnterRoom(rhea);
        Room()->AddMember(rhea, 10000, false);
        Room()->SetMemberHost(rhea, PortA());
        bool const handshake =
            RunUntil([rhea] { return Room()->Find(rhea)->iStatus == Matching::kConnected; }, 8000);
        std::vector<unsigned char> const leave = LeaveMessage(kSteamRhea);
        gNet->Broadcast(0, true, leave.data(), uint32_t(leave.size()));
        bool const left = RunUntil([] { return CountEvents("onLeftRoom") > 0; }, 8000);
        RunUntil([] { return false; }, 100);
        char line[160];
        snprintf(line, sizeof(line), "handshake=%d connected=%d left=%d reason=%g leaves=%d host=%d",
                 handshake, CountEvents("onPeerConnected"), CountEvents("onLeftRoom"),
                 left ? DeliveredEvents().back().aValues[0].GetNumberValue() : -1.0f, Room()->iPlatformLeaves,
                 gNet->IsHostOpen() ? 1 : 0);
        return std::string(line);
    });

    // Rhea owns the room and opens the connection to Tomas.
    uint32_t const tomas = OpenRoomWithTomas(10000, true);
    ASSERT_NE(tomas, 0u);
    Room()->SetMemberHost(tomas, PortB());
    ASSERT_TRUE(TestMatching::Connect(PortB()));
    EXPECT_TRUE(RunUntil([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }, 8000));
    EXPECT_EQ(EventValues("onPeerConnected"), std::vector<float>{float(tomas)});
    EXPECT_EQ(Room()->GetPendingCount(), 0u);

    // Tomas's leave message naming Rhea is not the owner's: ignored.
    EXPECT_TRUE(RunUntil(
        [this] { return Logged("W KM: Ignored _PeerLeave from 22203, who does not own the room"); }, 8000));
    EXPECT_TRUE(gMatching->IsInRoom());
    EXPECT_TRUE(gNet->IsHostOpen());

    // The owner asks Tomas to leave; his connection goes.
    std::vector<unsigned char> const leave = LeaveMessage(kSteamTomas);
    gNet->Broadcast(0, true, leave.data(), uint32_t(leave.size()));
    EXPECT_TRUE(RunUntil([] { return CountEvents("onPeerDisconnected") == 1; }, 8000));
    RunUntil([&child] { return !child.Running(); }, 5000);
    EXPECT_EQ(child.Finish(), "handshake=1 connected=1 left=1 reason=2 leaves=1 host=0");
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    EXPECT_EQ(CountEvents("onLeftRoom"), 0);
}

// Ines, whose connection the owner Rhea opens, times out before she comes;
// then her host connects and confirms, and Tomas after her. The room still
// counts her gone, but the owner's link to her is live: Tomas's report of
// her lost sends nobody away. Once that link goes too, the same report
// asks her to leave.
TEST_F(KessumMatching, TheOwnerKeepsAMemberReportedLostThatConnectedAgainAfterItsTimeOut)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(gKessnet->GetMyID());
    Room()->AddMember(ines, 20, true);
    Room()->AddMember(tomas, 60000, false);
    // 20 ms run out in the second frame of 16 ms.
    Frame();
    Frame();
    ASSERT_EQ(Room()->Find(ines)->iStatus, Matching::kDisconnected);
    EXPECT_EQ(EventValues("onPeerDisconnected"), std::vector<float>{float(ines)});

    RawClient inesHost;
    Room()->SetMemberHost(ines, inesHost.Port());
    ASSERT_TRUE(inesHost.PumpUntil([&inesHost] { return inesHost.bConnected; }));
    inesHost.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(inesHost.PumpUntil([ines] { return Room()->Find(ines)->iPeerID != 0; }));
    // The owner opened her connection: it waits for her answer, so she
    // stays gone for the room.
    EXPECT_EQ(Room()->Find(ines)->iStatus, Matching::kDisconnected);

    RawClient client;
    ASSERT_TRUE(JoinAsMember(client, kSteamTomas));
    ASSERT_EQ(gNet->GetPeers().size(), 2u);
    EXPECT_LT(Room()->Find(ines)->iPeerID, Room()->Find(tomas)->iPeerID);
    auto both = [&](std::function<bool()> const &done, int milliseconds = 5000) {
        return PumpAll({&client, &inesHost}, done, milliseconds);
    };
    both([] { return false; }, 200);
    size_t const toTomas = client.aReceived.size();
    size_t const toInes = inesHost.aReceived.size();

    std::vector<unsigned char> const report = WithIdentity(7, kSteamInes);
    Engine().aLog.clear();
    client.Send(report);
    ASSERT_TRUE(both([] { return !Engine().aLog.empty(); }));
    both([] { return false; }, 300);
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Ignored _PeerDisconnected from 22203: the room owner's "
                                              "connection to 22204 is not lost"});
    EXPECT_EQ(client.aReceived.size(), toTomas);
    EXPECT_EQ(inesHost.aReceived.size(), toInes);

    // Her host goes: the room has counted her gone already.
    enet_peer_disconnect_now(inesHost.pPeer, 0);
    enet_host_flush(inesHost.pHost);
    Engine().aLog.clear();
    ASSERT_TRUE(client.PumpUntil([] { return gNet->GetPeers().size() == 1; }));
    EXPECT_TRUE(Logged("M KM: ...already processed"));
    EXPECT_EQ(EventValues("onPeerDisconnected"), std::vector<float>{float(ines)});
    Engine().aLog.clear();
    client.Send(report);
    ASSERT_TRUE(client.PumpUntil([&client, toTomas] { return client.aReceived.size() > toTomas; }));
    EXPECT_EQ(client.aReceived.back(), WithIdentity(8, kSteamInes));
    EXPECT_EQ(client.aChannels.back(), 0);
    EXPECT_TRUE(client.aReliable.back());
    EXPECT_EQ(Log(),
              std::vector<std::string>{
                  "M KM: Room owner received _PeerDisconnected -> requesting the peer 22204 to leave"});
}

// The Steam back end in place of the tests' own, not yet connected.
void StartSteamBackEnd()
{
    delete gMatching;
    MatchingSTEAM::Create();
    Engine().aLog.clear();
}

std::filesystem::path LobbyFile(uint64_t lobby)
{
    return std::filesystem::path(SteamStandIn::GetAppFolder()) / "lobbies" /
           (std::to_string(lobby) + ".lobby");
}

SteamStandIn::LobbyRecord ReadLobbyFile(uint64_t lobby)
{
    std::ifstream in(LobbyFile(lobby), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SteamStandIn::LobbyRecord record;
    std::string error;
    EXPECT_TRUE(SteamStandIn::ParseLobbyFile(text.str(), record, error)) << error;
    return record;
}

// Writes the lobby as another process would.
void WriteLobbyFile(SteamStandIn::LobbyRecord const &lobby)
{
    std::filesystem::create_directories(LobbyFile(lobby.iLobbyID).parent_path());
    std::ofstream(LobbyFile(lobby.iLobbyID), std::ios::binary) << SteamStandIn::FormatLobbyFile(lobby);
}

// Tomas's public room of four, his host at `port` on the loopback address,
// with him its only member (his player stands in the test runner's parent
// process).
SteamStandIn::LobbyRecord TomasLobby(uint64_t lobbyID, int port)
{
    SteamStandIn::LobbyRecord lobby;
    lobby.iLobbyID = lobbyID;
    lobby.iOwner = kSteamTomas;
    lobby.iType = k_ELobbyTypePublic;
    lobby.iMaxMembers = 4;
    lobby.iServerIP = 0x7f000001;
    lobby.iServerPort = uint16_t(port);
    lobby.Join({kSteamTomas, int(getppid()), "Tomas", {}});
    lobby.mData = {{"kind", "kessum-room"}, {"name", "Tomas's room"}};
    return lobby;
}

// The member of the current room with this user ID, of any back end.
Matching::Member const *MemberOf(uint32_t userID)
{
    for (Matching::Member const &member : gMatching->GetMembers())
        if (member.iUserID == userID)
            return &member;
    return nullptr;
}

// Steam callbacks, then the network part, as kessnet.update runs them.
void SteamFrame()
{
    SteamAPI_RunCallbacks();
    NetTest::Frame();
}

// Tomas's host of one connection at PortB, on any interface.
ENetHost *TomasHost()
{
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = uint16_t(NetTest::PortB());
    return enet_host_create(&address, 1, Net::kChannelCount, 0, 0);
}

// A socket at Tomas's port that takes datagrams and answers none, as a host
// whose every slot is held would; ENET_SOCKET_NULL when it is not bound.
ENetSocket SilentTomasPort()
{
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = uint16_t(NetTest::PortB());
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket != ENET_SOCKET_NULL && enet_socket_bind(socket, &address) != 0) {
        enet_socket_destroy(socket);
        socket = ENET_SOCKET_NULL;
    }
    return socket;
}

// Rhea, with the Steam back end, joins Tomas's room `lobby` (his host at
// PortB) and opens her host, which dials his in her next frame; false when
// a step failed.
bool RheaJoinsTomassRoom(SteamStandIn::LobbyRecord const &lobby);
bool RheaJoinsTomassRoom(uint64_t lobby) { return RheaJoinsTomassRoom(TomasLobby(lobby, NetTest::PortB())); }

// The same with the lobby as given.
bool RheaJoinsTomassRoom(SteamStandIn::LobbyRecord const &lobby)
{
    NetTest::StartServices(kSteamRhea, NetTest::PortA());
    StartSteamBackEnd();
    WriteLobbyFile(lobby);
    gMatching->PlatformConnect(false);
    gMatching->PlatformSearchRooms();
    // Steam may hand its answers over some frames late.
    for (int frame = 0; frame < 10 && gMatching->GetRoomList().empty(); ++frame)
        SteamFrame();
    if (gMatching->GetRoomList().size() != 1u)
        return false;
    gMatching->JoinRoom(0);
    for (int frame = 0; frame < 10 && !gMatching->IsInRoom(); ++frame)
        SteamFrame();
    return gMatching->IsInRoom() && gNet->StartHost();
}

// Rhea leaves (as matching.leaveRoom does) before the answer to her join
// or her room's creation has come: when it comes she is in no room, and
// no lobby lists her, so nobody waits for her.
TEST_F(KessumMatching, TheSteamBackEndLeavesARoomItGaveUpBeforeEnteringIt)
{
    StartServices(kSteamRhea, PortA());
    StartSteamBackEnd();
    ASSERT_TRUE(gNet->StartHost());
    constexpr uint64_t kLobby = 109775240917368521ull;
    WriteLobbyFile(TomasLobby(kLobby, PortB()));
    gMatching->PlatformConnect(false);
    gMatching->PlatformSearchRooms();
    SteamFrame();
    ASSERT_EQ(gMatching->GetRoomList().size(), 1u);

    gMatching->JoinRoom(0);
    gMatching->PlatformLeaveRoom();
    gMatching->LeaveRoom(Matching::kLeftRoomRequested);
    for (int frame = 0; frame < 3; ++frame)
        SteamFrame();
    EXPECT_FALSE(gMatching->IsInRoom());
    EXPECT_TRUE(gMatching->GetMembers().empty());
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kDisconnected);
    EXPECT_EQ(ReadLobbyFile(kLobby).FindMember(kSteamRhea), nullptr);
    EXPECT_EQ(static_cast<MatchingSTEAM *>(gMatching)->GetLobby(), 0u);

    // The same with a room of her own: the lobby made for her goes.
    ASSERT_TRUE(gNet->StartHost());
    gMatching->PlatformCreateAndJoinRoom(4, false, nullptr);
    gMatching->PlatformLeaveRoom();
    gMatching->LeaveRoom(Matching::kLeftRoomRequested);
    for (int frame = 0; frame < 3; ++frame)
        SteamFrame();
    EXPECT_FALSE(gMatching->IsInRoom());
    EXPECT_EQ(static_cast<MatchingSTEAM *>(gMatching)->GetLobby(), 0u);
    size_t lobbies = 0;
    for (auto const &entry : std::filesystem::directory_iterator(LobbyFile(kLobby).parent_path()))
        lobbies += entry.path().extension() == ".lobby" ? 1 : 0;
    EXPECT_EQ(lobbies, 1u); // Tomas's alone
    StopGame();
}

TEST_F(KessumMatching, TheSteamBackEndJoinsALobbyAndConnectsToItsOwner)
{
    StartServices(kSteamRhea, PortA());
    StartSteamBackEnd();
    // Tomas's room (his player stands in the test runner's parent process)
    // with Ines, whose host is not open yet.
    constexpr uint64_t kLobby = 109775240917368521ull;
    SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
    lobby.Join({kSteamInes, int(getppid()), "Ines", {}});
    lobby.mData["ci0"] = "7";
    lobby.mData["ci7"] = "-3";
    WriteLobbyFile(lobby);
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = uint16_t(PortB());
    ENetHost *tomasHost = enet_host_create(&address, 1, Net::kChannelCount, 0, 0);
    ASSERT_NE(tomasHost, nullptr);

    gMatching->PlatformConnect(false);
    EXPECT_EQ(gMatching->PlatformGetConnectionStatus(), Matching::kConnected);
    gMatching->PlatformSearchRooms();
    SteamFrame();
    ASSERT_EQ(gMatching->GetRoomList().size(), 1u);
    EXPECT_EQ(gMatching->GetRoomList()[0].sName, "Tomas's room");
    EXPECT_EQ(gMatching->GetRoomList()[0].aCustomInts[0], 7);
    EXPECT_EQ(gMatching->GetRoomList()[0].aCustomInts[7], -3);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnected);

    gMatching->JoinRoom(0);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnecting);
    SteamFrame();
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnected);
    EXPECT_TRUE(gMatching->IsInRoom());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    EXPECT_EQ(gMatching->GetRoomOwner(), tomas);
    ASSERT_EQ(gMatching->GetMembers().size(), 2u);
    for (Matching::Member const &member : gMatching->GetMembers()) {
        EXPECT_TRUE(member.bInitiator);
        EXPECT_EQ(member.iStatus, Matching::kConnecting);
    }
    EXPECT_EQ(gMatching->GetUserName(ines), "Ines");
    EXPECT_EQ(gMatching->GetPendingCount(), 2u);
    EXPECT_EQ(ReadLobbyFile(kLobby).aMembers.size(), 3u);

    // Once the host is open its port is published and Tomas is dialled;
    // Ines, with no port yet, is not.
    ASSERT_TRUE(gNet->StartHost());
    Engine().aLog.clear();
    SteamFrame();
    EXPECT_EQ(ReadLobbyFile(kLobby).FindMember(kSteamRhea)->mData.at("port"), std::to_string(PortA()));
    EXPECT_EQ(Log(), std::vector<std::string>{"M KM: Matching connecting to 22203 at port " +
                                              std::to_string(PortB())});
    ENetPeer *rheaPeer = nullptr;
    auto serviceTomas = [&] {
        ENetEvent event{};
        while (enet_host_service(tomasHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                rheaPeer = event.peer;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    };
    RunUntil([&] {
        serviceTomas();
        return rheaPeer != nullptr;
    });
    ASSERT_NE(rheaPeer, nullptr);
    SteamFrame();
    EXPECT_EQ(Log().size(), 1u); // dialled once
    // Tomas's host, at the lobby's game server, confirms as the owner.
    std::vector<unsigned char> const confirm = WithIdentity(3, kSteamTomas);
    SendPacket(rheaPeer, 0, confirm);
    EXPECT_TRUE(RunUntil([&] {
        serviceTomas();
        SteamAPI_RunCallbacks();
        Matching::Member const *owner = MemberOf(tomas);
        return owner != nullptr && owner->iPeerID != 0;
    }));

    // Ines leaves: she is no member any more. Then Tomas leaves: the room
    // goes with its owner.
    lobby = ReadLobbyFile(kLobby);
    std::erase_if(lobby.aMembers, [&](auto const &member) { return member.iSteamID == kSteamInes; });
    WriteLobbyFile(lobby);
    SteamFrame();
    EXPECT_EQ(EventValues("onPeerDisconnected"), std::vector<float>{float(ines)});
    ASSERT_EQ(gMatching->GetMembers().size(), 1u);
    EXPECT_EQ(gMatching->GetPendingCount(), 1u);
    lobby.iOwner = kSteamRhea;
    std::erase_if(lobby.aMembers, [&](auto const &member) { return member.iSteamID == kSteamTomas; });
    WriteLobbyFile(lobby);
    SteamFrame();
    EXPECT_TRUE(Logged("M KM: Matching: the room owner left"));
    EXPECT_FALSE(gMatching->IsInRoom());
    EXPECT_FALSE(gNet->IsHostOpen());
    EXPECT_EQ(EventValues("onLeftRoom"), std::vector<float>{float(Matching::kLeftRoomError)});
    EXPECT_FALSE(std::filesystem::exists(LobbyFile(kLobby)));
    enet_host_destroy(tomasHost);
}

// Rhea joins Tomas's room, whose host refuses her first connection: she
// dials again once the delay has passed, and is let in.
// Ends a case of a test: the room is left, the lobby's file removed, and
// the game stops with what its services queued and logged, so that the
// next case starts them afresh.
void EndCase(uint64_t lobby)
{
    gMatching->Shutdown();
    std::filesystem::remove(LobbyFile(lobby));
    Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
    Events::Clear();
    DeliveredEvents().clear();
    Engine().aLog.clear();
}

// Of two members, the one whose Steam ID is lower dials the other: the same
// answer on both sides, whatever order each saw the joins in. The local
// user joins Tomas's room, where Noor (the lowest ID of all) and Ines are,
// and Kai joins before the local user's entry comes back (its frame after
// asking was long); or the local user owns a room that the others enter.
// Were both of a pair to dial, each would wait for the other's
// confirmation for the whole room time; were neither, nobody would.
TEST_F(KessumMatching, TheSteamBackEndDialsTheMembersWhoseIDsAreHigherThanItsOwn)
{
    constexpr uint64_t kSteamKai = kSteamInes + 1;  // "22205"
    constexpr uint64_t kSteamNoor = kSteamRhea - 1; // "22201"
    struct Case
    {
        char const *name;
        uint64_t local;
        bool owns; // the local user owns the room the others enter
        std::map<uint64_t, bool> dials;
    };
    Case const cases[] = {
        {"Rhea joins",
         kSteamRhea,
         false,
         {{kSteamNoor, false}, {kSteamTomas, true}, {kSteamInes, true}, {kSteamKai, true}}},
        {"Ines joins",
         kSteamInes,
         false,
         {{kSteamNoor, false}, {kSteamTomas, false}, {kSteamRhea, false}, {kSteamKai, true}}},
        {"Noor joins",
         kSteamNoor,
         false,
         {{kSteamTomas, true}, {kSteamInes, true}, {kSteamRhea, true}, {kSteamKai, true}}},
        {"Rhea owns", kSteamRhea, true, {{kSteamNoor, false}, {kSteamKai, true}}},
        {"Kai owns", kSteamKai, true, {{kSteamNoor, false}, {kSteamRhea, false}}},
    };
    constexpr uint64_t kLobby = 109775240917368521ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        StartServices(c.local, PortA());
        StartSteamBackEnd();
        gMatching->PlatformConnect(false);
        SteamStandIn::LobbyRecord lobby;
        if (c.owns) {
            gMatching->PlatformCreateAndJoinRoom(4, false, nullptr);
            SteamFrame();
            ASSERT_TRUE(gMatching->IsInRoom());
            lobby = ReadLobbyFile(static_cast<MatchingSTEAM *>(gMatching)->GetLobby());
            lobby.Join({kSteamKai == c.local ? kSteamRhea : kSteamKai, int(getppid()), "", {}});
            lobby.Join({kSteamNoor, int(getppid()), "Noor", {}});
            WriteLobbyFile(lobby);
            SteamFrame();
        } else {
            lobby = TomasLobby(kLobby, PortB());
            lobby.iMaxMembers = 5;
            for (uint64_t member : {kSteamNoor, kSteamRhea, kSteamInes})
                if (member != c.local)
                    lobby.Join({member, int(getppid()), "", {}});
            WriteLobbyFile(lobby);
            gMatching->PlatformSearchRooms();
            SteamFrame();
            ASSERT_EQ(gMatching->GetRoomList().size(), 1u);
            gMatching->JoinRoom(0);
            lobby = ReadLobbyFile(kLobby);
            ASSERT_EQ(lobby.aMembers.size(), 4u);
            lobby.Join({kSteamKai, int(getppid()), "Kai", {}});
            WriteLobbyFile(lobby);
            SteamFrame();
            ASSERT_TRUE(gMatching->IsInRoom());
        }
        std::map<uint64_t, bool> dials;
        for (Matching::Member const &member : gMatching->GetMembers()) {
            uint64_t steamID = 0;
            memcpy(&steamID, gKessnet->GetUserIDData(member.iUserID), sizeof(steamID));
            dials[steamID] = member.bInitiator;
        }
        EXPECT_EQ(dials, c.dials);
        EndCase(static_cast<MatchingSTEAM *>(gMatching)->GetLobby());
    }
}

// The host of a member of the room on 127.0.0.1, as a test plays it: it
// confirms each connection as its member, answers the room's handshake as
// the side that waits when `accepts`, and can dial a host, drop its
// connections with a word, or go without one.
class MemberHost
{
public:
    MemberHost(uint64_t steamID, bool accepts) : iSteamID(steamID), bAccepts(accepts)
    {
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = ENET_PORT_ANY;
        pHost = enet_host_create(&any, 2, Net::kChannelCount, 0, 0);
    }
    ~MemberHost() { Close(); }
    MemberHost(MemberHost const &) = delete;
    MemberHost &operator=(MemberHost const &) = delete;
    std::string Port() const
    {
        ENetAddress bound{};
        enet_socket_get_address(pHost->socket, &bound);
        return std::to_string(bound.port);
    }
    void Service()
    {
        ENetEvent event{};
        while (pHost != nullptr && enet_host_service(pHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                ++iConnections;
                SendPacket(event.peer, 0, WithIdentity(3, iSteamID));
                uint16_t const accepted = Net::GetMessageTypeID("_PeerConnectionConfirmed");
                if (bAccepts)
                    SendPacket(event.peer, 0, {uint8_t(accepted), uint8_t(accepted >> 8)});
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                unsigned char const *data = event.packet->data;
                aReceived.push_back({event.channelID, (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0,
                                     std::vector<unsigned char>(data, data + event.packet->dataLength)});
                enet_packet_destroy(event.packet);
            }
        }
    }
    // How many times `bytes` came, on channel 0 and reliably.
    int CountControl(std::vector<unsigned char> const &bytes) const
    {
        return int(std::count_if(aReceived.begin(), aReceived.end(), [&bytes](Received const &received) {
            return received.iChannel == 0 && received.bReliable && received.aBytes == bytes;
        }));
    }
    void Dial(int port)
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = uint16_t(port);
        enet_host_connect(pHost, &address, Net::kChannelCount, 0);
    }
    // Drops its connections, telling the other hosts.
    void Drop()
    {
        for (ENetPeer *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer)
            if (peer->state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(peer, 0);
        enet_host_flush(pHost);
    }
    // Goes without a word.
    void Close()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
        pHost = nullptr;
    }

    struct Received
    {
        int iChannel = 0;
        bool bReliable = false;
        std::vector<unsigned char> aBytes;
    };

    uint64_t iSteamID;
    bool bAccepts;
    ENetHost *pHost = nullptr;
    int iConnections = 0;
    std::vector<Received> aReceived;
};

// The values of the events of that name for one member.
int CountEventsFor(char const *event, uint32_t userID)
{
    int count = 0;
    for (Delivered const &d : DeliveredEvents())
        count +=
            d.sEvent == event && !d.aValues.empty() && d.aValues[0].GetNumberValue() == float(userID) ? 1 : 0;
    return count;
}

// Up to `count` of Rhea's frames, each followed by a look at the hosts
// given (null ones skipped) and a millisecond's rest, until `done`: the
// number of the frame it was done in, 0 when it was not.
int SteamFramesUntil(int count, std::vector<MemberHost *> const &hosts, std::function<bool()> const &done)
{
    for (int frame = 0; frame < count; ++frame) {
        SteamFrame();
        for (MemberHost *host : hosts)
            if (host != nullptr)
                host->Service();
        if (done())
            return frame + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// Lines of the engine's log.error (assertions among them).
int ErrorLines()
{
    return int(std::count_if(Engine().aLog.begin(), Engine().aLog.end(),
                             [](std::string const &line) { return line.rfind("E ", 0) == 0; }));
}

// Rhea joins Tomas's room, where Ines's host, at the port she published,
// answers Rhea's connection (Rhea's Steam ID is the lower), 100 ms a frame.
// Then Ines leaves the room and joins it again with a new host: her process
// drops her connections with a word or goes without one, and Rhea's look
// at the lobby finds her new entry after the old one is gone, or only the
// new one (both came between two of her looks, or within one of her
// frames). Either way Rhea's room loses Ines once, adds her anew and dials
// her new host, and she is connected again within a few frames, with no
// error line.
TEST_F(KessumMatching, TheSteamBackEndConnectsAgainToAMemberWhoLeftAndJoinedAgain)
{
    struct Case
    {
        char const *name;
        bool told;        // her old host drops its connections with a word
        bool seenBetween; // a look of Rhea's sees the lobby without her
    };
    Case const cases[] = {
        {"told, between two looks", true, false},
        {"silent, between two looks", false, false},
        {"silent, seen gone first", false, true},
    };
    constexpr uint64_t kLobby = 109775240917368537ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        auto old = std::make_unique<MemberHost>(kSteamInes, true);
        ASSERT_NE(old->pHost, nullptr);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", old->Port()}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        uint32_t const ines = UserIDOf(kSteamInes);
        FrameSeconds() = 0.1f;
        auto frames = [&](MemberHost &host, std::function<bool()> const &done) {
            for (int frame = 0; frame < 100; ++frame) {
                SteamFrame();
                host.Service();
                if (done())
                    return frame + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        };
        ASSERT_NE(frames(*old, [ines] { return MemberOf(ines)->iStatus == Matching::kConnected; }), 0);
        uint32_t const oldPeer = MemberOf(ines)->iPeerID;

        if (c.told)
            old->Drop();
        old->Close();
        lobby = ReadLobbyFile(kLobby);
        SteamStandIn::LobbyMember entry = *lobby.FindMember(kSteamInes);
        std::erase_if(lobby.aMembers, [](auto const &member) { return member.iSteamID == kSteamInes; });
        WriteLobbyFile(lobby);
        if (c.seenBetween) {
            SteamFrame();
            EXPECT_EQ(MemberOf(ines), nullptr);
        }
        MemberHost again(kSteamInes, true);
        entry.mData = {{"port", again.Port()}};
        lobby.Join(entry);
        WriteLobbyFile(lobby);
        int const in = frames(again, [ines, oldPeer] {
            Matching::Member const *member = MemberOf(ines);
            return member != nullptr && member->iStatus == Matching::kConnected && member->iPeerID != oldPeer;
        });
        EXPECT_GT(in, 0);
        EXPECT_LE(in, 5);
        EXPECT_EQ(again.iConnections, 1);
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", ines), 1);
        EXPECT_EQ(CountEventsFor("onPeerConnected", ines), 2);
        EXPECT_EQ(ErrorLines(), 0);
        EndCase(kLobby);
    }
}

// Rhea is in Tomas's room with Ines, whose ID is higher (Rhea dials her),
// or with Noor, whose ID is lower (Noor dials Rhea), 100 ms a frame. The
// member's host drops its connection, as ENet does when the other side
// was silent past its time-outs, while the lobby still lists the member:
// Rhea's room raises the loss once and waits for the member to connect
// again, within a fresh room time. The side that dials dials again, and
// both are connected again within a few frames, "onPeerConnected" raised
// again and no error line. When the member's host is gone for good, his
// room time runs out with no second "onPeerDisconnected", and he is waited
// for again while the lobby lists him. Kai, connected all the while, hears
// of each loss of the member, and of the time-out that ends his wait, so
// that the room's owner can act on it.
TEST_F(KessumMatching, TheSteamBackEndConnectsAgainToAListedMemberWhoseConnectionWasLost)
{
    constexpr uint64_t kSteamNoor = kSteamRhea - 1;
    constexpr uint64_t kSteamKai = kSteamInes + 1;
    struct Case
    {
        char const *name;
        uint64_t member;
        bool comesBack; // the member's host answers again
    };
    Case const cases[] = {
        {"Rhea dials Ines again", kSteamInes, true},
        {"Noor dials Rhea again", kSteamNoor, true},
        {"Ines's host is gone", kSteamInes, false},
    };
    constexpr uint64_t kLobby = 109775240917368539ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        bool const rheaDials = c.member > kSteamRhea;
        auto host = std::make_unique<MemberHost>(c.member, rheaDials);
        ASSERT_NE(host->pHost, nullptr);
        MemberHost kai(kSteamKai, true);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.iMaxMembers = 5;
        lobby.Join({c.member, int(getppid()), "", {{"port", host->Port()}}});
        lobby.Join({kSteamKai, int(getppid()), "Kai", {{"port", kai.Port()}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        uint32_t const member = UserIDOf(c.member);
        std::vector<unsigned char> const lost =
            WithIdentity(uint8_t(Net::GetMessageTypeID("_PeerDisconnected")), c.member);
        ASSERT_EQ(MemberOf(member)->bInitiator, rheaDials);
        FrameSeconds() = 0.1f;
        if (!rheaDials)
            host->Dial(gNet->GetHostPort());
        auto frames = [&](int count, std::function<bool()> const &done) {
            return SteamFramesUntil(count, {host.get(), &kai}, done);
        };
        uint32_t const kaiID = UserIDOf(kSteamKai);
        ASSERT_NE(frames(100,
                         [member, kaiID] {
                             return MemberOf(member)->iStatus == Matching::kConnected &&
                                    MemberOf(kaiID)->iStatus == Matching::kConnected;
                         }),
                  0);
        host->Drop();
        if (!c.comesBack)
            host.reset();
        ASSERT_NE(frames(20, [member] { return CountEventsFor("onPeerDisconnected", member) == 1; }), 0);
        EXPECT_EQ(MemberOf(member)->iStatus, Matching::kConnecting);
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", member), 1);
        if (c.comesBack) {
            if (!rheaDials)
                host->Dial(gNet->GetHostPort());
            int const in =
                frames(100, [member] { return MemberOf(member)->iStatus == Matching::kConnected; });
            EXPECT_GT(in, 0);
            EXPECT_LE(in, 5);
            EXPECT_EQ(host->iConnections, 2);
            EXPECT_EQ(CountEventsFor("onPeerConnected", member), 2);
        } else {
            // 20 s of room time at 100 ms a frame; the lobby still lists
            // him, so he is waited for again.
            std::string const timedOut =
                "M KM: Matching peer timed out: " + std::string(gKessnet->GetUserIDString(member)) +
                " (peerID=0)";
            int const out = frames(300, [this, &timedOut] { return Logged(timedOut); });
            EXPECT_GE(out, MatchingSTEAM::kMemberTimeOut / 100 - 2);
            EXPECT_LE(out, MatchingSTEAM::kMemberTimeOut / 100 + 2);
            EXPECT_EQ(MemberOf(member)->iStatus, Matching::kConnecting);
            EXPECT_EQ(CountEventsFor("onPeerConnected", member), 1);
        }
        frames(5, [] { return false; });
        EXPECT_EQ(kai.CountControl(lost), c.comesBack ? 1 : 2);
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", member), 1);
        EXPECT_EQ(ErrorLines(), 0);
        EndCase(kLobby);
    }
}

// The first connection of a test host that is up, or null.
ENetPeer *ConnectedPeer(MemberHost const &host)
{
    for (ENetPeer *peer = host.pHost->peers; peer < host.pHost->peers + host.pHost->peerCount; ++peer)
        if (peer->state == ENET_PEER_STATE_CONNECTED)
            return peer;
    return nullptr;
}

// Sets a member data entry of `member` in the lobby's file, as his own
// process would.
void SetMemberData(uint64_t lobbyID, uint64_t member, std::string const &key, std::string const &value)
{
    SteamStandIn::LobbyRecord lobby = ReadLobbyFile(lobbyID);
    ASSERT_NE(lobby.FindMember(member), nullptr);
    lobby.FindMember(member)->mData[key] = value;
    WriteLobbyFile(lobby);
}

// Rhea is in Tomas's room with Ines, whose ID is higher (Rhea dials her),
// and Kai, 100 ms a frame. ENet on Ines's side ends their connection
// without a word to Rhea, whose ENet would count it up for half a minute
// more: Ines asks, through her member data, that Rhea dial her again for
// that connection. Rhea drops it as lost and dials again, and both are
// connected again within a few frames. A request that names another
// connection (one already gone), that another member writes for Rhea's
// connection to Ines, or that Ines writes for another dialler, drops
// nothing: nobody but Ines can have Rhea drop her connection to Ines, and
// only that one.
TEST_F(KessumMatching, TheSteamBackEndDialsAgainAMemberWhoAsksForTheConnectionHeLost)
{
    constexpr uint64_t kSteamKai = kSteamInes + 1;
    struct Case
    {
        char const *name;
        uint64_t writer;  // whose member data asks
        uint64_t dialler; // the dialler the request names
        uint32_t otherID; // added to the connection ID the request names
        bool inesLostIt;  // Ines's side ended the connection
    };
    Case const cases[] = {
        {"Ines lost the connection", kSteamInes, kSteamRhea, 0, true},
        {"Ines names another connection", kSteamInes, kSteamRhea, 1, false},
        {"Kai names Rhea's connection to Ines", kSteamKai, kSteamRhea, 0, false},
        {"Ines asks Tomas", kSteamInes, kSteamTomas, 0, false},
    };
    constexpr uint64_t kLobby = 109775240917368547ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        MemberHost ines(kSteamInes, true);
        MemberHost kai(kSteamKai, true);
        ASSERT_NE(ines.pHost, nullptr);
        ASSERT_NE(kai.pHost, nullptr);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.iMaxMembers = 5;
        lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", ines.Port()}}});
        lobby.Join({kSteamKai, int(getppid()), "Kai", {{"port", kai.Port()}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        uint32_t const inesID = UserIDOf(kSteamInes);
        FrameSeconds() = 0.1f;
        auto frames = [&](int count, std::function<bool()> const &done) {
            return SteamFramesUntil(count, {&ines, &kai}, done);
        };
        ASSERT_NE(frames(100,
                         [inesID] {
                             return MemberOf(inesID)->iStatus == Matching::kConnected &&
                                    MemberOf(UserIDOf(kSteamKai))->iStatus == Matching::kConnected;
                         }),
                  0);
        uint32_t const firstPeer = MemberOf(inesID)->iPeerID;
        ENetPeer *peer = ConnectedPeer(ines);
        ASSERT_NE(peer, nullptr);
        uint32_t const connectID = peer->connectID;
        if (c.inesLostIt)
            enet_peer_reset(peer);
        SetMemberData(kLobby, c.writer, "redial" + std::to_string(c.dialler),
                      std::to_string(connectID + c.otherID));
        if (c.inesLostIt) {
            int const in = frames(100, [inesID, firstPeer] {
                return MemberOf(inesID)->iStatus == Matching::kConnected &&
                       MemberOf(inesID)->iPeerID != firstPeer;
            });
            EXPECT_GT(in, 0);
            EXPECT_LE(in, 5);
            EXPECT_EQ(ines.iConnections, 2);
            EXPECT_EQ(CountEventsFor("onPeerDisconnected", inesID), 1);
            EXPECT_EQ(CountEventsFor("onPeerConnected", inesID), 2);
        } else {
            frames(20, [] { return false; });
            EXPECT_EQ(MemberOf(inesID)->iStatus, Matching::kConnected);
            EXPECT_EQ(MemberOf(inesID)->iPeerID, firstPeer);
            EXPECT_EQ(ConnectedPeer(ines), peer);
            EXPECT_EQ(ines.iConnections, 1);
            EXPECT_EQ(CountEventsFor("onPeerDisconnected", inesID), 0);
        }
        EXPECT_EQ(ErrorLines(), 0);
        EndCase(kLobby);
    }
}

// Rhea is in Tomas's room with Noor, whose ID is lower (Noor dials Rhea),
// 100 ms a frame. ENet on Rhea's side ends their connection, its time to
// be acknowledged run out, while Noor's side still counts it up: Rhea's
// room waits for Noor to connect again, and her member data asks Noor to
// dial her again for that connection, which Noor's side does. Both are
// connected again within a few frames.
TEST_F(KessumMatching, TheSteamBackEndAsksTheMemberWhoDialsItToDialAgainForAConnectionItLost)
{
    constexpr uint64_t kSteamNoor = kSteamRhea - 1;
    constexpr uint64_t kLobby = 109775240917368549ull;
    MemberHost noor(kSteamNoor, false);
    ASSERT_NE(noor.pHost, nullptr);
    SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
    lobby.Join({kSteamNoor, int(getppid()), "Noor", {{"port", noor.Port()}}});
    ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
    uint32_t const noorID = UserIDOf(kSteamNoor);
    ASSERT_FALSE(MemberOf(noorID)->bInitiator);
    FrameSeconds() = 0.1f;
    noor.Dial(gNet->GetHostPort());
    ASSERT_NE(SteamFramesUntil(100, {&noor},
                               [noorID] { return MemberOf(noorID)->iStatus == Matching::kConnected; }),
              0);
    ENetPeer *noorsPeer = ConnectedPeer(noor);
    ASSERT_NE(noorsPeer, nullptr);
    uint32_t const connectID = noorsPeer->connectID;

    // Noor's host is not serviced: what Rhea sends reliably is never
    // acknowledged, and ENet on Rhea's side, told to wait a millisecond,
    // ends the connection.
    uint32_t const peerID = MemberOf(noorID)->iPeerID;
    ENetPeer *rheasPeer = gNet->GetPeers().at(peerID).pPeer;
    enet_peer_timeout(rheasPeer, 1, 1, 1);
    unsigned char const bytes[2] = {0, 0};
    gNet->Send(peerID, 1, true, bytes, sizeof(bytes));
    ASSERT_NE(
        SteamFramesUntil(5000, {}, [noorID] { return CountEventsFor("onPeerDisconnected", noorID) == 1; }),
        0);
    EXPECT_EQ(MemberOf(noorID)->iStatus, Matching::kConnecting);
    SteamStandIn::LobbyRecord const seen = ReadLobbyFile(kLobby);
    ASSERT_NE(seen.FindMember(kSteamRhea), nullptr);
    auto const &data = seen.FindMember(kSteamRhea)->mData;
    auto const asked = data.find("redial" + std::to_string(kSteamNoor));
    ASSERT_NE(asked, data.end());
    EXPECT_EQ(asked->second, std::to_string(connectID));

    // Noor's side, seeing its connection named, drops it and dials again.
    enet_peer_reset(noorsPeer);
    noor.Dial(gNet->GetHostPort());
    int const in = SteamFramesUntil(100, {&noor},
                                    [noorID] { return MemberOf(noorID)->iStatus == Matching::kConnected; });
    EXPECT_GT(in, 0);
    EXPECT_LE(in, 5);
    EXPECT_EQ(CountEventsFor("onPeerConnected", noorID), 2);
    EXPECT_EQ(CountEventsFor("onPeerDisconnected", noorID), 1);
    EXPECT_EQ(ErrorLines(), 0);
    EndCase(kLobby);
}

// Rhea is in Tomas's room with Kai, 100 ms a frame, and a member joins
// whose first frame is longer than his time to connect (a level load): Ines,
// whose ID is higher (Rhea dials her) and who publishes her port only
// after it, or Noor, whose ID is lower and who dials Rhea only after it.
// Rhea's room times the member out, raises the loss once, and waits for him
// again with a fresh room time: Rhea dials Ines once her port comes, Noor's
// connection is taken up, and both are connected within a few frames with
// no error line. A second time-out while he is still away is not raised
// again.
TEST_F(KessumMatching, TheSteamBackEndConnectsAListedMemberWhoseTimeToConnectRanOut)
{
    constexpr uint64_t kSteamNoor = kSteamRhea - 1;
    constexpr uint64_t kSteamKai = kSteamInes + 1;
    struct Case
    {
        char const *name;
        uint64_t member;
        int away; // frames of 100 ms before his host shows up
    };
    Case const cases[] = {
        {"Rhea dials Ines", kSteamInes, 210},
        {"Noor dials Rhea", kSteamNoor, 210},
        {"Ines is away for two room times", kSteamInes, 410},
    };
    constexpr uint64_t kLobby = 109775240917368545ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        bool const rheaDials = c.member > kSteamRhea;
        MemberHost host(c.member, rheaDials);
        MemberHost kai(kSteamKai, true);
        ASSERT_NE(host.pHost, nullptr);
        ASSERT_NE(kai.pHost, nullptr);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.iMaxMembers = 5;
        SteamStandIn::LobbyMember entry{c.member, int(getppid()), "", {}};
        if (!rheaDials)
            entry.mData["port"] = host.Port();
        lobby.Join(entry);
        lobby.Join({kSteamKai, int(getppid()), "Kai", {{"port", kai.Port()}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        uint32_t const member = UserIDOf(c.member);
        FrameSeconds() = 0.1f;
        bool back = false;
        auto frames = [&](int count, std::function<bool()> const &done) {
            return SteamFramesUntil(count, {back ? &host : nullptr, &kai}, done);
        };
        frames(c.away, [] { return false; });
        EXPECT_TRUE(Logged("M KM: Matching peer timed out: " +
                           std::string(gKessnet->GetUserIDString(member)) + " (peerID=0)"));
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", member), 1);
        ASSERT_NE(MemberOf(member), nullptr);
        EXPECT_EQ(MemberOf(member)->iStatus, Matching::kConnecting);

        back = true;
        if (rheaDials) {
            lobby = ReadLobbyFile(kLobby);
            lobby.FindMember(c.member)->mData["port"] = host.Port();
            WriteLobbyFile(lobby);
        } else {
            host.Dial(gNet->GetHostPort());
        }
        int const in = frames(100, [member] { return MemberOf(member)->iStatus == Matching::kConnected; });
        EXPECT_GT(in, 0);
        EXPECT_LE(in, 5);
        EXPECT_EQ(host.iConnections, 1);
        EXPECT_EQ(CountEventsFor("onPeerConnected", member), 1);
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", member), 1);
        EXPECT_EQ(ErrorLines(), 0);
        EndCase(kLobby);
    }
}

// Rhea is in Tomas's room with Ines, whose ID is higher (Rhea dials her),
// 100 ms a frame. Ines leaves the room while Rhea's attempt to reach her
// is under way: her host has not answered it, or answered and sent nothing
// since. Once Rhea's look finds Ines gone, the attempt's slot of Rhea's host
// is free again, not held until ENet would give it up.
TEST_F(KessumMatching, TheSteamBackEndFreesTheSlotOfAnAttemptToAMemberWhoLeft)
{
    struct Case
    {
        char const *name;
        bool answers; // Ines's host answers the attempt
    };
    Case const cases[] = {
        {"unanswered", false},
        {"answered, not confirmed", true},
    };
    constexpr uint64_t kLobby = 109775240917368547ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = ENET_PORT_ANY;
        ENetHost *ines = enet_host_create(&any, 1, Net::kChannelCount, 0, 0);
        ASSERT_NE(ines, nullptr);
        ENetAddress bound{};
        ASSERT_EQ(enet_socket_get_address(ines->socket, &bound), 0);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", std::to_string(bound.port)}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        FrameSeconds() = 0.1f;
        auto heldSlots = [&bound] {
            int held = 0;
            ENetHost const *host = gNet->GetHost();
            for (ENetPeer const *peer = host->peers; peer < host->peers + host->peerCount; ++peer)
                held += peer->state != ENET_PEER_STATE_DISCONNECTED && peer->address.port == bound.port;
            return held;
        };
        auto frame = [&] {
            SteamFrame();
            ENetEvent event{};
            while (c.answers && enet_host_service(ines, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < 5; ++i)
            frame();
        ASSERT_EQ(heldSlots(), 1);
        if (c.answers) {
            ASSERT_EQ(ines->peers[0].state, ENET_PEER_STATE_CONNECTED);
        }

        lobby = ReadLobbyFile(kLobby);
        std::erase_if(lobby.aMembers, [](auto const &member) { return member.iSteamID == kSteamInes; });
        WriteLobbyFile(lobby);
        frame();
        EXPECT_EQ(MemberOf(UserIDOf(kSteamInes)), nullptr);
        EXPECT_EQ(heldSlots(), 0);
        EXPECT_EQ(ErrorLines(), 0);
        enet_host_destroy(ines);
        EndCase(kLobby);
    }
}

// Rhea is in Tomas's room with Ines, whose ID is higher (Rhea dials her),
// and Kai, 100 ms a frame, and Steam hands her its lobby callbacks five
// frames after her view of the lobby changed. Ines leaves the room, her host
// dropping its connections with a word: when the loss comes, Rhea's view no
// longer lists her, though the leave has not come yet. Rhea's room counts
// Ines lost for good and does not wait for her to connect again: the loss
// is raised once, Kai hears of it once, and Ines goes from the room when the
// leave comes. Were Rhea to wait, the leave would end that wait as a second
// loss, which Kai would hear of again.
TEST_F(KessumMatching, TheSteamBackEndDoesNotWaitForALostMemberTheLobbyNoLongerLists)
{
    constexpr uint64_t kSteamKai = kSteamInes + 1;
    constexpr uint64_t kLobby = 109775240917368541ull;
    setenv("VANTILE_STEAM_DELAY_PUMPS", "5", 1);
    auto host = std::make_unique<MemberHost>(kSteamInes, true);
    MemberHost kai(kSteamKai, true);
    ASSERT_NE(host->pHost, nullptr);
    ASSERT_NE(kai.pHost, nullptr);
    SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
    lobby.iMaxMembers = 5;
    lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", host->Port()}}});
    lobby.Join({kSteamKai, int(getppid()), "Kai", {{"port", kai.Port()}}});
    ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
    uint32_t const ines = UserIDOf(kSteamInes);
    uint32_t const kaiID = UserIDOf(kSteamKai);
    FrameSeconds() = 0.1f;
    auto frames = [&](int count, std::function<bool()> const &done) {
        return SteamFramesUntil(count, {host.get(), &kai}, done);
    };
    ASSERT_NE(frames(100,
                     [ines, kaiID] {
                         return MemberOf(ines)->iStatus == Matching::kConnected &&
                                MemberOf(kaiID)->iStatus == Matching::kConnected;
                     }),
              0);

    lobby = ReadLobbyFile(kLobby);
    std::erase_if(lobby.aMembers, [](auto const &member) { return member.iSteamID == kSteamInes; });
    WriteLobbyFile(lobby);
    host->Drop();
    host.reset();
    ASSERT_NE(frames(4, [ines] { return CountEventsFor("onPeerDisconnected", ines) == 1; }), 0);
    // The leave is still on its way.
    ASSERT_NE(MemberOf(ines), nullptr);
    EXPECT_EQ(MemberOf(ines)->iStatus, Matching::kDisconnected);
    EXPECT_NE(frames(20, [ines] { return MemberOf(ines) == nullptr; }), 0);
    frames(3, [] { return false; });
    EXPECT_EQ(kai.CountControl(WithIdentity(uint8_t(Net::GetMessageTypeID("_PeerDisconnected")), kSteamInes)),
              1);
    EXPECT_EQ(CountEventsFor("onPeerDisconnected", ines), 1);
    EXPECT_FALSE(Logged("M KM: Matching waits for " + std::string(gKessnet->GetUserIDString(ines)) +
                        " to connect again"));
    EXPECT_EQ(ErrorLines(), 0);
    EndCase(kLobby);
}

// Rhea is in Tomas's room with Ines, whose ID is higher (Rhea dials her),
// 100 ms a frame. Ines's host takes Rhea's datagrams and answers none (its
// frame is long, or its slots are all held), and Ines leaves the room while
// Rhea's attempt waits for an answer. She joins again with a new host, seen
// in the same look of Rhea's as her leave, or after a look that saw her
// gone. Rhea dials the new host at once, not once the old attempt's time
// and the delay before another have passed (4 s), and the two are
// connected again within a few frames.
TEST_F(KessumMatching, TheSteamBackEndDialsAtOnceAMemberWhoLeftDuringAnAttemptAndJoinedAgain)
{
    struct Case
    {
        char const *name;
        bool seenBetween; // a look of Rhea's sees the lobby without her
    };
    Case const cases[] = {
        {"between two looks", false},
        {"seen gone first", true},
    };
    constexpr uint64_t kLobby = 109775240917368543ull;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = ENET_PORT_ANY;
        ENetSocket silent = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ASSERT_NE(silent, ENET_SOCKET_NULL);
        ENetAddress bound{};
        ASSERT_EQ(enet_socket_bind(silent, &any), 0);
        ASSERT_EQ(enet_socket_get_address(silent, &bound), 0);
        SteamStandIn::LobbyRecord lobby = TomasLobby(kLobby, PortB());
        lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", std::to_string(bound.port)}}});
        ASSERT_TRUE(RheaJoinsTomassRoom(lobby));
        uint32_t const ines = UserIDOf(kSteamInes);
        FrameSeconds() = 0.1f;
        std::string const dialled = "M KM: Matching connecting to " +
                                    std::string(gKessnet->GetUserIDString(ines)) + " at port " +
                                    std::to_string(bound.port);
        for (int frame = 0; frame < 5 && !Logged(dialled); ++frame)
            SteamFrame();
        ASSERT_TRUE(Logged(dialled));
        SteamFrame();

        lobby = ReadLobbyFile(kLobby);
        SteamStandIn::LobbyMember entry = *lobby.FindMember(kSteamInes);
        std::erase_if(lobby.aMembers, [](auto const &member) { return member.iSteamID == kSteamInes; });
        WriteLobbyFile(lobby);
        if (c.seenBetween) {
            SteamFrame();
            EXPECT_EQ(MemberOf(ines), nullptr);
        }
        MemberHost again(kSteamInes, true);
        ASSERT_NE(again.pHost, nullptr);
        entry.mData = {{"port", again.Port()}};
        lobby.Join(entry);
        WriteLobbyFile(lobby);
        int in = 0;
        for (int frame = 0; frame < 60 && in == 0; ++frame) {
            SteamFrame();
            again.Service();
            Matching::Member const *member = MemberOf(ines);
            if (member != nullptr && member->iStatus == Matching::kConnected)
                in = frame + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(in, 0);
        EXPECT_LE(in, 5);
        EXPECT_EQ(again.iConnections, 1);
        EXPECT_EQ(ErrorLines(), 0);
        enet_socket_destroy(silent);
        EndCase(kLobby);
    }
}

// A file beside the stand-in's folders by which the two processes of a
// test tell each other where they are.
std::filesystem::path Signal(char const *name)
{
    char const *root = getenv("VANTILE_STEAM_ROOT");
    return std::filesystem::path(root != nullptr ? root : ".") / name;
}

// The player of the local user finds the one room there is, joins it and
// opens its host; false when a step failed (in a bounded number of tries).
bool JoinTheRoom()
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        gMatching->PlatformSearchRooms();
        SteamFrame();
        if (!gMatching->GetRoomList().empty()) {
            gMatching->JoinRoom(0);
            SteamFrame();
            return gMatching->IsInRoom() && gNet->StartHost();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs kessnet.update's frames (Steam callbacks, then the network part)
// until `done` or the time is up.
bool SteamRunUntil(std::function<bool()> const &done, int milliseconds)
{
    return NetTest::RunUntil(
        [&done] {
            SteamAPI_RunCallbacks();
            return done();
        },
        milliseconds);
}

// Two whole plug-in instances, each in a process of its own, over the
// stand-in's lobby. Tomas's or Noor's player joins the room of Ines (its
// owner, whose player stands in Rhea's process and never connects), then
// Rhea's: she dials Tomas, whose ID is higher than hers, and Noor dials
// her. He leaves the room and joins it again at once, his host at the same
// port, while Rhea's frame is long (0.5 s or 2 s), or between two of her
// ordinary frames. Within a few seconds both count each other connected
// again, Rhea has raised his loss once, and neither has written an error
// line.
TEST_F(KessumMatching, TwoPlayersConnectAgainWhenOneLeavesAndJoinsAgainDuringTheOthersFrame)
{
    constexpr uint64_t kSteamNoor = kSteamRhea - 1;
    struct Case
    {
        char const *name;
        float longFrame;   // seconds of Rhea's frame while he leaves and joins again; 0: none
        uint64_t rejoiner; // Tomas, whom Rhea dials, or Noor, who dials Rhea
    };
    Case const cases[] = {
        {"Tomas, in an ordinary frame", 0.0f, kSteamTomas},
        {"Tomas, during a frame of 0.5 s", 0.5f, kSteamTomas},
        {"Tomas, during a frame of 2 s", 2.0f, kSteamTomas},
        {"Noor, in an ordinary frame", 0.0f, kSteamNoor},
        {"Noor, during a frame of 0.5 s", 0.5f, kSteamNoor},
        {"Noor, during a frame of 2 s", 2.0f, kSteamNoor},
    };
    constexpr uint64_t kLobby = 109775240917368541ull;
    PortA();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        for (char const *name : {"go", "done"})
            std::filesystem::remove(Signal(name));
        ChildPeer child([&c] {
            StartServices(c.rejoiner, PortB());
            StartSteamBackEnd();
            gMatching->PlatformConnect(false);
            // Ines's room, as her player made it.
            SteamStandIn::LobbyRecord lobby;
            lobby.iLobbyID = kLobby;
            lobby.iOwner = kSteamInes;
            lobby.iType = k_ELobbyTypePublic;
            lobby.iMaxMembers = 4;
            lobby.Join({kSteamInes, int(getppid()), "Ines", {}});
            lobby.mData = {{"kind", "kessum-room"}, {"name", "Ines's room"}};
            WriteLobbyFile(lobby);
            if (!JoinTheRoom())
                return std::string("joined=0");
            uint32_t const rhea = UserIDOf(kSteamRhea);
            auto connected = [rhea] {
                Matching::Member const *member = MemberOf(rhea);
                return member != nullptr && member->iStatus == Matching::kConnected;
            };
            bool const first = SteamRunUntil(connected, 20000);
            SteamRunUntil([] { return std::filesystem::exists(Signal("go")); }, 20000);
            // Leaves and joins again in one go, as a script may.
            gMatching->PlatformLeaveRoom();
            gMatching->LeaveRoom(Matching::kLeftRoomRequested);
            if (!JoinTheRoom())
                return std::string("rejoined=0");
            bool const again = SteamRunUntil(connected, 20000);
            SteamRunUntil([] { return std::filesystem::exists(Signal("done")); }, 20000);
            char line[96];
            snprintf(line, sizeof(line), "first=%d again=%d errors=%d", first, again, ErrorLines());
            gMatching->Shutdown();
            return std::string(line);
        });

        // Rhea joins once Tomas is in.
        StartServices(kSteamRhea, PortA());
        StartSteamBackEnd();
        gMatching->PlatformConnect(false);
        auto rejoinerListed = [&c] {
            std::ifstream in(LobbyFile(kLobby), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            SteamStandIn::LobbyRecord seen;
            std::string error;
            return SteamStandIn::ParseLobbyFile(text.str(), seen, error) &&
                   seen.FindMember(c.rejoiner) != nullptr;
        };
        for (int wait = 0; wait < 2000 && !rejoinerListed(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(rejoinerListed());
        ASSERT_TRUE(JoinTheRoom());
        uint32_t const rejoiner = UserIDOf(c.rejoiner);
        ASSERT_TRUE(MemberOf(rejoiner) != nullptr);
        EXPECT_EQ(MemberOf(rejoiner)->bInitiator, c.rejoiner == kSteamTomas);
        EXPECT_TRUE(SteamRunUntil(
            [rejoiner] {
                return MemberOf(rejoiner) != nullptr && MemberOf(rejoiner)->iStatus == Matching::kConnected;
            },
            20000));

        std::ofstream(Signal("go")) << "go";
        if (c.longFrame > 0.0f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(int(c.longFrame * 1000.0f)));
            FrameSeconds() = c.longFrame;
            SteamFrame();
            FrameSeconds() = 0.016f;
        }
        auto const start = std::chrono::steady_clock::now();
        bool const again = SteamRunUntil(
            [rejoiner] {
                Matching::Member const *member = MemberOf(rejoiner);
                return member != nullptr && member->iStatus == Matching::kConnected &&
                       CountEventsFor("onPeerConnected", rejoiner) == 2;
            },
            20000);
        double const seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(again);
        EXPECT_LT(seconds, 8.0);
        EXPECT_EQ(CountEventsFor("onPeerDisconnected", rejoiner), 1);
        std::ofstream(Signal("done")) << "done";
        SteamRunUntil([&child] { return !child.Running(); }, 20000);
        EXPECT_EQ(child.Finish(), "first=1 again=1 errors=0");
        EXPECT_EQ(ErrorLines(), 0);
        EndCase(kLobby);
    }
}

TEST_F(KessumMatching, TheSteamBackEndDialsAgainAfterAFailedAttempt)
{
    ENetHost *tomasHost = TomasHost();
    ASSERT_NE(tomasHost, nullptr);
    ASSERT_TRUE(RheaJoinsTomassRoom(109775240917368523ull));

    int refused = 0;
    ENetPeer *rheaPeer = nullptr;
    auto serviceTomas = [&] {
        ENetEvent event{};
        while (enet_host_service(tomasHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && refused == 0) {
                enet_peer_disconnect_now(event.peer, 0);
                ++refused;
            } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
                rheaPeer = event.peer;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    };
    Engine().aLog.clear();
    // The delay is frame time, 16 ms a frame.
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            ++frames;
            SteamAPI_RunCallbacks();
            serviceTomas();
            return rheaPeer != nullptr;
        },
        10000));
    EXPECT_GE(frames * 16, int(MatchingSTEAM::kRedialDelay));
    EXPECT_EQ(refused, 1);
    std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
    EXPECT_EQ(std::count(Engine().aLog.begin(), Engine().aLog.end(), dial), 2);
    std::vector<unsigned char> const confirm = WithIdentity(3, kSteamTomas);
    SendPacket(rheaPeer, 0, confirm);
    uint32_t const tomas = UserIDOf(kSteamTomas);
    EXPECT_TRUE(RunUntil([&] {
        SteamAPI_RunCallbacks();
        serviceTomas();
        return MemberOf(tomas) != nullptr && MemberOf(tomas)->iPeerID != 0;
    }));
    // A live attempt is not dialled again.
    RunUntil(
        [&] {
            SteamAPI_RunCallbacks();
            serviceTomas();
            return false;
        },
        1500);
    EXPECT_EQ(std::count(Engine().aLog.begin(), Engine().aLog.end(), dial), 2);
    gMatching->Shutdown();
    enet_host_destroy(tomasHost);
}

// Rhea joins Tomas's room while his port takes datagrams and answers none,
// as a host whose every slot is held would. Each attempt is given up after
// 3 s of the room's clock and made again 1 s later, 100 ms a frame: five
// attempts within her 20 s to connect, at frames 1, 41, 81, 121 and 161.
// Tomas's host opens at frame 100 and answers the attempt of frame 121, and
// she is in.
TEST_F(KessumMatching, TheSteamBackEndGivesUpAnUnansweredAttemptAndDialsAgainOnTheRoomsClock)
{
    ENetSocket silent = SilentTomasPort();
    ASSERT_NE(silent, ENET_SOCKET_NULL);
    ASSERT_TRUE(RheaJoinsTomassRoom(109775240917368527ull));

    uint32_t const tomas = UserIDOf(kSteamTomas);
    std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
    ENetHost *tomasHost = nullptr;
    bool confirmed = false;
    // The back end registered the room's messages after the tests' own.
    uint16_t const accepted = Net::GetMessageTypeID("_PeerConnectionConfirmed");
    std::vector<int> dials;
    int peerAt = 0;
    Engine().aLog.clear();
    FrameSeconds() = 0.1f;
    for (int frame = 1; frame < 200; ++frame) {
        if (frame == 100) {
            enet_socket_destroy(silent);
            tomasHost = TomasHost();
            ASSERT_NE(tomasHost, nullptr);
        }
        size_t const lines = Engine().aLog.size();
        SteamFrame();
        if (std::count(Engine().aLog.begin() + long(lines), Engine().aLog.end(), dial) > 0)
            dials.push_back(frame);
        ENetEvent event{};
        while (tomasHost != nullptr && enet_host_service(tomasHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && !confirmed) {
                std::vector<unsigned char> const confirm = WithIdentity(3, kSteamTomas);
                SendPacket(event.peer, 0, confirm);
                SendPacket(event.peer, 0, {uint8_t(accepted), uint8_t(accepted >> 8)});
                confirmed = true;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
        if (peerAt == 0 && MemberOf(tomas)->iPeerID != 0)
            peerAt = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dials, (std::vector<int>{1, 41, 81, 121}));
    EXPECT_GT(peerAt, 121);
    EXPECT_EQ(MemberOf(tomas)->iStatus, Matching::kConnected);
    EXPECT_NE(MemberOf(tomas)->iPeerID, 0u);
    gMatching->Shutdown();
    if (tomasHost != nullptr)
        enet_host_destroy(tomasHost);
}

// Rhea joins Tomas's room. His host answers her first attempt and then
// forgets it without a word, as a host that dropped or replaced the
// connection does, before or after it confirmed it: her side of it stays up.
// 100 ms a frame, she dials at frame 1 and the connection is up at frame 3;
// 5 s of the room's clock later (frame 53) she gives it up, dials again 1 s
// later (frame 63), and that attempt, which Tomas's host takes up, brings
// her in within her 20 s.
TEST_F(KessumMatching, TheSteamBackEndDialsAgainWhenItsConnectionIsNotConfirmed)
{
    struct Case
    {
        char const *name;
        bool confirmFirst; // Tomas's host confirms the first connection before it forgets it
    };
    Case const cases[] = {
        {"forgotten before it confirmed", false},
        {"forgotten after it confirmed", true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ENetHost *tomasHost = TomasHost();
        ASSERT_NE(tomasHost, nullptr);
        ASSERT_TRUE(RheaJoinsTomassRoom(109775240917368529ull));

        uint32_t const tomas = UserIDOf(kSteamTomas);
        // The back end registered the room's messages after the tests' own.
        uint16_t const accepted = Net::GetMessageTypeID("_PeerConnectionConfirmed");
        std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
        auto send = [](ENetPeer *peer, std::vector<unsigned char> const &bytes) {
            SendPacket(peer, 0, bytes);
        };
        int connections = 0;
        std::vector<int> dials;
        int in = 0;
        Engine().aLog.clear();
        FrameSeconds() = 0.1f;
        for (int frame = 1; frame < 200 && in == 0; ++frame) {
            size_t const lines = Engine().aLog.size();
            SteamFrame();
            if (std::count(Engine().aLog.begin() + long(lines), Engine().aLog.end(), dial) > 0)
                dials.push_back(frame);
            ENetEvent event{};
            while (enet_host_service(tomasHost, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT && ++connections == 1) {
                    if (c.confirmFirst) {
                        send(event.peer, WithIdentity(3, kSteamTomas));
                        enet_host_flush(tomasHost);
                    }
                    enet_peer_reset(event.peer);
                } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    send(event.peer, WithIdentity(3, kSteamTomas));
                    send(event.peer, {uint8_t(accepted), uint8_t(accepted >> 8)});
                }
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            if (MemberOf(tomas)->iStatus == Matching::kConnected)
                in = frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(dials, (std::vector<int>{1, 63}));
        EXPECT_EQ(connections, 2);
        EXPECT_GT(in, 63);
        EXPECT_LE(in, 66);
        gMatching->Shutdown();
        enet_host_destroy(tomasHost);
        Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
        Events::Clear();
        DeliveredEvents().clear();
    }
}

// Rhea joins Tomas's room. His host confirms her first connection as Tomas
// but hears nothing of hers, as when her confirmation is lost on the way,
// and drops it 3 s later, as a room drops a connection that did not confirm
// in time. 100 ms a frame, she dials at frame 1; the connection goes at
// frame 31 before the room's handshake with Tomas was done, which is no
// loss of a member of hers: she raises no event, tells nobody, and dials
// again a second later; Tomas's host takes that attempt up and she is in
// within her 20 s.
TEST_F(KessumMatching, TheSteamBackEndDialsAgainWhenTheMemberDropsAnUnfinishedConnection)
{
    ENetHost *tomasHost = TomasHost();
    ASSERT_NE(tomasHost, nullptr);
    ASSERT_TRUE(RheaJoinsTomassRoom(109775240917368535ull));
    uint32_t const tomas = UserIDOf(kSteamTomas);
    // The back end registered the room's messages after the tests' own.
    uint16_t const accepted = Net::GetMessageTypeID("_PeerConnectionConfirmed");
    std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
    ENetPeer *first = nullptr;
    int connections = 0;
    std::vector<int> dials;
    int in = 0;
    Engine().aLog.clear();
    DeliveredEvents().clear();
    FrameSeconds() = 0.1f;
    for (int frame = 1; frame < 200 && in == 0; ++frame) {
        if (frame == 31 && first != nullptr) {
            // The first connection is up and confirmed as Tomas's.
            EXPECT_NE(MemberOf(tomas)->iPeerID, 0u);
            enet_peer_disconnect_now(first, 0);
            first = nullptr;
        }
        if (frame == 36) {
            // Nothing of the lost connection is kept for the next.
            EXPECT_EQ(MemberOf(tomas)->iPeerID, 0u);
            EXPECT_EQ(MemberOf(tomas)->iStatus, Matching::kConnecting);
        }
        size_t const lines = Engine().aLog.size();
        SteamFrame();
        if (std::count(Engine().aLog.begin() + long(lines), Engine().aLog.end(), dial) > 0)
            dials.push_back(frame);
        ENetEvent event{};
        while (enet_host_service(tomasHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                SendPacket(event.peer, 0, WithIdentity(3, kSteamTomas));
                if (++connections == 1)
                    first = event.peer;
                else
                    SendPacket(event.peer, 0, {uint8_t(accepted), uint8_t(accepted >> 8)});
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
        if (MemberOf(tomas)->iStatus == Matching::kConnected)
            in = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(dials.size(), 2u);
    EXPECT_EQ(dials[0], 1);
    EXPECT_GE(dials[1], 41);
    EXPECT_LE(dials[1], 42);
    EXPECT_EQ(connections, 2);
    EXPECT_GT(in, dials[1]);
    EXPECT_LE(in, dials[1] + 3);
    Events::ProcessAll();
    EXPECT_EQ(CountEvents("onPeerDisconnected"), 0);
    EXPECT_EQ(CountEvents("onPeerConnected"), 1);
    gMatching->Shutdown();
    enet_host_destroy(tomasHost);
}

// Rhea joins Tomas's room while his port answers nothing, 1 s a frame: her
// attempts start at frames 1, 5, 9, 13 and 17 and are given up 3 s later.
// The last is given up at frame 20, where his 20 s run out too. The slot it
// held is free then: a stranger's request takes it in frame 21, and giving
// up the attempt of a member that timed out leaves it to the stranger. The
// lobby still lists Tomas, so Rhea dials him again in that frame.
TEST_F(KessumMatching, TheSteamBackEndLeavesTheSlotOfAnEndedAttemptToOthers)
{
    ENetSocket silent = SilentTomasPort();
    ASSERT_NE(silent, ENET_SOCKET_NULL);
    ASSERT_TRUE(RheaJoinsTomassRoom(109775240917368531ull));
    uint32_t const tomas = UserIDOf(kSteamTomas);
    std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
    std::vector<int> dials;
    Engine().aLog.clear();
    FrameSeconds() = 1.0f;
    int frame = 0;
    std::string const timedOut = "M KM: Matching peer timed out: 22203 (peerID=0)";
    auto step = [&] {
        size_t const lines = Engine().aLog.size();
        SteamFrame();
        ++frame;
        if (std::count(Engine().aLog.begin() + long(lines), Engine().aLog.end(), dial) > 0)
            dials.push_back(frame);
    };
    while (!Logged(timedOut) && frame < 30)
        step();
    EXPECT_EQ(frame, 20);
    EXPECT_EQ(dials, (std::vector<int>{1, 5, 9, 13, 17}));
    EXPECT_EQ(MemberOf(tomas)->iStatus, Matching::kConnecting);
    HalfOpenStranger stranger("127.0.0.1");
    stranger.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    step();
    EXPECT_EQ(HalfOpenSlots(), 1);
    EXPECT_EQ(dials, (std::vector<int>{1, 5, 9, 13, 17, 21}));
    gMatching->Shutdown();
    enet_socket_destroy(silent);
}

// Rhea joins Tomas's room of four, where Ines and Kai have published the
// ports of their hosts, which answer; Tomas's port answers nothing until
// frame 35, 100 ms a frame. Her attempt to Tomas is given up at frame 31 and
// its slot is free until she dials again at frame 41; a stranger at
// 127.0.0.1 asks from the next of 64 ports no member has published every
// frame from frame 2 and takes it. Her dial to Tomas's published host takes
// the slot from the stranger's unconfirmed connection, and Tomas is in
// within a few frames of it.
TEST_F(KessumMatching, TheSteamBackEndsDialToAMemberTakesTheSlotOfAnUnpublishedAddress)
{
    constexpr uint64_t kSteamKai = 76561197960287933ull; // "22205"
    ENetSocket silent = SilentTomasPort();
    ASSERT_NE(silent, ENET_SOCKET_NULL);
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = ENET_PORT_ANY;
    ENetHost *inesHost = enet_host_create(&any, 1, Net::kChannelCount, 0, 0);
    ENetHost *kaiHost = enet_host_create(&any, 1, Net::kChannelCount, 0, 0);
    ASSERT_NE(inesHost, nullptr);
    ASSERT_NE(kaiHost, nullptr);
    auto portOf = [](ENetHost *host) {
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        return std::to_string(bound.port);
    };
    SteamStandIn::LobbyRecord lobby = TomasLobby(109775240917368533ull, PortB());
    lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", portOf(inesHost)}}});
    lobby.Join({kSteamKai, int(getppid()), "Kai", {{"port", portOf(kaiHost)}}});
    ASSERT_TRUE(RheaJoinsTomassRoom(lobby));

    uint32_t const tomas = UserIDOf(kSteamTomas);
    // The back end registered the room's messages after the tests' own.
    uint16_t const accepted = Net::GetMessageTypeID("_PeerConnectionConfirmed");
    std::string const dial = "M KM: Matching connecting to 22203 at port " + std::to_string(PortB());
    std::vector<std::unique_ptr<HalfOpenStranger>> strangers;
    for (int i = 0; i < 64; ++i) {
        strangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
        ASSERT_TRUE(strangers.back()->Open());
    }
    // Each host confirms as its member and accepts Rhea.
    auto answer = [accepted](ENetHost *host, uint64_t steamID) {
        ENetEvent event{};
        while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                SendPacket(event.peer, 0, WithIdentity(3, steamID));
                SendPacket(event.peer, 0, {uint8_t(accepted), uint8_t(accepted >> 8)});
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    };
    ENetHost *tomasHost = nullptr;
    std::vector<int> dials;
    int in = 0;
    Engine().aLog.clear();
    FrameSeconds() = 0.1f;
    for (int frame = 1; frame < 120 && in == 0; ++frame) {
        if (frame == 35) {
            enet_socket_destroy(silent);
            tomasHost = TomasHost();
            ASSERT_NE(tomasHost, nullptr);
        }
        if (frame >= 2) {
            strangers[size_t(frame % 64)]->Request();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        size_t const lines = Engine().aLog.size();
        SteamFrame();
        if (std::count(Engine().aLog.begin() + long(lines), Engine().aLog.end(), dial) > 0)
            dials.push_back(frame);
        answer(inesHost, kSteamInes);
        answer(kaiHost, kSteamKai);
        answer(tomasHost, kSteamTomas);
        if (MemberOf(tomas)->iStatus == Matching::kConnected)
            in = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(MemberOf(UserIDOf(kSteamInes))->iStatus, Matching::kConnected);
    EXPECT_EQ(MemberOf(UserIDOf(kSteamKai))->iStatus, Matching::kConnected);
    EXPECT_EQ(dials, (std::vector<int>{1, 41}));
    EXPECT_GT(in, 41);
    EXPECT_LE(in, 45);
    EXPECT_TRUE(std::any_of(Engine().aLog.begin(), Engine().aLog.end(), [](std::string const &line) {
        return line.find("a member's host needs its slot") != std::string::npos;
    }));
    gMatching->Shutdown();
    if (tomasHost != nullptr)
        enet_host_destroy(tomasHost);
    else
        enet_socket_destroy(silent);
    enet_host_destroy(inesHost);
    enet_host_destroy(kaiHost);
}

TEST_F(KessumMatching, TheSteamBackEndOwnsTheRoomItCreatesAndTakesInNewcomers)
{
    StartServices(kSteamRhea, PortA());
    StartSteamBackEnd();
    gMatching->PlatformConnect(false);
    ASSERT_TRUE(gNet->StartHost());
    int32_t const ints[Matching::Room::MAX_INTS] = {7, 11, 0, 0, 0, 0, 0, -1};
    gMatching->PlatformCreateAndJoinRoom(9, false, ints);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnecting);
    SteamFrame();
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kConnected);
    EXPECT_TRUE(gMatching->IsInRoom());
    EXPECT_TRUE(gMatching->IsRoomOwner());
    uint64_t const id = static_cast<MatchingSTEAM *>(gMatching)->GetLobby();
    SteamStandIn::LobbyRecord lobby = ReadLobbyFile(id);
    // At most the owner and three connections to it.
    EXPECT_EQ(lobby.iMaxMembers, 4);
    EXPECT_EQ(lobby.iServerIP, 0x7f000001u);
    EXPECT_EQ(lobby.iServerPort, PortA());
    EXPECT_EQ(lobby.mData, (std::map<std::string, std::string>{{"ci0", "7"},
                                                               {"ci1", "11"},
                                                               {"ci2", "0"},
                                                               {"ci3", "0"},
                                                               {"ci4", "0"},
                                                               {"ci5", "0"},
                                                               {"ci6", "0"},
                                                               {"ci7", "-1"},
                                                               {"kind", "kessum-room"},
                                                               {"name", "Rhea"}}));
    // A hidden room is not listed.
    gMatching->PlatformSetRoomInfo(true, ints);
    EXPECT_EQ(ReadLobbyFile(id).iType, k_ELobbyTypePrivate);

    // Tomas joins from another process: his ID is higher, so we dial him.
    lobby = ReadLobbyFile(id);
    lobby.Join({kSteamTomas, int(getppid()), "Tomas", {}});
    WriteLobbyFile(lobby);
    SteamFrame();
    uint32_t const tomas = UserIDOf(kSteamTomas);
    ASSERT_EQ(gMatching->GetMembers().size(), 1u);
    EXPECT_EQ(gMatching->GetMembers()[0].iUserID, tomas);
    EXPECT_TRUE(gMatching->GetMembers()[0].bInitiator);
    EXPECT_EQ(gMatching->GetMembers()[0].iStatus, Matching::kConnecting);
    // The frame as it began which the lobby told of him passed before his
    // time to connect began.
    EXPECT_EQ(gMatching->GetMembers()[0].iTimeOut, MatchingSTEAM::kMemberTimeOut);
    EXPECT_EQ(gMatching->GetUserName(tomas), "Tomas");

    gMatching->Shutdown();
    // Leaving hands the lobby to Tomas.
    lobby = ReadLobbyFile(id);
    EXPECT_EQ(lobby.FindMember(kSteamRhea), nullptr);
    EXPECT_EQ(lobby.iOwner, kSteamTomas);
    EXPECT_EQ(gMatching->PlatformGetConnectionStatus(), Matching::kDisconnected);
}

TEST_F(KessumMatching, TheSteamBackEndDoesNothingBeforeConnecting)
{
    StartServices(kSteamRhea, PortA());
    StartSteamBackEnd();
    gMatching->Update();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(gMatching->PlatformGetConnectionStatus(), Matching::kDisconnected);
    gMatching->PlatformCreateAndJoinRoom(4, false, nullptr);
    EXPECT_EQ(gMatching->GetSearchJoinStatus(), Matching::kDisconnected);
    gMatching->PlatformSendInvitation("", "", nullptr);
    EXPECT_EQ(gMatching->GetInvitationSendStatus(), 1);
    float ping = -1.0f;
    unsigned bandwidth = 0, loss = 9;
    EXPECT_TRUE(gMatching->PlatformGetConnectionInfo(1, ping, bandwidth, loss));
    EXPECT_EQ(ping, 0.0f);
    EXPECT_EQ(bandwidth, 1000u);
    EXPECT_EQ(loss, 0u);
    gMatching->OnPlatformData(nullptr, 0);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].rfind("E Assert in MatchingSTEAM:", 0), 0u);
    EXPECT_NE(Log()[0].find("\n\nNOT_IMPLEMENTED"), std::string::npos);
}

// Zora owns a room that Ines and then Tomas join; their IDs are lower than
// hers, so their hosts dial hers. Ines publishes the port of Tomas's host as
// hers: Tomas's host still confirms as Tomas, and no host is taken for Ines
// but one at the port she published.
TEST_F(KessumMatching, TheSteamBackEndPlacesEachMemberAtItsOwnPublishedPort)
{
    constexpr uint64_t kSteamZora = kSteamInes + 10;
    StartServices(kSteamZora, PortA());
    StartSteamBackEnd();
    gMatching->PlatformConnect(false);
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const loopback = ENET_HOST_TO_NET_32(0x7f000001);
    // Without a room no member can be anywhere.
    EXPECT_FALSE(gMatching->PlatformMayBeMemberAt(loopback, uint16_t(PortB())));
    gMatching->PlatformCreateAndJoinRoom(4, false, nullptr);
    SteamFrame();
    ASSERT_TRUE(gMatching->IsInRoom());
    // Members' hosts are on 127.0.0.1, at a port.
    EXPECT_TRUE(gMatching->PlatformMayBeMemberAt(loopback, uint16_t(PortB())));
    EXPECT_FALSE(gMatching->PlatformMayBeMemberAt(ENET_HOST_TO_NET_32(0x7f000002), uint16_t(PortB())));
    EXPECT_FALSE(gMatching->PlatformMayBeMemberAt(loopback, 0));

    RawClient tomasHost;
    RawClient inesHost;
    uint64_t const id = static_cast<MatchingSTEAM *>(gMatching)->GetLobby();
    SteamStandIn::LobbyRecord lobby = ReadLobbyFile(id);
    std::string const tomasPort = std::to_string(tomasHost.Port());
    lobby.Join({kSteamInes, int(getppid()), "Ines", {{"port", tomasPort}}});
    lobby.Join({kSteamTomas, int(getppid()), "Tomas", {{"port", tomasPort}}});
    WriteLobbyFile(lobby);
    auto pump = [&](std::function<bool()> const &done) {
        return RunUntil([&] {
            SteamAPI_RunCallbacks();
            tomasHost.Service();
            inesHost.Service();
            return done();
        });
    };
    uint32_t const tomas = UserIDOf(kSteamTomas);
    uint32_t const ines = UserIDOf(kSteamInes);
    ASSERT_TRUE(pump([&] {
        return tomasHost.bConnected && inesHost.bConnected && MemberOf(tomas) != nullptr &&
               MemberOf(ines) != nullptr;
    }));
    EXPECT_TRUE(gMatching->PlatformIsMemberAt(tomas, loopback, uint16_t(tomasHost.Port())));
    EXPECT_TRUE(gMatching->PlatformIsMemberAt(ines, loopback, uint16_t(tomasHost.Port())));
    EXPECT_FALSE(gMatching->PlatformIsMemberAt(ines, loopback, uint16_t(inesHost.Port())));
    EXPECT_FALSE(
        gMatching->PlatformIsMemberAt(tomas, ENET_HOST_TO_NET_32(0x7f000002), uint16_t(tomasHost.Port())));
    EXPECT_FALSE(
        gMatching->PlatformIsMemberAt(UserIDOf(76561197960287933ull), loopback, uint16_t(tomasHost.Port())));
    EXPECT_FALSE(gMatching->PlatformIsMemberAt(gKessnet->GetMyID(), loopback, uint16_t(PortA())));

    Engine().aLog.clear();
    tomasHost.Send(WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(pump([tomas] { return MemberOf(tomas)->iStatus == Matching::kConnected; }));
    inesHost.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(pump([&] { return inesHost.bDisconnected; }));
    EXPECT_TRUE(Logged("W KM: Refused the connection from 127.0.0.1:" + std::to_string(inesHost.Port()) +
                       ": member 22204 is not there"));
    EXPECT_EQ(MemberOf(ines)->iStatus, Matching::kConnecting);
    ASSERT_EQ(gNet->GetPeers().size(), 1u);
    EXPECT_EQ(gNet->GetPeers().begin()->second.iUserID, tomas);
    gMatching->Shutdown();
}

} // namespace MatchingTests
