// Joints of a dynamics controller: descriptions kept by identifier, built in
// the library once both bodies exist.
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "object/Object.h"
#include "object/controllers/DYNController.h"
#include "scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cmath>
#include <limits>

namespace Tovarin::EngineCore {

namespace {

constexpr float kDYNJointInfinity = std::numeric_limits<float>::infinity();
constexpr float kDYNJointMaxAngle = 3.1415927f;
constexpr float kDYNJointSmallestAxis = 1e-6f;
// Below this sine of their angle, two axes count as parallel.
constexpr float kDYNJointParallelSine = 1e-4f;
// An axis turned into the world may come out too short for the library to
// normalise (it stops the process on one it cannot): shorter than this it
// names no direction.
constexpr float kDYNJointShortestAxis = 1e-6f;

void DYNJointSetVector(float *parameters, uint32_t at, Vector3 const &v)
{
    parameters[at] = v.x;
    parameters[at + 1] = v.y;
    parameters[at + 2] = v.z;
}

Vector3 DYNJointGetVector(float const *parameters, uint32_t at)
{
    return Vector3(parameters[at], parameters[at + 1], parameters[at + 2]);
}

// One angle limit block: min, max, ERP, CFM.
void DYNJointSetLimitDefaults(float *parameters, uint32_t at)
{
    parameters[at] = -kDYNJointInfinity;
    parameters[at + 1] = kDYNJointInfinity;
    parameters[at + 2] = 0.5f;
    parameters[at + 3] = 0.01f;
}

} // namespace

// A stopped body is no body to join: joints to it wait until it is built again.
dxBody *DYNController::GetBodyOf(Object *object)
{
    DYNController *controller = object != nullptr ? object->GetDYNController() : nullptr;
    return controller != nullptr && !controller->bStopped ? controller->pBody : nullptr;
}

DYNController *DYNController::GetControllerOf(Object *object) const
{
    return object != nullptr ? object->GetDYNController() : nullptr;
}

bool DYNController::CreateJoint(uint32_t id, Object *other, JointType type)
{
    // A body cannot be jointed to itself.
    if (iBodyType == kBodyTypeNone || hJoints.Contains(id) || (other != nullptr && other == pObject))
        return false;
    // The library stops the process on a wheel joint held by one body.
    if (type == kJointTypeHinge2 && other == nullptr) {
        Log::WarningF(LogCategory::kDebug,
                      "Object %u: dynamics hinge2 joint refused: it needs another object", GetObjectID());
        return false;
    }
    Joint joint;
    joint.iType = type;
    joint.bChanged = 1;
    joint.pOther = other;
    float *p = joint.aParameters;

    Vector3 own(0.0f, 0.0f, 0.0f), midpoint(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), side(1.0f, 0.0f, 0.0f);
    Vector3 toOther(0.0f, 1.0f, 0.0f);
    if (pObject != nullptr) {
        Transform const &transform = pObject->GetTransform();
        Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
        own = position;
        midpoint = position;
        if (other != nullptr) {
            Vector3 const otherPosition = other->GetTransform().GetTranslation(Transform::kSpaceGlobal);
            midpoint = (position + otherPosition) * 0.5f;
            Vector3 const d = otherPosition - position;
            toOther = d.IsNull() ? Vector3(0.0f, 1.0f, 0.0f) : GlobalToLocalTurn(pObject, d.Normalized());
        }
        transform.GlobalToLocal(own, true, true, false, true);
        transform.GlobalToLocal(midpoint, true, true, false, true);
        up = GlobalToLocalTurn(pObject, up);
        side = GlobalToLocalTurn(pObject, side);
    }
    switch (type) {
    case kJointTypeBall:
        DYNJointSetVector(p, 0, own);
        break;
    case kJointTypeHinge:
        DYNJointSetVector(p, 0, own);
        DYNJointSetVector(p, 3, up);
        DYNJointSetLimitDefaults(p, 6);
        break;
    case kJointTypeHinge2:
        DYNJointSetVector(p, 0, midpoint);
        DYNJointSetVector(p, 3, up);
        DYNJointSetVector(p, 6, side);
        p[9] = 0.5f;
        p[10] = 0.0f;
        DYNJointSetLimitDefaults(p, 11);
        p[15] = 0.0f;
        p[16] = 0.0f;
        break;
    case kJointTypeSlider:
        DYNJointSetVector(p, 0, toOther);
        DYNJointSetLimitDefaults(p, 3);
        p[7] = 0.0f;
        break;
    case kJointTypeUniversal:
        DYNJointSetVector(p, 0, midpoint);
        DYNJointSetVector(p, 3, up);
        DYNJointSetVector(p, 6, side);
        DYNJointSetLimitDefaults(p, 9);
        DYNJointSetLimitDefaults(p, 13);
        break;
    }
    if (!hJoints.Add(id, joint))
        return false;
    // The joint holds the other object, so that it can always ask it for its
    // body, even after the object left its scene.
    if (other != nullptr)
        other->AddRef();
    iPendingChanges |= kChangeNewJoint;
    return true;
}

DYNController::Joint *DYNController::GetJointOfType(uint32_t id, JointType type)
{
    Joint *joint = hJoints.Get(id);
    return joint != nullptr && joint->iType == type ? joint : nullptr;
}

void DYNController::SetJointVector(uint32_t id, JointType type, uint32_t at, Vector3 const &v)
{
    if (RefuseNonFinite("joint anchor or axis", {v.x, v.y, v.z}))
        return;
    if (Joint *joint = GetJointOfType(id, type)) {
        DYNJointSetVector(joint->aParameters, at, v);
        joint->bChanged = 1;
    }
}

void DYNController::SetJointAxis(uint32_t id, JointType type, uint32_t at, Vector3 const &v)
{
    // A zero axis gives the library no direction: the axis stays as it was.
    if (v.Length() >= kDYNJointSmallestAxis)
        SetJointVector(id, type, at, v);
}

void DYNController::SetJointValue(uint32_t id, JointType type, uint32_t at, float v)
{
    if (RefuseNonFinite("joint parameter", {v}))
        return;
    if (Joint *joint = GetJointOfType(id, type)) {
        joint->aParameters[at] = v;
        joint->bChanged = 1;
    }
}

// An infinite stop is the library's "no stop": only a value that is not a
// number is refused.
void DYNController::SetJointStop(uint32_t id, JointType type, uint32_t at, float v)
{
    if (std::isnan(v)) {
        RefuseNonFinite("joint limit", {v});
        return;
    }
    if (Joint *joint = GetJointOfType(id, type)) {
        joint->aParameters[at] = v;
        joint->bChanged = 1;
    }
}

void DYNController::SetJointAngle(uint32_t id, JointType type, uint32_t at, float v)
{
    SetJointStop(id, type, at, std::isnan(v) ? v : Math::Clamp(v, -kDYNJointMaxAngle, kDYNJointMaxAngle));
}

void DYNController::SetJointFactor(uint32_t id, JointType type, uint32_t at, float v)
{
    if (std::isfinite(v))
        v = Math::Clamp(v, 0.0f, 1.0f);
    SetJointValue(id, type, at, v);
}

Vector3 DYNController::GetJointVectorAt(uint32_t i, uint32_t at) const
{
    return DYNJointGetVector(hJoints.GetAt(i)->aParameters, at);
}

void DYNController::RemoveJoint(uint32_t id)
{
    if (Joint *joint = hJoints.Get(id)) {
        if (joint->pODEJoint != nullptr)
            dJointDestroy(joint->pODEJoint);
        Object *other = joint->pOther;
        hJoints.Remove(id);
        if (other != nullptr)
            other->Release();
    }
}

void DYNController::RemoveAllJoints()
{
    while (!hJoints.IsEmpty())
        RemoveJoint(*hJoints.GetKeyAt(0));
}

void DYNController::ForgetObject(Object const *object)
{
    if (object == nullptr)
        return;
    for (uint32_t i = hJoints.GetCount(); i-- > 0;)
        if (hJoints.GetAt(i)->pOther == object)
            RemoveJoint(*hJoints.GetKeyAt(i));
    for (Array<Contact> *contacts : {&aCurrentContacts, &aLastContacts})
        for (uint32_t i = 0; i < contacts->GetCount(); ++i)
            if ((*contacts)[i].pOther == object)
                (*contacts)[i].pOther = nullptr;
}

void DYNController::DestroyODEJoints()
{
    bJointsWaiting = !hJoints.IsEmpty();
    for (uint32_t i = 0; i < hJoints.GetCount(); ++i) {
        Joint *joint = hJoints.GetAt(i);
        if (joint->pODEJoint != nullptr) {
            dJointDestroy(joint->pODEJoint);
            joint->pODEJoint = nullptr;
        }
        joint->bChanged = 1;
    }
}

bool DYNController::CreateODEJoints(dxWorld *world, dxSpace *)
{
    if (!HasNewlyCreatedJoint())
        return false;
    iPendingChanges &= ~kChangeNewJoint;
    bJointsWaiting = false;
    UpdateODETransform();
    bool built = false;
    for (uint32_t i = 0; i < hJoints.GetCount(); ++i) {
        Joint *joint = hJoints.GetAt(i);
        if (joint->pODEJoint != nullptr)
            continue;
        if (BuildODEJoint(*joint, world))
            built = true;
        else
            bJointsWaiting = true;
    }
    return built;
}

dxBody *DYNController::GetJointOtherBody(Joint const &joint, dxWorld *world) const
{
    dBodyID body = GetBodyOf(joint.pOther);
    // A body of another scene's world cannot be joined to this one.
    if (body == nullptr || joint.pOther->GetScene() != pObject->GetScene() || dBodyGetWorld(body) != world)
        return nullptr;
    return body;
}

bool DYNController::BuildODEJoint(Joint &joint, dxWorld *world)
{
    // Both bodies must be there: a joint made with one of them missing
    // would hold the wrong bodies for good.
    if (pBody == nullptr || bStopped || pObject == nullptr || world == nullptr)
        return false;
    dBodyID otherBody = nullptr;
    if (joint.pOther != nullptr) {
        otherBody = GetJointOtherBody(joint, world);
        if (otherBody == nullptr)
            return false;
        GetControllerOf(joint.pOther)->UpdateODETransform();
    }
    float const *p = joint.aParameters;
    Vector3 const position = pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    Vector3 const anchor = position + LocalToGlobalTurn(pObject, DYNJointGetVector(p, 0));
    Vector3 const axis0 = LocalToGlobalTurn(pObject, DYNJointGetVector(p, 0));
    Vector3 const axis1 = LocalToGlobalTurn(pObject, DYNJointGetVector(p, 3));
    Vector3 const axis2 = LocalToGlobalTurn(pObject, DYNJointGetVector(p, 6));
    bool const twoAxes = joint.iType == kJointTypeHinge2 || joint.iType == kJointTypeUniversal;
    // Turned into the world, a huge anchor or axis may leave the floats. The
    // slider has only its axis where the others keep their anchor, and the
    // second axis is only the two-axis joints'.
    bool const slider = joint.iType == kJointTypeSlider;
    if (!SceneDynamicsManager::IsFinite(slider ? axis0 : anchor) ||
        (joint.iType != kJointTypeBall && !slider && !SceneDynamicsManager::IsFinite(axis1)) ||
        (twoAxes && !SceneDynamicsManager::IsFinite(axis2))) {
        Log::WarningF(LogCategory::kDebug,
                      "Object %u: dynamics joint not built: its anchor or axis is not finite", GetObjectID());
        return false;
    }
    bool const oneAxis = joint.iType == kJointTypeHinge || twoAxes;
    if ((slider && !(axis0.Length() >= kDYNJointShortestAxis)) ||
        (oneAxis && !(axis1.Length() >= kDYNJointShortestAxis)) ||
        (twoAxes && !(axis2.Length() >= kDYNJointShortestAxis))) {
        Log::WarningF(LogCategory::kDebug, "Object %u: dynamics joint not built: an axis names no direction",
                      GetObjectID());
        return false;
    }
    // Two parallel axes define no second hinge: wait until a script turns one.
    if (twoAxes && !(axis1.Normalized().CrossProduct(axis2.Normalized()).Length() >= kDYNJointParallelSine))
        return false;
    dJointID made = nullptr;
    switch (joint.iType) {
    case kJointTypeBall:
        made = dJointCreateBall(world, nullptr);
        break;
    case kJointTypeHinge:
        made = dJointCreateHinge(world, nullptr);
        break;
    case kJointTypeHinge2:
        made = dJointCreateHinge2(world, nullptr);
        break;
    case kJointTypeSlider:
        made = dJointCreateSlider(world, nullptr);
        break;
    case kJointTypeUniversal:
        made = dJointCreateUniversal(world, nullptr);
        break;
    }
    if (made == nullptr)
        return false;
    if (twoAxes && otherBody != nullptr) {
        // On attaching, the library works with its default axes, one in each
        // body, and stops the process (wheel joint) or loses the joint's
        // turn (universal joint) where the bodies' turns make them exactly
        // parallel. Attached while the second body shares the first one's
        // turn, they cannot be; the given axes, set with the true turns
        // before the anchor (which the library works them out again from),
        // replace them.
        dReal const *const ownTurn = dBodyGetQuaternion(pBody);
        dReal const *const otherTurn = dBodyGetQuaternion(otherBody);
        dQuaternion const own = {ownTurn[0], ownTurn[1], ownTurn[2], ownTurn[3]};
        dQuaternion const others = {otherTurn[0], otherTurn[1], otherTurn[2], otherTurn[3]};
        dBodySetQuaternion(otherBody, own);
        dJointAttach(made, pBody, otherBody);
        dBodySetQuaternion(otherBody, others);
    } else {
        dJointAttach(made, pBody, otherBody);
    }
    switch (joint.iType) {
    case kJointTypeBall:
        dJointSetBallAnchor(made, anchor.x, anchor.y, anchor.z);
        break;
    case kJointTypeHinge:
        dJointSetHingeAnchor(made, anchor.x, anchor.y, anchor.z);
        dJointSetHingeAxis(made, axis1.x, axis1.y, axis1.z);
        break;
    case kJointTypeHinge2: {
        dReal const first[3] = {axis1.x, axis1.y, axis1.z};
        dReal const second[3] = {axis2.x, axis2.y, axis2.z};
        dJointSetHinge2Axes(made, first, second);
        dJointSetHinge2Anchor(made, anchor.x, anchor.y, anchor.z);
        if (otherBody != nullptr)
            dBodySetFiniteRotationMode(otherBody, 1);
        break;
    }
    case kJointTypeSlider:
        dJointSetSliderAxis(made, axis0.x, axis0.y, axis0.z);
        break;
    case kJointTypeUniversal:
        dJointSetUniversalAxis1(made, axis1.x, axis1.y, axis1.z);
        dJointSetUniversalAxis2(made, axis2.x, axis2.y, axis2.z);
        dJointSetUniversalAnchor(made, anchor.x, anchor.y, anchor.z);
        break;
    }
    joint.pODEJoint = made;
    joint.bChanged = 1;
    return true;
}

bool DYNController::JointHoldsItsBodies(Joint const &joint) const
{
    dxWorld *world = pBody != nullptr ? dBodyGetWorld(pBody) : nullptr;
    dBodyID const other = joint.pOther != nullptr ? GetJointOtherBody(joint, world) : nullptr;
    if (joint.pOther != nullptr && other == nullptr)
        return false;
    return dJointGetBody(joint.pODEJoint, 0) == pBody && dJointGetBody(joint.pODEJoint, 1) == other;
}

void DYNController::ApplyJointParameters()
{
    for (uint32_t i = 0; i < hJoints.GetCount(); ++i) {
        Joint *joint = hJoints.GetAt(i);
        if (joint->pODEJoint == nullptr)
            continue;
        // A body of the joint was destroyed or rebuilt: the joint is made
        // again once both bodies are there.
        if (!JointHoldsItsBodies(*joint)) {
            dJointDestroy(joint->pODEJoint);
            joint->pODEJoint = nullptr;
            joint->bChanged = 1;
            bJointsWaiting = true;
            continue;
        }
        if (!joint->bChanged)
            continue;
        dJointID j = joint->pODEJoint;
        float const *p = joint->aParameters;
        switch (joint->iType) {
        case kJointTypeHinge:
            dJointSetHingeParam(j, dParamLoStop, p[6]);
            dJointSetHingeParam(j, dParamHiStop, p[7]);
            dJointSetHingeParam(j, dParamLoStop, p[6]);
            dJointSetHingeParam(j, dParamStopERP, p[8]);
            dJointSetHingeParam(j, dParamStopCFM, p[9]);
            break;
        case kJointTypeHinge2:
            dJointSetHinge2Param(j, dParamLoStop, p[11]);
            dJointSetHinge2Param(j, dParamHiStop, p[12]);
            dJointSetHinge2Param(j, dParamLoStop, p[11]);
            dJointSetHinge2Param(j, dParamStopERP, p[13]);
            dJointSetHinge2Param(j, dParamStopCFM, p[14]);
            dJointSetHinge2Param(j, dParamSuspensionERP, p[9]);
            dJointSetHinge2Param(j, dParamSuspensionCFM, p[10]);
            dJointSetHinge2Param(j, dParamVel2, p[15]);
            dJointSetHinge2Param(j, dParamFMax2, p[16]);
            break;
        case kJointTypeSlider:
            dJointSetSliderParam(j, dParamLoStop, p[3]);
            dJointSetSliderParam(j, dParamHiStop, p[4]);
            dJointSetSliderParam(j, dParamLoStop, p[3]);
            dJointSetSliderParam(j, dParamStopERP, p[5]);
            dJointSetSliderParam(j, dParamStopCFM, p[6]);
            dJointSetSliderParam(j, dParamBounce, p[7]);
            break;
        case kJointTypeUniversal:
            dJointSetUniversalParam(j, dParamLoStop, p[9]);
            dJointSetUniversalParam(j, dParamHiStop, p[10]);
            dJointSetUniversalParam(j, dParamLoStop, p[9]);
            dJointSetUniversalParam(j, dParamStopERP, p[11]);
            dJointSetUniversalParam(j, dParamStopCFM, p[12]);
            dJointSetUniversalParam(j, dParamLoStop2, p[13]);
            dJointSetUniversalParam(j, dParamHiStop2, p[14]);
            dJointSetUniversalParam(j, dParamLoStop2, p[13]);
            dJointSetUniversalParam(j, dParamStopERP2, p[15]);
            dJointSetUniversalParam(j, dParamStopCFM2, p[16]);
            break;
        default:
            break;
        }
        joint->bChanged = 0;
    }
}

void DYNController::UpdateWheelAxes()
{
    for (uint32_t i = 0; i < hJoints.GetCount(); ++i) {
        Joint const *joint = hJoints.GetAt(i);
        if (joint->iType != kJointTypeHinge2 || joint->pODEJoint == nullptr)
            continue;
        dBodyID otherBody = GetBodyOf(joint->pOther);
        if (otherBody == nullptr)
            continue;
        dVector3 axis;
        dJointGetHinge2Axis2(joint->pODEJoint, axis);
        dBodySetFiniteRotationAxis(otherBody, axis[0], axis[1], axis[2]);
    }
}

} // namespace Tovarin::EngineCore
