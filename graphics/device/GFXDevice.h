#pragma once

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXRenderTarget.h"

#include <cstdint>

struct SDL_Window;

namespace Tovarin::EngineCore {

class GFXVertexBuffer;
class GFXIndexBuffer;
class GFXTexture;
class PakFile;

// The graphics device. The kernel creates it with no back end open; the
// player client opens one on its window when it starts a pack.
class GFXDevice
{
public:
    struct DisplayMode
    {
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
    };

    // What the last Init was asked for.
    struct InitParameters
    {
        uint16_t iX = 0;
        uint16_t iY = 0;
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
        uint8_t iSampleCount = 0;
        bool bPostRenderEffectsSupported = false;
        SDL_Window *pWindow = nullptr;
        bool bRenderLevelIsOne = false;
        bool bRenderLevelIsZero = false;
        bool bAllowExperimental = false;
    };

    GFXDevice() = default;
    ~GFXDevice()
    {
        if (pWindowRenderTarget != nullptr)
            pWindowRenderTarget->Release();
    }
    GFXDevice(GFXDevice const &) = delete;
    GFXDevice &operator=(GFXDevice const &) = delete;

    bool IsInitialized() const { return bInitialized; }
    // Set by back ends whose context can be lost and must be rebuilt.
    bool CanLoseContext() const { return bCanLoseContext; }

    // Opens a back end on the window (sample counts 0, 2 or 4).
    bool Init(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool, bool, uint8_t sampleCount,
              bool postRenderEffectsSupported, SDL_Window *window, bool renderLevelIsOne,
              bool renderLevelIsZero, bool allowExperimental, bool)
    {
        oInitParameters = {x,
                           y,
                           width,
                           height,
                           sampleCount,
                           postRenderEffectsSupported,
                           window,
                           renderLevelIsOne,
                           renderLevelIsZero,
                           allowExperimental};
        ++iInitCount;
        bInitialized = bBackEndAvailable;
        if (bInitialized) {
            GetWindowRenderTarget()->Reposition(x, y);
            GetWindowRenderTarget()->Resize(width, height);
        }
        return bInitialized;
    }
    InitParameters const &GetInitParameters() const { return oInitParameters; }
    uint32_t GetInitCount() const { return iInitCount; }
    // Re-initialises a running device.
    bool Reset()
    {
        ++iResetCount;
        return bInitialized;
    }
    uint32_t GetResetCount() const { return iResetCount; }

    // Closes the back end; nothing when none is open.
    void Shutdown() { bInitialized = false; }

    bool SwitchToFullScreen(uint16_t width, uint16_t height)
    {
        bFullscreen = true;
        ++iDisplaySwitchCount;
        GetWindowRenderTarget()->Resize(width, height);
        return true;
    }
    bool SwitchToWindowed()
    {
        bFullscreen = false;
        ++iDisplaySwitchCount;
        return true;
    }
    // The device window's current state.
    bool IsFullscreen() const { return bFullscreen; }
    uint32_t GetDisplaySwitchCount() const { return iDisplaySwitchCount; }

    // The target that draws into the device's window; the device keeps one
    // reference to it.
    GFXRenderTarget *GetWindowRenderTarget()
    {
        if (pWindowRenderTarget == nullptr)
            Memory::New(pWindowRenderTarget);
        return pWindowRenderTarget;
    }

    // Read after Init: clear when the running back end lacks what the full
    // render levels need, which makes the client fall back to its fail-safe
    // mode.
    bool HasFullRenderingCapabilities() const { return bFullRenderingCapabilities; }
    // A setting handed over before Init (default 255).
    void SetDeviceSetting(uint32_t setting) { iDeviceSetting = setting; }
    uint32_t GetDeviceSetting() const { return iDeviceSetting; }
    void SetViewportRotation(int16_t degrees) { iViewportRotation = degrees; }
    int16_t GetViewportRotation() const { return iViewportRotation; }

    // The display's modes.
    void DetectValidDisplayModes(Array<DisplayMode> &modes) const { modes.Copy(aDisplayModes); }

    // Waits until all drawing handed to the back end is done.
    void Finish() {}

    // Settings the game options drive.
    void SetTextureAnisotropy(uint32_t level) { iTextureAnisotropy = level; }
    uint32_t GetTextureAnisotropy() const { return iTextureAnisotropy; }
    void SetTextureMipmapBias(float bias) { fTextureMipmapBias = bias; }
    float GetTextureMipmapBias() const { return fTextureMipmapBias; }
    void SetSwapInterval(uint32_t interval) { iSwapInterval = interval; }
    uint32_t GetSwapInterval() const { return iSwapInterval; }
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

    // Loads the shader programs a pack stores for the running back end. No
    // back end here compiles programs, so the device only keeps the pack.
    bool PreloadShadersFromPackFile(PakFile *pack)
    {
        pLastShaderPack = pack;
        ++iShaderPackCount;
        return pack != nullptr;
    }
    PakFile *GetLastShaderPack() const { return pLastShaderPack; }
    uint32_t GetShaderPackCount() const { return iShaderPackCount; }

    // Rebuilds every listed object after a lost context.
    bool HandleGraphicContextLoss(uint32_t, GFXVertexBuffer *const *, uint32_t, GFXIndexBuffer *const *,
                                  uint32_t, GFXTexture *const *)
    {
        return true;
    }

    // What the display and back end offer, set by tests.
    void SetBackEndAvailable(bool available) { bBackEndAvailable = available; }
    void SetFullRenderingCapabilities(bool capable) { bFullRenderingCapabilities = capable; }
    void SetDisplayModes(Array<DisplayMode> const &modes) { aDisplayModes.Copy(modes); }

private:
    bool bInitialized = false;
    bool bCanLoseContext = false;
    bool bBackEndAvailable = true;
    bool bFullRenderingCapabilities = true;
    bool bFullscreen = false;
    uint32_t iDeviceSetting = 255;
    int16_t iViewportRotation = 0;
    uint32_t iInitCount = 0;
    uint32_t iResetCount = 0;
    uint32_t iDisplaySwitchCount = 0;
    InitParameters oInitParameters;
    GFXRenderTarget *pWindowRenderTarget = nullptr;
    Array<DisplayMode> aDisplayModes;
    bool bSuspended = false;
    bool bShadersDumping = false;
    bool bSlopeScaleDepthBias = false;
    bool bBlending = false;
    bool bHasFixedFunctionPipeline = true;
    bool bSupportsVertexPrograms = true;
    bool bSupportsFragmentPrograms = true;
    bool bUseVertexPrograms = false;
    bool bUseFragmentPrograms = false;
    uint32_t iTextureAnisotropy = 1;
    uint32_t iSwapInterval = 0;
    uint32_t iMaxVertexLightPerPass = 0;
    uint32_t iMaxPixelLightPerPass = 0;
    float fTextureMipmapBias = 0.0f;
    PakFile *pLastShaderPack = nullptr;
    uint32_t iShaderPackCount = 0;
};

} // namespace Tovarin::EngineCore
