#pragma once

#include "foundation/HashTable.h"
#include "foundation/SparseOrderedTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXRenderMap;
class HUDElement;

// The components an output holds, in routing order: each is found, and
// leaves, by its address in O(log n), and a walk by index steps from one to
// the next.
class HUDRoutedElements
{
public:
    uint32_t GetCount() const { return hByOrder.GetCount(); }
    bool IsEmpty() const { return hByOrder.IsEmpty(); }
    // The index is not checked.
    HUDElement *operator[](uint32_t index) const { return *hByOrder.GetAt(index); }
    bool Contains(HUDElement const *element) const { return hOrderOf.Contains(element); }

    // Appends the component; false when it is held already or no memory is
    // had.
    bool Add(HUDElement *element)
    {
        if (!hOrderOf.Add(element, iNextOrder))
            return false;
        if (!hByOrder.Add(iNextOrder, element)) {
            hOrderOf.Remove(element);
            return false;
        }
        ++iNextOrder;
        return true;
    }
    bool Remove(HUDElement const *element)
    {
        uint64_t const *order = hOrderOf.Get(element);
        if (order == nullptr)
            return false;
        hByOrder.Remove(*order);
        hOrderOf.Remove(element);
        return true;
    }
    void RemoveAll()
    {
        hByOrder.RemoveAll(true);
        hOrderOf.RemoveAll(true);
        iNextOrder = 0;
    }

private:
    SparseOrderedTable<uint64_t, HUDElement *, UnsignedKeyOrder<uint64_t>> hByOrder;
    SparsePointerTable<uint64_t> hOrderOf;
    uint64_t iNextOrder = 0;
};

// An offscreen output of a HUD tree: top-level components that are drawn
// into a render map instead of the screen, in routing order. The tree owns
// it and holds a reference on its render map.
struct HUDOutput
{
    static constexpr uint32_t kFlagEnabled = 0x01;

    bool IsEnabled() const { return (iFlags & kFlagEnabled) != 0; }

    uint32_t iFlags = kFlagEnabled;
    GFXRenderMap *pRenderMap = nullptr;
    HUDRoutedElements aElements;
};

} // namespace Tovarin::EngineCore
