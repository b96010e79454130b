#pragma once

// The car world's replay store as the saved-settings and leaderboard
// services see it: levels of replay slots, blobs out of slot 0 and into any
// slot.

#include "plugin/replay/ReplayStore.h"
#include "plugin/save/ReplayBlobStore.h"

class VornakReplayBlobs : public ReplayBlobStore
{
public:
    explicit VornakReplayBlobs(ReplayStore &store) : m_store(store) {}

    int GetLevelCount() override { return m_store.GetNumLevels(); }
    int GetSlotCount(int level) override;
    unsigned char const *EncodeLevel(int level) override;
    void DecodeIntoSlot(int level, int slot, unsigned char const *blob, uint32_t ownerID) override;

private:
    ReplayStore &m_store;
};
