#pragma once

// The saved-settings service (gSave); it keeps no settings yet.
class Save
{
public:
    virtual ~Save() = default;
    // A block the platform queued for the service.
    virtual void OnPlatformData(void const *, int) {}

protected:
    Save();
};

extern Save *gSave;
