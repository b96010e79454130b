/*
 * Converts unit quaternions to and from axes, axis and angle, and Euler angles, blends them, and
 * packs them into three shorts. Much of it rests on q and -q being the same rotation: Slerp, Scale
 * and Compress flip signs to get a short arc or a component that need not be stored. Slerp and
 * Scale share one weight function, and both unpacking forms rebuild the missing component from
 * unit length. GetYawPitchRoll calls SetYawPitchRoll to isolate the roll, so the two must keep the
 * same conventions.
 */
#include "foundation/Quaternion.h"

#include "foundation/Log.h"

#include <cstdio>

namespace Tovarin::EngineCore {

namespace {

// At the poles of GetAngles the middle angle is taken as exactly +-90
// degrees; the float threshold is deliberately a little under one half.
constexpr float kPoleThreshold = 0.49999f;
constexpr float kPlainPackScale = 32767.0f;
constexpr float kPlainUnpackScale = 3.0518509e-5f; // 1 / 32767
// Once the largest component is dropped, the others are at most 1 / sqrt(2), about 0.7071; this
// factor spreads them over the full -1 to 1 range.
constexpr float kSqrt2 = 1.41421f;
constexpr float kPreciseUnpackScale = 2.1579899e-5f; // 1 / (32767 * 1.41421)

void SetComponent(Quaternion &q, int i, float value)
{
    if (i == 0) {
        q.x = value;
    } else if (i == 1) {
        q.y = value;
    } else {
        q.z = value;
    }
}

// The missing component of a unit quaternion from the sum of the squares of
// the other three: a square root unless the remainder is tiny (or negative).
float Remainder(float sumOfSquares)
{
    float m = 1.0f - sumOfSquares;
    return m > Math::kEpsilon ? Math::Sqrt(m) : m;
}

// The clamp keeps a value that rounding pushed past 1 inside the range of a short. The cast
// truncates towards zero: 0.5 gives 16383.
short PackUnit(float value)
{
    return static_cast<short>(static_cast<int>(Math::Clamp(value, -1.0f, 1.0f) * kPlainPackScale));
}

// Spherical weights of the two ends for cosine c of the angle between them.
void SlerpWeights(float c, float t, float &k0, float &k1)
{
    // Near c = 1 the sine goes to zero, so linear weights replace the division. A c slightly above
    // 1 also lands there and never reaches ACos. Callers pass c >= 0, which keeps theta within 90
    // degrees.
    if (1.0f - c > Math::kEpsilon) {
        float theta = Math::ACos(c);
        float s = Math::Sin(theta);
        k0 = Math::Sin((1.0f - t) * theta) / s;
        k1 = Math::Sin(t * theta) / s;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
}

} // namespace

Quaternion &Quaternion::SetAxis(Vector3 const &X, Vector3 const &Y, Vector3 const &Z)
{
    float trace = X.x + Y.y + Z.z;
    // For orthonormal axes the trace is 4w^2 - 1, so s is 2w. The neutral axes give trace 3, s = 2
    // and w = 1.
    if (trace > 0.0f) {
        float s = Math::Sqrt(trace + 1.0f);
        float h = 0.5f / s;
        return Set((Z.y - Y.z) * h, (X.z - Z.x) * h, (Y.x - X.y) * h, s * 0.5f);
    }
    // M[r][c]: component r of axis c.
    Vector3 const *axes[3] = {&X, &Y, &Z};
    auto M = [&axes](int r, int c) { return (*axes[c])[r]; };
    // With trace <= 0, w may be near zero, so the largest diagonal entry picks the component to
    // divide by; s is then at least 1. For a half turn about Y the diagonal is -1, 1, -1: i = 1, s
    // = 2 and y = 1.
    int i = 0;
    if (X.x < Y.y) {
        i = 1;
    }
    if (M(i, i) < Z.z) {
        i = 2;
    }
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    float s = Math::Sqrt(M(i, i) - (M(k, k) + M(j, j)) + 1.0f);
    float h = 0.5f / s;
    SetComponent(*this, i, s * 0.5f);
    w = (M(j, k) - M(k, j)) * h;
    SetComponent(*this, j, (M(i, j) + M(j, i)) * h);
    SetComponent(*this, k, (M(i, k) + M(k, i)) * h);
    return *this;
}

Quaternion &Quaternion::SetAxisAngle(Vector3 const &axis, float angle)
{
    float length2 = axis.SqrLength();
    if (length2 <= Math::kEpsilon) {
        return SetNeutral();
    }
    float s = Math::Sin(angle * 0.5f);
    // Dividing by the length spares the caller a unit axis: (0, 2, 0) with a half turn gives y =
    // 1, w = 0.
    if (!Math::IsEqualEps(length2, 1.0f, Math::kEpsilon)) {
        s /= Math::Sqrt(length2);
    }
    return Set(axis.x * s, axis.y * s, axis.z * s, Math::Cos(angle * 0.5f));
}

bool Quaternion::GetAxisAngle(Vector3 &axis, float &angle) const
{
    if (Math::IsEqualEps(w, 1.0f, Math::kEpsilon)) {
        angle = 0.0f;
        // Without rotation the axis is undefined, so the caller's axis is kept unless it is nearly
        // zero. It is read here and must be initialised before the call.
        if (axis.Length() < Math::kEpsilon) {
            axis.Set(0.0f, 1.0f, 0.0f);
        }
        return false;
    }
    float half = Math::ACos(Math::Clamp(w, -1.0f, 1.0f));
    angle = 2.0f * half;
    axis = Vector3(x, y, z) * (1.0f / Math::Sin(half));
    return true;
}

// Closed form of the Hamilton product qy * qz * qx of the three single-axis turns. That makes az
// the middle angle, the one that GetAngles checks for poles.
Quaternion &Quaternion::SetAngles(float ax, float ay, float az)
{
    float sx = Math::Sin(ax * 0.5f), cx = Math::Cos(ax * 0.5f);
    float sy = Math::Sin(ay * 0.5f), cy = Math::Cos(ay * 0.5f);
    float sz = Math::Sin(az * 0.5f), cz = Math::Cos(az * 0.5f);
    return Set(sx * cy * cz + cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
               cx * cy * cz - sx * sy * sz);
}

bool Quaternion::GetAngles(Vector3 &out) const
{
    float s = SqrMagnitude();
    // For a unit quaternion p is half the sine of the middle angle; scaling by s admits other
    // lengths. At a pole the outer two turns share one axis, so the first is set to 0 and the
    // second takes the whole turn.
    float p = x * y + z * w;
    if (p > kPoleThreshold * s) {
        out.Set(0.0f, 2.0f * Math::ATan2(x, w), Math::kHalfPi);
    } else if (p < -kPoleThreshold * s) {
        out.Set(0.0f, -2.0f * Math::ATan2(x, w), -Math::kHalfPi);
    } else {
        out.Set(Math::ATan2(2.0f * (x * w - y * z), w * w - x * x + y * y - z * z),
                Math::ATan2(2.0f * (y * w - x * z), w * w + x * x - y * y - z * z), Math::ASin(2.0f * p / s));
    }
    return true;
}

Quaternion &Quaternion::SetYawPitchRoll(float yaw, float pitch, float roll)
{
    SetAngles(0.0f, yaw, 0.0f);
    Quaternion step;
    // A negligible pitch or roll would multiply by a nearly neutral quaternion, so it is skipped.
    if (!Math::IsNullEps(pitch, Math::kEpsilon)) {
        *this *= step.SetAngles(pitch, 0.0f, 0.0f);
    }
    if (!Math::IsNullEps(roll, Math::kEpsilon)) {
        *this *= step.SetAngles(0.0f, 0.0f, roll);
    }
    return *this;
}

bool Quaternion::GetYawPitchRoll(float &yaw, float &pitch, float &roll) const
{
    Vector3 X = GetXAxis();
    Vector3 Y = GetYAxis();
    Vector3 Z = GetZAxis();
    // An orientation whose Y axis points downwards reports three zeros, still with true.
    if (Y.y < 0.0f) {
        yaw = pitch = roll = 0.0f;
        return true;
    }
    Vector3 n(Z.x, 0.0f, Z.z);
    n.Normalize();
    yaw = Math::ACos(n.x) - Math::kHalfPi;
    // ACos(n.x) cannot tell front from back, so the rear half is mirrored: n = (-0.5, 0, -0.866)
    // first gives 30 degrees, then 150.
    if (n.z <= 0.0f) {
        yaw = yaw > 0.0f ? Math::kPi - yaw : -Math::kPi - yaw;
    }
    pitch = Math::kHalfPi - Math::ACos(Z.y);
    Quaternion withoutRoll;
    withoutRoll.SetYawPitchRoll(yaw, pitch, 0.0f);
    // Without roll, X is perpendicular to this Y axis: the dot product is 0, ACos gives 90 degrees
    // and the roll is 0.
    roll = Math::ACos(withoutRoll.GetYAxis().DotProduct(X)) - Math::kHalfPi;
    return true;
}

// Takes the ends as they are, without the sign flip of Slerp; a negative dot product between them
// gives the longer way round.
Quaternion &Quaternion::Lerp(Quaternion const &a, Quaternion const &b, float t)
{
    float u = 1.0f - t;
    Set(u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z, u * a.w + t * b.w);
    return Normalize();
}

Quaternion &Quaternion::Slerp(Quaternion const &a, Quaternion const &b, float t)
{
    Quaternion end = b;
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Negating the copy of b leaves its rotation unchanged but makes the blend follow the shorter
    // arc.
    if (c < 0.0f) {
        end.Neg();
        c = -c;
    }
    float k0, k1;
    SlerpWeights(c, t, k0, k1);
    return Set(k0 * a.x + k1 * end.x, k0 * a.y + k1 * end.y, k0 * a.z + k1 * end.z, k0 * a.w + k1 * end.w);
}

// Slerp from the neutral quaternion to this one: its dot product is w, and k0 adds to w alone.
// Halving a 90 degree turn takes w from 0.7071 to 0.9239, a 45 degree turn.
Quaternion &Quaternion::Scale(float t)
{
    if (w < 0.0f) {
        Neg();
    }
    float k0, k1;
    SlerpWeights(w, t, k0, k1);
    return Set(x * k1, y * k1, z * k1, w * k1 + k0);
}

void Quaternion::Compress(short &s1, short &s2, short &s3, bool bPrecise) const
{
    if (!bPrecise) {
        // Uncompress rebuilds w as a non-negative root, so a negative w flips the other three
        // signs. Nothing is clamped here: components must lie within -1 to 1.
        float f = w >= 0.0f ? kPlainPackScale : -kPlainPackScale;
        s1 = static_cast<short>(static_cast<int>(x * f));
        s2 = static_cast<short>(static_cast<int>(y * f));
        s3 = static_cast<short>(static_cast<int>(z * f));
        return;
    }
    float ax = Math::Abs(x), ay = Math::Abs(y), az = Math::Abs(z), aw = Math::Abs(w);
    // The kept components in storage order, the dropped one, and the index
    // carried by bit 0 of s2 and s3.
    float a, b, c, dropped;
    int index;
    // The largest magnitude is dropped, which keeps its root well away from zero. Ties fail the
    // strict comparisons and fall through to a later case.
    if (ax < aw && ay < aw && az < aw) {
        a = x, b = y, c = z, dropped = w, index = 3;
    } else if (ax < az && ay < az) {
        a = x, b = y, c = w, dropped = z, index = 2;
    } else if (ax < ay) {
        a = x, b = z, c = w, dropped = y, index = 1;
    } else {
        a = y, b = z, c = w, dropped = x, index = 0;
    }
    float k = dropped < 0.0f ? -kSqrt2 : kSqrt2;
    s1 = PackUnit(a * k);
    uint16_t low2 = static_cast<uint16_t>(PackUnit(b * k));
    uint16_t low3 = static_cast<uint16_t>(PackUnit(c * k));
    // Bit 1 of the index replaces the lowest bit of s2 and bit 0 that of s3, at a cost of at most
    // one step in each. The neutral quaternion packs to 0, 1, 1.
    low2 = (index & 2) ? static_cast<uint16_t>(low2 | 1u) : static_cast<uint16_t>(low2 & 0xFFFEu);
    low3 = (index & 1) ? static_cast<uint16_t>(low3 | 1u) : static_cast<uint16_t>(low3 & 0xFFFEu);
    s2 = static_cast<short>(low2);
    s3 = static_cast<short>(low3);
}

Quaternion &Quaternion::Uncompress(short s1, short s2, short s3, bool bPrecise)
{
    // The shorts do not record their format, so bPrecise must match the value given to Compress.
    if (!bPrecise) {
        x = s1 * kPlainUnpackScale;
        y = s2 * kPlainUnpackScale;
        z = s3 * kPlainUnpackScale;
        w = Remainder(x * x + y * y + z * z);
        return *this;
    }
    int index = 2 * (s2 & 1) + (s3 & 1);
    float a = s1 * kPreciseUnpackScale;
    float b = static_cast<short>(static_cast<uint16_t>(s2) & 0xFFFEu) * kPreciseUnpackScale;
    float c = static_cast<short>(static_cast<uint16_t>(s3) & 0xFFFEu) * kPreciseUnpackScale;
    float dropped = Remainder(a * a + b * b + c * c);
    // Each case must mirror the order in which Compress stored a, b and c for that index.
    switch (index) {
    case 3:
        return Set(a, b, c, dropped);
    case 2:
        return Set(a, b, dropped, c);
    case 1:
        return Set(a, dropped, b, c);
    default:
        return Set(dropped, a, b, c);
    }
}

void Quaternion::DebugPrint() const
{
    // A float printed with %f takes at most 47 characters, so four of them and the spaces fit.
    char text[256];
    snprintf(text, sizeof(text), "%f %f %f %f", x, y, z, w);
    Log::Message(0, text);
}

} // namespace Tovarin::EngineCore
