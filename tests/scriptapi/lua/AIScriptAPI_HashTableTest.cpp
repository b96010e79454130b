/*
 * Runs the hashtable and group script packages from Lua and checks what a script sees, then drives
 * the HashTableOps functions directly. In the fixture tests Lua source goes to a handler of a
 * model instance, the source calls record(...), and the recorded lines are compared as text, so a
 * wrong value, order or count shows in one string. Many tests turn on handles: a table read out of
 * another table is a handle on the stored value, and the tests follow what it names after its
 * container is copied, changed or emptied. Lua globals and the instance's variables last from one
 * Run to the next, tables made during a call do not, and some tests need both.
 */
#include "script/AIScriptTestSupport.h"

#include "foundation/Memory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Group.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/HashTableOps.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace AIScriptAPI_HashTableTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Runs Lua code inside a handler of a model that names every function of
// both packages, so that the code sees the packages as a game's scripts do;
// record(...) keeps what the code reports as text.
class ContainerPackagesTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the Lua stack and the helpers that make models and
        // objects are used right after it.
        ScriptFixture::SetUp();
        // Lua calls Record as a plain function without an object, so it finds the running test
        // through this static pointer.
        gTest = this;
        lua_State *L = pStack->GetLuaState();
        lua_register(L, "record", Record);
        lua_register(L, "idOf", IdOf);
        pModel = NewModel("Tables");
        AddVariable(pModel, "vh", AIVariable::eTypeHashTable);
        AIVariable::Table pair;
        pair.AddEmpty(2, true);
        AddVariable(pModel, "vt", AIVariable::eTypeTable).SetTableValue(&pair);
        AddVariable(pModel, "vx", AIVariable::eTypeXMLObject);
        // The text is compiled and run within the handler call. assert turns a syntax error into a
        // Lua error, so that bad test code fails in Run instead of recording nothing unnoticed.
        AddHandler(pModel, "onRun", "code", "local f = assert(loadstring(code)) f()");
        // No test calls onNames; its body only has to name the entries, because the code given to
        // onRun arrives as a string argument and is not part of the model. A function that a new
        // test uses has to be named here too.
        AddHandler(pModel, "onNames", "",
                   "local _ = hashtable.isEmpty, hashtable.getSize, hashtable.get, hashtable.getAt, "
                   "hashtable.getIndex, hashtable.getKeyAt, hashtable.set, hashtable.empty, hashtable.add, "
                   "hashtable.remove, hashtable.contains, hashtable.newInstance, hashtable.copy, "
                   "group.getSubObjectCount, group.getSubObjectAt");
        pInstance = NewInstance(pModel);
        // The 10 is the ID that idOf(this.getObject()) gives back in the tests.
        pOwner = NewObject(1, 10);
        pInstance->SetObject(pOwner);
    }

    static int Record(lua_State *L)
    {
        // Each call adds one line. Numbers are written with up to nine significant digits and
        // strings in quotes, so the text '7' and the number 7 stay apart in the expected lines.
        gTest->aRecorded.push_back(DescribeLuaArguments(L, "%.9g"));
        return 0;
    }
    // idOf(h): the ID of the object an object handle names, 0 for none.
    static int IdOf(lua_State *L)
    {
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(L, 1);
        // The IDs start at 0, so a value that is no handle, or a handle on something other than an
        // object, yields 0.
        uint32_t sceneID = 0;
        uint32_t objectID = 0;
        // The kind is checked before the cast: a handle may also name a hash table, and then the
        // pointer is not an Object.
        if (handle != nullptr && handle->GetKind() == AIStack::eHandleObject)
            AIVariable::IdentifyObject(static_cast<Object const *>(handle->GetObject()), sceneID, objectID);
        lua_pushnumber(L, objectID);
        return 1;
    }

    // Clears the lines of the call before, runs the code as the single argument of onRun and
    // returns what it recorded. Locals of the code end with the call, while globals such as "kept"
    // and "old" can be used by the next Run.
    std::vector<std::string> Run(char const *code)
    {
        aRecorded.clear();
        AIVariable text;
        text.SetStringValue(String(code));
        // Both checks are non-fatal, so the lines recorded before a failure are still returned,
        // and the caller's comparison shows how far the script came.
        EXPECT_TRUE(pInstance->CallHandler("onRun", 1, &text)) << code;
        EXPECT_EQ(CountLines('W', "Lua error"), 0) << code;
        return aRecorded;
    }

    // Names the fixture set up last. It is not reset, so Record may only run while that test is
    // alive.
    static inline ContainerPackagesTest *gTest = nullptr;
    std::vector<std::string> aRecorded;
    AIModel *pModel = nullptr;
    AIInstance *pInstance = nullptr;
    // Kept so that a test can mark the instance's object as gone.
    Object *pOwner = nullptr;
};

