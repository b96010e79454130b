/*
 * Pins down the rules by which Lua scripts and the engine exchange values, and how script packages
 * turn into global Lua tables. The tests evaluate Lua expressions with Push, which leaves the
 * results on the Lua stack from slot 1 up, and then read those slots with the ScriptAPILua
 * converters; the push functions are checked the other way round through the plain Lua API. Tests
 * that load a smaller script API of their own put the kernel's back as their last step. Expected
 * numbers are often compared exactly, because the engine works in single precision and the
 * rounding is part of what is checked.
 */
#include "tests/scriptapi/lua/ScriptAPILuaFixture.h"

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "scriptapi/lua/AIScriptAPI_Log.h"
#include "scriptapi/lua/AIScriptAPI_Math.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPILua.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ScriptAPIConventionsTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Adds a lookup that compares functions by address, so a test can tell which entry landed in a
// table without calling it.
class ScriptAPIConventionsTest : public TestSupport::ScriptAPILuaFixture
{
protected:
    // The C function at package.name in the Lua state, or null.
    lua_CFunction FieldFunction(char const *package, char const *name)
    {
        // The package global must exist, since indexing nil raises a Lua error. A field that is
        // missing or is no C function gives null.
        lua_getglobal(L, package);
        lua_getfield(L, -1, name);
        lua_CFunction const function = lua_tocfunction(L, -1);
        // Takes off both the table and the field, so the lookup leaves the stack as it found it.
        lua_pop(L, 2);
        return function;
    }
};

// Each package's table holds every entry's name with the function of the
// last entry of that name, and every constant with its value.
TEST_F(ScriptAPIConventionsTest, EveryPackageBecomesAGlobalTableOfItsEntries)
{
    ScriptAPI const *api = pKernel->GetAIScriptAPI();
    ASSERT_NE(api, nullptr);
    for (uint32_t p = 0; p < api->GetPackageCount(); ++p) {
        ScriptAPIPackage *package = api->GetPackageAt(p);
        SCOPED_TRACE(package->GetName());
        // No package describes itself.
        EXPECT_STREQ(package->GetDescription(), "");
        // The first package of a script API is registered whole.
        ScriptAPI only;
        only.AddPackage(package);
        // Loaded anew for each package, so that every one takes its turn as the first and only
        // package.
        pStack->LoadScriptAPI(&only);
        // Assigning by name overwrites earlier entries, which leaves the function of the last
        // entry of each name; entries without a name are skipped.
        std::map<std::string, lua_CFunction> last;
        for (uint32_t i = 0; i < package->GetFunctionCount(); ++i) {
            ScriptAPIFunction const *function = package->GetFunctionAt(i);
            if (function->pName != nullptr)
                last[function->pName] = function->pFunction;
        }
        for (auto const &[name, function] : last)
            EXPECT_EQ(FieldFunction(package->GetName(), name.c_str()), function) << name;
        for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
            ScriptAPIConstant const *constant = package->GetConstantAt(i);
            lua_getglobal(L, package->GetName());
            lua_getfield(L, -1, constant->pName);
            // Constants are stored in single precision and Lua numbers are doubles. Widening loses
            // nothing, so the comparison can be exact.
            if (constant->iKind == ScriptAPIConstant::eKindNumber)
                EXPECT_EQ(lua_tonumber(L, -1), double(constant->fNumber)) << constant->pName;
            else
                EXPECT_STREQ(lua_tostring(L, -1), constant->pString) << constant->pName;
            lua_pop(L, 2);
        }
    }
    // The loop leaves the stack loaded with an API that held just one package, so the kernel's
    // full one is loaded again.
    pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
}

// One expected row of a package's function table: the entry's name, then the names of its results
// and of its parameters as the table spells them.
struct Entry
{
    char const *sName;
    char const *sResults;
    char const *sParameters;
};

