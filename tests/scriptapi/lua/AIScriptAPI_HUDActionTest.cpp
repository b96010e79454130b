#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "files/ResourceTestSupport.h"
#include "foundation/LogCategory.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/SmallStack.h"
#include "tests/scriptapi/lua/ApplicationPackageFixture.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>
#include <string>
#include <vector>

namespace AIScriptAPI_HUDActionTests {

using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::AIStack;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::HUDAction;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTimer;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::ScriptAPILua;
using Tovarin::EngineCore::Vector2;
using Bytes = std::vector<uint8_t>;

namespace {

// A running game with its current user, a Lua state that sees the package
// as the global table "hud" (and "application"), and the log lines
// written meanwhile.
class HUDActionPackageTest : public Tovarin::EngineCore::ApplicationTest::ApplicationPackageTest
{
protected:
    void SetUp() override
    {
        ApplicationPackageTest::SetUp();
        if (HasFatalFailure())
            return;
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        TestSupport::SetLuaPackageGlobal(state, AIScriptAPI_HUD::GetPackage(), "hud");
    }

    std::string Results(std::string const &code) { return TestSupport::LuaResults(state, code); }

    void SetHandleGlobal(char const *name, uint32_t kind, void *target)
    {
        ScriptAPILua::PushHandle(state, kind, target);
        lua_setglobal(state, name);
    }

    // A label that the hit test can find: active, visible, 0.2 wide and
    // tall, centred on the point (HUD units, -1 to 1).
    HUDElement *Label(char const *tag, Vector2 const &centre)
    {
        HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel, tag);
        label->SetPosition(centre);
        label->SetSize(Vector2(0.2f, 0.2f));
        label->SetActive(true);
        label->SetVisible(true);
        return label;
    }

    static Bytes StreamOf(HUDAction const *action)
    {
        return Bytes(action->GetData(), action->GetData() + action->GetSize());
    }

    // The address as the stream holds it: pointer-sized, low byte first.
    static Bytes AddressBytes(void const *object)
    {
        uintptr_t value = reinterpret_cast<uintptr_t>(object);
        Bytes bytes;
        for (size_t i = 0; i < sizeof(value); ++i, value >>= 8)
            bytes.push_back(uint8_t(value & 0xFF));
        return bytes;
    }

