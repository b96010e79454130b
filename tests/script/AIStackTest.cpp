#include "script/AIScriptTestSupport.h"

#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Memory.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/native/AINativeAPI.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

class AIStackTest : public ScriptFixture
{
protected:
    // Runs Lua text in the stack's state and gives the value of `expression`
    // as text ("nil", "table", "function" or the value).
    std::string Evaluate(std::string const &expression)
    {
        lua_State *L = pStack->GetLuaState();
        std::string const chunk = "return " + expression;
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string result;
        if (lua_isnil(L, -1))
            result = "nil";
        else if (lua_istable(L, -1))
            result = "table";
        else if (lua_isfunction(L, -1))
            result = "function";
        else if (lua_isboolean(L, -1))
            result = lua_toboolean(L, -1) ? "true" : "false";
        else
            result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }
};

// Each game finds its own stack, whichever game was looked up last; the
// latest stack made for a game answers for it while it lives, and the one
// before it again once it is gone. (A game makes a stack of its own; the
// fixture's stack is a later one for its game.)
TEST_F(AIStackTest, EachGameFindsItsLatestStackWhicheverWasLookedUpLast)
{
    Game *other = pKernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(other, nullptr);
    AIStack *otherOwn = other->GetAIStack();
    ASSERT_NE(otherOwn, nullptr);
    int notAGame = 0;
    {
        AIStack second(other);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(AIStack::GetGameAIStack(pGame), pStack);
            EXPECT_EQ(AIStack::GetGameAIStack(other), &second);
        }
        EXPECT_EQ(AIStack::GetGameAIStack(reinterpret_cast<Game const *>(&notAGame)), nullptr);
        EXPECT_EQ(AIStack::GetGameAIStack(nullptr), nullptr);
        EXPECT_EQ(AIStack::GetCurrentGameAIStack(), pStack);
    }
    EXPECT_EQ(AIStack::GetGameAIStack(other), otherOwn);
    // Without the fixture's stack the game's own, the oldest stack there
    // is, answers again.
    delete pStack;
    pStack = nullptr;
    EXPECT_EQ(AIStack::GetGameAIStack(pGame), pGame->GetAIStack());
    EXPECT_EQ(AIStack::GetGameAIStack(other), otherOwn);
    EXPECT_EQ(AIStack::GetCurrentGameAIStack(), pGame->GetAIStack());
    other->Release();
}

TEST_F(AIStackTest, RegisteringAModelRunsExactlyTheGeneratedLinesInOrder)
{
    AIModel *model = NewModel("Car");
    AddVariable(model, "speed", AIVariable::eTypeNumber);
    AddVariable(model, "gear", AIVariable::eTypeNumber);
    AddState(model, "Drive", "", nullptr, nullptr);

    Array<String> log;
    pStack->SetGeneratedTextLog(&log);
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    pStack->SetGeneratedTextLog(nullptr);

    // Variables come in the model's table order (shorter names first).
    std::vector<std::string> const expected = {
        "Car.gear=function(...)return ai.setget(\"gear\",unpack(arg))end\n",
        "Car.speed=function(...)return ai.setget(\"speed\",unpack(arg))end\n",
        "Car.getObject=function()return ai.getLinkedObject()end\n",
        "Car.getUser=function()return ai.getLinkedUser()end\n",
        "Car.sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n",
        "Car.postEvent=function(...)return ai.postEvent(unpack(arg))end\n",
        "Car.postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n",
        "Car.sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n",
        "Car.setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n",
        "Car.Drive=function(...)return ai.sendStateChange(\"Drive\",unpack(arg))end\n",
    };
    ASSERT_EQ(log.GetCount(), expected.size());
    for (uint32_t i = 0; i < log.GetCount(); ++i)
        EXPECT_EQ(log[i].GetBuffer(), expected[i]);

    // The lines ran: the functions exist and the state hook script defined its
    // function in the model's table.
    EXPECT_EQ(Evaluate("Car.speed"), "function");
    EXPECT_EQ(Evaluate("Car.Drive_onEnter"), "function");
    EXPECT_EQ(CountLines('M', "Registered AIModel 'Car'"), 1);
    EXPECT_TRUE(pStack->IsAIModelRegistered(model));
}

