// The game networking service hears every member, whatever other addresses
// send: small, empty or overlong datagrams from 127.0.0.2 by the thousand a
// frame, a connection that releases thousands of packets at once, a member
// past its share of a frame. Real ENet hosts and raw sockets on 127.0.0.x;
// frames are counted, not timed.

#include "NetTestSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace NetHearingTests {

using namespace NetTestSupport;

// A member's time to connect, as the Steam back end gives it.
constexpr int kRoomTimeOut = 20000;

class KessumNetHearing : public NetTest
{
protected:
    // Tomas's host joins from `member` and has had its first packets read.
    static bool JoinAsTomas(RawClient &member)
    {
        if (!JoinAsMember(member, kSteamTomas))
            return false;
        member.PumpUntil([] { return false; }, 50);
        return true;
    }
};

// Each message arrived in the frame it was sent in or the next.
void ExpectEachInTwoFrames(std::vector<int> const &arrived, std::vector<int> const &sent)
{
    for (size_t i = 0; i < arrived.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "message " << i);
        EXPECT_GE(arrived[i], sent[i]);
        EXPECT_LE(arrived[i], sent[i] + 1);
    }
}

// The slot of the host whose connection comes from this port of 127.0.0.1.
ENetPeer *OnHost(int port)
{
    ENetHost *host = gNet->GetHost();
    for (size_t i = 0; i < host->peerCount; ++i)
        if (host->peers[i].state == ENET_PEER_STATE_CONNECTED && host->peers[i].address.port == port)
            return &host->peers[i];
    return nullptr;
}

// A datagram of `count` empty reliable packets on `channel`, numbered from
// `first`, addressed as the client's host addresses the service.
std::vector<unsigned char> ReliableDatagram(ENetPeer const *peer, int channel, uint16_t first, int count)
{
    uint16_t const word =
        uint16_t(peer->outgoingPeerID | (peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT) |
                 ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
    std::vector<unsigned char> bytes = {uint8_t(word >> 8), uint8_t(word), 0, 1};
    for (int i = 0; i < count; ++i) {
        uint16_t const number = uint16_t(first + i);
        unsigned char const command[6] = {
            uint8_t(int(ENET_PROTOCOL_COMMAND_SEND_RELIABLE) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)),
            uint8_t(channel),
            uint8_t(number >> 8),
            uint8_t(number),
            0,
            0};
        bytes.insert(bytes.end(), command, command + sizeof(command));
    }
    return bytes;
}

