#include "Device2DTestSupport.h"
#include "foundation/Unicode.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/graphics/resources/FontTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Device2DSupport::Draw2DRecord;

constexpr uint16_t kTextNoCursor = 0xFFFF;

class Device2DTextTest : public Device2DSupport::Device2DFixture
{
protected:
    void SetUp() override
    {
        Device2DFixture::SetUp();
        pGlyphs = Device2DSupport::GlyphGridTexture();
        ASSERT_NE(pGlyphs, nullptr);
        ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &pFont));
        pFont->StaticFontSetTexture(pGlyphs);
        ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    }
    void TearDown() override
    {
        device->Draw2DEnd();
        pFont->Release();
        pGlyphs->Release();
        Device2DFixture::TearDown();
    }

    // Draws a text in the box (0, 0)-(1, 1) with lines a quarter of the box
    // high, in white.
    bool Text(char const *text, uint8_t horizontal, uint8_t vertical, uint16_t cursor = kTextNoCursor,
              bool rightToLeft = false, uint16_t firstVisible = 0, uint16_t endVisible = 0xFFFF,
              GFXFont *font = nullptr)
    {
        return device->Draw2DText(
            Vector2(0, 0), Vector2(1, 1), 0.0f, text, true, rightToLeft, font != nullptr ? font : pFont,
            GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, 0.25f, horizontal, vertical, false, 0.0f, 0.0f, cursor,
            GFXColor().SetR8G8B8A8(0xFF0000FF), firstVisible, endVisible, 0, 0, 0, 0, 0.0f, 0.0f, false);
    }

    GFXTexture *pGlyphs = nullptr;
    GFXFont *pFont = nullptr;
};

