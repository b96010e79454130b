// The native math package: every parameter is a number read by position,
// every result a number, and the arithmetic is MathOps', the same the Lua
// face calls. The ray tests answer three nils when the segment misses.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Box.h"
#include "foundation/Math.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/MathOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Reads one number by its zero-based record position. The record count travels with the array
// because Args needs both to look a record up.
float NativeMathNumber(int count, Record const *arguments, int index)
{
    return Args::Number(count, arguments, index);
}

// Writes the single result and returns 1, the number of results written. Callbacks can return this
// value directly, which keeps the count and the write in one place.
int NativeMathResult(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// Shared body of the functions of one number. The exact pointer type float(float) also settles
// which overload is meant when an overloaded name is passed.
int NativeMathUnary(int count, Record const *arguments, Record *results, float (*function)(float))
{
    return NativeMathResult(results, function(NativeMathNumber(count, arguments, 0)));
}

// Shared body of the functions of two numbers. Record 0 becomes the first parameter and record 1
// the second; the order matters for atan2, pow and mod, where swapping the operands changes the
// result.
int NativeMathBinary(int count, Record const *arguments, Record *results, float (*function)(float, float))
{
    return NativeMathResult(
        results, function(NativeMathNumber(count, arguments, 0), NativeMathNumber(count, arguments, 1)));
}

using NativeMathCurve = float (*)(float, float, float, float, float);

// Shared body of the three curve callbacks. Records 0 to 4 are copied into an array and passed on
// in the same order, so their meaning is set by the curve function alone.
int NativeMathEvaluateCurve(int count, Record const *arguments, Record *results, NativeMathCurve curve)
{
    float p[5];
    for (int i = 0; i < 5; ++i)
        p[i] = NativeMathNumber(count, arguments, i);
    return NativeMathResult(results, curve(p[0], p[1], p[2], p[3], p[4]));
}

// The segment of the seven ray numbers at the start of the arguments.
Ray3 NativeMathRay(int count, Record const *arguments)
{
    // Records 0 to 2 form the first vector, 3 to 5 the second, and 6 is the closing number. A ray
    // test's own parameters therefore begin at record 7, and a change to this layout would shift
    // them in all three tests.
    return Ray3(Args::Vector(count, arguments, 0), Args::Vector(count, arguments, 3),
                NativeMathNumber(count, arguments, 6));
}

// A ray test's answer: the hit point, or three nils (still three results).
int NativeMathHit(Record *results, bool hit, Vector3 const &point)
{
    // The point is used only on a hit, so callers may pass whatever their output variable holds
    // after a miss.
    if (hit)
        return Results::Vector(results, point);
    // Nil keeps a miss apart from a hit at the origin, which would be three zeros. All three
    // records are filled because the returned count promises three results.
    for (int i = 0; i < 3; ++i)
        Results::Nil(results[i]);
    return 3;
}

// The vector in records 0 to 2, used by all the vector callbacks.
Vector3 NativeMathFirst(int count, Record const *arguments) { return Args::Vector(count, arguments, 0); }

// The vector in records 3 to 5. Callbacks that take only one vector use record 3 for their extra
// number instead, so they must not call this.
Vector3 NativeMathSecond(int count, Record const *arguments) { return Args::Vector(count, arguments, 3); }

} // namespace

// Opens the definition of one math callback and supplies the names count, arguments and results
// that the bodies rely on. The pasted name must match a member declared in AINativeAPI. Since the
// parameter stands next to ##, it is not macro-expanded first, so a name such as min or abs is
// pasted as written.
#define NATIVE_MATH_CALLBACK(function)                                                                       \
    int AINativeAPI::math_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

NATIVE_MATH_CALLBACK(clamp)
{
    // Three operands fit neither the unary nor the binary helper, so the records are read here, in
    // the order MathOps::Clamp takes them.
    return NativeMathResult(results, MathOps::Clamp(NativeMathNumber(count, arguments, 0),
                                                    NativeMathNumber(count, arguments, 1),
                                                    NativeMathNumber(count, arguments, 2)));
}

NATIVE_MATH_CALLBACK(interpolate)
{
    // Records 0 to 2 are passed on in order; no limit is put on any of them here.
    return NativeMathResult(results, MathOps::Interpolate(NativeMathNumber(count, arguments, 0),
                                                          NativeMathNumber(count, arguments, 1),
                                                          NativeMathNumber(count, arguments, 2)));
}

