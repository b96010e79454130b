/*
 * Declares the entry points of a script package as static functions, so no object is ever created
 * and the Lua state passed in is how a call reaches its script. Arguments and results travel on
 * that state's stack, and the returned int tells Lua how many results to take from it. GetPackage
 * stands apart from the rest: it takes no state and hands out the package object through which the
 * functions are offered. Only declarations live here, so a file that includes this header needs
 * neither the Lua headers nor the definition of ScriptAPIPackage.
 */
#pragma once

// Declared at global scope, before the namespace opens, because Lua's own lua_State lives there.
// Inside the namespace this line would name a different type, and the functions below would no
// longer match Lua's C function type.
struct lua_State;

namespace Tovarin::EngineCore {

// A forward declaration is enough, since GetPackage only returns a reference. Code that uses the
// package's members has to include its full definition.
class ScriptAPIPackage;

// The scripts' `application` package: the running game and its current
// user as scripts see them: users, the current user's scene, objects,
// cameras and AI, overlay movies, residency of models and resources, the
// viewport and screenshots, native plug-ins, the current user's
// environment, frame timing and the game options. Without a game (or, for
// the CurrentUser functions, a current user) a function does nothing and a
// getter pushes its neutral value. The engine work is ApplicationOps'.
class AIScriptAPI_Application
{
public:
    // Returns a reference, so the caller gets access to the package but must not delete it.
    static ScriptAPIPackage &GetPackage();

    // From here on each function has the shape of a lua_CFunction: int result, one lua_State
    // pointer. Keep that shape when adding one, since Lua can call nothing else directly.
    // Arguments start at stack index 1, and a function that pushes nothing returns 0.
    static int getName(lua_State *state);
    static int getUniqueIdentifier(lua_State *state);
    static int getPackDirectory(lua_State *state);
    static int flushAIEvents(lua_State *state);
    static int getUserCount(lua_State *state);
    static int getUserAt(lua_State *state);
    static int getUser(lua_State *state);
    static int createUser(lua_State *state);
    static int destroyUser(lua_State *state);
    static int getCurrentUser(lua_State *state);
    static int getDataProfileName(lua_State *state);
    static int restart(lua_State *state);
    static int quit(lua_State *state);
    static int isPluginRegistered(lua_State *state);
    static int registerNativePlugin(lua_State *state);
    static int getCurrentUserScene(lua_State *state);
    static int getCurrentUserSceneName(lua_State *state);
    static int setCurrentUserScene(lua_State *state);
    static int getCurrentUserSceneTaggedObject(lua_State *state);
    static int getCurrentUserAIVariable(lua_State *state);
    static int setCurrentUserAIVariable(lua_State *state);
    static int getCurrentUserAIState(lua_State *state);
    static int startCurrentUserScenePreloading(lua_State *state);
    static int getCurrentUserScenePreloadingStatus(lua_State *state);
    static int getCurrentUserMainObject(lua_State *state);
    static int getCurrentUserMainCamera(lua_State *state);
    static int getCurrentUserActiveCamera(lua_State *state);
    static int setCurrentUserActiveCamera(lua_State *state);
    static int resetCurrentUserActiveCamera(lua_State *state);
    static int playOverlayExternalMovie(lua_State *state);
    static int playOverlayMovie(lua_State *state);
    static int stopOverlayMovie(lua_State *state);
    static int isOverlayMoviePlaying(lua_State *state);
    static int setAudioListenerObject(lua_State *state);
    static int getAudioListenerObject(lua_State *state);
    static int forceModelToStayLoaded(lua_State *state);
    static int forceResourceToStayLoaded(lua_State *state);
    static int isModelLoaded(lua_State *state);
    static int isResourceLoaded(lua_State *state);
    static int isModelReferenced(lua_State *state);
    static int isResourceReferenced(lua_State *state);
    static int getResourceProperty(lua_State *state);
    static int getLoadedResourceCount(lua_State *state);
    static int getLoadedModelCount(lua_State *state);
    static int getCurrentUserViewportAspectRatio(lua_State *state);
    static int getCurrentUserViewportWidth(lua_State *state);
    static int getCurrentUserViewportHeight(lua_State *state);
    static int saveCurrentUserViewportToTexture(lua_State *state);
    static int saveCurrentUserScreen(lua_State *state);
    static int getCurrentUserEnvironmentVariableCount(lua_State *state);
    static int getCurrentUserEnvironmentVariableNameAt(lua_State *state);
    static int setCurrentUserEnvironmentVariable(lua_State *state);
    static int getCurrentUserEnvironmentVariable(lua_State *state);
    static int unsetCurrentUserEnvironmentVariable(lua_State *state);
    static int clearCurrentUserEnvironment(lua_State *state);
    static int saveCurrentUserEnvironment(lua_State *state);
    static int setCurrentUserEnvironmentName(lua_State *state);
    static int getCurrentUserEnvironmentName(lua_State *state);
    static int setCurrentUserEnvironmentTitle(lua_State *state);
    static int setCurrentUserEnvironmentDescription(lua_State *state);
    static int loadCurrentUserEnvironment(lua_State *state);
    static int getCurrentUserEnvironmentVariableStatus(lua_State *state);
    static int saveCurrentUserEnvironmentVariable(lua_State *state);
    static int loadCurrentUserEnvironmentVariable(lua_State *state);
    static int setCurrentUserEnvironmentURL(lua_State *state);
    static int getCurrentUserEnvironmentURL(lua_State *state);
    static int checkCurrentUserEnvironmentLocalStorageDevice(lua_State *state);
    static int closeCurrentUserEnvironmentLocalStorageDevice(lua_State *state);
    static int checkCurrentUserEnvironmentLocalStorageSpace(lua_State *state);
    static int getLastFrameTime(lua_State *state);
    static int getAverageFrameTime(lua_State *state);
    static int setMinFrameTime(lua_State *state);
    static int setMaxFrameTime(lua_State *state);
    static int getTotalFrameTime(lua_State *state);
    static int resetTotalFrameTime(lua_State *state);
    static int resetAverageFrameTime(lua_State *state);
    static int getFrameTimeFactor(lua_State *state);
    static int setFrameTimeFactor(lua_State *state);
    static int setUseAverageFrameTime(lua_State *state);
    static int getUseAverageFrameTime(lua_State *state);
    static int setOption(lua_State *state);
    static int getOption(lua_State *state);
};

} // namespace Tovarin::EngineCore
