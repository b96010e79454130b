#pragma once

#include "foundation/Matrix44.h"
#include "foundation/RefCounter.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXViewport.h"

#include <cstdint>

struct SDL_Window;

namespace Tovarin::EngineCore {

using GFXHandle = uintptr_t;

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

    // The full-screen effects, each with a support byte, an enable byte and
    // a chain.
    enum FSFXType : uint32_t
    {
        kFSFXTypeBloom = 0,
        kFSFXTypeLevels = 1,
        kFSFXTypeSaturation = 2,
        kFSFXTypeMotionBlur = 3,
        kFSFXTypeMonochrome = 4,
        kFSFXTypeDepthBlur = 5,
        kFSFXTypeSSAO = 6,
        kFSFXTypeDistortion = 7,
        kFSFXTypeDepthOutline = 8,
        kFSFXTypeContrast = 9,
        kFSFXTypeVelocityBlur = 10,
        kFSFXTypeDistortionMap = 11,
        kFSFXTypeDistortionGrid = 12,
        kFSFXTypeDistortionMesh = 13,
        kFSFXTypeGamma = 14,
        kFSFXTypeColorGrading = 15,
        kFSFXTypeHMDWarp = 16,
        kFSFXTypeCount = 17
    };

    // Indices into the effect parameters; the gaps are reserved.
    enum FSFXParameter : uint32_t
    {
        kFSFXParameterBloomExposure = 0,
        kFSFXParameterBloomThreshold = 1,
        kFSFXParameterBloomBlurPasses = 2,
        kFSFXParameterBloomColoring = 4,
        kFSFXParameterBloomMotionBlur = 5,
        kFSFXParameterLevelsMaster = 6,
        kFSFXParameterLevelsRed = 7,
        kFSFXParameterLevelsGreen = 8,
        kFSFXParameterLevelsBlue = 9,
        kFSFXParameterSaturationMaster = 10,
        kFSFXParameterSaturationRed = 11,
        kFSFXParameterSaturationGreen = 12,
        kFSFXParameterSaturationBlue = 13,
        kFSFXParameterMotionBlurAmount = 14,
        kFSFXParameterMonochromeMaster = 15,
        kFSFXParameterMonochromeRed = 16,
        kFSFXParameterMonochromeGreen = 17,
        kFSFXParameterMonochromeBlue = 18,
        kFSFXParameterDepthBlurAmount = 19,
        kFSFXParameterDepthBlurFocusMin = 20,
        kFSFXParameterDepthBlurFocusMax = 21,
        kFSFXParameterDepthBlurClipMin = 22,
        kFSFXParameterDepthBlurClipMax = 23,
        kFSFXParameterSSAOMaster = 24,
        kFSFXParameterSSAODistance = 25,
        kFSFXParameterSSAOSamples = 26,
        kFSFXParameterSSAODepthBias = 27,
        kFSFXParameterSSAOFadeDistance = 28,
        kFSFXParameterSSAOClipDistance = 29,
        kFSFXParameterSSAORed = 30,
        kFSFXParameterSSAOGreen = 31,
        kFSFXParameterSSAOBlue = 32,
        kFSFXParameterSSAOClipMin = 33,
        kFSFXParameterSSAOClipMax = 34,
        kFSFXParameterDistortionAmount = 35,
        kFSFXParameterDistortionAmplitude = 36,
        kFSFXParameterDistortionFrequency = 37,
        kFSFXParameterDistortionTiling = 38,
        kFSFXParameterDepthOutlineMaster = 39,
        kFSFXParameterDepthOutlineThreshold = 40,
        kFSFXParameterDepthOutlineThickness = 41,
        kFSFXParameterDepthOutlineFadeDistance = 42,
        kFSFXParameterDepthOutlineClipDistance = 43,
        kFSFXParameterDepthOutlineRed = 44,
        kFSFXParameterDepthOutlineGreen = 45,
        kFSFXParameterDepthOutlineBlue = 46,
        kFSFXParameterDepthOutlineClipMin = 47,
        kFSFXParameterDepthOutlineClipMax = 48,
        kFSFXParameterContrastMaster = 49,
        kFSFXParameterVelocityBlurAmount = 52,
        kFSFXParameterDistortionMapAmount = 55,
        kFSFXParameterDistortionMapAmplitude = 56,
        kFSFXParameterDistortionMapOffsetX = 57,
        kFSFXParameterDistortionMapOffsetY = 58,
        kFSFXParameterDistortionMapScaleX = 59,
        kFSFXParameterDistortionMapScaleY = 60,
        kFSFXParameterDistortionMapWrapU = 61,
        kFSFXParameterDistortionMapWrapV = 62,
        kFSFXParameterDistortionMeshClearBefore = 63,
        kFSFXParameterDistortionMeshClearRed = 64,
        kFSFXParameterDistortionMeshClearGreen = 65,
        kFSFXParameterDistortionMeshClearBlue = 66,
        kFSFXParameterGammaMaster = 67,
        kFSFXParameterColorGradingMaster = 68,
        kFSFXParameterColorGradingCrossfade = 69,
        kFSFXParameterColorGradingLUTFilteringMode = 70,
        kFSFXParameterHMDWarpDistortionParamsX = 71,
        kFSFXParameterHMDWarpDistortionParamsY = 72,
        kFSFXParameterHMDWarpDistortionParamsZ = 73,
        kFSFXParameterHMDWarpDistortionParamsW = 74,
        kFSFXParameterHMDWarpLensCenterX = 75,
        kFSFXParameterHMDWarpLensCenterY = 76,
        kFSFXParameterHMDWarpScreenCenterX = 77,
        kFSFXParameterHMDWarpScreenCenterY = 78,
        kFSFXParameterHMDWarpScaleInX = 79,
        kFSFXParameterHMDWarpScaleInY = 80,
        kFSFXParameterHMDWarpScaleOutX = 81,
        kFSFXParameterHMDWarpScaleOutY = 82,
        kFSFXParameterCount = 83
    };

