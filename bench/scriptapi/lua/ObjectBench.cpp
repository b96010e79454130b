#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "script/AIStack.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cstdint>

namespace ObjectBenches {

using namespace Tovarin::EngineCore;

namespace {

// Pairs of calls per benchmark iteration, made by a Lua loop; 1,000
// iterations make a million of each call.
constexpr int kCallsPerIteration = 1000;
constexpr int kIterations = 1000;

// A kernel with a current game and its AI stack, whose Lua state sees the
// object package as the table "object", and an object that a handle names.
// The same loop runs against two bare C functions that write and read
// three floats of a plain record.
class ObjectWorld
{
public:
    ObjectWorld()
    {
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        pKernel->SetCurrentGame(pGame);
        pStack = new AIStack(pGame);
        pObject = ObjectFactory::CreateObjectInCurrentFactory(0, 0);

        L = pStack->GetLuaState();
        ScriptAPIPackage &package = AIScriptAPI_Object::GetPackage();
        lua_newtable(L);
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            ScriptAPIFunction const *function = package.GetFunctionAt(i);
            if (function->pFunction == nullptr)
                continue;
            lua_pushcfunction(L, function->pFunction);
            lua_setfield(L, -2, function->pName);
        }
        lua_setglobal(L, "object");
        // The bare functions are reached through a table as the package is
        // (a game always calls object.* through its package): globals would
        // spare the bare side a field lookup each call.
        lua_newtable(L);
        lua_pushcfunction(L, BareSet);
        lua_setfield(L, -2, "set");
        lua_pushcfunction(L, BareGet);
        lua_setfield(L, -2, "get");
        lua_setglobal(L, "bare");
        luaL_dostring(L, "function Project(n, h) for i = 1, n do object.setTranslation(h, i, 2, 3, 0)"
                         " local x, y, z = object.getTranslation(h, 0) end end\n"
                         "function Bare(n, h) for i = 1, n do bare.set(h, i, 2, 3, 0)"
                         " local x, y, z = bare.get(h, 0) end end\n"
                         "function ProjectSet(n, h) for i = 1, n do object.setTranslation(h, i, 2, 3, 0) end end\n"
                         "function BareSet(n, h) for i = 1, n do bare.set(h, i, 2, 3, 0) end end\n");
        iHandle = pStack->CreateTemporaryHandle(AIStack::eHandleObject, pObject, false);
    }

    ~ObjectWorld()
    {
        pObject->Release();
        delete pStack;
        pKernel->SetCurrentGame(nullptr);
        pGame->Release();
        pKernel->Shutdown();
    }

    // bare.set(record, x, y, z, space) and bare.get(record, space): three
    // floats in a plain record, with the arguments read as the package
    // reads them.
    static int BareSet(lua_State *state)
    {
        auto *v = static_cast<float *>(lua_touserdata(state, 1));
        v[0] = float(lua_tonumber(state, 2));
        v[1] = float(lua_tonumber(state, 3));
        v[2] = float(lua_tonumber(state, 4));
        benchmark::DoNotOptimize(lua_tonumber(state, 5));
        return 0;
    }
    static int BareGet(lua_State *state)
    {
        auto const *v = static_cast<float const *>(lua_touserdata(state, 1));
        benchmark::DoNotOptimize(lua_tonumber(state, 2));
        lua_pushnumber(state, double(v[0]));
        lua_pushnumber(state, double(v[1]));
        lua_pushnumber(state, double(v[2]));
        return 3;
    }

    // Runs the Lua loop of that name against the object or the record.
    void Run(bool bare, char const *loop)
    {
        lua_getglobal(L, loop);
        lua_pushnumber(L, kCallsPerIteration);
        if (bare)
            lua_pushlightuserdata(L, aBare);
        else
            lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(iHandle)));
        lua_pcall(L, 2, 0, 0);
    }

    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    Object *pObject = nullptr;
    lua_State *L = nullptr;
    uint32_t iHandle = 0;
    float aBare[3] = {};
};

void RunTranslations(benchmark::State &state, bool bare, char const *loop)
{
    ObjectWorld world;
    for (auto _ : state)
        world.Run(bare, loop);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

// object.setTranslation then object.getTranslation on one object in
// global space, against two bare C functions doing the same reads and
// writes on three floats.
void TranslationSetGetProject(benchmark::State &state) { RunTranslations(state, false, "Project"); }
BENCHMARK(TranslationSetGetProject)->Name("ObjectTranslationSetGet/Project")->Iterations(kIterations);
void TranslationSetGetBare(benchmark::State &state) { RunTranslations(state, true, "Bare"); }
BENCHMARK(TranslationSetGetBare)->Name("ObjectTranslationSetGet/Bare")->Iterations(kIterations);

// object.setTranslation alone, against the bare C function writing the
// three floats.
void SetTranslationProject(benchmark::State &state) { RunTranslations(state, false, "ProjectSet"); }
BENCHMARK(SetTranslationProject)->Name("ObjectSetTranslation/Project")->Iterations(kIterations);
void SetTranslationBare(benchmark::State &state) { RunTranslations(state, true, "BareSet"); }
BENCHMARK(SetTranslationBare)->Name("ObjectSetTranslation/Bare")->Iterations(kIterations);

} // namespace

}  // namespace ObjectBenches
