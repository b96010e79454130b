#pragma once

// Players as the online service meets them: each member of a room is a
// whole plug-in instance in a child process (the online, network and room
// services over the Steam stand-in's lobby files), stepped as a game steps
// kessnet.update at its own frame rate, with the engine's last frame time
// the real time of the frame. The members reach each other through a
// NetRelay; each tells the lobby its relay port in place of its host's
// port. A plan scripts what each member does and when: messages, one long
// frame (a level loading), leaving the room and joining it again.
//
// The same plan also runs over two bare ENet hosts, as a game over plain
// ENet would have them (three peers, three channels, no bandwidth limits,
// ENet's own time-outs): the same messages at the same frame pacing through
// a relay with the same settings, each message decoded and handed to the
// engine's handler as the service hands it, so that both pay the same work
// per message. What that pair delivers and keeps is the reference the
// service is held to.
//
// A member's child has a hard deadline (SIGALRM); the parent kills one past
// its time too. Everything goes to 127.0.0.1 only, at ports the system
// picked.

#include "NetRelay.h"
#include "plugin/NetTestSupport.h"

#include "platform/steam/SteamAPI.h"
#include "platform/steam/SteamLobbyFile.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/matching/MatchingSTEAM.h"
#include "plugin/net/MessageTypes.h"
#include "plugin/net/ScriptPacket.h"
#include "plugin/net/ScriptSend.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace NetTestSupport {

// What one member does, in milliseconds from the run's start (-1: never).
struct MemberPlan
{
    int iFps = 60;
    // Messages: iPerFrame in each frame from iSendFrom until iSendUntil,
    // and iBurst in the first frame from iBurstAt.
    int iSendFrom = -1;
    int iSendUntil = -1;
    int iPerFrame = 1;
    int iBurstAt = -1;
    int iBurst = 0;
    // One frame of iLongFrame milliseconds, the first from iLongFrameAt:
    // the member is not stepped meanwhile, and its next frame lasts as long.
    int iLongFrameAt = -1;
    int iLongFrame = 0;
    // Leaves the room in the first frame from then and, in the same frame,
    // asks for the room list to join it again.
    int iLeaveAt = -1;
    // Its process is killed (SIGKILL) then, with no word to anyone, and
    // reaped only as the run ends, as a launcher that takes its time
    // would; and a new process of the same member starts at iRestartAt
    // (not member 0), looks for the room and joins it, its host reached at
    // the same relay port as before.
    int iKillAt = -1;
    int iRestartAt = -1;
    // Whether the member's process runs at `now`.
    bool RunsAt(int now) const
    {
        return iKillAt < 0 || now < iKillAt || (iRestartAt >= 0 && now >= iRestartAt);
    }
};

// A room's run: member 0 creates the room, the others join it in turn.
struct RoomPlan
{
    std::vector<MemberPlan> aMembers;
    RelayLink oLink;
    std::vector<RelayOutage> aOutages;
    int iEnd = 10000; // the members' last frame
};

// What a member saw, as its child reported it.
struct MemberReport
{
    bool bReported = false; // the child ended and gave its line
    std::string sLine;
    int iSent = 0;           // messages it sent (asked to send)
    int iErrors = 0;         // error-level lines
    std::string sFirstError; // the first of them
    std::string sSeen;       // per member: S itself, C connected, c connecting, D lost, - not in its room
    int iDrops = 0;          // members it saw disconnect (onPeerDisconnected, or ENet's disconnect)
    int iDroppedAt = -1;     // when it saw the first of them
    int iTogether = -1;      // first time it saw every other member connected
    int iApart = -1;         // last time it did not, from iTogether on (-1: never)
    int iLeftAt = -1;        // when it left the room as its plan has it (-1: never)
    int iDuplicates = 0;     // messages delivered more than once
    // As the plan's last outage ended: ENet's retransmit time (its round
    // trip and four variances) for the connection whose commands would be
    // sent again last, in milliseconds (0: none waited).
    int iRetransmitTime = 0;
    // [sender][number]: milliseconds from sending to the start of the
    // receiver's frame that delivered it, -1: never;
    // and when a message it heard was sent.
    std::vector<std::vector<int>> aWaits;
    std::vector<std::vector<int>> aSentAt;
};

struct RunReport
{
    std::string sRelay;
    std::vector<MemberReport> aMembers;
};

// The stand-in identities of members 0, 1, 2, ...
inline uint64_t RigSteamID(int member) { return kSteamRhea + uint64_t(member); }

