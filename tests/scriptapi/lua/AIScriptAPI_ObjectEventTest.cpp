/*
 * Checks the script package's calls for sending events to objects' AI models and for managing
 * those models, by running Lua chunks and comparing what they leave behind. SetUp builds one
 * walker model whose handlers call record, so an event's path shows as text: a chunk calls the
 * package, the handler runs at once or during a later Frames call, and its values end up in
 * aRecorded. Refusals are checked through the error lines in the log. Queued and posted events
 * need Frames to be called before anything is recorded, while immediate events and plain queries
 * are read straight after Run.
 */
#include "tests/scriptapi/lua/SceneEventFixture.h"

#include "object/AIController.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "scriptapi/lua/AIScriptAPI_XML.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/ContainerVariables.h"

#include <lua5.1/lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace AIScriptAPI_ObjectEventTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// The tests compare whole log lines, so this is the exact text. Callers put the function's name
// and a colon in front where the line carries them.
char const kUnsupported[] = "Unsupported argument : please contact support (because it should be)";
char const kBadHandle[] = "Unsupported handle argument type : only use object handles";

// Object 0 runs the model "Bots/Walker" (in a folder), object 1 runs
// nothing, object 2 is inactive and runs the walker too. The walker's
// handlers record what they receive.
class ObjectEventTest : public TestSupport::SceneEventFixture
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called here, before anything
        // below uses the fixture.
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_Object::GetPackage());
        pWalker = NewModel("Bots/Walker");
        // record writes strings in quotes and other values bare. who turns a handle into a string,
        // so a missing object shows as 'nil' in quotes while a plain nil has none.
        AddHandler(pWalker, "onHit", "n, b, o", "record('hit', n, b, who(o))");
        AddHandler(pWalker, "onTag", "s", "record(s)");
        // select('#', ...) counts the values received, nils included, so it gives the true number
        // of arguments.
        AddHandler(pWalker, "onCount", "...", "record(select('#', ...))");
        // Depth is a Lua global that the calling chunk must set to 0 first, since adding to nil is
        // an error. The handler sends itself the same event once per run, so Depth ends as the
        // number of nested runs.
        AddHandler(pWalker, "onDeep", "",
                   "Depth = Depth + 1 object.sendEventImmediate(obj(0), 'Walker', 'onDeep')");
        // The count is recorded after the attempt to remove the model, from inside that model's
        // own handler, so it shows whether the removal took effect.
        AddHandler(pWalker, "onLeave", "",
                   "object.removeAIModel(obj(0), 'Walker') record(object.getAIModelCount(obj(0)))");
        AddVariable(pWalker, "nSpeed", AIVariable::eTypeNumber).SetNumberValue(1.0f);
        AddVariable(pWalker, "sName", AIVariable::eTypeString).SetStringValue(String("w"));
        AddVariable(pWalker, "bOn", AIVariable::eTypeBoolean).SetBooleanValue(false);
        AddVariable(pWalker, "hTarget", AIVariable::eTypeObject).SetObjectValue(nullptr);
        AddState(pWalker, "Idle", nullptr, nullptr, nullptr);
        uint32_t index = 0;
        // The initial state is chosen by index, and the index means something only if the lookup
        // succeeded. A failure ends SetUp here, before the objects are added.
        ASSERT_TRUE(pWalker->GetStateIndex(String("Idle"), index));
        pWalker->SetStateAsInitial(index);
        // Scripts and aObjects count objects from 0 in the order they are added, so the object
        // added with 1 is obj(0) and the one added with 3 is obj(2).
        AddObject(1, {pWalker});
        AddObject(2);
        AddObject(3, {pWalker});
        aObjects[2]->SetActive(false);
    }

    AIModel *pWalker = nullptr;
};

