/*
 * Runs Lua snippets against the network, server and session packages and checks three things: what
 * the script records, what the kernel's network infos then hold, and which requests or log lines
 * came out. In the single-program tests no connection is made, so the tests write connected
 * statuses, delays and user counts into the infos themselves before a script reads them. Choosing
 * a server or session puts its status back to 1, so a test that needs 2 must write it after the
 * choice. The last test joins two programs over loopback and lets the real exchange move those
 * statuses.
 */
#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/AIScriptAPI_Network.h"
#include "scriptapi/lua/AIScriptAPI_Server.h"
#include "scriptapi/lua/AIScriptAPI_Session.h"
#include "tests/client/network/TwoGamesProgram.h"

#include <string>
#include <vector>

namespace AIScriptAPI_NetworkTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Keys worked out from the standard CRC-32 check values.
constexpr uint32_t kKeyOfDigits = 0xCBF43926u; // "123456789"
// As unsigned numbers the keys run 'abc', '123456789', 'a'. The listing tests lean on that order:
// 'abc' is expected at index 0 although it is added second, both among the servers and among the
// sessions.
constexpr uint32_t kKeyOfABC = 0x352441C2u;    // "abc"
constexpr uint32_t kKeyOfA = 0xE8B7BE43u;      // "a"

// A host's networking system that notes every request, one line each.
struct NetworkHost
{
    // Lines stay in order of arrival and pile up until a test clears them, so a test clears before
    // the call whose requests it compares.
    std::vector<std::string> aCalls;

    // One shared instance, because the callbacks are lambdas without captures that ignore their
    // user pointer and so have no other way to reach the recorder.
    static NetworkHost &Get()
    {
        static NetworkHost host;
        return host;
    }
    static void Note(std::string const &line) { Get().aCalls.push_back(line); }

    // The search callback takes its user data from the caller, while the other three get the
    // recorder's address. A test can thus pass null for the search alone and see how that request
    // is then treated.
    static void Install(Kernel *kernel, void *searchUser)
    {
        void *user = &Get();
        kernel->SetNetworkAuthenticateCallback(
            [](String const &url, String const &login, String const &password, void *) {
                // Arguments left out of the script call arrive as empty strings, so
                // network.authenticate() is noted as the word followed by its three separating
                // spaces.
                Note(std::string("authenticate ") + url.GetBuffer() + " " + login.GetBuffer() + " " +
                     password.GetBuffer());
            },
            user);
        kernel->SetNetworkDisconnectCallback([](void *) { Note("disconnect"); }, user);
        kernel->SetNetworkCreateHostCallback(
            [](unsigned short port, void *) { Note("host " + std::to_string(port)); }, user);
        kernel->SetNetworkSearchLANServerCallback(
            [](unsigned short port, void *) { Note("search " + std::to_string(port)); }, searchUser);
    }
    // Unhooks the four callbacks and also replaces the recorder with a fresh one. It is static and
    // outlives the test, so lines left in it would show up in the next test of the same process.
    static void Remove(Kernel *kernel)
    {
        kernel->SetNetworkAuthenticateCallback(nullptr, nullptr);
        kernel->SetNetworkDisconnectCallback(nullptr, nullptr);
        kernel->SetNetworkCreateHostCallback(nullptr, nullptr);
        kernel->SetNetworkSearchLANServerCallback(nullptr, nullptr);
        Get() = NetworkHost();
    }
};

