#include "foundation/SparseOrderedTable.h"
#include "foundation/Memory.h"
#include "foundation/RankedList.h"
#include "foundation/SlotList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Keys of two lengths, so that the table's order (length, then bytes) and a
// map's (bytes) differ where it matters.
std::string KeyOf(uint32_t n) { return (n % 3 == 0 ? "k" : "key") + std::to_string(1000 + n); }

bool TableOrder(std::string const &a, std::string const &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void ExpectSame(SparseStringTable<uint32_t> const &table, std::map<std::string, uint32_t> const &reference)
{
    std::vector<std::pair<std::string, uint32_t>> ordered(reference.begin(), reference.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto const &a, auto const &b) { return TableOrder(a.first, b.first); });
    ASSERT_EQ(table.GetCount(), ordered.size());
    for (uint32_t i = 0; i < ordered.size(); ++i) {
        ASSERT_STREQ(table.GetKeyAt(i)->GetBuffer(), ordered[i].first.c_str()) << i;
        ASSERT_EQ(*table.GetAt(i), ordered[i].second) << i;
        uint32_t index = ~0u;
        ASSERT_TRUE(table.GetIndex(ordered[i].first.c_str(), index));
        ASSERT_EQ(index, i);
    }
}

// Adds and removals in random order, at the front, the back and between,
// with holes taken again by keys beside them: after each step the table
// answers as an ordered map does, by key, by index and by rank.
TEST(SparseOrderedTable, AgreesWithAnOrderedMapThroughRandomChanges)
{
    struct Case
    {
        char const *name;
        uint32_t keys;
        uint32_t steps;
        uint32_t addPercent;
    };
    for (Case const &c : {Case{"growing", 400, 3000, 70}, Case{"steady", 300, 3000, 50},
                          Case{"shrinking", 500, 3000, 30}, Case{"large", 6000, 30000, 60}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(17);
        SparseStringTable<uint32_t> table;
        std::map<std::string, uint32_t> reference;
        for (uint32_t step = 0; step < c.steps; ++step) {
            uint32_t const n = random() % c.keys;
            std::string const key = KeyOf(n);
            if (random() % 100 < c.addPercent) {
                bool const added = table.Add(String(key.c_str()), step);
                EXPECT_EQ(added, reference.count(key) == 0);
                if (added)
                    reference[key] = step;
            } else if (random() % 2 == 0) {
                EXPECT_EQ(table.Remove(String(key.c_str())), reference.erase(key) == 1);
            } else if (!reference.empty()) {
                uint32_t const index = random() % table.GetCount();
                std::string const removed = table.GetKeyAt(index)->GetBuffer();
                table.RemoveAt(index);
                EXPECT_EQ(reference.erase(removed), 1u);
            }
            EXPECT_EQ(table.Contains(key.c_str()), reference.count(key) == 1);
            uint32_t const *value = table.Get(key.c_str());
            EXPECT_EQ(value != nullptr, reference.count(key) == 1);
            if (value != nullptr) {
                EXPECT_EQ(*value, reference[key]);
            }
            if (step % 97 == 0)
                ExpectSame(table, reference);
            // Room stays within a small multiple of the entries: any two
            // neighbouring blocks of 64 slots hold more than 16 entries,
            // so k blocks hold more than 17 * (k / 2) and 64 * k < 8 * n +
            // 64.
            ASSERT_LE(table.GetSlotCount(), 8 * table.GetCount() + 64);
        }
        ExpectSame(table, reference);
    }
}

// The first entry not below a key, with holes before and at that place.
TEST(SparseOrderedTable, LowerBoundCountsTheEntriesBeforeItsPlace)
{
    SparseOrderedTable<uint32_t, uint32_t, UnsignedKeyOrder<uint32_t>> table;
    for (uint32_t key = 10; key <= 100; key += 10)
        ASSERT_TRUE(table.Add(key, key));
    ASSERT_TRUE(table.Remove(20));
    ASSERT_TRUE(table.Remove(50));
    // Left: 10, 30, 40, 60, 70, 80, 90, 100.
    struct Case
    {
        uint32_t key;
        uint32_t index;
    };
    for (Case const &c : {Case{5, 0}, Case{10, 0}, Case{15, 1}, Case{20, 1}, Case{45, 3}, Case{50, 3},
                          Case{60, 3}, Case{100, 7}, Case{101, 8}}) {
        SCOPED_TRACE(c.key);
        uint32_t const key = c.key;
        EXPECT_EQ(
            table.LowerBound([key](uint32_t stored) { return key < stored ? -1 : (key > stored ? 1 : 0); }),
            c.index);
    }
}

struct Item
{
    uint32_t iSlot = 0;
    uint32_t iName = 0;
};
struct ItemSlot
{
    static uint32_t Get(Item const *item) { return item->iSlot; }
    static void Set(Item *item, uint32_t slot) { item->iSlot = slot; }
};

// Items taken out in random order, with appends between: the list keeps
// the order of the items left, by index and whole, and knows who is in it.
TEST(SlotList, KeepsTheOrderOfTheItemsLeftThroughRandomRemovals)
{
    std::mt19937 random(5);
    std::vector<Item> items(2000);
    for (uint32_t i = 0; i < items.size(); ++i)
        items[i].iName = i;
    SlotList<Item, ItemSlot> list;
    std::vector<Item *> reference;
    uint32_t next = 0;
    for (uint32_t step = 0; step < 4000; ++step) {
        if (next < items.size() && (reference.empty() || random() % 3 == 0)) {
            ASSERT_TRUE(list.Append(&items[next]));
            reference.push_back(&items[next++]);
        } else if (!reference.empty()) {
            uint32_t const at = random() % reference.size();
            ASSERT_TRUE(list.Remove(reference[at]));
            EXPECT_FALSE(list.Remove(reference[at]));
            EXPECT_FALSE(list.Contains(reference[at]));
            reference.erase(reference.begin() + at);
        }
        ASSERT_EQ(list.GetCount(), reference.size());
        if (!reference.empty()) {
            uint32_t const probe = random() % reference.size();
            EXPECT_EQ(list.GetAt(probe), reference[probe]);
            EXPECT_TRUE(list.Contains(reference[probe]));
            EXPECT_EQ(list.GetLast(), reference.back());
        }
        EXPECT_EQ(list.GetAt(uint32_t(reference.size())), nullptr);
        if (step % 101 == 0) {
            Array<Item *> const &dense = list.GetDense();
            ASSERT_EQ(dense.GetCount(), reference.size());
            for (uint32_t i = 0; i < reference.size(); ++i)
                ASSERT_EQ(dense[i], reference[i]);
        }
    }
}

// Items put in at random indexes (the end among them) and taken out in
// random order: the list agrees with a vector of the same changes, by index
// walked either way, by the index of each item and whole when emptied; an
// add that finds no memory (its slot, or the tree's room) is refused with
// the list as it was.
TEST(RankedList, AgreesWithAVectorThroughInsertionsAndRemovalsAnywhere)
{
    std::mt19937 random(7);
    std::vector<Item> items(3000);
    for (uint32_t i = 0; i < items.size(); ++i)
        items[i].iName = i;
    RankedList<Item, ItemSlot> list;
    std::vector<Item *> reference;
    uint32_t next = 0;
    uint32_t refused = 0;
    auto expectSame = [&] {
        ASSERT_EQ(list.GetCount(), reference.size());
        for (uint32_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(list.GetAt(i), reference[i]) << i;
            ASSERT_EQ(list.IndexOf(reference[i]), i) << i;
        }
        for (uint32_t i = uint32_t(reference.size()); i-- > 0;)
            ASSERT_EQ(list.GetAt(i), reference[i]) << i;
        EXPECT_EQ(list.GetAt(uint32_t(reference.size())), nullptr);
    };
    for (uint32_t step = 0; step < 3000; ++step) {
        if (next < items.size() && (reference.empty() || random() % 3 != 0)) {
            uint32_t const at = random() % (uint32_t(reference.size()) + 1);
            bool const failing = step % 11 == 0;
            if (failing)
                Memory::FailAllocations(1, step % 2);
            bool const added = list.InsertAt(at, &items[next]);
            Memory::FailAllocations(0);
            if (!added) {
                ASSERT_TRUE(failing);
                EXPECT_FALSE(list.Contains(&items[next]));
                ++refused;
                ++next;
                continue;
            }
            reference.insert(reference.begin() + at, &items[next++]);
        } else {
            uint32_t const at = random() % reference.size();
            ASSERT_TRUE(list.Remove(reference[at]));
            EXPECT_FALSE(list.Remove(reference[at]));
            EXPECT_EQ(list.IndexOf(reference[at]), (RankedList<Item, ItemSlot>::kNotListed));
            reference.erase(reference.begin() + at);
        }
        // Jumps from one index to another near it or far from it, each
        // answer against the vector.
        if (!reference.empty()) {
            int64_t at = random() % reference.size();
            for (int64_t jump :
                 std::initializer_list<int64_t>{0, 2, -2, 1, 1, -1, 3, -3, int64_t(random() % 50) - 25}) {
                if (at + jump < 0 || at + jump >= int64_t(reference.size()))
                    continue;
                at += jump;
                ASSERT_EQ(list.GetAt(uint32_t(at)), reference[size_t(at)]) << at;
            }
        }
        if (step % 97 == 0)
            expectSame();
    }
    expectSame();
    EXPECT_GT(refused, 0u);
    Array<Item *> taken;
    list.TakeAll(taken);
    ASSERT_EQ(taken.GetCount(), reference.size());
    for (uint32_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(taken[i], reference[i]) << i;
    EXPECT_EQ(list.GetCount(), 0u);
}

// Emptied without memory for the list in order, a list hands over every
// item it holds once, by slot, and none of the slots left free.
TEST(RankedList, TakenWithoutMemoryGivesEveryItemOnce)
{
    std::vector<Item> items(40);
    RankedList<Item, ItemSlot> list;
    for (uint32_t i = 0; i < items.size(); ++i) {
        items[i].iName = i;
        ASSERT_TRUE(list.InsertAt(i / 2, &items[i]));
    }
    for (uint32_t gone : {3u, 17u, 39u, 0u})
        ASSERT_TRUE(list.Remove(&items[gone]));
    Array<Item *> taken;
    Memory::FailAllocations(1000);
    list.TakeAll(taken);
    Memory::FailAllocations(0);
    EXPECT_EQ(list.GetCount(), 0u);
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < taken.GetCount(); ++i) {
        ASSERT_NE(taken[i], nullptr) << i;
        names.push_back(taken[i]->iName);
    }
    std::sort(names.begin(), names.end());
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < items.size(); ++i)
        if (i != 3 && i != 17 && i != 39 && i != 0)
            expected.push_back(i);
    EXPECT_EQ(names, expected);
}

