/*
 * Checks animation curves, the clips built from them and the banks that number clips. Curves are
 * tested directly in memory or on hand-built sections. Clips and banks are mostly written byte by
 * byte into a temporary work folder and loaded through the kernel's resource factory, so the tests
 * pin the file layout of each version as well as the in-memory behaviour. The fixtures build on
 * one another: the clip fixture sets the work path and writes clip files, and the growth, memory
 * and bank fixtures reuse it. Resources obtained from the factory carry a reference that the test
 * releases itself.
 */
#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "files/ResourceTestSupport.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/ObjectRecordBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

// The key type is set before the first key because a curve refuses keys of another type. A frame
// listed twice also fails here, since AddKey returns false for it. An empty list gives a typed
// curve without keys.
AnimCurve FloatCurve(std::vector<std::pair<uint32_t, float>> const &keys)
{
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeFloat);
    for (auto const &[frame, value] : keys)
        EXPECT_TRUE(curve.AddKey(frame, value));
    return curve;
}

// Starts from a value no test expects, so an Evaluate that fails or leaves its output alone shows
// up in the caller's comparison too.
float At(AnimCurve const &curve, float t)
{
    float v = -999.0f;
    EXPECT_TRUE(curve.Evaluate(t, v));
    return v;
}

// Keys added out of order come out sorted; values outside the keys are
// held; between keys they are interpolated.
TEST(AnimCurves, EvaluationHoldsEndsAndInterpolates)
{
    // Sorted, the keys are (0, 0), (10, 2), (20, 4), so between them the value is t / 5: 5 gives 1
    // and 15 gives 3. At -5 the first value is held, at 99 the last.
    AnimCurve curve = FloatCurve({{20, 4.0f}, {0, 0.0f}, {10, 2.0f}});
    ASSERT_EQ(curve.GetKeysCount(), 3u);
    EXPECT_EQ(curve.GetKeyFrameAt(0), 0u);
    EXPECT_EQ(curve.GetKeyFrameAt(2), 20u);
    struct Case
    {
        float t, expected;
    };
    for (Case c : {Case{-5.0f, 0.0f}, Case{0.0f, 0.0f}, Case{5.0f, 1.0f}, Case{10.0f, 2.0f},
                   Case{15.0f, 3.0f}, Case{20.0f, 4.0f}, Case{99.0f, 4.0f}})
        EXPECT_FLOAT_EQ(At(curve, c.t), c.expected) << c.t;

    // AddKey never overwrites: frame 10 is taken, so it returns false and the old value stays.
    // Replacing a value is the job of SetKey, below.
    EXPECT_FALSE(curve.AddKey(10, 7.0f));
    // Frame 11 is free, so this is refused for the value's type alone.
    EXPECT_FALSE(curve.AddKey(11, Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(curve.GetKeysCount(), 3u);
    EXPECT_TRUE(curve.SetKey(10, 8.0f));
    EXPECT_FLOAT_EQ(At(curve, 10.0f), 8.0f);

    AnimCurve empty;
    empty.SetKeyType(AnimCurve::kKeyTypeFloat);
    float untouched = 5.0f;
    // With no keys there is nothing to hold, so Evaluate reports failure and must leave the
    // caller's variable as it was.
    EXPECT_FALSE(empty.Evaluate(1.0f, untouched));
    EXPECT_EQ(untouched, 5.0f);
}

TEST(AnimCurves, ConstantFlagFollowsTheKeys)
{
    // A curve without keys does not count as constant, while a single key does. The flag must also
    // be brought up to date when a key is removed, not just when one is added.
    EXPECT_FALSE(FloatCurve({}).IsConstant());
    EXPECT_TRUE(FloatCurve({{3, 1.0f}}).IsConstant());
    EXPECT_TRUE(FloatCurve({{3, 1.0f}, {9, 1.0f}}).IsConstant());
    AnimCurve curve = FloatCurve({{3, 1.0f}, {9, 2.0f}});
    EXPECT_FALSE(curve.IsConstant());
    // The argument is an index, not a frame: this drops the key at frame 9 and leaves the one at
    // frame 3.
    curve.RemoveKeyAt(1);
    EXPECT_TRUE(curve.IsConstant());
}

TEST(AnimCurves, OptimizeKeepsTheEndsOfEqualRuns)
{
    // Two runs of equal values, frames 0 to 2 and 3 to 5. Only the inner keys 1 and 4 may go.
    // Dropping frame 2 as well would turn the step between 2 and 3 into a ramp from 0 to 3.
    AnimCurve curve = FloatCurve({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 2.0f}, {4, 2.0f}, {5, 2.0f}});
    EXPECT_TRUE(curve.Optimize());
    ASSERT_EQ(curve.GetKeysCount(), 4u);
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < curve.GetKeysCount(); ++i)
        frames.push_back(curve.GetKeyFrameAt(i));
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 2, 3, 5}));
}

