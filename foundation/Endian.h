#pragma once

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

// Conversions between the host byte order and big- or little-endian data.
// The host is little-endian: the big-endian forms swap bytes, the
// little-endian forms return their argument.
class Endian
{
public:
    Endian() = delete;

    static bool IsLittle()
    {
        uint32_t word = 0;
        unsigned char one = 1;
        std::memcpy(&word, &one, 1);
        return word == 1;
    }
    static bool IsBig() { return !IsLittle(); }

    static signed char FromBig(signed char v) { return v; }
    static unsigned char FromBig(unsigned char v) { return v; }
    static short FromBig(short v) { return Flip16(v); }
    static unsigned short FromBig(unsigned short v) { return Flip16(v); }
    static int FromBig(int v) { return Flip32(v); }
    static unsigned int FromBig(unsigned int v) { return Flip32(v); }
    static float FromBig(float v) { return FlipFloat(v); }
    static signed char ToBig(signed char v) { return v; }
    static unsigned char ToBig(unsigned char v) { return v; }
    static short ToBig(short v) { return Flip16(v); }
    static unsigned short ToBig(unsigned short v) { return Flip16(v); }
    static int ToBig(int v) { return Flip32(v); }
    static unsigned int ToBig(unsigned int v) { return Flip32(v); }
    static float ToBig(float v) { return FlipFloat(v); }

    static signed char FromLittle(signed char v) { return v; }
    static unsigned char FromLittle(unsigned char v) { return v; }
    static short FromLittle(short v) { return v; }
    static unsigned short FromLittle(unsigned short v) { return v; }
    static int FromLittle(int v) { return v; }
    static unsigned int FromLittle(unsigned int v) { return v; }
    static float FromLittle(float v) { return v; }
    static signed char ToLittle(signed char v) { return v; }
    static unsigned char ToLittle(unsigned char v) { return v; }
    static short ToLittle(short v) { return v; }
    static unsigned short ToLittle(unsigned short v) { return v; }
    static int ToLittle(int v) { return v; }
    static unsigned int ToLittle(unsigned int v) { return v; }
    static float ToLittle(float v) { return v; }

    // Arrays, converted in place.
    static void FromBig(uint32_t count, short *p) { FlipArray(count, p); }
    static void FromBig(uint32_t count, unsigned short *p) { FlipArray(count, p); }
    static void FromBig(uint32_t count, int *p) { FlipArray(count, p); }
    static void FromBig(uint32_t count, unsigned int *p) { FlipArray(count, p); }
    static void FromBig(uint32_t count, float *p) { FlipArray(count, p); }
    static void ToBig(uint32_t count, short *p) { FlipArray(count, p); }
    static void ToBig(uint32_t count, unsigned short *p) { FlipArray(count, p); }
    static void ToBig(uint32_t count, int *p) { FlipArray(count, p); }
    static void ToBig(uint32_t count, unsigned int *p) { FlipArray(count, p); }
    static void ToBig(uint32_t count, float *p) { FlipArray(count, p); }
    static void FromLittle(uint32_t, short *) {}
    static void FromLittle(uint32_t, unsigned short *) {}
    static void FromLittle(uint32_t, int *) {}
    static void FromLittle(uint32_t, unsigned int *) {}
    static void FromLittle(uint32_t, float *) {}
    static void ToLittle(uint32_t, short *) {}
    static void ToLittle(uint32_t, unsigned short *) {}
    static void ToLittle(uint32_t, int *) {}
    static void ToLittle(uint32_t, unsigned int *) {}
    static void ToLittle(uint32_t, float *) {}

private:
    static unsigned short Flip16(unsigned short v)
    {
        return static_cast<unsigned short>((v >> 8) | (v << 8));
    }
    static short Flip16(short v) { return static_cast<short>(Flip16(static_cast<unsigned short>(v))); }
    static unsigned int Flip32(unsigned int v) { return __builtin_bswap32(v); }
    static int Flip32(int v) { return static_cast<int>(__builtin_bswap32(static_cast<uint32_t>(v))); }
    static float FlipFloat(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        bits = __builtin_bswap32(bits);
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }
    static short Flip(short v) { return Flip16(v); }
    static unsigned short Flip(unsigned short v) { return Flip16(v); }
    static int Flip(int v) { return Flip32(v); }
    static unsigned int Flip(unsigned int v) { return Flip32(v); }
    static float Flip(float v) { return FlipFloat(v); }
    template <typename T> static void FlipArray(uint32_t count, T *p)
    {
        for (uint32_t i = 0; i < count; ++i) {
            p[i] = Flip(p[i]);
        }
    }
};

} // namespace Tovarin::EngineCore