// From here to sqrt each callback only picks a function and a helper. To add another of the same
// kind, the function must take and return plain floats.
NATIVE_MATH_CALLBACK(sin) { return NativeMathUnary(count, arguments, results, MathOps::Sin); }
NATIVE_MATH_CALLBACK(cos) { return NativeMathUnary(count, arguments, results, MathOps::Cos); }
NATIVE_MATH_CALLBACK(tan) { return NativeMathUnary(count, arguments, results, MathOps::Tan); }
NATIVE_MATH_CALLBACK(asin) { return NativeMathUnary(count, arguments, results, MathOps::ASin); }
NATIVE_MATH_CALLBACK(acos) { return NativeMathUnary(count, arguments, results, MathOps::ACos); }
NATIVE_MATH_CALLBACK(atan) { return NativeMathUnary(count, arguments, results, MathOps::ATan); }
NATIVE_MATH_CALLBACK(atan2) { return NativeMathBinary(count, arguments, results, MathOps::ATan2); }
// min and max go straight to Math, not to MathOps; floor, ceil and abs below do the same.
NATIVE_MATH_CALLBACK(min) { return NativeMathBinary(count, arguments, results, Math::Min); }
NATIVE_MATH_CALLBACK(max) { return NativeMathBinary(count, arguments, results, Math::Max); }
NATIVE_MATH_CALLBACK(sqrt) { return NativeMathUnary(count, arguments, results, MathOps::Sqrt); }

NATIVE_MATH_CALLBACK(resetRandomSeed)
{
    (void)results;
    // The seed arrives as a float, so whole-number seeds are distinct only up to 16777216:
    // 16777217 gives the same seed as 16777216. Nothing is written to results, hence the 0 below.
    MathOps::ResetRandomSeed(NativeMathNumber(count, arguments, 0));
    return 0;
}

NATIVE_MATH_CALLBACK(random) { return NativeMathBinary(count, arguments, results, MathOps::Random); }

NATIVE_MATH_CALLBACK(gaussianRandom)
{
    return NativeMathBinary(count, arguments, results, MathOps::GaussianRandom);
}

NATIVE_MATH_CALLBACK(pow) { return NativeMathBinary(count, arguments, results, MathOps::Pow); }
NATIVE_MATH_CALLBACK(floor) { return NativeMathUnary(count, arguments, results, Math::Floor); }

NATIVE_MATH_CALLBACK(trunc)
{
    // The second operand is an unsigned integer, not a float, so the binary helper's pointer type
    // does not fit MathOps::Trunc.
    return NativeMathResult(
        results, MathOps::Trunc(NativeMathNumber(count, arguments, 0), Args::Unsigned(count, arguments, 1)));
}

NATIVE_MATH_CALLBACK(roundToNearestInteger)
{
    return NativeMathUnary(count, arguments, results, MathOps::RoundToNearestInteger);
}

NATIVE_MATH_CALLBACK(roundToNearestPowerOfTwo)
{
    // Works on unsigned integers and converts only the answer. A power of two is exact in a float,
    // even 2147483648, so the conversion loses nothing.
    return NativeMathResult(results,
                            float(MathOps::RoundToNearestPowerOfTwo(Args::Unsigned(count, arguments, 0))));
}

NATIVE_MATH_CALLBACK(ceil) { return NativeMathUnary(count, arguments, results, Math::Ceil); }
NATIVE_MATH_CALLBACK(abs) { return NativeMathUnary(count, arguments, results, Math::Abs); }
NATIVE_MATH_CALLBACK(mod) { return NativeMathBinary(count, arguments, results, MathOps::Mod); }
NATIVE_MATH_CALLBACK(log) { return NativeMathUnary(count, arguments, results, MathOps::Log); }
NATIVE_MATH_CALLBACK(log10) { return NativeMathUnary(count, arguments, results, MathOps::Log10); }

NATIVE_MATH_CALLBACK(evaluateBSpline)
{
    // The cast names the signature of five floats, which selects that form of the function if
    // Math::EvaluateBSpline has others. The two curve callbacks below do likewise.
    return NativeMathEvaluateCurve(count, arguments, results,
                                   static_cast<NativeMathCurve>(Math::EvaluateBSpline));
}

NATIVE_MATH_CALLBACK(evaluateBezier)
{
    return NativeMathEvaluateCurve(count, arguments, results,
                                   static_cast<NativeMathCurve>(Math::EvaluateBezier));
}

NATIVE_MATH_CALLBACK(evaluateCatmullRom)
{
    return NativeMathEvaluateCurve(count, arguments, results,
                                   static_cast<NativeMathCurve>(Math::EvaluateCatmullRom));
}

