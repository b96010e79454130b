#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <cstdint>
#include <cstring>
#include <lua5.1/lua.hpp>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aApplicationFunctions[] = {
    {"setCurrentUserScene", AIScriptAPI_Application::setCurrentUserScene, "bOK", "sName, sStreamingURL",
     "Loads the named scene and makes it the current user's scene", 0},
    {"quit", AIScriptAPI_Application::quit, "", "", "Stops the game at its next frame", 0},
    {"saveCurrentUserViewportToTexture", AIScriptAPI_Application::saveCurrentUserViewportToTexture, "bOK",
     "sTextureName, nWidth, nHeight", "Saves the last frame into the cache as a texture of that name", 0},
    {"saveCurrentUserScreen", AIScriptAPI_Application::saveCurrentUserScreen, "",
     "sFileName, nWidth, nHeight", "Saves the last frame as an image file of the current user", 0},
};

// A 16-bit size read by the integer rule: the number truncated toward zero,
// its low 16 bits kept.
uint16_t ApplicationScriptSize(lua_State *state, int index)
{
    double const number = lua_isnumber(state, index) ? lua_tonumber(state, index) : 0.0;
    if (!(number == number) || number >= 9.2e18 || number <= -9.2e18)
        return 0;
    return uint16_t(int64_t(number));
}

// Both screenshot forms: the name and the two sizes, swapped under a
// viewport turned by a quarter.
bool ApplicationScriptScreenshot(lua_State *state, bool toCache)
{
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    if (game == nullptr)
        return false;
    char const *text = lua_tostring(state, 1);
    String const name(text != nullptr ? text : "");
    uint16_t width = ApplicationScriptSize(state, 2);
    uint16_t height = ApplicationScriptSize(state, 3);
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    int16_t const rotation = device != nullptr ? device->GetViewportRotation() : 0;
    if (rotation == 90 || rotation == -90)
        std::swap(width, height);
    return game->TakeScreenshot(name, toCache, width, height);
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Application::GetPackage()
{
    static ScriptAPIPackage package("application", "The running game", aApplicationFunctions);
    return package;
}

int AIScriptAPI_Application::setCurrentUserScene(lua_State *state)
{
    // Names are read as text; a number becomes its text, anything else is
    // the empty name.
    char const *text = lua_tostring(state, 1);
    String const name(text != nullptr ? text : "");
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    GamePlayer *player = game != nullptr ? game->GetCurrentPlayer() : nullptr;
    if (player == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // A name with a folder is a scene the game did not list: register it.
    if (std::strchr(name.GetBuffer(), '/') != nullptr)
        game->AddReferencedScene(name, 3);
    Scene *scene = game->GetReferencedScene(name);
    if (scene == player->GetScene()) {
        lua_pushboolean(state, 1);
        return 1;
    }
    Log::MessageF(LogCategory::kScripting, "Changing current user scene to : '%s'", name.GetBuffer());
    if (player->GetScene() != nullptr)
        game->UnloadReferencedScene(player->GetSceneID());
    if (scene != nullptr && scene->Load()) {
        player->SetScene(scene);
        lua_pushboolean(state, 1);
        return 1;
    }
    player->SetScene(nullptr);
    lua_pushboolean(state, 0);
    return 1;
}

int AIScriptAPI_Application::saveCurrentUserViewportToTexture(lua_State *state)
{
    lua_pushboolean(state, ApplicationScriptScreenshot(state, true) ? 1 : 0);
    return 1;
}

int AIScriptAPI_Application::saveCurrentUserScreen(lua_State *state)
{
    ApplicationScriptScreenshot(state, false);
    return 0;
}

int AIScriptAPI_Application::quit(lua_State *)
{
    if (Game *game = Kernel::GetInstance()->GetCurrentGame())
        game->StopNextFrame();
    return 0;
}

} // namespace Tovarin::EngineCore
