// The native dynamics package: bodies, their settings and motion, collision
// bits, the contacts of the last collision, and joints. Each callback reads
// its records and calls the DynamicsOps operation the Lua face calls, or the
// controller setting that DynamicsOps::GetController reaches, and writes its
// results with the package's failure values. No callback logs.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Box.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/DynamicsOps.h"

namespace Tovarin::EngineCore {

namespace {

using DynamicsArgs = AINativeArguments;
using DynamicsResults = AINativeResults;
using DynamicsRecord = KVRX::AIVariable;

// The index defaults to 0, the object a callback acts on. Joint creation passes 1 to read the
// second object.
Object *NativeDynamicsObject(int count, DynamicsRecord const *arguments, int index = 0)
{
    return DynamicsArgs::ToObject(count, arguments, index);
}

// The result is null when the object has no controller, so each caller tests it. This is what lets
// the setters below do nothing and the getters fall back to fixed values.
DYNController *NativeDynamicsController(int count, DynamicsRecord const *arguments)
{
    return DynamicsOps::GetController(NativeDynamicsObject(count, arguments));
}

// Creation, switch and bit callbacks all answer through this, so each of them writes one boolean
// and returns 1.
int NativeDynamicsBoolean(DynamicsRecord *results, bool value)
{
    DynamicsResults::Boolean(results[0], value);
    return 1;
}

// Returns the number of nils it wrote, so the caller can return it directly. The count must match
// what the callback writes on success, so that a script always unpacks the same number of results.
int NativeDynamicsNils(DynamicsRecord *results, int count)
{
    for (int i = 0; i < count; ++i)
        DynamicsResults::Nil(results[i]);
    return count;
}

// The value goes to the controller as read, with no range check here. Without a controller the
// call does nothing and gives the script no sign of it.
int NativeDynamicsSetValue(int count, DynamicsRecord const *arguments, void (DYNController::*set)(float))
{
    if (DYNController *controller = NativeDynamicsController(count, arguments))
        (controller->*set)(DynamicsArgs::Number(count, arguments, 1));
    return 0;
}

// Without a controller the answer is 0, the same as for a setting that really is 0. A script that
// must tell them apart can ask getBodyType first.
int NativeDynamicsGetValue(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                           float (DYNController::*get)() const)
{
    DYNController const *controller = NativeDynamicsController(count, arguments);
    DynamicsResults::Number(results[0], controller != nullptr ? (controller->*get)() : 0.0f);
    return 1;
}

// The boolean counterpart of NativeDynamicsSetValue; the member pointer picks the switch and
// argument 1 gives its state.
int NativeDynamicsSetSwitch(int count, DynamicsRecord const *arguments, void (DYNController::*set)(bool))
{
    if (DYNController *controller = NativeDynamicsController(count, arguments))
        (controller->*set)(DynamicsArgs::Boolean(count, arguments, 1));
    return 0;
}

// The fallback has no default, so each caller must decide what an object without a controller
// should answer: isIdle passes true and isKinematic passes false.
int NativeDynamicsGetSwitch(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                            bool (DYNController::*get)() const, bool fallback)
{
    DYNController const *controller = NativeDynamicsController(count, arguments);
    return NativeDynamicsBoolean(results, controller != nullptr ? (controller->*get)() : fallback);
}

int NativeDynamicsGetVector(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                            Vector3 const &(DYNController::*get)() const)
{
    DYNController const *controller = NativeDynamicsController(count, arguments);
    // The getter gives a reference but the other branch a temporary, so the conditional makes a
    // Vector3 of its own in both cases, and that copy lives until the results are written.
    return DynamicsResults::Vector(results,
                                   controller != nullptr ? (controller->*get)() : Vector3(0.0f, 0.0f, 0.0f));
}

// One coefficient for the three axes, or three of them.
int NativeDynamicsSetDamping(int count, DynamicsRecord const *arguments,
                             void (DYNController::*set)(float, float, float), bool perAxis)
{
    // All three numbers are read first, whatever the mode. In the one-coefficient mode y and z are
    // then overwritten, so what was read for them does not matter: 0.2 in argument 1 gives (0.2,
    // 0.2, 0.2).
    Vector3 v = DynamicsArgs::Vector(count, arguments, 1);
    if (!perAxis)
        v.y = v.z = v.x;
    // Both modes end in the same three-axis setter, so the controller does not learn which
    // callback was used.
    if (DYNController *controller = NativeDynamicsController(count, arguments))
        (controller->*set)(v.x, v.y, v.z);
    return 0;
}

// The vector takes arguments 1 to 3, which puts the number after it at 4. The accumulator decides
// whether this is a force, a torque or one of the two impulses.
int NativeDynamicsAdd(int count, DynamicsRecord const *arguments, DynamicsOps::Accumulator to)
{
    // The object itself is passed on, not its controller, because DynamicsOps::Add takes an
    // object. There is no controller test here, unlike in the helpers that call controller
    // members.
    DynamicsOps::Add(NativeDynamicsObject(count, arguments), to, DynamicsArgs::Vector(count, arguments, 1),
                     DynamicsArgs::Unsigned(count, arguments, 4));
    return 0;
}

// Has the same argument layout as NativeDynamicsAdd, but takes a DynamicsOps function, so the
// linear and the angular velocity share one body.
int NativeDynamicsSetVelocity(int count, DynamicsRecord const *arguments,
                              void (*set)(Object const *, Vector3 const &, uint32_t))
{
    set(NativeDynamicsObject(count, arguments), DynamicsArgs::Vector(count, arguments, 1),
        DynamicsArgs::Unsigned(count, arguments, 4));
    return 0;
}

// No vector is read here, so the unsigned number that is argument 4 in the setter is argument 1 in
// the getter.
int NativeDynamicsGetVelocity(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                              Vector3 (*get)(Object const *, uint32_t))
{
    return DynamicsResults::Vector(
        results, get(NativeDynamicsObject(count, arguments), DynamicsArgs::Unsigned(count, arguments, 1)));
}

// Argument 1 names the bit and argument 2 its new state. The category and the mask setters share
// this and differ only in the function they pass, so one cannot come to read its arguments
// differently from the other.
int NativeDynamicsSetBit(int count, DynamicsRecord const *arguments,
                         void (*set)(Object const *, uint32_t, bool))
{
    set(NativeDynamicsObject(count, arguments), DynamicsArgs::Unsigned(count, arguments, 1),
        DynamicsArgs::Boolean(count, arguments, 2));
    return 0;
}

// The answer is passed on as the operation gives it; no separate failure value is added here for
// an object without a controller.
int NativeDynamicsGetBit(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                         bool (*get)(Object const *, uint32_t))
{
    return NativeDynamicsBoolean(
        results, get(NativeDynamicsObject(count, arguments), DynamicsArgs::Unsigned(count, arguments, 1)));
}

// The position or the normal of a contact; three nils for a contact the
// list does not hold.
int NativeDynamicsContact(int count, DynamicsRecord const *arguments, DynamicsRecord *results, bool normal)
{
    // One lookup fills both vectors, and the flag only picks which of them is written. They are
    // used only when the lookup succeeds.
    Vector3 position, direction;
    if (!DynamicsOps::GetLastCollisionContactAt(NativeDynamicsObject(count, arguments),
                                                DynamicsArgs::Unsigned(count, arguments, 1), position,
                                                direction))
        return NativeDynamicsNils(results, 3);
    // On success the vector's numbers are written, on failure three nils. The script can test the
    // first result to see whether the contact exists, which zeros would not allow.
    return DynamicsResults::Vector(results, normal ? direction : position);
}

// Joints are known by a key made from their name. Creation, the setters and destruction all make
// it here, so the same name leads to the same joint. The index differs: the name is argument 2 on
// creation, after the second object, and argument 1 elsewhere.
uint32_t NativeDynamicsJointKey(int count, DynamicsRecord const *arguments, int index)
{
    return DynamicsOps::GetJointKey(DynamicsArgs::String(count, arguments, index));
}

// The layout is object, second object, joint name. The type comes from the callback and not from
// the script, so there is one callback for each kind of joint.
int NativeDynamicsCreateJoint(int count, DynamicsRecord const *arguments, DynamicsRecord *results,
                              DYNController::JointType type)
{
    Object *object = NativeDynamicsObject(count, arguments);
    // Only the first object is tested here. If it has no controller the answer is false, and
    // neither the second object nor the name is read.
    if (DynamicsOps::GetController(object) == nullptr)
        return NativeDynamicsBoolean(results, false);
    // The second object is passed on without a test, so it may be null when it reaches
    // CreateJoint.
    return NativeDynamicsBoolean(results,
                                 DynamicsOps::CreateJoint(object, NativeDynamicsObject(count, arguments, 1),
                                                          type, NativeDynamicsJointKey(count, arguments, 2)));
}

// Anchors are points, axes directions (hObject, sJointName, x, y, z, kSpace).
int NativeDynamicsJointVector(int count, DynamicsRecord const *arguments, DynamicsOps::JointVectorSetter set,
                              bool point)
{
    Object const *object = NativeDynamicsObject(count, arguments);
    // The name is turned into a key only when there is a controller to look it up in; otherwise
    // the call has no effect. The flag for points is passed on because an anchor is a position
    // while an axis has only a direction.
    if (DynamicsOps::GetController(object) != nullptr)
        DynamicsOps::SetJointVector(object, NativeDynamicsJointKey(count, arguments, 1), set,
                                    DynamicsArgs::Vector(count, arguments, 2),
                                    DynamicsArgs::Unsigned(count, arguments, 5), point);
    return 0;
}

// Angles (and the hinge-2 motor's speed and power) come in degrees.
int NativeDynamicsJointValue(int count, DynamicsRecord const *arguments, DynamicsOps::JointValueSetter set,
                             bool degrees)
{
    Object const *object = NativeDynamicsObject(count, arguments);
    // The same test as for the vectors. The number is not converted here: the degrees flag goes
    // with it, so any conversion is left to SetJointValue.
    if (DynamicsOps::GetController(object) != nullptr)
        DynamicsOps::SetJointValue(object, NativeDynamicsJointKey(count, arguments, 1), set,
                                   DynamicsArgs::Number(count, arguments, 2), degrees);
    return 0;
}

} // namespace

// The base of the macros below. It pastes the name after dynamics_, so setMass belongs to
// AINativeAPI::dynamics_setMass, and it declares the names count, arguments and results that the
// bodies use.
#define NATIVE_DYNAMICS_CALLBACK(function)                                                                   \
    int AINativeAPI::dynamics_##function(int count, KVRX::AIVariable const *arguments,                       \
                                         KVRX::AIVariable *results)

