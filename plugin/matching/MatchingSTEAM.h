#pragma once

// Room matching over Steam lobbies. A room is a lobby: its owner is the
// room's owner, and its data carries the room's name and custom ints. The
// owner publishes the address and port of its network host as the lobby's
// game server, every member the port of its own host as member data. Of two
// members, the one whose Steam ID is lower opens the connection and the
// other waits for it: both see the IDs alike, whatever order they saw the
// joins in. A member whose connection is lost while the lobby still lists
// him is connected again the same way, within his time to connect. ENet may
// end a connection on one side only, without a word to the other: the side
// that waits then asks the one that dials, through its member data, to
// dial again, naming the connection it lost (only a member writes his own
// member data, so nobody else can have a connection dropped this way).
// Invitations and chat are not available.

#include "platform/steam/SteamAPI.h"
#include "plugin/core/SteamCallbacks.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

class MatchingSTEAM : public Matching
{
public:
    // How long a member may take to connect, in milliseconds.
    static constexpr int kMemberTimeOut = 20000;
    // Milliseconds between the end of a failed connection attempt to a
    // member and the next one (a host that refuses is not asked every
    // frame).
    static constexpr uint32_t kRedialDelay = 1000;
    // Milliseconds an attempt to connect to a member waits for an answer
    // before it is given up (and made again after kRedialDelay). ENet alone
    // would ask for half a minute, past the member's time to connect: this
    // way a member whose host was busy (every slot held) has several
    // attempts within it. ENet asks three times in it.
    static constexpr uint32_t kDialAttemptTime = 3000;
    // Milliseconds a connection to a member that came up has, from the
    // frame it was seen up, for the member's host to confirm it (the room's
    // handshake) before it is given up (and made again after kRedialDelay).
    // That host drops a connection that has not confirmed within as long,
    // and ENet here would count one it dropped or replaced as up for much
    // longer than the member has to connect.
    static constexpr uint32_t kDialConfirmTime = Net::kConfirmDeadline;
    // The lobby data that marks the game's rooms, and its value.
    static constexpr char kRoomKindKey[] = "kind";
    static constexpr char kRoomKindValue[] = "kessum-room";

    // Makes the service and stores it in gMatching.
    static MatchingSTEAM *Create();
    MatchingSTEAM();

    void PlatformUpdate() override;
    void PlatformShutdown() override;
    void PlatformKickMember(uint32_t userID) override;
    void PlatformLeaveRoom() override;
    int PlatformGetConnectionStatus() override { return iConnectionStatus; }
    void PlatformCreateAndJoinRoom(int capacity, bool hidden, int32_t const *customInts) override;
    void PlatformSetRoomInfo(bool hidden, int32_t const *customInts) override;
    void PlatformJoinRoom(Room const &room) override;
    void PlatformConnect(bool adhoc) override;
    void PlatformSearchRooms() override;
    bool PlatformGetConnectionInfo(uint32_t peerID, float &ping, unsigned &bandwidth,
                                   unsigned &packetLoss) override;
    void OnPlatformData(void const *data, int size) override;
    void PlatformReserved() override {}
    void PlatformStartChat() override { iChatStatus = kNotSupported; }
    void PlatformStopChat() override { iChatStatus = kNotSupported; }
    void PlatformSeeInvitations() override {}
    void PlatformSendInvitation(char const *, char const *, int32_t const *) override
    {
        iInvitationSendStatus = 1;
    }
    void PlatformLoadAcceptedInvitation() override {}
    void PlatformAdhocShutdown() override {}
    // Members' hosts are on this machine's loopback address at the port
    // each published (the owner's also as the lobby's game server).
    bool PlatformIsMemberAt(uint32_t userID, uint32_t host, uint16_t port) override;
    bool PlatformMayBeMemberAt(uint32_t host, uint16_t port) override;
    // The lobby's members (not only those in the room's list yet).
    void PlatformListPublished(std::vector<std::pair<uint32_t, uint16_t>> &hosts) override;
    // A member still listed waits kMemberTimeOut to connect again, whether
    // his connection was lost or his time to connect ran out. When he is
    // one who dials the local user and his confirmed connection was lost,
    // he is asked to dial again.
    void PlatformMemberLost(uint32_t userID) override;

