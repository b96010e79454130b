#include "graphics/resources/GFXSkinningData.h"

#include "graphics/resources/GFXSkeleton.h"

namespace Tovarin::EngineCore {

namespace {

constexpr float kSkinningOverrideEpsilon = 0.000001f;

bool SkinningFactorsEqual(float a, float b) { return Math::Abs(a - b) < kSkinningOverrideEpsilon; }

} // namespace

GFXSkinningData *GFXSkinningData::New()
{
    GFXSkinningData *data = nullptr;
    return Memory::New(data);
}

GFXSkinningData::GFXSkinningData(GFXSkinningData const &other)
    : RefCounter(), iFlags(other.iFlags), iLockMode(other.iLockMode), iReserved(other.iReserved),
      pSkeleton(other.pSkeleton), aJoints(other.aJoints), aControlledInstances(other.aControlledInstances),
      oJointsBoundingBox(other.oJointsBoundingBox)
{
    TakeReferences();
}

GFXSkinningData &GFXSkinningData::operator=(GFXSkinningData const &other)
{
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
    pSkeleton = nullptr;
    for (uint32_t i = 0; i < aControlledInstances.GetCount(); ++i)
        aControlledInstances[i]->Release();
    aControlledInstances.RemoveAll();
    aJoints.RemoveAll();
}

void GFXSkinningData::SetSkeleton(GFXSkeleton *skeleton)
{
    ReplaceCountedReference(pSkeleton, skeleton);
    aJoints.RemoveAll();
    if (skeleton != nullptr) {
        uint32_t const count = skeleton->GetJointsCount();
        aJoints.Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char const j = (unsigned char)i;
            Joint joint;
            unsigned char parent = kNoParent;
            if (skeleton->GetJointParentAt(j) != 0 &&
                skeleton->GetJointIndex(skeleton->GetJointParentAt(j), parent) && parent != j)
                joint.iParentIndex = parent;
            aJoints.Add(joint);
        }
    }
    SetInitialPose();
}

void GFXSkinningData::SetInitialPose()
{
    oJointsBoundingBox.Reset();
    if (pSkeleton == nullptr)
        return;
    for (uint32_t i = 0; i < aJoints.GetCount() && i < pSkeleton->GetJointsCount(); ++i) {
        unsigned char const j = (unsigned char)i;
        Joint &joint = aJoints[i];
        joint.vRelativeTranslation = pSkeleton->GetJointRelativeTranslationAt(j);
        joint.qRelativeRotation = pSkeleton->GetJointRelativeRotationAt(j);
        joint.vRelativeScale = pSkeleton->GetJointRelativeScaleAt(j);
        joint.vAbsoluteTranslation = pSkeleton->GetJointAbsoluteTranslationAt(j);
        joint.qAbsoluteRotation = pSkeleton->GetJointAbsoluteRotationAt(j);
        joint.vAbsoluteScale = pSkeleton->GetJointAbsoluteScaleAt(j);
        joint.vBlendingTranslation.SetNull();
        joint.qBlendingRotation.SetNeutral();
        joint.vBlendingScale = joint.vAbsoluteScale;
        joint.mBlendingMatrix.SetIdentity();
        joint.vRuntimeTranslation.SetNull();
        joint.qRuntimeRotation.SetNeutral();
        joint.vRuntimeScale.Set(1.0f, 1.0f, 1.0f);
        joint.fTranslationOverrideFactor = 0.0f;
        joint.fRotationOverrideFactor = 0.0f;
        if (i == 0)
            oJointsBoundingBox.Set(joint.vAbsoluteTranslation, joint.vAbsoluteTranslation);
        else
            oJointsBoundingBox.AddPoint(joint.vAbsoluteTranslation);
    }
}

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
    if (GetJointInheritsUniformScaleAt(i) == inherits)
        return;
    joint.iFlags = inherits ? (joint.iFlags | kJointFlagInheritsUniformScale)
                            : (joint.iFlags & ~kJointFlagInheritsUniformScale);
    MarkChanged();
}

void GFXSkinningData::AddJointBoundTransform(unsigned char i, Transform *transform)
{
    aJoints[i].aBoundTransforms.AddIfNotPresent(transform);
    aJoints[i].iFlags |= kJointFlagHasBoundTransforms;
}

void GFXSkinningData::RemoveJointBoundTransform(unsigned char i, Transform *transform)
{
    Joint &joint = aJoints[i];
    if (!joint.aBoundTransforms.Remove(transform))
        return;
    joint.iFlags = joint.aBoundTransforms.IsEmpty() ? (joint.iFlags & ~kJointFlagHasBoundTransforms)
                                                    : (joint.iFlags | kJointFlagHasBoundTransforms);
}

} // namespace Tovarin::EngineCore
