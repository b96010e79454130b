/*
 * Makes native plug-in functions and constants available to Lua scripts. Registering a plug-in
 * stores its accepted functions in a table and runs a generated Lua line that ties each table
 * index to a field of the package's global table. When a script calls that field, a closure finds
 * this object through its upvalue, looks the index up and converts arguments and results between
 * the Lua stack and native variables. Emptying the table therefore leaves existing wrappers with
 * numbers that no longer match. InstallCallFunction must have run in a Lua state before a wrapper
 * is called there, though not before the wrappers are built.
 */
#include "script/plugin/NativePluginPackages.h"

#include "foundation/Log.h"
#include "scriptapi/native/AINativeAPI.h"

#include <lua.hpp>

namespace Tovarin::EngineCore {

namespace {

constexpr int kLogCategory = 5;

// Names pasted into Lua text must be plain Lua names, so that a package
// cannot inject code into the wrapper lines.
bool IsLuaName(char const *name)
{
    if (name == nullptr || *name == '\0')
        return false;
    // The explicit ASCII ranges keep the test independent of the C locale. "_a1" passes, "1a"
    // fails on its first character and "a.b" fails at the dot.
    if (!(*name == '_' || (*name >= 'A' && *name <= 'Z') || (*name >= 'a' && *name <= 'z')))
        return false;
    for (char const *c = name + 1; *c != '\0'; ++c)
        if (!(*c == '_' || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// A failed load and a failed call each leave one error message on the stack, so a single pop
// restores it in both cases. The "=" in the chunk name makes Lua show the rest of the name as it
// stands in error messages.
bool RunLine(lua_State *state, String const &line)
{
    if (luaL_loadbuffer(state, line.GetBuffer(), line.GetLength(), "=native plugin") == 0 &&
        lua_pcall(state, 0, 0, 0) == 0)
        return true;
    Log::WarningF(kLogCategory, "Could not run native plugin wrapper : %s", lua_tostring(state, -1));
    lua_pop(state, 1);
    return false;
}

// Only numbers and strings survive as constants. Anything else is pushed as nil, and setting a
// table field to nil leaves it absent.
void PushConstant(lua_State *state, KVRX::AIVariable const &value)
{
    if (value.IsNumber())
        lua_pushnumber(state, value.GetNumberValue());
    else if (value.IsString())
        lua_pushstring(state, value.GetStringValue());
    else
        lua_pushnil(state);
}

void ToNative(lua_State *state, int index, KVRX::AIVariable &out)
{
    switch (lua_type(state, index)) {
    case LUA_TNUMBER:
        // Narrowing to float loses precision in large whole numbers: 16777217 arrives as 16777216.
        out.SetNumberValue(float(lua_tonumber(state, index)));
        break;
    case LUA_TSTRING:
        // The type is already known to be a string, so lua_tostring converts nothing in place. The
        // argument stays on the Lua stack during the callback, which keeps the pointer valid that
        // long.
        out.SetStringValue(lua_tostring(state, index));
        break;
    case LUA_TBOOLEAN:
        out.SetBooleanValue(lua_toboolean(state, index) != 0);
        break;
    case LUA_TLIGHTUSERDATA:
        out.SetHandleValue(lua_touserdata(state, index));
        break;
    // Nil, tables, functions and full userdata all reach the plug-in as nil.
    default:
        out.SetNil();
        break;
    }
}

void PushResult(lua_State *state, KVRX::AIVariable const &value)
{
    switch (value.GetType()) {
    case KVRX::AIVariable::eTypeNumber:
        lua_pushnumber(state, value.GetNumberValue());
        break;
    case KVRX::AIVariable::eTypeString:
        lua_pushstring(state, value.GetStringValue());
        break;
    case KVRX::AIVariable::eTypeBoolean:
        lua_pushboolean(state, value.GetBooleanValue() ? 1 : 0);
        break;
    case KVRX::AIVariable::eTypeHandle:
        lua_pushlightuserdata(state, value.GetHandleValue());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

int CallFunctionClosure(lua_State *state)
{
    auto const *packages =
        static_cast<NativePluginPackages const *>(lua_touserdata(state, lua_upvalueindex(1)));
    return NativePluginPackages::CallFunction_Lua(state, *packages);
}

} // namespace

bool NativePluginPackages::RegisterPlugin(lua_State *state, KVRX::Plugin *plugin)
{
    if (plugin == nullptr || aPlugins.Contains(plugin))
        return false;
    if (aPlugins.Add(plugin) == Array<KVRX::Plugin *>::kInvalidIndex)
        return false;
    // The result is dropped, so refused packages do not fail the registration. The plug-in is
    // already listed here and stays listed even if filling its engine API object fails.
    RegisterPackages_Lua(state, plugin);
    KVRX::AIEngineAPI *api = plugin->GetAIEngineAPI();
    return api == nullptr || AINativeAPI::RegisterEngineCallbacks(api);
}

bool NativePluginPackages::RegisterPackages_Lua(lua_State *state, KVRX::Plugin *plugin)
{
    for (unsigned int i = 0; i < plugin->GetAIPackageCount(); ++i) {
        KVRX::AIPackage *package = plugin->GetAIPackageAt(i);
        if (package != nullptr)
            RegisterPackage_Lua(state, package);
    }
    return true;
}

bool NativePluginPackages::RegisterPackage_Lua(lua_State *state, KVRX::AIPackage *package)
{
    char const *name = package->GetName();
    if (name == nullptr || *name == '\0')
        return false;
    if (!IsLuaName(name)) {
        Log::WarningF(kLogCategory, "Refused native plugin package whose name is not a script name : %s",
                      name);
        return false;
    }
    // The table must exist before the wrapper lines run, because each one assigns to a field of
    // it. A fresh table also replaces an earlier global of the same name.
    lua_newtable(state);
    lua_setglobal(state, name);

    for (unsigned int j = 0; j < package->GetFunctionCount(); ++j) {
        KVRX::AIFunction const *function = package->GetFunctionAt(j);
        if (function == nullptr)
            continue;
        if (!IsLuaName(function->pName)) {
            Log::WarningF(kLogCategory,
                          "Refused native plugin function whose name is not a script name : %s.%s", name,
                          function->pName != nullptr ? function->pName : "");
            continue;
        }
        uint32_t const index = aFunctions.Add(function);
        if (index != Array<KVRX::AIFunction const *>::kInvalidIndex)
            RunLine(state, BuildWrapperLine(name, function->pName, index));
    }

    // Constant names are passed to Lua as data and not pasted into source text, so they need no
    // IsLuaName test. The table stays on the stack through the loop: after a push the value is at
    // -1 and the table at -2, and lua_setfield pops the value.
    lua_getglobal(state, name);
    for (unsigned int j = 0; j < package->GetConstantCount(); ++j) {
        KVRX::AIConstant const *constant = package->GetConstantAt(j);
        if (constant == nullptr || constant->pName == nullptr)
            continue;
        aConstants.Add(constant);
        PushConstant(state, constant->vValue);
        lua_setfield(state, -2, constant->pName);
    }
    lua_pop(state, 1);
    lua_gc(state, LUA_GCCOLLECT, 0);
    return true;
}

bool NativePluginPackages::RegisterAllPackages_Lua(lua_State *state)
{
    // Clearing first stops the tables from growing with each rebuild and restarts the numbering.
    UnregisterAllPackages();
    bool all = true;
    for (uint32_t i = 0; i < aPlugins.GetCount(); ++i)
        all = RegisterPackages_Lua(state, aPlugins[i]) && all;
    return all;
}

void NativePluginPackages::UnregisterAllPackages()
{
    aFunctions.RemoveAll(true, true);
    aConstants.RemoveAll(true, true);
}

void NativePluginPackages::UnregisterAll()
{
    aPlugins.RemoveAll(true, true);
    UnregisterAllPackages();
}

KVRX::AIFunction const *NativePluginPackages::GetFunction(uint32_t index) const
{
    return index < aFunctions.GetCount() ? aFunctions[index] : nullptr;
}

String NativePluginPackages::BuildWrapperLine(char const *package, char const *function, uint32_t index)
{
    String line;
    // For package "Foo", function "bar" and index 3 this gives Foo.bar=function(...)return
    // ai.callNativePluginFunction(3,unpack(arg))end. The name ai is looked up on each call, not
    // when the wrapper is made.
    line.Format("%s.%s=function(...)return ai.callNativePluginFunction(%d,unpack(arg))end\n", package,
                function, int(index));
    return line;
}

void NativePluginPackages::InstallCallFunction(lua_State *state)
{
    lua_getglobal(state, "ai");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_newtable(state);
        // lua_setglobal pops one copy of the new table; the other stays for the lua_setfield
        // below.
        lua_pushvalue(state, -1);
        lua_setglobal(state, "ai");
    }
    // The closure keeps the bare address of this object, so the object must stay in place for as
    // long as scripts in this state can call it.
    lua_pushlightuserdata(state, this);
    lua_pushcclosure(state, &CallFunctionClosure, 1);
    lua_setfield(state, -2, "callNativePluginFunction");
    lua_pop(state, 1);
}

int NativePluginPackages::CallFunction_Lua(lua_State *state, NativePluginPackages const &packages)
{
    int const top = lua_gettop(state);
    if (top < 1 || !lua_isnumber(state, 1))
        return 0;
    lua_Number const number = lua_tonumber(state, 1);
    // The range test comes before the cast because converting a negative, NaN or too large number
    // to uint32_t is undefined. A fraction is cut off, so 2.7 selects function 2.
    KVRX::AIFunction const *function =
        number >= 0 && number < lua_Number(UINT32_MAX) ? packages.GetFunction(uint32_t(number)) : nullptr;
    if (function == nullptr || function->pCallback == nullptr)
        return 0;

    KVRX::AIVariable arguments[kMaxArguments];
    // The first stack slot holds the function number. With 70 values on the stack there are 69
    // arguments, of which 64 are passed on.
    int const count = top - 1 < kMaxArguments ? top - 1 : kMaxArguments;
    for (int i = 0; i < count; ++i)
        ToNative(state, 2 + i, arguments[i]);
    KVRX::AIVariable results[kMaxResults];
    int written = function->pCallback(count, arguments, results);
    // The callback's count is clamped to 0..kMaxResults before it is used to read the results
    // array.
    if (written < 0)
        written = 0;
    if (written > kMaxResults)
        written = kMaxResults;
    // Lua promises a C function only LUA_MINSTACK (20) free slots, fewer than the 64 results that
    // may be pushed.
    lua_checkstack(state, written);
    for (int i = 0; i < written; ++i)
        PushResult(state, results[i]);
    return written;
}

} // namespace Tovarin::EngineCore
