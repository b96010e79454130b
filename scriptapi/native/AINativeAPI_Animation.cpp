// The native animation package: each callback reads its records, reaches
// the object's animation controller through AnimationOps (the same calls
// the Lua face makes) and writes its result. Blend layers are bytes; a
// layer from 8 to 255 is ignored by every setter (the cursor setters
// included) and read as the failure value by every getter.

#include "scriptapi/native/AINativeAPI.h"

#include "object/AnimClip.h"
#include "object/Object.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/AnimationOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using Controller = AnimController;

// Argument 0 is the object in every callback of the package. The result is null when ToObject
// finds none, and the callers pass that null on to AnimationOps rather than test it.
Object *NativeAnimationObject(int count, Record const *arguments)
{
    return Args::ToObject(count, arguments, 0);
}

// For calls that do not have their layer checked at this point. The controller can be null, and
// each caller tests it before use.
Controller *NativeAnimationController(int count, Record const *arguments)
{
    return AnimationOps::GetController(NativeAnimationObject(count, arguments));
}

// Byte keeps the low 8 bits of the integer: 3.7 gives layer 3, 256 wraps to layer 0, and -1 gives
// 255, which is no layer.
uint8_t NativeAnimationLayer(int count, Record const *arguments) { return Args::Byte(count, arguments, 1); }

// The controller when argument 1 names one of its blend layers.
Controller *NativeAnimationLayerController(int count, Record const *arguments)
{
    // One null covers both a missing controller and a layer out of range, so a caller needs a
    // single test and may then use the same layer byte.
    return AnimationOps::GetLayerController(NativeAnimationObject(count, arguments),
                                            NativeAnimationLayer(count, arguments));
}

// The returned 1 is the number of records written, so results must have room for one.
int NativeAnimationNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeAnimationBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Shared body of the float setters: the member pointer picks the setting, argument 1 the layer and
// argument 2 the value, which is not clamped here. Returns 0 because no result is written, whether
// or not the call took effect.
int NativeAnimationSetLayerValue(int count, Record const *arguments, void (Controller::*set)(uint8_t, float))
{
    if (Controller *controller = NativeAnimationLayerController(count, arguments))
        (controller->*set)(NativeAnimationLayer(count, arguments), Args::Number(count, arguments, 2));
    return 0;
}

// A failed lookup still writes a record, holding 0.0, which a plug-in cannot tell from a setting
// that really is 0.
int NativeAnimationGetLayerValue(int count, Record const *arguments, Record *results,
                                 float (Controller::*get)(uint8_t) const)
{
    Controller const *controller = NativeAnimationLayerController(count, arguments);
    return NativeAnimationNumber(
        results, controller != nullptr ? (controller->*get)(NativeAnimationLayer(count, arguments)) : 0.0f);
}

// Like the float setter, but for whole numbers such as clips and key frames. Unsigned drops the
// fraction and keeps 32 bits: 12.9 sets 12, and -1 sets 4294967295.
int NativeAnimationSetLayerFrame(int count, Record const *arguments,
                                 void (Controller::*set)(uint8_t, uint32_t))
{
    if (Controller *controller = NativeAnimationLayerController(count, arguments))
        (controller->*set)(NativeAnimationLayer(count, arguments), Args::Unsigned(count, arguments, 2));
    return 0;
}

int NativeAnimationGetLayerFrame(int count, Record const *arguments, Record *results,
                                 uint32_t (Controller::*get)(uint8_t) const)
{
    Controller const *controller = NativeAnimationLayerController(count, arguments);
    // Number records are written from floats, so whole values are exact up to 16777216; 16777217
    // would be read back as 16777216.
    return NativeAnimationNumber(
        results,
        float(controller != nullptr ? (controller->*get)(NativeAnimationLayer(count, arguments)) : 0u));
}

// Any record other than nil and false switches on, the number 0 included; leaving argument 2 out
// switches off.
int NativeAnimationSetLayerSwitch(int count, Record const *arguments, void (Controller::*set)(uint8_t, bool))
{
    if (Controller *controller = NativeAnimationLayerController(count, arguments))
        (controller->*set)(NativeAnimationLayer(count, arguments), Args::Boolean(count, arguments, 2));
    return 0;
}

int NativeAnimationGetLayerSwitch(int count, Record const *arguments, Record *results,
                                  bool (Controller::*get)(uint8_t) const)
{
    Controller const *controller = NativeAnimationLayerController(count, arguments);
    // The null test comes first so that the member call is not made without a controller; the
    // failure value is false.
    return NativeAnimationBoolean(results, controller != nullptr &&
                                               (controller->*get)(NativeAnimationLayer(count, arguments)));
}

