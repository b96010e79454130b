#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceRef.h"
#include "foundation/Memory.h"
#include "foundation/RankTree.h"
#include "foundation/SparseOrderedTable.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "object/ObjectRecord.h"
#include "object/ObjectRecordBytes.h"
#include "object/Transform.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

// Files fill the model list, group lists and resource lists one entry at a
// time: 100,000 entries must not cost a walk of the entries so far for
// each. The tests count the work at two sizes: the entries walked, moved or
// compared, worked by hand.
class ObjectGrowth : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Models/.keep");
    }

    ObjectModelFactory *Models() { return kernel->GetObjectModelFactory(); }

    // A group of n dummies, listed in `subObjects` in the group's order;
    // the caller releases them and the group.
    Object *GroupOfDummies(uint32_t n, std::vector<Object *> &subObjects)
    {
        ObjectFactory *factory = kernel->GetObjectFactory();
        Object *owner = factory->CreateObject(Object::kTypeGroup, 0);
        for (uint32_t i = 0; i < n; ++i) {
            Object *object = factory->CreateObject(Object::kTypeDummy, 0);
            if (owner->GetGroupAttributes()->AddSubObject(object, false))
                subObjects.push_back(object);
            else
                object->Release();
        }
        return owner;
    }

    // A dummy's record naming the model, with the linked resources given.
    static void Dummy(RecordBytes &b, uint32_t id, std::string const &model,
                      std::vector<std::string> const &resources = {})
    {
        b.U32(0).U8(Object::kRecordVersion).U8(0).U16(0).U32(id).U32(0x1);
        b.F32(100.0f).F32(100.0f).F32(125.0f).F32(0.5f).U32(0x1F0000);
        b.Vec3(0.0f, 0.0f, 0.0f).Quat(0.0f, 0.0f, 0.0f, 1.0f).Vec3(1.0f, 1.0f, 1.0f).Vec3(0.0f, 0.0f, 0.0f);
        b.Str(model).EmptySection().Begin().U32(uint32_t(resources.size()));
        for (std::string const &resource : resources)
            b.U8(Resource::kTypeTexture).Str(resource);
        b.End();
    }

    // A model file listing the referenced resources given, whose default
    // object is a group of one dummy per entry of `models`, each naming
    // that model.
    static std::string ModelFile(std::vector<std::string> const &models,
                                 std::vector<std::string> const &references = {})
    {
        RecordBytes b;
        b.Str("NcX").U32(0).U8(6).U8(0).U16(0).Begin().U32(uint32_t(references.size()));
        for (std::string const &reference : references)
            b.U8(Resource::kTypeTexture).Str(reference);
        b.End().U32(0).Begin();
        b.Object(Object::kRecordVersion, Object::kTypeGroup, 1).Begin().U32(uint32_t(models.size()));
        for (size_t i = 0; i < models.size(); ++i) {
            b.Begin();
            Dummy(b, uint32_t(i + 2), models[i]);
            b.End();
        }
        b.End().NoLinkedResources();
        return b.End().String();
    }

    static std::vector<std::string> Names(char const *prefix, uint32_t count)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            names.push_back(prefix + std::to_string(i));
        return names;
    }

    TestSupport::TempFolder oFolder;
};

// A group of N sub-objects each naming a model that is missing: each name
// is looked up, found in no list, and an empty model of that name is listed
// (the link survives). No listed model is looked at, where a walk of the
// list would look at 1 + 2 + ... + N of them. A second group naming the
// same N models finds each at once: N looked at, one per name.
TEST_F(ObjectGrowth, ModelNamesAreFoundWithoutAWalkOfTheModelList)
{
    for (uint32_t n : {1000u, 2000u}) {
        SCOPED_TRACE(n);
        std::vector<std::string> const missing = Names(("Gone" + std::to_string(n) + "_").c_str(), n);
        oFolder.Put("Models/Wide.mdo", ModelFile(missing));
        oFolder.Put("Models/Again.mdo", ModelFile(missing));
        uint32_t const listed = Models()->GetLoadedObjectModelCount();

        uint64_t const before = Models()->GetModelsVisited();
        ObjectModel *wide = Models()->GetObjectModel("Wide", "");
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(Models()->GetModelsVisited() - before, 0u);
        EXPECT_EQ(Models()->GetLoadedObjectModelCount(), listed + 1 + n);

        uint64_t const again = Models()->GetModelsVisited();
        ObjectModel *second = Models()->GetObjectModel("Again", "");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Models()->GetModelsVisited() - again, n);
        EXPECT_EQ(Models()->GetLoadedObjectModelCount(), listed + 2 + n);
        Object const *last = second->GetDefaultObject()->GetChildAt(n - 1);
        EXPECT_EQ(last->GetModel(), wide->GetDefaultObject()->GetChildAt(n - 1)->GetModel());
        EXPECT_STREQ(last->GetModel()->GetName().GetBuffer(), missing.back().c_str());

        second->Release();
        wide->Release();
        EXPECT_EQ(Models()->GetLoadedObjectModelCount(), listed);
        EXPECT_FALSE(Models()->IsObjectModelLoaded(missing.front().c_str(), ""));
    }
}

