#include "devices/VIDDeviceThread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::VIDDeviceConvertersTests {
namespace {

using Rgb = std::array<uint8_t, 3>;
using Bytes = std::vector<uint8_t>;
using Converter = uint32_t (*)(uint8_t const *, size_t, VIDDeviceThread::Destination const &, bool, bool,
                               uint32_t);

// A 4-byte destination's fourth byte is left as it was.
constexpr uint8_t kFourthByte = 0xEE;

Bytes Expect(std::vector<Rgb> const &pixels, uint32_t pixelBytes)
{
    Bytes out;
    for (Rgb const &p : pixels) {
        out.insert(out.end(), p.begin(), p.end());
        if (pixelBytes == 4)
            out.push_back(kFourthByte);
    }
    return out;
}

Bytes Convert(Converter convert, Bytes const &source, uint32_t width, bool mirror, bool flip,
              uint32_t pixelBytes, size_t pixelCount, uint32_t *rows = nullptr)
{
    Bytes out(pixelCount * pixelBytes, kFourthByte);
    VIDDeviceThread::Destination const destination{out.data(), out.size(), 0};
    uint32_t const converted = convert(source.data(), source.size(), destination, mirror, flip, width);
    if (rows != nullptr)
        *rows = converted;
    return out;
}

// 2 x 2 images, rows top first: a b / c d, and each as red, green, blue.
// RGB24 sources are blue, green, red.
Bytes const kRGB24Image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
Rgb const kA24{3, 2, 1}, kB24{6, 5, 4}, kC24{9, 8, 7}, kD24{12, 11, 10};
// RGB565 little-endian: 0xF800 red, 0x07E0 green, 0x001F blue, 0x1234
// (red 2, green 17, blue 20 in their bits).
Bytes const kRGB16Image = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12};
Rgb const kA16{0xF8, 0, 0}, kB16{0, 0xFC, 0}, kC16{0, 0, 0xF8}, kD16{0x10, 0x44, 0xA0};
// YUY2 with neutral chroma: Y 16 is black, 235 gives 254, 255 clamps to 255
// and 128 gives 130.
Bytes const kYUY2Image = {16, 128, 235, 128, 255, 128, 128, 128};
Rgb const kAYUV{0, 0, 0}, kBYUV{254, 254, 254}, kCYUV{255, 255, 255}, kDYUV{130, 130, 130};

struct Case
{
    std::string sName;
    Converter pConvert;
    Bytes aSource;
    uint32_t iWidth;
    bool bMirror, bFlip;
    uint32_t iPixelBytes;
    std::vector<Rgb> aExpected;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    struct Image
    {
        char const *sName;
        Bytes aSource;
        Rgb a, b, c, d;
        std::vector<std::pair<Converter, uint32_t>> aConverters;
    };
    Image const images[] = {
        {"RGB24",
         kRGB24Image,
         kA24,
         kB24,
         kC24,
         kD24,
         {{VIDDeviceThread::RGB24ToRGB24, 3}, {VIDDeviceThread::RGB24ToRGB32, 4}}},
        {"RGB16",
         kRGB16Image,
         kA16,
         kB16,
         kC16,
         kD16,
         {{VIDDeviceThread::RGB16ToRGB24, 3}, {VIDDeviceThread::RGB16ToRGBA32, 4}}},
        {"YUY2", kYUY2Image, kAYUV, kBYUV, kCYUV, kDYUV, {{VIDDeviceThread::YUY2ToRGBA32, 4}}},
    };
    for (Image const &i : images)
        for (auto const &[convert, bytes] : i.aConverters) {
            std::string const name = std::string(i.sName) + " into " + std::to_string(bytes) + " bytes, ";
            cases.push_back(
                {name + "source order", convert, i.aSource, 2, false, false, bytes, {i.a, i.b, i.c, i.d}});
            cases.push_back(
                {name + "mirrored", convert, i.aSource, 2, true, false, bytes, {i.b, i.a, i.d, i.c}});
            cases.push_back(
                {name + "flipped", convert, i.aSource, 2, false, true, bytes, {i.c, i.d, i.a, i.b}});
            cases.push_back({name + "both", convert, i.aSource, 2, true, true, bytes, {i.d, i.c, i.b, i.a}});
        }
    // Colour through the chroma: U 64 and V 192 with Y 128 give 232, 103, 1
    // for both pixels of the pair; V 0 with Y 16 takes red below 0.
    cases.push_back({"YUY2 chroma",
                     VIDDeviceThread::YUY2ToRGBA32,
                     {128, 64, 128, 192, 16, 128, 16, 0},
                     4,
                     false,
                     false,
                     4,
                     {{232, 103, 1}, {232, 103, 1}, {0, 104, 0}, {0, 104, 0}}});
    // Y 16, U 6, V 28 puts green a hair below 129 (8454128 / 65536).
    cases.push_back({"YUY2 chroma at a step",
                     VIDDeviceThread::YUY2ToRGBA32,
                     {16, 6, 16, 28},
                     2,
                     false,
                     false,
                     4,
                     {{0, 128, 0}, {0, 128, 0}}});
    // Y 19, V 201 puts red a hair below 120 (7864284 / 65536); U 128 leaves
    // blue at 3 (228849 / 65536) and takes green below 0.
    cases.push_back({"YUY2 red at a step",
                     VIDDeviceThread::YUY2ToRGBA32,
                     {19, 128, 19, 201},
                     2,
                     false,
                     false,
                     4,
                     {{119, 0, 3}, {119, 0, 3}}});
    // Mirroring a 2 x 1 image writes its second pixel first.
    cases.push_back({"RGB24 2x1 mirrored",
                     VIDDeviceThread::RGB24ToRGB32,
                     {1, 2, 3, 4, 5, 6},
                     2,
                     true,
                     false,
                     4,
                     {{6, 5, 4}, {3, 2, 1}}});
    // An odd width still takes a whole pair a row; the pair's second pixel
    // past the width is dropped.
    cases.push_back({"YUY2 odd width",
                     VIDDeviceThread::YUY2ToRGBA32,
                     {235, 128, 16, 128, 16, 128, 255, 128},
                     1,
                     true,
                     false,
                     4,
                     {{254, 254, 254}, {0, 0, 0}}});
    return cases;
}

} // namespace

