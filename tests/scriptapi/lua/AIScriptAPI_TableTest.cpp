/*
 * Runs Lua snippets against the table package and compares the texts they record, then calls the
 * C++ operations beneath it directly. In the fixture tests a script goes through RunWithHelpers,
 * which puts fill and show in front of it, and comes back as one text for each call of record.
 * Indexes count from 0, unlike those of Lua's own tables, and an index outside the table is
 * expected to change nothing or read as nil. The last tests use no Lua: they check what the
 * operations return, who holds a value after a refusal, and how the storage grows.
 */
#include "script/AIScriptTestSupport.h"
#include "scriptapi/lua/PackageRunFixture.h"

#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "scriptapi/lua/AIScriptAPI.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/StringOps.h"
#include "scriptapi/ops/TableOps.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace AIScriptAPI_TableTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// fill(t, 'a', 'b', ...) adds the values to an engine table; show(t) gives
// its elements as one text ("a,b,nil,1"); timerHandle() gives a handle of a
// kind no element can hold.
char const kTableHelpers[] =
    "function fill(t, ...) for i = 1, select('#', ...) do table.add(t, (select(i, ...))) end "
    "return t end "
    "function show(t) local text = '' "
    "  for i = 0, table.getSize(t) - 1 do "
    "    text = text .. (i > 0 and ',' or '') .. tostring(table.getAt(t, i)) end "
    "  return text end ";

class TablePackageTest : public PackageRunFixture
{
protected:
    void SetUp() override
    {
        PackageRunFixture::SetUp();
        MakeModel("local _ = table.isEmpty, table.getSize, table.getAt, table.getLast, table.getFirst, "
                  "table.setAt, table.empty, table.add, table.removeAt, table.removeLast, table.removeFirst, "
                  "table.insertAt, table.contains, table.shuffle, table.reverse, table.swap, table.reserve, "
                  "table.getRangeAt, table.setRangeAt, table.newInstance, table.copy, hashtable.newInstance, "
                  "hashtable.add, hashtable.getSize",
                  [](AIModel *) {});
        // Scripts fetch this object with this.getObject(). The test of contains needs a real one,
        // to tell an object element from a stored nil.
        pInstance->SetObject(NewObject(1, 10));
        lua_register(pStack->GetLuaState(), "timerHandle", TimerHandle);
    }

    static int TimerHandle(lua_State *L)
    {
        // The handle carries the address of this variable, so the variable must outlive the call;
        // being static, it also gives the same address at each call. Nothing here reads the
        // integer itself.
        static int timer;
        ScriptAPILua::PushHandle(L, AIStack::eHandleHUDTimer, &timer);
        return 1;
    }

    // The helpers go in front of the test's code as one text, so fill and show are defined before
    // their first use. In fill, the extra brackets around select(i, ...) cut its results to one
    // value; without them the rest of the list would be passed on too.
    Texts RunWithHelpers(std::string const &code) { return Run(kTableHelpers + code); }
};

