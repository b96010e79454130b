#include "GameTestSupport.h"

#include "TempFolder.h"
#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/SparseOrderedTable.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "script/AIModel.h"
#include "tests/SmallStack.h"

#include <functional>
#include <string>
#include <vector>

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
        if (tree != nullptr)
            tree->Release();
        GameFixture::TearDown();
    }

    // A model, in `tree`, of a group holding a group of two objects and a
    // chain of four groups, each under the last: deep enough for a walk's
    // list to grow.
    bool MakeTree()
    {
        if (Memory::New(tree, String("Tree"), uint32_t(Object::kTypeGroup)) == nullptr)
            return false;
        auto hang = [](Object *group, uint32_t kinds) {
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
            if (object == nullptr || !group->GetGroupAttributes()->AddSubObject(object, true))
                return static_cast<Object *>(nullptr);
            object->Release();
            return object;
        };
        Object *pair = hang(tree->GetObject(), Object::kTypeGroup);
        if (pair == nullptr || hang(pair, 0) == nullptr || hang(pair, 0) == nullptr)
            return false;
        Object *link = tree->GetObject();
        for (int i = 0; i < 4 && link != nullptr; ++i)
            link = hang(link, Object::kTypeGroup);
        return link != nullptr;
    }

    // A chain of `depth` runtime objects of `link`, each hung under the one
    // before it: gives the deepest, and the top in `top` (null when one could
    // not be made or hung).
    Object *MakeRuntimeChain(ObjectModel *link, uint32_t depth, Object *&top)
    {
        top = game->CreateRuntimeObject(link, kAuto);
        Object *deepest = top;
        for (uint32_t level = 1; level < depth && deepest != nullptr; ++level) {
            Object *next = game->CreateRuntimeObject(link, kAuto);
            if (next == nullptr || !deepest->GetGroupAttributes()->AddSubObject(next, false))
                top = nullptr;
            deepest = next;
        }
        return top != nullptr ? deepest : nullptr;
    }

    static int WarningsStartingWith(std::string const &start)
    {
        int count = 0;
        for (LogLine const &line : Lines())
            if (line.level == 'W' && line.text.compare(0, start.size(), start) == 0)
                ++count;
        return count;
    }

    ObjectModel *group = nullptr;
    ObjectModel *tree = nullptr;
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

// A model whose first sub-object is a group of two and whose second is a
// chain of four: its copy's sub-objects are numbered depth first, each
// group's sub-objects in their order right after it.
TEST_F(GameRuntimeObjects, SubObjectsAreNumberedDepthFirst)
{
    ASSERT_TRUE(MakeTree());
    Object *made = game->CreateRuntimeObject(tree, kAuto);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetChildCount(), 2u);
    Object *pair = made->GetChildAt(0);
    ASSERT_EQ(pair->GetChildCount(), 2u);
    EXPECT_EQ(made->GetID(), 0x80000008u);
    EXPECT_EQ(pair->GetID(), 0x80000009u);
    EXPECT_EQ(pair->GetChildAt(0)->GetID(), 0x8000000Au);
    EXPECT_EQ(pair->GetChildAt(1)->GetID(), 0x8000000Bu);
    uint32_t id = 0x8000000Cu;
    for (Object *link = made->GetChildAt(1); link != nullptr; ++id) {
        EXPECT_EQ(link->GetID(), id);
        link = link->GetChildCount() > 0 ? link->GetChildAt(0) : nullptr;
    }
    EXPECT_EQ(id, 0x80000010u) << "four links";
    EXPECT_EQ(game->GetRuntimeObjectCount(), 8u);
    for (id = 0x80000008u; id < 0x80000010u; ++id)
        EXPECT_NE(game->GetRuntimeObject(id), nullptr) << id;
    EXPECT_EQ(game->GetNextValidRuntimeObjectID(), 0x80000010u);
}

