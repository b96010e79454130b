// The game networking service against hosts that try to shut the room's
// members out or hold them up, over real ENet hosts on 127.0.0.1 (and
// 127.0.0.2, where no member of the tests' rooms can be): half-open
// handshakes, a member's flood, one member's word against another, pings
// answered by the wrong host and packets larger than any message.

#include "NetTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NetShutOutTests {

using namespace NetTestSupport;

// A member's time to connect, as the Steam back end gives it.
constexpr int kRoomTimeOut = 20000;

class KessumNetShutOut : public NetTest
{
protected:
    // Rhea's host open, in a room where Tomas is a member that has not
    // connected yet, with the Steam back end's time to connect; his user id.
    static uint32_t OpenRoomWithTomas() { return NetTest::OpenRoomWithTomas(kRoomTimeOut, false); }
};

// The frame's work stays within what the service admits, whatever came:
// unconfirmed connections' a frame (a share for each 100 ms of a long one),
// members' within their allowances, which hold at most what the socket
// holds and 4,096 packets each.
void ExpectBoundedWork()
{
    Net::Work const &work = gNet->GetLastWork();
    int const commands = int(ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS);
    EXPECT_LE(work.iMemberDatagrams, 3 * gNet->GetStrangerShare());
    EXPECT_LE(work.iSends, 3 * 80 * work.iShares + work.iMemberDatagrams * commands);
    EXPECT_LE(work.iCommands, (3 * 16 * work.iShares + work.iMemberDatagrams) * commands);
    EXPECT_LE(work.iMemberEvents, 3 * 4096);
    EXPECT_LE(work.iEvents - work.iMemberEvents, 256 * work.iShares);
    EXPECT_LE(work.iShares, 50);
    EXPECT_LE(work.iErrors, Net::kMaxServicingErrors);
}

// A stranger at 127.0.0.2 sends three connection requests, and three more
// every 20 ms, never answering the host. Tomas's host, a member of the room,
// still connects and confirms within his time to connect, and the refusals
// are told once a second of frame time.
TEST_F(KessumNetShutOut, HandshakesFromWhereNoMemberCanBeTakeNoSlot)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    HalfOpenStranger stranger("127.0.0.2");
    auto lastKnock = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    int frames = 0;
    auto knock = [&] {
        ++frames;
        if (std::chrono::steady_clock::now() - lastKnock < std::chrono::milliseconds(20))
            return;
        lastKnock = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            stranger.Request();
    };
    Engine().aLog.clear();
    RunUntil(
        [&] {
            knock();
            return false;
        },
        300);
    EXPECT_EQ(HalfOpenSlots(), 0);

    RawClient member;
    Room()->SetMemberHost(tomas, member.Port());
    bool confirming = false;
    EXPECT_TRUE(RunUntil(
        [&] {
            knock();
            member.Service();
            if (member.bConnected && !confirming) {
                member.Send(WithIdentity(3, kSteamTomas));
                confirming = true;
            }
            return Room()->Find(tomas)->iStatus == Matching::kConnected;
        },
        10000));
    EXPECT_EQ(HalfOpenSlots(), 0);
    std::string const refused =
        "W KM: Refused the connection from 127.0.0.2:" + std::to_string(stranger.Port()) + ": ";
    ASSERT_FALSE(Engine().aLog.empty());
    EXPECT_EQ(Engine().aLog[0], refused + "no member of the room can be there");
    // 16 ms of frame time a frame.
    EXPECT_GE(CountLinesStartingWith(refused), 1);
    EXPECT_LE(CountLinesStartingWith(refused), frames * 16 / 1000 + 1);
}

// Three strangers at 127.0.0.1, at ports the platform gives as other users'
// hosts, leave their handshakes half open and take every slot. They have the
// time to confirm of any connection, counted in frame time; then Tomas's
// host gets a slot.
TEST_F(KessumNetShutOut, HalfOpenHandshakesFromWhereAMemberMayBeEndAtTheDeadline)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    FrameSeconds() = 0.0f;
    std::vector<std::unique_ptr<HalfOpenStranger>> strangers;
    for (int i = 0; i < Net::kMaxPeers; ++i) {
        strangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
        Room()->SetMemberHost(UserIDOf(kSteamInes + 1 + uint64_t(i)), strangers.back()->Port());
        strangers.back()->Request();
    }
    ASSERT_TRUE(RunUntil([] { return HalfOpenSlots() == Net::kMaxPeers; }));
    RawClient member;
    Room()->SetMemberHost(tomas, member.Port());
    Engine().aLog.clear();
    member.PumpUntil([] { return false; }, 500);
    EXPECT_FALSE(member.bConnected);

    // 4,999 ms leave each 1 ms; the next millisecond ends them, each told.
    FrameSeconds() = 4.999f;
    Frame();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(HalfOpenSlots(), Net::kMaxPeers);
    FrameSeconds() = 0.001f;
    Frame();
    EXPECT_EQ(HalfOpenSlots(), 0);
    std::vector<std::string> dropped;
    for (auto &stranger : strangers)
        dropped.push_back("W KM: Dropped the connection from 127.0.0.1:" + std::to_string(stranger->Port()) +
                          ": it did not confirm within 5000 ms");
    std::vector<std::string> logged = Log();
    std::sort(dropped.begin(), dropped.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, dropped);

    FrameSeconds() = 0.016f;
    ASSERT_TRUE(member.PumpUntil([&member] { return member.bConnected; }, 10000));
    member.Send(WithIdentity(3, kSteamTomas));
    EXPECT_TRUE(member.PumpUntil([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }));
}

// Runs one frame of `milliseconds` of frame time, then frames of none for a
// while, so that what hosts sent in the meantime is handled.
void Advance(int milliseconds)
{
    FrameSeconds() = float(milliseconds) / 1000.0f;
    ASSERT_EQ(NetFrameMilliseconds(), milliseconds);
    NetTest::Frame();
    FrameSeconds() = 0.0f;
    NetTest::RunUntil([] { return false; }, 60);
}

// A frame of `milliseconds`, then two of none, so that what hosts sent in
// the meantime is handled (shorter than Advance, for tests of many steps).
void Pass(int milliseconds)
{
    FrameSeconds() = float(milliseconds) / 1000.0f;
    NetTest::Frame();
    FrameSeconds() = 0.0f;
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        NetTest::Frame();
    }
}

// The slots held by connections from these ports of 127.0.0.1.
int SlotsHeldFrom(std::vector<int> const &ports)
{
    int count = 0;
    ENetHost const *host = gNet->GetHost();
    for (size_t i = 0; i < host->peerCount; ++i)
        count +=
            host->peers[i].state != ENET_PEER_STATE_DISCONNECTED &&
                    std::find(ports.begin(), ports.end(), int(host->peers[i].address.port)) != ports.end()
                ? 1
                : 0;
    return count;
}

