/*
 * Drives the script callbacks for users, servers and sessions through their native entry points
 * and checks what they return, log and change in the engine. A test passes records to Call with an
 * API id, then reads the answer from aResults. Events travel further: a Lua handler of the model
 * "Game/Pilot" writes its arguments as one text line, which lands in aRecorded or comes back from
 * Frames once the frames that deliver it have run. Server and session tests instead fill the
 * kernel's network infos by hand and address entries by the CRC of their names. SetUp must have
 * built the Pilot instance on the current user before an event can leave a line.
 */
#include "tests/scriptapi/native/NativeUserFixture.h"

#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/AIScriptAPI_User.h"
#include "tests/scriptapi/ContainerVariables.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <lua5.1/lua.hpp>
#include <cstring>
#include <string>
#include <vector>

namespace AINativeAPI_UserTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeUserFixtureSupport;
using Var = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;
using Texts = std::vector<std::string>;

// API ids of the user, server, session and table callbacks used here.
namespace UserId {
constexpr unsigned int getSceneName = 0x6735adc0u;
constexpr unsigned int isLocal = 0xc35de65cu;
constexpr unsigned int getID = 0x55f0fd7au;
constexpr unsigned int sendEvent = 0x8fe9d183u;
constexpr unsigned int postEvent = 0x227b0e1bu;
constexpr unsigned int sendEventImmediate = 0x943d49a3u;
constexpr unsigned int getAIModelCount = 0xbefbec75u;
constexpr unsigned int getAIModelNameAt = 0x9ddcdb6fu;
constexpr unsigned int hasAIModel = 0x8a61ef29u;
constexpr unsigned int hasAIEventHandler = 0xd6d5a226u;
constexpr unsigned int getAIVariable = 0x0afbcd9bu;
constexpr unsigned int setAIVariable = 0x7e4501d7u;
constexpr unsigned int getAIState = 0x58454c93u;
constexpr unsigned int addAIModel = 0x4a9db99eu;
constexpr unsigned int removeAIModel = 0x043b05b8u;
constexpr unsigned int enableAIModel = 0x7ad7d0acu;
} // namespace UserId

namespace ServerId {
constexpr unsigned int getStatus = 0xb1f6f61cu;
constexpr unsigned int getName = 0x66b9d127u;
constexpr unsigned int getCurrentPingDelay = 0x31372229u;
constexpr unsigned int getAveragePingDelay = 0x14b214b3u;
constexpr unsigned int getSessionCount = 0x76df1c7au;
constexpr unsigned int getSessionNameAt = 0x0dabe20eu;
constexpr unsigned int getSessionUserCountAt = 0xff7a8360u;
constexpr unsigned int setCurrentSession = 0x3b1409c8u;
constexpr unsigned int getCurrentSession = 0x5f4db77au;
constexpr unsigned int sendEvent = 0xe132789au;
constexpr unsigned int sessionGetStatus = 0xbe208a8fu;
constexpr unsigned int sessionGetName = 0x35bd7087u;
} // namespace ServerId

constexpr unsigned int kTableAdd = 0xf935cc34u;
constexpr unsigned int kTableGetSize = 0x1e327295u;
constexpr unsigned int kTableGetAt = 0xfdf16c72u;
constexpr unsigned int kHashTableGetSize = 0xF1FA5EEFu;
constexpr unsigned int kHashTableGet = 0xB2F5BD3Bu;
constexpr unsigned int kXMLGetRootElement = 0xCC3FFF50u;

// These texts are matched as whole log lines. Immediate events put kImmediate in front and log an
// error, while queued and posted events log the bare text as a warning, so the tests join the
// prefix only where it belongs.
char const kBadHandle[] = "Unsupported handle argument type : only use object handles";
char const kUnsupported[] = "Unsupported argument : please contact support (because it should be)";
char const kImmediate[] = "user.sendEventImmediate ( ) : ";

