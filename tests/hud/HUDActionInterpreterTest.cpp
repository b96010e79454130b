/*
 * Runs HUD actions, which are byte streams of commands, on a small tree of components and checks
 * what each command does and when the next one gets its turn. HUDActionRun builds the components
 * with known starting values. A test writes commands with WriteCommand, starts the action with
 * CallAction and advances time with RunOneFrame. A large table covers the commands one by one,
 * with a marker component showing that the stream was read to the right place. The later tests
 * cover timing: interpolation, sleeping, restarting, timers, waiting calls and malformed streams.
 */
#include "HUDActionTestSupport.h"
#include "HUDTestSupport.h"

#include <functional>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::HUDTest;

namespace {

constexpr float kTolerance = 1e-5f;
using C = HUDAction::CommandType;

// A tree with one component of each kind the commands care about, an
// action that runs until stopped and a timer.
class HUDActionRun : public HUDTrees
{
protected:
    void SetUp() override
    {
        HUDTrees::SetUp();
        // The label carries a tag and the next one does not; the CopyTagToRegister cases need both
        // kinds.
        label = tree->CreateElement(HUDElement::kTypeLabel, "lab");
        other = tree->CreateElement(HUDElement::kTypeLabel);
        button = tree->CreateElement(HUDElement::kTypeButton);
        edit = tree->CreateElement(HUDElement::kTypeEdit);
        check = tree->CreateElement(HUDElement::kTypeCheck);
        list = tree->CreateElement(HUDElement::kTypeList);
        progress = tree->CreateElement(HUDElement::kTypeProgress);
        slider = tree->CreateElement(HUDElement::kTypeSlider);
        marker = tree->CreateElement(HUDElement::kTypePicture);
        // Started by cases that need some action already running, to stop, finish or call it.
        sleeper = CreateRunnableAction();
        timer = tree->CreateTimer();
        // The sizes differ between label and other, so that the commands matching width or height
        // have something to change.
        label->SetSize(Vector2(0.4f, 0.4f));
        other->SetSize(Vector2(0.2f, 0.2f));
        other->SetPosition(Vector2(0.5f, 0.5f));
        label->SetActive(true);
        edit->SetActive(true);
        edit->SetFocusable(true);
        edit->EditSetText(String("typed"));
        // Starts checked, so that clearing it is a visible change and copying its state yields
        // true.
        check->CheckSetChecked(true);
        list->ListAddItem(String("first"), nullptr);
        list->ListAddItem(String("second"), nullptr);
        list->ListAddItem(String("third"), nullptr);
        progress->ProgressSetValue(90);
        // The range comes before the value, so that -42 lies inside it when it is set.
        slider->SliderSetRange(-100, 100);
        slider->SliderSetValue(-42);
        // A starting value apart from both the 77 that the marker command writes and the 255 that
        // other components show.
        marker->SetOpacity(1);
    }

    // Runs the command followed by one that sets the marker's opacity to 77
    // in one frame step of dt: the marker shows that the command consumed
    // exactly its arguments and its end mark.
    HUDAction *RunWithMarker(uint8_t code, std::vector<Arg> const &args, float dt = 0.1f)
    {
        // A new action for each run, so its stream holds just these two commands. If the first
        // reads too little or too much, the second is decoded from the wrong byte and the marker
        // does not reach 77.
        HUDAction *action = tree->CreateAction();
        WriteCommand(action, code, args);
        WriteCommand(action, C::kCommandTypeSetOpacity, {P(marker), N(77.0f)});
        EXPECT_TRUE(tree->CallAction(action));
        // A single step suffices for the table because its interpolations and its sleep are given
        // a duration of 0 ms.
        tree->RunOneFrame(dt);
        return action;
    }

public:
    // The cases of the command table reach the fixture.
    using HUDTrees::tree;
    using HUDTrees::Warnings;
    HUDElement *label = nullptr;
    HUDElement *other = nullptr;
    HUDElement *button = nullptr;
    HUDElement *edit = nullptr;
    HUDElement *check = nullptr;
    HUDElement *list = nullptr;
    HUDElement *progress = nullptr;
    HUDElement *slider = nullptr;
    HUDElement *marker = nullptr;
    HUDAction *sleeper = nullptr;
    HUDTimer *timer = nullptr;
};

void ExpectVector(Vector2 const &got, float x, float y)
{
    EXPECT_NEAR(got.x, x, kTolerance);
    EXPECT_NEAR(got.y, y, kTolerance);
}

} // namespace