// Three strangers at 127.0.0.1, at ports no member has published, send a
// connection request with a new connection ID every 2 s of frame time and
// never answer. Tomas's host, at the port the room gives him, knocks a few
// frames after them: he gets in within his time to connect, the strangers
// hold one slot between them at most, and no stranger holds one for more
// than 5 s of frame time in all.
TEST_F(KessumNetShutOut, RenewedRequestsFromThreeLoopbackPortsLeaveAMemberItsWayIn)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    std::vector<std::unique_ptr<HalfOpenStranger>> strangers;
    std::vector<int> ports;
    for (int i = 0; i < Net::kMaxPeers; ++i) {
        strangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
        ports.push_back(strangers.back()->Port());
    }
    std::unique_ptr<RawClient> member;
    std::map<int, int> firstHeld; // stranger's port -> frame time it first held a slot
    int connectedAt = -1;
    bool confirming = false;
    int mostHeld = 0;    // slots the strangers held in one frame
    int longestHeld = 0; // frame time from a stranger's first slot to its last
    // 16 ms a frame; the strangers ask every 2 s from the first frame,
    // Tomas's host from the tenth; his 20 s run from the first.
    FrameSeconds() = 0.016f;
    for (int frame = 0, time = 0; frame < 10 + 1250; ++frame, time += 16) {
        if (frame % 125 == 0)
            for (auto &stranger : strangers)
                stranger->Request();
        if (frame == 10) {
            member = std::make_unique<RawClient>();
            Room()->SetMemberHost(tomas, member->Port());
        }
        Frame();
        if (member != nullptr)
            member->Service();
        if (member != nullptr && member->bConnected && !confirming) {
            member->Send(WithIdentity(3, kSteamTomas));
            confirming = true;
        }
        if (connectedAt < 0 && Room()->Find(tomas)->iStatus == Matching::kConnected)
            connectedAt = time;
        mostHeld = std::max(mostHeld, SlotsHeldFrom(ports));
        for (int port : ports) {
            if (SlotsHeldFrom({port}) == 0)
                continue;
            firstHeld.emplace(port, time);
            longestHeld = std::max(longestHeld, time - firstHeld[port]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(mostHeld, 1);
    EXPECT_LT(longestHeld, Net::kConfirmDeadline);
    EXPECT_GE(connectedAt, 0);
    EXPECT_LT(connectedAt, kRoomTimeOut);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
    EXPECT_EQ(CountEvents("onPeerDisconnected"), 0);
    // Each stranger had its turn at the one slot.
    EXPECT_EQ(firstHeld.size(), strangers.size());
}

// A stranger at a port of 127.0.0.1 that no member has published renews its
// half-open request every 2 s of frame time: the first slot it held ends 5 s
// after it began, later requests are refused while it keeps asking, and once
// it has asked nothing for 5 s it has a slot and 5 s again.
TEST_F(KessumNetShutOut, ARenewedRequestKeepsItsAddresssFirstTimeToConfirm)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    HalfOpenStranger stranger("127.0.0.1");
    std::string const from = "W KM: Refused the connection from 127.0.0.1:" + std::to_string(stranger.Port());
    std::string const dropped =
        "W KM: Dropped the connection from 127.0.0.1:" + std::to_string(stranger.Port());
    std::string const late = from + ": it did not confirm in time and has not been quiet since";
    std::string const ended = dropped + ": it did not confirm within 5000 ms";
    std::string const replaced = dropped + ": a new connection from there replaces it";
    struct Step
    {
        int advance; // frame time before the step, in milliseconds
        bool request;
        int slots; // held after it
        std::vector<std::string> lines;
    };
    // Frame times from the first request: 0, 2000, 4000, 4999, 5000, 6000,
    // 10999, then quiet until 15999, 20998, 20999.
    Step const steps[] = {
        {0, true, 1, {}},
        {2000, true, 1, {replaced}},
        {2000, true, 1, {replaced}},
        {999, false, 1, {}},
        {1, false, 0, {ended}},
        {1000, true, 0, {late}},
        // 4,999 ms after the last request it has not been quiet.
        {4999, true, 0, {late}},
        {5000, true, 1, {}},
        {4999, false, 1, {}},
        {1, false, 0, {ended}},
    };
    FrameSeconds() = 0.0f;
    int time = 0;
    for (Step const &step : steps) {
        time += step.advance;
        SCOPED_TRACE("at " + std::to_string(time) + " ms");
        Engine().aLog.clear();
        Advance(step.advance);
        if (step.request)
            stranger.Request();
        RunUntil([] { return false; }, 60);
        EXPECT_EQ(HalfOpenSlots(), step.slots);
        EXPECT_EQ(Log(), step.lines);
    }
}

// Two strangers at ports of 127.0.0.1 that no member has published: the
// first takes a slot and the second is refused until the room publishes its
// port. An address that held a slot before it was published has a whole
// time to confirm again from the frame that sees it published. Once their
// times have passed, both (published now) are let in again at once, each
// with a whole time.
TEST_F(KessumNetShutOut, AddressesNoMemberPublishedHoldOneSlotBetweenThem)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    HalfOpenStranger first("127.0.0.1");
    HalfOpenStranger second("127.0.0.1");
    FrameSeconds() = 0.0f;
    Engine().aLog.clear();
    first.Request();
    RunUntil([] { return false; }, 60);
    second.Request();
    RunUntil([] { return false; }, 60);
    EXPECT_EQ(SlotsHeldFrom({first.Port()}), 1);
    EXPECT_EQ(SlotsHeldFrom({second.Port()}), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "W KM: Refused the connection from 127.0.0.1:" + std::to_string(second.Port()) +
                         ": another address no member has published holds a slot"});

    // At 2,000 ms both are published: the second asks again and has until
    // 7,000, and the first's time starts again, also until 7,000.
    Advance(2000);
    Room()->SetMemberHost(UserIDOf(kSteamInes), second.Port());
    Room()->SetMemberHost(UserIDOf(kSteamTomas), first.Port());
    second.Request();
    RunUntil([] { return false; }, 60);
    EXPECT_EQ(HalfOpenSlots(), 2);
    Advance(4999);
    EXPECT_EQ(HalfOpenSlots(), 2);
    Advance(1);
    EXPECT_EQ(HalfOpenSlots(), 0);

    // 1,000 ms after their time ran out, they ask again: a member's host
    // is not held to a time that has passed.
    Engine().aLog.clear();
    Advance(1000);
    first.Request();
    second.Request();
    RunUntil([] { return false; }, 60);
    EXPECT_EQ(HalfOpenSlots(), 2);
    EXPECT_TRUE(Log().empty());
    Advance(4999);
    EXPECT_EQ(HalfOpenSlots(), 2);
    Advance(1);
    EXPECT_EQ(HalfOpenSlots(), 0);
}

// A half-open connection's time to confirm counts frame time as the room
// counts it: negative, infinite-negative and NaN frames give none, a frame
// too long for the count ends it.
TEST_F(KessumNetShutOut, FrameTimesOfAnyValueGiveAConnectionNoMoreTime)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    HalfOpenStranger stranger("127.0.0.1");
    Room()->SetMemberHost(UserIDOf(kSteamTomas), stranger.Port());
    FrameSeconds() = 0.0f;
    stranger.Request();
    RunUntil([] { return HalfOpenSlots() == 1; }, 2000);
    struct Case
    {
        float seconds;
        int slots; // held after a frame of it
    };
    Case const cases[] = {
        {NAN, 1}, {-1e6f, 1}, {-INFINITY, 1}, {-0.5f, 1}, {4.999f, 1}, {NAN, 1}, {1e30f, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        FrameSeconds() = c.seconds;
        Frame();
        EXPECT_EQ(HalfOpenSlots(), c.slots);
    }
}

// Strangers at ports of 127.0.0.1 that no member has published.
class StrangersAtUnpublishedPorts
{
public:
    explicit StrangersAtUnpublishedPorts(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            aStrangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
    }
    int Port(size_t i) const { return aStrangers[i]->Port(); }
    // The strangers from `first` up to `end` ask (again).
    void Ask(size_t first, size_t end)
    {
        for (size_t j = first; j < end; ++j)
            aStrangers[j]->Request();
    }
    // The first `turns` take the slot such ports share in turn, 5 s each,
    // while those before each ask again at least every 2.5 s of frame time,
    // so that none goes quiet; `lastAsks`: also when the last turn ends.
    void TakeTurns(size_t turns, bool lastAsks)
    {
        for (size_t i = 0; i < turns; ++i) {
            SCOPED_TRACE("turn " + std::to_string(i));
            Ask(i, i + 1);
            Ask(0, i);
            Pass(0);
            ASSERT_EQ(SlotsHeldFrom({Port(i)}), 1);
            ASSERT_EQ(HalfOpenSlots(), 1);
            for (int step : {1000, 1500, 2500}) {
                Pass(step);
                if (step < 2500 || i + 1 < turns || lastAsks)
                    Ask(0, i);
            }
            Pass(0);
            ASSERT_EQ(HalfOpenSlots(), 0);
        }
    }

private:
    std::vector<std::unique_ptr<HalfOpenStranger>> aStrangers;
};

