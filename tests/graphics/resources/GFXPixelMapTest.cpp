/*
 * Checks drawing, brushes, filters, saving and loading of a pixel map, a picture in memory that is
 * drawn on by the processor and uploaded to a texture. The fixture hands over an 8 x 8 map that is
 * already locked, because drawing has no effect without the lock. Tests draw, then read single
 * pixels back through At and compare them with figures worked out by hand. Unlock(true) uploads
 * the changes, and SaveToTexture passes the encoded picture to a cache callback, which the tests
 * point at oCache.
 */
#include "graphics/resources/GFXPixelMap.h"
#include "BufferTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Pixel = std::array<uint8_t, 4>;

class PixelMapTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        // The device limits set here decide the largest map and brush image, 2048 in the tests
        // below, so they must be in place before the map is created.
        SetTextureCaps();
        ASSERT_TRUE(GFXPixelMap::Create(&pMap));
        ASSERT_TRUE(pMap->Resize(8, 8));
        ASSERT_TRUE(pMap->Lock());
    }
    void TearDown() override
    {
        // The callback was given the address of oCache, which dies with this test object, so it is
        // taken away while the kernel is still there.
        kernel->SetCacheCreateFileCallback(nullptr, nullptr);
        pMap->Release();
        BufferFixture::TearDown();
    }
    // Pixels lie row by row, four bytes each in the order red, green, blue, alpha. There is no
    // bounds check, so x and y must lie inside the map.
    Pixel At(uint32_t x, uint32_t y) const
    {
        uint8_t const *p = pMap->GetPixels() + (y * pMap->GetWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Takes 0xRRGGBBAA: 0x01020304 reads back through At as {1, 2, 3, 4}.
    static GFXColor Colour(uint32_t rgba) { return GFXColor().SetR8G8B8A8(rgba); }
    // Every pixel of the map equal to `p` except those listed.
    void ExpectOnly(std::vector<std::pair<uint32_t, uint32_t>> const &set, Pixel on, Pixel off,
                    char const *what) const
    {
        // An empty list asks that the whole map equals `off`.
        for (uint32_t y = 0; y < pMap->GetHeight(); ++y)
            for (uint32_t x = 0; x < pMap->GetWidth(); ++x) {
                bool listed = false;
                for (auto const &xy : set)
                    listed = listed || (xy.first == x && xy.second == y);
                EXPECT_EQ(At(x, y), listed ? on : off) << what << " at " << x << "," << y;
            }
    }

    // Sets every pixel to `rgba` and leaves pen, fill and blend modes as
    // after construction.
    void Clear(uint32_t rgba)
    {
        // Replace mode makes the result independent of the old pixels and of the alpha in `rgba`.
        // It stays set afterwards, as do the fill colour and the pen colour, so a test that needs
        // others sets them after this call.
        pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
        pMap->SetPenMode(GFXPixelMap::kPenNone);
        pMap->SetFillMode(GFXPixelMap::kFillSolid);
        pMap->SetFillColor(Colour(rgba));
        // Both corners are included, so 0 to 7 covers the fixture's 8 x 8 map and no more.
        pMap->DrawRectangle(0, 0, 7, 7);
        pMap->SetPenMode(GFXPixelMap::kPenSolid);
        pMap->SetFillMode(GFXPixelMap::kFillNone);
    }

    GFXPixelMap *pMap = nullptr;
    // Encoded files by name, filled by the cache callbacks through their user pointer.
    std::map<std::string, std::vector<unsigned char>> oCache;
};

TEST_F(PixelMapTest, SizesAreLimitedAndDrawingNeedsTheLock)
{
    // A request outside the limits is adjusted, not refused: 5 is raised to 8 and 3000 is cut to
    // 2048. The texture has to follow the adjusted size.
    ASSERT_TRUE(pMap->Resize(5, 3000));
    EXPECT_EQ(pMap->GetWidth(), 8);
    EXPECT_EQ(pMap->GetHeight(), 2048);
    EXPECT_EQ(pMap->GetTexture()->GetHeight(), 2048);
    ASSERT_TRUE(pMap->Resize(8, 8));

    // Unlocks without an upload; the three calls that follow must then leave the pixels as they
    // were.
    pMap->Unlock(false);
    pMap->SetPixel(1, 1, Colour(0xFF0000FF));
    pMap->DrawLine(0, 0, 7, 7);
    pMap->DrawRectangle(0, 0, 7, 7);
    ExpectOnly({}, {}, {0, 0, 0, 0}, "unlocked");

    // After an upload the changed area grows from empty.
    ASSERT_TRUE(pMap->Lock());
    pMap->Unlock(true);
    ASSERT_TRUE(pMap->Lock());
    pMap->SetPixel(2, 3, Colour(0x01020304));
    pMap->SetPixel(6, 1, Colour(0x01020304));
    GFXPixelMap::Area const &a = pMap->GetChangedArea();
    // The minimum is included and the end is not. Pixels (2, 3) and (6, 1) give x from 2 to 7 and
    // y from 1 to 4, each end being the largest coordinate plus one.
    EXPECT_EQ((std::array<uint16_t, 4>{a.iMinX, a.iMinY, a.iEndX, a.iEndY}),
              (std::array<uint16_t, 4>{2, 1, 7, 4}));
    EXPECT_EQ(At(2, 3), (Pixel{1, 2, 3, 4}));
}

TEST_F(PixelMapTest, BlendModesWriteAsTheyShould)
{
    // The target is (0, 0, 200, 255) and the pen (200, 0, 0, 128). Add gives 200 + 0 and 0 + 200,
    // with alpha 128 + 255 held at 255; the subtracting mode leaves an alpha of 255 - 128 = 127.
    // The multiply row repeats the float arithmetic, so its truncation falls the same way. Mode 6
    // matches none of the modes above it and leaves the target unchanged.
    struct
    {
        uint8_t iMode;
        Pixel oResult;
    } const cases[] = {
        {GFXPixelMap::kBlendAlpha, {100, 0, 100, 255}},
        {GFXPixelMap::kBlendReplace, {200, 0, 0, 128}},
        {GFXPixelMap::kBlendMultiply, {0, 0, 0, uint8_t(((128 / 255.0f) * (255 / 255.0f)) * 255.0f)}},
        {GFXPixelMap::kBlendAdd, {200, 0, 200, 255}},
        {GFXPixelMap::kBlendAlphaAdd, {100, 0, 100, 255}},
        {GFXPixelMap::kBlendAlphaSub, {100, 0, 100, 127}},
        {6, {0, 0, 200, 255}},
    };
    for (auto const &c : cases) {
        // SetPixel has to store the colour plainly, whatever blend mode the last round left: after
        // multiply the pixel's blue is 0, and the add case needs it back at 200.
        pMap->SetPixel(0, 0, Colour(0x0000C8FF));
        pMap->SetBlendMode(c.iMode);
        pMap->SetPenColor(Colour(0xC8000080));
        // A line whose ends coincide writes its pixel once, so the blend is applied a single time.
        pMap->DrawLine(0, 0, 0, 0);
        EXPECT_EQ(At(0, 0), c.oResult) << int(c.iMode);
    }
}

TEST_F(PixelMapTest, LinesRectanglesAndStampsCoverTheirPixels)
{
    Pixel const white{255, 255, 255, 255};
    Pixel const none{0, 0, 0, 0};
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    // Both ends are drawn. The line rises one row in two columns, and exact halves stay on the
    // earlier row: at x = 1 the height is 0.5 and the pixel is at y = 0.
    pMap->DrawLine(0, 0, 4, 2);
    ExpectOnly({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, white, none, "shallow line");

    Clear(0);
    // This line is longer in y, so it steps by rows and puts one pixel in each. At y = 3 the exact
    // x is 1.5, and the tie stays on column 1.
    pMap->DrawLine(1, 5, 2, 1);
    ExpectOnly({{1, 5}, {1, 4}, {1, 3}, {2, 2}, {2, 1}}, white, none, "steep line");

    // A 1 x 1 outline writes its pixel four times.
    Clear(0);
    pMap->SetFillMode(GFXPixelMap::kFillSolid);
    pMap->SetFillColor(Colour(0x0A0A0A0A));
    pMap->SetPenMode(GFXPixelMap::kPenNone);
    // Add mode makes repeated writes countable: the fill brings each channel to 10, and each pass
    // of the pen adds 1.
    pMap->SetBlendMode(GFXPixelMap::kBlendAdd);
    pMap->DrawRectangle(0, 0, 7, 7);
    pMap->SetFillMode(GFXPixelMap::kFillNone);
    pMap->SetPenMode(GFXPixelMap::kPenSolid);
    pMap->SetPenColor(Colour(0x01010101));
    pMap->DrawRectangle(3, 3, 3, 3);
    // The four sides of the outline fall on the same pixel, so it gets 10 + 4 x 1 = 14, while a
    // pixel off the outline stays at 10.
    EXPECT_EQ(At(3, 3), (Pixel{14, 14, 14, 14}));
    EXPECT_EQ(At(4, 4), (Pixel{10, 10, 10, 10}));

    // A 3 x 3 brush with origin (1, 1) stamped at (0, 0).
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    // Numbers the nine pixels 1 to 9 in the red channel, 0x10 to 0x90, so that each stamped pixel
    // tells which brush pixel it came from.
    for (uint16_t y = 0; y < 3; ++y)
        for (uint16_t x = 0; x < 3; ++x)
            pMap->SetPixel(uint16_t(5 + x), uint16_t(5 + y), Colour(0x10000000u * (y * 3 + x + 1) | 0xFF));
    // The corners are given in reverse order, and the brush must still be 3 x 3.
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("Dot"), 7, 7, 5, 5));
    EXPECT_EQ(*pMap->GetBrushWidth(String("Dot")), 3);
    // An origin outside the brush is held to its last row: 9 becomes 2 for a height of 3.
    pMap->SetBrushOrigin(String("Dot"), 1, 9);
    EXPECT_EQ(*pMap->GetBrushOriginY(String("Dot")), 2);
    pMap->SetBrushOrigin(String("Dot"), 1, 1);
    pMap->SetPenMode(GFXPixelMap::kPenBrush);
    pMap->SetPenBrush(String("Dot"));
    pMap->SetPenColor(Colour(0xFFFFFFFF));
    // The brush pixel at the origin lands on the drawn point, so the top row and left column of
    // the brush fall outside the map and are clipped. Map pixel (1, 0) shows brush pixel (2, 1),
    // number 1 x 3 + 2 + 1 = 6, hence 0x60.
    pMap->DrawPoint(0, 0);
    EXPECT_EQ(At(0, 0), (Pixel{0x50, 0, 0, 0xFF}));
    EXPECT_EQ(At(1, 0), (Pixel{0x60, 0, 0, 0xFF}));
    EXPECT_EQ(At(0, 1), (Pixel{0x80, 0, 0, 0xFF}));
    EXPECT_EQ(At(1, 1), (Pixel{0x90, 0, 0, 0xFF}));
    EXPECT_EQ(At(2, 0), (Pixel{10, 10, 10, 10}));
    // The brush getters return a pointer so that an unknown name can be told from a real value;
    // test it before reading through it.
    EXPECT_EQ(pMap->GetBrushWidth(String("None")), nullptr);
    pMap->DestroyBrush(String("Dot"));
    EXPECT_EQ(pMap->GetBrushCount(), 0u);
}

