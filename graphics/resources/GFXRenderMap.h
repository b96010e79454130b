#pragma once

#include "files/ResourceKind.h"
#include "graphics/device/GFXHardwareBackEnd.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXTexture;

// A colour texture the renderer draws a camera's view into, with a depth
// texture and a device render-to-texture object. The file stores only the
// desired size; the textures are sized to the largest power of two that
// fits the frame buffer, never above the desired size.
class GFXRenderMap : public ResourceKind<GFXRenderMap, Resource::kTypeRenderMap>
{
public:
    static constexpr char const *kClassName = "GFXRenderMap";
    static constexpr unsigned char kVersion = 1;

    GFXRenderMap();
    ~GFXRenderMap() override;

    static bool Create(GFXRenderMap **out);

    bool Load() override;
    bool Reload() override { return Load() && FinishReload(); }
    bool Save(String const &path) override;

    void SetDesiredWidth(uint16_t width) { iDesiredWidth = width; }
    void SetDesiredHeight(uint16_t height) { iDesiredHeight = height; }
    uint16_t GetDesiredWidth() const { return iDesiredWidth; }
    uint16_t GetDesiredHeight() const { return iDesiredHeight; }
    GFXTexture *GetColorTexture() const { return pColorTexture; }
    GFXTexture *GetDepthTexture() const { return pDepthTexture; }
    GFXHandle GetRenderToTextureObject() const { return hRenderToTexture; }

    bool AdjustSizeToFrameBuffer(uint16_t frameWidth, uint16_t frameHeight, bool unused = false);
    bool AdjustSizeToDesiredSize() { return AdjustSizeToFrameBuffer(iDesiredWidth, iDesiredHeight); }

private:
    uint32_t iFileWord = 0;
    uint16_t iDesiredWidth = 256;
    uint16_t iDesiredHeight = 256;
    GFXTexture *pColorTexture = nullptr;
    GFXTexture *pDepthTexture = nullptr;
    GFXHandle hRenderToTexture = 0;
};

} // namespace Tovarin::EngineCore
