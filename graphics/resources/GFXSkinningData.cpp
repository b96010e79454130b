/*
 * Turns the local transforms of a skeleton's joints into absolute transforms and vertex blending
 * matrices. SetSkeleton builds the joint records and resolves parent keys to indices. Setters such
 * as SetJointRelativeRotationAt store a value and raise a changed flag; Unlock then seeds each
 * joint with its local values, composes them from the parents down, rebuilds the box and passes
 * the pose to the controlled instances. Lock clears the flag, so changes belong after it. The
 * skeleton and the controlled instances are held by counted references, bound transforms by plain
 * pointers.
 */
#include "graphics/resources/GFXSkinningData.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXSkeleton.h"
#include "object/Transform.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Serves both as the factor below which an override is ignored and as the tolerance for treating a
// new override as equal to the stored one.
constexpr float kSkinningOverrideEpsilon = 0.000001f;

bool SkinningFactorsEqual(float a, float b) { return Math::Abs(a - b) < kSkinningOverrideEpsilon; }

} // namespace

GFXSkinningData *GFXSkinningData::New()
{
    GFXSkinningData *data = nullptr;
    return Memory::New(data);
}

// The reference count starts afresh instead of being copied. The joint records are copied with
// their bound transform pointers, so the copy drives the same transforms when it recomputes.
GFXSkinningData::GFXSkinningData(GFXSkinningData const &other)
    : RefCounter(), iFlags(other.iFlags), iLockMode(other.iLockMode), iReserved(other.iReserved),
      pSkeleton(other.pSkeleton), aJoints(other.aJoints), aControlledInstances(other.aControlledInstances),
      oJointsBoundingBox(other.oJointsBoundingBox)
{
    TakeReferences();
}

GFXSkinningData &GFXSkinningData::operator=(GFXSkinningData const &other)
{
    // Without this test, releasing the references below would also empty the source.
    if (this == &other)
        return *this;
    // The copy holds its own references on the skeleton and the followers.
    ReleaseReferences();
    iFlags = other.iFlags;
    iLockMode = other.iLockMode;
    iReserved = other.iReserved;
    pSkeleton = other.pSkeleton;
    aJoints.RemoveAll();
    for (uint32_t i = 0; i < other.aJoints.GetCount(); ++i)
        aJoints.Add(other.aJoints[i]);
    aControlledInstances.RemoveAll();
    for (uint32_t i = 0; i < other.aControlledInstances.GetCount(); ++i)
        aControlledInstances.Add(other.aControlledInstances[i]);
    oJointsBoundingBox = other.oJointsBoundingBox;
    TakeReferences();
    return *this;
}

GFXSkinningData::~GFXSkinningData() { ReleaseReferences(); }

// Must run after the pointers have been copied in, as it counts whatever the members then hold.
// ReleaseReferences is its counterpart.
void GFXSkinningData::TakeReferences()
{
    if (pSkeleton != nullptr)
        pSkeleton->AddRef();
    for (uint32_t i = 0; i < aControlledInstances.GetCount(); ++i)
        aControlledInstances[i]->AddRef();
}

void GFXSkinningData::ReleaseReferences()
{
    if (pSkeleton != nullptr)
        pSkeleton->Release();
    // The pointer is cleared and the lists are emptied so that a second call releases nothing
    // twice.
    pSkeleton = nullptr;
    for (uint32_t i = 0; i < aControlledInstances.GetCount(); ++i)
        aControlledInstances[i]->Release();
    aControlledInstances.RemoveAll();
    aJoints.RemoveAll();
}

