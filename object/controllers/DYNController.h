/*
 * Holds the description of one rigid body and its joints, and the state that carries it through
 * the simulation. Setters only store values and raise bits in a pending mask; the body, which may
 * not exist yet, receives them when the dynamics manager runs the step methods. Those methods
 * build the body first and joints once both ends exist, then work around each sub-step, and
 * finally blend the previous and next transforms into the current one. Joints are addressed by a
 * caller-chosen id when written and by position in the table when listed. Shapes and joint
 * settings are packed into plain floats whose meaning depends on a type byte.
 */
#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/Box.h"
#include "foundation/Quaternion.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <initializer_list>

// These are ODE's own structures, declared rather than included so that users of this header don't
// need ODE's headers. That works only while they are used here through pointers; holding a dMass
// by value, for instance, would need its full definition.
struct dxWorld;
struct dxSpace;
struct dxBody;
struct dxJoint;
struct dMass;

namespace Tovarin::EngineCore {

// Incomplete on purpose: inline code in this class may store or compare an Object pointer but
// can't dereference it.
class File;
class Object;

// Makes its object a rigid body of the scene's dynamics. Scripts describe
// the body (shape, mass, surface, damping, limits, options) and push it; the
// scene's dynamics manager builds the body at its next step, applies pending
// changes, feeds forces before every sub-step, reads the body back after it
// and places the object between the last two simulated states. The
// controller also keeps joints to other objects' bodies (or to the world).
class DYNController
{
public:
    enum BodyType : uint8_t
    {
        // Zero is the state of a fresh controller, so a body type other than this one means that a
        // shape has been described, not that a body exists. HasBody() answers the latter.
        kBodyTypeNone = 0,
        kBodyTypeSphere = 1,
        kBodyTypeBox = 2,
        kBodyTypeCapsule = 3,
        kBodyTypeComposite = 4
    };
    enum Axis : uint8_t
    {
        kAxisX = 0,
        kAxisY = 1,
        kAxisZ = 2
    };
    enum JointType : uint8_t
    {
        // Numbering starts at 1 so that the zero a Joint starts with matches no real type.
        kJointTypeBall = 1,
        kJointTypeHinge = 2,
        kJointTypeHinge2 = 3,
        kJointTypeSlider = 4,
        kJointTypeUniversal = 5
    };

    // Option bits.
    static constexpr uint16_t kOptionDynamics = 0x0002;
    static constexpr uint16_t kOptionCollisions = 0x0004;
    static constexpr uint16_t kOptionRotations = 0x0008;
    static constexpr uint16_t kOptionGuardBox = 0x0010;
    static constexpr uint16_t kOptionGravity = 0x0020;
    static constexpr uint16_t kOptionAutoIdle = 0x0040;
    static constexpr uint16_t kOptionIdle = 0x0080;
    static constexpr uint16_t kOptionKinematic = 0x0100;