TEST_F(AIStackTest, FolderModelsShareTheirFolderTableAndOthersGetAGlobal)
{
    AIModel *a = NewModel("Vehicles/Car");
    AIModel *b = NewModel("Vehicles/Truck");
    AIModel *solo = NewModel("Solo");
    for (AIModel *model : {a, b, solo})
        AddHandler(model, "onPing", "", "ping = (ping or 0) + 1");

    ASSERT_TRUE(pStack->RegisterAIModel(a));
    ASSERT_TRUE(pStack->RegisterAIModel(b));
    ASSERT_TRUE(pStack->RegisterAIModel(solo));
    EXPECT_EQ(Evaluate("Vehicles.Car"), "table");
    EXPECT_EQ(Evaluate("Vehicles.Truck"), "table");
    EXPECT_EQ(Evaluate("Solo"), "table");
    EXPECT_EQ(Evaluate("Car"), "nil");
    EXPECT_EQ(CountLines('M', "Registered AIModel 'Vehicles.Truck'"), 1);

    // The handler of a folder model landed in its own table, and sees the
    // globals when it runs.
    EXPECT_EQ(Evaluate("Vehicles.Car.onPing"), "function");
    Array<String> path;
    path.Add(String("Vehicles"));
    EXPECT_TRUE(pStack->CallFunction(path, "Car", "onPing", 0, nullptr));
    EXPECT_TRUE(pStack->CallFunction(Array<String>(), "Solo", "onPing", 0, nullptr));
    EXPECT_EQ(Evaluate("ping"), "2");
}

TEST_F(AIStackTest, NamesThatAreNotLuaIdentifiersAreRefusedWithAWarning)
{
    AIModel *model = NewModel("Door");
    AddVariable(model, "open", AIVariable::eTypeBoolean);
    AddVariable(model, "x\")os.exit(1)--", AIVariable::eTypeNumber);
    AddState(model, "end", nullptr, nullptr, nullptr);
    Array<String> log;
    pStack->SetGeneratedTextLog(&log);
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    for (uint32_t i = 0; i < log.GetCount(); ++i) {
        EXPECT_EQ(std::string(log[i].GetBuffer()).find("os.exit"), std::string::npos);
        EXPECT_EQ(std::string(log[i].GetBuffer()).find("Door.end="), std::string::npos);
    }
    EXPECT_EQ(CountLines('W', "is not a Lua identifier"), 2);
    EXPECT_EQ(Evaluate("Door.open"), "function");

    struct Case
    {
        char const *name;
        int warnings;
    };
    Case const refused[] = {{"9Lives", 0}, {"Bad-Name", 1}, {"two/levels/Deep", 1}, {"Folder/while", 1}};
    for (Case const &c : refused) {
        SCOPED_TRACE(c.name);
        Lines().clear();
        AIModel *bad = NewModel(c.name);
        EXPECT_FALSE(pStack->RegisterAIModel(bad));
        EXPECT_FALSE(pStack->IsAIModelRegistered(bad));
        EXPECT_EQ(CountLines('W', ""), c.warnings);
    }
}