NATIVE_MATH_CALLBACK(computeRayPlaneIntersection)
{
    // Filled by MathOps on a hit and otherwise ignored by NativeMathHit. The plane follows the
    // seven ray numbers: its vector in records 7 to 9 and its number in record 10, eleven records
    // in all.
    Vector3 hit;
    bool const found =
        MathOps::IntersectRayPlane(NativeMathRay(count, arguments), Args::Vector(count, arguments, 7),
                                   NativeMathNumber(count, arguments, 10), hit);
    return NativeMathHit(results, found, hit);
}

NATIVE_MATH_CALLBACK(computeRaySphereIntersection)
{
    Vector3 hit;
    // The centre is in records 7 to 9 and the radius in record 10, the same layout as the plane
    // test, so the two take equally many numbers.
    Sphere const sphere(Args::Vector(count, arguments, 7), NativeMathNumber(count, arguments, 10));
    bool const found = MathOps::IntersectRaySphere(NativeMathRay(count, arguments), sphere, hit);
    return NativeMathHit(results, found, hit);
}

NATIVE_MATH_CALLBACK(computeRayAABoxIntersection)
{
    Vector3 hit;
    // Two vectors describe the box, in records 7 to 9 and 10 to 12, which makes thirteen records.
    // They go to the Box constructor in that order and are not sorted here.
    Box const box(Args::Vector(count, arguments, 7), Args::Vector(count, arguments, 10));
    bool const found = MathOps::IntersectRayBox(NativeMathRay(count, arguments), box, hit);
    return NativeMathHit(results, found, hit);
}

NATIVE_MATH_CALLBACK(vectorAdd)
{
    // Six records in and three results out; Results::Vector writes the components and gives the
    // count to return.
    return Results::Vector(results, NativeMathFirst(count, arguments) + NativeMathSecond(count, arguments));
}

NATIVE_MATH_CALLBACK(vectorSubtract)
{
    return Results::Vector(results, NativeMathFirst(count, arguments) - NativeMathSecond(count, arguments));
}

NATIVE_MATH_CALLBACK(vectorDotProduct)
{
    // The product of two vectors is a single number here, so the answer goes through
    // NativeMathResult and not Results::Vector.
    return NativeMathResult(results,
                            NativeMathFirst(count, arguments).DotProduct(NativeMathSecond(count, arguments)));
}

NATIVE_MATH_CALLBACK(vectorCrossProduct)
{
    // The order of the operands matters: swapping the two vectors reverses the direction of the
    // result.
    return Results::Vector(
        results, NativeMathFirst(count, arguments).CrossProduct(NativeMathSecond(count, arguments)));
}

NATIVE_MATH_CALLBACK(vectorNormalize)
{
    return Results::Vector(results, NativeMathFirst(count, arguments).Normalized());
}

NATIVE_MATH_CALLBACK(vectorLength)
{
    return NativeMathResult(results, NativeMathFirst(count, arguments).Length());
}

NATIVE_MATH_CALLBACK(vectorScale)
{
    // With only one vector in front of it, the factor is record 3, not 6.
    return Results::Vector(results,
                           NativeMathFirst(count, arguments) * NativeMathNumber(count, arguments, 3));
}

// The factor is not limited: 2 goes as far past V2 as V2 is from V1.
NATIVE_MATH_CALLBACK(vectorInterpolate)
{
    // The factor comes after both vectors, in record 6. With an x of 0 in V1 and 10 in V2, a
    // factor of 0.25 gives 2.5 and a factor of 2 gives 20.
    return Results::Vector(
        results, NativeMathFirst(count, arguments)
                     .Lerp(NativeMathSecond(count, arguments), NativeMathNumber(count, arguments, 6)));
}

// V2 is used as given, not normalised.
NATIVE_MATH_CALLBACK(vectorReflect)
{
    return Results::Vector(results,
                           NativeMathFirst(count, arguments).Reflect(NativeMathSecond(count, arguments)));
}

NATIVE_MATH_CALLBACK(vectorSetLength)
{
    // Normalises first and then multiplies by record 3, so the old length drops out: (3, 0, 4) has
    // length 5, becomes (0.6, 0, 0.8), and with a new length of 10 gives (6, 0, 8). A negative
    // number turns the vector round.
    return Results::Vector(results, NativeMathFirst(count, arguments).Normalized() *
                                        NativeMathNumber(count, arguments, 3));
}

} // namespace Tovarin::EngineCore