// A model standing in for a missing file holds an empty dummy as its
// default object, made only when someone asks for it: reading a group of N
// sub-objects naming N missing models makes one default object, the
// group's own, where making each stand-in's at once made N + 1 (1,001 and
// 2,001). Searching what the group refers to makes none; the stand-in's,
// once asked for, is an empty dummy whose model is the stand-in, and a
// stand-in saves as a model made empty does.
TEST_F(ObjectGrowth, StandInModelsMakeTheirDefaultObjectsOnlyWhenAsked)
{
    for (uint32_t n : {1000u, 2000u}) {
        SCOPED_TRACE(n);
        std::vector<std::string> const missing = Names(("Absent" + std::to_string(n) + "_").c_str(), n);
        oFolder.Put("Models/Wide.mdo", ModelFile(missing));

        uint64_t const before = ObjectModel::GetDefaultObjectsMade();
        ObjectModel *wide = Models()->GetObjectModel("Wide", "");
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(ObjectModel::GetDefaultObjectsMade() - before, 1u);

        ObjectModelList models;
        ResourceRefList resources;
        EXPECT_TRUE(wide->SearchReferencedObjectModels(Object::kTypeAny, models));
        wide->SearchReferencedResources(Resource::kTypeAny, resources, false, false);
        EXPECT_EQ(models.GetCount(), n);
        EXPECT_EQ(resources.GetCount(), 0u);
        EXPECT_EQ(ObjectModel::GetDefaultObjectsMade() - before, 1u);

        ObjectModel *standIn = wide->GetDefaultObject()->GetChildAt(n - 1)->GetModel();
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(standIn->PeekDefaultObject(), nullptr);
        Object const *asked = static_cast<ObjectModel const *>(standIn)->GetDefaultObject();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(ObjectModel::GetDefaultObjectsMade() - before, 2u);
        EXPECT_EQ(standIn->GetDefaultObject(), asked);
        EXPECT_EQ(ObjectModel::GetDefaultObjectsMade() - before, 2u);
        EXPECT_EQ(asked->GetType(), uint32_t(Object::kTypeDummy));
        EXPECT_EQ(asked->GetChildCount(), 0u);
        EXPECT_EQ(asked->GetModel(), standIn);
        EXPECT_TRUE(asked->IsModelDefaultObject());
        EXPECT_EQ(standIn->GetRefCount(), 1);

        // Saved before and after its default object is asked for, a
        // stand-in writes what a model made empty under its name writes.
        ObjectModel *other = wide->GetDefaultObject()->GetChildAt(0)->GetModel();
        ASSERT_TRUE(other->SaveToDisk((oFolder.Path() + "/Models/Saved.mdo").c_str()));
        ASSERT_TRUE(standIn->SaveToDisk((oFolder.Path() + "/Models/Asked.mdo").c_str()));
        ObjectModel *empty = Models()->CreateObjectModel(Object::kTypeDummy, "Empty");
        ASSERT_TRUE(empty->SaveToDisk((oFolder.Path() + "/Models/Empty.mdo").c_str()));
        empty->Release();
        std::string const made = TestSupport::ReadWholeFile(oFolder.Path() + "/Models/Empty.mdo");
        EXPECT_EQ(TestSupport::ReadWholeFile(oFolder.Path() + "/Models/Saved.mdo"), made);
        EXPECT_EQ(TestSupport::ReadWholeFile(oFolder.Path() + "/Models/Asked.mdo"), made);

        // Copied or cloned before it is asked for, a stand-in gives its
        // empty dummy, as one made at once would.
        ObjectModel *lazy = wide->GetDefaultObject()->GetChildAt(1)->GetModel();
        ASSERT_EQ(lazy->PeekDefaultObject(), nullptr);
        ObjectModel *copy = Models()->CreateObjectModel(Object::kTypeGroup, "Copy");
        ASSERT_NE(copy->GetDefaultObject()->GetGroupAttributes(), nullptr);
        EXPECT_TRUE(copy->Copy(*lazy));
        EXPECT_EQ(copy->GetDefaultObject()->GetType(), uint32_t(Object::kTypeDummy));
        copy->Release();
        ObjectModel *lazier = wide->GetDefaultObject()->GetChildAt(2)->GetModel();
        ObjectModel *clone = Models()->CloneObjectModel(lazier);
        ASSERT_NE(clone, nullptr);
        ASSERT_NE(clone->PeekDefaultObject(), nullptr);
        EXPECT_EQ(clone->PeekDefaultObject()->GetType(), uint32_t(Object::kTypeDummy));
        EXPECT_EQ(clone->GetName(), lazier->GetName());
        clone->Release();
        wide->Release();
    }
}

