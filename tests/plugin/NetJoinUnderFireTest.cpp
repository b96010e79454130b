// A member joins Rhea's room while other addresses send what they like: the
// joiner's host dials hers, then one of its frames takes long (a level
// loading), while strangers and a member fire datagrams, requests and bursts
// at her host. Whatever the mix, in a room of two and of four, the joiner
// gets in within his time to connect and every honest member is heard in
// time and stays. Frame time is simulated; ENet's own timers run on real
// time, so a long frame of the joiner is as long in real time as ENet needs
// to ask again (it does once, whatever the length).

#include "NetTestSupport.h"

#include "plugin/matching/MatchingSTEAM.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NetJoinUnderFireTests {

using namespace NetTestSupport;

// A member's time to connect, in milliseconds of the room's frame time, as
// the Steam back end gives it.
constexpr int kRoomTimeOut = MatchingSTEAM::kMemberTimeOut;
// Frame time of each frame of Rhea's, and of the joiner's frames but the
// long one.
constexpr int kFrameMilliseconds = 50;
// Frames past the room time-out a cell may run.
constexpr int kMaxFrames = kRoomTimeOut / kFrameMilliseconds + 10;
// Real time the joiner's long frame takes at least: ENet asks again for an
// unanswered connection after 500 ms.
constexpr int kLongFrameRealMilliseconds = 600;
// A held burst: frames of 15 datagrams of 5 empty reliable packets (within
// what a frame reads of one connection, with room for a datagram its own
// host sends), all behind the one packet withheld: 3,600 of them.
constexpr int kBurstFrames = 48;
constexpr int kBurstDatagrams = 15;
constexpr int kBurstPerDatagram = 5;

constexpr uint64_t kSteamKai = kSteamInes + 1;

// Tomas's machine as it joins: its host dials Rhea's, confirms as Tomas as
// soon as the connection is up, gives an attempt unanswered for
// kDialAttemptTime of its own clock up, and dials again kRedialDelay after
// an attempt ended, as the Steam back end does.
class Joiner
{
public:
    Joiner()
    {
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        local.port = ENET_PORT_ANY;
        pHost = enet_host_create(&local, 1, Net::kChannelCount, 0, 0);
    }
    ~Joiner()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }
    Joiner(Joiner const &) = delete;
    Joiner &operator=(Joiner const &) = delete;

    int Port() const
    {
        ENetAddress bound{};
        return pHost != nullptr && enet_socket_get_address(pHost->socket, &bound) == 0 ? bound.port : 0;
    }
    // Opens a connection to Rhea's host and sends its request at once.
    void Dial()
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(gNet->GetHostPort());
        pPeer = enet_host_connect(pHost, &address, Net::kChannelCount, 0);
        iStart = iClock;
        ++iDials;
        enet_host_flush(pHost);
    }
    // One frame of `milliseconds`: hears what came, then dials again when
    // the last attempt is over.
    void Frame(int milliseconds)
    {
        iClock += milliseconds;
        ENetEvent event{};
        while (enet_host_service(pHost, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == pPeer)
                SendPacket(pPeer, 0, WithIdentity(3, kSteamTomas));
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == pPeer) {
                pPeer = nullptr;
                iEnd = iClock;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
        if (pPeer != nullptr && pPeer->state == ENET_PEER_STATE_CONNECTING &&
            iClock - iStart >= long(MatchingSTEAM::kDialAttemptTime)) {
            enet_peer_reset(pPeer);
            pPeer = nullptr;
            iEnd = iClock;
        }
        if (pPeer == nullptr && iClock - iEnd >= long(MatchingSTEAM::kRedialDelay))
            Dial();
        enet_host_flush(pHost);
    }
    bool Send(std::vector<unsigned char> const &bytes)
    {
        bool const sent = SendPacket(pPeer, 1, bytes);
        enet_host_flush(pHost);
        return sent;
    }

    int iDials = 0;

private:
    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr;
    long iClock = 0;
    long iStart = 0;
    long iEnd = 0;
};

