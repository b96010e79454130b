#include "client/network/ClientNetworkEnvironment.h"
#include "foundation/Crc32.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <string>

using Tovarin::ClientCore::ClientNetworkEnvironment;
using Tovarin::ClientCore::ServerInfos;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

// The per-frame step that keeps the kernel's server record in step with the
// client's, once both tables agree: range(0) known servers, range(1)
// sessions on the connected one (not yet joined, so its session list is
// copied every frame), with an environment server address set.
void BM_SyncWithKernel(benchmark::State &state)
{
    Crc32::Init();
    ClientNetworkEnvironment environment;
    Kernel::NetworkInfos kernel;
    uint32_t firstKey = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        std::string const name = "server-" + std::to_string(i) + ".vornak.test:5354";
        uint32_t const key = Crc32::Compute(name.c_str(), 0);
        environment.GetKnownServers().AddEmpty(key);
        ServerInfos *entry = environment.GetKnownServers().Get(key);
        entry->iKey = key;
        entry->sAddress = name.c_str();
        if (i == 0)
            firstKey = key;
    }
    if (ServerInfos *current = environment.GetKnownServers().Get(firstKey)) {
        for (int64_t i = 0; i < state.range(1); ++i) {
            std::string const session = "session-" + std::to_string(i);
            uint32_t const key = Crc32::Compute(session.c_str(), 0);
            current->hSessions.AddEmpty(key);
            current->hSessions.Get(key)->sName = session.c_str();
        }
    }
    environment.iCurrentServerKey = firstKey;
    environment.iServerStatus = 2;
    kernel.iCurrentServerID = firstKey;
    kernel.iCurrentServerStatus = 2;
    kernel.sCurrentUserEnvironmentURL = "https://env.vornak.test/environments/qmm";
    environment.SyncWithKernel(kernel, nullptr);
    for (auto _ : state) {
        environment.SyncWithKernel(kernel, nullptr);
        benchmark::DoNotOptimize(kernel.iNetworkStatus);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SyncWithKernel)->Args({1, 0})->Args({64, 16})->Args({1024, 16})->Args({1024, 256});

} // namespace
