#include "foundation/HashTable.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/IntegerHashTable128.h"
#include "foundation/IntegerHashTable64.h"
#include "foundation/Memory.h"
#include "foundation/PointerHashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

template <class Table> auto KeysOf(Table const &table)
{
    std::vector<std::remove_cvref_t<decltype(*table.GetKeyAt(0))>> keys;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        keys.push_back(*table.GetKeyAt(i));
    return keys;
}

std::vector<std::string> NamesOf(StringHashTable<int> const &table)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        names.emplace_back(table.GetKeyAt(i)->GetBuffer());
    return names;
}

// Shows the two arrays, to check that they never differ in length.
template <class Base> class Inspected : public Base
{
public:
    uint32_t GetKeyCount() const { return Base::aKeys.GetCount(); }
    uint32_t GetValueCount() const { return Base::aValues.GetCount(); }
    uint32_t GetKeyRoom() const { return Memory::GetArrayCount(Base::aKeys.GetData()); }
    uint32_t GetValueRoom() const { return Memory::GetArrayCount(Base::aValues.GetData()); }
};

TEST(StringHashTable, OrdersByLengthThenUnsignedBytes)
{
    StringHashTable<int> table;
    int value = 0;
    for (char const *name : {"bb", "a", "ccc", "ab", "\xE9", "z"})
        EXPECT_TRUE(table.Add(name, value++));
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"a", "z", "\xE9", "ab", "bb", "ccc"}));
    EXPECT_EQ(*table.GetKeyAt(0), "a");
    EXPECT_EQ(*table.GetAt(0), 1);
    EXPECT_EQ(*table.Get("ccc"), 2);
    EXPECT_EQ(table.Get("cc"), nullptr);
}

TEST(IntegerHashTable, KeysOrderUnsigned)
{
    IntegerHashTable<int> table32;
    for (uint32_t key : {7u, 0x80000000u, 1u})
        table32.Add(key, int(key & 0xFF));
    EXPECT_EQ(KeysOf(table32), (std::vector<uint32_t>{1, 7, 0x80000000u}));

    IntegerHashTable64<int> table64;
    for (uint64_t key : {0x8000000000000000ull, 1ull, 0xFFFFFFFFull})
        table64.Add(key, 0);
    EXPECT_EQ(KeysOf(table64), (std::vector<uint64_t>{1, 0xFFFFFFFFull, 0x8000000000000000ull}));
}

TEST(IntegerHashTable128, OrdersByHighHalfThenLowHalf)
{
    IntegerHashTable128<int> table;
    uint128 const keys[] = {{5, 1}, {0xFFFFFFFFFFFFFFFFull, 0}, {0, 1}, {2, 0}, {0, 0x8000000000000000ull}};
    for (auto key : keys)
        EXPECT_TRUE(table.Add(key, 0));
    EXPECT_FALSE(table.Add(uint128(5, 1), 9));
    EXPECT_EQ(KeysOf(table),
              (std::vector<uint128>{
                  {2, 0}, {0xFFFFFFFFFFFFFFFFull, 0}, {0, 1}, {5, 1}, {0, 0x8000000000000000ull}}));
}

TEST(PointerHashTable, OrdersByAddressAndFindsEachKey)
{
    char block[8];
    PointerHashTable<int> table;
    for (int i : {5, 0, 7, 3})
        EXPECT_TRUE(table.Add(&block[i], i));
    EXPECT_FALSE(table.Add(&block[3], 99));
    ASSERT_EQ(table.GetCount(), 4u);
    EXPECT_EQ(table.GetKeyAt(0), &block[0]);
    EXPECT_EQ(table.GetKeyAt(3), &block[7]);
    EXPECT_EQ(*table.Get(&block[3]), 3);
    EXPECT_FALSE(table.Contains(&block[1]));
    EXPECT_TRUE(table.Remove(&block[5]));
    EXPECT_EQ(table.GetKeyAt(2), &block[7]);
    EXPECT_EQ(*table.GetAt(2), 7);
}

// Membership at every table size from 0 to 9: each key in the table is
// found, and so is nothing else, below the first key, between two keys or
// past the last.
TEST(PointerHashTable, ContainsExactlyItsKeysAtEverySize)
{
    char block[20];
    for (int size = 0; size <= 9; ++size) {
        SCOPED_TRACE(size);
        PointerHashTable<int> table;
        // Keys at the odd places 1, 3, ... so that every even place lies
        // below, between or past them.
        for (int i = size - 1; i >= 0; --i)
            ASSERT_TRUE(table.Add(&block[2 * i + 1], i));
        for (int place = 0; place < 20; ++place)
            EXPECT_EQ(table.Contains(&block[place]), place % 2 == 1 && place < 2 * size) << place;
    }
}

