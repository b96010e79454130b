/*
 * Checks a replay blob before it is decoded and holds the gReplayBlobStore pointer.
 */
#include "plugin/save/ReplayBlobStore.h"

#include "plugin/core/Log.h"

#include <cstring>

ReplayBlobStore *gReplayBlobStore = nullptr;

bool ReplayBlobStore::IsSoundBlob(unsigned char const *blob, uint32_t size, int level)
{
    if (size != kBlobSize) {
        LogError("Replay: decoding replay %d of %d bytes while it should be %d bytes", level, int(size),
                 int(kBlobSize));
        return false;
    }
    // The size check has already proved these four bytes exist; memcpy reads them whatever the
    // alignment of the blob.
    uint32_t count = 0;
    memcpy(&count, blob, sizeof(count));
    if (count == 0 || count > kMaxPackedFrames) {
        LogError("Replay: replay %d refused: %u packed frames (1 to %u)", level, count, kMaxPackedFrames);
        return false;
    }
    return true;
}