// The bytes the system granted the service's socket.
int GrantedReceiveBuffer()
{
    int size = 0;
    socklen_t length = sizeof(size);
    if (getsockopt(gNet->GetHost()->socket, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return size;
}

// The bytes the system grants a process's UDP socket that asks for 4 MiB
// of room.
int SystemGrants()
{
    int const socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0)
        return 0;
    int size = 4 << 20;
    socklen_t length = sizeof(size);
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
        getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        size = 0;
    close(socket);
    return size;
}

// Whether the system grants a process's socket the `bytes` a case needs;
// notes the case as skipped otherwise.
bool Granted(char const *name, size_t bytes, std::string &skipped)
{
    int const granted = SystemGrants();
    if (size_t(granted) >= bytes)
        return true;
    skipped += std::string(name) + " (the system grants a socket " + std::to_string(granted) + " bytes); ";
    return false;
}

// Each of Tomas's messages arrived in the frame it was sent in or the next,
// and his connection stays.
void ExpectHeardAndConnected(std::vector<int> const &arrived, std::vector<int> const &sent,
                             RawClient const &member, uint32_t tomas)
{
    ExpectEachInTwoFrames(arrived, sent);
    EXPECT_NE(OnHost(member.Port()), nullptr);
    EXPECT_FALSE(member.bDisconnected);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
}

// Tomas sends a reliable message a frame while a stranger at 127.0.0.2
// sends, each frame, datagrams before it and after it: small ones (some
// naming Tomas's slot, some no slot), empty ones (ENet takes one for an
// empty socket) or ones longer than ENet reads. The system counts about
// 830 bytes for a small datagram in the socket and about 8,500 for one of
// 4,200 bytes; where it grants a process's socket too little for what comes
// before the message, the case is skipped (a flood that fills the socket
// drops what comes after it). Every message arrives in the frame it was sent in
// or the next, Tomas stays connected, and a frame reads what waits (the
// strangers' datagrams counted as such) up to their share. The loopback
// device may hand a datagram to the socket a little later than another
// socket's sent after it, so the strangers are counted over the frames: each
// counted once, the last frame's perhaps in no frame; an empty one the host
// reads right after another datagram, in one call, is not seen at all.
TEST_F(KessumNetHearing, AMembersMessagesArriveWhateverStrangersSend)
{
    struct Case
    {
        char const *name;
        int before; // datagrams a frame before the message
        int after;  // and after it
        size_t length;
        int strangers; // counted a frame; -1: as many as the socket took
        int messages;
    };
    Case const cases[] = {
        {"400 small datagrams before each message", 400, 0, 8, 400, 60},
        {"1,000 small datagrams before each message", 1000, 0, 8, 1000, 30},
        {"4,000 small datagrams before each message", 4000, 0, 8, 4000, 20},
        {"4,000 small datagrams around each message", 300, 3700, 8, -1, 20},
        {"3 empty datagrams before each message", 3, 0, 0, 3, 60},
        {"40 datagrams too long for ENet before each message", 40, 0, 4200, 40, 60},
        {"300 datagrams too long for ENet before each message", 300, 0, 4200, 300, 30},
    };
    std::string skipped;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        if (!Granted(c.name, size_t(c.before) * (c.length > 1000 ? 9000 : 1000), skipped)) {
            EndGame();
            continue;
        }
        {
            RawClient member;
            ASSERT_TRUE(JoinAsTomas(member));
            RawSocket stranger("127.0.0.2");
            ASSERT_TRUE(stranger.Open());
            std::vector<unsigned char> namingASlot(c.length, 0);
            std::vector<unsigned char> namingNone(c.length, 0);
            if (c.length >= 2) {
                namingNone[0] = 0x0f;
                namingNone[1] = 0xff;
            }
            auto flood = [&](int count) {
                for (int i = 0; i < count; ++i)
                    stranger.Send(i % 2 == 0 ? namingASlot : namingNone);
            };
            DeliveredEvents().clear();
            std::vector<int> arrived(size_t(c.messages), -1);
            std::vector<int> sent(size_t(c.messages));
            int mostStrangers = 0;
            int strangers = 0;
            int const frames = c.messages + 2;
            for (int frame = 0; frame < frames; ++frame) {
                flood(c.before);
                if (frame < c.messages) {
                    member.Send(HitMessage(float(frame)));
                    member.Service();
                    sent[size_t(frame)] = frame;
                }
                flood(c.after);
                size_t const from = DeliveredEvents().size();
                Frame();
                Net::Work const &work = gNet->GetLastWork();
                EXPECT_LE(work.iStrangers, gNet->GetStrangerShare());
                EXPECT_EQ(work.iErrors, 0);
                strangers += work.iStrangers;
                mostStrangers = std::max(mostStrangers, work.iStrangers);
                NoteHits(arrived, from, frame, tomas);
                member.Service();
            }
            if (c.strangers >= 0) {
                EXPECT_LE(strangers, c.strangers * frames);
                if (c.length > 0) {
                    EXPECT_GE(strangers, c.strangers * (frames - 1));
                }
            }
            ExpectHeardAndConnected(arrived, sent, member, tomas);
            // What the socket took of 4,000 is more than ENet reads in one
            // call.
            if (c.strangers < 0) {
                EXPECT_GT(mostStrangers, 256);
            }
        }
        EndGame();
    }
    if (!skipped.empty())
        GTEST_SKIP() << "skipped: " << skipped;
}

