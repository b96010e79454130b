#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

// The tree's frame step with `actions` running actions and `timers`
// running timers, each timer calling one of the actions (already running,
// so the call is refused) three times a second. Once the lists have grown,
// the first engine allocation is made to fail: `allocated` reports 1 when
// the frames used it up, 0 when they allocated nothing.
void HUDTreeRunOneFrame(benchmark::State &state)
{
    auto const actionCount = uint32_t(state.range(0));
    auto const timerCount = uint32_t(state.range(1));
    HUDTree *tree = nullptr;
    Memory::New(tree);
    Array<HUDAction *> actions;
    for (uint32_t i = 0; i < actionCount; ++i) {
        HUDAction *action = tree->CreateAction();
        action->Write_uint8(1);
        action->Write_uint8(255);
        tree->CallAction(action);
        actions.Add(action);
    }
    for (uint32_t i = 0; i < timerCount; ++i) {
        HUDTimer *timer = tree->CreateTimer();
        timer->SetTickTime(1.0f / 3.0f);
        timer->SetOnTickAction(actionCount > 0 ? actions[i % actionCount] : nullptr);
        timer->Start();
    }
    for (int warmUp = 0; warmUp < 60; ++warmUp)
        tree->RunOneFrame(kFrameSeconds);

    Memory::FailAllocations(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->RunOneFrame(kFrameSeconds));
    void *probe = Memory::OptimizedMalloc(16, 0, nullptr, 0);
    Memory::FailAllocations(0);
    state.counters["allocated"] = probe != nullptr ? 1.0 : 0.0;
    if (probe != nullptr)
        Memory::OptimizedFree(probe, 16);
    tree->Release();
}
BENCHMARK(HUDTreeRunOneFrame)
    ->Args({500, 200})
    ->Args({0, 200})
    ->Args({500, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
