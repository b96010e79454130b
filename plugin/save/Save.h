#pragma once

// The saved-settings service (gSave): the current user's environment, and
// optionally replays, kept in the platform's storage. Operations finish
// inside the call; scripts read the status.

#include "script/plugin/KVRX.h"

#include <cstdint>
#include <string>
#include <vector>

class Save
{
public:
    enum Status
    {
        kProcessing = 0,
        kErrorUser = 1,
        kError = 2,
        kErrorNotEnoughSpace = 3,
        kSuccess = 4,
        kNotFound = 5,
    };

    struct SharedEntry
    {
        std::string sName;
        KVRX::AIVariable oValue;
    };

    virtual ~Save() = default;
    // Writes the settings blob and, for an index of 0 or more, that replay.
    virtual void StartSaving(unsigned char const *blob, uint32_t size, int replayIndex) = 0;
    virtual void StartLoading() = 0;
    virtual void StartDeleting() = 0;
    virtual void UploadShared(unsigned char const *blob, uint32_t size) = 0;
    virtual void DownloadShared() = 0;
    // A block the platform queued for the service.
    virtual void OnPlatformData(void const *, int) {}

    // The settings blob of the current user's environment (names not
    // beginning with "_"), in the shared payload buffer. False, with nothing
    // to store, when the environment does not fit the buffer.
    static bool EncodeData(unsigned char const *&blob, uint32_t &size);
    // Applies a settings blob to the variables the environment already has
    // with the same type.
    static void DecodeData(unsigned char const *blob, uint32_t size);

    int GetStatus() const { return iStatus; }
    void SetStatus(int status) { iStatus = status; }
    std::vector<SharedEntry> const &GetSharedEntries() const { return aShared; }

protected:
    Save();

    int iStatus = kError;
    std::vector<SharedEntry> aShared;
};

extern Save *gSave;
