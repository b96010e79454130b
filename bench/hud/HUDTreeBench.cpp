#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
// and as the same commands in a plain byte stream (Bare), each decoded
// again every frame (code, tagged arguments, end mark), its component
// checked against the sorted addresses of the live components, its values
// converted (percent, interpolator byte, milliseconds) and stepped by the
// linear rule.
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

struct BareMovedComponent
{
    float x = 0.0f, y = 0.0f;
};

struct BareMoveCommand
{
    // 10, then the pointer, x, y, interpolator and duration, each after its
    // tag byte, then 255.
    unsigned char bytes[1 + 9 + 4 * 5 + 1];
    float elapsed = 0.0f;
};

template <class T> T BareReadValue(unsigned char const *&at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

float BareInvIfNotNull(float value) { return std::fabs(value) < 0.000001f ? 0.0f : 1.0f / value; }

// One frame over every command; false when a command was malformed. Kept
// out of line, as the tree's frame step is, and so that a profiler sees it.
[[gnu::noinline]] bool BareMoveFrame(std::vector<BareMoveCommand> &commands,
                                     std::vector<BareMovedComponent *> const &live)
{
    for (BareMoveCommand &command : commands) {
        unsigned char const *at = command.bytes;
        if (*at++ != HUDAction::kCommandTypeInterpolatePosition || *at++ != HUDAction::kTagPointer)
            return false;
        auto *component = BareReadValue<BareMovedComponent *>(at);
        float values[4];
        for (float &value : values) {
            if (*at++ != HUDAction::kTagNumber)
                return false;
            value = BareReadValue<float>(at);
        }
        if (*at != HUDAction::kEndMark)
            return false;
        bool const isLive = std::binary_search(live.begin(), live.end(), component);
        float const tx = values[0] * 0.02f - 1.0f, ty = values[1] * 0.02f - 1.0f;
        auto const interpolator = unsigned(uint8_t(int64_t(values[2])));
        float const duration = values[3] * 0.001f;
        if (isLive && command.elapsed + 0.000001f < duration && (component->x != tx || component->y != ty)) {
            float const t1 =
                command.elapsed + kFrameSeconds < duration ? command.elapsed + kFrameSeconds : duration;
            float const inverse = BareInvIfNotNull(duration);
            float const s0 = interpolator == 1 ? command.elapsed * inverse : 0.0f;
            float const s1 = interpolator == 1 ? t1 * inverse : 0.0f;
            float const f = (s1 - s0) * BareInvIfNotNull(1.0f - s0);
            component->x += f * (tx - component->x);
            component->y += f * (ty - component->y);
            command.elapsed = t1;
        } else {
            command.elapsed = 0.0f;
            if (isLive)
                *component = BareMovedComponent{tx, ty};
        }
    }
    return true;
}

void HUDActionInterpolationBare(benchmark::State &state)
{
    std::vector<BareMovedComponent> components(kInterpolations);
    std::vector<BareMovedComponent *> live;
    std::vector<BareMoveCommand> commands(kInterpolations);
    for (uint32_t i = 0; i < kInterpolations; ++i) {
        live.push_back(&components[i]);
        unsigned char *at = commands[i].bytes;
        *at++ = HUDAction::kCommandTypeInterpolatePosition;
        *at++ = HUDAction::kTagPointer;
        BareMovedComponent *component = &components[i];
        std::memcpy(at, &component, sizeof(component));
        at += sizeof(component);
        for (float value :
             {100.0f, 100.0f, float(HUDAction::kInterpolatorTypeLinear), kInterpolationMilliseconds}) {
            *at++ = HUDAction::kTagNumber;
            std::memcpy(at, &value, sizeof(value));
            at += sizeof(value);
        }
        *at = HUDAction::kEndMark;
    }
    std::sort(live.begin(), live.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(BareMoveFrame(commands, live));
    benchmark::DoNotOptimize(components.data());
}
BENCHMARK(HUDActionInterpolationBare)->Name("HUDActionInterpolation/Bare")->Unit(benchmark::kMicrosecond);

} // namespace