// Destroying one branch of the tree model's copy with its children, at
// once or at the end of the frame, takes that branch whole and nothing
// beside it. Numbered depth first: the top 8, the pair 9 with A and B, the
// chain C, D, E, F.
TEST_F(GameRuntimeObjects, DestroyingABranchTakesItWholeAndLeavesTheRest)
{
    ASSERT_TRUE(MakeTree());
    struct Case
    {
        uint32_t destroyed;
        std::vector<uint32_t> left;
    } const cases[] = {
        {0x80000008u, {}},
        {0x80000009u, {0x80000008u, 0x8000000Cu, 0x8000000Du, 0x8000000Eu, 0x8000000Fu}},
        {0x8000000Au,
         {0x80000008u, 0x80000009u, 0x8000000Bu, 0x8000000Cu, 0x8000000Du, 0x8000000Eu, 0x8000000Fu}},
        {0x8000000Cu, {0x80000008u, 0x80000009u, 0x8000000Au, 0x8000000Bu}},
        {0x8000000Du, {0x80000008u, 0x80000009u, 0x8000000Au, 0x8000000Bu, 0x8000000Cu}},
    };
    for (bool deferred : {false, true})
        for (Case const &c : cases) {
            SCOPED_TRACE(std::to_string(c.destroyed) + (deferred ? " deferred" : " at once"));
            ASSERT_NE(game->CreateRuntimeObject(tree, kAuto), nullptr);
            ASSERT_EQ(game->GetRuntimeObjectCount(), 8u);
            EXPECT_TRUE(game->DestroyRuntimeObject(c.destroyed, deferred, true));
            if (deferred) {
                EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 8u - c.left.size());
                game->RunOneFrame();
            }
            std::vector<uint32_t> left;
            for (uint32_t id = 0x80000008u; id < 0x80000010u; ++id)
                if (game->GetRuntimeObject(id) != nullptr)
                    left.push_back(id);
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(game->GetRuntimeObjectCount(), uint32_t(c.left.size()));
            // What is left keeps its groups, less the branch that went.
            if (Object *top = game->GetRuntimeObject(0x80000008u)) {
                EXPECT_EQ(top->GetChildCount(),
                          c.destroyed == 0x80000009u || c.destroyed == 0x8000000Cu ? 1u : 2u);
            }
            game->DestroyAllRuntimeObjects();
        }
}

// Twenty thousand runtime groups each hung under the last go with the top
// one, at once and at the end of a frame, on a thread whose small stack a
// walk recursing per level would overflow.
TEST_F(GameRuntimeObjects, ADeepChainGoesWholeAtOnceOrAtTheEndOfTheFrame)
{
    constexpr uint32_t kDepth = 20000;
    ObjectModel *link = nullptr;
    ASSERT_NE(Memory::New(link, String("Link"), uint32_t(Object::kTypeGroup)), nullptr);
    for (bool deferred : {false, true}) {
        Object *top = nullptr;
        Object *deepest = MakeRuntimeChain(link, kDepth, top);
        ASSERT_NE(deepest, nullptr);
        ASSERT_EQ(game->GetRuntimeObjectCount(), kDepth);
        deepest->AddRef();
        TestSupport::RunOnSmallStack(
            [&] { EXPECT_TRUE(game->DestroyRuntimeObject(top->GetID(), deferred, true)); });
        if (deferred) {
            // Marked, each let go of by its group, the groups gone.
            EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), kDepth);
            EXPECT_TRUE(deepest->IsToBeDeleted());
            EXPECT_FALSE(deepest->HasParent());
            EXPECT_EQ(top->GetGroupAttributes(), nullptr);
            EXPECT_EQ(game->GetRuntimeObjectCount(), kDepth);
            game->RunOneFrame();
            EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 0u);
        }
        EXPECT_EQ(game->GetRuntimeObjectCount(), 0u) << deferred;
        EXPECT_FALSE(deepest->HasParent());
        EXPECT_EQ(deepest->GetRefCount(), 1u) << "only the test holds the deepest one";
        deepest->Release();
    }
    link->Release();
}

// Destroying a chain of 10,000 at the end of the frame lists what is left
// to walk and what is to go, one object at a time: both lists double their
// room, 13 blocks each (4, 8, ..., 1,024, then 2,048 to 16,384), where the
// 1,024 step takes 18 each. Nothing else is allocated for it.
TEST_F(GameRuntimeObjects, DeferringTheDestructionOfALongChainGrowsItsListsByDoubling)
{
    constexpr uint32_t kDepth = 10000;
    ObjectModel *link = nullptr;
    ASSERT_NE(Memory::New(link, String("Link"), uint32_t(Object::kTypeGroup)), nullptr);
    Object *top = nullptr;
    ASSERT_NE(MakeRuntimeChain(link, kDepth, top), nullptr);
    Memory::FailAllocations(0xFFFFFFFF, 2 * 13);
    bool const destroyed = game->DestroyRuntimeObject(top->GetID(), true, true);
    Memory::FailAllocations(0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), kDepth);
    game->RunOneFrame();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    link->Release();
}

