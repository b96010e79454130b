#pragma once

#include "foundation/HashTable.h"
#include "foundation/uint128.h"

namespace Tovarin::EngineCore {

// Ordered table of unsigned 128-bit keys (high half first, then low half).
template <class V, unsigned char Category = 0>
class IntegerHashTable128 : public OrderedHashTable<uint128, V, Category, UnsignedKeyOrder<uint128>>
{
};

} // namespace Tovarin::EngineCore
