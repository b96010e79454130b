#include "foundation/Array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Memory;

namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFF;

// The capacity is the block's own count word, so every check of it also
// checks that the block and the array agree.
template <class T, unsigned char C> uint32_t CapacityOf(Array<T, C> const &array)
{
    return Memory::GetArrayCount(array.GetData());
}

Array<int> Make(std::initializer_list<int> values)
{
    Array<int> array;
    for (int v : values)
        array.Add(v);
    return array;
}

std::vector<int> Contents(Array<int> const &array)
{
    return std::vector<int>(array.GetData(), array.GetData() + array.GetCount());
}

// Records constructions and destructions, to show which slots the array
// constructs, destroys and merely relocates.
struct Tracked
{
    static inline int iLive = 0;
    static inline std::vector<int> aDestroyed;
    int iValue = -1;

    Tracked() { ++iLive; }
    Tracked(int value) : iValue(value) { ++iLive; }
    Tracked(Tracked const &other) : iValue(other.iValue) { ++iLive; }
    Tracked &operator=(Tracked const &other) = default;
    ~Tracked()
    {
        --iLive;
        aDestroyed.push_back(iValue);
    }
    bool operator==(Tracked const &other) const { return iValue == other.iValue; }
};

TEST(Array, GrowthStepDoublesToThenAddsTheLinearStep)
{
    Array<int> array;
    EXPECT_EQ(array.GetData(), nullptr);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 3072; ++i) {
        ASSERT_EQ(array.Add(i), uint32_t(i));
        if (capacities.empty() || capacities.back() != CapacityOf(array))
            capacities.push_back(CapacityOf(array));
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3072}));
    EXPECT_EQ(array.GetCount(), 3072u);
    EXPECT_EQ(array.GetSize(), 3072u);
    EXPECT_EQ(array[3071], 3071);
}

TEST(Array, BlockIsCountedExactlyAndFreedWithTheArray)
{
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    {
        Array<uint64_t> array;
        for (uint64_t i = 0; i < 5; ++i)
            array.Add(i);
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);
        EXPECT_EQ(Memory::GetAllocSize(), size + 8 * sizeof(uint64_t) + Memory::kArrayHeaderSize);
    }
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

TEST(Array, ReserveGrowsByTheExactAmount)
{
    struct Case
    {
        uint32_t count;
        uint32_t reserve;
        uint32_t capacity;
    };
    // A count of 3 after three Adds sits in a block of 4.
    for (Case c : {Case{0, 10, 10}, Case{3, 5, 8}, Case{3, 1, 4}, Case{0, 0, 0}}) {
        Array<int> array;
        for (uint32_t i = 0; i < c.count; ++i)
            array.Add(int(i));
        EXPECT_TRUE(array.Reserve(c.reserve));
        EXPECT_EQ(CapacityOf(array), c.capacity) << c.count << " + " << c.reserve;
        EXPECT_EQ(array.GetCount(), c.count);
    }
}

// The blocks an array goes through while it is grown to `count` elements,
// each growth made by `grow` on the array and the next value.
template <class Grow> std::vector<uint32_t> CapacitiesWhileGrowing(uint32_t count, Grow grow)
{
    Array<int> array;
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < count; ++i) {
        grow(array, int(i));
        if (capacities.empty() || capacities.back() != CapacityOf(array))
            capacities.push_back(CapacityOf(array));
    }
    EXPECT_EQ(array.GetCount(), count);
    EXPECT_EQ(array[count - 1], int(count - 1));
    return capacities;
}

