#pragma once

#include "foundation/Box.h"
#include "foundation/Cylinder.h"
#include "foundation/Plane.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// Directed segment from an origin to an end point, as picking, sensors,
// colliders and script ray casts use it. The Intersect members that take a
// float & report a squared distance in world units, so that callers can
// compare the hits of different shapes and keep the nearest.
class Ray3
{
public:
    Ray3() : vOrigin(0.0f, 0.0f, 0.0f), vEndPoint(0.0f, 0.0f, 0.0f) {}
    Ray3(Vector3 const &origin, Vector3 const &end) : vOrigin(origin), vEndPoint(end) {}
    // The direction is used as given, not normalised.
    Ray3(Vector3 const &origin, Vector3 const &direction, float length)
        : vOrigin(origin), vEndPoint(origin + direction * length)
    {
    }

    Vector3 const &GetOrigin() const { return vOrigin; }
    Vector3 const &GetEndPoint() const { return vEndPoint; }
    void SetOrigin(Vector3 const &origin) { vOrigin = origin; }
    void SetEndPoint(Vector3 const &end) { vEndPoint = end; }
    Vector3 GetDirection() const { return (vEndPoint - vOrigin).Normalized(); }
    float GetLength() const { return (vEndPoint - vOrigin).Length(); }
    float GetSqrLength() const { return (vEndPoint - vOrigin).SqrLength(); }
    // Keeps the direction; a zero-length ray stays at its origin.
    void SetLength(float length) { vEndPoint = vOrigin + GetDirection() * length; }
    Ray3 GetInverse() const { return Ray3(vEndPoint, vOrigin); }

    // Distance to the half-line from the origin through the end point (not
    // clamped at the end point).
    float SqrDistTo(Vector3 const &p) const;
    float DistTo(Vector3 const &p) const { return Math::Sqrt(SqrDistTo(p)); }

    // Triangle p0, p1, p2 with its normal, which must agree with the winding
    // p0 -> p1 -> p2. With cull set, a segment running the way the normal
    // points never hits. d2 is written once the plane is crossed ahead of
    // the origin, even when the result is false.
    bool Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &normal, float &d2,
                   bool cull) const;
    bool Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, float &d2, bool cull) const;
    bool Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &normal,
                   bool cull) const;
    bool Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, bool cull) const;
    bool Intersect(Plane const &plane, float &d2, bool cull) const;
    // d2 is 0 when the origin is inside, FLT_MAX when the sphere is missed.
    bool Intersect(Sphere const &sphere) const;
    bool Intersect(Sphere const &sphere, float &d2) const;
    // d2 is 0 when the origin is inside; a flat box is still hit.
    bool Intersect(Box const &box, float &d2) const;
    // The whole line through the segment is tested, so hits before the
    // origin or past the end point count. d2 is the squared distance from
    // the origin to the cylinder's centre.
    bool Intersect(Cylinder const &cylinder) const;
    bool Intersect(Cylinder const &cylinder, float &d2) const;
    // Always true unless this ray has zero length; v is the signed triple
    // product of the offset between the origins and the two directions.
    bool Intersect(Ray3 const &other, float &v) const;

private:
    Vector3 vOrigin;
    Vector3 vEndPoint;
};

} // namespace Tovarin::EngineCore
