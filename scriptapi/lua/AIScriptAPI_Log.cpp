/*
 * Turns the arguments of a script's log call into one line of text and sends it to the engine log.
 * The message, warning and error bindings differ only in the Log function they give to WriteLine,
 * which gathers the arguments through AppendValue. The enable binding sets the same switch that
 * WriteLine tests before it does any work.
 */
#include "scriptapi/lua/AIScriptAPI_Log.h"

#include "foundation/Log.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aLogFunctions[] = {
    {"message", AIScriptAPI_Log::message, "", "...", "", 0},
    {"warning", AIScriptAPI_Log::warning, "", "...", "", 0},
    {"error", AIScriptAPI_Log::error, "", "...", "", 0},
    {"enable", AIScriptAPI_Log::enable, "", "bEnable", "", 0},
    {"isEnabled", AIScriptAPI_Log::isEnabled, "bEnabled", "", "", 0},
};

void AppendValue(lua_State *state, int index, LogOps::Line &line)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        line.AppendNil();
        break;
    case LUA_TBOOLEAN:
        line.AppendBoolean(ScriptAPILua::ToBoolean(state, index));
        break;
    case LUA_TNUMBER:
        // Script numbers are 32-bit floats.
        line.AppendNumber(ScriptAPILua::ToNumber(state, index));
        break;
    case LUA_TSTRING: {
        // Lua strings may contain zero bytes, so the length is taken from Lua and not from the
        // terminator.
        size_t length = 0;
        char const *text = lua_tolstring(state, index, &length);
        line.AppendString(text, length);
        break;
    }
    case LUA_TLIGHTUSERDATA:
        line.AppendHandle(ScriptAPILua::ToHandle(state, index));
        break;
    // Tables, functions, full userdata and threads add nothing: for ("a", {}, 1) only "a" and 1
    // are appended.
    default:
        break;
    }
}

void WriteLine(lua_State *state, LogOps::Writer write)
{
    if (!Log::IsEnabled())
        return;
    int count = lua_gettop(state);
    // A lone string goes to the writer without passing through a Line. The type test is strict, so
    // a lone number still gets the Line formatting.
    if (count == 1 && lua_type(state, 1) == LUA_TSTRING) {
        LogOps::Write(write, lua_tostring(state, 1));
        return;
    }
    LogOps::Line line;
    // Lua indexes start at 1. With no arguments the loop is skipped and the untouched Line is
    // still written.
    for (int i = 1; i <= count; ++i)
        AppendValue(state, i, line);
    LogOps::Write(write, line.GetText());
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Log::GetPackage()
{
    static ScriptAPIPackage package("log", "", aLogFunctions);
    return package;
}

int AIScriptAPI_Log::message(lua_State *state)
{
    WriteLine(state, &Log::Message);
    return 0;
}

int AIScriptAPI_Log::warning(lua_State *state)
{
    WriteLine(state, &Log::Warning);
    return 0;
}

int AIScriptAPI_Log::error(lua_State *state)
{
    WriteLine(state, &Log::Error);
    return 0;
}

int AIScriptAPI_Log::enable(lua_State *state)
{
    Log::Enable(ScriptAPILua::ToBoolean(state, 1));
    return 0;
}

int AIScriptAPI_Log::isEnabled(lua_State *state)
{
    ScriptAPILua::PushBoolean(state, Log::IsEnabled());
    return 1;
}

} // namespace Tovarin::EngineCore
