#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"
#include "tests/graphics/resources/FontTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kDraw2DGLWidth = 160;
constexpr uint16_t kDraw2DGLHeight = 120;
constexpr uint32_t kDraw2DGLBackground = 0x000000FFu;

// The kernel's device started on OpenGL (Mesa under the test's X server),
// drawing 2D shapes and text into its window, read back whole.
class Draw2DGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kDraw2DGLWidth, kDraw2DGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        device->SetClearColor(GFXColor().SetR8G8B8A8(kDraw2DGLBackground));
        ASSERT_TRUE(device->Clear(true, true, false, true));
    }

    // The window's pixels as RGBA, bottom row first.
    void ReadBack()
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        aPixels.assign(size_t(kDraw2DGLWidth) * kDraw2DGLHeight, 0);
        std::vector<unsigned char> bytes(aPixels.size() * 4);
        gl.Finish();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, kDraw2DGLWidth, kDraw2DGLHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        for (size_t i = 0; i < aPixels.size(); ++i)
            aPixels[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                         uint32_t(bytes[4 * i + 2]) << 8 | 0xFFu;
    }
    uint32_t Pixel(int x, int y) const { return aPixels[size_t(y) * kDraw2DGLWidth + size_t(x)]; }

    static std::string Hex(uint32_t rgba)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", rgba);
        return text;
    }

    // Pixel columns and rows of a point of the 2D frame.
    static float PixelX(float x) { return (x + 1.0f) / 2.0f * kDraw2DGLWidth; }
    static float PixelY(float y) { return (y + 1.0f) / 2.0f * kDraw2DGLHeight; }

    // Every pixel of a box of the 2D frame, shrunk (positive margin) or
    // grown (negative) by some pixels, has the colour; the box's pixels are
    // counted when `ring` is set only outside the box itself, so a margin of
    // -2 checks a two-pixel band around the box.
    ::testing::AssertionResult BoxIs(Vector2 const &min, Vector2 const &max, int margin, uint32_t rgba,
                                     bool ring = false) const
    {
        int const x0 = int(std::floor(PixelX(min.x))) + margin, x1 = int(std::ceil(PixelX(max.x))) - margin;
        int const y0 = int(std::floor(PixelY(min.y))) + margin, y1 = int(std::ceil(PixelY(max.y))) - margin;
        for (int y = std::max(y0, 0); y < std::min(y1, int(kDraw2DGLHeight)); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, int(kDraw2DGLWidth)); ++x) {
                bool const inner = x >= x0 - margin && x < x1 + margin && y >= y0 - margin && y < y1 + margin;
                if (ring && inner)
                    continue;
                if (Pixel(x, y) != rgba)
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is "
                                                         << Hex(Pixel(x, y)) << ", not " << Hex(rgba);
            }
        return ::testing::AssertionSuccess();
    }

    // The pixel one in from each corner of a box shows the background.
    ::testing::AssertionResult CornersAreEmpty(Vector2 const &min, Vector2 const &max) const
    {
        int const xs[2] = {int(std::ceil(PixelX(min.x))) + 1, int(std::floor(PixelX(max.x))) - 2};
        int const ys[2] = {int(std::ceil(PixelY(min.y))) + 1, int(std::floor(PixelY(max.y))) - 2};
        for (int x : xs)
            for (int y : ys)
                if (Pixel(x, y) != kDraw2DGLBackground)
                    return ::testing::AssertionFailure()
                           << "corner pixel " << x << ", " << y << " is " << Hex(Pixel(x, y));
        return ::testing::AssertionSuccess();
    }

    GFXDevice *device = nullptr;
    std::vector<uint32_t> aPixels;
};

constexpr uint32_t kDraw2DGLRed = 0xFF0000FFu;
constexpr uint32_t kDraw2DGLGreen = 0x00FF00FFu;
constexpr uint32_t kDraw2DGLBlue = 0x0000FFFFu;
constexpr uint32_t kDraw2DGLYellow = 0xFFFF00FFu;
constexpr uint32_t kDraw2DGLWhite = 0xFFFFFFFFu;

} // namespace

