/*
 * Carries out what scripts ask of a scene object: its place in the hierarchy, transform, bounding
 * volumes, banks and AI models. Most operations check the object for null, pass the request to its
 * transform or to one of its controllers, and give a neutral value when there is nothing to ask.
 * Changes to the transform mark the bounding volumes stale, and the volume getters refresh them on
 * demand. Rotations are first built from script numbers into the form the transform stores, then
 * applied. Events are either queued in the game's message manager or run at once on the AI
 * instance.
 */
#include "scriptapi/ops/ObjectOps.h"

#include "devices/SoundBank.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/AnimBank.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"
#include "object/controllers/SoundController.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"

#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The value the transform takes for every space that is not one of the
// three: its getters read it as local space.
constexpr uint8_t kOtherSpace = 3;

// The bodies of ToSpace and InvalidateBoundingVolumes, for the operations
// here to inline: scripts call them every frame, and in this
// position-independent build no public function is inlined into its
// neighbours.
Transform::Space ObjectOpsSpace(uint32_t space)
{
    // Script values are clamped before the cast so that the transform sees no number above 3: an
    // argument of 7 becomes 3.
    return static_cast<Transform::Space>(space <= ObjectOps::kLocalSpace ? space : kOtherSpace);
}

// The operations that move, turn or scale an object end here. Leaving the call out of a new one
// would let the volume getters go on returning the old volumes, since they recompute only what is
// marked out of date.
void ObjectOpsInvalidate(Object *object)
{
    if (object != nullptr)
        object->InvalidateBoundingVolumes(true);
}

// The bank's controller on the object, made when missing; false when it
// cannot be made.
bool ObjectEnsureBankController(Object *object, bool sound)
{
    if (sound)
        return object->HasSoundController() || object->CreateSoundController();
    return object->HasAnimController() || object->CreateAnimController();
}

void ObjectDestroyBankController(Object *object, bool sound)
{
    if (sound)
        object->DestroySoundController();
    else
        object->DestroyAnimController();
}

// A short name is taken to lie in the folder of the model of the running
// AI instance.
String ObjectQualifiedResourceName(char const *name)
{
    // The result depends on who is calling: the same short name can lead to different resources
    // from scripts of different models. With no instance running, the name is used as it stands.
    AIInstance const *instance = AIInstance::GetRunningInstance();
    AIModel const *model = instance != nullptr ? instance->GetModel() : nullptr;
    if (model == nullptr)
        return String(name);
    String qualified;
    return QualifyResourceName(qualified, String(name), model->GetLuaNamespaceList());
}

// Shared by the sound and animation banks, with `type` choosing the controller. An empty name
// removes the controller and counts as success. A bank that cannot be loaded also removes it, but
// answers false, so a failed change does not leave the earlier bank in place.
bool ObjectSetBank(Object *object, char const *name, Resource::Type type)
{
    if (object == nullptr)
        return false;
    bool const sound = type == Resource::kTypeSoundBank;
    if (name == nullptr || name[0] == '\0') {
        ObjectDestroyBankController(object, sound);
        return true;
    }
    // The controller is made before the bank is loaded, so that an object that cannot have one
    // costs no load.
    if (!ObjectEnsureBankController(object, sound))
        return false;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *bank = factory != nullptr
                         ? factory->GetResource(type, ObjectQualifiedResourceName(name), String(), false)
                         : nullptr;
    if (bank == nullptr) {
        ObjectDestroyBankController(object, sound);
        return false;
    }
    if (sound)
        object->GetSoundController()->SetSoundBank(static_cast<SoundBank *>(bank));
    else
        object->GetAnimController()->SetAnimBank(static_cast<AnimBank *>(bank));
    // Gives up the reference from the factory, and only after the controller has been handed the
    // bank, since releasing it earlier could destroy the bank first.
    bank->Release();
    return true;
}

// Whether the option may change to `enable`, judged on the flags as they
// are: translation cannot stop while rotation and scale are inherited,
// rotation cannot stop while scale is, and each can start only when the
// ones before it are on.
bool ObjectTransformOptionAllowed(Transform const &transform, uint32_t option, bool enable)
{
    // With all three inherited, only scale can be switched off first; after that translation or
    // rotation may follow. Starting from none, the order is translation, then rotation, then
    // scale.
    switch (option) {
    case ObjectOps::kOptionInheritsParentTranslation:
        return enable || !(transform.InheritsRotation() && transform.InheritsScale());
    case ObjectOps::kOptionInheritsParentRotation:
        return enable ? transform.InheritsTranslation() : !transform.InheritsScale();
    case ObjectOps::kOptionInheritsParentScale:
        return !enable || (transform.InheritsTranslation() && transform.InheritsRotation());
    // These two depend on no other option, so they can change at any time.
    case ObjectOps::kOptionTranslationAffectedByParentRotation:
    case ObjectOps::kOptionTranslationAffectedByParentScale:
        return true;
    default:
        return false;
    }
}

