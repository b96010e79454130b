#include "bench/GrowthBench.h"
#include "files/XMLNode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace XMLAttrBenches {

using namespace Tovarin::EngineCore;

namespace {

// n attributes of different names set by name on one element, then each
// set again: every set looks its name up among the attributes so far.
void SetAttributeByName(benchmark::State &state)
{
    int64_t const n = state.range(0);
    std::vector<std::string> names;
    for (int64_t i = 0; i < n; ++i)
        names.push_back(std::string("a") += std::to_string(i));
    for (auto _ : state) {
        XMLNode element("e");
        for (std::string const &name : names)
            element.SetAttribute(name.c_str(), "1");
        for (std::string const &name : names)
            element.SetAttribute(name.c_str(), "2");
        if (element.GetAttrCount() != uint32_t(n)) {
            state.SkipWithError("an attribute was appended twice");
            break;
        }
        benchmark::DoNotOptimize(element.GetAttr(0u));
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(SetAttributeByName)->Name("XMLAttributes/SetAttributeByName")->Apply(BenchSupport::GrowthSizesFine);

// n attributes of different names on one element, each renamed and then
// looked up by its new name and its old one.
void RenameThenLookUp(benchmark::State &state)
{
    int64_t const n = state.range(0);
    std::vector<std::string> names;
    std::vector<String> renamed;
    for (int64_t i = 0; i < n; ++i) {
        names.push_back(std::string("a") += std::to_string(i));
        renamed.push_back(String((std::string("b") += std::to_string(i)).c_str()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        XMLNode element("e");
        std::vector<XMLAttr *> attrs;
        for (std::string const &name : names)
            attrs.push_back(element.AppendAttr(name.c_str(), "1"));
        benchmark::DoNotOptimize(element.GetAttr("a0"));
        state.ResumeTiming();
        for (int64_t i = 0; i < n; ++i) {
            attrs[size_t(i)]->SetName(renamed[size_t(i)]);
            benchmark::DoNotOptimize(element.GetAttr(renamed[size_t(i)].GetBuffer()));
            benchmark::DoNotOptimize(element.GetAttr(names[size_t(i)].c_str()));
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(RenameThenLookUp)
    ->Name("XMLAttributes/RenameThenLookUp")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

} // namespace XMLAttrBenches