    HUDTree *tree = nullptr;
};

Bytes operator+(Bytes a, Bytes const &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// A command made from Lua is the code byte, each argument's tag and
// payload, and the end mark; the object argument is the component's full
// address. The HUD runs it once the action is called.
TEST_F(HUDActionPackageTest, ACommandBuiltFromLuaHasTheStreamLayoutAndRuns)
{
    HUDElement *label = Label("Title", Vector2(0.0f, 0.0f));
    Run("a = hud.newAction(nil, 'Hide')\n"
        "local c = hud.getComponent(nil, 'Title')\n"
        "hud.beginActionCommand(a, hud.kCommandTypeSetVisible)\n"
        "hud.pushActionCommandArgument(a, c)\n"
        "hud.pushActionCommandArgument(a, false)\n"
        "hud.endActionCommand(a)");
    HUDAction *action = tree->GetActionFromTag("Hide");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(StreamOf(action), (Bytes{4, 10} + AddressBytes(label) + Bytes{1, 0, 255}));
    EXPECT_FALSE(action->IsCommandOpen());

    EXPECT_EQ(Results("return hud.callAction(nil, 'Hide')"), "true");
    EXPECT_TRUE(label->IsVisible());
    ASSERT_TRUE(tree->RunOneFrame(0.1f));
    EXPECT_FALSE(label->IsVisible());
    EXPECT_FALSE(action->IsRunning());
}

// What each kind of Lua value appends inside an open command.
TEST_F(HUDActionPackageTest, EachLuaValueAppendsItsTagAndPayload)
{
    HUDAction *action = tree->CreateAction("A");
    SetHandleGlobal("a", AIScriptAPI_HUD::kHandleKindAction, action);
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    SetHandleGlobal("label", AIStack::eHandleHUDComponent, label);
    SetHandleGlobal("user", AIStack::eHandleUser, game->GetCurrentPlayer());
    // A script table's object is freed when the call ends: never written.
    static int scratch = 0;
    SetHandleGlobal("tableHandle", AIStack::eHandleTable, &scratch);
    ScriptAPILua::PushHandleNumber(state, 999);
    lua_setglobal(state, "stale");
    Bytes const none(sizeof(void *), 0);

    struct Case
    {
        char const *pValue;
        Bytes oBytes;
    };
    Case const cases[] = {
        {"0.5", {8, 0x00, 0x00, 0x00, 0x3F}},
        {"-2", {8, 0x00, 0x00, 0x00, 0xC0}},
        {"'12'", {9, 3, 0, 0, 0, '1', '2', 0}},
        {"''", {9, 1, 0, 0, 0, 0}},
        {"true", {1, 1}},
        {"false", {1, 0}},
        {"nil", Bytes{10} + none},
        {"{}", Bytes{10} + none},
        {"stale", Bytes{10} + none},
        {"tableHandle", Bytes{10} + none},
        {"label", Bytes{10} + AddressBytes(label)},
        {"user", Bytes{10} + AddressBytes(game->GetCurrentPlayer())},
    };
    for (Case const &c : cases) {
        Run("hud.beginActionCommand(a, 13)");
        Bytes const before = StreamOf(action);
        Run(std::string("hud.pushActionCommandArgument(a, ") + c.pValue + ")");
        Bytes const after = StreamOf(action);
        ASSERT_GE(after.size(), before.size()) << c.pValue;
        EXPECT_EQ(Bytes(after.begin() + before.size(), after.end()), c.oBytes) << c.pValue;
        Run("hud.endActionCommand(a)");
    }
    // A missing second argument is no object too.
    Run("hud.beginActionCommand(a, 13)");
    size_t const size = action->GetSize();
    Run("hud.pushActionCommandArgument(a)");
    Bytes const stream = StreamOf(action);
    EXPECT_EQ(Bytes(stream.begin() + long(size), stream.end()), Bytes{10} + none);
    Run("hud.endActionCommand(a)");
}

// Codes and runtime values keep the low 8 bits of the truncated number;
// arguments outside a command are refused with a message; an end without a
// begin is a lone end mark; a stale action handle does nothing.
TEST_F(HUDActionPackageTest, CodesRuntimeValuesAndTheLockedAction)
{
    HUDAction *action = tree->CreateAction("A");
    SetHandleGlobal("a", AIScriptAPI_HUD::kHandleKindAction, action);
    char const *locked = "HUD : Trying to push an argument into a locked action...";

    Run("hud.pushActionCommandArgument(a, 1)\nhud.pushActionCommandRuntimeArgument(a, 3)");
    EXPECT_EQ(action->GetSize(), 0u);
    EXPECT_EQ(CountLines('M', locked), 2);

    Run("hud.beginActionCommand(a, 7.9)\n"
        "hud.pushActionCommandRuntimeArgument(a, hud.kRuntimeValueCallArgument2)\n"
        "hud.pushActionCommandRuntimeArgument(a, 265.5)\n"
        "hud.endActionCommand(a)\n"
        "hud.beginActionCommand(a, 300)\nhud.endActionCommand(a)\n"
        "hud.beginActionCommand(a, -1)\nhud.endActionCommand(a)\n"
        "hud.endActionCommand(a)\n"
        "hud.pushActionCommandArgument(a, true)");
    EXPECT_EQ(StreamOf(action), (Bytes{7, 11, 9, 11, 9, 255, 44, 255, 255, 255, 255}));
    EXPECT_EQ(CountLines('M', locked), 3);

    // Opening twice puts a second code into the open command.
    Run("hud.beginActionCommand(a, 4)\nhud.beginActionCommand(a, 5)\nhud.pushActionCommandArgument(a, true)");
    Bytes const twice = StreamOf(action);
    EXPECT_EQ(Bytes(twice.end() - 4, twice.end()), (Bytes{4, 5, 1, 1}));

    tree->DestroyAction(action);
    EXPECT_EQ(Results("hud.beginActionCommand(a, 4)\nhud.pushActionCommandArgument(a, 1)\n"
                      "hud.pushActionCommandRuntimeArgument(a, 1)\nreturn hud.endActionCommand(a)"),
              "");
}

// A call's arguments fill the action's slots in order; values of no
// call-argument kind are left out with a warning and take no slot, and a
// fifth is dropped with a warning.
TEST_F(HUDActionPackageTest, CallArgumentsFillTheSlotsInOrder)
{
    HUDAction *action = tree->CreateAction("Show");
    action->BeginCommand(HUDAction::kCommandTypeSleep);
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, 0x3F800000u);
    action->EndCommand();

    EXPECT_EQ(Results("return hud.callAction(nil, 'Show', 1, 'two', nil, true, {})"), "true");
    ASSERT_EQ(action->GetCallArgumentCount(), 3u);
    EXPECT_EQ(action->CallArgumentGet_Type(0), HUDAction::kArgumentTypeNumber);
    EXPECT_EQ(action->CallArgumentGet_Number(0), 1.0f);
    EXPECT_EQ(action->CallArgumentGet_Type(1), HUDAction::kArgumentTypeString);
    EXPECT_STREQ(action->CallArgumentGet_String(1), "two");
    EXPECT_EQ(action->CallArgumentGet_Type(2), HUDAction::kArgumentTypeBoolean);
    EXPECT_TRUE(action->CallArgumentGet_Boolean(2));
    EXPECT_EQ(CountLines('W', "Unsupported argument type"), 2);

    // Called again while it runs: refused, the arguments stay.
    EXPECT_EQ(Results("return hud.callAction(nil, 'Show', 9)"), "false");
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'Show' already running"), 1);
    EXPECT_EQ(action->CallArgumentGet_Number(0), 1.0f);

    Run("hud.stopAction(nil, 'Show')");
    EXPECT_EQ(Results("return hud.callAction(nil, 'Show', 5, 6, 7, 8, 9)"), "true");
    EXPECT_EQ(action->GetCallArgumentCount(), 4u);
    EXPECT_EQ(action->CallArgumentGet_Number(3), 8.0f);
    EXPECT_EQ(CountLines('W', "HUD : Action call argument 4 ignored : there are only 4"), 1);

    // The running action reads them back as runtime values.
    Run("hud.stopAction(nil, 'Show')\nhud.callAction(nil, 'Show', 3)");
    EXPECT_EQ(action->GetCallArgumentCount(), 1u);
    EXPECT_EQ(action->CallArgumentGet_Type(1), HUDAction::kArgumentTypeUnknown);
}

// Tags are texts or numbers; no user falls back to the current user, a
// remote user is none; an action without commands is refused silently.
TEST_F(HUDActionPackageTest, CallActionFindsItsActionByTag)
{
    for (char const *tag : {"12", "Run"}) {
        HUDAction *action = tree->CreateAction(tag);
        action->BeginCommand(HUDAction::kCommandTypeSleep);
        action->EndCommand();
    }
    tree->CreateAction("Empty");
    GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    remote->GetHUDTree()->CreateAction("Run")->BeginCommand(HUDAction::kCommandTypeSleep);
    SetHandleGlobal("remote", AIStack::eHandleUser, remote);
    SetHandleGlobal("me", AIStack::eHandleUser, game->GetCurrentPlayer());

    EXPECT_EQ(Results("return hud.callAction(nil, 12)"), "true");
    EXPECT_TRUE(tree->GetActionFromTag("12")->IsRunning());
    EXPECT_EQ(Results("return hud.callAction(remote, 'Run')"), "false");
    EXPECT_EQ(Results("return hud.callAction(me, 'Run')"), "true");
    EXPECT_EQ(Results("return hud.callAction(nil, 'Empty'), hud.callAction(nil, 'Nope'), "
                      "hud.callAction(nil, {})"),
              "false, false, false");
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'Empty' not found"), 0);
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'Nope' not found"), 1);
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'nil' not found"), 1);
}

// Stop, pause, resume and finish act on a running action only; the two
// queries answer for the current user when the handle names none, and
// every function names itself when the tag is unknown.
TEST_F(HUDActionPackageTest, ControlFunctionsActOnRunningActionsOnly)
{
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    HUDAction *action = tree->CreateAction("Fade");
    action->BeginCommand(HUDAction::kCommandTypeSleep);
    action->PushCommandArgument(HUDAction::kArgumentTypeNumber, 0x41200000u); // 10 seconds
    action->EndCommand();
    action->BeginCommand(HUDAction::kCommandTypeSetVisible);
    action->PushCommandArgument(HUDAction::kArgumentTypePointer, reinterpret_cast<uintptr_t>(label));
    action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 0);
    action->EndCommand();
    ScriptAPILua::PushHandleNumber(state, 999);
    lua_setglobal(state, "stale");