// Converts between two different spaces of 0, 1 and 2: a point with all
// four parts of the transform, a direction turned and sheared only.
Vector3 ObjectConvert(Object const *object, Vector3 const &v, uint32_t from, uint32_t to, bool point)
{
    // Equal or unknown spaces and a missing object give the input back unchanged. For an unturned,
    // unscaled object at (10, 0, 0) under no parent, the local point (1, 0, 0) becomes the global
    // (11, 0, 0), while the direction (1, 0, 0) stays as it is.
    if (object == nullptr || from == to || from > ObjectOps::kLocalSpace || to > ObjectOps::kLocalSpace)
        return v;
    Transform const &transform = object->GetTransform();
    Vector3 out = v;
    // The guard above leaves six pairs. Each branch that tests only `from` relies on the one
    // before it having taken the other target, so the order of the branches matters; the last one
    // is local to parent.
    if (from == ObjectOps::kGlobalSpace && to == ObjectOps::kParentSpace)
        transform.GlobalToParent(out, point, true, point, true);
    else if (from == ObjectOps::kGlobalSpace)
        transform.GlobalToLocal(out, point, true, point, true);
    else if (from == ObjectOps::kParentSpace && to == ObjectOps::kGlobalSpace)
        transform.ParentToGlobal(out, point, true, point, true);
    else if (from == ObjectOps::kParentSpace)
        transform.ParentToLocal(out, point, true, point, true);
    else if (to == ObjectOps::kGlobalSpace)
        transform.LocalToGlobal(out, point, true, point, true);
    else
        transform.LocalToParent(out, point, true, point, true);
    return out;
}

// Brings the object's volumes up to date before a getter reads them.
Object *ObjectWithFreshVolumes(Object *object)
{
    // Null passes through, so the getters test the returned pointer once. The refresh writes to
    // the object, which is why the volume getters take it as non-const.
    if (object != nullptr && !object->AreBoundingVolumesUpToDate())
        object->UpdateBoundingVolumes();
    return object;
}

} // namespace

// ---------------------------------------------------------------------------
// Identity, kinds and controllers

void ObjectOps::FormatHashCode(Object const *object, char (&text)[kHashCodeSize])
{
    // Pads with zeros to eight digits: the ID 255 gives 000000ff and a missing object 00000000.
    // The buffer needs nine bytes to hold a full ID with its terminator.
    std::snprintf(text, sizeof(text), "%08x", object != nullptr ? object->GetID() : 0u);
}

bool ObjectOps::IsKindOf(Object const *object, uint32_t kind)
{
    return object != nullptr && object->IsKindOf(kind);
}

bool ObjectOps::HasController(Object const *object, uint32_t controller)
{
    if (object == nullptr)
        return false;
    // kControllerAny is true when at least one of the five kinds is present. A number outside the
    // list answers false, just as an absent controller does.
    switch (controller) {
    case kControllerAny:
        return object->HasAIController() || object->HasAnimController() || object->HasNAVController() ||
               object->HasDYNController() || object->HasSoundController();
    case kControllerAI:
        return object->HasAIController();
    case kControllerAnimation:
        return object->HasAnimController();
    case kControllerDynamics:
        return object->HasDYNController();
    case kControllerNavigation:
        return object->HasNAVController();
    case kControllerSound:
        return object->HasSoundController();
    default:
        return false;
    }
}

String const *ObjectOps::GetModelName(Object const *object)
{
    ObjectModel const *model = object != nullptr ? object->GetModel() : nullptr;
    // Points at the model's own string, so the result is good only as long as the model lives and
    // keeps its name.
    return model != nullptr ? &model->GetName() : nullptr;
}

// ---------------------------------------------------------------------------
// Hierarchy

