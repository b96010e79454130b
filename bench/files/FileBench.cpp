#include "bench/GrowthBench.h"
#include "files/File.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Tovarin::EngineCore::File;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

std::string ScratchPath(char const *name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Each round opens every name once, as a game asking for them does.
void OpenEachRound(benchmark::State &state, std::vector<std::string> const &names)
{
    for (auto _ : state) {
        for (std::string const &name : names) {
            File file;
            benchmark::DoNotOptimize(file.OpenForLoad(name.c_str(), true));
        }
    }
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

// n names missing from a folder of n entries (a model naming many absent
// models, a texture tried under each extension): each miss looks for the
// name in another letter case.
void FileFolderMisses(benchmark::State &state)
{
    std::string const folder = ScratchPath("vantile_folder_bench_");
    std::filesystem::create_directories(folder);
    int64_t const n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        std::ofstream(folder + "/Entry" + std::to_string(i) + ".bin") << 'x';
    std::vector<std::string> missing;
    for (int64_t i = 0; i < n; ++i)
        missing.push_back(folder + "/Missing" + std::to_string(i) + ".tga");
    // The folder was just filled: its listing is reused once the clock has
    // moved on.
    File::SetFolderListingSettleTime(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OpenEachRound(state, missing);
    std::filesystem::remove_all(folder);
    state.SetComplexityN(n);
}
BENCHMARK(FileFolderMisses)->Apply(BenchSupport::GrowthSizes);

// n textures missing from a work folder that has no folder of their kind:
// each name is tried at the path and at its two shorter tails under the work
// path, as the texture loader's every candidate is.
void FileMissesUnderAWorkPath(benchmark::State &state)
{
    std::string const folder = ScratchPath("vantile_workpath_bench_");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Other.bin") << 'x';
    Kernel::GetInstance()->SetWorkPath(String((folder + "/").c_str()));
    int64_t const n = state.range(0);
    std::vector<std::string> missing;
    for (int64_t i = 0; i < n; ++i)
        missing.push_back(folder + "/Resources/Textures/Missing" + std::to_string(i) + ".dds");
    File::SetFolderListingSettleTime(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OpenEachRound(state, missing);
    Kernel::GetInstance()->SetWorkPath(String());
    std::filesystem::remove_all(folder);
    state.SetComplexityN(n);
}
BENCHMARK(FileMissesUnderAWorkPath)->Apply(BenchSupport::GrowthSizes);

} // namespace