    // Not running: pausing leaves no trace.
    Run("hud.pauseAction(nil, 'Fade')");
    EXPECT_FALSE(action->IsPaused());
    EXPECT_EQ(Results("return hud.isActionRunning(stale, 'Fade'), hud.isActionPaused(nil, 'Fade')"),
              "false, false");

    Run("hud.callAction(nil, 'Fade')\nhud.pauseAction(nil, 'Fade')");
    EXPECT_EQ(Results("return hud.isActionRunning(stale, 'Fade'), hud.isActionPaused(stale, 'Fade')"),
              "true, true");
    Run("hud.resumeAction(nil, 'Fade')");
    EXPECT_EQ(Results("return hud.isActionPaused(nil, 'Fade')"), "false");
    Run("hud.stopAction(nil, 'Fade')");
    EXPECT_EQ(Results("return hud.isActionRunning(nil, 'Fade')"), "false");
    EXPECT_TRUE(label->IsVisible());

    // Finishing runs what is left at once.
    Run("hud.callAction(nil, 'Fade')\nhud.finishAction(nil, 'Fade')");
    EXPECT_FALSE(label->IsVisible());
    EXPECT_FALSE(action->IsRunning());

    for (char const *function :
         {"stopAction", "pauseAction", "resumeAction", "finishAction", "isActionRunning", "isActionPaused"}) {
        std::string const call = std::string("return hud.") + function + "(nil, 'Nope')";
        bool const query = std::string(function).rfind("is", 0) == 0;
        EXPECT_EQ(Results(call), query ? "false" : "") << function;
        EXPECT_EQ(CountLines('W', std::string("hud.") + function + " : action 'Nope' not found"), 1)
            << function;
    }
    // A remote user is no user: the queries push nothing.
    GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    remote->SetLocal(false);
    SetHandleGlobal("remote", AIStack::eHandleUser, remote);
    EXPECT_EQ(Results("return hud.isActionRunning(remote, 'Fade')"), "");
    EXPECT_EQ(Results("return hud.isActionPaused(remote, 'Fade')"), "");
}

