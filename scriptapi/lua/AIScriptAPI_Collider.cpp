/*
 * Gives Lua scripts control over an object's collider: creating it, destroying it and choosing
 * when it is disabled. A function finds the object from the handle in argument 1, reaches the
 * collider through ColliderOps and returns to Lua the number of results it pushed. The switches
 * share one setter and one getter helper, which take a pointer to the member function to call.
 */
#include "scriptapi/lua/AIScriptAPI_Collider.h"

#include "object/Object.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ColliderOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aColliderFunctions[] = {
    {"create", AIScriptAPI_Collider::create, "bOK", "hObject", "", 0},
    {"destroy", AIScriptAPI_Collider::destroy, "", "hObject", "", 0},
    {"setAlwaysDisabled", AIScriptAPI_Collider::setAlwaysDisabled, "", "hObject, bSet", "", 0},
    {"isAlwaysDisabled", AIScriptAPI_Collider::isAlwaysDisabled, "bYes", "hObject", "", 0},
    {"setDisabledWhenObjectInactive", AIScriptAPI_Collider::setDisabledWhenObjectInactive, "",
     "hObject, bSet", "", 0},
    {"isDisabledWhenObjectInactive", AIScriptAPI_Collider::isDisabledWhenObjectInactive, "bYes", "hObject",
     "", 0},
};

using Collider = ObjectColliderAttributes;

Object *ColliderObject(lua_State *state)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject));
}

// Without a collider the call does nothing and argument 2 is not read, so the setting is not kept
// for a collider created later.
int ColliderSetSwitch(lua_State *state, void (Collider::*set)(bool))
{
    if (Collider *collider = ColliderOps::GetCollider(ColliderObject(state)))
        (collider->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int ColliderGetSwitch(lua_State *state, bool (Collider::*get)() const)
{
    Collider const *collider = ColliderOps::GetCollider(ColliderObject(state));
    // The null test comes first, so get is never called through a null pointer. An object without
    // a collider answers false, just like a switch that is off.
    ScriptAPILua::PushBoolean(state, collider != nullptr && (collider->*get)());
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Collider::GetPackage()
{
    // Built on the first call; later calls return the same object.
    static ScriptAPIPackage package("collider", "", aColliderFunctions);
    return package;
}

int AIScriptAPI_Collider::create(lua_State *state)
{
    ScriptAPILua::PushBoolean(state, ColliderOps::Create(ColliderObject(state)));
    return 1;
}

int AIScriptAPI_Collider::destroy(lua_State *state)
{
    ColliderOps::Destroy(ColliderObject(state));
    return 0;
}

int AIScriptAPI_Collider::setAlwaysDisabled(lua_State *state)
{
    return ColliderSetSwitch(state, &Collider::SetAlwaysDisabled);
}

int AIScriptAPI_Collider::isAlwaysDisabled(lua_State *state)
{
    return ColliderGetSwitch(state, &Collider::GetAlwaysDisabled);
}

int AIScriptAPI_Collider::setDisabledWhenObjectInactive(lua_State *state)
{
    return ColliderSetSwitch(state, &Collider::SetDisableWhenObjectInactive);
}

int AIScriptAPI_Collider::isDisabledWhenObjectInactive(lua_State *state)
{
    return ColliderGetSwitch(state, &Collider::GetDisableWhenObjectInactive);
}

} // namespace Tovarin::EngineCore