// Lua errors are logged with the names called; calling a function that does
// not exist fails without a word (a model need not define every hook).
TEST_F(AIStackTest, LuaErrorsAreCaughtLoggedWithTheirNamesAndNeverEndTheProcess)
{
    AIModel *model = NewModel("Faulty");
    AddHandler(model, "onBoom", "", "error(\"boom\")");
    ASSERT_TRUE(pStack->RegisterAIModel(model));

    struct Case
    {
        char const *what;
        std::vector<char const *> path;
        char const *table;
        char const *function;
        char const *logged; // null: nothing logged
    };
    Case const cases[] = {
        {"runtime error", {}, "Faulty", "onBoom", "'onBoom' of 'Faulty'"},
        {"calling a number", {}, nullptr, "math_pi", "'math_pi' of '_G'"},
        {"missing handler", {}, "Faulty", "onMissing", nullptr},
        {"missing table", {}, "Nowhere", "onBoom", nullptr},
        {"missing namespace", {"No", "Such"}, "Faulty", "onBoom", nullptr},
        {"path through a number", {"math_pi"}, "Faulty", "onBoom", nullptr},
        {"missing global", {}, nullptr, "noSuchFunction", nullptr},
    };
    Evaluate("nil");
    luaL_dostring(pStack->GetLuaState(), "math_pi = 3");
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        Array<String> path;
        for (char const *step : c.path)
            path.Add(String(step));
        EXPECT_FALSE(pStack->CallFunction(path, c.table, c.function, 0, nullptr));
        EXPECT_EQ(CountLines('W', c.logged != nullptr ? c.logged : ""), c.logged != nullptr ? 1 : 0);
        EXPECT_EQ(lua_gettop(pStack->GetLuaState()), 0);
    }
    EXPECT_EQ(CountLines('E', "Panic"), 0);
}

// Renaming a model to a name of the same length rewrites its Lua name in
// place: the next call looks the table up by the new name.
TEST_F(AIStackTest, ARenamedModelIsCalledThroughItsNewName)
{
    AIModel *model = NewModel("Alpha");
    AddHandler(model, "onTick", "", "seen = 'alpha'");
    AIInstance *instance = NewInstance(model);
    ASSERT_TRUE(instance->CallHandler("onTick", 0, nullptr));
    EXPECT_EQ(Evaluate("seen"), "alpha");

    char const *nameBefore = model->GetLuaName().GetBuffer();
    model->SetName(String("Gamma"));
    ASSERT_EQ(model->GetLuaName().GetBuffer(), nameBefore);
    ASSERT_EQ(luaL_dostring(pStack->GetLuaState(), "Gamma = { onTick = function() seen = 'gamma' end }"), 0);
    EXPECT_TRUE(instance->CallHandler("onTick", 0, nullptr));
    EXPECT_EQ(Evaluate("seen"), "gamma");
}

// Handler names passed from one buffer that is rewritten between calls (as
// message delivery does with its name slot): names of the same length that
// differ in one byte, at the start, the middle or the end, each call the
// handler named now, for lengths on both sides of the word sizes.
TEST_F(AIStackTest, ANameBufferRewrittenInPlaceCallsTheHandlerItNamesNow)
{
    AIModel *model = NewModel("Names");
    struct Pair
    {
        std::string sFirst;
        std::string sSecond;
    };
    std::vector<Pair> pairs;
    for (size_t length : {1, 3, 4, 5, 7, 8, 9, 12, 16, 17}) {
        for (size_t at : {size_t(0), length / 2, length - 1}) {
            std::string second(length, 'a');
            second[at] = 'b';
            pairs.push_back({std::string(length, 'a'), second});
        }
    }
    for (Pair const &pair : pairs) {
        for (std::string const *name : {&pair.sFirst, &pair.sSecond}) {
            if (!model->HasHandler(name->c_str()))
                AddHandler(model, name->c_str(), "", ("seen = '" + *name + "'").c_str());
        }
    }
    AIInstance *instance = NewInstance(model);
    char buffer[32];
    for (Pair const &pair : pairs) {
        for (std::string const *name : {&pair.sFirst, &pair.sSecond, &pair.sFirst}) {
            memcpy(buffer, name->c_str(), name->size() + 1);
            ASSERT_TRUE(instance->CallHandler(buffer, 0, nullptr)) << *name;
            EXPECT_EQ(Evaluate("seen"), *name);
        }
    }
}

