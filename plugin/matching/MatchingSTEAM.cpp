/*
 * Runs a room as a Steam lobby whose members link their game hosts directly over ENet. Creating,
 * joining and searching start a Steam request whose answer arrives later in a handler, which
 * enters the lobby or sets the search/join status. Once inside, each frame publishes this host's
 * port as lobby data, notes the connections others made to it, drops those whose other end reports
 * them lost, and then dials members still waiting. Of two members, the one with the smaller Steam
 * ID dials. The lobby ID is the shared state that much of the code tests: zero means no room.
 */
#include "plugin/matching/MatchingSTEAM.h"

#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/net/Net.h"

#include <enet/enet.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Hosts of members are reached on this machine's loopback address; the
// owner publishes it as the lobby's game server.
constexpr uint32_t kMatchingLoopback = 0x7f000001;
constexpr char kMatchingPortKey[] = "port";
constexpr char kMatchingNameKey[] = "name";
// Followed by the Steam ID of the member who dials the one whose member
// data it is; its value is the ID of the connection that member lost.
constexpr char kMatchingRedialKeyPrefix[] = "redial";

// Gives 0 while there is no Steam user; callers compare the result with member IDs, and 0 matches
// no real member.
uint64_t MatchingLocalSteamID()
{
    ISteamUser *user = SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

std::string MatchingCustomIntKey(int index) { return "ci" + std::to_string(index); }

// A number written by another process: decimal digits without a leading
// zero, from 1 to `limit`; 0 for anything else.
uint64_t MatchingParseNumber(char const *text, uint64_t limit)
{
    // The first character is checked because strtoull would also take leading spaces and signs:
    // "-1" would wrap to a huge number. The same test turns away an empty string, "0" and "007".
    if (text == nullptr || text[0] < '1' || text[0] > '9')
        return 0;
    char *end = nullptr;
    // On overflow strtoull returns its largest value and reports it through errno alone, so errno
    // must be cleared first. With a limit of 65535, "50000" gives 50000, while "65536" (over the
    // limit) and "80a" (end stops at the letter) give 0.
    errno = 0;
    unsigned long long const number = strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && number <= limit ? uint64_t(number) : 0;
}

int MatchingParsePort(char const *text) { return int(MatchingParseNumber(text, 65535)); }

// For a dialler with Steam ID 200 the key is "redial200". AskToDialAgain writes under the other
// member's ID and DropConnectionsAskedAgain reads under the local one, so both must build the key
// here.
std::string MatchingRedialKey(uint64_t dialler) { return kMatchingRedialKeyPrefix + std::to_string(dialler); }

} // namespace

MatchingSTEAM *MatchingSTEAM::Create()
{
    MatchingSTEAM *service = new MatchingSTEAM();
    gMatching = service;
    return service;
}

// The first three handlers each wait for the answer to one request and are armed with Set; the
// lobby chat update is a broadcast, heard between Register and Unregister.
MatchingSTEAM::MatchingSTEAM()
    : oCreated(this, &MatchingSTEAM::OnLobbyCreated), oEntered(this, &MatchingSTEAM::OnLobbyEntered),
      oListed(this, &MatchingSTEAM::OnLobbyList),
      oChatUpdate(this, &MatchingSTEAM::OnLobbyChatUpdate, kSteamCallbackLobbyChatUpdate)
{
}

// Turns the network service's short user ID back into a Steam ID by copying its identity bytes.
// The result stays 0 without the service or when its identities are not 8 bytes long, and callers
// treat 0 as nobody.
uint64_t MatchingSTEAM::SteamIDOf(uint32_t userID)
{
    uint64_t steamID = 0;
    if (gKessnet != nullptr && gKessnet->GetUserIDSize() == int(sizeof(steamID)))
        memcpy(&steamID, gKessnet->GetUserIDData(userID), sizeof(steamID));
    return steamID;
}

