#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `microphone` package: capture through the sound device (rate,
// switching on and off, activity level, spectrum), recording the capture
// as a music file or as a voice stream, and the current user's diffusion
// list, the users that voice stream is sent to.
class AIScriptAPI_Microphone
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setRate(lua_State *state);
    static int enable(lua_State *state);
    static int getActivityLevel(lua_State *state);
    static int enableSpectrumAnalyzer(lua_State *state);
    static int setSpectrumWidth(lua_State *state);
    static int getSpectrumWidth(lua_State *state);
    static int getSpectrumLevels(lua_State *state);
    static int setRecordingQuality(lua_State *state);
    static int startRecordingAsMusic(lua_State *state);
    // Also stopDiffusion.
    static int stopRecording(lua_State *state);
    static int startDiffusion(lua_State *state);
    static int addUserToDiffusionList(lua_State *state);
    static int removeUserFromDiffusionList(lua_State *state);
    static int isUserInDiffusionList(lua_State *state);
    static int emptyDiffusionList(lua_State *state);
    static int getDiffusionListUserCount(lua_State *state);
    static int getDiffusionListUserIDAt(lua_State *state);
};

} // namespace Tovarin::EngineCore
