#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// A chain of N groups, each turned and moved under the previous one; every
// frame the root moves and the chain is brought up to date: invalidation of
// the subtree, one matrix product and inverse per level, and the volumes.
void TransformChainUpdate(benchmark::State &state)
{
    std::vector<Object *> chain;
    for (int64_t i = 0; i < state.range(0); ++i) {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        object->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
        object->GetTransform().Rotate(Vector3(0.0f, 1.0f, 0.0f), 0.1f, Transform::kSpaceParent);
        if (!chain.empty())
            chain.back()->GetGroupAttributes()->AddSubObject(object, false);
        chain.push_back(object);
    }
    Object *root = chain.front();
    for (auto _ : state) {
        root->GetTransform().Translate(Vector3(0.01f, 0.0f, 0.0f), Transform::kSpaceParent);
        benchmark::DoNotOptimize(root->Update(false));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Release();
}
BENCHMARK(TransformChainUpdate)->Arg(10)->Arg(100);

// A chain of N groups built one leaf at a time, each leaf hung under the
// last and moved, then let go of from the top: the time per level stays the
// same at any length when nothing walks the whole chain per step.
void ChainBuildAndRelease(benchmark::State &state)
{
    for (auto _ : state) {
        Object *root = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        Object *last = root;
        for (int64_t i = 1; i < state.range(0); ++i) {
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
            last->GetGroupAttributes()->AddSubObject(object, false);
            object->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
            object->InvalidateBoundingVolumes(true);
            object->Release();
            last = object;
        }
        benchmark::DoNotOptimize(last->GetTransform().GetTranslation(Transform::kSpaceGlobal));
        root->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ChainBuildAndRelease)->Arg(1000)->Arg(8000);

// Taking an object from the kernel's pool and giving it back, which rebuilds
// the slot in place.
void PoolCreateRelease(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    ObjectFactory *factory = kernel->GetObjectFactory();
    for (auto _ : state) {
        Object *object = factory->CreateObject(Object::Type(state.range(0)), 0);
        object->Release();
    }
    kernel->Shutdown();
}
BENCHMARK(PoolCreateRelease)->Arg(Object::kTypeDummy)->Arg(Object::kTypeShape | Object::kTypeGroup);

} // namespace
