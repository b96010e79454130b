/*
 * Declares the player that turns animation clips into an object's transform and joint pose. A
 * caller attaches an object, a bank and, for moving the object itself, a channel name, then sets
 * up the layers and calls RunOneFrame each frame. Per-layer state lives in a fixed array that the
 * setters change and the frame methods read and advance. Controller-wide flags choose which parts
 * are applied, and the interval settings decide how often small objects are fully updated. Flags,
 * intervals, channel and bank name are saved; layer state is not.
 */
#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AnimBank;
class AnimChannel;
class AnimTrack;
class File;
class Object;
class ResourceRefList;

// Plays the clips of one animation bank on up to eight blend layers and
// writes the blended pose onto the object (through its object channel) and
// onto its skeleton joints.
class AnimController
{
public:
    // The once modes stop at the end or the beginning of the range, the loop modes carry the
    // overshoot to the other side, and the mirrored loop reverses direction at both ends.
    enum PlaybackMode : uint32_t
    {
        kPlaybackModeOnce = 0,
        kPlaybackModeOnceReversed = 1,
        kPlaybackModeLoop = 2,
        kPlaybackModeLoopReversed = 3,
        kPlaybackModeLoopMirrored = 4
    };
    enum BlendMode : uint32_t
    {
        kPlaybackBlendModeDefault = 0,
        // Adds the layer's difference from the rest pose on top of the others. It applies to joint
        // translation and scale; the object channel is blended without looking at this mode.
        kPlaybackBlendModeAdditive = 1
    };

    // Size of the layer array and of the key arrays on the stack in both update passes. The
    // initialiser list of aLayers has one entry per layer and must shrink along with it.
    static constexpr uint8_t kLayerCount = 8;

    // These bits are saved as they are, so changing a value would change the meaning of existing
    // files.
    static constexpr uint32_t kFlagUpdateJointsEvenIfNotVisible = 0x01;
    static constexpr uint32_t kFlagIgnoreJointsScaleTracks = 0x02;
    static constexpr uint32_t kFlagPlaybackEnabled = 0x04;
    static constexpr uint32_t kFlagObjectIgnoreTranslation = 0x08;
    static constexpr uint32_t kFlagObjectIgnoreRotation = 0x10;
    static constexpr uint32_t kFlagObjectIgnoreScale = 0x20;
    static constexpr uint32_t kFlagObjectIncrementalTranslation = 0x40;
    static constexpr uint32_t kFlagObjectFullLevelTranslation = 0x80;

    // Direction of the mirrored loop, kept between frames; the other modes do not look at it.
    static constexpr uint8_t kLayerFlagMirrorForward = 0x1;
    static constexpr uint8_t kLayerFlagFinished = 0x2;
    static constexpr uint8_t kLayerFlagIgnoreNotAnimatedChannels = 0x4;
    static constexpr uint8_t kLayerFlagIgnoreIfCursorOutOfRange = 0x8;

    // One layer's contribution to a blend. The level is a relative weight: the averaging functions
    // divide by the sum of the levels.
    struct JointTBlendKey
    {
        float fLevel;
        Vector3 vTranslation;
    };
    struct JointRBlendKey
    {
        float fLevel;
        Quaternion qRotation;
    };
    struct JointSBlendKey
    {
        float fLevel;
        Vector3 vValue;
    };

    AnimController() = default;
    // The members have their defaults before the assignment runs, so there is no bank to release
    // yet.
    AnimController(AnimController const &other) { *this = other; }
    AnimController &operator=(AnimController const &other);
    ~AnimController();

    // On Windows, the system headers can define GetObject as a macro for GetObjectA, so code that
    // includes them may end up calling this name.
    Object *GetObjectA() const { return pObject; }
    Object *GetObject() const { return pObject; }
    // A plain pointer, neither counted nor released here, so the object must outlive its use by
    // the controller. Null makes the frame methods do nothing.
    void SetObject(Object *object) { pObject = object; }

