// The hud package's list callbacks, called by the test plug-in on lists of
// a real HUD tree: filling rows and cells, selection, columns and
// scrolling, and the list's looks.

#include "NativeHUDFixture.h"

#include "files/ResourceTestSupport.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace AINativeAPI_HUDListTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeHUDFixtureSupport;
using ResourceTestSupport::FactoryAccess;

namespace {

// Gives each test a new list component in the HUD tree that the base fixture builds. A test passes
// records to a callback with Call, which answers the number of results written, then reads those
// results with N, Text, Flag or IsNil. Many checks go to the element itself, so that a setter is
// not judged only by its matching getter.
class NativeHUDListTest : public NativeHUDFixture
{
protected:
    void SetUp() override
    {
        NativeHUDFixture::SetUp();
        // A failed ASSERT in the base SetUp ends only that function, not this one. Without this
        // test the code below would go on with a tree that may not be there.
        if (HasFatalFailure())
            return;
        pList = Component(HUDElement::kTypeList, "List");
        ASSERT_NE(pList, nullptr);
    }

    // Appends a row through the callback; its index.
    float Add(char const *text)
    {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // stand in a function that returns a float.
        EXPECT_EQ(Call(HUDId::addListItem, {C(pList), TextRecord(text)}), 1);
        return N(0);
    }

    // The list under test. The selection test that reads by index destroys it and puts a new one
    // here for each case, so code must read this member anew and keep no copy across that step.
    HUDElement *pList = nullptr;
};

} // namespace

// Rows and cells: indices from 0 in order of addition, cells read back
// whole and grown on demand, out-of-range rows ignored.
TEST_F(NativeHUDListTest, HUDListFillsRowsAndCells)
{
    // The result is the new row's index, which is also the row count before the call: 0 for the
    // first row, 1 for the second.
    EXPECT_EQ(Add("a,b"), 0.0f);
    EXPECT_EQ(Add("Second"), 1.0f);
    ASSERT_EQ(Call(HUDId::getListItemCount, {C(pList)}), 1);
    EXPECT_EQ(N(0), 2.0f);

    struct Case
    {
        float fRow, fColumn;
        char const *pText;
    };
    // Only column 0 of the first row was written: its text is kept whole.
    for (Case const &c : {Case{0, 0, "a,b"}, Case{0, 1, ""}, Case{1, 0, "Second"}, Case{2, 0, ""}}) {
        // Cell 1 of row 0 and row 2 do not exist, yet the read still writes one result, an empty
        // string. The count alone therefore does not tell a missing cell from an empty one.
        ASSERT_EQ(Call(HUDId::getListItemTextAt, {C(pList), NumberRecord(c.fRow), NumberRecord(c.fColumn)}),
                  1);
        EXPECT_EQ(Text(0), c.pText) << c.fRow << "," << c.fColumn;
    }
    // Writes to column 3 of a row that has text only in column 0. The row must grow to reach it,
    // with columns 1 and 2 reading as empty and column 0 unchanged.
    EXPECT_EQ(
        Call(HUDId::setListItemTextAt, {C(pList), NumberRecord(0), NumberRecord(3), TextRecord("Four")}), 0);
    for (Case const &c : {Case{0, 1, ""}, Case{0, 2, ""}, Case{0, 3, "Four"}, Case{0, 0, "a,b"}}) {
        Call(HUDId::getListItemTextAt, {C(pList), NumberRecord(c.fRow), NumberRecord(c.fColumn)});
        EXPECT_EQ(Text(0), c.pText) << c.fColumn;
    }
    // A row past the count takes no text.
    Call(HUDId::setListItemTextAt, {C(pList), NumberRecord(2), NumberRecord(0), TextRecord("x")});
    // Row 2 is the first index past the two rows. Only the cells of a row grow on demand; a write
    // never adds a row.
    EXPECT_EQ(pList->ListGetItemCount(), 2u);

    // One index below the valid rows 0 and 1 and one above them. Neither may remove a row, nor be
    // moved to the nearest valid one.
    for (float row : {-1.0f, 2.0f}) {
        Call(HUDId::removeListItemAt, {C(pList), NumberRecord(row)});
        EXPECT_EQ(pList->ListGetItemCount(), 2u) << row;
    }
    // Removing row 0 moves the later rows down by one, so "Second", added as row 1, is found at
    // row 0 afterwards.
    Call(HUDId::removeListItemAt, {C(pList), NumberRecord(0)});
    ASSERT_EQ(pList->ListGetItemCount(), 1u);
    EXPECT_EQ(std::string(pList->ListGetItemTextAt(0, 0).GetBuffer()), "Second");
    Call(HUDId::removeListAllItems, {C(pList)});
    EXPECT_EQ(pList->ListGetItemCount(), 0u);
}

