/*
 * Holds three adjacent floats with inline arithmetic, comparisons and the geometry built on them.
 * Compound operators go through Set and return this vector. Normalising and setting a length share
 * InverseLength, which turns vectors that are too short into zero instead of dividing by almost
 * nothing. The closest-point queries treat this vector as the query point; the triangle query runs
 * the segment query on each edge and keeps the nearest result.
 */
#pragma once

#include "foundation/Math.h"
#include "foundation/Vector2.h"

namespace Tovarin::EngineCore {

// Three single-precision components: positions, directions, sizes.
class Vector3
{
public:
    // The order and adjacency matter: the pointer conversions index from &x, and the Vector2 views
    // cover the first two floats.
    float x, y, z;

    Vector3() = default; // components left uninitialised
    Vector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    explicit Vector3(float s) : x(s), y(s), z(s) {}
    explicit Vector3(float const *p) : x(p[0]), y(p[1]), z(p[2]) {}

    Vector3 &Set(float fx, float fy, float fz)
    {
        x = fx;
        y = fy;
        z = fz;
        return *this;
    }
    Vector3 &Set(float const *p) { return Set(p[0], p[1], p[2]); }
    Vector3 &SetNull() { return Set(0.0f, 0.0f, 0.0f); }

    operator float *() { return &x; }
    // Gives indexing as well: v[2] reads z. The pointer is valid only while the vector lives.
    operator float const *() const { return &x; }
    // The x, y pair viewed in place.
    operator Vector2 &() { return *reinterpret_cast<Vector2 *>(this); }
    operator Vector2 const &() const { return *reinterpret_cast<Vector2 const *>(this); }

