/*
 * Times the hashing and encoding of byte blocks by SHA-1, MD5, keyed SHA-1 and Base64. Inputs are
 * built before each timed loop, so only the computation and its returned result are measured. The
 * sized benchmarks pair a tiny input, where fixed costs per call dominate, with 1 MiB, where
 * throughput does.
 */
#include "foundation/Base64.h"
#include "foundation/Md5.h"
#include "foundation/Sha1.h"

#include <benchmark/benchmark.h>

#include <string>

using Tovarin::EngineCore::Base64;
using Tovarin::EngineCore::Md5;
using Tovarin::EngineCore::Sha1;
using Tovarin::EngineCore::String;

namespace {

// Digests of plug-in files and script texts of growing size.
void DigestSha1(benchmark::State &state)
{
    std::string bytes(size_t(state.range(0)), 'k');
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha1::Compute(uint32_t(bytes.size()), bytes.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(DigestSha1)->Arg(64)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void DigestMd5(benchmark::State &state)
{
    // The text passes through a C string, which ends at the first zero byte. The fill character
    // must therefore be nonzero for the length to match the reported byte count.
    String text(std::string(size_t(state.range(0)), 'k').c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(Md5::Compute(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(DigestMd5)->Arg(64)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void DigestHmacSha1(benchmark::State &state)
{
    String message("a short message signed by a script");
    String key("a key of moderate length");
    // The message and key have fixed lengths, so this reports time per call and no byte rate.
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha1::Compute(message, key));
}
BENCHMARK(DigestHmacSha1);

void DigestBase64(benchmark::State &state)
{
    std::string bytes(size_t(state.range(0)), '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::Encode(uint32_t(bytes.size()), bytes.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Base64 turns three bytes into four characters: 48 bytes divide evenly into 64 characters, while
// 1 MiB leaves one byte over and so also exercises the padded ending.
BENCHMARK(DigestBase64)->Arg(48)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