TEST(AnimCurves, BakedCurvesIndexWholeFramesWithinTheirRange)
{
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeFloat);
    // A baked curve needs a key on each frame of its range, because it is read by index instead of
    // by search. The range given to SetBaked matches the first and last key added here.
    for (uint32_t f = 10; f <= 20; ++f)
        curve.AddKey(f, float(f) * 10.0f);
    curve.SetBaked(true, 10, 20);
    struct Case
    {
        float t, expected;
    };
    // Time is cut to a whole frame and clamped to 10..20. So 15.9 reads frame 15 and gives 150,
    // where interpolation would give 159; 3.7 and -2 read frame 10, and 40 reads frame 20.
    for (Case c : {Case{3.7f, 100.0f}, Case{-2.0f, 100.0f}, Case{15.9f, 150.0f}, Case{40.0f, 200.0f}})
        EXPECT_FLOAT_EQ(At(curve, c.t), c.expected) << c.t;
}

TEST(AnimCurves, RotationsAreNormalisedAndSlerped)
{
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeQuaternion);
    // A quaternion of length 2 goes in and must be stored at length 1, which is why w reads back
    // as 1 below.
    EXPECT_TRUE(curve.AddKey(0, Quaternion(0.0f, 0.0f, 0.0f, 2.0f)));
    Quaternion quarter;
    // A quarter turn about the third axis. Halfway between no turn and this one, at frame 5, the
    // result must be an eighth turn, 0.7853982 radians.
    quarter.SetAngles(0.0f, 0.0f, 1.5707964f);
    EXPECT_TRUE(curve.AddKey(10, quarter));
    Quaternion q;
    curve.GetKeyValueAt(0, q);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    ASSERT_TRUE(curve.Evaluate(5.0f, q));
    Quaternion expected;
    expected.SetAngles(0.0f, 0.0f, 0.7853982f);
    EXPECT_TRUE(q.IsEqualTo(expected, 1e-4f));
    // Scaling the components of a rotation would break its unit length, so a rotation curve
    // refuses it.
    EXPECT_FALSE(curve.Scale(2.0f));
}