// Setters that write no results.
#define NATIVE_DYNAMICS_SETTER(function, body)                                                               \
    NATIVE_DYNAMICS_CALLBACK(function)                                                                       \
    {                                                                                                        \
        (void)results;                                                                                       \
        return body;                                                                                         \
    }

// The first name is the script's and the second the DYNController member. They are given
// separately because they are not always equal. The true at the end marks the vector as a point.
#define NATIVE_DYNAMICS_ANCHOR(function, member)                                                             \
    NATIVE_DYNAMICS_SETTER(function,                                                                         \
                           NativeDynamicsJointVector(count, arguments, &DYNController::member, true))
// Differs from the anchor macro only in the last flag: false marks the vector as a direction.
// Using the wrong one of the two would compile without complaint, as the setters have the same
// type.
#define NATIVE_DYNAMICS_AXIS(function, member)                                                               \
    NATIVE_DYNAMICS_SETTER(function,                                                                         \
                           NativeDynamicsJointVector(count, arguments, &DYNController::member, false))
// The true at the end says that the script's number is in degrees. It must not be used for plain
// numbers such as ERP or CFM.
#define NATIVE_DYNAMICS_ANGLE(function, member)                                                              \
    NATIVE_DYNAMICS_SETTER(function, NativeDynamicsJointValue(count, arguments, &DYNController::member, true))