// A cell's icon by texture name and its child component.
TEST_F(NativeHUDListTest, HUDListCellIconsAndChildren)
{
    // The texture is created under the name that the callback looks up. The test holds its own
    // reference and gives it back at the end.
    GFXTexture *icon =
        static_cast<GFXTexture *>(FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Icon"));
    ASSERT_NE(icon, nullptr);
    Add("row");
    struct Case
    {
        float fRow;
        char const *pName;
        bool bResult;
        bool bHasIcon;
    };
    // The cases run in order on one cell and build on each other. The first sets the icon, the
    // next two fail and must leave it there, and the last clears it. An empty name answers false
    // although it does change the cell.
    Case const cases[] = {
        {0, "Icon", true, true},
        {0, "../Outside", false, true},
        {1, "Icon", false, true},
        {0, "", false, false},
    };
    for (Case const &c : cases) {
        ASSERT_EQ(Call(HUDId::setListItemIconAt,
                       {C(pList), NumberRecord(c.fRow), NumberRecord(1), TextRecord(c.pName)}),
                  1);
        EXPECT_EQ(Flag(0), c.bResult) << c.pName;
        // Reads row 0, column 1 in each case, also when the case wrote to row 1. That case so
        // shows that a write to a missing row does not touch the existing one.
        EXPECT_EQ(pList->ListGetItemIconAt(0, 1) != nullptr, c.bHasIcon) << c.pName;
    }

    HUDElement *child = Component(HUDElement::kTypeLabel, "Child");
    ASSERT_EQ(Call(HUDId::setListItemChildAt, {C(pList), NumberRecord(0), NumberRecord(0), C(child)}), 1);
    EXPECT_TRUE(Flag(0));
    EXPECT_EQ(pList->ListGetItemChildAt(0, 0), child);
    // A handle that names nothing takes the child out of the cell.
    ASSERT_EQ(Call(HUDId::setListItemChildAt, {C(pList), NumberRecord(0), NumberRecord(0), Stale()}), 1);
    EXPECT_TRUE(Flag(0));
    EXPECT_EQ(pList->ListGetItemChildAt(0, 0), nullptr);
    // The child is valid here but row 1 does not exist, as only one row was added, so the answer
    // is false.
    Call(HUDId::setListItemChildAt, {C(pList), NumberRecord(1), NumberRecord(0), C(child)});
    EXPECT_FALSE(Flag(0));
    icon->Release();
}

// Selection by row index: -0.5 selects nothing, 0.5 row 0; a
// single-selection list keeps one row; disabled rows are not selected.
TEST_F(NativeHUDListTest, HUDListSelectsRows)
{
    for (char const *text : {"a", "b", "c"})
        Add(text);
    // Writes the selection as one digit per row, read from the element: "101" means that rows 0
    // and 2 of three are selected.
    auto selected = [&]() {
        std::string rows;
        for (uint32_t i = 0; i < pList->ListGetItemCount(); ++i)
            rows += pList->ListIsItemSelected(i) ? '1' : '0';
        return rows;
    };
    // Truncation would turn both -0.5 and 0.5 into 0. The sign has to count before the conversion,
    // or this call would select row 0.
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(-0.5f), BooleanRecord(true)});
    EXPECT_EQ(selected(), "000");
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(0.5f), BooleanRecord(true)});
    EXPECT_EQ(selected(), "100");
    // Row 0 stays selected, since a new list allows several selected rows at once.
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(2), BooleanRecord(true)});
    EXPECT_EQ(selected(), "101");

    struct Case
    {
        float fIndex, fRow;
    };
    // The index is a rank among the selected rows, not a row. With rows 0 and 2 selected, rank 0
    // gives row 0 and rank 1 gives row 2; ranks 2, 5 and -1 have no row and give -1.
    for (Case const &c : {Case{0, 0}, Case{1, 2}, Case{2, -1}, Case{5, -1}, Case{-1, -1}}) {
        ASSERT_EQ(Call(HUDId::getListSelectedItemAt, {C(pList), NumberRecord(c.fIndex)}), 1);
        EXPECT_EQ(N(0), c.fRow) << c.fIndex;
    }

    // Clears the two selected rows first, so that the checks below see only what is selected in
    // single-selection mode.
    Call(HUDId::selectListAllItems, {C(pList), BooleanRecord(false)});
    Call(HUDId::enableListSingleSelection, {C(pList), BooleanRecord(true)});
    EXPECT_TRUE(pList->ListIsSingleSelectionEnabled());
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(0), BooleanRecord(true)});
    // Selecting row 2 takes the selection away from row 0 without a separate call to deselect it.
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(2), BooleanRecord(true)});
    EXPECT_EQ(selected(), "001");
    Call(HUDId::getListSelectedItemCount, {C(pList)});
    EXPECT_EQ(N(0), 1.0f);
    Call(HUDId::getListSelectedItemAt, {C(pList), NumberRecord(0)});
    EXPECT_EQ(N(0), 2.0f);

    // Selecting a disabled row must also leave the current selection alone: row 2 stays selected
    // although the list keeps a single row.
    Call(HUDId::enableListItemSelectionAt, {C(pList), NumberRecord(1), BooleanRecord(false)});
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(1), BooleanRecord(true)});
    EXPECT_EQ(selected(), "001");
    Call(HUDId::enableListItemSelectionAt, {C(pList), NumberRecord(1), BooleanRecord(true)});
    // Once row 1 is enabled again, the same call succeeds and the selection moves there from row
    // 2.
    Call(HUDId::selectListItemAt, {C(pList), NumberRecord(1), BooleanRecord(true)});
    EXPECT_EQ(selected(), "010");

    // Disabling the list's selection clears it.
    Call(HUDId::enableListSelection, {C(pList), BooleanRecord(false)});
    EXPECT_EQ(selected(), "000");

    // The flag that means single selection for a list means checked for a
    // check box: one operation.
    HUDElement *check = Component(HUDElement::kTypeCheck, "Check");
    Call(HUDId::enableListSingleSelection, {C(check), BooleanRecord(true)});
    EXPECT_TRUE(check->CheckIsChecked());
    // Nil counts as false for the switch, so the box is unchecked rather than left as it was.
    Call(HUDId::enableListSingleSelection, {C(check), NilRecord()});
    EXPECT_FALSE(check->CheckIsChecked());
}

