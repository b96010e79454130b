/*
 * Lets Lua scripts query and steer the running game: its users, the current user's scene, cameras,
 * AI variables and environment, overlay movies, loaded resources, frame timing and options. Two
 * constant tables bind script names to functions and numbers, and GetPackage wraps both in one
 * package object. A call takes its arguments from the Lua stack through ScriptAPILua, finds the
 * game through Kernel or the current player through the game, hands the work to Game, GamePlayer
 * or ApplicationOps, and pushes at most one result. Nothing about the game is kept between calls.
 * Where a missing game or user is tested here, the script gets a neutral value or no action
 * instead of a Lua error.
 */
#include "scriptapi/lua/AIScriptAPI_Application.h"

#include "foundation/FileUtils.h"
#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ApplicationOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using A = AIScriptAPI_Application;

// The package's functions in their fixed order; entries 62 to 64 and 83
// name functions listed before them.
ScriptAPIFunction const aApplicationFunctions[] = {
    {"getName", A::getName, "sName", "", "", 0},
    {"getUniqueIdentifier", A::getUniqueIdentifier, "sIdentifier", "", "", 0},
    {"getPackDirectory", A::getPackDirectory, "sDirectory", "", "", 0},
    {"flushAIEvents", A::flushAIEvents, "", "", "", 0},
    {"getUserCount", A::getUserCount, "nCount", "", "", 0},
    {"getUserAt", A::getUserAt, "hUser", "nIndex", "", 0},
    {"getUser", A::getUser, "hUser", "nID", "", 0},
    {"createUser", A::createUser, "hUser", "", "", 0},
    {"destroyUser", A::destroyUser, "", "hUser", "", 0},
    {"getCurrentUser", A::getCurrentUser, "hUser", "", "", 0},
    {"getCurrentUserScene", A::getCurrentUserScene, "hScene", "", "", 0},
    {"getCurrentUserSceneName", A::getCurrentUserSceneName, "sName", "", "", 0},
    {"setCurrentUserScene", A::setCurrentUserScene, "bOK", "sName, sStreamingURL = \"\"", "", 0},
    {"getCurrentUserSceneTaggedObject", A::getCurrentUserSceneTaggedObject, "hObject", "sObjectTag", "", 0},
    {"getCurrentUserAIVariable", A::getCurrentUserAIVariable, "vValue", "sAIModel, sVariable", "", 0},
    {"setCurrentUserAIVariable", A::setCurrentUserAIVariable, "bOK", "sAIModel, sVariable, vValue", "", 0},
    {"getCurrentUserAIState", A::getCurrentUserAIState, "sState", "sAIModel", "", 0},
    {"playOverlayExternalMovie", A::playOverlayExternalMovie, "bOK", "sPath", "", 0},
    {"playOverlayMovie", A::playOverlayMovie, "bOK", "sName", "", 0},
    {"stopOverlayMovie", A::stopOverlayMovie, "", "", "", 0},
    {"isOverlayMoviePlaying", A::isOverlayMoviePlaying, "bYes", "", "", 0},
    {"setAudioListenerObject", A::setAudioListenerObject, "", "hObject", "", 0},
    {"getAudioListenerObject", A::getAudioListenerObject, "hObject", "", "", 0},
    {"startCurrentUserScenePreloading", A::startCurrentUserScenePreloading, "bOK",
     "sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getCurrentUserScenePreloadingStatus", A::getCurrentUserScenePreloadingStatus, "nStatus", "", "", 0},
    {"forceModelToStayLoaded", A::forceModelToStayLoaded, "", "sModelName, bForce", "", 0},
    {"forceResourceToStayLoaded", A::forceResourceToStayLoaded, "", "sResourceName, kResourceType, bForce",
     "", 0},
    {"isModelLoaded", A::isModelLoaded, "bLoaded", "sModelName", "", 0},
    {"isResourceLoaded", A::isResourceLoaded, "bLoaded", "sResourceName, kResourceType", "", 0},
    {"isModelReferenced", A::isModelReferenced, "bReferenced", "sModelName", "", 0},
    {"isResourceReferenced", A::isResourceReferenced, "bReferenced", "sResourceName, kResourceType", "", 0},
    {"getResourceProperty", A::getResourceProperty, "...", "sResourceName, kResourceType, kProperty", "", 0},
    {"getLoadedResourceCount", A::getLoadedResourceCount, "nCount", "kResourceType", "", 0},
    {"getLoadedModelCount", A::getLoadedModelCount, "nCount", "", "", 0},
    {"getCurrentUserMainCamera", A::getCurrentUserMainCamera, "hObject", "", "", 0},
    {"getCurrentUserActiveCamera", A::getCurrentUserActiveCamera, "hObject", "", "", 0},
    {"setCurrentUserActiveCamera", A::setCurrentUserActiveCamera, "", "hCamera", "", 0},
    {"resetCurrentUserActiveCamera", A::resetCurrentUserActiveCamera, "", "", "", 0},
    {"getCurrentUserViewportAspectRatio", A::getCurrentUserViewportAspectRatio, "nValue", "", "", 0},
    {"getCurrentUserViewportWidth", A::getCurrentUserViewportWidth, "nValue", "", "", 0},
    {"getCurrentUserViewportHeight", A::getCurrentUserViewportHeight, "nValue", "", "", 0},
    {"saveCurrentUserViewportToTexture", A::saveCurrentUserViewportToTexture, "bOK",
     "sTextureName, nWidth, nHeight", "", 0},
    {"getCurrentUserEnvironmentVariableCount", A::getCurrentUserEnvironmentVariableCount, "nCount", "", "",
     0},
    {"getCurrentUserEnvironmentVariableNameAt", A::getCurrentUserEnvironmentVariableNameAt, "sName", "nIndex",
     "", 0},
    {"setCurrentUserEnvironmentVariable", A::setCurrentUserEnvironmentVariable, "", "sName, Value", "", 0},
    {"getCurrentUserEnvironmentVariable", A::getCurrentUserEnvironmentVariable, "vValue", "sName", "", 0},
    {"unsetCurrentUserEnvironmentVariable", A::unsetCurrentUserEnvironmentVariable, "", "sName", "", 0},
    {"clearCurrentUserEnvironment", A::clearCurrentUserEnvironment, "", "", "", 0},
    {"saveCurrentUserEnvironment", A::saveCurrentUserEnvironment, "bOK", "", "", 0},
    {"setCurrentUserEnvironmentName", A::setCurrentUserEnvironmentName, "", "sName", "", 0},
    {"getCurrentUserEnvironmentName", A::getCurrentUserEnvironmentName, "sName", "", "", 0},
    {"setCurrentUserEnvironmentTitle", A::setCurrentUserEnvironmentTitle, "", "sTitle", "", 0},
    {"setCurrentUserEnvironmentDescription", A::setCurrentUserEnvironmentDescription, "", "sDescription", "",
     0},
    {"loadCurrentUserEnvironment", A::loadCurrentUserEnvironment, "bOK", "sName", "", 0},
    {"getCurrentUserEnvironmentVariableStatus", A::getCurrentUserEnvironmentVariableStatus, "nStatus",
     "sName", "", 0},
    {"saveCurrentUserEnvironmentVariable", A::saveCurrentUserEnvironmentVariable, "", "sName", "", 0},
    {"loadCurrentUserEnvironmentVariable", A::loadCurrentUserEnvironmentVariable, "", "sName", "", 0},
    {"setCurrentUserEnvironmentURL", A::setCurrentUserEnvironmentURL, "", "sURL", "", 0},
    {"getCurrentUserEnvironmentURL", A::getCurrentUserEnvironmentURL, "sURL", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageDevice", A::checkCurrentUserEnvironmentLocalStorageDevice, "bOK",
     "", "", 0},
    {"closeCurrentUserEnvironmentLocalStorageDevice", A::closeCurrentUserEnvironmentLocalStorageDevice, "",
     "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageSpace", A::checkCurrentUserEnvironmentLocalStorageSpace, "bOK",
     "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageWriteAccess", A::checkCurrentUserEnvironmentLocalStorageDevice,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageExistence", A::checkCurrentUserEnvironmentLocalStorageSpace,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageValidity", A::checkCurrentUserEnvironmentLocalStorageSpace,
     "bOK", "", "", 0},
    {"getLastFrameTime", A::getLastFrameTime, "nTime", "", "", 0},
    {"getAverageFrameTime", A::getAverageFrameTime, "nTime", "", "", 0},
    {"setMinFrameTime", A::setMinFrameTime, "", "nTime", "", 0},
    {"setMaxFrameTime", A::setMaxFrameTime, "", "nTime", "", 0},
    {"getTotalFrameTime", A::getTotalFrameTime, "nTime", "", "", 0},
    {"resetTotalFrameTime", A::resetTotalFrameTime, "", "nInitialTime", "", 0},
    {"resetAverageFrameTime", A::resetAverageFrameTime, "", "nSampleCount", "", 0},
    {"getFrameTimeFactor", A::getFrameTimeFactor, "nFactor", "", "", 0},
    {"setFrameTimeFactor", A::setFrameTimeFactor, "", "nFactor", "", 0},
    {"setUseAverageFrameTime", A::setUseAverageFrameTime, "", "bUse", "", 0},
    {"getUseAverageFrameTime", A::getUseAverageFrameTime, "bUse", "", "", 0},
    {"getDataProfileName", A::getDataProfileName, "sDataProfileName", "", "", 0},
    {"setOption", A::setOption, "", "kOption, nValue", "", 0},
    {"getOption", A::getOption, "nValue", "kOption", "", 0},
    {"restart", A::restart, "", "[sDataProfileName]", "", 0},
    {"quit", A::quit, "", "", "", 0},
    {"isPluginRegistered", A::isPluginRegistered, "bYes", "sPluginName", "", 0},
    {"getCurrentUserMainObject", A::getCurrentUserMainObject, "hObject", "", "", 1},
    {"removeCurrentUserEnvironmentVariable", A::unsetCurrentUserEnvironmentVariable, "", "sName", "", 1},
    {"saveCurrentUserScreen", A::saveCurrentUserScreen, "", "sFileName, nWidth, nHeight", "", 1},
    {"registerNativePlugin", A::registerNativePlugin, "bOK", "sFilePath", "", 1},
};
// Pins the length of the table, so that an entry added or dropped by accident stops the build. A
// deliberate change has to update this number too.
static_assert(sizeof(aApplicationFunctions) / sizeof(aApplicationFunctions[0]) == 86);

