#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "foundation/Crc32.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/SparseOrderedTable.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/Transform.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneFactory.h"
#include "tests/SmallStack.h"

#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest::SceneObjectsTests {

namespace {

constexpr uint32_t kRuntime = Object::kRuntimeIDFlag;

class SceneObjects : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Depot")), nullptr);
    }

    void TearDown() override
    {
        if (pScene != nullptr)
            pScene->Release();
        KernelFixture::TearDown();
    }

    // An object with its own ID, not yet in a scene; the caller holds it.
    static Object *NewObject(uint32_t kinds, uint32_t id)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        EXPECT_NE(object, nullptr);
        object->SetID(id);
        return object;
    }

    Scene *pScene = nullptr;
};

// A thousand objects, some of them groups with sub-objects, tagged,
// retagged, partly removed and copied into a second scene: the copy keeps
// IDs, tags and the active camera, and once both scenes are gone every
// object has been destroyed exactly once (each holds the one marker).
TEST_F(SceneObjects, AThousandObjectsAddedTaggedRemovedAndCopiedAreEachDestroyedOnce)
{
    ObjectFactory *factory = kernel->GetObjectFactory();
    uint32_t const pooled = factory->GetCount();
    GFXTexture *marker = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&marker));
    Object::Type const kinds[] = {Object::kTypeDummy, Object::kTypeShape, Object::kTypeGroup,
                                  Object::kTypeLight};
    std::vector<Object *> objects;
    for (uint32_t i = 0; i < 1000; ++i) {
        Object *object = pScene->CreateObject(kinds[i % 4]);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->AddLinkedResource(marker));
        objects.push_back(object);
        if (ObjectGroupAttributes *group = object->GetGroupAttributes())
            for (int k = 0; k < 2; ++k) {
                Object *child = factory->CreateObject(Object::kTypeDummy, 0);
                ASSERT_TRUE(child->AddLinkedResource(marker));
                ASSERT_TRUE(group->AddSubObject(child, false));
                child->Release();
            }
    }
    // 1000 objects and 250 groups of two sub-objects, numbered from 1.
    EXPECT_EQ(pScene->GetObjectCount(), 1500u);
    EXPECT_EQ(pScene->GetObjectAt(0)->GetID(), 1u);
    EXPECT_EQ(pScene->GetObjectAt(1499)->GetID(), 1500u);
    for (uint32_t i = 0; i < 1000; i += 3)
        ASSERT_TRUE(pScene->AddObjectTag(String(("first" + std::to_string(i)).c_str()), objects[i]->GetID()));
    // A second tag replaces the first and keeps the one tag reference.
    for (uint32_t i = 0; i < 1000; i += 6)
        ASSERT_TRUE(
            pScene->AddObjectTag(String(("second" + std::to_string(i)).c_str()), objects[i]->GetID()));
    EXPECT_EQ(pScene->GetTaggedObjectCount(), 334u);
    EXPECT_EQ(objects[6]->GetRefCount(), 2);
    Object *camera = pScene->CreateObject(Object::kTypeCamera);
    ASSERT_TRUE(pScene->AddObjectTag("eye", camera->GetID()));
    pScene->SetActiveCamera(camera);
    // Every fourth object goes, groups with their sub-objects.
    for (uint32_t i = 1; i < 1000; i += 4)
        ASSERT_TRUE(pScene->RemoveObject(objects[i], true));
    for (uint32_t i = 2; i < 1000; i += 8)
        ASSERT_TRUE(pScene->RemoveObject(objects[i], true));
    uint32_t const left = pScene->GetObjectCount();
    EXPECT_EQ(left, 1500u + 1u - 250u - 125u * 3u);

    Scene *copy = nullptr;
    ASSERT_NE(Memory::New(copy, String("Depot copy")), nullptr);
    ASSERT_TRUE(copy->Copy(*pScene));
    ASSERT_EQ(copy->GetObjectCount(), left);
    for (uint32_t i = 0; i < left; ++i) {
        ASSERT_EQ(copy->GetObjectAt(i)->GetID(), pScene->GetObjectAt(i)->GetID());
        ASSERT_EQ(copy->GetObjectAt(i)->GetType(), pScene->GetObjectAt(i)->GetType());
        ASSERT_EQ(copy->GetObjectAt(i)->HasParent(), pScene->GetObjectAt(i)->HasParent());
    }
    ASSERT_EQ(copy->GetTaggedObjectCount(), pScene->GetTaggedObjectCount());
    for (uint32_t i = 0; i < pScene->GetTaggedObjectCount(); ++i) {
        ASSERT_TRUE(copy->GetObjectTagAt(i) == pScene->GetObjectTagAt(i));
        ASSERT_EQ(copy->GetTaggedObjectAt(i)->GetID(), pScene->GetTaggedObjectAt(i)->GetID());
        ASSERT_EQ(copy->GetTaggedObjectAt(i)->GetScene(), copy);
    }
    ASSERT_NE(copy->GetActiveCamera(), nullptr);
    EXPECT_NE(copy->GetActiveCamera(), camera);
    EXPECT_EQ(copy->GetActiveCamera()->GetID(), camera->GetID());
    EXPECT_EQ(copy->GetNextObjectID(), pScene->GetObjectAt(left - 1)->GetID() + 1);

    copy->Release();
    pScene->Release();
    pScene = nullptr;
    EXPECT_EQ(marker->GetRefCount(), 1u);
    EXPECT_EQ(factory->GetCount(), pooled);
    marker->Release();
}