// Tomas sends a reliable message a frame while strangers on 64 ports of
// 127.0.0.1, where a member's host may be, send connection requests before
// it, each from the next port: one of them holds the slot no member
// published, the others are refused. Each message arrives in the frame it
// was sent in or the next, Tomas stays connected, and the room's list of
// hosts is read once a frame however many requests come: a look at the room
// for each request, and for each slot it was checked against, made a frame
// of 1,000 requests cost thousands.
TEST_F(KessumNetHearing, RequestsFromManyPortsCostNoLookAtTheRoomEach)
{
    struct Case
    {
        char const *name;
        int requests; // a frame
    };
    Case const cases[] = {
        {"100 requests a frame", 100},
        {"1,000 requests a frame", 1000},
    };
    constexpr int kPorts = 64;
    constexpr int kMessages = 30;
    std::string skipped;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        if (!Granted(c.name, size_t(c.requests) * 1000, skipped)) {
            EndGame();
            continue;
        }
        {
            RawClient member;
            ASSERT_TRUE(JoinAsTomas(member));
            std::vector<std::unique_ptr<HalfOpenStranger>> strangers;
            for (int i = 0; i < kPorts; ++i) {
                strangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
                ASSERT_TRUE(strangers.back()->Open());
            }
            DeliveredEvents().clear();
            std::vector<int> arrived(size_t(kMessages), -1);
            std::vector<int> sent(static_cast<size_t>(kMessages));
            size_t next = 0;
            int mostLooks = 0;
            for (int frame = 0; frame < kMessages + 2; ++frame) {
                for (int i = 0; i < c.requests; ++i)
                    strangers[next++ % kPorts]->Request();
                if (frame < kMessages) {
                    member.Send(HitMessage(float(frame)));
                    member.Service();
                    sent[size_t(frame)] = frame;
                }
                size_t const from = DeliveredEvents().size();
                int const looks = Room()->iPublishedLooks;
                Frame();
                mostLooks = std::max(mostLooks, Room()->iPublishedLooks - looks);
                EXPECT_LE(gNet->GetLastWork().iStrangers, gNet->GetStrangerShare());
                NoteHits(arrived, from, frame, tomas);
                member.Service();
            }
            EXPECT_EQ(mostLooks, 1);
            ExpectHeardAndConnected(arrived, sent, member, tomas);
        }
        EndGame();
    }
    if (!skipped.empty())
        GTEST_SKIP() << "skipped: " << skipped;
}

