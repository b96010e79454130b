/*
 * Declares the C++ entry points through which Lua scripts drive rigid bodies and joints. The class
 * has no data members, and everything in it is static, so it serves as a named group of functions
 * and is never needed as an instance. Apart from GetPackage, each member has the signature Lua
 * expects of a C function: arguments arrive on the stack of the given state, and results go back
 * on that same stack. GetPackage hands out the package object that stands for this group on the
 * C++ side.
 */
#pragma once

// Must stay at global scope: declared inside the namespace below, it would name a different type,
// and these functions would no longer match Lua's C function type. A forward declaration is enough
// because only pointers to it are used here.
struct lua_State;

namespace Tovarin::EngineCore {

// Only a reference to it is returned below, so the incomplete type suffices. Code that uses the
// package's members needs the full definition.
class ScriptAPIPackage;

// The `dynamics` package: an object's rigid body in its scene's physics
// world (shape, mass, surface, damping, forces, velocities, limits, the
// guard box, switches, collision bits, idling and the last contacts) and
// its joints to other bodies or to the world. Every function acts on the
// object's dynamics controller; changes reach the physics world at the
// scene's next dynamics update.
class AIScriptAPI_Dynamics
{
public:
    // Returns a reference, so the caller gets no ownership and has no null case to test.
    static ScriptAPIPackage &GetPackage();

