#include "foundation/String.h"
#include "foundation/StringManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using Tovarin::EngineCore::String;

namespace {

// Short-string churn on the owning thread (the benchmark's main thread):
// create, copy, append and destroy, as script values and names do. One
// iteration is one such round of four strings; items are string operations.
void ChurnRound(int i)
{
    String name("object");
    String copy(name);
    copy += "_";
    copy += String(i);
    String path("Resources/Meshes/");
    path += copy;
    benchmark::DoNotOptimize(path.GetBuffer());
}

void BM_StringChurn(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        ChurnRound(i++ & 1023);
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_StringChurn);

// The same churn with N full pools in the 16-byte class ahead of the one
// with free blocks: every request and release scans the class's pools.
void BM_StringChurnBehindFullPools(benchmark::State &state)
{
    std::vector<String> held;
    held.reserve(size_t(state.range(0)) * 8192);
    for (int64_t k = 0; k < state.range(0) * 8192; ++k)
        held.emplace_back("held");
    int i = 0;
    for (auto _ : state)
        ChurnRound(i++ & 1023);
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_StringChurnBehindFullPools)->Arg(1)->Arg(4)->Arg(16);

// Appending piece by piece: where growth costs show.
void BM_StringAppendChars(benchmark::State &state)
{
    for (auto _ : state) {
        String text;
        for (int64_t k = 0; k < state.range(0); ++k)
            text += 'x';
        benchmark::DoNotOptimize(text.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringAppendChars)->Arg(64)->Arg(1024);

// Pair: 1,024 characters appended one at a time to a String and to a
// std::string.
constexpr int kStringPairChars = 1024;

void StringAppend1024CharsProject(benchmark::State &state)
{
    for (auto _ : state) {
        String text;
        for (int k = 0; k < kStringPairChars; ++k)
            text += 'x';
        benchmark::DoNotOptimize(text.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * kStringPairChars);
}
BENCHMARK(StringAppend1024CharsProject)->Name("StringAppend1024Chars/Project");

void StringAppend1024CharsBare(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text;
        for (int k = 0; k < kStringPairChars; ++k)
            text += 'x';
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kStringPairChars);
}
BENCHMARK(StringAppend1024CharsBare)->Name("StringAppend1024Chars/Bare");

} // namespace
