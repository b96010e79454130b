#include "files/FileManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using Tovarin::EngineCore::FileManager;
using Tovarin::EngineCore::String;

namespace {

std::string ScratchFolder()
{
    std::string const folder =
        (std::filesystem::temp_directory_path() / ("vantile_fm_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    return folder;
}

// One frame's Update with nothing queued, nothing streamed and the thread
// never started: the file manager's own cost on every frame of a game.
void FileManagerIdleUpdate(benchmark::State &state)
{
    FileManager fileManager;
    for (auto _ : state)
        fileManager.Update();
}
BENCHMARK(FileManagerIdleUpdate);

// The same with a parked-or-idle thread that has served a request before and
// a full table of preloaded files to look through.
void FileManagerIdleUpdateAfterWork(benchmark::State &state)
{
    std::string const folder = ScratchFolder();
    std::ofstream(folder + "/a.bin") << "a";
    FileManager fileManager;
    fileManager.PreloadFile((folder + "/a.bin").c_str());
    while (!fileManager.IsFilePreloaded((folder + "/a.bin").c_str())) {
        fileManager.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (auto _ : state)
        fileManager.Update();
    std::filesystem::remove_all(folder);
}
BENCHMARK(FileManagerIdleUpdateAfterWork);

// A thousand small files (1 KiB each) preloaded from disk, frames run until
// every one is in memory.
void FileManagerPreloadThroughput(benchmark::State &state)
{
    constexpr int kFiles = 1000;
    std::string const folder = ScratchFolder();
    std::string const contents(1024, 'x');
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(folder + "/f" + std::to_string(i)) << contents;
    for (auto _ : state) {
        FileManager fileManager;
        int next = 0;
        int done = 0;
        while (done < kFiles) {
            // The queue holds 128 requests; more wait for room.
            while (next < kFiles && fileManager.PreloadFile((folder + "/f" + std::to_string(next)).c_str()))
                ++next;
            fileManager.Update();
            // Preloads finish in request order.
            while (done < next && fileManager.IsFilePreloaded((folder + "/f" + std::to_string(done)).c_str()))
                ++done;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
    std::filesystem::remove_all(folder);
}
BENCHMARK(FileManagerPreloadThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
