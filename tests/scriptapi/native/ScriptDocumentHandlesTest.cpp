// Handles on the elements and attributes of an XML document that a table, a
// hash table or an AI variable holds, kept over every way the holder lets
// the document go: each case runs through the Lua functions and again
// through the native callbacks of the same names.
#include "tests/scriptapi/lua/SceneEventFixture.h"

#include "tests/LuaNativeCall.h"

#include "kernel/GamePlayer.h"
#include "object/AIController.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "scriptapi/lua/AIScriptAPI_User.h"
#include "scriptapi/lua/AIScriptAPI_XML.h"
#include "scriptapi/native/AINativeAPI.h"
#include "tests/scriptapi/ContainerVariables.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace ScriptDocumentHandlesTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// nat(package, name, ...) calls the native callback of package.name with
// the Lua arguments as records and gives its first result.
int CallNativeByName(lua_State *state)
{
    char const *package = lua_tostring(state, 1);
    char const *name = lua_tostring(state, 2);
    KVRX::AICallback callback = nullptr;
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount() && callback == nullptr; ++i) {
        AINativeAPI::Function const &function = AINativeAPI::GetFunctionAt(i);
        if (function.pPackage != nullptr && function.pName != nullptr &&
            std::strcmp(function.pPackage, package) == 0 && std::strcmp(function.pName, name) == 0)
            callback = function.pEngineCallback;
    }
    if (callback == nullptr)
        return luaL_error(state, "no native callback %s.%s", package, name);
    std::vector<KVRX::AIVariable> arguments = TestSupport::ReadNativeArguments(state, 3);
    int const count = int(arguments.size());
    // A call without arguments still hands the callback a valid array.
    arguments.resize(arguments.size() + 1);
    KVRX::AIVariable results[16];
    if (callback(count, arguments.data(), results) == 0)
        return 0;
    TestSupport::PushNativeResult(state, results[0]);
    return 1;
}

// Shadows the packages with tables whose functions call the native
// callbacks: the same case text then runs through the native face. The
// native face names an object's model by its resource name, the Lua face by
// its short name.
char const kNativeFace[] =
    "local function native(p) return setmetatable({}, {__index = function(_, n) "
    "  return function(...) return nat(p, n, ...) end end}) end "
    "local table, hashtable, xml, object, user, application = native('table'), native('hashtable'), "
    "  native('xml'), native('object'), native('user'), native('application') "
    "local objectModel = 'Game/Keeper' ";

char const kLuaFace[] = "local objectModel = 'Keeper' ";

// doc(text) is a new document (by default <r a='v'><c b='w'/></r>);
// parts(d) gives the handles on its root's first child, the root's first
// attribute and the child's first attribute; show(...) reads them.
char const kHelpers[] =
    "local function doc(text) local d = xml.newInstance() "
    "  xml.createFromString(d, text or \"<r a='v'><c b='w'/></r>\") return d end "
    "local function parts(d) local r = xml.getRootElement(d) local c = xml.getElementChildAt(r, 0) "
    "  return c, xml.getElementAttributeAt(r, 0), xml.getElementAttributeAt(c, 0) end "
    "local function show(e, a, b) return tostring(xml.getElementName(e)) .. '|' .. "
    "  tostring(xml.getAttributeValue(a)) .. '|' .. tostring(xml.getAttributeValue(b)) end "
    "local text = \"<r a='v'><c b='w'/></r>\" "
    "local t, h = table.newInstance(), hashtable.newInstance() "
    "local kept = doc() local ke, ka, kb = parts(kept) "
    "local s ";

