/*
 * Exposes an object's sound controller to Lua as the "sound" package. Two constant tables list the
 * functions and the reverb preset numbers, and GetPackage wraps them in a single package object.
 * Each bound function resolves the object handle in argument 1, usually goes on to its
 * SoundController, and forwards the remaining arguments. When there is no controller, actions do
 * nothing, and the queries that use the controller answer false or 0. Every bound function returns
 * how many results it pushed, which Lua relies on to find them.
 */
#include "scriptapi/lua/AIScriptAPI_Sound.h"

#include "foundation/String.h"
#include "object/Object.h"
#include "object/controllers/SoundController.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SoundOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using Snd = AIScriptAPI_Sound;

// Each row holds the script name, the C function, the result names, the argument names, a note and
// a number that is 1 only in the deprecated row. The argument names follow stack order: in
// "hObject, nSoundIndex, nVolume" the volume is argument 3, which is the position setVolume reads.
// When arguments change, change the row and the function together, as the compiler does not
// compare them.
ScriptAPIFunction const aSoundFunctions[] = {
    {"play", Snd::play, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", 0},
    {"pause", Snd::pause, "", "hObject, nSoundIndex", "", 0},
    {"resume", Snd::resume, "", "hObject, nSoundIndex", "", 0},
    {"stop", Snd::stop, "", "hObject, nSoundIndex", "", 0},
    {"setVolume", Snd::setVolume, "", "hObject, nSoundIndex, nVolume", "", 0},
    {"setPitch", Snd::setPitch, "", "hObject, nSoundIndex, nPitch", "", 0},
    {"isPlaying", Snd::isPlaying, "bPlaying", "hObject, nSoundIndex", "", 0},
    {"isPaused", Snd::isPaused, "bPaused", "hObject, nSoundIndex", "", 0},
    {"getPlaybackProgress", Snd::getPlaybackProgress, "nValue", "hObject, nSoundIndex", "", 0},
    {"setPlaybackProgress", Snd::setPlaybackProgress, "", "hObject, nSoundIndex, nValue", "", 0},
    {"getName", Snd::getName, "sName", "hObject, nSoundIndex", "", 0},
    {"enableSpatialization", Snd::enableSpatialization, "", "hObject, bEnable", "", 0},
    {"isSpatializationEnabled", Snd::isSpatializationEnabled, "bYes", "hObject", "", 0},
    {"setSpatializationRolloffFactor", Snd::setSpatializationRolloffFactor, "", "hObject, nFactor", "", 0},
    {"getSpatializationRolloffFactor", Snd::getSpatializationRolloffFactor, "nFactor", "hObject", "", 0},
    {"setSpatializationReferenceDistance", Snd::setSpatializationReferenceDistance, "", "hObject, nDistance",
     "", 0},
    {"getSpatializationReferenceDistance", Snd::getSpatializationReferenceDistance, "nDistance", "hObject",
     "", 0},
    {"getSpatializationGain", Snd::getSpatializationGain, "nGain", "hObject", "", 0},
    {"enableDopplerEffect", Snd::enableDopplerEffect, "", "hObject, bEnable", "", 0},
    {"isDopplerEffectEnabled", Snd::isDopplerEffectEnabled, "bYes", "hObject", "", 0},
    {"playSound", Snd::playSound, "", "hObject, nSoundIndex", "Deprecated...", 1},
};

// The presets run from 0 to 39 without gaps, stored as floats. Scripts see these numbers, so
// inserting a preset in the middle would change the value of every one after it.
ScriptAPIConstant const aSoundConstants[] = {
    {"kReverbPresetNone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kReverbPresetGeneric", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kReverbPresetPaddedCell", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kReverbPresetRoom", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kReverbPresetBathRoom", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kReverbPresetLivingRoom", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kReverbPresetStoneRoom", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kReverbPresetAuditorium", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kReverbPresetConcertHall", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kReverbPresetCave", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kReverbPresetArena", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kReverbPresetHangar", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kReverbPresetCarpetedHallway", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kReverbPresetHallway", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kReverbPresetStoneCorridor", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kReverbPresetAlley", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kReverbPresetForest", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kReverbPresetCity", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kReverbPresetMountains", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kReverbPresetQuarry", ScriptAPIConstant::eKindNumber, 19.0f, nullptr},
    {"kReverbPresetPlain", ScriptAPIConstant::eKindNumber, 20.0f, nullptr},
    {"kReverbPresetParkingLot", ScriptAPIConstant::eKindNumber, 21.0f, nullptr},
    {"kReverbPresetSewerPipe", ScriptAPIConstant::eKindNumber, 22.0f, nullptr},
    {"kReverbPresetUnderwater", ScriptAPIConstant::eKindNumber, 23.0f, nullptr},
    {"kReverbPresetDrugged", ScriptAPIConstant::eKindNumber, 24.0f, nullptr},
    {"kReverbPresetDizzy", ScriptAPIConstant::eKindNumber, 25.0f, nullptr},
    {"kReverbPresetPsychotic", ScriptAPIConstant::eKindNumber, 26.0f, nullptr},
    {"kReverbPresetSmallRoom", ScriptAPIConstant::eKindNumber, 27.0f, nullptr},
    {"kReverbPresetMediumRoom", ScriptAPIConstant::eKindNumber, 28.0f, nullptr},
    {"kReverbPresetLargeRoom", ScriptAPIConstant::eKindNumber, 29.0f, nullptr},
    {"kReverbPresetMediumHall", ScriptAPIConstant::eKindNumber, 30.0f, nullptr},
    {"kReverbPresetLargeHall", ScriptAPIConstant::eKindNumber, 31.0f, nullptr},
    {"kReverbPresetPlate", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kReverbPresetMediumChamber", ScriptAPIConstant::eKindNumber, 33.0f, nullptr},
    {"kReverbPresetLargeChamber", ScriptAPIConstant::eKindNumber, 34.0f, nullptr},
    {"kReverbPresetCathedral", ScriptAPIConstant::eKindNumber, 35.0f, nullptr},
    {"kReverbPresetLargeRoom2", ScriptAPIConstant::eKindNumber, 36.0f, nullptr},
    {"kReverbPresetMediumHall2", ScriptAPIConstant::eKindNumber, 37.0f, nullptr},
    {"kReverbPresetMediumHall3", ScriptAPIConstant::eKindNumber, 38.0f, nullptr},
    {"kReverbPresetLargeHall2", ScriptAPIConstant::eKindNumber, 39.0f, nullptr},
};

// Resolves argument 1 as an object handle. The eHandleObject tag and the cast must agree:
// static_cast checks nothing at run time, so asking for another handle kind would yield a pointer
// of the wrong type.
Object *SoundObject(lua_State *state)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject));
}

