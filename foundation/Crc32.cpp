#include "foundation/Crc32.h"

#include <mutex>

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

uint32_t Crc32::Compute(unsigned int length, void const *data, unsigned int seed)
{
    auto const *bytes = static_cast<unsigned char const *>(data);
    uint32_t c = ~seed;
    for (unsigned int i = 0; i < length; ++i)
        c = (c >> 8) ^ aTable[(c ^ bytes[i]) & 0xFF];
    return ~c;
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
