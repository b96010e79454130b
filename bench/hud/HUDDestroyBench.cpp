#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

enum Order
{
    kMadeOrder,
    kLastFirst,
    kChildrenMadeOrder
};

// N tagged labels made one at a time (at the top level, or put into one
// container), then destroyed one at a time: in the order made, last first,
// or as the container's children in the order made.
template <Order order> void HUDComponentsDestroyed(benchmark::State &state)
{
    uint32_t const count = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        HUDElement *container =
            order == kChildrenMadeOrder ? tree->CreateElement(HUDElement::kTypeContainer) : nullptr;
        std::vector<HUDElement *> made;
        made.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "label%07u", i);
            made.push_back(tree->CreateElement(HUDElement::kTypeLabel, tag));
            if (container != nullptr)
                container->ContainerAddChild(made.back());
        }
        state.ResumeTiming();
        for (uint32_t step = 0; step < count; ++step)
            tree->DestroyElement(made[order == kLastFirst ? count - 1 - step : step]);
        state.PauseTiming();
        if (tree->GetElementCount() != (container != nullptr ? 1u : 0u))
            state.SkipWithError("a component was left");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kMadeOrder)
    ->Name("HUDComponentsDestroyed/MadeOrder")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kLastFirst)
    ->Name("HUDComponentsDestroyed/LastFirst")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kChildrenMadeOrder)
    ->Name("HUDComponentsDestroyed/Children")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// N running actions, each called again (refused: it runs already), then
// stopped one at a time in the order called.
void HUDRunningActionsCalledAndStopped(benchmark::State &state)
{
    uint32_t const count = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        std::vector<HUDAction *> actions;
        actions.reserve(count);
        float const milliseconds = 1.0e7f;
        uint32_t bits = 0;
        memcpy(&bits, &milliseconds, sizeof(bits));
        for (uint32_t i = 0; i < count; ++i) {
            HUDAction *action = tree->CreateAction();
            action->BeginCommand(HUDAction::kCommandTypeSleep);
            action->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
            action->EndCommand();
            tree->CallAction(action);
            actions.push_back(action);
        }
        state.ResumeTiming();
        for (HUDAction *action : actions)
            benchmark::DoNotOptimize(tree->CallAction(action));
        for (HUDAction *action : actions)
            tree->StopAction(action, false);
        state.PauseTiming();
        if (tree->HasActionRunning())
            state.SkipWithError("an action still runs");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(HUDRunningActionsCalledAndStopped)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// N/2 timers, each ticking its own action, and then the N/2 actions
// destroyed one at a time in the order made.
void HUDTimerActionsDestroyed(benchmark::State &state)
{
    uint32_t const count = uint32_t(state.range(0)) / 2;
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        std::vector<HUDAction *> actions;
        actions.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            actions.push_back(tree->CreateAction());
            tree->CreateTimer()->SetOnTickAction(actions.back());
        }
        state.ResumeTiming();
        for (HUDAction *action : actions)
            tree->DestroyAction(action);
        state.PauseTiming();
        if (tree->GetActionCount() != 0 || tree->GetTimerAt(0)->GetOnTickAction() != nullptr)
            state.SkipWithError("an action was left");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(HUDTimerActionsDestroyed)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// N/5 template instances (a container holding a label and a picture, a
// timer and the action it ticks: N components, timers and actions in all)
// destroyed one at a time.
void HUDTemplateInstancesDestroyed(benchmark::State &state)
{
    uint32_t const instances = uint32_t(state.range(0)) / 5;
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        std::vector<std::string> names;
        names.reserve(instances);
        for (uint32_t i = 0; i < instances; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "menu%07u", i);
            names.emplace_back(name);
            std::string const prefix = names.back() + ".";
            HUDElement *panel = tree->CreateElement(HUDElement::kTypeContainer, (prefix + "Panel").c_str());
            panel->ContainerAddChild(tree->CreateElement(HUDElement::kTypeLabel, (prefix + "Title").c_str()));
            panel->ContainerAddChild(
                tree->CreateElement(HUDElement::kTypePicture, (prefix + "Logo").c_str()));
            tree->CreateTimer((prefix + "Tick").c_str())
                ->SetOnTickAction(tree->CreateAction((prefix + "Blink").c_str()));
        }
        state.ResumeTiming();
        for (std::string const &name : names)
            tree->DestroyTemplateInstance(name.c_str());
        state.PauseTiming();
        if (tree->GetElementCount() != 0 || tree->GetTimerCount() != 0 || tree->GetActionCount() != 0)
            state.SkipWithError("an instance was left");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(HUDTemplateInstancesDestroyed)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// N containers made, each entering a modal loop, then all leaving theirs,
// the innermost first.
void HUDModalLoopsEnteredAndLeft(benchmark::State &state)
{
    uint32_t const count = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HUDTree *tree = nullptr;
        Memory::New(tree);
        std::vector<HUDElement *> made;
        made.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            made.push_back(tree->CreateElement(HUDElement::kTypeContainer));
        state.ResumeTiming();
        for (HUDElement *element : made)
            tree->EnterModalLoop(element);
        for (uint32_t i = count; i-- > 0;)
            tree->LeaveModalLoop(made[i]);
        state.PauseTiming();
        if (tree->GetModalElementCount() != 0)
            state.SkipWithError("a modal loop was left over");
        tree->Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(HUDModalLoopsEnteredAndLeft)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
