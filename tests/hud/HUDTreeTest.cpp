/*
 * Exercises the HUD tree, the owner of components, actions and timers, through the public calls of
 * HUDTree and HUDElement. The checks cover tags, parent and child links, z-order, focus, the modal
 * stack, validity checks, reset, forwarded input and viewport mapping. Many tests are table
 * driven: a local struct holds one case or step, and a loop applies it to the fixture's tree and
 * compares the outcome. In the step tables the rows build on each other, so their order matters.
 * Expected sibling orders are written as short strings, which the helpers produce by walking the
 * child lists.
 */
#include "HUDTestSupport.h"
#include "foundation/String.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;

namespace {

// What creating, finding and naming one kind of tree object takes.
struct KindCase
{
    // The kind's name as it appears in the tree's warnings, so it is compared as text and is more
    // than a label for the trace.
    char const *sKind;
    // Objects travel as void pointers so that one table can hold three unrelated types.
    std::function<void const *(HUDTree *, char const *)> create;
    std::function<void const *(HUDTree *, char const *)> find;
    // Casts the pointer back to the kind's own type, so it may be given only an object that came
    // from create or find of the same row.
    std::function<char const *(HUDTree *, void const *)> tagOf;
    std::function<uint32_t(HUDTree *)> count;
};

// Builds one row for each kind of object, with lambdas that forward to the matching tree calls. A
// test that loops over the rows holds all kinds to the same rules; a new kind needs a new row here
// and no new test code.
std::vector<KindCase> Kinds()
{
    return {
        {"component",
         [](HUDTree *t, char const *tag) { return t->CreateElement(HUDElement::kTypeLabel, tag); },
         [](HUDTree *t, char const *tag) { return t->GetElementFromTag(tag); },
         [](HUDTree *t, void const *o) { return t->GetElementTag(static_cast<HUDElement const *>(o)); },
         [](HUDTree *t) { return t->GetElementCount(); }},
        {"action", [](HUDTree *t, char const *tag) { return t->CreateAction(tag); },
         [](HUDTree *t, char const *tag) { return t->GetActionFromTag(tag); },
         [](HUDTree *t, void const *o) { return t->GetActionTag(static_cast<HUDAction const *>(o)); },
         [](HUDTree *t) { return t->GetActionCount(); }},
        {"timer", [](HUDTree *t, char const *tag) { return t->CreateTimer(tag); },
         [](HUDTree *t, char const *tag) { return t->GetTimerFromTag(tag); },
         [](HUDTree *t, void const *o) { return t->GetTimerTag(static_cast<HUDTimer const *>(o)); },
         [](HUDTree *t) { return t->GetTimerCount(); }},
    };
}

// Spells the top-level order as letters, where the letter is the position in names: if the tree
// lists names[1] and then names[0], the result is "ba". A top-level component that is not in names
// adds no letter, so a short string can also mean that one was left out of names.
std::string Order(HUDTree const *tree, std::vector<HUDElement *> const &names)
{
    std::string order;
    for (uint32_t i = 0; i < tree->GetTopLevelElementCount(); ++i)
        for (size_t n = 0; n < names.size(); ++n)
            if (tree->GetTopLevelElementAt(i) == names[n])
                order += char('a' + n);
    return order;
}

// Does the same as Order for the direct children of one container; grandchildren do not show up in
// the result.
std::string ChildOrder(HUDElement const *parent, std::vector<HUDElement *> const &names)
{
    std::string order;
    for (uint32_t i = 0; i < parent->ContainerGetChildCount(); ++i)
        for (size_t n = 0; n < names.size(); ++n)
            if (parent->ContainerGetChildAt(i) == names[n])
                order += char('a' + n);
    return order;
}

} // namespace

TEST_F(HUDTrees, TagsNameOneObjectOfEachKindAndADuplicateCreatesNothing)
{
    // The rows run on the same tree and reuse the same tags, which also proves that a component,
    // an action and a timer can share a tag without clashing.
    for (KindCase const &c : Kinds()) {
        SCOPED_TRACE(c.sKind);
        // Drops what earlier rows logged, because the warnings are compared below as a complete
        // list.
        Lines().clear();
        uint32_t const before = c.count(tree);
        void const *tagged = c.create(tree, "hud.tag");
        ASSERT_NE(tagged, nullptr);
        // A null tag makes an object without a tag, while an empty string is a real tag that can
        // be taken like any other. Both are created here to keep the two cases apart.
        void const *untagged = c.create(tree, nullptr);
        ASSERT_NE(untagged, nullptr);
        void const *empty = c.create(tree, "");
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(c.count(tree), before + 3);

        // Each repeated tag must return null, add nothing to the count and log one warning. The
        // empty tag is refused the second time for the same reason as the other.
        EXPECT_EQ(c.create(tree, "hud.tag"), nullptr);
        EXPECT_EQ(c.create(tree, ""), nullptr);
        EXPECT_EQ(c.count(tree), before + 3);
        std::string const inUse = std::string("Could not create ") + c.sKind + " : tag '%s' already in use";
        std::vector<std::string> const expected = {
            std::string("Could not create ") + c.sKind + " : tag 'hud.tag' already in use",
            std::string("Could not create ") + c.sKind + " : tag '' already in use"};
        EXPECT_EQ(Warnings(), expected);

        EXPECT_EQ(c.find(tree, "hud.tag"), tagged);
        // Lookup is case sensitive. On lookup, unlike on creation, null counts as the empty tag,
        // so it finds the object created with "" and not the untagged one.
        EXPECT_EQ(c.find(tree, "HUD.TAG"), nullptr);
        EXPECT_EQ(c.find(tree, nullptr), empty);
        EXPECT_EQ(c.find(tree, ""), empty);
        EXPECT_STREQ(c.tagOf(tree, tagged), "hud.tag");
        EXPECT_STREQ(c.tagOf(tree, empty), "");
        // An untagged object gives a null tag rather than an empty one, so callers have to be
        // ready for null.
        EXPECT_EQ(c.tagOf(tree, untagged), nullptr);
    }
}