    // Full-screen-effect flags.
    enum FSFXFlag : uint32_t
    {
        // The history of motion blur, bloom feedback and velocity blur is
        // not valid: the next frame of the effect runs without it.
        kFSFXFlagMotionBlurHistoryInvalid = 1u << 0,
        kFSFXFlagBloomHistoryInvalid = 1u << 1,
        kFSFXFlagColorCopyValid = 1u << 2,
        kFSFXFlagDepthCopyValid = 1u << 3,
        kFSFXFlagChainRunning = 1u << 4,
        // The scene is being drawn into an effect framebuffer object.
        kFSFXFlagDrawnIntoEffectTexture = 1u << 5,
        kFSFXFlagVelocityBlurHistoryInvalid = 1u << 6
    };

    // The blur textures and their render-to-texture objects.
    enum FSFXBlurSlot : uint32_t
    {
        kFSFXBlurHalfA = 0,
        kFSFXBlurHalfB = 1,
        kFSFXBlurQuarterA = 2,
        kFSFXBlurQuarterB = 3,
        kFSFXBlurSixteenthA = 4,
        kFSFXBlurSixteenthB = 5,
        kFSFXBlurSlotCount = 6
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

    // Full-screen effects: support, enabling, parameters and the
    // textures the chains read and write (made on first use).
    bool EnableFSFXSupport(bool enable);
    bool IsFSFXSupportEnabled() const { return bFSFXSupportEnabled; }
    bool CheckFSFXColorCopyTexture(uint8_t slot);
    bool CheckFSFXDepthCopyTexture(uint8_t slot);
    bool CheckFSFXNormalTexture();
    bool CheckFSFXDownsampleDepthAndPackColorTexture();
    bool CheckFSFXDownsampleDepthAndPackDepthTexture();
    bool CheckFSFXBloomColorTexture();
    bool CheckFSFXBloomDepthTexture();
    bool CheckFSFXMotionBlurColorTexture();
    bool CheckFSFXMotionBlurDepthTexture();
    bool CheckFSFXDrawToCopyTexture(uint8_t slot);
    bool CheckFSFXDrawToCopyAndNormalTexture();
    bool CheckFSFXDownsampleDepthAndPackTextures();
    bool CheckFSFXDrawToBloomTexture();
    bool CheckFSFXDrawToMotionBlurTexture();
    bool CheckFSFXBlurTextures();
    // The copy of the frame: with offscreen rendering the current buffer
    // copied into the other buffer's copy; else copy 0, refreshed from the
    // back buffer unless it already holds this frame and no refresh is
    // asked. Null when the copy fails.
    GFXTexture *GetFSFXColorCopyTexture(bool refresh);
    GFXTexture *GetFSFXDepthCopyTexture(bool refresh);
    // Colour copy 0 as it stands, without copying.
    GFXTexture *GetFSFXColorCopyTexture() const { return aFSFXColorCopyTextures[0]; }
    GFXHandle GetFSFXDownsampledRenderToTextureObject();
    GFXTexture *GetFSFXDownsampledColorTexture();
    bool PrepareFSFX();
    bool RestoreFramebufferColorFromCopyTexture();
    bool RestoreFramebufferDepthFromCopyTexture();
    bool RestoreFramebufferFromCopyTextures();
    bool EnableFSFX(FSFXType type, bool enable);
    bool IsFSFXSupported(uint32_t type) const { return type < kFSFXTypeCount && aFSFXSupported[type] != 0; }
    bool IsFSFXEnabled(uint32_t type) const { return type < kFSFXTypeCount && aFSFXEnabled[type] != 0; }
    bool SetFSFXParameter(FSFXParameter parameter, float value);
    float GetFSFXParameter(FSFXParameter parameter) const
    {
        return parameter < kFSFXParameterCount ? aFSFXParameters[parameter] : 0.0f;
    }
    void SetFSFXViewProjMatrix(Matrix44 const &matrix) { oFSFXViewProj = matrix; }
    void SetFSFXProjMatrix(Matrix44 const &matrix) { oFSFXProj = matrix; }
    Matrix44 const &GetFSFXViewProjMatrix() const { return oFSFXViewProj; }
    Matrix44 const &GetFSFXPreviousViewProjMatrix() const { return oFSFXPreviousViewProj; }
    Matrix44 const &GetFSFXProjMatrix() const { return oFSFXProj; }
    void SetFSFXDistortionMapTexture(GFXTexture *texture);
    GFXTexture *GetFSFXDistortionMapTexture() const { return pFSFXDistortionMapTexture; }
    void SetFSFXColorGradingLookUpTexture0(GFXTexture *texture);
    void SetFSFXColorGradingLookUpTexture1(GFXTexture *texture);
    GFXTexture *GetFSFXColorGradingLookUpTexture(uint32_t index) const
    {
        return index < 2 ? aFSFXColorGradingTextures[index] : nullptr;
    }
    void SetFSFXDistortionGridVB(GFXVertexBuffer *buffer);
    void SetFSFXDistortionMesh(GFXMesh *mesh);
    GFXMesh *GetFSFXDistortionMesh() const { return pFSFXDistortionMesh; }
    void InvalidateFSFXColorCopyTexture() { iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid); }
    void InvalidateFSFXDepthCopyTexture() { iFSFXFlags &= ~uint32_t(kFSFXFlagDepthCopyValid); }
    uint32_t GetFSFXFlags() const { return iFSFXFlags; }
    void SetFSFXBloomUseHighQualityDownsampling(bool use) { bBloomHighQualityDownsampling = use; }
    bool GetFSFXBloomUseHighQualityDownsampling() const { return bBloomHighQualityDownsampling; }
    bool IsFSFXSSAOReady() const { return bSSAOReady; }
    // The effect textures and objects, for the chains and for tests.
    GFXTexture *GetFSFXDepthCopyTextureAt(uint8_t slot) const
    {
        return slot < 2 ? aFSFXDepthCopyTextures[slot] : nullptr;
    }
    GFXTexture *GetFSFXColorCopyTextureAt(uint8_t slot) const
    {
        return slot < 2 ? aFSFXColorCopyTextures[slot] : nullptr;
    }
    GFXTexture *GetFSFXBlurColorTexture(FSFXBlurSlot slot) const { return aFSFXBlurColorTextures[slot]; }
    GFXTexture *GetFSFXBloomColorTexture() const { return pFSFXBloomColorTexture; }
    GFXTexture *GetFSFXMotionBlurColorTexture() const { return pFSFXMotionBlurColorTexture; }

