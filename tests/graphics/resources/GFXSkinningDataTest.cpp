/*
 * Tests the pose that skinning data keeps for a skeleton. Changes are made between Lock and
 * Unlock: Lock clears the change mark, setters raise it, and unlocking a write lock with the mark
 * raised recomputes absolute transforms, blending matrices and the joints' box, then passes the
 * pose on to bound transforms and controlled instances. One fixture uses two joints to look at
 * single setters and references; the other uses a chain of three, whose positions can be worked
 * out by hand, for whole updates, loops of parents and loops of controllers.
 */
#include "graphics/resources/GFXSkinningData.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXSkeleton.h"
#include "object/Transform.h"
#include "tests/LogLineRecorder.h"
#include "tests/graphics/resources/SkinningTestSupport.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

// Skinning data bound to a skeleton of a root "hips" and its child "leg".
class SkinningDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Joint names are hashed to keys, so the CRC code is initialised before the first joint is
        // added.
        Crc32::Init();
        ASSERT_TRUE(GFXSkeleton::Create(&pSkeleton));
        pSkeleton->AddEmptyJoint(String("hips"));
        pSkeleton->AddEmptyJoint(String("leg"));
        // Indices are read once both joints exist, because joints are sorted by key and adding one
        // can shift the other.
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
        // The data holds a reference on the skeleton and gives it back before the test drops its
        // own.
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
    // 255 is the parent index of a joint without a parent.
    EXPECT_EQ(pData->GetJointParentIndexAt(iHips), 255);
    EXPECT_FALSE(pData->GetJointHasParentAt(iHips));
    EXPECT_EQ(pData->GetJointParentIndexAt(iLeg), iHips);
    EXPECT_TRUE(pData->GetJointHasParentAt(iLeg));
    EXPECT_EQ(pData->GetJointRelativeTranslationAt(iLeg), Vector3(0, -1, 0));
    EXPECT_EQ(pData->GetJointAbsoluteTranslationAt(iLeg), Vector3(0, -1, 0));
    // The box spans the joint positions: the hips at the origin and the leg one unit below.
    EXPECT_EQ(pData->GetJointsBoundingBox().GetMin(), Vector3(0, -1, 0));
    // Binding a skeleton fills in the pose but does not count as a change.
    EXPECT_FALSE(pData->HasChanged());
}

TEST_F(SkinningDataTest, SettersMarkAChangeOnlyWhenSomethingChanges)
{
    struct Case
    {
        char const *name;
        // Lambdas without captures convert to this plain function pointer, so each case gets all
        // it needs through its arguments.
        void (*set)(GFXSkinningData &, unsigned char);
        bool changes;
    };
    // The order matters: the cases share one instance and its values carry over, so each "same"
    // case relies on what an earlier one set or on the initial state.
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
             // The last component is one float step away from 1, so this passes only if overrides
             // are compared with a tolerance.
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
        // Locking clears the mark left by the previous case but keeps the values. Without it,
        // every case after the first would look changed.
        pData->Lock(GFXSkinningData::kLockModeWrite);
        c.set(*pData, iLeg);
        EXPECT_EQ(pData->HasChanged(), c.changes) << c.name;
    }
    EXPECT_TRUE(pData->GetJointInheritsUniformScaleAt(iLeg));

    // The bind pose comes back with the initial pose.
    pData->SetInitialPose();
    // Undoes the (1, 2, 3) set by the first case.
    EXPECT_EQ(pData->GetJointRelativeTranslationAt(iLeg), Vector3(0, -1, 0));
}

TEST_F(SkinningDataTest, BoundTransformsAreKeptOnce)
{
    Transform a, b;
    uint32_t const bound = GFXSkinningData::kJointFlagHasBoundTransforms;
    pData->AddJointBoundTransform(iLeg, &a);
    // Added twice on purpose: a single removal below must clear the flag, which shows that the
    // transform was stored once.
    pData->AddJointBoundTransform(iLeg, &a);
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg) & bound, bound);
    pData->RemoveJointBoundTransform(iLeg, &b); // not bound: nothing changes
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg) & bound, bound);
    pData->RemoveJointBoundTransform(iLeg, &a);
    EXPECT_EQ(pData->GetJointFlagsAt(iLeg) & bound, 0u);

    // A copy holds its own reference on the skeleton.
    uint32_t const refs = pSkeleton->GetRefCount();
    GFXSkinningData *copy = nullptr;
    ASSERT_NE(Memory::New(copy, *pData), nullptr);
    EXPECT_EQ(pSkeleton->GetRefCount(), refs + 1);
    EXPECT_EQ(copy->GetJointsCount(), 2);
    copy->Release();
    EXPECT_EQ(pSkeleton->GetRefCount(), refs);
}