// The script message "Hit" with the sender's message number and the time
// it was sent, as a game script sends it and as the plain pair's hosts send
// the same bytes.
inline std::vector<unsigned char> RigHit(int number, int sentAt)
{
    std::vector<unsigned char> bytes = {9, 0, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    float const values[2] = {float(number), float(sentAt)};
    memcpy(bytes.data() + 4, &values[0], sizeof(float));
    memcpy(bytes.data() + 9, &values[1], sizeof(float));
    return bytes;
}

// Seconds a member's child may run past its plan's end before it is ended.
constexpr int kRigGrace = 20;

// The reliable commands an ENet host has sent and not yet seen
// acknowledged, as one text for a report: how many, the most sendings of
// one, and the longest any still waits before ENet sends it again, with the
// round trip and its variance ENet measured for that connection
// (milliseconds). ENet doubles a command's time to the next sending each
// time it goes unanswered.
inline std::string RigResendState(ENetHost const *host)
{
    if (host == nullptr)
        return "none";
    enet_uint32 const now = enet_time_get();
    int commands = 0;
    int attempts = 0;
    int due = -1;
    int roundTrip = 0;
    int variance = 0;
    for (ENetPeer const *peer = host->peers; peer < host->peers + host->peerCount; ++peer) {
        if (peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        ENetListNode const *end = &peer->sentReliableCommands.sentinel;
        int count = 0;
        for (ENetListNode const *node = end->next; node != end && count < 100000;
             node = node->next, ++count) {
            auto const *command = reinterpret_cast<ENetOutgoingCommand const *>(node);
            int const left = int(command->sentTime + command->roundTripTimeout - now);
            attempts = std::max(attempts, int(command->sendAttempts));
            if (left > due) {
                due = left;
                roundTrip = int(peer->roundTripTime);
                variance = int(peer->roundTripTimeVariance);
            }
        }
        commands += count;
    }
    return std::to_string(commands) + "/" + std::to_string(attempts) + "/" + std::to_string(due) + "/" +
           std::to_string(roundTrip) + "+" + std::to_string(variance);
}

// ENet sends a reliable command again after its retransmit time and
// doubles that time with each sending that goes unanswered, without a bound
// (the connection's time-out limit decides only when it ends): a command
// first sent at s with a retransmit time r goes again at s + r, s + 3r,
// s + 7r, ..., each gap the time since s and r more. The last sending an
// outage swallowed went before the outage ended, so the next comes up to the
// outage's length and two retransmit times after its end (the command had
// waited at most about r when the link went down), and the messages behind
// it on the channel are handed out only then. Measured in the room test: as
// an 8 s outage ended, a sender's host had 242 messages unacknowledged, sent
// up to 8 times, and would send them again 7.9 s later. A run goes on this
// long after an outage, and the two retransmit times and the machine's
// slowness on top.
constexpr int RigResendAfter(int outage) { return outage; }

// The commands an ENet host still holds unsent after it was serviced, as
// one text for a report: how many (for its fullest connection), and that
// connection's packet throttle (of 32), window and reliable bytes in
// transit, which hold them back.
inline std::string RigQueueState(ENetHost const *host, int &most)
{
    std::string state;
    for (ENetPeer const *peer = host != nullptr ? host->peers : nullptr;
         host != nullptr && peer < host->peers + host->peerCount; ++peer) {
        if (peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        ENetListNode const *end = &peer->outgoingCommands.sentinel;
        int count = 0;
        for (ENetListNode const *node = end->next; node != end && count < 100000; node = node->next)
            ++count;
        if (count <= most)
            continue;
        most = count;
        state = std::to_string(count) + "/" + std::to_string(peer->packetThrottle) + "/" +
                std::to_string(peer->windowSize) + "/" + std::to_string(peer->reliableDataInTransit);
    }
    return state;
}

// The end of the plan's outage that ended last by `now`, or -1.
inline int RigOutageEnded(RoomPlan const &plan, int now)
{
    int ended = -1;
    for (RelayOutage const &outage : plan.aOutages)
        if (outage.iEnd <= now)
            ended = std::max(ended, outage.iEnd);
    return ended;
}

// The findings a member's child keeps and reports.
class RigRecord
{
public:
    RigRecord(int members, RigClock::time_point start) : oStart(start), aWaits(size_t(members)) {}

    int Now() const { return MillisecondsSince(oStart); }
    // A message sent at `sentAt` came in the frame that began at `heardAt`.
    void Heard(int sender, int number, int sentAt, int heardAt)
    {
        if (sender < 0 || size_t(sender) >= aWaits.size() || number < 0 || number > 1000000)
            return;
        std::vector<int> &waits = aWaits[size_t(sender)];
        if (waits.size() <= size_t(number))
            waits.resize(size_t(number) + 1, -1);
        if (waits[size_t(number)] >= 0) {
            ++iDuplicates;
            return;
        }
        // A step that runs long may hand out a message sent after its frame
        // began: it waited no frame.
        waits[size_t(number)] = std::max(heardAt - sentAt, 0);
        aHeard.emplace_back(sender, number, sentAt);
    }
    void Left() { iLeftAt = Now(); }
    void Dropped()
    {
        if (iDroppedAt < 0)
            iDroppedAt = Now();
    }
    // In the first frame after an outage of the plan ended: what the host
    // still waits to send again.
    void NoteOutageEnd(RoomPlan const &plan, ENetHost const *host)
    {
        int const ended = RigOutageEnded(plan, Now());
        if (ended <= iOutageNoted)
            return;
        iOutageNoted = ended;
        sResendAfterOutage = RigResendState(host);
    }
    // A network step (the service's update, or the plain host's servicing
    // with its deliveries) took `microseconds` and handed the engine
    // `events`; the report gives the longest, with the time it began.
    void Stepped(int64_t microseconds, size_t events)
    {
        if (microseconds <= iLongestStep)
            return;
        iLongestStep = microseconds;
        iLongestStepEvents = events;
        iLongestStepAt = Now() - int(microseconds / 1000);
    }
    // After a step: keeps the most commands the host held unsent.
    void NoteQueue(ENetHost const *host)
    {
        std::string const state = RigQueueState(host, iMostQueued);
        if (!state.empty())
            sMostQueued = state;
    }
    // The messages of a frame took `microseconds` to send.
    void Sent(int64_t microseconds) { iLongestSending = std::max(iLongestSending, microseconds); }
    void Together(bool together)
    {
        if (together && iTogether < 0)
            iTogether = Now();
        if (!together && iTogether >= 0)
            iApart = Now();
    }
    // Writes the waits to `file` and gives the report line.
    // `lobby`: what the member saw of the lobby at the end, and its last
    // log lines about the room.
    std::string Finish(std::string const &file, int sent, int errors, std::string const &firstError,
                       std::string const &seen, int drops, std::string const &lobby = "-") const
    {
        std::ofstream out(file);
        for (auto const &[sender, number, sentAt] : aHeard)
            out << sender << ' ' << number << ' ' << aWaits[size_t(sender)][size_t(number)] << ' ' << sentAt
                << '\n';
        std::string error = firstError.substr(0, 200);
        for (char &c : error)
            c = c == '\n' ? '|' : c;
        std::ostringstream line;
        line << "sent=" << sent << " errors=" << errors << " seen=" << seen << " drops=" << drops
             << " droppedAt=" << iDroppedAt << " together=" << iTogether << " apart=" << iApart
             << " leftAt=" << iLeftAt << " duplicates=" << iDuplicates
             << " longestStep=" << iLongestStep / 1000 << "/" << iLongestStepEvents << "@" << iLongestStepAt
             << " longestSending=" << iLongestSending / 1000 << " mostQueued=" << sMostQueued
             << " resendAfterOutage=" << sResendAfterOutage << " lobby=" << lobby << " error=" << error;
        return line.str();
    }

private:
    RigClock::time_point oStart;
    std::vector<std::vector<int>> aWaits;
    std::vector<std::tuple<int, int, int>> aHeard; // (sender, number, sent at) of each message heard
    int iDroppedAt = -1;
    int iTogether = -1;
    int iApart = -1;
    int iLeftAt = -1;
    int iDuplicates = 0;
    int iOutageNoted = -1;
    std::string sResendAfterOutage = "-";
    int64_t iLongestStep = 0;
    size_t iLongestStepEvents = 0;
    int iLongestStepAt = -1;
    int iMostQueued = 0;
    std::string sMostQueued = "0";
    int64_t iLongestSending = 0;
};

// Sleeps until the member's next frame is due; a frame late already starts
// at once.
inline void RigPace(RigClock::time_point &next, int fps)
{
    next += std::chrono::microseconds(1000000 / fps);
    auto const now = RigClock::now();
    if (next > now)
        std::this_thread::sleep_until(next);
    else
        next = now;
}

// How many messages the member sends in the frame at `now`; `burstDone`
// marks its burst sent.
inline int RigMessagesDue(MemberPlan const &plan, int now, bool &burstDone)
{
    int count = plan.iSendFrom >= 0 && now >= plan.iSendFrom && now < plan.iSendUntil ? plan.iPerFrame : 0;
    if (plan.iBurstAt >= 0 && now >= plan.iBurstAt && !burstDone) {
        burstDone = true;
        count += plan.iBurst;
    }
    return count;
}

// The engine's events, recorded as the tests' engine records them and
// stamped with the start of the receiver's frame in which the engine got
// them. Which frame hands a message to the game is what the tests judge;
// how long the handing out takes within the frame (a burst of thousands
// costs the service more CPU time than the plain host, and more still under
// the sanitizers) is the benchmarks' to measure. A message handed out a
// frame later still costs that whole frame. Both kinds of child deliver
// through this, so that each pays the same handler cost per message.
class RigDeliveries
{
public:
    static void Stamp(RigClock::time_point start)
    {
        KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
        RecordingCall() = api->user_sendEventImmediate;
        StartTime() = start;
        FrameStart() = 0;
        api->user_sendEventImmediate = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
            int const result = RecordingCall()(n, a, r);
            Times().resize(DeliveredEvents().size(), FrameStart());
            return result;
        };
    }
    // A frame of the child begins: what the engine gets until the next is
    // stamped with now.
    static void FrameBegins() { FrameStart() = MillisecondsSince(StartTime()); }
    // When the engine got event `index`, or `otherwise` for one not stamped.
    static int TimeOf(size_t index, int otherwise)
    {
        return index < Times().size() ? Times()[index] : otherwise;
    }

private:
    using EngineCall = decltype(KVRX::AIEngineAPI::user_sendEventImmediate);
    static EngineCall &RecordingCall()
    {
        static EngineCall call = nullptr;
        return call;
    }
    static RigClock::time_point &StartTime()
    {
        static RigClock::time_point start;
        return start;
    }
    static int &FrameStart()
    {
        static int start = 0;
        return start;
    }
    static std::vector<int> &Times()
    {
        static std::vector<int> times;
        return times;
    }
};

// One member of the room, in its own child process: the services as a game
// runs them, through the relay.
class RigMember
{
public:
    // `restarted`: the member's process started again (what its plan has it
    // do before that was done by the one killed).
    RigMember(RoomPlan const &plan, int index, NetRelay &relay, RigClock::time_point start,
              bool restarted = false)
        : oPlan(plan), oMe(plan.aMembers[size_t(index)]), iIndex(index), oRelay(relay), oStart(start),
          oRecord(int(plan.aMembers.size()), start), bRestarted(restarted)
    {
    }

    std::string Run(std::string const &folder)
    {
        oRelay.KeepOnlyPipe(iIndex);
        alarm(unsigned(oPlan.iEnd / 1000 + kRigGrace));
        setenv("VANTILE_STEAM_ROOT", folder.c_str(), 1);
        setenv("VANTILE_STEAM_USER_NAME", ("Member" + std::to_string(iIndex)).c_str(), 1);
        NetTest::StartServices(RigSteamID(iIndex), 0);
        RigDeliveries::Stamp(oStart);
        delete gMatching;
        MatchingSTEAM::Create();
        gMatching->PlatformConnect(false);
        Net::RegisterMessageType("Hit", "Game");
        Engine().aLog.clear();
        for (size_t i = 0; i < oPlan.aMembers.size(); ++i)
            aUserIDs.push_back(UserIDOf(RigSteamID(int(i))));
        OpenHost();
        if (iIndex == 0)
            gMatching->PlatformCreateAndJoinRoom(4, false, nullptr);
        else
            Search();

        RigClock::time_point next = RigClock::now();
        RigClock::time_point last = next;
        auto doneBefore = [this](int at) { return bRestarted && at < oMe.iRestartAt; };
        bool longFrameDone = doneBefore(oMe.iLongFrameAt);
        bool burstDone = doneBefore(oMe.iBurstAt);
        bool leaveDone = doneBefore(oMe.iLeaveAt);
        // Bounded by the plan's end, and by a count of frames past any rate.
        for (int frame = 0; frame < 10000000 && oRecord.Now() < oPlan.iEnd; ++frame) {
            auto const begun = RigClock::now();
            FrameSeconds() = std::chrono::duration<float>(begun - last).count();
            last = begun;
            RigDeliveries::FrameBegins();
            oRecord.NoteOutageEnd(oPlan, gNet->GetHost());
            Step();
            int const now = oRecord.Now();
            int const messages = RigMessagesDue(oMe, now, burstDone);
            auto const sending = RigClock::now();
            for (int m = 0; m < messages; ++m)
                Send();
            oRecord.Sent(
                std::chrono::duration_cast<std::chrono::microseconds>(RigClock::now() - sending).count());
            // A member still joining at the time of its leave leaves once it is
            // in: its leave would close its host, and the join under way
            // would still put it in the room, with no host to be reached at.
            if (oMe.iLeaveAt >= 0 && now >= oMe.iLeaveAt && !leaveDone && gMatching->IsInRoom()) {
                leaveDone = true;
                oRecord.Left();
                LeaveAndSearch();
            }
            if (oMe.iLongFrameAt >= 0 && now >= oMe.iLongFrameAt && !longFrameDone) {
                longFrameDone = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(oMe.iLongFrame));
            }
            RigPace(next, oMe.iFps);
        }
        return Report(folder);
    }

private:
    void OpenHost()
    {
        gNet->SetPort(0);
        if (gNet->StartHost())
            TellPort();
    }
    // The relay learns the port of the host before the host sends anything.
    void TellPort()
    {
        int const port = gNet->GetHostPort();
        if (port != 0 && port != iToldPort)
            oRelay.TellPort(iIndex, port);
        iToldPort = port;
    }
    void Search()
    {
        gMatching->ClearRoomList();
        gMatching->PlatformSearchRooms();
        bSearching = true;
        iSearchedAt = oRecord.Now();
    }
    void LeaveAndSearch()
    {
        gMatching->PlatformLeaveRoom();
        gMatching->LeaveRoom(Matching::kLeftRoomRequested);
        Search();
    }

    // kessnet.update's network part, with the relay port put in the lobby
    // where the service put its host's port.
    void Step()
    {
        SteamAPI_RunCallbacks();
        PublishRelayPort();
        auto const begun = RigClock::now();
        size_t const events = DeliveredEvents().size();
        gNet->Update();
        oRecord.Stepped(
            std::chrono::duration_cast<std::chrono::microseconds>(RigClock::now() - begun).count(),
            DeliveredEvents().size() - events);
        oRecord.NoteQueue(gNet->GetHost());
        gMatching->Update();
        Events::ProcessAll();
        PublishRelayPort();
        NoteEvents();
        Join();
        // A member whose process does not run is out of the room.
        bool together = gMatching->IsInRoom();
        int const now = oRecord.Now();
        for (size_t i = 0; i < aUserIDs.size(); ++i)
            together = together && (int(i) == iIndex ||
                                    Status(aUserIDs[i]) == (oPlan.aMembers[i].RunsAt(now) ? 'C' : '-'));
        oRecord.Together(together);
    }

    // The room list came: joins the room once its owner put its relay port
    // in the lobby (a room not found is searched for again).
    void Join()
    {
        if (!bSearching || gMatching->IsInRoom() || gMatching->GetSearchJoinStatus() == Matching::kConnecting)
            return;
        ISteamMatchmaking *matchmaking = SteamMatchmaking();
        std::vector<Matching::Room> const &rooms = gMatching->GetRoomList();
        for (size_t i = 0; i < rooms.size(); ++i) {
            SteamLobbyID_t lobby = 0;
            memcpy(&lobby, rooms[i].aRoomID, sizeof(lobby));
            if (std::string(matchmaking->GetLobbyData(lobby, "relayed")) == "1") {
                bSearching = false;
                if (!gNet->IsHostOpen())
                    OpenHost();
                gMatching->JoinRoom(int(i));
                return;
            }
        }
        if (oRecord.Now() - iSearchedAt >= kSearchAgain)
            Search();
    }

    void PublishRelayPort()
    {
        ISteamMatchmaking *matchmaking = SteamMatchmaking();
        SteamLobbyID_t const lobby = static_cast<MatchingSTEAM *>(gMatching)->GetLobby();
        int const port = gNet->GetHostPort();
        TellPort();
        if (lobby == 0 || port == 0) {
            iRewrittenLobby = 0;
            return;
        }
        if (lobby == iRewrittenLobby && port == iRewrittenPort)
            return;
        std::string const relayPort = std::to_string(oRelay.RelayPort(iIndex));
        matchmaking->SetLobbyMemberData(lobby, "port", relayPort.c_str());
        if (gMatching->IsRoomOwner()) {
            matchmaking->SetLobbyGameServer(lobby, 0x7f000001, uint16_t(oRelay.RelayPort(iIndex)),
                                            RigSteamID(iIndex));
            matchmaking->SetLobbyData(lobby, "relayed", "1");
        }
        iRewrittenLobby = lobby;
        iRewrittenPort = port;
    }

    void Send()
    {
        KVRX::AIVariable const arguments[3] = {KVRX::AIVariable("Hit"), KVRX::AIVariable(float(iSent)),
                                               KVRX::AIVariable(float(oRecord.Now()))};
        Callback_net_peerBroadcast(3, arguments, nullptr);
        ++iSent;
    }

    void NoteEvents()
    {
        std::vector<Delivered> &events = DeliveredEvents();
        for (; iEventsRead < events.size(); ++iEventsRead) {
            Delivered const &event = events[iEventsRead];
            if (event.sEvent == "onPeerDisconnected") {
                ++iDrops;
                oRecord.Dropped();
            }
            if (event.sEvent != "onRcvHit" || event.aValues.size() != 2)
                continue;
            int sender = -1;
            for (size_t i = 0; i < aUserIDs.size(); ++i)
                sender = aUserIDs[i] == event.iSender ? int(i) : sender;
            oRecord.Heard(sender, int(event.aValues[0].GetNumberValue()),
                          int(event.aValues[1].GetNumberValue()),
                          RigDeliveries::TimeOf(iEventsRead, oRecord.Now()));
        }
    }

    char Status(uint32_t userID) const
    {
        if (!gMatching->IsInRoom())
            return '-';
        for (Matching::Member const &member : gMatching->GetMembers())
            if (member.iUserID == userID)
                return member.iStatus == Matching::kConnected    ? 'C'
                       : member.iStatus == Matching::kConnecting ? 'c'
                                                                 : 'D';
        return '-';
    }

    std::string Report(std::string const &folder)
    {
        std::string seen;
        for (size_t i = 0; i < aUserIDs.size(); ++i)
            seen += int(i) == iIndex ? 'S' : Status(aUserIDs[i]);
        int errors = 0;
        std::string first;
        for (std::string const &line : Engine().aLog)
            if (line.rfind("E ", 0) == 0 && errors++ == 0)
                first = line;
        return oRecord.Finish(folder + "/waits-" + std::to_string(iIndex), iSent, errors, first, seen, iDrops,
                              LobbyPorts() + " log=" + LogTail());
    }

    // The ports each member published in the lobby, as this member's view
    // of the lobby has them and as its file has them now, and this
    // member's own host and relay ports: "view:p0,p1,p2/server,file:p0,p1,
    // p2/server,host:real>relay" (- for none). A view that differs
    // from the file is one that missed a change of the file; a port in
    // either that is no relay port is a host's own port, which bypasses the
    // relay.
    std::string LobbyPorts() const
    {
        std::string const host =
            "host:" + std::to_string(gNet->GetHostPort()) + ">" + std::to_string(oRelay.RelayPort(iIndex));
        SteamLobbyID_t const lobby = static_cast<MatchingSTEAM *>(gMatching)->GetLobby();
        ISteamMatchmaking *matchmaking = SteamMatchmaking();
        if (lobby == 0 || matchmaking == nullptr)
            return "none," + host;
        std::string view = "view:";
        for (size_t i = 0; i < oPlan.aMembers.size(); ++i) {
            std::string const port = matchmaking->GetLobbyMemberData(lobby, RigSteamID(int(i)), "port");
            view += (i > 0 ? "," : "") + (port.empty() ? std::string("-") : port);
        }
        uint16_t server = 0;
        uint32_t ip = 0;
        view += "/" + (matchmaking->GetLobbyGameServer(lobby, &ip, &server, nullptr) ? std::to_string(server)
                                                                                     : std::string("-"));
        return view + "," + LobbyFilePorts(lobby) + "," + host;
    }
    // The member's last log lines about its host, its room and its dials,
    // as one word ("|" between lines, "_" for blanks).
    static std::string LogTail()
    {
        constexpr size_t kLines = 16;
        constexpr size_t kLength = 90;
        std::vector<std::string> lines;
        for (std::string const &line : Engine().aLog)
            if (line.find("host") != std::string::npos || line.find("room") != std::string::npos ||
                line.find("onnect") != std::string::npos || line.find("Port") != std::string::npos ||
                line.find("eer") != std::string::npos)
                lines.push_back(line.substr(0, kLength));
        std::string tail;
        for (size_t i = lines.size() > kLines ? lines.size() - kLines : 0; i < lines.size(); ++i)
            tail += (tail.empty() ? "" : "|") + lines[i];
        for (char &c : tail)
            c = c == ' ' || c == '\n' ? '_' : c;
        return tail.empty() ? "-" : tail;
    }
    std::string LobbyFilePorts(SteamLobbyID_t lobby) const
    {
        std::ifstream in(SteamStandIn::GetAppFolder() + "/lobbies/" + std::to_string(lobby) + ".lobby");
        std::stringstream text;
        text << in.rdbuf();
        SteamStandIn::LobbyRecord record;
        std::string error;
        if (!SteamStandIn::ParseLobbyFile(text.str(), record, error))
            return "file:unread";
        std::string ports = "file:";
        for (size_t i = 0; i < oPlan.aMembers.size(); ++i) {
            SteamStandIn::LobbyMember const *member = record.FindMember(RigSteamID(int(i)));
            std::string port = "-";
            if (member != nullptr && member->mData.count("port") != 0)
                port = member->mData.at("port");
            ports += (i > 0 ? "," : "") + port;
        }
        return ports + "/" +
               (record.iServerPort != 0 ? std::to_string(record.iServerPort) : std::string("-"));
    }

    // Milliseconds between searches for the room while it is not listed.
    static constexpr int kSearchAgain = 200;

    RoomPlan const &oPlan;
    MemberPlan const &oMe;
    int iIndex;
    NetRelay &oRelay;
    RigClock::time_point oStart;
    RigRecord oRecord;
    std::vector<uint32_t> aUserIDs;
    int iToldPort = 0;
    SteamLobbyID_t iRewrittenLobby = 0;
    int iRewrittenPort = 0;
    bool bSearching = false;
    int iSearchedAt = 0;
    size_t iEventsRead = 0;
    int iSent = 0;
    int iDrops = 0;
    bool bRestarted = false;
};

// One of the plain pair: a bare ENet host; endpoint 1 connects to endpoint
// 0's relay port. Leaving a room has no counterpart here.
class RigPlainHost
{
public:
    RigPlainHost(RoomPlan const &plan, int index, NetRelay &relay, RigClock::time_point start)
        : oPlan(plan), oMe(plan.aMembers[size_t(index)]), iIndex(index), oRelay(relay), oStart(start),
          oRecord(int(plan.aMembers.size()), start)
    {
    }
    ~RigPlainHost()
    {
        if (pHost != nullptr)
            enet_host_destroy(pHost);
    }

    std::string Run(std::string const &folder)
    {
        oRelay.KeepOnlyPipe(iIndex);
        alarm(unsigned(oPlan.iEnd / 1000 + kRigGrace));
        RigDeliveries::Stamp(oStart);
        RegisterHit();
        enet_initialize();
        ENetAddress local{};
        local.host = ENET_HOST_ANY;
        local.port = ENET_PORT_ANY;
        pHost = enet_host_create(&local, 3, 3, 0, 0);
        if (pHost == nullptr)
            return "host=0";
        ENetAddress bound{};
        enet_socket_get_address(pHost->socket, &bound);
        oRelay.TellPort(iIndex, bound.port);
        if (iIndex == 1) {
            ENetAddress other{};
            enet_address_set_host(&other, "127.0.0.1");
            other.port = uint16_t(oRelay.RelayPort(0));
            enet_host_connect(pHost, &other, 3, 0);
        }
        RigClock::time_point next = RigClock::now();
        bool longFrameDone = false;
        bool burstDone = false;
        for (int frame = 0; frame < 10000000 && oRecord.Now() < oPlan.iEnd; ++frame) {
            RigDeliveries::FrameBegins();
            oRecord.NoteOutageEnd(oPlan, pHost);
            Service();
            int const now = oRecord.Now();
            int const messages = RigMessagesDue(oMe, now, burstDone);
            auto const sending = RigClock::now();
            for (int m = 0; m < messages; ++m)
                Send();
            oRecord.Sent(
                std::chrono::duration_cast<std::chrono::microseconds>(RigClock::now() - sending).count());
            if (oMe.iLongFrameAt >= 0 && now >= oMe.iLongFrameAt && !longFrameDone) {
                longFrameDone = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(oMe.iLongFrame));
            }
            RigPace(next, oMe.iFps);
        }
        std::string seen = "SS";
        seen[size_t(1 - iIndex)] = pPeer != nullptr && pPeer->state == ENET_PEER_STATE_CONNECTED ? 'C' : 'D';
        return oRecord.Finish(folder + "/waits-" + std::to_string(iIndex), iSent, 0, "", seen, iDrops);
    }

private:
    void Service()
    {
        auto const begun = RigClock::now();
        size_t const events = DeliveredEvents().size();
        ENetEvent event{};
        for (int i = 0; i < 1000000 && enet_host_service(pHost, &event, 0) > 0; ++i) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                pPeer = event.peer;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                ++iDrops;
                oRecord.Dropped();
                pPeer = nullptr;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                Deliver(event.packet);
                enet_packet_destroy(event.packet);
            }
        }
        oRecord.Stepped(
            std::chrono::duration_cast<std::chrono::microseconds>(RigClock::now() - begun).count(),
            DeliveredEvents().size() - events);
        oRecord.NoteQueue(pHost);
        NoteEvents();
        oRecord.Together(pPeer != nullptr);
    }
    // What a game's receiving loop does with each packet, as the service
    // does it: the script message is decoded and handed to its handler
    // through the engine.
    static void Deliver(ENetPacket *packet)
    {
        KVRX::AIVariable model, handler;
        std::vector<KVRX::AIVariable> values;
        if (!DecodeScriptPacket(packet->data, uint32_t(packet->dataLength), model, handler, values))
            return;
        SendEventImmediateToModel(int(values.size()), values.data(), GetCurrentUserVariable(), model,
                                  handler);
    }
    void NoteEvents()
    {
        std::vector<Delivered> const &events = DeliveredEvents();
        for (; iEventsRead < events.size(); ++iEventsRead) {
            Delivered const &event = events[iEventsRead];
            if (event.sEvent == "onRcvHit" && event.aValues.size() == 2)
                oRecord.Heard(1 - iIndex, int(event.aValues[0].GetNumberValue()),
                              int(event.aValues[1].GetNumberValue()),
                              RigDeliveries::TimeOf(iEventsRead, oRecord.Now()));
        }
    }
    // The plain hosts know the script message under the id the members
    // give it, the one RigHit carries.
    static void RegisterHit()
    {
        std::vector<unsigned char> const hit = RigHit(0, 0);
        int const id = hit[0] | hit[1] << 8;
        MessageTypes::Reset();
        for (int next = 1; next < id; ++next)
            MessageTypes::Register("", "");
        MessageTypes::Register("Hit", "Game");
    }
    // A game's script message as a game sends it: encoded from its values
    // (the bytes RigHit gives) and sent reliably.
    void Send()
    {
        KVRX::AIVariable const values[2] = {KVRX::AIVariable(float(iSent)),
                                            KVRX::AIVariable(float(oRecord.Now()))};
        uint32_t length = 0;
        unsigned char const *bytes = EncodeScriptPacket(values, 2, KVRX::AIVariable("Hit"), length);
        ENetPacket *packet =
            bytes != nullptr ? enet_packet_create(bytes, length, ENET_PACKET_FLAG_RELIABLE) : nullptr;
        if (packet != nullptr && (pPeer == nullptr || enet_peer_send(pPeer, 0, packet) < 0))
            enet_packet_destroy(packet);
        ++iSent;
    }

    RoomPlan const &oPlan;
    MemberPlan const &oMe;
    int iIndex;
    NetRelay &oRelay;
    RigClock::time_point oStart;
    RigRecord oRecord;
    ENetHost *pHost = nullptr;
    ENetPeer *pPeer = nullptr;
    size_t iEventsRead = 0;
    int iSent = 0;
    int iDrops = 0;
};

