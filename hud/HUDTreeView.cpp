#include "hud/HUDTree.h"

#include "devices/INPDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/WorkList.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXFont.h"
#include "hud/HUDElement.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

// The game option that lets an edit's focus call for the virtual keyboard.
constexpr uint32_t kOptionVirtualKeyboard = 13;

// One axis of the screen (-1 to 1 over the render target) into the
// viewport's HUD space; a zero extent gives 0.
float ScreenToViewportAxis(float p, float origin, float extent)
{
    return (p * 0.5f + 0.5f - origin) * Math::InvIfNotNull(extent) * 2.0f - 1.0f;
}

float ViewportToScreenAxis(float p, float origin, float extent)
{
    return ((p * 0.5f + 0.5f) * extent + origin) * 2.0f - 1.0f;
}

// Sort order of siblings: z-order, then the previous place, then address.
bool ComesBefore(HUDElement const *a, HUDElement const *b)
{
    if (a->GetZOrder() != b->GetZOrder())
        return a->GetZOrder() < b->GetZOrder();
    if (a->GetSortIndex() != b->GetSortIndex())
        return a->GetSortIndex() < b->GetSortIndex();
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

} // namespace

// Viewport ------------------------------------------------------------------

void HUDTree::SetViewport(GFXViewport const *viewport)
{
    if (viewport != nullptr)
        SetViewport(*viewport);
}

// The aspect ratio follows the render target's pixels; a quarter turn of
// the view swaps its sides. Without a render target, or with an empty one,
// the last ratio stays.
void HUDTree::SetViewport(GFXViewport const &viewport)
{
    oViewport = viewport;
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    GFXRenderTarget const *target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return;
    float width = viewport.fWidth * float(target->GetWidth());
    float height = viewport.fHeight * float(target->GetHeight());
    int16_t const rotation = device->GetViewportRotation();
    if (rotation == 90 || rotation == -90) {
        float const swapped = width;
        width = height;
        height = swapped;
    }
    if (height == 0.0f)
        return;
    fAspectRatio = width / height * device->GetDisplayHorizontalStretchFactor();
    fAspectRatioInv = fAspectRatio != 0.0f ? 1.0f / fAspectRatio : 0.0f;
}

Vector2 HUDTree::ScreenToViewport(Vector2 const &p) const
{
    return Vector2(ScreenToViewportAxis(p.x, oViewport.fX, oViewport.fWidth),
                   ScreenToViewportAxis(p.y, oViewport.fY, oViewport.fHeight));
}

Vector2 HUDTree::ViewportToScreen(Vector2 const &p) const
{
    return Vector2(ViewportToScreenAxis(p.x, oViewport.fX, oViewport.fWidth),
                   ViewportToScreenAxis(p.y, oViewport.fY, oViewport.fHeight));
}

// Cursor and defaults -------------------------------------------------------

// Moving the system mouse there waits for the input device to offer it.
void HUDTree::SetCursorPosition(Vector2 const &position)
{
    INPDevice *input = Kernel::GetInstance()->GetINPDevice();
    if (input != nullptr && input->IsInitialized()) {
        input->SetMousePos(position);
        bCursorPositionChangedByScript = true;
    }
    vCursorPosition = position;
}

void HUDTree::SetDefaultFont(GFXFont *font) { ReplaceCountedReference(pDefaultFont, font); }

// Focus and modal stack --------------------------------------------------------

bool HUDTree::SetFocusedElement(HUDElement *element)
{
    if (!IsElementValid(element)) {
        pFocusedElement = nullptr;
        return true;
    }
    if (!element->IsFocusable() || !element->IsActive() || !element->IsVisible())
        return false;
    pFocusedElement = element;
    return true;
}

void HUDTree::DropFocus(HUDElement const *element)
{
    if (element != nullptr && pFocusedElement == element)
        pFocusedElement = nullptr;
}

bool HUDTree::EnterModalLoop(HUDElement *element)
{
    if (!IsElementValid(element) || aModalStack.Contains(element))
        return false;
    return aModalStack.Append(element);
}

// A component that is no longer the tree's (a script may still name one it
// destroyed) has left the stack already, and is not read.
bool HUDTree::LeaveModalLoop(HUDElement *element)
{
    if (IsElementValid(element))
        aModalStack.Remove(element);
    return true;
}

void HUDTree::SetUnderCursorElement(HUDElement *element, int32_t subElement, int32_t param)
{
    pUnderCursorElement = LiveOrNull(element);
    iUnderCursorSubElement = pUnderCursorElement != nullptr ? subElement : int32_t(kSubElementNone);
    iUnderCursorSubElementParam = pUnderCursorElement != nullptr ? param : 0;
}

