#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `hashtable` package: maps from text keys to script values, kept in
// key order. A table is named by a handle: on a variable's own table, on a
// table stored in another, or on one made for the current call.
class AIScriptAPI_HashTable
{
public:
    static ScriptAPIPackage &GetPackage();

    static int isEmpty(lua_State *state);
    static int getSize(lua_State *state);
    static int get(lua_State *state);
    static int getAt(lua_State *state);
    static int getIndex(lua_State *state);
    static int getKeyAt(lua_State *state);
    static int set(lua_State *state);
    static int empty(lua_State *state);
    static int add(lua_State *state);
    static int remove(lua_State *state);
    static int contains(lua_State *state);
    static int newInstance(lua_State *state);
    static int copy(lua_State *state);
};

} // namespace Tovarin::EngineCore
