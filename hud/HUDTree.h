#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/PointerHashTable.h"
#include "foundation/RefCounter.h"
#include "foundation/SlotList.h"
#include "foundation/SparseOrderedTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/Vector2.h"
#include "graphics/device/GFXViewport.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDInputState.h"

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

class GamePlayer;
class GFXFont;
class HUDAction;
class HUDElement;
class HUDTemplate;
class HUDTimer;
class INPDevice;
class MessageManager;
class SoundBank;
struct HUDOutput;

// The tags of one kind of a tree's objects: by tag, in tag order, and by
// object, so that an object's tag is found, and leaves with it, without a
// walk of the tags. An object has at most one tag.
template <class T> class HUDTagTable
{
public:
    // False when the tag is in use or no memory is had.
    bool Add(char const *tag, T *object)
    {
        String const key(tag);
        if (!hByTag.Add(key, object))
            return false;
        if (!hByObject.Add(object, key)) {
            hByTag.Remove(key);
            return false;
        }
        return true;
    }
    void Remove(T const *object)
    {
        if (String const *tag = hByObject.Get(object)) {
            hByTag.Remove(*tag);
            hByObject.Remove(object);
        }
    }
    void RemoveAll(bool freeMemory)
    {
        hByTag.RemoveAll(freeMemory);
        hByObject.RemoveAll(freeMemory);
    }
    bool Contains(char const *tag) const { return hByTag.Contains(tag); }
    T *Find(char const *tag) const
    {
        T *const *object = hByTag.Get(tag);
        return object != nullptr ? *object : nullptr;
    }
    // Null when untagged.
    char const *TagOf(T const *object) const
    {
        String const *tag = hByObject.Get(object);
        return tag != nullptr ? tag->GetBuffer() : nullptr;
    }
    uint32_t GetCount() const { return hByTag.GetCount(); }
    T *const *GetAt(uint32_t index) const { return hByTag.GetAt(index); }
    String const *GetKeyAt(uint32_t index) const { return hByTag.GetKeyAt(index); }

    // Appends, in tag order, the objects whose tag begins with `prefix`
    // (not empty). Tags are ordered by length first, so those that begin
    // alike lie in one run per length: each run is found by halving, and
    // the lengths without one are passed over in a step each. False when no
    // memory is had.
    bool CollectPrefixed(String const &prefix, Array<T *> &out) const
    {
        uint32_t const prefixLength = prefix.GetLength();
        char const *const bytes = prefix.GetBuffer();
        uint32_t length = prefixLength;
        uint32_t index = RunStart(bytes, prefixLength, length);
        while (index < hByTag.GetCount()) {
            String const &key = *hByTag.GetKeyAt(index);
            int const order = memcmp(key.GetBuffer(), bytes, prefixLength);
            if (order == 0) {
                if (out.AddDoubling(*hByTag.GetAt(index)) == Array<T *>::kInvalidIndex)
                    return false;
                ++index;
                continue;
            }
            // The run of this key's length is over (or the key begins
            // below the prefix: that length's run lies ahead).
            length = order > 0 ? key.GetLength() + 1 : key.GetLength();
            index = RunStart(bytes, prefixLength, length);
        }
        return true;
    }

private:
    // The index of the first tag of `length` bytes (or the first longer
    // one) that does not begin below the prefix.
    uint32_t RunStart(char const *bytes, uint32_t prefixLength, uint32_t length) const
    {
        return hByTag.LowerBound([bytes, prefixLength, length](String const &key) {
            uint32_t const keyLength = key.GetLength();
            if (keyLength != length)
                return length < keyLength ? -1 : 1;
            return memcmp(bytes, key.GetBuffer(), prefixLength) > 0 ? 1 : -1;
        });
    }

    SparseStringTable<T *> hByTag;
    SparsePointerTable<String> hByObject;
};

