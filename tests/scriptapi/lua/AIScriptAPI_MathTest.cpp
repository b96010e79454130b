#include "scriptapi/lua/AIScriptAPI_Math.h"

#include "foundation/Math.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace AIScriptAPI_MathTests {

using Tovarin::EngineCore::AIScriptAPI_Math;
using Tovarin::EngineCore::Math;
using Tovarin::EngineCore::ScriptAPIPackage;

namespace {

constexpr double kNil = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The math package as the global table "math" of a bare Lua state, over
// Lua's own math library as a game's state has it.
class MathPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = luaL_newstate();
        luaL_openlibs(state);
        lua_getglobal(state, "math");
        int const standard = lua_gettop(state);
        ScriptAPIPackage &package = AIScriptAPI_Math::GetPackage();
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            lua_pushcfunction(state, package.GetFunctionAt(i)->pFunction);
            lua_setfield(state, standard, package.GetFunctionAt(i)->pName);
        }
        for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
            lua_pushnumber(state, package.GetConstantAt(i)->fNumber);
            lua_setfield(state, standard, package.GetConstantAt(i)->pName);
        }
        lua_settop(state, 0);
        iSavedSeed = Math::GetRandomSeed();
    }
    void TearDown() override
    {
        Math::SetRandomSeed(iSavedSeed);
        lua_close(state);
    }

    // The values of a Lua expression list; nil reads as kNil.
    std::vector<double> Eval(std::string const &expressions)
    {
        lua_settop(state, 0);
        std::string const chunk = "return " + expressions;
        EXPECT_EQ(luaL_dostring(state, chunk.c_str()), 0) << lua_tostring(state, -1);
        std::vector<double> values;
        for (int i = 1; i <= lua_gettop(state); ++i)
            values.push_back(lua_isnil(state, i) ? kNil : lua_tonumber(state, i));
        lua_settop(state, 0);
        return values;
    }

    lua_State *state = nullptr;
    int32_t iSavedSeed = 1;
};

struct Case
{
    char const *sCall;
    std::vector<double> aExpected;
};

// Every expected value is a 32-bit float, given here as the float literal
// that names it, exact unless a tolerance is given; kNil stands for nil.
void ExpectResults(std::vector<double> const &got, Case const &c, double tolerance = 0)
{
    ASSERT_EQ(got.size(), c.aExpected.size()) << c.sCall;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(c.aExpected[i]))
            EXPECT_TRUE(std::isnan(got[i])) << c.sCall << " result " << i;
        else if (tolerance == 0)
            EXPECT_EQ(got[i], c.aExpected[i]) << c.sCall << " result " << i;
        else
            EXPECT_NEAR(got[i], c.aExpected[i], tolerance) << c.sCall << " result " << i;
    }
}