// Fixture for the single-program tests: a script environment with the four packages and one
// object, which scripts reach as obj(0). No host is installed here, so a test that wants requests
// delivered calls NetworkHost::Install itself.
class NetworkPackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines below already use the kernel and the
        // package registration it provides.
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Network::GetPackage());
        SetPackage(AIScriptAPI_Server::GetPackage());
        SetPackage(AIScriptAPI_Session::GetPackage());
        // Needed for application.getCurrentUser(), which gives the event test its user handle.
        SetPackage(AIScriptAPI_Application::GetPackage());
        AddObject();
        pInfos = pKernel->GetNetworkInfos();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use pInfos
        // without checking it again.
        ASSERT_NE(pInfos, nullptr);
    }
    void TearDown() override
    {
        // The callbacks go while pKernel is still in use, before the base class tears down its
        // part. It does no harm when a test installed none, since it just sets them to null.
        NetworkHost::Remove(pKernel);
        ObjectPackageFixture::TearDown();
    }

    static std::vector<std::string> &Calls() { return NetworkHost::Get().aCalls; }

    // The kernel's own record, borrowed and not released here. Tests read it to see what a script
    // changed and write it to play the part of a connection.
    Kernel::NetworkInfos *pInfos = nullptr;
};

TEST_F(NetworkPackageTest, PackagesListTheirEntriesFlagsAndConstants)
{
    struct Table
    {
        ScriptAPIPackage &rPackage;
        std::vector<std::string> aNames;
        std::vector<NumberConstant> aConstants;
        // The package's index in the kernel's script API, where the test expects to find the very
        // same package object.
        uint32_t iRow;
    };
    Table const tables[] = {
        {AIScriptAPI_Network::GetPackage(),
         {"authenticate", "disconnect", "getStatus", "getServerCount", "getServerNameAt", "setCurrentServer",
          "getCurrentServer", "createServer", "searchForServers"},
         {{"kStatusAuthenticated", 2},
          {"kStatusPending", 1},
          {"kStatusNone", 0},
          {"kStatusSearchFinished", 3},
          {"kDefaultServerPort", 5354},
          {"kBluetoothServerPort", 0}},
         19},
        {AIScriptAPI_Server::GetPackage(),
         {"getStatus", "getName", "getCurrentPingDelay", "getAveragePingDelay", "getSessionCount",
          "getSessionNameAt", "getSessionUserCountAt", "setCurrentSession", "getCurrentSession", "sendEvent"},
         {{"kStatusConnected", 2}, {"kStatusPending", 1}, {"kStatusNone", 0}},
         25},
        {AIScriptAPI_Session::GetPackage(),
         {"getStatus", "getName"},
         {{"kStatusConnected", 2}, {"kStatusPending", 1}, {"kStatusNone", 0}},
         26},
    };
    for (Table const &table : tables) {
        // Has to be fatal: the loop below indexes the package's functions by the length of the
        // expected list, so a shorter package would be read past its end.
        ASSERT_EQ(table.rPackage.GetFunctionCount(), table.aNames.size());
        EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(table.iRow), &table.rPackage);
        for (uint32_t i = 0; i < table.aNames.size(); ++i) {
            ScriptAPIFunction const *function = table.rPackage.GetFunctionAt(i);
            EXPECT_EQ(function->pName, table.aNames[i]);
            // Two functions carry flag 1: authenticate (row 19, entry 0) and sendEvent (row 25,
            // entry 9). The entries are found by position, so inserting a function ahead of either
            // means changing these numbers too.
            bool const flagged = (table.iRow == 19 && i == 0) || (table.iRow == 25 && i == 9);
            EXPECT_EQ(function->iFlags, flagged ? 1u : 0u) << function->pName;
        }
        ExpectConstants(table.rPackage, table.aConstants);
    }
    EXPECT_STREQ(AIScriptAPI_Server::GetPackage().GetFunctionAt(9)->pParameters,
                 "hServer, sAIModel, sEvent, ...");
}

// Without a host every request is refused with the kernel's warning and
// the network state stays as it was; creating a server still resets the
// current server state.
TEST_F(NetworkPackageTest, WithoutHostCallbacksRequestsWarnAndChangeNothing)
{
    // Starts at 2 so that the 0 checked at the end shows a reset took place, rather than a value
    // that was zero all along.
    pInfos->iCurrentServerStatus = 2;
    // Drops what set-up logged, because the loop below checks the category of each remaining line.
    Lines().clear();
    Texts const recorded = Run("network.authenticate('https://x', 'me', 'secret')\n"
                               "network.disconnect()\n"
                               "network.createServer(5354)\n"
                               "network.searchForServers(5354)\n"
                               "record(network.getStatus())");
    EXPECT_EQ(recorded, Texts{"0"});
    // One warning for each of the four requests; reading the status afterwards adds none.
    EXPECT_EQ(CountLines('W', "Networking system not available..."), 4);
    for (LogLine const &line : Lines()) {
        EXPECT_EQ(line.category, 0) << line.text;
        // The password given to authenticate must not turn up in the log, even when the request is
        // refused.
        EXPECT_EQ(line.text.find("secret"), std::string::npos);
    }
    EXPECT_EQ(pInfos->iNetworkStatus, 0);
    EXPECT_EQ(pInfos->iCurrentServerStatus, 0);
}