// The 2D interface drawn over one user's view. The tree owns the user's
// components, actions and timers and finds each by its tag; it keeps the
// top-level drawing order, the focus and the modal stack, the cursor state
// and the viewport that maps HUD space onto the screen, and runs timers and
// actions once per game frame.
//
// Every operation that takes a component, action or timer first looks the
// pointer up in the tree's sets, so a destroyed or foreign one is refused
// without being read.
class HUDTree : public RefCounter
{
public:
    enum CursorShapeType : uint8_t
    {
        kCursorShapeDefault = 0,
        kCursorShapeNone = 1,
        kCursorShapeHandPointing = 2,
        kCursorShapeCross = 5,
        kCursorShapeWaiting = 6,
        kCursorShapeIBeam = 7
    };
    enum SubElement : int32_t
    {
        kSubElementNone = 0,
        kSubElementListItemArea = 1,
        kSubElementListScrollBarThumb = 2,
        kSubElementListScrollBarTopArrow = 3,
        kSubElementListScrollBarBottomArrow = 4,
        kSubElementSliderThumb = 5
    };
    enum Direction : uint8_t
    {
        kDirectionUp = 0,
        kDirectionDown = 1,
        kDirectionRight = 2,
        kDirectionLeft = 3
    };
    enum InputEventType : uint8_t
    {
        kInputEventTypeMouseMove = 0,
        kInputEventTypeMouseButtonDown = 1,
        kInputEventTypeMouseButtonUp = 2,
        kInputEventTypeKeyboardKeyDown = 4,
        kInputEventTypeKeyboardKeyUp = 5,
        kInputEventTypeJoypadStickMove = 6,
        kInputEventTypeJoypadButtonDown = 7,
        kInputEventTypeJoypadButtonUp = 8
    };
    // An input event handed on to an AI model instead of the HUD.
    struct InputEventMapping
    {
        static constexpr uint32_t kTargetMainCamera = 0;
        static constexpr uint32_t kTargetMainObject = 1;
        static constexpr uint32_t kTargetCurrentUser = 255;

        uint32_t iKey = 0; // event type << 24 | key, button or stick code
        uint32_t iTarget = 0;
        String sAIModel;
    };
    // Bit 0 of the tree flags.
    static constexpr uint32_t kFlagSortingSuspended = 0x01;
    // One slot per HUD sound index in use (HUDTreeSound.cpp).
    struct SoundInfo
    {
        static constexpr uint32_t kFlagPauseAtFadeEnd = 0x01;
        static constexpr uint32_t kFlagStopAtFadeEnd = 0x02;

        int32_t iChannel = -1;
        uint32_t iFlags = 0;
        float fNominalVolume = 1.0f;
        float fCurrentVolume = 1.0f;
        float fTargetVolume = 1.0f;
        // Volume change per second; 0 when no fade runs.
        float fFadeSpeed = 0.0f;
    };

    HUDTree();
    ~HUDTree() override;
    HUDTree(HUDTree const &) = delete;
    HUDTree &operator=(HUDTree const &) = delete;
    void Release() override { ReleaseObject(this); }

    void SetPlayer(GamePlayer *player) { pPlayer = player; }
    GamePlayer *GetPlayer() const { return pPlayer; }

    // Creation and destruction -----------------------------------------
    // Null, with a warning, when the tag is in use or memory runs out; a
    // null tag leaves the object untagged.
    HUDElement *CreateElement(uint8_t type, char const *tag = nullptr);
    HUDAction *CreateAction(char const *tag = nullptr);
    HUDTimer *CreateTimer(char const *tag = nullptr);
    // Destroying a component destroys its children, last one first, and
    // clears every reference the tree holds to them.
    void DestroyElement(HUDElement *element);
    void DestroyAction(HUDAction *action);
    void DestroyTimer(HUDTimer *timer);
    // The name the client knows component creation by.
    HUDElement *CreateComponent(uint8_t type) { return CreateElement(type, nullptr); }