// A record's linked textures are loaded with each folder looked at once for
// the whole list: a record of n missing textures looks at the work
// folder's stamp once, where each texture's load looked at it again. Read
// as the looks of a record of 2n textures less those of one of n: n before
// (500 and 1,000), none now.
TEST_F(ObjectGrowth, MissingLinkedTexturesLookAtEachFolderOncePerRecord)
{
    auto const looks = [this](std::string const &name, uint32_t n) -> uint64_t {
        RecordBytes b;
        b.Str("NcX").U32(0).U8(6).U8(0).U16(0).Begin().U32(0).End().U32(0).Begin();
        Dummy(b, 1, "", Names((name + "_").c_str(), n));
        oFolder.Put("Models/" + name + ".mdo", b.End().String());
        uint64_t const before = File::GetDiskProbeCount();
        ObjectModel *model = Models()->GetObjectModel(name.c_str(), "");
        uint64_t const spent = File::GetDiskProbeCount() - before;
        EXPECT_NE(model, nullptr);
        if (model == nullptr)
            return 0;
        EXPECT_EQ(model->GetDefaultObject()->GetLinkedResourceCount(), n);
        model->Release();
        return spent;
    };
    looks("Warm", 1);
    for (uint32_t n : {500u, 1000u}) {
        SCOPED_TRACE(n);
        std::string const size = std::to_string(n);
        uint64_t const twice = looks("Twice" + size, 2 * n);
        EXPECT_EQ(twice - looks("Once" + size, n), 0u);
    }
}

// The list keeps the order models were listed in through removals and
// renames, and a name that several listed models have finds the first of
// them in that order.
TEST_F(ObjectGrowth, TheModelListKeepsItsOrderAndFindsTheFirstOfAName)
{
    auto make = [&](char const *name) {
        ObjectModel *model = Models()->CreateObjectModel(Object::kTypeDummy);
        model->SetName(name);
        return model;
    };
    auto order = [&] {
        std::string names;
        for (uint32_t i = 0; i < Models()->GetLoadedObjectModelCount(); ++i)
            names += std::string(Models()->GetLoadedObjectModelAt(i)->GetName().GetBuffer()) + " ";
        return names;
    };
    auto find = [&](char const *name) {
        ObjectModel *model = Models()->GetObjectModel(name, "");
        if (model != nullptr)
            model->Release();
        return model;
    };
    ASSERT_EQ(Models()->GetLoadedObjectModelCount(), 0u);
    std::vector<ObjectModel *> models;
    for (char const *name : {"A", "B", "C", "D", "B", "E", "F", "B"})
        models.push_back(make(name));
    EXPECT_EQ(order(), "A B C D B E F B ");
    EXPECT_EQ(find("B"), models[1]);

    // The first B goes: the second is found; C is named B and, listed
    // before it, is found from now on; the A left unnamed is found by no
    // name, and the empty name is no model's.
    models[1]->Release();
    EXPECT_EQ(find("B"), models[4]);
    models[2]->SetName("B");
    EXPECT_EQ(find("B"), models[2]);
    EXPECT_EQ(find("C"), nullptr);
    models[0]->SetName("");
    EXPECT_EQ(find("A"), nullptr);
    EXPECT_TRUE(Models()->IsObjectModelLoaded("", ""));
    EXPECT_EQ(order(), " B D B E F B ");

    // The removals leave holes that are closed in order; names stay found.
    models[5]->Release();
    models[6]->Release();
    models[0]->Release();
    EXPECT_FALSE(Models()->IsObjectModelLoaded("", ""));
    EXPECT_EQ(Models()->GetLoadedObjectModelCount(), 4u);
    EXPECT_EQ(order(), "B D B B ");
    models[2]->Release();
    EXPECT_EQ(find("B"), models[4]);
    models[4]->Release();
    EXPECT_EQ(find("B"), models[7]);
    EXPECT_EQ(find("D"), models[3]);
    EXPECT_EQ(order(), "D B ");
    models[7]->Release();
    models[3]->Release();
    EXPECT_EQ(order(), "");

    // A model listed elsewhere is listed once, under its name.
    ObjectModel *held = nullptr;
    ASSERT_NE(Memory::New(held, String("Held")), nullptr);
    EXPECT_TRUE(Models()->AddObjectModel(held));
    EXPECT_FALSE(Models()->AddObjectModel(held));
    EXPECT_EQ(find("Held"), held);
    held->Release();
    EXPECT_EQ(Models()->GetLoadedObjectModelCount(), 1u);
}

