/*
 * Exercises the ImageUtils codecs and channel conversions with small files and blocks built byte
 * by byte, mostly comparing the output with values worked out by hand. Builder functions put
 * header fields at fixed offsets and do not check them against the data, so the same builders make
 * both valid files and ones whose headers lie. Most tests run a table of cases, and refusals are
 * often checked twice: by the false return and by a recorded warning. Lossless round trips must
 * match byte for byte, while JPEG ones are held to a signal-to-noise limit. Pictures run bottom
 * row first throughout.
 */
#include "LogLineRecorder.h"
#include "files/File.h"
#include "foundation/Buffer.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"
#include "tests/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ImageUtilsCodecTests {

using namespace Tovarin::EngineCore;
using FileTestSupport::Bytes;
using FileTestSupport::ReadAll;
using FileTestSupport::TempFolder;

namespace {

using IU = ImageUtils;

// Records log lines around every test, so that a refusal can be tied to its warning. GoogleTest
// constructs a new fixture for each TEST_F, so the folder object is not shared between tests.
class ImageCodecTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::LogLineRecorder::Start(); }
    void TearDown() override { TestSupport::LogLineRecorder::Stop(); }

    // Looks for the text anywhere in a warning-level line; lines of other levels do not count. It
    // searches everything recorded so far, so a loop over cases has to call ClearLines first, or a
    // warning from an earlier case would satisfy a later one.
    static bool Warned(std::string const &text)
    {
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == 'W' && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    static void ClearLines() { TestSupport::LogLineRecorder::Lines().clear(); }

    TempFolder oFolder;
};

// Overwrites two bytes in place, low byte first, and drops anything above 16 bits. The buffer must
// already reach at + 1. For example, 40000 is 0x9C40 and is stored as 0x40, 0x9C.
void PutLE16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Same contract as PutLE16 but for four bytes: the buffer must already reach at + 3, because
// nothing here grows it.
void PutLE32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Builds the 18-byte header alone; the caller appends the pixels. Type 2 is raw true colour, 10
// run-length true colour and 3 greyscale. Bit 0x20 of the descriptor says the top row comes first.
// The bytes left at zero mean no identification field and no colour map, so pixel data starts
// right at byte 18.
Bytes TGAHeader(uint8_t type, uint32_t width, uint32_t height, uint8_t depth, uint8_t descriptor)
{
    Bytes b(18, 0);
    b[2] = type;
    PutLE16(b, 12, width);
    PutLE16(b, 14, height);
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

// A DXT1 block: two 5:6:5 colours and one 2-bit index for every texel.
Bytes DXT1Block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    Bytes b(8, 0);
    PutLE16(b, 0, c0);
    PutLE16(b, 2, c1);
    // Texel 0 owns the lowest two bits, so an index word of 0x2 gives the first texel palette
    // entry 2 and the other fifteen entry 0.
    PutLE32(b, 4, indices);
    return b;
}