    // Tags, sets and enumeration ------------------------------------------
    HUDElement *GetElementFromTag(char const *tag) const;
    HUDAction *GetActionFromTag(char const *tag) const;
    HUDTimer *GetTimerFromTag(char const *tag) const;
    // Null when untagged; "" for an empty tag.
    char const *GetElementTag(HUDElement const *element) const;
    char const *GetActionTag(HUDAction const *action) const;
    char const *GetTimerTag(HUDTimer const *timer) const;
    bool IsElementValid(HUDElement const *element) const { return hElements.Contains(element); }
    bool IsActionValid(HUDAction const *action) const { return hActions.Contains(action); }
    bool IsTimerValid(HUDTimer const *timer) const { return hTimers.Contains(timer); }
    // Address order.
    uint32_t GetElementCount() const { return hElements.GetCount(); }
    HUDElement *GetElementAt(uint32_t index) const;
    uint32_t GetActionCount() const { return hActions.GetCount(); }
    HUDAction *GetActionAt(uint32_t index) const;
    uint32_t GetTimerCount() const { return hTimers.GetCount(); }
    HUDTimer *GetTimerAt(uint32_t index) const;
    // Drawing order.
    uint32_t GetTopLevelElementCount() const { return aTopLevelElements.GetCount(); }
    HUDElement *GetTopLevelElementAt(uint32_t index) const;

    // Actions and timers ------------------------------------------------
    // False for a null, destroyed or already running action and for one
    // with no command; a called action first runs in the next frame step.
    bool CallAction(HUDAction *action);
    bool CallActionWithTag(char const *tag) { return CallAction(GetActionFromTag(tag)); }
    // A deferred stop lets the action run until the next frame step
    // reaches it.
    void StopAction(HUDAction *action, bool deferred);
    void StopActionWithTag(char const *tag, bool deferred) { StopAction(GetActionFromTag(tag), deferred); }
    void FinishAction(HUDAction *action, bool deferred);
    void FinishActionWithTag(char const *tag, bool deferred)
    {
        FinishAction(GetActionFromTag(tag), deferred);
    }
    void StopAllActions(bool deferred);
    void FinishAllActions(bool deferred);
    void PauseAllActions();
    void ResumeAllActions();
    void StopAllTimers();
    bool HasActionRunning() const;
    bool IsActionRunning(HUDAction const *action) const;
    bool SetInitialAction(HUDAction *action) { return CallAction(action); }

    // Frame -------------------------------------------------------------------
    // Ticks the timers, then steps the actions that were running when the
    // step began. False only while the kernel suspends frames.
    bool RunOneFrame(float seconds);
    // Maps this frame's input to components and actions.
    void UpdateFromInput(bool movieCovers);
    // Empties the tree back to its constructed state.
    void Reset();
    // Logs every stale reference it finds; false when it found one.
    bool CheckValidity() const;

    // Viewport ----------------------------------------------------------------
    // Keeps the part of the render target the HUD covers and, when the
    // device has a render target, the aspect ratio. No viewport keeps the
    // last one.
    void SetViewport(GFXViewport const &viewport);
    void SetViewport(GFXViewport const *viewport);
    GFXViewport const &GetViewport() const { return oViewport; }
    float GetViewportAspectRatio() const { return fAspectRatio; }
    float GetViewportAspectRatioInv() const { return fAspectRatioInv; }
    Vector2 ViewportToScreen(Vector2 const &point) const;
    Vector2 ScreenToViewport(Vector2 const &point) const;

    // Cursor --------------------------------------------------------------------
    void SetCursorShape(uint8_t shape) { iCursorShape = shape; }
    uint8_t GetCursorShape() const { return iCursorShape; }
    void ForceCursorShape(uint8_t shape) { iForcedCursorShape = shape; }
    uint8_t GetForcedCursorShape() const { return iForcedCursorShape; }
    void SetCursorVisible(bool visible) { bCursorVisible = visible; }
    bool IsCursorVisible() const { return bCursorVisible; }
    bool IsCursorInside() const { return bCursorInside; }
    bool HasCursorPositionBeenChangedByScript() const { return bCursorPositionChangedByScript; }
    void SetCursorPosition(Vector2 const &position);
    Vector2 const &GetCursorPosition() const { return vCursorPosition; }
    Vector2 const &GetPreviousCursorPosition() const { return vPreviousCursorPosition; }
    // The press position of mouse button 0, kept by input routing.
    void SetLastClickedPoint(Vector2 const &point) { oInput.aPressPositions[0] = point; }
    Vector2 const &GetLastClickedPoint() const { return oInput.aPressPositions[0]; }

