#include "devices/INPDevice.h"

#include "InputTestWindow.h"
#include "platform/input/InputSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tovarin::EngineCore::INPDevice;

namespace {

using Event = INPDevice::KeyboardEvent;

class INPDeviceKeyboard : public InputTest::InputDeviceTest
{
protected:
    // One frame: the update, then every event the frame lets the game take.
    std::vector<Event> Frame()
    {
        pDevice->Update();
        std::vector<Event> events;
        while (Event const *event = pDevice->PeekNextKeyboardEvent())
            events.push_back(*event);
        return events;
    }
};

TEST_F(INPDeviceKeyboard, KeysAndTypedTextGiveKeyCodesAndCharacters)
{
    struct Case
    {
        char const *sName;
        SDL_Scancode ePosition;
        SDL_Keycode eSymbol;
        char const *sText; // nullptr: the key types nothing
        int iKey;          // -1: the key gives no event
        uint16_t iCharacter;
    };
    Case const cases[] = {
        {"a", SDL_SCANCODE_A, SDLK_a, "a", 0, 'a'},
        {"shifted a", SDL_SCANCODE_A, SDLK_a, "A", 0, 'A'},
        {"z", SDL_SCANCODE_Z, SDLK_z, "z", 25, 'z'},
        // The layout decides the letter, not the position.
        {"a where q is", SDL_SCANCODE_Q, SDLK_a, "a", 0, 'a'},
        {"q at a position SDL does not know", SDL_SCANCODE_UNKNOWN, SDLK_q, "q", 16, 'q'},
        {"digit 1", SDL_SCANCODE_1, SDLK_1, "1", 57, '1'},
        {"digit 0", SDL_SCANCODE_0, SDLK_0, "0", 56, '0'},
        {"exclamation mark", SDL_SCANCODE_1, SDLK_1, "!", 78, '!'},
        {"percent", SDL_SCANCODE_5, SDLK_5, "%", 114, '%'},
        {"at sign", SDL_SCANCODE_2, SDLK_2, "@", 85, '@'},
        {"double quote", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, "\"", 105, '"'},
        {"comma", SDL_SCANCODE_COMMA, SDLK_COMMA, ",", 77, ','},
        {"vertical bar", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, "|", 106, '|'},
        {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, "0", 66, '0'},
        {"keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, "7", 73, '7'},
        {"keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, "9", 75, '9'},
        {"keypad 7 without num lock", SDL_SCANCODE_KP_7, SDLK_KP_7, nullptr, 73, '7'},
        {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, "*", 130, '*'},
        {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, "+", 131, '+'},
        {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, "-", 132, '-'},
        {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, "/", 133, '/'},
        {"keypad .", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, ".", 134, '.'},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, nullptr, 255, '\r'},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, " ", 36, 0},
        {"return", SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, 35, 0},
        {"tab", SDL_SCANCODE_TAB, SDLK_TAB, nullptr, 43, 0},
        {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, nullptr, 76, 0},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, nullptr, 34, 0},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, nullptr, 44, 0},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, nullptr, 53, 0},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, nullptr, 54, 0},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, nullptr, 55, 0},
        {"up", SDL_SCANCODE_UP, SDLK_UP, nullptr, 30, 0},
        {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, nullptr, 31, 0},
        {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, nullptr, 32, 0},
        {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, nullptr, 33, 0},
        {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, nullptr, 26, 0},
        {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, nullptr, 27, 0},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, nullptr, 28, 0},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, nullptr, 29, 0},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, nullptr, 112, 0},
        {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, nullptr, 113, 0},
        {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, nullptr, 37, 0},
        {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, nullptr, 38, 0},
        {"home", SDL_SCANCODE_HOME, SDLK_HOME, nullptr, 39, 0},
        {"end", SDL_SCANCODE_END, SDLK_END, nullptr, 40, 0},
        {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, nullptr, 41, 0},
        {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, nullptr, 42, 0},
        // Characters without a code of their own.
        {"section sign", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, "\xC2\xA7", 255, 0xA7},
        {"o with diaeresis", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, "\xC3\xB6", 255, 0xF6},
        // The accented keys of the 8-bit code page.
        {"e grave", SDL_SCANCODE_7, SDLK_7, "\xC3\xA8", 107, 0xE8},
        {"e acute", SDL_SCANCODE_2, SDLK_2, "\xC3\xA9", 108, 0xE9},
        {"a grave", SDL_SCANCODE_0, SDLK_0, "\xC3\xA0", 109, 0xE0},
        {"c cedilla", SDL_SCANCODE_9, SDLK_9, "\xC3\xA7", 110, 0xE7},
        {"u grave", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, "\xC3\xB9", 111, 0xF9},
        // The euro sign typed on the E key takes the code of its character.
        {"euro sign", SDL_SCANCODE_E, SDLK_e, "\xE2\x82\xAC", 98, 0x20AC},
        // Keys that type nothing and have no fixed meaning give nothing.
        {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, nullptr, -1, 0},
        {"left GUI", SDL_SCANCODE_LGUI, SDLK_LGUI, nullptr, -1, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        oWindow.Key(c.ePosition, c.eSymbol, true);
        if (c.sText != nullptr)
            oWindow.Text(c.sText);
        std::vector<Event> press = Frame();
        oWindow.Key(c.ePosition, c.eSymbol, false);
        std::vector<Event> release = Frame();
        if (c.iKey < 0) {
            EXPECT_TRUE(press.empty());
            EXPECT_TRUE(release.empty());
            continue;
        }
        ASSERT_EQ(press.size(), 1u);
        EXPECT_EQ(press[0].iKey, c.iKey);
        EXPECT_EQ(press[0].iCharacter, c.iCharacter);
        EXPECT_EQ(press[0].iPressed, 0x80);
        // The release carries what the press typed.
        ASSERT_EQ(release.size(), 1u);
        EXPECT_EQ(release[0].iKey, c.iKey);
        EXPECT_EQ(release[0].iCharacter, c.iCharacter);
        EXPECT_EQ(release[0].iPressed, 0);
    }
}

