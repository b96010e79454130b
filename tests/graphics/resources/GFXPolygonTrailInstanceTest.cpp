/*
 * Drives polygon trail instances frame by frame and checks the segment ring, the bounding box, the
 * flags and the saved record they end up with. The fixture makes trails and instances, keeps them
 * in two lists and frees them in its teardown, so tests don't free anything themselves. Most tests
 * take an instance whose first frame has already built an empty ring, move its anchors, run frames
 * of a chosen length and then read the ring back by slot. Frame length against generation step
 * decides whether a segment is laid, and life time decides when it goes. The box blending test
 * needs none of this and works on plain boxes.
 */
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXEffectBoundingBox.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "kernel/KernelTestSupport.h"
#include "object/ObjectRecordBytes.h"
#include "object/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {
namespace {

using TestSupport::RecordBytes;

class TrailInstances : public KernelFixture
{
protected:
    void TearDown() override
    {
        // Instances go first, while the trails they were given still exist; the base fixture is
        // torn down last, after everything made on top of it is gone.
        for (GFXPolygonTrailInstance *instance : aInstances)
            Memory::Delete(instance);
        // One reference is given up per entry, so a trail must be pushed once for each reference
        // the test holds.
        for (GFXPolygonTrail *trail : aTrails)
            trail->Release();
        KernelFixture::TearDown();
    }

    // A trail that starts by itself, with the given ring size, generation
    // step and segment life.
    GFXPolygonTrail *NewTrail(uint16_t capacity, float step, float life, bool autoStart = true)
    {
        GFXPolygonTrail *trail = nullptr;
        EXPECT_TRUE(GFXPolygonTrail::Create(&trail));
        trail->SetSegmentMaxCount(capacity);
        trail->SetSegmentGenerationStep(step);
        trail->SetSegmentLifeTime(life);
        // Must be set before the trail is given to an instance: PausePlayAndStop reads the
        // starting flags straight after SetPolygonTrail, before any frame has run.
        trail->SetUseAutoStart(autoStart);
        aTrails.push_back(trail);
        return trail;
    }
    GFXPolygonTrailInstance *NewInstance(GFXPolygonTrail *trail)
    {
        GFXPolygonTrailInstance *instance = nullptr;
        // Memory::New fills in the pointer; the matching Memory::Delete is in TearDown, reached
        // through the aInstances list.
        EXPECT_NE(Memory::New(instance), nullptr);
        // The trail may be null, which some tests use to get an instance with no resource.
        instance->SetPolygonTrail(trail);
        aInstances.push_back(instance);
        return instance;
    }
    // An instance whose ring is made: its first frame only builds it.
    GFXPolygonTrailInstance *Running(GFXPolygonTrail *trail)
    {
        GFXPolygonTrailInstance *instance = NewInstance(trail);
        // The frame returns false because no segment is alive after it. Zero time also means
        // nothing is carried into the frames that the test runs next.
        EXPECT_FALSE(instance->RunOneFrame(0.0f));
        EXPECT_EQ(instance->GetSegmentCount(), trail->GetSegmentMaxCount());
        return instance;
    }
    // The slot is a storage position, not an age: once the ring has wrapped, slot 0 is no longer
    // the oldest segment.
    static GFXPolygonTrailSegment const &Slot(GFXPolygonTrailInstance const *instance, uint32_t slot)
    {
        return instance->GetSegmentList()[slot];
    }
    // Finds the last live slot by counting from the oldest and wrapping at the ring size. With
    // first 2, four alive and a ring of 4 it is (2 + 4 - 1) % 4 = slot 1. At least one segment
    // must be alive, and the ring must not be empty, or the index means nothing.
    static GFXPolygonTrailSegment const &Newest(GFXPolygonTrailInstance const *instance)
    {
        return Slot(instance, (instance->GetSegmentAliveFirst() + instance->GetSegmentAliveCount() - 1u) %
                                  instance->GetSegmentCount());
    }