// A run of a plan under way: its relay and members in child processes.
class RigRun
{
public:
    // `plain`: over the plain pair (a plan of two members) instead of the
    // service.
    RigRun(RoomPlan const &plan, bool plain, std::string const &folder)
        : oPlan(plan), sFolder(folder), oRelay(int(plan.aMembers.size()))
    {
        std::filesystem::create_directories(folder);
        oStart = RigClock::now();
        auto const end = oStart + std::chrono::milliseconds(plan.iEnd + 1000);
        pRelayChild = std::make_unique<ChildPeer>([this, end] {
            alarm(unsigned(oPlan.iEnd / 1000 + kRigGrace));
            return oRelay.Run(oPlan.oLink, oPlan.aOutages, oStart, end);
        });
        std::vector<int> restarted;
        for (size_t i = 0; i < plan.aMembers.size(); ++i) {
            aChildren.push_back(std::make_unique<ChildPeer>([this, i, plain] {
                if (plain)
                    return RigPlainHost(oPlan, int(i), oRelay, oStart).Run(sFolder);
                return RigMember(oPlan, int(i), oRelay, oStart).Run(sFolder);
            }));
            if (plan.aMembers[i].iRestartAt >= 0)
                restarted.push_back(int(i));
        }
        aKilled.resize(plan.aMembers.size());
        aRestarted.resize(plan.aMembers.size());
        oRelay.CloseAll(restarted);
    }