// Tomas, or a stranger on 127.0.0.1 whose connection never confirms, or
// both, send about 3,870 empty reliable packets behind one they withhold
// (the host holds them all, under its bound for a connection), then the
// withheld one, and a stranger 300 small datagrams after it: ENet hands the
// whole burst out at once. Ines sends a reliable message every frame all
// the while: each arrives in the frame it was sent in or the next (the one
// behind the release in the frame it was sent in). The holders stay connected, and their bursts
// are handed out in the frames after, a share a frame.
TEST_F(KessumNetHearing, ABurstOneConnectionReleasesHoldsNoOtherMemberUp)
{
    struct Case
    {
        char const *name;
        bool member;   // Tomas holds
        bool stranger; // an unconfirmed stranger holds
    };
    Case const cases[] = {
        {"a member", true, false},
        {"an unconfirmed stranger", false, true},
        {"a member and an unconfirmed stranger", true, true},
    };
    constexpr int kHeld = 3870;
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
            RawClient tomasHost;
            RawClient inesHost;
            RawClient strangerHost;
            ASSERT_TRUE(JoinAsMember(tomasHost, kSteamTomas));
            ASSERT_TRUE(JoinAsMember(inesHost, kSteamInes));
            ASSERT_TRUE(strangerHost.PumpUntil([&strangerHost] { return strangerHost.bConnected; }));
            strangerHost.PumpUntil([] { return false; }, 50);
            std::vector<RawClient *> holders;
            if (c.member)
                holders.push_back(&tomasHost);
            if (c.stranger)
                holders.push_back(&strangerHost);
            std::vector<uint16_t> withheld;
            for (RawClient *holder : holders) {
                ASSERT_NE(OnHost(holder->Port()), nullptr);
                withheld.push_back(uint16_t(holder->pPeer->channels[1].outgoingReliableSequenceNumber + 1));
            }
            DeliveredEvents().clear();
            constexpr int kMessages = 130;
            std::vector<int> arrived(kMessages, -1);
            std::vector<int> sent(kMessages);
            int held = 0;      // packets each holder sent behind the withheld one
            int released = -1; // the frame the withheld ones were sent in
            int handed = 0;    // packets handed out since
            RawSocket elsewhere("127.0.0.2");
            ASSERT_TRUE(elsewhere.Open());
            for (int frame = 0; frame < kMessages + 2; ++frame) {
                if (held < kHeld) {
                    // Two datagrams of 32 and one of 16: what a frame reads
                    // of a connection.
                    for (int count : {32, 32, 16}) {
                        int const now = std::min(count, kHeld - held);
                        for (size_t h = 0; h < holders.size() && now > 0; ++h) {
                            std::vector<unsigned char> const datagram =
                                ReliableDatagram(holders[h]->pPeer, 1, uint16_t(withheld[h] + 1 + held), now);
                            SendToServiceHost(holders[h]->pHost->socket, datagram.data(), datagram.size());
                        }
                        held += std::max(now, 0);
                    }
                } else if (released < 0) {
                    for (size_t h = 0; h < holders.size(); ++h) {
                        ENetPeer const *onHost = OnHost(holders[h]->Port());
                        ASSERT_NE(onHost, nullptr);
                        EXPECT_GE(enet_list_size(&onHost->channels[1].incomingReliableCommands),
                                  size_t(kHeld));
                        std::vector<unsigned char> const last =
                            ReliableDatagram(holders[h]->pPeer, 1, withheld[h], 1);
                        SendToServiceHost(holders[h]->pHost->socket, last.data(), last.size());
                    }
                    // More datagrams than ENet reads in one call wait
                    // behind the release, and Ines's message behind them.
                    for (int i = 0; i < 300; ++i)
                        elsewhere.Send({0x0f, 0xff, 0, 0, 0, 0, 0, 0});
                    released = frame;
                }
                if (frame < kMessages) {
                    inesHost.Send(HitMessage(float(frame)));
                    inesHost.Service();
                    sent[size_t(frame)] = frame;
                }
                size_t const from = DeliveredEvents().size();
                Frame();
                if (released >= 0)
                    handed += gNet->GetLastWork().iEvents;
                if (released == frame) {
                    // The burst, handed out while reading, spends nothing.
                    EXPECT_EQ(gNet->GetLastWork().iStrangers, 300);
                }
                NoteHits(arrived, from, frame, ines);
                inesHost.Service();
            }
            ExpectEachInTwoFrames(arrived, sent);
            ASSERT_GE(released, 0);
            EXPECT_EQ(arrived[size_t(released)], released);
            // Every packet of the bursts, and Ines's, went out by the end.
            EXPECT_GE(handed, int(holders.size()) * (kHeld + 1));
            EXPECT_EQ(gNet->GetLastWork().iHeldOver, 0);
            for (RawClient *holder : holders)
                EXPECT_NE(OnHost(holder->Port()), nullptr);
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
        }
        EndGame();
    }
}