// Statuses, options, resource types and properties, environment send
// methods and stereoscopic modes, in the package's fixed order.
ScriptAPIConstant const aApplicationConstants[] = {
    {"kStatusSaving", ScriptAPIConstant::eKindNumber, 3, nullptr},
    {"kStatusLoading", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kStatusReady", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kStatusNone", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kOptionFullscreen", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kOptionTexturesQuality", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kOptionDynamicShadowsQuality", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kOptionSwapInterval", ScriptAPIConstant::eKindNumber, 4, nullptr},
    {"kOptionBloomFilterQuality", ScriptAPIConstant::eKindNumber, 5, nullptr},
    {"kOptionTerrainsQuality", ScriptAPIConstant::eKindNumber, 9, nullptr},
    {"kOptionNetworkStreams", ScriptAPIConstant::eKindNumber, 10, nullptr},
    {"kOptionShadersQuality", ScriptAPIConstant::eKindNumber, 11, nullptr},
    {"kOptionViewportRotation", ScriptAPIConstant::eKindNumber, 12, nullptr},
    {"kOptionAutomaticVirtualKeyboard", ScriptAPIConstant::eKindNumber, 13, nullptr},
    {"kOptionFullscreenWidth", ScriptAPIConstant::eKindNumber, 14, nullptr},
    {"kOptionFullscreenHeight", ScriptAPIConstant::eKindNumber, 15, nullptr},
    {"kOptionDynamicShadowsBufferCount", ScriptAPIConstant::eKindNumber, 16, nullptr},
    {"kOptionDynamicShadowsBufferSize", ScriptAPIConstant::eKindNumber, 17, nullptr},
    {"kOptionDynamicShadowsScreenSpaceBlur", ScriptAPIConstant::eKindNumber, 18, nullptr},
    {"kOptionDynamicShadowsPCFSampleCount", ScriptAPIConstant::eKindNumber, 19, nullptr},
    {"kOptionDynamicShadowsConstantSampling", ScriptAPIConstant::eKindNumber, 20, nullptr},
    {"kOptionHardwareOcclusion", ScriptAPIConstant::eKindNumber, 21, nullptr},
    {"kOptionAudioMasterVolume", ScriptAPIConstant::eKindNumber, 22, nullptr},
    {"kOptionTexturesAnisotropyLevel", ScriptAPIConstant::eKindNumber, 23, nullptr},
    {"kOptionTexturesMipmapBias", ScriptAPIConstant::eKindNumber, 24, nullptr},
    {"kOptionRenderingEnabled", ScriptAPIConstant::eKindNumber, 25, nullptr},
    {"kOptionNetworkStreamsUseBrowser", ScriptAPIConstant::eKindNumber, 26, nullptr},
    {"kOptionMaxEventBouncesPerFrame", ScriptAPIConstant::eKindNumber, 27, nullptr},
    {"kOptionPrioritizeEventBounces", ScriptAPIConstant::eKindNumber, 28, nullptr},
    {"kOptionDumpShaders", ScriptAPIConstant::eKindNumber, 29, nullptr, 1},
    {"kOptionStereoscopic3DMode", ScriptAPIConstant::eKindNumber, 30, nullptr},
    {"kOptionStereoscopic3DSeparation", ScriptAPIConstant::eKindNumber, 31, nullptr},
    {"kOptionStereoscopic3DConvergence", ScriptAPIConstant::eKindNumber, 32, nullptr},
    {"kOptionMaxLightmapSize", ScriptAPIConstant::eKindNumber, 33, nullptr},
    {"kOptionUseSoftParticles", ScriptAPIConstant::eKindNumber, 34, nullptr},
    {"kOptionUseAntialiasingFilter", ScriptAPIConstant::eKindNumber, 35, nullptr},
    {"kOptionDynamicShadowsDepthBias", ScriptAPIConstant::eKindNumber, 36, nullptr},
    {"kOptionDynamicShadowsScreenSpaceBlurPassCount", ScriptAPIConstant::eKindNumber, 37, nullptr},
    {"kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", ScriptAPIConstant::eKindNumber, 38, nullptr},
    {"kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", ScriptAPIConstant::eKindNumber, 39, nullptr},
    {"kOptionUseAutomaticRuntimeBatching", ScriptAPIConstant::eKindNumber, 40, nullptr},
    {"kOptionUseSlopeScaleDepthBias", ScriptAPIConstant::eKindNumber, 41, nullptr},
    {"kOptionCheckCachedPackFilesIntegrity", ScriptAPIConstant::eKindNumber, 42, nullptr},
    {"kOptionDynamicLightingMaxVertexLightsPerPass", ScriptAPIConstant::eKindNumber, 43, nullptr},
    {"kOptionDynamicLightingMaxPixelLightsPerPass", ScriptAPIConstant::eKindNumber, 44, nullptr},
    {"kOptionUseLowResolutionParticles", ScriptAPIConstant::eKindNumber, 45, nullptr},
    {"kOptionUseOffscreenRendering", ScriptAPIConstant::eKindNumber, 46, nullptr},
    {"kOptionOffscreenRenderingBufferWidth", ScriptAPIConstant::eKindNumber, 47, nullptr},
    {"kOptionOffscreenRenderingBufferHeight", ScriptAPIConstant::eKindNumber, 48, nullptr},
    {"kOptionOffscreenRenderingBlitToScreen", ScriptAPIConstant::eKindNumber, 49, nullptr},
    {"kOptionMaxDynamicFontSize", ScriptAPIConstant::eKindNumber, 50, nullptr},
    {"kOptionParticlesRotationEnabled", ScriptAPIConstant::eKindNumber, 51, nullptr},
    {"kOptionHomeButtonMenuAllowed", ScriptAPIConstant::eKindNumber, 52, nullptr},
    {"kOptionMaxJoypadsAllowed", ScriptAPIConstant::eKindNumber, 53, nullptr},
    {"kOptionNativeStringPoolSize", ScriptAPIConstant::eKindNumber, 54, nullptr},
    {"kOptionAudioSpatializationEnabled", ScriptAPIConstant::eKindNumber, 55, nullptr},
    {"kOptionNetworkSocketTimeout", ScriptAPIConstant::eKindNumber, 56, nullptr},
    {"kOptionDistantEnvironmentSendMethod", ScriptAPIConstant::eKindNumber, 57, nullptr},
    {"kOptionMeshSkinningMaxJointsPerVertex", ScriptAPIConstant::eKindNumber, 59, nullptr},
    {"kOptionParticlesEnabled", ScriptAPIConstant::eKindNumber, 60, nullptr},
    {"kOptionBakeAnimations", ScriptAPIConstant::eKindNumber, 61, nullptr},
    {"kOptionMaxParticlesPerEmitter", ScriptAPIConstant::eKindNumber, 62, nullptr},
    {"kOptionStereoscopic3DDistortionCoefficient0", ScriptAPIConstant::eKindNumber, 63, nullptr},
    {"kOptionStereoscopic3DDistortionCoefficient1", ScriptAPIConstant::eKindNumber, 64, nullptr},
    {"kOptionStereoscopic3DDistortionCoefficient2", ScriptAPIConstant::eKindNumber, 65, nullptr},
    {"kOptionStereoscopic3DDistortionCoefficient3", ScriptAPIConstant::eKindNumber, 66, nullptr},
    {"kOptionStereoscopic3DDistortionScaleX", ScriptAPIConstant::eKindNumber, 67, nullptr},
    {"kOptionStereoscopic3DDistortionScaleY", ScriptAPIConstant::eKindNumber, 68, nullptr},
    {"kOptionStereoscopic3DDistortionCenterOffsetX", ScriptAPIConstant::eKindNumber, 69, nullptr},
    {"kOptionStereoscopic3DDistortionCenterOffsetY", ScriptAPIConstant::eKindNumber, 70, nullptr},
    {"kOptionNetworkHTTPRedirectionEnabled", ScriptAPIConstant::eKindNumber, 73, nullptr},
    {"kResourceTypeAIModel", ScriptAPIConstant::eKindNumber, 8, nullptr},
    {"kResourceTypeAnimBank", ScriptAPIConstant::eKindNumber, 10, nullptr},
    {"kResourceTypeFont", ScriptAPIConstant::eKindNumber, 4, nullptr},
    {"kResourceTypeHUD", ScriptAPIConstant::eKindNumber, 19, nullptr},
    {"kResourceTypeXML", ScriptAPIConstant::eKindNumber, 6, nullptr},
    {"kResourceTypeMaterial", ScriptAPIConstant::eKindNumber, 3, nullptr},
    {"kResourceTypeMesh", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kResourceTypeMovie", ScriptAPIConstant::eKindNumber, 16, nullptr},
    {"kResourceTypeParticle", ScriptAPIConstant::eKindNumber, 14, nullptr},
    {"kResourceTypePixelMap", ScriptAPIConstant::eKindNumber, 24, nullptr},
    {"kResourceTypeSoundBank", ScriptAPIConstant::eKindNumber, 18, nullptr},
    {"kResourceTypeTexture", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kResourceTypeTextureClip", ScriptAPIConstant::eKindNumber, 17, nullptr},
    {"kResourceTypeTrail", ScriptAPIConstant::eKindNumber, 20, nullptr},
    {"kPropertyWidth", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kPropertyHeight", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kDistantEnvironmentSendMethodXML", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kDistantEnvironmentSendMethodPOST", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kStereoscopic3DModeNone", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kStereoscopic3DModeSideBySide", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kStereoscopic3DModeOverUnder", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kStereoscopic3DModeRowInterleaved", ScriptAPIConstant::eKindNumber, 3, nullptr},
    {"kStereoscopic3DModeColumnInterleaved", ScriptAPIConstant::eKindNumber, 4, nullptr},
    {"kStereoscopic3DModeSideBySideNoStretch", ScriptAPIConstant::eKindNumber, 5, nullptr},
    {"kStereoscopic3DModeOverUnderNoStretch", ScriptAPIConstant::eKindNumber, 6, nullptr},
};
// The numbers are written out because they can't be derived from the position: the options go from
// 2 to 4, from 5 to 9 and from 70 to 73, and the resource types are in no numeric order. Inserting
// an entry must therefore leave the other values as they are.
static_assert(sizeof(aApplicationConstants) / sizeof(aApplicationConstants[0]) == 96);

// Looks the game up anew on each call, so a game that is replaced or gone is noticed by the next
// script call. The result can be null and callers have to allow for it, but the kernel instance
// itself is used without a test and must exist by then.
Game *AppGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// A null result means either that no game is running or that the game has no current player.
// Callers that need only the user can thus make one test for both.
GamePlayer *AppUser()
{
    // The game is fetched once into a local, so the test and the call that follows it work on the
    // same pointer.
    Game *game = AppGame();
    return game != nullptr ? game->GetCurrentPlayer() : nullptr;
}

// The text of an argument by the string rule; false for a value without
// text.
bool AppText(lua_State *state, int index, String &text)
{
    // A null pointer is how ToString reports a value without text. It has to be caught before the
    // assignment below, which needs a real character string.
    char const *value = ScriptAPILua::ToString(state, index);
    if (value == nullptr)
        return false;
    // The text goes into the caller's String only on success. After a false result the String
    // still holds what it held before, which for the callers here is the empty default.
    text = value;
    return true;
}

// The text, or "" for a value without text.
String AppTextOrEmpty(lua_State *state, int index)
{
    // The flag from AppText can be dropped because the String starts out empty and stays so on
    // failure. The caller can't tell a missing argument from an empty one, so this suits only
    // places where both mean the same.
    String text;
    AppText(state, index, text);
    return text;
}

// The cast is valid only because the handle kind asked for is eHandleObject: the target comes back
// untyped, and the kind and the cast must be changed together. Callers treat null as an argument
// that names no object.
Object *AppObject(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// The current user's instance of the AI model named by argument 1.
AIInstance *AppUserAIInstance(lua_State *state)
{
    // Without a model name the lookup is skipped and the result is null, the same answer as for an
    // instance that isn't found.
    String model;
    return AppText(state, 1, model) ? ApplicationOps::FindUserAIInstance(AppUser(), model) : nullptr;
}

// Argument 2 names a variable of that instance.
AIVariable *AppUserAIVariable(lua_State *state)
{
    // Both names must have text before anything is looked up. The result points at the variable
    // itself and not at a copy, which is what lets setCurrentUserAIVariable write through it.
    String model;
    String name;
    if (!AppText(state, 1, model) || !AppText(state, 2, name))
        return nullptr;
    return ApplicationOps::FindUserAIVariable(AppUser(), model, name);
}

// This and the push helpers after it return 1, the number of results Lua is told to take from the
// stack. An entry point can therefore end with a helper call as its return value, and must push
// nothing more after it.
int AppPushText(lua_State *state, String const &text)
{
    ScriptAPILua::PushString(state, text);
    return 1;
}

// Used for yes/no answers and for the success of an action. Callers put their game, user and
// argument tests into the value itself, so that a failed test reaches the script as false.
int AppPushFlag(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// A null object is passed on to PushHandle rather than turned into nil here, so the getters need
// no separate branch for an object that doesn't exist.
int AppPushObject(lua_State *state, Object *object)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, object);
    return 1;
}

// The same path as for objects but with the user kind, which destroyUser asks for again when a
// script hands the handle back.
int AppPushUser(lua_State *state, GamePlayer *user)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleUser, user);
    return 1;
}

// Takes an unsigned 32-bit value, so counts and status numbers reach the script without a sign.
int AppPushCount(lua_State *state, uint32_t count)
{
    ScriptAPILua::PushUnsigned(state, count);
    return 1;
}

// The value passes through a float before it becomes a Lua number, so only about seven significant
// digits survive. Results that need more precision than that should not use this helper.
int AppPushValue(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

// A 16-bit size by the integer rule.
uint16_t AppSize(lua_State *state, int index) { return uint16_t(ScriptAPILua::ToInteger(state, index)); }

// Shared by the two screenshot functions, which differ only in the toTexture flag. The name is
// argument 1, the width argument 2 and the height argument 3, and without a game or a name no
// screenshot is asked for.
bool AppScreenshot(lua_State *state, bool toTexture)
{
    Game *game = AppGame();
    String name;
    if (game == nullptr || !AppText(state, 1, name))
        return false;
    // The sizes are cut to 16 bits on the way, so they wrap at 65536: a width of 1024 arrives as
    // 1024, while 70000 arrives as 4464.
    return ApplicationOps::TakeScreenshot(game, name, toTexture, AppSize(state, 2), AppSize(state, 3));
}

} // namespace

// The static local is built on the first call and shared by all later ones, so the package doesn't
// depend on the order in which static objects of different files are initialized. Callers get a
// reference to that one object and must not delete it.
ScriptAPIPackage &AIScriptAPI_Application::GetPackage()
{
    static ScriptAPIPackage package("application", "", aApplicationFunctions, aApplicationConstants);
    return package;
}

// ---------------------------------------------------------------------------
// The game and its users

int AIScriptAPI_Application::getName(lua_State *state)
{
    // Without a game the result is an empty string and not nil, so a script can join it to other
    // text without a test.
    Game *game = AppGame();
    return AppPushText(state, game != nullptr ? game->GetName() : String());
}

int AIScriptAPI_Application::getUniqueIdentifier(lua_State *state)
{
    // Follows the pattern of getName, with the game's GUID as the text and an empty string when
    // there is no game.
    Game *game = AppGame();
    return AppPushText(state, game != nullptr ? game->GetGUID() : String());
}

int AIScriptAPI_Application::getPackDirectory(lua_State *state)
{
    // The game is handed over untested, so the case without a game is left to ApplicationOps.
    return AppPushText(state, ApplicationOps::GetPackDirectory(AppGame()));
}

// Takes no arguments and returns nothing, which is why the Lua state is left unnamed.
int AIScriptAPI_Application::flushAIEvents(lua_State *)
{
    Game *game = AppGame();
    // The message manager is tested as well as the game, since a game can be present without one.
    // In both cases the call does nothing.
    if (game != nullptr && game->GetMessageManager() != nullptr)
        game->GetMessageManager()->FlushAIMessages();
    return 0;
}

int AIScriptAPI_Application::getUserCount(lua_State *state)
{
    Game *game = AppGame();
    // Zero without a game, so a script's loop over the users simply doesn't run.
    return AppPushCount(state, game != nullptr ? game->GetPlayerCount() : 0);
}

int AIScriptAPI_Application::getUserAt(lua_State *state)
{
    // Selects by position in the list of users, whereas getUser selects by the user's ID. The two
    // numbers aren't interchangeable.
    return AppPushUser(state, ApplicationOps::GetUserAt(AppGame(), ScriptAPILua::ToInteger(state, 1)));
}

int AIScriptAPI_Application::getUser(lua_State *state)
{
    Game *game = AppGame();
    // The argument is a user ID, not a position. The game's own lookup is called directly, so the
    // null game has to be handled here.
    return AppPushUser(state, game != nullptr ? game->GetPlayer(ScriptAPILua::ToInteger(state, 1)) : nullptr);
}

// The new user is returned as a handle at once, so a script can keep it and later pass it to
// destroyUser.
int AIScriptAPI_Application::createUser(lua_State *state)
{
    return AppPushUser(state, ApplicationOps::CreateUser(AppGame()));
}

int AIScriptAPI_Application::destroyUser(lua_State *state)
{
    Game *game = AppGame();
    // The target stays an untyped pointer on purpose of the next step: it is only compared with
    // the game's users, and not used as a GamePlayer by itself.
    void const *target = ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleUser);
    // FindUser turns the pointer into a user of this game, and only its result is handed to
    // DestroyUser. A handle that matches no user therefore isn't cast to a player here.
    ApplicationOps::DestroyUser(game, ApplicationOps::FindUser(game, target));
    return 0;
}