// One row per command code: its arguments as a script or template writes
// them, and what the fixture shows afterwards.
TEST_F(HUDActionRun, EveryCommandCodeActsOnTheFixtureAndConsumesItsArguments)
{
    struct Case
    {
        char const *what;
        uint8_t code;
        // A function and not a list, because the components are made anew for each case: their
        // pointers exist only once SetUp has run.
        std::function<std::vector<Arg>(HUDActionRun &)> args;
        // Also gets the action, because the register commands leave their result in the action and
        // not in the tree.
        std::function<void(HUDActionRun &, HUDAction *)> check;
        // Optional preparation that runs on the fresh fixture before the arguments are built.
        std::function<void(HUDActionRun &)> before = nullptr;
    };
    using F = HUDActionRun;
    // For rows with nothing to look at afterwards; the marker check in the loop still applies to
    // them.
    auto none = [](F &, HUDAction *) {};
    Case const cases[] = {
        {"SetViewMode", 1, [](F &) { return std::vector<Arg>{}; }, none},
        {"CallAction passes its arguments", 2,
         [](F &f) { return std::vector<Arg>{P(f.sleeper), B(false), N(5.0f), S("x"), B(true), P(f.label)}; },
         [](F &f, HUDAction *) {
             EXPECT_TRUE(f.tree->IsActionRunning(f.sleeper));
             // The target and the wait flag belong to the command itself, so the four values after
             // them are what the called action receives.
             EXPECT_EQ(f.sleeper->GetCallArgumentCount(), 4u);
             EXPECT_EQ(f.sleeper->CallArgumentGet_Number(0), 5.0f);
             EXPECT_STREQ(f.sleeper->CallArgumentGet_String(1), "x");
             EXPECT_TRUE(f.sleeper->CallArgumentGet_Boolean(2));
             EXPECT_EQ(f.sleeper->CallArgumentGet_Type(3), HUDAction::kArgumentTypePointer);
         }},
        {"CallAction with a fifth argument keeps four", 2,
         [](F &f) { return std::vector<Arg>{P(f.sleeper), B(false), N(1), N(2), N(3), N(4), N(5)}; },
         [](F &f, HUDAction *) {
             // The first four arguments survive and the fifth is dropped with a single warning.
             EXPECT_EQ(f.sleeper->GetCallArgumentCount(), 4u);
             EXPECT_EQ(f.sleeper->CallArgumentGet_Number(3), 4.0f);
             EXPECT_EQ(f.Warnings().size(), 1u);
         }},
        {"CallAction passes an argument without value in its place", 2,
         [](F &f) {
             // Register 1 has not been set, so it has no value. It must still take up slot 0 as an
             // unknown type, or the 8 would move from slot 1 to slot 0.
             return std::vector<Arg>{P(f.sleeper), B(false), R(HUDAction::kRuntimeValueRegister1), N(8)};
         },
         [](F &f, HUDAction *) {
             EXPECT_EQ(f.sleeper->GetCallArgumentCount(), 2u);
             EXPECT_EQ(f.sleeper->CallArgumentGet_Type(0), HUDAction::kArgumentTypeUnknown);
             EXPECT_EQ(f.sleeper->CallArgumentGet_Number(1), 8.0f);
         }},
        {"CallAction of a destroyed action", 2,
         [](F &f) {
             HUDAction *gone = f.tree->CreateAction();
             f.tree->DestroyAction(gone);
             // Asks to wait, yet the marker must be reached in the same step: a target that no
             // longer exists is not waited for.
             return std::vector<Arg>{P(gone), B(true), N(1)};
         },
         none},
        {"SendEventToObject without a game", 3,
         [](F &) {
             // The null is the user and the first string the receiver, whose name comes back in
             // the warning.
             return std::vector<Arg>{P(nullptr), S("Robots/Mailbox"), S("onMsg"), N(1)};
         },
         [](F &f, HUDAction *) {
             EXPECT_EQ(f.Warnings(),
                       std::vector<std::string>{"Could not send message to ai : \"Robots/Mailbox\""});
         }},
        {"SetVisible", 4,
         [](F &f) {
             return std::vector<Arg>{P(f.label), B(false)};
         },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.label->IsVisible()); }},
        {"SetActive", 5,
         [](F &f) {
             return std::vector<Arg>{P(f.label), B(false)};
         },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.label->IsActive()); }},
        {"SetFocus", 6, [](F &f) { return std::vector<Arg>{P(f.edit)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.tree->GetFocusedElement(), f.edit); }},
        {"SetFocus without a component clears it", 6, [](F &) { return std::vector<Arg>{P(nullptr)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.tree->GetFocusedElement(), nullptr); },
         [](F &f) { f.tree->SetFocusedElement(f.edit); }},
        {"SetPosition", 7,
         [](F &f) {
             // Positions are percentages of a space that runs from -1 to 1: 75 becomes 2 * 0.75 -
             // 1 = 0.5 and 25 becomes -0.5.
             return std::vector<Arg>{P(f.label), N(75), N(25)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.5f, -0.5f); }},
        {"SetSize", 8,
         [](F &f) {
             // Sizes are percentages of the full extent of 2, without the shift by -1: 50 gives
             // 1.0 and 10 gives 0.2.
             return std::vector<Arg>{P(f.label), N(50), N(10)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 1.0f, 0.2f); }},
        {"SetOpacity keeps the low 8 bits", 9,
         [](F &f) {
             // 300.7 is truncated to 300, and 300 - 256 = 44 remains in the byte.
             return std::vector<Arg>{P(f.label), N(300.7f)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetOpacity(), 44); }},
        {"InterpolatePosition", 10,
         [](F &f) {
             // The last two numbers are the curve and the milliseconds. With 0 ms the target is
             // set in the first step and the next command follows at once.
             return std::vector<Arg>{P(f.label), N(0), N(100), N(1), N(0)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), -1.0f, 1.0f); }},
        {"InterpolateSize", 11,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(20), N(40), N(1), N(0)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.4f, 0.8f); }},
        {"InterpolateOpacity", 12,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(10), N(1), N(0)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetOpacity(), 10); }},
        {"Sleep of 0 ms", 13, [](F &) { return std::vector<Arg>{N(0)}; }, none},
        {"SetCursorVisible", 14, [](F &) { return std::vector<Arg>{B(false)}; },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.tree->IsCursorVisible()); }},
        {"StartTimer", 15, [](F &f) { return std::vector<Arg>{P(f.timer)}; },
         [](F &f, HUDAction *) { EXPECT_TRUE(f.timer->IsRunning()); }},
        {"PauseTimer", 16, [](F &f) { return std::vector<Arg>{P(f.timer)}; },
         [](F &f, HUDAction *) { EXPECT_TRUE(f.timer->IsPaused()); }, [](F &f) { f.timer->Start(); }},
        {"StopTimer", 17, [](F &f) { return std::vector<Arg>{P(f.timer)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.timer->GetFlags(), 0u); }, [](F &f) { f.timer->Start(); }},
        {"SetCursorPosition", 18,
         [](F &) {
             // Cursor coordinates are taken as they are, in the range from -1 to 1, and not as
             // percentages.
             return std::vector<Arg>{N(0.25f), N(-0.5f)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.tree->GetCursorPosition(), 0.25f, -0.5f); }},
        {"PlayMovie without a movie", 19, [](F &f) { return std::vector<Arg>{P(f.label)}; }, none},
        {"PauseMovie without a movie", 20, [](F &f) { return std::vector<Arg>{P(f.label)}; }, none},
        {"StopMovie without a movie", 21, [](F &f) { return std::vector<Arg>{P(f.label)}; }, none},
        {"InterpolateProgressValue", 22,
         [](F &f) {
             // Sent to a label on purpose: the value is stored on a component that is not a
             // progress bar.
             return std::vector<Arg>{P(f.label), N(200), N(1), N(0)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->ProgressGetValue(), 200); }},
        {"SendEventToUser without a game", 23,
         [](F &) {
             // A string without value appears as nil in the warning.
             return std::vector<Arg>{P(nullptr), S(nullptr), S("onMsg")};
         },
         [](F &f, HUDAction *) {
             EXPECT_EQ(f.Warnings(), std::vector<std::string>{"Could not send message to ai : \"nil\""});
         }},
        {"StopAction", 24, [](F &f) { return std::vector<Arg>{P(f.sleeper)}; },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.tree->IsActionRunning(f.sleeper)); },
         [](F &f) { f.tree->CallAction(f.sleeper); }},
        {"PlaySound with its fade", 25,
         [](F &) {
             return std::vector<Arg>{N(0), N(255), N(100)};
         },
         none},
        {"PlaySound without its fade", 25,
         [](F &) {
             // The fade may be left out, and the command must still end at its own end mark.
             return std::vector<Arg>{N(0), N(255)};
         },
         none},
        {"SetBackgroundColor", 26,
         [](F &f) {
             // The channels go red, green, blue, alpha from the high byte down. 300 keeps its low
             // byte 0x2C, as the opacity does.
             return std::vector<Arg>{P(f.label), N(255), N(128), N(0), N(300)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetBackgroundColor().GetR8G8B8A8(), 0xFF80002Cu); }},
        {"SetForegroundColor", 27,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(1), N(2), N(3), N(4)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetForegroundColor().GetR8G8B8A8(), 0x01020304u); }},
        {"SetBorderColor", 28,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(16), N(32), N(48), N(64)};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetBorderColor().GetR8G8B8A8(), 0x10203040u); }},
        {"SetLabelText", 29,
         [](F &f) {
             return std::vector<Arg>{P(f.label), S("hi")};
         },
         [](F &f, HUDAction *) { EXPECT_STREQ(f.label->GetText().GetBuffer(), "hi"); }},
        {"SetLabelText of an absent text", 29,
         [](F &f) {
             // The label starts with "old", so an absent text has to clear it and not just leave
             // it alone.
             return std::vector<Arg>{P(f.label), S(nullptr)};
         },
         [](F &f, HUDAction *) { EXPECT_TRUE(f.label->GetText().IsEmpty()); },
         [](F &f) { f.label->LabelSetText(String("old")); }},
        {"SetLabelText on a button", 29,
         [](F &f) {
             // The command is meant for labels: a button keeps its empty text, while its stream is
             // consumed as usual.
             return std::vector<Arg>{P(f.button), S("hi")};
         },
         [](F &f, HUDAction *) { EXPECT_TRUE(f.button->GetText().IsEmpty()); }},
        {"SetBackgroundImage of the empty name", 30,
         [](F &f) {
             return std::vector<Arg>{P(f.label), S("")};
         },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetBackgroundImage(), nullptr); }},
        {"InterpolateBackgroundColor", 31,
         [](F &f) { return std::vector<Arg>{P(f.label), N(9), N(8), N(7), N(6), N(1), N(0)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetBackgroundColor().GetR8G8B8A8(), 0x09080706u); }},
        {"InterpolateForegroundColor", 32,
         [](F &f) { return std::vector<Arg>{P(f.label), N(9), N(8), N(7), N(6), N(1), N(0)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetForegroundColor().GetR8G8B8A8(), 0x09080706u); }},
        {"InterpolateBorderColor", 33,
         [](F &f) { return std::vector<Arg>{P(f.label), N(9), N(8), N(7), N(6), N(1), N(0)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.label->GetBorderColor().GetR8G8B8A8(), 0x09080706u); }},
        {"SetButtonText", 34,
         [](F &f) {
             return std::vector<Arg>{P(f.button), S("ok")};
         },
         [](F &f, HUDAction *) { EXPECT_STREQ(f.button->GetText().GetBuffer(), "ok"); }},
        {"SetEditText", 35,
         [](F &f) {
             return std::vector<Arg>{P(f.edit), S("ed")};
         },
         [](F &f, HUDAction *) { EXPECT_STREQ(f.edit->GetText().GetBuffer(), "ed"); }},
        {"EnterModalMode", 36, [](F &f) { return std::vector<Arg>{P(f.label)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.tree->GetActiveModalElement(), f.label); }},
        {"LeaveModalMode", 37, [](F &f) { return std::vector<Arg>{P(f.label)}; },
         [](F &f, HUDAction *) { EXPECT_EQ(f.tree->GetModalElementCount(), 0u); },
         [](F &f) { f.tree->EnterModalLoop(f.label); }},
        {"SetCheckText", 38,
         [](F &f) {
             return std::vector<Arg>{P(f.check), S("tick")};
         },
         [](F &f, HUDAction *) { EXPECT_STREQ(f.check->GetText().GetBuffer(), "tick"); }},
        {"SetCheckState", 39,
         [](F &f) {
             return std::vector<Arg>{P(f.check), B(false)};
         },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.check->CheckIsChecked()); }},
        {"SetCheckState on a label", 39,
         [](F &f) {
             // The mirror case of the row before: a label does not become checked.
             return std::vector<Arg>{P(f.label), B(true)};
         },
         [](F &f, HUDAction *) { EXPECT_FALSE(f.label->CheckIsChecked()); }},
        // The label's position is put on a point of the other, a 0.2 square
        // at 0.5, 0.5 whose corners lie at 0.4 and 0.6.
        {"MatchScreenSpaceCenter", 40,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.5f, 0.5f); }},
        {"MatchScreenSpaceBottomLeftCorner", 41,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.4f, 0.4f); }},
        {"MatchScreenSpaceTopLeftCorner", 42,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.4f, 0.6f); }},
        {"MatchScreenSpaceBottomRightCorner", 43,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.6f, 0.4f); }},
        {"MatchScreenSpaceTopRightCorner", 44,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.6f, 0.6f); }},
        {"Match with a destroyed component", 40,
         [](F &f) {
             // The partner is destroyed while the arguments are built, so the stream carries a
             // pointer to a component that has left the tree. The label must stay at the origin.
             HUDElement *gone = f.tree->CreateElement(HUDElement::kTypeLabel);
             f.tree->DestroyElement(gone);
             return std::vector<Arg>{P(f.label), P(gone)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetPosition(), 0.0f, 0.0f); }},
        {"InterpolateWidth", 45,
         [](F &f) {
             // A percentage of 30 is 0.6 of the extent of 2; the other side keeps its 0.4.
             return std::vector<Arg>{P(f.label), N(30), N(1), N(0)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.6f, 0.4f); }},
        {"InterpolateHeight", 46,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(30), N(1), N(0)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.4f, 0.6f); }},
        {"SetWidth", 47,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(5)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.1f, 0.4f); }},
        {"SetHeight", 48,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(5)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.4f, 0.1f); }},
        {"MatchScreenSpaceWidth", 49,
         [](F &f) {
             // Takes over one side of the other component, 0.2, and leaves the label's height
             // alone.
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.2f, 0.4f); }},
        {"MatchScreenSpaceHeight", 50,
         [](F &f) {
             return std::vector<Arg>{P(f.label), P(f.other)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetSize(), 0.4f, 0.2f); }},
        {"CopyEditTextToRegister", 51,
         [](F &f) {
             // The number picks the register that receives the text.
             return std::vector<Arg>{P(f.edit), N(2)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(2), "typed"); }},
        {"CopyEditTextToRegister from a label", 51,
         [](F &f) {
             // A component that is not an edit field yields an empty string and no stale text.
             return std::vector<Arg>{P(f.label), N(2)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(2), ""); }},
        {"CopyTagToRegister", 52,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(1)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(1), "lab"); }},
        {"CopyTagToRegister of an untagged component", 52,
         [](F &f) {
             return std::vector<Arg>{P(f.other), N(1)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(1), ""); }},
        {"CopyTagToRegister into register 7", 52,
         [](F &f) {
             // Register 7 does not exist, so nothing may be stored: the loop finds the registers 0
             // to 3 without a value, and one warning is logged.
             return std::vector<Arg>{P(f.label), N(7)};
         },
         [](F &f, HUDAction *a) {
             for (uint32_t i = 0; i < 4; ++i)
                 EXPECT_EQ(a->RegisterGet_Type(i), HUDAction::kArgumentTypeUnknown);
             EXPECT_EQ(f.Warnings().size(), 1u);
         }},
        {"CopyCheckStateToRegister", 53,
         [](F &f) {
             return std::vector<Arg>{P(f.check), N(0)};
         },
         [](F &, HUDAction *a) {
             EXPECT_EQ(a->RegisterGet_Type(0), HUDAction::kArgumentTypeBoolean);
             EXPECT_TRUE(a->RegisterGet_Boolean(0));
         }},
        {"CopyListItemTextToRegister", 54,
         [](F &f) {
             // Row, column and register. The row 1.9 is truncated to 1, which is "second".
             return std::vector<Arg>{P(f.list), N(1.9f), N(0), N(3)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(3), "second"); }},
        {"CopyListItemTextToRegister past the rows", 54,
         [](F &f) {
             // The three rows are numbered 0 to 2, so row 3 is the first one past the end and
             // gives an empty text.
             return std::vector<Arg>{P(f.list), N(3), N(0), N(3)};
         },
         [](F &, HUDAction *a) { EXPECT_STREQ(a->RegisterGet_String(3), ""); }},
        {"CopyListLastSelectedItemToRegister", 55,
         [](F &f) {
             // Reads back the row that the preparation selected, counted from 0.
             return std::vector<Arg>{P(f.list), N(0)};
         },
         [](F &, HUDAction *a) { EXPECT_EQ(a->RegisterGet_Number(0), 2.0f); },
         [](F &f) { f.list->ListSelectItemAt(2, true); }},
        {"CopyListLastSelectedItemToRegister without selection", 55,
         [](F &f) {
             // Without a selection the register holds -1, which no row number can be.
             return std::vector<Arg>{P(f.list), N(0)};
         },
         [](F &, HUDAction *a) { EXPECT_EQ(a->RegisterGet_Number(0), -1.0f); }},
        {"CopyProgressValueToRegister", 56,
         [](F &f) {
             return std::vector<Arg>{P(f.progress), N(1)};
         },
         [](F &, HUDAction *a) { EXPECT_EQ(a->RegisterGet_Number(1), 90.0f); }},
        {"CopySliderValueToRegister", 57,
         [](F &f) {
             return std::vector<Arg>{P(f.slider), N(1)};
         },
         [](F &, HUDAction *a) { EXPECT_EQ(a->RegisterGet_Number(1), -42.0f); }},
        {"CopySliderValueToRegister from a label", 57,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(1)};
         },
         [](F &, HUDAction *a) {
             // The register is written even for the wrong kind of component: it holds the number 0
             // and is not left without a type.
             EXPECT_EQ(a->RegisterGet_Type(1), HUDAction::kArgumentTypeNumber);
             EXPECT_EQ(a->RegisterGet_Number(1), 0.0f);
         }},
        {"SetRotation", 58,
         [](F &f) {
             // Scripts give degrees while the component keeps radians, so 90 becomes half of pi.
             return std::vector<Arg>{P(f.label), N(90)};
         },
         [](F &f, HUDAction *) { EXPECT_NEAR(f.label->GetRotation(), 1.5707963f, kTolerance); }},
        {"InterpolateRotation", 59,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(180), N(1), N(0)};
         },
         [](F &f, HUDAction *) { EXPECT_NEAR(f.label->GetRotation(), 3.1415927f, kTolerance); }},
        {"SetBackgroundImageUVOffset, not relative when left out", 60,
         [](F &f) {
             // The offset starts at 1, 1, which separates the two readings: without the flag it is
             // replaced by 0.5, 0.25, and in the next row, with the flag set, it is added to and
             // becomes 1.5, 1.25.
             return std::vector<Arg>{P(f.label), N(0.5f), N(0.25f)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetBackgroundImageOffset(), 0.5f, 0.25f); },
         [](F &f) { f.label->SetBackgroundImageOffset(Vector2(1.0f, 1.0f), false); }},
        {"SetBackgroundImageUVOffset, relative", 60,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(0.5f), N(0.25f), B(true)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetBackgroundImageOffset(), 1.5f, 1.25f); },
         [](F &f) { f.label->SetBackgroundImageOffset(Vector2(1.0f, 1.0f), false); }},
        {"SetBackgroundImageUVScale", 61,
         [](F &f) {
             return std::vector<Arg>{P(f.label), N(2), N(3)};
         },
         [](F &f, HUDAction *) { ExpectVector(f.label->GetBackgroundImageScale(), 2.0f, 3.0f); }},
        {"StopSound with its fade", 62, [](F &) { return std::vector<Arg>{N(1), N(500)}; }, none},
        {"StopSound without its fade", 62, [](F &) { return std::vector<Arg>{N(1)}; }, none},
        {"PauseSound", 63, [](F &) { return std::vector<Arg>{N(1)}; }, none},
        {"ResumeSound", 64, [](F &) { return std::vector<Arg>{N(1), N(20)}; }, none},
        {"PlaySoundLoop", 65, [](F &) { return std::vector<Arg>{N(2), N(128)}; }, none},
        {"Rotate", 66,
         [](F &f) {
             // Adds to the angle where SetRotation replaces it: 0.5 + 1.5707963 = 2.0707963.
             return std::vector<Arg>{P(f.label), N(90)};
         },
         [](F &f, HUDAction *) { EXPECT_NEAR(f.label->GetRotation(), 2.0707963f, kTolerance); },
         [](F &f) { f.label->SetRotation(0.5f); }},
        {"FinishAction", 68, [](F &f) { return std::vector<Arg>{P(f.sleeper)}; },
         [](F &f, HUDAction *) {
             EXPECT_FALSE(f.tree->IsActionRunning(f.sleeper));
             // Finishing also rewinds the action, so a later call starts at its first command with
             // no time elapsed.
             EXPECT_EQ(f.sleeper->GetElapsedTime(), 0.0f);
             EXPECT_EQ(f.sleeper->GetReadCursorPosition(), 0u);
         },
         [](F &f) { f.tree->CallAction(f.sleeper); }},
        {"an unknown code is a byte alone", 99, [](F &) { return std::vector<Arg>{}; }, none},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // Swaps the fixture that GoogleTest set up for a new one, so no case sees the effects of
        // the one before. The order keeps the calls paired, since the framework adds the first
        // SetUp and the last TearDown.
        TearDown();
        SetUp();
        if (c.before)
            c.before(*this);
        std::vector<Arg> const args = c.args(*this);
        // Cleared after the preparation and the arguments, so the warnings counted by a case come
        // from the command itself.
        Lines().clear();
        HUDAction *action = RunWithMarker(c.code, args);
        // Reaching 77 proves that the second command was found. The next check proves that the
        // stream ended right after it and the action left the tree.
        EXPECT_EQ(marker->GetOpacity(), 77);
        EXPECT_FALSE(tree->IsActionRunning(action));
        c.check(*this, action);
    }
}