TEST_F(PixelMapTest, BoxFilterKeepsAFlatMapFlat)
{
    // Each box's weights sum to one, also when a smaller box ran before it;
    // truncation may take one off per pass.
    for (uint16_t radius : {1, 2}) {
        Clear(0x6496C8FA);
        // Running the smaller box first shows whether anything of its weights is left over in the
        // larger one.
        if (radius == 2)
            pMap->ApplyFilterBox(1);
        pMap->ApplyFilterBox(radius);
        Pixel const before{0x64, 0x96, 0xC8, 0xFA};
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                for (int i = 0; i < 4; ++i) {
                    // The sum is computed as int, so adding the tolerance of 2 cannot wrap in a
                    // byte. The upper bound is strict: a flat map must not get brighter.
                    EXPECT_GE(At(x, y)[i] + 2, before[i]) << radius << ": " << x << "," << y;
                    EXPECT_LE(At(x, y)[i], before[i]) << radius << ": " << x << "," << y;
                }
    }
}

// Filters beyond the largest radius are refused with a warning and leave
// the map as it was. A box of radius 16 over one white pixel on black spreads
// it to 1 / 33^2 of 255 everywhere, which truncates to 0.
TEST_F(PixelMapTest, FiltersOfTooLargeARadiusAreRefused)
{
    // Exactly the weights a radius of 17 needs, since 2 x 17 + 1 = 35. For radius 65535 the array
    // is far too short, so the refusal has to come before the weights are read.
    std::vector<float> const weights(35 * 35, 1.0f / (35 * 35));
    struct
    {
        uint16_t iRadius;
        bool bCustom;
        bool bApplied;
    } const cases[] = {
        {16, false, true}, {17, false, false}, {65535, false, false}, {17, true, false}, {65535, true, false}};
    for (auto const &c : cases) {
        Clear(0x000000FF);
        pMap->SetPixel(3, 3, Colour(0xFFFFFFFF));
        ASSERT_EQ(At(3, 3)[0], 0xFF);
        // Radii 17 and 65535 each occur twice, as a box and as a custom kernel, with the same
        // message. Without this line the box's warning would satisfy the check for the custom
        // kernel.
        Lines().clear();
        if (c.bCustom)
            pMap->ApplyCustomKernel(c.iRadius, weights.data());
        else
            pMap->ApplyFilterBox(c.iRadius);
        EXPECT_EQ(At(3, 3)[0], c.bApplied ? 0 : 0xFF) << c.iRadius;
        EXPECT_EQ(Logged('W', "Refused pixel map filter of radius " + std::to_string(c.iRadius)), !c.bApplied)
            << c.iRadius;
    }
}

