/*
 * Drives the `video` script package through Lua code and checks both the text the script gets back
 * and the state of the kernel's video device. Settings made by a script are read back from the
 * device as the desired width, height, rate and device. A capture is then run into a loaded pixel
 * map, with the synthetic cameras delivering known frames whose texels can be computed by hand.
 * The last test covers starts that must fail and leave no capture running.
 */
#include "tests/scriptapi/lua/RenderPackageFixture.h"

#include "scriptapi/lua/AIScriptAPI_Video.h"
#include "tests/scriptapi/VideoTestCameras.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace AIScriptAPI_VideoTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using VideoTestSupport::VideoTexel;

namespace {

// The `video` package on the kernel's video device with the shared
// synthetic cameras. A pixel map file "Screen" of 8 by 4 pixels is there to
// load.
class VideoPackageTest : public RenderPackageFixture, protected VideoTestSupport::VideoTestCameras
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the steps after it use L and pKernel.
        RenderPackageFixture::SetUp();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Video::GetPackage(), "video");
        StartCameras(pKernel);
        PutPixelMapFile("Screen", 8, 4);
    }
    void TearDown() override
    {
        // The cameras stop before the base fixture is torn down, the reverse of the order in
        // SetUp.
        StopCameras();
        RenderPackageFixture::TearDown();
    }

    // Results come back as one text, with strings in single quotes and values parted by commas,
    // such as 'Front' or 0, 0.
    std::string Lua(std::string const &code) { return TestSupport::LuaResults(L, code); }
};

