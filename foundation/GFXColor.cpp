/*
 * Colour arithmetic done one channel at a time, alpha included. Scaling and modulation go through
 * floats and FloatToByte, while sums, differences and fades stay in integers and so need their own
 * limits.
 */
#include "foundation/GFXColor.h"

#include "foundation/Math.h"

namespace Tovarin::EngineCore {

GFXColor &GFXColor::operator*=(float f)
{
    for (int shift : kChannels) {
        ScaleChannel(shift, f);
    }
    return *this;
}

GFXColor GFXColor::operator*(float f) const
{
    GFXColor result;
    for (int shift : kChannels) {
        result.SetChannel(shift, FloatToByte(Math::Min(ByteToFloat(GetChannel(shift)) * f, 1.0f)));
    }
    return result;
}

GFXColor GFXColor::operator/(float f) const
{
    // Dividing by zero makes k infinite: a nonzero channel becomes 255, and a zero channel gives
    // not-a-number, which FloatToByte turns into 0.
    float k = 1.0f / f;
    GFXColor result;
    for (int shift : kChannels) {
        result.SetChannel(shift, FloatToByte(ByteToFloat(GetChannel(shift)) * k));
    }
    return result;
}

GFXColor GFXColor::operator*(GFXColor const &o) const
{
    GFXColor result;
    for (int shift : kChannels) {
        result.SetChannel(shift,
                          FloatToByte(ByteToFloat(GetChannel(shift)) * ByteToFloat(o.GetChannel(shift))));
    }
    return result;
}

GFXColor GFXColor::operator+(GFXColor const &o) const
{
    GFXColor result;
    for (int shift : kChannels) {
        uint32_t sum = GetChannel(shift) + o.GetChannel(shift);
        result.SetChannel(shift, sum > 255u ? 255u : sum);
    }
    return result;
}

GFXColor &GFXColor::operator-=(GFXColor const &o)
{
    for (int shift : kChannels) {
        uint32_t a = GetChannel(shift);
        uint32_t b = o.GetChannel(shift);
        // Comparing first keeps the unsigned difference from wrapping round.
        SetChannel(shift, a > b ? a - b : 0u);
    }
    return *this;
}

GFXColor &GFXColor::FadeToColor(GFXColor const &target, float t)
{
    if (!(t >= Math::kEpsilon)) { // also a t that is not a number
        return *this;
    }
    if (static_cast<double>(t) > 1.0 - static_cast<double>(Math::kEpsilon)) {
        iRGBA = target.iRGBA;
        return *this;
    }
    // A t of 0.5 gives k = 127, so 100 fading to 200 becomes 100 + 12700 / 255 = 149. Division
    // truncates toward zero, so the target is never overshot; a t under 1/255 moves nothing.
    int k = static_cast<int>(t * 255.0f);
    for (int shift : kChannels) {
        int c = static_cast<int>(GetChannel(shift));
        int difference = static_cast<int>(target.GetChannel(shift)) - c;
        SetChannel(shift, static_cast<uint32_t>(c + (k * difference) / 255));
    }
    return *this;
}

} // namespace Tovarin::EngineCore