// Laplace and sharpen on a flat map with one brighter pixel: each channel
// is filtered on its own, edges repeat, sums are clamped to 0..1 and
// truncated (so values may land one below the exact figure).
TEST_F(PixelMapTest, LaplaceAndSharpenFilterEachChannel)
{
    struct
    {
        char const *sName;
        bool bLaplace;
        // Alpha is 255 all over the map, so it shows the flat case at full value: 8 x 255 - 8 x
        // 255 = 0 for laplace and 2 x 255 - 255 = 255 for sharpen.
        int iCentre, iNeighbour, iFar, iAlpha;
    } const cases[] = {
        // Centre 8 x 108 - 8 x 100; a neighbour 8 x 100 - (7 x 100 + 108) < 0.
        {"laplace", true, 64, 0, 0, 0},
        // Centre 2 x 108 - (8 x 100) / 8; a neighbour 2 x 100 - (7 x 100 + 108) / 8.
        {"sharpen", false, 116, 99, 100, 255},
    };
    for (auto const &c : cases) {
        Clear(0x64000000 | 0xFF);
        pMap->SetPixel(3, 3, Colour(0x6C0000FF));
        if (c.bLaplace)
            pMap->ApplyFilterLaplace();
        else
            pMap->ApplyFilterSharpen();
        auto near = [&c](int got, int want, char const *where) {
            EXPECT_TRUE(got == want || got == want - 1)
                << c.sName << " " << where << ": " << got << " for " << want;
        };
        near(At(3, 3)[0], c.iCentre, "centre");
        near(At(4, 3)[0], c.iNeighbour, "right neighbour");
        near(At(2, 2)[0], c.iNeighbour, "corner neighbour");
        // The corner tests the repeated edges: it has three real neighbours, and without
        // repetition laplace would give 8 x 100 - 3 x 100 = 500, clamped to 255 and not 0.
        near(At(0, 7)[0], c.iFar, "far corner");
        near(At(6, 0)[3], c.iAlpha, "alpha");
        // Green is 0 everywhere, so a value here would mean that red or alpha had leaked into it.
        EXPECT_EQ(At(5, 5)[1], 0) << c.sName;
    }
}

