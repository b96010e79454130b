// A list of names a game file or a script fills, each held once in the
// order first added: n names added (each twice), each asked for once, then
// the later half removed from the back. In a plain array that walks what it
// holds for each (as the game's lists did), in the array with an index of
// positions, and in a vector beside a hash set.
#include "bench/GrowthBench.h"
#include "foundation/Array.h"
#include "foundation/IndexedArray.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

std::vector<String> Names(uint32_t n)
{
    std::vector<String> names;
    names.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        String name;
        name.Format("Textures/r%06u", i);
        names.push_back(name);
    }
    return names;
}

template <class List> void AddAskAndRemove(List &list, std::vector<String> const &names)
{
    for (uint32_t round = 0; round < 2; ++round)
        for (String const &name : names)
            list.AddIfNotPresent(name);
    bool all = true;
    for (String const &name : names)
        all = list.Contains(name) && all;
    benchmark::DoNotOptimize(all);
    for (size_t i = names.size(); i-- > names.size() / 2;)
        list.Remove(names[i]);
}

void NameListWalked(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return Names(n); },
        [](std::vector<String> &names) {
            Array<String> list;
            AddAskAndRemove(list, names);
            benchmark::DoNotOptimize(list.GetData());
        },
        [](std::vector<String> &) {});
}
BENCHMARK(NameListWalked)->Name("NameList/AddAskAndRemove/Walked")->Apply(BenchSupport::GrowthSizes);

void NameListIndexed(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return Names(n); },
        [&state](std::vector<String> &names) {
            StringSet list;
            AddAskAndRemove(list, names);
            if (list.GetCount() != names.size() / 2)
                state.SkipWithError("the list lost or kept a name");
        },
        [](std::vector<String> &) {});
}
BENCHMARK(NameListIndexed)->Name("NameList/AddAskAndRemove/Project")->Apply(BenchSupport::GrowthSizes);

void NameListBare(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            std::vector<std::string> names;
            for (uint32_t i = 0; i < n; ++i)
                names.push_back("Textures/r" + std::to_string(i));
            return names;
        },
        [](std::vector<std::string> &names) {
            std::vector<std::string> list;
            std::unordered_set<std::string> held;
            for (uint32_t round = 0; round < 2; ++round)
                for (std::string const &name : names)
                    if (held.insert(name).second)
                        list.push_back(name);
            bool all = true;
            for (std::string const &name : names)
                all = held.count(name) != 0 && all;
            benchmark::DoNotOptimize(all);
            for (size_t i = names.size(); i-- > names.size() / 2;) {
                held.erase(names[i]);
                list.pop_back();
            }
            benchmark::DoNotOptimize(list.data());
        },
        [](std::vector<std::string> &) {});
}
BENCHMARK(NameListBare)->Name("NameList/AddAskAndRemove/Bare")->Apply(BenchSupport::GrowthSizes);

} // namespace