TEST_F(HUDActionRun, ALinearInterpolationAppliesItsStepsAndGivesWayInTheFourth)
{
    HUDAction *action = tree->CreateAction();
    // Target 100, 50 is the position 1, 0 and the label starts at 0, 0, so x alone moves, on curve
    // 1, which is linear, over 1000 ms.
    WriteCommand(action, C::kCommandTypeInterpolatePosition, {P(label), N(100), N(50), N(1), N(1000)});
    WriteCommand(action, C::kCommandTypeSetOpacity, {P(marker), N(77)});
    ASSERT_TRUE(tree->CallAction(action));
    // 0.4 s: 0.4 of the way; 0.8 s: 0.4 more of the remaining 0.6 (2/3 of
    // it); 1.0 s: the rest.
    float const expected[] = {0.4f, 0.8f, 1.0f};
    for (float x : expected) {
        tree->RunOneFrame(0.4f);
        EXPECT_NEAR(label->GetPosition().x, x, kTolerance);
        EXPECT_EQ(label->GetPosition().y, 0.0f);
        // Even in the third step, where the duration is reached, the next command has not run yet.
        EXPECT_EQ(marker->GetOpacity(), 1);
        EXPECT_TRUE(tree->IsActionRunning(action));
    }
    tree->RunOneFrame(0.4f);
    EXPECT_EQ(label->GetPosition().x, 1.0f);
    EXPECT_EQ(marker->GetOpacity(), 77);
    EXPECT_FALSE(tree->IsActionRunning(action));
    // An action that ends by itself is rewound just like one that is finished from outside.
    EXPECT_EQ(action->GetElapsedTime(), 0.0f);
    EXPECT_EQ(action->GetReadCursorPosition(), 0u);
}

