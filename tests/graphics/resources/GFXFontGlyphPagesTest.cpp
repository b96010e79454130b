/*
 * Checks how a dynamic font turns characters into glyph slots, draws them into the cells of its
 * page textures and hands those pages to the device. The first test follows three glyphs from slot
 * number to texels to upload; the second fills a whole page so that the next glyph has to open
 * another. The last two cover how device limits shape a page and how a list of system font names
 * is searched. The glyph slot ties it together: its high byte is the page, and its low byte the
 * cell in a grid of 16 by 16.
 */
#include "FontTestSupport.h"
#include "foundation/Unicode.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using FontTest::TextureUpdates;

class GlyphPagesTest : public FontTest::FontFixture
{
};

TEST_F(GlyphPagesTest, GlyphsAreMadeOnDemandIntoTheirCellsAndUploadedWhenDrawn)
{
    GFXFont *font = MakeDynamicFont();
    ASSERT_EQ(font->DynamicFontGetActualTextureSize(), 512);
    ASSERT_TRUE(font->DynamicFontGenerateGlyphs("AB", 2, false));
    // The text held no space, yet the space takes slot 1 ahead of A. Slot 0 is the answer for a
    // character without a glyph, so numbering starts at 1 and three glyphs leave 4 as the next
    // free slot.
    EXPECT_EQ(font->GetGlyphIndexFromCharCode(' '), 1);
    EXPECT_EQ(font->GetGlyphIndexFromCharCode('A'), 2);
    EXPECT_EQ(font->GetGlyphIndexFromCharCode('B'), 3);
    EXPECT_EQ(font->DynamicFontGetNextGlyph(), 4);
    EXPECT_EQ(font->DynamicFontGetPageCount(), 1);
    EXPECT_TRUE(Logged('M', "Created dynamic font page 0 (512x512x4)"));
    // Asking again makes nothing new.
    ASSERT_TRUE(font->DynamicFontGenerateGlyphs("BA", 2, false));
    EXPECT_EQ(font->DynamicFontGetNextGlyph(), 4);

    // The space has no ink: half a cell wide, no height.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(1), 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphHeight(1), 0.0f);
    // The limits for A are loose because the exact ink size depends on the font and its
    // rasterizing, while a width above 1 would mean more than a full cell.
    EXPECT_GT(font->GetGlyphWidth(2), 0.3f);
    EXPECT_LE(font->GetGlyphWidth(2), 1.0f);
    EXPECT_GT(font->GetGlyphHeight(2), 0.3f);
    // A capital letter stands on the baseline, above the line box's bottom.
    EXPECT_GT(font->GetGlyphYOffset(2), 0.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphYOffset(2), font->GetGlyphYOffset(3));

    // The letter A (slot 2) lies in the top row of cells, third column; the
    // texture's rows run bottom first, so that is texel rows 480..511 and
    // columns 64..95. Every byte of a texel holds the coverage.
    Array<uint8_t> const &texels = font->DynamicFontGetTexelCache();
    ASSERT_EQ(texels.GetCount(), 512u * 512u * 4u);
    uint32_t inkA = 0, inkB = 0, stray = 0;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            // Four bytes per texel, rows one after another. The first texel of A's cell, x = 64
            // and y = 480, starts at byte (480 * 512 + 64) * 4 = 983296.
            uint8_t const *t = &texels[(y * 512 + x) * 4];
            // ASSERT leaves the test at the first bad texel, where EXPECT could report up to
            // 262144 failures.
            ASSERT_TRUE(t[0] == t[1] && t[1] == t[2] && t[2] == t[3]);
            if (t[0] == 0)
                continue;
            // A cell is 512 / 16 = 32 texels high, so the top row of cells starts at texel row 512
            // - 32 = 480.
            bool const top = y >= 480;
            if (top && x >= 64 && x < 96)
                ++inkA;
            else if (top && x >= 96 && x < 128)
                ++inkB;
            else
                ++stray;
        }
    // A cell has 32 * 32 = 1024 texels, so 50 asks for a visible shape without fixing its exact
    // coverage. The stray count of 0 also proves that the space left no ink and that neither
    // letter spilled into a neighbouring cell.
    EXPECT_GT(inkA, 50u);
    EXPECT_GT(inkB, 50u);
    EXPECT_EQ(stray, 0u);

    // The newest page goes to the device when a drawer asks for it, once.
    GFXTexture *page = font->DynamicFontGetPageTexture(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(TextureUpdates::Count(page->GetDeviceHandle()), 1u);
    EXPECT_EQ(font->DynamicFontGetPageTexture(0), page);
    EXPECT_EQ(TextureUpdates::Count(page->GetDeviceHandle()), 1u);
    EXPECT_EQ(font->DynamicFontGetPageShadowTexture(0), nullptr);

    Array<uint8_t> pages;
    uint32_t pageCount = 0;
    // 0xFF0A is what a line feed maps to in a dynamic font. Read as a slot it would name page
    // 0xFF, so a count of 1 shows that it is passed over. Slots 2, 3 and 1 share page 0, which is
    // listed once.
    uint16_t const glyphs[] = {2, 0xFF0A, 3, 1};
    EXPECT_TRUE(font->DynamicFontComputeGlyphListPages(glyphs, 4, pages, pageCount));
    ASSERT_EQ(pageCount, 1u);
    EXPECT_EQ(pages[0], 0);
    font->Release();
}

