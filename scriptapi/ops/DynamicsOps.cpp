/*
 * Lets scripts build and drive an object's physics body through its DYNController. The calls that
 * create a body make the controller when the object has none; the other calls that need one look
 * it up with GetController and answer false, zero, null or nothing without it. A composite body is
 * built in steps: create it, add its geometries, then finalize it. Directions are turned from the
 * script's chosen space to global on the way in and back on the way out, while joint vectors go to
 * the controller in the object's local space.
 */
#include "scriptapi/ops/DynamicsOps.h"

#include "foundation/Crc32.h"
#include "object/Object.h"
#include "scriptapi/ops/MaskBitOps.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// The object's controller, made when it has none.
DYNController *DynamicsOpsMakeController(Object *object)
{
    // Callers get null both for a missing object and for a controller that could not be made, and
    // report either as false.
    if (object == nullptr || !object->CreateDYNController())
        return nullptr;
    return object->GetDYNController();
}

using DynamicsOpsBitsGetter = BitField16 (DYNController::*)() const;
using DynamicsOpsBitsSetter = void (DYNController::*)(BitField16);

// Shared by the collision category and the collision mask; the two member pointers choose which is
// meant. The getter returns the field by value, so one bit is changed in a copy and the whole
// field is set again, which keeps the other bits and lets the controller's setter see the change.
void DynamicsOpsSetBit(Object const *object, DynamicsOpsBitsGetter get, DynamicsOpsBitsSetter set,
                       uint32_t bit, bool value)
{
    DYNController *controller = DynamicsOps::GetController(object);
    // A bit that ToBit refuses ends the call before the field is read, so nothing is written back.
    if (controller == nullptr || !MaskBitOps::ToBit(bit))
        return;
    BitField16 bits = (controller->*get)();
    bits.Set(bit, value);
    (controller->*set)(bits);
}

bool DynamicsOpsGetBit(Object const *object, DynamicsOpsBitsGetter get, uint32_t bit)
{
    DYNController const *controller = DynamicsOps::GetController(object);
    // Without a controller each bit reads as false.
    return controller != nullptr && MaskBitOps::Get((controller->*get)(), bit);
}

Vector3 DynamicsOpsAbs(Vector3 const &v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

} // namespace

DYNController *DynamicsOps::GetController(Object const *object)
{
    // An object can exist without a controller, so that is asked before the pointer is fetched.
    // The object is const but the controller is not, which is why the setters below can take a
    // const object.
    return object != nullptr && object->HasDYNController() ? object->GetDYNController() : nullptr;
}

DYNController::BodyType DynamicsOps::GetBodyType(Object const *object)
{
    DYNController const *controller = GetController(object);
    // A null object also answers kBodyTypeNone; GetLastCollisionContactBodyAt relies on that.
    return controller != nullptr ? controller->GetBodyType() : DYNController::kBodyTypeNone;
}

float DynamicsOps::GetLinearSpeed(Object const *object)
{
    DYNController const *controller = GetController(object);
    // A length does not depend on how the axes are turned, so no space is asked for here, unlike
    // in GetLinearVelocity.
    return controller != nullptr ? controller->GetLinearVelocity().Length() : 0.0f;
}

// ---------------------------------------------------------------------------
// Bodies

bool DynamicsOps::CreateSphereBody(Object *object, float radius)
{
    // The body calls share this pattern: get or make the controller, shape it, and answer whether
    // there was a controller to shape. The sign of a size is dropped on the way, so a radius of -2
    // gives a sphere of radius 2.
    DYNController *controller = DynamicsOpsMakeController(object);
    if (controller != nullptr)
        controller->CreateSphereBody(std::fabs(radius));
    return controller != nullptr;
}

bool DynamicsOps::CreateBoxBody(Object *object, Vector3 const &size)
{
    DYNController *controller = DynamicsOpsMakeController(object);
    if (controller != nullptr)
        controller->CreateBoxBody(DynamicsOpsAbs(size));
    return controller != nullptr;
}

bool DynamicsOps::CreateCapsuleBody(Object *object, float radius, float length, uint8_t axis)
{
    DYNController *controller = DynamicsOpsMakeController(object);
    if (controller != nullptr)
        controller->CreateCapsuleBody(std::fabs(radius), std::fabs(length), axis);
    return controller != nullptr;
}

bool DynamicsOps::CreateCompositeBody(Object *object)
{
    DYNController *controller = DynamicsOpsMakeController(object);
    if (controller != nullptr)
        controller->CreateCompositeBody();
    return controller != nullptr;
}

bool DynamicsOps::AddCompositeBodySphereGeometry(Object *object, float radius, Vector3 const &offset)
{
    // The plain lookup is used on purpose in the composite steps: adding geometry to an object
    // without a controller fails and does not create one. Note the order of arguments, as the
    // controller takes the offset first and this method takes it last.
    DYNController *controller = GetController(object);
    return controller != nullptr && controller->AddCompositeBodySphereGeom(offset, radius);
}