TEST_F(AIStackTest, ScriptMetamethodsOnTheGlobalsCannotBreakRegistrationOrCalls)
{
    // Every access the engine makes outside a protected call is raw: a
    // script that makes the globals raise errors cannot end the process.
    luaL_dostring(pStack->GetLuaState(), "setmetatable(_G, {__index = function() error('read') end, "
                                         "__newindex = function() error('write') end})");
    AIModel *model = NewModel("Guarded/Model");
    AddVariable(model, "v", AIVariable::eTypeNumber);
    AddHandler(model, "onPing", "", "rawset(_G, 'pinged', true)");
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    Array<String> path;
    path.Add(String("Guarded"));
    EXPECT_TRUE(pStack->CallFunction(path, "Model", "onPing", 0, nullptr));
    EXPECT_FALSE(pStack->CallFunction(Array<String>(), "Missing", "onPing", 0, nullptr));
    EXPECT_EQ(Evaluate("rawget(_G, 'pinged')"), "true");
    EXPECT_EQ(CountLines('E', "Panic"), 0);
}

TEST_F(AIStackTest, GlobalFunctionsGetTheirArgumentsInPosition)
{
    luaL_dostring(pStack->GetLuaState(),
                  "function record(...) got = {} for i = 1, 5 do got[i] = tostring(arg[i]) end end");
    Object *alive = NewObject(3, 30);
    Object *gone = NewObject(3, 31);
    AIVariable args[5];
    args[0].SetNumberValue(2.5f);
    args[1].SetType(AIVariable::eTypeTable); // tables reach Lua as nil
    args[2].SetObjectValue(gone);
    args[3].SetObjectValue(alive);
    args[4].SetStringValue(String("end"));
    ObjectWorld::Get().hObjects[gone].bAlive = false;

    ASSERT_TRUE(pStack->CallFunction(Array<String>(), nullptr, "record", 5, args));
    EXPECT_EQ(Evaluate("got[1]"), "2.5");
    EXPECT_EQ(Evaluate("got[2]"), "nil");
    EXPECT_EQ(Evaluate("got[3]"), "nil");
    EXPECT_EQ(Evaluate("type(got[4]) == 'string' and got[4] ~= 'nil'"), "true");
    EXPECT_EQ(Evaluate("got[5]"), "end");
    // The object went through a temporary handle that names it.
    ASSERT_EQ(pStack->GetTemporaryHandleCount(), 1u);
    EXPECT_EQ(pStack->GetTemporaryHandle(1)->GetObject(), alive);
    EXPECT_EQ(pStack->GetTemporaryHandle(1)->GetKind(), uint32_t(AIStack::eHandleObject));
}

TEST_F(AIStackTest, TemporaryHandlesAreOneBasedAndOwnedOnesAreFreedWhenCleared)
{
    EXPECT_EQ(pStack->GetTemporaryHandle(0), nullptr);
    EXPECT_EQ(pStack->GetTemporaryHandle(1), nullptr);
    int target = 0;
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleScene, &target, false), 1u);

    AIVariable::Table *table = nullptr;
    Memory::New(table);
    table->AddEmpty(3, true);
    AIVariable::HashTable *hash = nullptr;
    Memory::New(hash);
    XMLObject *xml = nullptr;
    Memory::New(xml);
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleTable, table, true), 2u);
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleHashTable, hash, true), 3u);
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleXMLObject, xml, true), 4u);
    EXPECT_TRUE(pStack->GetTemporaryHandle(2)->IsOwned());
    EXPECT_EQ(pStack->GetTemporaryHandle(5), nullptr);

    // Reset frees the owned objects (the leak checker would see them
    // otherwise) and empties the table.
    pStack->Reset();
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 0u);
    EXPECT_EQ(pStack->GetTemporaryHandle(1), nullptr);
}