    // Kills and starts again the members whose time for it has come;
    // whether a child still runs and the run's deadline (the plan's end and
    // the grace) has not passed.
    bool Tend()
    {
        KillAndRestart();
        bool any = pRelayChild->Running();
        for (auto const &child : aChildren)
            any = (child != nullptr && child->Running()) || any;
        return any && RigClock::now() < oStart + std::chrono::milliseconds(oPlan.iEnd) +
                                            std::chrono::seconds(kRigGrace + 5);
    }

    // Waits for the children (killing any past the plan's end and the
    // grace) and reads what they found.
    RunReport Finish()
    {
        while (Tend())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pRelayChild->Kill();
        for (auto const &child : aChildren)
            if (child != nullptr)
                child->Kill();
        RunReport report;
        report.sRelay = pRelayChild->Finish();
        for (size_t i = 0; i < aChildren.size(); ++i)
            report.aMembers.push_back(Parse(aChildren[i] != nullptr ? aChildren[i]->Finish() : "", int(i)));
        for (auto const &child : aUnreaped)
            child->Finish();
        return report;
    }

private:
    // The kills and restarts of the plan whose time has come.
    void KillAndRestart()
    {
        int const now = MillisecondsSince(oStart);
        for (size_t i = 0; i < aChildren.size(); ++i) {
            MemberPlan const &member = oPlan.aMembers[i];
            if (member.iKillAt >= 0 && now >= member.iKillAt && !aKilled[i]) {
                aKilled[i] = true;
                aChildren[i]->Kill();
                aUnreaped.push_back(std::move(aChildren[i]));
            }
            if (member.iRestartAt >= 0 && now >= member.iRestartAt && aKilled[i] && !aRestarted[i]) {
                aRestarted[i] = true;
                aChildren[i] = std::make_unique<ChildPeer>(
                    [this, i] { return RigMember(oPlan, int(i), oRelay, oStart, true).Run(sFolder); });
                oRelay.ClosePipe(int(i));
            }
        }
    }