TEST_F(NetworkPackageTest, RecordedHostCallbacksReceiveRequestsAndTheStateFollows)
{
    // Only its address matters: it makes the search callback's user data non-null.
    int searchUser = 0;
    NetworkHost::Install(pKernel, &searchUser);
    // The rows run in order and the network status carries over from one to the next. The search
    // row expects 1 because the createServer(-1) before it left 1, and its port, 65536 + 5354 =
    // 70890, comes down to 5354 in 16 bits.
    struct Case
    {
        char const *pCode;
        char const *pCall;
        int32_t iNetworkStatus;
    } const cases[] = {
        {"network.authenticate('https://x/login', 'me', 12)", "authenticate https://x/login me 12", 1},
        {"network.authenticate()", "authenticate   ", 1},
        {"network.disconnect()", "disconnect", 0},
        // The port's low 16 bits: 70000 is 4464, -1 is 65535.
        {"network.createServer(70000)", "host 4464", 1},
        {"network.disconnect()", "disconnect", 0},
        {"network.createServer(-1)", "host 65535", 1},
        // A search leaves the network state alone.
        {"network.searchForServers(65536 + 5354)", "search 5354", 1},
    };
    for (Case const &c : cases) {
        Calls().clear();
        // Set again for each row, so that a row which creates a server shows 0 and the others show
        // an untouched 2.
        pInfos->iCurrentServerStatus = 2;
        Run(c.pCode);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.pCall}) << c.pCode;
        EXPECT_EQ(pInfos->iNetworkStatus, c.iNetworkStatus) << c.pCode;
        EXPECT_EQ(RunForLine("record(network.getStatus())"), std::to_string(c.iNetworkStatus)) << c.pCode;
        bool const creates = std::string(c.pCode).find("createServer") != std::string::npos;
        EXPECT_EQ(pInfos->iCurrentServerStatus, creates ? 0 : 2) << c.pCode;
    }
    EXPECT_EQ(CountLines('W', "Networking system not available..."), 0);

    // A search callback without its user data is no host.
    NetworkHost::Install(pKernel, nullptr);
    // The last row left its own search line here, which would hide whether the next search was
    // delivered.
    Calls().clear();
    Run("network.searchForServers(5354)");
    EXPECT_TRUE(Calls().empty());
    // The log was not cleared since the count of 0 above, so this 1 belongs to the search just
    // refused.
    EXPECT_EQ(CountLines('W', "Networking system not available..."), 1);
}

