/*
 * Tests the segment from vOrigin to vEndPoint against triangles, planes, spheres and boxes, and
 * holds further tests for cylinders and another ray. The triangle overloads all end in the one
 * that takes a normal and d2; the others work out the normal, drop the distance, or both. On a
 * triangle, plane, sphere or box hit, d2 is the squared distance from vOrigin, and it is compared
 * with the squared segment length to refuse hits past the end. Read d2 only after a true result,
 * since some failing paths write it too.
 */
#include "foundation/Ray3.h"

#include <cfloat>

namespace Tovarin::EngineCore {

namespace {

// 0.9999999999 rounds to 1 in single precision: only an axis exactly
// parallel to the line takes the parallel branch.
constexpr float kParallel = 0.9999999999f;

// The segment's interval on one axis lies wholly outside the triangle's.
bool IsOutsideOnAxis(float a, float b, float t0, float t1, float t2)
{
    float lo = Math::Min(a, b);
    float hi = Math::Max(a, b);
    return hi < Math::Min(t0, t1, t2) || lo > Math::Max(t0, t1, t2);
}

Vector3 ComputeTriangleNormal(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2)
{
    // The order of the points fixes the side the normal faces: (0,0,0), (1,0,0), (0,1,0) gives +z.
    // The edge tests in Intersect depend on this same winding.
    return (p1 - p0).Normalized().CrossProduct((p2 - p1).Normalized()).Normalized();
}

// One Liang-Barsky step; false when the line leaves the slab for good.
// changed is set when the step narrows the interval.
bool ClipSlab(float denom, float numer, float &t0, float &t1, bool &changed)
{
    // A step keeps the t for which numer <= denom * t. A positive denom makes that a lower bound,
    // which can only raise t0; a negative one makes it an upper bound, which can only lower t1.
    // The division waits until the bound is known to move.
    if (denom > 0.0f) {
        if (numer > denom * t1) {
            return false;
        }
        if (numer > denom * t0) {
            t0 = numer / denom;
            changed = true;
        }
        return true;
    }
    if (denom < 0.0f) {
        if (numer > denom * t0) {
            return false;
        }
        if (numer > denom * t1) {
            t1 = numer / denom;
            changed = true;
        }
        return true;
    }
    // The line runs parallel to this face, so the condition holds for all t or for none.
    return numer <= 0.0f;
}

} // namespace

float Ray3::SqrDistTo(Vector3 const &p) const
{
    Vector3 dir = GetDirection();
    float s = dir.DotProduct(p - vOrigin);
    // Clamped at the origin only, not at vEndPoint. From the origin along +x, the point (3,4,0)
    // gives s = 3 and a result of 16; (-3,4,0) gives s = -3, so the origin is nearest and the
    // result is 25.
    Vector3 nearest = s > 0.0f ? vOrigin + dir * s : vOrigin;
    return nearest.SqrDistTo(p);
}

bool Ray3::Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &normal,
                     float &d2, bool cull) const
{
    // A cheap rejection before the plane arithmetic. The comparisons are strict, so a segment that
    // just touches the triangle's bounds goes on to the full test.
    for (int axis = 0; axis < 3; ++axis) {
        if (IsOutsideOnAxis(vOrigin[axis], vEndPoint[axis], p0[axis], p1[axis], p2[axis])) {
            return false;
        }
    }
    Vector3 D = vEndPoint - vOrigin;
    float denom = normal.DotProduct(D);
    // A positive denom means the segment runs the same way as the normal, so culling drops hits
    // from behind.
    if (cull && denom > Math::kSmall) {
        return false;
    }
    // Keeps the division below away from zero. D is not normalised, so a very short segment is
    // refused here as well.
    if (Math::Abs(denom) < Math::kSmall) {
        return false;
    }
    float t = (normal.DotProduct(p0) - normal.DotProduct(vOrigin)) / denom;
    if (t <= -Math::kSmall) {
        return false;
    }
    Vector3 hit = vOrigin + D * t;
    d2 = hit.SqrDistTo(vOrigin);
    if (D.SqrLength() < d2) {
        return false;
    }
    // Each edge test is non-negative on the inner side when the normal agrees with the winding p0,
    // p1, p2. A caller passing the opposite normal would have interior hits refused.
    if (normal.DotProduct((p0 - p1).CrossProduct(p0 - hit)) < -Math::kSmall) {
        return false;
    }
    if (normal.DotProduct((p1 - p2).CrossProduct(p1 - hit)) < -Math::kSmall) {
        return false;
    }
    return normal.DotProduct((p2 - p0).CrossProduct(p2 - hit)) >= -Math::kSmall;
}

