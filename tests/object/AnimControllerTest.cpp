/*
 * Checks how an animation controller moves its cursors and levels through time, blends its layers
 * onto an object's transform, spaces out updates of objects that are small on screen, and stores
 * its settings. AddWalk makes clips whose x position grows evenly with the frame, so the object's
 * x tells which frame was applied. For a pose to reach the object, the controller needs the
 * object, the bank and the name of the object channel. The frame methods take either a camera,
 * which measures the object, or a ready screen size; UpdateCursors alone moves cursors and levels
 * and needs none of these.
 */
#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/controllers/AnimController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using Key = AnimController::JointTBlendKey;

class AnimControllers : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_TRUE(AnimBank::Create(&bank));
        object = kernel->GetObjectFactory()->CreateObject(Object::kTypeDummy, 0);
        ASSERT_NE(object, nullptr);
        controller.SetObject(object);
    }
    void TearDown() override
    {
        // The controller is a member and outlives this method, so it lets go of the bank before
        // the bank is released.
        controller.SetAnimBank(nullptr);
        bank->Release();
        object->Release();
        KernelFixture::TearDown();
    }

    // A clip whose "Root" channel moves along x by `perFrame` per frame from
    // frame 0 to `last`.
    AnimClip *AddWalk(uint32_t number, uint32_t last, float perFrame)
    {
        AnimClip *clip = nullptr;
        EXPECT_TRUE(AnimClip::Create(&clip));
        clip->AddChannel("Root");
        AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID("Root"));
        channel->AddTrack(AnimTrack::kTrackTypeTranslation);
        AnimTrack *track = channel->GetTrack(AnimTrack::kTrackTypeTranslation);
        track->SetKeyType(AnimCurve::kKeyTypeVector3);
        track->AddKey(0, Vector3(0.0f, 0.0f, 0.0f));
        // Between the two keys x follows the cursor: with last 40 and 1 per frame, cursor 10 gives
        // x = 10.
        track->AddKey(last, Vector3(float(last) * perFrame, 0.0f, 0.0f));
        clip->ComputeKeyFrameRange();
        bank->SetClip(number, clip);
        // From here the bank's reference keeps the clip alive, so the returned pointer is good
        // only while the clip stays in the bank.
        clip->Release();
        return clip;
    }

    // The walk on the object channel, updated every frame from screen size
    // 0.5 up and every 0.1 s from 0.1 down.
    void PlayThrottledWalk()
    {
        AddWalk(0, 30, 1.0f);
        // No ChangeClip is needed: layer 0 of a new controller plays clip 0 at level 1.
        controller.SetAnimBank(bank);
        controller.SetObjectChannel("Root");
        // Between the two screen sizes the interval changes evenly: 0.3 lies halfway from 0.5 to
        // 0.1, which gives 0.05 s, or 20 updates a second.
        controller.SetMinUpdateInterval(0.0f);
        controller.SetMaxUpdateInterval(0.1f);
        controller.SetMinUpdateIntervalScreenSize(0.5f);
        controller.SetMaxUpdateIntervalScreenSize(0.1f);
    }

    AnimBank *bank = nullptr;
    Object *object = nullptr;
    AnimController controller;
};

TEST_F(AnimControllers, NewControllerPlaysLayerZeroInALoop)
{
    EXPECT_EQ(controller.GetPlaybackLevel(0), 1.0f);
    EXPECT_EQ(controller.GetPlaybackLevel(3), 0.0f);
    EXPECT_EQ(controller.GetPlaybackMode(0), AnimController::kPlaybackModeLoop);
    EXPECT_EQ(controller.GetPlaybackSpeed(0), 60.0f);
    EXPECT_EQ(controller.GetPlaybackKeyFrameBegin(0), 0u);
    // With no clip given the range is just 0 to 1. Tests without a bank must set the end
    // themselves.
    EXPECT_EQ(controller.GetPlaybackKeyFrameEnd(0), 1u);
    EXPECT_TRUE(controller.GetPlaybackEnabled());
    EXPECT_TRUE(controller.DoPlaybackIgnoreIfCursorOutOfRange(0));
}

