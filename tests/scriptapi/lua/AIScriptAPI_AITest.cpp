/*
 * Runs small Lua handlers in AI instances and compares what the "ai" functions push and store with
 * expected texts. Scripts hand their values to record, a global the fixture registers; DescribeLua
 * turns each one into text and aRecorded collects it, while DescribeVariable gives the matching
 * text for a variable read on the C++ side. The registered callbacks are static, so they reach the
 * current test through gTest. Events and state changes are queued, so those tests call a handler
 * first, then flush or update pMessages, and compare only after that. The plug-in test exchanges
 * arguments and answers with its callback through the static members of NativeProbe.
 */
#include "script/AIScriptTestSupport.h"

#include "scriptapi/lua/AIScriptAPI_AI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace AIScriptAPI_AITests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// What a handler saw, one text per value: "number:5", "string:abc",
// "boolean:true", "nil", "handle:<kind>" (resolved in the handle table) or
// "handle:none".
std::string DescribeLua(lua_State *L, int index)
{
    char text[64];
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        // Seventeen significant digits tell any two doubles apart, so a number that passed through
        // a float shows it: 0.1 stored in a number variable comes back as 0.10000000149011612.
        std::snprintf(text, sizeof(text), "number:%.17g", lua_tonumber(L, index));
        return text;
    case LUA_TSTRING:
        // The type is already known to be a string here, so lua_tostring converts nothing in
        // place, and the text is copied out before Lua may collect it.
        return std::string("string:") + lua_tostring(L, index);
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "boolean:true" : "boolean:false";
    case LUA_TNIL:
        return "nil";
    case LUA_TLIGHTUSERDATA: {
        // A script handle is a light userdata carrying a number, not an address to follow, so it
        // has to be looked up in the current game stack. The kind is printed as its number: the
        // tests expect 2 for an object, 8 for a table, 11 for a hashtable and 12 for an XML
        // object.
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(L, index);
        return handle != nullptr ? "handle:" + std::to_string(handle->GetKind()) : "handle:none";
    }
    default:
        // Lua tables, functions and full userdata end here, as does an index past the top of the
        // stack.
        return "other";
    }
}

// The C++ side of the comparison. Tables and hashtables are shown by their entry count only, so an
// expected "table:2" proves the size and not the contents; objects are shown by their ID.
std::string DescribeVariable(AIVariable const &value)
{
    char text[64];
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        // Nine digits are enough to tell two floats apart; 0.1 reads as 0.100000001 here, while
        // DescribeLua shows the same stored value with seventeen digits.
        std::snprintf(text, sizeof(text), "number:%.9g", double(value.GetNumberValue()));
        return text;
    case AIVariable::eTypeString:
        return std::string("string:") + value.GetStringValue()->GetBuffer();
    case AIVariable::eTypeBoolean:
        return value.GetBooleanValue() ? "boolean:true" : "boolean:false";
    case AIVariable::eTypeObject:
        // An object variable may hold no object, which is a different answer from the "nil" of a
        // variable without a type.
        return value.GetObjectValue() != nullptr ? "object:" + std::to_string(value.GetObjectID())
                                                 : "object:none";
    case AIVariable::eTypeTable:
        return "table:" + std::to_string(value.GetTableValue()->GetCount());
    case AIVariable::eTypeHashTable:
        return "hashtable:" + std::to_string(value.GetHashTableValue()->GetCount());
    case AIVariable::eTypeXMLObject:
        return "xml";
    default:
        return "nil";
    }
}

class AIPackageTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the functions below are registered in the Lua state taken
        // from its pStack.
        ScriptFixture::SetUp();
        // Each test runs in its own fixture object, so the pointer is set again every time and
        // record writes into the vector of the test that is running.
        gTest = this;
        lua_State *L = pStack->GetLuaState();
        lua_register(L, "record", Record);
        lua_register(L, "userHandle", UserHandle);
        lua_register(L, "stateName", StateName);
    }

    // record(...): keeps what the handler passes, one text per value.
    static int Record(lua_State *L)
    {
        // lua_gettop also counts nils that were passed explicitly, so record(nil) gives "nil"
        // while record() gives "(nothing)". The tests use this to tell a function that pushes nil
        // from one that pushes no result.
        for (int i = 1; i <= lua_gettop(L); ++i)
            gTest->aRecorded.push_back(DescribeLua(L, i));
        if (lua_gettop(L) == 0)
            gTest->aRecorded.push_back("(nothing)");
        return 0;
    }
    // userHandle(): a handle on the fixture's user, as the user package
    // would hand one out.
    static int UserHandle(lua_State *L)
    {
        // The handle is a 32-bit number; it is widened through uintptr_t before the cast to a
        // pointer, so that it travels as light userdata in the form DescribeLua looks up.
        uint32_t const handle = AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleUser,
                                                                                        &gTest->oUser, false);
        lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }
    // To be called from inside a handler, since it asks the running instance for its state at that
    // very moment. This lets a script show whether a state change has already happened.
    static int StateName(lua_State *L)
    {
        lua_pushstring(L, AIInstance::GetRunningInstance()->GetCurrentStateName());
        return 1;
    }

    // A Lua C function receives nothing but the state, so the fixture has to be reachable from a
    // static member.
    static inline AIPackageTest *gTest = nullptr;
    std::vector<std::string> aRecorded;
    // The 7 is the same number that keys this user's instance in hUserInstances in the state
    // change test; the two must stay equal.
    FakeUser oUser{7, 0};
};

