#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GamePlayer;
class HUDElement;
struct GFXViewport;

// The HUD components of one user, fed by input each frame. The tree owns
// its components; at most one of them has the focus.
class HUDTree
{
public:
    explicit HUDTree(GamePlayer *owner) : pOwner(owner) {}
    ~HUDTree();
    HUDTree(HUDTree const &) = delete;
    HUDTree &operator=(HUDTree const &) = delete;

    GamePlayer *GetOwner() const { return pOwner; }
    // Empties the tree; `full` also drops its templates.
    void Reset(bool);
    // The part of the screen the tree lays itself out in; null for all of it.
    void SetViewport(GFXViewport const *) {}
    // Maps this frame's input to components and actions; while a movie
    // covers the screen only the movie's keys pass.
    void UpdateFromInput(bool) {}
    void RunOneFrame(float) {}

    // Adds a component of the kind to the tree; null when memory runs out.
    HUDElement *CreateComponent(uint8_t kind);

    // The component that receives typed text; null when none.
    HUDElement *GetFocusedComponent() const { return pFocusedComponent; }
    // Only components of this tree (or null) can take the focus.
    void SetFocusedComponent(HUDElement *component);

    // True when the focused component is an edit and the owner's game has
    // its automatic virtual keyboard option on.
    bool IsVirtualKeyboardNeeded() const;

private:
    GamePlayer *pOwner;
    Array<HUDElement *> aComponents;
    HUDElement *pFocusedComponent = nullptr;
};

} // namespace Tovarin::EngineCore