// A value about to be released takes along the handles on what it holds:
// its tables, hash tables and XML objects, and the elements and attributes
// of their documents. Handles on anything else, of other kinds or owned by
// the stack stay. T is a table [X, 5, H]: X an XML object
// <r a=''><c b=''/></r>, H a hash table {y = Y} with Y <r a=''/>; Z is an
// XML object outside T.
TEST_F(AIStackTest, ReleasingAValueForgetsTheHandlesIntoWhatItHoldsOnly)
{
    AIVariable tValue;
    tValue.SetType(AIVariable::eTypeTable);
    AIVariable::Table &t = *tValue.GetTableValue();
    t.AddEmpty(3, true);
    t[0].SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(t[0].GetXMLObjectValue()->CreateFromString("<r a='1'><c b='2'/></r>"));
    t[1].SetNumberValue(5.0f);
    t[2].SetType(AIVariable::eTypeHashTable);
    AIVariable y;
    y.SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(y.GetXMLObjectValue()->CreateFromString("<r a='3'/>"));
    ASSERT_TRUE(t[2].GetHashTableValue()->Add(String("y"), y));
    AIVariable z;
    z.SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(z.GetXMLObjectValue()->CreateFromString("<r a='4'/>"));
    // A row of one plain value: nothing past it may be read.
    AIVariable five;
    five.SetNumberValue(5.0f);

    XMLObject *x = t[0].GetXMLObjectValue();
    XMLNode *xRoot = x->GetDocument().RootElement();
    XMLNode *xChild = xRoot->GetChild(0u);
    XMLObject *yStored = t[2].GetHashTableValue()->GetAt(0)->GetXMLObjectValue();
    XMLNode *yRoot = yStored->GetDocument().RootElement();
    XMLNode *zRoot = z.GetXMLObjectValue()->GetDocument().RootElement();
    struct Target
    {
        char const *pName;
        uint32_t iKind;
        void *pObject;
    } const targets[] = {
        {"T", AIStack::eHandleTable, &t},
        {"X", AIStack::eHandleXMLObject, x},
        {"Xr", AIStack::eHandleXMLElement, xRoot},
        {"Xra", AIStack::eHandleXMLAttribute, xRoot->GetAttr(0u)},
        {"Xc", AIStack::eHandleXMLElement, xChild},
        {"Xcb", AIStack::eHandleXMLAttribute, xChild->GetAttr(0u)},
        {"H", AIStack::eHandleHashTable, t[2].GetHashTableValue()},
        {"Y", AIStack::eHandleXMLObject, yStored},
        {"Yr", AIStack::eHandleXMLElement, yRoot},
        {"Yra", AIStack::eHandleXMLAttribute, yRoot->GetAttr(0u)},
        {"Z", AIStack::eHandleXMLObject, z.GetXMLObjectValue()},
        {"Zr", AIStack::eHandleXMLElement, zRoot},
        {"Zra", AIStack::eHandleXMLAttribute, zRoot->GetAttr(0u)},
        // An object handle that happens to hold an element's address.
        {"O", AIStack::eHandleObject, xRoot},
    };
    struct Case
    {
        char const *pWhat;
        std::function<void()> release;
        char const *pForgotten;
    } const cases[] = {
        {"the table", [&] { pStack->ForgetTemporaryHandlesInside(tValue, true); },
         "T X Xr Xra Xc Xcb H Y Yr Yra"},
        {"the table's content", [&] { pStack->ForgetTemporaryHandlesInside(tValue, false); },
         "X Xr Xra Xc Xcb H Y Yr Yra"},
        {"the document of X", [&] { pStack->ForgetTemporaryHandlesInside(t[0], false); }, "Xr Xra Xc Xcb"},
        {"the hash table", [&] { pStack->ForgetTemporaryHandlesInside(t[2], true); }, "H Y Yr Yra"},
        {"the elements", [&] { pStack->ForgetTemporaryHandlesInside(t.GetData(), t.GetCount()); },
         "X Xr Xra Xc Xcb H Y Yr Yra"},
        {"the last element", [&] { pStack->ForgetTemporaryHandlesInside(&t[2], 1); }, "H Y Yr Yra"},
        {"Z alone", [&] { pStack->ForgetTemporaryHandlesInside(&z, 1); }, "Z Zr Zra"},
        {"a number", [&] { pStack->ForgetTemporaryHandlesInside(t[1], true); }, ""},
        {"a row of one number", [&] { pStack->ForgetTemporaryHandlesInside(&five, 1); }, ""},
        {"the root of X", [&] { pStack->ForgetTemporaryHandlesInsideXML(*xRoot, true); }, "Xr Xra Xc Xcb"},
        {"below the root of X", [&] { pStack->ForgetTemporaryHandlesInsideXML(*xRoot, false); },
         "Xra Xc Xcb"},
        {"the nodes of X", [&] { pStack->ForgetTemporaryHandlesInsideXML(x->GetDocument(), false); },
         "Xr Xra Xc Xcb"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        pStack->Reset();
        for (Target const &target : targets)
            pStack->CreateTemporaryHandle(target.iKind, target.pObject, false);
        c.release();
        std::string forgotten;
        for (uint32_t i = 0; i < std::size(targets); ++i) {
            Handle const *entry = pStack->GetTemporaryHandle(i + 1);
            ASSERT_NE(entry, nullptr);
            // A forgotten entry names nothing of any kind.
            if (entry->GetObject() == nullptr) {
                forgotten += std::string(forgotten.empty() ? "" : " ") + targets[i].pName;
                EXPECT_EQ(entry->GetKind(), 0u) << targets[i].pName;
            } else {
                EXPECT_EQ(entry->GetKind(), targets[i].iKind) << targets[i].pName;
            }
        }
        EXPECT_EQ(forgotten, c.pForgotten);
    }

    // A handle the stack could not find again when its object goes is not
    // made: without memory for that, the handle table refuses it and stays
    // as it was. Owned handles need no such room.
    pStack->Reset();
    int objects[16];
    for (int &object : objects)
        pStack->CreateTemporaryHandle(AIStack::eHandleObject, &object, false);
    Memory::FailAllocations(1);
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleTable, &t, false), AIStack::kInvalidHandle);
    Memory::FailAllocations(0);
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 16u);
    XMLObject *owned = nullptr;
    ASSERT_NE(Memory::New(owned), nullptr);
    Memory::FailAllocations(1);
    uint32_t const ownedHandle = pStack->CreateTemporaryHandle(AIStack::eHandleXMLObject, owned, true);
    Memory::FailAllocations(0);
    EXPECT_EQ(ownedHandle, 17u);
    EXPECT_EQ(pStack->CreateTemporaryHandle(AIStack::eHandleTable, &t, false), 18u);
    pStack->ForgetTemporaryHandlesInside(tValue, true);
    EXPECT_EQ(pStack->GetTemporaryHandle(18)->GetObject(), nullptr);
    EXPECT_EQ(pStack->GetTemporaryHandle(ownedHandle)->GetObject(), owned);

    // Without memory for the sweep's own list of nested values, or for its
    // walk down a document, every handle on a container or an XML part goes,
    // with one warning; object handles stay.
    struct Starved
    {
        char const *pWhat;
        std::function<void()> release;
        char const *pWarning;
    } const starved[] = {
        {"the table", [&] { pStack->ForgetTemporaryHandlesInside(tValue, true); },
         "Out of memory while releasing a script value"},
        {"the document of X", [&] { pStack->ForgetTemporaryHandlesInside(t[0], false); },
         "Out of memory while walking an XML document"},
        {"the root of X", [&] { pStack->ForgetTemporaryHandlesInsideXML(*xRoot, true); },
         "Out of memory while walking an XML document"},
    };
    for (Starved const &c : starved) {
        SCOPED_TRACE(c.pWhat);
        pStack->Reset();
        for (Target const &target : targets)
            pStack->CreateTemporaryHandle(target.iKind, target.pObject, false);
        Lines().clear();
        Memory::FailAllocations(1);
        c.release();
        Memory::FailAllocations(0);
        for (uint32_t i = 0; i + 1 < std::size(targets); ++i)
            EXPECT_EQ(pStack->GetTemporaryHandle(i + 1)->GetObject(), nullptr) << targets[i].pName;
        EXPECT_EQ(pStack->GetTemporaryHandle(uint32_t(std::size(targets)))->GetObject(), xRoot);
        EXPECT_EQ(CountLines('W', c.pWarning), 1);
        EXPECT_EQ(CountLines('W', "Out of memory"), 1);
    }
    pStack->Reset();
}