void GFXSkinningData::SetSkeleton(GFXSkeleton *skeleton)
{
    // Setting the same skeleton again keeps the current pose; SetInitialPose is the way to reset
    // it.
    if (skeleton == pSkeleton)
        return;
    for (uint32_t i = 0; i < aJoints.GetCount(); ++i)
        aJoints[i].aBoundTransforms.RemoveAll();
    aJoints.RemoveAll();
    ReplaceCountedReference(pSkeleton, skeleton);
    if (skeleton != nullptr) {
        uint32_t const count = skeleton->GetJointsCount();
        aJoints.Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char const j = (unsigned char)i;
            Joint joint;
            // A parent key that is 0, unknown or the joint's own leaves the joint a root. The
            // marker 255 cannot clash with a real index, as a skeleton's indices stop at 254.
            unsigned char parent = kNoParent;
            if (skeleton->GetJointParentAt(j) != 0 &&
                skeleton->GetJointIndex(skeleton->GetJointParentAt(j), parent) && parent != j)
                joint.iParentIndex = parent;
            aJoints.Add(joint);
        }
        // A joint whose parents lead round a loop would make the update
        // recurse without end: it becomes a root, as the skeleton itself
        // treats it.
        uint8_t loops[GFXSkeleton::kMaxJoints + 1] = {};
        // Loops are recorded first and cut in a second pass, so that each test sees the links
        // intact. With joints 0 and 1 as each other's parent, both walks pass 2 steps and both
        // become roots; cutting joint 0 at once would have left joint 1 as its child. Joints
        // hanging below a loop are caught too.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t steps = 0;
            uint8_t p = aJoints[i].iParentIndex;
            while (p != kNoParent && steps <= count) {
                p = aJoints[p].iParentIndex;
                ++steps;
            }
            loops[i] = steps > count ? 1 : 0;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (loops[i] != 0)
                aJoints[i].iParentIndex = kNoParent;
    }
    // Without joints the box is the zero box.
    UpdateJointsBoundingBox();
    // Does nothing without a skeleton, which is why the box is updated separately above.
    SetInitialPose();
}

void GFXSkinningData::SetInitialPose()
{
    if (pSkeleton == nullptr)
        return;
    // This takes and ends its own lock, so calling it between a caller's Lock and Unlock ends the
    // caller's lock.
    Lock(kLockModeWrite);
    uint32_t const count = std::min(aJoints.GetCount(), uint32_t(pSkeleton->GetJointsCount()));
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char const j = (unsigned char)i;
        Joint &joint = aJoints[i];
        // The skeleton's relative orientation is not copied to the joint: Unlock reads it from the
        // skeleton at each recomputation.
        joint.vRelativeTranslation = pSkeleton->GetJointRelativeTranslationAt(j);
        joint.qRelativeRotation = pSkeleton->GetJointRelativeRotationAt(j);
        joint.vRelativeScale = pSkeleton->GetJointRelativeScaleAt(j);
        joint.vRuntimeScale.Set(1.0f, 1.0f, 1.0f);
        joint.vRuntimeTranslation.SetNull();
        joint.qRuntimeRotation.SetNeutral();
        joint.vTranslationOverride.SetNull();
        joint.fTranslationOverrideFactor = 0.0f;
        joint.qRotationOverride.SetNeutral();
        joint.fRotationOverrideFactor = 0.0f;
        MarkChanged();
    }
    Unlock();
}

// This records a mode and does not wait or nest. Values set before the call stay stored, but no
// longer cause a recomputation by themselves.
bool GFXSkinningData::Lock(LockMode mode)
{
    iLockMode = mode;
    ClearChanged();
    return true;
}

void GFXSkinningData::Unlock()
{
    if (iLockMode != kLockModeRead && HasChanged() && pSkeleton != nullptr) {
        uint32_t const count = std::min(aJoints.GetCount(), uint32_t(pSkeleton->GetJointsCount()));
        // All joints are seeded and lose their updated mark before any is composed. A parent can
        // have a higher index than its child, so with a single loop a child could compose with a
        // parent still holding the previous pose.
        for (uint32_t i = 0; i < count; ++i) {
            Joint &joint = aJoints[i];
            joint.vAbsoluteTranslation = joint.vRelativeTranslation;
            joint.qAbsoluteRotation =
                pSkeleton->GetJointRelativeOrientationAt((unsigned char)i) * joint.qRelativeRotation;
            joint.vAbsoluteScale = joint.vRelativeScale * joint.vRuntimeScale;
            joint.iFlags &= ~kJointFlagUpdated;
        }
        for (uint32_t i = 0; i < aJoints.GetCount(); ++i)
            UpdateJoint((unsigned char)i);
        // The box and the controlled instances read the absolute values, so they come after the
        // last joint.
        UpdateJointsBoundingBox();
        UpdateControlledInstances();
    }
    iLockMode = kLockModeNone;
    ClearChanged();
}

namespace {

// A vector turned by a rotation as the rotation's matrix turns it.
Vector3 SkinningDataTurn(Quaternion const &q, Vector3 const &v) { return q.GetInverse().TransformVector(v); }

} // namespace

