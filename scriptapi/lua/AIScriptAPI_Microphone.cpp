/*
 * Gives scripts control of audio capture and of who receives the captured voice. The functions
 * fall into two groups: one works on the sound device and covers rate, activity, spectrum and
 * recording, the other on the current user's diffusion list. MicrophoneOps supplies the device or
 * the user, which is fetched anew in each call and may be null. Setters then do nothing, and
 * queries return a neutral value such as false, 0 or nil, so scripts need no special case for a
 * machine without sound.
 */
#include "scriptapi/lua/AIScriptAPI_Microphone.h"

#include "devices/SNDDevice.h"
#include "foundation/String.h"
#include "kernel/GamePlayer.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/MicrophoneOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using Mic = AIScriptAPI_Microphone;

// The stopRecording and stopDiffusion rows share one function, since the device ends a music
// recording and a voice stream through the same call. A script that stops one therefore stops
// whichever is running.
ScriptAPIFunction const aMicrophoneFunctions[] = {
    {"setRate", Mic::setRate, "", "nRate", "", 0},
    {"enable", Mic::enable, "bOK", "bEnable", "", 0},
    {"getActivityLevel", Mic::getActivityLevel, "nLevel", "", "", 0},
    {"enableSpectrumAnalyzer", Mic::enableSpectrumAnalyzer, "bOK", "bEnable", "", 0},
    {"setSpectrumWidth", Mic::setSpectrumWidth, "", "nWidth", "", 0},
    {"getSpectrumWidth", Mic::getSpectrumWidth, "nWidth", "", "", 0},
    {"getSpectrumLevels", Mic::getSpectrumLevels, "bOK", "tSpectrum", "", 0},
    {"setRecordingQuality", Mic::setRecordingQuality, "", "nQuality", "", 0},
    {"startRecordingAsMusic", Mic::startRecordingAsMusic, "bOK", "sMusicName", "", 0},
    {"stopRecording", Mic::stopRecording, "", "", "", 0},
    {"startDiffusion", Mic::startDiffusion, "bOK", "", "", 0},
    {"stopDiffusion", Mic::stopRecording, "", "", "", 0},
    {"addUserToDiffusionList", Mic::addUserToDiffusionList, "bOK", "nUserID", "", 0},
    {"removeUserFromDiffusionList", Mic::removeUserFromDiffusionList, "", "nUserID", "", 0},
    {"isUserInDiffusionList", Mic::isUserInDiffusionList, "bYes", "nUserID", "", 0},
    {"emptyDiffusionList", Mic::emptyDiffusionList, "", "", "", 0},
    {"getDiffusionListUserCount", Mic::getDiffusionListUserCount, "nCount", "", "", 0},
    {"getDiffusionListUserIDAt", Mic::getDiffusionListUserIDAt, "nUserID", "nIndex", "", 0},
};

// Pushes the boolean and returns 1, the number of results for Lua, so callers can return it
// directly.
int MicrophonePushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

} // namespace

// Unlike the mesh package this one is built from functions alone, with no table of constants. The
// object is made on the first call and shared afterwards.
ScriptAPIPackage &AIScriptAPI_Microphone::GetPackage()
{
    static ScriptAPIPackage package("microphone", "", aMicrophoneFunctions);
    return package;
}

int AIScriptAPI_Microphone::setRate(lua_State *state)
{
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->SetAudioCaptureFrequency(ScriptAPILua::ToInteger(state, 1));
    return 0;
}

// The result is the device's own answer. Without a device the && stops before the call, and the
// script gets false even when it asked to switch capture off.
int AIScriptAPI_Microphone::enable(lua_State *state)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    return MicrophonePushBoolean(state, device != nullptr &&
                                            device->EnableAudioCapture(ScriptAPILua::ToBoolean(state, 1)));
}

// A level of 0 can mean silence or that there is no sound device; the result does not tell them
// apart.
int AIScriptAPI_Microphone::getActivityLevel(lua_State *state)
{
    SNDDevice const *device = MicrophoneOps::GetDevice();
    ScriptAPILua::PushNumber(state, device != nullptr ? device->GetAudioCaptureActivityLevel() : 0.0f);
    return 1;
}

int AIScriptAPI_Microphone::enableSpectrumAnalyzer(lua_State *state)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    return MicrophonePushBoolean(state, device != nullptr && device->EnableAudioCaptureSpectrumAnalyzer(
                                                                 ScriptAPILua::ToBoolean(state, 1)));
}