TEST_F(SceneObjects, IDsAreHandedOutFromOneAndRuntimeIDsKeptButNotCounted)
{
    Object *runtime = NewObject(0, kRuntime | 40);
    Object *restored = NewObject(0, 7);
    Object *fresh = NewObject(0, 99);
    Object *zero = NewObject(0, 0);
    Object *clash = NewObject(0, 7);
    EXPECT_TRUE(pScene->AddObject(runtime));
    EXPECT_EQ(runtime->GetID(), kRuntime | 40);
    EXPECT_TRUE(pScene->RestoreObject(restored));
    EXPECT_TRUE(pScene->AddObject(fresh));
    EXPECT_EQ(fresh->GetID(), 1u);
    EXPECT_FALSE(pScene->RestoreObject(clash));
    EXPECT_EQ(clash->GetScene(), nullptr);
    EXPECT_FALSE(pScene->RestoreObject(zero));
    EXPECT_EQ(CountLines('W', LogCategory::kNone, "Skipping object with invalid ID"), 1);

    // A copy numbers on above the highest ID that is not a runtime one, so
    // that objects made later are saved.
    Scene *copy = nullptr;
    ASSERT_NE(Memory::New(copy, String("Copy")), nullptr);
    ASSERT_TRUE(copy->Copy(*pScene));
    EXPECT_EQ(copy->GetNextObjectID(), 8u);
    Object *made = copy->CreateObject(Object::kTypeDummy);
    EXPECT_EQ(made->GetID(), 8u);
    EXPECT_FALSE(made->IsTemporary());
    copy->Release();

    EXPECT_FALSE(pScene->RemoveObject(clash, false));
    EXPECT_EQ(
        CountLines('W', LogCategory::kNone, "Trying to remove an object which is not in the scene (ID:7)"),
        1);
    for (Object *object : {runtime, restored, fresh, zero, clash})
        object->Release();
}