// Compares a package with the rows position by position, so a reordered table fails as well as a
// changed one. It also requires empty notes and zero flags.
void ExpectEntries(ScriptAPIPackage const &package, std::vector<Entry> const &entries)
{
    SCOPED_TRACE(package.GetName());
    EXPECT_STREQ(package.GetDescription(), "");
    // Stops this function on a different count, because the loop below indexes the package by the
    // row number.
    ASSERT_EQ(package.GetFunctionCount(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        ScriptAPIFunction const *f = package.GetFunctionAt(i);
        EXPECT_STREQ(f->pName, entries[i].sName) << i;
        EXPECT_STREQ(f->pResults, entries[i].sResults) << entries[i].sName;
        EXPECT_STREQ(f->pParameters, entries[i].sParameters) << entries[i].sName;
        EXPECT_STREQ(f->pNote, "") << entries[i].sName;
        EXPECT_EQ(f->iFlags, 0u) << entries[i].sName;
        // Compares the function with those of all earlier rows, so over the whole loop each pair
        // is checked once and no two names may share a function.
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(f->pFunction, package.GetFunctionAt(j)->pFunction)
                << entries[i].sName << " has no alias";
    }
}

TEST_F(ScriptAPIConventionsTest, LogAndMathListTheirEntriesInTableOrder)
{
    ScriptAPI const *api = pKernel->GetAIScriptAPI();
    // Comparing addresses shows that the kernel's API refers to the package object itself and not
    // to a copy.
    ASSERT_EQ(api->GetPackage("log"), &AIScriptAPI_Log::GetPackage());
    ASSERT_EQ(api->GetPackage("math"), &AIScriptAPI_Math::GetPackage());

    ExpectEntries(AIScriptAPI_Log::GetPackage(), {{"message", "", "..."},
                                                  {"warning", "", "..."},
                                                  {"error", "", "..."},
                                                  {"enable", "", "bEnable"},
                                                  {"isEnabled", "bEnabled", ""}});
    EXPECT_EQ(AIScriptAPI_Log::GetPackage().GetConstantCount(), 0u);

    // The start shared by the three ray functions; it ends in a comma and a space so that the
    // shape's parameters can follow directly.
    char const *ray = "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, ";
    // These strings are named variables because the rows keep only c_str() pointers, which must
    // stay valid until ExpectEntries returns.
    std::string const plane = std::string(ray) + "nPlaneA, nPlaneB, nPlaneC, nPlaneD";
    std::string const sphere = std::string(ray) + "nSphereX, nSphereY, nSphereZ, nSphereR";
    std::string const box = std::string(ray) + "nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ";
    char const *two = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
    char const *four = "nValue1, nValue2, nValue3, nValue4, nFactor";
    ExpectEntries(AIScriptAPI_Math::GetPackage(),
                  {{"clamp", "nResult", "nNumber, nMin, nMax"},
                   {"interpolate", "nResult", "nSrc, nDst, nFactor"},
                   {"sin", "nResult", "nAngle"},
                   {"cos", "nResult", "nAngle"},
                   {"tan", "nResult", "nAngle"},
                   {"asin", "nResult", "nValue"},
                   {"acos", "nResult", "nValue"},
                   {"atan", "nResult", "nValue"},
                   {"atan2", "nResult", "nValue1, nValue2"},
                   {"min", "nResult", "nValue1, nValue2"},
                   {"max", "nResult", "nValue1, nValue2"},
                   {"sqrt", "nResult", "nValue"},
                   {"resetRandomSeed", "", "nValue"},
                   {"random", "nValue", "nMin, nMax"},
                   {"gaussianRandom", "nValue", "nCenter, nRadius"},
                   {"pow", "nResult", "nValue, nPower"},
                   {"floor", "nResult", "nValue"},
                   {"trunc", "nResult", "nValue, nDecimals"},
                   {"roundToNearestInteger", "nResult", "nValue"},
                   {"roundToNearestPowerOfTwo", "nResult", "nValue"},
                   {"ceil", "nResult", "nValue"},
                   {"abs", "nResult", "nValue"},
                   {"mod", "nResult", "nValue1, nValue2"},
                   {"log", "nResult", "nValue"},
                   {"log10", "nResult", "nValue"},
                   {"evaluateBSpline", "nResult", four},
                   {"evaluateBezier", "nResult", four},
                   {"evaluateCatmullRom", "nResult", four},
                   {"computeRayPlaneIntersection", "x, y, z", plane.c_str()},
                   {"computeRaySphereIntersection", "x, y, z", sphere.c_str()},
                   {"computeRayAABoxIntersection", "x, y, z", box.c_str()},
                   {"vectorAdd", "x, y, z", two},
                   {"vectorSubtract", "x, y, z", two},
                   {"vectorDotProduct", "nResult", two},
                   {"vectorCrossProduct", "x, y, z", two},
                   {"vectorNormalize", "x, y, z", "nV1x, nV1y, nV1z"},
                   {"vectorLength", "nResult", "nV1x, nV1y, nV1z"},
                   {"vectorScale", "x, y, z", "nV1x, nV1y, nV1z, nScale"},
                   {"vectorInterpolate", "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor"},
                   {"vectorReflect", "x, y, z", two},
                   {"vectorSetLength", "x, y, z", "nV1x, nV1y, nV1z, nLength"}});

    // The values are written as doubles but are exactly what the single precision constants widen
    // to: kPi is 3.1415927410125732, not the double nearest to pi. kInfinity is the largest finite
    // float, so it is a number that can still be compared and subtracted.
    struct Constant
    {
        char const *sName;
        double fValue;
    } const constants[] = {{"kInfinity", 3.4028234663852886e38},
                           {"kEpsilon", 9.99999997475242708e-7},
                           {"kPi", 3.1415927410125732}};
    ScriptAPIPackage const &math = AIScriptAPI_Math::GetPackage();
    ASSERT_EQ(math.GetConstantCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(math.GetConstantAt(i)->pName, constants[i].sName);
        EXPECT_EQ(math.GetConstantAt(i)->iKind, ScriptAPIConstant::eKindNumber);
        EXPECT_EQ(double(math.GetConstantAt(i)->fNumber), constants[i].fValue) << constants[i].sName;
    }
    // Past the count there is no entry.
    EXPECT_EQ(math.GetFunctionAt(41), nullptr);
    // Three constants take indices 0 to 2, so 3 is the first one past the end, as 41 is for the 41
    // functions above.
    EXPECT_EQ(math.GetConstantAt(3), nullptr);
}

// The three probes do the same nothing; the test tells them apart by address alone.
int ProbeFirst(lua_State *) { return 0; }
int ProbeOther(lua_State *) { return 0; }
int ProbeSecond(lua_State *) { return 0; }

// Two entries of one name: the later one is what scripts reach, whether
// the package is registered whole or for a model that names it.
TEST_F(ScriptAPIConventionsTest, ALaterEntryOfTheSameNameWins)
{
    // An entry of another name stands between the two of the same name, so the pair is not
    // adjacent in the table.
    static ScriptAPIFunction const functions[] = {{"twice", ProbeFirst, "", "", "", 0},
                                                  {"once", ProbeOther, "", "", "", 0},
                                                  {"twice", ProbeSecond, "", "", "", 0}};
    static ScriptAPIConstant const constants[] = {{"kTwice", ScriptAPIConstant::eKindNumber, 1, nullptr},
                                                  {"kTwice", ScriptAPIConstant::eKindNumber, 2, nullptr}};
    static ScriptAPIPackage probe("probe", "", functions, constants);
    ScriptAPI api;
    // The first package is registered whole, whatever the models use. Putting another one first
    // makes the probe package second, where only entries named by a model are registered.
    api.AddPackage(pKernel->GetAIScriptAPI()->GetPackageAt(0));
    api.AddPackage(&probe);
    pStack->LoadScriptAPI(&api);

    AIModel *model = NewModel("Caller");
    // The handler is never run. Its text names twice and kTwice but not once, and that decides
    // what registering the model adds.
    AddHandler(model, "onCall", "", "probe.twice(probe.kTwice)");
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    EXPECT_EQ(FieldFunction("probe", "twice"), ProbeSecond);
    EXPECT_EQ(FieldFunction("probe", "once"), nullptr) << "not named by the model";
    Push("probe.kTwice");
    // Both constants are called kTwice, with values 1 and 2; reading 2 shows that the later one
    // wins for constants as well.
    EXPECT_EQ(lua_tonumber(L, 1), 2.0);

    ScriptAPI whole;
    // Now the probe package is the first one, so once becomes reachable although no model is
    // registered after this load.
    whole.AddPackage(&probe);
    pStack->LoadScriptAPI(&whole);
    EXPECT_EQ(FieldFunction("probe", "twice"), ProbeSecond);
    EXPECT_EQ(FieldFunction("probe", "once"), ProbeOther);
    pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
}

TEST_F(ScriptAPIConventionsTest, ArgumentsReadByTheirKinds)
{
    struct Case
    {
        // A Lua expression, evaluated by Push; the quoted ones give strings.
        char const *sValue;
        float fNumber;
        // The number cut towards zero, then its low 32 bits: -2.5 becomes -2, which reads as
        // 0xFFFFFFFE.
        uint32_t iInteger;
        // The low 8 bits of the integer, not a clamped value: 300 is 0x12C, so 0x2C, or 44, is
        // left.
        uint8_t iByte;
        uint16_t iWord;
        // The low 5 bits, so the result is a valid bit index from 0 to 31: 33 gives 1, 300 gives
        // 12 and -1 gives 31.
        uint32_t iBit;
        // Lua's own truth rule: only nil and false are false, while 0 and the empty string are
        // true.
        bool bTruth;
    } const cases[] = {
        {"12", 12, 12, 12, 12, 12, true},
        {"'12'", 12, 12, 12, 12, 12, true},
        {"'abc'", 0, 0, 0, 0, 0, true},
        {"true", 0, 0, 0, 0, 0, true},
        {"false", 0, 0, 0, 0, 0, false},
        {"nil", 0, 0, 0, 0, 0, false},
        {"0", 0, 0, 0, 0, 0, true},
        {"''", 0, 0, 0, 0, 0, true},
        {"300", 300, 300, 44, 300, 12, true},
        {"-1", -1, 0xFFFFFFFFu, 255, 65535, 31, true},
        {"65537.9", 65537.9f, 65537, 1, 1, 1, true},
        {"-2.5", -2.5f, 0xFFFFFFFEu, 254, 65534, 30, true},
        {"33", 33, 33, 33, 33, 1, true},
        // 1e10 keeps its low 32 bits, far beyond any list.
        {"1e10", 1e10f, 1410065408u, 0x00, 0xE400, 0, true},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sValue);
        // Every round reads slot 1, so Push must start from an empty stack and not pile its result
        // on top of the previous round's.
        Push(c.sValue);
        EXPECT_EQ(ScriptAPILua::ToNumber(L, 1), c.fNumber);
        EXPECT_EQ(ScriptAPILua::ToInteger(L, 1), c.iInteger);
        EXPECT_EQ(ScriptAPILua::ToByte(L, 1), c.iByte);
        EXPECT_EQ(ScriptAPILua::ToUInt16(L, 1), c.iWord);
        EXPECT_EQ(ScriptAPILua::ToBitNumber(L, 1), c.iBit);
        EXPECT_EQ(ScriptAPILua::ToBoolean(L, 1), c.bTruth);
    }
    // A missing argument reads as 0, false and no text.
    lua_settop(L, 0);
    // The stack is empty, so index 2 lies above the top. Lua allows such a read and reports no
    // value, as when a script passes too few arguments.
    EXPECT_EQ(ScriptAPILua::ToNumber(L, 2), 0.0f);
    EXPECT_FALSE(ScriptAPILua::ToBoolean(L, 2));
    EXPECT_EQ(ScriptAPILua::ToString(L, 2), nullptr);

    // Through a package function: the same rules, in real calls.
    ScriptAPI api;
    // As the only package, math is registered whole, which the expressions below need because no
    // model names the functions they call.
    api.AddPackage(&AIScriptAPI_Math::GetPackage());
    pStack->LoadScriptAPI(&api);
    Push("math.abs('12'), math.abs('abc'), math.abs(true), math.abs(), math.trunc(1.2345, '2')");
    // The middle three are 0 for a text that is no number, a boolean and a missing argument. The
    // last goes through single precision, so it equals 1.23f widened to double and not 1.23.
    double const expected[] = {12, 0, 0, 0, double(1.23f)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lua_tonumber(L, i + 1), expected[i]) << "result " << i + 1;
    pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
}

