#pragma once

#include "foundation/HashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Ordered table of unsigned 64-bit keys.
template <class V, unsigned char Category = 0>
class IntegerHashTable64 : public OrderedHashTable<uint64_t, V, Category, UnsignedKeyOrder<uint64_t>>
{
};

} // namespace Tovarin::EngineCore