    // Pending-change bits: what must still reach the body.
    static constexpr uint32_t kChangeMass = 0x00000001;
    static constexpr uint32_t kChangeFriction = 0x00000002;
    static constexpr uint32_t kChangeSoftness = 0x00000004;
    static constexpr uint32_t kChangeBounce = 0x00000008;
    static constexpr uint32_t kChangeBounceThreshold = 0x00000010;
    static constexpr uint32_t kChangeLinearDamping = 0x00000020;
    static constexpr uint32_t kChangeAngularDamping = 0x00000040;
    static constexpr uint32_t kChangeLinearVelocityLimit = 0x00000080;
    static constexpr uint32_t kChangeLinearVelocity = 0x00000100;
    static constexpr uint32_t kChangeAngularVelocityLimit = 0x00000200;
    static constexpr uint32_t kChangeAngularVelocity = 0x00000400;
    static constexpr uint32_t kChangeGuardBox = 0x00000800;
    static constexpr uint32_t kChangeDynamics = 0x00001000;
    static constexpr uint32_t kChangeCollisions = 0x00002000;
    static constexpr uint32_t kChangeRotations = 0x00004000;
    static constexpr uint32_t kChangeGuardBoxOption = 0x00008000;
    static constexpr uint32_t kChangeGravity = 0x00010000;
    static constexpr uint32_t kChangeAutoIdle = 0x00020000;
    static constexpr uint32_t kChangeAutoIdleLinearThreshold = 0x00040000;
    static constexpr uint32_t kChangeAutoIdleAngularThreshold = 0x00080000;
    static constexpr uint32_t kChangeAutoIdleTime = 0x00100000;
    static constexpr uint32_t kChangeIdle = 0x00200000;
    static constexpr uint32_t kChangeKinematic = 0x00400000;
    static constexpr uint32_t kChangeObjectMoved = 0x00800000;
    static constexpr uint32_t kChangeCollisionBits = 0x01000000;
    // This bit and kChangeNewJoint record that something was built, while the bits above them name
    // values still to be pushed. The starting mask leaves both out for that reason.
    static constexpr uint32_t kChangeNewBody = 0x02000000;
    static constexpr uint32_t kChangeNewJoint = 0x04000000;
    // Also sets the two "new" bits and the five high bits that have no name here, so test the mask
    // for single bits and don't compare it with a sum of the named ones.
    static constexpr uint32_t kChangeAll = 0xFFFFFFFF;
    // Everything except kChangeNewBody and kChangeNewJoint: 0x02000000 + 0x04000000 = 0x06000000,
    // and 0xFFFFFFFF - 0x06000000 = 0xF9FFFFFF. A bit added later is included unless it is taken
    // out here.
    static constexpr uint32_t kChangeDefault = 0xF9FFFFFF;

    // The largest float: as a mass it makes the body kinematic.
    static constexpr float kKinematicMass = 3.4028235e38f;
    // An ordinary finite number is used as the default limit, so it can pass through the same
    // finite-value checks as other settings.
    static constexpr float kNoLinearVelocityLimit = 9999.0f;

    // One part of a composite body.
    struct Geom
    {
        uint16_t iReserved = 0;
        uint8_t iKind = 0;
        // Packed by iKind in the same way as vBodyParameters: a sphere has its radius in x, a box
        // its size in all three, a capsule its radius in x, length in y and axis in z.
        Vector3 vParameters;
        Vector3 vOffset;
    };

    // One contact of this controller's body with another object (null for
    // terrain); the normal as the collision gives it for this body's geom.
    struct Contact
    {
        Vector3 vPosition;
        Vector3 vNormal;
        Object *pOther = nullptr;
    };

    // Sized by the largest layouts, hinge2 and universal, whose last slot is 16. Slots 0 to 2 hold
    // the anchor, or the axis for a slider. Slots 3 to 5 hold the first axis of the hinge, hinge2
    // and universal types, and 6 to 8 the second axis of the last two. Scalars follow directly
    // after a type's vectors: from 3 for a slider, 6 for a hinge and 9 for hinge2 and universal. A
    // new setting beyond slot 16 needs this count raised.
    static constexpr uint32_t kJointParameterCount = 17;
    // One joint description; the library's joint is built from it once both
    // bodies exist.
    struct Joint
    {
        uint8_t iType = 0;
        uint8_t bChanged = 0;
        Object *pOther = nullptr;
        // Null until the joint has been built, so a description can exist and be edited long
        // before the library knows of it.
        dxJoint *pODEJoint = nullptr;
        float aParameters[kJointParameterCount] = {};
    };

