// Offscreen outputs: top-level components routed into render maps.
#include "hud/HUDTree.h"

#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXRenderMap.h"
#include "hud/HUDElement.h"
#include "hud/HUDOutput.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

// Finds or creates: asking twice for one name returns the same output. Null means there is no
// factory, no such render map, or no room for the new entry.
HUDOutput *HUDTree::CreateOffscreenOutput(String const &name)
{
    if (HUDOutput *existing = GetOffscreenOutput(name))
        return existing;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    if (factory == nullptr)
        return nullptr;
    // The map is looked up under the pack name joined directly with the output name, while the
    // table of outputs uses the bare name.
    String mapName = kernel->GetPackName();
    mapName += name;
    // The factory warns about a render map it cannot find.
    Resource *map = factory->GetResource(Resource::kTypeRenderMap, mapName, String(), false);
    if (map == nullptr)
        return nullptr;
    HUDOutput *output = nullptr;
    if (Memory::New(output) == nullptr || !hOutputs.Add(name, output)) {
        // The output does not hold the map yet at this point, so the map has to be released
        // separately.
        Memory::Delete(output);
        map->Release();
        return nullptr;
    }
    // From here the output holds the map reference, which DestroyOffscreenOutputAt gives back.
    output->pRenderMap = static_cast<GFXRenderMap *>(map);
    return output;
}

bool HUDTree::EnableOffscreenOutput(String const &name, bool enable)
{
    HUDOutput *output = GetOffscreenOutput(name);
    if (output == nullptr)
        return false;
    // Only the flag bit changes; elements stay routed to a disabled output.
    output->iFlags =
        enable ? (output->iFlags | HUDOutput::kFlagEnabled) : (output->iFlags & ~HUDOutput::kFlagEnabled);
    return true;
}

bool HUDTree::IsOffscreenOutputEnabled(String const &name) const
{
    HUDOutput const *output = GetOffscreenOutput(name);
    return output != nullptr && output->IsEnabled();
}

HUDOutput *HUDTree::GetOffscreenOutput(String const &name) const
{
    // The table stores pointers, so the lookup gives a pointer to one, or null for an unknown
    // name.
    HUDOutput *const *output = hOutputs.Get(name);
    return output != nullptr ? *output : nullptr;
}

HUDOutput *HUDTree::GetOffscreenOutputAt(uint32_t index) const
{
    return index < hOutputs.GetCount() ? *hOutputs.GetAt(index) : nullptr;
}

void HUDTree::DestroyOffscreenOutputAt(uint32_t index)
{
    HUDOutput *output = GetOffscreenOutputAt(index);
    if (output == nullptr)
        return;
    // The elements outlive the output: each gives up its route and returns to the top level before
    // the output is deleted.
    for (uint32_t i = 0; i < output->aElements.GetCount(); ++i) {
        HUDElement *element = output->aElements[i];
        RouteLeft(element);
        AddTopLevelElement(element);
    }
    output->aElements.RemoveAll();
    if (output->pRenderMap != nullptr)
        output->pRenderMap->Release();
    Memory::Delete(output);
    hOutputs.RemoveAt(index);
}

void HUDTree::DestroyOffscreenOutput(String const &name)
{
    uint32_t index = 0;
    if (hOutputs.GetIndex(name, index))
        DestroyOffscreenOutputAt(index);
}

void HUDTree::DestroyAllOffscreenOutputs()
{
    // Each pass removes the last entry, so the loop ends when the table is empty.
    while (!hOutputs.IsEmpty())
        DestroyOffscreenOutputAt(hOutputs.GetCount() - 1);
}

bool HUDTree::SetElementOffscreenOutput(HUDElement *element, String const &name)
{
    // Only elements without a parent can be routed; children are refused.
    if (!IsElementValid(element) || element->GetParent() != nullptr)
        return false;
    // An empty name means back to the top level.
    if (name.IsEmpty())
        return UnrouteElement(element);
    HUDOutput *output = CreateOffscreenOutput(name);
    if (output == nullptr || !output->aElements.Add(element))
        return false;
    // Counts the outputs that hold the element: the first route stores 1, a second makes it 2.
    uint32_t *routes = hOutputRoutes.Get(element);
    if (routes != nullptr) {
        ++*routes;
    } else if (!hOutputRoutes.Add(element, 1)) {
        // Undoes the add, so the output never lists an element that has no route count.
        output->aElements.Remove(element);
        return false;
    }
    // Done last, so a failed routing leaves the element where it was.
    RemoveTopLevelElement(element);
    return true;
}

bool HUDTree::IsElementRouted(HUDElement const *element) const { return hOutputRoutes.Contains(element); }

void HUDTree::RouteLeft(HUDElement const *element)
{
    uint32_t *routes = hOutputRoutes.Get(element);
    // The entry goes when the count reaches 0, because IsElementRouted tests only for its
    // presence.
    if (routes != nullptr && --*routes == 0)
        hOutputRoutes.Remove(element);
}

bool HUDTree::UnrouteElement(HUDElement *element)
{
    if (!IsElementRouted(element))
        return false;
    // Takes the element out of the first output that holds it, then stops.
    for (uint32_t i = 0; i < hOutputs.GetCount(); ++i) {
        HUDOutput *output = *hOutputs.GetAt(i);
        if (!output->aElements.Remove(element))
            continue;
        RouteLeft(element);
        AddTopLevelElement(element);
        // An output left empty is destroyed, which removes entry i from the table; returning at
        // once keeps the loop from using a stale index.
        if (output->aElements.IsEmpty())
            DestroyOffscreenOutputAt(i);
        return true;
    }
    return false;
}

} // namespace Tovarin::EngineCore
