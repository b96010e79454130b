/*
 * Lets Lua scripts control the game's users: their events, sound source, AI models, display, scene
 * and stored environment. A call turns the handle in argument 1 into a player through one of two
 * lookups, then works on that player directly or through the shared operations, pushes the results
 * and returns their number. Identity, posted events, sound source settings and setScene accept
 * remote users, while the other functions defined here see local users only and treat a remote one
 * as missing. A missing user raises no error here: the script gets false, a fixed number, empty
 * text or a similar fallback.
 */
#include "scriptapi/lua/AIScriptAPI_User.h"

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/device/GFXViewport.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/AIScriptAPI_Server.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/ObjectOps.h"
#include "scriptapi/ops/UserOps.h"

#include <cstdint>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using U = AIScriptAPI_User;

// Each row ties a script name to its function and to text listing results and arguments. The
// argument text follows the stack positions the functions read, with hUser at 1. Defaults written
// there also have to be met by the function: startScenePreloading itself supplies the 1 shown for
// nMaxFilesPerFrame.
ScriptAPIFunction const aUserFunctions[] = {
    {"getSceneName", U::getSceneName, "sName", "hUser", "", 0},
    {"isLocal", U::isLocal, "bLocal", "hUser", "", 0},
    {"getID", U::getID, "nID", "hUser", "", 0},
    // The server package's sender serves users too.
    {"sendEvent", AIScriptAPI_Server::sendEvent, "", "hUser, sAIModel, sEvent, ...", "", 0},
    {"sendEventImmediate", U::sendEventImmediate, "...", "hUser, sAIModel, sEvent, ...", "", 0},
    {"postEvent", U::postEvent, "", "hUser, nDelay, sAIModel, sEvent, ...", "", 0},
    {"setLocalSoundSourceObject", U::setLocalSoundSourceObject, "", "hUser, hObject", "", 0},
    {"getLocalSoundSourceObject", U::getLocalSoundSourceObject, "hObject", "hUser", "", 0},
    {"setLocalSoundSourceRolloffFactor", U::setLocalSoundSourceRolloffFactor, "", "hUser, nFactor", "", 0},
    {"getLocalSoundSourceRolloffFactor", U::getLocalSoundSourceRolloffFactor, "nFactor", "hUser", "", 0},
    {"setLocalSoundSourceReferenceDistance", U::setLocalSoundSourceReferenceDistance, "", "hUser, nDistance",
     "", 0},
    {"getLocalSoundSourceReferenceDistance", U::getLocalSoundSourceReferenceDistance, "nDistance", "hUser", "",
     0},
    {"getAIModelCount", U::getAIModelCount, "nCount", "hUser", "", 0},
    {"getAIModelNameAt", U::getAIModelNameAt, "sName", "hUser, nIndex", "", 0},
    {"hasAIModel", U::hasAIModel, "bYes", "hUser, sAIModel", "", 0},
    {"hasAIEventHandler", U::hasAIEventHandler, "bYes", "hUser, sAIModel, sHandler", "", 0},

    {"setDisplay", U::setDisplay, "", "hUser, kDisplay", "", 1},
    {"setViewport", U::setViewport, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", "", 0},
    {"getViewport", U::getViewport, "nLeft, nBottom, nWidth, nHeight", "hUser", "", 0},
    {"setClearMode", U::setClearMode, "", "hUser, kClearMode", "", 0},
    {"getClearMode", U::getClearMode, "kClearMode", "hUser", "", 0},
    {"enableRendering", U::enableRendering, "", "hUser, bEnable", "", 0},
    {"isRenderingEnabled", U::isRenderingEnabled, "bEnabled", "hUser", "", 0},
    {"setRenderPriority", U::setRenderPriority, "", "hUser, nPriority", "", 0},
    {"getRenderPriority", U::getRenderPriority, "nPriority", "hUser", "", 0},
    {"getActiveCamera", U::getActiveCamera, "hCamera", "hUser", "", 0},
    {"setActiveCamera", U::setActiveCamera, "bOK", "hUser, hCamera", "", 0},
    {"getScene", U::getScene, "hScene", "hUser", "", 0},
    {"setScene", U::setScene, "hScene", "hUser, sSceneName", "", 0},
    {"startScenePreloading", U::startScenePreloading, "bOK",
     "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getScenePreloadingStatus", U::getScenePreloadingStatus, "nStatus", "hUser", "", 0},

    {"getAIVariable", U::getAIVariable, "vValue", "hUser, sAIModel, sVariable", "", 0},
    {"setAIVariable", U::setAIVariable, "bOK", "hUser, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", U::getAIState, "sState", "hUser, sAIModel", "", 0},
    {"addAIModel", U::addAIModel, "bOK", "hUser, sAIModel", "", 0},
    {"removeAIModel", U::removeAIModel, "", "hUser, sAIModel", "", 0},
    {"enableAIModel", U::enableAIModel, "", "hUser, sAIModel, bEnable", "", 0},

    {"clearEnvironment", U::clearEnvironment, "bOK", "hUser", "", 0},
    {"saveEnvironment", U::saveEnvironment, "bOK", "hUser, bFailIfExists = false", "", 0},
    {"loadEnvironment", U::loadEnvironment, "bOK", "hUser, sName", "", 0},
    {"deleteEnvironment", U::deleteEnvironment, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentStatus", U::getEnvironmentStatus, "nStatus", "hUser", "", 0},
    {"getEnvironmentSaveResult", U::getEnvironmentSaveResult, "nResult", "hUser", "", 0},
    {"getEnvironmentLoadResult", U::getEnvironmentLoadResult, "nResult", "hUser", "", 0},
    {"getEnvironmentDeleteResult", U::getEnvironmentDeleteResult, "nResult", "hUser", "", 1},
    {"setEnvironmentName", U::setEnvironmentName, "bOK", "hUser, sName", "", 0},
    {"getEnvironmentName", U::getEnvironmentName, "sName", "hUser", "", 0},
    {"setEnvironmentTitle", U::setEnvironmentTitle, "bOK", "hUser, sTitle", "", 0},
    {"getEnvironmentTitle", U::getEnvironmentTitle, "sTitle", "hUser", "", 0},
    {"setEnvironmentDescription", U::setEnvironmentDescription, "bOK", "hUser, sDescription", "", 0},
    {"getEnvironmentDescription", U::getEnvironmentDescription, "sDescription", "hUser", "", 0},
    {"getEnvironmentVariableCount", U::getEnvironmentVariableCount, "nCount", "hUser", "", 0},
    {"getEnvironmentVariableNameAt", U::getEnvironmentVariableNameAt, "sName", "hUser, nIndex", "", 0},
    {"setEnvironmentVariable", U::setEnvironmentVariable, "bOK", "hUser, sName, Value", "", 0},
    {"getEnvironmentVariable", U::getEnvironmentVariable, "vValue", "hUser, sName", "", 0},
    {"unsetEnvironmentVariable", U::unsetEnvironmentVariable, "bOK", "hUser, sName", "", 0},
    {"saveEnvironmentVariable", U::saveEnvironmentVariable, "bOK", "hUser, sName", "", 1},
    {"loadEnvironmentVariable", U::loadEnvironmentVariable, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentVariableStatus", U::getEnvironmentVariableStatus, "nStatus", "hUser, sName", "", 1},

    {"getMainCamera", U::getMainCamera, "", "", "", 1},
    {"getMainObject", U::getMainObject, "", "", "", 1},
};
// Adding or dropping a row stops the build until this number is changed with it, so a row cannot
// vanish unnoticed.
static_assert(sizeof(aUserFunctions) / sizeof(aUserFunctions[0]) == 61);

// The getters below return these numbers raw, so their fallbacks must agree with this list. In the
// status group 0 means ready and 1 means none, so a status cannot be tested as if 0 meant nothing.
// In the result group 0 is no result, positive numbers are successes and negative ones are errors.
ScriptAPIConstant const aUserConstants[] = {
    {"kClearModeDefault", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kClearModeNothing", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kStatusSaving", ScriptAPIConstant::eKindNumber, 3, nullptr},
    {"kStatusLoading", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kStatusReady", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kStatusNone", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kResultNone", ScriptAPIConstant::eKindNumber, 0, nullptr},
    {"kResultSuccess", ScriptAPIConstant::eKindNumber, 1, nullptr},
    {"kResultSuccessNotOwner", ScriptAPIConstant::eKindNumber, 2, nullptr},
    {"kResultError", ScriptAPIConstant::eKindNumber, -1, nullptr},
    {"kResultErrorNotSignedIn", ScriptAPIConstant::eKindNumber, -2, nullptr},
    {"kResultErrorNoStorageDevice", ScriptAPIConstant::eKindNumber, -3, nullptr},
    {"kResultErrorNotEnoughSpace", ScriptAPIConstant::eKindNumber, -4, nullptr},
    {"kResultErrorNotEnoughIndexNodes", ScriptAPIConstant::eKindNumber, -9, nullptr},
    {"kResultErrorAccessDenied", ScriptAPIConstant::eKindNumber, -5, nullptr},
    {"kResultErrorCorrupt", ScriptAPIConstant::eKindNumber, -6, nullptr},
    {"kResultErrorNotFound", ScriptAPIConstant::eKindNumber, -7, nullptr},
    {"kResultErrorAlreadyExists", ScriptAPIConstant::eKindNumber, -8, nullptr},
};
static_assert(sizeof(aUserConstants) / sizeof(aUserConstants[0]) == 18);

// Used twice by sendEventImmediate, for the check before sending and for the conversion of the
// event's values, so messages from both steps can carry the same start.
char const kUserImmediatePrefix[] = "user.sendEventImmediate ( ) : ";
char const kUserEnvironmentTypeWarning[] = "user.setEnvironmentVariable : invalid variable type.";

// Argument 1 as a user of the current game, local or remote.
GamePlayer *UserAnyArgument(lua_State *state)
{
    // The target is looked up by FindUser rather than cast, unlike table handles. The result can
    // be null, so callers test it or pass it to an operation that has to cope with null.
    return UserOps::FindUser(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleUser));
}

// Argument 1 as a local user of the current game.
GamePlayer *UserArgument(lua_State *state)
{
    // Gives null for a remote user as well as for a handle that names no user. Functions that use
    // it therefore cannot tell the two apart.
    return UserOps::FindLocalUser(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleUser));
}

// The text of an argument, "" for a value without text.
String UserText(lua_State *state, int index)
{
    char const *text = ScriptAPILua::ToString(state, index);
    return String(text != nullptr ? text : "");
}

// This and the push helpers below return 1, the number of values pushed, so a script function can
// end with a single return of the helper's result.
int UserPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// A float holds whole numbers exactly only up to 16777216, so user IDs and counts go through
// UserPushUnsigned instead.
int UserPushNumber(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

int UserPushUnsigned(lua_State *state, uint32_t value)
{
    ScriptAPILua::PushUnsigned(state, value);
    return 1;
}

int UserPushString(lua_State *state, String const &text)
{
    ScriptAPILua::PushString(state, text);
    return 1;
}

int UserPushObject(lua_State *state, Object *object)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, object);
    return 1;
}

int UserPushScene(lua_State *state, Scene *scene)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleScene, scene);
    return 1;
}

