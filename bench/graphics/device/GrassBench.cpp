// Drawing grass on OpenGL (Mesa; run under xvfb-run -a): 100,000 anchors
// per frame, rigid, swaying on the processor and swaying in the vertex
// program, flushed so the drawing is counted, not only its submission.
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXEntityAnchor.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXEntityAnchor;
using Tovarin::EngineCore::GFXTexture;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Matrix44;
using Tovarin::EngineCore::Vector3;

namespace {

constexpr uint32_t kGrassBenchAnchors = 100000;

// The kernel's device on OpenGL at 640 x 360 with identity view and
// projection, a frame begun and a white texture.
struct GrassBenchScene
{
    GrassBenchScene()
    {
        kernel = Kernel::GetInstance();
        kernel->Init(Kernel::kModeRuntime);
        device = kernel->GetGFXDevice();
        bOpen = device->Init(0, 0, 640, 360, false, false, 0, false, nullptr, false, false, false, false) &&
                device->GetDriver() == GFXDevice::kDriverOpenGL;
        if (!bOpen)
            return;
        GFXTexture::CreateEmpty(&white);
        unsigned char const texel[4] = {255, 255, 255, 255};
        white->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 1, 1, 1, texel, 1, 0);
        device->BeginScene(true, true, false);
        Matrix44 identity;
        identity.SetIdentity();
        device->SetProjMatrix(identity);
        device->SetViewMatrix(identity, nullptr);
        device->SetModelMatrix(identity, nullptr);
        device->SetDepthBufferAcces(true, true);
    }
    ~GrassBenchScene()
    {
        if (white != nullptr)
            white->Release();
        if (bOpen)
            device->EndScene();
        device->Shutdown();
        kernel->Shutdown();
    }

    Kernel *kernel = nullptr;
    GFXDevice *device = nullptr;
    GFXTexture *white = nullptr;
    bool bOpen = false;
};

// Mode 0 rigid, 1 swaying on the processor, 2 swaying in the vertex
// program.
void DrawGrass(benchmark::State &state)
{
    GrassBenchScene scene;
    if (!scene.bOpen) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    std::vector<GFXEntityAnchor> anchors(kGrassBenchAnchors);
    for (uint32_t i = 0; i < kGrassBenchAnchors; ++i) {
        float const x = float(i % 400) / 200.0f - 1.0f, z = float(i / 400) / 250.0f;
        anchors[i].mTransform.CreateTranslationScale(Vector3(x, -0.5f, z), Vector3(0.01f, 0.02f, 0.01f));
        anchors[i].oColor = GFXColor().SetR8G8B8A8(0x60A040FFu);
    }
    int const mode = int(state.range(0));
    scene.device->EnableVertexPrograms(mode == 2);
    float const amplitude = mode == 0 ? 0.0f : 0.05f;
    for (auto _ : state) {
        scene.device->DrawGrassBegin();
        scene.device->DrawGrass(anchors.data(), kGrassBenchAnchors, scene.white, 0.5f, amplitude, 1.5f, 7);
        scene.device->DrawGrassEnd();
        scene.device->Flush(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGrassBenchAnchors);
}
BENCHMARK(DrawGrass)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
