#include "foundation/Crc32.h"

#include <benchmark/benchmark.h>

#include <vector>

#include <zlib.h>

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

// Pair: the CRC-32 of 64 MiB by the engine and by zlib's crc32 on the same
// bytes (both give the same value).
std::vector<unsigned char> const &Crc32PairData()
{
    static std::vector<unsigned char> const data = [] {
        std::vector<unsigned char> bytes(size_t(64) << 20);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        return bytes;
    }();
    return data;
}

void Crc32Of64MiBProject(benchmark::State &state)
{
    Crc32::Init();
    auto const &data = Crc32PairData();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32::Compute(static_cast<unsigned>(data.size()), data.data(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(Crc32Of64MiBProject)->Name("Crc32Of64MiB/Project")->MinTime(1.0)->Unit(benchmark::kMillisecond);

void Crc32Of64MiBBare(benchmark::State &state)
{
    auto const &data = Crc32PairData();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(Crc32Of64MiBBare)->Name("Crc32Of64MiB/Bare")->MinTime(1.0)->Unit(benchmark::kMillisecond);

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
