#include "hud/HUDElement.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/resources/FontTestSupport.h"
#include "tests/renderer/HUDGLTestSupport.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint16_t kListGLWidth = 160;
constexpr uint16_t kListGLHeight = 120;
constexpr uint32_t kEven = 0x00FF00FFu;
constexpr uint32_t kOdd = 0xFF0000FFu;
constexpr uint32_t kSelected = 0x0000FFFFu;
// Full or empty channels: 2D drawing modulates twice, so a flat colour
// comes out doubled (see RendererHUDPassGLTest.cpp).
constexpr uint32_t kTrack = 0x00FFFFFFu;
constexpr uint32_t kThumb = 0xFFFF00FFu;
constexpr uint32_t kArrow = 0xFF00FFFFu;

// The renderer on the kernel's OpenGL device (Mesa under the test's X
// server), drawing one HUD tree whose list fills the window: 16 rows of
// alternating colours, row 1 selected, and the scroll bar in the right
// twentieth.
class RendererHUDListGL : public HUDGLTest::HUDGLFixture<kListGLWidth, kListGLHeight>
{
protected:
    void SetUp() override
    {
        HUDGLFixture::SetUp();
        list = tree->CreateElement(HUDElement::kTypeList);
        list->SetSize(Vector2(2.0f, 2.0f));
        // No border: its outline would take the edge pixels of the rows.
        list->SetBorderColor(GFXColor());
        list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(kEven));
        list->ListSetColor(HUDElement::kListColorOdd, GFXColor().SetR8G8B8A8(kOdd));
        list->ListSetColor(HUDElement::kListColorSelectedBackground, GFXColor().SetR8G8B8A8(kSelected));
        list->ListSetColor(HUDElement::kListColorScrollBarBackground, GFXColor().SetR8G8B8A8(kTrack));
        list->ListSetColor(HUDElement::kListColorScrollBarForeground, GFXColor().SetR8G8B8A8(kThumb));
        list->ListSetColor(HUDElement::kListColorScrollBarArrow, GFXColor().SetR8G8B8A8(kArrow));
        for (int i = 0; i < 16; ++i)
            list->ListAddItem(String(), nullptr);
        list->ListSelectItemAt(1, true);
    }

    // How many pixels of a row's band, in the item area, have the colour.
    int CountInRow(uint32_t row, uint32_t rgba) const
    {
        int count = 0;
        int const top = int(kListGLHeight - row * kListGLHeight / 8);
        for (int y = top - kListGLHeight / 8; y < top; ++y)
            for (int x = 0; x < kListGLWidth * 95 / 100; ++x)
                count += pixels[size_t(y) * kListGLWidth + size_t(x)] == rgba ? 1 : 0;
        return count;
    }

    HUDElement *list = nullptr;
};

} // namespace