// The reverse of SteamIDOf; a zero Steam ID is never looked up and gives the invalid user ID 0.
uint32_t MatchingSTEAM::UserIDOf(uint64_t steamID)
{
    uint32_t userID = 0;
    if (gKessnet != nullptr && steamID != 0 && gKessnet->GetUserIDSize() == int(sizeof(steamID)))
        gKessnet->GetUserIDFromData(userID, &steamID);
    return userID;
}

void MatchingSTEAM::PlatformConnect(bool adhoc)
{
    if (adhoc)
        return; // no ad hoc mode on this platform
    if (SteamMatchmaking() == nullptr) {
        LogMessage("Steam not initialized");
        return;
    }
    oChatUpdate.Register();
    iConnectionStatus = kConnected;
}

// The order matters: PublishHost first clears the dials of a closed host, so none is judged
// against it, and connections asked to be dropped go before ConnectMembers, which can then dial
// those members in the same frame.
void MatchingSTEAM::PlatformUpdate()
{
    if (iLobby == 0)
        return;
    PublishHost();
    NoteAnsweredConnections();
    DropConnectionsAskedAgain();
    ConnectMembers();
}

// The lobbies are left before ForgetLobby and the resets wipe their IDs. A room still being
// created has no ID yet (iEnteringLobby is 0), so there is nothing to leave for it here.
void MatchingSTEAM::PlatformShutdown()
{
    if (iLobby != 0 && SteamMatchmaking() != nullptr)
        SteamMatchmaking()->LeaveLobby(iLobby);
    if (bEntering && iEnteringLobby != 0 && SteamMatchmaking() != nullptr)
        SteamMatchmaking()->LeaveLobby(iEnteringLobby);
    bEntering = false;
    bEnteringAbandoned = false;
    iEnteringLobby = 0;
    ForgetLobby();
    oCreated.Cancel();
    oEntered.Cancel();
    oListed.Cancel();
    oChatUpdate.Unregister();
    iConnectionStatus = kDisconnected;
}

// Drops what this machine tracks about the lobby without telling Steam; callers that really leave
// call LeaveLobby first. ForgetDial erases the entry it is given, so taking the first one each
// time empties the map and ends the loop.
void MatchingSTEAM::ForgetLobby()
{
    iLobby = 0;
    iPublishedPort = 0;
    aAnswered.clear();
    while (!aDials.empty())
        ForgetDial(aDials.begin()->first);
}

// Only starts the creation: OnLobbyCreated finishes it. The custom numbers are copied because they
// are written to the lobby when the answer comes, after this call has returned; a null pointer
// stands for all zeros.
void MatchingSTEAM::PlatformCreateAndJoinRoom(int capacity, bool hidden, int32_t const *customInts)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iConnectionStatus != kConnected || matchmaking == nullptr) {
        iSearchJoinStatus = kDisconnected;
        return;
    }
    // The owner's host takes at most three connections.
    int const members = capacity < 1 ? 1 : capacity > Net::kMaxPeers + 1 ? Net::kMaxPeers + 1 : capacity;
    if (customInts != nullptr)
        memcpy(aCreatedInts, customInts, sizeof(aCreatedInts));
    else
        memset(aCreatedInts, 0, sizeof(aCreatedInts));
    iSearchJoinStatus = kConnecting;
    // The lobby's ID is not known until Steam answers, so 0 is recorded; if the room is left
    // meanwhile, EndEntering does the leaving with the ID from the answer.
    BeginEntering(0);
    oCreated.Set(matchmaking->CreateLobby(hidden ? k_ELobbyTypePrivate : k_ELobbyTypePublic, members));
}

void MatchingSTEAM::OnLobbyCreated(LobbyCreated_t const *created, bool ioFailure)
{
    // An abandoned creation may still have succeeded, so the new lobby's ID is passed on to be
    // left. The answer's fields are read only when there was no I/O failure.
    if (EndEntering(ioFailure || created->m_eResult != k_EResultOK ? 0 : created->m_ulSteamIDLobby))
        return;
    if (ioFailure || created->m_eResult != k_EResultOK || created->m_ulSteamIDLobby == 0) {
        LogMessage("Matching: the room could not be created");
        iSearchJoinStatus = kDisconnected;
        return;
    }
    // WriteRoomData does nothing while iLobby is 0, so the lobby must be entered first.
    EnterLobby(created->m_ulSteamIDLobby, false);
    WriteRoomData(aCreatedInts);
    iSearchJoinStatus = kConnected;
}

