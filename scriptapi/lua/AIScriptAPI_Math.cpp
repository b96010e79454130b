/*
 * Offers scalar, random, curve, ray and vector mathematics to Lua scripts. The bindings read their
 * arguments from fixed stack indexes, pass them to MathOps, Math or the foundation types, and
 * return through push helpers that also supply the result count. A vector is not a table but three
 * numbers in a row, so it takes three argument indexes and comes back as three results. The
 * parameter texts in the function table and the indexes in the bindings therefore have to change
 * together.
 */
#include "scriptapi/lua/AIScriptAPI_Math.h"

#include "foundation/Box.h"
#include "foundation/Math.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/MathOps.h"

#include <cfloat>
#include <cmath>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using M = AIScriptAPI_Math;

// These are string literals, so the compiler joins them with the text that follows in a row:
// RAY_PARAMETERS ", nPlaneA" becomes one string. They are undefined after the table to keep the
// names out of the rest of the code.
#define RAY_PARAMETERS "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength"
#define TWO_VECTORS "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z"
#define FOUR_VALUES "nValue1, nValue2, nValue3, nValue4, nFactor"

// The M:: prefix makes names such as sin and floor mean the bindings and not the C library
// functions of the same name.
ScriptAPIFunction const aMathFunctions[] = {
    {"clamp", M::clamp, "nResult", "nNumber, nMin, nMax", "", 0},
    {"interpolate", M::interpolate, "nResult", "nSrc, nDst, nFactor", "", 0},
    {"sin", M::sin, "nResult", "nAngle", "", 0},
    {"cos", M::cos, "nResult", "nAngle", "", 0},
    {"tan", M::tan, "nResult", "nAngle", "", 0},
    {"asin", M::asin, "nResult", "nValue", "", 0},
    {"acos", M::acos, "nResult", "nValue", "", 0},
    {"atan", M::atan, "nResult", "nValue", "", 0},
    {"atan2", M::atan2, "nResult", "nValue1, nValue2", "", 0},
    {"min", M::min, "nResult", "nValue1, nValue2", "", 0},
    {"max", M::max, "nResult", "nValue1, nValue2", "", 0},
    {"sqrt", M::sqrt, "nResult", "nValue", "", 0},
    {"resetRandomSeed", M::resetRandomSeed, "", "nValue", "", 0},
    {"random", M::random, "nValue", "nMin, nMax", "", 0},
    {"gaussianRandom", M::gaussianRandom, "nValue", "nCenter, nRadius", "", 0},
    {"pow", M::pow, "nResult", "nValue, nPower", "", 0},
    {"floor", M::floor, "nResult", "nValue", "", 0},
    {"trunc", M::trunc, "nResult", "nValue, nDecimals", "", 0},
    {"roundToNearestInteger", M::roundToNearestInteger, "nResult", "nValue", "", 0},
    {"roundToNearestPowerOfTwo", M::roundToNearestPowerOfTwo, "nResult", "nValue", "", 0},
    {"ceil", M::ceil, "nResult", "nValue", "", 0},
    {"abs", M::abs, "nResult", "nValue", "", 0},
    {"mod", M::mod, "nResult", "nValue1, nValue2", "", 0},
    {"log", M::log, "nResult", "nValue", "", 0},
    {"log10", M::log10, "nResult", "nValue", "", 0},
    {"evaluateBSpline", M::evaluateBSpline, "nResult", FOUR_VALUES, "", 0},
    {"evaluateBezier", M::evaluateBezier, "nResult", FOUR_VALUES, "", 0},
    {"evaluateCatmullRom", M::evaluateCatmullRom, "nResult", FOUR_VALUES, "", 0},
    {"computeRayPlaneIntersection", M::computeRayPlaneIntersection, "x, y, z",
     RAY_PARAMETERS ", nPlaneA, nPlaneB, nPlaneC, nPlaneD", "", 0},
    {"computeRaySphereIntersection", M::computeRaySphereIntersection, "x, y, z",
     RAY_PARAMETERS ", nSphereX, nSphereY, nSphereZ, nSphereR", "", 0},
    {"computeRayAABoxIntersection", M::computeRayAABoxIntersection, "x, y, z",
     RAY_PARAMETERS ", nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ", "", 0},
    {"vectorAdd", M::vectorAdd, "x, y, z", TWO_VECTORS, "", 0},
    {"vectorSubtract", M::vectorSubtract, "x, y, z", TWO_VECTORS, "", 0},
    {"vectorDotProduct", M::vectorDotProduct, "nResult", TWO_VECTORS, "", 0},
    {"vectorCrossProduct", M::vectorCrossProduct, "x, y, z", TWO_VECTORS, "", 0},
    {"vectorNormalize", M::vectorNormalize, "x, y, z", "nV1x, nV1y, nV1z", "", 0},
    {"vectorLength", M::vectorLength, "nResult", "nV1x, nV1y, nV1z", "", 0},
    {"vectorScale", M::vectorScale, "x, y, z", "nV1x, nV1y, nV1z, nScale", "", 0},
    {"vectorInterpolate", M::vectorInterpolate, "x, y, z", TWO_VECTORS ", nFactor", "", 0},
    {"vectorReflect", M::vectorReflect, "x, y, z", TWO_VECTORS, "", 0},
    {"vectorSetLength", M::vectorSetLength, "x, y, z", "nV1x, nV1y, nV1z, nLength", "", 0},
};