// The names of the items a list holds, in its order.
std::vector<uint32_t> NamesIn(SlotList<Item, ItemSlot> const &list)
{
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetAt(i)->iName);
    return names;
}

// Names the first `count` items by their places and appends them.
void AppendNamed(SlotList<Item, ItemSlot> &list, std::vector<Item> &items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        items[i].iName = i;
        ASSERT_TRUE(list.Append(&items[i]));
    }
}

// A frozen list keeps every item in its slot while items leave, even from
// the end and past the point where the holes outnumber the items, and
// appends after the last slot, so that a walk by slot goes on where it
// was; the filled neighbours of a slot step over the holes. Thawed, the
// holes go: three items left of seven take slots 0 to 2, in order.
TEST(SlotList, AFrozenListKeepsItsSlotsUntilThawed)
{
    std::vector<Item> items(7);
    SlotList<Item, ItemSlot> list;
    AppendNamed(list, items, 6);
    list.Freeze(true);
    for (uint32_t gone : {5u, 1u, 2u, 3u})
        ASSERT_TRUE(list.Remove(&items[gone]));
    items[6].iName = 6;
    ASSERT_TRUE(list.Append(&items[6]));
    // Slots: 0 (item 0), 1 to 3 holes, 4 (item 4), 5 a hole, 6 (item 6).
    EXPECT_EQ(list.GetSlotCount(), 7u);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(items[0].iSlot, 0u);
    EXPECT_EQ(items[4].iSlot, 4u);
    EXPECT_EQ(items[6].iSlot, 6u);
    EXPECT_EQ(list.GetSlot(5), nullptr);
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{0, 4, 6}));
    EXPECT_EQ(list.NextFilled(0), 4u);
    EXPECT_EQ(list.NextFilled(4), 6u);
    EXPECT_EQ(list.NextFilled(6), 7u);
    EXPECT_EQ(list.PreviousFilled(6), 4u);
    EXPECT_EQ(list.PreviousFilled(4), 0u);
    EXPECT_EQ(list.PreviousFilled(0), 7u);
    EXPECT_FALSE(list.Contains(&items[5]));
    EXPECT_EQ(list.GetLast(), &items[6]);

    list.Freeze(false);
    EXPECT_EQ(list.GetSlotCount(), 3u);
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{0, 4, 6}));
    EXPECT_EQ(items[4].iSlot, 1u);
    EXPECT_EQ(items[6].iSlot, 2u);
    for (uint32_t name : {0u, 4u, 6u})
        EXPECT_TRUE(list.Contains(&items[name])) << name;

    // Holes at the end go when the list thaws, the others stay while
    // they do not outnumber the items: of 0, 4, 6, 1, 2 with 2 and 6
    // gone, slots 0 to 3 are left (item 6's a hole).
    list.Freeze(true);
    for (uint32_t name : {1u, 2u}) {
        items[name].iName = name;
        ASSERT_TRUE(list.Append(&items[name]));
    }
    ASSERT_TRUE(list.Remove(&items[2]));
    ASSERT_TRUE(list.Remove(&items[6]));
    list.Freeze(false);
    EXPECT_EQ(list.GetSlotCount(), 4u);
    EXPECT_EQ(list.GetSlot(2), nullptr);
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{0, 4, 1}));
    EXPECT_EQ(list.PreviousFilled(3), 1u);
    EXPECT_EQ(list.NextFilled(1), 3u);
}

