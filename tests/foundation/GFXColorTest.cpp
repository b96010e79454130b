/*
 * Checks a four-byte colour: its float and fixed-point channels, its packed integer layouts, its
 * arithmetic and its fades. Nearly every check reads the colour back as one hexadecimal word with
 * red in the top byte and alpha in the lowest, so a change to the wrong channel shows up too.
 * Channel results are cut down to whole bytes, not rounded, and held between 0 and 255.
 */
#include "foundation/GFXColor.h"

#include <gtest/gtest.h>

#include <cmath>

using Tovarin::EngineCore::fixed32;
using Tovarin::EngineCore::GFXColor;

namespace {

static_assert(sizeof(GFXColor) == 4);

// Arguments must be 0 to 255: they are not masked, so a larger one would spill into the channel
// above it.
GFXColor Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return GFXColor().SetR8G8B8A8((r << 24) | (g << 16) | (b << 8) | a);
}

TEST(GFXColor, FloatChannelsTruncateAndClamp)
{
    struct Case
    {
        float in;
        uint32_t byte;
    };
    // The byte is the input times 255 without its fraction: 0.999 gives 254.7, so 254, and 0.5
    // gives 127.5, so 127. NaN ends up as 0.
    Case const cases[] = {{1.0f, 255}, {0.999f, 254}, {0.5f, 127}, {-0.1f, 0},
                          {2.0f, 255}, {500.0f, 255}, {NAN, 0},    {0.0f, 0}};
    for (Case const &c : cases) {
        GFXColor color;
        color.SetRF(c.in).SetGF(c.in).SetBF(c.in).SetAF(c.in);
        // The multiplication repeats one byte in all four channels, 127 becoming 0x7F7F7F7F.
        EXPECT_EQ(color.GetR8G8B8A8(), c.byte * 0x01010101u) << c.in;
    }
    EXPECT_EQ(Rgba(255, 0, 0, 0).GetRF(), 1.0f);
    EXPECT_FLOAT_EQ(Rgba(0, 0, 0, 51).GetAF(), 0.2f);
    EXPECT_EQ(GFXColor(1.0f, 0.5f, 0.0f, 0.999f).GetR8G8B8A8(), 0xFF7F00FEu);
    EXPECT_EQ(GFXColor().GetR8G8B8A8(), 0u);
}

TEST(GFXColor, FixedPointChannels)
{
    EXPECT_EQ(Rgba(255, 0, 0, 0).GetRX().GetFixedValue(), 65536);
    EXPECT_EQ(Rgba(0, 0, 0, 0).GetAX().GetFixedValue(), 0);
    EXPECT_EQ(Rgba(0, 128, 0, 0).GetGX().GetFixedValue(), static_cast<int>(128 * 0.003921569f * 65536.0f));
    GFXColor c;
    c.SetBX(fixed32(0.5f)).SetRX(fixed32(2)).SetAX(fixed32(-1));
    EXPECT_EQ(c.GetR8G8B8A8(), 0xFF007F00u);
    // 77 / 255 is 19789.3 raw steps, stored as 19789; times 255 that is 76.9988, which truncates
    // to 76. Reading and writing back can thus lose one.
    c.SetGX(Rgba(0, 77, 0, 0).GetGX());
    EXPECT_EQ((c.GetR8G8B8A8() >> 16) & 0xFF, 76u) << "the fixed round trip truncates";
}

