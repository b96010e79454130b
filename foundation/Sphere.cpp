/*
 * Merges another bounding sphere into this one, working on each axis alone.
 */
#include "foundation/Sphere.h"

namespace Tovarin::EngineCore {

void Sphere::Extend(Sphere const &other)
{
    // Centres 0 and 4, both of radius 1, span -1 to 5: centre 2, radius 3.
    float radius = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float own = vCenter[axis];
        float theirs = other.vCenter[axis];
        float hi = Math::Max(own + fRadius, theirs + other.fRadius);
        float lo = Math::Min(own - fRadius, theirs - other.fRadius);
        float center = (lo + hi) * 0.5f;
        vCenter[axis] = center;
        radius = Math::Max(radius, Math::Abs(center - lo));
    }
    fRadius = radius;
}

} // namespace Tovarin::EngineCore
