// The "net" script package's roles, host, connection figures and message
// type registration.

#include "NetTestSupport.h"

#include <algorithm>

namespace NetPackageTests {

using namespace NetTestSupport;
using KVRX::AIVariable;

// Calls the package's functions by name, as a script would, and compares their results and the
// exact log lines they leave with expected ones. Tests start the services themselves, as Rhea on
// PortA or through StartGame, and clear the log just before the calls whose lines they compare.
// Within a test the steps share one service, so the order of its table rows matters: a role or a
// registered name stays from one row to the next.
constexpr unsigned int kNetPackage = 7;

// Hands back just the results the function wrote, so a function whose check fails gives an empty
// vector. Index with [0] only where a result is certain, otherwise look at the size first.
std::vector<AIVariable> CallNet(char const *name, std::vector<AIVariable> const &arguments = {})
{
    return CallPackage(kNetPackage, name, arguments);
}

class KessumNetPackage : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        RecordErrorLines();
    }
    struct Roles
    {
        bool server;
        bool client;
    };
    static Roles ReadRoles()
    {
        return {CallNet("isServer")[0].GetBooleanValue(), CallNet("isClient")[0].GetBooleanValue()};
    }
};

TEST_F(KessumNetPackage, RolesAndTheServerID)
{
    StartServices(kSteamRhea, PortA());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    struct Case
    {
        char const *function;
        std::vector<AIVariable> arguments;
        bool server, client;
        // The mark has to be negative because 0 is an expected ID here: it is what a client reads
        // after an ID that could not be converted.
        float serverID; // -1: the check fails
        std::vector<std::string> lines;
    };
    // The first row's fraction must be dropped, so that getServerID gives float(tomas). In the
    // third, the text "22203" is not read as a number: the role still changes to client, but the
    // server ID becomes 0 and a line is logged. The second and fourth rows each follow a client
    // row, so they also show that the client role is taken away.
    std::vector<Case> const cases = {
        {"setIsClient", {AIVariable(float(tomas) + 0.75f)}, false, true, float(tomas), {}},
        {"setIsServer",
         {},
         true,
         false,
         -1,
         {"W KM: API check failed: gNet->IsClient() (Callback_net_getServerID:103)"}},
        {"setIsClient",
         {AIVariable("22203")},
         false,
         true,
         0,
         {"M KM: Trying to convert invalid AIVariable to UserID"}},
        {"setIsNotServerNorClient",
         {},
         false,
         false,
         -1,
         {"W KM: API check failed: gNet->IsClient() (Callback_net_getServerID:103)"}},
    };
    for (Case const &c : cases) {
        // Cleared before the role changes, so the expected lines cover the setter, both role
        // queries and getServerID together.
        Engine().aLog.clear();
        CallNet(c.function, c.arguments);
        Roles const roles = ReadRoles();
        EXPECT_EQ(roles.server, c.server) << c.function;
        EXPECT_EQ(roles.client, c.client) << c.function;
        std::vector<AIVariable> const id = CallNet("getServerID");
        if (c.serverID < 0) {
            EXPECT_TRUE(id.empty()) << c.function;
        } else {
            ASSERT_EQ(id.size(), 1u) << c.function;
            EXPECT_EQ(id[0].GetNumberValue(), c.serverID) << c.function;
        }
        EXPECT_EQ(Log(), c.lines) << c.function;
    }
    EXPECT_EQ(CallNet("getSenderID")[0].GetNumberValue(), 0.0f);
}

TEST_F(KessumNetPackage, ConnectionInfoComesFromTheRoomBackEnd)
{
    StartGame(); // the Steam back end
    struct Case
    {
        AIVariable peer;
        std::vector<float> figures;
    };
    // Fractions are accepted: 2.9 gives the same figures as 1. Text is not converted even when it
    // spells a number, and like an empty value it still gives three results, all 0.
    std::vector<Case> const cases = {
        {AIVariable(1), {0, 1000, 0}},
        {AIVariable(2.9f), {0, 1000, 0}},
        {AIVariable("1"), {0, 0, 0}}, // not a number
        {AIVariable(), {0, 0, 0}},
    };
    for (Case const &c : cases) {
        std::vector<AIVariable> const results = CallNet("getConnectionInfo", {c.peer});
        ASSERT_EQ(results.size(), 3u);
        std::vector<float> figures;
        for (AIVariable const &r : results)
            figures.push_back(r.GetNumberValue());
        EXPECT_EQ(figures, c.figures);
    }
}

TEST_F(KessumNetPackage, StartingTheHostTwiceReopensIt)
{
    StartServices(kSteamRhea, PortA());
    EXPECT_EQ(CallNet("startHost")[0].GetNumberValue(), 1.0f);
    CallNet("setIsServer");
    Engine().aLog.clear();
    EXPECT_EQ(CallNet("startHost")[0].GetNumberValue(), 1.0f);
    // The order shows that the port is announced before the host left open is noticed and shut
    // down.
    EXPECT_EQ(Log(), (std::vector<std::string>{"M KM: Creating host at port " + std::to_string(PortA()),
                                               "W KM: Net was not shutdown properly before using it again",
                                               "M KM: Net shutdown"}));
    EXPECT_TRUE(gNet->IsHostOpen());
    // Reopening drops the server role set above, so a caller has to set its role again after
    // startHost.
    EXPECT_FALSE(ReadRoles().server);
    // Shutting down closes the host; without a host nothing happens.
    Engine().aLog.clear();
    CallNet("shutdown");
    EXPECT_FALSE(gNet->IsHostOpen());
    // This second call must add no line, which is why the log below holds a single shutdown.
    CallNet("shutdown");
    EXPECT_EQ(Log(), std::vector<std::string>{"M KM: Net shutdown"});
}

