#pragma once

#include "renderer/RendererShadowManager.h"

namespace Tovarin::EngineCore {

class GFXDevice;

// Draws scenes through a graphics device.
class Renderer
{
public:
    explicit Renderer(GFXDevice *device) : pDevice(device) {}

    GFXDevice *GetDevice() const { return pDevice; }
    RendererShadowManager *GetShadowManager() { return &oShadowManager; }

private:
    GFXDevice *pDevice;
    RendererShadowManager oShadowManager;
};

} // namespace Tovarin::EngineCore
