#include "hud/HUDElement.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/RefCounter.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDTree.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr float kScrollEpsilon = 0.000001f;
// Below this the content fits the list and nothing scrolls.
constexpr float kScrollableHeight = 1.000001f;
// The scroll timer's steps are capped so that a long pause does not jump.
constexpr float kMaxScrollStep = 0.1f;
// The share of the remaining distance the position covers per second.
constexpr float kScrollApproachRate = 5.0f;
constexpr float kMinInertia = 0.001f;
constexpr float kMaxInertia = 9999.0f;
// Cells are made on demand up to the column asked for; an index from a
// script may be anything, so the cells of a row stop here.
constexpr uint32_t kMaxCellsPerRow = 1024;

// Grows an array of cells with empty values so that `column` exists.
template <class T> bool GrowCells(Array<T> &cells, uint32_t column)
{
    if (column >= kMaxCellsPerRow)
        return false;
    if (column < cells.GetCount())
        return true;
    return cells.AddEmpty(column + 1 - cells.GetCount(), true) != Array<T>::kInvalidIndex;
}

template <class T> T CellAt(Array<T> const &cells, uint32_t column, T empty)
{
    return column < cells.GetCount() ? cells[column] : empty;
}

// The place of the first entry not below `row` in an ascending array.
uint32_t LowerBound(Array<uint32_t> const &rows, uint32_t row)
{
    return uint32_t(std::lower_bound(rows.GetData(), rows.GetData() + rows.GetCount(), row) - rows.GetData());
}

// 0 for values at or below 0 and for values that are not numbers.
float AtLeastZero(float x) { return x > 0.0f ? x : 0.0f; }

} // namespace

// Rows ---------------------------------------------------------------------------

void HUDElement::ListGenerateMissingGlyphs(String const &text) const
{
    if (pFont != nullptr && pFont->IsDynamic() && !text.IsEmpty())
        pFont->DynamicFontGenerateGlyphs(text.GetBuffer(), text.GetLength(), IsUTF8());
}

// Scripts fill lists one row (and one column) at a time, to any length: the
// room of the rows, columns and selected rows is reserved ahead, so that
// filling a list stays linear in its length.
uint32_t HUDElement::ListAddItem(String const &text, GFXTexture *icon)
{
    aListItems.ReserveAhead(1);
    uint32_t const row = aListItems.AddEmpty(1, true);
    if (row == kListInvalidIndex)
        return kListInvalidIndex;
    ListItem &item = aListItems[row];
    if (item.aTexts.Add(text) == kListInvalidIndex || item.aIcons.Add(nullptr) == kListInvalidIndex ||
        item.aChildren.Add(nullptr) == kListInvalidIndex) {
        aListItems.RemoveAt(row, 1);
        return kListInvalidIndex;
    }
    ReplaceCountedReference(item.aIcons[0], icon);
    ListGenerateMissingGlyphs(text);
    return row;
}

// Cell children are taken out of the list first, so that their destruction
// does not look for them in a row that is going away.
void HUDElement::ListDropRow(uint32_t row)
{
    ListItem &item = aListItems[row];
    for (uint32_t c = 0; c < item.aIcons.GetCount(); ++c)
        ReplaceCountedReference(item.aIcons[c], static_cast<GFXTexture *>(nullptr));
    for (uint32_t c = 0; c < item.aChildren.GetCount(); ++c) {
        HUDElement *child = item.aChildren[c];
        item.aChildren[c] = nullptr;
        if (child == nullptr || pTree == nullptr || !pTree->IsElementValid(child) || !aChildren.Remove(child))
            continue;
        child->pParent = nullptr;
        if (pTree != nullptr)
            pTree->DestroyElement(child);
    }
    // The rows after this one move up by one.
    uint32_t const at = LowerBound(aListSelectedRows, row);
    if ((item.iFlags & ListItem::kFlagSelected) != 0)
        aListSelectedRows.RemoveAt(at, 1);
    for (uint32_t i = at; i < aListSelectedRows.GetCount(); ++i)
        --aListSelectedRows[i];
    aListItems.RemoveAt(row, 1);
}

