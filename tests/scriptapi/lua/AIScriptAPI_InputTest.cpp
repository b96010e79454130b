/*
 * Checks the input script package in three settings. The table tests compare its functions and
 * constants with expected lists and with the device's own codes; the fixture tests run Lua
 * snippets on a kernel without a window; the last test runs a player client on a real SDL window
 * with pushed key events and a virtual joystick. There a key goes from the SDL event queue through
 * a client frame and the current user's HUD mappings to a handler of an AI model, which reports
 * through C functions registered in the game's Lua state.
 */
#include "scriptapi/lua/AIScriptAPI_Input.h"

#include "client/PlayerClient.h"
#include "client/PlayerClientTestSupport.h"
#include "devices/INPDevice.h"
#include "devices/InputTestWindow.h"
#include "foundation/Vector2.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "script/AIModel.h"
#include "script/AIScriptTestSupport.h"
#include "script/AIStack.h"
#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/ApplicationPackageFixture.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <lua5.1/lua.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace AIScriptAPI_InputTests {

using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::AIModel;
using Tovarin::EngineCore::AIScriptAPI_Application;
using Tovarin::EngineCore::AIScriptAPI_Input;
using Tovarin::EngineCore::AIStack;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::INPDevice;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Script;
using Tovarin::EngineCore::ScriptAPIConstant;
using Tovarin::EngineCore::ScriptAPIFunction;
using Tovarin::EngineCore::ScriptAPIPackage;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Vector2;

