#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>

namespace TableEndsBenches {

using namespace Tovarin::EngineCore;

namespace {

// A game's handlers working at the ends of script tables and hash tables:
// n numbers appended then removed with table.removeFirst; n numbers each
// inserted with table.insertAt(t, 0, v); n hash table keys added in
// descending order then removed in ascending order (number keys of up to
// six digits, whose texts sort as the numbers do within one length and
// shorter first).
class TableEndsWorld : public BenchSupport::ScriptBenchWorld
{
public:
    TableEndsWorld()
    {
        pModel->AddVariable(String("n"));
        pModel->GetVariable(String("n"))->GetInitialValue().SetNumberValue(0);
        pModel->AddHandler(String("onQueue"), String("n"), true, String(),
                           String("local t = table.newInstance() for i = 1, n do table.add(t, i) end "
                                  "for i = 1, n do table.removeFirst(t) end this.n(table.getSize(t))"));
        pModel->AddHandler(String("onStack"), String("n"), true, String(),
                           String("local t = table.newInstance() for i = 1, n do table.insertAt(t, 0, i) end "
                                  "this.n(table.getSize(t))"));
        pModel->AddHandler(
            String("onKeys"), String("n"), true, String(),
            String("local h = hashtable.newInstance() for i = n, 1, -1 do hashtable.add(h, i, i) end "
                   "for i = 1, n do hashtable.remove(h, i) end this.n(hashtable.getSize(h))"));
        MakeInstance();
        AIVariable count;
        count.SetNumberValue(1);
        for (char const *handler : {"onQueue", "onStack", "onKeys"})
            pInstance->CallHandler(handler, 1, &count);
    }

    void Run(benchmark::State &state, char const *handler, float expected)
    {
        AIVariable count;
        count.SetNumberValue(float(state.range(0)));
        for (auto _ : state)
            pInstance->CallHandler(handler, 1, &count);
        if (pInstance->GetVariable(String("n"))->GetNumberValue() != expected)
            state.SkipWithError("the table did not end at its expected size");
        state.SetComplexityN(state.range(0));
    }
};

void BM_ScriptTableEmptiedWithRemoveFirst(benchmark::State &state)
{
    TableEndsWorld world;
    world.Run(state, "onQueue", 0.0f);
}
BENCHMARK(BM_ScriptTableEmptiedWithRemoveFirst)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ScriptTableFilledWithInsertAtZero(benchmark::State &state)
{
    TableEndsWorld world;
    world.Run(state, "onStack", float(state.range(0)));
}
BENCHMARK(BM_ScriptTableFilledWithInsertAtZero)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ScriptHashTableDescendingAddAscendingRemove(benchmark::State &state)
{
    TableEndsWorld world;
    world.Run(state, "onKeys", 0.0f);
}
BENCHMARK(BM_ScriptHashTableDescendingAddAscendingRemove)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

} // namespace TableEndsBenches
