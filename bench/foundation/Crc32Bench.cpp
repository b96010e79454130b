#include "foundation/Crc32.h"

#include <benchmark/benchmark.h>

#include <vector>

using Tovarin::EngineCore::Crc32;

namespace {

// Throughput over a large block, as when a pack entry is checked.
void Crc32Throughput(benchmark::State &state)
{
    Crc32::Init();
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32::Compute(static_cast<unsigned>(data.size()), data.data(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32Throughput)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

// The key of one typical pack entry name, as every pack lookup computes it.
void Crc32NameLookup(benchmark::State &state)
{
    Crc32::Init();
    char const *name = "Resources/Textures/Rock_04.dds"; // 30 characters
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(Crc32::Compute(name, 0));
    }
}
BENCHMARK(Crc32NameLookup);

} // namespace
