/*
 * Drives the animation functions of the script API by id and compares what they return with the
 * state of a real animation controller. The fixture builds a skinned shape object with a two-clip
 * bank, and the tests go through its helpers with a handle, often a layer, and a value. Numbers
 * arrive as floats and are cut down to bytes for layers, clips and modes, so many cases probe
 * wrapping. Others cover fades, cursor movement, track flags and the failure values for bad
 * handles. Order matters within a test, because later expectations build on the controller state
 * that earlier calls left.
 */
#include "tests/scriptapi/native/NativeResultFixture.h"

#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"
#include "tests/graphics/resources/MeshTestSupport.h"
#include "tests/graphics/resources/SkinningTestSupport.h"
#include "tests/scriptapi/AnimationClipTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_AnimationTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace Id {
// The functions are called by their numeric ids, so these values must equal those in the function
// table. The constant names need not match the table: this id is listed there as
// animation.setCurrentClip.
constexpr unsigned int changeClip = 0x0C0B94C3u;
constexpr unsigned int getCurrentClip = 0x731527B4u;
constexpr unsigned int setPlaybackSpeed = 0xB3FBBF64u;
constexpr unsigned int getPlaybackSpeed = 0x81EDCD7Du;
constexpr unsigned int setPlaybackLevel = 0x26378D81u;
constexpr unsigned int getPlaybackLevel = 0x1421FF98u;
constexpr unsigned int setPlaybackKeyFrameBegin = 0xB910B1E5u;
constexpr unsigned int getPlaybackKeyFrameBegin = 0xAF7D5087u;
constexpr unsigned int setPlaybackKeyFrameEnd = 0xA3FC74B2u;
constexpr unsigned int getPlaybackKeyFrameEnd = 0x56AAADF3u;
constexpr unsigned int setPlaybackMode = 0x2C08CF1Au;
constexpr unsigned int getPlaybackMode = 0xE2163536u;
constexpr unsigned int setPlaybackCursor = 0xDBC245A7u;
constexpr unsigned int getPlaybackCursor = 0xBF9BFB15u;
constexpr unsigned int matchPlaybackCursor = 0x8F8AB851u;
constexpr unsigned int setSkeletonScale = 0x2FC07138u;
constexpr unsigned int getSkeletonScale = 0x1DD60321u;
constexpr unsigned int setObjectChannel = 0xD4AE3510u;
constexpr unsigned int getClipKeyFrameRangeMin = 0xE35831EAu;
constexpr unsigned int getClipKeyFrameRangeMax = 0xDF550EB3u;
constexpr unsigned int getClipName = 0x47C02FB5u;
constexpr unsigned int setPlaybackIgnoreNotAnimatedChannels = 0x052A0FF5u;
constexpr unsigned int getPlaybackIgnoreNotAnimatedChannels = 0xDC3B353Eu;
constexpr unsigned int setPlaybackIgnoreIfCursorOutOfRange = 0xBE6A3950u;
constexpr unsigned int getPlaybackIgnoreIfCursorOutOfRange = 0x790A2EB9u;
constexpr unsigned int setPlaybackIgnoreJointsScaleTracks = 0xFEB349FAu;
constexpr unsigned int getPlaybackIgnoreJointsScaleTracks = 0x490C1481u;
constexpr unsigned int setPlaybackBlendMode = 0x12F66939u;
constexpr unsigned int getPlaybackBlendMode = 0xBCDD2945u;
constexpr unsigned int enablePlayback = 0xF2D03F29u;
constexpr unsigned int setObjectChannelUseTrack = 0xF5DE44F2u;
constexpr unsigned int getObjectChannelUseTrack = 0xE3B3A590u;
constexpr unsigned int setObjectChannelUseTrackIncrementalUpdates = 0xFD714BA7u;
constexpr unsigned int getObjectChannelUseTrackIncrementalUpdates = 0x07323BB2u;
constexpr unsigned int setObjectChannelUseTrackFullPlaybackLevels = 0xBCFA5581u;
constexpr unsigned int getObjectChannelUseTrackFullPlaybackLevels = 0x46B92594u;
constexpr unsigned int getClipChannelCount = 0xA592179Bu;
constexpr unsigned int getClipChannelName = 0x7AF53473u;
constexpr unsigned int getClipChannelHasTrack = 0xDDD6A216u;
} // namespace Id