TEST_F(GlyphPagesTest, AFullPageIsUploadedOnceAndTheNextGlyphOpensAPage)
{
    // Small pages (cells of 4 texels) keep the test quick.
    GFXFont *font = MakeDynamicFont(64);
    ASSERT_EQ(font->DynamicFontGetActualTextureSize(), 64);
    ASSERT_TRUE(font->DynamicFontGenerateGlyphs(" ", 1, false));
    // Makes the next character that the face draws with ink.
    uint32_t c = 0x21;
    // Tries characters from c upwards until the next free slot moves, since a character that
    // yields no glyph leaves it unchanged. The loop's ++c also runs after the successful try,
    // hence c - 1 as the result. c is captured by reference, so each call goes on where the
    // previous one stopped.
    auto const generateNext = [&] {
        uint16_t const before = font->DynamicFontGetNextGlyph();
        for (; c < 0x3000 && font->DynamicFontGetNextGlyph() == before; ++c) {
            unsigned char utf8[4];
            uint32_t const n = Unicode::UCS4toUTF8(c, utf8);
            font->DynamicFontGenerateGlyphs(reinterpret_cast<char const *>(utf8), n, true);
        }
        return c - 1;
    };
    uint32_t last = 0;
    // Slots 1 to 255 fill page 0, so the loop ends when the next slot is 0x0100. The limit on c
    // keeps it from running forever if the font has too few characters, and the ASSERT below then
    // reports that.
    while (font->DynamicFontGetNextGlyph() != 0x0100 && c < 0x3000)
        last = generateNext();
    ASSERT_EQ(font->DynamicFontGetNextGlyph(), 0x0100);
    EXPECT_EQ(font->GetGlyphIndexFromCharCode(last), 0x00FF);
    // The page is full, but the second one is not opened until a glyph needs it.
    EXPECT_EQ(font->DynamicFontGetPageCount(), 1);
    GFXTexture *first = font->DynamicFontGetPageTexture(0);
    ASSERT_NE(first, nullptr);
    // Filling slot 255 uploaded the page; asking for it uploads nothing more.
    EXPECT_EQ(TextureUpdates::Count(first->GetDeviceHandle()), 1u);

    // Clearing the log makes sure that the page message checked below comes from the next glyph.
    Lines().clear();
    c = generateNext();
    // Slot 0x0100 is cell 0 of page 1. Unlike page 0, where slot 0 means no glyph, a later page
    // uses its first cell.
    EXPECT_EQ(font->GetGlyphIndexFromCharCode(c), 0x0100);
    EXPECT_EQ(font->DynamicFontGetNextGlyph(), 0x0101);
    EXPECT_EQ(font->DynamicFontGetPageCount(), 2);
    EXPECT_TRUE(Logged('M', "Created dynamic font page 1 (64x64x4)"));
    GFXTexture *second = font->DynamicFontGetPageTexture(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(TextureUpdates::Count(second->GetDeviceHandle()), 1u);
    // Both pages are asked for again, so the counts below show that neither is sent a second time.
    font->DynamicFontGetPageTexture(1);
    font->DynamicFontGetPageTexture(0);
    EXPECT_EQ(TextureUpdates::Count(second->GetDeviceHandle()), 1u);
    EXPECT_EQ(TextureUpdates::Count(first->GetDeviceHandle()), 1u);

    // Changing the size starts over with no pages and an empty char map.
    font->DynamicFontSetPreferredTextureSize(128);
    EXPECT_EQ(font->DynamicFontGetPageCount(), 0);
    EXPECT_EQ(font->DynamicFontGetNextGlyph(), 1);
    EXPECT_EQ(font->GetGlyphIndexFromCharCode('A'), 0);
    // The reset drops pages and slots but keeps the face, so the font needs no new import to make
    // glyphs again.
    EXPECT_TRUE(font->DynamicFontHasFace());
    font->Release();
}

TEST_F(GlyphPagesTest, PageSizeAndTexelSizeFollowTheDevice)
{
    struct
    {
        // A value halfway between two powers goes down: 384 gives 256, 768 gives 512 and 3 gives
        // 2. Zero is the odd one out and gives 2, while 1 stays 1.
        uint16_t iAsked, iPreferred;
    } const rounding[] = {{384, 256}, {768, 512}, {0, 2}, {1, 1}, {3, 2}, {6, 4}, {1024, 1024}};
    for (auto const &r : rounding)
        EXPECT_EQ(GFXFont::ComputeNearestPowerOfTwo(r.iAsked), r.iPreferred) << r.iAsked;

    // The capabilities are set before the font is created, because page size and texel size are
    // expected to follow them.
    device->GetCaps().maxTextureSize = 256;
    device->GetCaps().alphaTextures = 1;
    GFXFont *font = MakeDynamicFont(512);
    // The preferred size keeps what was asked for, and just the actual size is cut to the device's
    // 256.
    EXPECT_EQ(font->DynamicFontGetPreferredTextureSize(), 512);
    EXPECT_EQ(font->DynamicFontGetActualTextureSize(), 256);
    EXPECT_EQ(font->DynamicFontGetTexelSize(), 1);
    ASSERT_TRUE(font->DynamicFontGenerateGlyphs("x", 1, false));
    EXPECT_TRUE(Logged('M', "Created dynamic font page 0 (256x256x1)"));
    EXPECT_EQ(font->DynamicFontGetTexelCache().GetCount(), 256u * 256u);
    font->Release();

    device->GetCaps().alphaTextures = 0;
    device->GetCaps().luminanceAlphaTextures = 1;
    GFXFont *two = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &two));
    EXPECT_EQ(two->DynamicFontGetTexelSize(), 2);
    // Without font data there is no face and no glyph.
    EXPECT_FALSE(two->DynamicFontHasFace());
    // Having no face is no failure here: the call returns true, and the character simply stays at
    // slot 0.
    EXPECT_TRUE(two->DynamicFontGenerateGlyphs("x", 1, false));
    EXPECT_EQ(two->GetGlyphIndexFromCharCode('x'), 0);
    EXPECT_FALSE(two->DynamicFontImportData(String("/nonexistent/font.ttf")));
    two->Release();
}

