/*
 * Checks pixel operations of ImageUtils on images small enough to work out by hand: scaling,
 * flipping and turning, 16 bit packing, blending, a neutral colour cube, and BMP and PPM files.
 * Most tests walk a table of cases, run the call on a fresh buffer and compare whole byte vectors,
 * so a stray write inside the buffer fails as well as a wrong value. The expected numbers fix the
 * rounding, which is truncation throughout. The file tests write into a temporary folder held by
 * their fixture and read the bytes back through ReadBytes.
 */
#include "graphics/resources/ImageUtils.h"
#include "tests/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using FileTestSupport::Bytes;
using FileTestSupport::ReadAll;
using FileTestSupport::TempFolder;

namespace {

using IU = ImageUtils;

// Copies the text from ReadAll byte for byte into a Bytes vector, so that file contents compare
// directly with the expected lists.
Bytes ReadBytes(std::string const &path)
{
    std::string const text = ReadAll(path);
    return Bytes(text.begin(), text.end());
}

TEST(ImageUtilsImages, ResampleHalvesByBoxesAndOtherwiseAveragesFourNeighbours)
{
    // A pitch of 0 stands for rows without a gap. Exact halving averages a 2 x 2 box: (0 + 4 + 16
    // + 20) / 4 = 10, and 11 / 4 becomes 2. Other sizes truncate the source position and average
    // that pixel with its right, lower and diagonal neighbours: going from 3 to 2 columns, columns
    // 0 and 1 give (10 + 20) / 2 = 15 and (20 + 40) / 2 = 30. At the last column or row the
    // neighbour is the pixel itself, hence 20 at the end of the two to four case.
    struct Case
    {
        char const *sName;
        uint32_t iSrcWidth, iSrcHeight, iChannels;
        Bytes aSrc;
        uint32_t iDstWidth, iDstHeight, iPitch;
        Bytes aExpected;
    };
    Case const cases[] = {
        {"exact halving", 4, 2, 1, {0, 4, 8, 12, 16, 20, 24, 28}, 2, 1, 0, {10, 18}},
        {"halving keeps channels apart", 2, 2, 2, {0, 100, 4, 100, 8, 200, 13, 200}, 1, 1, 0, {6, 150}},
        {"halving within a wider pitch", 2, 2, 1, {1, 2, 200, 3, 4, 200}, 1, 1, 3, {2}},
        {"a pitch below the width is the width", 2, 2, 1, {1, 2, 3, 5}, 1, 1, 1, {2}},
        {"three to two: neighbours at truncated positions", 3, 1, 1, {10, 20, 40}, 2, 1, 0, {15, 30}},
        {"two to four: the last column repeats", 2, 1, 1, {10, 20}, 4, 1, 0, {15, 15, 20, 20}},
        {"unweighted in both directions",
         3,
         3,
         1,
         {0, 40, 80, 40, 80, 120, 80, 120, 160},
         2,
         2,
         0,
         {40, 80, 80, 120}},
        {"pitch in the general case", 3, 1, 1, {10, 20, 40, 99}, 2, 1, 4, {15, 30}},
    };
    for (Case const &c : cases) {
        // The filler 0xAA is 170, which no expected list contains, so a byte left unwritten fails
        // the comparison.
        Bytes out(c.aExpected.size(), 0xAA);
        IU::Resample(c.iSrcWidth, c.iSrcHeight, c.iChannels, c.aSrc.data(), c.iDstWidth, c.iDstHeight,
                     out.data(), c.iPitch);
        EXPECT_EQ(out, c.aExpected) << c.sName;
    }
}

TEST(ImageUtilsImages, FlipsAndQuarterTurnsMovePixelsWhole)
{
    // 3 x 2 image of 2-byte pixels, rows top first: a b c / d e f.
    Bytes const image = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    // bFlag is passed on to whichever call bRotate picks: for Flip true means top to bottom, for
    // Rotate it chooses the direction. Both bytes of a pixel hold the same value, so a pixel torn
    // apart shows up as an unequal pair.
    struct Case
    {
        char const *sName;
        bool bRotate;
        bool bFlag;
        Bytes aExpected;
    };
    Case const cases[] = {
        {"vertical flip", false, true, {4, 4, 5, 5, 6, 6, 1, 1, 2, 2, 3, 3}},
        {"horizontal flip", false, false, {3, 3, 2, 2, 1, 1, 6, 6, 5, 5, 4, 4}},
        // 2 wide, 3 high: row i takes column width-1-i of each input row.
        {"rotate one way", true, true, {3, 3, 6, 6, 2, 2, 5, 5, 1, 1, 4, 4}},
        // Row i takes column i, bottom input row first.
        {"rotate the other way", true, false, {4, 4, 1, 1, 5, 5, 2, 2, 6, 6, 3, 3}},
    };
    for (Case const &c : cases) {
        // Flip and Rotate change the buffer in place, so the cases work on copies of the image.
        Bytes pixels = image;
        bool const ok = c.bRotate ? IU::Rotate(3, 2, 2, pixels.data(), c.bFlag)
                                  : IU::Flip(3, 2, 2, pixels.data(), c.bFlag);
        EXPECT_TRUE(ok) << c.sName;
        EXPECT_EQ(pixels, c.aExpected) << c.sName;
    }
    for (bool direction : {true, false}) {
        Bytes pixels = image;
        ASSERT_TRUE(IU::Rotate(3, 2, 2, pixels.data(), direction));
        // After the first quarter turn the image is 2 wide and 3 high, so the way back has to pass
        // the sizes swapped.
        ASSERT_TRUE(IU::Rotate(2, 3, 2, pixels.data(), !direction));
        EXPECT_EQ(pixels, image) << "opposite turns give the image back";
    }
}

TEST(ImageUtilsImages, R5G6B5PacksAndUnpacksWithoutReplicatingLowBits)
{
    // Packing drops the low 3 bits of red and blue and the low 2 of green: {8, 4, 8} becomes 1 <<
    // 11 | 1 << 5 | 1 = 0x0821, and {7, 3, 7} becomes 0. Unpacking shifts back and leaves the low
    // bits zero, so 255 returns as 31 << 3 = 248 or 63 << 2 = 252.
    struct Case
    {
        Bytes aRGB;
        uint16_t iPacked;
        Bytes aBack;
    };
    Case const cases[] = {
        {{255, 255, 255}, 0xFFFF, {248, 252, 248}},
        {{0, 0, 0}, 0x0000, {0, 0, 0}},
        {{8, 4, 8}, 0x0821, {8, 4, 8}},
        {{7, 3, 7}, 0x0000, {0, 0, 0}},
        {{255, 0, 0}, 0xF800, {248, 0, 0}},
        {{0, 255, 0}, 0x07E0, {0, 252, 0}},
        {{0, 0, 255}, 0x001F, {0, 0, 248}},
    };
    // Pixels 4 bytes apart: the fourth byte is neither read nor written.
    for (Case const &c : cases) {
        // The same colour twice, so that the step from one pixel to the next is tested along with
        // the packing.
        Bytes const rgbx = {c.aRGB[0], c.aRGB[1], c.aRGB[2], 0x77, c.aRGB[0], c.aRGB[1], c.aRGB[2], 0x77};
        uint16_t packed[2] = {};
        ASSERT_TRUE(IU::CompressR5G6B5(2, 1, 4, rgbx.data(), packed));
        EXPECT_EQ(packed[0], c.iPacked);
        EXPECT_EQ(packed[1], c.iPacked);
        Bytes back(8, 0x77);
        // Two packed values are read here as one column of two rows where they were written as one
        // row of two; without gaps between rows both shapes cover the same memory.
        ASSERT_TRUE(IU::DecompressR5G6B5(1, 2, 4, packed, back.data()));
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 3), c.aBack);
        EXPECT_EQ(back[3], 0x77);
        EXPECT_EQ(Bytes(back.begin() + 4, back.begin() + 7), c.aBack);
    }
}

