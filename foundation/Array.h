#pragma once

#include "foundation/Memory.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Tovarin::EngineCore {

// Entries that array shifts moved and array searches looked at, over every
// array (and the tables and lists that close their holes or walk their
// entries): an inspection count, read by tests of how the work of an
// operation grows with what a game holds. Each thread counts its own work,
// in a plain counter: no shared cache line on the arrays' paths.
struct ArrayWork
{
    static void Count(uint64_t entries) { iEntries += entries; }
    static uint64_t Get() { return iEntries; }

private:
    static inline thread_local uint64_t iEntries = 0;
};

// The engine's growable sequence. Elements live in one counted array block
// and are moved by copying their bytes, so an element type must not point
// into itself. Allocation failure is reported through results; nothing here
// logs or throws. The category number changes nothing.
//
// The block may keep room ahead of the first element as well as after the
// last: an array of some length that loses elements near its front moves
// the ones before them instead of the ones after, and one that gains them
// there fills the room ahead (made, when there is none, by moving the
// elements into a block with as much room ahead as they take). Removing or
// inserting at index i of n elements then moves min(i, n - i) of them, and
// both ends cost O(1) amortised: a queue emptied from the front moves
// nothing. Short arrays keep every element from the block's start, as
// moving a few elements costs less than the room.
template <class T, unsigned char Category = 0> class Array
{
public:
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;

    Array() = default;
    Array(Array const &other) { Append(other); }
    ~Array() { RemoveAll(true, true); }

    Array &operator=(Array const &other)
    {
        Copy(other);
        return *this;
    }

    uint32_t GetCount() const { return iCount; }
    uint32_t GetSize() const { return iCount; }
    bool IsEmpty() const { return iCount == 0; }
    uint32_t GetUpperBound() const { return iCount - 1; }
    // The slots of the block, ahead of the first element and from it on.
    uint32_t GetCapacity() const { return iFront + iCapacity; }

    T &GetAt(uint32_t i) { return pItems[i]; }
    T const &GetAt(uint32_t i) const { return pItems[i]; }
    T &operator[](uint32_t i) { return pItems[i]; }
    T const &operator[](uint32_t i) const { return pItems[i]; }
    T &GetFirst() { return pItems[0]; }
    T const &GetFirst() const { return pItems[0]; }
    T &GetLast() { return pItems[iCount - 1]; }
    T const &GetLast() const { return pItems[iCount - 1]; }
    T *GetData() { return pItems; }
    T const *GetData() const { return pItems; }

    bool Search(T const &value, uint32_t &index) const
    {
        for (uint32_t i = 0; i < iCount; ++i) {
            if (pItems[i] == value) {
                ArrayWork::Count(i + 1);
                index = i;
                return true;
            }
        }
        ArrayWork::Count(iCount);
        return false;
    }

    bool Search(T const &value) const
    {
        uint32_t index;
        return Search(value, index);
    }

    bool Contains(T const &value) const { return Search(value); }

    uint32_t Add(T const &value)
    {
        // Growing frees the old block, so a value that lives in it is copied
        // out first.
        if (iCount == iCapacity && IsOwnElement(value)) {
            T const held(value);
            return Add(held);
        }
        if (iCount == iCapacity && !Grow(0))
            return kInvalidIndex;
        new (&pItems[iCount]) T();
        pItems[iCount] = value;
        return iCount++;
    }

    // As Add, but a full array past the linear growth doubles its room: for
    // lists that may reach millions of elements, such as the work lists of
    // walks over deep structures, where growing by a fixed step would copy
    // the list once per step. Without memory for the double, Add's growth.
    uint32_t AddDoubling(T const &value)
    {
        if (iCount == iCapacity && !IsOwnElement(value))
            ReserveAhead(1);
        return Add(value);
    }

    // Whether `value` lives in this array's block, which any growth frees.
    bool IsOwnElement(T const &value) const
    {
        auto const address = reinterpret_cast<uintptr_t>(&value);
        return iCount > 0 && address >= reinterpret_cast<uintptr_t>(pItems) &&
               address < reinterpret_cast<uintptr_t>(pItems + iCount);
    }

    // Makes room for `n` more elements ahead of a growth, for containers
    // that scripts and files grow one element at a time (script tables, hash
    // tables, list rows, children): past the linear growth an array without
    // room takes twice its room (or what `n` needs, if more), so that a
    // million appends copy it some twenty times instead of a thousand. The
    // room an array already has, and one still in the doubling range, are
    // left alone. Without memory for that much nothing changes, and the
    // growth that follows asks for no more than it would have.
    void ReserveAhead(uint32_t n)
    {
        if (n <= iCapacity - iCount || SlideToFront(n) || iCapacity < kLinearGrowth ||
            iCapacity > kInvalidIndex / 2 || n > kInvalidIndex - iCount)
            return;
        uint32_t const needed = iCount + n;
        Reallocate(needed > iCapacity * 2 ? needed : iCapacity * 2);
    }

    uint32_t AddEmpty(uint32_t n, bool construct)
    {
        uint32_t first = iCount;
        for (uint32_t k = 0; k < n; ++k) {
            if (iCount == iCapacity && !Grow(0))
                return kInvalidIndex;
            if (construct)
                new (&pItems[iCount]) T();
            ++iCount;
        }
        return first;
    }

    bool AddIfNotPresent(T const &value)
    {
        if (Search(value))
            return false;
        Add(value);
        return true;
    }

    bool InsertAt(uint32_t i, T const &value)
    {
        if (i == iCount)
            return Add(value) != kInvalidIndex;
        // Opening the slot moves elements (and may free the block), so a
        // value that lives in this array is copied out first.
        if (IsOwnElement(value)) {
            T const held(value);
            return InsertAt(i, held);
        }
        if (!OpenSlot(i))
            return false;
        new (&pItems[i]) T();
        pItems[i] = value;
        return true;
    }

    bool InsertEmptyAt(uint32_t i)
    {
        if (i == iCount)
            return AddEmpty(1, true) != kInvalidIndex;
        if (!OpenSlot(i))
            return false;
        new (&pItems[i]) T();
        return true;
    }

    void SetAt(uint32_t i, T const &value) { pItems[i] = value; }

    void RemoveAt(uint32_t i, uint32_t n)
    {
        if (n == 0 || n > iCount || i > iCount - n)
            return;
        for (uint32_t k = i; k < i + n; ++k)
            pItems[k].~T();
        uint32_t const after = iCount - i - n;
        if (i < after && (iFront > 0 || iCount >= kFrontRoomFrom)) {
            // Fewer elements lie before the removed ones: they move up, and
            // the room ahead of the first element grows.
            MoveBytes(n, 0, i);
            pItems += n;
            iFront += n;
            iCapacity -= n;
        } else {
            MoveBytes(i, i + n, after);
        }
        iCount -= n;
        if (iCount == 0)
            ClearFrontRoom();
    }

    bool Remove(T const &value)
    {
        uint32_t index;
        if (!Search(value, index))
            return false;
        RemoveAt(index, 1);
        return true;
    }

    bool RemoveFirst()
    {
        if (iCount == 0)
            return false;
        RemoveAt(0, 1);
        return true;
    }

    bool RemoveLast()
    {
        if (iCount == 0)
            return false;
        RemoveAt(iCount - 1, 1);
        return true;
    }

    void RemoveAll(bool freeMemory = true, bool destroyItems = true)
    {
        if (destroyItems) {
            for (uint32_t i = 0; i < iCount; ++i)
                pItems[i].~T();
        }
        iCount = 0;
        ClearFrontRoom();
        if (freeMemory)
            FreeExtra();
    }

    // Gives the count from before the call. Elements that find no room are
    // skipped.
    uint32_t Append(Array const &other)
    {
        uint32_t before = iCount;
        Reserve(other.iCount);
        for (uint32_t i = 0; i < other.iCount; ++i)
            Add(other.pItems[i]);
        return before;
    }

    void Copy(Array const &other)
    {
        if (&other == this)
            return;
        RemoveAll(false, true);
        Append(other);
    }

    // Takes the elements of `other`, with its block, and leaves it empty:
    // needs no memory, so it cannot fail.
    void TakeAll(Array &other)
    {
        if (&other == this)
            return;
        RemoveAll(true, true);
        pItems = other.pItems;
        iCount = other.iCount;
        iCapacity = other.iCapacity;
        iFront = other.iFront;
        other.pItems = nullptr;
        other.iCount = 0;
        other.iCapacity = 0;
        other.iFront = 0;
    }

    void Swap(uint32_t i, uint32_t j)
    {
        if (i == j)
            return;
        alignas(T) unsigned char held[sizeof(T)];
        memcpy(held, static_cast<void *>(&pItems[i]), sizeof(T));
        memcpy(static_cast<void *>(&pItems[i]), static_cast<void *>(&pItems[j]), sizeof(T));
        memcpy(static_cast<void *>(&pItems[j]), held, sizeof(T));
    }

    bool Reserve(uint32_t n)
    {
        if (n > kInvalidIndex - iCount)
            return false;
        if (n > iCapacity - iCount)
            return Grow(iCount + n - iCapacity);
        return true;
    }

    void FreeExtra()
    {
        if (iCount == 0) {
            FreeBlock();
            return;
        }
        if (iCount < iCapacity || iFront > 0)
            Reallocate(iCount);
    }

private:
    static constexpr uint32_t kFirstCapacity = 4;
    static constexpr uint32_t kLinearGrowth = 1024;
    // The length from which removals and insertions in the front half move
    // the elements before them; shorter arrays move the ones after, within
    // their block, as that costs at most this many moves.
    static constexpr uint32_t kFrontRoomFrom = 64;

    static uint32_t GetGrowthStep(uint32_t capacity)
    {
        if (capacity == 0)
            return kFirstCapacity;
        return capacity < kLinearGrowth ? capacity * 2 : capacity + kLinearGrowth;
    }

    bool Grow(uint32_t n)
    {
        if (n == 0 && SlideToFront(1))
            return true;
        return Reallocate(n > 0 ? iCapacity + n : GetGrowthStep(iCapacity));
    }

    // The block's start, which the memory counts know it by.
    T *GetBlock() const { return pItems != nullptr ? pItems - iFront : nullptr; }

    void FreeBlock()
    {
        T *block = GetBlock();
        Memory::FreeArray(block);
        pItems = nullptr;
        iFront = 0;
        iCapacity = 0;
    }

    // An empty array starts again from its block's first slot.
    void ClearFrontRoom()
    {
        pItems = GetBlock();
        iCapacity += iFront;
        iFront = 0;
    }

    // When the room ahead of the elements is at least as large as they are
    // and gives the `n` slots the end lacks, they move to the block's start
    // instead of into a new block: a queue that keeps its length keeps its
    // block, and the moves are paid for by the removals that made the room.
    bool SlideToFront(uint32_t n)
    {
        if (iFront == 0 || iFront < iCount || n > iFront + iCapacity - iCount)
            return false;
        T *block = GetBlock();
        if (iCount > 0) {
            memmove(static_cast<void *>(block), static_cast<void *>(pItems), size_t(iCount) * sizeof(T));
            ArrayWork::Count(iCount);
        }
        pItems = block;
        iCapacity += iFront;
        iFront = 0;
        return true;
    }

    // Moves the live elements into a block of `front + capacity` slots, the
    // first `front` of them ahead of the elements; on failure the array
    // keeps its block.
    bool Reallocate(uint32_t capacity, uint32_t front = 0)
    {
        if (front > kInvalidIndex - capacity)
            return false;
        T *block = nullptr;
        if (!Memory::AllocArray(front + capacity, block))
            return false;
        if (iCount > 0)
            memcpy(static_cast<void *>(block + front), static_cast<void *>(pItems),
                   size_t(iCount) * sizeof(T));
        FreeBlock();
        pItems = block + front;
        iFront = front;
        iCapacity = capacity;
        return true;
    }

    // Makes slot i free (raw storage), by moving the elements before it down
    // one into the room ahead when they are fewer than the ones from it on
    // (making that room when there is none, as large as the elements take),
    // else by moving the elements from i up one. A position past the end is
    // refused rather than moving memory outside the block. Without memory
    // for the room ahead, the elements after make way.
    bool OpenSlot(uint32_t i)
    {
        if (i > iCount)
            return false;
        if (i < iCount - i && (iFront > 0 || iCount >= kFrontRoomFrom) &&
            (iFront > 0 || Reallocate(iCapacity, iCount))) {
            --pItems;
            --iFront;
            ++iCapacity;
            ++iCount;
            MoveBytes(0, 1, i);
            return true;
        }
        if (AddEmpty(1, false) == kInvalidIndex)
            return false;
        MoveBytes(i + 1, i, iCount - 1 - i);
        return true;
    }

    void MoveBytes(uint32_t to, uint32_t from, uint32_t n)
    {
        if (n == 0)
            return;
        memmove(static_cast<void *>(&pItems[to]), static_cast<void *>(&pItems[from]), size_t(n) * sizeof(T));
        ArrayWork::Count(n);
    }

    // The first element; `iFront` slots of the block lie ahead of it and
    // `iCapacity` from it on.
    T *pItems = nullptr;
    uint32_t iCount = 0;
    uint32_t iCapacity = 0;
    uint32_t iFront = 0;
};

} // namespace Tovarin::EngineCore
