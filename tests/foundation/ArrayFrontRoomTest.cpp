#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::ArrayWork;
using Tovarin::EngineCore::IntegerHashTable;
using Tovarin::EngineCore::Memory;

namespace {

Array<int> CountingArray(int n)
{
    Array<int> array;
    for (int i = 0; i < n; ++i)
        array.Add(i);
    return array;
}

std::vector<int> ElementsOf(Array<int> const &array)
{
    return std::vector<int>(array.GetData(), array.GetData() + array.GetCount());
}

// Removing or inserting at index i of 1,000 elements moves the elements on
// the shorter side of i: those before it when fewer, else those after.
TEST(ArrayFrontRoom, OneChangeMovesTheShorterSide)
{
    struct Case
    {
        bool bInsert;
        uint32_t iIndex;
        uint64_t iMoves;
    } const cases[] = {
        // 999 - i after, i before.
        {false, 0, 0},
        {false, 1, 1},
        {false, 499, 499},
        {false, 500, 499},
        {false, 998, 1},
        {false, 999, 0},
        // 1000 - i from the index on, i before.
        {true, 0, 0},
        {true, 1, 1},
        {true, 499, 499},
        {true, 500, 500},
        {true, 999, 1},
        {true, 1000, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bInsert ? "insert at " : "remove at ") << c.iIndex);
        Array<int> array = CountingArray(1000);
        std::vector<int> expected = ElementsOf(array);
        uint64_t const before = ArrayWork::Get();
        if (c.bInsert) {
            ASSERT_TRUE(array.InsertAt(c.iIndex, -1));
            expected.insert(expected.begin() + c.iIndex, -1);
        } else {
            array.RemoveAt(c.iIndex, 1);
            expected.erase(expected.begin() + c.iIndex);
        }
        EXPECT_EQ(ArrayWork::Get() - before, c.iMoves);
        EXPECT_EQ(ElementsOf(array), expected);
    }
}

// A queue emptied from the front moves nothing, nor does filling it again; a
// list built by insertions at the front moves elements only while it is
// shorter than 64, where the elements after make way: 1 + 2 + ... + 63 =
// 2016, whatever the length.
TEST(ArrayFrontRoom, BothEndsCostNoMovesAtAnyLength)
{
    for (int n : {1000, 20000}) {
        SCOPED_TRACE(n);
        Array<int> queue = CountingArray(n);
        uint64_t before = ArrayWork::Get();
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(queue.GetFirst(), i);
            ASSERT_TRUE(queue.RemoveFirst());
        }
        EXPECT_EQ(ArrayWork::Get() - before, 0u);
        EXPECT_TRUE(queue.IsEmpty());
        // Emptied, it starts again from its block's first slot: filled
        // again to the same length, it moves nothing (kept at the slot of
        // the last removal, it would slide back once its end ran out).
        before = ArrayWork::Get();
        for (int i = 0; i < n; ++i)
            ASSERT_NE(queue.Add(i), Array<int>::kInvalidIndex);
        EXPECT_EQ(ArrayWork::Get() - before, 0u);
        EXPECT_EQ(queue.GetFirst(), 0);
        EXPECT_EQ(queue.GetLast(), n - 1);

        Array<int> stack;
        before = ArrayWork::Get();
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(stack.InsertAt(0, i));
        EXPECT_EQ(ArrayWork::Get() - before, 2016u);
        ASSERT_EQ(stack.GetCount(), uint32_t(n));
        EXPECT_EQ(stack.GetFirst(), n - 1);
        EXPECT_EQ(stack[uint32_t(n / 2)], n - 1 - n / 2);
        EXPECT_EQ(stack.GetLast(), 0);
    }
}

// A queue of 1,000 fed at the back and emptied at the front keeps one block
// of 2,000: the block of 1,024 runs out of room at the 25th addition and
// doubles from the 1,000 slots left after the first element; from then on
// each 1,000 additions fill the room at the end, and the 1,000 elements
// slide back over the 1,000 removed ones, at additions 1,025, 2,025, ...
TEST(ArrayFrontRoom, AQueueOfSteadyLengthKeepsItsBlock)
{
    struct Case
    {
        int iSteps;
        uint64_t iMoves;
    } const cases[] = {
        {10000, 9 * 1000},   // slides at 1,025 .. 9,025
        {100000, 99 * 1000}, // slides at 1,025 .. 99,025
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iSteps);
        Array<int> queue = CountingArray(1000);
        uint64_t const before = ArrayWork::Get();
        for (int i = 0; i < c.iSteps; ++i) {
            ASSERT_NE(queue.Add(1000 + i), Array<int>::kInvalidIndex);
            ASSERT_TRUE(queue.RemoveFirst());
        }
        EXPECT_EQ(ArrayWork::Get() - before, c.iMoves);
        EXPECT_EQ(queue.GetCapacity(), 2000u);
        ASSERT_EQ(queue.GetCount(), 1000u);
        EXPECT_EQ(queue.GetFirst(), c.iSteps);
        EXPECT_EQ(queue.GetLast(), c.iSteps + 999);
    }
}