// Random insertions, duplicates included, against std::map: the walk by
// index is the key order and every lookup finds its own value.
TEST(OrderedTables, AgreeWithAReferenceMap)
{
    std::mt19937 random(1234);
    IntegerHashTable<uint32_t> integers;
    StringHashTable<int> strings;
    std::map<uint32_t, uint32_t> integerModel;
    std::map<std::pair<size_t, std::string>, int> stringModel;
    for (int i = 0; i < 600; ++i) {
        uint32_t key = random() % 400 + (random() % 2 ? 0x80000000u : 0);
        EXPECT_EQ(integers.Add(key, uint32_t(i)), integerModel.emplace(key, i).second);
        std::string name(random() % 3 + 1, 'a');
        for (char &c : name)
            c = char("ab\xE9"[random() % 3]);
        EXPECT_EQ(strings.Add(name.c_str(), i), stringModel.emplace(std::pair(name.size(), name), i).second);
    }
    ASSERT_EQ(integers.GetCount(), integerModel.size());
    uint32_t index = 0;
    for (auto [key, value] : integerModel) {
        EXPECT_EQ(*integers.GetKeyAt(index), key);
        EXPECT_EQ(*integers.Get(key), value);
        uint32_t found = 0xFFFFFFFF;
        EXPECT_TRUE(integers.GetIndex(key, found));
        EXPECT_EQ(found, index++);
    }
    ASSERT_EQ(strings.GetCount(), stringModel.size());
    index = 0;
    for (auto const &[key, value] : stringModel) {
        EXPECT_EQ(std::string(strings.GetKeyAt(index++)->GetBuffer()), key.second);
        EXPECT_EQ(*strings.Get(key.second.c_str()), value);
    }
    for (uint32_t absent : {400u, 0x80000190u, 0xFFFFFFFFu})
        EXPECT_FALSE(integers.Contains(absent));
    EXPECT_FALSE(strings.Contains("abab"));
}

TEST(OrderedTables, AddRefusesAPresentKeyAndSetOnlyReplaces)
{
    StringHashTable<String> table;
    EXPECT_TRUE(table.Add("key", "first"));
    EXPECT_FALSE(table.Add("key", "second"));
    EXPECT_FALSE(table.AddEmpty("key"));
    EXPECT_EQ(*table.Get("key"), "first");

    EXPECT_FALSE(table.Set("absent", "x"));
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_TRUE(table.Set("key", "third"));
    EXPECT_EQ(*table.Get("key"), "third");

    EXPECT_TRUE(table.AddEmpty("blank"));
    EXPECT_TRUE(table.Get("blank")->IsEmpty());
}

TEST(OrderedTables, EmptyTableAndAbsentKeysChangeNothing)
{
    IntegerHashTable<int> table;
    EXPECT_EQ(table.Get(3), nullptr);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_FALSE(table.Remove(3));
    table.RemoveAt(0);
    EXPECT_FALSE(table.SetAt(0, 1));

    table.Add(3, 30);
    EXPECT_FALSE(table.Remove(4));
    table.RemoveAt(1);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_FALSE(table.SetAt(table.GetCount(), 5));
    EXPECT_TRUE(table.SetAt(0, 31));
    EXPECT_EQ(*table.Get(3), 31);
}

TEST(OrderedTables, RemovingShiftsLaterEntriesWithTheirValues)
{
    StringHashTable<int> table;
    table.Add("a", 1);
    table.Add("b", 2);
    table.Add("c", 3);
    table.RemoveAt(1);
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(*table.GetKeyAt(1), "c");
    EXPECT_EQ(*table.GetAt(1), 3);
    EXPECT_TRUE(table.Remove("a"));
    EXPECT_EQ(*table.GetKeyAt(0), "c");
    EXPECT_EQ(*table.Get("c"), 3);

    table.RemoveAll(true);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Add("b", 4));
}

