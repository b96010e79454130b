/*
 * Checks how values cross between Lua stack slots and C++ through ScriptAPILua. The reading tests
 * place values on the stack, with Push or raw Lua calls, and then read them by position as kinds,
 * numbers, texts or handles. The writing tests push through ScriptAPILua and read the slot back
 * with plain Lua calls. Handle tests also share the temporary handle entries of pStack, so there
 * the order of pushes fixes both the stack positions and the handle numbers. ToString rewrites the
 * slot it reads, which is why text cases push their value afresh.
 */
#include "tests/scriptapi/lua/ScriptAPILuaFixture.h"

#include "scriptapi/lua/ScriptAPILua.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <string>

namespace ScriptAPILuaTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// The argument rules every package function follows, on the Lua state of
// the current game's AI stack.
class ScriptAPILuaTest : public TestSupport::ScriptAPILuaFixture
{
};

TEST_F(ScriptAPILuaTest, ArgumentKindsTellAMissingArgumentFromAnExplicitNil)
{
    lua_pushnil(L);
    lua_pushboolean(L, 0);
    lua_pushnumber(L, 1);
    lua_pushstring(L, "s");
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(1)));
    lua_newtable(L);
    lua_pushcfunction(L, lua_gettop);
    // Seven values are pushed, so position 8 is past the top. It gives -1, the same as the table
    // and the function, while the explicit nil at position 1 gives 0.
    int const expected[] = {0, 1, 2, 3, 4, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ScriptAPILua::GetLuaArgumentKind(L, i + 1), expected[i]) << "position " << i + 1;
}

TEST_F(ScriptAPILuaTest, NumbersIntegersAndBytesFollowTheirRules)
{
    struct Case
    {
        char const *pValue;
        float fNumber;
        uint32_t iInteger;
        uint8_t iByte;
    };
    // Fractions are cut toward zero before the value wraps: -1.9 becomes -1, then 0xFFFFFFFF, then
    // byte 255. Byte 8 is what remains of 264 - 256. The sum 4294967301 rounds to 4294967296 as a
    // float, so its low 32 bits are 0 and not 5.
    Case const cases[] = {
        {"12", 12.0f, 12, 12},
        {"1.9", 1.9f, 1, 1},
        {"-1", -1.0f, 0xFFFFFFFFu, 255},
        {"-1.9", -1.9f, 0xFFFFFFFFu, 255},
        {"264", 264.0f, 264, 8},
        {"'7.5'", 7.5f, 7, 7},
        {"'abc'", 0.0f, 0, 0},
        {"{}", 0.0f, 0, 0},
        {"nil", 0.0f, 0, 0},
        {"4294967296 + 5", 4294967296.0f, 0, 0},
        {"1e30", 1e30f, 0, 0},
        {"0/0", NAN, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pValue);
        Push(c.pValue);
        // NaN compares unequal to itself, so an equality check could not pass here.
        if (std::isnan(c.fNumber))
            EXPECT_TRUE(std::isnan(ScriptAPILua::ToNumber(L, 1)));
        else
            EXPECT_EQ(ScriptAPILua::ToNumber(L, 1), c.fNumber);
        EXPECT_EQ(ScriptAPILua::ToInteger(L, 1), c.iInteger);
        EXPECT_EQ(ScriptAPILua::ToByte(L, 1), c.iByte);
    }
    // A missing argument reads as 0 as well.
    lua_settop(L, 0);
    EXPECT_EQ(ScriptAPILua::ToInteger(L, 3), 0u);
}