    // Defaults --------------------------------------------------------------------
    void SetDefaultFont(GFXFont *font);
    GFXFont *GetDefaultFont() const { return pDefaultFont; }
    void SetDefaultTextShadowColor(GFXColor const &color) { oDefaultTextShadowColor = color; }
    GFXColor const &GetDefaultTextShadowColor() const { return oDefaultTextShadowColor; }
    void SetDefaultOnClickAction(HUDAction *action) { oDefaultOnClickAction.Set(action); }
    HUDAction *GetDefaultOnClickAction() const { return oDefaultOnClickAction.Get(); }
    void SetDefaultOnClickedAction(HUDAction *action) { oDefaultOnClickedAction.Set(action); }
    HUDAction *GetDefaultOnClickedAction() const { return oDefaultOnClickedAction.Get(); }
    float GetAnimTime() const { return fAnimTime; }

    // Focus, modal stack and the references input routing keeps ------------
    // A destroyed or null component clears the focus (true); one that is
    // not focusable, active and visible leaves it (false).
    bool SetFocusedElement(HUDElement *element);
    HUDElement *GetFocusedElement() const { return pFocusedElement; }
    // The names the client knows the focus by.
    bool SetFocusedComponent(HUDElement *element) { return SetFocusedElement(element); }
    HUDElement *GetFocusedComponent() const { return pFocusedElement; }
    // Takes the focus away when this component has it.
    void DropFocus(HUDElement const *element);
    bool EnterModalLoop(HUDElement *element);
    bool LeaveModalLoop(HUDElement *element);
    uint32_t GetModalElementCount() const { return aModalStack.GetCount(); }
    // The last component entered; null when none.
    HUDElement *GetActiveModalElement() const
    {
        return aModalStack.IsEmpty() ? nullptr : aModalStack.GetLast();
    }
    HUDElement *GetHilightedElement() const { return pHilightedElement; }
    HUDElement *GetClickedElement() const { return pClickedElement; }
    HUDElement *GetPressedElement() const { return pPressedElement; }
    HUDElement *GetPreviousFocusedElement() const { return pPreviousFocusedElement; }
    HUDElement *GetUnderCursorElement() const { return pUnderCursorElement; }
    int32_t GetUnderCursorSubElement() const { return iUnderCursorSubElement; }
    int32_t GetUnderCursorSubElementParam() const { return iUnderCursorSubElementParam; }
    // Written by input routing; a destroyed or foreign component stores
    // null.
    void SetHilightedElement(HUDElement *element) { pHilightedElement = LiveOrNull(element); }
    void SetClickedElement(HUDElement *element) { pClickedElement = LiveOrNull(element); }
    void SetPressedElement(HUDElement *element) { pPressedElement = LiveOrNull(element); }
    void SetPreviousFocusedElement(HUDElement *element) { pPreviousFocusedElement = LiveOrNull(element); }
    void SetUnderCursorElement(HUDElement *element, int32_t subElement, int32_t param);
    // True when the focused component is an edit and the first game has its
    // virtual-keyboard option on.
    bool IsVirtualKeyboardNeeded() const;

    // Hit testing and focus navigation (HUDTreeHitTest.cpp); they change
    // nothing. A point is in HUD space unless said otherwise; the aspect
    // factor is the level factor of the component's level (1 at the top).
    // The front-most component under the point: the highest z-order, the
    // later one of equals. Containers are searched down to their children;
    // lists are not (their cell components are never the answer). For a
    // result that is not a container the sub-element and row are set; when
    // nothing is hit, or only a container, they are left as they were.
    HUDElement *FindUnderCoordElement(Vector2 const &point) const;
    HUDElement *FindUnderCursorElement(Vector2 const &point, int32_t &subElement, int32_t &row) const;
    // The point is in the container's parent space.
    HUDElement *FindUnderCursorChild(Vector2 const &point, HUDElement *container, float factor,
                                     int32_t &subElement, int32_t &row) const;
    // The point is in the component's parent space.
    int32_t FindUnderCursorSubElement(Vector2 const &point, HUDElement const *element, float factor) const;
    int32_t FindUnderCursorListItem(Vector2 const &point, HUDElement const *element, float factor) const;
    // The nearest top-level component beyond the given one's position in
    // the direction; without one, from a corner of the screen.
    HUDElement *FindNextFocusableElement(HUDElement const *element, uint8_t direction) const;
    Vector2 FindElementSpaceMousePos(Vector2 const &point, HUDElement const *element, float &factor) const;