void MatchingSTEAM::PlatformSetRoomInfo(bool hidden, int32_t const *customInts)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr || !IsRoomOwner())
        return;
    matchmaking->SetLobbyType(iLobby, hidden ? k_ELobbyTypePrivate : k_ELobbyTypePublic);
    WriteRoomData(customInts);
}

// Writes the whole description each time: the kind that PlatformSearchRooms filters by, the
// owner's name and all eight numbers. Without the kind the room would not turn up in a search.
// Null numbers are written as 0.
void MatchingSTEAM::WriteRoomData(int32_t const *customInts)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr)
        return;
    matchmaking->SetLobbyData(iLobby, kRoomKindKey, kRoomKindValue);
    std::string const name = gKessnet != nullptr ? gKessnet->GetMyName() : "";
    matchmaking->SetLobbyData(iLobby, kMatchingNameKey, name.c_str());
    for (int i = 0; i < Room::MAX_INTS; ++i)
        matchmaking->SetLobbyData(iLobby, MatchingCustomIntKey(i).c_str(),
                                  std::to_string(customInts != nullptr ? customInts[i] : 0).c_str());
}

void MatchingSTEAM::PlatformSearchRooms()
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iConnectionStatus != kConnected || matchmaking == nullptr) {
        iSearchJoinStatus = kDisconnected;
        return;
    }
    // Steam applies these filters to the next list request, so they must come before
    // RequestLobbyList. Rooms without a free seat are left out.
    matchmaking->AddRequestLobbyListStringFilter(kRoomKindKey, kRoomKindValue, k_ELobbyComparisonEqual);
    matchmaking->AddRequestLobbyListFilterSlotsAvailable(1);
    oListed.Set(matchmaking->RequestLobbyList());
}

// Replaces the last search's list; a failed search leaves it empty rather than showing old rooms.
void MatchingSTEAM::OnLobbyList(LobbyMatchList_t const *list, bool ioFailure)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    aRoomList.clear();
    if (ioFailure || matchmaking == nullptr) {
        iSearchJoinStatus = kDisconnected;
        return;
    }
    for (uint32_t i = 0; i < list->m_nLobbiesMatching; ++i) {
        SteamLobbyID_t const lobby = matchmaking->GetLobbyByIndex(int(i));
        if (lobby == 0)
            continue;
        Room room;
        // The lobby ID travels as the room's 8 raw bytes, and PlatformJoinRoom copies them back
        // the same way.
        memcpy(room.aRoomID, &lobby, sizeof(room.aRoomID));
        room.sName = matchmaking->GetLobbyData(lobby, kMatchingNameKey);
        // Steam returns an empty string for a key that is not set, which strtol reads as 0, so a
        // room lacking a number still gets listed.
        for (int c = 0; c < Room::MAX_INTS; ++c)
            room.aCustomInts[c] = int32_t(
                strtol(matchmaking->GetLobbyData(lobby, MatchingCustomIntKey(c).c_str()), nullptr, 10));
        aRoomList.push_back(room);
    }
    iSearchJoinStatus = kConnected;
}

// Not being connected is reported before a bad room, so a zero lobby ID gives kRoomInvalid only
// when a join could have been tried.
void MatchingSTEAM::PlatformJoinRoom(Room const &room)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    SteamLobbyID_t lobby = 0;
    memcpy(&lobby, room.aRoomID, sizeof(lobby));
    if (iConnectionStatus != kConnected || matchmaking == nullptr) {
        iSearchJoinStatus = kDisconnected;
        return;
    }
    if (lobby == 0) {
        iSearchJoinStatus = kRoomInvalid;
        return;
    }
    BeginEntering(lobby);
    oEntered.Set(matchmaking->JoinLobby(lobby));
}