// Reads of the selection by index follow every change made through the
// callbacks. Rows 1, 4, 6 and 8 of ten are read, rank 2 is asked for, a
// callback changes the list, and the selection read again from rank 2 up,
// then down, is the list's after the change.
TEST_F(NativeHUDListTest, HUDListSelectionReadByIndexAfterEachChange)
{
    // Reads the selection through the callbacks, by rank from first up to the last, then from
    // first - 1 down to 0. With five selected rows and first 2 the order is 2, 3, 4, 1, 0. The
    // answer lists the rows by rank, whatever the order of reading.
    auto readFrom = [&](float first) {
        EXPECT_EQ(Call(HUDId::getListSelectedItemCount, {C(pList)}), 1);
        float const count = N(0);
        // Sized for the larger of count and first, because the downward loop writes ranks below
        // first even when fewer rows are selected. With one selected row and first 2 it writes
        // ranks 1 and 0. The filler -2 is neither a row nor the -1 that stands for no row, so a
        // rank left unread would show.
        std::vector<float> rows(size_t(count > first ? count : first), -2.0f);
        for (float n = first; n < count; ++n) {
            Call(HUDId::getListSelectedItemAt, {C(pList), NumberRecord(n)});
            rows[size_t(n)] = N(0);
        }
        for (float n = first - 1; n >= 0; --n) {
            Call(HUDId::getListSelectedItemAt, {C(pList), NumberRecord(n)});
            rows[size_t(n)] = N(0);
        }
        // Drops the ranks past the count, which were read only to move downwards through the list.
        // With nothing selected the result is empty.
        rows.resize(size_t(count));
        return rows;
    };
    auto select = [&](float row, bool on) {
        Call(HUDId::selectListItemAt, {C(pList), NumberRecord(row), BooleanRecord(on)});
    };
    struct Case
    {
        char const *pName;
        // Run once on a newly filled list. The lambdas reach pList through the fixture, so they
        // act on the list made for the current case and not on the one that was there when the
        // table was built.
        std::function<void()> change;
        std::vector<float> selected;
    };
    // Each case starts with rows 1, 4, 6 and 8 selected, and the last field is the selection
    // expected after the change.
    Case const cases[] = {
        {"add", [&] { Add("x"); }, {1, 4, 6, 8}},
        {"remove an unselected row",
         [&] {
             // Row 2 is not selected, but the rows after it move down by one: 4, 6 and 8 become 3,
             // 5 and 7, while row 1 stays.
             Call(HUDId::removeListItemAt, {C(pList), NumberRecord(2)});
         },
         {1, 3, 5, 7}},
        {"remove a selected row",
         [&] {
             // Row 4 leaves the selection with its removal, and the selected rows 6 and 8 become 5
             // and 7.
             Call(HUDId::removeListItemAt, {C(pList), NumberRecord(4)});
         },
         {1, 5, 7}},
        {"remove all", [&] { Call(HUDId::removeListAllItems, {C(pList)}); }, {}},
        {"select", [&] { select(5, true); }, {1, 4, 5, 6, 8}},
        {"deselect", [&] { select(6, false); }, {1, 4, 8}},
        {"select all",
         [&] {
             Call(HUDId::selectListAllItems, {C(pList), BooleanRecord(true)});
         },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"deselect all",
         [&] {
             Call(HUDId::selectListAllItems, {C(pList), BooleanRecord(false)});
         },
         {}},
        {"disable a selected row",
         [&] {
             // Disabling a row that is already selected deselects it, and the other rows keep
             // their selection and their indices.
             Call(HUDId::enableListItemSelectionAt, {C(pList), NumberRecord(4), BooleanRecord(false)});
         },
         {1, 6, 8}},
        {"switch the selection off",
         [&] {
             Call(HUDId::enableListSelection, {C(pList), BooleanRecord(false)});
         },
         {}},
        {"single selection",
         [&] {
             // Four rows are selected when the mode is switched on. After the next select only row
             // 3 may remain.
             Call(HUDId::enableListSingleSelection, {C(pList), BooleanRecord(true)});
             select(3, true);
         },
         {3}},
    };
    for (Case const &c : cases) {
        // A new list for each case, since some changes, such as switching the selection off, would
        // otherwise carry over into the next one.
        pTree->DestroyElement(pList);
        pList = Component(HUDElement::kTypeList, "List");
        ASSERT_NE(pList, nullptr);
        for (int i = 0; i < 10; ++i)
            Add("row");
        for (float row : {1.0f, 4.0f, 6.0f, 8.0f})
            select(row, true);
        // Checks the starting selection before the change, so that a failure afterwards can be put
        // down to the change. The parentheses around the vector keep the macro from splitting it
        // at its commas.
        ASSERT_EQ(readFrom(0), (std::vector<float>{1, 4, 6, 8}));
        // Rank 2 is row 6. Asking for it last means that a position remembered between reads would
        // stand in the middle of the selection when the list changes.
        Call(HUDId::getListSelectedItemAt, {C(pList), NumberRecord(2)});
        ASSERT_EQ(N(0), 6.0f);
        c.change();
        // Starts at the rank that was asked for just before the change, where an outdated
        // remembered position would first give a wrong row.
        EXPECT_EQ(readFrom(2), c.selected) << c.pName;
    }
}

