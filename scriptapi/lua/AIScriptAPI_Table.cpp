/*
 * Lets Lua scripts read and change the engine's lists of script values through handles. A call
 * resolves argument 1 to a list, then reads it directly or hands the change to TableOps, and
 * returns the number of values it pushed for the script. When the handle gives no list, changes do
 * nothing and reads fall back to nil, zero, no values or, for isEmpty, true. Indices start at 0,
 * unlike those of Lua's own tables.
 */
#include "scriptapi/lua/AIScriptAPI_Table.h"

#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/TableOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using ScriptTable = AIVariable::Table;

// Each row ties the name a script calls to its function, followed by text that lists results and
// arguments. The argument text mirrors the stack positions the function reads: in setAt, hTable is
// 1, nIndex is 2 and vValue is 3. The compiler does not check that match, so a change to a
// function's arguments needs its row changed too.
ScriptAPIFunction const aTableFunctions[] = {
    {"isEmpty", AIScriptAPI_Table::isEmpty, "bYes", "hTable", "", 0},
    {"getSize", AIScriptAPI_Table::getSize, "nSize", "hTable", "", 0},
    {"getAt", AIScriptAPI_Table::getAt, "vElement", "hTable, nIndex", "", 0},
    {"getLast", AIScriptAPI_Table::getLast, "vElement", "hTable", "", 0},
    {"getFirst", AIScriptAPI_Table::getFirst, "vElement", "hTable", "", 0},
    {"setAt", AIScriptAPI_Table::setAt, "", "hTable, nIndex, vValue", "", 0},
    {"empty", AIScriptAPI_Table::empty, "", "hTable", "", 0},
    {"add", AIScriptAPI_Table::add, "", "hTable, vValue", "", 0},
    {"removeAt", AIScriptAPI_Table::removeAt, "", "hTable, nIndex", "", 0},
    {"removeLast", AIScriptAPI_Table::removeLast, "", "hTable", "", 0},
    {"removeFirst", AIScriptAPI_Table::removeFirst, "", "hTable", "", 0},
    {"insertAt", AIScriptAPI_Table::insertAt, "", "hTable, nIndex, vValue", "", 0},
    {"contains", AIScriptAPI_Table::contains, "bYes", "hTable, vValue", "", 0},
    {"shuffle", AIScriptAPI_Table::shuffle, "", "hTable", "", 0},
    {"reverse", AIScriptAPI_Table::reverse, "", "hTable", "", 0},
    {"swap", AIScriptAPI_Table::swap, "", "hTable, nIndex0, nIndex1", "", 0},
    {"reserve", AIScriptAPI_Table::reserve, "bOK", "hTable, nCount", "", 0},
    {"getRangeAt", AIScriptAPI_Table::getRangeAt, "...", "hTable, nIndex, nCount", "", 0},
    {"setRangeAt", AIScriptAPI_Table::setRangeAt, "", "hTable, nIndex, ...", "", 0},
    {"newInstance", AIScriptAPI_Table::newInstance, "hTable", "", "", 0},
    {"copy", AIScriptAPI_Table::copy, "", "hTable, hTableToCopy", "", 0},
};

// Only a table handle names a table: another kind of handle would have its
// object read as a list.
ScriptTable *ToScriptTable(lua_State *state, int index)
{
    return static_cast<ScriptTable *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleTable));
}

// The element at the index argument 2, or null.
AIVariable *ToTableElementAt(lua_State *state, ScriptTable *table)
{
    // The index is held unsigned, so one comparison with the count bounds it. In a list of 3,
    // indices 0 to 2 give an element and 3 gives null.
    uint32_t const index = ScriptAPILua::ToInteger(state, 2);
    return table != nullptr && index < table->GetCount() ? &table->GetAt(index) : nullptr;
}

// A null element is pushed as nil, so the getters still return exactly one result.
int PushTableElement(lua_State *state, AIVariable const *element)
{
    if (element != nullptr)
        ScriptAPILua::PushVariable(state, *element);
    else
        lua_pushnil(state);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Table::GetPackage()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static ScriptAPIPackage package("table", "", aTableFunctions);
    return package;
}

int AIScriptAPI_Table::isEmpty(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    // No list counts as empty, which agrees with the size of 0 that getSize gives for it.
    ScriptAPILua::PushBoolean(state, table == nullptr || table->IsEmpty());
    return 1;
}

int AIScriptAPI_Table::getSize(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    ScriptAPILua::PushUnsigned(state, table != nullptr ? table->GetCount() : 0);
    return 1;
}

int AIScriptAPI_Table::getAt(lua_State *state)
{
    return PushTableElement(state, ToTableElementAt(state, ToScriptTable(state, 1)));
}

int AIScriptAPI_Table::getLast(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    // Emptiness is tested first because an empty list has no last element to refer to.
    return PushTableElement(state, table != nullptr && !table->IsEmpty() ? &table->GetLast() : nullptr);
}

int AIScriptAPI_Table::getFirst(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    return PushTableElement(state, table != nullptr && !table->IsEmpty() ? &table->GetFirst() : nullptr);
}

int AIScriptAPI_Table::setAt(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    AIVariable value;
    // The element is replaced only if argument 3 converts. A value that cannot be stored leaves
    // the list as it was, whereas add and insertAt still put in an element for it.
    if (table != nullptr && ScriptAPILua::ToStoredValue(state, 3, value))
        TableOps::SetAt(*table, ScriptAPILua::ToInteger(state, 2), value);
    return 0;
}

int AIScriptAPI_Table::empty(lua_State *state)
{
    if (ScriptTable *table = ToScriptTable(state, 1))
        TableOps::Empty(*table);
    return 0;
}