void MatchingSTEAM::OnLobbyEntered(LobbyEnter_t const *entered, bool ioFailure)
{
    // Only a successful entry has to be undone for an abandoned join, so a refusal passes 0 and no
    // lobby is left.
    if (EndEntering(ioFailure || entered->m_EChatRoomEnterResponse != k_EChatRoomEnterResponseSuccess
                        ? 0
                        : entered->m_ulSteamIDLobby))
        return;
    uint32_t const response = ioFailure ? k_EChatRoomEnterResponseError : entered->m_EChatRoomEnterResponse;
    switch (response) {
    case k_EChatRoomEnterResponseSuccess:
        EnterLobby(entered->m_ulSteamIDLobby, true);
        iSearchJoinStatus = kConnected;
        return;
    case k_EChatRoomEnterResponseFull:
        iSearchJoinStatus = kRoomFull;
        break;
    case k_EChatRoomEnterResponseDoesntExist:
        iSearchJoinStatus = kRoomInvalid;
        break;
    default:
        iSearchJoinStatus = kDisconnected;
        break;
    }
    LogMessage("Matching: the room could not be joined (%u)", unsigned(response));
}

// Common end of creating and joining. It leaves a different lobby still held and forgets its dials
// before taking the new ID.
void MatchingSTEAM::EnterLobby(SteamLobbyID_t lobby, bool joining)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (matchmaking == nullptr)
        return;
    if (iLobby != 0 && iLobby != lobby)
        matchmaking->LeaveLobby(iLobby);
    ForgetLobby();
    iLobby = lobby;
    bInRoom = true;
    // Must be known before PublishHost and ConnectMembers run below: the first publishes the game
    // server only for the owner, the second reads the owner's address from it.
    iRoomOwner = UserIDOf(matchmaking->GetLobbyOwner(lobby));
    oChatUpdate.Register();
    // Someone joining finds members already there and gets no chat update for them, so they are
    // added here. The creator is alone and learns of others through OnLobbyChatUpdate.
    if (joining) {
        uint64_t const self = MatchingLocalSteamID();
        int const count = matchmaking->GetNumLobbyMembers(lobby);
        for (int i = 0; i < count; ++i) {
            uint64_t const member = matchmaking->GetLobbyMemberByIndex(lobby, i);
            if (member != 0 && member != self)
                AddMember(UserIDOf(member), kMemberTimeOut, Dials(member),
                          SteamFriends()->GetFriendPersonaName(member));
        }
    }
    PublishHost();
    ConnectMembers();
}

// Follows others entering and leaving. Updates for another lobby, such as one just left, and those
// about the local user are ignored.
void MatchingSTEAM::OnLobbyChatUpdate(LobbyChatUpdate_t const *update)
{
    if (iLobby == 0 || update->m_ulSteamIDLobby != iLobby ||
        update->m_ulSteamIDUserChanged == MatchingLocalSteamID())
        return;
    uint64_t const member = update->m_ulSteamIDUserChanged;
    uint32_t const userID = UserIDOf(member);
    // Any change without the entered bit counts as a departure, whether the member left, lost
    // Steam or was removed.
    if (update->m_rgfChatMemberStateChange & k_EChatMemberStateChangeEntered) {
        AddMember(userID, kMemberTimeOut, Dials(member), SteamFriends()->GetFriendPersonaName(member));
        return;
    }
    // Steam hands the lobby to another member when its owner goes, but here the room ends with the
    // owner: iRoomOwner is set on entry and not moved on.
    if (userID == iRoomOwner) {
        LogMessage("Matching: the room owner left");
        PlatformLeaveRoom();
        LeaveRoom(kLeftRoomError);
        return;
    }
    ForgetDial(userID);
    RemoveMember(userID);
}

// Both machines compare the same two IDs and get opposite answers, so exactly one dials. With IDs
// 100 and 200, the first finds 100 < 200 and dials; the second finds 200 < 100 false and waits.
bool MatchingSTEAM::Dials(uint64_t member) { return MatchingLocalSteamID() < member; }

