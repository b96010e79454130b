/*
 * Gives game scripts the room matching service as a package of functions and constants. Each
 * callback returns at once when gMatching is null; otherwise it turns the script's arguments into
 * C++ values, calls the service and returns how many results it wrote, 0 or 1. Platform calls go
 * to the implementation, such as MatchingSTEAM, and the others to the Matching base. Searching and
 * joining go on after the callback returns, so scripts poll the status functions. A script
 * connects first, then creates a room, or searches, lists the rooms and joins one by its index.
 */
#include "plugin/matching/matchingPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/ScriptSend.h"

namespace {

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

// Before a game runs there is no service: the functions do nothing and
// write no result.
#define MATCHING_NEEDS_SERVICE()                                                                             \
    do {                                                                                                     \
        if (gMatching == nullptr)                                                                            \
            return 0;                                                                                        \
    } while (false)

// Uses gMatching without testing it, so a callback must run MATCHING_NEEDS_SERVICE before calling
// this.
bool MatchingConnected() { return gMatching->PlatformGetConnectionStatus() == Matching::kConnected; }

int MatchingTableSize(AIVariable const &table)
{
    return static_cast<int>(CallEngine(&AIEngineAPI::table_getSize, {table}));
}

// Reads the script table's entries as integers (truncated toward zero) into
// `list` and into the current custom ints; the caller has checked the size.
void MatchingCopyCustomInts(AIVariable const &table, int32_t (&list)[Matching::Room::MAX_INTS])
{
    // The size is read once, before the loop. Entries beyond it are not touched in `list`, so
    // callers pass a zeroed array: a table holding 5 and 7 gives 5, 7 and six zeros.
    int const size = MatchingTableSize(table);
    // The second bound keeps the write inside `list` whatever size the table reports, even though
    // callers check it beforehand.
    for (int i = 0; i < size && i < Matching::Room::MAX_INTS; ++i) {
        // The cast drops the fraction, so a script's 2.9 is stored as 2 and -1.7 as -1.
        int32_t const value = static_cast<int>(CallEngine(&AIEngineAPI::table_getAt, {table, AIVariable(i)}));
        list[i] = value;
        // The service's current ints change here, before the caller makes its platform call.
        // Callers therefore do their connection test first where they have one, so that a call
        // that does nothing leaves these ints alone.
        gMatching->SetCurrentCustomInt(i, value);
    }
}

// A new script table with the 8 custom ints as numbers.
AIVariable MatchingCustomIntsTable(int32_t const *customInts)
{
    AIVariable const table = CallEngine(&AIEngineAPI::table_newInstance, {});
    // The table gets all 8 entries even when the script supplied fewer, so its size does not tell
    // how many were set. The numbers pass through float, which holds whole numbers exactly up to
    // 16777216 in magnitude.
    for (int i = 0; i < Matching::Room::MAX_INTS; ++i)
        CallEngine(&AIEngineAPI::table_add, {table, AIVariable(static_cast<float>(customInts[i]))});
    return table;
}

int Callback_matching_adhocShutdown(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Outside adhoc mode the call is ignored without a message, so a script may call it without
    // asking isAdhoc first.
    if (gMatching->IsAdhoc())
        gMatching->PlatformAdhocShutdown();
    return 0;
}

int Callback_matching_isAdhoc(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->IsAdhoc());
    return 1;
}

int Callback_matching_loadAcceptedInvitation(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // A call with no accepted invitation is only logged and the script goes on, so scripts should
    // ask acceptedInvitation first.
    if (gMatching->IsInvitationAccepted())
        gMatching->PlatformLoadAcceptedInvitation();
    else
        LogError("Calling loadAcceptedInvitation while there is no invitation accepted");
    return 0;
}

int Callback_matching_acceptedInvitation(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->IsInvitationAccepted());
    return 1;
}

int Callback_matching_getInvitationSendStatus(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->GetInvitationSendStatus());
    return 1;
}

int Callback_matching_clearInvitationInfo(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    gMatching->ClearInvitationInfo();
    return 0;
}

