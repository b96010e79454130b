#pragma once

#include "foundation/Array.h"
#include "foundation/HashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/StringKeyProbe.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Tovarin::EngineCore {

// Ranks of the live slots of an array that keeps holes where entries left:
// a Fenwick tree of live counts per slot, so that the n-th live slot and the
// number of live slots before a slot are found in O(log n). It is built on
// first use and kept up to date until a change that moves slots invalidates
// it. Without memory to build it, the answers come from a walk of the slots.
// The last slot found is remembered: a walk by index in either direction
// steps from it over the holes, O(1) a step amortised (the holes never
// outnumber the entries), without the tree.
class LiveSlotRanks
{
public:
    bool IsBuilt() const { return bBuilt; }
    // The steps that lookups of a slot by index took, through the tree or
    // over holes, on this thread: an inspection count, read by tests of how
    // walks by index grow with the slots.
    static uint64_t GetLookupSteps() { return iLookupSteps; }
    void Invalidate()
    {
        bBuilt = false;
        bCursor = false;
        aTree.RemoveAll(false);
    }
    void Free()
    {
        bBuilt = false;
        bCursor = false;
        aTree.RemoveAll(true);
    }

    // The slot of the live entry at `index` (below the live count) among
    // `slots`; `isLive(slot)` tells whether a slot holds an entry.
    template <class IsLive> uint32_t SlotOf(uint32_t index, uint32_t slots, IsLive const &isLive) const
    {
        uint32_t slot;
        if (bCursor && index == iCursorIndex) {
            slot = iCursorSlot;
        } else if (bCursor && index == iCursorIndex + 1) {
            slot = iCursorSlot + 1;
            while (!isLive(slot))
                ++slot;
            iLookupSteps += slot - iCursorSlot;
        } else if (bCursor && index + 1 == iCursorIndex) {
            slot = iCursorSlot - 1;
            while (!isLive(slot))
                --slot;
            iLookupSteps += iCursorSlot - slot;
        } else if (bBuilt || Build(slots, isLive)) {
            slot = Select(index);
        } else {
            uint32_t left = index;
            for (slot = 0; !isLive(slot) || left-- != 0; ++slot) {
            }
        }
        iCursorIndex = index;
        iCursorSlot = slot;
        bCursor = true;
        return slot;
    }

    // `isLive(slot)` tells whether a slot holds an entry.
    template <class IsLive> bool Build(uint32_t slots, IsLive const &isLive) const
    {
        aTree.RemoveAll(false);
        if (!aTree.Reserve(slots + 1)) {
            bBuilt = false;
            return false;
        }
        aTree.Add(0);
        for (uint32_t s = 0; s < slots; ++s)
            aTree.Add(isLive(s) ? 1u : 0u);
        for (uint32_t i = 1; i <= slots; ++i) {
            uint32_t const parent = i + (i & (0u - i));
            if (parent <= slots)
                aTree[parent] += aTree[i];
        }
        bBuilt = true;
        return true;
    }

    // One slot more at the end; false, and the ranks dropped, without
    // memory.
    bool Append(bool live)
    {
        if (!bBuilt)
            return true;
        uint32_t const i = aTree.GetCount();
        uint32_t const low = i - (i & (0u - i));
        uint32_t const value = (live ? 1u : 0u) + CountBefore(i - 1) - CountBefore(low);
        if (aTree.AddDoubling(value) == Array<uint32_t>::kInvalidIndex) {
            Invalidate();
            return false;
        }
        return true;
    }

    // The last slot leaves; the nodes of the slots before it do not count it.
    void RemoveLast()
    {
        bCursor = false;
        if (bBuilt && aTree.GetCount() > 1)
            aTree.RemoveLast();
    }

    void Change(uint32_t slot, bool live)
    {
        bCursor = false;
        if (!bBuilt)
            return;
        for (uint32_t i = slot + 1; i < aTree.GetCount(); i += i & (0u - i))
            aTree[i] = live ? aTree[i] + 1 : aTree[i] - 1;
    }

