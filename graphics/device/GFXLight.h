#pragma once

#include "foundation/GFXColor.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A light as the renderer hands it to the device for one draw. The device
// keeps only a pointer: the renderer owns the record until it empties the
// device's light lists.
struct GFXLight
{
    enum LightType : uint16_t
    {
        kTypePoint = 1,
        kTypeDirectional = 2
    };
    enum Flag : uint16_t
    {
        // Lights only through its attenuation (its own queue list).
        kFlagAttenuationOnly = 0x100,
        // Stronger attenuation; such lights go to the front of their list.
        kFlagStrongAttenuation = 0x200,
        // Never lit per pixel.
        kFlagForcePerVertex = 0x400
    };

    // Every type other than directional is drawn as a point light.
    uint16_t iType = kTypePoint;
    uint16_t iFlags = 0;
    // World position of a point light, direction of a directional one.
    Vector3 vPosition = Vector3(0.0f, 0.0f, 0.0f);
    // 1 / range, 0 for a range of 0.
    float fInverseRange = 0.0f;
    // Colour with the intensity applied; black lights are never queued.
    GFXColor oColor;

    bool IsDirectional() const { return iType == kTypeDirectional; }
    bool HasFlag(Flag flag) const { return (iFlags & flag) != 0; }
};

} // namespace Tovarin::EngineCore