// The requested width is first turned by GetSpectrumWidthFor into the one handed to the device.
// The two can differ, so a script should read the width back with getSpectrumWidth and not assume
// its own number.
int AIScriptAPI_Microphone::setSpectrumWidth(lua_State *state)
{
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->SetAudioCaptureSpectrumLevelCount(
            MicrophoneOps::GetSpectrumWidthFor(ScriptAPILua::ToInteger(state, 1)));
    return 0;
}

int AIScriptAPI_Microphone::getSpectrumWidth(lua_State *state)
{
    SNDDevice const *device = MicrophoneOps::GetDevice();
    ScriptAPILua::PushUnsigned(state, device != nullptr ? device->GetAudioCaptureSpectrumLevelCount() : 0);
    return 1;
}

// The levels go into the table the script passes as argument 1, and the only result is whether
// that worked.
int AIScriptAPI_Microphone::getSpectrumLevels(lua_State *state)
{
    auto *table =
        static_cast<AIVariable::Table *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleTable));
    return MicrophonePushBoolean(state, MicrophoneOps::AppendSpectrumLevels(table));
}

int AIScriptAPI_Microphone::setRecordingQuality(lua_State *state)
{
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        // The device keeps it within 0..1, not a number as 0.
        device->SetRecordingQuality(ScriptAPILua::ToNumber(state, 1));
    return 0;
}

// The name is made into a String before the device sees it, with null replaced by an empty text so
// that no String is built from a null pointer.
int AIScriptAPI_Microphone::startRecordingAsMusic(lua_State *state)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    char const *name = ScriptAPILua::ToString(state, 1);
    // The device refuses an empty name and one that names a folder.
    return MicrophonePushBoolean(
        state, device != nullptr && device->StartRecordingAsMusic(String(name != nullptr ? name : "")));
}

int AIScriptAPI_Microphone::stopRecording(lua_State *)
{
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->StopRecording();
    return 0;
}

// Uses the same device as startRecordingAsMusic but takes no name, because the capture goes out as
// a stream and not into a music resource.
int AIScriptAPI_Microphone::startDiffusion(lua_State *state)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    return MicrophonePushBoolean(state, device != nullptr && device->StartRecordingAsStream());
}

// The list belongs to the current user and not to the sound device, so it can be edited when there
// is no device. Without a current user the result is false.
int AIScriptAPI_Microphone::addUserToDiffusionList(lua_State *state)
{
    GamePlayer *user = MicrophoneOps::GetCurrentUser();
    return MicrophonePushBoolean(
        state, user != nullptr && user->AddUserToSoundDiffusionList(ScriptAPILua::ToInteger(state, 1)));
}

int AIScriptAPI_Microphone::removeUserFromDiffusionList(lua_State *state)
{
    if (GamePlayer *user = MicrophoneOps::GetCurrentUser())
        user->RemoveUserFromSoundDiffusionList(ScriptAPILua::ToInteger(state, 1));
    return 0;
}

// False covers two cases: the user is not in the list, or there is no current user.
int AIScriptAPI_Microphone::isUserInDiffusionList(lua_State *state)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    return MicrophonePushBoolean(
        state, user != nullptr && user->IsUserInSoundDiffusionList(ScriptAPILua::ToInteger(state, 1)));
}

int AIScriptAPI_Microphone::emptyDiffusionList(lua_State *)
{
    if (GamePlayer *user = MicrophoneOps::GetCurrentUser())
        user->EmptySoundDiffusionList();
    return 0;
}

// This count is the upper limit for getDiffusionListUserIDAt; with no current user it is 0, so a
// loop over the list runs no times.
int AIScriptAPI_Microphone::getDiffusionListUserCount(lua_State *state)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    ScriptAPILua::PushUnsigned(state, user != nullptr ? user->GetSoundDiffusionListUserCount() : 0);
    return 1;
}

int AIScriptAPI_Microphone::getDiffusionListUserIDAt(lua_State *state)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    // Positions start at 0. With three users in the list, 0, 1 and 2 give an ID, while 3 gives
    // nil.
    uint32_t const index = ScriptAPILua::ToInteger(state, 1);
    // The user must be tested first, as the count is read through that pointer. The bound is
    // checked here before the list is asked for an entry, and nil is used for a miss so that it
    // cannot be taken for a user ID.
    if (user != nullptr && index < user->GetSoundDiffusionListUserCount())
        ScriptAPILua::PushUnsigned(state, user->GetSoundDiffusionListUserIDAt(index));
    else
        lua_pushnil(state);
    return 1;
}

} // namespace Tovarin::EngineCore
