#include "devices/VIDDevice.h"
#include "RecordedTextures.h"
#include "foundation/LogCategory.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "platform/capture/CaptureKit.h"
#include "platform/capture/SyntheticCaptureDevice.h"
#include "tests/kernel/KernelTestSupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::VIDDeviceTests {
namespace {

using Platform::CaptureFormat;
using Platform::CaptureKit;
using Platform::SyntheticCaptureDevice;
using Texel = std::array<uint8_t, 4>;

// A clock the test moves by hand, in microseconds.
int64_t gClockMicroseconds = 0;
Timer::ClockSource const kTestClock = {
    [](int64_t *frequency) {
        *frequency = 1000000;
        return true;
    },
    [] { return gClockMicroseconds; },
    [] { return uint32_t(gClockMicroseconds / 1000); },
};

// RGB24 frames: 3 bytes a pixel, blue first; `colour` gives red, green,
// blue for a pixel.
template <class Colour> std::vector<uint8_t> MakeFrame(uint32_t width, uint32_t height, Colour colour)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            std::array<uint8_t, 3> const rgb = colour(x, y);
            bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
        }
    return bytes;
}

std::vector<uint8_t> PlainFrame(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    return MakeFrame(width, height, [=](uint32_t, uint32_t) { return std::array<uint8_t, 3>{r, g, b}; });
}

