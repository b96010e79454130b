/*
 * Keeps the members of the current room and takes each from kConnecting to kConnected or
 * kDisconnected. AddMember and OnPeerConnected may come in either order. The side that did not
 * initiate the connection sends _PeerConnectionConfirmed and counts the member as connected at
 * once; the initiator does so when that message arrives. Update runs down the waiting time of
 * members still connecting. The Platform functions do the back end's part, and scripts learn of
 * changes through the events that Raise queues.
 */
#include "plugin/matching/Matching.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/net/Net.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

Matching *gMatching = nullptr;

namespace {

char const *MatchingIDText(uint32_t userID)
{
    return gKessnet != nullptr ? gKessnet->GetUserIDString(userID) : "INVALID_ID";
}

uint32_t MatchingLocalUser() { return gKessnet != nullptr ? gKessnet->GetMyID() : 0; }

} // namespace

// Gives the null id 0 for a value that is not a number. A script number of 3.9 gives user id 3.
uint32_t GetUserIDFromAIVariable(KVRX::AIVariable const &value)
{
    if (!value.IsNumber()) {
        LogMessage("Trying to convert invalid AIVariable to UserID");
        return 0;
    }
    // Truncated toward zero, then to 32 bits (NaN and numbers out of range
    // give 0).
    return static_cast<unsigned int>(value);
}

// The three ids are obtained once here; OnControlMessage compares the id of a message with them.
Matching::Matching()
{
    LogMessage("Matching: create");
    iPeerConnectionConfirmed = Net::RegisterMessageType("_PeerConnectionConfirmed", "");
    iPeerDisconnected = Net::RegisterMessageType("_PeerDisconnected", "");
    iPeerLeave = Net::RegisterMessageType("_PeerLeave", "");
}

// Reports the failed condition to the engine's error log and returns, so the caller carries on.
// Text beyond 511 characters is cut off.
void Matching::Assert(char const *file, int line, char const *condition)
{
    char text[512];
    snprintf(text, sizeof(text), "Assert in %s:%d\n\n%s", file, line, condition);
    CallEngine(&KVRX::AIEngineAPI::log_error, {KVRX::AIVariable(text)});
}

// After LeaveRoom or Shutdown the owner is 0, so this is false for a local user with a real id.
bool Matching::IsRoomOwner() const { return iRoomOwner == MatchingLocalUser(); }

// The pointer leads into aMembers; use it only until the list changes.
Matching::Member *Matching::FindMember(uint32_t userID)
{
    for (Member &member : aMembers)
        if (member.iUserID == userID)
            return &member;
    return nullptr;
}

// Ignores the null id and users already listed, so the list holds no duplicates and a second call
// does not restart a member's waiting time.
void Matching::AddMember(uint32_t userID, int timeOut, bool initiator, std::string const &name)
{
    if (userID == 0 || FindMember(userID) != nullptr)
        return;
    Member member;
    member.iUserID = userID;
    member.iTimeOut = timeOut;
    member.bInitiator = initiator;
    member.sName = name;
    member.iWaitedFrom = iRoomSteps;
    aMembers.push_back(member);
    ++iPendingCount;
    // The connection may have come before the lobby told of the member. OnPeerConnected parked it
    // then, and is now run again with the member in place.
    for (auto early = aEarlyConnections.begin(); early != aEarlyConnections.end(); ++early) {
        if (early->first == userID) {
            // Copied out first, because the erase ends the life of the entry and of the iterator;
            // for the same reason the loop is left at once.
            uint32_t const peerID = early->second;
            aEarlyConnections.erase(early);
            OnPeerConnected(userID, peerID);
            return;
        }
    }
}

void Matching::RemoveMember(uint32_t userID)
{
    Member *member = FindMember(userID);
    if (member == nullptr)
        return;
    // OnPeerDisconnected does not touch iPendingCount, so a member still waiting is taken off the
    // count here.
    if (member->iStatus == kConnecting && iPendingCount > 0)
        --iPendingCount;
    // Kept because OnPeerDisconnected sets the member's peer id to 0, while DropPeer needs the old
    // one.
    uint32_t const peerID = member->iPeerID;
    // Must run while the member is still listed: OnPeerDisconnected looks him up and raises no
    // event for a user it cannot find.
    if (member->iStatus != kDisconnected)
        OnPeerDisconnected(userID, peerID);
    if (gNet != nullptr && peerID != 0)
        gNet->DropPeer(peerID);
    std::erase_if(aMembers, [userID](Member const &m) { return m.iUserID == userID; });
}