    // Offscreen rendering: the scene drawn into a pair of ping-pong
    // colour and depth textures.
    bool SupportOffscreenRendering() const;
    bool EnableOffscreenRendering(bool enable);
    bool SwapOffscreenRenderingBuffers();
    // Whether the client asked for offscreen rendering (and the device
    // can do it).
    bool IsOffscreenRenderingEnabled() const { return bOffscreenRequested; }
    bool IsOffscreenRenderingInEffect() const { return bOffscreenInEffect; }
    bool IsOffscreenRenderingBlitThisFrame() const { return bOffscreenBlitThisFrame; }
    uint8_t GetOffscreenRenderingBufferIndex() const { return iOffscreenBufferIndex; }
    void SetOffscreenRenderingDesiredWidth(uint16_t width) { iOffscreenDesiredWidth = width; }
    uint16_t GetOffscreenRenderingDesiredWidth() const { return iOffscreenDesiredWidth; }
    void SetOffscreenRenderingDesiredHeight(uint16_t height) { iOffscreenDesiredHeight = height; }
    uint16_t GetOffscreenRenderingDesiredHeight() const { return iOffscreenDesiredHeight; }
    uint16_t GetOffscreenRenderingActualWidth() const { return iOffscreenActualWidth; }
    uint16_t GetOffscreenRenderingActualHeight() const { return iOffscreenActualHeight; }
    void SetOffscreenRenderingBlitToScreen(bool blit) { bOffscreenBlitToScreen = blit; }
    bool GetOffscreenRenderingBlitToScreen() const { return bOffscreenBlitToScreen; }