// The time to confirm is remembered for kMaxAdmissions addresses. Strangers
// at that many ports and one more, none a member's, take the one slot for
// such ports in turn, 5 s each, and all ask again at least every 2.5 s of
// frame time, so that none goes quiet. Making room for the last one's time
// forgets another: its next request is let in while the others are
// refused.
TEST_F(KessumNetShutOut, TheAddressesWhoseTimeIsRememberedAreBounded)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    StrangersAtUnpublishedPorts strangers(Net::kMaxAdmissions + 1);
    size_t const last = Net::kMaxAdmissions;
    // The last turn ends with no one asking, its slot free.
    strangers.TakeTurns(last + 1, false);
    ASSERT_FALSE(HasFatalFailure());
    // All ask again: one address was forgotten to make room for the last
    // one's time, and it is let in; the others are refused.
    strangers.Ask(0, last + 1);
    Pass(0);
    EXPECT_EQ(HalfOpenSlots(), 1);
    EXPECT_EQ(SlotsHeldFrom({strangers.Port(last)}), 0);
}

// One address holds at most one connection: a stranger's three requests from
// one socket leave one handshake half open, and a host whose connection has
// confirmed cannot open another.
TEST_F(KessumNetShutOut, OneAddressHoldsOneConnection)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    HalfOpenStranger stranger("127.0.0.1");
    Engine().aLog.clear();
    for (int i = 0; i < Net::kMaxPeers; ++i)
        stranger.Request();
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(HalfOpenSlots(), 1);
    // The second request replaced the first, the third the second: told
    // once within the second.
    std::string const address = "127.0.0.1:" + std::to_string(stranger.Port());
    EXPECT_EQ(Log(), std::vector<std::string>{"W KM: Dropped the connection from " + address +
                                              ": a new connection from there replaces it"});

    // A new request from where Tomas's confirmed connection comes means his
    // host began again: the new connection takes the place of the old one,
    // which goes as a lost one does (this room does not wait for him again).
    RawClient member("127.0.0.1", 2);
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    Engine().aLog.clear();
    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = uint16_t(gNet->GetHostPort());
    ENetPeer *second = enet_host_connect(member.pHost, &host, Net::kChannelCount, 0);
    ASSERT_NE(second, nullptr);
    member.PumpUntil([second] { return second->state == ENET_PEER_STATE_CONNECTED; }, 3000);
    member.PumpUntil([] { return false; }, 200);
    EXPECT_EQ(second->state, ENET_PEER_STATE_CONNECTED);
    EXPECT_TRUE(gNet->GetPeers().empty());
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kDisconnected);
    EXPECT_TRUE(Logged("W KM: Dropped the connection from 127.0.0.1:" + std::to_string(member.Port()) +
                       ": a new connection from there replaces it"));
    EXPECT_EQ(HalfOpenSlots(), 1); // the stranger's
    int fromTomas = 0;
    for (ENetPeer *peer = gNet->GetHost()->peers; peer < gNet->GetHost()->peers + gNet->GetHost()->peerCount;
         ++peer)
        fromTomas +=
            peer->state != ENET_PEER_STATE_DISCONNECTED && peer->address.port == member.Port() ? 1 : 0;
    EXPECT_EQ(fromTomas, 1);
}

// Every slot of the host is held: by Tomas's and Ines's confirmed
// connections and by a stranger's handshake from a port no member has
// published. Tomas's host begins again and asks from the same address: its
// old connection's slot is the one the new connection takes, and the
// stranger's slot, which gives way only when no slot would be free, stays.
TEST_F(KessumNetShutOut, AMembersHostThatBeganAgainOnAFullHostTakesItsOldSlot)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    FrameSeconds() = 0.0f;
    Room()->AddMember(UserIDOf(kSteamInes), kRoomTimeOut, false);
    RawClient member("127.0.0.1", 2);
    RawClient ines;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    ASSERT_TRUE(JoinAsMember(ines, kSteamInes));
    HalfOpenStranger stranger("127.0.0.1");
    stranger.Request();
    ASSERT_TRUE(member.PumpUntil([] { return HalfOpenSlots() == 1; }));
    ASSERT_EQ(SlotsHeldFrom({member.Port(), ines.Port(), stranger.Port()}), Net::kMaxPeers);

    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = uint16_t(gNet->GetHostPort());
    ENetPeer *second = enet_host_connect(member.pHost, &host, Net::kChannelCount, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(member.PumpUntil([second] { return second->state == ENET_PEER_STATE_CONNECTED; }, 3000));
    SendPacket(second, 1, WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(member.PumpUntil([tomas] { return Room()->Find(tomas)->iPeerID != 0; }));
    EXPECT_EQ(SlotsHeldFrom({member.Port()}), 1);
    EXPECT_EQ(SlotsHeldFrom({ines.Port()}), 1);
    EXPECT_EQ(SlotsHeldFrom({stranger.Port()}), 1);
    EXPECT_FALSE(Logged("W KM: Dropped the connection from 127.0.0.1:" + std::to_string(stranger.Port()) +
                        ": a member's host needs its slot"));
}

// Tomas floods the host with 2-byte script messages from another thread for
// three seconds: every frame handles a bounded part of them, the frames
// together no more than his allowances give for the frame time that passed
// (16 ms a frame: 128 datagrams and 128 packets, on top of what the socket
// holds and 4,096 packets), and the warnings about them come once a second.
// What the host holds for him stays under its bound: past it his datagrams
// wait, told once, while the host hands out what it holds. When his host
// sends one of them reliably (as ENet does after 65,535 unreliable ones) in
// a datagram that does not fit, the later ones wait for it in ENet, nothing
// can go, and his connection goes, told once. While it stays, his next
// message still arrives.
TEST_F(KessumNetShutOut, AMembersFloodHoldsUpNoFrame)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    Net::RegisterMessageType("Hit", "Game");
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    member.PumpUntil([] { return false; }, 100);
    ENetPeer *const onHost = MemberOnHost(tomas);
    ASSERT_NE(onHost, nullptr);
    size_t const slot = size_t(onHost - gNet->GetHost()->peers);

    Engine().aLog.clear();
    std::atomic<bool> flooding{true};
    // Only this thread uses the member's host until it ends.
    std::thread flood([&member, &flooding] {
        unsigned char const bytes[2] = {9, 0};
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 64; ++i)
                SendPacket(member.pPeer, 1, {bytes, bytes + sizeof(bytes)}, 0);
            ENetEvent event{};
            while (enet_host_service(member.pHost, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
        }
        flooding = false;
    });
    int frames = 0;
    long datagrams = 0;
    long handed = 0;
    while (flooding) {
        gNet->Update();
        ExpectBoundedWork();
        datagrams += gNet->GetLastWork().iMemberDatagrams;
        handed += gNet->GetLastWork().iMemberEvents;
        EXPECT_LE(Net::GetHeld(slot).iAllocations, Net::kMaxHeldAllocations);
        EXPECT_LE(Net::GetHeld(slot).iBytes, Net::kMaxHeldBytes);
        gMatching->Update();
        Events::ProcessAll();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    flood.join();
    EXPECT_GE(frames, 10);
    EXPECT_LE(datagrams, gNet->GetStrangerShare() + 128L * frames);
    EXPECT_LE(handed, 4096 + 128L * frames);
    // Each bad message is two warnings; one message's, and the count held
    // back, once a second of frame time (16 ms a frame).
    int const warnings = CountLinesStartingWith("W KM: ");
    EXPECT_GE(warnings, 2);
    std::string const port = std::to_string(member.Port());
    std::string const dropped =
        "W KM: Dropped the connection from 127.0.0.1:" + port + ": it would make the host hold more than ";
    int const drops = CountLinesStartingWith(dropped);
    int const heldBack =
        CountLinesStartingWith("W KM: Held back datagrams of the connection from 127.0.0.1:" + port +
                               ": the host would hold more than ");
    EXPECT_LE(heldBack, 1);
    EXPECT_LE(warnings, 3 * (frames * 16 / 1000 + 1) + drops + heldBack);
    if (MemberOnHost(tomas) == nullptr) {
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(Net::GetHeld(slot).iAllocations, 0u);
        return;
    }
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);

    member.Send({9, 0, 0});
    EXPECT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 1; }, 20000));
    EXPECT_EQ(DeliveredEvents().back().iSender, tomas);
}