TEST_F(SceneObjects, ATagNamesOneObjectAndAnObjectHasOneTag)
{
    Object *a = pScene->CreateObject(Object::kTypeDummy);
    Object *b = pScene->CreateObject(Object::kTypeDummy);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(pScene->AddObjectTag("T", a->GetID()));
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(pScene->AddObjectTag("T", a->GetID()));
    EXPECT_FALSE(pScene->AddObjectTag("T", b->GetID()));
    EXPECT_EQ(CountLines('W', LogCategory::kDebug, "Tag 'T' already in use"), 1);
    EXPECT_FALSE(pScene->AddObjectTag("U", 77));
    EXPECT_TRUE(pScene->AddObjectTag("U", a->GetID()));
    EXPECT_EQ(pScene->GetTaggedObject("T"), nullptr);
    EXPECT_EQ(pScene->GetTaggedObject("U"), a);
    EXPECT_TRUE(*pScene->GetObjectTag(a) == String("U"));
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(pScene->AddObjectTag("T", b->GetID()));
    // Removing a tagged object drops its tag and both references.
    a->AddRef();
    EXPECT_TRUE(pScene->RemoveObject(a, false));
    EXPECT_EQ(pScene->GetTaggedObject("U"), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    a->Release();
    EXPECT_TRUE(pScene->RemoveObjectTag("T"));
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(pScene->GetTaggedObjectCount(), 0u);
}

TEST_F(SceneObjects, ZonesAreKeptByNameInKeyOrder)
{
    EXPECT_TRUE(pScene->CreateActivationZone("long", Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_TRUE(pScene->CreateActivationZone("b", Vector3(0, 0, 0), Vector3(2, 2, 2)));
    EXPECT_TRUE(pScene->CreateActivationZone("a", Vector3(0, 0, 0), Vector3(3, 3, 3)));
    EXPECT_FALSE(pScene->CreateActivationZone("a", Vector3(0, 0, 0), Vector3(9, 9, 9)));
    pScene->SetActivationZoneMax("nothing", Vector3(5, 5, 5));
    pScene->SetActivationZoneEnabled("b", false);
    EXPECT_FALSE(pScene->GetActivationZoneEnabled("nothing"));
    ASSERT_EQ(pScene->GetActivationZoneCount(), 3u);
    char const *const order[] = {"a", "b", "long"};
    float const maxima[] = {3, 2, 1};
    bool const enabled[] = {true, false, true};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pScene->GetActivationZoneNameAt(i) == String(order[i]));
        EXPECT_EQ(pScene->GetActivationZoneMaxAt(i).x, maxima[i]);
        EXPECT_EQ(pScene->GetActivationZoneEnabledAt(i), enabled[i]);
    }
}

// Zones named so that each new one lands between the others, as a script
// naming its zones in no order does: n names low and n high in order, then
// n between, each after the one before, n / 2 names from the nearer end.
// One sorted array of names and one of zones moved n / 2 each per zone (n^2
// / 2 in all at the least: 500,000 at n = 1,000). In blocks of 64 a name
// moves at most the 63 others of its block and 32 where a full block
// splits, once in 32 names or more; read back by index, it costs a step per
// block to count the blocks again after a split (fewer than 3 n / 32 + 1)
// and 13 steps or fewer through them: within 130 a zone at n = 1,000 and
// 4,000.
using SceneZoneGrowth = SceneObjects;
TEST_F(SceneZoneGrowth, ZonesNamedBetweenTheOthersMoveOneBlockEach)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        pScene->DestroyAllActivationZones();
        auto name = [](uint32_t i) {
            String text;
            text.Format("Z%07u", i);
            return text;
        };
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(pScene->CreateActivationZone(name(i), Vector3(0, 0, 0), Vector3(1, 1, 1)));
            ASSERT_TRUE(pScene->CreateActivationZone(name(3 * n + i), Vector3(0, 0, 0), Vector3(1, 1, 1)));
        }
        uint64_t const before = ArrayWork::Get() + LiveSlotRanks::GetLookupSteps();
        for (uint32_t i = 0; i < n; ++i) {
            float const size = float(i + 2);
            ASSERT_TRUE(
                pScene->CreateActivationZone(name(n + i), Vector3(0, 0, 0), Vector3(size, size, size)));
            ASSERT_TRUE(pScene->GetActivationZoneEnabled(name(n + i)));
            ASSERT_EQ(pScene->GetActivationZoneMaxAt(n + i).x, size);
            ASSERT_TRUE(pScene->GetActivationZoneNameAt(n + i + 1) == name(3 * n));
        }
        EXPECT_LE(ArrayWork::Get() + LiveSlotRanks::GetLookupSteps() - before, 130u * n);
        ASSERT_EQ(pScene->GetActivationZoneCount(), 3 * n);
    }
}

TEST_F(SceneObjects, ClearEmptiesTheSceneButKeepsItPersistent)
{
    TestSupport::TempFolder folder;
    kernel->SetWorkPath((folder.Path() + "/").c_str());
    folder.Put("Scenes/.keep");
    pScene->SetPersistantFlag();
    ASSERT_TRUE(pScene->Save(""));
    ASSERT_TRUE(pScene->Load());
    Object *object = pScene->CreateObject(Object::kTypeCamera);
    pScene->SetActiveCamera(object);
    pScene->AddPlayer(3);
    pScene->CreateActivationZone("z", Vector3(0, 0, 0), Vector3(1, 1, 1));
    pScene->Clear();
    EXPECT_TRUE(pScene->IsPersistant());
    EXPECT_FALSE(pScene->IsLoaded());
    EXPECT_EQ(pScene->GetObjectCount(), 0u);
    EXPECT_EQ(pScene->GetActiveCamera(), nullptr);
    EXPECT_EQ(pScene->GetPlayerCount(), 0u);
    EXPECT_EQ(pScene->GetActivationZoneCount(), 0u);
    for (uint32_t cache = 0; cache < Scene::kCacheCount; ++cache)
        EXPECT_EQ(pScene->GetFastAccessCache(cache).GetCount(), 0u);
    EXPECT_EQ(pScene->CreateObject(Object::kTypeDummy)->GetID(), 1u);
}

