#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
// Long enough for no interpolation to end while a benchmark runs.
constexpr float kInterpolationMilliseconds = 1.0e9f;

uintptr_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An action that moves its own component linearly to the top right corner.
HUDAction *CreateInterpolation(HUDTree *tree)
{
    HUDElement *element = tree->CreateElement(HUDElement::kTypeLabel);
    HUDAction *action = tree->CreateAction();
    action->BeginCommand(HUDAction::kCommandTypeInterpolatePosition);
    action->PushCommandArgument(HUDAction::kArgumentTypePointer, uintptr_t(element));
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, Bits(100.0f));
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, Bits(100.0f));
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, Bits(HUDAction::kInterpolatorTypeLinear));
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, Bits(kInterpolationMilliseconds));
    action->EndCommand();
    return action;
}

// The tree's frame step with `actions` running interpolations and `timers`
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
        HUDAction *action = CreateInterpolation(tree);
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

// 500 interpolations of a component's position each frame: through the
// tree's frame step, which decodes each waiting command again (Project),
// and as plain records stepped by the same linear rule (Bare).
constexpr uint32_t kInterpolations = 500;

void HUDActionInterpolationProject(benchmark::State &state)
{
    HUDTree *tree = nullptr;
    Memory::New(tree);
    for (uint32_t i = 0; i < kInterpolations; ++i)
        tree->CallAction(CreateInterpolation(tree));
    tree->RunOneFrame(kFrameSeconds);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->RunOneFrame(kFrameSeconds));
    tree->Release();
}
BENCHMARK(HUDActionInterpolationProject)
    ->Name("HUDActionInterpolation/Project")
    ->Unit(benchmark::kMicrosecond);

void HUDActionInterpolationBare(benchmark::State &state)
{
    struct Record
    {
        float x, y, targetX, targetY, elapsed, duration;
    };
    std::vector<Record> records(kInterpolations, Record{0, 0, 1, 1, 0, kInterpolationMilliseconds * 0.001f});
    for (auto _ : state) {
        for (Record &r : records) {
            float const t1 = r.elapsed + kFrameSeconds < r.duration ? r.elapsed + kFrameSeconds : r.duration;
            float const s0 = r.elapsed / r.duration;
            float const f = (t1 / r.duration - s0) / (1.0f - s0);
            r.x += f * (r.targetX - r.x);
            r.y += f * (r.targetY - r.y);
            r.elapsed = t1;
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(HUDActionInterpolationBare)->Name("HUDActionInterpolation/Bare")->Unit(benchmark::kMicrosecond);

} // namespace