TEST(ImageUtilsImages, BitBltBlendsBySourceAndDestinationAlpha)
{
    using PF = IU::PixelFormat;
    // With source alpha s and destination alpha d, the cases follow t = (255 - s) * d / 255 and u
    // = s + t. A colour becomes (dst * t + src * s) / u and the new alpha is u, with every
    // division truncated. A format without alpha counts as 255, and the result is stored in the
    // channel order of the destination.
    struct Case
    {
        char const *sName;
        PF eSrc;
        Bytes aSrc;
        PF eDst;
        Bytes aDst;
        Bytes aExpected;
    };
    Case const cases[] = {
        {"transparent source skipped",
         IU::kPixelFormatRGBA8,
         {9, 9, 9, 0},
         IU::kPixelFormatRGBA8,
         {1, 2, 3, 4},
         {1, 2, 3, 4}},
        {"opaque source copied",
         IU::kPixelFormatRGBA8,
         {9, 8, 7, 255},
         IU::kPixelFormatRGBA8,
         {1, 2, 3, 4},
         {9, 8, 7, 255}},
        {"empty destination takes the source",
         IU::kPixelFormatRGBA8,
         {9, 8, 7, 20},
         IU::kPixelFormatRGBA8,
         {1, 2, 3, 0},
         {9, 8, 7, 20}},
        // t = 127, u = 255: red 200*128/255, blue 200*127/255, green equal.
        {"half over opaque",
         IU::kPixelFormatRGBA8,
         {200, 100, 0, 128},
         IU::kPixelFormatRGBA8,
         {0, 100, 200, 255},
         {100, 100, 99, 255}},
        // t = 55*100/255 = 21, u = 221: red (50*21 + 250*200) / 221.
        {"over translucent",
         IU::kPixelFormatRGBA8,
         {250, 0, 0, 200},
         IU::kPixelFormatRGBA8,
         {50, 0, 0, 100},
         {230, 0, 0, 221}},
        {"t of 0 copies the source",
         IU::kPixelFormatRGBA8,
         {9, 8, 7, 200},
         IU::kPixelFormatRGBA8,
         {1, 2, 3, 1},
         {9, 8, 7, 200}},
        {"B, G, R source is opaque",
         IU::kPixelFormatBGR8,
         {1, 2, 3},
         IU::kPixelFormatRGBA8,
         {0, 0, 0, 9},
         {3, 2, 1, 255}},
        {"into B, G, R, A",
         IU::kPixelFormatRGBA8,
         {1, 2, 3, 255},
         IU::kPixelFormatBGRA8,
         {0, 0, 0, 0},
         {3, 2, 1, 255}},
        {"into B, G, R the destination is opaque",
         IU::kPixelFormatBGRA8,
         {0, 0, 200, 128},
         IU::kPixelFormatBGR8,
         {200, 100, 0},
         {99, 49, 100}},
        {"other formats are not handled",
         IU::kPixelFormatRGB8,
         {1, 2, 3},
         IU::kPixelFormatRGBA8,
         {5, 5, 5, 5},
         {5, 5, 5, 5}},
    };
    for (Case const &c : cases) {
        Bytes dst = c.aDst;
        IU::BitBlt(1, 1, c.eSrc, c.aSrc.data(), 0, 0, 1, 1, c.eDst, dst.data());
        EXPECT_EQ(dst, c.aExpected) << c.sName;
    }

    // A 2 x 2 source at (-1, 1) over a 2 x 2 destination: only its top
    // right pixel lands, at the destination's (0, 1).
    Bytes const src = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255};
    // A zeroed destination makes any pixel that escapes the clipping visible. Source column 1
    // lands on column 0 and source row 0 on row 1, which is bytes 8 to 11; source row 1 would fall
    // on row 2, outside the image.
    Bytes dst(16, 0);
    IU::BitBlt(2, 2, IU::kPixelFormatRGBA8, src.data(), -1, 1, 2, 2, IU::kPixelFormatRGBA8, dst.data());
    EXPECT_EQ(dst, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 255, 0, 0, 0, 0}));
    // No expectation follows the call with a null source: the check is that it comes back.
    IU::BitBlt(2, 2, IU::kPixelFormatRGBA8, nullptr, 0, 0, 2, 2, IU::kPixelFormatRGBA8, dst.data());
}