bool MatchingSTEAM::IsListed(uint32_t userID)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr)
        return false;
    uint64_t const steamID = SteamIDOf(userID);
    int const count = matchmaking->GetNumLobbyMembers(iLobby);
    for (int i = 0; i < count; ++i)
        if (steamID != 0 && matchmaking->GetLobbyMemberByIndex(iLobby, i) == steamID)
            return true;
    return false;
}

// Decides whether a lost member gets another chance: only if Steam still lists it in the lobby.
// The connection's ID comes from the last frame's notes because the ENet peer may be gone by now;
// it is 0 when this side dials, and then nobody needs asking.
void MatchingSTEAM::PlatformMemberLost(uint32_t userID)
{
    auto const answered = aAnswered.find(userID);
    uint32_t const connectID = answered != aAnswered.end() ? answered->second : 0;
    if (answered != aAnswered.end())
        aAnswered.erase(answered);
    if (!IsListed(userID))
        return;
    // Whatever was under way with it is over: the side that dials it does
    // so again at once.
    ForgetDial(userID);
    if (connectID != 0)
        AskToDialAgain(userID, connectID);
    AwaitReconnect(userID, kMemberTimeOut);
}

// Rebuilt every frame so that PlatformMemberLost can still name a connection after ENet has
// cleared its peer. Members this side dials are left out, since it can dial them again itself.
void MatchingSTEAM::NoteAnsweredConnections()
{
    aAnswered.clear();
    if (gNet == nullptr)
        return;
    for (Member const &member : aMembers) {
        if (member.bInitiator || member.iStatus != kConnected)
            continue;
        auto const record = gNet->GetPeers().find(member.iPeerID);
        if (record != gNet->GetPeers().end() && record->second.pPeer != nullptr)
            aAnswered[member.iUserID] = record->second.pPeer->connectID;
    }
}

void MatchingSTEAM::AskToDialAgain(uint32_t userID, uint32_t connectID)
{
    // That member may still count the connection up: ENet on this side
    // ended it without a word, and his would wait far longer than the room
    // waits for him before it did the same.
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr)
        return;
    // Both ends of an ENet connection hold the same connectID, so the dialler can tell exactly
    // which connection is meant.
    matchmaking->SetLobbyMemberData(iLobby, MatchingRedialKey(SteamIDOf(userID)).c_str(),
                                    std::to_string(connectID).c_str());
}

void MatchingSTEAM::DropConnectionsAskedAgain()
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (matchmaking == nullptr || gNet == nullptr)
        return;
    std::string const key = MatchingRedialKey(MatchingLocalSteamID());
    // Members are gathered first and acted on afterwards, because dropping a peer and reporting
    // its loss can change the lists being walked.
    std::vector<std::pair<uint32_t, uint32_t>> asked; // (member, peer ID)
    for (Member const &member : aMembers) {
        if (!member.bInitiator || member.iPeerID == 0)
            continue;
        auto const record = gNet->GetPeers().find(member.iPeerID);
        if (record == gNet->GetPeers().end() || record->second.pPeer == nullptr)
            continue;
        // Only the member's own data names his connection: nobody else can
        // have it dropped, and he only his own.
        uint64_t const lost = MatchingParseNumber(
            matchmaking->GetLobbyMemberData(iLobby, SteamIDOf(member.iUserID), key.c_str()), UINT32_MAX);
        // A request stays in the lobby after it is answered, but the next connection has another
        // connectID and no longer matches, so an old request does not drop the new connection.
        if (lost != 0 && lost == record->second.pPeer->connectID)
            asked.emplace_back(member.iUserID, member.iPeerID);
    }
    for (auto const &[userID, peerID] : asked) {
        LogMessage("Matching: %s lost its connection here (peerID=%d), dialling again",
                   gKessnet != nullptr ? gKessnet->GetUserIDString(userID) : "", int(peerID));
        gNet->DropPeer(peerID);
        OnPeerConnectionLost(userID, peerID);
    }
}

