/*
 * Checks the replay code from single frames up to whole stores: the 96-bit packed frame, the
 * interpolation of angles, the blob format and the bounds of levels, slots and readers. Frames go
 * from Record() into the recording, from SaveRecording() into slot 0 of a level, from EncodeData()
 * into a blob of fixed size, and from DecodeData() back into a slot. Encoding keeps every fourth
 * frame and the last one; decoding fills three frames between each kept pair, so n kept frames
 * come back as 4 * (n - 1) + 1. InitStorage() has to create a level before anything is saved or
 * decoded into it.
 */
#include "plugin/replay/ReplayFrame.h"
#include "plugin/replay/ReplayStore.h"
#include "KessumTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ReplayTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;

using KessumReplay = KessumTest;

// Every field at the bottom of its range: packs to all zero bits.
ReplayFrame Bottom()
{
    // The fields not set here rely on the defaults of ReplayFrame, which have to be 0 for the
    // frame to pack to zero bits.
    ReplayFrame f;
    f.x = -1500.0f;
    f.y = -5.0f;
    f.z = -1500.0f;
    f.horizontal = -1.0f;
    f.vertical = -1.0f;
    return f;
}

// A decoded in-between frame is two quantisation steps (x: 3000 / 65535)
// from the line at most.
ReplayFrame AtX(float x, int state = 0)
{
    ReplayFrame f = Bottom();
    f.x = x;
    f.state = state;
    return f;
}

// Only a whole line matches, with its level letter and prefix, so changing the text of a log
// message breaks these tests.
bool Logged(std::string const &line)
{
    std::vector<std::string> const &log = Engine().aLog;
    return std::find(log.begin(), log.end(), line) != log.end();
}

uint32_t BlobCount(uint8_t const *blob)
{
    uint32_t n = 0;
    std::memcpy(&n, blob, 4); // the test machines are little-endian
    return n;
}

// A blob is the 4-byte count followed by frames of 12 bytes, three 32-bit words each; frame 2, for
// example, starts at byte 4 + 24 = 28.
PackedReplayFrame BlobFrame(uint8_t const *blob, int k)
{
    return ReadPackedReplayFrame(blob + 4 + 12 * k);
}

// A store of one level whose slot 0 holds the frames.
void StoreLevelZero(ReplayStore &store, std::vector<ReplayFrame> const &frames)
{
    // Run anew for each call, so a second use on the same store starts from an empty level and an
    // empty recording.
    store.InitStorage(1);
    store.StartRecording();
    for (ReplayFrame const &f : frames)
        store.Record(f);
    store.SaveRecording(0);
}

// Returns a copy, so that a blob can still be compared after the store has encoded another. The
// size is the same for any number of frames. For a null blob the expectation fails and the caller
// gets an empty vector.
std::vector<uint8_t> Encode(ReplayStore const &store, int level = 0)
{
    size_t size = 0;
    uint8_t const *blob = store.EncodeData(level, size);
    EXPECT_NE(blob, nullptr);
    EXPECT_EQ(size, 97204u);
    return blob != nullptr ? std::vector<uint8_t>(blob, blob + size) : std::vector<uint8_t>();
}

