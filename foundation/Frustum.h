#pragma once

#include "foundation/Box.h"
#include "foundation/Cylinder.h"
#include "foundation/Matrix44.h"
#include "foundation/Plane.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The points within a radius of a segment; the shadow code builds one along
// a light's direction for IntersectFast.
class Capsule
{
public:
    Capsule() : vStart(0.0f, 0.0f, 0.0f), vEnd(0.0f, 0.0f, 0.0f), fRadius(0.0f) {}
    Capsule(Vector3 const &start, Vector3 const &end, float radius)
        : vStart(start), vEnd(end), fRadius(radius)
    {
    }

    Vector3 vStart;
    Vector3 vEnd;
    float fRadius;
};

// Convex volume of six planes whose normals point inside, made from a
// view-projection matrix. Every test visits the planes in index order and
// stops at the first plane that rejects; touching a plane from outside
// counts as outside.
class Frustum
{
public:
    // Planes in index order, as clip-space conditions.
    enum PlaneIndex : uint8_t
    {
        Right = 0,  // x <= w
        Left = 1,   // x >= -w
        Bottom = 2, // y >= -w
        Top = 3,    // y <= w
        Far = 4,    // z <= w
        Near = 5,   // z >= -w
        PlaneCount = 6
    };

    // Results of Intersect.
    enum Result : uint8_t
    {
        Outside = 0,
        Intersecting = 1,
        Inside = 2
    };

    Frustum() = default;
    explicit Frustum(Matrix44 const &m) { Setup(m); }
    // The frustum of b * a: a is applied first.
    Frustum(Matrix44 const &a, Matrix44 const &b) { Setup(a, b); }

    void Setup(Matrix44 const &m);
    void Setup(Matrix44 const &a, Matrix44 const &b) { Setup(b * a); }

    Plane &GetPlane(uint8_t i) { return aPlanes[i]; }
    Plane const &GetPlane(uint8_t i) const { return aPlanes[i]; }
    void SetPlane(uint8_t i, Plane const &plane) { aPlanes[i] = plane; }

    // Moves the frustum by m; inverse, when given, must be m's inverse.
    void Transform(Matrix44 const &m, Matrix44 const *inverse);

    bool IsInside(Vector3 const &p, float radius) const;
    bool IsInside(Vector3 const &p) const { return IsInside(p, 0.0f); }
    bool IntersectFast(Sphere const &s) const;
    uint8_t Intersect(Sphere const &s) const;
    bool IntersectFast(Box const &b) const;
    uint8_t Intersect(Box const &b) const;
    bool IntersectFast(Capsule const &c) const;
    // Outside (0) or Intersecting (1); never Inside.
    uint8_t Intersect(Cylinder const &c) const;
    bool IntersectFast(Cylinder const &c) const { return Intersect(c) != Outside; }

private:
    Plane aPlanes[PlaneCount];
};

} // namespace Tovarin::EngineCore