// Called every frame, but writes to the lobby only when the port differs from the one last
// published. Resetting that to 0 while the host is closed makes a host reopened on the same port
// publish again.
void MatchingSTEAM::PublishHost()
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    int const port = gNet != nullptr ? gNet->GetHostPort() : 0;
    if (port == 0) {
        // A closed host has lost its connections too.
        iPublishedPort = 0;
        aDials.clear();
        return;
    }
    if (iLobby == 0 || matchmaking == nullptr || port == iPublishedPort)
        return;
    matchmaking->SetLobbyMemberData(iLobby, kMatchingPortKey, std::to_string(port).c_str());
    if (IsRoomOwner())
        matchmaking->SetLobbyGameServer(iLobby, kMatchingLoopback, uint16_t(port), MatchingLocalSteamID());
    iPublishedPort = port;
}

// Moves a member's dial along and tells ConnectMembers whether a new one may start. An attempt
// goes from connecting (at most kDialAttemptTime) to up but unconfirmed (at most kDialConfirmTime)
// to ended, and then kRedialDelay must pass. A member with no dial on record may be dialled at
// once.
bool MatchingSTEAM::DialEnded(Member const &member)
{
    auto const found = aDials.find(member.iUserID);
    if (found == aDials.end())
        return true;
    Dial &dial = found->second;
    ENetPeer *peer = DialPeer(dial);
    bool const live = peer != nullptr;
    if (member.iStatus != kConnecting) {
        // Connected, the connection is the network service's; timed out or
        // lost, an attempt still under way is given up.
        if (member.iStatus == kConnected)
            aDials.erase(found);
        else
            ForgetDial(member.iUserID);
        return false;
    }
    if (live && peer->state == ENET_PEER_STATE_CONNECTING) {
        if (iRoomClock - dial.iStartTime < kDialAttemptTime)
            return false;
        // No answer yet: the member's host may have had no slot free.
        enet_peer_reset(peer);
    } else if (live) {
        // The confirmation time runs from the first frame the connection is seen up, not from the
        // start of the dial, so a slow connect does not shorten it.
        if (!dial.bUp) {
            dial.bUp = true;
            dial.iUpTime = iRoomClock;
        }
        if (iRoomClock - dial.iUpTime < kDialConfirmTime)
            return false;
        GiveUpConnection(member.iUserID, peer);
    }
    // The end is stamped once, on the first frame it is noticed. If that is at 5000 on the room
    // clock, the answer turns true at 5000 + kRedialDelay and stays so until a new dial replaces
    // the record.
    if (!dial.bEnded) {
        dial.bEnded = true;
        dial.iEndTime = iRoomClock;
    }
    return iRoomClock - dial.iEndTime >= kRedialDelay;
}

// ENet reuses its slots, so the slot number alone could point at someone else's connection. If
// slot 2 was dialled with connectID 77 and now holds 91, the dial is over and null is returned.
ENetPeer *MatchingSTEAM::DialPeer(Dial const &dial)
{
    ENetHost *host = gNet != nullptr ? gNet->GetHost() : nullptr;
    if (host == nullptr || dial.iSlot >= host->peerCount)
        return nullptr;
    ENetPeer *peer = &host->peers[dial.iSlot];
    return peer->state != ENET_PEER_STATE_DISCONNECTED && peer->connectID == dial.iConnectID ? peer : nullptr;
}

// The record is erased even when its peer is gone. A peer that is found implies gNet exists, since
// DialPeer gives null without it.
void MatchingSTEAM::ForgetDial(uint32_t userID)
{
    auto const found = aDials.find(userID);
    if (found == aDials.end())
        return;
    ENetPeer *peer = DialPeer(found->second);
    aDials.erase(found);
    if (peer == nullptr)
        return;
    // A connection the network service confirmed is its own, and goes with
    // the member's record; an attempt still under way, or up and not
    // confirmed, would hold a slot of the host until ENet gave it up.
    for (auto const &entry : gNet->GetPeers())
        if (entry.second.pPeer == peer)
            return;
    // A reset frees the slot without sending anything; a connection that is already up is closed
    // with a notice, so the other host can free its slot as well.
    if (peer->state == ENET_PEER_STATE_CONNECTING)
        enet_peer_reset(peer);
    else
        enet_peer_disconnect_now(peer, 0);
}