// A chain root -> mid -> tip, one unit apart along y, and its pose.
class SkinningChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vectors are offsets from the parent, so the tip's bind position is (0, 2, 0).
        pSkeleton = SkinningTest::MakeChain({"root", "mid", "tip"},
                                            {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0)});
        ASSERT_NE(pSkeleton, nullptr);
        iRoot = SkinningTest::JointIndex(pSkeleton, "root");
        iMid = SkinningTest::JointIndex(pSkeleton, "mid");
        iTip = SkinningTest::JointIndex(pSkeleton, "tip");
        pData = GFXSkinningData::New();
        pData->SetSkeleton(pSkeleton);
    }
    void TearDown() override
    {
        // Instances go before the skeletons they are bound to.
        for (GFXSkinningData *d : aOthers)
            d->Release();
        for (GFXSkeleton *s : aOtherSkeletons)
            s->Release();
        pData->Release();
        pSkeleton->Release();
        // Runs after every test of the fixture, though only the two loop tests start the recorder.
        TestSupport::LogLineRecorder::Stop();
    }
    // The fixture keeps the reference made here and releases it in TearDown, so a test must not
    // release the result itself.
    GFXSkinningData *Other(GFXSkeleton *skeleton)
    {
        GFXSkinningData *d = GFXSkinningData::New();
        d->SetSkeleton(skeleton);
        aOthers.push_back(d);
        return d;
    }
    void TurnRoot(GFXSkinningData *data, Quaternion const &q)
    {
        data->Lock(GFXSkinningData::kLockModeWrite);
        // The index is looked up in the data's own skeleton, since "root" can have a different
        // index in another one.
        data->SetJointRelativeRotationAt(SkinningTest::JointIndex(data->GetSkeleton(), "root"), q);
        data->Unlock();
    }

    GFXSkeleton *pSkeleton = nullptr;
    GFXSkinningData *pData = nullptr;
    std::vector<GFXSkinningData *> aOthers;
    std::vector<GFXSkeleton *> aOtherSkeletons;
    unsigned char iRoot = 0, iMid = 0, iTip = 0;
};

TEST_F(SkinningChainTest, BindPoseBlendsToIdentityAndAQuarterTurnMovesTheTip)
{
    // A blending matrix takes a vertex from the bind pose to the current pose, so it is the
    // identity while the two are equal.
    for (unsigned char j : {iRoot, iMid, iTip})
        EXPECT_TRUE(SkinningTest::IsIdentity(pData->GetJointBlendingMatrixAt(j))) << int(j);
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iTip), Vector3(0, 2, 0)));

    TurnRoot(pData, SkinningTest::QuarterTurnZ());
    // The turn sends y to x: mid lands at (1, 0, 0), the tip at (2, 0, 0).
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iMid), Vector3(1, 0, 0)));
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iTip), Vector3(2, 0, 0)));
    // A vertex half a unit along x from the tip's bind position follows the
    // tip: its offset turns to -y.
    Vector3 const moved = pData->GetJointBlendingMatrixAt(iTip).TransformVector34(Vector3(0.5f, 2, 0));
    EXPECT_TRUE(SkinningTest::Near(moved, Vector3(2, -0.5f, 0)));
    // This is the current position minus the bind position, (2, 0, 0) - (0, 2, 0). It is not the
    // translation part of the blending matrix, which would be zero here because the turn takes (0,
    // 2, 0) exactly to the tip.
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointBlendingTranslationAt(iTip), Vector3(2, -2, 0)));
    // The joints now lie at x = 0, 1 and 2, so the box is flat in y and z.
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointsBoundingBox().GetMin(), Vector3(0, 0, 0)));
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointsBoundingBox().GetMax(), Vector3(2, 0, 0)));
    EXPECT_EQ(pData->GetLockMode(), GFXSkinningData::kLockModeNone);
    EXPECT_FALSE(pData->HasChanged());
}