TEST_F(ObjectEventTest, EntriesFillTheirPlacesInThePackageTable)
{
    // Functions are looked up by their position, so adding or moving a row in the package shifts
    // the later ones and shows up here as a wrong name.
    ScriptAPIPackage &package = AIScriptAPI_Object::GetPackage();
    struct Row
    {
        uint32_t iIndex;
        char const *pName;
        // Lists the names of the returned values; an empty text stands for a function that returns
        // nothing.
        char const *pResults;
        char const *pParameters;
    } const rows[] = {
        {23, "sendEvent", "", "hObject, sAIModelName, sEventName, ..."},
        {24, "sendEventImmediate", "", "hObject, sAIModelName, sEventName, ..."},
        {25, "postEvent", "", "hObject, nDelay, sAIModelName, sEventName, ..."},
        {72, "addAIModel", "bOK", "hObject, sAIModel"},
        {73, "removeAIModel", "", "hObject, sAIModel"},
        {74, "enableAIModel", "", "hObject, sAIModel, bEnable"},
        {75, "getAIModelCount", "nCount", "hObject"},
        {76, "getAIModelNameAt", "sName", "hObject, nIndex"},
        {77, "hasAIModel", "bYes", "hObject, sAIModel"},
        {78, "hasAIEventHandler", "bYes", "hObject, sAIModel, sHandler"},
        {79, "getAIVariable", "vValue", "hObject, sAIModel, sVariable"},
        {80, "setAIVariable", "bOK", "hObject, sAIModel, sVariable, vValue"},
        {81, "getAIState", "sState", "hObject, sAIModel"},
        {82, "setReceivesCustomAIEventsWhenInactive", "", "hObject, bReceives"},
        {83, "getReceivesCustomAIEventsWhenInactive", "bReceives", "hObject"},
    };
    for (Row const &row : rows) {
        ScriptAPIFunction const *f = package.GetFunctionAt(row.iIndex);
        EXPECT_STREQ(f->pName, row.pName) << row.iIndex;
        EXPECT_NE(f->pFunction, nullptr) << row.pName;
        EXPECT_STREQ(f->pResults, row.pResults) << row.pName;
        EXPECT_STREQ(f->pParameters, row.pParameters) << row.pName;
        EXPECT_STREQ(f->pNote, "") << row.pName;
        EXPECT_EQ(f->iFlags, 0u) << row.pName;
    }
}

TEST_F(ObjectEventTest, QueuedEventReachesTheModelInItsFolderAtTheNextFrame)
{
    Run("object.sendEvent(obj(0), 'Bots/Walker', 'onHit', 3, true, obj(1))");
    // Nothing runs before the game delivers its messages.
    EXPECT_TRUE(aRecorded.empty());
    EXPECT_EQ(Frames(), (Texts{"'hit' 3 true 'obj1'"}));
    // The bare name and any other folder name the same model; nil arrives
    // as nil.
    Run("object.sendEvent(obj(0), 'Walker', 'onHit', 4, nil, obj(0)) "
        "object.sendEvent(obj(0), 'Other/Walker', 'onHit', 5)");
    // The second event passes only the number, so the handler's other two parameters are nil: b is
    // written bare and who(o) gives 'nil'.
    EXPECT_EQ(Frames(), (Texts{"'hit' 4 nil 'obj0'", "'hit' 5 nil 'nil'"}));
    // Objects without the model, or inactive, receive nothing.
    Run("object.sendEvent(obj(1), 'Walker', 'onHit', 6) object.sendEvent(obj(2), 'Walker', 'onHit', 7) "
        "object.sendEvent(nil, 'Walker', 'onHit', 8) object.sendEvent(obj(0), nil, 'onHit', 9)");
    EXPECT_EQ(Frames(), Texts{});
    // A target that cannot be reached is passed over without an "Unsupported" error, even when the
    // object or the model name is nil.
    EXPECT_TRUE(Lines().empty() || CountLines('E', "Unsupported") == 0);
}

TEST_F(ObjectEventTest, UnsupportedArgumentsAreSkippedWithOneErrorEach)
{
    // The skipped table leaves no gap: the values after it move up, so true arrives as b and
    // obj(1) as o instead of one place later.
    Run("object.sendEvent(obj(0), 'Walker', 'onHit', 3, {}, true, obj(1))");
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEvent: ") + kUnsupported), 1);
    EXPECT_EQ(Frames(), (Texts{"'hit' 3 true 'obj1'"}));
    // A handle of another kind, or one naming no entry, is skipped too.
    Run("object.sendEvent(obj(0), 'Walker', 'onHit', scn(), 1, print, false, obj(1))");
    // The scene handle is a handle of the wrong kind and gets its own message, while the function
    // print falls under the general one.
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEvent: ") + kBadHandle), 1);
    // The log keeps the lines of earlier runs: one of the two comes from the table in the first
    // call, the other from print in this one.
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEvent: ") + kUnsupported), 2);
    EXPECT_EQ(Frames(), (Texts{"'hit' 1 false 'obj1'"}));
    // The posted form names no function in its lines.
    Run("object.postEvent(obj(0), 0, 'Walker', 'onTag', 'x', {})");
    EXPECT_EQ(CountExactLines('E', kUnsupported), 1);
    EXPECT_EQ(Frames(), (Texts{"'x'"}));
    Run("object.sendEventImmediate(obj(0), 'Walker', 'onTag', coroutine.create(function() end), 'y')");
    // The coroutine stood first, so with it skipped 'y' becomes the handler's first argument.
    EXPECT_EQ(aRecorded, (Texts{"'y'"}));
    EXPECT_EQ(CountExactLines('E', std::string("object.sendEventImmediate: ") + kUnsupported), 1);
}

