// Tables and hash tables that a script nests one cheap call at a time, far
// deeper than any game does, then lets go, copies, stores and removes: the
// player keeps running, and the results are as deep as what was built.
#include "script/AIScriptTestSupport.h"

#include "script/AIVariable.h"
#include "tests/ScriptValueNesting.h"
#include "tests/SmallStack.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace AIScriptAPI_NestingTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using TestSupport::RunOnSmallStack;

namespace {

// chain(kind, n): a new container of the kind ('t' table, 'h' hash table,
// 'm' the two by turns, a table outermost) nesting n more levels, each
// stored into the last one by table.add or hashtable.add (key 'k') and
// read back through a handle; gives the outermost and the innermost.
// depth(v): the levels below v, down the same way.
char const kHelpers[] =
    "local emptyTable, emptyHash = table.newInstance(), hashtable.newInstance() "
    "local function isTable(kind, level) return kind == 't' or (kind == 'm' and level % 2 == 0) end "
    "function chain(kind, n) "
    "  local root = isTable(kind, 0) and table.newInstance() or hashtable.newInstance() "
    "  local last = root "
    "  for level = 0, n - 1 do "
    "    local inner = isTable(kind, level + 1) and emptyTable or emptyHash "
    "    if isTable(kind, level) then table.add(last, inner) last = table.getLast(last) "
    "    else hashtable.add(last, 'k', inner) last = hashtable.get(last, 'k') end "
    "  end "
    "  return root, last "
    "end "
    "function depth(kind, v) "
    "  local d = 0 "
    "  while true do "
    "    if isTable(kind, d) then "
    "      if table.getSize(v) == 0 then return d end v = table.getAt(v, 0) "
    "    else "
    "      if not hashtable.contains(v, 'k') then return d end v = hashtable.get(v, 'k') "
    "    end "
    "    d = d + 1 "
    "  end "
    "end ";

// Far past the depth where a walk recursing once per level overflows the
// small stack the calls run on.
constexpr uint32_t kDepth = 20000;

class NestingScriptTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        lua_register(pStack->GetLuaState(), "record", Record);
        pModel = NewModel("Nesting");
        AddVariable(pModel, "vt", AIVariable::eTypeTable);
        AddVariable(pModel, "vh", AIVariable::eTypeHashTable);
        AddHandler(pModel, "onRun", "code", "local f = assert(loadstring(code)) f()");
        AddHandler(
            pModel, "onNames", "",
            "local _ = table.newInstance, table.add, table.getLast, table.getAt, table.getSize, "
            "table.copy, table.removeAt, table.empty, table.setAt, hashtable.newInstance, hashtable.add, "
            "hashtable.get, hashtable.contains, hashtable.copy, hashtable.remove, hashtable.set, "
            "hashtable.getSize");
        pInstance = NewInstance(pModel);
    }

    static int Record(lua_State *L)
    {
        gTest->aRecorded.push_back(DescribeLuaArguments(L, "%.9g"));
        return 0;
    }

    // Runs the helpers and `code` in one outermost script call on a thread
    // with a small stack; gives what the code recorded.
    std::vector<std::string> RunSmall(std::string const &code)
    {
        aRecorded.clear();
        AIVariable text;
        text.SetStringValue(String((kHelpers + code).c_str()));
        RunOnSmallStack([&] { EXPECT_TRUE(pInstance->CallHandler("onRun", 1, &text)); });
        EXPECT_EQ(CountLines('W', "Lua error"), 0) << code;
        return aRecorded;
    }

    static inline NestingScriptTest *gTest = nullptr;
    std::vector<std::string> aRecorded;
    AIModel *pModel = nullptr;
    AIInstance *pInstance = nullptr;
};

std::string const kKinds[] = {"t", "h", "m"};