// The scroll position stays within the range of the rows that are left.
void HUDElement::ListRemoveItemAt(uint32_t row)
{
    if (row >= aListItems.GetCount())
        return;
    ListDropRow(row);
    fListScrollTarget = ListClampToRange(fListScrollTarget);
    fListScrollPos = ListClampToRange(fListScrollPos);
}

void HUDElement::ListRemoveAllItems()
{
    while (!aListItems.IsEmpty())
        ListDropRow(aListItems.GetCount() - 1);
    fListScrollTarget = 0.0f;
    fListScrollPos = 0.0f;
    fListScrollVelocity = 0.0f;
}

void HUDElement::ListSetItemTextAt(uint32_t row, uint32_t column, String const &text)
{
    if (row >= aListItems.GetCount())
        return;
    Array<String> &texts = aListItems[row].aTexts;
    if (!GrowCells(texts, column) || texts[column] == text)
        return;
    texts[column] = text;
    ListGenerateMissingGlyphs(text);
}

String HUDElement::ListGetItemTextAt(uint32_t row, uint32_t column) const
{
    if (row >= aListItems.GetCount())
        return String();
    return CellAt(aListItems[row].aTexts, column, String());
}

void HUDElement::ListSetItemIconAt(uint32_t row, uint32_t column, GFXTexture *icon)
{
    if (row >= aListItems.GetCount())
        return;
    Array<GFXTexture *> &icons = aListItems[row].aIcons;
    if (GrowCells(icons, column))
        ReplaceCountedReference(icons[column], icon);
}

GFXTexture *HUDElement::ListGetItemIconAt(uint32_t row, uint32_t column) const
{
    if (row >= aListItems.GetCount())
        return nullptr;
    return CellAt(aListItems[row].aIcons, column, static_cast<GFXTexture *>(nullptr));
}

// A component sits in one cell at most, and only while it is a child of
// this list: one already in another cell moves, and one the list refuses
// (destroyed, foreign, or an ancestor of the list) leaves the cell empty.
void HUDElement::ListSetItemChildAt(uint32_t row, uint32_t column, HUDElement *child)
{
    if (row >= aListItems.GetCount() || !GrowCells(aListItems[row].aChildren, column))
        return;
    HUDElement *old = aListItems[row].aChildren[column];
    if (old == child)
        return;
    if (old != nullptr)
        ContainerRemoveChild(old);
    aListItems[row].aChildren[column] = nullptr;
    if (child == nullptr || pTree == nullptr || !pTree->IsElementValid(child))
        return;
    ListForgetChild(child);
    ContainerAddChild(child);
    if (child->pParent == this)
        aListItems[row].aChildren[column] = child;
}

HUDElement *HUDElement::ListGetItemChildAt(uint32_t row, uint32_t column) const
{
    if (row >= aListItems.GetCount())
        return nullptr;
    return CellAt(aListItems[row].aChildren, column, static_cast<HUDElement *>(nullptr));
}

