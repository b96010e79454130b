#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDElement;

// The engine work behind the hud package's list entries, shared by its Lua
// face and its native face: items and their cells, columns, selection, the
// scroll position in percent of the range, and the list's images and
// font by name. Every function takes the component a handle named (null
// when it named none) and acts on its list state whatever its kind.
class HUDListOps
{
public:
    // The value `AddItem` and `AddColumn` give when nothing was added.
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
    // An item index at or below this selects nothing, so that -0.5 does not
    // truncate to item 0.
    static constexpr float kLowestSelectableItem = -0.000001f;

    // Sizes, widths and margins: scripts give percent, the list keeps a
    // fraction.
    static float FromPercent(float percent) { return percent * 0.01f; }
    static float ToPercent(float fraction) { return fraction * 100.0f; }

    // Items ------------------------------------------------------------------
    // Appends an item whose first text cell holds the text (none is empty);
    // its index, or kNoIndex.
    static uint32_t AddItem(HUDElement *list, char const *text);
    // Selects or deselects the item by the list's selection rules. The item
    // comes as the script gave it and as the integer rule reads it: one
    // given at or below kLowestSelectableItem is nothing.
    static void SelectItem(HUDElement *list, float item, uint32_t index, bool select);
    // The cell's icon from the named texture (qualified as the calling model
    // means it): true when it is set. A missing or empty name clears the
    // icon and gives false; a texture that cannot be had, or a column past
    // the list's cell limit, leaves the cell and gives false.
    static bool SetItemIcon(HUDElement *list, uint32_t item, uint32_t column, char const *iconName);
    // Puts the component (or nothing) into the cell; true when the cell
    // then holds what was asked. The list refuses a component of another
    // tree, itself or one of its ancestors, and columns past its cell limit.
    static bool SetItemChild(HUDElement *list, uint32_t item, uint32_t column, HUDElement *child);
    // The resource name of the cell's icon; empty for none.
    static String GetItemIconName(HUDElement const *list, uint32_t item, uint32_t column);

    // Columns ----------------------------------------------------------------
    // Appends a column as wide as the list with both alignments centred;
    // its index, or kNoIndex.
    static uint32_t AddColumn(HUDElement *list);
    // Columns are never removed: the error line says so.
    static void RemoveColumn(HUDElement *list);

    // Scrolling ----------------------------------------------------------------
    // Moves the list to that percent of its scroll range (clamped to it).
    static void SetVerticalScrollPercent(HUDElement *list, float percent);
    // The current position in percent of the range; 0 when nothing scrolls.
    static float GetVerticalScrollPercent(HUDElement const *list);

    // Appearance ---------------------------------------------------------------
    // One of the list's images (HUDElement::ListImage) from the named
    // texture: true when set, or cleared for a missing or empty name; false,
    // with the image unchanged, when the texture cannot be had.
    static bool SetImage(HUDElement *list, uint8_t which, char const *imageName);
    // Several images in order; true when at least one was set or cleared.
    static bool SetImages(HUDElement *list, uint8_t const *which, char const *const *imageNames,
                          uint32_t count);
};

} // namespace Tovarin::EngineCore