TEST_F(ScriptAPIConventionsTest, LimitsColoursAndAnglesConvertAtTheBoundary)
{
    struct Case
    {
        char const *sValue;
        // Values outside the range take the nearer limit, and 0/0, which is not a number, takes
        // the lower one.
        float fLimited;  // to [0, 10]
        // The fraction is dropped, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives 254.7
        // and so 254. Anything from 1 up gives 255, and negative values and 0/0 give 0.
        uint8_t iColour; // times 255, truncated, within 0..255
    } const cases[] = {
        {"5", 5, 255},     {"0.5", 0.5f, 127},     {"-3", 0, 0},  {"0/0", 0, 0},     {"10", 10, 255},
        {"1e30", 10, 255}, {"0.999", 0.999f, 254}, {"'x'", 0, 0}, {"0.2", 0.2f, 51},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sValue);
        Push(c.sValue);
        EXPECT_EQ(ScriptAPILua::ToLimitedNumber(L, 1, 0, 10), c.fLimited);
        EXPECT_EQ(ScriptAPILua::ToColorByte(L, 1), c.iColour);
    }
    lua_settop(L, 0);
    // The way back to a script: 255 must give exactly 1, so that full intensity compares equal to
    // 1 in Lua.
    ScriptAPILua::PushColorByte(L, 255);
    ScriptAPILua::PushColorByte(L, 51);
    ScriptAPILua::PushColorByte(L, 0);
    EXPECT_EQ(lua_tonumber(L, 1), 1.0);
    // 51 x 0.003921569 in single precision.
    EXPECT_EQ(lua_tonumber(L, 2), 0.20000001788139343);
    EXPECT_EQ(lua_tonumber(L, 3), 0.0);

    Push("180, 90");
    // Scripts use degrees and the engine radians. The results are the floats nearest to pi and
    // half pi, and 180 must come back exactly below.
    EXPECT_EQ(ScriptAPILua::ToRadians(L, 1), 3.1415927f);
    EXPECT_EQ(ScriptAPILua::ToRadians(L, 2), 1.5707964f);
    lua_settop(L, 0);
    ScriptAPILua::PushDegrees(L, 3.1415927f);
    EXPECT_EQ(lua_tonumber(L, 1), 180.0);

    // Euler angles go in with w negated and come back as they were.
    Push("0, 0, 0, 10, 20, 30");
    // Reads three angles in degrees starting at the given slot. Zero angles give the identity
    // rotation, whose w of 1 shows up here as -1.
    Quaternion const none = ScriptAPILua::ToRotation(L, 1);
    EXPECT_EQ(none.w, -1.0f);
    Quaternion const turned = ScriptAPILua::ToRotation(L, 4);
    Quaternion plain;
    // The same three angles set directly in radians, without the sign change, as the reference: x
    // must agree and w must be opposite.
    plain.SetAngles(Math::DegToRad(10), Math::DegToRad(20), Math::DegToRad(30));
    EXPECT_FLOAT_EQ(turned.x, plain.x);
    EXPECT_FLOAT_EQ(turned.w, -plain.w);
    lua_settop(L, 0);
    // Pushes three angles in degrees. It has to undo the negated w, or the angles would not return
    // as 10, 20 and 30.
    ScriptAPILua::PushRotationAngles(L, turned);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(lua_tonumber(L, i + 1), 10.0 * (i + 1), 1e-3) << "angle " << i;

    // A script quaternion: w negated, normalised.
    Push("0, 0, 0, 2, 0, 3, 0, 4");
    // Four numbers in the order x, y, z, w. Here they have length 2, so w becomes 1 and, negated,
    // -1.
    Quaternion const q = ScriptAPILua::ToQuaternion(L, 1);
    EXPECT_EQ(q.w, -1.0f);
    // The second four are 0, 3, 0, 4 with length 5: y becomes 3/5, and w becomes 4/5 with its sign
    // turned.
    Quaternion const r = ScriptAPILua::ToQuaternion(L, 5);
    EXPECT_FLOAT_EQ(r.y, 0.6f);
    EXPECT_FLOAT_EQ(r.w, -0.8f);
}

