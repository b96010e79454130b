#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Bytes = std::vector<unsigned char>;
using IU = ImageUtils;

// ---------------------------------------------------------------------------
// ETC1: a block is two big-endian words. High word: base colours (R, G, B
// bytes), table codewords in bits 7-5 and 4-2, the differential bit 1 and
// the flip bit 0. Low word: the indices' high bits (31-16) and low bits
// (15-0), texel (x, y) at bit 4x + y. Modifiers by index: +small, +large,
// -small, -large from the table row.

Bytes ETCBlock(uint8_t r, uint8_t g, uint8_t b, uint32_t table1, uint32_t table2, bool differential,
               bool flip, uint32_t indexHigh, uint32_t indexLow)
{
    uint8_t const control = uint8_t((table1 << 5) | (table2 << 2) | (differential ? 2 : 0) | (flip ? 1 : 0));
    uint32_t const low = (indexHigh << 16) | indexLow;
    return {r, g, b, control, uint8_t(low >> 24), uint8_t(low >> 16), uint8_t(low >> 8), uint8_t(low)};
}

struct ETCTexel
{
    uint32_t iX, iY;
    Bytes aRGB;
};

TEST(ImageUtilsBlocks, ETC1BlocksDecodeByTheirBaseColoursAndModifiers)
{
    struct Case
    {
        char const *sName;
        uint16_t iWidth, iHeight;
        Bytes aBlocks;
        std::vector<ETCTexel> aTexels;
    };
    // Individual: base colours 8 * 17 = 136 (left) and 4 * 17 = 68
    // (right); tables 0 (2, 8) and 7 (47, 183).
    Bytes const individual = ETCBlock(0x84, 0x84, 0x84, 0, 7, false, false,
                                      (1u << 4) | (1u << 15),  // texels (1, 0) and (3, 3): high bit
                                      (1u << 4) | (1u << 11)); // texels (1, 0) and (2, 3): low bit
    // Differential, flipped: red 16 - 1, green 8 + 3, blue 0 + 0, widened
    // 5 to 8 bits: 132 / 123, 66 / 90, 0 / 0; tables 1 (5, 17) and 2 (9, 29).
    Bytes const differential = ETCBlock((16 << 3) | 7, (8 << 3) | 3, 0, 1, 2, true, true, 0, 0);
    // Individual 255 with +183 and 0 with -183 saturate.
    Bytes const saturating = ETCBlock(0xF0, 0xF0, 0xF0, 7, 7, false, false, 0xFF00, 0xFFFF);
    Bytes twoBlocks = ETCBlock(0x00, 0x00, 0x00, 0, 0, false, false, 0, 0);
    Bytes const second = ETCBlock(0xFF, 0x00, 0x00, 0, 0, false, false, 0, 0);
    twoBlocks.insert(twoBlocks.end(), second.begin(), second.end());

    Case const cases[] = {
        {"individual, side by side",
         4,
         4,
         individual,
         {{0, 0, {138, 138, 138}},
          {1, 0, {128, 128, 128}},
          {0, 3, {138, 138, 138}},
          {2, 0, {115, 115, 115}},
          {2, 3, {251, 251, 251}},
          {3, 3, {21, 21, 21}}}},
        {"differential, one above the other",
         4,
         4,
         differential,
         {{0, 0, {137, 71, 5}}, {3, 1, {137, 71, 5}}, {0, 2, {132, 99, 9}}, {3, 3, {132, 99, 9}}}},
        {"clamped at both ends", 4, 4, saturating, {{0, 0, {255, 255, 255}}, {3, 0, {0, 0, 0}}}},
        {"blocks in raster order",
         8,
         4,
         twoBlocks,
         {{3, 3, {2, 2, 2}}, {4, 0, {255, 2, 2}}, {7, 3, {255, 2, 2}}}},
    };
    for (Case const &c : cases) {
        Bytes out(size_t(c.iWidth) * c.iHeight * 3, 0xAA);
        ASSERT_TRUE(
            IU::DecompressETC1(c.iWidth, c.iHeight, c.aBlocks.data(), out.data(), IU::kPixelFormatRGB8))
            << c.sName;
        for (ETCTexel const &t : c.aTexels) {
            size_t const at = (size_t(t.iY) * c.iWidth + t.iX) * 3;
            EXPECT_EQ(Bytes(out.begin() + long(at), out.begin() + long(at) + 3), t.aRGB)
                << c.sName << " at " << t.iX << "," << t.iY;
        }
    }
}

TEST(ImageUtilsBlocks, ETC1LeavesPartialBlocksUndecoded)
{
    // 6 x 5: one whole block; the last two columns and the last row stay.
    Bytes const block = ETCBlock(0x88, 0x88, 0x88, 0, 0, false, false, 0, 0);
    Bytes out(6 * 5 * 3, 0xAA);
    ASSERT_TRUE(IU::DecompressETC1(6, 5, block.data(), out.data(), IU::kPixelFormatRGB8));
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(out[(y * 6 + x) * 3], x < 4 && y < 4 ? 138 : 0xAA) << x << "," << y;
}