// Entry i is compared with function i of the package, so the order of the rows matters. A function
// added in the middle of the package needs its row at the same place here, and the count and the
// loop bound grow with it.
TEST_F(TablePackageTest, TheTableListsItsEntriesAndIsRegistered)
{
    struct Entry
    {
        char const *pName;
        char const *pParameters;
        char const *pResults;
    };
    Entry const entries[] = {
        {"isEmpty", "hTable", "bYes"},
        {"getSize", "hTable", "nSize"},
        {"getAt", "hTable, nIndex", "vElement"},
        {"getLast", "hTable", "vElement"},
        {"getFirst", "hTable", "vElement"},
        {"setAt", "hTable, nIndex, vValue", ""},
        {"empty", "hTable", ""},
        {"add", "hTable, vValue", ""},
        {"removeAt", "hTable, nIndex", ""},
        {"removeLast", "hTable", ""},
        {"removeFirst", "hTable", ""},
        {"insertAt", "hTable, nIndex, vValue", ""},
        {"contains", "hTable, vValue", "bYes"},
        {"shuffle", "hTable", ""},
        {"reverse", "hTable", ""},
        {"swap", "hTable, nIndex0, nIndex1", ""},
        {"reserve", "hTable, nCount", "bOK"},
        {"getRangeAt", "hTable, nIndex, nCount", "..."},
        {"setRangeAt", "hTable, nIndex, ...", ""},
        {"newInstance", "", "hTable"},
        {"copy", "hTable, hTableToCopy", ""},
    };
    ScriptAPIPackage &package = AIScriptAPI_Table::GetPackage();
    EXPECT_STREQ(package.GetName(), "table");
    EXPECT_EQ(package.GetConstantCount(), 0u);
    // A wrong count has to end the test here, because the loop below reads 21 functions and uses
    // the pointers without checking them.
    ASSERT_EQ(package.GetFunctionCount(), 21u);
    for (uint32_t i = 0; i < 21; ++i) {
        ScriptAPIFunction const *f = package.GetFunctionAt(i);
        EXPECT_STREQ(f->pName, entries[i].pName);
        EXPECT_STREQ(f->pParameters, entries[i].pParameters) << entries[i].pName;
        EXPECT_STREQ(f->pResults, entries[i].pResults) << entries[i].pName;
        EXPECT_STREQ(f->pNote, "");
        EXPECT_EQ(f->iFlags, 0u);
    }
    // The position in the API's list is fixed too: number 32 must be this very package object, as
    // the addresses are compared.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(32), &package);
}

TEST_F(TablePackageTest, ReadsElementsByValidIndexesOnly)
{
    // The index 0.9 is cut to 0 and gives 'a', and the text '1' is taken as the number 1 and gives
    // 2. Both -1 and the size itself lie outside and read as nil, as does any of the three reads
    // of the empty table.
    EXPECT_EQ(
        RunWithHelpers("local t = fill(table.newInstance(), 'a', 2, true) "
                       "record(table.getAt(t, -1), table.getAt(t, table.getSize(t)), table.getAt(t, 0.9), "
                       "       table.getAt(t, '1'), table.getFirst(t), table.getLast(t), "
                       "       table.isEmpty(t), table.getSize(t)) "
                       "local e = table.newInstance() "
                       "record(table.getFirst(e), table.getLast(e), table.getAt(e, 0), table.isEmpty(e), "
                       "       table.getSize(e))"),
        (Texts{"nil nil 'a' 2 'a' true false 3", "nil nil nil true 0"}));
}

TEST_F(TablePackageTest, WritesInsertsAndRemovesWithinTheCount)
{
    // Insertion may go one place further than writing: with four elements, setAt(4) would be
    // ignored but insertAt(4) appends 'e'. The next call asks for 6 with five elements and does
    // nothing. After 'z' goes in front there are six; removing first, last and then index 1 takes
    // 'z', 'e' and 5, which leaves 'a,c,d'.
    EXPECT_EQ(RunWithHelpers(
                  "local t = fill(table.newInstance(), 'a', 'b', 'c') "
                  "table.setAt(t, table.getSize(t), 5) record(show(t)) "
                  "table.setAt(t, 1, 5) table.add(t, 'd') record(show(t)) "
                  "table.insertAt(t, table.getSize(t), 'e') table.insertAt(t, table.getSize(t) + 1, 'x') "
                  "table.insertAt(t, 0, 'z') table.insertAt(t, -1, 'y') record(show(t)) "
                  "table.removeFirst(t) table.removeLast(t) table.removeAt(t, 1) table.removeAt(t, 9) "
                  "record(show(t)) "
                  "local e = table.newInstance() table.removeAt(e, 0) table.removeFirst(e) "
                  "table.removeLast(e) record(table.getSize(e))"),
              (Texts{"'a,b,c'", "'a,5,c,d'", "'z,a,5,c,d,e'", "'a,c,d'", "0"}));
}

