/*
 * Plays clips that hold one constant pose through an animation controller and reads the resulting
 * joint poses of a three-joint skeleton. AddClip puts a clip into the bank, Play puts it on a
 * layer with a frozen cursor, and RunOneFrame_Joints blends the layers and writes the result into
 * the mesh instance's skinning data, where Relative and Absolute read it. The controller needs an
 * object with a skinned mesh and a bank before a frame can write anything. A global clock stands
 * in for the engine's time, so that the tests can let a mesh go undrawn for a chosen while.
 */
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXRenderable.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"
#include "tests/graphics/resources/MeshTestSupport.h"
#include "tests/graphics/resources/SkinningTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using SkinningTest::Near;

// Time in seconds as the renderables see it. It is a global because the time source is a plain
// function, and SetUp puts it back to 100 because tests move it on.
double gAnimJointsClock = 100.0;
double AnimJointsClock() { return gAnimJointsClock; }

// The pose one channel of a clip holds over frames 0 to 10 (absent parts
// have no track).
struct JointPose
{
    char const *sJoint;
    std::optional<Vector3> oTranslation;
    std::optional<Quaternion> oRotation;
    std::optional<Vector3> oScale;
};

// A shape object showing a mesh skinned on the chain root -> mid -> tip,
// one unit apart along y, driven by an animation controller.
class AnimJointsTest : public MeshTest::ResourceFixture
{
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        GFXRenderable::SetTimeSource(AnimJointsClock);
        gAnimJointsClock = 100.0;
        // Each translation is relative to the parent joint, so at rest the tip stands at (0, 2, 0)
        // in absolute terms.
        pSkeleton = SkinningTest::MakeChain({"root", "mid", "tip"},
                                            {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0)});
        ASSERT_NE(pSkeleton, nullptr);
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        GFXVertexBuffer *vb =
            MeshTest::MakeVB({Vector3(0, 0, 0), Vector3(0, 2, 0)}, GFXVertexBuffer::kFormatPNTWI);
        mesh->CreateSubset()->SetVB(vb);
        vb->Release();
        mesh->SetSkeleton(pSkeleton);
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 1);
        ASSERT_TRUE(pObject->GetShapeAttributes()->CreateMeshInstance(mesh));
        pSkinning = pObject->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
        ASSERT_NE(pSkinning, nullptr);
        ASSERT_TRUE(AnimBank::Create(&pBank));
        oController.SetObject(pObject);
        iRoot = SkinningTest::JointIndex(pSkeleton, "root");
        iMid = SkinningTest::JointIndex(pSkeleton, "mid");
        iTip = SkinningTest::JointIndex(pSkeleton, "tip");
    }
    void TearDown() override
    {
        // The controller is a member and outlives this method, so it has to let go of the bank
        // before the bank is released.
        oController.SetAnimBank(nullptr);
        // The pointers may still be null here: googletest runs TearDown even when an ASSERT has
        // ended SetUp early.
        if (pBank != nullptr)
            pBank->Release();
        if (pObject != nullptr)
            pObject->Release();
        if (pSkeleton != nullptr)
            pSkeleton->Release();
        GFXRenderable::SetTimeSource(nullptr);
        ResourceFixture::TearDown();
    }