// Memory runs out once, at each allocation in turn, while a runtime object
// of the tree model is made, and again while it is destroyed with its
// children at once or at the end of the frame. Whatever could not be done,
// what is made is in the table whole or not at all, no object is left in
// the group of one that went, every object marked as going goes at the end
// of the frame, and a destruction cut short is said once.
TEST_F(GameRuntimeObjects, MakingAndDestroyingStayWholeWhenMemoryRunsOut)
{
    ASSERT_TRUE(MakeTree());
    // The runtime objects of the table not marked as going (none is unless
    // `marked`): the group holding each is one of them.
    auto left = [this](bool marked) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < game->GetRuntimeObjectCount(); ++i) {
            Object const *object = game->GetRuntimeObjectAt(i);
            if (object->IsToBeDeleted()) {
                EXPECT_TRUE(marked);
                continue;
            }
            ++count;
            if (Object const *parent = object->GetParent()) {
                EXPECT_EQ(game->GetRuntimeObject(parent->GetID()), parent);
                EXPECT_FALSE(parent->IsToBeDeleted());
            }
        }
        return count;
    };
    // A lone object the queue of the frame's destructions cannot take
    // stays, unmarked, and is said.
    Object *lone = game->CreateRuntimeObject(nullptr, kAuto);
    ASSERT_NE(lone, nullptr);
    Lines().clear();
    Memory::FailAllocations(1);
    EXPECT_TRUE(game->DestroyRuntimeObject(lone->GetID(), true, true));
    Memory::FailAllocations(0);
    EXPECT_FALSE(lone->IsToBeDeleted());
    EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount(), 0u);
    EXPECT_EQ(CountLines('W', LogCategory::kDebug, "Runtime object not destroyed: out of memory"), 1);
    game->RunOneFrame();
    EXPECT_EQ(game->GetRuntimeObject(lone->GetID()), lone);
    game->DestroyAllRuntimeObjects();

    // Made, or not at all.
    uint32_t refused = 0;
    for (uint32_t after = 0; after < 400; ++after) {
        Lines().clear();
        Memory::FailAllocations(1, after);
        Object *made = game->CreateRuntimeObject(tree, kAuto);
        Memory::FailAllocations(0);
        if (made == nullptr) {
            ++refused;
            EXPECT_EQ(game->GetRuntimeObjectCount(), 0u) << after;
            EXPECT_EQ(WarningsStartingWith("Could not create a runtime object"), 1) << after;
            continue;
        }
        // Each object made, sub-objects too, is in the table.
        uint32_t count = 0;
        std::vector<Object const *> pending{made};
        while (!pending.empty()) {
            Object const *object = pending.back();
            pending.pop_back();
            EXPECT_EQ(game->GetRuntimeObject(object->GetID()), object) << after;
            ++count;
            for (uint32_t i = 0; i < object->GetChildCount(); ++i)
                pending.push_back(object->GetChildAt(i));
        }
        EXPECT_EQ(game->GetRuntimeObjectCount(), count) << after;
        EXPECT_EQ(left(false), count);
        game->DestroyAllRuntimeObjects();
    }
    EXPECT_GT(refused, 0u);

    // Destroyed, or what stays on its own.
    for (bool deferred : {false, true}) {
        uint32_t cut = 0;
        for (uint32_t after = 0; after < 200; ++after) {
            Object *made = game->CreateRuntimeObject(tree, kAuto);
            ASSERT_NE(made, nullptr);
            ASSERT_EQ(game->GetRuntimeObjectCount(), 8u);
            Lines().clear();
            Memory::FailAllocations(1, after);
            EXPECT_TRUE(game->DestroyRuntimeObject(made->GetID(), deferred, true));
            Memory::FailAllocations(0);
            uint32_t const stayed = left(deferred);
            cut += stayed > 0 ? 1 : 0;
            EXPECT_EQ(WarningsStartingWith("Runtime object"), stayed > 0 ? 1 : 0) << after;
            if (deferred) {
                EXPECT_EQ(game->GetPendingRuntimeObjectDestructionCount() + stayed, 8u) << after;
                game->RunOneFrame();
            }
            EXPECT_EQ(game->GetRuntimeObjectCount(), stayed) << after;
            game->DestroyAllRuntimeObjects();
        }
        EXPECT_GT(cut, 0u) << deferred;
    }
}

