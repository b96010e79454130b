/*
 * Ties one scene object to a rigid body of the ODE library and keeps the two poses in agreement.
 * Shape requests and settings are held as a plain description, and bits in iPendingChanges mark
 * what the library has yet to be told, so a description can exist without a body. CreateODEBody
 * builds the body and its geoms from that description, and UpdateBeforeODE later hands over the
 * marked changes and follows an object that was moved. StepBeforeODE and StepAfterODE enclose one
 * library step: the first applies the gathered forces, the second reads back, checks and limits
 * the result. UpdateAfterODE then places the object between the last two step poses and clears the
 * marks. Load and Save carry the description, while velocities, poses and contacts are run-time
 * state.
 */
#include "object/controllers/DYNController.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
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
// Nor an inertia that is not positive definite, which a sphere of radius 0
// or a box flat on two axes has: sizes reach it as at least this. A geom
// wider than the world could not be placed in it.
constexpr float kDYNControllerMinODESize = 1e-4f;
constexpr float kDYNControllerMaxODESize = SceneDynamicsManager::kWorldLimit;
// A turn handed to the library is made unit by it, which stops the process
// for a quaternion it cannot scale.
constexpr double kDYNControllerMinQuaternionNorm2 = 1e-6;

// Brings a stored size into the range the library is given. The sign is dropped first, so -2
// becomes 2; 0 becomes 1e-4, and infinity becomes the upper bound.
float DYNControllerODESize(float size)
{
    size = std::fabs(size);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also takes the minimum.
    if (!(size >= kDYNControllerMinODESize))
        return kDYNControllerMinODESize;
    return size < kDYNControllerMaxODESize ? size : kDYNControllerMaxODESize;
}

// A mass of 0, a negative one and NaN all fail the comparison and give 1e-4, while 75 passes
// unchanged. The result is above zero, which dMassAdjust depends on because it later divides by
// the current mass.
float DYNControllerODEMass(float mass)
{
    return mass >= kDYNControllerMinODEMass ? mass : kDYNControllerMinODEMass;
}

// Capsule axes 0 and 1 lie along X and Y, any other along Z.
int DYNControllerCapsuleDirection(float axis) { return axis == 0.0f ? 1 : (axis == 1.0f ? 2 : 3); }

// Checks that count values lie within plus or minus limit. The negated test makes NaN fail as well
// as infinity, so a true result means that each value is an ordinary number in range.
bool DYNControllerFinite(dReal const *v, int count, double limit)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(v[i]) <= limit))
            return false;
    return true;
}

// Tells whether a quaternion is long enough to be scaled to unit length. The four zeros give 0 and
// are refused, while (0, 0, 0, 0.01) gives 1e-4 and passes.
bool DYNControllerUsableTurn(Quaternion const &q)
{
    // The squares are summed in double: a float component of 1e30 would overflow when squared as a
    // float, but its square of 1e60 fits here. A sum that is not finite therefore comes from a
    // component that was not finite.
    double const x = q.x, y = q.y, z = q.z, w = q.w;
    double const norm2 = x * x + y * y + z * z + w * w;
    return std::isfinite(norm2) && norm2 >= kDYNControllerMinQuaternionNorm2;
}

// NaN is not below zero and would come through unchanged, so callers refuse non-finite values
// before they use this.
float DYNControllerNonNegative(float value) { return value < 0.0f ? 0.0f : value; }