// Every object taken out of a scene at once.
class SceneObjectsRemovedAtOnce : public SceneObjects
{
};

// Two tagged objects, one of them held by the caller too: taking every
// object out drops their tags and the tags' references with them, so the
// one the caller holds is his alone again (scene, tag and caller made 3).
TEST_F(SceneObjectsRemovedAtOnce, TheirTagsGoWithThem)
{
    Object *held = pScene->CreateObject(Object::kTypeDummy);
    Object *other = pScene->CreateObject(Object::kTypeDummy);
    ASSERT_TRUE(pScene->AddObjectTag("held", held->GetID()));
    ASSERT_TRUE(pScene->AddObjectTag("other", other->GetID()));
    held->AddRef();
    ASSERT_EQ(held->GetRefCount(), 3);
    EXPECT_TRUE(pScene->RemoveAllObjects());
    EXPECT_EQ(pScene->GetObjectCount(), 0u);
    EXPECT_EQ(pScene->GetTaggedObjectCount(), 0u);
    EXPECT_EQ(pScene->GetTaggedObject("held"), nullptr);
    EXPECT_EQ(pScene->GetObjectTag(held), nullptr);
    EXPECT_EQ(held->GetScene(), nullptr);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

// 100 objects the caller holds too, all taken out while every allocation
// from the `after`-th on fails: the list of them may get no memory, and each
// object still leaves the scene and gives back the scene's reference.
TEST_F(SceneObjectsRemovedAtOnce, EveryObjectIsLetGoOfWhateverMemoryAllows)
{
    for (uint32_t after = 0; after < 4; ++after) {
        SCOPED_TRACE(after);
        std::vector<Object *> held;
        for (uint32_t i = 0; i < 100; ++i) {
            Object *object = pScene->CreateObject(Object::kTypeDummy);
            ASSERT_NE(object, nullptr);
            object->AddRef();
            held.push_back(object);
        }
        Memory::FailAllocations(1000000, after);
        EXPECT_TRUE(pScene->RemoveAllObjects());
        Memory::FailAllocations(0);
        EXPECT_EQ(pScene->GetObjectCount(), 0u);
        uint32_t letGo = 0;
        for (Object *object : held) {
            letGo += object->GetScene() == nullptr && object->GetRefCount() == 1 ? 1 : 0;
            object->Release();
        }
        EXPECT_EQ(letGo, 100u);
    }
}

TEST_F(SceneObjects, TheNamesFolderIsThePrefixOfItsResourcesAndPlayersAreKeptInOrder)
{
    struct Case
    {
        char const *name;
        char const *withSlash;
        char const *withoutSlash;
    };
    Case const cases[] = {
        {"Levels/Forest", "Levels/", "Levels"}, {"Forest", "", ""}, {"a/b/c", "a/b/", "a/b"}};
    for (Case const &c : cases) {
        Scene *scene = nullptr;
        ASSERT_NE(Memory::New(scene, String(c.name)), nullptr);
        EXPECT_TRUE(scene->ExtractPackName(false) == String(c.withSlash)) << c.name;
        EXPECT_TRUE(scene->ExtractPackName(true) == String(c.withoutSlash)) << c.name;
        scene->Release();
    }
    for (uint32_t id : {9u, 2u, 5u, 2u})
        pScene->AddPlayer(id);
    ASSERT_EQ(pScene->GetPlayerCount(), 3u);
    EXPECT_EQ(pScene->GetPlayerIDAt(0), 2u);
    EXPECT_EQ(pScene->GetPlayerIDAt(2), 9u);
    pScene->RemovePlayer(5);
    EXPECT_FALSE(pScene->ContainsPlayer(5));
    EXPECT_TRUE(pScene->ContainsPlayer(9));
}

// A model made from the scene takes its saved top-level objects: none is a
// warning, one becomes the model of that object (unless it has one), more
// go into a group model; temporary, runtime, edition-only and child
// objects are left out.
TEST_F(SceneObjects, AModelIsMadeFromTheSavedTopLevelObjects)
{
    struct Case
    {
        char const *what;
        int saved;           // plain top-level objects
        bool withModel;      // the one saved object already has a model
        char const *warning; // expected warning, or null for a model
    };
    Case const cases[] = {
        {"nothing saved", 0, false, "Cannot create an empty object model"},
        {"one object", 1, false, nullptr},
        {"one object with a model", 1, true,
         "Cannot create an object model for an object that already have one"},
        {"three objects", 3, false, nullptr},
    };
    ObjectModelFactory *models = kernel->GetObjectModelFactory();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        pScene->Clear();
        Lines().clear();
        // What is never taken: a temporary, a runtime, an edition-only object
        // and a child.
        Object *temporary = pScene->CreateObject(Object::kTypeDummy);
        temporary->SetTemporary(true);
        Object *edition = pScene->CreateObject(Object::kTypeDummy);
        edition->SetEditionSpecific(true);
        Object *runtime = NewObject(Object::kTypeDummy, kRuntime | 7);
        pScene->AddObject(runtime, false);
        runtime->Release();
        std::vector<Object *> saved;
        for (int i = 0; i < c.saved; ++i)
            saved.push_back(pScene->CreateObject(i == 0 ? Object::kTypeLight : Object::kTypeDummy));
        if (c.withModel) {
            ObjectModel *existing = models->CreateObjectModel(Object::kTypeLight);
            saved[0]->SetModel(existing);
            existing->Release();
        }
        ObjectModel *model = pScene->CreateObjectModel();
        if (c.warning != nullptr) {
            EXPECT_EQ(model, nullptr);
            EXPECT_EQ(CountLines('W', LogCategory::kDebug, c.warning), 1);
            continue;
        }
        ASSERT_NE(model, nullptr);
        Object *made = model->GetDefaultObject();
        ASSERT_NE(made, nullptr);
        if (c.saved == 1) {
            EXPECT_EQ(made->GetType(), Object::kTypeLight);
            EXPECT_EQ(saved[0]->GetModel(), model);
        } else {
            ASSERT_NE(made->GetGroupAttributes(), nullptr);
            ASSERT_EQ(made->GetGroupAttributes()->GetSubObjectCount(), uint32_t(c.saved));
            for (int i = 0; i < c.saved; ++i)
                EXPECT_EQ(made->GetGroupAttributes()->GetSubObjectAt(uint32_t(i)), saved[size_t(i)]);
        }
        model->Release();
    }
}