// Three ways lead to an element that reads as nil, and contains tells them apart. A stored nil is
// found by nil and also by a handle of an unsupported kind, but not by a Lua table. In the second
// script such a handle still makes an element for add and insertAt, while setAt with it leaves the
// old 'b' in place.
TEST_F(TablePackageTest, NilIsStoredAsNoObjectAndFoundByContains)
{
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 'a', 1) "
                             "record(table.contains(t, nil)) "
                             "table.setAt(t, 0, nil) record(table.getAt(t, 0), table.contains(t, nil), "
                             "                            table.contains(t, timerHandle())) "
                             "table.add(t, {}) table.add(t, print) table.add(t) "
                             "record(table.getSize(t), table.getLast(t), table.contains(t, {}))"),
              (Texts{"false", "nil true true", "5 nil false"}));
    // A handle of a kind no element holds leaves a new element without a
    // type: it reads as nil but is not a stored nil.
    EXPECT_EQ(
        RunWithHelpers("local t = fill(table.newInstance(), 'a') table.add(t, timerHandle()) "
                       "table.insertAt(t, 0, timerHandle()) table.setAt(t, 2, 'b') "
                       "table.setAt(t, 2, timerHandle()) "
                       "record(table.getSize(t), table.getLast(t), table.getFirst(t), table.getAt(t, 1), "
                       "       table.contains(t, nil))"),
        (Texts{"3 'b' nil 'a' false"}));
}

TEST_F(TablePackageTest, ContainsComparesByTypeAndValue)
{
    // No value is converted for the comparison: the number 1 does not match the text '1', and 'x'
    // does not match 'X'. 1.00000001 does match 1, because elements hold floats, whose next value
    // above 1 is about 1.0000001. The last two results show that an object and a stored nil do not
    // match each other in either direction.
    EXPECT_EQ(
        RunWithHelpers(
            "local t = fill(table.newInstance(), 1, 'x', false) "
            "local s = fill(table.newInstance(), '1', true, 'X') "
            "local o = fill(table.newInstance(), this.getObject()) "
            "record(table.contains(t, 1), table.contains(s, 1), table.contains(t, '1'), "
            "       table.contains(t, 'x'), table.contains(s, 'x'), table.contains(t, false), "
            "       table.contains(s, false), table.contains(s, 1 == 1), table.contains(t, 1.00000001), "
            "       table.contains(o, this.getObject()), table.contains(t, this.getObject()), "
            "       table.contains(o, nil), table.contains(fill(table.newInstance(), nil), "
            "this.getObject()))"),
        (Texts{"true false false true false true false true true true false false false"}));
}

TEST_F(TablePackageTest, ReversesSwapsAndShufflesInPlace)
{
    // Five elements keep their middle one in place when reversed, and two simply trade, so odd and
    // even counts are both covered. Swapping index 1 with itself is harmless, and a pair with one
    // index outside the table, such as 2 and 5 or -1 and 0, is ignored as a whole.
    EXPECT_EQ(
        RunWithHelpers("local t = fill(table.newInstance(), 'a', 'b', 'c', 'd', 'e') "
                       "table.reverse(t) record(show(t)) "
                       "table.swap(t, 0, 4) table.swap(t, 1, 1) table.swap(t, 2, 5) table.swap(t, -1, 0) "
                       "record(show(t)) "
                       "local two = fill(table.newInstance(), 1, 2) table.reverse(two) record(show(two))"),
        (Texts{"'e,d,c,b,a'", "'a,d,c,b,e'", "'2,1'"}));

    // Each position trades with the one the uniform generator draws from the
    // whole table, worked here with the generator's own definition.
    Math::SetRandomSeed(12345);
    // Wider than the generator's 32-bit seed on purpose: a seed just under 2147483647 times 16807
    // is about 3.6e13, which would overflow 32 bits before the remainder is taken.
    int64_t seed = 12345;
    std::vector<std::string> expected = {"a", "b", "c", "d", "e", "f"};
    // Slightly less than 6, so that the index stays at 5 or below even when r rounds up to 1.0f.
    float const range = float(6 - 0.000001);
    for (size_t i = 0; i < expected.size(); ++i) {
        // The first seed becomes 207482415, so r is about 0.0966 and r * range about 0.58:
        // position 0 trades with itself. The second becomes 1790989824, r is about 0.834 and the
        // product about 5.004, so positions 1 and 5 trade. The seed must advance before r is
        // taken, and once for each position.
        seed = seed * 16807 % 2147483647;
        float const r = float(double(seed) / 2147483648.0);
        std::swap(expected[i], expected[size_t(float(r * range))]);
    }
    std::string text;
    for (std::string const &e : expected)
        text += (text.empty() ? "" : ",") + e;
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 'a', 'b', 'c', 'd', 'e', 'f') "
                             "table.shuffle(t) record(show(t)) table.shuffle(table.newInstance())"),
              (Texts{"'" + text + "'"}));
    // Equal seeds mean that exactly six numbers were drawn. Shuffling the empty table at the end
    // of the script must therefore draw none.
    EXPECT_EQ(Math::GetRandomSeed(), int32_t(seed));
}

