/*
 * Checks fixed-width bit fields through single-bit access, raw values, 32-bit words and
 * assignment. A template probes widths from 8 to 256 bit by bit, which shows only that Set and Get
 * agree. The other tests compare whole values and words, so they also pin where a bit is stored.
 */
#include "foundation/BitSet.h"

#include <gtest/gtest.h>

using namespace Tovarin::EngineCore;

namespace {

// A failed ASSERT returns from this helper only, so the caller still goes on to the next width.
template <typename Field, unsigned int Width> void ExpectEachBitIsIndependent()
{
    for (unsigned int i = 0; i < Width; ++i) {
        // A fresh field each round: the first read loop also requires default construction to
        // clear every bit.
        Field field;
        field.Set(i, true);
        for (unsigned int j = 0; j < Width; ++j)
            ASSERT_EQ(field.Get(j), i == j) << "set " << i << ", read " << j;
        field.Set(i, false);
        for (unsigned int j = 0; j < Width; ++j)
            ASSERT_FALSE(field.Get(j)) << "cleared " << i << ", read " << j;
    }
}

TEST(BitSet, EachBitIsSetAndClearedAloneInEveryWidth)
{
    ExpectEachBitIsIndependent<BitField8, 8>();
    ExpectEachBitIsIndependent<BitField16, 16>();
    ExpectEachBitIsIndependent<BitField32, 32>();
    ExpectEachBitIsIndependent<BitField64, 64>();
    ExpectEachBitIsIndependent<BitField128, 128>();
    ExpectEachBitIsIndependent<BitField256, 256>();
}

TEST(BitSet, SingleValueFieldsExposeTheirRawBits)
{
    BitField16 flags;
    EXPECT_EQ(flags.GetBits(), 0);
    flags.Set(3, true);
    EXPECT_EQ(flags.GetBits(), 8);
    EXPECT_TRUE(flags.Get(3));
    flags.Set(3, false);
    EXPECT_EQ(flags.GetBits(), 0);

    BitField8 small(0x81);
    EXPECT_TRUE(small.Get(0));
    EXPECT_TRUE(small.Get(7));
    small.SetAll(true);
    EXPECT_EQ(small.GetBits(), 0xFF);
    small.SetBits(0x10);
    EXPECT_EQ(small.GetBits(), 0x10);

    // Only bit 31 is set at first, so clearing it and setting bit 0 leaves 1.
    BitField32 wide(0x80000000u);
    wide.Set(31, false);
    wide.Set(0, true);
    EXPECT_EQ(wide.GetBits(), 1u);
    wide.SetAll(true);
    EXPECT_EQ(wide.GetBits(), 0xFFFFFFFFu);
    wide.SetAll(false);
    EXPECT_EQ(wide.GetBits(), 0u);
}

TEST(BitSet, WordFieldsPlaceBitsInAscendingWords)
{
    BitField64 field;
    field.Set(40, true);
    EXPECT_EQ(field.GetWord(0), 0u);
    // Bit 40 is 32 + 8, hence bit 8 of word 1.
    EXPECT_EQ(field.GetWord(1), 1u << 8);

    BitField256 all;
    all.SetAll(true);
    all.Set(255, false);
    for (unsigned int w = 0; w < 7; ++w)
        EXPECT_EQ(all.GetWord(w), 0xFFFFFFFFu) << w;
    // Bit 255 is 7 * 32 + 31, the top bit of the last word.
    EXPECT_EQ(all.GetWord(7), 0x7FFFFFFFu);
    all.SetAll(false);
    for (unsigned int w = 0; w < 8; ++w)
        EXPECT_EQ(all.GetWord(w), 0u) << w;
}

TEST(BitSet, AssignmentCopiesAllBits)
{
    BitField128 source;
    source.Set(0, true);
    source.Set(127, true);
    BitField128 copy;
    // Set only in the target, so an assignment that merged bits instead of replacing them would
    // fail.
    copy.Set(64, true);
    copy = source;
    // Changing the source afterwards shows that the copy holds its own bits.
    source.Set(0, false);
    EXPECT_TRUE(copy.Get(0));
    EXPECT_TRUE(copy.Get(127));
    EXPECT_FALSE(copy.Get(64));

    BitField16 a(0x1234), b;
    b = a;
    EXPECT_EQ(b.GetBits(), 0x1234);
}

} // namespace