    AnimBank *GetAnimBank() const { return pBank; }
    void SetAnimBank(AnimBank *bank);
    void SetObjectChannel(String const &name);
    uint32_t GetObjectChannelID() const { return iObjectChannelID; }
    String const &GetObjectChannelName() const { return sObjectChannelName; }

    void ChangeClip(uint8_t layer, uint32_t clip);
    void SetPlaybackCursor(uint8_t layer, float cursor);
    void ChangePlaybackSpeed(uint8_t layer, float speed);
    void ChangePlaybackLevel(uint8_t layer, float level, float blendTime);
    void ChangePlaybackKeyFrameBegin(uint8_t layer, uint32_t frame);
    void ChangePlaybackKeyFrameEnd(uint8_t layer, uint32_t frame);
    void ChangePlaybackMode(uint8_t layer, PlaybackMode mode);
    void ChangeBlendMode(uint8_t layer, BlendMode mode);
    void ChangePlaybackIgnoreNotAnimatedChannels(uint8_t layer, bool on)
    {
        SetLayerFlag(layer, kLayerFlagIgnoreNotAnimatedChannels, on);
    }
    void ChangePlaybackIgnoreIfCursorOutOfRange(uint8_t layer, bool on)
    {
        SetLayerFlag(layer, kLayerFlagIgnoreIfCursorOutOfRange, on);
    }
    void ChangeSkeletonScale(uint8_t layer, float scale);

    uint32_t GetCurrentClip(uint8_t layer) const { return Layer(layer).iClip; }
    float GetPlaybackCursor(uint8_t layer) const { return Layer(layer).fCursor; }
    float GetPlaybackSpeed(uint8_t layer) const { return Layer(layer).fSpeed; }
    float GetPlaybackLevel(uint8_t layer) const { return Layer(layer).fLevel; }
    uint32_t GetPlaybackKeyFrameBegin(uint8_t layer) const { return Layer(layer).iKeyFrameBegin; }
    uint32_t GetPlaybackKeyFrameEnd(uint8_t layer) const { return Layer(layer).iKeyFrameEnd; }
    PlaybackMode GetPlaybackMode(uint8_t layer) const { return Layer(layer).ePlaybackMode; }
    BlendMode GetBlendMode(uint8_t layer) const { return Layer(layer).eBlendMode; }
    float GetSkeletonScale(uint8_t layer) const { return Layer(layer).fSkeletonScale; }
    // Becomes true only in the two once modes, and only for layers that ignore an out-of-range
    // cursor; without that flag a layer rests at its end and never reports finished.
    bool IsPlaybackFinished(uint8_t layer) const { return (Layer(layer).iFlags & kLayerFlagFinished) != 0; }
    bool DoPlaybackIgnoreNotAnimatedChannels(uint8_t layer) const
    {
        return (Layer(layer).iFlags & kLayerFlagIgnoreNotAnimatedChannels) != 0;
    }
    bool DoPlaybackIgnoreIfCursorOutOfRange(uint8_t layer) const
    {
        return (Layer(layer).iFlags & kLayerFlagIgnoreIfCursorOutOfRange) != 0;
    }

