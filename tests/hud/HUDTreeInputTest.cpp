#include "HUDInputTestSupport.h"

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using HUDTest::HUDInput;

namespace {

using Tags = std::set<std::string>;
constexpr float kEmptyX = 0.9f;
constexpr float kEmptyY = -0.9f;

} // namespace

class HUDClicks : public HUDInput
{
protected:
    // A button spanning -0.25..0.25 on both axes, a second one above it
    // (0.35..0.85 high), a label that cannot take the focus, and the tree's
    // default click actions.
    void SetUp() override
    {
        HUDInput::SetUp();
        button = Handle(Make(HUDElement::kTypeButton, {0.0f, 0.0f}, {0.5f, 0.5f}), "b");
        other = Handle(Make(HUDElement::kTypeButton, {0.0f, 0.6f}, {0.5f, 0.5f}), "o");
        label = Make(HUDElement::kTypeLabel, {-0.7f, -0.7f}, {0.4f, 0.4f}, false);
        tree->SetDefaultOnClickAction(Action("default click"));
        tree->SetDefaultOnClickedAction(Action("default clicked"));
    }

    HUDElement *Handle(HUDElement *e, std::string const &name)
    {
        e->ButtonSetOnClickAction(Action((name + " click").c_str()));
        e->ButtonSetOnClickedAction(Action((name + " clicked").c_str()));
        e->SetEventHandlerOnMouseEnter(Action((name + " enter").c_str()));
        e->SetEventHandlerOnMouseLeave(Action((name + " leave").c_str()));
        e->SetEventHandlerOnGainFocus(Action((name + " focus").c_str()));
        e->SetEventHandlerOnLooseFocus(Action((name + " unfocus").c_str()));
        return e;
    }

public:
    HUDElement *button = nullptr;
    HUDElement *other = nullptr;
    HUDElement *label = nullptr;
};

TEST_F(HUDClicks, PressAndReleaseFramesStartTheButtonAndDefaultActions)
{
    enum Act
    {
        kMove,
        kPress,
        kRelease
    };
    struct Frame
    {
        char const *sName;
        Act eAct;
        float fX, fY;
        Tags oStarted;
        HUDElement *HUDClicks::*pFocused;
        HUDElement *HUDClicks::*pPressed;
    };
    HUDElement *HUDClicks::*const none = nullptr;
    Frame const frames[] = {
        {"hover the button", kMove, 0.0f, 0.0f, {"b enter"}, none, none},
        {"press on it: on-click at once, and the focus",
         kPress,
         0.1f,
         0.0f,
         {"b click", "b focus"},
         &HUDClicks::button,
         &HUDClicks::button},
        {"release over it: on-clicked", kRelease, 0.1f, 0.1f, {"b clicked"}, &HUDClicks::button, none},
        {"press again", kPress, 0.0f, 0.0f, {"b click"}, &HUDClicks::button, &HUDClicks::button},
        {"held onto the other button: the pressed one is left",
         kMove,
         0.0f,
         0.6f,
         {"b leave"},
         &HUDClicks::button,
         &HUDClicks::button},
        {"released there: nothing for the button, the other is entered",
         kRelease,
         0.0f,
         0.6f,
         {"o enter"},
         &HUDClicks::button,
         none},
        {"leave to empty space", kMove, kEmptyX, kEmptyY, {"o leave"}, &HUDClicks::button, none},
        {"press on empty space drops the focus",
         kPress,
         kEmptyX,
         kEmptyY,
         {"default click", "b unfocus"},
         none,
         none},
        {"release on empty space", kRelease, kEmptyX, kEmptyY, {"default clicked"}, none, none},
        // Down in the same frame as it arrives: no enter, since the button is
        // not yet the pressed one when the hover is decided.
        {"press again on the button",
         kPress,
         0.0f,
         0.0f,
         {"b click", "b focus"},
         &HUDClicks::button,
         &HUDClicks::button},
        {"released on empty space",
         kRelease,
         kEmptyX,
         kEmptyY,
         {"b leave", "default clicked"},
         &HUDClicks::button,
         none},
        {"a label is empty space", kPress, -0.7f, -0.7f, {"default click", "b unfocus"}, none, none},
        {"and so is its release", kRelease, -0.7f, -0.7f, {"default clicked"}, none, none},
    };
    for (Frame const &f : frames) {
        SCOPED_TRACE(f.sName);
        Tags const started = f.eAct == kMove ? MoveTo(f.fX, f.fY)
                                             : (f.eAct == kPress ? Press(f.fX, f.fY) : Release(f.fX, f.fY));
        EXPECT_EQ(started, f.oStarted);
        EXPECT_EQ(tree->GetFocusedElement(), f.pFocused != nullptr ? this->*f.pFocused : nullptr);
        EXPECT_EQ(tree->GetPressedElement(), f.pPressed != nullptr ? this->*f.pPressed : nullptr);
    }
}

