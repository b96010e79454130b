/*
 * Binds the `navigation` script functions to the engine: an entry reads its arguments from the Lua
 * stack by fixed index, calls the engine and returns how many results it left on the stack. Most
 * motion settings and readings go straight to the object's NAVController through member pointers,
 * while choosing nodes, reading the path and touching the scene's nodes go through NavigationOps.
 * Where a controller is fetched here and there is none, a setter does nothing and a getter returns
 * a fallback, so a script gets the same number of results either way. The one object kept between
 * calls is the package that GetPackage builds.
 */
#include "scriptapi/lua/AIScriptAPI_Navigation.h"

#include "object/Object.h"
#include "object/controllers/NAVController.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/NavigationOps.h"

#include <lua5.1/lua.hpp>

#include <limits>

namespace Tovarin::EngineCore {

namespace {

// A row ties a script name to its function and spells out the results and arguments as text. The
// functions read by stack index, so the argument text and the indices must change together: in
// enableNodesInBox the scene and six numbers fill 1 to 7, which is why bEnable is read at 8.
ScriptAPIFunction const aNavigationFunctions[] = {
    {"setTargetNode", AIScriptAPI_Navigation::setTargetNode, "bOK", "hObject, hNode", "", 0},
    {"setAcceleration", AIScriptAPI_Navigation::setAcceleration, "", "hObject, nAccel", "", 0},
    {"getAcceleration", AIScriptAPI_Navigation::getAcceleration, "nAccel", "hObject", "", 0},
    {"setSpeedLimit", AIScriptAPI_Navigation::setSpeedLimit, "", "hObject, nLimit", "", 0},
    {"getSpeedLimit", AIScriptAPI_Navigation::getSpeedLimit, "nLimit", "hObject", "", 0},
    {"setHeightOffset", AIScriptAPI_Navigation::setHeightOffset, "", "hObject, nHeight", "", 0},
    {"getHeightOffset", AIScriptAPI_Navigation::getHeightOffset, "nHeight", "hObject", "", 0},
    {"setWaitTimeout", AIScriptAPI_Navigation::setWaitTimeout, "", "hObject, nTimeout", "", 0},
    {"getWaitTimeout", AIScriptAPI_Navigation::getWaitTimeout, "nTimeout", "hObject", "", 0},
    {"getNode", AIScriptAPI_Navigation::getNode, "hNode", "hObject", "", 0},
    {"getTargetNode", AIScriptAPI_Navigation::getTargetNode, "hNode", "hObject", "", 0},
    {"getTargetNodeDistance", AIScriptAPI_Navigation::getTargetNodeDistance, "nDistance", "hObject", "", 0},
    {"getSpeed", AIScriptAPI_Navigation::getSpeed, "nSpeed", "hObject", "", 0},
    {"getVelocity", AIScriptAPI_Navigation::getVelocity, "vx, vy, vz", "hObject", "", 0},
    {"setRandomTargetNode", AIScriptAPI_Navigation::setRandomTargetNode, "bOK", "hObject", "", 0},
    {"setNearestTargetNode", AIScriptAPI_Navigation::setNearestTargetNode, "bOK", "hObject, hOtherObject", "",
     0},
    {"setNearestNode", AIScriptAPI_Navigation::setNearestNode, "bOK", "hObject, hOtherObject", "", 0},
    {"setPathMaxLength", AIScriptAPI_Navigation::setPathMaxLength, "", "hObject, nMaxLength", "", 0},
    {"getPathMaxLength", AIScriptAPI_Navigation::getPathMaxLength, "nMaxLength", "hObject", "", 0},
    {"getPathNodeCount", AIScriptAPI_Navigation::getPathNodeCount, "nCount", "hObject", "", 0},
    {"getPathNodeAt", AIScriptAPI_Navigation::getPathNodeAt, "hNode", "hObject, nIndex", "", 0},
    {"enableNodesInBox", AIScriptAPI_Navigation::enableNodesInBox, "",
     "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", 0},
    {"enableNode", AIScriptAPI_Navigation::enableNode, "", "hScene, hNode, bEnable", "", 0},
    {"getNodeTranslation", AIScriptAPI_Navigation::getNodeTranslation, "x, y, z", "hScene, hNode", "", 0},
    {"isNodeOnBorder", AIScriptAPI_Navigation::isNodeOnBorder, "bYes", "hScene, hNode", "", 0},
    {"isNodeEnabled", AIScriptAPI_Navigation::isNodeEnabled, "bYes", "hScene, hNode", "", 0},
    {"isNodeInUse", AIScriptAPI_Navigation::isNodeInUse, "bYes", "hScene, hNode", "", 0},
};

// The cast is sound only because the handle is asked for as eHandleObject; the kind and the type
// cast to must stay in step. The result is not tested here, so callers pass it on as it comes.
Object *NavigationToObject(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// Works on the first argument alone, where the object functions of this package take their object.
// The result may be null, and callers in this file test it before using it.
NAVController *NavigationToController(lua_State *state)
{
    return NavigationOps::GetController(NavigationToObject(state, 1));
}

// Scene functions take the scene where object functions take the object, at index 1, so their node
// numbers start at index 2.
Scene const *NavigationToScene(lua_State *state)
{
    return static_cast<Scene const *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

// Keeps kNoNode inside the engine: pushed as a number it would look to a script like a usable node
// index, while nil fails a plain `if`.
void NavigationPushNode(lua_State *state, uint32_t node)
{
    if (node == NavigationOps::kNoNode)
        lua_pushnil(state);
    else
        ScriptAPILua::PushUnsigned(state, node);
}

// Returns the count of pushed results, so that a caller can push its answer and return in one
// statement.
int NavigationPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// The number at index 2 is read only when there is a controller to take it. It is handed over as
// read, so any range limit has to come from the controller's setter.
int NavigationSetValue(lua_State *state, void (NAVController::*set)(float))
{
    if (NAVController *controller = NavigationToController(state))
        (controller->*set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// Pushes one number whether or not there is a controller. The fallback is 0 unless the caller
// names another, as getPathMaxLength does.
int NavigationGetValue(lua_State *state, float (NAVController::*get)() const, float fallback = 0.0f)
{
    NAVController const *controller = NavigationToController(state);
    ScriptAPILua::PushNumber(state, controller != nullptr ? (controller->*get)() : fallback);
    return 1;
}

// A missing controller and a controller without a node both end as kNoNode, so a script sees nil
// for either and can't tell them apart.
int NavigationGetNode(lua_State *state, uint32_t (NAVController::*get)() const)
{
    NAVController const *controller = NavigationToController(state);
    NavigationPushNode(state, controller != nullptr ? (controller->*get)() : NavigationOps::kNoNode);
    return 1;
}

// The flag test and the value it should have are passed separately, so a question can be asked in
// the negative without a second helper; isNodeEnabled does so.
int NavigationIsNode(lua_State *state, NavigationOps::NodeFlagTest test, bool expected)
{
    return NavigationPushBoolean(
        state,
        NavigationOps::TestNode(NavigationToScene(state), ScriptAPILua::ToInteger(state, 2), test, expected));
}

// Takes three stack slots in a row starting at `first`, so the next argument is at `first` + 3.
// With `first` 2 it reads 2, 3 and 4.
Vector3 NavigationToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Navigation::GetPackage()
{
    // Built on the first call and the same object afterwards, so it does not depend on the order
    // in which static objects of other source files are set up.
    static ScriptAPIPackage package("navigation", "", aNavigationFunctions);
    return package;
}

int AIScriptAPI_Navigation::setTargetNode(lua_State *state)
{
    return NavigationPushBoolean(
        state, NavigationOps::SetTargetNode(NavigationToObject(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Navigation::setAcceleration(lua_State *state)
{
    return NavigationSetValue(state, &NAVController::SetAcceleration);
}

int AIScriptAPI_Navigation::getAcceleration(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetAcceleration);
}

int AIScriptAPI_Navigation::setSpeedLimit(lua_State *state)
{
    // Hands the object itself to NavigationOps, unlike the acceleration, height offset, wait time
    // and path length setters, so a change to NavigationSetValue does not reach the speed limit.
    // getSpeedLimit still reads the value from the controller.
    NavigationOps::SetSpeedLimit(NavigationToObject(state, 1), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Navigation::getSpeedLimit(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetSpeedLimit);
}

int AIScriptAPI_Navigation::setHeightOffset(lua_State *state)
{
    return NavigationSetValue(state, &NAVController::SetYOffset);
}

int AIScriptAPI_Navigation::getHeightOffset(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetYOffset);
}

int AIScriptAPI_Navigation::setWaitTimeout(lua_State *state)
{
    return NavigationSetValue(state, &NAVController::SetMaxWaitTime);
}

int AIScriptAPI_Navigation::getWaitTimeout(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetMaxWaitTime);
}

int AIScriptAPI_Navigation::getNode(lua_State *state)
{
    return NavigationGetNode(state, &NAVController::GetCurrentNode);
}

int AIScriptAPI_Navigation::getTargetNode(lua_State *state)
{
    return NavigationGetNode(state, &NAVController::GetTargetNode);
}

int AIScriptAPI_Navigation::getTargetNodeDistance(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetTargetNodeDistance);
}

int AIScriptAPI_Navigation::getSpeed(lua_State *state)
{
    return NavigationGetValue(state, &NAVController::GetCurrentSpeed);
}

int AIScriptAPI_Navigation::getVelocity(lua_State *state)
{
    NAVController const *controller = NavigationToController(state);
    // Without a controller the script still gets three numbers, all 0, and can do arithmetic on
    // them without testing for nil.
    Vector3 const velocity =
        controller != nullptr ? controller->GetCurrentVelocity() : Vector3(0.0f, 0.0f, 0.0f);
    ScriptAPILua::PushNumber(state, velocity.x);
    ScriptAPILua::PushNumber(state, velocity.y);
    ScriptAPILua::PushNumber(state, velocity.z);
    return 3;
}

int AIScriptAPI_Navigation::setRandomTargetNode(lua_State *state)
{
    return NavigationPushBoolean(state, NavigationOps::SetRandomTargetNode(NavigationToObject(state, 1)));
}

int AIScriptAPI_Navigation::setNearestTargetNode(lua_State *state)
{
    // The first object is the one given the target; the second is only the other object to be
    // near, so swapping them changes which object is directed.
    return NavigationPushBoolean(state, NavigationOps::SetNearestTargetNode(NavigationToObject(state, 1),
                                                                            NavigationToObject(state, 2)));
}

int AIScriptAPI_Navigation::setNearestNode(lua_State *state)
{
    return NavigationPushBoolean(
        state, NavigationOps::SetNearestNode(NavigationToObject(state, 1), NavigationToObject(state, 2)));
}

int AIScriptAPI_Navigation::setPathMaxLength(lua_State *state)
{
    return NavigationSetValue(state, &NAVController::SetPathMaxLength);
}

int AIScriptAPI_Navigation::getPathMaxLength(lua_State *state)
{
    // The fallback is the largest float, not 0: with no controller the answer reads as an
    // unbounded path, where 0 would read as a path that may not have any length.
    return NavigationGetValue(state, &NAVController::GetPathMaxLength, std::numeric_limits<float>::max());
}

int AIScriptAPI_Navigation::getPathNodeCount(lua_State *state)
{
    NAVController const *controller = NavigationToController(state);
    ScriptAPILua::PushUnsigned(state, controller != nullptr ? controller->GetCurrentPathNodeCount() : 0);
    return 1;
}

int AIScriptAPI_Navigation::getPathNodeAt(lua_State *state)
{
    // The index goes through as the script gave it, with no shift from Lua's habit of counting
    // from 1. A result of kNoNode reaches the script as nil.
    NavigationPushNode(
        state, NavigationOps::GetPathNodeAt(NavigationToObject(state, 1), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Navigation::enableNodesInBox(lua_State *state)
{
    // The two corners are the slots 2 to 4 and 5 to 7. They are not sorted here, so the smaller
    // corner is expected first.
    NavigationOps::EnableNodesInBox(NavigationToScene(state), NavigationToVector(state, 2),
                                    NavigationToVector(state, 5), ScriptAPILua::ToBoolean(state, 8));
    return 0;
}

int AIScriptAPI_Navigation::enableNode(lua_State *state)
{
    NavigationOps::EnableNode(NavigationToScene(state), ScriptAPILua::ToInteger(state, 2),
                              ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Navigation::getNodeTranslation(lua_State *state)
{
    // Filled by the call below and read only after it succeeds. On failure three nils take the
    // place of the coordinates, so `x, y, z` are all nil and the node can't be mistaken for one at
    // the origin.
    Vector3 position;
    if (!NavigationOps::GetNodeTranslation(NavigationToScene(state), ScriptAPILua::ToInteger(state, 2),
                                           position))
        return ScriptAPILua::PushNils(state, 3);
    ScriptAPILua::PushNumber(state, position.x);
    ScriptAPILua::PushNumber(state, position.y);
    ScriptAPILua::PushNumber(state, position.z);
    return 3;
}

int AIScriptAPI_Navigation::isNodeOnBorder(lua_State *state)
{
    return NavigationIsNode(state, &SceneNavigationManager::IsNodeOnBorderAt, true);
}

int AIScriptAPI_Navigation::isNodeEnabled(lua_State *state)
{
    // The navigation manager answers whether a node is disabled, so the expected value is false.
    // Negating the result here instead would also turn round whatever TestNode answers when there
    // is no node to test.
    return NavigationIsNode(state, &SceneNavigationManager::IsNodeDisabledAt, false);
}

int AIScriptAPI_Navigation::isNodeInUse(lua_State *state)
{
    return NavigationIsNode(state, &SceneNavigationManager::IsNodeInUseAt, true);
}

} // namespace Tovarin::EngineCore
