/*
 * Turns script values and tags into work on a HUD's actions, cursor, modal mode and sliders. A
 * command is built in steps on one action: BeginCommand opens it, then each push adds one
 * argument. A call by tag starts with PrepareTaggedCall, which finds an idle action and empties
 * its arguments, and PushCallValue then fills them one by one. The functions that work by tag
 * share one lookup, which logs a tag it cannot find. The command and call builders and the slider
 * setters read their pointer without a test, so callers must rule out null first, for sliders with
 * AsSlider.
 */
#include "scriptapi/ops/HUDActionOps.h"

#include "files/Resource.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/HUDOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr int kHUDActionLog = LogCategory::kScripting;

// What the not-found warning shows for a tag that is not there at all.
char const *ShownActionTag(char const *tag) { return tag != nullptr ? tag : "nil"; }

} // namespace

// Command building ---------------------------------------------------------------------

void HUDActionOps::BeginCommand(HUDAction *action, uint32_t code)
{
    action->BeginCommand(HUDAction::CommandType(uint8_t(code)));
}

bool HUDActionOps::IsCommandObjectKind(uint32_t kind)
{
    switch (kind) {
    case AIStack::eHandleObject:
    case AIStack::eHandleUser:
    case AIStack::eHandleHUDComponent:
    case AIStack::eHandleHUDAction:
    case AIStack::eHandleHUDTimer:
        return true;
    // A handle kind added to AIStack lands here and is refused until it gets a case above.
    default:
        return false;
    }
}

void HUDActionOps::PushCommandObject(HUDAction *action, void const *object)
{
    // The address goes in as an integer of pointer width, and no reference is taken on the object
    // here.
    action->PushCommandArgument(HUDAction::kArgumentTypePointer, reinterpret_cast<uintptr_t>(object));
}

void HUDActionOps::PushCommandRuntimeArgument(HUDAction *action, uint32_t value)
{
    action->PushCommandRuntimeArgument(HUDAction::RuntimeValue(uint8_t(value)));
}

// Actions by tag -------------------------------------------------------------------------

HUDAction *HUDActionOps::FindTaggedAction(HUDTree const *tree, char const *tag, char const *function)
{
    if (tree == nullptr)
        return nullptr;
    // A null tag skips the lookup but still reaches the warning, where ShownActionTag replaces it,
    // because a null pointer for %s is undefined behaviour.
    HUDAction *action = tag != nullptr ? tree->GetActionFromTag(tag) : nullptr;
    if (action == nullptr)
        Log::WarningF(kHUDActionLog, "hud.%s : action '%s' not found", function, ShownActionTag(tag));
    return action;
}

HUDAction *HUDActionOps::PrepareTaggedCall(HUDTree const *tree, char const *tag)
{
    HUDAction *action = FindTaggedAction(tree, tag, "callAction");
    if (action == nullptr)
        return nullptr;
    // A running action is turned away before its arguments are touched, so those of the call in
    // progress stay as they are. The tag cannot be null here, since a null tag finds no action, so
    // it can go straight to %s.
    if (action->IsRunning()) {
        Log::WarningF(kHUDActionLog, "hud.callAction : action '%s' already running", tag);
        return nullptr;
    }
    action->ClearCallArguments();
    return action;
}

void HUDActionOps::ControlTaggedAction(HUDTree *tree, char const *tag, Control control, char const *function)
{
    HUDAction *action = FindTaggedAction(tree, tag, function);
    // An idle action is left alone without a warning. Past this test the tree is not null either,
    // because a null tree finds no action.
    if (action == nullptr || !action->IsRunning())
        return;
    switch (control) {
    case kControlStop:
        tree->StopAction(action, false);
        break;
    case kControlPause:
        action->SetPaused(true);
        break;
    case kControlResume:
        action->SetPaused(false);
        break;
    case kControlFinish:
        tree->FinishAction(action, false);
        break;
    }
}

bool HUDActionOps::IsPausedAndRunning(HUDAction const *action)
{
    // Both flags must hold: an action that is marked paused but no longer running reads as not
    // paused.
    return action != nullptr && action->IsPaused() && action->IsRunning();
}

// Cursor and points ---------------------------------------------------------------------------

