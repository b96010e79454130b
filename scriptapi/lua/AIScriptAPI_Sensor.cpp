/*
 * Connects Lua calls to an object's sensor volumes: a script function reads its arguments by stack
 * position, acts, and returns the number of results it pushed. Argument 1 is the object handle
 * and, in calls on a single volume, argument 2 is the volume's index. Calls take one of two paths:
 * straight to ObjectSensorAttributes once SensorToSensors has accepted the index, or to SensorOps,
 * which receives object and index as read. Nothing is kept here between calls except the package,
 * built when GetPackage is first called.
 */
#include "scriptapi/lua/AIScriptAPI_Sensor.h"

#include "foundation/Sphere.h"
#include "object/Object.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SensorOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// A row gives the script name, the function, then the results and the arguments as text. That text
// has to be kept in step by hand with the stack positions the function reads: kSpace is the sixth
// item for setSphereCenterAt, which reads position 6, but the third for getSphereCenterAt, which
// reads position 3.
ScriptAPIFunction const aSensorFunctions[] = {
    {"getCount", AIScriptAPI_Sensor::getCount, "nCount", "hObject", "", 0},
    {"setActiveAt", AIScriptAPI_Sensor::setActiveAt, "", "hObject, nIndex, bActive", "", 0},
    {"isActiveAt", AIScriptAPI_Sensor::isActiveAt, "bActive", "hObject, nIndex", "", 0},
    {"setAllActive", AIScriptAPI_Sensor::setAllActive, "", "hObject, bActive", "", 0},
    {"removeAll", AIScriptAPI_Sensor::removeAll, "", "hObject", "", 0},
    {"removeAt", AIScriptAPI_Sensor::removeAt, "", "hObject, nIndex", "", 0},
    {"add", AIScriptAPI_Sensor::add, "bOK", "hObject, kShapeType", "", 0},
    {"getIDAt", AIScriptAPI_Sensor::getIDAt, "nID", "hObject, nIndex", "", 0},
    {"setIDAt", AIScriptAPI_Sensor::setIDAt, "", "hObject, nIndex, nID", "", 0},
    {"getShapeTypeAt", AIScriptAPI_Sensor::getShapeTypeAt, "kShapeType", "hObject, nIndex", "", 0},
    {"setSphereCenterAt", AIScriptAPI_Sensor::setSphereCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "",
     0},
    {"setSphereRadiusAt", AIScriptAPI_Sensor::setSphereRadiusAt, "", "hObject, nIndex, nRadius", "", 0},
    {"getSphereCenterAt", AIScriptAPI_Sensor::getSphereCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getSphereRadiusAt", AIScriptAPI_Sensor::getSphereRadiusAt, "nRadius", "hObject, nIndex", "", 0},
    {"setBoxCenterAt", AIScriptAPI_Sensor::setBoxCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setBoxSizeAt", AIScriptAPI_Sensor::setBoxSizeAt, "", "hObject, nIndex, sx, sy, sz", "", 0},
    {"getBoxCenterAt", AIScriptAPI_Sensor::getBoxCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getBoxSizeAt", AIScriptAPI_Sensor::getBoxSizeAt, "sx, sy, sz", "hObject, nIndex", "", 0},
    {"setCategoryBitAt", AIScriptAPI_Sensor::setCategoryBitAt, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getCategoryBitAt", AIScriptAPI_Sensor::getCategoryBitAt, "bValue", "hObject, nIndex, nBit", "", 0},
    {"setMaskBitAt", AIScriptAPI_Sensor::setMaskBitAt, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getMaskBitAt", AIScriptAPI_Sensor::getMaskBitAt, "bValue", "hObject, nIndex, nBit", "", 0},
};

// Scripts pass one of these to add as argument 2 and compare the result of getShapeTypeAt with
// them.
ScriptAPIConstant const aSensorConstants[] = {
    {"kShapeTypeBox", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kShapeTypeSphere", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
};

// Null when argument 1 is missing or is a handle of another kind. Callers pass the result on
// untested, so whatever receives it has to cope with null.
Object *SensorToObject(lua_State *state)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject));
}

// Reading leaves the argument in place, so one call can ask for the index twice, as setActiveAt
// does: once inside SensorToSensors and once for the write.
uint32_t SensorToIndex(lua_State *state) { return ScriptAPILua::ToInteger(state, 2); }

// The sensors when argument 2 names one of their volumes, else null.
ObjectSensorAttributes *SensorToSensors(lua_State *state)
{
    // Object and index are tested together, so after a non-null result the caller can use the same
    // index on the attributes without a check of its own.
    return SensorOps::GetSensorsAt(SensorToObject(state), SensorToIndex(state));
}

// Takes three arguments in a row: with first = 3 it reads positions 3, 4 and 5, which leaves 6 for
// a kSpace argument.
Vector3 SensorToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// Three numbers, or three nils when there are none.
int SensorPushVector(lua_State *state, bool found, Vector3 const &v)
{
    // The loop pushes one value per component in both cases, so the stack matches the returned 3
    // and a script can assign to x, y and z either way.
    for (float c : {v.x, v.y, v.z}) {
        if (found)
            ScriptAPILua::PushNumber(state, c);
        else
            lua_pushnil(state);
    }
    return 3;
}

// Returns the result count as well as pushing, so the boolean functions can end with this call.
int SensorPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Sensor::GetPackage()
{
    // Built once from the two tables above, on first use; later calls return the same object.
    static ScriptAPIPackage package("sensor", "", aSensorFunctions, aSensorConstants);
    return package;
}

int AIScriptAPI_Sensor::getCount(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, SensorOps::GetCount(SensorToObject(state)));
    return 1;
}

int AIScriptAPI_Sensor::setActiveAt(lua_State *state)
{
    // With a bad handle or index nothing is changed, and the script is not told.
    if (ObjectSensorAttributes *sensors = SensorToSensors(state))
        sensors->SetSensorActiveAt(SensorToIndex(state), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Sensor::isActiveAt(lua_State *state)
{
    ObjectSensorAttributes const *sensors = SensorToSensors(state);
    // The null test comes first and stops the evaluation, so a missing volume reads as false and
    // looks the same to the script as one that is switched off.
    return SensorPushBoolean(state, sensors != nullptr && sensors->IsSensorActiveAt(SensorToIndex(state)));
}

int AIScriptAPI_Sensor::setAllActive(lua_State *state)
{
    // The flag is argument 2 here, not 3, because no index comes before it.
    SensorOps::SetAllActive(SensorToObject(state), ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Sensor::removeAll(lua_State *state)
{
    SensorOps::RemoveAll(SensorToObject(state));
    return 0;
}

int AIScriptAPI_Sensor::removeAt(lua_State *state)
{
    // The index goes to the op as read, without passing through SensorToSensors.
    SensorOps::RemoveAt(SensorToObject(state), SensorToIndex(state));
    return 0;
}

int AIScriptAPI_Sensor::add(lua_State *state)
{
    // The type is read as a byte, which is enough for the constants 1 and 2. The script learns
    // whether the volume was added, not its index.
    return SensorPushBoolean(state, SensorOps::Add(SensorToObject(state), ScriptAPILua::ToByte(state, 2)));
}

int AIScriptAPI_Sensor::getIDAt(lua_State *state)
{
    // Nil stands for a missing volume, which keeps it distinct from an ID of 0.
    if (ObjectSensorAttributes const *sensors = SensorToSensors(state))
        ScriptAPILua::PushUnsigned(state, sensors->GetSensorIDAt(SensorToIndex(state)));
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Sensor::setIDAt(lua_State *state)
{
    // The ID is read as a byte, so scripts should keep to 0 to 255.
    if (ObjectSensorAttributes *sensors = SensorToSensors(state))
        sensors->SetSensorIDAt(SensorToIndex(state), ScriptAPILua::ToByte(state, 3));
    return 0;
}

int AIScriptAPI_Sensor::getShapeTypeAt(lua_State *state)
{
    // A sphere pushes 1 and a box 2, matching the constants; nil means there is no such volume.
    if (ObjectSensorAttributes const *sensors = SensorToSensors(state))
        ScriptAPILua::PushUnsigned(state, sensors->GetSensorShapeTypeAt(SensorToIndex(state)));
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Sensor::setSphereCenterAt(lua_State *state)
{
    // The centre takes positions 3 to 5, and position 6 tells the op which space those coordinates
    // are in.
    SensorOps::SetSphereCenterAt(SensorToObject(state), SensorToIndex(state), SensorToVector(state, 3),
                                 ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sensor::setSphereRadiusAt(lua_State *state)
{
    SensorOps::SetSphereRadiusAt(SensorToObject(state), SensorToIndex(state),
                                 ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Sensor::getSphereCenterAt(lua_State *state)
{
    Vector3 center;
    // The op reports whether it filled `center`; false turns into three nils for the script.
    bool const found = SensorOps::GetSphereCenterAt(SensorToObject(state), SensorToIndex(state),
                                                    ScriptAPILua::ToInteger(state, 3), center);
    return SensorPushVector(state, found, center);
}

int AIScriptAPI_Sensor::getSphereRadiusAt(lua_State *state)
{
    // The radius is read from the volume's local sphere, so there is no kSpace argument as there
    // is for the centre.
    if (ObjectSensorAttributes const *sensors = SensorToSensors(state))
        ScriptAPILua::PushNumber(state, sensors->GetSensorLocalSphereAt(SensorToIndex(state)).GetRadius());
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Sensor::setBoxCenterAt(lua_State *state)
{
    SensorOps::SetBoxCenterAt(SensorToObject(state), SensorToIndex(state), SensorToVector(state, 3),
                              ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sensor::setBoxSizeAt(lua_State *state)
{
    // Positions 3 to 5 are the three sizes; unlike a centre, a size has no space argument after
    // it.
    SensorOps::SetBoxSizeAt(SensorToObject(state), SensorToIndex(state), SensorToVector(state, 3));
    return 0;
}

int AIScriptAPI_Sensor::getBoxCenterAt(lua_State *state)
{
    Vector3 center;
    bool const found = SensorOps::GetBoxCenterAt(SensorToObject(state), SensorToIndex(state),
                                                 ScriptAPILua::ToInteger(state, 3), center);
    return SensorPushVector(state, found, center);
}

int AIScriptAPI_Sensor::getBoxSizeAt(lua_State *state)
{
    Vector3 size;
    bool const found = SensorOps::GetBoxSizeAt(SensorToObject(state), SensorToIndex(state), size);
    return SensorPushVector(state, found, size);
}

int AIScriptAPI_Sensor::setCategoryBitAt(lua_State *state)
{
    // One bit is changed per call: position 3 is the bit number and 4 its new value. A script that
    // wants several bits calls once for each.
    SensorOps::SetCategoryBitAt(SensorToObject(state), SensorToIndex(state),
                                ScriptAPILua::ToInteger(state, 3), ScriptAPILua::ToBoolean(state, 4));
    return 0;
}

int AIScriptAPI_Sensor::getCategoryBitAt(lua_State *state)
{
    // The answer is a plain boolean, so there is no nil result here to mark a missing volume.
    return SensorPushBoolean(state, SensorOps::GetCategoryBitAt(SensorToObject(state), SensorToIndex(state),
                                                                ScriptAPILua::ToInteger(state, 3)));
}

int AIScriptAPI_Sensor::setMaskBitAt(lua_State *state)
{
    // Same argument layout as setCategoryBitAt, but for the separate set of mask bits.
    SensorOps::SetMaskBitAt(SensorToObject(state), SensorToIndex(state), ScriptAPILua::ToInteger(state, 3),
                            ScriptAPILua::ToBoolean(state, 4));
    return 0;
}

int AIScriptAPI_Sensor::getMaskBitAt(lua_State *state)
{
    return SensorPushBoolean(state, SensorOps::GetMaskBitAt(SensorToObject(state), SensorToIndex(state),
                                                            ScriptAPILua::ToInteger(state, 3)));
}

} // namespace Tovarin::EngineCore
