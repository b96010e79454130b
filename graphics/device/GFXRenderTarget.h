#pragma once

#include "foundation/RefCounter.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A surface the renderer draws into; shared by counted references.
class GFXRenderTarget : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }

    // Moves and resizes the target on its window (pixels).
    bool Reposition(uint16_t x, uint16_t y)
    {
        iX = x;
        iY = y;
        return true;
    }
    bool Resize(uint16_t width, uint16_t height)
    {
        iWidth = width;
        iHeight = height;
        return true;
    }
    uint16_t GetX() const { return iX; }
    uint16_t GetY() const { return iY; }
    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }

    void SetFSFXBloomUseHighQualityDownsampling(bool use) { bBloomHighQualityDownsampling = use; }
    bool GetFSFXBloomUseHighQualityDownsampling() const { return bBloomHighQualityDownsampling; }
    void EnableOffscreenRendering(bool enable) { bOffscreenRendering = enable; }
    bool IsOffscreenRenderingEnabled() const { return bOffscreenRendering; }
    void SetOffscreenRenderingDesiredWidth(uint16_t width) { iOffscreenWidth = width; }
    uint16_t GetOffscreenRenderingDesiredWidth() const { return iOffscreenWidth; }
    void SetOffscreenRenderingDesiredHeight(uint16_t height) { iOffscreenHeight = height; }
    uint16_t GetOffscreenRenderingDesiredHeight() const { return iOffscreenHeight; }
    void SetOffscreenRenderingBlitToScreen(bool blit) { bOffscreenBlitToScreen = blit; }
    bool GetOffscreenRenderingBlitToScreen() const { return bOffscreenBlitToScreen; }

private:
    uint16_t iX = 0;
    uint16_t iY = 0;
    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
    bool bBloomHighQualityDownsampling = false;
    bool bOffscreenRendering = false;
    bool bOffscreenBlitToScreen = false;
    uint16_t iOffscreenWidth = 0;
    uint16_t iOffscreenHeight = 0;
};

} // namespace Tovarin::EngineCore