// What one frame reads of the datagrams of empty unsequenced packets from a
// connection that has not confirmed, counted by hand: a datagram that would
// take the frame's packets past 80 is dropped, and so is every datagram of
// its after it that frame, even one that would fit; a datagram of more
// commands than an ENet host packs into one is dropped alone. After a long
// frame of the host's own (a level loading), what that host sent meanwhile
// is read in the frame after and handed out in it: a share of 16 datagrams
// and 80 packets for each 100 ms of the frame, up to 50 shares. Of Tomas's,
// who has confirmed, all forty datagrams are read and handed out whatever
// the frame's length: his allowance is full.
TEST_F(KessumNetHearing, ADatagramPastTheFramesPacketsDropsTheRestOfThatFrame)
{
    struct Case
    {
        char const *name;
        bool confirmed;
        std::vector<int> perDatagram;
        float seconds; // the frame's time
        int shares;
        int read;
    };
    std::vector<int> const forty(40, 4);
    Case const cases[] = {
        {"17s, then one that would fit", false, {17, 17, 17, 17, 17, 1}, 0.016f, 1, 68},
        {"two full, then 17, then 16 that would make 80", false, {32, 32, 17, 16}, 0.016f, 1, 64},
        {"80 exactly, then one more", false, {32, 32, 16, 1}, 0.016f, 1, 80},
        {"more commands than an ENet host packs, then small ones", false, {33, 1, 1}, 0.016f, 1, 2},
        {"40 of 4 in a frame of 16 ms: one share, 16 datagrams", false, forty, 0.016f, 1, 64},
        {"40 of 4 in no frame time: one share", false, forty, 0.0f, 1, 64},
        {"40 of 4 in a frame of 150 ms: one share", false, forty, 0.15f, 1, 64},
        {"40 of 4 in a frame of 250 ms: two shares, 32 datagrams", false, forty, 0.25f, 2, 128},
        {"40 of 4 in a frame of 2 s: twenty shares, all of them", false, forty, 2.0f, 20, 160},
        {"40 of 4 in a frame of 60 s: fifty shares", false, forty, 60.0f, 50, 160},
        {"a member's 17s and one more", true, {17, 17, 17, 17, 17, 1}, 0.016f, 1, 86},
        {"a member's 33, then small ones", true, {33, 1, 1}, 0.016f, 1, 2},
        {"a member's 40 of 4 in a frame of 16 ms", true, forty, 0.016f, 1, 160},
        {"a member's 40 of 4 in no frame time", true, forty, 0.0f, 1, 160},
        {"a member's 40 of 4 in a frame of 60 s", true, forty, 60.0f, 50, 160},
    };
    OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsTomas(member));
    // A host on 127.0.0.1 no member published, which does not confirm; its
    // time to confirm (5 s of frame time) is not spent by the frames of
    // 16 ms: the long frames come for it last.
    RawClient unconfirmed;
    ASSERT_TRUE(unconfirmed.PumpUntil([&unconfirmed] { return OnHost(unconfirmed.Port()) != nullptr; }));
    uint16_t group = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient &from = c.confirmed ? member : unconfirmed;
        if (!c.confirmed) {
            ASSERT_NE(OnHost(unconfirmed.Port()), nullptr);
        }
        member.Service();
        unconfirmed.Service();
        Frame();
        for (int count : c.perDatagram) {
            RawDatagram datagram(from.pPeer);
            for (int i = 0; i < count; ++i)
                datagram.Unsequenced(1, ++group);
            datagram.Send(from.pHost);
        }
        FrameSeconds() = c.seconds;
        Frame();
        FrameSeconds() = 0.016f;
        EXPECT_EQ(gNet->GetLastWork().iShares, c.shares);
        EXPECT_EQ(gNet->GetLastWork().iSends, c.read);
        EXPECT_EQ(gNet->GetLastWork().iEvents, c.read);
        Frame();
        EXPECT_EQ(gNet->GetLastWork().iSends, 0);
        EXPECT_EQ(gNet->GetLastWork().iHeldOver, 0);
    }
    EXPECT_NE(OnHost(member.Port()), nullptr);
}