namespace {

// The results stand before the parameters here. Both are strings, so a row with the two swapped
// would compile and fail only in the comparison.
struct ExpectedInputFunction
{
    char const *pName;
    char const *pResults;
    char const *pParameters;
    uint32_t iFlags;
};

// The position counts: row i is compared with function i of the package. The test also knows rows
// 4 and 5 by number as the two that share a function, so a row put in before them moves those
// numbers. bindEvent is the only row with flags other than 0.
ExpectedInputFunction const kInputFunctions[] = {
    {"setJoypadVibrationsMagnitude", "", "hUser, nJoypad, nMagnitude", 0},
    {"getJoypadType", "kType", "hUser, nJoypad", 0},
    {"isJoypadExtensionAttached", "bYes", "hUser, nJoypad", 0},
    {"getJoypadBatteryLevel", "nLevel", "hUser, nJoypad", 0},
    {"enableJoypadMotionSensors", "", "hUser, nJoypad, bEnable", 0},
    {"enableJoypadIRMotionSensors", "", "hUser, nJoypad, bEnable", 0},
    {"enableMultiTouch", "bOK", "hUser, bEnable", 0},
    {"enableVirtualMouse", "bOK", "hUser, bEnable", 0},
    {"setVirtualMousePosition", "", "hUser, x, y", 0},
    {"setVirtualMouseButtonDown", "", "hUser, nButton, bDown", 0},
    {"scanDevices", "", "", 0},
    {"bindEvent", "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", 1},
};

struct ExpectedInputConstant
{
    char const *pName;
    // Compared as a float, the form in which the package keeps its numbers. The values go up to
    // 255, which a float holds exactly.
    int iValue;
};

// The order is checked as well as the values, and the values do not simply count up. Button
// numbers start again at 0 for each kind of joypad, and 5 is used by the Wiimote rows only.
// kJoypadTypeIPhone and kJoypadTypePhone are both 3, and the event types leave 3 out.
ExpectedInputConstant const kInputConstants[] = {
    {"kJoypadTypeNone", 0},
    {"kJoypadTypeStandard", 1},
    {"kJoypadTypeWiimote", 2},
    {"kJoypadTypeIPhone", 3},
    {"kJoypadTypePhone", 3},
    {"kJoypadTypePSP", 4},
    {"kJoypadTypePS3", 5},
    {"kJoypadTypeXbox360", 6},
    {"kJoypadButtonWiimoteA", 0},
    {"kJoypadButtonWiimoteB", 1},
    {"kJoypadButtonWiimoteOne", 2},
    {"kJoypadButtonWiimoteTwo", 3},
    {"kJoypadButtonWiimoteMinus", 4},
    {"kJoypadButtonWiimoteHome", 5},
    {"kJoypadButtonWiimotePlus", 6},
    {"kJoypadButtonWiimoteUp", 7},
    {"kJoypadButtonWiimoteDown", 8},
    {"kJoypadButtonWiimoteLeft", 9},
    {"kJoypadButtonWiimoteRight", 10},
    {"kJoypadButtonWiimoteZ", 11},
    {"kJoypadButtonWiimoteC", 12},
    {"kJoypadButtonPSPCross", 0},
    {"kJoypadButtonPSPCircle", 1},
    {"kJoypadButtonPSPTriangle", 2},
    {"kJoypadButtonPSPSquare", 3},
    {"kJoypadButtonPSPL", 4},
    {"kJoypadButtonPSPR", 6},
    {"kJoypadButtonPSPUp", 7},
    {"kJoypadButtonPSPDown", 8},
    {"kJoypadButtonPSPLeft", 9},
    {"kJoypadButtonPSPRight", 10},
    {"kJoypadButtonPSPSelect", 11},
    {"kJoypadButtonPSPStart", 12},
    {"kJoypadButtonPS3Cross", 0},
    {"kJoypadButtonPS3Circle", 1},
    {"kJoypadButtonPS3Triangle", 2},
    {"kJoypadButtonPS3Square", 3},
    {"kJoypadButtonPS3L1", 4},
    {"kJoypadButtonPS3R1", 6},
    {"kJoypadButtonPS3Up", 7},
    {"kJoypadButtonPS3Down", 8},
    {"kJoypadButtonPS3Left", 9},
    {"kJoypadButtonPS3Right", 10},
    {"kJoypadButtonPS3Select", 11},
    {"kJoypadButtonPS3Start", 12},
    {"kJoypadButtonPS3L2", 13},
    {"kJoypadButtonPS3R2", 14},
    {"kJoypadButtonPS3L3", 15},
    {"kJoypadButtonPS3R3", 16},
    {"kJoypadButtonXbox360A", 0},
    {"kJoypadButtonXbox360B", 1},
    {"kJoypadButtonXbox360Y", 2},
    {"kJoypadButtonXbox360X", 3},
    {"kJoypadButtonXbox360LShoulder", 4},
    {"kJoypadButtonXbox360RShoulder", 6},
    {"kJoypadButtonXbox360Up", 7},
    {"kJoypadButtonXbox360Down", 8},
    {"kJoypadButtonXbox360Left", 9},
    {"kJoypadButtonXbox360Right", 10},
    {"kJoypadButtonXbox360Back", 11},
    {"kJoypadButtonXbox360Start", 12},
    {"kJoypadButtonXbox360LTrigger", 13},
    {"kJoypadButtonXbox360RTrigger", 14},
    {"kJoypadButtonXbox360LThumb", 15},
    {"kJoypadButtonXbox360RThumb", 16},
    {"kEventTypeOnMouseMove", 0},
    {"kEventTypeOnMouseButtonDown", 1},
    {"kEventTypeOnMouseButtonUp", 2},
    {"kEventTypeOnKeyboardKeyDown", 4},
    {"kEventTypeOnKeyboardKeyUp", 5},
    {"kEventTypeOnJoypadStickMove", 6},
    {"kEventTypeOnJoypadButtonDown", 7},
    {"kEventTypeOnJoypadButtonUp", 8},
    {"kCurrentUserMainCamera", 0},
    {"kCurrentUserMainObject", 1},
    {"kCurrentUser", 255},
    {"kKeyUp", 30},
    {"kKeyDown", 31},
    {"kKeyRight", 32},
    {"kKeyLeft", 33},
    {"kKeySpace", 36},
    {"kKeyReturn", 35},
    {"kKeyEscape", 34},
    {"kKeyTab", 43},
    {"kKeyLControl", 26},
    {"kKeyRControl", 27},
    {"kKeyLShift", 28},
    {"kKeyRShift", 29},
    {"kKeyLAlt", 112},
    {"kKeyRAlt", 113},
    {"kKeyPageUp", 37},
    {"kKeyPageDown", 38},
    {"kKeyHome", 39},
    {"kKeyEnd", 40},
    {"kKeyInsert", 41},
    {"kKeyDelete", 42},
    {"kKeyBackspace", 76},
    {"kKeyA", 0},
    {"kKeyB", 1},
    {"kKeyC", 2},
    {"kKeyD", 3},
    {"kKeyE", 4},
    {"kKeyF", 5},
    {"kKeyG", 6},
    {"kKeyH", 7},
    {"kKeyI", 8},
    {"kKeyJ", 9},
    {"kKeyK", 10},
    {"kKeyL", 11},
    {"kKeyM", 12},
    {"kKeyN", 13},
    {"kKeyO", 14},
    {"kKeyP", 15},
    {"kKeyQ", 16},
    {"kKeyR", 17},
    {"kKeyS", 18},
    {"kKeyT", 19},
    {"kKeyU", 20},
    {"kKeyV", 21},
    {"kKeyW", 22},
    {"kKeyX", 23},
    {"kKeyY", 24},
    {"kKeyZ", 25},
    {"kKeyF1", 44},
    {"kKeyF2", 45},
    {"kKeyF3", 46},
    {"kKeyF4", 47},
    {"kKeyF5", 48},
    {"kKeyF6", 49},
    {"kKeyF7", 50},
    {"kKeyF8", 51},
    {"kKeyF9", 52},
    {"kKeyF10", 53},
    {"kKeyF11", 54},
    {"kKeyF12", 55},
    {"kKey0", 56},
    {"kKey1", 57},
    {"kKey2", 58},
    {"kKey3", 59},
    {"kKey4", 60},
    {"kKey5", 61},
    {"kKey6", 62},
    {"kKey7", 63},
    {"kKey8", 64},
    {"kKey9", 65},
    {"kKeyMenu", 115},
};

// A running game with a local current user and a remote user (ID 7), and
// a Lua state that sees the input and application packages.
class InputPackageTest : public Tovarin::EngineCore::ApplicationTest::ApplicationPackageTest
{
protected:
    void SetUp() override
    {
        ApplicationPackageTest::SetUp();
        // A fatal assertion in the base set-up ends only that function, so this one has to ask
        // before it uses game.
        if (HasFatalFailure())
            return;
        GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(remote, nullptr);
        // This is what makes the player a remote one for the package.
        remote->SetLocal(false);
        device = kernel->GetINPDevice();
        ASSERT_NE(device, nullptr);
        TestSupport::SetLuaPackageGlobal(state, AIScriptAPI_Input::GetPackage(), "input");
        // Both users become Lua globals once, so the snippets of every test can write "me" and
        // "remote".
        Run("me = application.getCurrentUser()\nremote = application.getUser(7)");
    }