// A shape object showing a mesh skinned on the chain root -> mid, driven by
// an animation controller whose bank holds clip 1 (key frames 0 to 30, a
// "root" channel with a translation track) and clip 44 (key frames 5 to 20,
// "root" with translation and "mid" with rotation).
class NativeAnimationTest : public NativeResultFixture
{
protected:
    // Builds from the bottom up: skeleton, mesh, object, controller, bank. A failed assertion
    // stops the setup part way and the test body is skipped, but TearDown still runs, which is why
    // it checks its pointers.
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        pSkeleton = SkinningTest::MakeChain({"root", "mid"}, {Vector3(0, 0, 0), Vector3(0, 1, 0)});
        ASSERT_NE(pSkeleton, nullptr);
        auto *mesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        ASSERT_NE(mesh, nullptr);
        GFXVertexBuffer *vb =
            MeshTest::MakeVB({Vector3(0, 0, 0), Vector3(0, 2, 0)}, GFXVertexBuffer::kFormatPNTWI);
        mesh->CreateSubset()->SetVB(vb);
        // The subset has the buffer by now, so the local reference can go. Releasing it before
        // SetVB could destroy the buffer while it is still needed.
        vb->Release();
        mesh->SetSkeleton(pSkeleton);
        pObject = AddObject(Object::kTypeShape);
        ASSERT_TRUE(pObject->GetShapeAttributes()->CreateMeshInstance(mesh));
        // Dropped only after the mesh instance has been created from it, for the same reason as
        // the vertex buffer.
        mesh->Release();
        ASSERT_TRUE(pObject->CreateAnimController());
        ASSERT_TRUE(AnimBank::Create(&pBank));
        // The order of the AddClip calls fixes the indices in aClipNames: 0 is clip 1 and 1 is
        // clip 44.
        AddClip(1, 0, 30, {{"root", AnimTrack::kTrackTypeTranslation}});
        AddClip(44, 5, 20,
                {{"root", AnimTrack::kTrackTypeTranslation}, {"mid", AnimTrack::kTrackTypeRotation}});
        Controller()->SetAnimBank(pBank);
        // Gets no animation controller, which makes it a valid object that the animation functions
        // still cannot serve.
        pBare = AddObject();
    }

    void TearDown() override
    {
        // pObject is tested first because Controller() dereferences it. The bank is detached from
        // the controller before the fixture gives up its own reference.
        if (pObject != nullptr && Controller() != nullptr)
            Controller()->SetAnimBank(nullptr);
        if (pBank != nullptr)
            pBank->Release();
        if (pSkeleton != nullptr)
            pSkeleton->Release();
        // Comes last because the steps above still use the object and its controller, which were
        // set up on top of the base fixture.
        NativeResultFixture::TearDown();
    }

    using Channel = AnimationClipTestSupport::ClipChannel;
    // Creates a clip with the given key frame range and channels, puts it into the bank under its
    // number and keeps the returned name, so that tests can compare it with what getClipName
    // reports.
    void AddClip(uint32_t number, uint32_t first, uint32_t last, std::vector<Channel> const &channels)
    {
        aClipNames.push_back(AnimationClipTestSupport::AddTemporaryClip(pKernel->GetResourceFactory(), pBank,
                                                                        number, first, last, channels));
    }

    AnimController *Controller() const { return pObject->GetAnimController(); }
    Record Obj() { return H(pObject); }

    // The fixture holds a reference to the skeleton and to the bank, and TearDown releases both.
    // The two objects below are not released there.
    GFXSkeleton *pSkeleton = nullptr;
    AnimBank *pBank = nullptr;
    Object *pObject = nullptr;
    Object *pBare = nullptr;
    std::vector<std::string> aClipNames;
};

