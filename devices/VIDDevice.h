#pragma once

#include "devices/VIDDeviceThread.h"
#include "foundation/Timer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXPixelMap;
class GFXTexture;

// The camera-capture device. It starts the desired capture device when the
// first user needs pictures (a HUD camera view, or a pixel map that scripts
// chose) and stops it when the last one goes; the newest frame reaches the
// camera views' texture whenever the renderer asks for it, and the pixel
// map at most at the desired rate.
class VIDDevice
{
public:
    static constexpr uint32_t kMaxDeviceCount = 20;
    static constexpr uint32_t kMaxDeviceNameLength = 255;
    static constexpr uint16_t kDefaultWidth = 320;
    static constexpr uint16_t kDefaultHeight = 240;
    static constexpr uint8_t kDefaultRate = 15;

    // The capture devices: each name in a place of its own, cut to
    // kMaxDeviceNameLength bytes; places past the count hold the empty text.
    struct Caps
    {
        uint8_t iDeviceCount = 0;
        char aDeviceNames[kMaxDeviceCount][kMaxDeviceNameLength + 1] = {};

        char const *GetDeviceName(uint32_t index) const
        {
            return index < kMaxDeviceCount ? aDeviceNames[index] : "";
        }
        void SetDeviceName(uint32_t index, char const *name);
        void Clear();
    };

    VIDDevice();
    ~VIDDevice();
    VIDDevice(VIDDevice const &) = delete;
    VIDDevice &operator=(VIDDevice const &) = delete;

    bool Init();
    bool Shutdown();
    // Stops the pixel-map capture and brings the desired settings back to
    // their defaults; gives false.
    bool Reset();
    void UpdateCaps();

    bool IsInitialized() const { return bInitialized; }
    bool IsCapturing() const { return bCapturing; }
    bool CaptureGetHorizontalFlip() const { return bHorizontalFlip; }
    Caps const &GetCaps() const { return oCaps; }
    GFXPixelMap *CaptureGetPixelMap() const { return pPixelMap; }
    uint32_t GetTextureUserCount() const { return iTextureUsers; }
    VIDDeviceThread &GetThread() { return oThread; }

    // The pixel-map copy of the frame; false only when not initialised.
    bool Update();

    bool CaptureToTextureAddRef();
    void CaptureToTextureRelease();
    bool CaptureToPixelMapStart(GFXPixelMap *map);
    void CaptureToPixelMapStop();
    // The texture of the camera views, holding the newest frame at its
    // origin; null when there is none.
    GFXTexture *CaptureGetTexture();
    bool CaptureGetImageSize(uint16_t &width, uint16_t &height) const;
    bool CaptureGetImageData(VIDDeviceThread::Destination const &destination, uint64_t &lastFrame);
    void CaptureStop();

    void CaptureSetDesiredRate(uint8_t rate) { iDesiredRate = rate != 0 ? rate : 1; }
    void CaptureSetDesiredWidth(uint16_t width) { iDesiredWidth = width; }
    void CaptureSetDesiredHeight(uint16_t height) { iDesiredHeight = height; }
    void CaptureSetDesiredDevice(uint8_t index);
    void CaptureSetHorizontalFlip(bool flip);
    uint8_t CaptureGetDesiredRate() const { return iDesiredRate; }
    uint16_t CaptureGetDesiredWidth() const { return iDesiredWidth; }
    uint16_t CaptureGetDesiredHeight() const { return iDesiredHeight; }
    uint8_t CaptureGetDesiredDevice() const { return iDesiredDevice; }

    void SetExternalCaptureStartCallback(VIDDeviceThread::ExternalCaptureStartCallback callback, void *user);
    void SetExternalCaptureStopCallback(VIDDeviceThread::ExternalCaptureStopCallback callback, void *user);
    void ExternalSetCaptureDeviceCount(uint8_t count);
    void ExternalSetCaptureDeviceName(uint32_t index, char const *name);
    void ExternalSetCapturedImage() { oThread.ExternalSetCapturedImage(); }

private:
    // Bytes filled with opaque black.
    struct StagingBuffer
    {
        uint8_t *pBytes = nullptr;
        uint32_t iByteCount = 0;

        bool Allocate(uint64_t byteCount);
        void Free();
    };

    bool CaptureStart();
    void CaptureCheckTexture();
    bool CreateTexture(uint16_t imageWidth, uint16_t imageHeight);
    void ReleaseTexture();
    void ReleasePixelMap();

    Caps oCaps;
    bool bInitialized = false;
    bool bCapturing = false;
    bool bHorizontalFlip = true;
    VIDDeviceThread oThread;
    uint32_t iTextureUsers = 0;
    StagingBuffer oTextureBuffer;
    GFXTexture *pTexture = nullptr;
    uint64_t iTextureFrame = 0;
    StagingBuffer oPixelMapBuffer;
    GFXPixelMap *pPixelMap = nullptr;
    uint64_t iPixelMapFrame = 0;
    Timer oTimer;
    uint16_t iDesiredWidth = kDefaultWidth;
    uint16_t iDesiredHeight = kDefaultHeight;
    uint8_t iDesiredRate = kDefaultRate;
    uint8_t iDesiredDevice = 0;
};

} // namespace Tovarin::EngineCore
