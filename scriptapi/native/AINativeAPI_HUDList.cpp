// The hud package's list callbacks: rows and their cells, columns,
// selection, scrolling, and how a list looks. Each callback reads its
// records, calls the operation the Lua face calls too (HUDListOps, HUDOps or
// the list itself) and writes its results with the package's failure
// values. Every callback acts on any component's list state, whatever its
// kind; only lists use it.

#include "scriptapi/native/AINativeAPI.h"

#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/HUDListOps.h"
#include "scriptapi/ops/HUDOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The component a handle argument names while its tree still holds it.
HUDElement *NativeHUDListAt(int count, Record const *arguments, int index)
{
    // The handle's target is looked up afresh in the current game on each call and nothing is
    // cached between callbacks. Null is therefore an ordinary result, and the callers either test
    // it or hand it to an operation that has to accept it.
    return HUDOps::FindComponent(Kernel::GetInstance()->GetCurrentGame(),
                                 Args::HandleTarget(count, arguments, index, AIStack::eHandleHUDComponent));
}

// The same lookup for an action handle. The one caller passes a null result on to the list, where
// it has a meaning of its own, so a null from here must not be turned into an early return.
HUDAction *NativeHUDListActionAt(int count, Record const *arguments, int index)
{
    return HUDOps::FindAction(Kernel::GetInstance()->GetCurrentGame(),
                              Args::HandleTarget(count, arguments, index, AIStack::eHandleHUDAction));
}

// Writes the first result record and returns 1, the number of results the callback produced.
// Callbacks can therefore end with a return of this call; the returned count has to match the
// records written.
int NativeHUDListNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeHUDListBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Shared body of the count getters: the member pointer picks which count is read. A missing list
// gives 0, just as an empty one does. The count travels as a float, which holds whole numbers
// exactly up to 16777216.
int NativeHUDListCount(int count, Record const *arguments, Record *results,
                       uint32_t (HUDElement::*get)() const)
{
    HUDElement const *list = NativeHUDListAt(count, arguments, 0);
    return NativeHUDListNumber(results, list != nullptr ? float((list->*get)()) : 0.0f);
}

