// The components an offscreen output holds, each taken out by address from
// the middle of the list outwards, as a game destroying routed components
// in no particular order does: the list kept in one array (as outputs held
// it before) beside the output's own list.
#include "bench/GrowthBench.h"
#include "foundation/Array.h"
#include "hud/HUDOutput.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;
using BenchSupport::GrowthSizes;

namespace {

// Addresses standing for components; the lists never read what they point to.
std::vector<HUDElement *> Components(uint32_t n)
{
    std::vector<HUDElement *> made(n);
    for (uint32_t i = 0; i < n; ++i)
        made[i] = reinterpret_cast<HUDElement *>(uintptr_t(i + 1) * 256u);
    return made;
}

// n / 2, n / 2 - 1, n / 2 + 1, ...: each from the middle of those left.
std::vector<uint32_t> MiddleOutwards(uint32_t n)
{
    std::vector<uint32_t> order;
    for (uint32_t k = 0; k < n / 2; ++k) {
        order.push_back(n / 2 + k);
        order.push_back(n / 2 - 1 - k);
    }
    return order;
}

void BM_HUDOutputListInOneArray(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<HUDElement *> const made = Components(n);
    std::vector<uint32_t> const order = MiddleOutwards(n);
    for (auto _ : state) {
        Array<HUDElement *> list;
        for (HUDElement *element : made)
            list.AddIfNotPresent(element);
        for (uint32_t i : order)
            list.Remove(made[i]);
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HUDOutputListInOneArray)->Apply(GrowthSizes);

void BM_HUDOutputRoutedElements(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<HUDElement *> const made = Components(n);
    std::vector<uint32_t> const order = MiddleOutwards(n);
    for (auto _ : state) {
        HUDRoutedElements list;
        for (HUDElement *element : made)
            list.Add(element);
        for (uint32_t i : order)
            list.Remove(made[i]);
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HUDOutputRoutedElements)->Apply(GrowthSizes);

} // namespace