bool DynamicsOps::AddCompositeBodyBoxGeometry(Object *object, Vector3 const &size, Vector3 const &offset)
{
    DYNController *controller = GetController(object);
    return controller != nullptr && controller->AddCompositeBodyBoxGeom(offset, size);
}

bool DynamicsOps::AddCompositeBodyCapsuleGeometry(Object *object, float radius, float length, uint8_t axis,
                                                  Vector3 const &offset)
{
    DYNController *controller = GetController(object);
    return controller != nullptr && controller->AddCompositeBodyCapsuleGeom(offset, radius, length, axis);
}

bool DynamicsOps::FinalizeCompositeBody(Object *object)
{
    DYNController *controller = GetController(object);
    return controller != nullptr && controller->FinalizeCompositeBody();
}

void DynamicsOps::DestroyBody(Object *object)
{
    // A controller is found only for a non-null object, so this one test covers both.
    if (GetController(object) != nullptr)
        object->DestroyDYNController();
}

// ---------------------------------------------------------------------------
// Spaces, forces and velocities

Vector3 DynamicsOps::DirectionToGlobal(Object const *object, Vector3 const &v, uint32_t space)
{
    // The vector starts as its own answer. Global space, an unknown space and parent space on an
    // object without a parent match no branch below and return it unchanged.
    Vector3 out = v;
    Object const *parent = object != nullptr ? object->GetParent() : nullptr;
    // The first flag passed to the transform is the one JointVectorToLocal uses to mark a point.
    // It is false here because a direction must not be shifted by the parent's position.
    if (space == kParentSpace && parent != nullptr)
        parent->GetTransform().LocalToGlobal(out, false, true, false, true);
    else if (space == kLocalSpace)
        out = DYNController::LocalToGlobalTurn(object, v);
    return out;
}

Vector3 DynamicsOps::DirectionFromGlobal(Object const *object, Vector3 const &v, uint32_t space)
{
    // Mirrors DirectionToGlobal, with the same cases falling through unchanged. A space added to
    // one must be added to the other, or a velocity that is set and read back in that space would
    // differ.
    Vector3 out = v;
    Object const *parent = object != nullptr ? object->GetParent() : nullptr;
    if (space == kParentSpace && parent != nullptr)
        parent->GetTransform().GlobalToLocal(out, false, true, false, false);
    else if (space == kLocalSpace)
        out = DYNController::GlobalToLocalTurn(object, v);
    return out;
}

void DynamicsOps::Add(Object const *object, Accumulator to, Vector3 const &v, uint32_t space)
{
    DYNController *controller = GetController(object);
    if (controller == nullptr)
        return;
    // The controller takes forces, torques and impulses alike in global space, so the vector is
    // turned once, ahead of the switch.
    Vector3 const global = DirectionToGlobal(object, v, space);
    switch (to) {
    case eForce:
        controller->AddConstantForce(global);
        break;
    case eTorque:
        controller->AddConstantTorque(global);
        break;
    case eLinearImpulse:
        controller->AddPonctualForce(global);
        break;
    case eAngularImpulse:
        controller->AddPonctualTorque(global);
        break;
    }
}

void DynamicsOps::SetLinearVelocity(Object const *object, Vector3 const &v, uint32_t space)
{
    if (DYNController *controller = GetController(object))
        controller->SetLinearVelocity(DirectionToGlobal(object, v, space));
}

void DynamicsOps::SetAngularVelocity(Object const *object, Vector3 const &v, uint32_t space)
{
    if (DYNController *controller = GetController(object))
        controller->SetAngularVelocity(DirectionToGlobal(object, v, space));
}

