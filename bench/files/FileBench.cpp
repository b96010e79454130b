#include "files/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using Tovarin::EngineCore::File;

namespace {

std::string ScratchPath(char const *name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// A 10 MB save made of 2.5 million u32 writes, with and without a size hint
// (the argument), closed to disk. One save takes tens of milliseconds: each
// case runs for three seconds, so that the first, cold save does not decide
// the figure.
void FileSmallWrites(benchmark::State &state)
{
    std::string const path = ScratchPath("vantile_file_bench_");
    uint32_t const hint = uint32_t(state.range(0));
    for (auto _ : state) {
        File file;
        file.OpenForSave(path.c_str(), true, hint);
        for (unsigned int i = 0; i < 2500000; ++i)
            file << i;
        benchmark::DoNotOptimize(file.Close());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * 10000000);
}
BENCHMARK(FileSmallWrites)->Arg(0)->Arg(1 << 20)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// The cost of a name found nowhere: every disk step and every tail of a
// five-folder path.
void FileOpenMiss(benchmark::State &state)
{
    for (auto _ : state) {
        File file;
        benchmark::DoNotOptimize(file.OpenForLoad("a/b/c/d/e/missing.bin", true));
    }
}
BENCHMARK(FileOpenMiss);

} // namespace