// Shared body of the on/off setters. The flag is the second record, and the returned 0 means no
// results, so a script sees no difference between a switch that was set and a handle that named
// nothing.
int NativeHUDListSwitch(int count, Record const *arguments, void (HUDElement::*set)(bool))
{
    if (HUDElement *list = NativeHUDListAt(count, arguments, 0))
        (list->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

// Sizes, margins and spacings: percent in, a fraction kept.
int NativeHUDListSetPercent(int count, Record const *arguments, void (HUDElement::*set)(float))
{
    // The conversion is done here, between record and setter, so the setters passed in must expect
    // a fraction. A setter that takes its number as given, such as the one for finger scrolling
    // inertia, must not go through this helper.
    if (HUDElement *list = NativeHUDListAt(count, arguments, 0))
        (list->*set)(HUDListOps::FromPercent(Args::Number(count, arguments, 1)));
    return 0;
}

// The inverse of NativeHUDListSetPercent: the stored fraction is turned back into percent, so a
// script reads in the units it wrote, apart from float rounding. Without a list the 0 is written
// directly and no conversion is made.
int NativeHUDListGetPercent(int count, Record const *arguments, Record *results,
                            float (HUDElement::*get)() const)
{
    HUDElement const *list = NativeHUDListAt(count, arguments, 0);
    return NativeHUDListNumber(results, list != nullptr ? HUDListOps::ToPercent((list->*get)()) : 0.0f);
}

// For settings held in a single byte. The value goes to the setter as read from the record; this
// helper does not check that it is one the list knows.
int NativeHUDListSetByte(int count, Record const *arguments, void (HUDElement::*set)(uint8_t))
{
    if (HUDElement *list = NativeHUDListAt(count, arguments, 0))
        (list->*set)(Args::Byte(count, arguments, 1));
    return 0;
}

// Reads four neighbouring records starting at the given index. With a first index of 1, as the
// colour setter passes, records 1 to 4 are read and record 0 stays free for the list handle.
GFXColor NativeHUDListColor(int count, Record const *arguments, int first)
{
    return HUDOps::ColorFromBytes(
        Args::Byte(count, arguments, first), Args::Byte(count, arguments, first + 1),
        Args::Byte(count, arguments, first + 2), Args::Byte(count, arguments, first + 3));
}

// The last parameter is one of HUDElement's kListColor constants and selects the colour slot. The
// colour is read from the records only once the list has been found.
int NativeHUDListSetColor(int count, Record const *arguments, uint8_t which)
{
    if (HUDElement *list = NativeHUDListAt(count, arguments, 0))
        list->ListSetColor(which, NativeHUDListColor(count, arguments, 1));
    return 0;
}

// The four bytes, red first; four zeros without a component.
int NativeHUDListGetColor(int count, Record const *arguments, Record *results, uint8_t which)
{
    // Four results are written on both paths, so a caller can unpack a fixed number of values. The
    // results array must have room for four records here, where the other getters in this group
    // need one.
    HUDElement const *list = NativeHUDListAt(count, arguments, 0);
    uint8_t bytes[4];
    HUDOps::ColorToBytes(list != nullptr ? list->ListGetColor(which) : GFXColor(), bytes);
    for (int i = 0; i < 4; ++i)
        Results::Number(results[i], float(bytes[i]));
    return 4;
}

// The single image setters write no result, whatever becomes of the name.
int NativeHUDListSetImage(int count, Record const *arguments, uint8_t which)
{
    // The list pointer is handed on without a test, so HUDListOps::SetImage has to cope with null.
    // Keep that in mind before changing either side.
    HUDListOps::SetImage(NativeHUDListAt(count, arguments, 0), which, Args::String(count, arguments, 1));
    return 0;
}

// A missing list and an empty image slot take the same path: both give GetResourceName a null
// resource, and its answer for null is what the script reads.
int NativeHUDListGetImageName(int count, Record const *arguments, Record *results, uint8_t which)
{
    HUDElement const *list = NativeHUDListAt(count, arguments, 0);
    // The name is fetched and its buffer used within one full expression, so even a String
    // returned by value is still alive when Results::String reads it. Storing the bare buffer
    // pointer in a variable first could leave it dangling.
    Results::String(
        results[0],
        HUDOps::GetResourceName(list != nullptr ? list->ListGetImage(which) : nullptr).GetBuffer());
    return 1;
}

// The scroll bar's pieces from the second argument on, one name each.
template <uint32_t kCount>
int NativeHUDListSetImages(int count, Record const *arguments, Record *results,
                           uint8_t const (&which)[kCount])
{
    // The number of pieces is deduced from the slot array, so the names read and the slots filled
    // cannot differ in number. With three slots, arguments 1, 2 and 3 are read; with two,
    // arguments 1 and 2.
    HUDElement *list = NativeHUDListAt(count, arguments, 0);
    char const *names[kCount];
    for (uint32_t i = 0; i < kCount; ++i)
        names[i] = Args::String(count, arguments, int(i) + 1);
    // The list is tested first and the test short-circuits, so SetImages is not called with a null
    // list. A missing list and a failed operation both read as false.
    return NativeHUDListBoolean(results,
                                list != nullptr && HUDListOps::SetImages(list, which, names, kCount));
}

} // namespace

// Rows and cells ----------------------------------------------------------------------------

int AINativeAPI::hud_getListItemCount(int argc, Record const *argv, Record *results)
{
    return NativeHUDListCount(argc, argv, results, &HUDElement::ListGetItemCount);
}

int AINativeAPI::hud_addListItem(int argc, Record const *argv, Record *results)
{
    // The null test for the list is left to HUDListOps::AddItem, whose kNoIndex result is the only
    // failure this callback has to recognise.
    uint32_t const item = HUDListOps::AddItem(NativeHUDListAt(argc, argv, 0), Args::String(argc, argv, 1));
    // The comparison is made on the integer, before any conversion to float. Failure is answered
    // with nil because a number could be taken for the index of a real row.
    if (item == HUDListOps::kNoIndex)
        Results::Nil(results[0]);
    else
        Results::Number(results[0], float(item));
    return 1;
}

int AINativeAPI::hud_removeListItemAt(int argc, Record const *argv, Record *)
{
    // The index goes to the list without a bounds check here, so the list decides what a row past
    // the end means. The script gets no result either way.
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListRemoveItemAt(Args::Unsigned(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_selectListItemAt(int argc, Record const *argv, Record *)
{
    // The second record is read twice, once as a plain number and once as an unsigned index. The
    // operation thus still sees the sign and fraction of what the script passed, which the
    // converted index alone cannot carry.
    HUDListOps::SelectItem(NativeHUDListAt(argc, argv, 0), Args::Number(argc, argv, 1),
                           Args::Unsigned(argc, argv, 1), Args::Boolean(argc, argv, 2));
    return 0;
}

int AINativeAPI::hud_removeListAllItems(int argc, Record const *argv, Record *)
{
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListRemoveAllItems();
    return 0;
}

int AINativeAPI::hud_selectListAllItems(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListSelectAllItems);
}

int AINativeAPI::hud_getListItemTextAt(int argc, Record const *argv, Record *results)
{
    HUDElement const *list = NativeHUDListAt(argc, argv, 0);
    // The text is held in a local String so that its buffer outlives the conditional expression
    // and is still valid when it is written to the result. Without a list the script gets an empty
    // string rather than nil.
    String const text = list != nullptr ? list->ListGetItemTextAt(Args::Unsigned(argc, argv, 1),
                                                                  Args::Unsigned(argc, argv, 2))
                                        : String();
    Results::String(results[0], text.GetBuffer());
    return 1;
}

int AINativeAPI::hud_setListItemTextAt(int argc, Record const *argv, Record *)
{
    // Cell setters take the list at 0, the two cell indices at 1 and 2 and the new content at 3.
    // This one reports nothing, while the icon and child setters below return a boolean.
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListSetItemTextAt(Args::Unsigned(argc, argv, 1), Args::Unsigned(argc, argv, 2),
                                String(Args::String(argc, argv, 3)));
    return 0;
}

int AINativeAPI::hud_setListItemIconAt(int argc, Record const *argv, Record *results)
{
    // The list pointer goes in untested, so the boolean is entirely the operation's answer,
    // including the one for a missing list.
    return NativeHUDListBoolean(
        results, HUDListOps::SetItemIcon(NativeHUDListAt(argc, argv, 0), Args::Unsigned(argc, argv, 1),
                                         Args::Unsigned(argc, argv, 2), Args::String(argc, argv, 3)));
}

// A child handle that names nothing empties the cell.
int AINativeAPI::hud_setListItemChildAt(int argc, Record const *argv, Record *results)
{
    // The child is found with the same lookup as the list, only at position 3. It must therefore
    // be a component the current game still holds; a stale handle arrives as null, just like nil.
    return NativeHUDListBoolean(
        results, HUDListOps::SetItemChild(NativeHUDListAt(argc, argv, 0), Args::Unsigned(argc, argv, 1),
                                          Args::Unsigned(argc, argv, 2), NativeHUDListAt(argc, argv, 3)));
}

int AINativeAPI::hud_enableListItemSelectionAt(int argc, Record const *argv, Record *)
{
    // The list stores the opposite flag, so the argument is negated: true from the script stores
    // disabled as false and the row can be selected, while false stores disabled as true.
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListSetItemSelectionDisabledAt(Args::Unsigned(argc, argv, 1), !Args::Boolean(argc, argv, 2));
    return 0;
}

// Columns -----------------------------------------------------------------------------------

int AINativeAPI::hud_getListColumnCount(int argc, Record const *argv, Record *results)
{
    return NativeHUDListCount(argc, argv, results, &HUDElement::ListGetColumnCount);
}

// No column added answers the all-ones index as an unsigned number.
int AINativeAPI::hud_addListColumn(int argc, Record const *argv, Record *results)
{
    // The index is converted without a test for failure. The all-ones value 4294967295 has no
    // exact float, so it is rounded and a script reads 4294967296. hud_addListItem answers nil in
    // the same case.
    return NativeHUDListNumber(results, float(HUDListOps::AddColumn(NativeHUDListAt(argc, argv, 0))));
}

int AINativeAPI::hud_setListColumnTextAlignmentAt(int argc, Record const *argv, Record *)
{
    HUDElement *list = NativeHUDListAt(argc, argv, 0);
    uint32_t const column = Args::Unsigned(argc, argv, 1);
    // One check guards both setters, so a column has both alignments changed or neither. With
    // three columns, indices 0 to 2 pass and 3 is ignored. The count is asked for only after the
    // null test.
    if (list != nullptr && column < list->ListGetColumnCount()) {
        list->ListSetColumnTextHorizontalAlignmentAt(column, Args::Byte(argc, argv, 2));
        list->ListSetColumnTextVerticalAlignmentAt(column, Args::Byte(argc, argv, 3));
    }
    return 0;
}

// Columns past the count are left alone by the list.
int AINativeAPI::hud_setListColumnWidthAt(int argc, Record const *argv, Record *)
{
    // The width is given in percent and kept as a fraction, as with the helper for sizes. It is
    // written out here because the column index comes first and moves the number to position 2.
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListSetColumnWidth(Args::Unsigned(argc, argv, 1),
                                 HUDListOps::FromPercent(Args::Number(argc, argv, 2)));
    return 0;
}

// A column past the count reads 0, as a missing list does.
int AINativeAPI::hud_getListColumnWidthAt(int argc, Record const *argv, Record *results)
{
    HUDElement const *list = NativeHUDListAt(argc, argv, 0);
    // The fallback is a fraction of 0, which goes through the same conversion as a real width, so
    // both paths share the last line.
    float const width = list != nullptr ? list->ListGetColumnWidth(Args::Unsigned(argc, argv, 1)) : 0.0f;
    return NativeHUDListNumber(results, HUDListOps::ToPercent(width));
}

// Selection -----------------------------------------------------------------------------------

int AINativeAPI::hud_enableListSelection(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableSelection);
}

// The one flag a list reads as single selection, a check as checked and a
// container as clipping its children.
int AINativeAPI::hud_enableListSingleSelection(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableSingleSelection);
}

int AINativeAPI::hud_enableListSingleSelectionToggling(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableSingleSelectionToggling);
}