TEST_F(TablePackageTest, RangesStayInsideTheTable)
{
    // Reading clips the range to the table: 100 elements from index 1 give the four that are
    // there. A count of -1 gives nothing from index 1 but all five from index 0. Writing does not
    // grow the table, so of 'x', 'y', 'z' at index 3 just 'x' is kept. The unsupported handle in
    // the last call leaves its element 3 as it was but still uses up its position, so the nil
    // after it lands at index 3.
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 'a', 'b', 'c', 'd', 'e') "
                             "record(table.getRangeAt(t, 1, 100)) record(table.getRangeAt(t, 5, 1)) "
                             "record(table.getRangeAt(t, 0, 0)) record(table.getRangeAt(t, 1, -1)) "
                             "record(select('#', table.getRangeAt(t, 0, -1))) "
                             "local four = fill(table.newInstance(), 1, 2, 3, 4) "
                             "table.setRangeAt(four, 3, 'x', 'y', 'z') table.setRangeAt(four, 4, 'w') "
                             "table.setRangeAt(four, 0) record(show(four)) "
                             "table.setRangeAt(four, 1, 'p', timerHandle(), nil) record(show(four))"),
              (Texts{"'b' 'c' 'd' 'e'", "", "", "", "5", "'1,2,3,x'", "'1,p,3,nil'"}));
}

TEST_F(TablePackageTest, LongRangesCheckTheLuaStackFirst)
{
    // Lua promises a C function 20 free stack slots, so pushing 100 results needs a request for
    // more room first. The later pair of calls sits on both sides of the default limit of Lua 5.1,
    // 8000 slots for a C function: 10000 values give none at all, 5000 come through complete.
    EXPECT_EQ(
        RunWithHelpers("local t = table.newInstance() for i = 1, 100 do table.add(t, i) end "
                       "local values = { table.getRangeAt(t, 0, 100) } "
                       "record(#values, values[1], values[100], select('#', table.getRangeAt(t, 0, 100)))"),
        (Texts{"100 1 100 100"}));
    // More values than a Lua stack may hold give none, not an overrun.
    EXPECT_EQ(RunWithHelpers("local t = table.newInstance() for i = 1, 10000 do table.add(t, i) end "
                             "record(select('#', table.getRangeAt(t, 0, 10000)), "
                             "       select('#', table.getRangeAt(t, 2000, 5000)))"),
              (Texts{"0 5000"}));
}

