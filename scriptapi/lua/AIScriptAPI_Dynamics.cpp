/*
 * Binds the physics of an object to Lua: its body, surface, damping, forces, limits, idling, last
 * collision and joints. A script call arrives at a static method, which turns argument 1 into an
 * Object and then either calls the object's DYNController directly or passes the object to
 * DynamicsOps. Small helpers read arguments by position, call a setter or getter given as a member
 * pointer, and push the results. Methods return the number of values pushed, which Lua takes as
 * the number of results. Joints are addressed by a key made from their name, so a script must use
 * the same name to create, change and destroy one.
 */
#include "scriptapi/lua/AIScriptAPI_Dynamics.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/DynamicsOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// What the speed-limit getters answer for an object without dynamics.
constexpr float kNoControllerAngularSpeedLimit = 999.0f;
constexpr float kNoControllerLinearSpeedLimit = 9999.0f;

// A row holds the script name, the function, and texts naming the results and arguments. The
// functions read arguments by fixed position, so a text and its function must be changed together.
// Several functions are listed under two names: addPonctualForce runs addLinearImpulse,
// addConstantForce runs addForce, addPonctualTorque runs addAngularImpulse, addConstantTorque runs
// addTorque, and setHinge2JointAxis1AngleMin and Max run the matching AngleLimit functions.
// Changing one of those functions changes both script names.
ScriptAPIFunction const aDynamicsFunctions[] = {
    {"getBodyType", AIScriptAPI_Dynamics::getBodyType, "kType", "hObject", "", 0},
    {"createSphereBody", AIScriptAPI_Dynamics::createSphereBody, "bOK", "hObject, nRadius", "", 0},
    {"createBoxBody", AIScriptAPI_Dynamics::createBoxBody, "bOK", "hObject, nSx, nSy, nSz", "", 0},
    {"createCapsuleBody", AIScriptAPI_Dynamics::createCapsuleBody, "bOK", "hObject, nRadius, nLength, kAxis",
     "", 0},
    {"createCompositeBody", AIScriptAPI_Dynamics::createCompositeBody, "bOK", "hObject", "", 0},
    {"addCompositeBodySphereGeometry", AIScriptAPI_Dynamics::addCompositeBodySphereGeometry, "bOK",
     "hObject, nRadius, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyBoxGeometry", AIScriptAPI_Dynamics::addCompositeBodyBoxGeometry, "bOK",
     "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyCapsuleGeometry", AIScriptAPI_Dynamics::addCompositeBodyCapsuleGeometry, "bOK",
     "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", 0},
    {"finalizeCompositeBody", AIScriptAPI_Dynamics::finalizeCompositeBody, "bOK", "hObject", "", 0},
    {"destroyBody", AIScriptAPI_Dynamics::destroyBody, "", "hObject", "", 0},
    {"setOffset", AIScriptAPI_Dynamics::setOffset, "", "hObject, x, y, z", "", 0},
    {"getOffset", AIScriptAPI_Dynamics::getOffset, "x, y, z", "hObject", "", 0},
    {"setMass", AIScriptAPI_Dynamics::setMass, "", "hObject, nMass", "", 0},
    {"getMass", AIScriptAPI_Dynamics::getMass, "nMass", "hObject", "", 0},
    {"setKinematic", AIScriptAPI_Dynamics::setKinematic, "", "hObject, bKinematic", "", 0},
    {"isKinematic", AIScriptAPI_Dynamics::isKinematic, "bKinematic", "hObject", "", 0},
    {"setFriction", AIScriptAPI_Dynamics::setFriction, "", "hObject, nCoef", "", 0},
    {"getFriction", AIScriptAPI_Dynamics::getFriction, "nFriction", "hObject", "", 0},
    {"setBounce", AIScriptAPI_Dynamics::setBounce, "", "hObject, nCoef", "", 0},
    {"getBounce", AIScriptAPI_Dynamics::getBounce, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", AIScriptAPI_Dynamics::setBounceThreshold, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", AIScriptAPI_Dynamics::getBounceThreshold, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", AIScriptAPI_Dynamics::setLinearDamping, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", AIScriptAPI_Dynamics::setLinearDampingEx, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", AIScriptAPI_Dynamics::getLinearDamping, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", AIScriptAPI_Dynamics::setAngularDamping, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", AIScriptAPI_Dynamics::setAngularDampingEx, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", AIScriptAPI_Dynamics::getAngularDamping, "x, y, z", "hObject", "", 0},
    {"addForce", AIScriptAPI_Dynamics::addForce, "", "hObject, x, y, z, kSpace", "", 0},
    {"addTorque", AIScriptAPI_Dynamics::addTorque, "", "hObject, x, y, z, kSpace", "", 0},
    {"addLinearImpulse", AIScriptAPI_Dynamics::addLinearImpulse, "", "hObject, x, y, z, kSpace", "", 0},
    {"addAngularImpulse", AIScriptAPI_Dynamics::addAngularImpulse, "", "hObject, x, y, z, kSpace", "", 0},
    {"getAngularVelocity", AIScriptAPI_Dynamics::getAngularVelocity, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", AIScriptAPI_Dynamics::setAngularVelocity, "", "hObject, x, y, z, kSpace", "", 0},
    {"setAngularSpeedLimit", AIScriptAPI_Dynamics::setAngularSpeedLimit, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", AIScriptAPI_Dynamics::getAngularSpeedLimit, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", AIScriptAPI_Dynamics::getLinearVelocity, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", AIScriptAPI_Dynamics::setLinearVelocity, "", "hObject, x, y, z, kSpace", "", 0},
    {"getLinearSpeed", AIScriptAPI_Dynamics::getLinearSpeed, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", AIScriptAPI_Dynamics::setLinearSpeedLimit, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", AIScriptAPI_Dynamics::getLinearSpeedLimit, "nLimit", "hObject", "", 0},
    {"setGuardBox", AIScriptAPI_Dynamics::setGuardBox, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "",
     0},
    {"enableDynamics", AIScriptAPI_Dynamics::enableDynamics, "", "hObject, bEnable", "", 0},
    {"enableCollisions", AIScriptAPI_Dynamics::enableCollisions, "", "hObject, bEnable", "", 0},
    {"enableRotations", AIScriptAPI_Dynamics::enableRotations, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", AIScriptAPI_Dynamics::enableGuardBox, "", "hObject, bEnable", "", 0},
    {"enableGravity", AIScriptAPI_Dynamics::enableGravity, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", AIScriptAPI_Dynamics::enableAutoIdle, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", AIScriptAPI_Dynamics::setCollisionCategoryBit, "", "hObject, nBit, bValue",
     "", 0},
    {"getCollisionCategoryBit", AIScriptAPI_Dynamics::getCollisionCategoryBit, "bValue", "hObject, nBit", "",
     0},
    {"setCollisionMaskBit", AIScriptAPI_Dynamics::setCollisionMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", AIScriptAPI_Dynamics::getCollisionMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", AIScriptAPI_Dynamics::setAutoIdleLinearThreshold, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleAngularThreshold", AIScriptAPI_Dynamics::setAutoIdleAngularThreshold, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleTime", AIScriptAPI_Dynamics::setAutoIdleTime, "", "hObject, nTime", "", 0},
    {"setIdle", AIScriptAPI_Dynamics::setIdle, "", "hObject, bIdle", "", 0},
    {"isIdle", AIScriptAPI_Dynamics::isIdle, "bIdle", "hObject", "", 0},
    {"getLastCollisionTime", AIScriptAPI_Dynamics::getLastCollisionTime, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", AIScriptAPI_Dynamics::getLastCollisionContactCount, "nCount", "hObject",
     "", 0},
    {"getLastCollisionContactPositionAt", AIScriptAPI_Dynamics::getLastCollisionContactPositionAt, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", AIScriptAPI_Dynamics::getLastCollisionContactNormalAt, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", AIScriptAPI_Dynamics::getLastCollisionContactObjectAt, "hObject",
     "hObject, nContact", "", 0},
    {"createBallJoint", AIScriptAPI_Dynamics::createBallJoint, "bOK", "hObject, hOtherObject, sJointName", "",
     0},
    {"createSliderJoint", AIScriptAPI_Dynamics::createSliderJoint, "bOK", "hObject, hOtherObject, sJointName",
     "", 0},
    {"createHingeJoint", AIScriptAPI_Dynamics::createHingeJoint, "bOK", "hObject, hOtherObject, sJointName",
     "", 0},
    {"createHinge2Joint", AIScriptAPI_Dynamics::createHinge2Joint, "bOK", "hObject, hOtherObject, sJointName",
     "", 0},
    {"createUniversalJoint", AIScriptAPI_Dynamics::createUniversalJoint, "bOK",
     "hObject, hOtherObject, sJointName", "", 0},
    {"destroyJoint", AIScriptAPI_Dynamics::destroyJoint, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", AIScriptAPI_Dynamics::setBallJointAnchor, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setSliderJointAxis", AIScriptAPI_Dynamics::setSliderJointAxis, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setSliderJointAxisExtensionLimitMin", AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitMin, "",
     "hObject, sJointName, nDistance", "", 0},
    {"setSliderJointAxisExtensionLimitMax", AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitMax, "",
     "hObject, sJointName, nDistance", "", 0},
    {"setSliderJointAxisExtensionLimitERP", AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setSliderJointAxisExtensionLimitCFM", AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setSliderJointAxisExtensionLimitBounce", AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitBounce,
     "", "hObject, sJointName, nValue", "", 0},
    {"setHingeJointAnchor", AIScriptAPI_Dynamics::setHingeJointAnchor, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHingeJointAxis", AIScriptAPI_Dynamics::setHingeJointAxis, "", "hObject, sJointName, x, y, z, kSpace",
     "", 0},
    {"setHingeJointAxisAngleLimitMin", AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitMin, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHingeJointAxisAngleLimitMax", AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitMax, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHingeJointAxisAngleLimitERP", AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHingeJointAxisAngleLimitCFM", AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAnchor", AIScriptAPI_Dynamics::setHinge2JointAnchor, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAxis1", AIScriptAPI_Dynamics::setHinge2JointAxis1, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAxis2", AIScriptAPI_Dynamics::setHinge2JointAxis2, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAxis1AngleLimitMin", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMin, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHinge2JointAxis1AngleLimitMax", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMax, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHinge2JointAxis1AngleLimitERP", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", AIScriptAPI_Dynamics::setHinge2JointAxis2MotorSpeedLimit, "",
     "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration", AIScriptAPI_Dynamics::setHinge2JointAxis2MotorAcceleration, "",
     "hObject, sJointName, nPower", "", 0},
    {"setHinge2JointAxis1SuspensionERP", AIScriptAPI_Dynamics::setHinge2JointAxis1SuspensionERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis1SuspensionCFM", AIScriptAPI_Dynamics::setHinge2JointAxis1SuspensionCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAnchor", AIScriptAPI_Dynamics::setUniversalJointAnchor, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAxis1", AIScriptAPI_Dynamics::setUniversalJointAxis1, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAxis2", AIScriptAPI_Dynamics::setUniversalJointAxis2, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAxis1AngleLimitMin", AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitMin, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis1AngleLimitMax", AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitMax, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis1AngleLimitERP", AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis2AngleLimitMin", AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitMin, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis2AngleLimitMax", AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitMax, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis2AngleLimitERP", AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitERP, "",
     "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitCFM, "",
     "hObject, sJointName, nValue", "", 0},
    {"setCenterOfGravityOffset", AIScriptAPI_Dynamics::setCenterOfGravityOffset, "", "hObject, x, y, z", "",
     1},
    {"getCenterOfGravityOffset", AIScriptAPI_Dynamics::getCenterOfGravityOffset, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", AIScriptAPI_Dynamics::addLinearImpulse, "", "", "", 1},
    {"addConstantForce", AIScriptAPI_Dynamics::addForce, "", "", "", 1},
    {"addPonctualTorque", AIScriptAPI_Dynamics::addAngularImpulse, "", "", "", 1},
    {"addConstantTorque", AIScriptAPI_Dynamics::addTorque, "", "", "", 1},
    {"setSoftness", AIScriptAPI_Dynamics::setSoftness, "", "hObject, nCoef", "", 1},
    {"getSoftness", AIScriptAPI_Dynamics::getSoftness, "nSoftness", "hObject", "", 1},
    {"setHinge2JointAxis1AngleMin", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMin, "",
     "hObject, sJointName, nAngle", "", 1},
    {"setHinge2JointAxis1AngleMax", AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMax, "",
     "hObject, sJointName, nAngle", "", 1},
};

// The type values must equal the DYNController::BodyType enumerators, because getBodyType pushes
// the enumerator itself and scripts compare it with these. The axis values are what scripts pass
// as kAxis to the capsule functions, which read them as a byte: kAxisY arrives as 1.
ScriptAPIConstant const aDynamicsConstants[] = {
    {"kTypeSphere", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTypeBox", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kTypeCapsule", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kAxisX", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kAxisY", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kAxisZ", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
};

// Asks for a target of the object kind; the cast is valid only because the kind requested and the
// type cast to belong together. The index is a parameter because joint creation takes a second
// object in argument 2.
Object *DynamicsToObject(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// The controller of the object of argument 1, or null.
DYNController *DynamicsToController(lua_State *state)
{
    return DynamicsOps::GetController(DynamicsToObject(state, 1));
}

// Reads three arguments in a row: with first = 5 it takes x from 5, y from 6 and z from 7. C++
// does not fix the order in which the three reads run, so they must not depend on one another.
Vector3 DynamicsToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// The push order is the order in which the script receives the values, so x must go first for `x,
// y, z = ...` to match. Three values fit in the free stack slots Lua guarantees to a C function,
// so no lua_checkstack is needed.
int DynamicsPushVector(lua_State *state, Vector3 const &v)
{
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    ScriptAPILua::PushNumber(state, v.z);
    return 3;
}

// Fills the place of a result that does not exist. With count = 3 the script still receives three
// results, all nil, and can test the first one.
int DynamicsPushNils(lua_State *state, int count)
{
    for (int i = 0; i < count; ++i)
        lua_pushnil(state);
    return count;
}

// Pushes and returns the result count in one expression, so callers can end with a single return.
int DynamicsPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// Shared by the setters of one number. The value in argument 2 goes to the controller as it
// stands, with no range check here; without a controller it is not read and nothing changes.
int DynamicsSetValue(lua_State *state, void (DYNController::*set)(float))
{
    if (DYNController *controller = DynamicsToController(state))
        (controller->*set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// Pushes a number in either case, so the script always gets one result. Where the fallback is left
// at 0, a script cannot tell a missing controller from a real value of 0.
int DynamicsGetValue(lua_State *state, float (DYNController::*get)() const, float fallback = 0.0f)
{
    DYNController const *controller = DynamicsToController(state);
    ScriptAPILua::PushNumber(state, controller != nullptr ? (controller->*get)() : fallback);
    return 1;
}

// The boolean form of DynamicsSetValue: the switch is read from argument 2, and an object without
// a controller ignores the call.
int DynamicsSetSwitch(lua_State *state, void (DYNController::*set)(bool))
{
    if (DYNController *controller = DynamicsToController(state))
        (controller->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// The fallback has no default here, so a caller has to decide what an object without a controller
// answers: isKinematic gives false and isIdle gives true.
int DynamicsGetSwitch(lua_State *state, bool (DYNController::*get)() const, bool fallback)
{
    DYNController const *controller = DynamicsToController(state);
    return DynamicsPushBoolean(state, controller != nullptr ? (controller->*get)() : fallback);
}

// Pushes three results, all 0 without a controller.
int DynamicsGetVector(lua_State *state, Vector3 const &(DYNController::*get)() const)
{
    DYNController const *controller = DynamicsToController(state);
    // The getter returns a reference and the other branch a temporary, so the conditional yields a
    // temporary Vector3. It lives until the end of this statement, which is long enough for the
    // values to be pushed.
    return DynamicsPushVector(state,
                              controller != nullptr ? (controller->*get)() : Vector3(0.0f, 0.0f, 0.0f));
}

// Common to forces, torques and both impulses, which differ only in the accumulator they add to.
// The vector is in arguments 2 to 4 and the space in 5: in addForce(h, 0, 10, 0, space) the vector
// is (0, 10, 0).
int DynamicsAddVector(lua_State *state, DynamicsOps::Accumulator to)
{
    // The controller is not looked up here; the object goes to DynamicsOps::Add as it was found.
    DynamicsOps::Add(DynamicsToObject(state, 1), to, DynamicsToVector(state, 2),
                     ScriptAPILua::ToInteger(state, 5));
    return 0;
}

// Takes a plain function pointer, not a controller member, because the bit functions belong to
// DynamicsOps and receive the object. Argument 2 is the bit and argument 3 its new value.
int DynamicsSetBit(lua_State *state, void (*set)(Object const *, uint32_t, bool))
{
    set(DynamicsToObject(state, 1), ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Reads the same object and bit positions as DynamicsSetBit, so a script can use the same first
// two arguments for both.
int DynamicsGetBit(lua_State *state, bool (*get)(Object const *, uint32_t))
{
    return DynamicsPushBoolean(state, get(DynamicsToObject(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

// The joint's key from a name argument: a text, a number's "%g" text, or
// no text at all.
uint32_t DynamicsToJointKey(lua_State *state, int index)
{
    // The key is built afresh from the text on every call, so a joint can be named by a number as
    // well: 12 and "12" give the same text and therefore the same key.
    return DynamicsOps::GetJointKey(ScriptAPILua::ToString(state, index));
}

// Arguments are the owning object, the other object and the joint name. Answers false when the
// owner has no controller; otherwise the answer is that of DynamicsOps::CreateJoint.
int DynamicsCreateJoint(lua_State *state, DYNController::JointType type)
{
    Object *object = DynamicsToObject(state, 1);
    // Only the first object is tested. The other one is passed on as found, so what a missing
    // second object means is decided by DynamicsOps::CreateJoint.
    if (DynamicsOps::GetController(object) == nullptr)
        return DynamicsPushBoolean(state, false);
    uint32_t const key = DynamicsToJointKey(state, 3);
    return DynamicsPushBoolean(state,
                               DynamicsOps::CreateJoint(object, DynamicsToObject(state, 2), type, key));
}

// Arguments are the object, joint name, x, y, z and space. For setHingeJointAxis(h, "door", 0, 1,
// 0, space) the key comes from "door", the vector is (0, 1, 0) and the space is read from argument
// 6. The point flag tells DynamicsOps whether the vector is a position or a direction.
int DynamicsSetJointVector(lua_State *state, DynamicsOps::JointVectorSetter set, bool point)
{
    Object const *object = DynamicsToObject(state, 1);
    // Leaves before the remaining arguments are read, so a call on an object without dynamics does
    // nothing and returns no results.
    if (DynamicsOps::GetController(object) == nullptr)
        return 0;
    // The vector starts at 3 here and not at 2 as in the body functions, because the joint name
    // stands in between.
    Vector3 const v = DynamicsToVector(state, 3);
    uint32_t const space = ScriptAPILua::ToInteger(state, 6);
    DynamicsOps::SetJointVector(object, DynamicsToJointKey(state, 2), set, v, space, point);
    return 0;
}

// An anchor is a position, so the origin of the chosen space matters to it.
int DynamicsSetJointAnchor(lua_State *state, DynamicsOps::JointVectorSetter set)
{
    return DynamicsSetJointVector(state, set, true);
}

// An axis is a direction: it has no position, so it must not be passed with the point flag set.
int DynamicsSetJointAxis(lua_State *state, DynamicsOps::JointVectorSetter set)
{
    return DynamicsSetJointVector(state, set, false);
}

// Arguments are the object, the joint name and one number. The degrees flag travels with the
// number so that DynamicsOps knows its unit; the value itself is not converted here.
int DynamicsSetJointValue(lua_State *state, DynamicsOps::JointValueSetter set, bool degrees)
{
    Object const *object = DynamicsToObject(state, 1);
    if (DynamicsOps::GetController(object) == nullptr)
        return 0;
    float const value = ScriptAPILua::ToNumber(state, 3);
    DynamicsOps::SetJointValue(object, DynamicsToJointKey(state, 2), set, value, degrees);
    return 0;
}

// For values scripts give in degrees. Passing 90 reaches DynamicsOps as 90 with the flag set, so a
// caller must not convert it beforehand.
int DynamicsSetJointAngle(lua_State *state, DynamicsOps::JointValueSetter set)
{
    return DynamicsSetJointValue(state, set, true);
}

// For values that are not angles, such as distances and the ERP, CFM and bounce settings. Using
// DynamicsSetJointAngle for one of these would mark it as degrees.
int DynamicsSetJointNumber(lua_State *state, DynamicsOps::JointValueSetter set)
{
    return DynamicsSetJointValue(state, set, false);
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Dynamics::GetPackage()
{
    // Constructed on the first call and shared by later ones. The tables it is given have static
    // storage, so they exist for as long as the program runs.
    static ScriptAPIPackage package("dynamics", "", aDynamicsFunctions, aDynamicsConstants);
    return package;
}

// ---------------------------------------------------------------------------
// Bodies

int AIScriptAPI_Dynamics::getBodyType(lua_State *state)
{
    // Uses DynamicsOps rather than DynamicsToController, so the case without a body comes back as
    // kBodyTypeNone and needs no separate null test.
    DYNController::BodyType const type = DynamicsOps::GetBodyType(DynamicsToObject(state, 1));
    // No body is reported as nil and not as a number, so a script can write `if
    // dynamics.getBodyType(h) then`. In Lua the number 0 counts as true and would not work in such
    // a test.
    if (type == DYNController::kBodyTypeNone)
        lua_pushnil(state);
    else
        ScriptAPILua::PushUnsigned(state, type);
    return 1;
}

// The radius is taken from argument 2 unchanged, and the boolean tells the script whether the body
// was created.
int AIScriptAPI_Dynamics::createSphereBody(lua_State *state)
{
    return DynamicsPushBoolean(
        state, DynamicsOps::CreateSphereBody(DynamicsToObject(state, 1), ScriptAPILua::ToNumber(state, 2)));
}

// Arguments 2 to 4 form one size vector: createBoxBody(h, 1, 2, 3) passes (1, 2, 3).
int AIScriptAPI_Dynamics::createBoxBody(lua_State *state)
{
    return DynamicsPushBoolean(
        state, DynamicsOps::CreateBoxBody(DynamicsToObject(state, 1), DynamicsToVector(state, 2)));
}

// Radius, length and axis are in arguments 2, 3 and 4. The axis is read as a byte and is meant to
// be one of kAxisX, kAxisY or kAxisZ; it is not checked here.
int AIScriptAPI_Dynamics::createCapsuleBody(lua_State *state)
{
    return DynamicsPushBoolean(state, DynamicsOps::CreateCapsuleBody(
                                          DynamicsToObject(state, 1), ScriptAPILua::ToNumber(state, 2),
                                          ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToByte(state, 4)));
}

// Begins a body made of several shapes. The addCompositeBody functions supply the shapes and
// finalizeCompositeBody is the closing step; each of these calls reports its own success, so a
// script should test them one by one.
int AIScriptAPI_Dynamics::createCompositeBody(lua_State *state)
{
    return DynamicsPushBoolean(state, DynamicsOps::CreateCompositeBody(DynamicsToObject(state, 1)));
}

// The offset starts at argument 3, right after the radius. Its position differs between the shapes
// because each has a different number of size arguments.
int AIScriptAPI_Dynamics::addCompositeBodySphereGeometry(lua_State *state)
{
    return DynamicsPushBoolean(
        state, DynamicsOps::AddCompositeBodySphereGeometry(
                   DynamicsToObject(state, 1), ScriptAPILua::ToNumber(state, 2), DynamicsToVector(state, 3)));
}

// Two vectors follow each other: the size in arguments 2 to 4 and the offset in 5 to 7. Swapping
// the start indexes would still compile and would exchange size and offset.
int AIScriptAPI_Dynamics::addCompositeBodyBoxGeometry(lua_State *state)
{
    return DynamicsPushBoolean(state, DynamicsOps::AddCompositeBodyBoxGeometry(DynamicsToObject(state, 1),
                                                                               DynamicsToVector(state, 2),
                                                                               DynamicsToVector(state, 5)));
}

// The offset starts at 5, after radius, length and axis. For (h, 0.5, 2, kAxisY, 0, 1, 0) the
// radius is 0.5, the length 2, the axis 1 and the offset (0, 1, 0).
int AIScriptAPI_Dynamics::addCompositeBodyCapsuleGeometry(lua_State *state)
{
    return DynamicsPushBoolean(state, DynamicsOps::AddCompositeBodyCapsuleGeometry(
                                          DynamicsToObject(state, 1), ScriptAPILua::ToNumber(state, 2),
                                          ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToByte(state, 4),
                                          DynamicsToVector(state, 5)));
}

// The boolean is the last chance for the script to learn that the composite body could not be
// completed.
int AIScriptAPI_Dynamics::finalizeCompositeBody(lua_State *state)
{
    return DynamicsPushBoolean(state, DynamicsOps::FinalizeCompositeBody(DynamicsToObject(state, 1)));
}

// Gives no result, so a script that needs to confirm the removal can ask getBodyType, which
// answers nil for an object without a body.
int AIScriptAPI_Dynamics::destroyBody(lua_State *state)
{
    DynamicsOps::DestroyBody(DynamicsToObject(state, 1));
    return 0;
}

// Written out instead of using DynamicsSetValue because the setter takes a vector. The three
// numbers are read only when there is a controller.
int AIScriptAPI_Dynamics::setOffset(lua_State *state)
{
    if (DYNController *controller = DynamicsToController(state))
        controller->SetBodyOffset(DynamicsToVector(state, 2));
    return 0;
}

int AIScriptAPI_Dynamics::getOffset(lua_State *state)
{
    // Answers 0, 0, 0 without a controller, which looks the same as a body that has no offset.
    return DynamicsGetVector(state, &DYNController::GetBodyOffset);
}

// ---------------------------------------------------------------------------
// Mass, surface and damping

int AIScriptAPI_Dynamics::setMass(lua_State *state)
{
    // The number is handed over as given: setMass(h, 80) calls SetMass(80), and any limit on it
    // has to come from the controller.
    return DynamicsSetValue(state, &DYNController::SetMass);
}

int AIScriptAPI_Dynamics::getMass(lua_State *state)
{
    // Reads 0 without a controller, so a script that divides by the mass should first check that
    // the object has a body.
    return DynamicsGetValue(state, &DYNController::GetMass);
}

int AIScriptAPI_Dynamics::setKinematic(lua_State *state)
{
    return DynamicsSetSwitch(state, &DYNController::SetKinematic);
}

int AIScriptAPI_Dynamics::isKinematic(lua_State *state)
{
    // An object without a controller is reported as not kinematic.
    return DynamicsGetSwitch(state, &DYNController::IsKinematic, false);
}

int AIScriptAPI_Dynamics::setFriction(lua_State *state)
{
    // As with the other surface settings, the coefficient is not clamped in this layer.
    return DynamicsSetValue(state, &DYNController::SetFriction);
}

int AIScriptAPI_Dynamics::getFriction(lua_State *state)
{
    return DynamicsGetValue(state, &DYNController::GetFriction);
}

int AIScriptAPI_Dynamics::setBounce(lua_State *state)
{
    return DynamicsSetValue(state, &DYNController::SetBounce);
}

int AIScriptAPI_Dynamics::getBounce(lua_State *state)
{
    return DynamicsGetValue(state, &DYNController::GetBounce);
}

int AIScriptAPI_Dynamics::setBounceThreshold(lua_State *state)
{
    // The threshold is set separately from the bounce coefficient; changing one does not touch the
    // other here.
    return DynamicsSetValue(state, &DYNController::SetBounceThreshold);
}

int AIScriptAPI_Dynamics::getBounceThreshold(lua_State *state)
{
    return DynamicsGetValue(state, &DYNController::GetBounceThreshold);
}

int AIScriptAPI_Dynamics::setSoftness(lua_State *state)
{
    return DynamicsSetValue(state, &DYNController::SetSoftness);
}

int AIScriptAPI_Dynamics::getSoftness(lua_State *state)
{
    return DynamicsGetValue(state, &DYNController::GetSoftness);
}

// Spreads one coefficient over the three axes: 0.2 is passed on as 0.2, 0.2, 0.2. Scripts that
// want a different damping per axis use setLinearDampingEx.
int AIScriptAPI_Dynamics::setLinearDamping(lua_State *state)
{
    float const coefficient = ScriptAPILua::ToNumber(state, 2);
    if (DYNController *controller = DynamicsToController(state))
        controller->SetLinearDamping(coefficient, coefficient, coefficient);
    return 0;
}

int AIScriptAPI_Dynamics::setLinearDampingEx(lua_State *state)
{
    // The vector is read before the controller is looked up; without a controller it is simply
    // dropped.
    Vector3 const v = DynamicsToVector(state, 2);
    if (DYNController *controller = DynamicsToController(state))
        controller->SetLinearDamping(v.x, v.y, v.z);
    return 0;
}

int AIScriptAPI_Dynamics::getLinearDamping(lua_State *state)
{
    // Returns three numbers even when the damping was set with the single-number form, since the
    // controller exposes it as a vector.
    return DynamicsGetVector(state, &DYNController::GetLinearDamping);
}

// The angular twin of setLinearDamping: one coefficient for all three axes, replacing whatever
// setAngularDampingEx set per axis.
int AIScriptAPI_Dynamics::setAngularDamping(lua_State *state)
{
    float const coefficient = ScriptAPILua::ToNumber(state, 2);
    if (DYNController *controller = DynamicsToController(state))
        controller->SetAngularDamping(coefficient, coefficient, coefficient);
    return 0;
}

// Passes the components separately, because the controller's setter takes three floats and not a
// Vector3.
int AIScriptAPI_Dynamics::setAngularDampingEx(lua_State *state)
{
    Vector3 const v = DynamicsToVector(state, 2);
    if (DYNController *controller = DynamicsToController(state))
        controller->SetAngularDamping(v.x, v.y, v.z);
    return 0;
}

int AIScriptAPI_Dynamics::getAngularDamping(lua_State *state)
{
    return DynamicsGetVector(state, &DYNController::GetAngularDamping);
}

// ---------------------------------------------------------------------------
// Forces, velocities and limits

int AIScriptAPI_Dynamics::addForce(lua_State *state) { return DynamicsAddVector(state, DynamicsOps::eForce); }

int AIScriptAPI_Dynamics::addTorque(lua_State *state)
{
    // Also runs when a script calls addConstantTorque, so the argument layout has to suit both
    // names.
    return DynamicsAddVector(state, DynamicsOps::eTorque);
}

int AIScriptAPI_Dynamics::addLinearImpulse(lua_State *state)
{
    // Also reached under the script name addPonctualForce. It differs from addForce only in the
    // accumulator chosen.
    return DynamicsAddVector(state, DynamicsOps::eLinearImpulse);
}

int AIScriptAPI_Dynamics::addAngularImpulse(lua_State *state)
{
    // Also reached under the script name addPonctualTorque.
    return DynamicsAddVector(state, DynamicsOps::eAngularImpulse);
}

int AIScriptAPI_Dynamics::getAngularVelocity(lua_State *state)
{
    // The space is argument 2 here, directly after the object, while the setter has it in 5 after
    // the vector. Three numbers are pushed whatever the object is.
    return DynamicsPushVector(state, DynamicsOps::GetAngularVelocity(DynamicsToObject(state, 1),
                                                                     ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Dynamics::setAngularVelocity(lua_State *state)
{
    // Goes through DynamicsOps and not straight to the controller, because the vector has to be
    // interpreted in the space given in argument 5.
    DynamicsOps::SetAngularVelocity(DynamicsToObject(state, 1), DynamicsToVector(state, 2),
                                    ScriptAPILua::ToInteger(state, 5));
    return 0;
}

int AIScriptAPI_Dynamics::getLinearVelocity(lua_State *state)
{
    // Expects the same kind of space value as setLinearVelocity, so a script that reads, changes
    // and writes back a velocity must pass the same space to both.
    return DynamicsPushVector(
        state, DynamicsOps::GetLinearVelocity(DynamicsToObject(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Dynamics::setLinearVelocity(lua_State *state)
{
    // Reads x, y, z from 2 to 4 and the space from 5, the layout that the force functions use as
    // well.
    DynamicsOps::SetLinearVelocity(DynamicsToObject(state, 1), DynamicsToVector(state, 2),
                                   ScriptAPILua::ToInteger(state, 5));
    return 0;
}

int AIScriptAPI_Dynamics::getLinearSpeed(lua_State *state)
{
    // Answers one number and takes no space argument, unlike getLinearVelocity.
    ScriptAPILua::PushNumber(state, DynamicsOps::GetLinearSpeed(DynamicsToObject(state, 1)));
    return 1;
}

int AIScriptAPI_Dynamics::setAngularSpeedLimit(lua_State *state)
{
    // Scripts speak of a speed limit where the controller speaks of a velocity limit; the two
    // names refer to the same setting.
    return DynamicsSetValue(state, &DYNController::SetAngularVelocityLimit);
}

int AIScriptAPI_Dynamics::getAngularSpeedLimit(lua_State *state)
{
    // Without a controller the answer is 999 and not the usual 0, so a script comparing a speed
    // with the limit does not find the object over it at rest.
    return DynamicsGetValue(state, &DYNController::GetAngularVelocityLimit, kNoControllerAngularSpeedLimit);
}

int AIScriptAPI_Dynamics::setLinearSpeedLimit(lua_State *state)
{
    return DynamicsSetValue(state, &DYNController::SetLinearVelocityLimit);
}

int AIScriptAPI_Dynamics::getLinearSpeedLimit(lua_State *state)
{
    // The fallback is 9999 here, ten times the angular one in scale, so the two constants must not
    // be exchanged.
    return DynamicsGetValue(state, &DYNController::GetLinearVelocityLimit, kNoControllerLinearSpeedLimit);
}

int AIScriptAPI_Dynamics::setGuardBox(lua_State *state)
{
    // Arguments 2 to 4 are the minimum corner and 5 to 7 the maximum: (h, -5, 0, -5, 5, 10, 5)
    // gives a box from (-5, 0, -5) to (5, 10, 5). The corners are not sorted here, so the script
    // must give them in that order.
    if (DYNController *controller = DynamicsToController(state))
        controller->SetGuardBox(Box(DynamicsToVector(state, 2), DynamicsToVector(state, 5)));
    return 0;
}

int AIScriptAPI_Dynamics::setCenterOfGravityOffset(lua_State *) { return 0; }

int AIScriptAPI_Dynamics::getCenterOfGravityOffset(lua_State *state)
{
    return DynamicsPushVector(state, Vector3(0.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Switches, collision bits and idling

int AIScriptAPI_Dynamics::enableDynamics(lua_State *state)
{
    // Acts on an existing controller only. It does not create a body, so calling it before one of
    // the create functions has no effect.
    return DynamicsSetSwitch(state, &DYNController::EnableDynamics);
}

int AIScriptAPI_Dynamics::enableCollisions(lua_State *state)
{
    return DynamicsSetSwitch(state, &DYNController::EnableCollisions);
}

int AIScriptAPI_Dynamics::enableRotations(lua_State *state)
{
    return DynamicsSetSwitch(state, &DYNController::EnableRotations);
}

int AIScriptAPI_Dynamics::enableGuardBox(lua_State *state)
{
    // Separate from setGuardBox: that call supplies the corners and this one switches the box on
    // or off, so a script normally makes both.
    return DynamicsSetSwitch(state, &DYNController::EnableGuardBox);
}

int AIScriptAPI_Dynamics::enableGravity(lua_State *state)
{
    return DynamicsSetSwitch(state, &DYNController::EnableGravity);
}

int AIScriptAPI_Dynamics::enableAutoIdle(lua_State *state)
{
    // Turns automatic idling on or off; the thresholds and time that govern it have their own
    // setters below.
    return DynamicsSetSwitch(state, &DYNController::EnableAutoIdle);
}

int AIScriptAPI_Dynamics::setCollisionCategoryBit(lua_State *state)
{
    // The category and the mask are two separate sets of bits with matching function pairs.
    // Passing a function of the other pair would compile, since the signatures are equal, and
    // would change the wrong set.
    return DynamicsSetBit(state, DynamicsOps::SetCollisionCategoryBit);
}

int AIScriptAPI_Dynamics::getCollisionCategoryBit(lua_State *state)
{
    // Pushes a boolean, not 0 or 1. In Lua that matters, because the number 0 would count as true
    // in a condition.
    return DynamicsGetBit(state, DynamicsOps::GetCollisionCategoryBit);
}

int AIScriptAPI_Dynamics::setCollisionMaskBit(lua_State *state)
{
    // Changes one bit per call, so a script that wants several categories in the mask calls it
    // once for each.
    return DynamicsSetBit(state, DynamicsOps::SetCollisionMaskBit);
}

int AIScriptAPI_Dynamics::getCollisionMaskBit(lua_State *state)
{
    return DynamicsGetBit(state, DynamicsOps::GetCollisionMaskBit);
}

int AIScriptAPI_Dynamics::setAutoIdleLinearThreshold(lua_State *state)
{
    // The two idle thresholds and the idle time can be set from scripts but have no getters in the
    // package, so a script that needs the values later must keep them itself.
    return DynamicsSetValue(state, &DYNController::SetAutoIdleLinearThreshold);
}

int AIScriptAPI_Dynamics::setAutoIdleAngularThreshold(lua_State *state)
{
    return DynamicsSetValue(state, &DYNController::SetAutoIdleAngularThreshold);
}

int AIScriptAPI_Dynamics::setAutoIdleTime(lua_State *state)
{
    return DynamicsSetValue(state, &DYNController::SetAutoIdleTime);
}

int AIScriptAPI_Dynamics::setIdle(lua_State *state)
{
    // Sets the idle state directly, whereas enableAutoIdle controls whether the controller may
    // idle the body by itself.
    return DynamicsSetSwitch(state, &DYNController::SetIdle);
}

// An object without dynamics never moves: it reads as idle.
int AIScriptAPI_Dynamics::isIdle(lua_State *state)
{
    // With true as the fallback, a script loop that waits for an object to come to rest ends at
    // once when the object has no controller.
    return DynamicsGetSwitch(state, &DYNController::IsIdle, true);
}

// ---------------------------------------------------------------------------
// Last collision

int AIScriptAPI_Dynamics::getLastCollisionTime(lua_State *state)
{
    // Without a controller the time reads 0, so this value alone does not show that a collision
    // took place; the contact count helps to tell.
    return DynamicsGetValue(state, &DYNController::GetLastCollisionTime);
}

int AIScriptAPI_Dynamics::getLastCollisionContactCount(lua_State *state)
{
    // The count is pushed as an unsigned number and bounds the contacts a script can ask the three
    // functions below about.
    ScriptAPILua::PushUnsigned(state, DynamicsOps::GetLastCollisionContactCount(DynamicsToObject(state, 1)));
    return 1;
}

int AIScriptAPI_Dynamics::getLastCollisionContactPositionAt(lua_State *state)
{
    // One lookup fills both vectors; this function uses the position and drops the normal.
    Vector3 position, normal;
    // A contact that cannot be found gives three nils instead of zeros, because 0, 0, 0 is a
    // possible contact position.
    if (!DynamicsOps::GetLastCollisionContactAt(DynamicsToObject(state, 1), ScriptAPILua::ToInteger(state, 2),
                                                position, normal))
        return DynamicsPushNils(state, 3);
    return DynamicsPushVector(state, position);
}

int AIScriptAPI_Dynamics::getLastCollisionContactNormalAt(lua_State *state)
{
    Vector3 position, normal;
    // The same lookup as for the position, so the same object and contact number give a position
    // and a normal that belong together, as long as no new collision is recorded in between.
    if (!DynamicsOps::GetLastCollisionContactAt(DynamicsToObject(state, 1), ScriptAPILua::ToInteger(state, 2),
                                                position, normal))
        return DynamicsPushNils(state, 3);
    return DynamicsPushVector(state, normal);
}

int AIScriptAPI_Dynamics::getLastCollisionContactObjectAt(lua_State *state)
{
    Object *other = DynamicsOps::GetLastCollisionContactObjectAt(DynamicsToObject(state, 1),
                                                                 ScriptAPILua::ToInteger(state, 2));
    // The pointer is not tested here, and one value is pushed in any case, so the script always
    // receives one result.
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, other);
    return 1;
}

// ---------------------------------------------------------------------------
// Joints

int AIScriptAPI_Dynamics::createBallJoint(lua_State *state)
{
    // The joint creators differ only in the type they pass; arguments and result are those of
    // DynamicsCreateJoint. The type matters later, because the setters below are written for one
    // kind of joint each.
    return DynamicsCreateJoint(state, DYNController::kJointTypeBall);
}

int AIScriptAPI_Dynamics::createSliderJoint(lua_State *state)
{
    return DynamicsCreateJoint(state, DYNController::kJointTypeSlider);
}

int AIScriptAPI_Dynamics::createHingeJoint(lua_State *state)
{
    return DynamicsCreateJoint(state, DYNController::kJointTypeHinge);
}

int AIScriptAPI_Dynamics::createHinge2Joint(lua_State *state)
{
    return DynamicsCreateJoint(state, DYNController::kJointTypeHinge2);
}

int AIScriptAPI_Dynamics::createUniversalJoint(lua_State *state)
{
    return DynamicsCreateJoint(state, DYNController::kJointTypeUniversal);
}

int AIScriptAPI_Dynamics::destroyJoint(lua_State *state)
{
    Object const *object = DynamicsToObject(state, 1);
    // The controller is checked first, so the name is turned into a key only when there can be a
    // joint to destroy. The script gets no result either way.
    if (DynamicsOps::GetController(object) != nullptr)
        DynamicsOps::DestroyJoint(object, DynamicsToJointKey(state, 2));
    return 0;
}

int AIScriptAPI_Dynamics::setBallJointAnchor(lua_State *state)
{
    // A ball joint has an anchor setter but no axis setter in this package, since it turns freely
    // about its anchor.
    return DynamicsSetJointAnchor(state, &DYNController::SetBallJointAnchor);
}

int AIScriptAPI_Dynamics::setSliderJointAxis(lua_State *state)
{
    // A slider has the opposite: an axis to move along and no anchor setter.
    return DynamicsSetJointAxis(state, &DYNController::SetSliderJointAxis);
}

int AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitMin(lua_State *state)
{
    // The limit is a distance along the axis, so it goes through the plain number helper and not
    // the angle one.
    return DynamicsSetJointNumber(state, &DYNController::SetSliderJointAxisExtensionLimitMin);
}

int AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitMax(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetSliderJointAxisExtensionLimitMax);
}

int AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitERP(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetSliderJointAxisExtensionLimitERP);
}

int AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitCFM(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetSliderJointAxisExtensionLimitCFM);
}

int AIScriptAPI_Dynamics::setSliderJointAxisExtensionLimitBounce(lua_State *state)
{
    // Bounce at the end of the travel is offered for the slider only; the hinge, hinge2 and
    // universal joints have no such setter here.
    return DynamicsSetJointNumber(state, &DYNController::SetSliderJointAxisExtensionLimitBounce);
}

int AIScriptAPI_Dynamics::setHingeJointAnchor(lua_State *state)
{
    return DynamicsSetJointAnchor(state, &DYNController::SetHingeJointAnchor);
}

int AIScriptAPI_Dynamics::setHingeJointAxis(lua_State *state)
{
    return DynamicsSetJointAxis(state, &DYNController::SetHingeJointAxis);
}

int AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitMin(lua_State *state)
{
    // The limit is given in degrees: -45 is passed on as -45 together with the degrees flag.
    return DynamicsSetJointAngle(state, &DYNController::SetHingeJointAxisAngleLimitMin);
}

int AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitMax(lua_State *state)
{
    return DynamicsSetJointAngle(state, &DYNController::SetHingeJointAxisAngleLimitMax);
}

int AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitERP(lua_State *state)
{
    // Though it belongs to an angle limit, this setting is not an angle itself, so it must not be
    // marked as degrees. The same holds for the CFM value and for the other joints.
    return DynamicsSetJointNumber(state, &DYNController::SetHingeJointAxisAngleLimitERP);
}

int AIScriptAPI_Dynamics::setHingeJointAxisAngleLimitCFM(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetHingeJointAxisAngleLimitCFM);
}

int AIScriptAPI_Dynamics::setHinge2JointAnchor(lua_State *state)
{
    return DynamicsSetJointAnchor(state, &DYNController::SetHinge2JointAnchor);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1(lua_State *state)
{
    // The two axes of a hinge2 joint have separate roles in this package: axis 1 takes the angle
    // limits and the suspension settings, axis 2 the motor.
    return DynamicsSetJointAxis(state, &DYNController::SetHinge2JointAxis1);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis2(lua_State *state)
{
    return DynamicsSetJointAxis(state, &DYNController::SetHinge2JointAxis2);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMin(lua_State *state)
{
    // Also runs under the script name setHinge2JointAxis1AngleMin, so both names take degrees.
    return DynamicsSetJointAngle(state, &DYNController::SetHinge2JointAxis1AngleLimitMin);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitMax(lua_State *state)
{
    return DynamicsSetJointAngle(state, &DYNController::SetHinge2JointAxis1AngleLimitMax);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitERP(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetHinge2JointAxis1AngleLimitERP);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1AngleLimitCFM(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetHinge2JointAxis1AngleLimitCFM);
}

// The motor's speed and power are both given per degree.
int AIScriptAPI_Dynamics::setHinge2JointAxis2MotorSpeedLimit(lua_State *state)
{
    // What scripts call the speed limit is handed to the controller as the motor's target speed.
    return DynamicsSetJointAngle(state, &DYNController::SetHinge2JointAxis2MotorTargetSpeed);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis2MotorAcceleration(lua_State *state)
{
    // The script's acceleration becomes the controller's motor power. Like the speed it is marked
    // as degrees, so the two settings stay in the same unit.
    return DynamicsSetJointAngle(state, &DYNController::SetHinge2JointAxis2MotorPower);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1SuspensionERP(lua_State *state)
{
    // The suspension has its own ERP and CFM, apart from those of the axis 1 angle limit, and the
    // names differ only in one word; check which pair is meant before changing either.
    return DynamicsSetJointNumber(state, &DYNController::SetHinge2JointAxis1SuspensionERP);
}

int AIScriptAPI_Dynamics::setHinge2JointAxis1SuspensionCFM(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetHinge2JointAxis1SuspensionCFM);
}

int AIScriptAPI_Dynamics::setUniversalJointAnchor(lua_State *state)
{
    // The anchor is shared by both axes of the universal joint, so it is set once, while the axes
    // and their limits are set one by one.
    return DynamicsSetJointAnchor(state, &DYNController::SetUniversalJointAnchor);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis1(lua_State *state)
{
    return DynamicsSetJointAxis(state, &DYNController::SetUniversalJointAxis1);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis2(lua_State *state)
{
    return DynamicsSetJointAxis(state, &DYNController::SetUniversalJointAxis2);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitMin(lua_State *state)
{
    // Minimum and maximum are set by separate calls and are not compared here, so keeping the
    // minimum below the maximum is up to the script.
    return DynamicsSetJointAngle(state, &DYNController::SetUniversalJointAxis1AngleLimitMin);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitMax(lua_State *state)
{
    return DynamicsSetJointAngle(state, &DYNController::SetUniversalJointAxis1AngleLimitMax);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitERP(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetUniversalJointAxis1AngleLimitERP);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis1AngleLimitCFM(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetUniversalJointAxis1AngleLimitCFM);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitMin(lua_State *state)
{
    // Axis 2 has a full set of limit setters like axis 1, unlike the hinge2 joint, whose second
    // axis has none in this package.
    return DynamicsSetJointAngle(state, &DYNController::SetUniversalJointAxis2AngleLimitMin);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitMax(lua_State *state)
{
    return DynamicsSetJointAngle(state, &DYNController::SetUniversalJointAxis2AngleLimitMax);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitERP(lua_State *state)
{
    return DynamicsSetJointNumber(state, &DYNController::SetUniversalJointAxis2AngleLimitERP);
}

int AIScriptAPI_Dynamics::setUniversalJointAxis2AngleLimitCFM(lua_State *state)
{
    // A plain number, as for axis 1; it applies to the second axis alone.
    return DynamicsSetJointNumber(state, &DYNController::SetUniversalJointAxis2AngleLimitCFM);
}

} // namespace Tovarin::EngineCore
