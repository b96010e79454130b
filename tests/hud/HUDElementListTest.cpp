#include "HUDTestSupport.h"
#include "foundation/Timer.h"
#include "graphics/resources/GFXTexture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// The scroll timer reads this clock: 6000 ticks a second, so that a frame
// of 1/60 s is exactly 100 ticks.
constexpr int64_t kTicksPerSecond = 6000;
int64_t gTicks = 0;

bool FakeFrequency(int64_t *frequency)
{
    *frequency = kTicksPerSecond;
    return true;
}
int64_t FakeCounter() { return gTicks; }
uint32_t FakeMilliseconds() { return 0; }
constexpr Timer::ClockSource kFakeClock = {FakeFrequency, FakeCounter, FakeMilliseconds};

class HUDLists : public HUDTest::HUDTrees
{
protected:
    void SetUp() override
    {
        gTicks = 1000000;
        Timer::SetClockSource(&kFakeClock);
        HUDTrees::SetUp();
        list = tree->CreateElement(HUDElement::kTypeList);
        ASSERT_NE(list, nullptr);
    }

    void TearDown() override
    {
        HUDTrees::TearDown();
        Timer::SetClockSource(nullptr);
    }

    void AddRows(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t const expected = list->ListGetItemCount();
            ASSERT_EQ(list->ListAddItem(String("row"), nullptr), expected);
        }
    }

    // Lets `ticks` of the fake clock pass, then scrolls once.
    void Step(int64_t ticks)
    {
        gTicks += ticks;
        list->ListUpdateVScrollPos();
    }

    // The selected rows by their flags alone.
    std::vector<int32_t> FlaggedRows() const
    {
        std::vector<int32_t> rows;
        for (uint32_t r = 0; r < list->ListGetItemCount(); ++r)
            if (list->ListIsItemSelected(r))
                rows.push_back(int32_t(r));
        return rows;
    }

    // The selection read by index, asking from rank `first` up to one past
    // the end, then from `first` - 1 down to 0; in rank order.
    std::vector<int32_t> SelectionReadFrom(uint32_t first) const
    {
        uint32_t const count = list->ListGetSelectedItemCount();
        std::vector<int32_t> rows(count > first ? count : first, -2);
        for (uint32_t n = first; n < count; ++n)
            rows[n] = list->ListGetSelectedItemAt(n);
        EXPECT_EQ(list->ListGetSelectedItemAt(count), -1);
        for (uint32_t n = first; n-- > 0;)
            rows[n] = list->ListGetSelectedItemAt(n);
        rows.resize(count);
        return rows;
    }

    std::vector<bool> Selection() const
    {
        std::vector<bool> selected;
        for (uint32_t r = 0; r < list->ListGetItemCount(); ++r)
            selected.push_back(list->ListIsItemSelected(r));
        return selected;
    }

    HUDElement *list = nullptr;
};

constexpr int64_t kFrame = kTicksPerSecond / 60;

} // namespace

TEST_F(HUDLists, StartsWithOneCentredColumnAndTheDefaultLook)
{
    EXPECT_EQ(list->ListGetColumnCount(), 1u);
    EXPECT_FLOAT_EQ(list->ListGetColumnWidth(0), 1.0f);
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(0), HUDElement::kAlignmentCenter);
    EXPECT_FLOAT_EQ(list->ListGetItemsHeight(), 0.125f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollBarWidth(), 0.05f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollBarArrowsHeight(), 0.05f);
    uint32_t const colors[] = {0x444444CCu, 0x444444CCu, 0x444444FFu, 0xFFFF00FFu,
                               0x000000FFu, 0x666666FFu, 0x555555FFu};
    for (uint8_t i = 0; i < HUDElement::kListColorCount; ++i)
        EXPECT_EQ(list->ListGetColor(i).GetR8G8B8A8(), colors[i]) << int(i);
    EXPECT_EQ(list->GetKindFlags(), 0u);
    // Leaving the kind drops the rows and columns; taking it again brings
    // one column back.
    AddRows(3);
    list->ListAddColumn();
    list->SetType(HUDElement::kTypeList);
    EXPECT_EQ(list->ListGetItemCount(), 0u);
    EXPECT_EQ(list->ListGetColumnCount(), 1u);
}