// A confirmed member's allowances fill with the host's frame time, counted
// by hand: a frame with no time lets him have read, over any number of
// frames, as many datagrams as the strangers' share (what the socket
// holds), the rest counted as strangers'; a frame of 1 ms lets 8 more be
// read, one of 0.5 ms 4, a long frame the whole share again. Of 5,120
// packets read in a frame with no time, 4,096 are handed out and the rest
// wait: none go in a frame with no time, 80 in one of 10 ms, one in one of
// 0.125 ms, the rest in a frame of a second. Cut to frames, an uncapped
// game's host, or a burst, would lose what a frame does not take.
TEST_F(KessumNetHearing, AMembersAllowancesFillWithFrameTime)
{
    uint32_t const tomas = OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsTomas(member));
    int const share = gNet->GetStrangerShare();
    // From here on his host is not serviced: it sends only what is built
    // here, and each datagram's header alone is a datagram of no command.
    auto headers = [&member](int count) {
        for (int i = 0; i < count; ++i)
            RawDatagram(member.pPeer).Send(member.pHost);
    };
    FrameSeconds() = 60.0f;
    Frame();
    FrameSeconds() = 0.0f;
    int read = 0;
    int strangers = 0;
    for (int left = share + 256; left > 0; left -= 256) {
        headers(std::min(left, 256));
        Frame();
        read += gNet->GetLastWork().iMemberDatagrams;
        strangers += gNet->GetLastWork().iStrangers;
    }
    EXPECT_EQ(read, share);
    EXPECT_EQ(strangers, 256);
    struct Case
    {
        float seconds;
        int sent;
        int read;
    };
    Case const cases[] = {{0.0f, 10, 0}, {0.001f, 20, 8}, {0.0005f, 10, 4}, {60.0f, 256, 256}};
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.sent << " datagrams");
        headers(c.sent);
        FrameSeconds() = c.seconds;
        Frame();
        EXPECT_EQ(gNet->GetLastWork().iMemberDatagrams, c.read);
        EXPECT_EQ(gNet->GetLastWork().iStrangers, c.sent - c.read);
    }

    FrameSeconds() = 60.0f;
    Frame();
    uint16_t group = 0;
    for (int d = 0; d < 160; ++d) {
        RawDatagram datagram(member.pPeer);
        for (int i = 0; i < 32; ++i)
            datagram.Unsequenced(1, ++group);
        datagram.Send(member.pHost);
    }
    struct Step
    {
        float seconds;
        int handed;
        int waiting;
    };
    Step const steps[] = {
        {0.0f, 4096, 1024}, {0.0f, 0, 1024}, {0.01f, 80, 944}, {0.000125f, 1, 943}, {1.0f, 943, 0}};
    for (Step const &step : steps) {
        SCOPED_TRACE(testing::Message() << step.seconds << " s");
        FrameSeconds() = step.seconds;
        Frame();
        EXPECT_EQ(gNet->GetLastWork().iMemberEvents, step.handed);
        EXPECT_EQ(gNet->GetLastWork().iEvents, step.handed);
        EXPECT_EQ(gNet->GetLastWork().iHeldOver, step.waiting);
    }
    FrameSeconds() = 0.016f;
    EXPECT_NE(OnHost(member.Port()), nullptr);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
}

// The datagrams a frame counts in the strangers' share, counted by hand:
// those from an address that holds no slot (naming a slot or none, empty,
// connection requests, too long for ENet); a member's within his allowance
// are not.
TEST_F(KessumNetHearing, WhatNoConnectionsShareTakesCountsAsStrangers)
{
    OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsTomas(member));
    HalfOpenStranger requester("127.0.0.2");
    ASSERT_TRUE(requester.Open());
    RawSocket stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Open());
    struct Case
    {
        char const *name;
        std::vector<unsigned char> bytes; // sent from 127.0.0.2
        int copies;
        int requests; // connection requests from 127.0.0.2
        int member;   // Tomas's datagrams of one packet
        int strangers;
        int tooLong;
        int read; // datagrams the intercept saw
    };
    Case const cases[] = {
        {"small, naming a slot", {0, 0, 1, 2, 3, 4, 5, 6}, 7, 0, 0, 7, 0, 7},
        {"naming no slot", {0x0f, 0xff, 1, 2}, 6, 0, 0, 6, 0, 6},
        {"a byte", {1}, 1, 0, 0, 1, 0, 1},
        {"empty", {}, 5, 0, 0, 5, 0, 0},
        {"requests", {}, 0, 4, 0, 4, 0, 4},
        {"too long", std::vector<unsigned char>(4200, 1), 3, 0, 0, 3, 3, 0},
        {"a member's sixteen", {}, 0, 0, 16, 0, 0, 16},
        {"a member's twenty, within his allowance", {}, 0, 0, 20, 0, 0, 20},
    };
    uint16_t group = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        member.Service();
        Frame();
        for (int i = 0; i < c.copies; ++i)
            stranger.Send(c.bytes);
        for (int i = 0; i < c.requests; ++i)
            requester.Request();
        for (int i = 0; i < c.member; ++i) {
            RawDatagram datagram(member.pPeer);
            datagram.Unsequenced(1, ++group);
            datagram.Send(member.pHost);
        }
        Frame();
        Net::Work const &work = gNet->GetLastWork();
        EXPECT_EQ(work.iStrangers, c.strangers);
        EXPECT_EQ(work.iTooLong, c.tooLong);
        EXPECT_EQ(work.iDatagrams, c.read);
        EXPECT_EQ(work.iErrors, 0);
    }
    EXPECT_NE(OnHost(member.Port()), nullptr);
}