// More than 8 custom ints are refused as createAndJoinRoom refuses them:
// the room keeps only 8.
int Callback_matching_sendInvitation(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Inviting needs a room that the local user owns. Unlike setRoomInfo, this callback does not
    // test the connection, so the platform call is made whatever the connection status.
    KESSUM_API_CHECK(gMatching->IsInRoom(), "gMatching->IsInRoom()", "Callback_matching_sendInvitation", 128);
    KESSUM_API_CHECK(gMatching->IsRoomOwner(), "gMatching->IsRoomOwner()", "Callback_matching_sendInvitation",
                     129);
    AIVariable const table = CallbackArguments::At(count, arguments, 2);
    KESSUM_API_CHECK(MatchingTableSize(table) <= Matching::Room::MAX_INTS,
                     "KVRX::table.getSize(tCustomInts) <= Matching::Room::MAX_INTS",
                     "Callback_matching_sendInvitation", 130);
    int32_t list[Matching::Room::MAX_INTS] = {};
    // Sending an invitation also replaces the current custom ints, the same ones getRoomCustomInts
    // returns.
    MatchingCopyCustomInts(table, list);
    // `list` lives only until this callback returns, so a platform that sends later has to copy
    // it. MatchingSTEAM uses none of the three arguments and just sets its send status to 1.
    gMatching->PlatformSendInvitation(CallbackArguments::ReadString(count, arguments, 0),
                                      CallbackArguments::ReadString(count, arguments, 1), list);
    return 0;
}

int Callback_matching_hasNewInvitation(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->HasNewInvitation());
    return 1;
}

int Callback_matching_seeInvitations(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    gMatching->PlatformSeeInvitations();
    return 0;
}

int Callback_matching_getInvitationInfo(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    // An empty AIVariable is the nil that tells the script there is no invitation. It still counts
    // as a result, so 1 is returned either way. Only the room's custom ints are handed over, not
    // its name.
    results[0] = gMatching->HasInvitationInfo()
                     ? MatchingCustomIntsTable(gMatching->GetInvitationRoom().aCustomInts)
                     : AIVariable();
    return 1;
}

int Callback_matching_getRoomCustomInts(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    KESSUM_API_CHECK(gMatching->IsInRoom(), "gMatching->IsInRoom()", "Callback_matching_getRoomCustomInts",
                     216);
    KESSUM_API_CHECK(gMatching->IsRoomOwner(), "gMatching->IsRoomOwner()",
                     "Callback_matching_getRoomCustomInts", 217);
    // These are the service's current ints, which MatchingCopyCustomInts writes, and not a fresh
    // read of the room's published data.
    results[0] = MatchingCustomIntsTable(gMatching->GetCurrentCustomInts());
    return 1;
}

int Callback_matching_startChat(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Nothing is returned about the outcome; the script learns it from getChatStatus. On
    // MatchingSTEAM the status becomes kNotSupported at once, for stopping as well as for
    // starting.
    gMatching->PlatformStartChat();
    return 0;
}

int Callback_matching_stopChat(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    gMatching->PlatformStopChat();
    return 0;
}

int Callback_matching_getChatStatus(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->GetChatStatus());
    return 1;
}

int Callback_matching_clearCachedRooms(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Room indexes got from an earlier enumRooms no longer refer to anything after this, so a
    // script must search again before it joins by index.
    gMatching->ClearRoomList();
    return 0;
}

int Callback_matching_isInRoom(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->IsInRoom());
    return 1;
}