// Two rectangles (one from the cached unit quad, one cropped and so written
// into the 2D buffer), a curved-corner rectangle, an ellipse and two lines
// of centred text land where the 2D layout puts them: inside each box its
// colour, around it the background; curved corners and the ellipse leave
// their box corners empty; each text line lies in its band, centred.
TEST_F(Draw2DGLFixture, ShapesAndCentredTextDrawWhereTheLayoutSays)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));

    auto const color = [](uint32_t rgba) { return GFXColor().SetR8G8B8A8(rgba); };
    Vector2 const rectMin(-0.9f, 0.4f), rectMax(-0.5f, 0.9f);
    // Cropped by a quarter on the left and the top: drawn from the 2D buffer.
    Vector2 const cropMin(-0.4f, 0.4f), cropMax(0.0f, 0.9f);
    Vector2 const cropKeptMin(-0.3f, 0.4f), cropKeptMax(0.0f, 0.775f);
    Vector2 const roundMin(0.1f, 0.4f), roundMax(0.5f, 0.9f);
    Vector2 const ellipseMin(0.6f, 0.4f), ellipseMax(0.95f, 0.9f);
    Vector2 const textMin(-0.9f, -0.9f), textMax(0.9f, 0.2f);
    float const textSize = 0.3f;

    ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    EXPECT_TRUE(device->Draw2DRectangle(rectMin, rectMax, 0.0f, true, color(kDraw2DGLRed), 0, nullptr, 0, 0,
                                        0, 0, 0, 0, 1, 1, 1, 1, 0));
    EXPECT_TRUE(device->Draw2DRectangle(cropMin, cropMax, 0.0f, true, color(kDraw2DGLYellow), 0, nullptr,
                                        0.25f, 0, 0.25f, 0, 0, 0, 1, 1, 1, 1, 0));
    EXPECT_TRUE(device->Draw2DRoundRectangle(roundMin, roundMax, 0.0f, true, color(kDraw2DGLGreen), 0,
                                             nullptr, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0.2f));
    EXPECT_TRUE(device->Draw2DEllipse(ellipseMin, ellipseMax, 0.0f, true, color(kDraw2DGLBlue), 0, nullptr, 0,
                                      0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0.0f, 6.2831855f));
    EXPECT_TRUE(device->Draw2DText(textMin, textMax, 0.0f, "Wide line\nok", true, false, font,
                                   color(kDraw2DGLWhite), 0, textSize, 0, 0, false, 0.0f, 0.0f, 0xFFFF,
                                   color(kDraw2DGLWhite), 0, 0xFFFF, 0, 0, 0, 0, 0.0f, 0.0f, false));
    EXPECT_TRUE(device->Draw2DEnd());
    ReadBack();
    font->Release();

    struct Box
    {
        char const *sName;
        Vector2 vMin, vMax;
        uint32_t iColor;
    } const boxes[] = {
        {"rectangle", rectMin, rectMax, kDraw2DGLRed},
        {"cropped rectangle", cropKeptMin, cropKeptMax, kDraw2DGLYellow},
    };
    for (Box const &b : boxes) {
        SCOPED_TRACE(b.sName);
        EXPECT_TRUE(BoxIs(b.vMin, b.vMax, 1, b.iColor));
        EXPECT_TRUE(BoxIs(b.vMin, b.vMax, -3, kDraw2DGLBackground, true));
    }

    // Curved corners of radius 0.2 in y units, limited to half the shorter
    // side on screen (an x length is a y length x the aspect): the middle
    // cross is filled, the box corners are not.
    float const aspect = float(kDraw2DGLHeight) / float(kDraw2DGLWidth);
    float const shortSide = std::min(aspect * (roundMax.x - roundMin.x), roundMax.y - roundMin.y);
    float const rx = std::min(aspect * 0.2f, shortSide / 2.0f), ry = rx / aspect;
    EXPECT_TRUE(
        BoxIs(Vector2(roundMin.x, roundMin.y + ry), Vector2(roundMax.x, roundMax.y - ry), 1, kDraw2DGLGreen));
    EXPECT_TRUE(
        BoxIs(Vector2(roundMin.x + rx, roundMin.y), Vector2(roundMax.x - rx, roundMax.y), 1, kDraw2DGLGreen));
    EXPECT_TRUE(BoxIs(roundMin, roundMax, -3, kDraw2DGLBackground, true));
    EXPECT_TRUE(CornersAreEmpty(roundMin, roundMax));

    // The ellipse: its inscribed box (half-axes / sqrt 2) is filled, its
    // box corners and surroundings are empty.
    Vector2 const centre((ellipseMin.x + ellipseMax.x) / 2, (ellipseMin.y + ellipseMax.y) / 2);
    Vector2 const half((ellipseMax.x - ellipseMin.x) / 2 * 0.7f, (ellipseMax.y - ellipseMin.y) / 2 * 0.7f);
    EXPECT_TRUE(BoxIs(Vector2(centre.x - half.x, centre.y - half.y),
                      Vector2(centre.x + half.x, centre.y + half.y), 1, kDraw2DGLBlue));
    EXPECT_TRUE(BoxIs(ellipseMin, ellipseMax, -3, kDraw2DGLBackground, true));
    EXPECT_TRUE(CornersAreEmpty(ellipseMin, ellipseMax));

    // Text: two lines of height H = 0.3 x the box height, centred as a
    // block: the upper line from the box middle up, the lower one below.
    float const boxHeight = textMax.y - textMin.y, lineHeight = boxHeight * textSize;
    float const middle = textMin.y + boxHeight / 2.0f;
    struct Line
    {
        char const *sName;
        float fBottom;
    } const lines[] = {{"upper line", middle}, {"lower line", middle - lineHeight}};
    float widths[2] = {};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(lines[k].sName);
        int const y0 = int(std::floor(PixelY(lines[k].fBottom))) + 1;
        int const y1 = int(std::ceil(PixelY(lines[k].fBottom + lineHeight))) - 1;
        int left = kDraw2DGLWidth, right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kDraw2DGLWidth; ++x)
                if ((Pixel(x, y) >> 8) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << "the line is drawn";
        widths[k] = float(right - left);
        float const centreX = PixelX((textMin.x + textMax.x) / 2.0f);
        EXPECT_NEAR((float(left) + float(right + 1)) / 2.0f, centreX, 3.0f) << "centred";
        EXPECT_GE(left, int(PixelX(textMin.x)));
        EXPECT_LE(right, int(PixelX(textMax.x)));
    }
    EXPECT_GT(widths[0], 2.0f * widths[1]) << "the longer line is on top";
    // Nothing above the upper line or below the lower line inside the text
    // box, nor around the box.
    EXPECT_TRUE(BoxIs(Vector2(textMin.x, middle + lineHeight), textMax, 1, kDraw2DGLBackground));
    EXPECT_TRUE(BoxIs(textMin, Vector2(textMax.x, middle - lineHeight), 1, kDraw2DGLBackground));
    EXPECT_TRUE(BoxIs(textMin, textMax, -3, kDraw2DGLBackground, true));
}