TEST_F(INPDeviceKeyboard, ComposedAndInputMethodTextArrive)
{
    // A dead key types nothing; the letter after it brings the composed
    // character.
    oWindow.Key(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, true);
    oWindow.Key(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, false);
    oWindow.Key(SDL_SCANCODE_E, SDLK_e, true);
    oWindow.Text("\xC3\xAA");
    std::vector<Event> events = Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].iKey, 4);
    EXPECT_EQ(events[0].iCharacter, 0xEA);

    // Text that no key of its own typed arrives as a press and a release
    // of key 255, in two frames.
    oWindow.Text("\xE2\x9C\x93");
    events = Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].iKey, 255);
    EXPECT_EQ(events[0].iCharacter, 0x2713);
    EXPECT_EQ(events[0].iPressed, 0x80);
    events = Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].iPressed, 0);
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::kKeyNone));
}

TEST_F(INPDeviceKeyboard, RepeatsOfAHeldKeyAddNothing)
{
    oWindow.Key(SDL_SCANCODE_B, SDLK_b, true);
    oWindow.Text("b");
    oWindow.Key(SDL_SCANCODE_B, SDLK_b, true, 1);
    oWindow.Text("b");
    oWindow.Key(SDL_SCANCODE_B, SDLK_b, true, 1);
    oWindow.Text("b");
    std::vector<Event> events = Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(pDevice->IsKeyDown(INPDevice::Key(1)));
}

TEST_F(INPDeviceKeyboard, PressAndReleaseInOneFrameReadDownForExactlyOneFrame)
{
    oWindow.Key(SDL_SCANCODE_C, SDLK_c, true);
    oWindow.Text("c");
    oWindow.Key(SDL_SCANCODE_C, SDLK_c, false);
    std::vector<Event> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].iPressed, 0x80);
    EXPECT_TRUE(pDevice->IsKeyDown(INPDevice::Key(2)));
    std::vector<Event> second = Frame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].iPressed, 0);
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(2)));
    EXPECT_TRUE(Frame().empty());
}