// The functions on all actions take the user from the handle only.
TEST_F(HUDActionPackageTest, AllActionsOfTheNamedUser)
{
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    HUDAction *waits[2];
    for (int i = 0; i < 2; ++i) {
        waits[i] = tree->CreateAction(i == 0 ? "A" : "B");
        waits[i]->BeginCommand(HUDAction::kCommandTypeSleep);
        waits[i]->PushCommandArgument(HUDAction::kArgumentTypeNumber, 0x41200000u);
        waits[i]->EndCommand();
    }
    waits[1]->BeginCommand(HUDAction::kCommandTypeSetVisible);
    waits[1]->PushCommandArgument(HUDAction::kArgumentTypePointer, reinterpret_cast<uintptr_t>(label));
    waits[1]->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 0);
    waits[1]->EndCommand();
    SetHandleGlobal("me", AIStack::eHandleUser, game->GetCurrentPlayer());
    auto running = [&] { return int(waits[0]->IsRunning()) + int(waits[1]->IsRunning()); };

    Run("hud.callAction(me, 'A')\nhud.callAction(me, 'B')\nhud.stopAllActions(nil)\nhud.pauseAllActions()");
    EXPECT_EQ(running(), 2);
    EXPECT_FALSE(waits[0]->IsPaused());
    Run("hud.pauseAllActions(me)");
    EXPECT_TRUE(waits[0]->IsPaused() && waits[1]->IsPaused());
    Run("hud.resumeAllActions(me)");
    EXPECT_FALSE(waits[0]->IsPaused() || waits[1]->IsPaused());
    Run("hud.finishAllActions(me)");
    EXPECT_EQ(running(), 0);
    EXPECT_FALSE(label->IsVisible());
    Run("hud.callAction(me, 'A')\nhud.stopAllActions(me)");
    EXPECT_EQ(running(), 0);
}