// Containers grown one element at a time reserve ahead: past the linear
// growth a full array takes twice its room, so that 100,000 appends go
// through 16 blocks instead of the 106 of the 1,024 step.
TEST(Array, ReservingAheadDoublesAFullArrayPastTheLinearGrowth)
{
    std::vector<uint32_t> const doubling{4,    8,    16,   32,   64,    128,   256,   512,
                                         1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072};
    EXPECT_EQ(CapacitiesWhileGrowing(100000,
                                     [](Array<int> &a, int v) {
                                         a.ReserveAhead(1);
                                         a.Add(v);
                                     }),
              doubling);
    EXPECT_EQ(CapacitiesWhileGrowing(100000, [](Array<int> &a, int v) { a.AddDoubling(v); }), doubling);
    EXPECT_EQ(CapacitiesWhileGrowing(100000, [](Array<int> &a, int v) { a.Add(v); }).size(), 106u);

    struct Case
    {
        uint32_t count; // elements added with Add
        uint32_t n;     // room asked ahead
        uint32_t capacity;
    };
    // Add alone gives blocks of 512 for 512 elements, 1,024 for 1,000 and
    // 1,024, 2,048 for 2,000 and 3,072 for 3,000.
    Case const cases[] = {
        {0, 1, 0},        {512, 1, 512},      {1000, 24, 1024},   {1000, 25, 2048},
        {1024, 1, 2048},  {1024, 5000, 6024}, {1024, 2000, 3024}, {2000, 100, 4096},
        {3000, 72, 3072}, {3000, 73, 6144},   {1024, 0, 1024},    {1024, kInvalid, 1024},
    };
    for (Case const &c : cases) {
        Array<int> array;
        for (uint32_t i = 0; i < c.count; ++i)
            array.Add(int(i));
        array.ReserveAhead(c.n);
        EXPECT_EQ(CapacityOf(array), c.capacity) << c.count << " + " << c.n;
        EXPECT_EQ(array.GetCount(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(array[c.count - 1], int(c.count - 1));
        }
    }
}

// Without memory for the double the array keeps its block, and the growth
// that follows is the array's own step.
TEST(Array, ReservingAheadWithoutMemoryLeavesTheArrayItsOwnStep)
{
    Array<int> array;
    for (int i = 0; i < 2048; ++i)
        array.Add(i);
    ASSERT_EQ(CapacityOf(array), 2048u);
    int const *data = array.GetData();
    Memory::FailAllocations(1);
    array.ReserveAhead(1);
    Memory::FailAllocations(0);
    EXPECT_EQ(array.GetData(), data);
    EXPECT_EQ(CapacityOf(array), 2048u);
    EXPECT_EQ(array.Add(2048), 2048u);
    EXPECT_EQ(CapacityOf(array), 3072u);

    Array<int> doubling;
    for (int i = 0; i < 2048; ++i)
        doubling.Add(i);
    Memory::FailAllocations(1);
    EXPECT_EQ(doubling.AddDoubling(2048), 2048u);
    Memory::FailAllocations(0);
    EXPECT_EQ(CapacityOf(doubling), 3072u);
    EXPECT_EQ(doubling[2048], 2048);
}

TEST(Array, FailedGrowthLeavesTheArrayAsItWas)
{
    Array<int> array = Make({1, 2, 3, 4});
    int const *data = array.GetData();
    uint32_t size = Memory::GetAllocSize();

    Memory::FailAllocations(1);
    EXPECT_EQ(array.Add(5), kInvalid);
    EXPECT_EQ(array.GetData(), data);
    EXPECT_EQ(CapacityOf(array), 4u);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Memory::GetAllocSize(), size);

    Memory::FailAllocations(1);
    EXPECT_FALSE(array.InsertAt(0, 9));
    Memory::FailAllocations(1);
    EXPECT_FALSE(array.InsertEmptyAt(1));
    Memory::FailAllocations(1);
    EXPECT_FALSE(array.Reserve(1));
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3, 4}));

    // A later Add tries again.
    EXPECT_EQ(array.Add(5), 4u);
    EXPECT_EQ(CapacityOf(array), 8u);
}

TEST(Array, PartialFailuresKeepWhatCouldBePlaced)
{
    Array<int> array = Make({1, 2, 3});
    // AddEmpty keeps the slot it could add before the block was full.
    Memory::FailAllocations(1);
    EXPECT_EQ(array.AddEmpty(3, true), kInvalid);
    EXPECT_EQ(array.GetCount(), 4u);

    // Append's reserve and the growth for its first element fail; the
    // element is skipped and the rest are placed.
    Array<int> other = Make({7, 8, 9});
    Memory::FailAllocations(2);
    EXPECT_EQ(array.Append(other), 4u);
    EXPECT_EQ(array.GetCount(), 6u);
    EXPECT_EQ(array[4], 8);
    EXPECT_EQ(array[5], 9);

    Array<int> full = Make({1, 2, 3, 4});
    Memory::FailAllocations(1);
    EXPECT_TRUE(full.AddIfNotPresent(5));
    EXPECT_EQ(full.GetCount(), 4u);

    // FreeExtra keeps the larger block when the smaller cannot be made.
    Array<int> spare = Make({1, 2, 3, 4, 5});
    Memory::FailAllocations(1);
    spare.FreeExtra();
    EXPECT_EQ(CapacityOf(spare), 8u);
}

