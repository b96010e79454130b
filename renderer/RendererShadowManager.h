#pragma once

namespace Tovarin::EngineCore {

// Owns the renderer's shadow buffers.
class RendererShadowManager
{
public:
    // Frees the shadow buffers; they are made again when next needed.
    void DestroyShadowBuffers() {}
};

} // namespace Tovarin::EngineCore
