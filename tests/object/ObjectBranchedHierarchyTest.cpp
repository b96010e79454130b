// The hierarchy walks over a tree with several sub-objects at several
// levels, where what one branch hands up or down must reach its parent and
// its own sub-objects, and nothing beside them, whichever place the branch
// has among its siblings.

#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/Transform.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/controllers/DYNController.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::ObjectBranchedHierarchyTests {
namespace {

using Names = std::set<std::string>;

constexpr auto kParent = Transform::kSpaceParent;

// root
//  +- a (10, 0, 0)
//  |   +- a1 (0, 10, 0)
//  |   |   +- a1x (0, 0, 10)
//  |   |   +- a1y (0, 0, -10)
//  |   +- a2 (0, -10, 0)
//  +- b (-10, 0, 0)
//  |   +- b1 (0, 10, 0)
//  |   +- b2 (0, -10, 0)
//  +- c (0, 0, 20)
// Places are in the parent's space; every object has a dynamics controller,
// which notes each update that reaches it.
struct Tree
{
    std::map<std::string, Object *> objects;
    std::vector<std::string> order; // parents before their sub-objects

    Object *operator[](std::string const &name) const { return objects.at(name); }

    void Add(char const *name, char const *parent, Vector3 const &place, bool group)
    {
        Object *object =
            ObjectFactory::CreateObjectInCurrentFactory(group ? Object::kTypeGroup : Object::kTypeDummy, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateDYNController());
        object->GetTransform().SetTranslation(place, kParent);
        if (parent != nullptr) {
            ASSERT_TRUE(objects.at(parent)->GetGroupAttributes()->AddSubObject(object, false));
            object->Release();
        }
        objects[name] = object;
        order.push_back(name);
    }

    Tree()
    {
        Add("root", nullptr, Vector3(0.0f, 0.0f, 0.0f), true);
        Add("a", "root", Vector3(10.0f, 0.0f, 0.0f), true);
        Add("a1", "a", Vector3(0.0f, 10.0f, 0.0f), true);
        Add("a1x", "a1", Vector3(0.0f, 0.0f, 10.0f), false);
        Add("a1y", "a1", Vector3(0.0f, 0.0f, -10.0f), false);
        Add("a2", "a", Vector3(0.0f, -10.0f, 0.0f), false);
        Add("b", "root", Vector3(-10.0f, 0.0f, 0.0f), true);
        Add("b1", "b", Vector3(0.0f, 10.0f, 0.0f), false);
        Add("b2", "b", Vector3(0.0f, -10.0f, 0.0f), false);
        Add("c", "root", Vector3(0.0f, 0.0f, 20.0f), false);
        // Placed and parented, up to date, with no update noted.
        objects.at("root")->Update(true);
        Updated();
    }
    ~Tree()
    {
        if (objects.count("root") != 0)
            objects.at("root")->Release();
    }

    // The objects an update reached since the last call.
    Names Updated()
    {
        Names names;
        for (auto const &[name, object] : objects) {
            DYNController *dynamics = object->GetDYNController();
            if ((dynamics->GetPendingChanges() & DYNController::kChangeObjectMoved) != 0)
                names.insert(name);
            dynamics->ClearPendingChanges();
        }
        return names;
    }

