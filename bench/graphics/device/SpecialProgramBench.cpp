#include "graphics/device/GFXDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using Tovarin::EngineCore::GFXDevice;

namespace {

void SpecialProgramBenchCaps(GFXDevice &device)
{
    auto &caps = device.GetCaps();
    caps.rectangleTextures = 1;
    caps.volumeTextures = 1;
    caps.maxFragmentProgramAluInstructions = 1024;
    caps.maxFragmentProgramTexInstructions = 64;
    caps.apiVersion = 21;
}

// The ambient-occlusion program is made on its first use, one block per
// sample: the hitch before the driver's compile, by sample count.
void GenerateAmbientOcclusionText(benchmark::State &state)
{
    GFXDevice device;
    SpecialProgramBenchCaps(device);
    uint64_t const number = state.range(0) == 8    ? 35
                            : state.range(0) == 16 ? 73
                            : state.range(0) == 24 ? 74
                                                   : 75;
    size_t bytes = 0;
    for (auto _ : state)
        bytes +=
            std::char_traits<char>::length(device.GenSpecialFragmentProgramString_ARBFP(number | 0x10000));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(GenerateAmbientOcclusionText)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// Every special fragment identifier with every variant: the cost of the
// texts the passes ask for (rectangle variants are written out per call).
void GenerateEverySpecialFragmentText(benchmark::State &state)
{
    GFXDevice device;
    SpecialProgramBenchCaps(device);
    size_t bytes = 0;
    for (auto _ : state) {
        for (uint64_t number = 0; number <= 101; ++number) {
            for (uint64_t variant = 0; variant < 4; ++variant) {
                char const *text = device.GenSpecialFragmentProgramString_ARBFP(number | variant << 16);
                bytes += text != nullptr ? std::char_traits<char>::length(text) : 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 102 * 4);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(GenerateEverySpecialFragmentText)->Unit(benchmark::kMicrosecond);

} // namespace