void ObjectOps::SetParent(Object *object, Object *parent, bool keepGlobalTransform)
{
    // The object is detached from its old parent first and then attached to the new one. With a
    // null parent, itself or one of its descendants as the new parent, the detaching still takes
    // place and no new attachment follows.
    if (object == nullptr)
        return;
    // The old parent's list may hold the last reference: the object must
    // live until it has a new place.
    object->AddRef();
    if (Object *old = object->GetParent()) {
        // The old parent is held as well, because its group attributes are still used after the
        // object has been taken out and may be destroyed here.
        old->AddRef();
        if (ObjectGroupAttributes *group = old->GetGroupAttributes()) {
            uint32_t const index = group->FindSubObjectIndex(object);
            if (index != ObjectGroupAttributes::kNotFound)
                group->RemoveSubObjectAt(index, true);
            // A parent that loses its last child stops being a group. The reverse happens below,
            // where a new parent that is no group yet is given group attributes before the add.
            if (group->GetSubObjectCount() == 0)
                old->DestroyGroupAttributes();
        }
        old->Release();
    }
    // A descendant cannot take its ancestor: it is not made a group for an
    // add that would be refused.
    if (parent != nullptr && parent != object && !object->IsAncestorOf(parent) &&
        (parent->IsKindOf(Object::kTypeGroup) || parent->CreateGroupAttributes()))
        parent->GetGroupAttributes()->AddSubObject(object, keepGlobalTransform,
                                                   ObjectGroupAttributes::kAppend);
    // Done whether or not a new parent was found, since leaving the old one is already a change.
    // It must come before the Release, which may end the object.
    ObjectOpsInvalidate(object);
    object->Release();
}

void ObjectOps::ForceInactive(Object *object, bool force, bool recursive)
{
    if (object != nullptr)
        object->SetNeverActive(force, recursive);
}

// ---------------------------------------------------------------------------
// Bounding volumes and distances

void ObjectOps::InvalidateBoundingVolumes(Object *object) { ObjectOpsInvalidate(object); }

float ObjectOps::GetBoundingSphereRadius(Object *object)
{
    Object const *fresh = ObjectWithFreshVolumes(object);
    // A missing object has radius 0, and its centre is reported at the largest float on each axis
    // rather than at the origin, which would be a valid place.
    return fresh != nullptr ? fresh->GetBoundingSphere().GetRadius() : 0.0f;
}

Vector3 ObjectOps::GetBoundingSphereCenter(Object *object)
{
    Object const *fresh = ObjectWithFreshVolumes(object);
    return fresh != nullptr ? fresh->GetBoundingSphere().GetCenter()
                            : Vector3(kLargestFloat, kLargestFloat, kLargestFloat);
}

Vector3 ObjectOps::GetBoundingBoxMin(Object *object)
{
    // For a missing object the minimum is the largest float and the maximum the most negative one.
    // Such a box is inverted and holds no point, and taking it into a running minimum and maximum
    // changes neither.
    Object const *fresh = ObjectWithFreshVolumes(object);
    return fresh != nullptr ? fresh->GetBoundingBox().GetMin()
                            : Vector3(kLargestFloat, kLargestFloat, kLargestFloat);
}

Vector3 ObjectOps::GetBoundingBoxMax(Object *object)
{
    Object const *fresh = ObjectWithFreshVolumes(object);
    return fresh != nullptr ? fresh->GetBoundingBox().GetMax()
                            : Vector3(-kLargestFloat, -kLargestFloat, -kLargestFloat);
}

bool ObjectOps::GetDistanceToObject(Object const *object, Object const *other, float &distance)
{
    if (object == nullptr || other == nullptr)
        return false;
    // The distance is taken to the other object's global translation, not to its bounding volumes.
    // `distance` is written only on success, so the caller's value survives a false answer.
    distance = object->DistTo(other->GetTransform().GetTranslation(Transform::kSpaceGlobal));
    return true;
}

// ---------------------------------------------------------------------------
// Banks

bool ObjectOps::SetSoundBank(Object *object, char const *name)
{
    return ObjectSetBank(object, name, Resource::kTypeSoundBank);
}

bool ObjectOps::SetAnimBank(Object *object, char const *name)
{
    return ObjectSetBank(object, name, Resource::kTypeAnimBank);
}

// ---------------------------------------------------------------------------
// Transform options and joint binding

