/*
 * Lets scripts count and fetch the sub-objects of a group: the table names two functions, and each
 * turns its handle into an object, asks GroupOps and pushes one result.
 */
#include "scriptapi/lua/AIScriptAPI_Group.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/GroupOps.h"

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aGroupFunctions[] = {
    {"getSubObjectCount", AIScriptAPI_Group::getSubObjectCount, "nCount", "hObject", "", 0},
    {"getSubObjectAt", AIScriptAPI_Group::getSubObjectAt, "hObject", "hObject, nIndex", "", 0},
};

Object const *ToObject(lua_State *state, int index)
{
    // The target arrives untyped, so the cast is right only while the kind asked for stays
    // eHandleObject.
    return static_cast<Object const *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Group::GetPackage()
{
    // Built on the first call and then shared, so the returned reference outlives the call.
    static ScriptAPIPackage package("group", "", aGroupFunctions);
    return package;
}

int AIScriptAPI_Group::getSubObjectCount(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, GroupOps::GetSubObjectCount(ToObject(state, 1)));
    return 1;
}

int AIScriptAPI_Group::getSubObjectAt(lua_State *state)
{
    Object *child = GroupOps::GetSubObjectAt(ToObject(state, 1), ScriptAPILua::ToInteger(state, 2));
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, child);
    return 1;
}

} // namespace Tovarin::EngineCore
