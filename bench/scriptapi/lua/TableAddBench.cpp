#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

namespace TableAddBenches {

using namespace Tovarin::EngineCore;

namespace {

// Elements appended by one benchmark iteration, one call at a time.
constexpr int kElements = 1000000;

// A kernel with a current game and its AI stack, and an instance of a model
// whose handler builds a new script table of n numbers with table.add. The
// bare side builds a Lua list of the same length in a plain Lua state with
// Lua's own table.insert: one C call per element on both sides.
class TableWorld : public BenchSupport::ScriptBenchWorld
{
public:
    TableWorld()
    {
        pModel->AddVariable(String("n"));
        pModel->GetVariable(String("n"))->GetInitialValue().SetNumberValue(0);
        // The table is made in the call and freed when the call ends.
        pModel->AddHandler(String("onFill"), String("n"), true, String(),
                           String("local t = table.newInstance() for i = 1, n do table.add(t, i) end "
                                  "this.n(table.getSize(t))"));
        MakeInstance();

        pBare = luaL_newstate();
        luaL_openlibs(pBare);
        luaL_dostring(pBare, "function fill(n) local t = {} for i = 1, n do table.insert(t, i) end "
                             "size = #t end");
        // Registers the model outside the timing.
        AIVariable count;
        count.SetNumberValue(1);
        pInstance->CallHandler("onFill", 1, &count);
    }

    ~TableWorld() { lua_close(pBare); }

    void FillBare()
    {
        lua_getfield(pBare, LUA_GLOBALSINDEX, "fill");
        lua_pushnumber(pBare, kElements);
        lua_pcall(pBare, 1, 0, 0);
    }

    lua_State *pBare = nullptr;
};

// A million table.add calls from a Lua loop into a new script table.
void TableAddProject(benchmark::State &state)
{
    TableWorld world;
    AIVariable count;
    count.SetNumberValue(kElements);
    for (auto _ : state)
        world.pInstance->CallHandler("onFill", 1, &count);
    if (world.pInstance->GetVariable(String("n"))->GetNumberValue() != float(kElements))
        state.SkipWithError("the table did not reach its length");
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(TableAddProject)->Name("TableAddMillion/Project")->Unit(benchmark::kMillisecond)->Iterations(5);

// A million table.insert calls from a Lua loop into a new Lua table.
void TableAddBare(benchmark::State &state)
{
    TableWorld world;
    for (auto _ : state)
        world.FillBare();
    lua_getglobal(world.pBare, "size");
    if (lua_tonumber(world.pBare, -1) != kElements)
        state.SkipWithError("the list did not reach its length");
    lua_pop(world.pBare, 1);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(TableAddBare)->Name("TableAddMillion/Bare")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

} // namespace TableAddBenches
