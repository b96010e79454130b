#pragma once

#include "foundation/RefCounter.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A surface the renderer draws into; shared by counted references.
class GFXRenderTarget : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }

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
    bool bBloomHighQualityDownsampling = false;
    bool bOffscreenRendering = false;
    bool bOffscreenBlitToScreen = false;
    uint16_t iOffscreenWidth = 0;
    uint16_t iOffscreenHeight = 0;
};

} // namespace Tovarin::EngineCore
