// The Steam stand-in's lobbies: the lobby file written and read against
// records written here by hand, bad files refused, and the matchmaking
// calls over files that "other processes" (this test, writing files with
// another running process's id) share with the local user.

#include "KessumTestSupport.h"
#include "platform/steam/SteamAPI.h"
#include "platform/steam/SteamLobbyFile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace SteamLobbyTests {

using KessumTestSupport::KessumTest;
using SteamStandIn::LobbyRecord;

constexpr uint64_t kRhea = 76561197960287930ull;
constexpr uint64_t kTomas = 76561197960287931ull;
constexpr uint64_t kInes = 76561197960287932ull;

// A lobby of Tomas (the test runner's parent process stands for his
// player, which keeps running) with Ines in it.
std::string const kTomasLobby = "vantile-steam-lobby 2\n"
                                "id 109775240917368521\n"
                                "owner 76561197960287931\n"
                                "type 2\n"
                                "joinable 1\n"
                                "max 3\n"
                                "joins 5\n"
                                "server 2130706433 40001 76561197960287931\n"
                                "member 76561197960287931 PARENT 1 Tomas\n"
                                "member 76561197960287932 PARENT 5 Ines Ferro\n"
                                "memberdata 76561197960287931 port 40001\n"
                                "data ci0 7\n"
                                "data kind kessum-room\n"
                                "data name Tomas's room\n";

std::string WithParent(std::string text)
{
    std::string const parent = std::to_string(getppid());
    for (size_t at = text.find("PARENT"); at != std::string::npos; at = text.find("PARENT"))
        text.replace(at, 6, parent);
    return text;
}

TEST(SteamLobbyFile, ReadsARecordWrittenByHandAndWritesItBackTheSame)
{
    std::string const text = WithParent(kTomasLobby);
    LobbyRecord lobby;
    std::string error;
    ASSERT_TRUE(SteamStandIn::ParseLobbyFile(text, lobby, error)) << error;
    EXPECT_EQ(lobby.iLobbyID, 109775240917368521ull);
    EXPECT_EQ(lobby.iOwner, kTomas);
    EXPECT_EQ(lobby.iType, 2);
    EXPECT_TRUE(lobby.bJoinable);
    EXPECT_EQ(lobby.iMaxMembers, 3);
    EXPECT_EQ(lobby.iJoins, 5u);
    EXPECT_EQ(lobby.iServerIP, 0x7f000001u);
    EXPECT_EQ(lobby.iServerPort, 40001);
    EXPECT_EQ(lobby.iServerID, kTomas);
    ASSERT_EQ(lobby.aMembers.size(), 2u);
    EXPECT_EQ(lobby.aMembers[1].iSteamID, kInes);
    EXPECT_EQ(lobby.aMembers[1].iProcess, int(getppid()));
    EXPECT_EQ(lobby.aMembers[1].sName, "Ines Ferro");
    EXPECT_EQ(lobby.aMembers[0].iJoin, 1u);
    EXPECT_EQ(lobby.aMembers[1].iJoin, 5u);
    EXPECT_EQ(lobby.aMembers[0].mData.at("port"), "40001");
    EXPECT_EQ(lobby.mData.at("name"), "Tomas's room");
    EXPECT_EQ(lobby.mData.size(), 3u);
    EXPECT_EQ(SteamStandIn::FormatLobbyFile(lobby), text);
}

