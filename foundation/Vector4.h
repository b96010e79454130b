/*
 * Holds four adjacent floats and treats w like the other components in arithmetic, comparison and
 * the dot product. Compound operators compute their results first and store them through Set. The
 * smaller vector types can be obtained as views of the leading floats, so code written for them
 * works on part of this vector without copying.
 */
#pragma once

#include "foundation/Math.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// Four single-precision components: homogeneous points, plane equations,
// colours in arithmetic. Division by a vector or a float is guarded: a
// divisor below the tolerance gives a zero component instead of infinity.
class Vector4
{
public:
    // Must stay adjacent and in this order, since the pointer conversions and the views of the
    // smaller types start at x.
    float x, y, z, w;

    Vector4() = default; // components left uninitialised
    Vector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit Vector4(float s) : x(s), y(s), z(s), w(s) {}
    explicit Vector4(float const *p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}

    Vector4 &Set(float fx, float fy, float fz, float fw)
    {
        x = fx;
        y = fy;
        z = fz;
        w = fw;
        return *this;
    }
    // Reads four floats; p must point to at least that many.
    Vector4 &Set(float const *p) { return Set(p[0], p[1], p[2], p[3]); }
    Vector4 &SetNull() { return Set(0.0f, 0.0f, 0.0f, 0.0f); }

    operator float *() { return &x; }
    operator float const *() const { return &x; }
    // The x, y, z triple or the x, y pair viewed in place.
    operator Vector3 &() { return *reinterpret_cast<Vector3 *>(this); }
    // A view, not a copy: it leaves out w and is valid only while this vector lives.
    operator Vector3 const &() const { return *reinterpret_cast<Vector3 const *>(this); }
    operator Vector2 &() { return *reinterpret_cast<Vector2 *>(this); }
    operator Vector2 const &() const { return *reinterpret_cast<Vector2 const *>(this); }

    Vector4 operator+() const { return *this; }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    Vector4 operator+(Vector4 const &b) const { return Vector4(x + b.x, y + b.y, z + b.z, w + b.w); }
    // w is subtracted too, so the difference of two points with w = 1 has w = 0.
    Vector4 operator-(Vector4 const &b) const { return Vector4(x - b.x, y - b.y, z - b.z, w - b.w); }
    Vector4 operator*(Vector4 const &b) const { return Vector4(x * b.x, y * b.y, z * b.z, w * b.w); }
    // Multiplies by guarded inverses, component by component: (8, 6, 4, 2) / (2, 0, 4, 1) gives
    // (4, 0, 1, 2).
    Vector4 operator/(Vector4 const &b) const
    {
        return Vector4(x * Math::InvIfNotNull(b.x), y * Math::InvIfNotNull(b.y), z * Math::InvIfNotNull(b.z),
                       w * Math::InvIfNotNull(b.w));
    }
    Vector4 &operator+=(Vector4 const &b) { return Set(x + b.x, y + b.y, z + b.z, w + b.w); }
    Vector4 &operator-=(Vector4 const &b) { return Set(x - b.x, y - b.y, z - b.z, w - b.w); }
    Vector4 &operator*=(Vector4 const &b) { return Set(x * b.x, y * b.y, z * b.z, w * b.w); }
    Vector4 &operator/=(Vector4 const &b) { return Set(x / b.x, y / b.y, z / b.z, w / b.w); }
    // w is scaled as well, so a homogeneous point still stands for the same position after scaling
    // by a nonzero s.
    Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 &operator*=(float s) { return Set(x * s, y * s, z * s, w * s); }
    // The inverse is taken once; a null s gives the zero vector.
    Vector4 operator/(float s) const { return *this * Math::InvIfNotNull(s); }
    Vector4 &operator/=(float s) { return *this *= 1.0f / s; }

    // Exact comparison, so rounding differences count; IsEqualTo takes a tolerance.
    bool operator==(Vector4 const &b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(Vector4 const &b) const { return !(*this == b); }
    bool IsNull() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }
    // The tolerance applies to each component separately, not to the distance between the vectors.
    bool IsEqualTo(Vector4 const &b, float eps) const
    {
        return Math::IsEqualEps(x, b.x, eps) && Math::IsEqualEps(y, b.y, eps) &&
               Math::IsEqualEps(z, b.z, eps) && Math::IsEqualEps(w, b.w, eps);
    }
    // With a plane (0, 0, 1, -5) and the point (2, 3, 7, 1) the result is 7 - 5 = 2, the signed
    // distance, as the plane's normal has unit length.
    float DotProduct(Vector4 const &b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }

    void DebugPrint() const;
};

} // namespace Tovarin::EngineCore