TEST_F(HUDLists, ScrollRangeAndStepsFollowTheRowCount)
{
    struct Case
    {
        uint32_t iRows;
        float fRange;
        float fAfterOneStepDown;
    };
    // 8 rows of 0.125 fill the list exactly: no range, no step. 16 rows are
    // twice its height: half of the content is out of view, and a step is
    // one row, 1/16.
    Case const cases[] = {{0, 0.0f, 0.0f},
                          {8, 0.0f, 0.0f},
                          {9, 1.0f - 1.0f / 1.125f, 1.0f / 9.0f},
                          {10, 0.2f, 0.1f},
                          {16, 0.5f, 0.0625f}};
    for (Case const &c : cases) {
        list->ListRemoveAllItems();
        AddRows(c.iRows);
        EXPECT_FLOAT_EQ(list->ListGetVScrollRange(), c.fRange) << c.iRows;
        list->ListScrollDown();
        EXPECT_NEAR(list->ListGetVScrollPos(), c.fAfterOneStepDown, 1e-6f) << c.iRows;
        EXPECT_NEAR(list->ListGetVScrollTargetPos(), c.fAfterOneStepDown, 1e-6f) << c.iRows;
    }
    // 16 rows: steps add a row each and stop at the range; up comes back.
    for (int i = 0; i < 8; ++i)
        list->ListScrollDown();
    EXPECT_FLOAT_EQ(list->ListGetVScrollPos(), 0.5f);
    list->ListScrollUp();
    EXPECT_FLOAT_EQ(list->ListGetVScrollPos(), 0.4375f);
    for (int i = 0; i < 9; ++i)
        list->ListScrollUp();
    EXPECT_FLOAT_EQ(list->ListGetVScrollPos(), 0.0f);
}

TEST_F(HUDLists, SetScrollPositionClampsAndStopsTheVelocity)
{
    AddRows(16);
    struct Case
    {
        float fIn;
        float fOut;
    };
    Case const cases[] = {{0.25f, 0.25f},
                          {-3.0f, 0.0f},
                          {0.7f, 0.5f},
                          {0.5f, 0.5f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 0.5f}};
    for (Case const &c : cases) {
        list->ListSetVScrollVelocity(0.2f);
        list->ListSetVScrollPos(c.fIn);
        EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), c.fOut) << c.fIn;
        EXPECT_FLOAT_EQ(list->ListGetVScrollPos(), c.fOut) << c.fIn;
        EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f);
    }
    // Removing rows keeps the position within what is left: 10 rows range
    // over 0.2.
    for (int i = 0; i < 6; ++i)
        list->ListRemoveItemAt(0);
    EXPECT_FLOAT_EQ(list->ListGetVScrollPos(), 0.2f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.2f);
    list->ListRemoveAllItems();
    EXPECT_EQ(list->ListGetVScrollPos(), 0.0f);
}

TEST_F(HUDLists, SmoothScrollingApproachesTheTargetByFiveTimesTheFrameTime)
{
    AddRows(16);
    list->ListEnableSmoothScrolling(true);
    ASSERT_TRUE(list->ListIsSmoothScrollingEnabled());
    // Nothing to do: the clock is not even read, so the idle time counts
    // in the next step.
    Step(kTicksPerSecond / 100);
    list->ListSetVScrollPos(0.5f);
    EXPECT_EQ(list->ListGetVScrollPos(), 0.0f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.5f);
    // 0.01 s idle + 0.01 s: 0.5 x 0.02 x 5 = 0.05.
    Step(kTicksPerSecond / 100);
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.05f, 1e-6f);
    // 0.02 s: 0.05 + 0.45 x 0.1 = 0.095.
    Step(kTicksPerSecond / 50);
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.095f, 1e-6f);
    // A whole second counts as 0.1 s: 0.095 + 0.405 x 0.5 = 0.2975.
    Step(kTicksPerSecond);
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.2975f, 1e-6f);
    // Going back up approaches 0 the same way: 0.2975 - 0.2975 x 0.5.
    list->ListSetVScrollPos(0.0f);
    Step(kTicksPerSecond / 5);
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.14875f, 1e-6f);
    EXPECT_EQ(list->ListGetVScrollTargetPos(), 0.0f);
}

TEST_F(HUDLists, FingerVelocityMovesTheTargetOncePerUpdateAndDecaysWithInertia)
{
    AddRows(16);
    // Inertia 0: one update uses the velocity, then it is gone.
    list->ListSetVScrollVelocity(0.01f);
    Step(kFrame);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.01f);
    // 0.01 x (1/60) x 5.
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.01f / 12.0f, 1e-7f);
    EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f);
    Step(kFrame);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.01f);

    // Inertia 0.5 s at 60 updates a second: a thirtieth goes each update.
    list->ListSetVScrollPos(0.0f);
    list->ListSetFingerScrollingInertia(0.5f);
    list->ListSetVScrollVelocity(0.01f);
    list->ListAddVScrollVelocity(0.002f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollVelocity(), 0.012f);
    list->ListSetVScrollVelocity(0.01f);
    Step(kFrame);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.01f);
    EXPECT_NEAR(list->ListGetVScrollVelocity(), 0.01f * 29.0f / 30.0f, 1e-8f);
    Step(kFrame);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.01f + 0.01f * 29.0f / 30.0f, 1e-7f);
    EXPECT_NEAR(list->ListGetVScrollVelocity(), 0.01f * (29.0f / 30.0f) * (29.0f / 30.0f), 1e-8f);
    // A long frame (capped at 0.1 s) takes a fifth of it.
    float const before = list->ListGetVScrollVelocity();
    Step(kTicksPerSecond);
    EXPECT_NEAR(list->ListGetVScrollVelocity(), before * 0.8f, 1e-8f);

    // The target stops at the ends of the range.
    list->ListSetVScrollVelocity(1.0f);
    Step(kFrame);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.5f);
    list->ListSetVScrollVelocity(-1.0f);
    Step(kFrame);
    EXPECT_EQ(list->ListGetVScrollTargetPos(), 0.0f);

    // Velocities that are not numbers are refused.
    list->ListSetVScrollVelocity(0.25f);
    list->ListSetVScrollVelocity(std::numeric_limits<float>::quiet_NaN());
    list->ListAddVScrollVelocity(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(list->ListGetVScrollVelocity(), 0.25f);
}

