#pragma once

#include "foundation/Vector4.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class ObjectLightAttributes;

// The operations of the script light package on objects' light attributes,
// shared by its faces: which attributes a call reaches, colours as numbers
// from 0 to 1, and clip mask bits. Plain switches and the shadow clip
// rectangle go straight to the attributes GetLight gives.
class LightOps
{
public:
    // The light attributes of an object of the light kind; null for no
    // object and for any other object.
    static ObjectLightAttributes *GetLight(Object const *object);

    // Red, green and blue from 0 to 1, each times 255, truncated and kept
    // within 0..255; alpha becomes 255.
    static void SetColor(ObjectLightAttributes *light, float r, float g, float b);

    // One bit of the clip mask (the groups of objects the light lights).
    static void SetClipMaskBit(ObjectLightAttributes *light, uint32_t bit, bool value);
    static bool GetClipMaskBit(ObjectLightAttributes const *light, uint32_t bit);
    // The shadow clip rectangle (min x, min y, max x, max y); the whole view
    // (-1, -1, 1, 1) without a light.
    static Vector4 GetDynamicShadowsViewSpaceClipRectangle(ObjectLightAttributes const *light);
};

} // namespace Tovarin::EngineCore