TEST_F(INPDeviceKeyboard, ASecondEventOfAKeyWaitsAndHoldsBackTheEventsBehindIt)
{
    oWindow.Key(SDL_SCANCODE_D, SDLK_d, true);
    oWindow.Text("d");
    oWindow.Key(SDL_SCANCODE_D, SDLK_d, false);
    oWindow.Key(SDL_SCANCODE_F, SDLK_f, true);
    oWindow.Text("f");
    std::vector<Event> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].iKey, 3);
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(5)));

    std::vector<Event> second = Frame();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].iKey, 3);
    EXPECT_EQ(second[0].iPressed, 0);
    EXPECT_EQ(second[1].iKey, 5);
    EXPECT_EQ(second[1].iPressed, 0x80);
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(3)));
    EXPECT_TRUE(pDevice->IsKeyDown(INPDevice::Key(5)));
}

TEST_F(INPDeviceKeyboard, TheSixtyFifthEventIsDropped)
{
    // 65 presses of the letters A to Z in turn: each letter's second press
    // waits for the next frame.
    for (int i = 0; i < 65; ++i) {
        SDL_Keycode const letter = SDLK_a + i % 26;
        oWindow.Key(SDL_Scancode(SDL_SCANCODE_A + i % 26), letter, true);
    }
    std::vector<int> keys;
    for (int frame = 0; frame < 5; ++frame) {
        for (Event const &event : Frame())
            keys.push_back(event.iKey);
    }
    ASSERT_EQ(keys.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(keys[i], i % 26) << i;

    // The device's own queue holds 64 events too.
    pDevice->ClearKeyboardEventQueue();
    Event event;
    event.iKey = 7;
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(pDevice->PushKeyboardEvent(&event)) << i;
    EXPECT_FALSE(pDevice->PushKeyboardEvent(&event));
    EXPECT_FALSE(pDevice->PushKeyboardEvent(nullptr));
}

TEST_F(INPDeviceKeyboard, KeysTypedWithoutTheFocusAreNotDelivered)
{
    SDL_Window *other = SDL_CreateWindow("other", 300, 300, 50, 50, 0);
    ASSERT_NE(other, nullptr);
    SDL_ShowWindow(other);
    ASSERT_TRUE(InputTest::InputTestWindow::TakeFocus(other));
    // Without the focus nothing is read and the buttons read up.
    pDevice->ExternalSetMouseButtonState(1, true);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(pDevice->IsMouseButtonDown(1));
    EXPECT_TRUE(Frame().empty());
    EXPECT_FALSE(pDevice->IsMouseButtonDown(1));
    oWindow.Key(SDL_SCANCODE_G, SDLK_g, true);
    EXPECT_TRUE(Frame().empty());

    ASSERT_TRUE(InputTest::InputTestWindow::TakeFocus(oWindow.pWindow));
    oWindow.Key(SDL_SCANCODE_H, SDLK_h, true);
    // The first read after the focus returns is dropped, G and H with it.
    EXPECT_TRUE(Frame().empty());
    oWindow.Key(SDL_SCANCODE_J, SDLK_j, true);
    std::vector<Event> events = Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].iKey, 9);
    SDL_DestroyWindow(other);
}