// Tomas, a client of Rhea, pings her; Ines is another member. Only Rhea's
// answer to a ping that waits for one is a round trip.
TEST_F(KessumNetShutOut, OnlyTheServerAnswersAPing)
{
    StartServices(kSteamTomas, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const rhea = UserIDOf(kSteamRhea);
    uint32_t const ines = UserIDOf(kSteamInes);
    Room()->EnterRoom(rhea);
    Room()->AddMember(rhea, kRoomTimeOut, false);
    Room()->AddMember(ines, kRoomTimeOut, false);
    RawClient server;
    RawClient other;
    Room()->SetMemberHost(rhea, server.Port());
    Room()->SetMemberHost(ines, other.Port());
    auto both = [&](std::function<bool()> const &done, int milliseconds = 5000) {
        return PumpAll({&server, &other}, done, milliseconds);
    };
    ASSERT_TRUE(both([&] { return server.bConnected && other.bConnected; }));
    server.Send(WithIdentity(3, kSteamRhea));
    other.Send(WithIdentity(3, kSteamInes));
    ASSERT_TRUE(both([&] { return gNet->GetPeers().size() == 2; }));
    std::vector<unsigned char> const request = {1, 0};
    std::vector<unsigned char> const response = {2, 0};
    auto requests = [&server, &request] {
        return std::count(server.aReceived.begin(), server.aReceived.end(), request);
    };

    struct Case
    {
        char const *name;
        bool ask;         // a frame as a client sends a request first
        RawClient *from;  // who answers
        uint32_t counted; // responses counted after it
    };
    Case const cases[] = {
        {"the server, with no ping asked", false, &server, 0},
        {"another member", true, &other, 0},
        {"the server", false, &server, 1},
        {"the server again", false, &server, 1},
    };
    // Two seconds of frame time a frame: each frame as a client pings.
    FrameSeconds() = 0.0f;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ask) {
            long const before = requests();
            gNet->SetIsClient(rhea);
            ASSERT_TRUE(both([&] { return requests() == before + 1; }));
        }
        int const lastPing = gNet->GetLastPing();
        uint32_t const counted = gNet->GetPingResponseCount();
        c.from->Send(response);
        both([] { return false; }, 200);
        EXPECT_EQ(gNet->GetPingResponseCount(), c.counted);
        if (gNet->GetPingResponseCount() == counted) {
            EXPECT_EQ(gNet->GetLastPing(), lastPing);
        }
    }
}

// Tomas sends a script message of the largest size a message has, then one
// byte larger: the first reaches its handler, the second nothing, and his
// next message on another channel still arrives.
TEST_F(KessumNetShutOut, APacketLargerThanAnyMessageIsRefused)
{
    OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    Net::RegisterMessageType("Hit", "Game");
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));

    // Id 9, one value, a text of `length` bytes and its end.
    auto textMessage = [](size_t length) {
        std::vector<unsigned char> bytes = {9, 0, 1, 2};
        bytes.insert(bytes.end(), length, 'a');
        bytes.push_back(0);
        return bytes;
    };
    std::vector<unsigned char> const largest = textMessage(4091);
    ASSERT_EQ(largest.size(), 4096u);
    member.Send(largest);
    ASSERT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 1; }));
    EXPECT_EQ(DeliveredEvents().back().aTexts[0].size(), 4091u);

    member.Send(textMessage(4092));
    member.PumpUntil([] { return false; }, 500);
    std::vector<unsigned char> const small = {9, 0, 1, 1, 0, 0, 0x80, 0x3f};
    SendPacket(member.pPeer, 0, small);
    ASSERT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 2; }));
    EXPECT_TRUE(DeliveredEvents().back().aValues[0].IsNumber());
    member.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(CountEvents("onRcvHit"), 2);
}

// A stranger at 127.0.0.2 sends two datagrams of 4,200 bytes a frame, more
// than ENet reads into its buffer, around each of Tomas's reliable messages.
// Each costs only itself: every message arrives in the frame it was sent in
// or the next, and the servicing errors are told once a second of frame
// time.
TEST_F(KessumNetShutOut, DatagramsLongerThanENetReadsCostOnlyThemselves)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    Net::RegisterMessageType("Hit", "Game");
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    RawSocket stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Open());
    std::vector<unsigned char> const oversized(4200, 0x5a);
    Engine().aLog.clear();
    DeliveredEvents().clear();
    constexpr int kMessages = 120;
    std::vector<int> arrived(kMessages, -1);
    int frames = 0;
    for (int frame = 0; frame < kMessages + 2; ++frame, ++frames) {
        if (frame < kMessages) {
            stranger.Send(oversized);
            member.Send(HitMessage(float(frame)));
            member.Service();
            stranger.Send(oversized);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        size_t const before = DeliveredEvents().size();
        Frame();
        ExpectBoundedWork();
        NoteHits(arrived, before, frame, tomas);
        member.Service();
    }
    for (int i = 0; i < kMessages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(arrived[size_t(i)], i);
        EXPECT_LE(arrived[size_t(i)], i + 1);
    }
    // 16 ms of frame time a frame: a line a second.
    int const lines = CountLinesStartingWith("W KM: Net servicing error");
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, frames * 16 / 1000 + 1);
    // The lines after the first tell how many were held back.
    int told = 0;
    for (std::string const &line : Log())
        told += line.rfind("W KM: Net servicing error", 0) == 0 &&
                line.find(" more held back)") != std::string::npos;
    EXPECT_EQ(told, lines - 1);
    EXPECT_EQ(CountLinesStartingWith("W KM: "), lines);
}

