/*
 * Times the growth of a byte buffer and the reading of a file into one. The append benchmarks
 * build a fresh buffer in each iteration, so its allocation and release are part of the measured
 * time. The Project and Bare pair do the same work on Buffer and on std::vector, so their results
 * can be compared directly. The file benchmark writes its own temporary file first, reads it back
 * in the timed loop and removes it afterwards.
 */
#include "foundation/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using Tovarin::EngineCore::Buffer;

namespace {

// Appending small typed values, as a save writes its fields, with and
// without a reservation first.
void BufferAppendFourByteValues(benchmark::State &state)
{
    // Taken from the first argument, a byte count; the second is 0 or 1 and selects the
    // reservation. ArgsProduct runs all four combinations.
    uint32_t const total = uint32_t(state.range(0));
    bool const reserve = state.range(1) != 0;
    uint32_t value = 0x12345678;
    for (auto _ : state) {
        Buffer buffer;
        if (reserve)
            buffer.Reserve(total);
        // Each step adds four bytes, so 4 KiB takes 1,024 calls and 64 KiB takes 16,384. Totals
        // must stay multiples of four for the reported byte count to be exact.
        for (uint32_t size = 0; size < total; size += 4)
            buffer.AddData(4, &value);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BufferAppendFourByteValues)
    ->ArgsProduct({{4 << 10, 64 << 10}, {0, 1}})
    ->ArgNames({"bytes", "reserved"})
    ->Unit(benchmark::kMicrosecond);

// Pair: 4-byte values appended to 64 KiB without a reservation, by a Buffer
// and by a std::vector of bytes.
constexpr uint32_t kBufferPairBytes = 64 << 10;

void BufferAppend64KiBProject(benchmark::State &state)
{
    uint32_t value = 0x12345678;
    for (auto _ : state) {
        Buffer buffer;
        for (uint32_t size = 0; size < kBufferPairBytes; size += 4)
            buffer.AddData(4, &value);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBufferPairBytes);
}
BENCHMARK(BufferAppend64KiBProject)->Name("BufferAppend64KiB/Project")->Unit(benchmark::kMicrosecond);

void BufferAppend64KiBBare(benchmark::State &state)
{
    uint32_t value = 0x12345678;
    // Viewing the integer through unsigned char is allowed by the aliasing rules, and gives insert
    // the same four bytes that AddData copies.
    auto const *bytes = reinterpret_cast<unsigned char const *>(&value);
    for (auto _ : state) {
        std::vector<unsigned char> buffer;
        for (uint32_t size = 0; size < kBufferPairBytes; size += 4)
            buffer.insert(buffer.end(), bytes, bytes + 4);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBufferPairBytes);
}
BENCHMARK(BufferAppend64KiBBare)->Name("BufferAppend64KiB/Bare")->Unit(benchmark::kMicrosecond);

// Loading a whole file in 512 KiB pieces, as a pack entry or a resource file.
void BufferLoadFromFile(benchmark::State &state)
{
    char path[] = "/tmp/vantile_buffer_bench_XXXXXX";
    // mkstemp replaces the six X characters in place, so path must be a writable array and names
    // the created file from here on.
    int fd = mkstemp(path);
    std::vector<char> bytes(size_t(state.range(0)), 'x');
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    close(fd);
    // Declared outside the loop, so one Buffer object serves all iterations, unlike in the append
    // benchmarks.
    Buffer buffer;
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.LoadFromFile(path, 0, 0));
    unlink(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BufferLoadFromFile)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
