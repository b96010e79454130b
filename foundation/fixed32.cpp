#include "foundation/fixed32.h"

namespace Tovarin::EngineCore {

namespace {

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

int32_t WithSign(uint32_t magnitude, bool bNegative)
{
    return static_cast<int32_t>(bNegative ? 0u - magnitude : magnitude);
}

} // namespace

int32_t fixed32::Multiply(int32_t x, int32_t y)
{
    if ((y & 0xFFFF) == 0) {
        // A whole-number factor: its integer part as a signed 16-bit number.
        return Mul(x, static_cast<int16_t>(static_cast<uint32_t>(y) >> 16));
    }
    uint32_t X = Magnitude(x), Y = Magnitude(y);
    uint32_t xh = X >> 16, xl = X & 0xFFFFu;
    uint32_t yh = Y >> 16, yl = Y & 0xFFFFu;
    uint32_t magnitude = ((xl * yl) >> 16) + xl * yh + xh * yl + ((xh * yh) << 16);
    return WithSign(magnitude, (x < 0) != (y < 0));
}

int32_t fixed32::Divide(int32_t x, int32_t y)
{
    if (y == 0) {
        return x == 0 ? 0 : (x < 0 ? -0x7FFFFFFF : 0x7FFFFFFF);
    }
    uint32_t X = Magnitude(x), Y = Magnitude(y);
    uint32_t q = X / Y;
    uint32_t r = X % Y;
    // Keep r * 65536 within 32 bits, at the cost of the fraction's precision.
    while (r > 0xFFFFu) {
        r >>= 1;
        Y >>= 1;
    }
    uint32_t magnitude = (q << 16) + (r << 16) / Y;
    return WithSign(magnitude, (x < 0) != (y < 0));
}

} // namespace Tovarin::EngineCore
