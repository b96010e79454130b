/*
 * Checks the native callbacks that send events to an object's AI models and that manage its
 * models, variables and banks. A test passes records to a loaded test plug-in through Call and
 * reads the first answer with Result or Text; the effect on the script side shows in aRecorded,
 * which the walker's Lua handlers fill. Immediate events record during the call, whereas sent and
 * posted ones record only when Frames lets the game run. Every Call replaces the previous results,
 * so an answer needed later has to be copied. Error lines in the log are counted to show which
 * arguments were refused.
 */
#include "tests/scriptapi/lua/SceneEventFixture.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "tests/scriptapi/ContainerVariables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_ObjectEventTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeTestSupport;
using Value = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;
using Texts = std::vector<std::string>;

namespace EventId {
// Events and model queries take a model's name in different forms: the event calls accept both
// "Walker" and "Bots/Walker", hasAIModel only the short form, and enabling or removing a model
// only the whole one.
constexpr unsigned int sendEvent = 0x60981D3Bu;
constexpr unsigned int postEvent = 0xCD0AC2A3u;
constexpr unsigned int addAIModel = 0x8FC8F3ECu;
constexpr unsigned int removeAIModel = 0x42D9BBB7u;
constexpr unsigned int getAIModelCount = 0x15BA28D3u;
constexpr unsigned int getAIModelNameAt = 0xA2C29C76u;
constexpr unsigned int hasAIModel = 0x4F34A55Bu;
constexpr unsigned int hasAIEventHandler = 0xB28114A1u;
constexpr unsigned int getAIVariable = 0x4C197394u;
constexpr unsigned int setAIVariable = 0x38A7BFD8u;
constexpr unsigned int getAIState = 0x9D1006E1u;
constexpr unsigned int setSoundBank = 0x68796CA1u;
constexpr unsigned int setAnimBank = 0x48484C56u;
constexpr unsigned int sendEventImmediate = 0xE7850B96u;
constexpr unsigned int enableAIModel = 0x3C356EA3u;
} // namespace EventId

// The container callbacks the handles of AI variables are used with.
namespace ContainerId {
constexpr unsigned int tableGetSize = 0x1e327295u;
constexpr unsigned int tableGetAt = 0xfdf16c72u;
constexpr unsigned int hashtableGetSize = 0xF1FA5EEFu;
constexpr unsigned int hashtableGet = 0xB2F5BD3Bu;
constexpr unsigned int xmlGetRootElement = 0xCC3FFF50u;
} // namespace ContainerId

// These texts are compared as whole lines, so they must match the engine's wording to the letter.
// The sending calls put the function's name in front; posted events log the text alone.
char const kUnsupported[] = "Unsupported argument : please contact support (because it should be)";
char const kBadHandle[] = "Unsupported handle argument type : only use object handles";

// Object 0 runs the model "Bots/Walker", object 1 runs nothing. The
// walker's handler onArgs records its arguments as one text (objects by the
// test's name), onCount their number.
class NativeObjectEventTest : public TestSupport::SceneEventFixture
{
protected:
    // The order matters: the model gets its handlers, variables and initial state before AddObject
    // puts it on an object, and the plug-in is loaded last, once pStack exists for it to use.
    void SetUp() override
    {
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_Object::GetPackage());
        pWalker = NewModel("Bots/Walker");
        // select('#', ...) counts nil arguments as well, so a nil in the middle or at the end
        // shows up in the text instead of cutting it short. The result is recorded as a string,
        // which is why the expected texts carry single quotes inside.
        AddHandler(pWalker, "onArgs", "...",
                   "local s = '' for i = 1, select('#', ...) do local v = select(i, ...) "
                   "if type(v) == 'userdata' then v = who(v) end "
                   "s = s .. (i > 1 and ' ' or '') .. tostring(v) end record(s)");
        // Records a number, so it appears without the inner quotes: "0" or "64".
        AddHandler(pWalker, "onCount", "...", "record(select('#', ...))");
        // One variable for each type the type test writes to, with start values that a test can
        // tell from the ones it stores.
        AddVariable(pWalker, "nSpeed", EngineValue::eTypeNumber).SetNumberValue(1.0f);
        AddVariable(pWalker, "sName", EngineValue::eTypeString).SetStringValue(String("w"));
        AddVariable(pWalker, "bOn", EngineValue::eTypeBoolean).SetBooleanValue(false);
        AddVariable(pWalker, "hTarget", EngineValue::eTypeObject).SetObjectValue(nullptr);
        AddState(pWalker, "Idle", nullptr, nullptr, nullptr);
        uint32_t index = 0;
        // SetStateAsInitial takes an index, not a name, so the lookup has to succeed first.
        ASSERT_TRUE(pWalker->GetStateIndex(String("Idle"), index));
        pWalker->SetStateAsInitial(index);
        AddObject(1, {pWalker});
        AddObject(2);
        ASSERT_TRUE(oPlugin.Load(pStack));
    }

    void TearDown() override
    {
        // The plug-in was loaded with pStack, so it is unloaded before the base fixture takes its
        // scene down.
        oPlugin.Unload();
        SceneEventFixture::TearDown();
    }

    // Makes a fresh temporary handle at each call, so two records for the same object need not be
    // equal; tests compare the object behind the handle instead.
    Value Obj(size_t i)
    {
        return HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleObject, aObjects[i], false));
    }
    Value SceneHandle()
    {
        return HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleScene, pScene, false));
    }

    int Call(unsigned int id, std::vector<Value> const &arguments) { return oPlugin.Call(id, arguments); }
    // Refers to the plug-in's own result record, which the next Call overwrites.
    Value const &Result() const { return oPlugin.aResults[0]; }
    // A result that holds no string gives the empty text, so "" stands both for an empty string
    // and for no string at all.
    std::string Text() const
    {
        char const *text = Result().GetStringValue();
        return text != nullptr ? text : "";
    }

    AIModel *pWalker = nullptr;
    TestPluginCaller oPlugin;
};