public:
    // This and the members below are public because the case table's lambdas reach them through an
    // AnimJointsTest reference, which C++ does not allow a derived test class for protected
    // members.
    void AddClip(uint32_t number, std::vector<JointPose> const &poses)
    {
        AnimClip *clip = nullptr;
        ASSERT_TRUE(AnimClip::Create(&clip));
        for (JointPose const &pose : poses) {
            clip->AddChannel(String(pose.sJoint));
            AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID(String(pose.sJoint)));
            ASSERT_NE(channel, nullptr);
            if (pose.oTranslation)
                AddTrack(*channel, AnimTrack::kTrackTypeTranslation, AnimCurve::kKeyTypeVector3,
                         [&](AnimTrack &t, uint32_t f) { t.AddKey(f, *pose.oTranslation); });
            if (pose.oRotation)
                AddTrack(*channel, AnimTrack::kTrackTypeRotation, AnimCurve::kKeyTypeQuaternion,
                         [&](AnimTrack &t, uint32_t f) { t.AddKey(f, *pose.oRotation); });
            if (pose.oScale)
                AddTrack(*channel, AnimTrack::kTrackTypeScale, AnimCurve::kKeyTypeVector3,
                         [&](AnimTrack &t, uint32_t f) { t.AddKey(f, *pose.oScale); });
        }
        clip->ComputeKeyFrameRange();
        pBank->SetClip(number, clip);
        clip->Release();
    }
    // Writes the same value at frames 0 and 10, so a cursor at frame 5 gives exactly that value
    // and the expected numbers come from the blending alone.
    template <class F>
    static void AddTrack(AnimChannel &channel, AnimTrack::Type type, uint8_t keyType, F add)
    {
        channel.AddTrack(type);
        AnimTrack *track = channel.GetTrack(type);
        track->SetKeyType(keyType);
        add(*track, 0);
        add(*track, 10);
    }
    // Layer l plays clip c held at frame 5.
    void Play(uint8_t l, uint32_t c, float level)
    {
        oController.ChangeClip(l, c);
        // A blend time of 0 sets the level at once. The speed of 0 below then keeps the cursor at
        // 5 whatever time a frame is given.
        oController.ChangePlaybackLevel(l, level, 0.0f);
        oController.SetPlaybackCursor(l, 5.0f);
        oController.ChangePlaybackSpeed(l, 0.0f);
    }
    Vector3 Relative(unsigned char j) const { return pSkinning->GetJointRelativeTranslationAt(j); }
    Vector3 Absolute(unsigned char j) const { return pSkinning->GetJointAbsoluteTranslationAt(j); }

    GFXSkeleton *pSkeleton = nullptr;
    Object *pObject = nullptr;
    GFXSkinningData *pSkinning = nullptr;
    AnimBank *pBank = nullptr;
    AnimController oController;
    unsigned char iRoot = 0, iMid = 0, iTip = 0;
};

