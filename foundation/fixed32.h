/*
 * Implements fixed-point arithmetic on a single 32-bit raw value, mostly as inline operators.
 * Constructors bring integers and floats into raw form through FromInteger and FromFloat; the
 * operators compute on raw values and box the result with Raw. Mixed additions, subtractions and
 * divisions convert the other operand first, while multiplication by an integer scales the raw
 * value directly. Sums and products are computed on unsigned values, because signed overflow is
 * undefined in C++.
 */
#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Signed 16.16 fixed-point number: the value is raw / 65536. Integers lose
// their bits above 16, all raw arithmetic wraps around in 32 bits, and
// products and quotients round towards zero.
class fixed32
{
public:
    fixed32() = default; // raw value left uninitialised
    fixed32(signed char n) : iValue(FromInteger(n)) {}
    fixed32(unsigned char n) : iValue(FromInteger(n)) {}
    fixed32(short n) : iValue(FromInteger(n)) {}
    fixed32(unsigned short n) : iValue(FromInteger(n)) {}
    fixed32(int n) : iValue(FromInteger(n)) {}
    // Only the low 16 bits of n survive, read as signed: 40000 becomes -25536 and 65536 becomes 0.
    fixed32(unsigned int n) : iValue(FromInteger(static_cast<int32_t>(n))) {}
    fixed32(float f) : iValue(FromFloat(f)) {}

    void SetFixedValue(int raw) { iValue = raw; }
    int GetFixedValue() const { return iValue; }

    // A float holds 24 significant bits, so magnitudes above 256 can lose their lowest fraction
    // bits.
    operator float() const { return static_cast<float>(iValue) * (1.0f / 65536.0f); }
    // The integer conversions floor: -1.5 converts to -2.
    operator int() const { return iValue >> 16; }
    // The shift keeps the sign, so -1.5 gives 4294967294 here but 65534 as unsigned short.
    operator unsigned int() const { return static_cast<unsigned int>(iValue >> 16); }
    operator short() const { return static_cast<short>(iValue >> 16); }
    operator unsigned short() const
    {
        return static_cast<unsigned short>(static_cast<uint32_t>(iValue) >> 16);
    }
    operator signed char() const { return static_cast<signed char>(iValue >> 16); }
    operator unsigned char() const { return static_cast<unsigned char>(static_cast<uint32_t>(iValue) >> 16); }

    fixed32 operator+() const { return *this; }
    // The raw value 0x80000000 has no positive counterpart and negates to itself.
    fixed32 operator-() const { return Raw(Wrap(0u - static_cast<uint32_t>(iValue))); }

    fixed32 operator+(fixed32 b) const { return Raw(Add(iValue, b.iValue)); }
    fixed32 operator-(fixed32 b) const { return Raw(Sub(iValue, b.iValue)); }
    // Without an overload per operand type, fixed32 + 1 would be ambiguous, because the class
    // converts both from and to int.
    fixed32 operator+(signed char n) const { return *this + fixed32(n); }
    fixed32 operator+(unsigned char n) const { return *this + fixed32(n); }
    fixed32 operator+(short n) const { return *this + fixed32(n); }
    fixed32 operator+(unsigned short n) const { return *this + fixed32(n); }
    fixed32 operator+(int n) const { return *this + fixed32(n); }
    fixed32 operator+(unsigned int n) const { return *this + fixed32(n); }
    fixed32 operator+(float f) const { return *this + fixed32(f); }
    fixed32 operator-(signed char n) const { return *this - fixed32(n); }
    fixed32 operator-(unsigned char n) const { return *this - fixed32(n); }
    fixed32 operator-(short n) const { return *this - fixed32(n); }
    fixed32 operator-(unsigned short n) const { return *this - fixed32(n); }
    fixed32 operator-(int n) const { return *this - fixed32(n); }
    fixed32 operator-(unsigned int n) const { return *this - fixed32(n); }
    fixed32 operator-(float f) const { return *this - fixed32(f); }

    fixed32 operator*(fixed32 b) const { return Raw(Multiply(iValue, b.iValue)); }
    // Byte operands multiply the raw value as they are; wider integers by
    // their low 16 bits read as a signed number.
    fixed32 operator*(signed char n) const { return Raw(Mul(iValue, n)); }
    fixed32 operator*(unsigned char n) const { return Raw(Mul(iValue, n)); }
    fixed32 operator*(short n) const { return Raw(Mul(iValue, static_cast<int16_t>(n))); }
    fixed32 operator*(unsigned short n) const { return Raw(Mul(iValue, static_cast<int16_t>(n))); }
    fixed32 operator*(int n) const { return Raw(Mul(iValue, static_cast<int16_t>(n))); }
    fixed32 operator*(unsigned int n) const { return Raw(Mul(iValue, static_cast<int16_t>(n))); }
    // The factor is cut to steps of 1/65536 first, so 0.1f multiplies as 6553/65536.
    fixed32 operator*(float f) const { return *this * fixed32(f); }

    // A zero divisor saturates to the largest magnitude with the dividend's
    // sign (0 for 0 / 0) instead of trapping.
    fixed32 operator/(fixed32 b) const { return Raw(Divide(iValue, b.iValue)); }
    fixed32 operator/(signed char n) const { return *this / fixed32(n); }
    fixed32 operator/(unsigned char n) const { return *this / fixed32(n); }
    fixed32 operator/(short n) const { return *this / fixed32(n); }
    fixed32 operator/(unsigned short n) const { return *this / fixed32(n); }
    // The divisor is converted first, so a multiple of 65536 counts as zero and saturates.
    fixed32 operator/(int n) const { return *this / fixed32(n); }
    fixed32 operator/(unsigned int n) const { return *this / fixed32(n); }
    fixed32 operator/(float f) const { return *this / fixed32(f); }

private:
    static int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
    static int32_t FromInteger(int32_t n) { return Wrap(static_cast<uint32_t>(n) << 16); }
    // Truncated towards zero; beyond 32 bits the raw value wraps like the
    // rest of the arithmetic, and a value that is not a number gives 0.
    static int32_t FromFloat(float f)
    {
        float scaled = f * 65536.0f;
        // Written negated so that NaN, which fails both comparisons, is caught too. The bounds lie
        // inside the int64_t range, which keeps the cast below defined; infinities and magnitudes
        // from about 1.4e14 up also give 0.
        if (!(scaled > -9.2e18f && scaled < 9.2e18f)) {
            return 0;
        }
        // 40000.0f scales to 2621440000 and wraps to -1673527296, the same raw value the int
        // constructor gives.
        return Wrap(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled))));
    }
    static int32_t Add(int32_t a, int32_t b)
    {
        return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    static int32_t Sub(int32_t a, int32_t b)
    {
        return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    }
    static int32_t Mul(int32_t a, int32_t b)
    {
        return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    }
    // Works on magnitudes split into 16-bit halves and puts the sign back last: 1.5 * -1.5 sums
    // 16384 + 32768 + 32768 + 65536 = 147456, which is 2.25, then negates it.
    static int32_t Multiply(int32_t x, int32_t y);
    // Joins the whole quotient with a fraction from the remainder: 1 / 3 halves 65536 / 196608 to
    // 32768 / 98304 and gives raw 21845.
    static int32_t Divide(int32_t x, int32_t y);
    // Takes bits that are already scaled; the int constructor would shift them left by 16 again.
    static fixed32 Raw(int32_t raw)
    {
        fixed32 result;
        result.iValue = raw;
        return result;
    }

    int32_t iValue;
};

} // namespace Tovarin::EngineCore