// What one frame reads of a connection, counted by hand. Of a connection
// that has not confirmed: at most 16 of its datagrams and 80 of its packets
// (a datagram that would pass 80 is dropped with the rest of that frame's).
// Of a confirmed member's, whose allowance is full: all of them. Of either,
// no datagram of more than the 32 commands an ENet host packs into one.
// What is not read is gone: the next frame reads nothing. A stranger's
// datagrams too long for ENet are gone past in the frame they came in, each
// counted as a stranger's.
TEST_F(KessumNetShutOut, AFrameReadsABoundedPartOfAConnectionsDatagrams)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    // A host on 127.0.0.1 no member published, which does not confirm.
    RawClient unconfirmed;
    ASSERT_TRUE(unconfirmed.PumpUntil([&unconfirmed] { return unconfirmed.bConnected; }));
    member.PumpUntil([] { return false; }, 100);
    struct Case
    {
        bool confirmed;
        int perDatagram;
        int datagrams;
        int read; // packets read in the frame
    };
    Case const cases[] = {
        {false, 16, 6, 80}, // five datagrams make 80
        {false, 17, 6, 68}, // the fifth would make 85: it and the sixth are dropped
        {false, 1, 20, 16},   {false, 32, 4, 64}, {false, 33, 4, 0}, {false, 0, 4, 0},
        {true, 16, 6, 96},    {true, 17, 6, 102}, {true, 1, 20, 20}, {true, 32, 4, 128},
        {true, 32, 40, 1280}, {true, 33, 4, 0},   {true, 0, 4, 0},
    };
    uint16_t group = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.confirmed ? "confirmed, " : "unconfirmed, ") << c.perDatagram
                                        << " a datagram, " << c.datagrams << " datagrams");
        RawClient &from = c.confirmed ? member : unconfirmed;
        // What the hosts had to send is read first.
        member.Service();
        unconfirmed.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
        for (int d = 0; d < c.datagrams; ++d) {
            RawDatagram datagram(from.pPeer);
            for (int i = 0; i < c.perDatagram; ++i)
                datagram.Unsequenced(1, ++group);
            datagram.Send(from.pHost);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
        EXPECT_EQ(gNet->GetLastWork().iSends, c.read);
        EXPECT_EQ(gNet->GetLastWork().iEvents, c.read);
        EXPECT_EQ(gNet->GetLastWork().iMemberEvents, c.confirmed ? c.read : 0);
        EXPECT_GE(gNet->GetLastWork().iCommands, c.read);
        Frame();
        EXPECT_EQ(gNet->GetLastWork().iSends, 0);
        EXPECT_EQ(gNet->GetLastWork().iEvents, 0);
    }
    EXPECT_NE(MemberOnHost(tomas), nullptr);

    RawSocket stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Open());
    std::vector<unsigned char> const oversized(4200, 0x5a);
    for (int i = 0; i < 20; ++i)
        stranger.Send(oversized);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Frame();
    EXPECT_EQ(gNet->GetLastWork().iTooLong, 20);
    EXPECT_EQ(gNet->GetLastWork().iStrangers, 20);
    EXPECT_EQ(gNet->GetLastWork().iErrors, 0);
    Frame();
    EXPECT_EQ(gNet->GetLastWork().iTooLong, 0);
}

// Tomas's host sends, sixteen datagrams a frame (three before it confirms,
// so that the numbers do not wrap), empty unreliable packets that wait for
// a reliable one it never sends (ENet holds them until it comes), numbered
// upwards or downwards (ENet then walks all it holds to place each).
// Datagrams of 511 of them are more than any ENet host sends in one and are
// not read. Before he confirms, two datagrams of 32 are read a frame until
// what the host holds for him could pass its bound: nothing of it can go
// then, and his connection is dropped. Once he has confirmed, his datagrams
// cost his allowance more the more ENet holds of his out of order: with
// over 10,000 held, a datagram of 32 costs 79 datagrams or more of the 128
// a frame of 16 ms adds, and the last frames read at most two of his a
// frame; his connection stays, and his next message arrives. No frame does
// more than the bounds admit, and the host never holds more than they allow.
TEST_F(KessumNetShutOut, PacketsHeldBehindAMissingOneStayUnderTheBound)
{
    struct Case
    {
        char const *name;
        int perDatagram;
        bool downwards;
        bool confirmed; // Tomas's connection has confirmed
        bool dropped;
        bool slowed; // ENet holds over 10,000 of his, and a frame reads few of his datagrams
    };
    Case const cases[] = {
        {"511 a datagram, upwards", 511, false, true, false, false},
        {"511 a datagram, downwards", 511, true, true, false, false},
        {"32 a datagram, upwards", 32, false, true, false, true},
        {"32 a datagram, downwards", 32, true, true, false, true},
        {"32 a datagram, downwards, before confirming", 32, true, false, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        StartServices(kSteamRhea, PortA());
        Net::RegisterMessageType("Hit", "Game");
        ASSERT_TRUE(gNet->StartHost());
        uint32_t const tomas = UserIDOf(kSteamTomas);
        Room()->EnterRoom(gKessnet->GetMyID());
        Room()->AddMember(tomas, kRoomTimeOut, false);
        {
            RawClient member;
            if (c.confirmed) {
                ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
            }
            ENetPeer *onHost = nullptr;
            auto connected = [&onHost, &member] {
                for (size_t i = 0; i < gNet->GetHost()->peerCount; ++i)
                    if (gNet->GetHost()->peers[i].state == ENET_PEER_STATE_CONNECTED &&
                        gNet->GetHost()->peers[i].address.port == member.Port())
                        onHost = &gNet->GetHost()->peers[i];
                return onHost != nullptr;
            };
            if (!c.confirmed) {
                Room()->SetMemberHost(tomas, member.Port());
                member.PumpUntil(connected);
            }
            ASSERT_TRUE(connected());
            size_t const slot = size_t(onHost - gNet->GetHost()->peers);
            uint32_t const connectID = onHost->connectID;
            // The reliable packet after the member's next.
            uint16_t const missing = uint16_t(member.pPeer->channels[1].outgoingReliableSequenceNumber + 2);
            Engine().aLog.clear();
            uint16_t number = 0;
            size_t mostHeld = 0;
            int slowFrames = 0; // late frames that began with over 10,000 of his held
            // Datagrams his own ENet host sent (acknowledgements, pings), which
            // come beside the test's and cost little.
            enet_uint32 ownSent = member.pHost->totalSentPackets;
            // Of a connection that has not confirmed, two datagrams of 32
            // a frame are read, 128 blocks (a command and a packet each):
            // 32,768 in 256 frames.
            for (int frame = 0; frame < 280; ++frame) {
                for (int d = 0; d < (c.confirmed ? 16 : 3); ++d) {
                    RawDatagram datagram(member.pPeer);
                    for (int i = 0; i < c.perDatagram; ++i) {
                        ++number;
                        datagram.Unreliable(1, missing, c.downwards ? uint16_t(65535 - number) : number);
                    }
                    ASSERT_LE(datagram.Size(), size_t(ENET_PROTOCOL_MAXIMUM_MTU));
                    datagram.Send(member.pHost);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                bool const live =
                    onHost->connectID == connectID && onHost->state == ENET_PEER_STATE_CONNECTED;
                size_t const heldBefore =
                    live ? enet_list_size(&onHost->channels[1].incomingUnreliableCommands) : 0;
                int const own = int(member.pHost->totalSentPackets - ownSent);
                ownSent = member.pHost->totalSentPackets;
                Frame();
                ExpectBoundedWork();
                Net::Held const held = Net::GetHeld(slot);
                EXPECT_LE(held.iAllocations, Net::kMaxHeldAllocations);
                EXPECT_LE(held.iBytes, Net::kMaxHeldBytes);
                // ENet's own list, apart from the counts: each packet it
                // holds is a command and a packet at least.
                if (onHost->connectID == connectID && onHost->state == ENET_PEER_STATE_CONNECTED) {
                    size_t const waiting = enet_list_size(&onHost->channels[1].incomingUnreliableCommands);
                    mostHeld = std::max(mostHeld, waiting);
                    EXPECT_LE(2 * waiting, Net::kMaxHeldAllocations);
                }
                // One of the test's datagrams then costs over 79,000 of the
                // 128,000 thousandths a 16 ms frame gives: one a frame, two
                // with what was left, beside his host's own.
                if (c.slowed && frame >= 260 && heldBefore > 10000) {
                    ++slowFrames;
                    EXPECT_LE(gNet->GetLastWork().iMemberDatagrams, 2 + own)
                        << "frame " << frame << ", " << heldBefore << " held as it began";
                }
                member.Service();
            }
            std::string const dropped =
                "W KM: Dropped the connection from 127.0.0.1:" + std::to_string(member.Port()) +
                ": it would make the host hold more than ";
            EXPECT_EQ(CountLinesStartingWith(dropped), c.dropped ? 1 : 0);
            if (c.dropped) {
                EXPECT_EQ(MemberOnHost(tomas), nullptr);
                EXPECT_NE(onHost->connectID, connectID);
                EXPECT_GT(mostHeld, size_t(80));
                EXPECT_EQ(Net::GetHeld(slot).iAllocations, 0u);
            } else {
                EXPECT_EQ(mostHeld > 10000, c.slowed);
                EXPECT_EQ(mostHeld > 0, c.slowed);
                EXPECT_EQ(slowFrames > 10, c.slowed);
                member.Send(HitMessage(7));
                EXPECT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 1; }));
            }
        }
        EndGame();
    }
}

