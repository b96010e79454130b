#include "plugin/Kessum.h"
#include "plugin/core/Events.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace EventsBenchs {

constexpr int kEventCount = 1000;

int gDelivered = 0;

// An engine whose models all have the handler and that only counts the
// events it is sent.
void FillCountingEngine()
{
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    KVRX::__pKVRXEAPIMI = api;
    api->user_hasAIEventHandler = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(true);
        return 1;
    };
    api->user_sendEventImmediate = [](int, KVRX::AIVariable const *, KVRX::AIVariable *) {
        ++gDelivered;
        return 0;
    };
}

// Queuing 1,000 room events with two values (a text copied into each
// record) and draining them to one model each.
void EventDrain_Project(benchmark::State &state)
{
    FillCountingEngine();
    KVRX::AIVariable const values[] = {KVRX::AIVariable(3), KVRX::AIVariable("room name")};
    for (auto _ : state) {
        for (int i = 0; i < kEventCount; ++i)
            Events::PushEvent(values, 2, KVRX::AIVariable("Matching"), KVRX::AIVariable("onRoomEvent"));
        Events::ProcessAll();
    }
    benchmark::DoNotOptimize(gDelivered);
    state.SetItemsProcessed(state.iterations() * kEventCount);
}
BENCHMARK(EventDrain_Project)->Name("KessumEventDrain1000/Project")->Unit(benchmark::kMicrosecond);

// The same work without the queue: the texts copied into a vector and the
// two engine calls made per event.
void EventDrain_Bare(benchmark::State &state)
{
    FillCountingEngine();
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    std::vector<std::string> texts;
    for (auto _ : state) {
        texts.clear();
        for (int i = 0; i < kEventCount; ++i)
            texts.emplace_back("room name");
        for (std::string const &text : texts) {
            KVRX::AIVariable arguments[5] = {KVRX::AIVariable(), KVRX::AIVariable("Matching"),
                                             KVRX::AIVariable("onRoomEvent"), KVRX::AIVariable(3),
                                             KVRX::AIVariable(text.c_str())};
            KVRX::AIVariable results[4];
            api->user_hasAIEventHandler(3, arguments, results);
            api->user_sendEventImmediate(5, arguments, results);
        }
    }
    benchmark::DoNotOptimize(gDelivered);
    state.SetItemsProcessed(state.iterations() * kEventCount);
}
BENCHMARK(EventDrain_Bare)->Name("KessumEventDrain1000/Bare")->Unit(benchmark::kMicrosecond);

} // namespace EventsBenchs
