#include "foundation/Array.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

using Tovarin::EngineCore::ArrayWork;
using Tovarin::EngineCore::BlockedStringHashTable;
using Tovarin::EngineCore::RankTree;
using Tovarin::EngineCore::String;

namespace {

// Six digits: one length, so the table's order is the numbers' order.
String SixDigitKey(uint32_t k)
{
    char text[16];
    snprintf(text, sizeof(text), "%06u", k);
    return String(text);
}

// n = 128 + 64 K keys added in descending order, walked by index, then
// removed in ascending order; the work counted is entries moved in blocks.
//
// Adding: the first block takes 128 keys, each moving the ones already
// there (0 + 1 + ... + 127 = 8128), and grows from 4 through 128 moving
// 4 + 8 + 16 + 32 + 64 = 124. Then K times the full first block splits:
// 64 entries move to the new second block, and the next 64 keys move 64,
// 65, ..., 127 (6112). In all 8252 + 6176 K. The blocks are found through
// their tree, which moves no entry: the walk by index moves none.
// Removing: the first block of 128 moves 127 + ... + 0 = 8128 and each of
// the K blocks of 64 then moves 63 + ... + 0 = 2016.
TEST(BlockedStringHashTableEnds, FilledAndEmptiedAtTheFrontGrowsLinearly)
{
    struct Case
    {
        uint32_t iBlocksAfterFirst; // K
        uint64_t iAddWork, iWalkWork, iRemoveWork;
    } const cases[] = {
        {128, 8252 + 6176 * 128, 0, 8128 + 2016 * 128},
        {1024, 8252 + 6176 * 1024, 0, 8128 + 2016 * 1024},
    };
    for (Case const &c : cases) {
        uint32_t const n = 128 + 64 * c.iBlocksAfterFirst;
        SCOPED_TRACE(n);
        BlockedStringHashTable<uint32_t> table;
        uint64_t before = ArrayWork::Get();
        for (uint32_t k = n; k-- > 0;)
            ASSERT_TRUE(table.Add(SixDigitKey(k), k));
        EXPECT_EQ(ArrayWork::Get() - before, c.iAddWork);
        ASSERT_EQ(table.GetCount(), n);

        before = ArrayWork::Get();
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(*table.GetKeyAt(i) == SixDigitKey(i)) << i;
            ASSERT_EQ(*table.GetAt(i), i);
        }
        EXPECT_EQ(ArrayWork::Get() - before, c.iWalkWork);

        before = ArrayWork::Get();
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t index = 99;
            ASSERT_TRUE(table.GetIndex(SixDigitKey(k), index));
            ASSERT_EQ(index, 0u);
            ASSERT_TRUE(table.Remove(SixDigitKey(k)));
        }
        EXPECT_TRUE(table.IsEmpty());
        EXPECT_EQ(ArrayWork::Get() - before, c.iRemoveWork);
    }
}

// The same descending adds, each followed by the index of the last key:
// the starts of every block after the first, worked out again after each
// add, are B - 1 entries walked for B blocks: 64 K (K + 1) / 2 in all
// (133,120 for K = 64). The entries moved stay
// 8252 + 6176 K; the blocks' tree takes at most 24 log2(2 B) steps an add
// for its lookups, weights, splits and index.
TEST(BlockedStringHashTableEnds, AnIndexAskedAfterEachAddWalksNoBlockStarts)
{
    for (uint32_t k : {64u, 1024u}) {
        uint32_t const n = 128 + 64 * k;
        SCOPED_TRACE(n);
        BlockedStringHashTable<uint32_t> table;
        String const last = SixDigitKey(n - 1);
        uint64_t const moves = ArrayWork::Get();
        uint64_t const steps = RankTree::GetSteps();
        for (uint32_t key = n; key-- > 0;) {
            ASSERT_TRUE(table.Add(SixDigitKey(key), key));
            uint32_t index = 0;
            ASSERT_TRUE(table.GetIndex(last, index));
            ASSERT_EQ(index, n - 1 - key);
        }
        EXPECT_EQ(ArrayWork::Get() - moves, 8252u + 6176u * k);
        double const blocks = k + 1;
        EXPECT_LE(double(RankTree::GetSteps() - steps), 24.0 * std::log2(2.0 * blocks) * n);
    }
}

// Indexes stay right when changes in the middle leave the starts of later
// blocks behind and lookups by index come between them.
TEST(BlockedStringHashTableEnds, IndexesHoldAcrossChangesAnywhere)
{
    BlockedStringHashTable<uint32_t> table;
    uint32_t const n = 2000;
    for (uint32_t k = 0; k < n; ++k)
        ASSERT_TRUE(table.Add(SixDigitKey(k * 2), k * 2));
    // Odd keys into every other stretch, removals of multiples of 6, with
    // index lookups in between.
    for (uint32_t k = 1; k < 2 * n; k += 4) {
        ASSERT_TRUE(table.Add(SixDigitKey(k), k));
        uint32_t index = 0;
        ASSERT_TRUE(table.GetIndex(SixDigitKey(k), index));
        ASSERT_TRUE(*table.GetKeyAt(index) == SixDigitKey(k));
    }
    for (uint32_t k = 0; k < 2 * n; k += 6)
        ASSERT_TRUE(table.Remove(SixDigitKey(k)));
    uint32_t expected = 0, index = 0;
    for (uint32_t k = 0; k < 2 * n; ++k) {
        bool const held = (k % 2 == 0 && k % 6 != 0) || k % 4 == 1;
        if (!held)
            continue;
        ASSERT_TRUE(table.GetIndex(SixDigitKey(k), index)) << k;
        ASSERT_EQ(index, expected) << k;
        ASSERT_EQ(*table.GetAt(expected), k);
        ++expected;
    }
    EXPECT_EQ(table.GetCount(), expected);
    // From the back, the other way.
    for (uint32_t i = expected; i-- > 0;) {
        table.RemoveAt(i);
        ASSERT_EQ(table.GetCount(), i);
    }
}

} // namespace