TEST_F(HUDTrees, DestroyingAContainerTakesItsChildrenAndEveryReferenceToThem)
{
    HUDElement *root = tree->CreateElement(HUDElement::kTypeContainer, "root");
    HUDElement *a = tree->CreateElement(HUDElement::kTypeButton, "a");
    HUDElement *inner = tree->CreateElement(HUDElement::kTypeContainer, "inner");
    HUDElement *b = tree->CreateElement(HUDElement::kTypeButton, "b");
    HUDElement *kept = tree->CreateElement(HUDElement::kTypeButton, "kept");
    root->ContainerAddChild(a);
    root->ContainerAddChild(inner);
    inner->ContainerAddChild(b);
    // Only root and kept remain at the top: adding a child to a container takes it off the
    // top-level list.
    ASSERT_EQ(tree->GetTopLevelElementCount(), 2u);
    // A component of zero size cannot hold the focus, so the two buttons need a size before the
    // focused reference can be set on them.
    for (HUDElement *e : {a, b})
        e->SetSize(Vector2(1.0f, 1.0f));

    // Pairs the setter and getter of one reference that the tree keeps to a component, so that the
    // same loop can set them all and later check that all are cleared.
    struct Reference
    {
        char const *sName;
        std::function<void(HUDElement *)> set;
        std::function<HUDElement *()> get;
    };
    // The cursor entry also passes a sub-element and the parameter 3, so that the later checks for
    // none and 0 show a reset and not merely values that were never set.
    Reference const references[] = {
        {"hilighted", [&](HUDElement *e) { tree->SetHilightedElement(e); },
         [&] { return tree->GetHilightedElement(); }},
        {"focused", [&](HUDElement *e) { tree->SetFocusedElement(e); },
         [&] { return tree->GetFocusedElement(); }},
        {"clicked", [&](HUDElement *e) { tree->SetClickedElement(e); },
         [&] { return tree->GetClickedElement(); }},
        {"pressed", [&](HUDElement *e) { tree->SetPressedElement(e); },
         [&] { return tree->GetPressedElement(); }},
        {"previous focus", [&](HUDElement *e) { tree->SetPreviousFocusedElement(e); },
         [&] { return tree->GetPreviousFocusedElement(); }},
        {"under cursor",
         [&](HUDElement *e) { tree->SetUnderCursorElement(e, HUDTree::kSubElementSliderThumb, 3); },
         [&] { return tree->GetUnderCursorElement(); }},
    };
    // Each reference on a child two levels down, then on one level down.
    for (HUDElement *target : {b, a}) {
        for (Reference const &r : references) {
            r.set(target);
            EXPECT_EQ(r.get(), target) << r.sName;
        }
    }
    // After the loop every reference points to a. Moving two of them to b leaves references at
    // both depths when root is destroyed.
    tree->SetFocusedElement(b);
    tree->SetHilightedElement(b);
    // Two entries go on the modal stack, one inside the doomed branch and one outside it.
    // Destroying root must remove the lower entry and leave kept as the active one.
    ASSERT_TRUE(tree->EnterModalLoop(inner));
    ASSERT_TRUE(tree->EnterModalLoop(kept));

    tree->DestroyElement(root);

    // The pointers are dangling here. They may still be passed to IsElementValid, which looks them
    // up in the tree, but must not be dereferenced.
    for (HUDElement const *gone : {root, a, inner, b})
        EXPECT_FALSE(tree->IsElementValid(gone));
    EXPECT_TRUE(tree->IsElementValid(kept));
    EXPECT_EQ(tree->GetElementCount(), 1u);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 1u);
    EXPECT_EQ(tree->GetTopLevelElementAt(0), kept);
    for (char const *tag : {"root", "a", "inner", "b"})
        EXPECT_EQ(tree->GetElementFromTag(tag), nullptr) << tag;
    EXPECT_EQ(tree->GetElementFromTag("kept"), kept);
    for (Reference const &r : references)
        EXPECT_EQ(r.get(), nullptr) << r.sName;
    EXPECT_EQ(tree->GetUnderCursorSubElement(), HUDTree::kSubElementNone);
    EXPECT_EQ(tree->GetUnderCursorSubElementParam(), 0);
    EXPECT_EQ(tree->GetModalElementCount(), 1u);
    EXPECT_EQ(tree->GetActiveModalElement(), kept);
    EXPECT_TRUE(tree->CheckValidity());
}

