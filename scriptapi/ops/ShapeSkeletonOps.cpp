/*
 * Poses single joints of an object's skinned mesh and edits the curves held by its shape
 * attributes. Joint work starts with FindJoint, which fills a Joint with the object, its skinning
 * data and a checked index; the setters and getters then use those pointers without testing them
 * again. Setters write through SkeletonWrite, overrides first being brought into the object's own
 * space, and getters read under a lock and convert the result back to the script's space. Curve
 * functions look their curve up by index on each call, except the two colour setters, which are
 * handed the curve itself.
 */
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scriptapi/ops/ObjectOps.h"
#include "scriptapi/ops/SfxOps.h"
#include "scriptapi/ops/ShapeOps.h"

namespace Tovarin::EngineCore {

namespace {

// 180 divided by pi, so an angle of 1.5708 radians becomes 90 degrees.
constexpr float kSkeletonRadiansToDegrees = 57.29578f;

// Runs `write` on the joint's skinning data between a write lock and its
// unlock, then marks the volumes of the object and its parents out of date.
template <class Write> void SkeletonWrite(ShapeSkeletonOps::Joint const &joint, Write write)
{
    joint.pData->Lock(GFXSkinningData::kLockModeWrite);
    write(*joint.pData);
    joint.pData->Unlock();
    // Comes after the unlock because that is where the pose is recomputed; marked earlier, the
    // volumes could be rebuilt from the old pose.
    joint.pObject->InvalidateBoundingVolumes(false);
}

// The shape attributes of an object carrying them, or null.
ObjectShapeAttributes *CurveShape(Object const *object)
{
    // The type flag decides first, so the attributes are only asked of an object that carries
    // them.
    if (object == nullptr || (object->GetType() & Object::kTypeShape) == 0)
        return nullptr;
    return object->GetShapeAttributes();
}

// The curve of a shape whose curves flag is set (the flag stays once a
// curve has been added).
GFXCurve *CurveOfFlaggedShape(Object const *object, uint32_t curve)
{
    // A shape without the flag is turned away before its curves are looked at. With the flag set,
    // an index past the count still gives null, so callers test the result in both cases.
    ObjectShapeAttributes const *shape = CurveShape(object);
    return shape != nullptr && shape->HasCurves() ? shape->GetCurveAt(curve) : nullptr;
}

} // namespace

GFXSkinningData *ShapeSkeletonOps::GetSkinningData(Object const *object)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    return instance != nullptr ? instance->GetSkinningData() : nullptr;
}

// Fills the joint only on success; on failure the caller's Joint keeps what it held. It stores
// plain pointers, so it is good only as long as the object and its skinning data last.
bool ShapeSkeletonOps::FindJoint(Object *object, char const *name, Joint &joint)
{
    GFXSkinningData *data = GetSkinningData(object);
    GFXSkeleton const *skeleton = data != nullptr ? data->GetSkeleton() : nullptr;
    // The skeleton resolves the name, but the index is later used on the skinning data, so it must
    // also lie below that data's joint count. A null name is looked up as an empty one.
    unsigned char index = 0;
    if (skeleton == nullptr || !skeleton->GetJointIndex(String(name != nullptr ? name : ""), index) ||
        index >= data->GetJointsCount())
        return false;
    joint.pObject = object;
    joint.pData = data;
    joint.iIndex = index;
    return true;
}

// Converts the target and limits the factor before SkeletonWrite takes the lock, so only the store
// itself runs under it. A factor of 1.5 is stored as 1 and one of -0.2 as 0.
void ShapeSkeletonOps::OverrideTranslation(Joint const &joint, Vector3 const &target, uint32_t space,
                                           float factor)
{
    Vector3 const local = SfxOps::PointToLocal(*joint.pObject, target, space);
    float const limited = ObjectOps::ClampFactor(factor);
    SkeletonWrite(joint, [&](GFXSkinningData &data) {
        data.SetJointAbsoluteTranslationOverrideAt(joint.iIndex, local, limited);
    });
}

void ShapeSkeletonOps::OverrideRotation(Joint const &joint, Quaternion const &target, uint32_t space,
                                        float factor)
{
    // The target is turned from the script's space into the object's own, the space in which the
    // absolute overrides are kept.
    Quaternion const local = SfxOps::RotationToLocal(*joint.pObject, target, space);
    float const limited = ObjectOps::ClampFactor(factor);
    SkeletonWrite(joint, [&](GFXSkinningData &data) {
        data.SetJointAbsoluteRotationOverrideAt(joint.iIndex, local, limited);
    });
}

// The three runtime setters hand their value on as given: unlike the overrides, they convert no
// space and take no factor.
void ShapeSkeletonOps::SetRuntimeTranslation(Joint const &joint, Vector3 const &v)
{
    SkeletonWrite(joint, [&](GFXSkinningData &data) { data.SetJointRuntimeTranslationAt(joint.iIndex, v); });
}