// The counterpart of the angle macro for values that are not angles: limits of a slider, ERP, CFM
// and bounce are passed with the degrees flag off.
#define NATIVE_DYNAMICS_FACTOR(function, member)                                                             \
    NATIVE_DYNAMICS_SETTER(function,                                                                         \
                           NativeDynamicsJointValue(count, arguments, &DYNController::member, false))

// ---------------------------------------------------------------------------
// Bodies

NATIVE_DYNAMICS_CALLBACK(getBodyType)
{
    DYNController::BodyType const type = DynamicsOps::GetBodyType(NativeDynamicsObject(count, arguments));
    // An object without a body answers nil and not a number, so a script can use this callback to
    // test whether a body exists. Other types are given as the number of the enumeration.
    if (type == DYNController::kBodyTypeNone)
        DynamicsResults::Nil(results[0]);
    else
        DynamicsResults::Number(results[0], float(type));
    return 1;
}

NATIVE_DYNAMICS_CALLBACK(createSphereBody)
{
    // Like the other body callbacks, this answers with the boolean from DynamicsOps, so a script
    // can see whether the body was made.
    return NativeDynamicsBoolean(results,
                                 DynamicsOps::CreateSphereBody(NativeDynamicsObject(count, arguments),
                                                               DynamicsArgs::Number(count, arguments, 1)));
}

