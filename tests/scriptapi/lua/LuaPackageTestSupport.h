#pragma once

#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

#include <cstdio>
#include <string>

namespace TestSupport {

// Sets the global `name` of a bare Lua state to a table of the package's
// functions and constants, as a game's models would see them.
inline void SetLuaPackageGlobal(lua_State *state, Tovarin::EngineCore::ScriptAPIPackage &package,
                                char const *name)
{
    lua_newtable(state);
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // Rows left open for later entries have no name and no function.
        Tovarin::EngineCore::ScriptAPIFunction const *function = package.GetFunctionAt(i);
        if (function->pName == nullptr || function->pFunction == nullptr)
            continue;
        lua_pushcfunction(state, function->pFunction);
        lua_setfield(state, -2, function->pName);
    }
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        lua_pushnumber(state, package.GetConstantAt(i)->fNumber);
        lua_setfield(state, -2, package.GetConstantAt(i)->pName);
    }
    lua_setglobal(state, name);
}

// What a chunk returns, as "a, b, ...": numbers in "%g" form, true and
// false, strings in quotes, light userdata (handles) as "h", nil and other
// values by their type name; "" for no result, "error: ..." when the chunk
// fails. The stack is left as it was.
inline std::string LuaResults(lua_State *state, std::string const &code)
{
    int const top = lua_gettop(state);
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
        std::string const error = lua_tostring(state, -1);
        lua_settop(state, top);
        return "error: " + error;
    }
    std::string text;
    for (int i = top + 1; i <= lua_gettop(state); ++i) {
        if (!text.empty())
            text += ", ";
        char number[32];
        switch (lua_type(state, i)) {
        case LUA_TNUMBER:
            std::snprintf(number, sizeof(number), "%g", lua_tonumber(state, i));
            text += number;
            break;
        case LUA_TBOOLEAN:
            text += lua_toboolean(state, i) ? "true" : "false";
            break;
        case LUA_TSTRING:
            text += std::string("'") + lua_tostring(state, i) + "'";
            break;
        case LUA_TLIGHTUSERDATA:
            text += "h";
            break;
        default:
            text += lua_typename(state, lua_type(state, i));
        }
    }
    lua_settop(state, top);
    return text;
}

} // namespace TestSupport
