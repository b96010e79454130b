// Lists of objects that know their slot, filled one object at a time, each
// put at index count / 2 and then asked for its index, as a game inserts
// children between the others: in the list whose slots follow the order
// (each insertion renumbers the objects after it) and in the one whose
// slots stay fixed while a tree keeps their order.
#include "bench/GrowthBench.h"
#include "foundation/RankedList.h"
#include "foundation/SlotList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

struct ListedItem
{
    uint32_t iSlot = 0;
};

struct ListedItemSlot
{
    static uint32_t Get(ListedItem const *item) { return item->iSlot; }
    static void Set(ListedItem *item, uint32_t slot) { item->iSlot = slot; }
};

template <class List> void FilledInTheMiddle(benchmark::State &state)
{
    uint32_t const n = uint32_t(state.range(0));
    std::vector<ListedItem> items(n);
    for (auto _ : state) {
        List list;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            list.InsertAt(list.GetCount() / 2, &items[i]);
            sum += list.IndexOf(&items[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK_TEMPLATE(FilledInTheMiddle, SlotList<ListedItem, ListedItemSlot>)
    ->Name("ListFilledInTheMiddle/Renumbered")
    ->Apply(BenchSupport::GrowthSizes);
BENCHMARK_TEMPLATE(FilledInTheMiddle, RankedList<ListedItem, ListedItemSlot>)
    ->Name("ListFilledInTheMiddle/Ranked")
    ->Apply(BenchSupport::GrowthSizes);
