/*
 * Animates one object from the clips of its bank, frame by frame. RunOneFrame measures the
 * object's screen size when that matters, and RunOneFrameAtScreenSize decides whether this frame
 * gets a full update. A full update samples each participating layer at its cursor, blends the
 * keys, writes the object transform and then the skeleton joints, and only afterwards lets
 * UpdateCursors advance cursors and levels. A held-back frame runs UpdateCursors alone, so
 * playback keeps time while the pose rests. Layers, flags and the pending bit are the state shared
 * by the setters and these steps.
 */
#include "object/controllers/AnimController.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Crc32.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "kernel/Kernel.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Compared in SelectTrack with the number of key frames the cursor covers in one frame.
constexpr float kAnimControllerBakedStep = 0.99f;
constexpr float kAnimControllerMinFrameTime = 0.016666668f;
// Bit of iPending that ChangeClip sets. It bypasses the throttle and the visibility test for one
// frame, and the full update then clears it.
constexpr uint32_t kAnimControllerPendingFullUpdate = 0x1;
// The five object channel flags together: 0x08 | 0x10 | 0x20 | 0x40 | 0x80 = 0xF8. A new object
// channel flag outside these bits would not be cleared by Load for old versions.
constexpr uint32_t kAnimControllerObjectFlags = 0xF8;

} // namespace

// Layer 0 starts at full level and the others at zero, so a fresh controller plays layer 0 alone
// until another level is raised. The target equals the level, so no fade is under way.
AnimController::BlendLayer AnimController::MakeLayer(uint8_t index)
{
    BlendLayer layer;
    layer.fLevel = index == 0 ? 1.0f : 0.0f;
    layer.fTargetLevel = layer.fLevel;
    return layer;
}

// Takes the whole playback state, including the object pointer, cursors and fades, where Copy
// takes only the bank, channel and settings.
AnimController &AnimController::operator=(AnimController const &other)
{
    if (this == &other)
        return *this;
    pObject = other.pObject;
    // Must come before the layers are copied: a change of bank rewrites the range and cursor of
    // layer 0, and the copy below then puts the other controller's values in place.
    SetAnimBank(other.pBank);
    iFlags = other.iFlags;
    iPending = other.iPending;
    for (uint8_t i = 0; i < kLayerCount; ++i)
        aLayers[i] = other.aLayers[i];
    iObjectChannelID = other.iObjectChannelID;
    sObjectChannelName = other.sObjectChannelName;
    fTimeSinceUpdate = other.fTimeSinceUpdate;
    fMinUpdateInterval = other.fMinUpdateInterval;
    fMaxUpdateInterval = other.fMaxUpdateInterval;
    fMinUpdateIntervalScreenSize = other.fMinUpdateIntervalScreenSize;
    fMaxUpdateIntervalScreenSize = other.fMaxUpdateIntervalScreenSize;
    return *this;
}

AnimController::~AnimController()
{
    if (pBank != nullptr)
        pBank->Release();
}

// Swaps the counted reference to the bank; null just drops the current one. Layer 0 then gets the
// key frame range of the bank's first clip, with its cursor at the start, while its clip id and
// the other layers stay as they were.
void AnimController::SetAnimBank(AnimBank *bank)
{
    // Besides saving work, this keeps the Release below from dropping the reference to the very
    // bank that is about to be kept.
    if (bank == pBank)
        return;
    if (pBank != nullptr)
        pBank->Release();
    pBank = bank;
    if (pBank == nullptr)
        return;
    pBank->AddRef();
    AnimClip const *first = pBank->GetClipAt(0);
    if (first != nullptr) {
        aLayers[0].iKeyFrameBegin = first->GetKeyFrameRangeMin();
        aLayers[0].iKeyFrameEnd = first->GetKeyFrameRangeMax();
        aLayers[0].fCursor = float(aLayers[0].iKeyFrameBegin);
    }
}

// Keeps the name and its id in step. RunOneFrame_Object tests the name for emptiness but looks the
// channel up by id, so neither may change without the other.
void AnimController::SetObjectChannel(String const &name)
{
    sObjectChannelName = name;
    iObjectChannelID = AnimChannel::ComputeID(name);
}

void AnimController::SetLayerFlag(uint8_t layer, uint8_t flag, bool on)
{
    if (layer >= kLayerCount)
        return;
    uint8_t &flags = aLayers[layer].iFlags;
    flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag);
}