// Full updates happen when the time since the last one reaches the
// interval that the object's screen size asks for.
TEST_F(AnimControllers, SmallObjectsAreUpdatedLessOften)
{
    PlayThrottledWalk();
    struct Case
    {
        float screenSize;
        int updatesInOneSecond;
    };
    for (Case c : {Case{0.05f, 10}, Case{0.6f, 100}, Case{0.3f, 20}}) {
        // A forced update first, so that each case starts its interval afresh and not from the
        // case before.
        controller.RunOneFrameAtScreenSize(0.01f, c.screenSize, true);
        int updates = 0;
        for (int frame = 0; frame < 100; ++frame) {
            controller.ChangePlaybackSpeed(0, 0.0f);
            controller.SetPlaybackCursor(0, float(frame % 30));
            // The walk gives x from 0 to 29 here, so -1 is a mark it cannot produce. If it is
            // still there after the frame, no full update took place.
            object->GetTransform().SetTranslation(Vector3(-1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
            controller.RunOneFrameAtScreenSize(0.01f, c.screenSize, false);
            if (object->GetTransform().GetTranslation(Transform::kSpaceParent).x >= 0.0f)
                ++updates;
        }
        // One update more or less is allowed because 0.01 s steps added up in floats may reach the
        // interval a frame early or late.
        EXPECT_NEAR(updates, c.updatesInOneSecond, 1) << c.screenSize;
    }
}

// In a scene frame the size on screen is the camera's measure of the
// object's box: a unit box (diagonal sqrt(3)) seen at distance d by a
// camera whose 3D-to-2D factor is 2 measures 2·sqrt(3)/d, clamped to 1.
TEST_F(AnimControllers, TheCameraMeasuresTheObjectForTheThrottle)
{
    PlayThrottledWalk();
    Object *camera = kernel->GetObjectFactory()->CreateObject(Object::kTypeCamera, 0);
    ASSERT_NE(camera, nullptr);
    // The distances below are worked out for this factor: 2 * 1.7320508 / 11.547005 = 0.3.
    ASSERT_EQ(camera->GetCameraAttributes()->GetCoef3dTo2d(), 2.0f);
    struct Case
    {
        float distance;
        int updatesInOneSecond;
    };
    // Screen sizes 0.0346 (max interval), 1 (every frame) and 0.3 (0.05 s).
    for (Case c : {Case{100.0f, 10}, Case{2.0f, 100}, Case{11.547005f, 20}}) {
        object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -c.distance), Transform::kSpaceGlobal);
        object->Update(true);
        controller.RunOneFrame(0.01f, camera, true);
        int updates = 0;
        for (int frame = 0; frame < 100; ++frame) {
            controller.ChangePlaybackSpeed(0, 0.0f);
            controller.SetPlaybackCursor(0, float(frame % 30));
            // A full update writes the walk's own translation, whose z is 0. The distance must
            // therefore be put back before each frame, together with the mark, or the camera would
            // measure a nearer object.
            object->GetTransform().SetTranslation(Vector3(-1.0f, 0.0f, -c.distance), Transform::kSpaceParent);
            controller.RunOneFrame(0.01f, camera, false);
            if (object->GetTransform().GetTranslation(Transform::kSpaceParent).x >= 0.0f)
                ++updates;
        }
        EXPECT_NEAR(updates, c.updatesInOneSecond, 1) << c.distance;
    }
    // Without a camera nothing is held back.
    int updates = 0;
    for (int frame = 0; frame < 10; ++frame) {
        controller.SetPlaybackCursor(0, float(frame % 30));
        object->GetTransform().SetTranslation(Vector3(-1.0f, 0.0f, -100.0f), Transform::kSpaceParent);
        controller.RunOneFrame(0.01f, nullptr, false);
        if (object->GetTransform().GetTranslation(Transform::kSpaceParent).x >= 0.0f)
            ++updates;
    }
    // At distance 100 the camera would allow about one update in these 10 frames.
    EXPECT_EQ(updates, 10);
    camera->Release();
}