bool ObjectOps::SetTransformOption(Object *object, uint32_t option, bool enable)
{
    if (object == nullptr)
        return false;
    Transform &transform = object->GetTransform();
    // The rule is judged on the flags before any of them changes. Unknown options are refused here
    // too, which lets the default case below stand for the one option left.
    bool const allowed = ObjectTransformOptionAllowed(transform, option, enable);
    if (allowed) {
        switch (option) {
        case kOptionInheritsParentTranslation:
            transform.SetInheritsTranslation(enable);
            break;
        case kOptionInheritsParentRotation:
            transform.SetInheritsRotation(enable);
            break;
        case kOptionInheritsParentScale:
            transform.SetInheritsScale(enable);
            break;
        case kOptionTranslationAffectedByParentRotation:
            transform.SetTranslationAffectedByParentRotation(enable);
            break;
        default:
            transform.SetTranslationAffectedByParentScale(enable);
            break;
        }
    }
    // Also reached when the change was refused, which costs at most a needless refresh of the
    // volumes.
    ObjectOpsInvalidate(object);
    return allowed;
}

bool ObjectOps::GetTransformOption(Object const *object, uint32_t option)
{
    if (object == nullptr)
        return false;
    Transform const &transform = object->GetTransform();
    switch (option) {
    case kOptionInheritsParentTranslation:
        return transform.InheritsTranslation();
    case kOptionInheritsParentRotation:
        return transform.InheritsRotation();
    case kOptionInheritsParentScale:
        return transform.InheritsScale();
    case kOptionTranslationAffectedByParentRotation:
        return transform.TranslationAffectedByParentRotation();
    case kOptionTranslationAffectedByParentScale:
        return transform.TranslationAffectedByParentScale();
    // An unknown option reads the same as one that is off.
    default:
        return false;
    }
}

bool ObjectOps::BindTransformToParentSkeletonJoint(Object *object, char const *jointName)
{
    // A parent can be found only through an object, so a non-null parent also proves that the
    // object is not null for the call at the end.
    Object const *parent = object != nullptr ? object->GetParent() : nullptr;
    if (parent == nullptr || !parent->IsKindOf(Object::kTypeShape))
        return false;
    ObjectShapeAttributes const *shape = parent->GetShapeAttributes();
    // Each link from the shape down to the skeleton may be missing, for instance in a mesh without
    // skinning, and a null is carried along so that a single test at the end is enough.
    GFXMeshInstance const *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXSkinningData const *skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    GFXSkeleton const *skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr)
        return false;
    uint32_t const key = GFXSkeleton::GetJointKey(String(jointName != nullptr ? jointName : ""));
    unsigned char joint = 0;
    // The lookup only proves that the skeleton has such a joint. The index it writes is not used:
    // the object is linked by the key, and an unknown name leaves an existing link as it was.
    if (!skeleton->GetJointIndex(key, joint))
        return false;
    object->SetTransformLinkedToParentSkeletonJoint(key);
    return true;
}

void ObjectOps::UnbindTransformFromParentSkeletonJoint(Object *object)
{
    if (object != nullptr)
        object->SetTransformLinkedToParentSkeletonJoint(Object::kNoSkeletonJoint);
}

// ---------------------------------------------------------------------------
// Translation, scale and axes

Transform::Space ObjectOps::ToSpace(uint32_t space) { return ObjectOpsSpace(space); }

// The zero vector for a missing object looks the same as an object at the origin, so callers that
// must tell them apart check the object first.
Vector3 ObjectOps::GetTranslation(Object const *object, uint32_t space)
{
    return object != nullptr ? object->GetTransform().GetTranslation(ObjectOpsSpace(space))
                             : Vector3(0.0f, 0.0f, 0.0f);
}