// Lays out 4 bytes of magic and a 124-byte header, then appends the data at offset 128. Flag 0x4
// announces a four-character code, 0x40 plain RGB, and 0x41 RGB with alpha. The data length is
// taken as given, which lets the tests cut it short.
Bytes DDS(uint32_t width, uint32_t height, uint32_t flags, char const *fourCC, uint32_t bits,
          Bytes const &data)
{
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    PutLE32(b, 4, 124);
    PutLE32(b, 12, height);
    PutLE32(b, 16, width);
    PutLE32(b, 80, flags);
    // Copies just the four letters, without the terminator. Uncompressed formats pass null and
    // keep zeros here.
    if (fourCC != nullptr)
        std::memcpy(b.data() + 84, fourCC, 4);
    PutLE32(b, 88, bits);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A picture with smooth colour ramps, bottom row first.
std::vector<unsigned char> Gradient(uint32_t width, uint32_t height, uint32_t bytes)
{
    // Both sides must be at least 2, since the ramps divide by width - 1 and height - 1. Channel 0
    // rises along x, channel 1 along y and channel 2 along the diagonal, so swapped channels or
    // flipped rows change the picture visibly.
    std::vector<unsigned char> p(size_t(width) * height * bytes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            unsigned char *q = &p[(size_t(y) * width + x) * bytes];
            q[0] = uint8_t(x * 255 / (width - 1));
            q[1] = uint8_t(y * 255 / (height - 1));
            q[2] = uint8_t((x + y) * 255 / (width + height - 2));
            // Alpha falls by 3 per column and stays in range up to 86 columns: x = 85 gives 0, and
            // x = 86 would wrap around. The 37-column pictures end at 255 - 108 = 147.
            if (bytes == 4)
                q[3] = uint8_t(255 - x * 3);
        }
    return p;
}

// Peak signal-to-noise ratio in decibels over all bytes. The first vector must not be empty and
// the second must be at least as long. The limit of 30 used below corresponds to a mean squared
// error of about 65, since 65025 / 65.025 = 1000 and 10 * log10(1000) = 30.
double PSNR(std::vector<unsigned char> const &a, std::vector<unsigned char> const &b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    double const mse = sum / double(a.size());
    // Identical pictures have no error to divide by, so they get a fixed high score.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

// ---------------------------------------------------------------------------
// DXT, DDS and PVR

TEST_F(ImageCodecTest, DXTBlocksDecodeToThePaletteValues)
{
    struct Case
    {
        char const *sName;
        int iKind; // 1, 3 or 5
        Bytes aBlock;
        unsigned char aExpected[4]; // first texel, RGBA8
    };
    // A DXT3 block is 8 bytes of explicit 4-bit alpha followed by a colour block. The low nibble
    // of each byte belongs to the earlier texel.
    Bytes dxt3(8, 0);
    dxt3[0] = 0x8F; // texel 0: 15, texel 1: 8
    Bytes dxt3Block = dxt3;
    Bytes const white = DXT1Block(0xFFFF, 0x0000, 0);
    dxt3Block.insert(dxt3Block.end(), white.begin(), white.end());
    // Two alpha endpoints, then six bytes of 3-bit indices with texel 0 in the lowest bits, then
    // the colour block. An index up to 7 therefore affects the first texel alone.
    auto dxt5 = [](uint8_t a0, uint8_t a1, uint8_t index) {
        Bytes b = {a0, a1, index, 0, 0, 0, 0, 0};
        Bytes const colour = DXT1Block(0xFFFF, 0x0000, 0);
        b.insert(b.end(), colour.begin(), colour.end());
        return b;
    };
    // The order of the endpoints picks the palette. With colour 0 not above colour 1 there are
    // three colours and black: the midpoint of 0 and 248 is 124. Otherwise thirds are used,
    // rounded to nearest: 2 * 248 / 3 gives 165 and 248 / 3 gives 83. Alpha works alike: endpoints
    // 0, 255 give fifths plus fixed 0 and 255, so index 4 is 3 * 255 / 5 = 153; endpoints 255, 0
    // give sevenths, so index 2 is 6 * 255 / 7, rounded to 219.
    Case const cases[] = {
        {"black entry of the three-colour block", 1, DXT1Block(0x0000, 0xFFFF, 0xFFFFFFFF), {0, 0, 0, 255}},
        {"midpoint of the three-colour block",
         1,
         DXT1Block(0x0000, 0xFFFF, 0xAAAAAAAA),
         {124, 126, 124, 255}},
        {"two thirds red, one third blue", 1, DXT1Block(0xF800, 0x001F, 0x2), {165, 0, 83, 255}},
        {"one third red, two thirds blue", 1, DXT1Block(0xF800, 0x001F, 0x3), {83, 0, 165, 255}},
        {"colour 0 widened by shifting", 1, DXT1Block(0xFFFF, 0x0000, 0), {248, 252, 248, 255}},
        {"four-bit alpha times 17", 3, dxt3Block, {248, 252, 248, 255}},
        {"alpha index 7 of the six-value palette", 5, dxt5(0, 255, 7), {248, 252, 248, 255}},
        {"alpha index 6 of the six-value palette", 5, dxt5(0, 255, 6), {248, 252, 248, 0}},
        {"alpha index 4 of the six-value palette", 5, dxt5(0, 255, 4), {248, 252, 248, 153}},
        {"alpha index 2 of the eight-value palette", 5, dxt5(255, 0, 2), {248, 252, 248, 219}},
        {"alpha index 1", 5, dxt5(200, 10, 1), {248, 252, 248, 10}},
    };
    for (Case const &c : cases) {
        unsigned char out[16 * 4] = {};
        bool const ok = c.iKind == 1 ? IU::DecompressDXT1(4, 4, c.aBlock.data(), out, IU::kPixelFormatRGBA8)
                        : c.iKind == 3
                            ? IU::DecompressDXT3(4, 4, c.aBlock.data(), out, IU::kPixelFormatRGBA8)
                            : IU::DecompressDXT5(4, 4, c.aBlock.data(), out, IU::kPixelFormatRGBA8);
        ASSERT_TRUE(ok) << c.sName;
        EXPECT_EQ(Bytes(out, out + 4), Bytes(c.aExpected, c.aExpected + 4)) << c.sName;
    }
    // The second DXT3 texel carries alpha 8 x 17.
    unsigned char out[16 * 4] = {};
    ASSERT_TRUE(IU::DecompressDXT3(4, 4, dxt3Block.data(), out, IU::kPixelFormatRGBA8));
    // Byte 7 is the alpha of texel 1 in a four-byte layout: 1 * 4 + 3.
    EXPECT_EQ(out[7], 136);

    // The channels land where the output layout puts them; three-byte
    // layouts get no alpha, X bytes get what alpha would be.
    Bytes const red = DXT1Block(0xF800, 0x0000, 0);
    ASSERT_TRUE(IU::DecompressDXT1(4, 4, red.data(), out, IU::kPixelFormatARGB8));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{255, 248, 0, 0}));
    ASSERT_TRUE(IU::DecompressDXT1(4, 4, red.data(), out, IU::kPixelFormatBGR8));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0, 0, 248}));
    // A 5:6:5 target is refused for block decoding, although Convert can write that format from
    // luminance.
    EXPECT_FALSE(IU::DecompressDXT1(4, 4, red.data(), out, IU::kPixelFormatR5G6B5));
    EXPECT_TRUE(IU::DecompressDXT1(4, 0, nullptr, out, IU::kPixelFormatRGB8)) << "no rows: nothing to do";
}

