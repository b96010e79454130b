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

// The first number of each "Hit" from `sender`, whatever else it carries,
// in the order they were handed to their handler.
std::vector<int> NumbersFrom(uint32_t sender)
{
    std::vector<int> numbers;
    for (Delivered const &event : DeliveredEvents())
        if (event.sEvent == "onRcvHit" && event.iSender == sender && !event.aValues.empty())
            numbers.push_back(int(event.aValues[0].GetNumberValue()));
    return numbers;
}

// The frame updates handed to the game, as the lengths of their packets.
std::vector<size_t> UpdatesHeard()
{
    std::vector<size_t> lengths;
    for (Delivered const &event : DeliveredEvents())
        if (event.sEvent == "onIncomingClientFrameUpdate")
            lengths.push_back(event.iCurrentPacket);
    return lengths;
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

// Tomas's game sent a reliable message that the link lost, and went on
// sending: ENet holds what came after it until its sender has it come
// again. Here the host holds as much of that as its bound lets it (Tomas's
// socket sends the later packets one datagram a frame until one is held
// back), and then Tomas's ENet sends the lost one: it is read, with all
// that waited for it, every message in order, and Tomas stays connected.
// Plain ENet between the same hosts delivers them all too. The cases:
// small script messages on channel 1, 32 a datagram, that fill the blocks
// the host may hold for him; messages of 4,000 bytes on channel 0, one a
// datagram, the lost one in three fragments, that fill its bytes; frame
// updates of 512 bytes on channel 2, seven a datagram, that wait for a
// reliable message there (ENet sends one after 65,535 unreliable ones).
// Worked by hand with ENet's blocks on this machine (a held packet is its
// command of 96 bytes, the packet of 48 and its bytes; an acknowledgement
// is 72 bytes, and the host counts two commands of 96 bytes more for a
// datagram it reads) and the bound less the reserve (28,672 blocks and
// 3,670,016 bytes): a datagram of 32 small messages is 96 blocks held and
// measured at 130, so 298 fit (28,608 + 130 > 28,672); one of 4,000 bytes
// is 4,144 bytes held and measured at 4,408, so 885 fit; one of seven
// updates is 4,592 bytes held and measured at 4,784, so 799 fit. One block
// or a few bytes the host counts for Tomas besides (a ping to him waiting
// for his answer) may keep the last of them out.
TEST_F(KessumNetHonestTraffic, ALostPacketThatComesLateReleasesAllTheHostHoldsBehindIt)
{
    struct Case
    {
        char const *name;
        int channel;
        bool updates;    // frame updates wait for the lost message; otherwise messages
        size_t length;   // of each packet that waits
        int perDatagram; // packets
        int fewest;      // held when a datagram of them was first held back
        int most;
    };
    Case const cases[] = {
        {"small messages on channel 1", 1, false, 8, 32, 297 * 32, 298 * 32},
        {"messages of 4,000 bytes on channel 0", 0, false, 4000, 1, 884, 885},
        {"frame updates on channel 2", 2, true, 512, 7, 798 * 7, 799 * 7},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        Engine().aModels = {"Game"};
        {
            RawClient member;
            ASSERT_TRUE(JoinAsMember(member, kSteamTomas));
            member.PumpUntil([] { return false; }, 50);
            ENetPeer *const onHost = MemberOnHost(tomas);
            ASSERT_NE(onHost, nullptr);
            Engine().aLog.clear();
            DeliveredEvents().clear();
            // A "Hit" with the number and, to make up the length, a text.
            auto message = [&c](float number) {
                std::vector<unsigned char> bytes = HitMessage(number);
                if (c.length > bytes.size()) {
                    bytes[2] = 2;
                    bytes.push_back(2);
                    bytes.resize(c.length - 1, 'x');
                    bytes.push_back(0);
                }
                return bytes;
            };
            std::vector<unsigned char> update(c.length, 0);
            update[0] = 5; // "_ClientFrameUpdate"
            // The lost message is the next Tomas's ENet sends on the
            // channel; ENet numbers its fragments one after another.
            ENetChannel const &out = member.pPeer->channels[c.channel];
            size_t const fragment =
                member.pPeer->mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);
            uint16_t const lost = uint16_t(out.outgoingReliableSequenceNumber + 1);
            uint16_t next = uint16_t(lost + (c.updates ? 8 : (c.length + fragment - 1) / fragment));
            ENetChannel &in = onHost->channels[c.channel];
            auto holding = [&in, &c] {
                return int(enet_list_size(c.updates ? &in.incomingUnreliableCommands
                                                    : &in.incomingReliableCommands));
            };
            std::string const heldBack = "W KM: Held back datagrams of the connection from 127.0.0.1:" +
                                         std::to_string(member.Port()) + ": the host would hold more than ";
            int sent = 0;
            bool refused = false;
            for (int datagrams = 0; !refused && datagrams < 1200; ++datagrams) {
                RawDatagram datagram(member.pPeer);
                for (int i = 0; i < c.perDatagram; ++i, ++sent) {
                    if (c.updates)
                        datagram.Unreliable(c.channel, lost, uint16_t(sent + 1), update);
                    else
                        datagram.Reliable(c.channel, next++, message(float(sent + 1)));
                }
                datagram.Send(member.pHost);
                int const before = holding();
                for (int frame = 0; frame < 50; ++frame) {
                    Frame();
                    member.Service();
                    refused = CountLinesStartingWith(heldBack) > 0 || MemberOnHost(tomas) != onHost;
                    if (refused || holding() > before)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                refused = refused || holding() < before + c.perDatagram;
            }
            int const held = holding();
            EXPECT_GE(held, c.fewest);
            EXPECT_LE(held, c.most);
            EXPECT_EQ(CountLinesStartingWith(heldBack), 1);
            ASSERT_EQ(MemberOnHost(tomas), onHost);

            ASSERT_TRUE(SendPacket(member.pPeer, c.channel, message(0.0f)));
            member.PumpUntil(
                [held, tomas, &c] {
                    return c.updates ? UpdatesHeard().size() >= size_t(held)
                                     : NumbersFrom(tomas).size() >= size_t(held + 1);
                },
                10000);
            if (c.updates) {
                EXPECT_EQ(NumbersFrom(tomas), Upto(1));
                EXPECT_EQ(UpdatesHeard().size(), size_t(held));
            } else {
                EXPECT_EQ(NumbersFrom(tomas), Upto(held + 1));
            }
            EXPECT_EQ(MemberOnHost(tomas), onHost);
            EXPECT_EQ(holding(), 0);
            EXPECT_FALSE(member.bDisconnected);
        }
        EndGame();
    }
}

} // namespace NetHonestTrafficTests