int32_t HUDActionOps::GetUnderCursorListItem(HUDTree const *tree)
{
    // A null tree gives a null element, so the first test below ends the chain before the last one
    // reads the tree.
    HUDElement const *element = tree != nullptr ? tree->GetUnderCursorElement() : nullptr;
    if (element == nullptr || element->GetType() != HUDElement::kTypeList ||
        tree->GetUnderCursorSubElement() != HUDTree::kSubElementListItemArea)
        return -1;
    // This parameter is read as a row only because the sub-element is the items area; a negative
    // one is folded into -1.
    int32_t const item = tree->GetUnderCursorSubElementParam();
    return item >= 0 ? item : -1;
}

HUDElement *HUDActionOps::FindComponentAtPoint(HUDTree const *tree, float percentX, float percentY)
{
    if (tree == nullptr)
        return nullptr;
    // The search needs these two for the part and row it meets; their values are not used
    // afterwards.
    int32_t subElement = HUDTree::kSubElementNone;
    int32_t row = -1;
    return tree->FindUnderCursorElement(HUDOps::PositionFromPercent(percentX, percentY), subElement, row);
}

bool HUDActionOps::EnterModalMode(HUDElement *component)
{
    return component != nullptr && component->GetTree() != nullptr &&
           component->GetTree()->EnterModalLoop(component);
}

void HUDActionOps::LeaveModalMode(HUDElement *component)
{
    if (component != nullptr && component->GetTree() != nullptr)
        component->GetTree()->LeaveModalLoop(component);
}

// Sliders ------------------------------------------------------------------------------------------

HUDElement *HUDActionOps::AsSlider(HUDElement *component)
{
    return component != nullptr && component->GetType() == HUDElement::kTypeSlider ? component : nullptr;
}

void HUDActionOps::SetSliderRange(HUDElement *slider, uint32_t minimum, uint32_t maximum)
{
    // The inner cast keeps the low 16 bits and the outer one reads them as signed: 40000 becomes
    // -25536 and 65535 becomes -1.
    slider->SliderSetRange(int16_t(uint16_t(minimum)), int16_t(uint16_t(maximum)));
}

void HUDActionOps::SetSliderValue(HUDElement *slider, uint32_t value)
{
    slider->SliderSetValue(int32_t(value));
}

bool HUDActionOps::SetSliderThumbImage(HUDElement *slider, char const *imageName)
{
    if (imageName == nullptr || imageName[0] == '\0') {
        slider->SliderSetThumbImage(nullptr);
        return true;
    }
    Resource *resource = HUDOps::GetResource(Resource::kTypeTexture, imageName);
    if (resource == nullptr)
        return false;
    // The factory finds a temporary resource by name whatever its type.
    if (resource->GetType() != Resource::kTypeTexture) {
        // GetResource handed over a reference, so a resource of the wrong type must still be
        // released before leaving.
        resource->Release();
        return false;
    }
    // The type test above makes this downcast valid. Release comes last, so the texture is still
    // held while the slider takes it.
    slider->SliderSetThumbImage(static_cast<GFXTexture *>(resource));
    resource->Release();
    return true;
}

// Values of both faces -------------------------------------------------------------------

void HUDActionOps::PushCommandValue(HUDAction *action, int kind, bool boolean, float number, char const *text,
                                    void const *object)
{
    switch (kind) {
    case kNativeArgumentBoolean:
        action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, boolean ? 1 : 0);
        break;
    case kNativeArgumentNumber: {
        uint32_t bits = 0;
        // The bit pattern is copied, not the numeric value: 1.0 goes in as 0x3F800000. A plain
        // conversion to an integer would drop the fraction.
        memcpy(&bits, &number, sizeof(bits));
        action->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
        break;
    }
    case kNativeArgumentString:
        action->PushCommandArgument(HUDAction::kArgumentTypeString,
                                    reinterpret_cast<uintptr_t>(text != nullptr ? text : ""));
        break;
    // A value of an unlisted kind still takes its place among the arguments, as a null pointer
    // when the caller gives no object.
    default:
        PushCommandObject(action, object);
        break;
    }
}

void HUDActionOps::PushCallValue(HUDAction *action, int kind, bool boolean, float number, char const *text)
{
    switch (kind) {
    case kNativeArgumentBoolean:
        action->PushCallArgumentBoolean(boolean);
        break;
    case kNativeArgumentNumber:
        action->PushCallArgumentNumber(number);
        break;
    case kNativeArgumentString:
        action->PushCallArgumentString(text != nullptr ? text : "");
        break;
    // Unlike in PushCommandValue, an unlisted kind adds no argument here, so the next value pushed
    // takes its place.
    default:
        Log::Warning(kHUDActionLog, "Unsupported argument type");
        break;
    }
}

} // namespace Tovarin::EngineCore
