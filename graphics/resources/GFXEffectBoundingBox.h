#pragma once

#include "foundation/Box.h"

namespace Tovarin::EngineCore {

// Moves the box an effect instance keeps towards the box just measured:
// sides that move outward are taken at once, sides that move inward follow
// by `blend` of the way (1 snaps), so a shrinking effect's box follows it
// gradually frame after frame.
inline void GFXEffectBlendBoundingBox(Box &held, Box const &fresh, float blend)
{
    auto follow = [blend](float old, float now, bool inward) {
        return inward ? old + blend * (now - old) : now;
    };
    Vector3 const &oldMin = held.GetMin();
    Vector3 const &oldMax = held.GetMax();
    Vector3 mn = fresh.GetMin();
    Vector3 mx = fresh.GetMax();
    mn.x = follow(oldMin.x, mn.x, mn.x > oldMin.x);
    mn.y = follow(oldMin.y, mn.y, mn.y > oldMin.y);
    mn.z = follow(oldMin.z, mn.z, mn.z > oldMin.z);
    mx.x = follow(oldMax.x, mx.x, mx.x < oldMax.x);
    mx.y = follow(oldMax.y, mx.y, mx.y < oldMax.y);
    mx.z = follow(oldMax.z, mx.z, mx.z < oldMax.z);
    held.Set(mn, mx);
}

} // namespace Tovarin::EngineCore