    MemberReport Parse(std::string const &line, int index) const
    {
        MemberReport member;
        member.sLine = line;
        member.aWaits.resize(oPlan.aMembers.size());
        member.aSentAt.resize(oPlan.aMembers.size());
        std::istringstream in(line);
        std::string field;
        while (in >> field) {
            size_t const equals = field.find('=');
            if (equals == std::string::npos)
                continue;
            std::string const key = field.substr(0, equals);
            std::string const value = field.substr(equals + 1);
            if (key == "error") {
                std::string rest;
                std::getline(in, rest);
                member.sFirstError = value + rest;
                break;
            }
            int const number = atoi(value.c_str());
            if (key == "sent")
                member.iSent = number;
            else if (key == "errors")
                member.iErrors = number;
            else if (key == "seen")
                member.sSeen = value;
            else if (key == "drops")
                member.iDrops = number;
            else if (key == "droppedAt")
                member.iDroppedAt = number;
            else if (key == "together")
                member.iTogether = number;
            else if (key == "apart")
                member.iApart = number;
            else if (key == "leftAt")
                member.iLeftAt = number;
            else if (key == "duplicates")
                member.iDuplicates = number;
            else if (key == "resendAfterOutage")
                member.iRetransmitTime = RetransmitTimeOf(value);
        }
        member.bReported = line.find("sent=") == 0;
        std::ifstream waits(sFolder + "/waits-" + std::to_string(index));
        int sender = 0, number = 0, wait = 0, sentAt = 0;
        for (int i = 0; i < 10000000 && waits >> sender >> number >> wait >> sentAt; ++i) {
            if (sender < 0 || size_t(sender) >= member.aWaits.size() || number < 0 || number > 1000000)
                continue;
            for (std::vector<int> *of : {&member.aWaits[size_t(sender)], &member.aSentAt[size_t(sender)]})
                if (of->size() <= size_t(number))
                    of->resize(size_t(number) + 1, -1);
            member.aWaits[size_t(sender)][size_t(number)] = wait;
            member.aSentAt[size_t(sender)][size_t(number)] = sentAt;
        }
        return member;
    }

