/*
 * Rescales a plane equation so that its normal has unit length, and solves three such equations
 * for their common point.
 */
#include "foundation/Plane.h"

namespace Tovarin::EngineCore {

Plane &Plane::Set(Vector3 const &normal, float d)
{
    vNormal = normal;
    fDistToOrigin = d;
    float length2 = normal.SqrLength();
    if (!Math::IsEqualEps(length2, 1.0f, Math::kEpsilon)) {
        // Normal (0, 2, 0) with d = -6 gives k = 0.5, so (0, 1, 0) with -3: still y = 3.
        float k = length2 > Math::kSmall ? 1.0f / Math::Sqrt(length2) : 0.0f;
        vNormal *= k;
        fDistToOrigin *= k;
    }
    return *this;
}

bool Plane::ComputeIntersectionPoint(Plane const &b, Plane const &c, Vector3 &out) const
{
    Vector3 const &na = vNormal;
    Vector3 const &nb = b.vNormal;
    Vector3 const &nc = c.vNormal;
    Vector3 bc = nb.CrossProduct(nc);
    float det = na.DotProduct(bc);
    // The determinant vanishes when two normals are parallel or all three lie in one plane.
    if (Math::Abs(det) < Math::kEpsilon) {
        return false;
    }
    Vector3 sum =
        bc * fDistToOrigin + nc.CrossProduct(na) * b.fDistToOrigin + na.CrossProduct(nb) * c.fDistToOrigin;
    out = sum * (-1.0f / det);
    return true;
}

} // namespace Tovarin::EngineCore
