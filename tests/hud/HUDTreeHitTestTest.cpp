#include "HUDTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/KernelTestSupport.h"

#include <string>

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;

namespace {

HUDElement *Make(HUDTree *tree, uint8_t type, Vector2 const &position, Vector2 const &size)
{
    HUDElement *e = tree->CreateElement(type);
    e->SetPosition(position);
    e->SetSize(size);
    return e;
}

struct Hit
{
    HUDElement *pElement;
    int32_t iSubElement;
    int32_t iRow;
};

// Presets that show whether the search wrote the sub-element and row.
constexpr int32_t kPresetSub = 77;
constexpr int32_t kPresetRow = 99;

Hit Find(HUDTree const *tree, Vector2 const &point)
{
    Hit hit{nullptr, kPresetSub, kPresetRow};
    hit.pElement = tree->FindUnderCursorElement(point, hit.iSubElement, hit.iRow);
    return hit;
}

} // namespace

TEST_F(HUDTrees, HitTestingPicksTheFrontmostComponentUnderThePoint)
{
    HUDElement *a = Make(tree, HUDElement::kTypeLabel, {0.0f, 0.0f}, {1.0f, 1.0f});
    HUDElement *b = Make(tree, HUDElement::kTypeLabel, {0.25f, 0.0f}, {1.0f, 1.0f});
    HUDElement *ellipse = Make(tree, HUDElement::kTypePicture, {-0.5f, -0.5f}, {0.5f, 0.5f});
    ellipse->SetShapeType(HUDElement::kShapeTypeEllipsoid);
    HUDElement *corner = Make(tree, HUDElement::kTypePicture, {-1.0f, 1.0f}, {0.5f, 0.25f});
    corner->SetOrigin(HUDElement::kOriginTopLeft);
    struct Case
    {
        char const *name;
        Vector2 point;
        HUDElement *expected;
    };
    // a spans -0.5..0.5 on both axes, b -0.25..0.75 across; the ellipse is
    // centred on (-0.5, -0.5) with radii 0.25; the corner piece spans
    // x -1..-0.5 and y 0.75..1.
    Case const cases[] = {
        {"equal z-order: the later one", {0.1f, 0.0f}, b},
        {"only the first", {-0.4f, 0.0f}, a},
        {"edge of b", {0.75f, 0.5f}, b},
        {"just past the edge", {0.7501f, 0.0f}, nullptr},
        {"ellipse centre", {-0.5f, -0.5f}, ellipse},
        {"ellipse edge", {-0.75f, -0.5f}, ellipse},
        {"ellipse's box corner", {-0.73f, -0.73f}, nullptr},
        {"origin top-left", {-0.6f, 0.8f}, corner},
        {"outside everything", {0.9f, -0.9f}, nullptr},
    };
    for (Case const &c : cases)
        EXPECT_EQ(tree->FindUnderCoordElement(c.point), c.expected) << c.name;
    // The z-order decides before the list order.
    a->SetZOrder(200);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.1f, 0.0f)), a);
    // Sorting suspended: the order of the list may be anything, the
    // highest z-order still wins.
    tree->EnableSortingByZOrder(false);
    b->SetZOrder(250);
    a->SetZOrder(100);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.1f, 0.0f)), b);
}

