#pragma once

// The room matching service (gMatching): the room the players of an online
// game meet in. This base holds the room's state, ties its members to the
// network service's connections through a short handshake, times out
// members that never connect, reacts to lost connections and handles the
// three room control messages. A platform back end talks to the platform's
// matching service through the virtual operations. Window thread only; its
// script events go through the event queue.

#include "script/plugin/KVRX.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ByteArrayStream;

class Matching
{
public:
    // Status numbers (the matching package's constants).
    static constexpr int kConnecting = 0;
    static constexpr int kConnected = 1;
    static constexpr int kDisconnected = 2;
    static constexpr int kRoomFull = 3;
    static constexpr int kRoomInvalid = 4;
    static constexpr int kNotSupported = 6;
    // Why the local user left a room.
    static constexpr int kLeftRoomRequested = 0;
    static constexpr int kLeftRoomKicked = 1;
    static constexpr int kLeftRoomError = 2;

    struct Member
    {
        uint32_t iUserID = 0;
        int iStatus = kConnecting;
        int iTimeOut = 0; // milliseconds left while kConnecting
        bool bInitiator = false;
        uint32_t iPeerID = 0;
        std::string sName;
        // Its connection was lost, "onPeerDisconnected" was raised for it,
        // and it waits in kConnecting to connect again: should it not, the
        // loss is not raised a second time.
        bool bLost = false;
        // The room step before which its time to connect began (kNoStep
        // for a member no step has to spare): the frame that step counts
        // passed before it was waited for, a level load of this host's
        // included, and is not taken from its time.
        uint64_t iWaitedFrom = kNoStep;
    };
    static constexpr uint64_t kNoStep = ~uint64_t(0);

    struct Room
    {
        static constexpr int MAX_INTS = 8;
        unsigned char aRoomID[8] = {};
        std::string sName;
        float fPing = 0.0f;
        int32_t aCustomInts[MAX_INTS] = {};
    };

    virtual ~Matching() = default;

    // The back end's operations.
    virtual void PlatformUpdate() = 0;
    virtual void PlatformShutdown() = 0;
    virtual void PlatformKickMember(uint32_t userID) = 0;
    virtual void PlatformLeaveRoom() = 0;
    virtual int PlatformGetConnectionStatus() = 0;
    virtual void PlatformCreateAndJoinRoom(int capacity, bool hidden, int32_t const *customInts) = 0;
    virtual void PlatformSetRoomInfo(bool hidden, int32_t const *customInts) = 0;
    virtual void PlatformJoinRoom(Room const &room) = 0;
    virtual void PlatformConnect(bool adhoc) = 0;
    virtual void PlatformSearchRooms() = 0;
    virtual bool PlatformGetConnectionInfo(uint32_t peerID, float &ping, unsigned &bandwidth,
                                           unsigned &packetLoss) = 0;
    // A block the platform queued for the service (event queue type 1).
    virtual void OnPlatformData(void const *data, int size) = 0;
    virtual void PlatformReserved() = 0;
    virtual void PlatformStartChat() = 0;
    virtual void PlatformStopChat() = 0;
    virtual void PlatformSeeInvitations() = 0;
    virtual void PlatformSendInvitation(char const *subject, char const *text, int32_t const *customInts) = 0;
    virtual void PlatformLoadAcceptedInvitation() = 0;
    virtual void PlatformAdhocShutdown() = 0;
    // Addresses are `host` as ENet holds it and `port` in host order. The
    // network service accepts a connection only from the address the room
    // gives the member whose identity the connection claims.
    // Whether the room places the network host of member `userID` (not the
    // local user) at this address.
    virtual bool PlatformIsMemberAt(uint32_t userID, uint32_t host, uint16_t port) = 0;
    // False when the room already rules out every member at this address
    // (there is no room, or no member's host can have it): a connection
    // from there is refused as soon as it opens.
    virtual bool PlatformMayBeMemberAt(uint32_t host, uint16_t port) = 0;
    // Every address (host and port as ENet gives them) where the room places
    // the host of some member (not the local user). A member that has just
    // joined may connect before its address reaches this machine, so the
    // network service still lets in a connection from an address no member
    // has published, but one at a time. The service asks once a step, not
    // once a datagram: what a stranger sends costs no look at the room.
    virtual void PlatformListPublished(std::vector<std::pair<uint32_t, uint16_t>> &hosts) = 0;

    // The game-stopping event: forgets the room; raises no event.
    void Shutdown();
    // The frame step of kessnet.update: the back end's, then at most one
    // member's time-out. Frame times count as the network service counts
    // them (NetFrameMilliseconds).
    void Update();
    // Closes every connection, forgets the room and raises "onLeftRoom".
    void LeaveRoom(int reason);
    // Joins a room of the last search, or the invitation's with a negative
    // index.
    void JoinRoom(int index);
    std::string GetUserName(uint32_t userID);

