#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// An array that holds each value once, in the order the values were first
// added, with an index of their positions: adding a value or asking for one
// costs O(1) amortised where a plain array walks what it holds. `Hasher::Of`
// gives each value a hash that agrees with T's ==.
//
// The index is open-addressed with linear probing and kept at most half
// full. When it cannot get memory it is dropped and the array is walked from
// then on, so a search without memory still gives every value once.
template <class T, class Hasher> class IndexedArray
{
public:
    IndexedArray() = default;
    IndexedArray(IndexedArray const &) = delete;
    IndexedArray &operator=(IndexedArray const &) = delete;

    uint32_t GetCount() const { return aItems.GetCount(); }
    bool IsEmpty() const { return aItems.IsEmpty(); }
    T const &operator[](uint32_t i) const { return aItems[i]; }
    Array<T> const &GetItems() const { return aItems; }

    bool Contains(T const &value) const { return Find(value, HashOf(value)); }

    // True when the value was not held and now is; false when it was held
    // already or there was no memory for it.
    bool AddIfNotPresent(T const &value)
    {
        uint32_t const hash = HashOf(value);
        if (Find(value, hash))
            return false;
        uint32_t const index = aItems.AddDoubling(value);
        if (index == Array<T>::kInvalidIndex)
            return false;
        if (!bWalked)
            Place(index, hash);
        return true;
    }

    // Takes the values of `items` as they stand, repeats and all, and
    // leaves `items` empty; what this held before is let go.
    void TakeFrom(Array<T> &items)
    {
        aSlots.RemoveAll(true);
        bWalked = false;
        aItems.TakeAll(items);
        for (uint32_t i = 0; i < aItems.GetCount() && !bWalked; ++i) {
            uint32_t const hash = HashOf(aItems[i]);
            if (!Find(aItems[i], hash))
                Place(i, hash);
        }
    }

    void RemoveAll()
    {
        aItems.RemoveAll(true);
        aSlots.RemoveAll(true);
        bWalked = false;
    }

    // Hands the values over in order and leaves this empty.
    void GiveTo(Array<T> &out)
    {
        out.TakeAll(aItems);
        aSlots.RemoveAll(true);
        bWalked = false;
    }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr uint32_t kFirstSlots = 16;

    struct Slot
    {
        uint32_t iIndex = kEmpty;
        uint32_t iHash = 0;
    };

    // The hasher's value with its bits mixed, so that the low bits the
    // slots are chosen by depend on all of them.
    static uint32_t HashOf(T const &value)
    {
        uint32_t hash = Hasher::Of(value);
        hash ^= hash >> 16;
        hash *= 0x85EBCA6Bu;
        hash ^= hash >> 13;
        hash *= 0xC2B2AE35u;
        hash ^= hash >> 16;
        return hash;
    }

    bool Find(T const &value, uint32_t hash) const
    {
        if (bWalked)
            return aItems.Search(value);
        uint32_t const slots = aSlots.GetCount();
        if (slots == 0)
            return false;
        uint32_t const mask = slots - 1;
        for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
            Slot const &slot = aSlots[at];
            if (slot.iIndex == kEmpty)
                return false;
            ArrayWork::Count(1);
            if (slot.iHash == hash && aItems[slot.iIndex] == value)
                return true;
        }
    }

    // Enters the value at `index` into the index, doubling the slots first
    // when they would be more than half full.
    void Place(uint32_t index, uint32_t hash)
    {
        if (2 * (index + 1) > aSlots.GetCount() &&
            !Rehash(aSlots.IsEmpty() ? kFirstSlots : 2 * aSlots.GetCount())) {
            aSlots.RemoveAll(true);
            bWalked = true;
            return;
        }
        Enter(aSlots, index, hash);
    }

    static void Enter(Array<Slot> &slots, uint32_t index, uint32_t hash)
    {
        uint32_t const mask = slots.GetCount() - 1;
        uint32_t at = hash & mask;
        while (slots[at].iIndex != kEmpty)
            at = (at + 1) & mask;
        slots[at].iIndex = index;
        slots[at].iHash = hash;
    }

    bool Rehash(uint32_t count)
    {
        Array<Slot> grown;
        if (count < aSlots.GetCount() || !grown.Reserve(count) ||
            grown.AddEmpty(count, true) == Array<Slot>::kInvalidIndex)
            return false;
        for (uint32_t i = 0; i < aSlots.GetCount(); ++i)
            if (aSlots[i].iIndex != kEmpty)
                Enter(grown, aSlots[i].iIndex, aSlots[i].iHash);
        aSlots.TakeAll(grown);
        return true;
    }

    Array<T> aItems;
    Array<Slot> aSlots;
    bool bWalked = false;
};

} // namespace Tovarin::EngineCore