TEST_F(ImageCodecTest, DXTImagesWriteOnlyTheTexelsInside)
{
    // 6 x 6 texels take 2 x 2 blocks; texels outside are skipped.
    Bytes blocks;
    // Red, green, blue and white, one per block in raster order. Each corner of the picture falls
    // in a different block, so a wrong block order shows up as a wrong corner colour.
    uint16_t const colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (uint16_t c : colours) {
        Bytes const b = DXT1Block(c, 0, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    // The eight bytes after the 108 of the picture are a guard. Blocks reach to column and row 7,
    // so a decoder that failed to skip the outside texels would run into them.
    std::vector<unsigned char> out(6 * 6 * 3 + 8, 0xEE);
    ASSERT_TRUE(IU::DecompressDXT1(6, 6, blocks.data(), out.data(), IU::kPixelFormatRGB8));
    auto texel = [&](int x, int y) { return Bytes(&out[(y * 6 + x) * 3], &out[(y * 6 + x) * 3] + 3); };
    EXPECT_EQ(texel(0, 0), (Bytes{248, 0, 0}));
    EXPECT_EQ(texel(5, 0), (Bytes{0, 252, 0}));
    EXPECT_EQ(texel(0, 5), (Bytes{0, 0, 248}));
    EXPECT_EQ(texel(5, 5), (Bytes{248, 252, 248}));
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE));
}

TEST_F(ImageCodecTest, DDSImagesDecodeOnlyWhenTheirDataIsWhole)
{
    // Stored as blue, green, red with no padding between texels, so the decoded bytes come out
    // with the first and third of each triple exchanged.
    Bytes const bgr = DDS(2, 1, 0x40, nullptr, 24, {1, 2, 3, 4, 5, 6});
    unsigned char out[64] = {};
    ASSERT_TRUE(IU::DecompressDDS(bgr.data(), uint32_t(bgr.size()), 0, 0, out));
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{3, 2, 1, 6, 5, 4}));

    Bytes const bgra = DDS(1, 1, 0x41, nullptr, 32, {1, 2, 3, 4});
    ASSERT_TRUE(IU::DecompressDDS(bgra.data(), uint32_t(bgra.size()), 0, 0, out));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 2, 1, 4}));

    Bytes const dxt1 = DDS(4, 4, 0x4, "DXT1", 0, DXT1Block(0xF800, 0, 0));
    ASSERT_TRUE(IU::DecompressDDS(dxt1.data(), uint32_t(dxt1.size()), 0, 0, out));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{248, 0, 0}));

    struct Case
    {
        char const *sName;
        Bytes aData;
    };
    // Each size is just under the need: 4 x 4 x 3 is 48 bytes against 47, and two DXT5 blocks are
    // 32 against 31. The third case holds 126 bytes where the data would begin at 128. The last
    // has a side of 100000.
    Case const refused[] = {
        {"pixels cut short", DDS(4, 4, 0x40, nullptr, 24, Bytes(47, 0))},
        {"blocks cut short", DDS(8, 4, 0x4, "DXT5", 0, Bytes(31, 0))},
        {"a header that only just fits", Bytes(bgr.begin(), bgr.begin() + 126)},
        {"a side no texture has", DDS(100000, 1, 0x40, nullptr, 24, Bytes(3, 0))},
    };
    for (Case const &c : refused) {
        ClearLines();
        EXPECT_FALSE(IU::DecompressDDS(c.aData.data(), uint32_t(c.aData.size()), 0, 0, out)) << c.sName;
        EXPECT_TRUE(Warned("DDS")) << c.sName;
    }
    uint32_t w = 0, h = 0, bytes = 0;
    // 124 bytes is the header without its magic, which is still too short to be read.
    EXPECT_FALSE(IU::ReadHeaderInfosDDS(bgr.data(), 124, w, h, bytes));
    Bytes const rgb16 = DDS(1, 1, 0x40, nullptr, 16, {0, 0});
    EXPECT_FALSE(IU::ReadHeaderInfosDDS(rgb16.data(), uint32_t(rgb16.size()), w, h, bytes));
}