// Switches a layer to another clip, rewinds it to the clip's first key frame and asks for a full
// update. Asking for the clip already set does nothing, so it does not restart playback;
// SetPlaybackCursor does that.
void AnimController::ChangeClip(uint8_t layer, uint32_t clip)
{
    if (layer >= kLayerCount || aLayers[layer].iClip == clip)
        return;
    BlendLayer &l = aLayers[layer];
    // Set before the resets below, which find the translation track through the layer's clip id.
    // An id the bank does not know is kept too, with the old range and cursor, and TakesPart then
    // leaves the layer out.
    l.iClip = clip;
    l.iFlags = uint8_t((l.iFlags | kLayerFlagMirrorForward) & ~kLayerFlagFinished);
    AnimClip const *stored = pBank != nullptr ? pBank->GetClip(clip) : nullptr;
    if (stored != nullptr) {
        l.iKeyFrameBegin = stored->GetKeyFrameRangeMin();
        l.iKeyFrameEnd = stored->GetKeyFrameRangeMax();
        l.fCursor = float(l.iKeyFrameBegin);
        // The reference translation is taken at the new cursor, so the first incremental step is
        // measured from the start of the new clip and not from where the old one stood. Movement
        // carried over from a loop of the old clip is dropped.
        if (HasFlag(kFlagObjectIncrementalTranslation)) {
            ResetObjectLayerLastTranslation(layer);
            ResetObjectLayerLastTranslationDelta(layer);
        }
    }
    iPending |= kAnimControllerPendingFullUpdate;
}

// Moves the cursor without clamping it to the key frame range, and lets a finished layer take part
// again.
void AnimController::SetPlaybackCursor(uint8_t layer, float cursor)
{
    if (layer >= kLayerCount)
        return;
    aLayers[layer].fCursor = cursor;
    aLayers[layer].iFlags = uint8_t(aLayers[layer].iFlags & ~kLayerFlagFinished);
    // Without a new reference position, the jump of the cursor would be applied to the object as
    // movement.
    if (HasFlag(kFlagObjectIncrementalTranslation))
        ResetObjectLayerLastTranslation(layer);
}

void AnimController::ChangePlaybackSpeed(uint8_t layer, float speed)
{
    if (layer < kLayerCount)
        aLayers[layer].fSpeed = speed;
}

// Fades a layer to a level clamped to 0..1. The speed is the remaining distance over blendTime:
// from 0 to 1 in 0.5 gives 2 per unit of time, so a step of 0.1 adds 0.2. UpdateCursors carries
// the fade out.
void AnimController::ChangePlaybackLevel(uint8_t layer, float level, float blendTime)
{
    if (layer >= kLayerCount)
        return;
    BlendLayer &l = aLayers[layer];
    // The negated comparisons send a NaN level to 0, where plain ones would let it through.
    float const clamped = !(level > 0.0f) ? 0.0f : (!(level < 1.0f) ? 1.0f : level);
    // Covers zero and negative times as well, sets the level at once and avoids dividing by a tiny
    // number.
    if (blendTime < Math::kEpsilon) {
        l.fLevel = clamped;
        l.fTargetLevel = clamped;
        l.fLevelSpeed = 0.0f;
        return;
    }
    l.fTargetLevel = clamped;
    l.fLevelSpeed = (clamped - l.fLevel) / blendTime;
}

// Pulls the cursor up when it lies before the new first frame. The end frame is not consulted, so
// callers must keep begin and end in order themselves.
void AnimController::ChangePlaybackKeyFrameBegin(uint8_t layer, uint32_t frame)
{
    if (layer >= kLayerCount)
        return;
    aLayers[layer].iKeyFrameBegin = frame;
    if (aLayers[layer].fCursor < float(frame))
        aLayers[layer].fCursor = float(frame);
}

void AnimController::ChangePlaybackKeyFrameEnd(uint8_t layer, uint32_t frame)
{
    if (layer >= kLayerCount)
        return;
    aLayers[layer].iKeyFrameEnd = frame;
    if (aLayers[layer].fCursor > float(frame))
        aLayers[layer].fCursor = float(frame);
}

// Clearing the finished bit lets a layer that had stopped at its end play again in the new mode;
// the cursor stays where it is.
void AnimController::ChangePlaybackMode(uint8_t layer, PlaybackMode mode)
{
    if (layer >= kLayerCount)
        return;
    aLayers[layer].ePlaybackMode = mode;
    aLayers[layer].iFlags = uint8_t(aLayers[layer].iFlags & ~kLayerFlagFinished);
}

void AnimController::ChangeBlendMode(uint8_t layer, BlendMode mode)
{
    if (layer < kLayerCount)
        aLayers[layer].eBlendMode = mode;
}

void AnimController::ChangeSkeletonScale(uint8_t layer, float scale)
{
    if (layer < kLayerCount)
        aLayers[layer].fSkeletonScale = scale;
}

