/*
 * Checks a 16.16 fixed-point number type and a set of byte-order conversions against worked
 * values. The arithmetic tests compare raw 32-bit integers rather than floats, so a result that is
 * off by a single 1/65536 step fails. Between them they fix three habits of the number type:
 * out-of-range values wrap, products and quotients drop their fraction towards zero, and
 * conversions to integers floor. The byte-order tests assume a little-endian host, where the
 * big-endian calls swap and the little-endian calls change nothing.
 */
#include "foundation/Endian.h"
#include "foundation/fixed32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using Tovarin::EngineCore::Endian;
using Tovarin::EngineCore::fixed32;

namespace {

static_assert(sizeof(fixed32) == 4);

// Sets the bits directly, with no scaling: Raw(65536) is 1.0. Edge values such as 0x7FFFFFFF need
// this route, since a float has too few digits to hold them and would round to 2^31.
fixed32 Raw(int raw)
{
    fixed32 f;
    f.SetFixedValue(raw);
    return f;
}

TEST(fixed32, ConstructionAndConversionTable)
{
    struct Case
    {
        fixed32 value;
        int raw;
        float asFloat;
        int asInt;
    };
    // A raw value is the number times 65536, so 1.5 gives 98304. Integers keep only their low 16
    // bits as the whole part: 70000 - 65536 = 4464, and 65535 fills the upper half with ones,
    // which reads as -1. Going back to int floors, hence -1.5 gives -2.
    Case const cases[] = {
        {fixed32(1.5f), 98304, 1.5f, 1},
        {fixed32(-1.5f), -98304, -1.5f, -2},
        {fixed32(0.99999f), 65535, 65535.0f / 65536.0f, 0},
        {fixed32(-0.00001f), 0, 0.0f, 0}, // truncated towards zero
        {fixed32(70000), 4464 << 16, 4464.0f, 4464},
        {fixed32(static_cast<short>(-3)), -3 << 16, -3.0f, -3},
        {fixed32(static_cast<unsigned short>(65535)), -65536, -1.0f, -1},
        {fixed32(static_cast<signed char>(-128)), -128 << 16, -128.0f, -128},
        {fixed32(static_cast<unsigned char>(200)), 200 << 16, 200.0f, 200},
        {fixed32(0x12345u), 0x23450000, 9029.0f, 9029},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(c.value.GetFixedValue(), c.raw) << c.asFloat;
        EXPECT_EQ(static_cast<float>(c.value), c.asFloat) << c.raw;
        EXPECT_EQ(static_cast<int>(c.value), c.asInt) << c.raw;
    }
    EXPECT_EQ(fixed32(70000).GetFixedValue(), fixed32(4464).GetFixedValue());
}

// A float that is not a number, or whose raw value would pass 64 bits,
// gives 0; below that the raw value keeps its low 32 bits.
TEST(fixed32, ValuesBeyondTheRawRangeAndNaN)
{
    struct Case
    {
        float value;
        int raw;
    };
    // 1e30 * 65536 is far past 2^63, so it falls under the zero rule. -65536 also gives 0, but by
    // wrapping: its raw value is -2^32, whose low 32 bits are all clear.
    Case const cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {1e30f, 0},
        {-1e30f, 0},
        {32768.0f, std::numeric_limits<int>::min()}, // 2^31 wraps to the sign bit
        {65536.5f, 0x8000},                          // 2^32 + 2^15: the low 32 bits
        {-65536.0f, 0},
    };
    for (Case const &c : cases)
        EXPECT_EQ(fixed32(c.value).GetFixedValue(), c.raw) << c.value;
}

TEST(fixed32, NarrowConversionsFloor)
{
    // Every conversion below starts from the floored whole part, -300, and then keeps as many low
    // bits as the target holds. For 16 unsigned bits that is 65536 - 300 = 65236; for 8 bits it is
    // 0xD4, read as 212 or -44.
    fixed32 f = Raw((-300 << 16) + 0x8000); // -299.5
    EXPECT_EQ(static_cast<int>(f), -300);
    EXPECT_EQ(static_cast<short>(f), -300);
    EXPECT_EQ(static_cast<unsigned short>(f), 65236);
    EXPECT_EQ(static_cast<unsigned int>(f), static_cast<unsigned int>(-300));
    EXPECT_EQ(static_cast<signed char>(f), static_cast<signed char>(-300 & 0xFF));
    EXPECT_EQ(static_cast<unsigned char>(f), static_cast<unsigned char>(-300 & 0xFF));
}