    // Joins the values a chunk returns with a comma and a blank, as in "0, false, 0". A chunk that
    // returns no value gives an empty string, which tells it from one that returns nil.
    std::string Results(std::string const &code) { return TestSupport::LuaResults(state, code); }

    INPDevice *device = nullptr;
};

} // namespace

TEST(InputPackageTable, EntriesAndConstantsInTableOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_Input::GetPackage();
    EXPECT_STREQ(package.GetName(), "input");
    EXPECT_STREQ(package.GetDescription(), "");
    // Fatal, because the loop reads the expected rows up to the package's own count.
    ASSERT_EQ(package.GetFunctionCount(), std::size(kInputFunctions));
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        ScriptAPIFunction const *row = package.GetFunctionAt(i);
        ExpectedInputFunction const &e = kInputFunctions[i];
        EXPECT_STREQ(row->pName, e.pName) << i;
        // The functions have no expected address, so it is only checked that each is set and,
        // below, which ones are equal.
        EXPECT_NE(row->pFunction, nullptr) << e.pName;
        EXPECT_STREQ(row->pResults, e.pResults) << e.pName;
        EXPECT_STREQ(row->pParameters, e.pParameters) << e.pName;
        EXPECT_STREQ(row->pNote, "") << e.pName;
        EXPECT_EQ(row->iFlags, e.iFlags) << e.pName;
        // Only the two motion-sensor entries share a function.
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_EQ(row->pFunction == package.GetFunctionAt(j)->pFunction, i == 5 && j == 4) << e.pName;
    }
    ASSERT_EQ(package.GetConstantCount(), 146u);
    // The expected list is counted as well, since the loop indexes both lists with the package's
    // count.
    ASSERT_EQ(std::size(kInputConstants), 146u);
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        ScriptAPIConstant const *constant = package.GetConstantAt(i);
        EXPECT_STREQ(constant->pName, kInputConstants[i].pName) << i;
        EXPECT_EQ(constant->iKind, ScriptAPIConstant::eKindNumber) << i;
        EXPECT_EQ(constant->fNumber, float(kInputConstants[i].iValue)) << constant->pName;
    }
    // The package is the kernel's "input" package.
    ASSERT_TRUE(Kernel::GetInstance()->Init(Kernel::kModeRuntime));
    // The addresses are compared: the kernel has to list this very package object. The table
    // checks above need no running kernel, so it is started for this one check.
    EXPECT_EQ(Kernel::GetInstance()->GetAIScriptAPI()->GetPackage("input"), &package);
    Kernel::GetInstance()->Shutdown();
}