int AIScriptAPI_Table::add(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    if (table == nullptr)
        return 0;
    // A value no element can hold leaves the new element nil.
    AIVariable value;
    ScriptAPILua::ToStoredValue(state, 2, value);
    TableOps::Add(*table, value);
    return 0;
}

int AIScriptAPI_Table::removeAt(lua_State *state)
{
    if (ScriptTable *table = ToScriptTable(state, 1))
        TableOps::RemoveAt(*table, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_Table::removeLast(lua_State *state)
{
    // The emptiness test also protects the subtraction: with a count of 0, count minus one names
    // no element. With 3 elements, index 2 is removed.
    if (ScriptTable *table = ToScriptTable(state, 1); table != nullptr && !table->IsEmpty())
        TableOps::RemoveAt(*table, table->GetCount() - 1);
    return 0;
}

int AIScriptAPI_Table::removeFirst(lua_State *state)
{
    if (ScriptTable *table = ToScriptTable(state, 1))
        TableOps::RemoveAt(*table, 0);
    return 0;
}

int AIScriptAPI_Table::insertAt(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    if (table == nullptr)
        return 0;
    AIVariable value;
    // The outcome of the conversion is ignored, as in add, so the insertion goes ahead with the
    // default value when argument 3 cannot be stored.
    ScriptAPILua::ToStoredValue(state, 3, value);
    TableOps::InsertAt(*table, ScriptAPILua::ToInteger(state, 2), value);
    return 0;
}

int AIScriptAPI_Table::contains(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    int const kind = ScriptAPILua::GetLuaArgumentKind(state, 2);
    // lua_tostring turns a number on the stack into a string in place, so it is called only when
    // the argument already is one. For other kinds the text stays null.
    char const *text = kind == kNativeArgumentString ? lua_tostring(state, 2) : nullptr;
    // The sought value is passed in several forms at once, together with the kind that tells which
    // of them it really had.
    ScriptAPILua::PushBoolean(state, table != nullptr &&
                                         TableOps::Contains(*table, kind, ScriptAPILua::ToBoolean(state, 2),
                                                            ScriptAPILua::ToNumber(state, 2), text,
                                                            ScriptAPILua::ToHandle(state, 2)));
    return 1;
}

int AIScriptAPI_Table::shuffle(lua_State *state)
{
    if (ScriptTable *table = ToScriptTable(state, 1))
        TableOps::Shuffle(*table);
    return 0;
}

int AIScriptAPI_Table::reverse(lua_State *state)
{
    if (ScriptTable *table = ToScriptTable(state, 1))
        TableOps::Reverse(*table);
    return 0;
}

int AIScriptAPI_Table::swap(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    uint32_t const first = ScriptAPILua::ToInteger(state, 2);
    uint32_t const second = ScriptAPILua::ToInteger(state, 3);
    // Both indices must be in range or nothing moves. In a list of 4, swapping 1 and 4 does
    // nothing, as 4 is not below the count.
    if (table != nullptr && first < table->GetCount() && second < table->GetCount())
        table->Swap(first, second);
    return 0;
}

int AIScriptAPI_Table::reserve(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    ScriptAPILua::PushBoolean(state, table != nullptr &&
                                         TableOps::Reserve(*table, ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Table::getRangeAt(lua_State *state)
{
    ScriptTable const *table = ToScriptTable(state, 1);
    if (table == nullptr)
        return 0;
    uint32_t const first = ScriptAPILua::ToInteger(state, 2);
    // The count that GetRange returns, not the one the script asked for, decides how many elements
    // are read.
    uint32_t const count = TableOps::GetRange(*table, first, ScriptAPILua::ToInteger(state, 3));
    // The values need room on the Lua stack first; a range the stack
    // cannot take gives no values rather than overrunning it.
    if (count == 0 || count > uint32_t(INT32_MAX) || !lua_checkstack(state, int(count)))
        return 0;
    // Pushing in list order makes the lowest index the script's first result. With first 2 and
    // count 3, elements 2, 3 and 4 are pushed and 3 is returned.
    for (uint32_t i = 0; i < count; ++i)
        ScriptAPILua::PushVariable(state, table->GetAt(first + i));
    return int(count);
}

int AIScriptAPI_Table::setRangeAt(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    int const top = lua_gettop(state);
    uint32_t const first = ScriptAPILua::ToInteger(state, 2);
    if (table == nullptr || top < 3 || first >= table->GetCount())
        return 0;
    // The values start at argument 3, so two arguments are not values. Setting 4 values from index
    // 3 in a list of 5 gives top 6 and count 4, cut to the 2 places left; the last two values are
    // dropped. The range test above keeps the subtraction from wrapping.
    uint32_t count = uint32_t(top - 2);
    if (count > table->GetCount() - first)
        count = table->GetCount() - first;
    for (uint32_t k = 0; k < count; ++k) {
        AIVariable value;
        // A value that cannot be stored leaves its element unchanged, and the values after it
        // still go to their own positions.
        if (ScriptAPILua::ToStoredValue(state, int(3 + k), value))
            TableOps::SetAt(*table, first + k, value);
    }
    return 0;
}

int AIScriptAPI_Table::newInstance(lua_State *state)
{
    // A handle of 0 means that no table was made, and the script gets nil.
    uint32_t const handle = TableOps::NewInstance();
    if (handle == 0)
        lua_pushnil(state);
    else
        ScriptAPILua::PushHandleNumber(state, handle);
    return 1;
}

int AIScriptAPI_Table::copy(lua_State *state)
{
    ScriptTable *table = ToScriptTable(state, 1);
    ScriptTable const *source = ToScriptTable(state, 2);
    // The destination comes first here, as in the script's arguments, and both handles must give a
    // list.
    if (table != nullptr && source != nullptr)
        TableOps::Copy(*table, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