// The object's own frame runs its animation controller: at 60 frames a
// second, 0.1 s moves the cursor by 6 frames, and the pose of each frame is
// the one at the cursor before that frame's advance (1 unit per frame).
TEST_F(AnimControllers, AnObjectsFrameRunsItsAnimation)
{
    AddWalk(0, 30, 1.0f);
    Object *walker = kernel->GetObjectFactory()->CreateObject(Object::kTypeDummy, 0);
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->CreateAnimController());
    AnimController *animation = walker->GetAnimController();
    animation->SetAnimBank(bank);
    animation->SetObjectChannel("Root");
    walker->RunOneFrame(0.1f, nullptr);
    EXPECT_FLOAT_EQ(animation->GetPlaybackCursor(0), 6.0f);
    walker->RunOneFrame(0.1f, nullptr);
    EXPECT_FLOAT_EQ(animation->GetPlaybackCursor(0), 12.0f);
    // The pose is one frame behind: x is 6 while the cursor already stands at 12.
    EXPECT_NEAR(walker->GetTransform().GetTranslation(Transform::kSpaceParent).x, 6.0f, 1e-4f);
    animation->SetAnimBank(nullptr);
    walker->Release();
}

TEST_F(AnimControllers, CursorsFollowThePlaybackModes)
{
    struct Case
    {
        AnimController::PlaybackMode mode;
        float cursor;
        float step;
        float expected;
    };
    // One second at a speed of 3 moves 3 frames in the range 0 to 30. Forward from 29 gives 32,
    // which wraps to 2, reflects to 28 or stops at 30. Backward from 1 gives -2, which wraps to 28
    // or stops at 0.
    for (Case c : {Case{AnimController::kPlaybackModeLoop, 29.0f, 3.0f, 2.0f},
                   Case{AnimController::kPlaybackModeLoopReversed, 1.0f, 3.0f, 28.0f},
                   Case{AnimController::kPlaybackModeLoopMirrored, 29.0f, 3.0f, 28.0f},
                   Case{AnimController::kPlaybackModeOnce, 29.0f, 3.0f, 30.0f},
                   Case{AnimController::kPlaybackModeOnceReversed, 1.0f, 3.0f, 0.0f}}) {
        AnimController c2;
        c2.ChangePlaybackKeyFrameEnd(0, 30);
        c2.ChangePlaybackMode(0, c.mode);
        c2.SetPlaybackCursor(0, c.cursor);
        c2.ChangePlaybackSpeed(0, c.step);
        c2.UpdateCursors(1.0f);
        EXPECT_FLOAT_EQ(c2.GetPlaybackCursor(0), c.expected) << c.mode;
    }
    // A mirrored loop runs back after the reflection.
    AnimController mirrored;
    mirrored.ChangePlaybackKeyFrameEnd(0, 30);
    mirrored.ChangePlaybackMode(0, AnimController::kPlaybackModeLoopMirrored);
    mirrored.SetPlaybackCursor(0, 29.0f);
    mirrored.ChangePlaybackSpeed(0, 3.0f);
    mirrored.UpdateCursors(1.0f);
    // The first step reflects 32 to 28 and turns the direction, so this one goes from 28 to 25.
    mirrored.UpdateCursors(1.0f);
    EXPECT_FLOAT_EQ(mirrored.GetPlaybackCursor(0), 25.0f);

    // Once mode stops at the end; the step after, the finished flag takes
    // the value of the ignore-out-of-range flag.
    for (bool ignore : {true, false}) {
        AnimController once;
        once.ChangePlaybackKeyFrameEnd(0, 30);
        once.ChangePlaybackMode(0, AnimController::kPlaybackModeOnce);
        once.ChangePlaybackIgnoreIfCursorOutOfRange(0, ignore);
        once.SetPlaybackCursor(0, 29.5f);
        // The default speed of 60 overshoots by far, so the cursor is held at 30. Reaching the end
        // does not yet count as finished; that is decided in the next step.
        once.UpdateCursors(1.0f);
        EXPECT_FLOAT_EQ(once.GetPlaybackCursor(0), 30.0f);
        EXPECT_FALSE(once.IsPlaybackFinished(0));
        once.UpdateCursors(1.0f);
        EXPECT_EQ(once.IsPlaybackFinished(0), ignore);
    }
}