TEST_F(AIPackageTest, PackageListsItsTenEntriesWithTheirSharedFunctions)
{
    ScriptAPIPackage &package = AIScriptAPI_AI::GetPackage();
    EXPECT_STREQ(package.GetName(), "ai");
    EXPECT_STREQ(package.GetDescription(), "");
    ASSERT_EQ(package.GetFunctionCount(), 10u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    // The order counts as much as the names: the checks after the loop pick entries by index.
    char const *names[] = {"setget",      "setBaseVariable",         "getLinkedObject", "getLinkedUser",
                           "changeState", "sendStateChange",         "postStateChange", "sendEvent",
                           "postEvent",   "callNativePluginFunction"};
    for (uint32_t i = 0; i < 10; ++i) {
        ScriptAPIFunction const *entry = package.GetFunctionAt(i);
        EXPECT_STREQ(entry->pName, names[i]);
        EXPECT_EQ(entry->iFlags, 1u);
        EXPECT_STREQ(entry->pResults, "");
        EXPECT_STREQ(entry->pParameters, "");
        EXPECT_STREQ(entry->pNote, "");
    }
    // setget and setBaseVariable run the same C function, and so do changeState and
    // sendStateChange at 4 and 5. A change made for one name therefore shows under the other as
    // well.
    EXPECT_EQ(package.GetFunctionAt(0)->pFunction, package.GetFunctionAt(1)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(4)->pFunction, package.GetFunctionAt(5)->pFunction);
}

// A model with one variable of each declared type; each case runs one
// expression in a fresh instance, through the generated functions, and
// looks at the variable and at what the expression returned.
TEST_F(AIPackageTest, AssignmentKeepsTheDeclaredTypeAndReturnsTheValueAfterIt)
{
    AIModel *model = NewModel("Holder");
    AddVariable(model, "vn", AIVariable::eTypeNumber).SetNumberValue(1);
    AddVariable(model, "vs", AIVariable::eTypeString).SetStringValue(String("old"));
    AddVariable(model, "vb", AIVariable::eTypeBoolean).SetBooleanValue(false);
    AddVariable(model, "vo", AIVariable::eTypeObject);
    AddVariable(model, "vt", AIVariable::eTypeTable);
    AddVariable(model, "vh", AIVariable::eTypeHashTable);
    AddVariable(model, "vx", AIVariable::eTypeXMLObject);
    // Two empty entries give the table a size that an untouched table variable does not have, so
    // "table:2" shows that the assignment took place and "table:0" that it did not.
    AIVariable::Table pair;
    pair.AddEmpty(2, true);
    AddVariable(model, "two", AIVariable::eTypeTable).SetTableValue(&pair);
    // loadstring compiles the text given as the handler's argument and the chunk is called at
    // once; whatever it returns goes to record. A text that does not compile makes loadstring
    // return nil, and calling nil raises a Lua error.
    AddHandler(model, "onTest", "code", "record(loadstring(code)())");
    // The code runs from text: the model names the functions it uses so
    // that they are registered.
    AddHandler(model, "onNames", "", "local _ = hashtable.newInstance, hashtable.add");
    // The second number is the object's ID, which the rows below expect as "object:10".
    Object *owner = NewObject(1, 10);

    struct Case
    {
        char const *pVariable;
        char const *pCode;
        // What DescribeVariable gives for the variable once the handler has run.
        char const *pStored;
        // What DescribeLua gives for the value the expression returned to the script.
        char const *pPushed;
    };
    // A value that does not fit the declared type leaves the variable as it was: vn stays 1 for
    // 'abc', true, no argument or two arguments, and vs stays "old" for a boolean. Text and
    // numbers do convert into each other, so '7' becomes 7 and 2.5 becomes "2.5". For an object
    // variable nil is a valid value that clears it, whereas a hashtable handle leaves object 10 in
    // place.
    Case const cases[] = {
        {"vn", "return this.vn(5)", "number:5", "number:5"},
        {"vn", "return this.vn('7')", "number:7", "number:7"},
        {"vn", "return this.vn(0.1)", "number:0.100000001", "number:0.10000000149011612"},
        {"vn", "return this.vn('abc')", "number:1", "number:1"},
        {"vn", "return this.vn(true)", "number:1", "number:1"},
        {"vn", "return this.vn()", "number:1", "number:1"},
        {"vn", "return ai.setget('vn', 5, 6)", "number:1", "number:1"},
        {"vs", "return this.vs('new')", "string:new", "string:new"},
        {"vs", "return this.vs(5)", "string:5", "string:5"},
        {"vs", "return this.vs(2.5)", "string:2.5", "string:2.5"},
        {"vs", "return this.vs(true)", "string:old", "string:old"},
        {"vs", "return this.vs(userHandle())", "string:old", "string:old"},
        {"vb", "return this.vb(true)", "boolean:true", "boolean:true"},
        {"vb", "return this.vb(1)", "boolean:false", "boolean:false"},
        {"vb", "return this.vb('yes')", "boolean:false", "boolean:false"},
        {"vo", "return this.vo(this.getObject())", "object:10", "handle:2"},
        {"vo", "return this.vo(userHandle())", "object:none", "nil"},
        {"vo", "this.vo(this.getObject()) return this.vo(nil)", "object:none", "nil"},
        {"vo", "return this.vo(this.getObject()) and this.vo(hashtable.newInstance())", "object:10",
         "handle:2"},
        {"vt", "return this.vt(this.two())", "table:2", "handle:8"},
        {"vt", "return this.vt(hashtable.newInstance())", "table:0", "handle:8"},
        {"vh", "local h = hashtable.newInstance() hashtable.add(h, 'a', 1) return this.vh(h)", "hashtable:1",
         "handle:11"},
        {"vh", "return this.vh(this.two())", "hashtable:0", "handle:11"},
        {"vh", "return this.vh(this.getObject())", "hashtable:0", "handle:11"},
        {"vx", "return this.vx(3)", "xml", "handle:12"},
        // A handle left from an earlier call names nothing now.
        {"vt", "return this.vt(stale)", "table:0", "handle:8"},
    };
    // A handle made in one call and kept in a global for the next.
    AIInstance *first = NewInstance(model);
    first->SetObject(owner);
    AIVariable keep;
    keep.SetStringValue(String("stale = this.two()"));
    // This chunk returns nothing, so record adds one "(nothing)", which the clear at the start of
    // each case removes.
    ASSERT_TRUE(first->CallHandler("onTest", 1, &keep));

    for (Case const &c : cases) {
        SCOPED_TRACE(c.pCode);
        // A new instance starts from the model's own values, so no row sees what an earlier row
        // stored.
        AIInstance *instance = NewInstance(model);
        // Without an owner this.getObject() would have no object to hand to the rows that store
        // one.
        instance->SetObject(owner);
        aRecorded.clear();
        AIVariable code;
        code.SetStringValue(String(c.pCode));
        ASSERT_TRUE(instance->CallHandler("onTest", 1, &code));
        EXPECT_EQ(DescribeVariable(*instance->GetVariable(String(c.pVariable))), c.pStored);
        // Makes the index below valid and also shows that the expression returned exactly one
        // value.
        ASSERT_EQ(aRecorded.size(), 1u);
        EXPECT_EQ(aRecorded[0], c.pPushed);
    }
}

TEST_F(AIPackageTest, UnknownNamesAndCallsOutsideAnInstanceGiveNil)
{
    AIModel *model = NewModel("Namer");
    AddVariable(model, "known", AIVariable::eTypeNumber).SetNumberValue(4);
    // Lua cuts or pads every call but the last in an argument list to one value, so a call that
    // pushed nothing would read as "nil" there too. Only the last one, this.getUser(), shows that
    // a nil was really pushed.
    AddHandler(model, "onTest", "",
               "record(ai.setget('unknown'), ai.setget('unknown', 5), ai.setget(), ai.setget(12), "
               "ai.setBaseVariable('known', 9), this.getUser())");
    // The instance has neither an object nor a user, which is why this.getUser() is expected to
    // give nil.
    ASSERT_TRUE(NewInstance(model)->CallHandler("onTest", 0, nullptr));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"nil", "nil", "nil", "nil", "number:9", "nil"}));

    // Outside any handler there is no running instance.
    lua_State *L = pStack->GetLuaState();
    aRecorded.clear();
    // luaL_dostring returns 0 only when the chunk compiled and ran without an error, so this also
    // shows that the calls do not raise one when no instance is running.
    ASSERT_EQ(luaL_dostring(L, "record(ai.setget('known'), ai.getLinkedObject(), ai.getLinkedUser())"), 0);
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"nil", "nil", "nil"}));
    // With no instance to address, sending, changing state and posting must neither raise a Lua
    // error nor make the next flush fail.
    ASSERT_EQ(luaL_dostring(L, "ai.sendEvent('onX', 1) ai.changeState('S') ai.postEvent(1, 'onX', 2)"), 0);
    EXPECT_TRUE(pMessages->FlushAIMessages());
}

