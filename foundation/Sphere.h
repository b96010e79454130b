#pragma once

#include "foundation/Math.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

class Box;

// Bounding sphere of meshes, objects and scene parts. The radius is not kept
// non-negative; an empty sphere (radius 0 at the origin) acts as a point.
class Sphere
{
public:
    Sphere() : vCenter(0.0f, 0.0f, 0.0f), fRadius(0.0f) {}
    Sphere(Vector3 const &center, float radius) : vCenter(center), fRadius(radius) {}

    void Reset()
    {
        vCenter.SetNull();
        fRadius = 0.0f;
    }

    Vector3 &GetCenter() { return vCenter; }
    Vector3 const &GetCenter() const { return vCenter; }
    void SetCenter(Vector3 const &center) { vCenter = center; }
    float GetRadius() const { return fRadius; }
    void SetRadius(float radius) { fRadius = radius; }

    // Grows the radius to reach the point; the centre never moves.
    void Extend(Vector3 const &point)
    {
        float d2 = vCenter.SqrDistTo(point);
        if (fRadius * fRadius < d2) {
            fRadius = Math::Sqrt(d2);
        }
    }
    // Centres the sphere in the box bounding both spheres' boxes, with the
    // box's largest half-extent as radius. The result need not contain both.
    void Extend(Sphere const &other);

    // Spheres that only touch do not intersect.
    bool Intersect(Sphere const &other) const
    {
        float reach = fRadius + other.fRadius;
        return reach * reach > vCenter.SqrDistTo(other.vCenter);
    }

    // True when the box comes within the radius of the centre (touching
    // counts). Defined with Box, in foundation/Box.h.
    static bool IntersectBox(Sphere const &s, Box const &b);

private:
    Vector3 vCenter;
    float fRadius;
};

} // namespace Tovarin::EngineCore