// Every operation looks a pointer up before it reads it: a destroyed
// component, action or timer is refused (AddressSanitizer watches).
TEST_F(HUDTrees, AStalePointerIsRefusedByEveryOperation)
{
    HUDElement *container = tree->CreateElement(HUDElement::kTypeContainer, "box");
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel, "label");
    HUDElement *element = tree->CreateElement(HUDElement::kTypeButton, "gone");
    HUDAction *action = CreateRunnableAction("gone");
    HUDTimer *timer = tree->CreateTimer("gone");
    // Two components survive this, box and label, both at the top level. The counts of 2 in the
    // table below refer to them.
    tree->DestroyElement(element);
    tree->DestroyAction(action);
    tree->DestroyTimer(timer);

    // One attempted use of a destroyed object. The function performs it and returns true if the
    // tree came through unchanged.
    struct Use
    {
        char const *sName;
        std::function<bool()> refused;
    };
    // The entries run in order on one tree, so each has to leave it as it was for the next one's
    // counts to hold.
    Use const uses[] = {
        {"destroy component again",
         [&] {
             tree->DestroyElement(element);
             return tree->GetElementCount() == 2;
         }},
        {"destroy action again",
         [&] {
             tree->DestroyAction(action);
             return tree->GetActionCount() == 0;
         }},
        {"destroy timer again",
         [&] {
             tree->DestroyTimer(timer);
             return tree->GetTimerCount() == 0;
         }},
        {"valid",
         [&] {
             return !tree->IsElementValid(element) && !tree->IsActionValid(action) &&
                    !tree->IsTimerValid(timer);
         }},
        {"tags",
         [&] {
             return !tree->GetElementTag(element) && !tree->GetActionTag(action) && !tree->GetTimerTag(timer);
         }},
        {"focus", [&] { return tree->SetFocusedElement(element) && tree->GetFocusedElement() == nullptr; }},
        {"modal", [&] { return !tree->EnterModalLoop(element) && tree->GetModalElementCount() == 0; }},
        {"leave modal", [&] { return tree->LeaveModalLoop(element) && tree->GetModalElementCount() == 0; }},
        {"references",
         [&] {
             tree->SetHilightedElement(element);
             tree->SetClickedElement(element);
             tree->SetPressedElement(element);
             tree->SetPreviousFocusedElement(element);
             // Nonzero values are passed for the sub-element and its parameter, so the check for
             // sub-element 0 below shows that a refused component does not leave its details
             // behind.
             tree->SetUnderCursorElement(element, 1, 2);
             return !tree->GetHilightedElement() && !tree->GetClickedElement() &&
                    !tree->GetPressedElement() && !tree->GetPreviousFocusedElement() &&
                    !tree->GetUnderCursorElement() && tree->GetUnderCursorSubElement() == 0;
         }},
        {"z-order",
         [&] {
             tree->OnElementZOrderChanged(element);
             tree->SortChildElementsByZOrder(element, true);
             return tree->GetTopLevelElementCount() == 2;
         }},
        {"add child",
         [&] {
             container->ContainerAddChild(element);
             return container->ContainerGetChildCount() == 0;
         }},
        {"remove child",
         [&] {
             container->ContainerRemoveChild(element);
             return tree->GetTopLevelElementCount() == 2;
         }},
        {"match",
         [&] {
             // The label has never been placed or sized, so a zero position and size mean that
             // nothing was copied from the destroyed button.
             label->MatchElementScreenSpaceCenter(element);
             label->MatchElementScreenSpaceWidth(element);
             label->MatchElementScreenSpaceHeight(element);
             return label->GetPosition() == Vector2(0.0f, 0.0f) && label->GetSize() == Vector2(0.0f, 0.0f);
         }},
        {"call", [&] { return !tree->CallAction(action) && !tree->HasActionRunning(); }},
        {"running", [&] { return !tree->IsActionRunning(action) && !tree->IsActionRunning(nullptr); }},
        {"stop and finish",
         [&] {
             tree->StopAction(action, true);
             tree->FinishAction(action, false);
             // Runs a frame so that a stop or finish that had been accepted would have a chance to
             // act before the check.
             tree->RunOneFrame(0.1f);
             return !tree->HasActionRunning();
         }},
        {"initial action", [&] { return !tree->SetInitialAction(action); }},
    };
    for (Use const &use : uses)
        EXPECT_TRUE(use.refused()) << use.sName;
    // Refusing a stale pointer is silent, unlike refusing a duplicate tag or an impossible parent,
    // which both log a warning.
    EXPECT_TRUE(Warnings().empty());
}

// Siblings are kept in ascending z-order. A component whose value goes up stops before the others
// of its new value, one whose value goes down stops after them, so it moves no further than it has
// to.
TEST_F(HUDTrees, RaisedSiblingsComeFirstAmongEqualsAndLoweredOnesLast)
{
    std::vector<HUDElement *> e;
    for (int i = 0; i < 6; ++i)
        e.push_back(tree->CreateElement(HUDElement::kTypeLabel));
    // Indices into the vector of components, matching the letters that Order prints. The fifth is
    // spelled ee because e is already the name of the vector in this scope.
    enum
    {
        a,
        b,
        c,
        d,
        ee,
        f
    };
    struct Step
    {
        int iWho;
        uint8_t iZ;
        char const *sOrder;
    };
    // Components start at 127, so the first rows all lower a value. Each order follows from the
    // row before it: after "fbcead", where f is 5 and a is 25, raising f to 25 carries it past b,
    // c and e at 20 and stops before a, which gives "bcefad".
    Step const steps[] = {
        {a, 10, "abcdef"}, {b, 20, "abcdef"},  {c, 20, "abcdef"},
        {d, 30, "abcdef"}, {ee, 20, "abcedf"}, // passes d (30) towards the start
        {f, 5, "fabced"},                      // goes to the front
        {a, 25, "fbcead"},                     // raised past b, c, e (20) up to d (30)
        {f, 25, "bcefad"},                     // raised: first among the 25s, before a
        {d, 20, "bcedfa"},                     // lowered: last among the 20s
        {d, 20, "bcedfa"},                     // the same z-order again moves nothing
    };
    for (Step const &s : steps) {
        e[s.iWho]->SetZOrder(s.iZ);
        EXPECT_EQ(Order(tree, e), s.sOrder) << char('a' + s.iWho) << " to " << int(s.iZ);
    }

    // Suspended, nothing moves; the resort then orders by z-order and
    // keeps the order of equals.
    tree->EnableSortingByZOrder(false);
    // With sorting off the values are stored but the list stays put, and the explicit sort below
    // is ignored as well.
    e[c]->SetZOrder(40);
    e[b]->SetZOrder(5);
    e.push_back(tree->CreateElement(HUDElement::kTypeLabel)); // g, 127
    tree->SortElementsByZOrder(false);
    EXPECT_EQ(Order(tree, e), "bcedfag");
    tree->EnableSortingByZOrder(true);
    tree->SortElementsByZOrder(false);
    // The values are now b 5, e and d 20, f and a 25, c 40 and g 127. The pairs with equal values
    // keep the order they had in "bcedfag", hence e before d and f before a.
    EXPECT_EQ(Order(tree, e), "bedfacg");
    // A second sort must change nothing, which would fail if equal values could swap places.
    tree->SortElementsByZOrder(false);
    EXPECT_EQ(Order(tree, e), "bedfacg");

    // Raised above every sibling, a component goes to the very end.
    e[b]->SetZOrder(200);
    EXPECT_EQ(Order(tree, e), "edfacgb");
}

