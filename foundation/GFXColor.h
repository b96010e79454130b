/*
 * Holds a colour in one 32-bit word and converts it to and from other channel orders, floats and
 * fixed point. Channel reads go through GetChannel and single-channel writes through SetChannel,
 * while whole-word setters replace all four at once. Float and fixed-point input passes through
 * FloatToByte, which does the clamping. Setters return the colour itself, so calls can be chained.
 */
#pragma once

#include "foundation/fixed32.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Colour of four 8-bit channels packed as 0xRRGGBBAA. Channels convert to
// floats in [0, 1] and to 16.16 fixed point; arithmetic saturates. Alpha
// takes part in every operator.
class GFXColor
{
public:
    GFXColor() : iRGBA(0) {}
    // The word starts at 0 because each setter reads it to keep the other three channels.
    GFXColor(float r, float g, float b, float a) : iRGBA(0)
    {
        SetRF(r);
        SetGF(g);
        SetBF(b);
        SetAF(a);
    }

    uint32_t GetR8G8B8A8() const { return iRGBA; }
    GFXColor &SetR8G8B8A8(uint32_t rgba)
    {
        iRGBA = rgba;
        return *this;
    }
    uint32_t GetR8G8B8() const { return iRGBA >> 8; }
    // The top byte of rgb is ignored; alpha becomes 255.
    GFXColor &SetR8G8B8(uint32_t rgb)
    {
        iRGBA = (rgb << 8) | 0xFFu;
        return *this;
    }
    // The names list channels from the highest byte down: 0x11223344 comes back as 0x33221144 here
    // and as 0x44112233 from GetA8R8G8B8.
    uint32_t GetB8G8R8A8() const { return Pack(GetB(), GetG(), GetR(), GetA()); }
    uint32_t GetB8G8R8() const { return Pack(0, GetB(), GetG(), GetR()); }
    uint32_t GetA8R8G8B8() const { return Pack(GetA(), GetR(), GetG(), GetB()); }
    uint32_t GetA8B8G8R8() const { return Pack(GetA(), GetB(), GetG(), GetR()); }
    // The low bits of each channel stay 0; alpha becomes 255.
    GFXColor &SetR5G6B5(uint16_t v)
    {
        // Full white, 0xFFFF, becomes 0xF8FCF8FF, slightly darker than 0xFFFFFFFF.
        iRGBA = Pack((v >> 8) & 0xF8u, (v >> 3) & 0xFCu, (v << 3) & 0xF8u, 0xFFu);
        return *this;
    }
    GFXColor &SetA8(uint8_t a) { return SetChannel(kAlpha, a); }

    float GetRF() const { return ByteToFloat(GetR()); }
    float GetGF() const { return ByteToFloat(GetG()); }
    float GetBF() const { return ByteToFloat(GetB()); }
    float GetAF() const { return ByteToFloat(GetA()); }
    GFXColor &SetRF(float v) { return SetChannel(kRed, FloatToByte(v)); }
    GFXColor &SetGF(float v) { return SetChannel(kGreen, FloatToByte(v)); }
    GFXColor &SetBF(float v) { return SetChannel(kBlue, FloatToByte(v)); }
    GFXColor &SetAF(float v) { return SetChannel(kAlpha, FloatToByte(v)); }

    fixed32 GetRX() const { return ByteToFixed(GetR()); }
    fixed32 GetGX() const { return ByteToFixed(GetG()); }
    fixed32 GetBX() const { return ByteToFixed(GetB()); }
    fixed32 GetAX() const { return ByteToFixed(GetA()); }
    GFXColor &SetRX(fixed32 v) { return SetRF(static_cast<float>(v)); }
    GFXColor &SetGX(fixed32 v) { return SetGF(static_cast<float>(v)); }
    GFXColor &SetBX(fixed32 v) { return SetBF(static_cast<float>(v)); }
    GFXColor &SetAX(fixed32 v) { return SetAF(static_cast<float>(v)); }