// A timer runs its action when its period has passed, counted in frames;
// a stopped timer starts again from 0; a nil action keeps the timer's.
TEST_F(HUDActionPackageTest, ATimerStartedFromLuaTicksAfterItsPeriod)
{
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    HUDAction *hide = tree->CreateAction("Hide");
    hide->BeginCommand(HUDAction::kCommandTypeSetVisible);
    hide->PushCommandArgument(HUDAction::kArgumentTypePointer, reinterpret_cast<uintptr_t>(label));
    hide->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 0);
    hide->EndCommand();
    HUDTimer *timer = tree->CreateTimer("T");
    Run("t = hud.getTimer(nil, 'T')\n"
        "hud.setTimerOnTickAction(t, hud.getAction(nil, 'Hide'))\n"
        "hud.setTimerOnTickAction(t, nil)\n"
        "hud.setTimerTickTime(t, 0.25)\n"
        "hud.startTimer(t)");
    EXPECT_EQ(timer->GetOnTickAction(), hide);
    EXPECT_EQ(timer->GetTickTime(), 0.25f);

    // Frames of 1/8 s: the period ends with the second; the action it
    // calls runs in the frame after.
    ASSERT_TRUE(tree->RunOneFrame(0.125f));
    EXPECT_FALSE(hide->IsRunning());
    ASSERT_TRUE(tree->RunOneFrame(0.125f));
    EXPECT_TRUE(hide->IsRunning());
    EXPECT_TRUE(label->IsVisible());
    ASSERT_TRUE(tree->RunOneFrame(0.125f));
    EXPECT_FALSE(label->IsVisible());

    Run("hud.stopTimer(t)");
    EXPECT_EQ(timer->GetElapsed(), 0.125f);
    EXPECT_FALSE(timer->IsRunning());
    Run("hud.startTimer(t)\nhud.setTimerTickTime(t, -1)");
    EXPECT_EQ(timer->GetElapsed(), 0.0f);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetTickTime(), -1.0f);

    // The timer functions give nothing back.
    for (char const *call : {"hud.setTimerOnTickAction(t, hud.getAction(nil, 'Hide'))",
                             "hud.setTimerTickTime(t, 0.25)", "hud.startTimer(t)", "hud.stopTimer(t)"})
        EXPECT_EQ(Results(std::string("return ") + call), "") << call;
}

