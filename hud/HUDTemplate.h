#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A piece of HUD described by name, made by an editing tool and loaded from
// packs: component descriptors, action descriptors whose commands are kept
// as text, timer descriptors and the name of an action to call once an
// instance is made (HUDTree::InstanciateTemplate). Each table is kept in
// name order (shorter names first), the order of the At accessors, of saving
// and of instantiation.
//
// The file, after the common resource header (version 12 when saved), holds
// four sections: the initial action name; the component records; the
// actions (16-bit count, name, 16-bit count of command texts, the texts,
// from version 9 a comment); the timers (16-bit count, name, period in
// milliseconds, action name). A reader skips what a section holds beyond
// what it knows. Counts and strings that would run past their section make
// the file damaged: the load fails and the template stays empty.
class HUDTemplate : public ResourceKind<HUDTemplate, Resource::kTypeHUDTemplate>
{
public:
    static constexpr char const *kClassName = "hud template";
    static constexpr unsigned char kMaxVersion = 12;

    // One text block of a button, label, edit or check.
    struct TextBlock
    {
        String sText;
        float fHeight = 0.0f;
        float fLetterSpacing = 0.0f;
        float fLineSpacing = 0.0f;
        uint8_t iCase = 0;
        uint8_t iEncoding = 0;
        uint8_t iDirection = 0;
        uint8_t iHAlignment = 0;
        uint8_t iVAlignment = 0;

        bool operator==(TextBlock const &other) const;
    };

    // The resources a component descriptor may hold, in the order in which
    // SearchReferencedResources visits them.
    enum ResourceSlot : uint8_t
    {
        kSlotBackgroundImage,
        kSlotLabelFont,
        kSlotEditFont,
        kSlotCheckFont,
        kSlotCheckCheckedIcon,
        kSlotCheckUncheckedIcon,
        kSlotButtonFont,
        kSlotListFont,
        kSlotMovie,
        kSlotRenderMap,
        kSlotPixelMap,
        kSlotListItemsBackgroundImage,
        kSlotListItemsBackgroundImageSelected,
        kSlotListScrollBarArrowBottomImage,
        kSlotListScrollBarArrowTopImage,
        kSlotListScrollBarBackgroundBottomImage,
        kSlotListScrollBarBackgroundMiddleImage,
        kSlotListScrollBarBackgroundTopImage,
        kSlotListScrollBarForegroundBottomImage,
        kSlotListScrollBarForegroundMiddleImage,
        kSlotListScrollBarForegroundTopImage,
        kSlotSliderThumbImage,
        kSlotCount
    };
    // The seven list colours, in file order.
    enum ListColor : uint8_t
    {
        kListColorItemsBackgroundOdd,
        kListColorItemsBackgroundEven,
        kListColorItemsBackgroundSelected,
        kListColorItemsForegroundSelected,
        kListColorScrollBarBackground,
        kListColorScrollBarForeground,
        kListColorScrollBarArrow,
        kListColorCount
    };

    // One component: the fields of its file record, with its resources held
    // (one reference each) instead of their names. The name is the table's
    // key. Copies take their own references.
    class ElementDesc
    {
    public:
        static constexpr uint32_t kFlagVisible = 0x01;
        static constexpr uint32_t kFlagActive = 0x02;
        static constexpr uint32_t kFlagAspectInvariant = 0x08;
        static constexpr uint32_t kFlagTextAntialiased = 0x10;
        static constexpr uint32_t kFlagIgnoredByMouse = 0x20;
        static constexpr uint32_t kFlagAdjustedToNearestPixels = 0x40;
        static constexpr uint32_t kFlagExpanded = 0x80000000u;
        static constexpr uint8_t kListFlagSingleSelection = 0x01;
        static constexpr uint8_t kListFlagSmoothScrolling = 0x02;
        static constexpr uint8_t kListFlagSelectionDisabled = 0x04;
        static constexpr uint8_t kListFlagMouseScrollWheel = 0x08;
        static constexpr uint8_t kListFlagSingleSelectionTogglingDisabled = 0x10;
        static constexpr uint8_t kListFlagFingerScrolling = 0x20;
        static constexpr uint8_t kEditFlagSecure = 0x01;