NATIVE_DYNAMICS_CALLBACK(createBoxBody)
{
    // The three numbers of the box are read as one vector, from arguments 1 to 3.
    return NativeDynamicsBoolean(results,
                                 DynamicsOps::CreateBoxBody(NativeDynamicsObject(count, arguments),
                                                            DynamicsArgs::Vector(count, arguments, 1)));
}

NATIVE_DYNAMICS_CALLBACK(createCapsuleBody)
{
    // Two numbers come first, and argument 3 is read as a byte. The composite capsule below keeps
    // the same order for these three.
    return NativeDynamicsBoolean(
        results, DynamicsOps::CreateCapsuleBody(
                     NativeDynamicsObject(count, arguments), DynamicsArgs::Number(count, arguments, 1),
                     DynamicsArgs::Number(count, arguments, 2), DynamicsArgs::Byte(count, arguments, 3)));
}

NATIVE_DYNAMICS_CALLBACK(createCompositeBody)
{
    return NativeDynamicsBoolean(results,
                                 DynamicsOps::CreateCompositeBody(NativeDynamicsObject(count, arguments)));
}

NATIVE_DYNAMICS_CALLBACK(addCompositeBodySphereGeometry)
{
    // In the composite callbacks the shape comes first and a vector last. The sphere needs one
    // number for its shape, so its vector starts at argument 2 and runs to 4.
    return NativeDynamicsBoolean(
        results, DynamicsOps::AddCompositeBodySphereGeometry(NativeDynamicsObject(count, arguments),
                                                             DynamicsArgs::Number(count, arguments, 1),
                                                             DynamicsArgs::Vector(count, arguments, 2)));
}

NATIVE_DYNAMICS_CALLBACK(addCompositeBodyBoxGeometry)
{
    // The box needs three numbers for its shape, arguments 1 to 3, so its second vector takes 4 to
    // 6. Swapping the two would compile but mix up their meaning.
    return NativeDynamicsBoolean(
        results, DynamicsOps::AddCompositeBodyBoxGeometry(NativeDynamicsObject(count, arguments),
                                                          DynamicsArgs::Vector(count, arguments, 1),
                                                          DynamicsArgs::Vector(count, arguments, 4)));
}

NATIVE_DYNAMICS_CALLBACK(addCompositeBodyCapsuleGeometry)
{
    // The shape uses arguments 1 to 3, as in createCapsuleBody, so the vector takes arguments 4 to
    // 6.
    return NativeDynamicsBoolean(
        results, DynamicsOps::AddCompositeBodyCapsuleGeometry(
                     NativeDynamicsObject(count, arguments), DynamicsArgs::Number(count, arguments, 1),
                     DynamicsArgs::Number(count, arguments, 2), DynamicsArgs::Byte(count, arguments, 3),
                     DynamicsArgs::Vector(count, arguments, 4)));
}

NATIVE_DYNAMICS_CALLBACK(finalizeCompositeBody)
{
    // Takes only the object: the shapes were given earlier, through the calls that add geometry.
    return NativeDynamicsBoolean(results,
                                 DynamicsOps::FinalizeCompositeBody(NativeDynamicsObject(count, arguments)));
}

NATIVE_DYNAMICS_CALLBACK(destroyBody)
{
    (void)results;
    // Writes no result, so a script that wants to know whether a body is left has to ask
    // getBodyType.
    DynamicsOps::DestroyBody(NativeDynamicsObject(count, arguments));
    return 0;
}

NATIVE_DYNAMICS_CALLBACK(setOffset)
{
    (void)results;
    // The three numbers are read only when there is a controller to take them.
    if (DYNController *controller = NativeDynamicsController(count, arguments))
        controller->SetBodyOffset(DynamicsArgs::Vector(count, arguments, 1));
    return 0;
}

NATIVE_DYNAMICS_CALLBACK(getOffset)
{
    // An object without a controller gives (0, 0, 0), which is also what a body with no offset
    // gives.
    return NativeDynamicsGetVector(count, arguments, results, &DYNController::GetBodyOffset);
}

// ---------------------------------------------------------------------------
// Mass, surface and damping

NATIVE_DYNAMICS_SETTER(setMass, NativeDynamicsSetValue(count, arguments, &DYNController::SetMass))