// Swapped slots and a reordered dense array, renumbered: each item is then
// found, and taken out, at its new place. Emptied, the list forgets every
// item and fills again from the first slot.
TEST(SlotList, ItemsAreFoundWhereTheyWereMoved)
{
    std::vector<Item> items(4);
    SlotList<Item, ItemSlot> list;
    AppendNamed(list, items, 4);
    list.SwapSlots(0, 3);
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{3, 1, 2, 0}));
    EXPECT_EQ(items[0].iSlot, 3u);
    EXPECT_EQ(items[3].iSlot, 0u);

    Array<Item *> &dense = list.GetDense();
    Item *first = dense[0];
    dense[0] = dense[1];
    dense[1] = first;
    list.Renumber();
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{1, 3, 2, 0}));
    EXPECT_EQ(items[1].iSlot, 0u);
    EXPECT_EQ(items[3].iSlot, 1u);
    ASSERT_TRUE(list.Remove(&items[3]));
    EXPECT_EQ(NamesIn(list), (std::vector<uint32_t>{1, 2, 0}));

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetSlotCount(), 0u);
    for (Item &item : items)
        EXPECT_FALSE(list.Contains(&item)) << item.iName;
    EXPECT_EQ(list.GetLast(), nullptr);
    ASSERT_TRUE(list.Append(&items[2]));
    EXPECT_EQ(items[2].iSlot, 0u);
    EXPECT_EQ(list.GetAt(0), &items[2]);
}