TEST_F(AIStackTest, ReinitKeepsTheScriptAPIButForgetsModelTables)
{
    AIModel *model = NewModel("Lamp");
    AddVariable(model, "on", AIVariable::eTypeBoolean);
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    ASSERT_EQ(Evaluate("Lamp"), "table");

    Lines().clear();
    ASSERT_TRUE(pStack->Reinit());
    EXPECT_EQ(Evaluate("ai.setget"), "function");
    EXPECT_EQ(Evaluate("ai.callNativePluginFunction"), "function");
    EXPECT_EQ(Evaluate("Lamp"), "nil");
    EXPECT_FALSE(pStack->IsAIModelRegistered(model));
    EXPECT_EQ(CountLines('M', "Reinitialized Lua"), 1);
    // The Lua 5.0 vararg table the generated lines rely on is there.
    EXPECT_EQ(Evaluate("(function(...) return arg.n end)(1, 2, 3)"), "3");
}

// One engine API object is the process's current one: loading it again, in
// any stack, changes nothing, and a re-initialised stack fills its own again
// only when another one has become current since.
TEST_F(AIStackTest, TheCurrentEngineAPIObjectIsFilledOnce)
{
    char const *filled = "Registered 1605 native API functions";
    AINativeAPI first;
    AINativeAPI second;
    AIStack other(nullptr);
    Lines().clear();

    EXPECT_TRUE(pStack->LoadNativeAPI(&first));
    EXPECT_EQ(KVRX::__pKVRXEAPIMI, &first);
    EXPECT_EQ(pStack->GetLoadedNativeAPI(), &first);
    EXPECT_FALSE(pStack->LoadNativeAPI(&first));
    EXPECT_FALSE(other.LoadNativeAPI(&first));
    EXPECT_EQ(other.GetLoadedNativeAPI(), nullptr);
    EXPECT_FALSE(pStack->LoadNativeAPI(nullptr));
    ASSERT_TRUE(pStack->Reinit());
    EXPECT_EQ(CountLines('M', filled), 1);

    ASSERT_TRUE(other.LoadNativeAPI(&second));
    EXPECT_EQ(KVRX::__pKVRXEAPIMI, &second);
    ASSERT_TRUE(pStack->Reinit());
    EXPECT_EQ(KVRX::__pKVRXEAPIMI, &first);
    EXPECT_EQ(CountLines('M', filled), 3);
    EXPECT_NE(first.KVRX::AIEngineAPI::log_message, nullptr);
}

