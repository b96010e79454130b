#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Key-to-value map over two parallel arrays: the value of the key at index i
// is the value at index i, and both arrays always hold the same number of
// elements. This base keeps its keys in insertion order and searches them one
// by one; the engine uses the ordered kinds derived from it (StringHashTable,
// IntegerHashTable, IntegerHashTable64, IntegerHashTable128), which keep the
// keys sorted and search them by halving. Nothing here logs or throws. The
// category number changes nothing.
template <class K, class V, unsigned char Category = 0> class HashTable
{
public:
    HashTable() = default;
    HashTable(HashTable const &other) { Copy(other); }
    virtual ~HashTable() = default;

    HashTable &operator=(HashTable const &other)
    {
        Copy(other);
        return *this;
    }

    // False, and nothing changes, when the key is present or storage cannot
    // grow.
    virtual bool Add(K const &key, V const &value)
    {
        uint32_t index;
        if (SearchIndex(key, index))
            return false;
        return InsertEntry(aKeys.GetCount(), key, &value);
    }

    // As Add, with a default-constructed value.
    virtual bool AddEmpty(K const &key)
    {
        uint32_t index;
        if (SearchIndex(key, index))
            return false;
        return InsertEntry(aKeys.GetCount(), key, nullptr);
    }

    virtual bool Remove(K const &key)
    {
        uint32_t index;
        if (!SearchIndex(key, index))
            return false;
        RemoveAt(index);
        return true;
    }

    // An index outside the table changes nothing.
    virtual void RemoveAt(uint32_t index)
    {
        if (index >= aKeys.GetCount())
            return;
        aKeys.RemoveAt(index, 1);
        aValues.RemoveAt(index, 1);
    }

    virtual void RemoveAll(bool freeMemory = true)
    {
        aKeys.RemoveAll(freeMemory, true);
        aValues.RemoveAll(freeMemory, true);
    }

    // Copies from a table of the same kind, whose keys are already in this
    // table's order. Room for every entry is made first; a failed allocation
    // leaves the table empty (and gives false) instead of leaving one array
    // shorter than the other or a key out of order.
    virtual bool Copy(HashTable const &other)
    {
        if (&other == this)
            return true;
        RemoveAll(false);
        uint32_t n = other.aKeys.GetCount();
        if (!aKeys.Reserve(n) || !aValues.Reserve(n))
            return false;
        aKeys.Append(other.aKeys);
        aValues.Append(other.aValues);
        // A key copy that got no storage of its own would break the order.
        for (uint32_t i = 0; i < n; ++i) {
            if (!(aKeys[i] == other.aKeys[i])) {
                RemoveAll(false);
                return false;
            }
        }
        return true;
    }

    V *Get(K const &key)
    {
        uint32_t index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }
    V const *Get(K const &key) const
    {
        uint32_t index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }

    bool GetIndex(K const &key, uint32_t &index) const { return SearchIndex(key, index); }

    bool Contains(K const &key) const
    {
        uint32_t index;
        return SearchIndex(key, index);
    }

    // The index is not checked.
    V *GetAt(uint32_t index) { return &aValues[index]; }
    V const *GetAt(uint32_t index) const { return &aValues[index]; }
    K const *GetKeyAt(uint32_t index) const { return &aKeys[index]; }

    bool SetAt(uint32_t index, V const &value)
    {
        if (index >= aValues.GetCount())
            return false;
        aValues[index] = value;
        return true;
    }

    // Replaces the value of a present key; an absent key is not added.
    bool Set(K const &key, V const &value)
    {
        uint32_t index;
        if (!SearchIndex(key, index))
            return false;
        aValues[index] = value;
        return true;
    }

    uint32_t GetCount() const { return aKeys.GetCount(); }
    bool IsEmpty() const { return aKeys.GetCount() == 0; }

protected:
    // Writes `index` only when the key is found.
    virtual bool SearchIndex(K const &key, uint32_t &index) const { return aKeys.Search(key, index); }

    // Places the key and the value (default-constructed when null) at
    // `index` of their arrays. When the value cannot be placed the key is
    // taken out again, so the two arrays never differ in length.
    bool InsertEntry(uint32_t index, K const &key, V const *value)
    {
        // Tables that scripts and files fill one entry at a time reach
        // millions of entries: their room is reserved ahead, so that filling
        // them copies each array a few times rather than once per thousand
        // entries.
        // A key or a value taken from this table's own arrays keeps its place.
        if (!aKeys.IsOwnElement(key))
            aKeys.ReserveAhead(1);
        if (value == nullptr || !aValues.IsOwnElement(*value))
            aValues.ReserveAhead(1);
        if (!aKeys.InsertAt(index, key))
            return false;
        bool placed = value != nullptr ? aValues.InsertAt(index, *value) : aValues.InsertEmptyAt(index);
        if (!placed) {
            aKeys.RemoveAt(index, 1);
            return false;
        }
        return true;
    }

    Array<K, Category> aKeys;
    Array<V, Category> aValues;
};

