#include "GameTestSupport.h"

#include "TempFolder.h"
#include "foundation/Memory.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore::KernelTest {

namespace {

constexpr uint32_t kAuto = Game::kRuntimeObjectIDFlag;

// A game running with a group model of two children at hand.
class GameRuntimeObjects : public GameFixture
{
protected:
    TestSupport::TempFolder oSceneFolder;

    void SetUp() override
    {
        GameFixture::SetUp();
        // The scenes the tests load are empty files in a scratch work path.
        Kernel::GetInstance()->SetWorkPath((oSceneFolder.Path() + "/").c_str());
        oSceneFolder.Put("Scenes/.keep");
        for (char const *name : {"Track", "Garage"}) {
            Scene *scene = nullptr;
            ASSERT_NE(Memory::New(scene, String(name)), nullptr);
            ASSERT_TRUE(scene->Save(""));
            scene->Release();
        }
        ASSERT_TRUE(game->Run());
        ASSERT_NE(Memory::New(group, String("Convoy"), uint32_t(Object::kTypeGroup)), nullptr);
        for (int i = 0; i < 2; ++i) {
            Object *child = nullptr;
            ASSERT_NE(child = ObjectFactory::CreateObjectInCurrentFactory(0u, 0), nullptr);
            group->GetObject()->GetGroupAttributes()->AddSubObject(child, true);
            child->Release();
        }
    }
    void TearDown() override
    {
        group->Release();
        GameFixture::TearDown();
    }

    ObjectModel *group = nullptr;
};

} // namespace

TEST_F(GameRuntimeObjects, IDsAreHandedOutFromTheirOwnRange)
{
    Object *first = game->CreateRuntimeObject(nullptr, kAuto);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetID(), 0x80000008u);
    EXPECT_EQ(first->GetRefCount(), 1u); // the table's reference
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, kAuto)->GetID(), 0x80000009u);

    // An explicit ID above the next one moves it on.
    EXPECT_NE(game->CreateRuntimeObject(nullptr, 0x80000100), nullptr);
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, kAuto)->GetID(), 0x80000101u);

    EXPECT_EQ(game->CreateRuntimeObject(nullptr, 0x80000100), nullptr);
    EXPECT_EQ(CountLines('W', 1, "Could not create a runtime object : ID already in use..."), 1);
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, 12), nullptr);
    EXPECT_EQ(CountLines('W', 1, "Trying to create a runtime object without the ID runtime flag... ignored"),
              1);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 4u);
    EXPECT_EQ(game->GetObjectA(0x80000100, 0), game->GetRuntimeObject(0x80000100));

    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, kAuto)->GetID(), 0x80000008u);
}

TEST_F(GameRuntimeObjects, GroupChildrenTakeTheFollowingIDs)
{
    Object *convoy = game->CreateRuntimeObject(group, kAuto);
    ASSERT_NE(convoy, nullptr);
    ASSERT_EQ(convoy->GetChildCount(), 2u);
    EXPECT_EQ(convoy->GetID(), 0x80000008u);
    EXPECT_EQ(convoy->GetChildAt(0)->GetID(), 0x80000009u);
    EXPECT_EQ(convoy->GetChildAt(1)->GetID(), 0x8000000Au);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);

    // Destroyed at once with its children.
    EXPECT_TRUE(game->DestroyRuntimeObject(convoy->GetID(), false, true));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);

    // Without its children, they stay on their own.
    convoy = game->CreateRuntimeObject(group, kAuto);
    EXPECT_TRUE(game->DestroyRuntimeObject(convoy->GetID(), false, false));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    EXPECT_EQ(game->GetRuntimeObjectAt(0)->GetParent(), nullptr);
}

TEST_F(GameRuntimeObjects, DeferredDestructionWaitsForTheEndOfTheFrame)
{
    Object *convoy = game->CreateRuntimeObject(group, kAuto);
    uint32_t id = convoy->GetID();
    EXPECT_TRUE(game->DestroyRuntimeObject(id, true, true));
    EXPECT_TRUE(convoy->IsToBeDeleted());
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);
    EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 3u);
    game->RunOneFrame();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 0u);

    // Unknown runtime IDs: true, nothing queued; other IDs: refused.
    EXPECT_TRUE(game->DestroyRuntimeObject(0x80001000, true, true));
    EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 0u);
    EXPECT_FALSE(game->DestroyRuntimeObject(0x80001000, false, true));
    EXPECT_FALSE(game->DestroyRuntimeObject(5, true, true));
    EXPECT_EQ(CountLines('W', 1, "Trying to delete a non-runtime object... ignored"), 1);
}

