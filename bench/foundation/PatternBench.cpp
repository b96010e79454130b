#include "foundation/Log.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

// Frontier subpatterns searched without a table, against the subject's
// length from 1,000 to 128,000 bytes: a back-reference; a subpattern of 300
// items, past the table's budget at the larger lengths; and a back-reference
// after a repetition, whose search would grow with the square of the length
// and instead fails once it has spent its bounded work. Items are subject
// bytes: a constant time per item is a linear search.
String MakeRepeatedSubject(int64_t length, char fill, char const *tail)
{
    std::string bytes(size_t(length) - strlen(tail), fill);
    bytes += tail;
    String text;
    text.AddData(uint32_t(bytes.size()), bytes.data());
    return text;
}

void RunPatternOn(benchmark::State &state, String const &subject, char const *pattern)
{
    int start = 0, end = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(subject.FindFirstMatching(pattern, start, end, 0, 0xFFFFFFFF));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PatternFrontierBackReference(benchmark::State &state)
{
    RunPatternOn(state, MakeRepeatedSubject(state.range(0), 'x', "aab"), "%f((a)%1)b");
}
BENCHMARK(BM_PatternFrontierBackReference)->RangeMultiplier(2)->Range(1000, 128000);

void BM_PatternFrontierOverBudget(benchmark::State &state)
{
    std::string const pattern = "%f(" + std::string(299, 'x') + "y)c";
    RunPatternOn(state, MakeRepeatedSubject(state.range(0), 'x', "yc"), pattern.c_str());
}
BENCHMARK(BM_PatternFrontierOverBudget)->RangeMultiplier(2)->Range(1000, 128000);

void BM_PatternFrontierWorkLimit(benchmark::State &state)
{
    Tovarin::EngineCore::Log::SetWarningCallback([](int, char const *) {});
    RunPatternOn(state, MakeRepeatedSubject(state.range(0), 'a', "c"), "%f((a*)%1b)");
    Tovarin::EngineCore::Log::SetWarningCallback(nullptr);
}
BENCHMARK(BM_PatternFrontierWorkLimit)->RangeMultiplier(2)->Range(1000, 128000);

} // namespace
