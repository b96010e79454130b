#pragma once

#include "foundation/Array.h"
#include "foundation/RankTree.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// An ordered list of objects, each of which knows its slot in the list
// (`Slot::Get(object)` and `Slot::Set(object, slot)`), for lists that grow
// and shrink anywhere: the slots are fixed for as long as an object is
// listed and their order is kept in a RankTree, so that putting an object
// in or taking it out at any index, and an object's index, cost O(log n)
// with no object moving or told a new slot. A walk by index steps from the
// last object found, O(1) a step on average. An object is in at most one
// list of a kind at a time.
template <class T, class Slot> class RankedList
{
public:
    static constexpr uint32_t kNotListed = 0xFFFFFFFF;

    RankedList() = default;
    RankedList(RankedList const &) = delete;
    RankedList &operator=(RankedList const &) = delete;

    uint32_t GetCount() const { return oOrder.GetCount(); }
    bool IsEmpty() const { return GetCount() == 0; }

    // Null beyond the last object.
    T *GetAt(uint32_t index) const
    {
        if (index >= GetCount())
            return nullptr;
        uint32_t slot;
        if (bCursor && index == iCursorIndex)
            slot = iCursorSlot;
        else if (bCursor && index == iCursorIndex + 1)
            slot = oOrder.Next(iCursorSlot);
        else if (bCursor && index + 1 == iCursorIndex)
            slot = oOrder.Previous(iCursorSlot);
        else
            slot = oOrder.AtPosition(index);
        iCursorIndex = index;
        iCursorSlot = slot;
        bCursor = true;
        return aObjects[slot];
    }

    bool Contains(T const *object) const
    {
        if (object == nullptr)
            return false;
        uint32_t const slot = Slot::Get(object);
        return slot < aObjects.GetCount() && aObjects[slot] == object;
    }

    // The index of a listed object among the objects, or kNotListed.
    uint32_t IndexOf(T const *object) const
    {
        return Contains(object) ? oOrder.PositionOf(Slot::Get(object)) : kNotListed;
    }

    bool Append(T *object) { return InsertAt(GetCount(), object); }

    // Puts the object at `index` among the objects (last from the count
    // on). False, with nothing changed, when no memory is had.
    bool InsertAt(uint32_t index, T *object)
    {
        if (index > GetCount())
            index = GetCount();
        bool const reused = !aFreeSlots.IsEmpty();
        uint32_t const slot = reused ? aFreeSlots.GetLast() : aObjects.AddDoubling(nullptr);
        if (slot == Array<T *>::kInvalidIndex)
            return false;
        if (!oOrder.InsertAt(index, slot, 1)) {
            if (!reused)
                aObjects.RemoveLast();
            return false;
        }
        if (reused)
            aFreeSlots.RemoveLast();
        aObjects[slot] = object;
        Slot::Set(object, slot);
        bCursor = false;
        return true;
    }

    // False when the object is not listed.
    bool Remove(T *object)
    {
        if (!Contains(object))
            return false;
        uint32_t const slot = Slot::Get(object);
        oOrder.Remove(slot);
        aObjects[slot] = nullptr;
        bCursor = false;
        if (IsEmpty()) {
            RemoveAll(false);
            return true;
        }
        // A slot the free list finds no room for stays unused until the
        // list is emptied.
        aFreeSlots.AddDoubling(slot);
        return true;
    }

    void RemoveAll(bool freeMemory = false)
    {
        aObjects.RemoveAll(freeMemory, true);
        aFreeSlots.RemoveAll(freeMemory, true);
        oOrder.RemoveAll(freeMemory);
        bCursor = false;
    }

    // Empties the list into `out` (emptied first), in order; without memory
    // for that, in the order of their slots, so that no object is left
    // behind. A list whose slots are full and in list order hands its array
    // over as it is, asking for no memory.
    void TakeAll(Array<T *> &out)
    {
        out.RemoveAll(false, true);
        bool inSlotOrder = aObjects.GetCount() == GetCount();
        uint32_t expected = 0;
        for (uint32_t slot = oOrder.First(); inSlotOrder && slot != RankTree::kNone; slot = oOrder.Next(slot))
            inSlotOrder = slot == expected++;
        if (inSlotOrder) {
            out.TakeAll(aObjects);
        } else if (out.Reserve(GetCount())) {
            for (uint32_t slot = oOrder.First(); slot != RankTree::kNone; slot = oOrder.Next(slot))
                out.Add(aObjects[slot]);
        } else {
            out.TakeAll(aObjects);
            uint32_t kept = 0;
            for (uint32_t i = 0; i < out.GetCount(); ++i)
                if (out[i] != nullptr)
                    out[kept++] = out[i];
            out.RemoveAt(kept, out.GetCount() - kept);
        }
        RemoveAll(true);
    }

private:
    // The objects by slot (null where none is), and the slots left free.
    Array<T *> aObjects;
    Array<uint32_t> aFreeSlots;
    // The slots of the objects in list order.
    RankTree oOrder;
    // The index and slot of the last object found by index.
    mutable bool bCursor = false;
    mutable uint32_t iCursorIndex = 0;
    mutable uint32_t iCursorSlot = 0;
};

} // namespace Tovarin::EngineCore
