// Address-keyed tables filled and emptied in the order an allocator hands
// addresses out: no order at all. Each new key lands anywhere among those
// held, as the scene's tagged objects and the HUD's component, action and
// timer sets see them. And name-keyed tables filled with names that land
// between the others, as a scene's activation zones named by a script or a
// HUD template's components listed by a file in another order.
#include "bench/GrowthBench.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// n distinct addresses in no order.
std::vector<void const *> ShuffledAddresses(uint32_t n)
{
    std::vector<void const *> keys(n);
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = reinterpret_cast<void const *>(uintptr_t(i + 1) * 64u);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    return keys;
}

// n keys added in no order, then removed in another.
void BM_SparsePointerTableFilledAndEmptiedInNoOrder(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<void const *> const adds = ShuffledAddresses(n);
    std::vector<void const *> removals = adds;
    std::shuffle(removals.begin(), removals.end(), std::mt19937(12));
    for (auto _ : state) {
        SparsePointerTable<uint32_t> table;
        for (uint32_t i = 0; i < n; ++i)
            table.Add(adds[i], i);
        for (void const *key : removals)
            table.Remove(key);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SparsePointerTableFilledAndEmptiedInNoOrder)->Apply(BenchSupport::GrowthSizes);

// Each key added in no order and then asked for its index, as a script that
// lists what it made after each one does.
void BM_SparsePointerTableIndexAfterEachAdd(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<void const *> const adds = ShuffledAddresses(n);
    for (auto _ : state) {
        SparsePointerTable<uint32_t> table;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            table.Add(adds[i], i);
            uint32_t index = 0;
            table.GetIndex(adds[i], index);
            sum += index + *table.GetAt(index);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SparsePointerTableIndexAfterEachAdd)->Apply(BenchSupport::GrowthSizes);

// n / 3 names low and n / 3 high in order, then n / 3 between, each after
// the one before: in one sorted array (as zones and template components
// were kept) and in blocks.
template <class Table> void NamesAddedBetween(benchmark::State &state)
{
    uint32_t const third = uint32_t(state.range(0)) / 3;
    std::vector<String> names(3 * third + third);
    char text[16];
    for (uint32_t i = 0; i < names.size(); ++i) {
        snprintf(text, sizeof text, "Z%07u", i);
        names[i] = String(text);
    }
    for (auto _ : state) {
        Table table;
        for (uint32_t i = 0; i < third; ++i) {
            table.Add(names[i], i);
            table.Add(names[3 * third + i], i);
        }
        for (uint32_t i = 0; i < third; ++i)
            table.Add(names[third + i], i);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK_TEMPLATE(NamesAddedBetween, StringHashTable<uint32_t>)
    ->Name("NamesAddedBetween/OneArray")
    ->Apply(BenchSupport::GrowthSizes);
BENCHMARK_TEMPLATE(NamesAddedBetween, SparseStringTable<uint32_t>)
    ->Name("NamesAddedBetween/Blocks")
    ->Apply(BenchSupport::GrowthSizes);

} // namespace
