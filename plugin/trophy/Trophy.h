#pragma once

// The achievements service (gTrophy): unlocks the game's achievements on the
// platform. Scripts poll the status.

class Trophy
{
public:
    virtual ~Trophy() = default;
    virtual void StartInit() = 0;
    // Unlocks achievement number n.
    virtual void Unlock(int n) = 0;
    // A block the platform queued for the service.
    virtual void OnPlatformData(void const *, int) {}

    bool IsInited() const { return bInitialised; }
    int GetStatus() const { return iStatus; }

protected:
    Trophy();

    // kError until the first operation.
    int iStatus;
    bool bInitialised = false;
};

extern Trophy *gTrophy;