// Sets one field at a time on a frame that packs to zero, so each bit that appears belongs to that
// field, and a field reaching into its neighbour's bits would show.
TEST_F(KessumReplay, EachFieldPacksAtItsBits)
{
    struct Case
    {
        char const *name;
        void (*set)(ReplayFrame &);
        uint32_t w0, w1, w2;
    };
    // Word 0 holds x in bits 0 to 15, y in 16 to 29 and the low two bits of z; word 1 starts with
    // the other 14 bits of z. Then come thrust and reverse with one bit each, rocket and brake
    // with three, horizontal with four, vertical and state with three. Word 2 has ten bits for
    // each angle and two unused. Values are cut, not rounded: a horizontal of 0 is 7.5 of 15 and
    // packs to 7. State 9 is masked to 1, but -3 becomes 0, where a mask would give 5.
    Case const cases[] = {
        {"x", [](ReplayFrame &f) { f.x = 1500.0f; }, 0x0000ffff, 0, 0},
        {"x clamped", [](ReplayFrame &f) { f.x = 2000.0f; }, 0x0000ffff, 0, 0},
        {"y", [](ReplayFrame &f) { f.y = 400.0f; }, 0x3fff0000, 0, 0},
        {"z", [](ReplayFrame &f) { f.z = 1500.0f; }, 0xc0000000, 0x3fff, 0},
        {"thrust", [](ReplayFrame &f) { f.thrust = 1.0f; }, 0, 0x4000, 0},
        {"reverse", [](ReplayFrame &f) { f.reverse = 1.0f; }, 0, 0x8000, 0},
        {"rocket", [](ReplayFrame &f) { f.rocket = 1.0f; }, 0, 0x70000, 0},
        {"brake", [](ReplayFrame &f) { f.brake = 1.0f; }, 0, 0x380000, 0},
        {"horizontal", [](ReplayFrame &f) { f.horizontal = 1.0f; }, 0, 0x3c00000, 0},
        {"vertical", [](ReplayFrame &f) { f.vertical = 1.0f; }, 0, 0x1c000000, 0},
        {"state", [](ReplayFrame &f) { f.state = 7; }, 0, 0xe0000000, 0},
        {"state masked", [](ReplayFrame &f) { f.state = 9; }, 0, 0x20000000, 0},
        {"state negative", [](ReplayFrame &f) { f.state = -3; }, 0, 0, 0},
        {"rx", [](ReplayFrame &f) { f.rx = 360.0f; }, 0, 0, 0x3ff},
        {"ry", [](ReplayFrame &f) { f.ry = 360.0f; }, 0, 0, 0xffc00},
        {"rz", [](ReplayFrame &f) { f.rz = 360.0f; }, 0, 0, 0x3ff00000},
        {"rz above 360", [](ReplayFrame &f) { f.rz = 400.0f; }, 0, 0, 0x3ff00000},
        // -90 turns into 270: 270 / 360 * 1023 = 767.25
        {"rx negative", [](ReplayFrame &f) { f.rx = -90.0f; }, 0, 0, 767},
        // -400 + 360 is still below 0: the bottom
        {"rx far below", [](ReplayFrame &f) { f.rx = -400.0f; }, 0, 0, 0},
        // 0 is 1500 / 3000 * 65535 = 32767.5
        {"x middle", [](ReplayFrame &f) { f.x = 0.0f; }, 32767, 0, 0},
        {"x not a number", [](ReplayFrame &f) { f.x = std::nanf(""); }, 0, 0, 0},
        {"horizontal middle", [](ReplayFrame &f) { f.horizontal = 0.0f; }, 0, 7u << 22, 0},
    };
    for (Case const &c : cases) {
        ReplayFrame f = Bottom();
        c.set(f);
        PackedReplayFrame const p = PackReplayFrame(f);
        EXPECT_EQ(p.w[0], c.w0) << c.name;
        EXPECT_EQ(p.w[1], c.w1) << c.name;
        EXPECT_EQ(p.w[2], c.w2) << c.name;
    }
}