// Servers are keyed by the CRC-32 of their names, listed in key order, and
// a server handle answers only while its server is current.
TEST_F(NetworkPackageTest, TheCurrentServerIsChosenByItsNamesCRC32)
{
    // The state before any choice: no handle, status 0 and an empty list. A nil handle is accepted
    // and answers for the server with ID 0.
    EXPECT_EQ(
        RunForLine("record(network.getCurrentServer(), server.getStatus(nil), network.getServerCount())"),
        "nil 0 0");
    Run("network.setCurrentServer('123456789')");
    EXPECT_EQ(pInfos->iCurrentServerID, kKeyOfDigits);
    // Choosing a server marks it as pending (1); nothing in this test connects, so the 2 used
    // further down is written by hand.
    EXPECT_EQ(pInfos->iCurrentServerStatus, 1);
    Run("network.setCurrentServer('abc')");
    EXPECT_EQ(pInfos->iCurrentServerID, kKeyOfABC);
    pInfos->iCurrentServerStatus = 2;
    // 0.25 and 0.5 are exact in binary, so the recorded text can be compared without rounding.
    pInfos->fCurrentPingDelay = 0.25f;
    pInfos->fAveragePingDelay = 0.5f;
    // "abc" has the lower key, so it comes first.
    EXPECT_EQ(RunForLine("local h = network.getCurrentServer()\n"
                         "record(network.getServerCount(), network.getServerNameAt(0),\n"
                         "       network.getServerNameAt(1), network.getServerNameAt(2),\n"
                         "       network.getServerNameAt(-1), server.getName(h), server.getStatus(h),\n"
                         "       server.getCurrentPingDelay(h), server.getAveragePingDelay(h))"),
              "2 'abc' '123456789' '' '' 'abc' 2 0.25 0.5");
    // A known server keeps its record; the handle of the server that was
    // current gives the neutral answers once another is chosen.
    pInfos->hServers.Get(kKeyOfABC)->sName = String("renamed");
    // The name changed in the record is what tells a kept record from a rebuilt one: choosing
    // 'abc' again must still read 'renamed', with the count still 2. The handle old also stands
    // for 'abc', so once '123456789' is current it gives 0, empty text and nil.
    EXPECT_EQ(
        RunForLine("local old = network.getCurrentServer()\n"
                   "network.setCurrentServer('abc')\n"
                   "local h = network.getCurrentServer()\n"
                   "local name = server.getName(h)\n"
                   "network.setCurrentServer('123456789')\n"
                   "record(network.getServerCount(), name, server.getStatus(old), server.getName(old),\n"
                   "       server.getCurrentPingDelay(old), server.getAveragePingDelay(old),\n"
                   "       server.getSessionCount(old), server.getCurrentSession(old))"),
        "2 'renamed' 0 '' 0 0 0 nil");
    // A handle of another kind is no server.
    EXPECT_EQ(RunForLine("record(server.getStatus(obj(0)), server.getStatus(user()))"), "0 0");

    // The empty name: no current server, the state pending; a nil handle
    // then answers for the (absent) current server.
    EXPECT_EQ(
        RunForLine("network.setCurrentServer('')\n"
                   "record(network.getCurrentServer(), network.getServerCount(), server.getStatus(nil))"),
        "nil 2 1");
    EXPECT_EQ(pInfos->iCurrentServerID, 0u);
    // A missing name acts like the empty one: ID 0 and status pending.
    Run("network.setCurrentServer()");
    EXPECT_EQ(pInfos->iCurrentServerID, 0u);
    EXPECT_EQ(pInfos->iCurrentServerStatus, 1);
}