int AIScriptAPI_Application::getCurrentUser(lua_State *state) { return AppPushUser(state, AppUser()); }

int AIScriptAPI_Application::getDataProfileName(lua_State *state)
{
    Game *game = AppGame();
    // Reads the profile name of the running game. The name that restart sets is stored through a
    // different call, SetStartupProfileName.
    return AppPushText(state, game != nullptr ? game->GetDataProfileName() : String());
}

int AIScriptAPI_Application::restart(lua_State *state)
{
    Game *game = AppGame();
    // Nothing is pushed on this path or the normal one, so a script can't see from the result
    // whether a restart was requested.
    if (game == nullptr)
        return 0;
    // The argument count decides, not the value: restart() leaves the startup profile as it is,
    // while an argument without text sets an empty profile name.
    if (lua_gettop(state) >= 1)
        game->SetStartupProfileName(AppTextOrEmpty(state, 1));
    // The profile name has to be set before this request, so that it is in place when the restart
    // is carried out.
    game->RestartNextFrame();
    return 0;
}

int AIScriptAPI_Application::quit(lua_State *)
{
    // The stop is requested from the game and this function then returns normally, so a script
    // should not rely on quit to end its own execution.
    if (Game *game = AppGame())
        game->StopNextFrame();
    return 0;
}

