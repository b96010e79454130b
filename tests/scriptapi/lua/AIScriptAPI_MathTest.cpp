#include "scriptapi/lua/AIScriptAPI_Math.h"

#include "foundation/Math.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/MathCaseTable.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace AIScriptAPI_MathTests {

using Tovarin::EngineCore::AIScriptAPI_Math;
using Tovarin::EngineCore::Math;
using Tovarin::EngineCore::ScriptAPIPackage;

namespace {

constexpr double kNil = std::numeric_limits<double>::quiet_NaN();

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

// The table the native face's tests run too: one call per case.
std::string LuaCall(MathCaseTable::MathCase const &c)
{
    std::string call = std::string("math.") + c.sFunction + "(";
    char number[40];
    for (size_t i = 0; i < c.aArguments.size(); ++i) {
        if (std::isnan(c.aArguments[i]))
            std::snprintf(number, sizeof number, "0/0");
        else
            std::snprintf(number, sizeof number, "%.17g", c.aArguments[i]);
        call += (i == 0 ? "" : ", ") + std::string(number);
    }
    return call + ")";
}

TEST_F(MathPackageTest, SharedCasesGiveTheirResults)
{
    for (MathCaseTable::MathCaseGroup const &group : MathCaseTable::GetMathCaseGroups())
        for (MathCaseTable::MathCase const &shared : group.aCases) {
            Case const c = {"", shared.aExpected};
            std::string const call = LuaCall(shared);
            SCOPED_TRACE(call);
            ExpectResults(Eval(call), c, group.fTolerance);
        }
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

} // namespace

}  // namespace AIScriptAPI_MathTests