TEST(GFXColor, DeviceChannelOrders)
{
    GFXColor c = Rgba(0xFF, 0x00, 0x00, 0x80);
    EXPECT_EQ(c.GetR8G8B8A8(), 0xFF000080u);
    EXPECT_EQ(c.GetA8R8G8B8(), 0x80FF0000u);
    EXPECT_EQ(c.GetB8G8R8A8(), 0x0000FF80u);
    EXPECT_EQ(c.GetA8B8G8R8(), 0x800000FFu);
    EXPECT_EQ(c.GetR8G8B8(), 0x00FF0000u);
    EXPECT_EQ(c.GetB8G8R8(), 0x000000FFu);

    GFXColor d = Rgba(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(d.GetB8G8R8A8(), 0x33221144u);
    EXPECT_EQ(d.GetA8B8G8R8(), 0x44332211u);
    EXPECT_EQ(d.GetB8G8R8(), 0x00332211u);
    // The top byte, 0xAB, is ignored and alpha becomes 255.
    d.SetR8G8B8(0xAB123456u);
    EXPECT_EQ(d.GetR8G8B8A8(), 0x123456FFu);
    d.SetA8(0x10);
    EXPECT_EQ(d.GetR8G8B8A8(), 0x12345610u);
    // Widening shifts zeros into the low bits, so full 5-bit and 6-bit channels reach 0xF8 and
    // 0xFC rather than 0xFF.
    EXPECT_EQ(GFXColor().SetR5G6B5(0xFFFF).GetR8G8B8A8(), 0xF8FCF8FFu);
    EXPECT_EQ(GFXColor().SetR5G6B5(0xF800).GetR8G8B8A8(), 0xF80000FFu);
    EXPECT_EQ(GFXColor().SetR5G6B5(0x07E0).GetR8G8B8A8(), 0x00FC00FFu);
    EXPECT_EQ(GFXColor().SetR5G6B5(0x001F).GetR8G8B8A8(), 0x0000F8FFu);
}

TEST(GFXColor, SaturatingOperatorsTable)
{
    struct Case
    {
        char const *name;
        GFXColor result;
        uint32_t expected;
    };
    GFXColor grey = Rgba(200, 200, 200, 200);
    GFXColor white = Rgba(255, 255, 255, 255);
    // The in-place operators work on temporary copies, so grey and white keep their values for the
    // following rows. Alpha takes part like any other channel: the inverse turns 255 into 0.
    Case const cases[] = {
        {"add", grey + Rgba(100, 0, 0, 100), 0xFFC8C8FFu},
        {"add in place", GFXColor(grey) += Rgba(10, 20, 30, 40), 0xD2DCE6F0u},
        {"subtract", GFXColor(grey) -= Rgba(250, 0, 0, 0), 0x00C8C8C8u},
        {"times 2", Rgba(200, 100, 0, 255) * 2.0f, 0xFFC800FFu},
        {"times -1", Rgba(200, 100, 0, 255) * -1.0f, 0x00000000u},
        {"scale 0.5", GFXColor(white) *= 0.5f, 0x7F7F7F7Fu},
        {"scale 200", GFXColor(white) *= 200.0f, 0xFFFFFFFFu},
        {"divide 2 in place", GFXColor(white) /= 2.0f, 0x7F7F7F7Fu},
        {"divide 0.5", Rgba(100, 0, 200, 10) / 0.5f, 0xC800FF14u},
        {"modulate", Rgba(255, 128, 0, 255) * Rgba(255, 255, 255, 0), 0xFF800000u},
        {"inverse", Rgba(0, 55, 200, 255).GetInverse(), 0xFFC83700u},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(c.result.GetR8G8B8A8(), c.expected)
            << c.name << std::hex << " got " << c.result.GetR8G8B8A8();
    }
}

TEST(GFXColor, SingleChannelScales)
{
    GFXColor c = Rgba(200, 100, 50, 255);
    // The channels become 100, 300 held to 255, -50 held to 0, and 127.5 cut to 127.
    c.ScaleRF(0.5f).ScaleGF(3.0f).ScaleBF(-1.0f).ScaleAX(fixed32(0.5f));
    EXPECT_EQ(c.GetR8G8B8A8(), 0x64FF007Fu);
}

TEST(GFXColor, FadeTowardsTarget)
{
    struct Case
    {
        GFXColor from;
        GFXColor to;
        float t;
        uint32_t expected;
    };
    // The step is truncated before it is applied, so direction matters: halfway up from 0 is 127,
    // halfway down from 255 is 128. A quarter of 100 comes out as 24, giving 76 and 124. A t
    // within a millionth of 0 or 1 lands exactly on that end; otherwise a step of 189.9999 would
    // leave red at 199. NaN keeps the starting colour.
    Case const cases[] = {
        {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255), 0.5f, 0x7F7F7F7Fu},
        {Rgba(255, 255, 255, 255), Rgba(0, 0, 0, 0), 0.5f, 0x80808080u},
        {Rgba(10, 20, 30, 40), Rgba(200, 0, 30, 255), 0.0f, 0x0A141E28u},
        {Rgba(10, 20, 30, 40), Rgba(200, 0, 30, 255), 0.5e-6f, 0x0A141E28u},
        {Rgba(10, 20, 30, 40), Rgba(200, 0, 30, 255), 1.0f, 0xC8001EFFu},
        {Rgba(10, 20, 30, 40), Rgba(200, 0, 30, 255), 0.9999995f, 0xC8001EFFu},
        {Rgba(100, 100, 100, 100), Rgba(0, 200, 100, 101), 0.25f, 0x4C7C6464u},
        {Rgba(10, 20, 30, 40), Rgba(200, 0, 30, 255), NAN, 0x0A141E28u},
    };
    for (Case const &c : cases) {
        GFXColor color = c.from;
        EXPECT_EQ(color.FadeToColor(c.to, c.t).GetR8G8B8A8(), c.expected)
            << c.t << std::hex << " got " << color.GetR8G8B8A8();
    }
}

} // namespace
