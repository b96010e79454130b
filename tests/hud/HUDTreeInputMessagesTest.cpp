/*
 * Drives keyboard, mouse, joypad and wheel input through a running game and checks, from traced
 * lines of text, which script handlers get called, in what order and with which numbers. A test
 * puts models with tracing handlers on the user or its main object, changes the input device's
 * state and calls Frame(), which updates the device, runs one game frame and returns the lines.
 * State carries over from frame to frame, so some frames run just to set a starting point. Without
 * mappings on the HUD tree, input goes to the user's models by handler name; once a test adds
 * mappings, they decide what goes out and to whom.
 */
#include "script/AIScriptTestSupport.h"

#include "devices/INPDevice.h"
#include "devices/InputTestWindow.h"
#include "graphics/device/GFXDevice.h"
#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"
#include "object/attributes/ObjectCameraAttributes.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// The handlers pass their name and every argument to trace().
constexpr char const *kTraceAll = "trace(NAME, ...)";

// A running game whose user runs AI models with input handlers; input
// comes from the kernel's input device through the host's entry points,
// and the game's frame routes it, queues the messages and flushes them to
// the handlers, which trace what they receive.
class HUDInputMessages : public ScriptFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the stack, game and kernel used below are inherited
        // from it.
        ScriptFixture::SetUp();
        Game::InstallScriptTargetFinders();
        // Set before the game runs, so that a handler calling trace() already finds the fixture.
        gTest = this;
        lua_register(pStack->GetLuaState(), "trace", Trace);
        // A fatal failure here skips the test body, but gtest still calls TearDown(). That works
        // with a null user, since the camera is null then too.
        ASSERT_TRUE(pGame->Run());
        user = pGame->GetCurrentPlayer();
        ASSERT_NE(user, nullptr);
        tree = user->GetHUDTree();
        input = pKernel->GetINPDevice();
        input->EnableMouseHandling();
        input->EnableKeyboardHandling();
        input->EnableKeyboardEventQueueHandling();
    }

    void TearDown() override
    {
        // Detach the camera while it still exists; the next step destroys the runtime objects, and
        // the user must not keep pointing at one of them.
        if (camera != nullptr)
            user->SetMainCamera(nullptr);
        pGame->DestroyAllRuntimeObjects();
        ScriptFixture::TearDown();
    }

    // trace(text, numbers...): the text and each number with three decimals.
    static int Trace(lua_State *L)
    {
        // The first argument must be a string or a number: lua_tostring() gives null for other
        // types, and a std::string cannot be built from null.
        std::string line = lua_tostring(L, 1);
        // Lua counts arguments from 1, so the numbers start at 2. An argument that is not a
        // number, such as nil or a boolean, becomes 0 and prints as " 0.000".
        for (int i = 2; i <= lua_gettop(L); ++i) {
            char number[32];
            std::snprintf(number, sizeof(number), " %.3f", lua_tonumber(L, i));
            line += number;
        }
        gTest->aTrace.push_back(line);
        // Tells Lua that trace() leaves no results on the stack.
        return 0;
    }

    // A model on the user whose handlers trace every argument they get.
    AIModel *UserModel(char const *name, std::vector<char const *> const &handlers, bool custom = false)
    {
        AIModel *model = NewModel(name);
        for (char const *handler : handlers) {
            // For "onMouseWheel" the body becomes: local NAME = 'onMouseWheel' trace(NAME, ...).
            // The handler's parameter list is "...", so whatever number of arguments is sent ends
            // up in the trace.
            std::string const body = std::string("local NAME = '") + handler + "' " + kTraceAll;
            AddHandler(model, handler, "...", body.c_str(), custom);
        }
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a model.
        EXPECT_NE(user->GetAIController()->AddAIInstance(model), nullptr);
        return model;
    }

    // Only queues the event; handlers see nothing until Frame() updates the device. Tests that
    // turn the keyboard queue off set key states directly instead.
    void QueueKey(uint8_t key, bool pressed)
    {
        INPDevice::KeyboardEvent event;
        event.iKey = key;
        event.iCharacter = 0;
        event.iPressed = pressed ? INPDevice::KeyboardEvent::kPressed : 0;
        input->PushKeyboardEvent(&event);
    }

    // One kernel frame's input, then the game's frame; what the handlers
    // traced.
    std::vector<std::string> Frame()
    {
        aTrace.clear();
        // The device must take in the new input before the game's frame runs, or the frame would
        // route the previous state.
        input->Update();
        EXPECT_TRUE(pGame->RunOneFrame());
        // Returned by value, so a caller can keep the lines after the next call clears aTrace.
        return aTrace;
    }

    // Trace() is a plain C function for Lua and has no object of its own, so it finds the running
    // test here.
    static inline HUDInputMessages *gTest = nullptr;
    GamePlayer *user = nullptr;
    HUDTree *tree = nullptr;
    INPDevice *input = nullptr;
    // Set by the tests that need a view; null tells TearDown() there is nothing to detach.
    Object *camera = nullptr;
    // Lines in the order the handlers ran, from the latest Frame() on.
    std::vector<std::string> aTrace;
};