// A fill brush tiles in map coordinates, shifted by its origin, and is
// multiplied by the fill colour.
TEST_F(PixelMapTest, FillBrushTilesFromItsOrigin)
{
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    pMap->SetPixel(0, 0, Colour(0x100000FF));
    pMap->SetPixel(1, 0, Colour(0x200000FF));
    pMap->SetPixel(0, 1, Colour(0x300000FF));
    pMap->SetPixel(1, 1, Colour(0x400000FF));
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("Tile"), 0, 0, 1, 1));
    pMap->SetBrushOrigin(String("Tile"), 1, 0);
    // The brush has its own copy of the four pixels, so wiping the map does not change it.
    Clear(0);
    pMap->SetPenMode(GFXPixelMap::kPenNone);
    pMap->SetFillMode(GFXPixelMap::kFillBrush);
    pMap->SetFillBrush(String("Tile"));
    // White leaves the brush pixels unchanged in the product, so the loop below sees the tiling
    // alone.
    pMap->SetFillColor(Colour(0xFFFFFFFF));
    pMap->DrawRectangle(2, 5, 5, 6);
    uint8_t const texel[2][2] = {{0x10, 0x20}, {0x30, 0x40}};
    // The tile depends on the map position and not on the rectangle's corner. At (2, 5) the column
    // is (2 + 1) % 2 = 1 and the row 5 % 2 = 1, which gives 0x40.
    for (uint32_t y = 5; y <= 6; ++y)
        for (uint32_t x = 2; x <= 5; ++x)
            EXPECT_EQ(At(x, y), (Pixel{texel[y % 2][(x + 1) % 2], 0, 0, 0xFF})) << x << "," << y;
    EXPECT_EQ(At(1, 5), (Pixel{0, 0, 0, 0}));

    // A half-bright fill colour halves each texel (component product).
    pMap->SetFillColor(Colour(0x80808080));
    pMap->DrawRectangle(0, 0, 0, 0);
    // Map pixel (0, 0) takes brush column 1, so red is 0x20 x 0x80 / 255, about 16. The expected
    // value repeats the float steps so that both sides truncate alike.
    EXPECT_EQ(At(0, 0), (Pixel{uint8_t(((0x20 / 255.0f) * (0x80 / 255.0f)) * 255.0f), 0, 0,
                               uint8_t(((0xFF / 255.0f) * (0x80 / 255.0f)) * 255.0f)}));
    // An unknown fill brush fills nothing.
    Clear(0);
    pMap->SetFillMode(GFXPixelMap::kFillBrush);
    pMap->SetFillBrush(String("Gone"));
    pMap->DrawRectangle(0, 0, 7, 7);
    // Clear has switched the pen back on, so the outline is still drawn along the border; a pixel
    // well inside shows that the fill did nothing.
    EXPECT_EQ(At(4, 4), (Pixel{0, 0, 0, 0}));
}

