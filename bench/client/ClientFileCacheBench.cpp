#include "client/ClientFileCache.h"
#include "files/FileManager.h"
#include "foundation/Crc32.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using Tovarin::ClientCore::CacheFileEntry;
using Tovarin::ClientCore::ClientFileCache;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

// A whole download played through the receive callback in chunks of the
// given size, from the request to the copy written on disk by the file
// manager's thread: what the HTTP side pays per byte, with the writes in
// pieces above 256 KiB. A 16 MiB download takes tens of milliseconds: each
// case runs for three seconds of wall time (the file thread does the
// writing), so that the first, cold pass does not decide the figure.
void CacheReceive(benchmark::State &state)
{
    Crc32::Init();
    std::string const folder =
        (std::filesystem::temp_directory_path() / ("vantile_cache_bench_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    Kernel *kernel = Kernel::GetInstance();
    kernel->SetWorkPath(String((folder + "/").c_str()));
    kernel->CreateFileManager();
    size_t const total = 16u << 20;
    size_t const chunk = size_t(state.range(0));
    std::string const body(total, 'x');
    std::string const header =
        "HTTP/1.0 200 OK\r\nETag: \"b\"\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
    {
        ClientFileCache cache;
        cache.InstallCallbacks(kernel, nullptr);
        cache.SetCacheDirectory(String((folder + "/Cache").c_str()));
        cache.SetCacheName(String());
        String const url("http://127.0.0.1/bench.bin");
        for (auto _ : state) {
            cache.RequestFile(url, url, String(), false, false);
            CacheFileEntry *entry = cache.GetEntry(url);
            ClientFileCache::OnReceiveData(nullptr, 0, int32_t(total), 0, header.c_str(), entry, &cache);
            for (size_t position = 0; position < total; position += chunk)
                ClientFileCache::OnReceiveData(body.data() + position, int32_t(chunk), int32_t(total),
                                               position + chunk >= total ? 1 : 0, header.c_str(), entry,
                                               &cache);
            while (cache.GetFileStatus(url, false) < 1.0f) {
                kernel->GetFileManager()->Update();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    kernel->DestroyFileManager();
    kernel->SetWorkPath(String());
    std::filesystem::remove_all(folder);
}
BENCHMARK(CacheReceive)
    ->Arg(16 << 10)
    ->Arg(64 << 10)
    ->UseRealTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
