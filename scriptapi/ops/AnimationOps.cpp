/*
 * Gives scripts null-tolerant access to an object's animation controller and to the clips of its
 * bank. Calls fall into two groups: cursor and track-switch functions work on a controller already
 * in hand and dereference it, so callers first obtain one from GetController or GetLayerController
 * and test it for null. Clip queries start from the object instead and walk controller, bank, clip
 * and channel, stopping with null, an empty name or false at the first missing link. No state is
 * kept here; settings live in the controller.
 */
#include "scriptapi/ops/AnimationOps.h"

#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"

namespace Tovarin::EngineCore {

namespace {

// Bits of a channel's track mask.
constexpr uint8_t kAnimationOpsTrackMaskBits = 16;

} // namespace

AnimController *AnimationOps::GetController(Object const *object)
{
    return object != nullptr ? object->GetAnimController() : nullptr;
}

AnimController *AnimationOps::GetLayerController(Object const *object, uint8_t layer)
{
    // Null has two causes here, a layer out of range or no controller, and the caller cannot tell
    // them apart.
    return layer < AnimController::kLayerCount ? GetController(object) : nullptr;
}

void AnimationOps::SetPlaybackCursor(AnimController *controller, uint8_t layer, float cursor)
{
    if (layer < AnimController::kLayerCount)
        controller->SetPlaybackCursor(layer, cursor);
}

void AnimationOps::MatchPlaybackCursor(AnimController *controller, uint8_t layer, uint8_t other)
{
    // Both indices are checked before the read, so a bad source layer leaves the target layer's
    // cursor as it was.
    if (layer < AnimController::kLayerCount && other < AnimController::kLayerCount)
        controller->SetPlaybackCursor(layer, controller->GetPlaybackCursor(other));
}

void AnimationOps::SetObjectChannelUseTrack(AnimController *controller, uint8_t type, bool use)
{
    // The controller stores the opposite sense, ignore instead of use, so the flag is inverted on
    // the way in and again in GetObjectChannelUseTrack. The two must stay in step.
    switch (type) {
    case kTrackTypeTranslation:
        controller->SetObjectChannelIgnoreTranslationTrack(!use);
        break;
    case kTrackTypeRotation:
        controller->SetObjectChannelIgnoreRotationTrack(!use);
        break;
    case kTrackTypeScale:
        controller->SetObjectChannelIgnoreScaleTrack(!use);
        break;
    default:
        break;
    }
}

bool AnimationOps::GetObjectChannelUseTrack(AnimController const *controller, uint8_t type)
{
    switch (type) {
    case kTrackTypeTranslation:
        return !controller->GetObjectChannelIgnoreTranslationTrack();
    case kTrackTypeRotation:
        return !controller->GetObjectChannelIgnoreRotationTrack();
    case kTrackTypeScale:
        return !controller->GetObjectChannelIgnoreScaleTrack();
    default:
        return false;
    }
}

void AnimationOps::SetObjectChannelUseTrackIncrementalUpdates(AnimController *controller, uint8_t type,
                                                              bool use)
{
    if (type == kTrackTypeTranslation)
        controller->SetObjectChannelUseTranslationTrackIncrementalUpdates(use);
}

bool AnimationOps::GetObjectChannelUseTrackIncrementalUpdates(AnimController const *controller, uint8_t type)
{
    return type == kTrackTypeTranslation &&
           controller->GetObjectChannelUseTranslationTrackIncrementalUpdates();
}

void AnimationOps::SetObjectChannelUseTrackFullPlaybackLevels(AnimController *controller, uint8_t type,
                                                              bool use)
{
    if (type == kTrackTypeTranslation)
        controller->SetObjectChannelUseTranslationTrackFullPlaybackLevels(use);
}

bool AnimationOps::GetObjectChannelUseTrackFullPlaybackLevels(AnimController const *controller, uint8_t type)
{
    return type == kTrackTypeTranslation &&
           controller->GetObjectChannelUseTranslationTrackFullPlaybackLevels();
}

AnimClip *AnimationOps::GetClip(Object const *object, uint8_t clip)
{
    AnimController const *controller = GetController(object);
    AnimBank const *bank = controller != nullptr ? controller->GetAnimBank() : nullptr;
    return bank != nullptr ? bank->GetClip(clip) : nullptr;
}

AnimChannel const *AnimationOps::GetClipChannel(Object const *object, uint8_t clip, uint32_t channel)
{
    AnimClip *found = GetClip(object, clip);
    // The null test must come first, since the channel count is read from the clip.
    if (found == nullptr || channel >= found->GetChannelCount())
        return nullptr;
    return found->GetChannelAt(channel);
}

String AnimationOps::GetClipChannelName(Object const *object, uint8_t clip, uint32_t channel)
{
    AnimChannel const *found = GetClipChannel(object, clip, channel);
    // A missing channel and a channel with an empty name give the same answer.
    return found != nullptr ? found->GetName() : String();
}

bool AnimationOps::GetClipChannelHasTrack(Object const *object, uint8_t clip, uint32_t channel, uint8_t type)
{
    AnimChannel const *found = GetClipChannel(object, clip, channel);
    // The type is bounded before the shift, because shifting a 32-bit value by 32 or more is
    // undefined and a script may pass up to 255. Type 3, for example, tests mask bit 0x8. Types
    // other than the three named ones are tested too, as long as they are below 16.
    return found != nullptr && type < kAnimationOpsTrackMaskBits &&
           (found->GetTrackMask() & (1u << type)) != 0;
}

} // namespace Tovarin::EngineCore
