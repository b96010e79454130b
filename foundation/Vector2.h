/*
 * Holds two adjacent floats and offers arithmetic, comparisons and lengths on them, all inline
 * except the debug print. Binary operators return a new vector, while the compound ones change
 * this vector and return it, so calls can be chained. Distances are lengths of a difference, and
 * both ways of rescaling go through one biased inverse length. Comparisons come in an exact and a
 * tolerant form.
 */
#pragma once

#include "foundation/Math.h"

namespace Tovarin::EngineCore {

// Two single-precision components: texture and screen coordinates, 2D sizes.
class Vector2
{
public:
    // Must stay adjacent and in this order: the pointer conversions hand out &x as an array of
    // two, and Vector3 and Vector4 view their first two floats as this type.
    float x, y;

    Vector2() = default; // components left uninitialised
    Vector2(float fx, float fy) : x(fx), y(fy) {}
    // Copies two floats, so p must point to at least that many.
    explicit Vector2(float const *p) : x(p[0]), y(p[1]) {}

    Vector2 &Set(float fx, float fy)
    {
        x = fx;
        y = fy;
        return *this;
    }
    Vector2 &SetNull() { return Set(0.0f, 0.0f); }

    operator float *() { return &x; }
    operator float const *() const { return &x; }

    Vector2 operator+() const { return *this; }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator+(Vector2 const &b) const { return Vector2(x + b.x, y + b.y); }
    Vector2 operator-(Vector2 const &b) const { return Vector2(x - b.x, y - b.y); }
    Vector2 operator*(Vector2 const &b) const { return Vector2(x * b.x, y * b.y); }
    // Plain division without a guard: a zero component in b gives infinity or not a number.
    Vector2 operator/(Vector2 const &b) const { return Vector2(x / b.x, y / b.y); }
    Vector2 &operator+=(Vector2 const &b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    Vector2 &operator-=(Vector2 const &b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    // s is a copy, so v *= v.x scales both components by the old x.
    Vector2 &operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2 operator/(float s) const
    {
        // One division and two multiplications; the last bit may differ from dividing each
        // component.
        float r = 1.0f / s;
        return Vector2(x * r, y * r);
    }
    Vector2 &operator/=(float s) { return *this *= 1.0f / s; }

    // Exact comparison: 0 equals -0, and a vector holding not-a-number is unequal even to itself.
    bool operator==(Vector2 const &b) const { return x == b.x && y == b.y; }
    bool operator!=(Vector2 const &b) const { return !(*this == b); }
    bool IsNull() const { return x == 0.0f && y == 0.0f; }
    bool IsNullEps() const
    {
        return Math::IsNullEps(x, Math::kEpsilon) && Math::IsNullEps(y, Math::kEpsilon);
    }
    bool IsUniform() const { return x == y; }
    bool IsUniformEps() const { return Math::IsEqualEps(x, y, Math::kEpsilon); }
    bool IsEqualTo(Vector2 const &b, float eps) const
    {
        return Math::IsEqualEps(x, b.x, eps) && Math::IsEqualEps(y, b.y, eps);
    }
    // True inside the axis-aligned ellipse or on its boundary; false when
    // either radius is below the tolerance.
    bool InInsideEllipse(Vector2 const &center, Vector2 const &radii) const
    {
        // Rejected first, because the squared radii are divisors below.
        if (Math::IsNullEps(radii.x, Math::kEpsilon) || Math::IsNullEps(radii.y, Math::kEpsilon)) {
            return false;
        }
        float dx = x - center.x;
        float dy = y - center.y;
        // With the centre at the origin and radii (2, 1), the point (1, 0.5) gives 0.25 + 0.25 =
        // 0.5 and is inside; (2, 0) gives exactly 1, the boundary.
        return dx * dx / (radii.x * radii.x) + dy * dy / (radii.y * radii.y) <= 1.0f;
    }

    float SqrLength() const { return x * x + y * y; }
    float Length() const { return Math::Sqrt(SqrLength()); }
    float DotProduct(Vector2 const &b) const { return x * b.x + y * b.y; }
    float SqrDistTo(Vector2 const &p) const { return (p - *this).SqrLength(); }
    float DistTo(Vector2 const &p) const { return (p - *this).Length(); }
    // Distance to the infinite line through a and b; not a number when a = b.
    float DistToLine(Vector2 const &a, Vector2 const &b) const
    {
        Vector2 d = b - a;
        // t is the position of the perpendicular foot along a to b and is not clamped. For a = (0,
        // 0), b = (10, 0) and the point (3, 4), t = 30 / 100 = 0.3, the foot is (3, 0) and the
        // distance 4.
        float t = (*this - a).DotProduct(d) / d.DotProduct(d);
        return DistTo(a + d * t);
    }

    // Unlike Vector3, the squared length carries a bias of 1e-10, so very
    // short vectors come out shorter than 1 and zero stays zero.
    Vector2 &Normalize() { return *this *= BiasedInverseLength(); }
    // Keeps the direction: (3, 4) set to length 10 is scaled by about 0.2 * 10 = 2 and becomes
    // about (6, 8).
    Vector2 &SetLength(float length) { return *this *= BiasedInverseLength() * length; }

    void DebugPrint() const;

private:
    float BiasedInverseLength() const
    {
        float s = x * x + y * y + Math::kSmall;
        // The comparison fails when the squares add nothing to the bias, which keeps zero at zero.
        // A vector (0.00001, 0) gives s = 2e-10 and so normalises to a length of about 0.71.
        return s > Math::kSmall ? 1.0f / Math::Sqrt(s) : 0.0f;
    }
};

} // namespace Tovarin::EngineCore
