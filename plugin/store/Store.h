#pragma once

// The content-pack service (gStore): packs "dlc01.kpx" to "dlc10.kpx" in
// the game's pack directory are handed to the engine's file cache, which
// loads them; the frame step watches the cache until none is loading.

#include <cstdint>
#include <string>
#include <vector>

class Store
{
public:
    static constexpr int kFirstDLC = 1;
    static constexpr int kLastDLC = 10;

    virtual ~Store() = default;
    // The frame step of kessnet.update.
    virtual void Update() = 0;
    virtual void LoadDLCs() = 0;
    // A block the platform queued for the service.
    virtual void OnPlatformData(void const *, int) {}

    // "dlc%02d.kpx" and "dlc%02d" of the number.
    static std::string GetDLCFileName(int number);
    static std::string GetDLCName(int number);

    int GetStatus() const { return iStatus; }
    std::vector<int> const &GetLoaded() const { return aLoaded; }

protected:
    Store();

    // kError until the first load.
    int iStatus;
    std::vector<int> aLoaded;
    bool bPending = false;
};

extern Store *gStore;
