/*
 * Measures how the cost of taking HUD objects down one at a time grows with their number, covering
 * components, running actions, timer actions, template instances and modal loops. Apart from the
 * modal loops, each benchmark hands TimeGrowthRounds three callables: one builds a tree holding
 * the given number of objects, one does the work on it, and one checks the tree's counts and
 * releases it. The value the first returns carries the tree and the raw pointers or names the
 * other two need. The modal loop benchmark does the same within its own loop, pausing the clock
 * around building and checking.
 */
#include "bench/GrowthBench.h"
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
using BenchSupport::GrowthSizesRunTwice;
using BenchSupport::TimeGrowthRounds;

namespace {

// Chooses the destruction order at compile time. The last value walks the labels exactly as the
// first does, but they sit in a container, so the two differ only in where the labels live.
enum Order
{
    kMadeOrder,
    kLastFirst,
    kChildrenMadeOrder
};

// The caller owns the tree and has to call Release on it, which each benchmark does in its last
// step.
HUDTree *NewBenchTree()
{
    HUDTree *tree = nullptr;
    Memory::New(tree);
    return tree;
}

// N tagged labels made one at a time (at the top level, or put into one
// container), then destroyed one at a time: in the order made, last first,
// or as the container's children in the order made.
template <Order order> void HUDComponentsDestroyed(benchmark::State &state)
{
    // pContainer stays null unless the labels are made as children, and both the filling loop and
    // the final check branch on that.
    struct Made
    {
        HUDTree *pTree;
        HUDElement *pContainer;
        std::vector<HUDElement *> aLabels;
    };
    TimeGrowthRounds(
        state,
        [](uint32_t count) {
            Made made{NewBenchTree(), nullptr, {}};
            if (order == kChildrenMadeOrder)
                made.pContainer = made.pTree->CreateElement(HUDElement::kTypeContainer);
            // Reserved up front so that the vector does not reallocate while the labels are being
            // made.
            made.aLabels.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                // Any index fits: 5 letters, at most 10 digits for a 32-bit number and the
                // terminator make 16.
                char tag[16];
                std::snprintf(tag, sizeof tag, "label%07u", i);
                made.aLabels.push_back(made.pTree->CreateElement(HUDElement::kTypeLabel, tag));
                if (made.pContainer != nullptr)
                    made.pContainer->ContainerAddChild(made.aLabels.back());
            }
            return made;
        },
        [](Made &made) {
            // The vector keeps its size while the labels die, so its entries dangle afterwards and
            // only the count may still be used. With 4 labels, last first visits 3, 2, 1, 0.
            size_t const count = made.aLabels.size();
            for (size_t step = 0; step < count; ++step)
                made.pTree->DestroyElement(made.aLabels[order == kLastFirst ? count - 1 - step : step]);
        },
        [&state](Made &made) {
            // The container itself is not destroyed, so one element must remain in the children
            // case and none in the others.
            if (made.pTree->GetElementCount() != (made.pContainer != nullptr ? 1u : 0u))
                state.SkipWithError("a component was left");
            made.pTree->Release();
        });
}
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kMadeOrder)
    ->Name("HUDComponentsDestroyed/MadeOrder")
    ->Apply(GrowthSizesRunTwice);
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kLastFirst)
    ->Name("HUDComponentsDestroyed/LastFirst")
    ->Apply(GrowthSizesRunTwice);
BENCHMARK_TEMPLATE(HUDComponentsDestroyed, kChildrenMadeOrder)
    ->Name("HUDComponentsDestroyed/Children")
    ->Apply(GrowthSizesRunTwice);

struct BenchTreeActions
{
    HUDTree *pTree;
    std::vector<HUDAction *> aActions;
};

// N running actions, each called again (refused: it runs already), then
// stopped one at a time in the order called.
void HUDRunningActionsCalledAndStopped(benchmark::State &state)
{
    TimeGrowthRounds(
        state,
        [](uint32_t count) {
            BenchTreeActions made{NewBenchTree(), {}};
            made.aActions.reserve(count);
            // 10,000 seconds, and no frame is run on this tree, so the sleeps cannot end before
            // the actions are stopped.
            float const milliseconds = 1.0e7f;
            uint32_t bits = 0;
            // The argument travels as the float's bit pattern. A plain conversion to uint32_t
            // would pass the integer 10000000 instead.
            memcpy(&bits, &milliseconds, sizeof(bits));
            for (uint32_t i = 0; i < count; ++i) {
                HUDAction *action = made.pTree->CreateAction();
                action->BeginCommand(HUDAction::kCommandTypeSleep);
                action->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
                action->EndCommand();
                // This first call starts the action, which is what makes the second call in the
                // next step a refused one.
                made.pTree->CallAction(action);
                made.aActions.push_back(action);
            }
            return made;
        },
        [](BenchTreeActions &made) {
            // Two separate loops, so that every repeated call meets the full set of running
            // actions, before the first stop shortens it.
            for (HUDAction *action : made.aActions)
                benchmark::DoNotOptimize(made.pTree->CallAction(action));
            for (HUDAction *action : made.aActions)
                made.pTree->StopAction(action, false);
        },
        [&state](BenchTreeActions &made) {
            if (made.pTree->HasActionRunning())
                state.SkipWithError("an action still runs");
            made.pTree->Release();
        });
}
BENCHMARK(HUDRunningActionsCalledAndStopped)->Apply(GrowthSizesRunTwice);