// Sends a disconnected member back to waiting with a new time limit. Any other status is left
// alone, so nobody is counted as pending twice. bLost records that scripts have already had
// onPeerDisconnected, so that a second failure raises no second event.
void Matching::AwaitReconnect(uint32_t userID, int timeOut)
{
    Member *member = FindMember(userID);
    if (member == nullptr || member->iStatus != kDisconnected)
        return;
    LogMessage("Matching waits for %s to connect again", MatchingIDText(userID));
    member->iStatus = kConnecting;
    member->iTimeOut = timeOut;
    member->iPeerID = 0;
    member->bLost = true;
    member->iWaitedFrom = iRoomSteps;
    ++iPendingCount;
}

// Goes to every peer, as each receiver compares the id with its own: only the named user leaves,
// and only when the sender owns the room.
void Matching::RequestLeave(uint32_t userID)
{
    if (gNet == nullptr)
        return;
    // The message is built in the shared payload buffer, so it has to be sent before anything else
    // writes there.
    uint32_t const length = NetBuildIdentityMessage(iPeerLeave, userID);
    gNet->Broadcast(0, true, ByteArrayStream::GetPayloadBuffer(), length);
}

// Queues the event; scripts do not run inside this call. A float holds whole numbers exactly up to
// 16777216, far above the small user ids and reasons passed here.
void Matching::Raise(char const *event, uint32_t value)
{
    KVRX::AIVariable const argument(static_cast<float>(value));
    Events::PushEvent(&argument, 1, KVRX::AIVariable(0.0f), KVRX::AIVariable(event));
}

// Gives 0 without a service or for a user not met before. No member can match that, since
// AddMember refuses id 0.
uint32_t Matching::ReadIdentity(ByteArrayStream &stream)
{
    if (gKessnet == nullptr)
        return 0;
    return gKessnet->FindUserIDFromData(stream.ReadBytes(static_cast<uint32_t>(gKessnet->GetUserIDSize())));
}

void Matching::OnPeerConnected(uint32_t userID, uint32_t peerID)
{
    LogMessage("Matching peer connected: %s (peerID=%d)", MatchingIDText(userID), int(peerID));
    Member *member = FindMember(userID);
    if (member == nullptr) {
        LogMessage("... waiting for matching to establish connection");
        aEarlyConnections.emplace_back(userID, peerID);
        return;
    }
    // The initiator only notes the peer here and stays kConnecting until _PeerConnectionConfirmed
    // arrives.
    if (member->bInitiator) {
        member->iPeerID = peerID;
        return;
    }
    // The message is just its id, low byte first: 0x0102 would go out as 02 01.
    unsigned char const bytes[2] = {static_cast<unsigned char>(iPeerConnectionConfirmed & 0xff),
                                    static_cast<unsigned char>(iPeerConnectionConfirmed >> 8)};
    if (gNet != nullptr)
        gNet->Send(peerID, 0, true, bytes, sizeof(bytes));
    if (member->iStatus != kConnecting)
        Assert("MatchingImpl", __LINE__, "rmember->status == kConnecting");
    else if (iPendingCount > 0)
        --iPendingCount; // only a member still waiting counts as pending
    member->iStatus = kConnected;
    member->iPeerID = peerID;
    member->bLost = false;
    Raise("onPeerConnected", userID);
}

void Matching::OnPeerDisconnected(uint32_t userID, uint32_t peerID)
{
    LogMessage("Matching peer disconnected: %s (peerID=%d)", MatchingIDText(userID), int(peerID));
    // A parked connection that has ended must not be played back by a later AddMember.
    for (auto early = aEarlyConnections.begin(); early != aEarlyConnections.end(); ++early) {
        if (early->first == userID) {
            aEarlyConnections.erase(early);
            break;
        }
    }
    Member *member = FindMember(userID);
    // The same loss can be reported by the network, by RemoveMember and by a timeout; only the
    // first report gets past this test.
    if (member == nullptr || member->iStatus == kDisconnected) {
        LogMessage("...already processed");
        return;
    }
    member->iStatus = kDisconnected;
    member->iPeerID = 0;
    // A member lost before and waiting to connect again has had its event.
    bool const told = member->bLost;
    member->bLost = false;
    // An owner that kicks removes the user through the platform. Anyone else tells the other
    // peers, and the room owner decides in OnControlMessage.
    if (bOwnerKicks && IsRoomOwner()) {
        LogMessage("Peer %s disconnected from me (room owner) -> kicking him out", MatchingIDText(userID));
        PlatformKickMember(userID);
    } else if (gNet != nullptr) {
        uint32_t const length = NetBuildIdentityMessage(iPeerDisconnected, userID);
        gNet->Broadcast(0, true, ByteArrayStream::GetPayloadBuffer(), length);
    }
    if (!told)
        Raise("onPeerDisconnected", userID);
}

