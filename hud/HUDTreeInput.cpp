/*
 * Turns one update of keyboard, mouse, joypad and touch state into focus changes, text edits, list
 * and slider movement, and queued actions. The filters copy the devices into oInput and compare
 * with the previous state, so they must run before the routing that reads those edges. Routing hit
 * tests the cursor, changes components directly and collects actions, which run once both routes
 * are done; focus handlers follow. A mouse press lives across updates in pPressedElement and the
 * pressed part, row and drag anchor in oInput, which the list and slider functions read until the
 * button goes up.
 */
#include "hud/HUDTree.h"

#include "devices/INPDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Unicode.h"
#include "graphics/device/GFXDevice.h"
#include "hud/HUDElement.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using Key = INPDevice::Key;

// Key codes and code-page bytes both fit in 8 bits, so one size serves the tables indexed by key
// and the loop over bytes.
constexpr uint32_t kKeyCount = 256;
// Used both as a bit index into the button masks and as an index into aPressPositions.
constexpr uint8_t kMainButton = 0;
// The frame counter stops here instead of wrapping to 0. PressList also stores this value on
// purpose: a counter at 255 can no longer read 1, the one count at which a tap is armed.
constexpr uint8_t kMaxFramesSincePress = 255;
// A list coasting faster than this is stopped by a press instead of
// starting a tap; the finger's own speed below its floor counts as none.
constexpr float kCoastingVelocity = 0.000001f;
constexpr float kFingerVelocityFloor = 0.002f;
// Serves two measures in TrackListFinger: how far the scroll position is from where the press
// began, and how far the cursor moved vertically since the last update.
constexpr float kStillDistance = 0.01f;
constexpr float kRayLength = 100.0f;

