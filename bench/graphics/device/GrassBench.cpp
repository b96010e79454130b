// Drawing grass on OpenGL (Mesa; run under xvfb-run -a): 100,000 anchors
// per frame, rigid, swaying on the processor and swaying in the vertex
// program, flushed so the drawing is counted, not only its submission.
#include "DeviceBenchScene.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXEntityAnchor.h"

#include <benchmark/benchmark.h>

#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXEntityAnchor;
using Tovarin::EngineCore::Vector3;

namespace {

constexpr uint32_t kGrassBenchAnchors = 100000;

// Mode 0 rigid, 1 swaying on the processor, 2 swaying in the vertex
// program.
void DrawGrass(benchmark::State &state)
{
    Tovarin::EngineCore::DeviceBench::GLScene scene(true);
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