    bool EnableFSAASupport(bool enable) { return enable; }
    bool PerformFSAA() { return PerformFSAA_FXAA(); }
    // Runs the luminance and FXAA passes over the frame; false when
    // fragment programs are off or the frame cannot be copied.
    bool PerformFSAA_FXAA();
    // The effects applied after the opaque shapes (depth based) and at the
    // end of the camera pass (colour based).
    bool PerformDepthBasedFSFX();
    bool PerformColorBasedFSFX();
    // The effect that ends the colour chains and writes to the window;
    // kFSFXTypeCount when none does.
    FSFXType FindFinalColorBasedFSFX() const;
    bool PerformFSFX_Bloom(bool final);
    bool PerformFSFX_Bloom_PFP(bool final);
    bool PerformFSFX_Levels(bool final);
    bool PerformFSFX_Saturation(bool final);
    bool PerformFSFX_MotionBlur(bool final);
    bool PerformFSFX_Monochrome(bool final);
    bool PerformFSFX_DepthBlur(bool final);
    bool PerformFSFX_SSAO(bool final);
    bool PerformFSFX_Distortion(bool final);
    bool PerformFSFX_DepthOutline(bool final);
    bool PerformFSFX_Contrast(bool final);
    bool PerformFSFX_VelocityBlur(bool final);
    bool PerformFSFX_DistortionMap(bool final);
    bool PerformFSFX_DistortionGrid(bool final);
    bool PerformFSFX_DistortionMesh(bool final);
    bool PerformFSFX_Gamma(bool final);
    bool PerformFSFX_ColorGrading(bool final);
    bool PerformFSFX_HMDWarp(bool final);

private:
    friend class GFXDevice;
    friend class Memory;

    GFXRenderTarget();
    ~GFXRenderTarget() override;

