/*
 * Moves values between a Lua stack and the engine's types: the To methods read arguments, the Push
 * methods leave results, and AIVariable values go both ways. Engine objects cross as light
 * userdata carrying a 32-bit handle number, which the current game's AIStack issues on the way out
 * and resolves to a kind and a target on the way in. The stored, environment and message
 * conversions choose by GetLuaArgumentKind, which looks at the exact Lua type, so a numeric string
 * stays a string there.
 */
#include "scriptapi/lua/ScriptAPILua.h"

#include "files/XMLObject.h"
#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/HashTableOps.h"
#include "scriptapi/ops/VariableOps.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Room for any float in "%g" form.
constexpr size_t kNumberTextSize = 32;

char const kUnsupportedHandle[] = "Unsupported handle argument type : only use object handles";
char const kUnsupportedArgument[] = "Unsupported argument : please contact support (because it should be)";

// A negative index counts from the top and names another slot once something is pushed; this turns
// it into a fixed position. With five values on the stack, -1 gives 5 and -5 gives 1.
// Pseudo-indexes, from LUA_REGISTRYINDEX down, do not move and are returned as they are.
int AbsoluteIndex(lua_State *state, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(state) + index + 1 : index;
}

// The body of ToHandle, for ToHandleTarget to inline: nearly every package
// call resolves a handle through it, and in this position-independent build
// no public function is inlined into its neighbours.
Handle *LuaHandleAt(lua_State *state, int index)
{
    // The exact type is required because lua_touserdata also accepts full userdata, whose address
    // is no handle number.
    if (lua_type(state, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    // AIStack::GetCurrentGameAIStack, whose body is the header's.
    AIStack *stack = AIStack::GetGameAIStack(Kernel::GetInstance()->GetCurrentGame());
    if (stack == nullptr)
        return nullptr;
    // The pointer is not followed: its bits are the number that PushHandleNumber put there.
    uintptr_t const number = reinterpret_cast<uintptr_t>(lua_touserdata(state, index));
    // Handle numbers are 32-bit: a wider pointer names no entry.
    if (number > UINT32_MAX)
        return nullptr;
    return stack->GetTemporaryHandle(uint32_t(number));
}

} // namespace

// An absent argument has the type LUA_TNONE and so counts as other, not as nil. Tables, functions,
// threads and full userdata count as other too.
int ScriptAPILua::GetLuaArgumentKind(lua_State *state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        return kNativeArgumentNil;
    case LUA_TBOOLEAN:
        return kNativeArgumentBoolean;
    case LUA_TNUMBER:
        return kNativeArgumentNumber;
    case LUA_TSTRING:
        return kNativeArgumentString;
    case LUA_TLIGHTUSERDATA:
        return kNativeArgumentHandle;
    default:
        return kNativeArgumentOther;
    }
}

// Gives the text of a string or a number, and null with a length of 0 for any other type. The text
// belongs to the Lua string in the slot, so it is sure to last only while that value stays on the
// stack.
char const *ScriptAPILua::ToString(lua_State *state, int index, uint32_t *length)
{
    int const type = lua_type(state, index);
    if (type == LUA_TNUMBER) {
        // Script numbers are 32-bit floats and print as such.
        char text[kNumberTextSize];
        // "%g" keeps six significant digits: 2.5 gives "2.5", but 1234567 gives "1.23457e+06".
        std::snprintf(text, sizeof(text), "%g", double(ToNumber(state, index)));
        // The position is fixed before the push, after which -1 would name the new string.
        // lua_replace then pops that string into the argument's slot, so the stack keeps its
        // height but the argument itself is now a string.
        int const at = AbsoluteIndex(state, index);
        lua_pushstring(state, text);
        lua_replace(state, at);
    } else if (type != LUA_TSTRING) {
        if (length != nullptr)
            *length = 0;
        return nullptr;
    }
    char const *text = lua_tostring(state, index);
    if (length != nullptr)
        *length = uint32_t(strlen(text));
    return text;
}

// Lua's own rule for truth: nil, false and an absent argument give false, while 0 and the empty
// string give true.
bool ScriptAPILua::ToBoolean(lua_State *state, int index) { return lua_toboolean(state, index) != 0; }

float ScriptAPILua::ToLimitedNumber(lua_State *state, int index, float low, float high)
{
    return Math::Clamp(ToNumber(state, index), low, high);
}

uint8_t ScriptAPILua::ToColorByte(lua_State *state, int index)
{
    return GFXColor::FloatToByte(ToNumber(state, index));
}