NATIVE_DYNAMICS_CALLBACK(getMass)
{
    return NativeDynamicsGetValue(count, arguments, results, &DYNController::GetMass);
}

// The setter macro makes a whole callback, so no semicolon follows it. Its second argument may
// contain commas because they stand inside the parentheses of the call and do not split it.
NATIVE_DYNAMICS_SETTER(setFriction, NativeDynamicsSetValue(count, arguments, &DYNController::SetFriction))

NATIVE_DYNAMICS_CALLBACK(getFriction)
{
    return NativeDynamicsGetValue(count, arguments, results, &DYNController::GetFriction);
}

NATIVE_DYNAMICS_SETTER(setBounce, NativeDynamicsSetValue(count, arguments, &DYNController::SetBounce))

NATIVE_DYNAMICS_CALLBACK(getBounce)
{
    return NativeDynamicsGetValue(count, arguments, results, &DYNController::GetBounce);
}

// As with mass, friction and bounce, the value is passed on unchecked; limits are left to the
// controller.
NATIVE_DYNAMICS_SETTER(setBounceThreshold,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetBounceThreshold))

NATIVE_DYNAMICS_CALLBACK(getBounceThreshold)
{
    return NativeDynamicsGetValue(count, arguments, results, &DYNController::GetBounceThreshold);
}

// The plain callback uses argument 1 for all axes, the Ex one reads arguments 1 to 3. A script
// that passes three numbers to the plain one has the last two ignored.
NATIVE_DYNAMICS_SETTER(setLinearDamping,
                       NativeDynamicsSetDamping(count, arguments, &DYNController::SetLinearDamping, false))
NATIVE_DYNAMICS_SETTER(setLinearDampingEx,
                       NativeDynamicsSetDamping(count, arguments, &DYNController::SetLinearDamping, true))

NATIVE_DYNAMICS_CALLBACK(getLinearDamping)
{
    // Gives three numbers even if the damping was set with the one-coefficient callback, so a
    // script should unpack all three.
    return NativeDynamicsGetVector(count, arguments, results, &DYNController::GetLinearDamping);
}

// Works as the linear damping does: the same helper and the same two forms, with only the
// controller's setter changed.
NATIVE_DYNAMICS_SETTER(setAngularDamping,
                       NativeDynamicsSetDamping(count, arguments, &DYNController::SetAngularDamping, false))
NATIVE_DYNAMICS_SETTER(setAngularDampingEx,
                       NativeDynamicsSetDamping(count, arguments, &DYNController::SetAngularDamping, true))

NATIVE_DYNAMICS_CALLBACK(getAngularDamping)
{
    return NativeDynamicsGetVector(count, arguments, results, &DYNController::GetAngularDamping);
}

// ---------------------------------------------------------------------------
// Forces, velocities and limits

NATIVE_DYNAMICS_SETTER(addForce, NativeDynamicsAdd(count, arguments, DynamicsOps::eForce))
NATIVE_DYNAMICS_SETTER(addTorque, NativeDynamicsAdd(count, arguments, DynamicsOps::eTorque))
NATIVE_DYNAMICS_SETTER(addLinearImpulse, NativeDynamicsAdd(count, arguments, DynamicsOps::eLinearImpulse))
NATIVE_DYNAMICS_SETTER(addAngularImpulse, NativeDynamicsAdd(count, arguments, DynamicsOps::eAngularImpulse))

NATIVE_DYNAMICS_CALLBACK(getAngularVelocity)
{
    // A DynamicsOps function is passed and not a controller member, because the velocity also
    // needs the unsigned number in argument 1.
    return NativeDynamicsGetVelocity(count, arguments, results, DynamicsOps::GetAngularVelocity);
}

// The velocity is a vector and goes through DynamicsOps. The speed limit is a single number, so it
// is set straight on the controller.
NATIVE_DYNAMICS_SETTER(setAngularVelocity,
                       NativeDynamicsSetVelocity(count, arguments, DynamicsOps::SetAngularVelocity))
NATIVE_DYNAMICS_SETTER(setAngularSpeedLimit,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetAngularVelocityLimit))

NATIVE_DYNAMICS_CALLBACK(getLinearVelocity)
{
    return NativeDynamicsGetVelocity(count, arguments, results, DynamicsOps::GetLinearVelocity);
}

