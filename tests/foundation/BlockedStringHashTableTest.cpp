#include "foundation/BlockedStringHashTable.h"
#include "foundation/Memory.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using BlockedTable = BlockedStringHashTable<String>;
// The independent model: names by length, then by bytes (std::string
// compares them as unsigned values).
using BlockedModel = std::map<std::pair<size_t, std::string>, std::string>;

constexpr uint32_t kBlock = BlockedTable::kBlockCapacity;

std::pair<size_t, std::string> ModelKey(std::string const &name) { return {name.size(), name}; }

// The walk by index is the model's order, each key is found at its index by
// either kind of lookup, and each value is its key's.
void ExpectBlockedTableIs(BlockedTable const &table, BlockedModel const &model)
{
    ASSERT_EQ(table.GetCount(), model.size());
    EXPECT_EQ(table.IsEmpty(), model.empty());
    uint32_t index = 0;
    for (auto const &[key, value] : model) {
        ASSERT_EQ(std::string(table.GetKeyAt(index)->GetBuffer()), key.second) << index;
        ASSERT_EQ(std::string(table.GetAt(index)->GetBuffer()), value) << index;
        uint32_t byText = ~0u;
        uint32_t byString = ~0u;
        ASSERT_TRUE(table.GetIndex(key.second.c_str(), byText)) << key.second;
        ASSERT_TRUE(table.GetIndex(String(key.second.c_str()), byString)) << key.second;
        ASSERT_EQ(byText, index);
        ASSERT_EQ(byString, index);
        ++index;
    }
}

// A name of 1 to 4 characters from a small alphabet with a byte above 0x7F:
// 340 names, many of each length, so tables of hundreds of keys span blocks.
std::string RandomBlockedName(std::mt19937 &random)
{
    std::string name(random() % 4 + 1, 'a');
    for (char &c : name)
        c = "ab\xE9z"[random() % 4];
    return name;
}

// Random additions, removals by key and by index, and reads, against the
// model: the table grows past several blocks, shrinks to nothing (blocks
// emptied and joined), and grows again.
TEST(BlockedStringHashTable, AgreesWithAReferenceMapThroughRandomChanges)
{
    std::mt19937 random(4321);
    BlockedTable table;
    BlockedModel model;
    // Percentages of additions in each phase; the last phase is driven by
    // the removals of everything.
    for (int addShare : {85, 20, 70}) {
        SCOPED_TRACE(addShare);
        for (int step = 0; step < 3000; ++step) {
            std::string const name = RandomBlockedName(random);
            uint32_t const roll = random() % 100;
            if (roll < uint32_t(addShare)) {
                std::string const value = "v" + std::to_string(step);
                bool const added = model.emplace(ModelKey(name), value).second;
                bool const empty = roll % 2 == 0;
                ASSERT_EQ(empty ? table.AddEmpty(name.c_str()) : table.Add(name.c_str(), value.c_str()),
                          added)
                    << name;
                if (added && empty)
                    model[ModelKey(name)] = "";
            } else if (roll % 2 == 0 || model.empty()) {
                ASSERT_EQ(table.Remove(name.c_str()), model.erase(ModelKey(name)) == 1) << name;
            } else {
                uint32_t const index = random() % model.size();
                auto at = std::next(model.begin(), index);
                ASSERT_EQ(std::string(table.GetKeyAt(index)->GetBuffer()), at->first.second);
                table.RemoveAt(index);
                model.erase(at);
            }
            String const *value = table.Get(name.c_str());
            auto found = model.find(ModelKey(name));
            ASSERT_EQ(value != nullptr, found != model.end()) << name;
            ASSERT_EQ(table.Contains(name.c_str()), found != model.end()) << name;
            if (value != nullptr) {
                ASSERT_EQ(std::string(value->GetBuffer()), found->second);
            }
            if (step % 200 == 0)
                ExpectBlockedTableIs(table, model);
        }
        ExpectBlockedTableIs(table, model);
        if (addShare == 20) {
            while (!model.empty()) {
                uint32_t const index = random() % model.size();
                table.RemoveAt(index);
                model.erase(std::next(model.begin(), index));
            }
            ExpectBlockedTableIs(table, model);
        }
    }
}

