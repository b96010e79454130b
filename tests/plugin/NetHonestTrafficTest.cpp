// Between honest members the game networking service delivers what plain
// ENet delivers between the same hosts, a frame or two later at most: a
// burst of reliable messages in one frame, a member whose game runs
// uncapped at a host that runs slowly, and a long frame of the host (a level
// loading) while the member keeps sending. Real ENet hosts on 127.0.0.1;
// where the whole service is needed on both ends, the member is a second
// plug-in instance in a child process.

#include "NetTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace NetHonestTrafficTests {

using namespace NetTestSupport;
using Clock = std::chrono::steady_clock;

// A member's time to connect, as the Steam back end gives it.
constexpr int kRoomTimeOut = 20000;

class KessumNetHonestTraffic : public NetTest
{
};

// The numbers of the "Hit" messages from `sender`, in the order they were
// handed to their handler.
std::vector<int> HitsFrom(uint32_t sender)
{
    std::vector<int> numbers;
    for (Delivered const &event : DeliveredEvents())
        if (event.sEvent == "onRcvHit" && event.iSender == sender && event.aValues.size() == 1)
            numbers.push_back(int(event.aValues[0].GetNumberValue()));
    return numbers;
}

// 0, 1, ... count - 1.
std::vector<int> Upto(int count)
{
    std::vector<int> numbers(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = i;
    return numbers;
}

// Tomas joins as a member, and his handshake's packets go; what was
// delivered so far is forgotten.
bool JoinAndSettle(RawClient &member)
{
    if (!JoinAsMember(member, kSteamTomas))
        return false;
    member.PumpUntil([] { return false; }, 50);
    DeliveredEvents().clear();
    return true;
}

// Tomas's game sends 800, then 2,000, reliable script messages in one
// frame. ENet sends them at once, about 32 a datagram; every one is handed
// to its handler in order, in the frame after they were sent or the one
// after that, and Tomas stays connected. Counted a frame, a few dozen of
// them went, the rest waited for ENet to send them again, at longer and
// longer intervals, until it gave up on the connection.
TEST_F(KessumNetHonestTraffic, ABurstOfReliableMessagesInOneFrameIsHeardInOrder)
{
    for (int const count : {800, 2000}) {
        SCOPED_TRACE(testing::Message() << count << " messages");
        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        {
            RawClient member;
            ASSERT_TRUE(JoinAndSettle(member));
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(member.Send(HitMessage(float(i))));
            member.Service();
            int frames = 0;
            for (; frames < 200 && HitsFrom(tomas).size() < size_t(count); ++frames) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                Frame();
                member.Service();
            }
            EXPECT_LE(frames, 2);
            EXPECT_EQ(HitsFrom(tomas), Upto(count));
            EXPECT_NE(MemberOnHost(tomas), nullptr);
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
            EXPECT_FALSE(member.bDisconnected);
        }
        EndGame();
    }
}

// Tomas's game answers each of Rhea's handlers at once: as the host hands
// his message to its handler, he sends the next, up to kChain. Each comes
// while the frame is handing out, and is handed out in that frame, as a
// plain ENet host's loop reads what came while it handed out; a host that
// read the socket only before handing out heard one message a frame.
TEST_F(KessumNetHonestTraffic, WhatComesWhileAFrameHandsOutIsHandedOutInThatFrame)
{
    constexpr int kChain = 6;
    uint32_t const tomas = OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAndSettle(member));

    static RawClient *answering = nullptr;
    static KVRX::AICallback recording = nullptr;
    answering = &member;
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    recording = api->user_sendEventImmediate;
    api->user_sendEventImmediate = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        int const result = recording(n, a, r);
        Delivered const &event = DeliveredEvents().back();
        if (event.sEvent == "onRcvHit" && event.aValues.size() == 1) {
            int const next = int(event.aValues[0].GetNumberValue()) + 1;
            if (next < kChain) {
                answering->Send(HitMessage(float(next)));
                answering->Service();
            }
        }
        return result;
    };
    ASSERT_TRUE(member.Send(HitMessage(0.0f)));
    member.Service();
    std::vector<int> frames;
    for (int frame = 0; frame < 20 && HitsFrom(tomas).size() < size_t(kChain); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
        member.Service();
        frames.push_back(int(HitsFrom(tomas).size()));
    }
    api->user_sendEventImmediate = recording;
    answering = nullptr;
    EXPECT_EQ(HitsFrom(tomas), Upto(kChain));
    // The first message may come a frame late: it was sent between frames.
    EXPECT_LE(frames.size(), 2u) << "messages heard by each frame: " << testing::PrintToString(frames);
    EXPECT_FALSE(member.bDisconnected);
}