// The list switches set and clear their flags.
TEST_F(NativeHUDListTest, HUDListSwitches)
{
    struct Case
    {
        unsigned int iID;
        bool (HUDElement::*pGet)() const;
        // The value the getter gives while the switch is on. A getter with the opposite sense
        // would have false here.
        bool bWhenEnabled;
    };
    Case const cases[] = {
        {HUDId::enableListSmoothScrolling, &HUDElement::ListIsSmoothScrollingEnabled, true},
        {HUDId::enableListFingerScrolling, &HUDElement::ListIsFingerScrollingEnabled, true},
        {HUDId::enableListMouseWheelHandling, &HUDElement::ListIsMouseScrollWheelEnabled, true},
        {HUDId::enableListSingleSelectionToggling, &HUDElement::ListIsSingleSelectionTogglingEnabled, true},
    };
    // The second true shows that a switch can be set again after it was cleared, whatever state
    // the new list began in.
    for (Case const &c : cases)
        for (bool on : {true, false, true}) {
            EXPECT_EQ(Call(c.iID, {C(pList), BooleanRecord(on)}), 0);
            EXPECT_EQ((pList->*c.pGet)(), on == c.bWhenEnabled) << std::hex << c.iID << " " << on;
        }
}

// Columns: added as wide as the list, widths and alignments by index,
// indices past the count ignored and read as 0.
TEST_F(NativeHUDListTest, HUDListColumns)
{
    // A new list shows its rows in one column.
    ASSERT_EQ(Call(HUDId::getListColumnCount, {C(pList)}), 1);
    EXPECT_EQ(N(0), 1.0f);
    // The result is the index of the new column. Column 0 is there from the start, so the first
    // added one is 1 and the second is 2, for three columns in all.
    ASSERT_EQ(Call(HUDId::addListColumn, {C(pList)}), 1);
    EXPECT_EQ(N(0), 1.0f);
    Call(HUDId::addListColumn, {C(pList)});
    EXPECT_EQ(N(0), 2.0f);
    Call(HUDId::getListColumnCount, {C(pList)});
    EXPECT_EQ(N(0), 3.0f);
    Call(HUDId::getListColumnWidthAt, {C(pList), NumberRecord(2)});
    EXPECT_FLOAT_EQ(N(0), 100.0f);

    Call(HUDId::setListColumnWidthAt, {C(pList), NumberRecord(0), NumberRecord(50)});
    // Column 3 is the first index past the three columns. The write must neither add a column nor
    // change the width of another.
    Call(HUDId::setListColumnWidthAt, {C(pList), NumberRecord(3), NumberRecord(30)});
    struct Case
    {
        float fColumn, fWidth;
    };
    // Columns 3 and -1 read as 0, so the 30 written above was not kept anywhere.
    for (Case const &c : {Case{0, 50}, Case{2, 100}, Case{3, 0}, Case{-1, 0}}) {
        ASSERT_EQ(Call(HUDId::getListColumnWidthAt, {C(pList), NumberRecord(c.fColumn)}), 1);
        EXPECT_NEAR(N(0), c.fWidth, 1e-4f) << c.fColumn;
    }
    EXPECT_EQ(pList->ListGetColumnCount(), 3u);

    // The alignments are cut to their low byte: 260 is 256 + 4 and is stored as 4, while 2 fits
    // and stays 2.
    Call(HUDId::setListColumnTextAlignmentAt,
         {C(pList), NumberRecord(1), NumberRecord(2), NumberRecord(260)});
    EXPECT_EQ(pList->ListGetColumnTextHorizontalAlignmentAt(1), 2u);
    EXPECT_EQ(pList->ListGetColumnTextVerticalAlignmentAt(1), 4u);
    // As with the widths, an alignment for a column past the count must not create that column.
    Call(HUDId::setListColumnTextAlignmentAt, {C(pList), NumberRecord(3), NumberRecord(1), NumberRecord(1)});
    EXPECT_EQ(pList->ListGetColumnCount(), 3u);
}