// The room ahead stays in the one counted block: shrinking, emptying and
// freeing account for the whole block, and an emptied array starts again
// from its block's first slot.
TEST(ArrayFrontRoom, TheRoomAheadIsPartOfTheCountedBlock)
{
    uint32_t const count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    {
        Array<int> array = CountingArray(100);
        array.RemoveAt(0, 30);
        EXPECT_EQ(array.GetCapacity(), 128u);
        EXPECT_EQ(array.GetFirst(), 30);
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);
        EXPECT_EQ(Memory::GetAllocSize(), size + 128 * sizeof(int) + Memory::kArrayHeaderSize);

        array.FreeExtra();
        EXPECT_EQ(array.GetCapacity(), 70u);
        EXPECT_EQ(Memory::GetArrayCount(array.GetData()), 70u);
        EXPECT_EQ(Memory::GetAllocSize(), size + 70 * sizeof(int) + Memory::kArrayHeaderSize);
        EXPECT_EQ(array.GetFirst(), 30);
        EXPECT_EQ(array.GetLast(), 99);

        array.RemoveAt(0, 10);
        array.RemoveAll(false);
        EXPECT_EQ(Memory::GetArrayCount(array.GetData()), 70u);
        for (int i = 0; i < 70; ++i)
            array.Add(i);
        EXPECT_EQ(array.GetCapacity(), 70u);
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);

        // Made room ahead is freed with the array.
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(array.InsertAt(0, -i));
        EXPECT_EQ(array.GetFirst(), -9);
        EXPECT_EQ(array[10], 0);

        // One slot ahead and none after: the block still shrinks to the
        // elements.
        Array<int> exact = CountingArray(70);
        exact.FreeExtra();
        exact.RemoveAt(0, 1);
        EXPECT_EQ(exact.GetCapacity(), 70u);
        exact.FreeExtra();
        EXPECT_EQ(exact.GetCapacity(), 69u);
        EXPECT_EQ(Memory::GetArrayCount(exact.GetData()), 69u);
        EXPECT_EQ(exact.GetFirst(), 1);
        EXPECT_EQ(exact.GetLast(), 69);
    }
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

// Without memory for the room ahead, an insertion near the front still
// succeeds by moving the elements after it.
TEST(ArrayFrontRoom, WithoutMemoryForTheRoomAheadTheElementsAfterMakeWay)
{
    Array<int> array = CountingArray(100);
    ASSERT_EQ(array.GetCapacity(), 128u);
    Memory::FailAllocations(1);
    uint64_t const before = ArrayWork::Get();
    EXPECT_TRUE(array.InsertAt(0, -1));
    Memory::FailAllocations(0);
    EXPECT_EQ(ArrayWork::Get() - before, 100u);
    EXPECT_EQ(array.GetCapacity(), 128u);
    EXPECT_EQ(array.GetFirst(), -1);
    EXPECT_EQ(array.GetLast(), 99);
}

// An ordered table filled in descending key order inserts each key first,
// and emptied in ascending order removes each first: both arrays (keys,
// values) move elements only while shorter than 64, 2 x (1 + ... + 63).
TEST(ArrayFrontRoom, AnOrderedTableFilledAndEmptiedAtItsFront)
{
    for (uint32_t n : {1000u, 20000u}) {
        SCOPED_TRACE(n);
        IntegerHashTable<uint32_t> table;
        uint64_t const before = ArrayWork::Get();
        for (uint32_t k = n; k-- > 0;)
            ASSERT_TRUE(table.Add(k * 3, k));
        ASSERT_EQ(table.GetCount(), n);
        for (uint32_t i = 0; i < n; i += n / 10)
            ASSERT_EQ(*table.GetKeyAt(i), i * 3);
        for (uint32_t k = 0; k < n; ++k) {
            ASSERT_EQ(*table.GetAt(0), k);
            ASSERT_TRUE(table.Remove(k * 3));
        }
        EXPECT_EQ(ArrayWork::Get() - before, 2u * 2016u);
        EXPECT_TRUE(table.IsEmpty());
    }
}

} // namespace
