/*
 * Declares the entry points through which Lua scripts inspect and steer scene objects, gathered as
 * static functions in a class that holds no data. GetPackage hands out the package object, and the
 * other functions share one signature. A script's arguments and results therefore travel on the
 * Lua stack and not through C++ parameters, so neither their order nor their types can be read
 * from these declarations.
 */
#pragma once

// Declared outside the namespace because Lua's own lua_State is a global type. Declared inside, it
// would be a different type and the functions below would no longer match what Lua can call. The
// forward declaration also spares includers the Lua headers.
struct lua_State;

namespace Tovarin::EngineCore {

// An incomplete type is enough here, since the class only returns a reference to it. Code that
// uses the package needs the full definition.
class ScriptAPIPackage;

// The `object` package: scene objects' identity, kind and controllers,
// their place in the hierarchy, activation, visibility and rendering flags,
// bounding volumes, sound and animation banks, and their transforms:
// translation, scale, axes, rotations and conversions between the global,
// parent and local spaces; the events sent to its AI models and the models
// it runs. The child functions are the `group` package's
// own, registered under both names.
class AIScriptAPI_Object
{
public:
    // Returns a reference, so the caller does not own the package and must not delete it.
    static ScriptAPIPackage &GetPackage();

    // From here on each function has the form of a Lua C function: it reads its arguments from the
    // stack of the given state, pushes its results and returns how many it pushed. They are static
    // because Lua calls a plain function pointer and has no object to pass as this.
    static int getHashCode(lua_State *state);
    static int isEqualTo(lua_State *state);
    static int isKindOf(lua_State *state);
    static int hasController(lua_State *state);
    static int getScene(lua_State *state);
    static int getParent(lua_State *state);
    static int setParent(lua_State *state);
    static int getModelName(lua_State *state);
    static int enableDistanceClipping(lua_State *state);
    static int setDistanceClippingThresholds(lua_State *state);
    static int setDistanceClippingFadeTime(lua_State *state);
    static int enableDistanceActivation(lua_State *state);
    static int setDistanceActivationThresholds(lua_State *state);
    static int enableFrustumActivation(lua_State *state);
    static int enableZoneActivation(lua_State *state);
    // These three flags have matching readers just below, while the distance clipping settings
    // above have none in this class.
    static int setCanBeReflected(lua_State *state);
    static int setCanBeRefracted(lua_State *state);
    static int setCanBeOccluded(lua_State *state);
    static int canBeReflected(lua_State *state);
    static int canBeRefracted(lua_State *state);
    static int canBeOccluded(lua_State *state);
    static int setTransformOption(lua_State *state);
    static int getTransformOption(lua_State *state);
    static int bindTransformToParentSkeletonJoint(lua_State *state);
    static int unbindTransformFromParentSkeletonJoint(lua_State *state);
    static int getTranslation(lua_State *state);
    static int getRotation(lua_State *state);
    static int getRotationQuaternion(lua_State *state);
    static int getScale(lua_State *state);
    static int getDirection(lua_State *state);
    static int getXAxis(lua_State *state);
    static int getYAxis(lua_State *state);
    static int getZAxis(lua_State *state);
    static int resetTranslation(lua_State *state);
    static int matchTranslation(lua_State *state);
    static int setTranslation(lua_State *state);
    static int translate(lua_State *state);
    static int translateTo(lua_State *state);
    static int resetRotation(lua_State *state);
    static int matchRotation(lua_State *state);
    // The set, rotate and rotateTo families each come in the same four forms: plain, YPR,
    // AxisAngle and Quaternion. The form has to be part of the name, because all of them take just
    // a lua_State and C++ could not tell overloads apart.
    static int setRotation(lua_State *state);
    static int setRotationYPR(lua_State *state);
    static int setRotationAxisAngle(lua_State *state);
    static int setRotationQuaternion(lua_State *state);
    static int rotate(lua_State *state);
    static int rotateYPR(lua_State *state);
    static int rotateAxisAngle(lua_State *state);
    static int rotateQuaternion(lua_State *state);
    static int rotateTo(lua_State *state);
    static int rotateToYPR(lua_State *state);
    static int rotateToAxisAngle(lua_State *state);
    static int rotateToQuaternion(lua_State *state);
    static int rotateAround(lua_State *state);
    static int lookAt(lua_State *state);
    static int lookAtWithUp(lua_State *state);
    static int setUniformScale(lua_State *state);
    static int setScale(lua_State *state);
    static int setVisible(lua_State *state);
    static int isVisible(lua_State *state);
    static int isActive(lua_State *state);
    static int forceInactive(lua_State *state);
    static int getDistanceToObject(lua_State *state);
    static int getBoundingSphereRadius(lua_State *state);
    static int getBoundingSphereCenter(lua_State *state);
    static int getBoundingBoxMin(lua_State *state);
    static int getBoundingBoxMax(lua_State *state);
    static int setSoundBank(lua_State *state);
    static int setAnimBank(lua_State *state);
    static int transformVector(lua_State *state);
    static int transformPoint(lua_State *state);
    static int interpolateTranslation(lua_State *state);
    static int interpolateRotation(lua_State *state);

    // Events and AI models.
    static int sendEvent(lua_State *state);
    static int sendEventImmediate(lua_State *state);
    static int postEvent(lua_State *state);
    static int addAIModel(lua_State *state);
    static int removeAIModel(lua_State *state);
    static int enableAIModel(lua_State *state);
    static int getAIModelCount(lua_State *state);
    static int getAIModelNameAt(lua_State *state);
    static int hasAIModel(lua_State *state);
    static int hasAIEventHandler(lua_State *state);
    static int getAIVariable(lua_State *state);
    static int setAIVariable(lua_State *state);
    static int getAIState(lua_State *state);
    static int setReceivesCustomAIEventsWhenInactive(lua_State *state);
    static int getReceivesCustomAIEventsWhenInactive(lua_State *state);
};

} // namespace Tovarin::EngineCore