// The kernel on the null graphics device with texture calls recorded, a
// real window as the main render target's, and a synthetic camera listed
// first.
class CaptureFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        pWindow = SDL_CreateWindow("capture", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(pWindow, nullptr) << SDL_GetError();
        GFXRenderTarget *target = device->GetDefaultRenderTarget();
        ASSERT_NE(target, nullptr);
        target->SetWindow(pWindow);
        kernel->SetMainRenderTarget(target);
        StartRecordingTextures(*device);
        pCamera = std::make_shared<SyntheticCaptureDevice>("Test camera", 640, 480, CaptureFormat::kRGB24);
        CaptureKit::RegisterDevice(pCamera);
        video = kernel->GetVideoDevice();
        video->UpdateCaps();
    }

    void TearDown() override
    {
        for (GFXPixelMap *map : aMaps)
            map->Release();
        if (video != nullptr)
            video->CaptureStop();
        CaptureKit::UnregisterDevice(pCamera.get());
        for (auto const &other : aOtherCameras)
            CaptureKit::UnregisterDevice(other.get());
        Timer::SetClockSource(nullptr);
        kernel->SetMainRenderTarget(nullptr);
        StopRecordingTextures();
        KernelFixture::TearDown();
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    GFXPixelMap *MakePixelMap(uint16_t width, uint16_t height)
    {
        GFXPixelMap *map = nullptr;
        if (!GFXPixelMap::Create(&map))
            return nullptr;
        aMaps.push_back(map);
        return map->Resize(width, height) ? map : nullptr;
    }

    void Deliver(std::vector<uint8_t> const &frame)
    {
        ASSERT_TRUE(pCamera->DeliverFrame(frame.data(), frame.size()));
    }

    static Texel TexelAt(TextureRecord const &r, uint32_t x, uint32_t y)
    {
        unsigned char const *t = &r.aTexels[(size_t(y) * r.iWidth + x) * 4];
        return {t[0], t[1], t[2], t[3]};
    }
    static Texel PixelAt(GFXPixelMap const *map, uint32_t x, uint32_t y)
    {
        uint8_t const *p = map->GetPixels() + (size_t(y) * map->GetWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    GFXDevice *device = nullptr;
    VIDDevice *video = nullptr;
    SDL_Window *pWindow = nullptr;
    std::shared_ptr<SyntheticCaptureDevice> pCamera;
    std::vector<std::shared_ptr<SyntheticCaptureDevice>> aOtherCameras;
    std::vector<GFXPixelMap *> aMaps;
};

} // namespace

// Two camera views are two users of one capture: the camera starts once,
// with the desired settings, and stops when the second view goes, unless
// a pixel map still receives the frames.
TEST_F(CaptureFixture, TwoCameraViewsShareOneCapture)
{
    video->CaptureSetDesiredWidth(160);
    video->CaptureSetDesiredHeight(120);
    video->CaptureSetDesiredRate(30);
    {
        HUDElement first, second;
        first.SetType(HUDElement::kTypeDVInput);
        second.SetType(HUDElement::kTypeDVInput);
        EXPECT_TRUE(video->IsCapturing());
        EXPECT_EQ(video->GetTextureUserCount(), 2u);
        EXPECT_EQ(pCamera->GetStartCount(), 1u);
        EXPECT_EQ(pCamera->GetAskedWidth(), 160u);
        EXPECT_EQ(pCamera->GetAskedHeight(), 120u);
        EXPECT_EQ(pCamera->GetAskedRate(), 30u);
        EXPECT_EQ(CountLines('M', 1, "Digital video capture device infos : 640x480, 24bpp"), 1);

        // A view that becomes a label drops its user.
        first.SetType(HUDElement::kTypeLabel);
        EXPECT_TRUE(video->IsCapturing());
        EXPECT_EQ(video->GetTextureUserCount(), 1u);
        EXPECT_EQ(pCamera->GetStopCount(), 0u);
    }
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(pCamera->GetStopCount(), 1u);

    GFXPixelMap *map = MakePixelMap(16, 16);
    ASSERT_NE(map, nullptr);
    {
        HUDElement view;
        view.SetType(HUDElement::kTypeDVInput);
        ASSERT_TRUE(video->CaptureToPixelMapStart(map));
        EXPECT_EQ(pCamera->GetStartCount(), 2u);
    }
    EXPECT_TRUE(video->IsCapturing());
    EXPECT_EQ(video->CaptureGetPixelMap(), map);
    video->CaptureToPixelMapStop();
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(video->CaptureGetPixelMap(), nullptr);
    EXPECT_EQ(pCamera->GetStopCount(), 2u);

    // Releasing more users than there are keeps the count at 0.
    video->CaptureToTextureRelease();
    EXPECT_EQ(video->GetTextureUserCount(), 0u);
}

// A start that cannot happen leaves no user behind: without a main window
// (with the warning), for a device index past the kit's, and for a device
// that refuses.
TEST_F(CaptureFixture, StartsThatFailLeaveNoUser)
{
    kernel->SetMainRenderTarget(nullptr);
    {
        HUDElement view;
        view.SetType(HUDElement::kTypeDVInput);
        EXPECT_FALSE(video->IsCapturing());
        EXPECT_EQ(video->GetTextureUserCount(), 0u);
    }
    EXPECT_EQ(CountLines('W', 0, "You must have a main window in order to use video device..."), 1);
    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());

    video->CaptureSetDesiredDevice(20);
    EXPECT_FALSE(video->CaptureToTextureAddRef());
    video->CaptureSetDesiredDevice(0);
    pCamera->SetRefuseStart(true);
    GFXPixelMap *map = MakePixelMap(8, 8);
    EXPECT_FALSE(video->CaptureToPixelMapStart(map));
    EXPECT_EQ(video->CaptureGetPixelMap(), nullptr);
    EXPECT_FALSE(video->CaptureToTextureAddRef());
    EXPECT_EQ(pCamera->GetStartCount(), 0u);
    EXPECT_FALSE(video->CaptureToPixelMapStart(nullptr));
}