TEST_F(HUDLists, InertiaIsKeptWithinItsLimitsAndBelowAMillisecondStopsAtOnce)
{
    struct Case
    {
        float fIn;
        float fOut;
    };
    Case const cases[] = {{-1.0f, 0.0f},       {0.0f, 0.0f},
                          {0.5f, 0.5f},        {9999.0f, 9999.0f},
                          {20000.0f, 9999.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (Case const &c : cases) {
        list->ListSetFingerScrollingInertia(c.fIn);
        EXPECT_FLOAT_EQ(list->ListGetFingerScrollingInertia(), c.fOut) << c.fIn;
    }
    AddRows(16);
    list->ListSetFingerScrollingInertia(0.0009f);
    list->ListSetVScrollVelocity(0.01f);
    Step(kFrame);
    EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f);
    list->ListSetFingerScrollingInertia(0.001f);
    list->ListSetVScrollVelocity(0.01f);
    Step(kFrame);
    // dt / inertia is above 1: the whole velocity goes, through the decay.
    EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f);
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.02f);
}

TEST_F(HUDLists, TheTreeFrameScrollsEveryListOnce)
{
    HUDElement *container = tree->CreateElement(HUDElement::kTypeContainer);
    container->ContainerAddChild(list);
    AddRows(16);
    list->ListSetFingerScrollingInertia(0.5f);
    list->ListSetVScrollVelocity(0.01f);
    gTicks += kTicksPerSecond / 50;
    ASSERT_TRUE(tree->RunOneFrame(0.02f));
    // A second update in the same frame would move the target again.
    EXPECT_FLOAT_EQ(list->ListGetVScrollTargetPos(), 0.01f);
    EXPECT_NEAR(list->ListGetVScrollPos(), 0.001f, 1e-7f);
    EXPECT_NEAR(list->ListGetVScrollVelocity(), 0.0096f, 1e-8f);
}

TEST_F(HUDLists, VisibleRowsAndTheirHiddenParts)
{
    struct Case
    {
        uint32_t iRows;
        float fPosition;
        int32_t iFirst;
        float fFirstHidden;
        int32_t iLast;
        float fLastHidden;
    };
    // 16 rows of 0.125 show 8 at a time; a row is 1/16 of the scroll range
    // of 0.5. The content offset is position x 2, in list heights.
    Case const cases[] = {
        {0, 0.0f, -1, 0.0f, -1, 0.0f},
        {5, 0.0f, 0, 0.0f, 4, 0.0f},
        // At the top the row below the last whole one ends exactly at the
        // bottom edge: it is reported wholly hidden.
        {16, 0.0f, 0, 0.0f, 8, 1.0f},
        // Half a row down: row 0 is half out above, row 8 half in below.
        {16, 0.03125f, 0, 0.5f, 8, 0.5f},
        {16, 0.25f, 4, 0.0f, 12, 1.0f},
        {16, 0.28125f, 4, 0.5f, 12, 0.5f},
        {16, 0.5f, 8, 0.0f, 15, 0.0f},
    };
    for (Case const &c : cases) {
        list->ListRemoveAllItems();
        AddRows(c.iRows);
        list->ListSetVScrollPos(c.fPosition);
        float hidden = -1.0f;
        EXPECT_EQ(list->ListGetFirstVisibleItem(hidden), c.iFirst) << c.iRows << " " << c.fPosition;
        EXPECT_NEAR(hidden, c.fFirstHidden, 1e-5f) << c.iRows << " " << c.fPosition;
        hidden = -1.0f;
        EXPECT_EQ(list->ListGetLastVisibleItem(hidden), c.iLast) << c.iRows << " " << c.fPosition;
        EXPECT_NEAR(hidden, c.fLastHidden, 1e-5f) << c.iRows << " " << c.fPosition;
    }
}