using Traced = std::vector<std::string>;

} // namespace

TEST_F(HUDInputMessages, KeysReachEveryModelThatHandlesThemButNotCustomHandlers)
{
    UserModel("Input/Keys", {"onKeyboardKeyDown", "onKeyboardKeyUp"});
    UserModel("Input/Custom", {"onKeyboardKeyDown", "onKeyboardKeyUp"}, true);
    UserModel("Input/Other", {"onKeyboardKeyDown"});
    UserModel("Input/None", {"onMouseWheel"});
    Frame();

    QueueKey(INPDevice::kKeyA, true);
    QueueKey(INPDevice::kKeyReturn, true);
    // Two of the four models have a plain key-down handler, so each press is traced twice. The
    // lines are grouped by key, not by model: A (code 0) reaches both models before Return (code
    // 35) goes out.
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyDown 0.000", "onKeyboardKeyDown 0.000",
                               "onKeyboardKeyDown 35.000", "onKeyboardKeyDown 35.000"}));
    QueueKey(INPDevice::kKeyA, false);
    // One line, since Input/Keys alone has a plain key-up handler.
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyUp 0.000"}));
    // Return was never released, so the empty trace also shows that a held key is not sent again.
    EXPECT_EQ(Frame(), Traced{});
    // A key going down and up in one frame: down now, up in the next.
    QueueKey(INPDevice::Key(1), true);
    QueueKey(INPDevice::Key(1), false);
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyDown 1.000", "onKeyboardKeyDown 1.000"}));
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyUp 1.000"}));
}

TEST_F(HUDInputMessages, KeysPolledWithoutTheQueueGoOutInCodeOrder)
{
    UserModel("Input/Keys", {"onKeyboardKeyDown", "onKeyboardKeyUp"});
    // From here on key changes are found from the key states, which hold no record of the order in
    // which they changed.
    input->DisableKeyboardEventQueueHandling();
    Frame();
    // Return is set first on purpose: A still comes out first, because 0 is below 35.
    input->__SetKeyState(INPDevice::kKeyReturn, true);
    input->__SetKeyState(INPDevice::kKeyA, true);
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyDown 0.000", "onKeyboardKeyDown 35.000"}));
    input->__SetKeyState(INPDevice::kKeyA, false);
    EXPECT_EQ(Frame(), (Traced{"onKeyboardKeyUp 0.000"}));
}

