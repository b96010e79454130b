#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace BenchSupport {

// How a benchmark of work that grows with what a game holds is registered:
// 1,000, 10,000 and 100,000 entries, times in milliseconds, and the order of
// growth fitted to them (`->Apply(GrowthSizes)`).
inline void GrowthSizes(benchmark::internal::Benchmark *b)
{
    b->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
}

// The same, each size run twice only: for rounds whose set-up is slow.
inline void GrowthSizesRunTwice(benchmark::internal::Benchmark *b)
{
    GrowthSizes(b);
    b->Iterations(2);
}

// The same range with the sizes between the tens as well (1,000, 3,000,
// 10,000, 30,000 and 100,000), for a closer fit.
inline void GrowthSizesFine(benchmark::internal::Benchmark *b)
{
    for (int64_t n : {1000, 3000, 10000, 30000, 100000})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity();
}

// One round per iteration, of which only `measure` is timed: `prepare(n)`
// makes what the round works on (n is the benchmark's size) and gives it
// back, `measure(made)` does the work, `finish(made)` checks and frees it.
// The size is the complexity fit's N.
template <class Prepare, class Measure, class Finish>
void TimeGrowthRounds(benchmark::State &state, Prepare const &prepare, Measure const &measure,
                      Finish const &finish)
{
    uint32_t const n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto made = prepare(n);
        state.ResumeTiming();
        measure(made);
        state.PauseTiming();
        finish(made);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace BenchSupport