TEST_F(HUDLists, SelectionTable)
{
    struct Case
    {
        char const *name;
        bool single, locked;
        std::vector<uint32_t> disabled;
        std::vector<bool> start;
        // op: 's' select, 'u' unselect, 't' toggle, 'A' select all, 'N' unselect all
        char op;
        uint32_t row;
        bool result;
        std::vector<bool> end;
    };
    using V = std::vector<bool>;
    Case const cases[] = {
        {"multi select", false, false, {}, V{1, 0, 0}, 's', 2, true, V{1, 0, 1}},
        {"multi select again", false, false, {}, V{1, 0, 0}, 's', 0, false, V{1, 0, 0}},
        {"multi unselect", false, false, {}, V{1, 0, 1}, 'u', 0, true, V{0, 0, 1}},
        {"multi unselect unselected", false, false, {}, V{1, 0, 0}, 'u', 1, false, V{1, 0, 0}},
        {"single select", true, false, {}, V{0, 1, 0}, 's', 2, true, V{0, 0, 1}},
        {"single unselect", true, false, {}, V{0, 1, 0}, 'u', 1, true, V{0, 0, 0}},
        {"locked select", true, true, {}, V{0, 1, 0}, 's', 2, true, V{0, 0, 1}},
        {"locked unselect", true, true, {}, V{0, 1, 0}, 'u', 1, false, V{0, 1, 0}},
        {"locked toggle", true, true, {}, V{0, 1, 0}, 't', 1, false, V{0, 1, 0}},
        {"toggle on", false, false, {}, V{0, 1, 0}, 't', 0, true, V{1, 1, 0}},
        {"toggle off", false, false, {}, V{0, 1, 0}, 't', 1, true, V{0, 0, 0}},
        {"disabled row", false, false, {2}, V{1, 0, 0}, 's', 2, false, V{1, 0, 0}},
        // Refused before anything changes: the selected row stays.
        {"single disabled row", true, false, {2}, V{1, 0, 0}, 's', 2, false, V{1, 0, 0}},
        {"disabled row unselects", false, false, {2}, V{0, 0, 0}, 'u', 2, false, V{0, 0, 0}},
        {"all multi", false, false, {1}, V{0, 0, 0}, 'A', 0, true, V{1, 0, 1}},
        {"all single", true, false, {}, V{1, 0, 0}, 'A', 0, true, V{0, 0, 1}},
        {"all single last disabled", true, false, {2}, V{0, 0, 0}, 'A', 0, true, V{0, 1, 0}},
        {"none multi", false, false, {}, V{1, 1, 0}, 'N', 0, true, V{0, 0, 0}},
        {"none locked", true, true, {}, V{0, 1, 0}, 'N', 0, true, V{0, 1, 0}},
        {"bad row", false, false, {}, V{1, 0, 0}, 's', 3, false, V{1, 0, 0}},
        {"bad row toggle", false, false, {}, V{1, 0, 0}, 't', 7, false, V{1, 0, 0}},
        {"huge row", false, false, {}, V{1, 0, 0}, 'u', 0xFFFFFFFFu, false, V{1, 0, 0}},
    };
    for (Case const &c : cases) {
        list->ListRemoveAllItems();
        AddRows(3);
        list->ListEnableSingleSelection(false);
        for (uint32_t r = 0; r < 3; ++r) {
            if (c.start[r]) {
                ASSERT_TRUE(list->ListSelectItemAt(r, true)) << c.name;
            }
        }
        list->ListEnableSingleSelection(c.single);
        list->ListEnableSingleSelectionToggling(!c.locked);
        for (uint32_t r : c.disabled)
            list->ListSetItemSelectionDisabledAt(r, true);
        bool result = true;
        switch (c.op) {
        case 's':
            result = list->ListSelectItemAt(c.row, true);
            break;
        case 'u':
            result = list->ListSelectItemAt(c.row, false);
            break;
        case 't':
            result = list->ListToggleSelectItemAt(c.row);
            break;
        case 'A':
            list->ListSelectAllItems(true);
            break;
        default:
            list->ListSelectAllItems(false);
            break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Selection(), c.end) << c.name;
    }
}

TEST_F(HUDLists, DisablingRowsAndTheSelection)
{
    AddRows(3);
    list->ListSelectItemAt(0, true);
    list->ListSelectItemAt(2, true);
    // Disabling a row unselects it; enabling it again leaves it unselected.
    list->ListSetItemSelectionDisabledAt(0, true);
    EXPECT_TRUE(list->ListIsItemSelectionDisabledAt(0));
    EXPECT_EQ(Selection(), (std::vector<bool>{0, 0, 1}));
    list->ListSetItemSelectionDisabledAt(0, false);
    EXPECT_FALSE(list->ListIsItemSelectionDisabledAt(0));
    EXPECT_FALSE(list->ListIsItemSelected(0));
    EXPECT_TRUE(list->ListSelectItemAt(0, true));
    // Out of range: nothing, and false.
    list->ListSetItemSelectionDisabledAt(3, true);
    EXPECT_FALSE(list->ListIsItemSelectionDisabledAt(3));
    EXPECT_FALSE(list->ListIsItemSelected(3));
    // Selection switched off unselects every row...
    list->ListEnableSelection(false);
    EXPECT_TRUE(list->ListIsSelectionDisabled());
    EXPECT_EQ(Selection(), (std::vector<bool>{0, 0, 0}));
    list->ListEnableSelection(true);
    EXPECT_FALSE(list->ListIsSelectionDisabled());
    // ...but a locked list keeps its row, whether the row or the whole
    // selection is switched off.
    list->ListEnableSingleSelection(true);
    list->ListEnableSingleSelectionToggling(false);
    EXPECT_TRUE(list->ListSelectItemAt(1, true));
    list->ListSetItemSelectionDisabledAt(1, true);
    list->ListEnableSelection(false);
    EXPECT_EQ(Selection(), (std::vector<bool>{0, 1, 0}));
}

