#include "foundation/IndexedArray.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

struct FullHash
{
    static uint32_t Of(uint32_t value) { return value * 2654435761u; }
};

// Seven hashes for every value: long runs of slots share them.
struct SevenHashes
{
    static uint32_t Of(uint32_t value) { return value % 7; }
};

template <class Hasher> void CheckAgainstAWalk(uint32_t seed)
{
    std::mt19937 random(seed);
    IndexedArray<uint32_t, Hasher> list;
    std::vector<uint32_t> reference;
    for (uint32_t step = 0; step < 3000; ++step) {
        uint32_t const value = random() % 1200;
        bool const held = std::find(reference.begin(), reference.end(), value) != reference.end();
        ASSERT_EQ(list.Contains(value), held) << step;
        ASSERT_EQ(list.AddIfNotPresent(value), !held) << step;
        if (!held)
            reference.push_back(value);
        ASSERT_TRUE(list.Contains(value));
    }
    ASSERT_EQ(list.GetCount(), reference.size());
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        ASSERT_EQ(list[i], reference[i]) << i;
    Array<uint32_t> given;
    given.Add(99999);
    list.GiveTo(given);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.Contains(reference[0]));
    ASSERT_EQ(given.GetCount(), reference.size());
    for (uint32_t i = 0; i < given.GetCount(); ++i)
        ASSERT_EQ(given[i], reference[i]) << i;
}

} // namespace

TEST(IndexedArray, KeepsEachValueOnceInTheOrderFirstAdded)
{
    CheckAgainstAWalk<FullHash>(7);
    CheckAgainstAWalk<SevenHashes>(11);
}

TEST(IndexedArray, TakenValuesStayAsTheyWereAndAreFound)
{
    Array<uint32_t> items;
    for (uint32_t value : {5u, 3u, 5u, 8u})
        items.Add(value);
    IndexedArray<uint32_t, SevenHashes> list;
    list.AddIfNotPresent(40);
    list.TakeFrom(items);
    EXPECT_TRUE(items.IsEmpty());
    EXPECT_FALSE(list.Contains(40)) << "what the list held before is let go";
    EXPECT_FALSE(list.AddIfNotPresent(5));
    EXPECT_FALSE(list.AddIfNotPresent(8));
    EXPECT_TRUE(list.AddIfNotPresent(12));
    std::vector<uint32_t> const expected = {5, 3, 5, 8, 12};
    ASSERT_EQ(list.GetCount(), expected.size());
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list[i], expected[i]) << i;
}

// A value taken with repeats stays held, and found at its first place,
// for as long as one of its places is left, whichever goes first.
TEST(IndexedArray, ARepeatTakenOverIsFoundOnceItsFirstPlaceGoes)
{
    struct Step
    {
        enum Kind
        {
            kRemoveAt,
            kRemove,
            kSwap
        } eKind;
        uint32_t iFirst;
        uint32_t iSecond;
    };
    struct Case
    {
        char const *sName;
        std::vector<uint32_t> taken;
        std::vector<Step> steps;
        std::vector<uint32_t> order;
    };
    Case const cases[] = {
        {"first of two removed at", {5, 5}, {{Step::kRemoveAt, 0, 0}}, {5}},
        {"first of two removed by value", {5, 3, 5, 8}, {{Step::kRemove, 5, 0}}, {3, 5, 8}},
        {"two of three removed from the front",
         {5, 5, 5},
         {{Step::kRemoveAt, 0, 0}, {Step::kRemoveAt, 0, 0}},
         {5}},
        {"removed from the back side", {1, 2, 5, 4, 5, 6}, {{Step::kRemoveAt, 2, 0}}, {1, 2, 4, 5, 6}},
        {"repeat removed first, then the first",
         {5, 3, 5},
         {{Step::kRemoveAt, 2, 0}, {Step::kRemove, 5, 0}},
         {3}},
        {"first swapped past its repeat, then removed",
         {5, 3, 5, 8},
         {{Step::kSwap, 0, 3}, {Step::kRemoveAt, 3, 0}},
         {8, 3, 5}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Array<uint32_t> items;
        for (uint32_t value : c.taken)
            items.Add(value);
        IndexedArray<uint32_t, SevenHashes> list;
        list.TakeFrom(items);
        for (Step const &step : c.steps) {
            if (step.eKind == Step::kRemoveAt)
                list.RemoveAt(step.iFirst);
            else if (step.eKind == Step::kRemove)
                EXPECT_TRUE(list.Remove(step.iFirst));
            else
                list.Swap(step.iFirst, step.iSecond);
        }
        uint32_t const count = uint32_t(c.order.size());
        ASSERT_EQ(list.GetCount(), count);
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(list[k], c.order[k]) << k;
            uint32_t const first =
                uint32_t(std::find(c.order.begin(), c.order.end(), c.order[k]) - c.order.begin());
            EXPECT_EQ(list.IndexOf(c.order[k]), first) << k;
        }
        for (uint32_t value : c.taken) {
            bool const left = std::find(c.order.begin(), c.order.end(), value) != c.order.end();
            EXPECT_EQ(list.Contains(value), left) << value;
        }
        for (uint32_t value : c.order)
            EXPECT_FALSE(list.AddIfNotPresent(value)) << value;
        EXPECT_EQ(list.GetCount(), count);
    }
}

