/*
 * Acts as a camera driven by its owner: Open notes the size and rate asked for but reports the
 * owner's layout, and DeliverFrame hands packed bytes to the base class, which copies them.
 */
#include "platform/capture/SyntheticCaptureDevice.h"

namespace Tovarin::Platform {

SyntheticCaptureDevice::SyntheticCaptureDevice(std::string name, uint32_t width, uint32_t height,
                                               CaptureFormat format)
    : CaptureSource(std::move(name)), iWidth(width), iHeight(height), eFormat(format)
{
}

void SyntheticCaptureDevice::SetFrameLayout(uint32_t width, uint32_t height, CaptureFormat format)
{
    iWidth = width;
    iHeight = height;
    eFormat = format;
}

bool SyntheticCaptureDevice::DeliverFrame(uint8_t const *bytes, size_t byteCount)
{
    if (!IsStarted() || iHeight == 0)
        return false;
    size_t const rowBytes = GetCaptureFrameByteCount(eFormat, iWidth, iHeight) / iHeight;
    return Publish(bytes, byteCount, rowBytes);
}

bool SyntheticCaptureDevice::Open(uint32_t width, uint32_t height, uint32_t rate, CaptureFrameInfo &info)
{
    // Noted before the refusal, so a refused start still shows what it asked for, while
    // iStartCount leaves it out.
    iAskedWidth = width;
    iAskedHeight = height;
    iAskedRate = rate;
    if (bRefuseStart)
        return false;
    ++iStartCount;
    info.iWidth = iWidth;
    info.iHeight = iHeight;
    info.eFormat = eFormat;
    return true;
}

} // namespace Tovarin::Platform
