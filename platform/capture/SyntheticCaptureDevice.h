#pragma once

#include "platform/capture/CaptureSource.h"

#include <cstdint>
#include <string>

namespace Tovarin::Platform {

// A capture device that delivers the frames its owner hands it, at the size
// and layout the owner chose (whatever size a start asks for, as a camera
// that offers one size). Registered with CaptureKit, it stands for a camera
// where the machine has none.
class SyntheticCaptureDevice : public CaptureSource
{
public:
    SyntheticCaptureDevice(std::string name, uint32_t width, uint32_t height, CaptureFormat format);

    // Takes effect at the next start.
    void SetFrameLayout(uint32_t width, uint32_t height, CaptureFormat format);
    // A refusing device fails its starts.
    void SetRefuseStart(bool refuse) { bRefuseStart = refuse; }

    // Delivers a frame of the running layout, packed; false when the device
    // does not run or the bytes are too few.
    bool DeliverFrame(uint8_t const *bytes, size_t byteCount);

    uint32_t GetStartCount() const { return iStartCount; }
    uint32_t GetStopCount() const { return iStopCount; }
    // What the last start asked for.
    uint32_t GetAskedWidth() const { return iAskedWidth; }
    uint32_t GetAskedHeight() const { return iAskedHeight; }
    uint32_t GetAskedRate() const { return iAskedRate; }

protected:
    bool Open(uint32_t width, uint32_t height, uint32_t rate, CaptureFrameInfo &info) override;
    void Close() override { ++iStopCount; }

private:
    uint32_t iWidth;
    uint32_t iHeight;
    CaptureFormat eFormat;
    bool bRefuseStart = false;
    uint32_t iStartCount = 0;
    uint32_t iStopCount = 0;
    uint32_t iAskedWidth = 0;
    uint32_t iAskedHeight = 0;
    uint32_t iAskedRate = 0;
};

} // namespace Tovarin::Platform
