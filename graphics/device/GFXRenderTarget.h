#pragma once

#include "foundation/Matrix44.h"
#include "foundation/RefCounter.h"
#include "graphics/device/GFXViewport.h"

#include <cstdint>

struct SDL_Window;

namespace Tovarin::EngineCore {

class GFXDevice;
class GFXDeviceContext;
class GFXMesh;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;

// Something the device renders into: the application window (one window
// target per device, made by GFXDevice::Init) or an offscreen surface. It
// owns the rendering contexts through which the device draws into it, keeps
// its window, position, size and full-screen state, and carries the state
// of the full-screen effects applied to its frame. Made only by the device's
// back ends; shared by counted references.
class GFXRenderTarget : public RefCounter
{
public:
    static constexpr uint32_t kMaxContexts = 64;
    static constexpr uint32_t kFSFXTypeCount = 17;

    // Full-screen-effect flags.
    enum FSFXFlag : uint32_t
    {
        kFSFXFlagColorCopyValid = 1u << 2,
        kFSFXFlagDepthCopyValid = 1u << 3,
        kFSFXFlagDrawnIntoEffectTexture = 1u << 5
    };

    void Release() override { ReleaseObject(this); }

    uint16_t GetContextCount() const;
    GFXDeviceContext *GetContextAt(uint16_t index) const;
    GFXDeviceContext *GetCurrentContext() const { return pCurrentContext; }
    bool SetCurrentContext(uint16_t index, bool reset);

    // The surface size of the single context, else of the main context.
    uint16_t GetWidth() const;
    uint16_t GetHeight() const;
    uint16_t GetX() const { return iX; }
    uint16_t GetY() const { return iY; }
    bool Reposition(uint16_t x, uint16_t y);
    bool Resize(uint16_t width, uint16_t height);
    // The part of the target the frame draws into, as fractions of it.
    GFXViewport const &GetViewport() const { return oViewport; }
    void SetViewport(GFXViewport const &viewport) { oViewport = viewport; }

    SDL_Window *GetWindow() const { return pWindow; }
    SDL_Window *GetParentWindow() const { return pParentWindow; }
    bool SetWindow(SDL_Window *window);
    bool IsFullScreen() const { return bFullScreen; }
    bool IsVisible() const { return bVisible; }

    bool CopyToTexture(GFXTexture *texture);
    bool CopyToPixelBuffer(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width, uint16_t height);

    // Full-screen effects.
    bool EnableFSFXSupport(bool enable);
    bool IsFSFXSupportEnabled() const { return bFSFXSupportEnabled; }
    bool CheckFSFXColorCopyTexture(uint32_t slot);
    GFXTexture *GetFSFXColorCopyTexture() const { return pFSFXColorCopyTexture; }
    bool IsFSFXSupported(uint32_t type) const { return type < kFSFXTypeCount && aFSFXSupported[type] != 0; }
    bool IsFSFXEnabled(uint32_t type) const { return type < kFSFXTypeCount && aFSFXEnabled[type] != 0; }
    void SetFSFXViewProjMatrix(Matrix44 const &matrix) { oFSFXViewProj = matrix; }
    void SetFSFXProjMatrix(Matrix44 const &matrix) { oFSFXProj = matrix; }
    Matrix44 const &GetFSFXViewProjMatrix() const { return oFSFXViewProj; }
    Matrix44 const &GetFSFXProjMatrix() const { return oFSFXProj; }
    void SetFSFXDistortionMapTexture(GFXTexture *texture);
    void SetFSFXColorGradingLookUpTexture0(GFXTexture *texture);
    void SetFSFXColorGradingLookUpTexture1(GFXTexture *texture);
    void SetFSFXDistortionGridVB(GFXVertexBuffer *buffer) { pFSFXDistortionGrid = buffer; }
    void SetFSFXDistortionMesh(GFXMesh *mesh);
    void InvalidateFSFXColorCopyTexture() { iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid); }
    void InvalidateFSFXDepthCopyTexture() { iFSFXFlags &= ~uint32_t(kFSFXFlagDepthCopyValid); }
    uint32_t GetFSFXFlags() const { return iFSFXFlags; }
    void SetFSFXBloomUseHighQualityDownsampling(bool use) { bBloomHighQualityDownsampling = use; }
    bool GetFSFXBloomUseHighQualityDownsampling() const { return bBloomHighQualityDownsampling; }