float AnimController::ComputeRequiredUpdateInterval(float s) const
{
    // Tested first, so when both sizes are 0, as by default, each size from 0 up gets the minimum
    // interval.
    if (s >= fMinUpdateIntervalScreenSize)
        return fMinUpdateInterval;
    if (s <= fMaxUpdateIntervalScreenSize)
        return fMaxUpdateInterval;
    float const share = (s - fMaxUpdateIntervalScreenSize) *
                        Math::InvIfNotNull(fMinUpdateIntervalScreenSize - fMaxUpdateIntervalScreenSize);
    return fMinUpdateInterval + (1.0f - share) * (fMaxUpdateInterval - fMinUpdateInterval);
}

bool AnimController::RunOneFrame(float dt, Object const *camera, bool force)
{
    // The object's size on screen is measured only when the throttle could
    // hold the update back; a negative size turns the throttle off.
    float screenSize = -1.0f;
    ObjectCameraAttributes const *eye = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (eye != nullptr && pObject != nullptr && !force &&
        (iPending & kAnimControllerPendingFullUpdate) == 0 &&
        fMaxUpdateInterval > fMinUpdateInterval + Math::kEpsilon)
        screenSize = eye->ComputeScreenSize(pObject->GetBoundingBox());
    return RunOneFrameAtScreenSize(dt, screenSize, force);
}

bool AnimController::RunOneFrameAtScreenSize(float dt, float screenSize, bool force)
{
    if (!HasFlag(kFlagPlaybackEnabled) || pBank == nullptr || pObject == nullptr)
        return true;
    // Scaled once here, so the throttle clock, the fades and the cursors all run on the scene's
    // animation time.
    if (pObject->GetScene() != nullptr)
        dt *= pObject->GetScene()->GetAnimationsFrameTimeFactor();
    bool const update = force || (iPending & kAnimControllerPendingFullUpdate) != 0;
    if (!update && screenSize >= 0.0f && fMaxUpdateInterval > fMinUpdateInterval + Math::kEpsilon) {
        fTimeSinceUpdate += dt;
        // The cursors still advance on a frame that is held back; otherwise a throttled object
        // would play in slow motion.
        if (ComputeRequiredUpdateInterval(screenSize) > fTimeSinceUpdate) {
            UpdateCursors(dt);
            return true;
        }
    }
    // The pose is taken before the cursors move, so a new clip or a freshly set cursor is shown at
    // its exact starting frame. Loop movement that UpdateCursors stores is picked up by
    // RunOneFrame_Object on the next full update.
    RunOneFrame_Object(dt, update);
    RunOneFrame_Joints(dt, update);
    fTimeSinceUpdate = 0.0f;
    iPending &= ~kAnimControllerPendingFullUpdate;
    UpdateCursors(dt);
    return true;
}