int Callback_matching_setRoomInfo(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // The room, owner and size checks come before the connection test, so wrong use is checked
    // even while disconnected.
    KESSUM_API_CHECK(gMatching->IsInRoom(), "gMatching->IsInRoom()", "Callback_matching_setRoomInfo", 502);
    KESSUM_API_CHECK(gMatching->IsRoomOwner(), "gMatching->IsRoomOwner()", "Callback_matching_setRoomInfo",
                     503);
    AIVariable const table = CallbackArguments::At(count, arguments, 1);
    KESSUM_API_CHECK(MatchingTableSize(table) <= Matching::Room::MAX_INTS,
                     "KVRX::table.getSize(tCustomInts) <= Matching::Room::MAX_INTS",
                     "Callback_matching_setRoomInfo", 510);
    // Returning here, ahead of the copy, keeps the current custom ints as they were when the
    // change cannot be published.
    if (!MatchingConnected())
        return 0;
    LogMessage("Matching setting room custom ints...");
    int32_t list[Matching::Room::MAX_INTS] = {};
    MatchingCopyCustomInts(table, list);
    // The hidden flag is argument 0 and the table argument 1, while createAndJoinRoom has a
    // capacity in front and so reads them from 1 and 2.
    gMatching->PlatformSetRoomInfo(CallbackArguments::ReadBoolean(count, arguments, 0), list);
    return 0;
}

int Callback_matching_getUserName(int count, AIVariable const *arguments, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    // IDs coming from scripts go through GetUserIDFromAIVariable rather than a plain number read;
    // kick does the same, so both accept the same forms of ID.
    uint32_t const userID = GetUserIDFromAIVariable(CallbackArguments::At(count, arguments, 0));
    results[0] = CopyStringToPool(gMatching->GetUserName(userID).c_str());
    return 1;
}

int Callback_matching_getRoomOwnerID(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->GetRoomOwner());
    return 1;
}

int Callback_matching_isRoomOwner(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->IsRoomOwner());
    return 1;
}

int Callback_matching_kick(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    KESSUM_API_CHECK(gMatching->IsInRoom(), "gMatching->IsInRoom()", "Callback_matching_kick", 379);
    KESSUM_API_CHECK(gMatching->IsRoomOwner(), "gMatching->IsRoomOwner()", "Callback_matching_kick", 380);
    // Without a connection the request is dropped silently, after the room and owner checks have
    // run.
    if (!MatchingConnected())
        return 0;
    AIVariable const member = CallbackArguments::At(count, arguments, 0);
    LogMessage("Matching kicking member %s", ScriptSendIDText(GetUserIDFromAIVariable(member)));
    gMatching->PlatformKickMember(GetUserIDFromAIVariable(member));
    return 0;
}

// getSearchRoomsStatus and getJoinRoomStatus: one status serves both.
int Callback_matching_getSearchRoomsStatus(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    // A lost connection hides the stored status: the script gets kDisconnected even if a search
    // was still marked kConnecting. Since joining shares this status, a script that starts a
    // search while a join is pending can no longer tell the two apart.
    results[0] = AIVariable(MatchingConnected() ? gMatching->GetSearchJoinStatus() : Matching::kDisconnected);
    return 1;
}

int Callback_matching_getConnectionStatus(int, AIVariable const *, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    results[0] = AIVariable(gMatching->PlatformGetConnectionStatus());
    return 1;
}

int Callback_matching_createAndJoinRoom(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    AIVariable const table = CallbackArguments::At(count, arguments, 2);
    // This check comes before the connection test and before any copying, so a table of 9 ints is
    // refused whether or not the service is connected.
    KESSUM_API_CHECK(MatchingTableSize(table) <= Matching::Room::MAX_INTS,
                     "KVRX::table.getSize(tCustomInts) <= Matching::Room::MAX_INTS",
                     "Callback_matching_createAndJoinRoom", 476);
    if (!MatchingConnected())
        return 0;
    LogMessage("Matching creating room...");
    int32_t list[Matching::Room::MAX_INTS] = {};
    MatchingCopyCustomInts(table, list);
    // `list` is a local array, so a service whose room is created later must keep its own copy of
    // the ints. The callback returns without waiting for the room; isInRoom tells when the local
    // user is in one.
    gMatching->PlatformCreateAndJoinRoom(CallbackArguments::ReadInt(count, arguments, 0),
                                         CallbackArguments::ReadBoolean(count, arguments, 1), list);
    return 0;
}

