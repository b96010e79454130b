#pragma once

#include "foundation/BitSet.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// One bit of a 16-bit clip mask as scripts name it: the bit number keeps
// its low 5 bits (so -1 is 31 and 33 is 1), and 16 to 31 name no bit of
// the mask: setting them changes nothing, reading them gives false.
class MaskBitOps
{
public:
    static constexpr uint32_t kBitNumberMask = 31;
    static constexpr uint32_t kBitCount = 16;

    // The bit a script's number names; false when it names none.
    static bool ToBit(uint32_t &bit)
    {
        bit &= kBitNumberMask;
        return bit < kBitCount;
    }
    static void Set(BitField16 &mask, uint32_t bit, bool value)
    {
        if (ToBit(bit))
            mask.Set(bit, value);
    }
    static bool Get(BitField16 const &mask, uint32_t bit) { return ToBit(bit) && mask.Get(bit); }
};

} // namespace Tovarin::EngineCore