TEST_F(AIStackTest, AScriptWithoutCodeIsAnErrorButTheModelStillRegisters)
{
    AIModel *model = NewModel("Empty");
    model->AddHandler(String("onTouch"), String(), true, String(), String());
    Script *blank = nullptr;
    ASSERT_TRUE(Script::Create(&blank));
    model->GetHandler(String("onTouch"))->SetScript(blank);

    ASSERT_TRUE(pStack->RegisterAIModel(model));
    EXPECT_EQ(CountLines('W', "LUA Error ! Unable to load buffer"), 1);
    EXPECT_EQ(pKernel->GetLastAIErrorScript(), blank);
    blank->Release();
    EXPECT_FALSE(pStack->CallFunction(Array<String>(), "Empty", "onTouch", 0, nullptr));
}

int ProbeEcho(lua_State *L)
{
    lua_pushvalue(L, 1);
    return 1;
}

TEST_F(AIStackTest, OtherPackagesShowOnlyWhatRegisteredModelsUse)
{
    static ScriptAPIFunction const functions[] = {{"echo", ProbeEcho, "v", "v", "", 0},
                                                  {"unused", ProbeEcho, "v", "v", "", 0}};
    static ScriptAPIConstant const constants[] = {{"kValue", ScriptAPIConstant::eKindNumber, 7, nullptr},
                                                  {"kOther", ScriptAPIConstant::eKindString, 0, "x"}};
    static ScriptAPIPackage probe("probe", "", functions, constants);
    ScriptAPI api;
    api.AddPackage(pKernel->GetAIScriptAPI()->GetPackageAt(0));
    api.AddPackage(&probe);
    EXPECT_FALSE(api.AddPackage(&probe));
    pStack->LoadScriptAPI(&api);
    EXPECT_EQ(Evaluate("probe"), "nil");

    AIModel *model = NewModel("User");
    AddVariable(model, "got", AIVariable::eTypeNumber);
    AddHandler(model, "onUse", "", "this.got(probe.echo(probe.kValue))");
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    EXPECT_EQ(Evaluate("probe.echo"), "function");
    EXPECT_EQ(Evaluate("probe.kValue"), "7");
    EXPECT_EQ(Evaluate("probe.unused"), "nil");
    EXPECT_EQ(Evaluate("probe.kOther"), "nil");

    AIInstance *instance = NewInstance(model);
    ASSERT_TRUE(instance->CallHandler("onUse", 0, nullptr));
    EXPECT_EQ(instance->GetVariable(String("got"))->GetNumberValue(), 7.0f);
    pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
}

