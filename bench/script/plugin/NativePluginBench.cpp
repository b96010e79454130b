/*
 * Times the two directions of the native plug-in interface: filling an engine API object with its
 * callbacks, and a Lua script calling a plug-in function. For the second, BenchPlugin exposes
 * BenchPackage, whose single function is SumAndProduct; NativePluginPackages makes it callable
 * from Lua as bench.sumAndProduct.
 */
#include "foundation/Log.h"
#include "script/plugin/NativePluginPackages.h"
#include "scriptapi/native/AINativeAPI.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

using Tovarin::EngineCore::AINativeAPI;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::NativePluginPackages;

namespace {

// Filling an API object runs at every AI stack set-up and plug-in
// registration: 1,605 RegisterCallback calls, each an id lookup.
void RegisterEngineCallbacks(benchmark::State &state)
{
    // Logging is off during the loop, so log output does not enter the timing, and is switched on
    // again for later benchmarks.
    Log::Enable(false);
    AINativeAPI api;
    for (auto _ : state) {
        AINativeAPI::RegisterEngineCallbacks(&api);
        benchmark::DoNotOptimize(static_cast<KVRX::AIEngineAPI &>(api).hud_callAction);
    }
    Log::Enable(true);
    state.SetItemsProcessed(state.iterations() * AINativeAPI::kEngineCallbackCount);
}
BENCHMARK(RegisterEngineCallbacks);

// The return value is the number of results written, so the caller must provide room for two. Too
// few arguments write nothing and return 0.
int SumAndProduct(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    if (count < 4)
        return 0;
    results[0] = arguments[0] + arguments[1] + arguments[2] + arguments[3];
    results[1] = arguments[0] * arguments[1] * arguments[2] * arguments[3];
    return 2;
}

KVRX::AIFunction const kFunction = {"sumAndProduct", &SumAndProduct, "", "", "", nullptr};

class BenchPackage : public KVRX::AIPackage
{
public:
    // The script in CallPluginFunctionFromLua finds the function through this name and the one in
    // kFunction; change them together.
    char const *GetName() override { return "bench"; }
    unsigned int GetFunctionCount() override { return 1; }
    unsigned int GetConstantCount() override { return 0; }
    KVRX::AIFunction const *GetFunctionAt(unsigned int) override { return &kFunction; }
    KVRX::AIConstant const *GetConstantAt(unsigned int) override { return nullptr; }
};

class BenchPlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return 0x01090200; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 1; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return &oPackage; }
    BenchPackage oPackage;
};

// A script calling a plug-in function with four arguments and two results,
// through the generated wrapper and the argument conversions.
void CallPluginFunctionFromLua(benchmark::State &state)
{
    lua_State *lua = luaL_newstate();
    luaL_openlibs(lua);
    NativePluginPackages packages;
    packages.InstallCallFunction(lua);
    BenchPlugin plugin;
    packages.RegisterPlugin(lua, &plugin);
    // This only defines loop; bench is looked up when loop runs. The '3' is passed as text, so the
    // arithmetic also pays for reading a number from a string.
    luaL_dostring(
        lua, "function loop(n) local s = 0 for i = 1, n do local a, b = bench.sumAndProduct(i, 2, '3', 4) "
             "s = s + a + b end return s end");
    int const calls = 1000;
    for (auto _ : state) {
        lua_getglobal(lua, "loop");
        lua_pushnumber(lua, calls);
        lua_pcall(lua, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(lua, -1));
        // One value is popped per iteration to keep the Lua stack level. A failed call leaves its
        // error message in the same single slot.
        lua_pop(lua, 1);
    }
    state.SetItemsProcessed(state.iterations() * calls);
    lua_close(lua);
}
BENCHMARK(CallPluginFunctionFromLua);

} // namespace