// Advances fades and cursors by dt, handling each playback mode's end. Cursors are in key frames
// and speeds in key frames per unit of dt.
void AnimController::UpdateCursors(float dt)
{
    bool const incremental = HasFlag(kFlagObjectIncrementalTranslation);
    for (uint8_t i = 0; i < kLayerCount; ++i) {
        BlendLayer &l = aLayers[i];
        if (std::fabs(l.fLevelSpeed) > 0.0f) {
            float const step = l.fLevelSpeed * dt;
            // Snaps to the target when the step would reach or pass it, so the level cannot
            // overshoot and the fade ends with a speed of exactly zero.
            if (std::fabs(step) >= std::fabs(l.fTargetLevel - l.fLevel)) {
                l.fLevel = l.fTargetLevel;
                l.fLevelSpeed = 0.0f;
            } else {
                l.fLevel += step;
            }
        }
        float const b = float(l.iKeyFrameBegin);
        float const e = float(l.iKeyFrameEnd);
        float const old = l.fCursor;
        // Decides what a play-once layer does at its end: with the ignore flag it is marked
        // finished and drops out of the blend, without it the layer goes on holding its last
        // frame.
        uint8_t const finishRule =
            (l.iFlags & kLayerFlagIgnoreIfCursorOutOfRange) != 0 ? kLayerFlagFinished : 0;
        switch (l.ePlaybackMode) {
        case kPlaybackModeOnce:
            // The exact comparison works because fmin below clamps the cursor to e itself. The
            // finished bit is set only on the call after the cursor got there, which leaves a full
            // update in between the chance to pose the last frame.
            if (l.fCursor == e)
                l.iFlags = uint8_t((l.iFlags & ~kLayerFlagFinished) | finishRule);
            else
                l.fCursor = std::fmin(l.fCursor + dt * l.fSpeed, e);
            break;
        case kPlaybackModeOnceReversed:
            if (l.fCursor == b)
                l.iFlags = uint8_t((l.iFlags & ~kLayerFlagFinished) | finishRule);
            else
                l.fCursor = std::fmax(l.fCursor - dt * l.fSpeed, b);
            break;
        case kPlaybackModeLoop:
            l.fCursor += dt * l.fSpeed;
            if (l.fCursor >= e) {
                // Keeps the overshoot, so the loop runs evenly: with a range of 0 to 30, a cursor
                // of 30.5 becomes 0.5.
                l.fCursor = l.fCursor - e + b;
                if (incremental) {
                    // The wrap splits the step in two: old to e replaces the stored delta, b to
                    // the new cursor is added to it. If the track goes from 0 to 10 over frames 0
                    // to 30 and the cursor from 27 to 3, that is 1 + 1 = 2, where subtracting the
                    // positions would give 1 - 9 = -8.
                    ComputeObjectLayerLastTranslationDelta(i, old, e, false);
                    ComputeObjectLayerLastTranslationDelta(i, b, l.fCursor, true);
                    // Runs after the wrap so that the reference is the position at the new cursor;
                    // the next sample there then adds only the stored delta.
                    ResetObjectLayerLastTranslation(i);
                }
            }
            break;
        case kPlaybackModeLoopReversed:
            l.fCursor -= dt * l.fSpeed;
            if (l.fCursor <= b) {
                // The same carry-over in reverse: with a range of 0 to 30, a cursor of -0.5
                // becomes 29.5.
                l.fCursor = e - (b - l.fCursor);
                if (incremental) {
                    ComputeObjectLayerLastTranslationDelta(i, old, b, false);
                    ComputeObjectLayerLastTranslationDelta(i, e, l.fCursor, true);
                    ResetObjectLayerLastTranslation(i);
                }
            }
            break;
        case kPlaybackModeLoopMirrored:
            if ((l.iFlags & kLayerFlagMirrorForward) != 0) {
                l.fCursor += dt * l.fSpeed;
                if (l.fCursor >= e) {
                    l.iFlags = uint8_t(l.iFlags & ~kLayerFlagMirrorForward);
                    // Reflects the overshoot and turns around: with an end of 30, a cursor of 30.5
                    // becomes 29.5 and the next step goes backwards.
                    l.fCursor = e - (l.fCursor - e);
                    if (incremental)
                        ResetObjectLayerLastTranslation(i);
                }
            } else {
                l.fCursor -= dt * l.fSpeed;
                if (l.fCursor <= b) {
                    l.iFlags = uint8_t(l.iFlags | kLayerFlagMirrorForward);
                    l.fCursor = b + (b - l.fCursor);
                    if (incremental)
                        ResetObjectLayerLastTranslation(i);
                }
            }
            break;
        default:
            break;
        }
    }
}

// Gives null when no object channel is set or the layer's clip has no such channel, which turns
// the three delta helpers below into no-ops. It does not check the layer index, so callers must
// pass one below kLayerCount.
AnimTrack const *AnimController::GetObjectTranslationTrack(uint8_t layer) const
{
    if (iObjectChannelID == 0 || pBank == nullptr)
        return nullptr;
    AnimClip const *clip = pBank->GetClip(aLayers[layer].iClip);
    AnimChannel const *channel = clip != nullptr ? clip->GetChannel(iObjectChannelID) : nullptr;
    return channel != nullptr ? channel->GetTrack(AnimTrack::kTrackTypeTranslation, false) : nullptr;
}

// Stores how far the object's translation track moves between two cursors, either replacing the
// stored delta or adding to it.
void AnimController::ComputeObjectLayerLastTranslationDelta(uint8_t layer, float from, float to,
                                                            bool accumulate)
{
    AnimTrack const *track = GetObjectTranslationTrack(layer);
    if (track == nullptr)
        return;
    Vector3 a(0.0f, 0.0f, 0.0f);
    Vector3 b(0.0f, 0.0f, 0.0f);
    track->Evaluate(from, a);
    track->Evaluate(to, b);
    Vector3 const d = b - a;
    aLayers[layer].vLastTranslationDelta = accumulate ? aLayers[layer].vLastTranslationDelta + d : d;
}

void AnimController::ResetObjectLayerLastTranslation(uint8_t layer)
{
    AnimTrack const *track = GetObjectTranslationTrack(layer);
    if (track != nullptr)
        track->Evaluate(aLayers[layer].fCursor, aLayers[layer].vLastTranslation);
}