int Callback_matching_connect(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Adhoc connecting returns before the check below, so it may be asked for in any connection
    // status, while the ordinary connection may be started only from kDisconnected.
    if (CallbackArguments::ReadBoolean(count, arguments, 0)) {
        LogMessage("Matching adhoc connecting...");
        gMatching->PlatformConnect(true);
        return 0;
    }
    KESSUM_API_CHECK(gMatching->PlatformGetConnectionStatus() == Matching::kDisconnected,
                     "gMatching->PlatformGetConnectionStatus() == kDisconnected", "Callback_matching_connect",
                     565);
    LogMessage("Matching connecting...");
    gMatching->PlatformConnect(false);
    return 0;
}

int Callback_matching_searchRooms(int, AIVariable const *, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    if (!MatchingConnected())
        return 0;
    LogMessage("Matching searching rooms...");
    // The old rooms go before the new search starts, so enumRooms called meanwhile does not offer
    // results of the previous search.
    gMatching->ClearRoomList();
    // Set before the platform call, not after it: a platform that finishes or fails inside
    // PlatformSearchRooms can then store its own status without having it overwritten by
    // kConnecting.
    gMatching->SetSearchJoinStatus(Matching::kConnecting);
    gMatching->PlatformSearchRooms();
    return 0;
}

int Callback_matching_enumRooms(int count, AIVariable const *arguments, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    AIVariable const rooms = CallbackArguments::At(count, arguments, 0);
    std::vector<Matching::Room> const &list = gMatching->GetRoomList();
    // A script that passes nil gets only the number of rooms. With a table, one entry per room is
    // added in list order, so in a table that started empty an entry's position is the room's
    // place in the list.
    if (rooms.GetBooleanValue()) {
        for (Matching::Room const &room : list) {
            AIVariable const info = CallEngine(&AIEngineAPI::hashtable_newInstance, {});
            CallEngine(&AIEngineAPI::hashtable_add,
                       {info, AIVariable("name"), CopyStringToPool(room.sName.c_str())});
            CallEngine(&AIEngineAPI::hashtable_add, {info, AIVariable("ping"), AIVariable(room.fPing)});
            AIVariable const customInts = MatchingCustomIntsTable(room.aCustomInts);
            CallEngine(&AIEngineAPI::hashtable_add, {info, AIVariable("customInts"), customInts});
            // Entries are added to whatever the table already holds. If 3 rooms are listed twice
            // into one table, it ends with 6 entries while the result is 3 each time, so scripts
            // should pass a new table.
            CallEngine(&AIEngineAPI::table_add, {rooms, info});
        }
    }
    results[0] = AIVariable(static_cast<unsigned int>(list.size()));
    return 1;
}

int Callback_matching_joinRoom(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    // Ignored when not connected, in which case getJoinRoomStatus answers kDisconnected. The index
    // is passed on unchecked, since negative values have a use too: -1 stands for the room of the
    // accepted invitation, as the help text of getInvitationInfo says.
    if (MatchingConnected())
        gMatching->JoinRoom(CallbackArguments::ReadInt(count, arguments, 0));
    return 0;
}

int Callback_matching_leaveRoom(int count, AIVariable const *arguments, AIVariable *)
{
    MATCHING_NEEDS_SERVICE();
    KESSUM_API_CHECK(gMatching->IsInRoom(), "gMatching->IsInRoom()", "Callback_matching_leaveRoom", 638);
    if (!MatchingConnected()) {
        // With the connection gone there is no platform to tell, so only the local room state is
        // ended. The reason is always an error here, whatever the script passed as its argument.
        gMatching->LeaveRoom(Matching::kLeftRoomError);
        return 0;
    }
    LogMessage("Matching leaving room...");
    // The platform leaves first, while the service still has its room state; LeaveRoom then ends
    // that state and records the reason. With the argument true the reason is kLeftRoomError (2),
    // otherwise kLeftRoomRequested (0).
    gMatching->PlatformLeaveRoom();
    gMatching->LeaveRoom(CallbackArguments::ReadBoolean(count, arguments, 0) ? Matching::kLeftRoomError
                                                                             : Matching::kLeftRoomRequested);
    return 0;
}