// Without memory for a model's entry in the list or in the index of names,
// the model is not listed at all. Each model is added with each allocation
// failing in turn until one add succeeds, so that every allocation of an
// add, the index's growth too, fails once; every listed model stays found
// by its name.
TEST_F(ObjectGrowth, AModelWithoutMemoryToIndexIsNotListed)
{
    for (uint32_t i = 0; i < 20; ++i) {
        String const name(("Held" + std::to_string(i)).c_str());
        bool added = false;
        for (uint32_t after = 0; !added && after < 100; ++after) {
            SCOPED_TRACE(std::to_string(i) + " after " + std::to_string(after));
            uint32_t const listed = Models()->GetLoadedObjectModelCount();
            Memory::FailAllocations(1, after);
            ObjectModel *held = nullptr;
            Memory::New(held, name);
            added = held != nullptr && Models()->AddObjectModel(held);
            Memory::FailAllocations(0);
            ASSERT_EQ(Models()->GetLoadedObjectModelCount(), listed + (added ? 1 : 0));
            ASSERT_EQ(Models()->IsObjectModelLoaded(name, ""), added);
            for (uint32_t k = 0; k < Models()->GetLoadedObjectModelCount(); ++k)
                ASSERT_TRUE(
                    Models()->IsObjectModelLoaded(Models()->GetLoadedObjectModelAt(k)->GetName(), ""));
            if (held != nullptr)
                held->Release();
        }
        EXPECT_TRUE(added) << i;
    }
}

// A model renamed while each allocation fails in turn either is found by
// its new name or, without memory for that name's entry, by none. A model
// given that name afterwards is found by it, and stays found when the first
// goes or is renamed once more: the first was never in that name's list.
TEST_F(ObjectGrowth, AModelRenamedWithoutMemoryLeavesTheOthersOfItsNewNameFound)
{
    auto find = [&](char const *name) {
        ObjectModel *model = Models()->GetObjectModel(name, "");
        if (model != nullptr)
            model->Release();
        return model;
    };
    for (bool renamedAgain : {false, true}) {
        uint32_t unindexed = 0;
        for (uint32_t after = 0; after < 24; ++after) {
            SCOPED_TRACE(std::to_string(after) + (renamedAgain ? " renamed again" : " let go"));
            ObjectModel *first = Models()->CreateObjectModel(Object::kTypeDummy, "Old");
            ASSERT_NE(first, nullptr);
            Memory::FailAllocations(1, after);
            first->SetName("New");
            Memory::FailAllocations(0);
            bool const named = find("New") == first;
            // Named so, yet found by no name: the index had no room for it.
            unindexed += !named && first->GetName() == "New" ? 1 : 0;
            ObjectModel *second = Models()->CreateObjectModel(Object::kTypeDummy, "New");
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(find("New"), named ? first : second);
            if (renamedAgain)
                first->SetName("Other");
            else
                first->Release();
            EXPECT_EQ(find("New"), second);
            second->Release();
            EXPECT_EQ(find("New"), nullptr);
            if (renamedAgain) {
                EXPECT_EQ(find("Other"), first);
                first->Release();
            }
            EXPECT_EQ(Models()->GetLoadedObjectModelCount(), 0u);
        }
        EXPECT_GT(unindexed, 0u) << renamedAgain;
    }
}

// A group whose N sub-objects are out of date lets go of each keeping its
// global pose: the sub-object is brought up to date and the group's tree
// marked out of date again, which visits that one sub-object, the only
// one up to date, and not its N - 1 siblings; nor does leaving the list
// walk it. Sub-objects already up to date mark nothing.
TEST_F(ObjectGrowth, AGroupLetsGoOfItsSubObjectsWithoutAWalkOfTheirSiblings)
{
    struct Case
    {
        bool upToDate;
        uint32_t walkedPerSubObject;
    };
    for (Case const c : {Case{false, 1}, Case{true, 0}}) {
        for (uint32_t n : {1000u, 2000u}) {
            SCOPED_TRACE(std::to_string(n) + (c.upToDate ? " up to date" : " out of date"));
            ObjectFactory *factory = kernel->GetObjectFactory();
            Object *group = factory->CreateObject(Object::kTypeGroup, 0);
            std::vector<Object *> subObjects;
            for (uint32_t i = 0; i < n; ++i) {
                Object *object = factory->CreateObject(Object::kTypeDummy, 0);
                object->GetTransform().SetTranslation(float(i), 0.0f, 0.0f, Transform::kSpaceParent);
                ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(object, false));
                subObjects.push_back(object);
            }
            group->GetTransform().SetTranslation(0.0f, 5.0f, 0.0f, Transform::kSpaceParent);
            if (c.upToDate)
                for (Object *object : subObjects)
                    object->GetTransform().Update();
            uint64_t const before = Transform::GetTransformsWalked();
            group->GetGroupAttributes()->RemoveAllSubObjects(true);
            EXPECT_EQ(Transform::GetTransformsWalked() - before, uint64_t(n) * c.walkedPerSubObject);
            // Each keeps its global place.
            EXPECT_EQ(subObjects.back()->GetTransform().GetTranslation(Transform::kSpaceGlobal).y, 5.0f);
            EXPECT_EQ(subObjects.back()->GetTransform().GetTranslation(Transform::kSpaceGlobal).x,
                      float(n - 1));
            for (Object *object : subObjects)
                object->Release();
            group->Release();
        }
    }
}