// Hands the resolved object straight to GetController without testing it. Callers must test the
// result for null before using it.
SoundController *SoundControllerOf(lua_State *state) { return SoundOps::GetController(SoundObject(state)); }

// Pushes one value and returns 1, so a query can end with a single return statement and its result
// count stays in step with what was pushed.
int SoundPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// Takes a float, so numbers reach Lua with float precision at best. A script that reads back a
// value such as 0.1 should compare it with a tolerance.
int SoundPushNumber(lua_State *state, float value)
{
    ScriptAPILua::PushNumber(state, value);
    return 1;
}

} // namespace

// Every call returns the same package, so callers share one object.
ScriptAPIPackage &AIScriptAPI_Sound::GetPackage()
{
    // Built on the first call, which C++ guarantees to happen once even when threads race, and
    // kept until the program exits. The tables have static storage and stay valid alongside it.
    static ScriptAPIPackage package("sound", "", aSoundFunctions, aSoundConstants);
    return package;
}

// Starts a sound with all settings given by the script. For example, sound.play(h, 2, 0.5, true,
// 1) becomes PlaySound(2, 0.5, true, 1).
int AIScriptAPI_Sound::play(lua_State *state)
{
    // Each argument is fetched by its stack position and not popped in turn, so the order in which
    // C++ evaluates the call's arguments does not decide which value goes where.
    if (SoundController *controller = SoundControllerOf(state))
        controller->PlaySound(ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToNumber(state, 3),
                              ScriptAPILua::ToBoolean(state, 4), ScriptAPILua::ToNumber(state, 5));
    // No results are pushed, so a script cannot tell from the call whether a controller was found.
    // The other actions behave alike.
    return 0;
}