// The variable named by argument 3 of the local user's instance of the
// model named by argument 2.
AIVariable *UserAIVariable(lua_State *state)
{
    // The user and the model name are passed on without a null test, so FindAIInstance is relied
    // on to accept null for both. Only the variable's name is tested here, before a String is made
    // from it.
    AIInstance *instance = UserOps::FindAIInstance(UserArgument(state), ScriptAPILua::ToString(state, 2));
    char const *name = ScriptAPILua::ToString(state, 3);
    return instance != nullptr && name != nullptr ? instance->GetVariable(String(name)) : nullptr;
}

// Sets a byte setting of the local user from argument 2.
int UserSetByte(lua_State *state, void (GamePlayer::*set)(unsigned char))
{
    // The setter comes in as a member pointer, which lets display, clear mode and render priority
    // share one null test and one conversion to a byte.
    if (GamePlayer *user = UserArgument(state))
        (user->*set)(ScriptAPILua::ToByte(state, 2));
    return 0;
}

int UserGetByte(lua_State *state, unsigned char (GamePlayer::*get)() const)
{
    GamePlayer const *user = UserArgument(state);
    // Without a local user the script reads 0, which for the clear mode is the same number as
    // kClearModeDefault.
    return UserPushUnsigned(state, user != nullptr ? (user->*get)() : 0u);
}