TEST_F(HUDTrees, ARecursiveSortOrdersChildrenAndSortingChildrenOfALabelDoesNothing)
{
    HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer);
    std::vector<HUDElement *> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(tree->CreateElement(HUDElement::kTypeLabel));
        box->ContainerAddChild(kids.back());
    }
    // Sorting is off while the values are set, as otherwise each SetZOrder would move the child at
    // once and leave nothing for the sort to do.
    tree->EnableSortingByZOrder(false);
    uint8_t const z[] = {50, 10, 50, 10};
    for (int i = 0; i < 4; ++i)
        kids[i]->SetZOrder(z[i]);
    EXPECT_EQ(ChildOrder(box, kids), "abcd");
    tree->EnableSortingByZOrder(true);
    // Without the recursive flag only the top-level list is sorted, so the children stay in the
    // order they were added.
    tree->SortElementsByZOrder(false);
    EXPECT_EQ(ChildOrder(box, kids), "abcd");
    // A label has no children to sort. The call must not fall back to sorting the list that the
    // label itself is in.
    tree->SortChildElementsByZOrder(kids[0], true);
    EXPECT_EQ(ChildOrder(box, kids), "abcd");
    tree->SortElementsByZOrder(true);
    // The children a, b, c and d have 50, 10, 50 and 10. Both tens come first and each pair keeps
    // its order, which gives "bdac".
    EXPECT_EQ(ChildOrder(box, kids), "bdac");

    // A child joining a container takes its place by z-order.
    HUDElement *late = tree->CreateElement(HUDElement::kTypeLabel);
    late->SetZOrder(10);
    kids.push_back(late);
    box->ContainerAddChild(late);
    // The new child is the fifth, so it prints as e. With 10 it goes behind b and d, which have
    // the same value, and before a and c with 50.
    EXPECT_EQ(ChildOrder(box, kids), "bdeac");
    // Back at the top level, it takes its place there too: before the box.
    box->ContainerRemoveChild(late);
    ASSERT_EQ(tree->GetTopLevelElementCount(), 2u);
    // The box still has the default 127, so the component with 10 goes in front of it although it
    // came back last.
    EXPECT_EQ(tree->GetTopLevelElementAt(0), late);
    EXPECT_EQ(tree->GetTopLevelElementAt(1), box);
}

namespace {

// The tags of a component's children in their order ("" for the top level),
// one letter or digit pair each, separated by spaces.
std::string TagOrder(HUDTree const *tree, HUDElement const *parent)
{
    // An untagged component shows as "?", which keeps its place visible in the result.
    std::string order;
    uint32_t const count =
        parent != nullptr ? parent->ContainerGetChildCount() : tree->GetTopLevelElementCount();
    for (uint32_t i = 0; i < count; ++i) {
        HUDElement const *e =
            parent != nullptr ? parent->ContainerGetChildAt(i) : tree->GetTopLevelElementAt(i);
        char const *tag = tree->GetElementTag(e);
        order += std::string(i > 0 ? " " : "") + (tag != nullptr ? tag : "?");
    }
    return order;
}

} // namespace

