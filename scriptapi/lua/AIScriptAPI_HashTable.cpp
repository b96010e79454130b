/*
 * Lets scripts read and change hash tables that they name by handle. A function turns argument 1
 * into a table pointer, reads a key or index from argument 2 and a value from argument 3 where it
 * needs them, and leaves the changes to HashTableOps. A handle that yields no table raises no
 * error: queries answer as for an empty table and changes do nothing.
 */
#include "scriptapi/lua/AIScriptAPI_HashTable.h"

#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/HashTableOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using ScriptHashTable = AIVariable::HashTable;

// A row ties the script's name to its function, with texts for the result and the arguments. The
// functions read arguments by position, so a new argument order has to be made in both places.
ScriptAPIFunction const aHashTableFunctions[] = {
    {"isEmpty", AIScriptAPI_HashTable::isEmpty, "bYes", "hHashTable", "", 0},
    {"getSize", AIScriptAPI_HashTable::getSize, "nSize", "hHashTable", "", 0},
    {"get", AIScriptAPI_HashTable::get, "vElement", "hHashTable, sKey", "", 0},
    {"getAt", AIScriptAPI_HashTable::getAt, "vElement", "hHashTable, nIndex", "", 0},
    {"getIndex", AIScriptAPI_HashTable::getIndex, "nIndex", "hHashTable, sKey", "", 0},
    {"getKeyAt", AIScriptAPI_HashTable::getKeyAt, "sKey", "hHashTable, nIndex", "", 0},
    {"set", AIScriptAPI_HashTable::set, "", "hHashTable, sKey, vValue", "", 0},
    {"empty", AIScriptAPI_HashTable::empty, "", "hHashTable", "", 0},
    {"add", AIScriptAPI_HashTable::add, "", "hHashTable, sKey, vValue", "", 0},
    {"remove", AIScriptAPI_HashTable::remove, "", "hHashTable, sKey", "", 0},
    {"contains", AIScriptAPI_HashTable::contains, "bYes", "hHashTable, sKey", "", 0},
    {"newInstance", AIScriptAPI_HashTable::newInstance, "hHashTable", "", "", 0},
    {"copy", AIScriptAPI_HashTable::copy, "", "hHashTable, hHashTableToCopy", "", 0},
};

// The cast from an untyped pointer holds because the lookup asks for the hash table kind. The
// result may be null, and the callers test for it.
ScriptHashTable *ToHashTable(lua_State *state, int index)
{
    return static_cast<ScriptHashTable *>(
        ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleHashTable));
}

// The key argument: a text, a number's "%g" text, or no text.
char const *ToKey(lua_State *state) { return ScriptAPILua::ToString(state, 2); }

// The value to store from argument 3; false when nothing may be written (a
// handle that names nothing, or a thing no script value holds).
bool ToStoredValue(lua_State *state, AIVariable &out) { return ScriptAPILua::ToStoredValue(state, 3, out); }

// The element at an index argument, or null.
AIVariable const *ToElementAt(lua_State *state, ScriptHashTable const *table, uint32_t &index)
{
    // The index is written before the test, so the caller has it even when the result is null.
    // With 3 elements, 0 to 2 pass and 3 gives null.
    index = ScriptAPILua::ToInteger(state, 2);
    return table != nullptr && index < table->GetCount() ? table->GetAt(index) : nullptr;
}

// A missing element becomes nil, so callers can return 1 in both cases.
void PushElement(lua_State *state, AIVariable const *element)
{
    if (element != nullptr)
        ScriptAPILua::PushVariable(state, *element);
    else
        lua_pushnil(state);
}

} // namespace

ScriptAPIPackage &AIScriptAPI_HashTable::GetPackage()
{
    // Built on the first call and shared by later ones.
    static ScriptAPIPackage package("hashtable", "", aHashTableFunctions);
    return package;
}