// Without memory to grow, an append is refused and changes nothing: the
// item is not listed and the others keep their places.
TEST(SlotList, AnAppendWithoutMemoryIsRefused)
{
    std::vector<Item> items(2);
    SlotList<Item, ItemSlot> list;
    AppendNamed(list, items, 1);
    std::vector<Item> more(64);
    // Appends until one needs more room than the list has.
    Memory::FailAllocations(1000);
    bool appended = true;
    uint32_t added = 0;
    while (appended && added < more.size()) {
        more[added].iName = 100 + added;
        appended = list.Append(&more[added]);
        if (appended)
            ++added;
    }
    Memory::FailAllocations(0);
    ASSERT_FALSE(appended);
    EXPECT_EQ(list.GetCount(), 1u + added);
    EXPECT_EQ(list.GetSlotCount(), 1u + added);
    EXPECT_FALSE(list.Contains(&more[added]));
    EXPECT_EQ(list.GetAt(0), &items[0]);
    EXPECT_EQ(list.GetLast(), added > 0 ? &more[added - 1] : &items[0]);
}

// A walk by index over entries with holes between them (every third entry
// gone: fewer holes than entries, so none is closed), forward and then
// back, as per-frame walks of the component set, the sibling lists and the
// scene's objects go: each step passes the holes since the last one, so the
// two walks look at no more than twice the slots, and one lookup of the
// ranks (a step per bit of the slot count) to start. A lookup of the ranks
// at each index cost (log2 n + 1) per entry.
TEST(SparseOrderedTable, WalksByIndexStepOverTheHolesInLinearTime)
{
    for (uint32_t slots : {999u, 3999u}) {
        SCOPED_TRACE(slots);
        SparseOrderedTable<uint32_t, uint32_t, UnsignedKeyOrder<uint32_t>> table;
        std::vector<Item> items(slots);
        SlotList<Item, ItemSlot> list;
        std::vector<uint32_t> left;
        for (uint32_t i = 0; i < slots; ++i) {
            ASSERT_TRUE(table.Add(i, i * 7));
            items[i].iName = i;
            ASSERT_TRUE(list.Append(&items[i]));
        }
        for (uint32_t i = 0; i < slots; ++i) {
            if (i % 3 == 1) {
                ASSERT_TRUE(table.Remove(i));
                ASSERT_TRUE(list.Remove(&items[i]));
            } else {
                left.push_back(i);
            }
        }
        ASSERT_EQ(list.GetSlotCount(), slots);
        uint32_t const count = uint32_t(left.size());
        auto work = [] { return ArrayWork::Get() + LiveSlotRanks::GetLookupSteps(); };
        uint64_t const before = work();
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(*table.GetKeyAt(i), left[i]);
            ASSERT_EQ(*table.GetAt(i), left[i] * 7);
        }
        for (uint32_t i = count; i-- > 0;)
            ASSERT_EQ(*table.GetAt(i), left[i] * 7);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(list.GetAt(i)->iName, left[i]);
        for (uint32_t i = count; i-- > 0;)
            ASSERT_EQ(list.GetAt(i)->iName, left[i]);
        EXPECT_LE(work() - before, 2u * (2u * slots + 32u));
    }
}