// What Save writes and what Load reads back, for each form.
TEST(AnimCurves, StoredFormsRoundTrip)
{
    // The block size is two keys, and the frame takes as few bytes as the last frame allows. Frame
    // 200 fits in one byte (1 + 12 = 13 for a Vector3), 1000 needs two (2 + 8 = 10 for a Vector2)
    // and 70000 needs four (4 + 4 = 8 for a float). A rotation key takes 8 bytes, two of them for
    // frame 300, which is less than four floats would need.
    struct Case
    {
        uint8_t type;
        uint32_t lastFrame;
        uint8_t flags;
        uint32_t blockSize;
    };
    for (Case c :
         {Case{AnimCurve::kKeyTypeQuaternion, 300, 0x2 | 0x8, 2 * 8},
          Case{AnimCurve::kKeyTypeFloat, 70000, 0, 2 * 8}, Case{AnimCurve::kKeyTypeVector3, 200, 0x1, 2 * 13},
          Case{AnimCurve::kKeyTypeVector2, 1000, 0x2, 2 * 10}}) {
        AnimCurve curve;
        curve.SetKeyType(c.type);
        Quaternion turn;
        turn.SetAngles(0.3f, -0.2f, 1.1f);
        switch (c.type) {
        case AnimCurve::kKeyTypeQuaternion:
            curve.AddKey(0, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            curve.AddKey(c.lastFrame, turn);
            break;
        case AnimCurve::kKeyTypeFloat:
            curve.AddKey(0, 0.125f);
            curve.AddKey(c.lastFrame, 3.3f);
            break;
        case AnimCurve::kKeyTypeVector3:
            curve.AddKey(0, Vector3(0.1f, 0.2f, 0.3f));
            curve.AddKey(c.lastFrame, Vector3(-7.7f, 1e-3f, 9.0f));
            break;
        default:
            curve.AddKey(0, Vector2(0.1f, 0.2f));
            curve.AddKey(c.lastFrame, Vector2(-7.7f, 1e-3f));
            break;
        }
        TestSupport::TempFolder folder;
        std::string const path = folder / "curve.bin";
        {
            // The inner scope ends the writer's life before the same path is opened for reading.
            File out;
            ASSERT_TRUE(out.OpenForSave(path.c_str(), true));
            curve.Save(out, true);
            ASSERT_TRUE(out.Close());
        }
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        unsigned char const *bytes = file.GetData();
        uint32_t n = 0;
        // The section starts with four bytes, then the key type at 4, the block size at 5 to 8 and
        // the flags at 9. The size is copied out because offset 5 is not aligned for a 32-bit
        // read.
        std::memcpy(&n, bytes + 5, 4);
        EXPECT_EQ(bytes[4], c.type);
        EXPECT_EQ(n, c.blockSize) << int(c.type);
        EXPECT_EQ(bytes[9], c.flags) << int(c.type);

        // Load reads from the file's current position, so it is put at the start of the section.
        file.Goto(0);
        AnimCurve loaded;
        ASSERT_TRUE(loaded.Load(file, 6));
        ASSERT_EQ(loaded.GetKeysCount(), 2u);
        EXPECT_EQ(loaded.GetKeyFrameAt(1), c.lastFrame);
        for (uint32_t i = 0; i < 2; ++i) {
            // A Vector4 is large enough for the value of each key type, so one pair of variables
            // serves all four cases.
            Vector4 a, b;
            curve.GetKeyValueAt(i, a);
            loaded.GetKeyValueAt(i, b);
            // Rotations lose precision in their shorter stored form and are compared with a
            // tolerance. The other types must come back bit for bit, over just the floats their
            // type has: 4 bytes for a float, 12 for a Vector3.
            if (c.type == AnimCurve::kKeyTypeQuaternion)
                EXPECT_TRUE(Quaternion(&a.x).IsEqualTo(Quaternion(&b.x), 1e-3f));
            else
                EXPECT_EQ(std::memcmp(&a, &b, 4 * AnimCurve::ComputeValueCount(c.type)), 0);
        }
    }
}

// Readers of old and damaged curve sections.
TEST(AnimCurves, OldAndDamagedSectionsLoadWhatTheyHold)
{
    struct Case
    {
        char const *name;
        unsigned char version;
        RecordBytes bytes;
        uint32_t keys;
    };
    // The key count is not stored; it follows from the block size. In version 3 a float key is 2 +
    // 4 bytes, so 12 bytes make two keys.
    std::vector<Case> cases;
    // 16-bit frames before version 4.
    cases.push_back(
        {"v3", 3, RecordBytes().Begin().U8(3).U32(12).U16(1).F32(1.0f).U16(9).F32(2.0f).End(), 2});
    // From version 4 the frame takes 32 bits, so 16 bytes make two keys of 8. The flags byte that
    // the version 6 cases carry after the size is absent here.
    cases.push_back(
        {"v5", 5, RecordBytes().Begin().U8(3).U32(16).U32(1).F32(1.0f).U32(9).F32(2.0f).End(), 2});
    // A count far beyond the bytes held.
    cases.push_back(
        {"long count", 6, RecordBytes().Begin().U8(3).U32(80000).U8(0).U32(1).F32(1.0f).End(), 1});
    // An unknown key type with a key block is skipped, not divided by zero.
    cases.push_back({"unknown type", 6, RecordBytes().Begin().U8(9).U32(8).U8(1).U32(0).U32(0).End(), 0});
    // The same for an old section, whose frame width differs, so the reader must not depend on the
    // version to catch an unknown type.
    cases.push_back({"unknown type v3", 3, RecordBytes().Begin().U8(0).U32(8).U32(0).U32(0).End(), 0});
    for (Case &c : cases) {
        TestSupport::TempFolder folder;
        std::string const bytes = c.bytes.String();
        std::string const path = folder.Put("curve.bin", bytes);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        AnimCurve curve;
        EXPECT_TRUE(curve.Load(file, c.version)) << c.name;
        EXPECT_EQ(curve.GetKeysCount(), c.keys) << c.name;
        // Even a damaged section must be consumed to its end, so that whatever follows it in a
        // clip file is read from the right place. In the long count case, 80000 bytes announce
        // 10000 keys but only 8 bytes, one key, are there.
        EXPECT_EQ(file.GetOffset(), bytes.size()) << c.name;
        if (c.keys == 2) {
            EXPECT_EQ(curve.GetKeyFrameAt(1), 9u) << c.name;
        }
    }
}

// Fixture for clip files. It points the kernel's work path at a temporary folder, so a clip named
// "v0" is read from Resources/AnimClips/v0.ani inside it, and offers helpers that write clips in
// the layout of a chosen version.
class AnimClips : public KernelFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the kernel must exist before its work path can be
        // set.
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Resources/AnimClips/.keep");
    }
    void TearDown() override
    {
        // The switch is static and several tests turn it off. Putting it back keeps one test from
        // changing how clips load in the next.
        AnimClip::bBakeAnimations = true;
        KernelFixture::TearDown();
    }

    // Puts the signature and version byte in front of the body. The body is not checked against
    // the version, so the caller must lay it out to match, or break it on purpose.
    void PutClip(char const *name, uint8_t version, RecordBytes const &body)
    {
        RecordBytes file;
        file.Str("NcP").U8(version).Bytes(body);
        oFolder.Put(std::string("Resources/AnimClips/") + name + ".ani", file.String());
    }

    // Returns null when the clip fails to load. Otherwise the caller owns a reference and must
    // release it.
    AnimClip *Get(char const *name)
    {
        return static_cast<AnimClip *>(
            kernel->GetResourceFactory()->GetResource(Resource::kTypeAnimClip, name));
    }

    // A channel section with one translation track, in the key layout of
    // the file version.
    static RecordBytes TranslationChannel(std::vector<std::pair<uint32_t, float>> const &keys,
                                          uint8_t version = 6)
    {
        RecordBytes curve;
        // A key is a frame and three floats: 2 + 12 = 14 bytes up to version 3, 4 + 12 = 16 after
        // it. Two keys therefore announce 28 or 32 bytes, and this size must agree with what the
        // loop writes.
        uint32_t const keySize = version <= 3 ? 14 : 16;
        curve.Begin().U8(1).U32(uint32_t(keys.size() * keySize));
        // The flags byte exists from version 6 on. Zero keeps the frames at 32 bits, as written
        // below.
        if (version >= 6)
            curve.U8(0);
        for (auto const &[f, x] : keys) {
            if (version <= 3)
                curve.U16(uint16_t(f));
            else
                curve.U32(f);
            curve.Vec3(x, 0.0f, 0.0f);
        }
        curve.End();
        return RecordBytes().Begin().U32(1).U32(1).Bytes(curve).End();
    }

    TestSupport::TempFolder oFolder;
};