TEST_F(ObjectEventTest, PostedEventsArriveAfterTheirDelayInCallOrder)
{
    // Frames last 10 ms: 25 ms are over during the third frame, 15 ms
    // during the second.
    Run("object.postEvent(obj(0), 0.025, 'Walker', 'onTag', 'first') "
        "object.postEvent(obj(0), 0.025, 'Walker', 'onTag', 'second') "
        "object.postEvent(obj(0), 0.015, 'Bots/Walker', 'onTag', 'early') "
        "object.postEvent(obj(0), 0.025, 'Walker', 'onTag', 'third')");
    EXPECT_EQ(Frames(), Texts{});
    // 'early' was posted third but is due at 15 ms, so the due time comes before the call order.
    // The call order decides only between events with equal delays, as in the next frame.
    EXPECT_EQ(Frames(), (Texts{"'early'"}));
    EXPECT_EQ(Frames(), (Texts{"'first'", "'second'", "'third'"}));
    // A further frame brings nothing, so a posted event is delivered once.
    EXPECT_EQ(Frames(), Texts{});
}

TEST_F(ObjectEventTest, ImmediateEventRunsTheHandlerBeforeReturning)
{
    Run("object.sendEventImmediate(obj(0), 'Bots/Walker', 'onHit', 5, nil, obj(1)) record('after')");
    EXPECT_EQ(aRecorded, (Texts{"'hit' 5 nil 'obj1'", "'after'"}));
    Run("object.sendEventImmediate(obj(0), 'Walker', 'onHit', '6', false, nil)");
    // The string '6' stays a string on its way to the handler; arguments are not converted to
    // numbers.
    EXPECT_EQ(aRecorded, (Texts{"'hit' '6' false 'nil'"}));
    // A disabled instance, a missing handler, object or model: nothing.
    Run("object.enableAIModel(obj(0), 'Walker', false) object.sendEventImmediate(obj(0), 'Walker', 'onTag', "
        "'a') "
        "object.enableAIModel(obj(0), 'Walker', true) object.sendEventImmediate(obj(0), 'Walker', 'onNone') "
        "object.sendEventImmediate(obj(1), 'Walker', 'onTag', 'b') "
        "object.sendEventImmediate(obj(0), 'Runner', 'onTag', 'c') object.sendEventImmediate(obj(0), "
        "'Walker', 'onTag', 'd')");
    // Of the five events only the last has an enabled instance, a known model and an existing
    // handler. 'a' was dropped while the instance was disabled, and enabling it again does not
    // bring it back.
    EXPECT_EQ(aRecorded, (Texts{"'d'"}));

    // At most 64 values reach the handler, with one error for the rest.
    std::string call = "object.sendEventImmediate(obj(0), 'Walker', 'onCount'";
    // Passes the numbers 0 to 69, six more than the limit. The surplus is cut off and the handler
    // still runs, with a single error for all six.
    for (int i = 0; i < 70; ++i)
        call += ", " + std::to_string(i);
    Run((call + ")").c_str());
    EXPECT_EQ(aRecorded, (Texts{"64"}));
    EXPECT_EQ(CountLines('E', "object.sendEventImmediate: Too many arguments (max 64)"), 1);

    // A handler that keeps calling itself at once stops at the nesting limit.
    Run("Depth = 0 object.sendEventImmediate(obj(0), 'Walker', 'onDeep') record(Depth)");
    // The 32nd run still happens and adds to Depth; the event it sends would be the 33rd and is
    // refused. As each run sends only one event, the refusal is logged once while the outer calls
    // simply return.
    EXPECT_EQ(aRecorded, (Texts{"32"}));
    EXPECT_EQ(CountLines('E', "object.sendEventImmediate: Too many nested immediate events (max 32)"), 1);
}

