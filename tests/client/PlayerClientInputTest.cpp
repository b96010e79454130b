#include "PlayerClientTestSupport.h"
#include "client/KVRClient.h"
#include "client/PlayerClient.h"
#include "devices/INPDevice.h"
#include "devices/InputTestWindow.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "script/AIModel.h"
#include "script/AIScriptTestSupport.h"
#include "script/AIStack.h"

#include <lua5.1/lua.hpp>

#include <SDL.h>

#include <gtest/gtest.h>

using Tovarin::ClientCore::PlayerClient;
using namespace Tovarin::EngineCore;

namespace {

std::vector<std::string> gTraced;

int TraceKey(lua_State *L)
{
    gTraced.push_back(std::to_string(int(lua_tonumber(L, 1))));
    return 0;
}

// The player on a real window: what the window receives reaches the input
// device in the frame that follows.
class PlayerClientInput : public PlayerClientTest::RunningClientFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        pWindow = SDL_CreateWindow("player", 40, 30, 200, 100, 0);
        ASSERT_NE(pWindow, nullptr) << SDL_GetError();
        SDL_ShowWindow(pWindow);
        ASSERT_TRUE(InputTest::InputTestWindow::TakeFocus(pWindow)) << InputTest::InputTestWindow::Describe();
        RunningClientFixture::SetUp();
    }

    void TearDown() override
    {
        RunningClientFixture::TearDown();
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void PushKey(SDL_Scancode position, SDL_Keycode symbol, char const *text)
    {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(pWindow);
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = position;
        event.key.keysym.sym = symbol;
        SDL_PushEvent(&event);
        SDL_Event typed = {};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = event.key.windowID;
        SDL_strlcpy(typed.text.text, text, sizeof(typed.text.text));
        SDL_PushEvent(&typed);
    }

    // The user of the game the player runs.
    static GamePlayer *RunningUser()
    {
        Game *game = Kernel::GetInstance()->GetGameFactory()->GetGameAt(0);
        return game != nullptr ? game->GetCurrentPlayer() : nullptr;
    }

    void StartPack()
    {
        KVRClient_SetGraphicContainer(pWindow, 0, 0, 200, 100);
        KVRClient_SetInputContainer(pWindow, 0, 0, 200, 100);
        std::string pack = WritePack("game.kpx");
        KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
        client->RunOneFrame();
        ASSERT_TRUE(client->RunOneFrame());
        ASSERT_EQ(client->GetState(), PlayerClient::kStateMainPackRuns);
        ASSERT_NE(RunningUser(), nullptr);
    }

    SDL_Window *pWindow = nullptr;
};

// The window's cursor follows the running user's HUD cursor: shown in the
// shape the HUD asks for (its forced shape, routed in the HUD's input step
// of one frame and taken by the client at the start of the next), hidden
// while the HUD hides it.
TEST_F(PlayerClientInput, TheWindowsCursorFollowsTheHUDCursor)
{
    using Tovarin::ClientCore::ClientCursor;
    StartPack();
    HUDTree *tree = RunningUser()->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    ClientCursor const &cursor = client->GetCursor();
    ASSERT_NE(cursor.GetSystemCursor(ClientCursor::kShapeHand), nullptr);

    struct Case
    {
        uint8_t iForcedShape;
        bool bVisible;
        ClientCursor::Shape eShape; // when visible
    } const cases[] = {
        {HUDTree::kCursorShapeHandPointing, true, ClientCursor::kShapeHand},
        {HUDTree::kCursorShapeCross, true, ClientCursor::kShapeCross},
        {HUDTree::kCursorShapeWaiting, true, ClientCursor::kShapeWait},
        {HUDTree::kCursorShapeIBeam, true, ClientCursor::kShapeIBeam},
        {HUDTree::kCursorShapeIBeam, false, ClientCursor::kShapeIBeam},
        {HUDTree::kCursorShapeNone, true, ClientCursor::kShapeArrow},
        {HUDTree::kCursorShapeNone, false, ClientCursor::kShapeArrow},
        {HUDTree::kCursorShapeHandPointing, true, ClientCursor::kShapeHand},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.iForcedShape) * 10 + int(c.bVisible));
        tree->ForceCursorShape(c.iForcedShape);
        tree->SetCursorVisible(c.bVisible);
        client->RunOneFrame();
        client->RunOneFrame();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.bVisible ? SDL_ENABLE : SDL_DISABLE);
        if (c.bVisible) {
            EXPECT_EQ(SDL_GetCursor(), cursor.GetSystemCursor(c.eShape));
        }
    }
}

