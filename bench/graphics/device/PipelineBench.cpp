/*
 * Measures the processor cost of choosing and setting up vertex and fragment programs for one lit,
 * fogged and textured pass. PipelineBenchPass puts a device into that state once, and the
 * benchmarks then repeat the set-up calls on it without changing the state. ConfigurePass stops at
 * the configurations and their identifiers, while SetUpPass runs the complete set-up. Argument 0
 * selects per-vertex lighting and argument 1 per-pixel lighting.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXLight;
using Tovarin::EngineCore::GFXMaterial;
using Tovarin::EngineCore::GFXTexture;

namespace {

// A device on the null back end with a textured material and a pass of
// two directional and two point lights, as a light pass hands it over.
class PipelineBenchPass
{
public:
    explicit PipelineBenchPass(bool perPixel)
    {
        oDevice.Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true);
        // Capabilities are written by hand after Init, because the null back end has no hardware
        // to report them. They are set before the switches that turn the programs on.
        auto &caps = oDevice.GetCaps();
        caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.maxTextureUnits = 8;
        caps.hardwareRendering = 1;
        caps.maxVertexProgramLocalParameters = 256;
        oDevice.SetUseVertexPrograms(true);
        oDevice.SetUseFragmentPrograms(true);
        GFXTexture::CreateEmpty(&pBase);
        GFXMaterial::Create(&pMaterial);
        pMaterial->SetEffectMap0Texture(pBase);
        pMaterial->SetEffectMap1Texture(pBase);
        pMaterial->SetTextureEffectType(2);
        // Only the material type and the device switch differ between the two variants; textures,
        // fog and lights stay the same, so their times can be compared.
        if (perPixel) {
            pMaterial->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
            oDevice.EnablePerPixelLighting(true);
        }
        oDevice.SetMaterial(pMaterial);
        oDevice.EnableFog(true);
        oDevice.SetFogDensity(0.1f, 0.0f, 1.0f);
        oDevice.EnableDistanceFog(true);
        // Sized before any address is taken, since growing the vector later could move the lights
        // the device was given.
        aLights.resize(4);
        for (uint32_t i = 0; i < 4; ++i) {
            // Lights 0 and 1 are directional, 2 and 3 are point lights; the pointer arrays below
            // rely on this split.
            aLights[i].iType = i < 2 ? GFXLight::kTypeDirectional : GFXLight::kTypePoint;
            aLights[i].oColor = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
        }
        GFXLight *directional[2] = {&aLights[0], &aLights[1]};
        GFXLight *point[2] = {&aLights[2], &aLights[3]};
        oDevice.SetPassLights(GFXDevice::kLightKindDirectional, directional, 2);
        oDevice.SetPassLights(GFXDevice::kLightKindPoint, point, 2);
        GFXColor const grey = GFXColor().SetR8G8B8A8(0x808080FFu);
        oDevice.SetPassColors(1.0f, false, grey, grey, GFXColor());
    }
    ~PipelineBenchPass()
    {
        // The device is emptied of lights and material before these are released, and it is shut
        // down last.
        for (uint32_t kind = 0; kind < GFXDevice::kLightKindCount; ++kind)
            oDevice.SetPassLights(kind, nullptr, 0);
        oDevice.SetMaterial(nullptr);
        pMaterial->Release();
        pBase->Release();
        oDevice.Shutdown();
    }

    GFXDevice oDevice;

private:
    GFXMaterial *pMaterial = nullptr;
    GFXTexture *pBase = nullptr;
    std::vector<GFXLight> aLights;
};

// The two configurations and their identifiers, per pass.
void ConfigurePass(benchmark::State &state)
{
    PipelineBenchPass pass(state.range(0) != 0);
    GFXDevice &device = pass.oDevice;
    for (auto _ : state) {
        // Both configurations have to be set up first, because the identifiers are computed from
        // what GetVPUConfig and GetFPUConfig return.
        device.SetupVPUConfig();
        device.SetupFPUConfig();
        benchmark::DoNotOptimize(device.GetGenericVertexProgramID(device.GetVPUConfig()));
        benchmark::DoNotOptimize(device.GetGenericFragmentProgramID(device.GetFPUConfig()));
    }
    state.SetLabel(state.range(0) != 0 ? "per pixel" : "per vertex");
}
BENCHMARK(ConfigurePass)->Arg(0)->Arg(1);

// The whole programmable set-up of a pass: configurations, texture units
// and fragment constants (the vertex streams are empty on this device).
void SetUpPass(benchmark::State &state)
{
    PipelineBenchPass pass(state.range(0) != 0);
    GFXDevice &device = pass.oDevice;
    for (auto _ : state) {
        device.SetupVPU();
        device.SetupFPU();
        // The set-up calls leave their results in memory rather than in a value used here, so this
        // makes the compiler treat those writes as needed.
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "per pixel" : "per vertex");
}
BENCHMARK(SetUpPass)->Arg(0)->Arg(1);

} // namespace