// The cursor's component and list item as the tree's input step left them,
// the focus, modal mode and the default click actions.
TEST_F(HUDActionPackageTest, CursorFocusModalAndDefaultActions)
{
    HUDElement *list = tree->CreateElement(HUDElement::kTypeList, "List");
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    SetHandleGlobal("me", AIStack::eHandleUser, game->GetCurrentPlayer());
    SetHandleGlobal("list", AIStack::eHandleHUDComponent, list);

    struct Case
    {
        HUDElement *pElement;
        int32_t iSubElement;
        int32_t iParam;
        char const *pExpected;
    };
    Case const cases[] = {
        {list, HUDTree::kSubElementListItemArea, 2, "h, 2"},
        {list, HUDTree::kSubElementListItemArea, 0, "h, 0"},
        {list, HUDTree::kSubElementListItemArea, -1, "h, nil"},
        {list, HUDTree::kSubElementListScrollBarThumb, 2, "h, nil"},
        {label, HUDTree::kSubElementListItemArea, 2, "h, nil"},
        {nullptr, HUDTree::kSubElementNone, 0, "nil, nil"},
    };
    for (Case const &c : cases) {
        tree->SetUnderCursorElement(c.pElement, c.iSubElement, c.iParam);
        EXPECT_EQ(Results("return hud.getUnderCursorComponent(me), hud.getUnderCursorListItem(me)"),
                  c.pExpected)
            << c.iSubElement << " " << c.iParam;
    }
    tree->SetUnderCursorElement(list, HUDTree::kSubElementListItemArea, 1);
    EXPECT_EQ(Results("return hud.getComponentType(hud.getUnderCursorComponent(me))"), "3");
    // Without a user handle there is no user.
    EXPECT_EQ(Results("return hud.getUnderCursorComponent(nil), hud.getUnderCursorListItem(nil)"),
              "nil, nil");

    label->SetFocusable(true);
    ASSERT_TRUE(tree->SetFocusedElement(label));
    EXPECT_EQ(Results("return hud.getFocusedComponent(nil), "
                      "hud.getComponentTag(hud.getFocusedComponent(me))"),
              "nil, 'L'");

    EXPECT_EQ(Results("return hud.enterModalMode(list), hud.enterModalMode(list), hud.enterModalMode(nil)"),
              "true, false, false");
    EXPECT_EQ(tree->GetModalElementCount(), 1u);
    Run("hud.leaveModalMode(list)\nhud.leaveModalMode(list)");
    EXPECT_EQ(tree->GetModalElementCount(), 0u);

    HUDAction *click = tree->CreateAction("Click");
    Run("hud.setDefaultOnClickAction(nil, hud.getAction(nil, 'Click'))\n"
        "hud.setDefaultOnClickedAction(me, hud.getAction(nil, 'Click'))\n"
        "hud.setDefaultOnClickAction(nil, nil)\nhud.setDefaultOnClickedAction(me)");
    EXPECT_EQ(tree->GetDefaultOnClickAction(), click);
    EXPECT_EQ(tree->GetDefaultOnClickedAction(), click);

    // The entries kept for old scripts give nothing back, whatever they get.
    for (char const *name : {"setDefaultOnKeyUpAction", "setDefaultHilightedBorderColor",
                             "setDefaultClickedBackgroundColor", "setComponentSizeUnits"})
        EXPECT_EQ(Results(std::string("return hud.") + name + "(me, 1, 2, 3, 4)"), "") << name;
}

// Points are percent of the viewport: 50, 50 is its centre and 0, 0 its
// bottom-left corner; axes are not flipped.
TEST_F(HUDActionPackageTest, ComponentAtPointTakesPercentOfTheViewport)
{
    Label("Centre", Vector2(0.0f, 0.0f));
    Label("Low", Vector2(-0.9f, -0.9f));
    Label("High", Vector2(-0.9f, 0.9f));
    SetHandleGlobal("me", AIStack::eHandleUser, game->GetCurrentPlayer());
    struct Case
    {
        char const *pPoint;
        char const *pTag;
    };
    Case const cases[] = {
        {"50, 50", "Centre"}, {"5, 5", "Low"},  {"4, 4", "Low"},
        {"5, 95", "High"},    {"95, 5", "nil"}, {"30, 50", "nil"},
    };
    for (Case const &c : cases) {
        std::string const found = Results(std::string("local h = hud.getComponentAtPoint(me, ") + c.pPoint +
                                          ")\nreturn h and hud.getComponentTag(h) or 'nil'");
        EXPECT_EQ(found, std::string("'") + c.pTag + "'") << c.pPoint;
    }
    EXPECT_EQ(Results("return hud.getComponentAtPoint(nil, 50, 50)"), "nil");
}