TEST_F(ScriptAPIConventionsTest, SpacesConvertPointsAndDirectionsThroughTheTransform)
{
    Push("0, 1, 2, 3, -1, 'x'");
    // 0, 1 and 2 stand for themselves, 3 and -1 both end at 2, and a text that is no number reads
    // as 0. No script value leads outside the three spaces.
    uint8_t const spaces[] = {0, 1, 2, 2, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ScriptAPILua::ToSpace(L, i + 1), spaces[i]) << "argument " << i + 1;

    Object *object = NewObject(1, 7);
    object->GetTransform().SetTranslation(Vector3(1, 2, 3), Transform::kSpaceGlobal);
    struct Case
    {
        uint8_t iSpace;
        // A point is moved by the object's translation; a direction is not.
        bool bPoint;
        Vector3 vIn;
        // With the object at (1, 2, 3) and not turned, the global point (5, 5, 5) is (4, 3, 2)
        // from the object, while the same values as a direction stay unchanged. In local space
        // nothing is converted.
        Vector3 vLocal;
    } const cases[] = {
        {Transform::kSpaceGlobal, true, Vector3(5, 5, 5), Vector3(4, 3, 2)},
        {Transform::kSpaceGlobal, false, Vector3(5, 5, 5), Vector3(5, 5, 5)},
        {Transform::kSpaceParent, true, Vector3(5, 5, 5), Vector3(4, 3, 2)},
        {Transform::kSpaceLocal, true, Vector3(5, 5, 5), Vector3(5, 5, 5)},
    };
    for (auto const &c : cases) {
        Vector3 v = c.vIn;
        // Converts the vector in place, so the call back to the given space below starts from this
        // result and must restore the input.
        ScriptAPILua::SpaceToLocal(*object, c.iSpace, v, c.bPoint);
        EXPECT_NEAR(v.x, c.vLocal.x, 1e-5) << int(c.iSpace) << c.bPoint;
        EXPECT_NEAR(v.z, c.vLocal.z, 1e-5) << int(c.iSpace) << c.bPoint;
        ScriptAPILua::LocalToSpace(*object, c.iSpace, v, c.bPoint);
        EXPECT_NEAR(v.y, c.vIn.y, 1e-5) << "and back";
    }

    // Turned and scaled: the object's own X axis, one unit long, lies along
    // its transform's X axis (a separate computation), twice as long, from
    // its position; directions keep no translation. The object has no
    // parent, so its parent's space is the world's.
    Quaternion turn;
    // Three different angles, so that a swapped axis or a rotation applied the wrong way round
    // changes the result.
    turn.SetAngles(0.3f, 1.1f, -0.4f);
    object->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    object->GetTransform().SetScale(Vector3(2, 2, 2));
    Vector3 axis = object->GetTransform().GetXAxis(Transform::kSpaceGlobal);
    // Normalised so that the length expected below comes from the factor 2 alone, whatever scale
    // the axis carries.
    axis.Normalize();
    for (uint8_t space : {uint8_t(Transform::kSpaceGlobal), uint8_t(Transform::kSpaceParent)}) {
        for (bool point : {true, false}) {
            Vector3 v(1, 0, 0);
            ScriptAPILua::LocalToSpace(*object, space, v, point);
            // The local vector (1, 0, 0) is scaled to length 2 and turned onto the axis; only a
            // point then gets the position (1, 2, 3) added.
            Vector3 const expected = axis * 2.0f + (point ? Vector3(1, 2, 3) : Vector3(0, 0, 0));
            EXPECT_NEAR(v.x, expected.x, 1e-4) << int(space) << point;
            EXPECT_NEAR(v.y, expected.y, 1e-4) << int(space) << point;
            EXPECT_NEAR(v.z, expected.z, 1e-4) << int(space) << point;
            // The inverse must undo translation, rotation and scale together; a scale left in
            // would show as an x other than 1.
            ScriptAPILua::SpaceToLocal(*object, space, v, point);
            EXPECT_NEAR(v.x, 1.0f, 1e-4) << int(space) << point;
            EXPECT_NEAR(v.y, 0.0f, 1e-4) << int(space) << point;
        }
    }
}