TEST_F(HUDClicks, OtherButtonsThanTheMainOneNeitherClickNorFocus)
{
    EXPECT_EQ(MoveTo(0.0f, 0.0f), Tags{"b enter"});
    EXPECT_EQ(Button(0.0f, 0.0f, true, 1), Tags{});
    EXPECT_TRUE(tree->GetInputState().WasButtonPressed(1));
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    EXPECT_EQ(Button(0.0f, 0.0f, false, 1), Tags{});
    EXPECT_TRUE(tree->GetInputState().WasButtonReleased(1));
    // The press position of every button is kept.
    Button(0.2f, -0.1f, true, 7);
    EXPECT_FLOAT_EQ(tree->GetInputState().aPressPositions[7].x, 0.2f);
    EXPECT_FLOAT_EQ(tree->GetInputState().aPressPositions[7].y, -0.1f);
    // That of the main button is the tree's last clicked point, which the
    // actions' runtime values read; other buttons leave it.
    Button(0.25f, -0.5f, true, 0);
    Button(0.25f, -0.5f, false, 0);
    Button(0.6f, 0.6f, true, 2);
    EXPECT_FLOAT_EQ(tree->GetLastClickedPoint().x, 0.25f);
    EXPECT_FLOAT_EQ(tree->GetLastClickedPoint().y, -0.5f);
}

TEST_F(HUDClicks, ABlockedTreeDropsTheFocusAndFindsNothingUnderTheCursor)
{
    Press(0.0f, 0.0f);
    Release(0.0f, 0.0f);
    ASSERT_EQ(tree->GetFocusedElement(), button);
    input->ExternalSetMousePos(Vector2(0.0f, 0.0f));
    input->ExternalSetMouseButtonState(0, true);
    Tags const started = Step(true);
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    EXPECT_EQ(tree->GetUnderCursorElement(), nullptr);
    // The hilighted button is not left: the main button is down and the
    // button is not the pressed one.
    EXPECT_EQ(started, (Tags{"b unfocus", "default click"}));
}

TEST_F(HUDClicks, AButtonGoesDownOnlyInsideTheWindowButAlwaysUp)
{
    // The host puts the cursor outside the window (beyond -1..1).
    EXPECT_EQ(Button(1.5f, 0.0f, true), Tags{});
    EXPECT_FALSE(tree->GetInputState().IsButtonDown(0));
    EXPECT_FALSE(tree->IsCursorInside());
    Press(0.0f, 0.0f);
    input->ExternalSetMousePos(Vector2(1.5f, 0.0f));
    Step();
    EXPECT_TRUE(tree->GetInputState().IsButtonDown(0));
    Release(1.5f, 0.0f);
    EXPECT_TRUE(tree->GetInputState().WasButtonReleased(0));
}