TEST_F(VideoPackageTest, PackageAndDeviceList)
{
    ScriptAPIPackage &package = AIScriptAPI_Video::GetPackage();
    EXPECT_STREQ(package.GetName(), "video");
    EXPECT_EQ(package.GetFunctionCount(), 12u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    uint32_t const count = pVideo->GetCaps().iDeviceCount;
    // Stops the test here, as count - 2 below would wrap round in unsigned arithmetic with fewer
    // than two devices.
    ASSERT_GE(count, 2u);
    EXPECT_EQ(Lua("return video.getCaptureDeviceCount()"), std::to_string(count));
    // The synthetic cameras come after any the machine has.
    EXPECT_EQ(Lua("return video.getCaptureDeviceNameAt(" + std::to_string(count - 2) + ")"), "'Front'");
    // The index is cut to its low 8 bits: with two devices 1 + 256 = 257 becomes 1, the last
    // camera. An index equal to the count stays out of range and gives an empty name.
    EXPECT_EQ(Lua("return video.getCaptureDeviceNameAt(" + std::to_string(count - 1 + 256) + ")"), "'Back'");
    EXPECT_EQ(Lua("return video.getCaptureDeviceNameAt(" + std::to_string(count) + ")"), "''");
}

TEST_F(VideoPackageTest, SettingsAreClampedAsStored)
{
    struct SideCase
    {
        char const *pValue;
        uint16_t iStored;
    };
    // Sizes are held within 0 to 1024 and lose their fraction, so 640.9 is stored as 640.
    for (SideCase const &entry : {SideCase{"5000", 1024}, SideCase{"-5", 0}, SideCase{"640.9", 640}}) {
        Lua(std::string("video.setCaptureWidth(") + entry.pValue + ") video.setCaptureHeight(" +
            entry.pValue + ")");
        EXPECT_EQ(pVideo->CaptureGetDesiredWidth(), entry.iStored) << entry.pValue;
        EXPECT_EQ(pVideo->CaptureGetDesiredHeight(), entry.iStored) << entry.pValue;
    }
    struct RateCase
    {
        char const *pValue;
        uint8_t iStored;
    };
    // Rates are held within 1 to 60, so 0.5 ends as 1 and not as 0, while 29.9 drops to 29.
    for (RateCase const &entry : {RateCase{"0", 1}, RateCase{"0.5", 1}, RateCase{"200", 60},
                                  RateCase{"-3", 1}, RateCase{"29.9", 29}}) {
        Lua(std::string("video.setCaptureRate(") + entry.pValue + ")");
        EXPECT_EQ(pVideo->CaptureGetDesiredRate(), entry.iStored) << entry.pValue;
    }
    // The device number wraps like the name index: 257 is stored as 1.
    Lua("video.setActiveCaptureDevice(257)");
    EXPECT_EQ(pVideo->CaptureGetDesiredDevice(), 1u);
    EXPECT_EQ(Lua("return video.getCaptureHorizontalFlip()"), "true");
    EXPECT_EQ(Lua("video.setCaptureHorizontalFlip(false) return video.getCaptureHorizontalFlip()"), "false");
    // The size answers describe a running capture. They stay 0 here although 640 was stored as the
    // desired width and height above.
    EXPECT_EQ(Lua("return video.getCaptureWidth(), video.getCaptureHeight()"), "0, 0");
}

TEST_F(VideoPackageTest, CaptureFillsThePixelMapWithTheFrame)
{
    uint32_t const front = pVideo->GetCaps().iDeviceCount - 2;
    // Mirroring is on by default, so it is switched off to compare texels column by column.
    Lua("video.setActiveCaptureDevice(" + std::to_string(front) + ") video.setCaptureHorizontalFlip(false)");
    EXPECT_EQ(Lua("return video.startCaptureToPixelMap('Screen')"), "true");
    EXPECT_EQ(pFront->GetStartCount(), 1u);
    EXPECT_EQ(Lua("return video.getCaptureWidth(), video.getCaptureHeight()"), "8, 4");
    // The choice of device waits for the next capture.
    Lua("video.setActiveCaptureDevice(" + std::to_string(front + 1) + ")");
    EXPECT_EQ(pVideo->CaptureGetDesiredDevice(), front);

    // The map is fetched once and read after both frames, which shows that each frame is written
    // into the same map.
    GFXPixelMap *map = pVideo->CaptureGetPixelMap();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetName().GetBuffer(), "Screen");
    DeliverAndUpdate(KnownFrame());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(PixelOf(map, x, y), VideoTexel({uint8_t(10 * x + 1), uint8_t(20 * y + 2), 3, 255}))
                << x << ", " << y;

    // Mirroring changes the running capture from its next frame on.
    Lua("video.setCaptureHorizontalFlip(true)");
    DeliverAndUpdate(KnownFrame());
    // Row 1 mirrored: column 0 now shows source column 7, so red is 10 * 7 + 1 = 71 and green 20 *
    // 1 + 2 = 22. Column 7 shows source column 0, with red 1.
    EXPECT_EQ(PixelOf(map, 0, 1), VideoTexel({71, 22, 3, 255}));
    EXPECT_EQ(PixelOf(map, 7, 1), VideoTexel({1, 22, 3, 255}));

    Lua("video.stopCapture()");
    EXPECT_EQ(pFront->GetStopCount(), 1u);
    EXPECT_EQ(Lua("return video.getCaptureWidth(), video.getCaptureHeight()"), "0, 0");
    EXPECT_EQ(pVideo->CaptureGetPixelMap(), nullptr);
}

TEST_F(VideoPackageTest, NamesThatGiveNoPixelMap)
{
    EXPECT_EQ(Lua("return video.startCaptureToPixelMap('')"), "false");
    // An empty name and nil both end in this warning, and the count runs on from one to two. A
    // well-formed name without a file gets as far as loading and gives a different warning.
    EXPECT_EQ(CountLines('W', "Bad resource file name"), 1);
    EXPECT_EQ(Lua("return video.startCaptureToPixelMap(nil)"), "false");
    EXPECT_EQ(CountLines('W', "Bad resource file name"), 2);
    EXPECT_EQ(Lua("return video.startCaptureToPixelMap('Nowhere')"), "false");
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 1);
    EXPECT_FALSE(pVideo->IsCapturing());
    // A camera that refuses to start.
    Lua("video.setActiveCaptureDevice(" + std::to_string(pVideo->GetCaps().iDeviceCount - 2) + ")");
    // Front was made the active device just before, so the refusal hits the camera this start
    // uses. The pixel map itself can be loaded, which leaves the camera as the reason for the
    // false.
    pFront->SetRefuseStart(true);
    EXPECT_EQ(Lua("return video.startCaptureToPixelMap('Screen')"), "false");
    EXPECT_FALSE(pVideo->IsCapturing());
}

} // namespace

} // namespace AIScriptAPI_VideoTests
