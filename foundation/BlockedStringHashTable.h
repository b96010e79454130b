#pragma once

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "foundation/OrderedBlock.h"
#include "foundation/RankTree.h"
#include "foundation/String.h"
#include "foundation/StringKeyProbe.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Tovarin::EngineCore {

// A table of names with the order, indices and lookups of StringHashTable
// (names by length, then by their bytes as unsigned values; index i is the
// i-th name in that order; both empty forms of a String are the one empty
// key), for tables that grow large and change often. The entries live in
// blocks of at most kBlockCapacity keys and values, the blocks in key
// order, so that an insertion or a removal moves the entries of one block
// only, where a single sorted array moves every entry after it. A table's
// first block starts small and doubles up to the full size before it ever
// splits, so that the many small tables a game keeps stay small. The blocks
// are the nodes of a rank tree weighted by the entries they hold: the block
// of a key, the index of an entry and the entry at an index each cost
// O(log blocks), and a block that splits, joins or leaves moves no other.
// Keys and values move by copying their bytes, as in Array. Nothing here
// logs or throws; a failed allocation leaves the table as it was.
template <class V> class BlockedStringHashTable
{
public:
    static constexpr uint32_t kBlockCapacity = 128;
    static constexpr uint32_t kFirstBlockCapacity = 4;

    BlockedStringHashTable() = default;
    BlockedStringHashTable(BlockedStringHashTable const &other) { Copy(other); }
    ~BlockedStringHashTable() { RemoveAll(true); }

    BlockedStringHashTable &operator=(BlockedStringHashTable const &other)
    {
        Copy(other);
        return *this;
    }

    // False, and nothing changes, when the key is present or no memory is
    // had for the entry (its key's storage included).
    bool Add(String const &key, V const &value) { return Insert(key, &value); }
    // As Add, with a default-constructed value.
    bool AddEmpty(String const &key) { return Insert(key, nullptr); }

    bool Remove(String const &key)
    {
        Place place;
        if (!Find(Probe(key), place))
            return false;
        RemoveFrom(place.iBlock, place.iOffset);
        return true;
    }

    // An index outside the table changes nothing.
    void RemoveAt(uint32_t index)
    {
        if (index >= iCount)
            return;
        uint32_t before = 0;
        uint32_t const node = oOrder.AtWeight(index, before);
        RemoveFrom(node, index - before);
    }

    // Without freeMemory one full-sized block is kept for the entries to come.
    void RemoveAll(bool freeMemory = true)
    {
        for (uint32_t b = 0; b < aSlots.GetCount(); ++b) {
            Block *block = aSlots[b].pBlock;
            if (block == nullptr)
                continue;
            block->Destroy(0, block->iCount);
            block->iCount = 0;
            Release(block);
        }
        aSlots.RemoveAll(freeMemory, true);
        oOrder.RemoveAll(freeMemory);
        iFreeSlot = kNoSlot;
        iCount = 0;
        if (freeMemory) {
            FreeBlock(pSpare);
            pSpare = nullptr;
        }
    }

    // Copies every entry of the other table, which must not lie inside this
    // one. A failed allocation leaves the table empty and gives false.
    bool Copy(BlockedStringHashTable const &other)
    {
        return CopyWith(other, [](V *to, V const &from) { new (to) V(from); });
    }

    // As Copy, each value made by `copyValue(V *storage, V const &value)`,
    // which constructs it in the raw storage given.
    template <class CopyValue> bool CopyWith(BlockedStringHashTable const &other, CopyValue const &copyValue)
    {
        if (&other == this)
            return true;
        RemoveAll(false);
        uint32_t position = 0;
        for (uint32_t from = other.oOrder.First(); from != RankTree::kNone; from = other.oOrder.Next(from)) {
            Block const *source = other.aSlots[from].pBlock;
            uint32_t const node = NewBlock(position, source->iCapacity);
            if (node == kNoSlot || !CopyBlock(*aSlots[node].pBlock, *source, copyValue)) {
                if (node != kNoSlot)
                    RemoveBlock(node);
                RemoveAll(false);
                return false;
            }
            oOrder.SetWeight(node, source->iCount);
            iCount += source->iCount;
            ++position;
        }
        return true;
    }

    bool GetIndex(String const &key, uint32_t &index) const { return FindIndex(Probe(key), index); }
    // Lookups by a zero-terminated name without making a String of it; null
    // is the empty name.
    bool GetIndex(char const *name, uint32_t &index) const { return FindIndex(Probe(name), index); }

    bool Contains(String const &key) const
    {
        Place place;
        return Find(Probe(key), place);
    }
    bool Contains(char const *name) const
    {
        Place place;
        return Find(Probe(name), place);
    }

    V *Get(String const &key) { return GetValue(Probe(key)); }
    V const *Get(String const &key) const { return GetValue(Probe(key)); }
    V *Get(char const *name) { return GetValue(Probe(name)); }
    V const *Get(char const *name) const { return GetValue(Probe(name)); }

    // The index is not checked.
    V *GetAt(uint32_t index) { return Locate(index).pValue; }
    V const *GetAt(uint32_t index) const { return Locate(index).pValue; }
    String const *GetKeyAt(uint32_t index) const { return Locate(index).pKey; }

    uint32_t GetCount() const { return iCount; }
    bool IsEmpty() const { return iCount == 0; }

private:
    using Probe = StringKeyProbe;

    // A block's header, then room for iCapacity keys, then for as many
    // values, in one allocation.
    using Block = OrderedBlock<String, V>;

    // Copies of the other block's entries into the empty block `to`; false,
    // with `to` left empty, when a key finds no storage.
    template <class CopyValue>
    static bool CopyBlock(Block &to, Block const &other, CopyValue const &copyValue)
    {
        for (uint32_t i = 0; i < other.iCount; ++i) {
            new (to.Keys() + i) String(other.Keys()[i]);
            if (Probe(other.Keys()[i]).CompareTo(to.Keys()[i]) != 0) {
                to.Keys()[i].~String();
                to.Destroy(0, i);
                return false;
            }
            copyValue(to.Values() + i, other.Values()[i]);
        }
        to.iCount = other.iCount;
        return true;
    }

    // Where a key is, or would be inserted: a block and an offset in it.
    struct Place
    {
        uint32_t iBlock = 0;
        uint32_t iOffset = 0;
    };

    struct Entry
    {
        String *pKey;
        V *pValue;
    };

    Entry Locate(uint32_t index) const
    {
        uint32_t before = 0;
        uint32_t const node = oOrder.AtWeight(index, before);
        Block *block = aSlots[node].pBlock;
        uint32_t const offset = index - before;
        return {block->Keys() + offset, block->Values() + offset};
    }

    // True with the key's place when present; otherwise false with the
    // place where inserting it keeps the order (the end of the block before
    // the next block's first key).
    bool Find(Probe const &probe, Place &place) const
    {
        place = Place();
        if (oOrder.GetCount() == 0)
            return false;
        // The last block whose first key is not above the probe, or the first.
        uint32_t node =
            oOrder.LastWhere([&](uint32_t at) { return probe.CompareTo(aSlots[at].pBlock->Keys()[0]) >= 0; });
        if (node == RankTree::kNone)
            node = oOrder.First();
        place.iBlock = node;
        Block const *block = aSlots[node].pBlock;
        uint32_t first = 0;
        uint32_t last = block->iCount;
        while (first < last) {
            uint32_t const mid = first + (last - first) / 2;
            int const order = probe.CompareTo(block->Keys()[mid]);
            if (order == 0) {
                place.iOffset = mid;
                return true;
            }
            if (order > 0)
                first = mid + 1;
            else
                last = mid;
        }
        place.iOffset = first;
        return false;
    }

    bool FindIndex(Probe const &probe, uint32_t &index) const
    {
        Place place;
        if (!Find(probe, place))
            return false;
        index = oOrder.WeightBefore(place.iBlock) + place.iOffset;
        return true;
    }

    V *GetValue(Probe const &probe) const
    {
        Place place;
        return Find(probe, place) ? aSlots[place.iBlock].pBlock->Values() + place.iOffset : nullptr;
    }

    // An empty block of the given capacity; null when no memory is had.
    static Block *AllocateBlock(uint32_t capacity) { return Block::Allocate(capacity); }

    static void FreeBlock(Block *block) { Block::Free(block); }

    Block *Acquire(uint32_t capacity)
    {
        if (pSpare != nullptr && pSpare->iCapacity == capacity) {
            Block *block = pSpare;
            pSpare = nullptr;
            return block;
        }
        return AllocateBlock(capacity);
    }

    // Keeps one empty full-sized block for the next one needed.
    void Release(Block *block)
    {
        if (pSpare == nullptr && block->iCapacity == kBlockCapacity)
            pSpare = block;
        else
            FreeBlock(block);
    }

    // The table's only block, full below the full size, moved into one
    // twice as large. False, with nothing changed, when no memory is had.
    bool GrowBlock(uint32_t node)
    {
        Block *old = aSlots[node].pBlock;
        uint32_t const capacity = old->iCapacity * 2 < kBlockCapacity ? old->iCapacity * 2 : kBlockCapacity;
        Block *grown = Acquire(capacity);
        if (grown == nullptr)
            return false;
        grown->MoveEntries(0, *old, 0, old->iCount);
        grown->iCount = old->iCount;
        old->iCount = 0;
        aSlots[node].pBlock = grown;
        Release(old);
        return true;
    }

    bool Insert(String const &key, V const *value)
    {
        Probe const probe(key);
        Place place;
        if (Find(probe, place))
            return false;
        // The copies are made before anything moves: the value may live in
        // this table, and a key whose copy got no storage of its own (it
        // comes out empty) would break the order.
        alignas(String) unsigned char keyBytes[sizeof(String)];
        auto *storedKey = new (keyBytes) String(key);
        if (probe.CompareTo(*storedKey) != 0) {
            storedKey->~String();
            return false;
        }
        alignas(V) unsigned char valueBytes[sizeof(V)];
        V *storedValue = value != nullptr ? new (valueBytes) V(*value) : new (valueBytes) V();
        if (!MakeRoom(place)) {
            storedKey->~String();
            storedValue->~V();
            return false;
        }
        Block *block = aSlots[place.iBlock].pBlock;
        block->MoveEntries(place.iOffset + 1, *block, place.iOffset, block->iCount - place.iOffset);
        memcpy(static_cast<void *>(block->Keys() + place.iOffset), keyBytes, sizeof(String));
        memcpy(static_cast<void *>(block->Values() + place.iOffset), valueBytes, sizeof(V));
        ++block->iCount;
        oOrder.SetWeight(place.iBlock, block->iCount);
        ++iCount;
        return true;
    }

    // Makes the block at `place` able to take one more entry, moving the
    // place into a new block when the full one splits. False, with nothing
    // changed, when no memory is had.
    bool MakeRoom(Place &place)
    {
        if (oOrder.GetCount() == 0) {
            place.iBlock = NewBlock(0, kFirstBlockCapacity);
            place.iOffset = 0;
            return place.iBlock != kNoSlot;
        }
        Block *full = aSlots[place.iBlock].pBlock;
        if (full->iCount < full->iCapacity)
            return true;
        if (full->iCapacity < kBlockCapacity)
            return GrowBlock(place.iBlock);
        // Names added in order fill whole blocks: a new key past the last
        // one starts a new block instead of splitting a full one in halves.
        bool const appending = oOrder.Next(place.iBlock) == RankTree::kNone && place.iOffset == full->iCount;
        uint32_t const kept = appending ? full->iCount : full->iCount / 2;
        uint32_t const next = NewBlock(oOrder.PositionOf(place.iBlock) + 1, kBlockCapacity);
        if (next == kNoSlot)
            return false;
        Block *split = aSlots[next].pBlock;
        split->MoveEntries(0, *full, kept, full->iCount - kept);
        split->iCount = full->iCount - kept;
        full->iCount = kept;
        oOrder.SetWeight(next, split->iCount);
        oOrder.SetWeight(place.iBlock, kept);
        if (place.iOffset > kept) {
            place.iBlock = next;
            place.iOffset -= kept;
        } else if (appending) {
            place.iBlock = next;
            place.iOffset = 0;
        }
        return true;
    }

    // A new empty block with `position` blocks before it: its node, or
    // kNoSlot, with nothing changed, when no memory is had.
    uint32_t NewBlock(uint32_t position, uint32_t capacity)
    {
        Block *block = Acquire(capacity);
        if (block == nullptr)
            return kNoSlot;
        uint32_t node = iFreeSlot;
        if (node != kNoSlot) {
            iFreeSlot = aSlots[node].iNextFree;
        } else {
            node = aSlots.GetCount();
            if (aSlots.AddDoubling(Slot{nullptr, kNoSlot}) == Array<Slot>::kInvalidIndex) {
                Release(block);
                return kNoSlot;
            }
        }
        if (!oOrder.InsertAt(position, node, 0)) {
            FreeSlot(node);
            Release(block);
            return kNoSlot;
        }
        aSlots[node].pBlock = block;
        return node;
    }

    void FreeSlot(uint32_t node)
    {
        aSlots[node].pBlock = nullptr;
        aSlots[node].iNextFree = iFreeSlot;
        iFreeSlot = node;
    }

    void RemoveFrom(uint32_t node, uint32_t offset)
    {
        Block *block = aSlots[node].pBlock;
        block->Destroy(offset, 1);
        block->MoveEntries(offset, *block, offset + 1, block->iCount - offset - 1);
        --block->iCount;
        oOrder.SetWeight(node, block->iCount);
        --iCount;
        if (block->iCount == 0)
            RemoveBlock(node);
        else if (oOrder.Next(node) != RankTree::kNone)
            MergeIfSmall(node);
        else if (oOrder.Previous(node) != RankTree::kNone)
            MergeIfSmall(oOrder.Previous(node));
    }

    // Joins the block after `b` to it when the two hold half a block or
    // less, so that removals leave no long row of nearly empty blocks.
    void MergeIfSmall(uint32_t node)
    {
        uint32_t const after = oOrder.Next(node);
        Block *block = aSlots[node].pBlock;
        Block *next = aSlots[after].pBlock;
        if (block->iCount + next->iCount > kBlockCapacity / 2)
            return;
        block->MoveEntries(block->iCount, *next, 0, next->iCount);
        block->iCount += next->iCount;
        oOrder.SetWeight(node, block->iCount);
        next->iCount = 0;
        RemoveBlock(after);
    }

    // The block, emptied, leaves the order; its slot is kept for the next
    // block, so that this asks for no memory.
    void RemoveBlock(uint32_t node)
    {
        Block *block = aSlots[node].pBlock;
        oOrder.Remove(node);
        FreeSlot(node);
        Release(block);
    }

    static constexpr uint32_t kNoSlot = RankTree::kNone;

    // A block and, for a slot without one, the next free slot.
    struct Slot
    {
        Block *pBlock;
        uint32_t iNextFree;
    };

    // Every block in the order holds at least one entry, and is its node's
    // weight. Only a table's one block may be smaller than kBlockCapacity:
    // blocks split only once full-sized.
    Array<Slot> aSlots;
    RankTree oOrder;
    uint32_t iFreeSlot = kNoSlot;
    Block *pSpare = nullptr;
    uint32_t iCount = 0;
};

} // namespace Tovarin::EngineCore
