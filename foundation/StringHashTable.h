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
};

} // namespace Tovarin::EngineCore