void ShapeSkeletonOps::SetRuntimeRotation(Joint const &joint, Quaternion const &q)
{
    SkeletonWrite(joint, [&](GFXSkinningData &data) { data.SetJointRuntimeRotationAt(joint.iIndex, q); });
}

void ShapeSkeletonOps::SetRuntimeScale(Joint const &joint, Vector3 const &s)
{
    SkeletonWrite(joint, [&](GFXSkinningData &data) { data.SetJointRuntimeScaleAt(joint.iIndex, s); });
}

void ShapeSkeletonOps::SetInheritsUniformScale(Joint const &joint, bool inherits)
{
    // Compared first because a write would mark the volumes of the object and its parents out of
    // date for nothing.
    if (joint.pData->GetJointInheritsUniformScaleAt(joint.iIndex) == inherits)
        return;
    SkeletonWrite(
        joint, [&](GFXSkinningData &data) { data.SetJointInheritsUniformScaleAt(joint.iIndex, inherits); });
}

Vector3 ShapeSkeletonOps::GetTranslation(Joint const &joint, uint32_t space)
{
    // The lock covers only the copy of the local value; the conversion to the script's space needs
    // the object, not the skinning data, and runs after the unlock.
    joint.pData->Lock(GFXSkinningData::kLockModeRead);
    Vector3 const local = joint.pData->GetJointAbsoluteTranslationAt(joint.iIndex);
    joint.pData->Unlock();
    return SfxOps::PointFromLocal(*joint.pObject, local, space);
}

Quaternion ShapeSkeletonOps::GetRotation(Joint const &joint, uint32_t space)
{
    joint.pData->Lock(GFXSkinningData::kLockModeRead);
    Quaternion const local = joint.pData->GetJointAbsoluteRotationAt(joint.iIndex);
    joint.pData->Unlock();
    return SfxOps::RotationFromLocal(*joint.pObject, local, space);
}

Vector3 ShapeSkeletonOps::GetRotationAngles(Joint const &joint, uint32_t space)
{
    // The engine keeps the rotation with w negated: undo that first.
    Quaternion q = GetRotation(joint, space);
    q.w = -q.w;
    Vector3 angles(0.0f, 0.0f, 0.0f);
    // The angles come back in radians and are scaled on return.
    q.GetAngles(angles);
    return angles * kSkeletonRadiansToDegrees;
}

Vector3 ShapeSkeletonOps::GetAxis(Joint const &joint, uint32_t space, Vector3 const &axis)
{
    Quaternion q = GetRotation(joint, space);
    // The same sign change as in GetRotationAngles. Negating w alone inverts a rotation, so
    // without it the axis would be turned the opposite way.
    q.w = -q.w;
    return q.TransformVector(axis);
}

// Needs a Joint filled by FindJoint, which has already made sure that the skinning data has a
// skeleton.
String ShapeSkeletonOps::GetParentName(Joint const &joint)
{
    GFXSkeleton const *skeleton = joint.pData->GetSkeleton();
    unsigned char parent = 0;
    // The skeleton names the parent in the form GetJointIndex looks up, not as an index. A root's
    // parent matches no joint, so the lookup fails and the name stays empty.
    if (!skeleton->GetJointIndex(skeleton->GetJointParentAt(joint.iIndex), parent))
        return String();
    return skeleton->GetJointNameAt(parent);
}

bool ShapeSkeletonOps::AddCloneModifier(Object const *object, Object const *master)
{
    // The link is made on the master's side: its data is handed the follower's and drives it from
    // then on.
    GFXSkinningData *follower = GetSkinningData(object);
    GFXSkinningData *leader = GetSkinningData(master);
    // The skinning data refuses itself and a loop of instances following
    // each other, which would update one another without end.
    return follower != nullptr && leader != nullptr && leader->AddControlledInstance(follower);
}

// ---- Curves -----------------------------------------------------------------

GFXCurve *ShapeSkeletonOps::GetCurve(Object const *object, uint32_t curve)
{
    // Goes by the index alone, without asking for the curves flag as CurveOfFlaggedShape does.
    ObjectShapeAttributes const *shape = CurveShape(object);
    return shape != nullptr ? shape->GetCurveAt(curve) : nullptr;
}

uint32_t ShapeSkeletonOps::GetCurveCount(Object const *object)
{
    ObjectShapeAttributes const *shape = CurveShape(object);
    return shape != nullptr ? shape->GetCurveCount() : 0u;
}

bool ShapeSkeletonOps::AddCurve(Object *object, uint32_t type)
{
    if (object == nullptr)
        return false;
    if (CurveShape(object) == nullptr)
        object->CreateShapeAttributes();
    // Fetched again instead of assumed, as the object may still be without shape attributes after
    // the attempt to create them.
    ObjectShapeAttributes *shape = CurveShape(object);
    if (shape == nullptr)
        return false;
    uint32_t const index = shape->AddCurve();
    // Looking the new curve up by its index also catches an append that gave none.
    GFXCurve *curve = shape->GetCurveAt(index);
    if (curve == nullptr)
        return false;
    // Only the low 8 bits count, so a type of 258 is taken as 2.
    curve->SetType(static_cast<Curve3::Type>(uint8_t(type)));
    return true;
}