void AnimController::ResetObjectLayerLastTranslationDelta(uint8_t layer)
{
    if (GetObjectTranslationTrack(layer) != nullptr)
        aLayers[layer].vLastTranslationDelta = Vector3(0.0f, 0.0f, 0.0f);
}

// Gate for both update passes, which use the layer's clip without a null check once this is true.
// It also keeps levels below kEpsilon out, so the sum of levels that the blends divide by is not
// zero.
bool AnimController::TakesPart(uint8_t layer) const
{
    BlendLayer const &l = aLayers[layer];
    if ((l.iFlags & kLayerFlagFinished) != 0 || l.fLevel < Math::kEpsilon || pBank == nullptr)
        return false;
    AnimClip const *clip = pBank->GetClip(l.iClip);
    return clip != nullptr && clip->HasChannels();
}

// Asks for the baked track when a frame advances by more than 0.99 key frames. At speed 30 a dt of
// 0.02 covers 0.6 and does not, a dt of 0.04 covers 1.2 and does. The floor on dt keeps very short
// frames from changing the choice, so at the default speed of 60 it is the baked one at any dt.
AnimTrack const *AnimController::SelectTrack(AnimChannel const *channel, uint32_t type, float dt,
                                             uint8_t layer) const
{
    bool const baked =
        std::fmax(dt, kAnimControllerMinFrameTime) * aLayers[layer].fSpeed > kAnimControllerBakedStep;
    return channel->GetTrack(AnimTrack::Type(type), baked);
}

namespace {

// False means that the layer has no key to offer for this track, and the caller then adds none. A
// constant track is read from its first key, whatever the cursor.
template <class T> bool AnimControllerSample(AnimTrack const *track, float cursor, T &out)
{
    if (track == nullptr)
        return false;
    if (track->IsConstant()) {
        track->GetKeyValueAt(0, out);
        return true;
    }
    return track->EvaluateInternal(cursor, out);
}

} // namespace

Vector3 AnimController::ComputeFinalTranslationFullLevels(uint8_t n, JointTBlendKey const *keys)
{
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (uint8_t i = 0; i < n; ++i)
        sum = sum + keys[i].vTranslation;
    return sum;
}

// Normalises by the sum of the levels, so they need not add up to 1: levels 1 and 0.5 weigh 2/3
// and 1/3. The sum must not be zero when n is not.
Vector3 AnimController::ComputeFinalTranslation(uint8_t n, JointTBlendKey const *keys)
{
    float total = 0.0f;
    for (uint8_t i = 0; i < n; ++i)
        total += keys[i].fLevel;
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (uint8_t i = 0; i < n; ++i)
        sum = sum + keys[i].vTranslation * (keys[i].fLevel / total);
    return sum;
}

// Repacks the keys to reuse the translation average. The count is capped at kLayerCount, the size
// of the local array.
Vector3 AnimController::ComputeFinalScale(uint8_t n, JointSBlendKey const *keys)
{
    JointTBlendKey same[kLayerCount];
    for (uint8_t i = 0; i < n && i < kLayerCount; ++i)
        same[i] = {keys[i].fLevel, keys[i].vValue};
    return ComputeFinalTranslation(n < kLayerCount ? n : kLayerCount, same);
}

// Starts from the first key and turns towards each following one by its level over the total. With
// levels 0.25 and 0.75, the result lies three quarters of the way to the second key. No keys give
// the identity.
Quaternion AnimController::ComputeFinalRotation(uint8_t n, JointRBlendKey const *keys)
{
    if (n == 0)
        return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    float total = 0.0f;
    for (uint8_t i = 0; i < n; ++i)
        total += keys[i].fLevel;
    Quaternion r = keys[0].qRotation;
    for (uint8_t i = 1; i < n; ++i) {
        float const t = keys[i].fLevel / total;
        Quaternion q = keys[i].qRotation;
        float dot = r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w;
        // A quaternion and its negation are the same rotation; flipping the sign makes the
        // interpolation take the shorter arc.
        if (dot < 0.0f) {
            q = Quaternion(-q.x, -q.y, -q.z, -q.w);
            dot = -dot;
        }
        float wa = 1.0f - t;
        float wb = t;
        // For nearly equal rotations sin(theta) approaches zero, so the plain linear weights are
        // kept. This also keeps a dot product rounded slightly above 1 away from acos.
        if (1.0f - dot > Math::kEpsilon) {
            float const theta = std::acos(dot);
            float const inv = 1.0f / std::sin(theta);
            wa = std::sin((1.0f - t) * theta) * inv;
            wb = std::sin(t * theta) * inv;
        }
        r = Quaternion(wa * r.x + wb * q.x, wa * r.y + wb * q.y, wa * r.z + wb * q.z, wa * r.w + wb * q.w);
    }
    return r;
}