TEST_F(HUDClicks, CursorShapesFollowWhatIsUnderTheCursor)
{
    Make(HUDElement::kTypeEdit, {0.7f, 0.0f}, {0.4f, 0.2f});
    struct Case
    {
        float fX, fY;
        uint8_t iShape;
    };
    Case const cases[] = {
        {0.0f, 0.0f, HUDTree::kCursorShapeHandPointing},
        {0.7f, 0.0f, HUDTree::kCursorShapeIBeam},
        {kEmptyX, kEmptyY, HUDTree::kCursorShapeDefault},
        {-0.7f, -0.7f, HUDTree::kCursorShapeDefault},
    };
    for (Case const &c : cases) {
        MoveTo(c.fX, c.fY);
        EXPECT_EQ(tree->GetCursorShape(), c.iShape) << c.fX << "," << c.fY;
    }
    tree->ForceCursorShape(HUDTree::kCursorShapeWaiting);
    MoveTo(0.0f, 0.0f);
    EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeWaiting);
}

TEST_F(HUDClicks, AChecksBitTogglesOnlyWhenTheCheckItselfWasPressed)
{
    HUDElement *check = Make(HUDElement::kTypeCheck, {-0.7f, 0.6f}, {0.4f, 0.4f});
    check->CheckSetOnCheckedAction(Action("checked"));
    check->CheckSetOnUncheckedAction(Action("unchecked"));
    HUDElement *edit = Make(HUDElement::kTypeEdit, {0.7f, 0.6f}, {0.4f, 0.4f});
    EXPECT_FALSE(edit->EditIsSecure());

    Press(-0.7f, 0.6f);
    EXPECT_EQ(Release(-0.7f, 0.6f), Tags{"checked"});
    EXPECT_TRUE(check->CheckIsChecked());
    Press(-0.7f, 0.6f);
    EXPECT_EQ(Release(-0.7f, 0.6f), Tags{"unchecked"});
    EXPECT_FALSE(check->CheckIsChecked());

    // Pressed on the edit, released on the check: neither the check nor the
    // edit's own bit (its secure entry) changes.
    Press(0.7f, 0.6f);
    MoveTo(-0.7f, 0.6f);
    EXPECT_EQ(Release(-0.7f, 0.6f), Tags{});
    EXPECT_FALSE(check->CheckIsChecked());
    EXPECT_FALSE(edit->EditIsSecure());
    // Pressed on the check, released on the button: no toggle either.
    Press(-0.7f, 0.6f);
    MoveTo(0.0f, 0.0f);
    EXPECT_EQ(Release(0.0f, 0.0f), Tags{"b enter"});
    EXPECT_FALSE(check->CheckIsChecked());
}

TEST_F(HUDClicks, AModalContainerKeepsTheComponentsOutsideItFromHoverAndClicks)
{
    HUDElement *modal = Make(HUDElement::kTypeContainer, {0.0f, -0.6f}, {1.0f, 0.6f});
    HUDElement *inner = Handle(Make(HUDElement::kTypeButton, {0.0f, 0.0f}, {0.5f, 0.5f}), "i");
    modal->ContainerAddChild(inner);
    ASSERT_TRUE(tree->EnterModalLoop(modal));

    EXPECT_EQ(MoveTo(0.0f, 0.0f), Tags{});
    EXPECT_EQ(Press(0.0f, 0.0f), Tags{"default click"});
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    // The button under the cursor was never entered: it is not left either.
    EXPECT_EQ(Release(0.0f, 0.0f), Tags{"default clicked"});
    EXPECT_EQ(MoveTo(0.0f, 0.01f), Tags{});
    // Inside the modal container, within its child at (0, -0.6).
    EXPECT_EQ(MoveTo(0.0f, -0.6f), Tags{"i enter"});
    EXPECT_EQ(Press(0.0f, -0.6f), (Tags{"i click", "i focus"}));
    EXPECT_EQ(Release(0.0f, -0.6f), Tags{"i clicked"});
    tree->LeaveModalLoop(modal);
    EXPECT_EQ(MoveTo(0.0f, 0.0f), (Tags{"i leave", "b enter"}));
}