// Slider values are clamped into the range; the range keeps 16 bits and
// is not checked; other components are ignored by all but the on-changed
// action.
TEST_F(HUDActionPackageTest, SliderValuesClampIntoTheirRange)
{
    HUDElement *slider = tree->CreateElement(HUDElement::kTypeSlider, "S");
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel, "L");
    SetHandleGlobal("s", AIStack::eHandleHUDComponent, slider);
    SetHandleGlobal("l", AIStack::eHandleHUDComponent, label);

    Run("hud.setSliderRange(s, 0, 100)");
    struct Case
    {
        char const *pValue;
        int iStored;
    };
    for (Case const &c : {Case{"150", 100}, Case{"-5", 0}, Case{"42.9", 42}, Case{"-0.9", 0},
                          Case{"100", 100}, Case{"1e10", 100}}) {
        Run(std::string("hud.setSliderValue(s, ") + c.pValue + ")");
        EXPECT_EQ(slider->SliderGetValue(), c.iStored) << c.pValue;
    }
    Run("hud.setSliderRange(s, 50, 10)");
    EXPECT_EQ(Results("return hud.getSliderValue(s), hud.getSliderRange(s)"), "100, 50, 10");
    for (char const *value : {"0", "30", "70"}) {
        Run(std::string("hud.setSliderValue(s, ") + value + ")");
        EXPECT_EQ(slider->SliderGetValue(), 50) << value;
    }
    Run("hud.setSliderRange(s, 40000, -40000)\nhud.setSliderType(s, 300)");
    EXPECT_EQ(Results("local a, b = hud.getSliderRange(s)\nreturn a, b, hud.getSliderType(s)"),
              "-25536, 25536, 44");
    Run("hud.setSliderRange(s, -10, 10)\nhud.setSliderValue(s, -20)");
    EXPECT_EQ(Results("return hud.getSliderValue(s)"), "-10");

    // A label: nothing is written and the getters answer their neutral values.
    Run("hud.setSliderRange(l, 1, 2)\nhud.setSliderValue(l, 2)\nhud.setSliderType(l, 3)");
    EXPECT_EQ(
        Results("local a, b = hud.getSliderRange(l)\n"
                "return hud.getSliderType(l), a, b, hud.getSliderValue(l), hud.setSliderThumbImage(l, '')"),
        "0, nil, nil, 0, false");
    EXPECT_EQ(label->SliderGetType(), 0);
    EXPECT_EQ(label->SliderGetRangeMax(), 255);

    HUDAction *changed = tree->CreateAction("Changed");
    Run("hud.setSliderOnChangedAction(l, hud.getAction(nil, 'Changed'))\n"
        "hud.setSliderOnChangedAction(s, hud.getAction(nil, 'Changed'))");
    EXPECT_EQ(label->GetActionSlotB(), changed);
    EXPECT_EQ(slider->GetActionSlotB(), changed);
    Run("hud.setSliderOnChangedAction(s, nil)");
    EXPECT_EQ(slider->GetActionSlotB(), nullptr);

    // The thumb takes a texture by name, not one whose file is missing; an
    // empty name clears it.
    Tovarin::EngineCore::Resource *knob = ResourceTestSupport::FactoryAccess::CreatePersistant(
        Tovarin::EngineCore::Resource::kTypeTexture, "Knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(Results("return hud.setSliderThumbImage(s, 'Knob'), hud.setSliderThumbImage(s, 'Nowhere')"),
              "true, false");
    EXPECT_EQ(static_cast<Tovarin::EngineCore::Resource *>(slider->GetImage()), knob);
    EXPECT_EQ(Results("return hud.setSliderThumbImage(s, ''), hud.setSliderThumbImage(nil, '')"),
              "true, false");
    EXPECT_EQ(slider->GetImage(), nullptr);
    knob->Release();
}