TEST(ImageUtilsImages, TheNeutralCubeRunsRedFastestAndBlueSlowest)
{
    // A channel at position i of a cube of n steps holds i * 255 / (n - 1), truncated: 1 * 255 /
    // 15 = 17 for 16 steps and 1 * 255 / 2 = 127 for 3. A cube of one step has no n - 1 to divide
    // by and holds black.
    struct Case
    {
        uint32_t iSize;
        uint32_t iBlue, iGreen, iRed;
        Bytes aTriple;
    };
    Case const cases[] = {
        {16, 15, 15, 15, {255, 255, 255}}, {16, 0, 0, 1, {17, 0, 0}}, {4, 1, 2, 3, {255, 170, 85}},
        {3, 1, 0, 0, {0, 0, 127}},         {1, 0, 0, 0, {0, 0, 0}},
    };
    for (Case const &c : cases) {
        Bytes lut(size_t(c.iSize) * c.iSize * c.iSize * 3, 0xAA);
        ASSERT_TRUE(IU::CreateNeutral3DLUT(c.iSize, lut.data()));
        // Byte offset of one triple, with red as the innermost index. For size 4 with blue 1,
        // green 2 and red 3 it is ((1 * 4 + 2) * 4 + 3) * 3 = 81.
        size_t const at = ((size_t(c.iBlue) * c.iSize + c.iGreen) * c.iSize + c.iRed) * 3;
        EXPECT_EQ(Bytes(lut.begin() + long(at), lut.begin() + long(at) + 3), c.aTriple) << c.iSize;
    }
}