int Callback_matching_enumRoomMembers(int count, AIVariable const *arguments, AIVariable *results)
{
    MATCHING_NEEDS_SERVICE();
    AIVariable const members = CallbackArguments::At(count, arguments, 0);
    std::vector<Matching::Member> const &list = gMatching->GetMembers();
    // There is no count-only form as in enumRooms: entries are added without testing the argument,
    // so the script has to pass a table. Each entry carries the member's own connection status,
    // which may differ from member to member.
    for (Matching::Member const &member : list) {
        AIVariable const info = CallEngine(&AIEngineAPI::hashtable_newInstance, {});
        CallEngine(&AIEngineAPI::hashtable_add, {info, AIVariable("id"), AIVariable(member.iUserID)});
        CallEngine(&AIEngineAPI::hashtable_add,
                   {info, AIVariable("name"), CopyStringToPool(member.sName.c_str())});
        CallEngine(&AIEngineAPI::hashtable_add, {info, AIVariable("status"), AIVariable(member.iStatus)});
        CallEngine(&AIEngineAPI::table_add, {members, info});
    }
    results[0] = AIVariable(static_cast<unsigned int>(list.size()));
    return 1;
}

// Each row holds the script name, the callback, the names of its results, the names of its
// arguments and a help text. The argument names must stay in the order of the indexes the callback
// reads, as for "bHidden, tCustomInts", read at 0 and 1. Scripts call by the first column, so
// renaming a row breaks them.
KVRX::AIFunction const kMatchingFunctions[] = {
    {"adhocShutdown", &Callback_matching_adhocShutdown, "", "", "Exits the adhoc mode.", nullptr},
    {"isAdhoc", &Callback_matching_isAdhoc, "bAdhoc", "", "Returns true if in adhoc mode.", nullptr},
    {"loadAcceptedInvitation", &Callback_matching_loadAcceptedInvitation, "", "",
     "Loads data attached to the accepted invitation. Must have accepted invitation.", nullptr},
    {"acceptedInvitation", &Callback_matching_acceptedInvitation, "bResult", "",
     "True if the user has accepted invitation by any means (from XMB or by selecting it from a list or by "
     "booting from the invitation).",
     nullptr},
    {"getInvitationSendStatus", &Callback_matching_getInvitationSendStatus, "nStatus", "",
     "Status of the sending operation.", nullptr},
    {"clearInvitationInfo", &Callback_matching_clearInvitationInfo, "", "",
     "Marks the invitation data as not valid anymore.", nullptr},
    {"sendInvitation", &Callback_matching_sendInvitation, "", "sSubject, sText, tCustomInts",
     "Opens a system dialog to invite another player to join the current game. Must be in a room and must be "
     "room owner.",
     nullptr},
    {"hasNewInvitation", &Callback_matching_hasNewInvitation, "bResult", "",
     "True if there is an invitation which the player hasn't seen yet.", nullptr},
    {"seeInvitations", &Callback_matching_seeInvitations, "", "",
     "Displays a system window with invitations from other players. If the user accepts an invitation "
     "subsequent call to getInvitationInfo() will not return nil.",
     nullptr},
    {"getInvitationInfo", &Callback_matching_getInvitationInfo, "htInfo", "",
     "If there was an invitation accepted or the user has booted from invitation, this function will return "
     "custom ints of the room to join. Furthemore, subsequent call to joinRoom(-1) will start joining the "
     "room "
     "identified by the invitation.\nIf there was no invitation accepted the function returns nil.",
     nullptr},
    {"getRoomCustomInts", &Callback_matching_getRoomCustomInts, "tCustomInts", "",
     "Returns table of all custom ints attached to the current room. Must be in a room.", nullptr},
    {"startChat", &Callback_matching_startChat, "", "",
     "Enables room chat. This operation is not finished immediately. Non-blocking.", nullptr},
    {"stopChat", &Callback_matching_stopChat, "", "",
     "Stops room chat if running. This operation is not finished immediately. Non-blocking.", nullptr},
    {"getChatStatus", &Callback_matching_getChatStatus, "nStatus", "", "Returns chat status.", nullptr},
    {"clearCachedRooms", &Callback_matching_clearCachedRooms, "", "",
     "Clears the cache of room created when searching for rooms. If not cleared it would keep refreshing "
     "ping "
     "to all rooms found.",
     nullptr},
    {"isInRoom", &Callback_matching_isInRoom, "bResult", "", "True if is currently in a room.", nullptr},
    {"setRoomInfo", &Callback_matching_setRoomInfo, "", "bHidden, tCustomInts",
     "Sets externally visible data to the current room.", nullptr},
    {"getUserName", &Callback_matching_getUserName, "sName", "ID",
     "Returns the user name for the given user ID.", nullptr},
    {"getRoomOwnerID", &Callback_matching_getRoomOwnerID, "ID", "",
     "User ID of the owner of the current room.", nullptr},
    {"isRoomOwner", &Callback_matching_isRoomOwner, "bResult", "", "True if we're the room owner.", nullptr},
    {"kick", &Callback_matching_kick, "", "memberID", "Kicks another user from the room. Must be room owner.",
     nullptr},
    {"getSearchRoomsStatus", &Callback_matching_getSearchRoomsStatus, "nStatus", "", "Status of the search.",
     nullptr},
    {"getConnectionStatus", &Callback_matching_getConnectionStatus, "nStatus", "",
     "Status of the connection to the matching servers.", nullptr},
    {"createAndJoinRoom", &Callback_matching_createAndJoinRoom, "", "nCapacity, bHidden, tCustomInts",
     "Creates a room and sets up externally visible data.", nullptr},
    {"connect", &Callback_matching_connect, "", "bAdHoc", "Connects to the matching servers.", nullptr},
    {"searchRooms", &Callback_matching_searchRooms, "", "",
     "Starts room search. This operation is not finished immediately.", nullptr},
    {"enumRooms", &Callback_matching_enumRooms, "nCount", "tRooms",
     "Fills the table (if not null) with room info of discovered rooms. Returns number of rooms.", nullptr},
    {"getJoinRoomStatus", &Callback_matching_getSearchRoomsStatus, "nStatus", "",
     "Status of the joining room operation.", nullptr},
    {"joinRoom", &Callback_matching_joinRoom, "", "index",
     "Starts joining a room given by the index. This operation is not finished immediately.", nullptr},
    {"leaveRoom", &Callback_matching_leaveRoom, "", "opt_bForcefully",
     "Leaves the room. If forcefully is true it produces an error upon leaving.", nullptr},
    {"enumRoomMembers", &Callback_matching_enumRoomMembers, "nCount", "tMembers",
     "Fills the table with users in the current room. Returns number of users.", nullptr},
};