TEST_F(HUDClicks, ArrowKeysAndReturnCallTheFocusedComponentsHandlersWithoutMovingTheFocus)
{
    button->SetEventHandlerOnKeyUp(Action("b up"));
    button->SetEventHandlerOnKeyLeft(Action("b left"));
    Press(0.0f, 0.0f);
    Release(0.0f, 0.0f);
    struct Case
    {
        uint8_t iKey;
        Tags oStarted;
    };
    Case const cases[] = {
        {INPDevice::kKeyUp, {"b up"}},
        {INPDevice::kKeyDown, {}}, // no handler
        {INPDevice::kKeyLeft, {"b left"}},
        {INPDevice::kKeyReturn, {"b clicked"}},
        {INPDevice::kKeyA, {}},
    };
    for (Case const &c : cases) {
        QueueKey(c.iKey, 0, true);
        EXPECT_EQ(Step(), c.oStarted) << int(c.iKey);
        EXPECT_EQ(tree->GetFocusedElement(), button);
        QueueKey(c.iKey, 0, false);
        EXPECT_EQ(Step(), Tags{});
    }
}

TEST(HUDTreeInputWithoutDevice, RoutingWarnsAndDoesNothingWithoutAnInitialisedInputDevice)
{
    TestSupport::LogLineRecorder::Start();
    HUDTree *tree = nullptr;
    ASSERT_NE(Memory::New(tree), nullptr);
    tree->UpdateFromInput(false);
    std::vector<TestSupport::LogLine> const lines = TestSupport::LogLineRecorder::Lines();
    tree->Release();
    TestSupport::LogLineRecorder::Stop();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'W');
    EXPECT_EQ(lines[0].category, 1);
    EXPECT_EQ(lines[0].text, "HUDTree::UpdateFromInput ( ) : input device not initialized");
}

// Sliders -----------------------------------------------------------------------------

class HUDSliders : public HUDInput
{
protected:
    HUDElement *Slider(uint8_t type, int16_t minimum, int16_t maximum)
    {
        bool const horizontal = type <= HUDElement::kProgressTypeRightToLeft;
        HUDElement *slider = Make(HUDElement::kTypeSlider, {0.0f, 0.0f},
                                  horizontal ? Vector2(1.0f, 0.2f) : Vector2(0.2f, 1.0f));
        slider->SliderSetType(type);
        slider->SliderSetRange(minimum, maximum);
        slider->SliderSetOnChangedAction(changed);
        return slider;
    }

    void SetUp() override
    {
        HUDInput::SetUp();
        changed = Action("changed");
    }

    HUDAction *changed = nullptr;
};

// The slider spans -0.5..0.5 along its axis and its thumb is a fifth of
// it: the thumb's centre runs from 0.1 to 0.9 of the slider. A press at
// 0.2 along the axis is at 0.7 of it: (0.7 - 0.1) / 0.8 = 0.75 of the
// range; at -0.28 it is 0.22: 0.15 of the range.
TEST_F(HUDSliders, APressBesideTheThumbSetsTheValueByTypeAndDragsGoOnOutside)
{
    struct Case
    {
        uint8_t iType;
        int16_t iMin, iMax;
        int iAtPress; // pressed at +0.2 along the axis
        int iDragged; // dragged to -0.28
        int iOutside; // dragged far past the start, outside the slider
    };
    Case const cases[] = {
        {HUDElement::kProgressTypeLeftToRight, 0, 100, 75, 15, 0},
        {HUDElement::kProgressTypeRightToLeft, 0, 100, 25, 85, 100},
        {HUDElement::kProgressTypeBottomToTop, -40, 40, 20, -28, -40},
        {HUDElement::kProgressTypeTopToBottom, 0, 200, 50, 170, 200},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.iType));
        HUDElement *slider = Slider(c.iType, c.iMin, c.iMax);
        bool const horizontal = c.iType <= HUDElement::kProgressTypeRightToLeft;
        auto along = [horizontal](float t) { return horizontal ? Vector2(t, 0.0f) : Vector2(0.0f, t); };
        auto beside = [horizontal](float t) { return horizontal ? Vector2(t, 0.7f) : Vector2(0.7f, t); };
        // The thumb starts at the minimum: for types 1 and 3 at the far end.
        Vector2 p = along(0.2f);
        EXPECT_EQ(Press(p.x, p.y), (Tags{"changed"}));
        EXPECT_EQ(slider->SliderGetValue(), c.iAtPress);
        EXPECT_EQ(MoveTo(p.x, p.y), Tags{}); // same value: no on-changed
        EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeHandPointing);
        p = along(-0.28f);
        EXPECT_EQ(MoveTo(p.x, p.y), Tags{"changed"});
        EXPECT_EQ(slider->SliderGetValue(), c.iDragged);
        // Outside the slider and off its axis the drag continues.
        p = beside(-0.95f);
        EXPECT_EQ(MoveTo(p.x, p.y), Tags{"changed"});
        EXPECT_EQ(slider->SliderGetValue(), c.iOutside);
        Release(p.x, p.y);
        tree->DestroyElement(slider);
    }
}