// Zero has a sign of its own, so a finger velocity of 0 matches only a zero delta. The first real
// movement after a press therefore replaces the velocity instead of being averaged with 0.
float SignOf(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

bool IsListOrSlider(HUDElement const *element)
{
    // These are the kinds the hit test divides into sub-elements, so their cursor shape depends on
    // the part that is hit and not just on the component.
    return element->GetType() == HUDElement::kTypeList || element->GetType() == HUDElement::kTypeSlider;
}

// A point of a list's unit space (0 to 1) in HUD space.
Vector2 ListUnitToGlobal(HUDElement const *list, Vector2 const &unit)
{
    // Local space runs from -1 to 1 with 0 at the centre, so a unit point of (0.5, 1) becomes (0,
    // 1), the middle of the top edge.
    return list->LocalToGlobal(Vector2(unit.x * 2.0f - 1.0f, unit.y * 2.0f - 1.0f));
}

// The character of each character key of the 8-bit code page (77 to 111
// and 114), found once from the device's own table.
struct CharacterKeyTable
{
    uint8_t aBytes[kKeyCount] = {};
    CharacterKeyTable()
    {
        // Byte 0 is left out because a 0 in the table means that the key has no character. When
        // two bytes map to one key, the later, higher byte stays.
        for (uint32_t byte = 1; byte < kKeyCount; ++byte) {
            uint8_t const key = INPDevice::GetCharacterKey(uint8_t(byte));
            // Keys outside the character range stay 0 here; TypedByKey works out letters, digits
            // and space from their codes before it asks this table.
            if ((key >= INPDevice::kKeyFirstCharacter && key <= INPDevice::kKeyLastCharacter) ||
                key == INPDevice::kKeyPercent)
                aBytes[key] = uint8_t(byte);
        }
    }
};

uint8_t CodePageByteOfKey(uint32_t key)
{
    // Built on the first call and kept, so the 255 device lookups are not repeated for each key
    // typed.
    static CharacterKeyTable const table;
    return key < kKeyCount ? table.aBytes[key] : 0;
}

// The code page's euro sign; its other bytes above 0x7F that keys type are
// the same characters in Unicode.
constexpr uint8_t kCodePageEuro = 0x80;
// In a UTF-8 edit byte 0x80 becomes U+20AC, the three bytes E2 82 AC, while a byte such as 0xE9 is
// taken as U+00E9 and becomes C3 A9.
constexpr uint32_t kUnicodeEuro = 0x20AC;

// Inserts one code-page character; a UTF-8 edit gets it encoded, so its text
// stays valid UTF-8.
void InsertCodePageCharacter(HUDElement *edit, uint8_t byte)
{
    // Below 0x80 the code page and UTF-8 share the same single byte, so encoding is needed only
    // for higher bytes in a UTF-8 edit.
    if (byte < 0x80 || !edit->IsUTF8()) {
        edit->EditAddCharAfterCursor(char(byte));
        return;
    }
    // Four bytes is the longest UTF-8 sequence for one code point. There is no terminator, so the
    // count has to go along with the pointer.
    unsigned char bytes[4];
    uint32_t const count = Unicode::UCS4toUTF8(byte == kCodePageEuro ? kUnicodeEuro : byte, bytes);
    edit->EditAddCharAfterCursor(reinterpret_cast<char const *>(bytes), count);
}

// The letter, digit or space a key types in an ASCII edit; 0 for none.
uint8_t TypedByKey(uint32_t key, bool shift)
{
    // Relies on the letter keys being numbered from 0 in alphabetical order: key 2 gives 'c', or
    // 'C' with shift. The unsigned code needs no lower bound.
    if (key <= INPDevice::kKeyZ)
        return uint8_t((shift ? 'A' : 'a') + key);
    if (key >= INPDevice::kKey0 && key <= INPDevice::kKey9)
        return uint8_t('0' + key - INPDevice::kKey0);
    if (key >= INPDevice::kKeyNumPad0 && key <= INPDevice::kKeyNumPad9)
        return uint8_t('0' + key - INPDevice::kKeyNumPad0);
    if (key == INPDevice::kKeySpace)
        return ' ';
    // Shift is not looked at past the letters; a character key gives the one byte the table holds
    // for it, or 0.
    return CodePageByteOfKey(key);
}

// The cursor and deletion keys every edit shares; false for other keys.
bool EditByKey(HUDElement *edit, uint32_t key)
{
    // The result says that the key belongs to editing, not that the text or cursor changed.
    // Callers stop on true, so such a key is not typed as a character as well.
    switch (key) {
    case INPDevice::kKeyRight:
        edit->EditIncreaseCursorPos();
        return true;
    case INPDevice::kKeyLeft:
        edit->EditDecreaseCursorPos();
        return true;
    case INPDevice::kKeyHome:
        edit->EditSetCursorPos(0, false);
        return true;
    case INPDevice::kKeyEnd:
        edit->EditSetCursorPos(edit->GetEditText().GetLength(), false);
        return true;
    case INPDevice::kKeyDelete:
        edit->EditRemoveCharAfterCursor();
        return true;
    case INPDevice::kKeyBackspace:
        edit->EditRemoveCharBeforeCursor();
        return true;
    default:
        return false;
    }
}

// Keys that type nothing into a UTF-8 edit although they may carry a
// character: control, shift, arrows up and down, escape, return, page keys,
// tab and alt.
bool TypesNothingInUTF8(uint32_t key)
{
    // The first test is a range of codes, so it depends on how the keys are numbered: every key
    // from left control to the down arrow is caught by it.
    return (key >= INPDevice::kKeyLControl && key <= INPDevice::kKeyDown) || key == INPDevice::kKeyEscape ||
           key == INPDevice::kKeyReturn || key == INPDevice::kKeyPageUp || key == INPDevice::kKeyPageDown ||
           key == INPDevice::kKeyTab || key == INPDevice::kKeyLAlt || key == INPDevice::kKeyRAlt;
}

void TypeUTF8Event(HUDElement *edit, INPDevice::KeyboardEvent const &event)
{
    // Space is typed from its key code before the character is looked at, so it works even when
    // the event carries character 0.
    if (event.iKey == INPDevice::kKeySpace) {
        edit->EditAddCharAfterCursor(' ');
        return;
    }
    // The editing keys come first, so a backspace that also carries a character deletes and
    // inserts nothing. What is left is typed from the event's own character, which is why shift
    // plays no part here.
    if (EditByKey(edit, event.iKey) || TypesNothingInUTF8(event.iKey) || event.iCharacter == 0)
        return;
    // Half of a surrogate pair is no character of its own.
    if (event.iCharacter >= 0xD800 && event.iCharacter <= 0xDFFF)
        return;
    unsigned char bytes[4];
    uint32_t const count = Unicode::UCS4toUTF8(event.iCharacter, bytes);
    edit->EditAddCharAfterCursor(reinterpret_cast<char const *>(bytes), count);
}

void TypeASCIIEvent(HUDElement *edit, uint32_t key, bool shift)
{
    if (EditByKey(edit, key))
        return;
    // A result of 0 means the key types nothing, so no null character gets into the text.
    if (uint8_t const byte = TypedByKey(key, shift))
        InsertCodePageCharacter(edit, byte);
}

// The order in which keys pressed in one frame type when the device keeps
// no event queue: letters, digits, space, the character keys, then the
// editing keys.
struct PolledTypingOrder
{
    uint8_t aKeys[kKeyCount] = {};
    uint32_t iCount = 0;
    void Add(uint32_t first, uint32_t last)
    {
        // Both ends are included, and the room in aKeys is not checked, so all ranges together
        // must stay within kKeyCount entries.
        for (uint32_t key = first; key <= last; ++key)
            aKeys[iCount++] = uint8_t(key);
    }
    PolledTypingOrder()
    {
        Add(INPDevice::kKeyA, INPDevice::kKeyZ);
        // The digits have no entries of their own. TypeIntoEdit types them when it reaches this
        // space entry, just before the space itself.
        Add(INPDevice::kKeySpace, INPDevice::kKeySpace);
        // This call and the next four cover keys 77 to 111 and the percent key once each, with 98
        // moved to the end. A key listed twice would be typed twice for one press.
        Add(77, 97);
        Add(99, 106);
        Add(INPDevice::kKeyPercent, INPDevice::kKeyPercent);
        Add(107, 111);
        Add(98, 98);
    }
};

// Applied after all typed characters of the frame, so a backspace pressed together with a letter
// removes that letter. Home comes last and so wins over End when both are pressed.
constexpr uint8_t kPolledEditingKeys[] = {INPDevice::kKeyBackspace, INPDevice::kKeyDelete,
                                          INPDevice::kKeyLeft,      INPDevice::kKeyRight,
                                          INPDevice::kKeyEnd,       INPDevice::kKeyHome};

} // namespace

// The frame -------------------------------------------------------------------

