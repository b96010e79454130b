#pragma once

// Calls a native callback from a test's Lua function: the Lua arguments
// become callback records and the first result becomes a Lua value, so one
// script can drive both faces of a package.

#include "script/plugin/KVRX.h"

#include <lua5.1/lua.hpp>

#include <vector>

namespace TestSupport {

// The Lua values from stack index `first` on as records: booleans, numbers
// (as 32-bit floats), strings and light user data (handles); anything else
// stays nil.
inline std::vector<KVRX::AIVariable> ReadNativeArguments(lua_State *state, int first)
{
    int const count = lua_gettop(state) - first + 1;
    std::vector<KVRX::AIVariable> arguments(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        int const at = first + i;
        switch (lua_type(state, at)) {
        case LUA_TBOOLEAN:
            arguments[size_t(i)].SetBooleanValue(lua_toboolean(state, at) != 0);
            break;
        case LUA_TNUMBER:
            arguments[size_t(i)].SetNumberValue(float(lua_tonumber(state, at)));
            break;
        case LUA_TSTRING:
            arguments[size_t(i)].SetStringValue(lua_tostring(state, at));
            break;
        case LUA_TLIGHTUSERDATA:
            arguments[size_t(i)].SetHandleValue(lua_touserdata(state, at));
            break;
        default:
            break;
        }
    }
    return arguments;
}

// Pushes a callback's result record as the Lua value it stands for.
inline void PushNativeResult(lua_State *state, KVRX::AIVariable const &result)
{
    switch (result.GetType()) {
    case KVRX::AIVariable::eTypeNumber:
        lua_pushnumber(state, result.GetNumberValue());
        break;
    case KVRX::AIVariable::eTypeString:
        lua_pushstring(state, result.GetStringValue() != nullptr ? result.GetStringValue() : "");
        break;
    case KVRX::AIVariable::eTypeBoolean:
        lua_pushboolean(state, result.GetBooleanValue() ? 1 : 0);
        break;
    case KVRX::AIVariable::eTypeHandle:
        lua_pushlightuserdata(state, result.GetHandleValue());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

} // namespace TestSupport