// Follows one layer's level through immediate changes and fades. Setting a level with a fade time
// only starts the fade; the controller's frames carry it out.
TEST_F(NativeAnimationTest, LevelFadesOverTheControllersFrames)
{
    // Three arguments: at once.
    EXPECT_EQ(Call(Id::setPlaybackLevel, {Obj(), Record(0.0f), Record(0.0f)}), 0);
    EXPECT_EQ(Number(Id::getPlaybackLevel, {Obj(), Record(0.0f)}), 0.0f);

    // A fade of 0.5: the level is still the old one after the call, half way
    // after 0.25 of frame time, there after 0.5, and stays.
    Call(Id::setPlaybackLevel, {Obj(), Record(0.0f), Record(1.0f), Record(0.5f)});
    EXPECT_EQ(Number(Id::getPlaybackLevel, {Obj(), Record(0.0f)}), 0.0f);
    // Steps of 0.125 in a fade of 0.5 cover a quarter of the way each, so the level rises by 0.25
    // per frame and reaches 1 in the fourth. The fifth frame checks that it does not overshoot.
    float const expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float level : expected) {
        Controller()->RunOneFrame(0.125f, nullptr, true);
        EXPECT_NEAR(Number(Id::getPlaybackLevel, {Obj(), Record(0.0f)}), level, 1e-6f);
    }

    // A fade time below 1e-6 sets the level at once; the level is clamped.
    Call(Id::setPlaybackLevel, {Obj(), Record(0.0f), Record(0.25f), Record(0.0000005f)});
    EXPECT_EQ(Number(Id::getPlaybackLevel, {Obj(), Record(0.0f)}), 0.25f);
    // 1.5 is cut to 1, and -0.2 below to 0. Layer 1 is used so that layer 0 keeps its level of
    // 0.25 for the fade at the end.
    Call(Id::setPlaybackLevel, {Obj(), Record(1.0f), Record(1.5f)});
    EXPECT_EQ(Number(Id::getPlaybackLevel, {Obj(), Record(1.0f)}), 1.0f);
    Call(Id::setPlaybackLevel, {Obj(), Record(1.0f), Record(-0.2f)});
    EXPECT_EQ(Number(Id::getPlaybackLevel, {Obj(), Record(1.0f)}), 0.0f);

    // A fade down runs the other way.
    Call(Id::setPlaybackLevel, {Obj(), Record(0.0f), Record(0.0f), Record(1.0f)});
    // The fade time covers the whole distance, however short: from 0.25 to 0 in 1.0, half the time
    // leaves 0.125. At a fixed rate of one full level per unit of time, the level would already be
    // 0.
    Controller()->RunOneFrame(0.5f, nullptr, true);
    EXPECT_NEAR(Number(Id::getPlaybackLevel, {Obj(), Record(0.0f)}), 0.125f, 1e-6f);
}