TEST_F(NativeObjectEventTest, QueuedEventsCarryTheirArgumentsInOrder)
{
    // The first three records address the object, the model and the handler; only those after them
    // reach the handler. The nil among them must keep its place and not end the list.
    Value const nil;
    EXPECT_EQ(Call(EventId::sendEvent,
                   {Obj(0), "Bots/Walker", "onArgs", nil, 2.0f, "a", true, SceneHandle(), Obj(1)}),
              0);
    // Nothing runs before the game delivers its messages; the scene handle is
    // dropped with one error and the others close up.
    EXPECT_TRUE(aRecorded.empty());
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEvent: ") + kBadHandle), 1);
    EXPECT_EQ(Frames(), (Texts{"'nil 2 a true obj1'"}));

    // No extra argument: the message holds the event name alone.
    Call(EventId::sendEvent, {Obj(0), "Walker", "onCount"});
    // Counting shows that neither the object nor the names leak into the handler's arguments.
    EXPECT_EQ(Frames(), (Texts{"0"}));

    // A record of an unknown type is skipped with the other error.
    Value odd;
    // Puts a value that is no known type straight into the record's first byte, where this test
    // relies on the type being kept. Going through unsigned char makes the write allowed for any
    // object.
    reinterpret_cast<unsigned char *>(&odd)[0] = 7;
    Call(EventId::sendEvent, {Obj(0), "Walker", "onArgs", odd, 1.0f});
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEvent: ") + kUnsupported), 1);
    // The number after the skipped record moves up to be the first argument.
    EXPECT_EQ(Frames(), (Texts{"'1'"}));

    // Without an object nothing is queued; without the model nothing runs.
    Call(EventId::sendEvent, {SceneHandle(), "Walker", "onCount", 1.0f});
    Call(EventId::sendEvent, {Obj(1), "Walker", "onCount", 1.0f});
    EXPECT_EQ(Frames(), Texts{});
}

TEST_F(NativeObjectEventTest, PostedEventsArriveAfterTheirDelayInPostingOrder)
{
    // Frames last 10 ms: 25 ms are over during the third frame, 15 ms during
    // the second.
    Call(EventId::postEvent, {Obj(0), 0.025f, "Walker", "onArgs", "first", 1.0f});
    // Same delay as the post before it, to show that posting order decides a tie. Its scene handle
    // is refused while posting, so the error is already logged before any frame runs.
    Call(EventId::postEvent, {Obj(0), 0.025f, "Walker", "onArgs", "second", SceneHandle()});
    Call(EventId::postEvent, {Obj(0), 0.015f, "Bots/Walker", "onArgs", "early"});
    // Posted events name no function in their lines.
    EXPECT_EQ(CountExactLines('E', kBadHandle), 1);
    // After these four calls 10, 20, 30 and 40 ms have passed. The event posted last arrives first
    // because its delay is shorter, and the empty fourth frame shows that each event is delivered
    // once.
    EXPECT_EQ(Frames(), Texts{});
    EXPECT_EQ(Frames(), (Texts{"'early'"}));
    EXPECT_EQ(Frames(), (Texts{"'first 1'", "'second'"}));
    EXPECT_EQ(Frames(), Texts{});
}