TEST_F(TablePackageTest, StoredContainersAreCopies)
{
    // Adding a container copies it, so the later 'y' and 'j' reach just the originals: the stored
    // sizes stay 1 and 1 while inner has 2. Reading gives a handle to the stored element itself,
    // so adding 'z' through it makes that element 2 long. Storing t in its own element 0 copies
    // its two elements as they were, and t keeps its size of 2.
    EXPECT_EQ(RunWithHelpers(
                  "local inner = fill(table.newInstance(), 'x') "
                  "local h = hashtable.newInstance() hashtable.add(h, 'k', 1) "
                  "local t = fill(table.newInstance(), inner, h) "
                  "table.add(inner, 'y') hashtable.add(h, 'j', 2) "
                  "local stored = table.getAt(t, 0) "
                  "record(table.getSize(stored), table.getSize(inner), hashtable.getSize(table.getAt(t, 1))) "
                  "table.add(stored, 'z') record(table.getSize(table.getFirst(t))) "
                  "table.setAt(t, 0, t) record(table.getSize(table.getAt(t, 0)), table.getSize(t))"),
              (Texts{"1 2 1", "2", "2 2"}));
}

TEST_F(TablePackageTest, HandlesIntoReleasedElementsNameNothing)
{
    // A handle to an inner table is taken first, then its element is released in four ways: by
    // removeAt, by setAt over it, by empty and by copy. After each of them the old handle must
    // read as an empty table, and the add of 5 through it must go nowhere, even though other
    // elements take the same position afterwards.
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), fill(table.newInstance(), 1, 2), 'b') "
                             "local inner = table.getAt(t, 0) table.removeAt(t, 0) "
                             "record(table.getSize(inner), table.getAt(inner, 0)) table.add(inner, 5) "
                             "table.insertAt(t, 0, fill(table.newInstance(), 3)) inner = table.getFirst(t) "
                             "table.setAt(t, 0, 'a') record(table.getSize(inner)) "
                             "table.insertAt(t, 0, fill(table.newInstance(), 3)) inner = table.getFirst(t) "
                             "table.empty(t) record(table.getSize(inner), table.getSize(t)) "
                             "table.add(t, fill(table.newInstance(), 4)) inner = table.getLast(t) "
                             "table.copy(t, table.newInstance()) record(table.getSize(inner))"),
              (Texts{"0 nil", "0", "0 0", "0"}));
}

TEST_F(TablePackageTest, CopyEmptiesTheTableFirstAndMayReadFromInsideIt)
{
    // Where the source is the table itself, or the table in its last element, emptying the target
    // first would destroy what is to be copied. The contents must outlast that step: copy(t, t)
    // keeps '1,2,3', and copying the inner table leaves 'x,y'. A source or target that is no table
    // changes nothing.
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 'a', 'b') "
                             "local s = fill(table.newInstance(), 1, 2, 3) "
                             "table.copy(t, s) record(show(t)) table.add(s, 4) record(show(t)) "
                             "table.copy(t, t) record(show(t)) "
                             "table.add(t, fill(table.newInstance(), 'x', 'y')) "
                             "table.copy(t, table.getLast(t)) record(show(t)) "
                             "table.copy(t, 0) table.copy(nil, t) record(show(t))"),
              (Texts{"'1,2,3'", "'1,2,3'", "'1,2,3'", "'x,y'", "'x,y'"}));
}

TEST_F(TablePackageTest, ReserveGrowsTheRoomNotTheCount)
{
    // Asking for less room than the table already uses succeeds, as reserve(t, 0) shows with one
    // element present. A negative count is refused and not taken as a huge one.
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 1) "
                             "record(table.reserve(t, 0), table.reserve(t, 50), table.getSize(t), "
                             "       table.reserve(t, -1), table.reserve(nil, 1))"),
              (Texts{"true true 1 false false"}));
}