TEST(fixed32, AdditionAndSubtractionWrap)
{
    EXPECT_EQ((fixed32(1.5f) + fixed32(2.25f)).GetFixedValue(), fixed32(3.75f).GetFixedValue());
    // A plain integer operand counts as a whole number, not as raw bits: 2 here means 2.0.
    EXPECT_EQ((fixed32(1.5f) - 2).GetFixedValue(), fixed32(-0.5f).GetFixedValue());
    EXPECT_EQ((fixed32(1.5f) + 0.25f).GetFixedValue(), fixed32(1.75f).GetFixedValue());
    // The byte must widen without its sign. Read as -1 it would make the sum 0 instead of 256.
    EXPECT_EQ((fixed32(1) + static_cast<unsigned char>(255)).GetFixedValue(), 256 << 16);
    // Passing the top of the range wraps to the lowest value. That lowest value is its own
    // negation, because +32768 has no raw form.
    EXPECT_EQ((Raw(0x7FFFFFFF) + Raw(1)).GetFixedValue(), INT32_MIN);
    EXPECT_EQ((-Raw(INT32_MIN)).GetFixedValue(), INT32_MIN);
    EXPECT_EQ((-fixed32(2)).GetFixedValue(), -2 << 16);
    EXPECT_EQ((+fixed32(2)).GetFixedValue(), 2 << 16);
}

TEST(fixed32, ProductsRoundTowardsZero)
{
    struct Case
    {
        fixed32 a;
        fixed32 b;
        int raw;
    };
    // The 64-bit raw product is divided by 65536 and its fraction dropped. The negative case tells
    // truncation from a plain right shift: -65535 * 65535 / 65536 is about -65534.00002, which
    // must give -65534, where a floor would give -65535. Raw 3 times one half is 1.5 raw steps, so
    // 1.
    Case const cases[] = {
        {fixed32(3), fixed32(2.5f), fixed32(7.5f).GetFixedValue()},
        {fixed32(-3), fixed32(2.5f), fixed32(-7.5f).GetFixedValue()},
        {fixed32(0.99999f), fixed32(0.99999f), int((65535LL * 65535) >> 16)}, // 65534, not rounded up
        {Raw(-65535), Raw(65535), -(int((65535LL * 65535) >> 16))},
        {fixed32(2.5f), fixed32(-3), fixed32(-7.5f).GetFixedValue()}, // whole-number factor path
        {Raw(3), Raw(0x8000), 1},
    };
    for (Case const &c : cases) {
        EXPECT_EQ((c.a * c.b).GetFixedValue(), c.raw)
            << static_cast<float>(c.a) << " * " << static_cast<float>(c.b);
    }
    // The factor is converted before the product, so it wraps first: 40000 - 65536 = -25536.
    EXPECT_EQ((fixed32(1) * static_cast<unsigned short>(40000)).GetFixedValue(), -25536 << 16);
    EXPECT_EQ((fixed32(1) * static_cast<unsigned char>(200)).GetFixedValue(), 200 << 16);
    EXPECT_EQ((fixed32(1) * 70000).GetFixedValue(), 4464 << 16);
    EXPECT_EQ((fixed32(1.5f) * 0.5f).GetFixedValue(), fixed32(0.75f).GetFixedValue());
}

TEST(fixed32, QuotientsRoundTowardsZero)
{
    struct Case
    {
        fixed32 a;
        fixed32 b;
        int raw;
    };
    // One third is 65536 / 3 = 21845.33 raw steps, cut to 21845. Its negative must mirror it
    // exactly; flooring would give -21846.
    Case const cases[] = {
        {fixed32(7), fixed32(2), fixed32(3.5f).GetFixedValue()},
        {fixed32(-7), fixed32(2), fixed32(-3.5f).GetFixedValue()},
        {fixed32(7), fixed32(-2), fixed32(-3.5f).GetFixedValue()},
        {fixed32(1), fixed32(3), 21845},
        {fixed32(-1), fixed32(3), -21845},
        {fixed32(100), fixed32(0.5f), 200 << 16},
    };
    for (Case const &c : cases) {
        EXPECT_EQ((c.a / c.b).GetFixedValue(), c.raw)
            << static_cast<float>(c.a) << " / " << static_cast<float>(c.b);
    }
    EXPECT_EQ((fixed32(9) / 2).GetFixedValue(), fixed32(4.5f).GetFixedValue());
    EXPECT_EQ((fixed32(9) / 0.5f).GetFixedValue(), 18 << 16);
}