enum class Fire
{
    kNone,
    kSmallDatagrams,  // 400 datagrams of 8 bytes a frame from 127.0.0.2
    kOversized,       // 24 datagrams of 4,200 bytes a frame from 127.0.0.2
    kRenewedRequests, // 3 unpublished ports of 127.0.0.1 ask anew every frame
    kCyclingPorts,    // the next of 64 unpublished ports asks every frame
    kHeldBurst,       // empty packets held behind a withheld one, then released
};

char const *FireName(Fire fire)
{
    switch (fire) {
    case Fire::kNone:
        return "no one else";
    case Fire::kSmallDatagrams:
        return "small datagrams";
    case Fire::kOversized:
        return "oversized datagrams";
    case Fire::kRenewedRequests:
        return "renewed half-open requests";
    case Fire::kCyclingPorts:
        return "cycling unpublished ports";
    case Fire::kHeldBurst:
        return "a held burst";
    }
    return "";
}

// What the strangers (and, for a burst, its holder) send before each frame.
class Fireworks
{
public:
    Fireworks(Fire fire, RawClient *holder) : eFire(fire), pHolder(holder)
    {
        int const strangers = fire == Fire::kRenewedRequests ? 3 : fire == Fire::kCyclingPorts ? 64 : 0;
        for (int i = 0; i < strangers; ++i)
            aStrangers.push_back(std::make_unique<HalfOpenStranger>("127.0.0.1"));
        if (holder != nullptr)
            iWithheld = uint16_t(holder->pPeer->channels[1].outgoingReliableSequenceNumber + 1);
    }
    bool Open() const { return oSocket.Open(); }
    void Before(int frame)
    {
        switch (eFire) {
        case Fire::kSmallDatagrams: {
            std::vector<unsigned char> const small = {0x0f, 0xff, 0, 0, 0, 0, 0, 0};
            for (int i = 0; i < 400; ++i)
                oSocket.Send(small);
            break;
        }
        case Fire::kOversized: {
            std::vector<unsigned char> const oversized(4200, 0x5a);
            for (int i = 0; i < 24; ++i)
                oSocket.Send(oversized);
            break;
        }
        case Fire::kRenewedRequests:
            for (auto &stranger : aStrangers)
                stranger->Request();
            break;
        case Fire::kCyclingPorts:
            aStrangers[size_t(frame) % aStrangers.size()]->Request();
            break;
        case Fire::kHeldBurst:
            Burst(frame);
            break;
        case Fire::kNone:
            break;
        }
    }
    // The frame the withheld packet went in (-1: not yet).
    int ReleasedAt() const { return iReleasedAt; }

private:
    void Burst(int frame)
    {
        if (frame < kBurstFrames) {
            for (int d = 0; d < kBurstDatagrams; ++d) {
                RawDatagram datagram(pHolder->pPeer);
                for (int i = 0; i < kBurstPerDatagram; ++i)
                    datagram.Reliable(1, uint16_t(iWithheld + 1 + iHeld++));
                datagram.Send(pHolder->pHost);
            }
        } else if (frame == kBurstFrames) {
            RawDatagram datagram(pHolder->pPeer);
            datagram.Reliable(1, iWithheld);
            datagram.Send(pHolder->pHost);
            iReleasedAt = frame;
        }
    }

    Fire eFire;
    RawClient *pHolder;
    RawSocket oSocket{"127.0.0.2"};
    std::vector<std::unique_ptr<HalfOpenStranger>> aStrangers;
    uint16_t iWithheld = 0;
    int iHeld = 0;
    int iReleasedAt = -1;
};

// A member whose messages are watched: the frames it sent each in, and the
// frame each arrived in.
struct Heard
{
    char const *name;
    uint32_t iUserID = 0;
    RawClient *pClient = nullptr; // none for the joiner
    std::map<int, int> mSent;     // number -> frame sent in
    std::map<int, int> mArrived;  // number -> frame of its first delivery
};