    uint32_t GetFlags() const { return iFlags; }
    void SetUpdateJointsEvenIfNotVisible(bool on) { SetFlag(kFlagUpdateJointsEvenIfNotVisible, on); }
    bool GetUpdateJointsEvenIfNotVisible() const { return HasFlag(kFlagUpdateJointsEvenIfNotVisible); }
    void SetIgnoreJointsScaleTracks(bool on) { SetFlag(kFlagIgnoreJointsScaleTracks, on); }
    bool GetIgnoreJointsScaleTracks() const { return HasFlag(kFlagIgnoreJointsScaleTracks); }
    // While this is off, RunOneFrame returns at once: nothing is posed, and cursors and fades
    // stand still.
    void SetPlaybackEnabled(bool on) { SetFlag(kFlagPlaybackEnabled, on); }
    bool GetPlaybackEnabled() const { return HasFlag(kFlagPlaybackEnabled); }
    void SetObjectChannelIgnoreTranslationTrack(bool on) { SetFlag(kFlagObjectIgnoreTranslation, on); }
    bool GetObjectChannelIgnoreTranslationTrack() const { return HasFlag(kFlagObjectIgnoreTranslation); }
    void SetObjectChannelIgnoreRotationTrack(bool on) { SetFlag(kFlagObjectIgnoreRotation, on); }
    bool GetObjectChannelIgnoreRotationTrack() const { return HasFlag(kFlagObjectIgnoreRotation); }
    void SetObjectChannelIgnoreScaleTrack(bool on) { SetFlag(kFlagObjectIgnoreScale, on); }
    bool GetObjectChannelIgnoreScaleTrack() const { return HasFlag(kFlagObjectIgnoreScale); }
    void SetObjectChannelUseTranslationTrackIncrementalUpdates(bool on)
    {
        SetFlag(kFlagObjectIncrementalTranslation, on);
    }
    bool GetObjectChannelUseTranslationTrackIncrementalUpdates() const
    {
        return HasFlag(kFlagObjectIncrementalTranslation);
    }
    void SetObjectChannelUseTranslationTrackFullPlaybackLevels(bool on)
    {
        SetFlag(kFlagObjectFullLevelTranslation, on);
    }
    bool GetObjectChannelUseTranslationTrackFullPlaybackLevels() const
    {
        return HasFlag(kFlagObjectFullLevelTranslation);
    }

    // Throttling needs the maximum interval to exceed the minimum by more than kEpsilon; otherwise
    // each frame is a full update.
    void SetMinUpdateInterval(float v) { fMinUpdateInterval = v; }
    float GetMinUpdateInterval() const { return fMinUpdateInterval; }
    void SetMaxUpdateInterval(float v) { fMaxUpdateInterval = v; }
    float GetMaxUpdateInterval() const { return fMaxUpdateInterval; }
    // The screen size from which the minimum interval applies, hence the larger of the two sizes
    // when throttling is set up.
    void SetMinUpdateIntervalScreenSize(float v) { fMinUpdateIntervalScreenSize = v; }
    float GetMinUpdateIntervalScreenSize() const { return fMinUpdateIntervalScreenSize; }
    void SetMaxUpdateIntervalScreenSize(float v) { fMaxUpdateIntervalScreenSize = v; }
    float GetMaxUpdateIntervalScreenSize() const { return fMaxUpdateIntervalScreenSize; }

    // The frame of the animation; the camera is the one the scene is drawn
    // from (null for none). Always true.
    bool RunOneFrame(float dt, Object const *camera, bool force);
    // The same frame once the object's screen size is known (negative: no
    // camera, so no throttling).
    bool RunOneFrameAtScreenSize(float dt, float screenSize, bool force);
    // The interval between full updates for an object of that screen size.
    float ComputeRequiredUpdateInterval(float screenSize) const;

    bool Load(File &file, unsigned char version);
    bool Save(File &file) const;
    bool SearchReferencedResources(Resource::Type filter, ResourceRefList &refs, bool onlyModified) const;
    bool Copy(AnimController const *other);
    // Nothing is reset: bank, layers and settings stay as they are.
    bool Reinit() { return true; }

    // Blending of per-layer keys: a plain sum, a level-weighted average,
    // and a chain of spherical interpolations by each key's share.
    static Vector3 ComputeFinalTranslationFullLevels(uint8_t n, JointTBlendKey const *keys);
    // Needs levels with a sum other than zero when n is not 0; the frame methods get this from
    // TakesPart.
    static Vector3 ComputeFinalTranslation(uint8_t n, JointTBlendKey const *keys);
    static Vector3 ComputeFinalScale(uint8_t n, JointSBlendKey const *keys);
    static Quaternion ComputeFinalRotation(uint8_t n, JointRBlendKey const *keys);

