/*
 * Keeps the settings blob and the replay blobs as separate files in Steam's remote storage. Saving
 * writes the settings and then at most one replay, while loading and deleting go through the
 * settings file and then the replay levels the store reports. Settings bytes go to
 * Save::DecodeData, and replay bytes pass IsSoundBlob before they reach gReplayBlobStore. The file
 * calls are synchronous, so iStatus holds the outcome when a method returns.
 */
#include "plugin/save/SaveSTEAM.h"

#include "platform/steam/SteamAPI.h"
#include "plugin/core/Log.h"
#include "plugin/save/ReplayBlobStore.h"

#include <string>
#include <vector>

namespace {

char const kSettingsFile[] = "settings";

std::string ReplayFileName(int index) { return "replay" + std::to_string(index); }

// Remote storage, or null with the failure logged and the status kError.
ISteamRemoteStorage *StorageOrError(int &status)
{
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    if (storage == nullptr) {
        LogError("Steam not initialized");
        status = Save::kError;
    }
    return storage;
}

// The whole file; `read` is the count that came.
std::vector<unsigned char> ReadWhole(ISteamRemoteStorage *storage, char const *name, int32_t &read)
{
    // An empty file gives an empty vector and a count of 0 without a read. Callers compare the
    // count with the vector's size to detect a short read.
    std::vector<unsigned char> bytes(size_t(storage->GetFileSize(name)));
    read = bytes.empty() ? 0 : storage->FileRead(name, bytes.data(), int32_t(bytes.size()));
    return bytes;
}

} // namespace

SaveSTEAM *SaveSTEAM::Create()
{
    SaveSTEAM *service = new SaveSTEAM();
    gSave = service;
    return service;
}

void SaveSTEAM::StartSaving(unsigned char const *blob, uint32_t size, int replayIndex)
{
    ISteamRemoteStorage *storage = StorageOrError(iStatus);
    if (storage == nullptr)
        return;
    iStatus = kProcessing;
    if (!storage->FileWrite(kSettingsFile, blob, int32_t(size))) {
        LogError("Save: saving SETTINGS failed");
        iStatus = kError;
        return;
    }
    // A negative index saves the settings alone.
    if (replayIndex >= 0) {
        // Stays false when there is no store or the index is past its levels, so such a request
        // ends as a failed save. With 10 levels, index 9 is written and index 10 is not.
        bool written = false;
        if (gReplayBlobStore != nullptr && replayIndex < gReplayBlobStore->GetLevelCount()) {
            // The encoded replay is valid only until the next encoding, so it is written out at
            // once.
            unsigned char const *replay = gReplayBlobStore->EncodeLevel(replayIndex);
            written = storage->FileWrite(ReplayFileName(replayIndex).c_str(), replay,
                                         int32_t(ReplayBlobStore::kBlobSize));
        }
        // The settings are kept, but the save as a whole did not succeed.
        if (!written) {
            LogWarning("Save: saving REPLAY%d failed", replayIndex);
            iStatus = kError;
            return;
        }
    }
    LogMessage("Save: saved");
    iStatus = kSuccess;
}

void SaveSTEAM::StartLoading()
{
    ISteamRemoteStorage *storage = StorageOrError(iStatus);
    if (storage == nullptr)
        return;
    iStatus = kProcessing;
    if (!storage->FileExists(kSettingsFile)) {
        LogMessage("Save: not found");
        iStatus = kNotFound;
        return;
    }
    int32_t read = 0;
    std::vector<unsigned char> const settings = ReadWhole(storage, kSettingsFile, read);
    // A partial blob is not decoded, because its count could promise records that did not arrive.
    // The environment stays as it was.
    if (size_t(read) < settings.size()) {
        LogError("Save: read %d from SETTINGS; expected %d", int(read), int(settings.size()));
        iStatus = kError;
        return;
    }
    DecodeData(settings.data(), uint32_t(settings.size()));
    // Set before the replays are read, so that a short replay read below can still turn the result
    // into kError.
    iStatus = kSuccess;

    int const levels = gReplayBlobStore != nullptr ? gReplayBlobStore->GetLevelCount() : 0;
    for (int i = 0; i < levels; ++i) {
        std::string const name = ReplayFileName(i);
        // A level with no replay file is normal and leaves the status alone.
        if (!storage->FileExists(name.c_str()))
            continue;
        std::vector<unsigned char> const replay = ReadWhole(storage, name.c_str(), read);
        if (size_t(read) < replay.size()) {
            LogError("Save: read %d from REPLAY; expected %d", int(read), int(replay.size()));
            iStatus = kError;
            // One replay cut short does not stop the levels after it from loading.
            continue;
        }
        if (ReplayBlobStore::IsSoundBlob(replay.data(), uint32_t(replay.size()), i))
            gReplayBlobStore->DecodeIntoSlot(i, 0, replay.data(), 0);
    }
    LogMessage("Save: loaded");
}

void SaveSTEAM::StartDeleting()
{
    ISteamRemoteStorage *storage = StorageOrError(iStatus);
    if (storage == nullptr)
        return;
    if (!storage->FileExists(kSettingsFile)) {
        LogMessage("Save: file to delete not found");
        iStatus = kNotFound;
    } else if (storage->FileDelete(kSettingsFile)) {
        LogMessage("Save: deleted");
        iStatus = kSuccess;
    } else {
        LogMessage("Save: delete failed");
        iStatus = kError;
    }
    // The replay files are deleted whatever happened to the settings file. The status tells only
    // about the settings.
    int const levels = gReplayBlobStore != nullptr ? gReplayBlobStore->GetLevelCount() : 0;
    for (int i = 0; i < levels; ++i)
        storage->FileDelete(ReplayFileName(i).c_str());
}