TEST_F(KessumNetPackage, TheLastPingIsAClientsOnly)
{
    StartServices(kSteamRhea, PortA());
    ASSERT_TRUE(gNet->StartHost());
    uint32_t const tomas = UserIDOf(kSteamTomas);
    // The lambda plays Tomas, the server being pinged, with services of its own on PortB. Its
    // condition never holds, so it keeps answering for the full 2,500 ms, longer than the 200 ms
    // pause and the wait of up to 2,000 ms for a ping together.
    ChildPeer server([] {
        NetTest::StartServices(kSteamTomas, PortB());
        if (!gNet->StartHost())
            return std::string("no host");
        Room()->SetMemberHost(UserIDOf(kSteamRhea), PortA());
        NetTest::RunUntil([] { return false; }, 2500);
        return std::string("ok");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Room()->EnterRoom(tomas);
    Room()->AddMember(tomas, 5000, true);
    Room()->SetMemberHost(tomas, PortB());
    ASSERT_TRUE(TestMatching::Connect(PortB()));
    CallNet("setIsClient", {AIVariable(float(tomas))});
    // Waits for a counted response first; without one, a last ping of 0 could simply mean that
    // nothing had been measured.
    ASSERT_TRUE(RunUntil([] { return gNet->GetPingResponseCount() > 0; }, 2000));
    gNet->SetIsServer();
    // After a measured ping the server reads 0 whatever was measured.
    EXPECT_EQ(CallNet("getLastPingToServer")[0].GetNumberValue(), 0.0f);
    server.Finish();
}

TEST_F(KessumNetPackage, RegisteringNeedsTheHandlerAndANewName)
{
    StartServices(kSteamRhea, PortA());
    Engine().aModelsWithHandler = {"Game"};
    // Stands in for the engine's lookup: a[1] is the model, a[2] the handler's name, and the
    // return value counts the results written. Only Game has handlers, for Hit, Miss and 12.
    Kessum::GetInstance().GetAIEngineAPI()->user_hasAIEventHandler = [](int, AIVariable const *a,
                                                                        AIVariable *r) {
        r[0] = AIVariable(Text(a[1]) == "Game" &&
                          (Text(a[2]) == "onRcvHit" || Text(a[2]) == "onRcvMiss" || Text(a[2]) == "onRcv12"));
        return 1;
    };
    struct Case
    {
        AIVariable model, type;
        std::vector<std::string> lines;
    };
    // The handler looked for is "onRcv" followed by the type, so the number 12 is taken as text
    // and needs onRcv12. The second Hit has its handler and is refused for its name alone, which
    // requires the row before it.
    std::vector<Case> const cases = {
        {AIVariable("Game"),
         AIVariable("Kick"),
         {"W KM: registerMessageType: missing message handler Game.onRcvKick"}},
        {AIVariable("Other"),
         AIVariable("Hit"),
         {"W KM: registerMessageType: missing message handler Other.onRcvHit"}},
        {AIVariable("Game"), AIVariable("Hit"), {}},
        {AIVariable("Game"), AIVariable("Hit"), {"W KM: registerMessageType: already exists: Hit"}},
        {AIVariable("Game"), AIVariable(12), {}},
        {AIVariable("Game"), AIVariable("Miss"), {}},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        CallNet("registerMessageType", {c.model, c.type});
        EXPECT_EQ(Log(), c.lines) << Text(c.type);
    }
    // The failed registrations took no id: the first script type is 9.
    EXPECT_EQ(Net::GetMessageTypeID("Kick"), 0);
    EXPECT_EQ(Net::GetMessageTypeID("Hit"), 9);
    // Registered right after the refused second Hit, yet its ID is the next one after 9: a
    // duplicate uses up no ID either.
    EXPECT_EQ(Net::GetMessageTypeID("12"), 10);
    EXPECT_EQ(Net::GetMessageTypeID("Miss"), 11);
}

TEST_F(KessumNetPackage, FunctionsWriteOneResultPerNameOfTheirResultsText)
{
    StartServices(kSteamRhea, PortA());
    // getServerID writes nothing unless the role is client, so without this its count would be 0
    // instead of 1.
    gNet->SetIsClient(7);
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(kNetPackage);
    for (unsigned int i = 0; i < package->GetFunctionCount(); ++i) {
        KVRX::AIFunction const *function = package->GetFunctionAt(i);
        std::string const names = function->pResultsDescription;
        if (names.empty() || std::string(function->pName) == "startHost")
            continue;
        // Two commas mean three results. Every comma counts as a separator, so a results text must
        // not use one inside a name's description.
        size_t const expected = 1 + size_t(std::count(names.begin(), names.end(), ','));
        std::vector<AIVariable> const results = CallNet(function->pName, {AIVariable(1)});
        ASSERT_EQ(results.size(), expected) << function->pName;
        for (AIVariable const &result : results)
            EXPECT_TRUE(result.IsNumber() || result.IsBoolean()) << function->pName;
    }
}

} // namespace NetPackageTests
