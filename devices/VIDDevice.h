#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXTexture;

// The camera-capture device. Destroying it stops a running capture first.
class VIDDevice
{
public:
    ~VIDDevice() { CaptureStop(); }

    bool IsCapturing() const { return bCapturing; }
    // No camera back end yet: the device never initialises, so it has no
    // capture texture and no image size to report.
    bool IsInitialized() const { return false; }
    GFXTexture *CaptureGetTexture() const { return nullptr; }
    bool CaptureGetImageSize(uint32_t &width, uint32_t &height) const
    {
        width = height = 0;
        return false;
    }
    void CaptureStop() { bCapturing = false; }
    // Hands this frame's captured image to its pixel map.
    void Update() {}
    void CaptureToPixelMapStop() { bCapturing = false; }
    // The size and rate the next capture asks the camera for.
    void SetCaptureRequest(uint32_t width, uint32_t height, uint32_t rate)
    {
        iRequestWidth = width;
        iRequestHeight = height;
        iRequestRate = rate;
    }
    uint32_t GetCaptureRequestWidth() const { return iRequestWidth; }
    uint32_t GetCaptureRequestHeight() const { return iRequestHeight; }
    uint32_t GetCaptureRequestRate() const { return iRequestRate; }

private:
    bool bCapturing = false;
    uint32_t iRequestWidth = 0;
    uint32_t iRequestHeight = 0;
    uint32_t iRequestRate = 0;
};

} // namespace Tovarin::EngineCore
