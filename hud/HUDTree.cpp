#include "hud/HUDTree.h"

#include "foundation/Memory.h"
#include "hud/HUDElement.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"

namespace Tovarin::EngineCore {

namespace {

// The game option that lets an edit's focus call for the virtual keyboard.
constexpr uint32_t kOptionAutomaticVirtualKeyboard = 13;

} // namespace

HUDTree::~HUDTree() { Reset(true); }

void HUDTree::Reset(bool)
{
    pFocusedComponent = nullptr;
    for (uint32_t i = 0; i < aComponents.GetCount(); ++i)
        Memory::Delete(aComponents[i]);
    aComponents.RemoveAll();
}

HUDElement *HUDTree::CreateComponent(uint8_t kind)
{
    HUDElement *component = nullptr;
    if (Memory::New(component, kind) == nullptr)
        return nullptr;
    if (aComponents.Add(component) == Array<HUDElement *>::kInvalidIndex) {
        Memory::Delete(component);
        return nullptr;
    }
    return component;
}

void HUDTree::SetFocusedComponent(HUDElement *component)
{
    if (component == nullptr || aComponents.Contains(component))
        pFocusedComponent = component;
}

bool HUDTree::IsVirtualKeyboardNeeded() const
{
    if (pFocusedComponent == nullptr || !pFocusedComponent->IsEdit())
        return false;
    Game const *game = pOwner != nullptr ? pOwner->GetGame() : nullptr;
    return game != nullptr && game->GetOption(kOptionAutomaticVirtualKeyboard) != 0;
}

} // namespace Tovarin::EngineCore
