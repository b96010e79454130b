#pragma once

// Helpers shared by the AI stack, AI instance and message tests: a running
// kernel with a current game, that game's AI stack and message manager, an
// object table standing for the game's objects, compiled Lua chunks made
// with luac5.1, and AI models built in memory.

#include "foundation/Log.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/Script.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

struct LogLine
{
    char level; // 'M', 'W' or 'E'
    int category;
    std::string text;
};

// Objects of the game as the resolvers see them: IDs, liveness and the AI
// instances they carry.
struct ObjectWorld
{
    struct Entry
    {
        uint32_t iSceneID;
        uint32_t iObjectID;
        bool bAlive;
    };
    std::map<Object const *, Entry> hObjects;
    std::map<std::tuple<uint32_t, uint32_t, std::string>, AIInstance *> hObjectInstances;
    std::map<std::pair<uint32_t, std::string>, AIInstance *> hUserInstances;

    static ObjectWorld &Get()
    {
        static ObjectWorld world;
        return world;
    }

    void Clear()
    {
        hObjects.clear();
        hObjectInstances.clear();
        hUserInstances.clear();
    }

    static Object *Resolve(uint32_t sceneID, uint32_t objectID)
    {
        for (auto &[object, entry] : Get().hObjects) {
            bool const sameScene = (objectID & 0x80000000u) != 0 || entry.iSceneID == sceneID;
            if (entry.bAlive && entry.iObjectID == objectID && sameScene)
                return const_cast<Object *>(object);
        }
        return nullptr;
    }
    static bool Identify(Object const *object, uint32_t &sceneID, uint32_t &objectID)
    {
        auto found = Get().hObjects.find(object);
        if (found == Get().hObjects.end())
            return false;
        sceneID = found->second.iSceneID;
        objectID = found->second.iObjectID;
        return true;
    }
    static AIInstance *FindObjectInstance(Game *, uint32_t sceneID, uint32_t objectID, String const &model)
    {
        if (Resolve(sceneID, objectID) == nullptr)
            return nullptr;
        auto found = Get().hObjectInstances.find({sceneID, objectID, model.GetBuffer()});
        return found != Get().hObjectInstances.end() ? found->second : nullptr;
    }
    static AIInstance *FindUserInstance(Game *, uint32_t userID, String const &model)
    {
        auto found = Get().hUserInstances.find({userID, model.GetBuffer()});
        return found != Get().hUserInstances.end() ? found->second : nullptr;
    }
};

// A user as the message manager names it: the tests pass its address as the
// target and as the instance's player.
struct FakeUser
{
    uint32_t iUserID;
    uint32_t iSceneID;

    static bool Identify(void const *user, uint32_t &userID, uint32_t &sceneID)
    {
        auto const *fake = static_cast<FakeUser const *>(user);
        userID = fake->iUserID;
        sceneID = fake->iSceneID;
        return true;
    }
    GamePlayer *AsPlayer() { return reinterpret_cast<GamePlayer *>(this); }
};

// The arguments of a Lua call as one line of text, for tests' record(...)
// functions: nil, true, false, numbers in `numberFormat` (those nearer to
// zero than `zeroBelow` as 0), 'quoted' strings, handle, and ? for the rest.
inline std::string DescribeLuaArguments(lua_State *L, char const *numberFormat, double zeroBelow = 0.0)
{
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1)
            line += ' ';
        switch (lua_type(L, i)) {
        case LUA_TNIL:
            line += "nil";
            break;
        case LUA_TBOOLEAN:
            line += lua_toboolean(L, i) ? "true" : "false";
            break;
        case LUA_TNUMBER: {
            double const number = lua_tonumber(L, i);
            char text[32];
            std::snprintf(text, sizeof(text), numberFormat, std::fabs(number) < zeroBelow ? 0.0 : number);
            line += text;
            break;
        }
        case LUA_TSTRING:
            line += std::string("'") + lua_tostring(L, i) + "'";
            break;
        case LUA_TLIGHTUSERDATA:
            line += "handle";
            break;
        default:
            line += "?";
            break;
        }
    }
    return line;
}

// Compiles Lua source with luac5.1 into a scratch folder.
class ChunkCompiler
{
public:
    ChunkCompiler()
    {
        char pattern[] = "/tmp/vantile_lua_XXXXXX";
        sFolder = mkdtemp(pattern);
    }
    ~ChunkCompiler() { std::filesystem::remove_all(sFolder); }

    // The path of the compiled chunk; empty when luac5.1 refused the text.
    std::string Compile(std::string const &source)
    {
        std::string const base = sFolder + "/chunk" + std::to_string(iNext++);
        std::ofstream(base + ".lua") << source;
        std::string const command = "luac5.1 -o '" + base + ".lub' '" + base + ".lua'";
        if (std::system(command.c_str()) != 0)
            return std::string();
        return base + ".lub";
    }

    // A script holding the compiled chunk of the source; the caller owns one
    // reference.
    Script *MakeScript(std::string const &source)
    {
        Script *script = nullptr;
        if (!Script::Create(&script))
            return nullptr;
        std::string const path = Compile(source);
        EXPECT_FALSE(path.empty()) << source;
        EXPECT_TRUE(script->LoadByteCode(String(path.c_str())));
        return script;
    }

private:
    std::string sFolder;
    int iNext = 0;
};