    DYNController();
    virtual ~DYNController();
    // A member-wise copy would leave two controllers pointing at the same ODE body, mass and
    // joints. Copy() is the way to duplicate a controller.
    DYNController(DYNController const &) = delete;
    DYNController &operator=(DYNController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    // Stores the pointer and nothing else: no pending bit is raised, so a body that must follow
    // the new object also needs OnObjectUpdate().
    void SetObject(Object *object) { pObject = object; }

    // The object's transform changed: the body follows at the next step.
    virtual void OnObjectUpdate() { iPendingChanges |= kChangeObjectMoved; }

    // Body shape.
    void CreateSphereBody(float radius);
    void CreateBoxBody(Vector3 const &size);
    void CreateCapsuleBody(float radius, float length, unsigned char axis);
    // A composite takes several calls: this one, one Add call for each part, then
    // FinalizeCompositeBody(). The later calls return a bool, so check each before relying on the
    // shape.
    void CreateCompositeBody();
    bool AddCompositeBodySphereGeom(Vector3 const &offset, float radius);
    bool AddCompositeBodyBoxGeom(Vector3 const &offset, Vector3 const &size);
    bool AddCompositeBodyCapsuleGeom(Vector3 const &offset, float radius, float length, unsigned char axis);
    bool FinalizeCompositeBody();
    // The short form clears everything: the type, the joints and the composite parts. Use the
    // other overload to drop the body while keeping some of its description.
    void DestroyBody() { DestroyBody(true, true, true); }
    void DestroyBody(bool resetType, bool removeJoints, bool clearParts);
    BodyType GetBodyType() const { return BodyType(iBodyType); }
    // The shape getters read the shared vBodyParameters without looking at iBodyType, so check
    // GetBodyType() first. For a box of size (2, 3, 4) this would return 2, and
    // GetCapsuleBodyLength() would return 3.
    float GetSphereBodyRadius() const { return vBodyParameters.x; }
    float GetCapsuleBodyRadius() const { return vBodyParameters.x; }
    // Returns a reference to the live field, which changes when another shape is described. Copy
    // it if the old size is still needed.
    Vector3 const &GetBoxBodySize() const { return vBodyParameters; }
    float GetCapsuleBodyLength() const { return vBodyParameters.y; }
    // The axis is stored as a float next to the radius and length. The values 0, 1 and 2 are exact
    // in a float, so the cast gives back the same Axis value.
    unsigned char GetCapsuleBodyAxis() const { return (unsigned char)(vBodyParameters.z); }
    uint32_t GetCompositeBodyGeomCount() const { return aCompositeGeoms.GetCount(); }
    // For this and the getters below, i must be less than GetCompositeBodyGeomCount(), and the
    // kind returned here decides which of the size, radius, length and axis getters has a meaning
    // for that part.
    uint8_t GetCompositeBodyGeomTypeAt(uint32_t i) const { return aCompositeGeoms[i].iKind; }
    Vector3 const &GetCompositeBodyGeomOffsetAt(uint32_t i) const { return aCompositeGeoms[i].vOffset; }
    Vector3 const &GetCompositeBodyBoxGeomSizeAt(uint32_t i) const { return aCompositeGeoms[i].vParameters; }
    float GetCompositeBodySphereGeomRadiusAt(uint32_t i) const { return aCompositeGeoms[i].vParameters.x; }
    float GetCompositeBodyCapsuleGeomRadiusAt(uint32_t i) const { return aCompositeGeoms[i].vParameters.x; }
    float GetCompositeBodyCapsuleGeomLengthAt(uint32_t i) const { return aCompositeGeoms[i].vParameters.y; }
    unsigned char GetCompositeBodyCapsuleGeomAxisAt(uint32_t i) const
    {
        return (unsigned char)(aCompositeGeoms[i].vParameters.z);
    }
    Vector3 const &GetCompositeCenter() const { return vCompositeCenter; }
    void SetBodyOffset(Vector3 const &offset);
    Vector3 const &GetBodyOffset() const { return vBodyOffset; }
    bool HasBody() const { return pBody != nullptr; }
    // The body was stopped because its state left what the library can
    // take; it stays still, out of collisions, until it is built again.
    bool IsBodyStopped() const { return bStopped; }
    dxBody *GetODEBody() const { return pBody; }

    // Directions between an object's own axes and global axes, rotations
    // only (through the parent's when the object inherits them); local to
    // global also applies the object's shear. No object: unchanged.
    static Vector3 LocalToGlobalTurn(Object const *object, Vector3 const &v);
    static Vector3 GlobalToLocalTurn(Object const *object, Vector3 const &v);

    // Settings.
    void SetMass(float mass);
    float GetMass() const { return fMass; }
    void SetKinematic(bool on);
    // Looks at the option bit alone; the mass isn't consulted, although kKinematicMass also makes
    // a body kinematic.
    bool IsKinematic() const { return HasOption(kOptionKinematic); }
    void SetFriction(float value);
    float GetFriction() const { return fFriction; }
    void SetSoftness(float value);
    float GetSoftness() const { return fSoftness; }
    void SetBounce(float value);
    float GetBounce() const { return fBounce; }
    void SetBounceThreshold(float value);
    float GetBounceThreshold() const { return fBounceThreshold; }
    void SetLinearDamping(float x, float y, float z);
    Vector3 const &GetLinearDamping() const { return vLinearDamping; }
    void SetAngularDamping(float x, float y, float z);
    Vector3 const &GetAngularDamping() const { return vAngularDamping; }
    void SetLinearVelocityLimit(float value);
    float GetLinearVelocityLimit() const { return fLinearVelocityLimit; }
    void SetAngularVelocityLimit(float value);
    float GetAngularVelocityLimit() const { return fAngularVelocityLimit; }
    void SetAutoIdleLinearThreshold(float value);
    float GetAutoIdleLinearThreshold() const { return fAutoIdleLinearThreshold; }
    void SetAutoIdleAngularThreshold(float value);
    float GetAutoIdleAngularThreshold() const { return fAutoIdleAngularThreshold; }
    void SetAutoIdleTime(float value);
    float GetAutoIdleTime() const { return fAutoIdleTime; }
    void SetGuardBox(Box const &box);
    Box const &GetGuardBox() const { return oGuardBox; }
    // Each switch raises its change bit even when the option already had that value, so a repeated
    // call is harmless but is still handled as a change.
    void EnableDynamics(bool on) { SetOption(kOptionDynamics, on, kChangeDynamics); }
    void EnableCollisions(bool on) { SetOption(kOptionCollisions, on, kChangeCollisions); }
    void EnableRotations(bool on) { SetOption(kOptionRotations, on, kChangeRotations); }
    void EnableGuardBox(bool on) { SetOption(kOptionGuardBox, on, kChangeGuardBoxOption); }
    void EnableGravity(bool on) { SetOption(kOptionGravity, on, kChangeGravity); }
    void EnableAutoIdle(bool on) { SetOption(kOptionAutoIdle, on, kChangeAutoIdle); }
    void SetIdle(bool on) { SetOption(kOptionIdle, on, kChangeIdle); }
    bool UseDynamics() const { return HasOption(kOptionDynamics); }
    bool UseCollisions() const { return HasOption(kOptionCollisions); }
    bool UseRotations() const { return HasOption(kOptionRotations); }
    bool UseGuardBox() const { return HasOption(kOptionGuardBox); }
    bool UseGravity() const { return HasOption(kOptionGravity); }
    bool UseAutoIdle() const { return HasOption(kOptionAutoIdle); }
    bool IsIdle() const { return HasOption(kOptionIdle); }
    uint16_t GetOptions() const { return iOptions; }
    void SetCollisionCategory(BitField16 category);
    BitField16 GetCollisionCategory() const { return oCollisionCategory; }
    void SetCollisionMask(BitField16 mask);
    BitField16 GetCollisionMask() const { return oCollisionMask; }
    void SetLinearVelocity(Vector3 const &velocity);
    Vector3 const &GetLinearVelocity() const { return vLinearVelocity; }
    void SetAngularVelocity(Vector3 const &velocity);
    Vector3 const &GetAngularVelocity() const { return vAngularVelocity; }

    // Forces: a pulse changes the momentum by its value once; a constant
    // force acts for the frame it is added in.
    void AddPonctualForce(Vector3 const &force);
    void AddPonctualTorque(Vector3 const &torque);
    void AddConstantForce(Vector3 const &force);
    void AddConstantTorque(Vector3 const &torque);

    // Contacts of the latest sub-step that had any.
    uint32_t GetLastCollisionContactCount() const { return aLastContacts.GetCount(); }
    Contact const &GetLastCollisionContactAt(uint32_t i) const { return aLastContacts[i]; }
    // A running time since the last reset, not the moment of the collision;
    // ResetTimeSinceLastCollision() puts it back to zero.
    float GetLastCollisionTime() const { return fTimeSinceLastCollision; }

    // Joints.
    bool CreateBallJoint(uint32_t id, Object *other) { return CreateJoint(id, other, kJointTypeBall); }
    bool CreateHingeJoint(uint32_t id, Object *other) { return CreateJoint(id, other, kJointTypeHinge); }
    bool CreateHinge2Joint(uint32_t id, Object *other) { return CreateJoint(id, other, kJointTypeHinge2); }
    bool CreateSliderJoint(uint32_t id, Object *other) { return CreateJoint(id, other, kJointTypeSlider); }
    bool CreateUniversalJoint(uint32_t id, Object *other)
    {
        return CreateJoint(id, other, kJointTypeUniversal);
    }
    // Each setter passes the joint type it is meant for together with a slot, because a slot has
    // no fixed meaning: slot 6 is the minimum angle of a hinge but the x of the second axis of a
    // hinge2. When adding a setter, take both from the same layout.
    void SetBallJointAnchor(uint32_t id, Vector3 const &v) { SetJointVector(id, kJointTypeBall, 0, v); }
    void SetHingeJointAnchor(uint32_t id, Vector3 const &v) { SetJointVector(id, kJointTypeHinge, 0, v); }
    void SetHinge2JointAnchor(uint32_t id, Vector3 const &v) { SetJointVector(id, kJointTypeHinge2, 0, v); }
    void SetUniversalJointAnchor(uint32_t id, Vector3 const &v)
    {
        SetJointVector(id, kJointTypeUniversal, 0, v);
    }
    void SetHingeJointAxis(uint32_t id, Vector3 const &v) { SetJointAxis(id, kJointTypeHinge, 3, v); }
    void SetHinge2JointAxis1(uint32_t id, Vector3 const &v) { SetJointAxis(id, kJointTypeHinge2, 3, v); }
    void SetUniversalJointAxis1(uint32_t id, Vector3 const &v)
    {
        SetJointAxis(id, kJointTypeUniversal, 3, v);
    }
    // A slider has no anchor, so its axis starts at slot 0 instead of 3 and its limits begin right
    // after it, at 3.
    void SetSliderJointAxis(uint32_t id, Vector3 const &v) { SetJointAxis(id, kJointTypeSlider, 0, v); }
    void SetHinge2JointAxis2(uint32_t id, Vector3 const &v) { SetJointAxis(id, kJointTypeHinge2, 6, v); }
    void SetUniversalJointAxis2(uint32_t id, Vector3 const &v)
    {
        SetJointAxis(id, kJointTypeUniversal, 6, v);
    }
    void SetHingeJointAxisAngleLimitMin(uint32_t id, float v) { SetJointAngle(id, kJointTypeHinge, 6, v); }
    void SetHingeJointAxisAngleLimitMax(uint32_t id, float v) { SetJointAngle(id, kJointTypeHinge, 7, v); }
    void SetHingeJointAxisAngleLimitERP(uint32_t id, float v) { SetJointFactor(id, kJointTypeHinge, 8, v); }
    void SetHingeJointAxisAngleLimitCFM(uint32_t id, float v) { SetJointFactor(id, kJointTypeHinge, 9, v); }
    void SetHinge2JointAxis1SuspensionERP(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeHinge2, 9, v);
    }
    void SetHinge2JointAxis1SuspensionCFM(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeHinge2, 10, v);
    }
    void SetHinge2JointAxis1AngleLimitMin(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeHinge2, 11, v);
    }
    void SetHinge2JointAxis1AngleLimitMax(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeHinge2, 12, v);
    }
    void SetHinge2JointAxis1AngleLimitERP(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeHinge2, 13, v);
    }
    void SetHinge2JointAxis1AngleLimitCFM(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeHinge2, 14, v);
    }
    void SetHinge2JointAxis2MotorTargetSpeed(uint32_t id, float v)
    {
        SetJointValue(id, kJointTypeHinge2, 15, v);
    }
    void SetHinge2JointAxis2MotorPower(uint32_t id, float v)
    {
        // Negative power is raised to zero before it is stored, so -5 becomes 0, which leaves the
        // motor without force; direction belongs to the target speed.
        SetJointValue(id, kJointTypeHinge2, 16, v < 0.0f ? 0.0f : v);
    }
    void SetSliderJointAxisExtensionLimitMin(uint32_t id, float v)
    {
        // Slider limits are distances along the axis, so they go through a different helper from
        // the angle limits of the other joint types.
        SetJointStop(id, kJointTypeSlider, 3, v);
    }
    void SetSliderJointAxisExtensionLimitMax(uint32_t id, float v)
    {
        SetJointStop(id, kJointTypeSlider, 4, v);
    }
    void SetSliderJointAxisExtensionLimitERP(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeSlider, 5, v);
    }
    void SetSliderJointAxisExtensionLimitCFM(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeSlider, 6, v);
    }
    void SetSliderJointAxisExtensionLimitBounce(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeSlider, 7, v);
    }
    void SetUniversalJointAxis1AngleLimitMin(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeUniversal, 9, v);
    }
    void SetUniversalJointAxis1AngleLimitMax(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeUniversal, 10, v);
    }
    void SetUniversalJointAxis1AngleLimitERP(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeUniversal, 11, v);
    }
    void SetUniversalJointAxis1AngleLimitCFM(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeUniversal, 12, v);
    }
    void SetUniversalJointAxis2AngleLimitMin(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeUniversal, 13, v);
    }
    void SetUniversalJointAxis2AngleLimitMax(uint32_t id, float v)
    {
        SetJointAngle(id, kJointTypeUniversal, 14, v);
    }
    void SetUniversalJointAxis2AngleLimitERP(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeUniversal, 15, v);
    }
    void SetUniversalJointAxis2AngleLimitCFM(uint32_t id, float v)
    {
        SetJointFactor(id, kJointTypeUniversal, 16, v);
    }
    void RemoveJoint(uint32_t id);
    void RemoveAllJoints();
    // The object is leaving its scene: joints to it go, and contacts with it
    // no longer name it.
    void ForgetObject(Object const *object);
    uint32_t GetJointCount() const { return hJoints.GetCount(); }
    // Positions run from 0 to GetJointCount() - 1 and are not ids. The entry is dereferenced
    // unchecked here and in the next two getters, so the range has to be checked by the caller.
    // Don't keep a position after joints are created or removed; keep the id.
    uint32_t GetJointIDAt(uint32_t i) const { return *hJoints.GetKeyAt(i); }
    uint8_t GetJointTypeAt(uint32_t i) const { return hJoints.GetAt(i)->iType; }
    Object *GetJointOtherObjectAt(uint32_t i) const { return hJoints.GetAt(i)->pOther; }
    // Unlike the neighbouring getters this one takes an id. It returns a pointer into the table,
    // so don't hold it while joints are added or removed.
    Joint const *GetJoint(uint32_t id) const { return hJoints.Get(id); }
    // None of these getters takes or checks a type, so GetJointTypeAt(i) has to be consulted
    // first. Asking for GetHingeJointAxisAt() on a slider, for example, would start reading at
    // slot 3, where its extension limits are.
    Vector3 GetBallJointAnchorAt(uint32_t i) const { return GetJointVectorAt(i, 0); }
    Vector3 GetHingeJointAnchorAt(uint32_t i) const { return GetJointVectorAt(i, 0); }
    Vector3 GetHinge2JointAnchorAt(uint32_t i) const { return GetJointVectorAt(i, 0); }
    Vector3 GetUniversalJointAnchorAt(uint32_t i) const { return GetJointVectorAt(i, 0); }
    Vector3 GetSliderJointAxisAt(uint32_t i) const { return GetJointVectorAt(i, 0); }
    Vector3 GetHingeJointAxisAt(uint32_t i) const { return GetJointVectorAt(i, 3); }
    Vector3 GetHinge2JointAxis1At(uint32_t i) const { return GetJointVectorAt(i, 3); }
    Vector3 GetUniversalJointAxis1At(uint32_t i) const { return GetJointVectorAt(i, 3); }
    Vector3 GetHinge2JointAxis2At(uint32_t i) const { return GetJointVectorAt(i, 6); }
    Vector3 GetUniversalJointAxis2At(uint32_t i) const { return GetJointVectorAt(i, 6); }

    // Steps, run by the scene's dynamics manager only.
    uint32_t GetPendingChanges() const { return iPendingChanges; }
    // Clears the "new body" and "new joint" bits too, so whoever needs those answers must ask
    // before this call. bJointsWaiting is left alone, which keeps unbuilt joints from being
    // forgotten.
    void ClearPendingChanges() { iPendingChanges = 0; }
    bool HasNewlyCreatedBody() const { return (iPendingChanges & kChangeNewBody) != 0; }
    // A joint was made, or one still waits for its bodies.
    bool HasNewlyCreatedJoint() const { return (iPendingChanges & kChangeNewJoint) != 0 || bJointsWaiting; }
    uint8_t GetSkippedFrames() const { return iSkippedFrames; }
    void CountSkippedFrame()
    {
        // Stops at 255. The counter is one byte, so one more increment would wrap it to 0 and make
        // a long skip look like none.
        if (iSkippedFrames < 255)
            ++iSkippedFrames;
    }
    void ClearConstantForces()
    {
        // Constant forces last for one frame and have to be emptied here, or they would add up
        // from frame to frame. Pulses are separate fields and are not touched.
        vConstantForce.SetNull();
        vConstantTorque.SetNull();
    }
    // Contacts are gathered in a list of their own, apart from the one that scripts read through
    // GetLastCollisionContactAt().
    void AddCurrentContact(Contact const &contact);
    void ResetTimeSinceLastCollision() { fTimeSinceLastCollision = 0.0f; }
    bool CreateODEBody(dxWorld *world, dxSpace *space);
    bool CreateODEJoints(dxWorld *world, dxSpace *space);
    void UpdateBeforeODE(float dt);
    void StepBeforeODE(float step);
    void StepAfterODE(float step);
    void ComputeNextStepTransform();
    // Works from the stored previous and next states, with alpha as the position between them, so
    // that drawing stays smooth when frames and sub-steps don't line up.
    void ComputeCurrentTransform(float alpha);
    void UpdateAfterODE(float alpha);
    void UpdateODETransform();
    // Stops the body (once, with a warning) when its position, turn,
    // velocities, force or torque are no longer finite or have left the
    // world's limits, before the library steps or collides it.
    void StopBodyOutOfRange();

    // Life cycle.
    bool Reinit();
    bool Copy(DYNController const *source);
    bool Load(File &file, unsigned char version);
    bool Save(File &file);