// Tomas's host has the service's hold 1,024 empty unreliable packets behind
// a reliable one it never sends, then sends, in frames of no time, datagrams
// of 32 repeats of the first of them: ENet walks past all 1,024 to place
// each, and drops it. Each such datagram takes nine datagrams of his
// allowance (one, and 32 times 1,024 over 4,096), counted by hand: of a
// full allowance (the strangers' share), a ninth of the share is read, the
// rest counted as strangers'. At one a datagram, the repeats would cost a
// frame 32 walks of what ENet holds for each of thousands of datagrams.
TEST_F(KessumNetShutOut, RepeatsOfPacketsHeldFarBackCostTheMembersAllowance)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    member.PumpUntil([] { return false; }, 100);
    ENetPeer *const onHost = MemberOnHost(tomas);
    ASSERT_NE(onHost, nullptr);
    uint16_t const missing = uint16_t(member.pPeer->channels[1].outgoingReliableSequenceNumber + 2);
    auto datagram = [&member, missing](uint16_t first) {
        RawDatagram bytes(member.pPeer);
        for (uint16_t i = 0; i < 32; ++i)
            bytes.Unreliable(1, missing, uint16_t(first + i));
        bytes.Send(member.pHost);
    };
    for (int d = 0; d < 32; ++d)
        datagram(uint16_t(1 + 32 * d));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Frame();
    ASSERT_EQ(enet_list_size(&onHost->channels[1].incomingUnreliableCommands), 1024u);
    FrameSeconds() = 60.0f;
    Frame();
    FrameSeconds() = 0.0f;
    int const share = gNet->GetStrangerShare();
    int const sent = share / 9 + 50;
    int read = 0;
    int strangers = 0;
    for (int left = sent; left > 0; left -= 256) {
        for (int d = 0; d < std::min(left, 256); ++d)
            datagram(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
        read += gNet->GetLastWork().iMemberDatagrams;
        strangers += gNet->GetLastWork().iStrangers;
    }
    FrameSeconds() = 0.016f;
    EXPECT_EQ(read, share / 9);
    EXPECT_EQ(strangers, sent - share / 9);
    EXPECT_EQ(enet_list_size(&onHost->channels[1].incomingUnreliableCommands), 1024u);
    EXPECT_EQ(MemberOnHost(tomas), onHost);
}

