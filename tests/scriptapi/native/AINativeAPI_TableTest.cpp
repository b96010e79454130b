/*
 * Drives the table callbacks by numeric id through the plug-in call interface and checks what
 * lands in aResults and in the tables behind the handles. The base fixture supplies the stack,
 * scene and call entry, and NativeTablePackage adds helpers that build tables and print them as
 * text. Because aResults is shared and rewritten from call to call, a result needed later has to
 * be copied out first. Temporary handles made inside InScriptCall last until that outermost script
 * call ends, so the lifetime and memory checks compare the state inside it with the state after
 * it. The nesting tests at the end repeat this on a small stack with chains of tables and hash
 * tables 20000 levels deep.
 */
#include "tests/scriptapi/native/NativeUserFixture.h"

#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "tests/ScriptValueNesting.h"
#include "tests/SmallStack.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace AINativeAPI_TableTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeUserFixtureSupport;
using Var = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;

// API ids of the table package.
namespace TableId {
// Callbacks are chosen by these numbers and not by name, so a value has to match the id its
// callback is registered under.
constexpr unsigned int isEmpty = 0x8e421fd4u;
constexpr unsigned int getSize = 0x1e327295u;
constexpr unsigned int getAt = 0xfdf16c72u;
constexpr unsigned int getRangeAt = 0x541c5b59u;
constexpr unsigned int getLast = 0xa329ff5fu;
constexpr unsigned int getFirst = 0xbf9af38cu;
constexpr unsigned int setAt = 0x68915d30u;
constexpr unsigned int setRangeAt = 0x7a597acbu;
constexpr unsigned int empty = 0x990c012au;
constexpr unsigned int add = 0xf935cc34u;
constexpr unsigned int removeAt = 0x9faa74a8u;
constexpr unsigned int removeLast = 0xcb9228c7u;
constexpr unsigned int removeFirst = 0x4126532du;
constexpr unsigned int insertAt = 0x5d962875u;
constexpr unsigned int contains = 0x52c3f5e2u;
constexpr unsigned int shuffle = 0xdc6c0a5fu;
constexpr unsigned int reverse = 0x45e5c239u;
constexpr unsigned int swap = 0x3a4d29b0u;
constexpr unsigned int reserve = 0xf072b90cu;
constexpr unsigned int newInstance = 0x49983e8eu;
constexpr unsigned int copy = 0x52641753u;
} // namespace TableId

// Global because a Lua C function is a plain function pointer and cannot carry a closure;
// InScriptCall fills it and RunNativeTableStep picks it up.
std::function<void()> gNativeTableStep;

int RunNativeTableStep(lua_State *)
{
    // The copy keeps the closure alive while it runs, even if the step assigns or clears the
    // global.
    std::function<void()> const step = gNativeTableStep;
    if (step)
        step();
    return 0;
}

// A record whose type code is none of the interface's.
Var UnknownTypeRecord()
{
    // The record is overwritten whole, with the first byte as the type code and the rest zero, so
    // no leftover value can be mistaken for a payload. Cases below expect it to be stored as nil
    // yet not to be found by contains.
    Var record;
    unsigned char bytes[sizeof(Var)] = {};
    bytes[0] = 0x42;
    std::memcpy(static_cast<void *>(&record), bytes, sizeof(bytes));
    return record;
}

// Gives the tests two ways to reach the table callbacks: directly through Call, or from inside a
// running script through InScriptCall, which matters where the lifetime of handles is under test.
class NativeTablePackage : public NativeUserFixture
{
protected:
    // Builds the path InScriptCall uses: pCaller's handler onGo runs the script text "step()",
    // which is registered in Lua as RunNativeTableStep, which runs the stored closure. The base
    // set-up comes first because the Lua state and the model helpers belong to it.
    void SetUp() override
    {
        NativeUserFixture::SetUp();
        SetUpNative(AIScriptAPI_Table::GetPackage());
        lua_register(L, "step", RunNativeTableStep);
        AIModel *model = NewModel("Caller");
        AddHandler(model, "onGo", "", "step()");
        pCaller = NewInstance(model);
    }
    void TearDown() override
    {
        // A failed ASSERT in InScriptCall returns before its own reset, so the closure and its
        // references to the test's locals are dropped here too.
        gNativeTableStep = nullptr;
        NativeUserFixture::TearDown();
    }

