// HUDTree: instances of HUD templates. An instance has no object of its
// own: it is the tag prefix "<name>." that its components, actions and
// timers share.
#include "hud/HUDTree.h"

#include "devices/MOVMovie.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDCommandText.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTimer.h"

namespace Tovarin::EngineCore {

namespace {

using ElementDesc = HUDTemplate::ElementDesc;

// Template timers hold their period as a whole number and HUDTimer takes seconds: a period of 250
// becomes a tick time of 0.25.
constexpr float kSecondsPerMillisecond = 0.001f;

// The list images in the component's order, with the slot each comes from.
struct ListImageSource
{
    // The index handed to ListSetImage on the component.
    uint8_t iImage;
    // The slot of the template element that the texture is read from.
    HUDTemplate::ResourceSlot eSlot;
};
// Each row names both sides, so the component's image numbers and the template's slots may be
// numbered independently. ApplyList walks this table and nothing else for images, so a list image
// without a row never reaches the component.
constexpr ListImageSource kListImages[] = {
    {HUDElement::kListImageItemsBackground, HUDTemplate::kSlotListItemsBackgroundImage},
    {HUDElement::kListImageItemsBackgroundSelected, HUDTemplate::kSlotListItemsBackgroundImageSelected},
    {HUDElement::kListImageArrowTop, HUDTemplate::kSlotListScrollBarArrowTopImage},
    {HUDElement::kListImageArrowBottom, HUDTemplate::kSlotListScrollBarArrowBottomImage},
    {HUDElement::kListImageBackgroundTop, HUDTemplate::kSlotListScrollBarBackgroundTopImage},
    {HUDElement::kListImageBackgroundMiddle, HUDTemplate::kSlotListScrollBarBackgroundMiddleImage},
    {HUDElement::kListImageBackgroundBottom, HUDTemplate::kSlotListScrollBarBackgroundBottomImage},
    {HUDElement::kListImageForegroundTop, HUDTemplate::kSlotListScrollBarForegroundTopImage},
    {HUDElement::kListImageForegroundMiddle, HUDTemplate::kSlotListScrollBarForegroundMiddleImage},
    {HUDElement::kListImageForegroundBottom, HUDTemplate::kSlotListScrollBarForegroundBottomImage},
};

// Builds the tag under which the tree knows a part of an instance: prefix "menu." and name "ok"
// give "menu.ok". The prefix is copied first, because the caller goes on using it for the other
// parts.
String Tagged(String const &prefix, String const &name)
{
    String tag = prefix;
    tag += name;
    return tag;
}

GFXTexture *Texture(ElementDesc const &d, HUDTemplate::ResourceSlot slot)
{
    return d.GetResourceAs<GFXTexture>(slot);
}

GFXFont *Font(ElementDesc const &d, HUDTemplate::ResourceSlot slot) { return d.GetResourceAs<GFXFont>(slot); }

// Sets what does not depend on the kind of component. InstanciateTemplate calls it while sorting
// by z-order is suspended and before the component is given its container, so the z-order set at
// the end moves nothing yet; the sort after the parenting pass puts it into effect.
void ApplyCommon(HUDElement &e, ElementDesc const &d)
{
    e.SetOrigin(d.iOrigin);
    e.SetPosition(d.vPosition);
    e.SetRotation(d.fRotation);
    e.SetSize(d.vSize);
    e.SetVisible(d.IsVisible());
    e.SetActive(d.IsActive());
    e.SetAspectInvariant(d.IsAspectInvariant());
    e.SetTextAntialiased(d.IsTextAntialiased());
    e.SetIgnoredByMouse(d.IsIgnoredByMouse());
    e.SetAdjustedToNearestPixels(d.IsAdjustedToNearestPixels());
    e.SetOpacity(d.iOpacity);
    e.SetBackgroundImageOffset(d.vBackgroundImageUVOffset, false);
    e.SetBackgroundImageScale(d.vBackgroundImageUVScale);
    e.SetBackgroundImageWrapU(d.iBackgroundImageAddressingU);
    e.SetBackgroundImageWrapV(d.iBackgroundImageAddressingV);
    e.SetBackgroundImage(Texture(d, HUDTemplate::kSlotBackgroundImage));
    e.SetBackgroundColor(d.oBackgroundColor);
    e.SetForegroundColor(d.oForegroundColor);
    e.SetBorderColor(d.oBorderColor);
    e.SetFillMode(d.iFillMode);
    e.SetBlendMode(d.iBlendMode);
    e.SetShapeType(d.iShapeType);
    e.SetShapeRoundRectangleCornerRadius(d.fShapeRoundRectangleCornerRadius);
    e.SetZOrder(d.iZOrder);
}

// An edit's text goes in through its own setter before the rest.
void ApplyTextBlock(HUDElement &e, HUDTemplate::TextBlock const &t, bool setText)
{
    // False only for edits, whose text EditSetText has already put in; the layout settings below
    // apply either way.
    if (setText)
        e.SetText(t.sText);
    e.SetTextHeight(t.fHeight);
    e.SetTextLetterSpacing(t.fLetterSpacing);
    e.SetTextLineSpacing(t.fLineSpacing);
    e.SetTextHorizontalAlignment(t.iHAlignment);
    e.SetTextVerticalAlignment(t.iVAlignment);
    e.SetTextCase(t.iCase);
    e.SetTextEncoding(t.iEncoding);
    e.SetTextDirection(t.iDirection);
}

// A list has text settings and a font of its own, which is why ApplyTextBlock is not used for it.
// No items are added here, only their look and behaviour are set.
void ApplyList(HUDElement &e, ElementDesc const &d)
{
    e.ListSetTextHeight(d.fListTextHeight);
    e.ListSetTextLetterSpacing(d.fListTextLetterSpacing);
    e.ListSetTextLineSpacing(d.fListTextLineSpacing);
    e.ListSetTextLeftMargin(d.fListTextLeftMargin);
    e.ListSetTextRightMargin(d.fListTextRightMargin);
    e.ListSetTextCase(d.iListTextCase);
    e.ListSetTextEncoding(d.iListTextEncoding);
    e.ListSetTextDirection(d.iListTextDirection);
    e.ListSetTextFont(Font(d, HUDTemplate::kSlotListFont));
    e.ListEnableMouseScrollWheel(d.UseListMouseScrollWheel());
    e.ListEnableSingleSelection(d.UseListSingleSelection());
    e.ListEnableSmoothScrolling(d.UseListSmoothScrolling());
    e.ListEnableFingerScrolling(d.UseListFingerScrolling());
    // The template stores this setting and the toggling one below as "disabled", while the
    // component takes "enabled", hence the negations. A template that disables neither gets both
    // switched on.
    e.ListEnableSelection(!d.IsListSelectionDisabled());
    e.ListEnableSingleSelectionToggling(!d.IsSingleSelectionTogglingDisabled());
    e.ListSetItemsHeight(d.fListItemsHeight);
    e.ListSetVScrollBarWidth(d.fListScrollBarWidth);
    e.ListSetVScrollBarArrowsHeight(d.fListScrollBarArrowsHeight);
    for (ListImageSource const &image : kListImages)
        e.ListSetImage(image.iImage, Texture(d, image.eSlot));
    // The template's colours are in the component's order.
    for (uint8_t i = 0; i < HUDTemplate::kListColorCount; ++i)
        e.ListSetColor(i, d.aListColors[i]);
}

// Reads only the descriptor fields that belong to the element's kind. A kind without a case here
// keeps just what ApplyCommon gave it.
void ApplyKind(HUDElement &e, ElementDesc const &d)
{
    switch (d.iType) {
    case HUDElement::kTypeButton:
        ApplyTextBlock(e, d.oButtonText, true);
        e.SetFont(Font(d, HUDTemplate::kSlotButtonFont));
        break;
    case HUDElement::kTypeLabel:
        ApplyTextBlock(e, d.oLabelText, true);
        e.SetFont(Font(d, HUDTemplate::kSlotLabelFont));
        break;
    case HUDElement::kTypeCheck:
        ApplyTextBlock(e, d.oCheckText, true);
        e.CheckSetCheckedIcon(Texture(d, HUDTemplate::kSlotCheckCheckedIcon));
        e.CheckSetUncheckedIcon(Texture(d, HUDTemplate::kSlotCheckUncheckedIcon));
        e.SetFont(Font(d, HUDTemplate::kSlotCheckFont));
        break;
    case HUDElement::kTypeEdit:
        // The secure setting goes in before the text, so that it is already in force when the text
        // arrives.
        e.EditSetSecure(d.IsEditSecure());
        e.EditSetText(d.oEditText.sText);
        ApplyTextBlock(e, d.oEditText, false);
        e.SetFont(Font(d, HUDTemplate::kSlotEditFont));
        break;
    case HUDElement::kTypeList:
        ApplyList(e, d);
        break;
    case HUDElement::kTypeMovie:
        e.MovieSetClip(d.GetResourceAs<MOVMovie>(HUDTemplate::kSlotMovie));
        break;
    case HUDElement::kTypeProgress:
        e.ProgressSetType(d.iProgressType);
        e.ProgressSetValue(d.iProgressValue);
        break;
    case HUDElement::kTypeSlider:
        e.SliderSetType(d.iSliderType);
        // The range is set before the value, so that the template's limits are in place when
        // SliderSetValue runs.
        e.SliderSetRange(d.iSliderRangeMin, d.iSliderRangeMax);
        e.SliderSetValue(d.iSliderValue);
        e.SliderSetThumbImage(Texture(d, HUDTemplate::kSlotSliderThumbImage));
        break;
    case HUDElement::kTypeRenderMap:
        e.RenderMapSetRenderMap(d.GetResourceAs<GFXRenderMap>(HUDTemplate::kSlotRenderMap));
        break;
    case HUDElement::kTypePixelMap:
        e.PixelMapSetPixelMap(d.GetResourceAs<GFXPixelMap>(HUDTemplate::kSlotPixelMap));
        break;
    default:
        break;
    }
}

// Resolves the instance's action of that name; null for an empty name or
// one the tree does not have.
HUDAction *InstanceAction(HUDTree const &tree, String const &prefix, String const &name)
{
    // The tag built by Tagged is a temporary that lives until the end of this statement: its
    // buffer is good for the lookup but must not be kept.
    return name.IsEmpty() ? nullptr : tree.GetActionFromTag(Tagged(prefix, name).GetBuffer());
}

// Turns the action names of the descriptor into action pointers on the component. The instance's
// actions must exist by then: a name that is not empty but finds no action still reaches the
// setter, with null.
void SetHandlers(HUDTree const &tree, HUDElement &e, ElementDesc const &d, String const &prefix)
{
    struct Handler
    {
        uint8_t iWhich;
        // Refers to the descriptor's own string, so the table copies no text and must not outlive
        // the descriptor.
        String const &sName;
    };
    Handler const handlers[] = {
        {HUDElement::kEventHandlerOnGainFocus, d.sOnGainFocusAction},
        {HUDElement::kEventHandlerOnLooseFocus, d.sOnLoseFocusAction},
        {HUDElement::kEventHandlerOnMouseEnter, d.sOnMouseEnterAction},
        {HUDElement::kEventHandlerOnMouseLeave, d.sOnMouseLeaveAction},
    };
    for (Handler const &handler : handlers)
        if (!handler.sName.IsEmpty())
            e.SetEventHandler(handler.iWhich, InstanceAction(tree, prefix, handler.sName));

    // Slot A and slot B by kind; an empty name leaves the slot as it is.
    String const *slotA = nullptr;
    String const *slotB = nullptr;
    // Lists use only slot A, edits and sliders only slot B, buttons and checks both.
    switch (d.iType) {
    case HUDElement::kTypeButton:
        slotA = &d.sButtonOnClickAction;
        slotB = &d.sButtonOnClickedAction;
        break;
    case HUDElement::kTypeList:
        slotA = &d.sListOnSelectionChangedAction;
        break;
    case HUDElement::kTypeEdit:
        slotB = &d.sEditOnChangedAction;
        break;
    case HUDElement::kTypeSlider:
        slotB = &d.sSliderOnChangedAction;
        break;
    case HUDElement::kTypeCheck:
        slotA = &d.sCheckOnCheckedAction;
        slotB = &d.sCheckOnUncheckedAction;
        break;
    default:
        break;
    }
    // The two button setters serve the other kinds too: a check's checked action goes in through
    // ButtonSetOnClickAction and its unchecked action through ButtonSetOnClickedAction.
    if (slotA != nullptr && !slotA->IsEmpty())
        e.ButtonSetOnClickAction(InstanceAction(tree, prefix, *slotA));
    if (slotB != nullptr && !slotB->IsEmpty())
        e.ButtonSetOnClickedAction(InstanceAction(tree, prefix, *slotB));
}

} // namespace

// Works in passes, because parts of a template refer to each other by name in any order: a child
// may come before its container, and a command before the action it names. Components come first,
// then parenting, timers, actions, commands, handlers and tick actions, and the initial action
// last. False means a null argument; a component, timer or action that could not be made is passed
// over and the result is still true.
bool HUDTree::InstanciateTemplate(HUDTemplate const *tmpl, char const *name)
{
    if (tmpl == nullptr || name == nullptr)
        return false;
    String prefix(name);
    prefix += '.';

    // The components made here, by the template's index, so that the later
    // passes need not look each one up by its tag again. Without room for
    // the list they are looked up.
    Array<HUDElement *> made;
    uint32_t const count = tmpl->GetElementCount();
    bool const keepMade = made.Reserve(count);
    // A component whose tag an earlier instance holds is not made: the one
    // of that tag takes its place, as a lookup finds it.
    auto const instanced = [&](uint32_t i) {
        // Entry i of the list belongs to element i of the template, so no search is needed. A null
        // entry falls through to the lookup by tag.
        HUDElement *element = keepMade ? made[i] : nullptr;
        return element != nullptr ? element
                                  : GetElementFromTag(Tagged(prefix, tmpl->GetElementTagAt(i)).GetBuffer());
    };

    // With sorting suspended, the components can be made and parented without a sort for each; one
    // sort follows once all are in place.
    EnableSortingByZOrder(false);
    for (uint32_t i = 0; i < count; ++i) {
        ElementDesc const &desc = *tmpl->GetElementAt(i);
        HUDElement *element = CreateElement(desc.iType, Tagged(prefix, tmpl->GetElementTagAt(i)).GetBuffer());
        // Null is added as well, to keep the indexes in step: if element 2 was not made, element 3
        // is still at made[3].
        if (keepMade)
            made.Add(element);
        // A component already held under this tag therefore keeps its own settings, though the
        // later passes still parent it and set its handlers.
        if (element == nullptr)
            continue;
        ApplyCommon(*element, desc);
        ApplyKind(*element, desc);
    }
    // Siblings mostly name one container: the last one found is kept.
    String const *lastParent = nullptr;
    HUDElement *container = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        String const &parent = tmpl->GetElementAt(i)->sParentName;
        if (parent.IsEmpty())
            continue;
        // Names are compared by text: parents "a", "a", "b" cost two lookups. A container that was
        // not found is remembered as null too, so its other children do not search for it again.
        if (lastParent == nullptr || !(*lastParent == parent)) {
            container = GetElementFromTag(Tagged(prefix, parent).GetBuffer());
            lastParent = &parent;
        }
        HUDElement *element = instanced(i);
        if (container != nullptr && element != nullptr)
            container->ContainerAddChild(element);
    }
    // Must come before the sort, which does nothing while sorting is suspended. It also ends a
    // suspension that the caller had in force.
    EnableSortingByZOrder(true);
    SortElementsByZOrder(true);