TEST_F(ObjectEventTest, DisabledModelsAndInactiveObjectsTakeNoQueuedEvents)
{
    Run("object.enableAIModel(obj(0), 'Walker', false) object.sendEvent(obj(0), 'Walker', 'onTag', 'off')");
    EXPECT_EQ(Frames(), Texts{});
    Run("object.enableAIModel(obj(0), 'Walker', true) object.sendEvent(obj(0), 'Walker', 'onTag', 'on')");
    // Only 'on' arrives: the event sent while the model was disabled is not kept for later.
    EXPECT_EQ(Frames(), (Texts{"'on'"}));

    Run("record(object.getReceivesCustomAIEventsWhenInactive(obj(2)), "
        "object.getReceivesCustomAIEventsWhenInactive(nil))");
    // The values of one record call are joined by spaces into a single text, so two answers make
    // one entry. A nil object answers false.
    EXPECT_EQ(aRecorded, (Texts{"false false"}));
    Run("object.setReceivesCustomAIEventsWhenInactive(obj(2), true) object.sendEvent(obj(2), 'Walker', "
        "'onTag', 'asleep')");
    EXPECT_TRUE(aObjects[2]->CanHandleCustomAIEventsWhenInactive());
    // Object 2 is still inactive here; the flag alone lets the queued event through.
    EXPECT_EQ(Frames(), (Texts{"'asleep'"}));
    Run("record(object.getReceivesCustomAIEventsWhenInactive(obj(2)))");
    EXPECT_EQ(aRecorded, (Texts{"true"}));
}

TEST_F(ObjectEventTest, ModelsAreListedTestedAndDetached)
{
    // Indexes count from 0. One past the end, a negative one and an object without models give an
    // empty string, not nil.
    Run("record(object.getAIModelCount(obj(0)), object.getAIModelNameAt(obj(0), 0), "
        "object.getAIModelNameAt(obj(0), 1), object.getAIModelNameAt(obj(0), -1), "
        "object.getAIModelNameAt(obj(1), 0))");
    // The name is the one the model lookups compare, without its folder, so
    // that the object is found to run the model it lists.
    EXPECT_EQ(aRecorded, (Texts{"1 'Walker' '' '' ''"}));
    Run("record(object.hasAIModel(obj(0), object.getAIModelNameAt(obj(0), 0)), "
        "object.hasAIEventHandler(obj(0), object.getAIModelNameAt(obj(0), 0), 'onHit'), "
        "object.hasAIModel(obj(0), 'Bots/Walker'))");
    // The event senders accept a name with its folder, but hasAIModel does not: 'Bots/Walker' is
    // false where 'Walker' is true.
    EXPECT_EQ(aRecorded, (Texts{"true true false"}));
    Run("record(object.hasAIModel(obj(0), 'Walker'), object.hasAIModel(obj(0), 'Runner'), "
        "object.hasAIModel(obj(1), 'Walker'), "
        "object.hasAIEventHandler(obj(0), 'Walker', 'onHit'), object.hasAIEventHandler(obj(0), 'Walker', "
        "'onMiss'), "
        "object.hasAIEventHandler(obj(0), 'Runner', 'onHit'), object.getAIModelCount(nil))");
    EXPECT_EQ(aRecorded, (Texts{"true false false true false false 0"}));

    // A handler cannot detach its own instance.
    Run("object.sendEventImmediate(obj(0), 'Walker', 'onLeave')");
    // The count is still 1 after the handler's own attempt. The same removal called from outside a
    // handler, below, takes effect at once.
    EXPECT_EQ(aRecorded, (Texts{"1"}));
    // Detaching the last model takes the AI controller away.
    Run("object.removeAIModel(obj(0), 'Runner') record(object.getAIModelCount(obj(0))) "
        "object.removeAIModel(obj(0), 'Walker') record(object.getAIModelCount(obj(0)))");
    EXPECT_EQ(aRecorded, (Texts{"1", "0"}));
    EXPECT_EQ(aObjects[0]->GetAIController(), nullptr);
}

TEST_F(ObjectEventTest, HandlesIntoTheVariablesOfARemovedModelNameNothing)
{
    // Within this test's chunk, table is the engine's package and not Lua's standard library of
    // that name.
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Table::GetPackage(), "table");
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_HashTable::GetPackage(), "hashtable");
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_XML::GetPackage(), "xml");
    AIModel *keeper = NewModel("Bots/Keeper");
    TestSupport::AddContainerVariables(keeper);
    // Object 1 was added without models, so its controller is made by hand before an instance can
    // be attached.
    ASSERT_TRUE(aObjects[1]->CreateAIController());
    ASSERT_NE(aObjects[1]->GetAIController()->AddAIInstance(keeper), nullptr);
    // The handles are read before and after the removal within one call:
    // afterwards they name nothing, not the variables' freed storage.
    EXPECT_EQ(Run("local t = object.getAIVariable(obj(1), 'Keeper', 'tList') "
                  "local h = object.getAIVariable(obj(1), 'Keeper', 'hMap') "
                  "local x = object.getAIVariable(obj(1), 'Keeper', 'xDoc') "
                  "record(table.getSize(t), hashtable.getSize(h), xml.getRootElement(x) ~= nil) "
                  "object.removeAIModel(obj(1), 'Keeper') "
                  "record(object.getAIModelCount(obj(1)), table.getSize(t), table.getAt(t, 1), "
                  "hashtable.getSize(h), hashtable.get(h, 'k'), xml.getRootElement(x))"),
              (Texts{"2 1 true", "0 0 nil 0 nil nil"}));
}