TEST_F(HUDTrees, HitTestingSkipsHiddenTransparentAndMouseIgnoredComponentsButNotInactiveOnes)
{
    HUDElement *below = Make(tree, HUDElement::kTypeLabel, {0.0f, 0.0f}, {2.0f, 2.0f});
    HUDElement *above = Make(tree, HUDElement::kTypeButton, {0.0f, 0.0f}, {1.0f, 1.0f});
    struct Case
    {
        char const *name;
        void (*change)(HUDElement *);
        HUDElement *expected;
    };
    Case const cases[] = {
        {"as made", [](HUDElement *) {}, above},
        {"inactive", [](HUDElement *e) { e->SetActive(false); }, above},
        {"invisible", [](HUDElement *e) { e->SetVisible(false); }, below},
        {"transparent", [](HUDElement *e) { e->SetOpacity(0); }, below},
        {"almost transparent", [](HUDElement *e) { e->SetOpacity(1); }, above},
        {"ignored by the mouse", [](HUDElement *e) { e->SetIgnoredByMouse(true); }, below},
    };
    for (Case const &c : cases) {
        above->SetActive(true);
        above->SetVisible(true);
        above->SetOpacity(255);
        above->SetIgnoredByMouse(false);
        c.change(above);
        Hit const hit = Find(tree, Vector2(0.0f, 0.0f));
        EXPECT_EQ(hit.pElement, c.expected) << c.name;
        EXPECT_EQ(hit.iSubElement, HUDTree::kSubElementNone) << c.name;
        EXPECT_EQ(hit.iRow, -1) << c.name;
    }
    below->SetVisible(false);
    above->SetVisible(false);
    Hit const none = Find(tree, Vector2(0.0f, 0.0f));
    EXPECT_EQ(none.pElement, nullptr);
    EXPECT_EQ(none.iSubElement, kPresetSub);
    EXPECT_EQ(none.iRow, kPresetRow);
}

TEST_F(HUDTrees, HitTestingDescendsIntoContainers)
{
    // The outer container spans 0..1 across and -0.25..0.25 up; its child
    // space maps -1..1 onto that, and its children's aspect factor is 0.5.
    // The inner container takes its top-right quarter, the button the inner
    // one's top-right quarter again.
    HUDElement *outer = Make(tree, HUDElement::kTypeContainer, {0.5f, 0.0f}, {1.0f, 0.5f});
    HUDElement *inner = Make(tree, HUDElement::kTypeContainer, {0.5f, 0.5f}, {1.0f, 1.0f});
    HUDElement *button = Make(tree, HUDElement::kTypeButton, {0.5f, 0.5f}, {1.0f, 1.0f});
    HUDElement *empty = Make(tree, HUDElement::kTypeLabel, {-0.5f, -0.5f}, {0.0f, 1.0f});
    HUDElement *slider = Make(tree, HUDElement::kTypeSlider, {-0.5f, 0.5f}, {1.0f, 0.5f});
    outer->ContainerAddChild(inner);
    outer->ContainerAddChild(empty);
    outer->ContainerAddChild(slider);
    inner->ContainerAddChild(button);
    struct Case
    {
        char const *name;
        Vector2 point;
        HUDElement *expected;
        int32_t sub, row;
    };
    // The button spans 0.875..1 across and 0.1875..0.25 up in HUD space;
    // the slider 0..0.5 across and 0.0625..0.1875 up, its thumb (value 0)
    // the first quarter of its width (height 0.5 over width 1, halved by
    // the outer container's proportions), x 0..0.125.
    Case const cases[] = {
        {"two levels down", {0.9f, 0.2f}, button, HUDTree::kSubElementNone, -1},
        {"inner without a child there", {0.6f, 0.05f}, inner, kPresetSub, kPresetRow},
        {"outer without a child there", {0.1f, -0.2f}, outer, kPresetSub, kPresetRow},
        {"a child of no width holds no hits", {0.25f, -0.125f}, outer, kPresetSub, kPresetRow},
        {"slider thumb", {0.05f, 0.125f}, slider, HUDTree::kSubElementSliderThumb, -1},
        {"slider past its thumb", {0.2f, 0.125f}, slider, HUDTree::kSubElementNone, -1},
    };
    for (Case const &c : cases) {
        Hit const hit = Find(tree, c.point);
        EXPECT_EQ(hit.pElement, c.expected) << c.name;
        EXPECT_EQ(hit.iSubElement, c.sub) << c.name;
        EXPECT_EQ(hit.iRow, c.row) << c.name;
    }
    // At its maximum the thumb is at the right end: 0.375..0.5 across.
    slider->SliderSetValue(255);
    EXPECT_EQ(Find(tree, Vector2(0.45f, 0.125f)).iSubElement, HUDTree::kSubElementSliderThumb);
    EXPECT_EQ(Find(tree, Vector2(0.05f, 0.125f)).iSubElement, HUDTree::kSubElementNone);
    // An invisible child is passed over.
    button->SetVisible(false);
    EXPECT_EQ(Find(tree, Vector2(0.9f, 0.2f)).pElement, inner);
    // A container of no size is the answer itself.
    outer->SetSize(Vector2(1.0f, 0.0f));
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.5f, 0.0f)), outer);
}