float ScriptAPILua::ToRadians(lua_State *state, int index) { return Math::DegToRad(ToNumber(state, index)); }

// Reads three angles in degrees from the index and the two slots after it. PushRotationAngles is
// the counterpart and must keep inverting as long as this does.
Quaternion ScriptAPILua::ToRotation(lua_State *state, int index)
{
    Quaternion rotation;
    rotation.SetAngles(ToRadians(state, index), ToRadians(state, index + 1), ToRadians(state, index + 2));
    // Transforms keep the rotation from the parent's space into the object's.
    rotation.Invert();
    return rotation;
}

Quaternion ScriptAPILua::ToQuaternion(lua_State *state, int index)
{
    // Negating w alone gives the inverse rotation, as in ToRotation, because a quaternion and its
    // negative stand for the same turn: (x, y, z, -w) turns like (-x, -y, -z, w).
    Quaternion rotation(ToNumber(state, index), ToNumber(state, index + 1), ToNumber(state, index + 2),
                        -ToNumber(state, index + 3));
    // A script may pass four numbers of any length, so they are scaled to a unit quaternion.
    rotation.Normalize();
    return rotation;
}

uint8_t ScriptAPILua::ToSpace(lua_State *state, int index)
{
    // The comparison is made at full width, before the cast to uint8_t; otherwise a number 256
    // above one of the constants would wrap round onto it. Whatever is neither global nor parent
    // counts as local.
    uint32_t const space = ToInteger(state, index);
    if (space == Transform::kSpaceGlobal || space == Transform::kSpaceParent)
        return uint8_t(space);
    return uint8_t(Transform::kSpaceLocal);
}

// Changes the vector in place. For the local space neither branch runs, as the vector is already
// where it should be.
void ScriptAPILua::SpaceToLocal(Object const &object, uint8_t space, Vector3 &v, bool point)
{
    Transform const &transform = object.GetTransform();
    if (space == Transform::kSpaceGlobal)
        transform.GlobalToLocal(v, point, true, true, true);
    else if (space == Transform::kSpaceParent)
        transform.ParentToLocal(v, point, true, true, true);
}

// The reverse of SpaceToLocal, with the same three cases; a space added to one has to be added to
// the other.
void ScriptAPILua::LocalToSpace(Object const &object, uint8_t space, Vector3 &v, bool point)
{
    Transform const &transform = object.GetTransform();
    if (space == Transform::kSpaceGlobal)
        transform.LocalToGlobal(v, point, true, true, true);
    else if (space == Transform::kSpaceParent)
        transform.LocalToParent(v, point, true, true, true);
}

String ScriptAPILua::QualifyResourceName(char const *name)
{
    AIInstance const *instance = AIInstance::GetRunningInstance();
    // Outside a running AI model there is no namespace list to look through, so the name is used
    // as given.
    if (instance == nullptr || instance->GetModel() == nullptr)
        return String(name);
    String qualified;
    // Spelled out with its namespaces because this method has the same name and hides the free
    // function from a plain call.
    return Tovarin::EngineCore::QualifyResourceName(qualified, String(name),
                                                    instance->GetModel()->GetLuaNamespaceList());
}

Handle *ScriptAPILua::ToHandle(lua_State *state, int index) { return LuaHandleAt(state, index); }

// The result is untyped, and the kind is all that vouches for it: callers must cast it to the type
// which that kind stands for. A handle of another kind gives null, just like no handle.
void *ScriptAPILua::ToHandleTarget(lua_State *state, int index, uint32_t kind)
{
    Handle const *handle = LuaHandleAt(state, index);
    return handle != nullptr && handle->GetKind() == kind ? handle->GetObject() : nullptr;
}