int AINativeAPI::hud_enableListSmoothScrolling(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableSmoothScrolling);
}

int AINativeAPI::hud_enableListFingerScrolling(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableFingerScrolling);
}

int AINativeAPI::hud_enableListMouseWheelHandling(int argc, Record const *argv, Record *)
{
    return NativeHUDListSwitch(argc, argv, &HUDElement::ListEnableMouseScrollWheel);
}

// This count bounds the position argument of hud_getListSelectedItemAt: a script walking the
// selection asks for positions from 0 up to one less than this number.
int AINativeAPI::hud_getListSelectedItemCount(int argc, Record const *argv, Record *results)
{
    return NativeHUDListCount(argc, argv, results, &HUDElement::ListGetSelectedItemCount);
}

// -1 when there is no such selected row; 0 without a list.
int AINativeAPI::hud_getListSelectedItemAt(int argc, Record const *argv, Record *results)
{
    // The argument is a position within the selection, not a row index; the answer is the row
    // found there. The conversion to float keeps the sign, so the list's -1 reaches the script as
    // -1.
    HUDElement const *list = NativeHUDListAt(argc, argv, 0);
    return NativeHUDListNumber(
        results, list != nullptr ? float(list->ListGetSelectedItemAt(Args::Unsigned(argc, argv, 1))) : 0.0f);
}

