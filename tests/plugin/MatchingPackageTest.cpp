// The "matching" script package over the Steam back end (no matching
// servers, so most functions do nothing) and over the tests' room back end
// (connected, with rooms, members and invitations).

#include "FakeSceneSupport.h"
#include "NetTestSupport.h"
#include "platform/steam/SteamAPI.h"

#include <cstdlib>

namespace MatchingPackageTests {

using namespace NetTestSupport;
using namespace FakeSceneSupport;
using KVRX::AIVariable;

// The place of matching in the package order that KessumEntryTest.cpp checks.
constexpr unsigned int kMatchingPackage = 5;

std::vector<AIVariable> CallMatching(char const *name, std::vector<AIVariable> const &arguments = {})
{
    return CallPackage(kMatchingPackage, name, arguments);
}

// A room back end whose invitation state the tests set.
class InvitingMatching : public TestMatching
{
public:
    // The flags are independent, so a test can set up any mix of them. The eight integers become
    // 10, 20 and so on up to 80, the list getInvitationInfo is later expected to give.
    void Invite(bool fresh, bool accepted, bool info)
    {
        bNewInvitation = fresh;
        bInvitationAccepted = accepted;
        bInvitationInfo = info;
        for (int i = 0; i < Room::MAX_INTS; ++i)
            oInvitationRoom.aCustomInts[i] = 10 * (i + 1);
    }
    void SetAdhoc(bool adhoc) { bAdhoc = adhoc; }
    // Like most overrides here it only counts or records the call, so a test can tell whether the
    // package function reached the back end.
    void PlatformAdhocShutdown() override { ++iAdhocShutdowns; }
    bool PlatformIsMemberAt(uint32_t, uint32_t, uint16_t) override { return false; }
    bool PlatformMayBeMemberAt(uint32_t, uint16_t) override { return false; }
    void PlatformLoadAcceptedInvitation() override { ++iInvitationLoads; }
    void PlatformSendInvitation(char const *subject, char const *text, int32_t const *customInts) override
    {
        // A std::string cannot be built from a null pointer, so a missing text is recorded as a
        // visible marker.
        sSubject = subject != nullptr ? subject : "(null)";
        sText = text != nullptr ? text : "(null)";
        // Reads MAX_INTS entries whatever the script passed, so the caller has to hand over a full
        // list padded with zeros.
        aSent.assign(customInts, customInts + Room::MAX_INTS);
    }
    void PlatformCreateAndJoinRoom(int capacity, bool hidden, int32_t const *customInts) override
    {
        iCapacity = capacity;
        bHidden = hidden;
        aSent.assign(customInts, customInts + Room::MAX_INTS);
    }
    void PlatformSetRoomInfo(bool hidden, int32_t const *customInts) override
    {
        bHidden = hidden;
        aSent.assign(customInts, customInts + Room::MAX_INTS);
    }
    void PlatformSearchRooms() override { ++iSearches; }
    void PlatformConnect(bool adhoc) override { aConnects.push_back(adhoc); }
    int PlatformGetConnectionStatus() override { return iConnection; }
    // Only peer 2 has figures; for other ids it returns false and leaves the three outputs
    // untouched.
    bool PlatformGetConnectionInfo(uint32_t peerID, float &ping, unsigned &bandwidth, unsigned &loss) override
    {
        if (peerID != 2)
            return false;
        ping = 12.5f;
        bandwidth = 300;
        loss = 4;
        return true;
    }

