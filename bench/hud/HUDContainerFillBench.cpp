#include "hud/HUDElement.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_set>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Components made and put into one container by an iteration, one at a time,
// as a script filling a wide container does.
constexpr uint32_t kComponents = 100000;

// The tree makes each label (it joins the top level and the tree's set of
// components) and the container takes it: out of the top level, into its
// children, placed among them by z order.
void HUDContainerFillProject(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        HUDElement *container = tree->CreateElement(HUDElement::kTypeContainer);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kComponents; ++i)
            container->ContainerAddChild(tree->CreateElement(HUDElement::kTypeLabel));
        state.PauseTiming();
        if (container->ContainerGetChildCount() != kComponents)
            state.SkipWithError("the container did not take every component");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(HUDContainerFillProject)
    ->Name("HUDContainerFill100k/Project")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same steps on plain nodes: each made on the heap, entered in a set of
// all nodes and in the top-level list, then taken from the end of the top
// level into the container's children.
struct Node
{
    Node *pParent = nullptr;
    std::vector<Node *> aChildren;
    unsigned char aFields[256] = {};
};

void HUDContainerFillBare(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<Node>> nodes;
        std::unordered_set<Node *> all;
        std::vector<Node *> topLevel;
        auto container = std::make_unique<Node>();
        for (uint32_t i = 0; i < kComponents; ++i) {
            nodes.push_back(std::make_unique<Node>());
            Node *node = nodes.back().get();
            all.insert(node);
            topLevel.push_back(node);
            topLevel.pop_back();
            container->aChildren.push_back(node);
            node->pParent = container.get();
        }
        benchmark::DoNotOptimize(container->aChildren.data());
        state.PauseTiming();
        nodes.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(HUDContainerFillBare)->Name("HUDContainerFill100k/Bare")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
