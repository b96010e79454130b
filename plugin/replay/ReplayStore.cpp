/*
 * Holds the current recording, the stored replays of each level, and read slots that play back
 * copies of either. InitStorage must create the levels before SaveRecording or DecodeData can
 * store anything in them. Recording runs from StartRecording through Record to SaveRecording;
 * playback runs from StartReading through Read, with Rewind moving back. EncodeData thins a replay
 * to about a quarter of its frames in a fixed-size blob, and DecodeData fills the gaps by
 * interpolation.
 */
#include "plugin/replay/ReplayStore.h"

#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kReplaySlotsPerLevel = 2;
constexpr int kReplayStateCrashed = 4;

// The one encoding buffer of the library.
uint8_t gReplayBlob[ReplayStore::kReplayBlobSize];

uint32_t ReadReplayU32(uint8_t const *bytes)
{
    // The casts come before the shifts, since a byte would otherwise be promoted to int and a
    // shift by 24 could reach the sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteReplayU32(uint32_t value, uint8_t *bytes)
{
    for (int b = 0; b < 4; ++b)
        bytes[b] = uint8_t(value >> (8 * b));
}

} // namespace

void ReplayStore::StartRecording()
{
    m_recording.ownerID = 0;
    m_recording.frames.clear();
}

void ReplayStore::Record(ReplayFrame const &frame)
{
    // Once the limit is reached, further frames are dropped without a message and the start of the
    // run is kept.
    if (int(m_recording.frames.size()) < kMaxRecordedFrames)
        m_recording.frames.push_back(PackReplayFrame(frame));
}

void ReplayStore::SaveRecording(int levelIndex)
{
    if (levelIndex < 0 || levelIndex >= GetNumLevels()) {
        LogError("Replay: save: index %d out of range %d", levelIndex, GetNumLevels());
        return;
    }
    // Stores a copy in slot 0, the slot EncodeData reads. The recording itself stays, so it can
    // still be read with index -1 or extended.
    m_levels[size_t(levelIndex)][0] = m_recording;
    LogMessage("Replay saved (%d frames)", int(m_recording.frames.size()));
}

void ReplayStore::InitStorage(int numLevels)
{
    if (numLevels > kMaxLevels) {
        LogWarning("Replay: storage for %d levels refused (at most %d)", numLevels, kMaxLevels);
        return;
    }
    // A negative count empties the frames but keeps the levels, slots and owner IDs. Any other
    // accepted count rebuilds the storage, so 0 removes all levels, and pointers obtained from
    // GetSlot before then are no longer valid.
    if (numLevels < 0) {
        for (std::vector<StoredReplay> &level : m_levels)
            for (StoredReplay &slot : level)
                slot.frames.clear();
    } else {
        m_levels.assign(size_t(numLevels), std::vector<StoredReplay>(kReplaySlotsPerLevel));
    }
    LogMessage("Replay storage inited");
}

void ReplayStore::StartReading(int readIndex, int index, int subIndex)
{
    if (readIndex < 0) {
        LogError("Replay: read index %d is negative", readIndex);
        return;
    }
    if (readIndex >= kMaxReadSlots) {
        LogWarning("Replay: read index %d refused (at most %d)", readIndex, kMaxReadSlots - 1);
        return;
    }
    // Both vectors grow together, because Read checks its index against m_readPositions alone and
    // then uses it on m_readSlots too.
    if (int(m_readSlots.size()) < readIndex + 1) {
        m_readSlots.resize(size_t(readIndex) + 1);
        m_readPositions.resize(size_t(readIndex) + 1, 0);
    }
    StoredReplay &slot = m_readSlots[size_t(readIndex)];
    // The slot is emptied and rewound before the source is looked up. After a failed lookup Read
    // returns false instead of playing the previous replay.
    slot = StoredReplay();
    m_readPositions[size_t(readIndex)] = 0;
    if (index == -1) {
        slot = m_recording;
    } else if (index >= 0 && index < GetNumLevels()) {
        StoredReplay const *source = GetSlot(index, subIndex);
        if (source == nullptr)
            LogError("Replay: level %d doesn't have replay of subindex %d", index, subIndex);
        else
            slot = *source;
    } else {
        LogError("Replay: level index %d out of range %d", index, GetNumLevels());
    }
}