TEST_F(AnimClips, EveryVersionFindsItsChannels)
{
    // Frames 0, 5 and 10 share a value, so optimising drops frame 5 and leaves three keys. The
    // first and last keys survive, so the frame range is 0 to 20 in each version.
    std::vector<std::pair<uint32_t, float>> const keys{{0, 1.0f}, {5, 1.0f}, {10, 1.0f}, {20, 3.0f}};
    uint32_t const hipsID = AnimChannel::ComputeID("Hips");
    AnimClip::bBakeAnimations = false;
    // Versions 0 and 1 store a channel's name alone, version 2 its id alone, later ones both.
    // Looking up by id works for all of them, since an id can be computed from a name; the reverse
    // is impossible, so the version 2 channel has an empty name.
    PutClip("v0", 0, RecordBytes().U32(1).Str("Hips").Bytes(TranslationChannel(keys, 0)));
    PutClip("v1", 1, RecordBytes().U32(1).Str("Hips").Bytes(TranslationChannel(keys, 1)));
    PutClip("v2", 2, RecordBytes().U32(1).U32(hipsID).Bytes(TranslationChannel(keys, 2)));
    PutClip("v3", 3, RecordBytes().U32(1).U32(hipsID).Str("Hips").Bytes(TranslationChannel(keys, 3)));
    PutClip("v4", 4, RecordBytes().U32(1).U32(hipsID).Str("Hips").Bytes(TranslationChannel(keys, 4)));
    PutClip("v5", 5, RecordBytes().U32(1).U32(hipsID).Str("Hips").Bytes(TranslationChannel(keys, 5)));
    PutClip("v6", 6, RecordBytes().U32(1).U32(hipsID).Str("Hips").Bytes(TranslationChannel(keys)));
    struct Case
    {
        char const *name;
        char const *channelName;
        uint32_t keysAfterLoad;
    };
    // Files before version 5 are optimised on load.
    for (Case c : {Case{"v0", "Hips", 3}, Case{"v1", "Hips", 3}, Case{"v2", "", 3}, Case{"v3", "Hips", 3},
                   Case{"v4", "Hips", 3}, Case{"v5", "Hips", 4}, Case{"v6", "Hips", 4}}) {
        AnimClip *clip = Get(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        AnimChannel *channel = clip->GetChannel(hipsID);
        ASSERT_NE(channel, nullptr) << c.name;
        EXPECT_STREQ(channel->GetName().GetBuffer(), c.channelName);
        EXPECT_EQ(channel->GetTrack(AnimTrack::kTrackTypeTranslation)->GetKeysCount(), c.keysAfterLoad)
            << c.name;
        EXPECT_EQ(clip->GetKeyFrameRangeMin(), 0u);
        EXPECT_EQ(clip->GetKeyFrameRangeMax(), 20u);
        clip->Release();
    }
}

// The names differ but the ids are both 7. A channel is known by its id, so the whole clip is
// refused instead of keeping one of the two.
TEST_F(AnimClips, DuplicateChannelIdsFailTheLoad)
{
    std::vector<std::pair<uint32_t, float>> const keys{{0, 1.0f}};
    PutClip("twice", 6,
            RecordBytes()
                .U32(2)
                .U32(7)
                .Str("a")
                .Bytes(TranslationChannel(keys))
                .U32(7)
                .Str("b")
                .Bytes(TranslationChannel(keys)));
    EXPECT_EQ(Get("twice"), nullptr);
}

TEST_F(AnimClips, BakingSamplesEveryFrameOfLongTracks)
{
    AnimClip *clip = nullptr;
    ASSERT_TRUE(AnimClip::Create(&clip));
    ASSERT_TRUE(clip->AddChannel("Root"));
    AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID("Root"));
    for (AnimTrack::Type type :
         {AnimTrack::kTrackTypeTranslation, AnimTrack::kTrackTypeRotation, AnimTrack::kTrackTypeScale}) {
        ASSERT_TRUE(channel->AddTrack(type));
        channel->GetTrack(type)->SetKeyType(type == AnimTrack::kTrackTypeRotation
                                                ? AnimCurve::kKeyTypeQuaternion
                                                : AnimCurve::kKeyTypeVector3);
    }
    AnimTrack *translation = channel->GetTrack(AnimTrack::kTrackTypeTranslation);
    // The x value equals the frame number, so a sampled value tells directly which frame it was
    // taken from.
    for (uint32_t f : {0u, 10u, 20u})
        translation->AddKey(f, Vector3(float(f), 0.0f, 0.0f));
    // Just two keys: this track is expected to stay unbaked although it spans 30 frames.
    channel->GetTrack(AnimTrack::kTrackTypeRotation)->AddKey(0, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    channel->GetTrack(AnimTrack::kTrackTypeRotation)->AddKey(30, Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
    AnimTrack *scale = channel->GetTrack(AnimTrack::kTrackTypeScale);
    for (uint32_t f : {0u, 10u, 20u})
        scale->AddKey(f, Vector3(1.0f, 1.0f, 1.0f));
    // All values are equal, so only the ends at 0 and 20 remain, and this track is expected to
    // stay unbaked as well.
    scale->Optimize();

    clip->ComputeBakedVersion();
    // Passing true asks for the baked track and falls back to the plain one where none was made.
    // That is why the rotation and scale checks below compare against the plain tracks.
    AnimTrack const *baked = channel->GetTrack(AnimTrack::kTrackTypeTranslation, true);
    ASSERT_NE(baked, nullptr);
    EXPECT_NE(baked, translation);
    EXPECT_TRUE(baked->IsBaked());
    // Frames 0 to 20 with both ends counted.
    EXPECT_EQ(baked->GetKeysCount(), 21u);
    Vector3 v;
    // Frame 13.6 is cut to 13; the plain track would interpolate to 13.6.
    ASSERT_TRUE(baked->Evaluate(13.6f, v));
    EXPECT_FLOAT_EQ(v.x, 13.0f);
    EXPECT_EQ(channel->GetTrack(AnimTrack::kTrackTypeRotation, true),
              channel->GetTrack(AnimTrack::kTrackTypeRotation));
    EXPECT_EQ(channel->GetTrack(AnimTrack::kTrackTypeScale, true), scale);

    // Scaling a clip changes distances, so the translation at frame 20 goes from 20 to 40. Scale
    // factors stay at 1, and the rotation track, which cannot be scaled, does not make the call
    // fail.
    EXPECT_TRUE(clip->Scale(2.0f));
    translation->GetKeyValueAt(2, v);
    EXPECT_FLOAT_EQ(v.x, 40.0f);
    scale->GetKeyValueAt(0, v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);

    // From here on the baked lookup must fall back to the plain track, and the earlier baked
    // pointer is no longer used.
    clip->DestroyBakedVersion();
    EXPECT_EQ(channel->GetTrack(AnimTrack::kTrackTypeTranslation, true), translation);
    clip->Release();
}

TEST_F(AnimClips, SaveThenLoadGivesTheSameFrames)
{
    PutClip("source", 6,
            RecordBytes()
                .U32(2)
                .U32(AnimChannel::ComputeID("Spine"))
                .Str("Spine")
                .Bytes(TranslationChannel({{2, 0.1f}, {400, -1.5f}}))
                .U32(AnimChannel::ComputeID("Head"))
                .Str("Head")
                .Bytes(TranslationChannel({})));
    AnimClip *clip = Get("source");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetChannelCount(), 2u);
    uint32_t index = 0;
    // The index is asked for because channels are kept in id order, not in the order of the file.
    ASSERT_TRUE(clip->GetChannelIndex(AnimChannel::ComputeID("Spine"), index));
    // Renaming also changes the id, so a name whose id is already in the clip is refused. Index 7
    // is refused because there are only two channels.
    EXPECT_FALSE(clip->ChangeChannelNameAt(index, "Head"));
    EXPECT_FALSE(clip->ChangeChannelNameAt(7, "Neck"));
    EXPECT_EQ(clip->GetChannelCount(), 2u);
    AnimTrack *track =
        clip->GetChannel(AnimChannel::ComputeID("Spine"))->GetTrack(AnimTrack::kTrackTypeTranslation);
    // Frame 400 already has a key, so this replaces it. The tiny z value is compared exactly after
    // loading, which would show any loss of precision on the way.
    track->SetKey(400, Vector3(-1.5f, 2.25f, 1e-7f));
    ASSERT_TRUE(clip->ChangeChannelNameAt(index, "Chest"));
    EXPECT_FALSE(clip->HasChannel(String("Spine")));
    ASSERT_TRUE(clip->Save(String((oFolder.Path() + "/Resources/AnimClips/saved.ani").c_str())));
    clip->Release();

    AnimClip *loaded = Get("saved");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelCount(), 2u);
    AnimChannel const *chest = loaded->GetChannel(AnimChannel::ComputeID("Chest"));
    ASSERT_NE(chest, nullptr);
    EXPECT_STREQ(chest->GetName().GetBuffer(), "Chest");
    // Passing false asks for the stored keys. Baking is on in this test, and a baked track would
    // have a key for each frame instead of two.
    AnimTrack const *back = chest->GetTrack(AnimTrack::kTrackTypeTranslation, false);
    ASSERT_EQ(back->GetKeysCount(), 2u);
    Vector3 v;
    back->GetKeyValueAt(1, v);
    EXPECT_EQ(back->GetKeyFrameAt(1), 400u);
    EXPECT_EQ(v.z, 1e-7f);
    // The range starts at 2 because the "Head" channel, which has no keys, must not pull it down
    // to 0.
    EXPECT_EQ(loaded->GetKeyFrameRangeMin(), 2u);
    EXPECT_EQ(loaded->GetKeyFrameRangeMax(), 400u);
    loaded->Release();
}

