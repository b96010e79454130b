#include "foundation/Array.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// n elements appended, then removed from the front one at a time.
void BM_ArrayQueueEmptiedFromTheFront(benchmark::State &state)
{
    auto const n = uint32_t(state.range(0));
    for (auto _ : state) {
        Array<uint32_t> array;
        for (uint32_t i = 0; i < n; ++i)
            array.Add(i);
        while (array.RemoveFirst()) {
        }
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ArrayQueueEmptiedFromTheFront)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

// n elements each inserted before the first.
void BM_ArrayFilledAtTheFront(benchmark::State &state)
{
    auto const n = uint32_t(state.range(0));
    for (auto _ : state) {
        Array<uint32_t> array;
        for (uint32_t i = 0; i < n; ++i)
            array.InsertAt(0, i);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ArrayFilledAtTheFront)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

// An ordered integer table filled in descending key order and emptied in
// ascending order.
void BM_OrderedTableFilledAndEmptiedAtTheFront(benchmark::State &state)
{
    auto const n = uint32_t(state.range(0));
    for (auto _ : state) {
        IntegerHashTable<uint32_t> table;
        for (uint32_t k = n; k-- > 0;)
            table.Add(k, k);
        for (uint32_t k = 0; k < n; ++k)
            table.Remove(k);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderedTableFilledAndEmptiedAtTheFront)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

// The script hash table's storage, filled in descending key order and
// emptied in ascending order.
void BM_StringBlockTableFilledAndEmptiedAtTheFront(benchmark::State &state)
{
    auto const n = uint32_t(state.range(0));
    std::vector<String> keys;
    keys.reserve(n);
    char text[16];
    for (uint32_t k = 0; k < n; ++k) {
        snprintf(text, sizeof(text), "%06u", k);
        keys.emplace_back(text);
    }
    for (auto _ : state) {
        BlockedStringHashTable<uint32_t> table;
        for (uint32_t k = n; k-- > 0;)
            table.Add(keys[k], k);
        for (uint32_t k = 0; k < n; ++k)
            table.Remove(keys[k]);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StringBlockTableFilledAndEmptiedAtTheFront)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity();

// The paths every array takes, which the room ahead must leave as cheap:
// appending and removing at the end, reading by index, and insertions and
// removals in short arrays.
void BM_ArrayHotAppendAndPop(benchmark::State &state)
{
    Array<uint32_t> array;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000; ++i)
            array.Add(i);
        while (array.RemoveLast()) {
        }
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ArrayHotAppendAndPop);

void BM_ArrayHotIndexedSum(benchmark::State &state)
{
    Array<uint32_t> array;
    for (uint32_t i = 0; i < 4096; ++i)
        array.Add(i);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < array.GetCount(); ++i)
            sum += array[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ArrayHotIndexedSum);

void BM_ArrayHotShortInsertRemove(benchmark::State &state)
{
    Array<uint32_t> array;
    for (uint32_t i = 0; i < 16; ++i)
        array.Add(i);
    for (auto _ : state) {
        array.InsertAt(3, 7);
        array.RemoveAt(5, 1);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ArrayHotShortInsertRemove);

// Many short arrays made, filled and freed, as the engine's lists are.
void BM_ArrayHotManyShortArrays(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<Array<uint32_t>> arrays(256);
        for (auto &array : arrays)
            for (uint32_t i = 0; i < 8; ++i)
                array.Add(i);
        benchmark::DoNotOptimize(arrays.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 8);
}
BENCHMARK(BM_ArrayHotManyShortArrays);

} // namespace