// Names added in order fill whole blocks; insertions in the middle of a full
// block and removals down to one entry per block keep every index in step.
TEST(BlockedStringHashTable, KeepsIndicesAcrossBlockSplitsAndJoins)
{
    BlockedTable table;
    BlockedModel model;
    auto nameOf = [](uint32_t i) { return std::to_string(10000 + i * 2); };
    for (uint32_t i = 0; i < 4 * kBlock; ++i) {
        ASSERT_TRUE(table.Add(nameOf(i).c_str(), "x"));
        model.emplace(ModelKey(nameOf(i)), "x");
    }
    ExpectBlockedTableIs(table, model);
    // Odd names fall between the even ones, in every block, at its first
    // and last place too.
    for (uint32_t i : {0u, kBlock - 1, kBlock, 2 * kBlock + 5, 4 * kBlock - 1}) {
        std::string const name = std::to_string(10000 + i * 2 + 1);
        ASSERT_TRUE(table.Add(name.c_str(), name.c_str()));
        model.emplace(ModelKey(name), name);
        ExpectBlockedTableIs(table, model);
    }
    ASSERT_TRUE(table.Add("0", "first"));
    ASSERT_TRUE(table.Add("999999", "last"));
    model.emplace(ModelKey("0"), "first");
    model.emplace(ModelKey("999999"), "last");
    ExpectBlockedTableIs(table, model);
    // Every other entry goes, then all but the first.
    for (uint32_t i = 0; i < 4 * kBlock; i += 2) {
        ASSERT_TRUE(table.Remove(nameOf(i).c_str()));
        model.erase(ModelKey(nameOf(i)));
    }
    ExpectBlockedTableIs(table, model);
    while (table.GetCount() > 1) {
        table.RemoveAt(1);
        model.erase(std::next(model.begin()));
    }
    ExpectBlockedTableIs(table, model);
    EXPECT_EQ(*table.GetKeyAt(0), "0");
}

TEST(BlockedStringHashTable, EmptyTableAndOneEntry)
{
    BlockedTable table;
    uint32_t index = 7;
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Get("a"), nullptr);
    EXPECT_FALSE(table.GetIndex("a", index));
    EXPECT_EQ(index, 7u);
    EXPECT_FALSE(table.Contains(String()));
    EXPECT_FALSE(table.Remove("a"));
    table.RemoveAt(0);
    EXPECT_EQ(table.GetCount(), 0u);

    EXPECT_TRUE(table.Add("k", "v"));
    EXPECT_FALSE(table.Add("k", "w"));
    EXPECT_FALSE(table.AddEmpty("k"));
    EXPECT_EQ(*table.Get("k"), "v");
    table.RemoveAt(1);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_TRUE(table.GetIndex(String("k"), index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(table.Remove(String("k")));
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Get("k"), nullptr);
    EXPECT_TRUE(table.Add("k", "again"));
    EXPECT_EQ(*table.GetAt(0), "again");
}

// Both empty forms of a String, the empty text and null are the one empty
// key, and it comes first.
TEST(BlockedStringHashTable, EmptyNamesAreOneKeyBeforeAllOthers)
{
    String edited("x");
    edited.RemoveData(0, 1);
    ASSERT_TRUE(edited.IsEmpty());
    BlockedTable table;
    EXPECT_TRUE(table.Add("a", "1"));
    EXPECT_TRUE(table.Add(edited, "2"));
    EXPECT_FALSE(table.Add(String(), "3"));
    EXPECT_FALSE(table.AddEmpty(""));
    EXPECT_EQ(*table.Get(static_cast<char const *>(nullptr)), "2");
    EXPECT_EQ(*table.Get(""), "2");
    EXPECT_TRUE(table.GetKeyAt(0)->IsEmpty());
    EXPECT_EQ(*table.GetKeyAt(1), "a");
    EXPECT_TRUE(table.Remove(String()));
    EXPECT_EQ(table.GetCount(), 1u);
}

TEST(BlockedStringHashTable, RemoveAllEmptiesAndTheTableIsReused)
{
    for (bool freeMemory : {false, true}) {
        SCOPED_TRACE(freeMemory);
        BlockedTable table;
        BlockedModel model;
        for (uint32_t i = 0; i < 3 * kBlock; ++i)
            table.Add(std::to_string(i * 7).c_str(), "x");
        table.RemoveAll(freeMemory);
        ExpectBlockedTableIs(table, model);
        EXPECT_EQ(table.Get("7"), nullptr);
        for (char const *name : {"b", "a", "cc"}) {
            ASSERT_TRUE(table.Add(name, name));
            model.emplace(ModelKey(name), name);
        }
        ExpectBlockedTableIs(table, model);
    }
}

TEST(BlockedStringHashTable, CopiesOwnTheirEntries)
{
    BlockedTable source;
    BlockedModel model;
    for (uint32_t i = 0; i < 2 * kBlock + 3; ++i) {
        std::string const name = std::to_string(i * 13 % 1000);
        if (source.Add(name.c_str(), name.c_str()))
            model.emplace(ModelKey(name), name);
    }
    BlockedTable assigned;
    assigned.Add("stale", "x");
    assigned = source;
    BlockedTable constructed(source);
    BlockedTable copied;
    EXPECT_TRUE(copied.Copy(source));
    EXPECT_TRUE(copied.Copy(copied));
    source.RemoveAt(0);
    *source.GetAt(0) = "changed";
    source.Add("new", "n");
    for (BlockedTable const *table : {&assigned, &constructed, &copied})
        ExpectBlockedTableIs(*table, model);
    EXPECT_NE(assigned.GetKeyAt(1)->GetBuffer(), constructed.GetKeyAt(1)->GetBuffer());

    // A copy may grow and shrink on its own.
    ASSERT_TRUE(copied.Add("zz", "z"));
    model.emplace(ModelKey("zz"), "z");
    ASSERT_TRUE(copied.Remove("0"));
    model.erase(ModelKey("0"));
    ExpectBlockedTableIs(copied, model);

    BlockedTable empty;
    EXPECT_TRUE(copied.Copy(empty));
    EXPECT_TRUE(copied.IsEmpty());
}

