#pragma once

#include "foundation/Array.h"

namespace Tovarin::EngineCore {

class HUDTree;
class Renderer;

// Draws the HUD trees queued for the frame over the scenes.
class RendererHUDManager
{
public:
    explicit RendererHUDManager(Renderer *owner) : pRenderer(owner) {}

    Renderer *GetRenderer() const { return pRenderer; }
    // Queues a tree for this frame's HUD pass.
    void DrawTree(HUDTree *tree) { aTrees.Add(tree); }
    uint32_t GetQueuedTreeCount() const { return aTrees.GetCount(); }
    HUDTree *GetQueuedTreeAt(uint32_t i) const { return aTrees[i]; }
    void SetAspectRatioFactor(float factor) { fAspectRatioFactor = factor; }
    float GetAspectRatioFactor() const { return fAspectRatioFactor; }

    // Forgets the queued trees and their text queries.
    void Reset() { aTrees.RemoveAll(false); }
    void EmptyQueries();
    bool DrawOffscreenOutputs();
    bool IsEntireScreenCovered();
    // Draws and then forgets the queued trees.
    bool Draw(bool mainOutput);

private:
    Renderer *pRenderer;
    Array<HUDTree *> aTrees;
    float fAspectRatioFactor = 1.0f;
};

} // namespace Tovarin::EngineCore
