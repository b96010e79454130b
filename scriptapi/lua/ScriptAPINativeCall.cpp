/*
 * Carries a call from a Lua function into a native callback and brings the results back. Call
 * turns the Lua arguments after the first into records in one fixed array, runs the callback
 * inside an exception barrier, and then pushes the records it left in a second array. Both arrays
 * live in Call's own frame, so nothing is kept between calls. The Lua arguments stay on the stack
 * throughout, which keeps the text pointers in the records valid.
 */
#include "scriptapi/lua/ScriptAPINativeCall.h"

#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPILua.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The function's name or index comes first.
constexpr int kNativeCallMaxLuaArguments = ScriptAPINativeCall::kValueCount + 1;

void NativeCallToValue(lua_State *state, int index, KVRX::AIVariable &out)
{
    switch (ScriptAPILua::GetLuaArgumentKind(state, index)) {
    case kNativeArgumentBoolean:
        out.SetBooleanValue(ScriptAPILua::ToBoolean(state, index));
        break;
    case kNativeArgumentNumber:
        out.SetNumberValue(ScriptAPILua::ToNumber(state, index));
        break;
    case kNativeArgumentString:
        // The callee reads Lua's own text, valid for the call.
        out.SetStringValue(lua_tostring(state, index));
        break;
    case kNativeArgumentHandle:
        // The callee resolves the handle number itself.
        out.SetHandleValue(lua_touserdata(state, index));
        break;
    default:
        // An unsupported kind still takes its slot, so later arguments keep their places: a table
        // followed by 5 arrives as nil, 5.
        out.SetNil();
        break;
    }
}

// Pushes one result; false for a type no script value has, which ends the
// results.
bool NativeCallPushValue(lua_State *state, KVRX::AIVariable const &value, bool emptyTextForNone)
{
    switch (value.GetType()) {
    case KVRX::AIVariable::eTypeNil:
        lua_pushnil(state);
        return true;
    case KVRX::AIVariable::eTypeNumber:
        ScriptAPILua::PushNumber(state, value.GetNumberValue());
        return true;
    case KVRX::AIVariable::eTypeString:
        if (char const *text = value.GetStringValue())
            lua_pushstring(state, text);
        else if (emptyTextForNone)
            lua_pushstring(state, "");
        else
            lua_pushnil(state);
        return true;
    case KVRX::AIVariable::eTypeBoolean:
        ScriptAPILua::PushBoolean(state, value.GetBooleanValue());
        return true;
    case KVRX::AIVariable::eTypeHandle:
        lua_pushlightuserdata(state, value.GetHandleValue());
        return true;
    // Nothing has been pushed here, so Call's count still matches the stack.
    default:
        return false;
    }
}

int NativeCallInvoke(KVRX::AIFunction const &function, int count, KVRX::AIVariable const *arguments,
                     KVRX::AIVariable *results)
{
    // An exception must not cross the Lua interpreter's frames.
    try {
        return function.pCallback(count, arguments, results);
    } catch (...) {
        // Results written before the throw are dropped, because a count of 0 makes Call push
        // nothing.
        return 0;
    }
}

} // namespace

int ScriptAPINativeCall::Call(lua_State *state, KVRX::AIFunction const &function, bool emptyTextForNone)
{
    if (function.pCallback == nullptr)
        return 0;
    KVRX::AIVariable arguments[kValueCount];
    KVRX::AIVariable results[kValueCount];
    int luaArguments = lua_gettop(state);
    if (luaArguments > kNativeCallMaxLuaArguments)
        luaArguments = kNativeCallMaxLuaArguments;
    // Lua position 2 fills arguments[0]. With the cap of 33 positions the last write is
    // arguments[31], the end of the array.
    for (int i = 2; i <= luaArguments; ++i)
        NativeCallToValue(state, i, arguments[i - 2]);
    // The name or index is not counted: 3 Lua arguments give 2, and an empty stack gives 0 rather
    // than -1.
    int count = NativeCallInvoke(function, luaArguments > 0 ? luaArguments - 1 : 0, arguments, results);
    if (count < 0)
        count = 0;
    if (count > kValueCount)
        count = kValueCount;
    // Lua promises a C function only 20 free slots, fewer than the 32 results possible here.
    if (!lua_checkstack(state, count))
        return 0;
    int pushed = 0;
    while (pushed < count && NativeCallPushValue(state, results[pushed], emptyTextForNone))
        ++pushed;
    return pushed;
}

} // namespace Tovarin::EngineCore