// Every runtime object goes when the game ends or its scene is unloaded,
// whatever holds what: one top holding all the others (a model of many
// sub-objects), tops each holding one object made after all of them, and a
// chain. Array entries are counted as they move. Taken from the front of
// the table, each object moved the keys and the values of all the ones
// after it: n (n - 1) in all, 39,800 for 200 and 3,998,000 for 2,000.
// Taken from the end, an object moves nothing in the table, and an object
// leaving its group is the group's last one (made after the others, its
// number is higher) or its group went before it: one entry an object at
// most is allowed for what else closes a gap (the scene's tables, in the
// frame that unloads it).
TEST_F(GameRuntimeObjects, AllGoWithoutMovingTheOthers)
{
    ObjectModel *link = nullptr;
    ASSERT_NE(Memory::New(link, String("Link"), uint32_t(Object::kTypeGroup)), nullptr);
    enum Shape
    {
        kOneTop,
        kTopsThenOnes,
        kChain
    };
    game->AddReferencedScene("Track", 0);
    Scene *track = game->GetReferencedScene("Track");
    ASSERT_NE(track, nullptr);
    for (bool unload : {false, true})
        for (Shape shape : {kOneTop, kTopsThenOnes, kChain})
            for (uint32_t count : {200u, 2000u}) {
                SCOPED_TRACE(std::to_string(shape) + (unload ? " unloaded " : " ended ") +
                             std::to_string(count));
                ASSERT_TRUE(game->LoadAllReferencedScenes());
                std::vector<Object *> made;
                if (shape == kChain) {
                    Object *top = nullptr;
                    ASSERT_NE(MakeRuntimeChain(link, count, top), nullptr);
                    for (uint32_t i = 0; i < count; ++i)
                        made.push_back(game->GetRuntimeObject(top->GetID() + i));
                } else {
                    uint32_t const tops = shape == kOneTop ? 1 : count / 2;
                    for (uint32_t i = 0; i < count; ++i)
                        made.push_back(game->CreateRuntimeObject(i < tops ? link : nullptr, kAuto));
                    for (uint32_t i = tops; i < count; ++i)
                        ASSERT_TRUE(made[i % tops]->GetGroupAttributes()->AddSubObject(made[i], false));
                }
                ASSERT_EQ(game->GetRuntimeObjectCount(), count);
                for (Object *object : made) {
                    ASSERT_NE(object, nullptr);
                    object->AddRef();
                    if (unload)
                        track->AddObject(object, false);
                }
                if (unload)
                    game->UnloadReferencedScene(track->GetID());
                uint64_t const before = ArrayWork::Get();
                if (unload)
                    game->RunOneFrame();
                else
                    game->DestroyAllRuntimeObjects();
                uint64_t const work = ArrayWork::Get() - before;
                EXPECT_LE(work, uint64_t(count));
                EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
                for (Object *object : made) {
                    EXPECT_FALSE(object->HasParent());
                    EXPECT_EQ(object->GetRefCount(), 1u) << "only the test holds it";
                    object->Release();
                }
                game->DestroyAllRuntimeObjects();
            }
    link->Release();
}

