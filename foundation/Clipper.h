#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Frustum.h"
#include "foundation/Plane.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// Clips planar polygons (convex or not) by a plane, by the six planes of a
// frustum or by the six faces of a box, keeping the side where the signed
// distance is positive. The work polygon is kept between calls, so repeated
// clipping allocates only when a polygon outgrows it. The input and output
// arrays must be different.
class Clipper
{
public:
    Clipper() = default;
    Clipper(Clipper const &) = delete;
    Clipper &operator=(Clipper const &) = delete;

    // True when out holds at least one corner.
    bool ClipPolygon(Plane const &plane, Array<Vector3> const &in, Array<Vector3> &out);
    // True when something is left after the six planes; when false, out is
    // not meaningful.
    bool ClipPolygon(Frustum const &frustum, Array<Vector3> const &in, Array<Vector3> &out);
    bool ClipPolygon(Box const &box, Array<Vector3> const &in, Array<Vector3> &out);

private:
    bool ClipBySixPlanes(Plane const *planes, Array<Vector3> const &in, Array<Vector3> &out);

    Array<Vector3> aWorkPolygon;
};

} // namespace Tovarin::EngineCore