// Blends the object channel of the participating layers into the object's transform in parent
// space. Translation, rotation and scale are counted separately, so a part without any key leaves
// that part of the transform alone. Returns whether some layer had the channel with tracks.
bool AnimController::RunOneFrame_Object(float dt, bool)
{
    if (sObjectChannelName.IsEmpty() || pObject == nullptr || pBank == nullptr)
        return false;
    JointTBlendKey translations[kLayerCount];
    JointRBlendKey rotations[kLayerCount];
    JointSBlendKey scales[kLayerCount];
    uint8_t nt = 0;
    uint8_t nr = 0;
    uint8_t ns = 0;
    bool found = false;
    bool const incremental = HasFlag(kFlagObjectIncrementalTranslation);
    for (uint8_t i = 0; i < kLayerCount; ++i) {
        if (!TakesPart(i))
            continue;
        BlendLayer &l = aLayers[i];
        AnimChannel const *channel = pBank->GetClip(l.iClip)->GetChannel(iObjectChannelID);
        if (channel == nullptr || !channel->HasTracks())
            continue;
        found = true;
        Vector3 v;
        if (!HasFlag(kFlagObjectIgnoreTranslation) &&
            AnimControllerSample(SelectTrack(channel, AnimTrack::kTrackTypeTranslation, dt, i), l.fCursor,
                                 v)) {
            Vector3 key = v;
            if (incremental) {
                // Movement since the last sample plus what a loop wrap stored. The stored delta is
                // cleared right after use, or it would be applied again on the next update.
                key = (v - l.vLastTranslation) + l.vLastTranslationDelta;
                l.vLastTranslation = v;
                l.vLastTranslationDelta = Vector3(0.0f, 0.0f, 0.0f);
            }
            translations[nt++] = {l.fLevel, key};
        }
        Quaternion q;
        if (!HasFlag(kFlagObjectIgnoreRotation) &&
            AnimControllerSample(SelectTrack(channel, AnimTrack::kTrackTypeRotation, dt, i), l.fCursor, q))
            rotations[nr++] = {l.fLevel, q};
        if (!HasFlag(kFlagObjectIgnoreScale) &&
            AnimControllerSample(SelectTrack(channel, AnimTrack::kTrackTypeScale, dt, i), l.fCursor, v))
            scales[ns++] = {l.fLevel, v};
    }
    Transform &transform = pObject->GetTransform();
    if (nt != 0) {
        // A single key is applied whole, whatever its level; levels only count between several
        // layers. The full-level flag adds the layers' translations without weights.
        Vector3 t = nt == 1 ? translations[0].vTranslation
                            : (HasFlag(kFlagObjectFullLevelTranslation)
                                   ? ComputeFinalTranslationFullLevels(nt, translations)
                                   : ComputeFinalTranslation(nt, translations));
        // The step is in the object's own axes, so it is turned by the current rotation and added
        // to the current position. The rotation is read here before this frame's rotation is
        // written below.
        if (incremental) {
            Quaternion const local = transform.GetRotation(Transform::kSpaceParent);
            t = transform.GetTranslation(Transform::kSpaceParent) + local.TransformVector(t);
        }
        transform.SetTranslation(t, Transform::kSpaceParent);
    }
    if (nr != 0)
        transform.SetRotation(nr == 1 ? rotations[0].qRotation : ComputeFinalRotation(nr, rotations),
                              Transform::kSpaceParent);
    if (ns != 0)
        transform.SetScale(ns == 1 ? scales[0].vValue : ComputeFinalScale(ns, scales));
    return found;
}