TEST_F(ScriptAPIConventionsTest, StringsHandlesAndPushedValues)
{
    // A number read as text becomes its "%g" text in its own slot.
    Push("2.5");
    EXPECT_STREQ(ScriptAPILua::ToString(L, 1), "2.5");
    // Lua converts the slot itself, so a type check made after the text was read no longer sees a
    // number.
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);

    // Handles: nil, a number, a table and a handle of an earlier call refer
    // to nothing.
    Object *object = NewObject(1, 9);
    lua_settop(L, 0);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, object);
    lua_pushnil(L);
    lua_pushnumber(L, 1);
    lua_newtable(L);
    // Slot 1 holds a real handle, which shows that the null results for slots 2 to 4 come from
    // their values and not from a lookup that fails for everything.
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 1, AIStack::eHandleObject), object);
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(ScriptAPILua::ToHandle(L, i), nullptr) << "argument " << i;
    // Keeps the raw handle value in C++ across the reset, as a script could keep a handle in a
    // global from one call to the next.
    void *const earlier = lua_touserdata(L, 1);
    pStack->Reset();
    lua_pushlightuserdata(L, earlier);
    EXPECT_EQ(ScriptAPILua::ToHandle(L, 1), nullptr) << "the table was emptied";

    // The all-ones value: as a number it arrives as 2^32, as a handle it
    // names nothing.
    lua_settop(L, 0);
    // Single precision has 24 significant bits and cannot hold 4294967295, so the number is
    // rounded up to 4294967296.
    ScriptAPILua::PushUnsigned(L, 0xFFFFFFFFu);
    EXPECT_EQ(lua_tonumber(L, 1), 4294967296.0);
    // A handle travels as light user data instead of a number, so all 32 bits arrive unchanged.
    ScriptAPILua::PushHandleNumber(L, AIStack::kInvalidHandle);
    EXPECT_EQ(lua_touserdata(L, 2), reinterpret_cast<void *>(uintptr_t(0xFFFFFFFFu)));
    EXPECT_EQ(ScriptAPILua::ToHandle(L, 2), nullptr);

    // Texts: an engine text without characters is "", a C text that is
    // not there is nil.
    lua_settop(L, 0);
    // The three pushes fill slots 1 to 3 in this order, and the checks below read them by number.
    ScriptAPILua::PushString(L, String());
    ScriptAPILua::PushText(L, nullptr);
    ScriptAPILua::PushText(L, "t");
    EXPECT_STREQ(lua_tostring(L, 1), "");
    EXPECT_TRUE(lua_isnil(L, 2));
    EXPECT_STREQ(lua_tostring(L, 3), "t");
}