void MatchingSTEAM::GiveUpConnection(uint32_t userID, ENetPeer *peer)
{
    // The member's host has not confirmed a connection that came up: it
    // may have dropped it, or taken another request of this host for it,
    // while ENet here still counts it up. It is told that this one goes.
    Member *member = nullptr;
    for (Member &each : aMembers)
        if (each.iUserID == userID)
            member = &each;
    // A peer ID means the network service keeps a record of this connection, which must go with
    // it. The ID is cleared so that the member no longer points at the dropped record; without
    // one, the ENet peer is closed directly.
    if (member != nullptr && member->iPeerID != 0) {
        gNet->DropPeer(member->iPeerID);
        member->iPeerID = 0;
        return;
    }
    enet_peer_disconnect_now(peer, 0);
}

// Run every frame and on entering a lobby. A member that cannot be dialled yet is simply passed
// over and tried again the next time.
void MatchingSTEAM::ConnectMembers()
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr || gNet == nullptr || gNet->GetHost() == nullptr)
        return;
    for (Member const &member : aMembers) {
        // DialEnded is asked before the status because it also clears the dials of members that
        // connected or timed out. It returns true when there is no dial, so the status check after
        // it is what keeps those members from being dialled again.
        if (!member.bInitiator || !DialEnded(member) || member.iStatus != kConnecting)
            continue;
        uint64_t const steamID = SteamIDOf(member.iUserID);
        uint32_t ip = kMatchingLoopback;
        uint16_t serverPort = 0;
        int port = 0;
        // The owner's address is taken from the lobby's game server, which carries an IP as well;
        // if none is set, its published port is used as for other members.
        if (member.iUserID == iRoomOwner &&
            matchmaking->GetLobbyGameServer(iLobby, &ip, &serverPort, nullptr))
            port = serverPort;
        else
            port = MatchingParsePort(matchmaking->GetLobbyMemberData(iLobby, steamID, kMatchingPortKey));
        if (port == 0 || ip == 0)
            continue; // its host is not open yet
        ENetAddress address{};
        // ENet keeps the host in network byte order but the port in this machine's order, so only
        // the IP is converted.
        address.host = ENET_HOST_TO_NET_32(ip);
        address.port = uint16_t(port);
        // A slot an unconfirmed address no member published holds gives way
        // to the attempt; a host whose connections are all taken otherwise
        // tries again next frame.
        ENetPeer *peer = gNet->Dial(address);
        if (peer == nullptr)
            continue;
        LogMessage("Matching connecting to %s at port %d",
                   gKessnet != nullptr ? gKessnet->GetUserIDString(member.iUserID) : "", port);
        // Overwrites the ended record, if any, which restarts its times. The slot is the peer's
        // index in the host's array; together with connectID it lets DialPeer find this attempt
        // again.
        aDials[member.iUserID] = Dial{size_t(peer - gNet->GetHost()->peers), peer->connectID, iRoomClock};
    }
}

bool MatchingSTEAM::PlatformMayBeMemberAt(uint32_t host, uint16_t port)
{
    // A member that has just joined may not have published its port in
    // this machine's view of the lobby yet: only the room and the host are
    // known for sure.
    return iLobby != 0 && port != 0 && host == ENET_HOST_TO_NET_32(kMatchingLoopback);
}

// Compares with what the member itself or the lobby publishes, so a member whose port has not
// arrived yet is not matched and can be asked about again later.
bool MatchingSTEAM::PlatformIsMemberAt(uint32_t userID, uint32_t host, uint16_t port)
{
    if (!PlatformMayBeMemberAt(host, port))
        return false;
    std::vector<std::pair<uint32_t, uint16_t>> hosts;
    HostsOf(SteamIDOf(userID), hosts);
    return std::find(hosts.begin(), hosts.end(), std::pair<uint32_t, uint16_t>(host, port)) != hosts.end();
}