    // Runs `step` inside an outermost script call.
    void InScriptCall(std::function<void()> step)
    {
        gNativeTableStep = std::move(step);
        // A fatal failure here, or inside the step, leaves just that function; the test body goes
        // on after InScriptCall.
        ASSERT_TRUE(pCaller->CallHandler("onGo", 0, nullptr));
        gNativeTableStep = nullptr;
    }

    // Returns the handle by value, since the next Call overwrites aResults[0].
    Var NewTable()
    {
        EXPECT_EQ(Call(TableId::newInstance, {}), 1);
        EXPECT_EQ(aResults[0].GetType(), Var::eTypeHandle);
        return aResults[0];
    }

    // A new table holding the numbers given.
    Var NumberTable(std::initializer_list<float> values)
    {
        Var const table = NewTable();
        // Appends one value at a time, so the element order is the order of the list.
        for (float value : values)
            Call(TableId::add, {table, Var(value)});
        return table;
    }

    // The table's elements as text: numbers with %g, texts quoted, other
    // types by name.
    std::string Show(Var const table)
    {
        // The parameter is a copy on purpose: callers pass aResults[0] itself, which this very
        // call overwrites. With a reference, the getAt calls below would no longer name the table.
        EXPECT_EQ(Call(TableId::getSize, {table}), 1);
        auto const size = uint32_t(aResults[0].GetNumberValue());
        std::string text;
        for (uint32_t i = 0; i < size; ++i) {
            EXPECT_EQ(Call(TableId::getAt, {table, Var(float(i))}), 1);
            // A nested table shows as the word handle and is not entered, so a table holding 2.5
            // and a table prints as "2.5,handle".
            text += (i == 0 ? "" : ",") + Describe(aResults[0]);
        }
        return text;
    }

    // Static and free of calls, so it can read aResults[0] without disturbing it. A type outside
    // the four named ones also comes out as "nil", which means the text alone does not tell nil
    // from an unknown type.
    static std::string Describe(Var const &record)
    {
        char buffer[32];
        switch (record.GetType()) {
        case Var::eTypeNumber:
            std::snprintf(buffer, sizeof(buffer), "%g", double(record.GetNumberValue()));
            return buffer;
        case Var::eTypeString:
            return std::string("'") + record.GetStringValue() + "'";
        case Var::eTypeBoolean:
            return record.GetBooleanValue() ? "true" : "false";
        case Var::eTypeHandle:
            return "handle";
        default:
            return "nil";
        }
    }

    // Look the entry up anew for each check: it is null once the handle names nothing, and a live
    // entry can lose its object when the element it points to is removed.
    Handle const *EntryOf(Var const &record) { return pStack->GetTemporaryHandle(HandleOf(record)); }

    AIInstance *pCaller = nullptr;
};

