/*
 * Declares the functions Lua scripts call for arithmetic, curves, ray tests and vectors, together
 * with the accessor for the package that groups them. The class has no instance data, so it serves
 * purely as a scope for static functions. Each script function takes the Lua state, which carries
 * the arguments in and the results out, and by Lua's convention the int it returns is the number
 * of results.
 */
#pragma once

#include <cstdint>

// Declared rather than included: the state is used here only through pointers, so including code
// does not need the Lua headers.
struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The scripts' "math" package: the engine's own arithmetic on script
// numbers (clamps, degrees, rounding, random numbers), cubic curves, ray
// segment tests and three-component vectors given as plain numbers.
class AIScriptAPI_Math
{
public:
    // The reference return lets ScriptAPIPackage stay an incomplete type in this header.
    static ScriptAPIPackage &GetPackage();

    static int clamp(lua_State *state);
    static int interpolate(lua_State *state);
    // Inside a member's body an unqualified sin, sqrt or abs finds these members first, so the C
    // library's versions have to be called with a qualifier such as std::.
    static int sin(lua_State *state);
    static int cos(lua_State *state);
    static int tan(lua_State *state);
    static int asin(lua_State *state);
    static int acos(lua_State *state);
    static int atan(lua_State *state);
    static int atan2(lua_State *state);
    static int min(lua_State *state);
    static int max(lua_State *state);
    static int sqrt(lua_State *state);
    static int resetRandomSeed(lua_State *state);
    static int random(lua_State *state);
    static int gaussianRandom(lua_State *state);
    static int pow(lua_State *state);
    static int floor(lua_State *state);
    static int trunc(lua_State *state);
    static int roundToNearestInteger(lua_State *state);
    static int roundToNearestPowerOfTwo(lua_State *state);
    static int ceil(lua_State *state);
    static int abs(lua_State *state);
    static int mod(lua_State *state);
    static int log(lua_State *state);
    static int log10(lua_State *state);
    static int evaluateBSpline(lua_State *state);
    static int evaluateBezier(lua_State *state);
    static int evaluateCatmullRom(lua_State *state);
    static int computeRayPlaneIntersection(lua_State *state);
    static int computeRaySphereIntersection(lua_State *state);
    static int computeRayAABoxIntersection(lua_State *state);
    static int vectorAdd(lua_State *state);
    static int vectorSubtract(lua_State *state);
    static int vectorDotProduct(lua_State *state);
    static int vectorCrossProduct(lua_State *state);
    static int vectorNormalize(lua_State *state);
    static int vectorLength(lua_State *state);
    static int vectorScale(lua_State *state);
    static int vectorInterpolate(lua_State *state);
    static int vectorReflect(lua_State *state);
    static int vectorSetLength(lua_State *state);
};

} // namespace Tovarin::EngineCore
