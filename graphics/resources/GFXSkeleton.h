#pragma once

#include "files/ResourceKind.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A table of named joints with their bind pose relative to their parent
// and the absolute bind pose derived from the chain of parents. Joints are
// keyed by the CRC-32 of their name and kept sorted by key; a joint's index
// is its place in that order, so adding or renaming a joint can move the
// others. Parents are referred to by key, 0 for a root.
class GFXSkeleton : public ResourceKind<GFXSkeleton, Resource::kTypeSkeleton>
{
public:
    static constexpr char const *kClassName = "GFXSkeleton";
    static constexpr unsigned char kVersion = 3;
    // Joint indices are 8-bit.
    static constexpr uint32_t kMaxJoints = 255;

    struct Joint
    {
        Vector3 vRelativeTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qRelativeRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Quaternion qRelativeOrientation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vRelativeScale{1.0f, 1.0f, 1.0f};
        Vector3 vAbsoluteTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qAbsoluteRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vAbsoluteScale{1.0f, 1.0f, 1.0f};
        uint32_t iParent = 0;
        String sName;
    };

    GFXSkeleton() { SetFlag(kFlagCanBeSaved, true); }
    GFXSkeleton(GFXSkeleton const &) = delete;
    GFXSkeleton &operator=(GFXSkeleton const &) = delete;

    static bool Create(GFXSkeleton **out);

    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save(String const &path) override;

    static uint32_t GetJointKey(String const &name);

    unsigned char GetJointsCount() const { return (unsigned char)oJoints.GetCount(); }
    uint32_t GetJointAt(unsigned char i) const { return *oJoints.GetKeyAt(i); }
    bool GetJointIndex(uint32_t key, unsigned char &index) const;
    bool GetJointIndex(String const &name, unsigned char &index) const;
    String const &GetJointNameAt(unsigned char i) const { return oJoints.GetAt(i)->sName; }
    uint32_t GetJointParentAt(unsigned char i) const { return oJoints.GetAt(i)->iParent; }

    Vector3 const &GetJointRelativeTranslationAt(unsigned char i) const
    {
        return oJoints.GetAt(i)->vRelativeTranslation;
    }
    Quaternion const &GetJointRelativeRotationAt(unsigned char i) const
    {
        return oJoints.GetAt(i)->qRelativeRotation;
    }
    Quaternion const &GetJointRelativeOrientationAt(unsigned char i) const
    {
        return oJoints.GetAt(i)->qRelativeOrientation;
    }
    Vector3 const &GetJointRelativeScaleAt(unsigned char i) const { return oJoints.GetAt(i)->vRelativeScale; }
    void SetJointRelativeTranslationAt(unsigned char i, Vector3 const &v)
    {
        oJoints.GetAt(i)->vRelativeTranslation = v;
    }
    void SetJointRelativeRotationAt(unsigned char i, Quaternion const &q)
    {
        oJoints.GetAt(i)->qRelativeRotation = q;
    }
    void SetJointRelativeOrientationAt(unsigned char i, Quaternion const &q)
    {
        oJoints.GetAt(i)->qRelativeOrientation = q;
    }
    void SetJointRelativeScaleAt(unsigned char i, Vector3 const &v) { oJoints.GetAt(i)->vRelativeScale = v; }

    Vector3 const &GetJointAbsoluteTranslationAt(unsigned char i) const
    {
        return oJoints.GetAt(i)->vAbsoluteTranslation;
    }
    Quaternion const &GetJointAbsoluteRotationAt(unsigned char i) const
    {
        return oJoints.GetAt(i)->qAbsoluteRotation;
    }
    Vector3 const &GetJointAbsoluteScaleAt(unsigned char i) const { return oJoints.GetAt(i)->vAbsoluteScale; }
    void SetJointAbsoluteTranslationAt(unsigned char i, Vector3 const &v)
    {
        oJoints.GetAt(i)->vAbsoluteTranslation = v;
    }
    void SetJointAbsoluteRotationAt(unsigned char i, Quaternion const &q)
    {
        oJoints.GetAt(i)->qAbsoluteRotation = q;
    }
    void SetJointAbsoluteScaleAt(unsigned char i, Vector3 const &v) { oJoints.GetAt(i)->vAbsoluteScale = v; }

    void SetJointParent(unsigned char i, uint32_t key) { oJoints.GetAt(i)->iParent = key; }
    void SetJointParent(unsigned char i, String const &name);

    // False when a joint of that name exists or the table is full.
    bool AddEmptyJoint(String const &name);
    // Gives joint i a new name and key; its children follow it.
    bool SetJointName(unsigned char i, String const &name);

    uint32_t GetFlags() const { return iFlags; }

    // Recomputes every joint's absolute bind pose from the relative ones.
    void ComputeAbsoluteValues();

private:
    bool LoadJoint(File &file, unsigned char version);

    uint32_t iFlags = 0;
    IntegerHashTable<Joint> oJoints;
};

} // namespace Tovarin::EngineCore
