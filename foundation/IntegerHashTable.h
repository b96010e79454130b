#pragma once

#include "foundation/HashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Ordered table of unsigned 32-bit keys: 0x80000000 comes after 1.
template <class V, unsigned char Category = 0>
class IntegerHashTable : public OrderedHashTable<uint32_t, V, Category, UnsignedKeyOrder<uint32_t>>
{
};

} // namespace Tovarin::EngineCore
