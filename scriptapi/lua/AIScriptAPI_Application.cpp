#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aApplicationFunctions[] = {
    {"quit", AIScriptAPI_Application::quit, "", "", "Stops the game at its next frame", 0},
};

} // namespace

ScriptAPIPackage &AIScriptAPI_Application::GetPackage()
{
    static ScriptAPIPackage package("application", "The running game", aApplicationFunctions);
    return package;
}

int AIScriptAPI_Application::quit(lua_State *)
{
    if (Game *game = Kernel::GetInstance()->GetCurrentGame())
        game->StopNextFrame();
    return 0;
}

} // namespace Tovarin::EngineCore
