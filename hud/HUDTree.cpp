/*
 * Keeps the components, actions and timers of one HUD: it creates them, gives them tags, destroys
 * them and steps them once per frame. Each object is held by a table that owns it, while the tag
 * tables, the running list, the deferred stops and the focus pointers merely refer to it and are
 * cleaned when it goes. A frame runs the timers, which call actions, then the actions, then the
 * stops that were put off, and last the scrolling of lists. Actions may call, stop or destroy one
 * another during the pass, so the running list is frozen meanwhile and removals leave holes in it.
 */
#include "hud/HUDTree.h"

#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXFont.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"

namespace Tovarin::EngineCore {

namespace {

constexpr int kLog = LogCategory::kNone;

// Gives null for an index past the end, so callers may probe without asking for the count.
template <class T> T *SetEntry(SparsePointerTable<T *> const &set, uint32_t index)
{
    return index < set.GetCount() ? *set.GetAt(index) : nullptr;
}

} // namespace

HUDTree::HUDTree() = default;

HUDTree::~HUDTree()
{
    // Must come first: it finds the objects to destroy through the tables that are emptied below.
    Reset();
    hElementTags.RemoveAll(true);
    hActionTags.RemoveAll(true);
    hTimerTags.RemoveAll(true);
    hElements.RemoveAll(true);
    hActions.RemoveAll(true);
    hTimers.RemoveAll(true);
    aModalStack.RemoveAll(true);
    aTopLevelElements.RemoveAll(true);
    aRunningActions.RemoveAll(true);
    aDeferredStopActions.RemoveAll(true);
    aInputEventMappings.RemoveAll(true);
    aSoundInfos.RemoveAll(true);
    hOutputs.RemoveAll(true);
    hOutputRoutes.RemoveAll(true);
}

// Creation -------------------------------------------------------------------

template <class T>
T *HUDTree::CreateObject(HUDTagTable<T> &tags, SparsePointerTable<T *> &set, char const *tag,
                         char const *kind)
{
    // Tested before anything is allocated, so a refused tag leaves nothing to undo. A null tag
    // asks for an untagged object.
    if (tag != nullptr && tags.Contains(tag)) {
        Log::WarningF(kLog, "Could not create %s : tag '%s' already in use", kind, tag);
        return nullptr;
    }
    T *object = nullptr;
    // The object is its own key in the set. If the set cannot take it, nothing else refers to it
    // yet, so it is deleted on the spot.
    if (Memory::New(object) == nullptr || !set.Add(object, object)) {
        Memory::Delete(object);
        Log::WarningF(kLog, "Could not create %s : no memory left", kind);
        return nullptr;
    }
    object->SetTree(this);
    return object;
}

// A tag that cannot be added costs a warning and nothing more: the object stays alive without it.
template <class T> void HUDTree::TagObject(HUDTagTable<T> &tags, T *object, char const *tag, char const *kind)
{
    if (tag != nullptr && !tags.Add(tag, object))
        Log::WarningF(kLog, "Could not tag %s : tag '%s' already in use", kind, tag);
}

HUDElement *HUDTree::CreateElement(uint8_t type, char const *tag)
{
    HUDElement *element = CreateObject(hElementTags, hElements, tag, "component");
    if (element == nullptr)
        return nullptr;
    // The type is set before the component enters the top-level list, so whatever walks that list
    // finds it typed.
    element->SetType(type);
    // Scripts make components one at a time, to any number.
    if (!aTopLevelElements.Append(element)) {
        // The component is already in hElements here, so the normal way of destroying it undoes
        // that too.
        DestroyElement(element);
        Log::Warning(kLog, "Could not create component : no memory left");
        return nullptr;
    }
    // Called once the component is in the top-level list and has its type.
    OnElementZOrderChanged(element);
    // Tagged last, so no failed creation leaves a tag behind.
    TagObject(hElementTags, element, tag, "component");
    return element;
}

HUDAction *HUDTree::CreateAction(char const *tag)
{
    HUDAction *action = CreateObject(hActionTags, hActions, tag, "action");
    if (action != nullptr)
        TagObject(hActionTags, action, tag, "action");
    return action;
}

HUDTimer *HUDTree::CreateTimer(char const *tag)
{
    HUDTimer *timer = CreateObject(hTimerTags, hTimers, tag, "timer");
    if (timer != nullptr)
        TagObject(hTimerTags, timer, tag, "timer");
    return timer;
}

// Destruction ------------------------------------------------------------------

void HUDTree::ClearReferencesTo(HUDElement const *element)
{
    // Pointers that may name the component without owning it. Several can name the same one, so
    // the loop goes through them all.
    HUDElement **const references[] = {&pHilightedElement, &pFocusedElement, &pClickedElement,
                                       &pPressedElement, &pPreviousFocusedElement};
    for (HUDElement **reference : references)
        if (*reference == element)
            *reference = nullptr;
    // This one goes through its setter, because the sub-element under the cursor is reset together
    // with the pointer.
    if (pUnderCursorElement == element)
        SetUnderCursorElement(nullptr, kSubElementNone, 0);
}

void HUDTree::ForgetElement(HUDElement *element, bool held)
{
    // A component held by a parent is neither routed to an output nor in the top-level list, so
    // both steps are for parentless ones.
    if (!held) {
        // A component routed to several outputs leaves every one of them.
        while (UnrouteElement(element)) {
        }
        aTopLevelElements.Remove(element);
    }
    aModalStack.Remove(element);
    // The tag goes while the component still exists, which frees it for a new component.
    hElementTags.Remove(element);
    ClearReferencesTo(element);
}

// A component takes its children with it, and they theirs, as deep as a
// game nests them: those still to go wait in a list of their own, not on the
// call stack, each destroyed before its children and in the order its
// destructor would take them (should that list find no memory, the
// destructor takes them itself).
void HUDTree::DestroyElement(HUDElement *element)
{
    // Comes before the first use of the pointer, which may name a component that has already been
    // destroyed.
    if (!IsElementValid(element))
        return;
    // Having a parent is what makes a component held; it is asked for now, while the component is
    // still whole.
    ForgetElement(element, element->GetParent() != nullptr);
    Array<HUDElement *> left;
    for (;;) {
        // The children are moved out before the delete, so the destructor finds none left to
        // destroy and does not go deeper.
        element->TakeChildren(left);
        // Leaves the table before its memory goes, so the table holds no dead pointer while the
        // destructor runs.
        hElements.Remove(element);
        Memory::Delete(element);
        if (left.IsEmpty())
            break;
        // The last entry goes next and its own children are added behind the waiting ones, so a
        // whole branch is finished before its siblings are begun.
        element = left.GetLast();
        left.RemoveLast();
        // Everything in the list was a child, so it counts as held. Its parent is already deleted
        // and could not be asked.
        ForgetElement(element, true);
    }
}

void HUDTree::DestroyAction(HUDAction *action)
{
    if (!IsActionValid(action))
        return;
    // Each list that may hold the action is cleared before the delete, since CancelDeferredStop
    // still reads and sets the action's own flag.
    hActions.Remove(action);
    // While actions are being stepped the running list is frozen, so an action may destroy itself
    // or another without shifting the slots still to be visited.
    RemoveRunningAction(action);
    CancelDeferredStop(action);
    hActionTags.Remove(action);
    Memory::Delete(action);
}

void HUDTree::DestroyTimer(HUDTimer *timer)
{
    if (!IsTimerValid(timer))
        return;
    hTimers.Remove(timer);
    hTimerTags.Remove(timer);
    Memory::Delete(timer);
}

// Tags and enumeration -----------------------------------------------------------

HUDElement *HUDTree::GetElementFromTag(char const *tag) const { return hElementTags.Find(tag); }
HUDAction *HUDTree::GetActionFromTag(char const *tag) const { return hActionTags.Find(tag); }
HUDTimer *HUDTree::GetTimerFromTag(char const *tag) const { return hTimerTags.Find(tag); }
char const *HUDTree::GetElementTag(HUDElement const *element) const { return hElementTags.TagOf(element); }
char const *HUDTree::GetActionTag(HUDAction const *action) const { return hActionTags.TagOf(action); }
char const *HUDTree::GetTimerTag(HUDTimer const *timer) const { return hTimerTags.TagOf(timer); }
// An index past the end gives null here, as it does for actions and timers.
HUDElement *HUDTree::GetElementAt(uint32_t index) const { return SetEntry(hElements, index); }
HUDAction *HUDTree::GetActionAt(uint32_t index) const { return SetEntry(hActions, index); }
HUDTimer *HUDTree::GetTimerAt(uint32_t index) const { return SetEntry(hTimers, index); }

HUDElement *HUDTree::GetTopLevelElementAt(uint32_t index) const { return aTopLevelElements.GetAt(index); }

// Action control ---------------------------------------------------------------------

void HUDTree::RemoveRunningAction(HUDAction *action) { aRunningActions.Remove(action); }

// The flag on the action mirrors its place in the deferred list: it prevents a second entry, and
// it is set only when the action really was appended.
void HUDTree::DeferStop(HUDAction *action)
{
    if (!action->IsStopDeferred() && aDeferredStopActions.Append(action))
        action->SetStopDeferred(true);
}

// Tells whether a stop was waiting. RunActions relies on this to end an action instead of stepping
// it.
bool HUDTree::CancelDeferredStop(HUDAction *action)
{
    if (!action->IsStopDeferred())
        return false;
    action->SetStopDeferred(false);
    return aDeferredStopActions.Remove(action);
}

void HUDTree::ClearDeferredStops()
{
    // The flags must be cleared while the list still names the actions; one left set would make
    // DeferStop ignore later requests. Slots may be empty, hence the test.
    for (uint32_t i = 0; i < aDeferredStopActions.GetSlotCount(); ++i)
        if (HUDAction *action = aDeferredStopActions.GetSlot(i))
            action->SetStopDeferred(false);
    aDeferredStopActions.RemoveAll(false);
}

bool HUDTree::CallAction(HUDAction *action)
{
    // PrepareCall comes last, so calling an action that is already running is refused without
    // disturbing it.
    if (!IsActionValid(action) || aRunningActions.Contains(action) || !action->PrepareCall())
        return false;
    // Appended at the end, which puts an action called during a frame behind the slots that the
    // frame's pass will visit.
    return aRunningActions.Append(action);
}

void HUDTree::StopAction(HUDAction *action, bool deferred)
{
    if (!IsActionValid(action))
        return;
    // A deferred stop leaves the action in the running list until its next turn or the end of the
    // frame, whichever comes first.
    if (deferred) {
        DeferStop(action);
        return;
    }
    // An older deferred stop is withdrawn as well; otherwise it would end the action again if it
    // were called anew before the frame is over.
    CancelDeferredStop(action);
    RemoveRunningAction(action);
}

void HUDTree::FinishAction(HUDAction *action, bool deferred)
{
    if (!IsActionValid(action))
        return;
    action->Finish();
    // StopAction checks the action afresh, which matters if finishing it led to its destruction.
    StopAction(action, deferred);
}

void HUDTree::StopAllActions(bool deferred)
{
    for (uint32_t i = 0; i < aRunningActions.GetSlotCount(); ++i) {
        HUDAction *action = aRunningActions.GetSlot(i);
        if (action == nullptr)
            continue;
        if (deferred)
            DeferStop(action);
        else
            CancelDeferredStop(action);
    }
    if (deferred)
        return;
    // During the pass the actions are removed one by one, so their slots become holes and the
    // indexes RunActions is counting with stay in place.
    if (bInActionPass) {
        for (uint32_t i = 0; i < aRunningActions.GetSlotCount(); ++i)
            if (HUDAction *action = aRunningActions.GetSlot(i))
                aRunningActions.Remove(action);
    } else {
        aRunningActions.RemoveAll(false);
    }
}

// Finishing an action may call others: the list is read afresh each turn.
void HUDTree::FinishAllActions(bool deferred)
{
    // The count is asked for on each turn, so actions called by a finishing one are appended and
    // finished in the same loop.
    for (uint32_t i = 0; i < aRunningActions.GetSlotCount(); ++i)
        if (HUDAction *action = aRunningActions.GetSlot(i))
            action->Finish();
    StopAllActions(deferred);
}

void HUDTree::PauseAllActions()
{
    // Paused actions keep their places in the running list, so HasActionRunning still counts them.
    for (uint32_t i = 0; i < aRunningActions.GetSlotCount(); ++i)
        if (HUDAction *action = aRunningActions.GetSlot(i))
            action->SetPaused(true);
}

void HUDTree::ResumeAllActions()
{
    for (uint32_t i = 0; i < aRunningActions.GetSlotCount(); ++i)
        if (HUDAction *action = aRunningActions.GetSlot(i))
            action->SetPaused(false);
}

void HUDTree::StopAllTimers()
{
    // Stop() clears both the running and the paused flag, so a later Start() counts from zero.
    for (uint32_t i = 0; i < hTimers.GetCount(); ++i)
        (*hTimers.GetAt(i))->Stop();
}

// An action whose stop is deferred still counts until it has actually been removed.
bool HUDTree::HasActionRunning() const { return !aRunningActions.IsEmpty(); }

bool HUDTree::IsActionRunning(HUDAction const *action) const
{
    return IsActionValid(action) && aRunningActions.Contains(action);
}

// Frame ---------------------------------------------------------------------------------

bool HUDTree::RunOneFrame(float seconds)
{
    // Nothing advances in such a frame, neither sounds, timers nor actions, and false tells the
    // caller so.
    if (FileUtils::IsPersistentPoolManagerRunning())
        return false;
    UpdateSoundFades(seconds);
    // Actions that timers or other actions call during this step first run
    // in the next one.
    uint32_t const count = aRunningActions.GetSlotCount();
    // Runs after the count was taken. With 3 slots in use, an action called by a timer lands in
    // slot 3, while the pass covers slots 0 to 2; it first runs in the next frame.
    RunTimers(seconds);
    RunActions(seconds, count);
    // Picks up the stops whose action had no later turn in this pass, such as when the third
    // action defers the stop of the first.
    for (uint32_t i = 0; i < aDeferredStopActions.GetSlotCount(); ++i)
        if (HUDAction *action = aDeferredStopActions.GetSlot(i))
            aRunningActions.Remove(action);
    // Follows the removals, because it empties the list they are taken from.
    ClearDeferredStops();
    UpdateListScrolling();
    return true;
}

// Lists scroll once per frame, after the actions that may have scrolled
// them, whether or not they are drawn.
void HUDTree::UpdateListScrolling()
{
    // Goes through all components and not just the top level, so lists inside containers are
    // included.
    for (uint32_t i = 0; i < hElements.GetCount(); ++i) {
        HUDElement *element = *hElements.GetAt(i);
        if (element->GetType() == HUDElement::kTypeList)
            element->ListUpdateVScrollPos();
    }
}

void HUDTree::RunTimers(float seconds)
{
    for (uint32_t i = 0; i < hTimers.GetCount(); ++i) {
        HUDTimer *timer = *hTimers.GetAt(i);
        // A tick whose action is still running is lost: the timer has already gone back to zero
        // and CallAction refuses the action.
        if (timer->RunOneFrame(seconds))
            CallAction(timer->GetOnTickAction());
    }
}

void HUDTree::RunActions(float seconds, uint32_t count)
{
    // Tells StopAllActions to leave holes instead of emptying the list under this loop.
    bInActionPass = true;
    aRunningActions.Freeze(true);
    // The count keeps out actions appended since the frame began, and the slot count bounds the
    // loop by what the list holds now.
    for (uint32_t i = 0; i < count && i < aRunningActions.GetSlotCount(); ++i) {
        HUDAction *action = aRunningActions.GetSlot(i);
        if (action == nullptr)
            continue;
        // A stop deferred since the last frame, or by an earlier action in this one, ends the
        // action without another step.
        if (CancelDeferredStop(action)) {
            aRunningActions.Remove(action);
            continue;
        }
        // Starts as true, so a step that does not say otherwise ends the action. It goes on only
        // if RunOneFrame returns true and clears this.
        bool finished = true;
        bool const goesOn = action->RunOneFrame(seconds, finished) && !finished;
        // The step may have stopped or destroyed the action itself.
        if (!goesOn && aRunningActions.GetSlot(i) == action)
            aRunningActions.Remove(action);
    }
    bInActionPass = false;
    // The holes the pass left are closed, keeping the order.
    aRunningActions.Freeze(false);
    // Must follow the thaw: as long as the list is frozen its slots have to stay where they are.
    aRunningActions.GetDense();
}

// Reset and checks --------------------------------------------------------------------------

void HUDTree::DestroyAllElements()
{
    // Ends because DestroyElement takes each component out of this list, along with everything
    // nested in it.
    while (!aTopLevelElements.IsEmpty())
        DestroyElement(aTopLevelElements.GetLast());
    // Components outside the top level have a parent that took them along;
    // any left over go the same way.
    while (!hElements.IsEmpty())
        DestroyElement(*hElements.GetAt(hElements.GetCount() - 1));
    hElementTags.RemoveAll(false);
    aModalStack.RemoveAll(false);
    aTopLevelElements.RemoveAll(false);
}

void HUDTree::DestroyAllActions()
{
    for (uint32_t i = 0; i < hActions.GetCount(); ++i) {
        HUDAction *action = *hActions.GetAt(i);
        // Deleted directly and not through DestroyAction, since the lists that refer to actions
        // are emptied as a whole right after the loop.
        Memory::Delete(action);
    }
    hActions.RemoveAll(false);
    aRunningActions.RemoveAll(false);
    aDeferredStopActions.RemoveAll(false);
    hActionTags.RemoveAll(false);
}

void HUDTree::DestroyAllTimers()
{
    // The count does not change during the loop; the table is emptied once the timers are gone.
    for (uint32_t i = 0; i < hTimers.GetCount(); ++i) {
        HUDTimer *timer = *hTimers.GetAt(i);
        Memory::Delete(timer);
    }
    hTimers.RemoveAll(false);
    hTimerTags.RemoveAll(false);
}

void HUDTree::Reset()
{
    // Outputs go before the components, so none is left with a route to a destroyed one.
    DestroyAllOffscreenOutputs();
    DestroyAllElements();
    DestroyAllActions();
    DestroyAllTimers();
    aInputEventMappings.RemoveAll(false);
    SetDefaultFont(nullptr);
    SetSoundBank(nullptr);
    // Covers the pointers that DestroyElement has not already cleared, so the tree starts again
    // with no focus, highlight or press.
    pHilightedElement = nullptr;
    pFocusedElement = nullptr;
    pClickedElement = nullptr;
    pPressedElement = nullptr;
    pPreviousFocusedElement = nullptr;
    // Through the setter again, so that the sub-element is reset with it.
    SetUnderCursorElement(nullptr, kSubElementNone, 0);
    fAnimTime = 0.0f;
    bInputEventFlag = false;
    oDefaultOnClickAction.Set(nullptr);
    oDefaultOnClickedAction.Set(nullptr);
}

// Goes through everything and logs each dead reference instead of stopping at the first, so one
// call shows the full extent. It repairs nothing.
bool HUDTree::CheckValidity() const
{
    bool valid = true;
    // The value is generic because the messages take either a tag's text or an index; each format
    // must match what is passed with it.
    auto report = [&valid](char const *format, auto value) {
        Log::WarningF(kLog, format, value);
        valid = false;
    };
    for (uint32_t i = 0; i < hElementTags.GetCount(); ++i)
        if (!IsElementValid(*hElementTags.GetAt(i)))
            report("Component with tagged as '%s' has been destroyed but is already referenced",
                   hElementTags.GetKeyAt(i)->GetBuffer());
    for (uint32_t i = 0; i < hActionTags.GetCount(); ++i)
        if (!IsActionValid(*hActionTags.GetAt(i)))
            report("Action with tagged as '%s' has been destroyed but is already referenced",
                   hActionTags.GetKeyAt(i)->GetBuffer());
    for (uint32_t i = 0; i < hTimerTags.GetCount(); ++i)
        if (!IsTimerValid(*hTimerTags.GetAt(i)))
            report("Timer with tagged as '%s' has been destroyed but is already referenced",
                   hTimerTags.GetKeyAt(i)->GetBuffer());
    for (uint32_t i = 0; i < hElements.GetCount(); ++i) {
        HUDElement const *element = *hElements.GetAt(i);
        int const index = int(i);
        if (element->GetParent() != nullptr && !IsElementValid(element->GetParent()))
            report("Component %d has a parent that have been destroyed but that is already referenced",
                   index);
        // Children are asked for only where the component can have them.
        if (element->IsContainerOrList())
            for (uint32_t c = 0; c < element->ContainerGetChildCount(); ++c)
                if (!IsElementValid(element->ContainerGetChildAt(c)))
                    report("Component %d has a child that have been destroyed but that is already referenced",
                           index);
        HUDAction const *used[4] = {element->GetEventHandler(HUDElement::kEventHandlerOnGainFocus),
                                    element->GetEventHandler(HUDElement::kEventHandlerOnLooseFocus),
                                    element->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter),
                                    element->GetEventHandler(HUDElement::kEventHandlerOnMouseLeave)};
        for (HUDAction const *action : used)
            if (action != nullptr && !IsActionValid(action))
                report("Component %d is referencing an action that has been destroyed", index);
        uint8_t const type = element->GetType();
        // The two action slots have a meaning only for certain types: buttons and checks use both,
        // lists the first, edits and sliders the second. For other types they are not judged.
        bool const usesA = type == HUDElement::kTypeButton || type == HUDElement::kTypeCheck ||
                           type == HUDElement::kTypeList;
        bool const usesB = type == HUDElement::kTypeButton || type == HUDElement::kTypeCheck ||
                           type == HUDElement::kTypeEdit || type == HUDElement::kTypeSlider;
        HUDAction const *slotA = element->GetActionSlotA();
        HUDAction const *slotB = element->GetActionSlotB();
        if (usesA && slotA != nullptr && !IsActionValid(slotA))
            report("Component %d is referencing an action that has been destroyed", index);
        if (usesB && slotB != nullptr && !IsActionValid(slotB))
            report("Component %d is referencing an action that has been destroyed", index);
    }
    for (uint32_t j = 0; j < hTimers.GetCount(); ++j) {
        // A timer without an action is valid, so null is passed over.
        HUDAction const *action = (*hTimers.GetAt(j))->GetOnTickAction();
        if (action != nullptr && !IsActionValid(action))
            report("Timer %d is referencing an action that has been destroyed", int(j));
    }
    return valid;
}

} // namespace Tovarin::EngineCore
