#include "scriptapi/ops/MathOps.h"

#include "foundation/Box.h"
#include "foundation/Math.h"
#include "foundation/Plane.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"

#include <cmath>
#include <limits>

namespace Tovarin::EngineCore {

namespace {

// The uniform generator's sequence is defined for seeds 1 to 2^31 - 2.
constexpr int32_t kRandomModulus = 2147483647;
// The divisor below which math.mod answers 0.
constexpr float kSmallestDivisor = 1e-6f;

// A C library function in double precision, its result rounded to 32 bits.
float Rounded(double (*function)(double), float value) { return float(function(double(value))); }

float DegreesToRadians(float degrees) { return degrees * MathOps::kDegreesToRadians; }

float RadiansToDegrees(float radians) { return radians * MathOps::kRadiansToDegrees; }

// A test's answer: on a hit, the point at the square root of the squared
// distance along the segment.
bool HitPoint(Ray3 const &ray, bool hit, float squaredDistance, Vector3 &point)
{
    if (hit)
        point = ray.GetOrigin() + ray.GetDirection() * std::sqrt(squaredDistance);
    return hit;
}

} // namespace

float MathOps::Clamp(float value, float min, float max) { return Math::Clamp(value, min, max); }

float MathOps::Interpolate(float src, float dst, float factor)
{
    return src + Math::Clamp(factor, 0.0f, 1.0f) * (dst - src);
}

float MathOps::Sin(float degrees) { return Rounded(std::sin, DegreesToRadians(degrees)); }

float MathOps::Cos(float degrees) { return Rounded(std::cos, DegreesToRadians(degrees)); }

float MathOps::Tan(float degrees) { return Rounded(std::tan, DegreesToRadians(degrees)); }

float MathOps::ASin(float value) { return RadiansToDegrees(Rounded(std::asin, value)); }

float MathOps::ACos(float value) { return RadiansToDegrees(Rounded(std::acos, value)); }

float MathOps::ATan(float value) { return RadiansToDegrees(Rounded(std::atan, value)); }

float MathOps::ATan2(float y, float x) { return RadiansToDegrees(float(std::atan2(double(y), double(x)))); }

float MathOps::Sqrt(float value) { return Rounded(std::sqrt, value); }

float MathOps::Pow(float value, float power) { return float(std::pow(double(value), double(power))); }

float MathOps::Mod(float value, float divisor)
{
    if (std::fabs(divisor) < kSmallestDivisor)
        return 0.0f;
    return float(std::fmod(double(value), double(divisor)));
}

float MathOps::Log(float value) { return Rounded(std::log, value < 0.0f ? 0.0f : value); }

float MathOps::Log10(float value) { return Rounded(std::log10, value < 0.0f ? 0.0f : value); }

float MathOps::Trunc(float value, uint32_t decimals) { return Math::Trunc(value, decimals); }

float MathOps::RoundToNearestInteger(float value) { return Math::GetNearestInteger(value); }

uint32_t MathOps::RoundToNearestPowerOfTwo(uint32_t value) { return Math::GetNearestPowerOf2(value, false); }

void MathOps::ResetRandomSeed(float value)
{
    // Truncation toward zero; what no 32-bit integer holds (not a number
    // included) is the lowest one.
    int32_t seed = std::numeric_limits<int32_t>::min();
    if (value > -2147483649.0f && value < 2147483648.0f)
        seed = int32_t(value);
    // A negative seed would give values outside (0, 1]: it is brought into
    // the generator's range (2^31 - 1 itself, which would repeat one value,
    // is no 32-bit float).
    if (seed < 1)
        seed = int32_t((uint32_t(seed) & 0x7FFFFFFFu) % uint32_t(kRandomModulus));
    Math::SetRandomSeed(seed);
}

float MathOps::Random(float min, float max) { return Math::Rand(min, max); }

float MathOps::GaussianRandom(float center, float radius) { return Math::GaussianRand(center, radius); }

bool MathOps::IntersectRayPlane(Ray3 const &ray, Vector3 const &normal, float d, Vector3 &hit)
{
    float squaredDistance = 0.0f;
    bool const found = ray.Intersect(Plane(normal, d), squaredDistance, false);
    return HitPoint(ray, found, squaredDistance, hit);
}

bool MathOps::IntersectRaySphere(Ray3 const &ray, Sphere const &sphere, Vector3 &hit)
{
    float squaredDistance = 0.0f;
    bool const found = ray.Intersect(sphere, squaredDistance);
    return HitPoint(ray, found, squaredDistance, hit);
}

bool MathOps::IntersectRayBox(Ray3 const &ray, Box const &box, Vector3 &hit)
{
    float squaredDistance = 0.0f;
    bool const found = ray.Intersect(box, squaredDistance);
    return HitPoint(ray, found, squaredDistance, hit);
}

} // namespace Tovarin::EngineCore
