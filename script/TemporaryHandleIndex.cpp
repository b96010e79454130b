#include "script/TemporaryHandleIndex.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Room that a cleared index keeps for the next call; more is given back.
constexpr uint32_t kKeptSlots = 64;
constexpr uint32_t kFirstSlots = 16;

} // namespace

uint32_t TemporaryHandleIndex::Hash(uint32_t kind, uintptr_t object)
{
    // Objects are at least 8-byte aligned: the mix spreads the high bits of
    // the address, and the kind, over the low ones the mask keeps.
    uint64_t x = uint64_t(object) ^ (uint64_t(kind) << 56);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return uint32_t(x);
}

uint32_t TemporaryHandleIndex::FindSlot(uint32_t kind, void const *object) const
{
    auto const address = reinterpret_cast<uintptr_t>(object);
    uint32_t const count = aSlots.GetCount();
    if (count == 0 || address == 0)
        return kEnd;
    uint32_t const mask = count - 1;
    for (uint32_t slot = Hash(kind, address) & mask;; slot = (slot + 1) & mask) {
        Slot const &entry = aSlots[slot];
        if (entry.iObject == 0)
            return kEnd;
        if (entry.iObject == address && entry.iKind == kind)
            return slot;
    }
}

bool TemporaryHandleIndex::Grow()
{
    // Keys whose chains were taken are not carried over: when they made up
    // most of the load, the table is only rebuilt at its size.
    uint32_t const count = aSlots.GetCount();
    uint32_t live = 0;
    for (uint32_t i = 0; i < count; ++i)
        live += aSlots[i].iObject != 0 && aSlots[i].iHead != kEnd ? 1 : 0;
    if (count > 0x40000000u)
        return false;
    uint32_t const grown = count == 0 ? kFirstSlots : ((live + 1) * 4 > count ? count * 2 : count);
    Array<Slot> slots;
    if (!slots.Reserve(grown) || slots.AddEmpty(grown, true) == Array<Slot>::kInvalidIndex)
        return false;
    uint32_t const mask = grown - 1;
    for (uint32_t i = 0; i < count; ++i) {
        Slot const &entry = aSlots[i];
        if (entry.iObject == 0 || entry.iHead == kEnd)
            continue;
        uint32_t slot = Hash(entry.iKind, entry.iObject) & mask;
        while (slots[slot].iObject != 0)
            slot = (slot + 1) & mask;
        slots[slot] = entry;
    }
    aSlots.TakeAll(slots);
    iKeyed = live;
    return true;
}

bool TemporaryHandleIndex::Add(uint32_t index, uint32_t kind, void const *object)
{
    auto const address = reinterpret_cast<uintptr_t>(object);
    if (address == 0 || index == kEnd)
        return true;
    // Every handle index below this one gets its link, recorded or not.
    while (aNext.GetCount() <= index) {
        if (aNext.AddDoubling(kEnd) == Array<uint32_t>::kInvalidIndex)
            return false;
    }
    uint32_t slot = FindSlot(kind, object);
    if (slot == kEnd) {
        if ((iKeyed + 1) * 2 > aSlots.GetCount() && !Grow())
            return false;
        uint32_t const mask = aSlots.GetCount() - 1;
        slot = Hash(kind, address) & mask;
        while (aSlots[slot].iObject != 0)
            slot = (slot + 1) & mask;
        aSlots[slot].iObject = address;
        aSlots[slot].iKind = kind;
        aSlots[slot].iHead = kEnd;
        ++iKeyed;
    }
    aNext[index] = aSlots[slot].iHead;
    aSlots[slot].iHead = index;
    aKinds[(kind >> 6) & 3] |= uint64_t(1) << (kind & 63);
    return true;
}

void TemporaryHandleIndex::Clear()
{
    if (aSlots.GetCount() > kKeptSlots) {
        aSlots.RemoveAll(true, true);
    } else if (iKeyed != 0) {
        for (uint32_t i = 0; i < aSlots.GetCount(); ++i)
            aSlots[i] = Slot();
    }
    iKeyed = 0;
    // The links keep their room, as the handle table does.
    aNext.RemoveAll(false, true);
    memset(aKinds, 0, sizeof(aKinds));
}

} // namespace Tovarin::EngineCore