    std::vector<GFXPolygonTrail *> aTrails;
    std::vector<GFXPolygonTrailInstance *> aInstances;
};

// At most one segment per frame: the time beyond the step is dropped, and
// a time equal to the step is not enough.
TEST_F(TrailInstances, OneSegmentPerFrameAndTheSurplusIsDropped)
{
    // The fourth row shows the strict comparison over several frames: 0.1 is not enough, 0.2 lays
    // a segment and starts again from zero, so four frames give 2.
    struct
    {
        float fStep;
        float fFrame;
        int iFrames;
        uint16_t iAlive;
    } const cases[] = {
        {0.1f, 0.25f, 3, 3}, // each frame is worth two steps: still one each
        {0.1f, 0.07f, 6, 3}, // 0.14 laid and dropped every second frame (keeping 0.04 would give 4)
        {0.1f, 0.1f, 1, 0},  // not greater than the step
        {0.1f, 0.1f, 4, 2},  {0.1f, 0.0f, 5, 0},
    };
    for (auto const &c : cases) {
        // A ring of 64 and a life of 100 keep overwriting and expiry out of the counts, and a new
        // instance per row keeps time from leaking between rows.
        GFXPolygonTrailInstance *instance = Running(NewTrail(64, c.fStep, 100.0f));
        for (int i = 0; i < c.iFrames; ++i)
            instance->RunOneFrame(c.fFrame);
        EXPECT_EQ(instance->GetSegmentAliveCount(), c.iAlive)
            << c.fStep << " / " << c.fFrame << " x " << c.iFrames;
    }
}

// A full ring overwrites its oldest slot and the oldest moves on; each
// slot keeps the anchors of the frame it was laid in, the newest follows.
TEST_F(TrailInstances, FullRingOverwritesTheOldest)
{
    // The step is far below the 0.01 frame time, so each frame lays exactly one segment.
    GFXPolygonTrailInstance *instance = Running(NewTrail(4, 0.001f, 100.0f));
    // Frames 1 to 4 fill slots 0 to 3. Frame 5 then overwrites slot 0 and frame 6 slot 1, which
    // leaves slot 2, laid in frame 3, as the oldest.
    for (int frame = 1; frame <= 6; ++frame) {
        instance->SetAnchorPosition0(Vector3(float(frame), 0.0f, 0.0f));
        EXPECT_TRUE(instance->RunOneFrame(0.01f));
    }
    EXPECT_EQ(instance->GetSegmentAliveCount(), 4);
    EXPECT_EQ(instance->GetSegmentAliveFirst(), 2);
    float const laidIn[4] = {5.0f, 6.0f, 3.0f, 4.0f};
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(Slot(instance, slot).vPoint0.x, laidIn[slot]) << slot;
    EXPECT_EQ(Newest(instance).vPoint0.x, 6.0f);
    // A segment is aged in the same frame it is laid, so the newest is already 0.01 old. Slot 2
    // has been aged in frames 3, 4, 5 and 6, hence 0.04; the tolerance covers the rounding of
    // those sums.
    EXPECT_NEAR(Newest(instance).fAge, 0.01f, 1e-6f);
    EXPECT_NEAR(Slot(instance, 2).fAge, 0.04f, 1e-6f);

    // The newest edge follows the anchors between two new segments.
    GFXPolygonTrail *slow = NewTrail(4, 10.0f, 100.0f);
    GFXPolygonTrailInstance *following = Running(slow);
    following->SetAnchorPosition0(Vector3(1.0f, 0.0f, 0.0f));
    // With a zero step any positive frame time is enough, so the next frame lays one segment
    // without waiting out the 10 second step.
    slow->SetSegmentGenerationStep(0.0f);
    following->RunOneFrame(0.01f);
    // Back to a step the next frame cannot reach: the count stays at 1, and a change in the newest
    // edge can only come from following the anchors.
    slow->SetSegmentGenerationStep(10.0f);
    following->SetAnchorPosition0(Vector3(7.0f, 0.0f, 0.0f));
    following->SetAnchorPosition1(Vector3(7.0f, 2.0f, 0.0f));
    EXPECT_TRUE(following->RunOneFrame(0.01f));
    ASSERT_EQ(following->GetSegmentAliveCount(), 1);
    EXPECT_EQ(Newest(following).vPoint0, Vector3(7.0f, 0.0f, 0.0f));
    EXPECT_EQ(Newest(following).vPoint1, Vector3(7.0f, 2.0f, 0.0f));
}

// A segment lives while its age is not above the life time.
TEST_F(TrailInstances, SegmentWhoseAgeEqualsItsLifeStays)
{
    // 0.25 and 0.5 are exact in binary, so the age can be compared for equality right at the
    // limit.
    GFXPolygonTrailInstance *instance = Running(NewTrail(8, 0.001f, 0.5f));
    EXPECT_TRUE(instance->RunOneFrame(0.25f)); // laid, then aged 0.25
    // Pausing stops new segments, so the single one can be watched until it dies: 0.5 stays, 0.75
    // goes.
    instance->Pause();
    EXPECT_TRUE(instance->RunOneFrame(0.25f));
    EXPECT_EQ(instance->GetSegmentAliveCount(), 1);
    EXPECT_EQ(Newest(instance).fAge, 0.5f);
    EXPECT_FALSE(instance->RunOneFrame(0.25f));
    EXPECT_EQ(instance->GetSegmentAliveCount(), 0);
    // Expiry moves the first index past the dead slot instead of resetting it to 0.
    EXPECT_EQ(instance->GetSegmentAliveFirst(), 1);
}

// Pause, play and stop, and the state a trail without auto start begins in.
TEST_F(TrailInstances, PausePlayAndStop)
{
    GFXPolygonTrailInstance *empty = Running(NewTrail(8, 0.001f, 100.0f));
    empty->Pause();
    // With no live segment to close, pausing only sets the flag.
    EXPECT_EQ(empty->GetFlags(), GFXPolygonTrailInstance::kFlagPaused);
    EXPECT_FALSE(empty->RunOneFrame(0.01f)) << "a paused trail lays nothing";

    GFXPolygonTrailInstance *instance = Running(NewTrail(8, 0.001f, 100.0f));
    instance->RunOneFrame(0.01f);
    instance->RunOneFrame(0.01f);
    instance->Pause();
    EXPECT_EQ(Newest(instance).iClosed, 1);
    EXPECT_EQ(Slot(instance, 0).iClosed, 0) << "only the newest is closed";
    // Taken as a copy, so that it can be compared with the slot after the next frame has run.
    Vector3 const closedAt = Newest(instance).vPoint0;
    // A closed segment no longer follows the anchors, so this move must not show in it while
    // paused.
    instance->SetAnchorPosition0(Vector3(3.0f, 3.0f, 3.0f));
    EXPECT_TRUE(instance->RunOneFrame(0.01f)) << "paused segments keep ageing";
    EXPECT_EQ(instance->GetSegmentAliveCount(), 2);
    EXPECT_EQ(Newest(instance).vPoint0, closedAt);

    instance->Play();
    EXPECT_EQ(instance->GetFlags(), 0u);
    // Playing again lays a new segment in slot 2 at the moved anchor instead of reopening the
    // closed one in slot 1.
    instance->RunOneFrame(0.01f);
    EXPECT_EQ(instance->GetSegmentAliveCount(), 3);
    EXPECT_EQ(Newest(instance).iClosed, 0);
    EXPECT_EQ(Newest(instance).vPoint0, Vector3(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(Slot(instance, 1).iClosed, 1) << "the break stays where the pause was";

    // The live count drops to 0 at once, but the restart flag stays until the next frame handles
    // it. That frame clears only this flag; the paused one remains until Play.
    instance->Stop();
    EXPECT_EQ(instance->GetFlags(),
              GFXPolygonTrailInstance::kFlagPaused | GFXPolygonTrailInstance::kFlagRestartPending);
    EXPECT_EQ(instance->GetSegmentAliveCount(), 0);
    EXPECT_FALSE(instance->RunOneFrame(0.01f)) << "the restart clears the ring";
    EXPECT_EQ(instance->GetFlags(), GFXPolygonTrailInstance::kFlagPaused);
    EXPECT_EQ(instance->GetSegmentAliveFirst(), 0);
    EXPECT_FALSE(instance->RunOneFrame(0.01f)) << "and it stays stopped";
    instance->Play();
    EXPECT_TRUE(instance->RunOneFrame(0.01f));
    EXPECT_EQ(instance->GetSegmentAliveCount(), 1);

    // Without auto start a trail begins stopped; with it, running.
    GFXPolygonTrailInstance *manual = NewInstance(NewTrail(8, 0.001f, 100.0f, false));
    EXPECT_EQ(manual->GetFlags(),
              GFXPolygonTrailInstance::kFlagPaused | GFXPolygonTrailInstance::kFlagRestartPending);
    EXPECT_FALSE(manual->RunOneFrame(0.01f));
    EXPECT_FALSE(manual->RunOneFrame(0.01f));
    EXPECT_EQ(manual->GetSegmentAliveCount(), 0);
    EXPECT_EQ(manual->GetFlags(), GFXPolygonTrailInstance::kFlagPaused);
}

// Opacity starts at 1 and is held between 0 and 1. NaN has to be caught as well, since it fails
// every ordered comparison and could slip through a plain clamp; it becomes 0.
TEST_F(TrailInstances, OpacityIsClamped)
{
    GFXPolygonTrailInstance *instance = NewInstance(nullptr);
    EXPECT_EQ(instance->GetOpacity(), 1.0f);
    struct
    {
        float fIn;
        float fOut;
    } const cases[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
    for (auto const &c : cases) {
        instance->SetOpacity(c.fIn);
        EXPECT_EQ(instance->GetOpacity(), c.fOut) << c.fIn;
    }
}

// A changed segment maximum rebuilds the ring, empty, on the next frame;
// an instance without a trail frees it.
TEST_F(TrailInstances, RingFollowsTheResource)
{
    GFXPolygonTrail *trail = NewTrail(4, 0.001f, 100.0f);
    GFXPolygonTrailInstance *instance = Running(trail);
    instance->RunOneFrame(0.01f);
    instance->RunOneFrame(0.01f);
    ASSERT_EQ(instance->GetSegmentAliveCount(), 2);
    // The instance notices the new size only when it next runs. That frame is long enough to lay a
    // segment but returns false, as it is spent on the rebuild; the following one lays again.
    trail->SetSegmentMaxCount(6);
    EXPECT_FALSE(instance->RunOneFrame(0.01f));
    EXPECT_EQ(instance->GetSegmentCount(), 6);
    EXPECT_EQ(instance->GetSegmentAliveCount(), 0);
    EXPECT_TRUE(instance->RunOneFrame(0.01f));

    // A maximum of zero leaves no segment list at all, so Slot and Newest must not be used from
    // here on. The second frame checks that running on without a ring still just returns false.
    trail->SetSegmentMaxCount(0);
    EXPECT_FALSE(instance->RunOneFrame(0.01f));
    EXPECT_EQ(instance->GetSegmentList(), nullptr);
    EXPECT_FALSE(instance->RunOneFrame(0.01f));

    instance->SetPolygonTrail(nullptr);
    EXPECT_FALSE(instance->RunOneFrame(0.01f));
    EXPECT_EQ(instance->GetSegmentCount(), 0);
    EXPECT_EQ(instance->GetSegmentList(), nullptr);
}

// Segments are laid in world space through the parent transform; the box
// holds them, snaps on a restart and shrinks gradually.
TEST_F(TrailInstances, WorldSpaceSegmentsAndBox)
{
    Transform parent;
    parent.SetTranslation(Vector3(0.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
    parent.Update();
    GFXPolygonTrailInstance *instance = NewInstance(NewTrail(8, 0.001f, 100.0f));
    instance->SetParentTransform(&parent);
    // Only builds the ring. With nothing alive, the box shrinks to a point: anchor 0 at its
    // default origin, moved by the parent to (0, 5, 0).
    instance->RunOneFrame(0.0f);
    EXPECT_EQ(instance->GetBoundingBox().GetMin(), Vector3(0.0f, 5.0f, 0.0f)) << "an empty trail: anchor 0";
    EXPECT_EQ(instance->GetBoundingBox().GetMax(), Vector3(0.0f, 5.0f, 0.0f));

    instance->RunOneFrame(0.01f);
    EXPECT_EQ(Newest(instance).vPoint0, Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(Newest(instance).vPoint1, Vector3(0.0f, 5.0f, -1.0f));
    // Moves the parent only. The segment already laid must stay at x = 0 while the new one is laid
    // at x = 4, which gives the box its width; its depth comes from the second anchor at z = -1.
    parent.SetTranslation(Vector3(4.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
    parent.Update();
    instance->RunOneFrame(0.01f);
    // With two live segments every sample is the newer one: the box holds
    // both edges.
    EXPECT_EQ(instance->GetBoundingBox().GetMin(), Vector3(0.0f, 5.0f, -1.0f));
    EXPECT_EQ(instance->GetBoundingBox().GetMax(), Vector3(4.0f, 5.0f, 0.0f));

    // No frame runs between this call and the checks, so the snap happens inside Reinit, to anchor
    // 0 under the moved parent.
    instance->Reinit();
    EXPECT_EQ(instance->GetBoundingBox().GetMin(), Vector3(4.0f, 5.0f, 0.0f)) << "a restart snaps the box";
    EXPECT_EQ(instance->GetBoundingBox().GetMax(), Vector3(4.0f, 5.0f, 0.0f));
}

// Each side is handled by itself: one that moves outward jumps to the fresh box, one that moves
// inward goes only the blend fraction of the way. In the first row the minimum goes from 0 towards
// 2 by half, to 1, while the maximum jumps from 10 to 12. The last row mixes both on different
// axes.
TEST(TrailInstanceBox, SidesMovingInFollowByTheBlend)
{
    struct
    {
        Box oOld;
        Box oFresh;
        float fBlend;
        Box oResult;
    } const cases[] = {
        {Box(Vector3(0.0f), Vector3(10.0f)), Box(Vector3(2.0f), Vector3(12.0f)), 0.5f,
         Box(Vector3(1.0f), Vector3(12.0f))},
        {Box(Vector3(0.0f), Vector3(10.0f)), Box(Vector3(-2.0f), Vector3(6.0f)), 0.25f,
         Box(Vector3(-2.0f), Vector3(9.0f))},
        {Box(Vector3(0.0f), Vector3(10.0f)), Box(Vector3(4.0f), Vector3(6.0f)), 1.0f,
         Box(Vector3(4.0f), Vector3(6.0f))},
        {Box(Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 10.0f, 10.0f)),
         Box(Vector3(4.0f, -1.0f, 0.0f), Vector3(10.0f, 20.0f, 2.0f)), 0.5f,
         Box(Vector3(2.0f, -1.0f, 0.0f), Vector3(10.0f, 20.0f, 6.0f))},
    };
    for (auto const &c : cases) {
        // The blend writes its result into its first argument, so it gets a copy of the constant
        // row.
        Box held = c.oOld;
        GFXEffectBlendBoundingBox(held, c.oFresh, c.fBlend);
        EXPECT_EQ(held.GetMin(), c.oResult.GetMin()) << c.fBlend;
        EXPECT_EQ(held.GetMax(), c.oResult.GetMax()) << c.fBlend;
    }
}

// The record through a File: the trail's name and both anchors; a record
// without a name or with a missing trail loads its anchors and fails.
TEST_F(TrailInstances, RecordRoundTripAndFailures)
{
    TestSupport::TempFolder folder;
    // The resource is found by its bare name below this path, so the folder has to be set before
    // the factory is asked for it.
    kernel->SetWorkPath((folder.Path() + "/").c_str());
    // The values are written in the order and widths the trail is loaded with; a change to the
    // trail's file format has to be repeated here.
    folder.Put("Resources/Trails/Ribbon.tra", RecordBytes()
                                                  .Str("NcP")
                                                  .U8(1)
                                                  .U32(GFXPolygonTrail::kFlagAutoStart)
                                                  .U16(12)
                                                  .F32(2.5f)
                                                  .U8(64)
                                                  .F32(0.05f)
                                                  .U32(0)
                                                  .U32(0)
                                                  .U32(0)
                                                  .F32(0.0f)
                                                  .Str("")
                                                  .String());
    auto *ribbon = static_cast<GFXPolygonTrail *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypePolygonTrail, String("Ribbon")));
    ASSERT_NE(ribbon, nullptr);
    // The reference obtained from the factory is handed to the fixture, which releases it in
    // TearDown.
    aTrails.push_back(ribbon);

    GFXPolygonTrailInstance *instance = NewInstance(ribbon);
    instance->SetAnchorPosition0(Vector3(1.0f, 2.0f, 3.0f));
    instance->SetAnchorPosition1(Vector3(4.0f, 5.0f, 6.0f));
    std::string const recordPath = folder / "record.bin";
    {
        // The file is closed, and the result checked, before the same path is read back for the
        // byte comparison.
        File out;
        ASSERT_TRUE(out.OpenForSave(recordPath.c_str(), true));
        ASSERT_TRUE(instance->Save(out));
        ASSERT_TRUE(out.Close());
    }
    std::string const expected = RecordBytes()
                                     .Begin()
                                     .U8(1)
                                     .Str("Ribbon")
                                     .Vec3(1.0f, 2.0f, 3.0f)
                                     .Vec3(4.0f, 5.0f, 6.0f)
                                     .End()
                                     .String();
    EXPECT_EQ(TestSupport::ReadWholeFile(recordPath), expected);

    // A failed load can still change the instance. The name is read before the anchors, so the row
    // cut short after one float fails with its trail already set, while the rows without a usable
    // trail fail with both anchors read.
    struct
    {
        char const *sName;
        std::string sRecord;
        bool bLoads;
        GFXPolygonTrail *pTrail;
    } const cases[] = {
        {"saved", expected, true, ribbon},
        {"no name",
         RecordBytes().Begin().U8(1).Str("").Vec3(7.0f, 8.0f, 9.0f).Vec3(1.0f, 1.0f, 1.0f).End().String(),
         false, nullptr},
        {"missing trail",
         RecordBytes().Begin().U8(3).Str("Gone").Vec3(7.0f, 8.0f, 9.0f).Vec3(1.0f, 1.0f, 1.0f).End().String(),
         false, nullptr},
        {"cut short", RecordBytes().Begin().U8(1).Str("Ribbon").F32(1.0f).End().String(), false, ribbon},
    };
    for (auto const &c : cases) {
        folder.Put("case.bin", c.sRecord);
        // A new instance per row, so a trail or anchor found after loading can only come from that
        // record.
        GFXPolygonTrailInstance *back = NewInstance(nullptr);
        File in;
        ASSERT_TRUE(in.OpenForLoad((folder / "case.bin").c_str(), true));
        EXPECT_EQ(back->Load(in), c.bLoads) << c.sName;
        // Closed before the next row writes to the same path.
        in.Close();
        EXPECT_EQ(back->GetPolygonTrail(), c.pTrail) << c.sName;
        // Only the rows without a trail carry these anchor values.
        if (c.pTrail == nullptr) {
            EXPECT_EQ(back->GetAnchorPosition0(), Vector3(7.0f, 8.0f, 9.0f)) << c.sName;
            EXPECT_EQ(back->GetAnchorPosition1(), Vector3(1.0f, 1.0f, 1.0f)) << c.sName;
        }
    }

    // The trail is referenced under its type (or every type), then its own
    // references follow; an unmodified trail is left out of modified-only
    // searches; without a trail there is nothing.
    ResourceRefList refs;
    EXPECT_TRUE(instance->SearchReferencedResources(Resource::kTypePolygonTrail, refs, false));
    // The result tells whether this call added something, not whether the trail is referenced, so
    // a repeated search returns false and the count stays at 1.
    EXPECT_FALSE(instance->SearchReferencedResources(Resource::kTypeAny, refs, false)) << "already listed";
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].GetType(), Resource::kTypePolygonTrail);
    // A separate empty list, so that a false result below cannot be caused by the trail being
    // listed already.
    ResourceRefList modified;
    EXPECT_FALSE(instance->SearchReferencedResources(Resource::kTypeAny, modified, true));
    // The texture type filters out the trail itself, and its own references add nothing either.
    EXPECT_FALSE(instance->SearchReferencedResources(Resource::kTypeTexture, modified, false));
    EXPECT_FALSE(NewInstance(nullptr)->SearchReferencedResources(Resource::kTypeAny, modified, false));
    EXPECT_EQ(modified.GetCount(), 0u);
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