    SteamLobbyID_t GetLobby() const { return iLobby; }

private:
    void OnLobbyCreated(LobbyCreated_t const *created, bool ioFailure);
    void OnLobbyEntered(LobbyEnter_t const *entered, bool ioFailure);
    void OnLobbyList(LobbyMatchList_t const *list, bool ioFailure);
    void OnLobbyChatUpdate(LobbyChatUpdate_t const *update);
    // Takes the lobby as the current room; with `joining` the members
    // already there are added.
    void EnterLobby(SteamLobbyID_t lobby, bool joining);
    // The room's kind, name and custom ints as the lobby's data.
    void WriteRoomData(int32_t const *customInts);
    // Publishes the local host's port, once it is open or when it changed.
    void PublishHost();
    // Opens the connections this machine initiates whose hosts are known,
    // again after an attempt failed, while the member may still connect.
    void ConnectMembers();
    // Notes the connection ID of each confirmed connection of a member who
    // dials the local user, so that its loss can name it.
    void NoteAnsweredConnections();
    // Drops as lost the confirmed connection to a member the local user
    // dials when that member's member data asks for it to be dialled again
    // for that very connection (his side has lost it): it is dialled again
    // at once, rather than when ENet here gives the connection up.
    void DropConnectionsAskedAgain();
    // Asks the member who dials the local user, through the local user's
    // member data, to dial again for the connection `connectID` lost here.
    void AskToDialAgain(uint32_t userID, uint32_t connectID);
    // Whether the local user opens the connection to `member` (a Steam ID):
    // the lower ID of the two dials.
    static bool Dials(uint64_t member);
    // Whether the lobby lists the member as this machine last saw it.
    bool IsListed(uint32_t userID);
    // Whether the attempt to reach the member has ended; the attempt of a
    // member that no longer waits to connect is given up, and so is one
    // left unanswered for kDialAttemptTime, or up and not confirmed for
    // kDialConfirmTime.
    bool DialEnded(Member const &member);
    // Drops the connection of a member's attempt that came up and was not
    // confirmed, through the network service when it holds a record of it.
    void GiveUpConnection(uint32_t userID, ENetPeer *peer);
    // Forgets the attempt to reach the member; its connection goes too,
    // unless the network service confirmed it (it is then the service's).
    void ForgetDial(uint32_t userID);
    void ForgetLobby();
    // Starts waiting for the answer to a creation (`lobby` 0) or a join.
    void BeginEntering(SteamLobbyID_t lobby);
    // True when the answer that came is for an entry the local user gave
    // up: the lobby it names (0 when none) is left.
    bool EndEntering(SteamLobbyID_t answered);

    // Adds the addresses where the lobby places the host of `member` (a
    // Steam ID; none for the local user's): the port it published, and the
    // lobby's game server for the owner.
    void HostsOf(uint64_t member, std::vector<std::pair<uint32_t, uint16_t>> &hosts);
    static uint64_t SteamIDOf(uint32_t userID);
    static uint32_t UserIDOf(uint64_t steamID);

    int iConnectionStatus = kDisconnected;
    SteamLobbyID_t iLobby = 0;
    int iPublishedPort = 0;
    // A room being created or joined whose answer has not come, and
    // whether the local user left before it came: the lobby it answers with
    // is then left rather than entered (a player who gave up on a join is
    // in no room, and the others do not wait for him).
    bool bEntering = false;
    bool bEnteringAbandoned = false;
    SteamLobbyID_t iEnteringLobby = 0; // the lobby being joined; 0 for a creation
    int32_t aCreatedInts[Room::MAX_INTS] = {};
    // A connection this machine opened to a member: the slot of the network
    // service's host, whose connection ID tells it from a later connection
    // in that slot (or of a later host), when it was opened, seen up and
    // seen to have failed, on the room's clock.
    struct Dial
    {
        size_t iSlot = 0;
        uint32_t iConnectID = 0;
        uint64_t iStartTime = 0;
        bool bUp = false;
        uint64_t iUpTime = 0;
        bool bEnded = false;
        uint64_t iEndTime = 0;
    };
    std::map<uint32_t, Dial> aDials; // member -> the last connection opened to it
    // Member who dials the local user -> the ENet connection ID (the same on
    // both hosts) of his connection confirmed here, as of the last step.
    std::map<uint32_t, uint32_t> aAnswered;
    // The dial's connection while its slot still holds it; null otherwise.
    static ENetPeer *DialPeer(Dial const &dial);
    SteamCallResultMember<MatchingSTEAM, LobbyCreated_t> oCreated;
    SteamCallResultMember<MatchingSTEAM, LobbyEnter_t> oEntered;
    SteamCallResultMember<MatchingSTEAM, LobbyMatchList_t> oListed;
    SteamCallbackMember<MatchingSTEAM, LobbyChatUpdate_t> oChatUpdate;
};