TEST_F(NativeObjectEventTest, AnImmediateEventRunsAtOnceWithAtMostSixtyFourArguments)
{
    Value const nil;
    aRecorded.clear();
    Call(EventId::sendEventImmediate,
         {Obj(0), "Bots/Walker", "onArgs", 1.5f, "b", nil, SceneHandle(), false});
    // Already recorded without a frame; the refused scene handle leaves no gap between nil and
    // false.
    EXPECT_EQ(aRecorded, (Texts{"'1.5 b nil false'"}));
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEventImmediate: ") + kBadHandle), 1);

    // The limit covers only the event's own arguments: 73 records are passed, three of them
    // address the handler, and of the other 70 the last six are dropped with one line in the log.
    std::vector<Value> arguments{Obj(0), "Walker", "onCount"};
    for (int i = 0; i < 70; ++i)
        arguments.push_back(float(i));
    aRecorded.clear();
    Call(EventId::sendEventImmediate, arguments);
    EXPECT_EQ(aRecorded, (Texts{"64"}));
    EXPECT_EQ(CountExactLines(
                  'E', "object.sendEventImmediate: Too many arguments (max 64) : the others are ignored"),
              1);

    // Objects without the model, or without AI, run nothing and log nothing.
    size_t const lines = Lines().size();
    aRecorded.clear();
    Call(EventId::sendEventImmediate, {Obj(1), "Walker", "onCount"});
    Call(EventId::sendEventImmediate, {Obj(0), "Runner", "onCount"});
    EXPECT_TRUE(aRecorded.empty());
    EXPECT_EQ(Lines().size(), lines);
}

TEST_F(NativeObjectEventTest, ModelsAreFoundByTheirLuaNameOrTheirWholeName)
{
    // Of the two names that both reach the model in an event, only the Lua name counts here.
    struct Case
    {
        unsigned int iId;
        char const *pModel;
        bool bExpected;
    } const cases[] = {
        {EventId::hasAIModel, "Walker", true},
        {EventId::hasAIModel, "Bots/Walker", false},
        {EventId::hasAIModel, "Runner", false},
    };
    for (Case const &c : cases) {
        ASSERT_EQ(Call(c.iId, {Obj(0), c.pModel}), 1);
        EXPECT_EQ(Result().GetBooleanValue(), c.bExpected) << c.pModel;
    }
    Call(EventId::hasAIEventHandler, {Obj(0), "Walker", "onArgs"});
    EXPECT_TRUE(Result().GetBooleanValue());
    Call(EventId::hasAIEventHandler, {Obj(0), "Walker", "onNothing"});
    EXPECT_FALSE(Result().GetBooleanValue());
    Call(EventId::getAIModelCount, {Obj(0)});
    EXPECT_EQ(Result().GetNumberValue(), 1.0f);
    // The answer is the whole name, the form that enableAIModel and removeAIModel need. An index
    // below the range gives an empty name.
    Call(EventId::getAIModelNameAt, {Obj(0), 0.0f});
    EXPECT_EQ(Text(), "Bots/Walker");
    Call(EventId::getAIModelNameAt, {Obj(0), -1.0f});
    EXPECT_EQ(Text(), "");
    // The instance enters its initial state at its first call.
    Call(EventId::getAIState, {Obj(0), "Walker"});
    EXPECT_EQ(Text(), "");
    Call(EventId::sendEventImmediate, {Obj(0), "Walker", "onCount"});
    Call(EventId::getAIState, {Obj(0), "Walker"});
    EXPECT_EQ(Text(), "Idle");

    // Disabled instances run no handler; enabling takes the whole name.
    Call(EventId::enableAIModel, {Obj(0), "Walker", false});
    // The short name matched nothing, so the instance is still enabled, though GetAIInstance
    // itself finds it by that short name.
    EXPECT_TRUE(aObjects[0]->GetAIController()->GetAIInstance(String("Walker"))->IsEnabled());
    Call(EventId::enableAIModel, {Obj(0), "Bots/Walker", false});
    EXPECT_FALSE(aObjects[0]->GetAIController()->GetAIInstance(String("Walker"))->IsEnabled());
    // The onCount call made for the state check has left an entry; without clearing it the list
    // could not be empty.
    aRecorded.clear();
    Call(EventId::sendEventImmediate, {Obj(0), "Walker", "onCount"});
    EXPECT_TRUE(aRecorded.empty());
    Call(EventId::enableAIModel, {Obj(0), "Bots/Walker", true});

    // Removal needs the whole name; the last instance takes the controller.
    Call(EventId::removeAIModel, {Obj(0), "Walker"});
    Call(EventId::getAIModelCount, {Obj(0)});
    // Still 1, because the short name removed nothing.
    EXPECT_EQ(Result().GetNumberValue(), 1.0f);
    Call(EventId::removeAIModel, {Obj(0), "Bots/Walker"});
    EXPECT_EQ(aObjects[0]->GetAIController(), nullptr);
    Call(EventId::getAIModelCount, {Obj(0)});
    // With the controller gone the count is answered as 0.
    EXPECT_EQ(Result().GetNumberValue(), 0.0f);

    // A model that cannot be found leaves an empty controller.
    Call(EventId::addAIModel, {Obj(1), "NoSuchModel"});
    EXPECT_FALSE(Result().GetBooleanValue());
    // The call fails and yet changes the object: it now has a controller with no instance in it.
    EXPECT_NE(aObjects[1]->GetAIController(), nullptr);
    Call(EventId::addAIModel, {SceneHandle(), "NoSuchModel"});
    EXPECT_FALSE(Result().GetBooleanValue());
}

