#include "script/AIScriptTestSupport.h"

#include "TempFolder.h"
#include "foundation/Memory.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

constexpr uint32_t kAuto = Game::kRuntimeObjectIDFlag;

// The game's own object finder at work: objects of the game running the
// "Robots/Mailbox" AI, whose "onMsg" handler traces its argument.
class GameObjectMessages : public ScriptFixture
{
protected:
    TestSupport::TempFolder oSceneFolder;

    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The scenes the tests load are empty files in a scratch work path.
        Kernel::GetInstance()->SetWorkPath((oSceneFolder.Path() + "/").c_str());
        oSceneFolder.Put("Scenes/.keep");
        for (char const *name : {"Hall"}) {
            Scene *scene = nullptr;
            ASSERT_NE(Memory::New(scene, String(name)), nullptr);
            ASSERT_TRUE(scene->Save(""));
            scene->Release();
        }
        Game::InstallScriptTargetFinders();
        gTest = this;
        lua_register(pStack->GetLuaState(), "trace", Trace);
        pModel = NewModel("Robots/Mailbox");
        AddHandler(pModel, "onMsg", "a", "trace(tostring(a))");
    }

    void TearDown() override
    {
        if (pScene != nullptr)
            for (Object *object : aSceneObjects) {
                pScene->RemoveObject(object, false);
                object->Release();
            }
        pGame->DestroyAllRuntimeObjects();
        ScriptFixture::TearDown();
    }

    static int Trace(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }

    // An active object running the mailbox AI.
    static void GiveMailbox(Object *object, AIModel *model)
    {
        ASSERT_TRUE(object->CreateAIController());
        ASSERT_NE(object->GetAIController()->AddAIInstance(model), nullptr);
        object->SetActive(true);
    }

    // The default user, made with a main camera that runs `model`; null when
    // it could not be made.
    GamePlayer *MakeUserWhoseCameraRuns(AIModel *model)
    {
        ObjectModel *eye = nullptr;
        if (Memory::New(eye, String("Eye"), uint32_t(Object::kTypeCamera)) == nullptr)
            return nullptr;
        GiveMailbox(eye->GetObject(), model);
        pGame->SetDefaultPlayerMainCameraModel(eye);
        eye->Release();
        return pGame->CreatePlayer(pGame->GetDefaultPlayerID(), kAuto, kAuto);
    }

    // Sends "onMsg" with the text to the object's model and delivers the
    // queue; what the handler traced.
    std::vector<std::string> Deliver(Object const *object, char const *model, char const *text)
    {
        aTrace.clear();
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument(text);
        EXPECT_TRUE(pMessages->SendAIMessage(object, model, MessageManager::eAIMessageTypeObjectHandler));
        EXPECT_TRUE(pMessages->FlushAIMessages());
        return aTrace;
    }

    // An object of the scene "Hall", which the game references and loads.
    Object *NewSceneObject(uint32_t id)
    {
        if (pScene == nullptr) {
            pGame->AddReferencedScene("Hall", 0);
            pScene = pGame->GetReferencedScene("Hall");
            EXPECT_NE(pScene, nullptr);
            EXPECT_TRUE(pScene->Load());
        }
        Object *object = nullptr;
        EXPECT_NE(object = ObjectFactory::CreateObjectInCurrentFactory(0u, 0), nullptr);
        object->SetID(id);
        pScene->AddObject(object);
        aSceneObjects.push_back(object);
        return object;
    }

    static inline GameObjectMessages *gTest = nullptr;
    AIModel *pModel = nullptr;
    Scene *pScene = nullptr;
    std::vector<Object *> aSceneObjects;
    std::vector<std::string> aTrace;
};

} // namespace