NATIVE_DYNAMICS_SETTER(setLinearVelocity,
                       NativeDynamicsSetVelocity(count, arguments, DynamicsOps::SetLinearVelocity))

NATIVE_DYNAMICS_CALLBACK(getLinearSpeed)
{
    // Takes the object alone and gives one number, where getLinearVelocity gives three.
    DynamicsResults::Number(results[0], DynamicsOps::GetLinearSpeed(NativeDynamicsObject(count, arguments)));
    return 1;
}

// The script says speed limit and the controller velocity limit; the value is one number for the
// body, not one for each axis.
NATIVE_DYNAMICS_SETTER(setLinearSpeedLimit,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetLinearVelocityLimit))

// The corners are stored as given, not sorted.
NATIVE_DYNAMICS_CALLBACK(setGuardBox)
{
    (void)results;
    // The box is built from two corners, arguments 1 to 3 and 4 to 6. It is only stored here:
    // enableGuardBox is a separate switch.
    if (DYNController *controller = NativeDynamicsController(count, arguments))
        controller->SetGuardBox(
            Box(DynamicsArgs::Vector(count, arguments, 1), DynamicsArgs::Vector(count, arguments, 4)));
    return 0;
}

// ---------------------------------------------------------------------------
// Switches, idling and collision bits

NATIVE_DYNAMICS_SETTER(enableDynamics,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableDynamics))
NATIVE_DYNAMICS_SETTER(enableCollisions,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableCollisions))
NATIVE_DYNAMICS_SETTER(enableRotations,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableRotations))
NATIVE_DYNAMICS_SETTER(enableGuardBox,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableGuardBox))
NATIVE_DYNAMICS_SETTER(enableGravity,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableGravity))
NATIVE_DYNAMICS_SETTER(enableAutoIdle,
                       NativeDynamicsSetSwitch(count, arguments, &DYNController::EnableAutoIdle))
NATIVE_DYNAMICS_SETTER(setAutoIdleLinearThreshold,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetAutoIdleLinearThreshold))
NATIVE_DYNAMICS_SETTER(setAutoIdleAngularThreshold,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetAutoIdleAngularThreshold))
NATIVE_DYNAMICS_SETTER(setAutoIdleTime,
                       NativeDynamicsSetValue(count, arguments, &DYNController::SetAutoIdleTime))
NATIVE_DYNAMICS_SETTER(setIdle, NativeDynamicsSetSwitch(count, arguments, &DYNController::SetIdle))

// An object without dynamics never moves: it reads as idle.
NATIVE_DYNAMICS_CALLBACK(isIdle)
{
    return NativeDynamicsGetSwitch(count, arguments, results, &DYNController::IsIdle, true);
}

NATIVE_DYNAMICS_SETTER(setKinematic, NativeDynamicsSetSwitch(count, arguments, &DYNController::SetKinematic))

NATIVE_DYNAMICS_CALLBACK(isKinematic)
{
    // Without a controller the answer is false, unlike isIdle, so the two fallbacks should not be
    // made equal for the sake of symmetry.
    return NativeDynamicsGetSwitch(count, arguments, results, &DYNController::IsKinematic, false);
}

// The category bits and the mask bits are separate sets with the same argument layout. Only the
// DynamicsOps function tells them apart, so this is the part to check when one of these callbacks
// is changed.
NATIVE_DYNAMICS_SETTER(setCollisionCategoryBit,
                       NativeDynamicsSetBit(count, arguments, DynamicsOps::SetCollisionCategoryBit))

NATIVE_DYNAMICS_CALLBACK(getCollisionCategoryBit)
{
    // Reads the set that setCollisionCategoryBit writes; argument 1 names the bit, as it does
    // there.
    return NativeDynamicsGetBit(count, arguments, results, DynamicsOps::GetCollisionCategoryBit);
}

NATIVE_DYNAMICS_SETTER(setCollisionMaskBit,
                       NativeDynamicsSetBit(count, arguments, DynamicsOps::SetCollisionMaskBit))

NATIVE_DYNAMICS_CALLBACK(getCollisionMaskBit)
{
    // The function passed here must stay the partner of the one in setCollisionMaskBit, or a
    // script would read back a bit it did not set.
    return NativeDynamicsGetBit(count, arguments, results, DynamicsOps::GetCollisionMaskBit);
}

// ---------------------------------------------------------------------------
// Last collision