TEST_F(GlyphPagesTest, SystemFontNamesAreTriedInOrderThenTheDefault)
{
    GFXFont *font = MakeDynamicFont(64);
    uint32_t const before = font->DynamicFontGetData().GetDataSize();
    // Names are split at commas and stripped of blanks and tabs. The empty name between the two
    // commas is still searched for, the empty rest after the last comma is not, and Arial follows
    // as the default.
    font->DynamicFontSetSystemFontNames(String(" VantileNoFaceA\t,, VantileNoFaceB ,"));
    Lines().clear();
    font->DynamicFontSetUseSystemFont(true);
    std::vector<std::string> searched;
    // rfind with position 0 matches at the start of the line alone, so this is a prefix test.
    for (auto const &line : Lines())
        if (line.text.rfind("Searching for system font: ", 0) == 0)
            searched.push_back(line.text);
    std::vector<std::string> const expected = {
        "Searching for system font: 'VantileNoFaceA'", "Searching for system font: ''",
        "Searching for system font: 'VantileNoFaceB'", "Searching for system font: 'Arial'"};
    EXPECT_EQ(searched, expected);
    // The default name finds a face on any system with fonts installed.
    if (Logged('M', "Loaded system font: ")) {
        EXPECT_TRUE(font->DynamicFontHasFace());
        EXPECT_NE(font->DynamicFontGetData().GetDataSize(), 0u);
    } else {
        // When no face was found, the font data loaded earlier must still be there, which is why
        // its size was noted before the search.
        EXPECT_EQ(font->DynamicFontGetData().GetDataSize(), before);
    }
    font->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
