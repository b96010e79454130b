#pragma once

#include "foundation/Math.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Oriented plane: the points p with normal . p + d = 0. The signed distance
// normal . p + d is positive on the side the normal points to. The setters
// keep the normal of unit length (or zero for a degenerate normal).
class Plane
{
public:
    // Where a point lies, with the engine tolerance as the plane's thickness.
    enum Side : uint8_t
    {
        OnPlane = 0,
        InFront = 1,
        Behind = 2
    };

    Plane() : vNormal(0.0f, 1.0f, 0.0f), fDistToOrigin(0.0f) {}
    Plane(Vector3 const &normal, Vector3 const &point) { Set(normal, point); }
    Plane(Vector3 const &normal, float d) { Set(normal, d); }

    // The plane through the point; the normal is normalised.
    Plane &Set(Vector3 const &normal, Vector3 const &point)
    {
        vNormal = normal;
        vNormal.Normalize();
        fDistToOrigin = -point.DotProduct(vNormal);
        return *this;
    }
    // A normal that is not of unit length scales d with it, so that the
    // plane stays the same set of points.
    Plane &Set(Vector3 const &normal, float d);

    Vector3 const &GetNormal() const { return vNormal; }
    float GetDistToOrigin() const { return fDistToOrigin; }

    float ComputePointDistance(Vector3 const &p) const { return vNormal.DotProduct(p) + fDistToOrigin; }
    Side ComputePointSide(Vector3 const &p) const
    {
        float distance = ComputePointDistance(p);
        if (distance > Math::kEpsilon) {
            return InFront;
        }
        if (distance < -Math::kEpsilon) {
            return Behind;
        }
        return OnPlane;
    }
    // The point shared by this plane and b and c; false (out untouched) when
    // the three do not meet in a single point.
    bool ComputeIntersectionPoint(Plane const &b, Plane const &c, Vector3 &out) const;

    // Moves the plane by f along its normal.
    Plane &TranslateAlongNormal(float f)
    {
        fDistToOrigin -= f;
        return *this;
    }
    // The same plane, facing the other way.
    Plane &InvertNormal()
    {
        vNormal = -vNormal;
        fDistToOrigin = -fDistToOrigin;
        return *this;
    }

private:
    Vector3 vNormal;
    float fDistToOrigin;
};

} // namespace Tovarin::EngineCore
