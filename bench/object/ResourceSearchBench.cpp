// A search of the resources an object refers to, at 1,000 to 100,000: a
// group linked to n AI models whose sub-object links the same n again, so
// the search meets 2 n references and keeps n, in the order first met. The
// project's search beside the same gathering into a vector and a hash set.
#include "bench/GrowthBench.h"
#include "files/ResourceRef.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "script/AIModel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

void ResourceSearchProject(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Object *root = kernel->GetObjectFactory()->CreateObject(Object::kTypeGroup, 0);
    Object *child = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
    root->GetGroupAttributes()->AddSubObject(child, true);
    child->Release();
    std::vector<AIModel *> models(n);
    for (uint32_t i = 0; i < n; ++i) {
        AIModel::Create(&models[i]);
        models[i]->SetName(String(("Links/" + std::to_string(i)).c_str()));
    }
    // Set-up, not timed: each link looks for the resource among those
    // linked before.
    for (Object *object : {child, root})
        for (AIModel *model : models)
            object->AddLinkedResource(model);
    for (auto _ : state) {
        ResourceRefList refs;
        root->SearchReferencedResources(Resource::kTypeAny, refs, false, false);
        if (refs.GetCount() != n)
            state.SkipWithError("a reference is missing or repeated");
    }
    state.SetComplexityN(state.range(0));
    root->Release();
    for (AIModel *model : models)
        model->Release();
    kernel->Shutdown();
}
BENCHMARK(ResourceSearchProject)->Name("ResourceSearch/Project")->Apply(BenchSupport::GrowthSizesRunTwice);

struct BareReferenceHash
{
    size_t operator()(std::pair<uint8_t, std::string> const &reference) const
    {
        return std::hash<std::string>()(reference.second) * 31 + reference.first;
    }
};

void ResourceSearchBare(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<std::string> names(n);
    for (uint32_t i = 0; i < n; ++i)
        names[i] = "Links/" + std::to_string(i);
    for (auto _ : state) {
        std::vector<std::pair<uint8_t, std::string>> refs;
        std::unordered_set<std::pair<uint8_t, std::string>, BareReferenceHash> seen;
        for (uint32_t round = 0; round < 2; ++round)
            for (std::string const &name : names) {
                std::pair<uint8_t, std::string> reference(uint8_t(Resource::kTypeAIModel), name);
                if (seen.insert(reference).second)
                    refs.push_back(std::move(reference));
            }
        benchmark::DoNotOptimize(refs.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ResourceSearchBare)->Name("ResourceSearch/Bare")->Apply(BenchSupport::GrowthSizesRunTwice);

} // namespace
