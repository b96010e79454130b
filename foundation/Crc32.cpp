#include "foundation/Crc32.h"

#include <mutex>

#include <zlib.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

uint32_t ReverseBits(uint32_t value, int bitCount)
{
    uint32_t reversed = 0;
    for (int i = 0; i < bitCount; ++i) {
        reversed = (reversed << 1) | (value & 1);
        value >>= 1;
    }
    return reversed;
}

// One entry of the reflected table, built from the polynomial in its
// most-significant-bit-first form.
uint32_t TableEntry(uint32_t index)
{
    uint32_t reg = ReverseBits(index, 8) << 24;
    for (int step = 0; step < 8; ++step) {
        bool const carry = (reg & 0x80000000u) != 0;
        reg <<= 1;
        if (carry)
            reg ^= kPolynomial;
    }
    return ReverseBits(reg, 32);
}

std::once_flag gTableFilled;

} // namespace

uint32_t Crc32::aTable[kTableSize];

void Crc32::Init()
{
    // Filled once, so that a late Init never writes the table while another
    // thread reads it.
    std::call_once(gTableFilled, [] {
        for (uint32_t i = 0; i < kTableSize; ++i)
            aTable[i] = TableEntry(i);
    });
}

// zlib computes the same checksum (same polynomial, reflection, initial
// value and final XOR) several bytes per step instead of one; blocks such as
// pack entries are checked with it.
uint32_t Crc32::Compute(unsigned int length, void const *data, unsigned int seed)
{
    // zlib gives its initial value, not the seed, for a null pointer.
    if (length == 0 || data == nullptr)
        return seed;
    return uint32_t(crc32(seed, static_cast<Bytef const *>(data), length));
}

uint32_t Crc32::Compute(char const *text, unsigned int seed)
{
    if (text == nullptr)
        return seed;
    uint32_t c = ~seed;
    for (auto const *p = reinterpret_cast<unsigned char const *>(text); *p != 0; ++p)
        c = (c >> 8) ^ aTable[(c ^ *p) & 0xFF];
    return ~c;
}

} // namespace Tovarin::EngineCore
