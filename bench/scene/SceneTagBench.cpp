#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// N runtime objects, each tagged, made in tag order and removed from the
// scene in the same order, as a game that spawns and retires tagged cars.
void SceneTaggedRuntimeObjectsDestroyed(benchmark::State &state)
{
    Kernel::GetInstance()->Init(Kernel::kModeRuntime);
    uint32_t const count = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Scene *scene = nullptr;
        Memory::New(scene, String("Bench"));
        std::vector<Object *> objects;
        objects.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
            object->SetID(Object::kRuntimeIDFlag | (i + 1));
            scene->AddObject(object);
            object->Release();
            char tag[16];
            std::snprintf(tag, sizeof tag, "car%07u", i);
            scene->AddObjectTag(String(tag), object->GetID());
            objects.push_back(object);
        }
        state.ResumeTiming();
        for (Object *object : objects)
            scene->RemoveObject(object, true);
        state.PauseTiming();
        if (scene->GetTaggedObjectCount() != 0)
            state.SkipWithError("a tag was left");
        scene->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SceneTaggedRuntimeObjectsDestroyed)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