// The blend numbers on the chain, each read back from the joints' local and
// absolute poses.
TEST_F(AnimJointsTest, LayersBlendOntoTheJoints)
{
    struct Case
    {
        char const *name;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as their
        // argument.
        void (*setup)(AnimJointsTest &);
        // The middle joint is compared by its local translation, the tip below by its absolute
        // one.
        Vector3 mid;
        Vector3 tip;
    };
    Case const cases[] = {
        {"one layer at 0.3 is taken as it is",
         [](AnimJointsTest &t) {
             // The key replaces the rest position (0, 1, 0) in full, not by 0.3. The tip keeps its
             // own offset: (2, 0, 0) + (0, 1, 0) = (2, 1, 0).
             t.AddClip(0, {{"mid", Vector3(2, 0, 0), {}, {}}});
             t.Play(0, 0, 0.3f);
         },
         Vector3(2, 0, 0), Vector3(2, 1, 0)},
        {"levels in the ratio 1 to 3 (levels stop at 1) give three quarters",
         [](AnimJointsTest &t) {
             t.AddClip(0, {{"mid", Vector3(0, 0, 0), {}, {}}});
             t.AddClip(1, {{"mid", Vector3(4, 0, 0), {}, {}}});
             t.Play(0, 0, 0.1f);
             // The levels are divided by their sum: (0.1 * 0 + 0.3 * 4) / 0.4 = 3.
             t.Play(1, 1, 0.3f);
         },
         Vector3(3, 0, 0), Vector3(3, 1, 0)},
        {"a layer without the channel pulls toward the rest pose",
         [](AnimJointsTest &t) {
             t.AddClip(0, {{"mid", Vector3(4, 0, 0), {}, {}}});
             t.AddClip(1, {{"tip", Vector3(0, 3, 0), {}, {}}});
             t.Play(0, 0, 1.0f);
             t.Play(1, 1, 1.0f);
             // Layers skip channels they lack unless told otherwise, as the next case shows, so
             // the rest pose joins the blend only after this call. Layer 0 still skips the tip.
             t.oController.ChangePlaybackIgnoreNotAnimatedChannels(1, false);
         },
         // mid: halfway between (4, 0, 0) and its rest (0, 1, 0); the tip
         // has one key, taken as it is.
         Vector3(2, 0.5f, 0), Vector3(2, 3.5f, 0)},
        {"a layer ignoring channels it lacks leaves the joint to the others",
         [](AnimJointsTest &t) {
             t.AddClip(0, {{"mid", Vector3(4, 0, 0), {}, {}}});
             t.AddClip(1, {{"tip", Vector3(0, 3, 0), {}, {}}});
             t.Play(0, 0, 1.0f);
             t.Play(1, 1, 1.0f);
         },
         Vector3(4, 0, 0), Vector3(4, 3, 0)},
        {"an additive layer at 0.5 adds half its offset from the rest pose",
         [](AnimJointsTest &t) {
             // The offset from the rest position is (2, 1, 0) - (0, 1, 0) = (2, 0, 0). Half of it
             // added to the rest gives (1, 1, 0), and the tip stands one above at (1, 2, 0).
             t.AddClip(0, {{"mid", Vector3(2, 1, 0), SkinningTest::QuarterTurnZ(), {}}});
             t.Play(0, 0, 0.5f);
             t.oController.ChangeBlendMode(0, AnimController::kPlaybackBlendModeAdditive);
             // Knocked off its rest rotation, which the layer puts back.
             t.pSkinning->Lock(GFXSkinningData::kLockModeWrite);
             // Joint poses are written between Lock and Unlock.
             t.pSkinning->SetJointRelativeRotationAt(t.iMid, Quaternion(1, 0, 0, 0));
             t.pSkinning->Unlock();
         },
         // Its rotation is not applied: the tip stays straight above.
         Vector3(1, 1, 0), Vector3(1, 2, 0)},
        {"a turned root carries the chain",
         [](AnimJointsTest &t) {
             // The turn takes the y direction to x: the middle joint lands at (1, 0, 0) and the
             // tip at (2, 0, 0), while the middle joint's local translation stays (0, 1, 0).
             t.AddClip(0, {{"root", {}, SkinningTest::QuarterTurnZ(), {}}});
             t.Play(0, 0, 1.0f);
         },
         Vector3(0, 1, 0), Vector3(2, 0, 0)},
    };
    for (Case const &c : cases) {
        // A fresh bank and controller over the rest pose.
        oController.SetAnimBank(nullptr);
        pBank->Release();
        ASSERT_TRUE(AnimBank::Create(&pBank));
        // Replacing the controller clears the levels, blend modes and flags of the case before.
        // The new one knows neither object nor bank, so both are set again, and the joints go back
        // to rest because the last case left its pose in them.
        oController = AnimController();
        oController.SetObject(pObject);
        oController.SetAnimBank(pBank);
        pSkinning->SetInitialPose();
        c.setup(*this);
        EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, true)) << c.name;
        EXPECT_TRUE(Near(Relative(iMid), c.mid)) << c.name;
        EXPECT_TRUE(Near(Absolute(iTip), c.tip)) << c.name;
        EXPECT_TRUE(pSkinning->GetJointRelativeRotationAt(iMid).IsEqualTo(Quaternion(0, 0, 0, 1), 1e-6f))
            << c.name;
        // The frame must have given back the lock it took to write the joints.
        EXPECT_EQ(pSkinning->GetLockMode(), GFXSkinningData::kLockModeNone) << c.name;
    }
}