    // Z-order: sibling lists are kept in ascending z-order; equal ones keep
    // their relative order. ----------------------------------------------
    void EnableSortingByZOrder(bool enable);
    bool IsSortingByZOrderEnabled() const { return (iFlags & kFlagSortingSuspended) == 0; }
    void SortElementsByZOrder(bool recursive);
    void SortChildElementsByZOrder(HUDElement *element, bool recursive);
    // Places a component among its siblings after its z-order changed or it
    // joined them: a raised one ends first among its new equals, a lowered
    // one last.
    void OnElementZOrderChanged(HUDElement *element);
    // Components join and leave the top level as they leave and join
    // containers.
    void AddTopLevelElement(HUDElement *element);
    void RemoveTopLevelElement(HUDElement *element);

    // Input routing (HUDTreeInput.cpp) and the AI input messages
    // (HUDTreeInputMessages.cpp). ------------------------------------------
    HUDInputState const &GetInputState() const { return oInput; }
    void UpdateFromInput_Filters(INPDevice *input);
    void UpdateFromInput_Common(bool blocked);
    void UpdateListFingerTracking();
    void UpdateFromInput_Mapping();
    void UpdateFromInput_AutoMapping();
    void SendMessage_onMouseMove(MessageManager *manager, GamePlayer *user);
    void SendMessage_onMouseButtonDown(MessageManager *manager, GamePlayer *user, uint32_t button);
    void SendMessage_onMouseButtonUp(MessageManager *manager, GamePlayer *user, uint32_t button);
    void SendMessage_onMouseWheel(MessageManager *manager, GamePlayer *user, int32_t delta);
    void SendMessage_onKeyboardKeyDown(MessageManager *manager, GamePlayer *user, uint32_t key);
    void SendMessage_onKeyboardKeyUp(MessageManager *manager, GamePlayer *user, uint32_t key);
    void SendMessage_onJoypadStickMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                       uint32_t stick);
    void SendMessage_onJoypadMove(MessageManager *manager, GamePlayer *user, uint32_t joypad, uint32_t axis);
    void SendMessage_onJoypadIRMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                    uint32_t source);
    void SendMessage_onJoypadIRPointerMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                           uint32_t source);
    void SendMessage_onJoypadButtonDown(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                        uint32_t button);
    void SendMessage_onJoypadButtonUp(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                      uint32_t button);
    void SendMessage_onJoypadButtonPressureChange(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                                  uint32_t button, float pressure);
    void SendMessage_onTouchSequenceBegin(MessageManager *manager, GamePlayer *user);
    void SendMessage_onTouchSequenceChange(MessageManager *manager, GamePlayer *user);
    void SendMessage_onTouchSequenceEnd(MessageManager *manager, GamePlayer *user);

    // Templates (HUDTreeTemplates.cpp) -----------------------------------------
    // Builds one instance of the template: each component, action and timer
    // it makes is tagged with the instance name, a dot and its descriptor's
    // name, and the template's names resolve among the same instance. Ends
    // by calling the template's initial action. False only for a null
    // template or name; objects whose tag is in use are not made.
    bool InstanciateTemplate(HUDTemplate const *tmpl, char const *name);
    // Destroys the components, actions and timers whose tag begins with the
    // instance name and a dot.
    void DestroyTemplateInstance(char const *name);

    // Input handed on to AI models (duplicates allowed).
    void ForwardInputEvent(uint8_t type, uint32_t code, uint32_t target, String const &aiModel);
    uint32_t GetInputEventMappingCount() const { return aInputEventMappings.GetCount(); }
    InputEventMapping const &GetInputEventMappingAt(uint32_t index) const
    {
        return aInputEventMappings[index];
    }

    // HUD sounds: the sounds of one bank by index, with fades (seconds;
    // below 0.000001 means at once). -------------------------------------
    void SetSoundBank(SoundBank *bank);
    SoundBank *GetSoundBank() const { return pSoundBank; }
    void PlayASound(uint32_t index, float volume, bool loop, float fadeTime);
    void PauseSound(uint32_t index, float fadeTime);
    void ResumeSound(uint32_t index, float fadeTime);
    void StopSound(uint32_t index, float fadeTime);
    void StopAllSounds(float fadeTime);
    void SetSoundVolume(uint32_t index, float volume, float fadeTime);
    float GetSoundPlaybackProgress(uint32_t index) const;
    bool IsSoundPlaying(uint32_t index) const;
    bool IsSoundPaused(uint32_t index) const;
    uint32_t GetSoundSlotCount() const { return aSoundInfos.GetCount(); }

    // Offscreen outputs: top-level components drawn into render maps, by
    // render-map name. --------------------------------------------------
    HUDOutput *CreateOffscreenOutput(String const &name);
    bool EnableOffscreenOutput(String const &name, bool enable);
    bool IsOffscreenOutputEnabled(String const &name) const;
    HUDOutput *GetOffscreenOutput(String const &name) const;
    HUDOutput *GetOffscreenOutputAt(uint32_t index) const;
    uint32_t GetOffscreenOutputCount() const { return hOutputs.GetCount(); }
    void DestroyOffscreenOutput(String const &name);
    void DestroyOffscreenOutputAt(uint32_t index);
    void DestroyAllOffscreenOutputs();
    // Routes a top-level component to the named output, or with an empty
    // name takes it out of the first output that holds it.
    bool SetElementOffscreenOutput(HUDElement *element, String const &name);
    // Whether some output holds the component.
    bool IsElementRouted(HUDElement const *element) const;

