#include "kernel/KernelTestSupport.h"
#include "tests/LogLineRecorder.h"

#include "foundation/Memory.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "tests/SmallStack.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

constexpr Resource::Type kAny = Resource::kTypeAny;

std::vector<std::string> Names(ResourceRefList const &refs)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < refs.GetCount(); ++i)
        names.push_back(std::to_string(refs[i].GetType()) + ":" + refs[i].GetName().GetBuffer());
    return names;
}

std::vector<std::string> Names(ObjectModelList const &models)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < models.GetCount(); ++i)
        names.push_back(models[i]->GetName().GetBuffer());
    return names;
}

// AI models and object models to build objects from; everything made here
// goes at the end of the test.
class ObjectSearch : public KernelFixture
{
protected:
    void TearDown() override
    {
        for (Object *object : aObjects)
            object->Release();
        for (ObjectModel *model : aObjectModels)
            model->Release();
        for (AIModel *model : aAIModels)
            model->Release();
        KernelFixture::TearDown();
    }

    AIModel *NewAIModel(char const *name)
    {
        AIModel *model = nullptr;
        EXPECT_TRUE(AIModel::Create(&model));
        model->SetName(String(name));
        aAIModels.push_back(model);
        return model;
    }

    ObjectModel *NewObjectModel(char const *name, uint32_t type = Object::kTypeDummy)
    {
        ObjectModel *model = nullptr;
        EXPECT_NE(Memory::New(model, String(name), type), nullptr);
        aObjectModels.push_back(model);
        return model;
    }

    // An object made from the model (or a plain one), kept by the fixture.
    Object *NewObject(ObjectModel *model = nullptr, uint32_t type = Object::kTypeDummy)
    {
        Object *object = kernel->GetObjectFactory()->CreateObject(type, 0);
        EXPECT_NE(object, nullptr);
        if (model != nullptr)
            object->Copy(*model->GetObject(), true);
        aObjects.push_back(object);
        return object;
    }

    // A child of the group, made from the model (or plain); the group holds it.
    static Object *AddChild(Object *group, ObjectModel *model = nullptr)
    {
        Object *child = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        EXPECT_NE(child, nullptr);
        if (model != nullptr)
            child->Copy(*model->GetObject(), true);
        group->GetGroupAttributes()->AddSubObject(child, true);
        child->Release();
        return child;
    }

    static void GiveAI(Object *object, AIModel *model)
    {
        ASSERT_TRUE(object->CreateAIController());
        ASSERT_NE(object->GetAIController()->AddAIInstance(model), nullptr);
    }

    std::vector<AIModel *> aAIModels;
    std::vector<ObjectModel *> aObjectModels;
    std::vector<Object *> aObjects;
};

} // namespace

