/*
 * Applies script requests to a HUD list: items, cells, columns, scroll position and images. With a
 * null list nothing changes, and a result, where there is one, stands for failure or nothing.
 * Textures are reached by name through HUDOps::UseResource, whose callback runs the list's setter.
 * After a cell is given an icon or a child it is read back, because the list may refuse the
 * change.
 */
#include "scriptapi/ops/HUDListOps.h"

#include "files/Resource.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "scriptapi/ops/HUDOps.h"

namespace Tovarin::EngineCore {

namespace {

bool IsEmptyListName(char const *name) { return name == nullptr || name[0] == '\0'; }

} // namespace

// Items ------------------------------------------------------------------------------

uint32_t HUDListOps::AddItem(HUDElement *list, char const *text)
{
    if (list == nullptr)
        return kNoIndex;
    return list->ListAddItem(String(text != nullptr ? text : ""), nullptr);
}

void HUDListOps::SelectItem(HUDElement *list, float item, uint32_t index, bool select)
{
    // The script's own number is tested, as the index has already lost its fraction. NaN fails the
    // comparison too and selects nothing.
    if (list != nullptr && item > kLowestSelectableItem)
        list->ListSelectItemAt(index, select);
}

bool HUDListOps::SetItemIcon(HUDElement *list, uint32_t item, uint32_t column, char const *iconName)
{
    // Only the item is checked here; a column the list does not accept shows in the read-back
    // below.
    if (list == nullptr || item >= list->ListGetItemCount())
        return false;
    if (IsEmptyListName(iconName)) {
        list->ListSetItemIconAt(item, column, nullptr);
        return false;
    }
    // A column past the list's cell limit keeps no icon: that is no success.
    bool stored = false;
    // The flag stays false when the callback does not run, so a texture that cannot be had and a
    // refused column give the same answer.
    HUDOps::UseResource<GFXTexture>(Resource::kTypeTexture, iconName, [&](GFXTexture *icon) {
        list->ListSetItemIconAt(item, column, icon);
        stored = list->ListGetItemIconAt(item, column) == icon;
    });
    return stored;
}

bool HUDListOps::SetItemChild(HUDElement *list, uint32_t item, uint32_t column, HUDElement *child)
{
    if (list == nullptr || item >= list->ListGetItemCount())
        return false;
    list->ListSetItemChildAt(item, column, child);
    // The comparison covers clearing as well: a null child succeeds when the cell then reads as
    // null.
    return list->ListGetItemChildAt(item, column) == child;
}

String HUDListOps::GetItemIconName(HUDElement const *list, uint32_t item, uint32_t column)
{
    return HUDOps::GetResourceName(list != nullptr ? list->ListGetItemIconAt(item, column) : nullptr);
}

// Columns ----------------------------------------------------------------------------

uint32_t HUDListOps::AddColumn(HUDElement *list)
{
    return list != nullptr ? list->ListAddColumn() : kNoIndex;
}

void HUDListOps::RemoveColumn(HUDElement *list)
{
    if (list != nullptr)
        Log::Error(LogCategory::kScripting, "TODO");
}

// Scrolling --------------------------------------------------------------------------

void HUDListOps::SetVerticalScrollPercent(HUDElement *list, float percent)
{
    // With a scroll range of 400, 25 percent gives position 400 * 25 * 0.01 = 100.
    if (list != nullptr)
        list->ListSetVScrollPos(list->ListGetVScrollRange() * percent * 0.01f);
}

float HUDListOps::GetVerticalScrollPercent(HUDElement const *list)
{
    if (list == nullptr)
        return 0.0f;
    // With a range of 400 and a position of 100 this is 0.0025 * 100 * 100 = 25. InvIfNotNull
    // stands in for a plain division, which a zero range would break.
    return Math::InvIfNotNull(list->ListGetVScrollRange()) * list->ListGetVScrollPos() * 100.0f;
}

// Appearance -------------------------------------------------------------------------

bool HUDListOps::SetImage(HUDElement *list, uint8_t which, char const *imageName)
{
    if (list == nullptr)
        return false;
    if (IsEmptyListName(imageName)) {
        list->ListSetImage(which, nullptr);
        return true;
    }
    return HUDOps::UseResource<GFXTexture>(Resource::kTypeTexture, imageName,
                                           [&](GFXTexture *image) { list->ListSetImage(which, image); });
}

bool HUDListOps::SetImages(HUDElement *list, uint8_t const *which, char const *const *imageNames,
                           uint32_t count)
{
    bool any = false;
    // SetImage stands to the left of the || so that it runs for each entry; the other way round,
    // the first success would skip the images after it.
    for (uint32_t i = 0; i < count; ++i)
        any = SetImage(list, which[i], imageNames[i]) || any;
    return any;
}

} // namespace Tovarin::EngineCore