// Children are kept with those up to date first, which a child changed or
// brought up to date alone changes: whatever happened to which child, the
// parent's next move reaches every child. (A sub-object is brought up to
// date when it joins its group.)
TEST_F(ObjectGrowth, AParentsMoveReachesEveryChildWhateverItsState)
{
    enum class Before
    {
        kAllUpToDate,
        kAllOutOfDate, // the group moved
    };
    struct Case
    {
        char const *name;
        Before before;
        std::vector<int> changed; // children moved alone, in this order
        int read;                 // child brought up to date alone, or -1
    };
    Case const cases[] = {
        {"the last one brought up to date", Before::kAllOutOfDate, {}, 2},
        {"the first one brought up to date", Before::kAllOutOfDate, {}, 0},
        {"the first one changed", Before::kAllUpToDate, {0}, -1},
        {"the first one changed, then brought up to date", Before::kAllUpToDate, {0}, 0},
        {"the middle one changed, the last brought up to date", Before::kAllUpToDate, {1}, 2},
        {"two changed, the later one brought up to date", Before::kAllUpToDate, {0, 1}, 1},
        {"two changed, the earlier one brought up to date", Before::kAllUpToDate, {0, 1}, 0},
    };
    ObjectFactory *factory = kernel->GetObjectFactory();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Object *group = factory->CreateObject(Object::kTypeGroup, 0);
        std::vector<Object *> children;
        for (int i = 0; i < 3; ++i) {
            Object *child = factory->CreateObject(Object::kTypeDummy, 0);
            child->GetTransform().SetTranslation(float(i + 1), 0.0f, 0.0f, Transform::kSpaceParent);
            ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
            children.push_back(child);
        }
        if (c.before == Before::kAllOutOfDate)
            group->GetTransform().SetTranslation(0.0f, 5.0f, 0.0f, Transform::kSpaceParent);
        for (int changed : c.changed)
            children[size_t(changed)]->GetTransform().SetTranslation(float(changed + 1), 0.0f, 0.0f,
                                                                     Transform::kSpaceParent);
        if (c.read >= 0)
            children[size_t(c.read)]->GetTransform().Update();
        group->GetTransform().SetTranslation(0.0f, 10.0f, 0.0f, Transform::kSpaceParent);
        for (int i = 0; i < 3; ++i) {
            Vector3 const global =
                children[size_t(i)]->GetTransform().GetTranslation(Transform::kSpaceGlobal);
            EXPECT_EQ(global.x, float(i + 1)) << i;
            EXPECT_EQ(global.y, 10.0f) << i;
        }
        for (Object *child : children)
            child->Release();
        group->Release();
    }
}

// A child changed alone goes to the end of its parent's list, and one
// brought up to date alone to its front; it stays listed wherever it
// stood. Once its siblings have left, the parent is still its ancestor and
// cannot be taken under it, which would close a loop.
TEST_F(ObjectGrowth, AChangedChildStaysListedUnderItsParent)
{
    struct Case
    {
        char const *name;
        int changed;    // the one child left at the end
        bool readAgain; // brought up to date after the change
    };
    // Brought up to date in order, the children are listed 2, 1, 0.
    Case const cases[] = {
        {"the front one changed", 2, false},
        {"the middle one changed", 1, false},
        {"the back one changed", 0, false},
        {"the front one changed, then brought up to date", 2, true},
        {"the middle one changed, then brought up to date", 1, true},
    };
    ObjectFactory *factory = kernel->GetObjectFactory();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Object *group = factory->CreateObject(Object::kTypeGroup, 0);
        std::vector<Object *> children;
        for (int i = 0; i < 3; ++i) {
            Object *child = factory->CreateObject(Object::kTypeGroup, 0);
            ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
            children.push_back(child);
        }
        for (Object *child : children)
            child->GetTransform().Update();
        Object *kept = children[size_t(c.changed)];
        kept->GetTransform().SetTranslation(1.0f, 2.0f, 3.0f, Transform::kSpaceParent);
        if (c.readAgain)
            kept->GetTransform().Update();
        for (Object *child : children) {
            if (child != kept) {
                ASSERT_TRUE(group->GetGroupAttributes()->RemoveSubObjectAt(
                    group->GetGroupAttributes()->FindSubObjectIndex(child), false));
            }
        }
        ASSERT_EQ(group->GetChildCount(), 1u);
        ASSERT_TRUE(group->IsAncestorOf(kept));
        EXPECT_FALSE(kept->GetGroupAttributes()->AddSubObject(group, false));
        EXPECT_EQ(group->GetParent(), nullptr);
        // The group's next move still reaches it.
        group->GetTransform().SetTranslation(0.0f, 10.0f, 0.0f, Transform::kSpaceParent);
        EXPECT_EQ(kept->GetTransform().GetTranslation(Transform::kSpaceGlobal).y, 12.0f);
        for (Object *child : children)
            child->Release();
        group->Release();
    }
}