GamePlayer *ScriptAPILua::ToLocalUser(lua_State *state, int index, bool currentIfNone)
{
    Kernel *kernel = Kernel::GetInstance();
    Game *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    GamePlayer *user = ApplicationOps::FindUser(game, ToHandleTarget(state, index, AIStack::eHandleUser));
    // The current player stands in only when the argument names no user. A user who is found but
    // is not local gives null below, not the current player.
    if (user == nullptr && currentIfNone && game != nullptr)
        user = game->GetCurrentPlayer();
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

// A float holds whole numbers exactly only up to 16777216, so 16777217 reaches the script as
// 16777216.
void ScriptAPILua::PushUnsigned(lua_State *state, uint32_t value) { PushNumber(state, float(value)); }

Vector3 ScriptAPILua::ToVector(lua_State *state, int index)
{
    return Vector3(ToNumber(state, index), ToNumber(state, index + 1), ToNumber(state, index + 2));
}

int ScriptAPILua::PushVector(lua_State *state, Vector3 const &v)
{
    PushNumber(state, v.x);
    PushNumber(state, v.y);
    PushNumber(state, v.z);
    return 3;
}

// Returns the count so that a function can fail with as many results as it gives on success, such
// as three nils where PushVector would push three numbers.
int ScriptAPILua::PushNils(lua_State *state, int count)
{
    for (int i = 0; i < count; ++i)
        lua_pushnil(state);
    return count;
}

// Lua copies the given number of bytes, so zero bytes within the length are kept and the String
// need not outlive the call.
void ScriptAPILua::PushString(lua_State *state, String const &text)
{
    lua_pushlstring(state, text.GetBuffer(), text.GetLength());
}

// lua_pushstring copies up to the first zero byte, and pushes nil for a null pointer.
void ScriptAPILua::PushText(lua_State *state, char const *text) { lua_pushstring(state, text); }

void ScriptAPILua::PushColorByte(lua_State *state, uint32_t byte)
{
    PushNumber(state, GFXColor::ByteToFloat(byte));
}

void ScriptAPILua::PushDegrees(lua_State *state, float radians)
{
    PushNumber(state, Math::RadToDeg(radians));
}

// Leaves three values but, unlike PushVector, returns no count, so the caller must add 3 itself.
// The angles are worked out afresh from the rotation and may differ from those a script once set,
// while giving the same rotation.
void ScriptAPILua::PushRotationAngles(lua_State *state, Quaternion const &rotation)
{
    Vector3 angles;
    rotation.GetInverse().GetAngles(angles);
    PushDegrees(state, angles.x);
    PushDegrees(state, angles.y);
    PushDegrees(state, angles.z);
}

void ScriptAPILua::PushBoolean(lua_State *state, bool value) { lua_pushboolean(state, value ? 1 : 0); }

// The kind must fit the target's real type, since ToHandleTarget later goes by the kind alone. A
// null target becomes nil without a handle being created, so a script can test for it.
void ScriptAPILua::PushHandle(lua_State *state, uint32_t kind, void *target)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (target == nullptr || stack == nullptr) {
        lua_pushnil(state);
        return;
    }
    PushHandleNumber(state, stack->CreateTemporaryHandle(kind, target, false));
}

void ScriptAPILua::PushHandleNumber(lua_State *state, uint32_t handle)
{
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
}

// Numbers, strings and booleans go out as Lua values; tables, objects, hash tables and XML objects
// go out as handles that name the variable's own target, not a copy.
void ScriptAPILua::PushVariable(lua_State *state, AIVariable const &variable)
{
    switch (variable.GetType()) {
    case AIVariable::eTypeNumber:
        PushNumber(state, variable.GetNumberValue());
        return;
    case AIVariable::eTypeString:
        PushString(state, *variable.GetStringValue());
        return;
    case AIVariable::eTypeBoolean:
        PushBoolean(state, variable.GetBooleanValue());
        return;
    case AIVariable::eTypeTable:
        PushHandle(state, AIStack::eHandleTable, variable.GetTableValue());
        return;
    case AIVariable::eTypeObject:
        PushHandle(state, AIStack::eHandleObject, variable.GetObjectValue());
        return;
    case AIVariable::eTypeHashTable:
        PushHandle(state, AIStack::eHandleHashTable, variable.GetHashTableValue());
        return;
    case AIVariable::eTypeXMLObject:
        PushHandle(state, AIStack::eHandleXMLObject, variable.GetXMLObjectValue());
        return;
    default:
        lua_pushnil(state);
        return;
    }
}

bool ScriptAPILua::ToStoredValue(lua_State *state, int index, AIVariable &out)
{
    switch (GetLuaArgumentKind(state, index)) {
    case kNativeArgumentBoolean:
        out.SetBooleanValue(ToBoolean(state, index));
        return true;
    case kNativeArgumentNumber:
        out.SetNumberValue(ToNumber(state, index));
        return true;
    case kNativeArgumentString:
        out.SetStringValue(String(lua_tostring(state, index)));
        return true;
    case kNativeArgumentHandle:
        // The only case that can fail. ToHandle may give null here, for a number that names no
        // entry.
        return HashTableOps::MakeStoredValue(ToHandle(state, index), out);
    default:
        // Nil is stored as an object value that names nothing, and so is any value without a case
        // above, such as a Lua table.
        out.SetObjectValue(nullptr);
        return true;
    }
}

