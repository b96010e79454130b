#pragma once

namespace Tovarin::EngineCore {

// Base of the drawable per-object instances (mesh, particle and trail
// instances, curves): it keeps the engine time at which the instance was
// last drawn, so that instances nobody sees can update less often.
class GFXRenderable
{
public:
    // Tests may install their own clock in place of the engine time (null
    // restores the engine time).
    using TimeSource = double (*)();
    static void SetTimeSource(TimeSource source);
    static TimeSource GetTimeSource();
    // The engine time in seconds: the kernel's main timer, or the installed
    // source.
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