        explicit ElementDesc(uint8_t type = 0) : iType(type) {}
        ~ElementDesc() { ReleaseResources(); }
        ElementDesc(ElementDesc const &other) { Copy(other); }
        ElementDesc &operator=(ElementDesc const &other)
        {
            Copy(other);
            return *this;
        }
        // Every member of the other descriptor, resources with references.
        void Copy(ElementDesc const &other);
        void ReleaseResources();
        // Members and resources compared by identity.
        bool operator==(ElementDesc const &other) const;

        // Resources: a setter keeps a reference on the new one and drops
        // the old one; the same one again changes nothing, and a resource
        // of another type than the slot's is refused.
        void SetResource(ResourceSlot slot, Resource *resource);
        Resource *GetResource(ResourceSlot slot) const
        {
            return slot < kSlotCount ? aResources[slot] : nullptr;
        }
        // The slot's resource as its class, for code that knows that class.
        template <class T> T *GetResourceAs(ResourceSlot slot) const
        {
            return static_cast<T *>(GetResource(slot));
        }
        void SetBackgroundImage(Resource *r) { SetResource(kSlotBackgroundImage, r); }
        void SetLabelFont(Resource *r) { SetResource(kSlotLabelFont, r); }
        void SetButtonFont(Resource *r) { SetResource(kSlotButtonFont, r); }
        void SetEditFont(Resource *r) { SetResource(kSlotEditFont, r); }
        void SetListFont(Resource *r) { SetResource(kSlotListFont, r); }
        void SetCheckFont(Resource *r) { SetResource(kSlotCheckFont, r); }
        void SetCheckCheckedIcon(Resource *r) { SetResource(kSlotCheckCheckedIcon, r); }
        void SetCheckUncheckedIcon(Resource *r) { SetResource(kSlotCheckUncheckedIcon, r); }
        void SetListItemsBackgroundImage(Resource *r) { SetResource(kSlotListItemsBackgroundImage, r); }
        void SetListItemsBackgroundImageSelected(Resource *r)
        {
            SetResource(kSlotListItemsBackgroundImageSelected, r);
        }
        void SetListScrollBarArrowTopImage(Resource *r) { SetResource(kSlotListScrollBarArrowTopImage, r); }
        void SetListScrollBarArrowBottomImage(Resource *r)
        {
            SetResource(kSlotListScrollBarArrowBottomImage, r);
        }
        void SetListScrollBarBackgroundTopImage(Resource *r)
        {
            SetResource(kSlotListScrollBarBackgroundTopImage, r);
        }
        void SetListScrollBarBackgroundMiddleImage(Resource *r)
        {
            SetResource(kSlotListScrollBarBackgroundMiddleImage, r);
        }
        void SetListScrollBarBackgroundBottomImage(Resource *r)
        {
            SetResource(kSlotListScrollBarBackgroundBottomImage, r);
        }
        void SetListScrollBarForegroundTopImage(Resource *r)
        {
            SetResource(kSlotListScrollBarForegroundTopImage, r);
        }
        void SetListScrollBarForegroundMiddleImage(Resource *r)
        {
            SetResource(kSlotListScrollBarForegroundMiddleImage, r);
        }
        void SetListScrollBarForegroundBottomImage(Resource *r)
        {
            SetResource(kSlotListScrollBarForegroundBottomImage, r);
        }
        void SetSliderThumbImage(Resource *r) { SetResource(kSlotSliderThumbImage, r); }
        void SetMovieClip(Resource *r) { SetResource(kSlotMovie, r); }
        void SetRenderMap(Resource *r) { SetResource(kSlotRenderMap, r); }
        void SetPixelMap(Resource *r) { SetResource(kSlotPixelMap, r); }