// A recursive sort orders every sibling list of a branched tree, whichever
// place its container has among its own siblings (first, middle, last) and
// however deep; sorting one container's children leaves every list outside
// it as it was. Each list is built in reverse z-order.
TEST_F(HUDTrees, ARecursiveSortReachesEveryBranch)
{
    // One component to build. A parent's row has to come before its children's, because the parent
    // is looked up by tag as soon as the child has been created.
    struct Made
    {
        char const *sTag;
        uint8_t iType;
        char const *sParent;
        uint8_t iZ;
    };
    constexpr uint8_t kBox = HUDElement::kTypeContainer, kList = HUDElement::kTypeList,
                      kLabel = HUDElement::kTypeLabel;
    Made const made[] = {
        {"X", kBox, nullptr, 30}, {"T", kLabel, nullptr, 20}, {"Y", kList, nullptr, 10},
        {"x0", kBox, "X", 30},    {"x1", kLabel, "X", 20},    {"x2", kBox, "X", 10},
        {"a", kLabel, "x0", 2},   {"b", kLabel, "x0", 1},     {"c", kLabel, "x2", 9},
        {"d", kBox, "x2", 5},     {"e", kLabel, "x2", 1},     {"f", kLabel, "d", 7},
        {"g", kLabel, "d", 6},    {"y0", kLabel, "Y", 40},    {"y1", kBox, "Y", 30},
        {"h", kLabel, "y1", 8},   {"i", kLabel, "y1", 3},
    };
    // Keeps every list in the order of the table, so the build really leaves all of them unsorted.
    tree->EnableSortingByZOrder(false);
    for (Made const &m : made) {
        HUDElement *e = tree->CreateElement(m.iType, m.sTag);
        ASSERT_NE(e, nullptr) << m.sTag;
        e->SetZOrder(m.iZ);
        if (m.sParent != nullptr)
            tree->GetElementFromTag(m.sParent)->ContainerAddChild(e);
    }
    // Joins the top level and the six containers that have children into one string, so a single
    // comparison also catches a change in a list that should have been left alone.
    auto orders = [this] {
        std::string all = TagOrder(tree, nullptr);
        for (char const *parent : {"X", "x0", "x2", "d", "Y", "y1"})
            all += std::string(" | ") + parent + ": " + TagOrder(tree, tree->GetElementFromTag(parent));
        return all;
    };
    ASSERT_EQ(orders(), "X T Y | X: x0 x1 x2 | x0: a b | x2: c d e | d: f g | Y: y0 y1 | y1: h i");
    tree->EnableSortingByZOrder(true);

    // Sorts everything below X: its own children, those of x0 and x2, and those of d one level
    // deeper. The top level and the lists under Y must keep their unsorted order.
    tree->SortChildElementsByZOrder(tree->GetElementFromTag("X"), true);
    EXPECT_EQ(orders(), "X T Y | X: x2 x1 x0 | x0: b a | x2: e d c | d: g f | Y: y0 y1 | y1: h i");
    // Now the lists outside X follow. At the top level Y has 10, T 20 and X 30, which gives "Y T
    // X", and the lists under X are already sorted and must stay so.
    tree->SortElementsByZOrder(true);
    EXPECT_EQ(orders(), "Y T X | X: x2 x1 x0 | x0: b a | x2: e d c | d: g f | Y: y1 y0 | y1: i h");
    EXPECT_TRUE(Warnings().empty());
}

// Destroying one branch of a tree takes that branch whole, as deep as it
// goes and whatever its place among its siblings, with the tags and the
// references held on any of it, and leaves the other branches, their
// parent and the tree's other components as they were.
TEST_F(HUDTrees, DestroyingOneBranchLeavesItsSiblingsWhole)
{
    struct Made
    {
        char const *sTag;
        uint8_t iType;
        char const *sParent;
    };
    constexpr uint8_t kBox = HUDElement::kTypeContainer, kList = HUDElement::kTypeList,
                      kLabel = HUDElement::kTypeLabel, kButton = HUDElement::kTypeButton;
    // Parents come before their children here too, for the lookup by tag. The rows also share
    // their index with the vector all, which the validity check below depends on.
    Made const made[] = {
        {"R", kBox, nullptr},  {"K", kLabel, nullptr}, {"r0", kLabel, "R"},  {"r1", kBox, "R"},
        {"r2", kList, "R"},    {"r3", kLabel, "R"},    {"s0", kBox, "r1"},   {"s1", kLabel, "r1"},
        {"s2", kBox, "r1"},    {"t0", kLabel, "s0"},   {"t1", kLabel, "s2"}, {"t2", kBox, "s2"},
        {"u0", kButton, "t2"}, {"l0", kBox, "r2"},     {"m0", kLabel, "l0"},
    };
    std::vector<HUDElement *> all;
    for (Made const &m : made) {
        all.push_back(tree->CreateElement(m.iType, m.sTag));
        ASSERT_NE(all.back(), nullptr) << m.sTag;
        // The size is what lets the button u0 take the focus further down.
        all.back()->SetSize(Vector2(1.0f, 1.0f));
        if (m.sParent != nullptr)
            tree->GetElementFromTag(m.sParent)->ContainerAddChild(all.back());
    }
    HUDElement *list = tree->GetElementFromTag("r2");
    list->ListAddItem(String(), nullptr);
    // The box l0 is now held twice, as a child of the list r2 and as the child of its first item.
    // Destroying the list must take it only once and leave neither link behind.
    list->ListSetItemChildAt(0, 0, tree->GetElementFromTag("l0"));
    ASSERT_EQ(list->ListGetItemChildAt(0, 0), tree->GetElementFromTag("l0"));
    // The references are spread over the branches: u0 and t0 go with r1, and m0 goes with r2.
    tree->SetFocusedElement(tree->GetElementFromTag("u0"));
    tree->SetHilightedElement(tree->GetElementFromTag("t0"));
    tree->SetPressedElement(tree->GetElementFromTag("m0"));
    ASSERT_EQ(tree->GetFocusedElement(), tree->GetElementFromTag("u0"));
    ASSERT_EQ(tree->GetHilightedElement(), tree->GetElementFromTag("t0"));
    ASSERT_EQ(tree->GetPressedElement(), tree->GetElementFromTag("m0"));

    // One destruction, the tags that disappear with it, and the orders expected afterwards. A null
    // sLeftInR means that R itself is gone and has no list to compare.
    struct Step
    {
        char const *sDestroyed;
        std::vector<char const *> gone;
        char const *sTopLevel;
        char const *sLeftInR;
    };
    // Of the 15 components, r1 takes 8 and leaves 7, r2 takes 3 and leaves 4, and R takes the last
    // 3 of its branch, so only K remains.
    Step const steps[] = {
        {"r1", {"r1", "s0", "s1", "s2", "t0", "t1", "t2", "u0"}, "R K", "r0 r2 r3"},
        {"r2", {"r2", "l0", "m0"}, "R K", "r0 r3"},
        {"R", {"R", "r0", "r3"}, "K", nullptr},
    };
    // Holds strings rather than pointers so that std::find compares the text of the tags and not
    // their addresses.
    std::vector<std::string> goneSoFar;
    for (Step const &s : steps) {
        SCOPED_TRACE(s.sDestroyed);
        tree->DestroyElement(tree->GetElementFromTag(s.sDestroyed));
        goneSoFar.insert(goneSoFar.end(), s.gone.begin(), s.gone.end());
        for (Made const &m : made) {
            bool const gone = std::find(goneSoFar.begin(), goneSoFar.end(), m.sTag) != goneSoFar.end();
            // Checks both directions: a destroyed tag must not be found, and a surviving one must
            // still be.
            EXPECT_EQ(tree->GetElementFromTag(m.sTag) == nullptr, gone) << m.sTag;
        }
        for (size_t i = 0; i < all.size(); ++i) {
            bool const gone = std::find(goneSoFar.begin(), goneSoFar.end(), made[i].sTag) != goneSoFar.end();
            // The same check by pointer. The destroyed ones dangle, so they are only passed to the
            // validity lookup and their names are taken from the table.
            EXPECT_EQ(tree->IsElementValid(all[i]), !gone) << made[i].sTag;
        }
        EXPECT_EQ(tree->GetElementCount(), all.size() - goneSoFar.size());
        EXPECT_EQ(TagOrder(tree, nullptr), s.sTopLevel);
        if (s.sLeftInR != nullptr) {
            EXPECT_EQ(TagOrder(tree, tree->GetElementFromTag("R")), s.sLeftInR);
        }
        EXPECT_TRUE(tree->CheckValidity());
    }
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    EXPECT_EQ(tree->GetHilightedElement(), nullptr);
    EXPECT_EQ(tree->GetPressedElement(), nullptr);
}