// A branched tree, each branch handing its children a different level
// factor (1 at the top; then each container's times its height over its
// width): O (2 x 1 at the centre) gives 0.5; inside it P (1 x 2 at
// (-0.5, 0)) gives 1, Q (1 x 1 at (0.5, 0)) 0.5, and Q2 (2 x 1 at
// (0, -0.5) in Q) 0.25. Aspect-invariant buttons of size 1 x 1 are as wide
// as the factor they are given, so they are square on the screen:
//   P  HUD x -1 to 0, y -0.5 to 0.5
//   p1 (0.5, 0.5) x (1, 1) in P: x -0.5 to 0, y 0 to 0.5
//   p2 a slider (0, -0.5) x (2, 1) in P: x -1 to 0, y -0.5 to 0; its
//      thumb is its height over its width times 1 of it: x -1 to -0.5
//   Q  x 0 to 1, y -0.25 to 0.25
//   q1 at Q's centre, z-order 20: x 0.375 to 0.625, y -0.125 to 0.125
//   Q2 z-order 10: x 0 to 1, y -0.25 to 0
//   q21 at Q2's centre: x 0.4375 to 0.5625, y -0.1875 to -0.0625
// Every level's answer is worked from these boxes, and a point taken into
// q21's space and back lands where it started.
TEST_F(HUDTrees, HitTestingABranchedTreeCarriesEachBranchsPointAndFactor)
{
    HUDElement *o = Make(tree, HUDElement::kTypeContainer, {0.0f, 0.0f}, {2.0f, 1.0f});
    HUDElement *p = Make(tree, HUDElement::kTypeContainer, {-0.5f, 0.0f}, {1.0f, 2.0f});
    HUDElement *p1 = Make(tree, HUDElement::kTypeLabel, {0.5f, 0.5f}, {1.0f, 1.0f});
    HUDElement *p2 = Make(tree, HUDElement::kTypeSlider, {0.0f, -0.5f}, {2.0f, 1.0f});
    HUDElement *q = Make(tree, HUDElement::kTypeContainer, {0.5f, 0.0f}, {1.0f, 1.0f});
    HUDElement *q1 = Make(tree, HUDElement::kTypeButton, {0.0f, 0.0f}, {1.0f, 1.0f});
    HUDElement *q2 = Make(tree, HUDElement::kTypeContainer, {0.0f, -0.5f}, {2.0f, 1.0f});
    HUDElement *q21 = Make(tree, HUDElement::kTypeButton, {0.0f, 0.0f}, {1.0f, 1.0f});
    o->ContainerAddChild(p);
    o->ContainerAddChild(q);
    p->ContainerAddChild(p1);
    p->ContainerAddChild(p2);
    q->ContainerAddChild(q1);
    q->ContainerAddChild(q2);
    q2->ContainerAddChild(q21);
    q1->SetAspectInvariant(true);
    q21->SetAspectInvariant(true);
    q1->SetZOrder(20);
    q2->SetZOrder(10);
    ASSERT_EQ(p2->SliderGetValue(), p2->SliderGetRangeMin());

    struct Case
    {
        char const *name;
        Vector2 point;
        HUDElement *expected;
        int32_t sub;
    };
    Case const cases[] = {
        {"q1", {0.6f, 0.1f}, q1, HUDTree::kSubElementNone},
        {"Q beside q1", {0.65f, 0.1f}, q, kPresetSub},
        {"q21", {0.55f, -0.18f}, q21, HUDTree::kSubElementNone},
        {"Q2 beside q21", {0.57f, -0.18f}, q2, kPresetSub},
        {"Q2 below q21", {0.5f, -0.2f}, q2, kPresetSub},
        {"p1", {-0.05f, 0.45f}, p1, HUDTree::kSubElementNone},
        {"P beside p1", {-0.55f, 0.45f}, p, kPresetSub},
        {"the slider's thumb", {-0.55f, -0.25f}, p2, HUDTree::kSubElementSliderThumb},
        {"the slider past its thumb", {-0.45f, -0.25f}, p2, HUDTree::kSubElementNone},
        {"O outside both branches", {0.5f, 0.4f}, o, kPresetSub},
    };
    for (Case const &c : cases) {
        Hit const hit = Find(tree, c.point);
        EXPECT_EQ(hit.pElement, c.expected) << c.name;
        EXPECT_EQ(hit.iSubElement, c.sub) << c.name;
    }

    struct Level
    {
        HUDElement const *pElement;
        char const *sName;
        float fFactor;
        Vector2 vTopRight;
    };
    Level const levels[] = {{o, "O", 1.0f, {1.0f, 0.5f}},
                            {p, "P", 0.5f, {0.0f, 0.5f}},
                            {p1, "p1", 1.0f, {0.0f, 0.5f}},
                            {q, "Q", 0.5f, {1.0f, 0.25f}},
                            {q1, "q1", 0.5f, {0.625f, 0.125f}},
                            {q2, "Q2", 0.5f, {1.0f, 0.0f}},
                            {q21, "q21", 0.25f, {0.5625f, -0.0625f}}};
    for (Level const &l : levels) {
        EXPECT_FLOAT_EQ(l.pElement->GetLevelFactor(1.0f), l.fFactor) << l.sName;
        Vector2 const corner = l.pElement->LocalToGlobal(Vector2(1.0f, 1.0f), 1.0f);
        EXPECT_NEAR(corner.x, l.vTopRight.x, 1e-5f) << l.sName;
        EXPECT_NEAR(corner.y, l.vTopRight.y, 1e-5f) << l.sName;
        Vector2 const back = l.pElement->GlobalToLocal(l.vTopRight, 1.0f);
        EXPECT_NEAR(back.x, 1.0f, 1e-5f) << l.sName;
        EXPECT_NEAR(back.y, 1.0f, 1e-5f) << l.sName;
    }
}

