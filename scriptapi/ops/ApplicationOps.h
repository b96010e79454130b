#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIInstance;
class AIVariable;
class Game;
class GamePlayer;
class Object;
class Scene;

// The engine work behind the application package, shared by its Lua face
// and its native face: the running game's users, scenes, residency tests,
// viewport, screenshots, plug-ins, the current user's environment and the
// game options. Every operation takes the game (null: nothing happens and
// the neutral answer comes back).
class ApplicationOps
{
public:
    // Options whose values size buffers are capped before the game stores
    // them; a script cannot ask for a larger buffer than these.
    static constexpr uint32_t kMaxScreenBufferSide = 16384;
    static constexpr uint32_t kMaxNativeStringPoolSize = 16u << 20;
    // Scene preloading loads at most this many files a frame.
    static constexpr uint32_t kMaxPreloadFilesPerFrame = 255;

    // The game's pack directory with "/" for every "\" and no trailing "/".
    static String GetPackDirectory(Game const *game);

    // The user at a place of the game's user table (ascending IDs); null
    // past the end.
    static GamePlayer *GetUserAt(Game const *game, uint32_t index);
    // The user when it still belongs to the game; a pointer that names no
    // user of the game (one destroyed earlier in the same call) gives null.
    static GamePlayer *FindUser(Game const *game, void const *user);
    // A new user whose ID the game chooses; null on failure.
    static GamePlayer *CreateUser(Game *game);
    // Destroys a user of the game unless it is remote or the current one.
    static void DestroyUser(Game *game, GamePlayer *user);

    // Moves the current user to the named scene (see the package's scene
    // change): true when the user has that scene afterwards. A terrain URL
    // that is not null becomes the new scene's terrain data address.
    static bool SetCurrentUserScene(Game *game, String const &name, String const *terrainURL);
    // The scene a script names: a name with a folder is added to the game's
    // scenes first. Null when the game has no such scene.
    static Scene *FindScriptScene(Game *game, String const &name);
    // Takes the user out of its scene (scheduled for release) into `scene`
    // when it loads, else into none: true when the user has `scene` then.
    static bool MoveUserToScene(Game *game, GamePlayer *user, Scene *scene, String const *terrainURL);
    // Starts preloading the scene for the user with the files a frame
    // limited to 1 to 255; true when it started.
    static bool StartUserScenePreloading(GamePlayer *user, Scene *scene, Array<String> const &models,
                                         uint32_t maxFilesPerFrame);
    // Starts preloading the named scene for the current user, with the
    // additional model names and the most files loaded a frame (1 to 255).
    static bool StartCurrentUserScenePreloading(Game *game, String const &name, Array<String> const &models,
                                                uint32_t maxFilesPerFrame);
    // The texts of a script table (null: none), each once, as the extra
    // model names of a preloading; other values are left out.
    static void CollectModelNames(void const *table, Array<String> &names);
    // The most files a frame from the script's number: values above 1 are
    // truncated and capped at 255; anything else gives 1.
    static uint32_t PreloadFilesPerFrame(float number);

    // Whether a model or resource can be had without a download: referenced
    // by the game, or present in an open pack.
    static bool IsModelReferenced(Game const *game, String const &name);
    static bool IsResourceReferenced(Game const *game, uint32_t type, String const &name);
    // Whether the object model factory holds a loaded model of exactly that
    // name, and how many it holds (false and 0 without a factory).
    static bool IsModelLoaded(String const &name);
    static uint32_t GetLoadedModelCount();
    // Whether the resource factory holds that resource under the kernel's
    // current data profile, else its start-up one (false for a type outside
    // 1 to 24).
    static bool IsResourceLoaded(uint32_t type, String const &name);
    // The count of loaded resources of a type (0 outside 1 to 24).
    static uint32_t GetLoadedResourceCount(uint32_t type);
    // Looks a texture up (loading it if needed) and lets it go again.
    static void TouchResource(uint32_t type, String const &name);

    // Which render target the viewport is read from: scripts read the
    // device's current one, plug-ins the kernel's main one.
    enum ViewportTarget
    {
        kViewportOfCurrentTarget,
        kViewportOfMainTarget,
    };
    // The current user's viewport in pixels, turned by the device's viewport
    // rotation; a target without pixels gives 0, 0 and the ratio 1.
    static float GetViewportWidth(ViewportTarget target);
    static float GetViewportHeight(ViewportTarget target);
    static float GetViewportAspectRatio(ViewportTarget target);

    // A picture of the current user's view into a texture (toTexture) or a
    // file handed to the host; nothing without a current user. A file name
    // must be one plain file name (no separator, not "." or ".."); a
    // texture name may name a sub-folder but must not leave the cache (a
    // ".." component, a leading "/" or a backslash). Refused names are
    // logged with a warning. Sizes are swapped under a viewport turned by a
    // quarter.
    static bool TakeScreenshot(Game *game, String const &name, bool toTexture, uint16_t width,
                               uint16_t height);
    // Registers the plug-in folder of that name in the game's plug-ins
    // folder; the folder's manifest must pass the signing rule. Anything but
    // a plain folder name is refused with a warning.
    static bool RegisterNativePlugin(Game *game, String const &path);

    // The user's instance of the AI model (by the model's name as AI
    // controllers compare it), and a variable of it; null without a user,
    // an AI controller, the instance or the variable.
    static AIInstance *FindUserAIInstance(GamePlayer *user, String const &model);
    static AIVariable *FindUserAIVariable(GamePlayer *user, String const &model, String const &variable);

    // The environment variable's name at a place of the name order; "" past
    // the end.
    static String GetEnvironmentVariableNameAt(GamePlayer *user, uint32_t index);
    // Stores a value into the named variable, adding the variable when
    // missing; a null value (a kind environments cannot hold) logs the
    // warning and stores nothing. False when nothing was stored.
    static bool SetEnvironmentVariable(GamePlayer *user, String const &name, AIVariable const *value,
                                       char const *warning = kEnvironmentTypeWarning);
    static constexpr char const kEnvironmentTypeWarning[] =
        "application.setCurrentUserEnvironmentVariable : invalid variable type.";
    // Removes the named variable, or with a "*" every variable whose whole
    // name matches the pattern (case-sensitive).
    static void RemoveEnvironmentVariables(GamePlayer *user, String const &pattern);
    // The variable when it holds a number, a text or a boolean (what an
    // environment gives back); null otherwise.
    static AIVariable const *PlainEnvironmentValue(AIVariable const *variable);

    // Options: numbers of 96 or more are ignored. Float options take the
    // value's float bits, the others the value truncated toward zero;
    // buffer-sizing options are capped first.
    static bool IsFloatOption(uint32_t option);
    static void SetOption(Game *game, uint32_t option, float value);
    // As a float for the float options, signed for option 10, else
    // unsigned; 0 without a game or for numbers of 96 or more.
    static double GetOption(Game const *game, uint32_t option);
};

} // namespace Tovarin::EngineCore