// A plain ENet host that receives, counting what came.
struct PlainReceiver
{
    PlainReceiver() : pHost(OpenLoopbackHost("127.0.0.1", 1)) {}
    ~PlainReceiver()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }
    PlainReceiver(PlainReceiver const &) = delete;
    PlainReceiver &operator=(PlainReceiver const &) = delete;
    void Service()
    {
        ENetEvent event{};
        while (enet_host_service(pHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                bDisconnected = true;
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            if (event.channelID == 1 && event.packet->dataLength == 8) {
                float value = 0;
                memcpy(&value, event.packet->data + 4, sizeof(value));
                aHits.push_back(int(value));
            }
            if (event.channelID == 2)
                ++iUpdates;
            enet_packet_destroy(event.packet);
        }
    }
    ENetHost *pHost = nullptr;
    std::vector<int> aHits;
    int iUpdates = 0;
    bool bDisconnected = false;
};

// Tomas's game runs uncapped, a frame about every 1.2 ms, and sends each
// frame a reliable "Hit" and an unreliable frame update of 512 bytes; the
// host's game runs at 30 frames a second. Beside it, a plain ENet pair gets
// the same traffic at the same pace. Every reliable message is heard, in
// order, and the host hands out about as many frame updates as the plain
// receiver gets. Counted a frame, the host read a fixed number of a
// member's datagrams whatever the frame's length, and dropped the rest.
TEST_F(KessumNetHonestTraffic, AnUncappedMemberIsHeardByASlowHostAsByPlainENet)
{
    uint32_t const tomas = OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
    PlainReceiver plain;
    ASSERT_NE(plain.pHost, nullptr);
    RawClient plainSender;
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(HostPort(plain.pHost));
        enet_peer_reset(plainSender.pPeer);
        plainSender.pPeer = enet_host_connect(plainSender.pHost, &address, Net::kChannelCount, 0);
    }
    ASSERT_NE(plainSender.pPeer, nullptr);
    auto const connectBy = Clock::now() + std::chrono::seconds(5);
    while (!plainSender.bConnected && Clock::now() < connectBy) {
        plainSender.Service();
        plain.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(plainSender.bConnected);
    member.PumpUntil([] { return false; }, 50);
    DeliveredEvents().clear();

    std::vector<unsigned char> update(512, 0);
    update[0] = 5; // "_ClientFrameUpdate"
    auto const senderFrame = std::chrono::microseconds(1200);
    auto const hostFrame = std::chrono::milliseconds(33);
    auto const start = Clock::now();
    auto const stop = start + std::chrono::seconds(3);
    auto nextSend = start;
    auto nextFrame = start + hostFrame;
    int sent = 0;
    FrameSeconds() = 0.033f;
    while (Clock::now() < stop) {
        if (Clock::now() >= nextSend) {
            for (RawClient *sender : {&member, &plainSender}) {
                sender->Send(HitMessage(float(sent)));
                SendPacket(sender->pPeer, 2, update, 0);
                sender->Service();
            }
            ++sent;
            nextSend += senderFrame;
            // A sender that fell behind does not catch up in a burst.
            nextSend = std::max(nextSend, Clock::now() - senderFrame);
        }
        if (Clock::now() >= nextFrame) {
            Frame();
            plain.Service();
            nextFrame = std::max(nextFrame + hostFrame, Clock::now());
        }
        std::this_thread::sleep_until(std::min(nextSend, nextFrame));
    }
    // What is still on its way goes, at the same pace.
    auto const end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end &&
           (HitsFrom(tomas).size() < size_t(sent) || plain.aHits.size() < size_t(sent))) {
        member.Service();
        plainSender.Service();
        Frame();
        plain.Service();
        std::this_thread::sleep_for(hostFrame);
    }
    FrameSeconds() = 0.016f;
    ASSERT_GT(sent, 500);
    EXPECT_EQ(plain.aHits, Upto(sent));
    EXPECT_EQ(HitsFrom(tomas), Upto(sent));
    int const updates = CountEvents("onIncomingClientFrameUpdate");
    EXPECT_GE(updates, plain.iUpdates - sent / 50 - 10) << "of " << sent << ", plain ENet " << plain.iUpdates;
    EXPECT_NE(MemberOnHost(tomas), nullptr);
    EXPECT_FALSE(member.bDisconnected);
}