private:
    template <class T>
    T *CreateObject(HUDTagTable<T> &tags, SparsePointerTable<T *> &set, char const *tag, char const *kind);
    template <class T> void TagObject(HUDTagTable<T> &tags, T *object, char const *tag, char const *kind);
    HUDElement *LiveOrNull(HUDElement *element) const { return IsElementValid(element) ? element : nullptr; }
    void ClearReferencesTo(HUDElement const *element);
    // Takes the component out of the tree's lists, tags and references (not
    // out of the component set). One that was inside another (`held`) is
    // neither top-level nor routed.
    void ForgetElement(HUDElement *element, bool held);
    void SortList(HUDElement::SiblingList &list, bool recursive);
    HUDElement::SiblingList &SiblingsOf(HUDElement *element);
    void RemoveRunningAction(HUDAction *action);
    // The deferred-stop list, each member marked as such.
    void DeferStop(HUDAction *action);
    bool CancelDeferredStop(HUDAction *action);
    void ClearDeferredStops();
    void RunTimers(float seconds);
    void RunActions(float seconds, uint32_t count);
    void UpdateListScrolling();
    HUDElement *FindFrontmost(Array<HUDElement *> const &candidates, Vector2 const &point, float factor,
                              bool sized) const;
    HUDElement *Resolve(HUDElement *hit, Vector2 const &point, float factor, int32_t &subElement,
                        int32_t &row) const;
    void DestroyAllElements();
    void DestroyAllActions();
    void DestroyAllTimers();
    // The slot of a sound index, made on demand; null when the bank has no
    // sound under it.
    SoundInfo *SoundSlot(uint32_t index);
    SoundInfo const *ExistingSoundSlot(uint32_t index) const;
    void UpdateSoundFades(float seconds);
    // Takes the component out of the first output that holds it, back to
    // the top level; false when no output holds it.
    bool UnrouteElement(HUDElement *element);
    // One output less holds the component.
    void RouteLeft(HUDElement const *element);
    // Input routing's steps (HUDTreeInput.cpp).
    void FilterKeyboard(INPDevice *input);
    void FilterMouse(INPDevice *input);
    void FilterJoypads(INPDevice *input);
    void FilterTouches(INPDevice *input);
    void RouteKeyboard();
    void RouteMouse(bool blocked);
    void RouteToReachable(HUDElement *element);
    void RouteToUnreachable(HUDElement *element, HUDElement *previousUnderCursor);
    void ReleasePress(HUDElement *element);
    void ClearPress();
    bool IsReachable(HUDElement const *element) const;
    void UpdateCursorShape(HUDElement const *element, bool reachable);
    void TypeIntoEdit(HUDElement *edit);
    void PressList(HUDElement *list);
    void DragListThumb(HUDElement *list);
    void TrackListFinger(HUDElement *list);
    void ReleaseList(HUDElement *list);
    void PressSlider(HUDElement *slider);
    void DragSlider(HUDElement *slider);
    bool ComputeRay(Vector2 const &point, Ray3 &ray) const;
    void AppendAction(HUDAction *action);
    // The message stage (HUDTreeInputMessages.cpp).
    void SendMappedMessage(InputEventMapping const &mapping, MessageManager *manager);
    void SendToUserModels(MessageManager *manager, GamePlayer *user, char const *name, float const *numbers,
                          uint32_t count);

    uint32_t iFlags = 0;
    // Components, actions and timers come and go one at a time, to any
    // number: their sets, tags and lists leave holes where objects left
    // (see SparseOrderedTable and SlotList).
    HUDTagTable<HUDElement> hElementTags;
    HUDTagTable<HUDAction> hActionTags;
    HUDTagTable<HUDTimer> hTimerTags;
    SparsePointerTable<HUDElement *> hElements;
    SparsePointerTable<HUDAction *> hActions;
    SparsePointerTable<HUDTimer *> hTimers;
    // Components in modal loops, the innermost last; each knows its slot, so
    // that entering and leaving look at no other.
    HUDElement::ModalList aModalStack;
    HUDElement::SiblingList aTopLevelElements;
    // While the action pass runs, the running list is frozen: stopped
    // actions leave a hole instead of moving the ones the pass has not
    // reached yet.
    HUDAction::RunningList aRunningActions;
    HUDAction::DeferredStopList aDeferredStopActions;
    bool bInActionPass = false;
    Array<InputEventMapping> aInputEventMappings;
    HUDElement *pHilightedElement = nullptr;
    HUDElement *pFocusedElement = nullptr;
    HUDElement *pClickedElement = nullptr;
    HUDElement *pPressedElement = nullptr;
    HUDElement *pPreviousFocusedElement = nullptr;
    HUDElement *pUnderCursorElement = nullptr;
    int32_t iUnderCursorSubElement = kSubElementNone;
    int32_t iUnderCursorSubElementParam = 0;
    Vector2 vCursorPosition{0.0f, 0.0f};
    Vector2 vPreviousCursorPosition{0.0f, 0.0f};
    uint8_t iCursorShape = kCursorShapeDefault;
    uint8_t iForcedCursorShape = kCursorShapeNone;
    bool bCursorVisible = true;
    bool bCursorInside = false;
    bool bCursorPositionChangedByScript = true;
    bool bInputEventFlag = false;
    GFXViewport oViewport;
    float fAspectRatio = 1.0f;
    float fAspectRatioInv = 1.0f;
    GFXFont *pDefaultFont = nullptr;
    GFXColor oDefaultTextShadowColor;
    HUDActionRef oDefaultOnClickAction;
    HUDActionRef oDefaultOnClickedAction;
    float fAnimTime = 0.0f;
    GamePlayer *pPlayer = nullptr;
    SoundBank *pSoundBank = nullptr;
    Array<SoundInfo> aSoundInfos;
    StringHashTable<HUDOutput *> hOutputs;
    // How many outputs hold each routed component: a component no output
    // holds is known as such without a look at the outputs.
    SparsePointerTable<uint32_t> hOutputRoutes;
    HUDInputState oInput;
};

} // namespace Tovarin::EngineCore