bool ReplayStore::Read(int readIndex, bool advance, ReplayFrame &frame)
{
    if (readIndex < 0 || readIndex >= int(m_readPositions.size()))
        return false;
    int &position = m_readPositions[size_t(readIndex)];
    std::vector<PackedReplayFrame> const &frames = m_readSlots[size_t(readIndex)].frames;
    // At the end of the replay the position equals the frame count, and Read keeps returning
    // false, with frame untouched, until a rewind or a new StartReading.
    if (position < 0 || position >= int(frames.size()))
        return false;
    frame = UnpackReplayFrame(frames[size_t(position)]);
    if (advance)
        ++position;
    return true;
}

void ReplayStore::Rewind(bool recording, int numFrames)
{
    // Worked in 64 bits: a count near the ends of the int range (a huge or
    // NaN script number reads as one) must not wrap round.
    if (recording) {
        int64_t const size = int64_t(m_recording.frames.size());
        // Cuts frames off the end: 100 frames with numFrames 30 leaves 70, and 130 leaves none. A
        // negative numFrames gives a count above the size, and the recording stays as it is.
        int64_t const count = std::max(size - numFrames, int64_t(0));
        if (count < size)
            m_recording.frames.resize(size_t(count));
        return;
    }
    // Moves all read slots together. Position 4 less 10 stops at 0; a negative numFrames moves
    // forward, possibly past the end, where Read returns false.
    for (int &position : m_readPositions) {
        int64_t const back = int64_t(position) - numFrames;
        position = back < 1 ? 0 : int(std::min(back, int64_t(INT32_MAX)));
    }
}

ReplayStore::StoredReplay const *ReplayStore::GetSlot(int levelIndex, int subIndex) const
{
    if (levelIndex < 0 || levelIndex >= GetNumLevels())
        return nullptr;
    std::vector<StoredReplay> const &level = m_levels[size_t(levelIndex)];
    if (subIndex < 0 || subIndex >= int(level.size()))
        return nullptr;
    return &level[size_t(subIndex)];
}

ReplayStore::StoredReplay *ReplayStore::FindSlot(int levelIndex, int subIndex)
{
    // Reuses the range checks of GetSlot. Removing const is valid because FindSlot is itself
    // non-const.
    return const_cast<StoredReplay *>(GetSlot(levelIndex, subIndex));
}

int ReplayStore::GetNumFrames(int levelIndex, int subIndex) const
{
    StoredReplay const *slot = GetSlot(levelIndex, subIndex);
    return slot != nullptr ? int(slot->frames.size()) : 0;
}

std::string ReplayStore::GetOwnerName(int levelIndex, int subIndex) const
{
    std::string name;
    StoredReplay const *slot = GetSlot(levelIndex, subIndex);
    // The name stays empty for a slot that doesn't exist or when there is no gKessnet to ask.
    if (slot != nullptr && gKessnet != nullptr)
        gKessnet->GetUserName(name, slot->ownerID);
    return name;
}

int ReplayStore::GetReadPosition(int readIndex) const
{
    if (readIndex < 0 || readIndex >= int(m_readPositions.size()))
        return 0;
    return m_readPositions[size_t(readIndex)];
}

// Encodes slot 0 of the level. The pointer returned is to the shared gReplayBlob, so the next call
// overwrites it. The size is the full blob size however short the replay is, and an empty replay
// gets count 0, which DecodeData refuses.
uint8_t const *ReplayStore::EncodeData(int levelIndex, size_t &size) const
{
    size = kReplayBlobSize;
    StoredReplay const *slot = GetSlot(levelIndex, 0);
    if (slot == nullptr) {
        LogError("Replay: replay to encode index out of bounds (index=%d)", levelIndex);
        size = 0;
        return nullptr;
    }
    // Clears what a longer replay may have left behind the frames written now.
    std::memset(gReplayBlob, 0, sizeof(gReplayBlob));
    int const count = int(slot->frames.size());
    uint32_t kept = 0;
    bool crashed = false;
    for (int i = 0; i < count; ++i) {
        // The kept frame is written as stored (only its state may change):
        // unpacking and packing again could lower a field by one step.
        PackedReplayFrame frame = slot->frames[size_t(i)];
        // A crash on a dropped frame is carried to the next kept one: a crash at frame 5 is marked
        // on frame 8. It can't be lost at the end, since the last frame is kept too.
        if (GetPackedReplayState(frame) == kReplayStateCrashed)
            crashed = true;
        // Keeps frames 0, 4, 8 and so on, plus the last. Of 10 frames it keeps 0, 4, 8 and 9,
        // which decode as 13 frames, because the decoder takes all gaps to be four frames long.
        if (i % 4 != 0 && i != count - 1)
            continue;
        if (crashed) {
            SetPackedReplayState(frame, kReplayStateCrashed);
            crashed = false;
        }
        // A recording of more than 32,397 frames needs one packed frame
        // more than the blob holds: its last frame takes the last place.
        uint32_t const place = std::min<uint32_t>(kept, kMaxBlobFrames - 1);
        WritePackedReplayFrame(frame, gReplayBlob + 4 + place * kReplayPackedFrameSize);
        kept = place + 1;
    }
    WriteReplayU32(kept, gReplayBlob);
    return gReplayBlob;
}

