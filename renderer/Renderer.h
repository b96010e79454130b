#pragma once

#include "renderer/RendererShadowManager.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;

// Hardware occlusion queries of the renderer.
class RendererOcclusionManager
{
public:
    void SetEnabled(bool enabled) { bEnabled = enabled; }
    bool IsEnabled() const { return bEnabled; }

private:
    bool bEnabled = false;
};

// Draws scenes through a graphics device.
class Renderer
{
public:
    explicit Renderer(GFXDevice *device) : pDevice(device) {}

    GFXDevice *GetDevice() const { return pDevice; }
    RendererShadowManager *GetShadowManager() { return &oShadowManager; }
    RendererOcclusionManager *GetOcclusionManager() { return &oOcclusionManager; }

    void SetUseSoftParticles(bool use) { bUseSoftParticles = use; }
    bool GetUseSoftParticles() const { return bUseSoftParticles; }
    void SetUseBatching(bool use) { bUseBatching = use; }
    bool GetUseBatching() const { return bUseBatching; }
    void SetUseLowResolutionParticles(bool use) { bUseLowResolutionParticles = use; }
    bool GetUseLowResolutionParticles() const { return bUseLowResolutionParticles; }
    void SetMaxLightsPerMaterial(uint32_t count) { iMaxLightsPerMaterial = count; }
    uint32_t GetMaxLightsPerMaterial() const { return iMaxLightsPerMaterial; }

private:
    GFXDevice *pDevice;
    RendererShadowManager oShadowManager;
    RendererOcclusionManager oOcclusionManager;
    bool bUseSoftParticles = false;
    bool bUseBatching = false;
    bool bUseLowResolutionParticles = false;
    uint32_t iMaxLightsPerMaterial = 0;
};

} // namespace Tovarin::EngineCore