// Sets an environment text of the local user to a copy of argument 2.
int UserSetEnvironmentText(lua_State *state, void (GamePlayer::*set)(String const &))
{
    GamePlayer *user = UserArgument(state);
    if (user != nullptr)
        (user->*set)(UserText(state, 2));
    // The boolean tells whether a local user was found, not whether the text differs from the old
    // one.
    return UserPushBoolean(state, user != nullptr);
}

int UserGetEnvironmentText(lua_State *state, String const &(GamePlayer::*get)() const)
{
    GamePlayer const *user = UserArgument(state);
    // Mixing the returned reference with a temporary makes the conditional yield a String of its
    // own, which lives until the push is done. No user gives empty text.
    return UserPushString(state, user != nullptr ? (user->*get)() : String());
}

int UserGetEnvironmentResult(lua_State *state, int32_t (GamePlayer::*get)() const)
{
    GamePlayer const *user = UserArgument(state);
    // The declared result codes run from -9 to 2, which a float holds exactly. The fallback 0
    // equals kResultNone.
    return UserPushNumber(state, user != nullptr ? float((user->*get)()) : 0.0f);
}

// Runs an environment operation on the text of argument 2.
int UserEnvironmentOperation(lua_State *state, bool (GamePlayer::*operation)(String))
{
    GamePlayer *user = UserArgument(state);
    // The operation runs only if there is a user, and its own answer is what the script gets. That
    // differs from UserSetEnvironmentText, where true means no more than that the user exists.
    return UserPushBoolean(state, user != nullptr && (user->*operation)(UserText(state, 2)));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_User::GetPackage()
{
    // Built on the first call from both arrays above, which are constants of this file and so last
    // as long as the package does.
    static ScriptAPIPackage package("user", "", aUserFunctions, aUserConstants);
    return package;
}

// ---------------------------------------------------------------------------
// Identity, events and sound source

int AIScriptAPI_User::getSceneName(lua_State *state)
{
    return UserPushString(state, UserOps::GetSceneName(UserAnyArgument(state)));
}

// False covers both a remote user and a handle that names no user; getID, which accepts remote
// users, helps to tell them apart.
int AIScriptAPI_User::isLocal(lua_State *state) { return UserPushBoolean(state, UserArgument(state) != nullptr); }

int AIScriptAPI_User::getID(lua_State *state)
{
    GamePlayer const *user = UserAnyArgument(state);
    // The fallback for a missing user is 0.
    return UserPushUnsigned(state, user != nullptr ? user->GetID() : 0u);
}

int AIScriptAPI_User::sendEventImmediate(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    char const *model = ScriptAPILua::ToString(state, 2);
    // The order matters: whether an immediate event may be sent is asked only once there is a
    // local user and a model name, so a call that lacks either ends before that check.
    if (user == nullptr || model == nullptr || !ObjectOps::CanSendEventImmediate(kUserImmediatePrefix))
        return 0;
    char const *event = ScriptAPILua::ToString(state, 3);
    AIVariable values[ObjectOps::kMaxImmediateEventArguments];
    // Arguments 1 to 3 are the user, the model and the event, so the event's values begin at 4. In
    // a call with five arguments, 4 and 5 are the two values. The array has a fixed size, and the
    // same limit is passed along so that the conversion knows how much room there is.
    uint32_t const count = ScriptAPIEventArguments::Convert(
        state, 4, values, ObjectOps::kMaxImmediateEventArguments, {kUserImmediatePrefix, true});
    UserOps::SendEventImmediate(user, model, event, count, values);
    return 0;
}

int AIScriptAPI_User::postEvent(lua_State *state)
{
    GamePlayer const *user = UserAnyArgument(state);
    if (user == nullptr)
        return 0;
    // The delay sits at argument 2, which moves the model to 3, the event to 4 and the event's
    // values to 5, one place further than in sendEventImmediate.
    char const *event = ScriptAPILua::ToString(state, 4);
    // The source refers to the Lua stack and is itself a local, so the pointer handed to PostEvent
    // is good only until that call returns. The values have to be drawn through PushSource within
    // it.
    ScriptAPIEventArguments::Source arguments{state, 5, {"", false}};
    UserOps::PostEvent(user, ScriptAPILua::ToString(state, 3), event, ScriptAPILua::ToNumber(state, 2),
                       ScriptAPIEventArguments::PushSource, &arguments);
    return 0;
}

int AIScriptAPI_User::setLocalSoundSourceObject(lua_State *state)
{
    // Despite the name, a remote user is accepted here and in the other sound source functions. A
    // null object is passed on to the player rather than ignored, unlike in setActiveCamera, which
    // turns it down.
    if (GamePlayer *user = UserAnyArgument(state))
        user->SetSoundSourceObject(
            static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleObject)));
    return 0;
}