#undef RAY_PARAMETERS
#undef TWO_VECTORS
#undef FOUR_VALUES

// kInfinity is the largest finite float, not a true infinity. Subtracting it from itself gives 0
// and not NaN, and a real infinity compares greater than it.
ScriptAPIConstant const aMathConstants[] = {
    {"kInfinity", ScriptAPIConstant::eKindNumber, FLT_MAX, nullptr},
    {"kEpsilon", ScriptAPIConstant::eKindNumber, 0.000001f, nullptr},
    {"kPi", ScriptAPIConstant::eKindNumber, 3.1415927f, nullptr},
};

float Number(lua_State *state, int index) { return ScriptAPILua::ToNumber(state, index); }

// Reads index, index + 1 and index + 2. A second vector thus starts at 4, and whatever follows two
// vectors is at 7.
Vector3 ToVector(lua_State *state, int index)
{
    return Vector3(Number(state, index), Number(state, index + 1), Number(state, index + 2));
}

// The segment of the seven ray numbers at the start of the arguments.
Ray3 ToRay(lua_State *state) { return Ray3(ToVector(state, 1), ToVector(state, 4), Number(state, 7)); }

// The returned 1 is the count of results that Lua expects from a C function, which lets the
// bindings return this call directly.
int PushResult(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

// The push order fixes the order in which the script receives the components.
int PushVector(lua_State *state, Vector3 const &v)
{
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    ScriptAPILua::PushNumber(state, v.z);
    return 3;
}

// A ray test's answer: the hit point, or three nils.
int PushHit(lua_State *state, bool hit, Vector3 const &point)
{
    // The point is used only after a hit, so its content does not matter when the test fails.
    if (hit)
        return PushVector(state, point);
    // Three nils keep the result count equal to that of a hit, so values placed after the call's
    // results in a script do not shift. Testing x for nil is enough to detect a miss.
    for (int i = 0; i < 3; ++i)
        lua_pushnil(state);
    return 3;
}

// Takes a plain function pointer, so only functions from one float to one float fit. Others, such
// as trunc with its integer argument, read the stack themselves.
int PushUnary(lua_State *state, float (*function)(float))
{
    return PushResult(state, function(Number(state, 1)));
}

// Script arguments 1 and 2 become the first and second parameters unchanged, which matters for
// functions such as pow and mod, where swapping them changes the result.
int PushBinary(lua_State *state, float (*function)(float, float))
{
    return PushResult(state, function(Number(state, 1), Number(state, 2)));
}

// The four values come first and the factor last, as in the FOUR_VALUES text. The values are
// single numbers, so a script that follows a curve in space makes one call for each axis.
int PushCurve(lua_State *state, float (*curve)(float, float, float, float, float))
{
    return PushResult(state, curve(Number(state, 1), Number(state, 2), Number(state, 3), Number(state, 4),
                                   Number(state, 5)));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Math::GetPackage()
{
    // Created on the first call and then shared by later ones.
    static ScriptAPIPackage package("math", "", aMathFunctions, aMathConstants);
    return package;
}

int AIScriptAPI_Math::clamp(lua_State *state)
{
    // The order is number, minimum, maximum. No check is made here that the minimum lies below the
    // maximum.
    return PushResult(state, MathOps::Clamp(Number(state, 1), Number(state, 2), Number(state, 3)));
}

int AIScriptAPI_Math::interpolate(lua_State *state)
{
    return PushResult(state, MathOps::Interpolate(Number(state, 1), Number(state, 2), Number(state, 3)));
}

int AIScriptAPI_Math::sin(lua_State *state) { return PushUnary(state, MathOps::Sin); }
int AIScriptAPI_Math::cos(lua_State *state) { return PushUnary(state, MathOps::Cos); }
int AIScriptAPI_Math::tan(lua_State *state) { return PushUnary(state, MathOps::Tan); }
int AIScriptAPI_Math::asin(lua_State *state) { return PushUnary(state, MathOps::ASin); }
int AIScriptAPI_Math::acos(lua_State *state) { return PushUnary(state, MathOps::ACos); }
int AIScriptAPI_Math::atan(lua_State *state) { return PushUnary(state, MathOps::ATan); }
int AIScriptAPI_Math::atan2(lua_State *state) { return PushBinary(state, MathOps::ATan2); }
int AIScriptAPI_Math::min(lua_State *state) { return PushBinary(state, Math::Min); }
int AIScriptAPI_Math::max(lua_State *state) { return PushBinary(state, Math::Max); }
int AIScriptAPI_Math::sqrt(lua_State *state) { return PushUnary(state, MathOps::Sqrt); }

int AIScriptAPI_Math::resetRandomSeed(lua_State *state)
{
    // The seed passes through a 32-bit float, which holds whole numbers exactly only up to
    // 16777216. Seeds 16777216 and 16777217 therefore arrive as the same value.
    MathOps::ResetRandomSeed(Number(state, 1));
    return 0;
}

int AIScriptAPI_Math::random(lua_State *state) { return PushBinary(state, MathOps::Random); }
// The two arguments are a centre and a radius, not the minimum and maximum that random takes.
int AIScriptAPI_Math::gaussianRandom(lua_State *state) { return PushBinary(state, MathOps::GaussianRandom); }
int AIScriptAPI_Math::pow(lua_State *state) { return PushBinary(state, MathOps::Pow); }
int AIScriptAPI_Math::floor(lua_State *state) { return PushUnary(state, Math::Floor); }

int AIScriptAPI_Math::trunc(lua_State *state)
{
    // The second argument is read as an integer because it counts decimals, which is why
    // PushBinary with its two floats does not fit.
    return PushResult(state, MathOps::Trunc(Number(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Math::roundToNearestInteger(lua_State *state)
{
    return PushUnary(state, MathOps::RoundToNearestInteger);
}

int AIScriptAPI_Math::roundToNearestPowerOfTwo(lua_State *state)
{
    // The argument is converted to an integer before the rounding, and the result is pushed as
    // unsigned, so neither goes through the float helpers.
    ScriptAPILua::PushUnsigned(state, MathOps::RoundToNearestPowerOfTwo(ScriptAPILua::ToInteger(state, 1)));
    return 1;
}

int AIScriptAPI_Math::ceil(lua_State *state) { return PushUnary(state, Math::Ceil); }
int AIScriptAPI_Math::abs(lua_State *state) { return PushUnary(state, Math::Abs); }
int AIScriptAPI_Math::mod(lua_State *state) { return PushBinary(state, MathOps::Mod); }
int AIScriptAPI_Math::log(lua_State *state) { return PushUnary(state, MathOps::Log); }
int AIScriptAPI_Math::log10(lua_State *state) { return PushUnary(state, MathOps::Log10); }

int AIScriptAPI_Math::evaluateBSpline(lua_State *state)
{
    // The cast names the signature with five floats, so an overload for other types cannot be
    // picked.
    return PushCurve(state, static_cast<float (*)(float, float, float, float, float)>(Math::EvaluateBSpline));
}

int AIScriptAPI_Math::evaluateBezier(lua_State *state)
{
    return PushCurve(state, static_cast<float (*)(float, float, float, float, float)>(Math::EvaluateBezier));
}

int AIScriptAPI_Math::evaluateCatmullRom(lua_State *state)
{
    return PushCurve(state,
                     static_cast<float (*)(float, float, float, float, float)>(Math::EvaluateCatmullRom));
}

int AIScriptAPI_Math::computeRayPlaneIntersection(lua_State *state)
{
    Vector3 hit;
    // The ray fills arguments 1 to 7: start point, direction, length. The shape therefore starts
    // at 8, here with nPlaneA to nPlaneC as a vector and nPlaneD at 11.
    bool const found = MathOps::IntersectRayPlane(ToRay(state), ToVector(state, 8), Number(state, 11), hit);
    return PushHit(state, found, hit);
}

int AIScriptAPI_Math::computeRaySphereIntersection(lua_State *state)
{
    Vector3 hit;
    // The centre is at 8 to 10 and the radius at 11.
    bool const found =
        MathOps::IntersectRaySphere(ToRay(state), Sphere(ToVector(state, 8), Number(state, 11)), hit);
    return PushHit(state, found, hit);
}

int AIScriptAPI_Math::computeRayAABoxIntersection(lua_State *state)
{
    Vector3 hit;
    // The minimum corner is at 8 to 10 and the maximum corner at 11 to 13. They reach Box in that
    // order, without being sorted here.
    bool const found =
        MathOps::IntersectRayBox(ToRay(state), Box(ToVector(state, 8), ToVector(state, 11)), hit);
    return PushHit(state, found, hit);
}

int AIScriptAPI_Math::vectorAdd(lua_State *state)
{
    return PushVector(state, ToVector(state, 1) + ToVector(state, 4));
}

int AIScriptAPI_Math::vectorSubtract(lua_State *state)
{
    // The second vector is taken from the first: (5, 5, 5) and (1, 2, 3) give 4, 3, 2.
    return PushVector(state, ToVector(state, 1) - ToVector(state, 4));
}

int AIScriptAPI_Math::vectorDotProduct(lua_State *state)
{
    // The only result is a number, not a vector: (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
    return PushResult(state, ToVector(state, 1).DotProduct(ToVector(state, 4)));
}

int AIScriptAPI_Math::vectorCrossProduct(lua_State *state)
{
    // The order of the vectors matters, since swapping them reverses the sign of the result.
    return PushVector(state, ToVector(state, 1).CrossProduct(ToVector(state, 4)));
}

int AIScriptAPI_Math::vectorNormalize(lua_State *state)
{
    // No test for zero length is made here, so Vector3::Normalized decides what a zero vector
    // gives.
    return PushVector(state, ToVector(state, 1).Normalized());
}

int AIScriptAPI_Math::vectorLength(lua_State *state)
{
    return PushResult(state, ToVector(state, 1).Length());
}

int AIScriptAPI_Math::vectorScale(lua_State *state)
{
    // With a single vector before it, the scale is argument 4.
    return PushVector(state, ToVector(state, 1) * Number(state, 4));
}

// The factor is not limited: 2 goes as far past B as B is from A.
int AIScriptAPI_Math::vectorInterpolate(lua_State *state)
{
    return PushVector(state, ToVector(state, 1).Lerp(ToVector(state, 4), Number(state, 7)));
}

// B is used as given, not normalised.
int AIScriptAPI_Math::vectorReflect(lua_State *state)
{
    return PushVector(state, ToVector(state, 1).Reflect(ToVector(state, 4)));
}

int AIScriptAPI_Math::vectorSetLength(lua_State *state)
{
    // Normalising first removes the old length: (3, 4, 0) with length 10 becomes (0.6, 0.8, 0) and
    // then (6, 8, 0). A negative length turns the direction round.
    return PushVector(state, ToVector(state, 1).Normalized() * Number(state, 4));
}

} // namespace Tovarin::EngineCore
