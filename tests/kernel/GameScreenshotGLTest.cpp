#include "GameTestSupport.h"
#include "ScreenshotTestSupport.h"

#include "foundation/Buffer.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/ImageUtils.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// 30 pixels wide: BMP rows of 90 bytes are padded to 92.
constexpr uint16_t kShotWidth = 30;
constexpr uint16_t kShotHeight = 20;
constexpr uint32_t kShotBackground = 0x2040C0FFu;
constexpr uint32_t kShotCorner = 0xE03010FFu;

// The kernel's device on OpenGL (Mesa) with a game whose default user
// saves player files into a list; each frame is the background with the
// lower left quarter in another colour, so turns and flips show.
class GameScreenshotGL : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kShotWidth, kShotHeight, false, false, 0, false, nullptr, false, false,
                                 false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        game->Run();
        CaptureSavedFiles(game);
        DrawFrame();
    }

    void TearDown() override
    {
        kernel->SetCacheCreateFileCallback(nullptr, nullptr);
        game->SetOption(12, 0, true);
        GameFixture::TearDown();
    }

    void DrawFrame()
    {
        device->SetClearColor(GFXColor().SetR8G8B8A8(kShotBackground));
        ASSERT_TRUE(device->Clear(true, true, false, true));
        ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
        ASSERT_TRUE(device->Draw2DRectangle(Vector2(-1.0f, -1.0f), Vector2(0.0f, 0.0f), 0.0f, true,
                                            GFXColor().SetR8G8B8A8(kShotCorner), 0, nullptr, 0, 0, 0, 0, 0, 0,
                                            1, 1, 1, 1, 0));
        ASSERT_TRUE(device->Draw2DEnd());
        frame.iWidth = kShotWidth;
        frame.iHeight = kShotHeight;
        frame.aPixels.clear();
        for (uint16_t y = 0; y < kShotHeight; ++y)
            for (uint16_t x = 0; x < kShotWidth; ++x)
                frame.aPixels.push_back(DeviceTest::ReadTargetPixel(kernel->GetMainRenderTarget(), x, y) |
                                        0xFFu);
        // The corner's colour is whatever 2D drawing made of it; it only
        // has to differ from the background.
        ASSERT_EQ(frame.At(kShotWidth - 2, kShotHeight - 2), kShotBackground);
        ASSERT_FALSE(ShotNear(frame.At(2, 2), kShotBackground, 40));
    }

    GFXDevice *device = nullptr;
    ShotImage frame;
};

} // namespace

TEST_F(GameScreenshotGL, EachFormatHoldsTheFrame)
{
    struct Case
    {
        char const *sName;
        ShotImage (*pDecode)(std::vector<unsigned char> const &);
        int iTolerance;
        int iEdgeMargin;
    };
    Case const cases[] = {
        {"shot.bmp", DecodeBMP, 0, 0},
        {"shot.tga", DecodeTGA, 0, 0},
        // Colour is subsampled in 16-pixel blocks: lossy pictures are read
        // loosely, but still tell the corner from the background.
        {"shot.jpg", DecodeJPEG, 64, 3},
        {"SHOT.JPG", DecodeJPEG, 64, 3},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SavedFiles().clear();
        ASSERT_TRUE(game->TakeScreenshot(c.sName, false, 0, 0));
        ASSERT_EQ(SavedFiles().size(), 1u);
        EXPECT_EQ(SavedFiles()[0].sName, c.sName);
        ShotImage const image = c.pDecode(SavedFiles()[0].aBytes);
        ASSERT_EQ(image.iWidth, frame.iWidth);
        ASSERT_EQ(image.iHeight, frame.iHeight);
        int const m = c.iEdgeMargin;
        for (uint32_t y = 0; y < frame.iHeight; ++y)
            for (uint32_t x = 0; x < frame.iWidth; ++x) {
                // Lossy pictures are compared away from the corner's edges.
                bool const nearEdge =
                    std::abs(int(x) - kShotWidth / 2) < m || std::abs(int(y) - kShotHeight / 2) < m;
                if (!nearEdge) {
                    ASSERT_TRUE(ShotNear(image.At(x, y), frame.At(x, y), c.iTolerance)) << x << ", " << y;
                }
            }
    }
}

TEST_F(GameScreenshotGL, BitmapHeaderAndPaddedRows)
{
    ASSERT_TRUE(game->TakeScreenshot("shot.bmp", false, 0, 0));
    std::vector<unsigned char> const &b = SavedFiles().at(0).aBytes;
    uint32_t const image = 92u * kShotHeight;
    ASSERT_EQ(b.size(), 54u + image);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(ShotLE32(b, 2), 54u + image);
    EXPECT_EQ(ShotLE32(b, 6), 0u);
    EXPECT_EQ(ShotLE32(b, 10), 54u);
    EXPECT_EQ(ShotLE32(b, 14), 40u);
    EXPECT_EQ(ShotLE32(b, 18), uint32_t(kShotWidth));
    EXPECT_EQ(ShotLE32(b, 22), uint32_t(kShotHeight));
    EXPECT_EQ(ShotLE16(b, 26), 1u);
    EXPECT_EQ(ShotLE16(b, 28), 24u);
    EXPECT_EQ(ShotLE32(b, 30), 0u);
    EXPECT_EQ(ShotLE32(b, 34), image);
    for (size_t i = 38; i < 54; ++i)
        EXPECT_EQ(b[i], 0) << i;
    // The two padding bytes of each row are zero.
    for (uint32_t y = 0; y < kShotHeight; ++y) {
        EXPECT_EQ(b[54 + y * 92 + 90], 0);
        EXPECT_EQ(b[54 + y * 92 + 91], 0);
    }
}