// An initiator still waiting for the handshake loses only its peer id: the member stays
// kConnecting, and his time limit goes on. Any other loss is handled as a disconnect.
void Matching::OnPeerConnectionLost(uint32_t userID, uint32_t peerID)
{
    Member *member = FindMember(userID);
    if (member == nullptr || !member->bInitiator || member->iStatus != kConnecting) {
        // Read before OnPeerDisconnected changes the status, so that the back end hears of a loss
        // only when the member was not already disconnected.
        bool const lost = member != nullptr && member->iStatus != kDisconnected;
        OnPeerDisconnected(userID, peerID);
        if (lost)
            PlatformMemberLost(userID);
        return;
    }
    LogMessage("Matching connection to %s lost before the room's handshake (peerID=%d)",
               MatchingIDText(userID), int(peerID));
    member->iPeerID = 0;
}

// Returns true for the three ids registered by the constructor, even when the message is ignored,
// and false for any other id. The sender is taken from the network, not from the message; without
// a network it is 0, which matches no member.
bool Matching::OnControlMessage(uint16_t id, ByteArrayStream &stream)
{
    uint32_t const sender = gNet != nullptr ? gNet->GetSenderID() : 0;
    if (id == iPeerConnectionConfirmed) {
        Member *member = FindMember(sender);
        if (member == nullptr) {
            // Only a member of the room takes part in the handshake.
            LogWarning("Received _PeerConnectionConfirmed from %s, who is not in the room",
                       MatchingIDText(sender));
            return true;
        }
        if (!member->bInitiator)
            LogWarning("Not initiating connection to %s but received _PeerConnectionConfirmed",
                       MatchingIDText(sender));
        // A repeated confirmation finds the member connected already and raises no second event.
        if (member->iStatus == kConnecting) {
            if (iPendingCount > 0)
                --iPendingCount;
            member->iStatus = kConnected;
            member->bLost = false;
            Raise("onPeerConnected", member->iUserID);
        }
        return true;
    }
    if (id == iPeerDisconnected) {
        uint32_t const userID = ReadIdentity(stream);
        // The owner asks a user to leave only on the report of another
        // member of its room, only while that user is in the room, never
        // itself, and only when its own connection to that user is lost too:
        // one member's word sends nobody away.
        Member const *reported =
            userID != sender && userID != MatchingLocalUser() ? FindMember(userID) : nullptr;
        if (IsRoomOwner() && FindMember(sender) != nullptr && reported != nullptr && gNet != nullptr) {
            // A member the room counts as gone may have connected again.
            bool linked = false;
            for (auto const &entry : gNet->GetPeers())
                linked = linked || (entry.second.iUserID == userID && entry.second.pPeer != nullptr &&
                                    entry.second.pPeer->state == ENET_PEER_STATE_CONNECTED);
            // If A reports B while the owner still has B as kConnected, the report ends here. Only
            // when the owner counts B as disconnected and has no live connection to him is B asked
            // to leave.
            if (reported->iStatus != kDisconnected || linked) {
                LogWarning("Ignored _PeerDisconnected from %s: the room owner's connection to %s is not lost",
                           MatchingIDText(sender), MatchingIDText(userID));
                return true;
            }
            LogMessage("Room owner received _PeerDisconnected -> requesting the peer %s to leave",
                       MatchingIDText(userID));
            uint32_t const length = NetBuildIdentityMessage(iPeerLeave, userID);
            gNet->Broadcast(0, true, ByteArrayStream::GetPayloadBuffer(), length);
        }
        return true;
    }
    if (id == iPeerLeave) {
        uint32_t const userID = ReadIdentity(stream);
        if (sender != iRoomOwner) {
            // Only the room's owner may send a member away.
            LogWarning("Ignored _PeerLeave from %s, who does not own the room", MatchingIDText(sender));
            return true;
        }
        // Without the test for 0, an unknown identity, read as 0, would match a local user whose
        // own id is 0.
        if (userID == MatchingLocalUser() && userID != 0) {
            LogMessage("Asked to leave by the room owner");
            // The platform leaves first, while the room's state is still in place; LeaveRoom then
            // clears it.
            PlatformLeaveRoom();
            LeaveRoom(kLeftRoomError);
        }
        return true;
    }
    return false;
}

