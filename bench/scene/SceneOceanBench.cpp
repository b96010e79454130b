#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneOceanUpdater.h"
#include "scene/ocean/IFFTransform.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <thread>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// A scene with an ocean of the given size in its per-pixel form (normal
// map and three transforms per step) and a camera over it.
Scene *OceanBenchMakeScene(uint16_t gridSize)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    kernel->GetGFXDevice()->SetUseVertexPrograms(true);
    kernel->GetGFXDevice()->SetUseFragmentPrograms(true);
    Scene *scene = nullptr;
    Memory::New(scene, String("OceanBench"));
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    camera->GetTransform().SetTranslation(Vector3(1.3f, 6.0f, -2.2f), Transform::kSpaceGlobal);
    scene->SetActiveCamera(camera);
    camera->Release();
    scene->CreateOcean(gridSize, 1.0f, 32.0f);
    return scene;
}

void OceanBenchShutdown(Scene *scene)
{
    scene->Release();
    Kernel *kernel = Kernel::GetInstance();
    kernel->GetGFXDevice()->SetUseVertexPrograms(false);
    kernel->GetGFXDevice()->SetUseFragmentPrograms(false);
    kernel->Shutdown();
}

// One whole ocean update: the frame's part on this thread (heights laid
// over the grid with their fade, normals, normal map upload), then the
// spectral step on the ocean updater, waited for.
void OceanUpdate(benchmark::State &state)
{
    Scene *scene = OceanBenchMakeScene(uint16_t(state.range(0)));
    SceneOceanUpdater *updater = Kernel::GetInstance()->GetSceneOceanUpdater();
    for (auto _ : state) {
        scene->UpdateOcean(1.0f / 60.0f);
        updater->Flush();
        while (scene->IsOceanBusy())
            std::this_thread::yield();
    }
    OceanBenchShutdown(scene);
}
BENCHMARK(OceanUpdate)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// The spectral step alone, as the updater runs it.
void OceanSpectralStep(benchmark::State &state)
{
    Scene *scene = OceanBenchMakeScene(uint16_t(state.range(0)));
    for (auto _ : state)
        scene->UpdateOceanPrimaryData(Vector3(0.0f, 0.0f, 0.0f));
    OceanBenchShutdown(scene);
}
BENCHMARK(OceanSpectralStep)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

std::vector<Vector2> OceanBenchSpectrum(int n)
{
    std::mt19937 engine(7);
    std::normal_distribution<float> gauss;
    std::vector<Vector2> spectrum(size_t(n) * n);
    for (Vector2 &v : spectrum)
        v = Vector2(gauss(engine), gauss(engine));
    return spectrum;
}

// The engine's inverse transform of one spectrum...
void OceanInverseTransform(benchmark::State &state)
{
    int const n = int(state.range(0));
    std::vector<Vector2> const spectrum = OceanBenchSpectrum(n);
    IFFTransform transform;
    transform.Initialize(n);
    transform.SetSource(spectrum.data());
    for (auto _ : state) {
        transform.Execute();
        benchmark::DoNotOptimize(transform.GetValue(1, 1));
    }
}
BENCHMARK(OceanInverseTransform)->Name("OceanInverseTransform64/Project")->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(OceanInverseTransform)->Name("OceanInverseTransform128/Project")->Arg(128)->Unit(benchmark::kMicrosecond);

// ... beside FFTW's single-precision complex inverse transform of the same
// size, planned once.
void OceanInverseTransformFFTW(benchmark::State &state)
{
    int const n = int(state.range(0));
    std::vector<Vector2> const spectrum = OceanBenchSpectrum(n);
    auto *in = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * size_t(n) * n));
    auto *out = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * size_t(n) * n));
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state) {
        // The engine's transform reads its source afresh each time too.
        for (size_t i = 0; i < spectrum.size(); ++i) {
            in[i][0] = spectrum[i].x;
            in[i][1] = spectrum[i].y;
        }
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(OceanInverseTransformFFTW)->Name("OceanInverseTransform64/Bare")->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(OceanInverseTransformFFTW)->Name("OceanInverseTransform128/Bare")->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace
