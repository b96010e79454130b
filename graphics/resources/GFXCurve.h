#pragma once

#include "foundation/Curve3.h"
#include "foundation/GFXColor.h"
#include "graphics/resources/GFXRenderable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A 3D curve an object's shape carries and the device draws as a coloured
// line strip: the colour runs from the start colour at the first point to
// the end colour at the last. A new curve has no points (nothing to draw)
// and is opaque white at both ends.
class GFXCurve : public GFXRenderable, public Curve3
{
public:
    GFXCurve() = default;
    GFXCurve(GFXCurve const &) = default;
    GFXCurve &operator=(GFXCurve const &) = default;
    ~GFXCurve() override = default;

    GFXColor GetStartColor() const { return oStartColor; }
    void SetStartColor(GFXColor color) { oStartColor = color; }
    GFXColor GetEndColor() const { return oEndColor; }
    void SetEndColor(GFXColor color) { oEndColor = color; }

    // Two values kept with the curve and copied with it; the drawing does
    // not read them.
    uint8_t GetUserByte(uint32_t i) const { return aUserBytes[i & 1]; }
    void SetUserByte(uint32_t i, uint8_t value) { aUserBytes[i & 1] = value; }
    int16_t GetUserValue() const { return iUserValue; }
    void SetUserValue(int16_t value) { iUserValue = value; }

private:
    GFXColor oStartColor = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
    GFXColor oEndColor = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
    uint8_t aUserBytes[2] = {0, 0};
    int16_t iUserValue = 0;
};

} // namespace Tovarin::EngineCore