void HUDTree::UpdateFromInput(bool blocked)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->WillShutdown())
        return;
    INPDevice *input = kernel->GetINPDevice();
    // Leaving here keeps the focus, the cursor shape and the input state as the last update left
    // them.
    if (input == nullptr || !input->IsInitialized()) {
        Log::Warning(LogCategory::kDebug, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    // Dropped before any routing, so a blocked or no longer focusable component receives no keys
    // this frame. The comparison further down still sees the change and runs its focus loss
    // handler.
    if (pFocusedElement != nullptr && (blocked || !pFocusedElement->IsFocusableInHierarchy()))
        pFocusedElement = nullptr;
    // Starts from the default each update because UpdateCursorShape returns without setting a
    // shape when nothing is pointed at.
    iCursorShape = kCursorShapeDefault;
    // A virtual mouse counts as inside without asking about the window. When this is false,
    // RouteMouse looks for no component at all.
    bCursorInside = input->IsVirtualMouseHandled() || input->IsMousePosInsideWindow();

    UpdateFromInput_Filters(input);
    UpdateFromInput_Common(blocked);

    // Compared once, after routing and its actions, so several focus changes in one update give a
    // single pair of handlers, the loss before the gain.
    if (pFocusedElement != pPreviousFocusedElement) {
        if (pPreviousFocusedElement != nullptr)
            CallAction(pPreviousFocusedElement->GetEventHandler(HUDElement::kEventHandlerOnLooseFocus));
        if (pFocusedElement != nullptr)
            CallAction(pFocusedElement->GetEventHandler(HUDElement::kEventHandlerOnGainFocus));
        pPreviousFocusedElement = pFocusedElement;
    }
    UpdateFromInput_Mapping();
}

// Filters: this frame's device state copied into the tree ----------------------

void HUDTree::UpdateFromInput_Filters(INPDevice *input)
{
    FilterKeyboard(input);
    FilterMouse(input);
    FilterJoypads(input);
    FilterTouches(input);
}

void HUDTree::FilterKeyboard(INPDevice *input)
{
    oInput.bKeyboardHandled = input->IsKeyboardHandled();
    // The key bits keep their old values in this case; UpdateFromInput_Common reads
    // bKeyboardHandled first and leaves them alone.
    if (!oInput.bKeyboardHandled)
        return;
    oInput.aKeyboardEvents.RemoveAll(false);
    // Takes the queue to its end and keeps the order, presses and releases alike. TypeIntoEdit
    // later skips the releases.
    if (input->IsKeyboardEventQueueHandled())
        while (INPDevice::KeyboardEvent const *event = input->PeekNextKeyboardEvent())
            oInput.aKeyboardEvents.Add(*event);
    // Every key code 0 to 255, 32 at a time: pressed when down now and not
    // before, released when down before and not now.
    for (unsigned int word = 0; word < BitField256::kWordCount; ++word) {
        // The old word must be read before it is overwritten at the end of the pass. With 0110
        // before and 0011 now, pressed becomes 0001 and released 0100.
        uint32_t const wasDown = oInput.oKeysDown.GetWord(word);
        uint32_t const down = input->GetKeyStateWord(word);
        oInput.oKeysPressed.SetWord(word, down & ~wasDown);
        oInput.oKeysReleased.SetWord(word, wasDown & ~down);
        oInput.oKeysDown.SetWord(word, down);
    }
}

void HUDTree::FilterMouse(INPDevice *input)
{
    oInput.bMouseHandled = input->IsMouseHandled() || input->IsVirtualMouseHandled();
    if (!oInput.bMouseHandled)
        return;
    vPreviousCursorPosition = vCursorPosition;
    vCursorPosition = ScreenToViewport(input->GetMousePos());
    bool const changed =
        vCursorPosition.x != vPreviousCursorPosition.x || vCursorPosition.y != vPreviousCursorPosition.y;
    // A position set by a script does not count as the user moving the cursor. The flag is cleared
    // right after, so it hides one change only.
    oInput.bCursorMoved = changed && !bCursorPositionChangedByScript;
    bCursorPositionChangedByScript = false;
    // Down is asked first, so it wins if the device reports both directions.
    oInput.iWheel = input->IsMouseWheelDown() ? -1 : (input->IsMouseWheelUp() ? 1 : 0);
    uint8_t down = 0;
    uint8_t pressed = 0;
    uint8_t released = 0;
    for (uint8_t b = 0; b < HUDInputState::kButtonCount; ++b) {
        uint8_t const bit = uint8_t(1u << b);
        bool const wasDown = (oInput.iButtonsDown & bit) != 0;
        // A button goes down only with the cursor inside, but always up.
        if ((wasDown || input->IsMousePosInsideWindow()) && input->IsMouseButtonDown(b)) {
            down |= bit;
            if (!wasDown) {
                pressed |= bit;
                // Kept until the next press of this button; UpdateListFingerTracking measures the
                // whole drag from this point.
                oInput.aPressPositions[b] = vCursorPosition;
            }
        } else if (wasDown) {
            released |= bit;
        }
    }
    // Stored after the loop because the loop reads iButtonsDown as the state of the previous
    // update.
    oInput.iButtonsDown = down;
    oInput.iButtonsPressed = pressed;
    oInput.iButtonsReleased = released;
}

void HUDTree::FilterJoypads(INPDevice *input)
{
    oInput.bJoypadHandled = input->IsJoypadHandled();
    if (!oInput.bJoypadHandled)
        return;
    bool const withCamera = pPlayer != nullptr && pPlayer->GetActiveCamera() != nullptr;
    for (uint32_t j = 0; j < HUDInputState::kJoypadCount; ++j) {
        HUDInputState::Joypad &pad = oInput.aJoypads[j];
        for (uint32_t k = 0; k < HUDInputState::kStickCount; ++k) {
            // The old value is saved before the device is read. The comparison is exact, with no
            // dead zone, so the smallest change counts as movement.
            pad.aPreviousSticks[k] = pad.aSticks[k];
            pad.aSticks[k] = input->GetJoypadStickAxis(j, k);
            pad.aStickMoved[k] =
                pad.aSticks[k].x != pad.aPreviousSticks[k].x || pad.aSticks[k].y != pad.aPreviousSticks[k].y;
        }
        for (uint32_t k = 0; k < HUDInputState::kMotionAxisCount; ++k) {
            pad.aPreviousAxes[k] = pad.aAxes[k];
            pad.aAxes[k] = input->GetJoypadAxis(j, k);
            pad.aAxisMoved[k] = pad.aAxes[k] != pad.aPreviousAxes[k];
        }
        pad.vPreviousIRPointer = pad.vIRPointer;
        pad.vIRPointer = input->GetJoypadIRPointerPos(j, 0);
        pad.bIRPointerMoved =
            pad.vIRPointer.x != pad.vPreviousIRPointer.x || pad.vIRPointer.y != pad.vPreviousIRPointer.y;
        // Cleared for each pad and then gathered over its points, so one changed point is enough
        // to set it.
        pad.bIRPointsChanged = false;
        for (uint32_t k = 0; k < HUDInputState::kIRPointCount; ++k) {
            pad.aPreviousIRPoints[k] = pad.aIRPoints[k];
            pad.aIRPoints[k] = input->GetJoypadIRPoint(j, 0, k);
            pad.bIRPointsChanged = pad.bIRPointsChanged || pad.aIRPoints[k] != pad.aPreviousIRPoints[k];
        }
        // The ray is renewed only when the pointer moved; otherwise the pad keeps the ray of its
        // last movement.
        if (pad.bIRPointerMoved && withCamera)
            ComputeRay(pad.vIRPointer, pad.oIRRay);
        pad.iPreviousButtons = pad.iButtons;
        for (uint32_t b = 0; b < HUDInputState::kJoypadButtonCount; ++b) {
            uint32_t const bit = 1u << b;
            // Sets or clears just this button's bit. The previous mask has to be copied before the
            // loop, since the bits change here one by one.
            pad.iButtons = input->IsJoypadButtonDown(j, b) ? (pad.iButtons | bit) : (pad.iButtons & ~bit);
            pad.aPreviousPressures[b] = pad.aPressures[b];
            pad.aPressures[b] = input->GetJoypadButtonPressure(j, b);
        }
    }
}

void HUDTree::FilterTouches(INPDevice *input)
{
    if (!input->IsMultiTouchHandled())
        return;
    uint32_t current = 0;
    uint32_t previous = 0;
    bool changed = false;
    for (uint8_t i = 0; i < HUDInputState::kTouchCount; ++i) {
        INPDevice::Touch const &touch = *input->GetTouchAt(i);
        INPDevice::Touch const &before = oInput.aPreviousTouches[i];
        oInput.aTouches[i] = touch;
        // A touch counts as active when iFirst is not 0.
        current += touch.iFirst != 0 ? 1 : 0;
        previous += before.iFirst != 0 ? 1 : 0;
        changed = changed || touch.iFirst != before.iFirst || touch.iSecond != before.iSecond ||
                  touch.vPosition.x != before.vPosition.x || touch.vPosition.y != before.vPosition.y;
    }
    // Begin and end concern the whole group of fingers: going from 0 to 2 touches begins a
    // sequence, from 2 to 1 is only a change, and from 1 to 0 ends it.
    oInput.bTouchSequenceBegins = current > 0 && previous == 0;
    oInput.bTouchSequenceEnds = previous > 0 && current == 0;
    oInput.bTouchSequenceChanged = changed;
    // Done after the comparison above, so that the next update compares against this one.
    for (uint32_t i = 0; i < HUDInputState::kTouchCount; ++i)
        oInput.aPreviousTouches[i] = oInput.aTouches[i];
}

// Common: components and actions -------------------------------------------------

void HUDTree::AppendAction(HUDAction *action)
{
    // Empty handler slots are dropped here, which lets callers pass on the result of
    // GetEventHandler or an action slot unchecked.
    if (action != nullptr)
        oInput.aActions.Add(action);
}

void HUDTree::UpdateFromInput_Common(bool blocked)
{
    oInput.aActions.RemoveAll(false);
    // The keyboard goes before the mouse, so keys pressed in the same frame as a click still reach
    // the component that had the focus before the click.
    if (oInput.bKeyboardHandled && pFocusedElement != nullptr)
        RouteKeyboard();
    if (oInput.bMouseHandled)
        RouteMouse(blocked);
    // Run only when both routes are finished, so no action runs halfway through routing that still
    // holds component pointers. The count is read again on each pass, so an action appended
    // meanwhile is run too.
    for (uint32_t i = 0; i < oInput.aActions.GetCount(); ++i)
        CallAction(oInput.aActions[i]);
}

void HUDTree::RouteKeyboard()
{
    // The caller has checked that there is a focused component; nothing below tests for null.
    HUDElement *focused = pFocusedElement;
    struct KeyHandler
    {
        uint8_t iKey;
        uint8_t iHandler;
    };
    static constexpr KeyHandler kArrows[] = {
        {INPDevice::kKeyUp, HUDElement::kEventHandlerOnKeyUp},
        {INPDevice::kKeyDown, HUDElement::kEventHandlerOnKeyDown},
        {INPDevice::kKeyRight, HUDElement::kEventHandlerOnKeyRight},
        {INPDevice::kKeyLeft, HUDElement::kEventHandlerOnKeyLeft},
    };
    for (KeyHandler const &arrow : kArrows)
        if (oInput.oKeysPressed.Get(arrow.iKey))
            AppendAction(focused->GetEventHandler(arrow.iHandler));
    uint8_t const type = focused->GetType();
    // Return queues the same slot that ReleasePress queues when a button is clicked with the
    // mouse.
    if (oInput.oKeysPressed.Get(INPDevice::kKeyReturn) &&
        (type == HUDElement::kTypeButton || type == HUDElement::kTypeEdit))
        AppendAction(focused->GetActionSlotB());
    if (type == HUDElement::kTypeEdit) {
        TypeIntoEdit(focused);
    } else if (type == HUDElement::kTypeList && focused->ListIsMouseScrollWheelEnabled()) {
        // The wheel scrolls the list that has the keyboard focus, wherever the cursor is, and only
        // while the keyboard is handled.
        if (oInput.iWheel == 1)
            focused->ListScrollUp();
        else if (oInput.iWheel == -1)
            focused->ListScrollDown();
    }
}

void HUDTree::TypeIntoEdit(HUDElement *edit)
{
    // Read from the key state at the end of the frame, so one shift state applies to every queued
    // event of this update.
    bool const shift =
        oInput.oKeysDown.Get(INPDevice::kKeyLShift) || oInput.oKeysDown.Get(INPDevice::kKeyRShift);
    INPDevice const *input = Kernel::GetInstance()->GetINPDevice();
    if (input != nullptr && input->IsKeyboardEventQueueHandled()) {
        for (uint32_t i = 0; i < oInput.aKeyboardEvents.GetCount(); ++i) {
            INPDevice::KeyboardEvent const &event = oInput.aKeyboardEvents[i];
            if (event.iPressed == 0)
                continue;
            if (edit->IsUTF8())
                TypeUTF8Event(edit, event);
            else
                TypeASCIIEvent(edit, event.iKey, shift);
        }
        return;
    }
    static PolledTypingOrder const order;
    for (uint32_t i = 0; i < order.iCount; ++i) {
        uint8_t const key = order.aKeys[i];
        // Each digit is typed at most once here even if its main and keypad keys went down
        // together, and the digits come in the order 0 to 9, not in the order of the presses.
        if (key == INPDevice::kKeySpace) {
            // A digit key and its keypad key type one digit between them.
            for (uint32_t digit = 0; digit < 10; ++digit)
                if (oInput.oKeysPressed.Get(INPDevice::kKey0 + digit) ||
                    oInput.oKeysPressed.Get(INPDevice::kKeyNumPad0 + digit))
                    InsertCodePageCharacter(edit, uint8_t('0' + digit));
        }
        if (oInput.oKeysPressed.Get(key))
            InsertCodePageCharacter(edit, TypedByKey(key, shift));
    }
    for (uint8_t key : kPolledEditingKeys)
        if (oInput.oKeysPressed.Get(key))
            EditByKey(edit, key);
}

// Mouse ----------------------------------------------------------------------------

bool HUDTree::IsReachable(HUDElement const *element) const
{
    if (element == nullptr || !element->IsFocusable() || !element->IsActive())
        return false;
    if (aModalStack.IsEmpty())
        return true;
    // Only the newest modal counts. With A and then B on the stack, a component inside A but not
    // inside B is out of reach; B itself and whatever is nested in it at any depth can be reached.
    HUDElement const *modal = aModalStack.GetLast();
    for (HUDElement const *e = element; e != nullptr; e = e->GetParent())
        if (e == modal)
            return true;
    return false;
}

void HUDTree::UpdateCursorShape(HUDElement const *element, bool reachable)
{
    // A forced shape wins over whatever is pointed at or pressed.
    if (iForcedCursorShape != kCursorShapeNone) {
        iCursorShape = iForcedCursorShape;
        return;
    }
    HUDElement const *pointed = nullptr;
    bool onPart = false;
    // While the button is held, the shape follows the pressed component and the part that was
    // grabbed, even after the cursor has left it.
    if (oInput.IsButtonDown(kMainButton) && pPressedElement != nullptr) {
        pointed = pPressedElement;
        onPart = oInput.iPressedSubElement != kSubElementNone;
    } else if (!oInput.IsButtonDown(kMainButton) && reachable) {
        pointed = element;
        // The item area below the last row gives row -1. It does not count as a part, so the
        // cursor stays default over the empty space of a list.
        onPart = iUnderCursorSubElement != kSubElementNone &&
                 !(iUnderCursorSubElement == kSubElementListItemArea && iUnderCursorSubElementParam == -1);
    }
    if (pointed == nullptr)
        return;
    if (IsListOrSlider(pointed))
        iCursorShape = onPart ? kCursorShapeHandPointing : kCursorShapeDefault;
    else if (pointed->GetType() == HUDElement::kTypeEdit)
        iCursorShape = kCursorShapeIBeam;
    else
        iCursorShape = kCursorShapeHandPointing;
}

void HUDTree::RouteMouse(bool blocked)
{
    // Computed every time, even for a cursor at rest, because the camera may have moved.
    if (pPlayer != nullptr && pPlayer->GetActiveCamera() != nullptr)
        ComputeRay(vCursorPosition, oInput.oMouseRay);
    // Must be saved before SetUnderCursorElement replaces it; RouteToUnreachable needs it to send
    // the leave handler.
    HUDElement *previousUnderCursor = pUnderCursorElement;
    int32_t subElement = kSubElementNone;
    int32_t row = -1;
    // A blocked or outside cursor finds null, which takes the unreachable path below, so releases,
    // leaves and running drags are still handled.
    HUDElement *element =
        !blocked && bCursorInside ? FindUnderCursorElement(vCursorPosition, subElement, row) : nullptr;
    SetUnderCursorElement(element, subElement, row);
    bool const reachable = IsReachable(element);
    UpdateCursorShape(element, reachable);
    // Counted before routing. The press sets the counter to 0, so the first update after it reads
    // 1, which is the moment TrackListFinger may arm a tap.
    if (pPressedElement != nullptr && oInput.iFramesSincePress < kMaxFramesSincePress)
        ++oInput.iFramesSincePress;
    if (reachable)
        RouteToReachable(element);
    else
        RouteToUnreachable(element, previousUnderCursor);
}

void HUDTree::ClearPress()
{
    // Focus and highlight are left alone, and so are the drag anchor, finger velocity and tap
    // flag; the press functions set the ones they use.
    pClickedElement = nullptr;
    pPressedElement = nullptr;
    oInput.iPressedSubElement = kSubElementNone;
    oInput.iPressedRow = -1;
    oInput.iFramesSincePress = 0;
}

void HUDTree::RouteToReachable(HUDElement *element)
{
    bool const down = oInput.IsButtonDown(kMainButton);
    // With the button up, the old component gets a leave and the new one an enter. While it is
    // held, returning to the pressed component sends only an enter, and moving onto another one
    // sends only a leave; ReleasePress makes up for that missing enter.
    if (pHilightedElement != element) {
        if (!down) {
            if (pHilightedElement != nullptr)
                AppendAction(pHilightedElement->GetEventHandler(HUDElement::kEventHandlerOnMouseLeave));
            AppendAction(element->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter));
        } else if (element == pPressedElement) {
            AppendAction(element->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter));
        } else if (pHilightedElement != nullptr) {
            AppendAction(pHilightedElement->GetEventHandler(HUDElement::kEventHandlerOnMouseLeave));
        }
    }
    if (oInput.WasButtonPressed(kMainButton)) {
        pFocusedElement = pClickedElement = pPressedElement = pHilightedElement = element;
        // Recorded before the switch, because PressList may raise the frame counter and
        // PressSlider may change the pressed part to the thumb.
        oInput.iPressedSubElement = iUnderCursorSubElement;
        oInput.iPressedRow = iUnderCursorSubElementParam;
        oInput.iFramesSincePress = 0;
        switch (element->GetType()) {
        case HUDElement::kTypeButton:
            AppendAction(element->GetActionSlotA());
            break;
        case HUDElement::kTypeEdit:
            element->EditSetCursorPos(element->EditFindNearestCursorPos(vCursorPosition), true);
            break;
        case HUDElement::kTypeList:
            PressList(element);
            break;
        case HUDElement::kTypeSlider:
            PressSlider(element);
            break;
        default:
            break;
        }
        return;
    }
    if (down) {
        // Holding the button pulls the focus back to the pressed component each update. If the
        // press began on nothing reachable, this is null and the focus is dropped.
        pFocusedElement = pClickedElement = pPressedElement;
        pHilightedElement = element;
        HUDElement *pressed = pPressedElement;
        if (pressed == nullptr)
            return;
        if (pressed->GetType() == HUDElement::kTypeList) {
            // The part that was pressed decides, not the part now under the cursor, so a thumb
            // drag goes on when the cursor slips off the bar.
            if (oInput.iPressedSubElement == kSubElementListScrollBarThumb)
                DragListThumb(pressed);
            else if (oInput.iPressedSubElement == kSubElementListItemArea &&
                     pressed->ListIsFingerScrollingEnabled())
                TrackListFinger(pressed);
        } else if (pressed->GetType() == HUDElement::kTypeSlider) {
            if (oInput.iPressedSubElement == kSubElementSliderThumb)
                DragSlider(pressed);
            else
                oInput.fDragAnchor = 0.0f;
        }
        return;
    }
    // Must come before ClearPress, which forgets the pressed component that ReleasePress works on.
    if (oInput.WasButtonReleased(kMainButton) && pPressedElement != nullptr)
        ReleasePress(element);
    ClearPress();
    pHilightedElement = element;
}