// As deep as a script builds them one cheap call at a time, on a small
// stack: 20,000 containers each inside the last, each filling its parent
// (100 percent), the deepest holding a label at 75 percent, 10 percent
// wide; and 20,000 actions, each setting another label's opacity to its
// number (low 8 bits), finishing the next and then setting that label's
// foreground red to its number. Placing, hit-testing and destroying the
// nesting, and finishing the chain, leave the player running: the first
// label's corner is at 80 percent; the last action's opacity is 20000 - 78
// x 256 = 32 and the first action's red, set last, is 1.
TEST_F(HUDActionPackageTest, AScriptNestsComponentsAndChainsActionsDeepOnASmallStack)
{
    TestSupport::RunOnSmallStack([this] {
        SetHandleGlobal("me", AIStack::eHandleUser, game->GetCurrentPlayer());
        Run(R"(
depth = 20000
top = hud.newComponent(me, hud.kComponentTypeContainer)
hud.setComponentSize(top, 100, 100)
local last = top
for i = 2, depth do
    local c = hud.newComponent(me, hud.kComponentTypeContainer, i == depth and 'Inner' or nil)
    hud.setComponentSize(c, 100, 100)
    hud.setComponentContainer(c, last)
    last = c
end
label = hud.newComponent(me, hud.kComponentTypeLabel, 'Deep')
hud.setComponentPosition(label, 75, 75)
hud.setComponentSize(label, 10, 10)
hud.setComponentContainer(label, last)
)");
        EXPECT_EQ(Results("return hud.getComponentScreenSpaceTopRightCorner(label)"), "80, 80");
        EXPECT_EQ(Results("return hud.getComponentTag(hud.getComponentAtPoint(me, 75, 75)), "
                          "hud.getComponentTag(hud.getComponentAtPoint(me, 25, 25))"),
                  "'Deep', 'Inner'");
        EXPECT_EQ(Results("hud.destroyComponent(top)\nreturn hud.getComponentCount(me)"), "0");

        Run(R"(
label = hud.newComponent(me, hud.kComponentTypeLabel)
local actions = {}
for i = 1, depth do
    actions[i] = hud.newAction(me, i == 1 and 'First' or nil)
end
for i = 1, depth do
    local a = actions[i]
    hud.beginActionCommand(a, hud.kCommandTypeSetOpacity)
    hud.pushActionCommandArgument(a, label)
    hud.pushActionCommandArgument(a, i % 256)
    hud.endActionCommand(a)
    if i < depth then
        hud.beginActionCommand(a, hud.kCommandTypeFinishAction)
        hud.pushActionCommandArgument(a, actions[i + 1])
        hud.endActionCommand(a)
    end
    hud.beginActionCommand(a, hud.kCommandTypeSetForegroundColor)
    hud.pushActionCommandArgument(a, label)
    hud.pushActionCommandArgument(a, i % 256)
    hud.pushActionCommandArgument(a, 1)
    hud.pushActionCommandArgument(a, 2)
    hud.pushActionCommandArgument(a, 3)
    hud.endActionCommand(a)
end
)");
        EXPECT_EQ(Results("return hud.callAction(me, 'First')"), "true");
        EXPECT_EQ(Results("hud.finishAction(me, 'First')\n"
                          "return hud.isActionRunning(me, 'First'), hud.getComponentOpacity(label), "
                          "hud.getComponentForegroundColor(label)"),
                  "false, 32, 1, 1, 2, 3");
        ASSERT_TRUE(tree->RunOneFrame(0.02f));
        EXPECT_FALSE(tree->HasActionRunning());
        EXPECT_EQ(Results("hud.destroyComponent(label)\nreturn hud.getComponentCount(me)"), "0");
    });
}

} // namespace AIScriptAPI_HUDActionTests