TEST(OrderedTables, CopiesOwnTheirKeysAndValues)
{
    StringHashTable<String> source;
    source.Add("one", "1");
    source.Add("two", "2");
    StringHashTable<String> copy;
    copy.Add("stale", "x");
    copy = source;
    StringHashTable<String> constructed(source);
    source.Remove("one");
    source.Set("two", "changed");
    for (auto *table : {&copy, &constructed}) {
        ASSERT_EQ(table->GetCount(), 2u);
        EXPECT_EQ(*table->Get("one"), "1");
        EXPECT_EQ(*table->Get("two"), "2");
        EXPECT_FALSE(table->Contains("stale"));
    }
    EXPECT_NE(copy.GetKeyAt(1)->GetBuffer(), constructed.GetKeyAt(1)->GetBuffer());

    PointerHashTable<int> pointers;
    pointers.Add(&source, 1);
    PointerHashTable<int> pointerCopy;
    pointerCopy = pointers;
    pointers.RemoveAll();
    EXPECT_EQ(*pointerCopy.Get(&source), 1);
}

// Both empty forms of a String stand for the one empty key a table can store,
// since its stored copy of either is the form without storage.
TEST(StringHashTable, BothEmptyFormsAreOneKey)
{
    String edited("x");
    edited.RemoveData(0, 1);
    ASSERT_TRUE(edited.IsEmpty());
    ASSERT_FALSE(edited == String());

    StringHashTable<int> table;
    EXPECT_TRUE(table.Add(edited, 1));
    EXPECT_FALSE(table.Add(String(), 2));
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(*table.Get(edited), 1);
    EXPECT_EQ(*table.Get(String()), 1);
    EXPECT_TRUE(table.Add("a", 3));
    EXPECT_EQ(*table.GetKeyAt(1), "a");
}

// Lookups by zero-terminated text take the same order as String keys: every
// key, absent names of equal length on either side, and the empty key.
TEST(StringHashTable, TextLookupsAgreeWithStringLookups)
{
    StringHashTable<int> table;
    char const *names[] = {"", "a", "z", "\xE9", "ab", "bb", "ccc", "onTick", "onTicl"};
    int value = 0;
    for (char const *name : names)
        ASSERT_TRUE(table.Add(String(name), value++));
    for (char const *name : {"", "a", "z", "\xE9", "ab", "bb", "ccc", "onTick", "onTicl", "b", "aa", "bc",
                             "\xFF", "cc", "cccc", "onTicj", "onTick "}) {
        SCOPED_TRACE(name);
        uint32_t byText = 0xFFFFFFFF;
        uint32_t byString = 0xFFFFFFFF;
        EXPECT_EQ(table.GetIndex(name, byText), table.GetIndex(String(name), byString));
        EXPECT_EQ(byText, byString);
        EXPECT_EQ(table.Contains(name), table.Contains(String(name)));
        EXPECT_EQ(table.Get(name), table.Get(String(name)));
    }
    EXPECT_EQ(*table.Get(static_cast<char const *>(nullptr)), 0); // null is the empty name
}

// The base table keeps insertion order and searches linearly.
TEST(HashTable, BaseAppendsAndRefusesPresentKeys)
{
    HashTable<uint32_t, int> table;
    EXPECT_TRUE(table.Add(9, 90));
    EXPECT_TRUE(table.AddEmpty(2));
    EXPECT_FALSE(table.Add(9, 91));
    EXPECT_EQ(KeysOf(table), (std::vector<uint32_t>{9, 2}));
    EXPECT_EQ(*table.Get(9), 90);
    EXPECT_EQ(*table.Get(2), 0);
    EXPECT_TRUE(table.Remove(9));
    EXPECT_EQ(*table.GetKeyAt(0), 2u);
}