    // Offscreen rendering.
    void EnableOffscreenRendering(bool enable) { bOffscreenRendering = enable; }
    bool IsOffscreenRenderingEnabled() const { return bOffscreenRendering; }
    void SetOffscreenRenderingDesiredWidth(uint16_t width) { iOffscreenDesiredWidth = width; }
    uint16_t GetOffscreenRenderingDesiredWidth() const { return iOffscreenDesiredWidth; }
    void SetOffscreenRenderingDesiredHeight(uint16_t height) { iOffscreenDesiredHeight = height; }
    uint16_t GetOffscreenRenderingDesiredHeight() const { return iOffscreenDesiredHeight; }
    uint16_t GetOffscreenRenderingActualWidth() const { return iOffscreenActualWidth; }
    uint16_t GetOffscreenRenderingActualHeight() const { return iOffscreenActualHeight; }
    void SetOffscreenRenderingBlitToScreen(bool blit) { bOffscreenBlitToScreen = blit; }
    bool GetOffscreenRenderingBlitToScreen() const { return bOffscreenBlitToScreen; }

    // Runs the luminance and FXAA passes over the frame; false when
    // fragment programs are off or the frame cannot be copied.
    bool PerformFSAA_FXAA();
    // The effects applied after the opaque shapes (depth based) and at the
    // end of the camera pass (colour based).
    bool PerformDepthBasedFSFX();
    bool PerformColorBasedFSFX();
    // The colour copy of the frame, copied again when `refresh` is set; null
    // when the copy fails.
    GFXTexture *GetFSFXColorCopyTexture(bool refresh);
    // Draws the colour copy back into the current target.
    bool RestoreFramebufferColorFromCopyTexture();

private:
    friend class GFXDevice;
    friend class Memory;

    GFXRenderTarget();
    ~GFXRenderTarget() override;

    void Destroy_NULL();
    bool CopyToPixelBuffer_NULL(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                                uint16_t height);
    bool CopyFrameToColorCopyTexture();
    void Destroy_GL();
    bool CopyToTexture_GL(GFXTexture *texture);
    bool CopyToPixelBuffer_GL(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                              uint16_t height);

    float aBloomRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GFXViewport oViewport;
    GFXDeviceContext *pCurrentContext = nullptr;
    SDL_Window *pWindow = nullptr;
    SDL_Window *pParentWindow = nullptr;
    uint16_t iX = 0;
    uint16_t iY = 0;
    GFXDeviceContext *pSingleContext = nullptr;
    // The back end that made the target and destroys its contexts, whatever
    // kind is in force when the target goes.
    uint8_t iDriverKind = 0;
    bool bFullScreen = false;
    bool bVisible = false;
    uint16_t iContextCount = 0;
    GFXDeviceContext *aContexts[kMaxContexts] = {};
    GFXDeviceContext *pMainContext = nullptr;

    uint32_t iFSFXFlags = 0;
    bool bFSFXSupportEnabled = false;
    GFXTexture *pFSFXColorCopyTexture = nullptr;
    GFXTexture *pFSFXDistortionMapTexture = nullptr;
    GFXVertexBuffer *pFSFXDistortionGrid = nullptr;
    GFXMesh *pFSFXDistortionMesh = nullptr;
    GFXTexture *aFSFXColorGradingTextures[2] = {};
    Matrix44 oFSFXViewProj;
    Matrix44 oFSFXProj;
    uint8_t aFSFXSupported[kFSFXTypeCount] = {};
    uint8_t aFSFXEnabled[kFSFXTypeCount] = {};

    uint16_t iOffscreenDesiredWidth = 0;
    uint16_t iOffscreenDesiredHeight = 0;
    uint16_t iOffscreenActualWidth = 0;
    uint16_t iOffscreenActualHeight = 0;
    bool bOffscreenBlitToScreen = false;
    bool bOffscreenRendering = false;
    bool bOffscreenFrame = false;
    bool bBloomHighQualityDownsampling = true;
};

} // namespace Tovarin::EngineCore