// Rows are 0.125 of the height from the top; the scroll bar takes u from
// 0.95, its arrows v above 0.95 and below 0.05; half of the 16 rows show,
// so the thumb covers half of the track (0.05 to 0.95), from its top at
// the start and from its bottom once scrolled to the end.
TEST_F(RendererHUDListGL, RowsAndScrollBarFollowTheScrollPosition)
{
    DrawFrame();
    EXPECT_EQ(At(0.25f, 0.94f), HUDGLTest::Hex(kEven)) << "row 0";
    EXPECT_EQ(At(0.25f, 0.81f), HUDGLTest::Hex(kSelected)) << "row 1";
    EXPECT_EQ(At(0.5f, 0.69f), HUDGLTest::Hex(kEven)) << "row 2";
    EXPECT_EQ(At(0.75f, 0.56f), HUDGLTest::Hex(kOdd)) << "row 3";
    EXPECT_EQ(At(0.5f, 0.06f), HUDGLTest::Hex(kOdd)) << "row 7";
    EXPECT_EQ(At(0.97f, 0.98f), HUDGLTest::Hex(kArrow)) << "top arrow";
    EXPECT_EQ(At(0.97f, 0.02f), HUDGLTest::Hex(kArrow)) << "bottom arrow";
    EXPECT_EQ(At(0.97f, 0.75f), HUDGLTest::Hex(kThumb)) << "thumb at the top";
    EXPECT_EQ(At(0.97f, 0.25f), HUDGLTest::Hex(kTrack)) << "track below it";

    // Half a row down: row 0's lower half is left at the top, row 1 below.
    list->ListSetVScrollPos(1.0f / 32.0f);
    DrawFrame();
    EXPECT_EQ(At(0.25f, 0.97f), HUDGLTest::Hex(kEven)) << "half of row 0";
    EXPECT_EQ(At(0.25f, 0.91f), HUDGLTest::Hex(kSelected)) << "row 1 moved up";
    EXPECT_EQ(At(0.25f, 0.03f), HUDGLTest::Hex(kEven)) << "half of row 8";

    // At the end rows 8 to 15 show; the thumb is at the bottom.
    list->ListSetVScrollPos(0.5f);
    DrawFrame();
    EXPECT_EQ(At(0.25f, 0.94f), HUDGLTest::Hex(kEven)) << "row 8";
    EXPECT_EQ(At(0.25f, 0.81f), HUDGLTest::Hex(kOdd)) << "row 9";
    EXPECT_EQ(At(0.25f, 0.06f), HUDGLTest::Hex(kOdd)) << "row 15";
    EXPECT_EQ(At(0.97f, 0.25f), HUDGLTest::Hex(kThumb)) << "thumb at the bottom";
    EXPECT_EQ(At(0.97f, 0.75f), HUDGLTest::Hex(kTrack)) << "track above it";
}

// A cell's text is drawn in the foreground colour, or in the selected
// rows' one (yellow by default) on a selected row; a row without text
// shows only its background.
TEST_F(RendererHUDListGL, CellTextsTakeTheirRowsForeground)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));
    list->ListSetTextFont(font);
    list->SetForegroundColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    list->ListSetTextHeight(0.8f);
    list->ListSetItemTextAt(1, 0, String("WWWW"));
    list->ListSetItemTextAt(2, 0, String("WWWW"));
    DrawFrame();
    EXPECT_GT(CountInRow(1, 0xFFFF00FFu), 20);
    EXPECT_EQ(CountInRow(1, 0xFFFFFFFFu), 0);
    EXPECT_GT(CountInRow(2, 0xFFFFFFFFu), 20);
    EXPECT_EQ(CountInRow(3, 0xFFFFFFFFu), 0);
    EXPECT_EQ(CountInRow(3, kOdd), kListGLWidth * 95 / 100 * kListGLHeight / 8);
    tree->Reset();
    font->Release();
}

// An icon is square on the screen: a row is 15 pixels high, so its icon is
// 15 pixels wide, at the left or right end of its cell by the column's
// alignment (the item area ends at pixel 152).
TEST_F(RendererHUDListGL, IconsSitAtTheirColumnsAlignedEnd)
{
    GFXTexture *icon = DeviceTest::PlainTexture(0x0000FFFFu);
    list->ListSetItemIconAt(3, 0, icon);
    list->ListSetColumnTextHorizontalAlignmentAt(0, HUDElement::kAlignmentRight);
    DrawFrame();
    EXPECT_NE(At(145.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "right end";
    EXPECT_EQ(At(130.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "left of the icon";
    EXPECT_EQ(At(3.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "left end";
    list->ListSetColumnTextHorizontalAlignmentAt(0, HUDElement::kAlignmentLeft);
    DrawFrame();
    EXPECT_NE(At(7.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "left end";
    EXPECT_EQ(At(22.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "right of the icon";
    EXPECT_EQ(At(145.0f / kListGLWidth, 0.56f), HUDGLTest::Hex(kOdd)) << "right end";
    tree->Reset();
    icon->Release();
}

} // namespace Tovarin::EngineCore