// Banks name their clips; the clips are shared resources of their own.
// Clips whose files list many channels, out of id order.
class AnimClipGrowth : public AnimClips
{
protected:
    // A version 6 clip of channels without tracks, named after their ids.
    void PutChannels(char const *name, std::vector<uint32_t> const &ids, uint32_t count)
    {
        RecordBytes body;
        // The count is given apart from the ids, so a test can announce more channels than the
        // file holds.
        body.U32(count);
        for (uint32_t id : ids)
            body.U32(id).Str(("c" + std::to_string(id)).c_str()).Bytes(RecordBytes().Begin().U32(0).End());
        PutClip(name, 6, body);
    }
};

// Listed from the greatest id down, each channel would go in before all the
// others: 2 * (0 + 1 + ... + (n - 1)) = n(n - 1) keys and channels moved, 9,900
// for 100 channels and 39,800 for 200. Taken in id order, none moves.
TEST_F(AnimClipGrowth, ChannelsListedFromTheGreatestIdDownMoveNoOtherChannel)
{
    AnimClip::bBakeAnimations = false;
    for (uint32_t const n : {100u, 200u}) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < n; ++i)
            ids.push_back(1000 + n - i);
        std::string const name = "down" + std::to_string(n);
        PutChannels(name.c_str(), ids, n);
        // The counter is a running total, so only the difference across the load matters. It is
        // read after the file is written, to leave that work out.
        uint64_t const before = ArrayWork::Get();
        AnimClip *clip = Get(name.c_str());
        ASSERT_NE(clip, nullptr) << n;
        EXPECT_EQ(ArrayWork::Get() - before, 0u) << n;
        ASSERT_EQ(clip->GetChannelCount(), n);
        for (uint32_t k = 0; k < n; ++k) {
            ASSERT_EQ(clip->GetChannelIDAt(k), 1001 + k) << n;
            EXPECT_EQ(std::string(clip->GetChannelAt(k)->GetName().GetBuffer()),
                      "c" + std::to_string(1001 + k));
        }
        clip->Release();
    }
}