TEST_F(HUDSliders, APressOnTheThumbKeepsTheValueAndAnEmptyRangeStaysAtItsValue)
{
    HUDElement *slider = Slider(HUDElement::kProgressTypeLeftToRight, 0, 100);
    slider->SliderSetValue(50);
    // The thumb's centre at half the range is the slider's centre.
    EXPECT_EQ(Press(0.02f, 0.0f), Tags{});
    EXPECT_EQ(slider->SliderGetValue(), 50);
    // Grabbed off its centre the thumb jumps by that offset (no anchor).
    EXPECT_EQ(MoveTo(0.07f, 0.0f), Tags{"changed"});
    EXPECT_EQ(slider->SliderGetValue(), 59); // (0.57 - 0.1) / 0.8 = 0.5875
    Release(0.07f, 0.0f);

    for (int16_t value : {0, 7}) {
        slider->SliderSetRange(value, value);
        slider->SliderSetValue(value);
        EXPECT_EQ(Press(0.3f, 0.0f), Tags{});
        EXPECT_EQ(slider->SliderGetValue(), value);
        EXPECT_EQ(MoveTo(-0.4f, 0.0f), Tags{});
        EXPECT_EQ(slider->SliderGetValue(), value);
        Release(-0.4f, 0.0f);
    }
    // Types past the vertical ones do not change.
    slider->SliderSetRange(0, 100);
    slider->SliderSetType(4);
    slider->SliderSetValue(10);
    Press(0.3f, 0.0f);
    EXPECT_EQ(slider->SliderGetValue(), 10);
}

// Lists -------------------------------------------------------------------------------

class HUDListInput : public HUDInput
{
protected:
    // 20 rows of 0.125 over a list spanning -0.5..0.5: the content is 2.5
    // lists high and the range 0.6. The thumb takes 0.4 of the 0.9 track
    // (unit 0.59..0.95 at the top, HUD 0.09..0.45), the track runs
    // from -0.45 to 0.45, so the thumb's centre travels from 0.27 to -0.27.
    void SetUp() override
    {
        HUDInput::SetUp();
        list = Make(HUDElement::kTypeList, {0.0f, 0.0f}, {1.0f, 1.0f});
        list->ListAddColumn();
        for (int i = 0; i < 20; ++i)
            list->ListAddItem(String("row"), nullptr);
        list->ListSetOnSelectionChangedAction(Action("selection"));
    }

    HUDElement *list = nullptr;
};

TEST_F(HUDListInput, DraggingTheThumbScrollsAndGoesOnOutsideTheList)
{
    EXPECT_EQ(Press(0.475f, 0.3f), Tags{});
    EXPECT_EQ(tree->GetUnderCursorSubElement(), HUDTree::kSubElementListScrollBarThumb);
    // Grabbed 0.03 above its centre; the centre follows to 0.0 - 0.03.
    struct Case
    {
        float fX, fY, fPosition;
    };
    Case const cases[] = {
        {0.475f, 0.03f, 0.3f},  // centre at 0: half the track
        {0.9f, -0.24f, 0.6f},   // outside the list, centre at the bottom
        {0.9f, -0.9f, 0.6f},    // past the end: the range
        {-0.9f, 0.3f, 0.0f},    // back to the top
        {-0.9f, 0.174f, 0.14f}, // centre at 0.144: 0.126 / 0.54 of the range
    };
    for (Case const &c : cases) {
        MoveTo(c.fX, c.fY);
        EXPECT_NEAR(list->ListGetVScrollTargetPos(), c.fPosition, 1e-4f) << c.fX << "," << c.fY;
        EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeHandPointing);
    }
    Release(-0.9f, 0.174f);
    MoveTo(-0.9f, -0.5f);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.14f, 1e-4f);
}