TEST_F(ObjectSearch, ResourcesComeFromTheModelTheAIAndTheGroupChildren)
{
    // A tank made from a model whose template runs "Walker"; the tank itself
    // dropped that AI for "Eye", and its child runs "Crew".
    AIModel *walker = NewAIModel("Brains/Walker");
    AIModel *eye = NewAIModel("Brains/Eye");
    AIModel *crew = NewAIModel("Brains/Crew");
    ObjectModel *tankModel = NewObjectModel("Tank", Object::kTypeGroup);
    GiveAI(tankModel->GetObject(), walker);
    Object *tank = NewObject(tankModel);
    ASSERT_NE(tank->GetAIController(), nullptr);
    tank->GetAIController()->RemoveAIInstance(walker);
    ASSERT_NE(tank->GetAIController()->AddAIInstance(eye), nullptr);
    GiveAI(AddChild(tank), crew);

    struct Case
    {
        char const *what;
        Resource::Type type;
        bool onlyModified;
        bool skipModel;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {"everything", kAny, false, false, {"8:Brains/Walker", "8:Brains/Eye", "8:Brains/Crew"}},
        {"AI models only",
         Resource::kTypeAIModel,
         false,
         false,
         {"8:Brains/Walker", "8:Brains/Eye", "8:Brains/Crew"}},
        {"without the model's template", kAny, false, true, {"8:Brains/Eye", "8:Brains/Crew"}},
        {"another type", Resource::kTypeTexture, false, false, {}},
        {"only modified ones, none is", kAny, true, false, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ResourceRefList refs;
        EXPECT_EQ(tank->SearchReferencedResources(c.type, refs, c.onlyModified, c.skipModel),
                  !c.expected.empty());
        EXPECT_EQ(Names(refs), c.expected);
        // A second search over the same list appends nothing.
        EXPECT_FALSE(tank->SearchReferencedResources(c.type, refs, c.onlyModified, c.skipModel));
        EXPECT_EQ(Names(refs), c.expected);
    }

    // Children count only while the object is a group.
    tank->DestroyGroupAttributes();
    ResourceRefList refs;
    EXPECT_TRUE(tank->SearchReferencedResources(kAny, refs, false, true));
    EXPECT_EQ(Names(refs), std::vector<std::string>{"8:Brains/Eye"});
    // The template alone gives what it runs itself.
    refs.RemoveAll();
    EXPECT_TRUE(tankModel->SearchReferencedResources(kAny, refs, false, false));
    EXPECT_EQ(Names(refs), std::vector<std::string>{"8:Brains/Walker"});
}

// A chain of twenty thousand groups, on a thread whose small stack a search
// recursing per level would overflow: what the top runs comes first, then
// what the deepest object's model runs, and the model itself.
TEST_F(ObjectSearch, AChainTwentyThousandDeepIsSearchedToItsEnd)
{
    AIModel *top = NewAIModel("Brains/Top");
    AIModel *deep = NewAIModel("Brains/Deep");
    ObjectModel *leafModel = NewObjectModel("Leaf");
    GiveAI(leafModel->GetObject(), deep);
    Object *root = NewObject(nullptr, Object::kTypeGroup);
    GiveAI(root, top);
    TestSupport::RunOnSmallStack([&] {
        Object *deepest = root;
        for (int level = 1; level < 20000; ++level) {
            Object *next = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
            ASSERT_TRUE(deepest->GetGroupAttributes()->AddSubObject(next, false));
            next->Release();
            deepest = next;
        }
        ASSERT_TRUE(deepest->CreateGroupAttributes());
        Object *leaf = AddChild(deepest, leafModel);
        ASSERT_EQ(leaf->GetModel(), leafModel);
        ResourceRefList refs;
        EXPECT_TRUE(root->SearchReferencedResources(kAny, refs, false, false));
        EXPECT_EQ(Names(refs), (std::vector<std::string>{"8:Brains/Top", "8:Brains/Deep"}));
        ObjectModelList models;
        EXPECT_TRUE(root->SearchReferencedObjectModels(Object::kTypeAny, models));
        EXPECT_EQ(Names(models), std::vector<std::string>{"Leaf"});
        root->GetGroupAttributes()->RemoveAllSubObjects(false);
    });
}

// A group's sub-objects come at the group's place among the attributes:
// after what the object runs, before the resources linked to it, each
// sub-object whole (its own sub-objects included) before the next.
TEST_F(ObjectSearch, SubObjectsComeWholeBetweenWhatTheirGroupRunsAndWhatIsLinkedToIt)
{
    // root (runs Top, links Root) -> a (links A) -> a1 (runs A1, links A1),
    // and b (links B) under root after a.
    Object *root = NewObject(nullptr, Object::kTypeGroup);
    GiveAI(root, NewAIModel("Brains/Top"));
    root->AddLinkedResource(NewAIModel("Link/Root"));
    Object *a = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
    ASSERT_TRUE(root->GetGroupAttributes()->AddSubObject(a, true));
    a->Release();
    a->AddLinkedResource(NewAIModel("Link/A"));
    Object *a1 = AddChild(a);
    GiveAI(a1, NewAIModel("Brains/A1"));
    a1->AddLinkedResource(NewAIModel("Link/A1"));
    AddChild(root)->AddLinkedResource(NewAIModel("Link/B"));

    ResourceRefList refs;
    EXPECT_TRUE(root->SearchReferencedResources(kAny, refs, false, false));
    EXPECT_EQ(Names(refs), (std::vector<std::string>{"8:Brains/Top", "8:Brains/A1", "8:Link/A1", "8:Link/A",
                                                     "8:Link/B", "8:Link/Root"}));
}

// A search says it found something when any one object of a branched tree
// added something, wherever it sits: first or last among its siblings, at
// any level. root -> a (-> a1 -> a1x, a2), b; only one of them refers to
// anything in each case.
TEST_F(ObjectSearch, ASearchReportsWhatAnyBranchAdded)
{
    Object *root = NewObject(nullptr, Object::kTypeGroup);
    std::map<std::string, Object *> tree = {{"root", root}};
    for (auto const &[name, parent] : std::vector<std::pair<char const *, char const *>>{
             {"a", "root"}, {"a1", "a"}, {"a1x", "a1"}, {"a2", "a"}, {"b", "root"}}) {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        ASSERT_TRUE(tree.at(parent)->GetGroupAttributes()->AddSubObject(object, false));
        object->Release();
        tree[name] = object;
    }
    AIModel *link = NewAIModel("Link/Only");
    ObjectModel *model = NewObjectModel("Only");
    for (char const *name : {"a1x", "a1", "a", "a2", "b", "root"}) {
        SCOPED_TRACE(name);
        Object *holder = tree.at(name);
        holder->AddLinkedResource(link);
        ResourceRefList refs;
        EXPECT_TRUE(root->SearchReferencedResources(kAny, refs, false, false));
        EXPECT_EQ(Names(refs), std::vector<std::string>{"8:Link/Only"});
        EXPECT_FALSE(root->SearchReferencedResources(kAny, refs, false, false));
        holder->RemoveLinkedResource(link);
        refs.RemoveAll();
        EXPECT_FALSE(root->SearchReferencedResources(kAny, refs, false, false));
        EXPECT_TRUE(Names(refs).empty());

        ASSERT_TRUE(holder->SetModel(model));
        ObjectModelList models;
        EXPECT_TRUE(root->SearchReferencedObjectModels(Object::kTypeAny, models));
        EXPECT_EQ(Names(models), std::vector<std::string>{"Only"});
        EXPECT_FALSE(root->SearchReferencedObjectModels(Object::kTypeAny, models));
        holder->DetachModel();
        models.RemoveAll();
        EXPECT_FALSE(root->SearchReferencedObjectModels(Object::kTypeAny, models));
    }
}

// Out of memory for the list of open groups, the groups it could not take
// are left out, with one warning, and everything else keeps its order: a
// chain g0 -> g1 -> ... -> g6, each linking "Link/k". The list's first block
// holds four groups, so the second allocation is the one g4 needs.
TEST_F(ObjectSearch, GroupsTheListOfOpenGroupsCannotTakeAreLeftOutWithAWarning)
{
    struct Case
    {
        char const *what;
        uint32_t successesBefore; // allocations that succeed before one fails; none fails when ~0u
        std::vector<std::string> expected;
        size_t warnings;
    };
    Case const cases[] = {
        {"memory enough",
         ~0u,
         {"8:Link/6", "8:Link/5", "8:Link/4", "8:Link/3", "8:Link/2", "8:Link/1", "8:Link/0"},
         0},
        {"no list at all: the top alone", 0, {"8:Link/0"}, 1},
        {"no room for g4: g5 and g6 left out",
         1,
         {"8:Link/4", "8:Link/3", "8:Link/2", "8:Link/1", "8:Link/0"},
         1},
    };
    Object *root = NewObject(nullptr, Object::kTypeGroup);
    root->AddLinkedResource(NewAIModel("Link/0"));
    Object *deepest = root;
    for (int k = 1; k <= 6; ++k) {
        Object *next = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        ASSERT_TRUE(deepest->GetGroupAttributes()->AddSubObject(next, false));
        next->Release();
        next->AddLinkedResource(NewAIModel(("Link/" + std::to_string(k)).c_str()));
        deepest = next;
    }
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ResourceRefList refs;
        TestSupport::LogLineRecorder::Start();
        if (c.successesBefore != ~0u)
            Memory::FailAllocations(1, c.successesBefore);
        EXPECT_TRUE(root->SearchReferencedResources(kAny, refs, false, false));
        Memory::FailAllocations(0);
        TestSupport::LogLineRecorder::Stop();
        EXPECT_EQ(Names(refs), c.expected);
        size_t warnings = 0;
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
            warnings += line.level == 'W' ? 1 : 0;
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST_F(ObjectSearch, ModelsComeFromTheObjectAndEveryTemplateBelowIt)
{
    // A convoy model whose template holds a truck made from the truck model,
    // whose template holds a wheel made from the wheel model.
    ObjectModel *wheel = NewObjectModel("Wheel");
    ObjectModel *truck = NewObjectModel("Truck", Object::kTypeGroup);
    AddChild(truck->GetObject(), wheel);
    ObjectModel *convoy = NewObjectModel("Convoy", Object::kTypeGroup);
    AddChild(convoy->GetObject(), truck);
    ObjectModel *crate = NewObjectModel("Crate");

    struct Case
    {
        char const *what;
        Object const *object;
        std::vector<std::string> expected;
    };
    Object *column = NewObject(convoy);
    AddChild(column, crate);
    // A model whose file could not be read keeps its name and no template.
    ObjectModel *lost = NewObjectModel("Lost");
    lost->DestroyDefaultObject();
    Object *orphan = NewObject();
    ASSERT_TRUE(orphan->SetModel(lost));
    Case const cases[] = {
        {"a model without a template", orphan, {"Lost"}},
        {"a template leaves its own model out", convoy->GetObject(), {"Truck", "Wheel"}},
        {"an object made from the model", column, {"Convoy", "Truck", "Wheel", "Crate"}},
        {"a plain object", NewObject(), {}},
        {"a model without children", NewObject(wheel), {"Wheel"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ObjectModelList models;
        EXPECT_EQ(c.object->SearchReferencedObjectModels(Object::kTypeCamera, models), !c.expected.empty());
        EXPECT_EQ(Names(models), c.expected);
        EXPECT_FALSE(c.object->SearchReferencedObjectModels(Object::kTypeCamera, models));
    }
}

TEST_F(ObjectSearch, ObjectsHoldTheirModelButATemplateDoesNot)
{
    ObjectModel *model = NewObjectModel("Crate");
    EXPECT_EQ(model->GetRefCount(), 1u);
    EXPECT_EQ(model->GetObject()->GetModel(), model);
    EXPECT_TRUE(model->GetObject()->IsModelDefaultObject());

    Object *crate = NewObject(model);
    EXPECT_EQ(crate->GetModel(), model);
    EXPECT_FALSE(crate->IsModelDefaultObject());
    EXPECT_EQ(model->GetRefCount(), 2u);
    EXPECT_TRUE(crate->SetModel(model));
    EXPECT_EQ(model->GetRefCount(), 2u);

    // Copying without the model keeps the object's own.
    ObjectModel *other = NewObjectModel("Barrel");
    crate->Copy(*other->GetObject(), false);
    EXPECT_EQ(crate->GetModel(), model);
    crate->Copy(*other->GetObject(), true);
    EXPECT_EQ(crate->GetModel(), other);
    EXPECT_EQ(model->GetRefCount(), 1u);
    EXPECT_EQ(other->GetRefCount(), 2u);
    crate->DetachModel();
    EXPECT_EQ(other->GetRefCount(), 1u);

    // A template set on itself gives no reference either.
    model->GetObject()->DetachModel();
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->GetObject()->SetModel(model);
    EXPECT_EQ(model->GetRefCount(), 1u);
}

TEST_F(ObjectSearch, TheAIControllerFindsInstancesByLuaNameAndRefusesSecondInstances)
{
    AIModel *walker = NewAIModel("Brains/Walker");
    walker->AddVariable(String("speed"));
    AIModel *eye = NewAIModel("Eye");
    Object *object = NewObject();
    EXPECT_FALSE(object->HasAIController());
    EXPECT_EQ(object->GetAIController(), nullptr);
    ASSERT_TRUE(object->CreateAIController());
    AIController *controller = object->GetAIController();
    AIInstance *walking = controller->AddAIInstance(walker);
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(walking->GetObjectA(), object);
    EXPECT_EQ(controller->AddAIInstance(walker), nullptr);
    EXPECT_EQ(controller->AddAIInstance(nullptr), nullptr);
    AIInstance *seeing = controller->AddAIInstance(eye);
    ASSERT_EQ(controller->GetAIInstanceCount(), 2u);

    struct Case
    {
        char const *name;
        AIInstance *expected;
    };
    Case const cases[] = {
        {"Walker", walking}, {"Eye", seeing},   {"Brains/Walker", nullptr},
        {"walker", nullptr}, {"Walk", nullptr}, {"", nullptr},
    };
    for (Case const &c : cases)
        EXPECT_EQ(controller->GetAIInstance(String(c.name)), c.expected) << c.name;
    EXPECT_EQ(controller->GetAIInstance(eye), seeing);
    EXPECT_EQ(controller->GetAIInstance(static_cast<AIModel const *>(nullptr)), nullptr);

    // A copy runs the same models, for its own object, with the same
    // variable values.
    AIVariable *speed = walking->CreateVariableOverride("speed");
    ASSERT_NE(speed, nullptr);
    speed->SetNumberValue(12.5f);
    object->SetCanHandleCustomAIEventsWhenInactive(true);
    Object *copy = NewObject();
    copy->Copy(*object, false);
    ASSERT_NE(copy->GetAIController(), nullptr);
    EXPECT_TRUE(copy->CanHandleCustomAIEventsWhenInactive());
    ASSERT_EQ(copy->GetAIController()->GetAIInstanceCount(), 2u);
    AIInstance *copied = copy->GetAIController()->GetAIInstance(walker);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, walking);
    EXPECT_EQ(copied->GetObjectA(), copy);
    ASSERT_NE(copied->GetVariableOverride("speed"), nullptr);
    EXPECT_EQ(copied->GetVariableOverride("speed")->GetNumberValue(), 12.5f);

    // Copying a template without AI takes the AI away.
    copy->Copy(Object(), false);
    EXPECT_FALSE(copy->HasAIController());
    EXPECT_FALSE(copy->CanHandleCustomAIEventsWhenInactive());
}

TEST_F(ObjectSearch, TheScenesAITableFollowsTheObjectsController)
{
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Arena")), nullptr);
    Object *object = NewObject();
    scene->AddObject(object);
    Scene::ObjectCache const &withAI = scene->GetFastAccessCache(Scene::kCacheAI);
    EXPECT_FALSE(withAI.Contains(object));
    ASSERT_TRUE(object->CreateAIController());
    EXPECT_TRUE(object->HasController(Object::kControllerTypeAI));
    EXPECT_TRUE(withAI.Contains(object));
    ASSERT_TRUE(object->CreateAIController());
    EXPECT_EQ(withAI.GetCount(), 1u);
    object->DestroyAIController();
    EXPECT_FALSE(object->HasController(Object::kControllerTypeAI));
    EXPECT_FALSE(withAI.Contains(object));
    scene->RemoveObject(object, false);
    scene->Release();
}

// A group linked to n AI models whose sub-object links the same n again: a
// search meets 2 n references and keeps n. Finding each in the list so far
// by a walk looks at i entries for the i-th new one and i + 1 for the
// repeat of it, n^2 in all (1,000,000 at n = 1,000). The list's index, at
// most half full, looks at a few entries a reference: within 8 each, 16 n.
using ObjectSearchGrowth = ObjectSearch;
TEST_F(ObjectSearchGrowth, EachReferenceFoundLooksAtAFewEntriesWhateverTheListHolds)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        Object *root = NewObject(nullptr, Object::kTypeGroup);
        Object *child = AddChild(root);
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < n; ++i) {
            std::string const name = "Link/" + std::to_string(n) + "/" + std::to_string(i);
            AIModel *model = NewAIModel(name.c_str());
            ASSERT_TRUE(root->AddLinkedResource(model));
            ASSERT_TRUE(child->AddLinkedResource(model));
            expected.push_back("8:" + name);
        }
        ResourceRefList refs;
        uint64_t const before = ArrayWork::Get();
        EXPECT_TRUE(root->SearchReferencedResources(kAny, refs, false, false));
        EXPECT_LE(ArrayWork::Get() - before, 16u * n);
        // First found first: the sub-object comes before what its group links.
        EXPECT_EQ(Names(refs), expected);
    }
}

// The same for object models: n sub-objects each of its own model, then n
// more of the same models, found once each in the order first met. A walk
// of the list so far costs n^2 (1,000,000 at n = 1,000); the index 16 n.
TEST_F(ObjectSearchGrowth, EachModelFoundLooksAtAFewEntriesWhateverTheListHolds)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        Object *root = NewObject(nullptr, Object::kTypeGroup);
        std::vector<ObjectModel *> models;
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < n; ++i) {
            std::string const name = "Part/" + std::to_string(n) + "/" + std::to_string(i);
            models.push_back(NewObjectModel(name.c_str()));
            expected.push_back(name);
        }
        for (uint32_t round = 0; round < 2; ++round)
            for (ObjectModel *model : models)
                ASSERT_NE(AddChild(root, model), nullptr);
        ObjectModelList found;
        uint64_t const before = ArrayWork::Get();
        EXPECT_TRUE(root->SearchReferencedObjectModels(Object::kTypeAny, found));
        EXPECT_LE(ArrayWork::Get() - before, 16u * n);
        EXPECT_EQ(Names(found), expected);
    }
}

} // namespace Tovarin::EngineCore::KernelTest
