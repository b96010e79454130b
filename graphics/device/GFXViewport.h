#pragma once

#include <cmath>

namespace Tovarin::EngineCore {

// A part of the screen in the unit square: origin and size.
struct GFXViewport
{
    float fX = 0.0f;
    float fY = 0.0f;
    float fWidth = 1.0f;
    float fHeight = 1.0f;

    // The whole unit square, within 1e-6.
    bool HasFullArea() const
    {
        return std::fabs(fX) < 1e-6f && std::fabs(fY) < 1e-6f && std::fabs(fWidth - 1.0f) < 1e-6f &&
               std::fabs(fHeight - 1.0f) < 1e-6f;
    }
    // Width or height below 1e-6.
    bool HasNullArea() const { return fWidth < 1e-6f || fHeight < 1e-6f; }
};

} // namespace Tovarin::EngineCore