// Poses the skeleton of the object's mesh instance from the participating layers. Returns true
// only when at least one joint was written.
bool AnimController::RunOneFrame_Joints(float dt, bool force)
{
    if (pObject == nullptr || pBank == nullptr || !pObject->IsKindOf(Object::kTypeShape))
        return false;
    ObjectShapeAttributes const *shape = pObject->GetShapeAttributes();
    GFXMeshInstance *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance == nullptr)
        return false;
    // Meshes nobody has drawn for a second keep their pose unless asked.
    if (!force && !HasFlag(kFlagUpdateJointsEvenIfNotVisible) && instance->GetLastRenderingTimeDelta() > 1.0f)
        return false;
    GFXSkinningData *skinning = instance->GetMesh() != nullptr ? instance->GetSkinningData() : nullptr;
    GFXSkeleton const *skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr)
        return false;

    // Nothing may return between this and the Unlock below.
    skinning->Lock(GFXSkinningData::kLockModeWrite);
    uint8_t layers[kLayerCount];
    AnimClip const *clips[kLayerCount];
    uint8_t layerCount = 0;
    for (uint8_t i = 0; i < kLayerCount; ++i)
        if (TakesPart(i)) {
            clips[layerCount] = pBank->GetClip(aLayers[i].iClip);
            layers[layerCount++] = i;
        }
    bool const ignoreScale = HasFlag(kFlagIgnoreJointsScaleTracks);
    bool written = false;
    // The smaller of the two counts keeps the index valid for both the skeleton and the skinning
    // data.
    uint32_t const jointCount =
        std::min(uint32_t(skeleton->GetJointsCount()), uint32_t(skinning->GetJointsCount()));
    // The counter is wider than the joint index, so it could not wrap around before reaching a
    // count of 256. With no participating layer the loop does not run and the pose stays.
    for (uint32_t jj = 0; jj < jointCount && layerCount != 0; ++jj) {
        unsigned char const j = (unsigned char)jj;
        uint32_t const id = skeleton->GetJointAt(j);
        Vector3 const &restTranslation = skeleton->GetJointRelativeTranslationAt(j);
        Quaternion const &restRotation = skeleton->GetJointRelativeRotationAt(j);
        Vector3 const &restScale = skeleton->GetJointRelativeScaleAt(j);
        JointTBlendKey translations[kLayerCount];
        JointTBlendKey translationDeltas[kLayerCount];
        JointRBlendKey rotations[kLayerCount];
        JointSBlendKey scales[kLayerCount];
        JointSBlendKey scaleDeltas[kLayerCount];
        uint8_t nt = 0, ntd = 0, nr = 0, ns = 0, nsd = 0;
        bool touched = false;
        for (uint8_t k = 0; k < layerCount; ++k) {
            uint8_t const i = layers[k];
            BlendLayer const &l = aLayers[i];
            AnimChannel const *channel = clips[k]->GetChannel(id);
            // With the flag, a layer says nothing about joints its clip does not animate. Without
            // it, the layer goes on with the rest pose and pulls the joint towards it.
            if (channel == nullptr && (l.iFlags & kLayerFlagIgnoreNotAnimatedChannels) != 0)
                continue;
            touched = true;
            bool const additive = l.eBlendMode == kPlaybackBlendModeAdditive;

            Vector3 t = restTranslation;
            Vector3 value;
            if (channel != nullptr &&
                AnimControllerSample(SelectTrack(channel, AnimTrack::kTrackTypeTranslation, dt, i), l.fCursor,
                                     value))
                t = l.fSkeletonScale != 1.0f ? value * l.fSkeletonScale : value;
            // Additive layers contribute their difference from the rest pose, added by level after
            // the blend: a rest of 1, a sample of 1.5 and a level of 0.5 add 0.25.
            if (additive)
                translationDeltas[ntd++] = {l.fLevel, t - restTranslation};
            else
                translations[nt++] = {l.fLevel, t};

            // Additive layers give no rotation, so a joint reached by them alone is set to its
            // rest rotation.
            if (!additive) {
                Quaternion q = restRotation;
                AnimTrack const *track =
                    channel != nullptr ? SelectTrack(channel, AnimTrack::kTrackTypeRotation, dt, i) : nullptr;
                Quaternion sample;
                if (track != nullptr && track->Evaluate(l.fCursor, sample))
                    q = sample;
                rotations[nr++] = {l.fLevel, q};
            }

            // When scale tracks are ignored no scale key is gathered, and the joint gets its rest
            // scale below.
            if (!ignoreScale) {
                Vector3 sc = restScale;
                AnimTrack const *track =
                    channel != nullptr ? SelectTrack(channel, AnimTrack::kTrackTypeScale, dt, i) : nullptr;
                if (track != nullptr && track->Evaluate(l.fCursor, value))
                    sc = value;
                if (additive)
                    scaleDeltas[nsd++] = {l.fLevel, sc - restScale};
                else
                    scales[ns++] = {l.fLevel, sc};
            }
        }
        // A joint that each layer skipped keeps the pose it had; it is not put back to rest.
        if (!touched)
            continue;
        Vector3 t =
            nt == 0 ? restTranslation
                    : (nt == 1 ? translations[0].vTranslation : ComputeFinalTranslation(nt, translations));
        for (uint8_t k = 0; k < ntd; ++k)
            t += translationDeltas[k].vTranslation * translationDeltas[k].fLevel;
        Quaternion const q =
            nr == 0 ? restRotation : (nr == 1 ? rotations[0].qRotation : ComputeFinalRotation(nr, rotations));
        Vector3 sc = ns == 0 ? restScale : (ns == 1 ? scales[0].vValue : ComputeFinalScale(ns, scales));
        for (uint8_t k = 0; k < nsd; ++k)
            sc += scaleDeltas[k].vValue * scaleDeltas[k].fLevel;
        skinning->SetJointRelativeTranslationAt(j, t);
        skinning->SetJointRelativeRotationAt(j, q);
        skinning->SetJointRelativeScaleAt(j, sc);
        written = true;
    }
    skinning->Unlock();
    // The new pose can change the extent of the mesh, so the object's volumes must be computed
    // again.
    if (written)
        pObject->InvalidateBoundingVolumes(false);
    return written;
}

