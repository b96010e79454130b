#pragma once

#include "foundation/GFXColor.h"
#include "foundation/Matrix44.h"

namespace Tovarin::EngineCore {

// One instance to draw, such as a plant of a terrain vegetation layer: a
// transform whose rows are the right, up and front axes and the position
// (fourth components 0, 0, 0, 1), and a colour whose alpha carries the fade.
struct GFXEntityAnchor
{
    Matrix44 mTransform;
    GFXColor oColor;
};

} // namespace Tovarin::EngineCore