    void Destroy_NULL();
    bool CopyToPixelBuffer_NULL(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                                uint16_t height);
    bool CopyFrameToColorCopyTexture();
    // Full-screen effect helpers.
    static GFXDevice *GetFSFXDevice();
    void ReleaseFSFXResources();
    uint16_t GetFSFXFullWidth() const;
    uint16_t GetFSFXFullHeight() const;
    bool CheckFSFXColorTexture(GFXTexture *&slot, uint16_t width, uint16_t height, bool windowFormat);
    bool CheckFSFXDepthTexture(GFXTexture *&slot, uint16_t width, uint16_t height, bool sampled);
    bool CheckFSFXRenderToTexture(GFXHandle &handle, GFXTexture *color, GFXTexture *depth);
    bool CopyFrameToFSFXTexture(GFXTexture *texture, uint32_t validFlag);
    GFXTexture *GetFSFXCopyTexture(GFXTexture *(&copies)[2], bool (GFXRenderTarget::*check)(uint8_t),
                                   uint32_t validFlag, bool refresh);
    // Copies the frame into the texture unless a flag of skipFlags is set;
    // a copy sets validFlag.
    bool RefreshFSFXCopy(GFXTexture *texture, uint32_t validFlag, uint32_t skipFlags);
    bool PerformFSFX_SinglePass(FSFXType type, bool final);
    // Steps the one-pass chains share. Offscreen: swap the buffers and bind
    // the next one unless the pass is the last effect (it then writes the
    // window); gives the buffer drawn so far, null on failure. In the
    // window: the frame in colour copy 0 (copied unless already there),
    // null on failure.
    GFXTexture *SwapFSFXOffscreenBuffersFor(bool final);
    GFXTexture *RefreshFSFXFrameCopy(uint32_t validFlag);
    void Destroy_GL();
    // Shows and raises the target's window, or hides it.
    void ShowDeviceWindow(bool visible);
    // The Direct3D targets' destroy: their one context goes through the back
    // end's routine, then a full-screen target restores the desktop.
    void Destroy_DX(void (*destroyContext)(GFXDeviceContext *&context));
    void Destroy_DX9();
    bool Resize_DX11(uint16_t width, uint16_t height);
    void Destroy_DX11();
    bool CopyToTexture_DX11(GFXTexture *texture);
    bool CopyToTexture_DX9(GFXTexture *texture);
    bool CopyToPixelBuffer_DX9(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                               uint16_t height);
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

    // Full-screen effect state.
    uint32_t iFSFXFlags = 0;
    bool bFSFXSupportEnabled = false;
    GFXTexture *aFSFXColorCopyTextures[2] = {};
    GFXTexture *aFSFXDepthCopyTextures[2] = {};
    GFXTexture *pFSFXPackedDepthTexture = nullptr;
    GFXTexture *pFSFXPackedDepthDepthTexture = nullptr;
    GFXTexture *pFSFXBloomColorTexture = nullptr;
    GFXTexture *pFSFXBloomDepthTexture = nullptr;
    GFXTexture *pFSFXNormalTexture = nullptr;
    GFXHandle hFSFXPackedDepthObject = 0;
    GFXHandle hFSFXBloomObject = 0;
    GFXHandle aFSFXDrawToCopyObjects[2] = {};
    GFXHandle hFSFXDrawToCopyAndNormalObject = 0;
    GFXTexture *aFSFXBlurColorTextures[kFSFXBlurSlotCount] = {};
    GFXTexture *aFSFXBlurDepthTextures[3] = {};
    GFXTexture *pFSFXDistortionMapTexture = nullptr;
    GFXVertexBuffer *pFSFXDistortionGrid = nullptr;
    GFXMesh *pFSFXDistortionMesh = nullptr;
    GFXTexture *aFSFXColorGradingTextures[2] = {};
    GFXTexture *pFSFXMotionBlurColorTexture = nullptr;
    GFXTexture *pFSFXMotionBlurDepthTexture = nullptr;
    GFXHandle hFSFXMotionBlurObject = 0;
    GFXHandle aFSFXBlurObjects[kFSFXBlurSlotCount] = {};
    Matrix44 oFSFXPreviousViewProj;
    Matrix44 oFSFXViewProj;
    Matrix44 oFSFXProj;
    uint8_t aFSFXSupported[kFSFXTypeCount] = {};
    uint8_t aFSFXEnabled[kFSFXTypeCount] = {};
    float aFSFXParameters[kFSFXParameterCount] = {};

    uint16_t iOffscreenDesiredWidth = 0;
    uint16_t iOffscreenDesiredHeight = 0;
    uint16_t iOffscreenActualWidth = 0;
    uint16_t iOffscreenActualHeight = 0;
    bool bOffscreenBlitToScreen = false;
    bool bOffscreenRequested = false;
    bool bOffscreenBlitThisFrame = false;
    bool bOffscreenInEffect = false;
    uint8_t iOffscreenBufferIndex = 0;
    bool bBloomHighQualityDownsampling = true;
    bool bSSAOReady = false;
};

} // namespace Tovarin::EngineCore
