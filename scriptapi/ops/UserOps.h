#pragma once

#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/ObjectOps.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIInstance;
class AIVariable;
class GamePlayer;
class MessageManager;
class Scene;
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

    // The local user's scene, as the game references it under the user's
    // scene id; null otherwise.
    static Scene *GetScene(GamePlayer const *user);
    // Moves a local user to the scene the game knows by that name (a name
    // with a '/' is referenced first), logging the change; an unknown or
    // unloadable scene leaves the user without one. `terrainURL`, when
    // given, becomes the new scene's terrain data address. The user's
    // current scene again, or a remote user, changes nothing. Returns the
    // user's scene afterwards.
    static Scene *SetScene(GamePlayer *user, String const &name, String const *terrainURL);
    // Starts preloading the named scene for a local user, `files` files a
    // frame, logging the start. True when it started, and for the user's
    // current scene (nothing to do); false for an unknown scene.
    static bool StartScenePreloading(GamePlayer *user, String const &name, void const *modelNames, uint32_t files);
};

} // namespace Tovarin::EngineCore
