#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDAction;
class HUDElement;
class HUDTree;

// The engine work behind the hud package's action commands, action and
// timer control, cursor and focus queries, modal mode and sliders, shared
// by its Lua face and its native face. The faces resolve their handles
// (HUDOps) and read their arguments; what is done with them is here.
class HUDActionOps
{
public:
    // What a control function does to a running action.
    enum Control : uint8_t
    {
        kControlStop,
        kControlPause,
        kControlResume,
        kControlFinish,
    };

    // Command building ----------------------------------------------------------
    // Opens a command whose code is the low 8 bits of `code` (300 gives 44,
    // -1 gives 255), even inside a command already open.
    static void BeginCommand(HUDAction *action, uint32_t code);
    // Whether an object of that handle kind may go into a command: scene
    // objects, users and the HUD's components, actions and timers. The
    // objects of the other kinds (script tables, XML, pixel maps, servers)
    // are never a command's target and may be freed before the command
    // runs; they go in as no object.
    static bool IsCommandObjectKind(uint32_t kind);
    // An object argument of the pointer's full width.
    static void PushCommandObject(HUDAction *action, void const *object);
    // A runtime value: the low 8 bits of `value`, without a range check.
    static void PushCommandRuntimeArgument(HUDAction *action, uint32_t value);

    // Actions by tag ----------------------------------------------------------------
    // The tree's action with that tag; null (and the warning
    // "hud.<function> : action '<tag>' not found") for none. No tag finds
    // nothing. A null tree finds nothing without a warning.
    static HUDAction *FindTaggedAction(HUDTree const *tree, char const *tag, char const *function);
    // The action a call names, its call arguments emptied, ready for the
    // caller's arguments; null for no tree, no such action (warning) and a
    // running action (warning "hud.callAction : action '<tag>' already
    // running").
    static HUDAction *PrepareTaggedCall(HUDTree const *tree, char const *tag);
    // Stops, pauses, resumes or finishes the tagged action when it runs
    // (stops and finishes at once). Nothing for no tree; a warning for no
    // such action.
    static void ControlTaggedAction(HUDTree *tree, char const *tag, Control control, char const *function);
    static bool IsActionPaused(HUDAction const *action) { return IsPausedAndRunning(action); }

    // Cursor and points ---------------------------------------------------------------
    // The index of the list item under the cursor: when the component under
    // the cursor is a list and the cursor is over its items area; -1
    // otherwise.
    static int32_t GetUnderCursorListItem(HUDTree const *tree);
    // The top-most active component under a point given in percent of the
    // HUD's viewport (0 to 100 on each axis, axes not flipped).
    static HUDElement *FindComponentAtPoint(HUDTree const *tree, float percentX, float percentY);
    // A component's tree puts it in modal mode; false when it is not one of
    // its tree's components or already modal.
    static bool EnterModalMode(HUDElement *component);
    static void LeaveModalMode(HUDElement *component);

    // Sliders ---------------------------------------------------------------------------
    // The component when it is a slider; null otherwise.
    static HUDElement *AsSlider(HUDElement *component);
    // The range bounds keep the low 16 bits of each integer.
    static void SetSliderRange(HUDElement *slider, uint32_t minimum, uint32_t maximum);
    // The value clamped to the range on 32-bit integers: the minimum wins
    // when the range is empty or reversed.
    static void SetSliderValue(HUDElement *slider, uint32_t value);
    // The named texture becomes the thumb image; an empty or null name
    // clears it (true). False when the texture cannot be had: the image is
    // then unchanged.
    static bool SetSliderThumbImage(HUDElement *slider, char const *imageName);

private:
    static bool IsPausedAndRunning(HUDAction const *action);

public:
    // Values of both faces -----------------------------------------------------------
    // One argument of the open command by the value's kind
    // (NativeArgumentKind): a boolean, a number, a string (copied), and for
    // every other kind the object (null for none), which the caller gives
    // only for a handle of a command object kind.
    static void PushCommandValue(HUDAction *action, int kind, bool boolean, float number, char const *text,
                                 void const *object);
    // One call argument by the value's kind; any kind but boolean, number
    // and string is left out with the warning "Unsupported argument type".
    static void PushCallValue(HUDAction *action, int kind, bool boolean, float number, char const *text);
};

} // namespace Tovarin::EngineCore