// Done-when 2: a handler sends an event with every kind of argument; after
// the flush the handler of the same model on the same object gets them.
TEST_F(AIPackageTest, SentEventArgumentsArriveAfterTheFlushAndUnsupportedOnesAreLoggedOnce)
{
    AIModel *model = NewModel("Sender");
    AddHandler(model, "onGo", "",
               "this.sendEvent('onGot', 3, 'txt', this.getObject(), userHandle(), {}, false, nil, 8)");
    // Seven values arrive for the eight parameters, because the Lua table is dropped on the way.
    // Lua fills h with nil, which is the last text expected below.
    AddHandler(model, "onGot", "a, b, c, d, e, f, g, h", "record(a, b, c, d, e, f, g, h)");
    AIInstance *instance = NewInstance(model);
    instance->SetObject(NewObject(1, 10));
    // The key repeats the two numbers given to NewObject and the model's name. A queued event
    // names an object and a model, and this entry leads the delivery to the instance.
    ObjectWorld::Get().hObjectInstances[{1, 10, "Sender"}] = instance;

    ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));
    EXPECT_TRUE(aRecorded.empty()) << "delivered before the flush";
    // The user handle and the Lua table each cost one error line, with different texts, and
    // neither stops the event from being sent.
    EXPECT_EQ(CountLines('E', "Unsupported handle argument type : only use object handles"), 1);
    EXPECT_EQ(CountLines('E', "Unsupported argument : please contact support (because it should be)"), 1);

    ASSERT_TRUE(pMessages->FlushAIMessages());
    // The user handle arrives as nil, the Lua table is left out and the
    // rest move up; an explicit nil stays in its place.
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"number:3", "string:txt", "handle:2", "nil",
                                                   "boolean:false", "nil", "number:8", "nil"}));
}

TEST_F(AIPackageTest, PostedEventsTakeTheirDelayFirstAndTheHandlerNameSecond)
{
    AIModel *model = NewModel("Poster");
    // A numeric text is a delay in seconds; any other text is no delay.
    AddHandler(model, "onGo", "",
               "ai.postEvent('2', 'onGot', 'late', 2) ai.postEvent('soon', 'onGot', 'now', 0)");
    AddHandler(model, "onGot", "a, b", "record(a, b)");
    AIInstance *instance = NewInstance(model);
    instance->SetObject(NewObject(1, 11));
    ObjectWorld::Get().hObjectInstances[{1, 11, "Poster"}] = instance;
    ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));
    // A flush alone delivers no posted event, not even the one without a delay; it first has to
    // become due in UpdateAIPendingMessages.
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_TRUE(aRecorded.empty());

    // Any step is enough for the event posted with 'soon', whose delay counts as zero. The update
    // only makes it due, and the flush after it runs the handler.
    ASSERT_TRUE(pMessages->UpdateAIPendingMessages(0.01f));
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"string:now", "number:0"}));
    // The clock now stands at 0.01 + 1.9 = 1.91 seconds, still short of 2, so the count must not
    // move.
    ASSERT_TRUE(pMessages->UpdateAIPendingMessages(1.9f));
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aRecorded.size(), 2u);
    // This brings the total to 2.11 seconds, past the delay of 2, and the late event follows.
    ASSERT_TRUE(pMessages->UpdateAIPendingMessages(0.2f));
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"string:now", "number:0", "string:late", "number:2"}));
}

