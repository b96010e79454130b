#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "foundation/RefCounter.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXSkeleton;
class Transform;

// The animated pose of one skinned mesh instance: one joint record per
// joint of the mesh's skeleton, in the skeleton's order, with the local
// transform animation sets, the absolute one derived from the parents,
// optional overrides pulling the absolute transform toward a target, the
// blending transform that maps bind-pose vertices to the current pose, and
// the transforms bound to the joint. Writers change joints between Lock and
// Unlock; Unlock recomputes the pose when something changed and hands it to
// the controlled instances, which follow this one joint by joint.
class GFXSkinningData : public RefCounter
{
public:
    enum LockMode : uint8_t
    {
        kLockModeNone = 0,
        kLockModeRead = 1,
        kLockModeWrite = 2
    };

    static constexpr uint8_t kFlagJointChanged = 0x02;
    static constexpr uint32_t kJointFlagUpdated = 0x02;
    static constexpr uint32_t kJointFlagInheritsUniformScale = 0x04;
    static constexpr uint32_t kJointFlagHasBoundTransforms = 0x08;
    static constexpr uint8_t kNoParent = 255;

    struct Joint
    {
        Joint() { mBlendingMatrix.SetIdentity(); }

        uint8_t iParentIndex = kNoParent;
        Vector3 vAbsoluteTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qAbsoluteRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vAbsoluteScale{1.0f, 1.0f, 1.0f};
        Vector3 vRelativeTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qRelativeRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vRelativeScale{1.0f, 1.0f, 1.0f};
        Vector3 vBlendingTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qBlendingRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vBlendingScale{1.0f, 1.0f, 1.0f};
        Matrix44 mBlendingMatrix;
        uint32_t iFlags = 0;
        Vector3 vRuntimeTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qRuntimeRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vRuntimeScale{1.0f, 1.0f, 1.0f};
        float fTranslationOverrideFactor = 0.0f;
        Vector3 vTranslationOverride{0.0f, 0.0f, 0.0f};
        float fRotationOverrideFactor = 0.0f;
        Quaternion qRotationOverride{0.0f, 0.0f, 0.0f, 1.0f};
        Array<Transform *> aBoundTransforms;
    };

    GFXSkinningData() = default;
    GFXSkinningData(GFXSkinningData const &other);
    GFXSkinningData &operator=(GFXSkinningData const &other);

    static GFXSkinningData *New();
    void Release() override { ReleaseObject(this); }

    // One joint record per skeleton joint, parents resolved to indices, in
    // the skeleton's bind pose.
    void SetSkeleton(GFXSkeleton *skeleton);
    GFXSkeleton *GetSkeleton() const { return pSkeleton; }
    // Puts every joint back to the skeleton's bind pose, runtime offsets
    // and overrides cleared.
    void SetInitialPose();

    uint8_t GetFlags() const { return iFlags; }
    bool HasChanged() const { return (iFlags & kFlagJointChanged) != 0; }
    uint8_t GetLockMode() const { return iLockMode; }

    // Stores the mode and clears the changed flag.
    bool Lock(LockMode mode);
    // Unless the lock was for reading, recomputes every joint, the joints'
    // box and the controlled instances when a joint changed since Lock.
    void Unlock();

    // A controlled instance copies this one's pose after each
    // recomputation. Adding takes a reference; an instance already in the
    // list, this instance itself, or one that already controls this one
    // (which would make each update the other without end) is refused.
    bool AddControlledInstance(GFXSkinningData *instance);
    void RemoveControlledInstance(GFXSkinningData *instance);
    void RemoveAllControlledInstances();
    uint32_t GetControlledInstancesCount() const { return aControlledInstances.GetCount(); }
    GFXSkinningData *GetControlledInstanceAt(uint32_t i) const { return aControlledInstances[i]; }

