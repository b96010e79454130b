#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF). Pack entries are found by the CRC-32 of their
// names and checked by the CRC-32 of their bytes; many subsystems turn names
// into 32-bit keys with it. Init must run once before the first Compute.
class Crc32
{
public:
    static constexpr int kTableSize = 256;

    // Fills the lookup table; later calls change nothing.
    static void Init();

    // The CRC-32 of `length` bytes at `data`, continued from `seed` (0 starts
    // a new checksum; an earlier result continues it over the next piece).
    static uint32_t Compute(unsigned int length, void const *data, unsigned int seed);

    // The same over the bytes of a zero-terminated text, without the
    // terminator; a null text gives `seed` unchanged.
    static uint32_t Compute(char const *text, unsigned int seed);

private:
    static uint32_t aTable[kTableSize];
};

} // namespace Tovarin::EngineCore
