#pragma once

#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/ObjectOps.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIInstance;
class AIVariable;
class GamePlayer;
class MessageManager;
class String;

// The engine work behind the user package, shared by its faces: events to
// the AI models of a user, those models and their names, and the user's
// viewport.
class UserOps
{
public:
    // A user the current game still has, local or remote; null otherwise.
    static GamePlayer *FindUser(void const *user);
    // The same, only for a local user.
    static GamePlayer *FindLocalUser(void const *user);

    // The name of the game's referenced scene the user is in; "" when the
    // user is in none or the game does not reference it.
    static String GetSceneName(GamePlayer const *user);

    // Queues the event for the user's model, delivered after `delay`
    // seconds of game frames: the event's name, then what `push` pushes.
    // Nothing without a user, a model name or a current game.
    static void PostEvent(GamePlayer const *user, char const *model, char const *event, float delay,
                          EventArgumentPusher push, void *context);
    // Calls the handler of the user's instance of the model (its name taken
    // after its last '/') at once.
    static void SendEventImmediate(GamePlayer const *user, char const *model, char const *event, uint32_t count,
                                   AIVariable const *values);

    // The user's instance whose model's script name is `model`; null
    // without one.
    static AIInstance *FindAIInstance(GamePlayer const *user, char const *model);
    // The resource name of the model of instance `index`; null past the end.
    static String const *GetAIModelNameAt(GamePlayer const *user, uint32_t index);
    static uint32_t GetAIModelCount(GamePlayer const *user);
    // Whether the instance's model handles the event.
    static bool HasAIEventHandler(GamePlayer const *user, char const *model, char const *handler);
    // Adds an instance of the model (named for the running instance's
    // folder) to the user's AI controller; true when the model was found.
    static bool AddAIModel(GamePlayer *user, char const *model);
    // Removes the first instance whose model's resource name is `model`,
    // unless it is running script code.
    static void RemoveAIModel(GamePlayer *user, char const *model);
    static void EnableAIModel(GamePlayer *user, char const *model, bool enable);

    // Sets the viewport when width and height are not negative (nor not a
    // number); false otherwise, the viewport unchanged.
    static bool SetViewport(GamePlayer *user, float left, float bottom, float width, float height);
};

} // namespace Tovarin::EngineCore