TEST(Array, UpperBoundAndEmptiness)
{
    Array<int> array;
    EXPECT_EQ(array.GetUpperBound(), kInvalid);
    EXPECT_TRUE(array.IsEmpty());
    array.Add(1);
    array.Add(2);
    EXPECT_EQ(array.GetUpperBound(), 1u);
    EXPECT_EQ(array.GetFirst(), 1);
    EXPECT_EQ(array.GetLast(), 2);
    EXPECT_FALSE(array.IsEmpty());
}

TEST(Array, RemoveAtIgnoresRangesOutsideTheArray)
{
    struct Case
    {
        uint32_t index;
        uint32_t count;
        std::vector<int> expected;
    };
    Case cases[] = {
        {2, 5, {1, 2, 3, 4}}, {1, 2, {1, 4}}, {0, 0, {1, 2, 3, 4}},        {4, 1, {1, 2, 3, 4}},
        {3, 1, {1, 2, 3}},    {0, 4, {}},     {1, kInvalid, {1, 2, 3, 4}}, {kInvalid, 2, {1, 2, 3, 4}},
    };
    for (Case const &c : cases) {
        Array<int> array = Make({1, 2, 3, 4});
        array.RemoveAt(c.index, c.count);
        EXPECT_EQ(Contents(array), c.expected) << c.index << ", " << c.count;
        EXPECT_EQ(CapacityOf(array), 4u);
    }
}

TEST(Array, InsertionPlacesTheElementBeforeTheIndex)
{
    Array<int> array = Make({1, 2});
    EXPECT_TRUE(array.InsertAt(0, 9));
    EXPECT_EQ(Contents(array), (std::vector<int>{9, 1, 2}));
    EXPECT_TRUE(array.InsertAt(3, 7));
    EXPECT_EQ(Contents(array), (std::vector<int>{9, 1, 2, 7}));
    EXPECT_TRUE(array.InsertAt(2, 5));
    EXPECT_EQ(Contents(array), (std::vector<int>{9, 1, 5, 2, 7}));
    EXPECT_EQ(CapacityOf(array), 8u);

    // Positions past the end are refused.
    EXPECT_FALSE(array.InsertAt(9, 1));
    EXPECT_FALSE(array.InsertEmptyAt(6));
    EXPECT_EQ(Contents(array), (std::vector<int>{9, 1, 5, 2, 7}));
    EXPECT_FALSE(array.Reserve(0xFFFFFFFF));
}

TEST(Array, SearchAndRemoveActOnTheFirstEqualElement)
{
    Array<int> array = Make({5, 7, 5, 7});
    uint32_t index = 99;
    EXPECT_TRUE(array.Search(7, index));
    EXPECT_EQ(index, 1u);
    index = 99;
    EXPECT_FALSE(array.Search(3, index));
    EXPECT_EQ(index, 99u);
    EXPECT_TRUE(array.Remove(5));
    EXPECT_EQ(Contents(array), (std::vector<int>{7, 5, 7}));
    EXPECT_FALSE(array.Remove(3));
    EXPECT_TRUE(array.Contains(5));
    EXPECT_FALSE(array.AddIfNotPresent(7));
    EXPECT_TRUE(array.AddIfNotPresent(8));
    EXPECT_EQ(Contents(array), (std::vector<int>{7, 5, 7, 8}));
}

TEST(Array, RemoveFirstAndLast)
{
    Array<int> array = Make({1, 2, 3});
    EXPECT_TRUE(array.RemoveFirst());
    EXPECT_TRUE(array.RemoveLast());
    EXPECT_EQ(Contents(array), (std::vector<int>{2}));
    EXPECT_TRUE(array.RemoveLast());
    EXPECT_FALSE(array.RemoveFirst());
    EXPECT_FALSE(array.RemoveLast());
}

TEST(Array, RemoveAllAndFreeExtraShapeTheBlock)
{
    Array<int> array = Make({1, 2, 3});
    array.Add(4);
    array.Add(5);
    array.RemoveAt(3, 2);
    EXPECT_EQ(CapacityOf(array), 8u);
    array.FreeExtra();
    EXPECT_EQ(CapacityOf(array), 3u);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3}));

    array.RemoveAll(false, true);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(CapacityOf(array), 3u);
    array.FreeExtra();
    EXPECT_EQ(array.GetData(), nullptr);

    Array<int> other = Make({1, 2});
    other.RemoveAll(true, true);
    EXPECT_EQ(other.GetData(), nullptr);
    EXPECT_EQ(other.Add(3), 0u);
}