    bool RunOneFrame_Object(float dt, bool force);
    bool RunOneFrame_Joints(float dt, bool force);
    void UpdateCursors(float dt);

private:
    struct BlendLayer
    {
        // 0x1 | 0x4 | 0x8: moving forward, skipping joints the clip does not animate, and dropping
        // out at the end of a once mode. The finished bit is clear.
        uint8_t iFlags = 0x0D;
        PlaybackMode ePlaybackMode = kPlaybackModeLoop;
        BlendMode eBlendMode = kPlaybackBlendModeDefault;
        uint32_t iClip = 0;
        float fCursor = 1.0f;
        // Key frames per unit of time: a dt of 0.5 moves the cursor by 30.
        float fSpeed = 60.0f;
        float fLevel = 0.0f;
        float fTargetLevel = 0.0f;
        // Change of fLevel per unit of time; zero means that no fade is running.
        float fLevelSpeed = 0.0f;
        uint32_t iKeyFrameBegin = 0;
        uint32_t iKeyFrameEnd = 1;
        float fSkeletonScale = 1.0f;
        // Position of the object's translation track at the last sample or reset. Incremental
        // updates apply the difference from it, so each jump of the cursor must renew it.
        Vector3 vLastTranslation = Vector3(0.0f, 0.0f, 0.0f);
        // Movement across a loop wrap, waiting for the next object update, which applies and
        // clears it.
        Vector3 vLastTranslationDelta = Vector3(0.0f, 0.0f, 0.0f);
    };

    static BlendLayer MakeLayer(uint8_t index);
    // An index out of range reads layer 0, so the getters return its values where the setters
    // would ignore the call.
    BlendLayer const &Layer(uint8_t layer) const { return aLayers[layer < kLayerCount ? layer : 0]; }
    void SetLayerFlag(uint8_t layer, uint8_t flag, bool on);
    void SetFlag(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }
    bool HasFlag(uint32_t flag) const { return (iFlags & flag) != 0; }
    bool TakesPart(uint8_t layer) const;
    AnimTrack const *SelectTrack(AnimChannel const *channel, uint32_t type, float dt, uint8_t layer) const;
    AnimTrack const *GetObjectTranslationTrack(uint8_t layer) const;
    void ComputeObjectLayerLastTranslationDelta(uint8_t layer, float from, float to, bool accumulate);
    void ResetObjectLayerLastTranslation(uint8_t layer);
    void ResetObjectLayerLastTranslationDelta(uint8_t layer);

    Object *pObject = nullptr;
    // Holds a counted reference; assign it only through SetAnimBank so that the counts stay
    // balanced.
    AnimBank *pBank = nullptr;
    uint32_t iFlags = kFlagPlaybackEnabled;
    uint32_t iPending = 0;
    BlendLayer aLayers[kLayerCount] = {MakeLayer(0), MakeLayer(1), MakeLayer(2), MakeLayer(3),
                                       MakeLayer(4), MakeLayer(5), MakeLayer(6), MakeLayer(7)};
    // Derived from the name below by SetObjectChannel; 0 is taken as no channel when looking for
    // the translation track.
    uint32_t iObjectChannelID = 0;
    String sObjectChannelName;
    // Starts far above the usual intervals, so the first frame gets a full update even for a small
    // object.
    float fTimeSinceUpdate = 9999.0f;
    float fMinUpdateInterval = 0.0f;
    float fMaxUpdateInterval = 0.1f;
    // With both sizes at 0, any measured size gets the minimum interval of 0, so nothing is held
    // back until they are raised.
    float fMinUpdateIntervalScreenSize = 0.0f;
    float fMaxUpdateIntervalScreenSize = 0.0f;
};

} // namespace Tovarin::EngineCore