// Brings one joint from its seeded local values to its final pose, updating its parent first. The
// updated mark makes each joint compose once however many children ask for it, and the recursion
// ends because SetSkeleton has cut the loops.
void GFXSkinningData::UpdateJoint(unsigned char i)
{
    Joint &joint = aJoints[i];
    // A joint the skeleton no longer has keeps its pose.
    if ((joint.iFlags & kJointFlagUpdated) != 0 || i >= pSkeleton->GetJointsCount())
        return;
    if (joint.iParentIndex != kNoParent && joint.iParentIndex < aJoints.GetCount()) {
        UpdateJoint(joint.iParentIndex);
        Joint const &parent = aJoints[joint.iParentIndex];
        joint.qAbsoluteRotation = parent.qAbsoluteRotation * joint.qAbsoluteRotation;
        // The parent's scale stretches the child's offset even when the child does not inherit
        // scale. With a parent scale of 2, an offset of (1, 0, 0) puts the child 2 units from its
        // parent.
        joint.vAbsoluteTranslation =
            parent.vAbsoluteTranslation +
            SkinningDataTurn(parent.qAbsoluteRotation, parent.vAbsoluteScale * joint.vAbsoluteTranslation);
        // The runtime offset is given in the joint's own frame, so it needs the absolute rotation
        // computed just above.
        if (!joint.vRuntimeTranslation.IsNull())
            joint.vAbsoluteTranslation +=
                SkinningDataTurn(joint.qAbsoluteRotation, joint.vRuntimeTranslation);
        // The joint's own size follows the parent only on request, and only when the parent's
        // scale is the same on all axes.
        if ((joint.iFlags & kJointFlagInheritsUniformScale) != 0 && parent.vAbsoluteScale.IsUniformEps())
            joint.vAbsoluteScale *= parent.vAbsoluteScale;
    }
    // Overrides act on the absolute transform, after the parent is applied, and children then
    // compose with the result. A factor of 0.25 moves a joint at 0 with target 8 to 2; a factor of
    // 1 puts it on the target.
    if (joint.fTranslationOverrideFactor > kSkinningOverrideEpsilon)
        joint.vAbsoluteTranslation +=
            (joint.vTranslationOverride - joint.vAbsoluteTranslation) * joint.fTranslationOverrideFactor;
    if (joint.fRotationOverrideFactor > kSkinningOverrideEpsilon) {
        Quaternion blended;
        blended.Slerp(joint.qAbsoluteRotation, joint.qRotationOverride, joint.fRotationOverrideFactor);
        joint.qAbsoluteRotation = blended;
    }

    // The blending transform takes a vertex from the bind pose to the pose:
    // off the bind translation, turned and scaled, onto the joint.
    Vector3 const &bindTranslation = pSkeleton->GetJointAbsoluteTranslationAt(i);
    joint.vBlendingTranslation = joint.vAbsoluteTranslation - bindTranslation;
    // This is the turn from the bind rotation to the current one, and is neutral when the two are
    // equal.
    joint.qBlendingRotation = joint.qAbsoluteRotation * pSkeleton->GetJointAbsoluteRotationAt(i).GetInverse();
    joint.vBlendingScale = joint.vAbsoluteScale;
    Matrix44 &m = joint.mBlendingMatrix;
    m.CreateTransfo(joint.vAbsoluteTranslation, joint.qBlendingRotation).Scale(joint.vBlendingScale);
    // Adding the turned and scaled negative bind translation makes the matrix work around the
    // joint's bind position. With bind (0, 10, 0), pose (3, 10, 0) and no turn or scale, the
    // translation becomes (3, 0, 0), so a vertex at (1, 10, 0) goes to (4, 10, 0).
    Vector3 const offset = m.TransformVector33(-bindTranslation);
    m.m[12] += offset.x;
    m.m[13] += offset.y;
    m.m[14] += offset.z;
    joint.iFlags |= kJointFlagUpdated;

    if ((joint.iFlags & kJointFlagHasBoundTransforms) != 0)
        for (uint32_t b = 0; b < joint.aBoundTransforms.GetCount(); ++b) {
            Transform *transform = joint.aBoundTransforms[b];
            // Bound transforms receive the joint's absolute values, after overrides, as their
            // transform relative to their own parent.
            transform->SetTranslation(joint.vAbsoluteTranslation, Transform::kSpaceParent);
            transform->SetRotation(joint.qAbsoluteRotation, Transform::kSpaceParent);
            transform->SetScale(joint.vAbsoluteScale);
        }
}

