/*
 * Measures a frame that runs the full-screen effect stages of the default render target around a
 * clear. The scene's constructor opens the device and sets the effect parameters once, Enable then
 * switches the effects on or off, and Frame runs the stages in order. The benchmark checks that
 * the device is ready before calling either, since both use the target found during construction.
 */
#include "MesaBenchDevice.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"

#include <benchmark/benchmark.h>

#include <utility>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXDeviceContext;
using Tovarin::EngineCore::GFXRenderTarget;

namespace {

// The kernel's device on Mesa at 1280 x 720 with full-screen effects
// support: what the effect chains of one camera cost around a frame whose
// scene is a plain clear.
struct FSFXBenchFrame : MesaBenchDevice
{
    FSFXBenchFrame() : MesaBenchDevice(1280, 720, true, false)
    {
        // Without a device the target stays null, so Enable and Frame may be called only after
        // ReadyFor has returned true.
        if (!bReady)
            return;
        device->EnableVertexPrograms(true);
        device->EnableFragmentPrograms(true);
        target = device->GetDefaultRenderTarget();
        using T = GFXRenderTarget;
        std::pair<T::FSFXParameter, float> const parameters[] = {
            {T::kFSFXParameterBloomExposure, 1.0f},       {T::kFSFXParameterBloomThreshold, 0.7f},
            {T::kFSFXParameterBloomBlurPasses, 2.0f},     {T::kFSFXParameterBloomColoring, 0.5f},
            {T::kFSFXParameterBloomMotionBlur, 0.25f},    {T::kFSFXParameterSSAOMaster, 1.0f},
            {T::kFSFXParameterSSAODistance, 0.75f},       {T::kFSFXParameterSSAOSamples, 16.0f},
            {T::kFSFXParameterSSAODepthBias, 0.01f},      {T::kFSFXParameterSSAOFadeDistance, 900.0f},
            {T::kFSFXParameterSSAOClipDistance, 1000.0f}, {T::kFSFXParameterSSAOClipMin, 0.1f},
            {T::kFSFXParameterSSAOClipMax, 1000.0f}};
        for (auto const &[parameter, value] : parameters)
            target->SetFSFXParameter(parameter, value);
    }
    void Enable(bool effects)
    {
        target->EnableFSFX(GFXRenderTarget::kFSFXTypeBloom, effects);
        target->EnableFSFX(GFXRenderTarget::kFSFXTypeSSAO, effects);
        // Bloom and ambient occlusion are switched on the target itself, while anti-aliasing is a
        // direct call in Frame, so its state is kept here.
        antialiasing = effects;
    }

    void Frame()
    {
        // Preparation comes before the clear, then the depth-based effects, the colour-based ones
        // and last the anti-aliasing, which thus works on the finished image.
        target->PrepareFSFX();
        if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
            context->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x6080A0FFu), true, true, true, true);
        target->PerformDepthBasedFSFX();
        target->PerformColorBasedFSFX();
        if (antialiasing)
            target->PerformFSAA();
        device->Flush(true);
    }

    GFXRenderTarget *target = nullptr;
    bool antialiasing = false;
};

// One 1280 x 720 frame without effects (0) and with bloom, ambient
// occlusion and anti-aliasing (1).
void FSFXFrame(benchmark::State &state)
{
    FSFXBenchFrame frame;
    if (!frame.ReadyFor(state))
        return;
    frame.Enable(state.range(0) != 0);
    // One frame outside the clock keeps first-use costs out of the result.
    frame.Frame();
    for (auto _ : state)
        frame.Frame();
}
BENCHMARK(FSFXFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
