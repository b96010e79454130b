#include "graphics/resources/GFXPixelMap.h"
#include "BufferTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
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
        SetTextureCaps();
        ASSERT_TRUE(GFXPixelMap::Create(&pMap));
        ASSERT_TRUE(pMap->Resize(8, 8));
        ASSERT_TRUE(pMap->Lock());
    }
    void TearDown() override
    {
        kernel->SetCacheCreateFileCallback(nullptr, nullptr);
        pMap->Release();
        BufferFixture::TearDown();
    }
    Pixel At(uint32_t x, uint32_t y) const
    {
        uint8_t const *p = pMap->GetPixels() + (y * pMap->GetWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    static GFXColor Colour(uint32_t rgba) { return GFXColor().SetR8G8B8A8(rgba); }
    // Every pixel of the map equal to `p` except those listed.
    void ExpectOnly(std::vector<std::pair<uint32_t, uint32_t>> const &set, Pixel on, Pixel off,
                    char const *what) const
    {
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
        pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
        pMap->SetPenMode(GFXPixelMap::kPenNone);
        pMap->SetFillMode(GFXPixelMap::kFillSolid);
        pMap->SetFillColor(Colour(rgba));
        pMap->DrawRectangle(0, 0, 7, 7);
        pMap->SetPenMode(GFXPixelMap::kPenSolid);
        pMap->SetFillMode(GFXPixelMap::kFillNone);
    }

    GFXPixelMap *pMap = nullptr;
    std::map<std::string, std::vector<unsigned char>> oCache;
};

TEST_F(PixelMapTest, SizesAreLimitedAndDrawingNeedsTheLock)
{
    ASSERT_TRUE(pMap->Resize(5, 3000));
    EXPECT_EQ(pMap->GetWidth(), 8);
    EXPECT_EQ(pMap->GetHeight(), 2048);
    EXPECT_EQ(pMap->GetTexture()->GetHeight(), 2048);
    ASSERT_TRUE(pMap->Resize(8, 8));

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
    EXPECT_EQ((std::array<uint16_t, 4>{a.iMinX, a.iMinY, a.iEndX, a.iEndY}),
              (std::array<uint16_t, 4>{2, 1, 7, 4}));
    EXPECT_EQ(At(2, 3), (Pixel{1, 2, 3, 4}));
}

TEST_F(PixelMapTest, BlendModesWriteAsTheyShould)
{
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
        pMap->SetPixel(0, 0, Colour(0x0000C8FF));
        pMap->SetBlendMode(c.iMode);
        pMap->SetPenColor(Colour(0xC8000080));
        pMap->DrawLine(0, 0, 0, 0);
        EXPECT_EQ(At(0, 0), c.oResult) << int(c.iMode);
    }
}

TEST_F(PixelMapTest, LinesRectanglesAndStampsCoverTheirPixels)
{
    Pixel const white{255, 255, 255, 255};
    Pixel const none{0, 0, 0, 0};
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    pMap->DrawLine(0, 0, 4, 2);
    ExpectOnly({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, white, none, "shallow line");

    Clear(0);
    pMap->DrawLine(1, 5, 2, 1);
    ExpectOnly({{1, 5}, {1, 4}, {1, 3}, {2, 2}, {2, 1}}, white, none, "steep line");

    // A 1 x 1 outline writes its pixel four times.
    Clear(0);
    pMap->SetFillMode(GFXPixelMap::kFillSolid);
    pMap->SetFillColor(Colour(0x0A0A0A0A));
    pMap->SetPenMode(GFXPixelMap::kPenNone);
    pMap->SetBlendMode(GFXPixelMap::kBlendAdd);
    pMap->DrawRectangle(0, 0, 7, 7);
    pMap->SetFillMode(GFXPixelMap::kFillNone);
    pMap->SetPenMode(GFXPixelMap::kPenSolid);
    pMap->SetPenColor(Colour(0x01010101));
    pMap->DrawRectangle(3, 3, 3, 3);
    EXPECT_EQ(At(3, 3), (Pixel{14, 14, 14, 14}));
    EXPECT_EQ(At(4, 4), (Pixel{10, 10, 10, 10}));

    // A 3 x 3 brush with origin (1, 1) stamped at (0, 0).
    pMap->SetBlendMode(GFXPixelMap::kBlendReplace);
    for (uint16_t y = 0; y < 3; ++y)
        for (uint16_t x = 0; x < 3; ++x)
            pMap->SetPixel(uint16_t(5 + x), uint16_t(5 + y), Colour(0x10000000u * (y * 3 + x + 1) | 0xFF));
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("Dot"), 7, 7, 5, 5));
    EXPECT_EQ(*pMap->GetBrushWidth(String("Dot")), 3);
    pMap->SetBrushOrigin(String("Dot"), 1, 9);
    EXPECT_EQ(*pMap->GetBrushOriginY(String("Dot")), 2);
    pMap->SetBrushOrigin(String("Dot"), 1, 1);
    pMap->SetPenMode(GFXPixelMap::kPenBrush);
    pMap->SetPenBrush(String("Dot"));
    pMap->SetPenColor(Colour(0xFFFFFFFF));
    pMap->DrawPoint(0, 0);
    EXPECT_EQ(At(0, 0), (Pixel{0x50, 0, 0, 0xFF}));
    EXPECT_EQ(At(1, 0), (Pixel{0x60, 0, 0, 0xFF}));
    EXPECT_EQ(At(0, 1), (Pixel{0x80, 0, 0, 0xFF}));
    EXPECT_EQ(At(1, 1), (Pixel{0x90, 0, 0, 0xFF}));
    EXPECT_EQ(At(2, 0), (Pixel{10, 10, 10, 10}));
    EXPECT_EQ(pMap->GetBrushWidth(String("None")), nullptr);
    pMap->DestroyBrush(String("Dot"));
    EXPECT_EQ(pMap->GetBrushCount(), 0u);
}

