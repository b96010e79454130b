#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <cstring>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aApplicationFunctions[] = {
    {"setCurrentUserScene", AIScriptAPI_Application::setCurrentUserScene, "bOK", "sName, sStreamingURL",
     "Loads the named scene and makes it the current user's scene", 0},
    {"quit", AIScriptAPI_Application::quit, "", "", "Stops the game at its next frame", 0},
};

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

int AIScriptAPI_Application::quit(lua_State *)
{
    if (Game *game = Kernel::GetInstance()->GetCurrentGame())
        game->StopNextFrame();
    return 0;
}

} // namespace Tovarin::EngineCore