TEST_F(HUDActionRun, InterpolationsOfTheCurrentValueOrNoCurveOrNoTime)
{
    struct Case
    {
        char const *what;
        uint8_t start;
        float target;
        float interpolator;
        float milliseconds;
        // How many entries of the two arrays below are used; the spring row looks at its first
        // step only.
        int steps;
        uint8_t after[3]; // opacity after each 0.3 s step
        uint8_t markerAfter[3];
    };
    // Steps of 0.3 s reach 500 ms in the second one. Without a curve the factor is 0, so the value
    // rests at 100 for two steps, and the third sets the target and lets the marker command run.
    // An unchanged value or a duration of 0 ends the command within the first step.
    Case const cases[] = {
        {"already there: done at once", 100, 100, 1, 1000, 3, {100, 100, 100}, {77, 77, 77}},
        {"no curve (type 0) holds, then jumps", 100, 200, 0, 500, 3, {100, 100, 200}, {1, 1, 77}},
        {"no curve (type 14) holds, then jumps", 100, 200, 14, 500, 3, {100, 100, 200}, {1, 1, 77}},
        {"no time sets at once", 100, 200, 1, 0, 3, {200, 200, 200}, {77, 77, 77}},
        // 100 + 0.6 x 100 = 160, then the rest; the next command runs in the
        // step after the duration was reached.
        {"linear over 500 ms", 100, 200, 1, 500, 3, {160, 200, 200}, {1, 1, 77}},
        // spring 1 at 0.3 of the way: 1.0268437 x 255 = 261.8, truncated 261,
        // low byte 5
        {"a spring overshoots, keeping the low byte", 0, 255, 8, 1000, 1, {5}, {1}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The starting value is set from outside before the action exists; the command carries a
        // target but no start.
        label->SetOpacity(c.start);
        HUDAction *action = tree->CreateAction();
        WriteCommand(action, C::kCommandTypeInterpolateOpacity,
                     {P(label), N(c.target), N(c.interpolator), N(c.milliseconds)});
        WriteCommand(action, C::kCommandTypeSetOpacity, {P(marker), N(77)});
        ASSERT_TRUE(tree->CallAction(action));
        for (int step = 0; step < c.steps; ++step) {
            tree->RunOneFrame(0.3f);
            EXPECT_EQ(label->GetOpacity(), c.after[step]) << step;
            EXPECT_EQ(marker->GetOpacity(), c.markerAfter[step]) << step;
        }
    }
}

// Each colour channel moves on its own, the alpha byte included.
TEST_F(HUDActionRun, AColourInterpolationStepsEveryChannel)
{
    GFXColor start;
    // Zero in all four channels, so that each value after half the time is simply half of its
    // target.
    label->SetBackgroundColor(start.SetR8G8B8A8(0x00000000u));
    HUDAction *action = tree->CreateAction();
    WriteCommand(action, C::kCommandTypeInterpolateBackgroundColor,
                 {P(label), N(200), N(100), N(50), N(250), N(1), N(1000)});
    ASSERT_TRUE(tree->CallAction(action));
    tree->RunOneFrame(0.5f);
    // Half of each: 100, 50, 25, 125.
    EXPECT_EQ(label->GetBackgroundColor().GetR8G8B8A8(), 0x6432197Du);
    // The step starts from the current colour, not from the first one. The factor is (1 - 0.5) /
    // (1 - 0.5) = 1, which covers the rest: 200, 100, 50 and 250 are 0xC8, 0x64, 0x32 and 0xFA.
    tree->RunOneFrame(0.5f);
    EXPECT_EQ(label->GetBackgroundColor().GetR8G8B8A8(), 0xC86432FAu);
}

TEST_F(HUDActionRun, DeltaFactorsFollowTheirCurves)
{
    // The factor is the share of the remaining way covered between t0 and t1: (f(t1) - f(t0)) / (1
    // - f(t0)), with times divided by the duration. For the square curve from 0.25 to 0.5 that is
    // (0.25 - 0.0625) / (1 - 0.0625) = 0.2. This form lets a caller apply it to the current value
    // without keeping the first one. Springs may pass 1, which makes the value overshoot.
    struct Case
    {
        unsigned interpolator;
        float t0, t1, duration;
        float expected;
    };
    // Powers and roots by hand; springs as 1 - clamp(10^(-5s)(cos ws + sin ws))
    // worked in double precision.
    Case const cases[] = {
        {1, 0.0f, 0.5f, 1.0f, 0.5f},         {1, 0.5f, 1.0f, 1.0f, 1.0f},
        {1, 0.0f, 1.0f, 2.0f, 0.5f},         {2, 0.0f, 0.5f, 1.0f, 0.25f},
        {2, 0.25f, 0.5f, 1.0f, 0.2f},        {3, 0.0f, 0.5f, 1.0f, 0.125f},
        {4, 0.0f, 0.5f, 1.0f, 0.0625f},      {5, 0.0f, 0.25f, 1.0f, 0.5f},
        {6, 0.0f, 0.125f, 1.0f, 0.5f},       {7, 0.0f, 0.0625f, 1.0f, 0.5f},
        {5, 0.25f, 1.0f, 1.0f, 1.0f},        {8, 0.0f, 0.1f, 1.0f, 0.56304492f},
        {8, 0.1f, 0.2f, 1.0f, 0.88713929f},  {8, 0.0f, 0.3f, 1.0f, 1.02684371f},
        {9, 0.0f, 0.05f, 1.0f, 0.22297178f}, {10, 0.1f, 0.2f, 1.0f, 1.25359941f},
        {11, 0.0f, 0.1f, 1.0f, 1.44602222f}, {12, 0.0f, 0.1f, 1.0f, 1.21353662f},
        {13, 0.0f, 0.01f, 1.0f, 0.0f}, // clamped at 1
        {13, 0.0f, 0.2f, 1.0f, 0.9692719f},  {0, 0.0f, 0.5f, 1.0f, 0.0f},
        {14, 0.0f, 0.5f, 1.0f, 0.0f},        {1, 0.0f, 0.0f, 0.0f, 0.0f},
        {1, 0.0f, 1.0f, 0.0000005f, 0.0f}, // below the smallest duration
    };
    for (Case const &c : cases) {
        // The tolerance is a little wider than kTolerance, since the expected spring values were
        // worked in double precision.
        EXPECT_NEAR(HUDAction::ComputeDeltaFactor(c.interpolator, c.t0, c.t1, c.duration), c.expected, 2e-5f)
            << c.interpolator << " " << c.t0 << " " << c.t1;
    }
}

TEST_F(HUDActionRun, ASleepHoldsTheNextCommandUntilItsTimeHasPassed)
{
    HUDAction *action = tree->CreateAction();
    WriteCommand(action, C::kCommandTypeSleep, {N(2000)});
    WriteCommand(action, C::kCommandTypeSetOpacity, {P(label), N(0)});
    ASSERT_TRUE(tree->CallAction(action));
    // The fourth step brings the time to exactly 2 s and still does not run the next command; that
    // takes the fifth step.
    float const elapsed[] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (float e : elapsed) {
        tree->RunOneFrame(0.5f);
        EXPECT_EQ(label->GetOpacity(), 255) << e;
        EXPECT_FLOAT_EQ(action->GetElapsedTime(), e);
    }
    tree->RunOneFrame(0.5f);
    EXPECT_EQ(label->GetOpacity(), 0);
    EXPECT_FALSE(tree->IsActionRunning(action));

    // Paused, the sleep keeps its time; resumed, it goes on from there.
    ASSERT_TRUE(tree->CallAction(action));
    // The first run left the opacity at 0, so it is raised again to make the second run visible.
    // The same action is called again without being rewritten.
    label->SetOpacity(255);
    tree->RunOneFrame(1.5f);
    action->SetPaused(true);
    // Five seconds would end the sleep more than twice over, but a paused action does not count
    // them, and it still counts as running.
    tree->RunOneFrame(5.0f);
    EXPECT_FLOAT_EQ(action->GetElapsedTime(), 1.5f);
    EXPECT_TRUE(tree->IsActionRunning(action));
    action->SetPaused(false);
    // Brings the time to 2 s, the same boundary as above: the command waits for one more step,
    // however short, which the next call supplies.
    tree->RunOneFrame(0.5f);
    EXPECT_EQ(label->GetOpacity(), 255);
    tree->RunOneFrame(0.01f);
    EXPECT_EQ(label->GetOpacity(), 0);

    // Finish carries it all out in one call.
    label->SetOpacity(255);
    ASSERT_TRUE(tree->CallAction(action));
    // No frame is run here: the sleep is skipped and the command after it carried out inside the
    // call.
    tree->FinishAction(action, false);
    EXPECT_EQ(label->GetOpacity(), 0);
    EXPECT_FALSE(tree->IsActionRunning(action));
    EXPECT_EQ(action->GetReadCursorPosition(), 0u);
}

TEST_F(HUDActionRun, ARestartingActionNeverFinishesAndFinishGivesUpOnIt)
{
    HUDAction *action = tree->CreateAction();
    WriteCommand(action, C::kCommandTypeRotate, {P(label), N(10)});
    // Goes back to the first command, so without a bound finishing this action would not end.
    WriteCommand(action, C::kCommandTypeRestart, {});
    ASSERT_TRUE(tree->CallAction(action));
    // A restart gives way until the next frame, so there is one turn of 10 degrees, or 0.17453292
    // radians, in each.
    for (int frame = 1; frame <= 3; ++frame) {
        tree->RunOneFrame(0.1f);
        EXPECT_NEAR(label->GetRotation(), frame * 0.17453292f, kTolerance);
        EXPECT_TRUE(tree->IsActionRunning(action));
    }
    // Leaves just the warning of the finishing call to compare.
    Lines().clear();
    tree->FinishAction(action, false);
    EXPECT_FALSE(tree->IsActionRunning(action));
    // One rotation per finishing step, up to the bound: 1027 turns of 10
    // degrees, 190 degrees past the last full turn.
    EXPECT_NEAR(label->GetRotation(), 3.3161256f, 0.05f);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"HUD : Action still running after 1024 finishing steps : stopped"});

    // An action that finishes itself does not run its own step again.
    HUDAction *self = tree->CreateAction();
    WriteCommand(self, C::kCommandTypeRotate, {P(other), N(10)});
    WriteCommand(self, C::kCommandTypeFinishAction, {P(self)});
    // Finishing has to carry out this sleep too. If the outer step went on by itself after the
    // nested call, the action could rotate a second time or still be running afterwards.
    WriteCommand(self, C::kCommandTypeSleep, {N(1000)});
    ASSERT_TRUE(tree->CallAction(self));
    tree->RunOneFrame(0.1f);
    EXPECT_NEAR(other->GetRotation(), 0.17453292f, kTolerance);
    EXPECT_FALSE(tree->IsActionRunning(self));
}