TEST(SteamLobbyFile, RefusesFilesThatBreakTheRulesAndSaysWhy)
{
    std::string const good = WithParent(kTomasLobby);
    auto replace = [&](char const *from, char const *to) {
        std::string text = good;
        size_t const at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, strlen(from), to);
    };
    struct Case
    {
        std::string text;
        char const *problem;
    };
    Case const cases[] = {
        {"", "empty"},
        {"vantile-steam-lobby 3\n", "line 1: not a lobby file"},
        {replace("vantile-steam-lobby 2", "vantile-steam-lobby 1"),
         "line 1: a lobby file of the first format, without join numbers"},
        {good.substr(0, good.size() - 1), "line 14: the last line has no end"},
        {replace("type 2\n", "type 4\n"), "line 4: bad lobby type"},
        {replace("type 2\n", "type 02\n"), "line 4: bad lobby type"},
        {replace("type 2\n", "type 2 \n"), "line 4: trailing text"},
        {replace("type 2\n", "type 2\ntype 2\n"), "line 5: a second type"},
        {replace("owner 76561197960287931\n", "owner 76561197960287931 2\n"), "line 3: trailing text"},
        {replace("max 3\n", "max 0\n"), "line 6: member limit 0"},
        {replace("max 3\n", "max 251\n"), "line 6: bad member limit"},
        {replace("max 3\n", "max 1\n"), "more members than the limit"},
        {replace("id 109775240917368521\n", "id 0\n"), "line 2: lobby id 0"},
        {replace("id 109775240917368521\n", "id 18446744073709551616\n"), "line 2: bad lobby id"},
        {replace("owner 76561197960287931\n", "owner 5\n"), "the owner is not a member"},
        {replace("owner 76561197960287931\n", ""),
         "a required record (id, owner, type, joinable, max, joins) is missing"},
        {replace("server 2130706433 40001", "server 2130706433 65536"), "line 8: bad server port"},
        {replace("member 76561197960287932", "member 76561197960287931"), "line 10: member listed twice"},
        {replace("member 76561197960287932 ", "member Ines "), "line 10: bad member id"},
        {replace("member 76561197960287932 ", "member 76561197960287932 -1 "), "line 10: bad process id"},
        {good.substr(0, good.find("server")), "no member"},
        {replace("Ines Ferro", "Ines\tFerro"), "line 10: bad member name"},
        {replace("memberdata 76561197960287931", "memberdata 76561197960287933"),
         "line 11: member data of no listed member"},
        {replace("data ci0 7\n", "data ci0 7\ndata ci0 8\n"), "line 13: data key ci0 given twice"},
        {replace("data ci0 7\n", "data  7\n"), "line 12: bad data key"},
        {replace("data ci0 7\n", "data ci0 7\r\n"), "line 12: bad data value"},
        {replace("data ci0 7\n", "colour blue\n"), "line 12: unknown record \"colour\""},
        // Written files always put a blank before a name or a value, even an
        // empty one; without it the file would not write back the same.
        {replace("data ci0 7\n", "data ci0\n"), "line 12: data without a value"},
        {replace(" Ines Ferro\n", "\n"), "line 10: member without a name"},
        {replace("member 76561197960287932 ", "member 0 "), "line 10: member id or process id 0"},
        {replace(("member 76561197960287932 " + std::to_string(getppid()) + " ").c_str(),
                 "member 76561197960287932 0 "),
         "line 10: member id or process id 0"},
        // Each entry has its own join number, none past the last given.
        {replace("joins 5\n", "joins 4\n"), "line 10: join number not within the lobby's joins"},
        {replace(" 5 Ines", " 0 Ines"), "line 10: join number not within the lobby's joins"},
        {replace(" 5 Ines", " 1 Ines"), "line 10: join number given twice"},
        {replace(" 5 Ines", " 05 Ines"), "line 10: bad join number"},
        {replace(" 5 Ines", " Ines"), "line 10: bad join number"},
        {replace("joins 5\n", "joins 5\njoins 5\n"), "line 8: a second joins"},
        {replace("joins 5\n", "joins -5\n"), "line 7: bad joins"},
        {replace("joins 5\n", ""), "line 8: member before the joins record"},
        {good + std::string(SteamStandIn::kLobbyMaxFileSize, 'x'), "larger than 1048576 bytes"},
    };
    for (Case const &c : cases) {
        LobbyRecord lobby;
        std::string error;
        EXPECT_FALSE(SteamStandIn::ParseLobbyFile(c.text, lobby, error)) << c.problem;
        EXPECT_EQ(error, c.problem);
    }
}

