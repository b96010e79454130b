/*
 * Gives scripts the `object` package: hierarchy, transforms, activation, bounds, events and AI
 * models of a scene object. An entry takes the object from stack index 1, reads the rest by fixed
 * index, and hands the work to an Object member or to ObjectOps. Small helpers above the entries
 * carry the shared argument layouts, and the entries pick the setter, getter or rotation form to
 * use. Some helpers stop at a null object, while others pass it on to ObjectOps, so an operation
 * plugged into those must accept null.
 */
#include "scriptapi/lua/AIScriptAPI_Object.h"

#include "foundation/String.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/AIScriptAPI_Group.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ObjectOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The note carried by the two interpolate rows at the end of the table, which stay callable.
char const kDeprecated[] = "Deprecated : do not use";

// The entries in table order: each row's index is its place in the
// package's function table.
ScriptAPIFunction const aObjectFunctions[] = {
    {"getHashCode", AIScriptAPI_Object::getHashCode, "sHashCode", "hObject", "", 0},
    {"isEqualTo", AIScriptAPI_Object::isEqualTo, "bYes", "hObject, hOtherObject", "", 0},
    {"isKindOf", AIScriptAPI_Object::isKindOf, "bYes", "hObject, kType", "", 0},
    {"hasController", AIScriptAPI_Object::hasController, "bYes", "hObject, kControllerType", "", 0},
    {"getScene", AIScriptAPI_Object::getScene, "hScene", "hObject", "", 0},
    {"getParent", AIScriptAPI_Object::getParent, "hObject", "hObject", "", 0},
    {"setParent", AIScriptAPI_Object::setParent, "", "hObject, hParent, bKeepGlobalTransform", "", 0},
    {"getModelName", AIScriptAPI_Object::getModelName, "sName", "hObject", "", 0},
    {"getChildCount", AIScriptAPI_Group::getSubObjectCount, "nCount", "hObject", "", 0},
    {"getChildAt", AIScriptAPI_Group::getSubObjectAt, "hObject", "hObject, nIndex", "", 0},
    // 10
    {"enableDistanceClipping", AIScriptAPI_Object::enableDistanceClipping, "", "hObject, bEnable", "", 0},
    {"setDistanceClippingThresholds", AIScriptAPI_Object::setDistanceClippingThresholds, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"setDistanceClippingFadeTime", AIScriptAPI_Object::setDistanceClippingFadeTime, "", "hObject, nTime", "",
     0},
    {"enableDistanceActivation", AIScriptAPI_Object::enableDistanceActivation, "", "hObject, bEnable", "", 0},
    {"setDistanceActivationThresholds", AIScriptAPI_Object::setDistanceActivationThresholds, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"enableFrustumActivation", AIScriptAPI_Object::enableFrustumActivation, "", "hObject, bEnable", "", 0},
    {"enableZoneActivation", AIScriptAPI_Object::enableZoneActivation, "", "hObject, bEnable", "", 0},
    {"setCanBeReflected", AIScriptAPI_Object::setCanBeReflected, "", "hObject, bCan", "", 0},
    {"setCanBeRefracted", AIScriptAPI_Object::setCanBeRefracted, "", "hObject, bCan", "", 0},
    {"setCanBeOccluded", AIScriptAPI_Object::setCanBeOccluded, "", "hObject, bCan", "", 0},
    // 20
    {"canBeReflected", AIScriptAPI_Object::canBeReflected, "bCan", "hObject", "", 0},
    {"canBeRefracted", AIScriptAPI_Object::canBeRefracted, "bCan", "hObject", "", 0},
    {"canBeOccluded", AIScriptAPI_Object::canBeOccluded, "bCan", "hObject", "", 0},
    {"sendEvent", AIScriptAPI_Object::sendEvent, "", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"sendEventImmediate", AIScriptAPI_Object::sendEventImmediate, "",
     "hObject, sAIModelName, sEventName, ...", "", 0},
    {"postEvent", AIScriptAPI_Object::postEvent, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", 0},
    {"setTransformOption", AIScriptAPI_Object::setTransformOption, "bOK",
     "hObject, kTransformOption, bEnable", "", 0},
    {"getTransformOption", AIScriptAPI_Object::getTransformOption, "bEnabled", "hObject, kTransformOption",
     "", 0},
    {"bindTransformToParentSkeletonJoint", AIScriptAPI_Object::bindTransformToParentSkeletonJoint, "bOK",
     "hObject, sJointName", "", 0},
    {"unbindTransformFromParentSkeletonJoint", AIScriptAPI_Object::unbindTransformFromParentSkeletonJoint, "",
     "hObject", "", 0},
    // 30
    {"getTranslation", AIScriptAPI_Object::getTranslation, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotation", AIScriptAPI_Object::getRotation, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotationQuaternion", AIScriptAPI_Object::getRotationQuaternion, "x, y, z, w", "hObject, kSpace", "",
     0},
    {"getScale", AIScriptAPI_Object::getScale, "x, y, z", "hObject", "", 0},
    {"getDirection", AIScriptAPI_Object::getDirection, "x, y, z", "hObject, kSpace", "", 0},
    {"getXAxis", AIScriptAPI_Object::getXAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"getYAxis", AIScriptAPI_Object::getYAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"getZAxis", AIScriptAPI_Object::getZAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"resetTranslation", AIScriptAPI_Object::resetTranslation, "", "hObject, kSpace", "", 0},
    {"matchTranslation", AIScriptAPI_Object::matchTranslation, "", "hObject, hOtherObject, kSpace", "", 0},
    // 40
    {"setTranslation", AIScriptAPI_Object::setTranslation, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translate", AIScriptAPI_Object::translate, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translateTo", AIScriptAPI_Object::translateTo, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", 0},
    {"resetRotation", AIScriptAPI_Object::resetRotation, "", "hObject, kSpace", "", 0},
    {"matchRotation", AIScriptAPI_Object::matchRotation, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setRotation", AIScriptAPI_Object::setRotation, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"setRotationYPR", AIScriptAPI_Object::setRotationYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"setRotationAxisAngle", AIScriptAPI_Object::setRotationAxisAngle, "",
     "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", 0},
    {"setRotationQuaternion", AIScriptAPI_Object::setRotationQuaternion, "",
     "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", 0},
    {"rotate", AIScriptAPI_Object::rotate, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    // 50
    {"rotateYPR", AIScriptAPI_Object::rotateYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"rotateAxisAngle", AIScriptAPI_Object::rotateAxisAngle, "",
     "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", 0},
    {"rotateQuaternion", AIScriptAPI_Object::rotateQuaternion, "",
     "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", 0},
    {"rotateTo", AIScriptAPI_Object::rotateTo, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", 0},
    {"rotateToYPR", AIScriptAPI_Object::rotateToYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "",
     0},
    {"rotateToAxisAngle", AIScriptAPI_Object::rotateToAxisAngle, "",
     "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor", "", 0},
    {"rotateToQuaternion", AIScriptAPI_Object::rotateToQuaternion, "",
     "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor", "", 0},
    {"rotateAround", AIScriptAPI_Object::rotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace",
     "", 0},
    {"rotateAroundTo", AIScriptAPI_Object::rotateAround, "",
     "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", 1},
    {"lookAt", AIScriptAPI_Object::lookAt, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", 0},
    // 60
    {"lookAtWithUp", AIScriptAPI_Object::lookAtWithUp, "",
     "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", 0},
    {"setUniformScale", AIScriptAPI_Object::setUniformScale, "", "hObject, nScale", "", 0},
    {"setScale", AIScriptAPI_Object::setScale, "", "hObject, nSx, nSy, nSz", "", 0},
    {"setVisible", AIScriptAPI_Object::setVisible, "", "hObject, bVisible", "", 0},
    {"isVisible", AIScriptAPI_Object::isVisible, "bVisible", "hObject", "", 0},
    {"isActive", AIScriptAPI_Object::isActive, "bActive", "hObject", "", 0},
    {"forceInactive", AIScriptAPI_Object::forceInactive, "", "hObject, bForce, bRecursive", "", 0},
    {"getDistanceToObject", AIScriptAPI_Object::getDistanceToObject, "nDistance", "hObject, hOtherObject", "",
     0},
    {"getBoundingSphereRadius", AIScriptAPI_Object::getBoundingSphereRadius, "nRadius", "hObject", "", 0},
    {"getBoundingSphereCenter", AIScriptAPI_Object::getBoundingSphereCenter, "x, y, z", "hObject", "", 0},
    // 70
    {"getBoundingBoxMin", AIScriptAPI_Object::getBoundingBoxMin, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMax", AIScriptAPI_Object::getBoundingBoxMax, "x, y, z", "hObject", "", 0},
    {"addAIModel", AIScriptAPI_Object::addAIModel, "bOK", "hObject, sAIModel", "", 0},
    {"removeAIModel", AIScriptAPI_Object::removeAIModel, "", "hObject, sAIModel", "", 0},
    {"enableAIModel", AIScriptAPI_Object::enableAIModel, "", "hObject, sAIModel, bEnable", "", 0},
    {"getAIModelCount", AIScriptAPI_Object::getAIModelCount, "nCount", "hObject", "", 0},
    {"getAIModelNameAt", AIScriptAPI_Object::getAIModelNameAt, "sName", "hObject, nIndex", "", 0},
    {"hasAIModel", AIScriptAPI_Object::hasAIModel, "bYes", "hObject, sAIModel", "", 0},
    {"hasAIEventHandler", AIScriptAPI_Object::hasAIEventHandler, "bYes", "hObject, sAIModel, sHandler", "",
     0},
    {"getAIVariable", AIScriptAPI_Object::getAIVariable, "vValue", "hObject, sAIModel, sVariable", "", 0},
    {"setAIVariable", AIScriptAPI_Object::setAIVariable, "bOK", "hObject, sAIModel, sVariable, vValue", "",
     0},
    {"getAIState", AIScriptAPI_Object::getAIState, "sState", "hObject, sAIModel", "", 0},
    {"setReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::setReceivesCustomAIEventsWhenInactive, "",
     "hObject, bReceives", "", 0},
    {"getReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::getReceivesCustomAIEventsWhenInactive,
     "bReceives", "hObject", "", 0},
    {"setSoundBank", AIScriptAPI_Object::setSoundBank, "bOK", "hObject, sSoundBank", "", 0},
    {"setAnimBank", AIScriptAPI_Object::setAnimBank, "bOK", "hObject, sAnimBank", "", 0},
    {"transformVector", AIScriptAPI_Object::transformVector, "x, y, z",
     "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", 0},
    {"transformPoint", AIScriptAPI_Object::transformPoint, "x, y, z",
     "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", 0},
    {"interpolateTranslation", AIScriptAPI_Object::interpolateTranslation, "",
     "hObject, nFromX, nFromY, nFromZ, nToX, nToY, nToZ, kSpace, nFactor", kDeprecated, 1},
    {"interpolateRotation", AIScriptAPI_Object::interpolateRotation, "",
     "hObject, nFromX, nFromY, nFromZ, nToX, nToY, nToZ, kSpace, nFactor", kDeprecated, 1},
};

// The kType values above kTypeDummy are separate bits, each twice the one before, while spaces,
// controller types and transform options simply count up from 0. The functions pass these numbers
// to the engine without translation, so a value changed here must change there too. Groups reuse
// numbers: 2 is kLocalSpace, kTypeGroup and kControllerTypeAnimation, so the meaning depends on
// the argument it is given for.
ScriptAPIConstant const aObjectConstants[] = {
    {"kGlobalSpace", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kParentSpace", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kLocalSpace", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kTypeDummy", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kTypeCamera", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTypeGroup", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kTypeLight", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kTypeSfx", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kTypeShape", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kTypeSensor", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kTypeOccluder", ScriptAPIConstant::eKindNumber, 64.0f, nullptr},
    {"kTypeCollider", ScriptAPIConstant::eKindNumber, 128.0f, nullptr},
    {"kTypeReflector", ScriptAPIConstant::eKindNumber, 256.0f, nullptr},
    {"kTypeProjector", ScriptAPIConstant::eKindNumber, 512.0f, nullptr},
    {"kControllerTypeAny", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kControllerTypeAI", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kControllerTypeAnimation", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kControllerTypeDynamics", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kControllerTypeNavigation", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kControllerTypeSound", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kTransformOptionInheritsParentTranslation", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kTransformOptionInheritsParentRotation", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTransformOptionInheritsParentScale", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kTransformOptionTranslationAffectedByParentRotation", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kTransformOptionTranslationAffectedByParentScale", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
};

using RotationForm = ObjectOps::RotationForm;

// Asks for the eHandleObject kind, which is what makes the cast to Object valid. Callers must be
// ready for null.
Object *ObjectArgument(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// Reads the slots `first`, `first` + 1 and `first` + 2. A space that follows is thus at `first` +
// 3: index 5 for a vector starting at 2.
Vector3 ObjectVectorArgument(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// No range check is made: a script may pass a number other than the 0, 1 and 2 of the space
// constants, and it reaches ObjectOps as read.
uint32_t ObjectSpaceArgument(lua_State *state, int index) { return ScriptAPILua::ToInteger(state, index); }

// Pushes x first, because Lua hands results back in the order they were pushed. The 3 returned is
// the result count, which getRotationQuaternion ignores as it adds a fourth number.
int ObjectPushVector(lua_State *state, Vector3 const &v)
{
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    ScriptAPILua::PushNumber(state, v.z);
    return 3;
}

// Its return value is the entry's result count, so a yes-or-no entry can return this call
// directly.
int ObjectPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// The rotation of the form from the arguments starting at `first`, as the
// transform stores it; `next` is set to the argument after it.
Quaternion ObjectRotationArgument(lua_State *state, int first, RotationForm form, int &next)
{
    // The form decides how many numbers belong to the rotation, and that moves what comes after
    // them. The count must not exceed the four places below, which is what a quaternion or an axis
    // with its angle needs.
    uint32_t const count = ObjectOps::GetRotationNumberCount(form);
    float numbers[4] = {};
    for (uint32_t i = 0; i < count; ++i)
        numbers[i] = ScriptAPILua::ToNumber(state, first + int(i));
    // With `first` 2, a form of three numbers reads 2 to 4 and leaves `next` at 5; a form of four
    // reads 2 to 5 and leaves it at 6.
    next = first + int(count);
    return ObjectOps::BuildRotation(form, numbers);
}

// Shared by the four set entries. Without an object nothing is read or changed.
int ObjectSetRotation(lua_State *state, RotationForm form)
{
    if (Object *object = ObjectArgument(state, 1)) {
        int space = 0;
        // Kept as a statement of its own: this call sets `space`, and C++ does not fix the order
        // in which arguments are evaluated. Folded into the call below, the space could be read
        // from index 0 before `space` is set.
        Quaternion const q = ObjectRotationArgument(state, 2, form, space);
        ObjectOps::SetRotation(object, q, ObjectSpaceArgument(state, space));
    }
    return 0;
}

// Same argument layout as ObjectSetRotation, but the rotation is applied through Rotate, on top of
// the one the object has, where the set entries replace it.
int ObjectRotate(lua_State *state, RotationForm form)
{
    if (Object *object = ObjectArgument(state, 1)) {
        int space = 0;
        Quaternion const q = ObjectRotationArgument(state, 2, form, space);
        ObjectOps::Rotate(object, q, ObjectSpaceArgument(state, space));
    }
    return 0;
}

// Adds a factor after the space. As the space has no fixed index, neither does the factor: it is
// at 6 for angles and at 7 for a quaternion or an axis and angle.
int ObjectRotateTo(lua_State *state, RotationForm form)
{
    if (Object *object = ObjectArgument(state, 1)) {
        int space = 0;
        // As in the two helpers above, this must finish before the next statement, which uses
        // `space` twice.
        Quaternion const q = ObjectRotationArgument(state, 2, form, space);
        ObjectOps::RotateTo(object, q, ObjectSpaceArgument(state, space),
                            ScriptAPILua::ToNumber(state, space + 1));
    }
    return 0;
}

// Turns an on/off property of Object into a script setter through a member pointer. The flag at
// index 2 is read only when the object exists.
int ObjectSetSwitch(lua_State *state, void (Object::*set)(bool))
{
    if (Object *object = ObjectArgument(state, 1))
        (object->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// The null test comes first and cuts the expression short, so the getter is never called through a
// null pointer. A missing object answers false, the same as an object whose switch is off.
int ObjectGetSwitch(lua_State *state, bool (Object::*get)() const)
{
    Object const *object = ObjectArgument(state, 1);
    return ObjectPushBoolean(state, object != nullptr && (object->*get)());
}

// Sets one number, or a pair when `out` is given. The values are stored one after the other with
// no comparison, so a pair in the wrong order is passed on as it is.
int ObjectSetValues(lua_State *state, void (Object::*in)(float), void (Object::*out)(float))
{
    if (Object *object = ObjectArgument(state, 1)) {
        (object->*in)(ScriptAPILua::ToNumber(state, 2));
        // Null marks a property with a single number, such as the fade time; index 3 is then not
        // read.
        if (out != nullptr)
            (object->*out)(ScriptAPILua::ToNumber(state, 3));
    }
    return 0;
}

// For getters that depend on a space, read at index 2. The object goes to `get` without a null
// test, so a function passed here has to deal with null itself and return a vector in any case.
int ObjectGetVector(lua_State *state, Vector3 (*get)(Object const *, uint32_t))
{
    return ObjectPushVector(state, get(ObjectArgument(state, 1), ObjectSpaceArgument(state, 2)));
}

// The counterpart of ObjectGetVector for bounds, which take no space. The operation receives a
// non-const Object, and a null object is again its own concern.
int ObjectGetVolume(lua_State *state, Vector3 (*get)(Object *))
{
    return ObjectPushVector(state, get(ObjectArgument(state, 1)));
}

// The name at index 2 is read only if there is an object. The script gets false both for a missing
// object and for a bank that `set` refuses.
int ObjectSetBank(lua_State *state, bool (*set)(Object *, char const *))
{
    Object *object = ObjectArgument(state, 1);
    return ObjectPushBoolean(state, object != nullptr && set(object, ScriptAPILua::ToString(state, 2)));
}

// The vector fills 2 to 4, the space it is given in is at 5 and the space wanted is at 6. Swapping
// the last two would perform the inverse conversion.
int ObjectConvert(lua_State *state, Vector3 (*convert)(Object const *, Vector3 const &, uint32_t, uint32_t))
{
    return ObjectPushVector(state, convert(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                                           ObjectSpaceArgument(state, 5), ObjectSpaceArgument(state, 6)));
}

} // namespace

// The package is a local static, so it is made when first asked for and later callers share that
// one instance.
ScriptAPIPackage &AIScriptAPI_Object::GetPackage()
{
    static ScriptAPIPackage package("object", "", aObjectFunctions, aObjectConstants);
    return package;
}

// ---------------------------------------------------------------------------
// Identity, kinds, controllers and hierarchy

int AIScriptAPI_Object::getHashCode(lua_State *state)
{
    // A local buffer is enough, as lua_pushstring makes its own copy of the text. The copy runs up
    // to the terminating zero, so FormatHashCode has to leave one within kHashCodeSize characters.
    char text[ObjectOps::kHashCodeSize];
    ObjectOps::FormatHashCode(ObjectArgument(state, 1), text);
    lua_pushstring(state, text);
    return 1;
}

int AIScriptAPI_Object::isEqualTo(lua_State *state)
{
    // Either handle may be null here; the comparison is left to ObjectOps, so a change to how
    // missing objects compare belongs there.
    return ObjectPushBoolean(state, ObjectOps::IsEqual(ObjectArgument(state, 1), ObjectArgument(state, 2)));
}

int AIScriptAPI_Object::isKindOf(lua_State *state)
{
    // The type number is passed on unconverted; see the kType constants for its values.
    return ObjectPushBoolean(
        state, ObjectOps::IsKindOf(ObjectArgument(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Object::hasController(lua_State *state)
{
    return ObjectPushBoolean(
        state, ObjectOps::HasController(ObjectArgument(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Object::getScene(lua_State *state)
{
    Object const *object = ObjectArgument(state, 1);
    // A null pointer is pushed as nil, so a script gets nil for an object that has no scene as
    // well as for a missing object.
    ScriptAPILua::PushHandle(state, AIStack::eHandleScene, object != nullptr ? object->GetScene() : nullptr);
    return 1;
}

int AIScriptAPI_Object::getParent(lua_State *state)
{
    Object const *object = ObjectArgument(state, 1);
    // A root object gives nil here, which lets a script climb the hierarchy in a loop that ends
    // when the parent is nil.
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject,
                             object != nullptr ? object->GetParent() : nullptr);
    return 1;
}

int AIScriptAPI_Object::setParent(lua_State *state)
{
    // The child is at index 1 and the parent at 2. A null parent is not filtered out, so what it
    // means is decided by ObjectOps::SetParent.
    ObjectOps::SetParent(ObjectArgument(state, 1), ObjectArgument(state, 2),
                         ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Object::getModelName(lua_State *state)
{
    String const *name = ObjectOps::GetModelName(ObjectArgument(state, 1));
    // The result is a string in both cases, so a script can concatenate or compare it without a
    // test for nil.
    if (name != nullptr)
        ScriptAPILua::PushString(state, *name);
    else
        lua_pushstring(state, "");
    return 1;
}

// ---------------------------------------------------------------------------
// Clipping, activation, visibility and rendering flags

int AIScriptAPI_Object::enableDistanceClipping(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetUseDistanceClipping);
}

int AIScriptAPI_Object::setDistanceClippingThresholds(lua_State *state)
{
    // The order of the two members follows the argument order: nInDistance at index 2 goes to the
    // In setter, nOutDistance at 3 to the Out setter.
    return ObjectSetValues(state, &Object::SetDistanceClippingThresholdIn,
                           &Object::SetDistanceClippingThresholdOut);
}

int AIScriptAPI_Object::setDistanceClippingFadeTime(lua_State *state)
{
    // The null second setter tells ObjectSetValues that there is no argument at index 3.
    return ObjectSetValues(state, &Object::SetDistanceClippingFadeTime, nullptr);
}

int AIScriptAPI_Object::enableDistanceActivation(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetDistanceAutoActivation);
}

int AIScriptAPI_Object::setDistanceActivationThresholds(lua_State *state)
{
    // Follows the clipping thresholds in layout, but sets the activation pair; the two pairs are
    // separate properties, each with its own enable switch.
    return ObjectSetValues(state, &Object::SetDistanceAutoActivationThresholdIn,
                           &Object::SetDistanceAutoActivationThresholdOut);
}

int AIScriptAPI_Object::enableFrustumActivation(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetFrustumAutoActivation);
}

int AIScriptAPI_Object::enableZoneActivation(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetZoneAutoActivation);
}

int AIScriptAPI_Object::setCanBeReflected(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetReflectable);
}

int AIScriptAPI_Object::setCanBeRefracted(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetRefractable);
}

int AIScriptAPI_Object::setCanBeOccluded(lua_State *state)
{
    return ObjectSetSwitch(state, &Object::SetOccludable);
}

int AIScriptAPI_Object::canBeReflected(lua_State *state)
{
    return ObjectGetSwitch(state, &Object::IsReflectable);
}

int AIScriptAPI_Object::canBeRefracted(lua_State *state)
{
    return ObjectGetSwitch(state, &Object::IsRefractable);
}

int AIScriptAPI_Object::canBeOccluded(lua_State *state)
{
    return ObjectGetSwitch(state, &Object::IsOccludable);
}

int AIScriptAPI_Object::setVisible(lua_State *state) { return ObjectSetSwitch(state, &Object::SetVisible); }

int AIScriptAPI_Object::isVisible(lua_State *state) { return ObjectGetSwitch(state, &Object::IsVisible); }

int AIScriptAPI_Object::isActive(lua_State *state) { return ObjectGetSwitch(state, &Object::IsActive); }

int AIScriptAPI_Object::forceInactive(lua_State *state)
{
    // Index 2 says whether to force, index 3 whether to go on to the children, so a script can
    // also lift the state again by passing false at 2.
    ObjectOps::ForceInactive(ObjectArgument(state, 1), ScriptAPILua::ToBoolean(state, 2),
                             ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// ---------------------------------------------------------------------------
// Distances, bounding volumes and banks

int AIScriptAPI_Object::getDistanceToObject(lua_State *state)
{
    // A result is pushed only if the call reports success. Otherwise the script gets nil, which
    // keeps a distance that can't be measured apart from a true distance of 0 between two objects
    // in one place.
    float distance = 0.0f;
    if (ObjectOps::GetDistanceToObject(ObjectArgument(state, 1), ObjectArgument(state, 2), distance))
        ScriptAPILua::PushNumber(state, distance);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Object::getBoundingSphereRadius(lua_State *state)
{
    ScriptAPILua::PushNumber(state, ObjectOps::GetBoundingSphereRadius(ObjectArgument(state, 1)));
    return 1;
}

int AIScriptAPI_Object::getBoundingSphereCenter(lua_State *state)
{
    // Bounds are passed as plain functions, so a further bounds query needs only an ObjectOps
    // function of the same signature and a table row.
    return ObjectGetVolume(state, ObjectOps::GetBoundingSphereCenter);
}

int AIScriptAPI_Object::getBoundingBoxMin(lua_State *state)
{
    return ObjectGetVolume(state, ObjectOps::GetBoundingBoxMin);
}

int AIScriptAPI_Object::getBoundingBoxMax(lua_State *state)
{
    return ObjectGetVolume(state, ObjectOps::GetBoundingBoxMax);
}

int AIScriptAPI_Object::setSoundBank(lua_State *state)
{
    // The boolean tells the script whether the bank was set, which it should test, since no error
    // is raised here.
    return ObjectSetBank(state, ObjectOps::SetSoundBank);
}

int AIScriptAPI_Object::setAnimBank(lua_State *state) { return ObjectSetBank(state, ObjectOps::SetAnimBank); }

// ---------------------------------------------------------------------------
// Transform options and joint binding

int AIScriptAPI_Object::setTransformOption(lua_State *state)
{
    // The result reports whether the option was set, not the option's value; getTransformOption
    // gives that.
    return ObjectPushBoolean(state, ObjectOps::SetTransformOption(ObjectArgument(state, 1),
                                                                  ScriptAPILua::ToInteger(state, 2),
                                                                  ScriptAPILua::ToBoolean(state, 3)));
}

int AIScriptAPI_Object::getTransformOption(lua_State *state)
{
    // A single false can mean that the option is off or that ObjectOps had no answer, as there is
    // no nil result here.
    return ObjectPushBoolean(
        state, ObjectOps::GetTransformOption(ObjectArgument(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Object::bindTransformToParentSkeletonJoint(lua_State *state)
{
    // The joint is looked for by name, so the call can fail and says so with its boolean, while
    // the unbinding below returns nothing.
    return ObjectPushBoolean(state, ObjectOps::BindTransformToParentSkeletonJoint(
                                        ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Object::unbindTransformFromParentSkeletonJoint(lua_State *state)
{
    ObjectOps::UnbindTransformFromParentSkeletonJoint(ObjectArgument(state, 1));
    return 0;
}

// ---------------------------------------------------------------------------
// Translation, scale, axes and spaces

int AIScriptAPI_Object::getTranslation(lua_State *state)
{
    // The operation's signature has to match the helper's parameter exactly, an object and a
    // space, which is why getScale, having no space, can't be written this way.
    return ObjectGetVector(state, ObjectOps::GetTranslation);
}

int AIScriptAPI_Object::getScale(lua_State *state)
{
    return ObjectPushVector(state, ObjectOps::GetScale(ObjectArgument(state, 1)));
}

int AIScriptAPI_Object::getDirection(lua_State *state)
{
    return ObjectGetVector(state, ObjectOps::GetDirection);
}

int AIScriptAPI_Object::getXAxis(lua_State *state) { return ObjectGetVector(state, ObjectOps::GetXAxis); }

int AIScriptAPI_Object::getYAxis(lua_State *state) { return ObjectGetVector(state, ObjectOps::GetYAxis); }

int AIScriptAPI_Object::getZAxis(lua_State *state) { return ObjectGetVector(state, ObjectOps::GetZAxis); }

int AIScriptAPI_Object::resetTranslation(lua_State *state)
{
    // Shares SetTranslation with setTranslation, so a reset is just a move to the origin of the
    // chosen space: in parent space the object lands on its parent's origin, in global space on
    // the world's. The space is at index 2, not 5, because no coordinates come before it.
    ObjectOps::SetTranslation(ObjectArgument(state, 1), Vector3(0.0f, 0.0f, 0.0f),
                              ObjectSpaceArgument(state, 2));
    return 0;
}

int AIScriptAPI_Object::matchTranslation(lua_State *state)
{
    // The object at index 1 is moved and the one at 2 supplies the position. The space is at 3,
    // straight after the two handles.
    ObjectOps::MatchTranslation(ObjectArgument(state, 1), ObjectArgument(state, 2),
                                ObjectSpaceArgument(state, 3));
    return 0;
}

int AIScriptAPI_Object::setTranslation(lua_State *state)
{
    // Places the object at the given position, where translate with the same arguments moves it by
    // that amount. The coordinates take 2 to 4, so the space is at 5.
    ObjectOps::SetTranslation(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                              ObjectSpaceArgument(state, 5));
    return 0;
}

int AIScriptAPI_Object::translate(lua_State *state)
{
    ObjectOps::Translate(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                         ObjectSpaceArgument(state, 5));
    return 0;
}

int AIScriptAPI_Object::translateTo(lua_State *state)
{
    // The factor comes last, at index 6, and is not limited to the range 0 to 1 here.
    ObjectOps::TranslateTo(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                           ObjectSpaceArgument(state, 5), ScriptAPILua::ToNumber(state, 6));
    return 0;
}

int AIScriptAPI_Object::interpolateTranslation(lua_State *state)
{
    // The fifth argument has no use.
    ObjectOps::InterpolateTranslation(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                                      ObjectVectorArgument(state, 6), ObjectSpaceArgument(state, 9),
                                      ScriptAPILua::ToNumber(state, 10));
    return 0;
}

int AIScriptAPI_Object::setUniformScale(lua_State *state)
{
    // Read once and repeated for the three axes: a script value of 2 gives the scale (2, 2, 2),
    // the same as setScale with 2, 2, 2.
    float const scale = ScriptAPILua::ToNumber(state, 2);
    ObjectOps::SetScale(ObjectArgument(state, 1), Vector3(scale, scale, scale));
    return 0;
}

int AIScriptAPI_Object::setScale(lua_State *state)
{
    ObjectOps::SetScale(ObjectArgument(state, 1), ObjectVectorArgument(state, 2));
    return 0;
}

int AIScriptAPI_Object::transformVector(lua_State *state)
{
    // Kept apart from transformPoint because a direction has no position: moving between spaces
    // turns it, but the offset of the space's origin applies only to points.
    return ObjectConvert(state, ObjectOps::TransformVector);
}

int AIScriptAPI_Object::transformPoint(lua_State *state)
{
    return ObjectConvert(state, ObjectOps::TransformPoint);
}

// ---------------------------------------------------------------------------
// Rotations

int AIScriptAPI_Object::getRotation(lua_State *state)
{
    // Gives three angles, the form that setRotation takes. The transform itself works with
    // quaternions, so angles read back may differ from those set while standing for the same
    // rotation; getRotationQuaternion avoids the conversion.
    return ObjectGetVector(state, ObjectOps::GetRotationAngles);
}

int AIScriptAPI_Object::getRotationQuaternion(lua_State *state)
{
    Quaternion const q =
        ObjectOps::GetRotationQuaternion(ObjectArgument(state, 1), ObjectSpaceArgument(state, 2));
    // The first three parts go through the vector helper only for its pushing order; its return
    // value of 3 is dropped. With w pushed last the script receives x, y, z, w, and the entry has
    // to return 4, or w would be passed off as the third result and x lost.
    ObjectPushVector(state, Vector3(q.x, q.y, q.z));
    ScriptAPILua::PushNumber(state, q.w);
    return 4;
}

int AIScriptAPI_Object::resetRotation(lua_State *state)
{
    // (0, 0, 0, 1) is the quaternion of no rotation. As with resetTranslation, the space decides
    // what that is measured against: in parent space the object ends up aligned with its parent.
    ObjectOps::SetRotation(ObjectArgument(state, 1), Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                           ObjectSpaceArgument(state, 2));
    return 0;
}

int AIScriptAPI_Object::matchRotation(lua_State *state)
{
    // The object at index 1 is turned and the one at 2 is the model for it, the same order as in
    // matchTranslation.
    ObjectOps::MatchRotation(ObjectArgument(state, 1), ObjectArgument(state, 2),
                             ObjectSpaceArgument(state, 3));
    return 0;
}

int AIScriptAPI_Object::setRotation(lua_State *state)
{
    // The form is all that separates the four set entries: it fixes how many numbers are read and
    // how BuildRotation understands them. The rotate and rotateTo families repeat the pattern, so
    // a new form has to be added to all three.
    return ObjectSetRotation(state, RotationForm::eEuler);
}

int AIScriptAPI_Object::setRotationYPR(lua_State *state)
{
    return ObjectSetRotation(state, RotationForm::eYawPitchRoll);
}

int AIScriptAPI_Object::setRotationAxisAngle(lua_State *state)
{
    // Takes four numbers, the axis at 2 to 4 and the angle at 5, so the space is at 6 here and not
    // at 5 as for plain angles.
    return ObjectSetRotation(state, RotationForm::eAxisAngle);
}

int AIScriptAPI_Object::setRotationQuaternion(lua_State *state)
{
    // The four parts are read in the order x, y, z, w, the order in which getRotationQuaternion
    // returns them, so its results can be passed straight back in.
    return ObjectSetRotation(state, RotationForm::eQuaternion);
}

int AIScriptAPI_Object::rotate(lua_State *state) { return ObjectRotate(state, RotationForm::eEuler); }

int AIScriptAPI_Object::rotateYPR(lua_State *state)
{
    return ObjectRotate(state, RotationForm::eYawPitchRoll);
}

int AIScriptAPI_Object::rotateAxisAngle(lua_State *state)
{
    return ObjectRotate(state, RotationForm::eAxisAngle);
}

int AIScriptAPI_Object::rotateQuaternion(lua_State *state)
{
    return ObjectRotate(state, RotationForm::eQuaternion);
}

int AIScriptAPI_Object::rotateTo(lua_State *state) { return ObjectRotateTo(state, RotationForm::eEuler); }

int AIScriptAPI_Object::rotateToYPR(lua_State *state)
{
    return ObjectRotateTo(state, RotationForm::eYawPitchRoll);
}

int AIScriptAPI_Object::rotateToAxisAngle(lua_State *state)
{
    return ObjectRotateTo(state, RotationForm::eAxisAngle);
}

int AIScriptAPI_Object::rotateToQuaternion(lua_State *state)
{
    return ObjectRotateTo(state, RotationForm::eQuaternion);
}

int AIScriptAPI_Object::rotateAround(lua_State *state)
{
    // Also rotateAroundTo, whose factor is not read: the whole turn is made.
    if (Object *object = ObjectArgument(state, 1)) {
        int space = 0;
        // The rotation starts after the point: the point takes 2 to 4, the three angles 5 to 7,
        // and `space` becomes 8. It is built first because the next statement needs that index.
        Quaternion const q = ObjectRotationArgument(state, 5, RotationForm::eEuler, space);
        ObjectOps::RotateAround(object, ObjectVectorArgument(state, 2), q, ObjectSpaceArgument(state, space));
    }
    return 0;
}

int AIScriptAPI_Object::lookAt(lua_State *state)
{
    // Uses (0, 1, 0), the Y axis, as up. If the object has to look straight up or down, the view
    // line runs along that axis and no longer fixes the roll, which is a reason to call
    // lookAtWithUp with another vector.
    ObjectOps::LookAt(ObjectArgument(state, 1), ObjectVectorArgument(state, 2), Vector3(0.0f, 1.0f, 0.0f),
                      ObjectSpaceArgument(state, 5), ScriptAPILua::ToNumber(state, 6));
    return 0;
}

int AIScriptAPI_Object::lookAtWithUp(lua_State *state)
{
    // The up vector takes 5 to 7 and pushes the space and the factor three places on, to 8 and 9,
    // from the 5 and 6 they have in lookAt.
    ObjectOps::LookAt(ObjectArgument(state, 1), ObjectVectorArgument(state, 2),
                      ObjectVectorArgument(state, 5), ObjectSpaceArgument(state, 8),
                      ScriptAPILua::ToNumber(state, 9));
    return 0;
}

int AIScriptAPI_Object::interpolateRotation(lua_State *state)
{
    // The fifth argument has no use.
    ObjectOps::InterpolateRotation(ObjectArgument(state, 1),
                                   ObjectOps::EulerRotation(ObjectVectorArgument(state, 2)),
                                   ObjectOps::EulerRotation(ObjectVectorArgument(state, 6)),
                                   ObjectSpaceArgument(state, 9), ScriptAPILua::ToNumber(state, 10));
    return 0;
}

// ---------------------------------------------------------------------------
// Events and AI models

namespace {

// The model name and the event name from `first` on, then the event's
// arguments; posted events have their delay before them.
void ObjectLuaQueueEvent(lua_State *state, bool posted)
{
    // Tested before anything else, so an event for a missing object is dropped without reading its
    // names or arguments and without telling the script.
    Object const *object = ObjectArgument(state, 1);
    if (object == nullptr)
        return;
    // A sent event has its model at 2, its event name at 3 and its own arguments from 4. A posted
    // one has the delay at 2, which moves these to 3, 4 and 5.
    int const first = posted ? 3 : 2;
    char const *model = ScriptAPILua::ToString(state, first);
    char const *event = ScriptAPILua::ToString(state, first + 1);
    // Describes where the event's arguments start without converting them yet: PushSource does
    // that from this record when ObjectOps calls it. The record is local, so the operation must be
    // finished with its address by the time it returns.
    ScriptAPIEventArguments::Source arguments{state, first + 2, {"object.sendEvent: ", true}};
    if (posted) {
        arguments.oReport.pPrefix = "";
        // The delay is at index 2 only in the posted layout, so it is read inside this branch. It
        // is passed on as given, with no lower limit.
        ObjectOps::PostEvent(object, model, event, ScriptAPILua::ToNumber(state, 2),
                             ScriptAPIEventArguments::PushSource, &arguments);
    } else {
        // Takes the same callback and record as the posted case, so both kinds of event convert
        // their arguments by the same rules.
        ObjectOps::SendEvent(object, model, event, ScriptAPIEventArguments::PushSource, &arguments);
    }
}

} // namespace

int AIScriptAPI_Object::sendEvent(lua_State *state)
{
    ObjectLuaQueueEvent(state, false);
    return 0;
}

int AIScriptAPI_Object::postEvent(lua_State *state)
{
    ObjectLuaQueueEvent(state, true);
    return 0;
}

int AIScriptAPI_Object::sendEventImmediate(lua_State *state)
{
    // Passed both to the permission check and to the argument conversion, so messages from either
    // carry the same start.
    static char const prefix[] = "object.sendEventImmediate: ";
    Object const *object = ObjectArgument(state, 1);
    // The order matters: the object is tested first, so CanSendEventImmediate is not consulted
    // when there is nobody to send to. Both tests come before the arguments are converted, as that
    // work would be wasted if the event can't be sent.
    if (object == nullptr || !ObjectOps::CanSendEventImmediate(prefix))
        return 0;
    char const *model = ScriptAPILua::ToString(state, 2);
    char const *event = ScriptAPILua::ToString(state, 3);
    // An immediate event gets its arguments as ready values, not through the callback that queued
    // events use, since its handler is to run before this function returns. The array lives on the
    // C++ stack and is gone afterwards, so the values must not be kept by address.
    AIVariable values[ObjectOps::kMaxImmediateEventArguments];
    // Conversion starts at 4, after the object, model and event names. The array's size is passed
    // along to bound the writing, and `count` says how many values were filled; only those belong
    // to the event.
    uint32_t const count = ScriptAPIEventArguments::Convert(
        state, 4, values, ObjectOps::kMaxImmediateEventArguments, {prefix, true});
    ObjectOps::SendEventImmediate(object, model, event, count, values);
    return 0;
}

int AIScriptAPI_Object::addAIModel(lua_State *state)
{
    // The result tells whether the model was added. removeAIModel and enableAIModel return
    // nothing, so a script that has to be sure asks hasAIModel.
    return ObjectPushBoolean(
        state, ObjectOps::AddAIModel(ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Object::removeAIModel(lua_State *state)
{
    ObjectOps::RemoveAIModel(ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2));
    return 0;
}

int AIScriptAPI_Object::enableAIModel(lua_State *state)
{
    ObjectOps::EnableAIModel(ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2),
                             ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Object::getAIModelCount(lua_State *state)
{
    // Pushes a number for a missing object too, so a script loop over the models needs no separate
    // test.
    ScriptAPILua::PushUnsigned(state, ObjectOps::GetAIModelCount(ObjectArgument(state, 1)));
    return 1;
}

int AIScriptAPI_Object::getAIModelNameAt(lua_State *state)
{
    // The name model lookups compare, so that object.hasAIModel finds it.
    String const *name =
        ObjectOps::GetAIModelNameAt(ObjectArgument(state, 1), ScriptAPILua::ToInteger(state, 2), true);
    // A bad index gives a string and not nil, so the end of the list has to be found with
    // getAIModelCount.
    if (name != nullptr)
        ScriptAPILua::PushString(state, *name);
    else
        lua_pushstring(state, "");
    return 1;
}

int AIScriptAPI_Object::hasAIModel(lua_State *state)
{
    // Only the existence of the instance matters, so the pointer is compared and dropped.
    // getAIModelNameAt returns names in the form this lookup compares.
    return ObjectPushBoolean(state, ObjectOps::FindAIInstance(ObjectArgument(state, 1),
                                                              ScriptAPILua::ToString(state, 2)) != nullptr);
}

int AIScriptAPI_Object::hasAIEventHandler(lua_State *state)
{
    // The model is at 2 and the handler at 3. Both are strings, so a swap would not be noticed
    // here and would simply answer false.
    return ObjectPushBoolean(state, ObjectOps::HasAIEventHandler(ObjectArgument(state, 1),
                                                                 ScriptAPILua::ToString(state, 2),
                                                                 ScriptAPILua::ToString(state, 3)));
}

int AIScriptAPI_Object::getAIVariable(lua_State *state)
{
    // Finds the variable by model and then by name; setAIVariable uses the same lookup, so what
    // can be read can also be found for writing.
    AIVariable const *variable = ObjectOps::GetAIVariable(
        ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2), ScriptAPILua::ToString(state, 3));
    // The variable's own type decides what is pushed. Nil covers a missing object, model or
    // variable alike.
    if (variable != nullptr)
        ScriptAPILua::PushVariable(state, *variable);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Object::setAIVariable(lua_State *state)
{
    AIVariable *variable = ObjectOps::GetAIVariable(
        ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2), ScriptAPILua::ToString(state, 3));
    // Writes through the pointer into the model's own variable, not a copy. If the lookup failed,
    // the value at 4 is not read and the answer is false; a name that isn't found does not create
    // a variable here.
    return ObjectPushBoolean(state, variable != nullptr && ScriptAPILua::AssignVariable(state, 4, *variable));
}

int AIScriptAPI_Object::getAIState(lua_State *state)
{
    char const *name = ObjectOps::GetAIState(ObjectArgument(state, 1), ScriptAPILua::ToString(state, 2));
    // In Lua 5.1 lua_pushstring turns a null pointer into nil, so it is the conditional that keeps
    // the result a string when there is no state to name.
    lua_pushstring(state, name != nullptr ? name : "");
    return 1;
}

int AIScriptAPI_Object::setReceivesCustomAIEventsWhenInactive(lua_State *state)
{
    // Uses the common switch helper although it concerns events: the setting is a plain flag on
    // Object, and it applies to the object as a whole, not to one of its AI models.
    return ObjectSetSwitch(state, &Object::SetCanHandleCustomAIEventsWhenInactive);
}

int AIScriptAPI_Object::getReceivesCustomAIEventsWhenInactive(lua_State *state)
{
    return ObjectGetSwitch(state, &Object::CanHandleCustomAIEventsWhenInactive);
}

} // namespace Tovarin::EngineCore