// Sub-objects taken from the front of a group one at a time leave a gap
// there, closed when it outgrows what is listed: N/2 + N/4 + ... moves in
// all, below N, where shifting the list each time moves N - 1 + N - 2 +
// ... of them. From the back nothing moves.
TEST_F(ObjectGrowth, SubObjectsLeaveAGroupFromEitherEndWithoutMovingTheOthers)
{
    for (bool fromFront : {true, false}) {
        for (uint32_t n : {1000u, 2000u}) {
            SCOPED_TRACE(std::to_string(n) + (fromFront ? " from the front" : " from the back"));
            std::vector<Object *> subObjects;
            Object *owner = GroupOfDummies(n, subObjects);
            ASSERT_EQ(owner->GetChildCount(), n);
            ObjectGroupAttributes *group = owner->GetGroupAttributes();
            uint64_t const before = ObjectGroupAttributes::GetSubObjectsMoved();
            for (uint32_t i = 0; i < n; ++i) {
                Object *object = subObjects[fromFront ? i : n - 1 - i];
                ASSERT_EQ(group->FindSubObjectIndex(object), fromFront ? 0u : n - 1 - i);
                ASSERT_TRUE(group->RemoveSubObject(object, true));
                ASSERT_EQ(group->GetSubObjectCount(), n - 1 - i);
                if (i + 1 < n) {
                    ASSERT_EQ(group->GetSubObjectAt(0), subObjects[fromFront ? i + 1 : 0]);
                }
            }
            uint64_t const moved = ObjectGroupAttributes::GetSubObjectsMoved() - before;
            if (fromFront)
                EXPECT_LT(moved, n);
            else
                EXPECT_EQ(moved, 0u);
            for (Object *object : subObjects)
                object->Release();
            owner->Release();
        }
    }
}

// Sub-objects taken from the middle of a group one at a time, the one at
// index count / 2 each time, as a game destroys the children of one object
// in no order. Shifting the shorter side of the list moves
// (count - 1) / 2 of them each time: 0 + 0 + 1 + 1 + ... + 499 + 499 =
// 249,500 for 1,000 and 999,000 for 2,000. Fixed slots move none. Each
// removal finds its sub-object by index and takes it out of the tree of the
// slots' order: three walks from root to leaf at most, in a tree whose
// depth is on average under 1.4 log2 n: within 8 log2 n steps a removal (80
// for 1,000, 88 for 2,000).
TEST_F(ObjectGrowth, SubObjectsLeaveAGroupFromTheMiddleWithoutMovingTheOthers)
{
    struct Size
    {
        uint32_t n;
        uint64_t steps;
    };
    for (Size const size : {Size{1000, 1000 * 80}, Size{2000, 2000 * 88}}) {
        uint32_t const n = size.n;
        SCOPED_TRACE(n);
        std::vector<Object *> subObjects;
        Object *owner = GroupOfDummies(n, subObjects);
        ASSERT_EQ(owner->GetChildCount(), n);
        ObjectGroupAttributes *group = owner->GetGroupAttributes();
        std::vector<Object *> left = subObjects;
        uint64_t const movedBefore = ObjectGroupAttributes::GetSubObjectsMoved();
        uint64_t const stepsBefore = LiveSlotRanks::GetLookupSteps() + RankTree::GetSteps();
        while (!left.empty()) {
            uint32_t const middle = uint32_t(left.size() / 2);
            Object *const taken = left[middle];
            ASSERT_EQ(group->GetSubObjectAt(middle), taken);
            ASSERT_TRUE(group->RemoveSubObjectAt(middle, true));
            ASSERT_EQ(group->FindSubObjectIndex(taken), ObjectGroupAttributes::kNotFound);
            left.erase(left.begin() + middle);
            ASSERT_EQ(group->GetSubObjectCount(), left.size());
        }
        EXPECT_LT(ObjectGroupAttributes::GetSubObjectsMoved() - movedBefore, n)
            << "shifting moves " << (n / 2) * (n / 2 - 1);
        EXPECT_LE(LiveSlotRanks::GetLookupSteps() + RankTree::GetSteps() - stepsBefore, size.steps);
        for (Object *object : subObjects) {
            EXPECT_EQ(object->GetParent(), nullptr);
            object->Release();
        }
        owner->Release();
    }
}

