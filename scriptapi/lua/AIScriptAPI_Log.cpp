#include "scriptapi/lua/AIScriptAPI_Log.h"

#include "foundation/Log.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <cstdio>
#include <cstring>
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

// A line under construction; pieces that do not fit are cut at the end of
// the buffer.
class LineBuilder
{
public:
    LineBuilder() { aText[0] = '\0'; }

    void Append(char const *text, size_t length)
    {
        size_t room = sizeof(aText) - 1 - iLength;
        if (length > room)
            length = room;
        std::memcpy(aText + iLength, text, length);
        iLength += length;
        aText[iLength] = '\0';
    }
    void Append(char const *text) { Append(text, std::strlen(text)); }
    char const *GetText() const { return aText; }

private:
    char aText[AIScriptAPI_Log::kLineBufferSize];
    size_t iLength = 0;
};

// A handle shows what it refers to: an object its identifier, a scene its
// name, anything else (or nothing) its address.
void AppendHandle(lua_State *state, int index, LineBuilder &line)
{
    Handle const *handle = ScriptAPILua::ToHandle(state, index);
    void const *target = handle != nullptr ? handle->GetObject() : nullptr;
    char text[32];
    if (target != nullptr && handle->GetKind() == AIStack::eHandleObject) {
        std::snprintf(text, sizeof(text), "%#.8x", static_cast<Object const *>(target)->GetID());
    } else if (target != nullptr && handle->GetKind() == AIStack::eHandleScene) {
        String const &name = static_cast<Scene const *>(target)->GetName();
        line.Append(name.GetBuffer(), name.GetLength());
        return;
    } else {
        std::snprintf(text, sizeof(text), "%p", target);
    }
    line.Append(text);
}

void AppendValue(lua_State *state, int index, LineBuilder &line)
{
    char number[64];
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        line.Append("nil");
        break;
    case LUA_TBOOLEAN:
        line.Append(ScriptAPILua::ToBoolean(state, index) ? "true" : "false");
        break;
    case LUA_TNUMBER:
        // Script numbers are 32-bit floats.
        std::snprintf(number, sizeof(number), "%g", double(ScriptAPILua::ToNumber(state, index)));
        line.Append(number);
        break;
    case LUA_TSTRING: {
        size_t length = 0;
        char const *text = lua_tolstring(state, index, &length);
        line.Append(text,
                    length < AIScriptAPI_Log::kMaxStringPiece ? length : AIScriptAPI_Log::kMaxStringPiece);
        break;
    }
    case LUA_TLIGHTUSERDATA:
        AppendHandle(state, index, line);
        break;
    default:
        break;
    }
}

void WriteLine(lua_State *state, void (*write)(int, char const *))
{
    if (!Log::IsEnabled())
        return;
    int count = lua_gettop(state);
    if (count == 1 && lua_type(state, 1) == LUA_TSTRING) {
        write(AIScriptAPI_Log::kScriptingCategory, lua_tostring(state, 1));
        return;
    }
    LineBuilder line;
    for (int i = 1; i <= count; ++i)
        AppendValue(state, i, line);
    write(AIScriptAPI_Log::kScriptingCategory, line.GetText());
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