using Texts = std::vector<std::string>;

// Compares the packages with written-out lists by position, so an entry that is moved, renamed or
// given another parameter text fails here.
TEST_F(ContainerPackagesTest, PackagesListTheirEntriesInOrder)
{
    struct Entry
    {
        char const *pName;
        char const *pParameters;
        char const *pResults;
    };
    Entry const hashtable[] = {
        {"isEmpty", "hHashTable", "bYes"},
        {"getSize", "hHashTable", "nSize"},
        {"get", "hHashTable, sKey", "vElement"},
        {"getAt", "hHashTable, nIndex", "vElement"},
        {"getIndex", "hHashTable, sKey", "nIndex"},
        {"getKeyAt", "hHashTable, nIndex", "sKey"},
        {"set", "hHashTable, sKey, vValue", ""},
        {"empty", "hHashTable", ""},
        {"add", "hHashTable, sKey, vValue", ""},
        {"remove", "hHashTable, sKey", ""},
        {"contains", "hHashTable, sKey", "bYes"},
        {"newInstance", "", "hHashTable"},
        {"copy", "hHashTable, hHashTableToCopy", ""},
    };
    Entry const group[] = {
        {"getSubObjectCount", "hObject", "nCount"},
        {"getSubObjectAt", "hObject, nIndex", "hObject"},
    };
    struct Package
    {
        ScriptAPIPackage &oPackage;
        char const *pName;
        Entry const *pEntries;
        // pEntries carries no length, so this has to equal the size of the array it points to: 13
        // and 2 below.
        uint32_t iCount;
    };
    for (Package const &p : {Package{AIScriptAPI_HashTable::GetPackage(), "hashtable", hashtable, 13},
                             Package{AIScriptAPI_Group::GetPackage(), "group", group, 2}}) {
        EXPECT_STREQ(p.oPackage.GetName(), p.pName);
        EXPECT_EQ(p.oPackage.GetConstantCount(), 0u);
        // Fatal, because the loop uses the same index for the package and the expected array and
        // would leave the shorter one.
        ASSERT_EQ(p.oPackage.GetFunctionCount(), p.iCount);
        for (uint32_t i = 0; i < p.iCount; ++i) {
            ScriptAPIFunction const *function = p.oPackage.GetFunctionAt(i);
            EXPECT_STREQ(function->pName, p.pEntries[i].pName);
            EXPECT_STREQ(function->pParameters, p.pEntries[i].pParameters);
            EXPECT_STREQ(function->pResults, p.pEntries[i].pResults);
            EXPECT_STREQ(function->pNote, "");
            EXPECT_EQ(function->iFlags, 0u);
        }
    }
    // The packages also have fixed places in the kernel's list, group at index 8 and hashtable at
    // 9. Addresses are compared, so an equal copy would not do.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(8), &AIScriptAPI_Group::GetPackage());
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(9), &AIScriptAPI_HashTable::GetPackage());
}