// Compares the allocation count before and after one outermost call, so storage that is set up
// once and then kept has to exist before the baseline is read.
TEST_F(NativeTablePackage, AScratchTableRoundTripsItsValuesAndGoesWithTheOutermostCall)
{
    // A first call sets up what every call keeps (the handle array's
    // storage, the string pool, the room for finding handles by object).
    InScriptCall([&] {
        Var const first = NewTable();
        Call(TableId::add, {first, NumberTable({1.0f})});
        Call(TableId::getAt, {first, Var(0)});
    });
    // Read after the warm-up and outside a script call. The count must return to this value, so it
    // measures live blocks and not a running total.
    uint32_t const before = Memory::GetAllocCount();
    // Declared outside the step so that the handle can still be tried after its table has gone.
    Var table;
    Var nested;
    InScriptCall([&] {
        table = NewTable();
        ASSERT_NE(EntryOf(table), nullptr);
        EXPECT_EQ(EntryOf(table)->GetKind(), uint32_t(AIStack::eHandleTable));
        EXPECT_TRUE(EntryOf(table)->IsOwned());
        nested = NumberTable({4.0f, 5.0f});
        Call(TableId::add, {table, Var(2.5f)});
        Call(TableId::add, {table, Var("text")});
        Call(TableId::add, {table, Var(true)});
        Call(TableId::add, {table, nested});
        EXPECT_GT(Memory::GetAllocCount(), before);
        EXPECT_EQ(Show(table), "2.5,'text',true,handle");

        // The nested element is a copy, and a handle from getAt names the
        // element itself.
        Call(TableId::add, {nested, Var(6.0f)});
        // The 6 went into nested after it was stored, so the element must still read 4,5.
        ASSERT_EQ(Call(TableId::getAt, {table, Var(3)}), 1);
        Var const inner = aResults[0];
        ASSERT_NE(EntryOf(inner), nullptr);
        EXPECT_EQ(EntryOf(inner)->GetKind(), uint32_t(AIStack::eHandleTable));
        // The element belongs to the outer table's storage; an owning handle would free it a
        // second time when the call ends.
        EXPECT_FALSE(EntryOf(inner)->IsOwned());
        EXPECT_EQ(Show(inner), "4,5");
        Call(TableId::setAt, {inner, Var(0), Var("changed")});
        // Fetches a fresh handle, so the changed value is read from the outer table and not merely
        // through the handle that wrote it.
        ASSERT_EQ(Call(TableId::getAt, {table, Var(3)}), 1);
        EXPECT_EQ(Show(aResults[0]), "'changed',5") << "a change through the handle reaches the outer table";
        EXPECT_EQ(Show(nested), "4,5,6");
    });
    EXPECT_EQ(EntryOf(table), nullptr) << "the handle names nothing after the outermost call";
    // A stale handle is answered like a missing table, with size 0.
    EXPECT_EQ(Call(TableId::getSize, {table}), 1);
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
    EXPECT_EQ(Memory::GetAllocCount(), before) << "the tables are freed";
}