private:
    bool HasOption(uint16_t bit) const { return (iOptions & bit) != 0; }
    void SetOption(uint16_t bit, bool on, uint32_t change)
    {
        // The operators widen to int, and ~bit then has its high bits set, so the result is cast
        // back to 16 bits. With the default options 0x0028, EnableGravity(false) gives 0x0028 &
        // ~0x0020 = 0x0008 and raises kChangeGravity.
        iOptions = on ? uint16_t(iOptions | bit) : uint16_t(iOptions & ~bit);
        iPendingChanges |= change;
    }
    // Takes the member itself by reference and checks nothing, so a value must have been refused
    // or clamped before it gets here. The bit is raised even if the value is unchanged.
    void StoreSetting(float &field, float value, uint32_t change)
    {
        field = value;
        iPendingChanges |= change;
    }
    bool IsBodyEnabled() const;
    // Logs and returns true when a value is not a finite number: such a
    // value never reaches the library, and the setting keeps its old one.
    bool RefuseNonFinite(char const *what, std::initializer_list<float> values) const;
    bool RefuseOutsideWorld(char const *what, Vector3 const &v) const;
    uint32_t GetObjectID() const;
    char const *FindBodyStateFault() const;
    void StopBody(char const *reason);
    void SanitizeLoadedDescription();
    void SetODEMass();
    void DestroyODEBodyAndGeoms();
    void ApplyGeomCollisionBits();
    Vector3 GetBodyCenterOffset() const;

    bool CreateJoint(uint32_t id, Object *other, JointType type);
    // Takes the expected type along with the id, since writing through a joint of another type
    // would change an unrelated setting in the shared slots.
    Joint *GetJointOfType(uint32_t id, JointType type);
    // In this family, at is the first slot to write. Vectors and axes take three slots from there,
    // and the other helpers take one.
    void SetJointVector(uint32_t id, JointType type, uint32_t at, Vector3 const &v);
    void SetJointAxis(uint32_t id, JointType type, uint32_t at, Vector3 const &v);
    void SetJointValue(uint32_t id, JointType type, uint32_t at, float v);
    void SetJointStop(uint32_t id, JointType type, uint32_t at, float v);
    void SetJointAngle(uint32_t id, JointType type, uint32_t at, float v);
    void SetJointFactor(uint32_t id, JointType type, uint32_t at, float v);
    // Returned by value because the three floats lie in the parameter array and there is no
    // Vector3 to refer to.
    Vector3 GetJointVectorAt(uint32_t i, uint32_t at) const;
    dxBody *GetJointOtherBody(Joint const &joint, dxWorld *world) const;
    bool BuildODEJoint(Joint &joint, dxWorld *world);
    bool JointHoldsItsBodies(Joint const &joint) const;
    void ApplyJointParameters();
    void UpdateWheelAxes();
    void DestroyODEJoints();
    static dxBody *GetBodyOf(Object *object);
    DYNController *GetControllerOf(Object *object) const;

    Object *pObject = nullptr;
    // Starting with the default mask means that the first body gets the full set of settings,
    // including those no script has touched.
    uint32_t iPendingChanges = kChangeDefault;
    // Dynamics and collisions start off, so a controller given only a shape does neither until
    // EnableDynamics() or EnableCollisions() is called.
    uint16_t iOptions = kOptionRotations | kOptionGravity;
    uint8_t iBodyType = kBodyTypeNone;
    uint8_t iSkippedFrames = 0;
    BitField16 oCollisionCategory{1};
    BitField16 oCollisionMask{1};
    float fAutoIdleLinearThreshold = 0.01f;
    float fAutoIdleAngularThreshold = 0.01f;
    float fAutoIdleTime = 0.1f;
    float fMass = 75.0f;
    float fFriction = 1.0f;
    float fSoftness = 0.00001f;
    float fBounce = 0.0f;
    float fBounceThreshold = 0.0f;
    Vector3 vLinearDamping{0.01f, 0.01f, 0.01f};
    Vector3 vAngularDamping{0.01f, 0.01f, 0.01f};
    // One field for all simple shapes: radius in x for a sphere, size for a box, and radius,
    // length and axis in x, y and z for a capsule. Composite parts have their own copies in
    // aCompositeGeoms.
    Vector3 vBodyParameters{1.0f, 1.0f, 1.0f};
    Vector3 vPulseForce{0.0f, 0.0f, 0.0f};
    Vector3 vPulseTorque{0.0f, 0.0f, 0.0f};
    Vector3 vConstantForce{0.0f, 0.0f, 0.0f};
    Vector3 vConstantTorque{0.0f, 0.0f, 0.0f};
    Vector3 vLinearVelocity{0.0f, 0.0f, 0.0f};
    Vector3 vAngularVelocity{0.0f, 0.0f, 0.0f};
    float fLinearVelocityLimit = kNoLinearVelocityLimit;
    float fAngularVelocityLimit = 999.0f;
    // The previous and next transforms are the two simulated states and the current one is the
    // blend between them. Keep them apart: writing the blend back into either would feed a drawn
    // position into the simulation.
    Vector3 vPreviousPosition{0.0f, 0.0f, 0.0f};
    Quaternion qPreviousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 vNextPosition{0.0f, 0.0f, 0.0f};
    Quaternion qNextRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 vCurrentPosition{0.0f, 0.0f, 0.0f};
    Quaternion qCurrentRotation{0.0f, 0.0f, 0.0f, 1.0f};
    // Has no bearing until kOptionGuardBox is switched on, which it isn't by default.
    Box oGuardBox{Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    Vector3 vBodyOffset{0.0f, 0.0f, 0.0f};
    // Scripts make and remove joints in any order of their ids.
    SparseOrderedTable<uint32_t, Joint, UnsignedKeyOrder<uint32_t>> hJoints;
    Array<Geom> aCompositeGeoms;
    Vector3 vCompositeCenter{0.0f, 0.0f, 0.0f};
    Array<Contact> aCurrentContacts;
    Array<Contact> aLastContacts;
    float fTimeSinceLastCollision = 0.0f;
    // Null while no body is built, which is a normal state: settings, forces and joints may all be
    // given before it exists. It is also what HasBody() tests.
    dxBody *pBody = nullptr;
    // Held by pointer because dMass is only declared in this header.
    dMass *pMass = nullptr;
    // The body was built since it was last placed from the object.
    bool bBodyIsNew = false;
    // A joint could not be built yet: pass 2 tries again at every update.
    bool bJointsWaiting = false;
    bool bStopped = false;
};

} // namespace Tovarin::EngineCore