TEST_F(SkinningChainTest, UnlockRecomputesOnlyAfterAWriteThatChangedSomething)
{
    struct Case
    {
        char const *name;
        GFXSkinningData::LockMode mode;
        bool change;
        bool recomputed;
    };
    Case const cases[] = {
        {"read lock", GFXSkinningData::kLockModeRead, true, false},
        {"write lock without change", GFXSkinningData::kLockModeWrite, false, false},
        {"write lock with change", GFXSkinningData::kLockModeWrite, true, true},
    };
    for (Case const &c : cases) {
        // Takes back the root translation of the previous case, which a read lock leaves in the
        // relative values.
        pData->SetInitialPose();
        pData->Lock(c.mode);
        if (c.change)
            pData->SetJointRelativeTranslationAt(iRoot, Vector3(5, 0, 0));
        pData->Unlock();
        // Moving the root by 5 along x carries the tip to (5, 2, 0); without a recompute the tip
        // keeps its bind position.
        Vector3 const expected = c.recomputed ? Vector3(5, 2, 0) : Vector3(0, 2, 0);
        EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iTip), expected)) << c.name;
        EXPECT_FALSE(pData->HasChanged()) << c.name;
    }
    // Locking clears a change made before it.
    pData->SetInitialPose();
    // Made outside a lock, so the Lock that follows wipes the mark and Unlock finds nothing to do.
    // The absolute translation stays at the origin although the relative one is 7.
    pData->SetJointRelativeTranslationAt(iRoot, Vector3(7, 0, 0));
    pData->Lock(GFXSkinningData::kLockModeWrite);
    pData->Unlock();
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iRoot), Vector3(0, 0, 0)));
}

TEST_F(SkinningChainTest, OverridesRuntimeValuesAndInheritedScale)
{
    struct Case
    {
        char const *name;
        void (*set)(GFXSkinningData &, unsigned char mid);
        Vector3 midTranslation;
        Vector3 tipTranslation;
    };
    Case const cases[] = {
        {"translation override at the threshold",
         [](GFXSkinningData &d, unsigned char m) {
             // A weight this small counts as no override, so both joints stay in the bind pose.
             d.SetJointAbsoluteTranslationOverrideAt(m, Vector3(9, 9, 9), 0.000001f);
         },
         Vector3(0, 1, 0), Vector3(0, 2, 0)},
        {"full translation override",
         [](GFXSkinningData &d, unsigned char m) {
             d.SetJointAbsoluteTranslationOverrideAt(m, Vector3(3, 1, 0), 1.0f);
         },
         // The tip hangs from the overridden joint.
         Vector3(3, 1, 0), Vector3(3, 2, 0)},
        {"half translation override",
         [](GFXSkinningData &d, unsigned char m) {
             // Halfway between the joint's own (0, 1, 0) and the override (2, 1, 0) is (1, 1, 0);
             // the tip keeps its offset of one unit from there.
             d.SetJointAbsoluteTranslationOverrideAt(m, Vector3(2, 1, 0), 0.5f);
         },
         Vector3(1, 1, 0), Vector3(1, 2, 0)},
        {"full rotation override turns the child",
         [](GFXSkinningData &d, unsigned char m) {
             // The middle joint stays in place and only its child swings: the offset (0, 1, 0)
             // becomes (1, 0, 0), which puts the tip at (1, 1, 0).
             d.SetJointAbsoluteRotationOverrideAt(m, SkinningTest::QuarterTurnZ(), 1.0f);
         },
         Vector3(0, 1, 0), Vector3(1, 1, 0)},
        {"runtime translation of a child joint",
         [](GFXSkinningData &d, unsigned char m) { d.SetJointRuntimeTranslationAt(m, Vector3(0, 0, 4)); },
         Vector3(0, 1, 4), Vector3(0, 2, 4)},
        // The quarter turn takes +y to +x and +x to -y: the runtime
        // translation turns with the joint and cancels the joint's offset.
        {"runtime translation turns with its joint",
         [](GFXSkinningData &d, unsigned char m) {
             // The runtime (1, 0, 0) becomes (0, -1, 0) and meets the joint's offset (0, 1, 0), so
             // the joint lands on the origin; its child's offset turns to (1, 0, 0).
             d.SetJointRelativeRotationAt(m, SkinningTest::QuarterTurnZ());
             d.SetJointRuntimeTranslationAt(m, Vector3(1, 0, 0));
         },
         Vector3(0, 0, 0), Vector3(1, 0, 0)},
        {"runtime scale stretches the children",
         [](GFXSkinningData &d, unsigned char m) { d.SetJointRuntimeScaleAt(m, Vector3(3, 3, 3)); },
         Vector3(0, 1, 0), Vector3(0, 4, 0)},
    };
    for (Case const &c : cases) {
        // Must clear overrides and runtime values as well as the relative pose, because all cases
        // share one instance and each expects to start from the bind pose.
        pData->SetInitialPose();
        pData->Lock(GFXSkinningData::kLockModeWrite);
        c.set(*pData, iMid);
        // Writes the value the root already has, so the expected positions come from the case's
        // own setter alone.
        pData->SetJointRelativeTranslationAt(iRoot, Vector3(0, 0, 0));
        pData->Unlock();
        // In the last case the scale of 3 leaves the middle joint at (0, 1, 0) and stretches only
        // the offset of its child, which puts the tip at 1 + 3 = 4.
        EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iMid), c.midTranslation))
            << c.name;
        EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iTip), c.tipTranslation))
            << c.name;
    }

    // A root's runtime translation has no effect; a uniform parent scale
    // reaches a child that inherits it, a non-uniform one does not.
    pData->SetInitialPose();
    pData->Lock(GFXSkinningData::kLockModeWrite);
    pData->SetJointRuntimeTranslationAt(iRoot, Vector3(5, 5, 5));
    pData->SetJointRuntimeScaleAt(iMid, Vector3(2, 2, 2));
    pData->SetJointInheritsUniformScaleAt(iTip, true);
    pData->Unlock();
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iRoot), Vector3(0, 0, 0)));
    // The tip's own scale of 1 times the inherited 2.
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteScaleAt(iTip), Vector3(2, 2, 2)));
    pData->Lock(GFXSkinningData::kLockModeWrite);
    // The pose is not reset here, so the tip still has its inherit switch on; one differing
    // component is enough to stop the inheritance.
    pData->SetJointRuntimeScaleAt(iMid, Vector3(2, 3, 2));
    pData->Unlock();
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteScaleAt(iTip), Vector3(1, 1, 1)));
}