TEST_F(TablePackageTest, EveryFunctionGivesItsNeutralValueWithoutATable)
{
    EXPECT_EQ(
        RunWithHelpers("local t = fill(table.newInstance(), 'a') "
                       "for _, bad in ipairs({ hashtable.newInstance(), timerHandle(), {}, 0 }) do "
                       "  record(table.isEmpty(bad), table.getSize(bad), table.getAt(bad, 0), "
                       "         table.getLast(bad), table.getFirst(bad), table.contains(bad, nil), "
                       "         table.reserve(bad, 1), select('#', table.getRangeAt(bad, 0, 1))) "
                       "  table.setAt(bad, 0, 1) table.empty(bad) table.add(bad, 1) table.removeAt(bad, 0) "
                       "  table.removeLast(bad) table.removeFirst(bad) table.insertAt(bad, 0, 1) "
                       "  table.shuffle(bad) table.reverse(bad) table.swap(bad, 0, 0) "
                       "  table.setRangeAt(bad, 0, 1) table.copy(bad, t) table.copy(t, bad) "
                       "end "
                       "record(show(t), table.newInstance() ~= table.newInstance())"),
        (Texts{"true 0 nil nil nil false false 0", "true 0 nil nil nil false false 0",
               "true 0 nil nil nil false false 0", "true 0 nil nil nil false false 0", "'a' true"}));
}

// The three expected 2s mean different things: the size of the table that moved to index 0, the
// number just added, and the count of the outer table.
TEST_F(TablePackageTest, AnAddedElementStartsEmptyWhereAnElementMovedAwayFrom)
{
    // Removing the first element moves the table held second into its
    // place; the slot it left is reused by the next add.
    EXPECT_EQ(RunWithHelpers("local t = fill(table.newInstance(), 1, fill(table.newInstance(), 'x', 'y')) "
                             "table.removeAt(t, 0) table.add(t, 2) "
                             "record(table.getSize(table.getAt(t, 0)), table.getAt(t, 1), table.getSize(t))"),
              (Texts{"2 2 2"}));
}

// The operations' results, which the faces drop: whether the value was
// placed. A list that cannot grow takes nothing and leaves the value with
// the caller.
TEST(TableOpsTest, ResultsSayWhetherTheValueWasPlaced)
{
    TableOps::Table table;
    // Reads the elements as numbers and cuts them to integers, so it suits only tables filled with
    // whole numbers, as here.
    auto show = [&table] {
        std::string text;
        for (uint32_t i = 0; i < table.GetCount(); ++i)
            text += (i == 0 ? "" : ",") + std::to_string(int(table[i].GetNumberValue()));
        return text;
    };
    auto number = [](float value) {
        AIVariable variable;
        variable.SetNumberValue(value);
        return variable;
    };
    // Room for exactly three elements: the fourth needs memory.
    ASSERT_TRUE(TableOps::Reserve(table, 3));
    for (float value : {1.0f, 2.0f, 3.0f}) {
        AIVariable element = number(value);
        ASSERT_TRUE(TableOps::Add(table, element));
        // A value that was placed has been taken out of the caller's variable, which is nil
        // afterwards. The refused cases below check the opposite.
        EXPECT_TRUE(element.IsNil());
    }
    struct Case
    {
        char const *pWhat;
        // A plain function pointer is enough because the lambdas capture nothing; the table and
        // the value come in as arguments.
        bool (*place)(TableOps::Table &, AIVariable &);
    } const refused[] = {
        {"add", [](TableOps::Table &t, AIVariable &v) { return TableOps::Add(t, v); }},
        {"insert first", [](TableOps::Table &t, AIVariable &v) { return TableOps::InsertAt(t, 0, v); }},
        {"insert last", [](TableOps::Table &t, AIVariable &v) { return TableOps::InsertAt(t, 3, v); }},
    };
    for (Case const &c : refused) {
        SCOPED_TRACE(c.pWhat);
        AIVariable value = number(9.0f);
        // The failure is armed right before the placement and switched off before the checks, so
        // just the one call under test meets it. The result is kept in a variable for that reason.
        Memory::FailAllocations(1);
        bool const placed = c.place(table, value);
        Memory::FailAllocations(0);
        EXPECT_FALSE(placed);
        EXPECT_EQ(show(), "1,2,3");
        EXPECT_TRUE(value.IsNumber());
    }

    // Growing works again once memory is back. The refused insertion at 5, past the count of 4,
    // leaves the 5 in the variable, so the same variable can be inserted at 1 next. SetAt is
    // stricter than InsertAt: with five elements, index 5 is refused, and 4 replaces the last.
    AIVariable value = number(4.0f);
    EXPECT_TRUE(TableOps::Add(table, value));
    value = number(5.0f);
    EXPECT_FALSE(TableOps::InsertAt(table, 5, value));
    EXPECT_TRUE(TableOps::InsertAt(table, 1, value));
    EXPECT_EQ(show(), "1,5,2,3,4");
    value = number(6.0f);
    EXPECT_FALSE(TableOps::SetAt(table, 5, value));
    EXPECT_TRUE(TableOps::SetAt(table, 4, value));
    EXPECT_FALSE(TableOps::RemoveAt(table, 5));
    EXPECT_TRUE(TableOps::RemoveAt(table, 0));
    EXPECT_EQ(show(), "5,2,3,6");
}