// Brushes from texture files under the work path: the first of .ddz (refused),
// .dds, .pvr, .jpg and .tga that exists is used; 24-bit pixels gain an
// opaque alpha.
TEST_F(PixelMapTest, BrushesFromTextureFiles)
{
    std::string const textures = oFolder / "work/Pack/Resources/Textures/";
    std::filesystem::create_directories(textures);
    kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    // Twelve different bytes, so a swapped channel order or flipped rows would show in the stamped
    // pixels.
    unsigned char const rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(ImageUtils::WriteTGA((textures + "Stamp.tga").c_str(), 2, 2, 3, rgb, false, false));
    unsigned char const rgba[3 * 1 * 4] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    ASSERT_TRUE(ImageUtils::WriteTGA((textures + "Wide.tga").c_str(), 3, 1, 4, rgba, true, false));
    std::vector<unsigned char> photo(4 * 4 * 3, 0x80);
    ASSERT_TRUE(ImageUtils::WriteJPG((textures + "Photo.jpg").c_str(), 4, 4, 3, photo.data(), 90, false));
    {
        // Both files exist under one name. The .ddz is found first and refused, and the search
        // must not fall through to the .tga, so brush D fails.
        std::ofstream((textures + "Packed.ddz").c_str()) << "anything";
        std::ofstream((textures + "Packed.tga").c_str()) << "never read";
    }

    ASSERT_TRUE(pMap->CreateBrushFromTexture(String("A"), String("Pack/Stamp")));
    ASSERT_EQ(*pMap->GetBrushWidth(String("A")), 2);
    ASSERT_EQ(*pMap->GetBrushHeight(String("A")), 2);
    ASSERT_TRUE(pMap->CreateBrushFromTexture(String("B"), String("Pack/Wide")));
    EXPECT_EQ(*pMap->GetBrushWidth(String("B")), 3);
    ASSERT_TRUE(pMap->CreateBrushFromTexture(String("C"), String("Pack/Photo")));
    EXPECT_EQ(*pMap->GetBrushWidth(String("C")), 4);
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("D"), String("Pack/Packed")));
    EXPECT_EQ(CountLines('W', LogCategory::kNone,
                         "Could not open file '" + textures + "Packed.ddz' : unhandled compression type"),
              1);
    // A picture larger than the device's largest texture (2048 here) is
    // refused before its pixels get room.
    std::vector<unsigned char> wide(4096 * 4, 0x40);
    // A single row is enough, because the width of 4096 alone breaks the limit; the height of 1 is
    // fine.
    ASSERT_TRUE(ImageUtils::WriteTGA((textures + "Banner.tga").c_str(), 4096, 1, 4, wide.data(), true, false));
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("G"), String("Pack/Banner")));
    EXPECT_EQ(CountLines('W', LogCategory::kLoadSave,
                         "Refused brush image '" + textures + "Banner.tga' : 4096x1 is larger than the device takes"),
              1);
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("E"), String("Pack/Missing")));
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("F"), String("Stamp"))) << "outside the pack folder";
    // A failed creation must leave no half-made brush behind under its name.
    EXPECT_EQ(pMap->GetBrushWidth(String("D")), nullptr);
    EXPECT_EQ(pMap->GetBrushWidth(String("E")), nullptr);

    // Stamping shows the brush pixels as the file held them.
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    pMap->SetPenMode(GFXPixelMap::kPenBrush);
    pMap->SetPenBrush(String("A"));
    pMap->DrawPoint(0, 0);
    // Three-byte pixels come out in file order with alpha 255. Brush pixel (1, 1) is the fourth in
    // the file, hence 10, 11, 12.
    EXPECT_EQ(At(0, 0), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(At(1, 1), (Pixel{10, 11, 12, 255}));
    pMap->SetPenBrush(String("B"));
    pMap->DrawPoint(4, 4);
    EXPECT_EQ(At(4, 4), (Pixel{9, 8, 7, 6}));
    // The third pixel of the 3 x 1 brush. Its alpha is 0 and it is written all the same, because
    // replace mode ignores alpha.
    EXPECT_EQ(At(6, 4), (Pixel{1, 0, 0, 0}));
    pMap->SetPenBrush(String("C"));
    pMap->DrawPoint(0, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(At(1, 5)[i], 0x80, 2);
}

TEST_F(PixelMapTest, SavingToATextureWritesACacheFileThatDecodes)
{
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    pMap->SetPixel(1, 0, Colour(0x11223344));
    pMap->SetPixel(7, 7, Colour(0xAABBCCDD));
    pMap->Unlock(true);
    // The cache keeps what it is given.
    kernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *user) {
            // The lambda captures nothing, so the map reaches it through the user pointer given at
            // registration. The bytes are copied because the test reads them after the save has
            // returned.
            auto &cache = *static_cast<std::map<std::string, std::vector<unsigned char>> *>(user);
            cache[name.GetBuffer()] =
                std::vector<unsigned char>(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        &oCache);

    // A plain name is saved; an extension of .png and a path that climbs out of the folder are
    // refused.
    struct
    {
        char const *sName;
        bool bSaved;
    } const cases[] = {{"Logo", true}, {"Logo.png", false}, {"../Logo", false}};
    for (auto const &c : cases)
        EXPECT_EQ(pMap->SaveToTexture(String(c.sName)), c.bSaved) << c.sName;

    // The two refused names must not have reached the callback. The name without an extension was
    // given .tga.
    ASSERT_EQ(oCache.size(), 1u);
    ASSERT_EQ(oCache.begin()->first,
              std::string(Kernel::BuildCompleteFileNameForCaching("Logo.tga").GetBuffer()));
    std::vector<unsigned char> const &file = oCache.begin()->second;
    uint32_t w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(ImageUtils::ReadHeaderInfosTGA(file.data(), uint32_t(file.size()), w, h, bpp));
    ASSERT_EQ(w, 8u);
    // Counted in bytes per pixel, not bits, so 4 means that alpha was written too.
    ASSERT_EQ(bpp, 4u);
    std::vector<unsigned char> decoded(8 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecompressTGA(file.data(), uint32_t(file.size()), 8, 8, decoded.data()));
    // Pixel (1, 0) starts at byte 4 and pixel (7, 7) fills the last four of 256 bytes, so the two
    // checks together fix the row order and the channel order.
    EXPECT_EQ(std::vector<unsigned char>(decoded.begin() + 4, decoded.begin() + 8),
              (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(std::vector<unsigned char>(decoded.end() - 4, decoded.end()),
              (std::vector<unsigned char>{0xAA, 0xBB, 0xCC, 0xDD}));
}

// A ".jpg" name encodes JPEG; saving a texture that is loaded reloads it.
TEST_F(PixelMapTest, SavingAsJPEGAndReloadingTheLoadedTexture)
{
    Clear(0x3C78B4FF);
    pMap->Unlock(true);
    kernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *user) {
            auto &cache = *static_cast<std::map<std::string, std::vector<unsigned char>> *>(user);
            cache[name.GetBuffer()] =
                std::vector<unsigned char>(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        &oCache);
    ASSERT_TRUE(pMap->SaveToTexture(String("Shot.jpg")));
    ASSERT_EQ(oCache.size(), 1u);
    std::vector<unsigned char> const &jpeg = oCache.begin()->second;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ImageUtils::ReadHeaderInfosJPG(jpeg.data(), uint32_t(jpeg.size()), w, h));
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    // Three bytes per pixel, since JPEG carries no alpha.
    std::vector<unsigned char> rgb(8 * 8 * 3);
    ASSERT_TRUE(ImageUtils::DecompressJPG(jpeg.data(), uint32_t(jpeg.size()), 8, 8, rgb.data()));
    // A flat map compresses well, but the colour conversion still rounds, hence the tolerance of
    // 3.
    EXPECT_NEAR(rgb[0], 0x3C, 3);
    EXPECT_NEAR(rgb[1], 0x78, 3);
    EXPECT_NEAR(rgb[2], 0xB4, 3);
    EXPECT_FALSE(pMap->IsLocked()) << "encoding ends unlocked";

    // A texture "Logo" loaded from a 2 x 2 file; the file then grows (as the
    // cache would hand it back) and saving the map under that name reloads it.
    std::string const textures = oFolder / "work/Resources/Textures/";
    std::filesystem::create_directories(textures);
    kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    std::vector<unsigned char> small(2 * 2 * 4, 0x40), large(4 * 4 * 4, 0x80);
    ASSERT_TRUE(ImageUtils::WriteTGA((textures + "Logo.tga").c_str(), 2, 2, 4, small.data(), false, false));
    auto *logo = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypeTexture, String("Logo")));
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->GetWidth(), 2);
    // The callback stores into oCache and does not touch the folder, so the test itself replaces
    // the file on disk. The 4 x 4 size differs from both the old 2 x 2 and the map's 8 x 8, so a
    // width of 4 proves that the texture was read again from this file.
    ASSERT_TRUE(ImageUtils::WriteTGA((textures + "Logo.tga").c_str(), 4, 4, 4, large.data(), false, false));
    ASSERT_TRUE(pMap->SaveToTexture(String("Logo")));
    EXPECT_EQ(logo->GetWidth(), 4);
    logo->Release();
}