// An action a timer calls in a frame step first runs in the next step, as
// one that another action calls does: its first command (the marker's
// opacity set to 77) has not run after the step that called it.
TEST_F(HUDActionRun, AnActionCalledByATimerFirstRunsInTheNextStep)
{
    HUDAction *action = tree->CreateAction();
    WriteCommand(action, C::kCommandTypeSetOpacity, {P(marker), N(77.0f)});
    // Shorter than the frame of 0.1 s, so the timer ticks within the first step.
    timer->SetTickTime(0.05f);
    timer->SetOnTickAction(action);
    timer->Start();
    tree->RunOneFrame(0.1f);
    EXPECT_TRUE(tree->IsActionRunning(action));
    EXPECT_EQ(marker->GetOpacity(), 1);
    // Stopped so that the second step cannot call the action again while it carries out the first
    // call.
    timer->Stop();
    tree->RunOneFrame(0.1f);
    EXPECT_EQ(marker->GetOpacity(), 77);
}

TEST_F(HUDActionRun, ACallThatWaitsResumesAfterTheTargetHasLeft)
{
    // Made once and called in both passes, which also shows that an action that has ended can be
    // called anew.
    HUDAction *target = tree->CreateAction();
    WriteCommand(target, C::kCommandTypeSleep, {N(500)});
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        label->SetOpacity(255);
        HUDAction *caller = tree->CreateAction();
        // Besides the target and the wait flag the call passes the label, which is checked as
        // argument 0 at the end.
        WriteCommand(caller, C::kCommandTypeCallAction, {P(target), B(wait), P(label)});
        WriteCommand(caller, C::kCommandTypeSetOpacity, {P(label), N(5)});
        ASSERT_TRUE(tree->CallAction(caller));
        // Frame 1 calls the target, which first runs in frame 2; it sleeps
        // 0.3 + 0.2 s and leaves in frame 4, after the caller looked.
        uint8_t const waiting[] = {255, 255, 255, 255, 5};
        // Without waiting the caller goes on to its second command in the frame of the call, so
        // the label has its new opacity from the first frame on.
        uint8_t const going[] = {5, 5, 5, 5, 5};
        for (int frame = 0; frame < 5; ++frame) {
            tree->RunOneFrame(0.3f);
            EXPECT_EQ(label->GetOpacity(), wait ? waiting[frame] : going[frame]) << frame;
        }
        // The passed argument can still be read after the target has ended.
        EXPECT_EQ(target->CallArgumentGet_Type(0), HUDAction::kArgumentTypePointer);
        EXPECT_FALSE(tree->IsActionRunning(caller));
        EXPECT_FALSE(tree->IsActionRunning(target));
    }
}

