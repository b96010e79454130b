/*
 * Declares the table of Lua entry points through which scripts reach a user. GetPackage hands out
 * the package object, and each of the other members is a C function that Lua can call directly.
 * They share no data in the class: a call finds its arguments on the Lua stack it is given, pushes
 * its results there and returns how many it pushed. The class therefore serves as a named scope
 * and never needs an instance.
 */
#pragma once

// Declared at global scope because Lua's own struct lives there; inside the namespace this would
// name a different type, and the functions below would no longer match lua_CFunction.
struct lua_State;

namespace Tovarin::EngineCore {

// A forward declaration is enough since GetPackage returns a reference; code that uses the
// package's members must include its full header.
class ScriptAPIPackage;

// The `user` package: a user's identity, the events and AI models that run
// on it, its local sound source, its display, cameras and scene, and its
// environment. Most functions act only on a local user; a remote user reads
// as a handle naming none.
class AIScriptAPI_User
{
public:
    // The reference gives the caller access to the package without ownership, so it must not be
    // deleted.
    static ScriptAPIPackage &GetPackage();

    // These members must stay static with this exact signature: a non-static member carries a
    // hidden object argument and cannot be stored as a plain function pointer for Lua.
    static int getSceneName(lua_State *state);
    static int isLocal(lua_State *state);
    static int getID(lua_State *state);
    static int sendEventImmediate(lua_State *state);
    static int postEvent(lua_State *state);
    static int setLocalSoundSourceObject(lua_State *state);
    static int getLocalSoundSourceObject(lua_State *state);
    static int setLocalSoundSourceRolloffFactor(lua_State *state);
    static int getLocalSoundSourceRolloffFactor(lua_State *state);
    static int setLocalSoundSourceReferenceDistance(lua_State *state);
    static int getLocalSoundSourceReferenceDistance(lua_State *state);
    static int getAIModelCount(lua_State *state);
    static int getAIModelNameAt(lua_State *state);
    static int hasAIModel(lua_State *state);
    static int hasAIEventHandler(lua_State *state);

    static int setDisplay(lua_State *state);
    static int setViewport(lua_State *state);
    static int getViewport(lua_State *state);
    static int setClearMode(lua_State *state);
    static int getClearMode(lua_State *state);
    static int enableRendering(lua_State *state);
    static int isRenderingEnabled(lua_State *state);
    static int setRenderPriority(lua_State *state);
    static int getRenderPriority(lua_State *state);
    static int getActiveCamera(lua_State *state);
    static int setActiveCamera(lua_State *state);
    static int getScene(lua_State *state);
    static int setScene(lua_State *state);
    static int startScenePreloading(lua_State *state);
    static int getScenePreloadingStatus(lua_State *state);

    static int getAIVariable(lua_State *state);
    static int setAIVariable(lua_State *state);
    static int getAIState(lua_State *state);
    static int addAIModel(lua_State *state);
    static int removeAIModel(lua_State *state);
    static int enableAIModel(lua_State *state);

    static int clearEnvironment(lua_State *state);
    static int saveEnvironment(lua_State *state);
    static int loadEnvironment(lua_State *state);
    static int deleteEnvironment(lua_State *state);
    static int getEnvironmentStatus(lua_State *state);
    static int getEnvironmentSaveResult(lua_State *state);
    static int getEnvironmentLoadResult(lua_State *state);
    static int getEnvironmentDeleteResult(lua_State *state);
    static int setEnvironmentName(lua_State *state);
    static int getEnvironmentName(lua_State *state);
    static int setEnvironmentTitle(lua_State *state);
    static int getEnvironmentTitle(lua_State *state);
    static int setEnvironmentDescription(lua_State *state);
    static int getEnvironmentDescription(lua_State *state);
    static int getEnvironmentVariableCount(lua_State *state);
    static int getEnvironmentVariableNameAt(lua_State *state);
    static int setEnvironmentVariable(lua_State *state);
    static int getEnvironmentVariable(lua_State *state);
    static int unsetEnvironmentVariable(lua_State *state);
    static int saveEnvironmentVariable(lua_State *state);
    static int loadEnvironmentVariable(lua_State *state);
    static int getEnvironmentVariableStatus(lua_State *state);

    static int getMainCamera(lua_State *state);
    static int getMainObject(lua_State *state);
};

} // namespace Tovarin::EngineCore