// Without memory for the ranks, an entry found by index away from the last
// one comes from a walk of the slots, and is the same entry: the first, one
// after a hole, the last.
TEST(SparseOrderedTable, WithoutMemoryForTheRanksIndexesStillFindTheirEntries)
{
    SparseOrderedTable<uint32_t, uint32_t, UnsignedKeyOrder<uint32_t>> table;
    std::vector<Item> items(9);
    SlotList<Item, ItemSlot> list;
    for (uint32_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(table.Add(i, i * 7));
        items[i].iName = i;
        ASSERT_TRUE(list.Append(&items[i]));
    }
    for (uint32_t i : {1u, 4u, 5u}) {
        ASSERT_TRUE(table.Remove(i));
        ASSERT_TRUE(list.Remove(&items[i]));
    }
    // Left: 0, 2, 3, 6, 7, 8; each looked up two or more away from the last.
    uint32_t const left[] = {0, 2, 3, 6, 7, 8};
    Memory::FailAllocations(1000);
    for (uint32_t index : {5u, 0u, 3u, 1u, 4u, 2u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(*table.GetKeyAt(index), left[index]);
        EXPECT_EQ(list.GetAt(index)->iName, left[index]);
    }
    Memory::FailAllocations(0);
}

// Keys added between the others, as addresses from an allocator come: n
// low keys and n high ones in order, then n keys between them, each after
// the one before, so that each lands n / 2 entries from the nearer end, and
// each is looked up by index when added. One sorted array moved n / 2
// entries of each of its arrays per key (3 n^2 / 2 in all, 1,500,000 at
// n = 1,000). In blocks of 64, a key moves at most the 63 others of its
// block, a full block splits once in 32 keys or more moving 32 (one move a
// key), and the tree of the blocks (fewer than 3 n / 32 + 1 of them, 376 at
// n = 4,000) is walked a handful of times a key, mostly from the block the
// last index was found in: its average depth, under 1.4 log2 376 < 12, leaves
// 130 - 64 steps a key for some five walks.
TEST(SparseOrderedTableGrowth, KeysAddedInTheMiddleMoveOneBlockEach)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        SparsePointerTable<uint32_t> table;
        auto address = [](uint32_t i) { return reinterpret_cast<void const *>(uintptr_t(i) * 16u + 16u); };
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(table.Add(address(i), i));
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(table.Add(address(3 * n + i), 3 * n + i));
        auto work = [] { return ArrayWork::Get() + LiveSlotRanks::GetLookupSteps() + RankTree::GetSteps(); };
        uint64_t const before = work();
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(table.Add(address(n + i), n + i));
            uint32_t index = 0;
            ASSERT_TRUE(table.GetIndex(address(n + i), index));
            ASSERT_EQ(index, n + i);
            ASSERT_EQ(*table.GetAt(index), n + i);
            ASSERT_EQ(*table.GetAt(index + 1), 3 * n);
        }
        EXPECT_LE(work() - before, 130u * n);
        ASSERT_EQ(table.GetCount(), 3 * n);
        for (uint32_t i = 0; i < 3 * n; ++i)
            ASSERT_EQ(*table.GetKeyAt(i), address(i < 2 * n ? i : n + i));
    }
}

