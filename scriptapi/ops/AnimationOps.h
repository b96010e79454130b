#pragma once

#include "foundation/String.h"
#include "object/controllers/AnimController.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AnimChannel;
class AnimClip;
class Object;

// The operations of the script animation package on objects' animation
// controllers and banks, shared by its faces: which controller a call
// reaches, the blend-layer range, cursor jumps, the object channel's track
// switches and what a bank's clips hold.
class AnimationOps
{
public:
    // The track types scripts name.
    static constexpr uint8_t kTrackTypeTranslation = 1;
    static constexpr uint8_t kTrackTypeRotation = 2;
    static constexpr uint8_t kTrackTypeScale = 3;

    // The object's animation controller; null for no object or an object
    // without one.
    static AnimController *GetController(Object const *object);
    // The controller when the layer is one of its blend layers (0 to 7).
    static AnimController *GetLayerController(Object const *object, uint8_t layer);

    // Moves the layer's cursor; the jump does not move the object.
    static void SetPlaybackCursor(AnimController *controller, uint8_t layer, float cursor);
    // The layer's cursor becomes the other layer's; both must be blend
    // layers.
    static void MatchPlaybackCursor(AnimController *controller, uint8_t layer, uint8_t other);

    // Whether the object channel uses its tracks of a type; other types
    // are not used and cannot be changed.
    static void SetObjectChannelUseTrack(AnimController *controller, uint8_t type, bool use);
    static bool GetObjectChannelUseTrack(AnimController const *controller, uint8_t type);
    // The translation track's incremental updates and full playback levels;
    // other types read false and change nothing.
    static void SetObjectChannelUseTrackIncrementalUpdates(AnimController *controller, uint8_t type,
                                                           bool use);
    static bool GetObjectChannelUseTrackIncrementalUpdates(AnimController const *controller, uint8_t type);
    static void SetObjectChannelUseTrackFullPlaybackLevels(AnimController *controller, uint8_t type,
                                                           bool use);
    static bool GetObjectChannelUseTrackFullPlaybackLevels(AnimController const *controller, uint8_t type);

    // The clip of the object's bank at that index; null without a
    // controller, bank or clip.
    static AnimClip *GetClip(Object const *object, uint8_t clip);
    // The clip's channel at an index below its channel count, or null.
    static AnimChannel const *GetClipChannel(Object const *object, uint8_t clip, uint32_t channel);
    static String GetClipChannelName(Object const *object, uint8_t clip, uint32_t channel);
    static bool GetClipChannelHasTrack(Object const *object, uint8_t clip, uint32_t channel, uint8_t type);
};

} // namespace Tovarin::EngineCore
