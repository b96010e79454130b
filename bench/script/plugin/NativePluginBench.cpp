#include "foundation/Log.h"
#include "scriptapi/native/AINativeAPI.h"

#include <benchmark/benchmark.h>

using Tovarin::EngineCore::AINativeAPI;
using Tovarin::EngineCore::Log;

namespace {

// Filling an API object runs at every AI stack set-up and plug-in
// registration: 1,605 RegisterCallback calls, each an id lookup.
void RegisterEngineCallbacks(benchmark::State &state)
{
    Log::Enable(false);
    AINativeAPI api;
    for (auto _ : state) {
        AINativeAPI::RegisterEngineCallbacks(&api);
        benchmark::DoNotOptimize(static_cast<KVRX::AIEngineAPI &>(api).hud_callAction);
    }
    Log::Enable(true);
    state.SetItemsProcessed(state.iterations() * AINativeAPI::kEngineCallbackCount);
}
BENCHMARK(RegisterEngineCallbacks);

} // namespace
