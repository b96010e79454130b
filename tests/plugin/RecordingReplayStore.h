#pragma once

// A replay store for the plug-in's tests: a number of levels of two slots;
// the blob of level L has 2 packed frames and the byte L + 100 first; the
// blobs decoded are recorded as "level/slot/owner", the last one kept.

#include "plugin/save/ReplayBlobStore.h"

#include <cstring>
#include <string>
#include <vector>

namespace KessumTestSupport {

struct RecordingReplayStore : ReplayBlobStore
{
    explicit RecordingReplayStore(int levels) : iLevels(levels) {}

    int GetLevelCount() override { return iLevels; }
    int GetSlotCount(int) override { return 2; }
    unsigned char const *EncodeLevel(int level) override
    {
        uint32_t const count = 2;
        memcpy(aBlob.data(), &count, 4);
        aBlob[4] = static_cast<unsigned char>(level + 100);
        return aBlob.data();
    }
    void DecodeIntoSlot(int level, int slot, unsigned char const *blob, uint32_t ownerID) override
    {
        aDecoded.push_back(std::to_string(level) + "/" + std::to_string(slot) + "/" +
                           std::to_string(ownerID));
        aLastDecoded.assign(blob, blob + kBlobSize);
    }

    int iLevels;
    std::vector<unsigned char> aBlob = std::vector<unsigned char>(kBlobSize, 0);
    std::vector<std::string> aDecoded;
    std::vector<unsigned char> aLastDecoded;
};

} // namespace KessumTestSupport
