#pragma once

#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace TestSupport {

// Sets the global `name` of a bare Lua state to a table of the package's
// functions and constants, as a game's models would see them.
inline void SetLuaPackageGlobal(lua_State *state, Tovarin::EngineCore::ScriptAPIPackage &package,
                                char const *name)
{
    lua_newtable(state);
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        lua_pushcfunction(state, package.GetFunctionAt(i)->pFunction);
        lua_setfield(state, -2, package.GetFunctionAt(i)->pName);
    }
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        lua_pushnumber(state, package.GetConstantAt(i)->fNumber);
        lua_setfield(state, -2, package.GetConstantAt(i)->pName);
    }
    lua_setglobal(state, name);
}

} // namespace TestSupport