// Layers are bytes: 256 is layer 0, -1 is 255, and layers 8 to 255 are
// ignored by every setter (the cursor setters too) and read as the failure
// value by every getter.
TEST_F(NativeAnimationTest, LayersEightTo255AreIgnoredBySettersAndGetters)
{
    // Pairs a setter with its third argument; the object and the layer are supplied by the loop.
    struct Setter
    {
        unsigned int iID;
        Record oValue;
    };
    // The values mostly differ from those the layers are given below, for example speed 7 against
    // 60 and cursor 6 against 2, so a write that lands on a real layer changes the snapshot.
    Setter const setters[] = {
        {Id::changeClip, Record(44.0f)},
        {Id::setPlaybackSpeed, Record(7.0f)},
        {Id::setPlaybackLevel, Record(0.5f)},
        {Id::setPlaybackKeyFrameBegin, Record(3.0f)},
        {Id::setPlaybackKeyFrameEnd, Record(9.0f)},
        {Id::setPlaybackMode, Record(4.0f)},
        {Id::setPlaybackBlendMode, Record(1.0f)},
        {Id::setPlaybackCursor, Record(6.0f)},
        {Id::matchPlaybackCursor, Record(1.0f)},
        {Id::setSkeletonScale, Record(2.0f)},
        {Id::setPlaybackIgnoreNotAnimatedChannels, Record(true)},
        {Id::setPlaybackIgnoreIfCursorOutOfRange, Record(false)},
    };
    unsigned int const numberGetters[] = {
        Id::getCurrentClip,           Id::getPlaybackSpeed,       Id::getPlaybackLevel,
        Id::getPlaybackKeyFrameBegin, Id::getPlaybackKeyFrameEnd, Id::getPlaybackMode,
        Id::getPlaybackBlendMode,     Id::getPlaybackCursor,      Id::getSkeletonScale};
    unsigned int const flagGetters[] = {Id::getPlaybackIgnoreNotAnimatedChannels,
                                        Id::getPlaybackIgnoreIfCursorOutOfRange};

    // Every layer holds values that no failure value equals.
    for (uint8_t layer = 0; layer < AnimController::kLayerCount; ++layer) {
        // The clip goes first because changing it resets the key frame range and the cursor, which
        // would undo the values set after it.
        Controller()->ChangeClip(layer, 1);
        Controller()->ChangePlaybackSpeed(layer, 60.0f);
        // Clip 1 begins at key frame 0, which is also the failure value, so the begin is moved to
        // 1 to keep the two apart.
        Controller()->ChangePlaybackKeyFrameBegin(layer, 1);
        Controller()->SetPlaybackCursor(layer, 2.0f);
        Controller()->ChangePlaybackMode(layer, AnimController::kPlaybackModeLoop);
        Controller()->ChangeSkeletonScale(layer, 3.0f);
        Controller()->ChangePlaybackIgnoreNotAnimatedChannels(layer, true);
        Controller()->ChangePlaybackIgnoreIfCursorOutOfRange(layer, true);
    }
    // Gives layer 1 a cursor of its own. With 2.0 everywhere, matching against layer 1 would
    // change nothing and could not be noticed.
    Controller()->SetPlaybackCursor(1, 5.0f);
    // Reads the state through the script getters, not the controller: nine numbers and two flags
    // for each layer, always in the same order, so two snapshots can be compared as plain vectors.
    auto snapshot = [&]() {
        std::vector<float> values;
        for (uint8_t layer = 0; layer < AnimController::kLayerCount; ++layer) {
            for (unsigned int id : numberGetters)
                values.push_back(Number(id, {Obj(), Record(float(layer))}));
            for (unsigned int id : flagGetters)
                values.push_back(Flag(id, {Obj(), Record(float(layer))}) ? 1.0f : 0.0f);
        }
        return values;
    };
    std::vector<float> const before = snapshot();

    // Taken as bytes, -1 becomes 255 and 264 becomes 8, so both stay out of range. A plain modulo
    // by the layer count would instead send 8 and 264 to layer 0.
    for (float layer : {8.0f, 9.0f, 255.0f, -1.0f, 264.0f}) {
        SCOPED_TRACE(layer);
        for (Setter const &s : setters) {
            EXPECT_EQ(Call(s.iID, {Obj(), Record(layer), s.oValue}), 0) << std::hex << s.iID;
            // Compared after each single call, so that a failure names the setter that caused it.
            EXPECT_EQ(snapshot(), before) << std::hex << s.iID;
        }
        for (unsigned int id : numberGetters)
            EXPECT_EQ(Number(id, {Obj(), Record(layer)}), 0.0f) << std::hex << id;
        for (unsigned int id : flagGetters)
            EXPECT_FALSE(Flag(id, {Obj(), Record(layer)})) << std::hex << id;
    }
    // A layer past 7 as the other layer of matchPlaybackCursor is ignored too.
    Call(Id::matchPlaybackCursor, {Obj(), Record(0.0f), Record(8.0f)});
    // Had layer 8 been wrapped to a real layer or read as 0, the cursor could have moved away from
    // 2.
    EXPECT_EQ(Controller()->GetPlaybackCursor(0), 2.0f);

    // 256 reaches layer 0, 7.9 layer 7.
    Call(Id::setPlaybackSpeed, {Obj(), Record(256.0f), Record(-7.0f)});
    // 256 leaves 0 as a byte. The negative speed is stored as it is, without clamping.
    EXPECT_EQ(Controller()->GetPlaybackSpeed(0), -7.0f);
    // The fraction is dropped, so 7.9 means layer 7, and 257 wraps to layer 1, whose cursor was
    // set to 5.
    Call(Id::matchPlaybackCursor, {Obj(), Record(7.9f), Record(257.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(7.0f)}), 5.0f);
}