TEST_F(NetworkPackageTest, SessionsOfTheCurrentServer)
{
    Run("network.setCurrentServer('srv')");
    pInfos->iCurrentServerStatus = 2;
    // A handle of a server that is not current is refused with a warning.
    Lines().clear();
    // h is taken while 'srv' is current and used after 'other' was chosen. The status 2 written
    // above does not help it, because the handle has to match the current server.
    Run("local h = network.getCurrentServer()\n"
        "network.setCurrentServer('other')\n"
        "server.setCurrentSession(h, 'a')");
    EXPECT_EQ(CountLines('W', "You must connect to a server in order to create or connect to a session"), 1);
    // The refusal must also be the last line logged, under category 5.
    EXPECT_EQ(Lines().back().category, 5);
    // The refused call must leave the session fields untouched, not half set.
    EXPECT_EQ(pInfos->iCurrentSessionID, 0u);
    EXPECT_EQ(pInfos->iCurrentSessionStatus, 0);

    Run("network.setCurrentServer('srv')");
    // Choosing 'srv' again put the status back to 1, so the connected state has to be written once
    // more.
    pInfos->iCurrentServerStatus = 2;
    // Sessions are listed by key like servers: 'a' is added first but comes second, after 'abc'.
    // Index 2 gives an empty name and index 5 a count of 0, the same 0 that a new session has.
    EXPECT_EQ(RunForLine("local h = network.getCurrentServer()\n"
                         "server.setCurrentSession(h, 'a')\n"
                         "server.setCurrentSession(h, 'abc')\n"
                         "record(server.getSessionCount(h), server.getSessionNameAt(h, 0),\n"
                         "       server.getSessionNameAt(h, 1), server.getSessionNameAt(h, 2),\n"
                         "       server.getSessionUserCountAt(h, 0), server.getSessionUserCountAt(h, 5))"),
              "2 'abc' 'a' '' 0 0");
    EXPECT_EQ(pInfos->iCurrentSessionID, kKeyOfABC);
    EXPECT_EQ(pInfos->iCurrentSessionStatus, 1);
    uint32_t const serverKey = pInfos->iCurrentServerID;
    // The sessions sit inside the server's own record, so the server is looked up first and then
    // the session by the key of its name. Both lookups are checked because the next line writes
    // through the result.
    Kernel::ServerInfos *listed = pInfos->hServers.Get(serverKey);
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(listed->hSessions.Get(kKeyOfA), nullptr);
    // Two marks for the next script: the user count 3 must survive choosing 'a' again, while the
    // status 2 must fall back to 1. Hence the expected 3 and 1.
    listed->hSessions.Get(kKeyOfA)->iUserCount = 3;
    pInfos->iCurrentSessionStatus = 2;
    // An existing session is left as it is when chosen again.
    EXPECT_EQ(
        RunForLine("local h = network.getCurrentServer()\n"
                   "server.setCurrentSession(h, 'a')\n"
                   "local s = server.getCurrentSession(h)\n"
                   "record(server.getSessionUserCountAt(h, 1), session.getStatus(s), session.getName(s))"),
        "3 1 'a'");
    EXPECT_EQ(pInfos->iCurrentSessionID, kKeyOfA);
    pInfos->iCurrentSessionStatus = 2;
    // s stands for 'a' and reads 2 while that session is current. Once 'abc' is chosen the same
    // handle gives 0 and an empty name, and a nil handle does not borrow the current session's
    // name either.
    EXPECT_EQ(RunForLine("local h = network.getCurrentServer()\n"
                         "local s = server.getCurrentSession(h)\n"
                         "local before = session.getStatus(s)\n"
                         "server.setCurrentSession(h, 'abc')\n"
                         "record(before, session.getStatus(s), session.getName(s), session.getName(nil))"),
              "2 0 '' ''");

    // The empty name leaves the session and asks for the server again.
    pInfos->iCurrentServerStatus = 2;
    EXPECT_EQ(RunForLine("local h = network.getCurrentServer()\n"
                         "server.setCurrentSession(h, '')\n"
                         "record(server.getCurrentSession(h), session.getStatus(nil))"),
              "nil 1");
    EXPECT_EQ(pInfos->iCurrentSessionID, 0u);
    EXPECT_EQ(pInfos->iCurrentSessionStatus, 1);
    // Leaving the session drops the server from connected (2) to pending (1), which is the new
    // request for the server.
    EXPECT_EQ(pInfos->iCurrentServerStatus, 1);

    // With no current server, a session does not answer.
    Run("network.setCurrentServer('')");
    pInfos->iCurrentSessionStatus = 2;
    // The session status was just set to 2, so the 0 shows that the missing server decides the
    // answer before the stored status is looked at.
    EXPECT_EQ(RunForLine("record(session.getStatus(nil))"), "0");
}