class ImageUtilsFiles : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the tests do not share this folder
    // object.
    TempFolder oFolder;
};

TEST_F(ImageUtilsFiles, BMPRowsArePaddedAndReadBackTopRowFirst)
{
    // 3 x 2 R, G, B (A) pixels: the first buffer row is the bitmap's bottom.
    Bytes const rgba = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0};
    std::string const path = oFolder / "picture.bmp";
    ASSERT_TRUE(IU::WriteBMP(path.c_str(), 3, 2, 4, rgba.data()));
    Bytes const file = ReadBytes(path);
    Bytes expected = {'B', 'M', 72, 0, 0, 0, 0, 0, 0, 0,  54, 0, 0, 0, 40, 0,  0, 0, 3,
                      0,   0,   0,  2, 0, 0, 0, 1, 0, 24, 0,  0, 0, 0, 0,  18, 0, 0, 0};
    // The header bytes not listed above are zero up to the full 54, where the pixel rows begin.
    expected.resize(54, 0);
    for (Bytes const &row :
         {Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}, Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0}})
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(file, expected);

    // Sized for 3 x 2 pixels without padding: reading drops the three filler bytes that bring a
    // stored row of 9 bytes to 12, and keeps the blue, green, red order of the file.
    Bytes bgr(3 * 2 * 3, 0);
    ASSERT_TRUE(IU::DecompressBMP(file.data(), uint32_t(file.size()), 3, 2, bgr.data()));
    EXPECT_EQ(bgr, (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));

    // Each row spoils one thing. Where iOffset is 0 and iValue is 'B' the bytes stay as they were,
    // so the refusal comes from iSize or iWidth alone. Four bytes less leaves 74, too short for 54
    // bytes of header and two padded rows of 12.
    struct Refused
    {
        char const *sName;
        size_t iOffset;
        uint8_t iValue;
        uint32_t iSize, iWidth;
    };
    Refused const refused[] = {
        {"compressed", 30, 1, uint32_t(file.size()), 3},
        {"32 bits a pixel", 28, 32, uint32_t(file.size()), 3},
        {"image size past the end", 34, 200, uint32_t(file.size()), 3},
        {"rows past the end", 0, 'B', uint32_t(file.size()) - 4, 3},
        {"another width", 0, 'B', uint32_t(file.size()), 4},
        {"header cut short", 0, 'B', 53, 3},
    };
    for (Refused const &c : refused) {
        Bytes broken = file;
        broken[c.iOffset] = c.iValue;
        // The claimed image size is a little-endian field starting at byte 34. This replaces the
        // 200 from the table with 0 and 1, which reads as 256 and runs past the 78 bytes of the
        // file.
        if (c.iOffset == 34)
            broken[34] = 0, broken[35] = 1; // 256 bytes claimed
        EXPECT_FALSE(IU::DecompressBMP(broken.data(), c.iSize, c.iWidth, 2, bgr.data())) << c.sName;
    }
}

TEST_F(ImageUtilsFiles, PPMHoldsThreeBytesOfEachPixel)
{
    // A channel count of 0 is taken as 3. With 4 channels the fourth byte, 99 in the table, must
    // not reach the file, and a single channel is refused.
    struct Case
    {
        uint32_t iChannels;
        Bytes aPixels;
        bool bWritten;
    };
    Case const cases[] = {
        {3, {1, 2, 3, 4, 5, 6}, true},
        {0, {1, 2, 3, 4, 5, 6}, true},
        {4, {1, 2, 3, 99, 4, 5, 6, 99}, true},
        {1, {1, 2}, false},
    };
    for (Case const &c : cases) {
        // The channel count goes into the name, so that no case reads a file left by an earlier
        // one.
        std::string const path = oFolder / ("p" + std::to_string(c.iChannels) + ".ppm");
        EXPECT_EQ(IU::WritePPM(path.c_str(), 2, 1, c.iChannels, c.aPixels.data()), c.bWritten) << c.iChannels;
        if (!c.bWritten)
            continue;
        Bytes expected = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6};
        EXPECT_EQ(ReadBytes(path), expected) << c.iChannels;
    }
}

} // namespace