// The key codes are the device's: the constants scripts compare with are
// the codes key handlers receive.
TEST(InputPackageTable, KeyConstantsAreTheDevicesKeyCodes)
{
    ScriptAPIPackage &package = AIScriptAPI_Input::GetPackage();
    // A sample instead of the whole list: keys from different parts of the numbering, together
    // with one event type, one joypad type and one bind target, which the device and the HUD
    // define.
    std::pair<char const *, int> const keys[] = {
        {"kKeyA", INPDevice::kKeyA},
        {"kKeyZ", INPDevice::kKeyZ},
        {"kKeySpace", INPDevice::kKeySpace},
        {"kKeyEscape", INPDevice::kKeyEscape},
        {"kKeyF12", INPDevice::kKeyF12},
        {"kKey9", INPDevice::kKey9},
        {"kKeyMenu", INPDevice::kKeyMenu},
        {"kKeyBackspace", INPDevice::kKeyBackspace},
        {"kKeyRAlt", INPDevice::kKeyRAlt},
        {"kEventTypeOnKeyboardKeyDown", HUDTree::kInputEventTypeKeyboardKeyDown},
        {"kJoypadTypeXbox360", INPDevice::kJoypadTypeXbox360},
        {"kCurrentUser", int(HUDTree::InputEventMapping::kTargetCurrentUser)},
    };
    for (auto const &[name, value] : keys) {
        // A constant that is missing would lead to no comparison at all; found makes that case
        // fail by name.
        bool found = false;
        for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
            if (std::string(package.GetConstantAt(i)->pName) == name) {
                EXPECT_EQ(package.GetConstantAt(i)->fNumber, float(value)) << name;
                found = true;
            }
        }
        EXPECT_TRUE(found) << name;
    }
}

// A user that is not local drives no input: the neutral answers, and
// the device is left as it was.
TEST_F(InputPackageTest, ARemoteOrStaleUserGetsTheNeutralAnswers)
{
    // The text is pasted into each call as its user argument: a player that is not local, nil, and
    // a Lua table, which is no handle.
    for (char const *user : {"remote", "nil", "{}"}) {
        std::string const u = user;
        EXPECT_EQ(Results("return input.getJoypadType(" + u + ", 0), input.isJoypadExtensionAttached(" + u +
                          ", 0), input.getJoypadBatteryLevel(" + u + ", 0)"),
                  "0, false, 0")
            << user;
        // Even switching multi-touch off, which a local user is granted, is answered with false
        // here.
        EXPECT_EQ(Results("return input.enableMultiTouch(" + u + ", true), input.enableMultiTouch(" + u +
                          ", false), input.enableVirtualMouse(" + u + ", true)"),
                  "false, false, false")
            << user;
        // These calls give no value to compare, so their effect is looked for on the device after
        // the loop.
        Run("input.setVirtualMousePosition(" + u + ", 0.5, 0.5)\ninput.setVirtualMouseButtonDown(" + u +
            ", 0, true)\ninput.setJoypadVibrationsMagnitude(" + u +
            ", 0, 1)\ninput.enableJoypadMotionSensors(" + u + ", 0, true)");
    }
    EXPECT_FALSE(device->IsVirtualMouseHandled());
    // Handling is switched on from C++ before the position and the button are read. The x of 0
    // instead of 0.5 and the button still up show that the scripts' calls left nothing behind.
    device->EnableVirtualMouseHandling();
    EXPECT_EQ(device->GetMousePos().x, 0.0f);
    EXPECT_FALSE(device->IsMouseButtonDown(0));
}