// The variable's type decides what is accepted, not the argument's. When a number, string or
// boolean variable refuses an argument, it keeps its old value.
bool ScriptAPILua::AssignVariable(lua_State *state, int index, AIVariable &variable)
{
    switch (variable.GetType()) {
    case AIVariable::eTypeNumber:
        // lua_isnumber also accepts a string that reads as a number, so "12" passes and "abc" does
        // not.
        if (!lua_isnumber(state, index))
            return false;
        variable.SetNumberValue(ToNumber(state, index));
        return true;
    case AIVariable::eTypeString: {
        // Numbers are accepted too, and ToString then turns the argument's own slot into a string.
        char const *text = ToString(state, index);
        if (text == nullptr)
            return false;
        variable.SetStringValue(String(text));
        return true;
    }
    case AIVariable::eTypeBoolean:
        // The exact type is required: ToBoolean alone would take 0 for true and nil for false.
        if (lua_type(state, index) != LUA_TBOOLEAN)
            return false;
        variable.SetBooleanValue(ToBoolean(state, index));
        return true;
    case AIVariable::eTypeObject:
        // Nil clears an object variable. For the types that fall to the default case, nil goes on
        // to AssignFromHandle as a null handle.
        if (lua_isnil(state, index)) {
            variable.SetObjectValue(nullptr);
            return true;
        }
        break;
    default:
        break;
    }
    // Objects, tables, hash tables and XML objects take what a handle of
    // their own kind names; a variable without a declared type takes
    // nothing.
    return VariableOps::AssignFromHandle(variable, ToHandle(state, index));
}

// Unlike AssignVariable, this gives the value the argument's type, whatever type it had before.
// Nil, handles and other Lua values return false and leave the value untouched.
bool ScriptAPILua::ToEnvironmentValue(lua_State *state, int index, AIVariable &value)
{
    switch (GetLuaArgumentKind(state, index)) {
    case kNativeArgumentBoolean:
        value.SetType(AIVariable::eTypeBoolean);
        value.SetBooleanValue(ToBoolean(state, index));
        return true;
    case kNativeArgumentNumber:
        value.SetType(AIVariable::eTypeNumber);
        value.SetNumberValue(ToNumber(state, index));
        return true;
    case kNativeArgumentString:
        value.SetType(AIVariable::eTypeString);
        value.SetStringValue(String(ToString(state, index)));
        return true;
    default:
        return false;
    }
}

void ScriptAPILua::PushEnvironmentValue(lua_State *state, AIVariable const *variable)
{
    // A missing variable is treated as one of type nil, so both push nil. Types that go out as
    // handles do the same, which matches what ToEnvironmentValue takes in.
    switch (variable != nullptr ? variable->GetType() : AIVariable::eTypeNil) {
    case AIVariable::eTypeNumber:
    case AIVariable::eTypeBoolean:
    case AIVariable::eTypeString:
        PushVariable(state, *variable);
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

// Differs from ScriptAPIEventArguments::Push in how it treats a bad handle, which keeps its place
// here, and in that its log lines are always errors without a prefix.
void ScriptAPILua::PushMessageArguments(lua_State *state, int first, MessageManager &manager)
{
    int const top = lua_gettop(state);
    for (int i = first; i <= top; ++i) {
        switch (GetLuaArgumentKind(state, i)) {
        case kNativeArgumentNil:
            manager.PushMessageArgument(static_cast<Object const *>(nullptr));
            break;
        case kNativeArgumentBoolean:
            manager.PushMessageArgument(ToBoolean(state, i));
            break;
        case kNativeArgumentNumber:
            manager.PushMessageArgument(ToNumber(state, i));
            break;
        case kNativeArgumentString:
            manager.PushMessageArgument(lua_tostring(state, i));
            break;
        case kNativeArgumentHandle: {
            Handle const *handle = ToHandle(state, i);
            if (handle != nullptr && handle->GetKind() == AIStack::eHandleObject) {
                manager.PushMessageArgument(static_cast<Object const *>(handle->GetObject()));
                break;
            }
            Log::Error(LogCategory::kScripting, kUnsupportedHandle);
            // A null object fills the place of the bad handle, so the arguments after it keep
            // their positions.
            manager.PushMessageArgument(static_cast<Object const *>(nullptr));
            break;
        }
        default:
            // Nothing is pushed here, so later arguments move up by one: 1, a Lua table, 2 is sent
            // as 1, 2.
            Log::Error(LogCategory::kScripting, kUnsupportedArgument);
            break;
        }
    }
}

} // namespace Tovarin::EngineCore
