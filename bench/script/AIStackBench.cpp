#include "bench/ScriptBenchWorld.h"
#include "kernel/MessageManager.h"

#include <benchmark/benchmark.h>
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr int kMessagesPerFlush = 100;

// A kernel with a current game, its AI stack and message manager, and one
// user instance of a model whose handler stores its argument in a global
// (the same Lua work whichever way it is called).
class ScriptWorld : public BenchSupport::ScriptBenchWorld
{
public:
    ScriptWorld()
    {
        pMessages = new MessageManager(pGame);
        pModel->AddHandler(String("onTick"), String("a"), true, String(), String("lastValue = a"));
        MakeInstance();
        pInstance->SetPlayer(reinterpret_cast<GamePlayer *>(&iUserID));
        gInstance = pInstance;
        MessageManager::SetTargetFinders(nullptr, FindUser, IdentifyUser);
        // Registers the model and runs the first call outside the timing.
        AIVariable arg;
        arg.SetNumberValue(1);
        pInstance->CallHandler("onTick", 1, &arg);
    }

    ~ScriptWorld()
    {
        MessageManager::SetTargetFinders(nullptr, nullptr, nullptr);
        delete pInstance;
        pInstance = nullptr;
        delete pMessages;
    }

    static AIInstance *FindUser(Game *, uint32_t, String const &) { return gInstance; }
    static bool IdentifyUser(void const *user, uint32_t &userID, uint32_t &sceneID)
    {
        userID = *static_cast<uint32_t const *>(user);
        sceneID = 0;
        return true;
    }

    // Calls Bench.onTick(value) directly, as the engine's call does at its
    // core. The global "this" names the model's table during the call, set
    // for each call as the engine sets it: between two calls a handler of
    // another model may have run, or the script may have changed it.
    void BareCall(lua_State *L, float value, char const *handler = "onTick")
    {
        lua_getfield(L, LUA_GLOBALSINDEX, "Bench");
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, "this");
        lua_getfield(L, -1, handler);
        lua_remove(L, -2);
        lua_pushnumber(L, value);
        lua_pcall(L, 1, 0, 0);
    }

    static inline AIInstance *gInstance = nullptr;
    MessageManager *pMessages = nullptr;
    uint32_t iUserID = 1;
};

// One handler call from the engine: call begin and end, the lookup through
// the model's table, argument conversion and the protected call.
void HandlerCallFromEngine(benchmark::State &state)
{
    ScriptWorld world;
    AIVariable arg;
    float value = 0;
    for (auto _ : state) {
        arg.SetNumberValue(value += 1);
        benchmark::DoNotOptimize(world.pInstance->CallHandler("onTick", 1, &arg));
    }
}
BENCHMARK(HandlerCallFromEngine)->Name("HandlerCall/Project");

// The same Lua function through a bare lua_pcall, "this" set per call.
void HandlerCallBareLua(benchmark::State &state)
{
    ScriptWorld world;
    lua_State *L = world.pStack->GetLuaState();
    world.pStack->SetupAIInstance(world.pInstance);
    float value = 0;
    for (auto _ : state)
        world.BareCall(L, value += 1);
    world.pStack->Reset();
}
BENCHMARK(HandlerCallBareLua)->Name("HandlerCall/Bare");

// Messages posted to a user's handler and delivered by one flush.
void MessagesDeliveredToLuaHandler(benchmark::State &state)
{
    ScriptWorld world;
    for (auto _ : state) {
        for (int i = 0; i < kMessagesPerFlush; ++i) {
            world.pMessages->PushMessageArgument("onTick");
            world.pMessages->PushMessageArgument(float(i));
            world.pMessages->SendAIMessage(&world.iUserID, "Bench",
                                           MessageManager::eAIMessageTypeUserHandler);
        }
        world.pMessages->FlushAIMessages();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerFlush);
}
BENCHMARK(MessagesDeliveredToLuaHandler)->Name("MessagesDelivered/Project");

// The same messages through a bare queue: each appended to a std::vector
// kept between flushes, then read in order and delivered with the bare call
// of the same handler. A message holds what the engine's holds: its own
// copies of the model and handler names (the sender's texts may be gone
// when it is delivered) and the target user, which delivery checks before
// it calls.
void MessagesBareLuaLoop(benchmark::State &state)
{
    struct BareMessage
    {
        uint32_t iUser;
        std::string sModel;
        std::string sHandler;
        float fValue;
    };
    ScriptWorld world;
    lua_State *L = world.pStack->GetLuaState();
    world.pStack->SetupAIInstance(world.pInstance);
    std::vector<BareMessage> queue;
    char const *model = "Bench";
    char const *handler = "onTick";
    for (auto _ : state) {
        // Texts the compiler cannot see through, as the engine's are.
        benchmark::DoNotOptimize(model);
        benchmark::DoNotOptimize(handler);
        for (int i = 0; i < kMessagesPerFlush; ++i)
            queue.push_back({world.iUserID, model, handler, float(i)});
        for (size_t next = 0; next < queue.size(); ++next) {
            BareMessage const &message = queue[next];
            if (message.iUser != world.iUserID || message.sModel != "Bench")
                continue;
            world.BareCall(L, message.fValue, message.sHandler.c_str());
        }
        queue.clear();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerFlush);
    world.pStack->Reset();
}
BENCHMARK(MessagesBareLuaLoop)->Name("MessagesDelivered/Bare");

} // namespace