// The sound index is passed on as the script gave it, with no range check or offset here. The same
// holds for the other functions that take an index.
int AIScriptAPI_Sound::pause(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->PauseSound(ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_Sound::resume(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->ResumeSound(ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_Sound::stop(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->StopSound(ScriptAPILua::ToInteger(state, 2));
    return 0;
}

// Argument 3 goes through unclamped, so any limit on the volume is up to the controller.
int AIScriptAPI_Sound::setVolume(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->SetSoundVolume(ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Sound::setPitch(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->SetSoundPitch(ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Always pushes a boolean, never nil: without a controller the answer is false.
int AIScriptAPI_Sound::isPlaying(lua_State *state)
{
    SoundController *controller = SoundControllerOf(state);
    // The null test must come first. && stops there when the controller is null, so neither the
    // call nor the read of argument 2 takes place.
    return SoundPushBoolean(state, controller != nullptr &&
                                       controller->IsSoundPlaying(ScriptAPILua::ToInteger(state, 2)));
}

// False covers two cases, a sound that is not paused and an object without a controller, so it
// does not imply that the sound is playing.
int AIScriptAPI_Sound::isPaused(lua_State *state)
{
    SoundController *controller = SoundControllerOf(state);
    return SoundPushBoolean(state, controller != nullptr &&
                                       controller->IsSoundPaused(ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Sound::getPlaybackProgress(lua_State *state)
{
    SoundController *controller = SoundControllerOf(state);
    // The conditional guards the call and supplies 0.0f when there is no controller. A script
    // therefore sees the same 0 for a missing controller as for a progress of 0.
    return SoundPushNumber(
        state, controller != nullptr ? controller->GetSoundPlaybackProgress(ScriptAPILua::ToInteger(state, 2))
                                     : 0.0f);
}

int AIScriptAPI_Sound::setPlaybackProgress(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->SetSoundPlaybackProgress(ScriptAPILua::ToInteger(state, 2),
                                             ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Works from the object and not the controller, leaving the name lookup to SoundOps.
int AIScriptAPI_Sound::getName(lua_State *state)
{
    ScriptAPILua::PushString(state,
                             SoundOps::GetSoundName(SoundObject(state), ScriptAPILua::ToInteger(state, 2)));
    // The count is fixed at 1, so PushString has to leave exactly one value on the stack whatever
    // name it is given.
    return 1;
}

// What scripts call spatialization is distance attenuation on the controller. The rolloff factor
// and reference distance below map to its attenuation settings in the same way.
int AIScriptAPI_Sound::enableSpatialization(lua_State *state)
{
    // The flag is argument 2 because this setting belongs to the whole controller and takes no
    // sound index.
    if (SoundController *controller = SoundControllerOf(state))
        controller->EnableDistanceAttenuation(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Sound::isSpatializationEnabled(lua_State *state)
{
    SoundController const *controller = SoundControllerOf(state);
    return SoundPushBoolean(state, controller != nullptr && controller->UseDistanceAttenuation());
}

int AIScriptAPI_Sound::setSpatializationRolloffFactor(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->SetAttenuationRolloffFactor(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// Falls back to 0 without a controller, so 0 alone does not prove that the factor was set to 0.
int AIScriptAPI_Sound::getSpatializationRolloffFactor(lua_State *state)
{
    SoundController const *controller = SoundControllerOf(state);
    return SoundPushNumber(state, controller != nullptr ? controller->GetAttenuationRolloffFactor() : 0.0f);
}

int AIScriptAPI_Sound::setSpatializationReferenceDistance(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->SetAttenuationReferenceDistance(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Sound::getSpatializationReferenceDistance(lua_State *state)
{
    SoundController const *controller = SoundControllerOf(state);
    return SoundPushNumber(state,
                           controller != nullptr ? controller->GetAttenuationReferenceDistance() : 0.0f);
}

// The one numeric query that skips the controller lookup here: SoundOps gets the object itself and
// supplies the result, so the usual 0 fallback is not applied in this function.
int AIScriptAPI_Sound::getSpatializationGain(lua_State *state)
{
    return SoundPushNumber(state, SoundOps::GetSpatializationGain(SoundObject(state)));
}

int AIScriptAPI_Sound::enableDopplerEffect(lua_State *state)
{
    if (SoundController *controller = SoundControllerOf(state))
        controller->EnableDopplerEffect(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// Reads back the controller-wide flag that enableDopplerEffect sets, or false when there is no
// controller.
int AIScriptAPI_Sound::isDopplerEffectEnabled(lua_State *state)
{
    SoundController const *controller = SoundControllerOf(state);
    return SoundPushBoolean(state, controller != nullptr && controller->UseDopplerEffect());
}

// Short form of play kept under its own script name and marked deprecated in the function table.
// Calling playSound(h, 3) has the same effect as play(h, 3, 1, false, 1).
int AIScriptAPI_Sound::playSound(lua_State *state)
{
    // Volume, loop and priority are fixed here, so anything a script passes after the index is
    // ignored.
    if (SoundController *controller = SoundControllerOf(state))
        controller->PlaySound(ScriptAPILua::ToInteger(state, 2), 1.0f, false, 1.0f);
    return 0;
}

} // namespace Tovarin::EngineCore