// A key and a value taken from the table itself are copied before entries
// move, also when the block they live in splits for them.
TEST(BlockedStringHashTable, AddsAKeyAndValueTakenFromTheTableItself)
{
    BlockedTable table;
    for (uint32_t i = 0; i < kBlock; ++i)
        table.Add(std::to_string(100 + i).c_str(), std::to_string(i).c_str());
    // "50" sorts first, so the full block splits and every entry moves.
    ASSERT_TRUE(table.Add(*table.GetAt(50), *table.GetAt(51)));
    EXPECT_EQ(*table.Get("50"), "51");
    EXPECT_EQ(*table.GetKeyAt(0), "50");
    EXPECT_EQ(*table.Get("150"), "50");
    EXPECT_EQ(*table.Get("151"), "51");
    ASSERT_TRUE(table.Add(*table.GetAt(100), *table.GetAt(0)));
    EXPECT_EQ(*table.Get("99"), "51");
    EXPECT_FALSE(table.Add(*table.GetKeyAt(5), "x"));
    EXPECT_EQ(table.GetCount(), kBlock + 2);
}

// A small table holds a small block: a game keeps many tables of a few
// names. A full-sized block of String values alone is 8 + 128 x 32 bytes.
// The first block doubles as it fills (4, 8, ..., 128 entries); a growth that
// gets no memory leaves the table as it was.
TEST(BlockedStringHashTable, SmallTablesStaySmallAndGrowWhole)
{
    uint32_t const before = Memory::GetAllocSize();
    {
        BlockedTable table;
        table.Add("a", "1");
        table.Add("b", "2");
        table.Add("c", "3");
        EXPECT_LT(Memory::GetAllocSize() - before, 1024u);
    }
    EXPECT_EQ(Memory::GetAllocSize(), before);

    for (uint32_t count : {4u, 8u, 16u, 64u, kBlock}) {
        SCOPED_TRACE(count);
        BlockedTable table;
        BlockedModel model;
        for (uint32_t i = 0; i < count; ++i) {
            std::string const key = std::to_string(1000 + i * 2);
            table.Add(key.c_str(), "x");
            model.emplace(ModelKey(key), "x");
        }
        // "1001" goes second: the entries after it move into the grown block.
        String const key("1001"), value("y");
        Memory::FailAllocations(1, 0);
        EXPECT_FALSE(table.Add(key, value));
        Memory::FailAllocations(0);
        ExpectBlockedTableIs(table, model);
        ASSERT_TRUE(table.Add(key, value));
        model.emplace(ModelKey("1001"), "y");
        ExpectBlockedTableIs(table, model);
    }
}

// Every allocation an insertion makes (its key and value, a new block, and
// the growth of the block lists) fails in turn: the insertion gives false
// and the table stays as it was, or it succeeds whole. Four full blocks fill
// the first capacity of the lists, so a split grows them.
TEST(BlockedStringHashTable, FailedAllocationLeavesTheTableAsItWas)
{
    std::string const longName(300, 'n');
    for (std::string const &name : {std::string("100251"), longName}) {
        for (uint32_t after = 0; after < 8; ++after) {
            SCOPED_TRACE(after);
            BlockedTable table;
            BlockedModel model;
            for (uint32_t i = 0; i < 4 * kBlock; ++i) {
                std::string const key = std::to_string(100000 + i * 2);
                table.Add(key.c_str(), "x");
                model.emplace(ModelKey(key), "x");
            }
            String const key(name.c_str()), value("y");
            Memory::FailAllocations(1, after);
            bool const added = table.Add(key, value);
            Memory::FailAllocations(0);
            if (added)
                model.emplace(ModelKey(name), "y");
            ExpectBlockedTableIs(table, model);
            ASSERT_EQ(table.Add(name.c_str(), "y"), !added);
            model.emplace(ModelKey(name), "y");
            ExpectBlockedTableIs(table, model);
        }
    }

    // A copy that runs out of memory part way keeps nothing, whether the
    // allocation that fails is in its first block or in a later one, after
    // whole blocks were copied.
    BlockedTable source;
    for (uint32_t i = 0; i < 3 * kBlock; ++i)
        source.Add((longName + std::to_string(i)).c_str(), "x");
    std::vector<uint32_t> afters;
    for (uint32_t after = 0; after < 12; ++after)
        afters.push_back(after);
    afters.push_back(kBlock + 2);
    afters.push_back(2 * kBlock + 7);
    bool copiedOnce = false;
    for (uint32_t after : afters) {
        SCOPED_TRACE(after);
        BlockedTable copy;
        copy.Add("stale", "x");
        Memory::FailAllocations(1, after);
        bool const copied = copy.Copy(source);
        Memory::FailAllocations(0);
        copiedOnce = copiedOnce || copied;
        EXPECT_EQ(copy.GetCount(), copied ? source.GetCount() : 0u);
        EXPECT_FALSE(copy.Contains("stale"));
    }
    EXPECT_FALSE(copiedOnce) << "each copied key takes an allocation";
}

} // namespace