TEST(fixed32, DivisionByZeroSaturatesInsteadOfTrapping)
{
    // The sign of the dividend picks the limit, and the two limits are symmetric: the negative one
    // is -0x7FFFFFFF, one step above the lowest int. Zero over zero gives 0.
    EXPECT_EQ((fixed32(5) / fixed32(0)).GetFixedValue(), 0x7FFFFFFF);
    EXPECT_EQ((fixed32(-5) / 0).GetFixedValue(), -0x7FFFFFFF);
    EXPECT_EQ((fixed32(5) / 65536).GetFixedValue(), 0x7FFFFFFF); // low 16 bits are 0
    // 1e-6 is about 0.07 of a raw step, so the divisor truncates to zero before the division.
    EXPECT_EQ((fixed32(5) / 1e-6f).GetFixedValue(), 0x7FFFFFFF);
    EXPECT_EQ((fixed32(0) / fixed32(0)).GetFixedValue(), 0);
}

TEST(Endian, HostIsLittle)
{
    EXPECT_TRUE(Endian::IsLittle());
    EXPECT_FALSE(Endian::IsBig());
}

TEST(Endian, BigEndianFormsSwapBytes)
{
    // Going through memcpy checks the order of the bytes in memory rather than a numeric value.
    // Swapping twice restores the word, which is why ToBig undoes FromBig.
    unsigned char const bytes[] = {0x11, 0x22, 0x33, 0x44};
    unsigned int word;
    std::memcpy(&word, bytes, 4);
    unsigned int swapped = Endian::FromBig(word);
    unsigned char out[4];
    std::memcpy(out, &swapped, 4);
    EXPECT_EQ(out[0], 0x44);
    EXPECT_EQ(out[3], 0x11);
    EXPECT_EQ(Endian::FromLittle(word), word);
    EXPECT_EQ(Endian::ToBig(swapped), word);

    EXPECT_EQ(Endian::FromBig(static_cast<short>(0x1234)), 0x3412);
    EXPECT_EQ(Endian::ToBig(static_cast<unsigned short>(0xFF00)), 0x00FF);
    EXPECT_EQ(Endian::FromBig(static_cast<int>(0x80000001)), 0x01000080);
    EXPECT_EQ(Endian::FromBig(static_cast<unsigned char>(0xAB)), 0xAB);
    EXPECT_EQ(Endian::ToLittle(static_cast<signed char>(-5)), -5);
    EXPECT_EQ(Endian::ToLittle(-7), -7);

    // The swapped pattern is a tiny subnormal number, so its bits are compared instead of its
    // value. Swapping back must give exactly 1.0.
    float const f = 1.0f; // 0x3F800000
    float flipped = Endian::FromBig(f);
    uint32_t bits;
    std::memcpy(&bits, &flipped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    EXPECT_EQ(Endian::ToBig(flipped), 1.0f);
    EXPECT_EQ(Endian::FromLittle(f), 1.0f);
}

TEST(Endian, ArraysConvertInPlace)
{
    // The count comes first and is in elements, not bytes. 0xFFFF reads the same both ways, so it
    // cannot show whether it was swapped.
    unsigned short shorts[] = {0x0001, 0x0100, 0xFFFF};
    Endian::FromBig(3, shorts);
    EXPECT_EQ(shorts[0], 0x0100);
    EXPECT_EQ(shorts[1], 0x0001);
    EXPECT_EQ(shorts[2], 0xFFFF);

    int ints[] = {0x01020304, 0x7F000000, 5};
    Endian::ToBig(2, ints);
    EXPECT_EQ(ints[0], 0x04030201);
    EXPECT_EQ(ints[1], 0x0000007F);
    EXPECT_EQ(ints[2], 5); // beyond the count

    float floats[] = {1.0f, 2.0f};
    Endian::FromBig(2, floats);
    Endian::ToBig(2, floats);
    EXPECT_EQ(floats[1], 2.0f);

    unsigned int words[] = {1u, 2u, 3u};
    Endian::FromLittle(3, words);
    Endian::ToLittle(1000, words); // does nothing, whatever the count
    EXPECT_EQ(words[2], 3u);
}

} // namespace
