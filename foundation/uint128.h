#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Unsigned 128-bit value as two 64-bit halves, the low half first. It orders
// by the high half, then by the low half.
struct uint128
{
    uint64_t iLow = 0;
    uint64_t iHigh = 0;

    constexpr uint128() = default;
    constexpr uint128(uint64_t low, uint64_t high) : iLow(low), iHigh(high) {}

    constexpr bool operator==(uint128 const &other) const = default;
    constexpr bool operator<(uint128 const &other) const
    {
        return iHigh != other.iHigh ? iHigh < other.iHigh : iLow < other.iLow;
    }
};

} // namespace Tovarin::EngineCore