// Stores one value of each kind in the same table and reads it back two ways, by getLast and by
// getAt. The rows' order matters, since later checks use their positions.
TEST_F(NativeTablePackage, ValuesAreStoredAndReadByTheirKinds)
{
    Object *object = aObjects[AddObject(5)];
    Var const table = NewTable();
    Var const source = NumberTable({1.0f});
    Var const nothing = HandleRecord(0xFFFFFFFFu);
    struct Case
    {
        char const *pName;
        Var oValue;
        char const *pRead;
        // How many results getLast gives. An element that add appended but could not fill gives
        // none, although getAt reports the same element as nil.
        int iLastResults;
    } const cases[] = {
        {"number", Var(-3.5f), "-3.5", 1},
        {"text", Var("abc"), "'abc'", 1},
        {"null text", Var(static_cast<char const *>(nullptr)), "''", 1},
        {"boolean false", Var(false), "false", 1},
        {"nil", Var(), "nil", 1},
        {"unknown type", UnknownTypeRecord(), "nil", 1},
        {"object", H(object, AIStack::eHandleObject), "handle", 1},
        {"table", source, "handle", 1},
        {"scene handle", H(pScene, AIStack::eHandleScene), "nil", 0},
        {"handle naming nothing", nothing, "nil", 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(Call(TableId::add, {table, c.oValue}), 0);
        ASSERT_EQ(Call(TableId::getLast, {table}), c.iLastResults);
        if (c.iLastResults == 1) {
            EXPECT_EQ(Describe(aResults[0]), c.pRead);
        }
        EXPECT_EQ(Call(TableId::getSize, {table}), 1);
        // Sizes are counts, so the newest element is at size minus one: after the first row the
        // size is 1 and the index 0.
        auto const last = aResults[0].GetNumberValue() - 1.0f;
        ASSERT_EQ(Call(TableId::getAt, {table, Var(last)}), 1);
        EXPECT_EQ(Describe(aResults[0]), c.pRead);
    }
    // Index 6 is the "object" row, counting from 0. Inserting a row above it moves this index.
    ASSERT_EQ(Call(TableId::getAt, {table, Var(6)}), 1);
    EXPECT_EQ(pStack->GetTemporaryHandle(HandleOf(aResults[0]))->GetObject(), object);

    // Nil is stored as a reference to no object, which contains finds; the
    // elements a scene handle left untouched are not nil for it.
    EXPECT_EQ(Call(TableId::contains, {table, Var()}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // A separate table is needed because the first one already holds real nils from the "nil" and
    // "unknown type" rows.
    Var const scenes = NewTable();
    Call(TableId::add, {scenes, H(pScene, AIStack::eHandleScene)});
    Call(TableId::contains, {scenes, Var()});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    // Matches are exact: 3.5 does not match -3.5, nor "ab" the stored "abc". A scene handle is
    // found, as the table holds elements that such handles left unfilled, while an unknown type is
    // not found even though it was stored as nil.
    struct Lookup
    {
        Var oValue;
        bool bFound;
    } const lookups[] = {
        {Var(-3.5f), true},
        {Var(3.5f), false},
        {Var("abc"), true},
        {Var("ab"), false},
        {Var(false), true},
        {Var(true), false},
        {H(object, AIStack::eHandleObject), true},
        {H(pScene, AIStack::eHandleScene), true},
        {UnknownTypeRecord(), false},
    };
    for (Lookup const &l : lookups) {
        EXPECT_EQ(Call(TableId::contains, {table, l.oValue}), 1);
        EXPECT_EQ(aResults[0].GetBooleanValue(), l.bFound) << Describe(l.oValue);
    }

    // A store that cannot be made leaves the element as it was.
    Call(TableId::setAt, {table, Var(0), H(pScene, AIStack::eHandleScene)});
    Call(TableId::setAt, {table, Var(1), nothing});
    Call(TableId::getFirst, {table});
    EXPECT_EQ(Describe(aResults[0]), "-3.5");
    Call(TableId::getAt, {table, Var(1)});
    EXPECT_EQ(Describe(aResults[0]), "'abc'");
}

// Covers the edges of a table: one before the start, exactly at the size, and past the end. Reads
// out there give nil or no results, and writes out there leave the table alone.
TEST_F(NativeTablePackage, IndexesCountsAndRangesStayInsideTheTable)
{
    Var const table = NumberTable({0, 1, 2, 3, 4});
    // The five elements have indexes 0 to 4, so 5 is the first one outside. getAt still gives one
    // result there, a nil, whereas getRangeAt gives none.
    for (float index : {-1.0f, 5.0f}) {
        ASSERT_EQ(Call(TableId::getAt, {table, Var(index)}), 1);
        EXPECT_TRUE(aResults[0].IsNil()) << index;
    }
    // Ranges: (start, count) → results.
    struct Range
    {
        float fIndex;
        float fCount;
        std::vector<float> aRead;
    } const ranges[] = {
        {2, 10, {2, 3, 4}}, {5, 1, {}}, {0, 0, {}}, {1, -1, {}}, {4, 1, {4}}, {0, 2, {0, 1}},
    };
    for (Range const &r : ranges) {
        SCOPED_TRACE(std::to_string(r.fIndex) + "," + std::to_string(r.fCount));
        // The result count is cut to what is left: start 2 with count 10 on five elements gives
        // three values. A start at the size, a zero count and a negative count give none.
        ASSERT_EQ(Call(TableId::getRangeAt, {table, Var(r.fIndex), Var(r.fCount)}), int(r.aRead.size()));
        for (size_t i = 0; i < r.aRead.size(); ++i)
            EXPECT_EQ(aResults[i].GetNumberValue(), r.aRead[i]);
        // 7 is the filler these checks expect in a result slot that the call did not write.
        EXPECT_EQ(aResults[r.aRead.size()].GetNumberValue(), 7.0f) << "nothing written past the range";
    }

    Var const three = NumberTable({0, 1, 2});
    // setRangeAt overwrites and does not grow the table: from index 1 of three elements "a" and
    // "b" fit and "c" is dropped. The two calls after it, one starting at the size and one without
    // values, change nothing.
    Call(TableId::setRangeAt, {three, Var(1), Var("a"), Var("b"), Var("c")});
    EXPECT_EQ(Show(three), "0,'a','b'");
    Call(TableId::setRangeAt, {three, Var(3), Var("d")});
    Call(TableId::setRangeAt, {three, Var(0)});
    EXPECT_EQ(Show(three), "0,'a','b'");

    // Inserting at the size appends, so 9 goes to index 3. The table then has four elements, so
    // index 5 leaves a gap and is ignored; true at index 0 shifts the rest up.
    Call(TableId::insertAt, {three, Var(3), Var(9)});
    Call(TableId::insertAt, {three, Var(5), Var(8)});
    Call(TableId::insertAt, {three, Var(0), Var(true)});
    EXPECT_EQ(Show(three), "true,0,'a','b',9");
    // The index -1 is ignored. Removing index 2 of true,0,'a','b',9 takes out 'a', and dropping
    // the first and last of true,0,'b',9 leaves 0,'b'.
    Call(TableId::removeAt, {three, Var(-1)});
    Call(TableId::removeAt, {three, Var(2)});
    Call(TableId::removeFirst, {three});
    Call(TableId::removeLast, {three});
    EXPECT_EQ(Show(three), "0,'b'");

    Call(TableId::reverse, {table});
    EXPECT_EQ(Show(table), "4,3,2,1,0");
    Var const one = NumberTable({1});
    Call(TableId::reverse, {one});
    EXPECT_EQ(Show(one), "1");
    // Starting from 4,3,2,1,0 just this swap has an effect, giving 0,3,2,1,4. Swapping an index
    // with itself does nothing, and a pair with one index outside the table is ignored as a whole.
    Call(TableId::swap, {table, Var(0), Var(4)});
    Call(TableId::swap, {table, Var(1), Var(1)});
    Call(TableId::swap, {table, Var(2), Var(5)});
    Call(TableId::swap, {table, Var(-1), Var(0)});
    EXPECT_EQ(Show(table), "0,3,2,1,4");

    // The table object stays in place while reserve may move its storage, so capacityOf asks for
    // the first element's address anew on each use.
    auto const *held = static_cast<EngineValue::Table const *>(EntryOf(table)->GetObject());
    // The capacity is the element count of the table's storage block.
    auto capacityOf = [&] { return Memory::GetArrayCount(&held->GetFirst()); };
    uint32_t const capacity = capacityOf();
    EXPECT_EQ(Call(TableId::reserve, {table, Var(0)}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(capacityOf(), capacity);
    // The argument counts slots beyond the elements already held and is not a total: 5 elements
    // plus 100 gives 105.
    Call(TableId::reserve, {table, Var(100)});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(capacityOf(), 105u) << "grown by exactly what was missing";

    Call(TableId::empty, {table});
    Call(TableId::isEmpty, {table});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(capacityOf(), 105u) << "emptying keeps the storage";
}

// Passes a table as its own argument. The value has to be copied before the target changes, or the
// stored element would contain itself or be read while it is being overwritten.
TEST_F(NativeTablePackage, CopiesAndSelfInsertionsTakeTheTableAsItWas)
{
    Var const table = NumberTable({1, 2});
    Call(TableId::add, {table, table});
    ASSERT_EQ(Call(TableId::getAt, {table, Var(2)}), 1);
    EXPECT_EQ(Show(aResults[0]), "1,2") << "the copy is the table before the store";
    // Element 0 is replaced by a copy of the whole three-element table, and that copy still has
    // the old 1 in front.
    Call(TableId::setAt, {table, Var(0), table});
    ASSERT_EQ(Call(TableId::getAt, {table, Var(0)}), 1);
    EXPECT_EQ(Show(aResults[0]), "1,2,handle");

    Var const target = NumberTable({7});
    // The target comes first and the source second; the old 7 is replaced, not kept in front.
    Call(TableId::copy, {target, table});
    EXPECT_EQ(Show(target), "handle,2,handle");
    Call(TableId::copy, {target, target});
    EXPECT_EQ(Show(target), "handle,2,handle") << "a copy onto itself changes nothing";
    Call(TableId::copy, {target, H(pScene, AIStack::eHandleScene)});
    EXPECT_EQ(Show(target), "handle,2,handle") << "only table handles name tables";
}

TEST_F(NativeTablePackage, WithoutATableTheReadersGiveTheirNeutralResults)
{
    // Four ways to name no table: handle 0, a handle outside the array, a live handle of another
    // kind, and a number in place of a handle.
    Var const bad[] = {HandleRecord(0), HandleRecord(0xFFFFFFFFu), H(pScene, AIStack::eHandleScene), Var(1)};
    for (Var const &h : bad) {
        EXPECT_EQ(Call(TableId::isEmpty, {h}), 1);
        EXPECT_TRUE(aResults[0].GetBooleanValue());
        EXPECT_EQ(Call(TableId::getSize, {h}), 1);
        EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
        for (unsigned int id : {TableId::getFirst, TableId::getLast}) {
            EXPECT_EQ(Call(id, {h}), 1);
            EXPECT_TRUE(aResults[0].IsNil());
        }
        EXPECT_EQ(Call(TableId::contains, {h, Var()}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        EXPECT_EQ(Call(TableId::reserve, {h, Var(1)}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        EXPECT_EQ(Call(TableId::getRangeAt, {h, Var(0), Var(1)}), 0);
        for (unsigned int id :
             {TableId::setAt, TableId::setRangeAt, TableId::empty, TableId::add, TableId::removeAt,
              TableId::removeLast, TableId::removeFirst, TableId::insertAt, TableId::shuffle,
              TableId::reverse, TableId::swap, TableId::copy}) {
            // The same four arguments go to all the callbacks, including those that need fewer.
            // With no table there is neither a result nor a write to slot 0, which keeps the
            // filler 7.
            EXPECT_EQ(Call(id, {h, Var(0), Var(1), Var(2)}), 0) << std::hex << id;
            EXPECT_EQ(aResults[0].GetNumberValue(), 7.0f) << std::hex << id;
        }
    }
    Var const none = NewTable();
    // An empty table gives one nil result, unlike the unfilled last element of an earlier test,
    // which gives none.
    EXPECT_EQ(Call(TableId::getLast, {none}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
    // Changes to an empty table that need an element change nothing.
    for (unsigned int id : {TableId::removeLast, TableId::removeFirst, TableId::removeAt, TableId::setAt,
                            TableId::setRangeAt, TableId::swap})
        EXPECT_EQ(Call(id, {none, Var(0), Var(0), Var(0)}), 0) << std::hex << id;
    Call(TableId::isEmpty, {none});
    EXPECT_TRUE(aResults[0].GetBooleanValue());

    // Without a current game there is no handle array to own a new table.
    pKernel->SetCurrentGame(nullptr);
    // Failure is reported as a single nil, and the second slot stays untouched.
    EXPECT_EQ(Call(TableId::newInstance, {}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
    EXPECT_EQ(aResults[1].GetNumberValue(), 7.0f);
    // The checks above are not fatal, so the game is put back for tear-down even when one of them
    // fails.
    pKernel->SetCurrentGame(pGame);
}

// Computes the expected order independently and then checks both the table and the seed left
// behind, so a change in the number or order of draws shows up as well as a change in the swaps.
TEST_F(NativeTablePackage, ShuffleAfterTheSameSeedGivesTheSameOrder)
{
    Var const table = NumberTable({0, 1, 2, 3, 4, 5});
    // Each position trades with the one the uniform generator draws from
    // the whole table, worked here with the generator's own definition.
    int64_t seed = 777;
    std::vector<int> expected = {0, 1, 2, 3, 4, 5};
    // Just under 6, because a draw near the top can round to 1.0f, and 1.0 times a full 6 would
    // give index 6, one past the end.
    float const range = float(6 - 0.000001);
    for (size_t i = 0; i < expected.size(); ++i) {
        // The product needs 64 bits: a seed near 2147483646 times 16807 is about 3.6e13. From 777
        // the first step gives 13059039.
        seed = seed * 16807 % 2147483647;
        float const r = float(double(seed) / 2147483648.0);
        // The first draw is about 0.0061, times 6 is 0.036, so index 0 trades with itself. The
        // second, about 0.205, gives 1.23 and index 1, again itself. The third, about 0.105, gives
        // 0.63, so elements 2 and 0 trade.
        std::swap(expected[i], expected[size_t(float(r * range))]);
    }
    std::string text;
    for (int e : expected)
        text += (text.empty() ? "" : ",") + std::to_string(e);

    Math::SetRandomSeed(777);
    Call(TableId::shuffle, {table});
    EXPECT_EQ(Show(table), text);
    EXPECT_EQ(Math::GetRandomSeed(), int32_t(seed)) << "one draw per element";
    Var const again = NumberTable({0, 1, 2, 3, 4, 5});
    // The first shuffle moved the seed on, so it is set again to repeat the same draws.
    Math::SetRandomSeed(777);
    Call(TableId::shuffle, {again});
    EXPECT_EQ(Show(again), text);
}

// Hash table callbacks used with the nesting cases.
namespace HashId {
constexpr unsigned int getSize = 0xF1FA5EEFu;
constexpr unsigned int get = 0xB2F5BD3Bu;
constexpr unsigned int set = 0xA9DAB697u;
constexpr unsigned int add = 0xB2D4E0ACu;
constexpr unsigned int remove = 0x32FF4930u;
constexpr unsigned int contains = 0xE2FCA5ECu;
constexpr unsigned int newInstance = 0x4FDB635Du;
constexpr unsigned int copy = 0xACFBED09u;
} // namespace HashId

// Tables and hash tables a plug-in nests one call at a time, far deeper than
// any game does, each call of the case run on a thread with a small stack:
// a walk recursing once per level would overflow it.
class NativeNestingTest : public NativeTablePackage
{
protected:
    // Has to be deep enough that one stack frame per level would not fit on the small stack;
    // lowering it could let a recursive walk pass unnoticed.
    static constexpr uint32_t kDepth = 20000;

    Var NewContainer(bool hash)
    {
        EXPECT_EQ(Call(hash ? HashId::newInstance : TableId::newInstance, {}), 1);
        return aResults[0];
    }

    // `kDepth` levels below a new container, each stored into the last by
    // add and read back through a handle; gives the outermost and the
    // innermost.
    std::pair<Var, Var> Chain(bool hash)
    {
        // The one empty container can serve all levels because add stores a copy of it. The handle
        // read back names the stored element and not a copy, so the next add goes one level
        // deeper. After the loop there is a live handle on each level.
        Var const root = NewContainer(hash);
        Var const empty = NewContainer(hash);
        Var last = root;
        for (uint32_t i = 0; i < kDepth; ++i) {
            if (hash) {
                Call(HashId::add, {last, Var("k"), empty});
                Call(HashId::get, {last, Var("k")});
            } else {
                Call(TableId::add, {last, empty});
                Call(TableId::getLast, {last});
            }
            last = aResults[0];
        }
        return {root, last};
    }

    // Walks down with a loop, so the check itself uses no stack per level. It follows key "k" or
    // element 0 alone, which suits the single-child chains from Chain: a lone empty container
    // gives 0 and a full chain gives kDepth. The value is taken as a copy because callers pass
    // aResults[0], which the first call overwrites.
    uint32_t DepthOf(Var value, bool hash)
    {
        for (uint32_t depth = 0;; ++depth) {
            if (hash) {
                Call(HashId::contains, {value, Var("k")});
                if (!aResults[0].GetBooleanValue())
                    return depth;
                Call(HashId::get, {value, Var("k")});
            } else {
                Call(TableId::getSize, {value});
                if (aResults[0].GetNumberValue() == 0.0f)
                    return depth;
                Call(TableId::getAt, {value, Var(0.0f)});
            }
            value = aResults[0];
        }
    }

    // A handle whose object has been forgotten gives 0 as well, so 0 does not by itself prove a
    // live, empty container.
    float SizeOf(Var const &value, bool hash)
    {
        Call(hash ? HashId::getSize : TableId::getSize, {value});
        return aResults[0].GetNumberValue();
    }

    void InSmallStackCall(std::function<void()> step)
    {
        // The small stack surrounds the whole script call, so freeing the temporary tables when
        // the call ends is tested there too, not just the step.
        TestSupport::RunOnSmallStack([&] { InScriptCall(std::move(step)); });
    }
};

TEST_F(NativeNestingTest, DeepTablesAreCopiedStoredRemovedAndLetGo)
{
    for (bool hash : {false, true}) {
        SCOPED_TRACE(hash ? "hash tables" : "tables");
        // Let go with the call that made them.
        InSmallStackCall([&] { EXPECT_EQ(DepthOf(Chain(hash).first, hash), kDepth); });
        // Copies the whole chain into a second container, then frees both chains at the end of the
        // call.
        InSmallStackCall([&] {
            Var const root = Chain(hash).first;
            Var const copy = NewContainer(hash);
            Call(hash ? HashId::copy : TableId::copy, {copy, root});
            EXPECT_EQ(DepthOf(copy, hash), kDepth);
        });
        // The holder is a table and the map a hash table whichever kind the chain is, so over both
        // rounds each kind is stored inside each kind. Neither holder adds to the depth, since
        // counting starts at the stored element.
        InSmallStackCall([&] {
            Var const root = Chain(hash).first;
            Var const holder = NewContainer(false);
            Call(TableId::add, {holder, root});
            Call(TableId::getAt, {holder, Var(0.0f)});
            EXPECT_EQ(DepthOf(aResults[0], hash), kDepth);
            Var const map = NewContainer(true);
            Call(HashId::add, {map, Var("deep"), root});
            Call(HashId::get, {map, Var("deep")});
            EXPECT_EQ(DepthOf(aResults[0], hash), kDepth);
        });
    }
}

// Takes out the first element below the root while handles still point into all the levels under
// it. Those handles must lose their objects, or the next use would read freed storage.
TEST_F(NativeNestingTest, RemovingADeepElementForgetsTheHandlesIntoEveryLevel)
{
    struct Case
    {
        char const *pName;
        bool bHash;
        unsigned int iId;
        std::vector<Var> aArguments;
    };
    // The set cases overwrite the element with a number, which drops the old chain just as removal
    // does.
    Case const cases[] = {
        {"table.removeAt", false, TableId::removeAt, {Var(0.0f)}},
        {"table.setAt", false, TableId::setAt, {Var(0.0f), Var(1.0f)}},
        {"table.empty", false, TableId::empty, {}},
        {"hashtable.remove", true, HashId::remove, {Var("k")}},
        {"hashtable.set", true, HashId::set, {Var("k"), Var(1.0f)}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pName);
        InSmallStackCall([&] {
            auto const [root, last] = Chain(c.bHash);
            // Shows that the innermost handle is live beforehand; without this the later null
            // check could pass for the wrong reason.
            ASSERT_NE(EntryOf(last), nullptr);
            ASSERT_NE(EntryOf(last)->GetObject(), nullptr);
            // The container, then the case's arguments.
            aArguments.assign(1, root);
            aArguments.insert(aArguments.end(), c.aArguments.begin(), c.aArguments.end());
            // The argument list is put together at run time, so it goes straight to the plug-in
            // entry as a pointer and a count.
            pCall(c.iId, int(aArguments.size()), aArguments.data(), aResults);
            // The entry itself stays until the script call ends and just its object is cleared,
            // unlike after the call, when the lookup gives null.
            EXPECT_EQ(EntryOf(last)->GetObject(), nullptr)
                << "the handle on the innermost level is forgotten";
            EXPECT_EQ(SizeOf(last, c.bHash), 0.0f);
        });
    }
}

} // namespace AINativeAPI_TableTests