TEST_F(AnimJointsTest, ScaleTracksUnlessIgnored)
{
    AddClip(0, {{"mid", {}, {}, Vector3(2, 2, 2)}});
    Play(0, 0, 1.0f);
    oController.SetAnimBank(pBank);
    oController.SetIgnoreJointsScaleTracks(true);
    EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, true));
    EXPECT_EQ(pSkinning->GetJointRelativeScaleAt(iMid), Vector3(1, 1, 1));
    oController.SetIgnoreJointsScaleTracks(false);
    EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, true));
    // The clip has no translation track, so the middle joint stays at (0, 1, 0). Its scale doubles
    // the tip's offset of 1, which puts the tip at 1 + 2 = 3.
    EXPECT_EQ(pSkinning->GetJointRelativeScaleAt(iMid), Vector3(2, 2, 2));
    // The scaled joint stretches what hangs from it.
    EXPECT_TRUE(Near(Absolute(iTip), Vector3(0, 3, 0)));
}

// Meshes nobody drew for more than a second keep their pose, unless the
// update is forced or the controller updates hidden joints.
TEST_F(AnimJointsTest, HiddenMeshesAreLeftAloneUnlessAsked)
{
    AddClip(0, {{"mid", Vector3(5, 0, 0), {}, {}}});
    Play(0, 0, 1.0f);
    oController.SetAnimBank(pBank);
    gAnimJointsClock += 1.5;
    EXPECT_FALSE(oController.RunOneFrame_Joints(0.0f, false));
    EXPECT_TRUE(Near(Relative(iMid), Vector3(0, 1, 0)));
    EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, true));
    EXPECT_TRUE(Near(Relative(iMid), Vector3(5, 0, 0)));

    // Back to rest before each further check, so that (5, 0, 0) can only come from the frame that
    // follows.
    pSkinning->SetInitialPose();
    oController.SetUpdateJointsEvenIfNotVisible(true);
    EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, false));
    EXPECT_TRUE(Near(Relative(iMid), Vector3(5, 0, 0)));

    // Drawn a moment ago: updated without asking.
    pSkinning->SetInitialPose();
    oController.SetUpdateJointsEvenIfNotVisible(false);
    pObject->GetShapeAttributes()->GetMeshInstance()->UpdateRenderingTime();
    // The mesh was marked as drawn at 101.5 and the clock now stands at 102, which is within the
    // second.
    gAnimJointsClock += 0.5;
    EXPECT_TRUE(oController.RunOneFrame_Joints(0.0f, false));
    EXPECT_TRUE(Near(Relative(iMid), Vector3(5, 0, 0)));

    // The controller's frame runs the joint step too.
    pSkinning->SetInitialPose();
    oController.RunOneFrameAtScreenSize(0.0f, -1.0f, true);
    EXPECT_TRUE(Near(Relative(iMid), Vector3(5, 0, 0)));
}

TEST_F(AnimJointsTest, NothingToWriteWithoutASkinnedMesh)
{
    AddClip(0, {{"mid", Vector3(5, 0, 0), {}, {}}});
    oController.SetAnimBank(pBank);
    Object *dummy = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 2);
    Object *bare = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 3);
    GFXMesh *plain = Make<GFXMesh>(Resource::kTypeMesh);
    Object *unskinned = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 4);
    ASSERT_TRUE(unskinned->GetShapeAttributes()->CreateMeshInstance(plain));
    for (Object *o : {dummy, bare, unskinned}) {
        // The three objects have no shape, no mesh and no skeleton in turn. Forcing the update
        // does not help: the step still reports that it wrote nothing.
        oController.SetObject(o);
        EXPECT_FALSE(oController.RunOneFrame_Joints(0.0f, true));
    }
    // A clip with no channel of these joints writes nothing.
    oController.SetObject(pObject);
    AddClip(1, {{"elsewhere", Vector3(1, 1, 1), {}, {}}});
    Play(0, 1, 1.0f);
    EXPECT_FALSE(oController.RunOneFrame_Joints(0.0f, true));
    // The controller was pointed back at pObject above, so none of these three is its object when
    // they go.
    for (Object *o : {dummy, bare, unskinned})
        o->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