TEST_F(NativeAnimationTest, ClipChangesAndKeyFrameRangesMoveTheCursor)
{
    // Changing to another clip takes over its key frame range and puts the cursor at its first
    // frame, here 5 to 20 and 5.
    Call(Id::changeClip, {Obj(), Record(0.0f), Record(44.0f)});
    EXPECT_EQ(Number(Id::getCurrentClip, {Obj(), Record(0.0f)}), 44.0f);
    EXPECT_EQ(Number(Id::getPlaybackKeyFrameBegin, {Obj(), Record(0.0f)}), 5.0f);
    EXPECT_EQ(Number(Id::getPlaybackKeyFrameEnd, {Obj(), Record(0.0f)}), 20.0f);
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 5.0f);

    // The clip already playing: the cursor stays.
    Call(Id::setPlaybackCursor, {Obj(), Record(0.0f), Record(12.0f)});
    // Choosing the current clip again does not restart it. The cursor was moved to 12 first
    // because at 5 a restart would not be visible.
    Call(Id::changeClip, {Obj(), Record(0.0f), Record(44.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 12.0f);
    // A different clip does reset the cursor, to clip 1's first key frame, 0.
    Call(Id::changeClip, {Obj(), Record(0.0f), Record(1.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 0.0f);

    // A begin above the cursor raises it, an end below lowers it; the other
    // way round the cursor stays.
    Call(Id::setPlaybackCursor, {Obj(), Record(0.0f), Record(10.0f)});
    Call(Id::setPlaybackKeyFrameBegin, {Obj(), Record(0.0f), Record(4.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 10.0f);
    // The cursor stands at 10, below the new begin of 15, and is lifted to it.
    Call(Id::setPlaybackKeyFrameBegin, {Obj(), Record(0.0f), Record(15.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 15.0f);
    Call(Id::setPlaybackKeyFrameEnd, {Obj(), Record(0.0f), Record(25.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 15.0f);
    // The begin is still 15 here, yet the cursor goes down to the new end of 11: the end setter
    // moves it without regard to the begin.
    Call(Id::setPlaybackKeyFrameEnd, {Obj(), Record(0.0f), Record(11.0f)});
    EXPECT_EQ(Number(Id::getPlaybackCursor, {Obj(), Record(0.0f)}), 11.0f);

    // Modes and blend modes are stored as bytes; setting the mode or the
    // cursor clears the finished bit.
    Call(Id::setPlaybackMode, {Obj(), Record(2.0f), Record(259.0f)});
    // 259 less 256 is 3, so the mode reads back as 3.
    EXPECT_EQ(Number(Id::getPlaybackMode, {Obj(), Record(2.0f)}), 3.0f);
    Call(Id::setPlaybackBlendMode, {Obj(), Record(2.0f), Record(1.0f)});
    EXPECT_EQ(Number(Id::getPlaybackBlendMode, {Obj(), Record(2.0f)}), 1.0f);
    Call(Id::setPlaybackSpeed, {Obj(), Record(3.0f), Record(-2.5f)});
    EXPECT_EQ(Number(Id::getPlaybackSpeed, {Obj(), Record(3.0f)}), -2.5f);
    Call(Id::setSkeletonScale, {Obj(), Record(3.0f), Record(1.5f)});
    EXPECT_EQ(Number(Id::getSkeletonScale, {Obj(), Record(3.0f)}), 1.5f);
    Call(Id::setPlaybackIgnoreNotAnimatedChannels, {Obj(), Record(3.0f), Record(true)});
    EXPECT_TRUE(Flag(Id::getPlaybackIgnoreNotAnimatedChannels, {Obj(), Record(3.0f)}));
    Call(Id::setPlaybackIgnoreIfCursorOutOfRange, {Obj(), Record(3.0f), Record(true)});
    EXPECT_TRUE(Flag(Id::getPlaybackIgnoreIfCursorOutOfRange, {Obj(), Record(3.0f)}));
    // A nil counts as false. The flag was set to true just before, so the change can be seen.
    Call(Id::setPlaybackIgnoreIfCursorOutOfRange, {Obj(), Record(3.0f), Record()});
    EXPECT_FALSE(Flag(Id::getPlaybackIgnoreIfCursorOutOfRange, {Obj(), Record(3.0f)}));
}

// Queries about clips go by clip number and read the bank through the controller; no clip has to
// be playing on a layer.
TEST_F(NativeAnimationTest, ClipQueriesReadTheBank)
{
    EXPECT_EQ(Number(Id::getClipKeyFrameRangeMin, {Obj(), Record(44.0f)}), 5.0f);
    EXPECT_EQ(Number(Id::getClipKeyFrameRangeMax, {Obj(), Record(44.0f)}), 20.0f);
    EXPECT_EQ(Number(Id::getClipChannelCount, {Obj(), Record(44.0f)}), 2.0f);
    // Clip numbers are bytes: 257 asks for clip 1.
    EXPECT_EQ(Text(Id::getClipName, {Obj(), Record(257.0f)}), aClipNames[0]);
    EXPECT_EQ(Text(Id::getClipName, {Obj(), Record(44.0f)}), aClipNames[1]);
    // Clip 1 ends at key frame 30 and clip 44 at 20, so the result shows which of the two 257
    // reached.
    EXPECT_EQ(Number(Id::getClipKeyFrameRangeMax, {Obj(), Record(257.0f)}), 30.0f);
    EXPECT_EQ(Text(Id::getClipChannelName, {Obj(), Record(44.0f), Record(1.0f)}), "mid");
    // A channel past the count has no name and no track.
    EXPECT_EQ(Text(Id::getClipChannelName, {Obj(), Record(44.0f), Record(2.0f)}), "");

    // Type 1 is translation and type 2 rotation. Types 33 and 34 answer like 1 and 2, which lie 32
    // below, while 17 does not answer like 1, so the wrap is at 32 and not at 16. Channel 2 lies
    // past clip 44's two channels.
    struct TrackCase
    {
        float fChannel;
        float fType;
        bool bYes;
    } const tracks[] = {{0, 1, true},  {0, 2, false}, {1, 2, true},   {1, 1, false},
                        {0, 33, true}, {1, 34, true}, {0, 17, false}, {2, 1, false}};
    for (TrackCase const &t : tracks)
        EXPECT_EQ(
            Flag(Id::getClipChannelHasTrack, {Obj(), Record(44.0f), Record(t.fChannel), Record(t.fType)}),
            t.bYes)
            << t.fChannel << " " << t.fType;

    // A missing clip, and a controller without a bank.
    EXPECT_EQ(Number(Id::getClipChannelCount, {Obj(), Record(3.0f)}), 0.0f);
    // Clip 3 was never added to the bank. The queries answer with an empty text or 0 instead of
    // failing.
    EXPECT_EQ(Text(Id::getClipName, {Obj(), Record(3.0f)}), "");
    // Only the controller loses the bank. The fixture still holds its reference, which TearDown
    // releases after detaching once more.
    Controller()->SetAnimBank(nullptr);
    EXPECT_EQ(Number(Id::getClipKeyFrameRangeMin, {Obj(), Record(44.0f)}), 0.0f);
    EXPECT_EQ(Text(Id::getClipChannelName, {Obj(), Record(44.0f), Record(0.0f)}), "");
    EXPECT_FALSE(Flag(Id::getClipChannelHasTrack, {Obj(), Record(44.0f), Record(0.0f), Record(1.0f)}));
}

TEST_F(NativeAnimationTest, ControllerFlagsAndObjectChannel)
{
    // A new controller uses every track of the object channel.
    for (float type : {1.0f, 2.0f, 3.0f})
        EXPECT_TRUE(Flag(Id::getObjectChannelUseTrack, {Obj(), Record(type)})) << type;
    // Types 1 to 3 are the tracks of the object channel; a type outside them reads as not used.
    EXPECT_FALSE(Flag(Id::getObjectChannelUseTrack, {Obj(), Record(4.0f)}));
    EXPECT_EQ(Call(Id::setObjectChannelUseTrack, {Obj(), Record(2.0f), Record(false)}), 0);
    EXPECT_FALSE(Flag(Id::getObjectChannelUseTrack, {Obj(), Record(2.0f)}));
    EXPECT_TRUE(Flag(Id::getObjectChannelUseTrack, {Obj(), Record(1.0f)}));
    // The controller keeps the opposite meaning: switching the use of the rotation track off for
    // scripts sets its ignore flag. The script functions invert the value in both directions.
    EXPECT_TRUE(Controller()->GetObjectChannelIgnoreRotationTrack());

    // Only the translation track has incremental updates and full levels.
    for (unsigned int set :
         {Id::setObjectChannelUseTrackIncrementalUpdates, Id::setObjectChannelUseTrackFullPlaybackLevels})
        for (float type : {2.0f, 3.0f, 1.0f})
            Call(set, {Obj(), Record(type), Record(true)});
    for (unsigned int get :
         {Id::getObjectChannelUseTrackIncrementalUpdates, Id::getObjectChannelUseTrackFullPlaybackLevels}) {
        // The loop above passed true for types 2, 3 and 1, but just type 1 took it. Type 2 still
        // reads false, so its setting was dropped and not merged into the translation flag.
        EXPECT_TRUE(Flag(get, {Obj(), Record(1.0f)}));
        EXPECT_FALSE(Flag(get, {Obj(), Record(2.0f)}));
    }
    // Type 3 has no such flag, so passing false for it must not clear the translation track's.
    Call(Id::setObjectChannelUseTrackIncrementalUpdates, {Obj(), Record(3.0f), Record(false)});
    EXPECT_TRUE(Controller()->GetObjectChannelUseTranslationTrackIncrementalUpdates());

    // Setters write no results.
    EXPECT_EQ(Call(Id::setPlaybackIgnoreJointsScaleTracks, {Obj(), Record(true)}), 0);
    // This flag belongs to the controller as a whole, so neither its setter nor its getter takes a
    // layer.
    EXPECT_TRUE(Flag(Id::getPlaybackIgnoreJointsScaleTracks, {Obj()}));
    EXPECT_EQ(Call(Id::enablePlayback, {Obj(), Record(false)}), 0);
    EXPECT_FALSE(Controller()->GetPlaybackEnabled());
    // The number 0 counts as true here, unlike false and nil. Playback was switched off just
    // before, so this call must switch it on again.
    Call(Id::enablePlayback, {Obj(), Record(0.0f)});
    EXPECT_TRUE(Controller()->GetPlaybackEnabled());

    // A number names the channel by its text; a nil gives the empty name.
    Call(Id::setObjectChannel, {Obj(), Record(7.0f)});
    // The channel name is text, and the number 7 turns into "7" without a decimal part.
    EXPECT_STREQ(Controller()->GetObjectChannelName().GetBuffer(), "7");
    Call(Id::setObjectChannel, {Obj(), Record()});
    EXPECT_STREQ(Controller()->GetObjectChannelName().GetBuffer(), "");
}

// Getters must still write one result when the target is unusable, so that a script receives a
// value of the expected kind: 0, false or an empty text. Setters write none.
TEST_F(NativeAnimationTest, InvalidHandlesWriteOneFailureResult)
{
    // Four ways to miss a controller: an object without one, handle 0, a handle number that the
    // test never created, and a plain number in place of a handle.
    Record const targets[] = {H(pBare), HandleRecord(0), HandleRecord(999), Record(1.0f)};
    for (Record const &target : targets) {
        EXPECT_EQ(Number(Id::getPlaybackSpeed, {target, Record(0.0f)}), 0.0f);
        EXPECT_EQ(Number(Id::getClipChannelCount, {target, Record(44.0f)}), 0.0f);
        EXPECT_FALSE(Flag(Id::getObjectChannelUseTrack, {target, Record(1.0f)}));
        EXPECT_FALSE(Flag(Id::getPlaybackIgnoreJointsScaleTracks, {target}));
        EXPECT_EQ(Text(Id::getClipName, {target, Record(44.0f)}), "");
        EXPECT_EQ(Call(Id::setPlaybackSpeed, {target, Record(0.0f), Record(9.0f)}), 0);
        EXPECT_EQ(Call(Id::setPlaybackCursor, {target, Record(0.0f), Record(9.0f)}), 0);
    }
    // Confirms that the failed setters did not fall back to the object that does have a
    // controller.
    EXPECT_NE(Controller()->GetPlaybackSpeed(0), 9.0f);
    EXPECT_NE(Controller()->GetPlaybackCursor(0), 9.0f);
}

} // namespace AINativeAPI_AnimationTests
