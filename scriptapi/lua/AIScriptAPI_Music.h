#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `music` package: a scene's background music through its sound
// manager, cross-faded from one music to the next, paused, resumed and
// stopped, with a fading volume and its playback progress.
class AIScriptAPI_Music
{
public:
    static ScriptAPIPackage &GetPackage();

    static int play(lua_State *state);
    static int pause(lua_State *state);
    static int resume(lua_State *state);
    static int stop(lua_State *state);
    static int setVolume(lua_State *state);
    static int getPlaybackProgress(lua_State *state);
    static int playAdditional(lua_State *state);
    // Kept for scripts: the music has no spectrum analyser.
    static int enableSpectrumAnalyzer(lua_State *state);
    static int getSpectrumLevel(lua_State *state);
};

} // namespace Tovarin::EngineCore