TEST_F(HUDInputMessages, TheMouseSendsPositionMovementAndTheRayFromTheUsersCamera)
{
    UserModel("Input/Mouse", {"onMouseMove", "onMouseButtonDown", "onMouseButtonUp"});
    // A camera at (1, 2, 3) looking down -z with its near plane at 0.5.
    camera = pGame->CreateRuntimeObject(nullptr, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->CreateCameraAttributes());
    camera->GetTransform().SetTranslation(1.0f, 2.0f, 3.0f, Transform::kSpaceGlobal);
    camera->GetCameraAttributes()->SetClipMin(0.5f);
    camera->GetCameraAttributes()->SetFov(0.5f);
    camera->GetCameraAttributes()->ComputeMatrices(1.0f, 0);
    user->SetMainCamera(camera);

    // Sets the starting point for the next movement: going from (0.5, 0.25) to (0, 0) gives the
    // change (-0.5, -0.25) traced below.
    input->ExternalSetMousePos(Vector2(0.5f, 0.25f));
    Frame();
    input->ExternalSetMousePos(Vector2(0.0f, 0.0f));
    // Through the centre of the view the ray runs along the camera's axis,
    // from the near plane.
    EXPECT_EQ(Frame(), Traced{"onMouseMove 0.000 0.000 -0.500 -0.250 1.000 2.000 2.500 0.000 0.000 -1.000"});
    // A mouse that stays where it is sends no message.
    EXPECT_EQ(Frame(), Traced{});
    // At the top edge the ray leans up by the field of view: its direction
    // is (0, sin 0.5, -cos 0.5). Beyond the edge it stays there.
    input->ExternalSetMousePos(Vector2(0.0f, 1.0f));
    // The ray starts 0.5 along its own direction, not on the plane z = 2.5: y is 2 + 0.5 * 0.479 =
    // 2.240 and z is 3 - 0.5 * 0.878 = 2.561.
    EXPECT_EQ(Frame(), Traced{"onMouseMove 0.000 1.000 0.000 1.000 1.000 2.240 2.561 0.000 0.479 -0.878"});
    input->ExternalSetMousePos(Vector2(0.0f, 1.5f));
    // Position and change are passed on unclamped, 1.5 and 0.5; the ray alone is held at the edge.
    EXPECT_EQ(Frame(), Traced{"onMouseMove 0.000 1.500 0.000 0.500 1.000 2.240 2.561 0.000 0.479 -0.878"});
    input->ExternalSetMousePos(Vector2(0.0f, 0.0f));
    // Uses up the move back to the centre, so that the next trace holds nothing but the button.
    Frame();
    input->ExternalSetMouseButtonState(2, true);
    // Button messages carry the button, the position and the ray, but no change in position: nine
    // numbers instead of ten.
    EXPECT_EQ(Frame(), Traced{"onMouseButtonDown 2.000 0.000 0.000 1.000 2.000 2.500 0.000 0.000 -1.000"});
    input->ExternalSetMouseButtonState(2, false);
    EXPECT_EQ(Frame(), Traced{"onMouseButtonUp 2.000 0.000 0.000 1.000 2.000 2.500 0.000 0.000 -1.000"});
    // Buttons past the fifth are tracked, never sent.
    input->ExternalSetMouseButtonState(5, true);
    EXPECT_EQ(Frame(), Traced{});
    EXPECT_TRUE(tree->GetInputState().IsButtonDown(5));
}