// The main button went up over a reachable component after a press.
void HUDTree::ReleasePress(HUDElement *element)
{
    HUDElement *pressed = pPressedElement;
    // The release has to happen over the button that was pressed; letting go over another
    // component cancels the click.
    if (pressed == element && element->GetType() == HUDElement::kTypeButton &&
        element->GetActionSlotB() != nullptr) {
        AppendAction(element->GetActionSlotB());
    } else if (pressed == element && element->GetType() == HUDElement::kTypeCheck) {
        // Only a check toggles: the bit means other things on other kinds.
        bool const wasChecked = element->CheckIsChecked();
        // Toggled now while the action only gets queued, so the action finds the new state. Slot A
        // goes with becoming checked, slot B with becoming unchecked.
        element->CheckSetChecked(!wasChecked);
        AppendAction(wasChecked ? element->GetActionSlotB() : element->GetActionSlotA());
    } else if (pressed->GetType() == HUDElement::kTypeList &&
               iUnderCursorSubElement == kSubElementListItemArea && pressed->ListIsFingerScrollingEnabled()) {
        ReleaseList(pressed);
    }
    // Sends the enter that was held back while the button was down over a component other than the
    // pressed one.
    if (element != pressed)
        AppendAction(element->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter));
}

void HUDTree::RouteToUnreachable(HUDElement *element, HUDElement *previousUnderCursor)
{
    bool const down = oInput.IsButtonDown(kMainButton);
    // While the button is held, only the pressed component is told that the cursor left it.
    if (pHilightedElement != nullptr && pHilightedElement != element &&
        (!down || pPressedElement == pHilightedElement))
        AppendAction(pHilightedElement->GetEventHandler(HUDElement::kEventHandlerOnMouseLeave));
    if (!down || oInput.WasButtonPressed(kMainButton)) {
        // A click on empty space drops the focus.
        if (down)
            pFocusedElement = nullptr;
        ClearPress();
        // Only thumbs are dragged out here. A finger scroll started in the item area pauses while
        // the cursor is over nothing reachable.
        pHilightedElement = nullptr;
    } else if (HUDElement *pressed = pPressedElement) {
        // A drag goes on outside the component.
        if (pressed->GetType() == HUDElement::kTypeList &&
            oInput.iPressedSubElement == kSubElementListScrollBarThumb)
            DragListThumb(pressed);
        else if (pressed->GetType() == HUDElement::kTypeSlider &&
                 oInput.iPressedSubElement == kSubElementSliderThumb)
            DragSlider(pressed);
    }
    if (oInput.WasButtonPressed(kMainButton))
        AppendAction(oDefaultOnClickAction.Get());
    else if (oInput.WasButtonReleased(kMainButton))
        AppendAction(oDefaultOnClickedAction.Get());
    // Also cleared during a drag, so coming back to the pressed component sends it an enter again.
    pHilightedElement = nullptr;
    // The component the cursor was over is left once, when the cursor is
    // no longer over it; hovering one that cannot be reached sends nothing.
    if (previousUnderCursor != nullptr && previousUnderCursor != element && previousUnderCursor->IsActive() &&
        !down) {
        HUDAction *leave = previousUnderCursor->GetEventHandler(HUDElement::kEventHandlerOnMouseLeave);
        // The leave of the highlighted component may already be queued above; the check stops the
        // same action from running twice.
        if (leave != nullptr && !oInput.aActions.Contains(leave))
            AppendAction(leave);
    }
}

