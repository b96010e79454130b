#pragma once

#include "foundation/Array.h"
#include "foundation/HashTable.h"
#include "foundation/OrderedBlock.h"
#include "foundation/RankTree.h"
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
// The entries live in blocks of kBlockCapacity slots, the blocks in key
// order, so that an insertion moves the entries of one block at most, where
// one sorted array moved every entry on a side of it. A removal moves
// nothing: the entry's value goes at once, its key stays in its slot, marked
// gone, so that the keys stay sorted and are still found by halving (over
// the blocks' first keys, then within a block). A key added where such a
// hole lies beside its place takes the hole; a full block with holes closes
// them before it takes a key, and a block of live entries only splits in
// halves. Two neighbouring blocks left with a quarter of a block of entries
// or fewer are joined, which moves fewer entries than the removals that made
// them so few: n removals in any order move O(n) entries in all. Indexes
// count the entries only, in key order, as in the ordered hash tables. The
// blocks are the nodes of a RankTree in key order, weighted by their live
// entries, so that a key's block, an index's block and a block's first
// index are found in O(log n), a block comes or goes anywhere in O(log n),
// and a walk by index steps from the block it last found. The blocks lie in
// one pool that doubles as it grows, so that a table of n entries makes
// O(log n) allocations; a block's slot left empty is kept for the next
// block. Nothing here logs or throws; a failed allocation gives false and
// leaves the table as it was.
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
        if (Locate(KeyOrder{key}, place)) {
            if (IsLive(place))
                return false;
            // The key's own slot, left by a removal, takes it back.
            *ValueAt(place) = value;
            SetLive(place, true);
            return true;
        }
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
        memcpy(static_cast<void *>(block->Keys() + place.iOffset), keyBytes, sizeof(K));
        memcpy(static_cast<void *>(block->Values() + place.iOffset), valueBytes, sizeof(V));
        SetLive(place, true);
        return true;
    }

    bool Remove(K const &key)
    {
        Place place;
        if (!Locate(KeyOrder{key}, place) || !IsLive(place))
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
        for (uint32_t b = oBlocks.First(); b != RankTree::kNone; b = oBlocks.Next(b))
            BlockAt(b)->Destroy(0, BlockAt(b)->iCount);
        oBlocks.RemoveAll(freeMemory);
        aPool.RemoveAll(freeMemory, true);
        iFreeSlot = RankTree::kNone;
        iCount = 0;
        bCursor = false;
    }

    bool Contains(K const &key) const { return FindValue(KeyOrder{key}) != nullptr; }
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
        Locate(compare, place);
        return IndexOf(place);
    }

    uint32_t GetCount() const { return iCount; }
    bool IsEmpty() const { return iCount == 0; }
    // Slots held in blocks: entries, holes and room alike.
    uint32_t GetSlotCount() const { return oBlocks.GetCount() * kBlockCapacity; }

protected:
    // `compare(key)` orders the key looked for against a stored key, as
    // Order::Compare does.
    template <class Compare> V *FindValue(Compare const &compare) const
    {
        Place place;
        return Locate(compare, place) && IsLive(place) ? ValueAt(place) : nullptr;
    }
    template <class Compare> bool FindIndex(Compare const &compare, uint32_t &index) const
    {
        Place place;
        if (!Locate(compare, place) || !IsLive(place))
            return false;
        index = IndexOf(place);
        return true;
    }

