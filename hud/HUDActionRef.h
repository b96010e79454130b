#pragma once

namespace Tovarin::EngineCore {

class HUDAction;

// A handler slot that names an action: a component's event handlers and
// button actions, a timer's tick action, a tree's default click actions.
// The slots naming one action are linked from it, so that the action,
// destroyed, empties each of them without a search of every component and
// timer: a later action made at the same address must not run in its place.
// Not copied: a slot belongs to its owner.
class HUDActionRef
{
public:
    HUDActionRef() = default;
    HUDActionRef(HUDActionRef const &) = delete;
    HUDActionRef &operator=(HUDActionRef const &) = delete;
    ~HUDActionRef() { Set(nullptr); }

    HUDAction *Get() const { return pAction; }
    void Set(HUDAction *action);

private:
    friend class HUDAction;

    HUDAction *pAction = nullptr;
    HUDActionRef *pPrevious = nullptr;
    HUDActionRef *pNext = nullptr;
};

} // namespace Tovarin::EngineCore