    // The live slots before `slot`.
    uint32_t CountBefore(uint32_t slot) const
    {
        uint32_t count = 0;
        for (uint32_t i = slot; i > 0; i -= i & (0u - i))
            count += aTree[i];
        return count;
    }

    // The slot of the live entry with `rank` live entries before it; the
    // rank must be below the live count.
    uint32_t Select(uint32_t rank) const
    {
        uint32_t const size = aTree.GetCount() - 1;
        uint32_t step = 1;
        while (step * 2 <= size)
            step *= 2;
        uint32_t position = 0;
        uint32_t left = rank + 1;
        for (; step > 0; step /= 2) {
            uint32_t const next = position + step;
            if (next <= size && aTree[next] < left) {
                position = next;
                left -= aTree[next];
            }
            ++iLookupSteps;
        }
        return position;
    }

private:
    static inline thread_local uint64_t iLookupSteps = 0;
    mutable Array<uint32_t> aTree;
    mutable bool bBuilt = false;
    mutable bool bCursor = false;
    mutable uint32_t iCursorIndex = 0;
    mutable uint32_t iCursorSlot = 0;
};

// An ordered key-to-value table whose removals leave holes instead of
// moving the entries after them: a removed entry keeps its key in place,
// marked gone, so that the keys stay sorted and are still found by halving.
// The holes are closed all at once when they outnumber the entries, and the
// ones at the end at once, so that n removals in any order cost O(n log n)
// in all. A key added where a hole lies beside its place takes the hole.
// Indexes count the entries only, in key order, as in the ordered hash
// tables: with holes, the entry at an index is found through the slot
// ranks. Nothing here logs or throws; a failed allocation gives false and
// leaves the table as it was.
template <class K, class V, class Order> class SparseOrderedTable
{
public:
    SparseOrderedTable() = default;
    SparseOrderedTable(SparseOrderedTable const &) = delete;
    SparseOrderedTable &operator=(SparseOrderedTable const &) = delete;

    // False, and nothing changes, when the key is present or no memory is
    // had.
    bool Add(K const &key, V const &value)
    {
        uint32_t const slots = aKeys.GetCount();
        uint32_t slot = 0;
        if (slots > 0 && Locate([&key](K const &k) { return Order::Compare(key, k); }, slot)) {
            if (aLive[slot] != 0)
                return false;
            aValues[slot] = value;
            Revive(slot);
            return true;
        }
        uint32_t index;
        if (!SortedKeys<K, Order>::FindInsertion(aKeys, key, index))
            return false;
        if (index == slots)
            return Append(key, value);
        if (index > 0 && aLive[index - 1] == 0)
            return Reuse(index - 1, key, value);
        if (aLive[index] == 0)
            return Reuse(index, key, value);
        aKeys.ReserveAhead(1);
        aValues.ReserveAhead(1);
        aLive.ReserveAhead(1);
        if (!aKeys.InsertAt(index, key))
            return false;
        if (Order::Compare(aKeys[index], key) != 0 || !aValues.InsertAt(index, value)) {
            aKeys.RemoveAt(index, 1);
            return false;
        }
        if (!aLive.InsertAt(index, 1)) {
            aKeys.RemoveAt(index, 1);
            aValues.RemoveAt(index, 1);
            return false;
        }
        oRanks.Invalidate();
        return true;
    }

    bool Remove(K const &key)
    {
        uint32_t slot;
        if (!FindLive([&key](K const &k) { return Order::Compare(key, k); }, slot))
            return false;
        RemoveSlot(slot);
        return true;
    }

    // An index outside the table changes nothing.
    void RemoveAt(uint32_t index)
    {
        if (index < GetCount())
            RemoveSlot(SlotOf(index));
    }

    void RemoveAll(bool freeMemory = true)
    {
        aKeys.RemoveAll(freeMemory, true);
        aValues.RemoveAll(freeMemory, true);
        aLive.RemoveAll(freeMemory, true);
        iHoles = 0;
        if (freeMemory)
            oRanks.Free();
        else
            oRanks.Invalidate();
    }

    bool Contains(K const &key) const
    {
        uint32_t slot;
        return FindLive([&key](K const &k) { return Order::Compare(key, k); }, slot);
    }
    V *Get(K const &key)
    {
        uint32_t slot;
        return FindLive([&key](K const &k) { return Order::Compare(key, k); }, slot) ? &aValues[slot]
                                                                                     : nullptr;
    }
    V const *Get(K const &key) const
    {
        uint32_t slot;
        return FindLive([&key](K const &k) { return Order::Compare(key, k); }, slot) ? &aValues[slot]
                                                                                     : nullptr;
    }
    bool GetIndex(K const &key, uint32_t &index) const
    {
        uint32_t slot;
        if (!FindLive([&key](K const &k) { return Order::Compare(key, k); }, slot))
            return false;
        index = IndexOf(slot);
        return true;
    }

    // The index is not checked.
    V *GetAt(uint32_t index) { return &aValues[SlotOf(index)]; }
    V const *GetAt(uint32_t index) const { return &aValues[SlotOf(index)]; }
    K const *GetKeyAt(uint32_t index) const { return &aKeys[SlotOf(index)]; }

    // The index of the first entry whose key is not below the key that
    // `compare(stored key)` orders (negative, zero or positive as that key
    // comes before, is, or comes after the stored one); the count when none.
    template <class Compare> uint32_t LowerBound(Compare const &compare) const
    {
        uint32_t lo = 0;
        uint32_t hi = aKeys.GetCount();
        while (lo < hi) {
            uint32_t const mid = lo + (hi - lo) / 2;
            if (compare(aKeys[mid]) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return IndexOf(lo);
    }

    uint32_t GetCount() const { return aKeys.GetCount() - iHoles; }
    bool IsEmpty() const { return GetCount() == 0; }
    // Slots held, entries and holes alike.
    uint32_t GetSlotCount() const { return aKeys.GetCount(); }

protected:
    // `compare(key)` orders the key looked for against a stored key, as
    // Order::Compare does. The slot of the equal key, live or not.
    template <class Compare> bool Locate(Compare const &compare, uint32_t &slot) const
    {
        uint32_t lo = 0;
        uint32_t hi = aKeys.GetCount();
        while (lo < hi) {
            uint32_t const mid = lo + (hi - lo) / 2;
            int const order = compare(aKeys[mid]);
            if (order == 0) {
                slot = mid;
                return true;
            }
            if (order > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return false;
    }

    template <class Compare> bool FindLive(Compare const &compare, uint32_t &slot) const
    {
        return Locate(compare, slot) && aLive[slot] != 0;
    }

    uint32_t SlotOf(uint32_t index) const
    {
        if (iHoles == 0)
            return index;
        return oRanks.SlotOf(index, aKeys.GetCount(), [this](uint32_t s) { return aLive[s] != 0; });
    }

    uint32_t IndexOf(uint32_t slot) const
    {
        if (iHoles == 0)
            return slot;
        if (!oRanks.IsBuilt() &&
            !oRanks.Build(aKeys.GetCount(), [this](uint32_t s) { return aLive[s] != 0; })) {
            uint32_t index = 0;
            for (uint32_t s = 0; s < slot; ++s)
                index += aLive[s];
            return index;
        }
        return oRanks.CountBefore(slot);
    }

private:
    bool Append(K const &key, V const &value)
    {
        if (aKeys.AddDoubling(key) == Array<K>::kInvalidIndex)
            return false;
        uint32_t const slot = aKeys.GetCount() - 1;
        if (Order::Compare(aKeys[slot], key) != 0 || aValues.AddDoubling(value) == Array<V>::kInvalidIndex) {
            aKeys.RemoveLast();
            return false;
        }
        if (aLive.AddDoubling(1) == Array<uint8_t>::kInvalidIndex) {
            aKeys.RemoveLast();
            aValues.RemoveLast();
            return false;
        }
        oRanks.Append(true);
        return true;
    }

    // A hole beside the key's place takes the key: the order holds, as the
    // hole's old key lay between the same neighbours.
    bool Reuse(uint32_t slot, K const &key, V const &value)
    {
        K const copy(key);
        if (Order::Compare(copy, key) != 0)
            return false;
        aKeys[slot] = copy;
        if (Order::Compare(aKeys[slot], key) != 0) {
            // A key without storage of its own would break the order.
            Compact();
            return false;
        }
        aValues[slot] = value;
        Revive(slot);
        return true;
    }

    void Revive(uint32_t slot)
    {
        aLive[slot] = 1;
        --iHoles;
        oRanks.Change(slot, true);
    }

    void RemoveSlot(uint32_t slot)
    {
        aLive[slot] = 0;
        // What the value holds goes now, not when the hole closes.
        aValues[slot] = V();
        ++iHoles;
        oRanks.Change(slot, false);
        while (!aLive.IsEmpty() && aLive.GetLast() == 0) {
            aKeys.RemoveLast();
            aValues.RemoveLast();
            aLive.RemoveLast();
            oRanks.RemoveLast();
            --iHoles;
        }
        if (iHoles > GetCount())
            Compact();
    }

    // Moves an entry's bytes over a hole's, as the arrays move theirs: what
    // the entry holds (a key's text) stays where it is.
    template <class T> static void MoveSlot(T *items, uint32_t to, uint32_t from)
    {
        items[to].~T();
        memcpy(static_cast<void *>(items + to), static_cast<void const *>(items + from), sizeof(T));
        new (items + from) T();
    }

    // Closes every hole, keeping the order of the entries.
    void Compact()
    {
        uint32_t kept = 0;
        uint32_t const slots = aKeys.GetCount();
        for (uint32_t s = 0; s < slots; ++s) {
            if (aLive[s] == 0)
                continue;
            if (kept != s) {
                MoveSlot(aKeys.GetData(), kept, s);
                MoveSlot(aValues.GetData(), kept, s);
            }
            aLive[kept] = 1;
            ++kept;
        }
        ArrayWork::Count(kept);
        aKeys.RemoveAt(kept, slots - kept);
        aValues.RemoveAt(kept, slots - kept);
        aLive.RemoveAt(kept, slots - kept);
        iHoles = 0;
        oRanks.Invalidate();
    }

protected:
    Array<K> aKeys;
    Array<V> aValues;
    Array<uint8_t> aLive;
    uint32_t iHoles = 0;
    mutable LiveSlotRanks oRanks;
};

// Keyed by address: the table never reads what a key points to.
template <class V>
class SparsePointerTable : public SparseOrderedTable<void const *, V, UnsignedKeyOrder<void const *>>
{
};

// Keyed by text, in the string tables' order (length, then bytes); also
// looked up by a zero-terminated name without making a String of it (null is
// the empty name).
template <class V> class SparseStringTable : public SparseOrderedTable<String, V, StringKeyOrder>
{
    using Base = SparseOrderedTable<String, V, StringKeyOrder>;

public:
    using Base::Contains;
    using Base::Get;
    using Base::GetIndex;

    bool Contains(char const *name) const
    {
        uint32_t slot;
        return Base::FindLive(NameOrder(name), slot);
    }
    V *Get(char const *name)
    {
        uint32_t slot;
        return Base::FindLive(NameOrder(name), slot) ? &this->aValues[slot] : nullptr;
    }
    V const *Get(char const *name) const
    {
        uint32_t slot;
        return Base::FindLive(NameOrder(name), slot) ? &this->aValues[slot] : nullptr;
    }
    bool GetIndex(char const *name, uint32_t &index) const
    {
        uint32_t slot;
        if (!Base::FindLive(NameOrder(name), slot))
            return false;
        index = Base::IndexOf(slot);
        return true;
    }

private:
    // A key's place against the name looked up, as the search takes it.
    struct NameOrder : StringKeyProbe
    {
        using StringKeyProbe::StringKeyProbe;
        int operator()(String const &key) const { return CompareTo(key); }
    };
};

} // namespace Tovarin::EngineCore
