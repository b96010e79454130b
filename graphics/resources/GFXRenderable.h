#pragma once

namespace Tovarin::EngineCore {

// Base of the drawable per-object instances: it keeps the engine time at
// which the instance was last drawn.
class GFXRenderable
{
public:
    GFXRenderable();
    GFXRenderable(GFXRenderable const &) = default;
    GFXRenderable &operator=(GFXRenderable const &) = default;
    virtual ~GFXRenderable() = default;

    void UpdateRenderingTime();
    float GetLastRenderingTimeDelta() const;

private:
    static float GetEngineTime();

    float fLastRenderingTime = 0.0f;
};

} // namespace Tovarin::EngineCore