TEST_F(SkinningChainTest, SkeletonBindingKeepsThePoseAndBreaksLoops)
{
    TurnRoot(pData, SkinningTest::QuarterTurnZ());
    pData->SetSkeleton(pSkeleton); // the same skeleton: nothing happens
    // A real rebind would have put the tip back at (0, 2, 0).
    EXPECT_TRUE(SkinningTest::Near(pData->GetJointAbsoluteTranslationAt(iTip), Vector3(2, 0, 0)));

    // A parent that is not a joint makes a root; two joints that are each
    // other's parent become roots instead of recursing.
    GFXSkeleton *odd =
        SkinningTest::MakeChain({"a", "b", "c"}, {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)});
    aOtherSkeletons.push_back(odd);
    unsigned char const a = SkinningTest::JointIndex(odd, "a");
    unsigned char const b = SkinningTest::JointIndex(odd, "b");
    unsigned char const c = SkinningTest::JointIndex(odd, "c");
    // Replaces the parents MakeChain set up. This has to happen before the data is bound, because
    // binding is when parent keys are turned into parent indices.
    odd->SetJointParent(a, Crc32::Compute("nowhere", 0));
    odd->SetJointParent(b, Crc32::Compute("c", 0));
    odd->SetJointParent(c, Crc32::Compute("b", 0));
    GFXSkinningData *data = Other(odd);
    for (unsigned char j : {a, b, c})
        EXPECT_FALSE(data->GetJointHasParentAt(j)) << int(j);
    // As a root, b stands at its own offset, with nothing added from c.
    EXPECT_TRUE(SkinningTest::Near(data->GetJointAbsoluteTranslationAt(b), Vector3(0, 1, 0)));

    // Unbinding empties the joints and their box.
    data->SetSkeleton(nullptr);
    EXPECT_EQ(data->GetJointsCount(), 0);
    // With no joints left the box has to collapse to the origin, not keep its former extent.
    EXPECT_EQ(data->GetJointsBoundingBox().GetMin(), Vector3(0, 0, 0));
    EXPECT_EQ(data->GetJointsBoundingBox().GetMax(), Vector3(0, 0, 0));
    // A lock and unlock must also work when there are no joints.
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->Unlock();
}