void ShapeSkeletonOps::RemoveCurve(Object const *object, uint32_t curve)
{
    ObjectShapeAttributes *shape = CurveShape(object);
    // The index is checked here, so one at or past the count removes nothing.
    if (shape != nullptr && shape->HasCurves() && curve < shape->GetCurveCount())
        shape->RemoveCurveAt(curve);
}

void ShapeSkeletonOps::AddCurvePoint(Object *object, uint32_t curve, Vector3 const &p)
{
    // A null object has no curve, so inside the branch the object is known to be valid.
    if (GFXCurve *target = GetCurve(object, curve)) {
        target->AddPoint(p);
        object->InvalidateBoundingVolumes(false);
    }
}

void ShapeSkeletonOps::RemoveCurvePoint(Object *object, uint32_t curve, uint32_t point)
{
    if (GFXCurve *target = CurveOfFlaggedShape(object, curve)) {
        target->RemovePointAt(point);
        object->InvalidateBoundingVolumes(false);
    }
}

void ShapeSkeletonOps::SetCurvePoint(Object *object, uint32_t curve, uint32_t point, Vector3 const &p)
{
    GFXCurve *target = GetCurve(object, curve);
    // Only replaces points that exist: an index equal to the count does not append, and the
    // volumes are then left alone.
    if (target == nullptr || point >= target->GetPointCount())
        return;
    target->SetPointAt(point, p);
    object->InvalidateBoundingVolumes(false);
}

void ShapeSkeletonOps::SetCurveColor(GFXCurve *curve, bool end, float r, float g, float b)
{
    // Reads the whole colour, changes three channels and stores it back, which is what keeps the
    // opacity. The curve must not be null.
    GFXColor color = end ? curve->GetEndColor() : curve->GetStartColor();
    color.SetRF(r).SetGF(g).SetBF(b);
    if (end)
        curve->SetEndColor(color);
    else
        curve->SetStartColor(color);
}

void ShapeSkeletonOps::SetCurveOpacity(GFXCurve *curve, bool end, float opacity)
{
    // The same read, change and store for the alpha alone. Each end has its own opacity, and
    // EvaluateCurve blends the two.
    GFXColor color = end ? curve->GetEndColor() : curve->GetStartColor();
    color.SetAF(opacity);
    if (end)
        curve->SetEndColor(color);
    else
        curve->SetStartColor(color);
}

bool ShapeSkeletonOps::EvaluateCurve(Object const *object, uint32_t curve, float factor, Vector3 &point,
                                     float rgba[4])
{
    float const t = ObjectOps::ClampFactor(factor);
    // Both outputs are cleared before the curve is looked up, so a caller can read them even when
    // the answer is false.
    point = Vector3(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 4; ++c)
        rgba[c] = 0.0f;
    GFXCurve *target = CurveOfFlaggedShape(object, curve);
    if (target == nullptr)
        return false;
    // The curve itself gives the point, while the colour is a straight blend of its two ends.
    point = target->Evaluate(t);
    GFXColor const start = target->GetStartColor();
    GFXColor const end = target->GetEndColor();
    float const s[4] = {start.GetRF(), start.GetGF(), start.GetBF(), start.GetAF()};
    float const e[4] = {end.GetRF(), end.GetGF(), end.GetBF(), end.GetAF()};
    // With a start red of 0.2, an end red of 1 and t at 0.25, this gives 0.2 + 0.25 * 0.8 = 0.4.
    for (int c = 0; c < 4; ++c)
        rgba[c] = s[c] + t * (e[c] - s[c]);
    return true;
}

uint32_t ShapeSkeletonOps::GetCurvePointCount(Object const *object, uint32_t curve)
{
    GFXCurve const *target = GetCurve(object, curve);
    return target != nullptr ? target->GetPointCount() : 0u;
}

Vector3 ShapeSkeletonOps::GetCurvePoint(Object const *object, uint32_t curve, uint32_t point)
{
    GFXCurve const *target = GetCurve(object, curve);
    // The count is checked before the point is read, so a bad index answers the origin, which a
    // real point may also be.
    return target != nullptr && point < target->GetPointCount() ? target->GetPointAt(point)
                                                                : Vector3(0.0f, 0.0f, 0.0f);
}

GFXColor ShapeSkeletonOps::GetCurveColor(Object const *object, uint32_t curve, bool end)
{
    GFXCurve const *target = GetCurve(object, curve);
    if (target == nullptr)
        return GFXColor();
    return end ? target->GetEndColor() : target->GetStartColor();
}

float ShapeSkeletonOps::GetCurveLength(Object const *object, uint32_t curve)
{
    GFXCurve *target = GetCurve(object, curve);
    return target != nullptr ? target->GetLength() : 0.0f;
}

} // namespace Tovarin::EngineCore
