#pragma once

#include "hud/HUDActionRef.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDAction;
class HUDTree;

// A periodic trigger of a HUD tree: while running, it calls its action each
// time its period has passed. Made and owned by the tree.
class HUDTimer
{
public:
    static constexpr uint32_t kFlagRunning = 0x01;
    static constexpr uint32_t kFlagPaused = 0x02;

    // Starting a paused timer resumes it where it stood.
    void Start()
    {
        if ((iFlags & kFlagPaused) == 0)
            fElapsed = 0.0f;
        iFlags = (iFlags | kFlagRunning) & ~kFlagPaused;
    }
    void Pause() { iFlags = (iFlags & ~kFlagRunning) | kFlagPaused; }
    // The elapsed time stays until the next start.
    void Stop() { iFlags &= ~(kFlagRunning | kFlagPaused); }
    bool IsRunning() const { return (iFlags & kFlagRunning) != 0; }
    bool IsPaused() const { return (iFlags & kFlagPaused) != 0; }

    // True when the period has passed in this frame. One tick at most per
    // frame: what the frame time exceeds the period by is dropped.
    bool RunOneFrame(float seconds)
    {
        if (!IsRunning())
            return false;
        fElapsed += seconds;
        if (fElapsed < fTickTime)
            return false;
        fElapsed = 0.0f;
        return true;
    }

    float GetElapsed() const { return fElapsed; }
    uint32_t GetFlags() const { return iFlags; }
    void SetTickTime(float seconds) { fTickTime = seconds; }
    float GetTickTime() const { return fTickTime; }
    // Emptied when the action is destroyed.
    void SetOnTickAction(HUDAction *action) { oOnTickAction.Set(action); }
    HUDAction *GetOnTickAction() const { return oOnTickAction.Get(); }
    void SetTree(HUDTree *tree) { pTree = tree; }
    HUDTree *GetTree() const { return pTree; }

private:
    float fElapsed = 0.0f;
    uint32_t iFlags = 0;
    float fTickTime = 1.0f;
    HUDActionRef oOnTickAction;
    HUDTree *pTree = nullptr;
};

} // namespace Tovarin::EngineCore