TEST_F(NestingScriptTest, ADeepScratchContainerIsLetGoWithTheCall)
{
    // The call's end frees the outermost container with every level in it
    // (a level left behind shows as a leak).
    for (std::string const &kind : kKinds) {
        SCOPED_TRACE(kind);
        std::string const depth = std::to_string(kDepth);
        EXPECT_EQ(
            RunSmall("local root = chain('" + kind + "', " + depth + ") record(depth('" + kind + "', root))"),
            std::vector<std::string>{depth});
    }
}

TEST_F(NestingScriptTest, CopiesAndStoredValuesAreAsDeepAsTheSource)
{
    std::string const n = std::to_string(kDepth);
    struct Case
    {
        char const *pName;
        std::string sCode;
    };
    Case const cases[] = {
        {"table.copy", "local root = chain('t', " + n +
                           ") local c = table.newInstance() table.copy(c, root) "
                           "record(depth('t', c))"},
        {"table.add", "local root = chain('m', " + n +
                          ") local c = table.newInstance() table.add(c, root) "
                          "record(depth('m', table.getAt(c, 0)))"},
        {"hashtable.copy", "local root = chain('h', " + n +
                               ") local c = hashtable.newInstance() "
                               "hashtable.copy(c, root) record(depth('h', c))"},
        {"hashtable.add", "local root = chain('t', " + n +
                              ") local h = hashtable.newInstance() "
                              "hashtable.add(h, 'deep', root) record(depth('t', hashtable.get(h, 'deep')))"},
        {"table variable", "local root = chain('t', " + n + ") this.vt(root) record(depth('t', this.vt()))"},
        {"hash table variable",
         "local root = chain('h', " + n + ") this.vh(root) record(depth('h', this.vh()))"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(RunSmall(c.sCode), std::vector<std::string>{n});
    }
    // The variables keep their copies beyond the call, and a later
    // assignment releases them.
    EXPECT_EQ(RunSmall("record(depth('t', this.vt()), depth('h', this.vh())) "
                       "this.vt(table.newInstance()) this.vh(hashtable.newInstance()) "
                       "record(depth('t', this.vt()), depth('h', this.vh()))"),
              (std::vector<std::string>{n + " " + n, "0 0"}));
}

TEST_F(NestingScriptTest, RemovingADeepElementForgetsTheHandlesIntoEveryLevel)
{
    // The handles that building kept name every level: each goes with the
    // element, and reads as no container afterwards.
    std::string const n = std::to_string(kDepth);
    struct Case
    {
        char const *pName;
        char const *pKind;
        char const *pRemove;
    };
    Case const cases[] = {
        {"table.removeAt", "t", "table.removeAt(root, 0)"},
        {"table.empty", "t", "table.empty(root)"},
        {"table.setAt", "m", "table.setAt(root, 0, 1)"},
        {"hashtable.remove", "h", "hashtable.remove(root, 'k')"},
        {"hashtable.set", "h", "hashtable.set(root, 'k', 1)"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pName);
        std::string const kind = c.pKind;
        EXPECT_EQ(RunSmall("local root, last = chain('" + kind + "', " + n + ") " + c.pRemove +
                           " record(table.getSize(last), hashtable.getSize(last))"),
                  std::vector<std::string>{"0 0"});
    }
}

// On the main thread, past 65,536 levels: a level or a count that a walk
// kept in 16 bits would wrap, and the copy would come out short.
TEST_F(NestingScriptTest, LevelsPastSixteenBitsAreBuiltCopiedAndLetGo)
{
    AIVariable text;
    text.SetStringValue(
        String((std::string(kHelpers) + "local root = chain('t', 70000) local c = table.newInstance() "
                                        "table.copy(c, root) record(depth('t', c))")
                   .c_str()));
    aRecorded.clear();
    EXPECT_TRUE(pInstance->CallHandler("onRun", 1, &text));
    EXPECT_EQ(aRecorded, std::vector<std::string>{"70000"});
}

} // namespace

} // namespace AIScriptAPI_NestingTests