// Multi-touch is not available; the virtual mouse takes its position
// unchanged and its buttons as bits of an 8-bit mask.
TEST_F(InputPackageTest, MultiTouchAndTheVirtualMouse)
{
    // For a local user, switching on is refused and switching off is granted.
    EXPECT_EQ(Results("return input.enableMultiTouch(me, true), input.enableMultiTouch(me, false)"),
              "false, true");
    EXPECT_EQ(Results("return input.enableVirtualMouse(me, true)"), "true");
    EXPECT_TRUE(device->IsVirtualMouseHandled());
    Run("input.setVirtualMousePosition(me, 0.25, -1.5)");
    EXPECT_EQ(device->GetMousePos().x, 0.25f);
    EXPECT_EQ(device->GetMousePos().y, -1.5f);

    struct Case
    {
        char const *pCall;
        uint32_t iMask;
    };
    // The device is not reset between cases, so each mask builds on the one before. The results
    // fit a shift by the button number modulo 32, cut to eight bits: 9 sets a bit that is lost, 33
    // acts as 1 and turns 0x80 into 0x82, 257 acts as 1 too and clears that bit again, and -1 acts
    // as 31 and is lost.
    Case const cases[] = {
        {"1, true", 0x02},  {"1, false", 0x00},   {"7, true", 0x80},  {"9, true", 0x80},
        {"33, true", 0x82}, {"257, false", 0x80}, {"-1, true", 0x80},
    };
    for (Case const &c : cases) {
        Run(std::string("input.setVirtualMouseButtonDown(me, ") + c.pCall + ")");
        // All eight buttons are read back into one mask, so a button changed by mistake shows up
        // as well.
        uint32_t mask = 0;
        for (uint8_t b = 0; b < 8; ++b)
            mask |= device->IsMouseButtonDown(b) ? 1u << b : 0u;
        EXPECT_EQ(mask, c.iMask) << c.pCall;
    }
    // The setters give nothing back.
    for (char const *call :
         {"input.setVirtualMousePosition(me, 0, 0)", "input.setVirtualMouseButtonDown(me, 0, false)",
          "input.setJoypadVibrationsMagnitude(me, 0, 1)", "input.enableJoypadIRMotionSensors(me, 0, true)",
          "input.scanDevices()", "input.bindEvent(me, 0, 0, 0, 'M')"})
        EXPECT_EQ(Results(std::string("return ") + call), "") << call;
    // true here means that the request was carried out, not that the virtual mouse is on.
    EXPECT_EQ(Results("return input.enableVirtualMouse(me, false)"), "true");
    EXPECT_FALSE(device->IsVirtualMouseHandled());
    // Joypads are not handled by a kernel without a window: neutral answers.
    EXPECT_EQ(Results("return input.getJoypadType(me, 0), input.getJoypadBatteryLevel(me, 0)"), "0, 0");
}

// The mapping goes to the current user's HUD, whatever the first argument:
// the type in the top byte OR the whole filter, the target and the model.
TEST_F(InputPackageTest, BindEventAddsAMappingToTheCurrentUsersHUD)
{
    HUDTree const *tree = game->GetCurrentPlayer()->GetHUDTree();
    // The first arguments are nil, the remote user and the local user, and all four mappings must
    // land in the same HUD. The third call leaves the model out, and the fourth passes numbers
    // where a whole type and a model name are expected.
    Run("input.bindEvent(nil, input.kEventTypeOnKeyboardKeyDown, input.kKeySpace, input.kCurrentUser, "
        "'Keys')\n"
        "input.bindEvent(remote, input.kEventTypeOnJoypadButtonUp, input.kJoypadButtonXbox360RShoulder, "
        "input.kCurrentUserMainObject, 'Pad')\n"
        "input.bindEvent(me, 2, 16777216 + 4, 0)\n"
        "input.bindEvent(me, 260.7, -1, 1, 12)");
    ASSERT_EQ(tree->GetInputEventMappingCount(), 4u);
    struct Case
    {
        uint32_t iKey;
        uint32_t iTarget;
        char const *pModel;
    };
    // The first key is type 4 in the top byte over key 36: 0x04000000 | 0x24. The third filter,
    // 16777216 + 4, is 0x01000004; its top byte is not cut off but joins type 2, which gives
    // 0x03000004. In the last call the filter -1 sets every bit, so the type 260.7 no longer
    // shows. The number 12 becomes the model name "12", and a model left out becomes an empty
    // name.
    Case const cases[] = {
        {0x04000024u, 255, "Keys"},
        {0x08000006u, 1, "Pad"},
        {0x02000000u | 0x01000004u, 0, ""},
        {0xFFFFFFFFu, 1, "12"},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        HUDTree::InputEventMapping const &m = tree->GetInputEventMappingAt(i);
        EXPECT_EQ(m.iKey, cases[i].iKey) << i;
        EXPECT_EQ(m.iTarget, cases[i].iTarget) << i;
        EXPECT_STREQ(m.sAIModel.GetBuffer(), cases[i].pModel) << i;
    }
    // Player 1 is the remote user, who was passed to the second call and still gets no mapping.
    EXPECT_EQ(game->GetPlayerAt(1)->GetHUDTree()->GetInputEventMappingCount(), 0u);
}