// Starts from packed words instead of frames, so an error in packing cannot hide one in unpacking.
TEST_F(KessumReplay, UnpackingGivesTheQuantisedValues)
{
    PackedReplayFrame p;
    p.w[0] = 0xffffffffu;
    p.w[1] = 0xffffffffu;
    // The top two bits of the third word belong to no field and stay 0.
    p.w[2] = 0x3fffffffu;
    ReplayFrame const top = UnpackReplayFrame(p);
    EXPECT_FLOAT_EQ(top.x, 1500.0f);
    EXPECT_FLOAT_EQ(top.y, 400.0f);
    EXPECT_FLOAT_EQ(top.z, 1500.0f);
    EXPECT_FLOAT_EQ(top.thrust, 1.0f);
    EXPECT_FLOAT_EQ(top.rocket, 1.0f);
    EXPECT_FLOAT_EQ(top.horizontal, 1.0f);
    EXPECT_FLOAT_EQ(top.vertical, 1.0f);
    EXPECT_FLOAT_EQ(top.rz, 360.0f);
    EXPECT_EQ(top.state, 7);

    ReplayFrame const bottom = UnpackReplayFrame(PackedReplayFrame());
    EXPECT_FLOAT_EQ(bottom.x, -1500.0f);
    EXPECT_FLOAT_EQ(bottom.y, -5.0f);
    EXPECT_FLOAT_EQ(bottom.horizontal, -1.0f);
    EXPECT_FLOAT_EQ(bottom.rx, 0.0f);
    EXPECT_EQ(bottom.state, 0);

    // horizontal q 7 of 15: 7 * 2 / 15 - 1; x q 32767: 32767 * 3000 / 65535 - 1500
    PackedReplayFrame mid;
    mid.w[0] = 32767;
    mid.w[1] = 7u << 22;
    ReplayFrame const m = UnpackReplayFrame(mid);
    // A horizontal of 0 therefore does not survive packing exactly: it comes back as about -0.067,
    // since 15 steps have no middle value.
    EXPECT_NEAR(m.horizontal, -1.0f / 15.0f, 1e-6);
    EXPECT_NEAR(m.x, -0.022888f, 1e-3);
}

