#pragma once

// The kernel's video device with two synthetic cameras listed after any the
// machine has: "Front" giving 8 by 4 RGB frames and "Back" 16 by 8, on a
// clock the test moves by hand. For the video package's script and native
// tests; Stop puts the device's settings back as they were.

#include "devices/VIDDevice.h"
#include "foundation/Timer.h"
#include "graphics/resources/GFXPixelMap.h"
#include "kernel/Kernel.h"
#include "platform/capture/CaptureKit.h"
#include "platform/capture/SyntheticCaptureDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace Tovarin::EngineCore::VideoTestSupport {

using Tovarin::Platform::CaptureFormat;
using Tovarin::Platform::CaptureKit;
using Tovarin::Platform::SyntheticCaptureDevice;

using VideoTexel = std::array<uint8_t, 4>;

class VideoTestCameras
{
public:
    void StartCameras(Kernel *kernel)
    {
        Timer::SetClockSource(&kClock);
        pFront = std::make_shared<SyntheticCaptureDevice>("Front", 8, 4, CaptureFormat::kRGB24);
        pBack = std::make_shared<SyntheticCaptureDevice>("Back", 16, 8, CaptureFormat::kRGB24);
        CaptureKit::RegisterDevice(pFront);
        CaptureKit::RegisterDevice(pBack);
        pVideo = kernel->GetVideoDevice();
        ASSERT_NE(pVideo, nullptr);
        pVideo->UpdateCaps();
    }

    void StopCameras()
    {
        if (pVideo != nullptr) {
            pVideo->CaptureToPixelMapStop();
            pVideo->CaptureSetDesiredDevice(0);
            pVideo->CaptureSetHorizontalFlip(true);
            pVideo->CaptureSetDesiredWidth(VIDDevice::kDefaultWidth);
            pVideo->CaptureSetDesiredHeight(VIDDevice::kDefaultHeight);
            pVideo->CaptureSetDesiredRate(VIDDevice::kDefaultRate);
        }
        CaptureKit::UnregisterDevice(pFront.get());
        CaptureKit::UnregisterDevice(pBack.get());
        Timer::SetClockSource(nullptr);
    }

    // The index of "Front" in the device's list; "Back" follows it.
    uint32_t FrontIndex() const { return pVideo->GetCaps().iDeviceCount - 2u; }

    // An 8 by 4 RGB24 frame (blue first) whose pixel (x, y) has red 10 x +
    // 1, green 20 y + 2 and blue 3.
    static std::vector<uint8_t> KnownFrame()
    {
        std::vector<uint8_t> bytes;
        for (uint8_t y = 0; y < 4; ++y)
            for (uint8_t x = 0; x < 8; ++x)
                bytes.insert(bytes.end(), {uint8_t(3), uint8_t(20 * y + 2), uint8_t(10 * x + 1)});
        return bytes;
    }

    // Hands the front camera a frame and lets the device copy it a second
    // later.
    void DeliverAndUpdate(std::vector<uint8_t> const &frame)
    {
        ASSERT_TRUE(pFront->DeliverFrame(frame.data(), frame.size()));
        gClock += 1000000;
        EXPECT_TRUE(pVideo->Update());
    }

    static VideoTexel PixelOf(GFXPixelMap const *map, uint32_t x, uint32_t y)
    {
        uint8_t const *p = map->GetPixels() + (size_t(y) * map->GetWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    VIDDevice *pVideo = nullptr;
    std::shared_ptr<SyntheticCaptureDevice> pFront;
    std::shared_ptr<SyntheticCaptureDevice> pBack;

private:
    // In microseconds.
    static inline int64_t gClock = 0;
    static inline Timer::ClockSource const kClock = {
        [](int64_t *frequency) {
            *frequency = 1000000;
            return true;
        },
        [] { return gClock; },
        [] { return uint32_t(gClock / 1000); },
    };
};

} // namespace Tovarin::EngineCore::VideoTestSupport
