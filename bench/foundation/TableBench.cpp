/*
 * Times insertion and lookup in the integer-keyed and the string-keyed hash table at 10, 1,000 and
 * 100,000 entries. Both key sets come from one shuffled integer sequence, which the names then
 * spell out as text. The insert benchmarks fill a new table in each iteration and count every key
 * as an item. The lookup benchmarks fill one table before the clock starts, then count one
 * successful search per iteration.
 */
#include "foundation/IntegerHashTable.h"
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

// Distinct keys in random order, so insertions land all over the table and
// shift the tail of both arrays.
std::vector<uint32_t> ShuffledIntegers(int64_t count)
{
    std::vector<uint32_t> keys(static_cast<size_t>(count));
    // Multiplying by an odd constant modulo 2^32 maps different indices to different keys, so no
    // insertion meets a duplicate.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint32_t(i) * 2654435761u;
    // The fixed seed gives repeated runs the same insertion order.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

// Resource-like names of varying length.
std::vector<String> ShuffledNames(int64_t count)
{
    std::vector<String> names;
    names.reserve(size_t(count));
    char text[64];
    for (uint32_t key : ShuffledIntegers(count)) {
        // The hexadecimal key alone makes the name unique. Index 1 gives key 2654435761 and the
        // name "Resources/Models/9e3779b1_12.mdl", 32 characters and the longest form possible, so
        // the buffer never truncates.
        snprintf(text, sizeof(text), "Resources/Models/%x_%u.mdl", key, key % 97);
        names.emplace_back(text);
    }
    return names;
}

void BM_IntegerInsert(benchmark::State &state)
{
    std::vector<uint32_t> keys = ShuffledIntegers(state.range(0));
    for (auto _ : state) {
        // Constructed inside the loop, so growth from empty and destruction are part of the
        // measured time.
        IntegerHashTable<uint32_t> table;
        for (uint32_t key : keys)
            table.Add(key, key);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IntegerLookup(benchmark::State &state)
{
    std::vector<uint32_t> keys = ShuffledIntegers(state.range(0));
    IntegerHashTable<uint32_t> table;
    for (uint32_t key : keys)
        table.Add(key, key);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(keys[i]));
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StringInsert(benchmark::State &state)
{
    std::vector<String> names = ShuffledNames(state.range(0));
    for (auto _ : state) {
        StringHashTable<uint32_t> table;
        for (String const &name : names)
            table.Add(name, 0);
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringLookup(benchmark::State &state)
{
    std::vector<String> names = ShuffledNames(state.range(0));
    StringHashTable<uint32_t> table;
    for (String const &name : names)
        table.Add(name, 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_IntegerInsert)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IntegerLookup)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StringInsert)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StringLookup)->Arg(10)->Arg(1000)->Arg(100000);