// A difference of more than 180 degrees is taken the other way round: from 350 to 10 is +20, not
// -340, and half of it gives 360. The result is not brought back into 0 to 360, as the -45 for 0
// to 270 shows; packing adds 360 to a negative angle.
TEST_F(KessumReplay, AnglesTakeTheShortWay)
{
    EXPECT_FLOAT_EQ(InterpolateAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(InterpolateAngle(10.0f, 350.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(InterpolateAngle(0.0f, 90.0f, 0.5f), 45.0f);
    EXPECT_FLOAT_EQ(InterpolateAngle(0.0f, 90.0f, 0.25f), 22.5f);
    EXPECT_FLOAT_EQ(InterpolateAngle(20.0f, 20.0f, 0.75f), 20.0f);
    EXPECT_FLOAT_EQ(InterpolateAngle(0.0f, 270.0f, 0.5f), -45.0f);
}

TEST_F(KessumReplay, FiveFramesKeepTwoAndComeBackAsFive)
{
    ReplayStore store;
    // Frames 1 to 3 are off the line so that their loss shows.
    StoreLevelZero(store, {AtX(-1500.0f), AtX(1000.0f), AtX(1000.0f), AtX(1000.0f), AtX(1500.0f)});
    // Frames 0 and 4 are kept, so the blob holds only the two ends and the 1000s in between are
    // gone.
    std::vector<uint8_t> const blob = Encode(store);
    ASSERT_EQ(BlobCount(blob.data()), 2u);
    EXPECT_EQ(BlobFrame(blob.data(), 0), PackReplayFrame(AtX(-1500.0f)));
    EXPECT_EQ(BlobFrame(blob.data(), 1), PackReplayFrame(AtX(1500.0f)));

    // The return value is the number of frames after decoding, 4 * (2 - 1) + 1 = 5. Decoding goes
    // to slot 1 so that the saved recording in slot 0 stays as it is.
    ASSERT_EQ(store.DecodeData(0, 1, blob.data(), blob.size(), 77), 5);
    ReplayStore::StoredReplay const *slot = store.GetSlot(0, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->ownerID, 77u);
    ASSERT_EQ(slot->frames.size(), 5u);
    float const expected[] = {-1500.0f, -750.0f, 0.0f, 750.0f, 1500.0f};
    // The frames between are points on the line from -1500 to 1500, not the recorded 1000s. They
    // are rounded down once more when packed, hence the tolerance, while the two ends must match
    // bit for bit.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(UnpackReplayFrame(slot->frames[size_t(i)]).x, expected[i], 0.1f) << i;
    EXPECT_EQ(slot->frames[0], PackReplayFrame(AtX(-1500.0f)));
    EXPECT_EQ(slot->frames[4], PackReplayFrame(AtX(1500.0f)));
    EXPECT_EQ(store.GetNumFrames(0, 1), 5);
}

// With six frames, 0 and 4 are kept by the step of four and 5 because it is the last. Decoding
// does not know that frames 4 and 5 were neighbours and puts three frames between them, so the
// replay grows to 4 * 2 + 1 = 9.
TEST_F(KessumReplay, SixFramesKeepTheLastAndComeBackAsNine)
{
    ReplayStore store;
    std::vector<ReplayFrame> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back(AtX(-1500.0f + 300.0f * float(i), i == 5 ? 3 : 1));
    StoreLevelZero(store, frames);
    std::vector<uint8_t> const blob = Encode(store);
    ASSERT_EQ(BlobCount(blob.data()), 3u);
    EXPECT_EQ(BlobFrame(blob.data(), 1), PackReplayFrame(frames[4]));
    EXPECT_EQ(BlobFrame(blob.data(), 2), PackReplayFrame(frames[5]));

    ASSERT_EQ(store.DecodeData(0, 0, blob.data(), blob.size(), 0), 9);
    ReplayStore::StoredReplay const *slot = store.GetSlot(0, 0);
    // Frames 5 to 7 run from x -300 (frame 4) to -0 (frame 5) by quarters;
    // the state is the earlier kept frame's.
    float const expected[] = {-300.0f, -225.0f, -150.0f, -75.0f, 0.0f};
    for (int i = 4; i < 9; ++i) {
        ReplayFrame const f = UnpackReplayFrame(slot->frames[size_t(i)]);
        EXPECT_NEAR(f.x, expected[i - 4], 0.1f) << i;
        EXPECT_EQ(f.state, i == 8 ? 3 : 1) << i;
    }
}

// State 4 must not be lost with a dropped frame, so the next kept frame takes it over, even in
// place of its own state: frames 4 and 8 were recorded with 1. Other states of dropped frames,
// such as the 2 at frame 7, are simply lost.
TEST_F(KessumReplay, AStateFourPassesToTheNextKeptFrame)
{
    ReplayStore store;
    // 4 at frame 2 reaches kept frame 4; 4 at frame 6 reaches the last, 8.
    StoreLevelZero(store, {AtX(0, 1), AtX(0, 1), AtX(0, 4), AtX(0, 1), AtX(0, 1), AtX(0, 1), AtX(0, 4),
                           AtX(0, 2), AtX(0, 1)});
    std::vector<uint8_t> blob = Encode(store);
    ASSERT_EQ(BlobCount(blob.data()), 3u);
    EXPECT_EQ(UnpackReplayFrame(BlobFrame(blob.data(), 0)).state, 1);
    EXPECT_EQ(UnpackReplayFrame(BlobFrame(blob.data(), 1)).state, 4);
    EXPECT_EQ(UnpackReplayFrame(BlobFrame(blob.data(), 2)).state, 4);

    // A kept frame that is itself 4 does not pass it on.
    StoreLevelZero(store, {AtX(0, 4), AtX(0, 1), AtX(0, 1), AtX(0, 1), AtX(0, 1)});
    // Frame 0 keeps its 4 in the blob, and kept frame 4 still shows its own 1.
    blob = Encode(store);
    EXPECT_EQ(UnpackReplayFrame(BlobFrame(blob.data(), 0)).state, 4);
    EXPECT_EQ(UnpackReplayFrame(BlobFrame(blob.data(), 1)).state, 1);
}

TEST_F(KessumReplay, DecodedAnglesCrossZeroTheShortWay)
{
    ReplayStore store;
    ReplayFrame a = AtX(0.0f);
    ReplayFrame b = AtX(0.0f);
    a.rx = 350.0f;
    b.rx = 10.0f;
    StoreLevelZero(store, {a, a, a, a, b});
    std::vector<uint8_t> const blob = Encode(store);
    ASSERT_EQ(store.DecodeData(0, 1, blob.data(), blob.size(), 0), 5);
    // 350 and 10 pack to 994 and 28 (349.79 and 9.85 degrees); halfway the
    // short way is 359.8, which packs to 1022; the long way would give ~180.
    PackedReplayFrame const middle = store.GetSlot(0, 1)->frames[2];
    // rx is in the low ten bits of the third word, so the mask takes out the angle as it was
    // packed.
    EXPECT_EQ(middle.w[2] & 0x3ff, 1022u);
    EXPECT_EQ(store.GetSlot(0, 1)->frames[1].w[2] & 0x3ff, 1008u); // a quarter: 354.81, q 1008.25
}

TEST_F(KessumReplay, BlobsRoundTrip)
{
    ReplayStore store;
    std::vector<ReplayFrame> frames;
    // Frames 0, 4 and 8 are kept, and the last frame falls on the step of four, so the count comes
    // back unchanged.
    for (int i = 0; i < 9; ++i) {
        ReplayFrame f = AtX(-1200.0f + 100.0f * float(i), 2);
        f.y = 100.0f;
        f.ry = 40.0f + 5.0f * float(i);
        f.thrust = 1.0f;
        frames.push_back(f);
    }
    StoreLevelZero(store, frames);
    std::vector<uint8_t> const first = Encode(store);
    ASSERT_EQ(BlobCount(first.data()), 3u);
    ASSERT_EQ(store.DecodeData(0, 0, first.data(), first.size(), 5), 9);
    // Frames on a line come back near where they were.
    for (int i = 0; i < 9; ++i) {
        ReplayFrame const f = UnpackReplayFrame(store.GetSlot(0, 0)->frames[size_t(i)]);
        // The tolerances are just over two steps of each field: 2 * 3000 / 65535 = 0.092 for x and
        // 2 * 360 / 1023 = 0.70 for the angle.
        EXPECT_NEAR(f.x, frames[size_t(i)].x, 0.1f) << i;
        EXPECT_NEAR(f.ry, frames[size_t(i)].ry, 0.8f) << i;
        EXPECT_EQ(f.state, 2);
        EXPECT_FLOAT_EQ(f.thrust, 1.0f);
    }
    // Slot 0 now holds the decoded frames in place of the recording, and encoding reads slot 0.
    // Equal blobs show that kept frames pass through decoding without any change, so repeated
    // trips do not drift.
    std::vector<uint8_t> const second = Encode(store);
    EXPECT_EQ(first, second);

    // A shorter replay leaves nothing of the longer one after its frames.
    StoreLevelZero(store, {AtX(0)});
    std::vector<uint8_t> const third = Encode(store);
    EXPECT_EQ(BlobCount(third.data()), 1u);
    // One frame ends at byte 4 + 12 = 16; from there on the blob has to be zero.
    EXPECT_TRUE(std::all_of(third.begin() + 16, third.end(), [](uint8_t b) { return b == 0; }));
}

// A good replay of owner 9 is put into slot 1 first. Each refused blob must then return 0 and
// leave both the owner and the five frames, so the checks have to come before the slot is touched.
TEST_F(KessumReplay, RefusedBlobsLeaveTheSlot)
{
    ReplayStore store;
    StoreLevelZero(store, {AtX(0), AtX(0), AtX(0), AtX(0), AtX(0)});
    std::vector<uint8_t> const good = Encode(store);
    ASSERT_EQ(store.DecodeData(0, 1, good.data(), good.size(), 9), 5);

    struct Case
    {
        char const *name;
        uint32_t count;
        size_t size;
        char const *line;
    };
    Case const cases[] = {
        {"count 0", 0, 97204, "W KM: Replay: blob with 0 packed frames refused (1 to 8100)"},
        {"count 8101", 8101, 97204, "W KM: Replay: blob with 8101 packed frames refused (1 to 8100)"},
        {"huge count", 0xffffffffu, 97204, "W KM: Replay: blob with 4294967295 packed frames refused (1 to 8100)"},
        {"short blob", 2, 97203, "W KM: Replay: blob of 97203 bytes refused (expected 97204)"},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        std::vector<uint8_t> blob = good;
        std::memcpy(blob.data(), &c.count, 4);
        // The buffer always has its full length; only the size passed in is shorter in the last
        // case.
        EXPECT_EQ(store.DecodeData(0, 1, blob.data(), c.size, 3), 0) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
        EXPECT_EQ(store.GetSlot(0, 1)->ownerID, 9u) << c.name;
        EXPECT_EQ(store.GetNumFrames(0, 1), 5) << c.name;
    }
    Engine().aLog.clear();
    // Each level has two slots, 0 and 1, and the store has one level, so slot 2 and level 1 are
    // the first values past the end.
    EXPECT_EQ(store.DecodeData(0, 2, good.data(), good.size(), 3), 0);
    EXPECT_EQ(store.DecodeData(1, 0, good.data(), good.size(), 3), 0);
    EXPECT_TRUE(Logged("W KM: Replay: replay to decode index out of bounds (index=0, subindex=2)"));
    EXPECT_TRUE(Logged("W KM: Replay: replay to decode index out of bounds (index=1, subindex=0)"));
}

TEST_F(KessumReplay, FullBlobsStayInside)
{
    ReplayStore store;
    store.InitStorage(1);
    store.StartRecording();
    // A recording stops at 32400 frames, four for each of the 8100 places. The frame at 32400 is
    // dropped, so the 1500 at 32399 ends the recording.
    for (int i = 0; i < 32401; ++i)
        store.Record(AtX(i == 32399 ? 1500.0f : 0.0f));
    EXPECT_EQ(store.GetRecording().frames.size(), 32400u);
    store.SaveRecording(0);
    std::vector<uint8_t> const blob = Encode(store);
    // 8,101 frames would be kept; the last one takes the last place.
    ASSERT_EQ(BlobCount(blob.data()), 8100u);
    // The step of four already fills all 8100 places with frames 0 to 32396. The end of the replay
    // matters more than that last step, so frame 32399 replaces 32396 and place 8098 still holds
    // frame 32392.
    EXPECT_EQ(BlobFrame(blob.data(), 8099), PackReplayFrame(AtX(1500.0f)));
    EXPECT_EQ(BlobFrame(blob.data(), 8098), PackReplayFrame(AtX(0.0f)));
    // 4 * 8099 + 1 = 32397, three fewer than were recorded.
    EXPECT_EQ(store.DecodeData(0, 1, blob.data(), blob.size(), 0), 32397);
}

TEST_F(KessumReplay, RecordingsSaveAndStorageInits)
{
    ReplayStore store;
    Engine().aLog.clear();
    store.InitStorage(2);
    EXPECT_TRUE(Logged("M KM: Replay storage inited"));
    EXPECT_EQ(store.GetNumLevels(), 2);
    store.StartRecording();
    store.Record(AtX(1.0f));
    store.Record(AtX(2.0f));
    store.SaveRecording(1);
    EXPECT_TRUE(Logged("M KM: Replay saved (2 frames)"));
    // Saving fills slot 0 only. For a slot or level that does not exist the count is 0, so it can
    // be asked for without a check first.
    EXPECT_EQ(store.GetNumFrames(1, 0), 2);
    EXPECT_EQ(store.GetNumFrames(1, 1), 0);
    EXPECT_EQ(store.GetNumFrames(2, 0), 0);
    EXPECT_EQ(store.GetNumFrames(0, -1), 0);
    store.SaveRecording(2);
    store.SaveRecording(-1);
    EXPECT_TRUE(Logged("W KM: Replay: save: index 2 out of range 2"));
    EXPECT_TRUE(Logged("W KM: Replay: save: index -1 out of range 2"));

    // Below 0 clears the frames and keeps the levels and their slots.
    store.InitStorage(-1);
    EXPECT_EQ(store.GetNumLevels(), 2);
    EXPECT_NE(store.GetSlot(1, 1), nullptr);
    EXPECT_EQ(store.GetNumFrames(1, 0), 0);
    EXPECT_EQ(store.GetRecording().frames.size(), 2u); // the recording stays

    // 0 is a valid size that removes all levels, unlike the negative one above.
    store.InitStorage(0);
    EXPECT_EQ(store.GetNumLevels(), 0);
    store.StartRecording();
    EXPECT_TRUE(store.GetRecording().frames.empty());
    EXPECT_EQ(store.GetOwnerName(0, 0), "");
    // Set to 1 so that the check below proves that a failed encode writes 0 to the size.
    size_t size = 1;
    EXPECT_EQ(store.EncodeData(0, size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(KessumReplay, ReadingAndRewinding)
{
    ReplayStore store;
    store.InitStorage(1);
    store.StartRecording();
    for (int i = 0; i < 6; ++i)
        store.Record(AtX(-1500.0f + 300.0f * float(i)));
    store.SaveRecording(0);

    ReplayFrame f;
    EXPECT_FALSE(store.Read(0, true, f)); // never started
    EXPECT_FALSE(store.Read(-1, true, f));

    // The arguments are reader, level and slot; level -1 reads the current recording instead of a
    // stored replay. Starting reader 2 also creates readers 0 and 1, which have nothing to read.
    store.StartReading(2, -1, 0);
    EXPECT_FALSE(store.Read(1, true, f)); // grown, but empty
    // Without advancing, the frame is returned and the position stays, so the next read gives the
    // same frame again.
    ASSERT_TRUE(store.Read(2, false, f));
    EXPECT_FLOAT_EQ(f.x, -1500.0f);
    EXPECT_EQ(store.GetReadPosition(2), 0);
    ASSERT_TRUE(store.Read(2, true, f));
    ASSERT_TRUE(store.Read(2, true, f));
    // The position is that of the next frame to read: after two advancing reads it is 2 and the
    // last frame returned was frame 1, at -1200.
    EXPECT_NEAR(f.x, -1200.0f, 0.05f);
    EXPECT_EQ(store.GetReadPosition(2), 2);

    store.StartReading(0, 0, 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.Read(0, true, f));
    EXPECT_EQ(store.GetReadPosition(0), 5);
    // Position 5 less 3 is 2; position 2 less 3 is 0.
    store.Rewind(false, 3);
    EXPECT_EQ(store.GetReadPosition(0), 2);
    EXPECT_EQ(store.GetReadPosition(2), 0);
    // Less 1 from 2 gives 1, which is kept; nothing below 1 is.
    store.Rewind(false, 1);
    EXPECT_EQ(store.GetReadPosition(0), 1);
    store.Rewind(false, 0);
    EXPECT_EQ(store.GetReadPosition(0), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.Read(0, true, f));
    // A read past the last frame fails and does not advance, so the position stays at 6, the
    // number of frames.
    EXPECT_FALSE(store.Read(0, true, f)); // past the end
    EXPECT_EQ(store.GetReadPosition(0), 6);

    store.Rewind(true, -2); // never grows the recording
    EXPECT_EQ(store.GetRecording().frames.size(), 6u);
    // With true it is the recording that is cut: 6 frames less 4 leave 2, and a count above what
    // is left empties it.
    store.Rewind(true, 4);
    EXPECT_EQ(store.GetRecording().frames.size(), 2u);
    store.Rewind(true, 9);
    EXPECT_TRUE(store.GetRecording().frames.empty());

    Engine().aLog.clear();
    // Four bad starts, each with its own warning: a slot past the end, a level past the end, a
    // negative level other than -1, and a negative reader.
    store.StartReading(0, 0, 2);
    store.StartReading(1, 1, 0);
    store.StartReading(1, -2, 0);
    store.StartReading(-1, 0, 0);
    EXPECT_TRUE(Logged("W KM: Replay: level 0 doesn't have replay of subindex 2"));
    EXPECT_TRUE(Logged("W KM: Replay: level index 1 out of range 1"));
    EXPECT_TRUE(Logged("W KM: Replay: level index -2 out of range 1"));
    EXPECT_TRUE(Logged("W KM: Replay: read index -1 is negative"));
    // Reader 0 had been reading level 0; a failed start clears it instead of letting it go on with
    // the old replay.
    EXPECT_FALSE(store.Read(0, true, f)); // emptied by the failed start
    EXPECT_EQ(store.GetReadPosition(0), 0);
}

// Script numbers become the store's sizes: what no game level or ghost can
// use is refused with a warning and allocates nothing.
TEST_F(KessumReplay, StorageAndReadSlotsStopAtWhatTheGameUses)
{
    ReplayStore store;
    Engine().aLog.clear();
    // 1000 itself is allowed, and a refused size leaves the storage that was there before.
    store.InitStorage(1000);
    EXPECT_EQ(store.GetNumLevels(), 1000);
    store.InitStorage(1001);
    store.InitStorage(2147483647);
    EXPECT_EQ(store.GetNumLevels(), 1000);
    EXPECT_TRUE(Logged("W KM: Replay: storage for 1001 levels refused (at most 1000)"));
    EXPECT_TRUE(Logged("W KM: Replay: storage for 2147483647 levels refused (at most 1000)"));

    store.StartRecording();
    store.Record(AtX(1.0f));
    ReplayFrame f;
    // 63 is the highest reader, which makes 64 of them. For a refused one, reading fails and the
    // position reads as 0.
    store.StartReading(63, -1, 0);
    EXPECT_TRUE(store.Read(63, true, f));
    store.StartReading(64, -1, 0);
    store.StartReading(2147483647, -1, 0);
    EXPECT_FALSE(store.Read(64, true, f));
    EXPECT_EQ(store.GetReadPosition(64), 0);
    EXPECT_TRUE(Logged("W KM: Replay: read index 64 refused (at most 63)"));
    EXPECT_TRUE(Logged("W KM: Replay: read index 2147483647 refused (at most 63)"));
}

// Counts at the ends of the int range (a NaN script count reads as the
// lowest) rewind without wrapping round: the lowest moves the positions
// forward past every frame, the highest back to the start.
TEST_F(KessumReplay, RewindCountsAtTheEndsOfTheIntRange)
{
    ReplayStore store;
    store.StartRecording();
    for (int i = 0; i < 4; ++i)
        store.Record(AtX(float(i)));
    ReplayFrame f;
    store.StartReading(0, -1, 0);
    ASSERT_TRUE(store.Read(0, true, f));
    ASSERT_TRUE(store.Read(0, true, f));

    store.Rewind(false, INT32_MIN);
    // 2 less the lowest int would be 2147483650, which no int can hold, so the position stops at
    // the highest one.
    EXPECT_EQ(store.GetReadPosition(0), INT32_MAX);
    EXPECT_FALSE(store.Read(0, true, f));
    store.Rewind(false, INT32_MAX);
    EXPECT_EQ(store.GetReadPosition(0), 0);
    // A negative count moves forward: 0 less -3 is 3, the last of the four frames.
    store.Rewind(false, -3);
    EXPECT_EQ(store.GetReadPosition(0), 3);

    // The lowest count leaves the recording as it is, because cutting never adds frames; the
    // highest one, below, removes them all.
    store.Rewind(true, INT32_MIN);
    EXPECT_EQ(store.GetRecording().frames.size(), 4u);
    store.Rewind(true, INT32_MAX);
    EXPECT_TRUE(store.GetRecording().frames.empty());
}

} // namespace ReplayTests