TEST_F(MathPackageTest, ScalarFunctionsFollowTheEngineRules)
{
    Case const cases[] = {
        {"math.clamp(-1, 0, 10)", {0}},
        {"math.clamp(11, 0, 10)", {10}},
        {"math.clamp(3, 5, 1)", {5}},
        {"math.clamp(7, 5, 1)", {1}},
        {"math.clamp(0/0, 2, 4)", {2}},
        {"math.interpolate(10, 20, 1.5)", {20}},
        {"math.interpolate(10, 20, -0.5)", {10}},
        {"math.interpolate(10, 20, 0.25)", {12.5}},
        {"math.interpolate(10, 20, 0/0)", {10}},
        {"math.sin(90)", {1}},
        {"math.cos(180)", {-1}},
        {"math.asin(1)", {90}},
        {"math.atan2(1, 0)", {90}},
        {"math.atan2(0, -1)", {180}},
        {"math.min(2, 3)", {2}},
        {"math.max(2, 3)", {3}},
        {"math.max(-3)", {0}},
        {"math.pow(2)", {1}},
        {"math.pow(2, 10)", {1024}},
        {"math.sqrt(16)", {4}},
        {"math.floor(-1.5)", {-2}},
        {"math.ceil(-1.5)", {-1}},
        {"math.abs(-2.5)", {2.5}},
        {"math.mod(7, 0)", {0}},
        {"math.mod(7, 0.0000005)", {0}},
        // At 1e-6 itself the remainder is taken (in double precision by an
        // outside computation).
        {"math.mod(7, 0.000001)", {1.767330104485154e-08}},
        {"math.mod(-7, 3)", {-1}},
        {"math.mod(7.5, 2)", {1.5}},
        {"math.log(-5)", {-kInf}},
        {"math.log(0)", {-kInf}},
        {"math.log10(1000)", {3}},
        {"math.log10(-1)", {-kInf}},
        {"math.trunc(1.2345, 2)", {1.23f}},
        {"math.trunc(-1.2345, 2)", {-1.23f}},
        {"math.trunc(-1.7, 0)", {-1}},
        {"math.trunc(1.7)", {1}},
        {"math.roundToNearestInteger(2.5)", {2}},
        {"math.roundToNearestInteger(2.51)", {3}},
        {"math.roundToNearestInteger(-2.5)", {-3}},
        {"math.roundToNearestPowerOfTwo(1)", {1}},
        {"math.roundToNearestPowerOfTwo(0.9)", {2}},
        {"math.roundToNearestPowerOfTwo(0)", {2}},
        {"math.roundToNearestPowerOfTwo(3)", {2}},
        {"math.roundToNearestPowerOfTwo(5)", {4}},
        {"math.roundToNearestPowerOfTwo(6)", {4}},
        {"math.roundToNearestPowerOfTwo(7)", {8}},
        {"math.roundToNearestPowerOfTwo(12)", {8}},
        {"math.roundToNearestPowerOfTwo(1000)", {1024}},
        {"math.roundToNearestPowerOfTwo(2147483648)", {2147483648.0}},
        // Integer parts above 2^31 (every negative value among them) have
        // no power of two above them: the answer is 2^31.
        {"math.roundToNearestPowerOfTwo(-1)", {2147483648.0}},
        {"math.roundToNearestPowerOfTwo(-1000)", {2147483648.0}},
        {"math.roundToNearestPowerOfTwo(3000000000)", {2147483648.0}},
        {"math.sqrt(-1)", {kNil}},
        {"math.asin(2)", {kNil}},
        // A result is pushed as a 32-bit float.
        {"math.abs(0.1)", {0.1f}},
    };
    for (Case const &c : cases)
        ExpectResults(Eval(c.sCall), c);
}

TEST_F(MathPackageTest, ConstantsAreThirtyTwoBitFloats)
{
    EXPECT_EQ(Eval("math.kInfinity")[0], 3.4028234663852886e38);
    EXPECT_EQ(Eval("math.kEpsilon")[0], 9.99999997475242708e-7);
    EXPECT_EQ(Eval("math.kPi")[0], 3.1415927410125732);
    // Lua's own functions stay where the engine has none.
    EXPECT_EQ(Eval("math.fmod(7, 3)")[0], 1);
}

TEST_F(MathPackageTest, RandomNumbersFollowTheSeed)
{
    // The minimal standard generator by hand: 42 x 16807 = 705894, then
    // 705894 x 16807 mod (2^31 - 1) = 1126542223, over 2^31.
    Case const seeded = {"math.random(0, 1), math.random(0, 1)",
                         {float(705894.0 / 2147483648.0), float(1126542223.0 / 2147483648.0)}};
    Eval("math.resetRandomSeed(42)");
    ExpectResults(Eval(seeded.sCall), seeded);
    Eval("math.resetRandomSeed(42.9)");
    ExpectResults(Eval(seeded.sCall), seeded);

    Eval("math.resetRandomSeed(0)");
    std::vector<double> const zero = Eval("math.random(0, 100), math.random(0, 100), math.random(0, 100)");
    Eval("math.resetRandomSeed(1)");
    EXPECT_EQ(Eval("math.random(0, 100), math.random(0, 100), math.random(0, 100)"), zero);

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Eval("math.random(5, 5)")[0], 5);
        double const v = Eval("math.random(2, 4)")[0];
        EXPECT_TRUE(v >= 2 && v <= 4) << v;
    }

    // Seeds outside the generator's range still give a sequence of values
    // in range (the modulus itself would repeat one value for ever).
    for (char const *seed : {"-1", "-5", "0/0", "1e20", "2147483647"}) {
        Eval(std::string("math.resetRandomSeed(") + seed + ")");
        std::vector<double> values;
        for (int i = 0; i < 5; ++i) {
            values.push_back(Eval("math.random(0, 1)")[0]);
            EXPECT_TRUE(values.back() > 0 && values.back() <= 1) << "seed " << seed << ": " << values.back();
        }
        EXPECT_NE(values[0], values[1]) << "seed " << seed;
    }

    // The gaussian generator keeps to its radius whatever the uniform seed.
    for (int i = 0; i < 50; ++i) {
        double const g = Eval("math.gaussianRandom(10, 2)")[0];
        EXPECT_TRUE(g >= 8 && g <= 12) << g;
    }
}