TEST_F(ImageCodecTest, PVRHeadersAndData)
{
    // The older 52-byte header, recognised by its tag at offset 44. A non-zero alpha mask marks
    // the format as having alpha, whatever its value: 0xFF and 1 are both used below.
    auto legacy = [](uint32_t type, uint32_t alphaMask, uint32_t width, uint32_t height, uint32_t mips = 0) {
        Bytes b(52, 0);
        PutLE32(b, 4, height);
        PutLE32(b, 8, width);
        PutLE32(b, 12, mips);
        PutLE32(b, 16, type);
        PutLE32(b, 40, alphaMask);
        std::memcpy(b.data() + 44, "PVR!", 4);
        return b;
    };
    // The newer header is also 52 bytes but carries its tag at the start. The format's upper word
    // at offset 12 stays zero, which marks a numbered format. The last field is the size of the
    // metadata lying between the header and the blocks.
    auto version3 = [](uint32_t format, uint32_t width, uint32_t height, uint32_t metadata,
                       uint32_t mips = 0) {
        Bytes b(52, 0);
        PutLE32(b, 0, 0x03525650);
        PutLE32(b, 8, format);
        PutLE32(b, 24, height);
        PutLE32(b, 28, width);
        PutLE32(b, 44, mips);
        PutLE32(b, 48, metadata);
        return b;
    };
    struct Case
    {
        char const *sName;
        Bytes aHeader;
        uint32_t iFormat, iBytes, iMips;
    };
    // The expected formats pair up: 18 and 19 are 2 and 4 bits without alpha, and 20 and 21 are
    // the same with it, which also raises the output from 3 to 4 bytes. An unknown format still
    // reads successfully but reports 0, so callers have to look at the format as well as the
    // return value. A stored level count of zero is reported as 1.
    Case const cases[] = {
        {"legacy 2 bits without alpha", legacy(24, 0, 8, 8), 18, 3, 1},
        {"legacy 2 bits with alpha", legacy(12, 0xFF, 8, 8), 20, 4, 1},
        {"legacy 4 bits with alpha", legacy(25, 1, 8, 8), 21, 4, 1},
        {"legacy other type", legacy(13, 0, 8, 8), 19, 3, 1},
        {"version 3, 4 bits with alpha", version3(3, 16, 8, 0), 21, 4, 1},
        {"version 3, 2 bits", version3(0, 16, 8, 0), 18, 3, 1},
        {"version 3, unknown format", version3(9, 16, 8, 0), 0, 3, 1},
        // Both forms give the stored count of levels as it stands.
        {"legacy with four levels", legacy(24, 0, 8, 8, 4), 18, 3, 4},
        {"legacy with one level", legacy(24, 0, 8, 8, 1), 18, 3, 1},
        {"version 3 with four levels", version3(0, 16, 8, 0, 4), 18, 3, 4},
    };
    for (Case const &c : cases) {
        // Format starts at 99 so that a reported 0 can be told from a value that was not written.
        uint32_t w = 0, h = 0, bytes = 0, format = 99, mips = 0;
        ASSERT_TRUE(IU::ReadHeaderInfosPVR(c.aHeader.data(), 52, w, h, bytes, format, mips)) << c.sName;
        EXPECT_EQ(format, c.iFormat) << c.sName;
        EXPECT_EQ(bytes, c.iBytes) << c.sName;
        EXPECT_EQ(mips, c.iMips) << c.sName;
    }
    uint32_t w = 0, h = 0, bytes = 0;
    EXPECT_FALSE(IU::ReadHeaderInfosPVR(legacy(24, 0, 8, 8).data(), 51, w, h, bytes));

    // Blocks whose two colours are both opaque red decode to red whatever
    // their modulation says.
    Bytes image = legacy(25, 0, 8, 8);
    PutLE32(image, 20, 4 * 8); // the data size
    // At 4 bits a pixel, 8 x 8 texels need four blocks of 8 bytes, matching the data size set
    // above.
    for (int block = 0; block < 4; ++block) {
        Bytes word(8, 0);
        PutLE32(word, 0, 0xE4E41B1Bu);
        // Each half is 0xFC00: the opaque bit and red 31, with green and blue 0. Bit 0 of the word
        // is clear, which selects the standard modulation levels, so no texel loses its alpha.
        PutLE32(word, 4, 0xFC00FC00u);
        image.insert(image.end(), word.begin(), word.end());
    }
    std::vector<unsigned char> rgb(8 * 8 * 3, 0);
    ASSERT_TRUE(IU::DecompressPVR(image.data(), uint32_t(image.size()), 8, 8, rgb.data()));
    for (size_t i = 0; i < rgb.size(); i += 3)
        ASSERT_EQ(Bytes(&rgb[i], &rgb[i] + 3), (Bytes{255, 0, 0})) << i;
    EXPECT_FALSE(IU::DecompressPVR(image.data(), uint32_t(image.size()), 16, 8, rgb.data())) << "wrong size";

    struct Refused
    {
        char const *sName;
        Bytes aData;
    };
    // The 32 bytes of blocks appended next are enough for 8 x 8 texels at 2 or 4 bits, so the
    // metadata size is the sole reason to refuse: it would place the blocks far past the 84 bytes
    // present.
    Bytes lyingMetadata = version3(2, 8, 8, 0x7FFFFFF0);
    lyingMetadata.resize(52 + 32, 0);
    Refused const refused[] = {
        {"metadata past the end", lyingMetadata},
        {"blocks cut short", Bytes(image.begin(), image.end() - 1)},
    };
    for (Refused const &c : refused) {
        ClearLines();
        EXPECT_FALSE(IU::DecompressPVR(c.aData.data(), uint32_t(c.aData.size()), 8, 8, rgb.data()))
            << c.sName;
        EXPECT_TRUE(Warned("PVR")) << c.sName;
    }
}