    for (uint32_t i = 0; i < tmpl->GetTimerCount(); ++i) {
        HUDTimer *timer = CreateTimer(Tagged(prefix, tmpl->GetTimerTagAt(i)).GetBuffer());
        if (timer != nullptr)
            timer->SetTickTime(float(tmpl->GetTimerAt(i)->iPeriod) * kSecondsPerMillisecond);
    }
    // The actions are created empty first and filled in the next loop, so that a command can name
    // an action that stands later in the template.
    for (uint32_t i = 0; i < tmpl->GetActionCount(); ++i)
        CreateAction(Tagged(prefix, tmpl->GetActionTagAt(i)).GetBuffer());
    // An action that already has commands (an earlier instance of the same
    // name) keeps them.
    for (uint32_t i = 0; i < tmpl->GetActionCount(); ++i) {
        HUDAction *action = GetActionFromTag(Tagged(prefix, tmpl->GetActionTagAt(i)).GetBuffer());
        if (action == nullptr || !action->IsEmpty())
            continue;
        Array<String> const &commands = tmpl->GetActionAt(i)->aCommands;
        for (uint32_t c = 0; c < commands.GetCount(); ++c)
            HUDCommandText::Translate(*action, commands[c], *this, prefix);
    }
    for (uint32_t i = 0; i < count; ++i) {
        HUDElement *element = instanced(i);
        if (element != nullptr)
            SetHandlers(*this, *element, *tmpl->GetElementAt(i), prefix);
    }
    for (uint32_t i = 0; i < tmpl->GetTimerCount(); ++i) {
        HUDTimer *timer = GetTimerFromTag(Tagged(prefix, tmpl->GetTimerTagAt(i)).GetBuffer());
        // Unlike the component handlers, an empty name is not skipped here: the timer is then
        // given null.
        if (timer != nullptr)
            timer->SetOnTickAction(InstanceAction(*this, prefix, tmpl->GetTimerAt(i)->sOnTickAction));
    }
    // Comes last because the action may use the parts of the instance, which by now have their
    // parents, commands and handlers.
    if (!tmpl->GetInitialAction().IsEmpty())
        CallAction(InstanceAction(*this, prefix, tmpl->GetInitialAction()));
    return true;
}

// Components destroyed with an earlier one (its children) are no longer
// valid and are passed over.
void HUDTree::DestroyTemplateInstance(char const *name)
{
    if (name == nullptr)
        return;
    // The dot belongs to the prefix: destroying "menu" looks for "menu." and so leaves "menu2.ok"
    // alone.
    String prefix(name);
    prefix += '.';
    Array<HUDElement *> elements;
    Array<HUDAction *> actions;
    Array<HUDTimer *> timers;
    // All three lists are gathered before anything is destroyed, so no tag table is walked while
    // its entries go.
    hElementTags.CollectPrefixed(prefix, elements);
    hActionTags.CollectPrefixed(prefix, actions);
    hTimerTags.CollectPrefixed(prefix, timers);
    // Counts down without going below zero in an unsigned index: three entries are visited as 2,
    // 1, 0, and an empty list not at all.
    for (uint32_t i = elements.GetCount(); i-- > 0;)
        if (IsElementValid(elements[i]))
            DestroyElement(elements[i]);
    for (uint32_t i = actions.GetCount(); i-- > 0;)
        DestroyAction(actions[i]);
    for (uint32_t i = timers.GetCount(); i-- > 0;)
        DestroyTimer(timers[i]);
}

} // namespace Tovarin::EngineCore