int AIScriptAPI_Application::isPluginRegistered(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The order of the operands matters: AppText fills the name, and only then may the game be
    // asked about it. Without a game or a name the answer is false.
    return AppPushFlag(state,
                       game != nullptr && AppText(state, 1, name) && game->IsNativePluginRegistered(name));
}

// False covers both a missing path and a registration that failed. The game isn't tested here but
// handed on with the path.
int AIScriptAPI_Application::registerNativePlugin(lua_State *state)
{
    String path;
    return AppPushFlag(state,
                       AppText(state, 1, path) && ApplicationOps::RegisterNativePlugin(AppGame(), path));
}

// ---------------------------------------------------------------------------
// The current user's scene, objects and AI

int AIScriptAPI_Application::getCurrentUserScene(lua_State *state)
{
    GamePlayer *user = AppUser();
    // A null scene is pushed as a scene handle, so the script gets one result whether or not there
    // is a user with a scene.
    ScriptAPILua::PushHandle(state, AIStack::eHandleScene, user != nullptr ? user->GetScene() : nullptr);
    return 1;
}

int AIScriptAPI_Application::getCurrentUserSceneName(lua_State *state)
{
    GamePlayer *user = AppUser();
    // There can be a user without a scene, so the two pointers are tested one after the other.
    // Either one missing gives an empty name.
    Scene const *scene = user != nullptr ? user->GetScene() : nullptr;
    return AppPushText(state, scene != nullptr ? scene->GetName() : String());
}