    // Starts connected so that rooms can be used at once; tests set kDisconnected to play a lost
    // connection.
    int iConnection = kConnected;
    int iAdhocShutdowns = 0;
    int iInvitationLoads = 0;
    int iSearches = 0;
    // -1 stands for no room created yet.
    int iCapacity = -1;
    bool bHidden = false;
    // One entry for each connect call that got through, holding its ad hoc flag.
    std::vector<bool> aConnects;
    std::string sSubject, sText;
    // The list last passed on by an invitation, a room creation or a change of room info. When
    // empty, none of the three has reached the back end since it was last cleared.
    std::vector<int32_t> aSent;
};

// Valid only after StartOwnedRoom: after StartGame gMatching is the Steam back end, and the cast
// would be undefined behaviour.
inline InvitingMatching *Inviting() { return static_cast<InvitingMatching *>(gMatching); }

class KessumMatchingPackage : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        FillSceneAPI();
        // Must follow any call of FillEngineAPI, which sets every engine callback to null and
        // would wipe the error recorder again.
        RecordErrorLines();
    }
    // The services with the room back end, in a room the local user owns.
    static void StartOwnedRoom()
    {
        // The user has to be in the environment before Init below signs in.
        setenv("VANTILE_STEAM_USER_ID", std::to_string(kSteamRhea).c_str(), 1);
        SetWindowThread();
        // Builds by hand the services the start event would create, so that the test's back end
        // can take the place of the Steam one. Kessnet comes before Net and Matching, and Init
        // runs after all three exist, as in a real start.
        gKessnet = new KessnetSTEAM();
        Net::Create();
        gMatching = new InvitingMatching();
        gKessnet->Init();
        gNet->SetPort(PortA());
        // Entering with the local user's own id is what makes this user the owner; a test that
        // enters again with another id loses the ownership.
        Inviting()->EnterRoom(gKessnet->GetMyID());
    }
    static std::string CheckLine(char const *text, char const *callback, int line)
    {
        // Gives the line as the recorder stores it, with W for a warning. For the owner check of
        // kick this is "W KM: API check failed: gMatching->IsRoomOwner()
        // (Callback_matching_kick:380)".
        return std::string("W KM: API check failed: ") + text + " (" + callback + ":" + std::to_string(line) +
               ")";
    }
};

TEST_F(KessumMatchingPackage, OnSteamTheStatusesReadAsNotConnected)
{
    StartGame();
    struct Case
    {
        char const *function;
        float number; // for numbers
        int boolean;  // -1 for a number result
    };
    // As numbers, 2 is kDisconnected and 6 is kNotSupported, while an owner of 0 is the null user
    // id.
    Case const cases[] = {
        {"getSearchRoomsStatus", 2, -1},
        {"getJoinRoomStatus", 2, -1},
        {"getConnectionStatus", 2, -1},
        {"getChatStatus", 6, -1},
        {"getRoomOwnerID", 0, -1},
        {"getInvitationSendStatus", 2, -1},
        {"isInRoom", 0, 0},
        {"isRoomOwner", 0, 0},
        {"isAdhoc", 0, 0},
        {"acceptedInvitation", 0, 0},
        {"hasNewInvitation", 0, 0},
    };
    for (Case const &c : cases) {
        std::vector<AIVariable> const results = CallMatching(c.function);
        ASSERT_EQ(results.size(), 1u) << c.function;
        // The type is checked before the value, so a number 0 does not pass for false nor the
        // other way round.
        if (c.boolean < 0) {
            EXPECT_TRUE(results[0].IsNumber()) << c.function;
            EXPECT_EQ(results[0].GetNumberValue(), c.number) << c.function;
        } else {
            EXPECT_TRUE(results[0].IsBoolean()) << c.function;
            EXPECT_EQ(results[0].GetBooleanValue(), c.boolean != 0) << c.function;
        }
    }
    // No invitation data: one nil result.
    std::vector<AIVariable> const info = CallMatching("getInvitationInfo");
    // A missing invitation is one nil result, not an empty result list.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0].IsNil());

    // Connecting passes the check and connects to the stand-in's lobbies;
    // sending an invitation outside a room is refused; the room is made at
    // the next pump.
    Engine().aLog.clear();
    CallMatching("connect", {AIVariable(false)});
    CallMatching("sendInvitation", {AIVariable("s"), AIVariable("t"), NumberTable({1})});
    CallMatching("leaveRoom");
    CallMatching("createAndJoinRoom",
                 {AIVariable(4), AIVariable(false), NumberTable({1, 2, 3, 4, 5, 6, 7, 8})});
    // The connect succeeds and logs, the next two calls stop at their room check, and creating the
    // room is then accepted. An exact comparison also shows that the refused calls logged nothing
    // else.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "M KM: Matching connecting...",
                         CheckLine("gMatching->IsInRoom()", "Callback_matching_sendInvitation", 128),
                         CheckLine("gMatching->IsInRoom()", "Callback_matching_leaveRoom", 638),
                         "M KM: Matching creating room..."}));
    EXPECT_EQ(CallMatching("getConnectionStatus")[0].GetNumberValue(), 1.0f);
    EXPECT_EQ(CallMatching("getInvitationSendStatus")[0].GetNumberValue(), 2.0f);
    // 0 is kConnecting: the room has been asked for but does not exist until the callbacks run.
    EXPECT_EQ(CallMatching("getJoinRoomStatus")[0].GetNumberValue(), 0.0f);
    // The custom integers are already stored, without waiting for the room.
    EXPECT_EQ(gMatching->GetCurrentCustomInts()[0], 1);
    // Leaving outside a room never reached the network service.
    EXPECT_FALSE(Logged("M KM: Net shutdown"));
    // Completes the creation: the join status moves from 0 to 1 and the local user becomes the
    // owner.
    SteamAPI_RunCallbacks();
    EXPECT_EQ(CallMatching("getJoinRoomStatus")[0].GetNumberValue(), 1.0f);
    EXPECT_TRUE(CallMatching("isRoomOwner")[0].GetBooleanValue());
    EXPECT_EQ(CallMatching("getRoomOwnerID")[0].GetNumberValue(), float(gKessnet->GetMyID()));

    // An empty room list with no table to fill.
    std::vector<AIVariable> const rooms = CallMatching("enumRooms", {AIVariable()});
    // The count comes back even though nil was passed where a table could be.
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].GetNumberValue(), 0.0f);
}