bool HUDElement::ListFindItemChild(HUDElement const *child, uint32_t &row, uint32_t &column) const
{
    if (iType != kTypeList || child == nullptr)
        return false;
    for (uint32_t r = 0; r < aListItems.GetCount(); ++r) {
        Array<HUDElement *> const &cells = aListItems[r].aChildren;
        for (uint32_t c = 0; c < cells.GetCount(); ++c) {
            if (cells[c] == child) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

void HUDElement::ListForgetChild(HUDElement const *child)
{
    uint32_t row, column;
    while (ListFindItemChild(child, row, column))
        aListItems[row].aChildren[column] = nullptr;
}

// Selection -----------------------------------------------------------------------

bool HUDElement::ListIsLocked() const
{
    return HasKindFlag(kListFlagSingleSelection) && HasKindFlag(kListFlagSingleSelectionTogglingDisabled);
}

// False, with nothing changed, when the list of selected rows has no room.
bool HUDElement::ListSetRowSelected(uint32_t row, bool selected)
{
    uint32_t &flags = aListItems[row].iFlags;
    if (((flags & ListItem::kFlagSelected) != 0) == selected)
        return true;
    uint32_t const at = LowerBound(aListSelectedRows, row);
    if (selected)
        aListSelectedRows.ReserveAhead(1);
    if (!selected)
        aListSelectedRows.RemoveAt(at, 1);
    else if (!aListSelectedRows.InsertAt(at, row))
        return false;
    flags ^= ListItem::kFlagSelected;
    return true;
}

void HUDElement::ListDeselectAllRows()
{
    for (uint32_t i = 0; i < aListSelectedRows.GetCount(); ++i)
        aListItems[aListSelectedRows[i]].iFlags &= ~ListItem::kFlagSelected;
    aListSelectedRows.RemoveAll(false);
}

// A row whose selection is disabled is refused before anything changes: in
// single mode the other rows keep their selection.
bool HUDElement::ListSelectItemAt(uint32_t row, bool select)
{
    if (row >= aListItems.GetCount() || ListIsItemSelected(row) == select)
        return false;
    bool const single = HasKindFlag(kListFlagSingleSelection);
    if (!select && ListIsLocked())
        return false;
    if (select && ListIsItemSelectionDisabledAt(row))
        return false;
    if (select && single)
        ListDeselectAllRows();
    if (ListSetRowSelected(row, select))
        return true;
    Log::ErrorF(LogCategory::kNone, "HUD list %p: out of memory selecting item %u", static_cast<void *>(this),
                row);
    return false;
}

bool HUDElement::ListToggleSelectItemAt(uint32_t row)
{
    return row < aListItems.GetCount() && ListSelectItemAt(row, !ListIsItemSelected(row));
}

// Unselecting goes from the last row up, so that each row leaves the end of
// the selected rows; each row's unselection is independent of the others.
void HUDElement::ListSelectAllItems(bool select)
{
    if (!select) {
        for (uint32_t r = aListItems.GetCount(); r-- > 0;)
            if (ListIsItemSelected(r))
                ListSelectItemAt(r, false);
        return;
    }
    for (uint32_t r = 0; r < aListItems.GetCount(); ++r)
        if (!ListIsItemSelected(r))
            ListSelectItemAt(r, true);
}

void HUDElement::ListSetItemSelectionDisabledAt(uint32_t row, bool disabled)
{
    if (row >= aListItems.GetCount())
        return;
    uint32_t &flags = aListItems[row].iFlags;
    if (!disabled) {
        flags &= ~ListItem::kFlagSelectionDisabled;
        return;
    }
    flags |= ListItem::kFlagSelectionDisabled;
    if (!ListIsLocked())
        ListSetRowSelected(row, false);
}

int32_t HUDElement::ListGetSelectedItemAt(uint32_t n) const
{
    return n < aListSelectedRows.GetCount() ? int32_t(aListSelectedRows[n]) : -1;
}

void HUDElement::ListEnableSelection(bool enable)
{
    SetKindFlag(kListFlagSelectionDisabled, !enable);
    if (!enable && !ListIsLocked())
        ListDeselectAllRows();
}

// Columns ---------------------------------------------------------------------------

uint32_t HUDElement::ListAddColumn() { return aListColumns.AddDoubling(ListColumn()); }

void HUDElement::ListSetColumnWidth(uint32_t column, float width)
{
    if (column < aListColumns.GetCount())
        aListColumns[column].fWidth = width;
}

float HUDElement::ListGetColumnWidth(uint32_t column) const
{
    return column < aListColumns.GetCount() ? aListColumns[column].fWidth : 0.0f;
}

float HUDElement::ListGetColumnPosition(uint32_t column) const
{
    float position = 0.0f;
    for (uint32_t c = 0; c < column && c < aListColumns.GetCount(); ++c)
        position += aListColumns[c].fWidth;
    return position;
}

void HUDElement::ListSetColumnTextHorizontalAlignmentAt(uint32_t column, uint8_t alignment)
{
    if (column < aListColumns.GetCount())
        aListColumns[column].iHAlignment = alignment;
}

void HUDElement::ListSetColumnTextVerticalAlignmentAt(uint32_t column, uint8_t alignment)
{
    if (column < aListColumns.GetCount())
        aListColumns[column].iVAlignment = alignment;
}

uint8_t HUDElement::ListGetColumnTextHorizontalAlignmentAt(uint32_t column) const
{
    return column < aListColumns.GetCount() ? aListColumns[column].iHAlignment : uint8_t(kAlignmentCenter);
}

uint8_t HUDElement::ListGetColumnTextVerticalAlignmentAt(uint32_t column) const
{
    return column < aListColumns.GetCount() ? aListColumns[column].iVAlignment : uint8_t(kAlignmentCenter);
}

// Scrolling ----------------------------------------------------------------------------

float HUDElement::ListGetVScrollRange() const
{
    float const content = fListItemsHeight * float(aListItems.GetCount());
    return content > kScrollableHeight ? 1.0f - 1.0f / content : 0.0f;
}

float HUDElement::ListClampToRange(float position) const
{
    float const range = ListGetVScrollRange();
    float const above = AtLeastZero(position);
    return above < range ? above : range;
}

void HUDElement::ListSetVScrollPos(float position)
{
    fListScrollTarget = ListClampToRange(position);
    if (!ListIsSmoothScrollingEnabled())
        fListScrollPos = fListScrollTarget;
    fListScrollVelocity = 0.0f;
}

// A velocity that is not a finite number would carry the target with it.
void HUDElement::ListSetVScrollVelocity(float velocity)
{
    if (std::isfinite(velocity))
        fListScrollVelocity = velocity;
}

void HUDElement::ListAddVScrollVelocity(float velocity)
{
    if (std::isfinite(velocity) && std::isfinite(fListScrollVelocity + velocity))
        fListScrollVelocity += velocity;
}

// The velocity moves the target once per update, whatever the time step;
// the position then covers a share of the distance to the target that
// grows with the time step.
void HUDElement::ListUpdateVScrollPos()
{
    bool const moving = std::fabs(fListScrollVelocity) >= kScrollEpsilon;
    if (!moving && std::fabs(fListScrollTarget - fListScrollPos) < kScrollEpsilon)
        return;
    oListScrollTimer.Update();
    float const elapsed = oListScrollTimer.GetElapsed();
    float const dt = elapsed < kMaxScrollStep ? elapsed : kMaxScrollStep;
    if (moving)
        fListScrollTarget = ListClampToRange(fListScrollTarget + fListScrollVelocity);
    fListScrollPos += (fListScrollTarget - fListScrollPos) * dt * kScrollApproachRate;
    if (moving) {
        if (fListFingerScrollingInertia >= kMinInertia) {
            float const share = dt / fListFingerScrollingInertia;
            fListScrollVelocity -= fListScrollVelocity * (share < 1.0f ? share : 1.0f);
        } else {
            fListScrollVelocity = 0.0f;
        }
    }
    oListScrollTimer.Reset();
}

void HUDElement::ListScrollUp()
{
    float const count = float(aListItems.GetCount());
    if (fListItemsHeight * count > kScrollableHeight)
        ListSetVScrollPos(fListScrollTarget - 1.0f / count);
}

void HUDElement::ListScrollDown()
{
    float const count = float(aListItems.GetCount());
    if (fListItemsHeight * count > kScrollableHeight)
        ListSetVScrollPos(fListScrollTarget + 1.0f / count);
}

void HUDElement::ListSetFingerScrollingInertia(float seconds)
{
    float const positive = AtLeastZero(seconds);
    fListFingerScrollingInertia = positive > kMaxInertia ? kMaxInertia : positive;
}

// Visible rows -------------------------------------------------------------------------

int32_t HUDElement::ListGetFirstVisibleItem(float &hiddenFraction) const
{
    hiddenFraction = 0.0f;
    if (aListItems.IsEmpty())
        return -1;
    if (ListGetVScrollRange() == 0.0f || fListScrollPos == 0.0f || fListItemsHeight <= 0.0f)
        return 0;
    float const offset = fListScrollPos * fListItemsHeight * float(aListItems.GetCount());
    float const rows = offset / fListItemsHeight;
    int32_t const first = rows > 0.0f ? int32_t(rows) : 0;
    hiddenFraction = std::fmod(offset, fListItemsHeight) / fListItemsHeight;
    return first;
}

int32_t HUDElement::ListGetLastVisibleItem(float &hiddenFraction) const
{
    hiddenFraction = 0.0f;
    if (aListItems.IsEmpty())
        return -1;
    int32_t const lastRow = int32_t(aListItems.GetCount()) - 1;
    float const range = ListGetVScrollRange();
    if (range == 0.0f || fListScrollPos == range || fListItemsHeight <= 0.0f)
        return lastRow;
    float const offset = fListScrollPos * fListItemsHeight * float(aListItems.GetCount());
    float const end = (offset + 1.0f) / fListItemsHeight;
    int32_t const last = end > 0.0f ? int32_t(end) : 0;
    if (last > lastRow)
        return lastRow;
    hiddenFraction = 1.0f - (end - float(last));
    return last;
}

// Cells --------------------------------------------------------------------------------

namespace {

// A cell's lower-left corner and size in the list's child space (-1 to 1).
// It spans its column across the item area and its row's band, which starts
// at the top and moves up as the list scrolls: row r's bottom edge is
// 1 - itemsHeight x (r + 1) + position x itemsHeight x n in unit space.
void GetCellBox(HUDElement const &list, uint32_t row, uint32_t column, Vector2 &low, Vector2 &size)
{
    float const items = 1.0f - list.ListGetVScrollBarWidth();
    float const height = list.ListGetItemsHeight();
    float const offset = list.ListGetVScrollPos() * height * float(list.ListGetItemCount());
    float const bottom = 1.0f - height * float(row + 1) + offset;
    low = Vector2(2.0f * items * list.ListGetColumnPosition(column) - 1.0f, 2.0f * bottom - 1.0f);
    size = Vector2(2.0f * items * list.ListGetColumnWidth(column), 2.0f * height);
}

} // namespace

Vector2 HUDElement::ListItemToLocal(Vector2 const &point, uint32_t row, uint32_t column) const
{
    Vector2 low, size;
    GetCellBox(*this, row, column, low, size);
    return Vector2(low.x + size.x * (point.x + 1.0f) * 0.5f, low.y + size.y * (point.y + 1.0f) * 0.5f);
}

// The inverse; a cell of no width or height maps every point to -1 on that
// axis.
Vector2 HUDElement::ListLocalToItem(Vector2 const &point, uint32_t row, uint32_t column) const
{
    Vector2 low, size;
    GetCellBox(*this, row, column, low, size);
    return Vector2(2.0f * (point.x - low.x) * Math::InvIfNotNull(size.x) - 1.0f,
                   2.0f * (point.y - low.y) * Math::InvIfNotNull(size.y) - 1.0f);
}

// Layout -------------------------------------------------------------------------------

Vector2 HUDElement::ListGetVScrollBarBackgroundMin() const
{
    return Vector2(1.0f - fListScrollBarWidth, fListScrollBarArrowsHeight);
}

Vector2 HUDElement::ListGetVScrollBarBackgroundMax() const
{
    return Vector2(1.0f, 1.0f - fListScrollBarArrowsHeight);
}

Vector2 HUDElement::ListGetVScrollBarTopArrowMin() const
{
    return Vector2(1.0f - fListScrollBarWidth, 1.0f - fListScrollBarArrowsHeight);
}

Vector2 HUDElement::ListGetVScrollBarBottomArrowMin() const
{
    return Vector2(1.0f - fListScrollBarWidth, 0.0f);
}

Vector2 HUDElement::ListGetVScrollBarBottomArrowMax() const
{
    return Vector2(1.0f, fListScrollBarArrowsHeight);
}

// The thumb is as long as the visible share of the track and slides down it
// as the position grows.
Vector2 HUDElement::ListGetVScrollBarForegroundMin() const
{
    float const track = 1.0f - 2.0f * fListScrollBarArrowsHeight;
    float const top = 1.0f - fListScrollBarArrowsHeight - track * fListScrollPos;
    return Vector2(1.0f - fListScrollBarWidth, top - track * (1.0f - ListGetVScrollRange()));
}

Vector2 HUDElement::ListGetVScrollBarForegroundMax() const
{
    float const track = 1.0f - 2.0f * fListScrollBarArrowsHeight;
    return Vector2(1.0f, 1.0f - fListScrollBarArrowsHeight - track * fListScrollPos);
}

// Appearance ------------------------------------------------------------------------------

void HUDElement::ListSetImage(uint8_t which, GFXTexture *texture)
{
    if (which < kListImageCount)
        ReplaceCountedReference(aListImages[which], texture);
}

void HUDElement::ListSetTextEncoding(uint8_t encoding)
{
    iTextEncoding = encoding;
    GenerateMissingFontGlyphs();
}

} // namespace Tovarin::EngineCore
