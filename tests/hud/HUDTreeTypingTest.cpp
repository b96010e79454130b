/*
 * Drives HUD edits and a list with SDL key, text and wheel events sent through a real focused
 * window, then compares the edit's text, the actions started and the list's scroll target. The
 * case tables hold strokes, and TypeInto turns them into events and frames on the edit that SetUp
 * makes, so similar strokes can be compared under the ASCII and the UTF-8 encoding. One window
 * serves the whole suite, so SetUp has to give it the focus and attach it to the input device
 * before a test pushes events.
 */
#include "HUDInputTestSupport.h"
#include "devices/InputTestWindow.h"

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using InputTest::InputTestWindow;

// A key of the test window: where it is, what the layout calls it, and the
// text it types (nullptr for none).
struct Stroke
{
    // SDL_SCANCODE_UNKNOWN here marks text that comes without a key; TypeInto then sends no key
    // events for the stroke.
    SDL_Scancode ePosition;
    SDL_Keycode eSymbol;
    char const *sText;
};

constexpr Stroke kA = {SDL_SCANCODE_A, SDLK_a, "a"};
constexpr Stroke kCapitalA = {SDL_SCANCODE_A, SDLK_a, "A"}; // caps lock or shift
constexpr Stroke kB = {SDL_SCANCODE_B, SDLK_b, "b"};
constexpr Stroke kX = {SDL_SCANCODE_X, SDLK_x, "x"};
constexpr Stroke kOne = {SDL_SCANCODE_1, SDLK_1, "1"};
constexpr Stroke kBang = {SDL_SCANCODE_1, SDLK_1, "!"};
constexpr Stroke kPad7 = {SDL_SCANCODE_KP_7, SDLK_KP_7, "7"};
// The text is UTF-8 for U+00E8 although the key is the 7 key, so a test can tell whether the edit
// followed the text or the key.
constexpr Stroke kEGrave = {SDL_SCANCODE_7, SDLK_7, "\xC3\xA8"};
constexpr Stroke kEuro = {SDL_SCANCODE_E, SDLK_e, "\xE2\x82\xAC"};
constexpr Stroke kSpace = {SDL_SCANCODE_SPACE, SDLK_SPACE, " "};
constexpr Stroke kReturn = {SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr};
constexpr Stroke kBackspace = {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, nullptr};
constexpr Stroke kHome = {SDL_SCANCODE_HOME, SDLK_HOME, nullptr};
constexpr Stroke kLeft = {SDL_SCANCODE_LEFT, SDLK_LEFT, nullptr};
constexpr Stroke kDelete = {SDL_SCANCODE_DELETE, SDLK_DELETE, nullptr};
constexpr Stroke kShift = {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, nullptr};
constexpr Stroke kCapsLock = {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, nullptr};
// A dead key types nothing; the letter after it brings the composed text.
constexpr Stroke kDeadCircumflex = {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, nullptr};
constexpr Stroke kComposedE = {SDL_SCANCODE_E, SDLK_e, "\xC3\xAA"};
constexpr Stroke kComposedS = {SDL_SCANCODE_S, SDLK_s, "\xC5\x9D"};
// Text from an input method, with no key of its own.
constexpr Stroke kCheckMark = {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, "\xE2\x9C\x93"};

// One user action: a stroke, or shift going down or up around others.
struct Typed
{
    Stroke oStroke;
    // kTap is the default, so {kA} in a table means press and release. kHold sends the press alone
    // and kLetGo the release alone, which lets other strokes fall between them.
    enum Kind : uint8_t
    {
        kTap,
        kHold,
        kLetGo
    } eKind = kTap;
};

Typed const holdShift = {kShift, Typed::kHold};
Typed const letGoShift = {kShift, Typed::kLetGo};

// What the user types, and the edit's text after it.
struct TypingCase
{
    char const *sName;
    std::vector<Typed> aTyped;
    std::string sText;
};

InputTestWindow gWindow;

} // namespace

