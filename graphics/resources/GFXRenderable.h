#pragma once

namespace Tovarin::EngineCore {

// Base of the drawable instances (mesh, particle and trail instances,
// curves): it remembers the engine time at which the instance was last
// drawn, so that instances nobody sees can update less often.
class GFXRenderable
{
public:
    // Where the engine time comes from: seconds on a steady clock, unless a
    // test installs its own source (null restores the clock).
    using TimeSource = double (*)();
    static void SetTimeSource(TimeSource source);
    static double GetCurrentTime();

    GFXRenderable() : fLastRenderingTime(float(GetCurrentTime())) {}
    GFXRenderable(GFXRenderable const &) = default;
    GFXRenderable &operator=(GFXRenderable const &) = default;
    virtual ~GFXRenderable() = default;

    void UpdateRenderingTime() { fLastRenderingTime = float(GetCurrentTime()); }
    float GetLastRenderingTimeDelta() const { return float(GetCurrentTime()) - fLastRenderingTime; }

private:
    float fLastRenderingTime;
};

} // namespace Tovarin::EngineCore