TEST_F(ContainerPackagesTest, KeysKeepShorterFirstThenByteOrderAndIndicesShift)
{
    // Keys are ordered by length and then by unsigned bytes. Adding b, a, cc, B and \128 gives B
    // (66), a (97), b (98), \128 (128) and then the longer cc at index 4; with signed bytes \128
    // would come first. Removing a moves b from index 2 to 1 and cc from 4 to 3, and removing the
    // absent zz changes nothing. The first line shows the answers for an empty table, with -1 as
    // the index of a missing key.
    EXPECT_EQ(Run("local h = hashtable.newInstance() "
                  "record(hashtable.isEmpty(h), hashtable.getSize(h), hashtable.getAt(h, 0), "
                  "      hashtable.getIndex(h, 'a'), hashtable.getKeyAt(h, 0)) "
                  "hashtable.add(h, 'b', 1) hashtable.add(h, 'a', 2) hashtable.add(h, 'cc', 3) "
                  "hashtable.add(h, 'B', 4) hashtable.add(h, '\\128', 5) "
                  "record(hashtable.getKeyAt(h, 0), hashtable.getKeyAt(h, 1), hashtable.getKeyAt(h, 2), "
                  "      hashtable.getKeyAt(h, 3), hashtable.getIndex(h, 'cc'), hashtable.getSize(h)) "
                  "hashtable.remove(h, 'a') hashtable.remove(h, 'zz') "
                  "record(hashtable.getKeyAt(h, 1), hashtable.getAt(h, 1), hashtable.getIndex(h, 'cc'), "
                  "      hashtable.isEmpty(h))"),
              (Texts{"true 0 nil -1 ''", "'B' 'a' 'b' '\200' 4 5", "'b' 1 3 false"}));
}

TEST_F(ContainerPackagesTest, AddKeepsPresentKeysSetNeverAddsAndNumberKeysAreTheirText)
{
    // The second add leaves k at 1, and set does not create "new", so the size stays 1. A number
    // key is turned into text first: 0.1234567 and 0.1234568 meet in one key, as six significant
    // digits (0.123457) would make them, and the text '0.1234567' is a different key. A value that
    // cannot be stored, such as nil, a function or a missing argument, still makes the key and
    // reads back as nil.
    EXPECT_EQ(Run("local h = hashtable.newInstance() "
                  "hashtable.add(h, 'k', 1) hashtable.add(h, 'k', 2) hashtable.set(h, 'new', 5) "
                  "record(hashtable.get(h, 'k'), hashtable.contains(h, 'new'), hashtable.getSize(h)) "
                  "hashtable.set(h, 'k', 'text') record(hashtable.get(h, 'k')) "
                  "hashtable.add(h, 7, 'x') hashtable.add(h, 0.1234567, 1) hashtable.add(h, 1e20, 2) "
                  "record(hashtable.get(h, '7'), hashtable.contains(h, 0.1234568), "
                  "      hashtable.getIndex(h, '1e+20') >= 0, hashtable.contains(h, '0.1234567')) "
                  "hashtable.add(h, 'n', nil) hashtable.add(h, 'f', print) hashtable.add(h, 'm') "
                  "record(hashtable.contains(h, 'n'), hashtable.get(h, 'n'), hashtable.get(h, 'f'), "
                  "      hashtable.contains(h, 'm'))"),
              (Texts{"1 false 1", "'text'", "'x' true true false", "true nil nil true"}));
}

TEST_F(ContainerPackagesTest, IndexArgumentsTruncateAndOutOfRangeGivesTheNeutralValue)
{
    // With two entries the valid indices are 0 and 1. The index 1.9 is cut to 1 and gives 20, the
    // text '1' counts as a number, and a Lua table in place of the index counts as 0 and gives 10.
    // The indices -1 and 2 lie just outside and give nil from getAt but an empty string from
    // getKeyAt.
    EXPECT_EQ(Run("local h = hashtable.newInstance() "
                  "hashtable.add(h, 'a', 10) hashtable.add(h, 'b', 20) "
                  "record(hashtable.getAt(h, 1.9), hashtable.getAt(h, -1), hashtable.getAt(h, 2), "
                  "      hashtable.getKeyAt(h, '1'), hashtable.getKeyAt(h, -1), hashtable.getKeyAt(h, 2), "
                  "      hashtable.getAt(h, {}))"),
              (Texts{"20 nil nil 'b' '' '' 10"}));
}