private:
    // A block's keys and values; its iCount is the slots in use, holes
    // included, from the first on.
    using Block = OrderedBlock<K, V>;

    // Room for one block in the pool, with the marks of its live slots.
    struct Slot
    {
        uint64_t iLive;
        alignas(Block::kAlignment) unsigned char aBytes[Block::SizeFor(kBlockCapacity)];
    };

    // Where a key is, or would be inserted: a block (its slot in the pool)
    // and a slot in it.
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

    Block *BlockAt(uint32_t b) const
    {
        return reinterpret_cast<Block *>(const_cast<unsigned char *>(aPool[b].aBytes));
    }
    uint64_t &LiveOf(uint32_t b) const { return const_cast<uint64_t &>(aPool[b].iLive); }
    uint32_t LiveCount(uint32_t b) const { return uint32_t(__builtin_popcountll(LiveOf(b))); }
    bool IsLive(Place const &place) const { return ((LiveOf(place.iBlock) >> place.iOffset) & 1u) != 0; }
    V *ValueAt(Place const &place) const { return BlockAt(place.iBlock)->Values() + place.iOffset; }

    // The live slots of a block below `slot`.
    static uint32_t LiveBefore(uint64_t live, uint32_t slot)
    {
        return slot >= kBlockCapacity ? uint32_t(__builtin_popcountll(live))
                                      : uint32_t(__builtin_popcountll(live & ((uint64_t(1) << slot) - 1)));
    }

    // The slot of the live entry with `rank` live entries before it in the
    // block: eight slots a step, then one live slot a step.
    static uint32_t SelectLive(uint64_t live, uint32_t rank)
    {
        uint32_t slot = 0;
        for (uint32_t inByte = uint32_t(__builtin_popcountll(live & 0xFFu)); rank >= inByte;
             inByte = uint32_t(__builtin_popcountll(live & 0xFFu))) {
            rank -= inByte;
            live >>= 8;
            slot += 8;
        }
        for (; rank > 0; --rank)
            live &= live - 1;
        return slot + uint32_t(__builtin_ctzll(live));
    }

    // True with the slot of the equal key, live or a hole; otherwise false
    // with the place where the key keeps the order (the slot of the first
    // key above it in its block, or the end of the slots in use).
    template <class Compare> bool Locate(Compare const &compare, Place &place) const
    {
        place = Place();
        if (oBlocks.GetCount() == 0)
            return false;
        // The last block whose first key is not above the one looked for, or
        // the first block.
        uint32_t found = oBlocks.LastWhere([&](uint32_t b) { return compare(BlockAt(b)->Keys()[0]) >= 0; });
        if (found == RankTree::kNone)
            found = oBlocks.First();
        uint32_t const lo = found;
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

    // The entries before the block.
    uint32_t StartOf(uint32_t b) const
    {
        if (bCursor && b == iCursorBlock)
            return iCursorStart;
        return oBlocks.WeightBefore(b);
    }

    // The index of the entry at `place` (of the next one, at a hole or past
    // a block's slots in use).
    uint32_t IndexOf(Place const &place) const
    {
        if (oBlocks.GetCount() == 0)
            return 0;
        return StartOf(place.iBlock) + LiveBefore(LiveOf(place.iBlock), place.iOffset);
    }

    // The place of the entry at `index` (below the count): in the block the
    // last one was found in or a neighbour of it, else through the tree.
    Place PlaceOf(uint32_t index) const
    {
        uint32_t block = RankTree::kNone;
        uint32_t start = 0;
        if (bCursor && index >= iCursorStart) {
            uint32_t const past = index - iCursorStart;
            uint32_t const here = LiveCount(iCursorBlock);
            if (past < here) {
                block = iCursorBlock;
                start = iCursorStart;
            } else if (uint32_t const next = oBlocks.Next(iCursorBlock);
                       next != RankTree::kNone && past - here < LiveCount(next)) {
                block = next;
                start = iCursorStart + here;
            }
        } else if (bCursor) {
            uint32_t const previous = oBlocks.Previous(iCursorBlock);
            if (previous != RankTree::kNone && iCursorStart - index <= LiveCount(previous)) {
                block = previous;
                start = iCursorStart - LiveCount(previous);
            }
        }
        if (block == RankTree::kNone)
            block = oBlocks.AtWeight(index, start);
        iCursorBlock = block;
        iCursorStart = start;
        bCursor = true;
        return Place{block, SelectLive(LiveOf(block), index - start)};
    }

    // The slot at `place` holds an entry (or holds one no more).
    void SetLive(Place const &place, bool live)
    {
        uint64_t const bit = uint64_t(1) << place.iOffset;
        LiveOf(place.iBlock) = live ? LiveOf(place.iBlock) | bit : LiveOf(place.iBlock) & ~bit;
        iCount = live ? iCount + 1 : iCount - 1;
        oBlocks.SetWeight(place.iBlock, LiveCount(place.iBlock));
        // Another block may lie before the last one found.
        if (place.iBlock != iCursorBlock)
            bCursor = false;
    }

    // Entries moved between blocks: the last block found no longer holds.
    void BlocksChanged() { bCursor = false; }

    void DestroySlot(Block *block, uint32_t slot) { block->Destroy(slot, 1); }

    // Makes `place` a raw slot for a new key, in order: a hole beside it
    // (emptied), or a slot opened by moving the entries after it up one,
    // after the block's holes are closed or the full block split when no
    // slot is left. False, with no entry changed, when no memory is had.
    bool MakeRoom(Place &place)
    {
        if (oBlocks.GetCount() == 0) {
            place = Place{InsertBlock(RankTree::kNone), 0};
            if (place.iBlock == RankTree::kNone)
                return false;
        }
        Block *block = BlockAt(place.iBlock);
        uint64_t const live = LiveOf(place.iBlock);
        uint32_t const at = place.iOffset;
        if (at > 0 && ((live >> (at - 1)) & 1u) == 0) {
            // The hole's old key lay between the same neighbours.
            --place.iOffset;
            DestroySlot(block, place.iOffset);
            return true;
        }
        if (at < block->iCount && ((live >> at) & 1u) == 0) {
            DestroySlot(block, at);
            return true;
        }
        if (block->iCount == kBlockCapacity) {
            if (live != ~uint64_t(0))
                place.iOffset = CloseHoles(place.iBlock, at);
            else if (!Split(place))
                return false;
            block = BlockAt(place.iBlock);
        }
        uint32_t const slot = place.iOffset;
        block->MoveEntries(slot + 1, *block, slot, block->iCount - slot);
        ++block->iCount;
        uint64_t &marks = LiveOf(place.iBlock);
        uint64_t const below = (uint64_t(1) << slot) - 1;
        marks = (marks & below) | ((marks & ~below) << 1);
        return true;
    }

    // Moves the live entries of block b to its first slots, in order, and
    // destroys its holes; gives the slot that `slot` comes to (the number of
    // live entries before it).
    uint32_t CloseHoles(uint32_t b, uint32_t slot)
    {
        Block *block = BlockAt(b);
        uint64_t const live = LiveOf(b);
        uint32_t kept = 0;
        for (uint32_t s = 0; s < block->iCount; ++s) {
            if (((live >> s) & 1u) == 0) {
                DestroySlot(block, s);
                continue;
            }
            block->MoveEntries(kept, *block, s, kept != s ? 1 : 0);
            ++kept;
        }
        block->iCount = kept;
        LiveOf(b) = kept == kBlockCapacity ? ~uint64_t(0) : (uint64_t(1) << kept) - 1;
        return LiveBefore(live, slot);
    }

    // Splits a block of live entries only in halves, moving `place` into the
    // new one when it lies in its half; keys added past the last one start a
    // new block instead. False, with nothing changed, when no memory is had.
    bool Split(Place &place)
    {
        bool const appending =
            place.iOffset == kBlockCapacity && oBlocks.Next(place.iBlock) == RankTree::kNone;
        uint32_t const next = InsertBlock(place.iBlock);
        if (next == RankTree::kNone)
            return false;
        if (appending) {
            place = Place{next, 0};
            return true;
        }
        uint32_t const kept = kBlockCapacity / 2;
        Block *full = BlockAt(place.iBlock);
        Block *added = BlockAt(next);
        added->MoveEntries(0, *full, kept, kBlockCapacity - kept);
        added->iCount = kBlockCapacity - kept;
        full->iCount = kept;
        LiveOf(next) = ~uint64_t(0) >> kept;
        LiveOf(place.iBlock) = ~uint64_t(0) >> (kBlockCapacity - kept);
        oBlocks.SetWeight(place.iBlock, kept);
        oBlocks.SetWeight(next, kBlockCapacity - kept);
        BlocksChanged();
        if (place.iOffset > kept)
            place = Place{next, place.iOffset - kept};
        return true;
    }

    // A new empty block after the block `after` (first for kNone), in a
    // slot of the pool an earlier block left or a new one at its end (the
    // pool doubling when full); gives its slot, or kNone, with nothing
    // changed, when no memory is had.
    uint32_t InsertBlock(uint32_t after)
    {
        uint32_t slot;
        bool const reused = iFreeSlot != RankTree::kNone;
        if (reused) {
            slot = iFreeSlot;
        } else {
            uint32_t const slots = aPool.GetCount();
            if (slots == aPool.GetCapacity() && !aPool.Reserve(slots > 0 ? slots : 1))
                return RankTree::kNone;
            slot = aPool.AddEmpty(1, false);
            if (slot == Array<Slot>::kInvalidIndex)
                return RankTree::kNone;
        }
        uint32_t const position = after == RankTree::kNone ? 0 : oBlocks.PositionOf(after) + 1;
        if (!oBlocks.InsertAt(position, slot, 0)) {
            if (!reused)
                aPool.RemoveLast();
            return RankTree::kNone;
        }
        if (reused)
            iFreeSlot = uint32_t(aPool[slot].iLive);
        aPool[slot].iLive = 0;
        Block *block = BlockAt(slot);
        block->iCount = 0;
        block->iCapacity = kBlockCapacity;
        return slot;
    }

    // The entry's value goes now, its key stays as a hole's; holes at the
    // block's end go at once, and an empty block leaves.
    void RemoveFrom(Place const &place)
    {
        uint32_t const b = place.iBlock;
        Block *block = BlockAt(b);
        V *value = block->Values() + place.iOffset;
        value->~V();
        new (value) V();
        SetLive(place, false);
        uint64_t const live = LiveOf(b);
        while (block->iCount > 0 && ((live >> (block->iCount - 1)) & 1u) == 0)
            DestroySlot(block, --block->iCount);
        if (block->iCount == 0) {
            RemoveBlock(b);
            return;
        }
        uint32_t const next = oBlocks.Next(b);
        if (next != RankTree::kNone && JoinIfFew(b, next))
            return;
        uint32_t const previous = oBlocks.Previous(b);
        if (previous != RankTree::kNone)
            JoinIfFew(previous, b);
    }

    // Joins block `next`, the one after `b`, to it when the two hold a quarter of a block
    // of entries or fewer, so that removals leave no long row of nearly
    // empty blocks.
    bool JoinIfFew(uint32_t b, uint32_t following)
    {
        if (LiveCount(b) + LiveCount(following) > kBlockCapacity / 4)
            return false;
        CloseHoles(b, 0);
        Block *block = BlockAt(b);
        Block *next = BlockAt(following);
        uint64_t const live = LiveOf(following);
        for (uint32_t s = 0; s < next->iCount; ++s) {
            if (((live >> s) & 1u) == 0) {
                DestroySlot(next, s);
                continue;
            }
            block->MoveEntries(block->iCount, *next, s, 1);
            ++block->iCount;
        }
        LiveOf(b) = (uint64_t(1) << block->iCount) - 1;
        oBlocks.SetWeight(b, block->iCount);
        next->iCount = 0;
        LiveOf(following) = 0;
        BlocksChanged();
        RemoveBlock(following);
        return true;
    }

    // An empty block leaves; its slot waits for the next block at the front
    // of the free slots, linked through their marks, so that taking entries
    // out never asks for memory.
    void RemoveBlock(uint32_t b)
    {
        aPool[b].iLive = iFreeSlot;
        iFreeSlot = b;
        oBlocks.Remove(b);
        if (iCursorBlock == b)
            bCursor = false;
    }

    // The pool's slots of the blocks, in key order, weighted by their live
    // entries; every block holds at least one entry, and its last slot in
    // use is live.
    RankTree oBlocks;
    Array<Slot> aPool;
    // The first free slot of the pool (kNone when none is); each free
    // slot's mark holds the next.
    uint32_t iFreeSlot = RankTree::kNone;
    uint32_t iCount = 0;
    // The block the last index was found in, with the index of its first
    // entry.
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