TEST_F(MathPackageTest, CurvesClampTheirFactor)
{
    Case const cases[] = {
        {"math.evaluateBezier(0, 1, 2, 3, 0.5)", {1.5}},
        {"math.evaluateCatmullRom(0, 1, 2, 3, 0)", {1}},
        {"math.evaluateCatmullRom(0, 1, 2, 3, 1)", {2}},
        {"math.evaluateCatmullRom(0, 1, 2, 3, 2)", {2}},
        {"math.evaluateCatmullRom(0, 1, 2, 3, -1)", {1}},
        {"math.evaluateBezier(0, 1, 2, 7, 2)", {7}},
        {"math.evaluateBezier(4, 1, 2, 7, -1)", {4}},
        // B-spline of 0, 6, 12, 0: (0 + 24 + 12) / 6 at 0 and
        // (6 + 48 + 0) / 6 at 1.
        {"math.evaluateBSpline(0, 6, 12, 0, 0)", {6}},
        {"math.evaluateBSpline(0, 6, 12, 0, -1)", {6}},
        {"math.evaluateBSpline(0, 6, 12, 0, 1)", {9}},
        {"math.evaluateBSpline(0, 6, 12, 0, 2)", {9}},
        {"math.evaluateBSpline(1, 1, 1, 1, 0.3)", {1}},
        {"math.evaluateBSpline(1, 1, 1, 1, 0/0)", {1}},
        // Catmull-Rom of 0, 0, 4, 4 at 0.5:
        // 0.5 (0 + 0.5 x 4 + 0.25 x 12 + 0.125 x -8) = 2.
        {"math.evaluateCatmullRom(0, 0, 4, 4, 0.5)", {2}},
    };
    for (Case const &c : cases)
        ExpectResults(Eval(c.sCall), c);
}