TEST_F(ContainerPackagesTest, EveryFunctionGivesItsNeutralValueWithoutAHashTable)
{
    // The loop passes a handle on an object and then the number 0 where a table belongs. The
    // reading functions answer as they do for an empty table. The changing ones must do nothing,
    // and copy(h, bad) above all must not empty h: the last line still finds one entry with the
    // value 1. Leaving the argument out counts as no table too.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() hashtable.add(h, 'a', 1) "
            "for _, bad in ipairs({ this.getObject(), 0 }) do "
            "  record(hashtable.isEmpty(bad), hashtable.getSize(bad), hashtable.get(bad, 'a'), "
            "         hashtable.getAt(bad, 0), hashtable.getIndex(bad, 'a'), hashtable.getKeyAt(bad, 0), "
            "         hashtable.contains(bad, 'a')) "
            "  hashtable.set(bad, 'a', 2) hashtable.add(bad, 'b', 2) hashtable.remove(bad, 'a') "
            "  hashtable.empty(bad) hashtable.copy(bad, h) hashtable.copy(h, bad) "
            "end "
            "record(hashtable.isEmpty(), hashtable.getSize(h), hashtable.get(h, 'a'))"),
        (Texts{"true 0 nil nil -1 '' false", "true 0 nil nil -1 '' false", "true 1 1"}));
}

// What the changing functions give a script back.
class HashTableChangeResults : public ContainerPackagesTest
{
};

// Setting, adding, removing and emptying give no value, whether they change
// the table or not (a key set that is missing, a key added that is present).
TEST_F(HashTableChangeResults, EachGivesNoValue)
{
    // select('#', ...) counts the values a call returns, so a function that returned an explicit
    // nil would show as 1. The arguments are evaluated from left to right, so the final getSize
    // sees the table after it was emptied.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() "
            "record(select('#', hashtable.add(h, 'k', 1)), select('#', hashtable.add(h, 'k', 2)), "
            "       select('#', hashtable.set(h, 'k', 3)), select('#', hashtable.set(h, 'missing', 4)), "
            "       select('#', hashtable.remove(h, 'k')), select('#', hashtable.empty(h)), "
            "       hashtable.getSize(h))"),
        (Texts{"0 0 0 0 0 0 0"}));
}

TEST_F(ContainerPackagesTest, StoredContainersAreCopiesAndReadBackAsHandlesOnTheStoredOnes)
{
    // add copies h2 as it is at that moment, so the y added afterwards is missing from the stored
    // table: sizes 1 and 2. get and getAt give handles on the stored table itself, so the z added
    // through one of them is seen through both, and the size is 2. The value of u reads as nil,
    // yet its key is in the table.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() local h2 = hashtable.newInstance() "
            "hashtable.add(h2, 'x', 1) hashtable.add(h, 't', h2) hashtable.add(h2, 'y', 2) "
            "local stored = hashtable.get(h, 't') "
            "record(hashtable.getSize(stored), hashtable.getSize(h2)) "
            "hashtable.add(stored, 'z', 3) "
            "record(hashtable.getSize(hashtable.get(h, 't')), hashtable.getSize(hashtable.getAt(h, 0))) "
            "hashtable.add(h, 'o', this.getObject()) hashtable.add(h, 'u', userHandleNone) "
            "record(idOf(hashtable.get(h, 'o')), hashtable.get(h, 'u')) "
            "this.vh(h)"),
        (Texts{"1 2", "2 2", "10 nil"}));
    // The variable holds its own copy beyond the call; an object it refers
    // to reads as nil once the object is gone.
    ObjectWorld::Get().hObjects[pOwner].bAlive = false;
    // The key outlives the object: the size is still 3 (t, o and u) and contains(h, 'o') is true,
    // only the value reads as nil.
    EXPECT_EQ(Run("local h = this.vh() "
                  "record(hashtable.getSize(h), hashtable.contains(h, 'o'), hashtable.get(h, 'o'))"),
              (Texts{"3 true nil"}));
}