// ---------------------------------------------------------------------------
// PVRTC: a block is a little-endian modulation word and a colour word:
// colour A in the low half (bit 0 the modulation mode), colour B in the
// high half. Opaque colours (bit 15 of the half set) are 5:5:5, A keeping 4
// bits of blue; translucent ones 3:4:4:4, A keeping 3 bits of blue.

Bytes PVRTCBlock(uint32_t modulation, uint32_t colourA, uint32_t colourB, bool mode)
{
    uint32_t const colour = (colourB << 16) | colourA | (mode ? 1u : 0u);
    return {uint8_t(modulation),       uint8_t(modulation >> 8), uint8_t(modulation >> 16),
            uint8_t(modulation >> 24), uint8_t(colour),          uint8_t(colour >> 8),
            uint8_t(colour >> 16),     uint8_t(colour >> 24)};
}

uint32_t OpaqueA(uint32_t r5, uint32_t g5, uint32_t b4)
{
    return 0x8000 | (r5 << 10) | (g5 << 5) | (b4 << 1);
}
uint32_t OpaqueB(uint32_t r5, uint32_t g5, uint32_t b5) { return 0x8000 | (r5 << 10) | (g5 << 5) | b5; }

// 8 bits from 5 by repeating the top bits.
int Widen5(int v) { return (v << 3) | (v >> 2); }

Bytes Repeat(Bytes const &block, int count)
{
    Bytes all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

Bytes PixelAt(Bytes const &rgba, uint32_t width, uint32_t x, uint32_t y)
{
    size_t const at = (size_t(y) * width + x) * 4;
    return Bytes(rgba.begin() + long(at), rgba.begin() + long(at) + 4);
}

// The blend of colours A and B by a modulation level in eighths.
Bytes Blend(Bytes const &a, Bytes const &b, int level)
{
    Bytes out(4);
    for (int c = 0; c < 4; ++c)
        out[size_t(c)] = uint8_t((a[size_t(c)] * (8 - level) + b[size_t(c)] * level) / 8);
    return out;
}

TEST(ImageUtilsBlocks, PVRTCModulationBlendsTheTwoColoursInEighths)
{
    // Every block the same: A red (31, 0, 0), B cyan (0, 31, 31); the
    // colours need no interpolation.
    Bytes const red = {255, 0, 0, 255};
    Bytes const cyan = {0, 255, 255, 255};
    // Texel k of the first row holds index k: 0, 1, 2, 3.
    uint32_t const modulation = 0u | (1u << 2) | (2u << 4) | (3u << 6);
    struct Case
    {
        char const *sName;
        bool bMode;
        Bytes aExpected[4];
    };
    Case const cases[] = {
        {"standard levels 0, 3, 5, 8", false, {red, Blend(red, cyan, 3), Blend(red, cyan, 5), cyan}},
        {"punch-through: 0, 4, 4 without alpha, 8",
         true,
         {red, Blend(red, cyan, 4), Bytes{127, 127, 127, 0}, cyan}},
    };
    for (Case const &c : cases) {
        Bytes const data = Repeat(PVRTCBlock(modulation, OpaqueA(31, 0, 0), OpaqueB(0, 31, 31), c.bMode), 4);
        Bytes out(8 * 8 * 4, 0xAA);
        IU::DecompressPVRTC(data.data(), false, 8, 8, out.data());
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(PixelAt(out, 8, k, 0), c.aExpected[k]) << c.sName << " texel " << k;
            EXPECT_EQ(PixelAt(out, 8, 4 + k, 4), c.aExpected[k]) << c.sName << " in another block";
        }
    }
    EXPECT_EQ(Blend(red, cyan, 3), (Bytes{159, 95, 95, 255}));
}

