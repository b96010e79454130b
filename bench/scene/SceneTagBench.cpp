/*
 * Times the removal of tagged runtime objects from a scene as their number grows. In each round
 * the first callback fills a new scene and keeps the object pointers, the second removes the
 * objects in the order they were made, and the third checks that no tag outlived its object before
 * it releases the scene.
 */
#include "bench/GrowthBench.h"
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
    struct Made
    {
        Scene *pScene;
        std::vector<Object *> aObjects;
    };
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t count) {
            Made made{nullptr, {}};
            Memory::New(made.pScene, String("Bench"));
            made.aObjects.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
                // The id is set before the object is added and tagged, since the tag is bound to
                // GetID().
                object->SetID(Object::kRuntimeIDFlag | (i + 1));
                made.pScene->AddObject(object);
                object->Release();
                char tag[16];
                // Zero padding makes text order match creation order: car0000002 sorts before
                // car0000010, while car10 would sort before car2.
                std::snprintf(tag, sizeof tag, "car%07u", i);
                made.pScene->AddObjectTag(String(tag), object->GetID());
                made.aObjects.push_back(object);
            }
            return made;
        },
        [](Made &made) {
            for (Object *object : made.aObjects)
                made.pScene->RemoveObject(object, true);
        },
        [&state](Made &made) {
            if (made.pScene->GetTaggedObjectCount() != 0)
                state.SkipWithError("a tag was left");
            made.pScene->Release();
        });
}
BENCHMARK(SceneTaggedRuntimeObjectsDestroyed)->Apply(BenchSupport::GrowthSizesRunTwice);

} // namespace