TEST_F(KessumMatchingPackage, ConnectingWhenNotDisconnectedFailsItsCheck)
{
    StartOwnedRoom();
    Engine().aLog.clear();
    // The back end reports itself connected, yet the ad hoc connect goes through, because only the
    // ordinary one requires kDisconnected.
    CallMatching("connect", {AIVariable(true)});
    CallMatching("connect", {AIVariable(false)});
    EXPECT_EQ(Inviting()->aConnects, std::vector<bool>{true});
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"M KM: Matching adhoc connecting...",
                                        CheckLine("gMatching->PlatformGetConnectionStatus() == kDisconnected",
                                                  "Callback_matching_connect", 565)}));
    Inviting()->iConnection = Matching::kDisconnected;
    // A nil argument reads as false, so this is an ordinary connect and adds false to the list.
    CallMatching("connect", {AIVariable()});
    EXPECT_EQ(Inviting()->aConnects, (std::vector<bool>{true, false}));
}

TEST_F(KessumMatchingPackage, CustomIntsAreCheckedCopiedAndReturned)
{
    StartOwnedRoom();
    // Eight entries pass, nine are refused before anything is copied;
    // numbers are truncated toward zero and numeric texts read.
    AIVariable const nine = NumberTable({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Truncation turns 1.9 into 1 and -2.7 into -2; rounding would give 2 and -3.
    AIVariable const eight = NumberTable({1.9f, -2.7f, 3, 4, 5, 6, 7, 8});
    // Replaces the third entry, so the list mixes numbers with a text that must be read as 42.
    TableOf(eight)->items[2] = Value(AIVariable("42"));
    struct Case
    {
        char const *function;
        std::vector<AIVariable> arguments;
        std::vector<std::string> lines;
    };
    // Part of the logged warning, so it has to match the wording of the check exactly.
    std::string const limit = "KVRX::table.getSize(tCustomInts) <= Matching::Room::MAX_INTS";
    std::vector<Case> const refused = {
        {"createAndJoinRoom",
         {AIVariable(4), AIVariable(true), nine},
         {CheckLine(limit.c_str(), "Callback_matching_createAndJoinRoom", 476)}},
        {"setRoomInfo",
         {AIVariable(true), nine},
         {CheckLine(limit.c_str(), "Callback_matching_setRoomInfo", 510)}},
        {"sendInvitation",
         {AIVariable("s"), AIVariable("t"), nine},
         {CheckLine(limit.c_str(), "Callback_matching_sendInvitation", 130)}},
    };
    for (Case const &c : refused) {
        Engine().aLog.clear();
        CallMatching(c.function, c.arguments);
        EXPECT_EQ(Log(), c.lines) << c.function;
        // The back end was never reached.
        EXPECT_TRUE(Inviting()->aSent.empty()) << c.function;
        // The last slot would hold 8 if the entries that fit had been copied before the size
        // check.
        EXPECT_EQ(gMatching->GetCurrentCustomInts()[8 - 1], 0) << c.function;
    }
    std::vector<int32_t> const copied = {1, -2, 42, 4, 5, 6, 7, 8};
    Engine().aLog.clear();
    // The capacity is given as text and must arrive as the number 6.
    CallMatching("createAndJoinRoom", {AIVariable("6"), AIVariable(true), eight});
    EXPECT_EQ(Log(), std::vector<std::string>{"M KM: Matching creating room..."});
    EXPECT_EQ(Inviting()->iCapacity, 6);
    EXPECT_TRUE(Inviting()->bHidden);
    EXPECT_EQ(Inviting()->aSent, copied);
    EXPECT_EQ(Numbers(CallMatching("getRoomCustomInts")[0]), (std::vector<float>{1, -2, 42, 4, 5, 6, 7, 8}));

    // Fewer than eight replace only their own slots; the list passed on
    // has zeros after them.
    Engine().aLog.clear();
    // Nil for the hidden flag reads as false, which also undoes the true from the creation.
    CallMatching("setRoomInfo", {AIVariable(), NumberTable({70, 71})});
    EXPECT_EQ(Log(), std::vector<std::string>{"M KM: Matching setting room custom ints..."});
    EXPECT_FALSE(Inviting()->bHidden);
    EXPECT_EQ(Inviting()->aSent, (std::vector<int32_t>{70, 71, 0, 0, 0, 0, 0, 0}));
    // Slots 0 and 1 are new, while 42 and the rest survive from the creation. The list sent to the
    // back end differs, with zeros after the 71.
    EXPECT_EQ(Numbers(CallMatching("getRoomCustomInts")[0]), (std::vector<float>{70, 71, 42, 4, 5, 6, 7, 8}));

    CallMatching("sendInvitation", {AIVariable("Join"), AIVariable(3.5f), NumberTable({9})});
    EXPECT_EQ(Inviting()->sSubject, "Join");
    // The number 3.5 given as the message text is turned into text.
    EXPECT_EQ(Inviting()->sText, "3.5");
    EXPECT_EQ(Inviting()->aSent, (std::vector<int32_t>{9, 0, 0, 0, 0, 0, 0, 0}));
    // Sending an invitation also writes its integers into the room's current ones, so slot 0
    // changes from 70 to 9.
    EXPECT_EQ(gMatching->GetCurrentCustomInts()[0], 9);

    // Not connected: the checks pass and nothing is copied.
    Inviting()->iConnection = Matching::kDisconnected;
    // Emptied so that a call reaching the back end while disconnected would be seen.
    Inviting()->aSent.clear();
    Engine().aLog.clear();
    CallMatching("createAndJoinRoom", {AIVariable(2), AIVariable(false), NumberTable({5})});
    CallMatching("setRoomInfo", {AIVariable(false), NumberTable({5})});
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Inviting()->aSent.empty());
    // Still 9 from the invitation, not the 5 offered by the two calls above.
    EXPECT_EQ(gMatching->GetCurrentCustomInts()[0], 9);
}

TEST_F(KessumMatchingPackage, OwnerOnlyFunctionsCheckTheRoomAndTheOwner)
{
    StartOwnedRoom();
    uint32_t const tomas = UserIDOf(kSteamTomas);
    // Entering again replaces the owner while the user stays in a room, so the room check passes
    // and the owner check is the one that fails.
    Inviting()->EnterRoom(tomas); // someone else owns the room
    struct Case
    {
        char const *function;
        std::vector<AIVariable> arguments;
        std::string line;
    };
    std::vector<Case> const cases = {
        {"sendInvitation",
         {AIVariable("s"), AIVariable("t"), NumberTable({})},
         CheckLine("gMatching->IsRoomOwner()", "Callback_matching_sendInvitation", 129)},
        {"getRoomCustomInts",
         {},
         CheckLine("gMatching->IsRoomOwner()", "Callback_matching_getRoomCustomInts", 217)},
        {"setRoomInfo",
         {AIVariable(false), NumberTable({})},
         CheckLine("gMatching->IsRoomOwner()", "Callback_matching_setRoomInfo", 503)},
        {"kick",
         {AIVariable(float(tomas))},
         CheckLine("gMatching->IsRoomOwner()", "Callback_matching_kick", 380)},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        // A refused getRoomCustomInts gives no result at all, not even nil.
        EXPECT_TRUE(CallMatching(c.function, c.arguments).empty()) << c.function;
        EXPECT_EQ(Log(), std::vector<std::string>{c.line}) << c.function;
    }
    EXPECT_TRUE(Inviting()->aKicked.empty());
    // Asking who owns the room is open to members who do not own it.
    EXPECT_EQ(CallMatching("getRoomOwnerID")[0].GetNumberValue(), float(tomas));
    EXPECT_FALSE(CallMatching("isRoomOwner")[0].GetBooleanValue());

    // Outside a room the same functions now stop one check earlier, which shows that the room is
    // tested before the owner.
    gMatching->LeaveRoom(Matching::kLeftRoomRequested);
    Engine().aLog.clear();
    CallMatching("getRoomCustomInts");
    CallMatching("kick", {AIVariable(1)});
    CallMatching("setRoomInfo", {AIVariable(false), NumberTable({})});
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         CheckLine("gMatching->IsInRoom()", "Callback_matching_getRoomCustomInts", 216),
                         CheckLine("gMatching->IsInRoom()", "Callback_matching_kick", 379),
                         CheckLine("gMatching->IsInRoom()", "Callback_matching_setRoomInfo", 502)}));
}

