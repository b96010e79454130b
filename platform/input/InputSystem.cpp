/*
 * Turns SDL's keyboard, text and wheel events into a queue of key records and a running wheel sum,
 * and answers direct questions about held keys, buttons, the cursor and scan codes. An SDL event
 * watch feeds one shared state under its lock: a key event queues a record, and the text event
 * that follows fills in the character of that press. The reading calls then take from the same
 * state. Start has to succeed, and SDL's video has to run, before a keyboard or mouse can be
 * opened for a window. Held keys, mouse buttons and focus are asked of SDL directly and do not
 * pass through the queue.
 */
#include "platform/input/InputSystem.h"

#include <SDL.h>

#include <array>
#include <mutex>

namespace Tovarin::Platform {

namespace {

// SDL's key positions and their PC set-1 scan codes (0x80 added for the
// keys that send the 0xE0 prefix).
struct ScanCodePair
{
    SDL_Scancode eKey;
    // One byte holds the prefix as well: the keypad's Enter shares 0x1C with Return and becomes
    // 0x1C + 0x80 = 0x9C.
    uint8_t iScanCode;
};

// Searched from the top in both directions, so order matters where a code appears twice: 0x2B
// stands for two SDL keys, and the reverse lookup answers SDL_SCANCODE_BACKSLASH because it comes
// first.
constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// Linear search by SDL key. A key without an entry gives 0, a value no entry uses, so callers can
// take 0 as "no code".
uint8_t ScanCodeOf(SDL_Scancode key)
{
    for (ScanCodePair const &pair : kScanCodes) {
        if (pair.eKey == key)
            return pair.iScanCode;
    }
    return 0;
}

// The reverse of ScanCodeOf, answering the first entry with the code. Codes without an entry, 0
// among them, give SDL_SCANCODE_UNKNOWN.
SDL_Scancode KeyOfScanCode(uint8_t scanCode)
{
    for (ScanCodePair const &pair : kScanCodes) {
        if (pair.iScanCode == scanCode)
            return pair.eKey;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Marks that no press waits for text. Zero would not do, since it is the number of the first
// record ever queued.
constexpr uint64_t kNoRecord = ~uint64_t(0);

// What the watch collects, shared with the window thread under the lock.
struct WatchState
{
    // Guards the fields below. It is not recursive, so a method holding it must not call
    // UpdateWatch, which takes it again.
    std::mutex oLock;
    uint32_t iKeyboardWindow = 0; // SDL window IDs, 0 while closed
    uint32_t iMouseWindow = 0;
    bool bKeyboardOpen = false;
    bool bMouseOpen = false;
    // What UpdateWatch last asked of SDL, so that opening the mouse after the keyboard does not
    // add the watch a second time.
    bool bWatching = false;
    // A ring: record n lies in slot n % kKeyRecordCapacity, and its slot is reused only after it
    // has been read or discarded.
    std::array<InputSystem::KeyRecord, InputSystem::kKeyRecordCapacity> aRecords{};
    // Records ever queued and ever read: the buffer holds the ones between.
    uint64_t iWritten = 0;
    uint64_t iRead = 0;
    // The press that the next text belongs to, and whether the next text
    // comes from a repeated key and is not wanted.
    uint64_t iAwaitingText = kNoRecord;
    SDL_Scancode eAwaitingKey = SDL_SCANCODE_UNKNOWN;
    bool bSkipText = false;
    // The character each held key typed, for its release.
    std::array<uint16_t, SDL_NUM_SCANCODES> aHeldCharacters{};
    // Wheel motion summed since the last ReadWheel, or since the mouse was opened.
    int32_t iWheel = 0;
};

// The one state shared by the callback and the public calls. The watch is registered with a null
// user pointer, so WatchEvent has to find the state through here.
WatchState &Watch()
{
    static WatchState state;
    return state;
}

// Successful Start calls not yet matched by Stop. It lies outside WatchState and its lock.
int iStartCount = 0;

// Queues a record under the caller's lock. When the ring is full the new record is dropped and
// false returned, so unread records are never overwritten; callers use the result to decide where
// following text belongs.
bool Push(WatchState &state, InputSystem::KeyRecord const &record)
{
    if (state.iWritten - state.iRead >= InputSystem::kKeyRecordCapacity)
        return false;
    state.aRecords[state.iWritten % InputSystem::kKeyRecordCapacity] = record;
    ++state.iWritten;
    return true;
}

// Queues one record for a press or a release. SDL sends a key's text as a separate event after the
// press, so a press also sets up what OnText does next: fill in this record, or drop the text.
void OnKey(WatchState &state, SDL_KeyboardEvent const &key)
{
    SDL_Scancode const position = key.keysym.scancode;
    // The position indexes aHeldCharacters below, so it has to be in range first.
    if (position < 0 || position >= SDL_NUM_SCANCODES)
        return;
    if (key.repeat != 0) {
        // Held keys report their state once; the text of a repeat is not
        // a new key.
        state.iAwaitingText = kNoRecord;
        state.bSkipText = true;
        return;
    }
    InputSystem::KeyRecord record;
    record.iScanCode = ScanCodeOf(position);
    SDL_Keycode const symbol = key.keysym.sym;
    // The letter follows the layout while the scan code follows the position: on a French layout
    // the key at SDL_SCANCODE_Q types "a", giving scan code 0x10 with cLetter 'A'.
    if (symbol >= SDLK_a && symbol <= SDLK_z)
        record.cLetter = char('A' + (symbol - SDLK_a));
    record.bPressed = key.state == SDL_PRESSED;
    state.bSkipText = false;
    state.iAwaitingText = kNoRecord;
    if (record.bPressed) {
        // SDL types no text for the keypad's Enter.
        state.aHeldCharacters[position] = position == SDL_SCANCODE_KP_ENTER ? uint16_t('\r') : 0;
        record.iCharacter = state.aHeldCharacters[position];
        // Push has to run first, because it advances iWritten: if that was 5, the record is number
        // 5, iWritten becomes 6, and 6 - 1 points back at it. A press dropped by a full queue
        // leaves no record to fill, so its text is skipped; otherwise OnText would queue it as
        // text without a key.
        if (Push(state, record) && record.iCharacter == 0) {
            state.iAwaitingText = state.iWritten - 1;
            state.eAwaitingKey = position;
        } else if (record.iCharacter == 0)
            state.bSkipText = true;
        return;
    }
    // A release brings no text of its own, so it repeats the character its press typed. Clearing
    // the entry keeps that character from leaking into a later release.
    record.iCharacter = state.aHeldCharacters[position];
    state.aHeldCharacters[position] = 0;
    Push(state, record);
}

// The next character of UTF-8 text as UTF-16 code units (the first one
// for characters beyond the basic plane); 0 at the end or on a bad byte.
uint16_t NextCharacter(char const *&text)
{
    // Bytes are read unsigned, as the comparisons with 0x80 and above would fail on a signed char.
    auto const *bytes = reinterpret_cast<unsigned char const *>(text);
    if (bytes[0] == 0)
        return 0;
    uint32_t code = bytes[0];
    int length = 1;
    // The lead byte gives the length and the top bits of the code. For C3 A9, 0xC3 & 0x1F is 3
    // with length 2, and the loop below makes (3 << 6) | 0x29 = 0xE9.
    if (code >= 0xF0) {
        code &= 0x07;
        length = 4;
    } else if (code >= 0xE0) {
        code &= 0x0F;
        length = 3;
    } else if (code >= 0xC0) {
        code &= 0x1F;
        length = 2;
    } else if (code >= 0x80) {
        // A continuation byte with no lead before it: one byte is stepped over and the replacement
        // character returned. It is not 0, so OnText carries on with the rest of the text.
        ++text;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        // Also catches text that ends inside a sequence: the terminating zero is no continuation
        // byte, so the pointer stops on it and the next call returns 0.
        if ((bytes[i] & 0xC0) != 0x80) {
            text += i;
            return 0xFFFD;
        }
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    text += length;
    // Only the high surrogate is returned: 0x1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D. The
    // pointer has already passed the whole character.
    if (code >= 0x10000)
        return uint16_t(0xD800 + ((code - 0x10000) >> 10));
    return uint16_t(code);
}

// Hands out the characters of one text event. The first goes to the waiting press, if there is
// one; further ones become press and release pairs of their own, unless the text is to be skipped.
void OnText(WatchState &state, char const *text)
{
    for (uint16_t character = NextCharacter(text); character != 0; character = NextCharacter(text)) {
        if (state.iAwaitingText != kNoRecord) {
            // The waiting record is still unread here: ReadKeyRecords, OpenKeyboard and
            // CloseKeyboard clear iAwaitingText when they move iRead past it. The character is
            // also kept for the key's release.
            state.aRecords[state.iAwaitingText % InputSystem::kKeyRecordCapacity].iCharacter = character;
            state.aHeldCharacters[state.eAwaitingKey] = character;
            state.iAwaitingText = kNoRecord;
            continue;
        }
        if (state.bSkipText)
            continue;
        // Text that no key of its own typed (an input method's result):
        // a press and a release without a key position.
        InputSystem::KeyRecord record;
        record.iCharacter = character;
        record.bPressed = true;
        if (Push(state, record)) {
            record.bPressed = false;
            Push(state, record);
        }
    }
    // A skip covers a single text event; the next one counts again unless another key event asks
    // for a skip.
    state.bSkipText = false;
}

// SDL calls this as events are added to its queue, possibly on another thread than the readers',
// hence the lock. Events of windows other than the opened ones are ignored. SDL disregards the
// result of a watch, so the events still reach the program's own event loop.
int SDLCALL WatchEvent(void *, SDL_Event *event)
{
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (state.bKeyboardOpen && event->key.windowID == state.iKeyboardWindow)
            OnKey(state, event->key);
        break;
    case SDL_TEXTINPUT:
        if (state.bKeyboardOpen && event->text.windowID == state.iKeyboardWindow)
            OnText(state, event->text.text);
        break;
    case SDL_MOUSEWHEEL:
        if (state.bMouseOpen && event->wheel.windowID == state.iMouseWindow)
            state.iWheel +=
                event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
        break;
    default:
        break;
    }
    return 1;
}

// Watches while the keyboard or the mouse is open. Called without the
// lock: SDL calls the watch holding its own lock, so ours is never taken
// around SDL's.
void UpdateWatch(WatchState &state)
{
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(state.oLock);
        wanted = state.bKeyboardOpen || state.bMouseOpen;
        // Nothing to change when one device opens or closes while the other stays open. A second
        // SDL_AddEventWatch would deliver each event twice and queue each key twice.
        if (wanted == state.bWatching)
            return;
        state.bWatching = wanted;
    }
    if (wanted)
        SDL_AddEventWatch(WatchEvent, nullptr);
    else
        SDL_DelEventWatch(WatchEvent, nullptr);
}

// Start brings up only SDL's events, so calls that need windows or the global mouse check for
// video themselves.
bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Whether the window is the live window the keyboard or the mouse was
// opened for: the engine may keep a window's address after it is gone.
bool IsOpenedWindow(SDL_Window *window)
{
    // The pointer is only compared, never followed, so a stale address does no harm here: the
    // stored ID no longer leads to it and the answer is false.
    if (window == nullptr || !VideoRuns())
        return false;
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    uint32_t const ids[] = {state.iMouseWindow, state.iKeyboardWindow};
    for (uint32_t id : ids) {
        if (id != 0 && SDL_GetWindowFromID(id) == window)
            return true;
    }
    return false;
}

} // namespace

bool InputSystem::Start()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    // Counted only on success, so that each SDL_QuitSubSystem in Stop matches one successful init;
    // SDL keeps a count of its own per subsystem.
    ++iStartCount;
    return true;
}

void InputSystem::Stop()
{
    // A Stop without a matching Start must not take away a reference that other code holds on
    // SDL's events.
    if (iStartCount == 0)
        return;
    --iStartCount;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool InputSystem::IsStarted() { return iStartCount > 0; }

// The SDL ID of a window whose events can be watched, 0 when there is none.
static uint32_t WindowToOpen(SDL_Window *window)
{
    // SDL_GetWindowID also answers 0 on failure, so callers have a single value to test.
    if (window == nullptr || !InputSystem::IsStarted() || !VideoRuns())
        return 0;
    return SDL_GetWindowID(window);
}

bool InputSystem::OpenKeyboard(SDL_Window *window)
{
    uint32_t const id = WindowToOpen(window);
    if (id == 0)
        return false;
    WatchState &state = Watch();
    {
        std::lock_guard<std::mutex> lock(state.oLock);
        state.iKeyboardWindow = id;
        state.bKeyboardOpen = true;
        // Discards unread records by moving the read count up. iWritten is never set back, so
        // record numbers keep growing across openings.
        state.iRead = state.iWritten;
        state.iAwaitingText = kNoRecord;
        state.bSkipText = false;
        state.aHeldCharacters.fill(0);
    }
    // Outside the block above, since UpdateWatch takes the same lock.
    UpdateWatch(state);
    return true;
}

void InputSystem::CloseKeyboard()
{
    WatchState &state = Watch();
    {
        std::lock_guard<std::mutex> lock(state.oLock);
        state.bKeyboardOpen = false;
        state.iKeyboardWindow = 0;
        // Unread records are lost on closing. The held characters and bSkipText may stay as they
        // are, because OpenKeyboard resets them.
        state.iRead = state.iWritten;
        state.iAwaitingText = kNoRecord;
    }
    UpdateWatch(state);
}

bool InputSystem::HasKeyboard()
{
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    return state.bKeyboardOpen;
}

// Moves up to capacity records, oldest first, into the caller's array and returns how many; the
// rest stay queued for the next call.
uint32_t InputSystem::ReadKeyRecords(KeyRecord *records, uint32_t capacity)
{
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    uint32_t count = 0;
    while (count < capacity && state.iRead < state.iWritten) {
        records[count++] = state.aRecords[state.iRead % kKeyRecordCapacity];
        ++state.iRead;
    }
    // A press already handed over takes no more text.
    if (state.iAwaitingText != kNoRecord && state.iAwaitingText < state.iRead) {
        state.iAwaitingText = kNoRecord;
        // Without this, text arriving after its press was read would be taken for an input
        // method's and queued as a second press and release.
        state.bSkipText = true;
    }
    return count;
}

bool InputSystem::OpenMouse(SDL_Window *window)
{
    uint32_t const id = WindowToOpen(window);
    if (id == 0)
        return false;
    WatchState &state = Watch();
    {
        std::lock_guard<std::mutex> lock(state.oLock);
        state.iMouseWindow = id;
        state.bMouseOpen = true;
        // Motion from an earlier opening must not show up in the first ReadWheel.
        state.iWheel = 0;
    }
    UpdateWatch(state);
    return true;
}

void InputSystem::CloseMouse()
{
    WatchState &state = Watch();
    {
        std::lock_guard<std::mutex> lock(state.oLock);
        state.bMouseOpen = false;
        state.iMouseWindow = 0;
        state.iWheel = 0;
    }
    UpdateWatch(state);
}

bool InputSystem::HasMouse()
{
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    return state.bMouseOpen;
}

// Returns the motion since the last call and resets the sum under the same lock, so that no wheel
// event between the two steps is lost.
int32_t InputSystem::ReadWheel()
{
    WatchState &state = Watch();
    std::lock_guard<std::mutex> lock(state.oLock);
    int32_t const motion = state.iWheel;
    state.iWheel = 0;
    return motion;
}

bool InputSystem::HasKeyboardFocus(SDL_Window *window)
{
    return window != nullptr && VideoRuns() && SDL_GetKeyboardFocus() == window;
}

// Gives the pointer and the window's place in desktop coordinates, so a caller gets the position
// inside the window by subtraction: pointer x 500 with left 300 is 200. The pointer may lie
// outside the window. On false the cursor is left untouched.
bool InputSystem::GetCursor(SDL_Window *window, Cursor &cursor)
{
    if (!IsOpenedWindow(window))
        return false;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    cursor.iX = x;
    cursor.iY = y;
    cursor.iLeft = left;
    cursor.iTop = top;
    cursor.iWidth = width;
    cursor.iHeight = height;
    return true;
}

uint32_t InputSystem::GetMouseButtons()
{
    if (!VideoRuns())
        return 0;
    uint32_t const held = SDL_GetGlobalMouseState(nullptr, nullptr);
    // The order here sets the result's bits: left, right, middle, X1, X2. SDL puts middle before
    // right, so its right button, 0x4, becomes bit 1, value 2.
    static constexpr uint32_t kMasks[kButtonCount] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                                                      SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
    uint32_t buttons = 0;
    for (uint32_t i = 0; i < kButtonCount; ++i) {
        if ((held & kMasks[i]) != 0)
            buttons |= 1u << i;
    }
    return buttons;
}

bool InputSystem::MoveCursor(SDL_Window *window, int32_t x, int32_t y)
{
    if (!IsOpenedWindow(window))
        return false;
    // Takes coordinates relative to the window, unlike the desktop coordinates GetCursor returns.
    SDL_WarpMouseInWindow(window, x, y);
    return true;
}

// Asks SDL's own key table, which changes as events are pumped. It needs no opened keyboard and
// takes nothing from the record queue.
bool InputSystem::IsScanCodeDown(uint8_t scanCode)
{
    SDL_Scancode const key = KeyOfScanCode(scanCode);
    if (key == SDL_SCANCODE_UNKNOWN)
        return false;
    int count = 0;
    Uint8 const *keys = SDL_GetKeyboardState(&count);
    return keys != nullptr && int(key) < count && keys[key] != 0;
}

bool InputSystem::IsLetterDown(char letter)
{
    if (letter < 'A' || letter > 'Z')
        return false;
    // Looks the letter up through the layout, as cLetter in the records does: on a French layout
    // 'A' tests the key at SDL_SCANCODE_Q. Only capitals are accepted.
    SDL_Scancode const key = SDL_GetScancodeFromKey(SDL_Keycode(SDLK_a + (letter - 'A')));
    int count = 0;
    Uint8 const *keys = SDL_GetKeyboardState(&count);
    return key != SDL_SCANCODE_UNKNOWN && keys != nullptr && int(key) < count && keys[key] != 0;
}

// The set-1 scan code of the key SDL's layout gives the character without
// modifiers; 0 when none.
static uint8_t UnshiftedScanCodeOf(uint16_t character)
{
    // SDL's key codes for printable characters equal their Unicode values, so the character can be
    // cast. A key found but absent from kScanCodes also gives 0.
    SDL_Scancode const key = SDL_GetScancodeFromKey(SDL_Keycode(character));
    return key == SDL_SCANCODE_UNKNOWN ? 0 : ScanCodeOf(key);
}

// Pairs characters as a US keyboard does, for instance '!' with '1'. Characters outside the table
// give 0.
uint16_t InputSystem::UnshiftedPartnerOf(uint16_t character)
{
    struct ShiftPair
    {
        char cShifted;
        char cUnshifted;
    };
    static constexpr ShiftPair kShiftPairs[] = {
        {'!', '1'},  {'@', '2'}, {'#', '3'},  {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'},
        {'*', '8'},  {'(', '9'}, {')', '0'},  {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'},
        {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'},
    };
    for (ShiftPair const &pair : kShiftPairs)
        if (uint16_t(pair.cShifted) == character)
            return uint16_t(pair.cUnshifted);
    return 0;
}

// Finds the key, and Shift if needed, that types a character. On a US layout '!' has no key of its
// own, so its partner '1' gives scan code 0x02 with kModifierShift; a layout with a separate '!'
// key answers at the first lookup with no modifiers. Both outputs are 0 whenever it returns false.
bool InputSystem::FindKeyOfCharacter(uint16_t character, uint8_t &scanCode, uint32_t &modifiers)
{
    scanCode = 0;
    modifiers = 0;
    if (character == 0)
        return false;
    scanCode = UnshiftedScanCodeOf(character);
    if (scanCode != 0)
        return true;
    // SDL's layout names only what a key types without modifiers. The
    // characters typed with Shift are found through the key of their
    // unshifted partner; a layout that puts one on a key of its own was
    // answered above.
    uint16_t const partner = UnshiftedPartnerOf(character);
    if (partner == 0)
        return false;
    scanCode = UnshiftedScanCodeOf(partner);
    modifiers = scanCode != 0 ? kModifierShift : 0;
    return scanCode != 0;
}

void InputSystem::StartTextInput()
{
    // SDL sends text events only while text input is active; without them, records carry no
    // character except the keypad Enter's. Input already active is left alone.
    if (VideoRuns() && SDL_IsTextInputActive() == SDL_FALSE)
        SDL_StartTextInput();
}

} // namespace Tovarin::Platform