TEST_F(HUDTrees, ContainmentStaysATree)
{
    HUDElement *outer = tree->CreateElement(HUDElement::kTypeContainer);
    HUDElement *middle = tree->CreateElement(HUDElement::kTypeContainer);
    HUDElement *inner = tree->CreateElement(HUDElement::kTypeContainer);
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *other = tree->CreateElement(HUDElement::kTypeContainer);
    outer->ContainerAddChild(middle);
    middle->ContainerAddChild(inner);
    Lines().clear();

    // Three ways to close a loop: a component into itself, into its grandchild and into its child.
    // Each is refused with a warning and changes no link.
    outer->ContainerAddChild(outer);
    inner->ContainerAddChild(outer);
    inner->ContainerAddChild(middle);
    // A label cannot hold children, so adding to it and removing from it are both refused, each
    // with its own warning.
    label->ContainerAddChild(inner);
    label->ContainerRemoveChild(inner);
    std::vector<std::string> const expected = {
        "Trying to add an element to itself or to one of its children",
        "Trying to add an element to itself or to one of its children",
        "Trying to add an element to itself or to one of its children",
        "Trying to add a child to an element that is not a container",
        "Trying to remove a child from an element that is not a container"};
    EXPECT_EQ(Warnings(), expected);
    EXPECT_EQ(outer->GetParent(), nullptr);
    EXPECT_EQ(middle->GetParent(), outer);
    EXPECT_EQ(inner->GetParent(), middle);
    EXPECT_EQ(inner->ContainerGetChildCount(), 0u);

    // Moving a child from one container to another, and back to the top.
    other->ContainerAddChild(inner);
    EXPECT_EQ(inner->GetParent(), other);
    EXPECT_EQ(middle->ContainerGetChildCount(), 0u);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 3u); // outer, label, other
    other->ContainerRemoveChild(inner);
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 4u);
    // All four have the same z-order, so the returning component goes to the end of the top level.
    EXPECT_EQ(tree->GetTopLevelElementAt(3), inner);
    // The component is no longer a child of other. Removing it again must not put it on the
    // top-level list a second time.
    other->ContainerRemoveChild(inner);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 4u);
}

TEST_F(HUDTrees, FocusGoesOnlyToAFocusableActiveVisibleComponentAndLeavesWithIt)
{
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *button = tree->CreateElement(HUDElement::kTypeButton);
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    button->SetSize(Vector2(1.0f, 1.0f));
    edit->SetSize(Vector2(1.0f, 1.0f));
    EXPECT_FALSE(tree->SetFocusedElement(label));
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);

    // One way to become unfit for the focus, and how to undo it so that the next entry starts from
    // usable components.
    struct Loss
    {
        char const *sName;
        std::function<void(HUDElement *)> take;
        std::function<void(HUDElement *)> give;
    };
    Loss const losses[] = {
        {"hidden", [](HUDElement *e) { e->SetVisible(false); }, [](HUDElement *e) { e->SetVisible(true); }},
        {"inactive", [](HUDElement *e) { e->SetActive(false); }, [](HUDElement *e) { e->SetActive(true); }},
        {"transparent", [](HUDElement *e) { e->SetOpacity(0); }, [](HUDElement *e) { e->SetOpacity(255); }},
        {"zero size", [](HUDElement *e) { e->SetSize(Vector2(0.0f, 0.0f)); },
         [](HUDElement *e) { e->SetSize(Vector2(1.0f, 1.0f)); }},
    };
    for (Loss const &l : losses) {
        SCOPED_TRACE(l.sName);
        ASSERT_TRUE(tree->SetFocusedElement(button));
        // The edit field loses its fitness first while the button has the focus, which shows that
        // only a change to the focused component itself clears the focus here.
        l.take(edit);
        EXPECT_EQ(tree->GetFocusedElement(), button);
        l.take(button);
        EXPECT_EQ(tree->GetFocusedElement(), nullptr);
        EXPECT_FALSE(button->IsFocusableInHierarchy());
        l.give(edit);
        l.give(button);
        EXPECT_TRUE(button->IsFocusableInHierarchy());
    }
    // Setting the focus on a hidden component keeps the old one.
    ASSERT_TRUE(tree->SetFocusedElement(edit));
    button->SetVisible(false);
    EXPECT_FALSE(tree->SetFocusedElement(button));
    EXPECT_EQ(tree->GetFocusedElement(), edit);
    // Passing null is the way to clear the focus, and it counts as success.
    EXPECT_TRUE(tree->SetFocusedElement(nullptr));
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);

    // A hidden ancestor makes a component unfit for the focus.
    HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer);
    box->SetSize(Vector2(1.0f, 1.0f));
    box->ContainerAddChild(edit);
    EXPECT_TRUE(edit->IsFocusableInHierarchy());
    box->SetOpacity(0);
    EXPECT_FALSE(edit->IsFocusableInHierarchy());
}