// Lists -----------------------------------------------------------------------------

void HUDTree::PressList(HUDElement *list)
{
    switch (iUnderCursorSubElement) {
    case kSubElementListItemArea:
        if (list->ListIsFingerScrollingEnabled()) {
            oInput.bTapArmed = false;
            // In the item area the anchor is a scroll position; for the thumb below it is a
            // distance in HUD space. The pressed part tells which meaning holds.
            oInput.fDragAnchor = list->ListGetVScrollPos();
            oInput.fFingerVelocity = 0.0f;
            // Such a press only stops the list: with the counter at its limit no tap can be armed,
            // so letting go selects no row.
            if (list->ListGetVScrollVelocity() > kCoastingVelocity)
                oInput.iFramesSincePress = kMaxFramesSincePress;
        } else if (iUnderCursorSubElementParam >= 0 &&
                   list->ListToggleSelectItemAt(uint32_t(iUnderCursorSubElementParam))) {
            // Without finger scrolling the row is selected on the press itself, and the action
            // follows only if the list reports a change.
            AppendAction(list->GetActionSlotA());
        }
        break;
    case kSubElementListScrollBarThumb: {
        float const top = ListUnitToGlobal(list, list->ListGetVScrollBarForegroundMax()).y;
        float const bottom = ListUnitToGlobal(list, list->ListGetVScrollBarForegroundMin()).y;
        // The cursor's offset from the middle of the thumb. With the thumb from 0.2 to 0.6 and the
        // cursor at 0.5 it is 0.1, and keeping it stops the thumb from jumping when it is grabbed.
        oInput.fDragAnchor = vCursorPosition.y - (top + bottom) * 0.5f;
        break;
    }
    case kSubElementListScrollBarTopArrow:
        list->ListScrollUp();
        break;
    case kSubElementListScrollBarBottomArrow:
        list->ListScrollDown();
        break;
    default:
        break;
    }
    // Any press on the list ends its coasting. This has to come after the velocity test above,
    // which would otherwise find 0.
    list->ListSetVScrollVelocity(0.0f);
}