// Unsigned numeric order of integer and address keys.
template <class K> struct UnsignedKeyOrder
{
    static int Compare(K const &a, K const &b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Searches of an array of keys kept ascending and without duplicates under
// Order::Compare (negative, zero or positive, as strcmp).
template <class K, class Order> struct SortedKeys
{
    // Halves [lo, hi) until one candidate is left; stops early on an equal
    // key. Gives the candidate index and whether it equals the key.
    template <class Keys> static bool Bisect(Keys const &keys, K const &key, uint32_t &lo)
    {
        lo = 0;
        uint32_t hi = keys.GetCount();
        while (hi > lo + 1) {
            uint32_t mid = lo + (hi - lo) / 2;
            int order = Order::Compare(key, keys[mid]);
            if (order == 0) {
                lo = mid;
                return true;
            }
            if (order > 0)
                lo = mid;
            else
                hi = mid;
        }
        return Order::Compare(key, keys[lo]) == 0;
    }

    template <class Keys> static bool Find(Keys const &keys, K const &key, uint32_t &index)
    {
        if (keys.GetCount() == 0)
            return false;
        uint32_t lo;
        if (!Bisect(keys, key, lo))
            return false;
        index = lo;
        return true;
    }

    // The number of keys below `key`, where inserting it keeps the order;
    // false when the key is present.
    template <class Keys> static bool FindInsertion(Keys const &keys, K const &key, uint32_t &index)
    {
        uint32_t count = keys.GetCount();
        if (count == 0) {
            index = 0;
            return true;
        }
        if (Order::Compare(key, keys[0]) < 0) {
            index = 0;
            return true;
        }
        if (Order::Compare(key, keys[count - 1]) > 0) {
            index = count;
            return true;
        }
        uint32_t lo;
        if (Bisect(keys, key, lo))
            return false;
        index = Order::Compare(key, keys[lo]) > 0 ? lo + 1 : lo;
        return true;
    }
};

// The ordered kinds: keys ascending under Order, found by halving, and each
// new entry inserted at its key's place.
template <class K, class V, unsigned char Category, class Order>
class OrderedHashTable : public HashTable<K, V, Category>
{
    using Base = HashTable<K, V, Category>;

public:
    bool Add(K const &key, V const &value) override
    {
        uint32_t index;
        if (!SearchInsertionIndex(key, index))
            return false;
        return Base::InsertEntry(index, key, &value) && IsKeyStored(index, key);
    }

    bool AddEmpty(K const &key) override
    {
        uint32_t index;
        if (!SearchInsertionIndex(key, index))
            return false;
        return Base::InsertEntry(index, key, nullptr) && IsKeyStored(index, key);
    }

    // Room for `n` more entries in both arrays, each grown by exactly its
    // shortfall.
    bool Reserve(uint32_t n)
    {
        if (n == 0)
            return true;
        return Base::aKeys.Reserve(n) && Base::aValues.Reserve(n);
    }

protected:
    bool SearchIndex(K const &key, uint32_t &index) const override
    {
        return SortedKeys<K, Order>::Find(Base::aKeys, key, index);
    }

    bool SearchInsertionIndex(K const &key, uint32_t &index) const
    {
        return SortedKeys<K, Order>::FindInsertion(Base::aKeys, key, index);
    }

private:
    // A key whose copy could not get its own storage (a String without
    // memory comes out empty) would break the order: the entry is taken out
    // again.
    bool IsKeyStored(uint32_t index, K const &key)
    {
        if (Order::Compare(Base::aKeys[index], key) == 0)
            return true;
        Base::RemoveAt(index);
        return false;
    }
};

} // namespace Tovarin::EngineCore
