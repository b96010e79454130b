#pragma once

#include "script/plugin/NativeCallbackUtilities.h"

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

class AIStack;
class AIVariable;
class Handle;
class MessageManager;
class String;

// What every Lua-side package function shares: how it reads its arguments,
// pushes its results, resolves and makes script handles, and turns Lua
// values into script variables and message arguments. Package functions
// never raise a Lua error: a function that cannot act pushes its neutral
// result.
class ScriptAPILua
{
public:
    // The kind of the argument at a position (the kinds native callbacks
    // use): a position past the last argument is kNativeArgumentOther, an
    // explicit nil kNativeArgumentNil; tables, functions, full userdata and
    // threads are kNativeArgumentOther.
    static int GetLuaArgumentKind(lua_State *state, int index);

    // A number as Lua converts it (numeric strings too; anything else 0),
    // as the 32-bit float scripts deal in.
    static float ToNumber(lua_State *state, int index);
    // The number truncated toward zero, its low 32 bits: -1 reads as
    // 0xFFFFFFFF and fails every range check.
    static uint32_t ToInteger(lua_State *state, int index);
    // The low 8 bits of the integer: 264 reads as 8, -1 as 255.
    static uint8_t ToByte(lua_State *state, int index) { return uint8_t(ToInteger(state, index)); }
    // A text: a string as it is, a number as its "%g" text (the argument's
    // slot is replaced by that text), anything else null. The length is
    // the text's up to its first zero byte.
    static char const *ToString(lua_State *state, int index, uint32_t *length = nullptr);
    // Lua's truth: nil and false are false, everything else true.
    static bool ToBoolean(lua_State *state, int index);
    // The handle entry a light userdata names in the current game's handle
    // table, or null (not a handle, 0, past the table, no current game).
    static Handle *ToHandle(lua_State *state, int index);
    // What a handle of that kind names; null for any other handle.
    static void *ToHandleTarget(lua_State *state, int index, uint32_t kind);

    // Pushes a number as a 32-bit float.
    static void PushNumber(lua_State *state, float value);
    // Pushes a count or index, converted as an unsigned value.
    static void PushUnsigned(lua_State *state, uint32_t value);
    static void PushString(lua_State *state, String const &text);
    static void PushBoolean(lua_State *state, bool value);
    // Appends an entry (kind, target, not owned) to the current game's
    // handle table and pushes its number; nil for no target or no game, the
    // all-ones value when the table cannot grow.
    static void PushHandle(lua_State *state, uint32_t kind, void *target);
    static void PushHandleNumber(lua_State *state, uint32_t handle);

    // Pushes a script variable's value: numbers, strings and booleans as
    // such, tables, hash tables and XML objects as handles on the
    // variable's own storage, an object as an object handle (nil when it is
    // gone), and anything else nil.
    static void PushVariable(lua_State *state, AIVariable const &variable);
    // Stores the Lua value into a variable when it fits the variable's type;
    // true when stored. Handles into containers the assignment releases
    // name nothing afterwards.
    static bool AssignVariable(lua_State *state, int index, AIVariable &variable);
    // Queues the Lua values from `first` to the last argument as the next
    // message's arguments, logging the values that cannot be passed.
    static void PushMessageArguments(lua_State *state, int first, MessageManager &manager);
};

} // namespace Tovarin::EngineCore
