#pragma once

#include "foundation/Array.h"
#include "foundation/SparseOrderedTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// An ordered list of objects, each of which knows its slot in the list
// (`Slot::Get(object)` and `Slot::Set(object, slot)`), so that whether an
// object is listed and taking it out cost no search. An object leaving
// leaves a hole instead of moving the ones after it; holes at the end go at
// once, and the others are closed all at once when they outnumber the
// objects, so that n removals in any order cost O(n) in all. Indexes count
// the objects only: with holes, the object at an index is found through the
// slot ranks in O(log n). While frozen, no object changes slot (holes stay,
// even at the end), for a walk that reads the slots while what it calls takes
// objects out and appends new ones. An object is in at most one list of a
// kind at a time.
template <class T, class Slot> class SlotList
{
public:
    static constexpr uint32_t kNotListed = 0xFFFFFFFF;

    uint32_t GetCount() const { return aSlots.GetCount() - iHoles; }
    bool IsEmpty() const { return GetCount() == 0; }
    // Slots, objects and holes alike; a hole reads null.
    uint32_t GetSlotCount() const { return aSlots.GetCount(); }
    T *GetSlot(uint32_t slot) const { return aSlots[slot]; }

    // Null beyond the last object.
    T *GetAt(uint32_t index) const
    {
        if (index >= GetCount())
            return nullptr;
        if (iHoles == 0)
            return aSlots[index];
        return aSlots[oRanks.SlotOf(index, aSlots.GetCount(),
                                    [this](uint32_t s) { return aSlots[s] != nullptr; })];
    }

    T *GetLast() const
    {
        for (uint32_t s = aSlots.GetCount(); s-- > 0;)
            if (aSlots[s] != nullptr)
                return aSlots[s];
        return nullptr;
    }

    bool Contains(T const *object) const
    {
        if (object == nullptr)
            return false;
        uint32_t const slot = Slot::Get(object);
        return slot < aSlots.GetCount() && aSlots[slot] == object;
    }

    // The index of a listed object among the objects, or kNotListed.
    uint32_t IndexOf(T const *object) const
    {
        if (!Contains(object))
            return kNotListed;
        uint32_t const slot = Slot::Get(object);
        if (iHoles == 0)
            return slot;
        if (oRanks.IsBuilt() ||
            oRanks.Build(aSlots.GetCount(), [this](uint32_t s) { return aSlots[s] != nullptr; }))
            return oRanks.CountBefore(slot);
        uint32_t index = 0;
        for (uint32_t s = 0; s < slot; ++s)
            index += aSlots[s] != nullptr ? 1 : 0;
        return index;
    }

    // False, with nothing changed, when no memory is had.
    bool Append(T *object)
    {
        if (aSlots.AddDoubling(object) == Array<T *>::kInvalidIndex)
            return false;
        Slot::Set(object, aSlots.GetCount() - 1);
        oRanks.Append(true);
        return true;
    }

    // Puts the object at `index` among the objects (last from the count
    // on). Where a hole lies just before the object now at that index, the
    // new one takes it and nothing moves; elsewhere the holes are closed and
    // the objects from that index on move up a slot. Not while frozen.
    // False, with nothing changed, when no memory is had.
    bool InsertAt(uint32_t index, T *object)
    {
        if (index >= GetCount())
            return Append(object);
        uint32_t slot = iHoles == 0 ? index : oRanks.SlotOf(index, aSlots.GetCount(), [this](uint32_t s) {
            return aSlots[s] != nullptr;
        });
        if (slot > 0 && aSlots[slot - 1] == nullptr) {
            aSlots[slot - 1] = object;
            Slot::Set(object, slot - 1);
            --iHoles;
            oRanks.Change(slot - 1, true);
            return true;
        }
        if (iHoles != 0) {
            Compact();
            slot = index;
        }
        if (!aSlots.InsertAt(slot, object))
            return false;
        oRanks.Invalidate();
        for (uint32_t s = slot; s < aSlots.GetCount(); ++s)
            Slot::Set(aSlots[s], s);
        return true;
    }

    // False when the object is not listed.
    bool Remove(T *object)
    {
        if (!Contains(object))
            return false;
        uint32_t const slot = Slot::Get(object);
        aSlots[slot] = nullptr;
        ++iHoles;
        oRanks.Change(slot, false);
        Tidy();
        return true;
    }

    void RemoveAll(bool freeMemory = false)
    {
        aSlots.RemoveAll(freeMemory, true);
        iHoles = 0;
        if (freeMemory)
            oRanks.Free();
        else
            oRanks.Invalidate();
    }

    // Frozen, the objects keep their slots; thawed, the holes left meanwhile
    // are tidied.
    void Freeze(bool frozen)
    {
        bFrozen = frozen;
        if (!frozen)
            Tidy();
    }

    // The objects in order without holes, for walks that read them all and
    // for sorts that reorder them (which then call Renumber). Not while
    // frozen.
    Array<T *> &GetDense() const
    {
        if (iHoles != 0)
            Compact();
        return aSlots;
    }

    // Tells each object its slot again, after the dense array was reordered.
    void Renumber()
    {
        for (uint32_t s = 0; s < aSlots.GetCount(); ++s)
            if (aSlots[s] != nullptr)
                Slot::Set(aSlots[s], s);
    }

    // Exchanges the objects of two slots (both holding one).
    void SwapSlots(uint32_t a, uint32_t b)
    {
        T *first = aSlots[a];
        aSlots[a] = aSlots[b];
        aSlots[b] = first;
        Slot::Set(aSlots[a], a);
        Slot::Set(aSlots[b], b);
    }

    // The next slot after `slot` that holds an object, or the slot count.
    uint32_t NextFilled(uint32_t slot) const
    {
        uint32_t next = slot + 1;
        while (next < aSlots.GetCount() && aSlots[next] == nullptr)
            ++next;
        return next;
    }
    // The slot before `slot` that holds an object, or the slot count when
    // none does.
    uint32_t PreviousFilled(uint32_t slot) const
    {
        while (slot-- > 0)
            if (aSlots[slot] != nullptr)
                return slot;
        return aSlots.GetCount();
    }

private:
    void Tidy()
    {
        if (bFrozen)
            return;
        while (!aSlots.IsEmpty() && aSlots.GetLast() == nullptr) {
            aSlots.RemoveLast();
            oRanks.RemoveLast();
            --iHoles;
        }
        if (iHoles > GetCount())
            Compact();
    }

    void Compact() const
    {
        uint32_t kept = 0;
        uint32_t const slots = aSlots.GetCount();
        for (uint32_t s = 0; s < slots; ++s) {
            T *object = aSlots[s];
            if (object == nullptr)
                continue;
            aSlots[kept] = object;
            Slot::Set(object, kept);
            ++kept;
        }
        ArrayWork::Count(kept);
        aSlots.RemoveAt(kept, slots - kept);
        iHoles = 0;
        oRanks.Invalidate();
    }

    mutable Array<T *> aSlots;
    mutable uint32_t iHoles = 0;
    mutable LiveSlotRanks oRanks;
    bool bFrozen = false;
};

} // namespace Tovarin::EngineCore
