/*
 * Keeps a HUD template's component, action and timer descriptors, each kind in its own table keyed
 * by name, and owns them through plain pointers. Small table helpers do the creating, finding and
 * deleting for the three kinds, so the public methods mostly forward to them and share their
 * answers to empty, duplicate, absent or out-of-range input. Component descriptors also hold
 * counted references to resources, one per slot, and a type table indexed by slot decides what
 * each slot accepts. Components form a tree only through the parent names they store, so removing
 * a branch means searching the table for those names. The resource search walks the same slots to
 * list what the template depends on.
 */
#include "hud/HUDTemplate.h"

#include "files/ResourceRef.h"
#include "foundation/Memory.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Indexed by ResourceSlot, so the rows must stay in the enum's order: kSlotMovie is 8 and row 8 is
// kTypeMovie. A new slot needs its row at the same position. With a row too few the code still
// compiles, and the last slot silently gets type value 0.
constexpr Resource::Type kSlotTypes[HUDTemplate::kSlotCount] = {
    Resource::kTypeTexture,   // background image
    Resource::kTypeFont,      // label font
    Resource::kTypeFont,      // edit font
    Resource::kTypeFont,      // check font
    Resource::kTypeTexture,   // check checked icon
    Resource::kTypeTexture,   // check unchecked icon
    Resource::kTypeFont,      // button font
    Resource::kTypeFont,      // list font
    Resource::kTypeMovie,     // movie
    Resource::kTypeRenderMap, // render map
    Resource::kTypePixelMap,  // pixel map
    Resource::kTypeTexture,   // list items background image
    Resource::kTypeTexture,   // list items background image selected
    Resource::kTypeTexture,   // list scroll-bar images ...
    Resource::kTypeTexture,   Resource::kTypeTexture, Resource::kTypeTexture, Resource::kTypeTexture,
    Resource::kTypeTexture,   Resource::kTypeTexture, Resource::kTypeTexture,
    Resource::kTypeTexture, // slider thumb image
};

// Between the loop and RemoveAll the table holds pointers to deleted descriptors, so nothing may
// look into it until it has been emptied.
template <class T> void DeleteAll(SparseStringTable<T *> &table)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        Memory::Delete(*table.GetAt(i));
    table.RemoveAll();
}

template <class T> void DeleteAt(SparseStringTable<T *> &table, uint32_t index)
{
    // An index past the end is ignored, so the public RemoveXxxAt methods need no check of their
    // own.
    if (index >= table.GetCount())
        return;
    // The descriptor goes before its entry, because the entry holds the pointer needed to delete
    // it.
    Memory::Delete(*table.GetAt(index));
    table.RemoveAt(index);
}

// An absent name is no error: GetIndex returns false and the table stays as it was. The name isn't
// read after the lookup, so it may be a reference to the very key being removed.
template <class T> void DeleteNamed(SparseStringTable<T *> &table, String const &name)
{
    uint32_t index = 0;
    if (table.GetIndex(name, index))
        DeleteAt(table, index);
}

// Returns a descriptor that the table owns, or null for an empty name, a failed allocation or a
// refused insertion. Asking twice for the name "open" gives a descriptor, then null: the existing
// one is neither returned nor changed, and a caller who wants it must use Find.
template <class T> T *Make(SparseStringTable<T *> &table, String const &name)
{
    if (name.IsEmpty())
        return nullptr;
    T *made = nullptr;
    if (Memory::New(made) == nullptr)
        return nullptr;
    // The table refuses a name it holds: one search, not two.
    if (!table.Add(name, made)) {
        // The table didn't take the pointer, so this is the last chance to free the descriptor.
        Memory::Delete(made);
        return nullptr;
    }
    return made;
}

// Get gives the address of the stored pointer, or null when the name is absent, so it has to be
// tested before it is followed.
template <class T> T *Find(SparseStringTable<T *> const &table, String const &name)
{
    T *const *found = table.Get(name);
    return found != nullptr ? *found : nullptr;
}

template <class T> T *At(SparseStringTable<T *> const &table, uint32_t index)
{
    return index < table.GetCount() ? *table.GetAt(index) : nullptr;
}

template <class T> String const &KeyAt(SparseStringTable<T *> const &table, uint32_t index)
{
    // The result is a reference, so an index out of range needs a string that outlives the call.
    // Make refuses empty names, so for entries created through it an empty answer can only mean a
    // bad index.
    static String const none;
    return index < table.GetCount() ? *table.GetKeyAt(index) : none;
}