TEST_F(KessumMatchingPackage, KickingNamesTheMemberAndConvertsTheIDTwice)
{
    StartOwnedRoom();
    uint32_t const tomas = UserIDOf(kSteamTomas);
    Engine().aLog.clear();
    CallMatching("kick", {AIVariable(float(tomas))});
    // This is the text of Tomas's Steam id, not his small user id, and a text is not accepted as
    // an id. It becomes 0, the null id, which is still passed on.
    CallMatching("kick", {AIVariable("22203")});
    EXPECT_EQ(Inviting()->aKicked, (std::vector<uint32_t>{tomas, 0}));
    // The invalid argument is converted once for the log line and once for the kick itself, so its
    // message appears on both sides of the kicking line. The valid id logs no such message.
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Matching kicking member 22203",
                                               "M KM: Trying to convert invalid AIVariable to UserID",
                                               "M KM: Matching kicking member NULL_ID",
                                               "M KM: Trying to convert invalid AIVariable to UserID"}));
}

TEST_F(KessumMatchingPackage, RoomsAndMembersFillTheScriptsTables)
{
    StartOwnedRoom();
    uint32_t const tomas = UserIDOf(kSteamTomas);
    // The second argument becomes the room's first custom integer, as the -3 read back for Dock
    // shows.
    Inviting()->AddRoom("Arena", 7);
    Inviting()->AddRoom("Dock", -3);
    Inviting()->AddMember(tomas, 5000, false, "Tomas");

    std::vector<AIVariable> const none = CallMatching("enumRooms", {AIVariable()});
    EXPECT_EQ(none[0].GetNumberValue(), 2.0f);
    EXPECT_EQ(Scene().tables.size(), 0u); // nothing made for nil

    FakeTable &rooms = NewTable();
    EXPECT_EQ(CallMatching("enumRooms", {HandleOf(&rooms)})[0].GetNumberValue(), 2.0f);
    // An ASSERT, because entries 0 and 1 are read below.
    ASSERT_EQ(rooms.items.size(), 2u);
    FakeTable *dock = TableOf(rooms.items[1].v);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->hash["name"].text, "Dock");
    EXPECT_EQ(dock->hash["ping"].v.GetNumberValue(), 0.0f);
    EXPECT_EQ(Numbers(dock->hash["customInts"].v), (std::vector<float>{-3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TableOf(rooms.items[0].v)->hash["name"].text, "Arena");

    FakeTable &members = NewTable();
    // Only the added member is listed; the local user is not among the results.
    EXPECT_EQ(CallMatching("enumRoomMembers", {HandleOf(&members)})[0].GetNumberValue(), 1.0f);
    ASSERT_EQ(members.items.size(), 1u);
    FakeTable *member = TableOf(members.items[0].v);
    EXPECT_EQ(member->hash["id"].v.GetNumberValue(), float(tomas));
    EXPECT_EQ(member->hash["name"].text, "Tomas");
    EXPECT_EQ(member->hash["status"].v.GetNumberValue(), float(Matching::kConnecting));
    EXPECT_EQ(Text(CallMatching("getUserName", {AIVariable(float(tomas))})[0]), "Tomas");
    EXPECT_EQ(Text(CallMatching("getUserName", {AIVariable(float(gKessnet->GetMyID()))})[0]), "Rhea");

    // Searching empties the list and runs; joining by index; clearing.
    Engine().aLog.clear();
    // The index counts from zero and is truncated, so 1.8 selects entry 1, which is Dock.
    CallMatching("joinRoom", {AIVariable(1.8f)});
    EXPECT_EQ(Inviting()->aJoined, std::vector<std::string>{"Dock"});
    EXPECT_EQ(CallMatching("getJoinRoomStatus")[0].GetNumberValue(), float(Matching::kConnecting));
    CallMatching("clearCachedRooms");
    EXPECT_EQ(CallMatching("enumRooms", {AIVariable()})[0].GetNumberValue(), 0.0f);
    // Gives the search something to clear; otherwise the zero below would prove nothing.
    Inviting()->AddRoom("Arena", 7);
    CallMatching("searchRooms");
    EXPECT_EQ(Inviting()->iSearches, 1);
    EXPECT_EQ(CallMatching("enumRooms", {AIVariable()})[0].GetNumberValue(), 0.0f);
    EXPECT_EQ(CallMatching("getSearchRoomsStatus")[0].GetNumberValue(), float(Matching::kConnecting));
    // Clearing the cached rooms wrote no line of its own.
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Matching joining room Dock",
                                               "M KM: Matching searching rooms..."}));
    // Not connected: the status reads as disconnected and nothing runs.
    Inviting()->iConnection = Matching::kDisconnected;
    EXPECT_EQ(CallMatching("getSearchRoomsStatus")[0].GetNumberValue(), float(Matching::kDisconnected));
    CallMatching("searchRooms");
    CallMatching("joinRoom", {AIVariable(0)});
    // The counts from before are unchanged, so neither call reached the back end.
    EXPECT_EQ(Inviting()->iSearches, 1);
    EXPECT_EQ(Inviting()->aJoined.size(), 1u);
}