// A file that names a channel id twice is refused for the first id met again
// in file order, even when it ends early after it; one that only ends early
// says so.
TEST_F(AnimClipGrowth, RepeatedIdsAreNamedInFileOrder)
{
    struct Case
    {
        char const *name;
        std::vector<uint32_t> ids;
        uint32_t count;
        char const *warning;
    };
    // In "crossed" the list 5, 9, 9, 5 repeats 9 before it repeats 5, so 9 must be named, although
    // a check in sorted order would meet 5 first. "cut" announces five channels but holds two with
    // the same id: the repeat is reported, not the early end.
    for (Case const &c : {Case{"pair", {7, 7}, 2, "holds channel id 7 twice"},
                          Case{"apart", {9, 5, 9}, 3, "holds channel id 9 twice"},
                          Case{"crossed", {5, 9, 9, 5}, 4, "holds channel id 9 twice"},
                          Case{"cut", {3, 3}, 5, "holds channel id 3 twice"},
                          Case{"short", {3, 4}, 5, "ends inside its channels"}}) {
        PutChannels(c.name, c.ids, c.count);
        // Created just before the load, so that it catches only the messages of this case.
        ResourceTestSupport::LogRecorder log;
        EXPECT_EQ(Get(c.name), nullptr) << c.name;
        EXPECT_TRUE(log.Warned(c.warning)) << c.name;
        // A file cut short inside a repeat is refused for the repeat alone.
        bool const repeat = std::string(c.warning).find("twice") != std::string::npos;
        EXPECT_EQ(log.Warned("ends inside its channels"), !repeat) << c.name;
    }
}

// Clips loaded while memory runs out.
class AnimClipMemory : public AnimClips
{
};

// Three channels listed out of id order (30, 10, 20), each with a
// translation track of two keys whose first value is the id. Allocations
// fail from the `after`-th on, for every `after` until a load is whole, and
// then at the `after`-th alone for every `after` a whole load reaches. A load
// that fails leaves the clip without channels; one that goes through holds
// the three channels in id order, each with its track and keys.
TEST_F(AnimClipMemory, AFailedLoadLeavesNoChannelsBehind)
{
    AnimClip::bBakeAnimations = false;
    RecordBytes body;
    body.U32(3);
    for (uint32_t id : {30u, 10u, 20u})
        body.U32(id)
            .Str(("c" + std::to_string(id)).c_str())
            .Bytes(TranslationChannel({{0, float(id)}, {8, 1.0f}}));
    PutClip("three", 6, body);
    // Named as the factory names what it loads, but neither loaded nor
    // listed: each load below is the clip's own.
    auto *clip = static_cast<AnimClip *>(
        ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeAnimClip, "three", false));
    ASSERT_NE(clip, nullptr);
    // The channels and their keys as the file gives them.
    auto whole = [clip] {
        // Each channel must have its own name, two keys and its id as the first x value: channel
        // 20 is "c20" and starts at 20. This catches tracks or names that ended up with the wrong
        // channel after sorting.
        for (uint32_t id : {10u, 20u, 30u}) {
            AnimChannel *channel = clip->GetChannel(id);
            AnimTrack const *track = channel->GetTrack(AnimTrack::kTrackTypeTranslation);
            if (track == nullptr || track->GetKeysCount() != 2 ||
                channel->GetName() != String(("c" + std::to_string(id)).c_str()))
                return false;
            Vector3 first;
            track->GetKeyValueAt(0, first);
            if (first.x != float(id))
                return false;
        }
        return true;
    };

    struct Case
    {
        char const *sWhat;
        uint32_t iFailing;
    };
    uint32_t allocations = 0;
    // The order of the two cases matters. The first finds how many allocations must succeed before
    // a load goes through, and the second uses that number as its limit.
    for (Case const c : {Case{"every allocation from then on", 1000000}, Case{"one allocation alone", 1}}) {
        uint32_t refused = 0;
        bool done = false;
        // The first pass stops at the first whole load, with 10000 as a guard against never
        // getting there. The second fails each allocation from 0 to allocations - 1 in turn.
        for (uint32_t after = 0; c.iFailing == 1 ? after < allocations : !done && after < 10000; ++after) {
            SCOPED_TRACE(std::string(c.sWhat) + " from " + std::to_string(after));
            Memory::FailAllocations(c.iFailing, after);
            // The same clip is loaded again and again. The second pass starts with the three
            // channels left by the first, so a failed load must also clear what an earlier one had
            // put there.
            bool const loaded = clip->Load();
            // Ends the failures before anything is checked, so the checks themselves run with
            // memory available.
            Memory::FailAllocations(0);
            if (!loaded) {
                ++refused;
                // A load may survive the loss of a single allocation, so success is not an error
                // here; what is ruled out is a failed load that keeps some channels.
                EXPECT_EQ(clip->GetChannelCount(), 0u);
                continue;
            }
            ASSERT_EQ(clip->GetChannelCount(), 3u);
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(clip->GetChannelIDAt(k), 10 * (k + 1));
            // A load that goes through holds every track and key.
            EXPECT_TRUE(whole());
            if (c.iFailing != 1) {
                done = true;
                allocations = after;
            }
        }
        // Guards against a test that proves nothing: at least one load in each pass must really
        // have been refused.
        EXPECT_GT(refused, 0u) << c.sWhat;
    }
    EXPECT_GT(allocations, 0u);
    clip->Release();
}