// Which resources a template asks in turn for the resources they use, and
// with which last argument.
bool IsAskedInTurn(HUDTemplate::ResourceSlot slot, bool &recursive)
{
    // Fonts and check icons leave the recursive argument as the caller set it, while movies and
    // both kinds of map force it to false. The background, list and slider images fall to the
    // default and are not asked at all, though they can still be listed themselves.
    switch (slot) {
    case HUDTemplate::kSlotLabelFont:
    case HUDTemplate::kSlotEditFont:
    case HUDTemplate::kSlotCheckFont:
    case HUDTemplate::kSlotButtonFont:
    case HUDTemplate::kSlotListFont:
    case HUDTemplate::kSlotCheckCheckedIcon:
    case HUDTemplate::kSlotCheckUncheckedIcon:
        return true;
    case HUDTemplate::kSlotMovie:
    case HUDTemplate::kSlotRenderMap:
    case HUDTemplate::kSlotPixelMap:
        recursive = false;
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Descriptors

bool HUDTemplate::TextBlock::operator==(TextBlock const &o) const
{
    // Floats are compared exactly, with no tolerance, so a height that differs by a rounding error
    // makes the blocks unequal.
    return sText == o.sText && fHeight == o.fHeight && fLetterSpacing == o.fLetterSpacing &&
           fLineSpacing == o.fLineSpacing && iCase == o.iCase && iEncoding == o.iEncoding &&
           iDirection == o.iDirection && iHAlignment == o.iHAlignment && iVAlignment == o.iVAlignment;
}

// The bound check covers kSlotCount itself and values cast from a larger number, which would read
// past the table.
Resource::Type HUDTemplate::GetSlotType(ResourceSlot slot)
{
    return slot < kSlotCount ? kSlotTypes[slot] : kTypeNone;
}

// All changes to a held resource except the final release pass through here, which keeps the rule
// that a filled slot owns exactly one reference and holds a resource of its own type.
// GetResourceAs casts without checking and depends on that rule. Null is accepted and empties the
// slot.
void HUDTemplate::ElementDesc::SetResource(ResourceSlot slot, Resource *resource)
{
    if (slot >= kSlotCount || aResources[slot] == resource)
        return;
    if (resource != nullptr && resource->GetType() != kSlotTypes[slot])
        return;
    // The new reference is taken before the old one is dropped. In the other order, releasing the
    // old resource could destroy the new one if the old held its last reference.
    if (resource != nullptr)
        resource->AddRef();
    if (aResources[slot] != nullptr)
        aResources[slot]->Release();
    aResources[slot] = resource;
}

// Clearing each slot after the release makes a second call harmless, which matters because the
// destructor calls this again.
void HUDTemplate::ElementDesc::ReleaseResources()
{
    for (Resource *&resource : aResources) {
        if (resource != nullptr)
            resource->Release();
        resource = nullptr;
    }
}

// Also serves the copy constructor, where the slots start null and there is nothing to release.
// Fields are listed by hand: one added to the class but not here keeps its former value in the
// target, or its default in a new copy. Add it to operator== as well.
void HUDTemplate::ElementDesc::Copy(ElementDesc const &other)
{
    if (&other == this)
        return;
    // Empty slots are copied too, so a resource held here but not by the other descriptor is
    // released.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        SetResource(ResourceSlot(slot), other.aResources[slot]);
    iType = other.iType;
    sParentName = other.sParentName;
    iFlags = other.iFlags;
    iOrigin = other.iOrigin;
    vPosition = other.vPosition;
    vSize = other.vSize;
    fRotation = other.fRotation;
    iOpacity = other.iOpacity;
    iFillMode = other.iFillMode;
    iBlendMode = other.iBlendMode;
    iShapeType = other.iShapeType;
    iZOrder = other.iZOrder;
    fShapeRoundRectangleCornerRadius = other.fShapeRoundRectangleCornerRadius;
    oBackgroundColor = other.oBackgroundColor;
    oForegroundColor = other.oForegroundColor;
    oBorderColor = other.oBorderColor;
    vBackgroundImageUVOffset = other.vBackgroundImageUVOffset;
    vBackgroundImageUVScale = other.vBackgroundImageUVScale;
    iBackgroundImageAddressingU = other.iBackgroundImageAddressingU;
    iBackgroundImageAddressingV = other.iBackgroundImageAddressingV;
    sOnGainFocusAction = other.sOnGainFocusAction;
    sOnLoseFocusAction = other.sOnLoseFocusAction;
    sOnMouseEnterAction = other.sOnMouseEnterAction;
    sOnMouseLeaveAction = other.sOnMouseLeaveAction;
    oButtonText = other.oButtonText;
    sButtonOnClickAction = other.sButtonOnClickAction;
    sButtonOnClickedAction = other.sButtonOnClickedAction;
    iListFlags = other.iListFlags;
    fListTextHeight = other.fListTextHeight;
    fListTextLetterSpacing = other.fListTextLetterSpacing;
    fListTextLineSpacing = other.fListTextLineSpacing;
    iListTextCase = other.iListTextCase;
    iListTextEncoding = other.iListTextEncoding;
    iListTextDirection = other.iListTextDirection;
    fListTextLeftMargin = other.fListTextLeftMargin;
    fListTextRightMargin = other.fListTextRightMargin;
    sListOnSelectionChangedAction = other.sListOnSelectionChangedAction;
    fListItemsHeight = other.fListItemsHeight;
    for (uint32_t i = 0; i < kListColorCount; ++i)
        aListColors[i] = other.aListColors[i];
    fListScrollBarWidth = other.fListScrollBarWidth;
    fListScrollBarArrowsHeight = other.fListScrollBarArrowsHeight;
    oLabelText = other.oLabelText;
    iEditFlags = other.iEditFlags;
    oEditText = other.oEditText;
    sEditOnChangedAction = other.sEditOnChangedAction;
    iProgressValue = other.iProgressValue;
    iProgressType = other.iProgressType;
    iSliderType = other.iSliderType;
    iSliderRangeMin = other.iSliderRangeMin;
    iSliderRangeMax = other.iSliderRangeMax;
    iSliderValue = other.iSliderValue;
    sSliderOnChangedAction = other.sSliderOnChangedAction;
    iCheckFlags = other.iCheckFlags;
    oCheckText = other.oCheckText;
    sCheckOnCheckedAction = other.sCheckOnCheckedAction;
    sCheckOnUncheckedAction = other.sCheckOnUncheckedAction;
}

// Resources are equal only when they are the same object; two fonts loaded separately from one
// source differ. The component's name takes no part, since it is the table's key and not a member.
bool HUDTemplate::ElementDesc::operator==(ElementDesc const &o) const
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (aResources[slot] != o.aResources[slot])
            return false;
    // Colours are compared in packed form, so two that pack to the same value count as equal.
    for (uint32_t i = 0; i < kListColorCount; ++i)
        if (aListColors[i].GetR8G8B8A8() != o.aListColors[i].GetR8G8B8A8())
            return false;
    return iType == o.iType && sParentName == o.sParentName && iFlags == o.iFlags && iOrigin == o.iOrigin &&
           vPosition == o.vPosition && vSize == o.vSize && fRotation == o.fRotation &&
           iOpacity == o.iOpacity && iFillMode == o.iFillMode && iBlendMode == o.iBlendMode &&
           iShapeType == o.iShapeType && iZOrder == o.iZOrder &&
           fShapeRoundRectangleCornerRadius == o.fShapeRoundRectangleCornerRadius &&
           oBackgroundColor.GetR8G8B8A8() == o.oBackgroundColor.GetR8G8B8A8() &&
           oForegroundColor.GetR8G8B8A8() == o.oForegroundColor.GetR8G8B8A8() &&
           oBorderColor.GetR8G8B8A8() == o.oBorderColor.GetR8G8B8A8() &&
           vBackgroundImageUVOffset == o.vBackgroundImageUVOffset &&
           vBackgroundImageUVScale == o.vBackgroundImageUVScale &&
           iBackgroundImageAddressingU == o.iBackgroundImageAddressingU &&
           iBackgroundImageAddressingV == o.iBackgroundImageAddressingV &&
           sOnGainFocusAction == o.sOnGainFocusAction && sOnLoseFocusAction == o.sOnLoseFocusAction &&
           sOnMouseEnterAction == o.sOnMouseEnterAction && sOnMouseLeaveAction == o.sOnMouseLeaveAction &&
           oButtonText == o.oButtonText && sButtonOnClickAction == o.sButtonOnClickAction &&
           sButtonOnClickedAction == o.sButtonOnClickedAction && iListFlags == o.iListFlags &&
           fListTextHeight == o.fListTextHeight && fListTextLetterSpacing == o.fListTextLetterSpacing &&
           fListTextLineSpacing == o.fListTextLineSpacing && iListTextCase == o.iListTextCase &&
           iListTextEncoding == o.iListTextEncoding && iListTextDirection == o.iListTextDirection &&
           fListTextLeftMargin == o.fListTextLeftMargin && fListTextRightMargin == o.fListTextRightMargin &&
           sListOnSelectionChangedAction == o.sListOnSelectionChangedAction &&
           fListItemsHeight == o.fListItemsHeight && fListScrollBarWidth == o.fListScrollBarWidth &&
           fListScrollBarArrowsHeight == o.fListScrollBarArrowsHeight && oLabelText == o.oLabelText &&
           iEditFlags == o.iEditFlags && oEditText == o.oEditText &&
           sEditOnChangedAction == o.sEditOnChangedAction && iProgressValue == o.iProgressValue &&
           iProgressType == o.iProgressType && iSliderType == o.iSliderType &&
           iSliderRangeMin == o.iSliderRangeMin && iSliderRangeMax == o.iSliderRangeMax &&
           iSliderValue == o.iSliderValue && sSliderOnChangedAction == o.sSliderOnChangedAction &&
           iCheckFlags == o.iCheckFlags && oCheckText == o.oCheckText &&
           sCheckOnCheckedAction == o.sCheckOnCheckedAction &&
           sCheckOnUncheckedAction == o.sCheckOnUncheckedAction;
}

// ---------------------------------------------------------------------------
// Tables

HUDTemplate::~HUDTemplate()
{
    // The tables hold plain pointers, so the descriptors must be deleted explicitly. Deleting the
    // components also gives back their resource references.
    RemoveAllElements();
    RemoveAllActions();
    RemoveAllTimers();
}

// Only the type is set; the rest keeps its defaults. With iFlags and iOpacity at 0, a new
// component is neither visible nor active until the caller says so.
HUDTemplate::ElementDesc *HUDTemplate::CreateElement(String const &name, uint8_t type)
{
    ElementDesc *element = Make(hElements, name);
    if (element != nullptr)
        element->iType = type;
    return element;
}

HUDTemplate::ActionDesc *HUDTemplate::CreateAction(String const &name) { return Make(hActions, name); }

HUDTemplate::TimerDesc *HUDTemplate::CreateTimer(String const &name) { return Make(hTimers, name); }

// The component and everything below it are gathered first, each name once,
// so that parent names that form a loop end the walk; the deepest go first.
// One walk lists every component under its parent's name, sorted, so the
// children of each gathered name are found by halving, not by a walk.
void HUDTemplate::RemoveElement(String const &name)
{
    // An unknown name ends the call even if some components name it as their parent; those orphans
    // stay.
    if (!hElements.Contains(name))
        return;
    // Points into the table and its descriptors instead of copying strings, so an entry is valid
    // only until the first deletion.
    struct Entry
    {
        String const *pParent;
        String const *pKey;
        bool bTaken;
    };
    uint32_t const count = hElements.GetCount();
    Array<Entry> entries;
    Array<String> doomed;
    // With the room reserved here, the additions up to the sort need no check. A failure leaves
    // the template untouched.
    if (!entries.Reserve(count) || !doomed.Reserve(1))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        String const *key = hElements.GetKeyAt(i);
        // The root starts as taken, so a loop can't add it again. If A and B name each other as
        // parent, removing A gathers A, then B, then finds A already taken and stops.
        entries.Add(Entry{&(*hElements.GetAt(i))->sParentName, key, *key == name});
    }
    auto byParent = [](Entry const &a, Entry const &b) {
        ArrayWork::Count(1);
        return a.pParent->CompareFast(*b.pParent) < 0;
    };
    std::sort(entries.GetData(), entries.GetData() + count, byParent);
    doomed.Add(name);
    for (uint32_t next = 0; next < doomed.GetCount(); ++next) {
        // The probe points into doomed, which may move when it grows below. It is used only for
        // the search that starts the inner loop; the loop's condition indexes doomed afresh each
        // time.
        Entry const probe{&doomed[next], nullptr, false};
        Entry *end = entries.GetData() + count;
        // The search lands on the first entry with this parent, and the scan stops at the first
        // with another. Three children cost one search and four tests at most.
        for (Entry *child = std::lower_bound(entries.GetData(), end, probe, byParent);
             child != end && *child->pParent == doomed[next]; ++child) {
            if (child->bTaken)
                continue;
            child->bTaken = true;
            // Nothing has been deleted yet, so running out of memory here leaves the whole branch
            // in place instead of half removed.
            if (doomed.AddDoubling(*child->pKey) == Array<String>::kInvalidIndex)
                return;
        }
    }
    // Names are gathered parents first, so going backwards deletes children before their parent.
    // The index is tested before it is decremented: with three names it takes 2, 1, 0 and stops
    // without wrapping. The names are copies, as the keys disappear along the way.
    for (uint32_t i = doomed.GetCount(); i-- > 0;)
        DeleteNamed(hElements, doomed[i]);
}