void HUDTree::DragListThumb(HUDElement *list)
{
    float const thumb = ListUnitToGlobal(list, list->ListGetVScrollBarForegroundMax()).y -
                        ListUnitToGlobal(list, list->ListGetVScrollBarForegroundMin()).y;
    // The lowest and highest places for the thumb's middle, half a thumb inside each end of the
    // track.
    float const bottom = ListUnitToGlobal(list, list->ListGetVScrollBarBackgroundMin()).y + thumb * 0.5f;
    float const top = ListUnitToGlobal(list, list->ListGetVScrollBarBackgroundMax()).y - thumb * 0.5f;
    // The cursor minus the anchor is the thumb's middle; at the top it gives 0, at the bottom the
    // full range. On a track from -1 to 1 with a thumb of 0.5, the middle moves between -0.75 and
    // 0.75, so a middle at 0 gives half the range.
    list->ListSetVScrollPos((top - vCursorPosition.y + oInput.fDragAnchor) * list->ListGetVScrollRange() *
                            Math::InvIfNotNull(top - bottom));
}

void HUDTree::UpdateListFingerTracking()
{
    HUDElement *list = pPressedElement;
    if (list == nullptr || list->GetType() != HUDElement::kTypeList)
        return;
    float const range = list->ListGetVScrollRange();
    // A list with practically nothing to scroll keeps its position and finger velocity unchanged.
    if (range <= kCoastingVelocity)
        return;
    float const height =
        list->LocalToGlobal(Vector2(1.0f, 1.0f)).y - list->LocalToGlobal(Vector2(-1.0f, -1.0f)).y;
    float const dy = vCursorPosition.y - oInput.aPressPositions[kMainButton].y;
    // The content that does not fit, in list heights: 50 rows of 0.1 make 5 heights, of which one
    // is visible and 4 are hidden.
    float const content = list->ListGetItemsHeight() * float(list->ListGetItemCount()) - 1.0f;
    // Built from the whole drag since the press, not from steps, so errors do not add up. With a
    // height of 0.8, a drag of 0.2, a range of 1 and 4 hidden heights, the list moves 0.25 / 4 =
    // 0.0625 from its anchor.
    float const position =
        dy * Math::InvIfNotNull(height) * range * Math::InvIfNotNull(content) + oInput.fDragAnchor;
    float const delta = position - list->ListGetVScrollTargetPos();
    // Movement in the same direction is averaged and a turn takes over at once: from a velocity of
    // 0.04, a delta of 0.02 gives 0.03, while a delta of -0.02 gives -0.02.
    if (SignOf(delta) == SignOf(oInput.fFingerVelocity))
        oInput.fFingerVelocity = (delta + oInput.fFingerVelocity) * 0.5f;
    else
        oInput.fFingerVelocity = delta;
    if (std::fabs(oInput.fFingerVelocity) < kFingerVelocityFloor)
        oInput.fFingerVelocity = 0.0f;
    list->ListSetVScrollPos(position);
}