// A user handle queues a handler call for the user; any other first
// argument sends nothing and leaves no argument pending. Values a handler
// cannot take are skipped with a warning each.
TEST_F(NetworkPackageTest, SendEventNeedsAUserHandle)
{
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    ASSERT_NE(manager, nullptr);
    // Creates the player for the game's default ID, so that application.getCurrentUser() below has
    // a user to give.
    ASSERT_NE(pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                  Game::kRuntimeObjectIDFlag),
              nullptr);
    Run("network.setCurrentServer('srv')");
    // A server handle, nil and an object handle: three first arguments that are not users. Each
    // call also passes 1 and true, which would stay pending if they were pushed before the user
    // was checked, and would then end up in a later event.
    for (char const *first : {"network.getCurrentServer()", "nil", "obj(0)"}) {
        Run(std::string("server.sendEvent(") + first + ", 'Duel', 'onHello', 1, true)");
        EXPECT_EQ(manager->GetQueue().GetSize(), 0u) << first;
        EXPECT_EQ(manager->GetPushedArgumentCount(), 0u) << first;
    }
    // A proper user with nil for the model name sends nothing either, and its argument 1 is not
    // left behind.
    Run("server.sendEvent(application.getCurrentUser(), nil, 'onHello', 1)");
    EXPECT_EQ(manager->GetQueue().GetSize(), 0u);
    EXPECT_EQ(manager->GetPushedArgumentCount(), 0u);

    Lines().clear();
    // Of the six values, 1, true and the object handle can be sent. The table and print give the
    // two argument warnings, and the server handle gives the one handle warning. The event is
    // still queued without them.
    Run("server.sendEvent(application.getCurrentUser(), 'Cars/Duel', 'onHello', 1, true, obj(0), {},\n"
        "                 network.getCurrentServer(), print)");
    EXPECT_GT(manager->GetQueue().GetSize(), 0u);
    // Queuing the call has used up the pushed arguments, so the next event starts with none.
    EXPECT_EQ(manager->GetPushedArgumentCount(), 0u);
    EXPECT_EQ(CountLines('W', "Unsupported argument : please contact support (because it should be)"), 2);
    EXPECT_EQ(CountLines('W', "Unsupported handle argument type : only use object handles"), 1);
    EXPECT_EQ(CountLines('E', "Unsupported"), 0);
}

// ---------------------------------------------------------------------------
// Two programs over 127.0.0.1

constexpr char const *kNetworkRoleVariable = "VANTILE_NETWORK_PACKAGE_ROLE";
constexpr char const *kNetworkPortVariable = "VANTILE_NETWORK_PACKAGE_PORT";
constexpr char const *kNetworkFolderVariable = "VANTILE_NETWORK_PACKAGE_FOLDER";

using NetTest::TwoGames::Program;

// Fixture for the test that needs a second program acting as server. The same test body runs in
// both programs, and the role it finds at its start decides which half it carries out.
class NetworkPackageTwoPrograms : public NetTest::ServerProcessFixture<Program>
{
protected:
    NetworkPackageTwoPrograms()
        : ServerProcessFixture("vantile_network_package", kNetworkRoleVariable, kNetworkPortVariable,
                               kNetworkFolderVariable)
    {
    }

    // Runs a script in the client's game and returns what it records.
    static std::string RunScript(Program &program, std::string const &code)
    {
        lua_State *L = AIStack::GetGameAIStack(program.pGame)->GetLuaState();
        // The player registers a package for the models that use it; these
        // scripts are no model's.
        for (ScriptAPIPackage *package :
             {&AIScriptAPI_Network::GetPackage(), &AIScriptAPI_Server::GetPackage(),
              &AIScriptAPI_Session::GetPackage(), &AIScriptAPI_Application::GetPackage()})
            TestSupport::SetLuaPackageGlobal(L, *package, package->GetName());
        // Cleared so that a script which records nothing returns an empty string and not the
        // previous script's text.
        Recorded().clear();
        // The lambda captures nothing, as a plain Lua C function requires, and so writes to the
        // static string. It assigns rather than appends: when a script calls record twice, the
        // last call counts.
        lua_register(L, "record", [](lua_State *state) {
            Recorded() = DescribeLuaArguments(state, "%g");
            return 0;
        });
        // Scripts run for the kernel's current game, as in the game's frame.
        Game *previous = program.pKernel->GetCurrentGame();
        program.pKernel->SetCurrentGame(program.pGame);
        // Zero means the script loaded and ran; otherwise the error message is on top of the
        // stack, which is what gets printed.
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        // Removes an error message or returned values, so that repeated scripts do not let the
        // game's stack grow.
        lua_settop(L, 0);
        // Reached after a failed script as well, because EXPECT_EQ does not leave the function.
        program.pKernel->SetCurrentGame(previous);
        return Recorded();
    }
    static std::string &Recorded()
    {
        static std::string recorded;
        return recorded;
    }
};

} // namespace