// Tomas floods: every 25 frames sixteen datagrams of 511 empty unsequenced
// packets (more than an ENet host packs into one), or every frame sixteen
// of 32 (what a frame takes of him is read, the rest dropped). Ines sends a
// reliable message a frame all the while: each arrives in the frame it was
// sent in or the next.
TEST_F(KessumNetShutOut, AMembersPacketFloodDelaysNoOtherMember)
{
    struct Case
    {
        char const *name;
        int perDatagram;
        int period;
    };
    Case const cases[] = {
        {"511 a datagram every 25 frames", 511, 25},
        {"32 a datagram every frame", 32, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        StartServices(kSteamRhea, PortA());
        Net::RegisterMessageType("Hit", "Game");
        ASSERT_TRUE(gNet->StartHost());
        uint32_t const tomas = UserIDOf(kSteamTomas);
        uint32_t const ines = UserIDOf(kSteamInes);
        Room()->EnterRoom(gKessnet->GetMyID());
        Room()->AddMember(tomas, kRoomTimeOut, false);
        Room()->AddMember(ines, kRoomTimeOut, false);
        {
            RawClient flooder;
            RawClient other;
            ASSERT_TRUE(JoinAsMember(flooder, kSteamTomas));
            ASSERT_TRUE(JoinAsMember(other, kSteamInes));
            DeliveredEvents().clear();
            constexpr int kMessages = 150;
            std::vector<int> arrived(kMessages, -1);
            uint16_t group = 0;
            for (int frame = 0; frame < kMessages + 2; ++frame) {
                if (frame < kMessages) {
                    other.Send(HitMessage(float(frame)));
                    other.Service();
                }
                if (frame % c.period == 0) {
                    for (int d = 0; d < 16; ++d) {
                        RawDatagram datagram(flooder.pPeer);
                        for (int i = 0; i < c.perDatagram; ++i)
                            datagram.Unsequenced(1, ++group);
                        datagram.Send(flooder.pHost);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                size_t const before = DeliveredEvents().size();
                Frame();
                ExpectBoundedWork();
                NoteHits(arrived, before, frame, ines);
                other.Service();
                flooder.Service();
            }
            for (int i = 0; i < kMessages; ++i) {
                SCOPED_TRACE(i);
                EXPECT_GE(arrived[size_t(i)], i);
                EXPECT_LE(arrived[size_t(i)], i + 1);
            }
            EXPECT_NE(MemberOnHost(tomas), nullptr);
        }
        EndGame();
    }
}

// Tomas's host sends, one datagram a frame, a fragment of an unreliable
// packet of 4,096 bytes that says it has a million fragments: ENet makes
// the packet's 4,096 bytes and a map of a million bits (131,072 bytes) for
// it, and holds it behind the second reliable packet after his next, which
// he does not send. The host holds what it made of each (at least those
// two blocks' bytes) until the next one could take it into the reserve
// kept for the packets such ones wait for; then his datagrams are held
// back, told once, and his connection stays: the packets they wait for may
// yet come. When his host sends them, they are read into the reserve and
// heard, and ENet lets go of the fragments that waited for them but the
// latest (they can never complete), so that his next datagram is read.
TEST_F(KessumNetShutOut, FragmentMapsCountInWhatTheHostHolds)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    Net::RegisterMessageType("Hit", "Game");
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    member.PumpUntil([] { return false; }, 100);
    ENetPeer *const onHost = MemberOnHost(tomas);
    ASSERT_NE(onHost, nullptr);
    size_t const slot = size_t(onHost - gNet->GetHost()->peers);
    uint16_t const missing = uint16_t(member.pPeer->channels[2].outgoingReliableSequenceNumber + 2);
    Engine().aLog.clear();
    size_t const each = 4096 + 131072;
    auto fragment = [&member, missing](int number) {
        RawDatagram datagram(member.pPeer);
        datagram.UnreliableFragment(2, missing, uint16_t(number), 1u << 20, 4096, 16);
        datagram.Send(member.pHost);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame();
    };
    auto read = [onHost] { return enet_list_size(&onHost->channels[2].incomingUnreliableCommands); };
    for (int frame = 0; frame < 40; ++frame) {
        fragment(frame + 1);
        Net::Held const held = Net::GetHeld(slot);
        EXPECT_LE(held.iBytes, Net::kMaxHeldBytes - Net::kGapBytes);
        EXPECT_GE(held.iBytes, read() * each);
        member.Service();
    }
    // ENet makes 135,312 bytes for each (a command of 96 bytes, a packet of
    // 48, its 4,096 and the map), and the host measures a datagram of one
    // at 135,504 (two commands of 96 bytes it may send in answer): 27 of
    // them are 3,653,424, and with the next 3,788,928, past the 3,670,016
    // bytes of the bound less the reserve.
    EXPECT_EQ(read(), 27u);
    std::string const port = std::to_string(member.Port());
    std::string const heldBack = "W KM: Held back datagrams of the connection from 127.0.0.1:" + port +
                                 ": the host would hold more than ";
    std::string const dropped =
        "W KM: Dropped the connection from 127.0.0.1:" + port + ": it would make the host hold more than ";
    EXPECT_EQ(CountLinesStartingWith(heldBack), 1);
    EXPECT_EQ(CountLinesStartingWith(dropped), 0);
    ASSERT_EQ(MemberOnHost(tomas), onHost);
    // Reliable packets for channels his connection does not have (it has
    // three) are none that packets wait for, and the host looks at no
    // channel past his for them: five first fragments of packets of 4,096
    // bytes for channel 3 in one datagram, measured at 21,772 bytes (each a
    // command of 96 bytes, a packet of 48, its 4,096, a map of 4 and an
    // acknowledgement of 72, and 192 for the datagram), are held back
    // (16,592 bytes are left below the reserve); small packets for channels
    // 3 and 255, one a datagram, fit, are read, and ENet drops them.
    {
        RawDatagram datagram(member.pPeer);
        for (uint16_t i = 0; i < 5; ++i)
            datagram.ReliableFragment(3, uint16_t(1 + i), uint16_t(1 + i), 1, 4096, 16);
        datagram.Send(member.pHost);
    }
    int sends = 0;
    for (int frame = 0; frame < 20; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame();
        sends += gNet->GetLastWork().iSends;
    }
    EXPECT_EQ(sends, 0);
    for (int const channel : {3, 255}) {
        RawDatagram datagram(member.pPeer);
        datagram.Reliable(channel, 1, HitMessage(0.0f));
        datagram.Send(member.pHost);
    }
    for (int frame = 0; frame < 50 && sends < 2; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame();
        sends += gNet->GetLastWork().iSends;
    }
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(CountEvents("onRcvHit"), 0);

    ASSERT_TRUE(SendPacket(member.pPeer, 2, HitMessage(1.0f)));
    ASSERT_TRUE(SendPacket(member.pPeer, 2, HitMessage(2.0f)));
    EXPECT_TRUE(member.PumpUntil([] { return CountEvents("onRcvHit") == 2; }));
    EXPECT_EQ(MemberOnHost(tomas), onHost);
    EXPECT_LT(Net::GetHeld(slot).iBytes, 3 * each);
    member.PumpUntil([] { return false; }, 100);
    fragment(41);
    EXPECT_EQ(gNet->GetLastWork().iSends, 1);
    EXPECT_EQ(MemberOnHost(tomas), onHost);
    EXPECT_EQ(CountLinesStartingWith(dropped), 0);
}

// ENet's clock, which times its resends, moved on by `milliseconds` as if
// they had passed: frame time and ENet's time go together in the tests that
// simulate long frames.
void AdvanceENetClock(int milliseconds) { enet_time_set(enet_time_get() + enet_uint32(milliseconds)); }

// A member's host that dials the service's host as the Steam back end dials
// a member's, on the clock of its own frames: it confirms as its member once
// the connection is up, gives up an attempt left unanswered for 3 s, or one
// the other host has not confirmed 5 s after it came up, and dials again 1 s
// after an attempt ended.
class Dialler
{
public:
    explicit Dialler(uint64_t steamID) : iSteamID(steamID)
    {
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        local.port = ENET_PORT_ANY;
        pHost = enet_host_create(&local, 1, Net::kChannelCount, 0, 0);
    }
    ~Dialler()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }
    Dialler(Dialler const &) = delete;
    Dialler &operator=(Dialler const &) = delete;
    int Port() const
    {
        ENetAddress bound{};
        return pHost != nullptr && enet_socket_get_address(pHost->socket, &bound) == 0 ? bound.port : 0;
    }
    // One frame that took `milliseconds`: what came is read (and what waits
    // is sent), then the attempt is looked after.
    void Frame(int milliseconds)
    {
        iClock += milliseconds;
        ENetEvent event{};
        while (enet_host_service(pHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                std::vector<unsigned char> const confirm = WithIdentity(3, iSteamID);
                SendPacket(event.peer, 0, confirm);
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                bConfirmed = bConfirmed || (event.packet->dataLength >= 2 && event.packet->data[0] == 3 &&
                                            event.packet->data[1] == 0);
                enet_packet_destroy(event.packet);
            }
        }
        if (bConfirmed)
            return;
        bool const live = pPeer != nullptr && pPeer->state != ENET_PEER_STATE_DISCONNECTED;
        if (live && pPeer->state == ENET_PEER_STATE_CONNECTING) {
            if (iClock - iDialTime < 3000)
                return;
            enet_peer_reset(pPeer);
        } else if (live) {
            if (iConnectedTime < 0)
                iConnectedTime = iClock;
            if (iClock - iConnectedTime < 5000)
                return;
            enet_peer_disconnect_now(pPeer, 0);
        }
        if (iEndTime < 0)
            iEndTime = iClock;
        if (pPeer != nullptr && iClock - iEndTime < 1000)
            return;
        ENetAddress host{};
        enet_address_set_host(&host, "127.0.0.1");
        host.port = static_cast<enet_uint16>(gNet->GetHostPort());
        pPeer = enet_host_connect(pHost, &host, Net::kChannelCount, 0);
        ++iDials;
        iDialTime = iClock;
        iConnectedTime = -1;
        iEndTime = -1;
    }

    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr;
    bool bConfirmed = false; // the service's host confirmed the connection
    int iDials = 0;

private:
    uint64_t iSteamID = 0;
    long iClock = 0;
    long iDialTime = 0;
    long iConnectedTime = -1;
    long iEndTime = -1;
};

// Tomas's host dials, sends its request in its next frame, and then one
// frame of its own takes a while (a level loading), while Rhea's host runs
// frames of 16 ms and ENet's resends run on the same clock. However long
// that frame, he gets in within his 20 s: at once when the frame ends
// within the 5 s his address has to confirm (ENet's repeated request is the
// same request, not a new one that replaces his handshake), and when it
// ends after them, with his next attempt (his address is let in again).
TEST_F(KessumNetShutOut, AJoinerHeldUpByALongFrameOfItsOwnGetsInWithinItsRoomTime)
{
    struct Case
    {
        int pause;  // milliseconds of the joiner's long frame
        int latest; // frame time by which he is in, from the dial
        int dials;  // attempts it took
    };
    // In one frame after his frame ends, or, past the 5 s, when his
    // connection came up at its end but Rhea's host had dropped his half-open
    // handshake: his host gives it up 5 s after, dials 1 s later and is in
    // a frame or two after that.
    Case const cases[] = {
        {600, 600 + 3 * 16 + 32, 1},
        {2000, 2000 + 3 * 16 + 32, 1},
        {4500, 4500 + 3 * 16 + 32, 1},
        {5500, 5500 + 16 + 5000 + 1000 + 4 * 16 + 32, 2},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.pause) + " ms");
        uint32_t const tomas = OpenRoomWithTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        {
            Dialler joiner(kSteamTomas);
            Room()->SetMemberHost(tomas, joiner.Port());
            FrameSeconds() = 0.016f;
            int time = 0; // Rhea's frame time since the dial
            int in = -1;
            auto rheasFrame = [&] {
                AdvanceENetClock(16);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                Frame();
                time += 16;
                if (in < 0 && Room()->Find(tomas)->iStatus == Matching::kConnected)
                    in = time;
            };
            joiner.Frame(16); // dials
            rheasFrame();
            joiner.Frame(16); // sends the request
            for (int paused = 0; paused < c.pause; paused += 16)
                rheasFrame();
            joiner.Frame(c.pause);
            while (in < 0 && time < kRoomTimeOut) {
                rheasFrame();
                joiner.Frame(16);
            }
            EXPECT_GE(in, 0);
            EXPECT_LE(in, c.latest);
            EXPECT_EQ(joiner.iDials, c.dials);
            EXPECT_EQ(CountEvents("onPeerDisconnected"), 0);
        }
        EndGame();
    }
}