// Sub-objects put in the middle of a group one at a time, each at index
// count / 2, as a game inserts children of one object between the others.
// Renumbering the sub-objects after the place moves count - count / 2 of
// them each time: 0 + 1 + 1 + 2 + 2 + ... + 500 = 250,000 for 1,000 and
// 1,000,000 for 2,000. Fixed slots move none. Each insertion and the index
// asked after it walk the tree of the slots' order three times at most from
// root to leaf, within 8 log2 n steps (80 for 1,000, 88 for 2,000).
TEST_F(ObjectGrowth, SubObjectsPutInTheMiddleMoveNoneOfTheOthers)
{
    struct Size
    {
        uint32_t n;
        uint64_t steps;
    };
    for (Size const size : {Size{1000, 1000 * 80}, Size{2000, 2000 * 88}}) {
        uint32_t const n = size.n;
        SCOPED_TRACE(n);
        ObjectFactory *factory = kernel->GetObjectFactory();
        Object *owner = factory->CreateObject(Object::kTypeGroup, 0);
        ObjectGroupAttributes *group = owner->GetGroupAttributes();
        std::vector<Object *> expected;
        uint64_t const movedBefore = ObjectGroupAttributes::GetSubObjectsMoved();
        uint64_t const stepsBefore = LiveSlotRanks::GetLookupSteps() + RankTree::GetSteps();
        for (uint32_t i = 0; i < n; ++i) {
            Object *object = factory->CreateObject(Object::kTypeDummy, 0);
            uint32_t const middle = uint32_t(expected.size() / 2);
            ASSERT_TRUE(group->AddSubObject(object, false, middle));
            ASSERT_EQ(group->FindSubObjectIndex(object), middle);
            expected.insert(expected.begin() + middle, object);
        }
        uint64_t const moved = ObjectGroupAttributes::GetSubObjectsMoved() - movedBefore;
        uint64_t const steps = LiveSlotRanks::GetLookupSteps() + RankTree::GetSteps() - stepsBefore;
        EXPECT_EQ(moved, 0u);
        EXPECT_LE(steps, size.steps);
        ASSERT_EQ(group->GetSubObjectCount(), n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(group->GetSubObjectAt(i), expected[i]) << i;
            ASSERT_EQ(group->FindSubObjectIndex(expected[i]), i) << i;
        }
        owner->Release();
        for (Object *object : expected) {
            EXPECT_EQ(object->GetParent(), nullptr);
            object->Release();
        }
    }
}

// Removals and insertions anywhere keep the order, and each sub-object is
// found at its place; one that is not listed is not found.
TEST_F(ObjectGrowth, SubObjectsKeepTheirOrderWhereverTheyComeAndGo)
{
    ObjectFactory *factory = kernel->GetObjectFactory();
    Object *owner = factory->CreateObject(Object::kTypeGroup, 0);
    ObjectGroupAttributes *group = owner->GetGroupAttributes();
    std::vector<Object *> all;
    std::vector<Object *> expected;
    for (uint32_t i = 0; i < 12; ++i) {
        all.push_back(factory->CreateObject(Object::kTypeDummy, 0));
        ASSERT_TRUE(group->AddSubObject(all.back(), false));
        expected.push_back(all.back());
    }
    auto check = [&](char const *step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(group->GetSubObjectCount(), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(group->GetSubObjectAt(i), expected[i]) << i;
            EXPECT_EQ(group->FindSubObjectIndex(expected[i]), i) << i;
            EXPECT_EQ(expected[i]->GetParent(), owner) << i;
        }
        for (Object *object : all) {
            if (std::find(expected.begin(), expected.end(), object) != expected.end())
                continue;
            EXPECT_EQ(group->FindSubObjectIndex(object), ObjectGroupAttributes::kNotFound);
            EXPECT_NE(object->GetParent(), owner);
        }
    };
    struct Step
    {
        char const *name;
        bool insert;
        uint32_t index;
        uint32_t object;
    };
    // Objects inserted are ones taken out before.
    Step const steps[] = {
        {"front", false, 0, 0},
        {"second", false, 1, 0},
        {"near the end", false, 8, 0},
        {"last", false, 8, 0},
        {"before the middle", false, 3, 0},
        {"back at the front", true, 0, 0},
        {"front again", true, 0, 2},
        {"after the middle", false, 5, 0},
        {"inside", true, 2, 5},
        {"appended", true, 99, 11},
        {"front once more", false, 0, 0},
        {"second again", false, 1, 0},
        {"front, the gap now larger than the rest", false, 0, 0},
        {"from the middle", false, 3, 0},
        {"back where it was", true, 3, 7},
        {"beside it", true, 4, 6},
    };
    for (Step const &step : steps) {
        if (step.insert) {
            ASSERT_TRUE(group->AddSubObject(all[step.object], false, step.index));
            expected.insert(expected.begin() + std::min<size_t>(step.index, expected.size()),
                            all[step.object]);
        } else {
            ASSERT_TRUE(group->RemoveSubObjectAt(step.index, false));
            expected.erase(expected.begin() + step.index);
        }
        check(step.name);
    }
    EXPECT_FALSE(group->RemoveSubObjectAt(uint32_t(expected.size()), false));
    EXPECT_FALSE(group->RemoveSubObject(nullptr, false));
    EXPECT_FALSE(group->AddSubObject(nullptr, false));
    // A sub-object added again, at any index, stays where it is.
    EXPECT_TRUE(group->AddSubObject(expected[2], false, 0));
    EXPECT_TRUE(group->AddSubObject(expected[0], false));
    check("added again");

    // A sub-object taken into another group leaves this one's list.
    Object *other = factory->CreateObject(Object::kTypeGroup, 0);
    Object *moving = expected[1];
    ASSERT_TRUE(other->GetGroupAttributes()->AddSubObject(moving, false));
    expected.erase(expected.begin() + 1);
    check("moved to another group");
    EXPECT_EQ(other->GetGroupAttributes()->FindSubObjectIndex(moving), 0u);
    other->Release();
    owner->Release();
    for (Object *object : all)
        object->Release();
}