TEST(SteamLobbyFile, FileNamesAreAnIDAndTheSuffix)
{
    struct Case
    {
        char const *name;
        uint64_t id; // 0: refused
    };
    Case const cases[] = {
        {"109775240917368521.lobby", 109775240917368521ull},
        {"1.lobby", 1},
        {"0.lobby", 0},
        {".lobby", 0},
        {"01.lobby", 0},
        {"12.lobby.4711.tmp", 0},
        {"../12.lobby", 0},
        {"12.LOBBY", 0},
        {"18446744073709551616.lobby", 0},
        {".lock", 0},
    };
    for (Case const &c : cases) {
        uint64_t id = 0;
        EXPECT_EQ(SteamStandIn::ParseLobbyFileName(c.name, id), c.id != 0) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

// What a pump delivered, copied out while it was valid.
struct Delivery
{
    std::vector<LobbyChatUpdate_t> aChat;
    std::vector<LobbyDataUpdate_t> aData;
    std::vector<LobbyEnter_t> aEnter;
};

class TypedRecorder : public SteamCallbackHandler
{
public:
    explicit TypedRecorder(Delivery &delivery, int id) : rDelivery(delivery), iID(id) {}
    void Run(void const *data) override
    {
        if (iID == kSteamCallbackLobbyChatUpdate)
            rDelivery.aChat.push_back(*static_cast<LobbyChatUpdate_t const *>(data));
        else if (iID == kSteamCallbackLobbyDataUpdate)
            rDelivery.aData.push_back(*static_cast<LobbyDataUpdate_t const *>(data));
        else
            rDelivery.aEnter.push_back(*static_cast<LobbyEnter_t const *>(data));
    }
    void Run(void const *, bool, SteamAPICall_t) override {}

private:
    Delivery &rDelivery;
    int iID;
};

// A result copied out during the pump.
template <class T> class ResultOf : public SteamCallbackHandler
{
public:
    explicit ResultOf(SteamAPICall_t call) { SteamAPI_RegisterCallResult(this, call); }
    void Run(void const *) override {}
    void Run(void const *data, bool, SteamAPICall_t) override
    {
        memcpy(&oValue, data, sizeof(T));
        bGot = true;
    }
    T oValue{};
    bool bGot = false;
};

std::vector<std::string> &Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

class SteamLobbies : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        ASSERT_TRUE(SteamAPI_Init());
        Warnings().clear();
        SteamClient()->SetWarningMessageHook([](int, char const *text) { Warnings().push_back(text); });
        for (int id :
             {kSteamCallbackLobbyChatUpdate, kSteamCallbackLobbyDataUpdate, kSteamCallbackLobbyEnter})
            SteamAPI_RegisterCallback(&aRecorders.emplace_back(oDelivery, id), id);
        oLobbies = std::filesystem::path(SteamStandIn::GetAppFolder()) / "lobbies";
        std::filesystem::create_directories(oLobbies);
    }
    void TearDown() override
    {
        SteamAPI_Shutdown();
        KessumTest::TearDown();
    }
    void WriteFile(std::string const &name, std::string const &text)
    {
        std::ofstream(oLobbies / name, std::ios::binary) << text;
    }
    std::string ReadFile(uint64_t lobby)
    {
        std::ifstream in(oLobbies / (std::to_string(lobby) + ".lobby"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    LobbyRecord ReadLobby(uint64_t lobby)
    {
        LobbyRecord record;
        std::string error;
        EXPECT_TRUE(SteamStandIn::ParseLobbyFile(ReadFile(lobby), record, error)) << error;
        return record;
    }
    std::vector<uint64_t> Search()
    {
        ResultOf<LobbyMatchList_t> list(SteamMatchmaking()->RequestLobbyList());
        SteamAPI_RunCallbacks();
        EXPECT_TRUE(list.bGot);
        std::vector<uint64_t> found;
        for (uint32_t i = 0; i < list.oValue.m_nLobbiesMatching; ++i)
            found.push_back(SteamMatchmaking()->GetLobbyByIndex(int(i)));
        return found;
    }
    // A process id that ran and ended.
    static int EndedProcess()
    {
        pid_t const child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);
        return int(child);
    }

    Delivery oDelivery;
    std::list<TypedRecorder> aRecorders;
    std::filesystem::path oLobbies;
};

constexpr uint64_t kTomasLobbyID = 109775240917368521ull;

TEST_F(SteamLobbies, CreatingWritesTheLobbyAndReportsItAtTheNextPump)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    ASSERT_NE(matchmaking, nullptr);
    ResultOf<LobbyCreated_t> created(matchmaking->CreateLobby(k_ELobbyTypePublic, 4));
    EXPECT_FALSE(created.bGot);
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(created.bGot);
    EXPECT_EQ(created.oValue.m_eResult, k_EResultOK);
    uint64_t const lobby = created.oValue.m_ulSteamIDLobby;
    ASSERT_EQ(oDelivery.aEnter.size(), 1u);
    EXPECT_EQ(oDelivery.aEnter[0].m_ulSteamIDLobby, lobby);
    EXPECT_EQ(oDelivery.aEnter[0].m_EChatRoomEnterResponse, k_EChatRoomEnterResponseSuccess);

    EXPECT_TRUE(matchmaking->SetLobbyData(lobby, "kind", "kessum-room"));
    EXPECT_FALSE(matchmaking->SetLobbyData(lobby, "two words", "x"));
    EXPECT_FALSE(matchmaking->SetLobbyData(lobby, "line", "a\nb"));
    matchmaking->SetLobbyMemberData(lobby, "port", "1234");
    matchmaking->SetLobbyGameServer(lobby, 0x7f000001, 1234, kRhea);
    std::string const expected = "vantile-steam-lobby 2\n"
                                 "id " +
                                 std::to_string(lobby) +
                                 "\n"
                                 "owner 76561197960287930\n"
                                 "type 2\n"
                                 "joinable 1\n"
                                 "max 4\n"
                                 "joins 1\n"
                                 "server 2130706433 1234 76561197960287930\n"
                                 "member 76561197960287930 " +
                                 std::to_string(getpid()) +
                                 " 1 Rhea\n"
                                 "memberdata 76561197960287930 port 1234\n"
                                 "data kind kessum-room\n";
    EXPECT_EQ(ReadFile(lobby), expected);
    EXPECT_STREQ(matchmaking->GetLobbyData(lobby, "kind"), "kessum-room");
    EXPECT_STREQ(matchmaking->GetLobbyMemberData(lobby, kRhea, "port"), "1234");
    EXPECT_EQ(matchmaking->GetLobbyOwner(lobby), kRhea);
    // The local user's own changes are no news to it.
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(oDelivery.aData.empty());
    EXPECT_TRUE(oDelivery.aChat.empty());
    // The last member out takes the lobby with it.
    matchmaking->LeaveLobby(lobby);
    EXPECT_FALSE(std::filesystem::exists(oLobbies / (std::to_string(lobby) + ".lobby")));
}

TEST_F(SteamLobbies, SearchesFindOnlyJoinableListedLobbiesThatPassTheFilters)
{
    std::string const tomas = WithParent(kTomasLobby);
    auto variant = [&](uint64_t id, char const *from, char const *to) {
        std::string text = tomas;
        text.replace(text.find("109775240917368521"), 18, std::to_string(id));
        if (from != nullptr)
            text.replace(text.find(from), strlen(from), to);
        WriteFile(std::to_string(id) + ".lobby", text);
    };
    variant(kTomasLobbyID, nullptr, nullptr);
    variant(kTomasLobbyID + 1, "type 2", "type 0");                 // private
    variant(kTomasLobbyID + 2, "joinable 1", "joinable 0");         // closed
    variant(kTomasLobbyID + 3, "max 3", "max 2");                   // full
    variant(kTomasLobbyID + 4, "kessum-room", "other-room");        // another kind
    variant(kTomasLobbyID + 5, "type 2", "type 3");                 // invisible: found
    variant(kTomasLobbyID + 6, "vantile-steam-lobby 2", "garbage"); // unreadable
    WriteFile("notes.txt", "not a lobby");

    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    matchmaking->AddRequestLobbyListStringFilter("kind", "kessum-room", k_ELobbyComparisonEqual);
    matchmaking->AddRequestLobbyListFilterSlotsAvailable(1);
    EXPECT_EQ(Search(), (std::vector<uint64_t>{kTomasLobbyID, kTomasLobbyID + 5}));
    EXPECT_STREQ(matchmaking->GetLobbyData(kTomasLobbyID, "name"), "Tomas's room");
    EXPECT_EQ(matchmaking->GetNumLobbyMembers(kTomasLobbyID), 2);
    EXPECT_EQ(matchmaking->GetLobbyMemberByIndex(kTomasLobbyID, 1), kInes);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(kInes), "Ines");
    ASSERT_EQ(Warnings().size(), 1u);
    std::string const bad = (oLobbies / (std::to_string(kTomasLobbyID + 6) + ".lobby")).string();
    EXPECT_EQ(Warnings()[0], "Steam lobby file " + bad + " ignored: line 1: not a lobby file");
    // The filters served one search; the same bad file is not reported again.
    EXPECT_EQ(Search(), (std::vector<uint64_t>{kTomasLobbyID, kTomasLobbyID + 3, kTomasLobbyID + 4,
                                               kTomasLobbyID + 5}));
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(matchmaking->GetLobbyByIndex(4), 0u);
    // A lobby gone since is forgotten by the next search; one too large to
    // be a lobby is reported.
    std::filesystem::remove(oLobbies / (std::to_string(kTomasLobbyID + 3) + ".lobby"));
    WriteFile(std::to_string(kTomasLobbyID + 6) + ".lobby",
              tomas + std::string(SteamStandIn::kLobbyMaxFileSize, '#'));
    EXPECT_EQ(Search(), (std::vector<uint64_t>{kTomasLobbyID, kTomasLobbyID + 4, kTomasLobbyID + 5}));
    EXPECT_EQ(matchmaking->GetNumLobbyMembers(kTomasLobbyID + 3), 0);
    EXPECT_STREQ(matchmaking->GetLobbyData(kTomasLobbyID + 3, "name"), "");
    EXPECT_FALSE(matchmaking->GetLobbyGameServer(kTomasLobbyID + 3, nullptr, nullptr, nullptr));
    ASSERT_EQ(Warnings().size(), 2u);
    EXPECT_EQ(Warnings()[1], "Steam lobby file " + bad + " ignored: larger than 1048576 bytes");
}