// For settings of the whole controller: there is no layer, so the value moves up to argument 1.
int NativeAnimationSetSwitch(int count, Record const *arguments, void (Controller::*set)(bool))
{
    if (Controller *controller = NativeAnimationController(count, arguments))
        (controller->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

// Takes plain functions instead of member pointers, as the track switches are reached through
// AnimationOps. Argument 1 is handed over as a byte without the layer lookup, so this helper puts
// no limit on it.
int NativeAnimationSetTrackSwitch(int count, Record const *arguments,
                                  void (*set)(Controller *, uint8_t, bool))
{
    if (Controller *controller = NativeAnimationController(count, arguments))
        set(controller, Args::Byte(count, arguments, 1), Args::Boolean(count, arguments, 2));
    return 0;
}

int NativeAnimationGetTrackSwitch(int count, Record const *arguments, Record *results,
                                  bool (*get)(Controller const *, uint8_t))
{
    Controller const *controller = NativeAnimationController(count, arguments);
    return NativeAnimationBoolean(results,
                                  controller != nullptr && get(controller, Args::Byte(count, arguments, 1)));
}

// The clip of argument 1 (a byte) in the object's bank, or null.
AnimClip const *NativeAnimationClip(int count, Record const *arguments)
{
    // The low byte alone picks the clip, so 257 names the same clip as 1. The controller helpers
    // are not used, as no layer is involved.
    return AnimationOps::GetClip(NativeAnimationObject(count, arguments), Args::Byte(count, arguments, 1));
}

int NativeAnimationClipCount(int count, Record const *arguments, Record *results,
                             uint32_t (AnimClip::*get)() const)
{
    AnimClip const *clip = NativeAnimationClip(count, arguments);
    return NativeAnimationNumber(results, float(clip != nullptr ? (clip->*get)() : 0u));
}

} // namespace

// Gives each callback the same parameter names, which the bodies rely on. Setters write no record
// and cast results to void because they do not use it.
#define NATIVE_ANIMATION_CALLBACK(function)                                                                  \
    int AINativeAPI::animation_##function(int count, KVRX::AIVariable const *arguments,                      \
                                          KVRX::AIVariable *results)

// The package's changeClip.
NATIVE_ANIMATION_CALLBACK(setCurrentClip)
{
    (void)results;
    return NativeAnimationSetLayerFrame(count, arguments, &Controller::ChangeClip);
}

NATIVE_ANIMATION_CALLBACK(getCurrentClip)
{
    return NativeAnimationGetLayerFrame(count, arguments, results, &Controller::GetCurrentClip);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackSpeed)
{
    (void)results;
    return NativeAnimationSetLayerValue(count, arguments, &Controller::ChangePlaybackSpeed);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackSpeed)
{
    return NativeAnimationGetLayerValue(count, arguments, results, &Controller::GetPlaybackSpeed);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackLevel)
{
    (void)results;
    if (Controller *controller = NativeAnimationLayerController(count, arguments)) {
        // The fade is optional: position 3 exists only from a count of 4. With 3 records it is
        // 0.0, set here rather than read from a nil record.
        float const fade = count >= 4 ? Args::Number(count, arguments, 3) : 0.0f;
        controller->ChangePlaybackLevel(NativeAnimationLayer(count, arguments),
                                        Args::Number(count, arguments, 2), fade);
    }
    return 0;
}

NATIVE_ANIMATION_CALLBACK(getPlaybackLevel)
{
    return NativeAnimationGetLayerValue(count, arguments, results, &Controller::GetPlaybackLevel);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackKeyFrameBegin)
{
    (void)results;
    return NativeAnimationSetLayerFrame(count, arguments, &Controller::ChangePlaybackKeyFrameBegin);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackKeyFrameBegin)
{
    return NativeAnimationGetLayerFrame(count, arguments, results, &Controller::GetPlaybackKeyFrameBegin);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackKeyFrameEnd)
{
    (void)results;
    return NativeAnimationSetLayerFrame(count, arguments, &Controller::ChangePlaybackKeyFrameEnd);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackKeyFrameEnd)
{
    return NativeAnimationGetLayerFrame(count, arguments, results, &Controller::GetPlaybackKeyFrameEnd);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackMode)
{
    (void)results;
    // The low byte is cast straight to the enum, so 258 gives the same mode as 2. The cast does
    // not check that the number has an enumerator.
    if (Controller *controller = NativeAnimationLayerController(count, arguments))
        controller->ChangePlaybackMode(NativeAnimationLayer(count, arguments),
                                       Controller::PlaybackMode(Args::Byte(count, arguments, 2)));
    return 0;
}