TEST(Array, AppendAndCopy)
{
    Array<int> array = Make({1, 2});
    Array<int> empty;
    EXPECT_EQ(array.Append(empty), 2u);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.Append(Make({3, 4, 5})), 2u);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3, 4, 5}));

    Array<int> copy = Make({9});
    copy = array;
    EXPECT_EQ(Contents(copy), Contents(array));
    EXPECT_NE(copy.GetData(), array.GetData());
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 5u);
}

// Taking another array's elements takes its block as it is, room ahead
// included, and frees the taker's own: one block fewer in all.
TEST(Array, TakingAnotherArraysElementsFreesTheTakersBlock)
{
    uint32_t const blocks = Memory::GetAllocCount();
    {
        Array<int> taker = Make({1, 2, 3});
        Array<int> given;
        for (int i = 0; i < 100; ++i)
            given.Add(i);
        given.RemoveAt(0, 10);
        EXPECT_EQ(Memory::GetAllocCount(), blocks + 2);
        taker.TakeAll(given);
        EXPECT_EQ(Memory::GetAllocCount(), blocks + 1);
        EXPECT_EQ(taker.GetCount(), 90u);
        EXPECT_EQ(taker.GetFirst(), 10);
        EXPECT_EQ(taker.GetLast(), 99);
        EXPECT_EQ(taker.GetCapacity(), 128u);
        EXPECT_TRUE(given.IsEmpty());
        EXPECT_EQ(given.GetData(), nullptr);
        EXPECT_EQ(given.GetCapacity(), 0u);
        taker.TakeAll(taker);
        EXPECT_EQ(taker.GetCount(), 90u);
    }
    EXPECT_EQ(Memory::GetAllocCount(), blocks);
}

TEST(Array, SwapExchangesWithoutAssignment)
{
    Array<int> array = Make({1, 2, 3});
    array.Swap(0, 2);
    array.Swap(1, 1);
    EXPECT_EQ(Contents(array), (std::vector<int>{3, 2, 1}));
}

TEST(Array, ElementsAreConstructedAndDestroyedOnlyWhereStated)
{
    Tracked::aDestroyed.clear();
    {
        Array<Tracked> array;
        for (int i = 0; i < 6; ++i)
            array.Add(Tracked(i));
        Tracked::aDestroyed.clear(); // the temporaries
        EXPECT_EQ(Tracked::iLive, 6);

        // Growth, insertion and swaps relocate without constructing.
        array.InsertAt(1, Tracked(10));
        array.Swap(0, 6);
        Tracked::aDestroyed.clear();
        EXPECT_EQ(Tracked::iLive, 7);

        array.RemoveAt(2, 2);
        EXPECT_EQ(Tracked::aDestroyed, (std::vector<int>{1, 2}));
        EXPECT_EQ(Tracked::iLive, 5);

        array.InsertEmptyAt(0);
        EXPECT_EQ(array[0].iValue, -1);
        EXPECT_EQ(Tracked::iLive, 6);
        Tracked::aDestroyed.clear();
    }
    // The destructor destroys every element in index order.
    EXPECT_EQ(Tracked::aDestroyed, (std::vector<int>{-1, 5, 10, 3, 4, 0}));
    EXPECT_EQ(Tracked::iLive, 0);
}

} // namespace

namespace {

// Adding or inserting one of the array's own elements must copy it before the
// block grows or the elements move.
TEST(Array, AddingAnOwnElementCopiesItBeforeTheBlockMoves)
{
    Array<std::vector<int>> array;
    for (int i = 0; i < 4; ++i)
        array.Add(std::vector<int>(8, i));
    ASSERT_EQ(CapacityOf(array), 4u);

    ASSERT_EQ(array.Add(array[1]), 4u);
    EXPECT_EQ(array[4], std::vector<int>(8, 1));

    ASSERT_TRUE(array.InsertAt(0, array[3]));
    EXPECT_EQ(array[0], std::vector<int>(8, 3));
    EXPECT_EQ(array[4], std::vector<int>(8, 3));
    EXPECT_EQ(array[5], std::vector<int>(8, 1));

    // Past the linear growth too, where adding doubles the room.
    Array<std::vector<int>> large;
    for (int i = 0; i < 2048; ++i)
        large.Add(std::vector<int>(1, i));
    ASSERT_EQ(CapacityOf(large), 2048u);
    ASSERT_EQ(large.AddDoubling(large[0]), 2048u);
    EXPECT_EQ(large[2048], std::vector<int>(1, 0));
}

} // namespace
