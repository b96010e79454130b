#pragma once

#include "foundation/Math.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Rotation value (x, y, z, w), identity (0, 0, 0, 1). The product a * b
// rotates by a, then by b (the Hamilton product b (x) a). Operations do not
// normalise unless they say so; angles are radians.
class Quaternion
{
public:
    float x, y, z, w;

    Quaternion() = default; // components left uninitialised
    Quaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit Quaternion(float const *p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}

    Quaternion &Set(float fx, float fy, float fz, float fw)
    {
        x = fx;
        y = fy;
        z = fz;
        w = fw;
        return *this;
    }
    Quaternion &SetNeutral() { return Set(0.0f, 0.0f, 0.0f, 1.0f); }

    // Rotate by this, then by b.
    Quaternion operator*(Quaternion const &b) const
    {
        return Quaternion(w * b.x + b.w * x + (b.y * z - b.z * y), w * b.y + b.w * y + (b.z * x - b.x * z),
                          w * b.z + b.w * z + (b.x * y - b.y * x), w * b.w - (x * b.x + y * b.y + z * b.z));
    }
    Quaternion &operator*=(Quaternion const &b) { return *this = *this * b; }
    Quaternion operator*(float f) const { return Quaternion(x * f, y * f, z * f, w * f); }
    Quaternion &operator*=(float f) { return Set(x * f, y * f, z * f, w * f); }
    // Division by less than the tolerance leaves the quaternion unchanged.
    Quaternion operator/(float f) const
    {
        return Math::IsNullEps(f, Math::kEpsilon) ? *this : *this * (1.0f / f);
    }
    Quaternion &operator/=(float f) { return *this = *this / f; }
    Quaternion operator+(Quaternion const &b) const { return Quaternion(x + b.x, y + b.y, z + b.z, w + b.w); }
    // The argument minus this quaternion (b - a), not a - b.
    Quaternion operator-(Quaternion const &b) const { return Quaternion(b.x - x, b.y - y, b.z - z, b.w - w); }

    Quaternion &Neg() { return Set(-x, -y, -z, -w); }
    Quaternion GetConjugate() const { return Quaternion(-x, -y, -z, w); }
    Quaternion GetInverse() const { return Quaternion(x, y, z, -w); }
    Quaternion &Invert()
    {
        w = -w;
        return *this;
    }

    float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float Magnitude() const { return Math::Sqrt(SqrMagnitude()); }
    Quaternion &Normalize()
    {
        float s = SqrMagnitude();
        if (s > Math::kEpsilon) {
            *this *= 1.0f / Math::Sqrt(s);
        }
        return *this;
    }

    bool IsNeutral() const { return x == 0.0f && y == 0.0f && z == 0.0f && Math::Abs(w) == 1.0f; }
    bool IsNeutralEps() const
    {
        return Math::IsNullEps(x, Math::kEpsilon) && Math::IsNullEps(y, Math::kEpsilon) &&
               Math::IsNullEps(z, Math::kEpsilon) && Math::IsEqualEps(Math::Abs(w), 1.0f, Math::kEpsilon);
    }
    bool IsNormalizedEps() const { return Math::IsEqualEps(SqrMagnitude(), 1.0f, Math::kEpsilon); }
    bool IsEqualTo(Quaternion const &b, float eps) const
    {
        return Math::IsEqualEps(x, b.x, eps) && Math::IsEqualEps(y, b.y, eps) &&
               Math::IsEqualEps(z, b.z, eps) && Math::IsEqualEps(w, b.w, eps);
    }
    // Rounds every component to n decimal places.
    Quaternion &Round(uint32_t n)
    {
        return Set(Math::Round(x, n), Math::Round(y, n), Math::Round(z, n), Math::Round(w, n));
    }

    // v rotated by the quaternion; a non-unit quaternion also scales v by its
    // squared magnitude.
    Vector3 TransformVector(Vector3 const &v) const
    {
        Vector3 q(x, y, z);
        Vector3 tv = v * w + q.CrossProduct(v);
        float tw = -q.DotProduct(v);
        return tv * w + q.CrossProduct(tv) - q * tw;
    }

    // The rows of the matrix of TransformVector: the images of the unit axes
    // under the inverse rotation.
    Vector3 GetXAxis() const
    {
        return Vector3(w * w + x * x - y * y - z * z, 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
    }
    Vector3 GetYAxis() const
    {
        return Vector3(2.0f * (x * y + w * z), w * w - x * x + y * y - z * z, 2.0f * (y * z - w * x));
    }
    Vector3 GetZAxis() const
    {
        return Vector3(2.0f * (x * z - w * y), 2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
    }
    Quaternion &SetAxis(Vector3 const &X, Vector3 const &Y, Vector3 const &Z);

    Quaternion &SetAxisAngle(Vector3 const &axis, float angle);
    bool GetAxisAngle(Vector3 &axis, float &angle) const;
    // X acts first, then Z, then Y (about fixed axes).
    Quaternion &SetAngles(float ax, float ay, float az);
    Quaternion &SetAngles(Vector3 const &v) { return SetAngles(v.x, v.y, v.z); }
    bool GetAngles(Vector3 &out) const;
    // Yaw about Y acts first, then pitch about X, then roll about Z.
    Quaternion &SetYawPitchRoll(float yaw, float pitch, float roll);
    bool GetYawPitchRoll(float &yaw, float &pitch, float &roll) const;

    // Normalised component-wise blend (no sign flip).
    Quaternion &Lerp(Quaternion const &a, Quaternion const &b, float t);
    // Spherical blend along the shorter arc; t is not clamped.
    Quaternion &Slerp(Quaternion const &a, Quaternion const &b, float t);
    // The spherical blend from the identity to this quaternion by t.
    Quaternion &Scale(float t);

    // Three signed 16-bit words, as animation curves store rotation keys.
    void Compress(short &s1, short &s2, short &s3, bool bPrecise) const;
    Quaternion &Uncompress(short s1, short s2, short s3, bool bPrecise);

    void DebugPrint() const;
};

} // namespace Tovarin::EngineCore