// The kernel's input device on a real window with the focus: key and text
// events pushed into SDL's queue reach a focused edit.
class HUDTyping : public HUDTest::HUDInput
{
protected:
    static void SetUpTestSuite() { gWindow.Open(); }
    static void TearDownTestSuite() { gWindow.Close(); }

    void SetUp() override
    {
        HUDInput::SetUp();
        // A failed assertion ends SetUp; GoogleTest then skips the test body but still runs
        // TearDown, which detaches the window.
        ASSERT_NE(gWindow.pWindow, nullptr);
        ASSERT_TRUE(InputTestWindow::TakeFocus(gWindow.pWindow)) << InputTestWindow::Describe();
        INPDevice::SetWindow(gWindow.pWindow);
        // Handling is switched off and on with the new window in place, and the assertion below
        // confirms that keys now arrive through the event queue these tests feed.
        input->DisableKeyboardHandling();
        input->DisableMouseHandling();
        input->EnableKeyboardHandling();
        input->EnableMouseHandling();
        ASSERT_TRUE(input->IsKeyboardEventQueueHandled());
        input->Update();
        edit = Make(HUDElement::kTypeEdit, {0.0f, 0.0f}, {1.0f, 0.2f});
        edit->EditSetOnChangedAction(Action("changed"));
    }

    void TearDown() override
    {
        // Detaches the window from the device but leaves it open, because the next test of the
        // suite uses it again.
        INPDevice::SetWindow(nullptr);
        HUDInput::TearDown();
    }

    // The user's actions, each key pressed in one frame and released in the
    // next; the edit's text after them, from empty.
    std::string TypeInto(uint8_t encoding, std::vector<Typed> const &typed)
    {
        // Emptying the text and setting the focus on each call lets a whole table run on one edit.
        // The focus is checked with EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        edit->SetTextEncoding(encoding);
        edit->EditSetText(String());
        EXPECT_TRUE(tree->SetFocusedElement(edit));
        for (Typed const &t : typed) {
            bool const ownKey = t.oStroke.ePosition != SDL_SCANCODE_UNKNOWN;
            if (t.eKind != Typed::kLetGo) {
                if (ownKey)
                    gWindow.Key(t.oStroke.ePosition, t.oStroke.eSymbol, true);
                // The text is sent before the Step that handles the key press, so the edit gets
                // both in one frame.
                if (t.oStroke.sText != nullptr)
                    gWindow.Text(t.oStroke.sText);
                Step();
            }
            // A tap takes two frames, a hold or a release one. Shift down, A, shift up, A is 1 + 2
            // + 1 + 2 frames plus the closing Step, seven in all.
            if (t.eKind != Typed::kHold) {
                if (ownKey)
                    gWindow.Key(t.oStroke.ePosition, t.oStroke.eSymbol, false);
                Step();
            }
        }
        Step();
        return edit->GetEditText().GetBuffer();
    }

    HUDElement *edit = nullptr;
};

TEST_F(HUDTyping, AnASCIIEditTypesByKeyWithShiftAndIgnoresCapsLock)
{
    // For plain letters shift sets the case and the text does not: kA carries "a" yet gives "A"
    // under shift. Characters such as the euro sign do follow the text, reduced to one code page
    // byte. In the backspace case the edit goes "ab", "a", "ax", and home with delete leaves "x".
    TypingCase const cases[] = {
        {"a letter", {{kA}, {kB}}, "ab"},
        {"caps lock on: the text says A, the key says a", {{kCapsLock}, {kCapitalA}}, "a"},
        {"shift", {holdShift, {kCapitalA}, letGoShift, {kA}}, "Aa"},
        {"shift with caps lock on", {holdShift, {kA}, letGoShift}, "A"},
        {"a digit and a keypad digit", {{kOne}, {kPad7}}, "17"},
        {"a character key", {holdShift, {kBang}, letGoShift}, "!"},
        {"the code page's e grave", {{kEGrave}}, "\xE8"},
        {"the euro sign's code page byte", {{kEuro}}, "\x80"},
        {"space, and return types nothing", {{kA}, {kSpace}, {kReturn}, {kB}}, "a b"},
        {"backspace, home and delete", {{kA}, {kB}, {kBackspace}, {kX}, {kHome}, {kDelete}}, "x"},
        {"text without a key types nothing", {{kCheckMark}}, ""},
    };
    for (TypingCase const &c : cases)
        EXPECT_EQ(TypeInto(HUDElement::kEncodingASCII, c.aTyped), c.sText) << c.sName;
}