// Under a rotated viewport the cursor's point is turned before it is
// unprojected: 90 degrees takes (x, y) to (y, -x), -90 to (-y, x) and 180
// to (-x, -y). The camera at (1, 2, 3) looks down -z with its near plane at
// 0.5 and the view's edge 0.5 radians off its axis on both sides (aspect
// 1), so the point (a, b) of the view lies along (a tan 0.5, b tan 0.5, -1).
TEST_F(HUDInputMessages, MouseRaysTurnWithTheViewport)
{
    UserModel("Input/Mouse", {"onMouseMove"});
    camera = pGame->CreateRuntimeObject(nullptr, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->CreateCameraAttributes());
    camera->GetTransform().SetTranslation(1.0f, 2.0f, 3.0f, Transform::kSpaceGlobal);
    camera->GetCameraAttributes()->SetClipMin(0.5f);
    camera->GetCameraAttributes()->SetFov(0.5f);
    camera->GetCameraAttributes()->ComputeMatrices(1.0f, 0);
    user->SetMainCamera(camera);
    GFXDevice *device = pKernel->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    // The virtual mouse's position reaches the tree as it is, unturned.
    input->EnableVirtualMouseHandling();

    // The cursor goes to (1, 0.5) in each case, and fA and fB are where that point lands. At 90
    // degrees (y, -x) gives (0.5, -1). The 45 degree case expects the point unturned.
    struct Case
    {
        int16_t iRotation;
        float fA, fB; // the turned point
    } const cases[] = {
        {0, 1.0f, 0.5f}, {90, 0.5f, -1.0f}, {-90, -0.5f, 1.0f}, {180, -1.0f, -0.5f}, {45, 1.0f, 0.5f}};
    float const t = std::tan(0.5f);
    for (Case const &c : cases) {
        device->SetViewportRotation(c.iRotation);
        // Back to the centre first: the previous case ended at (1, 0.5), and setting the same
        // position again would send no move.
        input->SetVirtualMousePos(Vector2(0.0f, 0.0f));
        Frame();
        input->SetVirtualMousePos(Vector2(1.0f, 0.5f));
        Traced const traced = Frame();
        ASSERT_EQ(traced.size(), 1u) << c.iRotation;
        float numbers[10] = {};
        // Numbers 0 to 3 are the position and its change, 4 to 6 the ray's origin and 7 to 9 its
        // direction. A result of 10 means all of them were read.
        ASSERT_EQ(std::sscanf(traced[0].c_str(), "onMouseMove %f %f %f %f %f %f %f %f %f %f", &numbers[0],
                              &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5], &numbers[6],
                              &numbers[7], &numbers[8], &numbers[9]),
                  10)
            << traced[0];
        // Scales (a t, b t, -1) to length one. For 90 degrees, with t about 0.546, the length is
        // about 1.172 and the direction about (0.233, -0.466, -0.853), so the origin is about
        // (1.117, 1.767, 2.573).
        float const length = std::sqrt((c.fA * c.fA + c.fB * c.fB) * t * t + 1.0f);
        float const direction[3] = {c.fA * t / length, c.fB * t / length, -1.0f / length};
        float const origin[3] = {1.0f + 0.5f * direction[0], 2.0f + 0.5f * direction[1],
                                 3.0f + 0.5f * direction[2]};
        for (int i = 0; i < 3; ++i) {
            // The trace rounds to three decimals, which alone can be off by 0.0005, so the
            // tolerance must stay above that.
            EXPECT_NEAR(numbers[4 + i], origin[i], 2e-3f) << c.iRotation << " origin " << i;
            EXPECT_NEAR(numbers[7 + i], direction[i], 2e-3f) << c.iRotation << " direction " << i;
        }
    }
    // The rotation and the virtual mouse are state of the devices, not of the fixture, so the test
    // puts both back itself.
    device->SetViewportRotation(0);
    input->DisableVirtualMouseHandling();
}

TEST_F(HUDInputMessages, WithAMappingOnlyTheMappedEventsGoOut)
{
    UserModel("Input/Keys", {"onKeyboardKeyDown", "onKeyboardKeyUp", "onMouseMove", "onMouseButtonDown"});
    // A mapping names the event type, the key or button code, whose models to look at, and the
    // model. From now on a handler alone is not enough to receive input.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyDown, INPDevice::kKeyA,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Keys"));
    // Mouse mappings answer the main button whatever their code.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeMouseButtonDown, 3,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Keys"));
    // Targets without the model, another target and event type 3 do nothing.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyDown, INPDevice::kKeyA,
                            HUDTree::InputEventMapping::kTargetMainObject, String("Input/Keys"));
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyDown, INPDevice::kKeyA, 7,
                            String("Input/Keys"));
    tree->ForwardInputEvent(3, INPDevice::kKeyA, HUDTree::InputEventMapping::kTargetCurrentUser,
                            String("Input/Keys"));
    Frame();

    QueueKey(INPDevice::kKeyA, true);
    QueueKey(INPDevice::Key(1), true);
    // Key 1 has a handler but no mapping and stays silent. A is traced once, although several
    // mappings name it.
    EXPECT_EQ(Frame(), Traced{"onKeyboardKeyDown 0.000"});
    QueueKey(INPDevice::kKeyA, false);
    input->ExternalSetMousePos(Vector2(0.5f, 0.5f));
    // The model handles both key-up and mouse movement, but neither event type is mapped.
    EXPECT_EQ(Frame(), Traced{});
    input->ExternalSetMouseButtonState(1, true);
    EXPECT_EQ(Frame(), Traced{});
    input->ExternalSetMouseButtonState(0, true);
    // The mapping was made with code 3, yet button 0 triggers it and the handler gets 0. This test
    // sets no camera, so the six numbers of the ray are zero.
    EXPECT_EQ(Frame(), Traced{"onMouseButtonDown 0.000 0.500 0.500 0.000 0.000 0.000 0.000 0.000 0.000"});
}