TEST_F(PixelMapTest, TheFileHoldsTheSize)
{
    std::string const dir = oFolder / "work/Resources/PixelMaps/";
    std::filesystem::create_directories(dir);
    kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    File file;
    ASSERT_TRUE(file.OpenForSave((dir + "Canvas.pmp").c_str(), true));
    // The order on disk is marker, version, a 32-bit value, then width before height. Unequal
    // sides make a swap visible.
    file << String("NcX") << uint8_t(1) << uint32_t(77) << uint16_t(32) << uint16_t(16);
    // The file must be closed before the factory opens it, so that what was written is on disk.
    ASSERT_TRUE(file.Close());
    Resource *r = kernel->GetResourceFactory()->GetResource(Resource::kTypePixelMap, String("Canvas"));
    ASSERT_NE(r, nullptr);
    auto *canvas = static_cast<GFXPixelMap *>(r);
    EXPECT_EQ(canvas->GetWidth(), 32);
    EXPECT_EQ(canvas->GetHeight(), 16);
    ASSERT_TRUE(canvas->Save(String((dir + "Copy.pmp").c_str())));
    // No getter here checks the 77, but the byte comparison does: the loader has to keep it and
    // the writer has to put it back.
    EXPECT_EQ(FileTestSupport::ReadAll(dir + "Copy.pmp"), FileTestSupport::ReadAll(dir + "Canvas.pmp"));
    r->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