    // Called by the network service when a connection confirmed or went.
    void OnPeerConnected(uint32_t userID, uint32_t peerID);
    void OnPeerDisconnected(uint32_t userID, uint32_t peerID);
    // Called by the network service when a confirmed connection went: the
    // member is lost, unless it is one this machine connects to and the
    // room's handshake with it is not done (the other host dropped an
    // attempt whose confirmation it did not have in time). That member
    // still has its time to connect, and the back end dials it again. A
    // member lost this way whom the platform still counts in the room
    // waits to connect again (PlatformMemberLost).
    void OnPeerConnectionLost(uint32_t userID, uint32_t peerID);
    // True when `id` was a room control message (read from `stream`, after
    // the id).
    bool OnControlMessage(uint16_t id, ByteArrayStream &stream);

    bool IsInRoom() const { return bInRoom; }
    bool IsRoomOwner() const;
    std::vector<Member> const &GetMembers() const { return aMembers; }
    uint32_t GetRoomOwner() const { return iRoomOwner; }
    uint32_t GetPendingCount() const { return iPendingCount; }
    int GetSearchJoinStatus() const { return iSearchJoinStatus; }
    int GetChatStatus() const { return iChatStatus; }
    int GetInvitationSendStatus() const { return iInvitationSendStatus; }
    int32_t const *GetCurrentCustomInts() const { return aCurrentCustomInts; }
    std::vector<std::pair<uint32_t, uint32_t>> const &GetEarlyConnections() const
    {
        return aEarlyConnections;
    }
    // What the matching package reads and sets.
    bool IsAdhoc() const { return bAdhoc; }
    bool HasNewInvitation() const { return bNewInvitation; }
    bool IsInvitationAccepted() const { return bInvitationAccepted; }
    bool HasInvitationInfo() const { return bInvitationInfo; }
    Room const &GetInvitationRoom() const { return oInvitationRoom; }
    // Forgets the accepted invitation and its data; the new-invitation flag
    // stays.
    void ClearInvitationInfo()
    {
        bInvitationAccepted = false;
        bInvitationInfo = false;
    }
    std::vector<Room> const &GetRoomList() const { return aRoomList; }
    void ClearRoomList() { aRoomList.clear(); }
    void SetSearchJoinStatus(int status) { iSearchJoinStatus = status; }
    void SetCurrentCustomInt(int index, int32_t value) { aCurrentCustomInts[index] = value; }

    // The plug-in's assertion line, "Assert in %s:%d\n\n%s", to the engine's
    // log.error; processing goes on.
    static void Assert(char const *file, int line, char const *condition);

protected:
    Matching();

    // For back ends: adds a member waiting to connect, with `timeOut`
    // milliseconds to do so; a connection of that user confirmed earlier
    // is taken up at once.
    void AddMember(uint32_t userID, int timeOut, bool initiator, std::string const &name);
    // A member that left the room: its connection goes and it is forgotten.
    void RemoveMember(uint32_t userID);
    // The owner asks a member to leave ("_PeerLeave" to every connection).
    void RequestLeave(uint32_t userID);
    // A member whose connection was lost, or whose time to connect ran
    // out (and told), while the platform still counts it in the room: the
    // back end may have it wait to connect again (AwaitReconnect). Nothing
    // by default.
    virtual void PlatformMemberLost(uint32_t) {}
    // Puts a lost member back in kConnecting with `timeOut` milliseconds to
    // connect again: the side that dials it dials again, the other waits.
    void AwaitReconnect(uint32_t userID, int timeOut);

    bool bAdhoc = false;
    int iSearchJoinStatus = kDisconnected;
    int iInvitationSendStatus = kDisconnected;
    bool bOwnerKicks = false;
    std::vector<Member> aMembers;
    uint32_t iRoomOwner = 0;
    uint32_t iPendingCount = 0;
    std::vector<Room> aRoomList;
    int32_t aCurrentCustomInts[Room::MAX_INTS] = {};
    bool bInRoom = false;
    std::vector<std::pair<uint32_t, uint32_t>> aEarlyConnections; // (user ID, peer ID)
    int iChatStatus = kNotSupported;
    bool bNewInvitation = false;
    bool bInvitationAccepted = false;
    bool bInvitationInfo = false;
    Room oInvitationRoom;
    // Milliseconds of frame time the room has counted since the service was
    // made: the clock of the back end's own waits.
    uint64_t iRoomClock = 0;
    // The room's steps (Update) so far.
    uint64_t iRoomSteps = 0;

private:
    Member *FindMember(uint32_t userID);
    // Queues the event with the user ID or reason for every model.
    static void Raise(char const *event, uint32_t value);
    // Reads an identity after a control message's id; the invalid ID when
    // its bytes are missing or name no user met so far.
    static uint32_t ReadIdentity(ByteArrayStream &stream);

    uint16_t iPeerConnectionConfirmed = 0;
    uint16_t iPeerDisconnected = 0;
    uint16_t iPeerLeave = 0;
};

extern Matching *gMatching;

// A script value as a user ID: a number truncated toward zero to 32 bits,
// anything else the invalid ID 0 (logged).
uint32_t GetUserIDFromAIVariable(KVRX::AIVariable const &value);