TEST_F(PlayerClientInput, KeysInTheWindowReachTheInputDeviceTheHUDAndTheUsersLuaModel)
{
    StartPack();

    INPDevice *input = Kernel::GetInstance()->GetINPDevice();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(INPDevice::GetWindow(), pWindow);
    EXPECT_TRUE(input->IsKeyboardHandled());
    EXPECT_TRUE(input->IsKeyboardEventQueueHandled());
    EXPECT_TRUE(input->IsMouseHandled());
    EXPECT_TRUE(input->IsJoypadHandled());
    EXPECT_TRUE(input->GetFocusFlag());
    while (input->PeekNextKeyboardEvent() != nullptr) {
    }

    PushKey(SDL_SCANCODE_W, SDLK_w, "w");
    ASSERT_TRUE(client->RunOneFrame());
    // The game's frame handed the frame's keys to the user's HUD.
    HUDInputState const &state = RunningUser()->GetHUDTree()->GetInputState();
    ASSERT_EQ(state.aKeyboardEvents.GetCount(), 1u);
    INPDevice::KeyboardEvent const &event = state.aKeyboardEvents[0];
    EXPECT_EQ(event.iKey, 22);
    EXPECT_EQ(event.iCharacter, 'w');
    EXPECT_EQ(event.iPressed, 0x80);
    EXPECT_TRUE(state.oKeysPressed.Get(22));
    EXPECT_TRUE(input->IsKeyDown(INPDevice::Key(22)));
    // The window's own consumers still find the events in SDL's queue.
    SDL_Event pending[2];
    ASSERT_EQ(SDL_PeepEvents(pending, 2, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT), 2);
    EXPECT_EQ(pending[0].key.keysym.scancode, SDL_SCANCODE_W);
    EXPECT_STREQ(pending[1].text.text, "w");

    // End to end: a key and its composed text type into the focused edit of
    // the user's HUD, and the user's Lua model receives the key in the same
    // frame. (One test: a second window in the same program does not always
    // get the keyboard focus.)
    GamePlayer *user = RunningUser();
    HUDTree *tree = user->GetHUDTree();
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    edit->SetSize(Vector2(1.0f, 0.2f));
    edit->SetActive(true);
    edit->SetFocusable(true);
    edit->SetTextEncoding(HUDElement::kEncodingUTF8);
    ASSERT_TRUE(tree->SetFocusedElement(edit));

    ScriptTest::ChunkCompiler compiler;
    AIModel *model = nullptr;
    ASSERT_TRUE(AIModel::Create(&model));
    model->SetName(String("Keys"));
    model->AddHandler(String("onKeyboardKeyDown"), String("k"), false, String(), String("traceKey(k)"));
    Script *script = compiler.MakeScript("function Keys.onKeyboardKeyDown ( k )\ntraceKey(k)\nend\n");
    ASSERT_NE(script, nullptr);
    model->GetHandler(String("onKeyboardKeyDown"))->SetScript(script);
    script->Release();
    ASSERT_NE(user->GetAIController()->AddAIInstance(model), nullptr);
    lua_register(AIStack::GetGameAIStack(user->GetGame())->GetLuaState(), "traceKey", TraceKey);
    gTraced.clear();

    PushKey(SDL_SCANCODE_E, SDLK_e, "\xC3\xAA");
    ASSERT_TRUE(client->RunOneFrame());
    EXPECT_STREQ(edit->GetEditText().GetBuffer(), "\xC3\xAA");
    EXPECT_EQ(gTraced, std::vector<std::string>{"4"});

    user->GetAIController()->RemoveAIInstance(model);
    model->Release();
}

} // namespace