int AIScriptAPI_Application::setCurrentUserScene(lua_State *state)
{
    // A name without text becomes an empty name and is still passed on, so it is ApplicationOps
    // that decides the result for it.
    String const name = AppTextOrEmpty(state, 1);
    // Only the two-argument form names the terrain's data address.
    String url;
    // The count must be exactly 2. With one argument, or with three, the address is ignored.
    bool const withURL = lua_gettop(state) == 2;
    if (withURL)
        url = AppTextOrEmpty(state, 2);
    // A null pointer stands for no address given, which differs from an empty one: a call with
    // only "Level" passes null, while a call with "Level" and "" passes a pointer to an empty
    // String. The String lives only until this function returns.
    return AppPushFlag(state, ApplicationOps::SetCurrentUserScene(AppGame(), name, withURL ? &url : nullptr));
}

int AIScriptAPI_Application::getCurrentUserSceneTaggedObject(lua_State *state)
{
    GamePlayer *user = AppUser();
    Scene const *scene = user != nullptr ? user->GetScene() : nullptr;
    String tag;
    // The tag is read only when there is a scene to search, and it must be filled before
    // GetTaggedObject uses it. With no scene or no tag the handle is made from null.
    return AppPushObject(state,
                         scene != nullptr && AppText(state, 1, tag) ? scene->GetTaggedObject(tag) : nullptr);
}

int AIScriptAPI_Application::getCurrentUserAIVariable(lua_State *state)
{
    // A variable that can't be found gives nil. Since exactly one of the two branches pushes, the
    // fixed count of 1 below holds.
    if (AIVariable const *variable = AppUserAIVariable(state))
        ScriptAPILua::PushVariable(state, *variable);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Application::setCurrentUserAIVariable(lua_State *state)
{
    AIVariable *variable = AppUserAIVariable(state);
    // Argument 3 is assigned to an existing variable. An unknown model or variable gives false and
    // creates nothing here, and AssignVariable adds its own verdict for the value.
    return AppPushFlag(state, variable != nullptr && ScriptAPILua::AssignVariable(state, 3, *variable));
}

int AIScriptAPI_Application::getCurrentUserAIState(lua_State *state)
{
    AIInstance const *instance = AppUserAIInstance(state);
    // The state name can be null even when the instance exists, so it is tested again below before
    // a String is made from it.
    char const *name = instance != nullptr ? instance->GetCurrentStateName() : nullptr;
    return AppPushText(state, String(name != nullptr ? name : ""));
}

int AIScriptAPI_Application::startCurrentUserScenePreloading(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The name is the one required argument. The models and the file count are read only after
    // this test, so a failed call does no further work.
    if (game == nullptr || !AppText(state, 1, name))
        return AppPushFlag(state, false);
    Array<String> models;
    // Argument 2 is optional and is looked up as a table handle. The array starts empty, so the
    // names in it are the ones CollectModelNames adds.
    ApplicationOps::CollectModelNames(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleTable), models);
    // The default of 1 applies only when the third argument is left out. When it is given, its
    // number goes through PreloadFilesPerFrame, so limits on it belong there and not here.
    uint32_t const files =
        lua_gettop(state) >= 3 ? ApplicationOps::PreloadFilesPerFrame(ScriptAPILua::ToNumber(state, 3)) : 1;
    return AppPushFlag(state, ApplicationOps::StartCurrentUserScenePreloading(game, name, models, files));
}

int AIScriptAPI_Application::getCurrentUserScenePreloadingStatus(lua_State *state)
{
    GamePlayer *user = AppUser();
    // The status is pushed as a float, and a missing user reads as 0.
    return AppPushValue(state, user != nullptr ? user->GetScenePreloadingStatus() : 0.0f);
}