TEST_F(PixelMapTest, BoxFilterKeepsAFlatMapFlat)
{
    Clear(0x6496C8FA);
    pMap->ApplyFilterBox(1);
    Pixel const before{0x64, 0x96, 0xC8, 0xFA};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (int i = 0; i < 4; ++i)
                EXPECT_GE(At(x, y)[i] + 1, before[i]) << x << "," << y;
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
            auto &cache = *static_cast<std::map<std::string, std::vector<unsigned char>> *>(user);
            cache[name.GetBuffer()] =
                std::vector<unsigned char>(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        &oCache);

    struct
    {
        char const *sName;
        bool bSaved;
    } const cases[] = {{"Logo", true}, {"Logo.png", false}, {"../Logo", false}};
    for (auto const &c : cases)
        EXPECT_EQ(pMap->SaveToTexture(String(c.sName)), c.bSaved) << c.sName;

    ASSERT_EQ(oCache.size(), 1u);
    ASSERT_EQ(oCache.begin()->first,
              std::string(Kernel::BuildCompleteFileNameForCaching("Logo.tga").GetBuffer()));
    std::vector<unsigned char> const &file = oCache.begin()->second;
    uint32_t w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(ImageUtils::ReadHeaderInfosTGA(file.data(), uint32_t(file.size()), w, h, bpp));
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(bpp, 4u);
    std::vector<unsigned char> decoded(8 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecompressTGA(file.data(), uint32_t(file.size()), 8, 8, decoded.data()));
    EXPECT_EQ(std::vector<unsigned char>(decoded.begin() + 4, decoded.begin() + 8),
              (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(std::vector<unsigned char>(decoded.end() - 4, decoded.end()),
              (std::vector<unsigned char>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST_F(PixelMapTest, TheFileHoldsTheSize)
{
    std::string const dir = oFolder / "work/Resources/PixelMaps/";
    std::filesystem::create_directories(dir);
    kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    File file;
    ASSERT_TRUE(file.OpenForSave((dir + "Canvas.pmp").c_str(), true));
    file << String("NcX") << uint8_t(1) << uint32_t(77) << uint16_t(32) << uint16_t(16);
    ASSERT_TRUE(file.Close());
    Resource *r = kernel->GetResourceFactory()->GetResource(Resource::kTypePixelMap, String("Canvas"));
    ASSERT_NE(r, nullptr);
    auto *canvas = static_cast<GFXPixelMap *>(r);
    EXPECT_EQ(canvas->GetWidth(), 32);
    EXPECT_EQ(canvas->GetHeight(), 16);
    ASSERT_TRUE(canvas->Save(String((dir + "Copy.pmp").c_str())));
    EXPECT_EQ(FileTestSupport::ReadAll(dir + "Copy.pmp"), FileTestSupport::ReadAll(dir + "Canvas.pmp"));
    r->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