TEST_F(INPDeviceKeyboard, KeyStatesNeedTheKeyboardHandledAndTakenEvents)
{
    // Nobody takes the events: the states stay up.
    oWindow.Key(SDL_SCANCODE_K, SDLK_k, true);
    pDevice->Update();
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(10)));
    ASSERT_NE(pDevice->PeekNextKeyboardEvent(), nullptr);
    EXPECT_TRUE(pDevice->IsKeyDown(INPDevice::Key(10)));

    pDevice->DisableKeyboardHandling();
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(10)));
    EXPECT_FALSE(pDevice->IsKeyboardEventQueueHandled());
    pDevice->PushKeyboardEvent(pDevice->PeekNextKeyboardEvent());
    EXPECT_EQ(pDevice->PeekNextKeyboardEvent(), nullptr);

    // Reset lets every key up and empties the queue.
    pDevice->EnableKeyboardHandling();
    EXPECT_TRUE(pDevice->IsKeyDown(INPDevice::Key(10)));
    Event event;
    event.iKey = 11;
    pDevice->PushKeyboardEvent(&event);
    EXPECT_FALSE(pDevice->Reset());
    EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(10)));
    EXPECT_EQ(pDevice->PeekNextKeyboardEvent(), nullptr);
}

// Keys polled without a buffered keyboard (the window's key records are
// not collected). A key is held the way SDL's window driver holds it for a
// real key: in SDL's own key state.
class INPDevicePolledKeys : public InputTest::InputDeviceTest
{
protected:
    void SetUp() override
    {
        InputTest::InputDeviceTest::SetUp();
        Tovarin::Platform::InputSystem::CloseKeyboard();
    }
    void TearDown() override
    {
        Hold({}, false);
        InputTest::InputDeviceTest::TearDown();
    }
    void Hold(std::vector<SDL_Scancode> const &keys, bool down = true)
    {
        int count = 0;
        auto *state = const_cast<Uint8 *>(SDL_GetKeyboardState(&count));
        for (SDL_Scancode key : down ? keys : aHeld)
            state[key] = down ? 1 : 0;
        aHeld = down ? keys : std::vector<SDL_Scancode>();
    }
    // The codes that read down after a frame.
    std::vector<int> DownAfterFrame()
    {
        pDevice->Update();
        std::vector<int> down;
        for (int key = 0; key < 256; ++key)
            if (pDevice->IsKeyDown(INPDevice::Key(key)))
                down.push_back(key);
        return down;
    }

    std::vector<SDL_Scancode> aHeld;
};

// A character key reads down only while its key is held with exactly the
// modifiers that type its character: '!' (78) is Shift and 1 on the test
// server's layout, and reads up once Control is held as well; '1' (57) only
// without modifiers. Codes: 26 and 27 the Controls, 28 and 29 the Shifts,
// 112 and 113 the Alts, 0, 16 and 25 the letters A, Q and Z (down whatever
// modifiers are held), 56 '0', 61 '5', 65 '9', 77 ',',
// 84 '?', 95 '/', 106 '|', 114 '%'.
TEST_F(INPDevicePolledKeys, ACharacterKeyIsDownOnlyWithTheModifiersThatTypeIt)
{
    ASSERT_FALSE(Tovarin::Platform::InputSystem::HasKeyboard());
    struct Case
    {
        char const *sName;
        std::vector<SDL_Scancode> aHeld;
        std::vector<int> aDown;
    };
    Case const cases[] = {
        {"nothing", {}, {}},
        {"1", {SDL_SCANCODE_1}, {57}},
        {"Shift and 1", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_1}, {28, 78}},
        {"right Shift and 1", {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_1}, {29, 78}},
        {"Shift, Control and 1", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_1}, {26, 28}},
        {"Shift, right Control and 1", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_1}, {27, 28}},
        {"Alt and 1", {SDL_SCANCODE_LALT, SDL_SCANCODE_1}, {112}},
        {"right Alt and 1", {SDL_SCANCODE_RALT, SDL_SCANCODE_1}, {113}},
        {"Control and 1", {SDL_SCANCODE_LCTRL, SDL_SCANCODE_1}, {26}},
        {"0 and 9", {SDL_SCANCODE_0, SDL_SCANCODE_9}, {56, 65}},
        {"comma", {SDL_SCANCODE_COMMA}, {77}},
        {"Shift and backslash", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH}, {28, 106}},
        {"5", {SDL_SCANCODE_5}, {61}},
        {"Shift and 5", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_5}, {28, 114}},
        {"slash", {SDL_SCANCODE_SLASH}, {95}},
        {"Shift and slash", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SLASH}, {28, 84}},
        {"Shift and a letter", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_A}, {0, 28}},
        {"the last letter with Control", {SDL_SCANCODE_LCTRL, SDL_SCANCODE_Z}, {25, 26}},
        {"a letter between", {SDL_SCANCODE_Q}, {16}},
    };
    for (Case const &c : cases) {
        Hold(c.aHeld);
        EXPECT_EQ(DownAfterFrame(), c.aDown) << c.sName;
        Hold({}, false);
    }
    EXPECT_EQ(DownAfterFrame(), std::vector<int>());
}