// hashtable.add stores a copy of a nested chain once per level: a chain
// 200 deep copied twice per level would take 2^200 copies.
TEST_F(ContainerPackagesTest, ADeepChainIsAddedAtTheCostOfWhatItHolds)
{
    // The first loop wraps the number 7 in 200 tables. The second follows 'n' inwards for as long
    // as it gets a handle, which is userdata to Lua, and ends on the 7 at depth 200. The bound on
    // depth ends the walk even if the handles never stopped.
    EXPECT_EQ(
        Run("local inner = 7 "
            "for i = 1, 200 do local h = hashtable.newInstance() hashtable.add(h, 'n', inner) inner = h end "
            "local depth, at = 0, inner "
            "while type(at) == 'userdata' and depth <= 200 do "
            "depth = depth + 1 at = hashtable.get(at, 'n') end "
            "record(depth, at)"),
        (Texts{"200 7"}));
}

TEST_F(ContainerPackagesTest, TablesAndXMLObjectsAreStoredAndHandlesNamingNothingWriteNothing)
{
    // The global "old" is the fourth table made in this call, while the next call makes one, so by
    // then the handle names nothing. Setting k from it leaves the 1 in place, whereas adding n
    // from it still makes the key, with nil as its value.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() "
            "hashtable.add(h, 't', this.vt()) hashtable.add(h, 'x', this.vx()) "
            "record(hashtable.get(h, 't'), hashtable.get(h, 'x'), hashtable.getSize(h)) "
            "local a, b = hashtable.newInstance(), hashtable.newInstance() old = hashtable.newInstance()"),
        (Texts{"handle handle 2"}));
    // "old" names an entry of the last call; this call has fewer.
    EXPECT_EQ(Run("local h = hashtable.newInstance() hashtable.add(h, 'k', 1) hashtable.set(h, 'k', old) "
                  "hashtable.add(h, 'n', old) "
                  "record(hashtable.get(h, 'k'), hashtable.contains(h, 'n'), hashtable.get(h, 'n'))"),
              (Texts{"1 true nil"}));
}

TEST_F(ContainerPackagesTest, NoTableIsMadeWithoutACurrentGame)
{
    lua_State *L = pStack->GetLuaState();
    pKernel->SetCurrentGame(nullptr);
    // Called from C++ because no handler is running. lua_pcall is asked for exactly one result and
    // fills up with nil, so the check below accepts an explicit nil as well as no value.
    lua_pushcfunction(L, AIScriptAPI_HashTable::newInstance);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    pKernel->SetCurrentGame(pGame);
}

TEST_F(ContainerPackagesTest, TablesMadeForACallAreGoneWhenItEnds)
{
    // "kept" is a global, so the handle survives the call although its table does not.
    EXPECT_EQ(
        Run("kept = hashtable.newInstance() hashtable.add(kept, 'a', 1) record(hashtable.getSize(kept))"),
        (Texts{"1"}));
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 0u);
    // The handle left over behaves like an argument that is no table: size 0 and empty.
    EXPECT_EQ(Run("record(hashtable.getSize(kept), hashtable.isEmpty(kept))"), (Texts{"0 true"}));
}

// Copying a table into itself changes nothing: its values stay where they
// are, so handles on the tables it holds keep naming them. A copy from
// another table replaces the values, and handles into the old ones name
// nothing.
TEST_F(ContainerPackagesTest, ACopyIntoItselfKeepsTheHandlesIntoItsValues)
{
    // inner is a handle on the copy of n stored in h. After copy(h, h) it still has two entries
    // with y at 5. After the copy from other, n is the number 6 and inner has size 0, while other
    // keeps its one entry.
    EXPECT_EQ(Run("local h = hashtable.newInstance() local n = hashtable.newInstance() "
                  "hashtable.add(n, 'x', 4) hashtable.add(n, 'y', 5) hashtable.add(h, 'n', n) "
                  "local inner = hashtable.get(h, 'n') "
                  "hashtable.copy(h, h) "
                  "record(hashtable.getSize(inner), hashtable.get(inner, 'y'), "
                  "       hashtable.getSize(hashtable.get(h, 'n'))) "
                  "local other = hashtable.newInstance() hashtable.add(other, 'n', 6) "
                  "hashtable.copy(h, other) "
                  "record(hashtable.getSize(inner), hashtable.get(h, 'n'), hashtable.getSize(other))"),
              (Texts{"2 5 2", "0 6 1"}));
}