TEST_F(NativeObjectEventTest, VariablesTakeOnlyValuesOfTheirType)
{
    Value const nil;
    struct Case
    {
        char const *pVariable;
        Value oValue;
        bool bStored;
        char const *pReadBack;
    } const cases[] = {
        {"nSpeed", Value("12"), true, "12"},     {"nSpeed", Value("abc"), false, "12"},
        {"nSpeed", Value(true), false, "12"},    {"nSpeed", Value(3.5f), true, "3.5"},
        {"sName", Value(1.5f), true, "1.5"},     {"sName", Value(false), false, "1.5"},
        {"sName", Value("run"), true, "run"},    {"bOn", Value(1.0f), false, "false"},
        {"bOn", Value(true), true, "true"},      {"hTarget", nil, true, "nil"},
        {"nMissing", Value(1.0f), false, "nil"},
    };
    for (Case const &c : cases) {
        ASSERT_EQ(Call(EventId::setAIVariable, {Obj(0), "Walker", c.pVariable, c.oValue}), 1);
        EXPECT_EQ(Result().GetBooleanValue(), c.bStored) << c.pVariable;
        ASSERT_EQ(Call(EventId::getAIVariable, {Obj(0), "Walker", c.pVariable}), 1);
        std::string read;
        switch (Result().GetType()) {
        case Value::eTypeNumber:
            // to_string always writes six decimals, so the zeros at the end go first and then a
            // bare point: "12.000000" becomes "12." and then "12", while "3.500000" becomes "3.5".
            read = std::to_string(Result().GetNumberValue());
            read.erase(read.find_last_not_of('0') + 1);
            if (read.back() == '.')
                read.pop_back();
            break;
        case Value::eTypeString:
            read = Text();
            break;
        case Value::eTypeBoolean:
            read = Result().GetBooleanValue() ? "true" : "false";
            break;
        // Handles are not told apart here; the object variable is checked by its handle after the
        // loop.
        default:
            read = "nil";
        }
        EXPECT_EQ(read, c.pReadBack) << c.pVariable;
    }
    // An object variable takes an object handle and reads back as one; a
    // scene handle is refused.
    Call(EventId::setAIVariable, {Obj(0), "Walker", "hTarget", Obj(1)});
    EXPECT_TRUE(Result().GetBooleanValue());
    Call(EventId::setAIVariable, {Obj(0), "Walker", "hTarget", SceneHandle()});
    EXPECT_FALSE(Result().GetBooleanValue());
    // Read after the refused scene handle, so finding object 1 here also shows that the refusal
    // left the stored object alone.
    Call(EventId::getAIVariable, {Obj(0), "Walker", "hTarget"});
    Handle const *entry = pStack->GetTemporaryHandle(HandleOf(Result()));
    // Fatal, since the entry is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), uint32_t(AIStack::eHandleObject));
    EXPECT_EQ(entry->GetObject(), aObjects[1]);
}