// Reads what Save writes, with gates for older versions. Returns false only when the section
// cannot be opened; a bank that cannot be found leaves the controller without one and still counts
// as success. The layers are not in the file.
bool AnimController::Load(File &file, unsigned char version)
{
    if (!file.BeginReadSection())
        return false;
    SetAnimBank(nullptr);
    String bankName;
    file >> bankName;
    if (version >= 30) {
        String channel;
        file >> channel;
        SetObjectChannel(channel);
    }
    if (version >= 37)
        file >> iFlags >> fMinUpdateInterval >> fMaxUpdateInterval >> fMinUpdateIntervalScreenSize >>
            fMaxUpdateIntervalScreenSize;
    // These adjustments must follow the reading of iFlags, which would overwrite them. Below
    // version 37 no flags are read, so they work on the value the controller already had.
    if (version < 41)
        iFlags |= kFlagIgnoreJointsScaleTracks;
    if (version < 49)
        iFlags |= kFlagPlaybackEnabled;
    if (version < 51)
        iFlags &= ~kAnimControllerObjectFlags;
    if (!bankName.IsEmpty() && !file.HasError()) {
        Kernel *kernel = Kernel::GetInstance();
        String fullName = kernel->GetPackName();
        fullName += bankName;
        ResourceFactory *factory = kernel->GetResourceFactory();
        Resource *bank =
            factory != nullptr ? factory->GetResource(Resource::kTypeAnimBank, fullName) : nullptr;
        if (bank != nullptr) {
            SetAnimBank(static_cast<AnimBank *>(bank));
            // SetAnimBank has taken its own reference by now, so the one from GetResource is given
            // back. Releasing first could destroy the bank before it is held.
            bank->Release();
        }
    }
    file.EndReadSection();
    return true;
}

// The fields must stay in the order in which Load reads them. Without a bank an empty name is
// written, for which Load looks up nothing.
bool AnimController::Save(File &file) const
{
    file.BeginWriteSection();
    file << (pBank != nullptr ? ObjectRecord::NameForSave(pBank->GetName()) : String());
    file << sObjectChannelName;
    file << iFlags << fMinUpdateInterval << fMaxUpdateInterval << fMinUpdateIntervalScreenSize
         << fMaxUpdateIntervalScreenSize;
    file.EndWriteSection();
    return true;
}

bool AnimController::SearchReferencedResources(Resource::Type filter, ResourceRefList &refs,
                                               bool onlyModified) const
{
    if (pBank == nullptr)
        return false;
    bool added = false;
    if ((filter == Resource::kTypeAnimBank || filter == Resource::kTypeAny) &&
        !(onlyModified && !pBank->HasBeenModified())) {
        added = refs.AddIfNotPresent(ResourceRef(Resource::kTypeAnimBank, pBank->GetName()));
    }
    // The bank's own search stands first so that it always runs; with the operands swapped, a
    // newly added bank would short-circuit it and its references would be missed.
    return pBank->SearchReferencedResources(filter, refs, onlyModified, true) || added;
}

// Takes the bank, object channel and settings but leaves the object pointer, layers, throttle
// clock and pending bit as they are. A change of bank still resets the range and cursor of layer 0
// through SetAnimBank.
bool AnimController::Copy(AnimController const *other)
{
    if (other == nullptr)
        return false;
    SetAnimBank(other->pBank);
    iObjectChannelID = other->iObjectChannelID;
    sObjectChannelName = other->sObjectChannelName;
    iFlags = other->iFlags;
    fMinUpdateInterval = other->fMinUpdateInterval;
    fMaxUpdateInterval = other->fMaxUpdateInterval;
    fMinUpdateIntervalScreenSize = other->fMinUpdateIntervalScreenSize;
    fMaxUpdateIntervalScreenSize = other->fMaxUpdateIntervalScreenSize;
    return true;
}

} // namespace Tovarin::EngineCore
