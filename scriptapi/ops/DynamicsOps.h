#pragma once

#include "foundation/Vector3.h"
#include "object/controllers/DYNController.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// The operations of the script dynamics package on objects' dynamics
// controllers, shared by its faces: which controller a call reaches, the
// bodies' shapes, forces and velocities in the object package's spaces,
// collision bits, the last contacts, and joints named by keys. Plain
// settings go straight to the controller that GetController gives.
class DynamicsOps
{
public:
    // The object package's spaces, as scripts pass them.
    static constexpr uint32_t kGlobalSpace = 0;
    static constexpr uint32_t kParentSpace = 1;
    static constexpr uint32_t kLocalSpace = 2;
    // Degrees to radians, as scripts' angles are turned.
    static constexpr float kDegreesToRadians = 0.017453292f;

    // Where an added vector goes.
    enum Accumulator : uint8_t
    {
        eForce,
        eTorque,
        eLinearImpulse,
        eAngularImpulse,
    };

    // The object's dynamics controller; null for no object or an object
    // without dynamics.
    static DYNController *GetController(Object const *object);
    // The body kind; kBodyTypeNone without a controller too.
    static DYNController::BodyType GetBodyType(Object const *object);
    // The length of the global linear velocity; 0 without a controller.
    static float GetLinearSpeed(Object const *object);

    // The body-creating operations make the controller when the object has
    // none; false without an object (or memory). Sizes are taken as their
    // absolute values.
    static bool CreateSphereBody(Object *object, float radius);
    static bool CreateBoxBody(Object *object, Vector3 const &size);
    static bool CreateCapsuleBody(Object *object, float radius, float length, uint8_t axis);
    static bool CreateCompositeBody(Object *object);
    // Parts of a composite body, and its end; false without a controller or
    // when the body is not composite.
    static bool AddCompositeBodySphereGeometry(Object *object, float radius, Vector3 const &offset);
    static bool AddCompositeBodyBoxGeometry(Object *object, Vector3 const &size, Vector3 const &offset);
    static bool AddCompositeBodyCapsuleGeometry(Object *object, float radius, float length, uint8_t axis,
                                                Vector3 const &offset);
    static bool FinalizeCompositeBody(Object *object);
    // The whole controller goes, with its body, joints and settings.
    static void DestroyBody(Object *object);

    // A direction given in a space, in global axes: the parent's axes, the
    // object's own (with its shear), or global for any other space.
    static Vector3 DirectionToGlobal(Object const *object, Vector3 const &v, uint32_t space);
    // The inverse for velocities read back (rotations only).
    static Vector3 DirectionFromGlobal(Object const *object, Vector3 const &v, uint32_t space);
    static void Add(Object const *object, Accumulator to, Vector3 const &v, uint32_t space);
    static void SetLinearVelocity(Object const *object, Vector3 const &v, uint32_t space);
    static void SetAngularVelocity(Object const *object, Vector3 const &v, uint32_t space);
    // Zero without a controller.
    static Vector3 GetLinearVelocity(Object const *object, uint32_t space);
    static Vector3 GetAngularVelocity(Object const *object, uint32_t space);

    // One bit of the collision category or mask. The bit number keeps its
    // low 5 bits; 16 to 31 name no bit (setting changes nothing, reading
    // gives false).
    static void SetCollisionCategoryBit(Object const *object, uint32_t bit, bool value);
    static bool GetCollisionCategoryBit(Object const *object, uint32_t bit);
    static void SetCollisionMaskBit(Object const *object, uint32_t bit, bool value);
    static bool GetCollisionMaskBit(Object const *object, uint32_t bit);

    // The contacts of the latest physics step of the frame that had any.
    static uint32_t GetLastCollisionContactCount(Object const *object);
    // False for an index not below the count.
    static bool GetLastCollisionContactAt(Object const *object, uint32_t index, Vector3 &position,
                                          Vector3 &normal);
    // The other object of a contact; null for static terrain, an index not
    // below the count, or an object that has left the scene since.
    static Object *GetLastCollisionContactObjectAt(Object const *object, uint32_t index);
    // The same, for bodies only: static collision geometry (colliders as
    // well as terrain) answers null, as the contact met no other body.
    static Object *GetLastCollisionContactBodyAt(Object const *object, uint32_t index);

    // A joint's key: the CRC-32 of its name; no name is the empty name.
    static uint32_t GetJointKey(char const *name);
    // Makes a joint of `object` to `other` (null: to the world) by the
    // kind's rule for the other object: a ball joint ties to the world when
    // the other object has no dynamics, a hinge-2 joint needs the other
    // object's dynamics, the others take the other object as it is. False
    // without the first object's controller or body, for a key in use, or
    // for an object joined to itself.
    static bool CreateJoint(Object *object, Object *other, DYNController::JointType type, uint32_t key);
    static void DestroyJoint(Object const *object, uint32_t key);

    using JointVectorSetter = void (DYNController::*)(uint32_t, Vector3 const &);
    using JointValueSetter = void (DYNController::*)(uint32_t, float);
    // A point (anchor) or a direction (axis) given in a space, in the
    // object's local space: from global space for space 0, from the
    // parent's for space 1; any other space is local already. No scale.
    static Vector3 JointVectorToLocal(Object const *object, Vector3 const &v, uint32_t space, bool point);
    static void SetJointVector(Object const *object, uint32_t key, JointVectorSetter set, Vector3 const &v,
                               uint32_t space, bool point);
    // Angles and the hinge-2 motor values are given in degrees.
    static void SetJointValue(Object const *object, uint32_t key, JointValueSetter set, float value,
                              bool degrees);
};

} // namespace Tovarin::EngineCore