TEST_F(KessumMatchingPackage, InvitationFlagsAndData)
{
    StartOwnedRoom();
    Engine().aLog.clear();
    CallMatching("loadAcceptedInvitation");
    EXPECT_EQ(Log(),
              std::vector<std::string>{"W KM: Calling loadAcceptedInvitation while there is no invitation "
                                       "accepted"});
    Inviting()->Invite(true, true, true);
    EXPECT_TRUE(CallMatching("hasNewInvitation")[0].GetBooleanValue());
    EXPECT_TRUE(CallMatching("acceptedInvitation")[0].GetBooleanValue());
    CallMatching("loadAcceptedInvitation");
    // One load after two calls: the first only gave the warning.
    EXPECT_EQ(Inviting()->iInvitationLoads, 1);
    EXPECT_EQ(Numbers(CallMatching("getInvitationInfo")[0]),
              (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80}));
    // Clearing forgets the acceptance and the data, not the new flag.
    CallMatching("clearInvitationInfo");
    EXPECT_TRUE(CallMatching("hasNewInvitation")[0].GetBooleanValue());
    EXPECT_FALSE(CallMatching("acceptedInvitation")[0].GetBooleanValue());
    EXPECT_TRUE(CallMatching("getInvitationInfo")[0].IsNil());

    // The ad hoc shutdown runs only in ad hoc mode.
    CallMatching("adhocShutdown");
    Inviting()->SetAdhoc(true);
    EXPECT_TRUE(CallMatching("isAdhoc")[0].GetBooleanValue());
    CallMatching("adhocShutdown");
    // One shutdown after two calls: the first came before the ad hoc mode was on.
    EXPECT_EQ(Inviting()->iAdhocShutdowns, 1);
}

