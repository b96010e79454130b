#pragma once

#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// A vertex of one position, one normal and two texture coordinate pairs
// (40 bytes).
struct GFXVertexV1N1T2
{
    Vector3 vPosition;
    Vector3 vNormal;
    Vector2 aTexCoords[2];
};
static_assert(sizeof(GFXVertexV1N1T2) == 40);

} // namespace Tovarin::EngineCore