// A user handle drives a user only while the game has that user and the
// user is local.
TEST_F(ScriptAPIConventionsTest, UserHandlesNameLocalUsersOfTheGame)
{
    GamePlayer *local =
        pGame->CreatePlayer(Game::kAnyPlayerID, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    GamePlayer *remote =
        pGame->CreatePlayer(Game::kAnyPlayerID, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    // The two users are created alike; this flag is the only thing that sets them apart for the
    // checks.
    remote->SetLocal(false);
    lua_settop(L, 0);
    ScriptAPILua::PushHandle(L, AIStack::eHandleUser, local);
    ScriptAPILua::PushHandle(L, AIStack::eHandleUser, remote);
    lua_pushnil(L);
    // The pointer is that of the local user but the handle says object, so slot 4 shows that the
    // kind is checked before the target is used.
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, local);
    // The last argument says whether nil may stand for the game's current user. It is off here, so
    // the result can only come from the handle.
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 1, false), local);
    // With the fallback allowed the answer is still null: a handle that names a remote user is
    // refused, not replaced by the current user.
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 2, true), nullptr) << "remote";
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 3, false), nullptr);
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 4, false), nullptr) << "another kind";
    GamePlayer *current = pGame->GetCurrentPlayer();
    ASSERT_NE(current, nullptr);
    // Nil with the fallback gives the current user, but the rule about local users holds for it
    // too, so the expected value depends on its flag.
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 3, true), current->IsLocal() ? current : nullptr);
    // The handle in slot 1 outlives the user it names, so the result has to depend on which users
    // the game still has, not on the handle alone.
    pGame->DestroyPlayer(local->GetID());
    EXPECT_EQ(ScriptAPILua::ToLocalUser(L, 1, false), nullptr) << "the game no longer has it";
}