TEST(ImageUtilsBlocks, PVRTCBlocksAreTwiddledAndInterpolatedBetweenCentres)
{
    // A 16 x 8 image at 4 bits: 4 x 2 blocks, each with its own red (in
    // 5 bits) as colour A and modulation 0. Block (x, y) sits at index
    // (y & 1) | (x & 1) << 1 | (x >> 1) << 2.
    int const reds[4][2] = {{1, 5}, {9, 13}, {17, 21}, {25, 29}}; // [x][y]
    Bytes data(8 * 8);
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 2; ++y) {
            uint32_t const index = (y & 1) | ((x & 1) << 1) | ((x >> 1) << 2);
            Bytes const block = PVRTCBlock(0, OpaqueA(uint32_t(reds[x][y]), 0, 0), OpaqueB(0, 0, 0), false);
            std::copy(block.begin(), block.end(), data.begin() + long(index) * 8);
        }
    Bytes out(16 * 8 * 4, 0);
    IU::DecompressPVRTC(data.data(), false, 16, 8, out.data());
    // At a block's centre (4x + 2, 4y + 2) the colour is the block's own.
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(PixelAt(out, 16, 4 * x + 2, 4 * y + 2), (Bytes{uint8_t(Widen5(reds[x][y])), 0, 0, 255}))
                << x << "," << y;
    // Half way between the centres of blocks (0, 0) and (1, 0): red
    // (1 + 9) / 2 = 5 exactly; a quarter of the way: 1 + 8 / 4 = 3.
    EXPECT_EQ(PixelAt(out, 16, 4, 2)[0], Widen5(5));
    EXPECT_EQ(PixelAt(out, 16, 3, 2)[0], Widen5(3));
    // Texel (0, 0) lies half way between the centres of the corner blocks
    // (3, 1), (0, 1), (3, 0) and (0, 0), the image wrapping around: red
    // (29 + 5 + 25 + 1) / 4 = 15.
    EXPECT_EQ(PixelAt(out, 16, 0, 0)[0], Widen5(15));
    // A fractional 5-bit value widens by the same rule: between 1 and 5
    // down the column at a quarter, 2 = (3 * 1 + 5) / 4.
    EXPECT_EQ(PixelAt(out, 16, 2, 3)[0], Widen5(2));
}

TEST(ImageUtilsBlocks, PVRTCTranslucentColoursAndSmallImages)
{
    // Translucent A: alpha 7 (of 3 bits), red 15, green 0, blue 7 (of 3);
    // translucent B: alpha 2, red 0, green 15, blue 15. Alpha widens to
    // 4 bits with a zero bit, then by repeating: 14 * 17, 4 * 17.
    uint32_t const a = (7u << 12) | (15u << 8) | (0u << 4) | (7u << 1);
    uint32_t const b = (2u << 12) | (0u << 8) | (15u << 4) | 15u;
    // A 4 x 4 image still reads a grid of 2 x 2 blocks.
    Bytes const data = Repeat(PVRTCBlock(0xFFFF0000u, a, b, false), 4);
    Bytes out(4 * 4 * 4, 0);
    IU::DecompressPVRTC(data.data(), false, 4, 4, out.data());
    EXPECT_EQ(PixelAt(out, 4, 0, 0), (Bytes{255, 0, 255, 238}));
    EXPECT_EQ(PixelAt(out, 4, 3, 3), (Bytes{0, 255, 255, 68}));

    // At 2 bits a pixel an 8 x 4 image reads 2 x 2 blocks of 8 x 4.
    Bytes const twoBits = Repeat(PVRTCBlock(0, OpaqueA(0, 31, 0), OpaqueB(0, 0, 0), false), 4);
    Bytes small(8 * 4 * 4, 0);
    IU::DecompressPVRTC(twoBits.data(), true, 8, 4, small.data());
    EXPECT_EQ(PixelAt(small, 8, 7, 3), (Bytes{0, 255, 0, 255}));
}

TEST(ImageUtilsBlocks, PVRTCTwoBitModulationLayouts)
{
    // Every block: A black, B white. Texels of the direct layout take one
    // bit each; the interpolated layout stores the checkerboard's texels
    // (rows of 4 values: row 0 = 3, row 1 = 0, row 2 = 3, row 3 = 0) and
    // makes the others from their neighbours.
    Bytes const black = {0, 0, 0, 255};
    Bytes const white = {255, 255, 255, 255};
    struct Case
    {
        char const *sName;
        bool bMode;
        uint32_t iModulation;
        uint32_t iX, iY;
        int iLevel;
    };
    Case const cases[] = {
        {"direct, bit set", false, 1u << (1 * 8 + 5), 5, 1, 8},
        {"direct, bit clear", false, 1u << (1 * 8 + 5), 4, 1, 0},
        {"stored texel", true, 0x00FF00FEu, 0, 0, 8},
        {"stored texel of row 1", true, 0x00FF00FEu, 1, 1, 0},
        {"both directions: (8 + 8 + 0 + 0 + 2) / 4", true, 0x00FF00FEu, 1, 0, 4},
        {"across only: (8 + 8 + 1) / 2", true, 0x00EF00FFu, 1, 0, 8},
        {"down only: (0 + 0 + 1) / 2", true, 0x00FF00FFu, 1, 0, 0},
        {"the flag bits read as the stored values' high bits", true, 0x00EF00FFu, 4, 2, 8},
    };
    for (Case const &c : cases) {
        Bytes const data =
            Repeat(PVRTCBlock(c.iModulation, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), c.bMode), 4);
        Bytes out(16 * 8 * 4, 0);
        IU::DecompressPVRTC(data.data(), true, 16, 8, out.data());
        EXPECT_EQ(PixelAt(out, 16, c.iX, c.iY), Blend(black, white, c.iLevel)) << c.sName;
        EXPECT_EQ(PixelAt(out, 16, c.iX + 8, c.iY + 4), Blend(black, white, c.iLevel))
            << c.sName << ", block 3";
    }
}

} // namespace