    unsigned char GetJointsCount() const { return (unsigned char)aJoints.GetCount(); }
    unsigned char GetJointParentIndexAt(unsigned char i) const { return aJoints[i].iParentIndex; }
    bool GetJointHasParentAt(unsigned char i) const { return aJoints[i].iParentIndex != kNoParent; }
    uint32_t GetJointFlagsAt(unsigned char i) const { return aJoints[i].iFlags; }

    void SetJointRelativeTranslationAt(unsigned char i, Vector3 const &v);
    void SetJointRelativeRotationAt(unsigned char i, Quaternion const &q);
    void SetJointRelativeScaleAt(unsigned char i, Vector3 const &v);
    Vector3 GetJointRelativeTranslationAt(unsigned char i) const { return aJoints[i].vRelativeTranslation; }
    Quaternion GetJointRelativeRotationAt(unsigned char i) const { return aJoints[i].qRelativeRotation; }
    Vector3 GetJointRelativeScaleAt(unsigned char i) const { return aJoints[i].vRelativeScale; }

    Vector3 const &GetJointAbsoluteTranslationAt(unsigned char i) const
    {
        return aJoints[i].vAbsoluteTranslation;
    }
    Quaternion const &GetJointAbsoluteRotationAt(unsigned char i) const
    {
        return aJoints[i].qAbsoluteRotation;
    }
    Vector3 const &GetJointAbsoluteScaleAt(unsigned char i) const { return aJoints[i].vAbsoluteScale; }
    Vector3 const &GetJointBlendingTranslationAt(unsigned char i) const
    {
        return aJoints[i].vBlendingTranslation;
    }
    Quaternion const &GetJointBlendingRotationAt(unsigned char i) const
    {
        return aJoints[i].qBlendingRotation;
    }
    Vector3 const &GetJointBlendingScaleAt(unsigned char i) const { return aJoints[i].vBlendingScale; }
    Matrix44 const &GetJointBlendingMatrixAt(unsigned char i) const { return aJoints[i].mBlendingMatrix; }

    void SetJointRuntimeTranslationAt(unsigned char i, Vector3 const &v);
    void SetJointRuntimeScaleAt(unsigned char i, Vector3 const &v);
    void SetJointRuntimeRotationAt(unsigned char i, Quaternion const &q) { aJoints[i].qRuntimeRotation = q; }

    void SetJointAbsoluteTranslationOverrideAt(unsigned char i, Vector3 const &target, float factor);
    void SetJointAbsoluteRotationOverrideAt(unsigned char i, Quaternion const &target, float factor);

    void SetJointInheritsUniformScaleAt(unsigned char i, bool inherits);
    bool GetJointInheritsUniformScaleAt(unsigned char i) const
    {
        return (aJoints[i].iFlags & kJointFlagInheritsUniformScale) != 0;
    }

    void AddJointBoundTransform(unsigned char i, Transform *transform);
    void RemoveJointBoundTransform(unsigned char i, Transform *transform);

    Box const &GetJointsBoundingBox() const { return oJointsBoundingBox; }

private:
    friend class Memory;

    ~GFXSkinningData() override;

    void MarkChanged() { iFlags |= kFlagJointChanged; }
    void ClearChanged() { iFlags &= uint8_t(~kFlagJointChanged); }
    void ReleaseReferences();
    void TakeReferences();
    void UpdateJoint(unsigned char i);
    void UpdateJointsBoundingBox();
    void UpdateControlledInstances();
    // Whether `instance` is this one or follows it through the controlled
    // lists.
    bool Controls(GFXSkinningData const *instance) const;

    uint8_t iFlags = 0;
    uint8_t iLockMode = 0;
    uint8_t iReserved = 0;
    GFXSkeleton *pSkeleton = nullptr;
    Array<Joint> aJoints;
    Array<GFXSkinningData *> aControlledInstances;
    Box oJointsBoundingBox;
    // Set while the controlled instances are being updated, so that a loop
    // of controlled instances stops instead of recursing.
    bool bUpdatingControlledInstances = false;
};

} // namespace Tovarin::EngineCore