// What a running script sees of its model's folders.
int ProbeQualify(lua_State *state)
{
    String const name = ScriptAPILua::QualifyResourceName(lua_tostring(state, 1));
    // Lua copies the text, so the local String may be destroyed when the function returns.
    lua_pushstring(state, name.GetBuffer());
    return 1;
}

TEST_F(ScriptAPIConventionsTest, ResourceNamesAreQualifiedForTheRunningModel)
{
    // Outside a handler there is no model whose folder could be added, so the name comes back as
    // it was.
    EXPECT_STREQ(ScriptAPILua::QualifyResourceName("Tex").GetBuffer(), "Tex") << "no running instance";
    lua_register(L, "qualify", ProbeQualify);
    // The folder is the part of the model's name before the slash, here "Cars".
    AIModel *model = NewModel("Cars/Driver");
    AddVariable(model, "short", AIVariable::eTypeString);
    AddVariable(model, "full", AIVariable::eTypeString);
    // The handler writes its results into the model's two variables, since CallHandler itself
    // returns only whether the call worked; the test reads them from the instance afterwards.
    AddHandler(model, "onName", "", "this.short(qualify('Tex')) this.full(qualify('Other/Tex'))");
    ASSERT_TRUE(pStack->RegisterAIModel(model));
    AIInstance *instance = NewInstance(model);
    ASSERT_TRUE(instance->CallHandler("onName", 0, nullptr));
    // A short name goes under the model's folder; a name with "/" is kept.
    EXPECT_STREQ(instance->GetVariable(String("short"))->GetStringValue()->GetBuffer(), "Cars/Tex");
    // The name already has a folder, so "Cars/" is not put in front of it.
    EXPECT_STREQ(instance->GetVariable(String("full"))->GetStringValue()->GetBuffer(), "Other/Tex");
}

} // namespace

}  // namespace ScriptAPIConventionsTests
