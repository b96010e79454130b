/*
 * Lets scripts play and steer the music of a scene. The playback functions find the scene's sound
 * manager from the handle in argument 1 and pass the remaining arguments to it; without a manager
 * they do nothing, or return 0 or false where a result is due. Starting and stopping are the same
 * operation on the manager, a change of the next music, and pausing and resuming are one call with
 * a flag.
 */
#include "scriptapi/lua/AIScriptAPI_Music.h"

#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/MusicOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// Each row gives the script name, the function, its results and its arguments. The scene comes
// first in every row, which is what lets MusicManagerArgument always read argument 1.
ScriptAPIFunction const aMusicFunctions[] = {
    {"play", AIScriptAPI_Music::play, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress", "", 0},
    {"pause", AIScriptAPI_Music::pause, "", "hScene, nFadeTime", "", 0},
    {"resume", AIScriptAPI_Music::resume, "", "hScene, nFadeTime", "", 0},
    {"stop", AIScriptAPI_Music::stop, "", "hScene, nFadeTime", "", 0},
    {"setVolume", AIScriptAPI_Music::setVolume, "", "hScene, nVolume, nFadeTime", "", 0},
    {"getPlaybackProgress", AIScriptAPI_Music::getPlaybackProgress, "nValue", "hScene", "", 0},
    {"playAdditional", AIScriptAPI_Music::playAdditional, "bOK", "hScene, nMusicName, nFadeTime", "", 0},
    {"enableSpectrumAnalyzer", AIScriptAPI_Music::enableSpectrumAnalyzer, "", "hScene, bEnable", "", 1},
    {"getSpectrumLevel", AIScriptAPI_Music::getSpectrumLevel, "nValue", "hScene, nFrequency", "", 1},
};

// The initial progress is an argument only in a call of exactly four.
constexpr int kMusicPlayArgumentsWithProgress = 4;

// The sound manager of the scene of argument 1, or null.
SceneSoundManager *MusicManagerArgument(lua_State *state)
{
    return MusicOps::GetManager(
        static_cast<Scene const *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene)));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Music::GetPackage()
{
    static ScriptAPIPackage package("music", "", aMusicFunctions);
    return package;
}

int AIScriptAPI_Music::play(lua_State *state)
{
    SceneSoundManager *manager = MusicManagerArgument(state);
    if (manager == nullptr)
        return 0;
    // With play(scene, 2, 1.5, 0.5) the music is given a starting progress of 0.5. With three
    // arguments, or with five, the count is not exactly four and the progress is 0.
    float const progress =
        lua_gettop(state) == kMusicPlayArgumentsWithProgress ? ScriptAPILua::ToNumber(state, 4) : 0.0f;
    manager->SetNextMusic(ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToNumber(state, 3), progress);
    return 0;
}

int AIScriptAPI_Music::pause(lua_State *state)
{
    // The fade time is not used: the music pauses at once.
    if (SceneSoundManager *manager = MusicManagerArgument(state))
        manager->SetMusicPaused(true, ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// The counterpart of pause: the same manager call, with the flag set to false.
int AIScriptAPI_Music::resume(lua_State *state)
{
    if (SceneSoundManager *manager = MusicManagerArgument(state))
        manager->SetMusicPaused(false, ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Music::stop(lua_State *state)
{
    // Stopping is a change to no music, so the fade time takes the same route as in play. The
    // progress has no meaning here and is 0.
    if (SceneSoundManager *manager = MusicManagerArgument(state))
        manager->SetNextMusic(SceneSoundManager::kNoMusicID, ScriptAPILua::ToNumber(state, 2), 0.0f);
    return 0;
}

int AIScriptAPI_Music::setVolume(lua_State *state)
{
    if (SceneSoundManager *manager = MusicManagerArgument(state))
        manager->SetMusicVolume(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// A result of 0 can also mean that the scene has no manager, so it does not prove that music is at
// its start.
int AIScriptAPI_Music::getPlaybackProgress(lua_State *state)
{
    SceneSoundManager const *manager = MusicManagerArgument(state);
    ScriptAPILua::PushNumber(state, manager != nullptr ? manager->GetCurrentMusicPlaybackProgress() : 0.0f);
    return 1;
}

// Argument 2 is read as text, the name of the music, and not as an index as in play.
int AIScriptAPI_Music::playAdditional(lua_State *state)
{
    SceneSoundManager *manager = MusicManagerArgument(state);
    // The manager is tested first, so PlayAdditional is not called without one and the script gets
    // false.
    bool const done =
        manager != nullptr &&
        MusicOps::PlayAdditional(manager, ScriptAPILua::ToString(state, 2), ScriptAPILua::ToNumber(state, 3));
    ScriptAPILua::PushBoolean(state, done);
    return 1;
}

int AIScriptAPI_Music::enableSpectrumAnalyzer(lua_State *) { return 0; }

int AIScriptAPI_Music::getSpectrumLevel(lua_State *state)
{
    ScriptAPILua::PushNumber(state, 0.0f);
    return 1;
}

} // namespace Tovarin::EngineCore
