// Temporary: grass and ocean drawing, built next.
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXDevice::DrawGrassBegin() { return false; }
// Temporary: replaced by the real definition.
bool GFXDevice::DrawGrass(GFXEntityAnchor const *, uint32_t, GFXTexture *, float, float, float, uint8_t)
{
    return true;
}
// Temporary: replaced by the real definition.
bool GFXDevice::DrawGrassEnd() { return true; }
// Temporary: replaced by the real definition.
bool GFXDevice::DrawOcean(GFXTexture *, float, float, float, bool, GFXColor const &, float, GFXColor const &,
                          GFXTexture *, GFXTexture *, GFXTexture *, Vector2 const &, float, GFXTexture *,
                          Vector2 const &, float, float, float, float, float, float, float, bool)
{
    return true;
}

} // namespace Tovarin::EngineCore