// Rebuilds a replay from a blob and returns its frame count, or 0 if refused. All checks come
// before the first write to the slot, so a refused blob leaves the old replay in place.
int ReplayStore::DecodeData(int levelIndex, int subIndex, uint8_t const *blob, size_t size, uint32_t ownerID)
{
    StoredReplay *slot = FindSlot(levelIndex, subIndex);
    if (slot == nullptr) {
        LogError("Replay: replay to decode index out of bounds (index=%d, subindex=%d)", levelIndex, subIndex);
        return 0;
    }
    if (blob == nullptr || size < kReplayBlobSize) {
        LogError("Replay: blob of %d bytes refused (expected %d)", int(size), int(kReplayBlobSize));
        return 0;
    }
    std::vector<uint8_t> const work(blob, blob + kReplayBlobSize);
    uint32_t const packedCount = ReadReplayU32(work.data());
    // packedAt does no range check of its own, so a count beyond the blob's capacity has to be
    // stopped here.
    if (packedCount == 0 || packedCount > uint32_t(kMaxBlobFrames)) {
        LogError("Replay: blob with %u packed frames refused (1 to %d)", packedCount, kMaxBlobFrames);
        return 0;
    }
    // n packed frames span n - 1 gaps of four frames, plus the first frame: 3 give 9, and 1 gives
    // 1.
    int frames = 4 * int(packedCount) - 3;
    if (frames > kMaxRecordedFrames) {
        LogWarning("ReplayDecodeData: replay has %d frames (%d packed) while maximum is %d", frames,
                   int(packedCount), kMaxRecordedFrames);
        frames = kMaxRecordedFrames;
    }
    slot->ownerID = ownerID;
    slot->frames.assign(size_t(frames), PackedReplayFrame());
    auto packedAt = [&work](int k) {
        return ReadPackedReplayFrame(work.data() + 4 + size_t(k) * kReplayPackedFrameSize);
    };
    for (int i = 0; i < frames; ++i) {
        if (i % 4 == 0) {
            slot->frames[size_t(i)] = packedAt(i / 4);
            continue;
        }
        ReplayFrame const a = UnpackReplayFrame(packedAt(i / 4));
        // The next packed frame exists, because the highest full index, 4n - 4, is a multiple of 4
        // and was handled above. With n = 3, frame 7 blends packed frames 1 and 2 at t = 0.75.
        ReplayFrame const b = UnpackReplayFrame(packedAt(i / 4 + 1));
        float const t = float(i % 4) * 0.25f;
        ReplayFrame frame;
        for (float ReplayFrame::*member :
             {&ReplayFrame::x, &ReplayFrame::y, &ReplayFrame::z, &ReplayFrame::horizontal, &ReplayFrame::vertical,
              &ReplayFrame::thrust, &ReplayFrame::reverse, &ReplayFrame::rocket, &ReplayFrame::brake})
            frame.*member = t * b.*member + (1.0f - t) * a.*member;
        // Angles need the shorter arc: a plain blend halfway from 350 to 10 would give 180.
        frame.rx = InterpolateAngle(a.rx, b.rx, t);
        frame.ry = InterpolateAngle(a.ry, b.ry, t);
        frame.rz = InterpolateAngle(a.rz, b.rz, t);
        // A state number can't be blended, so the earlier packed frame's state holds for the gap:
        // a crash marked on frame 8 also shows on 9 to 11 if a later packed frame follows.
        frame.state = a.state;
        slot->frames[size_t(i)] = PackReplayFrame(frame);
    }
    return frames;
}