// Scrolling in percent of the range: a list whose rows fit has no range;
// inertia is kept within 0 to 9999.
TEST_F(NativeHUDListTest, HUDListScrolls)
{
    pList->SetSize(Vector2(1.0f, 1.0f));
    Add("one");
    Call(HUDId::setListVerticalScrollPos, {C(pList), NumberRecord(50)});
    EXPECT_EQ(pList->ListGetVScrollPos(), 0.0f);
    // With no range, the percentage would be 0 divided by 0. The getter has to answer 0 here and
    // not NaN, which would fail the comparison.
    Call(HUDId::getListVerticalScrollPos, {C(pList)});
    EXPECT_EQ(N(0), 0.0f);

    // Forty rows a tenth of the list high: the rows go thirty past the view.
    Call(HUDId::setListItemsHeight, {C(pList), NumberRecord(10)});
    // Starts at 1 because the row "one" is already there, which makes forty rows in all.
    for (int i = 1; i < 40; ++i)
        Add("row");
    // The expected positions are taken as fractions of this range, so the test does not depend on
    // the unit in which the list measures it.
    float const range = pList->ListGetVScrollRange();
    ASSERT_GT(range, 0.0f);
    struct Case
    {
        float fPercent, fPosition;
    };
    // Percentages outside 0 to 100 are clamped: 150 goes to the end of the range and reads back as
    // 100, and -10 goes to the start and reads back as 0.
    for (Case const &c : {Case{50, 0.5f}, Case{25, 0.25f}, Case{150, 1.0f}, Case{-10, 0.0f}}) {
        Call(HUDId::setListVerticalScrollPos, {C(pList), NumberRecord(c.fPercent)});
        EXPECT_NEAR(pList->ListGetVScrollPos(), range * c.fPosition, 1e-5f) << c.fPercent;
        Call(HUDId::getListVerticalScrollPos, {C(pList)});
        EXPECT_NEAR(N(0), c.fPosition * 100.0f, 1e-3f) << c.fPercent;
    }

    // The two fields hold the inertia given and the inertia expected. Fractions are kept, so 2.5
    // stays 2.5. NaN must become 0, and since every ordered comparison with NaN is false, a clamp
    // made only of such comparisons can let it through.
    for (Case const &c : {Case{-3, 0}, Case{20000, 9999}, Case{2.5f, 2.5f}, Case{NAN, 0}}) {
        Call(HUDId::setListFingerScrollingInertia, {C(pList), NumberRecord(c.fPercent)});
        ASSERT_EQ(Call(HUDId::getListFingerScrollingInertia, {C(pList)}), 1);
        EXPECT_EQ(N(0), c.fPosition) << c.fPercent;
    }
}

// The selection-changed action, cleared by a handle that names nothing.
TEST_F(NativeHUDListTest, HUDListSelectionAction)
{
    HUDAction *action = pTree->CreateAction("Changed");
    Call(HUDId::setListOnSelectionChangedAction, {C(pList), A(action)});
    // The list's selection-changed action is kept in the element's slot A, which is read directly
    // here.
    EXPECT_EQ(pList->GetActionSlotA(), action);
    Call(HUDId::setListOnSelectionChangedAction, {C(pList), Stale()});
    EXPECT_EQ(pList->GetActionSlotA(), nullptr);
}