// B blocks of 64 keys each, added in order (keys 16 i), then one key just
// past the last of each block, block after block, each asked for its index
// and found by it. The key lands past the end of its full block, which
// splits: 32 entries move to a new block after it, the key goes after them
// and nothing else moves (the last block starts a new one instead). The
// pool and the blocks' tree double their room at most once on the way from
// B to 2 B blocks, copying fewer than 2 B slots each: at most 32 + 4 moves a
// key. Each add, index and lookup walks the blocks' tree a dozen times, at
// most from root to leaf; a tree of 2 B nodes with priorities spread at
// random is on average under 1.4 log2(2 B) deep: 24 log2(2 B) steps a key
// bound the walks (168 at B = 64, 240 at B = 512). A table that rebuilt its
// index of block counts after each split counted every block once a key.
TEST(SparseOrderedTableGrowth, SplitsKeepTheIndexOfBlockCountsWithoutARebuild)
{
    struct Size
    {
        uint32_t blocks;
        uint32_t stepsPerKey;
    };
    for (Size const size : {Size{64, 168}, Size{512, 240}}) {
        uint32_t const blocks = size.blocks;
        SCOPED_TRACE(blocks);
        SparseOrderedTable<uint32_t, uint32_t, UnsignedKeyOrder<uint32_t>> table;
        for (uint32_t i = 0; i < 64 * blocks; ++i)
            ASSERT_TRUE(table.Add(16 * i, i));
        ASSERT_EQ(table.GetSlotCount(), 64 * blocks);
        uint64_t const movesBefore = ArrayWork::Get();
        uint64_t const stepsBefore = RankTree::GetSteps() + LiveSlotRanks::GetLookupSteps();
        for (uint32_t b = 0; b < blocks; ++b) {
            uint32_t const key = 16 * (64 * b + 63) + 1;
            ASSERT_TRUE(table.Add(key, key));
            uint32_t index = 0;
            ASSERT_TRUE(table.GetIndex(key, index));
            ASSERT_EQ(index, 65 * b + 64);
            ASSERT_EQ(*table.GetAt(index), key);
        }
        uint64_t const moves = ArrayWork::Get() - movesBefore;
        uint64_t const steps = RankTree::GetSteps() + LiveSlotRanks::GetLookupSteps() - stepsBefore;
        EXPECT_LE(moves, 36u * blocks);
        EXPECT_LE(steps, uint64_t(size.stepsPerKey) * blocks);
        EXPECT_EQ(table.GetSlotCount(), 64 * (2 * blocks));
        for (uint32_t b = 0; b < blocks; ++b) {
            ASSERT_EQ(*table.GetKeyAt(65 * b), 16 * 64 * b);
            ASSERT_EQ(*table.GetKeyAt(65 * b + 64), 16 * (64 * b + 63) + 1);
        }
    }
}