TEST_F(HUDTrees, TheModalStackHoldsEachComponentOnce)
{
    HUDElement *first = tree->CreateElement(HUDElement::kTypeContainer);
    HUDElement *second = tree->CreateElement(HUDElement::kTypeContainer);
    EXPECT_FALSE(tree->EnterModalLoop(nullptr));
    EXPECT_TRUE(tree->EnterModalLoop(first));
    // A component already on the stack is refused, so leaving once is enough to take it off.
    EXPECT_FALSE(tree->EnterModalLoop(first));
    EXPECT_TRUE(tree->EnterModalLoop(second));
    EXPECT_EQ(tree->GetActiveModalElement(), second);
    // Leaving does not need to follow the order of entering: first lies below second, is taken out
    // from there, and second stays active.
    EXPECT_TRUE(tree->LeaveModalLoop(first));
    EXPECT_EQ(tree->GetModalElementCount(), 1u);
    EXPECT_EQ(tree->GetActiveModalElement(), second);
    // Leaving again still returns true and removes nothing.
    EXPECT_TRUE(tree->LeaveModalLoop(first));
    EXPECT_EQ(tree->GetModalElementCount(), 1u);
    // Neither the stack nor the focus changes the drawing order.
    EXPECT_EQ(tree->GetTopLevelElementAt(0), first);
    EXPECT_EQ(tree->GetTopLevelElementAt(1), second);
}

// Destroying an action empties every slot of the tree that held it, so that
// a later action made at the same address does not run in its place.
TEST_F(HUDTrees, DestroyingAnActionEmptiesTheSlotsThatHeldIt)
{
    HUDElement *button = tree->CreateElement(HUDElement::kTypeButton);
    HUDAction *gone = tree->CreateAction("gone");
    HUDAction *kept = tree->CreateAction("kept");
    HUDTimer *timer = tree->CreateTimer();
    // The same action goes into a button slot, two event handlers and a timer, while the button's
    // other click slot holds a different action that has to survive.
    button->ButtonSetOnClickedAction(gone);
    button->SetEventHandlerOnMouseEnter(gone);
    button->SetEventHandlerOnKeyUp(gone);
    button->ButtonSetOnClickAction(kept);
    timer->SetOnTickAction(gone);
    tree->DestroyAction(gone);
    EXPECT_EQ(button->ButtonGetOnClickedAction(), nullptr);
    EXPECT_EQ(button->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter), nullptr);
    EXPECT_EQ(button->GetEventHandler(HUDElement::kEventHandlerOnKeyUp), nullptr);
    EXPECT_EQ(timer->GetOnTickAction(), nullptr);
    EXPECT_EQ(button->ButtonGetOnClickAction(), kept);
    EXPECT_TRUE(tree->CheckValidity());
}

// References to actions the tree does not hold (here another tree's) are
// reported, and left as they are.
TEST_F(HUDTrees, CheckValidityReportsStaleReferencesWithoutRepairingThem)
{
    HUDTree *other = nullptr;
    // A second tree is needed because destroying an action in its own tree empties the slots that
    // hold it, so no stale reference would be left to report. An action of another tree is live
    // memory that this tree does not know.
    ASSERT_NE(Memory::New(other), nullptr);
    HUDElement *button = tree->CreateElement(HUDElement::kTypeButton);
    HUDAction *gone = other->CreateAction("gone");
    HUDAction *kept = tree->CreateAction("kept");
    HUDTimer *timer = tree->CreateTimer();
    EXPECT_TRUE(tree->CheckValidity());
    button->ButtonSetOnClickedAction(gone);
    button->SetEventHandlerOnMouseEnter(gone);
    button->SetEventHandlerOnKeyUp(gone); // not among the checked handlers
    button->ButtonSetOnClickAction(kept);
    timer->SetOnTickAction(gone);
    Lines().clear();

    EXPECT_FALSE(tree->CheckValidity());
    // The button gives two warnings, one for the clicked action and one for the mouse enter
    // handler, and the timer gives one. The numbers are positions in the tree's own lists, both 0
    // here.
    std::vector<std::string> const expected = {"Component 0 is referencing an action that has been destroyed",
                                               "Component 0 is referencing an action that has been destroyed",
                                               "Timer 0 is referencing an action that has been destroyed"};
    EXPECT_EQ(Warnings(), expected);
    EXPECT_EQ(button->ButtonGetOnClickedAction(), gone);
    // A call through the stale reference does nothing.
    EXPECT_FALSE(tree->CallAction(button->ButtonGetOnClickedAction()));

    // The same slot means nothing to a label: it is not checked.
    button->SetType(HUDElement::kTypeLabel);
    button->SetEventHandlerOnMouseEnter(nullptr);
    timer->SetOnTickAction(nullptr);
    EXPECT_TRUE(tree->CheckValidity());
    // The foreign action belongs to this tree, so it is released only after the last check.
    other->Release();
}