int AIScriptAPI_Application::getCurrentUserMainObject(lua_State *state)
{
    GamePlayer *user = AppUser();
    // A missing user and a user without a main object look the same to the script: a handle made
    // from null.
    return AppPushObject(state, user != nullptr ? user->GetMainObject() : nullptr);
}

int AIScriptAPI_Application::getCurrentUserMainCamera(lua_State *state)
{
    GamePlayer *user = AppUser();
    // The main camera is asked for separately from the active one, so replacing the active camera
    // doesn't change which getter a script should use for this one.
    return AppPushObject(state, user != nullptr ? user->GetMainCamera() : nullptr);
}

int AIScriptAPI_Application::getCurrentUserActiveCamera(lua_State *state)
{
    GamePlayer *user = AppUser();
    // Reads back what setCurrentUserActiveCamera and resetCurrentUserActiveCamera act on. A
    // missing user gives a handle made from null.
    return AppPushObject(state, user != nullptr ? user->GetActiveCamera() : nullptr);
}

int AIScriptAPI_Application::setCurrentUserActiveCamera(lua_State *state)
{
    GamePlayer *user = AppUser();
    Object *camera = AppObject(state, 1);
    // The type is a set of bits, so an object passes if its camera bit is set, whatever other bits
    // it has. Other objects and null are ignored, and the previous camera stays active.
    if (user != nullptr && camera != nullptr && (camera->GetType() & Object::kTypeCamera) != 0)
        user->SetActiveCamera(camera);
    return 0;
}