// A chain of twenty thousand groups, each one unit along its parent's x
// axis, joins a scene whole with its top and leaves it whole, on a thread
// whose small stack a walk recursing per level would overflow.
TEST_F(SceneObjects, ADeepChainJoinsAndLeavesASceneWhole)
{
    TestSupport::RunOnSmallStack([this] {
        constexpr uint32_t kDepth = 20000;
        Object *top = NewObject(Object::kTypeGroup, 0);
        top->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
        Object *deepest = top;
        for (uint32_t level = 1; level < kDepth; ++level) {
            Object *next = NewObject(Object::kTypeGroup, 0);
            ASSERT_TRUE(deepest->GetGroupAttributes()->AddSubObject(next, false));
            next->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
            next->Release();
            deepest = next;
        }
        ASSERT_TRUE(pScene->AddObject(top));
        EXPECT_EQ(pScene->GetObjectCount(), kDepth);
        EXPECT_EQ(deepest->GetScene(), pScene);
        EXPECT_TRUE(top->IsUpToDate(true));
        EXPECT_EQ(deepest->GetBoundingSphere().GetCenter(), Vector3(float(kDepth), 0.0f, 0.0f));
        EXPECT_EQ(top->GetBoundingSphere().GetCenter(), Vector3(float(kDepth), 0.0f, 0.0f))
            << "a group's volume is its sub-objects'";
        EXPECT_EQ(pScene->GetObjectWithID(deepest->GetID()), deepest);

        ASSERT_TRUE(pScene->RemoveObject(top, true));
        EXPECT_EQ(pScene->GetObjectCount(), 0u);
        EXPECT_EQ(deepest->GetScene(), nullptr);
        EXPECT_EQ(deepest->GetParent()->GetParent()->GetChildAt(0), deepest->GetParent());
        top->Release();
    });
}

