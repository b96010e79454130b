#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `animation` package: an object's animation controller (the clip,
// speed, level, key-frame range, modes, cursor and skeleton scale of each
// of its eight blend layers, the object channel and its tracks, and the
// controller's switches) and what its animation bank's clips hold. An
// object without a controller, or a layer past 7, changes nothing and
// reads 0, false or "".
class AIScriptAPI_Animation
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setCurrentClip(lua_State *state);
    static int getCurrentClip(lua_State *state);
    static int setPlaybackSpeed(lua_State *state);
    static int getPlaybackSpeed(lua_State *state);
    static int setPlaybackLevel(lua_State *state);
    static int getPlaybackLevel(lua_State *state);
    static int setPlaybackKeyFrameBegin(lua_State *state);
    static int getPlaybackKeyFrameBegin(lua_State *state);
    static int setPlaybackKeyFrameEnd(lua_State *state);
    static int getPlaybackKeyFrameEnd(lua_State *state);
    static int setPlaybackMode(lua_State *state);
    static int getPlaybackMode(lua_State *state);
    static int setPlaybackBlendMode(lua_State *state);
    static int getPlaybackBlendMode(lua_State *state);
    static int setPlaybackCursor(lua_State *state);
    static int getPlaybackCursor(lua_State *state);
    static int matchPlaybackCursor(lua_State *state);
    static int setSkeletonScale(lua_State *state);
    static int getSkeletonScale(lua_State *state);
    static int setObjectChannel(lua_State *state);
    static int setObjectChannelUseTrack(lua_State *state);
    static int getObjectChannelUseTrack(lua_State *state);
    static int setObjectChannelUseTrackIncrementalUpdates(lua_State *state);
    static int getObjectChannelUseTrackIncrementalUpdates(lua_State *state);
    static int setObjectChannelUseTrackFullPlaybackLevels(lua_State *state);
    static int getObjectChannelUseTrackFullPlaybackLevels(lua_State *state);
    static int getClipKeyFrameRangeMin(lua_State *state);
    static int getClipKeyFrameRangeMax(lua_State *state);
    static int getClipChannelCount(lua_State *state);
    static int getClipChannelName(lua_State *state);
    static int getClipChannelHasTrack(lua_State *state);
    static int getClipName(lua_State *state);
    static int setPlaybackIgnoreNotAnimatedChannels(lua_State *state);
    static int getPlaybackIgnoreNotAnimatedChannels(lua_State *state);
    static int setPlaybackIgnoreIfCursorOutOfRange(lua_State *state);
    static int getPlaybackIgnoreIfCursorOutOfRange(lua_State *state);
    static int setPlaybackIgnoreJointsScaleTracks(lua_State *state);
    static int getPlaybackIgnoreJointsScaleTracks(lua_State *state);
    static int enablePlayback(lua_State *state);
};

} // namespace Tovarin::EngineCore