// Gives the key under which servers and sessions are stored. The checksum starts from 0 and covers
// the characters without the closing zero, so a key made here equals the one the engine computes
// from the same name, as the "lobby" check shows.
uint32_t Crc(char const *text)
{
    return uint32_t(crc32(0, reinterpret_cast<Bytef const *>(text), uInt(std::strlen(text))));
}

// A record whose type code is none of the interface's.
Var UnknownTypeRecord()
{
    Var record;
    // Only the first byte is set, so this relies on the type code being the record's first byte.
    // Copying over the whole object bypasses the setters, which offer no way to ask for such a
    // type.
    unsigned char bytes[sizeof(Var)] = {};
    bytes[0] = 0x42;
    std::memcpy(static_cast<void *>(&record), bytes, sizeof(bytes));
    return record;
}

// A plain Lua C function cannot carry captures, so the work that step() performs is handed over
// through this global. While it is empty, step() does nothing.
std::function<void()> gNativeUserStep;

int RunNativeUserStep(lua_State *)
{
    // The copy keeps the callable alive for the whole run, even if the step replaces or clears the
    // global or reaches this function again through a nested event.
    std::function<void()> const step = gNativeUserStep;
    if (step)
        step();
    // Tells Lua that no results were pushed.
    return 0;
}

// A result as text: numbers with %g, texts quoted, other types by name.
std::string Describe(Var const &record)
{
    char buffer[32];
    switch (record.GetType()) {
    case Var::eTypeNumber:
        // %g drops trailing zeros, so 12.0f reads "12" and -2.5f reads "-2.5", which lets the
        // tables below compare plain texts.
        std::snprintf(buffer, sizeof(buffer), "%g", double(record.GetNumberValue()));
        return buffer;
    case Var::eTypeString:
        return std::string("'") + record.GetStringValue() + "'";
    case Var::eTypeBoolean:
        return record.GetBooleanValue() ? "true" : "false";
    case Var::eTypeHandle:
        return "handle";
    // Nil shares this branch with type codes not listed above, so "nil" alone does not prove that
    // a record is nil.
    default:
        return "nil";
    }
}