// An action handle that names nothing clears the action.
int AINativeAPI::hud_setListOnSelectionChangedAction(int argc, Record const *argv, Record *)
{
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListSetOnSelectionChangedAction(NativeHUDListActionAt(argc, argv, 1));
    return 0;
}

// Scrolling -------------------------------------------------------------------------------------

int AINativeAPI::hud_setListVerticalScrollPos(int argc, Record const *argv, Record *)
{
    // The number goes in as the script gave it, because the operation does the percent conversion
    // itself. Converting it here as well would scale it twice. The null test is the operation's
    // too.
    HUDListOps::SetVerticalScrollPercent(NativeHUDListAt(argc, argv, 0), Args::Number(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_getListVerticalScrollPos(int argc, Record const *argv, Record *results)
{
    return NativeHUDListNumber(results, HUDListOps::GetVerticalScrollPercent(NativeHUDListAt(argc, argv, 0)));
}

// Kept within 0 to 9999 by the list.
int AINativeAPI::hud_setListFingerScrollingInertia(int argc, Record const *argv, Record *)
{
    // The inertia is a plain number, not a percentage, so it bypasses the percent helpers on the
    // way in and on the way out.
    if (HUDElement *list = NativeHUDListAt(argc, argv, 0))
        list->ListSetFingerScrollingInertia(Args::Number(argc, argv, 1));
    return 0;
}

// Reads back what the list kept, not what was passed: after a script sets 12000, the limit leaves
// 9999 and that is what it gets here.
int AINativeAPI::hud_getListFingerScrollingInertia(int argc, Record const *argv, Record *results)
{
    HUDElement const *list = NativeHUDListAt(argc, argv, 0);
    return NativeHUDListNumber(results, list != nullptr ? list->ListGetFingerScrollingInertia() : 0.0f);
}

// Appearance ---------------------------------------------------------------------------------------

int AINativeAPI::hud_setListItemsHeight(int argc, Record const *argv, Record *)
{
    // Only the member pointer differs between the percent settings below. A setter and its getter
    // must both use the percent helpers, or a script would read back a fraction where it wrote a
    // percentage.
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetItemsHeight);
}

int AINativeAPI::hud_getListItemsHeight(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetPercent(argc, argv, results, &HUDElement::ListGetItemsHeight);
}

int AINativeAPI::hud_setListItemsBackgroundImage(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetImage(argc, argv, HUDElement::kListImageItemsBackground);
}

int AINativeAPI::hud_getListItemsBackgroundImageName(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetImageName(argc, argv, results, HUDElement::kListImageItemsBackground);
}

int AINativeAPI::hud_setListItemsBackgroundColor(int argc, Record const *argv, Record *)
{
    // Writes the same four bytes to the odd and the even slot. The list is looked up and the
    // records are read once for each, and the first call's return value can be dropped because it
    // is the same 0 that the second returns.
    NativeHUDListSetColor(argc, argv, HUDElement::kListColorOdd);
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorEven);
}

int AINativeAPI::hud_setListItemsBackgroundColorOdd(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorOdd);
}