// Children keep the removed name as their parent. RemoveElement with that name then does nothing,
// so they have to be removed by their own names or indices.
void HUDTemplate::RemoveElementAt(uint32_t index) { DeleteAt(hElements, index); }
void HUDTemplate::RemoveAction(String const &name) { DeleteNamed(hActions, name); }
void HUDTemplate::RemoveActionAt(uint32_t index) { DeleteAt(hActions, index); }
void HUDTemplate::RemoveTimer(String const &name) { DeleteNamed(hTimers, name); }
void HUDTemplate::RemoveTimerAt(uint32_t index) { DeleteAt(hTimers, index); }
void HUDTemplate::RemoveAllElements() { DeleteAll(hElements); }
void HUDTemplate::RemoveAllActions() { DeleteAll(hActions); }
void HUDTemplate::RemoveAllTimers() { DeleteAll(hTimers); }

// These const lookups hand out descriptors that can be modified, but the template still owns them:
// a pointer is dead once its entry is removed.
HUDTemplate::ElementDesc *HUDTemplate::GetElement(String const &name) const { return Find(hElements, name); }
HUDTemplate::ActionDesc *HUDTemplate::GetAction(String const &name) const { return Find(hActions, name); }
HUDTemplate::TimerDesc *HUDTemplate::GetTimer(String const &name) const { return Find(hTimers, name); }
HUDTemplate::ElementDesc *HUDTemplate::GetElementAt(uint32_t index) const { return At(hElements, index); }
HUDTemplate::ActionDesc *HUDTemplate::GetActionAt(uint32_t index) const { return At(hActions, index); }
HUDTemplate::TimerDesc *HUDTemplate::GetTimerAt(uint32_t index) const { return At(hTimers, index); }
String const &HUDTemplate::GetElementTagAt(uint32_t index) const { return KeyAt(hElements, index); }
String const &HUDTemplate::GetActionTagAt(uint32_t index) const { return KeyAt(hActions, index); }
String const &HUDTemplate::GetTimerTagAt(uint32_t index) const { return KeyAt(hTimers, index); }

