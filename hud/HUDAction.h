#pragma once

#include "kernel/CommandBuffer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDTree;

// A small program of a HUD tree, run over several frames: its commands are
// the bytes of its command stream. Made and owned by the tree, which runs
// the actions that were called once per frame.
//
// The writers of the stream (BeginCommand and its kin) and its interpreter
// come later. Until then a called action waits: each frame step only adds
// the frame time to its elapsed time, and it runs until it is stopped.
class HUDAction : public CommandBuffer
{
public:
    // Readies the action for a new run from its first command; false when
    // its stream holds no command.
    bool PrepareCall()
    {
        if (GetSize() == 0)
            return false;
        DecReadCursorPosition(GetReadCursorPosition());
        fElapsedTime = 0.0f;
        bCallPending = false;
        bPaused = false;
        return true;
    }

    // One frame of the run. True while the action can go on; `finished`
    // tells whether it came to its end. A paused action stands still.
    bool RunOneFrame(float seconds, bool &finished)
    {
        finished = false;
        if (!bPaused)
            fElapsedTime += seconds;
        return true;
    }

    // Runs the action through to its end at once; nothing to run yet.
    void Finish() {}

    void SetPaused(bool paused) { bPaused = paused; }
    bool IsPaused() const { return bPaused; }
    float GetElapsedTime() const { return fElapsedTime; }
    void SetTree(HUDTree *tree) { pTree = tree; }
    HUDTree *GetTree() const { return pTree; }

private:
    float fElapsedTime = 0.0f;
    bool bCallPending = false;
    bool bPaused = false;
    HUDTree *pTree = nullptr;
};

} // namespace Tovarin::EngineCore