TEST_F(SteamLobbies, MembersWhoseProcessEndedAreDroppedAndTheOwnerHandedOn)
{
    std::string text = WithParent(kTomasLobby);
    std::string const ended = std::to_string(EndedProcess());
    text.replace(text.find(std::to_string(getppid())), std::to_string(getppid()).size(), ended);
    WriteFile(std::to_string(kTomasLobbyID) + ".lobby", text);
    EXPECT_EQ(Search(), (std::vector<uint64_t>{kTomasLobbyID}));
    LobbyRecord const lobby = ReadLobby(kTomasLobbyID);
    ASSERT_EQ(lobby.aMembers.size(), 1u);
    EXPECT_EQ(lobby.aMembers[0].iSteamID, kInes);
    EXPECT_EQ(lobby.iOwner, kInes);
}

// Rhea is in Tomas's lobby; Ines's process ends with no word (a crash),
// and its parent has waited for it or not yet, and nobody changes the lobby
// or searches after it. Rhea's next look drops Ines from the file and
// reports her gone, once; Tomas keeps the lobby.
TEST_F(SteamLobbies, AMemberWhoseProcessEndedIsReportedGoneAtTheNextLook)
{
    for (bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited for" : "not waited for yet");
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", WithParent(kTomasLobby));
        ResultOf<LobbyEnter_t> entered(SteamMatchmaking()->JoinLobby(kTomasLobbyID));
        SteamAPI_RunCallbacks();
        ASSERT_TRUE(entered.bGot);
        pid_t const ines = fork();
        if (ines == 0)
            _exit(0);
        // Not waited for, it has ended and stays a zombie.
        siginfo_t ended{};
        if (waited)
            waitpid(ines, nullptr, 0);
        else
            waitid(P_PID, id_t(ines), &ended, WEXITED | WNOWAIT);
        // Ines's entry, as the process that ran her wrote it.
        LobbyRecord lobby = ReadLobby(kTomasLobbyID);
        ASSERT_NE(lobby.FindMember(kInes), nullptr);
        lobby.FindMember(kInes)->iProcess = int(ines);
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
        SteamAPI_RunCallbacks();
        oDelivery = Delivery();
        SteamAPI_RunCallbacks();
        ASSERT_EQ(oDelivery.aChat.size(), 1u);
        EXPECT_EQ(oDelivery.aChat[0].m_ulSteamIDUserChanged, kInes);
        EXPECT_EQ(oDelivery.aChat[0].m_rgfChatMemberStateChange, k_EChatMemberStateChangeLeft);
        EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(kTomasLobbyID), 2);
        lobby = ReadLobby(kTomasLobbyID);
        EXPECT_EQ(lobby.FindMember(kInes), nullptr);
        EXPECT_EQ(lobby.iOwner, kTomas);
        oDelivery = Delivery();
        SteamAPI_RunCallbacks();
        EXPECT_TRUE(oDelivery.aChat.empty());
        if (!waited)
            waitpid(ines, nullptr, 0);
        SteamMatchmaking()->LeaveLobby(kTomasLobbyID);
        oDelivery = Delivery();
    }
}

