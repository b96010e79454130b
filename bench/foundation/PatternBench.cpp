#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <string>

using Tovarin::EngineCore::String;

namespace {

// A subject of `length` bytes where the subpattern frontier "%f(ab)c" has
// nothing to find until its very end, so every position is tested.
String MakePatternSubject(int64_t length)
{
    std::string bytes;
    while (int64_t(bytes.size()) + 3 < length)
        bytes += "abx";
    bytes.resize(size_t(length - 3), 'x');
    bytes += "abc";
    String text;
    text.AddData(uint32_t(bytes.size()), bytes.data());
    return text;
}

// Search time against the subject's length: growing no faster than the
// length means a constant time per subject byte (reported as items).
void BM_PatternSubpatternFrontier(benchmark::State &state)
{
    String const subject = MakePatternSubject(state.range(0));
    int start = 0, end = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(subject.FindFirstMatching("%f(ab)c", start, end, 0, 0xFFFFFFFF));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PatternSubpatternFrontier)->RangeMultiplier(4)->Range(500, 32000);

// The same against the subpattern's length: a subpattern of n repetition
// items over a subject of 2000 bytes; items are subject bytes times items.
void BM_PatternSubpatternFrontierItems(benchmark::State &state)
{
    String const subject = MakePatternSubject(2000);
    std::string pattern = "%f(";
    for (int64_t i = 0; i < state.range(0); ++i)
        pattern += "[ab]-";
    pattern += "b)c";
    int start = 0, end = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(subject.FindFirstMatching(pattern.c_str(), start, end, 0, 0xFFFFFFFF));
    state.SetItemsProcessed(state.iterations() * 2000 * state.range(0));
}
BENCHMARK(BM_PatternSubpatternFrontierItems)->RangeMultiplier(4)->Range(1, 64);

} // namespace