TEST_F(GameObjectMessages, AMessageReachesTheObjectsAIOnlyWhenTheObjectCanTakeIt)
{
    Object *object = pGame->CreateRuntimeObject(nullptr, kAuto);
    ASSERT_NE(object, nullptr);
    GiveMailbox(object, pModel);
    using Trace = std::vector<std::string>;

    struct Case
    {
        char const *what;
        bool active;
        bool takesEventsWhenInactive;
        bool hasAI;
        bool enabled;
        char const *model;
        Trace expected;
    };
    Case const cases[] = {
        {"an active object", true, false, true, true, "Robots/Mailbox", {"hi"}},
        {"the model named without its folder", true, false, true, true, "Mailbox", {"hi"}},
        {"another model", true, false, true, true, "Robots/Mailbox2", {}},
        {"a name differing in case", true, false, true, true, "Robots/mailbox", {}},
        {"an inactive object", false, false, true, true, "Robots/Mailbox", {}},
        {"an inactive object taking AI events", false, true, true, true, "Robots/Mailbox", {"hi"}},
        {"an object without AI", true, false, false, true, "Robots/Mailbox", {}},
        {"a disabled AI", true, false, true, false, "Robots/Mailbox", {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        object->SetActive(c.active);
        object->SetCanHandleCustomAIEventsWhenInactive(c.takesEventsWhenInactive);
        if (c.hasAI) {
            ASSERT_TRUE(object->CreateAIController());
            object->GetAIController()->AddAIInstance(pModel);
            object->GetAIController()->GetAIInstance(pModel)->Enable(c.enabled);
        } else {
            object->DestroyAIController();
        }
        EXPECT_EQ(Deliver(object, c.model, "hi"), c.expected);
    }
}

TEST_F(GameObjectMessages, SceneObjectsAreFoundWhileTheirSceneIsLoaded)
{
    Object *guard = NewSceneObject(5);
    GiveMailbox(guard, pModel);
    EXPECT_EQ(Deliver(guard, "Robots/Mailbox", "watch"), std::vector<std::string>{"watch"});
    pScene->Clear();
    EXPECT_TRUE(Deliver(guard, "Robots/Mailbox", "watch").empty());
}

TEST_F(GameObjectMessages, ADestroyedObjectGetsNoQueuedMessageNorDoesItsSuccessor)
{
    Object *first = pGame->CreateRuntimeObject(nullptr, 0x80000100);
    ASSERT_NE(first, nullptr);
    GiveMailbox(first, pModel);
    // The game's own manager is the one the game cleans.
    MessageManager *messages = pGame->GetMessageManager();
    ASSERT_NE(messages, nullptr);
    messages->PushMessageArgument("onMsg");
    messages->PushMessageArgument("late");
    ASSERT_TRUE(
        messages->SendAIMessage(first, "Robots/Mailbox", MessageManager::eAIMessageTypeObjectHandler));
    ASSERT_TRUE(pGame->DestroyRuntimeObject(0x80000100, false, true));
    Object *second = pGame->CreateRuntimeObject(nullptr, 0x80000100);
    ASSERT_NE(second, nullptr);
    GiveMailbox(second, pModel);
    aTrace.clear();
    EXPECT_TRUE(messages->FlushAIMessages());
    EXPECT_TRUE(aTrace.empty());
    // A message sent to the new object reaches it.
    messages->PushMessageArgument("onMsg");
    messages->PushMessageArgument("new");
    ASSERT_TRUE(
        messages->SendAIMessage(second, "Robots/Mailbox", MessageManager::eAIMessageTypeObjectHandler));
    EXPECT_TRUE(messages->FlushAIMessages());
    EXPECT_EQ(aTrace, std::vector<std::string>{"new"});
}

TEST_F(GameObjectMessages, TheMainCamerasAIForgetsDestroyedObjects)
{
    // The default user's camera runs a watcher that keeps an object.
    AIModel *watcher = NewModel("Eyes/Watcher");
    AddVariable(watcher, "target", AIVariable::eTypeObject);
    GamePlayer *user = MakeUserWhoseCameraRuns(watcher);
    ASSERT_NE(user, nullptr);
    Object *camera = user->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetAIController(), nullptr);
    AIInstance *watching = camera->GetAIController()->GetAIInstance(watcher);
    ASSERT_NE(watching, nullptr);
    EXPECT_EQ(watching->GetObjectA(), camera);

    Object *target = pGame->CreateRuntimeObject(nullptr, 0x80000200);
    ASSERT_NE(target, nullptr);
    watching->GetVariable("target")->SetObjectValue(target);
    EXPECT_EQ(watching->GetVariable("target")->GetObjectValue(), target);
    ASSERT_TRUE(pGame->DestroyRuntimeObject(0x80000200, false, true));
    // A new object under the same ID is not what the camera kept.
    ASSERT_NE(pGame->CreateRuntimeObject(nullptr, 0x80000200), nullptr);
    EXPECT_EQ(watching->GetVariable("target")->GetObjectValue(), nullptr);
}

// Objects that a script's table holds go without a walk over the script's
// values for each of them: no element is looked at, where a walk looked at
// the whole table once an object (n times n elements: 10,000 for 100 objects
// and 40,000 for 200). The handles read as nothing all the same, also once
// new objects take the same IDs, and copies of them are empty handles.
TEST_F(GameObjectMessages, DestroyedObjectsAreForgottenWithoutWalkingScriptTables)
{
    AIModel *crowd = NewModel("Eyes/Crowd");
    AddVariable(crowd, "seen", AIVariable::eTypeTable);
    GamePlayer *user = MakeUserWhoseCameraRuns(crowd);
    ASSERT_NE(user, nullptr);
    AIInstance *watching = user->GetMainCamera()->GetAIController()->GetAIInstance(crowd);
    ASSERT_NE(watching, nullptr);
    AIVariable::Table *seen = watching->GetVariable("seen")->GetTableValue();
    ASSERT_NE(seen, nullptr);
    struct Case
    {
        uint32_t n;
        bool deferred;
    };
    uint32_t next = 0x80001000;
    for (Case const &c : {Case{100, false}, Case{200, false}, Case{100, true}, Case{200, true}}) {
        SCOPED_TRACE(testing::Message() << c.n << (c.deferred ? " deferred" : " at once"));
        seen->RemoveAll();
        ASSERT_NE(seen->AddEmpty(c.n, true), AIVariable::Table::kInvalidIndex);
        uint32_t const first = next;
        for (uint32_t i = 0; i < c.n; ++i) {
            Object *object = pGame->CreateRuntimeObject(nullptr, next++);
            ASSERT_NE(object, nullptr);
            (*seen)[i].SetObjectValue(object);
            ASSERT_EQ((*seen)[i].GetObjectValue(), object);
        }
        uint64_t const before = AIVariable::GetForgetVisitCount();
        for (uint32_t i = 0; i < c.n; ++i)
            ASSERT_TRUE(pGame->DestroyRuntimeObject(first + i, c.deferred, true));
        EXPECT_EQ(AIVariable::GetForgetVisitCount() - before, 0u);
        if (c.deferred) {
            // Gone for scripts now; destroyed at the end of the frame.
            for (uint32_t i = 0; i < c.n; ++i) {
                EXPECT_EQ((*seen)[i].GetObjectValue(), nullptr) << i;
                EXPECT_EQ((*seen)[i].GetObjectID(), 0u) << i;
            }
            continue;
        }
        for (uint32_t i = 0; i < c.n; ++i)
            ASSERT_NE(pGame->CreateRuntimeObject(nullptr, first + i), nullptr);
        for (uint32_t i = 0; i < c.n; ++i) {
            EXPECT_EQ((*seen)[i].GetObjectValue(), nullptr) << i;
            EXPECT_EQ((*seen)[i].GetObjectID(), 0u) << i;
            EXPECT_TRUE((*seen)[i].IsObject());
            AIVariable copy((*seen)[i]);
            EXPECT_EQ(copy.GetObjectID(), 0u);
            EXPECT_EQ(copy, (*seen)[i]);
        }
        // A handle made now names the new object.
        (*seen)[0].SetObjectValue(pGame->GetRuntimeObject(first));
        EXPECT_EQ((*seen)[0].GetObjectValue(), pGame->GetRuntimeObject(first));
        EXPECT_EQ((*seen)[0].GetObjectID(), first);
    }
}

TEST_F(GameObjectMessages, LeavingTheGameTellsTheObjectsAI)
{
    AddHandler(pModel, "onDeactivate", "", "trace('bye')", false);
    struct Case
    {
        char const *what;
        bool active;
        bool sceneObject;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {"a runtime object destroyed at once", true, false, {"bye"}},
        {"an inactive runtime object destroyed at once", false, false, {}},
        {"the scene deactivating its objects", true, true, {"bye"}},
        {"the scene passing over an inactive object", false, true, {}},
    };
    uint32_t id = 10;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Object *object = c.sceneObject ? NewSceneObject(id++) : pGame->CreateRuntimeObject(nullptr, kAuto);
        ASSERT_NE(object, nullptr);
        GiveMailbox(object, pModel);
        // The first frame initialises the AI.
        object->GetAIController()->RunOneFrame(0.0f);
        object->SetActive(c.active);
        aTrace.clear();
        if (c.sceneObject)
            pScene->DeactivateAllObjects();
        else
            ASSERT_TRUE(pGame->DestroyRuntimeObject(object->GetID(), false, true));
        EXPECT_EQ(aTrace, c.expected);
        if (c.sceneObject) {
            EXPECT_FALSE(object->IsActive());
        }
    }
}