NATIVE_DYNAMICS_CALLBACK(getLastCollisionTime)
{
    // The answer is 0 without a controller, so a time of 0 alone does not prove that a collision
    // took place.
    return NativeDynamicsGetValue(count, arguments, results, &DYNController::GetLastCollisionTime);
}

NATIVE_DYNAMICS_CALLBACK(getLastCollisionContactCount)
{
    // The count is written as a number even when it is 0, so a script can use it directly as the
    // bound of a loop over the contacts.
    DynamicsResults::Number(
        results[0], float(DynamicsOps::GetLastCollisionContactCount(NativeDynamicsObject(count, arguments))));
    return 1;
}

NATIVE_DYNAMICS_CALLBACK(getLastCollisionContactPositionAt)
{
    // False picks the position. The normal callback below makes the same lookup with true, so for
    // the same index both speak of the same contact.
    return NativeDynamicsContact(count, arguments, results, false);
}

NATIVE_DYNAMICS_CALLBACK(getLastCollisionContactNormalAt)
{
    return NativeDynamicsContact(count, arguments, results, true);
}

// Only another body is a contact's object: static geometry gives nil.
NATIVE_DYNAMICS_CALLBACK(getLastCollisionContactObjectAt)
{
    // The handle is tagged as an object, so that it fits the callbacks that read an object from
    // their arguments.
    DynamicsResults::Handle(
        results[0], AIStack::eHandleObject,
        DynamicsOps::GetLastCollisionContactBodyAt(NativeDynamicsObject(count, arguments),
                                                   DynamicsArgs::Unsigned(count, arguments, 1)));
    return 1;
}

// ---------------------------------------------------------------------------
// Joints

NATIVE_DYNAMICS_CALLBACK(createBallJoint)
{
    // The five creation callbacks differ only in the type constant. The settings that go with each
    // type are set afterwards, by the same joint name.
    return NativeDynamicsCreateJoint(count, arguments, results, DYNController::kJointTypeBall);
}

NATIVE_DYNAMICS_CALLBACK(createSliderJoint)
{
    return NativeDynamicsCreateJoint(count, arguments, results, DYNController::kJointTypeSlider);
}

NATIVE_DYNAMICS_CALLBACK(createHingeJoint)
{
    return NativeDynamicsCreateJoint(count, arguments, results, DYNController::kJointTypeHinge);
}

NATIVE_DYNAMICS_CALLBACK(createHinge2Joint)
{
    // Hinge-2 is a type of its own, with two axes and its own setters below; the setters of the
    // plain hinge lead to other controller members.
    return NativeDynamicsCreateJoint(count, arguments, results, DYNController::kJointTypeHinge2);
}

NATIVE_DYNAMICS_CALLBACK(createUniversalJoint)
{
    return NativeDynamicsCreateJoint(count, arguments, results, DYNController::kJointTypeUniversal);
}

NATIVE_DYNAMICS_CALLBACK(destroyJoint)
{
    (void)results;
    // The name is argument 1 here, not 2 as on creation, because no second object is given. The
    // object goes to DestroyJoint without a controller test on this side.
    DynamicsOps::DestroyJoint(NativeDynamicsObject(count, arguments),
                              NativeDynamicsJointKey(count, arguments, 1));
    return 0;
}

// The table below gives each joint setting one line. The macro chosen fixes how the value is read:
// anchors and axes take x, y, z and a space in arguments 2 to 5, angles and factors take one
// number in argument 2. To add a setting, first decide which of the four kinds it is, since the
// compiler cannot tell an anchor from an axis or an angle from a factor.
NATIVE_DYNAMICS_ANCHOR(setBallJointAnchor, SetBallJointAnchor)
NATIVE_DYNAMICS_AXIS(setSliderJointAxis, SetSliderJointAxis)
NATIVE_DYNAMICS_FACTOR(setSliderJointAxisExtensionLimitMin, SetSliderJointAxisExtensionLimitMin)
NATIVE_DYNAMICS_FACTOR(setSliderJointAxisExtensionLimitMax, SetSliderJointAxisExtensionLimitMax)
NATIVE_DYNAMICS_FACTOR(setSliderJointAxisExtensionLimitERP, SetSliderJointAxisExtensionLimitERP)
NATIVE_DYNAMICS_FACTOR(setSliderJointAxisExtensionLimitCFM, SetSliderJointAxisExtensionLimitCFM)
NATIVE_DYNAMICS_FACTOR(setSliderJointAxisExtensionLimitBounce, SetSliderJointAxisExtensionLimitBounce)