TEST_F(HUDLists, SelectedRowsAreCountedAndEnumeratedInRowOrder)
{
    // Four rows fill the rows' storage exactly, so that a pass over one row
    // too many is seen by the address checks.
    AddRows(4);
    list->ListSelectItemAt(3, true);
    list->ListSelectItemAt(1, true);
    EXPECT_EQ(list->ListGetSelectedItemCount(), 2u);
    EXPECT_EQ(list->ListGetSelectedItemAt(0), 1);
    EXPECT_EQ(list->ListGetSelectedItemAt(1), 3);
    EXPECT_EQ(list->ListGetSelectedItemAt(2), -1);
    EXPECT_EQ(list->ListGetSelectedItemAt(4), -1);
    EXPECT_EQ(list->ListGetSelectedItemAt(0xFFFFFFFFu), -1);
    list->ListEnableSingleSelection(true);
    EXPECT_TRUE(list->ListSelectItemAt(2, true));
    EXPECT_EQ(list->ListGetSelectedItemCount(), 1u);
    EXPECT_EQ(list->ListGetSelectedItemAt(0), 2);
    list->ListEnableSelection(false);
    EXPECT_EQ(list->ListGetSelectedItemCount(), 0u);
}

// The list keeps its selection apart from the rows for reads by index; no
// change of the rows or of the selection may leave that record behind, nor
// may a read between changes keep an answer from before. Each case starts
// from ten rows with 1, 4, 6 and 8 selected, reads the selection, asks for
// one rank, changes the list and reads again from that rank.
TEST_F(HUDLists, SelectionReadByIndexFollowsEveryChange)
{
    struct Case
    {
        char const *pName;
        void (*pChange)(HUDElement *);
        std::vector<int32_t> after;
    };
    Case const cases[] = {
        {"append a row", [](HUDElement *l) { l->ListAddItem(String("row"), nullptr); }, {1, 4, 6, 8}},
        {"append a row and select it",
         [](HUDElement *l) { l->ListSelectItemAt(l->ListAddItem(String("row"), nullptr), true); },
         {1, 4, 6, 8, 10}},
        {"remove an unselected row first", [](HUDElement *l) { l->ListRemoveItemAt(2); }, {1, 3, 5, 7}},
        {"remove a selected row", [](HUDElement *l) { l->ListRemoveItemAt(4); }, {1, 5, 7}},
        {"remove the first row", [](HUDElement *l) { l->ListRemoveItemAt(0); }, {0, 3, 5, 7}},
        {"remove the last row", [](HUDElement *l) { l->ListRemoveItemAt(9); }, {1, 4, 6, 8}},
        {"remove all rows", [](HUDElement *l) { l->ListRemoveAllItems(); }, {}},
        {"remove all rows and add two",
         [](HUDElement *l) {
             l->ListRemoveAllItems();
             l->ListAddItem(String("row"), nullptr);
             l->ListSelectItemAt(l->ListAddItem(String("row"), nullptr), true);
         },
         {1}},
        {"select a row between", [](HUDElement *l) { l->ListSelectItemAt(5, true); }, {1, 4, 5, 6, 8}},
        {"select the first row", [](HUDElement *l) { l->ListSelectItemAt(0, true); }, {0, 1, 4, 6, 8}},
        {"select the last row", [](HUDElement *l) { l->ListSelectItemAt(9, true); }, {1, 4, 6, 8, 9}},
        {"deselect a row", [](HUDElement *l) { l->ListSelectItemAt(6, false); }, {1, 4, 8}},
        {"deselect and select another",
         [](HUDElement *l) {
             l->ListSelectItemAt(4, false);
             l->ListSelectItemAt(3, true);
         },
         {1, 3, 6, 8}},
        {"toggle two rows",
         [](HUDElement *l) {
             l->ListToggleSelectItemAt(1);
             l->ListToggleSelectItemAt(7);
         },
         {4, 6, 7, 8}},
        {"select all", [](HUDElement *l) { l->ListSelectAllItems(true); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"deselect all", [](HUDElement *l) { l->ListSelectAllItems(false); }, {}},
        {"single selection of one row",
         [](HUDElement *l) {
             l->ListEnableSingleSelection(true);
             l->ListSelectItemAt(3, true);
         },
         {3}},
        {"single selection of all rows",
         [](HUDElement *l) {
             l->ListEnableSingleSelection(true);
             l->ListSelectAllItems(true);
         },
         {9}},
        {"disable a selected row",
         [](HUDElement *l) { l->ListSetItemSelectionDisabledAt(4, true); },
         {1, 6, 8}},
        {"disable an unselected row",
         [](HUDElement *l) { l->ListSetItemSelectionDisabledAt(5, true); },
         {1, 4, 6, 8}},
        {"switch the selection off", [](HUDElement *l) { l->ListEnableSelection(false); }, {}},
    };
    std::vector<int32_t> const before = {1, 4, 6, 8};
    for (Case const &c : cases) {
        for (uint32_t rank = 0; rank < 4; ++rank) {
            list->ListEnableSingleSelection(false);
            list->ListEnableSelection(true);
            list->ListRemoveAllItems();
            AddRows(10);
            for (int32_t row : before)
                list->ListSelectItemAt(uint32_t(row), true);
            ASSERT_EQ(SelectionReadFrom(0), before);
            ASSERT_EQ(list->ListGetSelectedItemAt(rank), before[rank]);
            c.pChange(list);
            ASSERT_EQ(FlaggedRows(), c.after) << c.pName;
            EXPECT_EQ(list->ListGetSelectedItemCount(), c.after.size()) << c.pName;
            EXPECT_EQ(SelectionReadFrom(rank), c.after) << c.pName << ", read from rank " << rank;
        }
    }
}

// Long runs of changes mixed with reads at scattered ranks give the rows
// the flags say, whatever the order of reads; a count that drifted from
// the flags would show as a wrong count or a wrong row.
TEST_F(HUDLists, SelectionReadsAgreeWithTheFlagsThroughMixedChanges)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    AddRows(12);
    for (int step = 0; step < 3000; ++step) {
        uint32_t const rows = list->ListGetItemCount();
        uint32_t const row = next(rows + 1);
        switch (next(12)) {
        case 0:
            list->ListAddItem(String("row"), nullptr);
            break;
        case 1:
            list->ListRemoveItemAt(row);
            break;
        case 2:
            if (next(8) == 0)
                list->ListRemoveAllItems();
            break;
        case 3:
        case 4:
            list->ListSelectItemAt(row, true);
            break;
        case 5:
            list->ListSelectItemAt(row, false);
            break;
        case 6:
            list->ListToggleSelectItemAt(row);
            break;
        case 7:
            list->ListSelectAllItems(next(2) == 0);
            break;
        case 8:
            list->ListSetItemSelectionDisabledAt(row, next(2) == 0);
            break;
        case 9:
            list->ListEnableSelection(next(4) != 0);
            break;
        case 10:
            list->ListEnableSingleSelection(next(3) == 0);
            break;
        default:
            list->ListEnableSingleSelectionToggling(next(2) == 0);
            break;
        }
        std::vector<int32_t> const flagged = FlaggedRows();
        ASSERT_EQ(list->ListGetSelectedItemCount(), flagged.size()) << "step " << step;
        for (int read = 0; read < 3; ++read) {
            uint32_t const n = next(uint32_t(flagged.size()) + 2);
            ASSERT_EQ(list->ListGetSelectedItemAt(n), n < flagged.size() ? flagged[n] : -1)
                << "step " << step << ", rank " << n;
        }
    }
}