int AINativeAPI::hud_getListItemsBackgroundColorOdd(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetColor(argc, argv, results, HUDElement::kListColorOdd);
}

int AINativeAPI::hud_setListItemsBackgroundColorEven(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorEven);
}

int AINativeAPI::hud_getListItemsBackgroundColorEven(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetColor(argc, argv, results, HUDElement::kListColorEven);
}

// The selected rows have an image slot of their own, so setting it leaves the ordinary row
// background image as it was.
int AINativeAPI::hud_setListItemsBackgroundImageSelected(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetImage(argc, argv, HUDElement::kListImageItemsBackgroundSelected);
}

int AINativeAPI::hud_getListItemsBackgroundImageSelectedName(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetImageName(argc, argv, results, HUDElement::kListImageItemsBackgroundSelected);
}

int AINativeAPI::hud_setListItemsBackgroundColorSelected(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorSelectedBackground);
}

int AINativeAPI::hud_getListItemsBackgroundColorSelected(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetColor(argc, argv, results, HUDElement::kListColorSelectedBackground);
}

int AINativeAPI::hud_setListItemsForegroundColorSelected(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorSelectedForeground);
}

int AINativeAPI::hud_getListItemsForegroundColorSelected(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetColor(argc, argv, results, HUDElement::kListColorSelectedForeground);
}

int AINativeAPI::hud_setListTextLeftMargin(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetTextLeftMargin);
}