TEST_F(AnimControllers, LevelsRampOverTheBlendTime)
{
    // From 0 to 1 in 0.5 s is 0.2 per step of 0.1 s: four steps give 0.8, the fifth arrives and
    // the sixth must not go beyond 1.
    controller.ChangePlaybackLevel(1, 1.0f, 0.5f);
    for (int i = 0; i < 4; ++i)
        controller.UpdateCursors(0.1f);
    EXPECT_NEAR(controller.GetPlaybackLevel(1), 0.8f, 1e-5f);
    controller.UpdateCursors(0.1f);
    controller.UpdateCursors(0.1f);
    EXPECT_EQ(controller.GetPlaybackLevel(1), 1.0f);
    // Levels are held between 0 and 1, here and for the negative value below.
    controller.ChangePlaybackLevel(2, 1.7f, 0.0f);
    EXPECT_EQ(controller.GetPlaybackLevel(2), 1.0f);
    controller.ChangePlaybackLevel(2, -3.0f, 0.0f);
    EXPECT_EQ(controller.GetPlaybackLevel(2), 0.0f);
    controller.ChangePlaybackLevel(9, 1.0f, 0.0f);
}

TEST_F(AnimControllers, ChangingTheClipTakesItsRangeAndForcesAFullUpdate)
{
    AddWalk(4, 40, 1.0f);
    controller.SetAnimBank(bank);
    controller.SetObjectChannel("Root");
    controller.ChangeClip(0, 4);
    EXPECT_EQ(controller.GetPlaybackKeyFrameEnd(0), 40u);
    EXPECT_EQ(controller.GetPlaybackCursor(0), 0.0f);
    // At screen size 0 the interval is now 100 s, so the usual timing allows no update in these
    // frames. The first one writes x = 10 only because ChangeClip asked for it; the second, at
    // cursor 20, leaves x alone.
    controller.SetMaxUpdateInterval(100.0f);
    controller.SetMinUpdateIntervalScreenSize(2.0f);
    controller.SetMaxUpdateIntervalScreenSize(1.0f);
    controller.SetPlaybackCursor(0, 10.0f);
    controller.RunOneFrameAtScreenSize(0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceParent).x, 10.0f);
    controller.SetPlaybackCursor(0, 20.0f);
    controller.RunOneFrameAtScreenSize(0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceParent).x, 10.0f);
}

TEST(AnimBlending, LevelsWeighKeysAndASingleKeyIsTakenAsIs)
{
    Key const two[] = {{1.0f, Vector3(0.0f, 0.0f, 0.0f)}, {3.0f, Vector3(4.0f, 0.0f, 0.0f)}};
    // The weighted mean is (1 * 0 + 3 * 4) / 4 = 3.
    EXPECT_FLOAT_EQ(AnimController::ComputeFinalTranslation(2, two).x, 3.0f);
    // With full levels the weights 1 and 3 do not scale the result down: the same keys give 4.
    EXPECT_FLOAT_EQ(AnimController::ComputeFinalTranslationFullLevels(2, two).x, 4.0f);
    Quaternion turn;
    turn.SetAngles(0.0f, 0.0f, 1.0f);
    AnimController::JointRBlendKey const rotations[] = {{1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)},
                                                        {1.0f, turn}};
    Quaternion half;
    half.SetAngles(0.0f, 0.0f, 0.5f);
    // Equal weights give the rotation midway between no turn and an angle of 1.
    EXPECT_TRUE(AnimController::ComputeFinalRotation(2, rotations).IsEqualTo(half, 1e-5f));
}