// A handle that names no component: setters do nothing and every result
// is written with its failure value.
TEST_F(NativeHUDListTest, HUDListMissingListGivesFailureValues)
{
    struct Case
    {
        unsigned int iID;
        // The number of results the callback must write even without a list. Where it is 0, the
        // two fields below are not used.
        int iCount;
        // For addListColumn this is 4294967296: the largest 32-bit unsigned value, 4294967295, has
        // no exact float and rounds up to it.
        float fNumber;
        bool bNil;
    };
    Case const cases[] = {
        {HUDId::getListItemCount, 1, 0, false},
        {HUDId::addListItem, 1, 0, true},
        {HUDId::getListColumnCount, 1, 0, false},
        {HUDId::addListColumn, 1, 4294967296.0f, false},
        {HUDId::getListSelectedItemCount, 1, 0, false},
        {HUDId::getListSelectedItemAt, 1, 0, false},
        {HUDId::getListVerticalScrollPos, 1, 0, false},
        {HUDId::getListColumnWidthAt, 1, 0, false},
        {HUDId::getListItemsHeight, 1, 0, false},
        {HUDId::getListTextHeight, 1, 0, false},
        {HUDId::getListTextLeftMargin, 1, 0, false},
        {HUDId::getListFingerScrollingInertia, 1, 0, false},
        {HUDId::getListItemsBackgroundColorOdd, 4, 0, false},
        {HUDId::removeListItemAt, 0, 0, true},
        {HUDId::setListItemsHeight, 0, 0, true},
    };
    Record const stale = Stale();
    for (Case const &c : cases) {
        // One set of arguments serves all the callbacks in the table; those that need fewer simply
        // receive more than they use.
        ASSERT_EQ(Call(c.iID, {stale, NumberRecord(0), NumberRecord(0), TextRecord("x")}), c.iCount)
            << std::hex << c.iID;
        if (c.iCount == 0)
            continue;
        if (c.bNil)
            EXPECT_TRUE(IsNil(0)) << std::hex << c.iID;
        else
            EXPECT_EQ(N(0), c.fNumber) << std::hex << c.iID;
    }
    for (unsigned int id : {HUDId::setListItemIconAt, HUDId::setListItemChildAt, HUDId::setListTextFont,
                            HUDId::setListScrollBarArrowImages}) {
        ASSERT_EQ(Call(id, {stale, NumberRecord(0), NumberRecord(0), TextRecord("")}), 1);
        // The type is checked beside the value, so that a nil result cannot pass for false.
        EXPECT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeBoolean);
        EXPECT_FALSE(Flag(0)) << std::hex << id;
    }
    ASSERT_EQ(Call(HUDId::getListItemTextAt, {stale, NumberRecord(0), NumberRecord(0)}), 1);
    // An empty string is expected and not nil, the same answer that a missing cell gives on a real
    // list.
    EXPECT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeString);
    EXPECT_EQ(Text(0), "");
}

// The setters declare no results: they write none and answer 0, on a
// list as on a handle that names nothing.
TEST_F(NativeHUDListTest, HUDListSettersWriteNoResults)
{
    Add("row");
    // The order matters: removeListItemAt comes first and takes the only row, so the setters after
    // it run on an empty list and must still write nothing.
    unsigned int const setters[] = {
        HUDId::removeListItemAt,
        HUDId::selectListItemAt,
        HUDId::removeListAllItems,
        HUDId::selectListAllItems,
        HUDId::setListItemTextAt,
        HUDId::setListColumnTextAlignmentAt,
        HUDId::setListColumnWidthAt,
        HUDId::enableListSelection,
        HUDId::enableListSingleSelection,
        HUDId::enableListSingleSelectionToggling,
        HUDId::setListVerticalScrollPos,
        HUDId::setListOnSelectionChangedAction,
        HUDId::setListFingerScrollingInertia,
        HUDId::enableListItemSelectionAt,
        HUDId::setListItemsBackgroundColor,
        HUDId::setListTextCase,
        HUDId::setListTextEncoding,
        HUDId::setListTextDirection,
        HUDId::setListItemsBackgroundImage,
        HUDId::setListScrollBarArrowColor,
    };
    for (Record const &list : {C(pList), Stale()})
        for (unsigned int id : setters) {
            // Four numbers after the list are as many as the longest call here needs, that of the
            // colour setters.
            EXPECT_EQ(Call(id, {list, NumberRecord(0), NumberRecord(0), NumberRecord(0), NumberRecord(0)}), 0)
                << std::hex << id;
            // Looks at the first result slot itself, since a callback could write a value there
            // and still answer 0.
            EXPECT_TRUE(IsNil(0)) << std::hex << id;
        }
}

