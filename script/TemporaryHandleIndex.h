#pragma once

#include "foundation/Array.h"

#include <bit>
#include <cstdint>

namespace Tovarin::EngineCore {

// Finds the temporary handles of one script call that name a given object
// as a given kind, without a walk of the call's handles: a table of
// (object, kind) keys, each with the chain of the handle numbers recorded
// on it, newest first. A key is looked up in expected constant time, so a
// release that forgets the handles on what it frees costs the handles it
// finds, however many the call holds.
//
// The index is a cache beside the handle table: entries that the table has
// forgotten by other means stay in their chain, and the caller checks each
// entry it is given. Handle numbers are recorded at most once, and a key's
// chain is dropped as a whole when it is taken.
class TemporaryHandleIndex
{
public:
    static constexpr uint32_t kEnd = 0xFFFFFFFF;

    TemporaryHandleIndex() = default;
    TemporaryHandleIndex(TemporaryHandleIndex const &) = delete;
    TemporaryHandleIndex &operator=(TemporaryHandleIndex const &) = delete;

    // Records that the handle at `index` (its number minus one) names
    // `object` as `kind` (a handle kind, below 256). A null object is not
    // recorded. False, and nothing recorded, without memory.
    bool Add(uint32_t index, uint32_t kind, void const *object);

    // Calls visit(index) for each handle recorded on (kind, object), newest
    // first, and forgets them.
    template <class Visit> void Take(uint32_t kind, void const *object, Visit const &visit)
    {
        uint32_t const slot = FindSlot(kind, object);
        if (slot == kEnd)
            return;
        uint32_t index = aSlots[slot].iHead;
        aSlots[slot].iHead = kEnd;
        while (index != kEnd) {
            uint32_t const next = aNext[index];
            visit(index);
            index = next;
        }
    }

    // Calls visit(kind) for each kind recorded since the last Clear, in
    // increasing order: at most 256 calls, whatever the handle count.
    template <class Visit> void ForEachKind(Visit const &visit) const
    {
        for (uint32_t word = 0; word < 4; ++word) {
            for (uint64_t bits = aKinds[word]; bits != 0; bits &= bits - 1)
                visit(word * 64 + uint32_t(std::countr_zero(bits)));
        }
    }

    // Forgets everything. Large tables give their storage back, so that one
    // call that held many handles does not make every later call pay for
    // clearing its room.
    void Clear();

private:
    struct Slot
    {
        uintptr_t iObject = 0; // 0: a free slot
        uint32_t iKind = 0;
        uint32_t iHead = kEnd;
    };

    static uint32_t Hash(uint32_t kind, uintptr_t object);
    // The slot holding the key, or kEnd.
    uint32_t FindSlot(uint32_t kind, void const *object) const;
    bool Grow();

    // A power of two, or empty; at most half of it keyed.
    Array<Slot> aSlots;
    uint32_t iKeyed = 0;
    // Per handle index: the next older handle of the same key, or kEnd.
    Array<uint32_t> aNext;
    uint64_t aKinds[4] = {0, 0, 0, 0};
};

} // namespace Tovarin::EngineCore