TEST_F(HUDListInput, AClickOnARowTogglesItsSelectionAndTheArrowsStep)
{
    // Row 0 is at the top: HUD y 0.375..0.5.
    EXPECT_EQ(Press(0.0f, 0.45f), Tags{"selection"});
    EXPECT_TRUE(list->ListIsItemSelected(0));
    Release(0.0f, 0.45f);
    EXPECT_EQ(Press(0.0f, 0.3f), Tags{"selection"});
    EXPECT_TRUE(list->ListIsItemSelected(1));
    Release(0.0f, 0.3f);
    // The bottom arrow (unit y below 0.05: HUD below -0.45) steps one row.
    Press(0.475f, -0.48f);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.05f, 1e-6f);
    Release(0.475f, -0.48f);
    Press(0.475f, 0.48f);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.0f, 1e-6f);
    Release(0.475f, 0.48f);
}

TEST_F(HUDListInput, TheCursorPointsOverRowsAndTheScrollBarOnly)
{
    // 20 rows fill the list; a second list of two rows leaves its lower part
    // without rows.
    HUDElement *shortList = Make(HUDElement::kTypeList, {0.0f, -0.75f}, {1.0f, 0.4f});
    shortList->ListAddColumn();
    shortList->ListAddItem(String("row"), nullptr);
    shortList->ListAddItem(String("row"), nullptr);
    struct Case
    {
        char const *sName;
        float fX, fY;
        bool bSelectionDisabled;
        uint8_t iShape;
    };
    Case const cases[] = {
        {"a row", 0.0f, 0.45f, false, HUDTree::kCursorShapeHandPointing},
        {"the thumb", 0.475f, 0.3f, false, HUDTree::kCursorShapeHandPointing},
        {"the track below the thumb", 0.475f, -0.3f, false, HUDTree::kCursorShapeDefault},
        {"rows that cannot be selected", 0.0f, 0.45f, true, HUDTree::kCursorShapeDefault},
        {"a short list's row", 0.0f, -0.6f, false, HUDTree::kCursorShapeHandPointing},
        {"below a short list's rows", 0.0f, -0.9f, false, HUDTree::kCursorShapeDefault},
    };
    for (Case const &c : cases) {
        list->ListEnableSelection(!c.bSelectionDisabled);
        MoveTo(c.fX, c.fY);
        EXPECT_EQ(tree->GetCursorShape(), c.iShape) << c.sName;
    }
}

TEST_F(HUDListInput, ATapThatEndsOnAnotherRowSelectsNothing)
{
    list->ListEnableFingerScrolling(true);
    // Row 0 ends at 0.375: the cursor crosses into row 1 without moving
    // enough to scroll.
    Press(0.0f, 0.3752f);
    MoveTo(0.0f, 0.3748f);
    EXPECT_FALSE(tree->GetInputState().bTapArmed);
    EXPECT_EQ(Release(0.0f, 0.3748f), Tags{});
    EXPECT_EQ(list->ListGetSelectedItemCount(), 0u);
}