// While the finger holds the list, a press that stays still on its row arms
// a tap; moving disarms it.
void HUDTree::TrackListFinger(HUDElement *list)
{
    // First, because the stillness test below reads the velocity and target position this sets.
    UpdateListFingerTracking();
    if (list->ListIsSelectionDisabled())
        return;
    bool const still = std::fabs(oInput.fFingerVelocity) < kCoastingVelocity &&
                       std::fabs(oInput.fDragAnchor - list->ListGetVScrollTargetPos()) < kStillDistance &&
                       std::fabs(vCursorPosition.y - vPreviousCursorPosition.y) < kStillDistance;
    bool const onPressedRow =
        iUnderCursorSubElementParam >= 0 && iUnderCursorSubElementParam == oInput.iPressedRow;
    // There is one chance to arm, on the first update after the press; a finger that is moving
    // then cannot become a tap later by stopping.
    if (!oInput.bTapArmed)
        oInput.bTapArmed = oInput.iFramesSincePress == 1 && still && onPressedRow;
    else if (oInput.iFramesSincePress > 1 && !still && onPressedRow)
        oInput.bTapArmed = false;
}

void HUDTree::ReleaseList(HUDElement *list)
{
    // Takes in the last movement, so the velocity handed to the list matches the moment of letting
    // go.
    UpdateListFingerTracking();
    // Without a tap the release is a throw, and the list goes on with the finger's velocity. With
    // one, the row under the cursor is toggled instead.
    if (!oInput.bTapArmed) {
        list->ListSetVScrollVelocity(oInput.fFingerVelocity);
        return;
    }
    if (iUnderCursorSubElementParam >= 0 &&
        list->ListToggleSelectItemAt(uint32_t(iUnderCursorSubElementParam)))
        AppendAction(list->GetActionSlotA());
}

