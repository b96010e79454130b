#include "graphics/resources/GFXSkinningData.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXSkeleton.h"
#include "object/Transform.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

// Skinning data bound to a skeleton of a root "hips" and its child "leg".
class SkinningDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Crc32::Init();
        ASSERT_TRUE(GFXSkeleton::Create(&pSkeleton));
        pSkeleton->AddEmptyJoint(String("hips"));
        pSkeleton->AddEmptyJoint(String("leg"));
        ASSERT_TRUE(pSkeleton->GetJointIndex(String("hips"), iHips));
        ASSERT_TRUE(pSkeleton->GetJointIndex(String("leg"), iLeg));
        pSkeleton->SetJointParent(iLeg, String("hips"));
        pSkeleton->SetJointRelativeTranslationAt(iLeg, Vector3(0, -1, 0));
        pSkeleton->ComputeAbsoluteValues();
        pData = GFXSkinningData::New();
        pData->SetSkeleton(pSkeleton);
    }
    void TearDown() override
    {
        pData->Release();
        pSkeleton->Release();
    }

    GFXSkeleton *pSkeleton = nullptr;
    GFXSkinningData *pData = nullptr;
    unsigned char iHips = 0;
    unsigned char iLeg = 0;
};

TEST_F(SkinningDataTest, JointsFollowTheSkeleton)
{
    ASSERT_EQ(pData->GetJointsCount(), 2);
    EXPECT_EQ(pData->GetJointParentIndexAt(iHips), 255);
    EXPECT_FALSE(pData->GetJointHasParentAt(iHips));
    EXPECT_EQ(pData->GetJointParentIndexAt(iLeg), iHips);
    EXPECT_TRUE(pData->GetJointHasParentAt(iLeg));
    EXPECT_EQ(pData->GetJointRelativeTranslationAt(iLeg), Vector3(0, -1, 0));
    EXPECT_EQ(pData->GetJointAbsoluteTranslationAt(iLeg), Vector3(0, -1, 0));
    EXPECT_EQ(pData->GetJointsBoundingBox().GetMin(), Vector3(0, -1, 0));
    EXPECT_FALSE(pData->HasChanged());
}

TEST_F(SkinningDataTest, SettersMarkAChangeOnlyWhenSomethingChanges)
{
    struct Case
    {
        char const *name;
        void (*set)(GFXSkinningData &, unsigned char);
        bool changes;
    };
    Case const cases[] = {
        {"relative translation",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointRelativeTranslationAt(i, Vector3(1, 2, 3)); },
         true},
        {"runtime scale",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointRuntimeScaleAt(i, Vector3(2, 2, 2)); }, true},
        {"runtime rotation",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointRuntimeRotationAt(i, Quaternion(0, 0, 0, 1)); },
         false},
        {"same inherit switch",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointInheritsUniformScaleAt(i, false); }, false},
        {"new inherit switch",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointInheritsUniformScaleAt(i, true); }, true},
        {"same inherit switch again",
         [](GFXSkinningData &d, unsigned char i) { d.SetJointInheritsUniformScaleAt(i, true); }, false},
        {"translation override",
         [](GFXSkinningData &d, unsigned char i) {
             d.SetJointAbsoluteTranslationOverrideAt(i, Vector3(1, 1, 1), 0.5f);
         },
         true},
        {"same translation override",
         [](GFXSkinningData &d, unsigned char i) {
             d.SetJointAbsoluteTranslationOverrideAt(i, Vector3(1, 1, 1.0000001f), 0.5f);
         },
         false},
        {"rotation override",
         [](GFXSkinningData &d, unsigned char i) {
             d.SetJointAbsoluteRotationOverrideAt(i, Quaternion(0, 1, 0, 0), 1.0f);
         },
         true},
        {"same rotation override",
         [](GFXSkinningData &d, unsigned char i) {
             d.SetJointAbsoluteRotationOverrideAt(i, Quaternion(0, 1, 0, 0), 1.0f);
         },
         false},
    };
    for (Case const &c : cases) {
        pData->ClearChanged();
        c.set(*pData, iLeg);
        EXPECT_EQ(pData->HasChanged(), c.changes) << c.name;
    }
    EXPECT_TRUE(pData->GetJointInheritsUniformScaleAt(iLeg));

    // The bind pose comes back with the initial pose.
    pData->SetInitialPose();
    EXPECT_EQ(pData->GetJointRelativeTranslationAt(iLeg), Vector3(0, -1, 0));
}

TEST_F(SkinningDataTest, BoundTransformsAreKeptOnce)
{
    Transform a, b;
    pData->AddJointBoundTransform(iLeg, &a);
    pData->AddJointBoundTransform(iLeg, &a);
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg), GFXSkinningData::kJointFlagHasBoundTransforms);
    pData->RemoveJointBoundTransform(iLeg, &b); // not bound: nothing changes
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg), GFXSkinningData::kJointFlagHasBoundTransforms);
    pData->RemoveJointBoundTransform(iLeg, &a);
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg), 0u);

    // A copy holds its own reference on the skeleton.
    uint32_t const refs = pSkeleton->GetRefCount();
    GFXSkinningData *copy = nullptr;
    ASSERT_NE(Memory::New(copy, *pData), nullptr);
    EXPECT_EQ(pSkeleton->GetRefCount(), refs + 1);
    EXPECT_EQ(copy->GetJointsCount(), 2);
    copy->Release();
    EXPECT_EQ(pSkeleton->GetRefCount(), refs);
}

} // namespace
} // namespace Tovarin::EngineCore
