#pragma once

// A loaded scene "Hall" of the test's game, whose own message manager
// carries what scripts send: the game's frames (10 ms each) deliver it.
// Scripts see one package as a global table, plus: record(...), scn(),
// obj(i), and who(h), which names the test's object a handle names
// ("obj<i>"), "nil" for nil and "?" for anything else.

#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "tests/scriptapi/lua/PackageScriptFixture.h"

#include <lua5.1/lua.hpp>

#include <filesystem>
#include <string>

namespace TestSupport {

class SceneEventFixture : public PackageScriptFixture
{
protected:
    static constexpr float kFrameTime = 0.01f;

    void SetUpScene(Tovarin::EngineCore::ScriptAPIPackage &package, bool withUser = false)
    {
        using namespace Tovarin::EngineCore;
        // The game's own manager is the one scripts send through.
        delete pMessages;
        pMessages = nullptr;
        if (withUser) {
            ASSERT_TRUE(pGame->Run());
            pKernel->SetCurrentGame(pGame);
        }
        std::filesystem::create_directories(sWorkPath + "Scenes");
        Scene *file = nullptr;
        ASSERT_NE(Memory::New(file, String("Hall")), nullptr);
        ASSERT_TRUE(file->Save(""));
        file->Release();
        Game::InstallScriptTargetFinders();
        SetUpPackage(package);
        lua_register(L, "who", Who);
        pGame->AddReferencedScene("Hall", 0);
        pScene = pGame->GetReferencedScene("Hall");
        ASSERT_NE(pScene, nullptr);
        ASSERT_TRUE(pScene->Load());
        pGame->SetMinFrameTime(kFrameTime);
        pGame->SetMaxFrameTime(kFrameTime);
    }

    void TearDown() override
    {
        for (Tovarin::EngineCore::Object *object : aObjects) {
            pScene->RemoveObject(object, false);
            object->Release();
        }
        aObjects.clear();
        pGame->DestroyAllRuntimeObjects();
        PackageScriptFixture::TearDown();
    }

    // An active object of the scene with the ID, running the models given.
    size_t AddObject(uint32_t id, std::initializer_list<Tovarin::EngineCore::AIModel *> models = {})
    {
        using namespace Tovarin::EngineCore;
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
        object->SetID(id);
        for (AIModel *model : models) {
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->GetAIController()->AddAIInstance(model), nullptr);
        }
        EXPECT_TRUE(pScene->RestoreObject(object));
        object->SetActive(true);
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }

    // Runs game frames; what the handlers recorded meanwhile.
    Texts Frames(int count = 1)
    {
        aRecorded.clear();
        for (int i = 0; i < count; ++i) {
            pGame->RunOneFrame();
            pKernel->SetCurrentGame(pGame);
        }
        return aRecorded;
    }

    static int Who(lua_State *state)
    {
        using Tovarin::EngineCore::AIStack;
        if (lua_isnil(state, 1)) {
            lua_pushstring(state, "nil");
            return 1;
        }
        Tovarin::EngineCore::Handle const *handle =
            AIStack::GetCurrentGameAIStack()->GetHandleValue(state, 1);
        for (size_t i = 0; handle != nullptr && handle->GetKind() == AIStack::eHandleObject &&
                           i < static_cast<SceneEventFixture *>(gCurrent)->aObjects.size();
             ++i)
            if (handle->GetObject() == static_cast<SceneEventFixture *>(gCurrent)->aObjects[i]) {
                lua_pushstring(state, ("obj" + std::to_string(i)).c_str());
                return 1;
            }
        lua_pushstring(state, "?");
        return 1;
    }

    // Log lines of the level whose text is exactly `text`.
    static int CountExactLines(char level, std::string const &text)
    {
        int count = 0;
        for (Tovarin::EngineCore::ScriptTest::LogLine const &line : Lines())
            count += line.level == level && line.text == text ? 1 : 0;
        return count;
    }
};

} // namespace TestSupport