TEST_F(HUDTrees, HitTestingAListGivesItsPartsAndRowsNeverItsCellComponents)
{
    HUDElement *list = Make(tree, HUDElement::kTypeList, {0.0f, 0.0f}, {2.0f, 2.0f});
    for (int i = 0; i < 16; ++i)
        list->ListAddItem(String("row"), nullptr);
    HUDElement *cell = tree->CreateElement(HUDElement::kTypeButton);
    cell->SetSize(Vector2(2.0f, 2.0f));
    list->ListSetItemChildAt(0, 0, cell);
    EXPECT_EQ(tree->FindUnderCursorListItem(Vector2(0.0f, 0.8f), cell, 1.0f), -1);
    struct Case
    {
        char const *name;
        float position;
        Vector2 point;
        int32_t sub, row;
    };
    // The list fills the screen: u = (x + 1) / 2, v = (y + 1) / 2. Rows are
    // 0.125 of v high, the scroll bar the right 0.05 of u (x from 0.9), its
    // arrows 0.05 of v (y from 0.9 and below -0.9). With 16 rows half of
    // the content shows: at the top the thumb spans v 0.5..0.95, y 0..0.9;
    // at the bottom v 0.05..0.5.
    Case const cases[] = {
        {"row 0", 0.0f, {0.0f, 0.8f}, HUDTree::kSubElementListItemArea, 0},
        {"row 0's bottom edge", 0.0f, {0.0f, 0.75f}, HUDTree::kSubElementListItemArea, 0},
        {"row 1", 0.0f, {-0.9f, 0.7f}, HUDTree::kSubElementListItemArea, 1},
        {"row 7", 0.0f, {0.5f, -0.99f}, HUDTree::kSubElementListItemArea, 7},
        {"half a row down, row 0 is shorter", 0.03125f, {0.0f, 0.8f}, HUDTree::kSubElementListItemArea, 1},
        {"half a row down, top of row 0", 0.03125f, {0.0f, 0.9f}, HUDTree::kSubElementListItemArea, 0},
        {"at the bottom", 0.5f, {0.0f, 0.8f}, HUDTree::kSubElementListItemArea, 8},
        {"top arrow", 0.0f, {0.95f, 0.95f}, HUDTree::kSubElementListScrollBarTopArrow, -1},
        {"bottom arrow", 0.0f, {0.95f, -0.95f}, HUDTree::kSubElementListScrollBarBottomArrow, -1},
        {"thumb at the top", 0.0f, {0.95f, 0.1f}, HUDTree::kSubElementListScrollBarThumb, -1},
        {"track below the thumb", 0.0f, {0.95f, -0.5f}, HUDTree::kSubElementNone, -1},
        {"thumb at the bottom", 0.5f, {0.95f, -0.5f}, HUDTree::kSubElementListScrollBarThumb, -1},
        {"track above the thumb", 0.5f, {0.95f, 0.5f}, HUDTree::kSubElementNone, -1},
    };
    for (Case const &c : cases) {
        list->ListSetVScrollPos(c.position);
        Hit const hit = Find(tree, c.point);
        EXPECT_EQ(hit.pElement, list) << c.name;
        EXPECT_EQ(hit.iSubElement, c.sub) << c.name;
        EXPECT_EQ(hit.iRow, c.row) << c.name;
    }
    // Boundaries, with arrows a quarter high: the track runs from v 0.25 to
    // 0.75, the thumb from 0.5 (y 0) up to the top arrow.
    list->ListSetVScrollPos(0.0f);
    list->ListSetVScrollBarArrowsHeight(0.25f);
    EXPECT_EQ(Find(tree, Vector2(0.95f, 0.5f)).iSubElement, HUDTree::kSubElementListScrollBarTopArrow);
    EXPECT_EQ(Find(tree, Vector2(0.95f, -0.5f)).iSubElement, HUDTree::kSubElementListScrollBarBottomArrow);
    EXPECT_EQ(Find(tree, Vector2(0.95f, 0.0f)).iSubElement, HUDTree::kSubElementListScrollBarThumb);
    EXPECT_EQ(Find(tree, Vector2(0.95f, -0.01f)).iSubElement, HUDTree::kSubElementNone);
    list->ListSetVScrollBarArrowsHeight(0.05f);
    // With the selection switched off the rows are no target, unless
    // finger scrolling is on.
    list->ListSetVScrollPos(0.0f);
    list->ListEnableSelection(false);
    Hit hit = Find(tree, Vector2(0.0f, 0.8f));
    EXPECT_EQ(hit.iSubElement, HUDTree::kSubElementNone);
    EXPECT_EQ(hit.iRow, -1);
    list->ListEnableFingerScrolling(true);
    hit = Find(tree, Vector2(0.0f, 0.8f));
    EXPECT_EQ(hit.iSubElement, HUDTree::kSubElementListItemArea);
    EXPECT_EQ(hit.iRow, 0);
    // A few rows that do not fill the list: below them there is no row.
    list->ListRemoveAllItems();
    list->ListAddItem(String("only"), nullptr);
    EXPECT_EQ(Find(tree, Vector2(0.0f, 0.8f)).iRow, 0);
    EXPECT_EQ(Find(tree, Vector2(0.0f, 0.0f)).iRow, -1);
    list->ListRemoveAllItems();
    EXPECT_EQ(Find(tree, Vector2(0.0f, 0.8f)).iRow, -1);
    // The rows took the cell's component with them; the queries refuse it.
    ASSERT_FALSE(tree->IsElementValid(cell));
    EXPECT_EQ(tree->FindUnderCursorListItem(Vector2(0.0f, 0.8f), cell, 1.0f), -1);
    EXPECT_EQ(tree->FindUnderCursorSubElement(Vector2(0.0f, 0.8f), cell, 1.0f), HUDTree::kSubElementNone);
    int32_t sub = kPresetSub, row = kPresetRow;
    EXPECT_EQ(tree->FindUnderCursorChild(Vector2(0.0f, 0.0f), cell, 1.0f, sub, row), nullptr);
}

