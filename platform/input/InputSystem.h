#pragma once

#include <cstdint>

struct SDL_Window;

namespace Tovarin::Platform {

// The keyboard and mouse of one window over SDL2's events. An event watch
// copies the window's key, text and wheel events as SDL queues them, so
// whoever pumps and polls SDL's queue still receives every event; the
// engine reads the copies once a frame. Cursor, buttons and keys can also
// be polled. The watch may run on any thread that queues SDL events; the
// other calls belong to the window thread.
class InputSystem
{
public:
    // One key going down or up, in the order the window received it.
    struct KeyRecord
    {
        // The key's position as a PC keyboard set-1 scan code, 0x80 added
        // for the keys that send the 0xE0 prefix; 0 for text typed without
        // a key of its own.
        uint8_t iScanCode = 0;
        // 'A' to 'Z' when the keyboard layout puts that letter on the key.
        char cLetter = 0;
        // The first UTF-16 code unit the key typed (its release carries the
        // press's), 0 when it typed nothing.
        uint16_t iCharacter = 0;
        bool bPressed = false;
    };

    // Records kept between two reads; later ones are dropped.
    static constexpr uint32_t kKeyRecordCapacity = 64;

    // Mouse buttons as polled: bit 0 left, 1 right, 2 middle, 3 and 4 the
    // extra buttons.
    static constexpr uint32_t kButtonCount = 5;

    // Starts SDL's event subsystem (counted: every successful Start is
    // matched by one Stop).
    static bool Start();
    static void Stop();
    static bool IsStarted();

    // Collects the window's key and text events from now on; false when
    // SDL's events are not running or the window is null.
    static bool OpenKeyboard(SDL_Window *window);
    static void CloseKeyboard();
    static bool HasKeyboard();
    // Moves up to `capacity` records, oldest first, out of the buffer.
    static uint32_t ReadKeyRecords(KeyRecord *records, uint32_t capacity);

    // Collects the window's wheel motion from now on.
    static bool OpenMouse(SDL_Window *window);
    static void CloseMouse();
    static bool HasMouse();
    // The vertical wheel motion since the previous read, positive away
    // from the user.
    static int32_t ReadWheel();

    static bool HasKeyboardFocus(SDL_Window *window);

    struct Cursor
    {
        // The cursor and the window's client area, in screen pixels.
        int32_t iX = 0;
        int32_t iY = 0;
        int32_t iLeft = 0;
        int32_t iTop = 0;
        int32_t iWidth = 0;
        int32_t iHeight = 0;
    };
    // Cursor and moves work on the window the keyboard or the mouse was
    // opened for, while it lives.
    static bool GetCursor(SDL_Window *window, Cursor &cursor);
    // The buttons held now, in the bit order above.
    static uint32_t GetMouseButtons();
    // Puts the cursor at a pixel of the window's client area.
    static bool MoveCursor(SDL_Window *window, int32_t x, int32_t y);

    // Polling without events: whether the key at a set-1 scan code is down,
    // whether the key with this letter ('A' to 'Z') is down, and the key
    // that types a character (a UTF-16 code unit) on the keyboard's layout:
    // its set-1 scan code and the modifiers it is typed with, a set of the
    // bits below; false when no key types it.
    static constexpr uint32_t kModifierShift = 0x1;
    static constexpr uint32_t kModifierControl = 0x2;
    static constexpr uint32_t kModifierAlt = 0x4;
    static bool IsScanCodeDown(uint8_t scanCode);
    static bool IsLetterDown(char letter);
    static bool FindKeyOfCharacter(uint16_t character, uint8_t &scanCode, uint32_t &modifiers);
    // The character typed without modifiers on the key that types this one
    // with Shift, paired as on the common keyboards ('1' for '!'); 0 for a
    // character that is not such a partner. FindKeyOfCharacter takes this
    // road for a character the layout puts on no key of its own.
    static uint16_t UnshiftedPartnerOf(uint16_t character);

    // Turns text input on for the keyboard: without it SDL reports no
    // characters.
    static void StartTextInput();
};

} // namespace Tovarin::Platform
