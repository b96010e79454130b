#include "script/AIScriptTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

class AIInstanceTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        // A test package the handlers call to reach into the engine.
        lua_State *L = pStack->GetLuaState();
        lua_register(L, "trace", Trace);
        lua_register(L, "callOther", CallOther);
        lua_register(L, "isHandleValid", IsHandleValid);
        lua_register(L, "poolCursor", PoolCursor);
        lua_register(L, "takeFromPool", TakeFromPool);
    }

    // trace(text): records which hook ran.
    static int Trace(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }
    // callOther(...): runs the other instance's onPing handler from inside a
    // handler, as an event handled at once does; gives whether the call ran
    // and its own arguments as they are after it.
    static int CallOther(lua_State *L)
    {
        int const given = lua_gettop(L);
        bool const ran = gTest->pOther->CallHandler("onPing", 0, nullptr);
        if (lua_gettop(L) != given)
            return luaL_error(L, "the call left %d values for %d", lua_gettop(L), given);
        lua_pushboolean(L, ran);
        lua_insert(L, 1);
        return given + 1;
    }
    static int IsHandleValid(lua_State *L)
    {
        lua_pushboolean(L, gTest->pStack->GetHandleValue(L, 1) != nullptr);
        return 1;
    }
    static int PoolCursor(lua_State *L)
    {
        lua_pushnumber(L, KVRX::AIVariable::iStringPoolCursor);
        return 1;
    }
    static int TakeFromPool(lua_State *)
    {
        KVRX::AIVariable::GetStringPoolBufferAndCopy("pooled text");
        return 0;
    }

    static inline AIInstanceTest *gTest = nullptr;
    AIInstance *pOther = nullptr;
    std::vector<std::string> aTrace;
};

TEST_F(AIInstanceTest, AHandlerStoresItsArgumentsInItsVariables)
{
    AIModel *model = NewModel("Receiver");
    AddVariable(model, "n", AIVariable::eTypeNumber);
    AddVariable(model, "s", AIVariable::eTypeString);
    AddVariable(model, "b", AIVariable::eTypeBoolean);
    AddVariable(model, "o", AIVariable::eTypeObject);
    AddVariable(model, "gone", AIVariable::eTypeBoolean);
    AddHandler(model, "onSet", "a, b, c, d, e",
               "this.n(a) this.s(b) this.b(c) this.o(d) this.gone(e == nil)");
    AIInstance *instance = NewInstance(model);

    Object *target = NewObject(5, 50);
    Object *destroyed = NewObject(5, 51);
    ObjectWorld::Get().hObjects[destroyed].bAlive = false;
    AIVariable args[5];
    args[0].SetNumberValue(1.1f);
    args[1].SetStringValue(String("text"));
    args[2].SetBooleanValue(true);
    args[3].SetObjectValue(target);
    args[4].SetObjectValue(nullptr);
    args[4] = AIVariable();
    args[4].SetObjectValue(destroyed);

    ASSERT_TRUE(instance->CallHandler("onSet", 5, args));
    EXPECT_EQ(instance->GetVariable(String("n"))->GetNumberValue(), 1.1f); // rounded back to float
    EXPECT_STREQ(instance->GetVariable(String("s"))->GetStringValue()->GetBuffer(), "text");
    EXPECT_TRUE(instance->GetVariable(String("b"))->GetBooleanValue());
    EXPECT_EQ(instance->GetVariable(String("o"))->GetObjectValue(), target);
    EXPECT_TRUE(instance->GetVariable(String("gone"))->GetBooleanValue());
    // The outermost call ended: handles cleared, no instance running.
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 0u);
    EXPECT_EQ(AIInstance::GetRunningInstance(), nullptr);
    EXPECT_EQ(pStack->GetAIInstance(), nullptr);
}

TEST_F(AIInstanceTest, VariablesOfEveryKindReadBackThroughTheirGeneratedFunctions)
{
    AIModel *model = NewModel("Reader");
    AddVariable(model, "count", AIVariable::eTypeNumber).SetNumberValue(3);
    AddVariable(model, "name", AIVariable::eTypeString).SetStringValue(String("abc"));
    AddVariable(model, "list", AIVariable::eTypeTable);
    AddVariable(model, "report", AIVariable::eTypeString);
    AddHandler(
        model, "onRead", "",
        "this.report(tostring(this.count() + 1) .. this.name() .. tostring(isHandleValid(this.list())) .. "
        "tostring(this.missing))");
    AIInstance *instance = NewInstance(model);
    ASSERT_TRUE(instance->CallHandler("onRead", 0, nullptr));
    EXPECT_STREQ(instance->GetVariable(String("report"))->GetStringValue()->GetBuffer(), "4abctruenil");
}

