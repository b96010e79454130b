#pragma once

namespace Tovarin::EngineCore {

class Renderer;

// Draws the reflections and refractions of the scene's reflectors before
// the main camera pass.
class RendererReflectionManager
{
public:
    explicit RendererReflectionManager(Renderer *owner) : pRenderer(owner) {}

    Renderer *GetRenderer() const { return pRenderer; }
    bool Update();

private:
    Renderer *pRenderer;
};

} // namespace Tovarin::EngineCore
