#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXLight;
using Tovarin::EngineCore::GFXMaterial;
using Tovarin::EngineCore::GFXVertexBuffer;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Matrix44;
using Tovarin::EngineCore::Vector3;

namespace {

// The kernel's device on the null back end with a mesh and a material
// current: what a draw costs on the processor, passes and render states,
// without a back end submitting anything.
struct DrawBenchScene
{
    DrawBenchScene()
    {
        kernel = Kernel::GetInstance();
        kernel->Init(Kernel::kModeRuntime);
        device = kernel->GetGFXDevice();
        device->Init(0, 0, 640, 480, false, false, 0, false, nullptr, false, false, false, true);
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 3, &source);
        GFXMaterial::Create(&material);
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        device->SetVertexSource(source);
        device->SetMaterial(material);
        device->GetCaps().fragmentPrograms = 1;
    }
    ~DrawBenchScene()
    {
        device->RemoveAllLights();
        device->SetVertexSource(nullptr);
        device->SetMaterial(nullptr);
        material->Release();
        source->Release();
        device->Shutdown();
        kernel->Shutdown();
    }
    // Point lights spread in front of the camera, each reaching a small
    // part of the screen.
    void Queue(int count)
    {
        lights.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            lights[size_t(i)].oColor = GFXColor().SetR8G8B8A8(0x404040FFu);
            lights[size_t(i)].vPosition = Vector3(0.1f * float(i % 10) - 0.5f, 0.1f * float(i / 10), 0.5f);
            lights[size_t(i)].fInverseRange = 10.0f;
            device->AddLight(&lights[size_t(i)]);
        }
    }

    Kernel *kernel = nullptr;
    GFXDevice *device = nullptr;
    GFXVertexBuffer *source = nullptr;
    GFXMaterial *material = nullptr;
    std::vector<GFXLight> lights;
};

// One draw with 0, 4 or 12 point lights on the per-vertex path (passes of
// three) and on the per-pixel path (one pass of up to twelve, scissored
// additive passes beyond).
void DrawMeshWithLights(benchmark::State &state)
{
    DrawBenchScene scene;
    bool const perPixel = state.range(1) != 0;
    scene.device->SetUseFragmentPrograms(perPixel);
    scene.device->EnablePerPixelLighting(perPixel);
    scene.material->SetUsePerPixelDynLighting(perPixel);
    scene.Queue(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DrawMeshWithLights)->ArgsProduct({{0, 4, 12}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The screen rectangle of one light's box, as each additive per-pixel pass
// computes it per point light.
void BoxScreenRect(benchmark::State &state)
{
    Matrix44 viewProjection;
    viewProjection.CreatePersp(0.375f, 0.5f, 0.1f, 100.0f, false);
    float bounds[4];
    float z = 2.0f;
    for (auto _ : state) {
        GFXDevice::GetBoxScreenRect(viewProjection, Vector3(0.5f, 0.25f, -z), Vector3(1.0f, 1.0f, 1.0f),
                                    bounds[0], bounds[1], bounds[2], bounds[3]);
        benchmark::DoNotOptimize(bounds);
        z = z < 50.0f ? z + 0.5f : 2.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BoxScreenRect);

} // namespace