    Vector3 operator+() const { return *this; }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator+(Vector3 const &b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 operator-(Vector3 const &b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 operator*(Vector3 const &b) const { return Vector3(x * b.x, y * b.y, z * b.z); }
    Vector3 operator/(Vector3 const &b) const { return Vector3(x / b.x, y / b.y, z / b.z); }
    // The arguments are computed before Set writes anything, so b may be this same vector; the
    // other compound operators rely on the same order.
    Vector3 &operator+=(Vector3 const &b) { return Set(x + b.x, y + b.y, z + b.z); }
    Vector3 &operator-=(Vector3 const &b) { return Set(x - b.x, y - b.y, z - b.z); }
    Vector3 &operator*=(Vector3 const &b) { return Set(x * b.x, y * b.y, z * b.z); }
    Vector3 &operator/=(Vector3 const &b) { return Set(x / b.x, y / b.y, z / b.z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 &operator*=(float s) { return Set(x * s, y * s, z * s); }
    // Multiplies by the inverse without a guard, so s = 0 gives infinite or not-a-number
    // components.
    Vector3 operator/(float s) const { return *this * (1.0f / s); }
    Vector3 &operator/=(float s) { return *this *= 1.0f / s; }
    Vector3 &operator+=(float s) { return Set(x + s, y + s, z + s); }
    Vector3 &operator-=(float s) { return Set(x - s, y - s, z - s); }

    bool operator==(Vector3 const &b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(Vector3 const &b) const { return !(*this == b); }
    bool IsNull() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool IsNullEps() const
    {
        return Math::IsNullEps(x, Math::kEpsilon) && Math::IsNullEps(y, Math::kEpsilon) &&
               Math::IsNullEps(z, Math::kEpsilon);
    }
    bool IsUniform() const { return y == x && y == z; }
    bool IsUniformEps() const
    {
        // x and z are each compared with y but not with each other, so their difference may exceed
        // the tolerance a little.
        return Math::IsEqualEps(x, y, Math::kEpsilon) && Math::IsEqualEps(y, z, Math::kEpsilon);
    }
    bool IsEqualTo(Vector3 const &b, float eps) const
    {
        return Math::IsEqualEps(x, b.x, eps) && Math::IsEqualEps(y, b.y, eps) &&
               Math::IsEqualEps(z, b.z, eps);
    }
    // Compares the components as they are: the vector is not normalised first, and the direction
    // along the axis counts.
    bool IsEqualToXAxis(float eps) const { return IsEqualTo(Vector3(1.0f, 0.0f, 0.0f), eps); }
    bool IsEqualToYAxis(float eps) const { return IsEqualTo(Vector3(0.0f, 1.0f, 0.0f), eps); }
    bool IsEqualToZAxis(float eps) const { return IsEqualTo(Vector3(0.0f, 0.0f, 1.0f), eps); }

    float SqrLength() const { return x * x + y * y + z * z; }
    float Length() const { return Math::Sqrt(SqrLength()); }
    float DotProduct(Vector3 const &b) const { return x * b.x + y * b.y + z * b.z; }
    float SqrDistTo(Vector3 const &p) const { return (p - *this).SqrLength(); }
    float DistTo(Vector3 const &p) const { return (p - *this).Length(); }
    // Distance to the infinite line through a and b; not a number when a = b.
    float DistToLine(Vector3 const &a, Vector3 const &b) const
    {
        Vector3 d = b - a;
        // The foot of the perpendicular may lie outside a to b, as t is not clamped;
        // ClosestPointOnSegment is the bounded counterpart.
        float t = (*this - a).DotProduct(d) / d.DotProduct(d);
        return DistTo(a + d * t);
    }

    // A vector whose squared length is at most 1e-10 becomes zero.
    Vector3 &Normalize() { return *this *= InverseLength(); }
    // (0, 3, 4) set to length 10 is scaled by 0.2 * 10 = 2 and becomes (0, 6, 8). A vector too
    // short to have a direction becomes zero, not the requested length.
    Vector3 &SetLength(float length) { return *this *= InverseLength() * length; }
    Vector3 Normalized() const { return *this * InverseLength(); }

    // The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
    // swapped it gives (0, 0, -1). Parallel vectors give zero.
    Vector3 CrossProduct(Vector3 const &b) const
    {
        return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // n is expected to be of unit length.
    Vector3 Reflect(Vector3 const &n) const { return *this - n * (2.0f * DotProduct(n)); }
    // t is not clamped: from 0 to 8, t = 0.25 gives 2 and t = 1.5 gives 12.
    Vector3 Lerp(Vector3 const &b, float t) const
    {
        return Vector3(x + t * (b.x - x), y + t * (b.y - y), z + t * (b.z - z));
    }

    // This vector is the query point.
    Vector3 ClosestPointOnSegment(Vector3 const &a, Vector3 const &b) const;
    // The nearest point on the triangle's edges (never inside the face).
    Vector3 ClosestPointOnTriangle(Vector3 const &a, Vector3 const &b, Vector3 const &c) const;
    // Rotates the point about the axis u through the origin; the axis is used
    // as given, not normalised.
    Vector3 RotateAroundVector(Vector3 const &u, float angle) const;

    void DebugPrint() const;

private:
    float InverseLength() const
    {
        float s = SqrLength();
        // The test also fails for not-a-number, so such a vector gets the factor 0 as well.
        return s > Math::kSmall ? 1.0f / Math::Sqrt(s) : 0.0f;
    }
};

// Projects the point onto the segment's direction and clamps to the ends. For a = (0, 0, 0), b =
// (10, 0, 0) and the point (12, 5, 0), t = 12 exceeds 10 and b is returned; the point (4, 5, 0)
// gives (4, 0, 0).
inline Vector3 Vector3::ClosestPointOnSegment(Vector3 const &a, Vector3 const &b) const
{
    Vector3 d = b - a;
    // Taken before Normalize, because t below is a distance in the same units and is compared with
    // it.
    float length = d.Length();
    // For a segment too short to normalise, d becomes zero, t is 0 and the result is a, so equal
    // end points need no special case.
    d.Normalize();
    float t = (*this - a).DotProduct(d);
    if (t < 0.0f) {
        return a;
    }
    if (t > length) {
        return b;
    }
    return a + d * t;
}

inline Vector3 Vector3::ClosestPointOnTriangle(Vector3 const &a, Vector3 const &b, Vector3 const &c) const
{
    Vector3 result = ClosestPointOnSegment(a, b);
    float best = DistTo(result);
    Vector3 p1 = ClosestPointOnSegment(b, c);
    float d1 = DistTo(p1);
    // Strict comparison: on a tie the point from the earlier edge stays.
    if (best > d1) {
        result = p1;
        best = d1;
    }
    Vector3 p2 = ClosestPointOnSegment(c, a);
    // The last candidate, so best need not be updated after it.
    if (best > DistTo(p2)) {
        result = p2;
    }
    return result;
}

// Adds three parts: the part of the point perpendicular to u times the cosine, the part along u
// unchanged, and the cross product of u and the point times the sine. For u = (0, 0, 1) and the
// point (1, 0, 0), a quarter turn gives (0, 1, 0). With an axis that is not of unit length the
// result is scaled too, the first two parts by its squared length and the last by its length.
inline Vector3 Vector3::RotateAroundVector(Vector3 const &u, float angle) const
{
    float c = Math::Cos(angle);
    float s = Math::Sin(angle);
    float up = u.DotProduct(*this);
    return Vector3(
        c * ((u.z * u.z + u.y * u.y) * x - (u.y * y + u.z * z) * u.x) + u.x * up + s * (u.y * z - u.z * y),
        c * ((u.z * u.z + u.x * u.x) * y - (u.x * x + u.z * z) * u.y) + u.y * up + s * (u.z * x - u.x * z),
        c * ((u.y * u.y + u.x * u.x) * z - (u.x * x + u.y * y) * u.z) + u.z * up + s * (u.x * y - u.y * x));
}

} // namespace Tovarin::EngineCore