TEST_F(HUDTrees, ResetEmptiesTheTree)
{
    HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer, "box");
    HUDElement *button = tree->CreateElement(HUDElement::kTypeButton, "button");
    // Needed for the button to accept the focus, which is asserted below.
    button->SetSize(Vector2(1.0f, 1.0f));
    box->ContainerAddChild(button);
    HUDAction *action = CreateRunnableAction("action");
    HUDTimer *timer = tree->CreateTimer("timer");
    timer->SetOnTickAction(action);
    timer->Start();
    // Leaves an action running, so the reset has to stop it as well as remove it.
    ASSERT_TRUE(tree->CallAction(action));
    ASSERT_TRUE(tree->SetFocusedElement(button));
    tree->SetHilightedElement(button);
    tree->EnterModalLoop(box);
    tree->SetDefaultOnClickAction(action);
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyDown, 12, 255, String("Model"));

    tree->Reset();

    EXPECT_EQ(tree->GetElementCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 0u);
    EXPECT_EQ(tree->GetModalElementCount(), 0u);
    EXPECT_FALSE(tree->HasActionRunning());
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    EXPECT_EQ(tree->GetHilightedElement(), nullptr);
    EXPECT_EQ(tree->GetDefaultOnClickAction(), nullptr);
    EXPECT_EQ(tree->GetInputEventMappingCount(), 0u);
    // Each tag is looked up among all three kinds, though it was used for only one of them.
    for (char const *tag : {"box", "button", "action", "timer"}) {
        EXPECT_EQ(tree->GetElementFromTag(tag), nullptr);
        EXPECT_EQ(tree->GetActionFromTag(tag), nullptr);
        EXPECT_EQ(tree->GetTimerFromTag(tag), nullptr);
    }
    // The tags are free again.
    EXPECT_NE(tree->CreateElement(HUDElement::kTypeLabel, "box"), nullptr);
    // The tree must stay usable after a reset, which includes running a frame with no action or
    // timer in it.
    EXPECT_TRUE(tree->RunOneFrame(1.0f));
}

TEST_F(HUDTrees, ForwardedInputKeepsTypeCodeTargetAndModel)
{
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadButtonDown, 0x21, 1, String("Car"));
    // The same event is sent twice on purpose: both are kept as separate mappings, and the second
    // one is read back.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadButtonDown, 0x21, 1, String("Car"));
    ASSERT_EQ(tree->GetInputEventMappingCount(), 2u);
    HUDTree::InputEventMapping const &m = tree->GetInputEventMappingAt(1);
    // The key holds the event type in its top byte and the code in the low bits: 0x07000000
    // combined with 0x21 gives 0x07000021.
    EXPECT_EQ(m.iKey, 0x07000021u);
    EXPECT_EQ(m.iTarget, 1u);
    EXPECT_STREQ(m.sAIModel.GetBuffer(), "Car");
}

TEST_F(HUDTrees, ScreenAndViewportPointsMapBothWays)
{
    // The right half of the screen, its lower three quarters.
    tree->SetViewport(GFXViewport{0.5f, 0.0f, 0.5f, 0.75f});
    struct Case
    {
        Vector2 vScreen;
        Vector2 vHUD;
    };
    // Both spaces run from -1 to 1. For the third case, screen x 0.5 is 0.75 of the full width,
    // (0.75 - 0.5) / 0.5 is 0.5 of the viewport, and that is 0 in its own space. The last case
    // lies outside the viewport and must not be clamped: x becomes (0 - 0.5) / 0.5 = -1, which
    // maps to -3.
    Case const cases[] = {
        {{0.0f, -1.0f}, {-1.0f, -1.0f}},
        {{1.0f, 0.5f}, {1.0f, 1.0f}},
        {{0.5f, -0.25f}, {0.0f, 0.0f}},
        {{-1.0f, 1.0f}, {-3.0f, 5.0f / 3.0f}},
    };
    for (Case const &c : cases) {
        Vector2 const hud = tree->ScreenToViewport(c.vScreen);
        // Compared with a tolerance because values such as 5/3 have no exact float form.
        EXPECT_NEAR(hud.x, c.vHUD.x, 1e-5f);
        EXPECT_NEAR(hud.y, c.vHUD.y, 1e-5f);
        Vector2 const back = tree->ViewportToScreen(c.vHUD);
        EXPECT_NEAR(back.x, c.vScreen.x, 1e-5f);
        EXPECT_NEAR(back.y, c.vScreen.y, 1e-5f);
    }
    // No viewport keeps the last one; a zero width maps to 0.
    tree->SetViewport(static_cast<GFXViewport const *>(nullptr));
    EXPECT_FLOAT_EQ(tree->GetViewport().fX, 0.5f);
    tree->SetViewport(GFXViewport{0.0f, 0.0f, 0.0f, 1.0f});
    // The 0 is the fraction across the viewport before it is mapped to the range from -1 to 1, so
    // the result is 2 * 0 - 1 = -1. No division by the zero width may reach the result.
    EXPECT_FLOAT_EQ(tree->ScreenToViewport(Vector2(0.5f, 0.0f)).x, -1.0f);
}