// Every allocation an insertion makes is made to fail in turn: the insertion
// then gives false and leaves the table as it was, both arrays the same
// length. Four entries fill the first blocks, so the next one grows both.
TEST(OrderedTables, FailedGrowthLeavesBothArraysInStep)
{
    String const key("c"), value("value"), other("e");
    for (uint32_t after = 0; after < 4; ++after) {
        SCOPED_TRACE(after);
        Inspected<StringHashTable<String>> table;
        for (char const *name : {"b", "d", "f", "h"})
            table.Add(name, name);
        Memory::FailAllocations(1, after);
        bool added = after % 2 == 0 ? table.Add(key, value) : table.AddEmpty(key);
        Memory::FailAllocations(0);
        EXPECT_EQ(table.GetKeyCount(), table.GetValueCount());
        EXPECT_EQ(table.GetCount(), added ? 5u : 4u);
        EXPECT_EQ(table.Contains(key), added);
        EXPECT_EQ(*table.Get("h"), "h");
        EXPECT_TRUE(table.Add(other, other));
        EXPECT_EQ(table.GetKeyCount(), table.GetValueCount());
    }

    // A long name takes its storage from the heap; when it cannot, the entry
    // is not kept with an empty key in its place.
    StringHashTable<int> names;
    names.Add("short", 1);
    String const longName(std::string(300, 'n').c_str());
    Memory::FailAllocations(1);
    EXPECT_FALSE(names.Add(longName, 2));
    Memory::FailAllocations(0);
    EXPECT_EQ(names.GetCount(), 1u);
    EXPECT_EQ(*names.GetKeyAt(0), "short");
    EXPECT_TRUE(names.Add(longName, 2));
    StringHashTable<int> namesCopy;
    Memory::FailAllocations(1, 2);
    EXPECT_FALSE(namesCopy.Copy(names));
    Memory::FailAllocations(0);
    EXPECT_TRUE(namesCopy.IsEmpty());

    Inspected<IntegerHashTable<int>> integers;
    for (uint32_t key : {1u, 2u, 3u, 4u})
        integers.Add(key, int(key));
    Memory::FailAllocations(1, 1);
    EXPECT_FALSE(integers.Add(0, 0));
    Memory::FailAllocations(0);
    EXPECT_EQ(integers.GetKeyCount(), 4u);
    EXPECT_EQ(integers.GetValueCount(), 4u);
    EXPECT_EQ(*integers.GetAt(0), 1);

    // A copy that cannot make room for the values keeps no keys either.
    for (uint32_t key = 10; key < 20; ++key)
        integers.Add(key, int(key));
    Inspected<IntegerHashTable<int>> copy;
    copy.Add(9, 9);
    Memory::FailAllocations(1, 1);
    EXPECT_FALSE(copy.Copy(integers));
    Memory::FailAllocations(0);
    EXPECT_EQ(copy.GetKeyCount(), 0u);
    EXPECT_EQ(copy.GetValueCount(), 0u);
    EXPECT_TRUE(copy.Copy(integers));
    EXPECT_EQ(copy.GetValueCount(), 14u);

    // A set of objects keeps an entry whole or not at all, and its answer
    // says which: the fifth entry grows the keys' block, then the values'.
    int objects[5] = {};
    for (uint32_t after = 0; after < 3; ++after) {
        SCOPED_TRACE(after);
        Inspected<PointerHashTable<int>> pointers;
        for (int i = 0; i < 4; ++i)
            pointers.Add(&objects[i], i);
        Memory::FailAllocations(1, after);
        bool const added = pointers.Add(&objects[4], 4);
        Memory::FailAllocations(0);
        EXPECT_EQ(added, after == 2);
        EXPECT_EQ(pointers.GetKeyCount(), pointers.GetValueCount());
        EXPECT_EQ(pointers.Contains(&objects[4]), added);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(pointers.Get(&objects[i]), nullptr) << i;
            EXPECT_EQ(*pointers.Get(&objects[i]), i);
        }
    }
}

// Adding a value read from the same table, when the value array must grow
// for it, stores a copy of it rather than reading freed storage.
TEST(OrderedTables, AddsAValueTakenFromTheTableItself)
{
    StringHashTable<String> strings;
    IntegerHashTable<int> integers;
    PointerHashTable<int> pointers;
    char block[5];
    for (uint32_t i = 0; i < 4; ++i) {
        strings.Add(String(int(i)), String(int(i * 10)));
        integers.Add(i, int(i * 10));
        pointers.Add(&block[i], int(i * 10));
    }
    EXPECT_TRUE(strings.Add("x", *strings.GetAt(3)));
    EXPECT_TRUE(integers.Add(9, *integers.GetAt(3)));
    EXPECT_TRUE(pointers.Add(&block[4], *pointers.GetAt(3)));
    EXPECT_EQ(*strings.Get("x"), "30");
    EXPECT_EQ(*integers.Get(9), 30);
    EXPECT_EQ(*pointers.Get(&block[4]), 30);
}

