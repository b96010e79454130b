/*
 * Checks the video capture callbacks against synthetic cameras, from choosing a device and its
 * settings to the pixels that arrive. Calls go in by API id, and the results are read both from
 * the answers and from pVideo, the engine's capture state. Settings are stored first and a capture
 * then starts into a pixel map found by name. Frames reach that map only when a test delivers
 * them, until the capture is stopped.
 */
#include "tests/scriptapi/VideoTestCameras.h"
#include "tests/scriptapi/native/NativeResultFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_VideoTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using VideoTestSupport::VideoTexel;
using Record = KVRX::AIVariable;

namespace Id {
constexpr unsigned int getCaptureDeviceCount = 0x8B1DE6FDu;
constexpr unsigned int getCaptureDeviceNameAt = 0x7E8A3677u;
constexpr unsigned int setActiveCaptureDevice = 0xD178EFB3u;
constexpr unsigned int startCaptureToPixelMap = 0x016B6034u;
constexpr unsigned int stopCapture = 0x49492297u;
constexpr unsigned int getCaptureWidth = 0x97FEA7B8u;
constexpr unsigned int getCaptureHeight = 0x9B3D070Au;
constexpr unsigned int getCaptureHorizontalFlip = 0x6EBEE283u;
constexpr unsigned int setCaptureWidth = 0x59E05D94u;
constexpr unsigned int setCaptureHeight = 0xA92B7513u;
constexpr unsigned int setCaptureRate = 0x45B5601Bu;
constexpr unsigned int setCaptureHorizontalFlip = 0x78D303E1u;
} // namespace Id

// The shared synthetic cameras, and an 8 by 4 pixel map on the kernel's
// graphics device that the resource factory finds by its name.
class NativeVideo : public NativeResultFixture, protected VideoTestSupport::VideoTestCameras
{
protected:
    // The order matters: the cameras need the kernel made by the base fixture, and the device must
    // be initialised before its default render target is taken and the pixel map is sized.
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        StartCameras(pKernel);
        // Pixel maps live in textures of the kernel's device.
        GFXDevice *device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, false, 0, false, nullptr, false, false, false, false));
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        pScreen = static_cast<GFXPixelMap *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypePixelMap));
        ASSERT_NE(pScreen, nullptr);
        ASSERT_TRUE(pScreen->Resize(8, 4));
    }
    void TearDown() override
    {
        // The cameras stop while the pixel map still exists, and the map is released before the
        // base fixture goes. The null check matters because TearDown also runs when an assertion
        // ended SetUp early.
        StopCameras();
        if (pScreen != nullptr)
            pScreen->Release();
        NativeResultFixture::TearDown();
    }

    GFXPixelMap *pScreen = nullptr;
};

TEST_F(NativeVideo, DevicesAreListedAndSettingsClampedAsStored)
{
    // The count and Front's position are asked for instead of assumed, so the index checks follow
    // whatever the device list holds.
    uint32_t const count = pVideo->GetCaps().iDeviceCount;
    uint32_t const front = FrontIndex();
    EXPECT_EQ(Number(Id::getCaptureDeviceCount, {}), float(count));
    EXPECT_EQ(Text(Id::getCaptureDeviceNameAt, {front}), "Front");
    EXPECT_EQ(Text(Id::getCaptureDeviceNameAt, {front + 1 + 256}), "Back") << "the low byte chooses";
    EXPECT_EQ(Text(Id::getCaptureDeviceNameAt, {count}), "");

    // Covers both bounds and both conversions: 2000 is cut to 1024, -5 is raised to 0, 640.9 loses
    // its fraction and the text "320" is read as a number.
    struct SideCase
    {
        Record nGiven;
        uint16_t iStored;
    };
    for (SideCase const &c : {SideCase{Record(2000), 1024}, SideCase{Record(-5), 0},
                              SideCase{Record(640.9f), 640}, SideCase{Record("320"), 320}}) {
        Call(Id::setCaptureWidth, {c.nGiven});
        Call(Id::setCaptureHeight, {c.nGiven});
        EXPECT_EQ(pVideo->CaptureGetDesiredWidth(), c.iStored);
        EXPECT_EQ(pVideo->CaptureGetDesiredHeight(), c.iStored);
    }
    // Rates stay between 1 and 60 and lose their fraction, so 29.9 gives 29, while 0.5 ends at 1
    // and not at 0.
    struct RateCase
    {
        float fGiven;
        uint8_t iStored;
    };
    for (RateCase const &c : {RateCase{0.0f, 1}, RateCase{-3.0f, 1}, RateCase{100.0f, 60},
                              RateCase{29.9f, 29}, RateCase{0.5f, 1}}) {
        Call(Id::setCaptureRate, {c.fGiven});
        EXPECT_EQ(pVideo->CaptureGetDesiredRate(), c.iStored) << c.fGiven;
    }
    // Only the low byte is kept here too: 257 is 256 + 1, so device 1 is stored.
    Call(Id::setActiveCaptureDevice, {257});
    EXPECT_EQ(pVideo->CaptureGetDesiredDevice(), 1u);
    EXPECT_EQ(Answer(Id::getCaptureHorizontalFlip, {}), "true");
    // A nil argument reads as false and so turns the flip off.
    Call(Id::setCaptureHorizontalFlip, {Record()});
    EXPECT_EQ(Answer(Id::getCaptureHorizontalFlip, {}), "false");
    EXPECT_EQ(Answer(Id::getCaptureWidth, {}) + " " + Answer(Id::getCaptureHeight, {}), "0 0")
        << "no capture";
}