NATIVE_ANIMATION_CALLBACK(getPlaybackMode)
{
    Controller const *controller = NativeAnimationLayerController(count, arguments);
    // The mode is turned into uint32_t to share one type with the 0u of the failure branch, then
    // into the float a record takes.
    return NativeAnimationNumber(
        results, float(controller != nullptr
                           ? uint32_t(controller->GetPlaybackMode(NativeAnimationLayer(count, arguments)))
                           : 0u));
}

NATIVE_ANIMATION_CALLBACK(setPlaybackCursor)
{
    (void)results;
    // Uses the plain controller: the layer goes unchecked to SetPlaybackCursor, which has to
    // ignore one out of range itself.
    if (Controller *controller = NativeAnimationController(count, arguments))
        AnimationOps::SetPlaybackCursor(controller, NativeAnimationLayer(count, arguments),
                                        Args::Number(count, arguments, 2));
    return 0;
}

NATIVE_ANIMATION_CALLBACK(getPlaybackCursor)
{
    return NativeAnimationGetLayerValue(count, arguments, results, &Controller::GetPlaybackCursor);
}

NATIVE_ANIMATION_CALLBACK(matchPlaybackCursor)
{
    (void)results;
    if (Controller *controller = NativeAnimationController(count, arguments))
        AnimationOps::MatchPlaybackCursor(controller, NativeAnimationLayer(count, arguments),
                                          Args::Byte(count, arguments, 2));
    return 0;
}

NATIVE_ANIMATION_CALLBACK(setSkeletonScale)
{
    (void)results;
    return NativeAnimationSetLayerValue(count, arguments, &Controller::ChangeSkeletonScale);
}

NATIVE_ANIMATION_CALLBACK(getSkeletonScale)
{
    return NativeAnimationGetLayerValue(count, arguments, results, &Controller::GetSkeletonScale);
}

NATIVE_ANIMATION_CALLBACK(setObjectChannel)
{
    (void)results;
    // The text is never null: the number 5 arrives as its text "5", and nil or a missing argument
    // gives an empty String.
    if (Controller *controller = NativeAnimationController(count, arguments))
        controller->SetObjectChannel(String(Args::String(count, arguments, 1)));
    return 0;
}

NATIVE_ANIMATION_CALLBACK(getClipKeyFrameRangeMin)
{
    return NativeAnimationClipCount(count, arguments, results, &AnimClip::GetKeyFrameRangeMin);
}

NATIVE_ANIMATION_CALLBACK(getClipKeyFrameRangeMax)
{
    return NativeAnimationClipCount(count, arguments, results, &AnimClip::GetKeyFrameRangeMax);
}

NATIVE_ANIMATION_CALLBACK(getClipName)
{
    AnimClip const *clip = NativeAnimationClip(count, arguments);
    // The record gets a pool copy, so it does not depend on the clip's own buffer after the call.
    // A clip not found gives an empty text, not nil.
    Results::String(results[0], clip != nullptr ? clip->GetName().GetBuffer() : "");
    return 1;
}

// The member pointers alone tell this switch from the cursor range switch below: the signatures
// are the same, so a mixed-up pair of Change and Do members would still compile.
NATIVE_ANIMATION_CALLBACK(setPlaybackIgnoreNotAnimatedChannels)
{
    (void)results;
    return NativeAnimationSetLayerSwitch(count, arguments,
                                         &Controller::ChangePlaybackIgnoreNotAnimatedChannels);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackIgnoreNotAnimatedChannels)
{
    return NativeAnimationGetLayerSwitch(count, arguments, results,
                                         &Controller::DoPlaybackIgnoreNotAnimatedChannels);
}

NATIVE_ANIMATION_CALLBACK(setPlaybackIgnoreIfCursorOutOfRange)
{
    (void)results;
    return NativeAnimationSetLayerSwitch(count, arguments,
                                         &Controller::ChangePlaybackIgnoreIfCursorOutOfRange);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackIgnoreIfCursorOutOfRange)
{
    return NativeAnimationGetLayerSwitch(count, arguments, results,
                                         &Controller::DoPlaybackIgnoreIfCursorOutOfRange);
}

// Controller-wide: the value is argument 1, and a layer passed there by mistake is read as the
// value, true even for layer 0.
NATIVE_ANIMATION_CALLBACK(setPlaybackIgnoreJointsScaleTracks)
{
    (void)results;
    return NativeAnimationSetSwitch(count, arguments, &Controller::SetIgnoreJointsScaleTracks);
}

