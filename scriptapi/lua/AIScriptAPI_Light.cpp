/*
 * Gives Lua scripts access to the light of a scene object. Each binding resolves the object handle
 * in argument 1 through LightArgument, works on the resulting attributes directly or hands them to
 * LightOps, and returns the number of values it pushed. A missing light raises no Lua error in the
 * bindings that test the pointer: they answer nil, false or a default colour, or change nothing.
 * GetPackage joins the function table and the constants into the package that scripts see.
 */
#include "scriptapi/lua/AIScriptAPI_Light.h"

#include "foundation/Vector4.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPIColor.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/LightOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The parameter text follows the stack order that the functions read: for setColor, hObject is
// argument 1 and nRed to nBlue are 2 to 4. A changed row needs the same change in the indexes of
// its function.
ScriptAPIFunction const aLightFunctions[] = {
    {"getType", AIScriptAPI_Light::getType, "kType", "hObject", "", 0},
    {"isDynamic", AIScriptAPI_Light::isDynamic, "bYes", "hObject", "", 0},
    {"setDynamic", AIScriptAPI_Light::setDynamic, "", "hObject, bDynamic", "", 0},
    {"isActive", AIScriptAPI_Light::isActive, "bYes", "hObject", "", 0},
    {"setActive", AIScriptAPI_Light::setActive, "", "hObject, bActive", "", 0},
    {"setColor", AIScriptAPI_Light::setColor, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", AIScriptAPI_Light::getColor, "r, g, b", "hObject", "", 0},
    {"setClipMaskBit", AIScriptAPI_Light::setClipMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", AIScriptAPI_Light::getClipMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::setDynamicShadowsViewSpaceClipRectangle,
     "", "hObject, nMinX, nMinY, nMaxX, nMaxY", "", 0},
    {"getDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::getDynamicShadowsViewSpaceClipRectangle,
     "nMinX, nMinY, nMaxX, nMaxY", "hObject", "", 0},
};

// getType pushes the stored type number unconverted, so these values must equal the numbers
// GetType returns, or script comparisons fail.
ScriptAPIConstant const aLightConstants[] = {
    {"kTypePoint", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTypeDirectional", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
};

// The light attributes of the object of argument 1, or null.
ObjectLightAttributes *LightArgument(lua_State *state)
{
    // The cast is unchecked and relies on the handle kind asked for: a kind other than
    // eHandleObject would yield a pointer of the wrong type.
    return LightOps::GetLight(
        static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject)));
}

// Returns the result count, so a binding can return this call directly.
int LightPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Light::GetPackage()
{
    // Built on the first call and kept until the program ends, so each caller gets the same
    // package object.
    static ScriptAPIPackage package("light", "", aLightFunctions, aLightConstants);
    return package;
}

int AIScriptAPI_Light::getType(lua_State *state)
{
    // Nil keeps "no light" apart from the type numbers. It is a result too, so both branches
    // return 1.
    if (ObjectLightAttributes const *light = LightArgument(state))
        ScriptAPILua::PushUnsigned(state, light->GetType());
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Light::isDynamic(lua_State *state)
{
    ObjectLightAttributes const *light = LightArgument(state);
    // The null test must come first, as && then skips the call. False means either a light that is
    // not dynamic or no light at all; getType tells the two apart.
    return LightPushBoolean(state, light != nullptr && light->IsDynamic());
}

int AIScriptAPI_Light::setDynamic(lua_State *state)
{
    if (ObjectLightAttributes *light = LightArgument(state))
        light->SetDynamic(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Light::isActive(lua_State *state)
{
    ObjectLightAttributes const *light = LightArgument(state);
    return LightPushBoolean(state, light != nullptr && light->IsActive());
}

int AIScriptAPI_Light::setActive(lua_State *state)
{
    if (ObjectLightAttributes *light = LightArgument(state))
        light->SetActive(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Light::setColor(lua_State *state)
{
    // Unlike setActive, this passes the pointer on untested, so a null light is left to
    // LightOps::SetColor. The components are not limited here either.
    LightOps::SetColor(LightArgument(state), ScriptAPILua::ToNumber(state, 2),
                       ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4));
    return 0;
}

int AIScriptAPI_Light::getColor(lua_State *state)
{
    ObjectLightAttributes const *light = LightArgument(state);
    // Without a light the script gets the components of a default GFXColor, not nil.
    return ScriptAPIColor::PushRGB(state, light != nullptr ? light->GetColor() : GFXColor());
}

int AIScriptAPI_Light::setClipMaskBit(lua_State *state)
{
    // Neither the light nor the bit number is checked before the call, so a negative bit reaches
    // LightOps as it is.
    LightOps::SetClipMaskBit(LightArgument(state), ScriptAPILua::ToInteger(state, 2),
                             ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Light::getClipMaskBit(lua_State *state)
{
    return LightPushBoolean(
        state, LightOps::GetClipMaskBit(LightArgument(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Light::setDynamicShadowsViewSpaceClipRectangle(lua_State *state)
{
    if (ObjectLightAttributes *light = LightArgument(state))
        light->SetDynamicShadowsViewSpaceClipRect(
            ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3),
            ScriptAPILua::ToNumber(state, 4), ScriptAPILua::ToNumber(state, 5));
    return 0;
}

int AIScriptAPI_Light::getDynamicShadowsViewSpaceClipRectangle(lua_State *state)
{
    // The four edges travel in one Vector4: x and y are the minimum, z and w the maximum. Lua
    // returns values in push order, so (0, 0.25, 1, 0.75) arrives as nMinX 0, nMinY 0.25, nMaxX 1,
    // nMaxY 0.75.
    Vector4 const rect = LightOps::GetDynamicShadowsViewSpaceClipRectangle(LightArgument(state));
    ScriptAPILua::PushNumber(state, rect.x);
    ScriptAPILua::PushNumber(state, rect.y);
    ScriptAPILua::PushNumber(state, rect.z);
    ScriptAPILua::PushNumber(state, rect.w);
    return 4;
}

} // namespace Tovarin::EngineCore
