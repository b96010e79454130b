#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of animation clips, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the animation clips subsystem.
class AnimClip : public ResourceKind<AnimClip, Resource::kTypeAnimClip>
{
public:
    static constexpr char const *kClassName = "AnimClip";

    // Clips are sampled into key frames when they load.
    static inline bool bBakeAnimations = true;
};

} // namespace Tovarin::EngineCore
