#pragma once

// Saved settings in Steam's remote storage: the file "settings" for the
// environment and "replay<index>" for each replay. Shared storage does not
// exist on Steam.

#include "plugin/save/Save.h"

class SaveSTEAM : public Save
{
public:
    // Makes the service and stores it in gSave.
    static SaveSTEAM *Create();
    SaveSTEAM() = default;

    void StartSaving(unsigned char const *blob, uint32_t size, int replayIndex) override;
    void StartLoading() override;
    void StartDeleting() override;
    void UploadShared(unsigned char const *, uint32_t) override { iStatus = kSuccess; }
    void DownloadShared() override { iStatus = kNotFound; }
};
