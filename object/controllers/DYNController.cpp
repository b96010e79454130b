#include "object/controllers/DYNController.h"

#include "files/File.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// The library cannot take a body without mass: a zero mass (stored as asked)
// reaches it as this small one.
constexpr float kDYNControllerMinODEMass = 1e-4f;

float DYNControllerNonNegative(float value) { return value < 0.0f ? 0.0f : value; }

Vector3 DYNControllerAbs(Vector3 const &v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

bool DYNControllerSame(Vector3 const &a, Vector3 const &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

Vector3 DYNControllerToVector(dReal const *v) { return Vector3(float(v[0]), float(v[1]), float(v[2])); }

// Turns a capsule geom from the library's Z axis to the body's axis.
void DYNControllerTurnCapsule(dGeomID geom, float axis)
{
    dQuaternion q;
    if (uint8_t(axis) == DYNController::kAxisX)
        dQFromAxisAndAngle(q, 0.0, 1.0, 0.0, M_PI / 2);
    else if (uint8_t(axis) == DYNController::kAxisY)
        dQFromAxisAndAngle(q, 1.0, 0.0, 0.0, M_PI / 2);
    else
        return;
    dGeomSetOffsetQuaternion(geom, q);
}

} // namespace

DYNController::DYNController() { Memory::New(pMass); }

DYNController::~DYNController()
{
    DestroyBody();
    Memory::Delete(pMass);
}

// ---------------------------------------------------------------------------
// Pose conversion

Vector3 DYNController::LocalToGlobalTurn(Object const *object, Vector3 const &v)
{
    Vector3 out = v;
    if (object == nullptr)
        return out;
    Transform const &transform = object->GetTransform();
    transform.LocalToParent(out, false, true, false, true);
    if (Object const *parent = object->GetParent(); parent != nullptr && transform.InheritsRotation())
        parent->GetTransform().LocalToGlobal(out, false, true, false, true);
    return out;
}

Vector3 DYNController::GlobalToLocalTurn(Object const *object, Vector3 const &v)
{
    Vector3 out = v;
    if (object == nullptr)
        return out;
    Transform const &transform = object->GetTransform();
    if (Object const *parent = object->GetParent();
        parent != nullptr && (transform.InheritsRotation() || transform.InheritsScale()))
        parent->GetTransform().GlobalToLocal(out, false, true, false, true);
    transform.ParentToLocal(out, false, true, false, false);
    return out;
}

Vector3 DYNController::GetBodyCenterOffset() const
{
    Vector3 offset = vBodyOffset;
    if (iBodyType == kBodyTypeComposite)
        offset += vCompositeCenter;
    return LocalToGlobalTurn(pObject, offset);
}

void DYNController::UpdateODETransform()
{
    if (pBody == nullptr || pObject == nullptr)
        return;
    Transform const &transform = pObject->GetTransform();
    Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
    Vector3 const d = position - vCurrentPosition;
    if (bBodyIsNew || std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f || std::fabs(d.z) > 1e-6f) {
        Vector3 const at = position + GetBodyCenterOffset();
        dBodySetPosition(pBody, at.x, at.y, at.z);
        vPreviousPosition = vNextPosition = vCurrentPosition = position;
    }
    Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
    Quaternion const &c = qCurrentRotation;
    if (bBodyIsNew || std::fabs(rotation.x - c.x) > 1e-6f || std::fabs(rotation.y - c.y) > 1e-6f ||
        std::fabs(rotation.z - c.z) > 1e-6f || std::fabs(rotation.w - c.w) > 1e-6f) {
        dQuaternion q;
        SceneDynamicsManager::ToODEQuaternion(rotation, q);
        dBodySetQuaternion(pBody, q);
        qPreviousRotation = qNextRotation = qCurrentRotation = rotation;
    }
    bBodyIsNew = false;
}

// ---------------------------------------------------------------------------
// Body shape

void DYNController::CreateSphereBody(float radius)
{
    if (iBodyType == kBodyTypeSphere && vBodyParameters.x == radius)
        return;
    DestroyBody();
    iBodyType = kBodyTypeSphere;
    vBodyParameters.x = std::fabs(radius);
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateBoxBody(Vector3 const &size)
{
    if (iBodyType == kBodyTypeBox && DYNControllerSame(vBodyParameters, size))
        return;
    DestroyBody();
    iBodyType = kBodyTypeBox;
    vBodyParameters = DYNControllerAbs(size);
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateCapsuleBody(float radius, float length, unsigned char axis)
{
    if (iBodyType == kBodyTypeCapsule && vBodyParameters.x == radius && vBodyParameters.y == length &&
        vBodyParameters.z == float(axis))
        return;
    DestroyBody();
    iBodyType = kBodyTypeCapsule;
    vBodyParameters.Set(std::fabs(radius), std::fabs(length), float(axis));
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateCompositeBody()
{
    if (iBodyType == kBodyTypeComposite)
        return;
    DestroyBody();
    iBodyType = kBodyTypeComposite;
}

bool DYNController::AddCompositeBodySphereGeom(Vector3 const &offset, float radius)
{
    if (iBodyType != kBodyTypeComposite)
        return false;
    Geom part;
    part.iKind = kBodyTypeSphere;
    part.vParameters.Set(std::fabs(radius), 0.0f, 0.0f);
    part.vOffset = offset;
    return aCompositeGeoms.Add(part) != Array<Geom>::kInvalidIndex;
}

bool DYNController::AddCompositeBodyBoxGeom(Vector3 const &offset, Vector3 const &size)
{
    if (iBodyType != kBodyTypeComposite)
        return false;
    Geom part;
    part.iKind = kBodyTypeBox;
    part.vParameters = DYNControllerAbs(size);
    part.vOffset = offset;
    return aCompositeGeoms.Add(part) != Array<Geom>::kInvalidIndex;
}

bool DYNController::AddCompositeBodyCapsuleGeom(Vector3 const &offset, float radius, float length,
                                                unsigned char axis)
{
    if (iBodyType != kBodyTypeComposite)
        return false;
    Geom part;
    part.iKind = kBodyTypeCapsule;
    part.vParameters.Set(std::fabs(radius), std::fabs(length), float(axis));
    part.vOffset = offset;
    return aCompositeGeoms.Add(part) != Array<Geom>::kInvalidIndex;
}

bool DYNController::FinalizeCompositeBody()
{
    if (iBodyType != kBodyTypeComposite || aCompositeGeoms.IsEmpty())
        return false;
    iPendingChanges |= kChangeNewBody;
    return true;
}

void DYNController::DestroyODEBodyAndGeoms()
{
    if (pBody == nullptr)
        return;
    dGeomID geom = dBodyGetFirstGeom(pBody);
    while (geom != nullptr) {
        dGeomID next = dBodyGetNextGeom(geom);
        dGeomDestroy(geom);
        geom = next;
    }
    dBodyDestroy(pBody);
    pBody = nullptr;
}

void DYNController::DestroyBody(bool resetType, bool removeJoints, bool clearParts)
{
    if (removeJoints)
        RemoveAllJoints();
    DestroyODEBodyAndGeoms();
    if (clearParts) {
        aCompositeGeoms.RemoveAll(true, true);
        vCompositeCenter.SetNull();
    }
    if (resetType)
        iBodyType = kBodyTypeNone;
}

bool DYNController::IsBodyEnabled() const { return pBody != nullptr && dBodyIsEnabled(pBody) != 0; }

void DYNController::ApplyGeomCollisionBits()
{
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        dGeomSetCategoryBits(geom, oCollisionCategory.GetBits());
        dGeomSetCollideBits(geom, oCollisionMask.GetBits());
    }
}

bool DYNController::CreateODEBody(dxWorld *world, dxSpace *space)
{
    if (!HasNewlyCreatedBody())
        return false;
    iPendingChanges &= ~kChangeNewBody;
    if (pBody != nullptr || iBodyType == kBodyTypeNone || world == nullptr)
        return false;
    pBody = dBodyCreate(world);
    if (pBody == nullptr)
        return false;
    dBodySetPosition(pBody, 0.0, 0.0, 0.0);
    dBodySetForce(pBody, 0.0, 0.0, 0.0);
    dBodySetTorque(pBody, 0.0, 0.0, 0.0);
    dBodySetLinearVel(pBody, 0.0, 0.0, 0.0);
    dBodySetAngularVel(pBody, 0.0, 0.0, 0.0);
    dBodySetMaxAngularSpeed(pBody, 999.0);
    dBodySetData(pBody, this);

    bool const kinematicMass = fMass == kKinematicMass;
    float m = kinematicMass ? 1.0f : fMass;
    if (m < kDYNControllerMinODEMass)
        m = kDYNControllerMinODEMass;
    Vector3 const &p = vBodyParameters;
    switch (iBodyType) {
    case kBodyTypeSphere:
        dMassSetSphereTotal(pMass, m, p.x);
        break;
    case kBodyTypeBox:
        dMassSetBoxTotal(pMass, m, p.x, p.y, p.z);
        break;
    case kBodyTypeCapsule:
        dMassSetCapsuleTotal(pMass, m, int(p.z) + 1, p.x, p.y);
        break;
    default: {
        dMassSetZero(pMass);
        for (uint32_t i = 0; i < aCompositeGeoms.GetCount(); ++i) {
            Geom const &part = aCompositeGeoms[i];
            dMass piece;
            if (part.iKind == kBodyTypeSphere)
                dMassSetSphere(&piece, 1.0, part.vParameters.x);
            else if (part.iKind == kBodyTypeBox)
                dMassSetBoxTotal(&piece, part.vParameters.x * part.vParameters.y * part.vParameters.z,
                                 part.vParameters.x, part.vParameters.y, part.vParameters.z);
            else
                dMassSetCapsule(&piece, 1.0, int(part.vParameters.z) + 1, part.vParameters.x,
                                part.vParameters.y);
            dMassTranslate(&piece, part.vOffset.x, part.vOffset.y, part.vOffset.z);
            dMassAdd(pMass, &piece);
        }
        vCompositeCenter.Set(float(pMass->c[0]), float(pMass->c[1]), float(pMass->c[2]));
        dMassTranslate(pMass, -pMass->c[0], -pMass->c[1], -pMass->c[2]);
        if (pMass->mass > 0.0)
            dMassAdjust(pMass, m);
        break;
    }
    }
    dBodySetMass(pBody, pMass);
    if (kinematicMass || IsKinematic())
        dBodySetKinematic(pBody);

    auto attach = [this](dGeomID geom) {
        if (geom == nullptr)
            return geom;
        dGeomSetBody(geom, pBody);
        dGeomSetData(geom, pObject);
        return geom;
    };
    switch (iBodyType) {
    case kBodyTypeSphere:
        attach(dCreateSphere(space, p.x));
        break;
    case kBodyTypeBox:
        attach(dCreateBox(space, p.x, p.y, p.z));
        break;
    case kBodyTypeCapsule:
        if (dGeomID geom = attach(dCreateCapsule(space, p.x, p.y)))
            DYNControllerTurnCapsule(geom, p.z);
        break;
    default:
        for (uint32_t i = 0; i < aCompositeGeoms.GetCount(); ++i) {
            Geom const &part = aCompositeGeoms[i];
            Vector3 const &q = part.vParameters;
            dGeomID geom = nullptr;
            if (part.iKind == kBodyTypeSphere)
                geom = attach(dCreateSphere(space, q.x));
            else if (part.iKind == kBodyTypeBox)
                geom = attach(dCreateBox(space, q.x, q.y, q.z));
            else if ((geom = attach(dCreateCapsule(space, q.x, q.y))) != nullptr)
                DYNControllerTurnCapsule(geom, q.z);
            if (geom != nullptr) {
                Vector3 const at = part.vOffset - vCompositeCenter;
                dGeomSetOffsetPosition(geom, at.x, at.y, at.z);
            }
        }
        break;
    }
    ApplyGeomCollisionBits();
    bBodyIsNew = true;
    UpdateODETransform();
    // A body built later than the first frame must still take the whole
    // description (options, damping, idle state), not only what changed since.
    iPendingChanges |= kChangeDefault;
    return true;
}

// ---------------------------------------------------------------------------
// Settings

void DYNController::SetMass(float mass)
{
    if (mass == kKinematicMass) {
        if (!IsKinematic()) {
            iOptions |= kOptionKinematic;
            iPendingChanges |= kChangeKinematic;
        }
        return;
    }
    fMass = DYNControllerNonNegative(mass);
    iPendingChanges |= kChangeMass;
    if (IsKinematic()) {
        iOptions &= uint16_t(~kOptionKinematic);
        iPendingChanges |= kChangeKinematic;
    }
}

void DYNController::SetKinematic(bool on)
{
    if (on == IsKinematic())
        return;
    SetOption(kOptionKinematic, on, kChangeKinematic);
}

void DYNController::SetFriction(float value)
{
    StoreSetting(fFriction, DYNControllerNonNegative(value), kChangeFriction);
}

void DYNController::SetSoftness(float value)
{
    StoreSetting(fSoftness, DYNControllerNonNegative(value), kChangeSoftness);
}

void DYNController::SetBounce(float value)
{
    StoreSetting(fBounce, DYNControllerNonNegative(value), kChangeBounce);
}

void DYNController::SetBounceThreshold(float value)
{
    StoreSetting(fBounceThreshold, DYNControllerNonNegative(value), kChangeBounceThreshold);
}

void DYNController::SetLinearDamping(float x, float y, float z)
{
    vLinearDamping.Set(DYNControllerNonNegative(x), DYNControllerNonNegative(y), DYNControllerNonNegative(z));
    iPendingChanges |= kChangeLinearDamping;
}

void DYNController::SetAngularDamping(float x, float y, float z)
{
    vAngularDamping.Set(DYNControllerNonNegative(x), DYNControllerNonNegative(y),
                        DYNControllerNonNegative(z));
    iPendingChanges |= kChangeAngularDamping;
}

void DYNController::SetLinearVelocityLimit(float value)
{
    StoreSetting(fLinearVelocityLimit, DYNControllerNonNegative(value), kChangeLinearVelocityLimit);
}

void DYNController::SetAngularVelocityLimit(float value)
{
    StoreSetting(fAngularVelocityLimit, DYNControllerNonNegative(value), kChangeAngularVelocityLimit);
}

void DYNController::SetAutoIdleLinearThreshold(float value)
{
    StoreSetting(fAutoIdleLinearThreshold, value, kChangeAutoIdleLinearThreshold);
}

void DYNController::SetAutoIdleAngularThreshold(float value)
{
    StoreSetting(fAutoIdleAngularThreshold, value, kChangeAutoIdleAngularThreshold);
}

void DYNController::SetAutoIdleTime(float value) { StoreSetting(fAutoIdleTime, value, kChangeAutoIdleTime); }

void DYNController::SetGuardBox(Box const &box)
{
    oGuardBox = box;
    iPendingChanges |= kChangeGuardBox;
}

void DYNController::SetCollisionCategory(BitField16 category)
{
    oCollisionCategory = category;
    iPendingChanges |= kChangeCollisionBits;
}

void DYNController::SetCollisionMask(BitField16 mask)
{
    oCollisionMask = mask;
    iPendingChanges |= kChangeCollisionBits;
}

void DYNController::SetLinearVelocity(Vector3 const &velocity)
{
    vLinearVelocity = velocity;
    iPendingChanges |= kChangeLinearVelocity;
}

void DYNController::SetAngularVelocity(Vector3 const &velocity)
{
    vAngularVelocity = velocity;
    iPendingChanges |= kChangeAngularVelocity;
}

void DYNController::AddCurrentContact(Contact const &contact) { aCurrentContacts.Add(contact); }

// ---------------------------------------------------------------------------
// Steps

void DYNController::UpdateBeforeODE(float dt)
{
    // A moved object alone is handled by the placement below.
    if (pBody != nullptr && (iPendingChanges & ~kChangeObjectMoved) != 0) {
        uint32_t &c = iPendingChanges;
        auto take = [&c](uint32_t bit) {
            bool const had = (c & bit) != 0;
            c &= ~bit;
            return had;
        };
        if (take(kChangeAutoIdle)) {
            if (UseAutoIdle())
                dBodySetAutoDisableFlag(pBody, 1);
            else {
                dBodySetAutoDisableFlag(pBody, 0);
                dBodyEnable(pBody);
                dWorldID world = dBodyGetWorld(pBody);
                dBodySetAutoDisableTime(pBody, dWorldGetAutoDisableTime(world));
                dBodySetAutoDisableSteps(pBody, dWorldGetAutoDisableSteps(world));
                dBodySetAutoDisableAverageSamplesCount(pBody, dWorldGetAutoDisableAverageSamplesCount(world));
            }
        }
        if (take(kChangeAutoIdleLinearThreshold))
            dBodySetAutoDisableLinearThreshold(pBody, fAutoIdleLinearThreshold);
        if (take(kChangeAutoIdleAngularThreshold))
            dBodySetAutoDisableAngularThreshold(pBody, fAutoIdleAngularThreshold);
        take(kChangeLinearVelocityLimit);
        if (take(kChangeAngularVelocityLimit))
            dBodySetMaxAngularSpeed(pBody, UseRotations() ? fAngularVelocityLimit : 0.0);
        if (take(kChangeAutoIdleTime))
            dBodySetAutoDisableTime(pBody, fAutoIdleTime);
        if (take(kChangeCollisions))
            for (dGeomID geom = dBodyGetFirstGeom(pBody); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
                if (UseCollisions())
                    dGeomEnable(geom);
                else
                    dGeomDisable(geom);
            }
        if (take(kChangeCollisionBits))
            ApplyGeomCollisionBits();
        if (take(kChangeGravity))
            dBodySetGravityMode(pBody, UseGravity() ? 1 : 0);
        if (take(kChangeRotations)) {
            dBodySetGyroscopicMode(pBody, UseRotations() ? 1 : 0);
            dBodySetMaxAngularSpeed(pBody, UseRotations() ? fAngularVelocityLimit : 0.0);
        }
        if (take(kChangeLinearVelocity)) {
            if (UseDynamics() && !vLinearVelocity.IsNull())
                dBodyEnable(pBody);
            dBodySetLinearVel(pBody, vLinearVelocity.x, vLinearVelocity.y, vLinearVelocity.z);
        }
        if (take(kChangeAngularVelocity)) {
            if (UseDynamics() && !vAngularVelocity.IsNull())
                dBodyEnable(pBody);
            dBodySetAngularVel(pBody, vAngularVelocity.x, vAngularVelocity.y, vAngularVelocity.z);
        }
        if (take(kChangeMass) && fMass < kKinematicMass) {
            dMassAdjust(pMass, fMass < kDYNControllerMinODEMass ? kDYNControllerMinODEMass : fMass);
            dBodySetMass(pBody, pMass);
            c |= kChangeDynamics;
        }
        if (take(kChangeKinematic)) {
            if (IsKinematic())
                dBodySetKinematic(pBody);
            else
                dBodySetDynamic(pBody);
            c |= kChangeDynamics;
        }
        if (take(kChangeDynamics)) {
            if (UseDynamics()) {
                dBodyEnable(pBody);
                if (!IsKinematic())
                    dBodySetDynamic(pBody);
            } else {
                dBodyDisable(pBody);
                dBodySetKinematic(pBody);
            }
        }
        if (take(kChangeIdle)) {
            if (!UseDynamics() || IsIdle())
                dBodyDisable(pBody);
            else
                dBodyEnable(pBody);
        }
    }
    if (pBody != nullptr) {
        UpdateODETransform();
        iPendingChanges &= ~kChangeObjectMoved;
        ApplyJointParameters();
        UpdateWheelAxes();
    }
    fTimeSinceLastCollision += dt;
    aCurrentContacts.RemoveAll(false, true);
    aLastContacts.RemoveAll(false, true);
}

void DYNController::StepBeforeODE(float step)
{
    if (pBody != nullptr) {
        if (UseDynamics()) {
            float const w = 1.0f / (1.0f + float(iSkippedFrames));
            Vector3 const force = vPulseForce / step + vConstantForce * w;
            Vector3 const torque = vPulseTorque / step + vConstantTorque * w;
            if (force.Length() >= 1e-6f || torque.Length() >= 1e-6f) {
                dBodyEnable(pBody);
                dBodySetForce(pBody, force.x, force.y, force.z);
                dBodySetTorque(pBody, torque.x, torque.y, torque.z);
            }
            UpdateWheelAxes();
        } else {
            dBodySetForce(pBody, 0.0, 0.0, 0.0);
            dBodySetTorque(pBody, 0.0, 0.0, 0.0);
            dBodySetLinearVel(pBody, 0.0, 0.0, 0.0);
            dBodySetAngularVel(pBody, 0.0, 0.0, 0.0);
        }
    }
    vPulseForce.SetNull();
    vPulseTorque.SetNull();
    iSkippedFrames = 0;
    aCurrentContacts.RemoveAll(false, true);
}

void DYNController::StepAfterODE(float step)
{
    if (pBody != nullptr)
        iOptions =
            dBodyIsEnabled(pBody) ? uint16_t(iOptions & ~kOptionIdle) : uint16_t(iOptions | kOptionIdle);
    if (pBody == nullptr || !UseDynamics() || !IsBodyEnabled()) {
        vLinearVelocity.SetNull();
        vAngularVelocity.SetNull();
    } else {
        vLinearVelocity = DYNControllerToVector(dBodyGetLinearVel(pBody));
        if (UseRotations())
            vAngularVelocity = DYNControllerToVector(dBodyGetAngularVel(pBody));
        auto damp = [step](Vector3 &velocity, Vector3 const &damping) {
            if (damping.x <= 1e-6f && damping.y <= 1e-6f && damping.z <= 1e-6f)
                return false;
            velocity.x *= Math::Clamp(1.0f - damping.x * step, 0.0f, 1.0f);
            velocity.y *= Math::Clamp(1.0f - damping.y * step, 0.0f, 1.0f);
            velocity.z *= Math::Clamp(1.0f - damping.z * step, 0.0f, 1.0f);
            return true;
        };
        if (damp(vLinearVelocity, vLinearDamping))
            dBodySetLinearVel(pBody, vLinearVelocity.x, vLinearVelocity.y, vLinearVelocity.z);
        if (damp(vAngularVelocity, vAngularDamping))
            dBodySetAngularVel(pBody, vAngularVelocity.x, vAngularVelocity.y, vAngularVelocity.z);
        if (fLinearVelocityLimit < kNoLinearVelocityLimit) {
            float const speed = vLinearVelocity.Length();
            if (speed > fLinearVelocityLimit) {
                vLinearVelocity *= fLinearVelocityLimit / speed;
                dBodySetLinearVel(pBody, vLinearVelocity.x, vLinearVelocity.y, vLinearVelocity.z);
            }
        }
        if (UseGuardBox()) {
            Vector3 position = DYNControllerToVector(dBodyGetPosition(pBody));
            Vector3 velocity = vLinearVelocity;
            bool clamped = false;
            for (int axis = 0; axis < 3; ++axis) {
                float const lo = oGuardBox.GetMin()[axis], hi = oGuardBox.GetMax()[axis];
                float &value = position[axis];
                if (value < lo || value > hi) {
                    value = value < lo ? lo : hi;
                    velocity[axis] = 0.0f;
                    clamped = true;
                }
            }
            if (clamped) {
                // The field follows the body, so that readers see the stop.
                vLinearVelocity = velocity;
                dBodySetPosition(pBody, position.x, position.y, position.z);
                dBodySetLinearVel(pBody, velocity.x, velocity.y, velocity.z);
            }
        }
        ComputeNextStepTransform();
    }
    if (!aCurrentContacts.IsEmpty()) {
        aLastContacts.Copy(aCurrentContacts);
        aCurrentContacts.RemoveAll(false, true);
    }
}

void DYNController::ComputeNextStepTransform()
{
    if (pObject == nullptr)
        return;
    Transform const &transform = pObject->GetTransform();
    if (pBody == nullptr || !UseDynamics() || !IsBodyEnabled()) {
        vNextPosition = transform.GetTranslation(Transform::kSpaceGlobal);
        qNextRotation = transform.GetRotation(Transform::kSpaceGlobal);
        return;
    }
    vPreviousPosition = vNextPosition;
    qPreviousRotation = qNextRotation;
    if (UseRotations()) {
        dReal const *q = dBodyGetQuaternion(pBody);
        double const wxyz[4] = {q[0], q[1], q[2], q[3]};
        qNextRotation = SceneDynamicsManager::FromODEQuaternion(wxyz);
    } else
        qNextRotation = transform.GetRotation(Transform::kSpaceGlobal);
    vNextPosition = DYNControllerToVector(dBodyGetPosition(pBody)) - GetBodyCenterOffset();
}

void DYNController::ComputeCurrentTransform(float alpha)
{
    if (pBody == nullptr || !UseDynamics() || !IsBodyEnabled() || pObject == nullptr) {
        vCurrentPosition = vNextPosition;
        qCurrentRotation = qNextRotation;
        return;
    }
    Transform &transform = pObject->GetTransform();
    if (UseRotations()) {
        qCurrentRotation.Slerp(qPreviousRotation, qNextRotation, alpha);
        transform.SetRotation(qCurrentRotation, Transform::kSpaceGlobal);
    } else
        qCurrentRotation = qNextRotation;
    vCurrentPosition = vPreviousPosition + (vNextPosition - vPreviousPosition) * alpha;
    transform.SetTranslation(vCurrentPosition, Transform::kSpaceGlobal);
}

void DYNController::UpdateAfterODE(float alpha)
{
    ComputeCurrentTransform(alpha);
    ClearConstantForces();
    iPendingChanges = 0;
}

// ---------------------------------------------------------------------------
// Life cycle

bool DYNController::Reinit()
{
    vLinearVelocity.SetNull();
    vAngularVelocity.SetNull();
    vPulseForce.SetNull();
    vPulseTorque.SetNull();
    ClearConstantForces();
    vPreviousPosition.SetNull();
    vNextPosition.SetNull();
    vCurrentPosition.SetNull();
    qPreviousRotation.SetNeutral();
    qNextRotation.SetNeutral();
    qCurrentRotation.SetNeutral();
    iPendingChanges = kChangeAll;
    iSkippedFrames = 0;
    aCurrentContacts.RemoveAll(false, true);
    aLastContacts.RemoveAll(false, true);
    // Out of every scene the joints have no world; they go, and with them
    // the references they hold (two objects joined both ways would otherwise
    // keep each other alive).
    if (pObject != nullptr && pObject->GetScene() == nullptr)
        RemoveAllJoints();
    DestroyODEJoints();
    DestroyODEBodyAndGeoms();
    return true;
}

bool DYNController::Copy(DYNController const *source)
{
    if (source == nullptr)
        return false;
    iBodyType = source->iBodyType;
    vBodyParameters = source->vBodyParameters;
    vBodyOffset = source->vBodyOffset;
    iOptions = source->iOptions;
    oCollisionCategory = source->oCollisionCategory;
    oCollisionMask = source->oCollisionMask;
    fMass = source->fMass;
    fFriction = source->fFriction;
    fSoftness = source->fSoftness;
    fBounce = source->fBounce;
    fBounceThreshold = source->fBounceThreshold;
    vLinearDamping = source->vLinearDamping;
    vAngularDamping = source->vAngularDamping;
    fLinearVelocityLimit = source->fLinearVelocityLimit;
    fAngularVelocityLimit = source->fAngularVelocityLimit;
    fAutoIdleLinearThreshold = source->fAutoIdleLinearThreshold;
    fAutoIdleAngularThreshold = source->fAutoIdleAngularThreshold;
    fAutoIdleTime = source->fAutoIdleTime;
    oGuardBox = source->oGuardBox;
    aCompositeGeoms.Copy(source->aCompositeGeoms);
    vCompositeCenter = source->vCompositeCenter;
    iPendingChanges = kChangeAll;
    return true;
}

bool DYNController::Load(File &file, unsigned char version)
{
    DestroyBody();
    if (!file.BeginReadSection())
        return false;
    if (version <= 30) {
        file.EndReadSection();
        return true;
    }
    uint8_t type = 0;
    file >> type >> vBodyParameters;
    iBodyType = type <= uint8_t(kBodyTypeComposite) ? type : uint8_t(kBodyTypeNone);
    if (type == kBodyTypeComposite) {
        unsigned short count = 0;
        file >> count;
        for (uint32_t i = 0; i < count; ++i) {
            if (!file.BeginReadSection())
                break;
            Geom part;
            unsigned short reserved = 0;
            file >> part.iKind >> reserved >> part.vParameters >> part.vOffset;
            part.iReserved = reserved;
            file.EndReadSection();
            if (part.iKind >= kBodyTypeSphere && part.iKind <= kBodyTypeCapsule)
                aCompositeGeoms.Add(part);
        }
    }
    Vector3 reserved;
    unsigned short options = 0;
    float linear[3], angular[3];
    Vector3 guardMin, guardMax;
    file >> vBodyOffset >> reserved >> options;
    file >> fMass >> fFriction >> fSoftness >> fBounce >> fBounceThreshold;
    file >> linear[0] >> linear[1] >> linear[2] >> angular[0] >> angular[1] >> angular[2];
    file >> fLinearVelocityLimit >> fAutoIdleLinearThreshold >> fAutoIdleAngularThreshold >> fAutoIdleTime;
    file >> guardMin >> guardMax;
    vLinearDamping.Set(linear[0], linear[1], linear[2]);
    vAngularDamping.Set(angular[0], angular[1], angular[2]);
    oGuardBox = Box(guardMin, guardMax);
    iOptions = options;
    if (version > 49) {
        unsigned short category = 1, mask = 1;
        file >> category >> mask;
        oCollisionCategory.SetBits(category);
        oCollisionMask.SetBits(mask);
    }
    if (fMass == kKinematicMass)
        iOptions |= kOptionKinematic;
    file.EndReadSection();
    iPendingChanges = kChangeAll;
    if (iBodyType == kBodyTypeComposite && aCompositeGeoms.IsEmpty())
        iPendingChanges &= ~kChangeNewBody;
    return true;
}

bool DYNController::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    file << (unsigned char)iBodyType << vBodyParameters;
    if (iBodyType == kBodyTypeComposite) {
        file << (unsigned short)aCompositeGeoms.GetCount();
        for (uint32_t i = 0; i < aCompositeGeoms.GetCount(); ++i) {
            Geom const &part = aCompositeGeoms[i];
            file.BeginWriteSection();
            file << (unsigned char)part.iKind << (unsigned short)part.iReserved << part.vParameters
                 << part.vOffset;
            file.EndWriteSection();
        }
    }
    file << vBodyOffset << Vector3(0.0f, 0.0f, 0.0f) << (unsigned short)iOptions;
    file << fMass << fFriction << fSoftness << fBounce << fBounceThreshold;
    file << vLinearDamping << vAngularDamping << fLinearVelocityLimit;
    file << fAutoIdleLinearThreshold << fAutoIdleAngularThreshold << fAutoIdleTime;
    file << oGuardBox.GetMin() << oGuardBox.GetMax();
    file << (unsigned short)oCollisionCategory.GetBits() << (unsigned short)oCollisionMask.GetBits();
    return file.EndWriteSection();
}

} // namespace Tovarin::EngineCore
