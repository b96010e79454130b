/*
 * Runs one capture device on behalf of two sides: the window thread starts, stops and reads it,
 * while frames may arrive through Publish on another thread. The lock guards the layout, the
 * newest frame and its number. Start opens the device before it stores the layout, Publish
 * overwrites the single kept frame, and VisitNewFrame shows it when the caller's sequence differs
 * from its number.
 */
#include "platform/capture/CaptureSource.h"

#include <cstring>

namespace Tovarin::Platform {

size_t GetCaptureFrameByteCount(CaptureFormat format, uint32_t width, uint32_t height)
{
    switch (format) {
    case CaptureFormat::kRGB24:
        return size_t(width) * height * 3;
    case CaptureFormat::kRGB565:
        return size_t(width) * height * 2;
    case CaptureFormat::kYUY2:
        // Two pixels share 4 bytes; an odd last pixel still takes its pair.
        return size_t((width + 1) / 2) * 4 * height;
    default:
        return 0;
    }
}

bool CaptureSource::Start(uint32_t width, uint32_t height, uint32_t rate)
{
    if (bStarted)
        return false;
    CaptureFrameInfo info;
    if (!Open(width, height, rate, info))
        return false;
    info.iByteCount = GetCaptureFrameByteCount(info.eFormat, info.iWidth, info.iHeight);
    if (info.iByteCount == 0) {
        Close();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(oLock);
        // Until this is set the stored height is 0, so Publish drops frames that a reader thread
        // delivers while Start is still at work.
        oInfo = info;
        aFrame.clear();
    }
    bStarted = true;
    return true;
}

void CaptureSource::Stop()
{
    if (!bStarted)
        return;
    // Closed before the lock is taken: a Close that joins a thread waiting for the lock in Publish
    // would otherwise hang.
    Close();
    bStarted = false;
    std::lock_guard<std::mutex> guard(oLock);
    oInfo = CaptureFrameInfo();
    aFrame.clear();
}

CaptureFrameInfo CaptureSource::GetFrameInfo() const
{
    std::lock_guard<std::mutex> guard(oLock);
    return oInfo;
}

bool CaptureSource::VisitNewFrame(uint64_t &sequence, FrameVisitor visit, void *user)
{
    std::lock_guard<std::mutex> guard(oLock);
    if (aFrame.empty() || iFrameNumber == sequence)
        return false;
    sequence = iFrameNumber;
    return visit(user, aFrame.data(), oInfo);
}

bool CaptureSource::Publish(uint8_t const *bytes, size_t byteCount, size_t stride)
{
    std::lock_guard<std::mutex> guard(oLock);
    size_t const rows = oInfo.iHeight;
    if (bytes == nullptr || rows == 0 || oInfo.iByteCount == 0)
        return false;
    size_t const rowBytes = oInfo.iByteCount / rows;
    // The last row needs no padding: 2 rows of 6 bytes at stride 8 need 8 + 6 = 14 bytes.
    if (stride < rowBytes || byteCount < stride * (rows - 1) + rowBytes)
        return false;
    aFrame.resize(oInfo.iByteCount);
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(aFrame.data() + row * rowBytes, bytes + row * stride, rowBytes);
    // Stop does not reset the number, so a sequence kept from before a restart still differs from
    // the next frame's.
    ++iFrameNumber;
    return true;
}

} // namespace Tovarin::Platform
