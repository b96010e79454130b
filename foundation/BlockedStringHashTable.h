#pragma once

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "foundation/OrderedBlock.h"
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
// splits, so that the many small tables a game keeps stay small. The index
// each block starts at is brought up to date when an index is asked for,
// not by every insertion and removal: a table filled or emptied at one end
// does no work for the blocks after the change. Keys and values move by
// copying their bytes, as in Array. Nothing here logs or throws; a failed
// allocation leaves the table as it was.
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
        uint32_t const block = GetBlockOf(index);
        RemoveFrom(block, index - aStarts[block]);
    }

    // Without freeMemory one full-sized block is kept for the entries to come.
    void RemoveAll(bool freeMemory = true)
    {
        for (uint32_t b = 0; b < aBlocks.GetCount(); ++b) {
            Block *block = aBlocks[b];
            block->Destroy(0, block->iCount);
            block->iCount = 0;
            Release(block);
        }
        aBlocks.RemoveAll(freeMemory, true);
        aStarts.RemoveAll(freeMemory, true);
        iStaleFrom = 0;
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
        uint32_t const blocks = other.aBlocks.GetCount();
        if (!aBlocks.Reserve(blocks) || !aStarts.Reserve(blocks))
            return false;
        for (uint32_t b = 0; b < blocks; ++b) {
            Block *block = Acquire(other.aBlocks[b]->iCapacity);
            if (block == nullptr || !block->CopyFrom(*other.aBlocks[b], copyValue)) {
                if (block != nullptr)
                    Release(block);
                RemoveAll(false);
                return false;
            }
            aBlocks.Add(block);
            aStarts.Add(iCount);
            iCount += block->iCount;
        }
        iStaleFrom = blocks;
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
    struct Block : OrderedBlock<String, V>
    {
        // Copies of the other block's entries into this empty one; false,
        // with this block left empty, when a key finds no storage.
        template <class CopyValue> bool CopyFrom(Block const &other, CopyValue const &copyValue)
        {
            for (uint32_t i = 0; i < other.iCount; ++i) {
                new (this->Keys() + i) String(other.Keys()[i]);
                if (Probe(other.Keys()[i]).CompareTo(this->Keys()[i]) != 0) {
                    this->Keys()[i].~String();
                    this->Destroy(0, i);
                    return false;
                }
                copyValue(this->Values() + i, other.Values()[i]);
            }
            this->iCount = other.iCount;
            return true;
        }
    };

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

    // The block holding the entry at `index` (< iCount): the last block
    // starting at or before it.
    uint32_t GetBlockOf(uint32_t index) const
    {
        UpdateStarts(aBlocks.GetCount());
        uint32_t lo = 0;
        uint32_t hi = aStarts.GetCount();
        while (hi - lo > 1) {
            uint32_t const mid = lo + (hi - lo) / 2;
            if (aStarts[mid] <= index)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    Entry Locate(uint32_t index) const
    {
        uint32_t const b = GetBlockOf(index);
        Block *block = aBlocks[b];
        uint32_t const offset = index - aStarts[b];
        return {block->Keys() + offset, block->Values() + offset};
    }

    // True with the key's place when present; otherwise false with the
    // place where inserting it keeps the order (the end of the block before
    // the next block's first key).
    bool Find(Probe const &probe, Place &place) const
    {
        place = Place();
        uint32_t const blocks = aBlocks.GetCount();
        if (blocks == 0)
            return false;
        // The last block whose first key is not above the probe, or block 0.
        uint32_t lo = 0;
        uint32_t hi = blocks;
        while (hi - lo > 1) {
            uint32_t const mid = lo + (hi - lo) / 2;
            if (probe.CompareTo(aBlocks[mid]->Keys()[0]) >= 0)
                lo = mid;
            else
                hi = mid;
        }
        place.iBlock = lo;
        Block const *block = aBlocks[lo];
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
        UpdateStarts(place.iBlock + 1);
        index = aStarts[place.iBlock] + place.iOffset;
        return true;
    }

    // Brings the starts of the first `blocks` blocks up to date, from the
    // first one a change left behind; each start walked counts as work.
    void UpdateStarts(uint32_t blocks) const
    {
        if (iStaleFrom >= blocks)
            return;
        uint32_t b = iStaleFrom;
        if (b == 0) {
            aStarts[0] = 0;
            b = 1;
        }
        for (; b < blocks; ++b)
            aStarts[b] = aStarts[b - 1] + aBlocks[b - 1]->iCount;
        ArrayWork::Count(blocks - iStaleFrom);
        iStaleFrom = blocks;
    }

    // The starts of the blocks after `b` no longer hold.
    void StartsChangedAfter(uint32_t b)
    {
        if (iStaleFrom > b + 1)
            iStaleFrom = b + 1;
    }

    V *GetValue(Probe const &probe) const
    {
        Place place;
        return Find(probe, place) ? aBlocks[place.iBlock]->Values() + place.iOffset : nullptr;
    }

    // An empty block of the given capacity; null when no memory is had.
    static Block *AllocateBlock(uint32_t capacity) { return static_cast<Block *>(Block::Allocate(capacity)); }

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
    bool GrowBlock(uint32_t b)
    {
        Block *old = aBlocks[b];
        uint32_t const capacity = old->iCapacity * 2 < kBlockCapacity ? old->iCapacity * 2 : kBlockCapacity;
        Block *grown = Acquire(capacity);
        if (grown == nullptr)
            return false;
        grown->MoveEntries(0, *old, 0, old->iCount);
        grown->iCount = old->iCount;
        old->iCount = 0;
        aBlocks[b] = grown;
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
        Block *block = aBlocks[place.iBlock];
        block->MoveEntries(place.iOffset + 1, *block, place.iOffset, block->iCount - place.iOffset);
        memcpy(static_cast<void *>(block->Keys() + place.iOffset), keyBytes, sizeof(String));
        memcpy(static_cast<void *>(block->Values() + place.iOffset), valueBytes, sizeof(V));
        ++block->iCount;
        StartsChangedAfter(place.iBlock);
        ++iCount;
        return true;
    }

    // Makes the block at `place` able to take one more entry, moving the
    // place into a new block when the full one splits. False, with nothing
    // changed, when no memory is had.
    bool MakeRoom(Place &place)
    {
        if (aBlocks.IsEmpty())
            return InsertBlock(0, kFirstBlockCapacity);
        Block *full = aBlocks[place.iBlock];
        if (full->iCount < full->iCapacity)
            return true;
        if (full->iCapacity < kBlockCapacity)
            return GrowBlock(place.iBlock);
        uint32_t const next = place.iBlock + 1;
        // Names added in order fill whole blocks: a new key past the last
        // one starts a new block instead of splitting a full one in halves.
        bool const appending = next == aBlocks.GetCount() && place.iOffset == full->iCount;
        uint32_t const kept = appending ? full->iCount : full->iCount / 2;
        if (!InsertBlock(next, kBlockCapacity))
            return false;
        aBlocks[next]->MoveEntries(0, *full, kept, full->iCount - kept);
        aBlocks[next]->iCount = full->iCount - kept;
        full->iCount = kept;
        if (place.iOffset > kept) {
            place.iBlock = next;
            place.iOffset -= kept;
        } else if (appending) {
            place.iBlock = next;
            place.iOffset = 0;
        }
        return true;
    }

    // A new empty block at position `at`; its start, and those after it,
    // are worked out when next asked for.
    bool InsertBlock(uint32_t at, uint32_t capacity)
    {
        Block *block = Acquire(capacity);
        if (block == nullptr)
            return false;
        if (!aBlocks.InsertAt(at, block)) {
            Release(block);
            return false;
        }
        if (!aStarts.InsertAt(at, 0)) {
            aBlocks.RemoveAt(at, 1);
            Release(block);
            return false;
        }
        if (at > 0)
            StartsChangedAfter(at - 1);
        else
            iStaleFrom = 0;
        return true;
    }

    void RemoveFrom(uint32_t b, uint32_t offset)
    {
        Block *block = aBlocks[b];
        block->Destroy(offset, 1);
        block->MoveEntries(offset, *block, offset + 1, block->iCount - offset - 1);
        --block->iCount;
        StartsChangedAfter(b);
        --iCount;
        if (block->iCount == 0)
            RemoveBlock(b);
        else if (b + 1 < aBlocks.GetCount())
            MergeIfSmall(b);
        else if (b > 0)
            MergeIfSmall(b - 1);
    }

    // Joins the block after `b` to it when the two hold half a block or
    // less, so that removals leave no long row of nearly empty blocks.
    void MergeIfSmall(uint32_t b)
    {
        Block *block = aBlocks[b];
        Block *next = aBlocks[b + 1];
        if (block->iCount + next->iCount > kBlockCapacity / 2)
            return;
        block->MoveEntries(block->iCount, *next, 0, next->iCount);
        block->iCount += next->iCount;
        StartsChangedAfter(b);
        next->iCount = 0;
        RemoveBlock(b + 1);
    }

    // The block leaves empty: the starts after it keep their values, one
    // place earlier.
    void RemoveBlock(uint32_t b)
    {
        Block *block = aBlocks[b];
        aBlocks.RemoveAt(b, 1);
        aStarts.RemoveAt(b, 1);
        if (iStaleFrom > b)
            --iStaleFrom;
        Release(block);
    }

    // Every block holds at least one entry; aStarts[b] is the index of the
    // first entry of aBlocks[b] for the blocks before iStaleFrom. Only a
    // table's one block may be smaller than kBlockCapacity: blocks split
    // only once full-sized.
    Array<Block *> aBlocks;
    mutable Array<uint32_t> aStarts;
    mutable uint32_t iStaleFrom = 0;
    Block *pSpare = nullptr;
    uint32_t iCount = 0;
};

} // namespace Tovarin::EngineCore