TEST_F(SkinningChainTest, BoundTransformsFollowTheirJoint)
{
    Transform follower;
    pData->AddJointBoundTransform(iTip, &follower);
    TurnRoot(pData, SkinningTest::QuarterTurnZ());
    // The transform receives the joint's absolute position and rotation as its values in parent
    // space.
    EXPECT_TRUE(SkinningTest::Near(follower.GetTranslation(Transform::kSpaceParent), Vector3(2, 0, 0)));
    EXPECT_TRUE(follower.GetRotation(Transform::kSpaceParent).IsEqualTo(SkinningTest::QuarterTurnZ(), 1e-5f));
    // The data outlives this function and the transform does not, so the binding has to end here.
    pData->RemoveJointBoundTransform(iTip, &follower);
}

TEST_F(SkinningChainTest, ControlledInstancesFollowTheirMaster)
{
    // Same skeleton: the final pose and the blending matrices are copied.
    GFXSkinningData *same = Other(pSkeleton);
    EXPECT_TRUE(pData->AddControlledInstance(same));
    // A second add is refused, so neither the count nor the references grow.
    EXPECT_FALSE(pData->AddControlledInstance(same));
    EXPECT_EQ(pData->GetControlledInstancesCount(), 1u);
    // One reference belongs to the test and one to the controller.
    EXPECT_EQ(same->GetRefCount(), 2u);

    // Another skeleton sharing "mid" and "tip" but laid out along x, with a
    // joint of its own.
    GFXSkeleton *otherSkeleton = SkinningTest::MakeChain(
        {"base", "mid", "tip"}, {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 0)});
    aOtherSkeletons.push_back(otherSkeleton);
    GFXSkinningData *other = Other(otherSkeleton);
    EXPECT_TRUE(pData->AddControlledInstance(other));
    // One without a skeleton is kept but never written.
    GFXSkinningData *empty = GFXSkinningData::New();
    aOthers.push_back(empty);
    EXPECT_TRUE(pData->AddControlledInstance(empty));

    pData->Lock(GFXSkinningData::kLockModeWrite);
    pData->SetJointRelativeRotationAt(iMid, SkinningTest::QuarterTurnZ());
    // Moves a joint the other skeleton lacks, so its "base" is expected to stay at the origin.
    pData->SetJointRelativeTranslationAt(iRoot, Vector3(0, 0, 3));
    pData->Unlock();

    for (unsigned char j : {iRoot, iMid, iTip}) {
        // Compared exactly, because the values are copied and not worked out again.
        EXPECT_EQ(same->GetJointAbsoluteTranslationAt(j), pData->GetJointAbsoluteTranslationAt(j));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(same->GetJointBlendingMatrixAt(j).m[k], pData->GetJointBlendingMatrixAt(j).m[k]);
    }
    // The other skeleton takes the shared joints' local pose and recomputes
    // with its own layout: its tip now hangs a quarter turn from its mid.
    unsigned char const base = SkinningTest::JointIndex(otherSkeleton, "base");
    unsigned char const otherMid = SkinningTest::JointIndex(otherSkeleton, "mid");
    unsigned char const otherTip = SkinningTest::JointIndex(otherSkeleton, "tip");
    EXPECT_TRUE(SkinningTest::Near(other->GetJointAbsoluteTranslationAt(base), Vector3(0, 0, 0)));
    // The middle joint takes the controller's offset (0, 1, 0) in place of its own (2, 0, 0).
    EXPECT_TRUE(SkinningTest::Near(other->GetJointAbsoluteTranslationAt(otherMid), Vector3(0, 1, 0)));
    // The tip also takes the controller's offset (0, 1, 0), which the quarter turn makes (1, 0,
    // 0): added to (0, 1, 0), that gives (1, 1, 0).
    EXPECT_TRUE(SkinningTest::Near(other->GetJointAbsoluteTranslationAt(otherTip), Vector3(1, 1, 0)));
    EXPECT_EQ(other->GetLockMode(), GFXSkinningData::kLockModeNone);

    // Removal gives back the controller's reference and leaves only the test's own.
    pData->RemoveControlledInstance(same);
    EXPECT_EQ(same->GetRefCount(), 1u);
    pData->RemoveAllControlledInstances();
    EXPECT_EQ(other->GetRefCount(), 1u);
}

