/*
 * Searches a scene for the AI models and object models its objects refer to, and checks which
 * entries come back and what the searches return. The fixture builds four objects of different
 * kinds, and each gets an AI model and an object model named after it, so one list of names can
 * check both searches. The tests vary the kind mask and then call the searches again on lists that
 * already hold entries. The returned value tells whether a call added anything, not whether the
 * list holds anything.
 */
#include "kernel/KernelTestSupport.h"

#include "foundation/Memory.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "script/AIModel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// A scene holding a camera, a light, a plain object and a shape group, each
// made from its own model and running its own AI model.
class SceneSearch : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Arena")), nullptr);
        struct Entry
        {
            char const *name;
            uint32_t type;
        };
        Entry const entries[] = {{"Camera", Object::kTypeCamera},
                                 {"Lamp", Object::kTypeLight},
                                 {"Crate", Object::kTypeDummy},
                                 {"Rack", Object::kTypeGroup | Object::kTypeShape}};
        uint32_t id = 1;
        for (Entry const &entry : entries) {
            AIModel *brain = nullptr;
            ASSERT_TRUE(AIModel::Create(&brain));
            // The part after the seven-character prefix equals the object model's name, so the
            // first test can cut the prefix off and compare both searches with the same expected
            // names.
            String name("Brains/");
            name += entry.name;
            brain->SetName(name);
            aAIModels.push_back(brain);
            ObjectModel *model = nullptr;
            ASSERT_NE(Memory::New(model, String(entry.name), entry.type), nullptr);
            aModels.push_back(model);
            Object *object = nullptr;
            ASSERT_NE(object = ObjectFactory::CreateObjectInCurrentFactory(entry.type, 0), nullptr);
            object->Copy(*model->GetObject(), true);
            object->SetID(id++);
            ASSERT_TRUE(object->CreateAIController());
            object->GetAIController()->AddAIInstance(brain);
            pScene->AddObject(object);
            aObjects.push_back(object);
        }
    }

    void TearDown() override
    {
        // The objects leave the scene while it still exists, and the models go only after the
        // objects and the scene that refer to them. The kernel fixture comes down last, since the
        // releases before it still run engine code.
        for (Object *object : aObjects) {
            pScene->RemoveObject(object, false);
            object->Release();
        }
        pScene->Release();
        for (ObjectModel *model : aModels)
            model->Release();
        for (AIModel *model : aAIModels)
            model->Release();
        KernelFixture::TearDown();
    }

    Scene *pScene = nullptr;
    std::vector<AIModel *> aAIModels;
    std::vector<ObjectModel *> aModels;
    std::vector<Object *> aObjects;
};

// Takes the list by value, so the caller's copy keeps its order. The order in which a search meets
// the objects is therefore not tested, and the expected names in a case must be written
// alphabetically.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(SceneSearch, TheKindMaskChoosesTheObjectsSearched)
{
    struct Case
    {
        char const *what;
        uint32_t kinds;
        std::vector<std::string> names;
    };
    // Crate is found by the full mask and by mask 0, but not by masks naming other kinds. Rack
    // carries two kind bits and is found through the shape bit alone.
    Case const cases[] = {
        {"every object", 0x7FFFFFFF, {"Camera", "Crate", "Lamp", "Rack"}},
        {"objects without attributes", 0, {"Crate"}},
        {"one kind", Object::kTypeLight, {"Lamp"}},
        {"kinds met by any bit", Object::kTypeCamera | Object::kTypeShape, {"Camera", "Rack"}},
        {"a kind nobody has", Object::kTypeSensor, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ResourceRefList refs;
        EXPECT_EQ(pScene->SearchReferencedResources(c.kinds, Resource::kTypeAny, refs, false, false, false),
                  !c.names.empty());
        std::vector<std::string> found;
        for (uint32_t i = 0; i < refs.GetCount(); ++i) {
            EXPECT_EQ(refs[i].GetType(), Resource::kTypeAIModel);
            found.push_back(std::string(refs[i].GetName().GetBuffer()).substr(7)); // after "Brains/"
        }
        EXPECT_EQ(Sorted(found), c.names);

        ObjectModelList models;
        EXPECT_EQ(pScene->SearchReferencedObjectModels(c.kinds, models, false), !c.names.empty());
        found.clear();
        for (uint32_t i = 0; i < models.GetCount(); ++i)
            found.push_back(models[i]->GetName().GetBuffer());
        EXPECT_EQ(Sorted(found), c.names);
    }
}

TEST_F(SceneSearch, SearchesAddOnlyWhatIsMissingAndCanSkipObjects)
{
    // The list starts with the reference Lamp's object would contribute. The first search adds the
    // other three, 1 + 3 = 4, and returns true; the second finds nothing missing and returns false
    // with the count still at 4.
    ResourceRefList refs;
    refs.AddIfNotPresent(
        ResourceRef(static_cast<unsigned char>(Resource::kTypeAIModel), String("Brains/Lamp")));
    EXPECT_TRUE(pScene->SearchReferencedResources(0x7FFFFFFF, Resource::kTypeAny, refs, false, false, false));
    EXPECT_EQ(refs.GetCount(), 4u);
    EXPECT_FALSE(
        pScene->SearchReferencedResources(0x7FFFFFFF, Resource::kTypeAny, refs, false, false, false));
    EXPECT_EQ(refs.GetCount(), 4u);
    ResourceRefList modified;
    EXPECT_FALSE(
        pScene->SearchReferencedResources(0x7FFFFFFF, Resource::kTypeAny, modified, true, false, false));
    EXPECT_EQ(modified.GetCount(), 0u);

    ObjectModelList models;
    EXPECT_FALSE(pScene->SearchReferencedObjectModels(0x7FFFFFFF, models, true));
    EXPECT_EQ(models.GetCount(), 0u);
    // This is Camera's model, the first one built in SetUp, so the search has three models left to
    // add.
    models.AddIfNotPresent(aModels[0]);
    EXPECT_TRUE(pScene->SearchReferencedObjectModels(0x7FFFFFFF, models, false));
    EXPECT_EQ(models.GetCount(), 4u);
}

} // namespace Tovarin::EngineCore::KernelTest
