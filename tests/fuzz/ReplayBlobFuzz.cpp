// The replay blob reader over outside bytes (leaderboard attachments and
// saved files). The input is the blob; shorter inputs are passed with their
// own size (and refused), then again filled out with zeros to a whole blob,
// so that short inputs reach the decoder too; longer ones are cut to a blob.
// A blob that reads is encoded again and read back. The engine API object is
// empty: log calls go nowhere.

#include "plugin/replay/ReplayStore.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    // The blob is copied so that reads past its end are seen.
    size_t const kept = size < ReplayStore::kReplayBlobSize ? size : ReplayStore::kReplayBlobSize;
    std::vector<uint8_t> blob(data, data + kept);
    ReplayStore store;
    store.InitStorage(1);
    int frames = store.DecodeData(0, 0, blob.data(), blob.size(), 7);
    if (kept < ReplayStore::kReplayBlobSize) {
        if (frames != 0)
            abort(); // a short blob is refused
        blob.resize(ReplayStore::kReplayBlobSize, 0);
        frames = store.DecodeData(0, 0, blob.data(), blob.size(), 7);
    }
    if (frames <= 0)
        return 0;
    store.StartReading(0, 0, 0);
    ReplayFrame frame;
    while (store.Read(0, true, frame)) {
    }
    size_t encodedSize = 0;
    uint8_t const *encoded = store.EncodeData(0, encodedSize);
    if (encoded != nullptr)
        store.DecodeData(0, 1, encoded, encodedSize, 7);
    return 0;
}