int AIScriptAPI_Application::resetCurrentUserActiveCamera(lua_State *)
{
    // Clears the choice by passing null, which setCurrentUserActiveCamera refuses to do. This is
    // therefore the way for a script to undo it.
    if (GamePlayer *user = AppUser())
        user->SetActiveCamera(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Overlay movies and the audio listener

int AIScriptAPI_Application::playOverlayExternalMovie(lua_State *state)
{
    Game *game = AppGame();
    String path;
    // The argument here is a path, while playOverlayMovie takes a name. The movie is only started
    // if the game exists and the path has text, and the game's own answer is then the result.
    return AppPushFlag(state,
                       game != nullptr && AppText(state, 1, path) && game->PlayOverlayExternalMovie(path));
}

int AIScriptAPI_Application::playOverlayMovie(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The name must be read before the game is asked to play it, so the order of the tests can't
    // be changed.
    return AppPushFlag(state, game != nullptr && AppText(state, 1, name) && game->PlayOverlayMovie(name));
}

int AIScriptAPI_Application::stopOverlayMovie(lua_State *)
{
    // Returns nothing, so scripts that need to know the state afterwards have to ask
    // isOverlayMoviePlaying.
    if (Game *game = AppGame())
        game->StopOverlayMovie();
    return 0;
}

int AIScriptAPI_Application::isOverlayMoviePlaying(lua_State *state)
{
    Game *game = AppGame();
    // Without a game there is no movie to play, so the answer is false.
    return AppPushFlag(state, game != nullptr && game->IsOverlayMoviePlaying());
}

int AIScriptAPI_Application::setAudioListenerObject(lua_State *state)
{
    Game *game = AppGame();
    if (game == nullptr)
        return AppPushFlag(state, false);
    // Unlike the active camera, a null object is passed on to the game here, so an argument that
    // names no object replaces the listener with null. True means that a game was there, not that
    // the object was valid.
    game->SetGlobalAudioListenerObject(AppObject(state, 1));
    return AppPushFlag(state, true);
}

int AIScriptAPI_Application::getAudioListenerObject(lua_State *state)
{
    Game *game = AppGame();
    // Gives back the object set by setAudioListenerObject, or a handle made from null without a
    // game.
    return AppPushObject(state, game != nullptr ? game->GetGlobalAudioListenerObject() : nullptr);
}

// ---------------------------------------------------------------------------
// Models and resources

int AIScriptAPI_Application::forceModelToStayLoaded(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The same call sets and lifts the demand: argument 2 true keeps the model loaded, false ends
    // that.
    if (game != nullptr && AppText(state, 1, name))
        game->ForceObjectModelToBeLoaded(name, ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Application::forceResourceToStayLoaded(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The type number from the script is cast without a range test, so its values must stay equal
    // to those of Resource::Type: kResourceTypeTexture arrives as type 1, kResourceTypeMesh as
    // type 2.
    if (game != nullptr && AppText(state, 1, name))
        game->ForceResourceToBeLoaded(Resource::Type(ScriptAPILua::ToInteger(state, 2)), name,
                                      ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Application::isModelLoaded(lua_State *state)
{
    String name;
    // IsModelLoaded takes no game, so the test for one has to be made here. Without it the
    // question would also be asked when no game is running.
    return AppPushFlag(state, AppGame() != nullptr && AppText(state, 1, name) &&
                                  ApplicationOps::IsModelLoaded(name));
}

int AIScriptAPI_Application::isResourceLoaded(lua_State *state)
{
    Game *game = AppGame();
    String name;
    // The order of type and name is swapped between the two sides: scripts pass the name first and
    // the type second, while ApplicationOps takes the type first.
    return AppPushFlag(state, game != nullptr && AppText(state, 1, name) &&
                                  ApplicationOps::IsResourceLoaded(ScriptAPILua::ToInteger(state, 2), name));
}

int AIScriptAPI_Application::isModelReferenced(lua_State *state)
{
    String name;
    // Asks about references held by the game, not about whether the model is in memory, so the
    // game is an argument here and isn't just tested as in isModelLoaded.
    return AppPushFlag(state, AppText(state, 1, name) && ApplicationOps::IsModelReferenced(AppGame(), name));
}

int AIScriptAPI_Application::isResourceReferenced(lua_State *state)
{
    String name;
    // Scripts pass the name before the type, ApplicationOps takes them the other way round. A name
    // without text gives false before the type is even read.
    return AppPushFlag(
        state, AppText(state, 1, name) &&
                   ApplicationOps::IsResourceReferenced(AppGame(), ScriptAPILua::ToInteger(state, 2), name));
}

int AIScriptAPI_Application::getResourceProperty(lua_State *state)
{
    String name;
    if (AppGame() != nullptr && AppText(state, 1, name))
        ApplicationOps::TouchResource(ScriptAPILua::ToInteger(state, 2), name);
    lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Application::getLoadedResourceCount(lua_State *state)
{
    // The count is asked for by type alone, without a game as argument, so the rule that no game
    // means 0 is applied here.
    bool const hasGame = AppGame() != nullptr;
    return AppPushCount(
        state, hasGame ? ApplicationOps::GetLoadedResourceCount(ScriptAPILua::ToInteger(state, 1)) : 0);
}

int AIScriptAPI_Application::getLoadedModelCount(lua_State *state)
{
    // The same rule as for resources: the game is only tested, and the count itself doesn't take
    // it as an argument.
    return AppPushCount(state, AppGame() != nullptr ? ApplicationOps::GetLoadedModelCount() : 0);
}

// ---------------------------------------------------------------------------
// Viewport and screenshots

int AIScriptAPI_Application::getCurrentUserViewportAspectRatio(lua_State *state)
{
    // The user only decides whether there is an answer. The ratio is that of the current target's
    // viewport and not a property of the user, and it reads 0 without one, so a script should test
    // it before dividing.
    return AppPushValue(state, AppUser() != nullptr ? ApplicationOps::GetViewportAspectRatio(
                                                          ApplicationOps::kViewportOfCurrentTarget)
                                                    : 0.0f);
}

int AIScriptAPI_Application::getCurrentUserViewportWidth(lua_State *state)
{
    // The width is pushed as a float, as are the ratio and the height. Without a user it is 0.
    return AppPushValue(state, AppUser() != nullptr ? ApplicationOps::GetViewportWidth(
                                                          ApplicationOps::kViewportOfCurrentTarget)
                                                    : 0.0f);
}

int AIScriptAPI_Application::getCurrentUserViewportHeight(lua_State *state)
{
    // Uses the same viewport selector as the width and the ratio, so that the three values
    // describe the same viewport. A change of the selector has to be made in all three.
    return AppPushValue(state, AppUser() != nullptr ? ApplicationOps::GetViewportHeight(
                                                          ApplicationOps::kViewportOfCurrentTarget)
                                                    : 0.0f);
}

int AIScriptAPI_Application::saveCurrentUserViewportToTexture(lua_State *state)
{
    // Reports whether the screenshot was taken, which includes the tests for the game and the name
    // made in AppScreenshot.
    return AppPushFlag(state, AppScreenshot(state, true));
}

int AIScriptAPI_Application::saveCurrentUserScreen(lua_State *state)
{
    // The result is dropped because this function gives the script nothing back. The saved image
    // goes under the name in argument 1, not into a texture.
    AppScreenshot(state, false);
    return 0;
}

// ---------------------------------------------------------------------------
// The current user's environment

int AIScriptAPI_Application::getCurrentUserEnvironmentVariableCount(lua_State *state)
{
    GamePlayer *user = AppUser();
    // Gives the upper bound for getCurrentUserEnvironmentVariableNameAt, and 0 without a user so
    // that a loop ends at once.
    return AppPushCount(state, user != nullptr ? user->GetEnvironmentVariableCount() : 0);
}

int AIScriptAPI_Application::getCurrentUserEnvironmentVariableNameAt(lua_State *state)
{
    // User and index are passed on as they come, with no test here for a missing user or an index
    // past the end.
    return AppPushText(
        state, ApplicationOps::GetEnvironmentVariableNameAt(AppUser(), ScriptAPILua::ToInteger(state, 1)));
}

int AIScriptAPI_Application::setCurrentUserEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // Tested before the value is read, so a call without a user or a name has no effect.
    if (user == nullptr || !AppText(state, 1, name))
        return 0;
    AIVariable value;
    // The flag tells whether argument 2 is of a kind that an environment variable can hold. It has
    // to be kept, since the variable alone doesn't show that the conversion failed.
    bool const known = ScriptAPILua::ToEnvironmentValue(state, 2, value);
    // A value of another kind is passed as null rather than as a default value, so ApplicationOps
    // can tell the two apart. The pointer is to a local and is valid only during this call.
    ApplicationOps::SetEnvironmentVariable(user, name, known ? &value : nullptr);
    return 0;
}

int AIScriptAPI_Application::getCurrentUserEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    AIVariable const *variable =
        user != nullptr && AppText(state, 1, name) ? user->GetEnvironmentVariable(name) : nullptr;
    // Takes the null as well, so an unknown name, a missing name and a missing user share one
    // path, and the count of 1 holds for them all.
    ScriptAPILua::PushEnvironmentValue(state, variable);
    return 1;
}

int AIScriptAPI_Application::unsetCurrentUserEnvironmentVariable(lua_State *state)
{
    String name;
    // Serves two script names, unsetCurrentUserEnvironmentVariable and
    // removeCurrentUserEnvironmentVariable, so a change here affects both. The name is passed on
    // without a test for the user.
    if (AppText(state, 1, name))
        ApplicationOps::RemoveEnvironmentVariables(AppUser(), name);
    return 0;
}

int AIScriptAPI_Application::clearCurrentUserEnvironment(lua_State *)
{
    // Removes the variables at once and needs no name, in contrast to the unset function, which
    // does nothing when its argument has no text.
    if (GamePlayer *user = AppUser())
        user->RemoveAllEnvironmentVariables();
    return 0;
}

int AIScriptAPI_Application::saveCurrentUserEnvironment(lua_State *state)
{
    GamePlayer *user = AppUser();
    // Without a user the result is false, the same as for a save that fails, so a script can't
    // tell these two cases apart.
    return AppPushFlag(state, user != nullptr && user->SaveEnvironment(false));
}

int AIScriptAPI_Application::setCurrentUserEnvironmentName(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // An argument without text leaves the current name untouched. An empty string does have text
    // and is set.
    if (user != nullptr && AppText(state, 1, name))
        user->SetEnvironmentName(name);
    return 0;
}

int AIScriptAPI_Application::getCurrentUserEnvironmentName(lua_State *state)
{
    GamePlayer *user = AppUser();
    // An empty result can mean a missing user as well as an empty name.
    return AppPushText(state, user != nullptr ? user->GetEnvironmentName() : String());
}

int AIScriptAPI_Application::setCurrentUserEnvironmentTitle(lua_State *state)
{
    GamePlayer *user = AppUser();
    String title;
    // There is no matching getter in the function table, so a script that needs the title later
    // has to keep it itself.
    if (user != nullptr && AppText(state, 1, title))
        user->SetEnvironmentTitle(title);
    return 0;
}

int AIScriptAPI_Application::setCurrentUserEnvironmentDescription(lua_State *state)
{
    GamePlayer *user = AppUser();
    String text;
    // Works like the title: without text nothing changes, and scripts have no getter for it.
    if (user != nullptr && AppText(state, 1, text))
        user->SetEnvironmentDescription(text);
    return 0;
}

int AIScriptAPI_Application::loadCurrentUserEnvironment(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // Loading starts only when the user exists and the name has text, and the result is the user's
    // own answer to it.
    return AppPushFlag(state, user != nullptr && AppText(state, 1, name) && user->LoadEnvironment(name));
}

int AIScriptAPI_Application::getCurrentUserEnvironmentVariableStatus(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // The same number as kStatusNone in the constant table, so that a missing user or name
    // compares equal to that constant in scripts. The two have to be changed together; 0 would
    // read as kStatusReady.
    uint32_t const none = 1;
    return AppPushCount(
        state, user != nullptr && AppText(state, 1, name) ? user->GetEnvironmentVariableStatus(name) : none);
}

int AIScriptAPI_Application::saveCurrentUserEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // Gives no result. A script follows the variable's state through
    // getCurrentUserEnvironmentVariableStatus instead.
    if (user != nullptr && AppText(state, 1, name))
        user->SaveEnvironmentVariable(name);
    return 0;
}

int AIScriptAPI_Application::loadCurrentUserEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = AppUser();
    String name;
    // The counterpart for a single variable of loadCurrentUserEnvironment. Nothing is returned, so
    // success has to be read from the variable's status.
    if (user != nullptr && AppText(state, 1, name))
        user->LoadEnvironmentVariable(name);
    return 0;
}

int AIScriptAPI_Application::setCurrentUserEnvironmentURL(lua_State *state)
{
    Game *game = AppGame();
    String url;
    // The address is set through the game and not through a player, so this works with the game
    // test alone and leaves the current player to the game.
    if (game != nullptr && AppText(state, 1, url))
        game->SetCurrentPlayerEnvironmentURL(url);
    return 0;
}

int AIScriptAPI_Application::getCurrentUserEnvironmentURL(lua_State *state)
{
    Game *game = AppGame();
    // Reads from the game, as the setter writes to it, so both agree on which player is meant.
    return AppPushText(state, game != nullptr ? game->GetCurrentPlayerEnvironmentURL() : String());
}

int AIScriptAPI_Application::checkCurrentUserEnvironmentLocalStorageDevice(lua_State *state)
{
    // The answer is fixed and depends on neither game nor user. It is also what
    // checkCurrentUserEnvironmentLocalStorageWriteAccess returns, as both names are bound to this
    // function.
    return AppPushFlag(state, true);
}

int AIScriptAPI_Application::closeCurrentUserEnvironmentLocalStorageDevice(lua_State *)
{
    // Acts on the file layer directly, so it runs even when there is no game or user.
    FileUtils::ClosePersistentPoolDevice();
    return 0;
}

int AIScriptAPI_Application::checkCurrentUserEnvironmentLocalStorageSpace(lua_State *state)
{
    // Also fixed, and shared by three script names: the checks for space, existence and validity.
    // Giving one of them a real test needs a function and a table entry of its own.
    return AppPushFlag(state, true);
}

// ---------------------------------------------------------------------------
// Frame timing

int AIScriptAPI_Application::getLastFrameTime(lua_State *state)
{
    Game *game = AppGame();
    // Without a game the time is 0, so movement that a script scales by it stands still.
    return AppPushValue(state, game != nullptr ? game->GetLastFrameTime() : 0.0f);
}

int AIScriptAPI_Application::getAverageFrameTime(lua_State *state)
{
    Game *game = AppGame();
    // Works independently of setUseAverageFrameTime: the average can be read here whichever way
    // that switch is set.
    return AppPushValue(state, game != nullptr ? game->GetAverageFrameTime() : 0.0f);
}

int AIScriptAPI_Application::setMinFrameTime(lua_State *state)
{
    // The argument is read only if there is a game, and its value is passed on without a range
    // test here.
    if (Game *game = AppGame())
        game->SetMinFrameTime(ScriptAPILua::ToNumber(state, 1));
    return 0;
}

int AIScriptAPI_Application::setMaxFrameTime(lua_State *state)
{
    // The limit isn't compared with the one from setMinFrameTime here, so keeping the minimum
    // below the maximum is up to the script or the game.
    if (Game *game = AppGame())
        game->SetMaxFrameTime(ScriptAPILua::ToNumber(state, 1));
    return 0;
}

int AIScriptAPI_Application::getTotalFrameTime(lua_State *state)
{
    Game *game = AppGame();
    // Reads the same total that resetTotalFrameTime overwrites, so a script that measures from it
    // has to allow for resets made by others.
    return AppPushValue(state, game != nullptr ? game->GetTotalFrameTime() : 0.0f);
}

int AIScriptAPI_Application::resetTotalFrameTime(lua_State *state)
{
    // The argument becomes the new total: resetTotalFrameTime(0) starts from zero,
    // resetTotalFrameTime(30) sets the total to 30.
    if (Game *game = AppGame())
        game->SetTotalFrameTime(ScriptAPILua::ToNumber(state, 1));
    return 0;
}

int AIScriptAPI_Application::resetAverageFrameTime(lua_State *state)
{
    // The argument is a number of samples, read as an integer, and not a time like those of the
    // functions around it.
    if (Game *game = AppGame())
        game->ResetAverageFrameTimeSampleQueue(ScriptAPILua::ToInteger(state, 1));
    return 0;
}

int AIScriptAPI_Application::getFrameTimeFactor(lua_State *state)
{
    Game *game = AppGame();
    // The fallback is 1 and not 0 as for the times, because 1 is the neutral value of a factor: a
    // script that multiplies by it gets its own value back.
    return AppPushValue(state, game != nullptr ? game->GetFrameTimeFactor() : 1.0f);
}

int AIScriptAPI_Application::setFrameTimeFactor(lua_State *state)
{
    // The number is passed on unchanged, so 0 and negative factors reach the game as well.
    if (Game *game = AppGame())
        game->SetFrameTimeFactor(ScriptAPILua::ToNumber(state, 1));
    return 0;
}

int AIScriptAPI_Application::setUseAverageFrameTime(lua_State *state)
{
    // Read as a boolean, so the argument follows the truth rule of ScriptAPILua::ToBoolean and not
    // the number rule used by the neighbouring setters.
    if (Game *game = AppGame())
        game->SetUseAverageFrameTime(ScriptAPILua::ToBoolean(state, 1));
    return 0;
}

int AIScriptAPI_Application::getUseAverageFrameTime(lua_State *state)
{
    Game *game = AppGame();
    // Without a game the answer is false, the same as when the average isn't in use.
    return AppPushFlag(state, game != nullptr && game->GetUseAverageFrameTime());
}

// ---------------------------------------------------------------------------
// Options

int AIScriptAPI_Application::setOption(lua_State *state)
{
    // This start value is also the result for an argument that is no boolean, number or string.
    // The option is then still set, to 0.
    float value = 0.0f;
    // The kind is asked first because options take switches as well as numbers, and a boolean has
    // to be mapped to 1 or 0 by hand: setOption(kOptionFullscreen, true) sets option 0 to 1.0, and
    // a numeric string such as "2" goes through ToNumber.
    int const kind = ScriptAPILua::GetLuaArgumentKind(state, 2);
    if (kind == kNativeArgumentBoolean)
        value = ScriptAPILua::ToBoolean(state, 2) ? 1.0f : 0.0f;
    else if (kind == kNativeArgumentNumber || kind == kNativeArgumentString)
        value = ScriptAPILua::ToNumber(state, 2);
    // The option number is passed on without a range test, and the gaps in the option constants
    // mean that not every number in their range has a name.
    ApplicationOps::SetOption(AppGame(), ScriptAPILua::ToInteger(state, 1), value);
    return 0;
}

int AIScriptAPI_Application::getOption(lua_State *state)
{
    double const value = ApplicationOps::GetOption(AppGame(), ScriptAPILua::ToInteger(state, 1));
    // Narrowed from double to float, which is exact for whole numbers up to 16777216. An option
    // value of 16777217 would reach the script as 16777216.
    return AppPushValue(state, float(value));
}

} // namespace Tovarin::EngineCore