NATIVE_DYNAMICS_ANCHOR(setHingeJointAnchor, SetHingeJointAnchor)
NATIVE_DYNAMICS_AXIS(setHingeJointAxis, SetHingeJointAxis)
NATIVE_DYNAMICS_ANGLE(setHingeJointAxisAngleLimitMin, SetHingeJointAxisAngleLimitMin)
NATIVE_DYNAMICS_ANGLE(setHingeJointAxisAngleLimitMax, SetHingeJointAxisAngleLimitMax)
NATIVE_DYNAMICS_FACTOR(setHingeJointAxisAngleLimitERP, SetHingeJointAxisAngleLimitERP)
NATIVE_DYNAMICS_FACTOR(setHingeJointAxisAngleLimitCFM, SetHingeJointAxisAngleLimitCFM)

NATIVE_DYNAMICS_ANCHOR(setHinge2JointAnchor, SetHinge2JointAnchor)
NATIVE_DYNAMICS_AXIS(setHinge2JointAxis1, SetHinge2JointAxis1)
NATIVE_DYNAMICS_AXIS(setHinge2JointAxis2, SetHinge2JointAxis2)
NATIVE_DYNAMICS_ANGLE(setHinge2JointAxis1AngleLimitMin, SetHinge2JointAxis1AngleLimitMin)
NATIVE_DYNAMICS_ANGLE(setHinge2JointAxis1AngleLimitMax, SetHinge2JointAxis1AngleLimitMax)
NATIVE_DYNAMICS_FACTOR(setHinge2JointAxis1AngleLimitERP, SetHinge2JointAxis1AngleLimitERP)
NATIVE_DYNAMICS_FACTOR(setHinge2JointAxis1AngleLimitCFM, SetHinge2JointAxis1AngleLimitCFM)
// The motor's speed and power are both given per degree.
NATIVE_DYNAMICS_ANGLE(setHinge2JointAxis2MotorSpeedLimit, SetHinge2JointAxis2MotorTargetSpeed)
NATIVE_DYNAMICS_ANGLE(setHinge2JointAxis2MotorAcceleration, SetHinge2JointAxis2MotorPower)
NATIVE_DYNAMICS_FACTOR(setHinge2JointAxis1SuspensionERP, SetHinge2JointAxis1SuspensionERP)
NATIVE_DYNAMICS_FACTOR(setHinge2JointAxis1SuspensionCFM, SetHinge2JointAxis1SuspensionCFM)

NATIVE_DYNAMICS_ANCHOR(setUniversalJointAnchor, SetUniversalJointAnchor)
NATIVE_DYNAMICS_AXIS(setUniversalJointAxis1, SetUniversalJointAxis1)
NATIVE_DYNAMICS_AXIS(setUniversalJointAxis2, SetUniversalJointAxis2)
NATIVE_DYNAMICS_ANGLE(setUniversalJointAxis1AngleLimitMin, SetUniversalJointAxis1AngleLimitMin)
NATIVE_DYNAMICS_ANGLE(setUniversalJointAxis1AngleLimitMax, SetUniversalJointAxis1AngleLimitMax)
NATIVE_DYNAMICS_FACTOR(setUniversalJointAxis1AngleLimitERP, SetUniversalJointAxis1AngleLimitERP)
NATIVE_DYNAMICS_FACTOR(setUniversalJointAxis1AngleLimitCFM, SetUniversalJointAxis1AngleLimitCFM)
NATIVE_DYNAMICS_ANGLE(setUniversalJointAxis2AngleLimitMin, SetUniversalJointAxis2AngleLimitMin)
NATIVE_DYNAMICS_ANGLE(setUniversalJointAxis2AngleLimitMax, SetUniversalJointAxis2AngleLimitMax)
NATIVE_DYNAMICS_FACTOR(setUniversalJointAxis2AngleLimitERP, SetUniversalJointAxis2AngleLimitERP)
NATIVE_DYNAMICS_FACTOR(setUniversalJointAxis2AngleLimitCFM, SetUniversalJointAxis2AngleLimitCFM)

#undef NATIVE_DYNAMICS_FACTOR
#undef NATIVE_DYNAMICS_ANGLE
#undef NATIVE_DYNAMICS_AXIS
#undef NATIVE_DYNAMICS_ANCHOR
#undef NATIVE_DYNAMICS_SETTER
#undef NATIVE_DYNAMICS_CALLBACK

} // namespace Tovarin::EngineCore
