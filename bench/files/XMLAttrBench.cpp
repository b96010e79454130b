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
        names.push_back("a" + std::to_string(i));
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

} // namespace

} // namespace XMLAttrBenches