void NoteDeliveries(std::vector<Heard> &heard, size_t from, int frame)
{
    for (size_t i = from; i < DeliveredEvents().size(); ++i) {
        Delivered const &event = DeliveredEvents()[i];
        if (event.sEvent != "onRcvHit" || event.aValues.size() != 1)
            continue;
        for (Heard &member : heard)
            if (member.iUserID == event.iSender)
                member.mArrived.emplace(int(event.aValues[0].GetNumberValue()), frame);
    }
}

bool HoldsConnection(uint32_t userID)
{
    for (auto const &entry : gNet->GetPeers())
        if (entry.second.iUserID == userID)
            return true;
    return false;
}

class KessumNetJoinUnderFire : public NetTest
{
};

struct Cell
{
    int players;
    int delay; // the joiner's frame after dialling, in milliseconds
    Fire fire;
};

// Each cell: Rhea owns the room and serves; in a room of four Ines and Kai
// are connected members before Tomas dials, in a room of two he is the
// only other member. Tomas's host dials at the first frame; his next frame
// comes `delay` later. Every frame, each confirmed member but a burst's
// holder sends "Hit" with the frame's number. Asked of every cell: Tomas
// is connected in the room before his time to connect has passed, and each
// honest member's message reaches its handler in the frame it was sent in
// or the next, and the member keeps its connection. The burst's holder is
// Kai in a room of four, a loopback stranger at a port no member published
// in a room of two. VANTILE_JOIN_UNDER_FIRE_CELL, when set, runs only the
// cells whose name (as the failures give it) contains it.
TEST_F(KessumNetJoinUnderFire, TheJoinerGetsInAndTheMembersAreHeard)
{
    std::vector<Cell> cells;
    for (int players : {2, 4})
        for (int delay : {0, 600, 2000, 5500})
            for (Fire fire : {Fire::kNone, Fire::kSmallDatagrams, Fire::kOversized, Fire::kRenewedRequests,
                              Fire::kCyclingPorts, Fire::kHeldBurst})
                cells.push_back({players, delay, fire});
    for (Cell const &cell : cells) {
        std::string const name = std::to_string(cell.players) + " players, a frame of " +
                                 std::to_string(cell.delay) + " ms after dialling, " + FireName(cell.fire);
        SCOPED_TRACE(name);
        char const *only = getenv("VANTILE_JOIN_UNDER_FIRE_CELL");
        if (only != nullptr && name.find(only) == std::string::npos)
            continue;
        StartServices(kSteamRhea, PortA());
        Net::RegisterMessageType("Hit", "Game");
        ASSERT_TRUE(gNet->StartHost());
        gNet->SetIsServer();
        Room()->EnterRoom(gKessnet->GetMyID());
        uint32_t const tomas = UserIDOf(kSteamTomas);
        {
            std::vector<std::unique_ptr<RawClient>> members;
            std::vector<Heard> heard;
            RawClient *holder = nullptr;
            if (cell.players == 4) {
                for (uint64_t steamID : {kSteamInes, kSteamKai}) {
                    Room()->AddMember(UserIDOf(steamID), kRoomTimeOut, false);
                    members.push_back(std::make_unique<RawClient>());
                    ASSERT_TRUE(JoinAsMember(*members.back(), steamID));
                }
                heard.push_back({"Ines", UserIDOf(kSteamInes), members[0].get(), {}, {}});
                if (cell.fire == Fire::kHeldBurst)
                    holder = members[1].get();
                else
                    heard.push_back({"Kai", UserIDOf(kSteamKai), members[1].get(), {}, {}});
            } else if (cell.fire == Fire::kHeldBurst) {
                members.push_back(std::make_unique<RawClient>());
                holder = members.back().get();
                ASSERT_TRUE(holder->PumpUntil([holder] { return holder->bConnected; }));
            }
            // Nothing left over from joining.
            for (int i = 0; i < 3; ++i) {
                Frame();
                for (auto &member : members)
                    member->Service();
            }
            Fireworks fireworks(cell.fire, holder);
            ASSERT_TRUE(fireworks.Open());
            Joiner joiner;
            Room()->AddMember(tomas, kRoomTimeOut, false);
            Room()->SetMemberHost(tomas, joiner.Port());
            heard.push_back({"Tomas", tomas, nullptr, {}, {}});
            Engine().aLog.clear();
            DeliveredEvents().clear();
            FrameSeconds() = float(kFrameMilliseconds) / 1000.0f;
            int const longFrames = cell.delay / kFrameMilliseconds;
            int joinedAt = -1;
            int frame = 0;
            for (; frame < kMaxFrames; ++frame) {
                fireworks.Before(frame);
                if (frame == 0)
                    joiner.Dial();
                for (Heard &member : heard) {
                    if (!HoldsConnection(member.iUserID))
                        continue;
                    bool const sent = member.pClient == nullptr
                                          ? joiner.Send(HitMessage(float(frame)))
                                          : member.pClient->Send(HitMessage(float(frame)));
                    if (sent)
                        member.mSent.emplace(frame, frame);
                    if (member.pClient != nullptr)
                        member.pClient->Service();
                }
                // While the joiner's long frame lasts, Rhea's frames take
                // its real time between them.
                if (frame < longFrames)
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(kLongFrameRealMilliseconds / longFrames + 1));
                size_t const before = DeliveredEvents().size();
                Frame();
                NoteDeliveries(heard, before, frame);
                for (auto &member : members)
                    member->Service();
                if (frame + 1 == longFrames)
                    joiner.Frame(cell.delay);
                else if (frame >= longFrames)
                    joiner.Frame(kFrameMilliseconds);
                if (joinedAt < 0 && Room()->Find(tomas)->iStatus == Matching::kConnected)
                    joinedAt = frame;
                // Done once Tomas was heard for a while and a burst's
                // aftermath has passed.
                bool const burstOver = cell.fire != Fire::kHeldBurst ||
                                       (fireworks.ReleasedAt() >= 0 && frame >= fireworks.ReleasedAt() + 20);
                if (joinedAt >= 0 && frame >= joinedAt + 10 && burstOver)
                    break;
            }
            // Frames from the dial to the one Tomas was counted connected
            // in, each of kFrameMilliseconds.
            EXPECT_GE(joinedAt, 0) << "Tomas dialled " << joiner.iDials << " times and never got in";
            EXPECT_LT((joinedAt + 1) * kFrameMilliseconds, kRoomTimeOut);
            EXPECT_EQ(Room()->Find(tomas)->iStatus, Matching::kConnected);
            for (Heard const &member : heard) {
                SCOPED_TRACE(member.name);
                int late = 0;
                int worst = 0;
                for (auto const &[number, sentIn] : member.mSent) {
                    auto const arrived = member.mArrived.find(number);
                    // A message of the last frame may come in the next.
                    if (arrived == member.mArrived.end() && sentIn == frame)
                        continue;
                    int const delay =
                        arrived == member.mArrived.end() ? frame + 1 - sentIn : arrived->second - sentIn;
                    late += delay > 1 ? 1 : 0;
                    worst = std::max(worst, delay);
                }
                EXPECT_EQ(late, 0) << "of " << member.mSent.size() << " messages, the latest " << worst
                                   << " frames after it was sent";
                EXPECT_TRUE(HoldsConnection(member.iUserID));
            }
            EXPECT_EQ(CountEvents("onPeerDisconnected"), 0);
        }
        Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
        Events::Clear();
        DeliveredEvents().clear();
    }
}

// A packet ENet refuses (its connection not up yet) is freed by the sender.
TEST_F(KessumNetJoinUnderFire, APacketENetRefusesIsFreed)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    RawClient client;
    EXPECT_FALSE(client.Send(HitMessage(1)));
    EXPECT_FALSE(SendPacket(nullptr, 1, HitMessage(2)));
}

} // namespace NetJoinUnderFireTests