int AIScriptAPI_HashTable::isEmpty(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    // No table counts as empty, in step with getSize, which answers 0 for it.
    ScriptAPILua::PushBoolean(state, table == nullptr || table->IsEmpty());
    return 1;
}

int AIScriptAPI_HashTable::getSize(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    ScriptAPILua::PushUnsigned(state, table != nullptr ? table->GetCount() : 0);
    return 1;
}

int AIScriptAPI_HashTable::get(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    PushElement(state, table != nullptr ? table->Get(ToKey(state)) : nullptr);
    return 1;
}

int AIScriptAPI_HashTable::getAt(lua_State *state)
{
    uint32_t index;
    PushElement(state, ToElementAt(state, ToHashTable(state, 1), index));
    return 1;
}

int AIScriptAPI_HashTable::getIndex(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    uint32_t index;
    // Indexes start at 0, so 0 cannot mean "not found"; that case is pushed as -1, through the
    // signed number path.
    if (table != nullptr && HashTableOps::FindKey(*table, ToKey(state), index))
        ScriptAPILua::PushUnsigned(state, index);
    else
        ScriptAPILua::PushNumber(state, -1.0f);
    return 1;
}

int AIScriptAPI_HashTable::getKeyAt(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    uint32_t index;
    // A non-null element proves both that the table exists and that the index is in range, so the
    // table can be used here without a test of its own.
    if (ToElementAt(state, table, index) != nullptr)
        ScriptAPILua::PushString(state, *table->GetKeyAt(index));
    else
        lua_pushliteral(state, "");
    return 1;
}

int AIScriptAPI_HashTable::set(lua_State *state)
{
    ScriptHashTable *table = ToHashTable(state, 1);
    char const *key = ToKey(state);
    // Replaces the value of a key that is already there and does nothing for a new one; add is the
    // exact reverse. A script that wants "add or replace" has to call contains first.
    if (table == nullptr || !table->Contains(key))
        return 0;
    AIVariable value;
    // A value that cannot be stored leaves the old one in place.
    if (ToStoredValue(state, value))
        HashTableOps::Set(*table, key, value);
    return 0;
}

int AIScriptAPI_HashTable::add(lua_State *state)
{
    ScriptHashTable *table = ToHashTable(state, 1);
    char const *key = ToKey(state);
    if (table == nullptr || table->Contains(key))
        return 0;
    AIVariable value;
    // Unlike set, add still creates the key when the value cannot be stored, with an empty
    // element, so contains answers true for it afterwards.
    if (ToStoredValue(state, value))
        HashTableOps::Add(*table, key, value);
    else
        HashTableOps::AddEmpty(*table, key);
    return 0;
}

int AIScriptAPI_HashTable::empty(lua_State *state)
{
    if (ScriptHashTable *table = ToHashTable(state, 1))
        HashTableOps::Empty(*table);
    return 0;
}

int AIScriptAPI_HashTable::remove(lua_State *state)
{
    if (ScriptHashTable *table = ToHashTable(state, 1))
        HashTableOps::Remove(*table, ToKey(state));
    return 0;
}

int AIScriptAPI_HashTable::contains(lua_State *state)
{
    ScriptHashTable const *table = ToHashTable(state, 1);
    ScriptAPILua::PushBoolean(state, table != nullptr && table->Contains(ToKey(state)));
    return 1;
}

int AIScriptAPI_HashTable::newInstance(lua_State *state)
{
    uint32_t const handle = HashTableOps::NewInstance();
    // Handle 0 means that no table was made, and the script gets nil, which it can test with "if".
    if (handle == 0)
        lua_pushnil(state);
    else
        ScriptAPILua::PushHandleNumber(state, handle);
    return 1;
}

int AIScriptAPI_HashTable::copy(lua_State *state)
{
    ScriptHashTable *table = ToHashTable(state, 1);
    ScriptHashTable const *source = ToHashTable(state, 2);
    // If either handle names no table, the target keeps its contents.
    if (table != nullptr && source != nullptr)
        HashTableOps::Copy(*table, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