// The user runs the model "Game/Runner", whose handler runs each case, and
// "Game/Keeper"; object 0 runs "Game/Keeper" too. Both models hold the
// container variables tList, hMap and xDoc.
class ScriptDocumentHandlesTest : public TestSupport::SceneEventFixture
{
protected:
    void SetUp() override
    {
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_Table::GetPackage(), true);
        pUser = pGame->GetCurrentPlayer();
        ASSERT_NE(pUser, nullptr);
        ASSERT_NE(pUser->GetAIController(), nullptr);
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_HashTable::GetPackage(), "hashtable");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_XML::GetPackage(), "xml");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Object::GetPackage(), "object");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_User::GetPackage(), "user");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Application::GetPackage(), "application");
        lua_register(L, "nat", CallNativeByName);
        lua_register(L, "me", Me);
        pKeeper = NewModel("Game/Keeper");
        TestSupport::AddContainerVariables(pKeeper);
        AIModel *runner = NewModel("Game/Runner");
        TestSupport::AddContainerVariables(runner);
        AddHandler(runner, "onRun", "code", "local f = assert(loadstring(code)) f()");
        pRunner = pUser->GetAIController()->AddAIInstance(runner);
        ASSERT_NE(pRunner, nullptr);
        AddObject(1);
    }

    static int Me(lua_State *state)
    {
        PushHandle(state, AIStack::eHandleUser, static_cast<ScriptDocumentHandlesTest *>(gCurrent)->pUser);
        return 1;
    }

    // Gives the user and object 0 an instance of the keeper when a case
    // took it away (a controller refuses a second instance of a model).
    void KeepKeepers()
    {
        ASSERT_TRUE(aObjects[0]->GetAIController() != nullptr || aObjects[0]->CreateAIController());
        aObjects[0]->GetAIController()->AddAIInstance(pKeeper);
        pUser->GetAIController()->AddAIInstance(pKeeper);
    }

    Texts RunInHandler(std::string const &code)
    {
        aRecorded.clear();
        AIVariable text;
        text.SetStringValue(String(code.c_str()));
        EXPECT_TRUE(pRunner->CallHandler("onRun", 1, &text)) << code;
        return aRecorded;
    }

    GamePlayer *pUser = nullptr;
    AIModel *pKeeper = nullptr;
    AIInstance *pRunner = nullptr;
};

