#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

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
//
// A removal renumbers, in the index, the values on the shorter side of the
// removed one, as the array moves only those: removing at either end costs
// O(1), and removing at i of n costs O(min(i, n - i)). The index keeps each
// position plus a base, so that the values after a removal near the front
// keep their entries and only the base moves.
//
// Values taken over as they stand may repeat. Every place is entered, the
// repeats too, so that removing the first of a value leaves the next found;
// a search of an array that ever held repeats reads the whole run of slots
// and gives the first place.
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

    bool Contains(T const &value) const { return IndexOf(value) != kNotHeld; }

    // The position of the value, or kNotHeld.
    uint32_t IndexOf(T const &value) const
    {
        if (bWalked) {
            uint32_t index = kNotHeld;
            return aItems.Search(value, index) ? index : kNotHeld;
        }
        uint32_t const slot = bRepeats ? FirstSlotOf(value, HashOf(value)) : SlotOf(value, HashOf(value));
        return slot == kNotHeld ? kNotHeld : aSlots[slot].iStamp - iBase;
    }

    // True when the value was not held and now is; false when it was held
    // already or there was no memory for it.
    bool AddIfNotPresent(T const &value)
    {
        uint32_t const hash = HashOf(value);
        if (bWalked ? aItems.Search(value) : SlotOf(value, hash) != kNotHeld)
            return false;
        uint32_t const index = aItems.AddDoubling(value);
        if (index == Array<T>::kInvalidIndex)
            return false;
        if (!bWalked)
            Place(index, hash);
        return true;
    }

    // Removes the value at `i`; the values after it move down one place and
    // keep their order. Asks for no memory.
    void RemoveAt(uint32_t i)
    {
        uint32_t const count = aItems.GetCount();
        if (i >= count)
            return;
        if (!bWalked && !aSlots.IsEmpty()) {
            Unslot(SlotStamped(HashOf(aItems[i]), i + iBase));
            if (i < count - 1 - i) {
                // Those before i keep their positions: each stamp goes up one
                // with the base. The nearest first, so that no two values
                // share a stamp on the way.
                for (uint32_t m = i; m-- > 0;)
                    Restamp(m, 1);
                ++iBase;
            } else {
                for (uint32_t m = i + 1; m < count; ++m)
                    Restamp(m, uint32_t(-1));
            }
        }
        aItems.RemoveAt(i, 1);
        if (iBase >= kRebaseAt)
            Reindex();
    }

    // Exchanges the values at `i` and `j`, and their places in the index.
    // Asks for no memory.
    void Swap(uint32_t i, uint32_t j)
    {
        uint32_t const count = aItems.GetCount();
        if (i >= count || j >= count || i == j || aItems[i] == aItems[j])
            return;
        if (!bWalked && !aSlots.IsEmpty()) {
            uint32_t const atI = SlotStamped(HashOf(aItems[i]), i + iBase);
            uint32_t const atJ = SlotStamped(HashOf(aItems[j]), j + iBase);
            if (atI != kNotHeld)
                aSlots[atI].iStamp = j + iBase;
            if (atJ != kNotHeld)
                aSlots[atJ].iStamp = i + iBase;
        }
        aItems.Swap(i, j);
    }

    // True when the value was held and is now removed.
    bool Remove(T const &value)
    {
        uint32_t const at = IndexOf(value);
        if (at == kNotHeld)
            return false;
        RemoveAt(at);
        return true;
    }

    // Takes the values of `items` as they stand, repeats and all, and
    // leaves `items` empty; what this held before is let go.
    void TakeFrom(Array<T> &items)
    {
        ForgetIndex();
        aItems.TakeAll(items);
        for (uint32_t i = 0; i < aItems.GetCount() && !bWalked; ++i) {
            uint32_t const hash = HashOf(aItems[i]);
            bRepeats = bRepeats || SlotOf(aItems[i], hash) != kNotHeld;
            Place(i, hash);
        }
    }

    void RemoveAll()
    {
        aItems.RemoveAll(true);
        ForgetIndex();
    }

    // Hands the values over in order and leaves this empty.
    void GiveTo(Array<T> &out)
    {
        out.TakeAll(aItems);
        ForgetIndex();
    }

    static constexpr uint32_t kNotHeld = 0xFFFFFFFF;

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr uint32_t kFirstSlots = 16;
    // The base is brought back to 0 before a stamp could reach kEmpty.
    static constexpr uint32_t kRebaseAt = 0x80000000u;

    // A value's stamp is its position plus the base.
    struct Slot
    {
        uint32_t iStamp = kEmpty;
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

    void ForgetIndex()
    {
        aSlots.RemoveAll(true);
        bWalked = false;
        bRepeats = false;
        iBase = 0;
    }

    // A slot that holds the value, or kNotHeld.
    uint32_t SlotOf(T const &value, uint32_t hash) const
    {
        uint32_t const slots = aSlots.GetCount();
        if (slots == 0)
            return kNotHeld;
        uint32_t const mask = slots - 1;
        for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
            Slot const &slot = aSlots[at];
            if (slot.iStamp == kEmpty)
                return kNotHeld;
            ArrayWork::Count(1);
            if (slot.iHash == hash && aItems[slot.iStamp - iBase] == value)
                return at;
        }
    }

    // The slot of the value's first place, or kNotHeld: with repeats, every
    // slot of the run is read.
    uint32_t FirstSlotOf(T const &value, uint32_t hash) const
    {
        uint32_t const slots = aSlots.GetCount();
        if (slots == 0)
            return kNotHeld;
        uint32_t const mask = slots - 1;
        uint32_t first = kNotHeld;
        for (uint32_t at = hash & mask; aSlots[at].iStamp != kEmpty; at = (at + 1) & mask) {
            Slot const &slot = aSlots[at];
            ArrayWork::Count(1);
            if (slot.iHash == hash && aItems[slot.iStamp - iBase] == value &&
                (first == kNotHeld || slot.iStamp < aSlots[first].iStamp))
                first = at;
        }
        return first;
    }

    // The slot with this stamp on the value's probe line, or kNotHeld.
    uint32_t SlotStamped(uint32_t hash, uint32_t stamp) const
    {
        uint32_t const mask = aSlots.GetCount() - 1;
        for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
            Slot const &slot = aSlots[at];
            if (slot.iStamp == kEmpty)
                return kNotHeld;
            ArrayWork::Count(1);
            if (slot.iStamp == stamp)
                return at;
        }
    }

    void Restamp(uint32_t index, uint32_t step)
    {
        uint32_t const slot = SlotStamped(HashOf(aItems[index]), index + iBase);
        if (slot != kNotHeld)
            aSlots[slot].iStamp += step;
    }

    // Empties the slot and moves up the later entries of its run that would
    // no longer be found past the hole.
    void Unslot(uint32_t hole)
    {
        if (hole == kNotHeld)
            return;
        uint32_t const mask = aSlots.GetCount() - 1;
        for (uint32_t at = (hole + 1) & mask; aSlots[at].iStamp != kEmpty; at = (at + 1) & mask) {
            uint32_t const home = aSlots[at].iHash & mask;
            bool const reachable = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
            if (reachable)
                continue;
            aSlots[hole] = aSlots[at];
            hole = at;
        }
        aSlots[hole] = Slot{};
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
        Enter(aSlots, index + iBase, hash);
    }

    static void Enter(Array<Slot> &slots, uint32_t stamp, uint32_t hash)
    {
        uint32_t const mask = slots.GetCount() - 1;
        uint32_t at = hash & mask;
        while (slots[at].iStamp != kEmpty)
            at = (at + 1) & mask;
        slots[at].iStamp = stamp;
        slots[at].iHash = hash;
    }

    bool Rehash(uint32_t count)
    {
        Array<Slot> grown;
        if (count < aSlots.GetCount() || !grown.Reserve(count) ||
            grown.AddEmpty(count, true) == Array<Slot>::kInvalidIndex)
            return false;
        for (uint32_t i = 0; i < aSlots.GetCount(); ++i)
            if (aSlots[i].iStamp != kEmpty)
                Enter(grown, aSlots[i].iStamp, aSlots[i].iHash);
        aSlots.TakeAll(grown);
        return true;
    }

    // Enters every place again with the base at 0, in slots of the same
    // size, which held every one of them before.
    void Reindex()
    {
        iBase = 0;
        if (bWalked)
            return;
        for (uint32_t i = 0; i < aSlots.GetCount(); ++i)
            aSlots[i] = Slot{};
        for (uint32_t i = 0; i < aItems.GetCount() && !aSlots.IsEmpty(); ++i)
            Enter(aSlots, i, HashOf(aItems[i]));
    }

    Array<T> aItems;
    Array<Slot> aSlots;
    uint32_t iBase = 0;
    bool bWalked = false;
    // Set once values taken over held a repeat, until the index is let go.
    bool bRepeats = false;
};

// A pointer's address, for sets of objects held once each.
struct PointerHash
{
    static uint32_t Of(void const *pointer)
    {
        auto const bits = reinterpret_cast<uintptr_t>(pointer);
        return uint32_t(bits) ^ uint32_t(uint64_t(bits) >> 32);
    }
};

// FNV-1a over a text's bytes, for sets of names.
struct StringHash
{
    static uint32_t Of(String const &text)
    {
        uint32_t hash = 2166136261u;
        char const *bytes = text.GetBuffer();
        for (uint32_t i = 0; i < text.GetLength(); ++i)
            hash = (hash ^ uint32_t(static_cast<unsigned char>(bytes[i]))) * 16777619u;
        return hash;
    }
};

// Names held once each, in the order first added.
using StringSet = IndexedArray<String, StringHash>;

} // namespace Tovarin::EngineCore
