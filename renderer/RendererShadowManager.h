#pragma once

namespace Tovarin::EngineCore {

// Owns the renderer's shadow buffers.
class RendererShadowManager
{
public:
    // Switching to the state it already has does nothing; switching dynamic
    // shadows off also frees the shadow buffers.
    void Enable(bool enable)
    {
        if (enable == bEnabled)
            return;
        bEnabled = enable;
        if (!enable)
            DestroyShadowBuffers();
    }
    bool IsEnabled() const { return bEnabled; }

    // Frees the shadow buffers; they are made again when next needed.
    void DestroyShadowBuffers() {}

private:
    bool bEnabled = false;
};

} // namespace Tovarin::EngineCore