// Fixture for banks. It adds a bank folder to the clip fixture's work folder, and three valid
// clips for the banks to name.
class AnimBanks : public AnimClips
{
protected:
    void SetUp() override
    {
        // Must come first, since the clips below are written into the folder that this call
        // prepares.
        AnimClips::SetUp();
        oFolder.Put("Resources/AnimBanks/.keep");
        for (char const *name : {"Walk", "Run", "Jump"})
            PutClip(name, 6,
                    RecordBytes()
                        .U32(1)
                        .U32(AnimChannel::ComputeID("Hips"))
                        .Str("Hips")
                        .Bytes(TranslationChannel({{0, 0.0f}, {10, 1.0f}})));
    }

    void PutBank(char const *name, uint8_t version, RecordBytes const &body)
    {
        RecordBytes file;
        file.Str("NcP").U8(version).Bytes(body);
        oFolder.Put(std::string("Resources/AnimBanks/") + name + ".anb", file.String());
    }

    AnimBank *GetBank(char const *name)
    {
        return static_cast<AnimBank *>(
            kernel->GetResourceFactory()->GetResource(Resource::kTypeAnimBank, name));
    }

    // Gives a null clip a printable name, so a missing clip fails a comparison instead of crashing
    // the test.
    static std::string ClipName(AnimClip const *clip)
    {
        return clip != nullptr ? clip->GetName().GetBuffer() : "-";
    }
};

// Before version 2 a clip's number is its place in the list; from version 2
// the number is stored. An empty name or a clip that can't be found leaves
// its number empty, and the bank still loads.
TEST_F(AnimBanks, ClipNumbersOfEveryVersion)
{
    PutBank("old", 1, RecordBytes().U32(3).Str("Walk").Str("Run").Str("Jump"));
    // Four entries are listed but two survive: 40 has an empty name and 9 names a clip that does
    // not exist. The rest are kept by number, so Walk at 2 comes before Run at 7.
    PutBank("new", 2,
            RecordBytes().U32(4).U32(7).Str("Run").U32(2).Str("Walk").U32(40).Str("").U32(9).Str("Lost"));

    AnimBank *old = GetBank("old");
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->GetClipCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(old->GetClipIDAt(i), i);
    EXPECT_EQ(ClipName(old->GetClip(0)), "Walk");
    EXPECT_EQ(ClipName(old->GetClip(2)), "Jump");

    AnimBank *fresh = GetBank("new");
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->GetClipCount(), 2u);
    EXPECT_EQ(fresh->GetClipIDAt(0), 2u);
    EXPECT_EQ(ClipName(fresh->GetClipAt(0)), "Walk");
    EXPECT_EQ(ClipName(fresh->GetClip(7)), "Run");
    EXPECT_EQ(fresh->GetClip(9), nullptr);
    EXPECT_EQ(fresh->GetClip(40), nullptr);
    EXPECT_EQ(CountLines('W', LogCategory::kLoadSave, "Could not load resource 'Lost'"), 1);
    // Both banks share one "Walk" clip.
    EXPECT_EQ(old->GetClip(0), fresh->GetClip(2));
    EXPECT_EQ(fresh->GetClipID(old->GetClip(1)), 7u);
    // Zero is the answer for a clip the bank does not hold, but it is also a valid number, as for
    // Walk in the old bank. HasClip is what tells the two apart.
    EXPECT_EQ(fresh->GetClipID(old->GetClip(2)), 0u);
    EXPECT_FALSE(fresh->HasClip(old->GetClip(2)));

    ResourceRefList refs;
    // The return value says whether anything was added to the list. The first search adds two
    // clips, the second finds them already listed, and the last matches no entry.
    EXPECT_TRUE(fresh->SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    EXPECT_EQ(refs.GetCount(), 2u);
    EXPECT_FALSE(fresh->SearchReferencedResources(Resource::kTypeAnimClip, refs, false, false))
        << "entries already listed are not added again";
    EXPECT_FALSE(fresh->SearchReferencedResources(Resource::kTypeTexture, refs, false, false));

    old->Release();
    fresh->Release();
}