TEST_F(AIPackageTest, AStateChangeHappensAtTheNextDeliveryOnObjectsAndUsers)
{
    AIModel *model = NewModel("Stateful");
    AddState(model, "Idle", nullptr, nullptr, nullptr);
    model->GetState(String("Idle"))->SetOnLeaveScriptAsEmpty(true);
    AddState(model, "Run", "record('entered Run')", nullptr, nullptr);
    // Calling the state's name on this asks for the change, and the argument has no effect.
    // stateName() runs right after it in the same handler and must still see the old state.
    AddHandler(model, "onGo", "", "this.Run('ignored') record(stateName())");
    uint32_t index = 0;
    ASSERT_TRUE(model->GetStateIndex(String("Idle"), index));
    model->SetStateAsInitial(index);

    // One instance on an object, one on a user: the same call addresses
    // each through its own owner.
    AIInstance *onObject = NewInstance(model);
    onObject->SetObject(NewObject(1, 12));
    ObjectWorld::Get().hObjectInstances[{1, 12, "Stateful"}] = onObject;
    AIInstance *onUser = NewInstance(model);
    onUser->SetPlayer(oUser.AsPlayer());
    // An instance owned by a user is found by the user's number and the model's name, in a map
    // separate from the one for objects.
    ObjectWorld::Get().hUserInstances[{7, "Stateful"}] = onUser;

    for (AIInstance *instance : {onObject, onUser}) {
        aRecorded.clear();
        // One frame runs before the handler, which then expects to find the initial state, Idle.
        ASSERT_TRUE(instance->RunOneFrame());
        ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));
        EXPECT_EQ(aRecorded, std::vector<std::string>{"string:Idle"});
        // The requested change is carried out here: Idle is left, Run becomes the current state
        // and its script records one more text.
        ASSERT_TRUE(pMessages->FlushAIMessages());
        EXPECT_STREQ(instance->GetCurrentStateName(), "Run");
        EXPECT_EQ(aRecorded, (std::vector<std::string>{"string:Idle", "string:entered Run"}));
    }
}

// A plug-in function that reports what it received and answers with the
// results the test asks for.
struct NativeProbe
{
    // Starts at a number that no call can report as its argument count.
    static inline int iCount = -1;
    static inline std::vector<std::string> aSeen;
    // Only the first 32 of these are copied into the results; the values stay set between calls
    // until a test overwrites them.
    static inline KVRX::AIVariable aAnswer[40];
    static inline int iAnswerCount = 0;

    static int Callback(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
    {
        iCount = count;
        // Only the latest call is kept, so a handler that calls the function several times leaves
        // the arguments of its last call.
        aSeen.clear();
        // All 32 slots are read whatever count says, so the caller has to provide that many. Slots
        // of another type, nil included, are noted as "nil", which keeps each text at the index of
        // its argument.
        for (int i = 0; i < 32; ++i) {
            KVRX::AIVariable const &value = arguments[i];
            switch (value.GetType()) {
            case KVRX::AIVariable::eTypeNumber:
                aSeen.push_back("number:" + std::to_string(int(value.GetNumberValue())));
                break;
            case KVRX::AIVariable::eTypeString:
                aSeen.push_back(std::string("string:") + value.GetStringValue());
                break;
            case KVRX::AIVariable::eTypeBoolean:
                aSeen.push_back(value.GetBooleanValue() ? "boolean:true" : "boolean:false");
                break;
            case KVRX::AIVariable::eTypeHandle:
                aSeen.push_back("handle:" + std::to_string(uintptr_t(value.GetHandleValue())));
                break;
            default:
                aSeen.push_back("nil");
                break;
            }
        }
        // Writes all 32 result slots independently of the count returned, which lets a test
        // announce more or fewer results than it filled in.
        for (int i = 0; i < 32; ++i)
            results[i] = aAnswer[i];
        return iAnswerCount;
    }
};

// Offers two functions: "call" reaches the probe, while "empty" has no callback at all, to show
// what a script gets from such an entry.
class ProbePackage : public KVRX::AIPackage
{
public:
    char const *GetName() override { return "probe"; }
    unsigned int GetFunctionCount() override { return 2; }
    unsigned int GetConstantCount() override { return 0; }
    // The pointer leads into the member array, so it is good only as long as the package object
    // exists.
    KVRX::AIFunction const *GetFunctionAt(unsigned int i) override { return &aFunctions[i]; }
    KVRX::AIConstant const *GetConstantAt(unsigned int) override { return nullptr; }
    KVRX::AIFunction aFunctions[2] = {{"call", NativeProbe::Callback, nullptr, nullptr, nullptr, nullptr},
                                      {"empty", nullptr, nullptr, nullptr, nullptr, nullptr}};
};

class ProbePlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return 0x01090100; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 1; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return &oPackage; }
    // Held by value, so the package GetAIPackageAt hands out lives exactly as long as the plug-in.
    ProbePackage oPackage;
};

