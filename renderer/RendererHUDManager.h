#pragma once

#include "foundation/Array.h"
#include "foundation/Vector2.h"

namespace Tovarin::EngineCore {

class GFXDevice;
class HUDElement;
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
    void UpdateScreenAspect(GFXDevice const *device);
    void DrawTrees(GFXDevice *device);
    void DrawTopLevelList(HUDElement const *element);
    // Draws a list whose box has that centre and size, at that opacity.
    void DrawList(HUDElement const *element, Vector2 const &centre, Vector2 const &size, float opacity);

    Renderer *pRenderer;
    Array<HUDTree *> aTrees;
    float fAspectRatioFactor = 1.0f;
    // Width over height of the area drawn, and its inverse.
    float fScreenAspect = 1.0f;
    float fScreenAspectInv = 1.0f;
};

} // namespace Tovarin::EngineCore