TEST_F(AIInstanceTest, ANestedCallRestoresThisAndKeepsHandlesAndPoolUntilTheOutermostEnds)
{
    AIModel *outer = NewModel("Outer");
    AddVariable(outer, "mark", AIVariable::eTypeString);
    AddVariable(outer, "handleKept", AIVariable::eTypeBoolean);
    AddVariable(outer, "poolKept", AIVariable::eTypeBoolean);
    AddHandler(outer, "onGo", "",
               "local me = this.getObject() takeFromPool() local cursor = poolCursor() "
               "callOther() "
               "this.mark('outer') this.handleKept(isHandleValid(me)) this.poolKept(poolCursor() == cursor)");
    AIModel *inner = NewModel("Inner");
    AddVariable(inner, "mark", AIVariable::eTypeString);
    AddHandler(inner, "onPing", "", "this.mark('inner') trace(tostring(this == Inner))");

    AIInstance *a = NewInstance(outer);
    a->SetObject(NewObject(1, 10));
    pOther = NewInstance(inner);

    ASSERT_TRUE(a->CallHandler("onGo", 0, nullptr));
    EXPECT_STREQ(a->GetVariable(String("mark"))->GetStringValue()->GetBuffer(), "outer");
    EXPECT_STREQ(pOther->GetVariable(String("mark"))->GetStringValue()->GetBuffer(), "inner");
    EXPECT_TRUE(a->GetVariable(String("handleKept"))->GetBooleanValue());
    EXPECT_TRUE(a->GetVariable(String("poolKept"))->GetBooleanValue());
    EXPECT_EQ(aTrace, std::vector<std::string>{"true"});
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 0u);
}

// Handler names come from buffers that callers reuse (message name slots),
// and scripts may replace a model's table or the Lua state may be made
// anew: every call must find the function by the name it is given now.
TEST_F(AIInstanceTest, EachCallFindsItsHandlerByTheCurrentNameAndTable)
{
    AIModel *model = NewModel("Swap");
    AddHandler(model, "onA", "", "trace('a')");
    AddHandler(model, "onB", "", "trace('b')");
    AIInstance *instance = NewInstance(model);

    char name[8] = "onA";
    ASSERT_TRUE(instance->CallHandler(name, 0, nullptr));
    memcpy(name, "onB", 4);
    ASSERT_TRUE(instance->CallHandler(name, 0, nullptr));
    memcpy(name, "onA", 4);
    ASSERT_TRUE(instance->CallHandler(name, 0, nullptr));

    lua_State *L = pStack->GetLuaState();
    ASSERT_EQ(luaL_dostring(L, "Swap = { onA = function() trace('new ' .. tostring(this == Swap)) end }"), 0);
    ASSERT_TRUE(instance->CallHandler("onA", 0, nullptr));
    // The new table has no onB: the call fails quietly.
    EXPECT_FALSE(instance->CallHandler("onB", 0, nullptr));

    // A new Lua state: the model registers again on its next call (its
    // compiled handlers were dropped at the first registration), and names
    // are found in the new state's tables.
    ASSERT_TRUE(pStack->Reinit());
    L = pStack->GetLuaState();
    lua_register(L, "trace", Trace);
    instance->CallHandler(name, 0, nullptr);
    ASSERT_EQ(luaL_dostring(L, "function Swap.onA() trace('again ' .. tostring(this == Swap)) end"), 0);
    ASSERT_TRUE(instance->CallHandler(name, 0, nullptr));
    EXPECT_EQ(aTrace, (std::vector<std::string>{"a", "b", "a", "new true", "again true"}));
}

// The handler called last is tried first by its name: a prefix of it, a
// longer name starting with it and the empty name are other names, and a
// handler removed from the model is refused although its Lua function is
// still there, while the others move to new places and are still found.
TEST_F(AIInstanceTest, TheLastHandlerCalledNeverAnswersForAnotherName)
{
    AIModel *model = NewModel("Last");
    for (char const *name : {"onA", "onB", "onC", "onBB"})
        AddHandler(model, name, "", (std::string("trace('") + name + "')").c_str());
    AIInstance *instance = NewInstance(model);

    struct Step
    {
        char const *sRemove;
        char const *sName;
        bool bCalled;
    };
    Step const steps[] = {
        {nullptr, "onB", true},
        {nullptr, "on", false},
        {nullptr, "onBB", true},
        {nullptr, "onB", true},
        {nullptr, "onBBB", false},
        {nullptr, "", false},
        {nullptr, "onBx", false},
        {nullptr, "onC", true},
        // Removing one before them moves onB and onC down a place.
        {"onA", "onC", true},
        {nullptr, "onA", false},
        {nullptr, "onB", true},
        {"onBB", "onC", true},
        // The last one named goes: its place is past the end now.
        {"onC", "onC", false},
        {nullptr, "onB", true},
    };
    std::vector<std::string> expected;
    char buffer[8];
    for (Step const &step : steps) {
        if (step.sRemove != nullptr)
            model->RemoveHandler(String(step.sRemove));
        // One buffer for every name, as message delivery passes them.
        snprintf(buffer, sizeof(buffer), "%s", step.sName);
        EXPECT_EQ(instance->CallHandler(buffer, 0, nullptr), step.bCalled) << step.sName;
        if (step.bCalled)
            expected.push_back(step.sName);
    }
    EXPECT_EQ(aTrace, expected);
}

