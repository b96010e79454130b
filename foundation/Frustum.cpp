/*
 * Builds six planes from a matrix and tests points and shapes against them. The planes must be
 * filled by Setup or SetPlane before Transform moves them or a test reads them. Each test compares
 * signed distances, positive on the inner side, with the shape's reach. A shape that no single
 * plane rejects is accepted, even when it lies just outside where two planes meet.
 */
#include "foundation/Frustum.h"

namespace Tovarin::EngineCore {

namespace {

// The signed distance of the box corner farthest along the normal (the
// largest over all eight corners) and of the nearest one (the smallest).
void ComputeBoxExtremes(Plane const &plane, Box const &b, float &largest, float &smallest)
{
    Vector3 const &n = plane.GetNormal();
    Vector3 far, near;
    for (int axis = 0; axis < 3; ++axis) {
        // Distance adds up axis by axis, so each normal component's sign picks its coordinate: for
        // (0.6, -0.8, 0) the far corner is max x, min y, max z.
        bool positive = n[axis] >= 0.0f;
        far[axis] = positive ? b.GetMax()[axis] : b.GetMin()[axis];
        near[axis] = positive ? b.GetMin()[axis] : b.GetMax()[axis];
    }
    largest = plane.ComputePointDistance(far);
    smallest = plane.ComputePointDistance(near);
}

} // namespace

void Frustum::Setup(Matrix44 const &matrix)
{
    float const *m = matrix.m;
    // Row 3 plus or minus rows 0, 1 and 2 of the matrix.
    Vector3 w(m[3], m[7], m[11]);
    Vector3 x(m[0], m[4], m[8]);
    Vector3 y(m[1], m[5], m[9]);
    Vector3 z(m[2], m[6], m[10]);
    // Each clip condition becomes a sum that is not negative inside: x <= w turns into w - x >= 0.
    // The identity matrix gives Right the normal (-1, 0, 0) and distance 1.
    aPlanes[Right].Set(w - x, m[15] - m[12]);
    aPlanes[Left].Set(w + x, m[15] + m[12]);
    aPlanes[Bottom].Set(w + y, m[15] + m[13]);
    aPlanes[Top].Set(w - y, m[15] - m[13]);
    aPlanes[Far].Set(w - z, m[15] - m[14]);
    aPlanes[Near].Set(w + z, m[15] + m[14]);
}

void Frustum::Transform(Matrix44 const &m, Matrix44 const *inverse)
{
    Matrix44 normalMatrix = inverse != nullptr ? *inverse : m;
    if (inverse == nullptr) {
        normalMatrix.Invert();
    }
    // The inverse transpose keeps normals perpendicular to their planes when m scales the axes
    // unequally.
    normalMatrix.Transpose();
    for (Plane &plane : aPlanes) {
        // With a unit normal this point lies on the plane: normal (1, 0, 0) and distance -2 give
        // (2, 0, 0), and a shift of 3 along x makes the distance -5.
        Vector3 q = plane.GetNormal() * -plane.GetDistToOrigin();
        Vector3 moved = m.TransformVector44(q);
        Vector3 normal = normalMatrix.TransformVector33(plane.GetNormal()).Normalized();
        plane.Set(normal, -normal.DotProduct(moved));
    }
}

bool Frustum::IsInside(Vector3 const &p, float radius) const
{
    for (Plane const &plane : aPlanes) {
        // A point exactly radius outside still passes, unlike in the sphere tests.
        if (plane.ComputePointDistance(p) < -radius) {
            return false;
        }
    }
    return true;
}

bool Frustum::IntersectFast(Sphere const &s) const
{
    for (Plane const &plane : aPlanes) {
        if (plane.ComputePointDistance(s.GetCenter()) <= -s.GetRadius()) {
            return false;
        }
    }
    return true;
}

uint8_t Frustum::Intersect(Sphere const &s) const
{
    bool inside = true;
    for (Plane const &plane : aPlanes) {
        float distance = plane.ComputePointDistance(s.GetCenter());
        if (distance <= -s.GetRadius()) {
            return Outside;
        }
        // The loop goes on, since a later plane may still reject the sphere.
        if (!(distance > s.GetRadius())) {
            inside = false;
        }
    }
    return inside ? Inside : Intersecting;
}

bool Frustum::IntersectFast(Box const &b) const
{
    for (Plane const &plane : aPlanes) {
        float largest, smallest;
        ComputeBoxExtremes(plane, b, largest, smallest);
        if (largest <= 0.0f) {
            return false;
        }
    }
    return true;
}

uint8_t Frustum::Intersect(Box const &b) const
{
    bool inside = true;
    for (Plane const &plane : aPlanes) {
        float largest, smallest;
        ComputeBoxExtremes(plane, b, largest, smallest);
        if (largest <= 0.0f) {
            return Outside;
        }
        if (!(smallest > 0.0f)) {
            inside = false;
        }
    }
    return inside ? Inside : Intersecting;
}

bool Frustum::IntersectFast(Capsule const &c) const
{
    float r2 = c.fRadius * c.fRadius;
    for (Plane const &plane : aPlanes) {
        float da = plane.ComputePointDistance(c.vStart);
        float db = plane.ComputePointDistance(c.vEnd);
        // Two ends beyond the radius on one side always exceed r2, but so can one close end: -1
        // and -10 with radius 2 give 10 > 4, so the nearer end decides.
        if (da * db > r2) {
            float nearer = Math::Abs(db) < Math::Abs(da) ? db : da;
            if (nearer < -c.fRadius) {
                return false;
            }
        }
    }
    return true;
}

uint8_t Frustum::Intersect(Cylinder const &c) const
{
    Vector3 center = c.GetCenter();
    Vector3 axis = c.GetAxis();
    float halfLength = c.GetLength() * 0.5f;
    for (Plane const &plane : aPlanes) {
        float distance = plane.ComputePointDistance(center);
        float cosine = Math::Abs(plane.GetNormal().DotProduct(axis));
        // The cylinder's reach along the normal: the half axis projected on
        // it plus the radius times the sine of the axis-to-normal angle.
        float reach = c.GetRadius();
        if (cosine >= Math::kEpsilon) {
            // Max keeps rounding from giving the root a negative number. Half length 2, radius 1
            // and cosine 0.6 reach 1.2 + 0.8 = 2.
            float sine = Math::Sqrt(Math::Max(0.0f, 1.0f - cosine * cosine));
            reach = halfLength * cosine + c.GetRadius() * sine;
        }
        if (distance + reach <= 0.0f) {
            return Outside;
        }
    }
    return Intersecting;
}

} // namespace Tovarin::EngineCore