bool HUDTree::IsVirtualKeyboardNeeded() const
{
    if (pFocusedElement == nullptr || !pFocusedElement->IsEdit())
        return false;
    GameFactory const *factory = Kernel::GetInstance()->GetGameFactory();
    Game const *game = factory != nullptr ? factory->GetGameAt(0) : nullptr;
    return game != nullptr && game->GetOption(kOptionVirtualKeyboard) != 0;
}

void HUDTree::ForwardInputEvent(uint8_t type, uint32_t code, uint32_t target, String const &aiModel)
{
    InputEventMapping mapping;
    mapping.iKey = (uint32_t(type) << 24) | code;
    mapping.iTarget = target;
    mapping.sAIModel = aiModel;
    aInputEventMappings.Add(mapping);
}

// Z-order ---------------------------------------------------------------------------

void HUDTree::EnableSortingByZOrder(bool enable)
{
    iFlags = enable ? (iFlags & ~kFlagSortingSuspended) : (iFlags | kFlagSortingSuspended);
}

HUDElement::SiblingList &HUDTree::SiblingsOf(HUDElement *element)
{
    return element->GetParent() != nullptr ? element->GetParent()->GetChildren() : aTopLevelElements;
}

void HUDTree::AddTopLevelElement(HUDElement *element)
{
    if (IsElementValid(element) && !aTopLevelElements.Contains(element))
        aTopLevelElements.Append(element);
}

void HUDTree::RemoveTopLevelElement(HUDElement *element)
{
    if (IsElementValid(element))
        aTopLevelElements.Remove(element);
}

namespace {

// An insertion sort: sibling lists are short and mostly in order already,
// and it needs no room of its own.
void SortSiblings(HUDElement::SiblingList &siblings)
{
    Array<HUDElement *> &list = siblings.GetDense();
    uint32_t const count = list.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        list[i]->SetSortIndex(i);
    for (uint32_t i = 1; i < count; ++i) {
        HUDElement *moving = list[i];
        uint32_t j = i;
        for (; j > 0 && ComesBefore(moving, list[j - 1]); --j)
            list[j] = list[j - 1];
        list[j] = moving;
    }
    siblings.Renumber();
}

} // namespace

// Recursively, every container and list below is sorted too, as deep as
// they nest: the lists still to sort wait in a list of their own, each
// sorted before those inside it. Should that list find no memory, the
// sort stops there with a warning.
void HUDTree::SortList(HUDElement::SiblingList &list, bool recursive)
{
    SortSiblings(list);
    if (!recursive)
        return;
    Array<HUDElement::SiblingList *> left;
    HUDElement::SiblingList *next = &list;
    for (;;) {
        for (uint32_t i = next->GetSlotCount(); i-- > 0;) {
            HUDElement *element = next->GetSlot(i);
            if (!IsElementValid(element) || !element->IsContainerOrList())
                continue;
            SortSiblings(element->GetChildren());
            if (!element->GetChildren().IsEmpty() && !WorkListPush(left, &element->GetChildren())) {
                Log::Warning(LogCategory::kNone,
                             "HUD : Could not sort components by z-order : no memory left");
                return;
            }
        }
        if (left.IsEmpty())
            return;
        next = left.GetLast();
        left.RemoveLast();
    }
}

void HUDTree::SortElementsByZOrder(bool recursive)
{
    if (IsSortingByZOrderEnabled())
        SortList(aTopLevelElements, recursive);
}

void HUDTree::SortChildElementsByZOrder(HUDElement *element, bool recursive)
{
    if (IsSortingByZOrderEnabled() && IsElementValid(element) && element->IsContainerOrList())
        SortList(element->GetChildren(), recursive);
}

void HUDTree::OnElementZOrderChanged(HUDElement *element)
{
    if (!IsSortingByZOrderEnabled() || !IsElementValid(element))
        return;
    HUDElement::SiblingList &siblings = SiblingsOf(element);
    if (siblings.GetCount() < 2 || !siblings.Contains(element))
        return;
    // The component knows its place: no search of its siblings. Holes left
    // by siblings gone are stepped over.
    uint32_t index = element->GetSiblingSlot();
    uint32_t const slots = siblings.GetSlotCount();
    uint8_t const z = element->GetZOrder();
    for (uint32_t next = siblings.NextFilled(index); next < slots && siblings.GetSlot(next)->GetZOrder() < z;
         next = siblings.NextFilled(index)) {
        siblings.SwapSlots(index, next);
        index = next;
    }
    for (uint32_t previous = siblings.PreviousFilled(index);
         previous < slots && siblings.GetSlot(previous)->GetZOrder() > z;
         previous = siblings.PreviousFilled(index)) {
        siblings.SwapSlots(index, previous);
        index = previous;
    }
}

} // namespace Tovarin::EngineCore