// Emptying visits exactly the table's entries: a copy's arrays have room
// for its entries and no more, so a visit past the last would read outside
// them (the address sanitizer sees it); the handle into an entry goes.
TEST_F(ContainerPackagesTest, EmptyingAFullCopyVisitsItsEntriesOnly)
{
    // c gets its entries through copy alone, which is what leaves its arrays without spare room.
    // Emptying c drops the table behind inner (size 1, then 0), and h keeps its two entries
    // because the copy shares none of them.
    EXPECT_EQ(Run("local h = hashtable.newInstance() local n = hashtable.newInstance() "
                  "hashtable.add(n, 'x', 1) hashtable.add(h, 'a', n) hashtable.add(h, 'b', 2) "
                  "local c = hashtable.newInstance() hashtable.copy(c, h) "
                  "local inner = hashtable.get(c, 'a') "
                  "record(hashtable.getSize(c), hashtable.getSize(inner)) "
                  "hashtable.empty(c) "
                  "record(hashtable.getSize(c), hashtable.getSize(inner), hashtable.getSize(h))"),
              (Texts{"2 1", "0 0 2"}));
}

// Emptying a table of some hundreds of keys forgets the handles into the
// values of every key, the last one included.
TEST_F(ContainerPackagesTest, EmptyingALargeTableForgetsTheHandlesIntoEveryValue)
{
    // Shorter keys come first, so 'zzzzzz' with six characters lies behind k1 to k300 with at most
    // four. That puts it at index 300, the last of 301 entries, and it is the only one whose value
    // is a table that a handle can show.
    EXPECT_EQ(Run("local h = hashtable.newInstance() local n = hashtable.newInstance() "
                  "hashtable.add(n, 'x', 1) "
                  "for i = 1, 300 do hashtable.add(h, 'k' .. i, i) end "
                  "hashtable.add(h, 'zzzzzz', n) "
                  "local inner = hashtable.getAt(h, 300) "
                  "record(hashtable.getKeyAt(h, 300), hashtable.getSize(inner)) "
                  "hashtable.empty(h) "
                  "record(hashtable.getSize(h), hashtable.getSize(inner))"),
              (Texts{"'zzzzzz' 1", "0 0"}));
}