// A running kernel whose current game has an AI stack with the engine's
// script API and a message manager.
class ScriptFixture : public ::testing::Test
{
protected:
    static std::vector<LogLine> &Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }

    void SetUp() override
    {
        Lines().clear();
        ObjectWorld::Get().Clear();
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
        pKernel = Kernel::GetInstance();
        ASSERT_TRUE(pKernel->Init(Kernel::kModeRuntime));
        // Scripts that models make for new elements are saved under the
        // work path: keep them in a scratch folder.
        char pattern[] = "/tmp/vantile_work_XXXXXX";
        sWorkPath = std::string(mkdtemp(pattern)) + "/";
        pKernel->SetWorkPath(String(sWorkPath.c_str()));
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(pGame, nullptr);
        pKernel->SetCurrentGame(pGame);
        pStack = new AIStack(pGame);
        pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
        pMessages = new MessageManager(pGame);
        AIVariable::SetObjectResolver(ObjectWorld::Resolve, ObjectWorld::Identify);
        MessageManager::SetTargetFinders(ObjectWorld::FindObjectInstance, ObjectWorld::FindUserInstance,
                                         FakeUser::Identify);
    }

    void TearDown() override
    {
        for (AIInstance *instance : aInstances)
            delete instance;
        for (AIModel *model : aModels)
            model->Release();
        delete pMessages;
        delete pStack;
        AIInstance::EmptyRunningInstanceStack();
        AIVariable::SetObjectResolver(nullptr, nullptr);
        MessageManager::SetTargetFinders(nullptr, nullptr, nullptr);
        pKernel->SetCurrentGame(nullptr);
        if (pGame != nullptr)
            pGame->Release();
        pKernel->SetWorkPath(String());
        pKernel->Shutdown();
        std::filesystem::remove_all(sWorkPath);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    static int CountLines(char level, std::string const &text)
    {
        int count = 0;
        for (LogLine const &line : Lines())
            if (line.level == level && line.text.find(text) != std::string::npos)
                ++count;
        return count;
    }

    // A model owned by the fixture.
    AIModel *NewModel(char const *name)
    {
        AIModel *model = nullptr;
        if (!AIModel::Create(&model))
            return nullptr;
        model->SetName(String(name));
        aModels.push_back(model);
        return model;
    }

    AIVariable &AddVariable(AIModel *model, char const *name, AIVariable::Type type)
    {
        model->AddVariable(String(name));
        AIVariable &value = model->GetVariable(String(name))->GetInitialValue();
        value.SetType(type);
        return value;
    }

    // Adds a handler whose compiled code is `function <model>.<name> ( <params> ) <body> end`.
    void AddHandler(AIModel *model, char const *name, char const *params, char const *body,
                    bool custom = true)
    {
        model->AddHandler(String(name), String(params), custom, String(), String(body));
        std::string const source = std::string("function ") + model->GetLuaName().GetBuffer() + "." + name +
                                   " ( " + params + " )\n" + body + "\nend\n";
        Script *script = oCompiler.MakeScript(source);
        model->GetHandler(String(name))->SetScript(script);
        script->Release();
    }

    void AddState(AIModel *model, char const *name, char const *onEnter, char const *onLoop,
                  char const *onLeave)
    {
        model->AddState(String(name), String(), String(), String(), String());
        AIState *state = model->GetState(String(name));
        state->SetOnEnterScript(MakeHook(model, name, "_onEnter", onEnter));
        state->SetOnLoopScript(MakeHook(model, name, "_onLoop", onLoop));
        state->SetOnLeaveScript(MakeHook(model, name, "_onLeave", onLeave));
        for (Script *script :
             {state->GetOnEnterScript(), state->GetOnLoopScript(), state->GetOnLeaveScript()}) {
            if (script != nullptr)
                script->Release();
        }
    }

    // A compiled state hook holding one reference of the caller; null for no
    // body.
    Script *MakeHook(AIModel *model, char const *state, char const *suffix, char const *body)
    {
        if (body == nullptr)
            return nullptr;
        std::string const source = std::string("function ") + model->GetLuaName().GetBuffer() + "." + state +
                                   suffix + " ( )\n" + body + "\nend\n";
        return oCompiler.MakeScript(source);
    }

    // Handlers and an initial state that trace an instance's life through
    // the test's "trace" function: onInit, onActivate and onDeactivate
    // (built-in handlers, which the engine calls itself) trace their names
    // without "on" in lower case, and entering the state traces "enter"
    // and its name; the state has no onLeave.
    void AddTracedLifeCycle(AIModel *model, char const *initialState)
    {
        AddHandler(model, "onInit", "", "trace('init')", false);
        AddHandler(model, "onActivate", "", "trace('activate')", false);
        AddHandler(model, "onDeactivate", "", "trace('deactivate')", false);
        std::string const enter = std::string("trace('enter ") + initialState + "')";
        AddState(model, initialState, enter.c_str(), nullptr, nullptr);
        model->GetState(String(initialState))->SetOnLeaveScriptAsEmpty(true);
        uint32_t index = 0;
        ASSERT_TRUE(model->GetStateIndex(String(initialState), index));
        model->SetStateAsInitial(index);
    }

    // An instance owned by the fixture.
    AIInstance *NewInstance(AIModel *model)
    {
        auto *instance = new AIInstance();
        instance->SetModel(model);
        aInstances.push_back(instance);
        return instance;
    }

    Object *NewObject(uint32_t sceneID, uint32_t objectID)
    {
        aObjects.emplace_back(new Object());
        ObjectWorld::Get().hObjects[aObjects.back().get()] = {sceneID, objectID, true};
        return aObjects.back().get();
    }

    Kernel *pKernel = nullptr;
    std::string sWorkPath;
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    MessageManager *pMessages = nullptr;
    ChunkCompiler oCompiler;
    std::vector<AIModel *> aModels;
    std::vector<AIInstance *> aInstances;
    std::vector<std::unique_ptr<Object>> aObjects;
};

} // namespace Tovarin::EngineCore::ScriptTest