void GFXSkinningData::UpdateJointsBoundingBox()
{
    oJointsBoundingBox.Reset();
    for (uint32_t i = 0; i < aJoints.GetCount(); ++i) {
        Vector3 const &p = aJoints[i].vAbsoluteTranslation;
        // The first joint sets both corners, so the box spans joint positions only. It does not
        // allow for the vertices around them.
        if (i == 0)
            oJointsBoundingBox.Set(p, p);
        else
            oJointsBoundingBox.AddPoint(p);
    }
}

// Called from Unlock once this pose is final, and relies on Unlock having checked that there is a
// skeleton.
void GFXSkinningData::UpdateControlledInstances()
{
    if (aControlledInstances.IsEmpty())
        return;
    bUpdatingControlledInstances = true;
    for (uint32_t n = 0; n < aControlledInstances.GetCount(); ++n) {
        GFXSkinningData *c = aControlledInstances[n];
        // An instance without a skeleton has no joint to copy to.
        if (c->pSkeleton == nullptr)
            continue;
        if (c->bUpdatingControlledInstances) {
            Log::Warning(LogCategory::kRendering,
                         "Skinning data controlled instances form a loop: the loop is not followed");
            continue;
        }
        // With the same skeleton the finished absolute values and matrices can be copied as they
        // are. Otherwise the local values are copied and the follower's own Unlock composes them
        // with its own skeleton, then updates its followers in turn.
        bool const same = c->pSkeleton == pSkeleton;
        if (!same)
            c->Lock(kLockModeWrite);
        uint32_t const count = std::min(aJoints.GetCount(), uint32_t(pSkeleton->GetJointsCount()));
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char k = 0;
            // Joints are matched by key, since the same joint can have another index in another
            // skeleton. Joints the follower lacks are passed over.
            if (!c->pSkeleton->GetJointIndex(pSkeleton->GetJointAt((unsigned char)i), k) ||
                k >= c->aJoints.GetCount())
                continue;
            Joint const &from = aJoints[i];
            Joint &to = c->aJoints[k];
            to.vRelativeTranslation = from.vRelativeTranslation;
            to.qRelativeRotation = from.qRelativeRotation;
            to.vRelativeScale = from.vRelativeScale;
            to.fTranslationOverrideFactor = from.fTranslationOverrideFactor;
            to.vTranslationOverride = from.vTranslationOverride;
            to.fRotationOverrideFactor = from.fRotationOverrideFactor;
            to.qRotationOverride = from.qRotationOverride;
            to.vRuntimeScale = from.vRuntimeScale;
            if (same) {
                to.vAbsoluteTranslation = from.vAbsoluteTranslation;
                to.qAbsoluteRotation = from.qAbsoluteRotation;
                to.vAbsoluteScale = from.vAbsoluteScale;
                to.mBlendingMatrix = from.mBlendingMatrix;
            } else {
                // Marked only when a joint matched, so a follower sharing no joint with this one
                // is not recomputed.
                c->MarkChanged();
            }
        }
        if (!same)
            c->Unlock();
    }
    bUpdatingControlledInstances = false;
}

bool GFXSkinningData::Controls(GFXSkinningData const *instance) const
{
    // Each skinning data is looked at once: copies carry their controlled
    // lists, so followers can be shared and lists can loop.
    Array<GFXSkinningData const *> visited;
    Array<GFXSkinningData const *> pending;
    // The search starts with this instance itself, which is how AddControlledInstance comes to
    // refuse adding an instance to itself.
    pending.Add(this);
    while (!pending.IsEmpty()) {
        GFXSkinningData const *data = pending.GetLast();
        pending.RemoveLast();
        if (data == instance)
            return true;
        if (visited.Contains(data))
            continue;
        visited.Add(data);
        for (uint32_t i = 0; i < data->aControlledInstances.GetCount(); ++i)
            pending.Add(data->aControlledInstances[i]);
    }
    return false;
}

bool GFXSkinningData::AddControlledInstance(GFXSkinningData *instance)
{
    if (instance == nullptr || aControlledInstances.Contains(instance))
        return false;
    // If A already controls B, directly or through others, then B asking to control A is refused
    // here.
    if (instance->Controls(this)) {
        Log::Warning(LogCategory::kRendering,
                     "Skinning data cannot control an instance that already controls it");
        return false;
    }
    uint32_t const before = aControlledInstances.GetCount();
    aControlledInstances.Add(instance);
    // An unchanged count means the instance was not stored. The reference is then not taken, as no
    // later removal would give it back.
    if (aControlledInstances.GetCount() == before)
        return false;
    instance->AddRef();
    return true;
}

