#pragma once

#include "foundation/HashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Address order: the unsigned numeric value of the address.
struct AddressKeyOrder
{
    static int Compare(void const *a, void const *b)
    {
        auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

// Ordered table keyed by object address. A key is only an address: the
// table never reads or destroys what it points to. Not a HashTable: only its
// destructor is virtual.
template <class V, unsigned char Category = 0> class PointerHashTable
{
    using Keys = SortedKeys<void const *, AddressKeyOrder>;

public:
    PointerHashTable() = default;
    PointerHashTable(PointerHashTable const &other) { *this = other; }
    virtual ~PointerHashTable() = default;

    // Room for every entry is made first, so a failed allocation leaves the
    // table empty instead of leaving one array shorter than the other.
    PointerHashTable &operator=(PointerHashTable const &other)
    {
        if (&other == this)
            return *this;
        RemoveAll(false);
        uint32_t n = other.aKeys.GetCount();
        if (aKeys.Reserve(n) && aValues.Reserve(n)) {
            aKeys.Append(other.aKeys);
            aValues.Append(other.aValues);
        }
        return *this;
    }

    // False, and nothing changes, when the key is present or storage cannot
    // grow.
    bool Add(void const *key, V const &value)
    {
        uint32_t index;
        if (!SearchInsertionIndex(key, index))
            return false;
        // Sets of objects grow one entry at a time to any size: their room
        // is reserved ahead. A value taken from this table keeps its place.
        aKeys.ReserveAhead(1);
        if (!aValues.IsOwnElement(value))
            aValues.ReserveAhead(1);
        if (!aKeys.InsertAt(index, key))
            return false;
        if (!aValues.InsertAt(index, value)) {
            aKeys.RemoveAt(index, 1);
            return false;
        }
        return true;
    }

    bool Remove(void const *key)
    {
        uint32_t index;
        if (!SearchIndex(key, index))
            return false;
        RemoveAt(index);
        return true;
    }

    // An index outside the table changes nothing.
    void RemoveAt(uint32_t index)
    {
        if (index >= aKeys.GetCount())
            return;
        aKeys.RemoveAt(index, 1);
        aValues.RemoveAt(index, 1);
    }

    void RemoveAll(bool freeMemory = true)
    {
        aKeys.RemoveAll(freeMemory, true);
        aValues.RemoveAll(freeMemory, true);
    }

    V *Get(void const *key)
    {
        uint32_t index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }
    V const *Get(void const *key) const
    {
        uint32_t index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }

    bool GetIndex(void const *key, uint32_t &index) const { return SearchIndex(key, index); }

    // Halves the keys without stopping early on an equal one: the loop has a
    // fixed number of steps and a select instead of a branch, which matters
    // where tables are asked every frame (the HUD asks for each command and
    // hit it sees).
    bool Contains(void const *key) const
    {
        uint32_t count = aKeys.GetCount();
        if (count == 0)
            return false;
        auto const wanted = reinterpret_cast<uintptr_t>(key);
        void const *const *base = aKeys.GetData();
        while (count > 1) {
            uint32_t const half = count / 2;
            base = reinterpret_cast<uintptr_t>(base[half]) <= wanted ? base + half : base;
            count -= half;
        }
        return *base == key;
    }

    // The index is not checked.
    V *GetAt(uint32_t index) { return &aValues[index]; }
    V const *GetAt(uint32_t index) const { return &aValues[index]; }
    void const *GetKeyAt(uint32_t index) const { return aKeys[index]; }

    bool SetAt(uint32_t index, V const &value)
    {
        if (index >= aValues.GetCount())
            return false;
        aValues[index] = value;
        return true;
    }

    uint32_t GetCount() const { return aKeys.GetCount(); }
    bool IsEmpty() const { return aKeys.GetCount() == 0; }

    bool Reserve(uint32_t n)
    {
        if (n == 0)
            return true;
        return aKeys.Reserve(n) && aValues.Reserve(n);
    }

protected:
    bool SearchIndex(void const *key, uint32_t &index) const { return Keys::Find(aKeys, key, index); }
    bool SearchInsertionIndex(void const *key, uint32_t &index) const
    {
        return Keys::FindInsertion(aKeys, key, index);
    }

    Array<void const *, Category> aKeys;
    Array<V, Category> aValues;
};

} // namespace Tovarin::EngineCore