TEST_F(HUDLists, CellsGrowOnDemandAndBadIndexesChangeNothing)
{
    GFXTexture *icon = nullptr;
    GFXTexture *other = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&icon));
    ASSERT_TRUE(GFXTexture::Create(&other));
    EXPECT_EQ(list->ListAddItem(String("first"), icon), 0u);
    EXPECT_EQ(icon->GetRefCount(), 2u);
    EXPECT_EQ(list->ListAddItem(String("second"), nullptr), 1u);
    EXPECT_STREQ(list->ListGetItemTextAt(0, 0).GetBuffer(), "first");
    EXPECT_EQ(list->ListGetItemIconAt(0, 0), icon);
    // Cells up to the column come into being, empty.
    list->ListSetItemTextAt(1, 3, String("far"));
    EXPECT_STREQ(list->ListGetItemTextAt(1, 3).GetBuffer(), "far");
    EXPECT_STREQ(list->ListGetItemTextAt(1, 2).GetBuffer(), "");
    EXPECT_STREQ(list->ListGetItemTextAt(1, 9).GetBuffer(), "");
    list->ListSetItemIconAt(1, 2, other);
    EXPECT_EQ(list->ListGetItemIconAt(1, 2), other);
    EXPECT_EQ(list->ListGetItemIconAt(1, 1), nullptr);
    EXPECT_EQ(other->GetRefCount(), 2u);
    list->ListSetItemIconAt(1, 2, icon);
    EXPECT_EQ(other->GetRefCount(), 1u);
    EXPECT_EQ(icon->GetRefCount(), 3u);
    // Rows and columns out of range: setters do nothing, getters give the
    // neutral answer.
    list->ListSetItemTextAt(2, 0, String("x"));
    list->ListSetItemIconAt(2, 0, other);
    list->ListSetItemTextAt(0, 0xFFFFFFFFu, String("x"));
    list->ListSetItemIconAt(0, 0xFFFFFFFFu, other);
    EXPECT_EQ(list->ListGetItemCount(), 2u);
    EXPECT_STREQ(list->ListGetItemTextAt(2, 0).GetBuffer(), "");
    EXPECT_EQ(list->ListGetItemIconAt(2, 0), nullptr);
    EXPECT_EQ(list->ListGetItemChildAt(2, 0), nullptr);
    EXPECT_EQ(other->GetRefCount(), 1u);
    // Removing rows releases their icons.
    list->ListRemoveItemAt(5);
    EXPECT_EQ(list->ListGetItemCount(), 2u);
    list->ListRemoveItemAt(0);
    EXPECT_EQ(icon->GetRefCount(), 2u);
    EXPECT_STREQ(list->ListGetItemTextAt(0, 0).GetBuffer(), "second");
    list->ListRemoveAllItems();
    EXPECT_EQ(icon->GetRefCount(), 1u);
    icon->Release();
    other->Release();
}