TEST_F(HUDInputMessages, MappingsReachTheMainObjectsModelAsAnObjectHandler)
{
    AIModel *model = NewModel("Input/Pawn");
    AddHandler(model, "onKeyboardKeyUp", "...", "trace('pawn up', ...)", false);
    // Mapped below like the key-up handler, but registered as custom, so pressing the key must
    // trace nothing.
    AddHandler(model, "onKeyboardKeyDown", "...", "trace('custom')", true);
    Object *pawn = pGame->CreateRuntimeObject(nullptr, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(pawn, nullptr);
    ASSERT_TRUE(pawn->CreateAIController());
    // The model goes on the pawn's own controller, so it can be reached through the main object
    // and not through the user, which is why UserModel() is not used.
    ASSERT_NE(pawn->GetAIController()->AddAIInstance(model), nullptr);
    pawn->SetActive(true);
    user->SetMainObject(pawn);
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyUp, INPDevice::kKeySpace,
                            HUDTree::InputEventMapping::kTargetMainObject, String("Input/Pawn"));
    tree->ForwardInputEvent(HUDTree::kInputEventTypeKeyboardKeyDown, INPDevice::kKeySpace,
                            HUDTree::InputEventMapping::kTargetMainObject, String("Input/Pawn"));
    Frame();
    QueueKey(INPDevice::kKeySpace, true);
    EXPECT_EQ(Frame(), Traced{});
    QueueKey(INPDevice::kKeySpace, false);
    EXPECT_EQ(Frame(), Traced{"pawn up 36.000"});
    // Let go of the pawn before TearDown() destroys the runtime objects.
    user->SetMainObject(nullptr);
}

