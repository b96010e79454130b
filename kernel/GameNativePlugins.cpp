// The game's native plug-ins: registering the referenced plug-ins when the
// game runs, and unregistering them at reset, stop and destruction. The
// loading itself is NativePluginRegistry's; the game hands it its AI stack.

#include "kernel/Game.h"
#include "script/AIStack.h"

namespace Tovarin::EngineCore {

namespace {

class GameNativePluginHost : public NativePluginRegistry::Host
{
public:
    explicit GameNativePluginHost(Game &game) : oGame(game) {}

    bool RegisterWithAIStack(KVRX::Plugin *plugin) override
    {
        AIStack *stack = GetStack();
        return stack != nullptr && stack->RegisterNativePlugin(plugin);
    }
    void UnregisterAllFromAIStack() override
    {
        if (AIStack *stack = GetStack())
            stack->UnregisterAllNativePlugins();
    }

private:
    AIStack *GetStack() const
    {
        return oGame.GetAIStack() != nullptr ? oGame.GetAIStack() : AIStack::GetGameAIStack(&oGame);
    }

    Game &oGame;
};

} // namespace

bool Game::RegisterAllNativePlugins()
{
    GameNativePluginHost host(*this);
    return oNativePlugins.RegisterAll(aNativePluginReferences, sNativePluginsDirectory, host);
}

void Game::UnregisterAllNativePlugins()
{
    if (bForceAllNativePluginsToBeLoaded)
        return;
    GameNativePluginHost host(*this);
    oNativePlugins.UnregisterAll(host);
}

bool Game::ForceAllNativePluginsToBeLoaded(bool force)
{
    GameNativePluginHost host(*this);
    bForceAllNativePluginsToBeLoaded = oNativePlugins.ForceAllToBeLoaded(
        force, bRunning || bPaused, aNativePluginReferences, sNativePluginsDirectory, host);
    return bForceAllNativePluginsToBeLoaded;
}

} // namespace Tovarin::EngineCore