int AIScriptAPI_User::getLocalSoundSourceObject(lua_State *state)
{
    GamePlayer const *user = UserAnyArgument(state);
    return UserPushObject(state, user != nullptr ? user->GetSoundSourceObject() : nullptr);
}

int AIScriptAPI_User::setLocalSoundSourceRolloffFactor(lua_State *state)
{
    if (GamePlayer *user = UserAnyArgument(state))
        user->SetSoundSourceRolloffFactor(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_User::getLocalSoundSourceRolloffFactor(lua_State *state)
{
    GamePlayer const *user = UserAnyArgument(state);
    // A factor of 0 is also what a missing user gives, so a script cannot tell the two cases apart
    // by this number.
    return UserPushNumber(state, user != nullptr ? user->GetSoundSourceRolloffFactor() : 0.0f);
}

int AIScriptAPI_User::setLocalSoundSourceReferenceDistance(lua_State *state)
{
    if (GamePlayer *user = UserAnyArgument(state))
        user->SetSoundSourceReferenceDistance(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_User::getLocalSoundSourceReferenceDistance(lua_State *state)
{
    GamePlayer const *user = UserAnyArgument(state);
    return UserPushNumber(state, user != nullptr ? user->GetSoundSourceReferenceDistance() : 0.0f);
}

// ---------------------------------------------------------------------------
// AI models

int AIScriptAPI_User::getAIModelCount(lua_State *state)
{
    return UserPushUnsigned(state, UserOps::GetAIModelCount(UserArgument(state)));
}

int AIScriptAPI_User::getAIModelNameAt(lua_State *state)
{
    // A null name becomes empty text, so a script that walks the models should stop at
    // getAIModelCount rather than wait for nil.
    String const *name = UserOps::GetAIModelNameAt(UserArgument(state), ScriptAPILua::ToInteger(state, 2));
    return UserPushString(state, name != nullptr ? *name : String());
}

int AIScriptAPI_User::hasAIModel(lua_State *state)
{
    // Uses the same lookup as getAIState and the variable functions, so true here means that those
    // find the model's instance too.
    return UserPushBoolean(
        state, UserOps::FindAIInstance(UserArgument(state), ScriptAPILua::ToString(state, 2)) != nullptr);
}

int AIScriptAPI_User::hasAIEventHandler(lua_State *state)
{
    return UserPushBoolean(state, UserOps::HasAIEventHandler(UserArgument(state), ScriptAPILua::ToString(state, 2),
                                                             ScriptAPILua::ToString(state, 3)));
}

int AIScriptAPI_User::getAIVariable(lua_State *state)
{
    // The script gets nil when the user, the model or the variable is not found, without learning
    // which of them was missing.
    if (AIVariable const *variable = UserAIVariable(state))
        ScriptAPILua::PushVariable(state, *variable);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_User::setAIVariable(lua_State *state)
{
    AIVariable *variable = UserAIVariable(state);
    // Argument 4 is assigned straight into the instance's own variable. False means either that no
    // variable was found or that the assignment was refused.
    return UserPushBoolean(state, variable != nullptr && ScriptAPILua::AssignVariable(state, 4, *variable));
}

int AIScriptAPI_User::getAIState(lua_State *state)
{
    AIInstance const *instance = UserOps::FindAIInstance(UserArgument(state), ScriptAPILua::ToString(state, 2));
    char const *name = instance != nullptr ? instance->GetCurrentStateName() : nullptr;
    // Lua makes its own copy of the text, so the name has to last only for this call. The empty
    // fallback keeps the result a string, because lua_pushstring would push nil for a null
    // pointer.
    lua_pushstring(state, name != nullptr ? name : "");
    return 1;
}

int AIScriptAPI_User::addAIModel(lua_State *state)
{
    return UserPushBoolean(state, UserOps::AddAIModel(UserArgument(state), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_User::removeAIModel(lua_State *state)
{
    // Nothing is returned to the script, so hasAIModel is the way to see whether the model is
    // gone.
    UserOps::RemoveAIModel(UserArgument(state), ScriptAPILua::ToString(state, 2));
    return 0;
}

int AIScriptAPI_User::enableAIModel(lua_State *state)
{
    UserOps::EnableAIModel(UserArgument(state), ScriptAPILua::ToString(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_User::getMainCamera(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    return UserPushObject(state, user != nullptr ? user->GetMainCamera() : nullptr);
}

int AIScriptAPI_User::getMainObject(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    return UserPushObject(state, user != nullptr ? user->GetMainObject() : nullptr);
}

// ---------------------------------------------------------------------------
// Display, cameras and scenes

int AIScriptAPI_User::setDisplay(lua_State *state) { return UserSetByte(state, &GamePlayer::SetDisplay); }

int AIScriptAPI_User::setViewport(lua_State *state)
{
    // Arguments 2 to 5 are left, bottom, width and height, the same order in which getViewport
    // returns them.
    return UserPushBoolean(state, UserOps::SetViewport(UserArgument(state), ScriptAPILua::ToNumber(state, 2),
                                                       ScriptAPILua::ToNumber(state, 3),
                                                       ScriptAPILua::ToNumber(state, 4),
                                                       ScriptAPILua::ToNumber(state, 5)));
}

int AIScriptAPI_User::getViewport(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    // The viewport is copied, and the player's pointer is followed only when there is a user.
    // Otherwise four zeros stand in, so the script still gets its four results.
    GFXViewport const viewport = user != nullptr ? *user->GetViewport() : GFXViewport{0, 0, 0, 0};
    // The order of pushing is the order of the results: left comes from fX and bottom from fY,
    // then width and height.
    for (float value : {viewport.fX, viewport.fY, viewport.fWidth, viewport.fHeight})
        ScriptAPILua::PushNumber(state, value);
    return 4;
}

int AIScriptAPI_User::setClearMode(lua_State *state) { return UserSetByte(state, &GamePlayer::SetClearMode); }

int AIScriptAPI_User::getClearMode(lua_State *state) { return UserGetByte(state, &GamePlayer::GetClearMode); }

int AIScriptAPI_User::enableRendering(lua_State *state)
{
    if (GamePlayer *user = UserArgument(state))
        user->SetRenderingEnabled(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_User::isRenderingEnabled(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    // False means either that rendering is off or that there is no local user.
    return UserPushBoolean(state, user != nullptr && user->IsRenderingEnabled());
}

int AIScriptAPI_User::setRenderPriority(lua_State *state)
{
    return UserSetByte(state, &GamePlayer::SetRenderPriority);
}

int AIScriptAPI_User::getRenderPriority(lua_State *state)
{
    return UserGetByte(state, &GamePlayer::GetRenderPriority);
}

int AIScriptAPI_User::getActiveCamera(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    return UserPushObject(state, user != nullptr ? user->GetActiveCamera() : nullptr);
}

int AIScriptAPI_User::setActiveCamera(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    auto *camera = static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleObject));
    // An object handle can name any kind of object, so the type is checked before the player gets
    // it as a camera. The null test has to come first because IsKindOf is called on the object. On
    // refusal the active camera stays as it was.
    if (user == nullptr || camera == nullptr || !camera->IsKindOf(Object::kTypeCamera))
        return UserPushBoolean(state, false);
    user->SetActiveCamera(camera);
    return UserPushBoolean(state, true);
}

int AIScriptAPI_User::getScene(lua_State *state)
{
    return UserPushScene(state, UserOps::GetScene(UserArgument(state)));
}

int AIScriptAPI_User::setScene(lua_State *state)
{
    // Only the three-argument form names the terrain's data address.
    String const url = lua_gettop(state) == 3 ? UserText(state, 3) : String();
    // With any number of arguments other than three, a null pointer is passed instead of an empty
    // address, so SetScene can tell that none was named. The text is held in a local so that its
    // address stays good during the call. Remote users are accepted here, whereas getScene sees
    // only local ones.
    return UserPushScene(state, UserOps::SetScene(UserAnyArgument(state), UserText(state, 2),
                                                  lua_gettop(state) == 3 ? &url : nullptr));
}

int AIScriptAPI_User::startScenePreloading(lua_State *state)
{
    // The number of arguments decides, not their values. Three arguments give 1 file per frame,
    // while an explicit nil in fourth place still counts as an argument and is converted as a
    // number.
    uint32_t const files =
        lua_gettop(state) >= 4 ? ApplicationOps::PreloadFilesPerFrame(ScriptAPILua::ToNumber(state, 4)) : 1;
    // The table of additional models is optional: its target is passed on untested, so
    // StartScenePreloading has to accept null for it.
    return UserPushBoolean(state, UserOps::StartScenePreloading(
                                      UserArgument(state), UserText(state, 2),
                                      ScriptAPILua::ToHandleTarget(state, 3, AIStack::eHandleTable), files));
}

int AIScriptAPI_User::getScenePreloadingStatus(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    // A missing user gives -1 rather than 0, so it does not look like a status of zero.
    return UserPushNumber(state, user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
}

// ---------------------------------------------------------------------------
// Environment

int AIScriptAPI_User::clearEnvironment(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    // The script gets true whenever the local user exists, even if there were no variables to
    // remove.
    if (user != nullptr)
        user->RemoveAllEnvironmentVariables();
    return UserPushBoolean(state, user != nullptr);
}

int AIScriptAPI_User::saveEnvironment(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    // Nothing here tests whether argument 2 was passed, so the default of false that the
    // function's row states depends on how ToBoolean treats an absent argument.
    return UserPushBoolean(state, user != nullptr && user->SaveEnvironment(ScriptAPILua::ToBoolean(state, 2)));
}

int AIScriptAPI_User::loadEnvironment(lua_State *state)
{
    // The boolean is what LoadEnvironment itself returns; the detailed result code is read
    // separately with getEnvironmentLoadResult.
    return UserEnvironmentOperation(state, &GamePlayer::LoadEnvironment);
}

int AIScriptAPI_User::deleteEnvironment(lua_State *state)
{
    return UserEnvironmentOperation(state, &GamePlayer::DeleteEnvironment);
}

int AIScriptAPI_User::getEnvironmentStatus(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    // The fallback is 1, kStatusNone, because 0 would tell the script that a missing user's
    // environment is ready.
    return UserPushUnsigned(state, user != nullptr ? user->GetEnvironmentStatus() : 1u);
}

int AIScriptAPI_User::getEnvironmentSaveResult(lua_State *state)
{
    return UserGetEnvironmentResult(state, &GamePlayer::GetEnvironmentLastSaveResult);
}

int AIScriptAPI_User::getEnvironmentLoadResult(lua_State *state)
{
    return UserGetEnvironmentResult(state, &GamePlayer::GetEnvironmentLastLoadResult);
}

int AIScriptAPI_User::getEnvironmentDeleteResult(lua_State *state)
{
    return UserGetEnvironmentResult(state, &GamePlayer::GetEnvironmentLastDeleteResult);
}

int AIScriptAPI_User::setEnvironmentName(lua_State *state)
{
    return UserSetEnvironmentText(state, &GamePlayer::SetEnvironmentName);
}

int AIScriptAPI_User::getEnvironmentName(lua_State *state)
{
    return UserGetEnvironmentText(state, &GamePlayer::GetEnvironmentName);
}

int AIScriptAPI_User::setEnvironmentTitle(lua_State *state)
{
    return UserSetEnvironmentText(state, &GamePlayer::SetEnvironmentTitle);
}

int AIScriptAPI_User::getEnvironmentTitle(lua_State *state)
{
    return UserGetEnvironmentText(state, &GamePlayer::GetEnvironmentTitle);
}

int AIScriptAPI_User::setEnvironmentDescription(lua_State *state)
{
    return UserSetEnvironmentText(state, &GamePlayer::SetEnvironmentDescription);
}

int AIScriptAPI_User::getEnvironmentDescription(lua_State *state)
{
    return UserGetEnvironmentText(state, &GamePlayer::GetEnvironmentDescription);
}

int AIScriptAPI_User::getEnvironmentVariableCount(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    return UserPushUnsigned(state, user != nullptr ? user->GetEnvironmentVariableCount() : 0u);
}

int AIScriptAPI_User::getEnvironmentVariableNameAt(lua_State *state)
{
    // The user may be null here and the index is not checked, so both cases are left to the shared
    // operation, which supplies the text in any event.
    return UserPushString(
        state, ApplicationOps::GetEnvironmentVariableNameAt(UserArgument(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_User::setEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    if (user == nullptr)
        return UserPushBoolean(state, false);
    AIVariable value;
    // If argument 3 has a type the environment cannot hold, the operation is still called, with a
    // null value and the warning text, so that case is dealt with there and its answer goes to the
    // script. The value is a local, so the pointer to it is good only during the call.
    bool const known = ScriptAPILua::ToEnvironmentValue(state, 3, value);
    return UserPushBoolean(state, ApplicationOps::SetEnvironmentVariable(user, UserText(state, 2),
                                                                         known ? &value : nullptr,
                                                                         kUserEnvironmentTypeWarning));
}

int AIScriptAPI_User::getEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    AIVariable const *variable = user != nullptr ? user->GetEnvironmentVariable(UserText(state, 2)) : nullptr;
    // Null arrives here for a missing user as well as for an unknown name. Since the function
    // reports one result either way, PushEnvironmentValue has to push exactly one value for null
    // too.
    ScriptAPILua::PushEnvironmentValue(state, variable);
    return 1;
}

int AIScriptAPI_User::unsetEnvironmentVariable(lua_State *state)
{
    GamePlayer *user = UserArgument(state);
    // True means only that there is a local user; it does not say whether a variable was removed.
    if (user != nullptr)
        ApplicationOps::RemoveEnvironmentVariables(user, UserText(state, 2));
    return UserPushBoolean(state, user != nullptr);
}

int AIScriptAPI_User::saveEnvironmentVariable(lua_State *state)
{
    return UserEnvironmentOperation(state, &GamePlayer::SaveEnvironmentVariable);
}

int AIScriptAPI_User::loadEnvironmentVariable(lua_State *state)
{
    return UserEnvironmentOperation(state, &GamePlayer::LoadEnvironmentVariable);
}

int AIScriptAPI_User::getEnvironmentVariableStatus(lua_State *state)
{
    GamePlayer const *user = UserArgument(state);
    // Falls back to 1, kStatusNone, for a missing user, the same as getEnvironmentStatus.
    return UserPushUnsigned(state, user != nullptr ? user->GetEnvironmentVariableStatus(UserText(state, 2)) : 1u);
}

} // namespace Tovarin::EngineCore