TEST_F(HUDTrees, FocusNavigationPicksTheNearestComponentBeyondInTheDirection)
{
    HUDElement *a = Make(tree, HUDElement::kTypeButton, {0.5f, 0.5f}, {0.1f, 0.1f});
    HUDElement *b = Make(tree, HUDElement::kTypeButton, {-0.5f, -0.5f}, {0.1f, 0.1f});
    HUDElement *c = Make(tree, HUDElement::kTypeButton, {0.8f, -0.2f}, {0.1f, 0.1f});
    HUDElement *d = Make(tree, HUDElement::kTypeButton, {-0.8f, 0.9f}, {0.1f, 0.1f});
    struct Case
    {
        char const *name;
        HUDElement *from;
        uint8_t direction;
        HUDElement *expected;
    };
    // Squared distances from (1, -1): a 2.5, b 2.5, c 0.68, d 6.85; from
    // (-1, 1): a 2.5, b 2.5, c 4.68, d 0.05; from (1, 1): a 0.5, b 4.5,
    // c 1.48, d 3.25. From a: b 2, c 0.58, d 1.85.
    Case const cases[] = {
        {"up from nothing", nullptr, HUDTree::kDirectionUp, c},
        {"down from nothing", nullptr, HUDTree::kDirectionDown, d},
        {"right from nothing", nullptr, HUDTree::kDirectionRight, d},
        {"left from nothing", nullptr, HUDTree::kDirectionLeft, a},
        {"up from a", a, HUDTree::kDirectionUp, d},
        {"down from a", a, HUDTree::kDirectionDown, c},
        {"right from a", a, HUDTree::kDirectionRight, c},
        {"left from a", a, HUDTree::kDirectionLeft, d},
        {"nothing above d", d, HUDTree::kDirectionUp, nullptr},
        {"nothing right of c", c, HUDTree::kDirectionRight, nullptr},
        {"no such direction", a, 4, nullptr},
    };
    for (Case const &k : cases)
        EXPECT_EQ(tree->FindNextFocusableElement(k.from, k.direction), k.expected) << k.name;
    // Hidden and transparent components are passed over; inactive ones
    // are not.
    c->SetVisible(false);
    EXPECT_EQ(tree->FindNextFocusableElement(nullptr, HUDTree::kDirectionUp), a);
    a->SetOpacity(0);
    EXPECT_EQ(tree->FindNextFocusableElement(nullptr, HUDTree::kDirectionUp), b);
    b->SetActive(false);
    EXPECT_EQ(tree->FindNextFocusableElement(nullptr, HUDTree::kDirectionUp), b);
    // On equal distances the earlier entry wins.
    HUDElement *twin = Make(tree, HUDElement::kTypeButton, {-0.5f, -0.5f}, {0.1f, 0.1f});
    EXPECT_EQ(tree->FindNextFocusableElement(nullptr, HUDTree::kDirectionUp), b);
    EXPECT_EQ(tree->FindNextFocusableElement(d, HUDTree::kDirectionDown), b);
    // A destroyed component gives no answer.
    tree->DestroyElement(twin);
    EXPECT_EQ(tree->FindNextFocusableElement(twin, HUDTree::kDirectionUp), nullptr);
}