bool Ray3::Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, float &d2, bool cull) const
{
    return Intersect(p0, p1, p2, ComputeTriangleNormal(p0, p1, p2), d2, cull);
}

bool Ray3::Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &normal,
                     bool cull) const
{
    float d2;
    return Intersect(p0, p1, p2, normal, d2, cull);
}

bool Ray3::Intersect(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, bool cull) const
{
    float d2;
    return Intersect(p0, p1, p2, ComputeTriangleNormal(p0, p1, p2), d2, cull);
}

bool Ray3::Intersect(Plane const &plane, float &d2, bool cull) const
{
    Vector3 D = vEndPoint - vOrigin;
    float denom = plane.GetNormal().DotProduct(D);
    if (cull && denom > Math::kSmall) {
        return false;
    }
    if (Math::Abs(denom) < Math::kSmall) {
        return false;
    }
    // With the origin 2 above the plane and D 4 straight down, denom is -4, t is 0.5 and d2 is 4,
    // within the squared length of 16.
    float t = -plane.ComputePointDistance(vOrigin) / denom;
    if (t <= -Math::kSmall) {
        return false;
    }
    d2 = (D * t).SqrLength();
    return D.SqrLength() >= d2;
}

bool Ray3::Intersect(Sphere const &sphere) const
{
    float d2;
    return Intersect(sphere, d2);
}

bool Ray3::Intersect(Sphere const &sphere, float &d2) const
{
    Vector3 L = sphere.GetCenter() - vOrigin;
    float l2 = L.SqrLength();
    float r2 = sphere.GetRadius() * sphere.GetRadius();
    // An origin strictly inside counts as a hit at distance zero, whatever the segment's length.
    if (r2 > l2) {
        d2 = 0.0f;
        return true;
    }
    float tca = L.DotProduct(GetDirection());
    if (tca < 0.0f) {
        d2 = FLT_MAX;
        return false;
    }
    // The squared radius less the squared distance from the centre to the line. For a centre 5
    // straight ahead and radius 3 this is 9 - 25 + 25 = 9, so t is 2 and d2 is 4. A line that only
    // grazes the sphere gives 0 and misses.
    float disc = r2 - l2 + tca * tca;
    if (!(disc > 0.0f)) {
        d2 = FLT_MAX;
        return false;
    }
    float t = tca - Math::Sqrt(disc);
    d2 = t * t;
    return GetSqrLength() >= d2;
}

bool Ray3::Intersect(Box const &box, float &d2) const
{
    float length = GetLength();
    Vector3 D = GetDirection() * length;
    Vector3 half = box.GetSize() * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        // Gives a flat box a little thickness, so its two faces on that axis do not coincide.
        half[axis] = Math::Max(half[axis], Math::kEpsilon);
    }
    Vector3 P = vOrigin - box.GetCenter();

    float t0 = 0.0f;
    float t1 = FLT_MAX;
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis) {
        // The first call bounds t by the face at -half, the second by the face at +half. With P =
        // -3, D = 4 and half = 1, they set t0 to 0.5 and t1 to 1.
        if (!ClipSlab(D[axis], -P[axis] - half[axis], t0, t1, changed) ||
            !ClipSlab(-D[axis], P[axis] - half[axis], t0, t1, changed)) {
            return false;
        }
    }
    // A zero-length segment narrows nothing: it is never a hit.
    if (!changed) {
        return false;
    }
    // t0 is a fraction of the segment, so length turns it into a distance. It stays 0 when the
    // origin is inside the box.
    d2 = t0 > 0.0f ? Math::Sqr(t0 * length) : 0.0f;
    return d2 <= length * length;
}