// Done-when 3: 40 Lua arguments arrive as the first 32 of the right types,
// results come back in order and stop at the first unknown type.
TEST_F(AIPackageTest, NativeFunctionsGetThirtyTwoTypedArgumentsAndGiveTheirResultsInOrder)
{
    ProbePlugin plugin;
    ASSERT_TRUE(pStack->RegisterNativePlugin(&plugin));
    AIModel *model = NewModel("Native");
    // The call passes 40 values: true, a text, an object handle, nil, a table and the numbers 6 to
    // 40. Each number equals its own position, so slot i must show i + 1 and a shifted or skipped
    // argument would be noticed.
    AddHandler(
        model, "onGo", "",
        "local h = this.getObject() "
        "record(probe.call(true, 'text', h, nil, {}, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
        "20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40))");
    // In a direct call the first argument is the function's index and the rest go to the callback.
    // Index 0 is "call", 1 is "empty", and -1 and 2 lie outside the table. A numeric text is
    // accepted as an index, so '0', 1 runs "call" with one argument.
    AddHandler(model, "onMore", "",
               "record(probe.call()) record(probe.empty()) record(ai.callNativePluginFunction(-1)) "
               "record(ai.callNativePluginFunction(2)) record(ai.callNativePluginFunction('0', 1))");
    AIInstance *instance = NewInstance(model);
    instance->SetObject(NewObject(1, 13));

    NativeProbe::aAnswer[0].SetNil();
    NativeProbe::aAnswer[1].SetNumberValue(2.5f);
    NativeProbe::aAnswer[2].SetStringValue("back");
    NativeProbe::aAnswer[3].SetBooleanValue(true);
    // 1 is the number under which the object's handle reached the callback, as checked below, so
    // giving it back must yield a handle to an object, kind 2.
    NativeProbe::aAnswer[4].SetHandleValue(reinterpret_cast<void *>(uintptr_t(1)));
    // The interface reads a string without text as the empty text.
    NativeProbe::aAnswer[5].SetStringValue(nullptr);
    NativeProbe::iAnswerCount = 6;
    ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));

    // The callback is told 32 and not 40, so the count agrees with the slots that were filled.
    EXPECT_EQ(NativeProbe::iCount, 32);
    ASSERT_EQ(NativeProbe::aSeen.size(), 32u);
    EXPECT_EQ(NativeProbe::aSeen[0], "boolean:true");
    EXPECT_EQ(NativeProbe::aSeen[1], "string:text");
    EXPECT_EQ(NativeProbe::aSeen[2], "handle:1");
    EXPECT_EQ(NativeProbe::aSeen[3], "nil");
    EXPECT_EQ(NativeProbe::aSeen[4], "nil") << "a Lua table has no native form";
    // The 33rd Lua argument is the last to arrive.
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(NativeProbe::aSeen[i], "number:" + std::to_string(i + 1));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"nil", "number:2.5", "string:back", "boolean:true",
                                                   "handle:2", "string:"}));

    // A result of no known type ends the results; a count above 32 counts
    // as 32; a function without a callback and indexes out of the table
    // give nothing.
    NativeProbe::aAnswer[1].SetHandleValue(nullptr);
    // The variable's type is kept in its first byte, which is overwritten with a value that is
    // none of the known types. Slot 0 still holds nil, so a call gives that single nil, and slots
    // 2 to 5 are not reached although they are still set.
    reinterpret_cast<uint8_t *>(&NativeProbe::aAnswer[1])[0] = 0x41;
    NativeProbe::iAnswerCount = 99;
    aRecorded.clear();
    ASSERT_TRUE(instance->CallHandler("onMore", 0, nullptr));
    // One text for each record call in onMore: the two calls that reach the callback give the nil
    // of slot 0, and the three between them give no value at all.
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"nil", "(nothing)", "(nothing)", "(nothing)", "nil"}));
    // Comes from the last call, where only the 1 after the index counts as an argument.
    EXPECT_EQ(NativeProbe::iCount, 1);
}

} // namespace

}  // namespace AIScriptAPI_AITests