TEST_F(AnimControllers, ObjectChannelBlendsLayersOntoTheTransform)
{
    // Clip 0 stands still at x = 0 and clip 1 reaches x = 4 at frame 10, so x shows how much each
    // layer counts.
    AddWalk(0, 10, 0.0f);
    AddWalk(1, 10, 0.4f);
    controller.SetAnimBank(bank);
    controller.SetObjectChannel("Root");
    controller.ChangeClip(1, 1);
    controller.ChangePlaybackLevel(0, 1.0f, 0.0f);
    controller.ChangePlaybackLevel(1, 3.0f / 10.0f, 0.0f);
    controller.SetPlaybackCursor(0, 10.0f);
    controller.SetPlaybackCursor(1, 10.0f);
    controller.ChangePlaybackSpeed(0, 0.0f);
    controller.ChangePlaybackSpeed(1, 0.0f);
    // A single layer ignores its level.
    controller.ChangePlaybackLevel(0, 0.0f, 0.0f);
    // With layer 0 at level 0 only layer 1 is left, and x is its full 4, not 0.3 * 4 = 1.2.
    EXPECT_TRUE(controller.RunOneFrame_Object(0.0f, true));
    EXPECT_FLOAT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceParent).x, 4.0f);
    controller.ChangePlaybackLevel(0, 0.1f, 0.0f);
    // Levels 0.1 and 0.3 weigh the layers 1 to 3, as in the blending test above: x = 3.
    controller.RunOneFrame_Object(0.0f, true);
    EXPECT_FLOAT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceParent).x, 3.0f);
    controller.SetObjectChannelUseTranslationTrackFullPlaybackLevels(true);
    controller.RunOneFrame_Object(0.0f, true);
    EXPECT_FLOAT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceParent).x, 4.0f);
}

// In incremental mode a looping walk keeps going forward across the wrap.
TEST_F(AnimControllers, IncrementalTranslationIsContinuousAcrossTheLoop)
{
    AddWalk(0, 30, 0.5f);
    controller.SetAnimBank(bank);
    controller.SetObjectChannel("Root");
    controller.SetObjectChannelUseTranslationTrackIncrementalUpdates(true);
    controller.ChangeClip(0, 1);
    controller.ChangeClip(0, 0);
    // A frame of 1 s moves the cursor by 4 frames, which is 4 * 0.5 = 2 units. Without incremental
    // mode x would fall back at the wrap: from cursor 28 to 2, it would go from 14 to 1.
    controller.ChangePlaybackSpeed(0, 4.0f);
    float previous = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        // The update is not forced, yet each frame has to be a full one, or the step would come
        // out as 0.
        controller.RunOneFrameAtScreenSize(1.0f, -1.0f, false);
        float const x = object->GetTransform().GetTranslation(Transform::kSpaceParent).x;
        if (frame > 0) {
            EXPECT_NEAR(x - previous, 2.0f, 1e-3f) << frame;
        }
        previous = x;
    }
}

TEST_F(AnimControllers, StoredSettingsRoundTripAndOldRecordsTakeDefaults)
{
    TestSupport::TempFolder folder;
    std::string const path = folder / "controller.bin";
    controller.SetObjectChannel("Root");
    controller.SetObjectChannelIgnoreScaleTrack(true);
    controller.SetMaxUpdateInterval(0.25f);
    controller.SetMinUpdateIntervalScreenSize(0.75f);
    {
        File out;
        ASSERT_TRUE(out.OpenForSave(path.c_str(), true));
        controller.Save(out);
        ASSERT_TRUE(out.Close());
    }
    struct Case
    {
        unsigned char version;
        uint32_t flags;
        float maxInterval;
        char const *channel;
    };
    // The same saved bytes are read as four versions, and the version passed to Load decides what
    // is taken from them. As 52 and 50 the saved 0.25 comes back, as 36 and 29 the interval is
    // 0.1, and as 29 the channel name stays empty too. The flags also depend on the version.
    for (Case c : {Case{52, 0x24, 0.25f, "Root"}, Case{50, 0x04, 0.25f, "Root"}, Case{36, 0x06, 0.1f, "Root"},
                   Case{29, 0x06, 0.1f, ""}}) {
        File in;
        ASSERT_TRUE(in.OpenForLoad(path.c_str(), true));
        AnimController loaded;
        ASSERT_TRUE(loaded.Load(in, c.version));
        EXPECT_EQ(loaded.GetFlags(), c.flags) << int(c.version);
        EXPECT_EQ(loaded.GetMaxUpdateInterval(), c.maxInterval) << int(c.version);
        EXPECT_STREQ(loaded.GetObjectChannelName().GetBuffer(), c.channel);
        // Whatever the version, Load must end at the end of the record, so that a reader could go
        // on with what follows it.
        EXPECT_EQ(in.GetOffset(), in.GetLength());
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
