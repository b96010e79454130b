#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneOceanUpdater.h"
#include "script/AIStack.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace SceneOceanQueryBenches {

using namespace Tovarin::EngineCore;

namespace {

// Surface queries per benchmark iteration (one frame's worth), made by a
// Lua loop over points spread across the wave area.
constexpr int kQueriesPerIteration = 1000;
constexpr uint16_t kGridSize = 128;

// A kernel with a current game and its AI stack, whose Lua state sees the
// scene package as the table "scene", and a scene whose 128-grid ocean the
// kernel's updater has animated for a few frames. The same loop runs
// against a bare C function that blends four heights of a plain grid.
class OceanWorld
{
public:
    OceanWorld()
    {
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        pKernel->SetCurrentGame(pGame);
        pStack = new AIStack(pGame);
        Memory::New(pScene, String("Ocean"));
        Object *camera = pScene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
        pScene->SetActiveCamera(camera);
        camera->Release();
        pScene->CreateOcean(kGridSize, 1.0f, 32.0f);
        for (int frame = 0; frame < 4; ++frame) {
            pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
            pKernel->GetSceneOceanUpdater()->Flush();
        }
        for (uint32_t i = 0; i < uint32_t(kGridSize) * kGridSize; ++i)
            aBare.push_back(std::sin(float(i) * 0.01f));

        L = pStack->GetLuaState();
        ScriptAPIPackage &package = AIScriptAPI_Scene::GetPackage();
        lua_newtable(L);
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            ScriptAPIFunction const *function = package.GetFunctionAt(i);
            if (function->pFunction == nullptr)
                continue;
            lua_pushcfunction(L, function->pFunction);
            lua_setfield(L, -2, function->pName);
        }
        lua_setglobal(L, "scene");
        // The bare function is reached through a table as the package is
        // (a game always calls scene.getOceanHeight through its package):
        // a global would spare the bare side a field lookup each call.
        lua_newtable(L);
        lua_pushcfunction(L, BareHeight);
        lua_setfield(L, -2, "height");
        lua_setglobal(L, "bare");
        luaL_dostring(L,
                      "function Project(n, h) local s = 0 for i = 1, n do"
                      " s = s + scene.getOceanHeight(h, (i % 120) - 60.3, (i % 97) - 48.6) end return s end\n"
                      "function Bare(n, h) local s = 0 for i = 1, n do"
                      " s = s + bare.height(h, (i % 120) - 60.3, (i % 97) - 48.6) end return s end\n");
        iHandle = pStack->CreateTemporaryHandle(AIStack::eHandleScene, pScene, false);
    }

    ~OceanWorld()
    {
        pScene->Release();
        delete pStack;
        pKernel->SetCurrentGame(nullptr);
        pGame->Release();
        pKernel->Shutdown();
    }

    // bare.height(grid, x, z): the bilinear blend of the four grid heights
    // around (x, z) on a grid centred on the origin, one unit apart.
    static int BareHeight(lua_State *state)
    {
        auto const *grid = static_cast<float const *>(lua_touserdata(state, 1));
        float const half = float(kGridSize / 2);
        float const gx = float(lua_tonumber(state, 2)) + half;
        float const gz = float(lua_tonumber(state, 3)) + half;
        auto const x0 = uint32_t(gx);
        auto const z0 = uint32_t(gz);
        uint32_t const x1 = x0 + 1 < kGridSize ? x0 + 1 : x0;
        uint32_t const z1 = z0 + 1 < kGridSize ? z0 + 1 : z0;
        float const fx = gx - float(x0);
        float const fz = gz - float(z0);
        float const h = grid[z0 + kGridSize * x0] * (1.0f - fx) * (1.0f - fz) +
                        grid[z1 + kGridSize * x0] * (1.0f - fx) * fz +
                        grid[z0 + kGridSize * x1] * fx * (1.0f - fz) + grid[z1 + kGridSize * x1] * fx * fz;
        lua_pushnumber(state, double(h));
        return 1;
    }

    void Run(bool bare)
    {
        lua_getglobal(L, bare ? "Bare" : "Project");
        lua_pushnumber(L, kQueriesPerIteration);
        if (bare)
            lua_pushlightuserdata(L, aBare.data());
        else
            lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(iHandle)));
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_settop(L, 0);
    }

    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    Scene *pScene = nullptr;
    lua_State *L = nullptr;
    uint32_t iHandle = 0;
    std::vector<float> aBare;
};

void RunQueries(benchmark::State &state, bool bare)
{
    OceanWorld world;
    for (auto _ : state)
        world.Run(bare);
    state.SetItemsProcessed(state.iterations() * kQueriesPerIteration);
}

// A frame's 1,000 scene.getOceanHeight calls on a 128-grid ocean, each
// locking the surface's vertex buffer, against a bare C function blending
// four heights of a plain grid.
void OceanHeightQueriesProject(benchmark::State &state) { RunQueries(state, false); }
BENCHMARK(OceanHeightQueriesProject)->Name("SceneOceanHeightQueries/Project")->Unit(benchmark::kMicrosecond);
void OceanHeightQueriesBare(benchmark::State &state) { RunQueries(state, true); }
BENCHMARK(OceanHeightQueriesBare)->Name("SceneOceanHeightQueries/Bare")->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace SceneOceanQueryBenches
