#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of animation banks, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the animation banks subsystem.
class AnimBank : public ResourceKind<AnimBank, Resource::kTypeAnimBank>
{
public:
    static constexpr char const *kClassName = "AnimBank";
};

} // namespace Tovarin::EngineCore
