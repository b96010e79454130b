#include "HUDBenchGame.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

namespace HUDPackageBenches {

using namespace Tovarin::EngineCore;

namespace {

// Calls per benchmark iteration, made by a Lua loop inside one handler call;
// 1,000 iterations make a million calls.
constexpr int kCallsPerIteration = 1000;
constexpr int kIterations = 1000;
// Components in the user's tree besides the one moved.
constexpr int kOtherComponents = 200;

// A running game whose current user's HUD holds 200 components and the
// tagged label "Moved", and an instance of a model whose handler moves that
// label through hud.setComponentPosition. The bare loop moves it through a C
// function that takes the component's address and converts the same units.
class HUDWorld : public HUDBench::HUDBenchGame
{
public:
    HUDWorld()
    {
        HUDTree *tree = GetTree();
        for (int i = 0; i < kOtherComponents; ++i)
            tree->CreateElement(HUDElement::kTypeLabel);
        pMoved = tree->CreateElement(HUDElement::kTypeLabel, "Moved");
        LoadModel("HUDBench", "onMove", "n",
                  "local h = hud.getComponent(nil, 'Moved') "
                  "for i = 1, n do hud.setComponentPosition(h, i % 100, 50) end");

        lua_State *L = GetLuaState();
        // Reached through a table as hud.* is, not as a global.
        lua_newtable(L);
        lua_pushcfunction(L, BareSetPosition);
        lua_setfield(L, -2, "setpos");
        lua_setglobal(L, "bare");
        luaL_dostring(L, "function BareMove(n, h) for i = 1, n do bare.setpos(h, i % 100, 50) end end\n");
        AIVariable count;
        count.SetNumberValue(1);
        // Registers the model outside the timing.
        pInstance->CallHandler("onMove", 1, &count);
    }

    // bare.setpos(component, x, y): percent to the parent's space.
    static int BareSetPosition(lua_State *L)
    {
        auto *element = static_cast<HUDElement *>(lua_touserdata(L, 1));
        element->SetPosition(
            Vector2(float(lua_tonumber(L, 2)) * 0.02f - 1.0f, float(lua_tonumber(L, 3)) * 0.02f - 1.0f));
        return 0;
    }

    void CallBare()
    {
        lua_State *L = GetLuaState();
        lua_getfield(L, LUA_GLOBALSINDEX, "BareMove");
        lua_pushnumber(L, kCallsPerIteration);
        lua_pushlightuserdata(L, pMoved);
        lua_pcall(L, 2, 0, 0);
    }

    HUDElement *pMoved = nullptr;
};

// hud.setComponentPosition on a component whose handle is checked against
// the live trees at every call, and the same loop through a C function that
// trusts the address.
void SetComponentPositionProject(benchmark::State &state)
{
    HUDWorld world;
    AIVariable count;
    count.SetNumberValue(kCallsPerIteration);
    for (auto _ : state)
        world.pInstance->CallHandler("onMove", 1, &count);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(SetComponentPositionProject)->Name("HUDSetComponentPosition/Project")->Iterations(kIterations);

void SetComponentPositionBare(benchmark::State &state)
{
    HUDWorld world;
    for (auto _ : state)
        world.CallBare();
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(SetComponentPositionBare)->Name("HUDSetComponentPosition/Bare")->Iterations(kIterations);

} // namespace

} // namespace HUDPackageBenches