TEST_F(HUDLists, ColumnsAndTheirBadIndexes)
{
    EXPECT_EQ(list->ListAddColumn(), 1u);
    EXPECT_EQ(list->ListAddColumn(), 2u);
    list->ListSetColumnWidth(0, 0.25f);
    list->ListSetColumnWidth(1, 0.5f);
    list->ListSetColumnWidth(3, 9.0f);
    EXPECT_FLOAT_EQ(list->ListGetColumnPosition(0), 0.0f);
    EXPECT_FLOAT_EQ(list->ListGetColumnPosition(1), 0.25f);
    EXPECT_FLOAT_EQ(list->ListGetColumnPosition(2), 0.75f);
    EXPECT_FLOAT_EQ(list->ListGetColumnPosition(3), 1.75f);
    EXPECT_FLOAT_EQ(list->ListGetColumnWidth(3), 0.0f);
    list->ListSetColumnTextHorizontalAlignmentAt(1, HUDElement::kAlignmentLeft);
    list->ListSetColumnTextVerticalAlignmentAt(1, HUDElement::kAlignmentTop);
    list->ListSetColumnTextHorizontalAlignmentAt(3, HUDElement::kAlignmentRight);
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(1), HUDElement::kAlignmentLeft);
    EXPECT_EQ(list->ListGetColumnTextVerticalAlignmentAt(1), HUDElement::kAlignmentTop);
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(0), HUDElement::kAlignmentCenter);
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(3), HUDElement::kAlignmentCenter);
    EXPECT_EQ(list->ListGetColumnTextVerticalAlignmentAt(3), HUDElement::kAlignmentCenter);
}

TEST_F(HUDLists, CellChildrenBelongToTheListUntilTheirRowGoes)
{
    AddRows(2);
    HUDElement *a = tree->CreateElement(HUDElement::kTypeButton);
    HUDElement *b = tree->CreateElement(HUDElement::kTypeLabel);
    list->ListSetItemChildAt(0, 1, a);
    EXPECT_EQ(list->ListGetItemChildAt(0, 1), a);
    EXPECT_EQ(a->GetParent(), list);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 2u);
    // Moving a child to another cell leaves the first one empty.
    list->ListSetItemChildAt(1, 0, a);
    EXPECT_EQ(list->ListGetItemChildAt(0, 1), nullptr);
    EXPECT_EQ(list->ListGetItemChildAt(1, 0), a);
    // Replacing it returns it to the top level, alive.
    list->ListSetItemChildAt(1, 0, b);
    EXPECT_TRUE(tree->IsElementValid(a));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(tree->GetTopLevelElementAt(tree->GetTopLevelElementCount() - 1), a);
    EXPECT_EQ(b->GetParent(), list);
    // Taken into a container, it leaves its cell.
    HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer);
    box->ContainerAddChild(b);
    EXPECT_EQ(list->ListGetItemChildAt(1, 0), nullptr);
    // Destroyed from outside, its cell forgets it.
    list->ListSetItemChildAt(0, 0, a);
    tree->DestroyElement(a);
    EXPECT_EQ(list->ListGetItemChildAt(0, 0), nullptr);
    // The list itself, a destroyed component and an ancestor are refused.
    box->ContainerAddChild(list);
    list->ListSetItemChildAt(0, 0, list);
    list->ListSetItemChildAt(0, 0, a);
    list->ListSetItemChildAt(0, 0, box);
    EXPECT_EQ(list->ListGetItemChildAt(0, 0), nullptr);
    // Removing the row destroys the component in its cell.
    HUDElement *c = tree->CreateElement(HUDElement::kTypeLabel);
    list->ListSetItemChildAt(1, 2, c);
    list->ListRemoveItemAt(1);
    EXPECT_FALSE(tree->IsElementValid(c));
    EXPECT_EQ(list->ContainerGetChildCount(), 0u);
    EXPECT_TRUE(tree->CheckValidity());
    // So does destroying the list.
    HUDElement *d = tree->CreateElement(HUDElement::kTypeLabel);
    list->ListSetItemChildAt(0, 0, d);
    tree->DestroyElement(list);
    EXPECT_FALSE(tree->IsElementValid(d));
    EXPECT_TRUE(tree->IsElementValid(b));
}

