/*
 * Times a resource factory that holds thousands of resources as it creates, finds and releases
 * them. Two benchmarks keep a Registry of meshes alive and time only lookups by name, one that
 * finds its mesh and one that does not. The other two time whole rounds of creating, looking up
 * and releasing n resources. They share the one factory that the Kernel singleton hands out, so
 * each releases what it created before it ends.
 */
#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// The factory's protected creation, reached through a member pointer.
struct FactoryAccess : ResourceFactory
{
    // C++ lets a derived class name the protected method only through itself. The member pointer
    // this yields can be called on a plain ResourceFactory, so the factory passed in need not be a
    // FactoryAccess.
    static Resource *CreatePersistant(ResourceFactory *factory, Resource::Type type, String const &name)
    {
        return (factory->*&FactoryAccess::CreatePersistantResource)(type, name, String(), true);
    }
};

// 10,000 registered meshes (and 1,000 temporary textures, which a miss also
// walks), alive while the benchmark runs.
class Registry
{
public:
    explicit Registry(uint32_t persistant, uint32_t temporary)
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        for (uint32_t i = 0; i < persistant; ++i) {
            String name;
            // Five padded digits turn i = 4321 into Pack/Meshes/Mesh04321, the name
            // ResourceLookupHit asks for, so the count and this format must keep producing it.
            name.Format("Pack/Meshes/Mesh%05u", i);
            aResources.push_back(FactoryAccess::CreatePersistant(factory, Resource::kTypeMesh, name));
        }
        for (uint32_t i = 0; i < temporary; ++i)
            aResources.push_back(factory->CreateTemporaryResource(Resource::kTypeTexture));
    }
    ~Registry()
    {
        for (Resource *resource : aResources)
            resource->Release();
    }

private:
    std::vector<Resource *> aResources;
};

void ResourceLookupHit(benchmark::State &state)
{
    Registry registry(10000, uint32_t(state.range(0)));
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    String const name("Pack/Meshes/Mesh04321");
    for (auto _ : state) {
        // The Release below is in the timed loop too, so the figure is for the pair of calls.
        Resource *resource = factory->GetResource(Resource::kTypeMesh, name);
        benchmark::DoNotOptimize(resource);
        resource->Release();
    }
}
BENCHMARK(ResourceLookupHit)->Arg(0)->Arg(1000);

void ResourceLookupMiss(benchmark::State &state)
{
    Registry registry(10000, uint32_t(state.range(0)));
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    String const name("Pack/Meshes/Absent");
    for (auto _ : state)
        benchmark::DoNotOptimize(factory->IsResourceLoaded(Resource::kTypeMesh, name));
}
BENCHMARK(ResourceLookupMiss)->Arg(0)->Arg(1000);

// N temporary resources made (as scripts make runtime meshes), each name
// looked up and a missing one with it, then all released, first made first.
void TemporaryResourcesLookedUpAndReleased(benchmark::State &state)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    uint32_t const n = uint32_t(state.range(0));
    std::vector<Resource *> made(n);
    String const missing("Pack/Meshes/Absent");
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i)
            made[i] = factory->CreateTemporaryResource(Resource::kTypeMesh);
        for (uint32_t i = 0; i < n; ++i) {
            benchmark::DoNotOptimize(factory->IsResourceLoaded(Resource::kTypeMesh, made[i]->GetName()));
            benchmark::DoNotOptimize(factory->IsResourceLoaded(Resource::kTypeMesh, missing));
        }
        for (uint32_t i = 0; i < n; ++i)
            made[i]->Release();
    }
    // Hands n to the library, which fits the times for 1000, 10000 and 100000 to a growth curve.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TemporaryResourcesLookedUpAndReleased)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// N persistent resources registered by name from the greatest name down,
// each looked up, then all released, first made first.
void PersistantResourcesRegisteredFromTheGreatestNameDown(benchmark::State &state)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    uint32_t const n = uint32_t(state.range(0));
    std::vector<String> names(n);
    // With n = 1000 the names run from Mesh001000 down to Mesh000001. Six padded digits hold even
    // 100000, so their order as text matches their order as numbers.
    for (uint32_t i = 0; i < n; ++i)
        names[i].Format("Pack/Meshes/Mesh%06u", n - i);
    std::vector<Resource *> made(n);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i)
            made[i] = FactoryAccess::CreatePersistant(factory, Resource::kTypeMesh, names[i]);
        for (uint32_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(factory->IsResourceLoaded(Resource::kTypeMesh, names[i]));
        // Every iteration registers the same names, so this one's resources are released before
        // the next begins.
        for (uint32_t i = 0; i < n; ++i)
            made[i]->Release();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(PersistantResourcesRegisteredFromTheGreatestNameDown)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