// The game's own resolver: an object marked for destruction at the end of
// the frame is already gone for the values that refer to it.
TEST_F(GameObjectMessages, AnObjectAwaitingItsDestructionResolvesToNothing)
{
    Object *object = pGame->CreateRuntimeObject(nullptr, kAuto);
    ASSERT_NE(object, nullptr);
    uint32_t const id = object->GetID();
    AIVariable reference;
    reference.SetObjectValue(object);
    ASSERT_EQ(reference.GetObjectValue(), object);

    ASSERT_TRUE(pGame->DestroyRuntimeObject(id, true, true));
    ASSERT_EQ(pGame->GetRuntimeObject(id), object) << "destruction waits for the end of the frame";
    EXPECT_TRUE(object->IsToBeDeleted());
    EXPECT_EQ(reference.GetObjectValue(), nullptr);
    EXPECT_TRUE(reference.IsObject());
    AIVariable copy(reference);
    EXPECT_EQ(copy.GetObjectID(), 0u);
}

// Entering a scene activates the user's main object: its AI initialises
// there, in order. Leaving deactivates the scene's objects only when no
// local user is left in it.
TEST_F(GameObjectMessages, UsersActivateTheirObjectAndTheLastLocalUserLeavingDeactivatesTheScene)
{
    AddTracedLifeCycle(pModel, "Waiting");
    using Trace = std::vector<std::string>;

    Object *resident = NewSceneObject(10);
    GiveMailbox(resident, pModel);
    Object *body = pGame->CreateRuntimeObject(nullptr, kAuto);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->CreateAIController());
    ASSERT_NE(body->GetAIController()->AddAIInstance(pModel), nullptr);
    body->SetActive(false);

    GamePlayer *first = pGame->CreatePlayer(0, kAuto, kAuto);
    GamePlayer *second = pGame->CreatePlayer(1, kAuto, kAuto);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->SetMainObject(body);
    aTrace.clear();
    first->SetScene(pScene);
    EXPECT_TRUE(body->IsActive());
    EXPECT_EQ(aTrace, (Trace{"init", "activate", "enter Waiting"}));

    second->SetScene(pScene);
    aTrace.clear();
    first->SetScene(nullptr);
    EXPECT_TRUE(aTrace.empty()) << "the second user is still in the scene";
    EXPECT_TRUE(resident->IsActive());
    // The resident's AI initialises on its first activation.
    second->SetScene(nullptr);
    EXPECT_FALSE(resident->IsActive());
    EXPECT_TRUE(aTrace.empty()) << "an AI that never ran is not told";

    resident->SetActive(true);
    resident->OnActivate();
    EXPECT_EQ(aTrace, (Trace{"init", "activate", "enter Waiting"}));
    second->SetScene(pScene);
    aTrace.clear();
    second->SetScene(nullptr);
    EXPECT_EQ(aTrace, Trace{"deactivate"});
    EXPECT_FALSE(resident->IsActive());
    EXPECT_TRUE(body->IsActive()) << "the main object left with its user";
}