TEST_F(GameScreenshotGL, SizesAndTurns)
{
    struct Case
    {
        char const *sName;
        uint32_t iRotationOption; // 1: -90, 2: 180, 3: 90 degrees
        uint16_t iWidth, iHeight; // requested
        uint32_t iOutWidth, iOutHeight;
        // Where the frame's lower left corner colour ends up: a pixel inside
        // it, and one that holds the background.
        uint32_t iCornerX, iCornerY, iOtherX, iOtherY;
    };
    Case const cases[] = {
        {"as drawn", 0, 0, 0, 30, 20, 2, 2, 27, 17},
        {"one side equal: no resize", 0, 15, 20, 30, 20, 2, 2, 27, 17},
        {"resized", 0, 16, 10, 16, 10, 1, 1, 14, 8},
        {"half turn", 2, 0, 0, 30, 20, 27, 17, 2, 2},
        {"quarter turn clockwise", 1, 0, 0, 20, 30, 2, 27, 17, 2},
        {"quarter turn counterclockwise", 3, 0, 0, 20, 30, 17, 2, 2, 27},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        game->SetOption(12, c.iRotationOption, true);
        SavedFiles().clear();
        ASSERT_TRUE(game->TakeScreenshot("turn.bmp", false, c.iWidth, c.iHeight));
        ShotImage const image = DecodeBMP(SavedFiles().at(0).aBytes);
        EXPECT_EQ(image.iWidth, c.iOutWidth);
        EXPECT_EQ(image.iHeight, c.iOutHeight);
        EXPECT_TRUE(ShotNear(image.At(c.iCornerX, c.iCornerY), frame.At(2, 2), 2));
        EXPECT_TRUE(ShotNear(image.At(c.iOtherX, c.iOtherY), kShotBackground, 2));
    }
}

// A resized picture is never larger than the device's largest texture: a
// side beyond it is refused with a warning before anything is allocated.
// The frame as drawn is taken whatever its size.
TEST_F(GameScreenshotGL, PicturesLargerThanTheDeviceDrawsAreRefused)
{
    device->GetCaps().maxTextureSize = 24;
    struct Case
    {
        uint16_t iWidth, iHeight;
        bool bTaken;
        uint32_t iOutWidth, iOutHeight;
    };
    Case const cases[] = {
        {24, 24, true, 24, 24}, {25, 10, false, 0, 0},     {10, 25, false, 0, 0},
        {0, 0, true, 30, 20},   {65535, 20, true, 30, 20}, {65535, 65535, false, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iWidth) + " x " + std::to_string(c.iHeight));
        SavedFiles().clear();
        EXPECT_EQ(game->TakeScreenshot("big.bmp", false, c.iWidth, c.iHeight), c.bTaken);
        ASSERT_EQ(SavedFiles().size(), c.bTaken ? 1u : 0u);
        if (c.bTaken) {
            ShotImage const image = DecodeBMP(SavedFiles()[0].aBytes);
            EXPECT_EQ(image.iWidth, c.iOutWidth);
            EXPECT_EQ(image.iHeight, c.iOutHeight);
        }
    }
    EXPECT_EQ(CountLines('W', LogCategory::kRendering,
                         "Refused screenshot 'big.bmp' : 25x10 is larger than the device draws (24)"),
              1);
    EXPECT_EQ(CountLines('W', LogCategory::kRendering,
                         "Refused screenshot 'big.bmp' : 65535x65535 is larger than the device draws (24)"),
              1);
}

TEST_F(GameScreenshotGL, NamesAndDeliveries)
{
    static std::vector<std::string> cacheNames;
    cacheNames.clear();
    kernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &, void *) {
            cacheNames.push_back(name.GetBuffer());
            return true;
        },
        nullptr);
    struct Case
    {
        char const *sName;
        bool bToCache;
        bool bResult;
        size_t iSaved;
        size_t iCached;
    };
    Case const cases[] = {
        {"shot.png", false, false, 0, 0}, {"shot", false, false, 0, 0},    {"shot", true, true, 0, 1},
        {"shot.bmp", true, true, 0, 1},   {"shot.tga", false, true, 1, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SavedFiles().clear();
        cacheNames.clear();
        EXPECT_EQ(game->TakeScreenshot(c.sName, c.bToCache, 0, 0), c.bResult);
        EXPECT_EQ(SavedFiles().size(), c.iSaved);
        EXPECT_EQ(cacheNames.size(), c.iCached);
    }
    // A name without extension is cached as a TGA file.
    cacheNames.clear();
    ASSERT_TRUE(game->TakeScreenshot("plain", true, 0, 0));
    ASSERT_EQ(cacheNames.size(), 1u);
    EXPECT_NE(cacheNames[0].find("plain.tga"), std::string::npos);

    // Without a player file callback nothing is taken, not even into the cache.
    game->SetPlayerFileSaveCallback(nullptr, nullptr);
    cacheNames.clear();
    EXPECT_FALSE(game->TakeScreenshot("shot.bmp", true, 0, 0));
    EXPECT_TRUE(cacheNames.empty());
}

} // namespace Tovarin::EngineCore::KernelTest