// Advances the room clock, lets the back end run and then ends the wait of at most one member per
// call.
void Matching::Update()
{
    int const elapsed = NetFrameMilliseconds();
    iRoomClock += uint64_t(elapsed);
    // Members the back end adds now wait from before this step, as those
    // the lobby told of before it.
    PlatformUpdate();
    ++iRoomSteps;
    if (iPendingCount == 0)
        return;
    for (Member &member : aMembers) {
        if (member.iStatus != kConnecting)
            continue;
        // Counts down to 0 and no further, whatever the frame took; a
        // member waited for since the last step (the lobby told of him as
        // this frame began, or his connection went in it) has had none of
        // it.
        bool const waitedThroughFrame = member.iWaitedFrom == kNoStep || member.iWaitedFrom + 1 < iRoomSteps;
        // For a member added at step 7, the next increment makes it 8, and 7 + 1 < 8 is false, so
        // that frame costs him nothing; at step 9 he starts to pay. With 100 ms left and a frame
        // of 250 ms, min takes 100 and leaves 0.
        if (member.iTimeOut > 0 && waitedThroughFrame)
            member.iTimeOut -= std::min(member.iTimeOut, elapsed);
        // A member whose limit was 0 from the start runs out at the first Update.
        if (member.iTimeOut > 0)
            continue;
        // Copied because OnPeerDisconnected resets the member's peer id and the calls below may
        // change the list.
        uint32_t const userID = member.iUserID;
        uint32_t const peerID = member.iPeerID;
        LogMessage("Matching peer timed out: %s (peerID=%d)", MatchingIDText(userID), int(peerID));
        --iPendingCount;
        OnPeerDisconnected(userID, peerID);
        if (gNet != nullptr)
            gNet->DropPeer(peerID);
        // A member the platform still counts in the room may yet come (a
        // level load of his own held him up): he waits to connect as a
        // lost one does.
        PlatformMemberLost(userID);
        // The loop cannot go on over a list that the calls above may have changed; another member
        // whose time is up waits for the next Update.
        return;
    }
}

// Clears the local state and raises onLeftRoom with the reason. It does not leave the room on the
// platform, so OnControlMessage calls PlatformLeaveRoom before it.
void Matching::LeaveRoom(int reason)
{
    if (iChatStatus == kConnected) {
        PlatformStopChat();
        iChatStatus = kDisconnected;
    }
    LogMessage("Left room; reason=%d", reason);
    if (gNet != nullptr)
        gNet->Shutdown();
    bInRoom = false;
    aMembers.clear();
    iRoomOwner = 0;
    iPendingCount = 0;
    aEarlyConnections.clear();
    Raise("onLeftRoom", static_cast<uint32_t>(reason));
}

// Unlike LeaveRoom, this raises no onLeftRoom event, and it also drops the room list.
void Matching::Shutdown()
{
    LogMessage("Matching shutdown");
    aMembers.clear();
    aRoomList.clear();
    aEarlyConnections.clear();
    bOwnerKicks = false;
    bInRoom = false;
    bAdhoc = false;
    iRoomOwner = 0;
    PlatformShutdown();
}

// A negative index means the room of an invitation; the others pick from aRoomList. With 3 rooms,
// 2 is the last valid index and 3 is refused, which sets the join status back to kDisconnected.
void Matching::JoinRoom(int index)
{
    iSearchJoinStatus = kConnecting;
    int const count = static_cast<int>(aRoomList.size());
    if (index >= count) {
        LogError("Matching tried to join room with invalid index %d (out of %d)", index, count);
        iSearchJoinStatus = kDisconnected;
        return;
    }
    Room const &room = index < 0 ? oInvitationRoom : aRoomList[size_t(index)];
    if (index < 0)
        LogMessage("Joining invitation room");
    else
        LogMessage("Matching joining room %s", room.sName.c_str());
    // Copied before the join starts, so the room's custom values are in place whatever the back
    // end does next.
    memcpy(aCurrentCustomInts, room.aCustomInts, sizeof(aCurrentCustomInts));
    PlatformJoinRoom(room);
}

// The local user's name comes from the service, so he need not be in the member list; others have
// the name given to AddMember. An empty local name or an unknown user gives "INVALID".
std::string Matching::GetUserName(uint32_t userID)
{
    if (userID == MatchingLocalUser() && gKessnet != nullptr)
        return gKessnet->GetMyName().empty() ? "INVALID" : gKessnet->GetMyName();
    Member const *member = FindMember(userID);
    return member != nullptr ? member->sName : "INVALID";
}