TEST(VIDDeviceConverters, WritePixelsInEachFlagOrder)
{
    for (Case const &c : Cases()) {
        SCOPED_TRACE(c.sName);
        Bytes const got =
            Convert(c.pConvert, c.aSource, c.iWidth, c.bMirror, c.bFlip, c.iPixelBytes, c.aExpected.size());
        EXPECT_EQ(got, Expect(c.aExpected, c.iPixelBytes));
    }
}

// The converters read only whole rows inside the stated byte count and
// write only whole rows inside the destination; a pitch wider than the row
// leaves the gap between rows alone.
TEST(VIDDeviceConverters, StayInsideTheirSourceAndDestination)
{
    uint32_t rows = 99;
    // One byte short of two rows: the first row alone.
    Bytes got = Convert(VIDDeviceThread::RGB24ToRGB32, Bytes(kRGB24Image.begin(), kRGB24Image.end() - 1), 2,
                        false, false, 4, 4, &rows);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(
        got,
        Expect({kA24, kB24, {kFourthByte, kFourthByte, kFourthByte}, {kFourthByte, kFourthByte, kFourthByte}},
               4));
    // Flipped, the one row is the last one.
    got = Convert(VIDDeviceThread::RGB24ToRGB32, Bytes(kRGB24Image.begin(), kRGB24Image.begin() + 6), 2,
                  false, true, 4, 2, &rows);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(got, Expect({kA24, kB24}, 4));
    // Room for one row and a half: one row.
    got = Convert(VIDDeviceThread::YUY2ToRGBA32, kYUY2Image, 2, false, false, 4, 3, &rows);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(got, Expect({kAYUV, kBYUV, {kFourthByte, kFourthByte, kFourthByte}}, 4));
    // Less than a row, width 0, no source: nothing.
    got = Convert(VIDDeviceThread::RGB16ToRGB24, Bytes{0x00, 0xF8, 0xE0}, 2, false, false, 3, 4, &rows);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(got, Bytes(12, kFourthByte));
    EXPECT_EQ(VIDDeviceThread::RGB16ToRGB24(kRGB16Image.data(), kRGB16Image.size(),
                                            {got.data(), got.size(), 0}, false, false, 0),
              0u);
    EXPECT_EQ(VIDDeviceThread::RGB16ToRGB24(nullptr, 8, {got.data(), got.size(), 0}, false, false, 2), 0u);

    // Rows 12 bytes apart for 8 bytes of pixels.
    Bytes pitched(12 + 8, kFourthByte);
    EXPECT_EQ(VIDDeviceThread::RGB24ToRGB32(kRGB24Image.data(), kRGB24Image.size(),
                                            {pitched.data(), pitched.size(), 12}, false, false, 2),
              2u);
    Bytes expected = Expect({kA24, kB24, {kFourthByte, kFourthByte, kFourthByte}, kC24, kD24}, 4);
    expected.resize(pitched.size(), kFourthByte);
    EXPECT_EQ(pitched, expected);
    // A pitch narrower than a row is refused.
    EXPECT_EQ(VIDDeviceThread::RGB24ToRGB32(kRGB24Image.data(), kRGB24Image.size(),
                                            {pitched.data(), pitched.size(), 4}, false, false, 2),
              0u);
}

} // namespace Tovarin::EngineCore::DevicesTest::VIDDeviceConvertersTests