// ---------------------------------------------------------------------------
// Referenced resources

bool HUDTemplate::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                            bool recursive) const
{
    // Tells whether the list grew, not whether something matched: a template whose resources were
    // all listed before returns false.
    bool added = false;
    for (uint32_t i = 0; i < hElements.GetCount(); ++i) {
        ElementDesc const *element = *hElements.GetAt(i);
        for (uint32_t s = 0; s < kSlotCount; ++s) {
            ResourceSlot const slot = ResourceSlot(s);
            Resource const *resource = element->GetResource(slot);
            if (resource == nullptr)
                continue;
            Type const type = kSlotTypes[slot];
            // The slot's type stands for the resource's own, which SetResource guarantees to be
            // the same.
            bool const taken =
                (filter == type || filter == kTypeAny) && (!onlyModified || resource->HasBeenModified());
            if (taken && refs.AddIfNotPresent(ResourceRef(uint8_t(type), resource->GetName())))
                added = true;
            // A fresh copy for each slot, since a movie or map sets it to false and the next slot
            // must start again from the caller's value.
            bool askedRecursive = recursive;
            // Asked even when the resource itself was not taken. With a texture filter a label
            // font is not listed, but the textures it reports are; with onlyModified, an unchanged
            // font can still lead to a modified resource.
            if (IsAskedInTurn(slot, askedRecursive) &&
                resource->SearchReferencedResources(filter, refs, onlyModified, askedRecursive))
                added = true;
        }
    }
    return added;
}

} // namespace Tovarin::EngineCore