TEST_F(SteamLobbies, JoiningAddsTheLocalUserAndOthersChangesArriveAsCallbacks)
{
    WriteFile(std::to_string(kTomasLobbyID) + ".lobby", WithParent(kTomasLobby));
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    ResultOf<LobbyEnter_t> entered(matchmaking->JoinLobby(kTomasLobbyID));
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(entered.bGot);
    EXPECT_EQ(entered.oValue.m_EChatRoomEnterResponse, k_EChatRoomEnterResponseSuccess);
    EXPECT_EQ(oDelivery.aEnter.size(), 1u);
    LobbyRecord lobby = ReadLobby(kTomasLobbyID);
    ASSERT_EQ(lobby.aMembers.size(), 3u);
    EXPECT_EQ(lobby.aMembers[2].iSteamID, kRhea);
    EXPECT_EQ(lobby.aMembers[2].iProcess, int(getpid()));
    // Her entry has the join number after the last one given.
    EXPECT_EQ(lobby.aMembers[2].iJoin, 6u);
    EXPECT_EQ(lobby.iJoins, 6u);
    EXPECT_EQ(matchmaking->GetLobbyOwner(kTomasLobbyID), kTomas);
    uint32_t ip = 0;
    uint16_t port = 0;
    EXPECT_TRUE(matchmaking->GetLobbyGameServer(kTomasLobbyID, &ip, &port, nullptr));
    EXPECT_EQ(ip, 0x7f000001u);
    EXPECT_EQ(port, 40001);
    // Only the owner changes the lobby's data.
    EXPECT_FALSE(matchmaking->SetLobbyData(kTomasLobbyID, "name", "mine"));
    EXPECT_FALSE(matchmaking->SetLobbyJoinable(kTomasLobbyID, false));

    // Another process: Ines leaves, the owner renames the room.
    lobby.aMembers.erase(lobby.aMembers.begin() + 1);
    lobby.mData["name"] = "Tomas's second room";
    WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
    oDelivery = Delivery();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(oDelivery.aChat.size(), 1u);
    EXPECT_EQ(oDelivery.aChat[0].m_ulSteamIDUserChanged, kInes);
    EXPECT_EQ(oDelivery.aChat[0].m_rgfChatMemberStateChange, k_EChatMemberStateChangeLeft);
    ASSERT_EQ(oDelivery.aData.size(), 1u);
    EXPECT_EQ(oDelivery.aData[0].m_ulSteamIDLobby, kTomasLobbyID);
    EXPECT_EQ(oDelivery.aData[0].m_ulSteamIDMember, kTomasLobbyID);
    EXPECT_EQ(oDelivery.aData[0].m_bSuccess, 1);
    EXPECT_STREQ(matchmaking->GetLobbyData(kTomasLobbyID, "name"), "Tomas's second room");
    // Nothing new, nothing reported.
    oDelivery = Delivery();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(oDelivery.aChat.empty());
    EXPECT_TRUE(oDelivery.aData.empty());

    // A newcomer; then the owner leaves and the lobby is handed to the
    // first member left, the local user.
    lobby.Join({kInes, int(getppid()), "Ines", {}});
    WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(oDelivery.aChat.size(), 1u);
    EXPECT_EQ(oDelivery.aChat[0].m_rgfChatMemberStateChange, k_EChatMemberStateChangeEntered);
    // A join, which gives the lobby's next join number, is no change of its data.
    EXPECT_TRUE(oDelivery.aData.empty());
    matchmaking->LeaveLobby(kTomasLobbyID);
    lobby = ReadLobby(kTomasLobbyID);
    EXPECT_EQ(lobby.aMembers.size(), 2u);
    EXPECT_EQ(lobby.FindMember(kRhea), nullptr);
    EXPECT_EQ(matchmaking->GetNumLobbyMembers(kTomasLobbyID), 0);
}