// The current user runs "Game/Pilot", whose handlers record what they
// receive; pRemote is a remote user of the game.
class NativeUserPackage : public NativeUserFixture
{
protected:
    // The base fixture comes first because the later steps use its game, Lua state and user. The
    // model receives its handlers and variables before an instance of it is added to the user.
    void SetUp() override
    {
        NativeUserFixture::SetUp();
        SetUpNative(AIScriptAPI_User::GetPackage());
        pRemote = pGame->CreatePlayer(77, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(pRemote, nullptr);
        // Set explicitly, because the tests depend on this player answering as remote. It also
        // gets no model instance, so events sent to it leave no line.
        pRemote->SetLocal(false);
        pPilot = NewModel("Game/Pilot");
        // onDeep calls this global, so it has to be registered before that handler first runs.
        lua_register(L, "step", RunNativeUserStep);
        AddHandler(pPilot, "onDeep", "", "step()");
        // select('#', ...) counts nils in the middle of the list, which the length of the table
        // would not do reliably. The line holds the count, three values and the name of the fourth
        // argument, so a call with 1 and 'x' gives "2 1 'x' nil 'nil'".
        AddHandler(pPilot, "onArgs", "...", "local a = {...} record(select('#', ...), a[1], a[2], a[3], who(a[4]))");
        AddVariable(pPilot, "nSpeed", EngineValue::eTypeNumber).SetNumberValue(1.0f);
        AddVariable(pPilot, "sName", EngineValue::eTypeString).SetStringValue(String("p"));
        AddVariable(pPilot, "bOn", EngineValue::eTypeBoolean).SetBooleanValue(true);
        AddVariable(pPilot, "hTarget", EngineValue::eTypeObject).SetObjectValue(nullptr);
        AddVariable(pPilot, "tList", EngineValue::eTypeTable);
        ASSERT_NE(pUser->GetAIController()->AddAIInstance(pPilot), nullptr);
        // Supplies aObjects[0], which handlers report as 'obj0'.
        AddObject(1);
        pInfos = pKernel->GetNetworkInfos();
        ASSERT_NE(pInfos, nullptr);
    }

    // The engine is connected to server "srv", which lists session "s1"
    // with 3 users.
    void Connect()
    {
        uint32_t const key = Crc("srv");
        ASSERT_TRUE(pInfos->hServers.AddEmpty(key));
        pInfos->hServers.Get(key)->sName = String("srv");
        ASSERT_TRUE(pInfos->hServers.Get(key)->hSessions.AddEmpty(Crc("s1")));
        pInfos->hServers.Get(key)->hSessions.Get(Crc("s1"))->sName = String("s1");
        pInfos->hServers.Get(key)->hSessions.Get(Crc("s1"))->iUserCount = 3;
        pInfos->iCurrentServerID = key;
        pInfos->iCurrentServerStatus = 2;
        pInfos->fCurrentPingDelay = 0.25f;
        pInfos->fAveragePingDelay = 0.5f;
    }

    void TearDown() override
    {
        // A step may hold references to locals of the test that set it. Clearing it here covers a
        // test that ended early, and happens before the base fixture takes its own state down.
        gNativeUserStep = nullptr;
        NativeUserFixture::TearDown();
    }

    // The handle's pointer field carries the CRC key as a number, not an address, so it must not
    // be dereferenced.
    Var Server() { return H(reinterpret_cast<void *>(uintptr_t(Crc("srv"))), AIStack::eHandleServerInfos); }

    // These are borrowed pointers: TearDown here releases none of them.
    GamePlayer *pRemote = nullptr;
    AIModel *pPilot = nullptr;
    Kernel::NetworkInfos *pInfos = nullptr;
};

TEST_F(NativeUserPackage, AnImmediateEventRunsTheHandlerAtOnceAndDropsWhatIsNoObject)
{
    Lines().clear();
    aRecorded.clear();
    // The callback returns no results, and the handler's line is already there when it comes back,
    // with no frame run in between.
    EXPECT_EQ(Call(UserId::sendEventImmediate, {UserHandle(pUser), Var("Pilot"), Var("onArgs"), Var(1),
                                                 H(pScene, AIStack::eHandleScene), Var("x")}),
              0);
    EXPECT_EQ(aRecorded, (Texts{"2 1 'x' nil 'nil'"})) << "the scene handle is dropped, leaving no gap";
    EXPECT_EQ(CountExactLines('E', std::string(kImmediate) + kBadHandle), 1);

    // A path before the model's name is cut; an object, nil, an unknown
    // record and a handle naming nothing.
    Lines().clear();
    aRecorded.clear();
    // Six arguments follow the event name. The unknown record and the handle that names nothing
    // are dropped, each with its own error, while nil is kept and counted. That leaves true, nil,
    // 2.5 and the object, hence a count of 4 with 'obj0' in fourth place.
    Call(UserId::sendEventImmediate, {UserHandle(pUser), Var("Game/Pilot"), Var("onArgs"), Var(true),
                                      UnknownTypeRecord(), Var(), HandleRecord(0xFFFFFFFFu), Var(2.5f),
                                      H(aObjects[0], AIStack::eHandleObject)});
    EXPECT_EQ(aRecorded, (Texts{"4 true nil 2.5 'obj0'"}));
    EXPECT_EQ(CountExactLines('E', std::string(kImmediate) + kUnsupported), 1);
    EXPECT_EQ(CountExactLines('E', std::string(kImmediate) + kBadHandle), 1);

    // More than 64 arguments: the rest are dropped with one error.
    std::vector<Var> many = {UserHandle(pUser), Var("Pilot"), Var("onArgs")};
    // Three leading records plus 70 numbers: the limit of 64 applies to the event's own arguments,
    // so 6 of the numbers are dropped and the handler still runs.
    for (int i = 0; i < 70; ++i)
        many.push_back(Var(float(i)));
    aRecorded.clear();
    Lines().clear();
    // The argument count is only known at run time here, so the entry point is called directly
    // with a count and an array.
    pCall(UserId::sendEventImmediate, int(many.size()), many.data(), aResults);
    ASSERT_EQ(aRecorded.size(), 1u);
    EXPECT_EQ(aRecorded[0].substr(0, 3), "64 ");
    EXPECT_EQ(CountLines('E', "Too many arguments (max 64)"), 1);

    // A handler that keeps sending itself immediate events stops at the
    // nesting limit, with one error.
    int depth = 0;
    // Each run of onDeep comes back here, counts itself and sends the next event before it
    // returns, so the calls nest instead of following one another. The outer send starts run 1,
    // and the send made by run 32 is the one refused. The depth therefore ends at 32 with a single
    // error.
    gNativeUserStep = [&] {
        ++depth;
        Call(UserId::sendEventImmediate, {UserHandle(pUser), Var("Pilot"), Var("onDeep")});
    };
    Lines().clear();
    Call(UserId::sendEventImmediate, {UserHandle(pUser), Var("Pilot"), Var("onDeep")});
    // The lambda refers to the local depth, so it is dropped as soon as the count is final.
    gNativeUserStep = nullptr;
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(CountLines('E', "Too many nested immediate events (max 32)"), 1);

    // No user, a remote user, an unknown model: nothing runs.
    aRecorded.clear();
    // The last record holds the address of a real user under the scene type, which shows that the
    // handle's type decides and not the pointer it carries.
    for (Var const &user : {UserHandle(pRemote), HandleRecord(0), H(pUser, AIStack::eHandleScene)})
        Call(UserId::sendEventImmediate, {user, Var("Pilot"), Var("onArgs"), Var(1)});
    Call(UserId::sendEventImmediate, {UserHandle(pUser), Var("Other"), Var("onArgs"), Var(1)});
    EXPECT_TRUE(aRecorded.empty());
    // Running frames as well shows that the refused events were not queued for later instead.
    EXPECT_TRUE(Frames(2).empty());
}

TEST_F(NativeUserPackage, APostedEventWaitsItsDelayInGameTime)
{
    Lines().clear();
    // The delay in seconds stands between the user and the model name, unlike in the other send
    // calls.
    Call(UserId::postEvent, {UserHandle(pUser), Var(0.5f), Var("Pilot"), Var("onArgs"), Var("late"),
                             H(pScene, AIStack::eHandleScene), Var(false)});
    EXPECT_EQ(CountExactLines('W', kBadHandle), 1) << "posted events warn without a prefix";
    EXPECT_TRUE(Frames(49).empty()) << "0.49 s of frames";
    // Together with the 49 frames before, this reaches 0.52 s, past the delay of 0.5 s. The checks
    // bracket the due time without resting on the exact frame.
    Texts const arrived = Frames(3);
    EXPECT_EQ(arrived, (Texts{"2 'late' false nil 'nil'"}));

    // Remote users take posted events too; a server handle is no user.
    Call(UserId::postEvent, {UserHandle(pRemote), Var(0), Var("Pilot"), Var("onArgs")});
    Call(UserId::postEvent, {Server(), Var(0), Var("Pilot"), Var("onArgs")});
    // The delay is given as the text "0" and is still accepted as a number. This is the only one
    // of the three posts that leaves a line, since the remote user runs no Pilot.
    Call(UserId::postEvent, {UserHandle(pUser), Var("0"), Var("Pilot"), Var("onArgs"), Var(3)});
    EXPECT_EQ(Frames(2), (Texts{"1 3 nil nil 'nil'"}));
}

TEST_F(NativeUserPackage, ServerSendEventAndUserSendEventQueueForTheNextDelivery)
{
    // Both callbacks have to behave alike, so the same checks run for each, and the trace names
    // the id that failed.
    for (unsigned int id : {ServerId::sendEvent, UserId::sendEvent}) {
        SCOPED_TRACE(id);
        Lines().clear();
        // Of the five arguments only the scene handle is dropped. The nil keeps its place, so the
        // count is 4 and the object arrives fourth.
        Call(id, {UserHandle(pUser), Var("Pilot"), Var("onArgs"), Var(1.5f), Var(), Var("s"),
                  H(pScene, AIStack::eHandleScene), H(aObjects[0], AIStack::eHandleObject)});
        // Nothing has run yet: the event waits until the single frame below delivers it.
        EXPECT_TRUE(aRecorded.empty());
        EXPECT_EQ(CountExactLines('W', kBadHandle), 1);
        EXPECT_EQ(Frames(1), (Texts{"4 1.5 nil 's' 'obj0'"}));
        // A server handle carries a key, never a user.
        Call(id, {Server(), Var("Pilot"), Var("onArgs"), Var(1)});
        Call(id, {HandleRecord(0), Var("Pilot"), Var("onArgs"), Var(1)});
        EXPECT_TRUE(Frames(2).empty());
    }
}

TEST_F(NativeUserPackage, IdentityAndModelNamesOfLocalAndRemoteUsers)
{
    ASSERT_EQ(Call(UserId::getID, {UserHandle(pRemote)}), 1);
    EXPECT_EQ(aResults[0].GetNumberValue(), 77.0f);
    Call(UserId::isLocal, {UserHandle(pRemote)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(UserId::isLocal, {UserHandle(pUser)});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // A null handle still yields an answer of the usual type, 0 or an empty text, not nil.
    Call(UserId::getID, {HandleRecord(0)});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    Call(UserId::getSceneName, {HandleRecord(0)});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");

    ASSERT_EQ(Call(UserId::getAIModelCount, {UserHandle(pUser)}), 1);
    EXPECT_EQ(aResults[0].GetNumberValue(), 1.0f);
    Call(UserId::getAIModelCount, {UserHandle(pRemote)});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    struct Name
    {
        // With one model on the user, index 1 is just past the end and -1 lies before the start.
        // Both give an empty name.
        float fIndex;
        char const *pName;
    } const names[] = {{0, "Game/Pilot"}, {1, ""}, {-1, ""}};
    for (Name const &n : names) {
        ASSERT_EQ(Call(UserId::getAIModelNameAt, {UserHandle(pUser), Var(n.fIndex)}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), n.pName) << n.fIndex;
    }
    struct Has
    {
        // These lookups compare the name after the path, and handler names are case-sensitive.
        // "Pilot" is found but "Game/Pilot" is not, although sendEventImmediate accepts that
        // longer form by cutting the path.
        char const *pModel;
        char const *pHandler;
        bool bModel;
        bool bHandler;
    } const has[] = {{"Pilot", "onArgs", true, true}, {"Game/Pilot", "onArgs", false, false},
                     {"Pilot", "onargs", true, false}, {"Other", "onArgs", false, false}};
    for (Has const &h : has) {
        Call(UserId::hasAIModel, {UserHandle(pUser), Var(h.pModel)});
        EXPECT_EQ(aResults[0].GetBooleanValue(), h.bModel) << h.pModel;
        Call(UserId::hasAIEventHandler, {UserHandle(pUser), Var(h.pModel), Var(h.pHandler)});
        EXPECT_EQ(aResults[0].GetBooleanValue(), h.bHandler) << h.pModel << "." << h.pHandler;
    }
    Call(UserId::getAIState, {UserHandle(pUser), Var("Other")});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");

    // Enabling and removal compare full names.
    AIInstance *instance = pUser->GetAIController()->GetAIInstanceAt(0);
    EXPECT_EQ(Call(UserId::enableAIModel, {UserHandle(pUser), Var("Pilot"), Var(false)}), 0);
    EXPECT_TRUE(instance->IsEnabled());
    Call(UserId::enableAIModel, {UserHandle(pUser), Var("Game/Pilot"), Var(false)});
    EXPECT_FALSE(instance->IsEnabled());
    Call(UserId::enableAIModel, {UserHandle(pUser), Var("Game/Pilot"), Var(0)});
    EXPECT_TRUE(instance->IsEnabled()) << "the number 0 reads as true";
    // The short name matches nothing here: the call returns no results and the count stays at 1
    // until the full name is given.
    EXPECT_EQ(Call(UserId::removeAIModel, {UserHandle(pUser), Var("Pilot")}), 0);
    Call(UserId::getAIModelCount, {UserHandle(pUser)});
    EXPECT_EQ(aResults[0].GetNumberValue(), 1.0f);
    Call(UserId::removeAIModel, {UserHandle(pUser), Var("Game/Pilot")});
    Call(UserId::getAIModelCount, {UserHandle(pUser)});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    // Adding a model does return a result, and for a remote user it is false.
    EXPECT_EQ(Call(UserId::addAIModel, {UserHandle(pRemote), Var("Game/Pilot")}), 1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
}

TEST_F(NativeUserPackage, AIVariablesAreReadAsValuesAndSetOnlyWithWhatTheirTypeTakes)
{
    Var const me = UserHandle(pUser);
    // The rows share one set of variables and run in order, so pRead is the value after all rows
    // so far. A refused set leaves the earlier value: "twelve" is no number, so nSpeed still reads
    // 12 from the row before. Adding or moving a row changes what the later rows of that variable
    // must expect.
    struct Set
    {
        char const *pVariable;
        Var oValue;
        bool bStored;
        char const *pRead;
    } const sets[] = {
        {"nSpeed", Var("12"), true, "12"},
        {"nSpeed", Var("twelve"), false, "12"},
        {"nSpeed", Var(true), false, "12"},
        {"nSpeed", Var(-2.5f), true, "-2.5"},
        {"sName", Var(2.5f), true, "'2.5'"},
        {"sName", Var(true), false, "'2.5'"},
        {"sName", Var("abc"), true, "'abc'"},
        {"bOn", Var(1), false, "true"},
        {"bOn", Var(false), true, "false"},
        {"hTarget", H(pScene, AIStack::eHandleScene), false, "nil"},
        {"hTarget", H(aObjects[0], AIStack::eHandleObject), true, "handle"},
        {"hTarget", Var(), true, "nil"},
        {"tList", H(aObjects[0], AIStack::eHandleObject), false, "handle"},
        {"missing", Var(1), false, "nil"},
    };
    for (Set const &s : sets) {
        SCOPED_TRACE(std::string(s.pVariable) + " " + std::to_string(int(s.oValue.GetType())));
        // The set answers whether the value was stored, and the read that follows checks that the
        // variable agrees with that answer.
        ASSERT_EQ(Call(UserId::setAIVariable, {me, Var("Pilot"), Var(s.pVariable), s.oValue}), 1);
        EXPECT_EQ(aResults[0].GetBooleanValue(), s.bStored);
        ASSERT_EQ(Call(UserId::getAIVariable, {me, Var("Pilot"), Var(s.pVariable)}), 1);
        std::string const text = Describe(aResults[0]);
        EXPECT_EQ(text, s.pRead);
    }

    // A table variable's handle names the variable's own table.
    ASSERT_EQ(Call(UserId::getAIVariable, {me, Var("Pilot"), Var("tList")}), 1);
    Var const list = aResults[0];
    // The entry is added through the handle and then looked for in the instance's own variable. A
    // handle to a copy would leave that table empty.
    Call(kTableAdd, {list, Var(4)});
    AIInstance *instance = pUser->GetAIController()->GetAIInstanceAt(0);
    ASSERT_NE(instance->GetVariable("tList")->GetTableValue(), nullptr);
    EXPECT_EQ(instance->GetVariable("tList")->GetTableValue()->GetCount(), 1u);
    // Setting it from a table takes a copy.
    Call(kTableAdd, {list, Var(5)});
    // The source is the variable's own table. A copy that emptied its target before reading would
    // lose both entries, so the size of 2 checked below also covers setting a table from itself.
    Var const other = H(instance->GetVariable("tList")->GetTableValue(), AIStack::eHandleTable);
    ASSERT_EQ(Call(UserId::setAIVariable, {me, Var("Pilot"), Var("tList"), other}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // A null handle is refused for a table variable, unlike nil for an object variable, and the
    // entries stay.
    Call(UserId::setAIVariable, {me, Var("Pilot"), Var("tList"), HandleRecord(0)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(UserId::getAIVariable, {me, Var("Pilot"), Var("tList")});
    Call(kTableGetSize, {aResults[0]});
    EXPECT_EQ(aResults[0].GetNumberValue(), 2.0f);

    // A remote user has no variables here.
    Call(UserId::getAIVariable, {UserHandle(pRemote), Var("Pilot"), Var("nSpeed")});
    EXPECT_TRUE(aResults[0].IsNil());
}

TEST_F(NativeUserPackage, HandlesIntoTheVariablesOfARemovedModelNameNothing)
{
    // A second model beside Pilot, so removing it leaves a count of 1 and a user whose controller
    // is still in use.
    AIModel *keeper = NewModel("Game/Keeper");
    TestSupport::AddContainerVariables(keeper);
    ASSERT_NE(pUser->GetAIController()->AddAIInstance(keeper), nullptr);
    Var const me = UserHandle(pUser);
    // Kept across the removal on purpose, since the test is about handles that outlive what they
    // named.
    Var handles[3];
    char const *const names[] = {"tList", "hMap", "xDoc"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Call(UserId::getAIVariable, {me, Var("Keeper"), Var(names[i])}), 1);
        handles[i] = aResults[0];
    }
    // These answers prove that the handles work while the model exists. Without them, the zeros
    // and nils after the removal would show nothing.
    Call(kTableGetSize, {handles[0]});
    EXPECT_EQ(aResults[0].GetNumberValue(), 2.0f);
    Call(kHashTableGetSize, {handles[1]});
    EXPECT_EQ(aResults[0].GetNumberValue(), 1.0f);
    Call(kXMLGetRootElement, {handles[2]});
    EXPECT_TRUE(aResults[0].IsHandle());

    // After the removal the handles name nothing, not the freed variables.
    Call(UserId::removeAIModel, {me, Var("Game/Keeper")});
    Call(UserId::getAIModelCount, {me});
    EXPECT_EQ(aResults[0].GetNumberValue(), 1.0f);
    Call(kTableGetSize, {handles[0]});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    // Index 0 and the key "k" are asked for directly, so that reading an entry is covered as well
    // as the size.
    Call(kTableGetAt, {handles[0], Var(0)});
    EXPECT_TRUE(aResults[0].IsNil());
    Call(kHashTableGetSize, {handles[1]});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    Call(kHashTableGet, {handles[1], Var("k")});
    EXPECT_TRUE(aResults[0].IsNil());
    Call(kXMLGetRootElement, {handles[2]});
    EXPECT_TRUE(aResults[0].IsNil());
}

TEST_F(NativeUserPackage, ChoosingASessionStoresTheCrcOfItsNameAsPending)
{
    // Without a server every answer is neutral, and a choice only warns.
    Lines().clear();
    // Its key matches no current server, neither before Connect nor after it, so it serves for the
    // neutral answers in both states.
    Var const stale = H(reinterpret_cast<void *>(uintptr_t(Crc("old"))), AIStack::eHandleServerInfos);
    Call(ServerId::setCurrentSession, {stale, Var("lobby")});
    EXPECT_EQ(CountExactLines('W', "You must connect to a server in order to create or connect to a session"),
              1);
    EXPECT_EQ(pInfos->iCurrentSessionID, 0u);

    Connect();
    Var const server = Server();
    // A row with pText set is compared as text, any other row as a number. oIndex stays nil for
    // getters that take no index.
    struct Read
    {
        unsigned int iID;
        Var oIndex;
        char const *pText;
        float fNumber;
    } const reads[] = {
        {ServerId::getStatus, Var(), nullptr, 2},        {ServerId::getName, Var(), "srv", 0},
        {ServerId::getCurrentPingDelay, Var(), nullptr, 0.25f},
        {ServerId::getAveragePingDelay, Var(), nullptr, 0.5f},
        {ServerId::getSessionCount, Var(), nullptr, 1}, {ServerId::getSessionNameAt, Var(0), "s1", 0},
        {ServerId::getSessionNameAt, Var(1), "", 0},     {ServerId::getSessionNameAt, Var(-1), "", 0},
        {ServerId::getSessionUserCountAt, Var(0), nullptr, 3},
    };
    for (Read const &r : reads) {
        // Every getter is asked twice, so a value that ignored the handle's key would fail with
        // the stale handle, which must give an empty text or 0.
        for (bool current : {true, false}) {
            ASSERT_EQ(Call(r.iID, {current ? server : stale, r.oIndex}), 1);
            if (r.pText != nullptr)
                EXPECT_STREQ(aResults[0].GetStringValue(), current ? r.pText : "") << std::hex << r.iID;
            else
                EXPECT_EQ(aResults[0].GetNumberValue(), current ? r.fNumber : 0.0f) << std::hex << r.iID;
        }
    }
    EXPECT_EQ(Call(ServerId::getCurrentSession, {server}), 1);
    EXPECT_TRUE(aResults[0].IsNil()) << "no session yet";

    // Choosing the same name twice must not add a second entry: the list grows from "s1" alone to
    // "s1" and "lobby".
    Call(ServerId::setCurrentSession, {server, Var("lobby")});
    Call(ServerId::setCurrentSession, {server, Var("lobby")});
    EXPECT_EQ(pInfos->iCurrentSessionID, Crc("lobby"));
    EXPECT_EQ(pInfos->iCurrentSessionStatus, 1);
    Call(ServerId::getSessionCount, {server});
    EXPECT_EQ(aResults[0].GetNumberValue(), 2.0f) << "one entry for the two choices";
    ASSERT_EQ(Call(ServerId::getCurrentSession, {server}), 1);
    Var const session = aResults[0];
    ASSERT_EQ(session.GetType(), Var::eTypeHandle);
    Call(ServerId::sessionGetStatus, {session});
    EXPECT_EQ(aResults[0].GetNumberValue(), 1.0f);
    Call(ServerId::sessionGetName, {session});
    EXPECT_STREQ(aResults[0].GetStringValue(), "lobby");
    // A session the server lists but that is not the current one.
    Var const s1 = H(reinterpret_cast<void *>(uintptr_t(Crc("s1"))), AIStack::eHandleSessionInfos);
    Call(ServerId::sessionGetName, {s1});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
    Call(ServerId::sessionGetStatus, {server});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f) << "a server handle is no session";

    // An empty name leaves the session: both statuses pending, no entry.
    Call(ServerId::setCurrentSession, {server, Var("")});
    EXPECT_EQ(pInfos->iCurrentSessionID, 0u);
    EXPECT_EQ(pInfos->iCurrentSessionStatus, 1);
    EXPECT_EQ(pInfos->iCurrentServerStatus, 1);
    Call(ServerId::getSessionCount, {server});
    EXPECT_EQ(aResults[0].GetNumberValue(), 2.0f);

    // Without a server no session answers.
    pInfos->iCurrentServerID = 0;
    // The session id is put back so that the missing server is the only reason left for the
    // neutral answers.
    pInfos->iCurrentSessionID = Crc("lobby");
    Call(ServerId::sessionGetStatus, {session});
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    Call(ServerId::sessionGetName, {session});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
}

} // namespace AINativeAPI_UserTests