// An event can reach an instance before its first frame: the instance is
// initialised first, once.
TEST_F(AIInstanceTest, AHandlerCalledBeforeTheFirstFrameInitialisesTheInstanceOnce)
{
    AIModel *model = NewModel("Early");
    AddHandler(model, "onInit", "", "trace('init')", false);
    AddHandler(model, "onCustom", "", "trace('custom')", true);
    AIInstance *instance = NewInstance(model);
    EXPECT_TRUE(instance->CallHandler("onCustom", 0, nullptr));
    EXPECT_TRUE(instance->CallHandler("onCustom", 0, nullptr));
    EXPECT_EQ(aTrace, (std::vector<std::string>{"init", "custom", "custom"}));
}

// A call from inside a handler, with values on the caller's Lua stack, to
// a model whose global is no longer a table fails quietly: nothing below
// the call is taken for the function, and the caller's values stay.
TEST_F(AIInstanceTest, ANestedCallToAModelWhoseTableIsGoneLeavesTheCallersValues)
{
    AIModel *outer = NewModel("Outer");
    AddHandler(outer, "onGo", "",
               "local ran, a, b = callOther('first', 'second') "
               "trace(tostring(ran) .. ' ' .. a .. ' ' .. b)");
    AIModel *gone = NewModel("Gone");
    AddHandler(gone, "onPing", "", "trace('ping')");
    AIInstance *instance = NewInstance(outer);
    pOther = NewInstance(gone);
    ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));
    ASSERT_EQ(luaL_dostring(pStack->GetLuaState(), "Gone = 'not a table'"), 0);
    ASSERT_TRUE(instance->CallHandler("onGo", 0, nullptr));
    EXPECT_EQ(aTrace, (std::vector<std::string>{"ping", "true first second", "false first second"}));
    EXPECT_EQ(CountLines('W', "Lua error"), 0);
}

TEST_F(AIInstanceTest, TheFirstFrameOnlyInitialisesAndLaterFramesLoop)
{
    AIModel *model = NewModel("Walker");
    AddHandler(model, "onInit", "", "trace('init')", false);
    AddHandler(model, "onEnterFrame", "", "trace('frame')", false);
    AddHandler(model, "onCustom", "", "trace('custom')", true);
    AddState(model, "Idle", "trace('enter Idle')", "trace('loop Idle')", "trace('leave Idle')");
    AddState(model, "Run", "trace('enter Run')", "trace('loop Run')", nullptr);
    model->GetState(String("Run"))->SetOnLeaveScriptAsEmpty(true);
    uint32_t idle;
    ASSERT_TRUE(model->GetStateIndex(String("Idle"), idle));
    model->SetStateAsInitial(idle);

    AIInstance *instance = NewInstance(model);
    EXPECT_STREQ(instance->GetCurrentStateName(), "Idle");
    EXPECT_TRUE(instance->RunOneFrame());
    // Right after SetModel the initial state is current, so the first
    // initialisation leaves it before entering it again.
    EXPECT_EQ(aTrace, (std::vector<std::string>{"leave Idle", "init", "enter Idle"}));
    aTrace.clear();
    EXPECT_TRUE(instance->RunOneFrame());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"frame", "loop Idle"}));

    aTrace.clear();
    EXPECT_TRUE(instance->CallState("Idle")); // already current: nothing runs
    EXPECT_TRUE(instance->CallState("Run"));
    EXPECT_TRUE(instance->CallState("Idle")); // Run's onLeave is flagged empty
    EXPECT_FALSE(instance->CallState("Nowhere"));
    EXPECT_TRUE(instance->CallHandler("onCustom", 0, nullptr));
    EXPECT_EQ(aTrace, (std::vector<std::string>{"leave Idle", "enter Run", "enter Idle", "custom"}));

    instance->Enable(false);
    EXPECT_FALSE(instance->RunOneFrame());
    EXPECT_FALSE(instance->CallHandler("onCustom", 0, nullptr));
}