// Values taken over without a repeat are found as cheaply as the same
// values added one at a time: a search stops at the value instead of reading
// the rest of its run, as it must once repeats were taken. Seven hashes
// make the runs long, so that reading them whole would show.
TEST(IndexedArray, ValuesTakenWithoutRepeatsAreFoundAsCheaplyAsValuesAdded)
{
    IndexedArray<uint32_t, SevenHashes> added;
    Array<uint32_t> items;
    for (uint32_t value = 0; value < 200; ++value) {
        ASSERT_TRUE(added.AddIfNotPresent(value));
        items.Add(value);
    }
    IndexedArray<uint32_t, SevenHashes> taken;
    taken.TakeFrom(items);
    auto const work = [](IndexedArray<uint32_t, SevenHashes> const &list) {
        uint64_t const before = ArrayWork::Get();
        for (uint32_t value = 0; value < 200; ++value)
            EXPECT_EQ(list.IndexOf(value), value);
        return ArrayWork::Get() - before;
    };
    EXPECT_EQ(work(taken), work(added));
}

// A swap exchanges two places and what the index finds there; one naming
// a place past the end, or the same place twice, changes nothing, and so
// does one of two equal values taken as they stood: the value is still
// found at its first place.
TEST(IndexedArray, SwapsKeepEachValueFoundAtItsFirstPlace)
{
    struct Case
    {
        uint32_t i;
        uint32_t j;
        std::vector<uint32_t> order;
    };
    Case const cases[] = {
        {3, 1, {5, 8, 5, 3}},
        {1, 3, {5, 8, 5, 3}},
        {0, 2, {5, 3, 5, 8}},
        {2, 0, {5, 3, 5, 8}},
        {1, 1, {5, 3, 5, 8}},
        {4, 1, {5, 3, 5, 8}},
        {1, 4, {5, 3, 5, 8}},
        {0, 1, {3, 5, 5, 8}},
        // The first 5 moves past its repeat, which is now the first.
        {0, 3, {8, 3, 5, 5}},
        {3, 0, {8, 3, 5, 5}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + " " + std::to_string(c.j));
        Array<uint32_t> items;
        for (uint32_t value : {5u, 3u, 5u, 8u})
            items.Add(value);
        IndexedArray<uint32_t, SevenHashes> list;
        list.TakeFrom(items);
        list.Swap(c.i, c.j);
        ASSERT_EQ(list.GetCount(), c.order.size());
        for (uint32_t k = 0; k < list.GetCount(); ++k) {
            EXPECT_EQ(list[k], c.order[k]) << k;
            uint32_t const first =
                uint32_t(std::find(c.order.begin(), c.order.end(), c.order[k]) - c.order.begin());
            EXPECT_EQ(list.IndexOf(c.order[k]), first) << k;
        }
        EXPECT_FALSE(list.Contains(12));
    }
}

// Whichever allocation fails, a value is refused or held once, the order of
// those held is the order added, and adding them again once memory is back
// completes the list without a repeat; two of them swapped are found at
// their new places.
TEST(IndexedArray, WithoutMemoryEveryValueIsHeldAtMostOnce)
{
    for (uint32_t after = 0; after < 24; ++after) {
        SCOPED_TRACE(after);
        IndexedArray<uint32_t, FullHash> list;
        Memory::FailAllocations(3, after);
        for (uint32_t value = 0; value < 200; ++value) {
            bool const added = list.AddIfNotPresent(value);
            ASSERT_EQ(added, list.Contains(value)) << value;
        }
        Memory::FailAllocations(0);
        for (uint32_t i = 1; i < list.GetCount(); ++i)
            ASSERT_LT(list[i - 1], list[i]) << i;
        for (uint32_t value = 0; value < 200; ++value)
            list.AddIfNotPresent(value);
        ASSERT_EQ(list.GetCount(), 200u);
        std::vector<bool> seen(200, false);
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            ASSERT_FALSE(seen[list[i]]) << list[i];
            seen[list[i]] = true;
        }
        // A swap, with or without an index, finds both at their new places.
        uint32_t const first = list[0];
        uint32_t const last = list[199];
        list.Swap(0, 199);
        EXPECT_EQ(list[0], last);
        EXPECT_EQ(list[199], first);
        EXPECT_EQ(list.IndexOf(last), 0u);
        EXPECT_EQ(list.IndexOf(first), 199u);
    }
}

// A list emptied, or one that handed its values over, takes values again
// through its index: 1,000 values added twice look at a few entries each
// (within 8), where a walk of the list looks at 1,000,000 in all.
TEST(IndexedArray, AListEmptiedOrHandedOverFindsValuesThroughItsIndex)
{
    IndexedArray<uint32_t, FullHash> list;
    for (bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver);
        for (uint32_t value = 0; value < 1000; ++value)
            list.AddIfNotPresent(value + 5000);
        Array<uint32_t> given;
        if (handedOver)
            list.GiveTo(given);
        else
            list.RemoveAll();
        ASSERT_EQ(list.GetCount(), 0u);
        uint64_t const before = ArrayWork::Get();
        for (uint32_t round = 0; round < 2; ++round)
            for (uint32_t value = 0; value < 1000; ++value)
                ASSERT_EQ(list.AddIfNotPresent(value), round == 0);
        EXPECT_LE(ArrayWork::Get() - before, 8u * 2000u);
        EXPECT_EQ(list.GetCount(), 1000u);
        list.RemoveAll();
    }
}