    // The channel multiplied by f, truncated and clamped to [0, 255].
    GFXColor &ScaleRF(float f) { return ScaleChannel(kRed, f); }
    GFXColor &ScaleGF(float f) { return ScaleChannel(kGreen, f); }
    GFXColor &ScaleBF(float f) { return ScaleChannel(kBlue, f); }
    GFXColor &ScaleAF(float f) { return ScaleChannel(kAlpha, f); }
    GFXColor &ScaleRX(fixed32 f) { return ScaleRF(static_cast<float>(f)); }
    GFXColor &ScaleGX(fixed32 f) { return ScaleGF(static_cast<float>(f)); }
    GFXColor &ScaleBX(fixed32 f) { return ScaleBF(static_cast<float>(f)); }
    GFXColor &ScaleAX(fixed32 f) { return ScaleAF(static_cast<float>(f)); }

    GFXColor &operator*=(float f);
    GFXColor &operator/=(float f) { return *this *= 1.0f / f; }
    // Each channel times f, capped at 1.
    GFXColor operator*(float f) const;
    GFXColor operator/(float f) const;
    // Modulation: the channels multiplied as floats.
    GFXColor operator*(GFXColor const &o) const;
    GFXColor operator+(GFXColor const &o) const;
    GFXColor &operator+=(GFXColor const &o) { return *this = *this + o; }
    GFXColor &operator-=(GFXColor const &o);
    // Each channel c becomes 255 - c. Alpha flips as well, so an opaque colour comes back fully
    // transparent.
    GFXColor GetInverse() const
    {
        GFXColor result;
        result.iRGBA = ~iRGBA;
        return result;
    }
    // Moves every channel the fraction t of the way to target.
    GFXColor &FadeToColor(GFXColor const &target, float t);

    // Channel conversions shared by the operations above.
    static float ByteToFloat(uint32_t c) { return static_cast<float>(c) * kByteToFloat; }
    static uint8_t FloatToByte(float x)
    {
        float v = x * 255.0f;
        // Written as a negation so that not-a-number also gives 0. Both limits are tested before
        // the cast, because converting an out-of-range float to a byte is undefined. The cast
        // truncates: 0.5 gives 127.5 and then 127.
        if (!(v > 0.0f)) {
            return 0;
        }
        return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
    }
    static fixed32 ByteToFixed(uint32_t c)
    {
        fixed32 result;
        // 255 maps to 65536, exactly 1.0 in 16.16, and 128 to 32896 after truncation.
        result.SetFixedValue(static_cast<int>(ByteToFloat(c) * 65536.0f));
        return result;
    }

private:
    // This float lies just above 1/255, which lets a byte survive ByteToFloat followed by the
    // truncating FloatToByte; a slightly smaller constant could lose one.
    static constexpr float kByteToFloat = 0.003921569f; // nearest float to 1/255
    // Bit positions of the channels in the word.
    static constexpr int kRed = 24;
    static constexpr int kGreen = 16;
    static constexpr int kBlue = 8;
    static constexpr int kAlpha = 0;
    // Operators that work on every channel loop over this table. A shift missing here would leave
    // its channel at 0 in a newly built result and unchanged in an in-place operation.
    static constexpr int kChannels[4] = {kRed, kGreen, kBlue, kAlpha};

    // Arguments are not masked, so each must fit in 8 bits or it spills into the channel above.
    static uint32_t Pack(uint32_t hi, uint32_t b2, uint32_t b1, uint32_t lo)
    {
        return (hi << 24) | (b2 << 16) | (b1 << 8) | lo;
    }
    uint32_t GetChannel(int shift) const { return (iRGBA >> shift) & 0xFFu; }
    uint32_t GetR() const { return GetChannel(kRed); }
    uint32_t GetG() const { return GetChannel(kGreen); }
    uint32_t GetB() const { return GetChannel(kBlue); }
    uint32_t GetA() const { return GetChannel(kAlpha); }
    // Clears the channel's byte, then writes the new one. A value over 255 loses its high bits
    // instead of saturating (300 would store 44), so callers limit it first.
    GFXColor &SetChannel(int shift, uint32_t value)
    {
        iRGBA = (iRGBA & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
        return *this;
    }
    GFXColor &ScaleChannel(int shift, float f)
    {
        // Regrouping these factors can change the rounding, and truncation turns a result just
        // under a whole number into the byte below. A channel of 200 scaled by 1.5 reaches 300 and
        // is stored as 255.
        return SetChannel(shift, FloatToByte(ByteToFloat(GetChannel(shift)) * 255.0f * f / 255.0f));
    }

    uint32_t iRGBA;
};

} // namespace Tovarin::EngineCore