int AINativeAPI::hud_getListTextLeftMargin(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetPercent(argc, argv, results, &HUDElement::ListGetTextLeftMargin);
}

int AINativeAPI::hud_setListTextRightMargin(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetTextRightMargin);
}

int AINativeAPI::hud_getListTextRightMargin(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetPercent(argc, argv, results, &HUDElement::ListGetTextRightMargin);
}

int AINativeAPI::hud_setListTextHeight(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetTextHeight);
}

// The text height every text component shares: the label, edit, check and
// button getters read the same field.
int AINativeAPI::hud_getListTextHeight(int argc, Record const *argv, Record *results)
{
    return NativeHUDListGetPercent(argc, argv, results, &HUDElement::GetTextHeight);
}

int AINativeAPI::hud_setListTextLetterSpacing(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetTextLetterSpacing);
}

int AINativeAPI::hud_setListTextLineSpacing(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetTextLineSpacing);
}

// The font every text component shares; an empty name drops it (true), an
// unknown one changes nothing (false).
int AINativeAPI::hud_setListTextFont(int argc, Record const *argv, Record *results)
{
    // The null test is made here, before the font operation runs, so a missing component answers
    // false in the same way as an unknown font.
    HUDElement *list = NativeHUDListAt(argc, argv, 0);
    return NativeHUDListBoolean(results, list != nullptr &&
                                             HUDOps::SetComponentFont(list, Args::String(argc, argv, 1)));
}

// Case, encoding and direction each go to the list as one raw byte and report nothing back.
int AINativeAPI::hud_setListTextCase(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetByte(argc, argv, &HUDElement::ListSetTextCase);
}

int AINativeAPI::hud_setListTextEncoding(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetByte(argc, argv, &HUDElement::ListSetTextEncoding);
}

int AINativeAPI::hud_setListTextDirection(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetByte(argc, argv, &HUDElement::ListSetTextDirection);
}

int AINativeAPI::hud_setListVerticalScrollBarWidth(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetVScrollBarWidth);
}

int AINativeAPI::hud_setListVerticalScrollBarArrowHeight(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetPercent(argc, argv, &HUDElement::ListSetVScrollBarArrowsHeight);
}

int AINativeAPI::hud_setListScrollBarBackgroundColor(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorScrollBarBackground);
}

int AINativeAPI::hud_setListScrollBarForegroundColor(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorScrollBarForeground);
}

int AINativeAPI::hud_setListScrollBarArrowColor(int argc, Record const *argv, Record *)
{
    return NativeHUDListSetColor(argc, argv, HUDElement::kListColorScrollBarArrow);
}

int AINativeAPI::hud_setListScrollBarBackgroundImages(int argc, Record const *argv, Record *results)
{
    // The order of the slots is the order of the script's arguments: the first name goes to the
    // top piece, the second to the middle, the third to the bottom. Reordering this array would
    // change what existing scripts display.
    static uint8_t const kImages[] = {HUDElement::kListImageBackgroundTop,
                                      HUDElement::kListImageBackgroundMiddle,
                                      HUDElement::kListImageBackgroundBottom};
    return NativeHUDListSetImages(argc, argv, results, kImages);
}

int AINativeAPI::hud_setListScrollBarForegroundImages(int argc, Record const *argv, Record *results)
{
    static uint8_t const kImages[] = {HUDElement::kListImageForegroundTop,
                                      HUDElement::kListImageForegroundMiddle,
                                      HUDElement::kListImageForegroundBottom};
    return NativeHUDListSetImages(argc, argv, results, kImages);
}

int AINativeAPI::hud_setListScrollBarArrowImages(int argc, Record const *argv, Record *results)
{
    // The arrows have two slots, so only arguments 1 and 2 are read. Adding a slot here would make
    // the callback read a further argument without any other change.
    static uint8_t const kImages[] = {HUDElement::kListImageArrowTop, HUDElement::kListImageArrowBottom};
    return NativeHUDListSetImages(argc, argv, results, kImages);
}

} // namespace Tovarin::EngineCore