// Tomas's process clears his port in the lobby and writes a new one right
// after, again and again, while Rhea's frames look at the lobby all the
// while. A look that reads one version of the file while the next is
// written keeps the version it read, so that a later look reads the newer
// one: every port written is seen within a second of looks. Were the look
// to take the version on disk after its read for the one it read, a port
// written then would be missed until the lobby is written again.
TEST_F(SteamLobbies, AVersionWrittenDuringALookIsSeenByALaterLook)
{
    constexpr int kRounds = 500;
    std::string const name = std::to_string(kTomasLobbyID) + ".lobby";
    WriteFile(name, WithParent(kTomasLobby));
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    ResultOf<LobbyEnter_t> entered(matchmaking->JoinLobby(kTomasLobbyID));
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(entered.bGot);
    LobbyRecord const lobby = ReadLobby(kTomasLobbyID);
    ASSERT_NE(lobby.FindMember(kTomas), nullptr);
    // Written whole, as the stand-in writes: a reader sees one version or
    // the other.
    auto writeWhole = [this, &name](LobbyRecord const &record) {
        std::filesystem::path const part = oLobbies / (name + ".test.tmp");
        std::ofstream(part, std::ios::binary) << SteamStandIn::FormatLobbyFile(record);
        std::filesystem::rename(part, oLobbies / name);
    };
    std::atomic<int> written{0};
    std::atomic<int> seen{0};
    std::thread tomas([&] {
        for (int round = 1; round <= kRounds; ++round) {
            LobbyRecord record = lobby;
            for (SteamStandIn::LobbyMember &member : record.aMembers)
                if (member.iSteamID == kTomas)
                    member.mData.erase("port");
            writeWhole(record);
            for (SteamStandIn::LobbyMember &member : record.aMembers)
                if (member.iSteamID == kTomas)
                    member.mData["port"] = std::to_string(41000 + round);
            writeWhole(record);
            written = round;
            while (seen.load() < round)
                std::this_thread::yield();
        }
    });
    int missed = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::string const port = std::to_string(41000 + round);
        while (written.load() < round)
            SteamAPI_RunCallbacks();
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (port != matchmaking->GetLobbyMemberData(kTomasLobbyID, kTomas, "port") &&
               std::chrono::steady_clock::now() < until)
            SteamAPI_RunCallbacks();
        if (port != matchmaking->GetLobbyMemberData(kTomasLobbyID, kTomas, "port"))
            ++missed;
        seen = round;
    }
    tomas.join();
    EXPECT_EQ(missed, 0);
    EXPECT_TRUE(Warnings().empty());
}

