// The native sound package: the sounds of an object's sound controller,
// played by index, and its distance attenuation. An object without a sound
// controller, or an invalid handle, has no sounds: getters answer false, 0
// or "" and the other callbacks do nothing. Sound indexes are unsigned; the
// controller checks their range.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "object/Object.h"
#include "object/controllers/SoundController.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SoundOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The common entry to the controller: argument 0 names the object, and null stands for no
// controller. Each caller in this package tests the pointer before using it, and a new callback
// must do the same.
SoundController *NativeSoundControllerAt(int count, Record const *arguments)
{
    return SoundOps::GetController(Args::ToObject(count, arguments, 0));
}

// The sound index is argument 1 in each per-sound callback, so a sound's own values start at
// argument 2.
uint32_t NativeSoundIndex(int count, Record const *arguments) { return Args::Unsigned(count, arguments, 1); }

// Writes one number and returns the count of results, so a getter can end with a single return
// statement.
int NativeSoundNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeSoundBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// An action on the sound at (hObject, nSoundIndex).
int NativeSoundAct(int count, Record const *arguments, void (SoundController::*act)(uint32_t))
{
    // `act` is a pointer to a member, so pause, resume and stop share this one null test. A member
    // added to the group must take just the index and return nothing.
    if (SoundController *controller = NativeSoundControllerAt(count, arguments))
        (controller->*act)(NativeSoundIndex(count, arguments));
    return 0;
}

// A setting of the sound at (hObject, nSoundIndex, nValue).
int NativeSoundSet(int count, Record const *arguments, void (SoundController::*set)(uint32_t, float))
{
    // Volume, pitch and playback progress come through here. The value is passed on as read;
    // limits on it are not applied at this level.
    if (SoundController *controller = NativeSoundControllerAt(count, arguments))
        (controller->*set)(NativeSoundIndex(count, arguments), Args::Number(count, arguments, 2));
    return 0;
}

int NativeSoundState(int count, Record const *arguments, Record *results,
                     bool (SoundController::*get)(uint32_t))
{
    SoundController *controller = NativeSoundControllerAt(count, arguments);
    // The && keeps the member from being called through a null controller and supplies the false
    // answer in that case. The playing and paused queries both end here.
    return NativeSoundBoolean(results, controller != nullptr &&
                                           (controller->*get)(NativeSoundIndex(count, arguments)));
}

// A setting of the controller at (hObject, nValue).
int NativeSoundSetAttenuation(int count, Record const *arguments, void (SoundController::*set)(float))
{
    // These settings belong to the whole controller, so there is no sound index and the value sits
    // at argument 1, not at 2 as in NativeSoundSet.
    if (SoundController *controller = NativeSoundControllerAt(count, arguments))
        (controller->*set)(Args::Number(count, arguments, 1));
    return 0;
}

int NativeSoundAttenuation(int count, Record const *arguments, Record *results,
                           float (SoundController::*get)() const)
{
    SoundController const *controller = NativeSoundControllerAt(count, arguments);
    // A missing controller answers 0, so a script cannot tell it by the number alone from a
    // setting that is 0.
    return NativeSoundNumber(results, controller != nullptr ? (controller->*get)() : 0.0f);
}

} // namespace

int AINativeAPI::sound_play(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // PlaySound takes more values than the shared helpers carry, so it is called directly:
    // arguments 2, 3 and 4 go over as number, boolean and number in the script's order.
    if (SoundController *controller = NativeSoundControllerAt(count, arguments))
        controller->PlaySound(NativeSoundIndex(count, arguments), Args::Number(count, arguments, 2),
                              Args::Boolean(count, arguments, 3), Args::Number(count, arguments, 4));
    // Nothing is returned, so a script that wants to know whether the sound started has to ask
    // sound_isPlaying.
    return 0;
}

int AINativeAPI::sound_pause(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSoundAct(count, arguments, &SoundController::PauseSound);
}

int AINativeAPI::sound_resume(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSoundAct(count, arguments, &SoundController::ResumeSound);
}

int AINativeAPI::sound_stop(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSoundAct(count, arguments, &SoundController::StopSound);
}