// n runtime objects destroyed at once in no order of their ids (the i-th
// destroyed is the (7919 i mod n)-th made). Entries moved and index steps
// are counted: a removal moves no entry of the table, and two blocks joined
// move at most a block of 64 once 48 or more removals emptied them, so one
// entry an object bounds them, as for the objects' other lists. One sorted
// array moved every entry on the shorter side of each one, about n/4 of them
// in each of the two arrays.
TEST_F(GameRuntimeObjects, ObjectsDestroyedInAnyOrderMoveFewOthers)
{
    for (uint32_t const n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < n; ++i) {
            Object *object = game->CreateRuntimeObject(nullptr, kAuto);
            ASSERT_NE(object, nullptr);
            ids.push_back(object->GetID());
        }
        auto work = [] { return ArrayWork::Get() + LiveSlotRanks::GetLookupSteps(); };
        uint64_t const before = work();
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(game->DestroyRuntimeObject(ids[uint64_t(i) * 7919 % n], false, true));
        EXPECT_LE(work() - before, uint64_t(n));
        EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    }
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

    // A runtime object of another scene hung under one of the scene that
    // goes leaves its group and stays.
    ObjectModel *link = nullptr;
    ASSERT_NE(Memory::New(link, String("Link"), uint32_t(Object::kTypeGroup)), nullptr);
    EXPECT_TRUE(game->LoadAllReferencedScenes());
    Object *trailer = game->CreateRuntimeObject(link, kAuto);
    Object *load = game->CreateRuntimeObject(nullptr, kAuto);
    link->Release();
    ASSERT_TRUE(trailer != nullptr && load != nullptr);
    ASSERT_TRUE(trailer->GetGroupAttributes()->AddSubObject(load, true));
    track->AddObject(trailer, false);
    garage->AddObject(load, false);
    game->UnloadReferencedScene(track->GetID());
    game->RunOneFrame();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    EXPECT_EQ(game->GetRuntimeObject(load->GetID()), load);
    EXPECT_FALSE(load->HasParent());

    // A scene a local user is in stays.
    game->GetCurrentPlayer()->SetScene(garage);
    game->UnloadReferencedScene(garage->GetID());
    game->RunOneFrame();
    EXPECT_TRUE(garage->IsLoaded());
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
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

// Models forced and let go in any order: each is held once by the list
// while forced, and let go once when it is no longer.
TEST_F(GameRuntimeObjects, ModelsForcedAndLetGoInAnyOrderAreHeldOnceEach)
{
    std::vector<ObjectModel *> models;
    for (char const *name : {"A", "B", "C", "D"}) {
        ObjectModel *model = nullptr;
        ASSERT_NE(Memory::New(model, String(name), 0u), nullptr);
        kernel->GetObjectModelFactory()->AddObjectModel(model);
        models.push_back(model);
    }
    struct Step
    {
        char const *pName;
        bool bForce;
        uint32_t iCount;
    };
    // The count of forced models after each step.
    Step const steps[] = {{"A", true, 1},  {"B", true, 2},  {"C", true, 3},  {"B", true, 3},
                          {"B", false, 2}, {"B", false, 2}, {"D", true, 3},  {"A", false, 2},
                          {"B", true, 3},  {"D", false, 2}, {"C", false, 1}, {"B", false, 0}};
    for (Step const &step : steps) {
        game->ForceObjectModelToBeLoaded(step.pName, step.bForce);
        EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), step.iCount) << step.pName << step.bForce;
    }
    // The test and the factory hold each model once more.
    for (ObjectModel *model : models) {
        EXPECT_EQ(model->GetRefCount(), 2u) << model->GetName().GetBuffer();
        model->Release();
    }
    game->ForceObjectModelToBeLoaded("A", true);
    game->ForceObjectModelToBeLoaded("C", true);
    EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), 2u);
    game->RemoveAllObjectModelsForcedToBeLoaded();
    EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), 0u);
    game->ForceObjectModelToBeLoaded("C", true);
    EXPECT_EQ(game->GetObjectModelForcedToBeLoadedCount(), 1u);
}