void MatchingSTEAM::PlatformListPublished(std::vector<std::pair<uint32_t, uint16_t>> &hosts)
{
    hosts.clear();
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    if (iLobby == 0 || matchmaking == nullptr)
        return;
    int const count = matchmaking->GetNumLobbyMembers(iLobby);
    for (int i = 0; i < count; ++i)
        HostsOf(matchmaking->GetLobbyMemberByIndex(iLobby, i), hosts);
}

// Adds to the list without clearing it, so PlatformListPublished can gather several members in
// one. The owner can appear twice, once by its port and once by the game server that
// ConnectMembers dials; a repeated pair does not disturb a lookup.
void MatchingSTEAM::HostsOf(uint64_t member, std::vector<std::pair<uint32_t, uint16_t>> &hosts)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    // Only a member of the lobby has member data.
    if (iLobby == 0 || matchmaking == nullptr || member == MatchingLocalSteamID())
        return;
    uint32_t const loopback = ENET_HOST_TO_NET_32(kMatchingLoopback);
    int const port = MatchingParsePort(matchmaking->GetLobbyMemberData(iLobby, member, kMatchingPortKey));
    if (port != 0)
        hosts.emplace_back(loopback, uint16_t(port));
    uint32_t ip = 0;
    uint16_t serverPort = 0;
    if (member == matchmaking->GetLobbyOwner(iLobby) &&
        matchmaking->GetLobbyGameServer(iLobby, &ip, &serverPort, nullptr) && ip == kMatchingLoopback &&
        serverPort != 0)
        hosts.emplace_back(loopback, serverPort);
}

// Leaves the current lobby and any being entered. The request under way is not cancelled but
// marked abandoned, so that its answer, perhaps bringing a lobby ID unknown until then, is used to
// leave.
void MatchingSTEAM::PlatformLeaveRoom()
{
    if (iLobby != 0 && SteamMatchmaking() != nullptr)
        SteamMatchmaking()->LeaveLobby(iLobby);
    if (bEntering) {
        // The lobby being joined may have taken the local user in already.
        bEnteringAbandoned = true;
        if (iEnteringLobby != 0 && SteamMatchmaking() != nullptr)
            SteamMatchmaking()->LeaveLobby(iEnteringLobby);
    }
    ForgetLobby();
}

void MatchingSTEAM::BeginEntering(SteamLobbyID_t lobby)
{
    bEntering = true;
    bEnteringAbandoned = false;
    iEnteringLobby = lobby;
}

// Closes the request begun by BeginEntering. True means the room was left in the meantime: the
// handler must stop there, as the answered lobby has been left and the status set to
// kDisconnected.
bool MatchingSTEAM::EndEntering(SteamLobbyID_t answered)
{
    bool const abandoned = bEntering && bEnteringAbandoned;
    bEntering = false;
    bEnteringAbandoned = false;
    iEnteringLobby = 0;
    if (!abandoned)
        return false;
    LogMessage("Matching: the room was left before it was entered");
    if (answered != 0 && SteamMatchmaking() != nullptr)
        SteamMatchmaking()->LeaveLobby(answered);
    iSearchJoinStatus = kDisconnected;
    return true;
}

// Steam is not asked to remove anyone: the member gets a request to leave, and is forgotten here
// once the lobby reports it gone.
void MatchingSTEAM::PlatformKickMember(uint32_t userID)
{
    if (iLobby != 0 && IsRoomOwner())
        RequestLeave(userID);
}

// Nothing is measured: every user ID, known or not, gets the same fixed figures and true.
bool MatchingSTEAM::PlatformGetConnectionInfo(uint32_t, float &ping, unsigned &bandwidth,
                                              unsigned &packetLoss)
{
    ping = 0.0f;
    bandwidth = 1000;
    packetLoss = 0;
    return true;
}

void MatchingSTEAM::OnPlatformData(void const *, int)
{
    Assert("MatchingSTEAM", __LINE__, "NOT_IMPLEMENTED");
}