        // Flags.
        void SetVisible(bool on) { SetBit(iFlags, kFlagVisible, on); }
        bool IsVisible() const { return (iFlags & kFlagVisible) != 0; }
        void SetActive(bool on) { SetBit(iFlags, kFlagActive, on); }
        bool IsActive() const { return (iFlags & kFlagActive) != 0; }
        void SetAspectInvariant(bool on) { SetBit(iFlags, kFlagAspectInvariant, on); }
        bool IsAspectInvariant() const { return (iFlags & kFlagAspectInvariant) != 0; }
        void SetTextAntialiased(bool on) { SetBit(iFlags, kFlagTextAntialiased, on); }
        bool IsTextAntialiased() const { return (iFlags & kFlagTextAntialiased) != 0; }
        void SetIgnoredByMouse(bool on) { SetBit(iFlags, kFlagIgnoredByMouse, on); }
        bool IsIgnoredByMouse() const { return (iFlags & kFlagIgnoredByMouse) != 0; }
        void SetAdjustedToNearestPixels(bool on) { SetBit(iFlags, kFlagAdjustedToNearestPixels, on); }
        bool IsAdjustedToNearestPixels() const { return (iFlags & kFlagAdjustedToNearestPixels) != 0; }
        // An editing tool's state.
        void SetExpanded(bool on) { SetBit(iFlags, kFlagExpanded, on); }
        bool IsExpanded() const { return (iFlags & kFlagExpanded) != 0; }
        void SetListUseSingleSelection(bool on) { SetBit(iListFlags, kListFlagSingleSelection, on); }
        bool UseListSingleSelection() const { return (iListFlags & kListFlagSingleSelection) != 0; }
        void SetListUseSmoothScrolling(bool on) { SetBit(iListFlags, kListFlagSmoothScrolling, on); }
        bool UseListSmoothScrolling() const { return (iListFlags & kListFlagSmoothScrolling) != 0; }
        void SetListDisableSelection(bool on) { SetBit(iListFlags, kListFlagSelectionDisabled, on); }
        bool IsListSelectionDisabled() const { return (iListFlags & kListFlagSelectionDisabled) != 0; }
        void SetListUseMouseScrollWheel(bool on) { SetBit(iListFlags, kListFlagMouseScrollWheel, on); }
        bool UseListMouseScrollWheel() const { return (iListFlags & kListFlagMouseScrollWheel) != 0; }
        void SetListDisableSingleSelectionToggling(bool on)
        {
            SetBit(iListFlags, kListFlagSingleSelectionTogglingDisabled, on);
        }
        bool IsSingleSelectionTogglingDisabled() const
        {
            return (iListFlags & kListFlagSingleSelectionTogglingDisabled) != 0;
        }
        void SetListUseFingerScrolling(bool on) { SetBit(iListFlags, kListFlagFingerScrolling, on); }
        bool UseListFingerScrolling() const { return (iListFlags & kListFlagFingerScrolling) != 0; }
        void SetEditIsSecure(bool on) { SetBit(iEditFlags, kEditFlagSecure, on); }
        bool IsEditSecure() const { return (iEditFlags & kEditFlagSecure) != 0; }

        // The record's fields, in file order.
        uint8_t iType = 0;
        String sParentName;
        uint32_t iFlags = 0;
        uint8_t iOrigin = 0;
        Vector2 vPosition{0.0f, 0.0f};
        Vector2 vSize{0.0f, 0.0f};
        float fRotation = 0.0f;
        uint8_t iOpacity = 0;
        uint8_t iFillMode = 0;
        uint8_t iBlendMode = 0;
        uint8_t iShapeType = 0;
        uint8_t iZOrder = 0;
        float fShapeRoundRectangleCornerRadius = 0.0f;
        GFXColor oBackgroundColor;
        GFXColor oForegroundColor;
        GFXColor oBorderColor;
        Vector2 vBackgroundImageUVOffset{0.0f, 0.0f};
        Vector2 vBackgroundImageUVScale{0.0f, 0.0f};
        uint8_t iBackgroundImageAddressingU = 0;
        uint8_t iBackgroundImageAddressingV = 0;
        String sOnGainFocusAction;
        String sOnLoseFocusAction;
        String sOnMouseEnterAction;
        String sOnMouseLeaveAction;

        TextBlock oButtonText;
        String sButtonOnClickAction;
        String sButtonOnClickedAction;