// The slots of the host held by connections that have not confirmed.
int UnconfirmedSlots()
{
    int count = 0;
    ENetHost const *host = gNet->GetHost();
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer const *peer = &host->peers[i];
        bool confirmed = false;
        for (auto const &entry : gNet->GetPeers())
            confirmed = confirmed || entry.second.pPeer == peer;
        count += peer->state != ENET_PEER_STATE_DISCONNECTED && !confirmed ? 1 : 0;
    }
    return count;
}

// A stranger at 127.0.0.1 asks from the next of 64 ports no member has
// published every frame, so that one of them holds the slot such ports
// share. In a room of two and in a full room of four, the last member's
// host dials: the stranger's slot gives way to it, and the member is in
// within a few frames; the stranger holds no slot while the room is full.
TEST_F(KessumNetShutOut, AStrangersSlotGivesWayToTheLastMemberOfARoom)
{
    struct Case
    {
        int size; // members with Rhea
    };
    Case const cases[] = {{2}, {4}};
    for (Case const &c : cases) {
        SCOPED_TRACE("a room of " + std::to_string(c.size));
        StartServices(kSteamRhea, PortA());
        ASSERT_TRUE(gNet->StartHost());
        Room()->EnterRoom(gKessnet->GetMyID());
        std::vector<uint64_t> const steamIDs = {kSteamTomas, kSteamInes, kSteamInes + 1};
        for (int i = 0; i + 1 < c.size; ++i)
            Room()->AddMember(UserIDOf(steamIDs[size_t(i)]), kRoomTimeOut, false);
        {
            std::vector<std::unique_ptr<RawClient>> members;
            for (int i = 0; i + 2 < c.size; ++i) {
                members.push_back(std::make_unique<RawClient>());
                ASSERT_TRUE(JoinAsMember(*members.back(), steamIDs[size_t(i)]));
            }
            std::vector<std::unique_ptr<HalfOpenStranger>> strangers;
            std::vector<int> ports;
            for (int i = 0; i < 64; ++i) {
                strangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
                ports.push_back(strangers.back()->Port());
            }
            FrameSeconds() = 0.016f;
            int frame = 0;
            auto step = [&] {
                strangers[size_t(frame % 64)]->Request();
                ++frame;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                Frame();
                for (auto &member : members)
                    member->Service();
            };
            for (int i = 0; i < 40; ++i)
                step();
            ASSERT_EQ(SlotsHeldFrom(ports), 1);
            uint64_t const last = steamIDs[size_t(c.size - 2)];
            uint32_t const lastUser = UserIDOf(last);
            members.push_back(std::make_unique<RawClient>());
            RawClient &joiner = *members.back();
            Room()->SetMemberHost(lastUser, joiner.Port());
            int const dialled = frame;
            bool confirming = false;
            int in = -1;
            int strangersInFullRoom = 0;
            while (frame - dialled < kRoomTimeOut / 16 && in < 0) {
                step();
                if (joiner.bConnected && !confirming) {
                    joiner.Send(WithIdentity(3, last));
                    confirming = true;
                }
                if (Room()->Find(lastUser)->iStatus == Matching::kConnected)
                    in = frame - dialled;
            }
            EXPECT_GE(in, 0);
            EXPECT_LE(in, 10);
            for (int i = 0; i < 64; ++i) {
                step();
                strangersInFullRoom += c.size == 4 ? SlotsHeldFrom(ports) : 0;
            }
            EXPECT_EQ(strangersInFullRoom, 0);
            EXPECT_EQ(UnconfirmedSlots(), c.size == 4 ? 0 : 1);
            EXPECT_EQ(CountEvents("onPeerDisconnected"), 0);
        }
        EndGame();
    }
}

// Tomas's host asks at 0 ms of frame time and confirms at 4,000; then its
// connection goes and it asks again from the same address. Confirming ended
// the time of his first request: the new connection has 5 s of its own,
// until 9,000, not what was left of the first (until 5,000).
TEST_F(KessumNetShutOut, AConfirmedMembersNextConnectionHasAFullTimeToConfirm)
{
    uint32_t const tomas = OpenRoomWithTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    FrameSeconds() = 0.0f;
    RawClient member;
    Room()->SetMemberHost(tomas, member.Port());
    ASSERT_TRUE(member.PumpUntil([&member] { return member.bConnected; }));
    Advance(4000);
    member.Send(WithIdentity(3, kSteamTomas));
    ASSERT_TRUE(member.PumpUntil([tomas] { return Room()->Find(tomas)->iStatus == Matching::kConnected; }));
    enet_peer_disconnect_now(member.pPeer, 0);
    ASSERT_TRUE(member.PumpUntil([] { return gNet->GetPeers().empty(); }));
    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = uint16_t(gNet->GetHostPort());
    member.bConnected = false;
    member.pPeer = enet_host_connect(member.pHost, &host, Net::kChannelCount, 0);
    ASSERT_TRUE(member.PumpUntil([&member] { return member.bConnected; }));
    ASSERT_EQ(SlotsHeldFrom({member.Port()}), 1);
    Engine().aLog.clear();
    for (int step : {1000, 3999}) {
        Advance(step);
        member.Service();
        EXPECT_EQ(SlotsHeldFrom({member.Port()}), 1) << "after " << step << " ms more";
    }
    EXPECT_TRUE(Log().empty());
    Advance(1);
    EXPECT_EQ(SlotsHeldFrom({member.Port()}), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "W KM: Dropped the connection from 127.0.0.1:" + std::to_string(member.Port()) +
                         ": it did not confirm within 5000 ms"});
}

// With the addresses whose time is remembered at their bound, the next one
// to hold a slot makes room by forgetting the one heard from the longest
// ago: 64 strangers at ports no member has published take the slot such
// ports share in turn, and keep asking so that none goes quiet; then they
// ask once more, one a millisecond, from the highest port down. The 65th
// takes the slot: the highest port, the quietest, is forgotten, and is let
// in when they all ask again after the 65th's time; the others are refused.
TEST_F(KessumNetShutOut, AFullAdmissionTableForgetsTheQuietestAddress)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    Room()->EnterRoom(gKessnet->GetMyID());
    StrangersAtUnpublishedPorts strangers(Net::kMaxAdmissions + 1);
    size_t const last = Net::kMaxAdmissions;
    strangers.TakeTurns(last, true);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<size_t> byPort;
    for (size_t i = 0; i < last; ++i)
        byPort.push_back(i);
    std::sort(byPort.begin(), byPort.end(),
              [&strangers](size_t a, size_t b) { return strangers.Port(a) > strangers.Port(b); });
    for (size_t i : byPort) {
        strangers.Ask(i, i + 1);
        Pass(1);
    }
    strangers.Ask(last, last + 1);
    Pass(0);
    ASSERT_EQ(SlotsHeldFrom({strangers.Port(last)}), 1);
    Pass(2500);
    strangers.Ask(0, last);
    Pass(2500);
    ASSERT_EQ(HalfOpenSlots(), 0);
    strangers.Ask(0, last + 1);
    Pass(0);
    EXPECT_EQ(HalfOpenSlots(), 1);
    EXPECT_EQ(SlotsHeldFrom({strangers.Port(byPort.front())}), 1);
}

} // namespace NetShutOutTests
