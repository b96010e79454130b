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
        names.push_back(std::string("c") += std::to_string(i));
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

// The list a round works on: n children, the first half named "a" and the
// rest "b" (or each its own name), already looked up by name once.
struct ChildList
{
    XMLNode root{"r"};
    std::vector<XMLNode *> children;
};

ChildList *MakeChildList(uint32_t n, bool ownNames)
{
    auto *list = new ChildList();
    for (uint32_t i = 0; i < n; ++i) {
        std::string const name = ownNames ? std::string("c") += std::to_string(i) : (i < n / 2 ? "a" : "b");
        list->children.push_back(list->root.AppendChild(name.c_str(), ""));
    }
    list->root.GetChild("a");
    return list;
}

void FreeChildList(ChildList *list) { delete list; }

// From each "a", the next "b" sibling.
void NextOfAnotherName(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return MakeChildList(n, false); },
        [&state](ChildList *list) {
            XMLNode *const firstB = list->children[list->children.size() / 2];
            for (size_t i = 0; i < list->children.size() / 2; ++i)
                if (list->children[i]->NextSiblingElement("b") != firstB) {
                    state.SkipWithError("a wrong sibling");
                    return;
                }
        },
        FreeChildList);
}
BENCHMARK(NextOfAnotherName)->Name("XMLChildren/NextOfAnotherName")->Apply(BenchSupport::GrowthSizesRunTwice);

// Each child's rank among the "b"s.
void RankAmongAName(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return MakeChildList(n, false); },
        [&state](ChildList *list) {
            size_t const half = list->children.size() / 2;
            String const b("b");
            for (size_t i = 0; i < list->children.size(); ++i)
                if (list->children[i]->GetPosition(b) != (i < half ? 0 : i - half)) {
                    state.SkipWithError("a wrong rank");
                    return;
                }
        },
        FreeChildList);
}
BENCHMARK(RankAmongAName)->Name("XMLChildren/RankAmongAName")->Apply(BenchSupport::GrowthSizesRunTwice);

// The children of each name listed, and counted, once.
void ListAndCountEachName(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return MakeChildList(n, true); },
        [&state](ChildList *list) {
            for (XMLNode *child : list->children) {
                char const *name = child->GetName().GetBuffer();
                if (list->root.GetChilds(name).GetCount() != 1 || list->root.GetChildCount(name) != 1) {
                    state.SkipWithError("a name not listed once");
                    return;
                }
            }
        },
        FreeChildList);
}
BENCHMARK(ListAndCountEachName)
    ->Name("XMLChildren/ListAndCountEachName")
    ->Apply(BenchSupport::GrowthSizesRunTwice);

// A child taken out of the middle and one put in third, then each child
// asked its place.
void PlacesAfterAChange(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            ChildList *list = MakeChildList(n, false);
            list->root.RemoveChild(list->children[n / 2 - 1]);
            list->children.erase(list->children.begin() + (n / 2 - 1));
            list->children.insert(list->children.begin() + 2,
                                  list->root.InsertBeforeChild(list->children[2], XMLNode("d")));
            return list;
        },
        [&state](ChildList *list) {
            for (size_t i = 0; i < list->children.size(); ++i)
                if (list->children[i]->GetPosition() != i) {
                    state.SkipWithError("a wrong place");
                    return;
                }
        },
        FreeChildList);
}
BENCHMARK(PlacesAfterAChange)
    ->Name("XMLChildren/PlacesAfterAChange")
    ->Apply(BenchSupport::GrowthSizesRunTwice);

} // namespace
} // namespace XMLChildBenches
