/*
 * Checks the two searches a game offers over what it refers to: its resources and its object
 * models. The fixture gives the game one source of each sort (user models, a scene, additional
 * models), and each model runs an AI model named after it, so the names found tell which sources
 * were walked and in what order. The resource search covers the additional models, while the model
 * search leaves them out. NewModel keeps a reference to all it makes, and TearDown gives these
 * back.
 */
#include "GameTestSupport.h"

#include "foundation/Memory.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "script/AIModel.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// A game whose default user gets a body (a group holding a wheel) and an
// eye, which shows the scene "Arena" holding a guard, and which names the
// object models "Crate" (loaded) and "Missing" (nowhere) besides. Each
// object runs the AI model "Brains/<its model>".
class GameReferencesSearch : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ObjectModel *wheel = NewModel("Wheel", Object::kTypeDummy);
        ObjectModel *body = NewModel("Body", Object::kTypeGroup);
        Object *child = nullptr;
        ASSERT_NE(child = ObjectFactory::CreateObjectInCurrentFactory(0u, 0), nullptr);
        // The child copies the wheel's template, AI included, so "Brains/Wheel" can be found by
        // going down into the body's group.
        child->Copy(*wheel->GetObject(), true);
        body->GetObject()->GetGroupAttributes()->AddSubObject(child, true);
        // The group holds the child from here on, so only the reference from its creation is given
        // back.
        child->Release();
        game->SetDefaultPlayerMainObjectModel(body);
        game->SetDefaultPlayerMainCameraModel(NewModel("Eye", Object::kTypeCamera));

        game->AddReferencedScene("Arena", 0);
        pScene = game->GetReferencedScene("Arena");
        ASSERT_NE(pScene, nullptr);
        ASSERT_NE(pGuard = ObjectFactory::CreateObjectInCurrentFactory(0u, 0), nullptr);
        pGuard->Copy(*NewModel("Guard", Object::kTypeDummy)->GetObject(), true);
        pGuard->SetID(1);
        // The test keeps its own reference to the guard next to the scene's, and TearDown needs it
        // to take the guard out again.
        pScene->AddObject(pGuard);

        pCrate = NewModel("Crate", Object::kTypeDummy);
        // Registering the model lets the game find "Crate" by name. "Missing" is never made, so
        // looking it up must fail with a warning.
        ASSERT_TRUE(kernel->GetObjectModelFactory()->AddObjectModel(pCrate));
        game->AddAdditionalObjectModelReference("Crate");
        game->AddAdditionalObjectModelReference("Missing");
    }

    void TearDown() override
    {
        // The guard leaves the scene before its last test reference goes, and the models and AI
        // models it was copied from are released after it.
        pScene->RemoveObject(pGuard, false);
        pGuard->Release();
        for (ObjectModel *model : aModels)
            model->Release();
        for (AIModel *model : aAIModels)
            model->Release();
        GameFixture::TearDown();
    }

    // A model whose template runs "Brains/<name>"; the fixture keeps one
    // reference.
    ObjectModel *NewModel(char const *name, uint32_t type)
    {
        AIModel *brain = nullptr;
        // EXPECT and not ASSERT, because the fatal macros return without a value and can't be used
        // in a function that returns one.
        EXPECT_TRUE(AIModel::Create(&brain));
        String brainName("Brains/");
        brainName += name;
        brain->SetName(brainName);
        aAIModels.push_back(brain);
        ObjectModel *model = nullptr;
        EXPECT_NE(Memory::New(model, String(name), type), nullptr);
        EXPECT_TRUE(model->GetObject()->CreateAIController());
        model->GetObject()->GetAIController()->AddAIInstance(brain);
        aModels.push_back(model);
        return model;
    }

    // Borrowed from the game, so TearDown doesn't release it.
    Scene *pScene = nullptr;
    Object *pGuard = nullptr;
    // Borrowed too: its reference is the one held in aModels.
    ObjectModel *pCrate = nullptr;
    std::vector<AIModel *> aAIModels;
    std::vector<ObjectModel *> aModels;
};

} // namespace

TEST_F(GameReferencesSearch, ResourcesComeFromTheUserModelsTheScenesAndTheAdditionalModels)
{
    struct Case
    {
        char const *what;
        Resource::Type type;
        bool onlyModified;
        std::vector<std::string> expected;
    };
    // The names are compared in order: the body, the wheel inside it, the eye, the scene's guard,
    // then the additional crate.
    Case const cases[] = {
        {"every type",
         Resource::kTypeAny,
         false,
         {"Brains/Body", "Brains/Wheel", "Brains/Eye", "Brains/Guard", "Brains/Crate"}},
        {"AI models",
         Resource::kTypeAIModel,
         false,
         {"Brains/Body", "Brains/Wheel", "Brains/Eye", "Brains/Guard", "Brains/Crate"}},
        {"textures", Resource::kTypeTexture, false, {}},
        {"only modified ones", Resource::kTypeAny, true, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        // Taken before the search, to show afterwards that the search kept no reference to the
        // crate.
        uint32_t const crateCount = pCrate->GetRefCount();
        ResourceRefList refs;
        // The search returns true only when it found something, so the texture and modified-only
        // cases expect false.
        EXPECT_EQ(game->SearchReferencedResources(c.type, refs, c.onlyModified, false), !c.expected.empty());
        std::vector<std::string> names;
        for (uint32_t i = 0; i < refs.GetCount(); ++i) {
            EXPECT_EQ(refs[i].GetType(), Resource::kTypeAIModel);
            names.push_back(refs[i].GetName().GetBuffer());
        }
        EXPECT_EQ(names, c.expected);
        // The additional model is given back; the missing one is named.
        EXPECT_EQ(pCrate->GetRefCount(), crateCount);
        // Expected in all the cases, even those that find nothing: the additional models are
        // looked up whatever type is asked for.
        EXPECT_EQ(CountLines('W', 0, "Cannot load object model 'Missing'"), 1);
    }
}

TEST_F(GameReferencesSearch, ModelsComeFromTheUserModelsAndTheScenes)
{
    ObjectModelList models;
    EXPECT_TRUE(game->SearchReferencedObjectModels(0x7FFFFFFF, models, false));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < models.GetCount(); ++i)
        names.push_back(models[i]->GetName().GetBuffer());
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "Wheel", "Eye", "Guard"}));
    // The models are already listed, so a second search adds none and returns false: the result
    // tells whether the list grew.
    EXPECT_FALSE(game->SearchReferencedObjectModels(0x7FFFFFFF, models, false));
    EXPECT_EQ(models.GetCount(), 4u);

    // Only the scene's objects of the kind are asked.
    ObjectModelList cameras;
    EXPECT_TRUE(game->SearchReferencedObjectModels(Object::kTypeCamera, cameras, false));
    // Body, Wheel and Eye come from the user whatever their kind. The guard is a dummy and not a
    // camera, so it drops out and 3 of the 4 remain.
    EXPECT_EQ(cameras.GetCount(), 3u);
}

} // namespace Tovarin::EngineCore::KernelTest