// The client's script chooses the server and its session, then sends an
// event to the server's user: its handler runs in the other program with
// the arguments that can travel. A server handle in the user's place sends
// nothing.
TEST_F(NetworkPackageTwoPrograms, SendEventReachesARemoteUsersModel)
{
    uint16_t serverPort = 0;
    std::filesystem::path serverFolder;
    // In the server program this branch is the whole test: it serves and returns, so the lines
    // below run in the client alone. Nothing may be started ahead of it, or the server program
    // would start it too.
    if (IsServerRole(serverPort, serverFolder)) {
        NetTest::TwoGames::RunServer(serverPort, serverFolder);
        return;
    }
    uint16_t const port = NetTest::UnusedLoopbackPort();
    StartServer(port);
    // The client must not connect before the server reports ready. The 6 is the server's user, the
    // one the event is addressed to further down.
    ASSERT_TRUE(ServerSaid("ready user 6"));

    Program client(oFolder / "client");
    Kernel::NetworkInfos *infos = client.pKernel->GetNetworkInfos();
    ASSERT_NE(infos, nullptr);
    std::string const address = "127.0.0.1:" + std::to_string(port);
    // Both statuses are still pending (1) here, since the client's program has not run since the
    // choice was made.
    EXPECT_EQ(
        RunScript(client, "network.setCurrentServer('" + address +
                              "')\n"
                              "local h = network.getCurrentServer()\n"
                              "server.setCurrentSession(h, 'Default')\n"
                              "record(server.getStatus(h), session.getStatus(server.getCurrentSession(h)))"),
        "1 1");
    // Runs the client until the session is connected and the remote user has reached the expected
    // scene. The null check stands before the scene check because there may be no remote user yet.
    ASSERT_TRUE(client.RunUntil([&] {
        GamePlayer *remote = client.RemoteUser();
        return infos->iCurrentSessionStatus == 2 && remote != nullptr &&
               remote->GetSceneID() == NetTest::TwoGames::kScene;
    }));
    EXPECT_EQ(RunScript(client, "local h = network.getCurrentServer()\n"
                                "local s = server.getCurrentSession(h)\n"
                                "record(server.getStatus(h), server.getName(h), session.getStatus(s),\n"
                                "       session.getName(s), server.getSessionCount(h))"),
              "2 '" + address + "' 2 'Default' 1");
    // Makes sure the server in turn sees the client, as user 7, before an event is sent.
    ASSERT_TRUE(ServerSaid("remote 7 scene 7", &client));

    // The first call names a server handle and carries the text 'wrong' to make it recognisable.
    // The second goes to user 6 with four values; the table cannot travel, so 2.5, true and 'left'
    // arrive as "hello 2.5,true,left".
    RunScript(client,
              "server.sendEvent(network.getCurrentServer(), 'Duel', 'onHello', 'wrong', 'user', 'kind')\n"
              "server.sendEvent(application.getUser(6), 'Game/Duel', 'onHello', 2.5, {}, true, 'left')");
    EXPECT_TRUE(ServerSaid("hello 2.5,true,left", &client));
    // Events arrive in order: the first call sent nothing.
    std::string const report = ReadFile(oFolder / "server.txt");
    EXPECT_EQ(report.find("hello wrong"), std::string::npos) << report;
    // The handler ran in the server's program and must not have run in the client's as well.
    EXPECT_FALSE(client.Traced("hello 2.5,true,left"));

    RunScript(client, "network.disconnect()");
    // Disconnecting from the script has to reach the other side, which reports that the remote
    // user left.
    EXPECT_TRUE(ServerSaid("remote left", &client));
}

} // namespace AIScriptAPI_NetworkTests