TEST_F(Device2DTextTest, ALineIsCentredInTheBoxWithOneQuadPerGlyph)
{
    ASSERT_TRUE(Text("ab", 0, 0));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &d = Draws()[0];
    EXPECT_EQ(d.eType, GFXDevice::kPrimitiveQuadList);
    ASSERT_EQ(d.aPositions.size(), 8u);
    EXPECT_EQ(d.pTexture0, pGlyphs->GetDeviceHandleArray());
    // Line height 0.25; the line's bottom at (1 - 0.25) / 2; the two glyphs
    // of 0.25 each centred across the width.
    Vector3 const expected[4] = {
        {0.25f, 0.375f, 0}, {0.25f, 0.625f, 0}, {0.5f, 0.625f, 0}, {0.5f, 0.375f, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(d.aPositions[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(d.aPositions[i].y, expected[i].y, 1e-6f) << i;
    }
    EXPECT_NEAR(d.aPositions[6].x, 0.75f, 1e-6f);
    // The glyph of 'a' (97) is in column 1 of row 6, rows counted from the
    // top of the texture.
    EXPECT_NEAR(d.aTexCoords[0].x, 1.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(d.aTexCoords[0].y, 9.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(d.aTexCoords[2].x, 2.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(d.aTexCoords[2].y, 10.0f / 16.0f, 1e-6f);
    // Positions are relative to the box's corner, which the model matrix adds.
    Vector3 const origin = Apply(d.oModel, 0.0f, 0.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);

    // Top alignment puts the line at the top; right alignment at the right.
    Draws().clear();
    ASSERT_TRUE(Text("ab", 2, 1));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NEAR(Draws()[0].aPositions[0].y, 0.75f, 1e-6f);
    EXPECT_NEAR(Draws()[0].aPositions[6].x, 1.0f, 1e-6f);

    // No font texture, no font: nothing to draw with.
    GFXFont *bare = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &bare));
    EXPECT_FALSE(Text("ab", 0, 0, kTextNoCursor, false, 0, 0xFFFF, bare));
    bare->Release();
    EXPECT_TRUE(device->Draw2DText(Vector2(0, 0), Vector2(1, 1), 0.0f, nullptr, true, false, pFont,
                                   GFXColor(), 0, 0.25f, 0, 0, false, 0, 0, kTextNoCursor, GFXColor(), 0,
                                   0xFFFF, 0, 0, 0, 0, 0, 0, false));
}

TEST_F(Device2DTextTest, JustifiedLinesStretchButNotTheLastAndHiddenGlyphsAreEmpty)
{
    // Four glyphs fit a line: "aaa bbb" wraps after the space.
    ASSERT_TRUE(Text("aaa bbb", 3, 1));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &d = Draws()[0];
    ASSERT_EQ(d.aPositions.size(), 6u * 4u);
    // The first line (three glyphs) is stretched to the box width.
    EXPECT_NEAR(d.aPositions[2 * 4 + 2].x, 1.0f, 1e-5f);
    EXPECT_NEAR(d.aPositions[0].y, 0.75f, 1e-6f);
    // The last line keeps its width and lies one line lower.
    EXPECT_NEAR(d.aPositions[5 * 4 + 2].x, 0.75f, 1e-5f);
    EXPECT_NEAR(d.aPositions[3 * 4].y, 0.5f, 1e-6f);

    // Only the first three glyphs of the typewriter range are drawn.
    Draws().clear();
    ASSERT_TRUE(Text("abcde", 1, 0, kTextNoCursor, false, 0, 3));
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_EQ(Draws()[0].aPositions.size(), 5u * 4u);
    EXPECT_NE(Draws()[0].aPositions[2 * 4 + 2], Vector3(0, 0, 0));
    for (uint32_t i = 3 * 4; i < 5 * 4; ++i)
        EXPECT_EQ(Draws()[0].aPositions[i], Vector3(0, 0, 0)) << i;
}

TEST_F(Device2DTextTest, TheCursorFollowsTheTextOrTheAlignment)
{
    struct
    {
        char const *sText;
        uint8_t iAlignment;
        uint16_t iCursor;
        float fX;
    } const cases[] = {
        {"ab", 1, 2, 0.5f}, {"ab", 1, 0, 0.0f}, {"ab", 0, 1, 0.5f},
        {"", 0, 0, 0.5f},   {"", 1, 0, 0.0f},   {"", 2, 0, 1.0f},
    };
    for (auto const &c : cases) {
        Draws().clear();
        ASSERT_TRUE(Text(c.sText, c.iAlignment, 0, c.iCursor));
        ASSERT_FALSE(Draws().empty());
        // The cursor is drawn last, as an outline of the cached unit quad.
        Draw2DRecord const &bar = Draws().back();
        EXPECT_EQ(bar.eType, GFXDevice::kPrimitiveLineStrip) << c.sText;
        EXPECT_EQ(bar.iVertexColor, 0xFF0000FFu);
        Vector3 const low = Apply(bar.oModel, 0.0f, 0.0f), high = Apply(bar.oModel, 1.0f, 1.0f);
        EXPECT_NEAR(low.x, c.fX, 1e-5f) << c.sText << " " << int(c.iAlignment) << " " << c.iCursor;
        EXPECT_NEAR(high.x, c.fX, 1e-5f);
        EXPECT_NEAR(high.y - low.y, 0.25f, 1e-5f);
    }
}

TEST_F(Device2DTextTest, RightToLeftGlyphsOverlapTheirNeighbours)
{
    ASSERT_TRUE(Text("ab", 1, 0, kTextNoCursor, true));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &d = Draws()[0];
    ASSERT_EQ(d.aPositions.size(), 8u);
    EXPECT_NEAR(d.aPositions[0].x, -0.01f, 1e-6f);
    EXPECT_NEAR(d.aPositions[2].x, 0.26f, 1e-6f);
    EXPECT_NEAR(d.aPositions[4].x, 0.24f, 1e-6f);
    // The order is mirrored: 'b' (column 2) comes first.
    EXPECT_NEAR(d.aTexCoords[0].x, 2.0f / 16.0f, 1e-6f);
}

class Device2DDynamicTextTest : public Device2DSupport::Device2DFixture
{
};

TEST_F(Device2DDynamicTextTest, ATextOnTwoGlyphPagesIsDrawnInTwoPassesOfOneSize)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    font->DynamicFontSetPreferredTextureSize(64);
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));
    // Fill page 0 with letters the text does not use.
    for (uint32_t c = 0x100; font->DynamicFontGetNextGlyph() < 0x0100 && c < 0x3000; ++c) {
        unsigned char utf8[4];
        uint32_t const n = Unicode::UCS4toUTF8(c, utf8);
        font->DynamicFontGenerateGlyphs(reinterpret_cast<char const *>(utf8), n, true);
    }
    ASSERT_EQ(font->DynamicFontGetNextGlyph(), 0x0100);
    // U+0100 was made on page 0; "B" and "C" go to page 1 when drawn.
    ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    Draws().clear();
    std::string const text = std::string("\xC4\x80") + "BC";
    ASSERT_TRUE(device->Draw2DText(Vector2(-1, -1), Vector2(1, 1), 0.0f, text.c_str(), true, false, font,
                                   GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, 0.25f, 1, 1, false, 0.0f, 0.0f,
                                   kTextNoCursor, GFXColor(), 0, 0xFFFF, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(font->DynamicFontGetPageCount(), 2);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].iCount, 12u);
    EXPECT_EQ(Draws()[1].iCount, 12u);
    EXPECT_NE(Draws()[0].pTexture0, Draws()[1].pTexture0);
    // Each pass writes its page's glyphs and leaves the others empty.
    EXPECT_NE(Draws()[0].aPositions[2], Vector3(0, 0, 0));
    EXPECT_EQ(Draws()[0].aPositions[4 + 2], Vector3(0, 0, 0));
    EXPECT_EQ(Draws()[1].aPositions[2], Vector3(0, 0, 0));
    EXPECT_NE(Draws()[1].aPositions[4 + 2], Vector3(0, 0, 0));
    device->Draw2DEnd();
    font->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