namespace {

// Adds, removals by value and by position, swaps and asks, checked against a plain
// vector after each step: positions, order and what is found agree.
template <class Hasher> void CheckRemovalsAgainstAVector(uint32_t seed, uint32_t taken = 0)
{
    std::mt19937 random(seed);
    IndexedArray<uint32_t, Hasher> list;
    std::vector<uint32_t> reference;
    // Values taken over as they stand, repeats among them: each is found at
    // its first place, which moves to the next repeat when it goes.
    Array<uint32_t> items;
    for (uint32_t i = 0; i < taken; ++i) {
        uint32_t const value = random() % 40;
        items.Add(value);
        reference.push_back(value);
    }
    list.TakeFrom(items);
    for (uint32_t step = 0; step < 6000; ++step) {
        uint32_t const value = random() % 300;
        auto const found = std::find(reference.begin(), reference.end(), value);
        uint32_t const expected = found == reference.end() ? IndexedArray<uint32_t, Hasher>::kNotHeld
                                                           : uint32_t(found - reference.begin());
        ASSERT_EQ(list.IndexOf(value), expected) << step;
        switch (random() % 5) {
        case 0:
        case 1:
            ASSERT_EQ(list.AddIfNotPresent(value), found == reference.end()) << step;
            if (found == reference.end())
                reference.push_back(value);
            break;
        case 2:
            ASSERT_EQ(list.Remove(value), found != reference.end()) << step;
            if (found != reference.end())
                reference.erase(found);
            break;
        case 3: {
            uint32_t const size = uint32_t(reference.size());
            uint32_t const i = size == 0 ? 0 : random() % size;
            uint32_t const j = size == 0 ? 0 : random() % size;
            list.Swap(i, j);
            list.Swap(i, size);
            if (i < size)
                std::swap(reference[i], reference[j]);
            break;
        }
        default: {
            // Near either end as often as in the middle.
            uint32_t const size = uint32_t(reference.size());
            uint32_t const at = size == 0           ? 0
                                : random() % 3 == 0 ? random() % size
                                : random() % 2      ? 0
                                                    : size - 1;
            list.RemoveAt(at);
            if (at < size)
                reference.erase(reference.begin() + at);
            list.RemoveAt(size + 5);
        }
        }
        ASSERT_EQ(list.GetCount(), reference.size()) << step;
    }
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        ASSERT_EQ(list[i], reference[i]) << i;
        auto const first = std::find(reference.begin(), reference.end(), reference[i]);
        ASSERT_EQ(list.IndexOf(reference[i]), uint32_t(first - reference.begin())) << i;
    }
    for (uint32_t value = 0; value < 300; ++value)
        ASSERT_EQ(list.Contains(value),
                  std::find(reference.begin(), reference.end(), value) != reference.end());
}

} // namespace

TEST(IndexedArray, RemovalsKeepTheOrderAndTheIndexOfTheRest)
{
    CheckRemovalsAgainstAVector<FullHash>(3);
    CheckRemovalsAgainstAVector<SevenHashes>(5);
}

TEST(IndexedArray, RemovalsAndSwapsAfterTakingRepeatsFindEachValueAtItsFirstPlace)
{
    CheckRemovalsAgainstAVector<FullHash>(13, 120);
    CheckRemovalsAgainstAVector<SevenHashes>(17, 120);
}

// Removing every value from the front, or every one from the back, looks
// at a few entries each (within 16 a removal, with its asks), as the array
// moves none; renumbering every later value instead would look at n(n-1)/2
// in all from the front: 499,500 at n = 1,000 and 7,998,000 at 4,000.
TEST(IndexedArray, RemovingAtEitherEndRenumbersNothing)
{
    for (bool front : {true, false}) {
        for (uint32_t n : {1000u, 4000u}) {
            SCOPED_TRACE(std::to_string(front) + " " + std::to_string(n));
            IndexedArray<uint32_t, FullHash> list;
            for (uint32_t value = 0; value < n; ++value)
                ASSERT_TRUE(list.AddIfNotPresent(value * 11));
            uint64_t const before = ArrayWork::Get();
            for (uint32_t left = n; left > 0; --left) {
                uint32_t const value = list[front ? 0 : left - 1];
                ASSERT_TRUE(list.Remove(value));
                ASSERT_FALSE(list.Contains(value));
                if (left > 1) {
                    ASSERT_EQ(list.IndexOf(list[left / 3]), left / 3);
                }
            }
            EXPECT_LE(ArrayWork::Get() - before, 16u * n);
            EXPECT_TRUE(list.IsEmpty());
        }
    }
}
