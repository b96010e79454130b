#pragma once

#include "script/AIScriptTestSupport.h"

#include <lua5.1/lua.hpp>

#include <string>

namespace TestSupport {

// The Lua state of the current game's AI stack, on which package functions
// read their arguments and push their results, emptied around each test.
class ScriptAPILuaFixture : public Tovarin::EngineCore::ScriptTest::ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        L = pStack->GetLuaState();
        lua_settop(L, 0);
    }
    void TearDown() override
    {
        lua_settop(L, 0);
        ScriptFixture::TearDown();
    }

    // Leaves the values of the Lua expression list on the stack.
    void Push(char const *expressions)
    {
        lua_settop(L, 0);
        std::string const chunk = std::string("return ") + expressions;
        ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << expressions;
        ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
    }

    lua_State *L = nullptr;
};

} // namespace TestSupport
