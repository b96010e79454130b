#pragma once

// Where the saved-settings and leaderboard services take replay blobs from
// and put them back: the car world's replay store. Until a store is set
// (gReplayBlobStore null) there are no replay levels.

#include <cstdint>

class ReplayBlobStore
{
public:
    // A replay blob: a u32 packed frame count, then room for 8,100 packed
    // frames of 12 bytes.
    static constexpr uint32_t kBlobSize = 97204;
    static constexpr uint32_t kMaxPackedFrames = 8100;

    virtual ~ReplayBlobStore() = default;
    virtual int GetLevelCount() = 0;
    // The replay slots of a level in range.
    virtual int GetSlotCount(int level) = 0;
    // The blob of slot 0 of the level (kBlobSize bytes), valid until the
    // next call; the level is in range.
    virtual unsigned char const *EncodeLevel(int level) = 0;
    // Decodes a blob of kBlobSize bytes into the slot of the level.
    virtual void DecodeIntoSlot(int level, int slot, unsigned char const *blob, uint32_t ownerID) = 0;

    // A blob from outside may be decoded only when its count is 1 to 8,100:
    // a count of 0 has no frame to stand for and a larger one reads past
    // the blob. Logs the refusal.
    static bool IsSoundBlob(unsigned char const *blob, uint32_t size, int level);
};

extern ReplayBlobStore *gReplayBlobStore;
