#include "scriptapi/lua/AIScriptAPI_Math.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cmath>

namespace MathPackageBenches {

using namespace Tovarin::EngineCore;

namespace {

// Calls per benchmark iteration, made by one Lua loop; 1,000 iterations
// make a million calls.
constexpr int kCallsPerIteration = 1000;
constexpr int kIterations = 1000;

// The same six numbers in and three out, in double precision, with no
// conversion at the boundary: what a bare Lua C function costs.
int BareVectorAdd(lua_State *L)
{
    double const a[3] = {lua_tonumber(L, 1), lua_tonumber(L, 2), lua_tonumber(L, 3)};
    double const b[3] = {lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6)};
    for (int i = 0; i < 3; ++i)
        lua_pushnumber(L, a[i] + b[i]);
    return 3;
}

int BareSin(lua_State *L)
{
    lua_pushnumber(L, std::sin(lua_tonumber(L, 1) * 0.017453292519943295));
    return 1;
}

// A Lua state whose global "math" is the engine's package and "bare" a
// table of the two bare functions; `loop` runs the given call n times.
class MathWorld
{
public:
    MathWorld()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "math");
        ScriptAPIPackage &package = AIScriptAPI_Math::GetPackage();
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            lua_pushcfunction(L, package.GetFunctionAt(i)->pFunction);
            lua_setfield(L, -2, package.GetFunctionAt(i)->pName);
        }
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, BareVectorAdd);
        lua_setfield(L, -2, "vectorAdd");
        lua_pushcfunction(L, BareSin);
        lua_setfield(L, -2, "sin");
        lua_setglobal(L, "bare");
        luaL_dostring(
            L, "function addLoop(t, n) local s = 0 for i = 1, n do "
               "local x, y, z = t.vectorAdd(i, 2, 3, 4, 5, 6) s = s + x + y + z end return s end\n"
               "function sinLoop(t, n) local s = 0 for i = 1, n do s = s + t.sin(i) end return s end\n");
    }
    ~MathWorld() { lua_close(L); }

    void Run(char const *loop, char const *table)
    {
        lua_getglobal(L, loop);
        lua_getglobal(L, table);
        lua_pushnumber(L, kCallsPerIteration);
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }

    lua_State *L = nullptr;
};

void RunLoop(benchmark::State &state, char const *loop, char const *table)
{
    MathWorld world;
    for (auto _ : state)
        world.Run(loop, table);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

// math.vectorAdd: six arguments read as 32-bit floats, three pushed; against
// a bare function that adds in double precision.
void VectorAddProject(benchmark::State &state) { RunLoop(state, "addLoop", "math"); }
BENCHMARK(VectorAddProject)->Name("MathVectorAdd/Project")->Iterations(kIterations);
void VectorAddBare(benchmark::State &state) { RunLoop(state, "addLoop", "bare"); }
BENCHMARK(VectorAddBare)->Name("MathVectorAdd/Bare")->Iterations(kIterations);

// math.sin in degrees against the bare sine of the same angle.
void SinProject(benchmark::State &state) { RunLoop(state, "sinLoop", "math"); }
BENCHMARK(SinProject)->Name("MathSin/Project")->Iterations(kIterations);
void SinBare(benchmark::State &state) { RunLoop(state, "sinLoop", "bare"); }
BENCHMARK(SinBare)->Name("MathSin/Bare")->Iterations(kIterations);

} // namespace

}  // namespace MathPackageBenches