// Joypads and the wheel need the device on a window.
TEST_F(HUDInputMessages, JoypadsAndTheWheelSendTheirChanges)
{
    InputTest::InputTestWindow window;
    ASSERT_TRUE(window.Open());
    ASSERT_TRUE(InputTest::InputTestWindow::TakeFocus(window.pWindow))
        << InputTest::InputTestWindow::Describe();
    INPDevice::SetWindow(window.pWindow);
    // SetUp() enabled the mouse before this window was set; turning it off and on again starts it
    // with the window in place.
    input->DisableMouseHandling();
    input->EnableMouseHandling();
    ASSERT_TRUE(input->EnableJoypadHandling());
    UserModel("Input/Pads",
              {"onJoypadStickMove", "onJoypadMove", "onJoypadButtonDown", "onJoypadButtonUp",
               "onJoypadButtonPressureChange", "onJoypadIRMove", "onJoypadIRPointerMove", "onMouseWheel"});
    struct Case
    {
        char const *sName;
        // A plain function pointer, so the lambdas in the tables cannot capture anything; the
        // device is handed to them instead.
        void (*pInput)(INPDevice *input);
        Traced oTraced;
    };
    // The rows depend on their order, as the pads keep their state between them: "held" needs the
    // button pressed just before. At half pressure the button still counts as down, so only the
    // pressure change is sent; the up message comes at 0, ahead of its pressure change.
    Case const cases[] = {
        {"nothing moved: no message, even at first", [](INPDevice *) {}, {}},
        {"a stick of the fourth pad",
         [](INPDevice *d) { d->ExternalSetJoypadStickAxis(3, 1, Vector2(0.5f, -0.25f)); },
         {"onJoypadStickMove 3.000 1.000 0.500 -0.250"}},
        {"a button going down",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(2, 31, 1.0f); },
         {"onJoypadButtonDown 2.000 31.000", "onJoypadButtonPressureChange 2.000 31.000 1.000"}},
        {"held", [](INPDevice *) {}, {}},
        {"half released",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(2, 31, 0.5f); },
         {"onJoypadButtonPressureChange 2.000 31.000 0.500"}},
        {"up",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(2, 31, 0.0f); },
         {"onJoypadButtonUp 2.000 31.000", "onJoypadButtonPressureChange 2.000 31.000 0.000"}},
        {"a pressure too small to count",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 0, 5e-7f); },
         {}},
        {"the first button of the first pad",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 0, 1.0f); },
         {"onJoypadButtonDown 0.000 0.000", "onJoypadButtonPressureChange 0.000 0.000 1.000"}},
        {"and up",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 0, 0.0f); },
         {"onJoypadButtonUp 0.000 0.000", "onJoypadButtonPressureChange 0.000 0.000 0.000"}},
        // Motion axes a host gives: the HUD reads axes 0 and 1 only.
        {"a motion axis of the second pad",
         [](INPDevice *d) { d->ExternalSetJoypadAxis(1, 0, Vector3(0.1f, 0.2f, 0.3f)); },
         {"onJoypadMove 1.000 0.000 0.100 0.200 0.300"}},
        {"a third motion axis",
         [](INPDevice *d) { d->ExternalSetJoypadAxis(1, 2, Vector3(0.5f, 0.5f, 0.5f)); },
         {}},
    };
    for (Case const &c : cases) {
        c.pInput(input);
        // Compares the whole trace, so an unexpected call to one of the other handlers, such as
        // the IR ones, fails the row too.
        EXPECT_EQ(Frame(), c.oTraced) << c.sName;
    }
    window.Wheel(-1);
    EXPECT_EQ(Frame(), Traced{"onMouseWheel -1.000"});
    window.Wheel(1);
    EXPECT_EQ(Frame(), Traced{"onMouseWheel 1.000"});
    // The wheel's movement lasts one frame; without a new turn nothing more is sent.
    EXPECT_EQ(Frame(), Traced{});

    // Mapped, joypad events look at the first pad only, and at sticks 0
    // and 1.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadStickMove, 1,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Pads"));
    // Stick 2 gets a mapping as well, yet the table below expects no message when it moves.
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadStickMove, 2,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Pads"));
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadButtonDown, 4,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Pads"));
    tree->ForwardInputEvent(HUDTree::kInputEventTypeJoypadButtonUp, 4,
                            HUDTree::InputEventMapping::kTargetCurrentUser, String("Input/Pads"));
    // The model and its handlers are the same as before, so what is now missing, such as the
    // pressure change beside a button, is held back by the mappings.
    Case const mapped[] = {
        {"a mapped stick of the first pad",
         [](INPDevice *d) { d->ExternalSetJoypadStickAxis(0, 1, Vector2(0.25f, 0.5f)); },
         {"onJoypadStickMove 0.000 1.000 0.250 0.500"}},
        {"the same stick of another pad",
         [](INPDevice *d) { d->ExternalSetJoypadStickAxis(1, 1, Vector2(0.5f, 0.5f)); },
         {}},
        {"stick 2, which no mapping names",
         [](INPDevice *d) { d->ExternalSetJoypadStickAxis(0, 2, Vector2(0.5f, 0.5f)); },
         {}},
        {"a mapped button down, without its pressure",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 4, 1.0f); },
         {"onJoypadButtonDown 0.000 4.000"}},
        {"another button", [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 5, 1.0f); }, {}},
        {"the mapped button up",
         [](INPDevice *d) { d->ExternalSetJoypadButtonPressure(0, 4, 0.0f); },
         {"onJoypadButtonUp 0.000 4.000"}},
    };
    for (Case const &c : mapped) {
        c.pInput(input);
        EXPECT_EQ(Frame(), c.oTraced) << c.sName;
    }

    // The reverse of the setup: stop the handling that uses the window, take the window from the
    // device, and only then close it.
    input->DisableJoypadHandling();
    input->DisableMouseHandling();
    INPDevice::SetWindow(nullptr);
    window.Close();
}