// Rhea's host goes unserviced for 8 s, or 15 s, as in a level load, then has
// one frame of that length, while Tomas's game, a second plug-in instance,
// goes on at 60 frames a second and sends a reliable "Hit" each frame until
// 2 s after. Both keep the connection, and every message is heard, in
// order. With ENet's own time-outs his host gave up on it after about 5 s
// without an acknowledgement.
TEST_F(KessumNetHonestTraffic, ALongFrameOfTheHostLosesNoMemberNorMessage)
{
    PortA();
    for (int const seconds : {8, 15}) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        ChildPeer child([seconds] {
            StartServices(kSteamTomas, PortB());
            Net::RegisterMessageType("Hit", "Game");
            if (!gNet->StartHost())
                return std::string("host=0");
            uint32_t const rhea = UserIDOf(kSteamRhea);
            Room()->EnterRoom(rhea);
            Room()->AddMember(rhea, kRoomTimeOut, true);
            Room()->SetMemberHost(rhea, PortA());
            TestMatching::Connect(PortA());
            if (!RunUntil([rhea] { return Room()->Find(rhea)->iStatus == Matching::kConnected; }, 10000))
                return std::string("handshake=0");
            uint32_t const peer = Room()->Find(rhea)->iPeerID;
            int sent = 0;
            auto const stop = Clock::now() + std::chrono::seconds(seconds + 2);
            while (Clock::now() < stop) {
                std::vector<unsigned char> const hit = HitMessage(float(sent++));
                gNet->Send(peer, 1, true, hit.data(), uint32_t(hit.size()));
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            // Until all it sent is acknowledged.
            auto acknowledged = [peer] {
                auto const found = gNet->GetPeers().find(peer);
                return found == gNet->GetPeers().end() ||
                       enet_list_empty(&found->second.pPeer->sentReliableCommands);
            };
            RunUntil(acknowledged, 25000);
            RunUntil([] { return false; }, 300);
            auto const found = gNet->GetPeers().find(peer);
            bool const connected = found != gNet->GetPeers().end() &&
                                   found->second.pPeer->state == ENET_PEER_STATE_CONNECTED &&
                                   Room()->Find(rhea)->iStatus == Matching::kConnected;
            char line[64];
            snprintf(line, sizeof(line), "sent=%d connected=%d", sent, connected ? 1 : 0);
            return std::string(line);
        });

        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        Room()->SetMemberHost(tomas, PortB());
        ASSERT_TRUE(RunUntil([tomas] { return !HitsFrom(tomas).empty(); }, 15000));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        FrameSeconds() = float(seconds);
        Frame();
        FrameSeconds() = 0.016f;
        RunUntil([&child] { return !child.Running(); }, 45000);
        std::string const report = child.Finish();
        int sent = 0;
        int connected = 0;
        ASSERT_EQ(sscanf(report.c_str(), "sent=%d connected=%d", &sent, &connected), 2) << report;
        EXPECT_EQ(connected, 1);
        EXPECT_GT(sent, seconds * 30);
        EXPECT_EQ(HitsFrom(tomas), Upto(sent));
        EXPECT_NE(MemberOnHost(tomas), nullptr);
        EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
        EndGame();
    }
}

} // namespace NetHonestTrafficTests
