/*
 * Exposes projector objects to Lua scripts through one package, which GetPackage builds from a
 * table of functions and a table of map type constants. A call resolves argument 1 to the object's
 * projector attributes, reads its other arguments by position, and then calls the attributes
 * directly or goes through ProjectorOps. Without projector attributes a setter does nothing or
 * passes the null on to ProjectorOps, while a getter still pushes its full set of results. The int
 * a method returns is the number of values it pushed, which is how Lua finds its results.
 */
#include "scriptapi/lua/AIScriptAPI_Projector.h"

#include "object/Object.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPIColor.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ProjectorOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// A row holds the script name, the method, then the results ahead of the arguments as text. The
// text is kept in step with the code by hand: getClipMaskBit lists one result and returns 1.
ScriptAPIFunction const aProjectorFunctions[] = {
    {"setColor", AIScriptAPI_Projector::setColor, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", AIScriptAPI_Projector::getColor, "r, g, b", "hObject", "", 0},
    {"setOpacity", AIScriptAPI_Projector::setOpacity, "", "hObject, nOpacity", "", 0},
    {"getOpacity", AIScriptAPI_Projector::getOpacity, "nOpacity", "hObject", "", 0},
    {"setFieldOfView", AIScriptAPI_Projector::setFieldOfView, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", AIScriptAPI_Projector::getFieldOfView, "nAngle", "hObject", "", 0},
    {"setMinClipDistance", AIScriptAPI_Projector::setMinClipDistance, "", "hObject, nDistance", "", 0},
    {"getMinClipDistance", AIScriptAPI_Projector::getMinClipDistance, "nDistance", "hObject", "", 0},
    {"setMaxClipDistance", AIScriptAPI_Projector::setMaxClipDistance, "", "hObject, nDistance", "", 0},
    {"getMaxClipDistance", AIScriptAPI_Projector::getMaxClipDistance, "nDistance", "hObject", "", 0},
    {"setMap", AIScriptAPI_Projector::setMap, "", "hObject, kMapName, sMapType", "", 0},
    {"playMapMovie", AIScriptAPI_Projector::playMapMovie, "", "hObject", "", 0},
    {"pauseMapMovie", AIScriptAPI_Projector::pauseMapMovie, "", "hObject", "", 0},
    {"stopMapMovie", AIScriptAPI_Projector::stopMapMovie, "", "hObject", "", 0},
    {"setClipMaskBit", AIScriptAPI_Projector::setClipMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", AIScriptAPI_Projector::getClipMaskBit, "bValue", "hObject, nBit", "", 0},
};

// The values come from ProjectorOps, so scripts and ProjectorOps::SetMap share one set of numbers.
// setMap reads the type back as a byte, and a float holds 0 to 255 exactly.
ScriptAPIConstant const aProjectorConstants[] = {
    {"kMapTypeTexture", ScriptAPIConstant::eKindNumber, float(ProjectorOps::kMapTypeTexture), nullptr},
    {"kMapTypeTextureClip", ScriptAPIConstant::eKindNumber, float(ProjectorOps::kMapTypeTextureClip),
     nullptr},
    {"kMapTypeRenderMap", ScriptAPIConstant::eKindNumber, float(ProjectorOps::kMapTypeRenderMap), nullptr},
    {"kMapTypePixelMap", ScriptAPIConstant::eKindNumber, float(ProjectorOps::kMapTypePixelMap), nullptr},
    {"kMapTypeMovie", ScriptAPIConstant::eKindNumber, float(ProjectorOps::kMapTypeMovie), nullptr},
};

// The projector attributes of the object of argument 1, or null.
ObjectProjectorAttributes *ProjectorArgument(lua_State *state)
{
    // The handle type and the cast must name the same class, because static_cast checks nothing at
    // run time.
    return ProjectorOps::GetProjector(
        static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject)));
}

int ProjectorPushNumber(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

// Serves the two clip distance setters. Argument 2 is read only when there is a projector, and its
// value is passed on with no range check here.
int ProjectorSetNumber(lua_State *state, void (ObjectProjectorAttributes::*set)(float))
{
    if (ObjectProjectorAttributes *projector = ProjectorArgument(state))
        (projector->*set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int ProjectorGetNumber(lua_State *state, float (ObjectProjectorAttributes::*get)() const)
{
    // Without a projector the script still gets one number, 0, so a 0 can also mean that the
    // object has no projector attributes.
    ObjectProjectorAttributes const *projector = ProjectorArgument(state);
    return ProjectorPushNumber(state, projector != nullptr ? (projector->*get)() : 0.0f);
}

int ProjectorControlMovie(lua_State *state, ProjectorOps::MovieControl control)
{
    // The projector is not tested here, so ControlMovie is handed the null when there is none.
    ProjectorOps::ControlMovie(ProjectorArgument(state), control);
    return 0;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Projector::GetPackage()
{
    // The static is built on the first call and shared by later ones, so the returned reference
    // stays valid.
    static ScriptAPIPackage package("projector", "", aProjectorFunctions,
                                    aProjectorConstants);
    return package;
}

int AIScriptAPI_Projector::setColor(lua_State *state)
{
    ProjectorOps::SetColor(ProjectorArgument(state), ScriptAPILua::ToNumber(state, 2),
                           ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4));
    return 0;
}

int AIScriptAPI_Projector::getColor(lua_State *state)
{
    ObjectProjectorAttributes const *projector = ProjectorArgument(state);
    // Without a projector a default GFXColor is pushed, which keeps the number of results the
    // same.
    return ScriptAPIColor::PushRGB(state, projector != nullptr ? projector->GetColor() : GFXColor());
}

int AIScriptAPI_Projector::setOpacity(lua_State *state)
{
    ProjectorOps::SetOpacity(ProjectorArgument(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Projector::getOpacity(lua_State *state)
{
    return ProjectorPushNumber(state, ProjectorOps::GetOpacity(ProjectorArgument(state)));
}

int AIScriptAPI_Projector::setFieldOfView(lua_State *state)
{
    // Unlike the clip distances, the angle goes through ProjectorOps both ways, so a change to how
    // it is stored there has to cover getter and setter together.
    ProjectorOps::SetFieldOfView(ProjectorArgument(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Projector::getFieldOfView(lua_State *state)
{
    return ProjectorPushNumber(state, ProjectorOps::GetFieldOfView(ProjectorArgument(state)));
}

int AIScriptAPI_Projector::setMinClipDistance(lua_State *state)
{
    return ProjectorSetNumber(state, &ObjectProjectorAttributes::SetClipMin);
}

int AIScriptAPI_Projector::getMinClipDistance(lua_State *state)
{
    return ProjectorGetNumber(state, &ObjectProjectorAttributes::GetClipMin);
}

int AIScriptAPI_Projector::setMaxClipDistance(lua_State *state)
{
    return ProjectorSetNumber(state, &ObjectProjectorAttributes::SetClipMax);
}

int AIScriptAPI_Projector::getMaxClipDistance(lua_State *state)
{
    return ProjectorGetNumber(state, &ObjectProjectorAttributes::GetClipMax);
}

int AIScriptAPI_Projector::setMap(lua_State *state)
{
    ObjectProjectorAttributes *projector = ProjectorArgument(state);
    // Leaves before the name and the type are read, so SetMap gets a projector that is not null.
    if (projector == nullptr)
        return 0;
    char const *name = ScriptAPILua::ToString(state, 2);
    ProjectorOps::SetMap(projector, name, ScriptAPILua::ToByte(state, 3));
    return 0;
}

int AIScriptAPI_Projector::playMapMovie(lua_State *state)
{
    return ProjectorControlMovie(state, ProjectorOps::eMoviePlay);
}

int AIScriptAPI_Projector::pauseMapMovie(lua_State *state)
{
    return ProjectorControlMovie(state, ProjectorOps::eMoviePause);
}

int AIScriptAPI_Projector::stopMapMovie(lua_State *state)
{
    return ProjectorControlMovie(state, ProjectorOps::eMovieStop);
}

int AIScriptAPI_Projector::setClipMaskBit(lua_State *state)
{
    // The bit number is passed on as a signed integer with no range check here, as it is in
    // getClipMaskBit.
    ProjectorOps::SetClipMaskBit(ProjectorArgument(state), ScriptAPILua::ToInteger(state, 2),
                                 ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Projector::getClipMaskBit(lua_State *state)
{
    ScriptAPILua::PushBoolean(
        state, ProjectorOps::GetClipMaskBit(ProjectorArgument(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

} // namespace Tovarin::EngineCore