TEST_F(KessumMatchingPackage, LeavingGivesTheReasonByForceAndConnection)
{
    struct Case
    {
        int connection;
        AIVariable forcefully;
        float reason;
        // Whether the back end is told to leave, as 1 or 0.
        int platformLeaves;
    };
    // While connected, nil and false mean a requested leave and true means an error. Without a
    // connection the reason is an error even when not forced, and the back end is not told.
    Case const cases[] = {
        {Matching::kConnected, AIVariable(), float(Matching::kLeftRoomRequested), 1},
        {Matching::kConnected, AIVariable(true), float(Matching::kLeftRoomError), 1},
        {Matching::kConnected, AIVariable(false), float(Matching::kLeftRoomRequested), 1},
        {Matching::kDisconnected, AIVariable(false), float(Matching::kLeftRoomError), 0},
    };
    for (Case const &c : cases) {
        // Builds new services for each case, since the previous one ended with the room left and
        // the services stopped.
        StartOwnedRoom();
        Inviting()->iConnection = c.connection;
        DeliveredEvents().clear();
        Engine().aLog.clear();
        CallMatching("leaveRoom", {c.forcefully});
        // The leave only queues its event; delivery to the model happens here.
        Events::ProcessAll();
        EXPECT_EQ(Inviting()->iPlatformLeaves, c.platformLeaves);
        EXPECT_EQ(Logged("M KM: Matching leaving room..."), c.platformLeaves == 1);
        ASSERT_EQ(CountEvents("onLeftRoom"), 1); // the one model with the handler
        EXPECT_EQ(DeliveredEvents()[0].aValues[0].GetNumberValue(), c.reason);
        EXPECT_FALSE(CallMatching("isInRoom")[0].GetBooleanValue());
        // Destroys the services before the next round assigns new ones to the same global
        // pointers.
        StopGame();
    }
}

} // namespace MatchingPackageTests

