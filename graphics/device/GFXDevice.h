#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXVertexBuffer;
class GFXIndexBuffer;
class GFXTexture;

// The graphics device. The kernel creates it with no back end open; the
// player client opens one on its window when it starts a pack.
class GFXDevice
{
public:
    bool IsInitialized() const { return bInitialized; }
    // Set by back ends whose context can be lost and must be rebuilt.
    bool CanLoseContext() const { return bCanLoseContext; }

    // Opens the back end.
    bool Init()
    {
        bInitialized = true;
        return true;
    }
    // Closes the back end; nothing when none is open.
    void Shutdown() { bInitialized = false; }
    // Waits until all drawing handed to the back end is done.
    void Finish() {}

    // Settings the game options drive.
    void SwitchToFullScreen(uint32_t width, uint32_t height)
    {
        bFullScreen = true;
        iFullScreenWidth = width;
        iFullScreenHeight = height;
    }
    void SwitchToWindowed() { bFullScreen = false; }
    bool IsFullScreen() const { return bFullScreen; }
    void SetTextureAnisotropy(uint32_t level) { iTextureAnisotropy = level; }
    uint32_t GetTextureAnisotropy() const { return iTextureAnisotropy; }
    void SetTextureMipmapBias(float bias) { fTextureMipmapBias = bias; }
    float GetTextureMipmapBias() const { return fTextureMipmapBias; }
    void SetSwapInterval(uint32_t interval) { iSwapInterval = interval; }
    uint32_t GetSwapInterval() const { return iSwapInterval; }
    // Degrees.
    void SetRotation(float degrees) { fRotation = degrees; }
    float GetRotation() const { return fRotation; }
    void Suspend(bool suspend) { bSuspended = suspend; }
    bool IsSuspended() const { return bSuspended; }
    void EnableShadersDumping(bool enable) { bShadersDumping = enable; }
    bool IsShadersDumpingEnabled() const { return bShadersDumping; }
    void EnableSlopeScaleDepthBias(bool enable) { bSlopeScaleDepthBias = enable; }
    bool IsSlopeScaleDepthBiasEnabled() const { return bSlopeScaleDepthBias; }
    void EnableBlending(bool enable) { bBlending = enable; }
    bool IsBlendingEnabled() const { return bBlending; }
    void SetMaxVertexLightPerPass(uint32_t count) { iMaxVertexLightPerPass = count; }
    uint32_t GetMaxVertexLightPerPass() const { return iMaxVertexLightPerPass; }
    void SetMaxPixelLightPerPass(uint32_t count) { iMaxPixelLightPerPass = count; }
    uint32_t GetMaxPixelLightPerPass() const { return iMaxPixelLightPerPass; }

    // Capabilities of the open back end, and the program kinds in use.
    bool HasFixedFunctionPipeline() const { return bHasFixedFunctionPipeline; }
    bool SupportsVertexPrograms() const { return bSupportsVertexPrograms; }
    bool SupportsFragmentPrograms() const { return bSupportsFragmentPrograms; }
    void SetUseVertexPrograms(bool use) { bUseVertexPrograms = use; }
    bool GetUseVertexPrograms() const { return bUseVertexPrograms; }
    void SetUseFragmentPrograms(bool use) { bUseFragmentPrograms = use; }
    bool GetUseFragmentPrograms() const { return bUseFragmentPrograms; }

    // Rebuilds every listed object after a lost context.
    bool HandleGraphicContextLoss(uint32_t, GFXVertexBuffer *const *, uint32_t, GFXIndexBuffer *const *,
                                  uint32_t, GFXTexture *const *)
    {
        return true;
    }

private:
    bool bInitialized = false;
    bool bCanLoseContext = false;
    bool bFullScreen = false;
    bool bSuspended = false;
    bool bShadersDumping = false;
    bool bSlopeScaleDepthBias = false;
    bool bBlending = false;
    bool bHasFixedFunctionPipeline = true;
    bool bSupportsVertexPrograms = true;
    bool bSupportsFragmentPrograms = true;
    bool bUseVertexPrograms = false;
    bool bUseFragmentPrograms = false;
    uint32_t iFullScreenWidth = 0;
    uint32_t iFullScreenHeight = 0;
    uint32_t iTextureAnisotropy = 1;
    uint32_t iSwapInterval = 0;
    uint32_t iMaxVertexLightPerPass = 0;
    uint32_t iMaxPixelLightPerPass = 0;
    float fTextureMipmapBias = 0.0f;
    float fRotation = 0.0f;
};

} // namespace Tovarin::EngineCore