// Colours: each component's low byte of the truncated integer; the
// shared setter sets odd and even rows.
TEST_F(NativeHUDListTest, HUDListColours)
{
    // Joins the four components into one string such as "255 0 0 128", so that a single comparison
    // shows all of them when it fails.
    auto colour = [&](unsigned int id) {
        EXPECT_EQ(Call(id, {C(pList)}), 4);
        return std::to_string(int(N(0))) + " " + std::to_string(int(N(1))) + " " + std::to_string(int(N(2))) +
               " " + std::to_string(int(N(3)));
    };
    Call(HUDId::setListItemsBackgroundColor,
         {C(pList), NumberRecord(255), NumberRecord(0), NumberRecord(0), NumberRecord(128)});
    EXPECT_EQ(colour(HUDId::getListItemsBackgroundColorOdd), "255 0 0 128");
    EXPECT_EQ(colour(HUDId::getListItemsBackgroundColorEven), "255 0 0 128");

    struct Case
    {
        unsigned int iSet, iGet;
    };
    Case const cases[] = {
        {HUDId::setListItemsBackgroundColorOdd, HUDId::getListItemsBackgroundColorOdd},
        {HUDId::setListItemsBackgroundColorEven, HUDId::getListItemsBackgroundColorEven},
        {HUDId::setListItemsBackgroundColorSelected, HUDId::getListItemsBackgroundColorSelected},
        {HUDId::setListItemsForegroundColorSelected, HUDId::getListItemsForegroundColorSelected},
    };
    for (Case const &c : cases) {
        // Each argument tries one conversion: 300 is 256 + 44 and gives 44, -1 has the low byte
        // 255, 12.9 is truncated to 12, and the text "7" is read as the number 7.
        Call(c.iSet, {C(pList), NumberRecord(300), NumberRecord(-1), NumberRecord(12.9f), TextRecord("7")});
        EXPECT_EQ(colour(c.iGet), "44 255 12 7") << std::hex << c.iSet;
    }
    EXPECT_EQ(colour(HUDId::getListItemsBackgroundColorOdd), "44 255 12 7");

    struct Scroll
    {
        unsigned int iSet;
        // Which of the list's colours the setter must change. These colours are read from the
        // element and not through a callback.
        uint8_t iWhich;
    };
    Scroll const scrolls[] = {
        {HUDId::setListScrollBarBackgroundColor, HUDElement::kListColorScrollBarBackground},
        {HUDId::setListScrollBarForegroundColor, HUDElement::kListColorScrollBarForeground},
        {HUDId::setListScrollBarArrowColor, HUDElement::kListColorScrollBarArrow},
    };
    for (Scroll const &s : scrolls) {
        Call(s.iSet, {C(pList), NumberRecord(1), NumberRecord(2), NumberRecord(3), NumberRecord(4)});
        // The packed value holds red in its highest byte and alpha in its lowest. The four
        // different components 1, 2, 3 and 4 would show two that were swapped.
        EXPECT_EQ(pList->ListGetColor(s.iWhich).GetR8G8B8A8(), 0x01020304u) << std::hex << s.iSet;
    }
}

// Heights, margins and spacings in percent; the text height is the field
// every text component shares; text bytes are stored unchecked.
TEST_F(NativeHUDListTest, HUDListSizesAndTextProperties)
{
    struct Case
    {
        unsigned int iSet;
        // 0 where the table names no callback to read the value back; then only the element's own
        // value is checked.
        unsigned int iGet;
        float (HUDElement::*pField)() const;
    };
    Case const cases[] = {
        {HUDId::setListItemsHeight, HUDId::getListItemsHeight, &HUDElement::ListGetItemsHeight},
        {HUDId::setListTextLeftMargin, HUDId::getListTextLeftMargin, &HUDElement::ListGetTextLeftMargin},
        {HUDId::setListTextRightMargin, HUDId::getListTextRightMargin, &HUDElement::ListGetTextRightMargin},
        {HUDId::setListTextHeight, HUDId::getListTextHeight, &HUDElement::GetTextHeight},
        {HUDId::setListTextLetterSpacing, 0, &HUDElement::GetTextLetterSpacing},
        {HUDId::setListTextLineSpacing, 0, &HUDElement::GetTextLineSpacing},
        {HUDId::setListVerticalScrollBarWidth, 0, &HUDElement::ListGetVScrollBarWidth},
        {HUDId::setListVerticalScrollBarArrowHeight, 0, &HUDElement::ListGetVScrollBarArrowsHeight},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Call(c.iSet, {C(pList), NumberRecord(10)}), 0);
        // The callbacks take percent and the element keeps a fraction, so 10 is stored as 0.1.
        EXPECT_FLOAT_EQ((pList->*c.pField)(), 0.1f) << std::hex << c.iSet;
        if (c.iGet != 0) {
            ASSERT_EQ(Call(c.iGet, {C(pList)}), 1);
            // Compared with a tolerance because the value goes from percent to a fraction and back
            // in floats, and 0.1 has no exact float.
            EXPECT_NEAR(N(0), 10.0f, 1e-5f) << std::hex << c.iGet;
        }
    }
    // A label's text height, set and read by the list callbacks.
    HUDElement *label = Component(HUDElement::kTypeLabel, "Label");
    // The callback does not insist on a list: 12.5 percent becomes 0.125 in the label's own text
    // height.
    Call(HUDId::setListTextHeight, {C(label), NumberRecord(12.5f)});
    EXPECT_FLOAT_EQ(label->GetTextHeight(), 0.125f);
    Call(HUDId::getListTextHeight, {C(label)});
    EXPECT_NEAR(N(0), 12.5f, 1e-5f);

    // 257 is 256 + 1, and only the low byte is stored, which gives 1.
    Call(HUDId::setListTextCase, {C(pList), NumberRecord(257)});
    EXPECT_EQ(pList->GetTextCase(), 1u);
    Call(HUDId::setListTextEncoding, {C(pList), NumberRecord(2)});
    EXPECT_EQ(pList->GetTextEncoding(), 2u);
    Call(HUDId::setListTextDirection, {C(pList), NumberRecord(1)});
    EXPECT_EQ(pList->GetTextDirection(), 1u);
}