// Fills a table with `count` entries, key(i) for entry i, given the value i
// or, with `Empty`, added without a value; gives the number of blocks each
// of its arrays went through, and their room at the end.
template <class Table, bool Empty = false, class Key>
std::vector<uint32_t> BlocksWhileFilling(uint32_t count, Key key)
{
    Inspected<Table> table;
    uint32_t keyBlocks = 0, valueBlocks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const keyRoom = table.GetKeyRoom(), valueRoom = table.GetValueRoom();
        if constexpr (Empty) {
            EXPECT_TRUE(table.AddEmpty(key(i)));
        } else {
            EXPECT_TRUE(table.Add(key(i), int(i)));
        }
        keyBlocks += table.GetKeyRoom() != keyRoom;
        valueBlocks += table.GetValueRoom() != valueRoom;
    }
    EXPECT_EQ(table.GetCount(), count);
    EXPECT_EQ(*table.Get(key(count - 1)), Empty ? 0 : int(count - 1));
    return {keyBlocks, valueBlocks, table.GetKeyRoom(), table.GetValueRoom()};
}

// A table filled one entry at a time reserves ahead in both arrays: 100,000
// entries go through blocks of 4, 8, ..., 1,024, 2,048, ..., 131,072 (16
// blocks each) rather than the 106 of the arrays' 1,024 step. Entries that
// land in the middle take the same room as those added at the end.
TEST(OrderedTables, FillingOneEntryAtATimeDoublesTheRoom)
{
    constexpr uint32_t kEntries = 100000;
    std::vector<uint32_t> const doubled{16, 16, 131072, 131072};
    EXPECT_EQ(BlocksWhileFilling<IntegerHashTable<int>>(kEntries, [](uint32_t i) { return i; }), doubled);
    // 0xFFFFFFFF comes first and each later key goes before it.
    EXPECT_EQ(
        BlocksWhileFilling<IntegerHashTable<int>>(kEntries, [](uint32_t i) { return i == 0 ? ~0u : i; }),
        doubled);
    static char block[kEntries];
    EXPECT_EQ(BlocksWhileFilling<PointerHashTable<int>>(kEntries, [](uint32_t i) { return &block[i]; }),
              doubled);

    // Entries added without a value, as a script adds every value that is
    // not a number, a string, a boolean or nil: the value array doubles with
    // the keys rather than taking 106 blocks.
    auto const integerKey = [](uint32_t i) { return i; };
    EXPECT_EQ((BlocksWhileFilling<IntegerHashTable<int>, true>(kEntries, integerKey)), doubled);
    auto const stringKey = [](uint32_t i) { return String(int(i)); };
    EXPECT_EQ((BlocksWhileFilling<StringHashTable<int>, true>(kEntries, stringKey)), doubled);
    // The base table searches its keys one by one, so it is filled with
    // 5,000 entries: blocks of 4, ..., 1,024, 2,048, 4,096 and 8,192, where
    // the 1,024 step would end at 5,120 after 13 blocks.
    using BaseTable = HashTable<uint32_t, int>;
    std::vector<uint32_t> const doubledTo8192{12, 12, 8192, 8192};
    auto const spreadKey = [](uint32_t i) { return i * 7; };
    EXPECT_EQ((BlocksWhileFilling<BaseTable, false>(5000, spreadKey)), doubledTo8192);
    EXPECT_EQ((BlocksWhileFilling<BaseTable, true>(5000, spreadKey)), doubledTo8192);

    // A value read from the table itself when its full arrays double: the
    // copy is made before the block it lives in goes.
    StringHashTable<String> strings;
    for (uint32_t i = 0; i < 2048; ++i)
        strings.Add(String(int(1000000 + i)), String(int(i)));
    ASSERT_TRUE(strings.Add("x", *strings.GetAt(3)));
    EXPECT_EQ(*strings.Get("x"), "3");
    EXPECT_EQ(*strings.Get("1002047"), "2047");
    PointerHashTable<int> pointers;
    for (uint32_t i = 0; i < 2048; ++i)
        pointers.Add(&block[i + 1], int(i));
    ASSERT_TRUE(pointers.Add(&block[0], *pointers.GetAt(3)));
    EXPECT_EQ(*pointers.Get(&block[0]), 3);
}

TEST(OrderedTables, ReserveMakesRoomInBothArrays)
{
    Inspected<IntegerHashTable<int>> table;
    EXPECT_TRUE(table.Reserve(0));
    EXPECT_TRUE(table.Reserve(100));
    Memory::FailAllocations(1);
    for (uint32_t key = 0; key < 100; ++key)
        EXPECT_TRUE(table.Add(key, 0)) << key;
    Memory::FailAllocations(0);
    Memory::FailAllocations(1, 1);
    EXPECT_FALSE(table.Reserve(1));
    Memory::FailAllocations(0);
}

} // namespace