TEST_F(HUDTrees, ElementSpaceMousePosGoesDownThroughTheParents)
{
    HUDElement *outer = Make(tree, HUDElement::kTypeContainer, {0.5f, 0.0f}, {1.0f, 1.0f});
    HUDElement *inner = Make(tree, HUDElement::kTypeContainer, {0.0f, 0.0f}, {0.5f, 0.25f});
    outer->ContainerAddChild(inner);
    struct Case
    {
        Vector2 point, expected;
    };
    // outer: centre (0.5, 0), half (0.5, 0.5); inner: half (0.25, 0.125)
    // of outer's child space.
    Case const cases[] = {
        {{0.5f, 0.0f}, {0.0f, 0.0f}}, {{1.0f, 0.5f}, {4.0f, 8.0f}}, {{0.375f, 0.0f}, {-1.0f, 0.0f}}};
    for (Case const &c : cases) {
        float factor = 2.0f;
        Vector2 const p = tree->FindElementSpaceMousePos(c.point, inner, factor);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
        // 2 x (1 / 1) x (0.25 / 0.5).
        EXPECT_FLOAT_EQ(factor, 1.0f);
    }
    float factor = 1.0f;
    tree->DestroyElement(inner);
    EXPECT_EQ(tree->FindElementSpaceMousePos(Vector2(0.3f, 0.2f), inner, factor), Vector2(0.3f, 0.2f));
    EXPECT_EQ(factor, 1.0f);
}