// Every character typed with Shift on the common (US) keyboards pairs with
// the character of its key without modifiers, and is polled on that key
// with Shift. Set-1 scan codes of the US layout, by key: 1..9 0x02..0x0A,
// 0 0x0B, - 0x0C, = 0x0D, [ 0x1A, ] 0x1B, ; 0x27, ' 0x28, ` 0x29, \ 0x2B,
// , 0x33, . 0x34, / 0x35. The test server's 105-key layout also puts '#'
// and '<' on keys of their own (0x2B beside Return, 0x56 beside left Shift),
// typed without modifiers; the layout's own answer comes first.
TEST_F(INPDevicePolledKeys, EveryShiftedCharacterIsFoundOnItsPartnersKeyWithShift)
{
    using Tovarin::Platform::InputSystem;
    struct Case
    {
        char cShifted;
        char cUnshifted;
        uint8_t iScanCode;
        uint32_t iModifiers;
    };
    constexpr uint32_t kShift = InputSystem::kModifierShift;
    Case const cases[] = {
        {'!', '1', 0x02, kShift}, {'@', '2', 0x03, kShift},  {'#', '3', 0x2B, 0},
        {'$', '4', 0x05, kShift}, {'%', '5', 0x06, kShift},  {'^', '6', 0x07, kShift},
        {'&', '7', 0x08, kShift}, {'*', '8', 0x09, kShift},  {'(', '9', 0x0A, kShift},
        {')', '0', 0x0B, kShift}, {'_', '-', 0x0C, kShift},  {'+', '=', 0x0D, kShift},
        {'{', '[', 0x1A, kShift}, {'}', ']', 0x1B, kShift},  {'|', '\\', 0x2B, kShift},
        {':', ';', 0x27, kShift}, {'"', '\'', 0x28, kShift}, {'<', ',', 0x56, 0},
        {'>', '.', 0x34, kShift}, {'?', '/', 0x35, kShift},  {'~', '`', 0x29, kShift},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(1, c.cShifted) + " and " + c.cUnshifted);
        EXPECT_EQ(InputSystem::UnshiftedPartnerOf(uint16_t(c.cShifted)), uint16_t(c.cUnshifted));
        EXPECT_EQ(InputSystem::UnshiftedPartnerOf(uint16_t(c.cUnshifted)), 0u) << "a partner is not shifted";
        uint8_t scanCode = 0;
        uint32_t modifiers = ~0u;
        EXPECT_TRUE(InputSystem::FindKeyOfCharacter(uint16_t(c.cShifted), scanCode, modifiers));
        EXPECT_EQ(scanCode, c.iScanCode);
        EXPECT_EQ(modifiers, c.iModifiers);
    }
    for (uint16_t const other : {uint16_t(0), uint16_t('a'), uint16_t('A'), uint16_t(' '), uint16_t(0xE9)})
        EXPECT_EQ(InputSystem::UnshiftedPartnerOf(other), 0u) << other;
    uint8_t scanCode = 1;
    uint32_t modifiers = 1;
    EXPECT_FALSE(InputSystem::FindKeyOfCharacter(0, scanCode, modifiers));
    EXPECT_EQ(scanCode, 0u);
    EXPECT_EQ(modifiers, 0u);
}

} // namespace