// Copies whose source is the destination, lies inside it or holds it, and
// handles kept on values that a later call in the same script releases:
// the table stays whole and nothing reads freed storage (checked by the
// address sanitizer).
TEST_F(ContainerPackagesTest, SelfCopiesAndReleasedValuesLeaveConsistentTables)
{
    // add(h, 'self', h) stores h as it was before the add, so h has three entries and inner two.
    // copy(h, inner) then reads from a table that lies inside its own destination: h ends with a
    // and b, and inner, which lay in the replaced values, has size 0.
    EXPECT_EQ(Run("local h = hashtable.newInstance() hashtable.add(h, 'a', 1) hashtable.add(h, 'b', 'two') "
                  "hashtable.copy(h, h) "
                  "record(hashtable.getSize(h), hashtable.get(h, 'a'), hashtable.get(h, 'b')) "
                  "hashtable.add(h, 'self', h) "
                  "local inner = hashtable.get(h, 'self') "
                  "record(hashtable.getSize(h), hashtable.getSize(inner), hashtable.get(inner, 'b')) "
                  "hashtable.copy(h, inner) "
                  "record(hashtable.getSize(h), hashtable.get(h, 'a'), hashtable.getSize(inner))"),
              (Texts{"2 1 'two'", "3 2 'two'", "2 1 0"}));

    // deep lies inside the value that set replaces, so its contents have to be taken before the
    // old value is released. The new t holds deep = 5, and the handles t and deep on the old value
    // have size 0. The key "again" is added after the emptying to show that the handle e does not
    // pick up the table's new entry.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() local n = hashtable.newInstance() "
            "hashtable.add(n, 'deep', 5) local n2 = hashtable.newInstance() hashtable.add(n2, 'inner', n) "
            "hashtable.add(h, 't', n2) "
            "local t = hashtable.get(h, 't') local deep = hashtable.get(t, 'inner') "
            "hashtable.set(h, 't', deep) "
            "record(hashtable.get(hashtable.get(h, 't'), 'deep'), hashtable.getSize(t), "
            "      hashtable.getSize(deep)) "
            "local kept = hashtable.get(h, 't') hashtable.remove(h, 't') "
            "record(hashtable.getSize(kept), hashtable.get(kept, 'deep')) "
            "hashtable.add(h, 'e', n) local e = hashtable.get(h, 'e') hashtable.empty(h) "
            "hashtable.add(h, 'again', 1) "
            "record(hashtable.getSize(e), hashtable.getSize(h), hashtable.isEmpty(e))"),
        (Texts{"5 0 0", "0 nil", "0 1 true"}));

    // The same for a variable's own table: its nested tables go when the
    // variable takes another value, the variable's table itself stays.
    EXPECT_EQ(
        Run("local h = hashtable.newInstance() local n = hashtable.newInstance() hashtable.add(n, 'x', 1) "
            "hashtable.add(h, 'n', n) this.vh(h) "
            "local own = this.vh() local nested = hashtable.get(own, 'n') "
            "this.vh(nested) "
            "record(hashtable.getSize(own), hashtable.get(own, 'x'), hashtable.getSize(nested))"),
        (Texts{"1 1 0"}));
}

TEST_F(ContainerPackagesTest, GroupFunctionsWalkTheSubObjectsOfGroupsOnly)
{
    Object *group = NewObject(1, 20);
    ASSERT_TRUE(group->CreateGroupAttributes());
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(NewObject(1, 21), false));
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(NewObject(1, 22), false));
    AIVariable *vh = pInstance->GetVariable(String("vh"));
    AIVariable groupValue;
    groupValue.SetObjectValue(group);
    // The group is put into vh from C++, which lets the script fetch a handle on it with
    // hashtable.get.
    vh->GetHashTableValue()->Add(String("g"), groupValue);

    // The index 1.7 is cut to 1 and gives object 22, while 2 and -1 give nil. An object that was
    // given no group attributes, a hash table and a missing argument all count 0 sub-objects. In
    // the last line two handles on the same sub-object differ under Lua's ~=, so scripts cannot
    // compare objects that way, and the tests compare IDs.
    EXPECT_EQ(Run("local g = hashtable.get(this.vh(), 'g') local me = this.getObject() "
                  "local first = group.getSubObjectAt(g, 0) "
                  "record(group.getSubObjectCount(g), idOf(first), idOf(group.getSubObjectAt(g, 1.7)), "
                  "      group.getSubObjectAt(g, 2), group.getSubObjectAt(g, -1)) "
                  "record(group.getSubObjectCount(me), group.getSubObjectAt(me, 0), "
                  "      group.getSubObjectCount(this.vh()), group.getSubObjectAt(this.vh(), 0), "
                  "      group.getSubObjectCount()) "
                  "record(first ~= group.getSubObjectAt(g, 0), idOf(group.getSubObjectAt(g, 0)))"),
              (Texts{"2 21 22 nil nil", "0 nil 0 nil 0", "true 21"}));
    ObjectGroupAttributes *attributes = group->GetGroupAttributes();
    attributes->RemoveAllSubObjects(false);
}