namespace {

// Lua calls the two trace functions without an object, so they collect into these vectors. Their
// contents stay until they are cleared, which has to happen before each step that is measured.
std::vector<int> gBoundKeys;
std::vector<std::string> gJoypadTraces;

// lua_tonumber gives 0 for an argument that is no number, and 0 is also the code of kKeyA, so a 0
// in the list can mean either.
int TraceBoundKey(lua_State *state)
{
    gBoundKeys.push_back(int(lua_tonumber(state, 1)));
    return 0;
}

// The numbers a handler passes, as one line "a b c".
int TraceJoypad(lua_State *state)
{
    std::string line;
    for (int i = 1; i <= lua_gettop(state); ++i)
        line += (i > 1 ? " " : "") + std::to_string(int(lua_tonumber(state, i)));
    gJoypadTraces.push_back(line);
    return 0;
}

// SDL virtual joysticks that can rumble, detached when the test ends.
struct RumblingSticks
{
    ~RumblingSticks()
    {
        for (SDL_Joystick *stick : aSticks) {
            // SDL detaches a virtual joystick by its device index, which can shift as devices come
            // and go. The instance ID stays the same, so it is read while the stick is still open
            // and then used to find the current index.
            SDL_JoystickID const id = SDL_JoystickInstanceID(stick);
            SDL_JoystickClose(stick);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
        }
    }

    bool Attach()
    {
        SDL_VirtualJoystickDesc desc;
        // Zeroed first, so that the callbacks not set below are null.
        SDL_zero(desc);
        // SDL refuses a description whose version does not match its own.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = "rumbling";
        // SDL hands this pointer back to OnRumble, so the object must not move or go away while a
        // stick is attached.
        desc.userdata = this;
        desc.Rumble = &RumblingSticks::OnRumble;
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        // A negative index means failure, and SDL_GetError has the reason, which the test prints.
        if (index < 0)
            return false;
        aSticks.push_back(SDL_JoystickOpen(index));
        return aSticks.back() != nullptr;
    }

    // Receives the strengths of the low and high frequency motors, each from 0 to 65535. Returning
    // 0 tells SDL that the rumble succeeded.
    static int SDLCALL OnRumble(void *user, Uint16 low, Uint16 high)
    {
        static_cast<RumblingSticks *>(user)->aRumbles.emplace_back(low, high);
        return 0;
    }