TEST_F(ImageCodecTest, ConvertMovesChannelsByName)
{
    unsigned char const rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char argb[8] = {};
    unsigned char back[8] = {};
    ASSERT_TRUE(IU::Convert(2, 1, rgba, IU::kPixelFormatRGBA8, argb, IU::kPixelFormatARGB8));
    EXPECT_EQ(Bytes(argb, argb + 4), (Bytes{4, 1, 2, 3}));
    ASSERT_TRUE(IU::Convert(2, 1, argb, IU::kPixelFormatARGB8, back, IU::kPixelFormatRGBA8));
    EXPECT_EQ(Bytes(back, back + 8), Bytes(rgba, rgba + 8));
    // Reuses the buffer of the round trip, whose contents have already been checked.
    ASSERT_TRUE(IU::Convert(2, 1, rgba, IU::kPixelFormatRGBA8, back, IU::kPixelFormatABGR8));
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{4, 3, 2, 1}));

    struct Case
    {
        char const *sName;
        IU::PixelFormat eFrom, eTo;
    };
    // Support depends on the pair of formats rather than on either one: BGRA8 is accepted as a
    // target from RGB8 below but not from ARGB8, and RGBA8 is a source above.
    Case const refused[] = {{"from BGRA8", IU::kPixelFormatBGRA8, IU::kPixelFormatRGBA8},
                            {"from RGBX8", IU::kPixelFormatRGBX8, IU::kPixelFormatRGB8},
                            {"alpha first to BGRA8", IU::kPixelFormatARGB8, IU::kPixelFormatBGRA8},
                            {"to 5:6:5 from colour", IU::kPixelFormatRGB8, IU::kPixelFormatR5G6B5},
                            {"luminance to alpha first", IU::kPixelFormatL8, IU::kPixelFormatARGB8}};
    for (Case const &c : refused) {
        // Filled with 9, a value absent from the source pixels, so that any write to the first
        // byte is noticed.
        unsigned char dst[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(IU::Convert(2, 1, rgba, c.eFrom, dst, c.eTo)) << c.sName;
        EXPECT_EQ(dst[0], 9) << c.sName << ": nothing written";
    }

    // Expanding RGB8 onto its own buffer runs backwards.
    unsigned char inPlace[8] = {10, 20, 30, 40, 50, 60, 0, 0};
    // Running forwards, the first pixel's alpha would land on byte 3, which is still the unread
    // red of the second pixel (40). Starting from the last pixel writes bytes 4 to 7 once bytes 3
    // to 5 have been read.
    ASSERT_TRUE(IU::Convert(2, 1, inPlace, IU::kPixelFormatRGB8, inPlace, IU::kPixelFormatBGRA8));
    EXPECT_EQ(Bytes(inPlace, inPlace + 8), (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
    unsigned char swap[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(IU::Convert(2, 1, swap, IU::kPixelFormatRGB8, swap, IU::kPixelFormatBGR8));
    EXPECT_EQ(Bytes(swap, swap + 6), (Bytes{3, 2, 1, 6, 5, 4}));

    // 0x84 is 132, giving 16 in five bits and 33 in six, so the second word is 0x8430. White has
    // to fill all sixteen bits.
    unsigned char const grey[2] = {255, 0x84};
    unsigned char words[4] = {};
    ASSERT_TRUE(IU::Convert(2, 1, grey, IU::kPixelFormatL8, words, IU::kPixelFormatR5G6B5));
    EXPECT_EQ(words[0] | (words[1] << 8), 0xFFFF);
    EXPECT_EQ(words[2] | (words[3] << 8), (0x84 >> 3) << 11 | (0x84 >> 2) << 5 | (0x84 >> 3));
    unsigned char luminance[4] = {7, 0, 0, 0};
    EXPECT_FALSE(IU::Convert(1, 1, luminance, IU::kPixelFormatL8, luminance, IU::kPixelFormatRGBA8))
        << "luminance needs a buffer of its own";
    // An empty picture is a failure here, unlike in the DXT1 decoder, which accepts zero rows.
    EXPECT_FALSE(IU::Convert(0, 1, rgba, IU::kPixelFormatRGBA8, back, IU::kPixelFormatRGBA8));
}

// ---------------------------------------------------------------------------
// TGA

TEST_F(ImageCodecTest, TGARowsComeOutBottomUpWhateverTheFileOrder)
{
    // File rows: top row A B, bottom row C D (file order B, G, R, A).
    Bytes const A = {1, 2, 3, 4}, B = {5, 6, 7, 8}, C = {9, 10, 11, 12}, D = {13, 14, 15, 16};
    // For type 10 every pixel is preceded by a zero byte, a raw packet of one pixel. The
    // run-length cases thus hold the same pixels as the plain ones and must decode to the same
    // result.
    auto file = [&](uint8_t type, uint8_t descriptor, std::vector<Bytes> const &pixels) {
        Bytes b = TGAHeader(type, 2, 2, 32, descriptor);
        for (Bytes const &p : pixels) {
            if (type == 10)
                b.push_back(0);
            b.insert(b.end(), p.begin(), p.end());
        }
        return b;
    };
    // Rows C D then A B, with blue and red exchanged: C is stored as 9, 10, 11, 12 and comes out
    // as 11, 10, 9, 12.
    Bytes const expected = {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8};
    struct Case
    {
        char const *sName;
        Bytes aFile;
    };
    Case const cases[] = {{"top row first", file(2, 0x20, {A, B, C, D})},
                          {"bottom row first", file(2, 0x00, {C, D, A, B})},
                          {"run-length, top row first", file(10, 0x20, {A, B, C, D})},
                          {"run-length, bottom row first", file(10, 0x00, {C, D, A, B})}};
    for (Case const &c : cases) {
        unsigned char out[16] = {};
        ASSERT_TRUE(IU::DecompressTGA(c.aFile.data(), uint32_t(c.aFile.size()), 2, 2, out)) << c.sName;
        EXPECT_EQ(Bytes(out, out + 16), expected) << c.sName;
    }
}

TEST_F(ImageCodecTest, RunLengthPacketsHoldAtMost128Pixels)
{
    struct Case
    {
        char const *sName;
        std::vector<unsigned char> aRow;
        Bytes aPackets;
    };
    std::vector<unsigned char> equal(130 * 3, 7);
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one. 130
    // pixels split into 128 (0xFF) and 2 (0x81). Three different pixels share one raw packet,
    // 0x02. In the last row the raw packet stops after one pixel so that the equal pair can become
    // a run. With both flags set, pixel bytes are expected in the order given.
    Case const cases[] = {
        {"130 equal pixels", equal, {0xFF, 7, 7, 7, 0x81, 7, 7, 7}},
        {"3 different pixels", {1, 1, 1, 2, 2, 2, 3, 3, 3}, {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"raw then run", {1, 2, 3, 4, 5, 6, 4, 5, 6}, {0x00, 1, 2, 3, 0x81, 4, 5, 6}},
    };
    for (Case const &c : cases) {
        Buffer out;
        uint32_t size = 0;
        uint32_t const width = uint32_t(c.aRow.size() / 3);
        ASSERT_TRUE(IU::CompressTGA(width, 1, 3, c.aRow.data(), out, size, true, true)) << c.sName;
        // The stream is exactly header plus packets, with no footer after them.
        ASSERT_EQ(size, 18 + c.aPackets.size()) << c.sName;
        EXPECT_EQ(out.GetData()[2], 10) << c.sName;
        EXPECT_EQ(Bytes(out.GetData() + 18, out.GetData() + size), c.aPackets) << c.sName;
    }
    Buffer out;
    uint32_t size = 0;
    unsigned char pixels[4] = {};
    EXPECT_FALSE(IU::CompressTGA(1, 1, 2, pixels, out, size, true, false));
    EXPECT_FALSE(IU::CompressTGA(1, 1, 3, nullptr, out, size, true, false));
}

TEST_F(ImageCodecTest, WrittenTGAReadsBackThroughTheEngineAndImageMagick)
{
    bool const magick = std::system("/usr/bin/convert -version > /dev/null 2>&1") == 0;
    for (uint32_t bytes : {3u, 4u})
        for (bool runLength : {false, true}) {
            std::string const name = "w" + std::to_string(bytes) + (runLength ? "r" : "u");
            // 37 pixels make rows of 111 or 148 bytes; the first is not a multiple of four, so row
            // padding by either side would break the comparison.
            std::vector<unsigned char> const pixels = Gradient(37, 21, bytes);
            std::string const path = oFolder / (name + ".tga");
            ASSERT_TRUE(IU::WriteTGA(path.c_str(), 37, 21, bytes, pixels.data(), runLength, false));

            uint32_t w = 0, h = 0, b = 0;
            ASSERT_TRUE(IU::ReadHeaderInfosTGA(path.c_str(), w, h, b));
            EXPECT_EQ(b, bytes);
            Bytes const file = FileTestSupport::ToBytes(ReadAll(path));
            std::vector<unsigned char> decoded(pixels.size());
            ASSERT_TRUE(IU::DecompressTGA(file.data(), uint32_t(file.size()), 37, 21, decoded.data()))
                << name;
            EXPECT_EQ(decoded, pixels) << name;

            // The engine's own round trip has been checked by now; without ImageMagick just the
            // comparison with an outside decoder is dropped.
            if (!magick)
                continue;
            // The outside decoder, told to honour the file's origin, gives
            // rows top first.
            std::string const raw = oFolder / (name + ".raw");
            std::string const command = "/usr/bin/convert " + path + " -auto-orient -depth 8 " +
                                        (bytes == 4 ? "rgba:" : "rgb:") + raw;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            Bytes const theirs = FileTestSupport::ToBytes(ReadAll(raw));
            ASSERT_EQ(theirs.size(), pixels.size()) << name;
            // The outside rows run top down and the engine's bottom up, so row y is compared with
            // row 20 - y.
            for (uint32_t y = 0; y < 21; ++y)
                ASSERT_EQ(0, std::memcmp(&theirs[size_t(20 - y) * 37 * bytes],
                                         &pixels[size_t(y) * 37 * bytes], 37 * bytes))
                    << name << " row " << y;
        }
    // Placed after the loop, so a machine without the tool still runs the engine's checks before
    // the test is reported as skipped.
    if (!magick)
        GTEST_SKIP() << "/usr/bin/convert is not installed";
}

TEST_F(ImageCodecTest, MetadataBlockRidesBeforeTheFooter)
{
    std::vector<unsigned char> const pixels = Gradient(64, 256, 3);
    std::string const path = oFolder / "volume.tga";
    ASSERT_TRUE(IU::WriteTGA(path.c_str(), 64, 256, 3, pixels.data(), false, false));
    uint32_t value = 0;
    EXPECT_FALSE(IU::ReadTGAMetaData(path.c_str(), value));

    ASSERT_TRUE(IU::WriteTGAMetaData(path.c_str(), 4));
    Bytes const file = FileTestSupport::ToBytes(ReadAll(path));
    ASSERT_GT(file.size(), 33u);
    // 33 bytes are 7 for the tag block and 26 for the standard TGA footer.
    uint32_t const tagOffset = uint32_t(file.size() - 33);
    // Four letters, a zero, the value 4 and another zero form the tag. The four zeros after it
    // open the footer as an empty extension offset; the developer offset that follows points back
    // at the tag itself.
    Bytes expected = {'K', 'V', 'R', 'X', 0, 4, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        expected.push_back(uint8_t(tagOffset >> (8 * i)));
    for (char c : std::string("TRUEVISION-XFILE."))
        expected.push_back(uint8_t(c));
    // The signature ends in a zero byte, which iterating over the string does not supply.
    expected.push_back(0);
    EXPECT_EQ(Bytes(file.end() - 33, file.end()), expected);
    EXPECT_EQ(file[2], 10) << "rewritten run-length";
    ASSERT_TRUE(IU::ReadTGAMetaData(path.c_str(), value));
    EXPECT_EQ(value, 4u);
    std::vector<unsigned char> decoded(pixels.size());
    // Adding the block rewrites the file as run-length, so the pixels are decoded again to show
    // that neither the new packing nor the trailing bytes change them.
    ASSERT_TRUE(IU::DecompressTGA(file.data(), uint32_t(file.size()), 64, 256, decoded.data()));
    EXPECT_EQ(decoded, pixels);

    ASSERT_TRUE(IU::WriteTGAMetaData(path.c_str(), 1));
    EXPECT_FALSE(IU::ReadTGAMetaData(path.c_str(), value)) << "a value of 1 removes the block";

    // A file too short for the block has none, whatever its first bytes.
    std::string const tiny = oFolder.Put("tiny.tga", "KVRX and more");
    EXPECT_FALSE(IU::ReadTGAMetaData(tiny.c_str(), value));
    EXPECT_FALSE(IU::WriteTGAMetaData(tiny.c_str(), 4));
    EXPECT_EQ(ReadAll(tiny), "KVRX and more") << "left untouched";
}

TEST_F(ImageCodecTest, LyingTGAFilesAreRefused)
{
    struct Case
    {
        char const *sName;
        Bytes aFile;
        uint32_t iWidth, iHeight;
        char const *sWarning; // null: refused without a warning
    };
    auto with = [](Bytes header, Bytes const &data) {
        header.insert(header.end(), data.begin(), data.end());
        return header;
    };
    // Packet bytes explain most cases: 0xFF asks for a run of 128 in a picture of 4 pixels, 0x03
    // promises four raw pixels but one follows, and 0x80 is a run of a single pixel after which
    // the data stops. The size case has a valid 2 x 2 file but asks for 2 x 3.
    Case const cases[] = {
        {"pixels cut short", with(TGAHeader(2, 4, 4, 24, 0), Bytes(47, 1)), 4, 4, "shorter"},
        {"run past the image", with(TGAHeader(10, 2, 2, 24, 0), {0xFF, 1, 2, 3}), 2, 2, "past the end"},
        {"raw packet past the data", with(TGAHeader(10, 2, 2, 24, 0), {0x03, 1, 2, 3}), 2, 2, "past the end"},
        {"packets end early", with(TGAHeader(10, 2, 2, 24, 0), {0x80, 1, 2, 3}), 2, 2, "cut short"},
        {"grey picture", with(TGAHeader(3, 2, 2, 24, 0), Bytes(12, 1)), 2, 2, "true-colour"},
        {"16-bit pixels", with(TGAHeader(2, 2, 2, 16, 0), Bytes(8, 1)), 2, 2, "24- and 32-bit"},
        {"size other than asked", with(TGAHeader(2, 2, 2, 24, 0), Bytes(12, 1)), 2, 3, nullptr},
        {"side too large", with(TGAHeader(2, 40000, 1, 24, 0), Bytes(12, 1)), 40000, 1, "largest"},
        {"header cut short", Bytes(10, 0), 2, 2, nullptr},
    };
    for (Case const &c : cases) {
        ClearLines();
        // Four bytes per pixel leave room for either supported depth at the requested size.
        std::vector<unsigned char> out(size_t(c.iWidth) * c.iHeight * 4);
        EXPECT_FALSE(
            IU::DecompressTGA(c.aFile.data(), uint32_t(c.aFile.size()), c.iWidth, c.iHeight, out.data()))
            << c.sName;
        // Without an expected text only the refusal is checked; a warning would not fail the case.
        if (c.sWarning != nullptr) {
            EXPECT_TRUE(Warned(c.sWarning)) << c.sName;
        }
    }
}

// ---------------------------------------------------------------------------
// JPEG

TEST_F(ImageCodecTest, JPEGRoundTripOfAGradientKeepsItsQuality)
{
    std::vector<unsigned char> const pixels = Gradient(64, 48, 3);
    std::string const path = oFolder / "g.jpg";
    ASSERT_TRUE(IU::WriteJPG(path.c_str(), 64, 48, 3, pixels.data(), 90, false));
    Bytes const file = FileTestSupport::ToBytes(ReadAll(path));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(IU::ReadHeaderInfosJPG(file.data(), uint32_t(file.size()), w, h));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    std::vector<unsigned char> decoded(pixels.size());
    ASSERT_TRUE(IU::DecompressJPG(file.data(), uint32_t(file.size()), 64, 48, decoded.data()));
    EXPECT_GT(PSNR(pixels, decoded), 30.0);

    // The same through the caller's buffer, and through the decoder thread.
    std::vector<unsigned char> stream(64 * 48 * 3);
    // Goes in as the buffer's capacity and comes back as the length of the stream, which the copy
    // for the decoder thread relies on.
    uint32_t size = uint32_t(stream.size());
    ASSERT_TRUE(IU::CompressJPG(64, 48, 3, pixels.data(), stream.data(), size, 90));
    uint32_t tooSmall = 100;
    EXPECT_FALSE(IU::CompressJPG(64, 48, 3, pixels.data(), stream.data(), tooSmall, 90));
    // Input, sizes and output buffer all have to be in place before Start, because the thread
    // works from these fields. The output needs width x height x 3 bytes.
    auto *decoder = new IU::JPGDecompressor;
    ASSERT_TRUE(Memory::AllocArray(size, decoder->pInputData));
    std::memcpy(decoder->pInputData, stream.data(), size);
    decoder->iInputSize = size;
    decoder->iWidth = 64;
    decoder->iHeight = 48;
    ASSERT_TRUE(Memory::AllocArray(64 * 48 * 3, decoder->pOutputBuffer));
    ASSERT_TRUE(decoder->Start());
    // The pixels may be read, and the object deleted, only once the thread has stopped.
    while (decoder->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_STREQ(decoder->GetName(), "JPGDecompressorThread");
    EXPECT_GT(PSNR(pixels,
                   std::vector<unsigned char>(decoder->pOutputBuffer, decoder->pOutputBuffer + 64 * 48 * 3)),
              30.0);
    delete decoder;

    // With the swap flag, BGR pixels come out as the same picture.
    std::vector<unsigned char> bgr = pixels;
    // The decoder always gives red first here, so the swapped input, written with the flag, has to
    // match the original pixels and not the swapped ones.
    for (size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    ASSERT_TRUE(IU::WriteJPG(path.c_str(), 64, 48, 3, bgr.data(), 90, true));
    Bytes const swapped = FileTestSupport::ToBytes(ReadAll(path));
    ASSERT_TRUE(IU::DecompressJPG(swapped.data(), uint32_t(swapped.size()), 64, 48, decoded.data()));
    EXPECT_GT(PSNR(pixels, decoded), 30.0);
}

TEST_F(ImageCodecTest, JPEGEdgeCases)
{
    std::vector<unsigned char> const pixels = Gradient(300, 200, 3);
    std::string const path = oFolder / "big.jpg";
    ASSERT_TRUE(IU::WriteJPG(path.c_str(), 300, 200, 3, pixels.data(), 85, false));
    Bytes const file = FileTestSupport::ToBytes(ReadAll(path));
    // Another size is resampled; the corners keep their colours.
    std::vector<unsigned char> scaled(512 * 256 * 3);
    ASSERT_TRUE(IU::DecompressJPG(file.data(), uint32_t(file.size()), 512, 256, scaled.data()));
    // Red is 0 at the first column and 255 at the last; green, one byte further on, reaches 255 in
    // the last row. The margin of 6 allows for lossy coding and resampling.
    EXPECT_NEAR(scaled[0], 0, 6);
    EXPECT_NEAR(scaled[(511) * 3], 255, 6);
    EXPECT_NEAR(scaled[(255 * 512) * 3 + 1], 255, 6);

    // Small pictures are written although their stream outweighs w x h x 3.
    unsigned char tiny[8 * 8 * 3] = {};
    EXPECT_TRUE(IU::WriteJPG((oFolder / "tiny.jpg").c_str(), 8, 8, 3, tiny, 75, false));

    unsigned char rgba[16] = {};
    uint32_t size = 1000;
    unsigned char out[1000];
    // The 1000 bytes offered are not the point: four bytes per pixel is what gets refused, here
    // and when writing a file.
    EXPECT_FALSE(IU::CompressJPG(2, 2, 4, rgba, out, size, 75));
    EXPECT_FALSE(IU::WriteJPG((oFolder / "x.jpg").c_str(), 2, 2, 4, rgba, 75, false));

    struct Case
    {
        char const *sName;
        Bytes aData;
    };
    Bytes huge = file;
    // The frame header's height and width follow the SOF0 marker.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // After the two marker bytes come a two-byte length and one byte of precision, so the
            // height sits at i + 5 and i + 6, high byte first. It becomes 0xFFF0, or 65520 rows,
            // while the width stays as it was.
            huge[i + 5] = 0xFF;
            huge[i + 6] = 0xF0;
            break;
        }
    Case const refused[] = {
        {"data cut short", Bytes(file.begin(), file.begin() + file.size() / 2)},
        {"header cut short", Bytes(file.begin(), file.begin() + 40)},
        {"a picture far too tall", huge},
    };
    for (Case const &c : refused) {
        ClearLines();
        // 300 x 200 is the picture's true size, and the buffer, made for 512 x 256, is larger than
        // that needs. The refusal must therefore come from the data.
        EXPECT_FALSE(IU::DecompressJPG(c.aData.data(), uint32_t(c.aData.size()), 300, 200, scaled.data()))
            << c.sName;
        EXPECT_TRUE(Warned("JPEG")) << c.sName;
    }
}

}  // namespace ImageUtilsCodecTests
