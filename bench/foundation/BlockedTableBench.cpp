// Name-keyed blocked tables (a script's hash tables, the resource and model
// factories' names) filled in no order, each name asked for its index right
// after it is added, as a script that lists what it made after each one does.
#include "bench/GrowthBench.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

void BM_BlockedStringTableIndexAfterEachAdd(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::vector<String> names(n);
    for (uint32_t i = 0; i < n; ++i)
        names[i].Format("K%08u", order[i]);
    for (auto _ : state) {
        BlockedStringHashTable<uint32_t> table;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            table.Add(names[i], i);
            uint32_t index = 0;
            table.GetIndex(names[i], index);
            sum += index + *table.GetAt(index);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BlockedStringTableIndexAfterEachAdd)->Apply(BenchSupport::GrowthSizes);

} // namespace