    // The open joysticks; they belong to this object, and its destructor closes them.
    std::vector<SDL_Joystick *> aSticks;
    // Pairs of low and high strength in the order they arrived, added up over the whole test.
    std::vector<std::pair<Uint16, Uint16>> aRumbles;
};

// The player on a real window running a pack, with scripts run in its
// game's own Lua state as the game's code would run them.
class InputPackagePlayer : public PlayerClientTest::RunningClientFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        pWindow = SDL_CreateWindow("player", 40, 30, 200, 100, 0);
        ASSERT_NE(pWindow, nullptr) << SDL_GetError();
        SDL_ShowWindow(pWindow);
        // The focus is taken before the client starts. Without it the test stops here with a
        // description of the state, not later with keys that never arrived.
        ASSERT_TRUE(InputTest::InputTestWindow::TakeFocus(pWindow)) << InputTest::InputTestWindow::Describe();
        RunningClientFixture::SetUp();
        // The picture and the input both cover the whole 200 by 100 window.
        KVRClient_SetGraphicContainer(pWindow, 0, 0, 200, 100);
        KVRClient_SetInputContainer(pWindow, 0, 0, 200, 100);
        std::string const pack = WritePack("game.kpx");
        KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
        // Two frames are run before the main pack is expected to be running, and the game is
        // looked up only after that.
        client->RunOneFrame();
        ASSERT_TRUE(client->RunOneFrame());
        ASSERT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
        game = Kernel::GetInstance()->GetGameFactory()->GetGameAt(0);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetCurrentPlayer(), nullptr);
    }

    void TearDown() override
    {
        // Only a test that stopped early still has pModel set. The instance is taken off the user
        // before the model's reference is released, in the same order as at the end of the test.
        if (pModel != nullptr) {
            game->GetCurrentPlayer()->GetAIController()->RemoveAIInstance(pModel);
            pModel->Release();
        }
        // Closing and detaching the sticks needs SDL's joystick system. This fixture starts only
        // the video part itself, so the sticks go before the client is shut down.
        oSticks.reset();
        RunningClientFixture::TearDown();
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        // Matches the SDL_InitSubSystem call in SetUp; SDL counts these calls.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Adds a handler of the "Keys" model with its compiled code.
    void AddKeysHandler(char const *name, char const *parameters, bool custom, std::string const &body)
    {
        ASSERT_TRUE(
            pModel->AddHandler(String(name), String(parameters), custom, String(), String(body.c_str())));
        // The body is wrapped as a function of the Keys table. For onKeyboardKeyDown this gives
        // "function Keys.onKeyboardKeyDown ( k )", then the body and "end" on lines of their own.
        Script *script = oCompiler.MakeScript(std::string("function Keys.") + name + " ( " + parameters +
                                              " )\n" + body + "\nend\n");
        ASSERT_NE(script, nullptr);
        pModel->GetHandler(String(name))->SetScript(script);
        // Gives back the reference that MakeScript returned, now that the handler has the script.
        script->Release();
    }

    // Sends the handler to the current user's "Keys" model, with a number
    // unless it is NaN, and runs two frames: the game's messages are
    // handled in the first, the input device reads what they changed at the
    // start of the second.
    void SendToKeys(char const *handler, float number = NAN)
    {
        Tovarin::EngineCore::MessageManager *messages = game->GetMessageManager();
        // The arguments are pushed before the message is sent, first the handler's name and then
        // its number, if there is one.
        messages->PushMessageArgument(handler);
        if (!std::isnan(number))
            messages->PushMessageArgument(number);
        ASSERT_TRUE(messages->SendAIMessage(game->GetCurrentPlayer(), "Keys",
                                            Tovarin::EngineCore::MessageManager::eAIMessageTypeUserHandler));
        ASSERT_TRUE(client->RunOneFrame());
        ASSERT_TRUE(client->RunOneFrame());
    }

    // Sends a press and then a release with a frame after each, so the client handles the press
    // before the release arrives. The scancode and the symbol have to name the same key; the
    // caller passes both.
    void PushKey(SDL_Scancode position, SDL_Keycode symbol)
    {
        for (bool down : {true, false}) {
            // Zeroing the event also leaves its repeat field at 0, which marks a fresh press and
            // not a held key.
            SDL_Event event = {};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = SDL_GetWindowID(pWindow);
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = position;
            event.key.keysym.sym = symbol;
            SDL_PushEvent(&event);
            ASSERT_TRUE(client->RunOneFrame());
        }
    }

    SDL_Window *pWindow = nullptr;
    // Taken from the kernel's game factory once the pack runs; the fixture does not own it.
    Game *game = nullptr;
    Tovarin::EngineCore::ScriptTest::ChunkCompiler oCompiler;
    AIModel *pModel = nullptr;
    std::unique_ptr<RumblingSticks> oSticks = std::make_unique<RumblingSticks>();
};

} // namespace

