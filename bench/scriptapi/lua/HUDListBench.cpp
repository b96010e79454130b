#include "HUDBenchGame.h"
#include "hud/HUDElement.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

namespace HUDListBenches {

using namespace Tovarin::EngineCore;

namespace {

constexpr int kListItems = 10000;
// Every tenth item is selected: 1,000 selected items.
constexpr int kSelectedEvery = 10;
constexpr int kIterations = 20;

// A running game whose current user's HUD holds the list "List" of 10,000
// items, every tenth selected, and an instance of a model whose handler
// reads every selected item's index through hud.getListSelectedItemAt. Each
// call walks the items from the first, so a script that lists the
// selection pays for items x selected items. The bare side lists the same
// indices in one walk over the items.
class HUDListWorld : public HUDBench::HUDBenchGame
{
public:
    HUDListWorld()
    {
        pList = GetTree()->CreateElement(HUDElement::kTypeList, "List");
        for (int i = 0; i < kListItems; ++i) {
            pList->ListAddItem(String("item"), nullptr);
            if (i % kSelectedEvery == 0)
                pList->ListSelectItemAt(uint32_t(i), true);
        }
        LoadModel("HUDListBench", "onList", "",
                  "local l = hud.getComponent(nil, 'List') local sum = 0 "
                  "for i = 0, hud.getListSelectedItemCount(l) - 1 do "
                  "sum = sum + hud.getListSelectedItemAt(l, i) end");

        lua_State *L = GetLuaState();
        lua_register(L, "bare_selected", BareSelected);
        luaL_dostring(L, "function BareList(l) local sum = 0 local t = bare_selected(l) "
                         "for i = 1, #t do sum = sum + t[i] end end\n");
        // Registers the model outside the timing.
        pInstance->CallHandler("onList", 0, nullptr);
    }

    // bare_selected(list): a table of the selected items' indices, in one
    // walk over the items.
    static int BareSelected(lua_State *L)
    {
        auto *list = static_cast<HUDElement *>(lua_touserdata(L, 1));
        lua_createtable(L, kListItems / kSelectedEvery, 0);
        int n = 0;
        for (uint32_t r = 0; r < list->ListGetItemCount(); ++r) {
            if (list->ListIsItemSelected(r)) {
                lua_pushnumber(L, r);
                lua_rawseti(L, -2, ++n);
            }
        }
        return 1;
    }

    void CallBare()
    {
        lua_State *L = GetLuaState();
        lua_getfield(L, LUA_GLOBALSINDEX, "BareList");
        lua_pushlightuserdata(L, pList);
        lua_pcall(L, 1, 0, 0);
    }

    HUDElement *pList = nullptr;
};

void ListSelectedItemsProject(benchmark::State &state)
{
    HUDListWorld world;
    for (auto _ : state)
        world.pInstance->CallHandler("onList", 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kListItems / kSelectedEvery);
}
BENCHMARK(ListSelectedItemsProject)->Name("HUDListSelectedItems10k/Project")->Iterations(kIterations);

void ListSelectedItemsBare(benchmark::State &state)
{
    HUDListWorld world;
    for (auto _ : state)
        world.CallBare();
    state.SetItemsProcessed(state.iterations() * kListItems / kSelectedEvery);
}
BENCHMARK(ListSelectedItemsBare)->Name("HUDListSelectedItems10k/Bare")->Iterations(kIterations);

} // namespace

} // namespace HUDListBenches
