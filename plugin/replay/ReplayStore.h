#pragma once

#include "plugin/replay/ReplayFrame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The car world's replays: the recording in progress, the stored replays of
// each level (slot 0 the player's own, slot 1 a downloaded one) and the read
// slots scripts play back from. A stored replay travels as a blob of
// kReplayBlobSize bytes: a u32 count n, then n packed frames, every fourth
// frame of the replay and its last one; decoding fills the frames between
// them by interpolation. Window thread only.
class ReplayStore
{
public:
    static constexpr int kMaxRecordedFrames = 32400;
    static constexpr int kMaxBlobFrames = 8100;
    static constexpr size_t kReplayBlobSize = 4 + size_t(kMaxBlobFrames) * kReplayPackedFrameSize; // 97,204
    // The most levels the store keeps: leaderboards are named "B%03d", so
    // no level past 999 has one.
    static constexpr int kMaxLevels = 1000;
    // The most read slots: each plays one replay back beside the player's
    // car, and each holds up to 32,400 frames (389 KB).
    static constexpr int kMaxReadSlots = 64;

    struct StoredReplay
    {
        uint32_t ownerID = 0;
        std::vector<PackedReplayFrame> frames;
    };

    void StartRecording();
    void Record(ReplayFrame const &frame);
    void SaveRecording(int levelIndex);
    // Below 0: clears every slot's frames and keeps the slots. Above
    // kMaxLevels: refused with a warning.
    void InitStorage(int numLevels);
    // A read index from kMaxReadSlots on is refused with a warning.
    void StartReading(int readIndex, int index, int subIndex);
    // False when there is no frame at the read position.
    bool Read(int readIndex, bool advance, ReplayFrame &frame);
    void Rewind(bool recording, int numFrames);
    int GetNumFrames(int levelIndex, int subIndex) const;
    // Empty when there is no such slot or no online service.
    std::string GetOwnerName(int levelIndex, int subIndex) const;

    // Slot 0 of the level as a blob in the library's one encoding buffer
    // (the next encoding overwrites it); size is kReplayBlobSize. Null when
    // the level does not exist.
    uint8_t const *EncodeData(int levelIndex, size_t &size) const;
    // Fills the slot from a blob; returns its frame count, or 0 when the
    // slot does not exist or the blob is refused (slot left as it was).
    int DecodeData(int levelIndex, int subIndex, uint8_t const *blob, size_t size, uint32_t ownerID);

    // Reading the store's parts, for the services and the tests.
    StoredReplay const &GetRecording() const { return m_recording; }
    StoredReplay const *GetSlot(int levelIndex, int subIndex) const;
    int GetNumLevels() const { return int(m_levels.size()); }
    int GetReadPosition(int readIndex) const;

private:
    StoredReplay *FindSlot(int levelIndex, int subIndex);

    StoredReplay m_recording;
    std::vector<std::vector<StoredReplay>> m_levels;
    std::vector<StoredReplay> m_readSlots;
    std::vector<int> m_readPositions;
};
