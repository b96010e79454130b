#pragma once

#include "foundation/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Tovarin::EngineCore {

// The capture state of the camera device: which capture device it started,
// the mirror flag its frame conversion uses, and the pixel converters. The
// thread itself only idles; frames arrive in the capture kit's own buffers
// and are converted on the window thread.
class VIDDeviceThread : public Thread
{
public:
    // The capture kit lists at most 20 devices.
    static constexpr uint8_t kMaxDeviceIndex = 19;

    using ExternalCaptureStartCallback = bool (*)(int device, int width, int height, int rate, void *user);
    using ExternalCaptureStopCallback = void (*)(int device, void *user);

    // Where a converter writes: `iByteCount` bytes from `pBytes`, rows
    // `iRowPitch` bytes apart (0: rows packed).
    struct Destination
    {
        uint8_t *pBytes = nullptr;
        size_t iByteCount = 0;
        size_t iRowPitch = 0;
    };

    VIDDeviceThread();
    ~VIDDeviceThread() override;

    bool CaptureStart(uint8_t device, uint16_t width, uint16_t height, uint8_t rate);
    void CaptureStop();
    bool InternalCaptureStart(uint8_t device, uint16_t width, uint16_t height, uint8_t rate);
    void InternalCaptureStop();
    bool IsCaptureStarted() const { return bCaptureStarted; }
    uint8_t GetCaptureDevice() const { return iCaptureDevice; }

    bool CaptureGetImageSize(uint16_t &width, uint16_t &height) const;
    // Converts the newest frame into the destination when it came after
    // frame `lastFrame` (which then names it): 4 bytes a pixel, red, green,
    // blue, the fourth byte untouched.
    bool CaptureGetImageData(Destination const &destination, uint64_t &lastFrame);
    void CaptureEnableHorizontalFlip(bool enable) { bMirror = enable; }
    bool IsHorizontalFlipEnabled() const { return bMirror; }

    // The frames are only read on the window thread: nothing to guard.
    void Lock() {}
    void Unlock() {}

    void SetExternalCaptureStartCallback(ExternalCaptureStartCallback callback, void *user);
    void SetExternalCaptureStopCallback(ExternalCaptureStopCallback callback, void *user);
    ExternalCaptureStartCallback GetExternalCaptureStartCallback() const { return pStartCallback; }
    ExternalCaptureStopCallback GetExternalCaptureStopCallback() const { return pStopCallback; }
    // Hosts that capture images themselves hand them here; this player's
    // frames come from the capture kit.
    void ExternalSetCapturedImage() {}

    // The converters: `sourceBytes` bytes of frame rows `width` pixels wide
    // into red, green, blue pixels. Only whole rows that the source holds
    // and the destination has room for are converted; the count of rows
    // written is returned. Mirror reverses the pixels of each row, the
    // vertical flip the order of the rows.
    static uint32_t YUY2ToRGBA32(uint8_t const *source, size_t sourceBytes, Destination const &destination,
                                 bool mirror, bool verticalFlip, uint32_t width);
    static uint32_t RGB16ToRGB24(uint8_t const *source, size_t sourceBytes, Destination const &destination,
                                 bool mirror, bool verticalFlip, uint32_t width);
    static uint32_t RGB16ToRGBA32(uint8_t const *source, size_t sourceBytes, Destination const &destination,
                                  bool mirror, bool verticalFlip, uint32_t width);
    static uint32_t RGB24ToRGB24(uint8_t const *source, size_t sourceBytes, Destination const &destination,
                                 bool mirror, bool verticalFlip, uint32_t width);
    static uint32_t RGB24ToRGB32(uint8_t const *source, size_t sourceBytes, Destination const &destination,
                                 bool mirror, bool verticalFlip, uint32_t width);

protected:
    unsigned int Run() override;

private:
    bool bCaptureStarted = false;
    uint8_t iCaptureDevice = 0;
    std::atomic<bool> bMirror{false};
    ExternalCaptureStartCallback pStartCallback = nullptr;
    void *pStartCallbackUser = nullptr;
    ExternalCaptureStopCallback pStopCallback = nullptr;
    void *pStopCallbackUser = nullptr;
};

} // namespace Tovarin::EngineCore