TEST_F(HUDTyping, AUTF8EditTypesTheLayoutsCharactersWithComposition)
{
    // Here the text decides, so kCapitalA gives "A" even without shift. In the cursor case two
    // steps left from the end of the euro sign and "a" must reach the start; steps of one byte
    // would stop inside the three-byte euro sign. The expected literal is split because "a" is a
    // hex digit and would otherwise join the \xAC escape.
    TypingCase const cases[] = {
        {"letters", {{kA}, {kB}}, "ab"},
        {"caps lock: the text decides", {{kCapsLock}, {kCapitalA}}, "A"},
        {"shift", {holdShift, {kCapitalA}, letGoShift}, "A"},
        {"a dead key composes", {{kDeadCircumflex}, {kComposedE}}, "\xC3\xAA"},
        {"a composition outside the code page", {{kDeadCircumflex}, {kComposedS}}, "\xC5\x9D"},
        {"the euro sign", {{kEuro}}, "\xE2\x82\xAC"},
        {"text from an input method", {{kCheckMark}}, "\xE2\x9C\x93"},
        {"space, and return types nothing", {{kA}, {kSpace}, {kReturn}, {kB}}, "a b"},
        {"the cursor moves by characters",
         {{kEuro}, {kA}, {kLeft}, {kLeft}, {kX}},
         "x\xE2\x82\xAC"
         "a"},
        {"home and delete", {{kEuro}, {kA}, {kHome}, {kDelete}}, "a"},
    };
    for (TypingCase const &c : cases)
        EXPECT_EQ(TypeInto(HUDElement::kEncodingUTF8, c.aTyped), c.sText) << c.sName;
}

TEST_F(HUDTyping, ReturnInAnEditStartsItsOnChangedAction)
{
    edit->SetTextEncoding(HUDElement::kEncodingUTF8);
    ASSERT_TRUE(tree->SetFocusedElement(edit));
    // Nothing has been typed, so it is the press of return itself that starts the action; the
    // release in the next frame must not start it again.
    gWindow.Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    EXPECT_EQ(Step(), Tags{"changed"});
    gWindow.Key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    EXPECT_EQ(Step(), Tags{});
}

TEST_F(HUDTyping, TheWheelScrollsAFocusedListThatHandlesIt)
{
    HUDElement *list = Make(HUDElement::kTypeList, {0.0f, 0.5f}, {1.0f, 0.5f});
    list->ListAddColumn();
    for (int i = 0; i < 20; ++i)
        list->ListAddItem(String("row"), nullptr);
    list->ListSetVScrollPos(0.3f);
    ASSERT_TRUE(tree->SetFocusedElement(list));
    // One row is a twentieth of the content.
    gWindow.Wheel(1);
    Step();
    // The tree's input state reports the wheel even while the list ignores it, so the two are
    // checked apart.
    EXPECT_EQ(tree->GetInputState().iWheel, 1);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.3f, 1e-6f); // the wheel is not handled yet
    list->ListEnableMouseScrollWheel(true);
    gWindow.Wheel(1);
    Step();
    // A wheel step of 1 moves the target back by one of the 20 rows: 0.3 - 1/20 = 0.25. The step
    // of -1 below brings it to 0.3 again.
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.25f, 1e-6f);
    gWindow.Wheel(-1);
    Step();
    EXPECT_EQ(tree->GetInputState().iWheel, -1);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.3f, 1e-6f);
    // A frame without a wheel event must read 0, which shows that the value belongs to one frame
    // and does not add up.
    Step();
    EXPECT_EQ(tree->GetInputState().iWheel, 0);
}