    // For this and every function below, the int is the number of results left on top of the Lua
    // stack, not a value or an error code: returning 3 passes the top three values to the script,
    // and returning 0 passes none. They must remain static, since a non-static member carries a
    // hidden this and cannot convert to a plain Lua function pointer.
    static int getBodyType(lua_State *state);
    static int createSphereBody(lua_State *state);
    static int createBoxBody(lua_State *state);
    static int createCapsuleBody(lua_State *state);
    // Unlike the sphere, box and capsule, a composite body is spread over several entry points:
    // this one, the three that add geometry, and finalizeCompositeBody.
    static int createCompositeBody(lua_State *state);
    static int addCompositeBodySphereGeometry(lua_State *state);
    static int addCompositeBodyBoxGeometry(lua_State *state);
    static int addCompositeBodyCapsuleGeometry(lua_State *state);
    static int finalizeCompositeBody(lua_State *state);
    static int destroyBody(lua_State *state);
    static int setOffset(lua_State *state);
    static int getOffset(lua_State *state);
    static int setMass(lua_State *state);
    static int getMass(lua_State *state);
    static int setKinematic(lua_State *state);
    static int isKinematic(lua_State *state);
    static int setFriction(lua_State *state);
    static int getFriction(lua_State *state);
    static int setBounce(lua_State *state);
    static int getBounce(lua_State *state);
    static int setBounceThreshold(lua_State *state);
    static int getBounceThreshold(lua_State *state);
    static int setLinearDamping(lua_State *state);
    static int setLinearDampingEx(lua_State *state);
    static int getLinearDamping(lua_State *state);
    static int setAngularDamping(lua_State *state);
    static int setAngularDampingEx(lua_State *state);
    static int getAngularDamping(lua_State *state);
    static int addForce(lua_State *state);
    static int addTorque(lua_State *state);
    static int addLinearImpulse(lua_State *state);
    static int addAngularImpulse(lua_State *state);
    static int getAngularVelocity(lua_State *state);
    static int setAngularVelocity(lua_State *state);
    static int setAngularSpeedLimit(lua_State *state);
    static int getAngularSpeedLimit(lua_State *state);
    static int getLinearVelocity(lua_State *state);
    static int setLinearVelocity(lua_State *state);
    static int getLinearSpeed(lua_State *state);
    static int setLinearSpeedLimit(lua_State *state);
    static int getLinearSpeedLimit(lua_State *state);
    static int setGuardBox(lua_State *state);
    // The enable switches from here to enableAutoIdle have no matching query in this class, so a
    // script that needs the current setting has to remember it.
    static int enableDynamics(lua_State *state);
    static int enableCollisions(lua_State *state);
    static int enableRotations(lua_State *state);
    static int enableGuardBox(lua_State *state);
    static int enableGravity(lua_State *state);
    static int enableAutoIdle(lua_State *state);
    static int setCollisionCategoryBit(lua_State *state);
    static int getCollisionCategoryBit(lua_State *state);
    static int setCollisionMaskBit(lua_State *state);
    static int getCollisionMaskBit(lua_State *state);
    static int setAutoIdleLinearThreshold(lua_State *state);
    static int setAutoIdleAngularThreshold(lua_State *state);
    static int setAutoIdleTime(lua_State *state);
    static int setIdle(lua_State *state);
    static int isIdle(lua_State *state);
    static int getLastCollisionTime(lua_State *state);
    static int getLastCollisionContactCount(lua_State *state);
    // The three At functions report on a single contact, while getLastCollisionContactCount gives
    // the number of contacts to go through.
    static int getLastCollisionContactPositionAt(lua_State *state);
    static int getLastCollisionContactNormalAt(lua_State *state);
    static int getLastCollisionContactObjectAt(lua_State *state);
    static int createBallJoint(lua_State *state);
    static int createSliderJoint(lua_State *state);
    static int createHingeJoint(lua_State *state);
    static int createHinge2Joint(lua_State *state);
    static int createUniversalJoint(lua_State *state);
    // One destroy function serves all five joint kinds, whereas the setters below are separate for
    // each kind.
    static int destroyJoint(lua_State *state);
    // None of the joint setters has a getter here. The set differs by joint: ball has an anchor
    // only, slider an axis only, hinge both, and hinge2 and universal an anchor with two axes.
    static int setBallJointAnchor(lua_State *state);
    static int setSliderJointAxis(lua_State *state);
    static int setSliderJointAxisExtensionLimitMin(lua_State *state);
    static int setSliderJointAxisExtensionLimitMax(lua_State *state);
    static int setSliderJointAxisExtensionLimitERP(lua_State *state);
    static int setSliderJointAxisExtensionLimitCFM(lua_State *state);
    static int setSliderJointAxisExtensionLimitBounce(lua_State *state);
    static int setHingeJointAnchor(lua_State *state);
    static int setHingeJointAxis(lua_State *state);
    static int setHingeJointAxisAngleLimitMin(lua_State *state);
    static int setHingeJointAxisAngleLimitMax(lua_State *state);
    static int setHingeJointAxisAngleLimitERP(lua_State *state);
    static int setHingeJointAxisAngleLimitCFM(lua_State *state);
    static int setHinge2JointAnchor(lua_State *state);
    static int setHinge2JointAxis1(lua_State *state);
    static int setHinge2JointAxis2(lua_State *state);
    static int setHinge2JointAxis1AngleLimitMin(lua_State *state);
    static int setHinge2JointAxis1AngleLimitMax(lua_State *state);
    static int setHinge2JointAxis1AngleLimitERP(lua_State *state);
    static int setHinge2JointAxis1AngleLimitCFM(lua_State *state);
    static int setHinge2JointAxis2MotorSpeedLimit(lua_State *state);
    static int setHinge2JointAxis2MotorAcceleration(lua_State *state);
    static int setHinge2JointAxis1SuspensionERP(lua_State *state);
    static int setHinge2JointAxis1SuspensionCFM(lua_State *state);
    static int setUniversalJointAnchor(lua_State *state);
    static int setUniversalJointAxis1(lua_State *state);
    static int setUniversalJointAxis2(lua_State *state);
    static int setUniversalJointAxis1AngleLimitMin(lua_State *state);
    static int setUniversalJointAxis1AngleLimitMax(lua_State *state);
    static int setUniversalJointAxis1AngleLimitERP(lua_State *state);
    static int setUniversalJointAxis1AngleLimitCFM(lua_State *state);
    static int setUniversalJointAxis2AngleLimitMin(lua_State *state);
    static int setUniversalJointAxis2AngleLimitMax(lua_State *state);
    static int setUniversalJointAxis2AngleLimitERP(lua_State *state);
    static int setUniversalJointAxis2AngleLimitCFM(lua_State *state);
    // Separate from the setOffset and getOffset pair above; changing one of these functions does
    // not change the other pair's entry points.
    static int setCenterOfGravityOffset(lua_State *state);
    static int getCenterOfGravityOffset(lua_State *state);
    static int setSoftness(lua_State *state);
    static int getSoftness(lua_State *state);
};

} // namespace Tovarin::EngineCore
