#pragma once

#include "foundation/Array.h"
#include "foundation/HashTable.h"
#include "foundation/OrderedBlock.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/StringKeyProbe.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Tovarin::EngineCore {

// Ranks of the live slots of an array that keeps holes where entries left:
// a Fenwick tree of live counts per slot, so that the n-th live slot and the
// number of live slots before a slot are found in O(log n). (A slot may
// count several entries: the blocks of a blocked table are its slots.) It is built on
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

    // `isLive(slot)` tells whether a slot holds an entry (or how many, for
    // slots that hold several).
    template <class IsLive> bool Build(uint32_t slots, IsLive const &isLive) const
    {
        aTree.RemoveAll(false);
        if (!aTree.Reserve(slots + 1)) {
            bBuilt = false;
            return false;
        }
        aTree.Add(0);
        for (uint32_t s = 0; s < slots; ++s)
            aTree.Add(static_cast<uint32_t>(isLive(s)));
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

// An ordered key-to-value table for tables a game fills and empties one
// entry at a time, in any order (addresses from an allocator come in none).
// The entries live in blocks of at most kBlockCapacity keys and values, the
// blocks in key order, so that an insertion or a removal moves the entries
// of one block only, where one sorted array moved every entry on a side of
// it. The blocks lie in one pool that doubles as it grows, so that a table
// of n entries makes O(log n) allocations; a block left empty is kept for
// the next one needed. Two neighbouring blocks that together hold half a
// block or less are joined. A key is found
// by halving over the blocks' first keys and then within its block. Indexes
// count the entries in key order, as in the ordered hash tables: the
// blocks' counts are kept in a LiveSlotRanks tree, so that an index's block
// and a block's first index are found in O(log n), and a walk by index
// steps from the block it last found. The tree is built again, when an
// index is next asked for, after a block comes or goes in the middle (once
// in some kBlockCapacity / 2 changes at most). A removed entry is destroyed
// at once: nothing of it stays behind. Nothing here logs or throws; a
// failed allocation gives false and leaves the table as it was.
template <class K, class V, class Order> class SparseOrderedTable
{
public:
    static constexpr uint32_t kBlockCapacity = 64;

    SparseOrderedTable() = default;
    SparseOrderedTable(SparseOrderedTable const &) = delete;
    SparseOrderedTable &operator=(SparseOrderedTable const &) = delete;
    ~SparseOrderedTable() { RemoveAll(true); }

    // False, and nothing changes, when the key is present or no memory is
    // had.
    bool Add(K const &key, V const &value)
    {
        Place place;
        if (Find(KeyOrder{key}, place))
            return false;
        // The copies are made before anything moves: the value may live in
        // this table, and a key whose copy got no storage of its own (a
        // String comes out empty) would break the order.
        alignas(K) unsigned char keyBytes[sizeof(K)];
        K *storedKey = new (keyBytes) K(key);
        if (Order::Compare(*storedKey, key) != 0) {
            storedKey->~K();
            return false;
        }
        alignas(V) unsigned char valueBytes[sizeof(V)];
        V *storedValue = new (valueBytes) V(value);
        if (!MakeRoom(place)) {
            storedKey->~K();
            storedValue->~V();
            return false;
        }
        Block *block = BlockAt(place.iBlock);
        block->MoveEntries(place.iOffset + 1, *block, place.iOffset, block->iCount - place.iOffset);
        memcpy(static_cast<void *>(block->Keys() + place.iOffset), keyBytes, sizeof(K));
        memcpy(static_cast<void *>(block->Values() + place.iOffset), valueBytes, sizeof(V));
        ++block->iCount;
        CountChanged(place.iBlock, true);
        return true;
    }

    bool Remove(K const &key)
    {
        Place place;
        if (!Find(KeyOrder{key}, place))
            return false;
        RemoveFrom(place);
        return true;
    }

    // An index outside the table changes nothing.
    void RemoveAt(uint32_t index)
    {
        if (index < iCount)
            RemoveFrom(PlaceOf(index));
    }

    void RemoveAll(bool freeMemory = true)
    {
        for (uint32_t b = 0; b < aBlocks.GetCount(); ++b)
            BlockAt(b)->Destroy(0, BlockAt(b)->iCount);
        aBlocks.RemoveAll(freeMemory, true);
        aPool.RemoveAll(freeMemory, true);
        aFreeSlots.RemoveAll(freeMemory, true);
        iCount = 0;
        bCursor = false;
        if (freeMemory)
            oRanks.Free();
        else
            oRanks.Invalidate();
    }

    bool Contains(K const &key) const
    {
        Place place;
        return Find(KeyOrder{key}, place);
    }
    V *Get(K const &key) { return FindValue(KeyOrder{key}); }
    V const *Get(K const &key) const { return FindValue(KeyOrder{key}); }
    bool GetIndex(K const &key, uint32_t &index) const { return FindIndex(KeyOrder{key}, index); }

    // The index is not checked.
    V *GetAt(uint32_t index) { return ValueAt(PlaceOf(index)); }
    V const *GetAt(uint32_t index) const { return ValueAt(PlaceOf(index)); }
    K const *GetKeyAt(uint32_t index) const
    {
        Place const place = PlaceOf(index);
        return BlockAt(place.iBlock)->Keys() + place.iOffset;
    }

    // The index of the first entry whose key is not below the key that
    // `compare(stored key)` orders (negative, zero or positive as that key
    // comes before, is, or comes after the stored one); the count when none.
    template <class Compare> uint32_t LowerBound(Compare const &compare) const
    {
        Place place;
        Find(compare, place);
        return IndexOf(place);
    }

    uint32_t GetCount() const { return iCount; }
    bool IsEmpty() const { return iCount == 0; }
    // Slots held in blocks, filled and empty alike.
    uint32_t GetSlotCount() const { return aBlocks.GetCount() * kBlockCapacity; }

protected:
    // `compare(key)` orders the key looked for against a stored key, as
    // Order::Compare does.
    template <class Compare> V *FindValue(Compare const &compare) const
    {
        Place place;
        return Find(compare, place) ? ValueAt(place) : nullptr;
    }
    template <class Compare> bool FindIndex(Compare const &compare, uint32_t &index) const
    {
        Place place;
        if (!Find(compare, place))
            return false;
        index = IndexOf(place);
        return true;
    }

private:
    using Block = OrderedBlock<K, V>;

    // Room for one block in the pool.
    struct Slot
    {
        alignas(Block::kAlignment) unsigned char aBytes[Block::SizeFor(kBlockCapacity)];
    };

    Block *BlockAt(uint32_t b) const
    {
        return reinterpret_cast<Block *>(const_cast<unsigned char *>(aPool[aBlocks[b]].aBytes));
    }

    // Where a key is, or would be inserted: a block and an offset in it.
    struct Place
    {
        uint32_t iBlock = 0;
        uint32_t iOffset = 0;
    };

    struct KeyOrder
    {
        K const &rKey;
        int operator()(K const &stored) const { return Order::Compare(rKey, stored); }
    };

    V *ValueAt(Place const &place) const { return BlockAt(place.iBlock)->Values() + place.iOffset; }

    // True with the key's place when present; otherwise false with the
    // place where inserting it keeps the order (the end of the block before
    // the next block's first key).
    template <class Compare> bool Find(Compare const &compare, Place &place) const
    {
        place = Place();
        uint32_t const blocks = aBlocks.GetCount();
        if (blocks == 0)
            return false;
        // The last block whose first key is not above the one looked for, or
        // block 0.
        uint32_t lo = 0;
        uint32_t hi = blocks;
        while (hi - lo > 1) {
            uint32_t const mid = lo + (hi - lo) / 2;
            if (compare(BlockAt(mid)->Keys()[0]) >= 0)
                lo = mid;
            else
                hi = mid;
        }
        place.iBlock = lo;
        Block const *block = BlockAt(lo);
        uint32_t first = 0;
        uint32_t last = block->iCount;
        while (first < last) {
            uint32_t const mid = first + (last - first) / 2;
            int const order = compare(block->Keys()[mid]);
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

    // Whether the tree of the blocks' counts is there, built now if need
    // be; each block counted in as it is built is work.
    bool Ranked() const
    {
        if (oRanks.IsBuilt())
            return true;
        ArrayWork::Count(aBlocks.GetCount());
        return oRanks.Build(aBlocks.GetCount(), [this](uint32_t b) { return BlockAt(b)->iCount; });
    }

    // The index of the entry at `place` (of the key after it, at a block's
    // end).
    uint32_t IndexOf(Place const &place) const
    {
        uint32_t start = 0;
        if (place.iBlock == 0) {
            start = 0;
        } else if (bCursor && place.iBlock == iCursorBlock) {
            start = iCursorStart;
        } else if (Ranked()) {
            start = oRanks.CountBefore(place.iBlock);
        } else {
            // Without memory for the tree, the blocks before are counted.
            for (uint32_t b = 0; b < place.iBlock; ++b)
                start += BlockAt(b)->iCount;
            ArrayWork::Count(place.iBlock);
        }
        return start + place.iOffset;
    }

    // The place of the entry at `index` (below the count): in the block the
    // last one was found in or a neighbour of it, else through the tree.
    Place PlaceOf(uint32_t index) const
    {
        uint32_t block = 0;
        uint32_t start = 0;
        if (aBlocks.GetCount() == 1) {
            // A small table's one block.
        } else if (bCursor && index >= iCursorStart && index - iCursorStart < BlockAt(iCursorBlock)->iCount) {
            block = iCursorBlock;
            start = iCursorStart;
        } else if (bCursor && index >= iCursorStart && iCursorBlock + 1 < aBlocks.GetCount() &&
                   index - iCursorStart - BlockAt(iCursorBlock)->iCount < BlockAt(iCursorBlock + 1)->iCount) {
            block = iCursorBlock + 1;
            start = iCursorStart + BlockAt(iCursorBlock)->iCount;
        } else if (bCursor && index < iCursorStart && iCursorBlock > 0 &&
                   iCursorStart - index <= BlockAt(iCursorBlock - 1)->iCount) {
            block = iCursorBlock - 1;
            start = iCursorStart - BlockAt(block)->iCount;
        } else if (Ranked()) {
            block = oRanks.Select(index);
            start = oRanks.CountBefore(block);
        } else {
            for (; index - start >= BlockAt(block)->iCount; ++block)
                start += BlockAt(block)->iCount;
            ArrayWork::Count(block);
        }
        iCursorBlock = block;
        iCursorStart = start;
        bCursor = true;
        return Place{block, index - start};
    }

    // One entry more or less in block b.
    void CountChanged(uint32_t b, bool added)
    {
        iCount = added ? iCount + 1 : iCount - 1;
        oRanks.Change(b, added);
        if (bCursor && b < iCursorBlock)
            iCursorStart = added ? iCursorStart + 1 : iCursorStart - 1;
    }

    // Blocks came or went before the last one, or entries moved between
    // blocks: the tree and the last block found no longer hold.
    void BlocksChanged()
    {
        oRanks.Invalidate();
        bCursor = false;
    }

    // Makes the block at `place` able to take one more entry, moving the
    // place into a new block when the full one splits. False, with nothing
    // changed, when no memory is had.
    bool MakeRoom(Place &place)
    {
        if (aBlocks.IsEmpty())
            return InsertBlock(0);
        if (BlockAt(place.iBlock)->iCount < kBlockCapacity)
            return true;
        uint32_t const next = place.iBlock + 1;
        // Keys added in order fill whole blocks: a new key past the last one
        // starts a new block instead of splitting a full one in halves.
        bool const appending = next == aBlocks.GetCount() && place.iOffset == kBlockCapacity;
        uint32_t const kept = appending ? kBlockCapacity : kBlockCapacity / 2;
        if (!InsertBlock(next))
            return false;
        // The pool may have moved: the full block is found again.
        Block *full = BlockAt(place.iBlock);
        if (!appending) {
            BlockAt(next)->MoveEntries(0, *full, kept, full->iCount - kept);
            BlockAt(next)->iCount = full->iCount - kept;
            full->iCount = kept;
            BlocksChanged();
        }
        if (appending || place.iOffset > kept) {
            place.iBlock = next;
            place.iOffset -= kept;
        }
        return true;
    }

    // A new empty block at position `at`, in a slot left by an earlier
    // block or a new one at the pool's end (the pool doubling when full).
    // False, with nothing changed, when no memory is had.
    bool InsertBlock(uint32_t at)
    {
        uint32_t slot;
        bool const reused = !aFreeSlots.IsEmpty();
        if (reused) {
            slot = aFreeSlots.GetLast();
        } else {
            uint32_t const slots = aPool.GetCount();
            if (slots == aPool.GetCapacity() && !aPool.Reserve(slots > 0 ? slots : 1))
                return false;
            slot = aPool.AddEmpty(1, false);
            if (slot == Array<Slot>::kInvalidIndex)
                return false;
        }
        if (!aBlocks.InsertAt(at, slot)) {
            if (!reused)
                aPool.RemoveLast();
            return false;
        }
        if (reused)
            aFreeSlots.RemoveLast();
        Block *block = BlockAt(at);
        block->iCount = 0;
        block->iCapacity = kBlockCapacity;
        if (at + 1 < aBlocks.GetCount())
            BlocksChanged();
        else
            oRanks.Append(false);
        return true;
    }

    void RemoveFrom(Place const &place)
    {
        uint32_t const b = place.iBlock;
        Block *block = BlockAt(b);
        block->Destroy(place.iOffset, 1);
        block->MoveEntries(place.iOffset, *block, place.iOffset + 1, block->iCount - place.iOffset - 1);
        --block->iCount;
        CountChanged(b, false);
        if (block->iCount == 0) {
            RemoveBlock(b);
            return;
        }
        bool const joined = b + 1 < aBlocks.GetCount() && JoinIfSmall(b);
        if (!joined && b > 0)
            JoinIfSmall(b - 1);
    }

    // Joins the block after `b` to it when the two hold half a block or
    // less, so that removals leave no long row of nearly empty blocks.
    bool JoinIfSmall(uint32_t b)
    {
        Block *block = BlockAt(b);
        Block *next = BlockAt(b + 1);
        if (block->iCount + next->iCount > kBlockCapacity / 2)
            return false;
        block->MoveEntries(block->iCount, *next, 0, next->iCount);
        block->iCount += next->iCount;
        next->iCount = 0;
        BlocksChanged();
        RemoveBlock(b + 1);
        return true;
    }

    // An empty block leaves; its slot waits for the next block (a slot the
    // list of free ones finds no room for stays unused until the table is
    // emptied).
    void RemoveBlock(uint32_t b)
    {
        aFreeSlots.Add(aBlocks[b]);
        aBlocks.RemoveAt(b, 1);
        if (b < aBlocks.GetCount()) {
            BlocksChanged();
            return;
        }
        oRanks.RemoveLast();
        if (bCursor && iCursorBlock == b)
            bCursor = false;
    }

    // The pool's slots of the blocks, in key order; every block holds at
    // least one entry.
    Array<uint32_t> aBlocks;
    Array<Slot> aPool;
    Array<uint32_t> aFreeSlots;
    uint32_t iCount = 0;
    // The blocks' counts, and the block the last index was found in with
    // the index of its first entry.
    mutable LiveSlotRanks oRanks;
    mutable bool bCursor = false;
    mutable uint32_t iCursorBlock = 0;
    mutable uint32_t iCursorStart = 0;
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

    bool Contains(char const *name) const { return Base::FindValue(NameOrder(name)) != nullptr; }
    V *Get(char const *name) { return Base::FindValue(NameOrder(name)); }
    V const *Get(char const *name) const { return Base::FindValue(NameOrder(name)); }
    bool GetIndex(char const *name, uint32_t &index) const { return Base::FindIndex(NameOrder(name), index); }

private:
    // A key's place against the name looked up, as the search takes it.
    struct NameOrder : StringKeyProbe
    {
        using StringKeyProbe::StringKeyProbe;
        int operator()(String const &key) const { return CompareTo(key); }
    };
};

} // namespace Tovarin::EngineCore