TEST_F(ScriptDocumentHandlesTest, HandlesIntoADocumentNameNothingOnceItsHolderLetsItGo)
{
    // `hold` stores a document <r a='v'><c b='w'/></r> and sets s to the
    // handle of the stored one; `release` lets it go (or replaces its
    // nodes). Afterwards the handles into the old nodes read as nothing; s
    // reads the root of what the holder has now ("" when it is gone); the
    // nodes of a document no release touched still read.
    struct Case
    {
        char const *pHold;
        char const *pRelease;
        char const *pAfter;
        bool bLuaOnly;
    } const cases[] = {
        {"table.add(t, doc()) s = table.getAt(t, 0)", "table.removeAt(t, 0)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getFirst(t)", "table.removeFirst(t)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getLast(t)", "table.removeLast(t)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "table.setAt(t, 0, 1)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "table.setRangeAt(t, 0, 1)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "table.empty(t)", "'||' '' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "table.copy(t, table.newInstance())", "'||' '' 'c|v|w'",
         false},
        // The document next to the one removed stays.
        {"table.add(t, doc('<q/>')) table.add(t, doc()) s = table.getAt(t, 1)", "table.removeAt(t, 0)",
         "'c|v|w' 'r' 'c|v|w'", false},
        {"local inner = table.newInstance() table.add(inner, doc()) table.add(t, inner) "
         "s = table.getAt(table.getAt(t, 0), 0)",
         "table.removeAt(t, 0)", "'||' '' 'c|v|w'", false},
        {"hashtable.add(h, 'k', doc()) s = hashtable.get(h, 'k')", "hashtable.set(h, 'k', 1)",
         "'||' '' 'c|v|w'", false},
        {"hashtable.add(h, 'k', doc()) s = hashtable.get(h, 'k')", "hashtable.remove(h, 'k')",
         "'||' '' 'c|v|w'", false},
        {"hashtable.add(h, 'k', doc()) s = hashtable.get(h, 'k')", "hashtable.empty(h)", "'||' '' 'c|v|w'",
         false},
        {"hashtable.add(h, 'k', doc()) s = hashtable.get(h, 'k')",
         "hashtable.copy(h, hashtable.newInstance())", "'||' '' 'c|v|w'", false},
        {"local inner = hashtable.newInstance() hashtable.add(inner, 'd', doc()) table.add(t, inner) "
         "s = hashtable.get(table.getAt(t, 0), 'd')",
         "table.empty(t)", "'||' '' 'c|v|w'", false},
        {"local inner = table.newInstance() table.add(inner, doc()) hashtable.add(h, 'k', inner) "
         "s = table.getAt(hashtable.get(h, 'k'), 0)",
         "hashtable.remove(h, 'k')", "'||' '' 'c|v|w'", false},
        // The XML package's own replacements of a stored document.
        {"table.add(t, doc()) s = table.getAt(t, 0)", "xml.empty(s)", "'||' 'xml' 'c|v|w'", false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "xml.createFromString(s, '<z/>')", "'||' 'z' 'c|v|w'",
         false},
        {"table.add(t, doc()) s = table.getAt(t, 0)", "xml.copy(s, doc('<z/>'))", "'||' 'z' 'c|v|w'", false},
        // AI variables keep their container and take a copy: the handle on
        // it stays, the handles into what it held do not.
        {"s = this.xDoc() xml.createFromString(s, text)", "this.xDoc(doc('<z/>'))", "'||' 'z' 'c|v|w'", true},
        {"local l = this.tList() table.add(l, doc()) s = table.getLast(l)", "this.tList(table.newInstance())",
         "'||' '' 'c|v|w'", true},
        {"s = object.getAIVariable(obj(0), 'Keeper', 'xDoc') xml.createFromString(s, text)",
         "object.setAIVariable(obj(0), 'Keeper', 'xDoc', doc('<z/>'))", "'||' 'z' 'c|v|w'", false},
        {"local m = object.getAIVariable(obj(0), 'Keeper', 'hMap') hashtable.add(m, 'd', doc()) "
         "s = hashtable.get(m, 'd')",
         "object.setAIVariable(obj(0), 'Keeper', 'hMap', hashtable.newInstance())", "'||' '' 'c|v|w'", false},
        {"s = user.getAIVariable(me(), 'Keeper', 'xDoc') xml.createFromString(s, text)",
         "user.setAIVariable(me(), 'Keeper', 'xDoc', doc('<z/>'))", "'||' 'z' 'c|v|w'", false},
        {"s = application.getCurrentUserAIVariable('Keeper', 'xDoc') xml.createFromString(s, text)",
         "application.setCurrentUserAIVariable('Keeper', 'xDoc', doc('<z/>'))", "'||' 'z' 'c|v|w'", false},
        // A removed model takes its variables' documents along.
        {"s = object.getAIVariable(obj(0), 'Keeper', 'xDoc') xml.createFromString(s, text)",
         "object.removeAIModel(obj(0), objectModel)", "'||' '' 'c|v|w'", false},
        {"local l = object.getAIVariable(obj(0), 'Keeper', 'tList') table.add(l, doc()) s = table.getLast(l)",
         "object.removeAIModel(obj(0), objectModel)", "'||' '' 'c|v|w'", false},
        {"s = user.getAIVariable(me(), 'Keeper', 'xDoc') xml.createFromString(s, text)",
         "user.removeAIModel(me(), 'Game/Keeper')", "'||' '' 'c|v|w'", false},
    };
    for (bool native : {false, true}) {
        for (Case const &c : cases) {
            if (native && c.bLuaOnly)
                continue;
            SCOPED_TRACE(std::string(native ? "native " : "Lua ") + c.pHold + " / " + c.pRelease);
            KeepKeepers();
            std::string const code =
                std::string(native ? kNativeFace : kLuaFace) + kHelpers + c.pHold +
                " local e, a, b = parts(s) record(show(e, a, b)) " + c.pRelease +
                " record(show(e, a, b), tostring(xml.getElementName(xml.getRootElement(s))), "
                "show(ke, ka, kb))";
            EXPECT_EQ(RunInHandler(code), (Texts{"'c|v|w'", c.pAfter}));
        }
    }
    EXPECT_EQ(CountLines('W', "Lua error"), 0);
}

} // namespace

} // namespace ScriptDocumentHandlesTests