TEST_F(ScriptAPILuaTest, TextsOfNumbersUseTheShortFloatFormInTheirSlot)
{
    struct Case
    {
        char const *pValue;
        char const *pText;
    };
    // Six significant digits are kept, so 0.1234567 becomes 0.123457. The Lua string a, zero byte,
    // b ends at the zero byte and reports length 1.
    Case const cases[] = {
        {"12", "12"},     {"0.1234567", "0.123457"}, {"1e20", "1e+20"},
        {"-2.5", "-2.5"}, {"'a\\0b'", "a"},          {"''", ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pValue);
        Push(c.pValue);
        // Starting at 99 makes a length that was never written show up as a mismatch.
        uint32_t length = 99;
        char const *text = ScriptAPILua::ToString(L, 1, &length);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.pText);
        EXPECT_EQ(length, strlen(c.pText));
        EXPECT_EQ(lua_type(L, 1), LUA_TSTRING) << "the slot holds the text";
    }
    for (char const *other : {"nil", "true", "{}"}) {
        Push(other);
        uint32_t length = 99;
        EXPECT_EQ(ScriptAPILua::ToString(L, 1, &length), nullptr) << other;
        EXPECT_EQ(length, 0u);
    }
    // A relative position names the same slot.
    Push("1, 2.5");
    // With two values on the stack, -1 is slot 2. That slot turns into a string while slot 1 stays
    // a number.
    EXPECT_STREQ(ScriptAPILua::ToString(L, -1), "2.5");
    EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
}

TEST_F(ScriptAPILuaTest, PushedNumbersAreThirtyTwoBitFloats)
{
    ScriptAPILua::PushNumber(L, 0.1f);
    EXPECT_EQ(lua_tonumber(L, -1), 0.100000001490116119384765625);
    ScriptAPILua::PushUnsigned(L, 0xFFFFFFFFu);
    // A float has 24 significant bits, so 4294967295 rounds up to 4294967296.
    EXPECT_EQ(lua_tonumber(L, -1), 4294967296.0);
}

TEST_F(ScriptAPILuaTest, HandlesResolveOnlyToTheirEntriesAndEachPushIsANewOne)
{
    Object *object = NewObject(1, 5);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, object);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, object);
    ScriptAPILua::PushHandle(L, AIStack::eHandleUser, object);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, nullptr);
    ScriptAPILua::PushHandleNumber(L, 0);
    ScriptAPILua::PushHandleNumber(L, AIStack::kInvalidHandle);
    ScriptAPILua::PushHandleNumber(L, 4);
    // The low 32 bits are 1, a valid handle, so cutting the pointer to 32 bits would wrongly
    // resolve it.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(0x100000001ull)));

    EXPECT_FALSE(lua_rawequal(L, 1, 2));
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 1, AIStack::eHandleObject), object);
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 2, AIStack::eHandleObject), object);
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 3, AIStack::eHandleObject), nullptr) << "another kind";
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 3, AIStack::eHandleUser), object);
    EXPECT_TRUE(lua_isnil(L, 4));
    for (int i = 5; i <= 8; ++i)
        EXPECT_EQ(ScriptAPILua::ToHandle(L, i), nullptr) << "position " << i;
    // The null target was pushed as nil without using an entry, which leaves 3 entries and puts
    // handle 4 just past the end.
    EXPECT_EQ(pStack->GetTemporaryHandleCount(), 3u);
    // The last entry is the count itself.
    ScriptAPILua::PushHandleNumber(L, 3);
    EXPECT_NE(ScriptAPILua::ToHandle(L, -1), nullptr);

    // Without a current game nothing resolves and handles are nil.
    pKernel->SetCurrentGame(nullptr);
    EXPECT_EQ(ScriptAPILua::ToHandle(L, 1), nullptr);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, object);
    EXPECT_TRUE(lua_isnil(L, -1));
    // The game has to be back before the later PushHandle, which would otherwise push nil.
    pKernel->SetCurrentGame(pGame);

    // The number itself, or a table, is no handle.
    lua_pushnumber(L, 1);
    lua_newtable(L);
    EXPECT_EQ(ScriptAPILua::ToHandle(L, -2), nullptr);
    EXPECT_EQ(ScriptAPILua::ToHandle(L, -1), nullptr);
    // Entries on an object about to go name nothing from then on; a handle
    // made afterwards names it again.
    pStack->ForgetTemporaryHandlesOn(object);
    // Slots 1 and 3 still hold their old handles, as later values were pushed above them. Both
    // kinds of entry on the object are cleared.
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 1, AIStack::eHandleObject), nullptr);
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, 3, AIStack::eHandleUser), nullptr);
    ScriptAPILua::PushHandle(L, AIStack::eHandleObject, object);
    EXPECT_EQ(ScriptAPILua::ToHandleTarget(L, -1, AIStack::eHandleObject), object);
}

} // namespace

} // namespace ScriptAPILuaTests
