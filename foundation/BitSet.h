#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Fixed-size sets of boolean flags addressed by bit index: plain values,
// copied by assignment, never allocating. Indexes are not checked; callers
// keep them below the width of the set.

// A set of up to 32 flags held in one unsigned value of type T.
template <typename T> class BitFieldValue
{
public:
    BitFieldValue() = default;
    explicit BitFieldValue(T bits) : iBits(bits) {}

    void Set(unsigned int i, bool value)
    {
        T const mask = static_cast<T>(T(1) << i);
        iBits = value ? static_cast<T>(iBits | mask) : static_cast<T>(iBits & ~mask);
    }
    bool Get(unsigned int i) const { return ((iBits >> i) & 1) != 0; }
    void SetAll(bool value) { iBits = value ? static_cast<T>(~T(0)) : T(0); }
    void SetBits(T bits) { iBits = bits; }
    T GetBits() const { return iBits; }

private:
    T iBits = 0;
};

// A set of 32 * N flags in N words; bit i lives in word i / 32, bit i % 32,
// so bit 0 is the lowest bit of the first word.
template <unsigned int N> class BitFieldWords
{
public:
    static constexpr unsigned int kWordCount = N;

    BitFieldWords() = default;

    void Set(unsigned int i, bool value)
    {
        uint32_t const mask = uint32_t(1) << (i % 32);
        if (value)
            aWords[i / 32] |= mask;
        else
            aWords[i / 32] &= ~mask;
    }
    bool Get(unsigned int i) const { return ((aWords[i / 32] >> (i % 32)) & 1) != 0; }
    void SetAll(bool value)
    {
        for (uint32_t &word : aWords)
            word = value ? 0xFFFFFFFFu : 0u;
    }
    // The raw words, lowest bits first.
    uint32_t GetWord(unsigned int index) const { return aWords[index]; }
    void SetWord(unsigned int index, uint32_t word) { aWords[index] = word; }

private:
    uint32_t aWords[N] = {};
};

class BitField8 : public BitFieldValue<uint8_t>
{
public:
    using BitFieldValue::BitFieldValue;
};

class BitField16 : public BitFieldValue<uint16_t>
{
public:
    using BitFieldValue::BitFieldValue;
};

class BitField32 : public BitFieldValue<uint32_t>
{
public:
    using BitFieldValue::BitFieldValue;
};

class BitField64 : public BitFieldWords<2>
{
};

class BitField128 : public BitFieldWords<4>
{
};

class BitField256 : public BitFieldWords<8>
{
};

} // namespace Tovarin::EngineCore