// Each stored clip holds exactly one reference, however it was set.
TEST_F(AnimBanks, SetClipKeepsOneReferencePerEntry)
{
    AnimClip *walk = static_cast<AnimClip *>(Get("Walk"));
    AnimClip *run = static_cast<AnimClip *>(Get("Run"));
    ASSERT_TRUE(walk != nullptr && run != nullptr);
    // The starting counts include the test's own references, so each check below measures only
    // what the bank adds.
    uint32_t const walkStart = walk->GetRefCount();
    uint32_t const runStart = run->GetRefCount();

    AnimBank *bank = nullptr;
    ASSERT_TRUE(AnimBank::Create(&bank));
    // Clearing a number that is not in use succeeds and must not create an empty entry.
    EXPECT_TRUE(bank->SetClip(5, nullptr));
    EXPECT_FALSE(bank->HasClips());

    EXPECT_TRUE(bank->SetClip(5, walk));
    // Setting the same clip again must not add a second reference, nor drop the one held.
    EXPECT_TRUE(bank->SetClip(5, walk));
    EXPECT_EQ(walk->GetRefCount(), walkStart + 1);
    EXPECT_TRUE(bank->SetClip(5, run));
    EXPECT_EQ(walk->GetRefCount(), walkStart);
    EXPECT_EQ(run->GetRefCount(), runStart + 1);
    // One clip may sit under two numbers, and each entry then holds its own reference. Asked for
    // the clip's number, the bank gives the lower one, 5.
    EXPECT_TRUE(bank->SetClip(6, run));
    EXPECT_EQ(run->GetRefCount(), runStart + 2);
    EXPECT_EQ(bank->GetClipID(run), 5u);

    // Null removes the entry itself, not just its clip, so the count falls to 1 and one reference
    // goes back.
    EXPECT_TRUE(bank->SetClip(5, nullptr));
    EXPECT_EQ(bank->GetClipCount(), 1u);
    EXPECT_EQ(bank->GetClip(5), nullptr);
    EXPECT_EQ(run->GetRefCount(), runStart + 1);

    // Releasing the bank gives back the reference of entry 6. The test's own two are released
    // after the count is read.
    bank->Release();
    EXPECT_EQ(run->GetRefCount(), runStart);
    walk->Release();
    run->Release();
}

// A saved bank keeps its numbers, gaps included, and loads back equal.
TEST_F(AnimBanks, SaveThenLoadKeepsTheNumbers)
{
    PutBank("saved", 2, RecordBytes().U32(0));
    AnimBank *bank = GetBank("saved");
    ASSERT_NE(bank, nullptr);
    AnimClip *jump = static_cast<AnimClip *>(Get("Jump"));
    AnimClip *run = static_cast<AnimClip *>(Get("Run"));
    ASSERT_TRUE(bank->SetClip(300, jump));
    ASSERT_TRUE(bank->SetClip(4, run));
    // The bank holds its own references by now, so the test's can go before the bank is saved.
    jump->Release();
    run->Release();
    ASSERT_TRUE(bank->Save(String("")));
    // Resources are shared while in use, so the bank is let go before it is asked for again, to
    // have it read from its file.
    bank->Release();

    AnimBank *loaded = GetBank("saved");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetClipCount(), 2u);
    // Number 4 was set after 300 but comes first, as entries are kept in order of number.
    EXPECT_EQ(loaded->GetClipIDAt(0), 4u);
    EXPECT_EQ(ClipName(loaded->GetClipAt(0)), "Run");
    EXPECT_EQ(loaded->GetClipIDAt(1), 300u);
    EXPECT_EQ(ClipName(loaded->GetClipAt(1)), "Jump");
    loaded->Release();
}

// A bank inside a pack folder names its clips without the pack, which its
// loader puts in front again: loading and saving it again changes no byte.
TEST_F(AnimBanks, ABankInAPackSavesItsClipNamesWithoutThePack)
{
    RecordBytes clip;
    clip.Str("NcP")
        .U8(6)
        .U32(1)
        .U32(AnimChannel::ComputeID("Hips"))
        .Str("Hips")
        .Bytes(TranslationChannel({{0, 0.0f}, {10, 1.0f}}));
    oFolder.Put("Pack/Resources/AnimClips/Walk.ani", clip.String());
    RecordBytes bank;
    bank.Str("NcP").U8(2).U32(1).U32(3).Str("Walk");
    oFolder.Put("Pack/Resources/AnimBanks/Moves.anb", bank.String());

    // The pack is the part before the slash: "Pack/Moves" is found under Pack/Resources/AnimBanks.
    // The file says just "Walk", and the loader turns that into "Pack/Walk".
    AnimBank *loaded = GetBank("Pack/Moves");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ClipName(loaded->GetClip(3)), "Pack/Walk");
    std::string const path = oFolder.Path() + "/Pack/Resources/AnimBanks/Moves.anb";
    // Were the pack left in the saved name, the next load would put it in front a second time and
    // look for the wrong clip.
    ASSERT_TRUE(loaded->Save(String(path.c_str())));
    loaded->Release();

    // Binary mode keeps line-end translation from altering the bytes that are compared.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string const saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, bank.String());
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
