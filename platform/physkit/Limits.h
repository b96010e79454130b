#pragma once

// What the kit lets reach ODE, which stops the process on values it cannot
// take: a non-finite body state (the step's quaternion normalisation,
// dxNormalize4), a ray without a direction (dNormalize3), a box with a
// negative or non-finite size (dxBox), a mass without positive mass and
// inertia (dBodySetMass), a step that is not positive (dWorldQuickStep).

#include "platform/physkit/PKMath.h"

namespace PK {

// How far from the origin, on each axis, a body's centre of mass, a static
// mesh's vertex, a segment test's end or a body-space offset may lie. The
// kit's collision space is ODE's quadtree over +-World::kSpaceHalfSize: a
// geom beyond its blocks stays in the root block, which the quadtree takes,
// and it asserts on nothing finite. The bound comes from precision: OPCODE's
// trimesh collider, under the suspension lines and the box contacts, works
// in single precision, as does the kit, and past 2^24 a float no longer
// holds a unit step, so a body there has no meaningful contact left.
constexpr float kMaxCoordinate = 16777216.0f;

// A suspension line at least this long keeps a direction when it is turned
// into world space in single precision: ODE's ray asserts on a zero one.
constexpr float kMinLineLength = 1.0e-6f;

inline bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Finite and within kMaxCoordinate on each axis (a NaN fails the test).
inline bool InRange(Vector3 v)
{
    return std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
           std::fabs(v.z) <= kMaxCoordinate;
}

// A box ODE can size and weigh: its centre in range, its half sizes above
// 0 and in range.
inline bool IsSoundBox(Vector3 centre, Vector3 halfSize)
{
    return InRange(centre) && InRange(halfSize) && halfSize.x > 0.0f && halfSize.y > 0.0f &&
           halfSize.z > 0.0f;
}

// A suspension line in range and long enough to keep its direction.
inline bool IsSoundLine(Vector3 start, Vector3 end)
{
    return InRange(start) && InRange(end) && Length(end - start) >= kMinLineLength;
}

inline bool IsSoundMass(float mass) { return std::isfinite(mass) && mass > 0.0f; }

} // namespace PK