// A group three levels deep, its middle group added to the scene before the
// top one: the middle group and its sub-object keep their place and IDs
// when the top one joins, the top one alone taking a new ID. The top one
// having moved ten units along x in between, the sub-objects the scene held
// already follow it, their volumes and the top one's with them.
TEST_F(SceneObjects, SubObjectsTheSceneHoldsAlreadyStayAndFollowTheirGroup)
{
    Object *top = NewObject(Object::kTypeGroup, 0);
    Object *middle = NewObject(Object::kTypeGroup, 0);
    Object *bottom = NewObject(Object::kTypeDummy, 0);
    ASSERT_TRUE(top->GetGroupAttributes()->AddSubObject(middle, false));
    ASSERT_TRUE(middle->GetGroupAttributes()->AddSubObject(bottom, false));
    middle->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    bottom->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 1.0f), Transform::kSpaceParent);

    ASSERT_TRUE(pScene->AddObject(middle));
    ASSERT_EQ(pScene->GetObjectCount(), 2u);
    uint32_t const middleID = middle->GetID();
    uint32_t const bottomID = bottom->GetID();
    EXPECT_EQ(bottom->GetBoundingSphere().GetCenter(), Vector3(1.0f, 0.0f, 1.0f));

    top->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    ASSERT_TRUE(pScene->AddObject(top));
    EXPECT_EQ(pScene->GetObjectCount(), 3u);
    EXPECT_EQ(middle->GetID(), middleID);
    EXPECT_EQ(bottom->GetID(), bottomID);
    EXPECT_EQ(pScene->GetObjectWithID(middleID), middle);
    EXPECT_EQ(pScene->GetObjectWithID(bottomID), bottom);
    EXPECT_EQ(pScene->GetObjectWithID(top->GetID()), top);
    EXPECT_TRUE(top->IsUpToDate(true));
    EXPECT_EQ(bottom->GetBoundingSphere().GetCenter(), Vector3(11.0f, 0.0f, 1.0f));
    EXPECT_EQ(middle->GetBoundingSphere().GetCenter(), Vector3(11.0f, 0.0f, 1.0f));
    EXPECT_EQ(top->GetBoundingSphere().GetCenter(), Vector3(11.0f, 0.0f, 1.0f));

    ASSERT_TRUE(pScene->RemoveObject(top, true));
    EXPECT_EQ(pScene->GetObjectCount(), 0u);
    for (Object *object : {top, middle, bottom})
        object->Release();
}

