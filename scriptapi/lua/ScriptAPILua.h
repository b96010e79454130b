#pragma once

#include "script/plugin/NativeCallbackUtilities.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdint>

namespace Tovarin::EngineCore {

class AIStack;
class AIVariable;
class GamePlayer;
class Handle;
class MessageManager;
class Object;
class Quaternion;
class String;
class Vector3;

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
    // as the 32-bit float scripts deal in. The number readers and pushers
    // are defined here: every package call goes through them, several
    // times.
    static float ToNumber(lua_State *state, int index) { return float(lua_tonumber(state, index)); }
    // The number truncated toward zero, its low 32 bits: -1 reads as
    // 0xFFFFFFFF and fails every range check.
    static uint32_t ToInteger(lua_State *state, int index)
    {
        float const number = ToNumber(state, index);
        // NaN and values no integer holds read as 0 rather than as
        // undefined conversions.
        if (!(std::fabs(number) < kLargestTruncatable))
            return 0;
        return uint32_t(uint64_t(int64_t(number)));
    }
    // The low 8 bits of the integer: 264 reads as 8, -1 as 255.
    static uint8_t ToByte(lua_State *state, int index) { return uint8_t(ToInteger(state, index)); }
    // The low 16 bits of the integer: 65537 reads as 1, -1 as 65535.
    static uint16_t ToUInt16(lua_State *state, int index) { return uint16_t(ToInteger(state, index)); }
    // A bit number: the low 5 bits of the integer (33 reads as 1).
    static uint32_t ToBitNumber(lua_State *state, int index) { return ToInteger(state, index) & 31u; }
    // The number limited to [low, high]: not above low (not a number
    // included) gives low, not below high gives high.
    static float ToLimitedNumber(lua_State *state, int index, float low, float high);
    // A colour component on the 0..1 scale as the byte it is stored in:
    // times 255, truncated, limited to 0..255 (not a number gives 0).
    static uint8_t ToColorByte(lua_State *state, int index);
    // An angle in degrees, as radians.
    static float ToRadians(lua_State *state, int index);
    // Three Euler angles in degrees from `index` on, as the rotation a
    // transform stores (from the parent's space into the object's).
    static Quaternion ToRotation(lua_State *state, int index);
    // A script quaternion (x, y, z, w) from `index` on, as a transform
    // stores it: w negated, normalised.
    static Quaternion ToQuaternion(lua_State *state, int index);
    // A kSpace argument; any value but the world and parent spaces is the
    // object's own.
    static uint8_t ToSpace(lua_State *state, int index);
    // A point (with translation) or direction (without) given in `space`,
    // as it is in the object's own space; and back.
    static void SpaceToLocal(Object const &object, uint8_t space, Vector3 &v, bool point);
    static void LocalToSpace(Object const &object, uint8_t space, Vector3 &v, bool point);
    // A resource name as the running AI instance's model means it: a name
    // with "/" as it is, otherwise under the model's folders.
    static String QualifyResourceName(char const *name);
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

    // The user a user handle names while the current game still has it;
    // with `currentIfNone`, the current game's current user when the handle
    // names none. Null for a user that is not local (a remote user drives
    // no HUD or input here).
    static GamePlayer *ToLocalUser(lua_State *state, int index, bool currentIfNone);

    // Pushes a number as a 32-bit float.
    static void PushNumber(lua_State *state, float value) { lua_pushnumber(state, double(value)); }
    // Pushes a count or index, converted as an unsigned value.
    static void PushUnsigned(lua_State *state, uint32_t value);
    // An engine text: no text pushes "".
    static void PushString(lua_State *state, String const &text);
    // A C text up to its zero; no text pushes nil.
    static void PushText(lua_State *state, char const *text);
    // A colour byte back on the 0..1 scale (byte times 1/255 as a float).
    static void PushColorByte(lua_State *state, uint32_t byte);
    // An angle in radians, pushed in degrees.
    static void PushDegrees(lua_State *state, float radians);
    // Three numbers from `index` on as a vector, and a vector as three
    // numbers (their count returned).
    static Vector3 ToVector(lua_State *state, int index);
    static int PushVector(lua_State *state, Vector3 const &v);
    // `count` nils; their count.
    static int PushNils(lua_State *state, int count);
    // A stored rotation as three Euler angles in degrees.
    static void PushRotationAngles(lua_State *state, Quaternion const &rotation);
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
    // An environment variable's value from a boolean, number or string
    // argument; false (value untouched) for any other kind.
    static bool ToEnvironmentValue(lua_State *state, int index, AIVariable &value);
    // Pushes an environment variable's number, string or boolean; nil for
    // no variable or any other type.
    static void PushEnvironmentValue(lua_State *state, AIVariable const *variable);
    // The value a container element takes from the Lua value at `index`:
    // booleans, numbers and texts as such, an object handle as a reference
    // to its object, a table, hash table or XML object handle as a copy of
    // it, and nil, a missing value or Lua's own tables and functions as a
    // reference to no object (read back as nil). False, and `out` left as it
    // was, for a handle of another kind or one that names nothing.
    static bool ToStoredValue(lua_State *state, int index, AIVariable &out);
    // Queues the Lua values from `first` to the last argument as the next
    // message's arguments, logging the values that cannot be passed.
    static void PushMessageArguments(lua_State *state, int first, MessageManager &manager);

private:
    // Beyond this a float has no fraction and no 64-bit integer holds it.
    static constexpr float kLargestTruncatable = 9.2e18f;
};

} // namespace Tovarin::EngineCore