TEST_F(MathPackageTest, RaySegmentsHitPlanesSpheresAndBoxes)
{
    Case const cases[] = {
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, -1, 0, 100, 0, 1, 0, 0)", {0, 0, 0}},
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, -1, 0, 5, 0, 1, 0, 0)", {kNil, kNil, kNil}},
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, -1, 0, 100, 0, 2, 0, 0)", {0, 0, 0}},
        // The plane y = 4, from below and from above (both faces).
        {"math.computeRayPlaneIntersection(1, 10, 2, 0, -1, 0, 100, 0, 1, 0, -4)", {1, 4, 2}},
        {"math.computeRayPlaneIntersection(1, -10, 2, 0, 1, 0, 100, 0, 1, 0, -4)", {1, 4, 2}},
        {"math.computeRayPlaneIntersection(0, 10, 0, 1, 0, 0, 100, 0, 1, 0, 0)", {kNil, kNil, kNil}},
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, 1, 0, 100, 0, 1, 0, 0)", {kNil, kNil, kNil}},
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, -1, 0, 0, 0, 1, 0, 0)", {kNil, kNil, kNil}},
        // A negative length runs the segment backwards.
        {"math.computeRayPlaneIntersection(0, 10, 0, 0, 1, 0, -100, 0, 1, 0, 0)", {0, 0, 0}},
        {"math.computeRaySphereIntersection(0, 0, -10, 0, 0, 1, 100, 0, 0, 0, 2)", {0, 0, -2}},
        {"math.computeRaySphereIntersection(0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 2)", {0, 0, 0}},
        {"math.computeRaySphereIntersection(0, 0, -10, 0, 0, 1, 5, 0, 0, 0, 2)", {kNil, kNil, kNil}},
        {"math.computeRaySphereIntersection(0, 0, -10, 0, 0, -1, 100, 0, 0, 0, 2)", {kNil, kNil, kNil}},
        {"math.computeRaySphereIntersection(0, 5, -10, 0, 0, 1, 100, 0, 0, 0, 2)", {kNil, kNil, kNil}},
        // A direction of length 2 with length 3 reaches 6 units.
        {"math.computeRaySphereIntersection(0, 0, -10, 0, 0, 2, 3, 0, 0, 0, 5)", {0, 0, -5}},
        {"math.computeRaySphereIntersection(0, 0, -10, 0, 0, 2, 2, 0, 0, 0, 5)", {kNil, kNil, kNil}},
        {"math.computeRayAABoxIntersection(-10, 0, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1)", {-1, 0, 0}},
        {"math.computeRayAABoxIntersection(0, 0, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1)", {0, 0, 0}},
        {"math.computeRayAABoxIntersection(-10, 0, 0, -1, 0, 0, 100, -1, -1, -1, 1, 1, 1)",
         {kNil, kNil, kNil}},
        {"math.computeRayAABoxIntersection(-10, 0, 0, 1, 0, 0, 5, -1, -1, -1, 1, 1, 1)", {kNil, kNil, kNil}},
        {"math.computeRayAABoxIntersection(-10, 5, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1)",
         {kNil, kNil, kNil}},
        // A flat box (no height) is still hit from above.
        {"math.computeRayAABoxIntersection(0, 10, 0, 0, -1, 0, 100, -1, 0, -1, 1, 0, 1)", {0, 0, 0}},
        {"math.computeRayAABoxIntersection(0, 0, -10, 0, 0, 2, 3, -1, -1, -5, 1, 1, 5)", {0, 0, -5}},
    };
    for (Case const &c : cases)
        ExpectResults(Eval(c.sCall), c, 1e-5);
}

TEST_F(MathPackageTest, VectorsArePlainNumbers)
{
    Case const cases[] = {
        {"math.vectorAdd(1, 2, 3, 10)", {11, 2, 3}},
        {"math.vectorAdd(1, 2, 3, 4, 5, 6)", {5, 7, 9}},
        {"math.vectorSubtract(1, 2, 3, 4, 5, 6)", {-3, -3, -3}},
        {"math.vectorDotProduct(1, 2, 3, 4, 5, 6)", {32}},
        {"math.vectorCrossProduct(1, 0, 0, 0, 1, 0)", {0, 0, 1}},
        {"math.vectorCrossProduct(1, 2, 3, 4, 5, 6)", {-3, 6, -3}},
        {"math.vectorNormalize(0, 0, 0)", {0, 0, 0}},
        {"math.vectorNormalize(3, 0, 4)", {0.6f, 0, 0.8f}},
        {"math.vectorNormalize(0.000005, 0, 0)", {0, 0, 0}},
        {"math.vectorLength(3, 0, 4)", {5}},
        {"math.vectorScale(1, -2, 3, 2)", {2, -4, 6}},
        {"math.vectorInterpolate(0, 0, 0, 10, 10, 10, 2)", {20, 20, 20}},
        {"math.vectorInterpolate(0, 0, 0, 10, 10, 10, -0.5)", {-5, -5, -5}},
        {"math.vectorReflect(1, -1, 0, 0, 1, 0)", {1, 1, 0}},
        {"math.vectorReflect(1, -1, 0, 0, 2, 0)", {1, 7, 0}},
        {"math.vectorSetLength(0, 0, 0, 5)", {0, 0, 0}},
        {"math.vectorSetLength(3, 0, 4, 10)", {6, 0, 8}},
    };
    for (Case const &c : cases)
        ExpectResults(Eval(c.sCall), c);
}

} // namespace

}  // namespace AIScriptAPI_MathTests
