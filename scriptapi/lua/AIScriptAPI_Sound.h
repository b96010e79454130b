#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `sound` package: playing and controlling the sounds of an object's
// sound controller, its distance attenuation and Doppler effect, and the
// numbers of the sound device's reverb presets.
class AIScriptAPI_Sound
{
public:
    static ScriptAPIPackage &GetPackage();

    static int play(lua_State *state);
    static int pause(lua_State *state);
    static int resume(lua_State *state);
    static int stop(lua_State *state);
    static int setVolume(lua_State *state);
    static int setPitch(lua_State *state);
    static int isPlaying(lua_State *state);
    static int isPaused(lua_State *state);
    static int getPlaybackProgress(lua_State *state);
    static int setPlaybackProgress(lua_State *state);
    static int getName(lua_State *state);
    static int enableSpatialization(lua_State *state);
    static int isSpatializationEnabled(lua_State *state);
    static int setSpatializationRolloffFactor(lua_State *state);
    static int getSpatializationRolloffFactor(lua_State *state);
    static int setSpatializationReferenceDistance(lua_State *state);
    static int getSpatializationReferenceDistance(lua_State *state);
    static int getSpatializationGain(lua_State *state);
    static int enableDopplerEffect(lua_State *state);
    static int isDopplerEffectEnabled(lua_State *state);
    static int playSound(lua_State *state);
};

} // namespace Tovarin::EngineCore
