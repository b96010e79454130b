#pragma once

#include "foundation/Array.h"
#include "foundation/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

// One block of an ordered table kept in blocks: a header, then room for
// iCapacity keys, then for as many values, in one allocation. The first
// iCount keys and values are constructed; the rest of the room is raw.
// Entries move by copying their bytes, as in Array, so that a key's text
// or a value's storage stays where it is.
template <class K, class V> struct OrderedBlock
{
    static constexpr size_t kAlignment = alignof(K) > alignof(V) ? (alignof(K) > 4 ? alignof(K) : 4)
                                                                 : (alignof(V) > 4 ? alignof(V) : 4);

    uint32_t iCount;
    uint32_t iCapacity;
    // The keys, then the values: room reached through a member of unknown
    // length, so that the compiler takes it as running on to the end of
    // the allocation instead of ending with the header.
    alignas(kAlignment) unsigned char aRoom[];

    static constexpr size_t ValuesOffset(uint32_t capacity)
    {
        size_t const end = size_t(capacity) * sizeof(K);
        return (end + alignof(V) - 1) / alignof(V) * alignof(V);
    }
    static constexpr size_t SizeFor(uint32_t capacity)
    {
        return sizeof(OrderedBlock) + ValuesOffset(capacity) + size_t(capacity) * sizeof(V);
    }

    // An empty block of the given capacity; null when no memory is had.
    static OrderedBlock *Allocate(uint32_t capacity)
    {
        void *bytes = Memory::OptimizedMalloc(SizeFor(capacity), 0, nullptr, 0);
        if (bytes == nullptr)
            return nullptr;
        auto *block = static_cast<OrderedBlock *>(bytes);
        block->iCount = 0;
        block->iCapacity = capacity;
        return block;
    }

    // Frees the block's memory; its entries must be destroyed or moved out.
    static void Free(OrderedBlock *block)
    {
        if (block != nullptr)
            Memory::OptimizedFree(block, SizeFor(block->iCapacity));
    }

    K *Keys() { return reinterpret_cast<K *>(aRoom); }
    K const *Keys() const { return reinterpret_cast<K const *>(aRoom); }
    V *Values() { return reinterpret_cast<V *>(aRoom + ValuesOffset(iCapacity)); }
    V const *Values() const { return reinterpret_cast<V const *>(aRoom + ValuesOffset(iCapacity)); }

    void Destroy(uint32_t first, uint32_t n)
    {
        for (uint32_t i = first; i < first + n; ++i) {
            Keys()[i].~K();
            Values()[i].~V();
        }
    }

    // Moves n entries from `from` of `source` (this block or another) to
    // `to` of this one, as bytes; the slots they leave hold nothing. Each
    // entry moved counts as array work.
    void MoveEntries(uint32_t to, OrderedBlock &source, uint32_t from, uint32_t n)
    {
        if (n == 0)
            return;
        ArrayWork::Count(n);
        memmove(static_cast<void *>(Keys() + to), static_cast<void const *>(source.Keys() + from),
                size_t(n) * sizeof(K));
        memmove(static_cast<void *>(Values() + to), static_cast<void const *>(source.Values() + from),
                size_t(n) * sizeof(V));
    }
};

} // namespace Tovarin::EngineCore