// The values are written as literals and must stay equal to the Matching constants of the same
// names, because callbacks return those directly. Values 0 to 2 occur twice, as reasons for
// leaving a room and as connection states: 1 is kLeftRoomKicked or kConnected. Which is meant
// depends on the function that returned it.
KVRX::AIConstant const kMatchingConstants[] = {
    {"kNotSupported", KVRX::AIVariable(6), "", nullptr},
    {"kRoomInvalid", KVRX::AIVariable(4), "", nullptr},
    {"kLeftRoomRequested", KVRX::AIVariable(0), "", nullptr},
    {"kLeftRoomKicked", KVRX::AIVariable(1), "", nullptr},
    {"kLeftRoomError", KVRX::AIVariable(2), "", nullptr},
    {"kConnecting", KVRX::AIVariable(0), "", nullptr},
    {"kConnected", KVRX::AIVariable(1), "", nullptr},
    {"kDisconnected", KVRX::AIVariable(2), "", nullptr},
    {"kRoomFull", KVRX::AIVariable(3), "", nullptr},
};

} // namespace

// The counts are taken from the arrays themselves, so a row added to either table is registered
// without any other change. Both arrays are static, so the pointers handed to ScriptPackage do not
// dangle while the program runs.
matchingPackage::matchingPackage()
    : ScriptPackage("matching", kMatchingFunctions, KESSUM_TABLE_SIZE(kMatchingFunctions), kMatchingConstants,
                    KESSUM_TABLE_SIZE(kMatchingConstants))
{
}
