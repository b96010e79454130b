/*
 * Times how containers release elements while a script call still holds handles on them.
 * ReleaseWorld gives a model one Lua handler per container operation, and Run calls a handler with
 * n and checks its outcome through the variable "left". RunReleases repeats that for each size,
 * and the short functions below it only choose the handler. Filling the container is part of the
 * timed call, so the figures cover building as well as releasing.
 */
#include "bench/GrowthBench.h"
#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace ContainerReleaseBenches {

using namespace Tovarin::EngineCore;

namespace {

// A kernel with a current game and its AI stack, and an instance of a model
// whose handlers each fill a container with n elements, take a handle on
// every element, and then release the elements one call at a time: every
// release must forget the handles on what it frees, while the call holds
// n of them.
class ReleaseWorld : public BenchSupport::ScriptBenchWorld
{
public:
    ReleaseWorld()
    {
        // The variable and the handlers are added before MakeInstance, so the instance is made
        // from the full model.
        pModel->AddVariable(String("left"));
        pModel->GetVariable(String("left"))->GetInitialValue().SetNumberValue(0);
        Add("onTableRemoveLast", "local t = table.newInstance() "
                                 "for i = 1, n do table.add(t, table.newInstance()) end "
                                 "for i = 0, n - 1 do table.getAt(t, i) end "
                                 "for i = 1, n do table.removeLast(t) end "
                                 "this.left(table.getSize(t))");
        // Replacing an element releases the old one but keeps the size at n, so this handler
        // subtracts n to report 0 like the others.
        Add("onTableSetAt", "local t = table.newInstance() "
                            "for i = 1, n do table.add(t, table.newInstance()) end "
                            "for i = 0, n - 1 do table.getAt(t, i) end "
                            "for i = 0, n - 1 do table.setAt(t, i, table.newInstance()) end "
                            "this.left(table.getSize(t) - n)");
        Add("onHashTableRemove", "local h = hashtable.newInstance() "
                                 "for i = 1, n do hashtable.add(h, 'k' .. i, table.newInstance()) end "
                                 "for i = 1, n do hashtable.get(h, 'k' .. i) end "
                                 "for i = 1, n do hashtable.remove(h, 'k' .. i) end "
                                 "this.left(hashtable.getSize(h))");
        // The append calls return the handles, so no separate pass has to fetch them. Each child
        // carries an attribute, so removing a child frees both. Index 0 is removed every time
        // because the next child moves to the front.
        Add("onXMLRemoveChildAtFront",
            "local root = xml.getRootElement(xml.newInstance()) "
            "for i = 1, n do xml.appendElementAttribute(xml.appendElementChild(root, 'c', ''), 'a', '1') end "
            "for i = 1, n do xml.removeElementChildAt(root, 0) end "
            "this.left(xml.getElementChildCount(root))");
        Add("onXMLRemoveAttributeAtFront", "local root = xml.getRootElement(xml.newInstance()) "
                                           "for i = 1, n do xml.appendElementAttribute(root, 'a', '1') end "
                                           "for i = 1, n do xml.removeElementAttributeAt(root, 0) end "
                                           "this.left(xml.getElementAttributeCount(root))");
        MakeInstance();
        // Registers the model outside the timing.
        Run("onTableRemoveLast", 1);
    }

    void Add(char const *handler, char const *code)
    {
        pModel->AddHandler(String(handler), String("n"), true, String(), String(code));
    }

    // "left" is set to -1 first, so a handler that stops before its last statement cannot pass on
    // the 0 of an earlier run. True means that the call succeeded and the handler reported 0.
    bool Run(char const *handler, int64_t n)
    {
        AIVariable count;
        count.SetNumberValue(float(n));
        pInstance->GetVariable(String("left"))->SetNumberValue(-1);
        return pInstance->CallHandler(handler, 1, &count) &&
               pInstance->GetVariable(String("left"))->GetNumberValue() == 0;
    }
};

void RunReleases(benchmark::State &state, char const *handler)
{
    ReleaseWorld world;
    int64_t const n = state.range(0);
    for (auto _ : state) {
        if (!world.Run(handler, n)) {
            state.SkipWithError("the container was not emptied");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
    }
    state.SetComplexityN(n);
    // One item is one element released, so the time per item stays level across sizes if the cost
    // grows linearly with n.
    state.SetItemsProcessed(state.iterations() * n);
}

// The handler text must match a name given to Add in ReleaseWorld; otherwise "left" stays at -1
// and the benchmark is skipped with an error.
void TableRemoveLast(benchmark::State &state) { RunReleases(state, "onTableRemoveLast"); }
void TableSetAt(benchmark::State &state) { RunReleases(state, "onTableSetAt"); }
void HashTableRemove(benchmark::State &state) { RunReleases(state, "onHashTableRemove"); }
void XMLRemoveChildAtFront(benchmark::State &state) { RunReleases(state, "onXMLRemoveChildAtFront"); }
void XMLRemoveAttributeAtFront(benchmark::State &state) { RunReleases(state, "onXMLRemoveAttributeAtFront"); }

using BenchSupport::GrowthSizesFine;

// GrowthSizesFine is applied to all five, and the shared name prefix lets one filter select the
// group.
BENCHMARK(TableRemoveLast)->Name("HeldHandles/TableRemoveLast")->Apply(GrowthSizesFine);
BENCHMARK(TableSetAt)->Name("HeldHandles/TableSetAt")->Apply(GrowthSizesFine);
BENCHMARK(HashTableRemove)->Name("HeldHandles/HashTableRemove")->Apply(GrowthSizesFine);
BENCHMARK(XMLRemoveChildAtFront)->Name("HeldHandles/XMLRemoveChildAtFront")->Apply(GrowthSizesFine);
BENCHMARK(XMLRemoveAttributeAtFront)->Name("HeldHandles/XMLRemoveAttributeAtFront")->Apply(GrowthSizesFine);

} // namespace

} // namespace ContainerReleaseBenches