// Images and the font by name: an empty name clears, an unknown one
// keeps; the single image setters write no result, the scroll-bar sets
// answer whether any piece was set or cleared.
TEST_F(NativeHUDListTest, HUDListImagesAndFont)
{
    GFXTexture *wall =
        static_cast<GFXTexture *>(FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Wall"));
    ASSERT_NE(wall, nullptr);
    struct Single
    {
        unsigned int iSet, iGet;
        uint8_t iWhich;
    };
    Single const singles[] = {
        {HUDId::setListItemsBackgroundImage, HUDId::getListItemsBackgroundImageName,
         HUDElement::kListImageItemsBackground},
        {HUDId::setListItemsBackgroundImageSelected, HUDId::getListItemsBackgroundImageSelectedName,
         HUDElement::kListImageItemsBackgroundSelected},
    };
    for (Single const &s : singles) {
        // The steps depend on their order. The image is set first, so that the unknown name after
        // it has something to keep and the empty name has something to clear.
        EXPECT_EQ(Call(s.iSet, {C(pList), TextRecord("Wall")}), 0);
        ASSERT_EQ(Call(s.iGet, {C(pList)}), 1);
        EXPECT_EQ(Text(0), "Wall");
        EXPECT_EQ(Call(s.iSet, {C(pList), TextRecord("../Outside")}), 0);
        EXPECT_EQ(pList->ListGetImage(s.iWhich), wall);
        EXPECT_EQ(Call(s.iSet, {C(pList), TextRecord("")}), 0);
        EXPECT_EQ(pList->ListGetImage(s.iWhich), nullptr);
        // Without an image the name getter still writes a string, an empty one.
        Call(s.iGet, {C(pList)});
        EXPECT_EQ(Text(0), "");
    }

    // Set directly on the element, so that the empty name in the next call has a piece to clear.
    // The other two names are unknown, so the true answer comes from that one cleared piece.
    pList->ListSetImage(HUDElement::kListImageBackgroundTop, wall);
    ASSERT_EQ(Call(HUDId::setListScrollBarBackgroundImages,
                   {C(pList), TextRecord(""), TextRecord("../Outside"), TextRecord("../Gone")}),
              1);
    EXPECT_TRUE(Flag(0));
    EXPECT_EQ(pList->ListGetImage(HUDElement::kListImageBackgroundTop), nullptr);
    // Both names are unknown, so nothing is set or cleared and the answer is false.
    Call(HUDId::setListScrollBarArrowImages, {C(pList), TextRecord("../Outside"), TextRecord("../Gone")});
    EXPECT_FALSE(Flag(0));
    // One known name among three is enough for true. The middle piece gets the texture, and the
    // unknown name before it neither stops the call nor fills the top piece.
    Call(HUDId::setListScrollBarForegroundImages,
         {C(pList), TextRecord("../Outside"), TextRecord("Wall"), TextRecord("x")});
    EXPECT_TRUE(Flag(0));
    EXPECT_EQ(pList->ListGetImage(HUDElement::kListImageForegroundMiddle), wall);
    EXPECT_EQ(pList->ListGetImage(HUDElement::kListImageForegroundTop), nullptr);

    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    // Given to the list directly, so that the unknown name below has a font to keep.
    pList->SetFont(font);
    ASSERT_EQ(Call(HUDId::setListTextFont, {C(pList), TextRecord("../Outside")}), 1);
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(pList->GetFont(), font);
    // Clearing the font counts as success and answers true, whereas clearing a cell's icon with an
    // empty name answers false.
    Call(HUDId::setListTextFont, {C(pList), TextRecord("")});
    EXPECT_TRUE(Flag(0));
    EXPECT_EQ(pList->GetFont(), nullptr);
    // The test's own references are given back only after the last comparison with these pointers.
    font->Release();
    wall->Release();
}

} // namespace AINativeAPI_HUDListTests