// The desired device changes only while nothing captures.
TEST_F(CaptureFixture, DesiredDeviceIsChosenBeforeTheCapture)
{
    auto second = std::make_shared<SyntheticCaptureDevice>("Second camera", 32, 16, CaptureFormat::kYUY2);
    aOtherCameras.push_back(second);
    CaptureKit::RegisterDevice(second);
    video->UpdateCaps();
    ASSERT_EQ(std::string(video->GetCaps().GetDeviceName(1)), "Second camera");

    video->CaptureSetDesiredDevice(1);
    ASSERT_TRUE(video->CaptureToTextureAddRef());
    video->CaptureSetDesiredDevice(0);
    EXPECT_EQ(video->CaptureGetDesiredDevice(), 1u);
    EXPECT_EQ(second->GetStartCount(), 1u);
    EXPECT_EQ(pCamera->GetStartCount(), 0u);
    uint16_t width = 0, height = 0;
    EXPECT_TRUE(video->CaptureGetImageSize(width, height));
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 16u);
    video->CaptureToTextureRelease();
    EXPECT_FALSE(video->CaptureGetImageSize(width, height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    width = height = 7;
    EXPECT_FALSE(video->GetThread().CaptureGetImageSize(width, height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

// Image sides are 16-bit: a camera whose frames are taller is running but
// reports no size, so nothing is converted from it.
TEST_F(CaptureFixture, ImageSidesBeyond16BitsAreNotReported)
{
    struct Case
    {
        uint32_t iWidth, iHeight;
        bool bKnown;
    };
    for (Case const &c : {Case{1, 65535, true}, Case{1, 65536, false}, Case{65536, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.iWidth) + "x" + std::to_string(c.iHeight));
        pCamera->SetFrameLayout(c.iWidth, c.iHeight, CaptureFormat::kRGB565);
        ASSERT_TRUE(video->CaptureToTextureAddRef());
        uint16_t width = 0, height = 0;
        EXPECT_EQ(video->CaptureGetImageSize(width, height), c.bKnown);
        EXPECT_EQ(width, c.bKnown ? c.iWidth : 0u);
        EXPECT_EQ(height, c.bKnown ? c.iHeight : 0u);
        video->CaptureToTextureRelease();
    }
}

// A 640 x 480 capture gets a 1024 x 512 texture in which only the image's
// rectangle is replaced, at each new frame and only then. Frames are not
// mirrored until the flip is set, although the flip reads true from the
// start; a blue-first texture gets its bytes in its order.
TEST_F(CaptureFixture, FrameFillsOnlyItsRectangleOfTheTexture)
{
    auto const firstColumnRed = [](uint32_t x, uint32_t) {
        return x == 0 ? std::array<uint8_t, 3>{250, 0, 0} : std::array<uint8_t, 3>{0, 0, 200};
    };
    EXPECT_TRUE(video->CaptureGetHorizontalFlip());
    for (uint32_t format : {uint32_t(GFXTexture::kFormatRGBA8), uint32_t(GFXTexture::kFormatBGRA8)}) {
        SCOPED_TRACE(format);
        device->GetCaps().colorFormat32 = format;
        bool const blueFirst = format == GFXTexture::kFormatBGRA8;
        Texel const red = blueFirst ? Texel{0, 0, 250, 255} : Texel{250, 0, 0, 255};
        Texel const blue = blueFirst ? Texel{200, 0, 0, 255} : Texel{0, 0, 200, 255};
        Texel const untouched{0xAB, 0xAB, 0xAB, 0xAB};

        ASSERT_TRUE(video->CaptureToTextureAddRef());
        Deliver(MakeFrame(640, 480, firstColumnRed));
        GFXTexture *texture = video->CaptureGetTexture();
        ASSERT_NE(texture, nullptr);
        TextureRecord const &r = gTextures[texture->GetDeviceHandle()];
        EXPECT_EQ(r.iWidth, 1024u);
        EXPECT_EQ(r.iHeight, 512u);
        EXPECT_EQ(r.iFormat, format);
        EXPECT_EQ(r.iUploads, 1u);
        EXPECT_EQ(r.iLastUploadWidth, 640u);
        EXPECT_EQ(r.iLastUploadHeight, 480u);
        EXPECT_EQ(TexelAt(r, 0, 0), red);
        EXPECT_EQ(TexelAt(r, 0, 479), red);
        EXPECT_EQ(TexelAt(r, 639, 479), blue);
        EXPECT_EQ(TexelAt(r, 640, 0), untouched);
        EXPECT_EQ(TexelAt(r, 0, 480), untouched);
        EXPECT_EQ(TexelAt(r, 1023, 511), untouched);

        // No new frame: the texture stays as it was.
        EXPECT_EQ(video->CaptureGetTexture(), texture);
        EXPECT_EQ(r.iUploads, 1u);

        video->CaptureSetHorizontalFlip(true);
        Deliver(MakeFrame(640, 480, firstColumnRed));
        EXPECT_EQ(video->CaptureGetTexture(), texture);
        EXPECT_EQ(r.iUploads, 2u);
        EXPECT_EQ(TexelAt(r, 0, 0), blue);
        EXPECT_EQ(TexelAt(r, 639, 0), red);
        EXPECT_EQ(TexelAt(r, 640, 0), untouched);
        video->CaptureSetHorizontalFlip(false);

        video->CaptureToTextureRelease();
        EXPECT_EQ(video->CaptureGetTexture(), nullptr);
    }
}

// The pixel map receives a frame no larger than itself, into its top left
// corner; a larger frame leaves it as it was.
TEST_F(CaptureFixture, FrameLargerThanThePixelMapIsSkipped)
{
    Timer::SetClockSource(&kTestClock);
    struct Case
    {
        uint16_t iMapWidth, iMapHeight;
        bool bCopied;
    };
    for (Case const &c : {Case{320, 240, false}, Case{640, 240, false}, Case{1280, 240, false},
                          Case{640, 480, true}, Case{1024, 512, true}}) {
        SCOPED_TRACE(std::to_string(c.iMapWidth) + "x" + std::to_string(c.iMapHeight));
        GFXPixelMap *map = MakePixelMap(c.iMapWidth, c.iMapHeight);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->Lock());
        for (uint16_t x : {uint16_t(0), uint16_t(639 < c.iMapWidth ? 639 : 0), uint16_t(c.iMapWidth - 1)})
            map->SetPixel(x, 0, GFXColor().SetR8G8B8A8(0x11223344u));
        map->Unlock(true);
        ASSERT_TRUE(video->CaptureToPixelMapStart(map));
        Deliver(PlainFrame(640, 480, 7, 8, 9));
        gClockMicroseconds += 2000000;
        EXPECT_TRUE(video->Update());
        Texel const old{0x11, 0x22, 0x33, 0x44};
        EXPECT_EQ(PixelAt(map, 0, 0), c.bCopied ? Texel({7, 8, 9, 255}) : old);
        EXPECT_EQ(PixelAt(map, 639 < c.iMapWidth ? 639 : 0, 0), c.bCopied ? Texel({7, 8, 9, 255}) : old);
        if (c.iMapWidth > 640) {
            EXPECT_EQ(PixelAt(map, c.iMapWidth - 1, 0), old);
        }
        video->CaptureToPixelMapStop();
    }
}

// With the desired rate 0 (stored as 1), a pixel map receiving a new frame
// every tenth of a second is copied to once a second.
TEST_F(CaptureFixture, RateZeroCopiesToThePixelMapOnceASecond)
{
    Timer::SetClockSource(&kTestClock);
    video->CaptureSetDesiredRate(0);
    EXPECT_EQ(video->CaptureGetDesiredRate(), 1u);
    pCamera->SetFrameLayout(8, 8, CaptureFormat::kRGB24);
    GFXPixelMap *map = MakePixelMap(8, 8);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(video->CaptureToPixelMapStart(map));
    std::vector<int> copies;
    for (int step = 1; step <= 45; ++step) {
        Deliver(PlainFrame(8, 8, uint8_t(step), 0, 0));
        gClockMicroseconds += 100000;
        video->Update();
        if (PixelAt(map, 0, 0)[0] == step)
            copies.push_back(step);
    }
    ASSERT_GE(copies.size(), 4u);
    for (size_t i = 1; i < copies.size(); ++i)
        EXPECT_EQ(copies[i] - copies[i - 1], 10)
            << "copies at steps " << copies[i - 1] << " and " << copies[i];

    // The game's reset stops the pixel-map capture.
    video->Reset();
    EXPECT_EQ(video->CaptureGetPixelMap(), nullptr);
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(video->CaptureGetDesiredRate(), 15u);
}

// Each layout a camera may deliver reaches the pixel map as it was taken:
// top row first, not mirrored.
TEST_F(CaptureFixture, EveryFrameLayoutArrivesUpright)
{
    Timer::SetClockSource(&kTestClock);
    struct Case
    {
        CaptureFormat eFormat;
        std::vector<uint8_t> aFrame;
        Texel top, bottom;
    };
    Case const cases[] = {
        // Blue, green, red: red 200 on top, blue 200 below.
        {CaptureFormat::kRGB24,
         {0, 0, 200, 0, 0, 200, 200, 0, 0, 200, 0, 0},
         {200, 0, 0, 255},
         {0, 0, 200, 255}},
        // 0xF800 on top, 0x001F below.
        {CaptureFormat::kRGB565,
         {0x00, 0xF8, 0x00, 0xF8, 0x1F, 0x00, 0x1F, 0x00},
         {0xF8, 0, 0, 255},
         {0, 0, 0xF8, 255}},
        // Y 235 on top, Y 16 below.
        {CaptureFormat::kYUY2, {235, 128, 235, 128, 16, 128, 16, 128}, {254, 254, 254, 255}, {0, 0, 0, 255}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.eFormat));
        pCamera->SetFrameLayout(2, 2, c.eFormat);
        GFXPixelMap *map = MakePixelMap(8, 8);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(video->CaptureToPixelMapStart(map));
        Deliver(c.aFrame);
        gClockMicroseconds += 1000000;
        video->Update();
        EXPECT_EQ(PixelAt(map, 0, 0), c.top);
        EXPECT_EQ(PixelAt(map, 1, 0), c.top);
        EXPECT_EQ(PixelAt(map, 0, 1), c.bottom);
        video->CaptureToPixelMapStop();
    }
}

// The kit lists 20 devices at the most, and the last of them can capture.
TEST_F(CaptureFixture, TwentiethDeviceCaptures)
{
    for (int i = 1; i <= 20; ++i) {
        aOtherCameras.push_back(std::make_shared<SyntheticCaptureDevice>("Camera " + std::to_string(i), 4, 4,
                                                                         CaptureFormat::kRGB24));
        CaptureKit::RegisterDevice(aOtherCameras.back());
    }
    video->UpdateCaps();
    EXPECT_EQ(video->GetCaps().iDeviceCount, 20u);
    EXPECT_EQ(std::string(video->GetCaps().GetDeviceName(19)), "Camera 19");
    video->CaptureSetDesiredDevice(19);
    ASSERT_TRUE(video->CaptureToTextureAddRef());
    EXPECT_EQ(aOtherCameras[18]->GetStartCount(), 1u);
}

// A device that was never initialised starts nothing and copies nothing;
// shutting an initialised one down stops its capture.
TEST_F(CaptureFixture, OnlyAnInitialisedDeviceCaptures)
{
    {
        VIDDevice fresh;
        GFXPixelMap *map = MakePixelMap(8, 8);
        EXPECT_FALSE(fresh.CaptureToTextureAddRef());
        EXPECT_FALSE(fresh.CaptureToPixelMapStart(map));
        EXPECT_FALSE(fresh.Update());
        EXPECT_EQ(fresh.GetCaps().iDeviceCount, 0u);
        EXPECT_EQ(pCamera->GetStartCount(), 0u);
    }
    ASSERT_TRUE(video->CaptureToTextureAddRef());
    EXPECT_TRUE(video->Shutdown());
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(video->GetTextureUserCount(), 0u);
    EXPECT_EQ(pCamera->GetStopCount(), 1u);
}

// Each device name keeps a place of its own, cut to 255 bytes, whether the
// kit or a host fills it; places past the 20 are refused.
TEST_F(CaptureFixture, DeviceNamesAreBounded)
{
    std::string const longName(300, 'n');
    auto named = std::make_shared<SyntheticCaptureDevice>(longName, 8, 8, CaptureFormat::kRGB24);
    aOtherCameras.push_back(named);
    CaptureKit::RegisterDevice(named);
    video->UpdateCaps();
    VIDDevice::Caps const &caps = video->GetCaps();
    ASSERT_GE(caps.iDeviceCount, 2u);
    EXPECT_EQ(std::string(caps.GetDeviceName(0)), "Test camera");
    EXPECT_EQ(std::string(caps.GetDeviceName(1)), longName.substr(0, 255));

    video->ExternalSetCaptureDeviceCount(30);
    EXPECT_EQ(caps.iDeviceCount, 20u);
    video->ExternalSetCaptureDeviceName(0, "Front camera of the host");
    video->ExternalSetCaptureDeviceName(1, "Rear");
    video->ExternalSetCaptureDeviceName(19, longName.c_str());
    video->ExternalSetCaptureDeviceName(20, "past the end");
    EXPECT_EQ(std::string(caps.GetDeviceName(0)), "Front camera of the host");
    EXPECT_EQ(std::string(caps.GetDeviceName(1)), "Rear");
    EXPECT_EQ(std::string(caps.GetDeviceName(19)), longName.substr(0, 255));
    EXPECT_EQ(std::string(caps.GetDeviceName(20)), "");
}

} // namespace Tovarin::EngineCore::DevicesTest::VIDDeviceTests
