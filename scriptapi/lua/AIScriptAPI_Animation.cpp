/*
 * Lets scripts control an object's animation: clips, speed, level, frame range and cursor of each
 * blend layer, plus track switches and facts about the clips. Argument 1 is the object handle
 * throughout, and argument 2 is usually a blend layer, a clip index or a track type. Small helpers
 * turn these arguments into a controller or a clip and take a pointer to the setter or getter to
 * run, so many of the script functions are one line. When the controller or clip is missing,
 * setters do nothing and getters push a neutral value, so a getter still returns one result.
 */
#include "scriptapi/lua/AIScriptAPI_Animation.h"

#include "object/AnimClip.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/AnimationOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The first text of a row names the results and the second the arguments, in the order the
// functions read them from the Lua stack; keep both in step with the code. "nFadeTime = 0.0" marks
// an argument that may be left out. changeClip and setCurrentClip run the same function and differ
// only in the last field, 1 against 0.
ScriptAPIFunction const aAnimationFunctions[] = {
    {"changeClip", AIScriptAPI_Animation::setCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", 1},
    {"setCurrentClip", AIScriptAPI_Animation::setCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", 0},
    {"getCurrentClip", AIScriptAPI_Animation::getCurrentClip, "nClipIndex", "hObject, nBlendLayer", "", 0},
    {"setPlaybackSpeed", AIScriptAPI_Animation::setPlaybackSpeed, "", "hObject, nBlendLayer, nSpeed", "", 0},
    {"getPlaybackSpeed", AIScriptAPI_Animation::getPlaybackSpeed, "nSpeed", "hObject, nBlendLayer", "", 0},
    {"setPlaybackLevel", AIScriptAPI_Animation::setPlaybackLevel, "",
     "hObject, nBlendLayer, nLevel, nFadeTime = 0.0", "", 0},
    {"getPlaybackLevel", AIScriptAPI_Animation::getPlaybackLevel, "nLevel", "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameBegin", AIScriptAPI_Animation::setPlaybackKeyFrameBegin, "",
     "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameBegin", AIScriptAPI_Animation::getPlaybackKeyFrameBegin, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameEnd", AIScriptAPI_Animation::setPlaybackKeyFrameEnd, "",
     "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameEnd", AIScriptAPI_Animation::getPlaybackKeyFrameEnd, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackMode", AIScriptAPI_Animation::setPlaybackMode, "", "hObject, nBlendLayer, kMode", "", 0},
    {"getPlaybackMode", AIScriptAPI_Animation::getPlaybackMode, "kMode", "hObject, nBlendLayer", "", 0},
    {"setPlaybackBlendMode", AIScriptAPI_Animation::setPlaybackBlendMode, "",
     "hObject, nBlendLayer, kBlendMode", "", 0},
    {"getPlaybackBlendMode", AIScriptAPI_Animation::getPlaybackBlendMode, "kBlendMode",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackCursor", AIScriptAPI_Animation::setPlaybackCursor, "", "hObject, nBlendLayer, nCursor", "",
     0},
    {"getPlaybackCursor", AIScriptAPI_Animation::getPlaybackCursor, "nValue", "hObject, nBlendLayer", "", 0},
    {"matchPlaybackCursor", AIScriptAPI_Animation::matchPlaybackCursor, "",
     "hObject, nBlendLayer, nOtherBlendLayer", "", 0},
    {"setSkeletonScale", AIScriptAPI_Animation::setSkeletonScale, "", "hObject, nBlendLayer, nScale", "", 0},
    {"getSkeletonScale", AIScriptAPI_Animation::getSkeletonScale, "nScale", "hObject, nBlendLayer", "", 0},
    {"setObjectChannel", AIScriptAPI_Animation::setObjectChannel, "", "hObject, sChannel", "", 0},
    {"setObjectChannelUseTrack", AIScriptAPI_Animation::setObjectChannelUseTrack, "",
     "hObject, kTrackType, bUse", "", 0},
    {"getObjectChannelUseTrack", AIScriptAPI_Animation::getObjectChannelUseTrack, "bUse",
     "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackIncrementalUpdates",
     AIScriptAPI_Animation::setObjectChannelUseTrackIncrementalUpdates, "", "hObject, kTrackType, bUse", "",
     0},
    {"getObjectChannelUseTrackIncrementalUpdates",
     AIScriptAPI_Animation::getObjectChannelUseTrackIncrementalUpdates, "bUse", "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackFullPlaybackLevels",
     AIScriptAPI_Animation::setObjectChannelUseTrackFullPlaybackLevels, "", "hObject, kTrackType, bUse", "",
     0},
    {"getObjectChannelUseTrackFullPlaybackLevels",
     AIScriptAPI_Animation::getObjectChannelUseTrackFullPlaybackLevels, "bUse", "hObject, kTrackType", "", 0},
    {"getClipKeyFrameRangeMin", AIScriptAPI_Animation::getClipKeyFrameRangeMin, "nKeyFrame",
     "hObject, nClipIndex", "", 0},
    {"getClipKeyFrameRangeMax", AIScriptAPI_Animation::getClipKeyFrameRangeMax, "nKeyFrame",
     "hObject, nClipIndex", "", 0},
    {"getClipChannelCount", AIScriptAPI_Animation::getClipChannelCount, "nClipCount", "hObject, nClipIndex",
     "", 0},
    {"getClipChannelName", AIScriptAPI_Animation::getClipChannelName, "sName",
     "hObject, nClipIndex, nChannelIndex", "", 0},
    {"getClipChannelHasTrack", AIScriptAPI_Animation::getClipChannelHasTrack, "bYes",
     "hObject, nClipIndex, nChannelIndex, kTrackType", "", 0},
    {"getClipName", AIScriptAPI_Animation::getClipName, "sName", "hObject, nClipIndex", "", 0},
    {"setPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::setPlaybackIgnoreNotAnimatedChannels, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::getPlaybackIgnoreNotAnimatedChannels,
     "bIgnore", "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::setPlaybackIgnoreIfCursorOutOfRange, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::getPlaybackIgnoreIfCursorOutOfRange,
     "bIgnore", "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::setPlaybackIgnoreJointsScaleTracks, "",
     "hObject, bIgnore", "", 0},
    {"getPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::getPlaybackIgnoreJointsScaleTracks,
     "bIgnore", "hObject", "", 0},
    {"enablePlayback", AIScriptAPI_Animation::enablePlayback, "", "hObject, bEnable", "", 0},
};

// Scripts hand these numbers back as arguments, where they are narrowed to a byte and, for modes,
// cast to the controller's enum: kPlaybackModeLoop is 2.0, is read as 2 and becomes
// PlaybackMode(2). The values must therefore agree with those enums. Playback and blend modes
// start at 0, track types at 1.
ScriptAPIConstant const aAnimationConstants[] = {
    {"kPlaybackModeOnce", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kPlaybackModeOnceReversed", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kPlaybackModeLoop", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kPlaybackModeLoopReversed", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kPlaybackModeLoopMirrored", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kPlaybackBlendModeDefault", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kPlaybackBlendModeAdditive", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTrackTypeTranslation", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kTrackTypeRotation", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kTrackTypeScale", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
};

using Controller = AnimController;

// The cast itself checks nothing. It relies on eHandleObject being the handle kind whose targets
// are Object, so the two must be changed together.
Object *AnimationObject(lua_State *state)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject));
}

// For calls that have no blend layer in argument 2, or that leave layer handling to AnimationOps.
// The result can be null, and the callers test it.
Controller *AnimationController(lua_State *state)
{
    return AnimationOps::GetController(AnimationObject(state));
}

// The controller when argument 2 names one of its blend layers.
Controller *AnimationLayerController(lua_State *state)
{
    return AnimationOps::GetLayerController(AnimationObject(state), ScriptAPILua::ToByte(state, 2));
}

// Uses the same conversion of argument 2 as AnimationLayerController, so the layer passed to the
// controller is the very one that was looked up.
uint8_t AnimationLayer(lua_State *state) { return ScriptAPILua::ToByte(state, 2); }

// The returned 1 is Lua's count of results, which lets a getter push its value and return in one
// statement.
int AnimationPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

int AnimationPushUnsigned(lua_State *state, uint32_t value)
{
    ScriptAPILua::PushUnsigned(state, value);
    return 1;
}

// Runs a float setter on one layer. For setPlaybackSpeed(hObject, 1, 0.5), layer 1 is looked up
// first, then the setter is called with (1, 0.5). If the lookup fails, the call does nothing and
// argument 3 is not read.
int AnimationSetLayerValue(lua_State *state, void (Controller::*set)(uint8_t, float))
{
    if (Controller *controller = AnimationLayerController(state))
        (controller->*set)(AnimationLayer(state), ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Pushes 0 when there is no such layer, so the script receives a number and not nil; it cannot
// tell that case from a real 0.
int AnimationGetLayerValue(lua_State *state, float (Controller::*get)(uint8_t) const)
{
    Controller const *controller = AnimationLayerController(state);
    ScriptAPILua::PushNumber(state, controller != nullptr ? (controller->*get)(AnimationLayer(state)) : 0.0f);
    return 1;
}

// The whole-number form of AnimationSetLayerValue. It serves key frames and also clip indices,
// since the setters share the signature of a byte layer and a 32-bit value.
int AnimationSetLayerFrame(lua_State *state, void (Controller::*set)(uint8_t, uint32_t))
{
    if (Controller *controller = AnimationLayerController(state))
        (controller->*set)(AnimationLayer(state), ScriptAPILua::ToInteger(state, 3));
    return 0;
}

// Returns 0 both for a missing layer and for a stored 0, such as clip 0 or frame 0.
int AnimationGetLayerFrame(lua_State *state, uint32_t (Controller::*get)(uint8_t) const)
{
    Controller const *controller = AnimationLayerController(state);
    return AnimationPushUnsigned(state,
                                 controller != nullptr ? (controller->*get)(AnimationLayer(state)) : 0);
}

// The on/off form for one layer, with the switch in argument 3.
int AnimationSetLayerSwitch(lua_State *state, void (Controller::*set)(uint8_t, bool))
{
    if (Controller *controller = AnimationLayerController(state))
        (controller->*set)(AnimationLayer(state), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// The && stops before the getter is called on a null controller, so a missing layer reads as
// false.
int AnimationGetLayerSwitch(lua_State *state, bool (Controller::*get)(uint8_t) const)
{
    Controller const *controller = AnimationLayerController(state);
    return AnimationPushBoolean(state, controller != nullptr && (controller->*get)(AnimationLayer(state)));
}

// For switches that belong to the whole controller: with no layer argument, the boolean moves up
// to argument 2.
int AnimationSetSwitch(lua_State *state, void (Controller::*set)(bool))
{
    if (Controller *controller = AnimationController(state))
        (controller->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// Takes a plain function with the controller as its first parameter, because the track switches
// are AnimationOps functions and not controller members. Argument 2 is a track type here, not a
// layer, so no layer lookup is made.
int AnimationSetTrackSwitch(lua_State *state, void (*set)(Controller *, uint8_t, bool))
{
    if (Controller *controller = AnimationController(state))
        set(controller, ScriptAPILua::ToByte(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Reads a track switch in the same way; an object without a controller gives false, whatever the
// track type.
int AnimationGetTrackSwitch(lua_State *state, bool (*get)(Controller const *, uint8_t))
{
    Controller const *controller = AnimationController(state);
    return AnimationPushBoolean(state,
                                controller != nullptr && get(controller, ScriptAPILua::ToByte(state, 2)));
}

// The clip of argument 2 (an 8-bit index) in the object's bank, or null.
AnimClip const *AnimationClip(lua_State *state)
{
    return AnimationOps::GetClip(AnimationObject(state), ScriptAPILua::ToByte(state, 2));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Animation::GetPackage()
{
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid for callers that store its address.
    static ScriptAPIPackage package("animation", "", aAnimationFunctions, aAnimationConstants);
    return package;
}

// Also the table's "changeClip".
int AIScriptAPI_Animation::setCurrentClip(lua_State *state)
{
    // The clip index passes through as a 32-bit value here, unlike in the getClip functions, which
    // read theirs as a byte.
    return AnimationSetLayerFrame(state, &Controller::ChangeClip);
}

int AIScriptAPI_Animation::getCurrentClip(lua_State *state)
{
    return AnimationGetLayerFrame(state, &Controller::GetCurrentClip);
}

int AIScriptAPI_Animation::setPlaybackSpeed(lua_State *state)
{
    // The value goes to the controller as the script gave it; any limit on speed has to come from
    // there.
    return AnimationSetLayerValue(state, &Controller::ChangePlaybackSpeed);
}

int AIScriptAPI_Animation::getPlaybackSpeed(lua_State *state)
{
    return AnimationGetLayerValue(state, &Controller::GetPlaybackSpeed);
}

// Written out and not passed to AnimationSetLayerValue because the setter takes a third value, the
// fade time.
int AIScriptAPI_Animation::setPlaybackLevel(lua_State *state)
{
    if (Controller *controller = AnimationLayerController(state)) {
        // The number of arguments decides, not their content: with three the fade is 0, and an
        // explicit nil in fourth place still counts as given and is converted.
        float const fade = lua_gettop(state) >= 4 ? ScriptAPILua::ToNumber(state, 4) : 0.0f;
        controller->ChangePlaybackLevel(AnimationLayer(state), ScriptAPILua::ToNumber(state, 3), fade);
    }
    return 0;
}

int AIScriptAPI_Animation::getPlaybackLevel(lua_State *state)
{
    return AnimationGetLayerValue(state, &Controller::GetPlaybackLevel);
}

// Sets the first frame of the range the layer plays. It is not compared here with the end frame or
// the clip's own range, and the end frame is left alone, so a script that moves the range makes
// two calls.
int AIScriptAPI_Animation::setPlaybackKeyFrameBegin(lua_State *state)
{
    return AnimationSetLayerFrame(state, &Controller::ChangePlaybackKeyFrameBegin);
}

int AIScriptAPI_Animation::getPlaybackKeyFrameBegin(lua_State *state)
{
    return AnimationGetLayerFrame(state, &Controller::GetPlaybackKeyFrameBegin);
}

int AIScriptAPI_Animation::setPlaybackKeyFrameEnd(lua_State *state)
{
    return AnimationSetLayerFrame(state, &Controller::ChangePlaybackKeyFrameEnd);
}

// Gives the layer's chosen end frame, which is separate from the last frame of the clip that
// getClipKeyFrameRangeMax reports.
int AIScriptAPI_Animation::getPlaybackKeyFrameEnd(lua_State *state)
{
    return AnimationGetLayerFrame(state, &Controller::GetPlaybackKeyFrameEnd);
}

int AIScriptAPI_Animation::setPlaybackMode(lua_State *state)
{
    // Read as a byte and cast to the enum, so kPlaybackModeLoopMirrored, 4.0 in the script,
    // arrives as PlaybackMode(4).
    if (Controller *controller = AnimationLayerController(state))
        controller->ChangePlaybackMode(AnimationLayer(state),
                                       Controller::PlaybackMode(ScriptAPILua::ToByte(state, 3)));
    return 0;
}

int AIScriptAPI_Animation::getPlaybackMode(lua_State *state)
{
    Controller const *controller = AnimationLayerController(state);
    // Widened to an unsigned number so that scripts can compare it with the kPlaybackMode
    // constants. The 0 for a missing layer equals kPlaybackModeOnce.
    return AnimationPushUnsigned(
        state, controller != nullptr ? uint32_t(controller->GetPlaybackMode(AnimationLayer(state))) : 0u);
}

// Works like setPlaybackMode, with the kPlaybackBlendMode constants: 0 for default, 1 for
// additive.
int AIScriptAPI_Animation::setPlaybackBlendMode(lua_State *state)
{
    if (Controller *controller = AnimationLayerController(state))
        controller->ChangeBlendMode(AnimationLayer(state),
                                    Controller::BlendMode(ScriptAPILua::ToByte(state, 3)));
    return 0;
}

int AIScriptAPI_Animation::getPlaybackBlendMode(lua_State *state)
{
    Controller const *controller = AnimationLayerController(state);
    // A missing layer reads as 0, the same number as kPlaybackBlendModeDefault.
    return AnimationPushUnsigned(
        state, controller != nullptr ? uint32_t(controller->GetBlendMode(AnimationLayer(state))) : 0u);
}

int AIScriptAPI_Animation::setPlaybackCursor(lua_State *state)
{
    // Goes through AnimationOps and not straight to a controller member as the speed setter does,
    // so rules for moving the cursor belong there.
    if (Controller *controller = AnimationLayerController(state))
        AnimationOps::SetPlaybackCursor(controller, AnimationLayer(state), ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Animation::getPlaybackCursor(lua_State *state)
{
    return AnimationGetLayerValue(state, &Controller::GetPlaybackCursor);
}

int AIScriptAPI_Animation::matchPlaybackCursor(lua_State *state)
{
    // Two layers are involved, arguments 2 and 3, so the controller is fetched without the
    // single-layer lookup and both numbers are passed on; neither is checked at this point.
    if (Controller *controller = AnimationController(state))
        AnimationOps::MatchPlaybackCursor(controller, AnimationLayer(state), ScriptAPILua::ToByte(state, 3));
    return 0;
}

int AIScriptAPI_Animation::setSkeletonScale(lua_State *state)
{
    return AnimationSetLayerValue(state, &Controller::ChangeSkeletonScale);
}

// The value for a missing layer is 0, not 1, so a script should not take it as a neutral scale
// factor.
int AIScriptAPI_Animation::getSkeletonScale(lua_State *state)
{
    return AnimationGetLayerValue(state, &Controller::GetSkeletonScale);
}

int AIScriptAPI_Animation::setObjectChannel(lua_State *state)
{
    if (Controller *controller = AnimationController(state)) {
        char const *name = ScriptAPILua::ToString(state, 2);
        // A null name becomes the empty string, so String is never built from a null pointer. The
        // call still reaches the controller in that case and sets an empty channel.
        controller->SetObjectChannel(String(name != nullptr ? name : ""));
    }
    return 0;
}

// The first of three pairs of track switches with one shape: argument 2 is a kTrackType constant
// and argument 3 the switch. For example, (hObject, kTrackTypeRotation, true) calls the
// AnimationOps function with track type 2 and true.
int AIScriptAPI_Animation::setObjectChannelUseTrack(lua_State *state)
{
    return AnimationSetTrackSwitch(state, AnimationOps::SetObjectChannelUseTrack);
}

int AIScriptAPI_Animation::getObjectChannelUseTrack(lua_State *state)
{
    return AnimationGetTrackSwitch(state, AnimationOps::GetObjectChannelUseTrack);
}

int AIScriptAPI_Animation::setObjectChannelUseTrackIncrementalUpdates(lua_State *state)
{
    return AnimationSetTrackSwitch(state, AnimationOps::SetObjectChannelUseTrackIncrementalUpdates);
}

// Reads the incremental-updates switch, which has its own pair of functions apart from the plain
// use-track switch.
int AIScriptAPI_Animation::getObjectChannelUseTrackIncrementalUpdates(lua_State *state)
{
    return AnimationGetTrackSwitch(state, AnimationOps::GetObjectChannelUseTrackIncrementalUpdates);
}

int AIScriptAPI_Animation::setObjectChannelUseTrackFullPlaybackLevels(lua_State *state)
{
    return AnimationSetTrackSwitch(state, AnimationOps::SetObjectChannelUseTrackFullPlaybackLevels);
}

int AIScriptAPI_Animation::getObjectChannelUseTrackFullPlaybackLevels(lua_State *state)
{
    return AnimationGetTrackSwitch(state, AnimationOps::GetObjectChannelUseTrackFullPlaybackLevels);
}

// Clip queries start from the object and a clip index, not from a blend layer, so the clip need
// not be the one playing. A missing clip gives 0, which can also be a real first frame.
int AIScriptAPI_Animation::getClipKeyFrameRangeMin(lua_State *state)
{
    AnimClip const *clip = AnimationClip(state);
    return AnimationPushUnsigned(state, clip != nullptr ? clip->GetKeyFrameRangeMin() : 0);
}

int AIScriptAPI_Animation::getClipKeyFrameRangeMax(lua_State *state)
{
    AnimClip const *clip = AnimationClip(state);
    return AnimationPushUnsigned(state, clip != nullptr ? clip->GetKeyFrameRangeMax() : 0);
}

// Counts the channels of one clip; 0 also stands for a missing clip.
int AIScriptAPI_Animation::getClipChannelCount(lua_State *state)
{
    AnimClip const *clip = AnimationClip(state);
    return AnimationPushUnsigned(state, clip != nullptr ? clip->GetChannelCount() : 0);
}

int AIScriptAPI_Animation::getClipChannelName(lua_State *state)
{
    // The clip index is read as a byte but the channel index as a full integer. The lookup of
    // object, clip and channel is left to a single AnimationOps call, so no clip pointer is held
    // or tested here.
    ScriptAPILua::PushString(state, AnimationOps::GetClipChannelName(AnimationObject(state),
                                                                     ScriptAPILua::ToByte(state, 2),
                                                                     ScriptAPILua::ToInteger(state, 3)));
    return 1;
}

int AIScriptAPI_Animation::getClipChannelHasTrack(lua_State *state)
{
    // Needs four arguments, with the track type last. As with the channel name, AnimationOps does
    // the whole lookup and its answer is pushed unchanged.
    return AnimationPushBoolean(state, AnimationOps::GetClipChannelHasTrack(AnimationObject(state),
                                                                            ScriptAPILua::ToByte(state, 2),
                                                                            ScriptAPILua::ToInteger(state, 3),
                                                                            ScriptAPILua::ToByte(state, 4)));
}

int AIScriptAPI_Animation::getClipName(lua_State *state)
{
    AnimClip const *clip = AnimationClip(state);
    // A missing clip gives an empty string, so scripts can use the result as text without testing
    // for nil.
    ScriptAPILua::PushString(state, clip != nullptr ? clip->GetName() : String());
    return 1;
}

// A setting of one layer, so the switch is argument 3; compare setPlaybackIgnoreJointsScaleTracks,
// where it is argument 2.
int AIScriptAPI_Animation::setPlaybackIgnoreNotAnimatedChannels(lua_State *state)
{
    return AnimationSetLayerSwitch(state, &Controller::ChangePlaybackIgnoreNotAnimatedChannels);
}

int AIScriptAPI_Animation::getPlaybackIgnoreNotAnimatedChannels(lua_State *state)
{
    return AnimationGetLayerSwitch(state, &Controller::DoPlaybackIgnoreNotAnimatedChannels);
}

int AIScriptAPI_Animation::setPlaybackIgnoreIfCursorOutOfRange(lua_State *state)
{
    return AnimationSetLayerSwitch(state, &Controller::ChangePlaybackIgnoreIfCursorOutOfRange);
}

// False means either that the switch is off or that the object has no such layer.
int AIScriptAPI_Animation::getPlaybackIgnoreIfCursorOutOfRange(lua_State *state)
{
    return AnimationGetLayerSwitch(state, &Controller::DoPlaybackIgnoreIfCursorOutOfRange);
}

// Applies to the controller as a whole, which is why the script passes no layer.
int AIScriptAPI_Animation::setPlaybackIgnoreJointsScaleTracks(lua_State *state)
{
    return AnimationSetSwitch(state, &Controller::SetIgnoreJointsScaleTracks);
}

int AIScriptAPI_Animation::getPlaybackIgnoreJointsScaleTracks(lua_State *state)
{
    // Written out because the getter helpers above expect a layer or a track type, and this switch
    // has neither. Without a controller the result is false.
    Controller const *controller = AnimationController(state);
    return AnimationPushBoolean(state, controller != nullptr && controller->GetIgnoreJointsScaleTracks());
}

// Switches playback for the whole controller, not for one layer, and does nothing if the object
// has no controller.
int AIScriptAPI_Animation::enablePlayback(lua_State *state)
{
    return AnimationSetSwitch(state, &Controller::SetPlaybackEnabled);
}

} // namespace Tovarin::EngineCore