    // The retransmit time in a RigResendState text ("commands/attempts/
    // due/round trip+variance").
    static int RetransmitTimeOf(std::string const &state)
    {
        size_t const slash = state.rfind('/');
        size_t const plus = state.rfind('+');
        if (slash == std::string::npos || plus == std::string::npos || plus < slash)
            return 0;
        return atoi(state.c_str() + slash + 1) + 4 * atoi(state.c_str() + plus + 1);
    }

    RoomPlan oPlan;
    std::string sFolder;
    NetRelay oRelay;
    RigClock::time_point oStart;
    std::unique_ptr<ChildPeer> pRelayChild;
    std::vector<std::unique_ptr<ChildPeer>> aChildren;
    std::vector<bool> aKilled;
    std::vector<bool> aRestarted;
    std::vector<std::unique_ptr<ChildPeer>> aUnreaped; // killed, reaped as the run ends
};

// Runs the plans, `atOnce` at a time, each in a folder of its own under
// `folder`; with `plain[i]` plan i over the plain pair.
inline std::vector<RunReport> RunPlans(std::vector<RoomPlan> const &plans, std::vector<bool> const &plain,
                                       std::string const &folder, size_t atOnce)
{
    std::vector<RunReport> reports;
    for (size_t first = 0; first < plans.size(); first += atOnce) {
        std::vector<std::unique_ptr<RigRun>> runs;
        for (size_t i = first; i < plans.size() && i < first + atOnce; ++i)
            runs.push_back(std::make_unique<RigRun>(plans[i], plain[i], folder + "/run" + std::to_string(i)));
        // Every run's kills and restarts come in time, whichever ends first.
        for (bool tending = true; tending;) {
            tending = false;
            for (auto const &run : runs)
                tending = run->Tend() || tending;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (auto const &run : runs)
            reports.push_back(run->Finish());
    }
    return reports;
}

// The members' report lines and the relay's, for a failure's message.
inline std::string Describe(RunReport const &report)
{
    std::string text = "  relay: " + report.sRelay + "\n";
    for (size_t i = 0; i < report.aMembers.size(); ++i)
        text += "  member " + std::to_string(i) + ": " +
                (report.aMembers[i].bReported ? report.aMembers[i].sLine : "no report (killed?)") + "\n";
    return text;
}

// The tests' fixture: the recording engine also records error lines, as
// "E text".
class OnlineRigTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        RecordErrorLines();
    }
    std::string Folder(std::string const &name) const { return (oFolder / name).string(); }
};

// The numbers of the sender's messages a member heard, as ranges ("0-399
// 405-999").
inline std::string HeardRanges(std::vector<int> const &waits)
{
    std::string ranges;
    for (size_t n = 0; n < waits.size(); ++n) {
        if (waits[n] < 0 || (n > 0 && waits[n - 1] >= 0))
            continue;
        size_t last = n;
        while (last + 1 < waits.size() && waits[last + 1] >= 0)
            ++last;
        ranges +=
            (ranges.empty() ? "" : " ") + std::to_string(n) + (last > n ? "-" + std::to_string(last) : "");
    }
    return ranges.empty() ? "none" : ranges;
}

} // namespace NetTestSupport