// The front camera's frames fill the pixel map, whose size the capture
// reports.
TEST_F(NativeVideo, CaptureFillsThePixelMapAndReportsItsSize)
{
    uint32_t const front = FrontIndex();
    Call(Id::setActiveCaptureDevice, {front});
    // Turned off so that the first frame arrives with its columns in source order.
    Call(Id::setCaptureHorizontalFlip, {false});
    EXPECT_EQ(Answer(Id::startCaptureToPixelMap, {pScreen->GetName().GetBuffer()}), "true");
    EXPECT_EQ(pFront->GetStartCount(), 1u);
    // The size comes from the 8 by 4 pixel map, not from a desired width and height.
    EXPECT_EQ(Answer(Id::getCaptureWidth, {}) + " " + Answer(Id::getCaptureHeight, {}), "8 4");
    EXPECT_EQ(pVideo->CaptureGetPixelMap(), pScreen);
    Call(Id::setActiveCaptureDevice, {front + 1});
    EXPECT_EQ(pVideo->CaptureGetDesiredDevice(), front) << "kept while capturing";

    DeliverAndUpdate(KnownFrame());
    // Each texel encodes its own position, so a swapped or shifted row or column shows up. The
    // last one, x = 7 and y = 3, is 71, 62, 3, 255, which still fits in bytes.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(PixelOf(pScreen, x, y), VideoTexel({uint8_t(10 * x + 1), uint8_t(20 * y + 2), 3, 255}))
                << x << ", " << y;
    Call(Id::setCaptureHorizontalFlip, {true});
    DeliverAndUpdate(KnownFrame());
    // The flip takes effect during the capture. Column 0 now shows source column 7, so red is 10 *
    // 7 + 1 = 71, while row 1 keeps its green of 20 + 2 = 22.
    EXPECT_EQ(PixelOf(pScreen, 0, 1), VideoTexel({71, 22, 3, 255}));

    EXPECT_EQ(Call(Id::stopCapture, {}), 0);
    EXPECT_EQ(pFront->GetStopCount(), 1u);
    EXPECT_EQ(Answer(Id::getCaptureWidth, {}) + " " + Answer(Id::getCaptureHeight, {}), "0 0");
    // The capture lets go of the map, but the test's own pointer stays valid until TearDown
    // releases it.
    EXPECT_EQ(pVideo->CaptureGetPixelMap(), nullptr);
}

TEST_F(NativeVideo, NamesThatGiveNoPixelMapFail)
{
    // An empty name and a missing argument end in the same warning, hence the count of 2, while an
    // unknown name gets a warning of its own.
    EXPECT_EQ(Answer(Id::startCaptureToPixelMap, {""}), "false");
    EXPECT_EQ(Answer(Id::startCaptureToPixelMap, {}), "false");
    EXPECT_EQ(CountLines('W', "Bad resource file name"), 2);
    EXPECT_EQ(Answer(Id::startCaptureToPixelMap, {"Nowhere"}), "false");
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 1);
    EXPECT_FALSE(pVideo->IsCapturing());
}

} // namespace AINativeAPI_VideoTests