TEST_F(GameRuntimeObjects, UnloadingASceneDestroysItsRuntimeObjects)
{
    game->AddReferencedScene("Track", 0);
    game->AddReferencedScene("Garage", 0);
    Scene *track = game->GetReferencedScene("Track");
    Scene *garage = game->GetReferencedScene("Garage");
    ASSERT_TRUE(track != nullptr && garage != nullptr);
    EXPECT_TRUE(game->LoadAllReferencedScenes());
    Object *car = game->CreateRuntimeObject(nullptr, kAuto);
    Object *tyre = game->CreateRuntimeObject(nullptr, 0x80000020);
    Object *tool = game->CreateRuntimeObject(nullptr, kAuto);
    track->AddObject(car, false);
    track->AddObject(tyre, false);
    garage->AddObject(tool, false);
    EXPECT_EQ(game->GetObjectA(car->GetID(), track->GetID()), car);

    game->UnloadReferencedScene(track->GetID());
    game->UnloadReferencedScene(track->GetID());
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);
    game->RunOneFrame();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 1u);
    EXPECT_EQ(game->GetRuntimeObjectAt(0), tool);
    EXPECT_FALSE(track->IsLoaded());
    EXPECT_TRUE(garage->IsLoaded());
    EXPECT_EQ(game->GetNextValidRuntimeObjectID(), tool->GetID() + 1);
    EXPECT_EQ(game->GetObjectA(1, track->GetID()), nullptr);

    // A scene a local user is in stays.
    game->GetCurrentPlayer()->SetScene(garage);
    game->UnloadReferencedScene(garage->GetID());
    game->RunOneFrame();
    EXPECT_TRUE(garage->IsLoaded());
    EXPECT_EQ(game->GetRuntimeObjectCount(), 1u);
}

TEST_F(GameRuntimeObjects, ReferencedScenesAndForcedModels)
{
    game->AddReferencedScene("Track", 0);
    game->AddReferencedScene("Track", Game::kSceneFlagExternal);
    ASSERT_EQ(game->GetReferencedScenesCount(), 1u);
    EXPECT_FALSE(game->IsReferencedSceneExternalAt(0));
    game->SetReferencedSceneExternalAt(0, true);
    EXPECT_TRUE(game->IsReferencedSceneExternalAt(0));
    EXPECT_STREQ(game->GetReferencedSceneNameAt(0), "Track");
    game->RemoveReferencedScene("Track");
    EXPECT_EQ(game->GetReferencedScenesCount(), 0u);

    game->AddAdditionalResourceReference(Resource::kTypeMesh, "Car");
    game->AddAdditionalResourceReference(Resource::kTypeMesh, "Car");
    EXPECT_EQ(game->GetAdditionalResourceReferenceCount(), 1u);
    EXPECT_TRUE(game->HasAdditionalResourceReference(Resource::kTypeMesh, "Car", false));
    EXPECT_FALSE(game->HasAdditionalResourceReference(Resource::kTypeTexture, "Car", false));

    kernel->GetObjectModelFactory()->AddObjectModel(group);
    game->ForceObjectModelToBeLoaded("Convoy", true);
    game->ForceObjectModelToBeLoaded("Convoy", true);
    EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), 1u);
    EXPECT_EQ(group->GetRefCount(), 3u); // the test, the factory, the game
    game->ForceObjectModelToBeLoaded("Convoy", false);
    EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), 0u);
    EXPECT_EQ(group->GetRefCount(), 2u);

    game->ForceResourceToBeLoaded(Resource::kTypeMesh, "", true);
    EXPECT_EQ(CountLines('W', 3, "Bad resource file name"), 1);
}

} // namespace Tovarin::EngineCore::KernelTest