TEST_F(HUDActionRun, AComponentOfAnotherTreeIsNoComponent)
{
    HUDTree *second = nullptr;
    ASSERT_NE(Memory::New(second), nullptr);
    HUDElement *foreign = second->CreateElement(HUDElement::kTypeEdit);
    // Focusable and active, so that belonging to another tree is the one thing that stands against
    // the focus.
    foreign->SetFocusable(true);
    foreign->SetActive(true);
    tree->SetFocusedElement(edit);
    ASSERT_EQ(tree->GetFocusedElement(), edit);
    RunWithMarker(C::kCommandTypeSetFocus, {P(foreign)});
    // The foreign pointer counts as no component, and SetFocus without a component clears the
    // focus that edit held.
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    RunWithMarker(C::kCommandTypeSetOpacity, {P(foreign), N(3)});
    // The foreign component keeps its opacity, although its pointer is a live one.
    EXPECT_EQ(foreign->GetOpacity(), 255);
    second->Release();
}

// Streams from elsewhere may be cut short or carry more than a command
// reads: the step stays inside the stream and goes on at the end mark.
TEST_F(HUDActionRun, CommandsWithMissingOrExtraArgumentsStayInsideTheStream)
{
    HUDAction *extra = tree->CreateAction();
    // The command needs two arguments; the string, number and boolean after them must be skipped
    // up to the end mark. The second number, 255, must not replace the 9.
    WriteCommand(extra, C::kCommandTypeSetOpacity, {P(label), N(9), S("more"), N(255), B(true)});
    WriteCommand(extra, C::kCommandTypeSetOpacity, {P(marker), N(77)});
    ASSERT_TRUE(tree->CallAction(extra));
    tree->RunOneFrame(0.1f);
    EXPECT_EQ(label->GetOpacity(), 9);
    EXPECT_EQ(marker->GetOpacity(), 77);

    // Cut after the component's pointer: the position is set from zeros.
    HUDAction *cut = tree->CreateAction();
    // Written byte by byte, since the stream has to break off in the middle of an argument.
    cut->Write_uint8(C::kCommandTypeSetPosition);
    cut->Write_uint8(HUDAction::kTagPointer);
    cut->Write_pointer(label);
    // The tag announces a number, but a single byte follows and the stream ends there, short of a
    // whole float.
    cut->Write_uint8(HUDAction::kTagNumber);
    cut->Write_uint8(0);
    // Away from the expected result, so that the command must have run to move the label. A
    // percentage of 0 maps to -1 on both axes.
    label->SetPosition(Vector2(0.5f, 0.5f));
    ASSERT_TRUE(tree->CallAction(cut));
    tree->RunOneFrame(0.1f);
    ExpectVector(label->GetPosition(), -1.0f, -1.0f);
    EXPECT_FALSE(tree->IsActionRunning(cut));

    // A left-out last argument reads as 0 and leaves the end mark to its
    // command: the next command runs whole.
    label->SetOpacity(200);
    label->SetVisible(true);
    HUDAction *shortOne = tree->CreateAction();
    // The opacity is left out: it reads as 0, and the end mark stays in place for the command.
    // Were the mark taken for an argument, the SetVisible after it would be misread.
    WriteCommand(shortOne, C::kCommandTypeSetOpacity, {P(label)});
    WriteCommand(shortOne, C::kCommandTypeSetVisible, {P(label), B(false)});
    ASSERT_TRUE(tree->CallAction(shortOne));
    tree->RunOneFrame(0.1f);
    EXPECT_EQ(label->GetOpacity(), 0);
    EXPECT_FALSE(label->IsVisible());
    RunWithMarker(C::kCommandTypeSetPosition, {P(label), N(75)});
    // The x of 75 maps to 0.5 as before, and the missing y reads as 0 and maps to -1.
    ExpectVector(label->GetPosition(), 0.5f, -1.0f);
    EXPECT_EQ(marker->GetOpacity(), 77);
}
