/*
 * Times how preloading steps through textures that have no file behind them, as their number
 * grows. A source scene with one dummy object linked to n textures is saved in a temporary work
 * folder and released. Each round then preloads a new scene of the same name: the first callback
 * waits for the scene file, the second takes and counts the resource steps, and the third checks
 * the result and releases the scene.
 */
#include "bench/GrowthBench.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

using namespace Tovarin::EngineCore;

namespace {

// A scene whose file lists n textures that have no file (in the open
// packs, where an embedded player looks), preloaded one file a step: the steps of the resource phase are
// timed (the scene file's own steps, which wait for the file thread, are not), and counted.
void ScenePreloadTexturesWithoutFiles(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    // The process id in the name keeps simultaneous runs apart, so the removal at the end takes
    // away this run's folder only.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("vantile_preload_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Scenes");
    kernel->SetWorkPath((folder.string() + "/").c_str());
    uint32_t const n = uint32_t(state.range(0));
    std::string const name = "Gaps" + std::to_string(n);
    {
        Scene *source = nullptr;
        Memory::New(source, String(name.c_str()));
        Object *holder = source->CreateObject(Object::kTypeDummy);
        for (uint32_t i = 0; i < n; ++i) {
            Resource *empty = kernel->GetResourceFactory()->GetResource(
                Resource::kTypeTexture, String(("Gone" + std::to_string(i)).c_str()));
            holder->AddLinkedResource(empty);
            empty->Release();
        }
        // Saving has to come before RemoveAllObjects, or the file would lack the holder and the
        // textures linked to it.
        source->Save("");
        source->RemoveAllObjects();
        source->Release();
    }
    uint64_t steps = 0;
    kernel->SetClientType(Kernel::kClientTypeEmbedded);
    BenchSupport::TimeGrowthRounds(
        state,
        [&](uint32_t) {
            Scene *scene = nullptr;
            Memory::New(scene, String(name.c_str()));
            scene->StartPreloading(Array<String>(), 1);
            // The pending count is tested first, so no further step is taken here once resources
            // are waiting. A negative return from StepPreloading also ends the loop.
            while (scene->GetPendingPreloadResourceCount() == 0 && scene->StepPreloading() >= 0.0f) {
                kernel->GetFileManager()->Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return scene;
        },
        [&](Scene *scene) {
            while (scene->GetPreloadingStatus() < 1.0f && scene->StepPreloading() >= 0.0f)
                ++steps;
        },
        [&](Scene *scene) {
            // Catches a loop that stopped early on a negative step, so that a short failed round
            // is not reported as a fast one.
            if (scene->GetPreloadedResourceCount() != n)
                state.SkipWithError("a texture was not preloaded");
            scene->StopPreloading(true);
            scene->Release();
        });
    // The count runs on over all rounds, hence the division by the iterations.
    state.counters["steps"] = benchmark::Counter(double(steps) / double(state.iterations()));
    kernel->Shutdown();
    // With an error code passed, a failed clean-up does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(ScenePreloadTexturesWithoutFiles)
    ->Name("ScenePreloading/TexturesWithoutFiles")
    ->Apply(BenchSupport::GrowthSizesRunTwice);

} // namespace