bool Ray3::Intersect(Cylinder const &cylinder) const
{
    // An orthonormal frame (U, V, W) with W along the axis.
    Vector3 W = cylinder.GetAxis();
    Vector3 U;
    // Building U from the larger of W.x and W.y, together with W.z, keeps the root's argument
    // above zero for any non-zero axis.
    if (Math::Abs(W.y) <= Math::Abs(W.x)) {
        float k = Math::RSqrt(W.x * W.x + W.z * W.z);
        U.Set(-W.z * k, 0.0f, W.x * k);
    } else {
        float k = Math::RSqrt(W.y * W.y + W.z * W.z);
        U.Set(0.0f, W.z * k, -W.y * k);
    }
    Vector3 V = W.CrossProduct(U);

    Vector3 dir = GetDirection();
    float du = dir.DotProduct(U), dv = dir.DotProduct(V), dw = dir.DotProduct(W);
    Vector3 P = vOrigin - cylinder.GetCenter();
    float pu = P.DotProduct(U), pv = P.DotProduct(V), pw = P.DotProduct(W);
    float h = cylinder.GetLength() * 0.5f;
    float r2 = cylinder.GetSqrRadius();

    if (Math::Abs(dw) >= kParallel) {
        return pu * pu + pv * pv <= r2;
    }
    // Half-b form of the quadratic a*t*t + 2*b*t + c = 0 for where the line meets the side
    // surface. Lines along the axis have to be dealt with first, because a falls to zero there and
    // the roots divide by it.
    float a = du * du + dv * dv;
    float b = pu * du + pv * dv;
    float c = pu * pu + pv * pv - r2;
    if (Math::Abs(dw) <= Math::kSmall) {
        if (Math::Abs(pw) > h) {
            return false;
        }
        return b * b - a * c >= 0.0f;
    }

    float tTop = (h - pw) / dw;
    float tBottom = (-h - pw) / dw;
    int hits = 0;
    if (Math::Sqr(pu + tTop * du) + Math::Sqr(pv + tTop * dv) <= r2) {
        ++hits;
    }
    if (Math::Sqr(pu + tBottom * du) + Math::Sqr(pv + tBottom * dv) <= r2) {
        ++hits;
    }
    // Crossing both caps within the radius settles the matter without solving for the side.
    if (hits >= 2) {
        return true;
    }
    float lo = Math::Min(tTop, tBottom);
    float hi = Math::Max(tTop, tBottom);
    float disc = b * b - a * c;
    if (disc > 0.0f) {
        float root = Math::Sqrt(disc);
        float roots[2] = {(-b - root) / a, (-b + root) / a};
        for (float t : roots) {
            // A side crossing counts only between the two cap planes, which lo and hi bound
            // whichever way the line runs.
            if (hits < 2 && t >= lo && t <= hi) {
                ++hits;
            }
        }
    } else if (disc == 0.0f) {
        float t = -b / a;
        if (t >= lo && t <= hi) {
            ++hits;
        }
    }
    return hits > 0;
}

bool Ray3::Intersect(Cylinder const &cylinder, float &d2) const
{
    if (!Intersect(cylinder)) {
        return false;
    }
    d2 = vOrigin.SqrDistTo(cylinder.GetCenter());
    return true;
}

bool Ray3::Intersect(Ray3 const &other, float &v) const
{
    Vector3 d1 = GetDirection();
    Vector3 d2 = other.GetDirection();
    float length2 = d1.SqrLength();
    if (length2 < Math::kEpsilon) {
        return false;
    }
    Vector3 w = other.vOrigin - vOrigin;
    v = w.DotProduct(d2.CrossProduct(d1)) / length2;
    return true;
}

} // namespace Tovarin::EngineCore