// Ines's process joins Rhea's lobby between Rhea's last look and her next
// change of it: the change keeps Ines and reports her arrival as a look
// would, once.
TEST_F(SteamLobbies, AJoinWrittenBeforeTheOwnersOwnChangeIsReported)
{
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    ResultOf<LobbyCreated_t> created(matchmaking->CreateLobby(k_ELobbyTypePublic, 4));
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(created.bGot);
    uint64_t const id = created.oValue.m_ulSteamIDLobby;
    LobbyRecord lobby = ReadLobby(id);
    lobby.Join({kInes, int(getppid()), "Ines", {}});
    WriteFile(std::to_string(id) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
    oDelivery = Delivery();
    EXPECT_TRUE(matchmaking->SetLobbyData(id, "name", "Rhea's room"));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(oDelivery.aChat.size(), 1u);
    EXPECT_EQ(oDelivery.aChat[0].m_ulSteamIDUserChanged, kInes);
    EXPECT_EQ(oDelivery.aChat[0].m_rgfChatMemberStateChange, k_EChatMemberStateChangeEntered);
    EXPECT_EQ(matchmaking->GetNumLobbyMembers(id), 2);
    EXPECT_EQ(ReadLobby(id).aMembers.size(), 2u);
    oDelivery = Delivery();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(oDelivery.aChat.empty());
}

// Rhea is in Tomas's lobby with Ines. Ines's process leaves the lobby and
// joins it again between two of Rhea's looks (as when Rhea's frame is long,
// or both happen within one of her frames): her entry is another, with the
// next join number, though she is listed before and after. Rhea's next look,
// or her own next change of the lobby, reports that Ines left and then that
// she entered, in that order, and shows what her new entry published. A
// change of the data of an entry that stays is no leave.
TEST_F(SteamLobbies, AMemberWhoLeftAndJoinedAgainBetweenTwoLooksIsReportedLeftThenEntered)
{
    struct Case
    {
        char const *name;
        bool lastInList; // her new entry is listed last (it is when she joined again)
        bool ownChange;  // Rhea's own change of the lobby, not a look, comes next
    };
    Case const cases[] = {
        {"listed last, a look", true, false},
        {"listed in her old place, a look", false, false},
        {"listed last, Rhea's own change", true, true},
    };
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", WithParent(kTomasLobby));
        ResultOf<LobbyEnter_t> entered(matchmaking->JoinLobby(kTomasLobbyID));
        SteamAPI_RunCallbacks();
        ASSERT_TRUE(entered.bGot);
        LobbyRecord lobby = ReadLobby(kTomasLobbyID);
        ASSERT_EQ(lobby.aMembers.size(), 3u);
        ASSERT_EQ(lobby.aMembers[1].iSteamID, kInes);
        // She left, and joined again with a new host port.
        SteamStandIn::LobbyMember ines = lobby.aMembers[1];
        lobby.aMembers.erase(lobby.aMembers.begin() + 1);
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
        ines.mData = {{"port", "40077"}};
        lobby.Join(ines);
        if (!c.lastInList)
            std::rotate(lobby.aMembers.begin() + 1, lobby.aMembers.end() - 1, lobby.aMembers.end());
        ASSERT_EQ(lobby.aMembers[c.lastInList ? 2 : 1].iSteamID, kInes);
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
        oDelivery = Delivery();
        if (c.ownChange)
            matchmaking->SetLobbyMemberData(kTomasLobbyID, "port", "40002");
        SteamAPI_RunCallbacks();
        ASSERT_EQ(oDelivery.aChat.size(), 2u);
        EXPECT_EQ(oDelivery.aChat[0].m_ulSteamIDUserChanged, kInes);
        EXPECT_EQ(oDelivery.aChat[0].m_rgfChatMemberStateChange, k_EChatMemberStateChangeLeft);
        EXPECT_EQ(oDelivery.aChat[1].m_ulSteamIDUserChanged, kInes);
        EXPECT_EQ(oDelivery.aChat[1].m_rgfChatMemberStateChange, k_EChatMemberStateChangeEntered);
        EXPECT_STREQ(matchmaking->GetLobbyMemberData(kTomasLobbyID, kInes, "port"), "40077");
        // Her new entry's data changes: that is no leave.
        lobby = ReadLobby(kTomasLobbyID);
        lobby.FindMember(kInes)->mData["port"] = "40078";
        WriteFile(std::to_string(kTomasLobbyID) + ".lobby", SteamStandIn::FormatLobbyFile(lobby));
        oDelivery = Delivery();
        SteamAPI_RunCallbacks();
        EXPECT_TRUE(oDelivery.aChat.empty());
        EXPECT_EQ(oDelivery.aData.size(), 1u);
        EXPECT_STREQ(matchmaking->GetLobbyMemberData(kTomasLobbyID, kInes, "port"), "40078");
        matchmaking->LeaveLobby(kTomasLobbyID);
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SteamLobbies, JoinAnswersForMissingFullAndClosedLobbies)
{
    std::string const tomas = WithParent(kTomasLobby);
    std::string full = tomas, closed = tomas;
    full.replace(full.find("max 3"), 5, "max 2");
    closed.replace(closed.find("joinable 1"), 10, "joinable 0");
    for (auto const &[id, text] :
         {std::pair{kTomasLobbyID + 1, full}, std::pair{kTomasLobbyID + 2, closed}}) {
        std::string named = text;
        named.replace(named.find("109775240917368521"), 18, std::to_string(id));
        WriteFile(std::to_string(id) + ".lobby", named);
    }
    struct Case
    {
        uint64_t lobby;
        uint32_t response;
    };
    Case const cases[] = {
        {kTomasLobbyID, k_EChatRoomEnterResponseDoesntExist},
        {kTomasLobbyID + 1, k_EChatRoomEnterResponseFull},
        {kTomasLobbyID + 2, k_EChatRoomEnterResponseNotAllowed},
    };
    for (Case const &c : cases) {
        ResultOf<LobbyEnter_t> entered(SteamMatchmaking()->JoinLobby(c.lobby));
        SteamAPI_RunCallbacks();
        ASSERT_TRUE(entered.bGot);
        EXPECT_EQ(entered.oValue.m_EChatRoomEnterResponse, c.response) << c.lobby;
    }
    EXPECT_EQ(ReadLobby(kTomasLobbyID + 1).aMembers.size(), 2u);
}

TEST_F(SteamLobbies, ShuttingDownLeavesTheLobbiesOfTheProcess)
{
    ResultOf<LobbyCreated_t> created(SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 2));
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(created.bGot);
    std::filesystem::path const file =
        oLobbies / (std::to_string(created.oValue.m_ulSteamIDLobby) + ".lobby");
    EXPECT_TRUE(std::filesystem::exists(file));
    SteamAPI_Shutdown();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(SteamMatchmaking(), nullptr);
    ASSERT_TRUE(SteamAPI_Init());
}

} // namespace SteamLobbyTests