// A branched hierarchy whose first branch joined the scene before the rest:
// top -> a (-> a1 (-> a1x, a1y), a2), b (-> b1, b2), c. The top moving 100
// along x in between leaves that branch out of date, which must bring the
// whole hierarchy up to date when the top joins, though the sub-objects
// after it are new and up to date. Leaving takes exactly the branch asked
// for, with everything below it.
TEST_F(SceneObjects, ABranchTheSceneHoldsAlreadyFollowsItsGroupAndLeavesWhole)
{
    std::map<std::string, Object *> tree;
    struct Place
    {
        char const *name;
        char const *parent;
        Vector3 place;
        uint32_t kinds;
    } const places[] = {
        {"top", nullptr, Vector3(0.0f, 0.0f, 0.0f), Object::kTypeGroup},
        {"a", "top", Vector3(10.0f, 0.0f, 0.0f), Object::kTypeGroup},
        {"a1", "a", Vector3(0.0f, 10.0f, 0.0f), Object::kTypeGroup},
        {"a1x", "a1", Vector3(0.0f, 0.0f, 10.0f), Object::kTypeDummy},
        {"a1y", "a1", Vector3(0.0f, 0.0f, -10.0f), Object::kTypeDummy},
        {"a2", "a", Vector3(0.0f, -10.0f, 0.0f), Object::kTypeDummy},
        {"b", "top", Vector3(-10.0f, 0.0f, 0.0f), Object::kTypeGroup},
        {"b1", "b", Vector3(0.0f, 10.0f, 0.0f), Object::kTypeDummy},
        {"b2", "b", Vector3(0.0f, -10.0f, 0.0f), Object::kTypeDummy},
        {"c", "top", Vector3(0.0f, 0.0f, 20.0f), Object::kTypeDummy},
    };
    for (Place const &p : places) {
        Object *object = NewObject(p.kinds, 0);
        object->GetTransform().SetTranslation(p.place, Transform::kSpaceParent);
        if (p.parent != nullptr) {
            ASSERT_TRUE(tree.at(p.parent)->GetGroupAttributes()->AddSubObject(object, false));
        }
        tree[p.name] = object;
    }
    auto inScene = [&] {
        std::vector<std::string> names;
        for (auto const &[name, object] : tree)
            if (object->GetScene() == pScene && pScene->GetObjectWithID(object->GetID()) == object)
                names.push_back(name);
        return names;
    };

    ASSERT_TRUE(pScene->AddObject(tree.at("a")));
    EXPECT_EQ(inScene(), (std::vector<std::string>{"a", "a1", "a1x", "a1y", "a2"}));
    uint32_t const a1xID = tree.at("a1x")->GetID();
    tree.at("top")->GetTransform().SetTranslation(Vector3(100.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    ASSERT_TRUE(pScene->AddObject(tree.at("top")));
    EXPECT_EQ(pScene->GetObjectCount(), 10u);
    EXPECT_EQ(inScene().size(), 10u);
    EXPECT_EQ(tree.at("a1x")->GetID(), a1xID);
    EXPECT_TRUE(tree.at("top")->IsUpToDate(true));
    EXPECT_EQ(tree.at("a1x")->GetBoundingSphere().GetCenter(), Vector3(110.0f, 10.0f, 10.0f));
    EXPECT_EQ(tree.at("a2")->GetBoundingSphere().GetCenter(), Vector3(110.0f, -10.0f, 0.0f));
    EXPECT_EQ(tree.at("b1")->GetBoundingSphere().GetCenter(), Vector3(90.0f, 10.0f, 0.0f));
    EXPECT_EQ(tree.at("a")->GetBoundingBox().GetMin(), Vector3(109.5f, -10.5f, -10.5f));
    EXPECT_EQ(tree.at("a")->GetBoundingBox().GetMax(), Vector3(110.5f, 10.5f, 10.5f));
    EXPECT_EQ(tree.at("top")->GetBoundingBox().GetMin(), Vector3(89.5f, -10.5f, -10.5f));
    EXPECT_EQ(tree.at("top")->GetBoundingBox().GetMax(), Vector3(110.5f, 10.5f, 20.5f));

    ASSERT_TRUE(pScene->RemoveObject(tree.at("a1"), true));
    EXPECT_EQ(inScene(), (std::vector<std::string>{"a", "a2", "b", "b1", "b2", "c", "top"}));
    ASSERT_TRUE(pScene->RemoveObject(tree.at("b"), true));
    EXPECT_EQ(inScene(), (std::vector<std::string>{"a", "a2", "c", "top"}));
    ASSERT_TRUE(pScene->RemoveObject(tree.at("top"), true));
    EXPECT_TRUE(inScene().empty());
    EXPECT_EQ(pScene->GetObjectCount(), 0u);
    for (auto const &[name, object] : tree)
        EXPECT_EQ(object->GetScene(), nullptr) << name;
    // The hierarchy itself stays as it was.
    EXPECT_EQ(tree.at("a1")->GetParent(), tree.at("a"));
    EXPECT_EQ(tree.at("b2")->GetParent(), tree.at("b"));
    for (auto const &[name, object] : tree)
        object->Release();
}

// A chain of groups joins a scene, and leaves it again, while memory runs
// out once, at each allocation in turn (each time in a new scene, so that
// the allocations come in the same order). Whatever could not be done,
// each object is in the scene's table exactly when it names the scene as
// its own, what joined is a top part of the chain and what stayed a bottom
// part, a walk cut short is said once, and once all has left, every
// object is held as before it joined.
TEST_F(SceneObjects, AChainJoinsAndLeavesConsistentlyWhenMemoryRunsOut)
{
    constexpr uint32_t kDepth = 12;
    std::vector<Object *> chain;
    for (uint32_t level = 0; level < kDepth; ++level) {
        chain.push_back(NewObject(Object::kTypeGroup, 0));
        if (level > 0) {
            ASSERT_TRUE(chain[level - 1]->GetGroupAttributes()->AddSubObject(chain[level], false));
            chain[level]->Release();
        }
    }
    std::vector<int> held;
    for (Object *object : chain)
        held.push_back(object->GetRefCount());
    Scene *scene = nullptr;
    // How many objects the scene holds, from the top of the chain after a
    // join, from the bottom after a leave; a hole in the run or an object
    // half in the scene fails.
    auto inScene = [&](bool fromTop) {
        uint32_t count = 0;
        for (uint32_t level = 0; level < kDepth; ++level) {
            bool const listed = scene->GetObjectWithID(chain[level]->GetID()) == chain[level];
            EXPECT_EQ(listed, chain[level]->GetScene() == scene) << level;
            if (listed)
                ++count;
            EXPECT_EQ(listed, fromTop ? count == level + 1 : count > 0) << "a hole at level " << level;
        }
        EXPECT_EQ(scene->GetObjectCount(), count);
        return count;
    };
    auto finish = [&](uint32_t after) {
        EXPECT_EQ(inScene(true), 0u);
        for (uint32_t level = 0; level < kDepth; ++level)
            EXPECT_EQ(chain[level]->GetRefCount(), held[level]) << level << " after " << after;
        scene->Release();
        scene = nullptr;
    };
    int const cutShort = int(LogCategory::kNone);
    uint32_t cutJoins = 0;
    uint32_t cutLeaves = 0;
    for (uint32_t after = 0; after < 4 * kDepth; ++after) {
        ASSERT_NE(Memory::New(scene, String("Sweep")), nullptr);
        Lines().clear();
        Memory::FailAllocations(1, after);
        bool const joined = scene->AddObject(chain[0]);
        Memory::FailAllocations(0);
        uint32_t const count = inScene(true);
        EXPECT_EQ(joined, count == kDepth) << after;
        bool const cut = count > 0 && !joined;
        cutJoins += cut ? 1 : 0;
        EXPECT_EQ(CountLines('W', cutShort, "Could not add group object sub objects"), cut ? 1 : 0) << after;
        if (joined) {
            EXPECT_TRUE(chain[0]->IsUpToDate(true)) << after;
        }
        if (count > 0) {
            ASSERT_TRUE(scene->RemoveObject(chain[0], true)) << after;
        }
        finish(after);

        ASSERT_NE(Memory::New(scene, String("Sweep")), nullptr);
        ASSERT_TRUE(scene->AddObject(chain[0]));
        Lines().clear();
        Memory::FailAllocations(1, after);
        EXPECT_TRUE(scene->RemoveObject(chain[0], true));
        Memory::FailAllocations(0);
        uint32_t const left = inScene(false);
        cutLeaves += left > 0 ? 1 : 0;
        EXPECT_EQ(CountLines('W', cutShort, "Object hierarchy partly removed from the scene: out of memory"),
                  left > 0 ? 1 : 0)
            << after;
        if (left > 0) {
            ASSERT_TRUE(scene->RemoveObject(chain[kDepth - left], true)) << after;
        }
        finish(after);
    }
    EXPECT_GT(cutJoins, 0u);
    EXPECT_GT(cutLeaves, 0u);
    chain[0]->Release();
}

// A scene made persistent through the factory takes the name and its
// CRC-32 as ID; a second scene under the same name is refused.
TEST_F(SceneObjects, PersistenceGoesThroughTheFactory)
{
    ASSERT_TRUE(pScene->SetPersistant(String("Levels/One")));
    EXPECT_TRUE(pScene->IsPersistant());
    EXPECT_EQ(std::string(pScene->GetName().GetBuffer()), "Levels/One");
    Crc32::Init();
    EXPECT_EQ(pScene->GetID(), Crc32::Compute(10, "Levels/One", 0));

    Scene *kept = kernel->GetSceneFactory()->CreatePersistantScene(String("Levels/Two"), String());
    ASSERT_NE(kept, nullptr);
    Scene *other = nullptr;
    ASSERT_NE(Memory::New(other, String("Other")), nullptr);
    EXPECT_FALSE(other->SetPersistant(String("Levels/Two")));
    EXPECT_FALSE(other->IsPersistant());
    other->Release();
    kept->Release();
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest::SceneObjectsTests