// Without memory, an add (into a full block that would split, or a small
// block that would grow, or a new first block) is refused and the table
// holds what it held, in order; removals need no memory.
TEST(SparseOrderedTableGrowth, AnAddWithoutMemoryLeavesTheTableAsItWas)
{
    std::mt19937 random(3);
    SparseStringTable<uint32_t> table;
    std::map<std::string, uint32_t> reference;
    uint32_t refused = 0;
    for (uint32_t step = 0; step < 4000; ++step) {
        std::string const key = KeyOf(random() % 3000);
        bool const failing = step % 5 == 0;
        String const text(key.c_str());
        // The allocation that fails is the first, second or third the add
        // makes: the key's copy, a block, or the room of the block list.
        if (failing)
            Memory::FailAllocations(1, step % 3);
        bool const added = table.Add(text, step);
        Memory::FailAllocations(0);
        if (added) {
            ASSERT_EQ(reference.count(key), 0u);
            reference[key] = step;
        } else if (reference.count(key) == 0) {
            ASSERT_TRUE(failing);
            ++refused;
        }
        if (step % 7 == 3) {
            std::string const gone = KeyOf(random() % 3000);
            EXPECT_EQ(table.Remove(String(gone.c_str())), reference.erase(gone) == 1);
        }
        if (step % 251 == 0)
            ExpectSame(table, reference);
    }
    ExpectSame(table, reference);
    EXPECT_GT(refused, 0u);
}

// Keys added in order fill whole blocks of 64: 0 to 191 take three. The
// middle block emptied while its neighbours stay full (no two of them hold
// 16 entries or fewer, so none joins) leaves the table: two blocks are
// held, and the keys around it are found by key and by index. Added back
// in reverse, its keys go between the others again.
TEST(SparseOrderedTableGrowth, ABlockEmptiedBetweenFullOnesLeaves)
{
    SparseOrderedTable<uint32_t, uint32_t, UnsignedKeyOrder<uint32_t>> table;
    for (uint32_t key = 0; key < 192; ++key)
        ASSERT_TRUE(table.Add(key, key * 3));
    ASSERT_EQ(table.GetSlotCount(), 192u);
    for (uint32_t key = 64; key < 128; ++key)
        ASSERT_TRUE(table.Remove(key));
    EXPECT_EQ(table.GetSlotCount(), 128u);
    ASSERT_EQ(table.GetCount(), 128u);
    for (uint32_t index : {0u, 63u, 64u, 127u}) {
        uint32_t const key = index < 64 ? index : index + 64;
        EXPECT_EQ(*table.GetKeyAt(index), key) << index;
        uint32_t found = ~0u;
        EXPECT_TRUE(table.GetIndex(key, found));
        EXPECT_EQ(found, index);
    }
    EXPECT_FALSE(table.Contains(100));
    EXPECT_EQ(table.LowerBound([](uint32_t stored) { return 100 < stored ? -1 : (100 > stored ? 1 : 0); }),
              64u);
    for (uint32_t key = 128; key-- > 64;)
        ASSERT_TRUE(table.Add(key, key * 3));
    ASSERT_EQ(table.GetCount(), 192u);
    for (uint32_t index = 0; index < 192; ++index)
        ASSERT_EQ(*table.GetAt(index), index * 3) << index;
}

} // namespace