NATIVE_ANIMATION_CALLBACK(getPlaybackIgnoreJointsScaleTracks)
{
    Controller const *controller = NativeAnimationController(count, arguments);
    return NativeAnimationBoolean(results, controller != nullptr && controller->GetIgnoreJointsScaleTracks());
}

NATIVE_ANIMATION_CALLBACK(setPlaybackBlendMode)
{
    (void)results;
    if (Controller *controller = NativeAnimationLayerController(count, arguments))
        controller->ChangeBlendMode(NativeAnimationLayer(count, arguments),
                                    Controller::BlendMode(Args::Byte(count, arguments, 2)));
    return 0;
}

NATIVE_ANIMATION_CALLBACK(getPlaybackBlendMode)
{
    Controller const *controller = NativeAnimationLayerController(count, arguments);
    return NativeAnimationNumber(
        results, float(controller != nullptr
                           ? uint32_t(controller->GetBlendMode(NativeAnimationLayer(count, arguments)))
                           : 0u));
}

NATIVE_ANIMATION_CALLBACK(enablePlayback)
{
    (void)results;
    // Despite the name this also turns playback off: false, nil or a missing argument 1 disables
    // it.
    return NativeAnimationSetSwitch(count, arguments, &Controller::SetPlaybackEnabled);
}

NATIVE_ANIMATION_CALLBACK(setObjectChannelUseTrack)
{
    (void)results;
    return NativeAnimationSetTrackSwitch(count, arguments, AnimationOps::SetObjectChannelUseTrack);
}

NATIVE_ANIMATION_CALLBACK(getObjectChannelUseTrack)
{
    return NativeAnimationGetTrackSwitch(count, arguments, results, AnimationOps::GetObjectChannelUseTrack);
}

NATIVE_ANIMATION_CALLBACK(setObjectChannelUseTrackIncrementalUpdates)
{
    (void)results;
    return NativeAnimationSetTrackSwitch(count, arguments,
                                         AnimationOps::SetObjectChannelUseTrackIncrementalUpdates);
}

NATIVE_ANIMATION_CALLBACK(getObjectChannelUseTrackIncrementalUpdates)
{
    return NativeAnimationGetTrackSwitch(count, arguments, results,
                                         AnimationOps::GetObjectChannelUseTrackIncrementalUpdates);
}

NATIVE_ANIMATION_CALLBACK(setObjectChannelUseTrackFullPlaybackLevels)
{
    (void)results;
    // Differs from the two track setters above only in the AnimationOps function it names; the
    // getter below has to name the matching one.
    return NativeAnimationSetTrackSwitch(count, arguments,
                                         AnimationOps::SetObjectChannelUseTrackFullPlaybackLevels);
}

NATIVE_ANIMATION_CALLBACK(getObjectChannelUseTrackFullPlaybackLevels)
{
    return NativeAnimationGetTrackSwitch(count, arguments, results,
                                         AnimationOps::GetObjectChannelUseTrackFullPlaybackLevels);
}

NATIVE_ANIMATION_CALLBACK(getClipChannelCount)
{
    // Reads 0 for a clip not found, so a plug-in's loop from 0 up to the count does nothing then.
    return NativeAnimationClipCount(count, arguments, results, &AnimClip::GetChannelCount);
}

NATIVE_ANIMATION_CALLBACK(getClipChannelName)
{
    // The local String keeps its text alive until Results::String has copied it to the pool. The
    // clip is cut to a byte, while the channel is read as 32 bits.
    String const name = AnimationOps::GetClipChannelName(NativeAnimationObject(count, arguments),
                                                         Args::Byte(count, arguments, 1),
                                                         Args::Unsigned(count, arguments, 2));
    Results::String(results[0], name.GetBuffer());
    return 1;
}

// Plug-ins name the track's bit modulo 32: type 33 tests the same bit as 1.
NATIVE_ANIMATION_CALLBACK(getClipChannelHasTrack)
{
    constexpr uint8_t kNativeAnimationTrackBitModulus = 32;
    // Argument 3 is cut to a byte before the remainder, which does not alter the outcome as 256 is
    // a multiple of 32: 289 becomes 33 and then 1. The bit passed on lies between 0 and 31.
    return NativeAnimationBoolean(
        results, AnimationOps::GetClipChannelHasTrack(
                     NativeAnimationObject(count, arguments), Args::Byte(count, arguments, 1),
                     Args::Unsigned(count, arguments, 2),
                     uint8_t(Args::Byte(count, arguments, 3) % kNativeAnimationTrackBitModulus)));
}

} // namespace Tovarin::EngineCore