// N/2 timers, each ticking its own action, and then the N/2 actions
// destroyed one at a time in the order made.
void HUDTimerActionsDestroyed(benchmark::State &state)
{
    TimeGrowthRounds(
        state,
        [](uint32_t n) {
            // Half are timers and half actions, so the total is n; an odd n loses one, as 7 gives
            // 3 pairs.
            uint32_t const count = n / 2;
            BenchTreeActions made{NewBenchTree(), {}};
            made.aActions.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                made.aActions.push_back(made.pTree->CreateAction());
                // The timers are not started; they matter here only as holders of a reference to
                // an action that is about to be destroyed.
                made.pTree->CreateTimer()->SetOnTickAction(made.aActions.back());
            }
            return made;
        },
        [](BenchTreeActions &made) {
            for (HUDAction *action : made.aActions)
                made.pTree->DestroyAction(action);
        },
        [&state](BenchTreeActions &made) {
            // Destroying an action must also clear it from the timer that ticks it. The first
            // timer stands as a sample for the rest, so n has to be at least 2.
            if (made.pTree->GetActionCount() != 0 || made.pTree->GetTimerAt(0)->GetOnTickAction() != nullptr)
                state.SkipWithError("an action was left");
            made.pTree->Release();
        });
}
BENCHMARK(HUDTimerActionsDestroyed)->Apply(GrowthSizesRunTwice);

// N/5 template instances (a container holding a label and a picture, a
// timer and the action it ticks: N components, timers and actions in all)
// destroyed one at a time.
void HUDTemplateInstancesDestroyed(benchmark::State &state)
{
    struct Made
    {
        HUDTree *pTree;
        std::vector<std::string> aNames;
    };
    TimeGrowthRounds(
        state,
        [](uint32_t n) {
            // Five objects per instance, so n = 1000 gives 200 instances; a remainder is dropped.
            uint32_t const instances = n / 5;
            Made made{NewBenchTree(), {}};
            HUDTree *tree = made.pTree;
            made.aNames.reserve(instances);
            for (uint32_t i = 0; i < instances; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "menu%07u", i);
                made.aNames.emplace_back(name);
                // No template is instantiated: the instance exists only through tags sharing a
                // prefix, such as "menu0000003.Panel". Destruction is later given the bare name,
                // without the dot.
                std::string const prefix = made.aNames.back() + ".";
                HUDElement *panel =
                    tree->CreateElement(HUDElement::kTypeContainer, (prefix + "Panel").c_str());
                panel->ContainerAddChild(
                    tree->CreateElement(HUDElement::kTypeLabel, (prefix + "Title").c_str()));
                panel->ContainerAddChild(
                    tree->CreateElement(HUDElement::kTypePicture, (prefix + "Logo").c_str()));
                tree->CreateTimer((prefix + "Tick").c_str())
                    ->SetOnTickAction(tree->CreateAction((prefix + "Blink").c_str()));
            }
            return made;
        },
        [](Made &made) {
            for (std::string const &name : made.aNames)
                made.pTree->DestroyTemplateInstance(name.c_str());
        },
        [&state](Made &made) {
            HUDTree *tree = made.pTree;
            // All three counts must reach zero, which shows that the name alone led to the
            // components, the timer and the action.
            if (tree->GetElementCount() != 0 || tree->GetTimerCount() != 0 || tree->GetActionCount() != 0)
                state.SkipWithError("an instance was left");
            tree->Release();
        });
}
BENCHMARK(HUDTemplateInstancesDestroyed)->Apply(GrowthSizesRunTwice);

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
        // The test reads i before the decrement, so 3 containers give 2, 1, 0 and the unsigned
        // index stops the loop at zero instead of wrapping into it.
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
// Runs at 1000, 10000 and 100000 containers; the N set at the end of each run lets the library fit
// a growth curve to the times.
BENCHMARK(HUDModalLoopsEnteredAndLeft)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
