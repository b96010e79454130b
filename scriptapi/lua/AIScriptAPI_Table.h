#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `table` package: the engine's tables, ordered lists of script values
// that models keep in their table variables. A table is named by a handle;
// Lua's own tables are never touched and name no table.
class AIScriptAPI_Table
{
public:
    static ScriptAPIPackage &GetPackage();

    static int isEmpty(lua_State *state);
    static int getSize(lua_State *state);
    static int getAt(lua_State *state);
    static int getLast(lua_State *state);
    static int getFirst(lua_State *state);
    static int setAt(lua_State *state);
    static int empty(lua_State *state);
    static int add(lua_State *state);
    static int removeAt(lua_State *state);
    static int removeLast(lua_State *state);
    static int removeFirst(lua_State *state);
    static int insertAt(lua_State *state);
    static int contains(lua_State *state);
    static int shuffle(lua_State *state);
    static int reverse(lua_State *state);
    static int swap(lua_State *state);
    static int reserve(lua_State *state);
    static int getRangeAt(lua_State *state);
    static int setRangeAt(lua_State *state);
    static int newInstance(lua_State *state);
    static int copy(lua_State *state);
};

} // namespace Tovarin::EngineCore