// Resources forced and let go in any order: each is held once by the list
// while forced, by the type and name it was loaded under, and let go once
// when it is no longer; a name without a file lists nothing.
TEST_F(GameRuntimeObjects, ResourcesForcedAndLetGoInAnyOrderAreHeldOnceEach)
{
    oSceneFolder.Put("Resources/AIModels/.keep");
    std::vector<Resource *> held;
    std::vector<uint32_t> alone;
    for (char const *name : {"A", "B", "C"}) {
        AIModel *brain = nullptr;
        ASSERT_TRUE(AIModel::Create(&brain));
        brain->SetName(name);
        ASSERT_TRUE(brain->Save(""));
        brain->Release();
        Resource *resource = kernel->GetResourceFactory()->GetResource(Resource::kTypeAIModel, name);
        ASSERT_NE(resource, nullptr) << name;
        held.push_back(resource);
        alone.push_back(resource->GetRefCount());
    }
    struct Step
    {
        Resource::Type eType;
        char const *pName;
        bool bForce;
        uint32_t iCount;
    };
    // The count of forced resources after each step.
    Step const steps[] = {{Resource::kTypeAIModel, "A", true, 1},    {Resource::kTypeAIModel, "B", true, 2},
                          {Resource::kTypeAIModel, "A", true, 2},    {Resource::kTypeMesh, "A", false, 2},
                          {Resource::kTypeAIModel, "A", false, 1},   {Resource::kTypeAIModel, "A", false, 1},
                          {Resource::kTypeAIModel, "Gone", true, 1}, {Resource::kTypeAIModel, "C", true, 2},
                          {Resource::kTypeAIModel, "A", true, 3},    {Resource::kTypeAIModel, "B", false, 2}};
    for (Step const &step : steps) {
        game->ForceResourceToBeLoaded(step.eType, step.pName, step.bForce);
        EXPECT_EQ(game->GetResourceForcedToBeLoadedCount(), step.iCount) << step.pName << step.bForce;
    }
    // "A" and "C" are held once more by the list, "B" no longer.
    uint32_t const more[] = {1, 0, 1};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(held[i]->GetRefCount(), alone[i] + more[i]) << i;
    game->ForceResourceToBeLoaded(Resource::kTypeAIModel, "C", false);
    EXPECT_EQ(game->GetResourceForcedToBeLoadedCount(), 1u);
    EXPECT_EQ(held[2]->GetRefCount(), alone[2]);
    game->RemoveAllResourcesForcedToBeLoaded();
    EXPECT_EQ(game->GetResourceForcedToBeLoadedCount(), 0u);
    EXPECT_EQ(held[0]->GetRefCount(), alone[0]);
    game->ForceResourceToBeLoaded(Resource::kTypeAIModel, "A", true);
    EXPECT_EQ(game->GetResourceForcedToBeLoadedCount(), 1u);
    game->RemoveAllResourcesForcedToBeLoaded();
    for (Resource *resource : held)
        resource->Release();
}

// Forcing a model or a resource when memory runs out at any point lists it
// or leaves no trace: forcing it again then lists it, and letting it go
// takes it off and gives back the list's reference.
TEST_F(GameRuntimeObjects, ForcingWhenMemoryRunsOutListsOrLeavesNoTrace)
{
    kernel->GetObjectModelFactory()->AddObjectModel(group);
    oSceneFolder.Put("Resources/AIModels/.keep");
    AIModel *brain = nullptr;
    ASSERT_TRUE(AIModel::Create(&brain));
    brain->SetName("Brain");
    ASSERT_TRUE(brain->Save(""));
    brain->Release();
    Resource *resource = kernel->GetResourceFactory()->GetResource(Resource::kTypeAIModel, "Brain");
    ASSERT_NE(resource, nullptr);
    struct Kind
    {
        char const *pName;
        std::function<void(bool)> force;
        std::function<uint32_t()> count;
        std::function<uint32_t()> references;
        std::function<void()> clear;
    };
    Kind const kinds[] = {
        {"model", [&](bool on) { game->ForceObjectModelToBeLoaded("Convoy", on); },
         [&] { return game->GetObjectModelForcedToBeLoadedCount(); }, [&] { return group->GetRefCount(); },
         [&] { game->RemoveAllObjectModelsForcedToBeLoaded(); }},
        {"resource", [&](bool on) { game->ForceResourceToBeLoaded(Resource::kTypeAIModel, "Brain", on); },
         [&] { return game->GetResourceForcedToBeLoadedCount(); }, [&] { return resource->GetRefCount(); },
         [&] { game->RemoveAllResourcesForcedToBeLoaded(); }},
    };
    for (Kind const &kind : kinds) {
        uint32_t const alone = kind.references();
        uint32_t refused = 0;
        for (uint32_t after = 0; after < 20; ++after) {
            Memory::FailAllocations(1, after);
            kind.force(true);
            Memory::FailAllocations(0);
            uint32_t const listed = kind.count();
            ASSERT_LE(listed, 1u) << kind.pName << after;
            refused += listed == 0 ? 1 : 0;
            EXPECT_EQ(kind.references(), alone + listed) << kind.pName << after;
            kind.force(true);
            EXPECT_EQ(kind.count(), 1u) << kind.pName << after;
            EXPECT_EQ(kind.references(), alone + 1) << kind.pName << after;
            kind.force(false);
            EXPECT_EQ(kind.count(), 0u) << kind.pName << after;
            EXPECT_EQ(kind.references(), alone) << kind.pName << after;
            // The lists start empty again, without memory.
            kind.clear();
        }
        EXPECT_GT(refused, 0u) << kind.pName;
    }
    resource->Release();
}

} // namespace Tovarin::EngineCore::KernelTest
