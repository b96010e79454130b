/*
 * Turns the platform's keyboard, mouse and cursor state, plus mouse and touch input handed in by a
 * host program, into the state that the getters return. A window and running platform events must
 * exist before the Enable calls can open a device. Each Update polls the platform first and drains
 * the host's mouse queue last, so a host move replaces the polled cursor. With an opened keyboard,
 * records are translated and queued, and a key's state follows as PeekNextKeyboardEvent takes its
 * event; otherwise states are polled directly. Window pointers and the events flag live in the
 * process-wide INPBackend, states and queues in the device.
 */
#include "devices/INPDevice.h"
#include "devices/INPBackend.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "platform/input/InputSystem.h"

#include <cmath>

namespace Tovarin::EngineCore {

using Platform::InputSystem;

namespace {

// Keys found by their position on the keyboard, whatever the layout; the
// keypad's keys also type their character.
struct FixedKey
{
    // Extended keys carry bit 0x80 on top of the base code: left Control is 0x1D, right Control
    // 0x1D + 0x80 = 0x9D.
    uint8_t iScanCode;
    uint8_t iKey;
    uint16_t iCharacter;
};

// The bare numbers 44 to 55 run from kKeyF1 to kKeyF12, and 66 to 75 from kKeyNumPad0 to
// kKeyNumPad9. No scan code and no key code may appear twice, because the table is searched in
// both directions and the first match wins.
constexpr FixedKey kFixedKeys[] = {
    {0x1D, INPDevice::kKeyLControl, 0},
    {0x9D, INPDevice::kKeyRControl, 0},
    {0x2A, INPDevice::kKeyLShift, 0},
    {0x36, INPDevice::kKeyRShift, 0},
    {0xC8, INPDevice::kKeyUp, 0},
    {0xD0, INPDevice::kKeyDown, 0},
    {0xCD, INPDevice::kKeyRight, 0},
    {0xCB, INPDevice::kKeyLeft, 0},
    {0x01, INPDevice::kKeyEscape, 0},
    {0x1C, INPDevice::kKeyReturn, 0},
    {0x39, INPDevice::kKeySpace, 0},
    {0xC9, INPDevice::kKeyPageUp, 0},
    {0xD1, INPDevice::kKeyPageDown, 0},
    {0xC7, INPDevice::kKeyHome, 0},
    {0xCF, INPDevice::kKeyEnd, 0},
    {0xD2, INPDevice::kKeyInsert, 0},
    {0xD3, INPDevice::kKeyDelete, 0},
    {0x0F, INPDevice::kKeyTab, 0},
    {0x3B, 44, 0},
    {0x3C, 45, 0},
    {0x3D, 46, 0},
    {0x3E, 47, 0},
    {0x3F, 48, 0},
    {0x40, 49, 0},
    {0x41, 50, 0},
    {0x42, 51, 0},
    {0x43, 52, 0},
    {0x44, 53, 0},
    {0x57, 54, 0},
    {0x58, 55, 0},
    {0x52, 66, '0'},
    {0x4F, 67, '1'},
    {0x50, 68, '2'},
    {0x51, 69, '3'},
    {0x4B, 70, '4'},
    {0x4C, 71, '5'},
    {0x4D, 72, '6'},
    {0x47, 73, '7'},
    {0x48, 74, '8'},
    {0x49, 75, '9'},
    {0x0E, INPDevice::kKeyBackspace, 0},
    {0x38, INPDevice::kKeyLAlt, 0},
    {0xB8, INPDevice::kKeyRAlt, 0},
    {0x37, INPDevice::kKeyNumPadMultiply, '*'},
    {0x4E, INPDevice::kKeyNumPadAdd, '+'},
    {0x4A, INPDevice::kKeyNumPadSubtract, '-'},
    {0xB5, INPDevice::kKeyNumPadDivide, '/'},
    {0x53, INPDevice::kKeyNumPadDecimal, '.'},
};

FixedKey const *FindFixedKey(uint8_t scanCode)
{
    for (FixedKey const &fixed : kFixedKeys) {
        if (fixed.iScanCode == scanCode)
            return &fixed;
    }
    return nullptr;
}

// The reverse search, for polling: it starts from a key code and yields the scan code to ask the
// platform about. Null means the key has no fixed position and must be found through its
// character.
FixedKey const *FindFixedKeyOfCode(uint32_t key)
{
    for (FixedKey const &fixed : kFixedKeys) {
        if (fixed.iKey == key)
            return &fixed;
    }
    return nullptr;
}

// The characters of codes 77 to 111, in code order (bytes of the 8-bit
// code page: 0x80 is the euro sign, 0xE8 to 0xF9 accented letters).
constexpr uint8_t kCharacterKeys[] = {
    ',', '!',  ':', ';',  '<', '=', '>', '?', '@',  '[', ']', '{', '}',  '(',  ')',  '_',  '.',  '#',
    '/', '\\', '$', 0x80, '&', '-', '+', '*', '\'', '`', '"', '|', 0xE8, 0xE9, 0xE0, 0xE7, 0xF9,
};
// Both directions convert by adding or subtracting 77, so the table needs exactly 111 - 77 + 1 =
// 35 entries; one too few would let CharacterOfKey read past its end.
static_assert(sizeof(kCharacterKeys) == INPDevice::kKeyLastCharacter - INPDevice::kKeyFirstCharacter + 1);

// The characters of the code page's bytes 0x80 to 0x9F (0 where the code
// page has none); the other bytes are the same characters in Unicode.
constexpr uint16_t kCodePageHighCharacters[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character of a code-page byte as a UTF-16 code unit; 0 for the bytes
// the code page leaves empty.
uint16_t CodePageCharacter(uint8_t byte)
{
    constexpr uint8_t kFirstHighByte = 0x80;
    constexpr uint8_t kLastHighByte = 0x9F;
    // Byte 0x80 takes entry 0 and becomes 0x20AC, 0x81 becomes 0, and 0xE9 lies outside the range
    // and passes through unchanged.
    if (byte >= kFirstHighByte && byte <= kLastHighByte)
        return kCodePageHighCharacters[byte - kFirstHighByte];
    return byte;
}

// The character a character key types, 0 for other codes.
uint8_t CharacterOfKey(uint32_t key)
{
    if (key >= INPDevice::kKey0 && key <= INPDevice::kKey9)
        return uint8_t('0' + (key - INPDevice::kKey0));
    // Code 80, for example, is entry 80 - 77 = 3, the semicolon.
    if (key >= INPDevice::kKeyFirstCharacter && key <= INPDevice::kKeyLastCharacter)
        return kCharacterKeys[key - INPDevice::kKeyFirstCharacter];
    if (key == INPDevice::kKeyPercent)
        return '%';
    return 0;
}

constexpr uint8_t kLeftShiftScanCode = 0x2A;
constexpr uint8_t kRightShiftScanCode = 0x36;
constexpr uint8_t kLeftControlScanCode = 0x1D;
constexpr uint8_t kRightControlScanCode = 0x9D;
constexpr uint8_t kLeftAltScanCode = 0x38;
constexpr uint8_t kRightAltScanCode = 0xB8;

// Left and right keys count as one modifier, since the mask compared in PollKeys has a single bit
// for each pair.
bool EitherDown(uint8_t left, uint8_t right)
{
    return InputSystem::IsScanCodeDown(left) || InputSystem::IsScanCodeDown(right);
}

// The cast is unchecked: whatever SetWindow stored must be an SDL_Window or null, and null stays
// null.
SDL_Window *Window() { return static_cast<SDL_Window *>(INPBackend::Get().pWindow); }

} // namespace

INPBackend &INPBackend::Get()
{
    // Built on the first call and shared by every INPDevice. The language makes that construction
    // thread-safe, but not later access to the fields.
    static INPBackend backend;
    return backend;
}

// ---------------------------------------------------------------------------
// Life cycle

INPDevice::INPDevice()
{
    oMouseEvents.Create(kEventQueueSize);
    oKeyboardEvents.Create(kEventQueueSize);
    ResetJoypads(true, true);
    if (!bInitialized)
        Init();
}

INPDevice::~INPDevice()
{
    if (bInitialized)
        Shutdown();
}

bool INPDevice::Init()
{
    if (bInitialized)
        return true;
    ReleaseJoypadDevices();
    INPBackend &backend = INPBackend::Get();
    // A failed start is only logged and Init still succeeds. The Enable calls then open nothing,
    // and keys are read by PollKeys instead of from records.
    if (!backend.bEventsStarted) {
        backend.bEventsStarted = InputSystem::Start();
        if (!backend.bEventsStarted)
            Log::Warning(LogCategory::kNone,
                         "DirectInput not found : mouse wheel and legacy joypad support disabled");
    }
    bInitialized = true;
    return true;
}

bool INPDevice::Shutdown()
{
    // The devices close while the platform's events still run, the same state in which the Enable
    // calls open them. The flag tested below pairs one Stop with one successful Start, even if
    // Shutdown runs again.
    DisableKeyboardHandling();
    DisableMouseHandling();
    DisableJoypadHandling();
    INPBackend &backend = INPBackend::Get();
    if (backend.bEventsStarted) {
        InputSystem::Stop();
        backend.bEventsStarted = false;
    }
    return true;
}

// Forgets held buttons, key states and queued key events. The cursor position, the virtual mouse
// and queued host mouse events are kept.
bool INPDevice::Reset()
{
    oMouseButtons.SetBits(0);
    oKeyStates.SetAll(false);
    oKeyboardEvents.Empty();
    return false;
}

// Only stores the pointer: devices already open stay on their former window until the Enable calls
// run again and notice the difference.
void INPDevice::SetWindow(void *window) { INPBackend::Get().pWindow = window; }

void *INPDevice::GetWindow() { return INPBackend::Get().pWindow; }

bool INPDevice::EnableKeyboardHandling()
{
    INPBackend &backend = INPBackend::Get();
    // A keyboard opened for another window follows the new one.
    bool const opened = InputSystem::HasKeyboard() && backend.pKeyboardWindow == backend.pWindow;
    if (backend.pWindow != nullptr && backend.bEventsStarted && !opened) {
        if (InputSystem::OpenKeyboard(Window())) {
            backend.pKeyboardWindow = backend.pWindow;
            InputSystem::StartTextInput();
        } else {
            // Also closes a keyboard left open for a former window. With the recorded window
            // cleared, the next Enable call tries again.
            InputSystem::CloseKeyboard();
            backend.pKeyboardWindow = nullptr;
            Log::Warning(LogCategory::kNone,
                         "Unable to handle keyboard with DirectInput (CreateDeviceEx failed)");
        }
    }
    // Set even when no keyboard could be opened, because PollKeys can still supply the states. The
    // event queue is switched on only when there are records to fill it.
    bKeyboardHandled = true;
    bKeyboardEventQueueHandled = InputSystem::HasKeyboard();
    return true;
}

void INPDevice::DisableKeyboardHandling()
{
    InputSystem::CloseKeyboard();
    INPBackend::Get().pKeyboardWindow = nullptr;
    bKeyboardHandled = false;
    bKeyboardEventQueueHandled = false;
}

bool INPDevice::EnableMouseHandling()
{
    INPBackend &backend = INPBackend::Get();
    bool const opened = InputSystem::HasMouse() && backend.pMouseWindow == backend.pWindow;
    if (backend.pWindow != nullptr && backend.bEventsStarted && !opened) {
        if (InputSystem::OpenMouse(Window())) {
            backend.pMouseWindow = backend.pWindow;
        } else {
            InputSystem::CloseMouse();
            backend.pMouseWindow = nullptr;
            Log::Warning(LogCategory::kNone, "Unable to handle mouse with DirectInput");
        }
        // Refreshed only after an attempt to open; a call that finds the mouse already open keeps
        // the earlier value.
        bMouseWheelAvailable = InputSystem::HasMouse();
    }
    // Set without an opened mouse too: UpdateCursor reads position and buttons without one, and
    // only the wheel needs it.
    bMouseHandled = true;
    return true;
}

void INPDevice::DisableMouseHandling()
{
    InputSystem::CloseMouse();
    INPBackend::Get().pMouseWindow = nullptr;
    bMouseHandled = false;
}

// ---------------------------------------------------------------------------
// The frame

void INPDevice::Update()
{
    // A wheel turn lasts one frame. The flags are cleared here because UpdateWheel can return
    // early without touching them.
    bWheelUp = false;
    bWheelDown = false;
    if (bJoypadHandled)
        UpdateJoypads();
    UpdateWheel();
    UpdateCursor();
    UpdateKeyboard();
    DrainMouseEvents();
    // Lets each key change once more before the next Update. A press and release queued together
    // therefore show as down in one frame and up in a later one.
    oFrameEvents.SetAll(false);
}

bool INPDevice::WindowHasFocus() const { return InputSystem::HasKeyboardFocus(Window()); }

void INPDevice::UpdateWheel()
{
    if (!InputSystem::HasMouse() || !bMouseWheelAvailable || !WindowHasFocus())
        return;
    int32_t const motion = InputSystem::ReadWheel();
    bWheelUp = motion > 0;
    bWheelDown = motion < 0;
}

void INPDevice::UpdateCursor()
{
    if (!bMouseHandled || Window() == nullptr)
        return;
    InputSystem::Cursor cursor;
    if (InputSystem::GetCursor(Window(), cursor)) {
        // Maps pixels to -1 at the left edge and 1 at the right: with iLeft 100 and iWidth 800, a
        // cursor at 300 gives 200 / 800 * 2 - 1 = -0.5.
        float const x =
            float(cursor.iX - cursor.iLeft) * Math::InvIfNotNull(float(cursor.iWidth)) * 2.0f - 1.0f;
        // Flipped, since pixels count downwards and the viewport upwards: 150 pixels below the top
        // of a 600-pixel area gives (1 - 0.25) * 2 - 1 = 0.5.
        float const y =
            (1.0f - float(cursor.iY - cursor.iTop) * Math::InvIfNotNull(float(cursor.iHeight))) * 2.0f - 1.0f;
        vMousePos = RotateCursor(Vector2(x, y), iViewportRotation);
        // Tested on the raw pixels, so the viewport's rotation has no influence; positions on the
        // edges count as inside.
        bMouseInsideWindow = cursor.iLeft <= cursor.iX && cursor.iX <= cursor.iLeft + cursor.iWidth &&
                             cursor.iTop <= cursor.iY && cursor.iY <= cursor.iTop + cursor.iHeight;
    } else {
        bMouseInsideWindow = false;
    }
    // The position is still followed without focus, but buttons are released so that none stays
    // held after the player switches away.
    if (!WindowHasFocus()) {
        oMouseButtons.SetBits(0);
        return;
    }
    uint32_t const held = InputSystem::GetMouseButtons();
    for (uint32_t i = 0; i < InputSystem::kButtonCount; ++i)
        oMouseButtons.Set(i, (held >> i & 1) != 0);
}

void INPDevice::UpdateKeyboard()
{
    if (!bKeyboardHandled || !WindowHasFocus()) {
        INPBackend::Get().bDropNextBatch = true;
        return;
    }
    if (InputSystem::HasKeyboard())
        ReadKeyRecords();
    else
        PollKeys();
}

void INPDevice::ReadKeyRecords()
{
    InputSystem::KeyRecord records[InputSystem::kKeyRecordCapacity];
    uint32_t const count = InputSystem::ReadKeyRecords(records, InputSystem::kKeyRecordCapacity);
    INPBackend &backend = INPBackend::Get();
    // Keys typed while the window had no focus are not the game's.
    if (count == 0 || backend.bDropNextBatch) {
        // An empty read clears the flag as well, so at most the first read after focus returns is
        // discarded.
        backend.bDropNextBatch = false;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        KeyboardEvent event;
        if (!TranslateKeyboardEvents(records[i].iScanCode, records[i].cLetter, records[i].iCharacter,
                                     event.iKey, event.iCharacter))
            continue;
        event.iPressed = records[i].bPressed ? KeyboardEvent::kPressed : 0;
        PushKeyboardEvent(&event);
    }
}

void INPDevice::PollKeys()
{
    uint32_t held = 0;
    if (EitherDown(kLeftShiftScanCode, kRightShiftScanCode))
        held |= InputSystem::kModifierShift;
    if (EitherDown(kLeftControlScanCode, kRightControlScanCode))
        held |= InputSystem::kModifierControl;
    if (EitherDown(kLeftAltScanCode, kRightAltScanCode))
        held |= InputSystem::kModifierAlt;
    // Writes all 256 states on each poll, so one set through __SetKeyState lasts only until the
    // next. Codes with neither a position nor a character, such as kKeyMenu, read up.
    for (uint32_t key = 0; key < 256; ++key) {
        bool down = false;
        if (key <= kKeyZ) {
            down = InputSystem::IsLetterDown(char('A' + key));
        } else if (FixedKey const *fixed = FindFixedKeyOfCode(key)) {
            down = InputSystem::IsScanCodeDown(fixed->iScanCode);
        } else if (uint8_t const character = CharacterOfKey(key)) {
            // The layout's key for the character, held with exactly the
            // modifiers that type it: '!' is Shift and its key, and reads
            // up once Control is held as well.
            uint8_t scanCode = 0;
            uint32_t modifiers = 0;
            // The lookup must run first, as it fills the scan code and modifiers that the rest of
            // the condition tests.
            down = InputSystem::FindKeyOfCharacter(CodePageCharacter(character), scanCode, modifiers) &&
                   modifiers == held && InputSystem::IsScanCodeDown(scanCode);
        }
        oKeyStates.Set(key, down);
    }
}

void INPDevice::DrainMouseEvents()
{
    while (MouseEvent const *event = oMouseEvents.GetFirst()) {
        // Copied before the pop, because the pointer refers to an element of the queue.
        MouseEvent const taken = *event;
        oMouseEvents.PopFirst();
        switch (taken.iType) {
        case MouseEvent::kMove:
            vMousePos = Vector2(taken.fX, taken.fY);
            continue;
        case MouseEvent::kWheel:
            // With several wheel events in one frame the last one decides; only the vertical
            // delta's sign counts.
            bWheelUp = taken.fY > 0.0f;
            bWheelDown = taken.fY < 0.0f;
            continue;
        case MouseEvent::kButtonDown:
        case MouseEvent::kButtonUp:
            if (taken.iButton < 8)
                oMouseButtons.Set(taken.iButton, taken.iType == MouseEvent::kButtonDown);
            // A button event ends the drain, so a queued down and up are seen in separate frames
            // instead of cancelling out. Given move, down, up, this update takes the first two and
            // the next one takes the up.
            return;
        default:
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Keyboard

bool INPDevice::TranslateKeyboardEvents(uint8_t scanCode, char letter, uint16_t typed, uint8_t &key,
                                        uint16_t &character)
{
    key = kKeyNone;
    character = 0;
    // Position wins over layout: the function returns here with the table's character, and the
    // record's own letter and typed character are not looked at.
    if (FixedKey const *fixed = FindFixedKey(scanCode)) {
        key = fixed->iKey;
        character = fixed->iCharacter;
        return true;
    }
    bool result = false;
    if (letter >= 'A' && letter <= 'Z') {
        key = uint8_t(kKeyA + (letter - 'A'));
        result = true;
    }
    if (typed != 0) {
        character = typed;
        result = true;
        // A character with its own code replaces the letter's key: E typing the euro sign becomes
        // byte 0x80 and code 77 + 21 = 98 instead of 4. A plain 'a' has no such code, so the key
        // stays kKeyA. A character with neither is still reported, with kKeyNone.
        uint8_t byte = 0;
        if (GetCodePageByte(typed, byte) && GetCharacterKey(byte) != kKeyNone)
            key = GetCharacterKey(byte);
    }
    return result;
}

// Digits here map to the main row, '0' to 56; keypad digits are settled earlier by scan code and
// keep 66 to 75. Letters return kKeyNone, as their codes come from the record's letter.
uint8_t INPDevice::GetCharacterKey(uint8_t character)
{
    if (character == ' ')
        return kKeySpace;
    if (character >= '0' && character <= '9')
        return uint8_t(kKey0 + (character - '0'));
    if (character == '%')
        return kKeyPercent;
    for (uint32_t i = 0; i < sizeof(kCharacterKeys); ++i) {
        if (kCharacterKeys[i] == character)
            return uint8_t(kKeyFirstCharacter + i);
    }
    return kKeyNone;
}

bool INPDevice::GetCodePageByte(uint16_t character, uint8_t &byte)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        byte = uint8_t(character);
        return true;
    }
    // The reverse of CodePageCharacter for the high bytes: 0x0153 is found at entry 28 and gives
    // 0x80 + 28 = 0x9C.
    for (uint32_t i = 0; i < 32; ++i) {
        if (kCodePageHighCharacters[i] != 0 && kCodePageHighCharacters[i] == character) {
            byte = uint8_t(0x80 + i);
            return true;
        }
    }
    return false;
}

bool INPDevice::IsKeyDown(Key key) const { return bKeyboardHandled && oKeyStates.Get(key); }

bool INPDevice::PushKeyboardEvent(KeyboardEvent const *event)
{
    return event != nullptr && oKeyboardEvents.PushBack(*event);
}

// Despite the name, a returned event is removed from the queue. kKeyNone counts as a key too, so
// two characters without a code arrive in different frames. The result points to a member that the
// next successful call overwrites, so callers must copy what they want to keep.
INPDevice::KeyboardEvent const *INPDevice::PeekNextKeyboardEvent()
{
    if (!bKeyboardEventQueueHandled)
        return nullptr;
    KeyboardEvent const *oldest = oKeyboardEvents.GetFirst();
    // A key changes at most once a frame: its second event, and all behind
    // it, wait for the next one.
    if (oldest == nullptr || oFrameEvents.Get(oldest->iKey))
        return nullptr;
    oKeyStates.Set(oldest->iKey, oldest->iPressed != 0);
    oFrameEvents.Set(oldest->iKey, true);
    oCurrentKeyboardEvent = *oldest;
    oKeyboardEvents.PopFirst();
    return &oCurrentKeyboardEvent;
}

// ---------------------------------------------------------------------------
// Mouse

bool INPDevice::IsMouseButtonDown(uint8_t button) const
{
    if (button >= 8)
        return false;
    // The virtual mouse replaces the real one completely; the two button sets are not combined.
    return bVirtualMouseHandled ? oVirtualMouseButtons.Get(button) : oMouseButtons.Get(button);
}

void INPDevice::SetVirtualMouseButtonState(uint8_t button, bool down)
{
    if (button < 8)
        oVirtualMouseButtons.Set(button, down);
}

void INPDevice::SetMousePos(Vector2 const &position)
{
    SDL_Window *window = Window();
    InputSystem::Cursor cursor;
    if (!bMouseHandled || window == nullptr || !WindowHasFocus() || !InputSystem::GetCursor(window, cursor))
        return;
    vMousePos = RotateCursor(position, iViewportRotation);
    // The client area, not the whole window with its frame: a point given
    // in the viewport lands on the same pixel that reads back as it.
    int32_t const x = int32_t((vMousePos.x * 0.5f + 0.5f) * float(cursor.iWidth));
    // Undoes the scaling of UpdateCursor, measured from the client area's corner: y = 0.5 in a
    // height of 600 gives (1 - 0.75) * 600 = 150.
    int32_t const y = int32_t((1.0f - (vMousePos.y * 0.5f + 0.5f)) * float(cursor.iHeight));
    InputSystem::MoveCursor(window, x, y);
}

// With y upwards, 90 is a counter-clockwise quarter turn: (1, 0) becomes (0, 1). Equivalent angles
// such as 270 are not recognised and leave the point as it is.
Vector2 INPDevice::RotateCursor(Vector2 const &point, int16_t degrees)
{
    switch (degrees) {
    case -90:
        return Vector2(point.y, -point.x);
    case 90:
        return Vector2(-point.y, point.x);
    case 180:
        return Vector2(-point.x, -point.y);
    default:
        return point;
    }
}

// Same turns as RotateCursor, but angles a full turn apart are accepted: 450, 90 and -270 share a
// case.
Vector2 INPDevice::RotateHostPoint(Vector2 const &point, int16_t degrees)
{
    switch (degrees) {
    case 90:
    case 450:
    case -270:
        return Vector2(-point.y, point.x);
    case 180:
    case 540:
    case -180:
        return Vector2(-point.x, -point.y);
    case 270:
    case -90:
    case -450:
        return Vector2(point.y, -point.x);
    default:
        return point;
    }
}

void INPDevice::ExternalSetMousePos(Vector2 const &position)
{
    // Checked before anything changes, so a move that cannot be queued does not alter the inside
    // flag either. For an accepted move the flag changes at once, while the position waits for the
    // next Update.
    if (oMouseEvents.IsFull())
        return;
    Vector2 const turned = RotateHostPoint(position, iViewportRotation);
    bMouseInsideWindow = std::fabs(turned.x) <= 1.0f && std::fabs(turned.y) <= 1.0f;
    MouseEvent event;
    event.iType = MouseEvent::kMove;
    event.fX = turned.x;
    event.fY = turned.y;
    oMouseEvents.PushBack(event);
}

void INPDevice::ExternalSetMouseButtonState(uint8_t button, bool down)
{
    MouseEvent event;
    event.iType = down ? MouseEvent::kButtonDown : MouseEvent::kButtonUp;
    // Stored unchecked; DrainMouseEvents ignores numbers from 8 up when it applies the event.
    event.iButton = button;
    oMouseEvents.PushBack(event);
}

void INPDevice::ExternalSetMouseWheelDelta(float dx, float dy)
{
    MouseEvent event;
    event.iType = MouseEvent::kWheel;
    event.fX = dx;
    event.fY = dy;
    oMouseEvents.PushBack(event);
}

// Touches bypass the event queue and are visible through GetTouchAt at once. Note the parameter
// order: second comes before first, and first is the value that marks the touch as active.
void INPDevice::ExternalSetTouchState(uint8_t index, uint8_t second, uint8_t first, Vector2 const &position)
{
    if (index >= kTouchCount)
        return;
    aTouches[index].iFirst = first;
    aTouches[index].iSecond = second;
    aTouches[index].vPosition = RotateHostPoint(position, iViewportRotation);
}

} // namespace Tovarin::EngineCore