// A stranger at 127.0.0.2 sends 20,000 small datagrams after Tomas's
// message, more than the socket the system granted holds (about 830 bytes
// each): one frame reads all the socket took, every one of them counted,
// with Tomas's message, and leaves it empty. The socket took at least the
// granted bytes' worth at 1,000 a datagram.
TEST_F(KessumNetHearing, AFrameReadsAllTheSocketHolds)
{
    uint32_t const tomas = OpenRoomToHearTomas();
    ASSERT_NE(gNet->GetHost(), nullptr);
    RawClient member;
    ASSERT_TRUE(JoinAsTomas(member));
    int const granted = GrantedReceiveBuffer();
    RawSocket stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Open());
    DeliveredEvents().clear();
    member.Send(HitMessage(1));
    member.Service();
    for (int i = 0; i < 20000; ++i)
        stranger.Send({0x0f, 0xff, 0, 0, 0, 0, 0, 0});
    Frame();
    Net::Work const work = gNet->GetLastWork();
    EXPECT_GE(work.iStrangers, granted / 1000);
    EXPECT_LT(work.iStrangers, gNet->GetStrangerShare());
    EXPECT_LT(work.iStrangers, 20000);
    EXPECT_EQ(CountEvents("onRcvHit"), 1);
    member.Service();
    Frame();
    EXPECT_EQ(gNet->GetLastWork().iStrangers, 0);
    EXPECT_NE(OnHost(member.Port()), nullptr);
    EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
}

// With a socket that holds more than the strangers' share (as a process
// allowed to make the host's receive buffer larger than the system grants
// would), twice the share and 952 small datagrams from 127.0.0.2 are read a
// share a frame, the last of each frame's share dropped and the rest left
// for the next frame: the share, the share and 952. Tomas's message, sent
// before them or just before the first share's last datagram (read by the
// servicing call that spends the share), is handed out in the first.
TEST_F(KessumNetHearing, AFrameReadsStrangersDatagramsUpToTheirShare)
{
    struct Case
    {
        char const *name;
        int iBefore; // stranger datagrams sent before Tomas's message, from the end of the share
    };
    Case const cases[] = {{"before the strangers'", -1}, {"just before the share's last datagram", 1}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const tomas = OpenRoomToHearTomas();
        ASSERT_NE(gNet->GetHost(), nullptr);
        {
            RawClient member;
            ASSERT_TRUE(JoinAsTomas(member));
            int const share = gNet->GetStrangerShare();
            int const count = 2 * share + 952;
            int const socket = gNet->GetHost()->socket;
            int size = 64 << 20;
            if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0)
                setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
            socklen_t length = sizeof(size);
            getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &length);
            // About 830 bytes a small datagram.
            if (size_t(size) < size_t(count) * 1024)
                GTEST_SKIP() << "the system keeps the receive buffer at " << size << " bytes";
            RawSocket stranger("127.0.0.2");
            ASSERT_TRUE(stranger.Open());
            DeliveredEvents().clear();
            int const before = c.iBefore < 0 ? 0 : share - c.iBefore;
            for (int i = 0; i < before; ++i)
                stranger.Send({0x0f, 0xff, 0, 0, 0, 0, 0, 0});
            member.Send(HitMessage(1));
            member.Service();
            for (int i = before; i < count; ++i)
                stranger.Send({0x0f, 0xff, 0, 0, 0, 0, 0, 0});
            int const strangers[] = {share, share, 952, 0};
            for (size_t frame = 0; frame < std::size(strangers); ++frame) {
                SCOPED_TRACE(frame);
                Frame();
                EXPECT_EQ(gNet->GetLastWork().iStrangers, strangers[frame]);
                if (frame == 0) {
                    EXPECT_EQ(CountEvents("onRcvHit"), 1);
                }
                member.Service();
            }
            EXPECT_NE(OnHost(member.Port()), nullptr);
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
        }
        EndGame();
    }
}

} // namespace NetHearingTests