// The operations' results, which the faces drop. A key goes in with its
// text and its entry or not at all: a key whose text got no memory would
// come out empty, which names another key.
TEST(HashTableOpsTest, AKeyIsAddedWholeOrNotAtAll)
{
    // Past the pooled sizes a key's text takes memory of its own.
    std::string const key(300, 'k');
    // The three ways in: Add with a number, Add with a table as the value, and AddEmpty, which
    // takes no value.
    enum Kind
    {
        kNumber,
        kTable,
        kNothing
    };
    for (Kind kind : {kNumber, kTable, kNothing}) {
        bool added = false;
        // Each turn lets the allocation failure come one step later, until a turn succeeds. The
        // check behind the loop fails if 16 turns do not reach that point, so the bound has to
        // stay above the number of allocations one add makes.
        for (uint32_t after = 0; !added && after < 16; ++after) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", failing after " << after);
            HashTableOps::HashTable table;
            AIVariable one;
            one.SetNumberValue(1.0f);
            // A short key is there beforehand, so a failed add can also be seen to leave older
            // entries alone.
            ASSERT_TRUE(HashTableOps::Add(table, "a", one));
            AIVariable value;
            if (kind == kNumber)
                value.SetNumberValue(2.0f);
            else if (kind == kTable)
                value.SetType(AIVariable::eTypeTable);
            // The failure is armed for the one call only; the set-up before it and the strings
            // built after it need their memory.
            Memory::FailAllocations(1, after);
            added = kind == kNothing ? HashTableOps::AddEmpty(table, key.c_str())
                                     : HashTableOps::Add(table, key.c_str(), value);
            Memory::FailAllocations(0);
            // The key lengths in table order show the outcome: "1,300" after a success and "1"
            // after a failure. A key that lost its text would sort first and give "0,1".
            std::string lengths;
            for (uint32_t i = 0; i < table.GetCount(); ++i) {
                if (i > 0)
                    lengths += ',';
                lengths += std::to_string(table.GetKeyAt(i)->GetLength());
            }
            EXPECT_EQ(lengths, added ? "1,300" : "1");
            uint32_t index = 0;
            if (added && HashTableOps::FindKey(table, key.c_str(), index)) {
                EXPECT_EQ(table.GetAt(index)->GetType(),
                          kind == kNumber ? AIVariable::eTypeNumber
                                          : (kind == kTable ? AIVariable::eTypeTable : AIVariable::eTypeNil));
            }
        }
        EXPECT_TRUE(added) << "kind " << kind;
    }
}

TEST(HashTableOpsTest, SetAddAndRemoveSayWhetherTheKeyWasThere)
{
    HashTableOps::HashTable table;
    auto number = [](float n) {
        AIVariable variable;
        variable.SetNumberValue(n);
        return variable;
    };
    AIVariable value = number(1.0f);
    // Set on a missing key reports false and leaves the value with the caller, who hands it to Add
    // next.
    EXPECT_FALSE(HashTableOps::Set(table, "k", value));
    EXPECT_TRUE(HashTableOps::Add(table, "k", value));
    // A successful Add takes the value over and leaves the caller's variable nil, so it has to be
    // filled again before its next use.
    EXPECT_TRUE(value.IsNil());
    value = number(2.0f);
    // A refused Add takes nothing: value still holds 2 for the Set further down, and inner is
    // still a table when it is added under "t".
    EXPECT_FALSE(HashTableOps::Add(table, "k", value));
    AIVariable inner;
    inner.SetType(AIVariable::eTypeTable);
    EXPECT_FALSE(HashTableOps::Add(table, "k", inner));
    EXPECT_FALSE(HashTableOps::AddEmpty(table, "k"));
    EXPECT_TRUE(HashTableOps::Add(table, "t", inner));
    EXPECT_TRUE(inner.IsNil());
    // Set reports true because the key exists, and the 2 read back shows that the refused calls
    // did not use the value up.
    EXPECT_TRUE(HashTableOps::Set(table, "k", value));
    EXPECT_EQ(table.Get("k")->GetNumberValue(), 2.0f);
    EXPECT_TRUE(table.Get("t")->IsTable());
    EXPECT_FALSE(HashTableOps::Remove(table, "x"));
    EXPECT_TRUE(HashTableOps::Remove(table, "k"));
    EXPECT_FALSE(HashTableOps::Remove(table, "k"));
    // k is gone, so only t is left.
    EXPECT_EQ(table.GetCount(), 1u);
}

} // namespace

} // namespace AIScriptAPI_HashTableTests