        uint8_t iListFlags = 0;
        float fListTextHeight = 0.0f;
        float fListTextLetterSpacing = 0.0f;
        float fListTextLineSpacing = 0.0f;
        uint8_t iListTextCase = 0;
        uint8_t iListTextEncoding = 0;
        uint8_t iListTextDirection = 0;
        float fListTextLeftMargin = 0.0f;
        float fListTextRightMargin = 0.0f;
        String sListOnSelectionChangedAction;
        float fListItemsHeight = 0.0f;
        GFXColor aListColors[kListColorCount];
        float fListScrollBarWidth = 0.0f;
        float fListScrollBarArrowsHeight = 0.0f;

        TextBlock oLabelText;

        uint8_t iEditFlags = 0;
        TextBlock oEditText;
        String sEditOnChangedAction;

        uint8_t iProgressValue = 0;
        uint8_t iProgressType = 0;

        uint8_t iSliderType = 0;
        int16_t iSliderRangeMin = 0;
        int16_t iSliderRangeMax = 0;
        int16_t iSliderValue = 0;
        String sSliderOnChangedAction;

        // Read, copied and written as it is.
        uint8_t iCheckFlags = 0;
        TextBlock oCheckText;
        String sCheckOnCheckedAction;
        String sCheckOnUncheckedAction;

    private:
        template <class T> static void SetBit(T &flags, T bit, bool on)
        {
            flags = on ? (flags | bit) : (flags & ~bit);
        }

        Resource *aResources[kSlotCount] = {};
    };

    struct ActionDesc
    {
        static constexpr uint32_t kFlagExpanded = 0x80000000u;

        void SetExpanded(bool on) { iFlags = on ? (iFlags | kFlagExpanded) : (iFlags & ~kFlagExpanded); }
        bool IsExpanded() const { return (iFlags & kFlagExpanded) != 0; }

        Array<String> aCommands;
        uint32_t iFlags = 0;
        // Kept and saved for the editing tool.
        String sComment;
    };

    struct TimerDesc
    {
        uint32_t iPeriod = 0; // milliseconds
        String sOnTickAction;
    };

    HUDTemplate() { SetFlag(kFlagCanBeSaved, true); }
    ~HUDTemplate() override;
    HUDTemplate(HUDTemplate const &) = delete;
    HUDTemplate &operator=(HUDTemplate const &) = delete;

    // Null when the name is empty or already used.
    ElementDesc *CreateElement(String const &name, uint8_t type);
    ActionDesc *CreateAction(String const &name);
    TimerDesc *CreateTimer(String const &name);
    // Removes the component and, first, every component below it (by parent
    // name, at any depth).
    void RemoveElement(String const &name);
    // Removes the component alone; its children stay.
    void RemoveElementAt(uint32_t index);
    void RemoveAction(String const &name);
    void RemoveActionAt(uint32_t index);
    void RemoveTimer(String const &name);
    void RemoveTimerAt(uint32_t index);
    void RemoveAllElements();
    void RemoveAllActions();
    void RemoveAllTimers();

    ElementDesc *GetElement(String const &name) const;
    ActionDesc *GetAction(String const &name) const;
    TimerDesc *GetTimer(String const &name) const;
    ElementDesc *GetElementAt(uint32_t index) const;
    ActionDesc *GetActionAt(uint32_t index) const;
    TimerDesc *GetTimerAt(uint32_t index) const;
    String const &GetElementTagAt(uint32_t index) const;
    String const &GetActionTagAt(uint32_t index) const;
    String const &GetTimerTagAt(uint32_t index) const;
    uint32_t GetElementCount() const { return hElements.GetCount(); }
    uint32_t GetActionCount() const { return hActions.GetCount(); }
    uint32_t GetTimerCount() const { return hTimers.GetCount(); }

    void SetInitialAction(String const &name) { sInitialAction = name; }
    String const &GetInitialAction() const { return sInitialAction; }

    bool Load() override;
    bool Reload() override;
    // Refused, with a warning and before the file is opened, when there are
    // more actions or timers, or an action has more commands, than the
    // file's 16-bit counts hold.
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    // The resource type a slot holds.
    static Type GetSlotType(ResourceSlot slot);

private:
    SparseStringTable<ElementDesc *> hElements;
    SparseStringTable<ActionDesc *> hActions;
    SparseStringTable<TimerDesc *> hTimers;
    String sInitialAction;
};

} // namespace Tovarin::EngineCore