TEST_F(ObjectEventTest, AddingAModelLoadsItOnce)
{
    AIModel *helper = NewModel("Helper");
    std::filesystem::create_directories(sWorkPath + "Resources/AIModels");
    ASSERT_TRUE(helper->Save(""));
    // The count and the name are read after the model has been added, as Lua works through the
    // arguments from left to right.
    Run("record(object.addAIModel(obj(1), 'Helper'), object.getAIModelCount(obj(1)), "
        "object.getAIModelNameAt(obj(1), 0))");
    EXPECT_EQ(aRecorded, (Texts{"true 1 'Helper'"}));
    // A second time changes nothing and still answers true.
    Run("record(object.addAIModel(obj(1), 'Helper'), object.getAIModelCount(obj(1)))");
    EXPECT_EQ(aRecorded, (Texts{"true 1"}));
    Run("record(object.addAIModel(obj(1), 'Missing'), object.addAIModel(nil, 'Helper'), "
        "object.getAIModelCount(obj(1)))");
    // A name that cannot be found and a nil object both answer false, and the count shows that
    // Helper is still the only model.
    EXPECT_EQ(aRecorded, (Texts{"false false 1"}));
}

TEST_F(ObjectEventTest, VariablesTakeOnlyValuesOfTheirKind)
{
    // Each value is set, then the variable read back.
    struct Case
    {
        char const *pVariable;
        // Lua source text that is pasted into the chunk, so "'2.5'" is a string and "true" a
        // boolean.
        char const *pValue;
        char const *pExpected;
    } const cases[] = {
        {"nSpeed", "'2.5'", "true 2.5"},      {"nSpeed", "true", "false 2.5"},
        {"sName", "7", "true '7'"},           {"sName", "nil", "false '7'"},
        {"bOn", "true", "true true"},         {"bOn", "1", "false true"},
        {"hTarget", "obj(1)", "true 'obj1'"}, {"hTarget", "scn()", "false 'obj1'"},
        {"hTarget", "nil", "true 'nil'"},
    };
    // The rows depend on their order, since all act on the same instance. '2.5' is converted and
    // stored in nSpeed; then true is refused, and 2.5 must still be there. Likewise nil is refused
    // for a string but accepted for an object, where it clears the reference.
    for (Case const &c : cases) {
        std::string const variable = std::string("'") + c.pVariable + "'";
        std::string read = "object.getAIVariable(obj(0), 'Walker', " + variable + ")";
        // A handle itself has no fixed text to compare, so it is read back as the name of its
        // object.
        if (std::string(c.pVariable) == "hTarget")
            read = "who(" + read + ")";
        Run(("record(object.setAIVariable(obj(0), 'Walker', " + variable + ", " + c.pValue + "), " + read +
             ")")
                .c_str());
        EXPECT_EQ(aRecorded, (Texts{c.pExpected})) << c.pVariable << " = " << c.pValue;
    }
    Run("record(object.setAIVariable(obj(0), 'Walker', 'nMissing', 1), object.getAIVariable(obj(0), "
        "'Walker', "
        "'nMissing'), object.getAIVariable(obj(1), 'Walker', 'nSpeed'), object.getAIVariable(nil, 'Walker', "
        "'nSpeed'))");
    // Setting an unknown variable answers false and does not create it, as the read that follows
    // gives nil. A missing model or object also reads as nil.
    EXPECT_EQ(aRecorded, (Texts{"false nil nil nil"}));
}

TEST_F(ObjectEventTest, StateIsEmptyUntilTheInstanceEntersOne)
{
    Run("record(object.getAIState(obj(0), 'Walker'), object.getAIState(obj(1), 'Walker'), "
        "object.getAIState(nil, 'Walker'))");
    // The three empty strings have different causes: an instance that has not started yet, an
    // object without the model, and no object at all.
    EXPECT_EQ(aRecorded, (Texts{"'' '' ''"}));
    // The first call initialises the instance, which enters its initial state.
    Run("object.sendEventImmediate(obj(0), 'Walker', 'onTag', 'go') record(object.getAIState(obj(0), "
        "'Walker'))");
    EXPECT_EQ(aRecorded, (Texts{"'go'", "'Idle'"}));
}

} // namespace

} // namespace AIScriptAPI_ObjectEventTests
