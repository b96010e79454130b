#pragma once

#include "foundation/HashTable.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// Names order by length first, then by their bytes as unsigned values
// (String::CompareFast), so most comparisons of unequal names never read
// their bytes: the one-character key "b" comes before "aa".
//
// A table stores a copy of its key, and copying an empty string always
// gives the storage-less form, so an empty key of either form (length field
// 0 or 1) stands for the one empty key the table can hold.
struct StringKeyOrder
{
    static int Compare(String const &a, String const &b)
    {
        if (a.IsEmpty() && b.IsEmpty())
            return 0;
        return a.CompareFast(b);
    }
};

template <class V, unsigned char Category = 0>
class StringHashTable : public OrderedHashTable<String, V, Category, StringKeyOrder>
{
    using Base = OrderedHashTable<String, V, Category, StringKeyOrder>;

public:
    using Base::Contains;
    using Base::Get;
    using Base::GetIndex;

    // Lookups by a zero-terminated name, in the keys' own order, without
    // making a String of it (hot paths look names up on every call).
    bool GetIndex(char const *name, uint32_t &index) const
    {
        if (name == nullptr || name[0] == '\0')
            return Base::GetIndex(String(), index);
        uint32_t const length = uint32_t(strlen(name));
        uint32_t lo = 0;
        uint32_t hi = Base::GetCount();
        while (lo < hi) {
            uint32_t const mid = lo + (hi - lo) / 2;
            String const &key = *Base::GetKeyAt(mid);
            uint32_t const keyLength = key.GetLength();
            int order =
                keyLength != length ? (keyLength < length ? -1 : 1) : memcmp(key.GetBuffer(), name, length);
            if (order == 0) {
                index = mid;
                return true;
            }
            if (order < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return false;
    }
    bool Contains(char const *name) const
    {
        uint32_t index;
        return GetIndex(name, index);
    }
    V *Get(char const *name)
    {
        uint32_t index;
        return GetIndex(name, index) ? Base::GetAt(index) : nullptr;
    }
    V const *Get(char const *name) const
    {
        uint32_t index;
        return GetIndex(name, index) ? Base::GetAt(index) : nullptr;
    }
};

} // namespace Tovarin::EngineCore