int AINativeAPI::sound_setVolume(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSoundSet(count, arguments, &SoundController::SetSoundVolume);
}

int AINativeAPI::sound_setPitch(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSoundSet(count, arguments, &SoundController::SetSoundPitch);
}

int AINativeAPI::sound_isPlaying(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Playing and paused are two separate questions to the controller; neither answer is worked
    // out here from the other.
    return NativeSoundState(count, arguments, results, &SoundController::IsSoundPlaying);
}

int AINativeAPI::sound_isPaused(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeSoundState(count, arguments, results, &SoundController::IsSoundPaused);
}

int AINativeAPI::sound_getPlaybackProgress(int count, KVRX::AIVariable const *arguments,
                                           KVRX::AIVariable *results)
{
    // This getter needs a sound index and gives a number, a mix no helper above covers, so it
    // makes its own null test and falls back on 0.
    SoundController *controller = NativeSoundControllerAt(count, arguments);
    return NativeSoundNumber(results, controller != nullptr ? controller->GetSoundPlaybackProgress(
                                                                  NativeSoundIndex(count, arguments))
                                                            : 0.0f);
}

int AINativeAPI::sound_setPlaybackProgress(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Takes its arguments in the layout of volume and pitch: object, sound index, value.
    return NativeSoundSet(count, arguments, &SoundController::SetSoundPlaybackProgress);
}

int AINativeAPI::sound_getName(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The name goes through SoundOps with the object itself, so no controller is looked up here.
    // Keeping it in a local String holds its buffer alive until Results::String has read it.
    String const name =
        SoundOps::GetSoundName(Args::ToObject(count, arguments, 0), NativeSoundIndex(count, arguments));
    Results::String(results[0], name.GetBuffer());
    return 1;
}

int AINativeAPI::sound_enableSpatialization(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // What the script calls spatialization is the controller's distance attenuation. The switch
    // covers the whole controller, so argument 1 is the boolean and not a sound index.
    if (SoundController *controller = NativeSoundControllerAt(count, arguments))
        controller->EnableDistanceAttenuation(Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::sound_isSpatializationEnabled(int count, KVRX::AIVariable const *arguments,
                                               KVRX::AIVariable *results)
{
    SoundController const *controller = NativeSoundControllerAt(count, arguments);
    // Without a controller the && stops before the query, and the script reads spatialization as
    // off.
    return NativeSoundBoolean(results, controller != nullptr && controller->UseDistanceAttenuation());
}

int AINativeAPI::sound_setSpatializationRolloffFactor(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *)
{
    // Rolloff factor and reference distance share one pair of helpers; setter and getter must name
    // the same property of the controller for a script to read back what it wrote.
    return NativeSoundSetAttenuation(count, arguments, &SoundController::SetAttenuationRolloffFactor);
}

int AINativeAPI::sound_getSpatializationRolloffFactor(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *results)
{
    return NativeSoundAttenuation(count, arguments, results, &SoundController::GetAttenuationRolloffFactor);
}

int AINativeAPI::sound_setSpatializationReferenceDistance(int count, KVRX::AIVariable const *arguments,
                                                          KVRX::AIVariable *)
{
    return NativeSoundSetAttenuation(count, arguments, &SoundController::SetAttenuationReferenceDistance);
}

int AINativeAPI::sound_getSpatializationReferenceDistance(int count, KVRX::AIVariable const *arguments,
                                                          KVRX::AIVariable *results)
{
    // Answers 0 without a controller, so a script that divides by the reference distance should
    // check for 0 first.
    return NativeSoundAttenuation(count, arguments, results,
                                  &SoundController::GetAttenuationReferenceDistance);
}

// 1 unless attenuation is on and a listener (the game's audio listener
// object, else the current user's active or main camera) is away from the
// object.
int AINativeAPI::sound_getSpatializationGain(int count, KVRX::AIVariable const *arguments,
                                             KVRX::AIVariable *results)
{
    // The object is passed on without looking up its controller here, so the fallback of 0 used by
    // the other number getters does not apply; the neutral gain comes from SoundOps.
    return NativeSoundNumber(results, SoundOps::GetSpatializationGain(Args::ToObject(count, arguments, 0)));
}

} // namespace Tovarin::EngineCore