TEST_F(NativeObjectEventTest, HandlesIntoTheVariablesOfARemovedModelNameNothing)
{
    AIModel *keeper = NewModel("Bots/Keeper");
    TestSupport::AddContainerVariables(keeper);
    // Object 1 starts without AI, so it needs a controller before an instance can be added.
    ASSERT_TRUE(aObjects[1]->CreateAIController());
    ASSERT_NE(aObjects[1]->GetAIController()->AddAIInstance(keeper), nullptr);
    Value handles[3];
    char const *const names[] = {"tList", "hMap", "xDoc"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Call(EventId::getAIVariable, {Obj(1), "Keeper", names[i]}), 1);
        // Copies the record, as the next Call reuses the result it came from.
        handles[i] = Result();
    }
    // Shows that the three handles work while the model is there; otherwise the zeros and nils
    // after the removal would prove nothing.
    Call(ContainerId::tableGetSize, {handles[0]});
    EXPECT_EQ(Result().GetNumberValue(), 2.0f);
    Call(ContainerId::hashtableGetSize, {handles[1]});
    EXPECT_EQ(Result().GetNumberValue(), 1.0f);
    Call(ContainerId::xmlGetRootElement, {handles[2]});
    EXPECT_TRUE(Result().IsHandle());

    // The last model takes the controller with it; the handles into its
    // variables then name nothing, not freed storage.
    Call(EventId::removeAIModel, {Obj(1), "Bots/Keeper"});
    EXPECT_EQ(aObjects[1]->GetAIController(), nullptr);
    // The same records as before are used again, not fetched anew. Sizes must now read 0 and
    // entries nil, as for a handle that names nothing.
    Call(ContainerId::tableGetSize, {handles[0]});
    EXPECT_EQ(Result().GetNumberValue(), 0.0f);
    Call(ContainerId::tableGetAt, {handles[0], 0.0f});
    EXPECT_TRUE(Result().IsNil());
    Call(ContainerId::hashtableGetSize, {handles[1]});
    EXPECT_EQ(Result().GetNumberValue(), 0.0f);
    Call(ContainerId::hashtableGet, {handles[1], "k"});
    EXPECT_TRUE(Result().IsNil());
    Call(ContainerId::xmlGetRootElement, {handles[2]});
    EXPECT_TRUE(Result().IsNil());
}

TEST_F(NativeObjectEventTest, TheNameOfAResourceOfAnotherKindGivesNoBankAndNoModel)
{
    // The texture does exist under its name, so the calls are refused for its kind and not because
    // nothing was found.
    Resource *texture =
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(texture, nullptr);
    for (unsigned int id : {EventId::setSoundBank, EventId::setAnimBank, EventId::addAIModel}) {
        // Adds the id to a failure's message, as the three calls share the same checks.
        SCOPED_TRACE(id);
        ASSERT_EQ(Call(id, {Obj(1), texture->GetName().GetBuffer()}), 1);
        EXPECT_FALSE(Result().GetBooleanValue());
    }
    EXPECT_EQ(aObjects[1]->GetSoundController(), nullptr);
    EXPECT_EQ(aObjects[1]->GetAnimController(), nullptr);
    // As with a model name that cannot be found, addAIModel leaves an empty controller, while the
    // two bank calls leave none.
    ASSERT_NE(aObjects[1]->GetAIController(), nullptr);
    EXPECT_EQ(aObjects[1]->GetAIController()->GetAIInstanceCount(), 0u);
    // The one reference is the test's own: the refused calls must have given back whatever they
    // took. It is released only after this check.
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->Release();
}

TEST_F(NativeObjectEventTest, AnEmptyBankNameRemovesTheController)
{
    // An empty name asks for no bank and succeeds. A name that cannot be found ends in the same
    // state but answers false, so only the answer tells the two apart. A scene handle fails even
    // with the empty name, as there is no object to act on.
    for (unsigned int id : {EventId::setSoundBank, EventId::setAnimBank}) {
        ASSERT_EQ(Call(id, {Obj(1), ""}), 1);
        EXPECT_TRUE(Result().GetBooleanValue());
        // A bank that cannot be found takes the controller too.
        Call(id, {Obj(1), "NoSuchBank"});
        EXPECT_FALSE(Result().GetBooleanValue());
        Call(id, {SceneHandle(), ""});
        EXPECT_FALSE(Result().GetBooleanValue());
    }
    EXPECT_EQ(aObjects[1]->GetSoundController(), nullptr);
    EXPECT_EQ(aObjects[1]->GetAnimController(), nullptr);
}

} // namespace AINativeAPI_ObjectEventTests