void ObjectOps::SetTranslation(Object *object, Vector3 const &v, uint32_t space)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetTranslation(v, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

void ObjectOps::Translate(Object *object, Vector3 const &v, uint32_t space)
{
    if (object == nullptr)
        return;
    object->GetTransform().Translate(v, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

void ObjectOps::TranslateTo(Object *object, Vector3 const &target, uint32_t space, float factor)
{
    // The start is the current translation, so repeated calls close in on the target: from 0
    // towards 10 with factor 0.5, x goes to 5, then 7.5, then 8.75. For even motion use
    // InterpolateTranslation with a fixed start.
    if (object != nullptr)
        InterpolateTranslation(object, GetTranslation(object, space), target, space, factor);
}

void ObjectOps::InterpolateTranslation(Object *object, Vector3 const &from, Vector3 const &to, uint32_t space,
                                       float factor)
{
    if (object == nullptr)
        return;
    // The object's present translation plays no part: factor 0 puts it at `from` and factor 1 at
    // `to`.
    object->GetTransform().InterpolateTranslation(from, to, ObjectOpsSpace(space), ClampFactor(factor));
    ObjectOpsInvalidate(object);
}

void ObjectOps::MatchTranslation(Object *object, Object const *other, uint32_t space)
{
    // The value is read and written in the same space. In parent space each object is measured
    // from its own parent, so the two meet in the world only if their parents agree.
    if (object != nullptr && other != nullptr)
        SetTranslation(object, GetTranslation(other, space), space);
}

void ObjectOps::SetScale(Object *object, Vector3 const &s)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetScale(s);
    ObjectOpsInvalidate(object);
}

Vector3 ObjectOps::GetScale(Object const *object)
{
    // The neutral scale is 1, not 0, so that multiplying by the answer for a missing object
    // changes nothing.
    return object != nullptr ? object->GetTransform().GetScale() : Vector3(1.0f, 1.0f, 1.0f);
}

Vector3 ObjectOps::GetXAxis(Object const *object, uint32_t space)
{
    return object != nullptr ? object->GetTransform().GetXAxis(ObjectOpsSpace(space))
                             : Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 ObjectOps::GetYAxis(Object const *object, uint32_t space)
{
    return object != nullptr ? object->GetTransform().GetYAxis(ObjectOpsSpace(space))
                             : Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 ObjectOps::GetZAxis(Object const *object, uint32_t space)
{
    return object != nullptr ? object->GetTransform().GetZAxis(ObjectOpsSpace(space))
                             : Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 ObjectOps::GetDirection(Object const *object, uint32_t space)
{
    // Objects face along their negative Z axis: a Z axis of (0, 0, 1) gives the direction (0, 0,
    // -1).
    return object != nullptr ? -object->GetTransform().GetZAxis(ObjectOpsSpace(space))
                             : Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 ObjectOps::TransformVector(Object const *object, Vector3 const &v, uint32_t from, uint32_t to)
{
    return ObjectConvert(object, v, from, to, false);
}

Vector3 ObjectOps::TransformPoint(Object const *object, Vector3 const &p, uint32_t from, uint32_t to)
{
    return ObjectConvert(object, p, from, to, true);
}

// ---------------------------------------------------------------------------
// Rotations

Quaternion ObjectOps::EulerRotation(Vector3 const &degrees)
{
    Quaternion q;
    q.SetAngles(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
    // The transform stores the inverse of the rotation scripts speak of. The builders invert on
    // the way in, and GetRotationAngles and GetRotationQuaternion invert again on the way out.
    return q.Invert();
}

Quaternion ObjectOps::YawPitchRollRotation(float yaw, float pitch, float roll)
{
    Quaternion q;
    // SetYawPitchRoll's result is returned as it is, with no Invert after it; only the angles are
    // converted from degrees.
    return q.SetYawPitchRoll(yaw * kDegreesToRadians, pitch * kDegreesToRadians, roll * kDegreesToRadians);
}

Quaternion ObjectOps::AxisAngleRotation(Vector3 const &axis, float degrees)
{
    Quaternion q;
    q.SetAxisAngle(axis, degrees * kDegreesToRadians);
    return q.Invert();
}

Quaternion ObjectOps::ScriptQuaternionRotation(Quaternion const &q)
{
    // Negating w alone gives the inverse of a unit quaternion, because (x, y, z, -w) and (-x, -y,
    // -z, w) are the same rotation. Normalizing lets scripts pass other lengths: (0, 0, 0, 2)
    // becomes (0, 0, 0, -1), which turns nothing.
    return Quaternion(q.x, q.y, q.z, -q.w).Normalize();
}

uint32_t ObjectOps::GetRotationNumberCount(RotationForm form)
{
    // Tells the caller how many script numbers to read for BuildRotation; the two forms made of
    // angles alone need three.
    return form == RotationForm::eEuler || form == RotationForm::eYawPitchRoll ? 3 : 4;
}

Quaternion ObjectOps::BuildRotation(RotationForm form, float const (&numbers)[4])
{
    // The fourth number is read only for the axis-angle and quaternion forms, so the three-number
    // forms may leave any value there. Forms not named in the switch are taken as quaternions.
    Vector3 const v(numbers[0], numbers[1], numbers[2]);
    switch (form) {
    case RotationForm::eEuler:
        return EulerRotation(v);
    case RotationForm::eYawPitchRoll:
        return YawPitchRollRotation(v.x, v.y, v.z);
    case RotationForm::eAxisAngle:
        return AxisAngleRotation(v, numbers[3]);
    default:
        return ScriptQuaternionRotation(Quaternion(v.x, v.y, v.z, numbers[3]));
    }
}

float ObjectOps::ClampFactor(float factor)
{
    // The negated test also catches NaN, which fails every comparison and so becomes 0. Thus -0.2
    // gives 0, 1.7 gives 1 and 0.25 is kept.
    if (!(factor > 0.0f))
        return 0.0f;
    return factor >= 1.0f ? 1.0f : factor;
}

Vector3 ObjectOps::GetRotationAngles(Object const *object, uint32_t space)
{
    if (object == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    Quaternion rotation = object->GetTransform().GetRotation(ObjectOpsSpace(space));
    Vector3 angles;
    // Undoes the inversion of EulerRotation before the angles are read, so that angles set in that
    // form come back as the same turn. Only the local copy is inverted.
    rotation.Invert().GetAngles(angles);
    return angles * kRadiansToDegrees;
}

Quaternion ObjectOps::GetRotationQuaternion(Object const *object, uint32_t space)
{
    // In its own space an object has no turn: the identity as scripts
    // write it.
    Transform::Space const in = ObjectOpsSpace(space);
    if (object == nullptr || (in != Transform::kSpaceGlobal && in != Transform::kSpaceParent))
        return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    // Inverted into the scripts' form. Passing the result through ScriptQuaternionRotation leads
    // back to the stored rotation, but handing it to SetRotation directly would turn the object
    // the opposite way.
    return object->GetTransform().GetRotation(in).Invert();
}

void ObjectOps::SetRotation(Object *object, Quaternion const &rotation, uint32_t space)
{
    if (object == nullptr)
        return;
    // Expects the rotation in the transform's own form, as BuildRotation returns it. It replaces
    // the present rotation, where Rotate adds to it.
    object->GetTransform().SetRotation(rotation, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

void ObjectOps::Rotate(Object *object, Quaternion const &rotation, uint32_t space)
{
    if (object == nullptr)
        return;
    object->GetTransform().Rotate(rotation, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

void ObjectOps::RotateTo(Object *object, Quaternion const &target, uint32_t space, float factor)
{
    if (object == nullptr)
        return;
    Quaternion blend;
    // Starts from the present rotation, so repeated calls with a factor below 1 approach the
    // target by ever smaller steps. Both ends must be in the transform's form and in the same
    // space.
    blend.Slerp(object->GetTransform().GetRotation(ObjectOpsSpace(space)), target, ClampFactor(factor));
    // SetRotation also invalidates the bounding volumes, so no separate call is needed here.
    SetRotation(object, blend, space);
}

void ObjectOps::InterpolateRotation(Object *object, Quaternion const &from, Quaternion const &to,
                                    uint32_t space, float factor)
{
    if (object == nullptr)
        return;
    Quaternion blend;
    blend.Slerp(from, to, ClampFactor(factor));
    SetRotation(object, blend, space);
}

void ObjectOps::MatchRotation(Object *object, Object const *other, uint32_t space)
{
    // The stored form is copied directly, without the script inversion. As with MatchTranslation,
    // parent space compares each object with its own parent.
    if (object != nullptr && other != nullptr)
        SetRotation(object, other->GetTransform().GetRotation(ObjectOpsSpace(space)), space);
}

void ObjectOps::RotateAround(Object *object, Vector3 const &pivot, Quaternion const &rotation, uint32_t space)
{
    if (object == nullptr)
        return;
    object->GetTransform().RotateAround(pivot, rotation, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

void ObjectOps::LookAt(Object *object, Vector3 const &point, Vector3 const &up, uint32_t space, float factor)
{
    if (object == nullptr)
        return;
    object->GetTransform().Target(point, up, factor, ObjectOpsSpace(space));
    ObjectOpsInvalidate(object);
}

// ---------------------------------------------------------------------------
// Events and AI models

namespace {

// Queues the event for the object's model in the current game.
void ObjectQueueEvent(Object const *object, char const *model, char const *event, EventArgumentPusher push,
                      void *context, bool posted, float delay)
{
    // All conditions are settled before QueueEventMessage pushes the first argument, so a refused
    // event leaves no arguments behind in the manager.
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    // No model has an empty name: such an event could reach no handler.
    if (object == nullptr || model == nullptr || manager == nullptr)
        return;
    ObjectOps::QueueEventMessage(*manager, object, model, MessageManager::eAIMessageTypeObjectHandler, event,
                                 push, context, posted, delay);
}

// The index of the object's first instance of the model, or the count: by
// the model's Lua name as the controller compares it, or by its whole
// resource name, byte for byte.
uint32_t ObjectAIInstanceIndex(AIController const &controller, char const *model, bool byResourceName)
{
    // By Lua name the controller does the matching, and the loop merely finds the position of the
    // instance it returned. If it returned null, no entry matches and the count comes back, so
    // callers must compare the result with the count before using it.
    AIInstance const *instance = byResourceName ? nullptr : controller.GetAIInstance(String(model));
    String const name(model);
    uint32_t i = 0;
    for (; i < controller.GetAIInstanceCount(); ++i) {
        AIInstance const *at = controller.GetAIInstanceAt(i);
        // An instance without a model cannot match by resource name and is passed over.
        if (!byResourceName ? at == instance : at->GetModel() != nullptr && at->GetModel()->GetName() == name)
            break;
    }
    return i;
}

} // namespace

void ObjectOps::QueueEventMessage(MessageManager &manager, void const *target, char const *model,
                                  uint8_t kind, char const *event, EventArgumentPusher push, void *context,
                                  bool posted, float delay)
{
    // The order is fixed: the event name is the first argument, then come those the callback
    // pushes, and the message is sent or posted last. A null `push` means an event without
    // arguments of its own.
    manager.PushMessageArgument(event != nullptr ? event : "");
    if (push != nullptr)
        push(manager, context);
    auto const type = MessageManager::AIMessageType(kind);
    // `delay` counts only for posted messages; a sent one ignores it.
    if (posted)
        manager.PostAIMessage(target, model, type, delay);
    else
        manager.SendAIMessage(target, model, type);
}

void ObjectOps::SendEvent(Object const *object, char const *model, char const *event,
                          EventArgumentPusher push, void *context)
{
    ObjectQueueEvent(object, model, event, push, context, false, 0.0f);
}

void ObjectOps::PostEvent(Object const *object, char const *model, char const *event, float delay,
                          EventArgumentPusher push, void *context)
{
    ObjectQueueEvent(object, model, event, push, context, true, delay);
}

bool ObjectOps::CanSendEventImmediate(char const *prefix)
{
    // The number of running instances serves as the nesting depth. SendEventImmediate does not
    // test it, so callers ask here first and drop the event on false. With a limit of 8, a call
    // made while 7 run would pass and one made while 8 run would be refused.
    if (AIInstance::GetRunningInstanceCount() < kMaxImmediateEventDepth)
        return true;
    // A handler that keeps sending itself immediate events would otherwise
    // nest without end.
    Log::ErrorF(LogCategory::kScripting, "%sToo many nested immediate events (max %u) : ignored", prefix,
                kMaxImmediateEventDepth);
    return false;
}

void ObjectOps::SendEventImmediate(Object const *object, char const *model, char const *event, uint32_t count,
                                   AIVariable const *values)
{
    // Nothing is queued: the handler is called before this returns, so it may already have changed
    // the object when the caller goes on.
    CallControllerHandler(object != nullptr ? object->GetAIController() : nullptr, model, event, count,
                          values);
}

AIInstance *ObjectOps::FindAIInstance(Object const *object, char const *model)
{
    // The model is matched by the name as given. A folder in front of it is not removed here, as
    // it is in CallControllerHandler.
    return FindControllerInstance(object != nullptr ? object->GetAIController() : nullptr, model);
}

void ObjectOps::CallControllerHandler(AIController const *controller, char const *model, char const *event,
                                      uint32_t count, AIVariable const *values)
{
    if (model == nullptr || event == nullptr)
        return;
    // The controller looks instances up by Lua name, so everything up to the last slash is
    // dropped: a/b/Door becomes Door. A name without a slash is used whole.
    if (char const *slash = strrchr(model, '/'))
        model = slash + 1;
    // The count is passed on in eight bits, so callers must keep it within 255. A model the object
    // does not run is ignored without a message.
    if (AIInstance *instance = FindControllerInstance(controller, model))
        instance->CallHandler(event, static_cast<unsigned char>(count), values);
}

AIInstance *ObjectOps::FindControllerInstance(AIController const *controller, char const *model)
{
    if (controller == nullptr || model == nullptr)
        return nullptr;
    return controller->GetAIInstance(String(model));
}

uint32_t ObjectOps::GetControllerModelCount(AIController const *controller)
{
    return controller != nullptr ? controller->GetAIInstanceCount() : 0;
}

String const *ObjectOps::GetControllerModelNameAt(AIController const *controller, uint32_t index,
                                                  bool byLuaName)
{
    // A missing controller counts 0 models, so this one test covers both a null controller and an
    // index past the end.
    if (index >= GetControllerModelCount(controller))
        return nullptr;
    AIModel const *model = controller->GetAIInstanceAt(index)->GetModel();
    if (model == nullptr)
        return nullptr;
    // The string belongs to the model, so the pointer must not outlive it.
    return byLuaName ? &model->GetLuaName() : &model->GetName();
}

bool ObjectOps::ControllerHasEventHandler(AIController const *controller, char const *model,
                                          char const *handler)
{
    AIInstance const *instance = FindControllerInstance(controller, model);
    // False covers several cases alike: no such instance, no handler name, an instance without a
    // model, or a model that lacks the handler.
    return instance != nullptr && handler != nullptr && instance->GetModel() != nullptr &&
           instance->GetModel()->HasHandler(handler);
}

bool ObjectOps::AddAIModel(Object *object, char const *model)
{
    if (object == nullptr)
        return false;
    // An existing controller is reused. One created here stays on the object even when the model
    // cannot be loaded.
    if (object->GetAIController() == nullptr && !object->CreateAIController())
        return false;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *resource = factory != nullptr && model != nullptr
                             ? factory->GetResource(Resource::kTypeAIModel,
                                                    ObjectQualifiedResourceName(model), String(), false)
                             : nullptr;
    if (resource == nullptr)
        return false;
    // Nothing is added when the object runs the model already.
    object->GetAIController()->AddAIInstance(static_cast<AIModel *>(resource));
    // Returns the lookup's reference once the controller has been offered the model. The answer is
    // true as soon as the model was found, including when the object already ran it.
    resource->Release();
    return true;
}

void ObjectOps::RemoveAIModel(Object *object, char const *model, bool byResourceName)
{
    AIController *controller = object != nullptr ? object->GetAIController() : nullptr;
    if (controller == nullptr || model == nullptr)
        return;
    // The index is used at once, as adding or removing an instance could shift the positions.
    uint32_t const index = ObjectAIInstanceIndex(*controller, model, byResourceName);
    // An instance running script code, the caller's own included, stays.
    if (index >= controller->GetAIInstanceCount() ||
        AIInstance::IsInstanceRunning(controller->GetAIInstanceAt(index)))
        return;
    controller->RemoveAIInstanceAt(index);
    // An object with no models left gives up its controller, so `controller` must not be used
    // after this and AddAIModel has to create a new one.
    if (controller->GetAIInstanceCount() == 0)
        object->DestroyAIController();
}

void ObjectOps::EnableAIModel(Object const *object, char const *model, bool enable, bool byResourceName)
{
    AIController *controller = object != nullptr ? object->GetAIController() : nullptr;
    if (controller == nullptr || model == nullptr)
        return;
    uint32_t const index = ObjectAIInstanceIndex(*controller, model, byResourceName);
    // Unlike removal, this does not ask whether the instance is running, so a script may disable
    // its own model.
    if (index < controller->GetAIInstanceCount())
        controller->GetAIInstanceAt(index)->Enable(enable);
}

uint32_t ObjectOps::GetAIModelCount(Object const *object)
{
    // A missing object and one without a controller both arrive as a null controller, which counts
    // as 0 models.
    return GetControllerModelCount(object != nullptr ? object->GetAIController() : nullptr);
}

String const *ObjectOps::GetAIModelNameAt(Object const *object, uint32_t index, bool byLuaName)
{
    return GetControllerModelNameAt(object != nullptr ? object->GetAIController() : nullptr, index,
                                    byLuaName);
}

bool ObjectOps::HasAIEventHandler(Object const *object, char const *model, char const *handler)
{
    return ControllerHasEventHandler(object != nullptr ? object->GetAIController() : nullptr, model, handler);
}

AIVariable *ObjectOps::GetAIVariable(Object const *object, char const *model, char const *variable)
{
    AIInstance *instance = FindAIInstance(object, model);
    // Null can mean that the model is not on the object, that no name was given, or that the
    // instance has no answer for the variable.
    return instance != nullptr && variable != nullptr ? instance->GetVariable(variable) : nullptr;
}

char const *ObjectOps::GetAIState(Object const *object, char const *model)
{
    AIInstance const *instance = FindAIInstance(object, model);
    // Null stands for a model the object does not run, so callers test for it before treating the
    // result as text.
    return instance != nullptr ? instance->GetCurrentStateName() : nullptr;
}

} // namespace Tovarin::EngineCore