Vector3 DynamicsOps::GetLinearVelocity(Object const *object, uint32_t space)
{
    DYNController const *controller = GetController(object);
    if (controller == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    // The controller's velocity is global, so it is turned into the asked space only on the way
    // out.
    return DirectionFromGlobal(object, controller->GetLinearVelocity(), space);
}

Vector3 DynamicsOps::GetAngularVelocity(Object const *object, uint32_t space)
{
    DYNController const *controller = GetController(object);
    if (controller == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    return DirectionFromGlobal(object, controller->GetAngularVelocity(), space);
}

// ---------------------------------------------------------------------------
// Collision bits and contacts

void DynamicsOps::SetCollisionCategoryBit(Object const *object, uint32_t bit, bool value)
{
    // Getter and setter must name the same field; a mixed pair would write the mask's bits over
    // the category's or the reverse.
    DynamicsOpsSetBit(object, &DYNController::GetCollisionCategory, &DYNController::SetCollisionCategory, bit,
                      value);
}

bool DynamicsOps::GetCollisionCategoryBit(Object const *object, uint32_t bit)
{
    return DynamicsOpsGetBit(object, &DYNController::GetCollisionCategory, bit);
}

void DynamicsOps::SetCollisionMaskBit(Object const *object, uint32_t bit, bool value)
{
    DynamicsOpsSetBit(object, &DYNController::GetCollisionMask, &DYNController::SetCollisionMask, bit, value);
}

bool DynamicsOps::GetCollisionMaskBit(Object const *object, uint32_t bit)
{
    return DynamicsOpsGetBit(object, &DYNController::GetCollisionMask, bit);
}

uint32_t DynamicsOps::GetLastCollisionContactCount(Object const *object)
{
    DYNController const *controller = GetController(object);
    // The contact readers below depend on this 0: no unsigned index is below it, so they return
    // before they use a controller that is not there.
    return controller != nullptr ? controller->GetLastCollisionContactCount() : 0;
}

bool DynamicsOps::GetLastCollisionContactAt(Object const *object, uint32_t index, Vector3 &position,
                                            Vector3 &normal)
{
    // One comparison covers a null object, an object without a controller and an index past the
    // end. With 3 contacts, 0 to 2 pass and 3 is refused. On false, position and normal keep the
    // caller's values.
    if (index >= GetLastCollisionContactCount(object))
        return false;
    DYNController::Contact const &contact = GetController(object)->GetLastCollisionContactAt(index);
    position = contact.vPosition;
    normal = contact.vNormal;
    return true;
}

Object *DynamicsOps::GetLastCollisionContactObjectAt(Object const *object, uint32_t index)
{
    if (index >= GetLastCollisionContactCount(object))
        return nullptr;
    // An object that leaves the scene is cleared from every contact.
    return GetController(object)->GetLastCollisionContactAt(index).pOther;
}

Object *DynamicsOps::GetLastCollisionContactBodyAt(Object const *object, uint32_t index)
{
    Object *other = GetLastCollisionContactObjectAt(object, index);
    // A contact whose object has been cleared needs no test of its own, since GetBodyType answers
    // kBodyTypeNone for null.
    return GetBodyType(other) != DYNController::kBodyTypeNone ? other : nullptr;
}

// ---------------------------------------------------------------------------
// Joints

uint32_t DynamicsOps::GetJointKey(char const *name) { return Crc32::Compute(name, 0); }

bool DynamicsOps::CreateJoint(Object *object, Object *other, DYNController::JointType type, uint32_t key)
{
    DYNController *controller = GetController(object);
    if (controller == nullptr)
        return false;
    // This first switch settles the partner before any joint is made. A ball joint whose partner
    // has no controller goes on with no partner at all, while a hinge2 joint needs a controller on
    // both sides and fails without one. The remaining types pass the partner on as given.
    switch (type) {
    case DYNController::kJointTypeBall:
        if (GetController(other) == nullptr)
            other = nullptr;
        break;
    case DYNController::kJointTypeHinge2:
        if (GetController(other) == nullptr)
            return false;
        break;
    default:
        break;
    }
    switch (type) {
    case DYNController::kJointTypeBall:
        return controller->CreateBallJoint(key, other);
    case DYNController::kJointTypeHinge:
        return controller->CreateHingeJoint(key, other);
    case DYNController::kJointTypeHinge2:
        return controller->CreateHinge2Joint(key, other);
    case DYNController::kJointTypeSlider:
        return controller->CreateSliderJoint(key, other);
    case DYNController::kJointTypeUniversal:
        return controller->CreateUniversalJoint(key, other);
    }
    // Reached only by a type value outside the five cases above.
    return false;
}

void DynamicsOps::DestroyJoint(Object const *object, uint32_t key)
{
    if (DYNController *controller = GetController(object))
        controller->RemoveJoint(key);
}

// Brings a joint's vector into the object's local space. point separates a position, which also
// depends on where the object is, from a direction, which is only turned. For an unturned object
// at (10, 0, 0), the global point (12, 0, 0) becomes (2, 0, 0), while the direction (12, 0, 0)
// stays as it is.
Vector3 DynamicsOps::JointVectorToLocal(Object const *object, Vector3 const &v, uint32_t space, bool point)
{
    Vector3 out = v;
    if (object == nullptr)
        return out;
    Transform const &transform = object->GetTransform();
    if (space == kGlobalSpace)
        transform.GlobalToLocal(out, point, true, false, false);
    else if (space == kParentSpace)
        transform.ParentToLocal(out, point, true, false, false);
    // A vector already given in local space matched neither branch and comes back unchanged.
    return out;
}

void DynamicsOps::SetJointVector(Object const *object, uint32_t key, JointVectorSetter set, Vector3 const &v,
                                 uint32_t space, bool point)
{
    // The setter is chosen by the caller and the key picks the joint. The vector is converted with
    // the object's transform as it stands at this call; a later move of the object does not
    // convert it again.
    if (DYNController *controller = GetController(object))
        (controller->*set)(key, JointVectorToLocal(object, v, space, point));
}

void DynamicsOps::SetJointValue(Object const *object, uint32_t key, JointValueSetter set, float value,
                                bool degrees)
{
    // Only values flagged as degrees are converted, so 90 reaches the setter as about 1.5708,
    // while an unflagged 90 stays 90. The caller must therefore set the flag for angles and leave
    // it off for other quantities.
    if (DYNController *controller = GetController(object))
        (controller->*set)(key, degrees ? value * kDegreesToRadians : value);
}

} // namespace Tovarin::EngineCore