// Resource lists are read whole, and an entry listed before is dropped by
// sorting the entries' places: N distinct names take at most
// 2 N ceil(log2 N) comparisons, where a search of the list so far for each
// entry takes N (N - 1) / 2 (499,500 for 1,000; 7,998,000 for 4,000).
// Repeats keep the place they first had. A record's linked resources are
// sorted twice, by name and then by the resources found.
TEST_F(ObjectGrowth, ResourceListsAreReadWithoutASearchPerEntry)
{
    struct Size
    {
        uint32_t n;
        uint64_t most; // 2 n ceil(log2 n)
    };
    for (Size const size : {Size{1000, 2 * 1000 * 10}, Size{4000, 2 * 4000 * 12}}) {
        SCOPED_TRACE(size.n);
        std::vector<std::string> names = Names("Tex", size.n);
        // Three repeats: of the first, of the last and of one between.
        std::vector<std::string> listed = names;
        listed.insert(listed.begin() + 5, names[0]);
        listed.push_back(names[size.n / 2]);
        listed.push_back(names.back());
        oFolder.Put("Models/Listing.mdo", ModelFile({}, listed));
        File file;
        ASSERT_TRUE(file.OpenForLoad((oFolder.Path() + "/Models/Listing.mdo").c_str(), true));
        Array<ResourceRef> references;
        references.Add(ResourceRef(Resource::kTypeTexture, String(names[7].c_str())));
        uint64_t const before = ObjectRecord::GetRepeatComparisons();
        EXPECT_TRUE(ObjectModel::ReadReferencedResources(file, references));
        EXPECT_LE(ObjectRecord::GetRepeatComparisons() - before, size.most);
        // The entry there before stays first; its own repeat is dropped.
        ASSERT_EQ(references.GetCount(), size.n);
        EXPECT_STREQ(references[0].GetName().GetBuffer(), names[7].c_str());
        for (uint32_t i = 1; i < size.n; ++i) {
            std::string const &want = names[i <= 7 ? i - 1 : i];
            ASSERT_STREQ(references[i].GetName().GetBuffer(), want.c_str()) << i;
            ASSERT_EQ(references[i].GetType(), Resource::kTypeTexture);
        }

        // A record's linked resources are read the same way.
        RecordBytes record;
        Dummy(record, 1, "", listed);
        oFolder.Put("Record.bin", record.String());
        File recordFile;
        ASSERT_TRUE(recordFile.OpenForLoad((oFolder.Path() + "/Record.bin").c_str(), true));
        Object *object = kernel->GetObjectFactory()->CreateObject(Object::kTypeDummy, 0);
        uint64_t const atRecord = ObjectRecord::GetRepeatComparisons();
        EXPECT_TRUE(object->Load(recordFile));
        EXPECT_LE(ObjectRecord::GetRepeatComparisons() - atRecord, 2 * size.most);
        object->Release();
    }
}

// Without memory, a resource list is refused whole: the read says so, the
// entries it read leave the list again, which keeps exactly what it held
// before, and the file is marked damaged; a list read gives every name
// once. The reads here run out of memory after one allocation more each
// time, until one goes through; one of them runs out where the repeats are
// to be found.
TEST_F(ObjectGrowth, AResourceListWithoutMemoryLeavesTheListAsItWas)
{
    RecordBytes list;
    list.Begin().U32(4);
    for (char const *name : {"Wheel", "Body", "Wheel", "Seat"})
        list.U8(Resource::kTypeTexture).Str(name);
    std::string const path = oFolder.Put("List.bin", list.End().String());
    bool refusedForRepeats = false;
    bool read = false;
    for (uint32_t after = 0; !read && after < 200; ++after) {
        SCOPED_TRACE(after);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        Array<ResourceRef> references;
        references.Add(ResourceRef(Resource::kTypeTexture, String("Body")));
        Lines().clear();
        Memory::FailAllocations(1000000, after);
        read = ObjectRecord::ReadResourceList(file, references);
        Memory::FailAllocations(0);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < references.GetCount(); ++i)
            names.push_back(references[i].GetName().GetBuffer());
        if (read) {
            EXPECT_FALSE(file.HasError());
            EXPECT_EQ(names, (std::vector<std::string>{"Body", "Wheel", "Seat"}));
            continue;
        }
        refusedForRepeats |= TestSupport::HasWarningContaining(Lines(), "no memory for a resource list");
        EXPECT_TRUE(file.HasError());
        EXPECT_EQ(names, std::vector<std::string>{"Body"});
    }
    EXPECT_TRUE(refusedForRepeats);
    EXPECT_TRUE(read);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
