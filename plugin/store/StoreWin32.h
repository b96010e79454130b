#pragma once

// Content packs found beside the game, loaded through the engine's cache.
// Each pack is recorded once, in the order the cache reports it loaded; a
// load in which some pack failed ends in kError (the loaded ones are still
// listed).

#include "plugin/store/Store.h"

class StoreWin32 : public Store
{
public:
    // Turns the engine's network streams off.
    StoreWin32();

    void Update() override;
    void LoadDLCs() override;

private:
    // Per pack: handed to the cache and not yet reported.
    bool aLoading[kLastDLC + 1] = {};
    bool bFailed = false;
};