TEST_F(HUDLists, CellsAreSpacesOnTheirRowsBand)
{
    AddRows(16);
    list->ListAddColumn();
    list->ListSetColumnWidth(0, 0.25f);
    list->ListSetColumnWidth(1, 0.75f);
    struct Case
    {
        float fPosition;
        uint32_t iRow, iColumn;
        Vector2 oIn, oOut;
    };
    // Item area: x from -1 to 0.9 of the list's child space (the scroll bar
    // is 0.05 of 2). Column 1 spans 0.25 to 1 of it: -0.525 to 0.9. Row 1
    // spans v 0.75 to 0.875, y 0.5 to 0.75; scrolled by one row (1/16) it
    // is at the top, y 0.75 to 1.
    Case const cases[] = {
        {0.0f, 1, 1, {-1.0f, -1.0f}, {-0.525f, 0.5f}},    {0.0f, 1, 1, {1.0f, 1.0f}, {0.9f, 0.75f}},
        {0.0f, 0, 0, {-1.0f, 1.0f}, {-1.0f, 1.0f}},       {0.0f, 0, 0, {1.0f, -1.0f}, {-0.525f, 0.75f}},
        {0.0625f, 1, 1, {0.0f, -1.0f}, {0.1875f, 0.75f}}, {0.0625f, 1, 1, {0.0f, 1.0f}, {0.1875f, 1.0f}},
        {0.5f, 15, 0, {0.0f, -1.0f}, {-0.7625f, -1.0f}},
    };
    for (Case const &c : cases) {
        list->ListSetVScrollPos(c.fPosition);
        Vector2 const out = list->ListItemToLocal(c.oIn, c.iRow, c.iColumn);
        EXPECT_NEAR(out.x, c.oOut.x, 1e-5f) << c.fPosition << " " << c.iRow;
        EXPECT_NEAR(out.y, c.oOut.y, 1e-5f) << c.fPosition << " " << c.iRow;
        Vector2 const back = list->ListLocalToItem(out, c.iRow, c.iColumn);
        EXPECT_NEAR(back.x, c.oIn.x, 1e-4f);
        EXPECT_NEAR(back.y, c.oIn.y, 1e-4f);
    }
    EXPECT_EQ(list->LocalToListItem(Vector2(0.3f, -0.2f)), Vector2(0.3f, -0.2f));
    // A component in a cell is placed there: the list fills the screen, the
    // child fills row 1, column 1, whose top-right corner is (0.9, 0.75).
    list->ListSetVScrollPos(0.0f);
    list->SetSize(Vector2(2.0f, 2.0f));
    HUDElement *child = tree->CreateElement(HUDElement::kTypeLabel);
    child->SetSize(Vector2(2.0f, 2.0f));
    list->ListSetItemChildAt(1, 1, child);
    Vector2 const corner = child->LocalToGlobal(Vector2(1.0f, 1.0f));
    EXPECT_NEAR(corner.x, 0.9f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.75f, 1e-5f);
    Vector2 const back = child->GlobalToLocal(Vector2(-0.525f, 0.5f));
    EXPECT_NEAR(back.x, -1.0f, 1e-5f);
    EXPECT_NEAR(back.y, -1.0f, 1e-5f);
}

TEST_F(HUDLists, ScrollBarLayoutInUnitSpace)
{
    AddRows(16);
    list->ListSetVScrollBarWidth(0.1f);
    list->ListSetVScrollBarArrowsHeight(0.1f);
    EXPECT_EQ(list->ListGetItemsMin(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(list->ListGetItemsMax(), Vector2(0.9f, 1.0f));
    EXPECT_EQ(list->ListGetVScrollBarBackgroundMin(), Vector2(0.9f, 0.1f));
    EXPECT_EQ(list->ListGetVScrollBarBackgroundMax(), Vector2(1.0f, 0.9f));
    EXPECT_EQ(list->ListGetVScrollBarTopArrowMin(), Vector2(0.9f, 0.9f));
    EXPECT_EQ(list->ListGetVScrollBarTopArrowMax(), Vector2(1.0f, 1.0f));
    EXPECT_EQ(list->ListGetVScrollBarBottomArrowMin(), Vector2(0.9f, 0.0f));
    EXPECT_EQ(list->ListGetVScrollBarBottomArrowMax(), Vector2(1.0f, 0.1f));
    // Track 0.8 long; half of the content shows, so the thumb is 0.4 long
    // and, at a quarter of the content down, starts 0.2 below the track.
    list->ListSetVScrollPos(0.25f);
    Vector2 const low = list->ListGetVScrollBarForegroundMin();
    Vector2 const high = list->ListGetVScrollBarForegroundMax();
    EXPECT_FLOAT_EQ(low.x, 0.9f);
    EXPECT_NEAR(low.y, 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(high.x, 1.0f);
    EXPECT_NEAR(high.y, 0.7f, 1e-6f);
}

TEST_F(HUDLists, AppearanceImagesAreCounted)
{
    GFXTexture *texture = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&texture));
    for (uint8_t i = 0; i < HUDElement::kListImageCount; ++i)
        list->ListSetImage(i, texture);
    list->ListSetImage(HUDElement::kListImageCount, texture);
    EXPECT_EQ(texture->GetRefCount(), 1u + HUDElement::kListImageCount);
    EXPECT_EQ(list->ListGetItemsBackgroundImageSelected(), texture);
    list->ListSetImage(HUDElement::kListImageArrowTop, nullptr);
    EXPECT_EQ(texture->GetRefCount(), uint32_t(HUDElement::kListImageCount));
    tree->DestroyElement(list);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->Release();
}
