#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Box;
class Ray3;
class Sphere;

// The arithmetic the scripts' math package offers, for both of its faces:
// angles in degrees, the C library evaluated in double precision on the
// 32-bit argument and rounded back to 32 bits, and the engine's rounding,
// random generators, curves and ray tests.
class MathOps
{
public:
    // The function's table of angle conversions: the 32-bit floats nearest
    // to pi/180 and 180/pi.
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;

    // The value limited to [min, max]; not above min (not a number
    // included) gives min.
    static float Clamp(float value, float min, float max);
    // src + f (dst - src), with the factor limited to [0, 1].
    static float Interpolate(float src, float dst, float factor);

    static float Sin(float degrees);
    static float Cos(float degrees);
    static float Tan(float degrees);
    static float ASin(float value);
    static float ACos(float value);
    static float ATan(float value);
    // In degrees, from -180 to 180.
    static float ATan2(float y, float x);
    static float Sqrt(float value);
    static float Pow(float value, float power);
    // 0 for a divisor below 1e-6 in size; otherwise the remainder with the
    // dividend's sign.
    static float Mod(float value, float divisor);
    // A negative value is taken as 0 (minus infinity).
    static float Log(float value);
    static float Log10(float value);

    // Cut toward zero to the given count of decimals.
    static float Trunc(float value, uint32_t decimals);
    // An exact half goes down: 2.5 gives 2, -2.5 gives -3.
    static float RoundToNearestInteger(float value);
    // The nearest power of two, a tie going to the lower one: 0 gives 2,
    // and a value above 2^31 gives 2^31.
    static uint32_t RoundToNearestPowerOfTwo(uint32_t value);

    // Seeds the engine's uniform generator with the value truncated to a
    // 32-bit integer.
    static void ResetRandomSeed(float value);
    static float Random(float min, float max);
    static float GaussianRandom(float center, float radius);

    // The point where the segment first meets the shape; false when it
    // does not.
    static bool IntersectRayPlane(Ray3 const &ray, Vector3 const &normal, float d, Vector3 &hit);
    static bool IntersectRaySphere(Ray3 const &ray, Sphere const &sphere, Vector3 &hit);
    static bool IntersectRayBox(Ray3 const &ray, Box const &box, Vector3 &hit);
};

} // namespace Tovarin::EngineCore