TEST_F(AIInstanceTest, AStateWhoseLeaveHookIsMissingInLuaBlocksChanges)
{
    AIModel *model = NewModel("Stuck");
    AddState(model, "A", "trace('enter A')", nullptr, nullptr); // onLeave not flagged empty, no code
    AddState(model, "B", "trace('enter B')", nullptr, nullptr);
    AIInstance *instance = NewInstance(model);
    Lines().clear();
    ASSERT_TRUE(instance->CallState("A"));
    EXPECT_FALSE(instance->CallState("B"));
    EXPECT_STREQ(instance->GetCurrentStateName(), "A");
    // Nor does A define onLoop: the frames call it, fail and say nothing.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(instance->RunOneFrame());
    EXPECT_EQ(aTrace, std::vector<std::string>{"enter A"});
    EXPECT_EQ(CountLines('W', ""), 0);
}

// An instance on an object initialises with onInit, then onActivate when the
// object is active, then the initial state's onEnter; later activations and
// deactivations of the object reach its handlers.
TEST_F(AIInstanceTest, InitialisingOnAnActiveObjectActivatesBeforeEnteringTheFirstState)
{
    AIModel *model = NewModel("Lamp");
    AddTracedLifeCycle(model, "Off");

    struct Case
    {
        char const *what;
        bool hasOwner;
        bool active;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {"an active object", true, true, {"init", "activate", "enter Off"}},
        {"an inactive object", true, false, {"init", "enter Off"}},
        {"a user's instance", false, false, {"init", "enter Off"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        AIInstance *instance = NewInstance(model);
        if (c.hasOwner) {
            Object *owner = NewObject(3, 30);
            owner->SetActive(c.active);
            instance->SetObject(owner);
        }
        aTrace.clear();
        EXPECT_TRUE(instance->RunOneFrame());
        EXPECT_EQ(aTrace, c.expected);
    }

    // Activation of an object whose AI has not run yet initialises it.
    AIInstance *late = NewInstance(model);
    Object *owner = NewObject(3, 31);
    owner->SetActive(true);
    late->SetObject(owner);
    aTrace.clear();
    late->OnObjectActivate();
    late->OnObjectDeactivate();
    late->OnObjectActivate();
    EXPECT_EQ(aTrace, (std::vector<std::string>{"init", "activate", "enter Off", "deactivate", "activate"}));
}

TEST_F(AIInstanceTest, NoCurrentGameMeansNothingRuns)
{
    AIModel *model = NewModel("Idle");
    AddHandler(model, "onPoke", "", "trace('poke')");
    AIInstance *instance = NewInstance(model);
    pKernel->SetCurrentGame(nullptr);
    EXPECT_FALSE(instance->CallHandler("onPoke", 0, nullptr));
    EXPECT_TRUE(aTrace.empty());
    pKernel->SetCurrentGame(pGame);
    EXPECT_TRUE(instance->CallHandler("onPoke", 0, nullptr));
    EXPECT_FALSE(instance->CallHandler("onUnknown", 0, nullptr));
}

TEST_F(AIInstanceTest, OverridesSaveAsNameValuePairsAndOldRecordsHoldTwoLists)
{
    AIModel *model = NewModel("Saved");
    AddVariable(model, "alpha", AIVariable::eTypeNumber);
    AddVariable(model, "beta", AIVariable::eTypeString);
    AIInstance *instance = NewInstance(model);
    instance->CreateVariableOverride(String("alpha"))->SetNumberValue(7);
    instance->CreateVariableOverride(String("beta"))->SetStringValue(String("b"));
    EXPECT_EQ(instance->CreateVariableOverride(String("alpha")), nullptr);
    EXPECT_EQ(instance->CreateVariableOverride(String("gamma")), nullptr);
    instance->Reinit();
    EXPECT_EQ(instance->GetVariable(String("alpha"))->GetNumberValue(), 7.0f);

    TestSupport::TempFolder folder;
    std::string const path = folder / "overrides.bin";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(instance->Save(file));
        ASSERT_TRUE(instance->Save(file)); // a second list, as old records hold
        ASSERT_TRUE(file.Close());
    }
    struct Case
    {
        unsigned char version;
        bool result;
    };
    // Version 2 reads both lists, so the second finds its names present.
    for (Case c : {Case{3, true}, Case{2, false}}) {
        SCOPED_TRACE(int(c.version));
        AIInstance *loaded = NewInstance(model);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_EQ(loaded->Load(file, c.version), c.result);
        EXPECT_EQ(loaded->GetVariableOverride(String("alpha"))->GetNumberValue(), 7.0f);
        EXPECT_STREQ(loaded->GetVariableOverride(String("beta"))->GetStringValue()->GetBuffer(), "b");
    }
}

} // namespace