    template <class Test> Names Those(Test test) const
    {
        Names names;
        for (auto const &[name, object] : objects)
            if (test(object))
                names.insert(name);
        return names;
    }
    Names OutOfDateTransforms() const
    {
        return Those([](Object const *o) { return !o->GetTransform().IsUpToDate(); });
    }
    Names OutOfDateVolumes() const
    {
        return Those([](Object const *o) { return !o->AreBoundingVolumesUpToDate(); });
    }
    Names NeverActive() const
    {
        return Those([](Object const *o) { return o->IsNeverActive(); });
    }
};

Names const kAll = {"root", "a", "a1", "a1x", "a1y", "a2", "b", "b1", "b2", "c"};

void ExpectBox(Object const *object, Vector3 const &min, Vector3 const &max)
{
    EXPECT_EQ(object->GetBoundingBox().GetMin(), min);
    EXPECT_EQ(object->GetBoundingBox().GetMax(), max);
}

// Each case moves some objects 100 up z and updates from the top. An update
// reaches the moved objects, everything below them, and every group above
// them; the siblings of a moved object stay as they are. The top's box
// encloses the unit boxes of the six leaves, at global places worked from
// the table above: a1x (10, 10, 10), a1y (10, 10, -10), a2 (10, -10, 0),
// b1 (-10, 10, 0), b2 (-10, -10, 0), c (0, 0, 20), each raised with what
// moved above it.
TEST(ObjectBranchedHierarchy, AnUpdateReportsAndReachesWhatMovedWhereverItSits)
{
    struct Case
    {
        char const *what;
        std::vector<char const *> moved;
        bool force;
        Names updated;
        Vector3 min;
        Vector3 max;
    } const cases[] = {
        {"nothing moved", {}, false, {}, Vector3(-10.5f, -10.5f, -10.5f), Vector3(10.5f, 10.5f, 20.5f)},
        {"forced", {}, true, kAll, Vector3(-10.5f, -10.5f, -10.5f), Vector3(10.5f, 10.5f, 20.5f)},
        {"first leaf of the first branch",
         {"a1x"},
         false,
         {"root", "a", "a1", "a1x"},
         Vector3(-10.5f, -10.5f, -10.5f),
         Vector3(10.5f, 10.5f, 110.5f)},
        {"first group, with all below it",
         {"a"},
         false,
         {"root", "a", "a1", "a1x", "a1y", "a2"},
         Vector3(-10.5f, -10.5f, -0.5f),
         Vector3(10.5f, 10.5f, 110.5f)},
        {"middle group",
         {"a1"},
         false,
         {"root", "a", "a1", "a1x", "a1y"},
         Vector3(-10.5f, -10.5f, -0.5f),
         Vector3(10.5f, 10.5f, 110.5f)},
        {"first leaf of the middle branch",
         {"b1"},
         false,
         {"root", "b", "b1"},
         Vector3(-10.5f, -10.5f, -10.5f),
         Vector3(10.5f, 10.5f, 100.5f)},
        {"last leaf of a first branch",
         {"a2"},
         false,
         {"root", "a", "a2"},
         Vector3(-10.5f, -10.5f, -10.5f),
         Vector3(10.5f, 10.5f, 100.5f)},
        {"two branches",
         {"a1y", "b1"},
         false,
         {"root", "a", "a1", "a1y", "b", "b1"},
         Vector3(-10.5f, -10.5f, -0.5f),
         Vector3(10.5f, 10.5f, 100.5f)},
        {"the last sub-object",
         {"c"},
         false,
         {"root", "c"},
         Vector3(-10.5f, -10.5f, -10.5f),
         Vector3(10.5f, 10.5f, 120.5f)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        Object *root = tree["root"];
        for (char const *name : c.moved)
            tree[name]->GetTransform().Translate(Vector3(0.0f, 0.0f, 100.0f), kParent);
        EXPECT_EQ(root->Update(c.force), !c.updated.empty());
        EXPECT_EQ(tree.Updated(), c.updated);
        ExpectBox(root, c.min, c.max);
        EXPECT_TRUE(root->IsUpToDate(true));
        EXPECT_TRUE(tree.OutOfDateVolumes().empty());
        // Nothing is left for a second update to do.
        EXPECT_FALSE(root->Update(false));
        EXPECT_TRUE(tree.Updated().empty());
    }
}

// An update that starts below the top leaves the rest of the tree alone,
// and one that starts at a deep object's top reaches it.
TEST(ObjectBranchedHierarchy, AnUpdateCoversTheObjectItStartsFromAndWhatIsBelow)
{
    Tree tree;
    tree["b1"]->GetTransform().Translate(Vector3(0.0f, 0.0f, 1.0f), kParent);
    tree["a1x"]->GetTransform().Translate(Vector3(0.0f, 0.0f, 1.0f), kParent);
    EXPECT_TRUE(tree["a"]->Update(false));
    EXPECT_EQ(tree.Updated(), (Names{"a", "a1", "a1x"}));
    EXPECT_EQ(tree.OutOfDateTransforms(), Names{"b1"});
    EXPECT_TRUE(tree["b2"]->UpdateTopLevelParent(false));
    EXPECT_EQ(tree.Updated(), (Names{"root", "b", "b1"}));
    ExpectBox(tree["b"], Vector3(-10.5f, -10.5f, -0.5f), Vector3(-9.5f, 10.5f, 1.5f));
}

// Whether a hierarchy is up to date depends on every object in it: one out
// of date anywhere, first or last among its siblings, makes the top's answer
// false; the top's own answer only looks at itself.
TEST(ObjectBranchedHierarchy, AHierarchyIsUpToDateOnlyWhenEveryObjectInItIs)
{
    for (std::string const name : {"root", "a", "a1", "a1x", "a1y", "a2", "b", "b1", "b2", "c"}) {
        SCOPED_TRACE(name);
        Tree tree;
        Object *root = tree["root"];
        ASSERT_TRUE(root->IsUpToDate(true));
        tree[name]->GetTransform().Translate(Vector3(1.0f, 0.0f, 0.0f), kParent);
        EXPECT_FALSE(root->IsUpToDate(true));
        EXPECT_EQ(root->IsUpToDate(false), name != "root");
        EXPECT_FALSE(tree[name]->IsUpToDate(false));
        // A branch beside the moved object is still up to date.
        EXPECT_EQ(tree["b"]->IsUpToDate(true), name[0] != 'b' && name != "root");
        ASSERT_TRUE(root->Update(false));

        // Volumes alone: a mark on a sub-object reaches its groups too.
        tree[name]->InvalidateBoundingVolumes(false);
        EXPECT_FALSE(root->IsUpToDate(false));
        EXPECT_FALSE(root->IsUpToDate(true));
        // Marks go up, not down: a1's branch is out of date only when the mark
        // started in it.
        EXPECT_EQ(tree["a1"]->IsUpToDate(true), name.rfind("a1", 0) != 0);
    }
}

// Marks on the volumes go up to every group above and, when asked, down to
// everything below, and nowhere else; bringing the volumes up to date
// reaches every marked object, sub-objects before their groups.
TEST(ObjectBranchedHierarchy, VolumeMarksReachTheBranchAndItsGroupsOnly)
{
    struct Case
    {
        char const *name;
        bool children;
        Names marked;
    } const cases[] = {
        {"a1x", false, {"root", "a", "a1", "a1x"}},
        {"a1x", true, {"root", "a", "a1", "a1x"}},
        {"a", false, {"root", "a"}},
        {"a", true, {"root", "a", "a1", "a1x", "a1y", "a2"}},
        {"a1", true, {"root", "a", "a1", "a1x", "a1y"}},
        {"b", true, {"root", "b", "b1", "b2"}},
        {"b2", false, {"root", "b", "b2"}},
        {"root", true, kAll},
        {"root", false, {"root"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.children ? " and below" : ""));
        Tree tree;
        tree[c.name]->InvalidateBoundingVolumes(c.children);
        EXPECT_EQ(tree.OutOfDateVolumes(), c.marked);
        tree["root"]->UpdateBoundingVolumes();
        EXPECT_TRUE(tree.OutOfDateVolumes().empty());
    }

    // A leaf whose transform was brought up to date on its own: marking its
    // volumes and bringing them up to date from the top moves the boxes of
    // each group above it, however many siblings follow it.
    Tree tree;
    for (char const *name : {"a1x", "b1"}) {
        Transform &transform = tree[name]->GetTransform();
        transform.Translate(Vector3(0.0f, 0.0f, 50.0f), kParent);
        transform.Update();
        tree[name]->InvalidateBoundingVolumes(false);
    }
    tree["root"]->UpdateBoundingVolumes();
    EXPECT_TRUE(tree.Updated().empty());
    ExpectBox(tree["a1x"], Vector3(9.5f, 9.5f, 59.5f), Vector3(10.5f, 10.5f, 60.5f));
    ExpectBox(tree["a1"], Vector3(9.5f, 9.5f, -10.5f), Vector3(10.5f, 10.5f, 60.5f));
    ExpectBox(tree["a"], Vector3(9.5f, -10.5f, -10.5f), Vector3(10.5f, 10.5f, 60.5f));
    ExpectBox(tree["b"], Vector3(-10.5f, -10.5f, -0.5f), Vector3(-9.5f, 10.5f, 50.5f));
    ExpectBox(tree["root"], Vector3(-10.5f, -10.5f, -10.5f), Vector3(10.5f, 10.5f, 60.5f));
}

// The never-active mark goes to everything below when asked, from any
// object, and to nothing beside it.
TEST(ObjectBranchedHierarchy, TheNeverActiveMarkGoesToEverythingBelow)
{
    Tree tree;
    tree["a"]->SetNeverActive(true, true);
    EXPECT_EQ(tree.NeverActive(), (Names{"a", "a1", "a1x", "a1y", "a2"}));
    tree["root"]->SetNeverActive(true, false);
    EXPECT_EQ(tree.NeverActive(), (Names{"root", "a", "a1", "a1x", "a1y", "a2"}));
    tree["b"]->SetNeverActive(true, true);
    tree["c"]->SetNeverActive(true, true);
    EXPECT_EQ(tree.NeverActive(), kAll);
    tree["a1"]->SetNeverActive(false, true);
    EXPECT_EQ(tree.NeverActive(), (Names{"root", "a", "a2", "b", "b1", "b2", "c"}));
    tree["root"]->SetNeverActive(false, true);
    EXPECT_TRUE(tree.NeverActive().empty());
}

// A transform marked out of date takes everything below it along, down
// every branch, and nothing beside or above it; a branch already marked is
// passed over, and its siblings are still reached.
TEST(ObjectBranchedHierarchy, TransformMarksReachEveryBranchBelow)
{
    struct Case
    {
        std::vector<char const *> moved; // in this order
        Names marked;
    } const cases[] = {
        {{"root"}, kAll},
        {{"a"}, {"a", "a1", "a1x", "a1y", "a2"}},
        {{"a1"}, {"a1", "a1x", "a1y"}},
        {{"a1x"}, {"a1x"}},
        {{"b"}, {"b", "b1", "b2"}},
        {{"a1", "a"}, {"a", "a1", "a1x", "a1y", "a2"}},
        {{"a2", "a"}, {"a", "a1", "a1x", "a1y", "a2"}},
        {{"a1x", "root"}, kAll},
        {{"a1y", "b1", "root"}, kAll},
        {{"a", "root"}, kAll},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.moved.front()) + " .. " + c.moved.back());
        Tree tree;
        ASSERT_TRUE(tree.OutOfDateTransforms().empty());
        for (char const *name : c.moved)
            tree[name]->GetTransform().Translate(Vector3(1.0f, 0.0f, 0.0f), kParent);
        EXPECT_EQ(tree.OutOfDateTransforms(), c.marked);
    }
}

} // namespace
} // namespace Tovarin::EngineCore::ObjectBranchedHierarchyTests
