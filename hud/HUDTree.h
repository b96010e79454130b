#pragma once

namespace Tovarin::EngineCore {

class GamePlayer;
struct GFXViewport;

// The HUD components of one user, fed by input each frame.
class HUDTree
{
public:
    explicit HUDTree(GamePlayer *owner) : pOwner(owner) {}

    GamePlayer *GetOwner() const { return pOwner; }
    // Empties the tree; `full` also drops its templates.
    void Reset(bool) {}
    // The part of the screen the tree lays itself out in; null for all of it.
    void SetViewport(GFXViewport const *) {}
    // Maps this frame's input to components and actions; while a movie
    // covers the screen only the movie's keys pass.
    void UpdateFromInput(bool) {}
    void RunOneFrame(float) {}

private:
    GamePlayer *pOwner;
};

} // namespace Tovarin::EngineCore