TEST_F(AIStackTest, TheEngineLogPackageReachesModelsThatUseIt)
{
    EXPECT_EQ(Evaluate("log"), "nil");
    AIModel *model = NewModel("Chatty");
    AddHandler(model, "onSay", "", "log.message('said ', 3)");
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    EXPECT_EQ(Evaluate("log.message"), "function");
    EXPECT_EQ(Evaluate("log.enable"), "nil");
    EXPECT_TRUE(pStack->CallFunction(Array<String>(), "Chatty", "onSay", 0, nullptr));
    EXPECT_EQ(CountLines('M', "said 3"), 1);
}

// A plug-in with one package of two functions and two constants.
class TestPackage : public KVRX::AIPackage
{
public:
    static int Sum(int argc, KVRX::AIVariable const *args, KVRX::AIVariable *results)
    {
        float total = 0;
        for (int i = 0; i < argc; ++i)
            total += args[i].GetNumberValue();
        results[0].SetNumberValue(total);
        results[1].SetStringValue("done");
        return 2;
    }
    char const *GetName() override { return "native"; }
    unsigned int GetFunctionCount() override { return 2; }
    unsigned int GetConstantCount() override { return 2; }
    KVRX::AIFunction const *GetFunctionAt(unsigned int i) override { return &aFunctions[i]; }
    KVRX::AIConstant const *GetConstantAt(unsigned int i) override { return &aConstants[i]; }

    KVRX::AIFunction aFunctions[2] = {{"sum", Sum, nullptr, nullptr, nullptr, nullptr},
                                      {"bad name", Sum, nullptr, nullptr, nullptr, nullptr}};
    KVRX::AIConstant aConstants[2] = {{"kAnswer", KVRX::AIVariable(42.0f), nullptr, nullptr},
                                      {"kText", KVRX::AIVariable("hi"), nullptr, nullptr}};
};

class TestPlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return 0x01090100; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 1; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return &oPackage; }
    TestPackage oPackage;
};

TEST_F(AIStackTest, NativePluginPackagesBecomeLuaWrappersAndSurviveReinit)
{
    TestPlugin plugin;
    Array<String> log;
    pStack->SetGeneratedTextLog(&log);
    ASSERT_TRUE(pStack->RegisterNativePlugin(&plugin));
    EXPECT_FALSE(pStack->RegisterNativePlugin(&plugin));
    pStack->SetGeneratedTextLog(nullptr);
    ASSERT_EQ(log.GetCount(), 1u);
    EXPECT_STREQ(log[0].GetBuffer(),
                 "native.sum=function(...)return ai.callNativePluginFunction(0,unpack(arg))end\n");
    EXPECT_EQ(Evaluate("native.kAnswer"), "42");
    EXPECT_EQ(Evaluate("native.kText"), "hi");
    EXPECT_EQ(Evaluate("select(2, native.sum(1, 2, 3.5))"), "done");
    EXPECT_EQ(Evaluate("native.sum(1, 2, 3.5)"), "6.5");
    EXPECT_EQ(Evaluate("ai.callNativePluginFunction(99)"), "nil");

    ASSERT_TRUE(pStack->Reinit());
    EXPECT_EQ(Evaluate("native.sum(4)"), "4");
    EXPECT_EQ(pStack->GetNativePluginFunctionCount(), 2u);
}

} // namespace