// Scripts build tables one element at a time, to any length: the room is
// reserved ahead, so that 100,000 elements go through 16 blocks (4, 8, ...,
// 1,024, 2,048, ..., 131,072) rather than the 106 of the list's 1,024 step,
// whichever way the elements come.
TEST(TableOpsTest, BuildingOneElementAtATimeDoublesTheRoom)
{
    constexpr uint32_t kElements = 100000;
    auto number = [](uint32_t i) {
        AIVariable value;
        value.SetNumberValue(float(i));
        return value;
    };
    struct Case
    {
        char const *pWhat;
        bool (*place)(TableOps::Table &, uint32_t i, AIVariable &);
        // The value expected next to the end, which shows that the elements came in the intended
        // order. It is exact, since floats hold whole numbers up to 16,777,216.
        float fLastButOne;
    } const cases[] = {
        {"add", [](TableOps::Table &t, uint32_t, AIVariable &v) { return TableOps::Add(t, v); },
         kElements - 2},
        // Each value goes before the first one, which stays last.
        {"insert before the last",
         [](TableOps::Table &t, uint32_t i, AIVariable &v) {
             // The first value has nothing to go before and takes index 0. After that, i elements
             // are present and i - 1 is the index of the last one: 0, then 1 0, then 1 2 0, and so
             // on.
             return TableOps::InsertAt(t, i == 0 ? 0 : i - 1, v);
         },
         kElements - 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        TableOps::Table table;
        uint32_t blocks = 0, room = 0;
        for (uint32_t i = 0; i < kElements; ++i) {
            AIVariable value = number(i);
            ASSERT_TRUE(c.place(table, i, value));
            // A change of capacity counts as a new block. As room starts at 0, the first block of
            // 4 is counted too, and 4 doubled 15 times is 131,072, which makes 16.
            blocks += Memory::GetArrayCount(table.GetData()) != room;
            room = Memory::GetArrayCount(table.GetData());
        }
        EXPECT_EQ(blocks, 16u);
        EXPECT_EQ(room, 131072u);
        ASSERT_EQ(table.GetCount(), kElements);
        EXPECT_EQ(table[kElements - 2].GetNumberValue(), c.fLastButOne);
    }

    // string.explode fills its table piece by piece.
    std::string text;
    for (uint32_t i = 0; i < kElements; ++i)
        text += std::to_string(i) + ",";
    // Drops the comma after the last number, so that the text holds exactly 100,000 pieces.
    text.pop_back();
    TableOps::Table pieces;
    ASSERT_TRUE(StringOps::Explode(text.c_str(), pieces, ","));
    ASSERT_EQ(pieces.GetCount(), kElements);
    EXPECT_EQ(Memory::GetArrayCount(pieces.GetData()), 131072u);
    EXPECT_STREQ(pieces[kElements - 1].GetStringValue()->GetBuffer(), "99999");
}

} // namespace

} // namespace AIScriptAPI_TableTests