// Sliders ----------------------------------------------------------------------------

void HUDTree::PressSlider(HUDElement *slider)
{
    // An anchor of 0 makes DragSlider place the middle of the thumb under the cursor.
    oInput.fDragAnchor = 0.0f;
    if (iUnderCursorSubElement == kSubElementSliderThumb)
        return;
    // A press beside the thumb moves it there and grabs it by its centre.
    iUnderCursorSubElement = kSubElementSliderThumb;
    // From here on the press counts as one on the thumb, so the following held updates continue it
    // through DragSlider.
    oInput.iPressedSubElement = kSubElementSliderThumb;
    oInput.iPressedRow = -1;
    DragSlider(slider);
}

void HUDTree::DragSlider(HUDElement *slider)
{
    float factor = 1.0f;
    Vector2 const p = FindElementSpaceMousePos(vCursorPosition, slider, factor);
    // From local space, -1 to 1, to unit space, 0 to 1, in which the thumb's corners are given.
    float const u = p.x * 0.5f + 0.5f;
    float const v = p.y * 0.5f + 0.5f;
    uint8_t const type = slider->SliderGetType();
    // The other progress types have no straight track to drag along, so their value stays as it
    // is.
    if (type > HUDElement::kProgressTypeTopToBottom)
        return;
    // Depends on the order of the type constants: the horizontal pair comes first, then the
    // vertical pair.
    bool const horizontal = type <= HUDElement::kProgressTypeRightToLeft;
    // The thumb the hit test finds and the renderer draws: as wide as the
    // slider is high on screen. A thumb as wide as the whole slider would
    // leave no track to drag along.
    float const thumb = factor * fAspectRatioInv;
    Vector2 const thumbMin = slider->SliderGetThumbMin(thumb);
    Vector2 const thumbMax = slider->SliderGetThumbMax(thumb);
    float const half = (horizontal ? thumbMax.x - thumbMin.x : thumbMax.y - thumbMin.y) * 0.5f;
    float const t = horizontal ? u : v;
    // The middle of the thumb can travel only from half a thumb after the start to half a thumb
    // before the end.
    float const lo = half;
    float const hi = 1.0f - half;
    float const minimum = slider->SliderGetRangeMin();
    float const maximum = slider->SliderGetRangeMax();
    // With a thumb of 0.2 the middle runs from 0.1 to 0.9. On a range of 0 to 100, a cursor at 0.3
    // gives k = 0.2 * 100 / 0.8 = 25, which means 25 from left to right and 75 from right to left.
    float const k = (oInput.fDragAnchor + t - lo) * (maximum - minimum) * Math::InvIfNotNull(hi - lo);
    bool const fromMinimum =
        type == HUDElement::kProgressTypeLeftToRight || type == HUDElement::kProgressTypeBottomToTop;
    float const value = Math::GetNearestInteger(fromMinimum ? minimum + k : maximum - k);
    int16_t const before = slider->SliderGetValue();
    // Far outside the slider the value is only clamped, never wrapped.
    slider->SliderSetValue(int32_t(Math::Clamp(value, -32768.0f, 32767.0f)));
    // Compares what the slider really holds after the set, so holding the thumb still, or pulling
    // on past the end, queues no action.
    if (slider->SliderGetValue() != before)
        AppendAction(slider->GetActionSlotB());
}

// Rays ----------------------------------------------------------------------------------

bool HUDTree::ComputeRay(Vector2 const &point, Ray3 &ray) const
{
    Object *camera = pPlayer != nullptr ? pPlayer->GetActiveCamera() : nullptr;
    ObjectCameraAttributes const *attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // The ray is left untouched here, so the caller's earlier ray stays in place.
    if (attributes == nullptr)
        return false;
    // A point outside the viewport gives the ray through the nearest point on its edge.
    float x = Math::Clamp(point.x, -1.0f, 1.0f);
    float y = Math::Clamp(point.y, -1.0f, 1.0f);
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    // Turns the point to match the rotated viewport: (0.5, 0.2) becomes (-0.2, 0.5) at -90 and
    // (0.2, -0.5) at 90. The temporary is needed because y is overwritten before x is set. Without
    // a device, or at another angle, the point stays as it is.
    switch (device != nullptr ? device->GetViewportRotation() : 0) {
    case -90: {
        float const turned = -y;
        y = x;
        x = turned;
        break;
    }
    case 90: {
        float const turned = y;
        y = -x;
        x = turned;
        break;
    }
    case 180:
        x = -x;
        y = -y;
        break;
    default:
        break;
    }
    float const nearDistance = attributes->GetClipMin();
    Vector3 onNearPlane;
    attributes->UnProjectPoint(onNearPlane, Vector3(x, y, -nearDistance));
    Vector3 const origin = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    Vector3 const direction = (onNearPlane - origin).Normalized();
    // The ray starts at the near clip distance from the camera, measured along its own direction,
    // and not at the camera itself.
    ray = Ray3(origin + direction * nearDistance, direction, kRayLength);
    return true;
}

} // namespace Tovarin::EngineCore
