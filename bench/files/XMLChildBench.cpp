#include "bench/GrowthBench.h"
#include "files/XMLDoc.h"
#include "files/XMLNode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace XMLChildBenches {

using namespace Tovarin::EngineCore;

namespace {

// n children of different names, each then looked up by its name.
void LookUpEachChildByName(benchmark::State &state)
{
    int64_t const n = state.range(0);
    std::vector<std::string> names;
    for (int64_t i = 0; i < n; ++i)
        names.push_back("c" + std::to_string(i));
    for (auto _ : state) {
        XMLNode element("e");
        for (std::string const &name : names)
            element.AppendChild(name.c_str(), "");
        uint32_t found = 0;
        for (std::string const &name : names)
            found += element.GetChild(name.c_str()) != nullptr ? 1 : 0;
        if (found != uint32_t(n)) {
            state.SkipWithError("a child was not found");
            break;
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(LookUpEachChildByName)->Name("XMLChildren/LookUpEachByName")->Apply(BenchSupport::GrowthSizes);

// A document of n children read from text, then walked from the first
// child of a name to the next of that name (the read is not timed).
void WalkReadChildrenByName(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            std::string text = "<r>";
            for (uint32_t i = 0; i < n; ++i)
                text += "<c/>";
            text += "</r>";
            auto *doc = new XMLDoc();
            doc->Parse(text.c_str(), nullptr);
            return doc;
        },
        [&state](XMLDoc *doc) {
            int64_t found = 0;
            for (XMLNode *c = doc->RootElement()->GetChild("c"); c != nullptr; c = c->NextSiblingElement("c"))
                ++found;
            if (found != state.range(0))
                state.SkipWithError("a child was not reached");
        },
        [](XMLDoc *doc) { delete doc; });
}
BENCHMARK(WalkReadChildrenByName)->Name("XMLChildren/WalkReadByName")->Apply(BenchSupport::GrowthSizes);

} // namespace
} // namespace XMLChildBenches