Vector3 DYNControllerAbs(Vector3 const &v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Compares exactly, without tolerance: the smallest difference in size counts as a new shape.
bool DYNControllerSame(Vector3 const &a, Vector3 const &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The library's dReal may be float or double depending on how it was built; the engine's vectors
// hold float, so precision can be lost here.
Vector3 DYNControllerToVector(dReal const *v) { return Vector3(float(v[0]), float(v[1]), float(v[2])); }

// Turns a capsule geom from the library's Z axis to the body's axis.
void DYNControllerTurnCapsule(dGeomID geom, float axis)
{
    // A quarter turn about Y takes Z to X, and one about X takes Z to the negative Y direction,
    // which is the same for a capsule because its two ends are alike. Any other axis leaves the
    // geom along Z. The geom must already be attached to a body, since the library keeps offsets
    // only for attached geoms.
    dQuaternion q;
    if (axis == float(DYNController::kAxisX))
        dQFromAxisAndAngle(q, 0.0, 1.0, 0.0, M_PI / 2);
    else if (axis == float(DYNController::kAxisY))
        dQFromAxisAndAngle(q, 1.0, 0.0, 0.0, M_PI / 2);
    else
        return;
    dGeomSetOffsetQuaternion(geom, q);
}

} // namespace

// pMass lives as long as the controller, not as long as a body, so that a later change of mass can
// rescale the stored inertia without working out the shape again.
DYNController::DYNController() { Memory::New(pMass); }

DYNController::~DYNController()
{
    // The library body holds a pointer to this controller as its data, so it must not outlive it.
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
    // The vector passes through the object's own transform first and then, when rotation is
    // inherited, through the parent's. GlobalToLocalTurn goes the other way round, parent first.
    // Without an object both return the vector as it came.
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

// Gives the vector from the object's position to the body's origin, in global axes.
// UpdateODETransform adds it when it places the body and ComputeNextStepTransform subtracts it
// when it reads the body back, so both must use this same sum. For a composite it includes the
// centre of mass, because the library keeps a body's origin there.
Vector3 DYNController::GetBodyCenterOffset() const
{
    Vector3 offset = vBodyOffset;
    if (iBodyType == kBodyTypeComposite)
        offset += vCompositeCenter;
    return LocalToGlobalTurn(pObject, offset);
}

uint32_t DYNController::GetObjectID() const { return pObject != nullptr ? pObject->GetID() : 0; }

// Returns true when a value was refused, so a caller leaves its setting untouched on true. The
// first bad value is logged and ends the check; the rest are not looked at.
bool DYNController::RefuseNonFinite(char const *what, std::initializer_list<float> values) const
{
    for (float value : values)
        if (!std::isfinite(value)) {
            Log::WarningF(LogCategory::kDebug, "Object %u: dynamics %s refused: %g is not a finite number",
                          GetObjectID(), what, double(value));
            return true;
        }
    return false;
}

// Moves the body to where the object is, but only if something other than the simulation placed
// the object. A stopped body is left alone.
void DYNController::UpdateODETransform()
{
    if (pBody == nullptr || pObject == nullptr || bStopped)
        return;
    Transform const &transform = pObject->GetTransform();
    Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
    // vCurrentPosition is the position ComputeCurrentTransform last gave the object, so a
    // difference means the object was moved since. The tolerance absorbs rounding on the way
    // through the transforms: 5e-7 on an axis is ignored, 0.5 moves the body. Without this test
    // the blended pose shown on screen would be pushed back into the body each frame.
    Vector3 const d = position - vCurrentPosition;
    if (bBodyIsNew || std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f || std::fabs(d.z) > 1e-6f) {
        // The point checked is the body's own origin, offset included, since that is what the
        // library receives. An object inside the limits can still have its body stopped when the
        // offset carries it outside.
        Vector3 const at = position + GetBodyCenterOffset();
        if (!SceneDynamicsManager::IsWithinWorld(at)) {
            StopBody("its object was placed outside the dynamics world's limits");
            return;
        }
        dBodySetPosition(pBody, at.x, at.y, at.z);
        // All three positions are set together so that the next blend starts at the new place
        // instead of sweeping across from the old one. The rotations below are treated the same
        // way.
        vPreviousPosition = vNextPosition = vCurrentPosition = position;
    }
    Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
    Quaternion const &c = qCurrentRotation;
    if (bBodyIsNew || std::fabs(rotation.x - c.x) > 1e-6f || std::fabs(rotation.y - c.y) > 1e-6f ||
        std::fabs(rotation.z - c.z) > 1e-6f || std::fabs(rotation.w - c.w) > 1e-6f) {
        // Checked before the library sees it, because normalising a quaternion of almost no length
        // would end the process.
        if (!DYNControllerUsableTurn(rotation)) {
            StopBody("its object's rotation is not a turn");
            return;
        }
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
    if (RefuseNonFinite("sphere radius", {radius}))
        return;
    // Asking again for the same shape keeps the existing body along with its motion and joints.
    if (iBodyType == kBodyTypeSphere && vBodyParameters.x == radius)
        return;
    // Must come before the new type and size are stored, because DestroyBody can reset iBodyType.
    // The new body is not made here: kChangeNewBody asks for it, and CreateODEBody answers once a
    // world is at hand.
    DestroyBody();
    iBodyType = kBodyTypeSphere;
    vBodyParameters.x = std::fabs(radius);
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateBoxBody(Vector3 const &size)
{
    if (RefuseNonFinite("box size", {size.x, size.y, size.z}))
        return;
    if (iBodyType == kBodyTypeBox && DYNControllerSame(vBodyParameters, size))
        return;
    DestroyBody();
    iBodyType = kBodyTypeBox;
    vBodyParameters = DYNControllerAbs(size);
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateCapsuleBody(float radius, float length, unsigned char axis)
{
    if (RefuseNonFinite("capsule size", {radius, length}))
        return;
    if (iBodyType == kBodyTypeCapsule && vBodyParameters.x == radius && vBodyParameters.y == length &&
        vBodyParameters.z == float(axis))
        return;
    DestroyBody();
    iBodyType = kBodyTypeCapsule;
    // For a capsule the three parameters are radius, length and axis number, in that order.
    // SetODEMass, CreateODEBody and the composite parts all read them this way.
    vBodyParameters.Set(std::fabs(radius), std::fabs(length), float(axis));
    iPendingChanges |= kChangeNewBody;
}

void DYNController::CreateCompositeBody()
{
    // A controller that is already composite keeps the parts gathered so far. No new body is asked
    // for yet: parts are added first, and FinalizeCompositeBody then raises the request.
    if (iBodyType == kBodyTypeComposite)
        return;
    DestroyBody();
    iBodyType = kBodyTypeComposite;
}

bool DYNController::AddCompositeBodySphereGeom(Vector3 const &offset, float radius)
{
    // Parts are taken only between CreateCompositeBody and a change to another shape. The offset
    // must lie within the world because it becomes a geom position; the radius need only be
    // finite, as it is brought into range when the geom is made.
    if (iBodyType != kBodyTypeComposite ||
        RefuseNonFinite("composite sphere", {offset.x, offset.y, offset.z, radius}) ||
        RefuseOutsideWorld("composite part offset", offset))
        return false;
    Geom part;
    part.iKind = kBodyTypeSphere;
    part.vParameters.Set(std::fabs(radius), 0.0f, 0.0f);
    part.vOffset = offset;
    return aCompositeGeoms.Add(part) != Array<Geom>::kInvalidIndex;
}

bool DYNController::AddCompositeBodyBoxGeom(Vector3 const &offset, Vector3 const &size)
{
    if (iBodyType != kBodyTypeComposite ||
        RefuseNonFinite("composite box", {offset.x, offset.y, offset.z, size.x, size.y, size.z}) ||
        RefuseOutsideWorld("composite part offset", offset))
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
    if (iBodyType != kBodyTypeComposite ||
        RefuseNonFinite("composite capsule", {offset.x, offset.y, offset.z, radius, length}) ||
        RefuseOutsideWorld("composite part offset", offset))
        return false;
    Geom part;
    part.iKind = kBodyTypeCapsule;
    part.vParameters.Set(std::fabs(radius), std::fabs(length), float(axis));
    part.vOffset = offset;
    return aCompositeGeoms.Add(part) != Array<Geom>::kInvalidIndex;
}

bool DYNController::FinalizeCompositeBody()
{
    // An empty composite has no mass and no geoms, so it is refused, and the caller learns that no
    // body was requested.
    if (iBodyType != kBodyTypeComposite || aCompositeGeoms.IsEmpty())
        return false;
    iPendingChanges |= kChangeNewBody;
    return true;
}

// Removes the library's objects and leaves the description as it is, so the same body can be built
// again. Does nothing without a body.
void DYNController::DestroyODEBodyAndGeoms()
{
    if (pBody == nullptr)
        return;
    // Destroying a body merely detaches its geoms, so they are destroyed first, one by one. The
    // next geom is read before the current one goes, because its link is lost with it.
    dGeomID geom = dBodyGetFirstGeom(pBody);
    while (geom != nullptr) {
        dGeomID next = dBodyGetNextGeom(geom);
        dGeomDestroy(geom);
        geom = next;
    }
    dBodyDestroy(pBody);
    pBody = nullptr;
    // A stopped body reads as idle; the next one starts awake.
    if (bStopped)
        iOptions &= uint16_t(~kOptionIdle);
    bStopped = false;
}

// Joints go first, while the body they hold still exists. The flags let a caller keep the type,
// the joints or the composite parts; vCompositeCenter is derived from the parts and is therefore
// cleared with them.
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

// False without a body, for a stopped body, and for one the library has put to sleep. Callers can
// use it without checking pBody first.
bool DYNController::IsBodyEnabled() const
{
    return pBody != nullptr && !bStopped && dBodyIsEnabled(pBody) != 0;
}

// Needs a body, as the geoms are reached through it. Geoms made later do not inherit the bits,
// which is why CreateODEBody calls this once its geoms are attached.
void DYNController::ApplyGeomCollisionBits()
{
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        dGeomSetCategoryBits(geom, oCollisionCategory.GetBits());
        dGeomSetCollideBits(geom, oCollisionMask.GetBits());
    }
}

// Spreads the mass over the shape as a solid of one density. Sizes and the
// mass reach the library within what it takes; a composite whose parts lie
// so far apart that the inertia about their centre is lost to rounding is
// given the inertia of a unit sphere instead.
void DYNController::SetODEMass()
{
    // A body marked as kinematic through its mass is built with mass 1, because the marker value
    // itself is no weight to calculate with. CreateODEBody makes such a body kinematic right
    // afterwards.
    dReal const m = DYNControllerODEMass(fMass == kKinematicMass ? 1.0f : fMass);
    auto size = [](float value) { return dReal(DYNControllerODESize(value)); };
    Vector3 const &p = vBodyParameters;
    switch (iBodyType) {
    case kBodyTypeSphere:
        dMassSetSphereTotal(pMass, m, size(p.x));
        break;
    case kBodyTypeBox:
        dMassSetBoxTotal(pMass, m, size(p.x), size(p.y), size(p.z));
        break;
    case kBodyTypeCapsule:
        dMassSetCapsuleTotal(pMass, m, DYNControllerCapsuleDirection(p.z), size(p.x), size(p.y));
        break;
    default: {
        // Each part is weighed at density 1, so its mass equals its volume and large parts pull
        // the centre towards them. Two unit boxes at x = 0 and x = 2 weigh 1 each and give a
        // centre at x = 1. The real mass is applied at the end, when the proportions are settled.
        dMassSetZero(pMass);
        for (uint32_t i = 0; i < aCompositeGeoms.GetCount(); ++i) {
            Geom const &part = aCompositeGeoms[i];
            Vector3 const &q = part.vParameters;
            dMass piece;
            if (part.iKind == kBodyTypeSphere)
                dMassSetSphere(&piece, 1.0, size(q.x));
            else if (part.iKind == kBodyTypeBox)
                dMassSetBoxTotal(&piece, size(q.x) * size(q.y) * size(q.z), size(q.x), size(q.y), size(q.z));
            else
                dMassSetCapsule(&piece, 1.0, DYNControllerCapsuleDirection(q.z), size(q.x), size(q.y));
            dMassTranslate(&piece, part.vOffset.x, part.vOffset.y, part.vOffset.z);
            dMassAdd(pMass, &piece);
        }
        // Kept before the shift below sets the centre to zero. CreateODEBody needs it to place the
        // geoms, and GetBodyCenterOffset needs it to convert between body and object positions.
        vCompositeCenter.Set(float(pMass->c[0]), float(pMass->c[1]), float(pMass->c[2]));
        // The library requires the centre of mass to be at the body's origin, so the whole
        // distribution is moved there before it is handed over.
        dMassTranslate(pMass, -pMass->c[0], -pMass->c[1], -pMass->c[2]);
        // Scales mass and inertia together: the two unit boxes above weigh 2, so for a mass of 10
        // both are multiplied by 5. With no parts the mass is 0 and could not be scaled; that case
        // fails the check below and takes the sphere's inertia.
        if (pMass->mass > 0.0)
            dMassAdjust(pMass, m);
        break;
    }
    }
    if (dMassCheck(pMass) == 0) {
        Log::WarningF(LogCategory::kDebug,
                      "Object %u: dynamics body has no usable inertia; it is given a unit sphere's",
                      GetObjectID());
        dMassSetSphereTotal(pMass, m, 1.0);
    }
    dBodySetMass(pBody, pMass);
}

// Builds the body once it has been requested and returns true if one was made. The request is used
// up even when there is no shape or world, or when a body already exists, so a replacement needs
// the old body destroyed first.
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
    // Lets code that holds just the library body find its controller. The geoms carry the object
    // instead, set in attach below.
    dBodySetData(pBody, this);

    // Comes before the geoms because it works out vCompositeCenter, from which their offsets are
    // measured.
    SetODEMass();
    // Must follow SetODEMass: giving a body a mass makes it dynamic again, which would undo the
    // kinematic state.
    if (fMass == kKinematicMass || IsKinematic())
        dBodySetKinematic(pBody);

    // Passes a null geom straight through, so a creation that failed is skipped instead of being
    // attached.
    auto attach = [this](dGeomID geom) {
        if (geom == nullptr)
            return geom;
        dGeomSetBody(geom, pBody);
        dGeomSetData(geom, pObject);
        return geom;
    };
    auto size = [](float value) { return dReal(DYNControllerODESize(value)); };
    Vector3 const &p = vBodyParameters;
    switch (iBodyType) {
    case kBodyTypeSphere:
        attach(dCreateSphere(space, size(p.x)));
        break;
    case kBodyTypeBox:
        attach(dCreateBox(space, size(p.x), size(p.y), size(p.z)));
        break;
    case kBodyTypeCapsule:
        // The geom is attached before it is turned, because an offset rotation can be set only on
        // a geom that has a body.
        if (dGeomID geom = attach(dCreateCapsule(space, size(p.x), size(p.y))))
            DYNControllerTurnCapsule(geom, p.z);
        break;
    default:
        for (uint32_t i = 0; i < aCompositeGeoms.GetCount(); ++i) {
            Geom const &part = aCompositeGeoms[i];
            Vector3 const &q = part.vParameters;
            dGeomID geom = nullptr;
            if (part.iKind == kBodyTypeSphere)
                geom = attach(dCreateSphere(space, size(q.x)));
            else if (part.iKind == kBodyTypeBox)
                geom = attach(dCreateBox(space, size(q.x), size(q.y), size(q.z)));
            else if ((geom = attach(dCreateCapsule(space, size(q.x), size(q.y)))) != nullptr)
                DYNControllerTurnCapsule(geom, q.z);
            if (geom != nullptr) {
                // The body's origin is the centre of mass, so a part's offset is measured from
                // there. With the centre at x = 1, a part described at x = 2 sits at x = 1 on the
                // body and one at x = 0 sits at x = -1.
                Vector3 const at = part.vOffset - vCompositeCenter;
                dGeomSetOffsetPosition(geom, at.x, at.y, at.z);
            }
        }
        break;
    }
    ApplyGeomCollisionBits();
    // Makes UpdateODETransform write both position and rotation whatever the stored pose says. An
    // object at the origin would otherwise look unmoved, and the new body would miss its offset.
    bBodyIsNew = true;
    UpdateODETransform();
    // A body built later than the first frame must still take the whole
    // description (options, damping, idle state), not only what changed since.
    iPendingChanges |= kChangeDefault;
    return true;
}

// ---------------------------------------------------------------------------
// Settings

void DYNController::SetBodyOffset(Vector3 const &offset)
{
    if (!RefuseNonFinite("body offset", {offset.x, offset.y, offset.z}) &&
        !RefuseOutsideWorld("body offset", offset))
        vBodyOffset = offset;
}

// The counterpart of RefuseNonFinite for positions: true means the value was refused and logged,
// and the caller must not store it.
bool DYNController::RefuseOutsideWorld(char const *what, Vector3 const &v) const
{
    if (SceneDynamicsManager::IsWithinWorld(v))
        return false;
    Log::WarningF(LogCategory::kDebug,
                  "Object %u: dynamics %s (%g, %g, %g) refused: it lies outside the world", GetObjectID(),
                  what, double(v.x), double(v.y), double(v.z));
    return true;
}

void DYNController::SetMass(float mass)
{
    if (RefuseNonFinite("mass", {mass}))
        return;
    // The kinematic marker switches the option on and leaves fMass as it was, so the last real
    // mass is not lost. Any other mass is stored and also ends the kinematic state: after the
    // marker, a mass of 20 gives a dynamic body weighing 20.
    if (mass == kKinematicMass) {
        if (!IsKinematic()) {
            iOptions |= kOptionKinematic;
            iPendingChanges |= kChangeKinematic;
        }
        return;
    }
    // A mass of 0 is kept as 0 in the description; it is raised to the library's minimum only on
    // its way there.
    fMass = DYNControllerNonNegative(mass);
    iPendingChanges |= kChangeMass;
    if (IsKinematic()) {
        iOptions &= uint16_t(~kOptionKinematic);
        iPendingChanges |= kChangeKinematic;
    }
}

void DYNController::SetKinematic(bool on)
{
    // Leaves early when nothing changes, so that no flag is raised and UpdateBeforeODE does not
    // wake a sleeping body for nothing.
    if (on == IsKinematic())
        return;
    SetOption(kOptionKinematic, on, kChangeKinematic);
}

void DYNController::SetFriction(float value)
{
    if (RefuseNonFinite("friction", {value}))
        return;
    StoreSetting(fFriction, DYNControllerNonNegative(value), kChangeFriction);
}

void DYNController::SetSoftness(float value)
{
    if (RefuseNonFinite("softness", {value}))
        return;
    StoreSetting(fSoftness, DYNControllerNonNegative(value), kChangeSoftness);
}

void DYNController::SetBounce(float value)
{
    if (RefuseNonFinite("bounce", {value}))
        return;
    StoreSetting(fBounce, DYNControllerNonNegative(value), kChangeBounce);
}

void DYNController::SetBounceThreshold(float value)
{
    if (RefuseNonFinite("bounce threshold", {value}))
        return;
    StoreSetting(fBounceThreshold, DYNControllerNonNegative(value), kChangeBounceThreshold);
}

void DYNController::SetLinearDamping(float x, float y, float z)
{
    if (RefuseNonFinite("linear damping", {x, y, z}))
        return;
    // The three values are rates per second, one for each global axis. StepAfterODE applies them
    // itself, reading the fields directly at each step.
    vLinearDamping.Set(DYNControllerNonNegative(x), DYNControllerNonNegative(y), DYNControllerNonNegative(z));
    iPendingChanges |= kChangeLinearDamping;
}

void DYNController::SetAngularDamping(float x, float y, float z)
{
    if (RefuseNonFinite("angular damping", {x, y, z}))
        return;
    vAngularDamping.Set(DYNControllerNonNegative(x), DYNControllerNonNegative(y),
                        DYNControllerNonNegative(z));
    iPendingChanges |= kChangeAngularDamping;
}

void DYNController::SetLinearVelocityLimit(float value)
{
    if (RefuseNonFinite("linear speed limit", {value}))
        return;
    StoreSetting(fLinearVelocityLimit, DYNControllerNonNegative(value), kChangeLinearVelocityLimit);
}

void DYNController::SetAngularVelocityLimit(float value)
{
    if (RefuseNonFinite("angular speed limit", {value}))
        return;
    StoreSetting(fAngularVelocityLimit, DYNControllerNonNegative(value), kChangeAngularVelocityLimit);
}

void DYNController::SetAutoIdleLinearThreshold(float value)
{
    if (RefuseNonFinite("auto-idle linear threshold", {value}))
        return;
    // Passed on as given, negative values included, unlike the friction, bounce and speed limit
    // setters, which raise them to 0.
    StoreSetting(fAutoIdleLinearThreshold, value, kChangeAutoIdleLinearThreshold);
}

void DYNController::SetAutoIdleAngularThreshold(float value)
{
    if (RefuseNonFinite("auto-idle angular threshold", {value}))
        return;
    StoreSetting(fAutoIdleAngularThreshold, value, kChangeAutoIdleAngularThreshold);
}

void DYNController::SetAutoIdleTime(float value)
{
    if (!RefuseNonFinite("auto-idle time", {value}))
        StoreSetting(fAutoIdleTime, value, kChangeAutoIdleTime);
}

void DYNController::SetGuardBox(Box const &box)
{
    Vector3 const &lo = box.GetMin(), &hi = box.GetMax();
    // Finite corners matter because StepAfterODE clamps by comparison, and a NaN bound would let
    // every position through.
    if (RefuseNonFinite("guard box", {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}))
        return;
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
    if (RefuseNonFinite("linear velocity", {velocity.x, velocity.y, velocity.z}))
        return;
    // The field is also where StepAfterODE reports the body's velocity, so a value set here is the
    // starting speed for the next steps and is overwritten as the body moves.
    vLinearVelocity = velocity;
    iPendingChanges |= kChangeLinearVelocity;
}

void DYNController::SetAngularVelocity(Vector3 const &velocity)
{
    if (RefuseNonFinite("angular velocity", {velocity.x, velocity.y, velocity.z}))
        return;
    vAngularVelocity = velocity;
    iPendingChanges |= kChangeAngularVelocity;
}

void DYNController::AddPonctualForce(Vector3 const &force)
{
    // Impulses add up until the next step, where StepBeforeODE divides them by the step length and
    // clears them. An impulse of 5 with a step of 0.02 acts as a force of 250 for that one step
    // and changes the momentum by 5.
    if (!RefuseNonFinite("impulse", {force.x, force.y, force.z}))
        vPulseForce += force;
}

void DYNController::AddPonctualTorque(Vector3 const &torque)
{
    if (!RefuseNonFinite("angular impulse", {torque.x, torque.y, torque.z}))
        vPulseTorque += torque;
}

void DYNController::AddConstantForce(Vector3 const &force)
{
    // Not divided by the step length and not cleared by StepBeforeODE, so it acts on each step of
    // the frame until UpdateAfterODE ends it.
    if (!RefuseNonFinite("force", {force.x, force.y, force.z}))
        vConstantForce += force;
}

void DYNController::AddConstantTorque(Vector3 const &torque)
{
    if (!RefuseNonFinite("torque", {torque.x, torque.y, torque.z}))
        vConstantTorque += torque;
}

// Contacts belong to the step under way: StepBeforeODE empties the list and StepAfterODE moves it
// to aLastContacts, so they have to arrive between those two calls.
void DYNController::AddCurrentContact(Contact const &contact) { aCurrentContacts.Add(contact); }

// ---------------------------------------------------------------------------
// Guard

char const *DYNController::FindBodyStateFault() const
{
    double const world = SceneDynamicsManager::kWorldLimit, rate = SceneDynamicsManager::kRateLimit;
    if (!DYNControllerFinite(dBodyGetPosition(pBody), 3, world))
        return "its position left the dynamics world's limits";
    // The components of a unit quaternion lie between -1 and 1, so a limit of 2 leaves room for
    // rounding and still catches NaN, infinity and runaway values.
    if (!DYNControllerFinite(dBodyGetQuaternion(pBody), 4, 2.0))
        return "its rotation is no longer a turn";
    if (!DYNControllerFinite(dBodyGetLinearVel(pBody), 3, rate) ||
        !DYNControllerFinite(dBodyGetAngularVel(pBody), 3, rate))
        return "its velocity is beyond what the library can step";
    if (!DYNControllerFinite(dBodyGetForce(pBody), 3, rate) ||
        !DYNControllerFinite(dBodyGetTorque(pBody), 3, rate))
        return "its force or torque is beyond what the library can step";
    // The bounds are tested as well as the position, because a large geom can cross the world's
    // limit while the body's centre is still inside it.
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        dReal box[6];
        dGeomGetAABB(geom, box);
        if (!DYNControllerFinite(box, 6, world))
            return "its shape reaches outside the dynamics world's limits";
    }
    return nullptr;
}

void DYNController::StopBodyOutOfRange()
{
    if (pBody == nullptr || bStopped)
        return;
    if (char const *fault = FindBodyStateFault())
        StopBody(fault);
}

// The body is left still, at the origin with no turn, kinematic and
// disabled with its geoms and without its joints, so that nothing the
// library does next can touch it; the object stays where it was last placed.
void DYNController::StopBody(char const *reason)
{
    if (pBody == nullptr || bStopped)
        return;
    Log::WarningF(LogCategory::kDebug, "Object %u: dynamics body stopped: %s", GetObjectID(), reason);
    // Stays set until the body is destroyed, so placing the object back inside the world does not
    // restart it; a new body has to be built. Until then the update and step methods pass over the
    // body.
    bStopped = true;
    // Its own joints go, and the others' joints let go of it (their
    // controllers see that and wait): no joint may pull a body towards it.
    DestroyODEJoints();
    // Attaching a joint to nothing removes it from the body's list, so joint 0 is a different
    // joint each time and the loop ends when the count reaches 0. The joints are not destroyed,
    // since they belong to other controllers.
    while (dBodyGetNumJoints(pBody) > 0)
        dJointAttach(dBodyGetJoint(pBody, 0), nullptr, nullptr);
    // The library stores w first, so this is the neutral rotation.
    dQuaternion const none = {1.0, 0.0, 0.0, 0.0};
    dBodySetPosition(pBody, 0.0, 0.0, 0.0);
    dBodySetQuaternion(pBody, none);
    dBodySetLinearVel(pBody, 0.0, 0.0, 0.0);
    dBodySetAngularVel(pBody, 0.0, 0.0, 0.0);
    dBodySetForce(pBody, 0.0, 0.0, 0.0);
    dBodySetTorque(pBody, 0.0, 0.0, 0.0);
    dBodySetKinematic(pBody);
    dBodyDisable(pBody);
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom != nullptr; geom = dBodyGetNextGeom(geom))
        dGeomDisable(geom);
    vLinearVelocity.SetNull();
    vAngularVelocity.SetNull();
}

// ---------------------------------------------------------------------------
// Steps

void DYNController::UpdateBeforeODE(float dt)
{
    // A moved object alone is handled by the placement below.
    if (pBody != nullptr && !bStopped && (iPendingChanges & ~kChangeObjectMoved) != 0) {
        // The blocks below run in a fixed order, and some raise a flag that a later block takes,
        // so moving one can leave its change unapplied.
        uint32_t &c = iPendingChanges;
        // Reports whether a flag was raised and lowers it in the same call, so each change is
        // handed over once.
        auto take = [&c](uint32_t bit) {
            bool const had = (c & bit) != 0;
            c &= ~bit;
            return had;
        };
        if (take(kChangeAutoIdle)) {
            if (UseAutoIdle())
                dBodySetAutoDisableFlag(pBody, 1);
            else {
                // A body that fell asleep by itself would stay asleep once the library stops
                // watching it, so it is woken here. The time, step and sample settings return to
                // the world's own values.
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
        // The library has no limit on linear speed, so there is nothing to hand over: StepAfterODE
        // reads the field at each step, and the flag is merely lowered.
        take(kChangeLinearVelocityLimit);
        // With rotations off the greatest angular speed is 0, which keeps the body from turning.
        // The rotations block below sets the same value, so the order of the two changes does not
        // matter.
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
            // Setting a velocity does not wake a sleeping body, so it is woken explicitly. A zero
            // velocity leaves it asleep.
            if (UseDynamics() && !vLinearVelocity.IsNull())
                dBodyEnable(pBody);
            dBodySetLinearVel(pBody, vLinearVelocity.x, vLinearVelocity.y, vLinearVelocity.z);
        }
        if (take(kChangeAngularVelocity)) {
            if (UseDynamics() && !vAngularVelocity.IsNull())
                dBodyEnable(pBody);
            dBodySetAngularVel(pBody, vAngularVelocity.x, vAngularVelocity.y, vAngularVelocity.z);
        }
        // Scales the stored inertia with the mass, keeping the distribution worked out for the
        // shape: going from 10 to 20 doubles both. The kinematic marker is skipped because it is
        // not a weight.
        if (take(kChangeMass) && fMass < kKinematicMass) {
            dMassAdjust(pMass, DYNControllerODEMass(fMass));
            dBodySetMass(pBody, pMass);
            // Mass and kinematic changes both alter whether the body is dynamic, so they ask for
            // the dynamics block, which must therefore stay below them.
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
        // Comes last because the blocks above may have woken the body. A description marked idle
        // would otherwise start awake.
        if (take(kChangeIdle)) {
            if (!UseDynamics() || IsIdle())
                dBodyDisable(pBody);
            else
                dBodyEnable(pBody);
        }
    }
    // Tested again and not joined with the block above, because an object that was moved must be
    // followed even when no other change is waiting.
    if (pBody != nullptr && !bStopped) {
        UpdateODETransform();
        iPendingChanges &= ~kChangeObjectMoved;
        ApplyJointParameters();
        UpdateWheelAxes();
    }
    fTimeSinceLastCollision += dt;
    // Both contact lists start the frame empty, so what is found in aLastContacts later comes from
    // this frame's steps.
    aCurrentContacts.RemoveAll(false, true);
    aLastContacts.RemoveAll(false, true);
}

// Prepares one library step. The step length must not be 0, as the impulses are divided by it.
void DYNController::StepBeforeODE(float step)
{
    if (pBody != nullptr && !bStopped) {
        if (UseDynamics()) {
            // Shares the constant forces out over the frames that passed without a step: with two
            // skipped frames the weight is 1/3, so a sum of 90 acts as 30. With none skipped it is
            // 1.
            float const w = 1.0f / (1.0f + float(iSkippedFrames));
            Vector3 const force = vPulseForce / step + vConstantForce * w;
            Vector3 const torque = vPulseTorque / step + vConstantTorque * w;
            // Negligible forces do not wake the body; otherwise calling dBodyEnable at every step
            // would keep it from ever falling asleep.
            if (force.Length() >= 1e-6f || torque.Length() >= 1e-6f) {
                dBodyEnable(pBody);
                dBodySetForce(pBody, force.x, force.y, force.z);
                dBodySetTorque(pBody, torque.x, torque.y, torque.z);
            }
            UpdateWheelAxes();
        } else {
            // Without dynamics the body must not drift, so leftover force and speed are removed
            // before each step.
            dBodySetForce(pBody, 0.0, 0.0, 0.0);
            dBodySetTorque(pBody, 0.0, 0.0, 0.0);
            dBodySetLinearVel(pBody, 0.0, 0.0, 0.0);
            dBodySetAngularVel(pBody, 0.0, 0.0, 0.0);
        }
    }
    // Cleared even without a usable body, so that impulses do not pile up and burst out when one
    // is built.
    vPulseForce.SetNull();
    vPulseTorque.SetNull();
    iSkippedFrames = 0;
    aCurrentContacts.RemoveAll(false, true);
}

void DYNController::StepAfterODE(float step)
{
    // What the step made of the body is read back only when it is still
    // something the engine and the next step can take.
    StopBodyOutOfRange();
    // The library puts bodies to sleep and wakes them on its own, so the idle option is copied
    // from it after each step. With no body the option keeps what the description says.
    if (pBody != nullptr)
        iOptions = IsBodyEnabled() ? uint16_t(iOptions & ~kOptionIdle) : uint16_t(iOptions | kOptionIdle);
    if (pBody == nullptr || !UseDynamics() || !IsBodyEnabled()) {
        vLinearVelocity.SetNull();
        vAngularVelocity.SetNull();
    } else {
        vLinearVelocity = DYNControllerToVector(dBodyGetLinearVel(pBody));
        if (UseRotations())
            vAngularVelocity = DYNControllerToVector(dBodyGetAngularVel(pBody));
        // Scales each axis by 1 - damping * step: a damping of 0.5 with a step of 0.02 leaves 0.99
        // of the speed. The clamp matters for strong damping, where 100 * 0.02 would give -1 and
        // reverse the motion; it gives 0 instead. Returns false when all three rates are
        // negligible, which spares the write to the body.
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
        // Runs on the already damped velocity and scales all axes alike, so the direction is kept:
        // a speed of 20 with a limit of 5 is multiplied by 0.25.
        if (fLinearVelocityLimit < kNoLinearVelocityLimit) {
            float const speed = vLinearVelocity.Length();
            if (speed > fLinearVelocityLimit) {
                vLinearVelocity *= fLinearVelocityLimit / speed;
                dBodySetLinearVel(pBody, vLinearVelocity.x, vLinearVelocity.y, vLinearVelocity.z);
            }
        }
        // Holds the body's origin, not the object's position, inside the box. With an upper x
        // bound of 10, a body at x = 12 moving at (3, 1, 0) is put back at 10 with velocity (0, 1,
        // 0), so it can still slide along the side.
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
        // Follows the guard box, so that the pose taken for the object is the corrected one.
        ComputeNextStepTransform();
    }
    // An empty step leaves aLastContacts alone. If the first of three steps in a frame touches
    // something and the others do not, the contacts of the first can still be read after the
    // third.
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
    // A body that is not being simulated has no pose of its own to offer, so the object's present
    // one is taken as the target.
    if (pBody == nullptr || !UseDynamics() || !IsBodyEnabled()) {
        vNextPosition = transform.GetTranslation(Transform::kSpaceGlobal);
        qNextRotation = transform.GetRotation(Transform::kSpaceGlobal);
        return;
    }
    // The former target becomes the start of the next blend, so this must run once for each step;
    // a second call would make both ends equal and the motion would jump.
    vPreviousPosition = vNextPosition;
    qPreviousRotation = qNextRotation;
    if (UseRotations()) {
        dReal const *q = dBodyGetQuaternion(pBody);
        // Copied into doubles because dReal may be float, while the conversion takes an array of
        // double.
        double const wxyz[4] = {q[0], q[1], q[2], q[3]};
        qNextRotation = SceneDynamicsManager::FromODEQuaternion(wxyz);
    } else
        qNextRotation = transform.GetRotation(Transform::kSpaceGlobal);
    vNextPosition = DYNControllerToVector(dBodyGetPosition(pBody)) - GetBodyCenterOffset();
}

// Places the object between the last two step poses, with 0 giving the earlier and 1 the later.
// For positions 1.0 and 2.0 and an alpha of 0.25 the object stands at 1.25, while the body itself
// stays at 2.0.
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
    // Remembered as well as written to the object, because UpdateODETransform compares against it
    // to tell this placement from a move made by someone else.
    vCurrentPosition = vPreviousPosition + (vNextPosition - vPreviousPosition) * alpha;
    transform.SetTranslation(vCurrentPosition, Transform::kSpaceGlobal);
}

void DYNController::UpdateAfterODE(float alpha)
{
    ComputeCurrentTransform(alpha);
    ClearConstantForces();
    // Lowers what is left too, such as flags raised for a body that is missing or stopped. That is
    // why CreateODEBody raises the default set again for a body built later.
    iPendingChanges = 0;
}

// ---------------------------------------------------------------------------
// Life cycle

bool DYNController::Reinit()
{
    // Returns the controller to its state before the first step: motion, poses, contacts and
    // library objects go, while the shape, composite parts and settings stay. With every flag
    // raised, the body is built and described afresh.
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

// Takes over the description, not the motion: velocities, pending forces, contacts, joints and the
// library body are not copied. All flags are raised so that the new values reach the library.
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
    // Done before reading, so a file that cannot be read leaves the controller without its former
    // body.
    DestroyBody();
    if (!file.BeginReadSection())
        return false;
    // Files up to version 30 are accepted without reading their section, and the settings keep
    // their present values.
    if (version <= 30) {
        file.EndReadSection();
        return true;
    }
    uint8_t type = 0;
    file >> type >> vBodyParameters;
    // An unknown type byte becomes no body at all. CreateODEBody treats any type it does not list
    // as a composite, so such a value must not get that far.
    iBodyType = type <= uint8_t(kBodyTypeComposite) ? type : uint8_t(kBodyTypeNone);
    if (type == kBodyTypeComposite) {
        unsigned short count = 0;
        file >> count;
        // Each part has its own section, which is closed before the kind is judged. A part of
        // unknown kind is thus dropped without disturbing the reading of the next one.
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
    // The order and widths here must match Save exactly. The reserved vector has no use, but its
    // place in the layout has to be read past.
    file >> vBodyOffset >> reserved >> options;
    file >> fMass >> fFriction >> fSoftness >> fBounce >> fBounceThreshold;
    file >> linear[0] >> linear[1] >> linear[2] >> angular[0] >> angular[1] >> angular[2];
    file >> fLinearVelocityLimit >> fAutoIdleLinearThreshold >> fAutoIdleAngularThreshold >> fAutoIdleTime;
    file >> guardMin >> guardMax;
    vLinearDamping.Set(linear[0], linear[1], linear[2]);
    vAngularDamping.Set(angular[0], angular[1], angular[2]);
    oGuardBox = Box(guardMin, guardMax);
    iOptions = options;
    // Versions up to 49 hold no collision bits, so both members keep their values for them.
    if (version > 49) {
        unsigned short category = 1, mask = 1;
        file >> category >> mask;
        oCollisionCategory.SetBits(category);
        oCollisionMask.SetBits(mask);
    }
    if (fMass == kKinematicMass)
        iOptions |= kOptionKinematic;
    file.EndReadSection();
    // Must come after all reading and before a body can be built, since the values go to the
    // library with few further checks.
    SanitizeLoadedDescription();
    iPendingChanges = kChangeAll;
    // Tested after the clean-up, which may have dropped the last part. A composite without parts
    // requests no body, as in FinalizeCompositeBody.
    if (iBodyType == kBodyTypeComposite && aCompositeGeoms.IsEmpty())
        iPendingChanges &= ~kChangeNewBody;
    return true;
}

namespace {

// A capsule axis read from a file is a float; anything but a whole number
// from 0 to 255 lies along Z.
bool DYNControllerSanitizeAxis(float &axis)
{
    // NaN fails these comparisons and is replaced too. So 1 is kept, while 1.5 and -1 become Z;
    // the result tells the caller whether a replacement was made.
    if (axis >= 0.0f && axis <= 255.0f && axis == std::floor(axis))
        return false;
    axis = float(DYNController::kAxisZ);
    return true;
}

} // namespace

// Files come from anywhere: a value the library cannot take is replaced by
// the description's default, and a composite part that cannot be placed is
// dropped, each with a warning.
void DYNController::SanitizeLoadedDescription()
{
    uint32_t const id = GetObjectID();
    // Replaces only NaN and infinity. Finite values stay as read, even odd ones; sizes and masses
    // are brought into range later, when they are handed to the library.
    auto keep = [id](float &value, float fallback, char const *what) {
        if (std::isfinite(value))
            return;
        Log::WarningF(LogCategory::kLoadSave,
                      "Object %u: dynamics %s read is not a finite number; %g is used", id, what,
                      double(fallback));
        value = fallback;
    };
    keep(vBodyParameters.x, 1.0f, "body size");
    keep(vBodyParameters.y, 1.0f, "body size");
    keep(vBodyParameters.z, 1.0f, "body size");
    if (iBodyType == kBodyTypeCapsule && DYNControllerSanitizeAxis(vBodyParameters.z))
        Log::WarningF(LogCategory::kLoadSave,
                      "Object %u: dynamics capsule axis read is not an axis; Z is used", id);
    // Runs from the last part to the first, so that removing one does not shift those still to be
    // looked at. The test comes before the decrement takes effect, so a count of 0 ends at once
    // despite the unsigned index.
    for (uint32_t i = aCompositeGeoms.GetCount(); i-- > 0;) {
        Geom &part = aCompositeGeoms[i];
        if (!SceneDynamicsManager::IsFinite(part.vParameters) ||
            !SceneDynamicsManager::IsWithinWorld(part.vOffset)) {
            Log::WarningF(LogCategory::kLoadSave,
                          "Object %u: dynamics composite part %u read cannot be placed; dropped", id, i);
            aCompositeGeoms.RemoveAt(i, 1);
        } else if (part.iKind == kBodyTypeCapsule)
            DYNControllerSanitizeAxis(part.vParameters.z);
    }
    if (!SceneDynamicsManager::IsWithinWorld(vBodyOffset)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Object %u: dynamics body offset read lies outside the world; none is used", id);
        vBodyOffset.SetNull();
    }
    keep(fMass, 75.0f, "mass");
    keep(fFriction, 1.0f, "friction");
    keep(fSoftness, 0.00001f, "softness");
    keep(fBounce, 0.0f, "bounce");
    keep(fBounceThreshold, 0.0f, "bounce threshold");
    for (int axis = 0; axis < 3; ++axis) {
        keep(vLinearDamping[axis], 0.01f, "linear damping");
        keep(vAngularDamping[axis], 0.01f, "angular damping");
    }
    keep(fLinearVelocityLimit, kNoLinearVelocityLimit, "linear speed limit");
    keep(fAutoIdleLinearThreshold, 0.01f, "auto-idle linear threshold");
    keep(fAutoIdleAngularThreshold, 0.01f, "auto-idle angular threshold");
    keep(fAutoIdleTime, 0.1f, "auto-idle time");
    // The corners are corrected in copies and the box is rebuilt from them.
    Vector3 lo = oGuardBox.GetMin(), hi = oGuardBox.GetMax();
    for (int axis = 0; axis < 3; ++axis) {
        keep(lo[axis], -9999.0f, "guard box");
        keep(hi[axis], 9999.0f, "guard box");
    }
    oGuardBox = Box(lo, hi);
}

// Writes the layout that Load reads, collision bits included, so the result has to be read back
// with a version above 49. Library state is not written.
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
    // The zero vector fills the reserved place that Load reads past; leaving it out would shift
    // everything behind it.
    file << vBodyOffset << Vector3(0.0f, 0.0f, 0.0f) << (unsigned short)iOptions;
    file << fMass << fFriction << fSoftness << fBounce << fBounceThreshold;
    file << vLinearDamping << vAngularDamping << fLinearVelocityLimit;
    file << fAutoIdleLinearThreshold << fAutoIdleAngularThreshold << fAutoIdleTime;
    file << oGuardBox.GetMin() << oGuardBox.GetMax();
    file << (unsigned short)oCollisionCategory.GetBits() << (unsigned short)oCollisionMask.GetBits();
    return file.EndWriteSection();
}

} // namespace Tovarin::EngineCore