namespace MatchingPackageTests {

// Functions without results write none when they run through to their end.
TEST_F(KessumMatchingPackage, FunctionsWithoutResultsWriteNone)
{
    struct Case
    {
        char const *function;
        std::vector<AIVariable> arguments;
    };
    // Nil takes the place of the integer tables, which must pass the size check. The connect is an
    // ad hoc one, as an ordinary connect would fail its check on a connected back end.
    std::vector<Case> const cases = {
        {"adhocShutdown", {}},
        {"loadAcceptedInvitation", {}},
        {"clearInvitationInfo", {}},
        {"sendInvitation", {AIVariable("s"), AIVariable("t"), AIVariable()}},
        {"seeInvitations", {}},
        {"startChat", {}},
        {"stopChat", {}},
        {"clearCachedRooms", {}},
        {"setRoomInfo", {AIVariable(false), AIVariable()}},
        {"kick", {AIVariable(3)}},
        {"createAndJoinRoom", {AIVariable(4), AIVariable(false), AIVariable()}},
        {"connect", {AIVariable(true)}},
        {"searchRooms", {}},
        {"joinRoom", {AIVariable(0)}},
        {"leaveRoom", {}},
    };
    for (Case const &c : cases) {
        // This call and the next three put everything in place that the functions ask for: an
        // owned room, ad hoc mode, an accepted invitation and a cached room at index 0.
        StartOwnedRoom();
        Inviting()->SetAdhoc(true);
        Inviting()->Invite(true, true, true);
        Inviting()->AddRoom("Arena", 1);
        Engine().aLog.clear();
        EXPECT_TRUE(CallMatching(c.function, c.arguments).empty()) << c.function;
        // A failed check also writes no results, so the log is searched to make sure the function
        // really ran through.
        for (std::string const &line : Log())
            EXPECT_EQ(line.find("API check failed"), std::string::npos) << c.function << ": " << line;
        StopGame();
    }
}

// Before a game runs there are no services: every function of both
// packages writes nothing and touches nothing.
TEST_F(KessumMatchingPackage, WithoutAGameNoFunctionWritesAResult)
{
    ASSERT_EQ(gMatching, nullptr);
    ASSERT_EQ(gNet, nullptr);
    // A number, a true and a nil, passed to every function whatever it expects.
    AIVariable const arguments[] = {AIVariable(1), AIVariable(true), AIVariable()};
    // 5 is matching and 7 is net.
    for (unsigned int packageIndex : {5u, 7u}) {
        KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(packageIndex);
        for (unsigned int i = 0; i < package->GetFunctionCount(); ++i) {
            AIVariable results[8];
            // The callback returns its number of results, so 0 covers functions that would
            // otherwise give a status or a count.
            EXPECT_EQ(package->GetFunctionAt(i)->pCallback(3, arguments, results), 0)
                << package->GetName() << "." << package->GetFunctionAt(i)->pName;
        }
    }
}

} // namespace MatchingPackageTests