TEST_F(HUDListInput, FingerScrollingTapsSelectAndDragsLeaveTheListCoasting)
{
    list->ListEnableFingerScrolling(true);
    // A quick tap: pressed, one still frame, released on the same row.
    EXPECT_EQ(Press(0.0f, 0.45f), Tags{});
    MoveTo(0.0f, 0.45f);
    EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeHandPointing);
    EXPECT_TRUE(tree->GetInputState().bTapArmed);
    EXPECT_EQ(Release(0.0f, 0.45f), Tags{"selection"});
    EXPECT_TRUE(list->ListIsItemSelected(0));

    // A drag up by 0.25 of the list's height moves the content by
    // 0.25 * 0.6 / (2.5 - 1) = 0.1.
    Press(0.0f, 0.0f);
    MoveTo(0.0f, 0.25f);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.1f, 1e-5f);
    EXPECT_FALSE(tree->GetInputState().bTapArmed);
    EXPECT_NEAR(tree->GetInputState().fFingerVelocity, 0.1f, 1e-5f);
    // Same direction again: the velocity is the mean of both steps.
    MoveTo(0.0f, 0.3f);
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.12f, 1e-5f);
    EXPECT_NEAR(tree->GetInputState().fFingerVelocity, 0.06f, 1e-5f);
    // Released while still moving: (0.02 + 0.06) / 2 is left to coast.
    EXPECT_EQ(Release(0.0f, 0.35f), Tags{});
    EXPECT_NEAR(list->ListGetVScrollTargetPos(), 0.14f, 1e-5f);
    EXPECT_NEAR(list->ListGetVScrollVelocity(), 0.04f, 1e-5f);
    EXPECT_FALSE(list->ListIsItemSelected(3));

    // A press on the coasting list stops it without a tap.
    EXPECT_EQ(Press(0.0f, 0.0f), Tags{});
    EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f);
    EXPECT_EQ(tree->GetInputState().iFramesSincePress, 255);
    MoveTo(0.0f, 0.0f);
    EXPECT_FALSE(tree->GetInputState().bTapArmed);
    EXPECT_EQ(Release(0.0f, 0.0f), Tags{});
}

// Without the device's event queue the keys pressed in a frame type once,
// in a fixed order, whatever order they went down in.
TEST_F(HUDInput, PolledKeysTypeInAFixedOrder)
{
    input->DisableKeyboardEventQueueHandling();
    HUDElement *edit = Make(HUDElement::kTypeEdit, {0.0f, 0.0f}, {1.0f, 0.2f});
    struct Case
    {
        uint8_t iEncoding;
        std::vector<uint8_t> aKeys;
        char const *sText;
    };
    uint8_t const b = 1;
    uint8_t const a = 0;
    uint8_t const one = 57;
    uint8_t const padOne = 67;
    uint8_t const bang = 78;
    uint8_t const euro = 98;
    uint8_t const eGrave = 107;
    uint8_t const comma = 77;
    Case const cases[] = {
        {HUDElement::kEncodingASCII, {bang, padOne, b, INPDevice::kKeySpace, a, one}, "ab1 !"},
        {HUDElement::kEncodingASCII, {b, INPDevice::kKeyLShift, a}, "AB"},
        {HUDElement::kEncodingASCII, {euro, eGrave, comma, INPDevice::kKeyPercent}, ",%\xE8\x80"},
        // A UTF-8 edit gets the code page's characters encoded.
        {HUDElement::kEncodingUTF8, {euro, eGrave}, "\xC3\xA8\xE2\x82\xAC"},
        // Typing comes first, then backspace, and home last.
        {HUDElement::kEncodingASCII, {INPDevice::kKeyHome, INPDevice::kKeyBackspace, b, a}, "a"},
    };
    for (Case const &c : cases) {
        edit->SetTextEncoding(c.iEncoding);
        edit->EditSetText(String());
        ASSERT_TRUE(tree->SetFocusedElement(edit));
        for (uint8_t key : c.aKeys)
            input->__SetKeyState(INPDevice::Key(key), true);
        Step();
        for (uint8_t key : c.aKeys)
            input->__SetKeyState(INPDevice::Key(key), false);
        Step();
        EXPECT_EQ(std::string(edit->GetEditText().GetBuffer()), c.sText);
    }
    // Home came last: the next key types at the start.
    input->__SetKeyState(INPDevice::Key(23), true);
    Step();
    EXPECT_EQ(std::string(edit->GetEditText().GetBuffer()), "xa");
}