TEST_F(SkinningChainTest, ALoopOfControlledInstancesIsRefused)
{
    TestSupport::LogLineRecorder::Start();
    GFXSkeleton *otherSkeleton =
        SkinningTest::MakeChain({"root", "mid"}, {Vector3(0, 0, 0), Vector3(0, 1, 0)});
    aOtherSkeletons.push_back(otherSkeleton);
    GFXSkinningData *b = Other(otherSkeleton);
    GFXSkinningData *c = Other(pSkeleton);
    // Builds the chain pData, b, c, so the refusals below cover loops of one, two and three
    // members.
    ASSERT_TRUE(pData->AddControlledInstance(b));
    ASSERT_TRUE(b->AddControlledInstance(c));
    struct Case
    {
        char const *name;
        GFXSkinningData *master;
        GFXSkinningData *follower;
    };
    Case const cases[] = {{"itself", pData, pData}, {"direct loop", b, pData}, {"longer loop", c, pData}};
    for (Case const &k : cases) {
        // Cleared for each case, so that exactly one warning per refusal can be checked.
        TestSupport::LogLineRecorder::Lines().clear();
        EXPECT_FALSE(k.master->AddControlledInstance(k.follower)) << k.name;
        EXPECT_EQ(TestSupport::LogLineRecorder::Lines().size(), 1u) << k.name;
        EXPECT_EQ(TestSupport::LogLineRecorder::Lines().front().level, 'W') << k.name;
    }
    // Updates still run down the chain once.
    TurnRoot(pData, SkinningTest::QuarterTurnZ());
    // b has no "tip", yet c gets the root's turn through b and works out its own tip from it.
    EXPECT_TRUE(SkinningTest::Near(c->GetJointAbsoluteTranslationAt(iTip), Vector3(2, 0, 0)));
    b->RemoveAllControlledInstances();

    // A loop made by copying a controller's list is cut when it is met,
    // with a warning, instead of recursing.
    GFXSkinningData *x = Other(otherSkeleton);
    GFXSkinningData *y = Other(pSkeleton);
    GFXSkinningData *z = Other(pSkeleton);
    // Two legal links, x to y and z to x. Assigning z to y then copies z's list, which closes the
    // loop x, y, x without passing the check made by AddControlledInstance.
    ASSERT_TRUE(x->AddControlledInstance(y));
    ASSERT_TRUE(z->AddControlledInstance(x));
    *y = *z; // y now controls x
    TestSupport::LogLineRecorder::Lines().clear();
    TurnRoot(x, SkinningTest::QuarterTurnZ());
    // y is still updated; only the way back into x is cut.
    EXPECT_TRUE(SkinningTest::Near(y->GetJointAbsoluteTranslationAt(iMid), Vector3(1, 0, 0)));
    EXPECT_EQ(TestSupport::LogLineRecorder::Lines().size(), 1u);
    // x and y hold references on each other, so the loop has to be opened here or releasing them
    // in TearDown would free neither.
    y->RemoveAllControlledInstances();
    z->RemoveAllControlledInstances();
}

// Followers shared by several controllers (a ladder of diamonds: each rung
// of two controls both of the next) are looked at once each when a new
// controller checks for loops; walking every path would never end.
TEST_F(SkinningChainTest, LoopChecksVisitSharedFollowersOnce)
{
    // Two choices at each of the 39 steps down make 2^39 paths, about 550 billion, while there are
    // only 80 instances to visit.
    constexpr int kRungs = 40;
    std::vector<GFXSkinningData *> rungs;
    for (int i = 0; i < 2 * kRungs; ++i)
        rungs.push_back(Other(pSkeleton));
    // Rung r is the pair at 2r and 2r + 1, and both of its members control both members of rung r
    // + 1. The loop stops one rung early, since the last has nothing below it.
    for (int r = 0; r + 1 < kRungs; ++r)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                ASSERT_TRUE(rungs[2 * r + a]->AddControlledInstance(rungs[2 * r + 2 + b]));
    GFXSkinningData *top = Other(pSkeleton);
    // A legal link, so the check has to search the whole ladder before it can say that top is not
    // in it.
    EXPECT_TRUE(top->AddControlledInstance(rungs[0]));
    // Started only now, so the single line expected below can come from nothing but the refused
    // link.
    TestSupport::LogLineRecorder::Start();
    EXPECT_FALSE(rungs.back()->AddControlledInstance(top)) << "the bottom rung follows the top";
    EXPECT_EQ(TestSupport::LogLineRecorder::Lines().size(), 1u);
    // Every link holds a reference; dropping them all leaves each instance with the one that
    // TearDown releases.
    top->RemoveAllControlledInstances();
    for (GFXSkinningData *rung : rungs)
        rung->RemoveAllControlledInstances();
}

} // namespace
} // namespace Tovarin::EngineCore
