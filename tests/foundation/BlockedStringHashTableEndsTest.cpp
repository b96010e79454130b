#include "foundation/Array.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

using Tovarin::EngineCore::ArrayWork;
using Tovarin::EngineCore::BlockedStringHashTable;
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
// removed in ascending order; the work counted is entries moved in blocks,
// block-list entries moved and block starts worked out.
//
// Adding: the first block takes 128 keys, each moving the ones already
// there (0 + 1 + ... + 127 = 8128), and grows from 4 through 128 moving
// 4 + 8 + 16 + 32 + 64 = 124. Then K times the full first block splits:
// 64 entries move to the new second block, and the next 64 keys move 64,
// 65, ..., 127 (6112). The new block goes in at position 1 of the block
// list and of the starts, which move the B - 1 after it while B < 64
// blocks (2 x 1953 for B = 2..63) and 1 from then on (2 x (K - 63)).
// In all 12032 + 6178 K; no block start is worked out while adding.
// The walk works out the K + 1 starts once.
// Removing: the first block of 128 moves 127 + ... + 0 = 8128 and each of
// the K blocks of 64 then moves 63 + ... + 0 = 2016; emptied blocks leave
// the front of the lists, which moves nothing past 64 blocks, and the
// lookup by key after each of the first K works out the new first start.
TEST(BlockedStringHashTableEnds, FilledAndEmptiedAtTheFrontGrowsLinearly)
{
    struct Case
    {
        uint32_t iBlocksAfterFirst; // K
        uint64_t iAddWork, iWalkWork, iRemoveWork;
    } const cases[] = {
        {128, 12032 + 6178 * 128, 129, 8128 + 2017 * 128},
        {1024, 12032 + 6178 * 1024, 1025, 8128 + 2017 * 1024},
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
