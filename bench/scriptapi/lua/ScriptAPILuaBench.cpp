#include "bench/ScriptBenchWorld.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

namespace ScriptAPILuaBenches {

using namespace Tovarin::EngineCore;

namespace {

// Calls per benchmark iteration, made by a Lua loop inside one handler call;
// 1,000 iterations make a million calls.
constexpr int kCallsPerIteration = 1000;
constexpr int kIterations = 1000;
constexpr int kTableKeys = 10000;

// A kernel with a current game and its AI stack, and an instance of a model
// with a number variable and a hash table variable holding 10,000 keys.
// Its handlers run the engine's functions; the same loops run against bare
// C functions over a std::unordered_map and a std::map.
class ScriptWorld : public BenchSupport::ScriptBenchWorld
{
public:
    ScriptWorld()
    {
        pModel->AddVariable(String("v"));
        pModel->GetVariable(String("v"))->GetInitialValue().SetNumberValue(0);
        pModel->AddVariable(String("h"));
        pModel->GetVariable(String("h"))->GetInitialValue().SetType(AIVariable::eTypeHashTable);
        pModel->AddHandler(String("onSetGet"), String("n"), true, String(),
                           String("for i = 1, n do this.v(this.v() + 1) end"));
        pModel->AddHandler(String("onAdd"), String("n"), true, String(),
                           String("local h = this.h() for i = 1, n do hashtable.add(h, i + 0.5, i) "
                                  "hashtable.remove(h, i + 0.5) end"));
        MakeInstance();
        AIVariable::HashTable *table = pInstance->GetVariable(String("h"))->GetHashTableValue();
        char key[16];
        for (int i = 0; i < kTableKeys; ++i) {
            std::snprintf(key, sizeof(key), "%d", i * 7);
            table->AddEmpty(String(key));
            table->Get(String(key))->SetNumberValue(float(i));
            oBareTable[key] = i;
        }

        lua_State *L = pStack->GetLuaState();
        lua_register(L, "bare_setget", BareSetGet);
        // Reached through a table as hashtable.* is, not as globals.
        lua_newtable(L);
        lua_pushcfunction(L, BareAdd);
        lua_setfield(L, -2, "add");
        lua_pushcfunction(L, BareRemove);
        lua_setfield(L, -2, "remove");
        lua_setglobal(L, "barehash");
        luaL_dostring(L, "Bare = { v = function(...) return bare_setget('v', unpack(arg)) end }\n"
                         "function Bare.onSetGet(n) for i = 1, n do Bare.v(Bare.v() + 1) end end\n"
                         "function Bare.onAdd(n, h) for i = 1, n do barehash.add(h, i + 0.5, i) "
                         "barehash.remove(h, i + 0.5) end end\n");
        gWorld = this;
        AIVariable count;
        count.SetNumberValue(1);
        // Registers the model outside the timing.
        pInstance->CallHandler("onSetGet", 1, &count);
    }

    // bare_setget(name [, value]): a variable by name in a C++ map.
    static int BareSetGet(lua_State *L)
    {
        double &value = gWorld->oBareVariables[lua_tostring(L, 1)];
        if (lua_gettop(L) == 2)
            value = lua_tonumber(L, 2);
        lua_pushnumber(L, value);
        return 1;
    }
    static int BareAdd(lua_State *L)
    {
        auto *table = static_cast<std::map<std::string, double> *>(lua_touserdata(L, 1));
        size_t length = 0;
        char const *key = lua_tolstring(L, 2, &length);
        table->emplace(std::string(key, length), lua_tonumber(L, 3));
        return 0;
    }
    static int BareRemove(lua_State *L)
    {
        auto *table = static_cast<std::map<std::string, double> *>(lua_touserdata(L, 1));
        size_t length = 0;
        char const *key = lua_tolstring(L, 2, &length);
        table->erase(std::string(key, length));
        return 0;
    }

    void CallBare(char const *function, bool withTable)
    {
        lua_State *L = pStack->GetLuaState();
        lua_getfield(L, LUA_GLOBALSINDEX, "Bare");
        lua_getfield(L, -1, function);
        lua_remove(L, -2);
        lua_pushnumber(L, kCallsPerIteration);
        if (withTable)
            lua_pushlightuserdata(L, &oBareTable);
        lua_pcall(L, withTable ? 2 : 1, 0, 0);
    }

    static inline ScriptWorld *gWorld = nullptr;
    std::unordered_map<std::string, double> oBareVariables;
    std::map<std::string, double> oBareTable;
};

// Runs the handler's loop through the engine (the model's handler) or
// through the bare functions (the Bare table's function of the same name).
void RunLoops(benchmark::State &state, char const *handler, bool bare, bool withTable)
{
    ScriptWorld world;
    AIVariable count;
    count.SetNumberValue(kCallsPerIteration);
    for (auto _ : state) {
        if (bare)
            world.CallBare(handler, withTable);
        else
            world.pInstance->CallHandler(handler, 1, &count);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

// A variable read and written through the model's generated function (two
// ai.setget calls per item), and the same loop through a generated-style
// function over a C++ map.
void VariableSetGetProject(benchmark::State &state) { RunLoops(state, "onSetGet", false, false); }
BENCHMARK(VariableSetGetProject)->Name("AIVariableSetGet/Project")->Iterations(kIterations);
void VariableSetGetBare(benchmark::State &state) { RunLoops(state, "onSetGet", true, false); }
BENCHMARK(VariableSetGetBare)->Name("AIVariableSetGet/Bare")->Iterations(kIterations);

// hashtable.add of a number key into a 10,000-key table, then its removal
// so that the table keeps its size; and the same through C functions over a
// std::map of 10,000 keys.
void HashTableAddProject(benchmark::State &state) { RunLoops(state, "onAdd", false, true); }
BENCHMARK(HashTableAddProject)->Name("HashTableAddRemove10k/Project")->Iterations(kIterations);
void HashTableAddBare(benchmark::State &state) { RunLoops(state, "onAdd", true, true); }
BENCHMARK(HashTableAddBare)->Name("HashTableAddRemove10k/Bare")->Iterations(kIterations);

} // namespace

}  // namespace ScriptAPILuaBenches