void GFXSkinningData::RemoveControlledInstance(GFXSkinningData *instance)
{
    // The reference is released only if the instance was in the list, so removing one that is not
    // there changes nothing.
    if (instance != nullptr && aControlledInstances.Remove(instance))
        instance->Release();
}

void GFXSkinningData::RemoveAllControlledInstances()
{
    for (uint32_t i = 0; i < aControlledInstances.GetCount(); ++i)
        aControlledInstances[i]->Release();
    aControlledInstances.RemoveAll();
}

// As with the other joint setters, i must be below the joints count. The value reaches the
// absolute pose at the next recomputing Unlock.
void GFXSkinningData::SetJointRelativeTranslationAt(unsigned char i, Vector3 const &v)
{
    aJoints[i].vRelativeTranslation = v;
    MarkChanged();
}

void GFXSkinningData::SetJointRelativeRotationAt(unsigned char i, Quaternion const &q)
{
    aJoints[i].qRelativeRotation = q;
    MarkChanged();
}

void GFXSkinningData::SetJointRelativeScaleAt(unsigned char i, Vector3 const &v)
{
    aJoints[i].vRelativeScale = v;
    MarkChanged();
}

void GFXSkinningData::SetJointRuntimeTranslationAt(unsigned char i, Vector3 const &v)
{
    aJoints[i].vRuntimeTranslation = v;
    MarkChanged();
}

void GFXSkinningData::SetJointRuntimeScaleAt(unsigned char i, Vector3 const &v)
{
    aJoints[i].vRuntimeScale = v;
    MarkChanged();
}

void GFXSkinningData::SetJointAbsoluteTranslationOverrideAt(unsigned char i, Vector3 const &target,
                                                            float factor)
{
    Joint &joint = aJoints[i];
    // Repeating an override that is already in place does not cause a recomputation. Once
    // something has changed, the pose will be recomputed anyway, so the comparison is skipped and
    // the exact values are stored.
    if (!HasChanged() && SkinningFactorsEqual(joint.fTranslationOverrideFactor, factor) &&
        joint.vTranslationOverride.IsEqualTo(target, kSkinningOverrideEpsilon))
        return;
    joint.fTranslationOverrideFactor = factor;
    joint.vTranslationOverride = target;
    MarkChanged();
}

void GFXSkinningData::SetJointAbsoluteRotationOverrideAt(unsigned char i, Quaternion const &target,
                                                         float factor)
{
    Joint &joint = aJoints[i];
    // Same shortcut as for the translation override: differences under the tolerance are dropped
    // while nothing else has changed.
    if (!HasChanged() && SkinningFactorsEqual(joint.fRotationOverrideFactor, factor) &&
        joint.qRotationOverride.IsEqualTo(target, kSkinningOverrideEpsilon))
        return;
    joint.fRotationOverrideFactor = factor;
    joint.qRotationOverride = target;
    MarkChanged();
}

void GFXSkinningData::SetJointInheritsUniformScaleAt(unsigned char i, bool inherits)
{
    Joint &joint = aJoints[i];
    // An unchanged setting returns early so that it does not trigger a recomputation.
    if (GetJointInheritsUniformScaleAt(i) == inherits)
        return;
    joint.iFlags = inherits ? (joint.iFlags | kJointFlagInheritsUniformScale)
                            : (joint.iFlags & ~kJointFlagInheritsUniformScale);
    MarkChanged();
}

void GFXSkinningData::AddJointBoundTransform(unsigned char i, Transform *transform)
{
    // No reference is taken, so the transform must be unbound before it is destroyed. Binding does
    // not mark a change: the transform is first written at the next recomputation.
    aJoints[i].aBoundTransforms.AddIfNotPresent(transform);
    aJoints[i].iFlags |= kJointFlagHasBoundTransforms;
}

void GFXSkinningData::RemoveJointBoundTransform(unsigned char i, Transform *transform)
{
    Joint &joint = aJoints[i];
    if (!joint.aBoundTransforms.Remove(transform))
        return;
    // The flag follows whether the list is empty, which lets UpdateJoint skip joints with nothing
    // bound.
    joint.iFlags = joint.aBoundTransforms.IsEmpty() ? (joint.iFlags & ~kJointFlagHasBoundTransforms)
                                                    : (joint.iFlags | kJointFlagHasBoundTransforms);
}

} // namespace Tovarin::EngineCore