// A key bound from Lua reaches the current user's AI model through the
// player's input path; keys not bound no longer do. A joypad that appears
// is found by a rescan, and its rumble takes clamped magnitudes. (One test:
// a second window in the same program does not always get the focus.)
TEST_F(InputPackagePlayer, BoundKeysReachTheUsersModelAndJoypadsRumbleClamped)
{
    GamePlayer *user = game->GetCurrentPlayer();
    GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    ASSERT_TRUE(AIModel::Create(&pModel));
    pModel->SetName(String("Keys"));
    // The input path calls this handler by itself, so it is not a custom one. onBind and onJoypad
    // are custom and run only when SendToKeys names them.
    AddKeysHandler("onKeyboardKeyDown", "k", false, "traceBoundKey ( k )");
    AddKeysHandler(
        "onBind", "", true,
        "input.bindEvent ( nil, input.kEventTypeOnKeyboardKeyDown, input.kKeySpace, input.kCurrentUser, "
        "\"Keys\" )");
    // The type of joypad 0 is read before and after the rescan within one call. The trace holds
    // five numbers: before, after, joypad 256, joypad 8 and the remote user's joypad. The rumble
    // calls that must have no effect come after the real one, so a rumble they caused would add an
    // entry or change the last strength.
    AddKeysHandler("onJoypad", "nMagnitude", true,
                   "local me = application.getCurrentUser ( )\n"
                   "local before = input.getJoypadType ( me, 0 )\n"
                   "input.scanDevices ( )\n"
                   "traceJoypad ( before, input.getJoypadType ( me, 0 ), input.getJoypadType ( me, 256 ), "
                   "input.getJoypadType ( me, 8 ), input.getJoypadType ( application.getUser ( 7 ), 0 ) )\n"
                   "input.setJoypadVibrationsMagnitude ( me, 0, nMagnitude )\n"
                   "input.setJoypadVibrationsMagnitude ( me, 8, 1 )\n"
                   "input.setJoypadVibrationsMagnitude ( application.getUser ( 7 ), 0, 1 )");
    ASSERT_NE(user->GetAIController()->AddAIInstance(pModel), nullptr);
    // The trace functions have to be in the game's own Lua state, because the model's handlers run
    // there and not in a state made by the test.
    lua_State *lua = AIStack::GetGameAIStack(game)->GetLuaState();
    lua_register(lua, "traceBoundKey", TraceBoundKey);
    lua_register(lua, "traceJoypad", TraceJoypad);

    // Without a binding every key goes to the user's models.
    gBoundKeys.clear();
    PushKey(SDL_SCANCODE_W, SDLK_w);
    // 22 is kKeyW. The model has no handler for the release, so one press gives one entry.
    EXPECT_EQ(gBoundKeys, std::vector<int>{22});

    // Bound from the model's own code, the space key alone reaches it.
    SendToKeys("onBind");
    ASSERT_EQ(user->GetHUDTree()->GetInputEventMappingCount(), 1u);
    gBoundKeys.clear();
    // W is pressed again to show that a binding also shuts the other keys out: of the two presses
    // only 36, kKeySpace, arrives.
    PushKey(SDL_SCANCODE_W, SDLK_w);
    PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE);
    EXPECT_EQ(gBoundKeys, std::vector<int>{36});

    // A joypad attached while the player runs is found by a rescan; joypad
    // 256 is joypad 0, 8 is none, and a remote user gets no answer.
    INPDevice *device = Kernel::GetInstance()->GetINPDevice();
    // Unlike in the tests without a window, the kernel handles joypads here, so a neutral answer
    // below comes from the arguments.
    ASSERT_TRUE(device->IsJoypadHandled());
    ASSERT_TRUE(oSticks->Attach()) << SDL_GetError();

    // The magnitude is clamped before the device sees it: 2 and then 1 are
    // the same magnitude, so the joypad rumbles once; likewise -5 and -1.
    // The calls for joypad 8 and for the remote user change nothing.
    struct Step
    {
        float fMagnitude;
        // The total since the start of the test, not the number for this step.
        size_t iRumbles;
        Uint16 iStrength;
    };
    // Strength follows the size of the magnitude: 0.5 gives 32767, half of 65535 with the fraction
    // dropped, and -5 is clamped to -1 and rumbles at the full 65535. The final 0 is a change as
    // well, so it adds a fourth rumble, with strength 0. The steps depend on their order, since a
    // magnitude equal to the last one adds nothing.
    Step const steps[] = {
        {2.0f, 1, 65535},  {1.0f, 1, 65535},  {0.5f, 2, 32767},
        {-5.0f, 3, 65535}, {-1.0f, 3, 65535}, {0.0f, 4, 0},
    };
    // A reference, so it sees the pairs that OnRumble adds while the frames run.
    std::vector<std::pair<Uint16, Uint16>> &rumbles = oSticks->aRumbles;
    for (Step const &s : steps) {
        gJoypadTraces.clear();
        SendToKeys("onJoypad", s.fMagnitude);
        ASSERT_EQ(gJoypadTraces.size(), 1u) << s.fMagnitude;
        // Only in the first step is the joypad unknown before the rescan, which gives the leading
        // 0. From then on it is found at once as type 1, kJoypadTypeStandard.
        EXPECT_EQ(gJoypadTraces[0], &s == steps ? "0 1 1 0 0" : "1 1 1 0 0") << s.fMagnitude;
        // Fatal, so that back() below is not called on an empty list.
        ASSERT_EQ(rumbles.size(), s.iRumbles) << s.fMagnitude;
        EXPECT_EQ(rumbles.back(), std::make_pair(s.iStrength, s.iStrength)) << s.fMagnitude;
    }

    user->GetAIController()->RemoveAIInstance(pModel);
    pModel->Release();
    // The null tells TearDown that the instance and the reference are gone already.
    pModel = nullptr;
}

} // namespace AIScriptAPI_InputTests
