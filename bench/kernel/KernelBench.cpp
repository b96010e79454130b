#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "kernel/SceneObjectIterator.h"
#include "object/ObjectFactory.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// One kernel frame with N running games whose own frame does nothing: the
// cost of the timer, input and game loop around the games.
void KernelRunOneFrame(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    std::vector<Game *> games;
    for (int64_t i = 0; i < state.range(0); ++i) {
        games.push_back(kernel->GetGameFactory()->CreateEmptyGame());
        games.back()->Run();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kernel->RunOneFrame());
    for (Game *game : games)
        game->Release();
    kernel->Shutdown();
}
BENCHMARK(KernelRunOneFrame)->Arg(0)->Arg(1)->Arg(8);

// A walk of 10 000 objects of mixed types: a single type bit (light, shape)
// walks its own table, a combined mask walks the table of all objects. A
// plain object has no type bit, so it is not among the filters.
void SceneIteration(benchmark::State &state)
{
    static uint32_t const kTypes[] = {Object::kTypeDummy, Object::kTypeCamera, Object::kTypeLight,
                                      Object::kTypeShape, Object::kTypeSensor};
    Scene scene;
    for (uint32_t i = 0; i < 10000; ++i) {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kTypes[i % 5], 0);
        if (i % 3 == 0)
            object->CreateAIController();
        scene.AddObject(object);
        object->Release();
    }
    auto const filter = Object::Type(state.range(0));
    for (auto _ : state) {
        SceneObjectIterator iterator(&scene);
        uint32_t count = 0;
        for (Object *o = iterator.GetFirstObject(filter); o != nullptr; o = iterator.GetNextObject())
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(SceneIteration)
    ->ArgName("type")
    ->Arg(Object::kTypeLight)
    ->Arg(Object::kTypeShape)
    ->Arg(Object::kTypeLight | Object::kTypeCamera)
    ->Arg(0x7FFFFFFF);

} // namespace
