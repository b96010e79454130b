#pragma once

namespace Tovarin::EngineCore {

// A part of the screen in the unit square: origin and size.
struct GFXViewport
{
    float fX = 0.0f;
    float fY = 0.0f;
    float fWidth = 1.0f;
    float fHeight = 1.0f;
};

} // namespace Tovarin::EngineCore