namespace {

// A tree over a 1920 x 1080 render target: the inverse aspect is 0.5625.
class HUDHitTestWide : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 1920, 1080, false, false, 0, false, nullptr, false,
                                                 false, false, true));
        ASSERT_NE(Memory::New(tree), nullptr);
        GFXViewport viewport;
        tree->SetViewport(viewport);
        ASSERT_FLOAT_EQ(tree->GetViewportAspectRatioInv(), 0.5625f);
    }

    void TearDown() override
    {
        tree->Release();
        KernelFixture::TearDown();
    }

    HUDTree *tree = nullptr;
};

} // namespace

TEST_F(HUDHitTestWide, AspectInvariantComponentsAreHitWhereTheyAreDrawn)
{
    // A square of height 1: 0.5625 wide in HUD units, half 0.28125.
    HUDElement *square = Make(tree, HUDElement::kTypeButton, {0.0f, 0.5f}, {1.0f, 1.0f});
    square->SetAspectInvariant(true);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.28f, 0.5f)), square);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.29f, 0.5f)), nullptr);
    // Inside a container twice as wide as high, a child square of height 1
    // is 1 x 0.5625 x 0.5 of the container's child space wide: half
    // 0.140625, or 0.0703125 of HUD space.
    HUDElement *box = Make(tree, HUDElement::kTypeContainer, {0.0f, -0.5f}, {1.0f, 0.5f});
    HUDElement *child = Make(tree, HUDElement::kTypeButton, {0.0f, 0.0f}, {1.0f, 1.0f});
    child->SetAspectInvariant(true);
    box->ContainerAddChild(child);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.07f, -0.5f)), child);
    EXPECT_EQ(tree->FindUnderCoordElement(Vector2(0.071f, -0.5f)), box);
    // A slider 1.5 wide and 0.2 high: its thumb is square on the screen,
    // 0.2 x 0.5625 / 1.5 = 0.075 of its width, x -0.75 to -0.6375.
    HUDElement *slider = Make(tree, HUDElement::kTypeSlider, {0.0f, 0.9f}, {1.5f, 0.2f});
    int32_t sub = 0, row = 0;
    EXPECT_EQ(tree->FindUnderCursorElement(Vector2(-0.65f, 0.9f), sub, row), slider);
    EXPECT_EQ(sub, HUDTree::kSubElementSliderThumb);
    EXPECT_EQ(tree->FindUnderCursorElement(Vector2(-0.62f, 0.9f), sub, row), slider);
    EXPECT_EQ(sub, HUDTree::kSubElementNone);
    float factor = 1.0f;
    Vector2 const p = tree->FindElementSpaceMousePos(Vector2(0.0703125f, -0.5f), child, factor);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    // 0.5 / 1, then 1 / 0.28125.
    EXPECT_NEAR(factor, 0.5f / 0.28125f, 1e-5f);
}
